// The installed CMYK profiles: found recursively by their header and kept
// only when they load as a working space; other profiles and files are left out.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/color/installed_cmyk_profiles.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

// The tests read these profiles from the machine they run on. The first test asserts that kCmyk
// exists, while a missing kRgb makes copy_file throw and ends that test with an exception.
const std::filesystem::path kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const std::filesystem::path kRgb = "/usr/share/color/icc/sRGB.icc";

using test::ScratchFolder;

TEST(InstalledCmykProfiles, FindsCmykProfilesRecursivelyInFolderOrder) {
    ASSERT_TRUE(std::filesystem::exists(kCmyk));
    ScratchFolder first("velmor-cmyk-profiles");
    ScratchFolder second("velmor-cmyk-profiles");
    std::filesystem::create_directories(first / "nested" / "deeper");
    // Two folders down and with an upper-case extension, so the search must descend and ignore
    // case in the extension.
    std::filesystem::copy_file(kCmyk, first.path() / "nested" / "deeper" / "press.ICM");
    std::filesystem::copy_file(kCmyk, first.path() / "a.icc");
    std::filesystem::copy_file(kRgb, first.path() / "screen.icc");
    // A real CMYK profile under another extension: the content alone does not get a file listed.
    std::filesystem::copy_file(kCmyk, first.path() / "not-a-profile.txt");
    // The temporary stream closes at the end of the statement, so the eight bytes are on disk
    // before the search. An ICC header takes 128 bytes, so this file cannot load.
    std::ofstream(first.path() / "cut.icc") << "acspCMYK";
    std::filesystem::copy_file(kCmyk, second.path() / "z.icc");

    // The missing folder stands between two real ones, so finding z.icc shows that the search goes
    // on after it.
    const std::vector<InstalledCmykProfile> found =
        cmyk_profiles_in({first.path(), first.path() / "missing", second.path()});
    ASSERT_EQ(found.size(), 3U);
    EXPECT_EQ(found[0].path, first.path() / "a.icc");
    EXPECT_EQ(found[1].path, first.path() / "nested" / "deeper" / "press.ICM");
    EXPECT_EQ(found[2].path, second.path() / "z.icc");
    EXPECT_FALSE(found[0].description.empty());
}

TEST(InstalledCmykProfiles, TheSystemFolderOffersTheGhostscriptProfile) {
    bool listed = false;
    for (const InstalledCmykProfile& profile : installed_cmyk_profiles()) {
        listed = listed || profile.path == kCmyk;
    }
    EXPECT_TRUE(listed);
}

}  // namespace
}  // namespace velmor
