#include "ui/render/deep_display_image.h"

#include "core/model/sample_access.h"

#include <algorithm>
#include <cmath>

namespace velmor::ui {

QImage display_image_from_deep_qimage(const QImage& image, float stops) {
    if (image.isNull() || image.format() != QImage::Format_RGBA32FPx4) {
        return image.copy();
    }
    const float gain = std::isfinite(stops) && stops != 0.0f ? std::exp2(stops) : 1.0f;
    QImage out(image.size(), QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const float*>(image.constScanLine(y));
        auto* row = out.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const float v = in[4 * x + c];
                const double scaled = std::isfinite(v) ? static_cast<double>(v) * gain : 0.0;
                row[4 * x + c] = static_cast<uchar>(std::clamp(255.0 * srgb_encode(scaled) + 0.5, 0.0, 255.0));
            }
            const float a = in[4 * x + 3];
            const float alpha = std::isfinite(a) ? std::clamp(a, 0.0f, 1.0f) : 1.0f;
            row[4 * x + 3] = static_cast<uchar>(alpha * 255.0f + 0.5f);
        }
    }
    return out;
}

}  // namespace velmor::ui
