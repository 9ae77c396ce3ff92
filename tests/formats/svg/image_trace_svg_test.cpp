// The image tracer on pictures drawn by ImageMagick (flat-colour logos, a
// gradient, a photo-like plasma), and a traced result saved as SVG by our
// writer and rendered by rsvg-convert: inside every traced region the render
// shows the region's colour.

#include "formats/svg/svg_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/retouch/image_trace.h"
#include "formats/own_codec_test_support.h"

namespace velmor {
namespace {

using velmor::test::Rgba;

// Copies the picture's bytes in one run, so the buffer must hold at least as many bytes as the
// picture and lay its rows out the same way, four bytes a pixel with no padding between rows.
PixelBuffer buffer_of(const Rgba& image) {
    PixelBuffer pixels(image.width, image.height, PixelFormat::rgba8());
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.data().begin());
    return pixels;
}

// The arguments reach the shell unquoted so that a caller can pass several options at once, which
// is why colours such as '#d02020' carry their own quotes; the path is quoted here. Standard error
// is joined to the output so that ImageMagick's message appears in the failure text. The picture
// is read back from the file, so a test traces exactly what was stored.
Rgba drawn(const velmor::test::ScratchFolder& folder, const std::string& name, const std::string& arguments) {
    const std::filesystem::path path = folder.path / name;
    const velmor::test::CommandOutput run =
        velmor::test::run_command("/usr/bin/convert " + arguments + " " + velmor::test::shell_quoted(path) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.text;
    return velmor::test::magick_rgba(path);
}

// Sums in 64 bits. Callers compare the sum with the picture's pixel count, for instance 96 x 64 =
// 6144, so that a region lost by the tracer, or one counted twice, shows up as a difference.
std::uint64_t total_area(const ImageTraceResult& result) {
    std::uint64_t sum = 0;
    for (const ImageTraceLayer& layer : result.layers) {
        sum += static_cast<std::uint64_t>(layer.area);
    }
    return sum;
}

// Saves the traced group in a document of the picture's size and renders the file with rsvg-convert.
Rgba rendered_by_rsvg(const velmor::test::ScratchFolder& folder, const ImageTraceResult& result, int width,
                      int height) {
    // The document has the picture's size and the group is placed at 0, 0, so a rendered pixel has
    // the same coordinates as the source pixel it is compared with.
    Document document(width, height, PixelFormat::rgba8());
    document.layers().push_back(build_image_trace_group(document, result, 0, 0, "Traced Picture"));
    const std::vector<std::uint8_t> bytes = svg::DocumentIo::write(document, nullptr);
    const std::filesystem::path svg_path = folder.path / "traced.svg";
    velmor::test::write_bytes(svg_path, bytes);
    const std::filesystem::path png = folder.path / "traced.png";
    // The explicit width and height fix the size of the render, because the caller indexes its
    // pixels with the source picture's row length.
    const velmor::test::CommandOutput run = velmor::test::run_command(
        "/usr/bin/rsvg-convert -f png -w " + std::to_string(width) + " -h " + std::to_string(height) + " -o " +
        velmor::test::shell_quoted(png) + " " + velmor::test::shell_quoted(svg_path) + " 2>&1");
    EXPECT_EQ(run.status, 0) << run.text;
    return velmor::test::magick_rgba(png);
}

TEST(ImageTraceFiles, FlatLogoTracesToItsColoursAndRendersBackThroughSvg) {
    const velmor::test::ScratchFolder folder("velmor-image-trace-logo");
    // Antialiasing is switched off before the first draw, since ImageMagick applies its options in
    // order. Edges are then hard and the picture holds three exact colours. The last rectangle
    // puts white inside the red, so white appears both as background and as an island.
    const Rgba logo = drawn(folder, "logo.png",
                            "-size 96x64 xc:white +antialias -fill '#d02020' -draw 'rectangle 8,8 40,54' "
                            "-fill '#2040c0' -draw 'circle 68,32 68,10' -fill white -draw 'rectangle 18,20 30,40'");
    ASSERT_EQ(logo.width, 96);
    const PixelBuffer pixels = buffer_of(logo);
    const ImageTraceResult result = trace_image(pixels, ImageTraceOptions{}, {}, 0, nullptr);
    // Fatal, because layers[0] is read next. Three colours in the picture must give three palette
    // entries, with no extra blends between them.
    ASSERT_EQ(result.palette_size, 3U);
    ASSERT_EQ(result.layers.size(), 3U);
    // Red covers 33 x 47 pixels less the 13 x 21 white ones, 1278 in all, and the circle of radius
    // 22 about 1520. That leaves some 3350 of the 6144 pixels to white.
    EXPECT_EQ(result.layers[0].color, (RgbColor{255, 255, 255}));  // the largest area at the bottom
    EXPECT_EQ(total_area(result), 96U * 64U);

    const Rgba render = rendered_by_rsvg(folder, result, 96, 64);
    ASSERT_EQ(render.width, 96);
    ASSERT_EQ(render.height, 64);
    // Away from region edges (two pixels) every rendered pixel is its source colour within 8 per channel.
    int checked = 0;
    int wrong = 0;
    // The margin of two pixels keeps the 5 x 5 neighbourhood below inside the picture: y runs to
    // 61, so y + 2 is at most 63.
    for (int y = 2; y < 62; ++y) {
        for (int x = 2; x < 94; ++x) {
            const std::uint8_t* s = &logo.pixels[(static_cast<std::size_t>(y) * 96 + x) * 4];
            // A pixel is interior when its whole 5 x 5 neighbourhood has exactly its colour. The
            // exact comparison works because the logo has no antialiased pixels, and the flag in
            // both loop conditions ends the search at the first mismatch.
            bool interior = true;
            for (int dy = -2; dy <= 2 && interior; ++dy) {
                for (int dx = -2; dx <= 2 && interior; ++dx) {
                    const std::uint8_t* n = &logo.pixels[(static_cast<std::size_t>(y + dy) * 96 + x + dx) * 4];
                    interior = n[0] == s[0] && n[1] == s[1] && n[2] == s[2];
                }
            }
            if (!interior) {
                continue;
            }
            ++checked;
            const std::uint8_t* r = &render.pixels[(static_cast<std::size_t>(y) * 96 + x) * 4];
            // The break counts a pixel once, however many of its channels are off.
            for (int c = 0; c < 3; ++c) {
                if (std::abs(int{r[c]} - int{s[c]}) > 8) {
                    ++wrong;
                    break;
                }
            }
        }
    }
    // Keeps the next check from passing for want of pixels: of the 92 x 60 = 5520 candidates more
    // than 3500 must have been interior.
    EXPECT_GT(checked, 3500);
    EXPECT_EQ(wrong, 0);
}

TEST(ImageTraceFiles, GradientInGrayLevelsAndBlackAndWhite) {
    const velmor::test::ScratchFolder folder("velmor-image-trace-gradient");
    // TrueColor asks ImageMagick for an RGB file although the picture holds nothing but grays.
    const Rgba gradient = drawn(folder, "gradient.png", "-size 64x64 gradient:black-white -type TrueColor");
    const PixelBuffer pixels = buffer_of(gradient);
    ImageTraceOptions gray;
    gray.mode = 1;
    gray.colors = 8;
    const ImageTraceResult levels = trace_image(pixels, gray, {}, 0, nullptr);
    EXPECT_EQ(levels.palette_size, 8U);
    ASSERT_EQ(levels.layers.size(), 8U);
    for (const ImageTraceLayer& layer : levels.layers) {
        // Equal red, green and blue make the layer colour a neutral gray; both comparisons
        // together cover the three channels.
        EXPECT_EQ(layer.color.r, layer.color.g);
        EXPECT_EQ(layer.color.g, layer.color.b);
    }
    EXPECT_EQ(total_area(levels), 64U * 64U);
    ImageTraceOptions bw;
    bw.mode = 2;
    const ImageTraceResult two = trace_image(pixels, bw, {}, 0, nullptr);
    ASSERT_EQ(two.layers.size(), 2U);
    // The gradient runs top to bottom, so the two halves meet near the middle row.
    EXPECT_NEAR(static_cast<double>(two.layers[0].area), 32.0 * 64.0, 64.0 * 2);
}

TEST(ImageTraceFiles, PhotoLikeNoiseStaysWithinItsPalette) {
    const velmor::test::ScratchFolder folder("velmor-image-trace-plasma");
    // The fixed seed makes ImageMagick draw the same plasma on each run, so the palette and anchor
    // counts do not vary by chance.
    const Rgba plasma = drawn(folder, "plasma.png", "-size 96x96 -seed 7 plasma:fractal");
    const PixelBuffer pixels = buffer_of(plasma);
    for (std::uint8_t method : {0, 1}) {
        ImageTraceOptions options;
        options.method = method;
        const ImageTraceResult result = trace_image(pixels, options, {}, 0, nullptr);
        EXPECT_EQ(result.palette_size, 16U);
        ASSERT_FALSE(result.layers.empty());
        EXPECT_GT(result.anchor_count, 0U);
        // The sum of areas is checked for method 0 alone; for method 1 the test makes no claim
        // that the layers tile the picture.
        if (method == 0) {
            EXPECT_EQ(total_area(result), 96U * 96U);
        }
        // A copy of the options, so that the anchor limit is the one thing that differs between
        // the two traces. The check is relative: it asks for fewer anchors than before, not for at
        // most 200.
        ImageTraceOptions limited = options;
        limited.max_anchors = 200;
        EXPECT_LT(trace_image(pixels, limited, {}, 0, nullptr).anchor_count, result.anchor_count);
    }
}

}  // namespace
}  // namespace velmor
