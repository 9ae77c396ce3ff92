// Layers kept for reopening: the finishing pass stores a document's layered
// data in Photoshop's private page data, qpdf and poppler read the file as an
// ordinary one-page PDF, psd-tools reads the PSD rebuilt from it with the same
// layer tree, and our reader reopens it layered; PDF dates and the refusals
// of the reader come in case tables.

#include "formats/pdf/pdf_finish.h"
#include "formats/pdf/pdf_photoshop_layers.h"

#include "core/model/bit_depth.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/photoshop_pdf_layers.h"
#include "formats/psd/psd_external_tools.h"
#include "pdf_test_files.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::bytes_of;
using sample::PdfText;
using sample::text_of;
namespace tools = velmor::psd::testing;

// The save time used throughout, 2024-01-31 12:00:00 UTC. finished() hands it to the finishing
// pass and PrivateParts uses it for both of its dates, so a file carries equal dates, and gives no
// warning about a later change, until a test moves one of them.
constexpr std::string_view kSaved = "D:20240131120000Z";
// Compared as a whole string against the entries of the warnings list, so a change of wording in
// the reader has to be repeated here.
constexpr std::string_view kChanged =
    "This PDF was changed after Photoshop saved it. Velmor opened the layers from Photoshop's last save, which may "
    "differ from what the PDF shows now.";

// The fourth read option is the list that receives warnings; it is null here, so what the PSD
// reader has to say about a fixture does not reach the tests.
Document fixture(const std::string& name) {
    return psd::DocumentIo::read_file(std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / name,
                                      psd::ReadOptions{true, false, false, nullptr, std::nullopt});
}

// A page of the given size in points, as the exporters write it.
std::vector<std::uint8_t> one_page(double width = 72, double height = 36) {
    // Five entries in the table for four objects: /Size is one more than the highest object
    // number, because object 0 counts too.
    PdfText pdf;
    const std::string content = "0 0 1 rg 0 0 10 10 re f";
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // std::to_string writes a double with six decimals, so 72 becomes 72.000000, which PDF accepts
    // as a real number.
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                   std::to_string(height) + "] /Contents 4 0 R >>");
    // /Length counts the content bytes alone. The line break before endstream is not part of the
    // stream.
    pdf.add(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    pdf.table("/Size 5 /Root 1 0 R");
    return bytes_of(pdf.text);
}

// The options hold a pointer to the layers, not a copy, so the layers must live until finish_pdf
// returns. An empty password leaves the file unencrypted.
std::vector<std::uint8_t> finished(std::span<const std::uint8_t> pdf, const psd::PhotoshopPdfLayers& layers,
                                   std::string password = {}) {
    FinishOptions options;
    options.photoshop_layers = &layers;
    options.last_modified = std::string(kSaved);
    options.password = std::move(password);
    return finish_pdf(pdf, options);
}

// Opens a copy, since File takes ownership of its bytes. A file that does not open counts as 0
// objects; a difference of two counts then wraps to a huge number or comes out wrong, and the
// comparison in the test fails.
std::size_t object_count(std::span<const std::uint8_t> pdf) {
    std::optional<File> file = File::open(std::vector<std::uint8_t>(pdf.begin(), pdf.end()), nullptr, {});
    return file ? file->object_numbers().size() : 0;
}

// Top to bottom: "name" for a leaf, "name[ ... ]" for a group.
std::string tree_of(const std::vector<Layer>& layers) {
    // Layers are stored bottom first, so the walk runs backwards. A group G holding A above B
    // gives "G[A;B;];": the semicolon also follows a closing bracket. The Python script of the
    // layered test writes the same form, and the two must change together.
    std::string text;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        text += it->name();
        if (it->kind() == LayerKind::group) {
            text += "[" + tree_of(it->children()) + "]";
        }
        text += ";";
    }
    return text;
}

// A PDF string may be written in hexadecimal between angle brackets. The password test looks for
// the date in this form as well as in plain characters.
std::string hex_string(std::string_view text) { return "<" + sample::hex(text) + ">"; }

