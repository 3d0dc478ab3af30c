/*
 * Checks the table that maps symbol names to glyphs in two icon fonts. One group of cases asks for
 * names, from a fixed list and from the modules, and expects a glyph for each, while unknown names
 * give none. The other goes through the table itself and compares every code point with the style
 * sheets installed with the fonts. That last case reads from fixed system paths, so it needs both
 * font packages on the machine.
 */
#include "design/LuminousSymbols.h"
#include "shared/BrimvelModule.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// Every system symbol name that the rooms' descriptions use.
const QStringList& roomSymbolNames()
{
    // Kept by hand: a symbol newly used in a room is checked only once it is added here. The list
    // is static because the function returns a reference to it.
    static const QStringList names{
        "app.dashed", "app.fill", "archivebox", "archivebox.fill", "arrow.clockwise",
        "arrow.down.circle.fill", "arrow.left", "arrow.up.circle.fill", "bolt.fill", "brimvel.broom",
        "bubbles.and.sparkles", "bubbles.and.sparkles.fill", "chart.bar", "chart.bar.fill", "checkmark",
        "checkmark.circle.fill", "chevron.down", "chevron.left", "chevron.left.forwardslash.chevron.right",
        "chevron.right", "circle", "clock.arrow.circlepath", "cpu", "cpu.fill", "doc", "doc.fill", "doc.text",
        "doc.text.fill", "doc.zipper", "ellipsis", "envelope.fill", "exclamationmark", "externaldrive.fill",
        "folder", "folder.fill", "gauge.with.dots.needle.33percent", "gearshape", "gearshape.2.fill",
        "gearshape.fill", "globe", "globe.europe.africa.fill", "hammer.fill", "heart.text.square.fill",
        "house.fill", "info.circle", "internaldrive", "internaldrive.fill", "iphone", "laptopcomputer",
        "leaf.fill", "lock.fill", "magnifyingglass", "memorychip", "minus", "mug.fill", "opticaldisc",
        "opticaldisc.fill", "paperclip", "party.popper.fill", "photo", "play.fill", "play.rectangle.fill",
        "plus", "power", "scope", "shield", "shield.lefthalf.filled", "shippingbox.fill", "sparkles",
        "square.grid.2x2", "terminal", "terminal.fill", "touchid", "trash", "trash.fill",
        "waveform.path.ecg", "wrench.fill", "xmark.circle.fill",
    };
    return names;
}

TEST(LuminousSymbols, EveryRoomSymbolAndEveryRoomIconResolves)
{
    // Missing names are collected and reported together, so one run shows all the gaps.
    QStringList missing;
    for (const QString& name : roomSymbolNames()) {
        if (!LuminousSymbols::glyph(name))
            missing.append(name);
    }
    for (const BrimvelModule module : BrimvelModules::allCases()) {
        for (const QString& name : {BrimvelModules::icon(module), BrimvelModules::symbolName(module)}) {
            if (!LuminousSymbols::glyph(name))
                missing.append(name);
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << "unmapped symbols: " << missing.join(", ").toStdString();
}

TEST(LuminousSymbols, UnknownNamesHaveNoGlyphButAVisibleFallback)
{
    EXPECT_EQ(LuminousSymbols::glyph(u"no.such.symbol"), std::nullopt);
    // Lookup is case-sensitive: "house.fill" is in the list above, yet "House.Fill" finds nothing.
    EXPECT_EQ(LuminousSymbols::glyph(u"House.Fill"), std::nullopt);
    EXPECT_EQ(LuminousSymbols::glyph(u""), std::nullopt);
    EXPECT_NE(LuminousSymbols::fallback().codepoint, 0u);
}

TEST(LuminousSymbols, NamesAreUnique)
{
    const QList<QString> names = LuminousSymbols::names();
    // A set drops duplicates, so a name listed twice makes it smaller than the list.
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size());
}

// The code points in the table are those the fonts' own style sheets give the glyph names.
QHash<QString, char32_t> styleSheetCodepoints(const QString& path, const QString& selectorPrefix)
{
    QFile file(path);
    // An unreadable file gives an empty table, which the size checks in the caller turn into a
    // clear message.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString css = QString::fromUtf8(file.readAll());
    // The prefix is escaped because its dot would otherwise match any character. With the prefix
    // ".mdi-", a rule such as .mdi-x:before { content: "\F101" } gives the name "x" and the
    // hexadecimal number F101.
    const QRegularExpression rule(QRegularExpression::escape(selectorPrefix) +
                                  QStringLiteral(R"re(([a-z0-9_-]+):before\s*\{\s*content:\s*"\\([0-9a-fA-F]+)")re"));
    QHash<QString, char32_t> codepoints;
    for (const QRegularExpressionMatch& match : rule.globalMatch(css))
        codepoints.insert(match.captured(1), char32_t(match.captured(2).toUInt(nullptr, 16)));
    return codepoints;
}

TEST(LuminousSymbols, CodepointsMatchTheFontsStyleSheets)
{
    const auto mdi = styleSheetCodepoints(
        QStringLiteral("/usr/share/fonts-materialdesignicons-webfont/css/materialdesignicons.css"), QStringLiteral(".mdi-"));
    const auto material = styleSheetCodepoints(
        QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/css/material-design-icons.css"),
        QStringLiteral(".material-icons."));
    // Stops here when a sheet is absent or hardly parsed, instead of failing later on the first
    // icon with a misleading message.
    ASSERT_GT(mdi.size(), 1000) << "fonts-materialdesignicons-webfont is not installed";
    ASSERT_GT(material.size(), 1000) << "fonts-material-design-icons-iconfont is not installed";

    // The fallback is added by hand because it is reached through its own function and not by
    // name.
    QList<LuminousSymbols::Glyph> glyphs{LuminousSymbols::fallback()};
    // The result is dereferenced directly, so names() must list only names that glyph() resolves.
    for (const QString& name : LuminousSymbols::names())
        glyphs.append(*LuminousSymbols::glyph(name));
    for (const LuminousSymbols::Glyph& glyph : glyphs) {
        // Every font other than materialDesignIcons is looked up in the second sheet, so a third
        // font would need a branch of its own.
        const auto& sheet = glyph.font == LuminousSymbols::Font::materialDesignIcons ? mdi : material;
        // Checked before the comparison because value() returns 0 for a missing key, which would
        // look like a wrong code point.
        ASSERT_TRUE(sheet.contains(glyph.iconName)) << glyph.iconName.toStdString();
        EXPECT_EQ(sheet.value(glyph.iconName), glyph.codepoint) << glyph.iconName.toStdString();
    }
}

} // namespace
