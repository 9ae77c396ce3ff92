// The GIMP reader against files GIMP 2.10 wrote (tests/data/xcf, with GIMP's
// own flattened PNG of each) and against files crafted byte by byte from the
// format's description for the messages, limits and mends.

#include "formats/xcf/xcf_reader.h"

#include "core/model/sample_access.h"
#include "core/vector/vector_content.h"
#include "formats/builtin_formats.h"
#include "formats/flatten.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"
#include "formats/xcf/xcf_document_p.h"
#include "formats/xcf/xcf_file_names.h"
#include "formats/xcf/xcf_test_support.h"
#include "support/stderr_capture.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmor::xcf {
namespace {

namespace xb = test::xcf_bytes;
using xb::Bytes;
using xb::Drawable;
using xb::Prop;
using xb::VectorLayerSettings;
using xb::bezier_stroke;
using xb::path_item;
using xb::polyline_stroke;

// Ends in a slash so that a bare file name can be appended. It is a std::string, which makes kData
// + name + ".png" a string concatenation even when name is a const char*.
const std::string kData = std::string(VELMOR_TEST_DATA_DIR) + "/xcf/";

// The tests compare these texts whole with EXPECT_EQ, so a changed word or full stop in the
// reader's message has to be repeated here. This group holds the errors that refuse a file, up to
// kCompressedDamaged; the texts from kPartial on are notices that come with a document that did
// open.
const char* const kNotGimp = "This file is not a GIMP image";
const char* const kTooLarge = "This GIMP image is too large for Velmor to open.";
const char* const kDamaged = "This GIMP file is damaged and could not be opened.";
const char* const kCompressedDamaged = "This compressed GIMP file is damaged and could not be opened.";
const char* const kPartial = "Parts of this GIMP file are damaged; the layers that could be read opened.";
const char* const kVectorPixels =
    "Some GIMP vector layers have a fill or stroke a shape layer cannot hold (a pattern, or pixels painted on "
    "later), so they opened as pixel layers. Their paths are in the Paths panel.";

// Expected when a layer in mode 58 or 60 turned into a masked group. It is also expected when such
// a layer inside a pass-through group had nothing below it and was dropped.
const char* const kEraseGroups =
    "Layers in GIMP's Erase or Split mode became masks: the layers below each one are in a group named after it, "
    "masked where it erased.";
// Goes with a layer whose backdrop is made of several layers: their combined alpha becomes its
// layer mask. With one plain layer below, the reader uses a clipping mask instead and gives
// kClippingMasks.
const char* const kBackdropMasks =
    "Some layers show only where the layers below them are, as GIMP composites them; they got layer masks made "
    "from the layers below.";
// Expected even where the result cannot differ, for instance a clip-to-layer layer over an opaque
// backdrop, which gets neither a mask nor a clipping flag.
const char* const kApproximated =
    "Some layers use GIMP composite modes Velmor approximates; they may look different where the layers below "
    "them are transparent.";
const char* const kClippingMasks =
    "Some layers show only where the layer below them is, as GIMP composites them; they opened as clipping masks "
    "on it.";
const char* const kLinearComposite =
    "Some layers are composited in linear light in GIMP; Velmor composites them in perceptual light, so where they "
    "are partly transparent the image can look darker than in GIMP.";

// Keeps the document together with the notices of the same read, in the order the reader gave
// them. Tests compare the whole list, so an additional, missing or reordered notice fails them.
struct Opened {
    Document document;
    std::vector<std::string> notices;
};

// For input that should open. An exception is not caught here, so a refused file fails the calling
// test; use error_of where a refusal is expected.
Opened open_bytes(const Bytes& bytes) {
    Opened opened;
    opened.document = DocumentIo::read(bytes, &opened.notices);
    return opened;
}

// Reads with a null notice list, which the reader has to accept. Other exception types than
// std::runtime_error pass through and fail the test.
std::string error_of(const Bytes& bytes) {
    try {
        (void)DocumentIo::read(bytes, nullptr);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // A marker instead of an empty string, so that a file which opened by mistake is plain to see
    // in the failed comparison.
    return "(opened)";
}

// A path that cannot be opened yields an empty vector and no error here. A missing data file
// therefore shows up later, as a refused read or a failed comparison.
Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds a file by hand rather than through xb::write, because the version tag has to be free text
// such as "v1a0". The size is reasonable and the image has no layers, which leaves the tag as the
// reason for a refusal.
Bytes header_only(const std::string& tag, std::uint32_t width, std::uint32_t height) {
    Bytes bytes = xb::text_bytes("gimp xcf " + tag);
    bytes.push_back(0);
    xb::put_u32(bytes, width);
    xb::put_u32(bytes, height);
    xb::put_u32(bytes, 0);
    // The precision code. PrecisionCodesDecideTheDepth shows 150 reading as 8 bits per channel in
    // version 7.
    xb::put_u32(bytes, 150);
    xb::put_u32(bytes, 0);
    xb::put_u32(bytes, 0);
    // Eight zero bytes a round, as wide as the 64-bit pointers this format uses in its newer
    // versions, so that the pointer lists end at once.
    for (int i = 0; i < 3; ++i) {
        xb::put_u32(bytes, 0);
        xb::put_u32(bytes, 0);
    }
    return bytes;
}

// The same flattened picture within one step of rounding.
void expect_matches_gimp_png(const Document& document, const std::string& png) {
    // The ASSERTs in this helper leave the helper and not the test that called it. After a
    // mismatch the caller carries on with its own checks, although the test is already marked as
    // failed.
    QImage expected(QString::fromStdString(png));
    ASSERT_FALSE(expected.isNull()) << png;
    // Fixes the byte order to red, green, blue, alpha, one byte each. The loop below can then
    // index both pictures with the same c whatever format the PNG was loaded in.
    expected = expected.convertToFormat(QImage::Format_RGBA8888);
    const PixelBuffer flat = flatten_document_rgba8(document);
    ASSERT_EQ(flat.width(), expected.width());
    ASSERT_EQ(flat.height(), expected.height());
    // Carries over from pixel to pixel, but the assertion in the loop stops at the first pixel
    // that takes it past the tolerance, so the position in the message is that of the pixel at
    // fault.
    int worst = 0;
    for (int y = 0; y < flat.height(); ++y) {
        for (int x = 0; x < flat.width(); ++x) {
            const std::uint8_t* got = flat.pixel(x, y);
            // The row comes from constScanLine and not from one running pointer, because QImage
            // may pad its rows.
            const std::uint8_t* want = expected.constScanLine(y) + 4 * x;
            // Where both pictures are fully transparent the stored colour cannot be seen and may
            // differ freely. If just one of them is transparent, the alpha difference is still
            // measured.
            if (want[3] == 0 && got[3] == 0) {
                continue;
            }
            for (int c = 0; c < 4; ++c) {
                worst = std::max(worst, std::abs(int(got[c]) - int(want[c])));
            }
            // Lets a channel differ by up to 2 of 255 levels, alpha included.
            ASSERT_LE(worst, 2) << png << " at " << x << "," << y;
        }
    }
}

// Searches depth first and tests a layer before its children, so with duplicate names the first
// one from the bottom of the stack wins. The pointer leads into the document's own layer vectors
// and is good for as long as that document lives. Null means that no layer has the name, which
// several callers rule out with an ASSERT before they use it.
const Layer* named(const std::vector<Layer>& layers, const std::string& name) {
    for (const Layer& layer : layers) {
        if (layer.name() == name) {
            return &layer;
        }
        if (const Layer* inner = named(layer.children(), name)) {
            return inner;
        }
    }
    return nullptr;
}

// The first three files are compared with GIMP's flattened PNG pixel by pixel. groups.xcf is
// checked for its structure alone: there must be a top-level group and it must have children.
TEST(XcfReader, GimpFilesOpenWithTheirLayersAndLookAsGimpFlattenedThem) {
    for (const char* name : {"tree.xcf", "masks.xcf", "composite.xcf"}) {
        SCOPED_TRACE(name);
        const Opened opened = open_bytes(file_bytes(kData + name));
        EXPECT_EQ(opened.document.color_state().depth, BitDepth::u8);
        expect_matches_gimp_png(opened.document, kData + name + ".png");
    }
    const Opened groups = open_bytes(file_bytes(kData + "groups.xcf"));
    const Layer* group = nullptr;
    // Looks at the top level and keeps the last group found, which is the uppermost because
    // documents list their layers bottom first.
    for (const Layer& layer : groups.document.layers()) {
        if (layer.kind() == LayerKind::group) {
            group = &layer;
        }
    }
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->children().empty());
    const Opened masks = open_bytes(file_bytes(kData + "masks.xcf"));
    bool any_mask = false;
    // A lambda cannot name itself through auto, so the recursion needs std::function, captured by
    // reference. The walk goes into groups because a mask may sit on a nested layer.
    std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& layers) {
        for (const Layer& layer : layers) {
            any_mask = any_mask || layer.mask().has_value();
            walk(layer.children());
        }
    };
    walk(masks.document.layers());
    EXPECT_TRUE(any_mask);
}

// GIMP 2.10's text layers: the plain one opens as a text layer, the one
// painted on keeps its text aside; both keep GIMP's pixels.
TEST(XcfReader, GimpTextLayersOpenAsTextWithGimpsPixels) {
    // No deep-editing override is set here or in the PNG test above, so both rely on these files
    // opening the same way under the default setting.
    const Opened opened = open_bytes(file_bytes(kData + "text.xcf"));
    expect_matches_gimp_png(opened.document, kData + "text.xcf.png");
    const Layer* hello = named(opened.document.layers(), "Hello GIMP");
    ASSERT_NE(hello, nullptr);
    // Text settings are kept as strings in the layer's metadata. Values are compared as text, so
    // "24" and "24.0" would not be the same here.
    const auto& text = hello->metadata();
    EXPECT_EQ(text.at("velmor.text"), "Hello GIMP");
    EXPECT_EQ(text.at("velmor.text.font"), "Liberation Sans");
    EXPECT_EQ(text.at("velmor.text.bold"), "true");
    EXPECT_EQ(text.at("velmor.text.size"), "24");
    EXPECT_EQ(text.at("velmor.text.color"), "#0000ff");
    EXPECT_EQ(text.at("velmor.text.flow"), "point");
    EXPECT_EQ(text.count("velmor.text.paragraph_runs"), 1u);
    EXPECT_EQ(text.count("velmor.text.html"), 1u);
    const Layer* painted = named(opened.document.layers(), "Painted");
    ASSERT_NE(painted, nullptr);
    // The painted layer must lack the live "velmor.text" key, because its pixels no longer follow
    // from its text. The same settings sit under a "velmor.xcf.stored_text." prefix, so the key
    // for the font becomes "velmor.xcf.stored_text.velmor.text.font".
    EXPECT_EQ(painted->metadata().count("velmor.text"), 0u);
    EXPECT_EQ(painted->metadata().at("velmor.xcf.stored_text.velmor.text"), "Painted");
    EXPECT_EQ(painted->metadata().at("velmor.xcf.stored_text.velmor.text.font"), "Liberation Serif");
    // Compares the beginning alone: the first two numbers of the stored box are fixed, and what
    // follows them is left open.
    EXPECT_TRUE(painted->metadata().at("velmor.xcf.stored_text_box").starts_with("6 32 "));
    EXPECT_EQ(opened.notices, std::vector<std::string>{painted_text_layers_notice()});
}