// Partial dates fill up from the start of the year, month or day, but a field with half its
// digits, as in 2024011, is refused.
TEST(PdfDates, ParseAsTheFormatSays) {
    const std::int64_t noon = 1706702400;  // 2024-01-31 12:00:00 UTC
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // The offset tells how far local time is ahead of UTC, so +01'00' takes 3600 seconds away and
    // -0130 adds 5400. Text after Z is ignored, while an unknown zone letter, an offset hour of 24
    // or an offset minute of 60 refuses the date. The case one second before 1970 gives -1, so -1
    // cannot serve as the sign of a failure; an empty optional does.
    const Case cases[] = {
        {"D:20240131120000Z", noon},
        {"D:20240131120000+01'00'", noon - 3600},
        {"D:20240131120000-0130", noon + 5400},
        {"20240131120000", noon},
        {"D:2024", 1704067200},
        {"D:202401", 1704067200},
        {"D:2024011", std::nullopt},
        {"D:20240131120000Zgarbage", noon},
        {"D:20240231", 1709337600},  // 31 February is 2 March
        {"D:20241301", std::nullopt},
        {"D:00000101", std::nullopt},
        {"D:20240131250000", std::nullopt},
        {"D:20240131120000+24", std::nullopt},
        {"D:20240131120000+01'60", std::nullopt},
        {"D:20240131120000X", std::nullopt},
        {"D:19691231235959Z", -1},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_pdf_date(c.text), c.seconds) << c.text;
    }
}

// The limit is strict: 61 seconds count as a change and 60 do not, and a page date before the save
// is no change. When a date cannot be parsed the two texts are compared instead, so equal junk is
// unchanged and differing junk is changed.
TEST(PdfDates, APageCountsAsChangedMoreThanAMinuteAfterTheSave) {
    struct Case {
        const char* page;
        const char* photoshop;
        bool changed;
    };
    const Case cases[] = {
        {"D:20240131120101Z", "D:20240131120000Z", true},
        {"D:20240131120100Z", "D:20240131120000Z", false},
        {"D:20240131110000Z", "D:20240131120000Z", false},
        {"not a date", "not a date", false},
        {"not a date", "not a date!", true},
        {"D:20240131120000Z", "junk", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page_changed_after_photoshop_save(c.page, c.photoshop), c.changed) << c.page << " / " << c.photoshop;
    }
}

