#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/document_neighbours.h"
#include "core/model/pixel_buffer.h"
#include "core/model/rect.h"

namespace velmor {

// The optional mask after a record's cached channels; the buffers are shared
// between copies.
struct SmartFilterEffectsMask {
    Rect bounds;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // 8-bit samples, rows top to bottom
    PixelBuffer pixels;  // 16-bit gray for a 16-bit record, else empty
};

// One cached smart-filter result of a smart object instance. The body is the
// `length` bytes of `bytes` from `offset`. Copies share `bytes`,
// `native_color_space` and the mask's buffers.
struct SmartFilterEffectsRecord {
    // Copies of the owning block's tag, version and length flag.
    std::string tag;
    std::uint32_t block_version = 0;
    bool long_length = false;
    // The key in the store; re-keying changes it but not `stored_key`, the
    // identifier inside the record's bytes.
    std::string key;
    std::string stored_key;
    std::uint32_t version = 1;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    Rect bounds;
    std::uint32_t depth = 0;
    std::uint32_t channel_count = 0;
    bool header_read = false;
    // Set when the cached pixels are in the source file's colour space.
    std::shared_ptr<const PsdNativeColorSpace> native_color_space;
    bool has_mask_data = false;
    bool mask_decoded = false;
    std::optional<SmartFilterEffectsMask> mask;
    bool decodable = false;
    // Exactly one record of the whole store has this key; kept by the store.
    bool unique = false;
};

// One "FEid" or "FXid" document-level block. Default values are those of a
// block the store creates. While `bytes` is set the block is written back as
// read; every change the store makes drops it.
struct SmartFilterEffectsBlock {
    std::string tag = "FEid";
    bool long_length = false;
    // Place among the file's document-level blocks; created blocks go last.
    std::uint64_t position = std::numeric_limits<std::uint64_t>::max();
    std::uint32_t version = 3;
    std::vector<SmartFilterEffectsRecord> records;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    // The payload could not be divided into records; one opaque block locks
    // the whole store against lookups and changes.
    bool opaque = false;
    std::uint16_t depth = 0;
};

// The document's cached smart-filter results, keyed by placed-instance id
// (compared byte for byte). Nothing throws for bad input: a refusal is a
// false or null result with the store unchanged. Pointers it returns are
// invalidated by the next change.
struct SmartFilterEffectsStore {
    std::vector<SmartFilterEffectsBlock> blocks;

    [[nodiscard]] bool empty() const noexcept { return blocks.empty(); }

    // Appends a block as read from a file.
    void add_block(SmartFilterEffectsBlock block);

    // The only record with this key; null when there is none or several, or
    // the store is locked.
    [[nodiscard]] const SmartFilterEffectsRecord* find_unique(std::string_view key) const;
    [[nodiscard]] SmartFilterEffectsRecord* find_unique(std::string_view key);

    // Inserts a copy of the record with `key` under `new_key`, right after it.
    bool clone_rekey(std::string_view key, std::string new_key);

    // Takes over another store's record under `new_key`.
    bool adopt(const SmartFilterEffectsRecord& record, std::string new_key);

    // Inserts a record the program rendered, or replaces the one with its key.
    bool upsert_authored(SmartFilterEffectsRecord record);

    // Deletes the record with this key, and its block when that empties.
    bool remove(std::string_view key);
};

}  // namespace velmor