// Checks one GIMP file in detail: guides, locks, group order, modes, colour label, active layer,
// path and metadata. The numbers are those of the stored file modes.xcf, so they change only
// together with that file.
TEST(XcfReader, GimpModesFileKeepsSettingsGuidesPathAndResolution) {
    const Opened opened = open_bytes(file_bytes(kData + "modes.xcf"));
    const Document& d = opened.document;
    EXPECT_EQ(d.width(), 40);
    EXPECT_EQ(d.height(), 30);
    EXPECT_DOUBLE_EQ(d.print_settings().horizontal_resolution, 150.0);
    ASSERT_EQ(d.guides().size(), 2u);
    for (const DocumentGuide& guide : d.guides()) {
        // Guide positions are counted in 1/32 pixel: the horizontal guide at pixel 10 is stored as
        // 320 and the vertical one at pixel 25 as 800. The expected value depends on the
        // orientation, so the order of the two guides does not matter.
        EXPECT_EQ(guide.position, guide.orientation == GuideOrientation::horizontal ? 10 * 32 : 25 * 32);
    }
    // Without this, two horizontal guides at 10 would satisfy the loop above.
    EXPECT_NE(d.guides()[0].orientation, d.guides()[1].orientation);
    ASSERT_EQ(d.layers().size(), 3u);
    EXPECT_EQ(d.layers()[0].name(), "Base");
    EXPECT_EQ(d.layers()[0].lock_flags(), kLayerLockPosition);
    EXPECT_EQ(d.layers()[1].name(), "Hidden");
    EXPECT_FALSE(d.layers()[1].visible());
    const Layer& folder = d.layers()[2];
    EXPECT_EQ(folder.kind(), LayerKind::group);
    ASSERT_EQ(folder.children().size(), 2u);
    const Layer& multiply = folder.children()[0];
    EXPECT_EQ(multiply.name(), "Multiply");
    // GIMP's multiply blends in linear light unless told otherwise.
    EXPECT_EQ(multiply.blend_mode(), BlendMode::linear_multiply);
    // The rectangle is x, y, width, height, so this layer is 20 by 14 pixels with its corner at
    // (4, 6). Pixel (0, 0) below is the layer's own corner, not that of the canvas.
    EXPECT_EQ(multiply.bounds(), (Rect{4, 6, 20, 14}));
    EXPECT_EQ(multiply.lock_flags(), kLayerLockTransparentPixels);
    const std::uint8_t* pixel = multiply.pixels().pixel(0, 0);
    EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), (std::array<int, 4>{40, 160, 220, 255}));
    const Layer& screen = folder.children()[1];
    EXPECT_EQ(screen.blend_mode(), BlendMode::screen);
    // An opacity of 0.6 is exactly 153 of 255. The tolerance is about half of one such step (1/510
    // is 0.00196), so a neighbouring 8-bit value such as 152 or 154 fails.
    EXPECT_NEAR(screen.opacity(), 0.6f, 0.002f);
    EXPECT_EQ(screen.color_label(), 2);
    EXPECT_EQ(*d.active_layer_id(), multiply.id());
    ASSERT_EQ(d.paths().size(), 1u);
    EXPECT_EQ(d.paths()[0].name(), "Outline");
    const VectorPath& path = d.paths()[0].path();
    ASSERT_EQ(path.subpaths.size(), 1u);
    EXPECT_TRUE(path.subpaths[0].closed);
    ASSERT_EQ(path.subpaths[0].anchors.size(), 4u);
    EXPECT_DOUBLE_EQ(path.subpaths[0].anchors[1].x, 30.0);
    EXPECT_DOUBLE_EQ(path.subpaths[0].anchors[1].y, 4.0);
    // GIMP stamps no creator of its own here: the reader names it.
    ASSERT_NE(d.file_info().xmp, nullptr);
    // Parsed rather than compared as text, which leaves the layout of the packet free.
    const auto xmp = metadata::parse_xmp(*d.file_info().xmp);
    ASSERT_TRUE(xmp.has_value());
    EXPECT_EQ(xmp->text("http://ns.adobe.com/xap/1.0/", "CreatorTool"), "GIMP");
    EXPECT_EQ(d.file_info().format, "XCF");
}

// Opens one picture in five ways: plain, gzipped, 16-bit, floating point, and 16-bit reduced to 8.
// The deep-editing override decides between the last two kinds of result, so its changes must stay
// in this order relative to the reads.
TEST(XcfReader, GzipCopyAndDeepCopiesOfTheModesFileOpenAlike) {
    const Opened plain = open_bytes(file_bytes(kData + "modes.xcf"));
    const Opened gz = open_bytes(file_bytes(kData + "modes.xcf.gz"));
    EXPECT_TRUE(sniff(file_bytes(kData + "modes.xcf.gz")));
    EXPECT_EQ(flatten_document_rgba8(gz.document).data().size(), flatten_document_rgba8(plain.document).data().size());
    const auto a = flatten_document_rgba8(plain.document);
    const auto b = flatten_document_rgba8(gz.document);
    EXPECT_TRUE(std::equal(a.data().begin(), a.data().end(), b.data().begin()));

    // From here on high bit depth files keep their depth, until the override is changed again.
    // Without it the result would depend on the setting in force outside the test.
    set_deep_editing_override(true);
    const Opened u16 = open_bytes(file_bytes(kData + "modes-u16.xcf"));
    EXPECT_EQ(u16.document.color_state().depth, BitDepth::u16);
    // Its screen layer has no 32-bit form.
    const Opened f32 = open_bytes(file_bytes(kData + "modes-float.xcf"));
    EXPECT_EQ(f32.document.color_state().depth, BitDepth::u16);
    // Screen clips to its backdrop, Multiply, which it only partly covers.
    // GIMP 2.10's new layers composite in linear light; at 16 bits Velmor does not.
    EXPECT_EQ(f32.notices, (std::vector<std::string>{"This floating-point GIMP image opened at 16 bits per channel, "
                                                     "because it uses blend modes Velmor offers only at 8 and 16 bits.",
                                                     kClippingMasks, kLinearComposite}));
    EXPECT_TRUE(named(f32.document.layers(), "Screen")->clipped());
    // Compares one pixel of the 8-bit flattened result with the 8-bit original. One level of
    // difference is allowed for the rounding on the way down from the deeper samples.
    for (const Document* deep : {&u16.document, &f32.document}) {
        const auto flat = flatten_document_rgba8(*deep);
        const std::uint8_t* base = flat.pixel(1, 1);
        const std::uint8_t* want = a.pixel(1, 1);
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(base[c], want[c], 1);
        }
    }
    // With the override at false the same 16-bit file opens at 8 bits, and the notice about the
    // conversion comes ahead of the notices on compositing.
    set_deep_editing_override(false);
    const Opened reduced = open_bytes(file_bytes(kData + "modes-u16.xcf"));
    EXPECT_EQ(reduced.document.color_state().depth, BitDepth::u8);
    EXPECT_EQ(reduced.notices,
              (std::vector<std::string>{"This high bit depth GIMP image was converted to 8 bits per channel.",
                                        kClippingMasks, kLinearComposite}));
    // The 8-bit original gives the two compositing notices and none about depth, so these belong
    // to the picture itself and not to the conversion.
    EXPECT_EQ(plain.notices, (std::vector<std::string>{kClippingMasks, kLinearComposite}));
    // Clears the override, as later tests in the same process would otherwise inherit the false
    // set above.
    set_deep_editing_override(std::nullopt);
}

// Each case is meant to have a single fault, so that the message tells which check caught it. The
// table covers the three groups of errors: not a GIMP image, too large, and damaged, the last with
// a text of its own for compressed files.
TEST(XcfReader, MessagesForFilesItCannotRead) {
    xb::File wide;
    wide.width = 300001;
    xb::File empty;
    empty.width = 0;
    xb::File broken_layer;
    broken_layer.layers.push_back(xb::solid_layer("L", 2, 2, {1, 2, 3, 4}));
    Bytes truncated = xb::write(broken_layer);
    {
        // Cut the file inside the layer record's name.
        xb::Writer writer(broken_layer);
        (void)writer.write();
        // A layer record opens with three 32-bit words, its width, height and type, and the name's
        // length word follows. Keeping 14 bytes of the record therefore leaves half of that length
        // word. The offsets are known only after write() has run, and writing the same file again
        // gives the same bytes, so the offset fits the copy made above.
        truncated.resize(writer.layer_offsets[0] + 14);
    }
    xb::File huge;
    // Each side is well below the refused width of 300001, but 20000 x 20000 is 400,000,000 pixels
    // and 2^28 is 268,435,456. This reaches the limit on the area and not the one on a side.
    huge.width = 20000;
    huge.height = 20000;
    xb::File precision;
    // Code 450 is valid in version 5, where it opens as floating point, so the refusal depends on
    // the version and the code together.
    precision.version = 7;
    precision.precision = 450;
    // Starts with the proper bzip2 signature and level, so it is recognised as a compressed file
    // and then fails inside the decoder.
    Bytes bzip = {'B', 'Z', 'h', '9', 1, 2, 3, 4};
    Bytes no_blank = xb::text_bytes("gimp xcfv011");
    // Padded with zeros to 30 bytes so that the missing blank, and not a short file, is what gets
    // it refused.
    no_blank.resize(30, 0);
    Bytes bad_gzip = xb::gzip_encode(xb::write(xb::File{}));
    bad_gzip[2] = 7;  // another method than deflate
    // The first case is the 13 characters of the signature and version without the zero byte that
    // must end them, so it is one byte short of a complete tag.
    const struct {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"13 bytes", xb::text_bytes("gimp xcf v011"), kNotGimp},
        {"no blank", no_blank, kNotGimp},
        {"letters in the version", header_only("v1a0", 8, 8), kNotGimp},
        {"CinePaint", header_only("v100", 8, 8), "This XCF file was written by CinePaint, whose format Velmor cannot read"},
        {"width 300001", xb::write(wide), kTooLarge},
        {"more than 2^28 pixels", xb::write(huge), kTooLarge},
        {"width 0", xb::write(empty), kDamaged},
        {"a truncated layer record", truncated, kDamaged},
        {"precision 450 in version 7", xb::write(precision), kDamaged},
        {"bzip2", bzip, kCompressedDamaged},
        {"gzip with another method", bad_gzip, kCompressedDamaged},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.bytes), c.message) << c.what;
    }
}

// A GIMP image may have no layers, but the document that is opened gets one to work on. The layer
// made up for it covers the canvas, is fully transparent and is the active layer, and no notice is
// given because nothing was lost.
TEST(XcfReader, VersionZeroImageWithoutLayersGetsOneTransparentLayer) {
    xb::File file;
    file.version = -1;
    file.width = 64;
    file.height = 32;
    const Opened opened = open_bytes(xb::write(file));
    const Document& d = opened.document;
    EXPECT_EQ(d.color_state().depth, BitDepth::u8);
    // The file carries no resolution property, so both directions fall back to 72.
    EXPECT_DOUBLE_EQ(d.print_settings().horizontal_resolution, 72.0);
    EXPECT_DOUBLE_EQ(d.print_settings().vertical_resolution, 72.0);
    ASSERT_EQ(d.layers().size(), 1u);
    EXPECT_EQ(d.layers()[0].name(), "Layer 1");
    EXPECT_EQ(*d.active_layer_id(), d.layers()[0].id());
    EXPECT_EQ(d.layers()[0].pixels().width(), 64);
    const auto data = d.layers()[0].pixels().data();
    // Colour bytes are checked as well as alpha: the whole buffer must be zero, not just
    // transparent.
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(opened.notices.empty());
}

TEST(XcfReader, ResolutionUnitsAndGuidesByVersion) {
    xb::File file;
    // Holds two floats, horizontal then vertical. The zero is unusable and is replaced by 72 by
    // itself, while the valid 300 beside it stays.
    Prop resolution{19, {}};
    xb::put_f32(resolution.payload, 0.0f);
    xb::put_f32(resolution.payload, 300.0f);
    // The payload is a run of five-byte entries: a signed 32-bit position in pixels and an
    // orientation byte, where 1 is horizontal and 2 vertical. The third entry has orientation 3,
    // which is neither, and is left out in both versions.
    Prop guides{18, {}};
    xb::put_i32(guides.payload, 10);
    guides.payload.push_back(1);
    xb::put_i32(guides.payload, -5);
    guides.payload.push_back(2);
    xb::put_i32(guides.payload, 7);
    guides.payload.push_back(3);
    file.props = {resolution, guides, xb::prop_u32(22, 2)};
    // The same properties are written twice with different versions. In version 14 the guide at -5
    // is dropped because it lies outside the canvas; in version 15 it is kept.
    file.version = 14;
    const Document v14 = open_bytes(xb::write(file)).document;
    EXPECT_DOUBLE_EQ(v14.print_settings().horizontal_resolution, 72.0);
    EXPECT_DOUBLE_EQ(v14.print_settings().vertical_resolution, 300.0);
    EXPECT_EQ(v14.print_settings().width_unit, 2);
    EXPECT_EQ(v14.print_settings().horizontal_resolution_unit, 2);
    ASSERT_EQ(v14.guides().size(), 1u);
    EXPECT_EQ(v14.guides()[0].orientation, GuideOrientation::horizontal);
    EXPECT_EQ(v14.guides()[0].position, 320);
    file.version = 15;
    const Document v15 = open_bytes(xb::write(file)).document;
    ASSERT_EQ(v15.guides().size(), 2u);
    EXPECT_EQ(v15.guides()[1].orientation, GuideOrientation::vertical);
    // A negative position scales like any other: -5 pixels times 32 is -160.
    EXPECT_EQ(v15.guides()[1].position, -160);
}

