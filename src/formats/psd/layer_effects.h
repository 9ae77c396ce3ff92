#pragma once

// Layer styles in PSD effects blocks ("lfx2", "lmfx", "lfxs"): one action
// descriptor holding every effect instance, single-instance keys ("DrSh")
// for kinds used once and multi-instance lists ("dropShadowMulti") for kinds
// used several times. The payload the writer builds is the canonical form of
// a style: two styles are equal when their payloads are equal byte for byte.
//
// Readers never throw: a short or malformed payload gives the default style.
// Pure functions; the writer reads only the calling thread's linear
// descriptor colours flag.

#include "core/color/icc_transform.h"
#include "core/model/layer_style.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/descriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmor::psd {

// Distances, sizes and softening read from a file stop here, so that a
// hostile file cannot ask the compositor for huge margins or kernels.
inline constexpr double kMaxEffectExtent = 30000.0;

// u32 effects version, u32 descriptor version 16, then the descriptor; any
// other version or a malformed descriptor gives the default style.
[[nodiscard]] LayerStyle parse_lfx2_layer_style(std::span<const std::uint8_t> payload,
                                                const CmykColorConverter& converter);
[[nodiscard]] LayerStyle layer_style_from_lefx_descriptor(const DescriptorObject& descriptor,
                                                          const CmykColorConverter& converter);
// For style presets: a converter holding only this CMYK transform (may be null).
[[nodiscard]] LayerStyle layer_style_from_lefx_descriptor(const DescriptorObject& descriptor,
                                                          const CmykToRgbTransform* cmyk_transform);

// The legacy "lrFX" block: only its enabled drop shadows ("dsdw" records),
// in file order, in an otherwise default style. A damaged record gives the
// default style; a record list that merely ends early keeps what was read.
[[nodiscard]] LayerStyle parse_lrfx_layer_style(std::span<const std::uint8_t> payload,
                                                const CmykColorConverter& converter);
// The program's own "vlFX" block: signature "VLFX", version 1, the visibility
// flag and six sections of effects (drop shadows, outer glows, gradient
// overlays, strokes, bevels and, when any byte remains, colour overlays).
// None for another signature or version, a cut payload or a count above 512.
[[nodiscard]] std::optional<LayerStyle> parse_velmor_layer_style(std::span<const std::uint8_t> payload);

// The 10-byte colour of legacy effect and type records: a u16 colour space
// (0 RGB, 1 HSB, 2 CMYK, 8 gray) and four u16 components.
[[nodiscard]] RgbColor read_legacy_effect_color(BigEndianReader& reader, const CmykColorConverter& converter);

// A file may carry thousands of instances of one effect kind; the editor's
// style controls list every instance, so only the first ones are read into
// the style. The kept effects block still saves an unchanged layer whole.
inline constexpr std::size_t kMaxEffectInstancesPerKind = 100;
inline constexpr const char* kEffectInstancesLimitedNotice =
    "Some layers have more than 100 layer effects of one kind; only the first 100 of each kind are shown and can "
    "be edited.";

// Drops the instances of each kind beyond kMaxEffectInstancesPerKind; true
// when any was dropped.
bool limit_effect_instances(LayerStyle& style);

// Completes `style` from `other`: each empty list takes the other's list, and
// a hidden master switch in `other` hides `style`'s effects too.
void merge_missing_layer_style_effects(LayerStyle& style, LayerStyle& other);

// A kept "lfx2", "lmfx" or "lfxs" payload with the effects that follow the
// global light (shadows' "lagl", bevels' "lagl" and "Lald", where "uglg" is
// true) set to the light; the bytes after the descriptor stay as they were.
// None when nothing changes, or when the versions are not 0 and 16 or the
// descriptor does not read.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> layer_effects_with_global_light(
    std::span<const std::uint8_t> payload, GlobalLight light);

// The "lfx2" payload of the style. Throws std::runtime_error "PSD field is
// too large: ..." only for a count that does not fit 32 bits.
[[nodiscard]] std::vector<std::uint8_t> photoshop_lfx2_layer_style_payload(const LayerStyle& style);

}  // namespace velmor::psd
