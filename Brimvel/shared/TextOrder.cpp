#include "shared/TextOrder.h"

#include <QCollator>
#include <QLocale>
#include <QTextBoundaryFinder>

namespace TextOrder {

namespace {

// Every text made only of code units below U+0300 is already in NFC: nothing in that
// range decomposes, and composition needs a combining mark (U+0300 and above).
bool isTriviallyNormalized(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0300)
            return false;
    }
    return true;
}

// Orders UTF-16 code units as the code points they belong to: surrogates (which encode
// U+10000 and above) sort after every other unit.
inline char16_t codePointOrder(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

int sign(qsizetype value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

enum class Form { Plain, CaseInsensitive, Standard };

// One collator per thread and form; rebuilt when the default locale changes.
QCollator& collator(Form form)
{
    struct Cached {
        QString localeName;
        QCollator collator;
        bool made = false;
    };
    thread_local Cached cache[3];
    Cached& cached = cache[int(form)];
    const QLocale locale;
    if (!cached.made || cached.localeName != locale.name()) {
        cached.collator = QCollator(locale);
        cached.collator.setCaseSensitivity(form == Form::Plain ? Qt::CaseSensitive : Qt::CaseInsensitive);
        cached.collator.setNumericMode(form == Form::Standard);
        cached.localeName = locale.name();
        cached.made = true;
    }
    return cached.collator;
}

} // namespace

int compareNormalized(QStringView a, QStringView b)
{
    const qsizetype common = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointOrder(x) < codePointOrder(y) ? -1 : 1;
    }
    return sign(a.size() - b.size());
}

QString sortKey(QStringView text)
{
    if (isTriviallyNormalized(text))
        return text.toString();
    return text.toString().normalized(QString::NormalizationForm_C);
}

int compare(QStringView a, QStringView b)
{
    if (isTriviallyNormalized(a) && isTriviallyNormalized(b))
        return compareNormalized(a, b);
    return compareNormalized(sortKey(a), sortKey(b));
}

bool lessThan(QStringView a, QStringView b)
{
    return compare(a, b) < 0;
}

bool equal(QStringView a, QStringView b)
{
    return a == b || compare(a, b) == 0;
}

int localizedCompare(QStringView a, QStringView b)
{
    return sign(collator(Form::Plain).compare(a, b));
}

int localizedCaseInsensitiveCompare(QStringView a, QStringView b)
{
    return sign(collator(Form::CaseInsensitive).compare(a, b));
}

int localizedStandardCompare(QStringView a, QStringView b)
{
    return sign(collator(Form::Standard).compare(a, b));
}

qsizetype characterCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

} // namespace TextOrder
