// Files written by Krita itself (tests/data/kra, made by make_fixtures.sh):
// the document opens as Krita's layers, whose composite matches Krita's own
// PNG export, and the layer list and the LZF tiles of every layer read as
// Krita laid them out.

#include "formats/kra/kra_document_p.h"
#include "formats/kra/kra_reader.h"

#include "formats/flatten.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace velmor::kra {
namespace {

// The build supplies the data directory as a macro, so the tests do not depend on the working
// directory.
const std::filesystem::path kFixtures = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "kra";

// Loads the image Krita exported, which serves as the expected result for a flattened document.
test::Rgba krita_png(const std::string& name) { return test::magick_rgba(kFixtures / name); }

TEST(KritaFiles, OpensAsKritasLayersAtItsResolution) {
    const test::Bytes bytes = test::read_bytes(kFixtures / "layers.kra");
    ASSERT_TRUE(sniff(bytes));
    std::vector<std::string> warnings;
    const Document document = DocumentIo::read(bytes, &warnings, kFixtures, {}, nullptr);
    EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    EXPECT_EQ(document.width(), 130);
    EXPECT_EQ(document.height(), 70);
    EXPECT_EQ(document.format().depth, BitDepth::u8);
    EXPECT_EQ(document.print_settings().horizontal_resolution, 150.0);
    EXPECT_EQ(document.print_settings().vertical_resolution, 150.0);
    EXPECT_TRUE(document.color_state().icc_profile.empty()) << "Krita's sRGB profile counts as none";
    // An assertion, not an expectation, because the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(document.layers().size(), 3u);
    EXPECT_EQ(document.layers()[0].name(), "Bottom");
    const Layer& folder = document.layers()[1];
    EXPECT_EQ(folder.name(), "Folder");
    EXPECT_EQ(folder.kind(), LayerKind::group);
    // A Krita pass-through group has to keep that mode, since an isolated group could blend its
    // children differently with what lies below.
    EXPECT_EQ(folder.blend_mode(), BlendMode::pass_through);
    ASSERT_EQ(folder.children().size(), 1u);
    EXPECT_EQ(folder.children()[0].name(), "Noise");
    EXPECT_EQ(document.layers()[2].name(), "Bar");
    // The hidden layer is kept and marked invisible, so it must not show in the flattened image
    // compared below.
    EXPECT_FALSE(document.layers()[2].visible());
    const test::Rgba exported = krita_png("layers.png");
    ASSERT_EQ(exported.width, 130);
    const test::Rgba flattened = test::rgba_of(flatten_document_rgba8(document));
    // Equal sizes are established first, so that one index can walk both buffers.
    ASSERT_EQ(flattened.pixels.size(), exported.pixels.size());
    for (std::size_t i = 0; i < exported.pixels.size(); ++i) {
        ASSERT_NEAR(flattened.pixels[i], exported.pixels[i], 2) << "byte " << i;
    }
}

// Each channel of the flattened document within `tolerance` of Krita's PNG.
void expect_like_krita(const Document& document, const std::string& png, int tolerance) {
    // Fatal assertions in this helper return from the helper only; the calling test carries on.
    // The helper has to return void for them to compile.
    const test::Rgba exported = krita_png(png);
    ASSERT_EQ(exported.width, document.width()) << png;
    const test::Rgba flattened = test::rgba_of(flatten_document_rgba8(document));
    ASSERT_EQ(flattened.pixels.size(), exported.pixels.size()) << png;
    for (std::size_t i = 0; i < exported.pixels.size(); ++i) {
        // The message turns the byte index back into a position. At a width of 130, byte 1234
        // belongs to pixel 308, which is column 48 of row 2, channel 2.
        ASSERT_NEAR(flattened.pixels[i], exported.pixels[i], tolerance)
            << png << " pixel " << i / 4 % document.width() << "," << i / 4 / document.width() << " channel " << i % 4;
    }
}

// Lists one level of the tree, bottom to top, without descending into groups. Comparing whole
// lists checks count and order at once and makes later indexing valid.
std::vector<std::string> names_of(const std::vector<Layer>& layers) {
    std::vector<std::string> names;
    for (const Layer& layer : layers) {
        names.push_back(layer.name());
    }
    return names;
}

TEST(KritaFiles, KritasLayerTreeOpensWithItsKinds) {
    std::vector<std::string> warnings;
    const Document document = DocumentIo::read_file(kFixtures / "tree.kra", &warnings);
    // The exact wording and order of the notices are pinned, so a change to either in the reader
    // has to be made here too. The last notice also requires tree-picture.png to be readable next
    // to the document.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Layers below an Inherit Alpha layer were grouped as \"Inherit Alpha base\" so the layer "
                            "clips to all of them, as in Krita: Clipped",
                            "Clone layers opened as copies of their source layer: Copy",
                            "File layers were loaded from their files as pixel layers: Picture (tree-picture.png)"}));
    const auto& top = document.layers();
    ASSERT_EQ(names_of(top), (std::vector<std::string>{"Bottom", "Spot", "Group", "Copy", "Picture", "Hidden"}));
    EXPECT_EQ(top[1].blend_mode(), BlendMode::multiply);
    // Krita and Velmor number their label colors differently, so the value is translated, 5 to 2
    // here and 2 to 4 on the next layer.
    EXPECT_EQ(top[1].color_label(), 2) << "Krita's label 5 is orange";
    EXPECT_EQ(top[2].color_label(), 4) << "Krita's label 2 is green";
    // The reader adds a group around "Low" and "High". A clipped layer uses the single layer
    // beneath it as its base, so without the group "Clipped" would be cut to "High" alone.
    ASSERT_EQ(names_of(top[2].children()), (std::vector<std::string>{"Inherit Alpha base", "Clipped"}));
    EXPECT_TRUE(top[2].children()[1].clipped());
    EXPECT_EQ(names_of(top[2].children()[0].children()), (std::vector<std::string>{"Low", "High"}));
    EXPECT_EQ(top[2].children()[0].children()[1].blend_mode(), BlendMode::linear_dodge);
    // The difference between the two left edges is checked, so the test does not depend on where
    // "Spot" itself lies.
    EXPECT_EQ(top[3].bounds().x - top[1].bounds().x, 50) << "the clone lies at its offset from its source";
    EXPECT_EQ(top[4].bounds(), (Rect{70, 2, 12, 8}));
    EXPECT_FALSE(top[5].visible());
    // The value 7 has the three lowest lock bits set together.
    EXPECT_EQ(top[5].lock_flags(), 7u);
    // Names and flags alone would not reveal a wrong offset or blend, so the whole tree is also
    // compared as pixels.
    expect_like_krita(document, "tree.png", 2);
}