TEST(XcfReader, ParasitesBecomeFileInformation) {
    // Six bytes of "Exif" prefix, then a big-endian TIFF header whose first directory, at offset
    // 8, has no entries. The reader removes the prefix, which is why the expected value starts at
    // exif.begin() + 6.
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, '*', 0, 0, 0, 8, 0, 0};
    // The packet follows a "GIMP_XMP_1" marker and has no CreatorTool. What it does have is an
    // edit history, from which the reader takes the softwareAgent as the creator tool.
    Bytes xmp = xb::text_bytes(
        "GIMP_XMP_1<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
        "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\"><xmpMM:History><rdf:Seq>"
        "<rdf:li rdf:parseType=\"Resource\"><stEvt:action>saved</stEvt:action></rdf:li>"
        "<rdf:li rdf:parseType=\"Resource\"><stEvt:softwareAgent>Gimp 2.10 (Linux)</stEvt:softwareAgent></rdf:li>"
        "</rdf:Seq></xmpMM:History></rdf:Description></rdf:RDF></x:xmpmeta>");
    xb::File file;
    // The name "icc-profile" appears twice on purpose, and the later entry, {9, 8}, must win. The
    // comment ends in two zero bytes, neither of which may show up in the text.
    file.props = {xb::prop_parasites({{"icc-profile", {1, 2, 3}},
                                      {"gimp-comment", {'h', 'i', 0, 0}},
                                      {"exif-data", exif},
                                      {"gimp-metadata", xmp},
                                      {"icc-profile", {9, 8}}})};
    const Document d = open_bytes(xb::write(file)).document;
    EXPECT_EQ(d.color_state().icc_profile, (std::vector<std::uint8_t>{9, 8}));
    ASSERT_EQ(d.file_info().texts.size(), 1u);
    EXPECT_EQ(d.file_info().texts[0].text, "hi");
    EXPECT_EQ(d.file_info().texts[0].kind, FileInfoTextKind::comment);
    ASSERT_NE(d.file_info().exif, nullptr);
    EXPECT_EQ(*d.file_info().exif, Bytes(exif.begin() + 6, exif.end()));
    const auto packet = metadata::parse_xmp(*d.file_info().xmp);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->text("http://ns.adobe.com/xap/1.0/", "CreatorTool"), "Gimp 2.10 (Linux)");

    // A grayscale image does not take over the ICC profile. Its "exif-data" begins with neither
    // the Exif prefix nor a TIFF header, so it is dropped rather than passed on as EXIF.
    xb::File gray;
    gray.base_type = 1;
    gray.props = {xb::prop_parasites({{"icc-profile", {1, 2, 3}}, {"exif-data", {0xFF, 0xD8, 0xFF, 0, 0, 0, 0, 0}}})};
    const Document g = open_bytes(xb::write(gray)).document;
    EXPECT_TRUE(g.color_state().icc_profile.empty());
    EXPECT_EQ(g.file_info().exif, nullptr);
}

// First checks what two real GIMP files yield from their image metadata, then how that source
// ranks below the others. A block or property that is already there wins, and the image metadata
// fills the gaps.
TEST(XcfReader, GimpImageMetadataFillsWhatTheOtherParasitesLeftEmpty) {
    for (const char* name : {"groups.xcf", "masks.xcf"}) {
        const Document d = open_bytes(file_bytes(kData + name)).document;
        ASSERT_NE(d.file_info().exif, nullptr) << name;
        const auto stream = metadata::parse_tiff(*d.file_info().exif);
        ASSERT_TRUE(stream.has_value()) << name;
        const metadata::TiffIfd* ifd0 = stream->find(metadata::IfdKind::ifd0);
        ASSERT_NE(ifd0, nullptr);
        // The numbers are TIFF and Exif tags: 274 is the orientation, 282 the horizontal
        // resolution, 256 the image width and 40961 the colour space.
        ASSERT_NE(ifd0->find(274), nullptr);
        EXPECT_EQ(stream->unsigned_value(*ifd0->find(274)), 1u);
        ASSERT_NE(ifd0->find(282), nullptr);
        EXPECT_EQ(stream->real_value(*ifd0->find(282)), 300.0);
        EXPECT_EQ(ifd0->find(256), nullptr);  // image structure is the file's, not metadata
        const metadata::TiffIfd* exif = stream->find(metadata::IfdKind::exif);
        ASSERT_NE(exif, nullptr);
        EXPECT_EQ(stream->unsigned_value(*exif->find(40961)), 1u);
        ASSERT_NE(d.file_info().xmp, nullptr);
        const auto packet = metadata::parse_xmp(*d.file_info().xmp);
        ASSERT_TRUE(packet.has_value());
        EXPECT_EQ(packet->text("http://ns.adobe.com/tiff/1.0/", "Orientation"), "1");
    }

    // One tag for each kind of target: two XMP properties, one EXIF field and one IPTC field. The
    // title carries a language qualifier, lang="x-default", which must not end up in its text.
    const std::string document =
        "<?xml version='1.0' encoding='UTF-8'?>\n<metadata><tag name=\"Xmp.dc.title\">lang=\"x-default\" T</tag>"
        "<tag name=\"Xmp.xmp.CreatorTool\">Theirs</tag><tag name=\"Exif.Image.Make\">M</tag>"
        "<tag name=\"Iptc.Application2.Keywords\">k</tag></metadata>";
    Bytes xmp = xb::text_bytes(
        "GIMP_XMP_1<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
        "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"Mine\"/></rdf:RDF></x:xmpmeta>");
    // This EXIF has no "Exif" prefix but is valid from its first byte: the 8-byte header, an entry
    // count of zero and a zero link to the next directory, 14 bytes in all. It must come out
    // unchanged.
    Bytes exif = {'M', 'M', 0, '*', 0, 0, 0, 8, 0, 0, 0, 0, 0, 0};
    xb::File file;
    file.props = {xb::prop_parasites({{"exif-data", exif}, {"gimp-metadata", xmp},
                                      {"gimp-image-metadata", xb::text_bytes(document)}})};
    const Document d = open_bytes(xb::write(file)).document;
    // EXIF is kept or filled as a whole, so the Make tag of the image metadata is not merged into
    // it. XMP is merged property by property: "Mine" stays the creator tool while the missing
    // title is added.
    EXPECT_EQ(*d.file_info().exif, exif);  // the image's own EXIF stays
    ASSERT_NE(d.file_info().iptc, nullptr);
    const auto packet = metadata::parse_xmp(*d.file_info().xmp);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->text("http://ns.adobe.com/xap/1.0/", "CreatorTool"), "Mine");
    EXPECT_EQ(packet->text("http://purl.org/dc/elements/1.1/", "title"), "T");
}

// A list of many parasites of one name keeps the last, without a scan per
// entry; more than 100,000 names lose the list as damage.
TEST(XcfReader, ManyParasitesOfOneNameKeepTheLast) {
    std::vector<xb::Parasite> list;
    // The value is the low byte of the index, so the winner can be told from its neighbours: 99999
    // & 0xFF is 159, while the entry before it holds 158.
    for (int i = 0; i < 100000; ++i) {
        list.push_back({"icc-profile", {static_cast<std::uint8_t>(i & 0xFF)}});
    }
    xb::File file;
    file.props = {xb::prop_parasites(list)};
    const Opened same = open_bytes(xb::write(file));
    EXPECT_EQ(same.document.color_state().icc_profile, (std::vector<std::uint8_t>{99999 & 0xFF}));
    EXPECT_TRUE(same.notices.empty());
    list.clear();
    // The bound is inclusive, which makes 100,001 different names. The profile appended after them
    // would be valid, yet it has to be missing, as the list is given up as a whole and not cut at
    // the limit.
    for (int i = 0; i <= 100000; ++i) {
        list.push_back({"p" + std::to_string(i), {}});
    }
    list.push_back({"icc-profile", {1}});
    file.props = {xb::prop_parasites(list)};
    const Opened many = open_bytes(xb::write(file));
    EXPECT_TRUE(many.document.color_state().icc_profile.empty());
    EXPECT_EQ(many.notices, std::vector<std::string>{kPartial});
}

// GIMP lists layers from the top down and a group ahead of its members, while a document holds
// them from the bottom up. R1 to R4 in the file therefore become R4 and R1 at the top level, with
// R3 below R2 inside R1.
TEST(XcfReader, RecordTreeOrdersLayersBottomFirstAndGroupsBeforeChildren) {
    xb::File file;
    // The empty property 29 marks a group. The helper's argument works as the nesting depth: 1 is
    // the top level and 2 is inside the group that came before.
    Drawable r1 = xb::solid_layer("R1", 0, 0, {0, 0, 0, 0}, {{29, {}}, xb::prop_item_path(1)});
    // The group has no size and no pixels of its own, so no pixel data is written for it.
    r1.hierarchy = false;
    file.layers = {r1, xb::solid_layer("R2", 2, 2, {1, 1, 1, 255}, {xb::prop_item_path(2)}),
                   xb::solid_layer("R3", 2, 2, {2, 2, 2, 255}, {xb::prop_item_path(2)}),
                   xb::solid_layer("R4", 2, 2, {3, 3, 3, 255}, {xb::prop_item_path(1)})};
    const Document d = open_bytes(xb::write(file)).document;
    ASSERT_EQ(d.layers().size(), 2u);
    EXPECT_EQ(d.layers()[0].name(), "R4");
    const Layer& group = d.layers()[1];
    EXPECT_EQ(group.name(), "R1");
    ASSERT_EQ(group.children().size(), 2u);
    EXPECT_EQ(group.children()[0].name(), "R3");
    EXPECT_EQ(group.children()[1].name(), "R2");
    // Ids have to rise from the bottom up and from a group to its children, in the order in which
    // the finished tree is walked.
    EXPECT_LT(d.layers()[0].id(), group.id());
    EXPECT_LT(group.id(), group.children()[0].id());
    EXPECT_LT(group.id(), group.children()[1].id());
}

// Covers one setting or more for each layer. The blend space, property 37, decides between
// variants of a mode: mode 30 with 2 is the perceptual multiply, and with -1 the linear one.
TEST(XcfReader, LayerSettingsModesTagsLocksAndNotices) {
    xb::File file;
    file.layers = {
        xb::solid_layer("Multiply", 2, 2, {9, 9, 9, 255}, {xb::prop_u32(7, 30), xb::prop_i32(37, 2)}),
        xb::solid_layer("Linear", 2, 2, {9, 9, 9, 255}, {xb::prop_u32(7, 30), xb::prop_i32(37, -1)}),
        xb::solid_layer("Screen", 2, 2, {9, 9, 9, 255},
                        {xb::prop_u32(7, 31), xb::prop_i32(37, 1), xb::prop_i32(34, 5), xb::prop_u32(10, 1),
                         xb::prop_u32(28, 1), xb::prop_u32(32, 1), xb::prop_f32(33, 1.5f), xb::prop_u32(6, 10)}),
        xb::solid_layer("Screen too", 2, 2, {9, 9, 9, 255}, {xb::prop_u32(7, 31), xb::prop_i32(37, 1)}),
        xb::solid_layer("Behind", 2, 2, {9, 9, 9, 255}, {xb::prop_u32(7, 29), xb::prop_u32(6, 51)}),
        xb::solid_layer("Offset", 2, 2, {9, 9, 9, 255}, {{15, {0, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0xFE}}, {2, {}}}),
    };
    const Opened opened = open_bytes(xb::write(file));
    const Document& d = opened.document;
    EXPECT_EQ(named(d.layers(), "Multiply")->blend_mode(), BlendMode::multiply);
    EXPECT_EQ(named(d.layers(), "Linear")->blend_mode(), BlendMode::linear_multiply);
    const Layer* screen = named(d.layers(), "Screen");
    EXPECT_EQ(screen->blend_mode(), BlendMode::screen);
    // GIMP's colour tag 5 maps to label 2 here, so the numbers are translated and not copied.
    EXPECT_EQ(screen->color_label(), 2);
    // Three separate lock properties, 10, 28 and 32, add up to one set of flags.
    EXPECT_EQ(screen->lock_flags(), 1u | 2u | 4u);
    // The float opacity of 1.5 is cut to 1. It also takes precedence over the 8-bit value 10,
    // although that one comes later in the file and would have given about 0.04.
    EXPECT_FLOAT_EQ(screen->opacity(), 1.0f);
    EXPECT_EQ(named(d.layers(), "Behind")->blend_mode(), BlendMode::normal);
    // The 8-bit opacity is a share of 255: 51 / 255 is 0.2.
    EXPECT_FLOAT_EQ(named(d.layers(), "Behind")->opacity(), 0.2f);
    const Layer* offset = named(d.layers(), "Offset");
    // The payload is two big-endian signed words: 00000003 is 3 and FFFFFFFE is -2. The layer
    // covers rows -2 and -1, above the canvas, so it adds nothing to the backdrop at pixel (0, 0)
    // that is checked at the end of this test.
    EXPECT_EQ(offset->bounds(), (Rect{3, -2, 2, 2}));
    EXPECT_EQ(*d.active_layer_id(), offset->id());
    // Two Screen layers have an unusual blend space, but the notice appears once: notices are
    // given by kind and not by layer.
    EXPECT_EQ(opened.notices,
              (std::vector<std::string>{
                  "Some layers use GIMP blend modes set to blend in another color space than usual; they opened in "
                  "the closest Velmor mode.",
                  "Some layers use GIMP blend modes Velmor does not have (Behind, Color Erase or Merge); they opened "
                  "as Normal.",
                  "Some layers show only where the layers below them are, as GIMP composites them; they got layer "
                  "masks made from the layers below.",
                  kLinearComposite}));
    // Screen clips to its backdrop by default: Behind's alpha 0.2 below it.
    EXPECT_EQ(named(d.layers(), "Screen too")->mask()->pixels.pixel(0, 0)[0], 51);
}


