/*
 * Renders a rectangle of a deep document by compositing it into a float target and converting that
 * target to a QImage. render_document_rect_deep gathers the shared settings in a
 * DeepRenderContext, then either calls render_deep_rect_job once or lets it run per horizontal
 * strip and stitches the results. Colour in the target is on a 0 to 255 scale and alpha on 0 to 1,
 * in both domains, until the job writes pixels. Strips share the context by reference, so it is
 * complete before they start and stays unchanged.
 */
#include "ui/render/deep_rect_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "core/process/environment.h"
#include "render/native_renders.h"
#include "render/render_tree.h"
#include "ui/render/document_rect_renderer.h"
#include "ui/render/render_profile.h"
#include "ui/render/style_mask_cache_p.h"

namespace velmor::ui {

namespace {

// What every strip of one render shares, read-only.
struct DeepRenderContext {
    const Document& document;
    const render_detail::LayerBoundsOverrides* overrides;
    // Null for nested renders and when the style mask provider is not enabled.
    render_detail::StyleMaskProvider* provider;
    DeepDomain domain;
    bool preserve_alpha;
    // Read once on the calling thread, as the depth scope belongs to that thread and strips may
    // run on others.
    bool document_depth;
    // Applied to colour in 8-bit output only; document-depth output keeps the samples unexposed.
    float gain;
};

[[nodiscard]] std::uint8_t display_byte(float v) noexcept {
    return static_cast<std::uint8_t>(std::trunc(std::min(std::max(v + 0.5f, 0.0f), 255.0f)));
}

[[nodiscard]] std::uint16_t deep_word(float v) noexcept {
    return static_cast<std::uint16_t>(std::trunc(std::min(std::max(v + 0.5f, 0.0f), 65535.0f)));
}

[[nodiscard]] QImage::Format result_format(const DeepRenderContext& context) noexcept {
    if (!context.document_depth) {
        return context.preserve_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    }
    // Linear output has an alpha channel either way; the job writes 1 there when alpha is not
    // kept.
    if (context.domain == DeepDomain::linear) {
        return QImage::Format_RGBA32FPx4;
    }
    return context.preserve_alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64;
}

// One rectangle composited and converted in a single pass over the target.
[[nodiscard]] QImage render_deep_rect_job(const DeepRenderContext& context, Rect rect) {
    if (rect.empty()) {
        return {};
    }
    render_detail::IsolatedClipGroupTargetDeep target(rect, false, context.domain);
    // 16-bit documents that keep native CMYK or Lab data show their own samples.
    std::optional<PixelBuffer> native;
    if (context.domain == DeepDomain::display) {
        native = render_detail::native_render_rgba16(context.document, rect, context.overrides);
    }
    // Native samples are used only when format and size match exactly, since the loop indexes them
    // by the target's pixel count; otherwise the layers are composited.
    if (native && native->format() == PixelFormat{ColorMode::rgb, BitDepth::u16, 4} && native->width() == rect.width &&
        native->height() == rect.height) {
        const auto* words = reinterpret_cast<const std::uint16_t*>(std::as_const(*native).data().data());
        for (std::size_t p = 0; p < target.colors.size(); ++p) {
            // 65535 / 257 = 255, which brings the words to the target's colour scale.
            target.colors[p] = {words[p * 4] / 257.0f, words[p * 4 + 1] / 257.0f, words[p * 4 + 2] / 257.0f};
            target.alpha[p] = words[p * 4 + 3] / 65535.0f;
        }
    } else {
        render_detail::composite_layers(target, context.document.layers(), rect, context.overrides, false,
                                        context.provider, &context.document.metadata().pattern_store,
                                        static_cast<const render_detail::KnockoutBackdropT<DeepRgb>*>(nullptr));
    }

    QImage image(rect.width, rect.height, result_format(context));
    if (image.isNull()) {
        // QImage reports a failed allocation as a null image; throwing keeps that from passing for
        // the result of an empty rectangle.
        throw std::bad_alloc();
    }
    const bool linear = context.domain == DeepDomain::linear;
    const bool keep_alpha = context.preserve_alpha;
    std::size_t i = 0;
    for (int y = 0; y < rect.height; ++y) {
        std::uint8_t* const row = image.scanLine(y);
        for (int x = 0; x < rect.width; ++x, ++i) {
            const float a = clamp_unit(target.alpha[i]);
            const auto& colour = target.colors[i];
            if (context.document_depth) {
                float samples[3];
                for (int k = 0; k < 3; ++k) {
                    const float sample = colour[static_cast<std::size_t>(k)];
                    // Without alpha the pixel is laid over white, 255 on this scale: sample 0 at
                    // alpha 0.25 gives 0.75 * 255 = 191.25, written as word 49151 for a 16-bit
                    // document.
                    samples[k] = keep_alpha ? sample : sample * a + (1.0f - a) * 255.0f;
                }
                const float alpha = keep_alpha ? a : 1.0f;
                if (linear) {
                    float* out = reinterpret_cast<float*>(row) + static_cast<std::ptrdiff_t>(x) * 4;
                    // No clamp here, so values above display white survive in float output.
                    out[0] = samples[0] / 255.0f;
                    out[1] = samples[1] / 255.0f;
                    out[2] = samples[2] / 255.0f;
                    out[3] = alpha;
                } else {
                    std::uint16_t* out = reinterpret_cast<std::uint16_t*>(row) + static_cast<std::ptrdiff_t>(x) * 4;
                    out[0] = deep_word(samples[0] * 257.0f);
                    out[1] = deep_word(samples[1] * 257.0f);
                    out[2] = deep_word(samples[2] * 257.0f);
                    out[3] = deep_word(alpha * 65535.0f);
                }
                continue;
            }
            std::uint8_t* out = row + static_cast<std::ptrdiff_t>(x) * (keep_alpha ? 4 : 3);
            for (int k = 0; k < 3; ++k) {
                const float sample = colour[static_cast<std::size_t>(k)];
                // Gain multiplies the sample but not the white behind it, so exposure leaves the
                // backdrop alone: gain 2, sample 100 and alpha 0.5 give 100 + 127.5 = 227.5.
                float v = keep_alpha ? context.gain * sample : context.gain * sample * a + (1.0f - a) * 255.0f;
                if (linear) {
                    // Encoding follows the white mix so that the mix happens in linear light;
                    // half-covered black is 127.5 here and about 188 once encoded.
                    v = static_cast<float>(srgb_encode(static_cast<double>(v) / 255.0) * 255.0);
                }
                out[k] = display_byte(v);
            }
            if (keep_alpha) {
                out[3] = display_byte(a * 255.0f);
            }
        }
    }
    return image;
}

[[nodiscard]] float exposure_gain(const Document& document, DeepDomain domain) noexcept {
    const float exposure = document.color_state().display_exposure;
    // An exposure of 1 gives gain 2 and -1 gives 0.5; a non-finite one is ignored, and so is any
    // exposure in the display domain.
    if (domain == DeepDomain::linear && std::isfinite(exposure) && exposure != 0.0f) {
        return std::exp2(exposure);
    }
    return 1.0f;
}

}  // namespace

QImage render_document_rect_deep(const Document& document, Rect rect, bool preserve_alpha,
                                 const render_detail::LayerBoundsOverrides* overrides,
                                 const StrokePatchWindows& windows) {
    if (rect.empty()) {
        return {};
    }
    const bool nested = render_detail::raster_view_context != nullptr;
    std::optional<DocumentStyleMaskProvider> provider;
    if (!nested && DocumentStyleMaskProvider::enabled()) {
        provider.emplace(Rect::from_size(document.width(), document.height()), windows);
    }
    const DeepDomain domain = deep_domain_for(document.color_state().depth);
    const DeepRenderContext context{document,
                                    overrides,
                                    provider ? &*provider : nullptr,
                                    domain,
                                    preserve_alpha,
                                    document_depth_render_requested(),
                                    exposure_gain(document, domain)};

    const int workers = rect_render_workers(rect.height);
    // Widened before multiplying: 50000 by 50000 is 2500000000, past the range of a 32-bit int.
    const long long area = static_cast<long long>(rect.width) * rect.height;
    const bool parallel = !nested && workers >= 2 && !environment_variable_is_set("VELMOR_RENDER_SINGLE_THREADED");
    // Requires a provider, so the unguarded provider->strip_fallback below is reached only when
    // one exists.
    const bool patch_strips = provider && parallel && rect_area_fits_patch_strips(area) && !render_trace_enabled() &&
                              !render_profile_enabled() && patch_strips_allowed(document, rect, windows);
    if (!rect_render_uses_strips(area, parallel, patch_strips)) {
        return render_deep_rect_job(context, rect);
    }
    QImage image = render_strips_stitched(rect, rect_render_strips(rect, workers),
                                          [&context](Rect strip) { return render_deep_rect_job(context, strip); });
    if (patch_strips) {
        // Read after the strips are stitched; when it is set, their image is dropped and the
        // rectangle is rendered again in one pass.
        const bool fell_back = provider->strip_fallback.load();
        count_patch_strip_render(fell_back);
        if (fell_back) {
            return render_deep_rect_job(context, rect);
        }
    }
    return image;
}

}  // namespace velmor::ui