TEST(PhotoshopPdfLayers, RefusesWhatPhotoshopCannotKeep) {
    Document deep(10, 10, PixelFormat::rgb8());
    // Only the depth is set. The size is small, so the depth alone can cause the refusal.
    deep.color_state().depth = BitDepth::f32;
    // One pixel past the limit in width, with a height well inside it.
    Document wide(30001, 10, PixelFormat::rgb8());
    struct Case {
        // A pointer, so the table does not copy the documents. Both are locals of the test and
        // outlive the loop.
        const Document* document;
        const char* message;
    };
    const Case cases[] = {
        {&deep, "Layers for reopening are not kept for a 32-bit document: Photoshop keeps them up to 16 bits."},
        {&wide, "Layers for reopening are kept only up to 30000 pixels wide and high, as in Photoshop."},
    };
    for (const Case& c : cases) {
        try {
            (void)psd::photoshop_pdf_layers(*c.document, {});
            // Reached only when nothing was thrown; without it a missing refusal would pass
            // unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(PhotoshopPdfLayers, TheLayeredPdfIsAnOrdinaryPageThatReopensWithItsLayers) {
    const Document document = fixture("groups.psd");
    const psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(document, {});
    // Three planes, one for each of red, green and blue. Transparency is kept apart in alpha_plane
    // and does not count here.
    ASSERT_EQ(layers.composite_planes.size(), 3u);
    EXPECT_EQ(layers.depth, 8);
    // The layer data starts directly with a tagged block, whose signature is 8BIM, and not with a
    // PSD file header.
    EXPECT_EQ(text_of(std::span(layers.document_data).first(4)), "8BIM");

    const std::vector<std::uint8_t> page = one_page();
    const std::vector<std::uint8_t> pdf = finished(page, layers);
    const std::size_t added = object_count(pdf) - object_count(page);
    // Four new objects are the fixed part. A soft mask and a colour profile add one each when the
    // document has them, so alpha without a profile gives 5.
    EXPECT_EQ(added, 4u + (layers.alpha_plane.empty() ? 0u : 1u) + (layers.icc_profile.empty() ? 0u : 1u));
    const std::string text = text_of(pdf);
    // Searched in the raw bytes, so the private dictionary has to be written uncompressed, outside
    // an object stream.
    EXPECT_NE(text.find("/SaveTransparency " + std::string(layers.alpha_plane.empty() ? "false" : "true")),
              std::string::npos);
    EXPECT_TRUE(has_photoshop_layers(pdf));

    const std::filesystem::path path = tools::written(pdf, "layered.pdf");
    // qpdf reports problems on the error stream; 2>&1 brings them into the captured text, where a
    // failing check shows them.
    const tools::ToolOutput check = tools::run_tool("qpdf --check " + tools::shell_quoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_NE(check.text.find("No syntax or stream encoding errors"), std::string::npos) << check.text;
    const tools::ToolOutput info = tools::run_tool("pdfinfo " + tools::shell_quoted(path) + " 2>&1");
    // The run of spaces is pdfinfo's own column layout and is matched literally.
    EXPECT_NE(info.text.find("Pages:           1"), std::string::npos) << info.text;

    std::vector<std::string> warnings;
    const std::vector<std::uint8_t> psd_bytes = photoshop_document_from_pdf(pdf, &warnings);
    EXPECT_TRUE(warnings.empty());
    const std::filesystem::path psd_path = tools::written(psd_bytes, "rebuilt.psd");
    // walk mirrors tree_of. psd-tools also lists the lowest layer first, hence the reversed.
    // Encoding to UTF-16 with surrogatepass and decoding again joins split surrogate pairs, so
    // names with characters outside the basic plane compare equal to ours.
    constexpr const char* kTree = R"PY(
import sys
from psd_tools import PSDImage
def walk(group):
    text = ''
    for layer in reversed(list(group)):
        # psd-tools leaves the halves of a surrogate pair apart.
        text += layer.name.encode('utf-16-le', 'surrogatepass').decode('utf-16-le')
        if layer.is_group():
            text += '[' + walk(layer) + ']'
        text += ';'
    return text
psd = PSDImage.open(sys.argv[1])
print(psd.width, psd.height, walk(psd))
)PY";
    const tools::ToolOutput tree = tools::run_python("tree.py", kTree, tools::shell_quoted(psd_path));
    ASSERT_EQ(tree.status, 0) << tree.text;
    const std::string expected = tree_of(document.layers());
    // Python's print puts a space between its arguments and a line break at the end, so both
    // belong to the expected text.
    EXPECT_EQ(tree.text, std::to_string(document.width()) + " " + std::to_string(document.height()) + " " +
                             expected + "\n");

    const Document reopened = read_photoshop_layers(pdf, psd::ReadOptions{true, false, false, &warnings, {}});
    EXPECT_EQ(tree_of(reopened.layers()), expected);
    EXPECT_EQ(reopened.width(), document.width());
    // The reopened document carries a note of where its layers came from. A missing entry makes
    // at() throw, which fails the test as well.
    EXPECT_EQ(reopened.metadata().text_entries.at("pdf.layers"), "photoshop");
    // The document's own resolution resource wins over the page size.
    EXPECT_NEAR(reopened.print_settings().horizontal_resolution, document.print_settings().horizontal_resolution,
                0.01);
}

// Data of several megabytes is compressed in pieces; qpdf and our reader
// inflate it to the same bytes, and the soft mask is cut to the canvas.
TEST(PhotoshopPdfLayers, LargeStreamsInflateToTheirBytes) {
    // Only the planes and their size are enlarged; document_data stays that of the small fixture.
    // This is enough because the test inspects the streams and does not rebuild a document from
    // them.
    psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    layers.width = 1200;
    layers.height = 1000;
    // 1200 x 1000 gives 1,200,000 samples a plane, so the three colour planes make a stream of 3.6
    // million bytes.
    const std::size_t plane = std::size_t{layers.width} * layers.height;
    // A fixed seed gives the same pixels in every run. It is not reset between planes, so the
    // noise differs from one plane to the next.
    std::uint32_t seed = 5;
    for (std::vector<std::uint8_t>& samples : layers.composite_planes) {
        samples.resize(plane);
        for (std::size_t i = 0; i < plane; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // A ramp of 0 to 239 across the row plus the top three bits of the generator, 0 to 7.
            // The sum is at most 246 and fits a byte, and the noise keeps the data from shrinking
            // to almost nothing.
            samples[i] = static_cast<std::uint8_t>((i % 1200) / 5 + (seed >> 29));
        }
    }
    // A hundred samples too many. The soft mask read back below must hold exactly one canvas of
    // them.
    layers.alpha_plane.assign(plane + 100, 0xC0);
    const std::vector<std::uint8_t> pdf = finished(one_page(), layers);
    const std::filesystem::path path = tools::written(pdf, "large.pdf");
    const tools::ToolOutput check = tools::run_tool("qpdf --check " + tools::shell_quoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    std::optional<File> file = File::open(pdf, nullptr, {});
    ASSERT_TRUE(file);
    // These references point into the opened file, which therefore has to stay alive until the
    // last check.
    const Object& page = file->pages.front().dictionary;
    const Object& data = file->get(file->get(file->get(page, "PieceInfo"), "AdobePhotoshop"), "Private");
    const Object& composite = file->get(data, "CompositeImage");
    const std::vector<std::uint8_t> pixels = file->stream_data(composite).data;
    ASSERT_EQ(pixels.size(), plane * 3);
    // First, middle and last pixel. The last one ends at byte 3,599,999, the very end of the
    // stream, where a lost final piece would show.
    for (const std::size_t i : {std::size_t{0}, plane / 2, plane - 1}) {
        for (std::size_t c = 0; c < 3; ++c) {
            // The page image is interleaved while the planes are separate: component c of pixel i
            // sits at byte i * 3 + c.
            EXPECT_EQ(pixels[i * 3 + c], layers.composite_planes[c][i]) << i << " " << c;
        }
    }
    EXPECT_EQ(file->stream_data(file->get(composite, "SMask")).data, std::vector<std::uint8_t>(plane, 0xC0));
    EXPECT_EQ(file->stream_data(file->get(data, "StandardImageFileData")).data, layers.document_data);
}

TEST(PhotoshopPdfLayers, WithAPasswordThePageStringsAreEncryptedAndTheNamesStayReadable) {
    const psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    const std::vector<std::uint8_t> pdf = finished(one_page(), layers, "secret");
    const std::string text = text_of(pdf);
    // PDF encryption covers strings and streams but not names, so the key can still be found in
    // the raw bytes.
    EXPECT_NE(text.find("/AdobePhotoshop"), std::string::npos);
    // The date must be absent in both ways a string can be written, hexadecimal here and literal
    // below.
    EXPECT_EQ(text.find(hex_string(kSaved)), std::string::npos);
    EXPECT_EQ(text.find(kSaved), std::string::npos);
    // Our reader opens only files without a password this way.
    EXPECT_FALSE(has_photoshop_layers(pdf));
    const std::filesystem::path path = tools::written(pdf, "protected.pdf");
    const tools::ToolOutput check =
        tools::run_tool("qpdf --password=secret --check " + tools::shell_quoted(path) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.text;
    const tools::ToolOutput shown = tools::run_tool("qpdf --password=secret --qdf --object-streams=disable " +
                                                    tools::shell_quoted(path) + " - 2>&1");
    // qpdf decrypts with the password and writes the date out in plain, which shows that the
    // string was encrypted with the right key and not merely lost.
    EXPECT_NE(shown.text.find(kSaved), std::string::npos);
}

// The refusal comes from the finishing pass, not from the making of the layers, which knows
// nothing of the pages.
TEST(PhotoshopPdfLayers, AFileOfTwoPagesKeepsNoLayers) {
    const psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    pdf.add(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    pdf.table("/Size 5 /Root 1 0 R");
    try {
        (void)finished(bytes_of(pdf.text), layers);
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Layers for reopening are kept only in a PDF of one page.");
    }
    // A chain of single-kid nodes still leads to the page.
    PdfText chain;
    chain.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    chain.add(2, "<< /Type /Pages /Kids [5 0 R] /Count 1 >>");
    // A page tree node between the root node and the page. The page has to be found by walking
    // down the kids, not by looking at the root's first kid alone.
    chain.add(5, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 >>");
    chain.add(3, "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 10 10] >>");
    chain.table("/Size 6 /Root 1 0 R");
    EXPECT_TRUE(has_photoshop_layers(finished(bytes_of(chain.text), layers)));
}

// The private data of a layered PDF, moved into a file of our own making so
// that each case changes one thing.
struct PrivateParts {
    // 4 x 2 pixels of three bytes make 24. private_pdf writes 24 bytes whatever this dictionary
    // says, so a replacement must keep /Length 24.
    std::string composite = "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Length 24 >>";
    // Uncompressed; private_pdf deflates it. In the refusal table an empty string is filled with
    // good layer data.
    std::string layer_data;
    std::int64_t layer_length = -1;  // the data's own length when negative
    std::string page_date = std::string(kSaved);
    std::string photoshop_date = std::string(kSaved);
    // With 2, private_pdf adds a second page as object 9. Other values would change /Count without
    // adding a page.
    int pages = 1;
    std::string resources;  // an "ImageResources" stream when not empty
    std::string object_8;   // the body of object 8 when not empty
    std::string spots;      // "SpotChannels" of the private data when not empty
};

std::string deflated(std::string_view data) {
    // compressBound gives the largest size the result can take. compress2 then overwrites size
    // with the real one, and the string is cut to it. The output has the zlib wrapper that
    // FlateDecode expects.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> private_pdf(const PrivateParts& parts) {
    PdfText pdf;
    const std::string pixels(24, '\x80');
    const std::string data = deflated(parts.layer_data);
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids = "[3 0 R";
    if (parts.pages == 2) {
        kids += " 9 0 R";
    }
    pdf.add(2, "<< /Type /Pages /Kids " + kids + "] /Count " + std::to_string(parts.pages) + " >>");
    // Two dates on purpose: the page's own, which other programs update, and the one inside the
    // AdobePhotoshop entry. The reader compares them to find later changes.
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 2] /LastModified (" + parts.page_date +
                   ") /PieceInfo << /AdobePhotoshop << /LastModified (" + parts.photoshop_date +
                   ") /Private 4 0 R >> >> >>");
    // This is the length after inflating, unlike the /Length of object 6, which counts the
    // deflated bytes. A value above the real size makes the data look cut short.
    const std::int64_t length = parts.layer_length < 0 ? static_cast<std::int64_t>(parts.layer_data.size())
                                                       : parts.layer_length;
    // The optional keys are written only when their content is given, so a plain case has no
    // reference to an absent object.
    pdf.add(4, "<< /CompositeImage 5 0 R /StandardImageFileData 6 0 R /StandardImageFileLength " +
                   std::to_string(length) + (parts.resources.empty() ? "" : " /ImageResources 7 0 R") +
                   (parts.spots.empty() ? "" : " /SpotChannels " + parts.spots) + " >>");
    if (!parts.resources.empty()) {
        pdf.add(7, "<< /Length " + std::to_string(parts.resources.size()) + " >>\nstream\n" + parts.resources +
                       "\nendstream");
    }
    pdf.add(5, parts.composite + "\nstream\n" + pixels + "\nendstream");
    pdf.add(6, "<< /Filter /FlateDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                   "\nendstream");
    // The body goes in as it is, with its own dictionary and stream words. The tests use it for a
    // colour profile or for a spot channel image.
    if (!parts.object_8.empty()) {
        pdf.add(8, parts.object_8);
    }
    if (parts.pages == 2) {
        pdf.add(9, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 2] >>");
    }
    // Covers object numbers up to 9, though 7, 8 and 9 are present only in some cases.
    pdf.table("/Size 10 /Root 1 0 R");
    return bytes_of(pdf.text);
}

std::string layer_data_of(const psd::PhotoshopPdfLayers& layers) { return text_of(layers.document_data); }

TEST(PhotoshopLayersInPdf, DetectionAndRefusalsFollowThePrivateData) {
    psd::PhotoshopPdfLayers layers;
    {
        Document small = fixture("layers-basic.psd");
        layers = psd::photoshop_pdf_layers(small, {});
    }
    // A layer record of no layers: the count in bytes 12 and 13 is zero.
    std::string empty_layers = "8BIMLayr";
    // The explicit length of 8 is needed because a plain literal would end at its first zero. The
    // first four bytes are the block's big-endian length, 4; the other four are its content and
    // hold the zero count.
    empty_layers += std::string("\0\0\0\x04\0\0\0\0", 8);
    const std::string good = layer_data_of(layers);
    struct Case {
        const char* what;
        PrivateParts parts;
        bool detected;
        const char* error;  // of the rebuild; null when it succeeds
    };
    PrivateParts two_pages;
    two_pages.pages = 2;
    PrivateParts no_layers;
    no_layers.layer_data = empty_layers;
    PrivateParts cut;
    // Claims ten bytes more than the stream inflates to.
    cut.layer_length = static_cast<std::int64_t>(good.size()) + 10;
    PrivateParts wide;
    wide.composite = "<< /Width 300001 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Length 24 >>";
    PrivateParts deep;
    deep.composite = "<< /Width 4 /Height 2 /BitsPerComponent 32 /ColorSpace /DeviceRGB /Length 24 >>";
    PrivateParts indexed;
    indexed.composite = "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/Indexed /DeviceRGB 0 <000000>] "
                        "/Length 24 >>";
    PrivateParts plain;
    // Detection is looser than reading. Two pages or a lack of layers make the file count as not
    // layered, while a cut, too wide, 32-bit or indexed one is detected and then refused with its
    // own message.
    Case cases[] = {
        {"two pages", two_pages, false, "The PDF has no Photoshop layer data"},
        {"no layers", no_layers, false, "The PDF's Photoshop layer data holds no layers"},
        {"cut short", cut, true, "The PDF's Photoshop layer data is cut short"},
        {"too wide", wide, true, "The PDF's Photoshop data does not say how large the document is"},
        {"32 bits", deep, true, "Velmor reads a PDF's Photoshop layers only at 8 or 16 bits"},
        {"indexed", indexed, true,
         "Velmor reads a PDF's Photoshop layers only in RGB, CMYK, grayscale and Lab documents"},
        {"plain", plain, true, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case without layers carries a 16-byte block and not an empty string, so it is not
        // replaced here.
        if (c.parts.layer_data.empty()) {
            c.parts.layer_data = good;
        }
        const std::vector<std::uint8_t> pdf = private_pdf(c.parts);
        EXPECT_EQ(has_photoshop_layers(pdf), c.detected);
        try {
            (void)read_photoshop_layers(pdf, psd::ReadOptions{});
            // Reading succeeded, which is right only for a case that names no error.
            EXPECT_EQ(c.error, nullptr);
        } catch (const std::runtime_error& error) {
            // Stops before the text comparison when no error was expected, and shows what the
            // reader said.
            ASSERT_NE(c.error, nullptr) << error.what();
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    // The key somewhere in the bytes is not enough; it has to be reached through a readable page.
    EXPECT_FALSE(has_photoshop_layers(bytes_of("%PDF-1.4 /AdobePhotoshop")));
    EXPECT_FALSE(has_photoshop_layers(one_page()));
}

TEST(PhotoshopLayersInPdf, APageChangedAfterTheSaveOpensWithAWarning) {
    psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    struct Case {
        const char* page_date;
        bool warned;
    };
    // 61 and 60 seconds after the save, the two sides of the limit, now tested through the whole
    // reader.
    const Case cases[] = {{"D:20240131120101Z", true}, {"D:20240131120100Z", false}};
    for (const Case& c : cases) {
        PrivateParts parts;
        parts.layer_data = layer_data_of(layers);
        parts.page_date = c.page_date;
        const std::vector<std::uint8_t> pdf = private_pdf(parts);
        std::vector<std::string> warnings;
        (void)read_photoshop_layers(pdf, psd::ReadOptions{true, false, false, &warnings, {}});
        EXPECT_EQ(std::find(warnings.begin(), warnings.end(), kChanged) != warnings.end(), c.warned) << c.page_date;
        // Without a list the same file opens silently.
        EXPECT_NO_THROW((void)read_photoshop_layers(pdf, psd::ReadOptions{}));
    }
}

// Appends the value with its highest byte first, as PSD data is stored: 260 becomes 00 00 01 04.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(value >> shift));
    }
}

// An "Alph" block of one channel named "Mask", filled with 255 and with no
// stored samples, as Photoshop keeps saved channels in a PDF.
std::string saved_channel_block(bool spot = false) {
    // A count of UTF-16 units, then two bytes for each with the high one first. A zero before each
    // ASCII letter does it, and the item is 4 + 8 = 12 bytes long.
    std::string name_item;
    put_u32(name_item, 4);
    for (const char c : std::string("Mask")) {
        name_item.push_back('\0');
        name_item.push_back(c);
    }
    std::string record;
    put_u32(record, 0);
    put_u32(record, 255);
    record += "8BIMname";
    put_u32(record, static_cast<std::uint32_t>(name_item.size()));
    record += name_item;
    if (spot) {
        record += "8BIMkind";
        // The item holds 8 bytes: four zeros and the four letters of the kind.
        put_u32(record, 8);
        record += std::string(4, '\0') + "spot";
    }
    std::string payload;
    // Behind the first word come the channel count and the length of the record. A plain record is
    // 4 + 4 + 8 + 4 + 12 = 32 bytes, which makes the payload 44.
    put_u32(payload, 0);
    put_u32(payload, 1);
    put_u32(payload, static_cast<std::uint32_t>(record.size()));
    payload += record;
    std::string block = "8BIMAlph";
    put_u32(block, static_cast<std::uint32_t>(payload.size()));
    block += payload;
    // Rounds the block up to a multiple of four, so that another one could follow. The stored
    // length is that of the payload without padding. The plain block is 12 + 44 = 56 bytes and
    // needs none.
    block.resize((block.size() + 3) / 4 * 4, '\0');
    return block;
}

TEST(PhotoshopLayersInPdf, SavedChannelsInTheLayerDataBecomeChannels) {
    const psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    PrivateParts parts;
    // The block simply follows the layer blocks, and private_pdf counts it in the stated length
    // because that is taken from the joined string.
    parts.layer_data = layer_data_of(layers) + saved_channel_block();
    std::vector<std::string> warnings;
    const Document reopened =
        read_photoshop_layers(private_pdf(parts), psd::ReadOptions{true, false, false, &warnings, {}});
    ASSERT_EQ(reopened.channels().size(), 1u);
    EXPECT_EQ(reopened.channels().front().name(), "Mask");
    EXPECT_TRUE(warnings.empty());

    // 57 channels are more than the block may hold: the layers open without them, with a note.
    std::string broken = saved_channel_block();
    // The lowest byte of the channel count: 12 bytes of signature, key and length, then the count
    // in bytes 4 to 7 of the payload.
    broken[12 + 7] = 57;
    parts.layer_data = layer_data_of(layers) + broken;
    warnings.clear();
    const Document without =
        read_photoshop_layers(private_pdf(parts), psd::ReadOptions{true, false, false, &warnings, {}});
    EXPECT_TRUE(without.channels().empty());
    EXPECT_FALSE(without.layers().empty());
    EXPECT_EQ(warnings, std::vector<std::string>{"This PDF's saved channels are stored in a form Velmor cannot read, "
                                                 "so they were left out. The layers are complete."});
}

// The rebuilt file's image resource ids, in order.
std::vector<int> resource_ids(const std::vector<std::uint8_t>& psd) {
    std::vector<int> ids;
    // Big-endian and without a bounds check, so the bytes passed in must be a complete PSD file.
    const auto u32 = [&](std::size_t at) {
        return (std::size_t{psd[at]} << 24) | (std::size_t{psd[at + 1]} << 16) | (std::size_t{psd[at + 2]} << 8) |
               std::size_t{psd[at + 3]};
    };
    // Skips the 26-byte header, the colour mode section with its length word, and the length word
    // of the resources. With an empty colour mode section the first resource starts at 34.
    const std::size_t start = 26 + 4 + u32(26) + 4;
    const std::size_t end = start + u32(26 + 4 + u32(26));
    // Twelve bytes is the smallest resource: signature 4, id 2, empty name 2, size 4.
    for (std::size_t at = start; at + 12 <= end;) {
        ids.push_back((psd[at + 4] << 8) | psd[at + 5]);
        // The name is a length byte and its characters, padded to an even total, so an empty name
        // takes 2 bytes.
        std::size_t name = 1 + psd[at + 6];
        name += name % 2;
        const std::size_t size = u32(at + 6 + name);
        // Data is padded to an even size too, but the stored size leaves the padding out. A
        // resource with an empty name and 2 bytes of data advances by 6 + 2 + 4 + 2 = 14.
        at += 6 + name + 4 + size + size % 2;
    }
    return ids;
}

TEST(PhotoshopLayersInPdf, ImageResourcesAreKeptUpToTheFirstBrokenBlock) {
    const psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    PrivateParts parts;
    parts.layer_data = layer_data_of(layers);
    // The claimed size and the bytes really held are separate, so a block can promise more than it
    // has.
    const auto block = [](int id, std::uint32_t claimed, std::size_t held) {
        std::string out = "8BIM";
        out.push_back(static_cast<char>(id >> 8));
        out.push_back(static_cast<char>(id & 0xFF));
        out += std::string(2, '\0');
        put_u32(out, claimed);
        out += std::string(held, 'x');
        return out;
    };
    // The third block claims 1000 bytes and holds 4, so it is dropped while the two before it
    // survive.
    parts.resources = block(1000, 4, 4) + block(1001, 2, 2) + block(1002, 1000, 4);
    // Without a resolution resource, the page's 4 x 2 points for 4 x 2 pixels give 72 ppi.
    EXPECT_EQ(resource_ids(photoshop_document_from_pdf(private_pdf(parts), nullptr)),
              (std::vector<int>{1000, 1001, 1005}));
}

TEST(PhotoshopLayersInPdf, AnIccBasedCompositeGivesTheModeAndTheProfile) {
    const psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    std::string profile(200, '\0');
    profile[3] = static_cast<char>(160);  // declared size 160 of the 200 bytes
    // The signature an ICC profile carries at byte 36.
    profile.replace(36, 4, "acsp");
    PrivateParts parts;
    parts.layer_data = layer_data_of(layers);
    // No device colour space is named, so the mode has to come from the profile stream, whose /N 4
    // means four components.
    parts.composite = "<< /Width 4 /Height 2 /BitsPerComponent 8 /ColorSpace [/ICCBased 8 0 R] /Length 24 >>";
    parts.object_8 = "<< /N 4 /Length 200 >>\nstream\n" + profile + "\nendstream";
    const std::vector<std::uint8_t> psd = photoshop_document_from_pdf(private_pdf(parts), nullptr);
    EXPECT_EQ((psd[24] << 8) | psd[25], 4);  // CMYK
    EXPECT_EQ((psd[12] << 8) | psd[13], 4);  // the layer count stored positive: no merged transparency
    // 1039 holds the ICC profile. 1005 is the resolution, added because the PDF brings no image
    // resources of its own.
    EXPECT_EQ(resource_ids(psd), (std::vector<int>{1039, 1005}));
}

// A spot channel takes its samples from the page's "SpotChannels" image of the
// composite's size; one of another size cannot be rebuilt, and is left out.
TEST(PhotoshopLayersInPdf, SpotChannelsTakeTheirPlanesFromThePage) {
    const psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    struct Case {
        int height;
        std::size_t channels;
    };
    // Height 2 matches the 4 x 2 composite and gives one channel; height 3 does not and gives
    // none.
    for (const Case& c : {Case{2, 1}, Case{3, 0}}) {
        PrivateParts parts;
        parts.layer_data = layer_data_of(layers) + saved_channel_block(true);
        parts.spots = "<< /N 60 /XObject << /Im1 8 0 R >> >>";
        // One byte a pixel, 8 or 12 in all. The image agrees with its own dictionary in both
        // cases, so the mismatch with the composite is the only difference.
        const std::string plane(static_cast<std::size_t>(4 * c.height), '\x40');
        parts.object_8 = "<< /Width 4 /Height " + std::to_string(c.height) +
                         " /BitsPerComponent 8 /ColorSpace /DeviceGray /Length " + std::to_string(plane.size()) +
                         " >>\nstream\n" + plane + "\nendstream";
        std::vector<std::string> warnings;
        const Document reopened =
            read_photoshop_layers(private_pdf(parts), psd::ReadOptions{true, false, false, &warnings, {}});
        EXPECT_EQ(reopened.channels().size(), c.channels) << c.height;
        // A warning is expected exactly when the channel is left out.
        EXPECT_EQ(warnings.empty(), c.channels == 1) << c.height;
    }
}

// The layered PDF edited the way a PDF tool would: the page's date moved in
// qpdf's editable form and the file repaired with fix-qdf.
TEST(PhotoshopLayersInPdf, AFileEditedByAnotherProgramAfterTheSaveWarns) {
    const psd::PhotoshopPdfLayers layers = psd::photoshop_pdf_layers(fixture("layers-basic.psd"), {});
    const std::filesystem::path path = tools::written(finished(one_page(), layers), "edited-source.pdf");
    // The PDF itself comes on standard output, so messages are thrown away here instead of being
    // merged into it as in the other calls.
    const tools::ToolOutput qdf =
        tools::run_tool("qpdf --qdf --object-streams=disable " + tools::shell_quoted(path) + " - 2>/dev/null");
    ASSERT_EQ(qdf.status, 0);
    std::string text = qdf.text;
    // Keys come in byte order, so the page's own date is the first one.
    const std::size_t at = text.find(std::string(kSaved));
    ASSERT_NE(at, std::string::npos);
    // 61 seconds after the save, just over the limit. Only this first date moves; the one in the
    // Photoshop entry keeps the time of the save.
    text.replace(at, kSaved.size(), "D:20240131120101Z");
    const std::filesystem::path edited = tools::scratch() / "edited.pdf";
    {
        // The inner block closes the stream, so that all of the text is on disk before fix-qdf
        // reads it.
        std::ofstream out(tools::scratch() / "edited.qdf", std::ios::binary);
        out << text;
    }
    const tools::ToolOutput fixed = tools::run_tool("fix-qdf " + tools::shell_quoted(tools::scratch() / "edited.qdf") +
                                                    " > " + tools::shell_quoted(edited) + " 2>&1");
    ASSERT_EQ(fixed.status, 0) << fixed.text;
    std::ifstream in(edited, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // The edit must leave the layers detectable; otherwise the warning below would have nothing to
    // speak about.
    ASSERT_TRUE(has_photoshop_layers(bytes));
    std::vector<std::string> warnings;
    (void)read_photoshop_layers(bytes, psd::ReadOptions{true, false, false, &warnings, {}});
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), kChanged), warnings.end());
}

}  // namespace
}  // namespace velmor::pdf