// GIMP 2.10 composites its new modes in linear light unless a layer says
// otherwise (a negative space is "auto" saved as the space it stood for); a
// 50 % red Normal layer over white is 255,188,188 there and 255,128,128 here.
TEST(XcfReader, LinearCompositeSpaceIsNoted) {
    // Puts a test layer over an opaque white one and tells whether the linear-light notice was
    // given. Other notices may be present and are ignored, so the cases depend on this one alone.
    const auto over_white = [](std::vector<xb::Prop> props, std::uint32_t type = 1) {
        xb::File file;
        file.width = 2;
        file.height = 2;
        xb::Drawable top = xb::solid_layer("Top", 2, 2, {255, 0, 0, 255}, std::move(props));
        // Type 0 has no alpha channel, so a pixel takes 3 bytes and the 2 x 2 layer needs 12. The
        // bytes of solid_layer are four to a pixel and would not fit.
        if (type == 0) {
            top.type = 0;
            top.bpp = 3;
            top.pixels = Bytes(12, 255);
        }
        file.layers = {top, xb::solid_layer("White", 2, 2, {255, 255, 255, 255}, {xb::prop_u32(7, 28)})};
        const std::vector<std::string> notices = open_bytes(xb::write(file)).notices;
        return std::find(notices.begin(), notices.end(), std::string(kLinearComposite)) != notices.end();
    };
    // Property 36 is the composite space: 1 linear, 2 perceptual, negative when it was left to the
    // mode. The second and third case use opaque pixels and are still noted, so having an alpha
    // channel is enough, whatever it contains. The type 0 case shows that a layer which cannot be
    // transparent is not noted at full opacity.
    const struct {
        const char* name;
        std::vector<xb::Prop> props;
        std::uint32_t type;
        bool noted;
    } cases[] = {
        {"auto saved as linear", {xb::prop_u32(7, 28), xb::prop_f32(33, 0.5f), xb::prop_i32(36, -1)}, 1, true},
        {"linear", {xb::prop_u32(7, 28), xb::prop_i32(36, 1)}, 1, true},
        {"left to a new mode", {xb::prop_u32(7, 28)}, 1, true},
        {"left to a legacy mode", {xb::prop_u32(7, 0), xb::prop_f32(33, 0.5f)}, 1, false},
        {"perceptual", {xb::prop_u32(7, 28), xb::prop_f32(33, 0.5f), xb::prop_i32(36, 2)}, 1, false},
        {"auto saved as perceptual", {xb::prop_u32(7, 30), xb::prop_i32(36, -2)}, 1, false},
        {"opaque at full opacity", {xb::prop_u32(7, 28), xb::prop_i32(36, -1)}, 0, false},
        {"hidden", {xb::prop_u32(7, 28), xb::prop_i32(36, 1), xb::prop_u32(8, 0)}, 1, false},
        {"dissolve", {xb::prop_u32(7, 1), xb::prop_i32(36, 1)}, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(over_white(c.props, c.type), c.noted) << c.name;
    }
    // The bottom layer composites over nothing.
    xb::File alone;
    // Half transparent and explicitly linear, so it would be noted if anything lay below it.
    alone.layers = {xb::solid_layer("Only", 8, 8, {255, 0, 0, 128}, {xb::prop_u32(7, 28), xb::prop_i32(36, 1)})};
    EXPECT_TRUE(open_bytes(xb::write(alone)).notices.empty());
    // A floating-point image is composited in linear light.
    set_deep_editing_override(true);
    xb::File deep;
    // Code 600 is a 32-bit floating-point precision. A pixel of four channels then takes 16 bytes,
    // which is why the 8-bit pixels made by solid_layer are replaced below.
    deep.precision = 600;
    deep.layers = {xb::solid_layer("Top", 2, 2, {0, 0, 0, 0}, {xb::prop_u32(7, 28), xb::prop_i32(36, 1)}),
                   xb::solid_layer("Under", 2, 2, {0, 0, 0, 0}, {xb::prop_u32(7, 28)})};
    for (xb::Drawable& layer : deep.layers) {
        layer.bpp = 16;
        layer.pixels = Bytes(2 * 2 * 16, 0);
    }
    const Opened opened = open_bytes(xb::write(deep));
    EXPECT_EQ(opened.document.color_state().depth, BitDepth::f32);
    // The text after << is built only when the check fails, that is when the list is not empty, so
    // front() is not called on an empty list.
    EXPECT_TRUE(opened.notices.empty()) << opened.notices.front();
    set_deep_editing_override(std::nullopt);
}

// The same two bytes, 12 34, must read as 0x1234 in version 12, which is big endian, and as 0x3412
// in version 8, which is little endian.
TEST(XcfReader, SixteenBitSamplesFollowTheByteOrderOfTheirVersion) {
    for (const auto& [version, expected] : {std::pair{12, 0x1234}, std::pair{8, 0x3412}}) {
        SCOPED_TRACE(version);
        xb::File file;
        file.version = version;
        file.precision = 250;
        file.width = 1;
        file.height = 1;
        Drawable layer;
        layer.name = "Deep";
        layer.width = 1;
        layer.height = 1;
        layer.type = 0;
        // Three channels of two bytes each; type 0 has no alpha.
        layer.bpp = 6;
        layer.pixels = {0x12, 0x34, 0x12, 0x34, 0x12, 0x34};
        file.layers = {layer};
        set_deep_editing_override(true);
        const Document d = open_bytes(xb::write(file)).document;
        // Cleared before the ASSERT that follows, so that a failure there does not leave the
        // override set for later tests.
        set_deep_editing_override(std::nullopt);
        ASSERT_EQ(d.color_state().depth, BitDepth::u16);
        std::uint16_t red = 0;
        // The buffer holds bytes, so the sample is copied out rather than read through a cast
        // pointer, which might not be aligned.
        std::memcpy(&red, d.layers()[0].pixels().pixel(0, 0), 2);
        EXPECT_EQ(red, expected);
    }
}

// Tiles are 64 x 64, so 65 pixels a side make four tiles, of which three are one pixel wide, high
// or both. Red holds the column and green the row, so a tile put in the wrong place or read with
// the wrong row length shows a wrong value.
TEST(XcfReader, TilesDecodeInEveryCompressionAcrossTileEdges) {
    for (const std::uint8_t compression : {0, 1, 2}) {
        SCOPED_TRACE(int(compression));
        xb::File file;
        file.width = 65;
        file.height = 65;
        file.compression = compression;
        Drawable layer;
        layer.name = "Grid";
        layer.width = 65;
        layer.height = 65;
        for (std::uint32_t y = 0; y < 65; ++y) {
            for (std::uint32_t x = 0; x < 65; ++x) {
                layer.pixels.insert(layer.pixels.end(),
                                    {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
            }
        }
        file.layers = {layer};
        const Opened opened = open_bytes(xb::write(file));
        const PixelBuffer& pixels = opened.document.layers()[0].pixels();
        // One pixel in each of the four tiles, and (63, 1), the last column of the first tile,
        // where an error in the row length would show.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{64, 0}, std::pair{0, 64}, std::pair{64, 64}, std::pair{63, 1}}) {
            const std::uint8_t* p = pixels.pixel(x, y);
            EXPECT_EQ(p[0], x);
            EXPECT_EQ(p[1], y);
            EXPECT_EQ(p[2], 7);
        }
        EXPECT_TRUE(opened.notices.empty());
    }
}

// A tile's stream may hold more than the tile needs. Two pixels take 8 bytes, the stream inflates
// to 100,008, and the reader has to take the first 8 without treating the rest as damage.
TEST(XcfReader, ZlibTileInflatesIntoItsOwnSizeOnly) {
    xb::File file;
    file.width = 2;
    file.height = 1;
    file.compression = 2;
    Drawable layer = xb::solid_layer("Z", 2, 1, {5, 6, 7, 255});
    Bytes longer = layer.pixels;
    longer.resize(longer.size() + 100000, 0xAA);
    // raw_tile is written in place of the encoded pixels, which lets the test supply a stream that
    // the writer would not produce.
    layer.raw_tile = xb::zlib_encode(longer);
    file.layers = {layer};
    const Opened opened = open_bytes(xb::write(file));
    const std::uint8_t* p = opened.document.layers()[0].pixels().pixel(1, 0);
    EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{5, 6, 7, 255}));
    EXPECT_TRUE(opened.notices.empty());

    // A damaged stream shows transparent pixels and says so.
    layer.raw_tile = {0x78, 0x9C, 0xFF, 0xFF};
    file.layers = {layer};
    const Opened damaged = open_bytes(xb::write(file));
    EXPECT_EQ(damaged.notices,
              std::vector<std::string>{"Some layer pixels in this GIMP file are damaged; those areas opened transparent."});
}

TEST(XcfReader, LayerOfUnknownTypeIsDroppedAndTheRestOpens) {
    xb::File file;
    Drawable odd = xb::solid_layer("Odd", 2, 2, {1, 1, 1, 1});
    // The damage is limited to one layer, so the file still opens with a notice. The type alone is
    // wrong; the rest of the record is well formed.
    odd.type = 9;
    file.layers = {odd, xb::solid_layer("Kept", 2, 2, {1, 2, 3, 255})};
    const Opened opened = open_bytes(xb::write(file));
    ASSERT_EQ(opened.document.layers().size(), 1u);
    EXPECT_EQ(opened.document.layers()[0].name(), "Kept");
    EXPECT_EQ(opened.notices, std::vector<std::string>{kPartial});
}

// 20000 layer pointers open; one more is past what a document holds.
TEST(XcfReader, MoreLayersThanADocumentHoldsAreTooLarge) {
    xb::File file;
    file.width = 1;
    file.height = 1;
    file.layers = {xb::solid_layer("Shared", 1, 1, {1, 2, 3, 255})};
    // All pointers name record 0, so the file stays small while the reader still has to count
    // 20000 layers. The limit is on pointers, not on different records.
    file.layer_order.assign(20000, 0);
    EXPECT_EQ(open_bytes(xb::write(file)).document.layers().size(), 20000u);
    file.layer_order.push_back(0);
    EXPECT_EQ(error_of(xb::write(file)), kTooLarge);
}

// Shows that a record shared by several pointers is charged once for each of them, and how nested
// limit scopes behave.
TEST(XcfReader, EveryLayerPointerCountsAgainstTheCallersLimit) {
    xb::File file;
    file.width = 100;
    file.height = 100;
    file.layers = {xb::solid_layer("Shared", 100, 100, {1, 2, 3, 255})};
    // The first number limits the canvas pixels and the second the decoded bytes; 0 sets no limit.
    // The bytes come to 100 * 100 * 4 * 5 / 2 = 100,000, or two and a half layers of 40,000, so
    // two layers (80,000) fit and three (120,000) do not.
    const ReadLimits limits{0, 100 * 100 * 4 * 5 / 2, true};
    file.layer_order = {0, 0};
    const Bytes twice = xb::write(file);
    file.layer_order = {0, 0, 0};
    const Bytes thrice = xb::write(file);
    {
        ScopedReadLimits scope(limits);
        EXPECT_EQ(open_bytes(twice).document.layers().size(), 2u);
        EXPECT_EQ(error_of(thrice), kTooLarge);
        {
            // An inner scope replaces the outer limits instead of tightening them, so a wider one
            // allows the third layer. The outer limits are back when it ends, as the next check
            // shows.
            ScopedReadLimits wider({0, 0, true});
            EXPECT_EQ(open_bytes(thrice).document.layers().size(), 3u);
        }
        EXPECT_EQ(error_of(thrice), kTooLarge);
        // Limits belong to the thread that set them: another thread reads the same file without
        // them while this scope is still open.
        std::thread other([&] { EXPECT_EQ(open_bytes(thrice).document.layers().size(), 3u); });
        other.join();
        // One pixel less than the canvas of 10,000 pixels refuses even the file with two layers,
        // which is within the byte limit.
        ScopedReadLimits canvas({100 * 100 - 1, 0, true});
        EXPECT_EQ(error_of(twice), kTooLarge);
    }
    // With all scopes closed the file opens again, so nothing of the limits remains on this
    // thread.
    EXPECT_EQ(open_bytes(thrice).document.layers().size(), 3u);
}

