// Glyph-run merging over files of Qt's shape: one-glyph shows on a baseline
// become TJ runs with their spacing, line breaks in ToUnicode maps become
// spaces, and what the pass cannot follow (several content streams, a
// relative move after a run, a shared content stream) is left or edited once.
// qpdf checks the rebuilt files; numbers ignore a decimal-comma locale.

#include "formats/pdf/pdf_glyph_runs.h"

#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"
#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;

// Code 0 is 500 thousandths wide and code 1 is 600, so at size 10 they advance 5 and 6 units. The
// moves in the cases below are chosen against these two numbers.
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 0 /Widths [500 600] >>";

// One page per content text, all sharing font F1 (object 3).
std::string file_of(const std::vector<std::string>& contents, const std::string& font = kFont,
                    const std::string& more_objects_for_font = {}) {
    // Objects 1 to 4 are the catalog, the page tree, the font and the resources; page i then takes
    // 5 + 2i and its content 6 + 2i. Tests that edit the file's text search for these numbers,
    // such as /Contents 8 0 R on the second page.
    std::string kids;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        kids += " " + std::to_string(5 + 2 * i) + " 0 R";
    }
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(contents.size()) + " >>", font,
        more_objects_for_font.empty() ? "<< /Font << /F1 3 0 R >> >>" : more_objects_for_font};
    for (std::size_t i = 0; i < contents.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents " + std::to_string(6 + 2 * i) +
                          " 0 R /Resources 4 0 R >>");
        objects.push_back(sample::flate_stream_object(contents[i]));
    }
    return sample::single_table_file(objects);
}

std::string text_object(const std::string& lines) { return "q\nBT\n/F1 10 Tf\n" + lines + "ET\nQ\n"; }

std::string page_content(const std::vector<std::uint8_t>& bytes, std::size_t page) {
    const std::optional<File> file = File::open(bytes, nullptr);
    EXPECT_TRUE(file);
    return sample::text_of(file->stream_data(file->get(file->pages.at(page).dictionary, "Contents")).data);
}

void check_with_qpdf(const std::vector<std::uint8_t>& bytes) {
    const velmor::test::ScratchFolder folder("velmor-pdf-glyph-runs");
    const auto path = folder / "runs.pdf";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before qpdf reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // qpdf returns a nonzero status for mere warnings too, so a table it had to repair fails here
    // as well.
    const auto report = run_command("qpdf --check " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.text;
}

struct Case {
    const char* what;
    std::string lines;
    std::string merged;  // the rewritten text object's lines; empty: nothing merged
};

void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::string input = file_of({text_object(c.lines)});
        std::vector<std::uint8_t> bytes = sample::bytes_of(input);
        // Works on bytes in place and reports whether it changed them. If not, the file has to be
        // the same byte for byte.
        const bool changed = merge_glyph_runs_in_qt_pdf(bytes);
        EXPECT_EQ(changed, !c.merged.empty()) << c.what;
        if (!changed) {
            EXPECT_EQ(sample::text_of(bytes), input) << c.what;
            continue;
        }
        // The rewritten stream ends with one more line break than the text object it replaces.
        EXPECT_EQ(page_content(bytes, 0), text_object(c.merged) + "\n") << c.what;
        check_with_qpdf(bytes);
    }
}

// TJ numbers are thousandths of the font size and move left when positive. A move of 6 after an
// advance of 5 leaves 1 unit, or -100 at size 10; a move of 4.5 gives 50. An excess of 0.00004 is
// 0.004 thousandths and is dropped. With 80 Tz the advance 5 shrinks to 4. A baseline may differ
// by 0.0000000001 but not by 0.000000002.
const std::vector<Case>& spacing_cases() {
    static const std::vector<Case> cases = {
        {"on the advance", "10 20 Td <0000> Tj\n5 0 Td <0001> Tj\n", "10 20 Td [<00000001>] TJ\n"},
        {"a unit more", "10 20 Td <0000> Tj\n6 0 Td <0001> Tj\n", "10 20 Td [<0000> -100 <0001>] TJ\n"},
        {"below a hundredth", "10 20 Td <0000> Tj\n5.00004 0 Td <0001> Tj\n", "10 20 Td [<00000001>] TJ\n"},
        {"fractional start", "10.25 20.5 Td <0001> Tj\n6 0 Td <0000> Tj\n4.5 0 Td <0001> Tj\n",
         "10.25 20.5 Td [<00010000> 50 <0001>] TJ\n"},
        {"another baseline", "10 20 Td <0000> Tj\n5 0.000000002 Td <0001> Tj\n", ""},
        {"the same baseline", "10 20 Td <0000> Tj\n5 0.0000000001 Td <0001> Tj\n", "10 20 Td [<00000001>] TJ\n"},
        // Horizontal scaling widens each advance.
        {"scaled to 80", "80 Tz\n10 20 Td <0000> Tj\n4 0 Td <0001> Tj\n", "80 Tz\n10 20 Td [<00000001>] TJ\n"},
        // A relative move after a run starts from the line origin.
        {"a move after the run", "10 20 Td <0000> Tj\n5 0 Td <0001> Tj\n0 -12 TD\n", ""},
    };
    return cases;
}

TEST(GlyphRuns, ShowsOnABaselineBecomeOneRun) { run_cases(spacing_cases()); }

TEST(GlyphRuns, NumbersIgnoreADecimalCommaLocale) {
    // Under a decimal comma, library calls that follow the locale would stop reading 20.5 at the
    // dot or write it as 20,5, which breaks a content stream. The cases must give the same bytes
    // as before.
    VELMOR_COMMA_DECIMAL_LOCALE(comma, LC_ALL);
    run_cases(spacing_cases());
}

