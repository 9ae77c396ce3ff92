// PDF files from independent writers: Ghostscript's pdfwrite output and
// qpdf's rewrites of it (object and cross-reference streams, linearized,
// rotated), an incremental update, and damaged copies. Page counts agree
// with qpdf, boxes and rotation with poppler's pdfinfo, and every decoded
// stream with the uncompressed stream qpdf writes.

#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_serializer.h"
#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::decoded_streams;
using velmor::test::Bytes;
using velmor::test::run_command;
using velmor::test::shell_quoted;

// The exact wording File::open must report after a scan. DamagedCopiesOpenByScanning compares the
// whole warning list with it, so a changed word or a second warning fails that test.
constexpr std::string_view kDamaged =
    "The PDF cross-reference table was damaged; the file was rebuilt by scanning it.";

// Three pages: text and a filled path, a JPEG written by ImageMagick drawn
// as an image, and a computed RGB image under a crop box.
std::string ghostscript_program(const std::filesystem::path& jpeg) {
    // Fixtures puts this program between single quotes for the shell, so it must hold no single
    // quote, and the JPEG path sits in a PostScript string, where an unbalanced parenthesis or a
    // backslash would break it. The three page sizes differ so that swapped pages show up in the
    // box checks. The /PAGE pdfmark crops the third page alone. Its image needs 32 * 32 * 3 = 3072
    // bytes, the length of s, and byte i is 7 * i mod 256, so byte 40 is 280 - 256 = 24.
    return "<< /PageSize [300 400] >> setpagedevice "
           "/Helvetica findfont 24 scalefont setfont 40 300 moveto (Velmor page one) show "
           "newpath 20 20 moveto 280 20 lineto 150 200 lineto closepath 0.2 0.4 0.8 setrgbcolor fill showpage "
           "<< /PageSize [500 200] >> setpagedevice gsave 20 20 translate 160 80 scale /DeviceRGB setcolorspace "
           "<< /ImageType 1 /Width 32 /Height 16 /BitsPerComponent 8 /Decode [0 1 0 1 0 1] "
           "/ImageMatrix [32 0 0 -16 0 16] /DataSource (" +
           jpeg.string() +
           ") (r) file /DCTDecode filter >> image grestore "
           "/Times-Roman findfont 12 scalefont setfont 300 100 moveto (second) show showpage "
           "<< /PageSize [612 792] >> setpagedevice [/CropBox [36 36 576 756] /PAGE pdfmark "
           "/s 3072 string def 0 1 3071 { s exch dup 7 mul 256 mod put } for "
           "gsave 100 100 translate 200 200 scale 32 32 8 [32 0 0 -32 0 32] s false 3 colorimage grestore "
           "showpage";
}

// One page as pdfinfo describes it. The rotation starts at -1, which is no multiple of 90, so a
// page without a "rot:" line cannot pass for an unrotated one.
struct PageReport {
    std::array<double, 4> media{};
    std::array<double, 4> crop{};
    int rotate = -1;
};

// std::from_chars stops at the first character that is no part of the number, so "3\n" gives 3. It
// skips no leading space, and text without a leading number leaves the 0. A double holds whole
// numbers exactly up to 2^53, far beyond the page counts and file offsets read here.
double number_of(std::string_view text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The views point into the caller's text, which must outlive them. Runs of white space count as
// one gap, and an empty line gives an empty list.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && is_space(line[pos])) {
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !is_space(line[pos])) {
            ++pos;
        }
        // With trailing spaces the outer loop runs once more and reaches the end with pos equal to
        // start; without this test an empty word would be added.
        if (pos > start) {
            out.push_back(line.substr(start, pos - start));
        }
    }
    return out;
}

