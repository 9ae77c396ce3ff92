/*
 * Checks how font names are turned into families and bold or italic flags, compared with each
 * other, and turned back into a name for a text run. Most tests are tables of plain string
 * functions. The last one installs resolver functions, which are shared state: they are asked
 * before the guesses, and must be removed again so that they do not answer in other tests.
 */
#include "formats/psd/photoshop_font_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::psd {
namespace {

TEST(PhotoshopFontNames, PostScriptNamesAreGuessedIntoFamiliesAndFlags) {
    struct Case {
        std::string name;
        std::string family;
        bool bold;
        bool italic;
    };
    // A trailing "MT" or "PS" is dropped, and style words count only after a hyphen: "ABCDef_Bold"
    // keeps Bold in the family and is not bold. "Medium" has no flag, so it stays in the family.
    // An empty name falls back to Arial.
    const std::vector<Case> cases = {
        {"ArialMT", "Arial", false, false},
        {"Arial-BoldMT", "Arial", true, false},
        {"TimesNewRomanPS-BoldItalicMT", "Times New Roman", true, true},
        {"Helvetica-Bold-Italic", "Helvetica", true, true},
        {"Futura-Medium", "Futura Medium", false, false},
        {"MinionPro-It", "Minion Pro", false, true},
        {"Times-Roman", "Times", false, false},
        {"SourceSans3-Regular", "Source Sans 3", false, false},
        {"ABCDef_Bold", "ABC Def Bold", false, false},
        {"-Bold", "-Bold", true, false},  // nothing left: the name stays, the flags too
        {"", "Arial", false, false},
        {"Liberation Sans", "Liberation Sans", false, false},
    };
    for (const Case& c : cases) {
        const ResolvedPhotoshopFont font = heuristic_resolved_photoshop_font(c.name);
        EXPECT_EQ(font.family, c.family) << c.name;
        EXPECT_EQ(font.style, "") << c.name;
        EXPECT_EQ(font.bold, c.bold) << c.name;
        EXPECT_EQ(font.italic, c.italic) << c.name;
    }
    // This function only inserts spaces: nothing such as "MT" is removed, a name that already has
    // a space is returned unchanged, and empty stays empty.
    const std::vector<std::pair<std::string, std::string>> humanized = {
        {"ArialMT", "Arial MT"},
        {"Arial-BoldMT", "Arial Bold MT"},
        {"LiberationSans-Bold", "Liberation Sans Bold"},
        {"Noto2Sans", "Noto 2 Sans"},
        {"--A__b", "A b"},
        {"Already spaced-Name", "Already spaced-Name"},
        {"", ""},
    };
    for (const auto& [name, readable] : humanized) {
        EXPECT_EQ(humanized_postscript_font_name(name), readable) << name;
    }
}

TEST(PhotoshopFontNames, NamesMatchByCaseCompactKeyAndMovedBt) {
    EXPECT_TRUE(photoshop_font_names_match("ArialMT", "arialmt"));
    // Both sides reduce to the key "sampleserifbold".
    EXPECT_TRUE(photoshop_font_names_match("Sample Serif-Bold", "SampleSerif Bold"));
    // "btsamplebook" becomes "samplebookbt" once the leading "bt" is moved to the end.
    EXPECT_TRUE(photoshop_font_names_match("BT Sample Book", "SampleBookBT"));
    EXPECT_FALSE(photoshop_font_names_match("Sample", "Sample Bold"));
    // An empty key matches nothing, not even another empty key.
    EXPECT_FALSE(photoshop_font_names_match("", ""));
    EXPECT_FALSE(photoshop_font_names_match("--", "__"));
    EXPECT_EQ(compact_font_key("Sample-BoldMT"), "sampleboldmt");
    // Only ASCII letters are lowered. The literal is split because the "C" would otherwise be read
    // as part of the hex escape.
    EXPECT_EQ(compact_font_key("\xC3\x89" "Cole"), "\xC3\x89" "cole");
    EXPECT_EQ(compact_font_key_with_bt_suffix("bt"), "bt");
    EXPECT_EQ(compact_font_key_with_bt_suffix("abt"), "abt");
    EXPECT_EQ(compact_font_key_with_bt_suffix("samplebtbook"), "samplebookbt");
    // Only the first "bt" moves: "abtcbt" loses it, giving "acbt", and gets it back at the end.
    EXPECT_EQ(compact_font_key_with_bt_suffix("abtcbt"), "acbtbt");
}

TEST(PhotoshopFontNames, FallbackFamiliesLoseOnlyTheLastFoundry) {
    // A bracketed foundry is cut only with a space before it, text in front of it and the closing
    // bracket at the end, trailing spaces aside. Blank names become Arial.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Sample Sans [Bold]", "Sample Sans"},
        {"Sample[Bold]", "Sample[Bold]"},
        {"Sample [A] [B]", "Sample [A]"},
        {" [Bold]", " [Bold]"},
        {"a [x]   ", "a"},
        {"Sample [x[y]", "Sample"},  // the inner "[" without a space before it is skipped
        {"    ", "Arial"},
        {"", "Arial"},
        {"DejaVu Sans", "DejaVu Sans"},
    };
    for (const auto& [family, expected] : cases) {
        EXPECT_EQ(family_name_for_photoshop_fallback(family), expected) << family;
    }
}

std::optional<ResolvedPhotoshopFont> fixed_resolver(std::string_view name) {
    if (name == "Known-Bold") {
        return ResolvedPhotoshopFont{"Known", "", true, false};
    }
    return std::nullopt;
}

// Gives the three possible answers: an empty name, a real name that depends on bold, and no
// answer.
std::optional<std::string> fixed_face_names(std::string_view family, std::string_view, bool bold, bool) {
    if (family == "Empty") {
        return std::string();
    }
    if (family == "Known") {
        return std::string(bold ? "Known-Bold" : "Known-Regular");
    }
    return std::nullopt;
}

TEST(PhotoshopFontNames, InstalledResolversAnswerFirstAndTheGuessesFillIn) {
    EXPECT_EQ(resolve_photoshop_font_name("Known-Bold").family, "Known");
    // Without a resolver the run's bold flag is lost, and only the family without its foundry is
    // left.
    EXPECT_EQ(photoshop_font_name_for_run("Known [Foundry]", "", true, false), "Known");
    set_photoshop_font_resolver(fixed_resolver);
    set_font_face_name_resolver(fixed_face_names);
    EXPECT_EQ(resolve_photoshop_font_name("Known-Bold"), (ResolvedPhotoshopFont{"Known", "", true, false}));
    // The resolver does not know this name, so the guess answers.
    EXPECT_EQ(resolve_photoshop_font_name("Other-Italic"), (ResolvedPhotoshopFont{"Other", "", false, true}));
    EXPECT_EQ(photoshop_font_name_for_run("Known", "", true, false), "Known-Bold");
    EXPECT_EQ(photoshop_font_name_for_run("Empty [Foundry]", "", false, false), "Empty");
    EXPECT_EQ(photoshop_font_name_for_run("Missing [Foundry]", "Bold", true, false), "Missing");
    set_photoshop_font_resolver(nullptr);
    set_font_face_name_resolver(nullptr);
    // The installed-font lookups do not guess: without resolvers even Arial gives nothing.
    EXPECT_FALSE(installed_font_for_name("Arial").has_value());
    EXPECT_TRUE(installed_font_family_names("Arial").empty());
}

}  // namespace
}  // namespace velmor::psd
