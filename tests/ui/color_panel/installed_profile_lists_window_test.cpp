// The installed profiles as Preferences and Convert to Color Profile list
// them, in the real window, over a profile folder with a link loop, a backup
// copy and an RGB printer profile named by "VELMOR_ICC_PROFILE_DIRS".

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/color/icc_test_profiles.h"
#include "support/dialog_child.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"

namespace velmor::ui {
namespace {

namespace fs = std::filesystem;

// Fills a scratch folder with generated ICC profiles, points the search at it through the
// environment and reads the combo boxes of two dialogs while they are open. Entries are looked up
// by file path, so names and order are checked apart from finding the file. The folder and the
// variable are set up before the window is created. The CMYK press profiles belong in the
// Preferences list and the two RGB ones in the conversion list, and each test also checks that a
// profile of the other kind is missing.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before anything reads the folder.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> rgb_profile(cmsProfileClassSignature kind, const char* description) {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // Little CMS creates RGB profiles as display class, so the class is set afterwards and before
    // saving.
    cmsSetDeviceClass(profile, kind);
    test::describe_profile(profile, description);
    std::vector<std::uint8_t> bytes = test::save_profile(profile);
    cmsCloseProfile(profile);
    // All three channels share this one curve, so it is freed once.
    cmsFreeToneCurve(gamma);
    return bytes;
}

struct Folder {
    // The paths below are built from root, so it has to be declared before them.
    test::ScratchFolder root{"velmor-profile-lists"};
    fs::path beta = root / "press" / "beta.icc";
    fs::path alpha = root / "alpha.ICM";
    fs::path backup = root / "alpha.icc.bak";
    fs::path printer = root / "printer.icc";
    fs::path screen = root / "screen.icc";

    Folder() {
        write_bytes(beta, test::make_test_cmyk_profile("Beta press"));
        write_bytes(alpha, test::make_test_cmyk_profile("Alpha press"));
        // The backup has the same description as alpha, so only the path can tell in a list which
        // of the two was found.
        write_bytes(backup, test::make_test_cmyk_profile("Alpha press"));
        write_bytes(printer, rgb_profile(cmsSigOutputClass, "RGB printer"));
        write_bytes(screen, rgb_profile(cmsSigDisplayClass, "Screen"));
        // The link points back at the root, so a search that followed it would meet press/loop
        // again at every level without end.
        fs::create_directory_symlink(root.path(), root / "press" / "loop");
    }
};

QString text_of(const fs::path& path) { return QString::fromStdString(path.string()); }

TEST(InstalledProfileLists, PreferencesListTheCmykProfilesByName) {
    const Folder folder;
    const test::ScopedEnv dirs("VELMOR_ICC_PROFILE_DIRS", folder.root.path().c_str());
    test::WindowHarness harness;
    harness.add_blank_document();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorPreferencesDialog"), [&](QWidget& dialog) {
        auto& profiles = test::dialog_child<QComboBox>(dialog, "preferencesCmykProfileCombo");
        const int alpha = profiles.findData(text_of(folder.alpha));
        const int beta = profiles.findData(text_of(folder.beta));
        ASSERT_GE(alpha, 0);
        EXPECT_EQ(profiles.itemText(alpha), QStringLiteral("Alpha press"));
        EXPECT_EQ(profiles.itemText(beta), QStringLiteral("Beta press"));
        EXPECT_EQ(beta, alpha + 1) << "sorted by description";
        // findData gives -1 for a path that is not in the list.
        EXPECT_EQ(profiles.findData(text_of(folder.backup)), -1);
        EXPECT_EQ(profiles.findData(text_of(folder.printer)), -1);
        EXPECT_EQ(profiles.findData(text_of(folder.root / "press" / "loop" / "alpha.ICM")), -1)
            << "links to folders are not followed";
        test::dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox")
            .button(QDialogButtonBox::Cancel)
            ->click();
    });
    harness.trigger(QStringLiteral("file.preferences"));
    EXPECT_TRUE(answers.all_answered());
}

TEST(InstalledProfileLists, ConvertToProfileListsRgbProfilesOfEveryUsableClass) {
    const Folder folder;
    const test::ScopedEnv dirs("VELMOR_ICC_PROFILE_DIRS", folder.root.path().c_str());
    test::WindowHarness harness;
    harness.add_blank_document();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("convertToProfileDialog"), [&](QWidget& dialog) {
        auto* destination = dialog.findChild<QComboBox*>(QStringLiteral("convertToProfileDestinationCombo"));
        ASSERT_NE(destination, nullptr);
        EXPECT_EQ(destination->itemText(0), QStringLiteral("sRGB IEC61966-2.1"));
        const int printer = destination->findData(text_of(folder.printer));
        const int screen = destination->findData(text_of(folder.screen));
        // sRGB takes place 0, then the two profiles follow by description, RGB printer before
        // Screen.
        EXPECT_EQ(printer, 1) << "an output-class RGB profile is listed";
        EXPECT_EQ(screen, 2);
        EXPECT_EQ(destination->findData(text_of(folder.alpha)), -1);
        EXPECT_EQ(destination->findData(text_of(folder.beta)), -1);
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("edit.convert_to_profile"));
    EXPECT_TRUE(answers.all_answered());
}

}  // namespace
}  // namespace velmor::ui
