#pragma once

// The leash stabilizer of painted strokes: the painted (output) point trails
// the pointer (raw point) at a fixed distance, so small jitters of the hand
// never reach the canvas; it can catch up with the pointer over time or when
// the stroke ends. A plain copyable value; no allocation, never throws.

#include <optional>

namespace velmor {

struct StrokeStabilizerConfig {
    double distance = 0.0;         // leash length in document pixels; 0 or less turns stabilizing off
    bool pulled_string = false;    // the output only moves when the leash pulls it (no timed catch-up)
    bool catch_up = false;         // while the pointer rests, the output drifts to it over time
    bool catch_up_on_end = false;  // at the stroke end the output jumps to the pointer
    double catch_up_rate = 12.0;   // rate of the timed catch-up, per second
};

// A point in document pixels.
struct StrokeStabilizerPoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const StrokeStabilizerPoint&, const StrokeStabilizerPoint&) = default;
};

class StrokeStabilizer {
public:
    // Copies the configuration, puts raw and output at (x, y) and starts the
    // stroke.
    void begin(double x, double y, const StrokeStabilizerConfig& config) noexcept;

    // The pointer moved to (x, y): with a leash, the output follows only as
    // far as the leash pulls it, ending exactly one leash length behind;
    // without one it is the pointer. Returns the output.
    StrokeStabilizerPoint move(double x, double y) noexcept;

    // Timed catch-up over `elapsed_seconds` (only after `begin`, with a leash,
    // catch-up on and pulled-string mode off): the output covers the fraction
    // 1 − e^(−elapsed × rate) of its gap to the pointer. The new output when it
    // moved by more than 1e-9, else none. No time, or a negative time or rate,
    // moves nothing.
    std::optional<StrokeStabilizerPoint> tick(double elapsed_seconds) noexcept;

    // The stroke ends at (x, y): the output jumps there without a leash or
    // with catch-up on end, otherwise it stays. Returns the output.
    StrokeStabilizerPoint finish(double x, double y) noexcept;

    // Stabilizing is on (leash length above 0), whatever the phase.
    [[nodiscard]] bool active() const noexcept { return config_.distance > 0.0; }
    [[nodiscard]] StrokeStabilizerPoint output() const noexcept { return output_; }
    [[nodiscard]] StrokeStabilizerPoint raw() const noexcept { return raw_; }

private:
    StrokeStabilizerConfig config_;
    StrokeStabilizerPoint output_;
    StrokeStabilizerPoint raw_;
    bool started_ = false;
};

}  // namespace velmor
