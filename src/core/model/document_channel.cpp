/*
 * Ties a channel's pixels, name and display data to a content revision, so a change shows as a
 * different number. The constructor and set_pixels put buffers through the same format check; the
 * setters store the value first and take a fresh revision last.
 */
#include "core/model/document_channel.h"

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace velmor {
namespace detail {

std::uint64_t next_document_channel_revision() noexcept {
    static std::atomic<std::uint64_t> counter{0};
    // fetch_add returns the old value, so the first caller gets 1. Relaxed order is enough for
    // unique numbers but does not publish pixel writes to other threads.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void check_document_channel_format(PixelFormat format) {
    if (format != with_bit_depth(PixelFormat::gray8(), format.depth)) {
        throw std::invalid_argument("Document channels must use 8-bit grayscale pixels");
    }
}

}  // namespace detail

DocumentChannel::DocumentChannel(std::uint64_t id, std::string name, DocumentChannelKind kind, PixelBuffer pixels)
    : id_(id), name_(without_rtl_isolates(std::move(name))), kind_(kind), pixels_(std::move(pixels)) {
    if (id_ == 0) {
        throw std::invalid_argument("Document channel id 0 is reserved");
    }
    detail::check_document_channel_format(pixels_.format());
    if (kind_ == DocumentChannelKind::spot) {
        display_info_.indicates = 2;
    }
    content_revision_ = detail::next_document_channel_revision();
}

PixelBuffer& DocumentChannel::pixels() noexcept {
    // The revision moves before the caller writes; writing later through a kept reference needs
    // another mark_changed.
    mark_changed();
    return pixels_;
}

void DocumentChannel::exchange_stored_pixels(PixelBuffer& other) noexcept {
    // No format check happens here, and until the bytes are swapped back one revision stands for
    // two contents.
    std::swap(pixels_, other);
}

void DocumentChannel::mark_changed() noexcept {
    content_revision_ = detail::next_document_channel_revision();
}

void DocumentChannel::set_name(std::string name) {
    name_ = without_rtl_isolates(std::move(name));
    mark_changed();
}

void DocumentChannel::set_pixels(PixelBuffer pixels) {
    detail::check_document_channel_format(pixels.format());
    pixels_ = std::move(pixels);
    mark_changed();
}

void DocumentChannel::set_photoshop_identifier(std::optional<std::uint32_t> identifier) noexcept {
    photoshop_identifier_ = identifier;
    mark_changed();
}

void DocumentChannel::set_display_info(DocumentChannelDisplayInfo info) {
    // NaN fails both range comparisons, so only isfinite rejects it.
    if (!std::isfinite(info.opacity) || info.opacity < 0.0f || info.opacity > 1.0f) {
        throw std::out_of_range("Document channel display opacity must be in the inclusive range [0, 1]");
    }
    display_info_ = info;
    raw_photoshop_display_info_.clear();
    mark_changed();
}

void DocumentChannel::set_raw_photoshop_display_info(std::vector<std::uint8_t> record) {
    // Leaves display_info_ alone; call it after set_display_info, which would empty the record.
    raw_photoshop_display_info_ = std::move(record);
    mark_changed();
}

}  // namespace velmor
