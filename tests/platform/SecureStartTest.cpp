#include "platform/SecureStart.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Variables of a session, and whether a secure start keeps each: what names no code stays,
// whatever else the session set goes, however close its name comes to a kept one.
struct Entry {
    const char* text;
    bool kept;
};

constexpr std::array session = {
    Entry{"QT_PLUGIN_PATH=/home/u/.plugins", false},
    Entry{"HOME=/home/u", true},
    Entry{"QML2_IMPORT_PATH=/home/u/qml", false},
    Entry{"DISPLAY=:0", true},
    Entry{"QML_IMPORT_PATH=/home/u/qml", false},
    Entry{"XAUTHORITY=/home/u/.Xauthority", true},
    Entry{"QT_STYLE_OVERRIDE=mine", false},
    Entry{"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus", true},
    Entry{"QT_QPA_PLATFORMTHEME=gtk3", false},
    Entry{"XDG_RUNTIME_DIR=/run/user/1000", true},
    Entry{"QT_QPA_PLATFORM_PLUGIN_PATH=/home/u/p", false},
    Entry{"XDG_CONFIG_HOME=/home/u/.config", true},
    Entry{"QT_QUICK_CONTROLS_STYLE=Mine", false},
    Entry{"XDG_DATA_DIRS=/home/u/.share:/usr/share", false},
    Entry{"XDG_CONFIG_DIRS=/home/u/.config-of-mine:/etc/xdg", false},
    Entry{"XDG_DATA_HOME=/home/u/.local/share", true},
    Entry{"GTK_MODULES=mine", false},
    Entry{"LANG=de_DE.UTF-8", true},
    Entry{"GTK_PATH=/home/u/gtk", false},
    Entry{"LC_TIME=en_GB.UTF-8", true},
    Entry{"GIO_MODULE_DIR=/home/u/gio", false},
    Entry{"LIBGL_DRIVERS_PATH=/home/u/dri", false},
    Entry{"__EGL_VENDOR_LIBRARY_DIRS=/home/u/egl", false},
    Entry{"QT_QPA_PLATFORM=xcb", true},
    Entry{"GST_PLUGIN_PATH=/home/u/gst", false},
    Entry{"PYTHONPATH=/home/u/py", false},
    Entry{"PATH=/usr/bin:/bin", true},
    Entry{"XDG_CURRENT_DESKTOP=GNOME", false},
    Entry{"BRIMVEL_DEFAULTS_FILE=/home/u/defaults.json", true},
    Entry{"BRIMVEL_MARK=abc", false},
    Entry{"BRIMVEL_ROOT=/home/u/fake-mac", true},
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

    SecureStart::keepOnlySafe(environment.data());

    std::vector<std::string> expected;
    for (const Entry& entry : session) {
        if (entry.kept)
            expected.emplace_back(entry.text);
    }
    std::vector<std::string> left;
    std::size_t slot = 0;
    for (; environment[slot]; ++slot)
        left.emplace_back(environment[slot]);
    EXPECT_EQ(left, expected);
    for (; slot < environment.size(); ++slot)
        EXPECT_EQ(environment[slot], nullptr) << "slot " << slot << " of a dropped entry is not cleared";
}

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
}

} // namespace
