#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {

class Layer;

// One smart object content. `kind` is 0 embedded ("liFD"), 1 linked to an
// external file ("liFE"), 2 alias ("liFA"). Copies share `bytes` and
// `record_bytes`; equality compares those buffers by identity, not contents.
struct SmartObjectSource {
    std::uint32_t kind = 0;
    std::string uuid;
    std::string name;
    std::string file_type;
    std::string creator;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string full_path;
    std::string original_path;
    std::string relative_path;
    std::uint32_t descriptor_version = 0;
    std::uint32_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    double seconds = 0.0;
    std::uint64_t file_size = 0;
    std::string child_document_id;
    double asset_mod_time = 0.0;
    std::uint8_t asset_locked = 0;
    // The record exactly as read; written back unless `modified` is set.
    std::shared_ptr<const std::vector<std::uint8_t>> record_bytes;
    bool modified = false;

    friend bool operator==(const SmartObjectSource&, const SmartObjectSource&) = default;
};

// One document-level link block ("lnk2", "lnkE", ...). While `bytes` is set
// the block is written back exactly as read; any change the store makes drops
// it. An opaque block is never changed and never receives a new source.
struct SmartObjectLinkBlock {
    std::string tag;
    bool long_length = false;
    // Place among the file's document-level blocks; created blocks go last.
    std::uint64_t position = std::numeric_limits<std::uint64_t>::max();
    std::vector<SmartObjectSource> sources;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    bool opaque = false;
};

// The smart object contents of a document, keyed by UUID (compared byte for
// byte). Nothing here throws for bad input; the store makes no UUIDs.
// References and pointers it returns are invalidated by the next change.
struct SmartObjectStore {
    std::vector<SmartObjectLinkBlock> blocks;

    // True when there are no blocks; a store holding empty blocks is not empty.
    [[nodiscard]] bool empty() const noexcept { return blocks.empty(); }

    // The first source in block order with this uuid, or null.
    [[nodiscard]] const SmartObjectSource* find(std::string_view uuid) const noexcept;
    [[nodiscard]] SmartObjectSource* find(std::string_view uuid) noexcept;

    // Appends a new embedded source to the first non-opaque "lnk2" block
    // (created when missing). The uuid is not checked for uniqueness.
    SmartObjectSource& add_embedded(std::string uuid, std::string name, std::string file_type,
                                    std::shared_ptr<const std::vector<std::uint8_t>> bytes);

    // Stores a linked source in the first non-opaque "lnkE" block (created
    // when missing): its kind becomes 1, its byte buffers are dropped and it
    // is marked modified.
    SmartObjectSource& add_external(SmartObjectSource source);

    // Erases the first source with this uuid; its block stays even when empty.
    bool remove(std::string_view uuid);

    // Takes over an unchanged copy of another document's source unless its
    // uuid is already present.
    void adopt(const SmartObjectSource& source);
};

// Appends to `out` the sources that `layer` and its descendants name in
// "velmor.smart_object", each uuid once, depth first in child order.
void collect_referenced_smart_object_sources(const Layer& layer, const SmartObjectStore& store,
                                             std::vector<SmartObjectSource>& out);

}  // namespace velmor
