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

// Glues each path the text names to its root: a word joiner after the "/" (or "~/") that
// begins it, so that no line ends there with the rest of the path below it.
QString withPathRootsJoined(const QString& text)
{
    static const QChar joiner(0x2060);
    QString joined;
    joined.reserve(text.size() + 16);
    for (qsizetype index = 0; index < text.size(); ++index) {
        joined.append(text.at(index));
        const bool startsWord = index == 0 || text.at(index - 1).isSpace();
        const bool root = text.at(index) == u'/'
                          && (startsWord || (index >= 1 && text.at(index - 1) == u'~'
                                             && (index == 1 || text.at(index - 2).isSpace())));
        if (root && index + 1 < text.size() && !text.at(index + 1).isSpace() && text.at(index + 1) != joiner)
            joined.append(joiner);
    }
    return joined;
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
    const QString whole = withPathRootsJoined(text);
    if (width <= 0 || lines <= 0 || lineCount(whole, font, width) <= lines)
        return whole;
    const int items = int(keptList(text).items.size());
    QString shortened = whole;
    for (int named = items - 1; named >= 1; --named) {
        shortened = withPathRootsJoined(withListCut(text, named));
        if (lineCount(shortened, font, width) <= lines)
            break;
    }
    return shortened;
}