TEST(KritaFiles, DeepAndGrayLayersOpenAtTheirDepth) {
    // Entries may leave out the trailing fields: no notices then means that no warnings are
    // expected, and the tolerance is 1.
    struct Case {
        const char* file;
        BitDepth depth;
        std::vector<std::string> notices;
        int tolerance = 1;
    };
    // The tolerance is loosest for CMYK, at 6, where the rendering intents differ; the other files
    // must match within 1.
    const std::vector<Case> cases = {
        {"rgba16", BitDepth::u16, {}},
        // Krita's default 16-bit profile is linear: the samples open as linear floats.
        {"linear16", BitDepth::f32, {}},
        {"float", BitDepth::f32, {}},
        {"gray", BitDepth::u8, {"Grayscale layers opened as RGB"}},
        // Through the layer's own profile, though not with Krita's own rendering intent.
        {"cmyk", BitDepth::u8, {"CMYK layers were converted to RGB through their color profile"}, 6},
    };
    for (const Case& c : cases) {
        std::vector<std::string> warnings;
        const Document document = DocumentIo::read_file(kFixtures / (std::string(c.file) + ".kra"), &warnings);
        // Depth and notices use non-fatal checks labelled with the file, so one mismatch does not
        // hide the results for the files after it.
        EXPECT_EQ(document.format().depth, c.depth) << c.file;
        EXPECT_EQ(warnings, c.notices) << c.file;
        ASSERT_EQ(document.layers().size(), 1u) << c.file;
        expect_like_krita(document, std::string(c.file) + ".png", c.tolerance);
    }
    // Float samples above 1.0 stay in the 32-bit document.
    const Document bright = DocumentIo::read_file(kFixtures / "float.kra", nullptr);
    float red = 0.0f;
    // The buffer is addressed as bytes, so the first four bytes of the pixel are copied into a
    // float instead of being read through a cast pointer. Column 31 should hold 31 / 16 = 1.9375,
    // which a reader clamping to 1.0 would fail.
    std::memcpy(&red, bright.layers()[0].pixels().pixel(31, 0), 4);
    EXPECT_NEAR(red, 31 / 16.0f, 1e-6f);
}

