/*
 * Checks how a list of layers is composited into a QImage, using the flatten functions as the
 * reference. Documents built from seeded noise go through composite, which prepares the image and
 * target, and the result is compared with a flattened buffer: exactly over an opaque background,
 * within small limits over transparency. Other tests read the RenderProfile filled during
 * compositing to learn which layers were drawn, skipped or flattened, since the picture alone
 * would not tell. The last ones call the helpers for profile paths, knockout and effect masks
 * directly, without rendering.
 */
#include "ui/render/document_layer_compositing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/flatten.h"
#include "render/compositor.h"

namespace velmor::ui {
namespace {

using render_detail::LayerBoundsOverride;
using render_detail::LayerBoundsOverrides;

// The generator also steps for bytes that are replaced by 255, so for one seed the colour bytes
// are identical with and without opaque; only each fourth byte, the alpha, differs.
PixelBuffer noise(int w, int h, std::uint32_t seed, bool opaque = false) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    std::uint32_t s = seed * 2654435761u + 1;
    std::size_t i = 0;
    for (std::uint8_t& b : p.data()) {
        s = s * 1664525u + 1013904223u;
        b = (opaque && i % 4 == 3) ? 255 : static_cast<std::uint8_t>(s >> 24);
        ++i;
    }
    return p;
}

Layer pixel_layer(std::uint64_t id, PixelBuffer pixels, int x = 0, int y = 0, BlendMode mode = BlendMode::normal,
                  float opacity = 1.0f, std::string name = "layer") {
    // Taken before the buffer is moved into the layer, while its width and height can still be
    // relied on.
    const Rect bounds{x, y, pixels.width(), pixels.height()};
    Layer layer(id, std::move(name), std::move(pixels));
    layer.set_bounds(bounds);
    layer.set_blend_mode(mode);
    layer.set_opacity(opacity);
    return layer;
}

// Children are taken by value and moved into the group in order. A caller that passes a named
// vector without std::move keeps its own layers, and later changes to them do not reach the group.
Layer group_layer(std::uint64_t id, std::vector<Layer> children, BlendMode mode, float opacity = 1.0f,
                  std::string name = "group") {
    Layer group(id, std::move(name), LayerKind::group);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    group.set_blend_mode(mode);
    group.set_opacity(opacity);
    return group;
}

LayerMask ramp_mask(Rect bounds) {
    LayerMask mask;
    mask.bounds = bounds;
    mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            // Values climb by 29 a column and 13 a row and wrap at 256: in row 0, column 8 gives
            // 232 and column 9 gives 261 - 256 = 5. Neighbouring pixels thus differ, and a mask
            // read one pixel off is noticed.
            mask.pixels.pixel(x, y)[0] = static_cast<std::uint8_t>((x * 29 + y * 13) % 256);
        }
    }
    return mask;
}

QImage composite(const Document& document, Rect area, bool alpha, const LayerBoundsOverrides* overrides = nullptr,
                 RenderProfile* profile = nullptr) {
    QImage image(area.width, area.height, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // The background decides what the result may be compared with: white for the RGB flatten,
    // transparent for the RGBA one. A new QImage holds uninitialised memory, so the fill has to
    // come before any blending.
    image.fill(alpha ? Qt::transparent : Qt::white);
    // The target gets the area's corner as its origin, so image pixel (0, 0) stands for document
    // pixel (area.x, area.y).
    QImageCompositeTarget target(&image, alpha ? 1 : 0, area.x, area.y);
    composite_document_layers(target, document.layers(), area, overrides, nullptr, profile,
                              &document.metadata().pattern_store);
    return image;
}

// Largest channel difference between an image and a buffer of 3 or 4 channels.
int max_difference(const QImage& image, const PixelBuffer& buffer, int channels) {
    int worst = 0;
    // Pixels are reached through the scan line because rows may be padded: 37 RGB pixels take 111
    // bytes, but the row takes 112.
    const int bpp = image.format() == QImage::Format_RGBA8888 ? 4 : 3;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* a = image.constScanLine(y) + x * bpp;
            const std::uint8_t* b = buffer.pixel(x, y);
            for (int c = 0; c < channels; ++c) {
                worst = std::max(worst, std::abs(a[c] - b[c]));
            }
        }
    }
    return worst;
}

