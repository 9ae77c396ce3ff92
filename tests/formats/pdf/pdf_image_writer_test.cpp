// The image PDF writer read back by independent programs: qpdf checks the
// structure, poppler reports pages, images and the hidden text; the bytes
// the writer promises are checked where callers and readers rely on them.

#include "formats/pdf/pdf_image_writer.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {
namespace {

using velmor::test::read_bytes;
using velmor::test::run_command;
using velmor::test::shell_quoted;

// Zero bytes are kept, so positions found in the string are true file offsets and can be compared
// with the cross-reference table.
std::string text_of(const std::filesystem::path& path) {
    const auto bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// One colour for the whole image, three packed bytes a pixel. The predictor and decode_parms must
// get the same width and component count, or a reader would undo the prediction with the wrong row
// length.
ImageStream rgb_stream(int width, int height, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < width * height; ++i) {
        samples.insert(samples.end(), {red, green, blue});
    }
    ImageStream stream;
    stream.data = flate_with_up_predictor(samples, width, height, 3);
    stream.filter = "FlateDecode";
    stream.decode_parms = up_predictor_parms(width, 3);
    stream.color_space = "/DeviceRGB";
    stream.width = width;
    stream.height = height;
    return stream;
}

// The colour space stays unset: a soft mask is expected to come out as /DeviceGray without the
// caller naming it.
ImageStream gray_mask(int width, int height, std::uint8_t alpha) {
    const std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height, alpha);
    ImageStream stream;
    stream.data = flate_with_up_predictor(samples, width, height, 1);
    stream.filter = "FlateDecode";
    stream.decode_parms = up_predictor_parms(width, 1);
    stream.width = width;
    stream.height = height;
    return stream;
}

ImagePage rgb_page(double width_pt, double height_pt) {
    ImagePage page;
    page.width_pt = width_pt;
    page.height_pt = height_pt;
    page.image = rgb_stream(20, 10, 255, 0, 0);
    return page;
}

// The value pdfinfo reports for a field, without the padding after the colon.
std::string pdfinfo_field(const std::filesystem::path& path, const std::string& field) {
    const std::string report = run_command("pdfinfo " + shell_quoted(path) + " 2>/dev/null").text;
    const std::size_t at = report.find(field + ":");
    // A missing field, or a run that printed nothing, gives an empty string, so the caller's
    // comparison fails instead of reading past the report.
    if (at == std::string::npos) {
        return {};
    }
    // The search starts just after the colon, which is index 6 of the line for "Pages", and skips
    // the spaces. The value then runs to the end of the line.
    const std::size_t start = report.find_first_not_of(' ', at + field.size() + 1);
    return report.substr(start, report.find('\n', start) - start);
}

// The profiles are files installed with Ghostscript, so the tests that use them need those in
// place. Each call makes a new buffer, even for the same name.
std::shared_ptr<const std::vector<std::uint8_t>> ghostscript_profile(const char* name) {
    return std::make_shared<const std::vector<std::uint8_t>>(
        read_bytes(std::filesystem::path("/usr/share/color/icc/ghostscript") / name));
}