TEST(KritaFiles, FilterLayersOpenAsAFilteredCopyAndAnAdjustment) {
    std::vector<std::string> warnings;
    const Document document = DocumentIo::read_file(kFixtures / "filters.kra", &warnings);
    // The blur is the sole notice: "Invert" has a matching adjustment and opens without one.
    EXPECT_EQ(warnings, (std::vector<std::string>{"Krita filter layers Velmor has no adjustment for opened as filtered "
                                                  "copies of the layers below: Blur (gaussian blur)"}));
    const auto& top = document.layers();
    ASSERT_EQ(names_of(top), (std::vector<std::string>{"Base", "Blur", "Invert"}));
    // The blur becomes a plain pixel layer with its result baked in, while the invert stays an
    // editable adjustment.
    EXPECT_EQ(top[1].kind(), LayerKind::pixel);
    EXPECT_EQ(top[2].kind(), LayerKind::adjustment);
    EXPECT_EQ(top[2].metadata().at("velmor.adjustment.type"), "invert");
    // Krita's batch export leaves filter layers out of its PNG, so the blur is
    // checked itself: the red and blue halves meet in a ramp, flat far from it.
    const PixelBuffer& blurred = top[1].pixels();
    // Column 0 is far enough from the seam to stay fully red, and column 31 fully blue.
    EXPECT_EQ(blurred.pixel(0, 8)[0], 255);
    EXPECT_EQ(blurred.pixel(31, 8)[2], 255);
    // The seam lies between columns 15 and 16. Red has to fall across it, and blue at column 16
    // has to lie strictly between 0 and 255; an unfiltered copy would hold 255 there and fail.
    EXPECT_GT(blurred.pixel(15, 8)[0], blurred.pixel(16, 8)[0]);
    EXPECT_GT(blurred.pixel(16, 8)[2], 0);
    EXPECT_LT(blurred.pixel(16, 8)[2], 255);
}

// The layer list and decoded tiles of a Krita file, as the read sees them
// before layers are built.
struct Decoded {
    // Declared first so that it is destroyed last: the archive reads through a view of these
    // bytes, and the state in turn holds a plain pointer to the archive.
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<formats::ZipEntryReader> archive;
    detail::ReadState state;
    std::vector<detail::Node> nodes;
};

// Runs the reader's steps by hand and stops before layers are built, which exposes the nodes to
// the test. The result lives on the heap, so its members stay put while the archive's view and the
// state's pointer refer to them.
std::unique_ptr<Decoded> decode(const std::string& name) {
    auto decoded = std::make_unique<Decoded>();
    decoded->bytes = test::read_bytes(kFixtures / name);
    // Static storage keeps the messages alive beyond this call, as the reader that was given them
    // is returned to the caller.
    static const formats::ZipReaderMessages messages{"directory", "too large", "unsupported", "damaged"};
    // The shifted one is widened to 64 bits first, because shifting a 32-bit int by 32 is
    // undefined.
    decoded->archive = std::make_unique<formats::ZipEntryReader>(
        std::as_bytes(std::span(decoded->bytes)), messages,
        formats::ZipReaderLimits{2147483647ULL, std::uint64_t{1} << 32, 200000});
    const auto maindoc = decoded->archive->extract("maindoc.xml", 1 << 26);
    // From here on the results are dereferenced unchecked, so a file passed to this helper must
    // contain an IMAGE element with name, colorspacename and a layers child.
    const svg::XmlNode root = svg::parse_xml(*maindoc);
    const svg::XmlNode* image = detail::first_child(root, "IMAGE");
    detail::ReadState& state = decoded->state;
    // The state has to be complete before the layers are read, since the later steps take the
    // archive, folder, size and pixel budget from it.
    state.archive = decoded->archive.get();
    // Entries for the layers sit in a folder named after the image, so the name needs its trailing
    // slash.
    state.image_folder = *image->attribute("name") + "/";
    state.width = detail::attribute_int(*image, "width", 0);
    state.height = detail::attribute_int(*image, "height", 0);
    state.color_space = detail::parse_color_space(*image->attribute("colorspacename"));
    state.pixel_budget = kMaxDecodedPixels;
    // The order matters: the node list has to exist before the choice about linear samples can
    // look at it, and that choice precedes the decoding of the tiles.
    detail::read_layers(*detail::first_child(*image, "layers"), decoded->nodes, state, nullptr, 0);
    detail::decide_linear(decoded->nodes, state);
    // Eight-bit output is requested so that rgba_at can read one byte per channel.
    detail::decode_paint_layers(decoded->nodes, BitDepth::u8, state);
    return decoded;
}

