/*
 * Reads and writes a layer's effects reference point as 16 raw bytes in a preserved PSD block, and
 * derives pattern anchors from it. The readers go through stored_reference_point, whose empty
 * result means that no usable block exists; the caller then picks its own fallback, the origin or
 * the corner of the bounds. The setter produces the byte layout that the reader decodes, so the
 * two must change together.
 */
#include "core/model/layer_effects_reference.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velmor {

namespace {

std::optional<std::array<double, 2>> stored_reference_point(const Layer& layer) noexcept {
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        // A block of another length is passed over and the search goes on, so a later well-formed
        // one can still count.
        if (block.key != "fxrp" || block.payload.size() != 16) {
            continue;
        }
        std::array<double, 2> point{};
        for (std::size_t k = 0; k < 2; ++k) {
            std::uint64_t bits = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                // Most significant byte first: 3F F0 followed by six zero bytes gives 1.0.
                bits = (bits << 8) | block.payload[k * 8 + i];
            }
            const double v = std::bit_cast<double>(bits);
            // Any 16 bytes decode; values no layer could sit at would reach
            // the pattern sampler's index arithmetic, so they read as 0.
            point[k] = std::isfinite(v) && std::fabs(v) <= 2147483648.0 ? v : 0.0;
        }
        return point;
    }
    return std::nullopt;
}

}  // namespace

std::array<double, 2> layer_effects_reference_point(const Layer& layer) noexcept {
    return stored_reference_point(layer).value_or(std::array<double, 2>{0.0, 0.0});
}

std::array<double, 2> layer_effects_anchor_point(const Layer& layer) noexcept {
    if (const std::optional<std::array<double, 2>> stored = stored_reference_point(layer)) {
        return *stored;
    }
    const Rect bounds = layer.bounds();
    return {static_cast<double>(bounds.x), static_cast<double>(bounds.y)};
}

std::array<double, 2> effect_pattern_anchor(const Layer& layer, bool linked) noexcept {
    return linked ? layer_effects_anchor_point(layer) : std::array<double, 2>{0.0, 0.0};
}

void set_layer_effects_reference_point(Layer& layer, double x, double y) {
    std::vector<std::uint8_t> payload(16);
    const std::array<double, 2> point{x, y};
    for (std::size_t k = 0; k < 2; ++k) {
        const auto bits = std::bit_cast<std::uint64_t>(point[k]);
        for (std::size_t i = 0; i < 8; ++i) {
            // The shifts run 56, 48, down to 0, so byte 0 takes the top eight bits, whatever the
            // byte order of the machine.
            payload[k * 8 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        }
    }
    std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
    for (UnknownPsdBlock& block : blocks) {
        if (block.key == "fxrp") {
            // An old payload of any length is replaced, which makes this first match the block
            // that the reader finds.
            block.payload = std::move(payload);
            return;
        }
    }
    blocks.push_back(UnknownPsdBlock{"fxrp", std::move(payload), false, UINT64_MAX});
}

}  // namespace velmor
