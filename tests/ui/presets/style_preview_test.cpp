/*
 * Renders layer styles to small preview images and checks chosen pixels, then puts the built-in
 * styles through a saved file that psd-tools reads back. The pixel checks use the square sample,
 * whose flat area has known edges; the text sample serves for sizes and for telling styled from
 * plain. For the file check, each preset becomes one layer and one line of text from
 * expected_line. The embedded Python script prints its lines in the same format, so the two must
 * be changed together.
 */
#include "ui/presets/style_preview.h"

#include <gtest/gtest.h>

#include <QImage>

#include "../../formats/psd/psd_external_tools.h"
#include "core/model/builtin_style_presets.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/psd/document_reader.h"
#include "ui/presets/style_library.h"

#include <cstdio>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

// Colour of the unstyled sample. It is compared exactly, so any blending or smoothing inside the
// square would fail the size test.
const QColor kSample(0x3a, 0x3e, 0x45);

TEST(StylePreview, SizesAndTheSquareSample) {
    const LayerStyle empty;
    const QPixmap small = render_style_preview(empty, std::nullopt, {}, 16, StylePreviewSample::text);
    ASSERT_FALSE(small.isNull());
    EXPECT_EQ(small.size(), QSize(16, 16));
    for (const int size : {24, 96}) {
        EXPECT_EQ(render_style_preview(empty, std::nullopt, {}, size, StylePreviewSample::text).size(),
                  QSize(size, size));
    }
    const QImage square = render_style_preview(empty, std::nullopt, {}, 96, StylePreviewSample::square).toImage();
    // In a 96-pixel preview the square covers 23 to 72 inclusive, which is 50 pixels with a margin
    // of 23 on each side. Testing 23 and 72 inside, then 22 and 73 outside, pins each edge to the
    // pixel.
    for (const int edge : {23, 72}) {
        EXPECT_EQ(square.pixelColor(edge, 48), kSample) << edge;
        EXPECT_EQ(square.pixelColor(48, edge), kSample) << edge;
    }
    for (const int outside : {22, 73}) {
        EXPECT_NE(square.pixelColor(outside, 48), kSample) << outside;
        EXPECT_NE(square.pixelColor(48, outside), kSample) << outside;
    }
    // The frame darkens the outermost pixels only.
    EXPECT_LT(square.pixelColor(0, 48).red(), square.pixelColor(1, 48).red());
}

TEST(StylePreview, StylesAndBlendingOptionsShowInThePreview) {
    LayerStyle overlay;
    LayerColorOverlay red;
    red.enabled = true;
    red.color = RgbColor{255, 0, 0};
    overlay.color_overlays.push_back(red);
    const QImage plain =
        render_style_preview(LayerStyle{}, std::nullopt, {}, 96, StylePreviewSample::square).toImage();
    const QImage styled = render_style_preview(overlay, std::nullopt, {}, 96, StylePreviewSample::square).toImage();
    EXPECT_EQ(styled.pixelColor(48, 48), QColor(255, 0, 0));
    // The point (10, 10) lies outside the square, so the overlay must colour the sample and leave
    // the card around it as it was.
    EXPECT_EQ(styled.pixelColor(10, 10), plain.pixelColor(10, 10));
    psd::AslBlendSettings half;
    half.opacity = 0;
    const QImage hidden = render_style_preview(overlay, half, {}, 96, StylePreviewSample::square).toImage();
    // Opacity 0 hides the sample with its effects: the card shows.
    EXPECT_NE(hidden.pixelColor(48, 48), QColor(255, 0, 0));
    // The check above rules out the overlay colour, this one the bare sample, which would show if
    // the opacity hid the effects alone.
    EXPECT_NE(hidden.pixelColor(48, 48), kSample);
    // A pattern id nobody has renders without it, and fails nothing.
    LayerStyle unknown;
    LayerPatternOverlay pattern;
    pattern.enabled = true;
    pattern.pattern_id = "no-such-pattern";
    unknown.pattern_overlays.push_back(pattern);
    EXPECT_FALSE(render_style_preview(unknown, std::nullopt, {}, 48, StylePreviewSample::text).isNull());
}

// What psd-tools reads of a layer's effects, one line per layer: the count of
// each kind, drop shadow distances, pattern overlay ids and stroke sizes.
std::string expected_line(const char* name, const LayerStyle& style) {
    // Counts come first, in the order of the script's KINDS list, then shadows, patterns and
    // strokes. The vectors are counted whole while the script counts enabled effects only, so the
    // lines match just as long as the presets contain no disabled effect.
    std::string line = name;
    const auto count = [&](const char* key, std::size_t n) {
        line += " " + std::string(key) + "=" + std::to_string(n);
    };
    count("DrSh", style.drop_shadows.size());
    count("IrSh", style.inner_shadows.size());
    count("OrGl", style.outer_glows.size());
    count("IrGl", style.inner_glows.size());
    count("ChFX", style.satins.size());
    count("ebbl", style.bevels.size());
    count("SoFi", style.color_overlays.size());
    count("GrFl", style.gradient_fills.size());
    count("patternFill", style.pattern_overlays.size());
    count("FrFX", style.strokes.size());
    for (const LayerDropShadow& shadow : style.drop_shadows) {
        char text[64];
        // %g drops trailing zeros on both sides: a distance of 5 with a black colour gives "
        // d5#000000" here and in the script.
        std::snprintf(text, sizeof text, " d%g#%02X%02X%02X", shadow.distance, shadow.color.r, shadow.color.g,
                      shadow.color.b);
        line += text;
    }
    for (const LayerPatternOverlay& overlay : style.pattern_overlays) {
        line += " p" + overlay.pattern_id;
    }
    for (const LayerStroke& stroke : style.strokes) {
        // The cast cuts off a fraction where the script rounds, so the two agree for whole sizes:
        // 3.0 gives "s3" in both.
        line += " s" + std::to_string(static_cast<int>(stroke.size));
    }
    return line;
}

