/*
 * Finds, inserts, replaces and removes cached smart-filter records by key, searching across the
 * blocks. An edit runs its refusal checks first, so a false result leaves the store as it was. It
 * then changes the record list of one block, drops that block's raw bytes so that the block is no
 * longer written back as read, and recomputes the `unique` flags of the whole store. Apart from
 * `add_block`, the edits and lookups refuse as long as one block is opaque.
 */
#include "core/model/smart_filter_effects_store.h"

#include <cstddef>
#include <iterator>
#include <unordered_map>
#include <utility>

namespace velmor {
namespace {

// Derived from the blocks on each call, so appending or erasing an opaque block changes the lock
// without further bookkeeping.
bool is_locked(const SmartFilterEffectsStore& store) noexcept {
    for (const SmartFilterEffectsBlock& block : store.blocks) {
        if (block.opaque) {
            return true;
        }
    }
    return false;
}

// The record body must lie inside its byte buffer.
bool passes_slice_check(const SmartFilterEffectsRecord& record) noexcept {
    if (!record.bytes) {
        return false;
    }
    const std::uint64_t size = record.bytes->size();
    // Testing the offset first keeps the subtraction from wrapping, which `offset + length` could
    // do. With size 100 and offset 90, length 10 passes and 11 fails.
    return record.offset <= size && size - record.offset >= record.length;
}

std::size_t count_key(const SmartFilterEffectsStore& store, std::string_view key) noexcept {
    std::size_t count = 0;
    for (const SmartFilterEffectsBlock& block : store.blocks) {
        for (const SmartFilterEffectsRecord& record : block.records) {
            if (record.key == key) {
                ++count;
            }
        }
    }
    return count;
}

// Holds indexes, which survive a reallocation but not an insert or erase in front of them.
struct RecordPlace {
    std::size_t block = 0;
    std::size_t record = 0;
};

// Where the only record with `key` stands; none when absent or repeated.
std::optional<RecordPlace> only_record_with_key(const SmartFilterEffectsStore& store,
                                                std::string_view key) noexcept {
    std::optional<RecordPlace> found;
    for (std::size_t b = 0; b < store.blocks.size(); ++b) {
        const auto& records = store.blocks[b].records;
        for (std::size_t r = 0; r < records.size(); ++r) {
            if (records[r].key == key) {
                // A second match ends the search, since nothing tells which of the two is meant.
                if (found) {
                    return std::nullopt;
                }
                found = RecordPlace{b, r};
            }
        }
    }
    return found;
}

// The map's keys are views into the records' own key strings, so no record may be moved or
// re-keyed while it is in use. Flags are rebuilt for the whole store because one change can affect
// a record in another block: removing one of two records with the same key makes the other unique.
void recompute_uniqueness(SmartFilterEffectsStore& store) {
    const bool locked = is_locked(store);
    std::unordered_map<std::string_view, std::size_t> counts;
    if (!locked) {
        for (const SmartFilterEffectsBlock& block : store.blocks) {
            for (const SmartFilterEffectsRecord& record : block.records) {
                ++counts[record.key];
            }
        }
    }
    for (SmartFilterEffectsBlock& block : store.blocks) {
        for (SmartFilterEffectsRecord& record : block.records) {
            record.unique = !locked && !record.key.empty() && counts[record.key] == 1;
        }
    }
}

// A record may arrive with values from another block or store. `adopt` matches blocks by tag and
// version alone, so the length flag can still differ before this call.
void take_block_identity(SmartFilterEffectsRecord& record, const SmartFilterEffectsBlock& block) {
    record.tag = block.tag;
    record.block_version = block.version;
    record.long_length = block.long_length;
}

}  // namespace

// Takes duplicates and opaque blocks as they come; the recomputation marks the affected records as
// not unique.
void SmartFilterEffectsStore::add_block(SmartFilterEffectsBlock block) {
    blocks.push_back(std::move(block));
    recompute_uniqueness(*this);
}

const SmartFilterEffectsRecord* SmartFilterEffectsStore::find_unique(std::string_view key) const {
    if (key.empty() || blocks.empty() || is_locked(*this)) {
        return nullptr;
    }
    // Searches the keys again instead of reading `unique`, so the result does not depend on that
    // flag being current.
    const auto place = only_record_with_key(*this, key);
    return place ? &blocks[place->block].records[place->record] : nullptr;
}

SmartFilterEffectsRecord* SmartFilterEffectsStore::find_unique(std::string_view key) {
    // `std::as_const` selects the const overload; without it this function would call itself
    // without end. The cast is allowed because the store is not const here.
    return const_cast<SmartFilterEffectsRecord*>(std::as_const(*this).find_unique(key));
}

bool SmartFilterEffectsStore::clone_rekey(std::string_view key, std::string new_key) {
    if (key.empty() || new_key.empty() || blocks.empty()) {
        return false;
    }
    // This also refuses `new_key` equal to `key`, because the source record itself already counts
    // as one.
    if (count_key(*this, new_key) != 0 || is_locked(*this)) {
        return false;
    }
    const auto place = only_record_with_key(*this, key);
    if (!place) {
        return false;
    }
    SmartFilterEffectsBlock& block = blocks[place->block];
    const SmartFilterEffectsRecord& source = block.records[place->record];
    if (!passes_slice_check(source) || source.stored_key.empty()) {
        return false;
    }
    // Copied before the insert, which may reallocate the vector that `source` refers into.
    SmartFilterEffectsRecord copy = source;
    copy.key = std::move(new_key);
    copy.unique = true;
    block.records.insert(block.records.begin() + static_cast<std::ptrdiff_t>(place->record) + 1,
                         std::move(copy));
    block.bytes.reset();
    recompute_uniqueness(*this);
    return true;
}

bool SmartFilterEffectsStore::adopt(const SmartFilterEffectsRecord& record, std::string new_key) {
    if (new_key.empty() || count_key(*this, new_key) != 0) {
        return false;
    }
    if (!passes_slice_check(record) || record.stored_key.empty() || is_locked(*this)) {
        return false;
    }
    // The tag and version choose the target block and may be given to a new one, so they are
    // limited before any search.
    if ((record.tag != "FEid" && record.tag != "FXid") || record.block_version < 1 ||
        record.block_version > 3) {
        return false;
    }

    // Among blocks of the record's tag and version: the copy goes after the
    // one record sharing its old key, else into the first such block.
    std::optional<RecordPlace> after;
    std::optional<std::size_t> first_matching_block;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const SmartFilterEffectsBlock& block = blocks[b];
        if (block.tag != record.tag || block.version != record.block_version) {
            continue;
        }
        if (!first_matching_block) {
            first_matching_block = b;
        }
        for (std::size_t r = 0; r < block.records.size(); ++r) {
            if (block.records[r].key == record.key) {
                // Two records with the old key leave the place ambiguous. A record with that key
                // in a block of another tag or version is not counted.
                if (after) {
                    return false;
                }
                after = RecordPlace{b, r};
            }
        }
    }

