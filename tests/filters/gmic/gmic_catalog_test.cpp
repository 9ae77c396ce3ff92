/*
 * Feeds short texts of "#@gui" lines to parse_catalog and checks the Catalog that comes back. A
 * line with a name, a colon and a command opens a filter, a line that begins with a colon gives
 * parameters to the filter before it, and a line without a colon sets the folder for what follows.
 * The last tests hand a parsed catalog to retain_allowed and remove_path_filters, which change it
 * in place. Every test parses its own text, so none depends on another.
 */
#include "filters/gmic/gmic_catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::gmic {
namespace {

// Keeps the catalog's order, so one comparison checks which filters exist and in what order.
std::vector<std::string> ids(const Catalog& catalog) {
    std::vector<std::string> out;
    for (const Filter& filter : catalog.filters) {
        out.push_back(filter.id);
    }
    return out;
}

TEST(GmicCatalog, FilterLinesTable) {
    struct Case {
        const char* line;
        const char* name;
        const char* command;
        const char* preview;
        char mode;
    };
    // In the third row the trailing "*" becomes the mode and "(0)+" is cut from the preview
    // command. A preview that equals the command, or is "_none_", is stored as empty, and '.' is
    // the mode when the line gives none.
    const Case cases[] = {
        {"Blur : fx_blur", "Blur", "fx_blur", "", '.'},
        {"Blur : fx_blur, fx_blur_preview", "Blur", "fx_blur", "fx_blur_preview", '.'},
        {"Blur : fx_blur, fx_blur_preview(0)+ : *", "Blur", "fx_blur", "fx_blur_preview", '*'},
        {"Blur : fx_blur, fx_blur", "Blur", "fx_blur", "", '.'},
        {"Blur : fx_blur, _none_", "Blur", "fx_blur", "", '.'},
        {"Blur : fx_blur : i", "Blur", "fx_blur", "", 'i'},
        // Longer than one character, or not a mode character: part of the command text.
        {"Blur : fx_blur, p : xx", "Blur", "fx_blur", "p : xx", '.'},
        {"Blur : fx_blur : q", "Blur", "fx_blur : q", "", '.'},
        // The name ends at its first colon.
        {"Ratio 1:2 : fx_ratio", "Ratio 1", "2 : fx_ratio", "", '.'},
        {"<b>Black &amp; White</b> : fx_bw", "Black & White", "fx_bw", "", '.'},
    };
    for (const Case& c : cases) {
        const Catalog catalog = parse_catalog(std::string("#@gui ") + c.line + "\n");
        ASSERT_EQ(catalog.filters.size(), 1u) << c.line;
        const Filter& f = catalog.filters[0];
        EXPECT_EQ(f.name, c.name) << c.line;
        EXPECT_EQ(f.command, c.command) << c.line;
        // The id equals the command because each row's catalog holds one filter; a repeated
        // command would get a number.
        EXPECT_EQ(f.id, c.command) << c.line;
        EXPECT_EQ(f.preview_command, c.preview) << c.line;
        EXPECT_EQ(f.input_mode, c.mode) << c.line;
    }
}

TEST(GmicCatalog, IgnoredLinesAndNoneCommands) {
    // "About G'MIC" and "Empty" open no filter, so the parameter lines after them must be dropped,
    // not attached to a neighbour. The last two lines end in "\r\n" to show that the carriage
    // return stays out of the id.
    const Catalog catalog = parse_catalog(
        "#@gui_fr Flou : fx_blur\n"
        "#@gui\n"
        "#@cli blur : fx_cli\n"
        "#@gui About G'MIC : _none_, _none_\n"
        "#@gui : Dropped = int(1,0,10)\n"
        "#@gui Empty : , preview\n"
        "#@gui : Dropped too = int(1,0,10)\n"
        "#@gui A : fx_a\r\n"
        "#@gui : Kept = int(1,0,10)\r\n");
    ASSERT_EQ(ids(catalog), std::vector<std::string>{"fx_a"});
    ASSERT_EQ(catalog.filters[0].parameters.size(), 1u);
    EXPECT_EQ(catalog.filters[0].parameters[0].name, "Kept");
    // Dropped parameter lines are not reported as errors.
    EXPECT_TRUE(catalog.errors.empty());
}

TEST(GmicCatalog, RepeatedCommandsGetNumberedIdsAndNoneIsNotCounted) {
    const Catalog catalog = parse_catalog(
        "#@gui One : fx_same\n#@gui None : _none_\n#@gui Two : fx_same\n#@gui Other : fx_other\n#@gui Three : fx_same\n");
    // The count runs per command: "Three" is the third fx_same although fx_other stands between,
    // and the first one keeps the bare command as its id.
    EXPECT_EQ(ids(catalog), (std::vector<std::string>{"fx_same", "fx_same#2", "fx_other", "fx_same#3"}));
    EXPECT_NE(catalog.find("fx_same#2"), nullptr);
    EXPECT_EQ(catalog.find("FX_SAME"), nullptr);
    EXPECT_EQ(catalog.find("fx_same#2")->name, "Two");
}

TEST(GmicCatalog, ContinuationLines) {
    const Catalog catalog = parse_catalog(
        "#@gui A : fx_a\n"
        "#@gui : Amount = int(\\\n"
        "# 5,0,10)\n"
        "#@gui : Size = float(\\\n"
        "\n"
        "#@gui B : fx_b\n");
    ASSERT_EQ(ids(catalog), (std::vector<std::string>{"fx_a", "fx_b"}));
    // The "#" is gone and the blank stays; the empty line ends the second parameter line unfinished.
    ASSERT_GE(catalog.filters[0].parameters.size(), 1u);
    // The joined text is "int( 5,0,10)", and the blank before the 5 is trimmed from the argument.
    EXPECT_EQ(catalog.filters[0].parameters[0].arguments, (std::vector<std::string>{"5", "0", "10"}));
    EXPECT_EQ(catalog.errors.size(), 1u);
    // A continuation line is taken whatever it holds, also a tag.
    const Catalog joined = parse_catalog("#@gui A : fx_\\\n#@gui B : fx_b\n");
    // "fx_" and "@gui B : fx_b" join into one line. " : fx_b" is no single mode character, so it
    // stays in the command.
    EXPECT_EQ(ids(joined), std::vector<std::string>{"fx_@gui B : fx_b"});
}

TEST(GmicCatalog, FolderStack) {
    const Catalog catalog = parse_catalog(
        "#@gui <b>Outer</b>\n"
        "#@gui A : fx_a\n"
        "#@gui _Inner\n"
        "#@gui B : fx_b\n"
        "#@gui Deeper\n"
        "#@gui C : fx_c\n"
        "#@gui _\n"
        "#@gui D : fx_d\n"
        "#@gui ____Top\n"
        "#@gui E : fx_e\n"
        "#@gui <i></i>\n"
        "#@gui F : fx_f\n");
    using Path = std::vector<std::string>;
    // One path for each of A to F. Each leading underscore closes one level: "_Inner" replaces
    // Outer, a lone "_" closes Deeper, and "____Top" stops at the root although only one level is
    // open. "<i></i>" is empty without its tags and changes nothing, so F stays in Top.
    const Path expected[] = {{"Outer"}, {"Inner"}, {"Inner", "Deeper"}, {"Inner"}, {"Top"}, {"Top"}};
    ASSERT_EQ(catalog.filters.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(catalog.filters[i].folders, expected[i]) << catalog.filters[i].id;
    }
}

TEST(GmicCatalog, PlainNames) {
    struct Case {
        const char* raw;
        const char* plain;
    };
    // Tags and a stray ">" go before entities are decoded, or the ">" from "&gt;" would be lost
    // too. "&amp;lt;" turns into "&lt;" and then "<", so "&amp;" is decoded before "&lt;".
    const Case cases[] = {
        {"<b>Bold &amp; Co</b>", "Bold & Co"},
        {"&amp;lt;", "<"},
        {"a > b", "a  b"},
        {"&quot;Q&quot; &gt; &lt;", "\"Q\" > <"},
        {"  <i>x</i>  ", "x"},
    };
    for (const Case& c : cases) {
        const Catalog catalog = parse_catalog(std::string("#@gui ") + c.raw + " : fx_x\n");
        ASSERT_EQ(catalog.filters.size(), 1u) << c.raw;
        EXPECT_EQ(catalog.filters[0].name, c.plain) << c.raw;
    }
}

TEST(GmicCatalog, AParameterFaultKeepsTheFilter) {
    const Catalog catalog =
        parse_catalog("#@gui A : fx_a\n#@gui : One = int(1,0,5)\n#@gui : Two = widget(3)\n#@gui : Three = int(2)\n");
    ASSERT_EQ(catalog.filters.size(), 1u);
    ASSERT_EQ(catalog.filters[0].parameters.size(), 1u);
    ASSERT_EQ(catalog.errors.size(), 1u);
    // A filter's parameter lines are joined with a blank after each, and the message quotes the
    // rest from the fault on. Three is therefore lost although it is well formed, while One, read
    // earlier, stays.
    EXPECT_EQ(catalog.errors[0], "A: unknown parameter type near \"Two = widget(3) Three = int(2) \"");
    EXPECT_EQ(catalog.filters[0].value_count(), 1u);
}

TEST(GmicCatalog, AllowListsAndRetaining) {
    // Only the first word of a line counts. A "#" at its start makes a comment, but inside a word
    // it belongs to the id, as numbered ids such as "fx_smooth_anisotropic#2" need.
    const std::vector<std::string> list = parse_allowlist(
        "# comment\n\n   \t\r\n  # indented comment\nfx_b  # Folder / B\r\nfx_smooth_anisotropic#2\r\n\tfx_a\tignored\n");
    EXPECT_EQ(list, (std::vector<std::string>{"fx_b", "fx_smooth_anisotropic#2", "fx_a"}));

    Catalog catalog = parse_catalog("#@gui A : fx_a\n#@gui B : fx_b\n#@gui C : fx_c\n#@gui : X = nope()\n");
    ASSERT_EQ(catalog.errors.size(), 1u);
    retain_allowed(catalog, list);
    // The catalog's order wins over the list's, which names fx_b first. The listed id that matches
    // no filter has no effect, and the error from fx_c outlives its filter.
    EXPECT_EQ(ids(catalog), (std::vector<std::string>{"fx_a", "fx_b"}));
    EXPECT_EQ(catalog.errors.size(), 1u);
    // An empty list keeps nothing; it does not mean "no restriction".
    retain_allowed(catalog, {});
    EXPECT_TRUE(catalog.filters.empty());
}

TEST(GmicCatalog, FiltersWithPathParametersAreRemoved) {
    Catalog catalog = parse_catalog(
        "#@gui A : fx_a\n#@gui : N = int(1)\n"
        "#@gui B : fx_b\n#@gui : In = filein()\n"
        "#@gui C : fx_c\n#@gui : Out = _fileout(\"x.txt\")\n"
        "#@gui D : fx_d\n#@gui : Where = folder()\n"
        "#@gui E : fx_e\n#@gui : Say = text(\"hi\")\n");
    remove_path_filters(catalog);
    // The underscore in "_fileout" does not hide the path type. E stays, since a text parameter is
    // not a path.
    EXPECT_EQ(ids(catalog), (std::vector<std::string>{"fx_a", "fx_e"}));
}

}  // namespace
}  // namespace velmor::gmic
