/*
 * Builds small OpenRaster archives, reads them through DocumentIo and compares the layers, pixels,
 * warnings and error texts that come out. The usual path runs from XML text made by image_xml and
 * PNG files on disk through open_archive, or through open_error where a refusal is expected. Tests
 * of limits, sniffing and cancelling write the archive themselves because they need its raw bytes.
 * Elements in the XML run from the top layer down, while document.layers() runs from the bottom
 * up, so index 0 is the last element of the XML.
 */
#include "formats/ora/ora_codec.h"

#include "core/model/sample_access.h"
#include "core/process/work_cancel.h"
#include "formats/builtin_formats.h"
#include "formats/flatten.h"
#include "ora_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace velmor::ora {
namespace {

using test::Bytes;
using test::Rgba;
using test::ScratchFolder;
using test::ora_files::Entry;
using test::ora_files::magick_png;
using test::ora_files::Mimetype;
using test::ora_files::write_archive;

// Wraps the content in the root stack that holds the top-level layers. The attributes replace the
// default text as a whole, so a caller that adds a resolution has to give w and h again. Nothing
// is escaped, which lets the tests pass broken values straight to the reader.
std::string image_xml(const std::string& stack_content, const std::string& image_attributes = R"(w="8" h="6")") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<image version=\"0.0.6\" " + image_attributes + "><stack>" +
           stack_content + "</stack></image>";
}

// Keeps the warnings next to the document they belong to, so one call can be checked for both.
struct Opened {
    Document document;
    std::vector<std::string> warnings;
};

// Packs the archive and reads it back from disk. Exceptions from the reader pass through to the
// caller, which is what open_error relies on.
Opened open_archive(const ScratchFolder& folder, const std::string& xml, const std::vector<Entry>& entries,
                    Mimetype mimetype = Mimetype::stored, const std::string& mimetype_text = "image/openraster") {
    // Counts over all tests in the process, so several archives in one scratch folder get
    // different names (file1.ora, file2.ora) and none overwrites an earlier one.
    static int serial = 0;
    const std::filesystem::path file = folder / ("file" + std::to_string(++serial) + ".ora");
    write_archive(folder, file, xml, entries, mimetype, mimetype_text);
    // The 0 by 0 document just fills the struct, because the warnings vector must exist before the
    // read can write to it. The next line replaces the document.
    Opened opened{Document(0, 0, PixelFormat::rgba8()), {}};
    opened.document = DocumentIo::read_file(file, &opened.warnings);
    return opened;
}

// Gives the message of the exception thrown while opening. A file that opens after all yields "(no
// error)", so an unexpected success shows up as a text mismatch.
std::string open_error(const ScratchFolder& folder, const std::string& xml, const std::vector<Entry>& entries,
                       Mimetype mimetype = Mimetype::stored, const std::string& mimetype_text = "image/openraster") {
    return test::error_of([&] { (void)open_archive(folder, xml, entries, mimetype, mimetype_text); });
}

Rgba pixels_of(const Layer& layer) { return test::rgba_of(layer.pixels()); }

