/*
 * Checks how colour settings are stored and read back, and how a CMYK working space is chosen and
 * installed from them. The fixture points the application settings at a fresh temporary folder, so
 * values written by one test cannot reach the next. Tests write profile files into that folder,
 * store or pass settings that name them, and look at the working space that results. The installed
 * working space is shared by the whole process, and the gamut check follows it.
 */
#include "ui/shell/color_preferences.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/color/icc_test_profiles.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

namespace fs = std::filesystem;

class ColorPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmor-color-settings-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name from
        // here on. The assertion stops the test before the settings could be pointed at a folder
        // that does not exist.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = QString::fromStdString(pattern);
        set_app_settings_root(root);
    }
    void TearDown() override {
        // The settings let go of the folder before it is deleted. The working space is reset as
        // well, because it is held outside the fixture and would otherwise carry over into the
        // next test.
        set_app_settings_root(QString());
        QDir(root).removeRecursively();
        set_working_cmyk_space(nullptr);
    }
    // Goes past the typed setters, so a test can plant text that those setters would not write.
    static void store_raw(const char* key, const QVariant& value) { app_settings().setValue(key, value); }
    static QString raw(const char* key) { return app_settings().value(key).toString(); }
    QString write_profile(const char* name, const std::vector<std::uint8_t>& bytes) const {
        const fs::path path = fs::path(root.toStdString()) / name;
        // The stream is a temporary that is destroyed at the end of this statement, which flushes
        // and closes the file before its path is handed to a reader.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return QString::fromStdString(path.string());
    }
    QString root;
};

TEST_F(ColorPreferences, CmykSettingsDefaultsAndRoundTrip) {
    const CmykWorkingSettings defaults = stored_cmyk_working_settings();
    EXPECT_TRUE(defaults.profile.isEmpty());
    EXPECT_EQ(defaults.intent, RenderingIntent::relative_colorimetric);
    EXPECT_TRUE(defaults.black_point_compensation);

    set_stored_cmyk_working_settings({"/profiles/press.icc", RenderingIntent::saturation, false});
    EXPECT_EQ(raw("color/cmykIntent"), "saturation");
    const CmykWorkingSettings read = stored_cmyk_working_settings();
    EXPECT_EQ(read.profile, "/profiles/press.icc");
    EXPECT_EQ(read.intent, RenderingIntent::saturation);
    EXPECT_FALSE(read.black_point_compensation);

    // The value 7 has no text of its own. The setter then writes the text of the default intent,
    // so the settings never receive a bare number or an empty string here.
    set_stored_cmyk_working_settings({"", static_cast<RenderingIntent>(7), true});
    EXPECT_EQ(raw("color/cmykIntent"), "relative-colorimetric");
}

TEST_F(ColorPreferences, UnrecognisedIntentTextReadsAsRelative) {
    // The text must match exactly: a capital letter, a shortened word and a trailing space each
    // miss and give the default. The valid text after the loop shows that the default is not
    // simply returned for everything.
    for (const char* text : {"Perceptual", "relative", "perceptual "}) {
        store_raw("color/cmykIntent", text);
        EXPECT_EQ(stored_cmyk_working_settings().intent, RenderingIntent::relative_colorimetric) << text;
    }
    store_raw("color/cmykIntent", "absolute-colorimetric");
    EXPECT_EQ(stored_cmyk_working_settings().intent, RenderingIntent::absolute_colorimetric);
}

TEST_F(ColorPreferences, RgbProfileOpenChoice) {
    EXPECT_EQ(stored_rgb_profile_open_choice(), RgbProfileOpenChoice::ConvertToSrgb);
    EXPECT_TRUE(stored_convert_rgb_profiles_on_open());

    // One choice is kept as two booleans. Ask also stores convert as true, so code that reads just
    // the convert setting treats Ask like ConvertToSrgb; for KeepProfile both are false.
    const struct {
        RgbProfileOpenChoice choice;
        bool ask;
        bool convert;
    } cases[] = {
        {RgbProfileOpenChoice::KeepProfile, false, false},
        {RgbProfileOpenChoice::Ask, true, true},
        {RgbProfileOpenChoice::ConvertToSrgb, false, true},
    };
    for (const auto& c : cases) {
        set_stored_rgb_profile_open_choice(c.choice);
        EXPECT_EQ(stored_rgb_profile_open_choice(), c.choice);
        EXPECT_EQ(app_settings().value("imports/askRgbProfileOnOpen").toBool(), c.ask);
        EXPECT_EQ(app_settings().value("imports/convertRgbProfilesToSrgb").toBool(), c.convert);
        EXPECT_EQ(stored_convert_rgb_profiles_on_open(), c.convert);
    }
}

