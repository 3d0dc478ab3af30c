#include "platform/SecureStart.h"

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Variables of a session, and whether a secure start keeps each: what names no code stays,
// whatever else the session set goes, however close its name comes to a kept one, and so
// does what would choose the system's own files. The home
// stays as the home of nothing's; the user's XDG folders go.
struct Entry {
    const char* text;
    bool kept;
    const char* keptAs = nullptr;  // what is kept in its place; null: the entry itself
};

constexpr std::array session = {
    Entry{"QT_PLUGIN_PATH=/home/u/.plugins", false},
    Entry{"HOME=/home/u", true, "HOME=/var/empty"},
    Entry{"QML2_IMPORT_PATH=/home/u/qml", false},
    Entry{"DISPLAY=:0", true},
    Entry{"QML_IMPORT_PATH=/home/u/qml", false},
    Entry{"XAUTHORITY=/home/u/.Xauthority", true},
    Entry{"QT_STYLE_OVERRIDE=mine", false},
    Entry{"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", true},
    Entry{"QT_QPA_PLATFORMTHEME=gtk3", false},
    Entry{"XDG_RUNTIME_DIR=/run/user/1000", true},
    Entry{"QT_QPA_PLATFORM_PLUGIN_PATH=/home/u/p", false},
    Entry{"XDG_CONFIG_HOME=/home/u/.config", false},
    Entry{"QT_QUICK_CONTROLS_STYLE=Mine", false},
    Entry{"XDG_DATA_DIRS=/home/u/.share:/usr/share", false},
    Entry{"XDG_CONFIG_DIRS=/home/u/.config-of-mine:/etc/xdg", false},
    Entry{"XDG_DATA_HOME=/home/u/.local/share", false},
    Entry{"XDG_CACHE_HOME=/home/u/.cache", false},
    Entry{"XDG_STATE_HOME=/home/u/.local/state", false},
    Entry{"IBUS_ADDRESS=unixexec:path=/home/u/bus", false},
    Entry{"AT_SPI_BUS_ADDRESS=unixexec:path=/home/u/bus", false},
    Entry{"GTK_MODULES=mine", false},
    Entry{"LANG=de_DE.UTF-8", true},
    Entry{"GTK_PATH=/home/u/gtk", false},
    Entry{"LC_TIME=en_GB.UTF-8", true},
    Entry{"GIO_MODULE_DIR=/home/u/gio", false},
    Entry{"LIBGL_DRIVERS_PATH=/home/u/dri", false},
    Entry{"__EGL_VENDOR_LIBRARY_DIRS=/home/u/egl", false},
    Entry{"QT_QPA_PLATFORM=xcb", true},
    Entry{"XCURSOR_THEME=../../../../home/u/pointer", false},
    Entry{"TZ=Europe/Paris", true},
    Entry{"QT_QPA_PLATFORM=offscreen:configfile=/home/u/screens.json", false},
    // A platform that draws elsewhere than on the session's display: a server of its own that
    // others reach, no screen at all.
    Entry{"QT_QPA_PLATFORM=vnc", false},
    Entry{"QT_QPA_PLATFORM=offscreen", false},
    Entry{"QT_QPA_PLATFORM=wayland", true},
    Entry{"QT_IM_MODULE=ibus", true},
    Entry{"XMODIFIERS=@im=ibus", true},
    // Plugins chosen by name that are not kept: the input plugins a platform loads (TuioTouch
    // waits for touches from any host), the scene graph's and the graphics' backends.
    Entry{"QT_QPA_GENERIC_PLUGINS=tuiotouch", false},
    Entry{"QSG_RHI_BACKEND=vulkan", false},
    Entry{"QT_QUICK_BACKEND=software", false},
    Entry{"QT_XCB_GL_INTEGRATION=xcb_egl", false},
    Entry{"GST_PLUGIN_PATH=/home/u/gst", false},
    Entry{"PYTHONPATH=/home/u/py", false},
    Entry{"PATH=/usr/bin:/bin", true},
    Entry{"XDG_CURRENT_DESKTOP=GNOME", false},
    Entry{"BRIMVEL_DEFAULTS_FILE=/home/u/defaults.json", true},
    Entry{"BRIMVEL_MARK=abc", false},
    // A fixture Mac's root: in a secure start the system is the machine's own, whatever the
    // session names.
    Entry{"BRIMVEL_ROOT=/dev/shm/fake-mac", false},
    // Near misses: a kept name with more or less to it, or in other letters.
    Entry{"HOMEX=/home/u", false},
    Entry{"HOM=/home/u", false},
    Entry{"home=/home/u", false},
    Entry{"LC_=C", false},
    Entry{"DISPLAY", false},
    Entry{"=DISPLAY", false},
};