TEST(XcfReader, ChannelsMasksAndFloatingSelections) {
    xb::File file;
    file.width = 4;
    file.height = 2;
    // No name is set, and the reader is expected to supply "Alpha 1". The samples are all
    // different, so a swap of rows or columns shows.
    Drawable channel;
    channel.width = 4;
    channel.height = 2;
    channel.bpp = 1;
    channel.pixels = {0, 50, 100, 150, 200, 250, 255, 1};
    channel.props = {{16, {10, 20, 30}}, xb::prop_u32(6, 51)};
    // Three columns on a canvas of four: a channel has to match the canvas, so this one is dropped
    // and accounts for the kPartial notice.
    Drawable wrong = channel;
    wrong.width = 3;
    wrong.pixels.resize(6);
    file.channels = {channel, wrong};
    // Property 11 set to 0 switches the mask off. The mask must still be read, with its disabled
    // flag set.
    Drawable base = xb::solid_layer("Base", 4, 2, {1, 2, 3, 255}, {xb::prop_u32(11, 0)});
    Drawable mask = channel;
    mask.name = "Mask";
    file.masks = {mask};
    file.layers = {base};
    // The floating selection names the base layer's record.
    xb::Writer writer(file);
    (void)writer.write();
    // The payload is a 64-bit file offset, written as a zero high word and the low word. It names
    // the record of the layer that the selection floats on.
    Prop target{5, {}};
    xb::put_u32(target.payload, 0);
    xb::put_u32(target.payload, static_cast<std::uint32_t>(writer.layer_offsets[0]));
    // Layers are listed top first, so the floating one goes to the front. Masks are matched to
    // layers by index, which is why an empty entry has to be inserted ahead of the base layer's
    // mask as well.
    file.layers.insert(file.layers.begin(), xb::solid_layer("Floating", 1, 1, {9, 9, 9, 255}, {target}));
    file.masks.insert(file.masks.begin(), std::nullopt);
    // Writing again moves the base layer: aim at its new place.
    xb::Writer second(file);
    (void)second.write();
    target.payload.clear();
    xb::put_u32(target.payload, 0);
    // The base layer is now at index 1. The new payload has the same length as the old one, so the
    // final write leaves the records where this pass found them and the offset stays right.
    xb::put_u32(target.payload, static_cast<std::uint32_t>(second.layer_offsets[1]));
    file.layers[0].props = {target};
    const Opened opened = open_bytes(xb::write(file));
    const Document& d = opened.document;
    ASSERT_EQ(d.layers().size(), 2u);
    EXPECT_EQ(d.layers()[0].name(), "Base");
    EXPECT_EQ(d.layers()[1].name(), "Floating");
    ASSERT_TRUE(d.layers()[0].mask().has_value());
    EXPECT_TRUE(d.layers()[0].mask()->disabled);
    // Column 3 of row 0 is the fourth sample, 150. The channel's pixel (1, 1) below is sample 4 +
    // 1, which is 250.
    EXPECT_EQ(d.layers()[0].mask()->pixels.pixel(3, 0)[0], 150);
    ASSERT_EQ(d.channels().size(), 1u);
    EXPECT_EQ(d.channels()[0].name(), "Alpha 1");
    EXPECT_EQ(d.channels()[0].pixels().pixel(1, 1)[0], 250);
    EXPECT_EQ(d.channels()[0].display_info().color, (RgbColor{10, 20, 30}));
    EXPECT_FLOAT_EQ(d.channels()[0].display_info().opacity, 0.2f);
    EXPECT_EQ(opened.notices,
              (std::vector<std::string>{
                  "The floating selection opened as an ordinary layer above the layer it was attached to.", kPartial}));
}

// Sets the four values these tests vary; colours, cap, join and dashes keep the defaults of
// VectorLayerSettings, which the expectations below rely on.
Prop vector_layer(std::uint32_t tattoo, float fill_alpha, float stroke_width, float miter) {
    xb::VectorLayerSettings v;
    v.tattoo = tattoo;
    v.fill_alpha = fill_alpha;
    v.stroke_width = stroke_width;
    v.miter = miter;
    return xb::vector_layer(v);
}

TEST(XcfReader, PathsAndVectorLayers) {
    xb::File file;
    file.version = 20;
    file.width = 40;
    file.height = 40;
    // In path items a point of type 0 is an anchor and one of type 1 a control point, the reverse
    // of what the old path property uses for its anchors. Nine points in threes, control, anchor,
    // control, make three anchors, whatever the variable is called.
    const Bytes square = bezier_stroke(true, {{1, 4, 4}, {0, 4, 4}, {1, 4, 4}, {1, 30, 4}, {0, 30, 4}, {1, 30, 4},
                                              {1, 30, 30}, {0, 30, 30}, {1, 30, 30}});
    // The first path has an empty name and opens as "Path". The second consists of control points
    // alone, so it has no anchor to keep and is left out.
    file.path_items = {path_item("", 7, square), path_item("Controls", 0, bezier_stroke(false, {{1, 1, 1}, {1, 2, 2}}))};
    // The layers find their path by the number 7, which is the path's own. The stroke width of
    // 20000 and the miter limit of 0.5 lie outside what a shape layer takes and are brought to
    // 10000 and 1.
    file.layers = {xb::solid_layer("Shape", 40, 40, {0, 0, 0, 0}, {vector_layer(7, 1.0f, 20000.0f, 0.5f)}),
                   xb::solid_layer("Translucent", 40, 40, {0, 0, 0, 0}, {vector_layer(7, 0.99f, 2.0f, 4.0f)})};
    const Opened opened = open_bytes(xb::write(file));
    const Document& d = opened.document;
    ASSERT_EQ(d.paths().size(), 1u);
    EXPECT_EQ(d.paths()[0].name(), "Path");
    EXPECT_EQ(d.paths()[0].path().subpaths[0].anchors.size(), 3u);

    const Layer* shape = named(d.layers(), "Shape");
    ASSERT_NE(shape->vector_shape(), nullptr);
    EXPECT_EQ(shape->metadata().at("velmor.vector.shape"), "1");
    const VectorShapeContent& content = *shape->vector_shape();
    EXPECT_EQ(content.fill.kind, VectorFillKind::solid);
    EXPECT_EQ(content.fill.color, (RgbColor{255, 0, 0}));
    EXPECT_TRUE(content.stroke.enabled);
    EXPECT_DOUBLE_EQ(content.stroke.width, 10000.0);
    EXPECT_DOUBLE_EQ(content.stroke.miter_limit, 1.0);
    EXPECT_EQ(content.stroke.cap, VectorStrokeCap::round);
    EXPECT_EQ(content.stroke.join, VectorStrokeJoin::bevel);
    EXPECT_DOUBLE_EQ(content.stroke.opacity, 0.5);
    EXPECT_EQ(content.stroke.dashes, (std::vector<double>{4.0, 0.0, 2.0}));
    EXPECT_EQ(content.stroke.paint.color, (RgbColor{0, 0, 255}));

    const Layer* translucent = named(d.layers(), "Translucent");
    // A fill at 0.99 is enough to keep a layer from becoming a shape layer; its pixels are used
    // instead and a notice says so.
    EXPECT_EQ(translucent->vector_shape(), nullptr);
    EXPECT_EQ(opened.notices, std::vector<std::string>{kVectorPixels});
}

// Paths that match a simple figure also get editable parameters; the others stay plain paths. For
// each kind there is a near miss: a dashed box, a line with round caps and a box with one corner
// moved.
TEST(XcfReader, VectorLayersBecomeLiveShapes) {
    xb::File file;
    file.version = 20;
    file.width = 40;
    file.height = 40;
    file.path_items = {path_item("Diamond", 8, polyline_stroke(true, {{20, 5}, {35, 20}, {20, 35}, {5, 20}})),
                       path_item("Box", 9, polyline_stroke(true, {{5, 30}, {30, 30}, {30, 5}, {5, 5}})),
                       path_item("Line", 10, polyline_stroke(false, {{5, 5}, {35, 20}})),
                       path_item("Skewed", 11, polyline_stroke(true, {{5, 5}, {30, 5}, {34, 30}, {5, 30}}))};
    const auto layer = [](const std::string& name, VectorLayerSettings v) {
        return xb::solid_layer(name, 40, 40, {0, 0, 0, 0}, {xb::vector_layer(v)});
    };
    // A stroke 3 wide without a fill or dashes, and with cap 0. The second line differs in its cap
    // alone, so the cap is what decides between a live line and a plain path.
    VectorLayerSettings line{10, false, 1.0f, 1.0f, 3.0f, 0, 4.0f, {}};
    VectorLayerSettings round_line = line;
    round_line.cap = 1;
    file.layers = {layer("Diamond", {8}), layer("Box", {9, true, 1.0f, 0.5f, 2.0f, 1, 4.0f, {}}),
                   layer("Dashed box", {9}), layer("Line", line), layer("Round line", round_line),
                   layer("Skewed", {11})};
    const Opened opened = open_bytes(xb::write(file));
    const Document& d = opened.document;
    // Returns a reference into the opened document, which must outlive it. The EXPECTs put the
    // layer's name into the log but do not stop, so a missing layer fails at the dereference that
    // follows.
    const auto content_of = [&](const std::string& name) -> const VectorShapeContent& {
        const Layer* l = named(d.layers(), name);
        EXPECT_NE(l, nullptr) << name;
        EXPECT_NE(l->vector_shape(), nullptr) << name;
        return *l->vector_shape();
    };

    const VectorShapeContent& diamond = content_of("Diamond");
    // This layer uses the default settings, dashes included, and still becomes live, as its path
    // already starts at the polygon's own first corner, the top.
    ASSERT_EQ(diamond.live_shapes.size(), 1u);
    EXPECT_EQ(diamond.live_shapes[0].kind, LiveShapeKind::polygon);
    EXPECT_EQ(diamond.live_shapes[0].polygon_sides, 4);
    EXPECT_NEAR(diamond.live_shapes[0].left, 5.0, 1e-6);
    EXPECT_NEAR(diamond.live_shapes[0].bottom, 35.0, 1e-6);

    // Drawn from the bottom-left corner the other way round: the path becomes
    // the box's own, starting at the top left.
    const VectorShapeContent& box = content_of("Box");
    ASSERT_EQ(box.live_shapes.size(), 1u);
    EXPECT_EQ(box.live_shapes[0].kind, LiveShapeKind::rectangle);
    // The file draws the box as (5,30), (30,30), (30,5), (5,5). The rebuilt path starts at (5,5)
    // and goes on to (30,5).
    EXPECT_EQ(box.path.subpaths[0].anchors[0].x, 5.0);
    EXPECT_EQ(box.path.subpaths[0].anchors[0].y, 5.0);
    EXPECT_EQ(box.path.subpaths[0].anchors[1].x, 30.0);
    // A dashed stroke keeps its start, and this box does not start at its first corner.
    EXPECT_TRUE(content_of("Dashed box").live_shapes.empty());

    const VectorShapeContent& straight = content_of("Line");
    ASSERT_EQ(straight.live_shapes.size(), 1u);
    const LiveShapeParams& l = straight.live_shapes[0];
    EXPECT_EQ(l.kind, LiveShapeKind::line);
    EXPECT_EQ(l.line_start, (std::array<double, 2>{5, 5}));
    EXPECT_EQ(l.line_end, (std::array<double, 2>{35, 20}));
    EXPECT_DOUBLE_EQ(l.line_weight, 3.0);
    // A live line is a closed, filled outline, so the stroke's colour moves into the fill and the
    // stroke is switched off. The original end points and the width survive in line_start,
    // line_end and line_weight.
    EXPECT_EQ(straight.fill.kind, VectorFillKind::solid);
    EXPECT_EQ(straight.fill.color, (RgbColor{0, 0, 255}));
    EXPECT_FALSE(straight.stroke.enabled);
    EXPECT_TRUE(straight.path.subpaths[0].closed);
    // The outline of a slanted line reaches past its end points. The line is about 33.5 long and
    // half its weight is 1.5, so the corners lie about 0.67 to the side and 1.34 up or down: left
    // is near 4.33 and bottom near 21.34.
    EXPECT_LT(l.left, 5.0);
    EXPECT_GT(l.bottom, 20.0);

    EXPECT_TRUE(content_of("Round line").live_shapes.empty());
    EXPECT_FALSE(content_of("Round line").path.subpaths[0].closed);
    EXPECT_TRUE(content_of("Skewed").live_shapes.empty());
}

// Covers the ways a file is recognised: by its bytes, through the gzip wrapper, by its name and
// through the format registry.
TEST(XcfReader, SniffUnwrapAndFileNames) {
    const Bytes plain = xb::write(xb::File{});
    const Bytes gz = xb::gzip_encode(plain);
    // Gzip files may be joined end to end, and unwrap has to return the contents of all members in
    // order and not stop after the first.
    Bytes two_members = gz;
    const Bytes tail = xb::gzip_encode({1, 2, 3});
    two_members.insert(two_members.end(), tail.begin(), tail.end());
    EXPECT_TRUE(sniff(plain));
    EXPECT_TRUE(sniff(gz));
    // Eight bytes are too few to hold the signature and must give false instead of reading past
    // the end. The next line shows that a gzip file is judged by its contents and not by its
    // wrapper.
    EXPECT_FALSE(sniff(Bytes(plain.begin(), plain.begin() + 8)));
    EXPECT_FALSE(sniff(xb::gzip_encode(xb::text_bytes("not a gimp image at all"))));
    EXPECT_FALSE(sniff(Bytes{0x1F, 0x8B, 0x00, 1, 2, 3}));
    EXPECT_EQ(unwrap(gz), plain);
    Bytes joined = plain;
    joined.insert(joined.end(), {1, 2, 3});
    EXPECT_EQ(unwrap(two_members), joined);
    // Bytes that are not compressed come back unchanged, including empty input, so callers can
    // unwrap without checking first.
    EXPECT_EQ(unwrap(Bytes{7}), Bytes{7});
    EXPECT_EQ(unwrap(Bytes{}), Bytes{});
    EXPECT_EQ(open_bytes(gz).document.width(), 8);

    EXPECT_EQ(xcf_extensions(), (std::vector<std::string>{".xcf", ".xcfgz", ".xcfbz2", ".xcfxz"}));
    // The function looks for a double ending after ".xcf" and ignores case. ".xcfgz" is a single
    // extension and gives false, as does ".bz", which is not one of the endings; "xcf.gz" lacks
    // the dot in front of "xcf".
    for (const auto& [name, expected] : {std::pair{"a.XCF.GZ", true}, std::pair{"a.xcf.bz2", true},
                                         std::pair{"a.xcf.bz", false}, std::pair{"a.xcfgz", false},
                                         std::pair{".xcf.xz", true}, std::pair{"xcf.gz", false}}) {
        EXPECT_EQ(is_compressed_xcf_file_name(name), expected) << name;
    }
    const FormatHandler* handler = builtin_format_registry().find_by_extension(".xcf");
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(handler->probe(gz));
    EXPECT_EQ(handler->read(plain).document.width(), 8);
}

