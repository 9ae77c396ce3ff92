#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/pixel_format.h"

namespace velmor {

enum class DocumentChannelKind : std::int32_t {
    alpha = 0,
    spot = 1,
};

// How the canvas overlays a channel. `indicates`: 0 the colour covers the
// low (masked) values, 1 the high (selected) values, 2 spot colour.
struct DocumentChannelDisplayInfo {
    RgbColor color{255, 0, 0};
    float opacity = 0.5f;  // 0..1
    std::int32_t indicates = 0;
};

namespace detail {
// One process-wide counter for all channels, so a content revision is unique
// across every channel of every document.
inline std::atomic<std::uint64_t> document_channel_revision_counter{0};

[[nodiscard]] inline std::uint64_t next_document_channel_revision() noexcept {
    return document_channel_revision_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace detail

// An alpha or spot channel of a document: one-channel gray pixels at the
// document's bit depth. Copies share pixel storage and keep the revision.
class DocumentChannel {
public:
    // Throws std::invalid_argument "Document channel id 0 is reserved" for id
    // 0, then "Document channels must use 8-bit grayscale pixels" unless the
    // pixels are one-channel gray (any bit depth). The canvas size is not
    // looked at here.
    DocumentChannel(std::uint64_t id, std::string name, DocumentChannelKind kind, PixelBuffer pixels)
        : id_(id), name_(without_rtl_isolates(std::move(name))), kind_(kind), pixels_(std::move(pixels)) {
        if (id_ == 0) {
            throw std::invalid_argument("Document channel id 0 is reserved");
        }
        const PixelFormat format = pixels_.format();
        if (format != with_bit_depth(PixelFormat::gray8(), format.depth)) {
            throw std::invalid_argument("Document channels must use 8-bit grayscale pixels");
        }
        if (kind_ == DocumentChannelKind::spot) {
            display_info_.indicates = 2;
        }
        content_revision_ = detail::next_document_channel_revision();
    }

    [[nodiscard]] std::uint64_t id() const noexcept { return id_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] DocumentChannelKind kind() const noexcept { return kind_; }
    [[nodiscard]] const PixelBuffer& pixels() const noexcept { return pixels_; }
    [[nodiscard]] std::optional<std::uint32_t> photoshop_identifier() const noexcept {
        return photoshop_identifier_;
    }
    [[nodiscard]] const DocumentChannelDisplayInfo& display_info() const noexcept { return display_info_; }
    [[nodiscard]] const std::vector<std::uint8_t>& raw_photoshop_display_info() const noexcept {
        return raw_photoshop_display_info_;
    }
    [[nodiscard]] std::uint64_t content_revision() const noexcept { return content_revision_; }

private:
    std::uint64_t id_ = 0;
    std::string name_;
    DocumentChannelKind kind_ = DocumentChannelKind::alpha;
    PixelBuffer pixels_;
    std::optional<std::uint32_t> photoshop_identifier_;
    DocumentChannelDisplayInfo display_info_;
    // The display-information record exactly as read from a PSD file.
    std::vector<std::uint8_t> raw_photoshop_display_info_;
    std::uint64_t content_revision_ = 0;
};

}  // namespace velmor
