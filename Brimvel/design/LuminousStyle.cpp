/*
 * Takes the plain numbers and strings QML passes, turns them into the design code's enums and
 * structs, calls the matching function and packs the answer into colours, maps, lists or numbers
 * that QML can hold. The object has no fields of its own, so calls may come in any order. Family,
 * prominence and hero state numbers go through the small converters below, while artwork indices
 * are checked by validAsset before they are cast. Where an index or a tint is returned, -1 stands
 * for no result.
 */
#include "design/LuminousStyle.h"

#include "design/BubbleHeroMotion.h"
#include "design/BubblePacking.h"
#include "design/LightRibbons.h"
#include "design/LuminousClock.h"
#include "design/LuminousAssets.h"
#include "design/LuminousGlassAppearance.h"
#include "design/LuminousLink.h"
#include "design/LuminousPalette.h"
#include "design/LuminousSegmentStep.h"
#include "design/LuminousTextScrim.h"
#include "design/RoomScaffoldLayout.h"
#include "shared/DisplayText.h"
#include "shared/RemovalHold.h"

#include <QFile>
#include <QJSEngine>
#include <QMetaEnum>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Each family number in this class is converted here, so luminousCase alone decides how an
// out-of-range one is treated.
LuminousFamily familyOf(int value)
{
    return luminousCase<LuminousFamily>(value);
}

GlassProminence prominenceOf(int value)
{
    return luminousCase<GlassProminence>(value);
}

BubbleHeroState heroStateOf(int value)
{
    return luminousCase<BubbleHeroState>(value);
}

QColor toColor(const LuminousRGB& rgb, double opacity = 1.0)
{
    // The channels are clamped because colour maths can land slightly outside 0 to 1, where
    // fromRgbF no longer gives a plain RGB colour. The opacity is passed on as it is, so callers
    // of endAt must keep it between 0 and 1.
    return QColor::fromRgbF(float(std::clamp(rgb.r, 0.0, 1.0)), float(std::clamp(rgb.g, 0.0, 1.0)),
                            float(std::clamp(rgb.b, 0.0, 1.0)), float(opacity));
}

// Drops the alpha, so contrastRatio compares translucent colours as if they were solid.
LuminousRGB toRgb(const QColor& color)
{
    return {color.redF(), color.greenF(), color.blueF()};
}

QVariantMap glowMap(const BubbleHeroMotion::GlowLayer& layer)
{
    // QML looks these keys up by name: a renamed key still compiles here but reads as undefined
    // there.
    return {{QStringLiteral("lineWidth"), layer.lineWidth},
            {QStringLiteral("blurRadius"), layer.blurRadius},
            {QStringLiteral("opacity"), layer.opacity}};
}

bool validAsset(int asset)
{
    // The casts to LuminousAsset rely on this test and on the cases being numbered from 0 without
    // gaps. A -1 from assetFromName fails it, so that result can be handed on unchecked.
    return asset >= 0 && asset < LuminousAssets::allCases().size();
}

} // namespace

LuminousStyle::LuminousStyle(QObject* parent) : QObject(parent) {}

LuminousStyle* LuminousStyle::create(QQmlEngine*, QJSEngine*)
{
    // The constructor is private, so QML obtains its singleton through this factory. The engine
    // takes ownership of the returned object, which is why it needs no parent.
    return new LuminousStyle;
}

// The properties from here to assetCount are declared CONSTANT: bindings do not look for changes,
// so their values must stay the same for the whole run.
QColor LuminousStyle::ink() const { return toColor(LuminousPalette::ink); }
QColor LuminousStyle::white() const { return toColor(LuminousPalette::white); }
QColor LuminousStyle::lavender() const { return toColor(LuminousPalette::lavender); }
QColor LuminousStyle::heroLavender() const { return toColor(LuminousRGB::bytes(220, 203, 255)); }
QColor LuminousStyle::heroLavenderGlow() const { return toColor(LuminousRGB::bytes(178, 139, 255)); }
// The platform's purple in its dark appearance.
QColor LuminousStyle::emptyStatePurple() const { return toColor(LuminousRGB::bytes(191, 90, 242)); }
QColor LuminousStyle::titleShadowColor() const { return QColor::fromRgbF(0, 0, 0, 0.3f); }
int LuminousStyle::familyCount() const { return int(LuminousPalette::allFamilies().size()); }
int LuminousStyle::assetCount() const { return int(LuminousAssets::allCases().size()); }

