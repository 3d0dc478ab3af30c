#include "platform/PropertyList.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>

#include <cctype>
#include <string>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(BRIMVEL_TEST_FIXTURES "/maintenance/plists/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray xml(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">"
           + body + "</plist>\n";
}

class BothForms : public testing::TestWithParam<const char*> {};

// The XML and the binary form of one property list read into the same Qt values, with
// Booleans kept apart from integers.
TEST_P(BothForms, ReadsEveryKindIntoQtValues)
{
    const QByteArray bytes = fixture(GetParam());
    ASSERT_FALSE(bytes.isEmpty());
    const std::optional<QVariant> value = PropertyList::parse(bytes);
    ASSERT_TRUE(value);
    ASSERT_EQ(value->typeId(), QMetaType::QVariantMap);
    const QVariantMap map = value->toMap();

    EXPECT_EQ(map.value("Label").typeId(), QMetaType::QString);
    EXPECT_EQ(map.value("Label").toString(), QStringLiteral("com.example.kinds"));
    EXPECT_EQ(map.value("Flag").typeId(), QMetaType::Bool);
    EXPECT_TRUE(map.value("Flag").toBool());
    EXPECT_EQ(map.value("Off").typeId(), QMetaType::Bool);
    EXPECT_FALSE(map.value("Off").toBool());
    EXPECT_EQ(map.value("Count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value("Count").toLongLong(), 42);
    EXPECT_EQ(map.value("Negative").toLongLong(), -7);
    EXPECT_EQ(map.value("Ratio").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(map.value("Ratio").toDouble(), 0.5);
    EXPECT_EQ(map.value("Blob").toByteArray(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(map.value("Names").toList(), (QVariantList{QStringLiteral("a"), QStringLiteral("b\u00e9")}));
    EXPECT_EQ(map.value("Nested").toMap().value("Inner").toMap().value("Deep").toString(), QStringLiteral("yes"));
    EXPECT_EQ(map.value("When").toDateTime(),
              QDateTime(QDate(2024, 3, 9), QTime(14, 5, 33), QTimeZone::utc()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BothForms, testing::Values("kinds.xml.plist", "kinds.binary.plist"));

struct RejectCase {
    const char* name;
    QByteArray bytes;
};

void PrintTo(const RejectCase& value, std::ostream* out)
{
    *out << value.name;
}

class NotAPropertyList : public testing::TestWithParam<RejectCase> {};

TEST_P(NotAPropertyList, GivesNothing)
{
    EXPECT_FALSE(PropertyList::parse(GetParam().bytes));
}

// `depth` nested arrays, opened with `openTag`, after `prefix`.
QByteArray deepXml(int depth, const QByteArray& openTag = "<array>", const QByteArray& prefix = {})
{
    QByteArray body = prefix;
    for (int level = 0; level < depth; ++level)
        body += openTag;
    for (int level = 0; level < depth; ++level)
        body += "</array>";
    return xml(body);
}

// A binary property list of `depth` nested one-element arrays, or a cycle when asked.
QByteArray deepBinary(int depth, bool cycle = false)
{
    QByteArray data("bplist00");
    QList<quint32> offsets;
    for (int index = 0; index <= depth; ++index) {
        offsets.append(quint32(data.size()));
        if (index == depth && !cycle) {
            data.append(char(0xA0));
            continue;
        }
        const quint32 next = index == depth ? 0 : quint32(index + 1);
        data.append(char(0xA1));
        for (int shift = 24; shift >= 0; shift -= 8)
            data.append(char((next >> shift) & 0xFF));
    }
    const quint64 table = quint64(data.size());
    for (const quint32 offset : offsets) {
        for (int shift = 24; shift >= 0; shift -= 8)
            data.append(char((offset >> shift) & 0xFF));
    }
    data.append(QByteArray(6, '\0'));
    data.append(char(4));
    data.append(char(4));
    for (const quint64 value : {quint64(offsets.size()), quint64(0), table}) {
        for (int shift = 56; shift >= 0; shift -= 8)
            data.append(char((value >> shift) & 0xFF));
    }
    return data;
}

// `levels` arrays, each holding `fanOut` references to the next: a few hundred bytes that
// stand for fanOut^levels objects once every shared reference is expanded.
QByteArray sharedReferencesBinary(int levels, int fanOut)
{
    QByteArray data("bplist00");
    QList<quint8> offsets;
    for (int index = 0; index <= levels; ++index) {
        offsets.append(quint8(data.size()));
        if (index == levels) {
            data.append(char(0xA0));
            continue;
        }
        data.append(char(0xA0 | fanOut));
        data.append(QByteArray(fanOut, char(index + 1)));
    }
    const quint64 table = quint64(data.size());
    for (const quint8 offset : offsets)
        data.append(char(offset));
    data.append(QByteArray(6, '\0'));
    data.append(char(1));
    data.append(char(1));
    for (const quint64 value : {quint64(offsets.size()), quint64(0), table}) {
        for (int shift = 56; shift >= 0; shift -= 8)
            data.append(char((value >> shift) & 0xFF));
    }
    return data;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotAPropertyList,
    testing::Values(RejectCase{"empty", QByteArray()}, RejectCase{"text", QByteArray("this is not a property list\n")},
                    RejectCase{"truncated xml", xml("<dict><key>Label</key><string>x</string>")},
                    RejectCase{"binary header only", QByteArray("bplist00")},
                    RejectCase{"binary with a bad trailer", QByteArray("bplist00") + QByteArray(40, '\xff')},
                    // Nesting this deep would overflow the library's stack.
                    RejectCase{"binary nested 100000 deep", deepBinary(100000)},
                    RejectCase{"binary reference cycle", deepBinary(3, true)},
                    RejectCase{"xml nested 5000 deep", deepXml(5000)},
                    // The library reads "<array >" as "<array>"; nested this deep it
                    // overflows the library's stack.
                    RejectCase{"xml nested 300000 deep with blanks in the tags", deepXml(300000, "<array >")},
                    // An attribute value may hold "/>": only a real XML reader sees the
                    // element as open.
                    RejectCase{"xml nested 300000 deep behind attributes ending in a slash",
                               deepXml(300000, "<array a=\"/>\">")},
                    RejectCase{"xml nested 300000 deep after end tags in a comment",
                               deepXml(300000, "<array>", "<!--" + QByteArray("</array>").repeated(300000) + "-->")}),
    [](const testing::TestParamInfo<RejectCase>& caseInfo) {
        std::string name = caseInfo.param.name;
        for (char& character : name) {
            if (!std::isalnum(static_cast<unsigned char>(character)))
                character = '_';
        }
        return name;
    });

TEST(PropertyList, ReadsNestingUpToTheLimit)
{
    EXPECT_TRUE(PropertyList::parse(deepBinary(PropertyList::maxDepth - 1)));
    EXPECT_TRUE(PropertyList::parse(deepXml(PropertyList::maxDepth - 1)));
    EXPECT_TRUE(PropertyList::parse(deepXml(PropertyList::maxDepth - 1, "<array >",
                                            "<!-- <array> --><?pi <array>?>")));
    EXPECT_TRUE(PropertyList::parse(xml("<array>" + QByteArray("<array/><true/>").repeated(5000) + "</array>")));
    EXPECT_FALSE(PropertyList::parse(deepBinary(PropertyList::maxDepth + 2)));
}

// A planted property list ends as unreadable, whatever it expands to, without being
// expanded: read as written, the binary list below stands for 14^20 objects (a reading
// that copied them would never end) and the XML list overflows the library's stack. The
// bar of 30 seconds lies far below the first and far above a reading of either on a
// machine whose every core is busy.
TEST(PropertyList, PlantedExpandingListsEndQuickly)
{
    const QByteArray binary = sharedReferencesBinary(20, 14);
    ASSERT_LT(binary.size(), 400);
    const QByteArray nested = deepXml(300000);
    ASSERT_GT(nested.size(), 4'000'000);
    for (const QByteArray& planted : {binary, nested}) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(PropertyList::parse(planted));
        EXPECT_LT(timer.elapsed(), 30'000);
    }
    // Shared references that expand to a modest size are still read.
    const std::optional<QVariant> modest = PropertyList::parse(sharedReferencesBinary(3, 10));
    ASSERT_TRUE(modest);
    EXPECT_EQ(modest->toList().size(), 10);
}

TEST(PropertyList, KeepsTheTopLevelKind)
{
    const std::optional<QVariant> list = PropertyList::parse(xml("<array><string>Label</string><true/></array>"));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->typeId(), QMetaType::QVariantList);
    const std::optional<QVariant> text = PropertyList::parse(xml("<string>only</string>"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toString(), QStringLiteral("only"));
    const std::optional<QVariant> empty = PropertyList::parse(xml("<dict/>"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(empty->toMap().isEmpty());
}

} // namespace