// The limit works in two ways. A small one asks for the beginning of the contents and returns just
// that much, while a large one is a bound whose crossing is an error: 3 MiB of zeros give 100
// bytes under 100, but throw under 2 MiB.
TEST(XcfReader, GzipDecoderStopsAtItsOutputLimit) {
    Bytes content(3 * 1048576, 0);
    const Bytes packed = xb::gzip_encode(content);
    const Bytes prefix = detail::decompress_gzip(packed, 100);
    EXPECT_EQ(prefix.size(), 100u);
    EXPECT_EQ(detail::decompress_gzip(packed, 4 * 1048576).size(), content.size());
    EXPECT_THROW((void)detail::decompress_gzip(packed, 2 * 1048576), detail::SizeLimitError);
    Bytes cut = packed;
    cut.resize(cut.size() / 2);
    EXPECT_THROW((void)detail::decompress_gzip(cut, 4 * 1048576), detail::ImportError);
    // The same cut stream that fails under a large limit still gives a full prefix, since the
    // decoder has its 64 bytes before it reaches the cut. This lets a damaged file be recognised
    // and refused with the proper message.
    EXPECT_EQ(detail::decompress_gzip(cut, 64).size(), 64u);
}

// Covers the override set to 1, which turns the trace lines on, and to 0, which turns them off.
TEST(XcfReader, TraceLinesFollowTheOverride) {
    const Bytes plain = xb::write(xb::File{});
    const struct {
        std::int32_t value;
        bool lines;
    } cases[] = {{1, true}, {0, false}};
    for (const auto& c : cases) {
        detail::set_trace_override(c.value);
        // Declared inside the loop so that the lines of one case cannot be found in the next. It
        // has to exist before the file is opened.
        test::StderrCapture capture;
        (void)open_bytes(plain);
        const QString text = capture.text();
        EXPECT_EQ(text.contains("[xcf] records: "), c.lines) << c.value << ": " << text.toStdString();
        EXPECT_EQ(text.contains("[xcf] layers and pixels: "), c.lines) << c.value;
    }
    // Takes the override away again, so later tests do not run with the tracing forced on or off.
    detail::set_trace_override(-1);
}

TEST(XcfReader, PrecisionCodesDecideTheDepth) {
    // The meaning of a code depends on the version: 450 is floating point in version 5 and refused
    // in version 7, and version 4 uses small numbers such as 1. In version 3 a code of 999 changes
    // nothing and the image is 8-bit.
    const struct {
        std::int32_t version;
        std::uint32_t code;
        std::optional<BitDepth> depth;  // none: the file is refused as damaged
    } cases[] = {
        {7, 150, BitDepth::u8}, {7, 175, BitDepth::u8},  {7, 100, BitDepth::u16}, {7, 250, BitDepth::u16},
        {7, 350, BitDepth::u16}, {7, 700, BitDepth::f32}, {5, 450, BitDepth::f32}, {7, 450, std::nullopt},
        {7, 160, std::nullopt}, {4, 1, BitDepth::u16},    {4, 5, std::nullopt},   {3, 999, BitDepth::u8},
    };
    // Needed for the whole table: without deep editing the 16-bit and floating-point cases would
    // be reduced and could not be told apart by their depth.
    set_deep_editing_override(true);
    for (const auto& c : cases) {
        xb::File file;
        file.version = c.version;
        file.precision = c.code;
        const Bytes bytes = xb::write(file);
        if (c.depth) {
            EXPECT_EQ(open_bytes(bytes).document.color_state().depth, *c.depth) << c.version << " " << c.code;
        } else {
            EXPECT_EQ(error_of(bytes), kDamaged) << c.version << " " << c.code;
        }
    }
    set_deep_editing_override(std::nullopt);
}

TEST(XcfReader, IndexedImagesUseTheirPaletteAndThresholdAlpha) {
    xb::File file;
    file.base_type = 2;
    file.precision = 600;  // an indexed image reads as 8-bit whatever it says
    file.width = 3;
    file.height = 1;
    Prop colormap{1, {}};
    // The property claims 1000 colours, but an 8-bit index reaches 256, so the palette must be cut
    // there. Entry i is (i, 10, 255 - i), which makes the entry that was used readable from the
    // pixel.
    xb::put_u32(colormap.payload, 1000);
    for (int i = 0; i < 1000; ++i) {
        colormap.payload.insert(colormap.payload.end(),
                                {static_cast<std::uint8_t>(i), 10, static_cast<std::uint8_t>(255 - i)});
    }
    file.props = {colormap};
    Drawable layer;
    layer.name = "Indexed";
    layer.width = 3;
    layer.height = 1;
    // Type 5 is indexed with alpha: two bytes a pixel, the index and then the alpha.
    layer.type = 5;
    layer.bpp = 2;
    // Index 200 gives (200, 10, 55). Alpha is forced to full or none with the border between 127
    // and 128, so the first pixel comes out opaque and the second transparent.
    layer.pixels = {200, 128, 7, 127, 255, 255};
    file.layers = {layer};
    const Document d = open_bytes(xb::write(file)).document;
    EXPECT_EQ(d.color_state().depth, BitDepth::u8);
    ASSERT_TRUE(d.indexed_palette().has_value());
    EXPECT_EQ(d.indexed_palette()->colors.size(), 256u);
    EXPECT_EQ(d.indexed_palette()->index_bits, 8);
    const PixelBuffer& pixels = d.layers()[0].pixels();
    EXPECT_EQ((std::array<int, 4>{pixels.pixel(0, 0)[0], pixels.pixel(0, 0)[1], pixels.pixel(0, 0)[2],
                                  pixels.pixel(0, 0)[3]}),
              (std::array<int, 4>{200, 10, 55, 255}));
    EXPECT_EQ(pixels.pixel(1, 0)[3], 0);
    EXPECT_EQ(pixels.pixel(2, 0)[0], 255);
}

TEST(XcfReader, RleRunsOfCountZeroAndOverlongRuns) {
    // One pixel of four bytes: each stream opens with an empty long run, then a short one.
    Bytes good;
    // One stream for each byte of the pixel. 127, 0, 0, 99 repeats the value 99 zero times, 128,
    // 0, 0 copies zero bytes, and 0, value repeats the value once. If an empty run used up output
    // or stopped the decoder, the pixel would be wrong.
    for (const std::uint8_t value : {11, 22, 33, 255}) {
        good.insert(good.end(), {127, 0, 0, 99, 128, 0, 0, 0, value});
    }
    // A short run code n stands for n + 1 repeats, so 1, 11 yields two bytes where one fits. The
    // tile is treated as damaged as a whole: the pixel is fully transparent although the other
    // three streams are valid.
    Bytes overlong = {1, 11, 0, 22, 0, 33, 0, 255};  // the first run repeats twice in a one-pixel stream
    const struct {
        Bytes tile;
        std::array<int, 4> pixel;
        bool damaged;
    } cases[] = {{good, {11, 22, 33, 255}, false}, {overlong, {0, 0, 0, 0}, true}};
    for (const auto& c : cases) {
        xb::File file;
        file.width = 1;
        file.height = 1;
        file.compression = 1;
        Drawable layer = xb::solid_layer("R", 1, 1, {0, 0, 0, 0});
        layer.raw_tile = c.tile;
        file.layers = {layer};
        const Opened opened = open_bytes(xb::write(file));
        const std::uint8_t* p = opened.document.layers()[0].pixels().pixel(0, 0);
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), c.pixel);
        EXPECT_EQ(opened.notices.size(), c.damaged ? 1u : 0u);
    }
}

// In this older property 1 marks an anchor and 2 a control point, and coordinates are whole
// numbers.
TEST(XcfReader, OldPathPropertyMarksItsAnchors) {
    Prop paths{23, {}};
    xb::put_u32(paths.payload, 0);
    xb::put_u32(paths.payload, 1);
    xb::put_string(paths.payload, "Old");
    xb::put_u32(paths.payload, 0);
    paths.payload.push_back(0);
    xb::put_u32(paths.payload, 0);
    // The number of points that follow; it has to agree with the four entries of the loop below.
    xb::put_u32(paths.payload, 4);
    xb::put_u32(paths.payload, 1);
    // The two control points between the anchors are shared out: (4, 5) is the outgoing handle of
    // the first anchor and (6, 7) the incoming handle of the second. The path is open, so no
    // handles are needed at its ends.
    for (const auto& [type, x, y] : {std::array<int, 3>{1, 2, 3}, {2, 4, 5}, {2, 6, 7}, {1, 8, 9}}) {
        xb::put_u32(paths.payload, static_cast<std::uint32_t>(type));
        xb::put_i32(paths.payload, x);
        xb::put_i32(paths.payload, y);
    }
    xb::File file;
    file.props = {paths};
    const Document d = open_bytes(xb::write(file)).document;
    ASSERT_EQ(d.paths().size(), 1u);
    const PathSubpath& subpath = d.paths()[0].path().subpaths[0];
    EXPECT_FALSE(subpath.closed);
    ASSERT_EQ(subpath.anchors.size(), 2u);
    EXPECT_DOUBLE_EQ(subpath.anchors[0].x, 2.0);
    EXPECT_DOUBLE_EQ(subpath.anchors[0].out_x, 4.0);
    EXPECT_DOUBLE_EQ(subpath.anchors[1].in_x, 6.0);
    EXPECT_DOUBLE_EQ(subpath.anchors[1].y, 9.0);
}

// Erase and Split layers, and the composite modes that clip to the backdrop.

Prop offsets(std::int32_t x, std::int32_t y) {
    Prop p{15, {}};
    xb::put_i32(p.payload, x);
    xb::put_i32(p.payload, y);
    return p;
}

// Makes a layer one pixel high with one pixel for each alpha value, all in the same colour. An
// empty list gives a layer without width, which the tests use for groups.
Drawable alpha_row(const std::string& name, const std::vector<std::uint8_t>& alpha, std::vector<Prop> props) {
    Drawable d = xb::solid_layer(name, static_cast<std::uint32_t>(alpha.size()), 1, {10, 20, 30, 0}, props);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        // Samples are red, green, blue, alpha, so the alpha of pixel i is byte i * 4 + 3.
        d.pixels[i * 4 + 3] = alpha[i];
    }
    return d;
}

// The layer must have a mask; callers make sure of it first where it is in doubt. The row counts
// from the top of the mask, which need not be that of the canvas.
std::vector<int> mask_row(const Layer& layer, int y) {
    std::vector<int> values;
    for (int x = 0; x < layer.mask()->pixels.width(); ++x) {
        values.push_back(layer.mask()->pixels.pixel(x, y)[0]);
    }
    return values;
}

TEST(XcfReader, EraseLayerOverVisibleLayersBecomesAMaskedGroupOfThem) {
    // Modes 58 and 60, Erase and Split, must give the same result.
    for (const std::uint32_t mode : {58u, 60u}) {
        xb::File file;
        file.width = 4;
        file.height = 2;
        // The eraser covers columns 1 and 2 of the first row and is the active layer through
        // property 2. The group that takes its place must also become the active layer.
        file.layers = {alpha_row("Eraser", {255, 100}, {xb::prop_u32(7, mode), offsets(1, 0), xb::prop_u32(2, 0)}),
                       xb::solid_layer("Top", 4, 2, {1, 1, 1, 255}), xb::solid_layer("Bottom", 4, 2, {2, 2, 2, 255})};
        const Opened opened = open_bytes(xb::write(file));
        const Document& d = opened.document;
        ASSERT_EQ(d.layers().size(), 1u);
        const Layer& group = d.layers()[0];
        EXPECT_EQ(group.kind(), LayerKind::group);
        EXPECT_EQ(group.name(), "Eraser");
        EXPECT_EQ(group.blend_mode(), BlendMode::normal);
        ASSERT_EQ(group.children().size(), 2u);
        EXPECT_EQ(group.children()[0].name(), "Bottom");
        EXPECT_EQ(group.children()[1].name(), "Top");
        ASSERT_TRUE(group.mask().has_value());
        EXPECT_EQ(group.mask()->bounds, (Rect{0, 0, 4, 2}));
        EXPECT_EQ(group.mask()->default_color, 255);
        EXPECT_FALSE(group.mask()->disabled);
        // The mask is 255 minus the eraser's alpha: 255 becomes 0 and 100 becomes 155. Columns 0
        // and 3 lie outside the eraser and stay at 255, as does the whole second row.
        EXPECT_EQ(mask_row(group, 0), (std::vector<int>{255, 0, 155, 255}));
        EXPECT_EQ(mask_row(group, 1), (std::vector<int>{255, 255, 255, 255}));
        EXPECT_EQ(group.metadata().at("velmor.layer_group_expanded"), "false");
        EXPECT_EQ(*d.active_layer_id(), group.id());
        EXPECT_EQ(opened.notices, (std::vector<std::string>{kEraseGroups}));
    }
}

