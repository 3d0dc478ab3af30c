/*
 * Runs two path predicates over one table and compares both answers with the row's. The path roots
 * are replaced by fixed ones around every case, so the rows can name folders under /Users/u
 * whatever machine runs them. Under the home, the folder name must match whole and in its exact
 * case, directly below the home: MusicBox, music and Documents/Music are all refused.
 */
#include "shared/PrivacySkip.h"

#include "platform/PathRoots.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct SkipCase {
    const char* path;
    bool mediaLibrary;
    bool appleMediaCache;
};

void PrintTo(const SkipCase& value, std::ostream* out)
{
    *out << value.path;
}

class PrivacySkipCases : public testing::TestWithParam<SkipCase> {
protected:
    void SetUp() override
    {
        // The roots outlive the test, so the earlier ones are saved before setCurrent replaces
        // them; saved after, TearDown would put back /Users/u for later tests.
        m_before = PathRoots::current();
        PathRoots::setCurrent({QStringLiteral("/Users/u"), QString(), QStringLiteral("/tmp")});
    }
    void TearDown() override { PathRoots::setCurrent(m_before); }

private:
    PathRoots m_before;
};

TEST_P(PrivacySkipCases, RecognisesMediaFolders)
{
    const QString path = QString::fromUtf8(GetParam().path);
    EXPECT_EQ(PrivacySkip::isMediaLibraryFolder(path), GetParam().mediaLibrary);
    EXPECT_EQ(PrivacySkip::isAppleMediaCache(path), GetParam().appleMediaCache);
}

// Outside the home a library package matches as a whole but not from within: Family.PhotosLibrary
// is true, its database/Photos.sqlite false.
INSTANTIATE_TEST_SUITE_P(
    Table, PrivacySkipCases,
    testing::Values(SkipCase{"/Users/u/Music", true, false}, SkipCase{"/Users/u/Music/", true, false},
                    SkipCase{"/Users/u/Music/Logic/song.logicx", true, false},
                    SkipCase{"/Users/u/Movies/clip.mov", true, false}, SkipCase{"/Users/u/Pictures", true, false},
                    SkipCase{"/Users/u/MusicBox", false, false}, SkipCase{"/Users/u/music", false, false},
                    SkipCase{"/Users/u/Documents/Music", false, false}, SkipCase{"/Users/other/Music", false, false},
                    SkipCase{"/Volumes/Ext/Family.PhotosLibrary", true, false},
                    SkipCase{"/Volumes/Ext/Old.musiclibrary/", true, false},
                    SkipCase{"/Volumes/Ext/Family.PhotosLibrary/database/Photos.sqlite", false, false},
                    SkipCase{"/Users/u/Library/Caches/com.apple.Music", false, true},
                    SkipCase{"/Users/u/Library/Caches/com.apple.tvremote/x", false, true},
                    SkipCase{"/Users/u/Library/Caches/com.apple.AMPLibraryAgent", false, true},
                    SkipCase{"/Users/u/Library/Caches/com.apple.AppleMediaServices/y", false, true},
                    SkipCase{"/Users/u/Library/Caches/com.apple.Safari", false, false},
                    SkipCase{"/Users/u/Library/Caches/org.com.apple.music", false, false},
                    SkipCase{"", false, false}, SkipCase{"/", false, false}));

} // namespace