// Error output is merged into the captured text, so a failed check shows what qpdf objected to.
// The failure does not end the calling test.
std::string check_with_qpdf(const std::filesystem::path& path) {
    const auto report = run_command("qpdf --check " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(report.status, 0) << report.text;
    return report.text;
}

TEST(PdfNumberText, RoundsToFourDecimalsWithoutNegativeZero) {
    // The cases cover rounding at the fifth decimal (1.23456 to 1.2346, 0.00005 to 0.0001),
    // dropped trailing zeros, and a value that rounds to zero losing its sign (-0.00001 to 0)
    // while -0.0001 keeps it. NaN and infinity become 0, since PDF has no syntax for them.
    const struct {
        double value;
        const char* text;
    } cases[] = {{612, "612"}, {595.2756, "595.2756"}, {0.5, "0.5"}, {1.23456, "1.2346"}, {-2.5, "-2.5"},
                 {-0.00001, "0"}, {std::nan(""), "0"}, {INFINITY, "0"}, {-0.0, "0"}, {0.00005, "0.0001"},
                 {14400, "14400"}, {-1e-4, "-0.0001"}, {10.1, "10.1"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_pdf_number(c.value), c.text) << c.value;
    }
}

// Pins the numbering for a page without mask, profile or text: 1 is the catalog, 2 the page tree,
// 3 the image, 4 the content, 5 the page and 6 the document information. Objects 2 and 1 follow
// the page in the file, as the list of kids is complete only at finish. An extra object before any
// of these shifts the numbers expected here.
TEST(ImagePdfWriter, OnePageFileHasTheDocumentedObjectsAndPassesQpdf) {
    velmor::test::ScratchFolder folder("pdf-image-writer-one");
    const auto target = folder / "one.pdf";
    {
        ImageWriter writer(target);
        writer.add_page(rgb_page(48, 24));
        writer.finish();
    }
    const std::string file = text_of(target);
    EXPECT_EQ(file.substr(0, 15), std::string("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", 15));
    EXPECT_NE(file.find("3 0 obj\n<< /Type /XObject /Subtype /Image /Width 20 /Height 10 /ColorSpace /DeviceRGB "
                        "/BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 "
                        "/BitsPerComponent 8 /Columns 20 >> /Length "),
              std::string::npos);
    // Length 29 is the 28 characters of operators plus the newline after Q. The matrix stretches
    // the unit square that an image fills to 48 x 24 points.
    EXPECT_NE(file.find("4 0 obj\n<< /Length 29 >>\nstream\nq 48 0 0 24 0 0 cm /Im0 Do Q\nendstream\nendobj\n"),
              std::string::npos);
    EXPECT_NE(file.find("5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 48 24] /Resources << /XObject << /Im0 3 "
                        "0 R >> >> /Contents 4 0 R >>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(file.find("2 0 obj\n<< /Type /Pages /Count 1 /Kids [ 5 0 R ] >>\nendobj\n1 0 obj\n<< /Type /Catalog "
                        "/Pages 2 0 R >>\nendobj\n6 0 obj\n<< /Creator (Velmor) /Producer (Velmor) >>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(file.find("trailer\n<< /Size 7 /Root 1 0 R /Info 6 0 R >>\nstartxref\n"), std::string::npos);
    EXPECT_TRUE(file.ends_with("%%EOF\n"));

    // Every entry is 20 bytes and points at its object's header line.
    const std::size_t xref = file.rfind("xref\n0 7\n");
    ASSERT_NE(xref, std::string::npos);
    std::size_t startxref = 0;
    const std::size_t digits = file.find("startxref\n") + 10;
    std::from_chars(file.data() + digits, file.data() + file.size(), startxref);
    EXPECT_EQ(startxref, xref);
    // "xref", "0 7" and their newlines take 9 bytes. Entry n then starts 20 x n bytes further on,
    // with the head of the free list as entry 0.
    const std::size_t entries = xref + 9;
    EXPECT_EQ(file.substr(entries, 20), "0000000000 65535 f \n");
    for (int number = 1; number < 7; ++number) {
        const std::string entry = file.substr(entries + 20 * number, 20);
        ASSERT_TRUE(entry.ends_with(" 00000 n \n")) << entry;
        const std::size_t offset = std::stoull(entry.substr(0, 10));
        // " 0 obj" and its newline add 7 characters to the digits, so object 3 is compared over 8
        // characters at its recorded offset.
        EXPECT_EQ(file.substr(offset, std::to_string(number).size() + 7), std::to_string(number) + " 0 obj\n");
    }
    check_with_qpdf(target);
    EXPECT_EQ(pdfinfo_field(target, "Pages"), "1");
    EXPECT_EQ(pdfinfo_field(target, "Page size"), "48 x 24 pts");
}

// The first page takes objects 3 to 7: mask, profile, image, content, page, so the image refers
// back to objects already written. The second page starts at 8, where its image names profile
// object 4 again.
TEST(ImagePdfWriter, SoftMaskComesFirstAndProfilesAreWrittenOnce) {
    velmor::test::ScratchFolder folder("pdf-image-writer-icc");
    const auto target = folder / "icc.pdf";
    // Equal profile bytes in two buffers, and a CMYK-sized profile for the intent.
    const std::vector<std::uint8_t> profile_bytes = *ghostscript_profile("default_rgb.icc");
    // Separate allocations have different addresses, so the writer can share one profile object
    // only by looking at the bytes.
    const auto first_profile = std::make_shared<const std::vector<std::uint8_t>>(profile_bytes);
    const auto second_profile = std::make_shared<const std::vector<std::uint8_t>>(profile_bytes);
    {
        ImageWriter writer(target);
        ImagePage page = rgb_page(100, 50);
        page.image.icc_profile = first_profile;
        page.image.icc_components = 3;
        page.soft_mask = gray_mask(20, 10, 128);
        writer.add_page(page);
        page.image.icc_profile = second_profile;
        page.soft_mask.reset();
        writer.add_page(page);
        writer.set_output_intent(ghostscript_profile("default_cmyk.icc"), 4, "");
        // The emoji lies outside the 16-bit range, so the title must come out as UTF-16 with the
        // byte order mark FEFF and the surrogate pair D83D DE00.
        writer.set_document_info({{"Title", "Smile \xF0\x9F\x98\x80"}, {"Author", ""}, {"", "x"}});
        writer.finish();
    }
    const std::string file = text_of(target);
    EXPECT_NE(file.find("3 0 obj\n<< /Type /XObject /Subtype /Image /Width 20 /Height 10 /ColorSpace /DeviceGray "
                        "/BitsPerComponent 8 /Filter /FlateDecode"),
              std::string::npos);
    const std::string rgb_head = "<< /N 3 /Length " + std::to_string(profile_bytes.size()) + " >>\nstream\n";
    EXPECT_NE(file.find("4 0 obj\n" + rgb_head), std::string::npos);
    EXPECT_NE(file.find("5 0 obj\n<< /Type /XObject /Subtype /Image /Width 20 /Height 10 /ColorSpace [/ICCBased 4 0 R] "
                        "/BitsPerComponent 8"),
              std::string::npos);
    EXPECT_NE(file.find("/SMask 3 0 R"), std::string::npos);
    // Searching again from one character past the first match and finding nothing shows that the
    // RGB profile was written a single time.
    EXPECT_EQ(file.find(rgb_head, file.find(rgb_head) + 1), std::string::npos);
    EXPECT_NE(file.find("/ColorSpace [/ICCBased 4 0 R] /BitsPerComponent 8", file.find("8 0 obj")),
              std::string::npos);
    EXPECT_NE(file.find("<< /N 4 /Alternate /DeviceCMYK /Length "), std::string::npos);
    EXPECT_NE(file.find("/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (Custom) "
                        "/DestOutputProfile "),
              std::string::npos);
    EXPECT_NE(file.find("<< /Creator (Velmor) /Producer (Velmor) /Title <FEFF0053006D0069006C00650020D83DDE00> >>"),
              std::string::npos);
    const auto images = run_command("pdfimages -list " + shell_quoted(target));
    EXPECT_NE(images.text.find("smask"), std::string::npos) << images.text;
    EXPECT_EQ(pdfinfo_field(target, "Title"), "Smile \xF0\x9F\x98\x80");
    EXPECT_EQ(pdfinfo_field(target, "Pages"), "2");
}

// The profile reaches the writer first through the image and then, in a copied buffer, through the
// intent. With no mask before it the profile is object 3, and /DestOutputProfile must point back
// to it.
TEST(ImagePdfWriter, OutputIntentWithTheImageProfileReusesItsObject) {
    velmor::test::ScratchFolder folder("pdf-image-writer-intent");
    const auto target = folder / "intent.pdf";
    const auto profile = ghostscript_profile("default_cmyk.icc");
    {
        ImageWriter writer(target);
        ImagePage page = rgb_page(10, 10);
        page.image.icc_profile = profile;
        page.image.icc_components = 4;
        writer.add_page(page);
        writer.set_output_intent(std::make_shared<const std::vector<std::uint8_t>>(*profile), 4, "Coated");
        writer.finish();
    }
    const std::string file = text_of(target);
    EXPECT_NE(file.find("/Info <FEFF0043006F0061007400650064> /DestOutputProfile 3 0 R >>]"), std::string::npos);
    EXPECT_EQ(file.find("/Alternate /DeviceCMYK", file.find("/Alternate /DeviceCMYK") + 1), std::string::npos);
}

TEST(ImagePdfWriter, RefusedPagesLeaveTheFileAsItWas) {
    velmor::test::ScratchFolder folder("pdf-image-writer-refusals");
    const auto target = folder / "refusals.pdf";
    // Each case spoils one aspect of an otherwise valid page, so a refusal can be traced to it.
    // The lambdas capture nothing and therefore convert to plain function pointers.
    const struct {
        const char* what;
        void (*spoil)(ImagePage&);
    } cases[] = {
        {"rotation 45", [](ImagePage& page) { page.rotation = 45; }},
        {"zero width", [](ImagePage& page) { page.width_pt = 0; }},
        {"NaN height", [](ImagePage& page) { page.height_pt = std::nan(""); }},
        {"no data", [](ImagePage& page) { page.image.data.clear(); }},
        {"no colour space for Flate", [](ImagePage& page) { page.image.color_space.clear(); }},
        {"two-component profile",
         [](ImagePage& page) {
             page.image.icc_profile = std::make_shared<const std::vector<std::uint8_t>>(10, 1);
             page.image.icc_components = 2;
         }},
        {"empty soft mask", [](ImagePage& page) { page.soft_mask = ImageStream{}; }},
    };
    {
        // One writer takes all the bad pages and then a good one. Numbers used up or bytes written
        // before a refusal would move the good page's image away from object 3.
        ImageWriter writer(target);
        for (const auto& c : cases) {
            ImagePage page = rgb_page(30, 30);
            c.spoil(page);
            try {
                writer.add_page(page);
                ADD_FAILURE() << c.what << " was accepted";
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "The document could not be rendered for PDF export.") << c.what;
            }
        }
        // JPEG 2000 data can carry its own colour space, so an empty one is accepted here although
        // the Flate case is refused. The width of 20000 is cut to 14400 while the height stays
        // 100, so the proportions are not kept. Rotation 90 goes out as /Rotate and does not swap
        // the sides of the media box.
        ImagePage jpx = rgb_page(20000, 100);
        jpx.image.color_space.clear();
        jpx.image.filter = "JPXDecode";
        jpx.rotation = 90;
        writer.add_page(jpx);
        writer.finish();
    }
    const std::string file = text_of(target);
    // The refused pages wrote nothing: the accepted page's image is object 3.
    EXPECT_NE(file.find("3 0 obj\n<< /Type /XObject /Subtype /Image /Width 20 /Height 10 /BitsPerComponent 8 /Filter "
                        "/JPXDecode"),
              std::string::npos);
    EXPECT_NE(file.find("q 14400 0 0 100 0 0 cm /Im0 Do Q\n"), std::string::npos);
    EXPECT_NE(file.find("/MediaBox [0 0 14400 100] /Rotate 90 /Resources"), std::string::npos);
    EXPECT_NE(file.find("xref\n0 7\n"), std::string::npos);
}

TEST(ImagePdfWriter, NoPagesOrAbortLeavesTheTargetUntouched) {
    velmor::test::ScratchFolder folder("pdf-image-writer-abort");
    const auto fresh = folder / "fresh.pdf";
    const auto existing = folder / "existing.pdf";
    velmor::test::write_bytes(existing, std::vector<std::uint8_t>{'o', 'l', 'd'});
    {
        ImageWriter writer(fresh);
        try {
            writer.finish();
            ADD_FAILURE() << "finished without pages";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "There are no pages to export.");
        }
    }
    {
        ImageWriter writer(existing);
        writer.add_page(rgb_page(10, 10));
        writer.abort();
        EXPECT_THROW(writer.add_page(rgb_page(10, 10)), std::runtime_error);
    }
    {
        // The writer goes out of scope with a page added and neither finish nor abort called; its
        // destructor must leave the target alone.
        ImageWriter writer(existing);
        writer.add_page(rgb_page(10, 10));
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(text_of(existing), "old");
    // Just existing.pdf may remain, so no writer has left a working file behind. These three
    // checks have to come before the next scope, which replaces the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);
    {
        ImageWriter writer(existing);
        writer.add_page(rgb_page(10, 10));
        writer.finish();
        EXPECT_THROW(writer.add_page(rgb_page(10, 10)), std::runtime_error);
        EXPECT_THROW(writer.finish(), std::runtime_error);
    }
    EXPECT_TRUE(text_of(existing).starts_with("%PDF-1.7"));
    EXPECT_THROW(ImageWriter(folder / "missing" / "x.pdf"), std::runtime_error);
}

TEST(HiddenTextLayer, PopplerFindsTheWordsWhereTheLinesWerePlaced) {
    velmor::test::ScratchFolder folder("pdf-hidden-text");
    const auto target = folder / "text.pdf";
    {
        ImageWriter writer(target);
        ImagePage first = rgb_page(400, 300);
        // The numbers of a text line are x, y, width, height and angle, with x and y at the start
        // of the baseline, as the Tm operands below show.
        first.text_lines = {{"Hello world", 50, 200, 200, 20, 0}, {"", 0, 0, 10, 10, 0}};
        writer.add_page(first);
        ImagePage second = rgb_page(400, 300);
        second.text_lines = {{"world\tpeace \xF0\x9F\x98\x80", 100, 100, 150, 30, 0}};
        writer.add_page(second);
        writer.finish();
    }
    check_with_qpdf(target);
    const auto text = run_command("pdftotext " + shell_quoted(target) + " -");
    EXPECT_NE(text.text.find("Hello world"), std::string::npos) << text.text;
    EXPECT_NE(text.text.find("worldpeace \xF0\x9F\x98\x80"), std::string::npos) << text.text;

    const auto boxes = run_command("pdftotext -bbox -f 1 -l 1 " + shell_quoted(target) + " -");
    // "Hello" takes 5 of 11 glyph advances of the 200-point line at x 50; its
    // box rises 20 points from the baseline at y 200 (100 from the page top).
    const std::size_t word = boxes.text.find(">Hello<");
    ASSERT_NE(word, std::string::npos) << boxes.text;
    // Steps back to the nearest tag opening before the word, whose attributes hold the box. A
    // failed parse leaves zeros, which the comparisons below reject.
    const std::size_t open = boxes.text.rfind("<word", word);
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    std::sscanf(boxes.text.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x_min,
                &y_min, &x_max, &y_max);
    EXPECT_NEAR(x_min, 50, 0.5);
    EXPECT_NEAR(x_max, 50 + 200.0 * 5 / 11, 0.5);
    EXPECT_NEAR(y_min, 80, 0.5);
    // poppler adds a descent of its own below the baseline.
    EXPECT_GE(y_max, 99.5);
    EXPECT_LE(y_max, 100 + 0.4 * 20);

    const std::string file = text_of(target);
    // CIDs in order of first use, shared by both pages; a tab is dropped and
    // does not count for the scale; a space does.
    EXPECT_NE(file.find("BT 3 Tr\n/F0 20 Tf 90.9091 Tz 1 0 0 1 50 200 Tm <0001000200030003000400050006000400070003000"
                        "8> Tj\nET\n"),
              std::string::npos);
    EXPECT_NE(file.find("/F0 30 Tf 41.6667 Tz 1 0 0 1 100 100 Tm <0006000400070003000800090002000A000B00020005000C> "
                        "Tj\n"),
              std::string::npos);
    EXPECT_NE(file.find("<000C> <D83DDE00>\n"), std::string::npos);
    // CIDs 1 to 12 each get a width of 1000, one em, which is the advance the scale calculation
    // relies on.
    EXPECT_NE(file.find("/W [1 12 1000]"), std::string::npos);
    EXPECT_NE(file.find("<< /Length 26 >>\nstream\n" + std::string(26, '\0') + "\nendstream"), std::string::npos);
    EXPECT_NE(file.find("/Font << /F0 "), std::string::npos);
}

TEST(HiddenTextLayer, LinesWithoutGlyphsNameNoFontAndAnglesTurnTheMatrix) {
    velmor::test::ScratchFolder folder("pdf-hidden-text-angles");
    const auto target = folder / "angles.pdf";
    {
        ImageWriter writer(target);
        ImagePage blank = rgb_page(100, 100);
        // Control characters alone, a line without width and a NaN coordinate all draw nothing, so
        // the page's resources must close right after /XObject, without a /Font entry.
        blank.text_lines = {{"", 1, 1, 10, 10, 0}, {"\t\x01\x7F", 1, 1, 10, 10, 0}, {"ab", 1, 1, 0, 10, 0},
                            {"ab", 1, std::nan(""), 10, 10, 0}};
        writer.add_page(blank);
        ImagePage turned = rgb_page(100, 100);
        turned.text_lines = {{"ab", 10, 20, 200, 20, 90}, {"ab", 10, 20, 200, 20, 180}};
        writer.add_page(turned);
        writer.finish();
    }
    const std::string file = text_of(target);
    EXPECT_NE(file.find("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /XObject << /Im0 3 0 R >> "
                        ">> /Contents 4 0 R >>"),
              std::string::npos);
    // Two glyphs at size 20 are 40 points wide, so 200 points need 500 percent. The matrix is cos,
    // sin, -sin, cos: 0 1 -1 0 at 90 degrees and -1 0 0 -1 at 180, with rounding leftovers printed
    // as a plain 0.
    EXPECT_NE(file.find("/F0 20 Tf 500 Tz 0 1 -1 0 10 20 Tm <00010002> Tj\n"), std::string::npos);
    EXPECT_NE(file.find("/F0 20 Tf 500 Tz -1 0 0 -1 10 20 Tm <00010002> Tj\n"), std::string::npos);
    check_with_qpdf(target);
}

TEST(HiddenTextLayer, ManyDistinctCharactersMapInBlocksOfAHundred) {
    velmor::test::ScratchFolder folder("pdf-hidden-text-blocks");
    const auto target = folder / "blocks.pdf";
    std::string text;
    for (char32_t value = 0x4E00; value < 0x4E00 + 250; ++value) {
        // The values all need three UTF-8 bytes: 0x4E00 becomes E4 B8 80.
        text += static_cast<char>(0xE0 | (value >> 12));
        text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (value & 0x3F));
    }
    // Bytes that are not UTF-8 draw as U+FFFD with a CID of their own.
    text += "\xFF";
    {
        ImageWriter writer(target);
        ImagePage page = rgb_page(600, 100);
        page.text_lines = {{text, 0, 10, 600, 10, 0}};
        writer.add_page(page);
        writer.finish();
    }
    const std::string file = text_of(target);
    // 250 ideographs and U+FFFD make 251 CIDs, split 100, 100 and 51, as a CMap block holds at
    // most 100 mappings. CIDs are hex and start at 1: 0065 is the 101st character, 0x4E00 + 100 =
    // 0x4E64, and 00C9 the 201st, 0x4EC8.
    EXPECT_NE(file.find("100 beginbfchar\n<0001> <4E00>\n"), std::string::npos);
    EXPECT_NE(file.find("100 beginbfchar\n<0065> <4E64>\n"), std::string::npos);
    EXPECT_NE(file.find("endbfchar\n51 beginbfchar\n<00C9> <4EC8>\n"), std::string::npos);
    EXPECT_NE(file.find("<00FB> <FFFD>\nendbfchar\nendcmap\n"), std::string::npos);
    check_with_qpdf(target);
    const auto extracted = run_command("pdftotext " + shell_quoted(target) + " -");
    // Thirty bytes are ten whole characters, so the comparison does not depend on how the rest of
    // the long line is extracted.
    EXPECT_NE(extracted.text.find(text.substr(0, 30)), std::string::npos);
}

}  // namespace
}  // namespace velmor::pdf