// Blend modes, masks, fill opacity, offsets beyond the canvas, pass-through
// and isolated groups and a clipping run over an opaque background: the
// composite over white is the compositor's flatten byte for byte.
Document varied_document() {
    Document document(37, 29, PixelFormat::rgba8());
    // The opaque noise covers the whole canvas, which keeps the result alpha at 255 under all
    // later layers. The exact comparisons depend on this.
    document.add_layer(pixel_layer(1, noise(37, 29, 1, true)));
    document.add_layer(pixel_layer(2, noise(20, 20, 2), -5, 3, BlendMode::multiply));
    Layer masked = pixel_layer(3, noise(25, 18, 3), 10, 8, BlendMode::normal);
    // The mask spans x 8 to 27 while the layer spans x 10 to 34, so the layer's right part lies
    // outside the mask and takes the mask's default colour.
    masked.set_mask(ramp_mask({8, 6, 20, 20}));
    document.add_layer(std::move(masked));
    Layer fill = pixel_layer(4, noise(30, 12, 4), 3, 15, BlendMode::color_dodge);
    fill.set_fill_opacity(0.5f);
    document.add_layer(std::move(fill));
    std::vector<Layer> pass;
    pass.push_back(pixel_layer(6, noise(15, 15, 6), 20, 0, BlendMode::screen));
    pass.push_back(pixel_layer(7, noise(15, 15, 7), 25, 10, BlendMode::difference));
    document.add_layer(group_layer(5, std::move(pass), BlendMode::pass_through));
    std::vector<Layer> isolated;
    isolated.push_back(pixel_layer(9, noise(12, 12, 9), 0, 0, BlendMode::normal));
    isolated.push_back(pixel_layer(10, noise(12, 12, 10), 4, 4, BlendMode::overlay));
    document.add_layer(group_layer(8, std::move(isolated), BlendMode::hard_light, 0.7f));
    std::vector<Layer> faded;
    faded.push_back(pixel_layer(12, noise(10, 10, 12), 27, 19, BlendMode::lighten));
    // An opacity just under 1 is enough to keep a pass-through group from being flattened into its
    // parent, so this group takes another path than group 5.
    document.add_layer(group_layer(11, std::move(faded), BlendMode::pass_through, 0.99f));
    document.add_layer(pixel_layer(13, noise(14, 9, 13), 5, 2, BlendMode::normal));
    Layer clipped = pixel_layer(14, noise(20, 20, 14), 0, 0, BlendMode::soft_light);
    // Clips to the layer below it, so this one has to be added straight after layer 13.
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    return document;
}

TEST(DocumentLayerCompositing, OpaqueDocumentsMatchTheCompositorFlatten) {
    const Document document = varied_document();
    const PixelBuffer expected = Compositor{}.flatten_rgb8(document, nullptr);
    const QImage rgb = composite(document, {0, 0, 37, 29}, false);
    // No tolerance is needed: with alpha at 255 throughout, there is no rounded alpha to carry
    // from one layer to the next.
    EXPECT_EQ(max_difference(rgb, expected, 3), 0);
    const QImage rgba = composite(document, {0, 0, 37, 29}, true);
    EXPECT_EQ(max_difference(rgba, flatten_document_rgba8(document), 4), 0);
}

TEST(DocumentLayerCompositing, SubRectanglesMatchTheWholeComposite) {
    const Document document = varied_document();
    const QImage whole = composite(document, {0, 0, 37, 29}, false);
    // Starts off the corner and cuts through several layers, so a mix-up between document and
    // image coordinates would show.
    const Rect part{7, 5, 19, 13};
    const QImage piece = composite(document, part, false);
    for (int y = 0; y < part.height; ++y) {
        // Row 0 of the piece is row 5 of the whole, starting at byte 7 * 3 = 21, and 19 * 3 = 57
        // bytes are compared. The padding after them is left out.
        ASSERT_EQ(std::memcmp(piece.constScanLine(y), whole.constScanLine(y + part.y) + part.x * 3,
                              static_cast<std::size_t>(part.width) * 3),
                  0);
    }
}

