#include "ui/render/deep_rect_renderer.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "core/model/document.h"
#include "core/model/sample_access.h"
#include "render/render_tree.h"
#include "ui/render/style_mask_cache_p.h"

namespace velmor::ui {

namespace {

[[nodiscard]] std::uint8_t display_byte(float v) noexcept {
    return static_cast<std::uint8_t>(std::trunc(std::min(std::max(v + 0.5f, 0.0f), 255.0f)));
}

}  // namespace

QImage render_document_rect_deep(const Document& document, Rect rect, bool preserve_alpha,
                                 const render_detail::LayerBoundsOverrides* overrides,
                                 const StrokePatchWindows& windows) {
    if (rect.empty()) {
        return {};
    }
    const DeepDomain domain = deep_domain_for(document.color_state().depth);
    std::optional<DocumentStyleMaskProvider> provider;
    if (render_detail::raster_view_context == nullptr && DocumentStyleMaskProvider::enabled()) {
        provider.emplace(Rect::from_size(document.width(), document.height()), windows);
    }
    render_detail::IsolatedClipGroupTargetDeep target(rect, false, domain);
    render_detail::composite_layers(target, document.layers(), rect, overrides, false,
                                    provider ? &*provider : nullptr, &document.metadata().pattern_store,
                                    static_cast<const render_detail::KnockoutBackdropT<DeepRgb>*>(nullptr));

    const bool linear = domain == DeepDomain::linear;
    float gain = 1.0f;
    const float exposure = document.color_state().display_exposure;
    if (linear && std::isfinite(exposure) && exposure != 0.0f) {
        gain = std::exp2(exposure);
    }
    QImage image(rect.width, rect.height, preserve_alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    const int bpp = preserve_alpha ? 4 : 3;
    std::size_t i = 0;
    for (int y = 0; y < rect.height; ++y) {
        std::uint8_t* out = image.scanLine(y);
        for (int x = 0; x < rect.width; ++x, ++i, out += bpp) {
            const float a = clamp_unit(target.alpha[i]);
            for (int k = 0; k < 3; ++k) {
                const float sample = target.colors[i][static_cast<std::size_t>(k)];
                float v = preserve_alpha ? gain * sample : gain * sample * a + (1.0f - a) * 255.0f;
                if (linear) {
                    v = static_cast<float>(srgb_encode(static_cast<double>(v) / 255.0) * 255.0);
                }
                out[k] = display_byte(v);
            }
            if (preserve_alpha) {
                out[3] = display_byte(a * 255.0f);
            }
        }
    }
    return image;
}

}  // namespace velmor::ui
