/*
 * Loads the symbol fonts and picks the text family, each once per process in a function-local
 * static, then builds QFont values and glyph maps from those results. Registration runs on the
 * first call that needs it, whether from the constructor or from a glyph lookup. Both steps ask
 * QFontDatabase, so the application object has to exist before the first call.
 */
#include "design/LuminousFonts.h"

#include "design/LuminousSymbols.h"

#include <QFontDatabase>
#include <QHash>

namespace {

struct RegisteredFonts {
    bool complete = false;
    QHash<LuminousSymbols::Font, QString> families;
};

const RegisteredFonts& registeredFonts()
{
    static const RegisteredFonts fonts = [] {
        RegisteredFonts result;
        result.complete = true;
        for (const LuminousSymbols::Font font :
             {LuminousSymbols::Font::materialDesignIcons, LuminousSymbols::Font::materialIcons}) {
            // A font that can't be loaded gives the id -1, so the id is checked before its
            // families are asked for.
            const int id = QFontDatabase::addApplicationFont(LuminousSymbols::fontFile(font));
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (families.isEmpty()) {
                qWarning("Luminous: the icon font %s is missing; symbols draw as empty boxes",
                         qUtf8Printable(LuminousSymbols::fontFile(font)));
                result.complete = false;
                // The map gets an entry even on failure, so glyph() finds a family for either
                // font.
                result.families.insert(font, LuminousSymbols::fontFamily(font));
            } else {
                result.families.insert(font, families.first());
            }
        }
        return result;
    }();
    return fonts;
}

} // namespace

LuminousFonts::LuminousFonts(QObject* parent) : QObject(parent)
{
    registerFonts();
}

LuminousFonts* LuminousFonts::create(QQmlEngine*, QJSEngine*)
{
    return new LuminousFonts;
}

bool LuminousFonts::registerFonts()
{
    return registeredFonts().complete;
}

QString LuminousFonts::textFamily()
{
    // Chosen on the first call and then kept: a font installed while the program runs is not
    // picked up.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        if (installed.contains(QStringLiteral("Inter")))
            return QStringLiteral("Inter");
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont LuminousFonts::systemFont(double size, int weight)
{
    QFont font(textFamily());
    // Qt wants a pixel size above zero: 0.3 rounds to 0 and is raised to 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(QFont::Weight(weight));
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QVariantMap LuminousFonts::glyph(const QString& symbolName) const
{
    const std::optional<LuminousSymbols::Glyph> known = LuminousSymbols::glyph(symbolName);
    const LuminousSymbols::Glyph glyph = known.value_or(LuminousSymbols::fallback());
    const char32_t codepoint = glyph.codepoint;
    return {{QStringLiteral("family"), registeredFonts().families.value(glyph.font)},
            {QStringLiteral("text"), QString::fromUcs4(&codepoint, 1)},
            {QStringLiteral("known"), known.has_value()}};
}

QStringList LuminousFonts::symbolNames() const
{
    return LuminousSymbols::names();
}