TEST(GlyphRuns, FontsAndStreamsTheRunsNeed) {
    // Merging needs a known advance: an unknown font has no widths, and at size 0 a gap cannot be
    // expressed in thousandths of the size.
    run_cases({
        {"before any font", "", ""},
        {"an unknown font", "/F9 10 Tf\n10 20 Td <0000> Tj\n5 0 Td <0001> Tj\n", ""},
        {"size 0", "/F1 0 Tf\n10 20 Td <0000> Tj\n5 0 Td <0001> Tj\n", ""},
        {"a single glyph", "10 20 Td <0000> Tj\n", ""},
    });
    // Several content streams (the same length, so that the table stays right).
    std::string array_contents = file_of({text_object("1 2 Td <0000> Tj\n5 0 Td <0001> Tj\n")});
    // Both texts have 38 characters: the two spaces given up around the box make room for the
    // brackets. A longer text would push the objects behind it away from their table offsets.
    array_contents.replace(array_contents.find("/MediaBox [0 0 100 50] /Contents 6 0 R"), 38,
                           "/MediaBox[0 0 100 50]/Contents [6 0 R]");
    std::vector<std::uint8_t> bytes = sample::bytes_of(array_contents);
    EXPECT_FALSE(merge_glyph_runs_in_qt_pdf(bytes));
    EXPECT_EQ(sample::text_of(bytes), array_contents);

    // A type 0 font takes its widths from the descendant's W array.
    const std::string type0 = file_of({text_object("1 2 Td <0003> Tj\n7 0 Td <0004> Tj\n")},
                                      "<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /DW 300 /W [3 [700] 4 9 "
                                      "200] >>] >>");
    bytes = sample::bytes_of(type0);
    ASSERT_TRUE(merge_glyph_runs_in_qt_pdf(bytes));
    EXPECT_EQ(page_content(bytes, 0), text_object("1 2 Td [<00030004>] TJ\n") + "\n");
}

TEST(GlyphRuns, ASharedContentStreamIsRewrittenOnce) {
    const std::string content = text_object("10 20 Td <0000> Tj\n6 0 Td <0001> Tj\n");
    // Object 8, the second page's own content, stays in the file unused once both pages name
    // object 6.
    std::string input = file_of({content, content});
    // Both pages name the first page's stream.
    input.replace(input.find("/Contents 8 0 R"), 15, "/Contents 6 0 R");
    std::vector<std::uint8_t> bytes = sample::bytes_of(input);
    ASSERT_TRUE(merge_glyph_runs_in_qt_pdf(bytes));
    const std::string merged = text_object("10 20 Td [<0000> -100 <0001>] TJ\n") + "\n";
    EXPECT_EQ(page_content(bytes, 0), merged);
    EXPECT_EQ(page_content(bytes, 1), merged);
    check_with_qpdf(bytes);
}

TEST(GlyphRuns, LineBreaksInToUnicodeMapsBecomeSpaces) {
    // The targets <000A> and <000D> become <0020>, in a bfchar line and inside a bfrange array
    // alike, while the codes on the left keep their values.
    const std::string map =
        "/CIDInit /ProcSet findresource begin\n2 beginbfchar\n<0000> <0041>\n<0001> <000A>\n"
        "endbfchar\n1 beginbfrange\n<0002> <0004> [<0041> <000D> <0042>]\nendbfrange\nend";
    const std::string font = "<< /Type /Font /Subtype /Type1 /FirstChar 0 /Widths [500 600] /ToUnicode 5 0 R >>";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [ 4 0 R ] /Count 1 >>",
        font,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] /Contents 6 0 R /Resources << /Font << /F1 3 0 R >> >> "
        ">>",
        "<< /Length " + std::to_string(map.size()) + " >>\nstream\n" + map + "\nendstream",
        sample::flate_stream_object(text_object("1 2 Td <0000> Tj\n5 0 Td <0001> Tj\n"))};
    std::vector<std::uint8_t> bytes = sample::bytes_of(sample::single_table_file(objects));
    ASSERT_TRUE(merge_glyph_runs_in_qt_pdf(bytes));
    const std::string text = sample::text_of(bytes);
    // The map is stored without compression, so its text can be searched for in the file's bytes
    // directly.
    EXPECT_NE(text.find("<0001> <0020>\nendbfchar"), std::string::npos);
    EXPECT_NE(text.find("<0002> <0004> [<0041> <0020> <0042>]\nendbfrange"), std::string::npos);
    check_with_qpdf(bytes);
}

TEST(GlyphRuns, FilesOfAnotherShapeAreLeftAsTheyAre) {
    std::vector<std::uint8_t> bytes = sample::bytes_of("not a PDF");
    EXPECT_FALSE(merge_glyph_runs_in_qt_pdf(bytes));
    // A table that does not sit where startxref says.
    std::string moved = file_of({text_object("10 20 Td <0000> Tj\n5 0 Td <0001> Tj\n")});
    // Overwrites the first digit of the offset, which starts ten characters after the beginning of
    // the last startxref. The pass then gives up, although the text itself could be merged.
    moved.replace(moved.rfind("startxref\n") + 10, 1, "9");
    bytes = sample::bytes_of(moved);
    EXPECT_FALSE(merge_glyph_runs_in_qt_pdf(bytes));
    EXPECT_EQ(sample::text_of(bytes), moved);
}

}  // namespace
}  // namespace velmor::pdf
