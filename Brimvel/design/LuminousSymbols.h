#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The system symbols the rooms name ("sparkles", "house.fill", "brimvel.broom"), drawn
// with glyphs of the two Material icon fonts that Debian ships.
namespace LuminousSymbols {

enum class Font {
    materialDesignIcons,  // fonts-materialdesignicons-webfont
    materialIcons,        // fonts-material-design-icons-iconfont, for what the first lacks
};

struct Glyph {
    Font font = Font::materialDesignIcons;
    char32_t codepoint = 0;
    QString iconName;  // the glyph's name in its font's style sheet ("broom")

    bool operator==(const Glyph&) const = default;
};

// The glyph of a symbol name; nothing for a name the table does not know.
std::optional<Glyph> glyph(QStringView symbolName);
// The visible stand-in drawn for an unknown name (a boxed question mark).
Glyph fallback();

// Every symbol name the table knows, in table order.
QList<QString> names();

// Where the fonts lie on this system, and the families they register.
QString fontFile(Font font);
QString fontFamily(Font font);

} // namespace LuminousSymbols