// One tree covers positions, opacity, blend modes, locks, visibility, selection and resolution
// together. The pictures differ in size and content, so a layer given the wrong image fails the
// pixel comparison.
TEST(OraReader, LayerTreeWithPositionsAttributesAndPixelsAsImageMagickWroteThem) {
    const ScratchFolder folder("velmor-ora-tree");
    const Rgba bottom = test::test_picture(8, 6, false, 3);
    const Rgba inner = test::test_picture(3, 2, true, 5);
    const Rgba top = test::test_picture(5, 4, true, 9);
    const std::vector<Entry> entries = {{"data/bottom.png", magick_png(folder, "bottom", bottom)},
                                        {"data/inner.png", magick_png(folder, "inner", inner)},
                                        {"data/top.png", magick_png(folder, "top", top)}};
    const std::string xml = image_xml(
        R"(<layer name="Top" src="data/top.png" x="2.5" y="-1" opacity="0.25" composite-op="svg:multiply" edit-locked="true"/>)"
        R"(<stack name="Folder" visibility="hidden" opacity="0.5" composite-op="krita:linear_burn">)"
        R"(<layer name="Inner" src="data/inner.png" x="4" y="3" selected="true" composite-op="krita:dissolve"/></stack>)"
        R"(<layer name="Bottom" src="data/bottom.png" composite-op="svg:plus"/>)",
        R"(w="8" h="6" xres="150" yres="0.5")");
    const Opened opened = open_archive(folder, xml, entries);
    // The message is evaluated only when the check fails, and then the vector has a first element,
    // so front() never runs on an empty one.
    EXPECT_TRUE(opened.warnings.empty()) << opened.warnings.front();
    const Document& document = opened.document;
    ASSERT_EQ(document.width(), 8);
    ASSERT_EQ(document.height(), 6);
    // The axes are handled separately: xres="150" is kept, while yres="0.5" is not taken over and
    // the vertical value becomes 72.
    EXPECT_EQ(document.print_settings().horizontal_resolution, 150.0);
    EXPECT_EQ(document.print_settings().vertical_resolution, 72.0);
    ASSERT_EQ(document.layers().size(), 3U);

    // Last element in the XML, hence the lowest layer. It has no x or y.
    const Layer& bottom_layer = document.layers()[0];
    EXPECT_EQ(bottom_layer.name(), "Bottom");
    EXPECT_EQ(bottom_layer.blend_mode(), BlendMode::linear_dodge);
    EXPECT_EQ(pixels_of(bottom_layer), bottom);

    const Layer& folder_layer = document.layers()[1];
    EXPECT_EQ(folder_layer.kind(), LayerKind::group);
    EXPECT_FALSE(folder_layer.visible());
    EXPECT_FLOAT_EQ(folder_layer.opacity(), 0.5F);
    EXPECT_EQ(folder_layer.blend_mode(), BlendMode::linear_burn);
    ASSERT_EQ(folder_layer.children().size(), 1U);
    const Layer& inner_layer = folder_layer.children()[0];
    // The position comes from x="4" y="3" and the size from the 3 by 2 PNG, since the XML gives no
    // layer size. The enclosing folder adds no offset.
    EXPECT_EQ(inner_layer.bounds(), (Rect{4, 3, 3, 2}));
    EXPECT_EQ(inner_layer.blend_mode(), BlendMode::dissolve);
    EXPECT_EQ(pixels_of(inner_layer), inner);
    // The selected layer becomes active even though it lies inside a group, and a hidden one at
    // that.
    EXPECT_EQ(document.active_layer_id(), inner_layer.id());

    const Layer& top_layer = document.layers()[2];
    EXPECT_EQ(top_layer.bounds(), (Rect{3, -1, 5, 4}));  // 2.5 rounds away from zero
    EXPECT_FLOAT_EQ(top_layer.opacity(), 0.25F);
    EXPECT_EQ(top_layer.blend_mode(), BlendMode::multiply);
    // edit-locked="true" sets the image pixel lock and no other flag, as the comparison is with
    // the whole flag value.
    EXPECT_EQ(top_layer.lock_flags(), kLayerLockImagePixels);
    EXPECT_EQ(pixels_of(top_layer), top);
}

