#include "render/compositor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/model/document.h"
#include "core/process/worker_threads.h"
#include "render/compositor_p.h"
#include "render/render_tree.h"

namespace velmor {
namespace {

PixelBuffer solid(int w, int h, RgbColor c, std::uint8_t a) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    std::uint8_t* d = p.data().data();
    for (int i = 0; i < w * h; ++i) {
        d[i * 4] = c.r;
        d[i * 4 + 1] = c.g;
        d[i * 4 + 2] = c.b;
        d[i * 4 + 3] = a;
    }
    return p;
}

// Deterministic noise with every alpha from 0 to 255.
PixelBuffer noise(int w, int h, std::uint32_t seed) {
    PixelBuffer p(w, h, PixelFormat::rgba8());
    std::uint32_t s = seed * 2654435761u + 1;
    for (std::uint8_t& b : p.data()) {
        s = s * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return p;
}

Layer pixel_layer(std::uint64_t id, PixelBuffer pixels, int x = 0, int y = 0, BlendMode mode = BlendMode::normal,
                  float opacity = 1.0f) {
    const Rect bounds{x, y, pixels.width(), pixels.height()};
    Layer layer(id, "layer", std::move(pixels));
    layer.set_bounds(bounds);
    layer.set_blend_mode(mode);
    layer.set_opacity(opacity);
    return layer;
}

std::array<std::uint8_t, 3> pixel_at(const PixelBuffer& p, int x, int y) {
    const std::uint8_t* q = p.pixel(x, y);
    return {q[0], q[1], q[2]};
}

// Sets or clears an environment variable for the life of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
            had_ = true;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(CompositorTest, EmptyEightBitDocumentIsBlackWithZeroCoverage) {
    const Document document(5, 3, PixelFormat::rgb8());
    std::vector<std::uint8_t> coverage(7, 9);
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document, &coverage);
    EXPECT_EQ(flat.format(), PixelFormat::rgb8());
    EXPECT_EQ(flat.width(), 5);
    EXPECT_EQ(flat.height(), 3);
    EXPECT_EQ(flat.data().size(), 45u);
    for (std::uint8_t b : flat.data()) {
        EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(coverage, std::vector<std::uint8_t>(15, 0));
}

TEST(CompositorTest, SmallDocumentsFlattenToHandComputedPixels) {
    struct Case {
        const char* name;
        std::vector<Layer> layers;
        std::array<std::uint8_t, 3> color;
        std::uint8_t coverage;
    };
    const RgbColor red{255, 0, 0};
    const RgbColor blue{0, 0, 255};
    const RgbColor lower{200, 100, 50};
    const RgbColor upper{100, 200, 250};
    std::vector<Case> cases;
    cases.push_back({"opaque red", {pixel_layer(1, solid(1, 1, red, 255))}, {255, 0, 0}, 255});
    // Over nothing the straight colour stays and only the coverage is partial.
    cases.push_back({"half blue alone", {pixel_layer(1, solid(1, 1, blue, 128))}, {0, 0, 255}, 128});
    // 255 × 0.5 = 127.5 rounds away from zero.
    cases.push_back({"blue at opacity 0.5 over red",
                     {pixel_layer(1, solid(1, 1, red, 255)),
                      pixel_layer(2, solid(1, 1, blue, 255), 0, 0, BlendMode::normal, 0.5f)},
                     {128, 0, 128},
                     255});
    // As = Ab = 128/255: ar = 0.75196, red 255·Ab(1−As)/ar = 84.78, blue 255·As/ar = 170.22.
    cases.push_back({"half blue over half red",
                     {pixel_layer(1, solid(1, 1, red, 128)), pixel_layer(2, solid(1, 1, blue, 128))},
                     {85, 0, 170},
                     192});
    auto pair = [&](BlendMode mode, float opacity = 1.0f) {
        return std::vector<Layer>{pixel_layer(1, solid(1, 1, lower, 255)),
                                  pixel_layer(2, solid(1, 1, upper, 255), 0, 0, mode, opacity)};
    };
    // s·b/255: 78.43, 78.43, 49.02.
    cases.push_back({"multiply", pair(BlendMode::multiply), {78, 78, 49}, 255});
    // 255 − (255−s)(255−b)/255: 221.57, 221.57, 250.98.
    cases.push_back({"screen", pair(BlendMode::screen), {222, 222, 251}, 255});
    cases.push_back({"difference", pair(BlendMode::difference), {100, 100, 200}, 255});
    cases.push_back({"darken", pair(BlendMode::darken), {100, 100, 50}, 255});
    cases.push_back({"lighten", pair(BlendMode::lighten), {200, 200, 250}, 255});
    // Half way between the multiply result and the backdrop: 139, 89, 49.5.
    cases.push_back({"multiply at 0.5", pair(BlendMode::multiply, 0.5f), {139, 89, 50}, 255});

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document(1, 1, PixelFormat::rgb8());
        for (Layer& layer : c.layers) {
            document.add_layer(std::move(layer));
        }
        std::vector<std::uint8_t> coverage;
        const PixelBuffer flat = Compositor{}.flatten_rgb8(document, &coverage);
        EXPECT_EQ(pixel_at(flat, 0, 0), c.color);
        ASSERT_EQ(coverage.size(), 1u);
        EXPECT_EQ(coverage[0], c.coverage);
        // Without coverage the colour is the same.
        EXPECT_EQ(pixel_at(Compositor{}.flatten_rgb8(document, nullptr), 0, 0), c.color);
    }
}

TEST(CompositorTest, StripLayoutFollowsTheThreadAndSizeRule) {
    using render_detail::flatten_strip_layout;
    // Below 4,000,000 pixels: one piece.
    EXPECT_EQ(flatten_strip_layout(1999, 2000, 8, false, -1).size(), 1u);
    EXPECT_EQ(flatten_strip_layout(2000, 2000, 8, false, -1).size(), 8u);
    // One worker, the single-thread switch, or no fan-out budget: one piece.
    EXPECT_EQ(flatten_strip_layout(4000, 4000, 1, false, -1).size(), 1u);
    EXPECT_EQ(flatten_strip_layout(4000, 4000, 8, true, -1).size(), 1u);
    EXPECT_EQ(flatten_strip_layout(4000, 4000, 8, false, 0).size(), 1u);
    EXPECT_EQ(flatten_strip_layout(4000, 4000, 8, false, 3).size(), 3u);
    // H = 200 gives H / 128 = 1, whatever the width.
    EXPECT_EQ(flatten_strip_layout(100000, 200, 64, false, -1).size(), 1u);
    // At most 16 strips, at most H / 128.
    EXPECT_EQ(flatten_strip_layout(4096, 4096, 256, false, -1).size(), 16u);
    EXPECT_EQ(flatten_strip_layout(10000, 500, 64, false, -1).size(), 3u);
    // H = 1000, J = 3: 334, 334, 332 rows.
    const std::vector<Rect> strips = flatten_strip_layout(5000, 1000, 3, false, -1);
    ASSERT_EQ(strips.size(), 3u);
    EXPECT_EQ(strips[0], (Rect{0, 0, 5000, 334}));
    EXPECT_EQ(strips[1], (Rect{0, 334, 5000, 334}));
    EXPECT_EQ(strips[2], (Rect{0, 668, 5000, 332}));
    // The whole canvas when unsplit.
    EXPECT_EQ(flatten_strip_layout(30, 20, 8, false, -1).front(), (Rect{0, 0, 30, 20}));
}

TEST(CompositorTest, SingleThreadSwitchHoldsWithAnEmptyValue) {
    const ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "");
    EXPECT_EQ(render_detail::flatten_strip_layout(4096, 4096).size(), 1u);
}

