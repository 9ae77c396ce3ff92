#pragma once

// Image brush tips: a grey coverage mask, its chain of halved copies (built
// once per tip), the tip scaled to one brush size from the closest copy
// (built when the size changes) and an optional softening of the scaled tip.
// The dab painters sample a `ScaledBrushTip` directly.
//
// All three are plain copyable values. The functions read only their
// arguments, keep no state and are safe to call from any number of threads
// at once on different values.

#include <cstdint>
#include <vector>

namespace velmor {

// An image tip as the library supplies it. Valid when both sides are positive
// and `mask` holds exactly width × height bytes (rows top to bottom).
struct BrushTip {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> mask;  // coverage 0..255
    double spacing = 0.25;           // default dab spacing, a fraction of the brush size
};

// Level 0 is the tip itself; each further level is half the size of the one
// before, down to a largest side of 2 pixels or less.
using BrushTipMipChain = std::vector<BrushTip>;

// A tip ready for dabs at one size. Empty (zero sides, no mask) when it could
// not be made.
struct ScaledBrushTip {
    std::int32_t width = 0;
    std::int32_t height = 0;
    double origin_x = 0.0;  // tip-space point under the dab centre
    double origin_y = 0.0;
    std::vector<std::uint8_t> mask;  // coverage 0..255, width × height bytes
};

// The mip chain of a tip; empty when the tip is not valid. Each level pixel
// is the rounded mean of the 2 × 2 source pixels under it, indices clamped to
// the last column and row.
[[nodiscard]] BrushTipMipChain build_brush_tip_mips(BrushTip tip);

// The tip scaled so that its largest side is max(size, 1), resampled
// bilinearly (pixel centres aligned) from the smallest level still at least
// that large, or from level 0 when the target is larger. Empty when the chain
// is empty or its level 0 is not valid; a later level that is not valid ends
// the chain.
[[nodiscard]] ScaledBrushTip make_scaled_brush_tip(const BrushTipMipChain& chain, std::int32_t size);

// Grows the tip by `radius` on every side (the origin moves with it) and blurs
// it with three box passes of half-width max(1, radius / 3), which approach a
// Gaussian; the cost does not depend on the radius. Nothing happens when the
// radius is below 1 or the tip is empty or not valid. Throws
// std::length_error when the grown sides would not fit in 32 bits.
void soften_scaled_brush_tip(ScaledBrushTip& tip, std::int32_t radius);

}  // namespace velmor