// Faults in single layers must not stop the file from opening: every element that is a layer or
// group still yields one, and the problems are collected into one sentence per kind.
TEST(OraReader, NamesClippingOperatorsAndImageProblemsAreReportedInGroups) {
    const ScratchFolder folder("velmor-ora-warnings");
    const std::filesystem::path png = magick_png(folder, "dot", test::test_picture(2, 2, false));
    const std::filesystem::path text = folder / "text.txt";
    test::write_bytes(text, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // Eleven layers and groups sit at the top level, so the element at position p from the top,
    // counted from 0, ends up at index 10 - p. "Layer 2" is at position 1 and so becomes top[9],
    // "G" is at position 4 and becomes top[6].
    const std::string xml = image_xml(
        R"(<layer src="data/a.png"/>)"                                         // Layer 1
        R"(<layer src="//data/a.png" composite-op="svg:src-atop"/>)"           // Layer 2, above two layers
        R"(<layer name="N" src="data/a.png" composite-op="svg:dst-in"/>)"      //
        R"(<layer src="data/a.png" composite-op="weird"/>)"                    // Layer 4
        R"(<stack name="G" composite-op="svg:src-atop" isolation="auto"><text/><filter/></stack>)"
        R"(<layer name="Gone" src="data/gone.png"/>)"
        R"(<layer name="Up" src="../a.png"/><layer name="Nothing"/>)"
        R"(<layer name="Text" src="data/text.txt"/>)"
        R"(<layer name="Clip" src="data/a.png" composite-op="svg:src-atop"/><layer name="Base" src="data/a.png"/>)");
    const Opened opened = open_archive(folder, xml, {{"data/a.png", png}, {"data/text.txt", text}});
    const auto& top = opened.document.layers();
    // Stops the test here if the count is off, because the fixed indexes below would otherwise
    // read past the end or hit other layers.
    ASSERT_EQ(top.size(), 11U);
    std::vector<std::string> names;
    // Walks backwards to get the order of the XML. Unnamed layers are numbered by position with
    // named ones counted in: "N" is third, so the next unnamed layer is "Layer 4" and not "Layer
    // 3".
    for (auto layer = top.rbegin(); layer != top.rend(); ++layer) {
        names.push_back(layer->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Layer 1", "Layer 2", "N", "Layer 4", "G", "Gone", "Up", "Nothing",
                                               "Text", "Clip", "Base"}));
    EXPECT_EQ(top[1].name(), "Clip");
    EXPECT_TRUE(top[1].clipped());               // directly above the stack's last layer
    EXPECT_FALSE(top[9].clipped());              // "Layer 2" has more than one layer below
    EXPECT_EQ(top[9].pixels().width(), 2);       // found without its leading slashes
    // isolation="auto" makes the group pass through, although its svg:src-atop operator is also
    // reported as approximated.
    EXPECT_EQ(top[6].blend_mode(), BlendMode::pass_through);
    EXPECT_EQ(top[5].pixels().width(), 0);       // a missing image opens empty
    // The comparison covers the wording, the order of the sentences and the order of names inside
    // each. "Nothing" has no src at all and is reported together with "Up", whose path leaves the
    // archive. The two skipped elements are the text and the filter inside "G".
    EXPECT_EQ(opened.warnings,
              (std::vector<std::string>{
                  "Unknown blend modes opened as Normal: Layer 4 (weird)",
                  "Compositing operators Velmor approximates opened as Normal or unclipped: N (svg:dst-in), "
                  "G (svg:src-atop), Layer 2 (svg:src-atop)",
                  "Layers whose image file is missing opened empty: Gone (data/gone.png)",
                  "Layers whose image could not be read opened empty: Text (data/text.txt: not a readable PNG)",
                  "Layers that point outside the file opened empty: Up, Nothing",
                  "Skipped 2 elements that are not OpenRaster layers or groups (text or filters)"}));
}