// A document that exercises most of the render tree: several blend modes,
// partial alphas, an isolated group with fill, a masked pass-through group
// at partial opacity, a clipping run and a dissolve layer, placed so that
// content crosses every strip boundary.
Document varied_document(int w, int h, PixelFormat format = PixelFormat::rgb8()) {
    Document document(w, h, format);
    std::uint64_t id = 1;
    document.add_layer(pixel_layer(id++, noise(w, h, 1)));
    document.add_layer(pixel_layer(id++, noise(w / 2, h / 2, 2), w / 5, h / 7, BlendMode::multiply));
    document.add_layer(pixel_layer(id++, noise(w / 2, h / 3, 3), w / 3, h / 3, BlendMode::screen, 0.7f));

    Layer isolated(id++, "isolated", LayerKind::group);
    isolated.set_blend_mode(BlendMode::overlay);
    isolated.set_fill_opacity(0.6f);
    isolated.add_child(pixel_layer(id++, noise(w / 3, h / 2, 4), w / 4, h / 5, BlendMode::normal));
    isolated.add_child(pixel_layer(id++, noise(w / 3, h / 3, 5), w / 3, h / 4, BlendMode::color_burn));
    document.add_layer(std::move(isolated));

    Layer pass(id++, "pass", LayerKind::group);
    pass.set_blend_mode(BlendMode::pass_through);
    pass.set_opacity(0.8f);
    LayerMask mask;
    mask.bounds = {w / 8, h / 8, w / 2, h / 2};
    mask.pixels = PixelBuffer(w / 2, h / 2, PixelFormat::gray8());
    std::uint8_t* m = mask.pixels.data().data();
    for (int y = 0; y < h / 2; ++y) {
        for (int x = 0; x < w / 2; ++x) {
            m[y * (w / 2) + x] = static_cast<std::uint8_t>((x * 7 + y * 3) & 255);
        }
    }
    mask.default_color = 0;
    pass.set_mask(std::move(mask));
    pass.add_child(pixel_layer(id++, noise(w / 2, h / 2, 6), w / 6, h / 6, BlendMode::hard_light));
    pass.add_child(pixel_layer(id++, noise(w / 3, h / 3, 7), w / 5, h / 4, BlendMode::difference, 0.5f));
    document.add_layer(std::move(pass));

    document.add_layer(pixel_layer(id++, solid(w / 2, h / 2, {30, 160, 90}, 200), w / 4, h / 2));
    Layer clipped = pixel_layer(id++, noise(w, h / 2, 8), 0, h / 3, BlendMode::soft_light);
    clipped.set_clipped(true);
    document.add_layer(std::move(clipped));
    document.add_layer(pixel_layer(id++, noise(w / 3, h / 3, 9), w / 2, h / 2, BlendMode::dissolve, 0.6f));
    return document;
}