TEST(DocumentLayerCompositing, TransparentDocumentsMatchTheRgbaFlatten) {
    // Normal layers over transparency, blended and masked layers over
    // partial alpha: the paths where the target's integer source-over and the
    // compositor's float rule agree. The canvas rounds its alpha to a byte
    // after every layer, the flatten keeps it in floats, so the two may part
    // by one level.
    Document document(23, 17, PixelFormat::rgba8());
    // Covers only x 2 to 16 and y 1 to 12, so later layers meet both partial alpha and bare
    // transparent canvas.
    document.add_layer(pixel_layer(1, noise(15, 12, 21), 2, 1));
    document.add_layer(pixel_layer(2, noise(20, 15, 22), 4, 3, BlendMode::multiply));
    Layer masked = pixel_layer(3, noise(18, 14, 23), 0, 0, BlendMode::normal, 0.6f);
    masked.set_mask(ramp_mask({0, 0, 23, 17}));
    document.add_layer(std::move(masked));
    document.add_layer(pixel_layer(4, noise(23, 17, 24), 0, 0, BlendMode::exclusion, 0.8f));
    const QImage rgba = composite(document, {0, 0, 23, 17}, true);
    EXPECT_LE(max_difference(rgba, flatten_document_rgba8(document), 4), 1);
}

// Largest difference of alpha and of alpha-weighted colour (on the 0..255
// scale) between an RGBA image and an RGBA buffer.
int max_premultiplied_difference(const QImage& image, const PixelBuffer& buffer) {
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const std::uint8_t* a = image.constScanLine(y) + x * 4;
            const std::uint8_t* b = buffer.pixel(x, y);
            worst = std::max(worst, std::abs(a[3] - b[3]));
            for (int c = 0; c < 3; ++c) {
                // Adding 127 before dividing by 255 rounds to the nearest level. Weighting keeps
                // faint pixels from dominating: at alpha 3, colours 200 and 100 become 727 / 255 =
                // 2 and 427 / 255 = 1, a difference of 1 instead of 100.
                const int pa = (a[c] * a[3] + 127) / 255;
                const int pb = (b[c] * b[3] + 127) / 255;
                worst = std::max(worst, std::abs(pa - pb));
            }
        }
    }
    return worst;
}

TEST(DocumentLayerCompositing, IntegerSourceOverStaysCloseToTheFloatRule) {
    // A normal layer at partial opacity over partial alpha goes through the
    // integer source-over: opacity and weight are each rounded to 1/255, and
    // the result alpha and colour are rounded again, so alpha-weighted colour
    // may move by two (straight colour of nearly transparent pixels by more).
    Document document(31, 19, PixelFormat::rgba8());
    document.add_layer(pixel_layer(1, noise(25, 16, 31), 0, 0));
    // An opacity of 0.55 is 140.25 / 255 and has to round to 140. The layers overlap in x 6 to 24
    // and y 3 to 15, which is where partial alpha meets partial alpha.
    document.add_layer(pixel_layer(2, noise(25, 16, 32), 6, 3, BlendMode::normal, 0.55f));
    const QImage rgba = composite(document, {0, 0, 31, 19}, true);
    EXPECT_LE(max_premultiplied_difference(rgba, flatten_document_rgba8(document)), 2);
}

// Returns the first entry with exactly this path, or null. The pointer leads into profile.entries,
// so it holds only while the profile lives and its entries do not change; tests assert that it is
// not null before reading through it where absence is possible.
const RenderProfileEntry* entry_named(const RenderProfile& profile, const std::string& path) {
    for (const RenderProfileEntry& e : profile.entries) {
        if (e.path == path) {
            return &e;
        }
    }
    return nullptr;
}

TEST(DocumentLayerCompositing, OverridesDecideVisibility) {
    Document document(8, 8, PixelFormat::rgba8());
    document.add_layer(pixel_layer(1, noise(8, 8, 1), 0, 0, BlendMode::normal, 1.0f, "hidden by override"));
    Layer own_hidden = pixel_layer(2, noise(8, 8, 2), 0, 0, BlendMode::normal, 1.0f, "hidden itself");
    own_hidden.set_visible(false);
    document.add_layer(std::move(own_hidden));
    LayerBoundsOverrides overrides(2);
    overrides[0].layer_id = 1;
    overrides[0].bounds = {0, 0, 8, 8};
    overrides[0].visible = false;
    overrides[1].layer_id = 2;
    overrides[1].bounds = {0, 0, 8, 8};  // no visibility: the layer's own flag holds
    RenderProfile profile;
    const QImage image = composite(document, {0, 0, 8, 8}, true, &overrides, &profile);
    // Skipped layers still count as visited, so both counters reach 2 although nothing is drawn.
    EXPECT_EQ(profile.visited_layers, 2);
    EXPECT_EQ(profile.skipped_invisible, 2);
    ASSERT_NE(entry_named(profile, "hidden by override"), nullptr);
    EXPECT_EQ(entry_named(profile, "hidden by override")->action, "skip_invisible");
    EXPECT_EQ(entry_named(profile, "hidden by override")->area, 0u);
    // Byte 3 * 4 + 3 = 15 of row 3 is the alpha of pixel (3, 3). It stays 0 only if neither noise
    // layer was drawn.
    EXPECT_EQ(image.constScanLine(3)[3 * 4 + 3], 0);
}