// Each refusal is compared as a whole text, so a file turned away for a different reason than the
// intended one fails the test.
TEST(OraReader, RefusesWhatItCannotOpenWithOneSentence) {
    const ScratchFolder folder("velmor-ora-refusals");
    const std::string damaged = "The OpenRaster layer list (stack.xml) is damaged or not valid XML";
    const std::string not_ora = "This file is not an OpenRaster image";
    const std::string too_large = "The OpenRaster file is too large to open";
    std::string nested = "<layer/>";
    // 65 groups inside the root stack are refused. AcceptsLooseMimetypesNestingAndFractionalSizes
    // opens the same shape with 64, and the two together pin the depth limit.
    for (int i = 0; i < 65; ++i) {
        nested = "<stack>" + nested + "</stack>";
    }
    // Beyond ImageMagick's own width limit, so Pillow writes it.
    const std::filesystem::path wide = folder / "wide.png";
    ASSERT_EQ(test::run_command("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                                "Image.new(\"RGBA\", (300001, 1)).save(sys.argv[1])' " +
                                test::shell_quoted(wide))
                  .status,
              0);
    // One refusal: what goes into the archive and the sentence that must come back.
    struct Case {
        std::string xml;
        std::vector<Entry> entries;
        std::string mimetype_text;
        std::string message;
    };
    // The mimetype cases show that a trailing tab and a leading space are both refused. A width of
    // 300001 is too large, but a layer offset of 300001 counts as damage. The canvas of 16385 by
    // 16384 has modest sides and is refused for its area: 268,451,840 pixels, one column more than
    // 16384 squared. In the last case the canvas is the usual 8 by 6 and the layer image alone is
    // too wide.
    const std::vector<Case> cases = {
        {image_xml(""), {}, "image/openraster\t", not_ora},
        {image_xml(""), {}, " image/openraster", not_ora},
        {"<image w=\"8\" h=\"6\"><stack>", {}, "image/openraster", damaged},
        {"<picture w=\"8\" h=\"6\"><stack/></picture>", {}, "image/openraster", damaged},
        {"<image w=\"8\" h=\"6\"/>", {}, "image/openraster", damaged},
        {image_xml("", R"(w="-3" h="6")"), {}, "image/openraster", damaged},
        {image_xml("", R"(w="wide" h="6")"), {}, "image/openraster", damaged},
        {image_xml(R"(<layer x="300001"/>)"), {}, "image/openraster", damaged},
        {image_xml(nested), {}, "image/openraster", damaged},
        {image_xml("", R"(w="300001" h="1")"), {}, "image/openraster", too_large},
        {image_xml("", R"(w="16385" h="16384")"), {}, "image/openraster", too_large},
        {image_xml(R"(<layer src="w.png"/>)"), {{"w.png", wide}}, "image/openraster", too_large},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(open_error(folder, c.xml, c.entries, Mimetype::stored, c.mimetype_text), c.message) << c.xml;
    }
    // Three bytes are too few for the four-byte signature of a zip entry, so this does not count
    // as OpenRaster at all. The next input has the full signature but no directory behind it, and
    // is reported as a damaged archive instead.
    EXPECT_EQ(test::error_of([] { (void)DocumentIo::read(Bytes{'P', 'K', 3}, nullptr); }), not_ora);
    EXPECT_EQ(test::error_of([] { (void)DocumentIo::read(Bytes{'P', 'K', 3, 4, 0, 0, 0}, nullptr); }),
              "The OpenRaster file is damaged: its zip directory is missing or cut short");
    EXPECT_EQ(test::error_of([&] { (void)DocumentIo::read_file(folder / "none.ora", nullptr); }),
              "Could not open OpenRaster file");
}

// 20000 layers and groups open (without images, as empty layers); one more is refused with the limit.
TEST(OraReader, AFileOfMoreLayersThanADocumentHoldsIsRefused) {
    const ScratchFolder folder("velmor-ora-layer-count");
    std::string layers;
    for (int i = 0; i < 9999; ++i) {
        layers += "<layer/>";
    }
    // Counts as 19999: one group, 9999 layers in it and 9999 beside it.
    const std::string grouped = "<stack>" + layers + "</stack>" + layers;
    // One more layer makes exactly 20000. The top level then holds the group, the 9999 layers
    // beside it and the added one, 10001 in all.
    EXPECT_EQ(open_archive(folder, image_xml(grouped + "<layer/>"), {}).document.layers().size(), 10001u);
    EXPECT_EQ(open_error(folder, image_xml(grouped + "<layer/><layer/>"), {}),
              "The OpenRaster file has more than 20000 layers, more than Velmor opens");
    // Also 20001, but with just two elements at the top level: the outer group, the 19999 inside
    // it and one layer. A count per level instead of per file would let this through.
    EXPECT_EQ(open_error(folder, image_xml("<stack>" + grouped + "</stack><layer/>"), {}),
              "The OpenRaster file has more than 20000 layers, more than Velmor opens");
}

// Two images that each fit must still be refused when their sum does not, so the budgets have to
// be carried from one entry to the next.
TEST(OraReader, TheWholeFileSharesItsPixelAndUnpackedByteBudgets) {
    const ScratchFolder folder("velmor-ora-limits");
    const std::filesystem::path file = folder / "two.ora";
    const std::filesystem::path picture = magick_png(folder, "square", test::test_picture(100, 100, true, 5));
    write_archive(folder, file, image_xml(R"(<layer name="A" src="a.png"/><layer name="B" src="b.png"/>)"),
                  {{"a.png", picture}, {"b.png", picture}});
    const std::vector<std::uint8_t> bytes = test::read_bytes(file);
    const std::uint64_t png_bytes = std::filesystem::file_size(picture);
    // Limits passed to the reader in place of its defaults, and whether the archive opens under
    // them.
    struct Case {
        ReadLimits limits;
        bool opens;
    };
    // Each picture has 100 * 100 = 10000 pixels, so the pair needs exactly 20000. The first two
    // cases leave ample room for bytes and test pixels, the others hold the pixels at the exact
    // fit and test bytes. The extra 4096 bytes make room for stack.xml and the mimetype, and the
    // last case is one byte short for even a single PNG.
    const Case cases[] = {
        {{20000, std::uint64_t{1} << 20}, true},
        {{19999, std::uint64_t{1} << 20}, false},  // the second layer is one pixel over
        {{20000, 2 * png_bytes + 4096}, true},
        {{20000, 2 * png_bytes}, false},  // the stack and the mimetype count too
        {{20000, png_bytes - 1}, false},
    };
    // The same bytes are read anew for each case, so the limits are all that changes.
    for (const Case& c : cases) {
        const std::string error = test::error_of([&] { (void)DocumentIo::read(bytes, nullptr, c.limits); });
        EXPECT_EQ(error, c.opens ? "(no error)" : "The OpenRaster file is too large to open")
            << c.limits.decoded_pixels << " " << c.limits.unpacked_bytes;
    }

    const std::uint64_t mib = std::uint64_t{1} << 20;
    struct Budget {
        std::uint64_t memory;
        std::uint64_t pixels;
        std::uint64_t unpacked;
    };
    // Pixels follow a quarter of the memory and unpacked bytes follow the memory itself, up to
    // fixed ceilings. With 4 GiB that gives 2^30 pixels and 2^32 bytes. With 1 TiB the quarter
    // would be 2^38 pixels, but the result stays at 2^31, and the bytes stay at 2^32. Zero memory
    // gives zero for both.
    const Budget budgets[] = {
        {0, 0, 0},
        {mib, mib / 4, mib},
        {std::uint64_t{1} << 32, std::uint64_t{1} << 30, std::uint64_t{1} << 32},
        {std::uint64_t{1} << 40, std::uint64_t{1} << 31, std::uint64_t{1} << 32},
    };
    for (const Budget& b : budgets) {
        const ReadLimits limits = read_limits_for_memory(b.memory);
        EXPECT_EQ(limits.decoded_pixels, b.pixels) << b.memory;
        EXPECT_EQ(limits.unpacked_bytes, b.unpacked) << b.memory;
    }
}

// Found by the fuzz target: a 537-byte file whose directory gives "x.png"
// 1.8 GB of packed and 1.9 GB of unpacked data. The buffer for it was made,
// zero-filled, before the data was found to lie beyond the file's end.
TEST(OraReader, AnEntryClaimingDataBeyondTheFileIsRefusedBeforeItsBufferIsMade) {
    const std::vector<std::uint8_t> bytes = test::read_bytes(VELMOR_TEST_DATA_DIR "/ora/entry-beyond-archive.ora");
    // Pins the stored file, so that a changed or truncated copy fails here and not with a puzzling
    // message later.
    ASSERT_EQ(bytes.size(), 537U);
    // The error text alone cannot show whether the large buffer was made first, so the peak memory
    // of the process is measured around the read.
    rusage before{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &before), 0);
    EXPECT_EQ(test::error_of([&] { (void)DocumentIo::read(bytes, nullptr); }),
              "The OpenRaster file is damaged: an entry cannot be unpacked");
    rusage after{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &after), 0);
    // ru_maxrss is a high-water mark in KiB on Linux and never falls, so the difference is the new
    // peak this read caused. The bound of 256 * 1024 KiB is 256 MiB, far below the 1.9 GB a
    // zero-filled buffer would touch.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "peak resident KiB grew";
}