TEST(CompositorTest, AnyStripLayoutGivesTheSameBytesAsOnePiece) {
    const int w = 203;
    const int h = 157;
    const Document document = varied_document(w, h);

    PixelBuffer whole(w, h, PixelFormat::rgb8());
    Rgb8PixelBufferTarget whole_target(whole, 0.0f, 0, 0);
    render_detail::composite_layers(whole_target, document.layers(), {0, 0, w, h}, nullptr, true, nullptr,
                                    &document.metadata().pattern_store, nullptr);

    for (const int rows : {1, 7, 16, 17, 50, 156}) {
        SCOPED_TRACE(rows);
        std::vector<Rect> strips;
        for (int y = 0; y < h; y += rows) {
            strips.push_back({0, y, w, std::min(rows, h - y)});
        }
        PixelBuffer joined(w, h, PixelFormat::rgb8());
        std::vector<float> coverage(static_cast<std::size_t>(w) * h, -1.0f);
        auto render = [&](Rect strip) {
            PixelBuffer piece(strip.width, strip.height, PixelFormat::rgb8());
            Rgb8PixelBufferTarget target(piece, 0.0f, 0, strip.y);
            render_detail::composite_layers(target, document.layers(), strip, nullptr, true, nullptr,
                                            &document.metadata().pattern_store, nullptr);
            return std::make_pair(piece, target.coverage);
        };
        auto join = [&](Rect strip, std::pair<PixelBuffer, std::vector<float>> piece) {
            for (int i = 0; i < strip.height; ++i) {
                const auto src = piece.first.row(i);
                std::copy(src.begin(), src.end(), joined.row(strip.y + i).begin());
            }
            std::copy(piece.second.begin(), piece.second.end(), coverage.begin() + strip.y * w);
        };
        render_detail::run_strip_jobs<std::pair<PixelBuffer, std::vector<float>>>(strips, render, join);
        EXPECT_TRUE(std::equal(joined.data().begin(), joined.data().end(), whole.data().begin()));
        EXPECT_EQ(coverage, whole_target.coverage);
    }
}

TEST(CompositorTest, StripRenderEqualsSingleThreadRender) {
    // 2048 × 2048 is above the strip threshold; with one worker both renders
    // run on the calling thread and still must agree.
    const Document document = varied_document(2048, 2048);
    std::vector<std::uint8_t> strip_coverage;
    const PixelBuffer strips = Compositor{}.flatten_rgb8(document, &strip_coverage);
    std::vector<std::uint8_t> single_coverage;
    PixelBuffer single;
    {
        const ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "1");
        single = Compositor{}.flatten_rgb8(document, &single_coverage);
    }
    ASSERT_EQ(strips.data().size(), single.data().size());
    EXPECT_TRUE(std::equal(strips.data().begin(), strips.data().end(), single.data().begin()));
    EXPECT_EQ(strip_coverage, single_coverage);
    if (hardware_worker_threads() >= 2) {
        EXPECT_GT(render_detail::flatten_strip_layout(2048, 2048).size(), 1u);
    }
}

TEST(CompositorTest, DeepStripRenderEqualsSingleThreadRender) {
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        SCOPED_TRACE(static_cast<int>(depth));
        const Document document = varied_document(2048, 2000, PixelFormat{ColorMode::rgb, depth, 3});
        const PixelBuffer strips = Compositor{}.flatten_rgba_deep(document);
        PixelBuffer single;
        {
            const ScopedEnv env("VELMOR_RENDER_SINGLE_THREADED", "1");
            single = Compositor{}.flatten_rgba_deep(document);
        }
        EXPECT_EQ(strips.format(), (PixelFormat{ColorMode::rgb, depth, 4}));
        ASSERT_EQ(strips.format(), single.format());
        ASSERT_EQ(strips.data().size(), single.data().size());
        EXPECT_TRUE(std::equal(strips.data().begin(), strips.data().end(), single.data().begin()));
    }
}