TEST_F(ColorPreferences, WorkingSpaceChainFallsThroughToTheBundledProfile) {
    ASSERT_FALSE(bundled_cmyk_profile().empty()) << bundled_cmyk_profile_problem().toStdString();
    EXPECT_TRUE(bundled_cmyk_profile_problem().isEmpty());
    // This compares pointers: the formula space is one shared object. The intent and black point
    // setting passed along make no difference to which object comes back.
    EXPECT_EQ(cmyk_working_space_for({"formula", RenderingIntent::perceptual, false}), CmykWorkingSpace::formula());
    // Any other spelling is a path; missing or unusable files fall through.
    const QString rgb = write_profile("rgb.icc", test::make_test_srgb_profile());
    // The four entries are a wrongly capitalised keyword, no profile, a file that does not exist
    // and a readable profile of the wrong colour type. Each ends at the bundled profile, and the
    // requested intent and black point setting still apply to it.
    for (const QString& profile : {QString("Formula"), QString(), root + "/missing.icc", rgb}) {
        const auto space = cmyk_working_space_for({profile, RenderingIntent::perceptual, false});
        ASSERT_NE(space, nullptr);
        ASSERT_TRUE(space->has_profile()) << profile.toStdString();
        EXPECT_EQ(space->profile_bytes(), bundled_cmyk_profile()) << profile.toStdString();
        EXPECT_EQ(space->intent(), RenderingIntent::perceptual);
        EXPECT_FALSE(space->black_point_compensation());
    }
}

TEST_F(ColorPreferences, BundledProfileSeparatesLikeAPress) {
    const auto space = CmykWorkingSpace::from_icc_profile(std::vector<std::uint8_t>(bundled_cmyk_profile()),
                                                          RenderingIntent::relative_colorimetric, true);
    ASSERT_NE(space, nullptr);
    // Ink amounts are percentages. The limits are wide on purpose, since exact values depend on
    // the bundled profile: red needs much magenta and yellow with little cyan and black, and white
    // may use less than 2 percent of ink in total.
    const CmykPercent red = space->cmyk_from_rgb(RgbColor{255, 0, 0});
    EXPECT_LT(red.cyan, 5.0);
    EXPECT_GT(red.magenta, 80.0);
    EXPECT_GT(red.yellow, 80.0);
    EXPECT_LT(red.black, 10.0);
    const CmykPercent white = space->cmyk_from_rgb(RgbColor{255, 255, 255});
    EXPECT_LT(white.cyan + white.magenta + white.yellow + white.black, 2.0);
    EXPECT_GT(space->cmyk_from_rgb(RgbColor{0, 0, 0}).black, 60.0);
    // Full magenta and yellow inks print a red, unlike the formula's pure #ff0000.
    const RgbColor printed = space->rgb_from_cmyk(CmykPercent{0, 100, 100, 0});
    EXPECT_GT(printed.r, 180);
    EXPECT_LT(printed.g, 90);
    EXPECT_LT(printed.b, 90);
    EXPECT_NE(printed, (RgbColor{255, 0, 0}));
}