// The counterpart of the refusals: input a little outside the usual form that still has to open.
TEST(OraReader, AcceptsLooseMimetypesNestingAndFractionalSizes) {
    const ScratchFolder folder("velmor-ora-accepts");
    std::string nested = "<layer name=\"Deep\"/>";
    for (int i = 0; i < 64; ++i) {
        nested = "<stack>" + nested + "</stack>";
    }
    // Tests three things in one file: 64 nested groups, a width of 100.5 that rounds up to 101,
    // and a mimetype followed by a space and a line break.
    const Opened deep = open_archive(folder, image_xml(nested, R"(w="100.5" h="2")"), {}, Mimetype::stored,
                                     "image/openraster \r\n");
    EXPECT_EQ(deep.document.width(), 101);
    // Starts at the outermost group, so 64 steps down lead through the remaining 63 groups to the
    // layer. at() throws if a level is missing, where [] would read out of range.
    const Layer* layer = &deep.document.layers().at(0);
    for (int i = 0; i < 64; ++i) {
        layer = &layer->children().at(0);
    }
    EXPECT_EQ(layer->name(), "Deep");
    // A missing or compressed mimetype entry does not stop a file from opening, although sniff
    // does not recognise such a file by its bytes.
    EXPECT_EQ(open_archive(folder, image_xml("<layer/>"), {}, Mimetype::absent).document.layers().size(), 1U);
    EXPECT_EQ(open_archive(folder, image_xml("<layer/>"), {}, Mimetype::deflated).document.layers().size(), 1U);
}