TEST(XcfReader, GimpFileWithEraseSplitAndClipToBackdropLayers) {
    const Opened opened = open_bytes(file_bytes(kData + "composite.xcf"));
    const Document& d = opened.document;
    ASSERT_EQ(d.layers().size(), 1u);
    // An erasing layer near the top takes all that is below it in its stack, so two of them nest:
    // the group "Split" contains the group "Eraser", which in turn holds the layers below it.
    const Layer& split = d.layers()[0];
    EXPECT_EQ(split.name(), "Split");
    ASSERT_EQ(split.children().size(), 2u);
    const Layer& eraser = split.children()[0];
    EXPECT_EQ(eraser.name(), "Eraser");
    ASSERT_EQ(eraser.children().size(), 2u);
    EXPECT_FALSE(eraser.children()[0].clipped());
    EXPECT_TRUE(eraser.children()[1].clipped());
    // 102 is 255 - 153, so the eraser removed 60 % at this place.
    EXPECT_EQ(eraser.mask()->pixels.pixel(12, 0)[0], 102);
    // at() throws if there are fewer than three children, which reports a changed structure as a
    // failure instead of reading past the end.
    const Layer& over = split.children()[1].children().at(2);
    EXPECT_EQ(over.name(), "Over");
    ASSERT_TRUE(over.mask().has_value());
    EXPECT_EQ(over.mask()->pixels.pixel(0, 0)[0], 0);
    EXPECT_EQ(over.mask()->pixels.pixel(10, 0)[0], 255);
    EXPECT_EQ(over.mask()->pixels.pixel(20, 5)[0], 0);
    EXPECT_EQ(opened.notices, (std::vector<std::string>{kBackdropMasks, kEraseGroups, kClippingMasks}));
}

// With nothing visible to erase, the result depends on the stack. At the top level the layer stays
// as an ordinary Normal layer without a notice. In a pass-through group it becomes a masked group
// around the hidden layer or, with nothing at all below it, disappears; both of these are noted.
TEST(XcfReader, EraseLayerWithNothingVisibleBelowItInItsStack) {
    const Prop erase = xb::prop_u32(7, 58);
    const Prop hidden = xb::prop_u32(8, 0);
    const Prop pass_through = xb::prop_u32(7, 61);
    const Prop group_prop{29, {}};
    struct Case {
        const char* what;
        std::vector<Drawable> layers;
        std::vector<std::string> names;  // bottom first, children after their group
        bool notice;
    };
    const std::vector<Case> cases = {
        {"bottom of the image", {alpha_row("E", {255}, {erase})}, {"E"}, false},
        {"over a hidden layer at the top level",
         {alpha_row("E", {255}, {erase}), alpha_row("H", {255}, {hidden})},
         {"H", "E"},
         false},
        {"over a hidden layer in a pass-through group",
         {alpha_row("G", {}, {pass_through, group_prop, xb::prop_item_path(1)}),
          alpha_row("E", {255}, {erase, xb::prop_item_path(2)}),
          alpha_row("H", {255}, {hidden, xb::prop_item_path(2)})},
         {"G", "E", "H"},
         true},
        {"at the bottom of a pass-through group",
         {alpha_row("G", {}, {pass_through, group_prop, xb::prop_item_path(1)}),
          alpha_row("E", {255}, {erase, xb::prop_item_path(2)})},
         {"G"},
         true},
    };
    for (const Case& c : cases) {
        xb::File file;
        file.width = 1;
        file.height = 1;
        file.layers = c.layers;
        for (Drawable& layer : file.layers) {
            // Layers of zero width are the groups here, and they are written without pixel data.
            // The change is made to the copy in file.layers, so the entries of cases keep their
            // original value.
            layer.hierarchy = layer.width != 0;
        }
        const Opened opened = open_bytes(xb::write(file));
        std::vector<std::string> names;
        std::function<void(const std::vector<Layer>&)> walk = [&](const std::vector<Layer>& layers) {
            for (const Layer& layer : layers) {
                names.push_back(layer.name());
                walk(layer.children());
            }
        };
        walk(opened.document.layers());
        EXPECT_EQ(names, c.names) << c.what;
        // In the pass-through case "E" is a group and in the last case it is gone, so this check
        // is for the cases where it remains a pixel layer.
        if (const Layer* e = named(opened.document.layers(), "E"); e != nullptr && e->kind() == LayerKind::pixel) {
            EXPECT_EQ(e->blend_mode(), BlendMode::normal) << c.what;
            EXPECT_FALSE(e->mask().has_value()) << c.what;
        }
        EXPECT_EQ(opened.notices, c.notice ? std::vector<std::string>{kEraseGroups} : std::vector<std::string>{})
            << c.what;
    }
    // The masked group of the pass-through case holds the hidden layer.
    xb::File file;
    file.width = 1;
    file.height = 1;
    file.layers = cases[2].layers;
    // Has to be set again, because cases[2] still holds the group as it was first made.
    file.layers[0].hierarchy = false;
    const Document d = open_bytes(xb::write(file)).document;
    const Layer& inner = d.layers()[0].children().at(0);
    EXPECT_EQ(inner.kind(), LayerKind::group);
    EXPECT_EQ(inner.children().at(0).name(), "H");
    // The eraser's alpha is 255, so its only mask pixel is 255 - 255 = 0 and all that lies in the
    // group is hidden.
    EXPECT_EQ(mask_row(inner, 0), (std::vector<int>{0}));
}

TEST(XcfReader, ClipToBackdropLayersBecomeClippingMasksOrBackdropMasks) {
    // Property 35 is the composite mode and 2 is clip to backdrop. Further down 3 stands for clip
    // to layer and -4 for an intersection that was left to the mode.
    const Prop clip = xb::prop_i32(35, 2);
    const Prop hidden = xb::prop_u32(8, 0);
    {
        // A run of clip-to-backdrop layers on one plain layer, a hidden one among them.
        xb::File file;
        file.width = 4;
        file.height = 1;
        file.layers = {alpha_row("C2", {255, 255, 255, 255}, {clip}), alpha_row("H", {255}, {hidden}),
                       alpha_row("C1", {255, 255, 255, 255}, {clip}), alpha_row("Base", {255, 255}, {})};
        const Opened opened = open_bytes(xb::write(file));
        const Document& d = opened.document;
        ASSERT_EQ(d.layers().size(), 4u);
        EXPECT_FALSE(d.layers()[0].clipped());
        // From the bottom up these are C1, H and C2. The hidden layer is clipped too, since an
        // unclipped layer in between would end the run and C2 would no longer be clipped to Base.
        for (std::size_t i = 1; i < 4; ++i) {
            EXPECT_TRUE(d.layers()[i].clipped()) << d.layers()[i].name();
            EXPECT_FALSE(d.layers()[i].mask().has_value());
        }
        EXPECT_EQ(opened.notices, (std::vector<std::string>{kClippingMasks}));
    }
    {
        // Over two layers: a mask of their combined alpha.
        xb::File file;
        file.width = 4;
        file.height = 1;
        // B covers column 1 alone, where A is transparent, so each column of the backdrop gets its
        // alpha from one layer at most: 255 from A, 128 from B, none, and 64 from A.
        file.layers = {alpha_row("Clip", {255, 255, 255, 255}, {clip}), alpha_row("B", {128}, {offsets(1, 0)}),
                       alpha_row("A", {255, 0, 0, 64}, {})};
        const Opened opened = open_bytes(xb::write(file));
        const Layer& layer = opened.document.layers()[2];
        EXPECT_EQ(layer.name(), "Clip");
        EXPECT_FALSE(layer.clipped());
        ASSERT_TRUE(layer.mask().has_value());
        EXPECT_EQ(layer.mask()->bounds, (Rect{0, 0, 4, 1}));
        // Outside the mask there is no backdrop, so the layer has to be hidden there. The erase
        // masks have the opposite default, 255.
        EXPECT_EQ(layer.mask()->default_color, 0);
        EXPECT_EQ(mask_row(layer, 0), (std::vector<int>{255, 128, 0, 64}));
        EXPECT_EQ(opened.notices, (std::vector<std::string>{kBackdropMasks}));
    }
    struct Case {
        const char* what;
        std::vector<Drawable> layers;
        std::vector<std::string> notices;
    };
    // None of these may get a mask or be clipped: over a fully opaque backdrop clipping changes
    // nothing, and the bottom layer has no backdrop.
    const std::vector<Case> unchanged = {
        {"over opaque backdrop", {alpha_row("Clip", {255}, {clip}), alpha_row("Base", {255}, {})}, {}},
        {"clip to layer over opaque backdrop",
         {alpha_row("Clip", {255}, {xb::prop_i32(35, 3)}), alpha_row("Base", {255}, {})},
         {kApproximated}},
        {"intersection over opaque backdrop",
         {alpha_row("Clip", {255}, {xb::prop_i32(35, -4)}), alpha_row("Base", {255}, {})},
         {kApproximated}},
        {"at the bottom", {alpha_row("Top", {255}, {}), alpha_row("Clip", {255}, {clip})}, {}},
    };
    for (const Case& c : unchanged) {
        xb::File file;
        file.width = 1;
        file.height = 1;
        file.layers = c.layers;
        const Opened opened = open_bytes(xb::write(file));
        for (const Layer& layer : opened.document.layers()) {
            EXPECT_FALSE(layer.clipped()) << c.what;
            EXPECT_FALSE(layer.mask().has_value()) << c.what;
        }
        EXPECT_EQ(opened.notices, c.notices) << c.what;
    }
}

TEST(XcfReader, WorkingPlanesStayWithinTheirLimitsAndTheReadsBudget) {
    constexpr std::uint64_t kNoByteLimit = (std::uint64_t{1} << 63) - 1;
    // 2^36 is 68,719,476,736. A plane of 100000 x 100000 has 10^10 pixels and fits, while one of
    // 300000 x 300000 has 9 * 10^10 and does not.
    constexpr std::uint64_t kPixelLimit = std::uint64_t{1} << 36;
    // The result counts values and not bytes: 10^10 pixels times 4 channels. It is more than 32
    // bits can hold, so it also shows that the product is not cut short.
    EXPECT_EQ(detail::checked_float_plane(100000, 100000, 4, kNoByteLimit, kPixelLimit), 40000000000ULL);
    try {
        (void)detail::checked_float_plane(300000, 300000, 4, kNoByteLimit, kPixelLimit);
        ADD_FAILURE() << "a plane past the pixel limit was allowed";
    } catch (const detail::SizeLimitError& error) {
        EXPECT_STREQ(error.what(), "a 300000 x 300000 working plane");
    }
    EXPECT_THROW((void)detail::checked_float_plane(-1, 2, 1, kNoByteLimit, kPixelLimit), detail::SizeLimitError);
    EXPECT_THROW((void)detail::checked_float_plane(10, 10, 1, 399, kPixelLimit), detail::SizeLimitError);
    detail::Build build;
    // A plane of 5 x 5 floats takes 100 bytes. The first fits into 150; the second would bring the
    // total to 200, and the throw shows that the cost adds up over the whole read.
    build.decoded_byte_limit = 150;
    EXPECT_EQ(detail::charged_plane(build, 5, 5).alpha.size(), 25u);
    EXPECT_EQ(build.decoded_bytes, 100u);
    EXPECT_THROW((void)detail::charged_plane(build, 5, 5), detail::SizeLimitError);
}

// bzip2 wrappers, against bzip2's own output.

Bytes lcg_noise() {
    Bytes out;
    std::uint32_t x = 1;
    for (int i = 0; i < 300000; ++i) {
        if ((i / 1000) % 4 == 0) {
            out.push_back('A');
        } else {
            // The product is formed in 64 bits, as a state below 2^31 times the multiplier does
            // not fit in 32. The state advances only for random letters and not during the runs of
            // 'A'.
            x = static_cast<std::uint32_t>((x * 1103515245ULL + 12345ULL) % 2147483648ULL);
            out.push_back(static_cast<std::uint8_t>(97 + ((x >> 16) & 3)));
        }
    }
    return out;
}

// Returns the decoder's own text, which is more precise than the single message the reader shows
// for a damaged compressed file. Other exceptions than ImportError pass through and fail the test.
std::string bzip2_error(const Bytes& bytes, std::uint64_t limit) {
    try {
        (void)detail::decompress_bzip2(bytes, limit);
    } catch (const detail::ImportError& error) {
        return error.what();
    }
    return "(decoded)";
}

// 16 GiB, far above what the test files decode to, so the decoders treat it as a bound and not as
// a request for a prefix.
constexpr std::uint64_t kHardLimit = 16ULL << 30;

