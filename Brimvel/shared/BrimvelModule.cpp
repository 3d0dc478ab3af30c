/*
 * Holds the fixed texts of the modules in one table and answers lookups by module or by raw value,
 * along with the ordered module lists. The text getters go through textsOf(), which uses the enum
 * value as the row index. Labels are also passed through translated(), while raw values, icons and
 * symbol names are returned as they stand.
 */
#include "shared/BrimvelModule.h"

#include <QCoreApplication>

#include <array>

namespace {

// The pointers refer to string literals, so the rows own nothing. The two labels are untranslated
// source texts.
struct ModuleTexts {
    BrimvelModule module;
    const char* rawValue;
    const char* label;
    const char* consumerLabel;
    const char* icon;
    const char* symbolName;
};

// Row order must follow the numeric values of BrimvelModule, as textsOf() indexes by them: a row
// out of place would give one module another's texts. A new case needs its row and a larger array
// size. Consumer labels are not unique ("Clean" stands for both home and clean), so only the raw
// value identifies a module.
constexpr std::array<ModuleTexts, 13> table{{
    {BrimvelModule::home, "home", QT_TRANSLATE_NOOP("BrimvelModule", "Home"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Clean"), "house.fill", "brimvel.broom"},
    {BrimvelModule::clean, "clean", QT_TRANSLATE_NOOP("BrimvelModule", "Clean"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Clean"), "bubbles.and.sparkles.fill", "bubbles.and.sparkles.fill"},
    {BrimvelModule::uninstall, "uninstall", QT_TRANSLATE_NOOP("BrimvelModule", "Uninstall"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Apps"), "trash.fill", "square.grid.2x2"},
    {BrimvelModule::optimize, "optimize", QT_TRANSLATE_NOOP("BrimvelModule", "Optimize"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Optimize"), "bolt.fill", "gauge.with.dots.needle.33percent"},
    {BrimvelModule::analyze, "analyze", QT_TRANSLATE_NOOP("BrimvelModule", "Analyze"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Disk"), "internaldrive.fill", "internaldrive"},
    {BrimvelModule::status, "status", QT_TRANSLATE_NOOP("BrimvelModule", "Status"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Status"), "chart.bar.fill", "chart.bar"},
    {BrimvelModule::purge, "purge", QT_TRANSLATE_NOOP("BrimvelModule", "Purge"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Purge"), "shippingbox.fill", "shippingbox.fill"},
    {BrimvelModule::installer, "installer", QT_TRANSLATE_NOOP("BrimvelModule", "Installer"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Installer"), "opticaldisc.fill", "opticaldisc.fill"},
    {BrimvelModule::smartCare, "smartCare", QT_TRANSLATE_NOOP("BrimvelModule", "Smart Care"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Smart Care"), "sparkles", "sparkles"},
    {BrimvelModule::activity, "activity", QT_TRANSLATE_NOOP("BrimvelModule", "Activity"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Activity"), "heart.text.square.fill", "waveform.path.ecg"},
    {BrimvelModule::startup, "startup", QT_TRANSLATE_NOOP("BrimvelModule", "Startup"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Startup"), "power", "power"},
    {BrimvelModule::clutter, "clutter", QT_TRANSLATE_NOOP("BrimvelModule", "Clutter"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Clutter"), "archivebox", "folder"},
    {BrimvelModule::protection, "protection", QT_TRANSLATE_NOOP("BrimvelModule", "Protection"),
     QT_TRANSLATE_NOOP("BrimvelModule", "Protection"), "shield.lefthalf.filled", "shield"},
}};

const ModuleTexts& textsOf(BrimvelModule module)
{
    // The index is not checked, so `module` must be a declared case with a row.
    return table[std::size_t(module)];
}

QString translated(const char* text)
{
    // The context must equal the one in the table's QT_TRANSLATE_NOOP marks; otherwise no
    // translation is found and the English text comes back. Looking up on each call lets labels
    // follow a newly installed translator.
    return QCoreApplication::translate("BrimvelModule", text);
}

} // namespace

namespace BrimvelModules {

QString rawValue(BrimvelModule module)
{
    return QLatin1String(textsOf(module).rawValue);
}

std::optional<BrimvelModule> fromRawValue(QStringView text)
{
    // The match is exact and case-sensitive: "smartCare" is found, while "SmartCare" and the label
    // "Smart Care" give nothing.
    for (const ModuleTexts& entry : table) {
        if (text == QLatin1String(entry.rawValue))
            return entry.module;
    }
    return std::nullopt;
}

QString label(BrimvelModule module)
{
    return translated(textsOf(module).label);
}

QString consumerLabel(BrimvelModule module)
{
    return translated(textsOf(module).consumerLabel);
}

QString icon(BrimvelModule module)
{
    return QLatin1String(textsOf(module).icon);
}

QString symbolName(BrimvelModule module)
{
    return QLatin1String(textsOf(module).symbolName);
}

const QList<BrimvelModule>& allCases()
{
    // Built once, on first use, in table order; callers share the one list by reference.
    static const QList<BrimvelModule> cases = [] {
        QList<BrimvelModule> list;
        for (const ModuleTexts& entry : table)
            list.append(entry.module);
        return list;
    }();
    return cases;
}

const QList<BrimvelModule>& classicCases()
{
    using enum BrimvelModule;
    // The order here is the order callers receive, independent of the table's.
    static const QList<BrimvelModule> cases{home, clean, uninstall, optimize, analyze, status, purge, installer};
    return cases;
}

const QList<BrimvelModule>& consumerCases()
{
    using enum BrimvelModule;
    // Leaves out clean, purge, installer and activity; the last is added back by
    // consumerMenuCases().
    static const QList<BrimvelModule> cases{smartCare, protection, home,     uninstall, startup,
                                            clutter,   optimize,   analyze, status};
    return cases;
}

const QList<BrimvelModule>& consumerMenuCases()
{
    static const QList<BrimvelModule> cases = [] {
        // A copy, so appending activity leaves consumerCases() at its nine entries and gives ten
        // here, activity last. A module added to consumerCases() appears here as well.
        QList<BrimvelModule> list = consumerCases();
        list.append(BrimvelModule::activity);
        return list;
    }();
    return cases;
}

} // namespace BrimvelModules