TEST(OraReader, SniffsOnlyTheStoredMimetypeFirst) {
    const ScratchFolder folder("velmor-ora-sniff");
    // The last text has the same 16 characters in length as the right one, so it can be told apart
    // by its content but not by its size.
    const struct {
        Mimetype mimetype;
        std::string text;
        bool recognised;
    } cases[] = {{Mimetype::stored, "image/openraster", true},
                 {Mimetype::deflated, "image/openraster", false},
                 {Mimetype::absent, "image/openraster", false},
                 {Mimetype::stored, "image/openrastr!", false}};
    for (const auto& c : cases) {
        // The name is reused on purpose: the archive is written anew and read into memory before
        // the next round replaces it.
        const std::filesystem::path file = folder / "sniff.ora";
        write_archive(folder, file, image_xml(""), {}, c.mimetype, c.text);
        const Bytes bytes = test::read_bytes(file);
        EXPECT_EQ(sniff(bytes), c.recognised) << c.text;
        // The registered handler must give the same answer as sniff, since code that goes through
        // the registry sees just the handler's probe.
        const FormatHandler* handler = builtin_format_registry().find_by_extension(".ora");
        ASSERT_NE(handler, nullptr);
        EXPECT_EQ(handler->probe(bytes), c.recognised);
    }
}

// The merged image stands in for the layers when the stack holds none, provided its size equals
// the canvas, here the default 8 by 6.
TEST(OraReader, EmptyLayerListFallsBackToTheMergedImageOfTheCanvasSize) {
    const ScratchFolder folder("velmor-ora-merged");
    const Rgba merged = test::test_picture(8, 6, true, 21);
    const std::filesystem::path right = magick_png(folder, "right", merged);
    const std::filesystem::path wrong = magick_png(folder, "wrong", test::test_picture(7, 6, true));
    // The text element is skipped and makes no layer, so this stack counts as empty although it
    // has content.
    const Opened fitting = open_archive(folder, image_xml("<text/>"), {{"mergedimage.png", right}});
    ASSERT_EQ(fitting.document.layers().size(), 1U);
    EXPECT_EQ(fitting.document.layers()[0].name(), "Background");
    EXPECT_EQ(pixels_of(fitting.document.layers()[0]), merged);
    // A merged picture of another size is no reason to refuse the file.
    for (const auto& entries : {std::vector<Entry>{{"mergedimage.png", wrong}}, std::vector<Entry>{}}) {
        // The wrong size (7 by 6) and the absent merged image end alike, with one layer named
        // "Layer 1". It is as wide as the canvas, unlike a layer with a missing image, whose width
        // is 0.
        const Opened opened = open_archive(folder, image_xml(""), entries);
        ASSERT_EQ(opened.document.layers().size(), 1U);
        EXPECT_EQ(opened.document.layers()[0].name(), "Layer 1");
        EXPECT_EQ(opened.document.layers()[0].pixels().width(), 8);
    }
}

