#pragma once

// Extra channels of a document: alpha channels (saved selections) and spot
// colour channels, each one-channel gray pixels of canvas size at the
// document's bit depth, with what a PSD file stored for it so that an
// unchanged channel is written back as read.
//
// Copies share pixel storage (copy on write) and keep the content revision.
// Every change of a channel takes a fresh value of one process-wide atomic
// counter, so revisions are unique across all channels of all documents and
// channels of documents owned by different threads may change at once.

#include <cstdint>
#include <optional>
#include <string>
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
// The channel revision counter's incremented value; safe from any thread.
[[nodiscard]] std::uint64_t next_document_channel_revision() noexcept;

// Throws std::invalid_argument "Document channels must use 8-bit grayscale
// pixels" unless the format is one-channel gray at its own depth (channels
// follow the document depth, so 16 and 32 bits pass).
void check_document_channel_format(PixelFormat format);
}  // namespace detail

class DocumentChannel {
public:
    // Throws std::invalid_argument "Document channel id 0 is reserved" for id
    // 0, then as check_document_channel_format does. The name loses its
    // right-to-left isolates; a spot channel indicates 2. The canvas size is
    // not looked at here.
    DocumentChannel(std::uint64_t id, std::string name, DocumentChannelKind kind, PixelBuffer pixels);

    [[nodiscard]] std::uint64_t id() const noexcept { return id_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] DocumentChannelKind kind() const noexcept { return kind_; }
    [[nodiscard]] const PixelBuffer& pixels() const noexcept { return pixels_; }
    // For writing: advances the content revision first.
    [[nodiscard]] PixelBuffer& pixels() noexcept;
    // For an undo history that later puts back exactly these bytes: swaps the
    // stored pixels without advancing the content revision.
    void exchange_stored_pixels(PixelBuffer& other) noexcept;
    [[nodiscard]] std::optional<std::uint32_t> photoshop_identifier() const noexcept {
        return photoshop_identifier_;
    }
    [[nodiscard]] const DocumentChannelDisplayInfo& display_info() const noexcept { return display_info_; }
    [[nodiscard]] const std::vector<std::uint8_t>& raw_photoshop_display_info() const noexcept {
        return raw_photoshop_display_info_;
    }
    [[nodiscard]] std::uint64_t content_revision() const noexcept { return content_revision_; }

    // Each setter below advances the content revision, also when the value
    // is unchanged, and throws before changing anything.
    void mark_changed() noexcept;
    // Stores the name without right-to-left isolates.
    void set_name(std::string name);
    // Checks the format as the constructor does; the size is not compared
    // with any canvas.
    void set_pixels(PixelBuffer pixels);
    void set_photoshop_identifier(std::optional<std::uint32_t> identifier) noexcept;
    // An opacity that is not finite or outside [0, 1] throws std::out_of_range
    // "Document channel display opacity must be in the inclusive range [0, 1]".
    // Empties the raw PSD display record, so the next PSD write encodes the
    // new values.
    void set_display_info(DocumentChannelDisplayInfo info);
    void set_raw_photoshop_display_info(std::vector<std::uint8_t> record);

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