TEST_F(ColorPreferences, FindingTheProfileNamesWhatWentWrong) {
    const fs::path folder = root.toStdString();
    const fs::path cmyk = write_profile("press.icc", test::make_test_cmyk_profile("Press")).toStdString();
    const fs::path rgb = write_profile("rgb.icc", test::make_test_srgb_profile()).toStdString();
    const fs::path tiny = write_profile("tiny.icc", std::vector<std::uint8_t>(100, 0)).toStdString();
    const fs::path missing = folder / "missing.icc";
    const struct {
        std::vector<fs::path> candidates;
        fs::path found;             // empty: none
        std::vector<std::string> problem;  // parts of the reason
    } cases[] = {
        {{missing, cmyk}, cmyk, {}},
        {{rgb, cmyk}, cmyk, {}},
        {{missing}, {}, {"No CMYK profile was found at " + missing.string(), "libgs-common", "plain formulas"}},
        {{}, {}, {"No CMYK profile was found", "libgs-common"}},
        {{missing, rgb}, {}, {"\"" + rgb.string() + "\" is not a CMYK profile Velmor can use.", "plain formulas"}},
        {{tiny}, {}, {"it holds 100 bytes"}},
        {{folder}, {}, {"\"" + folder.string() + "\""}},
    };
    // Candidates are tried in order and the first usable one wins, with no word about those before
    // it: {rgb, cmyk} finds cmyk and reports no problem. A result holds either a path with bytes
    // or a problem text, never both. When a missing file and an unusable one are both tried, as in
    // {missing, rgb}, the reason names the unusable one.
    for (const auto& c : cases) {
        const CmykProfileSource source = find_cmyk_profile(c.candidates);
        const std::string problem = source.problem.toStdString();
        EXPECT_EQ(source.path, c.found) << problem;
        EXPECT_EQ(source.bytes.empty(), c.found.empty()) << problem;
        EXPECT_EQ(problem.empty(), !c.found.empty()) << problem;
        // Just fragments of the text are compared, so the sentences around them can change without
        // breaking the table.
        for (const std::string& part : c.problem) {
            EXPECT_NE(problem.find(part), std::string::npos) << problem << " lacks " << part;
        }
    }
    EXPECT_EQ(find_cmyk_profile(std::vector<fs::path>{cmyk}).bytes, test::make_test_cmyk_profile("Press"));
}

TEST_F(ColorPreferences, InstallingTheStoredSettings) {
    const QString path = write_profile("press.icc", test::make_test_cmyk_profile("Press"));
    set_stored_cmyk_working_settings({path, RenderingIntent::saturation, false});
    install_stored_cmyk_working_space();
    EXPECT_EQ(working_cmyk_space()->profile_description(), "Press");
    EXPECT_EQ(working_cmyk_space()->intent(), RenderingIntent::saturation);

    // The second install must replace the first space. Without that, the Press profile would still
    // be in use after the user's switch to the formula.
    set_stored_cmyk_working_settings({"formula", RenderingIntent::relative_colorimetric, true});
    install_stored_cmyk_working_space();
    EXPECT_EQ(working_cmyk_space(), CmykWorkingSpace::formula());
}

TEST_F(ColorPreferences, WorkingSpaceFromProfileFile) {
    const QString path = write_profile("press.icc", test::make_test_cmyk_profile("Press"));
    const auto space = cmyk_working_space_for({path, RenderingIntent::perceptual, false});
    ASSERT_NE(space, nullptr);
    EXPECT_TRUE(space->has_profile());
    EXPECT_EQ(space->profile_description(), "Press");
    EXPECT_EQ(space->intent(), RenderingIntent::perceptual);
    EXPECT_FALSE(space->black_point_compensation());
}

TEST_F(ColorPreferences, GamutCheckIsCachedPerWorkingSpace) {
    // Without a working space there is nothing to simulate, so the check is null and callers have
    // to allow for that.
    set_working_cmyk_space(nullptr);
    EXPECT_EQ(cmyk_gamut_check(), nullptr);

    const QString path = write_profile("press.icc", test::make_test_cmyk_profile());
    const auto first_space = cmyk_working_space_for({path, RenderingIntent::relative_colorimetric, true});
    set_working_cmyk_space(first_space);
    const auto first = cmyk_gamut_check();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->simulates_colors());
    EXPECT_TRUE(first->marks_out_of_gamut());
    EXPECT_EQ(cmyk_gamut_check(), first);

    // The same file is used again and just the intent differs. A cache keyed by the profile's path
    // or bytes would wrongly hand back the first check.
    set_working_cmyk_space(cmyk_working_space_for({path, RenderingIntent::perceptual, true}));
    const auto second = cmyk_gamut_check();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
}

}  // namespace
}  // namespace velmor::ui
