/*
 * Turns symbol names into glyphs of two icon fonts. A constant table pairs each name with a font,
 * a code point and the icon's name in that font; glyph() searches it row by row and names() lists
 * its first column. A caller that gets nothing back can draw fallback(), which does not depend on
 * the table. The glyph's font then leads through fontFile() and fontFamily() to the file to load
 * and the family to select. Nothing here changes at run time, so the calls need no particular
 * order.
 */
#include "design/LuminousSymbols.h"

#include <array>

namespace {

using LuminousSymbols::Font;
constexpr Font mdi = Font::materialDesignIcons;
constexpr Font material = Font::materialIcons;

// One table row. It has only literal members, so the table can be a constexpr array whose length
// is deduced from its rows: adding a symbol needs no count to be changed.
struct Entry {
    // Read as Latin-1 by glyph() and names(), so a character outside that set would not match the
    // same name in UTF-16.
    const char* symbol;
    Font font;
    // Means something only together with the font: 0xF1C0 is "delete" in the mdi row of
    // "trash.fill" but "help_center" in the material font that fallback() uses.
    char32_t codepoint;
    const char* iconName;
};

// One line per symbol name used by the rooms: the name, then the glyph that draws it.
constexpr std::array entries{
    Entry{"app.dashed", mdi, 0xF489, "selection"},
    Entry{"app.fill", mdi, 0xF614, "application"},
    Entry{"archivebox", material, 0xE1A1, "inventory_2"},
    Entry{"archivebox.fill", mdi, 0xF03C, "archive"},
    Entry{"arrow.clockwise", mdi, 0xF450, "refresh"},
    Entry{"arrow.down.circle.fill", mdi, 0xF047, "arrow-down-bold-circle"},
    Entry{"arrow.left", mdi, 0xF04D, "arrow-left"},
    Entry{"arrow.up.circle.fill", mdi, 0xF05F, "arrow-up-bold-circle"},
    Entry{"bolt.fill", mdi, 0xF241, "flash"},
    Entry{"brimvel.broom", mdi, 0xF0E2, "broom"},
    Entry{"bubbles.and.sparkles", mdi, 0xF5E3, "chart-bubble"},
    Entry{"bubbles.and.sparkles.fill", mdi, 0xF5E3, "chart-bubble"},
    Entry{"chart.bar", mdi, 0xF128, "chart-bar"},
    Entry{"chart.bar.fill", mdi, 0xF41F, "poll"},
    Entry{"checkmark", mdi, 0xF12C, "check"},
    Entry{"checkmark.circle.fill", mdi, 0xF5E0, "check-circle"},
    Entry{"chevron.down", mdi, 0xF140, "chevron-down"},
    Entry{"chevron.left", mdi, 0xF141, "chevron-left"},
    Entry{"chevron.left.forwardslash.chevron.right", mdi, 0xF174, "code-tags"},
    Entry{"chevron.right", mdi, 0xF142, "chevron-right"},
    Entry{"chevron.up", mdi, 0xF143, "chevron-up"},
    Entry{"circle", mdi, 0xF130, "checkbox-blank-circle-outline"},
    Entry{"clock.arrow.circlepath", mdi, 0xF2DA, "history"},
    Entry{"cpu", mdi, 0xF61A, "chip"},
    Entry{"cpu.fill", mdi, 0xF61A, "chip"},
    Entry{"doc", mdi, 0xF224, "file-outline"},
    Entry{"doc.fill", mdi, 0xF214, "file"},
    Entry{"doc.text", mdi, 0xF219, "file-document"},
    Entry{"doc.text.fill", mdi, 0xF21A, "file-document-box"},
    Entry{"doc.zipper", mdi, 0xF5C4, "zip-box"},
    Entry{"ellipsis", mdi, 0xF1D8, "dots-horizontal"},
    Entry{"envelope.fill", mdi, 0xF1EE, "email"},
    Entry{"exclamationmark", mdi, 0xF205, "exclamation"},
    Entry{"exclamationmark.triangle.fill", mdi, 0xF026, "alert"},
    Entry{"externaldrive.fill", mdi, 0xF48B, "server"},
    Entry{"folder", mdi, 0xF256, "folder-outline"},
    Entry{"folder.fill", mdi, 0xF24B, "folder"},
    Entry{"gauge.with.dots.needle.33percent", mdi, 0xF29A, "gauge"},
    Entry{"gearshape", mdi, 0xF493, "settings"},
    Entry{"gearshape.2.fill", material, 0xF10C, "miscellaneous_services"},
    Entry{"gearshape.fill", mdi, 0xF493, "settings"},
    Entry{"globe", mdi, 0xF59F, "web"},
    Entry{"globe.europe.africa.fill", mdi, 0xF1E7, "earth"},
    Entry{"hammer.fill", material, 0xEA59, "hardware"},
    Entry{"heart.text.square.fill", material, 0xEAA2, "monitor_heart"},
    Entry{"house.fill", mdi, 0xF2DC, "home"},
    Entry{"info.circle", mdi, 0xF2FD, "information-outline"},
    Entry{"internaldrive", mdi, 0xF2CA, "harddisk"},
    Entry{"internaldrive.fill", mdi, 0xF2CA, "harddisk"},
    Entry{"iphone", mdi, 0xF120, "cellphone-iphone"},
    Entry{"laptopcomputer", mdi, 0xF322, "laptop"},
    Entry{"leaf.fill", mdi, 0xF32A, "leaf"},
    Entry{"lock.fill", mdi, 0xF33E, "lock"},
    Entry{"magnifyingglass", mdi, 0xF349, "magnify"},
    Entry{"memorychip", mdi, 0xF35B, "memory"},
    Entry{"minus", mdi, 0xF374, "minus"},
    Entry{"mug.fill", mdi, 0xF176, "coffee"},
    Entry{"opticaldisc", mdi, 0xF5EE, "disk"},
    Entry{"opticaldisc.fill", mdi, 0xF025, "album"},
    Entry{"paperclip", mdi, 0xF3E2, "paperclip"},
    Entry{"party.popper.fill", material, 0xEA65, "celebration"},
    Entry{"photo", mdi, 0xF2E9, "image"},
    Entry{"play.fill", mdi, 0xF40A, "play"},
    Entry{"play.rectangle.fill", material, 0xF06A, "smart_display"},
    Entry{"plus", mdi, 0xF415, "plus"},
    Entry{"power", mdi, 0xF425, "power"},
    Entry{"scope", mdi, 0xF4FE, "target"},
    Entry{"shield", mdi, 0xF499, "shield-outline"},
    Entry{"shield.lefthalf.filled", mdi, 0xF483, "security"},
    Entry{"shippingbox.fill", mdi, 0xF3D7, "package-variant-closed"},
    Entry{"sparkles", material, 0xE65F, "auto_awesome"},
    Entry{"square.grid.2x2", mdi, 0xF570, "view-grid"},
    Entry{"terminal", mdi, 0xF18D, "console"},
    Entry{"terminal.fill", mdi, 0xF18D, "console"},
    Entry{"touchid", mdi, 0xF237, "fingerprint"},
    Entry{"trash", material, 0xE92E, "delete_outline"},
    Entry{"trash.fill", mdi, 0xF1C0, "delete"},
    Entry{"waveform.path.ecg", mdi, 0xF430, "pulse"},
    Entry{"wrench.fill", mdi, 0xF5B7, "wrench"},
    Entry{"xmark", mdi, 0xF156, "close"},
    Entry{"xmark.circle.fill", mdi, 0xF159, "close-circle"},
};

LuminousSymbols::Glyph toGlyph(const Entry& entry)
{
    return {entry.font, entry.codepoint, QLatin1String(entry.iconName)};
}

} // namespace

