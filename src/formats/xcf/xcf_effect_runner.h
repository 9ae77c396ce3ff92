#pragma once

// The process-wide runner that renders a GIMP layer effect (a GEGL operation
// with its settings) over a pixel buffer, for effects the reader cannot
// emulate itself. The editor installs it; the reader only calls it.

#include "core/model/pixel_buffer.h"

#include <functional>
#include <string>
#include <vector>

namespace velmor::xcf {

struct EffectSetting {
    std::string name;
    char kind = 'f';  // a setting kind of the GEGL run request: i, u, f, d, b, e or c
    std::string value;
};

struct EffectRun {
    std::string operation;  // such as "gegl:gaussian-blur"
    std::vector<EffectSetting> settings;
};

// True when the buffer now holds the effect's result; false leaves it as it was.
using EffectRunner = std::function<bool(const EffectRun&, PixelBuffer&)>;

// Replaces the runner under the reader's lock; an empty function removes it.
void set_effect_runner(EffectRunner runner);
// A copy of the current runner (empty when none), safe to call from any thread.
[[nodiscard]] EffectRunner effect_runner();

}  // namespace velmor::xcf
