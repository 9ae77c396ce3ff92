#pragma once

// Streamed descriptor items for descriptors the program authors from its own
// settings, and the per-thread switch that makes their colours linear during
// a 32-bit save. Each item writer writes one whole item (key, type code,
// payload); the caller starts the enclosing object with
// write_descriptor_object_header and the right item count. Keys follow the
// descriptor id rule: code form for exactly four characters, text form
// otherwise.

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/text_bounds.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace velmor::psd {

void write_descriptor_item_header(BigEndianWriter& writer, std::string_view key, const FourCharKey& type);
void write_descriptor_enum_item(BigEndianWriter& writer, std::string_view key, std::string_view type_id,
                                std::string_view value_id);
void write_descriptor_bool_item(BigEndianWriter& writer, std::string_view key, bool value);
void write_descriptor_long_item(BigEndianWriter& writer, std::string_view key, std::int32_t value);
void write_descriptor_double_item(BigEndianWriter& writer, std::string_view key, double value);
void write_descriptor_unit_float_item(BigEndianWriter& writer, std::string_view key, const FourCharKey& unit,
                                      double value);
// In points ("#Pnt").
void write_descriptor_unit_float_item(BigEndianWriter& writer, std::string_view key, double value);
// Throws "PSD field is too large: descriptor raw data" for 4 GiB or more.
void write_descriptor_raw_item(BigEndianWriter& writer, std::string_view key, std::span<const std::uint8_t> bytes);
void write_descriptor_text_item(BigEndianWriter& writer, std::string_view key, std::string_view text);
// "Objc" and a bounds descriptor.
void write_descriptor_object_item(BigEndianWriter& writer, std::string_view key, double left, double top,
                                  double right, double bottom);
void write_descriptor_object_item(BigEndianWriter& writer, std::string_view key, const PsdTextBoundsD& bounds);
// Starts an object body: display name, class id (code "null" when empty), count.
void write_descriptor_object_header(BigEndianWriter& writer, std::string_view class_name, std::string_view class_id,
                                    std::uint32_t item_count);
// A whole "bounds" object body with Left, Top, Rght, Btom in points.
void write_bounds_descriptor(BigEndianWriter& writer, double left, double top, double right, double bottom);

// Sets the calling thread's linear descriptor colours flag for its lifetime
// and restores the previous value afterwards, so guards nest. Other threads
// are not affected.
class ScopedLinearDescriptorColors {
public:
    explicit ScopedLinearDescriptorColors(bool linear) noexcept;
    ~ScopedLinearDescriptorColors();
    ScopedLinearDescriptorColors(const ScopedLinearDescriptorColors&) = delete;
    ScopedLinearDescriptorColors& operator=(const ScopedLinearDescriptorColors&) = delete;
    ScopedLinearDescriptorColors(ScopedLinearDescriptorColors&&) = delete;
    ScopedLinearDescriptorColors& operator=(ScopedLinearDescriptorColors&&) = delete;

private:
    bool previous_;
};

// The component (0–255) as written into a colour item: unchanged, or while the
// flag is set its linear-light value on the same 0–255 scale.
[[nodiscard]] double descriptor_rgb_component(std::uint8_t component) noexcept;

}  // namespace velmor::psd