// pdfinfo -box: "Page    1 MediaBox:  0.00 0.00 300.00 400.00" and
// "Page    1 rot:   90" lines, by page number.
std::map<int, PageReport> poppler_pages(const std::filesystem::path& path, std::size_t count) {
    // The -f and -l options make pdfinfo put the page number on each line, which the parser below
    // relies on. Error output is dropped so that no message mixes with the lines.
    const auto output = run_command("pdfinfo -box -f 1 -l " + std::to_string(count) + " " + shell_quoted(path) +
                                    " 2>/dev/null");
    EXPECT_EQ(output.status, 0) << "pdfinfo failed (is poppler-utils installed?) on " << path;
    std::map<int, PageReport> pages;
    std::size_t start = 0;
    while (start < output.text.size()) {
        std::size_t end = output.text.find('\n', start);
        // A last line without a newline ends at the text's end; start then becomes size + 1 and
        // the loop stops.
        if (end == std::string::npos) {
            end = output.text.size();
        }
        const std::vector<std::string_view> line = words(std::string_view(output.text).substr(start, end - start));
        start = end + 1;
        // "Pages:" in the general part is a different word and is skipped. Four words at least are
        // needed before line[3] may be read below.
        if (line.size() < 4 || line[0] != "Page") {
            continue;
        }
        // The first line of a page creates its entry and later ones fill it in, so the map's size
        // is the number of pages pdfinfo spoke about.
        PageReport& page = pages[static_cast<int>(number_of(line[1]))];
        if (line[2] == "rot:") {
            page.rotate = static_cast<int>(number_of(line[3]));
        } else if ((line[2] == "MediaBox:" || line[2] == "CropBox:") && line.size() >= 7) {
            // A box line has seven words: "Page", "1", "MediaBox:" and four numbers, which are
            // therefore words 3 to 6.
            auto& box = line[2] == "MediaBox:" ? page.media : page.crop;
            for (std::size_t i = 0; i < 4; ++i) {
                box[i] = number_of(line[3 + i]);
            }
        }
    }
    return pages;
}

std::size_t qpdf_page_count(const std::filesystem::path& path) {
    // qpdf exits with 3 when it did the work but had warnings, so that counts as success here.
    // After a real failure the test goes on, and empty output is read as 0 pages.
    const auto output = run_command("qpdf --show-npages " + shell_quoted(path) + " 2>/dev/null");
    EXPECT_TRUE(output.status == 0 || WEXITSTATUS(output.status) == 3) << "qpdf failed on " << path;
    return static_cast<std::size_t>(number_of(output.text));
}

void expect_pages_match_poppler(const File& file, const std::filesystem::path& path, const std::string& label) {
    // Poppler is asked for as many pages as File found, so pages missing at the end would not show
    // here; both callers check the page count themselves first.
    const std::map<int, PageReport> expected = poppler_pages(path, file.pages.size());
    // ASSERT_EQ leaves this function only; the calling test carries on.
    ASSERT_EQ(expected.size(), file.pages.size()) << label;
    for (std::size_t i = 0; i < file.pages.size(); ++i) {
        // pdfinfo counts pages from 1, file.pages from 0.
        const PageReport& report = expected.at(static_cast<int>(i + 1));
        const Page& page = file.pages[i];
        for (std::size_t k = 0; k < 4; ++k) {
            // pdfinfo prints two decimals, so its figure may be off by 0.005: 595.276 appears as
            // 595.28. The tolerance adds a little for floating-point error.
            EXPECT_NEAR(page.media_box[k], report.media[k], 0.006) << label << " page " << i + 1;
            EXPECT_NEAR(page.crop_box[k], report.crop[k], 0.006) << label << " page " << i + 1;
        }
        EXPECT_EQ(page.rotate, report.rotate) << label << " page " << i + 1;
    }
}