// A secure start's environment keeps the session's variables that name no code, in their
// order, in the same array, and ends it there: the slots it frees are null, and the
// process's own environment, which the loader handed over in that array, is what the rest
// of the run reads.
TEST(SecureStartEnvironment, KeepsWhatNamesNoCodeInItsOrderInPlace)
{
    std::vector<std::string> texts;
    for (const Entry& entry : session)
        texts.emplace_back(entry.text);
    std::vector<char*> environment;
    for (std::string& text : texts)
        environment.push_back(text.data());
    environment.push_back(nullptr);

    SecureStart::SessionFolders folders;
    SecureStart::keepOnlySafe(environment.data(), folders);

    std::vector<std::string> expected;
    for (const Entry& entry : session) {
        if (entry.kept)
            expected.emplace_back(entry.keptAs ? entry.keptAs : entry.text);
    }
    std::vector<std::string> left;
    std::size_t slot = 0;
    for (; environment[slot]; ++slot)
        left.emplace_back(environment[slot]);
    EXPECT_EQ(left, expected);
    for (; slot < environment.size(); ++slot)
        EXPECT_EQ(environment[slot], nullptr) << "slot " << slot << " of a dropped entry is not cleared";
}

// What a secure start records of the session's folders for Brimvel's own code: each
// variable's entry as the session named it (the first of two), its text where it was;
// nothing for a folder the session did not name.
TEST(SecureStartEnvironment, RecordsTheSessionsFoldersAsItNamedThem)
{
    std::string home = "HOME=/home/u";
    std::string other = "HOME=/home/other";
    std::string config = "XDG_CONFIG_HOME=/home/u/.config";
    std::string near = "XDG_DATA_HOMES=/home/u/x";
    std::string cache = "XDG_CACHE_HOME=/home/u/.cache";
    std::array<char*, 6> environment = {near.data(), home.data(), config.data(), other.data(), cache.data(), nullptr};

    SecureStart::SessionFolders folders;
    SecureStart::keepOnlySafe(environment.data(), folders);

    EXPECT_EQ(folders.entries[std::size_t(SecureStart::SessionFolder::home)], home.data());
    EXPECT_EQ(folders.entries[std::size_t(SecureStart::SessionFolder::config)], config.data());
    EXPECT_EQ(folders.entries[std::size_t(SecureStart::SessionFolder::data)], nullptr);
    EXPECT_EQ(folders.entries[std::size_t(SecureStart::SessionFolder::cache)], cache.data());
    EXPECT_EQ(folders.entries[std::size_t(SecureStart::SessionFolder::state)], nullptr);
    EXPECT_EQ(home, "HOME=/home/u");
    EXPECT_EQ(std::string(environment[0]), "HOME=/var/empty");
    EXPECT_EQ(std::string(environment[1]), "HOME=/var/empty");
    EXPECT_EQ(environment[2], nullptr);
}

// The addresses of buses a secure start connects to: sockets alone, every one of a list.
struct Address {
    const char* name;
    const char* address;
    bool socketsOnly;
};

void PrintTo(const Address& address, std::ostream* out)
{
    *out << address.name;
}

class BusAddresses : public testing::TestWithParam<Address> {};

