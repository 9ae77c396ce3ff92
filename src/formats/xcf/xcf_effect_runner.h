#pragma once

// The process-wide runner that renders a GIMP layer effect (a GEGL operation
// with its settings) over a pixel buffer, for effects the reader cannot
// emulate itself. The editor installs it; the reader only calls it.

#include "core/model/pixel_buffer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmor::xcf {

struct EffectSetting {
    std::string name;
    char kind = 'd';  // i, u, d, b, e or c: integer, unsigned, number, boolean, enumeration, colour
    std::string value;
};

struct EffectRun {
    std::string operation;  // such as "gegl:gaussian-blur"
    std::vector<EffectSetting> settings;
};

// True when the buffer now holds the effect's result; false leaves it as it was.
using EffectRunner = std::function<bool(const EffectRun&, PixelBuffer&)>;

// Replaces the runner for the whole process; an empty function removes it.
// A read that took the previous one keeps it alive until it ends.
void set_effect_runner(EffectRunner runner);
// Whether current_effect_runner() gives a runner on this thread.
[[nodiscard]] bool has_effect_runner();
// The installed runner, or null when none is installed or this thread's
// read limits forbid it. Safe from any thread.
[[nodiscard]] std::shared_ptr<const EffectRunner> current_effect_runner();
// The GEGL operations the reader hands to a runner, in a fixed order.
[[nodiscard]] std::vector<std::string> effect_runner_operations();

}  // namespace velmor::xcf