// The streams of qpdf's uncompressed rewrite as stored.
std::vector<std::string> qpdf_uncompressed_streams(const std::filesystem::path& path,
                                                   const std::filesystem::path& scratch) {
    // Each option keeps the lists comparable. Disabling object streams keeps their containers from
    // turning up as extra streams, and normalize-content=n stops --qdf from rewriting the white
    // space of page content, which would then differ from the bytes we decode.
    const auto output = run_command("qpdf --qdf --object-streams=disable --normalize-content=n " +
                                    shell_quoted(path) + " " + shell_quoted(scratch) + " 2>&1");
    EXPECT_TRUE(output.status == 0 || WEXITSTATUS(output.status) == 3) << output.text;
    std::vector<std::string> warnings;
    // The rewrite is read with File as well, and it must open without a warning, since the
    // expected streams come from this reading.
    const std::optional<File> file = File::open(velmor::test::read_bytes(scratch), &warnings);
    EXPECT_TRUE(file.has_value());
    EXPECT_TRUE(warnings.empty());
    std::vector<std::string> streams;
    // EXPECT_TRUE does not stop the function, so the empty optional has to be caught before it is
    // used.
    if (!file) {
        return streams;
    }
    for (const std::uint32_t number : file->object_numbers()) {
        // qpdf renumbers what it writes and gives each object generation 0, so the number alone is
        // enough.
        const Object& object = file->object({number, 0});
        if (object.stream() == nullptr) {
            continue;
        }
        const std::vector<FilterStep> chain = file->filter_chain(object);
        // --qdf undoes general filters such as Flate but leaves image data such as JPEG encoded.
        // Whatever filter remains must be an image codec, and the raw bytes are then what our
        // decoder should also hand out.
        EXPECT_TRUE(chain.empty() || filter_is_image_codec(chain.front().kind)) << number;
        streams.push_back(sample::text_of(file->raw_stream_bytes(object)));
    }
    // Object numbers differ between a file and its rewrite, so streams are matched by content.
    // std::includes in the test also needs sorted ranges.
    std::sort(streams.begin(), streams.end());
    return streams;
}

// Makes the Ghostscript file that the tests of this file start from. The folder is declared before
// base because members are initialized in that order and base is built from it.
struct Fixtures {
    velmor::test::ScratchFolder folder{"velmor-pdf-real"};
    std::filesystem::path base = folder / "gs.pdf";

    Fixtures() {
        const std::filesystem::path jpeg = folder / "picture.jpg";
        // The picture must exist before Ghostscript runs, and its 32x16 pixels must agree with
        // /Width and /Height in ghostscript_program.
        const auto magick = run_command("/usr/bin/convert -size 32x16 gradient:red-blue " + shell_quoted(jpeg) + " 2>&1");
        EXPECT_EQ(magick.status, 0) << magick.text;
        // NOSAFER lets the program open the JPEG with the file operator. AutoRotatePages=/None
        // keeps pdfwrite from turning pages to suit their text, so only the rotations that qpdf
        // adds appear.
        const auto gs = run_command("gs -q -dNOSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -dAutoRotatePages=/None "
                                    "-sOutputFile=" +
                                    shell_quoted(base) + " -c '" + ghostscript_program(jpeg) + "' 2>&1");
        EXPECT_EQ(gs.status, 0) << "gs failed (is ghostscript installed?): " << gs.text;
    }

    // Each call rewrites base, which stays unchanged, into a file of its own; a name used twice
    // would overwrite the earlier variant. Exit status 3, a warning, is a failure here.
    std::filesystem::path qpdf(const std::string& name, const std::string& options) const {
        const std::filesystem::path out = folder / name;
        const auto output = run_command("qpdf " + options + " " + shell_quoted(base) + " " + shell_quoted(out) + " 2>&1");
        EXPECT_EQ(output.status, 0) << "qpdf failed (is qpdf installed?): " << output.text;
        return out;
    }
};

