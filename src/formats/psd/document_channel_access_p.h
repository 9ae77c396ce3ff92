#pragma once

// The document's channel operations in the order the PSD reader applies them
// to a saved channel.

#include "core/model/document.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmor::psd::detail {

[[nodiscard]] inline std::uint64_t allocate_document_channel_id(Document& document) {
    return document.allocate_channel_id();
}

inline void add_document_channel(Document& document, DocumentChannel channel) {
    document.add_channel(std::move(channel));
}

// Display info first (it clears the raw record), then the raw record.
inline void set_channel_psd_fields(DocumentChannel& channel, std::optional<std::uint32_t> identifier,
                                   const DocumentChannelDisplayInfo& info, const std::vector<std::uint8_t>* raw) {
    channel.set_photoshop_identifier(identifier);
    channel.set_display_info(info);
    if (raw != nullptr) {
        channel.set_raw_photoshop_display_info(*raw);
    }
}

inline void set_channel_pixels(DocumentChannel& channel, PixelBuffer pixels) {
    channel.set_pixels(std::move(pixels));
}

}  // namespace velmor::psd::detail
