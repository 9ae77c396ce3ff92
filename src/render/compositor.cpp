#include "render/compositor.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "core/model/sample_access.h"
#include "core/process/environment.h"
#include "core/process/worker_threads.h"
#include "render/compositing_target.h"
#include "render/compositor_p.h"
#include "render/group_targets.h"
#include "render/render_tree.h"

namespace velmor {

namespace render_detail {

std::vector<Rect> flatten_strip_layout(int width, int height, int threads, bool single_threaded, int fanout_budget,
                                       long long minimum_pixels, int minimum_rows) {
    const int w = std::max(width, 0);
    const int h = std::max(height, 0);
    const Rect canvas{0, 0, w, h};
    int n = std::min(threads, h / std::max(minimum_rows, 1));
    if (n < 2) {
        n = 1;
    }
    n = std::min(n, kMaximumStrips);
    int pieces = max_blocking_fanout_workers(n);
    if (fanout_budget >= 0) {
        pieces = std::min(pieces, fanout_budget);
    }
    if (pieces < 2 || static_cast<long long>(w) * h < minimum_pixels || single_threaded) {
        return {canvas};
    }
    const int rows = (h + pieces - 1) / pieces;
    std::vector<Rect> strips;
    for (int y = 0; y < h; y += rows) {
        strips.push_back({0, y, w, std::min(rows, h - y)});
    }
    return strips;
}

std::vector<Rect> flatten_strip_layout(int width, int height) {
    return flatten_strip_layout(width, height, hardware_worker_threads(),
                                environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED"),
                                current_blocking_fanout_budget());
}

}  // namespace render_detail

namespace {

using render_detail::flatten_strip_layout;
using render_detail::run_strip_jobs;

// What every flatten passes to the render tree besides target and window:
// the top-level layers, no overrides, strict, no provider, the document's
// patterns and no knockout backdrop.
template <class Target>
void composite_document(Target& target, const Document& document, Rect window) {
    render_detail::composite_layers(target, document.layers(), window, nullptr, true, nullptr,
                                    &document.metadata().pattern_store,
                                    static_cast<const render_detail::KnockoutBackdropFor<Target>*>(nullptr));
}

// A strip renders as on a thread of its own, whichever thread runs it: it
// never fans out again and has no raster view context.
template <class Fn>
auto on_strip_thread(Fn&& fn) {
    const ThreadFanoutBudgetScope no_nested_fanout(1);
    struct ViewContextScope {
        const render_detail::RasterViewContext* previous = render_detail::raster_view_context;
        ViewContextScope() noexcept { render_detail::raster_view_context = nullptr; }
        ~ViewContextScope() { render_detail::raster_view_context = previous; }
    } no_view_context;
    return fn();
}

// Renders the document into `out`, which holds `area` of the document, in
// the given strips of `area` (rows of the whole width, top to bottom): each
// strip composites through its own target over its rows of `out`
// (make_target(first_row, rows)) and then hands it to finish(target, strip),
// on the worker pool. One strip runs on the calling thread as it is.
template <class MakeTarget, class Finish>
void render_strips(const Document& document, PixelBuffer& out, Rect area, const std::vector<Rect>& strips,
                   const MakeTarget& make_target, const Finish& finish) {
    if (out.empty() || strips.empty()) {
        return;
    }
    (void)out.data();  // the bytes are this buffer's own before strips take them
    auto render = [&](const Rect& strip) {
        auto target = make_target(strip.y - area.y, strip.height);
        composite_document(target, document, strip);
        finish(target, strip);
    };
    if (strips.size() == 1) {
        render(strips.front());
        return;
    }
    run_worker_tasks(static_cast<int>(strips.size()), [&](int i) {
        on_strip_thread([&] { render(strips[static_cast<std::size_t>(i)]); });
    });
}

// The strips of `area` under the process's layout.
std::vector<Rect> strips_of(Rect area) {
    std::vector<Rect> strips = flatten_strip_layout(area.width, area.height);
    for (Rect& strip : strips) {
        strip.x += area.x;
        strip.y += area.y;
    }
    return strips;
}

// The native renders of imported CMYK, duotone and Lab documents. None is
// part of this library yet, so every document is passed on to the render
// tree ("not native").
std::optional<PixelBuffer> native_render_rgba8(const Document&, Rect) { return std::nullopt; }
std::optional<PixelBuffer> native_render_rgba16(const Document&, Rect) { return std::nullopt; }

void write_coverage_bytes(const std::vector<float>& coverage, std::uint8_t* bytes) {
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(clamp_byte(coverage[i] * 255.0f));
    }
}

// RGB8 copy of an RGBA buffer (8-bit), its alphas into `coverage` when given.
PixelBuffer rgb8_from_rgba8(const PixelBuffer& rgba, std::vector<std::uint8_t>* coverage) {
    const int w = rgba.width();
    const int h = rgba.height();
    PixelBuffer out(w, h, PixelFormat::rgb8());
    if (coverage != nullptr) {
        coverage->assign(render_detail::plane_size(w, h), 0);
    }
    if (w == 0 || h == 0 || rgba.empty()) {
        return out;
    }
    const std::size_t channels = rgba.format().channel_count;
    const std::uint8_t* src = rgba.data().data();
    std::uint8_t* dst = out.data().data();
    const std::size_t n = render_detail::plane_size(w, h);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = src + i * channels;
        dst[i * 3] = p[0];
        dst[i * 3 + 1] = p[1];
        dst[i * 3 + 2] = p[2];
        if (coverage != nullptr) {
            (*coverage)[i] = channels >= 4 ? p[3] : 255;
        }
    }
    return out;
}

