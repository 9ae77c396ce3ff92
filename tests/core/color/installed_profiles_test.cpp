// The installed-profile lists over folders named by "VELMOR_ICC_PROFILE_DIRS":
// which files count, what they are called, how they sort, and that walks end
// in link loops and deep trees.

#include <gtest/gtest.h>

#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/color/icc_test_profiles.h"
#include "core/color/installed_profiles.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::ScratchFolder;

// Opening the stream truncates an existing file, which lets a test replace a profile in place. The
// stream closes on return, so the bytes are written out before a listing reads them.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Builds the same RGB profile under a chosen device class, so a test can vary the class alone. The
// class and description must be set before save_profile, because the returned bytes are what the
// lists later read from disk.
std::vector<std::uint8_t> rgb_profile_of_class(cmsProfileClassSignature kind, const char* description) {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // All three channels point at one curve, and Little CMS keeps its own copy in the profile. The
    // curve is therefore freed once, not three times.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsSetDeviceClass(profile, kind);
    test::describe_profile(profile, description);
    std::vector<std::uint8_t> bytes = test::save_profile(profile);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    return bytes;
}

struct Listed {
    std::string description;
    fs::path path;
};

std::vector<Listed> listed(const std::vector<InstalledProfile>& profiles) {
    std::vector<Listed> out;
    for (const InstalledProfile& p : profiles) {
        out.push_back({p.description, p.path});
    }
    return out;
}

// ASSERT_EQ leaves this helper, not the calling test, when the sizes differ. That keeps the loop
// from indexing past the shorter list, and the caller carries on with its next check.
void expect_listed(const std::vector<InstalledProfile>& found, const std::vector<Listed>& expected) {
    const std::vector<Listed> got = listed(found);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].description, expected[i].description) << i;
        EXPECT_EQ(got[i].path, expected[i].path) << i;
    }
}

TEST(InstalledProfiles, ListsCmykAndRgbFilesByDescriptionThenPath) {
    ScratchFolder first("velmor-icc-first");
    ScratchFolder second("velmor-icc-second");
    const auto cmyk = [](const char* name) { return test::make_test_cmyk_profile(name); };
    write_bytes(first / "press.ICM", cmyk("a press"));
    // The capital B decides the order: descriptions compare by character code, where 'B' (66)
    // comes before 'a' (97). An order that ignored case would put "a press" first.
    write_bytes(first / "Press Capital.icc", cmyk("B Press"));
    // This file and later.icc2 hold valid CMYK profiles, but their extensions merely contain
    // "icc". Neither may appear, so the extension has to match as a whole.
    write_bytes(first / "copy.icc.bak", cmyk("a press"));
    write_bytes(first / "later.icc2", cmyk("a press"));
    // With an empty description the list falls back on the file name without its extension, here
    // "nameless".
    write_bytes(first / "nameless.icc", cmyk(""));
    // Three files share the description "a press", so their paths decide. Within the first folder
    // "nested" sorts before "press.ICM" because 'n' comes before 'p'.
    write_bytes(first / "nested" / "twin.icc", cmyk("a press"));
    write_bytes(second / "twin.icc", cmyk("a press"));
    write_bytes(first / "printer.icc", rgb_profile_of_class(cmsSigOutputClass, "RGB printer"));
    write_bytes(first / "screen.icm", rgb_profile_of_class(cmsSigDisplayClass, "Screen"));
    // Printer and screen profiles both count as RGB, but a device link is expected in neither
    // list, although its colour space is RGB too.
    write_bytes(first / "link.icc", rgb_profile_of_class(cmsSigLinkClass, "A link"));
    // The right header over a body that does not parse.
    std::vector<std::uint8_t> broken = cmyk("Broken");
    // The cut keeps the full 128-byte header, which still says CMYK, and drops most of what
    // follows. A check of the header alone would list this file.
    broken.resize(200);
    write_bytes(first / "broken.icc", broken);

    // The first folder named twice lists its files once.
    const std::string dirs = first.path().string() + ":" + second.path().string() + "::" + first.path().string();
    // The doubled colon leaves an empty entry in the list, which must add no files.
    const ScopedEnv env("VELMOR_ICC_PROFILE_DIRS", dirs.c_str());
    expect_listed(installed_cmyk_profiles(), {{"B Press", first / "Press Capital.icc"},
                                              {"a press", first / "nested" / "twin.icc"},
                                              {"a press", first / "press.ICM"},
                                              {"a press", second / "twin.icc"},
                                              {"nameless", first / "nameless.icc"}});
    expect_listed(installed_rgb_profiles(), {{"RGB printer", first / "printer.icc"}, {"Screen", first / "screen.icm"}});
}