// The converted layer's pixel at document position (x, y) as RGBA.
std::array<int, 4> rgba_at(const detail::Node& node, int x, int y) {
    // A node stores pixels for its own bounds, so the document position is shifted first: with
    // bounds starting at x = 64, document column 70 is buffer column 6. Positions outside read as
    // transparent. The node must already have decoded pixels.
    const Rect& bounds = node.pixel_bounds;
    const int column = x - bounds.x;
    const int row = y - bounds.y;
    if (column < 0 || row < 0 || column >= bounds.width || row >= bounds.height) {
        return {0, 0, 0, 0};
    }
    const std::uint8_t* p = node.pixels->pixel(column, row);
    return {p[0], p[1], p[2], p[3]};
}

TEST(KritaFiles, LayerListAndTilesReadAsKritaWroteThem) {
    const auto decoded = decode("layers.kra");
    const std::vector<detail::Node>& nodes = decoded->nodes;
    ASSERT_EQ(nodes.size(), 3u);
    // Nodes keep the file's order, topmost first, so "Bar" leads here although it is the last
    // layer of the opened document.
    EXPECT_EQ(nodes[0].name, "Bar");
    EXPECT_EQ(nodes[0].kind, detail::NodeKind::paint);
    EXPECT_FALSE(nodes[0].visible);
    // The offset is stored apart from the tiles; the bar therefore begins at document row 30,
    // which the pixel checks below rely on.
    EXPECT_EQ(nodes[0].y, 30);
    EXPECT_FALSE(nodes[0].sample_source.profile.empty()) << "its own .icc entry";
    EXPECT_EQ(nodes[1].name, "Folder");
    EXPECT_EQ(nodes[1].kind, detail::NodeKind::group);
    EXPECT_TRUE(nodes[1].pass_through);
    ASSERT_EQ(nodes[1].children.size(), 1u);
    const detail::Node& noise = nodes[1].children[0];
    EXPECT_EQ(noise.name, "Noise");
    EXPECT_EQ(noise.x, 70);
    EXPECT_EQ(noise.y, 20);
    EXPECT_NEAR(noise.opacity, 1.0f, 1e-6f);
    const detail::Node& bottom = nodes[2];
    EXPECT_EQ(bottom.name, "Bottom");
    // These are the three paint layers; the folder is left out because it has no pixels of its
    // own. The intermediate buffers must be gone after conversion, or each layer would occupy
    // memory several times over.
    for (const detail::Node* node : {&nodes[0], &noise, &bottom}) {
        ASSERT_TRUE(node->pixels) << node->name;
        EXPECT_TRUE(node->tile_data.empty()) << "released after decoding";
        EXPECT_FALSE(node->raw) << "released after conversion";
        EXPECT_EQ(node->pixels->format(), PixelFormat::rgba8());
    }
    EXPECT_TRUE(decoded->state.list(detail::NoticeList::unreadable_pixels).empty());

    // The hidden bar: red over its 130 x 10 pixels, transparent below them.
    EXPECT_EQ(rgba_at(nodes[0], 0, 30), (std::array<int, 4>{255, 0, 0, 255}));
    // The far corner of the bar: column 130 - 1 and row 30 + 10 - 1. Row 40, checked next, is the
    // first one below it.
    EXPECT_EQ(rgba_at(nodes[0], 129, 39), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(rgba_at(nodes[0], 10, 40)[3], 0);

    // Krita's composite: the bottom layer alone outside the noise square,
    // the half-transparent noise over it inside.
    const test::Rgba exported = krita_png("layers.png");
    // Counts the pixels where the noise contributes, so that its extent can be checked after the
    // loop.
    int inside = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 130; ++x) {
            // Four bytes per pixel in rows of 130: position (2, 1) is pixel 132 and starts at byte
            // 528.
            const std::uint8_t* want = exported.pixels.data() + (static_cast<std::size_t>(y) * 130 + x) * 4;
            const std::array<int, 4> under = rgba_at(bottom, x, y);
            // The bottom layer has to be opaque everywhere, because the blend below mixes color
            // alone and leaves alpha at 255.
            ASSERT_EQ(under[3], 255) << x << "," << y;
            std::array<int, 4> got = under;
            const std::array<int, 4> over = rgba_at(noise, x, y);
            if (over[3] != 0) {
                ++inside;
                for (int c = 0; c < 3; ++c) {
                    // Source-over on an opaque backdrop in integers; adding 127 rounds to nearest.
                    // For 255 at alpha 128 over 100 the sum is 45340, which gives 178 with the 127
                    // and 177 without it.
                    got[c] = (over[c] * over[3] + under[c] * (255 - over[3]) + 127) / 255;
                }
            }
            for (int c = 0; c < 4; ++c) {
                // Where the noise is absent the bytes must match exactly; under it a difference of
                // 2 allows for rounding in the two blends.
                ASSERT_NEAR(got[c], want[c], over[3] != 0 ? 2 : 0) << x << "," << y << " channel " << c;
            }
        }
    }
    // The noise must cover exactly 1200 pixels, so both a lost layer and stray opaque pixels
    // around the square are caught.
    EXPECT_EQ(inside, 40 * 30);
}

}  // namespace
}  // namespace velmor::kra

