#pragma once

// The value forms that recur inside the action descriptors of layer styles,
// fill and stroke layers, smart filters and style, gradient and contour
// presets: colour objects in every colour model, gradient objects, contour
// objects, percentages and enumeration values. Blend-mode names are in
// blend_mode_keys.h.
//
// Every reader here is total: a missing key, a key holding another kind of
// value, a number out of range or not a number gives the stated default or
// clamp, never an error. All are free functions that may run on any thread.

#include "core/color/gradient.h"
#include "core/color/style_contour.h"
#include "core/model/pixel_format.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/descriptor.h"

#include <string>
#include <string_view>

namespace velmor::psd {

// The colour object under `key` in the holder, by its class: "CMYC" (percent
// of ink), "Grsc" (percent of black, through the document's duotone table or
// gray transform), "LbCl", "HSBC", and any other class as RGB ("redFloat",
// "greenFloat", "blueFloat" 0..1 when one is there, else "Rd  ", "Grn ",
// "Bl  " 0..255). `fallback` when the key holds no object.
[[nodiscard]] RgbColor descriptor_rgb_color(const DescriptorObject& holder, std::string_view key,
                                            const CmykColorConverter& converter, RgbColor fallback);

// Hue in degrees (any value, taken modulo 360), saturation and brightness in
// percent (clamped to 0..100), as 8-bit RGB.
[[nodiscard]] RgbColor rgb_from_hsb(double hue, double saturation, double brightness) noexcept;

// A gradient from the effect, fill or stroke object that holds a "Grad"
// object next to the placement keys ("Type", "Angl", "Scl ", "Rvrs", "Dthr",
// "gs99" or "gradientsInterpolationMethod", "Algn", "Ofst"). The placement is
// read even without "Grad". Both stop lists come sorted by location, stops
// at one location in file order.
[[nodiscard]] LayerStyleGradient parse_layer_style_gradient(const DescriptorObject& holder,
                                                            const CmykColorConverter& converter);

// A contour object ("TrnS", "MpgS"): its name (default "Linear") and the
// points of "Crv " as stored, a point being a corner when its "Cnty" is false.
[[nodiscard]] StyleContour parse_shape_contour(const DescriptorObject& contour);

// A percentage as a fraction: x / 100 clamped to 0..1; 1 for a value that is
// not finite.
[[nodiscard]] float percent_to_unit(double percent) noexcept;

// The value id of the enumeration under `key`, or `fallback`.
[[nodiscard]] std::string descriptor_enum(const DescriptorObject& object, std::string_view key,
                                          std::string_view fallback);

// The enumeration ids a gradient is written with, the inverses of what the
// gradient reader accepts ("Gcls" for classic, "Lnr " for linear).
[[nodiscard]] const char* descriptor_interpolation_name(GradientInterpolationMethod method) noexcept;
[[nodiscard]] const char* descriptor_gradient_type_name(LayerStyleGradientType type) noexcept;

}  // namespace velmor::psd
