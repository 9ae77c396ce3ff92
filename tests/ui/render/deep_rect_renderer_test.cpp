/*
 * Checks the renderer for 16-bit and float documents: the image format it picks, its sample
 * values, the display exposure and its threaded strips. By default the output is an 8-bit display
 * image; while a ScopedDocumentDepthRender lives on the calling thread, the document's own depth
 * is kept. Float documents hold linear light, so their 8-bit output is also encoded to sRGB.
 * Expected numbers are worked out from known samples, and strip output is compared with a
 * one-thread render.
 */
#include "ui/render/deep_rect_renderer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "support/scoped_env.h"
#include "ui/render/render_profile.h"

namespace velmor::ui {
namespace {

using velmor::test::ScopedEnv;

// Pixels of the document's depth: colour samples and alpha on the 0–255 scale.
Document deep_document(int width, int height, BitDepth depth, const std::vector<float>& rgba_row) {
    // Repeats one row over the full height. The row needs four floats per pixel, and
    // store_rgba_row converts them to the depth's own range.
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(width, height, format);
    PixelBuffer pixels(width, height, format);
    const DeepDomain domain = deep_domain_for(depth);
    for (int y = 0; y < height; ++y) {
        store_rgba_row(pixels, y, 0, width, domain, rgba_row);
    }
    document.add_pixel_layer("deep", pixels);
    return document;
}

// A document whose rows differ, so misplaced strips show.
Document gradient_document(int width, int height, BitDepth depth) {
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(width, height, format);
    PixelBuffer pixels(width, height, format);
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* p = &row[static_cast<std::size_t>(x) * 4];
            // The remainders keep samples within 0 to 255. Alpha varies too, so blending differs
            // between pixels.
            p[0] = static_cast<float>((x * 7 + y) % 256);
            p[1] = static_cast<float>((y * 3) % 256);
            p[2] = static_cast<float>((x ^ y) % 256);
            p[3] = static_cast<float>((x + 2 * y) % 256);
        }
        store_rgba_row(pixels, y, 0, width, deep_domain_for(depth), row);
    }
    document.add_pixel_layer("rows", pixels);
    return document;
}

// Compares size, format and the bytes of each row that hold pixels. Padding at the end of a row is
// left out because its content is not defined.
bool same_bytes(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) {
        return false;
    }
    // depth() is in bits per pixel: 2048 pixels of RGB888 give 2048 · 24 / 8 = 6144 bytes.
    const std::size_t row_bytes = static_cast<std::size_t>(a.width()) * a.depth() / 8;
    for (int y = 0; y < a.height(); ++y) {
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row_bytes) != 0) {
            return false;
        }
    }
    return true;
}

// Samples 127.5 at alpha 0.5: the expected result of every output kind.
TEST(DeepRectRenderer, OutputFormatsAndValuesAtEachDepth) {
    struct Case {
        BitDepth depth;
        bool document_depth;
        bool preserve_alpha;
        QImage::Format format;
    };
    // Without preserved alpha the image is opaque over white. Float output uses the same format in
    // both cases and differs just in its alpha values.
    const Case cases[] = {
        {BitDepth::u16, false, false, QImage::Format_RGB888},
        {BitDepth::u16, false, true, QImage::Format_RGBA8888},
        {BitDepth::f32, false, false, QImage::Format_RGB888},
        {BitDepth::f32, false, true, QImage::Format_RGBA8888},
        {BitDepth::u16, true, false, QImage::Format_RGBX64},
        {BitDepth::u16, true, true, QImage::Format_RGBA64},
        {BitDepth::f32, true, false, QImage::Format_RGBA32FPx4},
        {BitDepth::f32, true, true, QImage::Format_RGBA32FPx4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth " << static_cast<int>(c.depth) << " document depth "
                                          << c.document_depth << " alpha " << c.preserve_alpha);
        const Document document = deep_document(3, 2, c.depth, std::vector<float>{127.5f, 127.5f, 127.5f, 127.5f,
                                                                                127.5f, 127.5f, 127.5f, 127.5f,
                                                                                127.5f, 127.5f, 127.5f, 127.5f});
        // The optional lets the scope open on a condition and still last until the end of this
        // pass, after the render.
        std::optional<ScopedDocumentDepthRender> scope;
        if (c.document_depth) {
            scope.emplace();
        }
        const QImage image =
            render_document_rect_deep(document, {0, 0, 3, 2}, c.preserve_alpha, nullptr, kNoStrokePatchWindows);
        ASSERT_EQ(image.format(), c.format);
        ASSERT_EQ(image.size(), QSize(3, 2));
        const bool linear = c.depth == BitDepth::f32;
        if (!c.document_depth) {
            // Reads the second row, so a render that filled just the first one would fail.
            const std::uint8_t* p = image.constScanLine(1);
            if (c.preserve_alpha) {
                EXPECT_EQ(p[3], 128);
                EXPECT_EQ(p[0], linear ? 188 : 128);  // linear 127.5 encodes to sRGB 188
            } else {
                // Over white, 127.5 at alpha 0.5 gives 127.5 · 0.5 + 255 · 0.5 = 191.25, hence
                // 191. In linear light that is 0.75, which sRGB encodes to 225.
                EXPECT_EQ(p[0], linear ? 225 : 191);  // white mixed in linear light, then encoded
            }
        } else if (linear) {
            const float* p = reinterpret_cast<const float*>(image.constScanLine(1));
            // Float output stays linear and on the 0 to 1 scale: 0.5 as stored, or 0.5 · 0.5 + 0.5
            // = 0.75 over white with alpha 1.
            EXPECT_FLOAT_EQ(p[0], c.preserve_alpha ? 0.5f : 0.75f);
            EXPECT_FLOAT_EQ(p[3], c.preserve_alpha ? 0.5f : 1.0f);
        } else {
            const auto* p = reinterpret_cast<const std::uint16_t*>(image.constScanLine(1));
            EXPECT_EQ(p[0], c.preserve_alpha ? 32768 : 49151);  // 127.5 · 257, 191.25 · 257
            // 255 on the sample scale is 65535 at 16 bits, a factor of 257. Half alpha is 127.5 ·
            // 257 = 32767.5, rounded up.
            EXPECT_EQ(p[3], c.preserve_alpha ? 32768 : 65535);
        }
    }
}