TEST(DocumentLayerCompositing, OnlyPlainPassThroughGroupsFlatten) {
    struct Case {
        float opacity;
        bool disabled_mask;
        bool enabled_mask;
        bool flattened;
    };
    // Columns are opacity, disabled mask, enabled mask and the expected outcome. A disabled mask
    // counts as none, while an enabled mask or an opacity below 1 needs the group composited as a
    // unit.
    const Case cases[] = {
        {1.0f, false, false, true},
        {0.99f, false, false, false},
        {1.0f, true, false, true},
        {1.0f, false, true, false},
    };
    for (const Case& c : cases) {
        Document document(10, 10, PixelFormat::rgba8());
        std::vector<Layer> children;
        children.push_back(pixel_layer(2, noise(10, 10, 5), 0, 0, BlendMode::normal, 1.0f, "Layer 3"));
        Layer group = group_layer(1, std::move(children), BlendMode::pass_through, c.opacity, "Group 1");
        if (c.disabled_mask || c.enabled_mask) {
            LayerMask mask = ramp_mask({0, 0, 10, 10});
            mask.disabled = c.disabled_mask;
            group.set_mask(std::move(mask));
        }
        document.add_layer(std::move(group));
        RenderProfile profile;
        (void)composite(document, {0, 0, 10, 10}, true, nullptr, &profile);
        EXPECT_EQ(profile.groups, 1);
        // A flattened group hands its children to the parent's pass, which records them under the
        // group's path. Finding the child's entry is therefore the sign of flattening; the group
        // itself is counted and listed either way.
        EXPECT_EQ(entry_named(profile, "Group 1/Layer 3") != nullptr, c.flattened) << c.opacity;
        ASSERT_NE(entry_named(profile, "Group 1"), nullptr);
        EXPECT_EQ(entry_named(profile, "Group 1")->action, "group");
        EXPECT_EQ(entry_named(profile, "Group 1")->area, 100u);
    }
}

TEST(DocumentLayerCompositing, UnsupportedAndAdjustmentLayersAreCounted) {
    Document document(12, 6, PixelFormat::rgba8());
    document.add_layer(Layer(1, "text", LayerKind::text));
    document.add_layer(Layer(2, "shape", LayerKind::vector));
    document.add_layer(Layer(3, "smart", LayerKind::smart_object));
    document.add_layer(Layer(4, "adjust", LayerKind::adjustment));
    document.add_layer(pixel_layer(5, noise(4, 4, 5), 40, 40, BlendMode::normal, 1.0f, "far away"));
    RenderProfile profile;
    (void)composite(document, {2, 1, 10, 5}, true, nullptr, &profile);
    EXPECT_EQ(profile.skipped_unsupported, 3);
    EXPECT_EQ(profile.adjustment_layers, 1);
    EXPECT_EQ(profile.skipped_empty_clip, 1);
    EXPECT_EQ(profile.rendered_area, 50u);
    const RenderProfileEntry* adjust = entry_named(profile, "adjust");
    ASSERT_NE(adjust, nullptr);
    EXPECT_EQ(adjust->action, "adjustment");
    // An adjustment layer has no pixels to bound it here, so its entry covers the whole composited
    // area.
    EXPECT_EQ(adjust->rect, (Rect{2, 1, 10, 5}));
    EXPECT_EQ(adjust->area, 50u);
    EXPECT_EQ(entry_named(profile, "shape")->kind, "vector");
    EXPECT_EQ(entry_named(profile, "far away")->action, "skip_empty_clip");
}