    // Copied before any block grows: the record may belong to this store.
    SmartFilterEffectsRecord copy = record;
    copy.key = std::move(new_key);
    copy.unique = true;

    std::size_t target = 0;
    if (after) {
        target = after->block;
    } else if (first_matching_block) {
        target = *first_matching_block;
    } else {
        SmartFilterEffectsBlock created;
        created.tag = record.tag;
        created.version = record.block_version;
        created.long_length = record.long_length;
        blocks.push_back(std::move(created));
        target = blocks.size() - 1;
    }
    SmartFilterEffectsBlock& block = blocks[target];
    take_block_identity(copy, block);
    // Taken only after a block may have been appended. When `after` is set no block was, so its
    // indexes still hold.
    const auto position = after ? block.records.begin() + static_cast<std::ptrdiff_t>(after->record) + 1
                                : block.records.end();
    block.records.insert(position, std::move(copy));
    block.bytes.reset();
    recompute_uniqueness(*this);
    return true;
}

bool SmartFilterEffectsStore::upsert_authored(SmartFilterEffectsRecord record) {
    if (record.key.empty() || !passes_slice_check(record) || record.stored_key.empty()) {
        return false;
    }
    if (is_locked(*this)) {
        return false;
    }
    const std::size_t matches = count_key(*this, record.key);
    // With several matches there is no telling which record to replace.
    if (matches > 1) {
        return false;
    }

    std::optional<RecordPlace> match;
    if (matches == 1) {
        match = only_record_with_key(*this, record.key);
    }
    std::size_t target = 0;
    if (match) {
        target = match->block;
    } else {
        bool found = false;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const SmartFilterEffectsBlock& block = blocks[b];
            // New records join only a block with the same tag, version and length flag as a
            // default-constructed one, which is what gets appended otherwise.
            if (block.tag == "FEid" && block.version == 3 && !block.long_length) {
                target = b;
                found = true;
                break;
            }
        }
        if (!found) {
            blocks.emplace_back();
            target = blocks.size() - 1;
        }
    }

    SmartFilterEffectsBlock& block = blocks[target];
    take_block_identity(record, block);
    // Whatever identifier came in is replaced by the key, unlike in `clone_rekey` and `adopt`,
    // where the copy keeps its old `stored_key`.
    record.stored_key = record.key;
    record.unique = true;
    block.bytes.reset();
    if (match) {
        block.records[match->record] = std::move(record);
    } else {
        block.records.push_back(std::move(record));
    }
    recompute_uniqueness(*this);
    return true;
}

bool SmartFilterEffectsStore::remove(std::string_view key) {
    if (key.empty() || blocks.empty() || is_locked(*this)) {
        return false;
    }
    const auto place = only_record_with_key(*this, key);
    if (!place) {
        return false;
    }
    SmartFilterEffectsBlock& block = blocks[place->block];
    block.records.erase(block.records.begin() + static_cast<std::ptrdiff_t>(place->record));
    // Must come before the block itself may be erased, after which `block` would refer to a
    // different block or to none.
    block.bytes.reset();
    if (block.records.empty()) {
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(place->block));
    }
    recompute_uniqueness(*this);
    return true;
}

}  // namespace velmor
