#include "formats/psd/text_frames.h"

#include <algorithm>
#include <string_view>

namespace velmor::psd {

namespace {

bool contains(std::span<const std::uint8_t> bytes, std::string_view text) noexcept {
    const auto* first = reinterpret_cast<const char*>(bytes.data());
    const std::string_view haystack(first, bytes.size());
    return haystack.find(text) != std::string_view::npos;
}

}  // namespace

std::vector<TextFrameGeometry> read_text_frame_geometries(std::span<const std::uint8_t> payload) {
    // Frames come from the text engine's parse of the block; without it the
    // layers keep their stored previews as for an unknown frame.
    (void)payload;
    return {};
}

bool text_engine_block_parses(std::span<const std::uint8_t> payload) {
    (void)payload;
    return false;
}

bool text_engine_block_is_named_key_engine(std::span<const std::uint8_t> payload) {
    // The named form spells its top-level dictionaries out; the bare form
    // numbers them ("/0", "/1").
    return contains(payload, "/ResourceDict") || contains(payload, "/DocumentResources");
}

}  // namespace velmor::psd
