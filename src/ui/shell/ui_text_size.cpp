#include "ui/shell/ui_text_size.h"

#include "ui/shell/preferences.h"

#include <QFontInfo>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace velmor::ui {

namespace {
int text_size_percent_storage = 100;
}  // namespace

void set_ui_text_size_percent(int percent) {
    text_size_percent_storage = normalize_ui_text_size_percent(percent);
}

int ui_text_size_percent() {
    return text_size_percent_storage;
}

int ui_text_px(int pixels) {
    if (pixels <= 0 || text_size_percent_storage == 100) {
        return pixels;
    }
    const auto product = static_cast<std::int64_t>(pixels) * text_size_percent_storage;
    const long scaled = std::lround(static_cast<double>(product) / 100.0);
    return static_cast<int>(std::clamp<long>(scaled, 1, INT_MAX));
}

double ui_text_pt(double points) {
    if (text_size_percent_storage == 100) {
        return points;
    }
    return points * text_size_percent_storage / 100.0;
}

QFont ui_text_scaled_font(QFont font) {
    if (text_size_percent_storage == 100) {
        return font;
    }
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    if (pixels > 0) {
        font.setPixelSize(ui_text_px(pixels));
    } else if (font.pointSizeF() > 0) {
        font.setPointSizeF(ui_text_pt(font.pointSizeF()));
    }
    return font;
}

}  // namespace velmor::ui