TEST(DocumentLayerCompositing, ProfilePathsCleanAndCutNames) {
    const std::string long_name(200, 'n');
    Layer named(1, long_name, LayerKind::pixel);
    // The path is cut to 140 characters, and an empty parent path adds no leading slash.
    EXPECT_EQ(render_profile_layer_path("", named), std::string(140, 'n'));
    Layer unnamed(2, "", LayerKind::pixel);
    EXPECT_EQ(render_profile_layer_path("Group 1", unnamed), "Group 1/<unnamed>");
    Layer broken(3, "a\tb\nc\rd", LayerKind::pixel);
    // Tab, line feed and carriage return each become one space, which keeps a path on a single
    // line.
    EXPECT_EQ(render_profile_layer_path("", broken), "a b c d");
}

TEST(DocumentLayerCompositing, KnockoutIsFoundInVisibleTrees) {
    auto knockout_child = [](std::uint8_t first_byte, std::size_t size) {
        Layer child(2, "child", LayerKind::pixel);
        std::vector<std::uint8_t> payload(size, 0);
        // Guards the write to the first byte, which an empty payload does not have.
        if (size > 0) {
            payload[0] = first_byte;
        }
        child.unknown_psd_blocks().push_back(UnknownPsdBlock{"knko", payload});
        return child;
    };
    std::vector<Layer> children;
    children.push_back(knockout_child(2, 4));
    const Layer group = group_layer(1, std::move(children), BlendMode::normal);
    EXPECT_TRUE(layer_has_visible_knockout(group, nullptr));
    LayerBoundsOverrides hide(1);
    // The override hides the group, not the child that carries the block. A hidden parent must end
    // the search for its whole subtree.
    hide[0].layer_id = 1;
    hide[0].visible = false;
    EXPECT_FALSE(layer_has_visible_knockout(group, &hide));

    // First bytes 1 and 2 count as knockout and 3 does not. The payload must also be exactly 4
    // bytes long: a leading 2 in a block of 5 is not accepted.
    EXPECT_TRUE(layer_has_visible_knockout(knockout_child(1, 4), nullptr));
    EXPECT_FALSE(layer_has_visible_knockout(knockout_child(3, 4), nullptr));
    EXPECT_FALSE(layer_has_visible_knockout(knockout_child(2, 5), nullptr));
    // A block of another size is passed over; the next one decides.
    Layer two_blocks = knockout_child(2, 8);
    two_blocks.unknown_psd_blocks().push_back(UnknownPsdBlock{"knko", {1, 0, 0, 0}});
    EXPECT_TRUE(layer_has_visible_knockout(two_blocks, nullptr));
}

TEST(DocumentLayerCompositing, WindowedEffectMasksAreDetected) {
    Layer styled = pixel_layer(1, noise(10, 10, 1), 0, 0);
    LayerDropShadow shadow;
    shadow.enabled = true;
    shadow.distance = 3.0f;
    shadow.size = 4.0f;
    styled.layer_style().drop_shadows.push_back(shadow);
    std::vector<Layer> layers;
    layers.push_back(styled);
    const Rect document{0, 0, 100, 100};
    // The shadow reaches past the document's left and top edges.
    EXPECT_TRUE(clip_reads_windowed_effect_masks(layers, {0, 0, 50, 50}, document));
    EXPECT_FALSE(clip_reads_windowed_effect_masks(layers, {60, 60, 20, 20}, document));
    // At (40, 40) the layer has at least 40 pixels of room on each side, far more than distance
    // plus size, 3 + 4 = 7. Even a clip of the whole document then gives false.
    layers[0].set_bounds({40, 40, 10, 10});
    EXPECT_FALSE(clip_reads_windowed_effect_masks(layers, {0, 0, 100, 100}, document));
    std::vector<Layer> grouped;
    // The layer goes back to the corner before the next line copies it into the group; moved
    // afterwards, the group would keep the centred copy.
    layers[0].set_bounds({0, 0, 10, 10});
    grouped.push_back(group_layer(2, layers, BlendMode::pass_through));
    EXPECT_TRUE(clip_reads_windowed_effect_masks(grouped, {0, 0, 50, 50}, document));
    // Hiding the group also rules out its styled child, although the child's own flag is
    // unchanged.
    grouped[0].set_visible(false);
    EXPECT_FALSE(clip_reads_windowed_effect_masks(grouped, {0, 0, 50, 50}, document));
}

}  // namespace
}  // namespace velmor::ui