TEST(PdfRealFiles, GhostscriptAndQpdfRewritesMatchQpdfAndPoppler) {
    const Fixtures fixtures;
    struct Variant {
        std::string label;
        std::filesystem::path path;
        bool linearized = false;
    };
    // In qpdf's --rotate a sign means relative to the page's present rotation, and no sign sets
    // it. Page 1 gains a quarter turn, page 2 loses one and page 3 is set to 180.
    const std::vector<Variant> variants = {
        {"ghostscript", fixtures.base},
        {"object streams", fixtures.qpdf("objstm.pdf", "--object-streams=generate")},
        {"linearized", fixtures.qpdf("linear.pdf", "--linearize"), true},
        {"rotated, object streams", fixtures.qpdf("rotated.pdf", "--object-streams=generate --rotate=+90:1 "
                                                                 "--rotate=-90:2 --rotate=180:3")},
    };
    for (const Variant& variant : variants) {
        std::vector<std::string> warnings;
        const std::optional<File> file = File::open(velmor::test::read_bytes(variant.path), &warnings);
        ASSERT_TRUE(file.has_value()) << variant.label;
        // The text after << is evaluated only if the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(warnings.empty()) << variant.label << ": " << warnings.front();
        // The objects must have been found through the file's own cross-reference data, not by the
        // scan meant for damaged files.
        EXPECT_FALSE(file->rescanned) << variant.label;
        EXPECT_EQ(file->pages.size(), 3u) << variant.label;
        EXPECT_EQ(file->pages.size(), qpdf_page_count(variant.path)) << variant.label;
        expect_pages_match_poppler(*file, variant.path, variant.label);

        const std::vector<std::string> ours = decoded_streams(*file);
        const std::vector<std::string> theirs = qpdf_uncompressed_streams(variant.path, fixtures.folder / "qdf.pdf");
        // Without a minimum, two empty lists would compare equal and prove nothing.
        EXPECT_GE(theirs.size(), 4u) << variant.label;  // three pages' content and the images
        if (variant.linearized) {
            // qpdf drops the hint stream of a linearized file.
            EXPECT_TRUE(std::includes(ours.begin(), ours.end(), theirs.begin(), theirs.end())) << variant.label;
            // The hint stream is the one extra stream allowed.
            EXPECT_LE(ours.size(), theirs.size() + 1) << variant.label;
        } else {
            EXPECT_EQ(ours, theirs) << variant.label;
        }
    }
}

