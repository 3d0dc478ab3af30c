#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The settings notice made to fit the lines the window gives it. A notice that names the
// protected items kept from a file it could not read names its first ones and counts the
// rest ("/Users/ada/Taxes, /Users/ada/Photos and 4 more": Settings → Protected Items lists
// them all), so that the end of the notice, which says what lifts the hold on removals,
// shows with the rest.
class SettingsNoticeFit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SettingsNoticeFit* create(QQmlEngine*, QJSEngine*);

    // The text as it lays out in `font`, wrapped at `width` (as a Text with Text.Wrap): as
    // it is where it takes at most `lines` lines or names no list of protected items; else
    // with that list cut to as many of its first items as let it fit, one at least. Each
    // path it names is glued to its root (a word joiner, U+2060, after the "/" or "~/" that
    // begins it), so that a line never ends there: a path breaks after one of its folders,
    // or at a space in a name, never after its first "/".
    Q_INVOKABLE static QString fitted(const QString& text, const QFont& font, double width, int lines);

    // The lines `text` takes in `font` at `width`.
    static int lineCount(const QString& text, const QFont& font, double width);

    // The text with its list of protected items cut to its first `named` items and the
    // count of the others; the text as it is where it names no such list or `named` covers it.
    static QString withListCut(const QString& text, int named);

private:
    SettingsNoticeFit() = default;
};