QColor LuminousStyle::start(int family) const { return toColor(LuminousPalette::start(familyOf(family))); }
QColor LuminousStyle::end(int family) const { return toColor(LuminousPalette::end(familyOf(family))); }

QColor LuminousStyle::endAt(int family, double opacity) const
{
    return toColor(LuminousPalette::end(familyOf(family)), opacity);
}

QColor LuminousStyle::stateColor(int state) const
{
    return toColor(LuminousPalette::stateColor(luminousCase<LuminousStateKind>(state)));
}

QColor LuminousStyle::textTint(int tint) const
{
    return toColor(LuminousPalette::textTint(luminousCase<LuminousTextTint>(tint)));
}

QColor LuminousStyle::deepColor(int family) const { return toColor(LuminousPalette::deepColor(familyOf(family))); }
QColor LuminousStyle::ribbonColor(int family) const { return toColor(LuminousPalette::ribbonColor(familyOf(family))); }

QColor LuminousStyle::badgeLabelColor(int state) const
{
    return toColor(LuminousPalette::badgeLabelColor(luminousCase<LuminousStateKind>(state)));
}

QVariantList LuminousStyle::primaryFill(int family, bool increaseContrast) const
{
    QVariantList colours;
    for (const LuminousRGB& rgb : LuminousPalette::primaryFillColors(familyOf(family), increaseContrast))
        colours.append(toColor(rgb));
    return colours;
}

QString LuminousStyle::familyName(int family) const
{
    // The key is the case's spelling in C++, such as smartCare, so renaming a case changes this
    // string too. A number without a key would give an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<LuminousFamily>().valueToKey(int(familyOf(family))));
}

double LuminousStyle::contrastRatio(const QColor& a, const QColor& b) const
{
    return LuminousContrast::ratio(toRgb(a), toRgb(b));
}

QVariantMap LuminousStyle::glassAppearance(int prominence, bool increasedContrast, bool reduceTransparency) const
{
    const LuminousGlassResolved resolved =
        LuminousGlassAppearance::resolve(prominenceOf(prominence), increasedContrast, reduceTransparency);
    return {{QStringLiteral("tintOpacity"), resolved.tintOpacity},
            {QStringLiteral("rimOpacity"), resolved.rimOpacity},
            {QStringLiteral("material"), resolved.material},
            {QStringLiteral("opaque"), resolved.opaque}};
}

QVariantMap LuminousStyle::glassWeights(int prominence) const
{
    const LuminousPalette::GlassWeights weights = LuminousPalette::glassWeights(prominenceOf(prominence));
    return {{QStringLiteral("darkening"), weights.darkening},
            {QStringLiteral("whitening"), weights.whitening},
            {QStringLiteral("tint"), weights.tint}};
}

QColor LuminousStyle::glassTint(int family, int prominence) const
{
    return toColor(LuminousPalette::glassTint(familyOf(family), prominenceOf(prominence)));
}

QColor LuminousStyle::opaqueGlass(int family, int prominence) const
{
    return toColor(LuminousPalette::opaqueGlass(familyOf(family), prominenceOf(prominence)));
}

double LuminousStyle::scrimPeak(int family, double minimumContrast) const
{
    // Gives the peak that scrimStops takes, so a caller asks for this first and passes the result
    // on.
    return LuminousTextScrim::peakOpacity(familyOf(family), minimumContrast);
}