TEST(CompositorTest, DeepDocumentsConvertForTheEightBitFlatten) {
    Document document(2, 1, PixelFormat{ColorMode::rgb, BitDepth::u16, 3});
    document.add_layer(pixel_layer(1, solid(2, 1, {255, 0, 0}, 255)));
    document.add_layer(pixel_layer(2, solid(1, 1, {0, 0, 255}, 128), 1, 0));

    const PixelBuffer deep = Compositor{}.flatten_rgba_deep(document);
    EXPECT_EQ(deep.format(), (PixelFormat{ColorMode::rgb, BitDepth::u16, 4}));
    const auto* d = reinterpret_cast<const std::uint16_t*>(deep.pixel(0, 0));
    EXPECT_EQ(d[0], 65535);
    EXPECT_EQ(d[3], 65535);

    std::vector<std::uint8_t> coverage;
    const PixelBuffer flat = Compositor{}.flatten_rgb8(document, &coverage);
    const PixelBuffer converted = convert_pixel_buffer_depth(deep, BitDepth::u8, SampleKind::color);
    for (int x = 0; x < 2; ++x) {
        const std::uint8_t* c = converted.pixel(x, 0);
        EXPECT_EQ(pixel_at(flat, x, 0), (std::array<std::uint8_t, 3>{c[0], c[1], c[2]}));
        EXPECT_EQ(coverage[static_cast<std::size_t>(x)], c[3]);
    }
    EXPECT_EQ(pixel_at(flat, 0, 0), (std::array<std::uint8_t, 3>{255, 0, 0}));

    Document linear(1, 1, PixelFormat{ColorMode::rgb, BitDepth::f32, 3});
    linear.add_layer(pixel_layer(1, solid(1, 1, {255, 255, 255}, 255)));
    const PixelBuffer f32 = Compositor{}.flatten_rgba_deep(linear);
    EXPECT_EQ(f32.format(), (PixelFormat{ColorMode::rgb, BitDepth::f32, 4}));
    const auto* f = reinterpret_cast<const float*>(f32.pixel(0, 0));
    EXPECT_FLOAT_EQ(f[0], 1.0f);
    EXPECT_FLOAT_EQ(f[3], 1.0f);
}

TEST(CompositorTest, StrictModeRejectsGrayLayersInEitherMode) {
    for (const int size : {8, 2048}) {
        SCOPED_TRACE(size);
        Document document(size, size, PixelFormat::rgb8());
        document.add_layer(Layer(1, "gray", PixelBuffer(size, size, PixelFormat::gray8())));
        try {
            (void)Compositor{}.flatten_rgb8(document, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "The starter compositor currently supports RGB/RGBA 8-bit layers only");
        }
    }
}

TEST(CompositorTest, FailedStripIsRethrownAfterEveryStripFinished) {
    const std::vector<Rect> strips{{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 1, 1}, {0, 3, 1, 1}};
    std::atomic<int> finished{0};
    std::vector<int> joined;
    auto render = [&](Rect r) {
        if (r.y == 1 || r.y == 2) {
            ++finished;
            throw std::runtime_error(r.y == 1 ? "first" : "second");
        }
        ++finished;
        return r.y;
    };
    auto join = [&](Rect, int y) { joined.push_back(y); };
    try {
        render_detail::run_strip_jobs<int>(strips, render, join);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first");
    }
    EXPECT_EQ(finished.load(), 4);
    EXPECT_EQ(joined, std::vector<int>{0});
}

TEST(CompositorTest, ThreadStartFailureReportsAfterStartedStripsFinished) {
    const std::vector<Rect> strips{{0, 0, 1, 1}, {0, 1, 1, 1}, {0, 2, 1, 1}, {0, 3, 1, 1}};
    std::atomic<int> finished{0};
    int started = 0;
    auto render = [&](Rect r) {
        ++finished;
        return r.y;
    };
    auto start = [&](auto&& task) {
        if (started == 2) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++started;
        return std::thread(std::move(task));
    };
    bool joined_any = false;
    try {
        render_detail::run_strip_jobs<int>(strips, render, [&](Rect, int) { joined_any = true; }, start);
        ADD_FAILURE() << "no exception";
    } catch (const std::system_error& error) {
        EXPECT_STREQ(error.what(), "thread constructor failed");
        EXPECT_EQ(error.code(), std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    EXPECT_EQ(finished.load(), 2);
    EXPECT_FALSE(joined_any);
}

}  // namespace
}  // namespace velmor
