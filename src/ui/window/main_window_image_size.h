#pragma once

// What the Image Size and Canvas Size dialogs share: units and readouts.

#include <QSize>
#include <QString>

#include <array>

#include "core/model/pixel_format.h"
#include "ui/dialogs/measurement_unit.h"

namespace velmor::ui {

// The size units both dialogs offer, in list order.
inline constexpr std::array<MeasurementUnit, 6> kDialogSizeUnits = {
    MeasurementUnit::Percent,     MeasurementUnit::Pixels,      MeasurementUnit::Inches,
    MeasurementUnit::Centimeters, MeasurementUnit::Millimeters, MeasurementUnit::Points};
// The unit stored under the key when it is one of those, else the ruler's unit, else Pixels.
[[nodiscard]] MeasurementUnit remembered_size_unit(const QString& key);

// The uncompressed size, "%1M" from one mebibyte up, else "%1K", one decimal.
[[nodiscard]] QString format_image_size_bytes(int width, int height, PixelFormat format);
// The target size fitted into the label keeping its proportions, in whole
// pixels, each side at least 1; empty for a size that is not positive.
[[nodiscard]] QSize image_size_preview_size(int width, int height, QSize label);

}  // namespace velmor::ui