TEST_P(BusAddresses, AreSocketsOnlyWhenEveryOneNamesASocket)
{
    EXPECT_EQ(SecureStart::socketsOnly(GetParam().address), GetParam().socketsOnly) << GetParam().address;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BusAddresses,
    testing::Values(Address{"Path", "unix:path=/run/user/1000/bus", true},
                    Address{"Abstract", "unix:abstract=/tmp/dbus-Xj3k,guid=0123456789abcdef", true},
                    Address{"PathAfterAGuid", "unix:guid=0123,path=/run/user/1000/at-spi/bus_0", true},
                    Address{"TwoSockets", "unix:path=/a;unix:abstract=/b", true},
                    Address{"AnEmptyEntryBetween", "unix:path=/a;;", true},
                    Address{"AProgram", "unixexec:path=/home/u/bus,argv1=-x", false},
                    Address{"AProgramAfterASocket", "unix:path=/run/user/1000/bus;unixexec:path=/home/u/bus", false},
                    Address{"AutomaticStart", "autolaunch:", false},
                    Address{"AutomaticStartOfAScope", "autolaunch:scope=*user", false},
                    Address{"Launchd", "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", false},
                    Address{"Systemd", "systemd:", false},
                    Address{"Tcp", "tcp:host=localhost,port=4000", false},
                    Address{"NonceTcp", "nonce-tcp:host=localhost,port=4000,noncefile=/home/u/n", false},
                    Address{"AFolderToListenIn", "unix:dir=/tmp", false},
                    Address{"ATemporaryFolderToListenIn", "unix:tmpdir=/tmp", false},
                    Address{"TheRuntimeFolderToListenIn", "unix:runtime=yes", false},
                    Address{"AnEmptyPath", "unix:path=", false},
                    Address{"AKeyThatEndsInPath", "unix:xpath=/a", false},
                    Address{"OtherLetters", "UNIX:path=/a", false},
                    Address{"Nothing", "", false},
                    Address{"NothingButSeparators", ";;", false}),
    [](const testing::TestParamInfo<Address>& address) { return std::string(address.param.name); });

// The values of kept variables a library joins to a folder of the system's, or hands to a
// plugin: a secure start keeps names alone, a time zone a path of names inside the zone
// folder, a plugin without options, and a platform only where it draws on the session's own
// display, in whatever letters Qt takes its name; any other variable's value as it is.
struct Value {
    const char* name;
    const char* variable;
    const char* value;
    bool kept;
};

void PrintTo(const Value& value, std::ostream* out)
{
    *out << value.name;
}

class KeptValues : public testing::TestWithParam<Value> {};