// One piece of the deep render: the whole canvas or a strip.
PixelBuffer render_deep_piece(const Document& document, Rect rect, DeepDomain domain) {
    if (std::optional<PixelBuffer> native = native_render_rgba16(document, rect)) {
        return std::move(*native);
    }
    render_detail::IsolatedClipGroupTargetDeep target(rect, false, domain);
    composite_document(target, document, rect);
    return target.to_pixel_buffer();
}

}  // namespace

PixelBuffer Compositor::flatten_rgb8(const Document& document, std::vector<std::uint8_t>* coverage) const {
    const int width = std::max(document.width(), 0);
    const int height = std::max(document.height(), 0);
    const Rect canvas{0, 0, width, height};

    if (std::optional<PixelBuffer> native = native_render_rgba8(document, canvas)) {
        return rgb8_from_rgba8(*native, coverage);
    }

    if (document.color_state().depth != BitDepth::u8) {
        const PixelBuffer deep = flatten_rgba_deep(document);
        return rgb8_from_rgba8(convert_pixel_buffer_depth(deep, BitDepth::u8, SampleKind::color), coverage);
    }

    PixelBuffer result(width, height, PixelFormat::rgb8());
    if (coverage != nullptr) {
        coverage->assign(render_detail::plane_size(width, height), 0);
    }
    std::uint8_t* coverage_out = coverage != nullptr ? coverage->data() : nullptr;
    render_strips(
        document, result, canvas, flatten_strip_layout(width, height),
        [&result](int first_row, int rows) { return Rgb8PixelBufferTarget(result, 0.0f, 0, 0, first_row, rows); },
        [coverage_out, width](const Rgb8PixelBufferTarget& target, Rect strip) {
            if (coverage_out != nullptr) {
                write_coverage_bytes(target.coverage, coverage_out + static_cast<std::size_t>(strip.y) * width);
            }
        });
    return result;
}

PixelBuffer Compositor::flatten_rgba_deep(const Document& document) const {
    const int width = std::max(document.width(), 0);
    const int height = std::max(document.height(), 0);
    const DeepDomain domain = deep_domain_for(document.color_state().depth);
    const std::vector<Rect> strips = flatten_strip_layout(width, height);
    if (strips.size() == 1) {
        return render_deep_piece(document, strips.front(), domain);
    }

    auto render = [&document, domain](Rect strip) {
        return on_strip_thread([&] { return render_deep_piece(document, strip, domain); });
    };
    PixelBuffer result;
    std::uint8_t* out = nullptr;
    std::size_t row_bytes = 0;
    auto join = [&](Rect strip, PixelBuffer piece) {
        if (out == nullptr) {
            result = PixelBuffer(width, height, piece.format());
            out = result.data().data();
            row_bytes = result.stride_bytes();
        }
        if (piece.format() != result.format() || piece.width() != width || piece.height() != strip.height) {
            // Every strip takes the same path, so this cannot happen.
            throw std::logic_error("Strip renders differ in their pixel format");
        }
        const std::uint8_t* src = piece.data().data();
        for (int i = 0; i < strip.height; ++i) {
            std::memcpy(out + static_cast<std::size_t>(strip.y + i) * row_bytes,
                        src + static_cast<std::size_t>(i) * row_bytes, row_bytes);
        }
    };
    run_strip_jobs<PixelBuffer>(strips, render, join);
    return result;
}

namespace render_detail {

PixelBuffer composite_document_rgba8(const Document& document, Rect area, const std::vector<Rect>& strips) {
    PixelBuffer out(std::max(area.width, 0), std::max(area.height, 0), PixelFormat::rgba8());
    render_strips(
        document, out, area, strips,
        [&out, area](int first_row, int rows) { return Rgba8PixelBufferTarget(out, area.x, area.y, first_row, rows); },
        [](const Rgba8PixelBufferTarget&, Rect) {});
    return out;
}

PixelBuffer composite_document_rgba8(const Document& document, Rect area) {
    return composite_document_rgba8(document, area, strips_of(area));
}

}  // namespace render_detail

}  // namespace velmor
