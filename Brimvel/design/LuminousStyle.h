#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The design system's numbers as QML reads them: colours of the palette, the glass,
// scrim and button figures, the ribbon sway, the hero's motion, bubble packing, the
// room layout rules and the artwork's names. Every value comes from the C++ maths of
// this folder; QML components only draw them. Enumerations arrive as their QML values
// (LuminousFamily.cleanup and so on).
class LuminousStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor lavender READ lavender CONSTANT)
    Q_PROPERTY(QColor heroLavender READ heroLavender CONSTANT)
    Q_PROPERTY(QColor heroLavenderGlow READ heroLavenderGlow CONSTANT)
    Q_PROPERTY(QColor emptyStatePurple READ emptyStatePurple CONSTANT)
    Q_PROPERTY(QColor titleShadowColor READ titleShadowColor CONSTANT)
    Q_PROPERTY(int familyCount READ familyCount CONSTANT)
    Q_PROPERTY(int assetCount READ assetCount CONSTANT)

public:
    static LuminousStyle* create(QQmlEngine*, QJSEngine*);

    QColor ink() const;
    QColor white() const;
    QColor lavender() const;
    QColor heroLavender() const;
    QColor heroLavenderGlow() const;
    QColor emptyStatePurple() const;
    // The title shadow: black at 30 %, one point down (Text.Raised draws it so).
    QColor titleShadowColor() const;
    int familyCount() const;
    int assetCount() const;

    // --- Palette ---
    Q_INVOKABLE QColor start(int family) const;
    Q_INVOKABLE QColor end(int family) const;
    Q_INVOKABLE QColor endAt(int family, double opacity) const;
    Q_INVOKABLE QColor stateColor(int state) const;
    Q_INVOKABLE QColor textTint(int tint) const;
    Q_INVOKABLE QColor deepColor(int family) const;
    Q_INVOKABLE QColor ribbonColor(int family) const;
    Q_INVOKABLE QColor badgeLabelColor(int state) const;
    Q_INVOKABLE QVariantList primaryFill(int family, bool increaseContrast) const;
    Q_INVOKABLE QString familyName(int family) const;
    Q_INVOKABLE double contrastRatio(const QColor& a, const QColor& b) const;

    // --- Glass ---
    // {tintOpacity, rimOpacity, material, opaque}
    Q_INVOKABLE QVariantMap glassAppearance(int prominence, bool increasedContrast, bool reduceTransparency) const;
    // {darkening, whitening, tint}: the opacities of the black, white and tint layers.
    Q_INVOKABLE QVariantMap glassWeights(int prominence) const;
    Q_INVOKABLE QColor glassTint(int family, int prominence) const;
    Q_INVOKABLE QColor opaqueGlass(int family, int prominence) const;

    // --- Text scrim ---
    Q_INVOKABLE double scrimPeak(int family, double minimumContrast) const;
    // [{opacity, location}, …]
    Q_INVOKABLE QVariantList scrimStops(double peak) const;

    // --- Small pieces ---
    Q_INVOKABLE QString linkLabel(const QString& action, const QString& target) const;
    // A text that may wrap, with each figure kept on one line with its unit
    // (DisplayText::wholeFigures): "17.8 MB" never breaks between "17.8" and "MB".
    Q_INVOKABLE QString wholeFigures(const QString& text) const;
    // Why removals are held, from the sentence a held removal shows (RemovalHold::reasonIn):
    // what a confirmation says under "Nothing can be removed yet".
    Q_INVOKABLE QString holdReason(const QString& sentence) const;
    // The index an arrow key moves the selection to, or -1 when the press is ignored.
    Q_INVOKABLE int segmentStep(int currentIndex, int offset, int count) const;
    Q_INVOKABLE QVariantList bubbleLayout(const QVariantList& weights, double width, double height) const;

    // --- Backdrop ---
    Q_INVOKABLE int ribbonCount() const;
    // {rotation, dx, dy} of a ribbon at a phase in a width by height frame.
    Q_INVOKABLE QVariantMap ribbonSway(int ribbon, double phase, double width, double height) const;
    // The backdrop's phase for a time: (t mod 10) / 10.
    Q_INVOKABLE double scenePhase(double time) const;
    // The fraction of its size in points at which the backdrop is drawn (then scaled up).
    Q_INVOKABLE double sceneDrawingScale() const;
    // Milliseconds between the backdrop's frames in a width by height frame: as long as no
    // point of a ribbon moves over a texel of the scaled-down drawing.
    Q_INVOKABLE int sceneFrameInterval(double width, double height) const;

    // --- Hero ---
    Q_INVOKABLE double heroBreathingScale(int state, double time, bool reduceMotion) const;
    Q_INVOKABLE double heroSweep(double time, bool reduceMotion) const;
    Q_INVOKABLE double heroSpin(double time) const;
    Q_INVOKABLE bool heroAnimates(int state, bool reduceMotion, bool paused) const;
    Q_INVOKABLE bool heroShowsSheen(int state, bool reduceMotion) const;
    Q_INVOKABLE bool heroSweepingArc(int state) const;
    Q_INVOKABLE double heroArcRotation(double sweep) const;
    // Milliseconds between the hero's frames in a state, for a size.
    Q_INVOKABLE int heroFrameInterval(int state, double size, bool reduceMotion) const;
    // {lineWidth, blurRadius, opacity}
    Q_INVOKABLE QVariantMap heroWideGlow(double size) const;
    Q_INVOKABLE QVariantMap heroNarrowGlow(double size) const;

    // --- Room layout ---
    Q_INVOKABLE bool roomShowsObject(bool hasObject, double width) const;
    // The subtitle tint a room keeps (-1: the default subtitle colour).
    Q_INVOKABLE int roomSubtitleTint(int family, int tint) const;

    // --- Artwork ---
    Q_INVOKABLE QString assetName(int asset) const;
    Q_INVOKABLE int assetFromName(const QString& name) const;  // -1 for an unknown name
    Q_INVOKABLE QUrl assetUrl(int asset) const;
    // The artwork drawn for a LuminousStateKind: "<name>-attention" or "<name>-danger"
    // where the artwork has that form, else the artwork itself (also for good and -1).
    Q_INVOKABLE QUrl assetUrlForState(int asset, int state) const;
    Q_INVOKABLE bool assetExists(int asset) const;

private:
    explicit LuminousStyle(QObject* parent = nullptr);
};