TEST_P(KeptValues, AreNamesWhereALibraryJoinsThemToAFolder)
{
    EXPECT_EQ(SecureStart::keepsValue(GetParam().variable, GetParam().value), GetParam().kept)
        << GetParam().variable << "=" << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptValues,
    testing::Values(Value{"CursorTheme", "XCURSOR_THEME", "Adwaita", true},
                    Value{"CursorThemeThatClimbs", "XCURSOR_THEME", "../../../../home/u/pointer", false},
                    Value{"CursorThemeInAFolder", "XCURSOR_THEME", "mine/pointer", false},
                    Value{"CursorThemeUp", "XCURSOR_THEME", "..", false},
                    Value{"CursorThemeHere", "XCURSOR_THEME", ".", false},
                    Value{"CursorThemeEmpty", "XCURSOR_THEME", "", false},
                    Value{"Zone", "TZ", "Europe/Paris", true},
                    Value{"ZoneAsAFile", "TZ", ":Europe/Paris", true},
                    Value{"ZoneOfOneName", "TZ", "UTC", true},
                    Value{"ZoneRule", "TZ", "CET-1CEST,M3.5.0,M10.5.0/3", true},
                    Value{"ZoneThatClimbs", "TZ", "../../../home/u/zone", false},
                    Value{"ZoneThatClimbsWithin", "TZ", "Europe/../../../home/u/zone", false},
                    Value{"ZoneAbsolute", "TZ", "/home/u/zone", false},
                    Value{"ZoneTheSystemsOwnFile", "TZ", ":/etc/localtime", false},
                    Value{"ZoneWithAnEmptyPart", "TZ", "Europe//Paris", false},
                    Value{"ZoneWithAPartHere", "TZ", "./UTC", false},
                    Value{"ZoneNothing", "TZ", ":", false},
                    Value{"Platform", "QT_QPA_PLATFORM", "xcb", true},
                    Value{"PlatformsInTurn", "QT_QPA_PLATFORM", "wayland;xcb", true},
                    Value{"PlatformWithOptions", "QT_QPA_PLATFORM", "offscreen:configfile=/home/u/screens.json", false},
                    Value{"PlatformWithAnEmptyOption", "QT_QPA_PLATFORM", "xcb:", false},
                    Value{"PlatformWithOptionsSecond", "QT_QPA_PLATFORM", "wayland;xcb:nograb", false},
                    Value{"PlatformAsAPath", "QT_QPA_PLATFORM", "../../home/u/platform", false},
                    Value{"PlatformNone", "QT_QPA_PLATFORM", ";", false},
                    Value{"PlatformOfTheDisplayInOtherLetters", "QT_QPA_PLATFORM", "XCB", true},
                    Value{"PlatformOfTheCompositor", "QT_QPA_PLATFORM", "wayland", true},
                    Value{"PlatformOfTheCompositorOnEgl", "QT_QPA_PLATFORM", "wayland-egl", true},
                    Value{"PlatformOfTheCompositorOverX", "QT_QPA_PLATFORM", "Wayland-XComposite-GLX", true},
                    Value{"PlatformThatServesTheWindow", "QT_QPA_PLATFORM", "vnc", false},
                    Value{"PlatformThatServesTheWindowInOtherLetters", "QT_QPA_PLATFORM", "VNC", false},
                    Value{"PlatformWithNoScreen", "QT_QPA_PLATFORM", "offscreen", false},
                    Value{"PlatformThatDrawsNothing", "QT_QPA_PLATFORM", "minimal", false},
                    Value{"PlatformOnTheMachinesScreen", "QT_QPA_PLATFORM", "eglfs", false},
                    Value{"PlatformOnTheFramebuffer", "QT_QPA_PLATFORM", "linuxfb", false},
                    Value{"PlatformOnTheFramebufferWithEgl", "QT_QPA_PLATFORM", "minimalegl", false},
                    Value{"PlatformOnTheScreenThroughVulkan", "QT_QPA_PLATFORM", "vkkhrdisplay", false},
                    Value{"PlatformThatServesAfterTheDisplays", "QT_QPA_PLATFORM", "xcb;vnc", false},
                    Value{"PlatformWithNoScreenBeforeTheDisplays", "QT_QPA_PLATFORM", "offscreen;xcb", false},
                    Value{"PlatformNamedAfterTheDisplays", "QT_QPA_PLATFORM", "xcb_egl", false},
                    Value{"PlatformThatBeginsAsTheCompositors", "QT_QPA_PLATFORM", "waylandvnc", false},
                    Value{"InputMethod", "QT_IM_MODULE", "ibus", true},
                    Value{"InputMethodWithOptions", "QT_IM_MODULE", "ibus:x", false},
                    Value{"InputMethodOfTheComposeTables", "QT_IM_MODULE", "xim", true},
                    Value{"Locale", "LANG", "de_DE.UTF-8", true},
                    Value{"LocaleAsAPath", "LANG", "/home/u/locale", false},
                    Value{"LocaleCategoryThatClimbs", "LC_MESSAGES", "../../home/u/locale", false},
                    Value{"Languages", "LANGUAGE", "de:en", true},
                    Value{"LanguagesWithAPath", "LANGUAGE", "de:/home/u/locale", false},
                    Value{"AnotherVariablesPath", "PATH", "/home/u/bin:/usr/bin", true},
                    Value{"TheDisplay", "DISPLAY", ":0", true}),
    [](const testing::TestParamInfo<Value>& value) { return std::string(value.param.name); });

// A start that is not set-ID (this test's) keeps its environment whole.
TEST(SecureStartEnvironment, AStartThatIsNotSecureKeepsItAll)
{
    ASSERT_FALSE(SecureStart::active());
    std::string plugins = "QT_PLUGIN_PATH=/home/u/.plugins";
    std::string home = "HOME=/home/u";
    std::array<char*, 3> environment = {plugins.data(), home.data(), nullptr};

    SecureStart::atExec(0, nullptr, environment.data());

    EXPECT_EQ(environment[0], plugins.data());
    EXPECT_EQ(environment[1], home.data());
    EXPECT_EQ(environment[2], nullptr);
    EXPECT_EQ(SecureStart::sessionFolder(SecureStart::SessionFolder::home), qgetenv("HOME"));
}

} // namespace