namespace velmor::kra {
namespace {

// styles.kra: Krita's reading of four effects of ../psd/effects.psd, the drop
// shadow on the global light, which Krita saved at 30 degrees.
TEST(KritaFiles, KritasLayerStylesOpenWithTheLightTheirStylesShare) {
    std::vector<std::string> warnings;
    const Document document = DocumentIo::read_file(kFixtures / "styles.kra", &warnings);
    // Printing the list makes an unexpected notice readable in the failure output.
    EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    ASSERT_EQ(document.layers().size(), 4u);
    // The light angle has to arrive in two places: in the document's global light, and in the
    // shadow below, which is flagged as using it and carries the same 30 degrees.
    EXPECT_EQ(document.metadata().global_light.angle_degrees, 30);
    const LayerStyle& shadowed = document.layers()[0].layer_style();
    ASSERT_EQ(shadowed.drop_shadows.size(), 1u);
    EXPECT_TRUE(shadowed.drop_shadows[0].use_global_light);
    EXPECT_FLOAT_EQ(shadowed.drop_shadows[0].angle_degrees, 30.0f);
    EXPECT_FLOAT_EQ(shadowed.drop_shadows[0].distance, 3.0f);
    const LayerStyle& stroked = document.layers()[1].layer_style();
    // The count is asserted before the first stroke is accessed, as with the shadow above.
    ASSERT_EQ(stroked.strokes.size(), 1u);
    EXPECT_FLOAT_EQ(stroked.strokes[0].size, 3.0f);
    EXPECT_EQ(stroked.strokes[0].position, LayerStrokePosition::outside);
    // For the last two layers the check is that exactly one effect of the right kind arrived; its
    // settings are not compared.
    EXPECT_EQ(document.layers()[2].layer_style().color_overlays.size(), 1u);
    EXPECT_EQ(document.layers()[3].layer_style().outer_glows.size(), 1u);
}

}  // namespace
}  // namespace velmor::kra
