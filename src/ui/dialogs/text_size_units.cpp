/*
 * Converts text sizes between points and whole document pixels, and reads and writes the smoothing
 * combo box. Both directions use the same resolution, and the way back to points tests its short
 * candidates with the forward conversion, so a rounded value is offered only if it gives the same
 * pixels.
 */
#include "ui/dialogs/text_size_units.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QComboBox>
#include <QSignalBlocker>

#include "core/model/document.h"

namespace velmor::ui {

double text_size_ppi(const Document& document) noexcept {
    const double ppi = document.print_settings().horizontal_resolution;
    return std::isfinite(ppi) && ppi > 0.0 ? std::clamp(ppi, 1.0, 9999.0) : 300.0;
}

int text_points_to_pixels(double points, const Document& document) noexcept {
    if (!std::isfinite(points) || points <= 0.0) {
        return 1;
    }
    const double pixels = std::round(points * text_size_ppi(document) / 72.0);
    return static_cast<int>(std::clamp(pixels, 1.0, static_cast<double>(std::numeric_limits<int>::max())));
}

double text_pixels_to_points(int pixels, const Document& document) noexcept {
    const int size = std::max(pixels, 1);
    const double points = static_cast<double>(size) * 72.0 / text_size_ppi(document);
    // At 300 ppi, 51 pixels are 12.24 points: 12 would give 50 pixels and fails, 12.2 gives 50.83,
    // rounds to 51 and is returned.
    for (const double step : {1.0, 10.0}) {
        const double candidate = std::round(points * step) / step;
        if (candidate > 0.0 && text_points_to_pixels(candidate, document) == size) {
            return candidate;
        }
    }
    return std::round(points * 100.0) / 100.0;
}

double text_points_for_display(double current, int pixels, const Document& document) noexcept {
    // Several point values share one pixel size, so 12.1 stays on display at 300 ppi while the
    // size is 50 pixels instead of jumping to 12.
    if (std::isfinite(current) && current > 0.0 && text_points_to_pixels(current, document) == std::max(pixels, 1)) {
        return current;
    }
    return text_pixels_to_points(pixels, document);
}

namespace {

constexpr int kDefaultSmoothing = 3;

}  // namespace

int text_smoothing_combo_value(const QComboBox* combo) {
    if (combo == nullptr) {
        return kDefaultSmoothing;
    }
    bool number = false;
    const int value = combo->currentData().toInt(&number);
    return number ? std::clamp(value, 0, 16) : kDefaultSmoothing;
}

void set_text_smoothing_combo_value(QComboBox* combo, int value) {
    if (combo == nullptr) {
        return;
    }
    // Keeps the combo from reporting this change as a choice by the user.
    const QSignalBlocker blocker(combo);
    int index = combo->findData(std::clamp(value, 0, 16));
    if (index < 0) {
        index = combo->findData(kDefaultSmoothing);
    }
    if (index < 0 && combo->count() > 0) {
        index = 0;
    }
    combo->setCurrentIndex(index);
}

}  // namespace velmor::ui
