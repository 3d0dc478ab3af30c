/*
 * Builds a battery status in two steps. The sysfs half turns the supplies of a folder into maps
 * with fixed keys; parse() then picks the first internal battery among them and works out its
 * percentage, state and remaining minutes. The maps are the only link between the halves, so a key
 * or value type changed in one must change in the other. Nothing is kept between calls: a new
 * reading goes through the files again.
 */
#include "platform/BatteryReader.h"

#include "platform/SafeFile.h"

#include <QDir>
#include <QMetaType>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace BatteryReader {

namespace {

constexpr qint64 kAttributeCap = 4096;

// Checks the stored type first, because toLongLong() would also convert a bool, a double or
// numeric text. A missing key is an invalid QVariant and gives nothing too.
std::optional<qint64> integer(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// A missing key or a value of another type, such as the number 1, counts as false.
bool isTrue(const QVariant& value)
{
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

// One sysfs attribute of a supply, without its line end; absent when missing.
std::optional<QString> attribute(const QString& supply, const char* name)
{
    const auto bytes = SafeFile::readWhole(supply + u'/' + QLatin1String(name), kAttributeCap);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes).trimmed();
}

// Text that is not wholly a decimal integer, including empty text, is treated like a missing
// attribute, so callers have one case to handle.
std::optional<qint64> number(const QString& supply, const char* name)
{
    const auto text = attribute(supply, name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// The prefix match also takes in longer type names that begin with USB, such as USB_C.
bool isExternalPower(const QString& type)
{
    return type == u"Mains" || type.startsWith(u"USB");
}

// Minutes until empty on battery power, when the supply gives enough to tell.
std::optional<qint64> minutesToEmpty(const QString& supply)
{
    // Zero or negative seconds fall through to the ratios below. 5400 seconds give 90 minutes;
    // under a minute gives 0, which parse() drops.
    if (const auto seconds = number(supply, "time_to_empty_now"); seconds && *seconds > 0)
        return *seconds / 60;
    const auto ratio = [&](const char* amount, const char* rate) -> std::optional<qint64> {
        const auto now = number(supply, amount);
        const auto flow = number(supply, rate);
        if (!now || !flow || *flow == 0)
            return std::nullopt;
        // Amount over rate is in hours, hence the 60: 30000000 µWh at 15000000 µW give 120
        // minutes. The rate's sign is ignored, as some drivers report discharge as negative.
        return *now * 60 / std::abs(*flow);
    };
    if (const auto minutes = ratio("energy_now", "power_now"))
        return minutes;
    return ratio("charge_now", "current_now");
}

} // namespace

std::optional<BatteryStatus> parse(const QList<QVariantMap>& descriptions)
{
    const auto battery = std::find_if(descriptions.begin(), descriptions.end(), [](const QVariantMap& description) {
        const QVariant type = description.value(QStringLiteral("Type"));
        return type.metaType().id() == QMetaType::QString && type.toString() == u"InternalBattery";
    });
    if (battery == descriptions.end())
        return std::nullopt;
    const auto current = integer(battery->value(QStringLiteral("Current Capacity")));
    const auto maximum = integer(battery->value(QStringLiteral("Max Capacity")));
    // A maximum below 1 is refused before it is used as the divisor below.
    if (!current || !maximum || *maximum < 1)
        return std::nullopt;

    BatteryStatus status;
    // Multiplied before dividing, or the integer division would lose the fraction: 2850 of 5000
    // gives 57. A reading above the maximum, such as 5100 of 5000, gives 102 and is clamped to
    // 100.
    status.percent = int(std::clamp<qint64>(*current * 100 / *maximum, 0, 100));
    const QVariant source = battery->value(QStringLiteral("Power Source State"));
    // The order decides when several keys apply: charged wins over charging, and the power source
    // is consulted only when neither is set.
    if (isTrue(battery->value(QStringLiteral("Is Charged"))))
        status.state = BatteryStatus::State::charged;
    else if (isTrue(battery->value(QStringLiteral("Is Charging"))))
        status.state = BatteryStatus::State::charging;
    else if (source.metaType().id() == QMetaType::QString && source.toString() == u"AC Power")
        status.state = BatteryStatus::State::pluggedIn;
    else
        status.state = BatteryStatus::State::onBattery;

    if (status.state == BatteryStatus::State::onBattery) {
        const auto minutes = integer(battery->value(QStringLiteral("Time to Empty")));
        // Drops the -1 that stands for an unknown time, and caps the value so that the cast to int
        // cannot overflow.
        if (minutes && *minutes >= 1)
            status.minutesRemaining = int(std::min<qint64>(*minutes, std::numeric_limits<int>::max()));
    }
    return status;
}

QList<QVariantMap> descriptionsFromSysfs(const QString& powerSupplyFolder)
{
    QDir folder(powerSupplyFolder);
    QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    QStringList batteries;
    bool sawExternal = false;
    bool externalOnline = false;
    // Batteries are only collected here, because whether external power is online is known only
    // once every supply has been seen, and one may sort after the batteries.
    for (const QString& name : names) {
        const QString supply = folder.filePath(name);
        const QString type = attribute(supply, "type").value_or(QString());
        if (isExternalPower(type)) {
            sawExternal = true;
            externalOnline = externalOnline || number(supply, "online").value_or(0) == 1;
        } else if (type == u"Battery" && attribute(supply, "scope").value_or(QString()) != u"Device"
                   && number(supply, "present").value_or(1) != 0) {
            batteries.append(supply);
        }
    }

    QList<QVariantMap> descriptions;
    for (const QString& supply : batteries) {
        QVariantMap description;
        description.insert(QStringLiteral("Type"), QStringLiteral("InternalBattery"));
        // Stored as qint64, a type that integer() accepts. When neither this nor a complete pair
        // below exists, the capacity keys stay out and parse() gives no status for this battery.
        if (const auto capacity = number(supply, "capacity")) {
            description.insert(QStringLiteral("Current Capacity"), *capacity);
            description.insert(QStringLiteral("Max Capacity"), qint64(100));
        } else if (const auto energy = number(supply, "energy_now"), full = number(supply, "energy_full");
                   energy && full) {
            description.insert(QStringLiteral("Current Capacity"), *energy);
            description.insert(QStringLiteral("Max Capacity"), *full);
        } else if (const auto charge = number(supply, "charge_now"), chargeFull = number(supply, "charge_full");
                   charge && chargeFull) {
            description.insert(QStringLiteral("Current Capacity"), *charge);
            description.insert(QStringLiteral("Max Capacity"), *chargeFull);
        }

        const QString state = attribute(supply, "status").value_or(QString());
        // Once an external supply exists, its online flag outranks the battery's status: a battery
        // still reporting Full with the charger offline is on battery power.
        const bool onAC = sawExternal ? externalOnline
                                      : (state == u"Charging" || state == u"Full" || state == u"Not charging");
        description.insert(QStringLiteral("Power Source State"),
                           onAC ? QStringLiteral("AC Power") : QStringLiteral("Battery Power"));
        description.insert(QStringLiteral("Is Charging"), state == u"Charging");
        description.insert(QStringLiteral("Is Charged"), state == u"Full" && onAC);
        if (!onAC)
            description.insert(QStringLiteral("Time to Empty"), minutesToEmpty(supply).value_or(-1));
        descriptions.append(description);
    }
    return descriptions;
}

std::optional<BatteryStatus> read()
{
    return parse(descriptionsFromSysfs(QStringLiteral("/sys/class/power_supply")));
}

} // namespace BatteryReader