// The same archive content is opened with deep editing on and off. The document takes one depth
// for all its layers, so in each mode one of the two images has to be converted.
TEST(OraReader, SixteenBitImagesFollowDeepEditing) {
    const ScratchFolder folder("velmor-ora-deep");
    // Two pixels of four channels. The values include both ends of the range and a second pixel
    // that is partly transparent, so lost alpha or mixed up channels would show.
    Rgba picture{2, 1, {0, 128, 255, 255, 10, 20, 30, 40}};
    const std::vector<Entry> entries = {{"deep.png", magick_png(folder, "deep", picture, "PNG64:")},
                                        {"flat.png", magick_png(folder, "flat", picture)}};
    const std::string xml = image_xml(R"(<layer name="Deep" src="deep.png"/><layer name="Flat" src="flat.png"/>)");
    // The override has to be in place before the file is opened, because it decides the depth
    // while reading. The nullopt below removes it again, so that later tests do not inherit it.
    set_deep_editing_override(true);
    const Opened deep = open_archive(folder, xml, entries);
    set_deep_editing_override(false);
    const Opened flat = open_archive(folder, xml, entries);
    set_deep_editing_override(std::nullopt);

    EXPECT_EQ(deep.document.color_state().depth, BitDepth::u16);
    EXPECT_TRUE(deep.warnings.empty());
    for (const Layer& layer : deep.document.layers()) {
        // Must hold before the copy below: 2 pixels * 4 channels * 2 bytes are the 16 bytes it
        // takes, and an 8-bit layer would have just 8.
        ASSERT_EQ(layer.pixels().format().depth, BitDepth::u16);
        std::vector<std::uint16_t> samples(8);
        std::memcpy(samples.data(), layer.pixels().data().data(), 16);
        // An 8-bit value v becomes v * 257, which maps 255 to 65535 exactly and 128 to 32896. The
        // layer from the 8-bit PNG is widened to the same samples as the one from the 16-bit PNG.
        EXPECT_EQ(samples, (std::vector<std::uint16_t>{0, 128 * 257, 65535, 65535, 10 * 257, 20 * 257, 30 * 257,
                                                       40 * 257}))
            << layer.name();
    }
    EXPECT_EQ(flat.document.color_state().depth, BitDepth::u8);
    // Only "Deep" loses depth, and the warning names no layer. Going back to 8 bits restores the
    // picture exactly, as 32896 returns to 128.
    EXPECT_EQ(flat.warnings, std::vector<std::string>{"16-bit layers were converted to 8 bits per channel"});
    for (const Layer& layer : flat.document.layers()) {
        EXPECT_EQ(pixels_of(layer), picture) << layer.name();
    }
}

// "C" is lowest at index 0, then "B" at 1 and "A" at 2, so of the two selected layers "B" is the
// lower.
TEST(OraReader, TwoSelectedLayersMakeTheLowerOneActive) {
    const ScratchFolder folder("velmor-ora-selected");
    const Opened opened = open_archive(
        folder, image_xml(R"(<layer name="A" selected="true"/><layer name="B" selected="true"/><layer name="C"/>)"), {});
    EXPECT_EQ(opened.document.active_layer_id(), opened.document.layers()[1].id());
    EXPECT_EQ(opened.document.layers()[1].name(), "B");
}

// The caller's cancel is asked between layers: a read given up throws
// OperationCancelled and makes no document.
TEST(OraReader, ACancelStopsTheReadBetweenLayers) {
    const ScratchFolder folder("velmor-ora-cancel");
    std::string layers;
    for (int i = 0; i < 40; ++i) {
        layers += "<layer name=\"L" + std::to_string(i) + "\"/>";
    }
    const std::filesystem::path file = folder / "many.ora";
    write_archive(folder, file, image_xml(layers), {}, Mimetype::stored, "image/openraster");
    const Bytes bytes = test::read_bytes(file);
    // Read once before the cancel is installed, which proves that the file itself opens and that
    // the exception below comes from the cancel.
    EXPECT_EQ(DocumentIo::read(bytes, nullptr).layers().size(), 40u);
    int asked = 0;
    // Answers no five times and yes on the sixth question. The check stays in force until the end
    // of the scope, so it covers the read below.
    const ScopedCancelCheck cancel([&asked] { return ++asked > 5; });
    EXPECT_THROW((void)DocumentIo::read(bytes, nullptr), OperationCancelled);
    // Exactly six questions mean that the reader stopped at the first yes and did not ask again
    // while unwinding.
    EXPECT_EQ(asked, 6);
}

}  // namespace
}  // namespace velmor::ora