TEST(InstalledProfiles, WalksEndAtLinkLoopsAndThreeLevelsDown) {
    ScratchFolder root("velmor-icc-deep");
    // Folder c lies three levels below the root and is still searched. Folder d, one level further
    // down, is not, so fourth.icc stays out.
    write_bytes(root / "a" / "b" / "c" / "third.icc", test::make_test_cmyk_profile("Third level"));
    write_bytes(root / "a" / "b" / "c" / "d" / "fourth.icc", test::make_test_cmyk_profile("Fourth level"));
    fs::create_directory_symlink(root.path(), root / "a" / "loop");
    // If this link were followed, d would be only three levels down, by way of linked/c/d, and
    // fourth.icc would be listed. Its absence shows that the walk passes over links as well as
    // stopping at the depth limit.
    fs::create_directory_symlink(root / "a" / "b", root / "linked");
    const ScopedEnv env("VELMOR_ICC_PROFILE_DIRS", root.path().c_str());
    expect_listed(installed_cmyk_profiles(), {{"Third level", root / "a" / "b" / "c" / "third.icc"}});
}

TEST(InstalledProfiles, AWalkStopsAfter4096Entries) {
    ScratchFolder root("velmor-icc-many");
    // 4100 files exceed the limit of 4096 entries by four, so the walk of this folder is cut
    // short. None of them is a profile, so they add nothing to the result.
    for (int i = 0; i < 4100; ++i) {
        std::ofstream(root / ("filler" + std::to_string(i) + ".txt"));
    }
    const ScratchFolder other("velmor-icc-many-other");
    write_bytes(other / "found.icc", test::make_test_cmyk_profile("Found"));
    const std::string dirs = root.path().string() + ":" + other.path().string();
    const ScopedEnv env("VELMOR_ICC_PROFILE_DIRS", dirs.c_str());
    // The order of a directory walk is the file system's, so only the bound
    // and the next folder are checked: the listing ends and goes on.
    const std::vector<InstalledProfile> found = installed_cmyk_profiles();
    // back() on an empty vector is undefined, so this check has to end the test first.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back().path, other / "found.icc");
}

TEST(InstalledProfiles, AReplacedFileIsReadAgain) {
    ScratchFolder root("velmor-icc-replaced");
    write_bytes(root / "press.icc", test::make_test_cmyk_profile("First"));
    const ScopedEnv env("VELMOR_ICC_PROFILE_DIRS", root.path().c_str());
    expect_listed(installed_cmyk_profiles(), {{"First", root / "press.icc"}});
    // Same path, new content: a result remembered by path alone would still say "First".
    write_bytes(root / "press.icc", test::make_test_cmyk_profile("Second and longer"));
    expect_listed(installed_cmyk_profiles(), {{"Second and longer", root / "press.icc"}});
    // The file is still a valid profile at the same path, but its colour space has changed, so it
    // must drop out of the CMYK list.
    write_bytes(root / "press.icc", rgb_profile_of_class(cmsSigDisplayClass, "Now RGB"));
    EXPECT_TRUE(installed_cmyk_profiles().empty());
}

