#pragma once

// The payload of the document-level blocks "lnk2", "lnkD", "lnk3" and
// "lnkE": a sequence of linked-file records, each the bytes of an embedded
// file ("liFD"), a reference to an external file ("liFE") or an alias
// ("liFA"). Every record read keeps its exact bytes, and a block in which
// nothing changed is written back byte for byte; changed sources are written
// anew as version 7 records. Pure functions of their arguments.

#include "core/model/smart_object_store.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace velmor::psd {

// The sources in record order (an empty payload gives an empty list), or
// none when the payload is not readable: a record length past the payload,
// an unknown type, a version outside 1..32, file data larger than its
// record, a short read outside the optional tail fields, or 1 to 7 bytes
// left over. Never a partial list; never throws except on memory exhaustion.
[[nodiscard]] std::optional<std::vector<SmartObjectSource>> parse_linked_layer_block(
    std::span<const std::uint8_t> payload);

// The payload for the block: a copy of the kept payload while no source
// changed and no embedded PSD needed its composite rows repaired; otherwise
// each unchanged source's kept record and every other source written anew.
// Never throws except on memory exhaustion.
[[nodiscard]] std::vector<std::uint8_t> serialize_linked_layer_block(const SmartObjectLinkBlock& block);

}  // namespace velmor::psd
