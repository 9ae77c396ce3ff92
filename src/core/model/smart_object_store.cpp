/*
 * Keeps sources grouped in link blocks and looks them up by scanning the blocks in order.
 * Additions pass through one helper that picks or creates the block for a tag. Every change also
 * drops that block's stored bytes, since they take precedence over the source list when the block
 * is written. Collecting from a layer tree copies sources out, so the results outlive later
 * changes to the store.
 */
#include "core/model/smart_object_store.h"

#include <algorithm>
#include <utility>

#include "core/model/layer.h"

namespace velmor {
namespace {

constexpr std::string_view embedded_block_tag = "lnk2";
constexpr std::string_view linked_block_tag = "lnkE";
constexpr std::uint32_t linked_source_kind = 1;

// The first block that may receive a new source with this tag, appended when
// there is none.
SmartObjectLinkBlock& receiving_block(SmartObjectStore& store, std::string_view tag) {
    for (SmartObjectLinkBlock& block : store.blocks) {
        if (!block.opaque && block.tag == tag) {
            return block;
        }
    }
    // Growing the vector may move the existing blocks, so a block reference held from before this
    // call can dangle. The new block has no stored bytes and keeps the default position, which
    // places it last.
    SmartObjectLinkBlock& created = store.blocks.emplace_back();
    created.tag = std::string(tag);
    return created;
}

void collect_sources(const Layer& layer, const SmartObjectStore& store,
                     std::vector<SmartObjectSource>& out) {
    const auto& metadata = layer.metadata();
    if (const auto entry = metadata.find("velmor.smart_object"); entry != metadata.end()) {
        const std::string& uuid = entry->second;
        // A uuid the store does not hold is skipped without a report, and the children are still
        // visited.
        if (const SmartObjectSource* source = store.find(uuid)) {
            // Entries already in the list before the first call count too, so collecting from
            // several layers into one list adds no uuid twice.
            const bool already = std::any_of(out.begin(), out.end(), [&](const SmartObjectSource& s) {
                return s.uuid == uuid;
            });
            if (!already) {
                out.push_back(*source);
            }
        }
    }
    for (const Layer& child : layer.children()) {
        collect_sources(child, store, out);
    }
}

}  // namespace

const SmartObjectSource* SmartObjectStore::find(std::string_view uuid) const noexcept {
    for (const SmartObjectLinkBlock& block : blocks) {
        for (const SmartObjectSource& source : block.sources) {
            if (source.uuid == uuid) {
                return &source;
            }
        }
    }
    return nullptr;
}

SmartObjectSource* SmartObjectStore::find(std::string_view uuid) noexcept {
    // as_const selects the const overload; without it this function would call itself forever.
    // Casting const away is valid because this object is not const here.
    return const_cast<SmartObjectSource*>(std::as_const(*this).find(uuid));
}

SmartObjectSource& SmartObjectStore::add_embedded(
    std::string uuid, std::string name, std::string file_type,
    std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    SmartObjectLinkBlock& block = receiving_block(*this, embedded_block_tag);
    // Left in place, the old bytes would be written back and the new source would be missing from
    // the output.
    block.bytes.reset();
    SmartObjectSource source;
    source.kind = 0;
    source.uuid = std::move(uuid);
    source.name = std::move(name);
    source.file_type = std::move(file_type);
    source.creator = "8BIM";
    source.bytes = std::move(bytes);
    source.descriptor_version = 2;
    source.modified = true;
    return block.sources.emplace_back(std::move(source));
}

SmartObjectSource& SmartObjectStore::add_external(SmartObjectSource source) {
    SmartObjectLinkBlock& block = receiving_block(*this, linked_block_tag);
    block.bytes.reset();
    source.kind = linked_source_kind;
    source.bytes.reset();
    // The old record describes the source before its kind was changed, so it goes along with the
    // content. The parameter is a copy, so the caller's buffers stay.
    source.record_bytes.reset();
    source.modified = true;
    return block.sources.emplace_back(std::move(source));
}

bool SmartObjectStore::remove(std::string_view uuid) {
    for (SmartObjectLinkBlock& block : blocks) {
        const auto found = std::find_if(block.sources.begin(), block.sources.end(),
                                        [&](const SmartObjectSource& s) { return s.uuid == uuid; });
        if (found != block.sources.end()) {
            block.sources.erase(found);
            block.bytes.reset();
            return true;
        }
    }
    return false;
}

void SmartObjectStore::adopt(const SmartObjectSource& source) {
    // The first source with a uuid wins: a second one is ignored even when its contents differ.
    if (find(source.uuid) != nullptr) {
        return;
    }
    // The copy shares both byte buffers and keeps its modified flag, so an untouched record can
    // still be written back as read.
    SmartObjectSource copy = source;
    // Only kind 1 goes to "lnkE"; kinds 0 and 2 both land in "lnk2".
    const std::string_view tag =
        source.kind == linked_source_kind ? linked_block_tag : embedded_block_tag;
    SmartObjectLinkBlock& block = receiving_block(*this, tag);
    block.bytes.reset();
    block.sources.push_back(std::move(copy));
}

void collect_referenced_smart_object_sources(const Layer& layer, const SmartObjectStore& store,
                                             std::vector<SmartObjectSource>& out) {
    collect_sources(layer, store, out);
}

}  // namespace velmor
