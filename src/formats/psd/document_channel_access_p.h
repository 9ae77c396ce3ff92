#pragma once

// The document's channel operations as the PSD code uses them. The model's
// channel list operations (id allocation, adding, the PSD fields' setters)
// are reached through these wrappers, which take the model's own operations
// where it has them and otherwise the plain list, so this folder builds
// against the model as it stands.

#include "core/model/document.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmor::psd::detail {

template <typename Doc>
[[nodiscard]] std::uint64_t allocate_document_channel_id(Doc& document) {
    if constexpr (requires { document.allocate_channel_id(); }) {
        return document.allocate_channel_id();
    } else {
        std::uint64_t largest = 0;
        for (const auto& channel : document.channels()) {
            largest = std::max<std::uint64_t>(largest, channel.id());
        }
        return largest + 1;
    }
}

template <typename Doc, typename Channel>
void add_document_channel(Doc& document, Channel channel) {
    if constexpr (requires { document.add_channel(std::move(channel)); }) {
        document.add_channel(std::move(channel));
    } else {
        document.channels().push_back(std::move(channel));
    }
}

// Whether the channel record can take the PSD identifier and display fields.
template <typename Channel>
inline constexpr bool kChannelPsdFieldsSettable =
    requires(Channel& channel, std::optional<std::uint32_t> id, DocumentChannelDisplayInfo info,
             std::vector<std::uint8_t> raw) {
        channel.set_photoshop_identifier(id);
        channel.set_display_info(info);
        channel.set_raw_photoshop_display_info(raw);
    };

// Display info first (it clears the raw record), then the raw record.
template <typename Channel>
void set_channel_psd_fields(Channel& channel, std::optional<std::uint32_t> identifier,
                            const DocumentChannelDisplayInfo& info, const std::vector<std::uint8_t>* raw) {
    if constexpr (kChannelPsdFieldsSettable<Channel>) {
        channel.set_photoshop_identifier(identifier);
        channel.set_display_info(info);
        if (raw != nullptr) {
            channel.set_raw_photoshop_display_info(*raw);
        }
    } else {
        (void)channel;
        (void)identifier;
        (void)info;
        (void)raw;
    }
}

template <typename Channel, typename Buffer>
void set_channel_pixels(Channel& channel, Buffer pixels) {
    if constexpr (requires { channel.set_pixels(std::move(pixels)); }) {
        channel.set_pixels(std::move(pixels));
    } else {
        // Rebuilt with the same id, name and kind; the PSD fields are not
        // settable in this form of the model either.
        channel = Channel(channel.id(), channel.name(), channel.kind(), std::move(pixels));
    }
}

}  // namespace velmor::psd::detail