TEST(PdfRealFiles, AnIncrementalUpdateReadsLikePopplerReadsIt) {
    const Fixtures fixtures;
    Bytes bytes = velmor::test::read_bytes(fixtures.base);
    const std::optional<File> original = File::open(bytes, nullptr);
    ASSERT_TRUE(original.has_value());
    // The first entry of Kids is taken to be page 1 itself. Were it an inner node of the page
    // tree, the other pages would inherit the new rotation and crop box.
    const Object& kids = original->get(original->get(original->catalog(), "Pages"), "Kids");
    ASSERT_NE(kids.array(), nullptr);
    const Reference first = kids.array()->front().reference().value();
    // An update replaces a whole object, so the new version starts as a copy and keeps the entries
    // that do not change, such as the contents and resources.
    Dictionary updated = *original->object(first).dictionary();
    updated.insert_or_assign("Rotate", Object(180));
    updated.insert_or_assign("CropBox", Object(Array{Object(10), Object(20), Object(250.5), Object(380)}));

    const std::string text = sample::text_of(bytes);
    // The last "startxref" is the one in force, and 9 is that word's length. The views from
    // words() refer to a temporary string, which lives until the end of this statement, after
    // number_of has used them.
    const std::size_t previous = static_cast<std::size_t>(number_of(words(text.substr(text.rfind("startxref") + 9))[0]));
    std::string update = "\n" + std::to_string(first.number) + " 0 obj\n";
    // The update opens with a newline in case the file ends without one, so the object itself
    // begins one byte after the old end.
    const std::size_t object_at = bytes.size() + 1;
    serialize_object(Object(updated), update);
    update += "\nendobj\n";
    // Taken before the table is appended: the old length plus the object's text is where "xref"
    // will start.
    const std::size_t table_at = bytes.size() + update.size();
    // The table lists the one changed object, and /Prev leads to the old table for the others.
    // /Size is unchanged because no new object number is used, and /Root is repeated because the
    // newest trailer is the one that counts.
    update += "xref\n" + std::to_string(first.number) + " 1\n" + sample::xref_entry(object_at, 'n') +
              "trailer\n<< /Size " + std::to_string(original->trailer.get("Size").integer()) + " /Root " +
              std::to_string(original->trailer.get("Root").reference()->number) + " 0 R /Prev " +
              std::to_string(previous) + " >>\nstartxref\n" + std::to_string(table_at) + "\n%%EOF\n";
    bytes.insert(bytes.end(), update.begin(), update.end());
    const std::filesystem::path path = fixtures.folder / "updated.pdf";
    velmor::test::write_bytes(path, bytes);

    std::vector<std::string> warnings;
    const std::optional<File> file = File::open(bytes, &warnings);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(warnings.empty());
    ASSERT_EQ(file->pages.size(), 3u);
    EXPECT_EQ(file->pages[0].rotate, 180);
    EXPECT_EQ(file->pages[0].crop_box, (std::array<double, 4>{10, 20, 250.5, 380}));
    // Status 0 means qpdf found neither errors nor warnings, which also confirms the offsets
    // worked out by hand above.
    const auto check = run_command("qpdf --check " + shell_quoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    expect_pages_match_poppler(*file, path, "incremental update");
}

TEST(PdfRealFiles, DamagedCopiesOpenByScanning) {
    const Fixtures fixtures;
    const Bytes bytes = velmor::test::read_bytes(fixtures.base);
    const std::string text = sample::text_of(bytes);
    const std::optional<File> intact = File::open(bytes, nullptr);
    ASSERT_TRUE(intact.has_value());
    // The newline in the search text keeps "startxref" from matching, and + 1 steps over it to the
    // "x".
    const std::size_t xref = text.rfind("\nxref") + 1;
    const std::size_t header_end = text.find('\n') + 1;
    std::string past_end = text.substr(0, text.rfind("startxref")) + "startxref\n" +
                           std::to_string(bytes.size() + 100) + "\n%%EOF\n";
    std::string shifted = text;
    // Nine bytes go in after the header line, so each offset in the table, and startxref itself,
    // is nine too small. The added line is a valid PDF comment.
    shifted.insert(header_end, "%shifted\n");
    // A table entry takes 20 bytes, so 40 bytes after "xref" end inside the table. That copy and
    // the last one also lose the trailer, so the catalog has to be found among the scanned
    // objects.
    const std::vector<std::pair<std::string, std::string>> copies = {
        {"truncated in the table", text.substr(0, xref + 40)},
        {"offsets shifted", shifted},
        {"startxref past the end", past_end},
        {"no cross-reference data", text.substr(0, xref)},
    };
    for (const auto& [label, copy] : copies) {
        std::vector<std::string> warnings;
        const std::optional<File> file = File::open(sample::bytes_of(copy), &warnings);
        ASSERT_TRUE(file.has_value()) << label;
        EXPECT_EQ(warnings, std::vector<std::string>{std::string(kDamaged)}) << label;
        // Stops here on a mismatch, since the loop indexes both page lists with one counter.
        ASSERT_EQ(file->pages.size(), intact->pages.size()) << label;
        for (std::size_t i = 0; i < file->pages.size(); ++i) {
            EXPECT_EQ(file->pages[i].media_box, intact->pages[i].media_box) << label;
            EXPECT_EQ(file->pages[i].crop_box, intact->pages[i].crop_box) << label;
        }
        EXPECT_EQ(decoded_streams(*file), decoded_streams(*intact)) << label;
    }
}

}  // namespace
}  // namespace velmor::pdf
