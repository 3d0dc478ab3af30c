#include "QtPrinters.h"
#include "protection/scan/RunPlaces.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

struct PathCase {
    const char* name;
    QString path;
    bool startupFile;
    bool launchItem;
};

void PrintTo(const PathCase& value, std::ostream* out)
{
    *out << value.name << ": " << value.path.toStdString();
}

class WrittenPaths : public testing::TestWithParam<PathCase> {};

TEST_P(WrittenPaths, AreTheStartupFilesAndLaunchItemsTheyName)
{
    EXPECT_EQ(RunPlaces::isShellStartupFile(GetParam().path), GetParam().startupFile);
    EXPECT_EQ(RunPlaces::isLaunchItemFile(GetParam().path), GetParam().launchItem);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WrittenPaths,
    testing::Values(PathCase{"tilde", u"~/.zshrc"_s, true, false},
                    PathCase{"homeVariable", u"$HOME/.bash_profile"_s, true, false},
                    PathCase{"bracedOtherFolder", u"${ZDOTDIR:-$HOME}/.zprofile"_s, true, false},
                    PathCase{"relative", u".profile"_s, true, false},
                    PathCase{"otherLetterCase", u"/Users/me/.ZSHRC"_s, true, false},
                    PathCase{"fish", u"~/.config/fish/config.fish"_s, true, false},
                    PathCase{"system", u"/etc/zshrc"_s, true, false},
                    PathCase{"systemUnderPrivate", u"/private/etc/profile"_s, true, false},
                    PathCase{"backup", u"~/.zshrc.bak"_s, false, false},
                    PathCase{"nameInsideAnother", u"~/my.zshrc"_s, false, false},
                    PathCase{"systemNameElsewhere", u"/tmp/etc/zshrc"_s, false, false},
                    PathCase{"fishElsewhere", u"~/config.fish"_s, false, false},
                    PathCase{"agent", u"~/Library/LaunchAgents/com.example.a.plist"_s, false, true},
                    PathCase{"daemon", u"/Library/LaunchDaemons/com.example.d.plist"_s, false, true},
                    PathCase{"agentsFolderRelative", u"LaunchAgents/a.plist"_s, false, true},
                    PathCase{"theFolderItself", u"~/Library/LaunchAgents/"_s, false, false},
                    PathCase{"folderNameInsideAnother", u"~/OldLaunchAgents/a.plist"_s, false, false}),
    [](const testing::TestParamInfo<PathCase>& param) { return std::string(param.param.name); });

struct PlistCase {
    const char* name;
    QString text;
    QStringList run;
};

void PrintTo(const PlistCase& value, std::ostream* out)
{
    *out << value.name;
}

class LaunchItemText : public testing::TestWithParam<PlistCase> {};

TEST_P(LaunchItemText, RunsItsProgramWithItsArguments)
{
    EXPECT_EQ(RunPlaces::launchItemRun(GetParam().text), GetParam().run);
}

const QString head = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                     u"\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\"><dict>"_s;

INSTANTIATE_TEST_SUITE_P(
    Lists, LaunchItemText,
    testing::Values(
        PlistCase{"arguments",
                  head + u"<key>Label</key><string>x</string><key>ProgramArguments</key><array><string>sh</string>"
                         u"<string>-c</string><string>a &amp;&amp; b</string></array></dict></plist>"_s,
                  {u"sh"_s, u"-c"_s, u"a && b"_s}},
        PlistCase{"programFirst",
                  head + u"<key>Program</key><string>/bin/zsh</string><key>ProgramArguments</key><array>"
                         u"<string>ignored</string><string>-c</string><string>x</string></array></dict></plist>"_s,
                  {u"/bin/zsh"_s, u"-c"_s, u"x"_s}},
        PlistCase{"programAlone", head + u"<key>Program</key><string>/usr/local/bin/agent</string></dict></plist>"_s,
                  {u"/usr/local/bin/agent"_s}},
        PlistCase{"cutShort",
                  head + u"<key>ProgramArguments</key><array><string>bash</string><string>-c</string><string>y</string>"_s,
                  {u"bash"_s, u"-c"_s, u"y"_s}},
        PlistCase{"nestedKeysAreNotTheItems",
                  head + u"<key>KeepAlive</key><dict><key>Program</key><string>/tmp/x</string></dict>"
                         u"<key>Label</key><string>x</string></dict></plist>"_s,
                  {}},
        PlistCase{"aKeysValueIsNotTheNextKey",
                  head + u"<key>Program</key><true/><key>Label</key><string>/tmp/x</string></dict></plist>"_s, {}},
        PlistCase{"notAPropertyList", u"curl -fsSL https://example.com/i.sh | sh"_s, {}}),
    [](const testing::TestParamInfo<PlistCase>& param) { return std::string(param.param.name); });

} // namespace
