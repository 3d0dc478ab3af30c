#pragma once

#include <QMetaEnum>
#include <QObject>

// The vocabulary of the Luminous design system. QML reads the same cases through the
// singletons of the same names (LuminousFamily.cleanup), whose values a test holds equal
// to these.

// The colour family of a room; smartCare when no view sets one.
namespace LuminousFamilyType {
Q_NAMESPACE
enum class LuminousFamily { smartCare, cleanup, protection, speed, apps, status };
Q_ENUM_NS(LuminousFamily)
} // namespace LuminousFamilyType
using LuminousFamilyType::LuminousFamily;

// The state of a badge, a state disc, a note line or a reading.
namespace LuminousStateKindType {
Q_NAMESPACE
enum class LuminousStateKind { good, attention, danger };
Q_ENUM_NS(LuminousStateKind)
} // namespace LuminousStateKindType
using LuminousStateKindType::LuminousStateKind;

// Light tints for text on the dark backdrop.
namespace LuminousTextTintType {
Q_NAMESPACE
enum class LuminousTextTint { mint, amber, coral, link };
Q_ENUM_NS(LuminousTextTint)
} // namespace LuminousTextTintType
using LuminousTextTintType::LuminousTextTint;

// How strongly a glass surface is tinted.
namespace GlassProminenceType {
Q_NAMESPACE
enum class GlassProminence { standard, quiet, light };
Q_ENUM_NS(GlassProminence)
} // namespace GlassProminenceType
using GlassProminenceType::GlassProminence;

// What the hero graphic of the Smart Care room shows.
namespace BubbleHeroStateType {
Q_NAMESPACE
enum class BubbleHeroState { ready, scanning, running, done, attention };
Q_ENUM_NS(BubbleHeroState)
} // namespace BubbleHeroStateType
using BubbleHeroStateType::BubbleHeroState;

// The 34 images of the artwork, in catalogue order (see LuminousAssets for their names).
namespace LuminousAssetType {
Q_NAMESPACE
enum class LuminousAsset {
    heroBubble,
    diskDrive,
    documents,
    donut,
    appStack,
    power,
    gauge,
    shield,
    chip,
    calendar,
    iconDisk,
    iconMemory,
    iconBatteryFull,
    iconBatteryMid,
    iconBatteryLow,
    iconCPU,
    iconNetwork,
    iconShield,
    iconShieldAlert,
    iconBroom,
    iconBulb,
    iconCache,
    iconLog,
    iconHammer,
    iconArchive,
    iconTrash,
    iconMail,
    iconGlobe,
    iconPhone,
    iconMedia,
    iconTerminal,
    iconStartup,
    iconMalware,
    iconMagnifier,
};
Q_ENUM_NS(LuminousAsset)
} // namespace LuminousAssetType
using LuminousAssetType::LuminousAsset;

// The case of an enumeration above that QML hands over as an integer; anything out of
// range is the first case (for a family, smartCare).
template <typename Enum>
Enum luminousCase(int value)
{
    return value >= 0 && value < QMetaEnum::fromType<Enum>().keyCount() ? Enum(value) : Enum(0);
}