namespace velmor::ora {
namespace {

// Krita's own OpenRaster exports of tests/data/kra/layers.kra and tree.kra
// (tests/data/kra/make_fixtures.sh): the layers Krita wrote, composited as
// Krita's merged image inside the archive.
TEST(OraReader, FilesKritaWroteOpenWithItsLayersAndComposite) {
    const std::filesystem::path data = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "ora";
    // The names cover the top level alone, bottom first. The warnings must match in full, so an
    // empty list means that the file opens without one.
    struct Case {
        const char* file;
        std::vector<std::string> names;
        std::vector<std::string> warnings;
        Rect unchecked;  // where an approximated operator draws
    };
    // The rectangle is x, y, width and height, so it leaves out columns 20 to 79 and rows 0 to 59.
    // The empty one of the first file leaves out nothing. "Clipped" appears in the warning but not
    // in the names because it lies inside a group.
    const std::vector<Case> cases = {
        {"krita-layers.ora", {"Bottom", "Folder", "Bar"}, {}, {}},
        // Krita writes Inherit Alpha as svg:src-atop, which opens unclipped.
        {"krita-tree.ora",
         {"Bottom", "Spot", "Group", "Copy", "Picture", "Hidden"},
         {"Compositing operators Velmor approximates opened as Normal or unclipped: Clipped (svg:src-atop)"},
         Rect{20, 0, 60, 60}},
    };
    for (const Case& c : cases) {
        const ScratchFolder folder("velmor-ora-krita");
        std::vector<std::string> warnings;
        const Document document = DocumentIo::read_file(data / c.file, &warnings);
        EXPECT_EQ(warnings, c.warnings) << c.file;
        std::vector<std::string> names;
        for (const Layer& layer : document.layers()) {
            names.push_back(layer.name());
        }
        EXPECT_EQ(names, c.names) << c.file;
        // Python takes the merged image out of the archive and ImageMagick decodes it, so the
        // expected picture does not depend on the reader being tested.
        const test::CommandOutput merged = test::run_command(
            "/usr/bin/python3 -c 'import sys, zipfile; open(sys.argv[2], \"wb\").write(zipfile.ZipFile(sys.argv[1])"
            ".read(\"mergedimage.png\"))' " +
            test::shell_quoted(data / c.file) + " " + test::shell_quoted(folder / "merged.png") + " 2>&1");
        ASSERT_EQ(merged.status, 0) << merged.text;
        const Rgba krita = test::magick_rgba(folder / "merged.png");
        const Rgba ours = test::rgba_of(flatten_document_rgba8(document));
        // Width and sample count must agree before the loop, which indexes both pictures with the
        // same i.
        ASSERT_EQ(ours.width, krita.width) << c.file;
        ASSERT_EQ(ours.pixels.size(), krita.pixels.size()) << c.file;
        // Runs over single samples, four to a pixel. With a width of 8, i = 37 is pixel 9, so x =
        // 1, y = 1 and channel 1. i | 3 gives the alpha sample of the same pixel, here 39. A pixel
        // is skipped when alpha is 0 in both pictures; if one of them is visible, it is still
        // compared.
        for (std::size_t i = 0; i < krita.pixels.size(); ++i) {
            const int x = static_cast<int>(i / 4 % krita.width);
            const int y = static_cast<int>(i / 4 / krita.width);
            // Krita keeps colour under fully transparent pixels.
            if (c.unchecked.contains(x, y) || (krita.pixels[i | 3] == 0 && ours.pixels[i | 3] == 0)) {
                continue;
            }
            // Allows a difference of 2 out of 255 for rounding between the two compositors, and
            // stops at the first larger one so that a wrong layer does not flood the log.
            ASSERT_NEAR(ours.pixels[i], krita.pixels[i], 2) << c.file << " pixel " << x << "," << y << " channel " << i % 4;
        }
    }
}

}  // namespace
}  // namespace velmor::ora
