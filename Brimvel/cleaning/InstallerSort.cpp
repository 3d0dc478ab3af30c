/*
 * Orders the installer list and maps each sort option to its label and back, and picks a symbol
 * for a file name. The view model calls in here each time it refreshes its list model, passing its
 * own unsorted files. The list of options drives both the text lookup and the picker's labels and
 * indexes.
 */
#include "cleaning/InstallerSort.h"

#include "shared/PathExtension.h"
#include "shared/TextOrder.h"

#include <QHash>

#include <algorithm>

namespace InstallerSort {

QString rawValue(InstallerSortOption option)
{
    switch (option) {
    case InstallerSortOption::size:
        return QStringLiteral("Size");
    case InstallerSortOption::name:
        return QStringLiteral("Name");
    case InstallerSortOption::age:
        return QStringLiteral("Age");
    }
    return {};
}

std::optional<InstallerSortOption> fromRawValue(QStringView text)
{
    for (const InstallerSortOption option : allCases()) {
        if (text == rawValue(option))
            return option;
    }
    return std::nullopt;
}

const QList<InstallerSortOption>& allCases()
{
    // The order must match the enum's: the view model reads the current index as the enum's number
    // but sets it by position here, so 2 has to mean age both ways.
    static const QList<InstallerSortOption> cases{InstallerSortOption::size, InstallerSortOption::name,
                                                  InstallerSortOption::age};
    return cases;
}

QList<InstallerFile> sorted(const QList<InstallerFile>& files, InstallerSortOption option)
{
    // Sorting a copy leaves the caller's order alone, so ties fall back to that order, not to the
    // previous sort's.
    QList<InstallerFile> result = files;
    switch (option) {
    case InstallerSortOption::size:
        std::stable_sort(result.begin(), result.end(),
                         [](const InstallerFile& a, const InstallerFile& b) { return a.size > b.size; });
        break;
    case InstallerSortOption::name:
        std::stable_sort(result.begin(), result.end(), [](const InstallerFile& a, const InstallerFile& b) {
            return TextOrder::localizedCaseInsensitiveCompare(a.name, b.name) < 0;
        });
        break;
    case InstallerSortOption::age:
        // A file without a date counts as the oldest there is.
        std::stable_sort(result.begin(), result.end(), [](const InstallerFile& a, const InstallerFile& b) {
            // Two undated files give false both ways and so count as equal, which the strict
            // ordering of stable_sort requires.
            if (!a.modified.isValid() || !b.modified.isValid())
                return !a.modified.isValid() && b.modified.isValid();
            return a.modified < b.modified;
        });
        break;
    }
    return result;
}

QString symbolForName(const QString& name)
{
    // Keys are lower case because the lookup is exact.
    static const QHash<QString, QString> symbols{
        {QStringLiteral("dmg"), QStringLiteral("opticaldisc.fill")},
        {QStringLiteral("pkg"), QStringLiteral("shippingbox.fill")},
        {QStringLiteral("zip"), QStringLiteral("doc.zipper")},
        {QStringLiteral("iso"), QStringLiteral("opticaldisc")},
        {QStringLiteral("app"), QStringLiteral("app.fill")},
        {QStringLiteral("gz"), QStringLiteral("doc.zipper")},
        {QStringLiteral("xz"), QStringLiteral("doc.zipper")},
    };
    return symbols.value(PathExtension::lowercased(name), QStringLiteral("doc.fill"));
}

} // namespace InstallerSort
