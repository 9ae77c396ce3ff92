#pragma once

// Artboards in PSD files: a top-level group's artboard in a layer block
// ("artb", "artd" or "abdd", one descriptor of class "artboard") and the
// document's artboard settings in the document-level "artd" block. Both
// payloads are the descriptor version 16 and a descriptor; the readers never
// throw and answer none for a payload they cannot use.

#include "core/model/document.h"
#include "core/model/layer.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::psd {

// True exactly for "artb", "artd" and "abdd", compared byte for byte.
[[nodiscard]] bool is_artboard_block_key(std::string_view key) noexcept;

[[nodiscard]] std::optional<LayerArtboard> parse_artboard_block(std::span<const std::uint8_t> payload);
// Padded with zero bytes to a multiple of 4.
[[nodiscard]] std::vector<std::uint8_t> artboard_block_payload(const LayerArtboard& artboard);

// The settings and the block's artboard count.
[[nodiscard]] std::optional<std::pair<DocumentArtboardSettings, std::int32_t>> parse_document_artboard_block(
    std::span<const std::uint8_t> payload);
// Unpadded.
[[nodiscard]] std::vector<std::uint8_t> document_artboard_block_payload(const DocumentArtboardSettings& settings,
                                                                        std::int32_t count);

}  // namespace velmor::psd
