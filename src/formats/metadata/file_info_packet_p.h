#pragma once

// The XMP packet of a document's file information as the field and removal
// code read and store it.

#include "core/model/document_neighbours.h"
#include "formats/metadata/xmp_packet.h"

namespace velmor::metadata {

// The parsed packet; an empty one when the bytes are absent or do not parse.
[[nodiscard]] XmpPacket packet_of(const DocumentFileInfo& info);
// A packet without properties removes the bytes; otherwise it is written
// with 2048 bytes of padding.
void store_packet(DocumentFileInfo& info, const XmpPacket& packet);

}  // namespace velmor::metadata