TEST(StylePreview, EveryBuiltInStyleRendersAndSavesWithItsValues) {
    const auto rows = builtin_style_presets();
    Document document(64, 64, PixelFormat::rgba8());
    std::vector<std::string> expected;
    const QImage plain = render_style_preview(LayerStyle{}, std::nullopt, {}, 48, StylePreviewSample::text).toImage();
    std::uint64_t id = 1;
    for (const BuiltinStylePreset& row : rows) {
        const LayerStyle style = builtin_style_preset_style(row.uuid);
        // The same pattern list feeds the preview and, further down, the document's store, so the
        // preview and the saved layer draw on the same patterns.
        const std::vector<PatternResource> patterns = StyleLibrary::referenced_patterns(style, {});
        const QImage preview =
            render_style_preview(style, std::nullopt, patterns, 48, StylePreviewSample::text).toImage();
        ASSERT_FALSE(preview.isNull()) << row.name;
        EXPECT_NE(preview, plain) << row.name;
        PixelBuffer pixels(64, 64, PixelFormat::rgba8());
        // An opaque grey block of 32 by 32 pixels, from 16 to 47, gives the effects a shape to act
        // on and keeps 16 pixels free around it.
        for (int y = 16; y < 48; ++y) {
            for (int x = 16; x < 48; ++x) {
                std::uint8_t* p = pixels.pixel(x, y);
                p[0] = p[1] = p[2] = 60;
                p[3] = 255;
            }
        }
        Layer layer(id++, row.name, pixels);
        layer.layer_style() = style;
        document.add_layer(std::move(layer));
        for (const PatternResource& pattern : patterns) {
            document.metadata().pattern_store.adopt(pattern);
        }
        // Lines are collected in the order the layers are added. The script lists the layers in
        // file order, and the final comparison depends on both orders being the same.
        expected.push_back(expected_line(row.name, style));
    }
    const std::vector<std::uint8_t> bytes = psd::DocumentIo::write_layered_rgb8(document, psd::WriteOptions{});
    // An effect may be stored under its single key or in a list under its "Multi" key. The script
    // prefers the list when there is one, so an effect present under both is not counted twice,
    // and then drops entries that are not enabled.
    const auto output = psd::testing::run_python("builtin_styles.py", R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
KINDS = [('DrSh', 'dropShadowMulti'), ('IrSh', 'innerShadowMulti'), ('OrGl', 'outerGlowMulti'),
         ('IrGl', 'innerGlowMulti'), ('ChFX', 'chromeFXMulti'), ('ebbl', 'bevelEmbossMulti'),
         ('SoFi', 'solidFillMulti'), ('GrFl', 'gradientFillMulti'), ('patternFill', 'patternFillMulti'),
         ('FrFX', 'frameFXMulti')]
psd = PSDImage.open(sys.argv[1])
for layer in psd:
    fx = layer._record.tagged_blocks.get_data(Tag.OBJECT_BASED_EFFECTS_LAYER_INFO)
    found = {}
    for single, multi in KINDS:
        items = []
        if fx is not None and single.encode() in fx:
            items = [fx[single.encode()]]
        if fx is not None and multi.encode() in fx:
            items = list(fx[multi.encode()])
        found[single] = [i for i in items if bool(i[b'enab'].value)]
    line = layer.name + ''.join(' %s=%d' % (k, len(found[k])) for k, _ in KINDS)
    for e in found['DrSh']:
        c = e[b'Clr ']
        line += ' d%g#%02X%02X%02X' % (e[b'Dstn'].value, round(c[b'Rd  '].value), round(c[b'Grn '].value),
                                        round(c[b'Bl  '].value))
    for e in found['patternFill']:
        line += ' p' + e[b'Ptrn'][b'Idnt'].value.rstrip('\x00')
    for e in found['FrFX']:
        line += ' s%d' % round(e[b'Sz  '].value)
    print(line)
)",
        psd::testing::shell_quoted(psd::testing::written(bytes, "builtin_styles.psd")));
    ASSERT_EQ(output.status, 0) << output.text;
    EXPECT_EQ(psd::testing::lines_of(output.text), expected) << output.text;
}

}  // namespace
}  // namespace velmor::ui