QVariantList LuminousStyle::scrimStops(double peak) const
{
    QVariantList list;
    for (const LuminousTextScrim::Stop& stop : LuminousTextScrim::stops(peak))
        list.append(QVariantMap{{QStringLiteral("opacity"), stop.opacity}, {QStringLiteral("location"), stop.location}});
    return list;
}

QString LuminousStyle::linkLabel(const QString& action, const QString& target) const
{
    return LuminousLink::label(action, target);
}

QString LuminousStyle::wholeFigures(const QString& text) const
{
    return DisplayText::wholeFigures(text);
}

QString LuminousStyle::holdReason(const QString& sentence) const
{
    return RemovalHold::reasonIn(sentence);
}

int LuminousStyle::segmentStep(int currentIndex, int offset, int count) const
{
    // QML gets a plain int, so the empty optional becomes -1: with 4 options, index 3 and offset 1
    // give -1, and so does a starting index of -1.
    return int(LuminousSegmentStep::move(currentIndex, offset, count).value_or(-1));
}

QVariantList LuminousStyle::bubbleLayout(const QVariantList& weights, double width, double height) const
{
    QList<double> sizes;
    sizes.reserve(weights.size());
    for (const QVariant& weight : weights) {
        bool ok = false;
        const double value = weight.toDouble(&ok);
        // A weight that is not a number counts as 0 instead of being skipped, so the sizes keep
        // one entry per weight in the same order: 3, "x", 2 becomes 3, 0, 2.
        sizes.append(ok ? value : 0.0);
    }
    QVariantList rects;
    for (const QRectF& rect : BubblePacking::layout(sizes, QSizeF(width, height)))
        rects.append(rect);
    return rects;
}

int LuminousStyle::ribbonCount() const
{
    return int(LightRibbons::ribbons().size());
}

QVariantMap LuminousStyle::ribbonSway(int ribbon, double phase, double width, double height) const
{
    const auto& ribbons = LightRibbons::ribbons();
    // An index outside the list takes the nearest ribbon: -1 gives the first, and one past the end
    // the last. The list must not be empty, since the upper bound would then be -1, below the
    // lower one.
    const LightRibbons::Sway sway = LightRibbons::sway(ribbons[std::clamp<qsizetype>(ribbon, 0, ribbons.size() - 1)],
                                                       phase, width, height);
    return {{QStringLiteral("rotation"), sway.rotationDegrees},
            {QStringLiteral("dx"), sway.dx},
            {QStringLiteral("dy"), sway.dy}};
}

double LuminousStyle::scenePhase(double time) const
{
    // The remainder keeps the sign of the time, so a negative one is moved up by a whole turn: 23
    // gives 0.3, and -3 gives -0.3 and then 0.7. The phase therefore runs forward through time
    // zero without a jump.
    const double phase = std::fmod(time, 10.0) / 10.0;
    return phase < 0 ? phase + 1 : phase;
}

double LuminousStyle::heroBreathingScale(int state, double time, bool reduceMotion) const
{
    return BubbleHeroMotion::breathingScale(heroStateOf(state), time, reduceMotion);
}

double LuminousStyle::heroSweep(double time, bool reduceMotion) const
{
    return BubbleHeroMotion::sweep(time, reduceMotion);
}

double LuminousStyle::heroSpin(double time) const
{
    return BubbleHeroMotion::spin(time);
}

double LuminousStyle::sceneDrawingScale() const
{
    return LightRibbons::drawingScale;
}

int LuminousStyle::sceneFrameInterval(double width, double height) const
{
    // LuminousSceneCanvas sizes its texture by the same drawingScale, so the interval is worked
    // out for the texels that are really drawn. A different scale here would no longer match them.
    return LightRibbons::frameInterval(width, height, LightRibbons::drawingScale, LuminousClock::frameInterval);
}