TEST(InstalledProfiles, ColordProfilesAreListedSorted) {
    const fs::path colord = "/usr/share/color/icc/colord";
    ASSERT_TRUE(fs::is_directory(colord)) << "the Debian package colord-data provides these";
    const ScopedEnv env("VELMOR_ICC_PROFILE_DIRS", colord.c_str());
    const std::vector<InstalledProfile> rgb = installed_rgb_profiles();
    ASSERT_GE(rgb.size(), 20U);
    // Each neighbouring pair must be strictly ascending by description, then by path. Two equal
    // entries fail as well, so this also catches a file listed twice.
    for (std::size_t i = 1; i < rgb.size(); ++i) {
        EXPECT_TRUE(rgb[i - 1].description < rgb[i].description ||
                    (rgb[i - 1].description == rgb[i].description && rgb[i - 1].path < rgb[i].path))
            << rgb[i - 1].description << " / " << rgb[i].description;
    }
    bool adobe = false;
    for (const InstalledProfile& p : rgb) {
        EXPECT_TRUE(file_is_rgb_profile(p.path)) << p.path;
        EXPECT_FALSE(p.description.empty()) << p.path;
        adobe = adobe || p.path == colord / "AdobeRGB1998.icc";
    }
    EXPECT_TRUE(adobe);
    EXPECT_TRUE(installed_cmyk_profiles().empty());
}

TEST(InstalledProfiles, AutomaticCmykProfileIsTheFirstFolderHoldingOne) {
    ScratchFolder empty("velmor-icc-auto-empty");
    ScratchFolder rgb_named("velmor-icc-auto-rgb");
    ScratchFolder first("velmor-icc-auto-first");
    ScratchFolder second("velmor-icc-auto-second");
    // The file name matches the profile looked for but the content is RGB, so the search must
    // check the content and move on.
    write_bytes(rgb_named / "USWebCoatedSWOP.icc", rgb_profile_of_class(cmsSigDisplayClass, "Not CMYK"));
    write_bytes(first / "USWebCoatedSWOP.icc", test::make_test_cmyk_profile("SWOP"));
    write_bytes(second / "USWebCoatedSWOP.icc", test::make_test_cmyk_profile("SWOP"));
    // The third case passes an empty folder and the RGB file before it settles on first. The
    // fourth swaps first and second and expects second, so the order of the folders decides and
    // not the order of their names.
    struct Case {
        std::string dirs;
        fs::path expected;
    } cases[] = {
        {empty.path().string(), {}},
        {rgb_named.path().string(), {}},
        {empty.path().string() + ":" + rgb_named.path().string() + ":" + first.path().string() + ":" +
             second.path().string(),
         first / "USWebCoatedSWOP.icc"},
        {second.path().string() + ":" + first.path().string(), second / "USWebCoatedSWOP.icc"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so each case's folder list ends with its own round.
        const ScopedEnv env("VELMOR_ICC_PROFILE_DIRS", c.dirs.c_str());
        EXPECT_EQ(automatic_cmyk_profile_path(), c.expected) << c.dirs;
    }
}

TEST(InstalledProfiles, FoldersFollowTheEnvironment) {
    {
        // Splitting at the colons gives "/one", an empty entry, "/two" and another empty entry,
        // and the empty ones are dropped. Nothing here creates the two folders, so the list names
        // folders without requiring them to exist.
        const ScopedEnv env("VELMOR_ICC_PROFILE_DIRS", "/one::/two:");
        EXPECT_EQ(system_profile_folders(), (std::vector<fs::path>{"/one", "/two"}));
    }
    // Without the variable the standard folders apply, the two shared ones before the two under
    // HOME. HOME is set to a fixed value so the expected paths do not depend on who runs the test.
    const ScopedEnv no_list("VELMOR_ICC_PROFILE_DIRS", nullptr);
    const ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(system_profile_folders(),
              (std::vector<fs::path>{"/usr/share/color/icc", "/usr/local/share/color/icc",
                                     "/home/someone/.local/share/color/icc", "/home/someone/.color/icc"}));
}

}  // namespace
}  // namespace velmor
