#include "shell/SettingsNoticeFit.h"

#include <QCoreApplication>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

const QString separator = QStringLiteral(", ");

// Where the notice's sentence about the kept protected items names them: the text before
// and after its list. The sentence is the window model's own, read in the language in use.
struct ListSentence {
    QString before;
    QString after;
};

ListSentence listSentence()
{
    const QString sentence = QCoreApplication::translate(
        "ContentViewModel", "Its protected items %1 were kept; the rest of it could not be read.");
    const qsizetype at = sentence.indexOf(QStringLiteral("%1"));
    if (at < 0)
        return {};
    return {sentence.left(at), sentence.mid(at + 2)};
}

// The list of kept items in a notice: where it starts and ends, and its items; no items
// where the notice names none.
struct KeptList {
    qsizetype first = 0;
    qsizetype end = 0;
    QStringList items;
};

KeptList keptList(const QString& text)
{
    const ListSentence sentence = listSentence();
    if (sentence.before.isEmpty() || sentence.after.isEmpty())
        return {};
    const qsizetype start = text.indexOf(sentence.before);
    if (start < 0)
        return {};
    const qsizetype first = start + sentence.before.size();
    const qsizetype end = text.indexOf(sentence.after, first);
    if (end < 0)
        return {};
    return {first, end, text.mid(first, end - first).split(separator)};
}

} // namespace

SettingsNoticeFit* SettingsNoticeFit::create(QQmlEngine*, QJSEngine*)
{
    return new SettingsNoticeFit;
}

int SettingsNoticeFit::lineCount(const QString& text, const QFont& font, double width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString SettingsNoticeFit::withListCut(const QString& text, int named)
{
    const KeptList list = keptList(text);
    named = std::max(named, 1);
    if (list.items.size() <= named)
        return text;
    const QString shortened = QCoreApplication::translate("SettingsNoticeFit", "%1 and %2 more")
                                  .arg(list.items.first(named).join(separator),
                                       QString::number(list.items.size() - named));
    return text.left(list.first) + shortened + text.mid(list.end);
}

QString SettingsNoticeFit::fitted(const QString& text, const QFont& font, double width, int lines)
{
    if (width <= 0 || lines <= 0 || lineCount(text, font, width) <= lines)
        return text;
    const int items = int(keptList(text).items.size());
    QString shortened = text;
    for (int named = items - 1; named >= 1; --named) {
        shortened = withListCut(text, named);
        if (lineCount(shortened, font, width) <= lines)
            break;
    }
    return shortened;
}