TEST(DeepRectRenderer, ExposureBrightensOnlyTheDisplayOfLinearDocuments) {
    Document linear = deep_document(1, 1, BitDepth::f32, {64.0f, 64.0f, 64.0f, 255.0f});
    // One stop doubles the light: 64 / 255 is about 0.251, doubled 0.502, which sRGB encodes to
    // 188.
    linear.color_state().display_exposure = 1.0f;
    const QImage shown = render_document_rect_deep(linear, {0, 0, 1, 1}, false, nullptr, kNoStrokePatchWindows);
    EXPECT_EQ(shown.constScanLine(0)[0], 188);
    {
        const ScopedDocumentDepthRender scope;
        const QImage kept = render_document_rect_deep(linear, {0, 0, 1, 1}, false, nullptr, kNoStrokePatchWindows);
        // At document depth the stored sample comes back without the gain, so exposure cannot leak
        // into data that keeps the document's values.
        EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(kept.constScanLine(0))[0], 64.0f / 255.0f);
    }
    // An exposure that is not finite is ignored instead of turning the picture white.
    linear.color_state().display_exposure = std::numeric_limits<float>::infinity();
    const QImage plain = render_document_rect_deep(linear, {0, 0, 1, 1}, false, nullptr, kNoStrokePatchWindows);
    EXPECT_EQ(plain.constScanLine(0)[0], 137);  // sRGB of 64 / 255 without gain

    Document encoded = deep_document(1, 1, BitDepth::u16, {64.0f, 64.0f, 64.0f, 255.0f});
    // Exposure has no effect on a 16-bit document, whose samples are already encoded: 64 stays 64.
    encoded.color_state().display_exposure = 1.0f;
    const QImage sixteen = render_document_rect_deep(encoded, {0, 0, 1, 1}, false, nullptr, kNoStrokePatchWindows);
    EXPECT_EQ(sixteen.constScanLine(0)[0], 64);
}

TEST(DeepRectRenderer, EmptyRectangleGivesANullImage) {
    const Document document = deep_document(2, 2, BitDepth::u16, {1, 2, 3, 255, 1, 2, 3, 255});
    // A width of zero is enough to make the rectangle empty, even with a height of 2.
    EXPECT_TRUE(render_document_rect_deep(document, {0, 0, 0, 2}, true, nullptr, kNoStrokePatchWindows).isNull());
}

// 2,048 × 2,048 pixels pass the strip threshold; every output kind stitches
// to the bytes of the one-thread render.
TEST(DeepRectRenderer, StripsEqualTheOneThreadRender) {
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        const Document document = gradient_document(2048, 2048, depth);
        // With the outer loop this covers both depths, both scales and both alpha settings, eight
        // comparisons in all.
        for (const bool document_depth : {false, true}) {
            for (const bool preserve_alpha : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "depth " << static_cast<int>(depth) << " document depth "
                                                  << document_depth << " alpha " << preserve_alpha);
                // Created anew in each pass, so a depth request never carries over to the next
                // combination.
                std::optional<ScopedDocumentDepthRender> scope;
                if (document_depth) {
                    scope.emplace();
                }
                const Rect rect{0, 0, 2048, 2048};
                const QImage strips =
                    render_document_rect_deep(document, rect, preserve_alpha, nullptr, kNoStrokePatchWindows);
                QImage single;
                {
                    // The variable is set for this block alone. The strip render above has already
                    // run, and the next pass starts without it.
                    const ScopedEnv one_thread("VELMOR_RENDER_SINGLE_THREADED", "1");
                    single = render_document_rect_deep(document, rect, preserve_alpha, nullptr, kNoStrokePatchWindows);
                }
                EXPECT_TRUE(same_bytes(strips, single));
            }
        }
    }
}

TEST(DeepRectRenderer, DepthScopesNestPerThread) {
    EXPECT_FALSE(document_depth_render_requested());
    {
        // Ending the inner scope must not cancel the outer one, which a flag simply cleared on
        // exit would do.
        const ScopedDocumentDepthRender outer;
        {
            const ScopedDocumentDepthRender inner;
            EXPECT_TRUE(document_depth_render_requested());
        }
        EXPECT_TRUE(document_depth_render_requested());
        // Starts as true, so the false below must have been written by the thread. The join makes
        // that write visible before it is read, and the request must not reach the other thread.
        bool other_thread = true;
        std::thread([&other_thread] { other_thread = document_depth_render_requested(); }).join();
        EXPECT_FALSE(other_thread);
    }
    EXPECT_FALSE(document_depth_render_requested());
}

}  // namespace
}  // namespace velmor::ui