int LuminousStyle::heroFrameInterval(int state, double size, bool reduceMotion) const
{
    return BubbleHeroMotion::frameInterval(heroStateOf(state), size, reduceMotion, LuminousClock::frameInterval);
}

bool LuminousStyle::heroAnimates(int state, bool reduceMotion, bool paused) const
{
    return BubbleHeroMotion::animates(heroStateOf(state), reduceMotion, paused);
}

bool LuminousStyle::heroShowsSheen(int state, bool reduceMotion) const
{
    return BubbleHeroMotion::showsSheen(heroStateOf(state), reduceMotion);
}

bool LuminousStyle::heroSweepingArc(int state) const
{
    return BubbleHeroMotion::sweepingArc(heroStateOf(state));
}

double LuminousStyle::heroArcRotation(double sweep) const
{
    // Takes a sweep and not a time, so reduceMotion has its effect earlier, in heroSweep, which
    // makes the value.
    return BubbleHeroMotion::arcRotation(sweep);
}

QVariantMap LuminousStyle::heroWideGlow(double size) const
{
    return glowMap(BubbleHeroMotion::wideGlow(size));
}

QVariantMap LuminousStyle::heroNarrowGlow(double size) const
{
    return glowMap(BubbleHeroMotion::narrowGlow(size));
}

bool LuminousStyle::roomShowsObject(bool hasObject, double width) const
{
    return RoomScaffoldLayout::showsObject(hasObject, width);
}

int LuminousStyle::roomSubtitleTint(int family, int tint) const
{
    // The range is tested here and not left to luminousCase, so that -1 reaches the layout rule as
    // no tint given. The bound admits 0 to 3; a case numbered 4 or more would count as no tint
    // until it is raised.
    const std::optional<LuminousTextTint> given =
        tint >= 0 && tint < 4 ? std::optional(LuminousTextTint(tint)) : std::nullopt;
    const auto stored = RoomScaffoldLayout::storedSubtitleTint(familyOf(family), given);
    return stored ? int(*stored) : -1;
}

QString LuminousStyle::assetName(int asset) const
{
    return validAsset(asset) ? LuminousAssets::rawValue(LuminousAsset(asset)) : QString();
}

int LuminousStyle::assetFromName(const QString& name) const
{
    const auto asset = LuminousAssets::fromRawValue(name);
    return asset ? int(*asset) : -1;
}

QUrl LuminousStyle::assetUrl(int asset) const
{
    if (!validAsset(asset))
        return {};
    // Only the index is checked, so the address may name a drawing that is not in the resources;
    // assetExists answers that.
    return QUrl(QStringLiteral("qrc:/artwork/%1.svg").arg(LuminousAssets::rawValue(LuminousAsset(asset))));
}

QUrl LuminousStyle::assetUrlForState(int asset, int state) const
{
    // The state is compared as a raw number, so -1 or an unknown one simply falls through to the
    // plain artwork. An invalid asset falls through as well, and assetUrl then returns an empty
    // URL.
    if (validAsset(asset) && (state == int(LuminousStateKind::attention) || state == int(LuminousStateKind::danger))) {
        const QString name = assetName(asset)
                             + (state == int(LuminousStateKind::danger) ? QStringLiteral("-danger")
                                                                         : QStringLiteral("-attention"));
        // QFile knows a resource by its ":/" path and QML by its "qrc:/" URL; both name the same
        // file, so the two patterns must change together. Without the test, an artwork lacking
        // this form would get the URL of a missing file.
        if (QFile::exists(QStringLiteral(":/artwork/%1.svg").arg(name)))
            return QUrl(QStringLiteral("qrc:/artwork/%1.svg").arg(name));
    }
    return assetUrl(asset);
}

bool LuminousStyle::assetExists(int asset) const
{
    // The index is tested first because assetName gives an empty string for an invalid one, and
    // the lookup would then be for a file called ".svg".
    return validAsset(asset) && QFile::exists(QStringLiteral(":/artwork/%1.svg").arg(assetName(asset)));
}