namespace LuminousSymbols {

std::optional<Glyph> glyph(QStringView symbolName)
{
    // The rows need no sorting for this scan, and if a name were repeated its first row would win.
    // The comparison is exact and case-sensitive: "cpu" and "cpu.fill" need a row each although
    // both give 0xF61A.
    for (const Entry& entry : entries) {
        if (symbolName == QLatin1String(entry.symbol))
            return toGlyph(entry);
    }
    return std::nullopt;
}

// The glyph comes from the material font, so that font must be available for an unknown name to
// show up.
Glyph fallback()
{
    return {Font::materialIcons, 0xF1C0, QStringLiteral("help_center")};
}

QList<QString> names()
{
    QList<QString> list;
    list.reserve(qsizetype(entries.size()));
    // Names that share a glyph are listed separately, so the list can be longer than the set of
    // distinct glyphs.
    for (const Entry& entry : entries)
        list.append(QLatin1String(entry.symbol));
    return list;
}

QString fontFile(Font font)
{
    // There is no default label, so a compiler that checks enum switches can point out a new Font
    // without a case. The empty string below is left for values outside the enumerators.
    switch (font) {
    case Font::materialDesignIcons:
        return QStringLiteral("/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf");
    case Font::materialIcons:
        return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    }
    return {};
}

// The name has to match the family the font file registers; otherwise Qt may pick another font,
// where the same code points show other shapes or none.
QString fontFamily(Font font)
{
    switch (font) {
    case Font::materialDesignIcons: return QStringLiteral("Material Design Icons");
    case Font::materialIcons: return QStringLiteral("Material Icons");
    }
    return {};
}

} // namespace LuminousSymbols
