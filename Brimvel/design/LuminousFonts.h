#pragma once

#include <QFont>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The type of the design system: the text family (Inter where it is installed, else the
// desktop's font), the six font tokens, and the glyphs of the system symbols.
//
// Sizes are logical pixels: one point of the rooms' measures is one logical pixel, as on
// the platform the measures come from.
class LuminousFonts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
    Q_PROPERTY(QFont heroStatus READ heroStatus CONSTANT)
    Q_PROPERTY(QFont roomTitle READ roomTitle CONSTANT)
    Q_PROPERTY(QFont roomSubtitle READ roomSubtitle CONSTANT)
    Q_PROPERTY(QFont cardTitle READ cardTitle CONSTANT)
    Q_PROPERTY(QFont body READ body CONSTANT)
    Q_PROPERTY(QFont caption READ caption CONSTANT)

public:
    static LuminousFonts* create(QQmlEngine*, QJSEngine*);

    // Adds the two icon fonts to the application's fonts; once per process, later calls
    // do nothing. Returns whether both are available.
    static bool registerFonts();

    static QString textFamily();
    // The system font at a size (logical pixels) and weight (QFont::Weight).
    static QFont systemFont(double size, int weight);

    QString family() const { return textFamily(); }
    QFont heroStatus() const { return systemFont(40, QFont::Bold); }
    QFont roomTitle() const { return systemFont(30, QFont::Bold); }
    QFont roomSubtitle() const { return systemFont(15, QFont::Normal); }
    QFont cardTitle() const { return systemFont(15, QFont::DemiBold); }
    QFont body() const { return systemFont(13, QFont::Normal); }
    QFont caption() const { return systemFont(11, QFont::Normal); }

    Q_INVOKABLE QFont font(double size, int weight) const { return systemFont(size, weight); }

    // {family, text, known}: the font family and the text that draw a symbol; an unknown
    // name gives the visible fallback glyph with known false.
    Q_INVOKABLE QVariantMap glyph(const QString& symbolName) const;
    // Every symbol name the table knows.
    Q_INVOKABLE QStringList symbolNames() const;

private:
    // Made by create(), which registers the icon fonts first.
    explicit LuminousFonts(QObject* parent = nullptr);
};
