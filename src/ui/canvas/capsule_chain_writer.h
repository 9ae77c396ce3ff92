#pragma once

// The capsules of one stretch of a brush stroke (the short pieces a smoothed
// curve is painted in) composited in row bands: every pixel meets the
// capsules in stroke order under the stroke compositor's default gate and
// writer, so the bytes equal those of one paint_brush_segment per piece,
// while the options and callbacks are set up once and rows go to worker
// threads.

#include <cstdint>
#include <optional>
#include <span>

#include "core/edit/disc_capsule.h"
#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {
class Document;
}  // namespace velmor

namespace velmor::ui {

class BrushStrokeCompositor;

// Paints `capsules` onto the pixel layer `layer_id` with the compositor's
// default gate and writer installed into `options` (its batchable() holds);
// `skips[i]` is the previous piece's end cap that capsule i may pass over
// (hard brushes without a selection), or none, and `skips` is as long as
// `capsules`. A palette is refused (std::invalid_argument): its snap runs on
// the per-piece road. The layer is not grown and the options' tick is not
// called; the rows of the bands only read the compositor's snapshot, whose
// tiles are kept first on the calling thread. Returns the changed rectangle.
Rect composite_capsule_chain(BrushStrokeCompositor& compositor, Document& document, std::uint64_t layer_id,
                             std::span<const DiscCapsule> capsules,
                             std::span<const std::optional<PreviousCap>> skips, const EditOptions& options,
                             bool erase);

// False for options the chain does not paint (a palette's snap).
[[nodiscard]] bool capsule_chain_accepts(const EditOptions& options) noexcept;

// Whether the canvas paints smoothed curves through the chain (on unless a
// test turns it off to compare with the per-piece road). Set before painting.
[[nodiscard]] bool brush_capsule_chains_enabled() noexcept;
void set_brush_capsule_chains_for_testing(bool enabled) noexcept;

}  // namespace velmor::ui
