#pragma once

// The smudge brush drags colour along a stroke: it carries a square sample
// picked up at the stroke start, deposits part of it at every dab and picks
// part of the canvas under each dab up into the sample again. 8-bit layers
// blend bytes; 16- and 32-bit layers blend the floats of load_pixel. Large
// dabs split their rows over threads of their own.

#include <cstdint>
#include <system_error>
#include <vector>

#include "core/edit/edit_target.h"
#include "core/model/rect.h"

namespace velmor {

class Document;

// The running state of one smudge stroke, kept by the caller.
struct SmudgeState {
    int sample_size = 0;  // 2r + 1; 0 before the first capture
    bool has_sample = false;
    std::vector<std::uint8_t> sample_rgba8;  // sample_size² × RGBA bytes
    std::vector<float> sample_deep;          // sample_size² × RGBA on the 0..255 scale
    bool single_threaded = false;            // one band per dab whatever its size
};

// A segment that could not start one of its band threads: the system's
// error ("thread constructor failed"), with the rectangle the segment had
// already changed so that the caller can record it for undo.
class SmudgeSegmentError : public std::system_error {
public:
    SmudgeSegmentError(const std::system_error& error, Rect painted)
        : std::system_error(error), painted_(painted) {}
    [[nodiscard]] Rect painted() const noexcept { return painted_; }

private:
    Rect painted_;
};

// The carry of a strength 0..1 (non-finite as 0) on the smudge curve.
[[nodiscard]] float smudge_carry_amount(float strength) noexcept;

// Smudges the layer from (x0, y0) to (x1, y1); a zero-length segment
// captures the sample and paints nothing. Returns the changed rectangle.
// Throws SmudgeSegmentError when a band thread cannot start.
Rect smudge_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1, int y1,
                          const EditOptions& options, SmudgeState& state);
// The same with a fresh state.
Rect smudge_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1, int y1,
                          const EditOptions& options);

}  // namespace velmor