// Damage anywhere ends in a decoder failure or some output, never worse.
void survives_every_bit_flip(const Bytes& wrapped,
                             std::vector<std::uint8_t> (*decode)(std::span<const std::uint8_t>, std::uint64_t)) {
    // Flips the lowest and the highest bit of each byte, one at a time, on a fresh copy so that
    // damage does not add up. The output is not checked; an exception other than ImportError, or a
    // crash, is what fails here.
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        for (const std::uint8_t flip : {0x01, 0x80}) {
            Bytes damaged = wrapped;
            damaged[i] ^= flip;
            try {
                (void)decode(damaged, kHardLimit);
            } catch (const detail::ImportError&) {
            }
        }
    }
}

TEST(XcfReader, Bzip2DecoderReadsBzip2sBlocksLevelsAndStreams) {
    const Bytes noise = lcg_noise();
    // Level 1 works in blocks of at most 100,000 bytes, so the 300,000 bytes of noise take several
    // of them, while level 9 can hold them in one.
    const Bytes level1 = file_bytes(kData + "noise-1.bz2");
    EXPECT_EQ(detail::decompress_bzip2(level1, kHardLimit), noise);
    EXPECT_EQ(detail::decompress_bzip2(file_bytes(kData + "noise-9.bz2"), kHardLimit), noise);
    const Bytes plain = file_bytes(kData + "composite.xcf");
    const Bytes wrapped = file_bytes(kData + "composite.xcf.bz2");
    EXPECT_EQ(unwrap(wrapped), plain);

    // Two streams joined end to end decode to both contents in turn, even though they were packed
    // at different times and with unrelated data.
    Bytes two = wrapped;
    two.insert(two.end(), level1.begin(), level1.end());
    Bytes both = plain;
    both.insert(both.end(), noise.begin(), noise.end());
    EXPECT_EQ(detail::decompress_bzip2(two, kHardLimit), both);
    // What follows a complete stream is ignored if it does not start another one. A lone 'B',
    // tested next, could be the beginning of a new header and therefore counts as a cut-off
    // stream.
    Bytes zeros = wrapped;
    zeros.insert(zeros.end(), 16, 0);
    EXPECT_EQ(detail::decompress_bzip2(zeros, kHardLimit), plain);
    Bytes lone_b = wrapped;
    lone_b.push_back('B');
    EXPECT_EQ(bzip2_error(lone_b, kHardLimit), "bzip2 stream is truncated");
    // The combined checksum of the trailer is not compared.
    Bytes trailer = wrapped;
    trailer[trailer.size() - 2] ^= 0xFF;
    EXPECT_EQ(detail::decompress_bzip2(trailer, kHardLimit), plain);

    // Exactly the hard limit decodes; one byte more is past it.
    const Bytes pattern = file_bytes(kData + "pattern-mib.bz2");
    // The contents are 1 MiB and one byte, so the limit of 1048577 is met exactly.
    const Bytes mib = detail::decompress_bzip2(pattern, 1048577);
    ASSERT_EQ(mib.size(), 1048577u);
    // Samples about 256 places instead of all of them, and uses ASSERT so that one wrong stretch
    // does not fill the log.
    for (std::size_t i = 0; i < mib.size(); i += 4099) {
        ASSERT_EQ(mib[i], (i * 7) % 251) << i;
    }
    EXPECT_THROW((void)detail::decompress_bzip2(pattern, 1048576), detail::SizeLimitError);
}

TEST(XcfReader, Bzip2DecoderPrefixesAndFailures) {
    const Bytes plain = file_bytes(kData + "composite.xcf");
    const Bytes wrapped = file_bytes(kData + "composite.xcf.bz2");
    EXPECT_TRUE(sniff(wrapped));
    // A limit of 64 asks for a prefix. It may come out shorter, because a run is not split at the
    // limit, but it has to reach the nine bytes of "gimp xcf " that identify the file.
    const Bytes prefix = detail::decompress_bzip2(wrapped, 64);
    EXPECT_LE(prefix.size(), 64u);
    EXPECT_GE(prefix.size(), 9u);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), plain.begin()));
    // A run of 251 more copies would cross the 64th byte: the four before it.
    EXPECT_EQ(detail::decompress_bzip2(file_bytes(kData + "noise-1.bz2"), 64), Bytes(4, 'A'));

    Bytes bad_crc = wrapped;
    // The file starts with a 4-byte stream header and a 6-byte block signature, so byte 10 is the
    // first of the block's checksum. The data is intact, and the prefix read below succeeds
    // because it ends before the checksum is compared.
    bad_crc[10] ^= 0x01;
    EXPECT_EQ(bzip2_error(bad_crc, kHardLimit), "bzip2 block checksum mismatch");
    EXPECT_EQ(detail::decompress_bzip2(bad_crc, 64), prefix);
    Bytes level0 = wrapped;
    // Byte 3 is the level digit, valid from '1' to '9'. Of the bytes changed next, 14 comes right
    // after the block's checksum and has the randomised flag as its top bit, and 4 is the first
    // byte of the block signature.
    level0[3] = '0';
    Bytes randomised = wrapped;
    randomised[14] |= 0x80;
    Bytes magic = wrapped;
    magic[4] ^= 0x10;
    const Bytes cut(wrapped.begin(), wrapped.begin() + static_cast<std::ptrdiff_t>(wrapped.size() / 2));
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, "bzip2 stream is truncated"},       {xb::text_bytes("BZx9"), "not a bzip2 stream"},
        {level0, "bzip2 block size is invalid"}, {randomised, "randomized bzip2 blocks are not supported"},
        {magic, "bzip2 block magic is invalid"}, {cut, "bzip2 stream is truncated"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(bzip2_error(bytes, kHardLimit), text);
    }
    // Through the reader the precise decoder texts are replaced by the one message for damaged
    // compressed files.
    EXPECT_EQ(error_of(cut), kCompressedDamaged);
    EXPECT_EQ(error_of(randomised), kCompressedDamaged);
    survives_every_bit_flip(wrapped, detail::decompress_bzip2);
}

// xz wrappers, against xz's own output.

std::string xz_error(const Bytes& bytes, std::uint64_t limit) {
    try {
        (void)detail::decompress_xz(bytes, limit);
    } catch (const detail::ImportError& error) {
        return error.what();
    }
    return "(decoded)";
}

TEST(XcfReader, XzDecoderReadsEveryCheckTypeLevelAndStream) {
    const Bytes plain = file_bytes(kData + "composite.xcf");
    for (const char* name :
         {"composite.xcf.xz", "composite-none.xz", "composite-crc32.xz", "composite-crc64.xz", "composite-sha256.xz"}) {
        EXPECT_EQ(detail::decompress_xz(file_bytes(kData + name), kHardLimit), plain) << name;
    }
    const Bytes noise = lcg_noise();
    EXPECT_EQ(detail::decompress_xz(file_bytes(kData + "noise-1.xz"), kHardLimit), noise);
    EXPECT_EQ(detail::decompress_xz(file_bytes(kData + "noise-9.xz"), kHardLimit), noise);
    // Empty input decodes to nothing here, whereas the bzip2 decoder reports it as a cut-off
    // stream.
    EXPECT_TRUE(detail::decompress_xz({}, kHardLimit).empty());

    // Two streams with padding between them, then bytes that start none.
    const Bytes wrapped = file_bytes(kData + "composite-crc32.xz");
    // Covers three rules at once: zero bytes between streams are skipped, a second stream is read,
    // and trailing bytes that do not start a stream are ignored.
    Bytes two = wrapped;
    two.insert(two.end(), 8, 0);
    two.insert(two.end(), wrapped.begin(), wrapped.end());
    two.insert(two.end(), {7, 7, 7});
    Bytes both = plain;
    both.insert(both.end(), plain.begin(), plain.end());
    EXPECT_EQ(detail::decompress_xz(two, kHardLimit), both);
    // Checks, header checksums and the index are not compared.
    Bytes unchecked = wrapped;
    // The stream header is 12 bytes: 6 of signature, 2 of flags and 4 of checksum, of which byte 8
    // is the first.
    unchecked[8] ^= 0xFF;                      // stream header CRC
    unchecked[unchecked.size() - 20] ^= 0xFF;  // within the check, index or footer
    EXPECT_EQ(detail::decompress_xz(unchecked, kHardLimit), plain);

    const Bytes pattern = file_bytes(kData + "pattern-mib.xz");
    // The file holds one byte more than 1 MiB, so one limit is met exactly and the other is passed
    // by a single byte.
    EXPECT_EQ(detail::decompress_xz(pattern, 1048577).size(), 1048577u);
    EXPECT_THROW((void)detail::decompress_xz(pattern, 1048576), detail::SizeLimitError);
    // Under a prefix limit the whole first chunk comes back.
    EXPECT_EQ(detail::decompress_xz(pattern, 64).size(), 1048577u);
}

// Most cases change one byte of a good file at a known place: 12 bytes of stream header, then 12
// of block header, then the first LZMA2 chunk at byte 24. The header checksums are not compared,
// so the changed byte itself is what gets reported.
TEST(XcfReader, XzDecoderRefusesWhatItDoesNotRead) {
    const Bytes plain = file_bytes(kData + "composite.xcf");
    const Bytes wrapped = file_bytes(kData + "composite-crc32.xz");
    EXPECT_TRUE(sniff(file_bytes(kData + "composite.xcf.xz")));
    const Bytes prefix = detail::decompress_xz(wrapped, 64);
    EXPECT_GE(prefix.size(), 64u);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), plain.begin()));

    Bytes flags = wrapped;
    flags[6] = 1;
    Bytes delta = wrapped;
    // Byte 14 is the id of the first filter, after the block header's size and flags. Byte 16,
    // changed next, is the dictionary size code, for which 40 is the largest valid value.
    delta[14] = 0x03;
    Bytes dictionary = wrapped;
    dictionary[16] = 41;
    Bytes no_reset = wrapped;
    // 0x80 announces a compressed chunk that relies on an earlier dictionary, which the first
    // chunk cannot have. 0x03, used below, is not a defined control byte.
    no_reset[24] = 0x80;
    Bytes control = wrapped;
    control[24] = 0x03;
    const Bytes cut(wrapped.begin(), wrapped.begin() + 200);
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {xb::text_bytes("not xz at all"), "not an xz stream"},
        {flags, "xz stream flags are invalid"},
        {file_bytes(kData + "composite-x86.xz"), "xz filter 4 is not supported"},
        {delta, "xz filter 3 is not supported"},
        {dictionary, "xz dictionary size is invalid"},
        {no_reset, "LZMA2 stream needs a dictionary reset"},
        {control, "LZMA2 control byte is invalid"},
        {cut, "LZMA2 chunk is truncated"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(xz_error(bytes, kHardLimit), text);
    }
    EXPECT_EQ(error_of(cut), kCompressedDamaged);
    EXPECT_EQ(error_of(delta), kCompressedDamaged);

    // Under a prefix limit, a cut-off second chunk leaves what the first held
    // when that is enough to recognise a file.
    const auto stored_chunks = [](std::uint8_t first_size) {
        Bytes bytes = {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00, 0x01, 0, 0, 0, 0};
        bytes.insert(bytes.end(), {0x02, 0x00, 0x21, 0x01, 0x16, 0, 0, 0, 0, 0, 0, 0});
        bytes.insert(bytes.end(), {0x01, 0x00, static_cast<std::uint8_t>(first_size - 1)});
        bytes.insert(bytes.end(), first_size, 'x');
        bytes.insert(bytes.end(), {0x02, 0x00, 0x13, 'y', 'y', 'y'});
        return bytes;
    };
    // Twenty bytes from the first chunk are enough to recognise a file, so they are returned in
    // spite of the cut. Five are too few, and the error of the second chunk is passed on.
    EXPECT_EQ(detail::decompress_xz(stored_chunks(20), 64), Bytes(20, 'x'));
    EXPECT_EQ(xz_error(stored_chunks(5), 64), "LZMA2 chunk is truncated");
    survives_every_bit_flip(wrapped, detail::decompress_xz);
}

// Opens the same GIMP file through both wrappers and compares the notices and the flattened pixels
// with those of the plain file, so the wrapper must leave no trace in the result.
TEST(XcfReader, Bzip2AndXzCopiesOfAGimpFileOpenLikeIt) {
    const Opened plain = open_bytes(file_bytes(kData + "composite.xcf"));
    const auto a = flatten_document_rgba8(plain.document);
    for (const char* name : {"composite.xcf.bz2", "composite.xcf.xz"}) {
        const Opened wrapped = open_bytes(file_bytes(kData + name));
        EXPECT_EQ(wrapped.notices, plain.notices) << name;
        const auto b = flatten_document_rgba8(wrapped.document);
        // An ASSERT, because std::equal with three iterators reads the second range as far as the
        // first one goes and needs it to be no shorter.
        ASSERT_EQ(a.data().size(), b.data().size()) << name;
        EXPECT_TRUE(std::equal(a.data().begin(), a.data().end(), b.data().begin())) << name;
    }
}

}  // namespace
}  // namespace velmor::xcf
