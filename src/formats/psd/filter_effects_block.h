#pragma once

// The document-level "FEid"/"FXid" blocks that cache each smart object's
// filtered pixels and smart-filter mask: parsing a payload into records,
// decoding planes and masks, writing a block back (byte for byte while it is
// unchanged, rebuilt at the saved file's integer depth otherwise), and the
// records the program authors or edits: a rendered stack as an 8-bit RGB
// record, a replaced mask, and the CMYK form of a record for native saves.

#include "core/model/bit_depth.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"
#include "core/model/smart_filter_effects_store.h"
#include "core/model/smart_filter_stack.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velmor::psd {

// Never throws: a payload that cannot be divided into records makes the block
// opaque (kept whole); a record that cannot be understood is kept, not
// decodable, and written unchanged.
[[nodiscard]] SmartFilterEffectsBlock parse_filter_effects_block(
    std::string_view key, std::shared_ptr<const std::vector<std::uint8_t>> payload, bool long_length,
    std::uint64_t position);
// The same over a copy of the bytes.
[[nodiscard]] SmartFilterEffectsBlock parse_filter_effects_block(std::string_view key,
                                                                 std::span<const std::uint8_t> payload,
                                                                 bool long_length = false,
                                                                 std::uint64_t position = 0);

// The record whose body is `length` bytes of `source` from `offset`, with the
// block's tag, version and length width.
[[nodiscard]] SmartFilterEffectsRecord parse_filter_effects_record(
    const SmartFilterEffectsBlock& block, std::shared_ptr<const std::vector<std::uint8_t>> source,
    std::uint64_t offset, std::uint64_t length);

// The payload as it is written: the kept bytes while set, else the version
// and every record's body. Throws std::runtime_error "PSD filter-effects
// block cannot be regenerated" for an opaque block without bytes or a bad
// tag or version, and what serialize_filter_effects_record_body throws.
[[nodiscard]] std::vector<std::uint8_t> serialize_filter_effects_block(const SmartFilterEffectsBlock& block);
// The payload for a file of `depth`: records at another integer depth are
// rebuilt on a copy of the block. Also throws "PSD filter-effects block
// cannot be regenerated" when a record cannot be rebuilt (32 bits included).
[[nodiscard]] std::vector<std::uint8_t> serialize_filter_effects_block(const SmartFilterEffectsBlock& block,
                                                                       BitDepth depth);

// The body as written: the raw body, with the identifier replaced when the
// record answers to another one than it stores. Throws std::runtime_error
// "PSD filter-effects record has no raw body", "PSD filter-effects record
// cannot be rekeyed safely" or "PSD filter-effects record id does not match
// its raw body".
[[nodiscard]] std::vector<std::uint8_t> serialize_filter_effects_record_body(const SmartFilterEffectsRecord& record);
// The raw body in place; empty when it does not lie inside the source.
[[nodiscard]] std::span<const std::uint8_t> raw_filter_effects_record_body(const SmartFilterEffectsRecord& record);

// The record with every channel and its mask at 8 or 16 bits; throws "PSD
// filter-effects block cannot be regenerated" when that cannot be done.
[[nodiscard]] SmartFilterEffectsRecord record_at_integer_depth(const SmartFilterEffectsBlock& block,
                                                               const SmartFilterEffectsRecord& record,
                                                               BitDepth depth);

// Big-endian samples of one channel's data (compression word first) over the
// rectangle at 8 or 16 bits; none when the data does not decode exactly.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode_filter_plane(std::span<const std::uint8_t> data,
                                                                           const Rect& rect, std::uint32_t depth);
// Decodes a mask plane into the record's mask; false leaves it as it was.
bool decode_filter_mask(std::span<const std::uint8_t> data, const Rect& rect, SmartFilterEffectsRecord& record,
                        std::uint32_t depth);

// The cached result as RGBA at the record's depth, of its bounds' size; none
// for a record that is not decodable and unique, holds native colours, or
// whose planes do not decode.
[[nodiscard]] std::optional<PixelBuffer> decode_rgb_filter_effects_cache(const SmartFilterEffectsRecord& record);

// A new 8-bit RGB record of the rendered stack over `bounds`: the pixels lie
// at `placement` in the document, 0 outside it; none for inputs that do not
// qualify (identifier of 1 to 255 bytes, 8-bit pixels of 3 or 4 channels of
// the placement's size, an 8-bit gray mask of its bounds' size, sizes within
// the format's limits).
[[nodiscard]] std::optional<SmartFilterEffectsRecord> author_filter_effects_record(std::string_view id,
                                                                                   const Rect& bounds,
                                                                                   const PixelBuffer& pixels,
                                                                                   const Rect& placement,
                                                                                   const SmartFilterMask& mask);

// Gives the one record answering to `id` this mask, keeping its planes; true
// also when it already had it. False leaves the store unchanged.
bool replace_filter_effects_mask(SmartFilterEffectsStore& store, std::string_view id, const SmartFilterMask& mask);

// The record with its colour planes in `space` (CMYK), for a native save;
// none when that cannot be done.
[[nodiscard]] std::optional<SmartFilterEffectsRecord> native_filter_effects_cache(
    const SmartFilterEffectsRecord& record, const std::shared_ptr<const PsdNativeColorSpace>& space);

// Whether the record's stored mask equals the mask.
[[nodiscard]] bool mask_samples_match(const SmartFilterEffectsRecord& record, const SmartFilterMask& mask);
// A record's mask tail for the mask at `depth`; empty for a mask without
// pixels. Throws std::runtime_error "PSD filter mask bounds overflow".
[[nodiscard]] std::vector<std::uint8_t> encode_filter_mask_tail(const SmartFilterMask& mask, BitDepth depth);

}  // namespace velmor::psd
