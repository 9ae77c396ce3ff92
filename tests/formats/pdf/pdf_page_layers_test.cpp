// PDF pages opened for importing: sniffing, the reader's refusals, page
// probes with their full-page image, the image list, and pages turned into
// layers (shape, image, text and group layers, masks from soft masks and
// clips) from hand-written content, with gray conversion, the event limit
// and the memory budget.

#include "formats/pdf/pdf_gray_sink.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_page_reader.h"
#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_shapes.h"
#include "formats/own_codec_test_support.h"
#include "pdf_test_files.h"

#include "core/model/document_neighbours.h"
#include "core/model/smart_object_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace velmor::pdf {
namespace {

using sample::bytes_of;
using sample::stream_object;
using velmor::test::run_command;
using velmor::test::ScratchFolder;
using velmor::test::shell_quoted;

// One page of the content over resources; objects from 5 as given.
std::string page_file(const std::string& content, const std::string& resources = "<< >>",
                      const std::vector<std::string>& objects = {}, const std::string& box = "[0 0 200 100]") {
    // Objects 1 to 4 are the catalog, the page tree, the page and its content stream, so resources
    // passed in must refer to the extra objects as 5, 6 and so on, in the order of the list.
    sample::PdfText pdf;
    pdf.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R /Resources " + resources + " >>");
    pdf.add(4, stream_object("", content));
    std::uint32_t number = 5;
    for (const std::string& object : objects) {
        pdf.add(number++, object);
    }
    // The trailer's /Size is one more than the highest object number. With two extra objects,
    // number has advanced to 7 and the objects are 1 to 6.
    pdf.table("/Size " + std::to_string(number) + " /Root 1 0 R");
    return pdf.text;
}

// Goes straight from file text to layers with no file on disk. A refusal leaves this helper as an
// exception, so a test that expects one calls failure_of instead.
VectorReadResult read(const std::string& file, VectorReadOptions options = {}) {
    return read_page_as_vectors(bytes_of(file), options);
}

// Turns the refusal into its message so that tests can compare the exact sentence. An exception
// that does not derive from std::runtime_error passes through and fails the test.
std::string failure_of(const std::string& file, VectorReadOptions options = {}) {
    try {
        (void)read(file, options);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no failure";
}

// Covers the given level alone: a group contributes its own name and not those of its children.
// The order is the document's, bottom layer first.
std::vector<std::string> names_of(const std::vector<Layer>& layers) {
    std::vector<std::string> names;
    for (const Layer& layer : layers) {
        names.push_back(layer.name());
    }
    return names;
}

std::string meta(const Layer& layer, const std::string& key) {
    const auto found = layer.metadata().find(key);
    return found == layer.metadata().end() ? "<none>" : found->second;
}

// A small baseline JPEG made by ImageMagick, once per run.
const std::string& jpeg_bytes() {
    // The lambda runs at the first call and later calls share the result, so comparisons against
    // these bytes refer to the same picture. The check inside is an EXPECT because ASSERT returns
    // without a value, which a lambda returning a string does not allow.
    static const std::string bytes = [] {
        const ScratchFolder folder("velmor-pdf-page-layers-jpeg");
        const std::filesystem::path path = folder / "red.jpg";
        const auto made = run_command("convert -size 8x4 xc:red -quality 95 " + shell_quoted(path) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.text;
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// The extra text lands inside the image dictionary, so it has to be complete key and value pairs
// such as "/SMask 6 0 R". The width and height must stay equal to the 8x4 picture that jpeg_bytes
// makes. Several tests also search the result for "/DeviceRGB" and replace it.
std::string jpeg_object(const std::string& extra = "") {
    return stream_object("/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 8 "
                         "/ColorSpace /DeviceRGB /Filter /DCTDecode " + extra,
                         jpeg_bytes());
}

// Needs the image as the first extra object and a graphics state dictionary as the second.
const std::string kImageResources = "<< /XObject << /Im 5 0 R >> /ExtGState << /A 6 0 R >> >>";

TEST(PdfPageReader, SniffsTheHeaderWithinTheFirstKilobyte) {
    // Puts the tag after offset blanks and adds ten more behind it, so a refusal comes from the
    // tag's position or spelling and not from the data ending too early.
    const auto at = [](std::size_t offset, std::string_view tag) {
        std::vector<std::uint8_t> bytes(offset, ' ');
        bytes.insert(bytes.end(), tag.begin(), tag.end());
        bytes.resize(bytes.size() + 10, ' ');
        return bytes;
    };
    EXPECT_TRUE(sniff(at(0, "%PDF-1.7")));
    // 1024 is the last offset at which the tag may begin; one byte further, the file is no longer
    // taken for a PDF.
    EXPECT_TRUE(sniff(at(1024, "%PDF-1.7")));
    EXPECT_FALSE(sniff(at(1025, "%PDF-1.7")));
    // The dash belongs to the tag, so a blank in its place is refused even well inside the
    // searched range. The next check shows that the first four characters alone are not enough
    // either.
    EXPECT_FALSE(sniff(at(10, "%PDF 1.7")));
    EXPECT_FALSE(sniff(bytes_of("%PDF")));
    EXPECT_EQ(pdf_extensions(), std::vector<std::string>{"pdf"});
}

TEST(PdfPageReader, RefusesUnreadableAndLockedFiles) {
    try {
        PageReader reader(bytes_of("not a pdf at all"), "");
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "This file is not a readable PDF.");
    }
    // Counting pages answers 0 for unreadable bytes, where constructing a PageReader throws.
    EXPECT_EQ(page_count(bytes_of("not a pdf")), 0);

    const ScratchFolder folder("velmor-pdf-page-reader-locked");
    const std::filesystem::path plain = folder / "plain.pdf";
    const std::filesystem::path locked = folder / "locked.pdf";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before qpdf opens it.
    std::ofstream(plain, std::ios::binary) << page_file("0 0 10 10 re f");
    // qpdf takes the user password first, then the owner password, then the key length in bits.
    const auto made = run_command("qpdf --encrypt secret owner 256 -- " + shell_quoted(plain) + " " +
                                  shell_quoted(locked) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    const std::vector<std::uint8_t> bytes = velmor::test::read_bytes(locked);
    try {
        // A wrong password has to give a different sentence from a damaged file, so that a user
        // can tell that another password may help.
        PageReader reader(bytes, "wrong");
        ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "This PDF is password protected.");
    }
    // With the right password the same bytes import like a plain file: the single filled rectangle
    // becomes one shape layer.
    VectorReadOptions options;
    options.password = "secret";
    const VectorReadResult result = read_page_as_vectors(bytes, options);
    EXPECT_EQ(result.shape_layers, 1);
}

TEST(PdfPageReader, CountsAndSizesPages) {
    const std::string file = page_file("", "<< >>", {}, "[0 0 100 50]");
    EXPECT_EQ(page_count(bytes_of(file)), 1);
    // The last argument scales points to pixels: a box of 100 by 50 at scale 2 gives 200 by 100.
    EXPECT_EQ(page_size_in_pixels(bytes_of(file), 0, 2), (std::pair{200, 100}));
    // The file has one page, so index 1 is just past the end. That index and a negative one both
    // give a zero size instead of an exception.
    EXPECT_EQ(page_size_in_pixels(bytes_of(file), 1, 2), (std::pair{0, 0}));
    EXPECT_EQ(page_size_in_pixels(bytes_of(file), -1, 2), (std::pair{0, 0}));
}

TEST(PdfPageReader, AFullPageJpegBehindABackgroundKeepsItsSourcePage) {
    // The red rectangle fills the whole page and is then covered completely by the image. It
    // therefore neither counts as a path nor stops the image from standing for the page.
    const std::string drawn = "1 0 0 rg 0 0 200 100 re f q 200 0 0 100 0 0 cm /Im Do Q";
    const PageReader reader(bytes_of(page_file(drawn, kImageResources, {jpeg_object(), "<< /ca 0.99 >>"})), "");
    const PageProbe probe = reader.probe_page(0);
    EXPECT_EQ(probe.images, 1);
    EXPECT_EQ(probe.paths, 0);
    ASSERT_NE(probe.source_page, nullptr);
    EXPECT_EQ(probe.source_page->filter, "DCTDecode");
    EXPECT_EQ(probe.source_page->color_space, "/DeviceRGB");
    EXPECT_EQ(probe.source_page->width, 8);
    EXPECT_EQ(probe.source_page->page_width, 200);
    // The stream is handed over byte for byte, still compressed, so the page can be passed on
    // without decoding the JPEG and losing quality.
    EXPECT_EQ(*probe.source_page->data, bytes_of(jpeg_bytes()));
    // These are the six numbers of the cm operator. They map the unit square in which PDF draws an
    // image to 200 by 100 points, which is exactly the page box.
    EXPECT_EQ(probe.source_page->placement, (std::array<double, 6>{200, 0, 0, 100, 0, 0}));

    struct Case {
        const char* name;
        std::string content;
        std::string image_extra;
    };
    // Each case breaks one condition for a source page: the image must be drawn opaque, nothing
    // may be painted after it, it must cover the page, and a CMYK image may not have a decode
    // array.
    const std::vector<Case> without = {
        {"drawn at opacity 0.99", "/A gs q 200 0 0 100 0 0 cm /Im Do Q", ""},
        {"followed by text", "q 200 0 0 100 0 0 cm /Im Do Q BT /F 10 Tf (x) Tj ET", ""},
        {"covering half the page", "q 100 0 0 100 0 0 cm /Im Do Q", ""},
        {"with a decode array in CMYK", "q 200 0 0 100 0 0 cm /Im Do Q", "/Decode [1 0 1 0 1 0 1 0]"},
    };
    for (const Case& c : without) {
        std::string image = jpeg_object(c.image_extra);
        if (!c.image_extra.empty()) {
            // "/DeviceRGB" is 10 characters long. Only the dictionary changes; the JPEG data
            // inside stays the same.
            image.replace(image.find("/DeviceRGB"), 10, "/DeviceCMYK");
        }
        const std::string resources =
            "<< /XObject << /Im 5 0 R >> /ExtGState << /A 6 0 R >> /Font << /F 7 0 R >> >>";
        // The cases share one resource dictionary, so the graphics state must be object 6 and the
        // font object 7 even where the content does not use them.
        const PageReader other(bytes_of(page_file(c.content, resources,
                                                  {image, "<< /ca 0.99 >>",
                                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})),
                               "");
        EXPECT_EQ(other.probe_page(0).source_page, nullptr) << c.name;
        // The image is still counted, which shows that the case was refused as a source page and
        // not lost while reading the content.
        EXPECT_EQ(other.probe_page(0).images, 1) << c.name;
    }
    // A page index past the end gives an empty probe and no exception.
    EXPECT_EQ(reader.probe_page(1).images, 0);
}

TEST(PdfPageReader, ListsEachImageOnceAndDecodesIt) {
    // One red and one blue pixel. The length 6 must be passed because the samples contain zero
    // bytes, at which a string built from the bare literal would end.
    const std::string rgb = stream_object(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
        std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    // /Im is drawn twice and /Raw once. The list holds two entries in the order of first use, so
    // repeated drawing does not add an entry.
    const std::string drawn = "q 10 0 0 10 0 0 cm /Im Do /Raw Do /Im Do Q";
    const PageReader reader(
        bytes_of(page_file(drawn, "<< /XObject << /Im 5 0 R /Raw 6 0 R >> >>", {jpeg_object(), rgb})), "");
    const EmbeddedImageIndex& list = reader.images();
    ASSERT_EQ(list.images.size(), 2u);
    EXPECT_TRUE(list.images[0].jpeg);
    EXPECT_FALSE(list.images[1].jpeg);
    EXPECT_EQ(list.skipped, 0);
    const EmbeddedImage jpeg = reader.read_image(0);
    // A JPEG is returned as its original file bytes, while the uncompressed image below comes back
    // as RGBA with alpha 255 filled in.
    EXPECT_EQ(jpeg.jpeg, bytes_of(jpeg_bytes()));
    EXPECT_FALSE(jpeg.has_alpha);
    const EmbeddedImage raw = reader.read_image(1);
    EXPECT_EQ(raw.rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    // Valid indexes are 0 and 1. Reading past the list throws, unlike probing a page that does not
    // exist.
    EXPECT_THROW((void)reader.read_image(2), std::out_of_range);
}

TEST(PdfPageReader, FormatsNumbersWithoutTheLocale) {
    EXPECT_EQ(format_number(std::numeric_limits<double>::quiet_NaN()), "0");
    // The sum is 0.30000000000000004 as a double, so the text must be rounded to fewer digits than
    // a double can hold. Very small values still survive, as 1e-20 below shows, because the
    // rounding is to significant digits and not to decimal places.
    EXPECT_EQ(format_number(0.1 + 0.2), "0.3");
    EXPECT_EQ(format_number(1), "1");
    EXPECT_EQ(format_number(0.5), "0.5");
    EXPECT_EQ(format_number(1e-20), "1e-20");
    EXPECT_EQ(format_number(-2.25), "-2.25");
}

TEST(PdfPageLayers, RefusesWithOneSentence) {
    // A well-formed file whose page tree is empty. It opens without trouble, so the refusal comes
    // from the page count and not from parsing.
    sample::PdfText empty;
    empty.add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    empty.add(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    empty.table("/Size 3 /Root 1 0 R");
    // The same index 5 gives two different sentences: a file without pages is reported as such,
    // before the index is looked at.
    VectorReadOptions far;
    far.page_index = 5;
    EXPECT_EQ(failure_of(empty.text, far), "This PDF has no pages.");
    EXPECT_EQ(failure_of(page_file("0 0 1 1 re f"), far), "The requested PDF page does not exist.");
    // The largest accepted side is 30000 pixels. With default options one point is one pixel, so a
    // box 30001 wide is refused and one 30000 wide, tried next, is imported.
    EXPECT_EQ(failure_of(page_file("0 0 1 1 re f", "<< >>", {}, "[0 0 30001 10]")),
              "This PDF page is too large to import at the chosen resolution.");
    EXPECT_EQ(read(page_file("0 0 1 1 re f", "<< >>", {}, "[0 0 30000 10]")).document.width(), 30000);
    // None of the three paths leaves a mark: the first ends without painting, the second only sets
    // a clip, and the third is filled at opacity 0.004. The requested white background does not
    // count as artwork, so the page is still refused.
    VectorReadOptions white;
    white.white_background = true;
    const std::string invisible = page_file("0 0 0 rg 0 0 10 10 re n 0 0 10 10 re W n /G gs 0 0 5 5 re f",
                                            "<< /ExtGState << /G << /ca 0.004 >> >> >>");
    EXPECT_EQ(failure_of(invisible, white), "This PDF page holds no artwork Velmor could import as shapes or text.");
}

TEST(PdfPageLayers, PathsShadingsAndImagesAreNamedInOrder) {
    // A straight ramp from black at x 0 to white at x 200, which is why two colour stops and an
    // angle of 0 are enough below.
    const std::string shading =
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >>";
    const std::string rgb = stream_object(
        "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB",
        std::string("\xFF\x00\x00\x00\x00\xFF", 6));
    // In drawing order: a filled rectangle, a stroked line, a shading painted over the page, the
    // JPEG and the uncompressed image. Shapes and images are numbered separately, so the names run
    // from Shape 1 to Shape 3 and then start again at Image 1.
    const std::string content =
        "1 0 0 rg 10 10 50 20 re f 0 0 1 RG 4 w 10 60 m 190 60 l S /Sh sh "
        "q 100 0 0 -50 10 80 cm /Im Do Q q 20 0 0 20 0 0 cm /Raw Do Q";
    VectorReadOptions options;
    options.white_background = true;
    const VectorReadResult result =
        read(page_file(content, "<< /Shading << /Sh 5 0 R >> /XObject << /Im 6 0 R /Raw 7 0 R >> >>",
                       {shading, jpeg_object(), rgb}),
             options);
    const std::vector<Layer>& layers = result.document.layers();
    EXPECT_EQ(names_of(layers),
              (std::vector<std::string>{"Background", "Shape 1", "Shape 2", "Shape 3", "Image 1", "Image 2"}));
    EXPECT_EQ(result.shape_layers, 3);
    EXPECT_EQ(result.image_layers, 2);
    EXPECT_FALSE(result.lossy);
    // Unscaled import keeps 72 pixels per inch, one for each PDF point.
    EXPECT_EQ(result.document.print_settings().horizontal_resolution, 72);
    ASSERT_TRUE(result.document.active_layer_id().has_value());
    // The background lies at index 0 and must not be the layer that the user starts with.
    EXPECT_NE(*result.document.active_layer_id(), layers[0].id());

    // Fill, stroke and shading as vector content with their rendered pixels.
    ASSERT_NE(layers[1].vector_shape(), nullptr);
    EXPECT_EQ(layers[1].vector_shape()->fill.color, (RgbColor{255, 0, 0}));
    // PDF measures y upwards from the bottom and the canvas downwards from the top. The rectangle
    // spans y 10 to 30 on a page 100 high, so its top edge is at 100 - 30 = 70.
    EXPECT_EQ(layers[1].bounds(), (Rect{10, 70, 50, 20}));
    EXPECT_EQ(meta(layers[1], "velmor.vector.shape"), "1");
    EXPECT_TRUE(layers[2].vector_shape()->stroke.enabled);
    EXPECT_EQ(layers[2].vector_shape()->fill.kind, VectorFillKind::none);
    EXPECT_EQ(layers[3].vector_shape()->fill.kind, VectorFillKind::gradient);
    EXPECT_EQ(layers[3].vector_shape()->fill.gradient.definition.color_stops.size(), 2u);
    EXPECT_EQ(layers[3].vector_shape()->fill.gradient.angle_degrees, 0.0f);

    // An image layer stores the key of its source in its metadata; the bytes themselves are in the
    // document's smart object store. The pointer returned refers into result, which must outlive
    // it.
    const auto source_of = [&](const Layer& layer) {
        return result.document.metadata().smart_object_store.find(meta(layer, "velmor.smart_object"));
    };
    const SmartObjectSource* jpeg = source_of(layers[4]);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->name, "Image 1.jpg");
    EXPECT_EQ(jpeg->file_type, "JPEG");
    // The JPEG is embedded as the file it was, not encoded again.
    EXPECT_EQ(*jpeg->bytes, bytes_of(jpeg_bytes()));
    // The image matrix scales by 100 and -50 and moves by (10, 80) in page
    // space, which is itself flipped into the 100-point-high canvas.
    EXPECT_EQ(layers[4].bounds(), (Rect{10, 20, 100, 50}));
    EXPECT_EQ(meta(layers[4], "velmor.pdf.pending_image_render"), "1");
    // SoLd is the key under which PSD files keep the data of a placed smart object.
    ASSERT_EQ(layers[4].unknown_psd_blocks().size(), 1u);
    EXPECT_EQ(layers[4].unknown_psd_blocks()[0].key, "SoLd");
    const SmartObjectSource* png = source_of(layers[5]);
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->name, "Image 2.png");
    // The type is a code of four characters, so "png" carries a trailing blank. The image has no
    // file format of its own inside the PDF and is therefore stored as a new PNG.
    EXPECT_EQ(png->file_type, "png ");
}

TEST(PdfPageLayers, LossesBecomeNoticesOnce) {
    const std::string pattern = stream_object(
        "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 /Resources << >>",
        "0 0 2 2 re f");
    // The pattern paints three times: two fills, and the stroke of the last rectangle, whose fill
    // is plain blue. All three shapes are kept and the notice appears once.
    const std::string content =
        "/Pattern cs /P scn 0 0 10 10 re f 20 0 10 10 re f /Pattern CS /P SCN 0 0 1 rg 40 0 10 10 re B";
    const VectorReadResult result = read(page_file(content, "<< /Pattern << /P 5 0 R >> >>", {pattern}));
    EXPECT_EQ(result.shape_layers, 3);
    EXPECT_TRUE(result.lossy);
    EXPECT_EQ(std::count(result.notices.begin(), result.notices.end(),
                         std::string("A PDF pattern fill was imported as a flat colour.")),
              1);
}

TEST(PdfPageLayers, TransparencyGroupsFollowTheTable) {
    // The form has no /Resources of its own, so the graphics states named inside it are looked up
    // in the page's resources.
    const auto group_object = [](const std::string& content, bool isolated) {
        return stream_object(std::string("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S "
                                         "/Transparency ") +
                                 (isolated ? "/I true " : "") + ">>",
                             content);
    };
    const std::string resources =
        "<< /XObject << /G 5 0 R >> /ExtGState << /Half << /ca 0.5 >> /Mul << /BM /Multiply >> "
        "/Eight << /ca 0.8 >> /Screen << /BM /Screen >> >> >>";
    struct Case {
        const char* name;
        std::string before;  // the state the group is drawn in
        std::string inside;
        bool isolated;
        std::vector<std::string> names;
        float opacity;        // of the top layer
        BlendMode blend;      // of the top layer
    };
    const std::string one = "/Eight gs 0 0 10 10 re f";
    const std::string two = "0 0 10 10 re f 20 0 10 10 re f";
    const std::string multiply = "/Mul gs 0 0 10 10 re f";
    // A group is kept only where folding would change the picture. Opacity 0.5 over one layer at
    // 0.8 folds to 0.4, but over two layers it needs a group. Two blend modes, such as screen over
    // multiply, do not fit in one layer. An isolated group around a multiply layer must stay,
    // because it keeps the multiply from reaching what lies beneath. A plain group over normal
    // layers disappears.
    const std::vector<Case> cases = {
        {"half opacity over one normal layer", "/Half gs", one, false, {"Shape 1"}, 0.4f, BlendMode::normal},
        {"half opacity over two layers", "/Half gs", two, false, {"Group 1"}, 0.5f, BlendMode::normal},
        {"plain isolated over a multiply layer", "", multiply, true, {"Group 1"}, 1.0f, BlendMode::normal},
        {"plain over normal layers", "", two, true, {"Shape 1", "Shape 2"}, 1.0f, BlendMode::normal},
        {"multiply over one normal layer", "/Mul gs", one, false, {"Shape 1"}, 0.8f, BlendMode::multiply},
        {"screen over a multiply layer", "/Screen gs", multiply, false, {"Group 1"}, 1.0f, BlendMode::screen},
        {"half, not isolated, over a multiply layer", "/Half gs", multiply, false, {"Shape 1"}, 0.5f,
         BlendMode::multiply},
        {"half, isolated, over a multiply layer", "/Half gs", multiply, true, {"Group 1"}, 0.5f,
         BlendMode::normal},
        {"an empty group", "/Half gs", "", false, {}, 0, BlendMode::normal},
    };
    for (const Case& c : cases) {
        // The small rectangle after the group keeps the page from being refused as empty in the
        // last case and marks where the group's layers end.
        const std::string content = c.before + " /G Do 0 0 0 rg 100 0 5 5 re f";
        const VectorReadResult result = read(page_file(content, resources, {group_object(c.inside, c.isolated)}));
        std::vector<std::string> names = names_of(result.document.layers());
        ASSERT_FALSE(names.empty()) << c.name;
        names.pop_back();  // the marker after the group
        EXPECT_EQ(names, c.names) << c.name;
        if (!c.names.empty()) {
            // The marker is the last layer, so the topmost layer that came from the group is one
            // below it.
            const Layer& top = result.document.layers()[result.document.layers().size() - 2];
            EXPECT_FLOAT_EQ(top.opacity(), c.opacity) << c.name;
            EXPECT_EQ(top.blend_mode(), c.blend) << c.name;
        }
    }
}

TEST(PdfPageLayers, SoftMasksBecomeLayerMasks) {
    // The mask is a square of 40 points painted at half opacity. It is used as an alpha mask, so
    // the opacity counts and the black colour does not.
    const std::string mask_group = stream_object(
        "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /CS /DeviceGray >> "
        "/Resources << /ExtGState << /H << /ca 0.5 >> >> >>",
        "/H gs 0 g 50 20 40 40 re f");
    // A mask group that contains text cannot be turned into a layer mask here, and the last part
    // of the test depends on that.
    const std::string text_group =
        stream_object("/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >>",
                      "BT /F 10 Tf 10 10 Td (Hi) Tj ET");
    const std::string resources =
        "<< /ExtGState << /Alpha << /SMask << /S /Alpha /G 5 0 R >> >> "
        "/Text << /SMask << /S /Luminosity /G 6 0 R >> >> /H << /ca 0.5 >> >> "
        "/Font << /F 7 0 R >> >>";
    const std::vector<std::string> objects = {mask_group, text_group,
                                              "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};

    const VectorReadResult one = read(page_file("/Alpha gs 0 0 200 100 re f", resources, objects));
    ASSERT_EQ(one.document.layers().size(), 1u);
    const std::optional<LayerMask>& mask = one.document.layers()[0].mask();
    ASSERT_TRUE(mask.has_value());
    // The mask is cut down to the painted square: y runs from 20 to 60 on a page 100 high, so the
    // top is at 40. Outside these bounds the default colour 0 applies and hides the layer.
    EXPECT_EQ(mask->bounds, (Rect{50, 40, 40, 40}));
    EXPECT_EQ(mask->default_color, 0);
    // The coordinates are relative to the mask's own bounds, so this is the middle of the square.
    // Half of 255 is 127.5, which is rounded up to 128.
    EXPECT_EQ(*mask->pixels.pixel(20, 20), 128);

    // Two shapes under the same mask share one group that carries it. The group is pass-through so
    // that gathering the shapes does not change how they blend with what lies below.
    const VectorReadResult two = read(page_file("/Alpha gs 0 0 20 20 re f 30 0 20 20 re f", resources, objects));
    ASSERT_EQ(names_of(two.document.layers()), std::vector<std::string>{"Group 1"});
    EXPECT_EQ(two.document.layers()[0].blend_mode(), BlendMode::pass_through);
    EXPECT_TRUE(two.document.layers()[0].mask().has_value());

    const VectorReadResult text =
        read(page_file("/Text gs 0 0 20 20 re f Q q /Text gs 30 0 20 20 re f", resources, objects));
    // Both shapes survive without their mask. The mask is used twice but reported once.
    EXPECT_EQ(text.shape_layers, 2);
    EXPECT_FALSE(text.document.layers()[0].mask().has_value());
    EXPECT_TRUE(text.lossy);
    EXPECT_EQ(std::count(text.notices.begin(), text.notices.end(),
                         std::string("A PDF soft mask was not applied; the affected artwork imported without it.")),
              1);
}

TEST(PdfPageLayers, ClipsBecomeVectorMasks) {
    // The fill covers the page but the clip leaves a square of 50 points. The clip stays editable
    // as a vector mask on the layer, together with its rendered form, and is not cut into the
    // shape.
    const VectorReadResult result = read(page_file("10 10 50 50 re W n 0 0 200 100 re f"));
    ASSERT_EQ(result.document.layers().size(), 1u);
    const LayerVectorMask* mask = result.document.layers()[0].vector_mask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->path.subpaths.size(), 1u);
    EXPECT_FALSE(mask->raster.empty());
}

TEST(PdfPageLayers, TextRunsBecomeTextLayers) {
    const std::string resources =
        "<< /Font << /W 5 0 R /H << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>";
    const std::string widths = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 126 "
                               "/Widths [" + [] {
                                   // The range from 32 to 126 needs 95 entries. At 500 thousandths
                                   // each, a character is half the font size wide, which makes the
                                   // positions below easy to compute.
                                   std::string w;
                                   for (int i = 32; i <= 126; ++i) {
                                       w += "500 ";
                                   }
                                   return w;
                               }() + "] >>";
    // Hello and World follow each other without a gap and become one layer. The -1000 in the array
    // moves ahead by a full font size, which splits Split from Here. Render mode 3 paints nothing,
    // so Hidden gives no layer. The mode outlasts ET, so the last block must set it back to 0
    // before its blanks, which become a layer named Text.
    const std::string content =
        "BT 1 0.5 0 rg /W 12.5 Tf 10 50 Td (Hello) Tj (World) Tj ET "
        "BT /W 10 Tf 10 80 Td [(Split) -1000 (Here)] TJ ET "
        "BT 3 Tr /H 10 Tf 10 20 Td (Hidden) Tj ET "
        "BT 0 Tr /H 0.4 Tf 100 20 Td (    ) Tj ET";
    const VectorReadResult result = read(page_file(content, resources, {widths}));
    const std::vector<Layer>& layers = result.document.layers();
    ASSERT_EQ(names_of(layers), (std::vector<std::string>{"HelloWorld", "Split", "Here", "Text"}));
    EXPECT_EQ(result.text_layers, 4);
    const Layer& hello = layers[0];
    EXPECT_EQ(meta(hello, "velmor.text"), "HelloWorld");
    // The size is stored as a whole number, so 12.5 becomes 13. The exact value survives in the
    // matrix checked below.
    EXPECT_EQ(meta(hello, "velmor.text.size"), "13");
    // The green part 0.5 is 127.5 of 255 and rounds to 128, which is 80 in hexadecimal.
    EXPECT_EQ(meta(hello, "velmor.text.color"), "#ff8000");
    EXPECT_EQ(meta(hello, "velmor.text.flow"), "point");
    EXPECT_EQ(meta(hello, "velmor.pdf.pending_text_render"), "1");
    // The negative fourth number turns upright PDF text over for a canvas whose y grows downwards.
    // The baseline at y 50 lands at 100 - 50 = 50.
    EXPECT_EQ(meta(hello, "velmor.pdf.text_xfrm"), "12.5 0 0 -12.5 10 50");
    // Ten characters of 6.25 each, half of 12.5, make 62.5. The starts checked next are the
    // multiples of 6.25 from 0 to 56.25.
    EXPECT_EQ(meta(hello, "velmor.pdf.text_intended_width"), "62.5");
    EXPECT_EQ(meta(hello, "velmor.pdf.text_character_starts"),
              "0 6.25 12.5 18.75 25 31.25 37.5 43.75 50 56.25");
    // The bounds are a single pixel at the start of the baseline and say nothing about the extent
    // of the text, which is still marked as pending.
    EXPECT_EQ(hello.bounds(), (Rect{10, 50, 1, 1}));
    EXPECT_NE(meta(hello, "velmor.text.runs"), "<none>");
    // A font size of 0.4 would round to 0, so it is raised to 1.
    EXPECT_EQ(meta(layers[3], "velmor.text.size"), "1");
    // The bold font is used by the hidden text alone; this layer is set in Times-Roman.
    EXPECT_EQ(meta(layers[1], "velmor.text.bold"), "0");
}

TEST(PdfPageLayers, GraySinkTurnsColoursGray) {
    struct Case {
        RgbColor in;
        std::uint8_t out;
    };
    // The three primaries give 76 + 150 + 28 = 254, yet white must stay 255. The weighted sum
    // therefore has to be rounded once at the end and not channel by channel.
    for (const Case& c : {Case{{255, 0, 0}, 76}, Case{{0, 255, 0}, 150}, Case{{0, 0, 255}, 28},
                          Case{{255, 255, 255}, 255}, Case{{0, 0, 0}, 0}}) {
        EXPECT_EQ(gray_color(c.in), (RgbColor{c.out, c.out, c.out}));
    }
    VectorReadOptions options;
    options.grayscale = true;
    const VectorReadResult result =
        read(page_file("1 0 0 rg 0 0 10 10 re f q 8 0 0 4 20 0 cm /Im Do Q", "<< /XObject << /Im 5 0 R >> >>",
                       {jpeg_object()}),
             options);
    ASSERT_EQ(result.document.layers().size(), 2u);
    EXPECT_EQ(result.document.layers()[0].vector_shape()->fill.color, (RgbColor{76, 76, 76}));
    const SmartObjectSource* source = result.document.metadata().smart_object_store.find(
        meta(result.document.layers()[1], "velmor.smart_object"));
    ASSERT_NE(source, nullptr);
    // Without the gray option a JPEG keeps its own file bytes. Those hold colour, so the converted
    // picture has to be stored as a PNG.
    EXPECT_EQ(source->file_type, "png ");
}

TEST(PdfPageLayers, StrokeSettingsReachTheShape) {
    const VectorReadResult result =
        read(page_file("/S gs 1 0 0 RG 0 w [2 1] 0 d 10 10 m 100 10 l S", "<< /ExtGState << /S << /CA 1.5 >> >> >>"));
    ASSERT_EQ(result.document.layers().size(), 1u);
    const Layer& layer = result.document.layers()[0];
    const VectorStroke& stroke = layer.vector_shape()->stroke;
    // PDF's line width 0 means the thinnest line a device can draw. The shape needs a real width,
    // so it gets 0.01.
    EXPECT_DOUBLE_EQ(stroke.width, 0.01);
    ASSERT_EQ(stroke.dashes.size(), 2u);
    // Dashes are stored as multiples of the stroke width, so the dash of 2 becomes 2 / 0.01 = 200.
    // Changing the smallest width changes this number as well.
    EXPECT_DOUBLE_EQ(stroke.dashes[0], 200);
    // The opacity of 1.5 in the file is limited to 1.
    EXPECT_DOUBLE_EQ(stroke.opacity, 1);
    EXPECT_FLOAT_EQ(layer.opacity(), 1);
}

TEST(PdfPageLayers, TheEventLimitIsNoticedAndLossy) {
    std::string content;
    for (int i = 0; i < 5; ++i) {
        content += "0 0 10 10 re f ";
    }
    const std::optional<File> file = File::open(bytes_of(page_file(content)), nullptr);
    ASSERT_TRUE(file.has_value());
    // Counts paths and collects notices without building layers, so the limit is tested on the
    // content reader alone.
    struct Count final : ContentSink {
        int paths = 0;
        std::vector<std::string> notices;
        void on_path(const PaintedPath&) override { ++paths; }
        void on_text(const TextRun&) override {}
        void on_image(const PlacedImage&) override {}
        void on_shading(std::shared_ptr<const ResolvedShading>, const VectorPath&) override {}
        void on_notice(const std::string& notice) override { notices.push_back(notice); }
    } sink;
    ContentOptions options;
    options.max_items = 3;
    // The content uses no named resources, so a null object is enough in their place.
    execute_content(*file, bytes_of(content), null_object(), options, sink);
    // The first three of the five rectangles are delivered. Reaching the limit ends the page with
    // a notice and not with an exception, so what was already read is kept.
    EXPECT_EQ(sink.paths, 3);
    EXPECT_EQ(sink.notices,
              std::vector<std::string>{
                  "This PDF page has more objects than Velmor imports (3); the rest were left out."});
    // The notice is recognised by its wording, whatever the number in it. A change to the sentence
    // has to keep item_limit_notice and is_item_limit_notice in step.
    EXPECT_TRUE(is_item_limit_notice(item_limit_notice(200000)));
    EXPECT_EQ(item_limit_notice(200000),
              "This PDF page has more objects than Velmor imports (200000); the rest were left out.");
}

TEST(PdfPageLayers, RenderingPastTheMemoryBudgetFailsWhole) {
    VectorReadOptions options;
    // The fill covers 200 x 100 = 20,000 pixels, far more than this budget can hold. The import
    // throws and does not return a document with layers left out.
    options.memory_budget = 1000;
    EXPECT_EQ(failure_of(page_file("0 0 200 100 re f"), options),
              "This PDF page needs more memory than the import allows.");
    options.memory_budget = 10'000'000;
    EXPECT_EQ(read(page_file("0 0 200 100 re f"), options).shape_layers, 1);
}

TEST(PdfShapes, PngOfOneRedPixelReadsBack) {
    const std::vector<std::uint8_t> png = formats::encode_png_rgba8(std::vector<std::uint8_t>{255, 0, 0, 255}, 1, 1);
    ASSERT_FALSE(png.empty());
    // One RGBA pixel needs four bytes. A buffer whose length does not match the given size yields
    // an empty result, not an exception.
    EXPECT_TRUE(formats::encode_png_rgba8(std::vector<std::uint8_t>{1, 2, 3}, 1, 1).empty());
    const ScratchFolder folder("velmor-pdf-png-rgba8");
    const std::filesystem::path path = folder / "red.png";
    // Writing through a temporary closes the file at the end of the statement, so the next step
    // reads it complete.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
    const velmor::test::Rgba read_back = velmor::test::magick_rgba(path);
    EXPECT_EQ(read_back.width, 1);
    EXPECT_EQ(read_back.pixels, (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST(PdfShapes, GradientGeometryFromShadings) {
    ResolvedShading shading;
    // Builds 17 evenly spaced samples of a straight ramp, for instance 128 at i = 8, where 127.5
    // is rounded up. The samples between the ends add nothing, so they are reduced to two stops
    // below.
    for (int i = 0; i <= 16; ++i) {
        const auto v = static_cast<std::uint8_t>(std::lround(i * 255.0 / 16));
        shading.stops.emplace_back(i / 16.0, RgbColor{v, v, v});
    }
    shading.x0 = 0;
    shading.y0 = 50;
    shading.x1 = 100;
    shading.y1 = 50;
    const VectorFill across = gradient_fill_from_shading(shading, Rect{0, 0, 100, 100});
    // The axis runs from the left edge to the right edge through the middle of the bounds, which
    // gives no rotation, full scale and no offset.
    EXPECT_FLOAT_EQ(across.gradient.angle_degrees, 0);
    EXPECT_FLOAT_EQ(across.gradient.scale, 1);
    EXPECT_FLOAT_EQ(across.gradient.offset_x_percent, 0);
    EXPECT_EQ(across.gradient.definition.color_stops.size(), 2u);
    shading.x0 = 50;
    shading.y0 = 100;
    shading.x1 = 50;
    shading.y1 = 0;
    // The axis now runs from y 100 to y 0. Canvas y grows downwards, so the gradient points up,
    // and that is 90 degrees.
    EXPECT_FLOAT_EQ(gradient_fill_from_shading(shading, Rect{0, 0, 100, 100}).gradient.angle_degrees, 90);
    // An empty path means that the shading is not limited to a shape, so a rectangle the size of
    // the canvas takes its place. Anchor 2 is the corner opposite the origin.
    const VectorShapeContent whole = shape_content_from_shading(shading, VectorPath{}, Rect{0, 0, 200, 100});
    ASSERT_EQ(whole.path.subpaths.size(), 1u);
    EXPECT_EQ(whole.path.subpaths[0].anchors[2].x, 200);
    EXPECT_EQ(whole.path.subpaths[0].anchors[2].y, 100);
}

TEST(PdfShapes, LayerAndStrokeOpacity) {
    PaintedPath path;
    // A triangle with straight edges: the three coordinate pairs of each anchor are the same
    // point.
    path.path.subpaths.push_back(PathSubpath{{PathAnchor{0, 0, 0, 0, 0, 0}, PathAnchor{10, 0, 10, 0, 10, 0},
                                              PathAnchor{10, 10, 10, 10, 10, 10}}});
    path.fill = true;
    // At 0.004 the fill counts as invisible, and with no stroke beside it there is nothing to make
    // a shape from.
    path.fill_paint.alpha = 0.004;
    EXPECT_FALSE(shape_content_from_painted_path(path, Rect{0, 0, 10, 10}).has_value());
    path.fill_paint.alpha = 0.005;
    EXPECT_DOUBLE_EQ(shape_layer_opacity(path), 0.005);
    path.fill_paint.alpha = 0.5;
    path.stroke = true;
    path.stroke_paint.alpha = 0.25;
    // The layer takes the fill's opacity of 0.5, which also dims the stroke. The stroke therefore
    // stores 0.25 / 0.5 = 0.5, and the two multiply back to the 0.25 asked for.
    EXPECT_DOUBLE_EQ(shape_content_from_painted_path(path, Rect{0, 0, 10, 10})->stroke.opacity, 0.5);
    path.fill = false;
    EXPECT_DOUBLE_EQ(shape_layer_opacity(path), 0.25);
    // Without a fill the layer takes the stroke's own 0.25, and the stroke itself must be 1 or it
    // would be dimmed twice.
    EXPECT_DOUBLE_EQ(shape_content_from_painted_path(path, Rect{0, 0, 10, 10})->stroke.opacity, 1);
}

}  // namespace
}  // namespace velmor::pdf

namespace velmor::pdf {
namespace {

TEST(PdfPageReader, UndecodableImagesCountTheirCoverage) {
    const std::string jbig2 = sample::stream_object(
        "/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 1 /ColorSpace /DeviceGray "
        "/Filter /JBIG2Decode",
        "jbig2");
    const std::string resources = "<< /XObject << /J 5 0 R /Im 6 0 R >> >>";
    // The undecodable image covers the left 100 of 200 points and the JPEG the right half, hence
    // the coverage of 0.5.
    const PageReader half(sample::bytes_of(page_file("q 100 0 0 100 0 0 cm /J Do Q q 100 0 0 100 100 0 cm /Im Do Q",
                                                     resources, {jbig2, jpeg_object()})),
                          "");
    const PageProbe probe = half.probe_page(0);
    EXPECT_EQ(probe.images, 2);
    EXPECT_EQ(probe.undecodable_images, 1);
    EXPECT_DOUBLE_EQ(probe.undecodable_coverage, 0.5);
    // The image list leaves out what cannot be decoded but counts it, so the two numbers add up to
    // the images of the page.
    EXPECT_EQ(half.images().skipped, 1);
    EXPECT_EQ(half.images().images.size(), 1u);

    // The image reaches beyond the page on all sides. Only the part on the page counts, so the
    // coverage is 1 and not the 8 that 400 x 400 over 200 x 100 would give.
    const PageReader larger(
        sample::bytes_of(page_file("q 400 0 0 400 -10 -10 cm /J Do Q", resources, {jbig2, jpeg_object()})), "");
    EXPECT_DOUBLE_EQ(larger.probe_page(0).undecodable_coverage, 1);
    EXPECT_EQ(larger.probe_page(0).source_page, nullptr);
}

TEST(PdfPageReader, SourcePageColourSpacesAndDecode) {
    const std::string drawn = "q 200 0 0 100 0 0 cm /Im Do Q";
    // The image is object 5 and the additional objects start at 6. The reader is destroyed when
    // the lambda returns, so a probe must keep the data of its source page alive by itself.
    const auto probe_with = [&](const std::string& image, const std::vector<std::string>& more = {}) {
        std::vector<std::string> objects = {image};
        objects.insert(objects.end(), more.begin(), more.end());
        return PageReader(sample::bytes_of(page_file(drawn, "<< /XObject << /Im 5 0 R >> >>", objects)), "")
            .probe_page(0);
    };
    // An inverting decode array with a pair for each of the three components. Here it is carried
    // along with the source page, while the CMYK case in the earlier test is refused.
    std::string icc = jpeg_object("/Decode [1 0 1 0 1 0]");
    icc.replace(icc.find("/DeviceRGB"), 10, "[/ICCBased 6 0 R]");
    const PageProbe with_icc = probe_with(icc, {sample::stream_object("/N 3", "profile bytes")});
    ASSERT_NE(with_icc.source_page, nullptr);
    // The reference to the profile object is dropped from the text, because object numbers mean
    // nothing outside this file. The component count and the profile bytes travel in their own
    // fields.
    EXPECT_EQ(with_icc.source_page->color_space, "[/ICCBased]");
    EXPECT_EQ(with_icc.source_page->icc_components, 3);
    EXPECT_EQ(with_icc.source_page->decode, "[1 0 1 0 1 0]");
    EXPECT_EQ(std::string(with_icc.source_page->icc_profile->begin(), with_icc.source_page->icc_profile->end()),
              "profile bytes");

    std::string without = jpeg_object();
    // Removes the 22 characters of the key and its value. A JPEG without a colour space in its
    // dictionary is not accepted as a source page.
    without.replace(without.find("/ColorSpace /DeviceRGB"), 22, "");
    EXPECT_EQ(probe_with(without).source_page, nullptr);
    // A soft mask makes the image partly transparent, so the JPEG bytes alone would no longer show
    // the page.
    std::string masked = jpeg_object("/SMask 6 0 R");
    EXPECT_EQ(probe_with(masked, {sample::stream_object("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                                                        "/ColorSpace /DeviceGray",
                                                        "\x80")})
                  .source_page,
              nullptr);
}

TEST(PdfPageLayers, TextRunDetails) {
    const std::string resources = "<< /Font << /W 5 0 R >> >>";
    std::string w;
    for (int i = 32; i <= 126; ++i) {
        w += "500 ";
    }
    const std::string widths = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /FirstChar 32 /LastChar 126 "
                               "/Widths [" + w + "] /Encoding /WinAnsiEncoding >>";
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> names;
    };
    // Text appears if its render mode paints something visible, by fill or by stroke. Names are
    // cut at 32 bytes: 26 letters, a blank and five more letters in the third case. The octal 351
    // in the last case is an accented e in the WinAnsi encoding that the font declares.
    const std::vector<Case> cases = {
        {"stroke only with a visible stroke", "BT 1 Tr 1 0 0 RG /W 10 Tf 10 10 Td (Outline) Tj ET", {"Outline"}},
        {"filled with an invisible fill", "/G gs BT /W 10 Tf 10 10 Td (Gone) Tj ET", {}},
        {"a long line", "BT /W 10 Tf 10 10 Td (abcdefghijklmnopqrstuvwxyz abcdefghijklmn) Tj ET",
         {"abcdefghijklmnopqrstuvwxyz abcde"}},
        // 31 ASCII bytes and then a two-byte letter: the name keeps it whole.
        {"a long line with a letter across byte 32",
         "BT /W 10 Tf 10 10 Td (abcdefghijklmnopqrstuvwxyz abcd\351fgh) Tj ET",
         {"abcdefghijklmnopqrstuvwxyz abcd\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        // The rectangle before the text gives every page some artwork; without it the case with
        // the invisible fill would be refused and not return an empty list.
        const std::string file =
            page_file("0 0 1 1 re f " + c.content, "<< /Font << /W 5 0 R >> /ExtGState << /G << /ca 0 >> >> >>",
                      {widths});
        std::vector<std::string> names = names_of(read(file).document.layers());
        names.erase(names.begin());  // the marker before the text
        EXPECT_EQ(names, c.names) << c.name;
    }
    const VectorReadResult outline =
        read(page_file("BT 1 Tr 1 0 0 RG 0 0 1 rg /W 10 Tf 10 10 Td (Outline) Tj ET", resources, {widths}));
    ASSERT_EQ(outline.text_layers, 1);
    // Render mode 1 strokes the letters, so the layer takes the red stroke colour and not the blue
    // fill colour that is also set.
    EXPECT_EQ(meta(outline.document.layers()[0], "velmor.text.color"), "#ff0000");

    // A rise between two letters is a step: two style runs.
    const VectorReadResult raised = read(page_file("BT /W 10 Tf 10 10 Td (a) Tj 2 Ts (b) Tj ET", resources, {widths}));
    // The rise keeps both letters in one layer, but its style runs must differ from those of the
    // same letters set without a rise, read again below for comparison.
    ASSERT_EQ(raised.text_layers, 1);
    const std::string runs = meta(raised.document.layers()[0], "velmor.text.runs");
    EXPECT_NE(runs, "<none>");
    EXPECT_NE(runs, meta(read(page_file("BT /W 10 Tf 10 10 Td (ab) Tj ET", resources, {widths})).document.layers()[0],
                         "velmor.text.runs"));
}

TEST(PdfPageLayers, MoreMaskCases) {
    const std::string empty_group = sample::stream_object(
        "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /CS /DeviceGray >>", "");
    const std::string white = sample::stream_object(
        "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency /CS /DeviceGray >>",
        "1 g 20 20 40 40 re f");
    // Three luminosity masks: an empty group over a white backdrop, a white square over the
    // default black one, and the same square with a transfer function that swaps light and dark.
    const std::string resources =
        "<< /ExtGState << /Empty << /SMask << /S /Luminosity /G 5 0 R /BC [1] >> >> "
        "/White << /SMask << /S /Luminosity /G 6 0 R >> >> "
        "/Transfer << /SMask << /S /Luminosity /G 6 0 R /TR 7 0 R >> >> >> >>";
    const std::vector<std::string> objects = {empty_group, white,
                                              "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"};
    const VectorReadResult empty = read(page_file("/Empty gs 0 0 200 100 re f", resources, objects));
    const std::optional<LayerMask>& blank = empty.document.layers()[0].mask();
    ASSERT_TRUE(blank.has_value());
    // Nothing is painted in the group, so the white backdrop shows everywhere. One pixel is enough
    // for that, with a default colour of 255 for the rest of the page.
    EXPECT_EQ(blank->bounds, (Rect{0, 0, 1, 1}));
    EXPECT_EQ(blank->default_color, 255);
    EXPECT_EQ(*blank->pixels.pixel(0, 0), 255);

    const VectorReadResult lit = read(page_file("/White gs 0 0 200 100 re f", resources, objects));
    const std::optional<LayerMask>& window = lit.document.layers()[0].mask();
    ASSERT_TRUE(window.has_value());
    // The square spans y 20 to 60, so its top is at 100 - 60 = 40. With no backdrop colour given,
    // the outside is black and hides the layer.
    EXPECT_EQ(window->bounds, (Rect{20, 40, 40, 40}));
    EXPECT_EQ(window->default_color, 0);
    EXPECT_EQ(*window->pixels.pixel(10, 10), 255);

    // A masked group drawn under a mask: its one layer already has a mask,
    // so the outer mask goes on a pass-through group around it.
    std::vector<std::string> with_form = objects;
    with_form.push_back(sample::stream_object(
        "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Group << /S /Transparency >> "
        "/Resources << /ExtGState << /W2 << /SMask << /S /Luminosity /G 6 0 R >> >> >> >>",
        "/W2 gs 0 0 200 100 re f"));
    // Cuts the final closing brackets off the dictionary, adds the form entry and closes it again.
    // The form is object 8 because three objects come before it.
    const std::string form_resources = resources.substr(0, resources.size() - 2) + "/XObject << /Fm 8 0 R >> >>";
    const VectorReadResult twice = read(page_file("/White gs /Fm Do", form_resources, with_form));
    ASSERT_EQ(names_of(twice.document.layers()), std::vector<std::string>{"Group 1"});
    const Layer& outer = twice.document.layers()[0];
    EXPECT_EQ(outer.blend_mode(), BlendMode::pass_through);
    EXPECT_TRUE(outer.mask().has_value());
    ASSERT_EQ(outer.children().size(), 1u);
    EXPECT_TRUE(outer.children()[0].mask().has_value());
    // Nesting the two masks keeps both, so nothing is reported as lost.
    EXPECT_FALSE(twice.lossy);

    const VectorReadResult transfer = read(page_file("/Transfer gs 0 0 200 100 re f", resources, objects));
    // A mask with this transfer function is left out, because applying it without the function
    // would show exactly the parts meant to be hidden.
    EXPECT_FALSE(transfer.document.layers()[0].mask().has_value());
    EXPECT_TRUE(transfer.lossy);
}

TEST(PdfPageLayers, GrayKeepsTheSharedShadingAndReportsUndecodableJpegs) {
    ResolvedShading shading;
    shading.stops = {{0, RgbColor{255, 0, 0}}, {1, RgbColor{0, 0, 255}}};
    // The same shading object is given to the sink directly and as the paint of a path. Others may
    // hold it too, so the sink has to convert a copy.
    const auto shared = std::make_shared<const ResolvedShading>(shading);
    struct Keep final : ContentSink {
        std::vector<std::shared_ptr<const ResolvedShading>> shadings;
        std::vector<PaintedPath> paths;
        std::vector<PlacedImage> images;
        std::vector<std::string> notices;
        void on_path(const PaintedPath& path) override { paths.push_back(path); }
        void on_text(const TextRun&) override {}
        void on_image(const PlacedImage& image) override { images.push_back(image); }
        void on_shading(std::shared_ptr<const ResolvedShading> s, const VectorPath&) override {
            shadings.push_back(std::move(s));
        }
        void on_notice(const std::string& notice) override { notices.push_back(notice); }
    } inner;
    GraySink gray(inner);
    gray.on_shading(shared, VectorPath{});
    // A null shading must pass through as null and not be dereferenced; the inner sink still
    // receives the call.
    gray.on_shading(nullptr, VectorPath{});
    PaintedPath path;
    path.fill_paint.kind = PaintKind::shading_pattern;
    path.fill_paint.shading = shared;
    gray.on_path(path);
    // The caller's shading is still red, while the copy handed on is gray. The path below gets a
    // converted copy too, so its pointer differs from the shared one.
    EXPECT_EQ(shared->stops[0].second, (RgbColor{255, 0, 0}));
    ASSERT_EQ(inner.shadings.size(), 2u);
    EXPECT_EQ(inner.shadings[0]->stops[0].second, (RgbColor{76, 76, 76}));
    EXPECT_EQ(inner.shadings[1], nullptr);
    EXPECT_NE(inner.paths[0].fill_paint.shading, shared);
    EXPECT_EQ(inner.paths[0].fill_paint.shading->stops[1].second, (RgbColor{28, 28, 28}));

    // The encoded bytes hold no picture, so decoding fails. The image is passed on unchanged with
    // a notice, because a coloured image is better than a missing one.
    PlacedImage broken;
    broken.encoding = static_cast<int>(FilterKind::dct);
    broken.encoded = {0xFF, 0xD8, 0xFF, 0xD9};
    gray.on_image(broken);
    // Only the three pixel values are set. The image comes out as it went in and adds no second
    // notice.
    PlacedImage tiny;
    tiny.pixels = {255, 0, 0};
    gray.on_image(tiny);
    ASSERT_EQ(inner.images.size(), 2u);
    EXPECT_EQ(inner.images[0].encoding, static_cast<int>(FilterKind::dct));
    EXPECT_EQ(inner.notices, std::vector<std::string>{"A PDF image could not be made gray and kept its colors."});
    EXPECT_EQ(inner.images[1].pixels, (std::vector<std::uint8_t>{255, 0, 0}));
}

}  // namespace
}  // namespace velmor::pdf

namespace velmor::pdf {
namespace {

// Coordinates that are not finite or far off the page neither crash nor
// stop the page: what can be drawn is, the rest is left out.
TEST(PdfPageLayers, WildCoordinatesAreSurvived) {
    // Each page ends with an ordinary rectangle, so at least one shape must remain whatever
    // becomes of the wild part. The cases reach paths, fills, the matrix, a clip, and an image
    // flattened to nothing by a matrix of zeros.
    const std::vector<std::string> contents = {
        "nan nan m 10 10 l S 0 0 5 5 re f",
        "1e300 0 m -1e300 1e300 l 0 -1e300 l f 0 0 5 5 re f",
        "1e30 0 0 1e30 0 0 cm 0 0 1 1 re f Q 0 0 5 5 re f",
        "inf inf inf inf re W n 0 0 5 5 re f",
        "q 0 0 0 0 0 0 cm /Im Do Q 0 0 5 5 re f",
    };
    for (const std::string& content : contents) {
        const std::string file = page_file(content, "<< /XObject << /Im 5 0 R >> >>", {jpeg_object()});
        // Catching the refusal inside the loop names the content that caused it and lets the
        // remaining cases run.
        try {
            const VectorReadResult result = read(file);
            EXPECT_GE(result.shape_layers, 1) << content;
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << content << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace velmor::pdf

namespace velmor::pdf {
namespace {

TEST(PdfPageReader, JpegAlphaAndJpxSourcePages) {
    // The mask has the size of the JPEG, so it needs 8 x 4 = 32 samples of one byte.
    const auto smask = [](const std::string& samples) {
        return sample::stream_object("/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 8 "
                                     "/ColorSpace /DeviceGray",
                                     samples);
    };
    const std::string drawn = "q 10 0 0 10 0 0 cm /Im Do Q";
    const std::string resources = "<< /XObject << /Im 5 0 R >> >>";
    const PageReader opaque(
        sample::bytes_of(page_file(drawn, resources, {jpeg_object("/SMask 6 0 R"), smask(std::string(32, '\xFF'))})),
        "");
    ASSERT_EQ(opaque.images().images.size(), 1u);
    // The list reports that a mask exists without judging its samples. Reading the image then
    // finds them all at 255 and drops the alpha, so has_mask may be true where has_alpha is false.
    EXPECT_TRUE(opaque.images().images[0].has_mask);
    const EmbeddedImage solid = opaque.read_image(0);
    EXPECT_FALSE(solid.jpeg.empty());
    EXPECT_TRUE(solid.alpha.empty());
    EXPECT_FALSE(solid.has_alpha);
    const PageReader faded(
        sample::bytes_of(page_file(drawn, resources, {jpeg_object("/SMask 6 0 R"), smask(std::string(32, '\x40'))})),
        "");
    // Samples of 64 make the image partly transparent. The JPEG bytes are still returned
    // untouched, and the alpha comes beside them, one byte for each pixel.
    const EmbeddedImage partly = faded.read_image(0);
    EXPECT_FALSE(partly.jpeg.empty());
    EXPECT_EQ(partly.alpha.size(), 32u);
    EXPECT_TRUE(partly.has_alpha);

    // JPEG 2000 data can describe its own colours, so the dictionary may leave out /ColorSpace.
    // The probe then reports an empty one and still accepts the page, unlike a JPEG without the
    // entry.
    const std::string jpx = sample::stream_object(
        "/Type /XObject /Subtype /Image /Width 8 /Height 4 /BitsPerComponent 8 /Filter /JPXDecode", "jpx data");
    const PageReader page(sample::bytes_of(page_file("q 200 0 0 100 0 0 cm /Im Do Q", resources, {jpx})), "");
    const PageProbe probe = page.probe_page(0);
    ASSERT_NE(probe.source_page, nullptr);
    EXPECT_EQ(probe.source_page->filter, "JPXDecode");
    EXPECT_EQ(probe.source_page->color_space, "");
    // The image counts as undecodable and is missing from the image list, yet it serves as a
    // source page, since handing over the compressed bytes needs no decoding.
    EXPECT_EQ(probe.undecodable_images, 1);
    EXPECT_EQ(page.images().skipped, 1);
    EXPECT_TRUE(page.images().images.empty());
}

}  // namespace
}  // namespace velmor::pdf
