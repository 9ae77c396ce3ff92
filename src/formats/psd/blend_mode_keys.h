#pragma once

// Blend modes as layer record keys and descriptor enumeration names, and
// layer locks as the PSD protection word.

#include "core/color/blend_mode.h"
#include "formats/psd/big_endian_stream.h"

#include <cstdint>
#include <string_view>

namespace velmor {
class Layer;
}

namespace velmor::psd {

// The key a layer record writes; every mode a PSD cannot hold (28 and up)
// writes "norm".
[[nodiscard]] FourCharKey blend_mode_key(BlendMode mode) noexcept;

// The mode a layer record or section divider writes: during a 32-bit save
// (ScopedLinearDescriptorColors set on this thread) a mode that cannot render
// at 32 bits becomes normal; otherwise the mode itself.
[[nodiscard]] BlendMode writable_layer_blend_mode(BlendMode mode) noexcept;

// Layer record keys and the four-character descriptor ids meaning the same
// mode; any other key is normal.
[[nodiscard]] BlendMode blend_mode_from_key(const FourCharKey& key) noexcept;

// A four-character name is read as a key; otherwise an enumeration name
// ("linearBurn", case-sensitive), and failing that the fallback key.
[[nodiscard]] BlendMode blend_mode_from_descriptor_enum(std::string_view name, const FourCharKey& fallback) noexcept;

// The enumeration name layer styles, vector strokes, smart filters and style
// presets write: "multiply", "blendDivide", ...; pass-through and the modes
// without such a name (28 and up) write "normal".
[[nodiscard]] const char* blend_mode_lfx2_string(BlendMode mode) noexcept;
// blend_mode_from_descriptor_enum with the fallback key "norm": the names
// above read back as their modes for 1 to 27.
[[nodiscard]] BlendMode blend_mode_from_lfx2_enum(std::string_view name) noexcept;

// Lock bits (1 transparent, 2 image, 4 position, 8 no auto-nesting) from a
// protection word: bit 31 locks 1, 2 and 4; bit 3 is carried; other bits ignored.
[[nodiscard]] std::uint32_t layer_locks_from_psd_protection(std::uint32_t word) noexcept;

// The word a save writes: the word read from the file ("velmor.psd.protection_flags")
// while the layer's locks still match it, else one built from the lock bits.
[[nodiscard]] std::uint32_t psd_protection_for_layer(const Layer& layer);

}  // namespace velmor::psd
