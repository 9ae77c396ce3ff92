// The process-wide effect runner slot and the hand-off of a layer's pixels
// to it: margins, settings, the runner's answer and the mix back.

#include "formats/xcf/xcf_effect_runner.h"

#include "formats/xcf/xcf_document_p.h"

#include "core/model/sample_access.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <charconv>
#include <exception>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

namespace velmor::xcf {

namespace {

// Holds one process-wide effect runner and lends it a layer's pixels for the operations in a fixed
// table. A reader takes a shared pointer to the runner, so a later replacement does not end a run
// in progress. Baking copies the layer into a four-channel buffer widened by a margin, passes that
// with the effect's arguments as text to the runner, then mixes the answer with the untouched copy
// by opacity, mask and mode. The layer is written only after the runner has succeeded and kept the
// buffer's shape, and its bounds grow when the effect spilled outward.
std::mutex& runner_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold the runner mutex while they touch the returned reference, since it is the shared
// slot itself and not a copy.
std::shared_ptr<const EffectRunner>& installed_runner() {
    static std::shared_ptr<const EffectRunner> runner;
    return runner;
}

// The two margin fields name effect arguments whose size sets how far the effect can reach, null
// when there is none; extra_margin is added in pixels on top.
struct RunnerEffect {
    const char* operation;
    const char* first_margin;
    const char* second_margin;
    int extra_margin;
};

// The declared count must equal the number of rows: a larger one would leave rows with a null
// operation, which the lookup and the name list both read as text.
constexpr std::array<RunnerEffect, 40> kRunnerEffects{{
    {"gegl:antialias", nullptr, nullptr, 0},
    {"gegl:bloom", nullptr, nullptr, 0},
    {"gegl:cartoon", nullptr, nullptr, 0},
    {"gegl:channel-mixer", nullptr, nullptr, 0},
    {"gegl:color-enhance", nullptr, nullptr, 0},
    {"gegl:color-temperature", nullptr, nullptr, 0},
    {"gegl:color-to-alpha", nullptr, nullptr, 0},
    {"gegl:cubism", nullptr, nullptr, 0},
    {"gegl:difference-of-gaussians", nullptr, nullptr, 0},
    {"gegl:edge", nullptr, nullptr, 0},
    {"gegl:edge-sobel", nullptr, nullptr, 1},
    {"gegl:emboss", nullptr, nullptr, 0},
    {"gegl:high-pass", nullptr, nullptr, 0},
    {"gegl:lens-distortion", nullptr, nullptr, 0},
    {"gegl:mean-curvature-blur", nullptr, nullptr, 0},
    {"gegl:motion-blur-linear", "length", nullptr, 1},
    {"gegl:noise-cie-lch", nullptr, nullptr, 0},
    {"gegl:noise-hsv", nullptr, nullptr, 0},
    {"gegl:noise-hurl", nullptr, nullptr, 0},
    {"gegl:noise-pick", nullptr, nullptr, 0},
    {"gegl:noise-reduction", nullptr, nullptr, 0},
    {"gegl:noise-rgb", nullptr, nullptr, 0},
    {"gegl:noise-slur", nullptr, nullptr, 0},
    {"gegl:noise-spread", nullptr, nullptr, 0},
    {"gegl:photocopy", nullptr, nullptr, 0},
    {"gegl:pixelize", nullptr, nullptr, 0},
    {"gegl:ripple", nullptr, nullptr, 0},
    {"gegl:sepia", nullptr, nullptr, 0},
    {"gegl:shadows-highlights", nullptr, nullptr, 0},
    {"gegl:shift", nullptr, nullptr, 0},
    {"gegl:snn-mean", nullptr, nullptr, 0},
    {"gegl:softglow", nullptr, nullptr, 0},
    {"gegl:stretch-contrast", nullptr, nullptr, 0},
    {"gegl:texturize-canvas", nullptr, nullptr, 0},
    {"gegl:unsharp-mask", nullptr, nullptr, 0},
    {"gegl:value-invert", nullptr, nullptr, 0},
    {"gegl:vignette", nullptr, nullptr, 0},
    {"gegl:waves", "amplitude", nullptr, 1},
    {"gegl:whirl-pinch", nullptr, nullptr, 0},
    {"gegl:wind", nullptr, nullptr, 0},
}};

// Matches the whole name, case included. The pointer leads into the static table and stays good
// for the life of the process.
const RunnerEffect* runner_effect(std::string_view operation) {
    for (const RunnerEffect& row : kRunnerEffects) {
        if (operation == row.operation) {
            return &row;
        }
    }
    return nullptr;
}

// As "%.9g" prints it, whatever the process locale.
std::string g9(double value) {
    // Nine significant digits tell any two floats apart, so 0.1f becomes 0.100000001. The longest
    // such text, with sign and exponent, is far below 64 characters, so the result's error code
    // needs no check.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 9);
    return std::string(text, result.ptr);
}

double margin_value(const detail::EffectRecord& effect, const char* name) {
    return name == nullptr ? 0.0 : detail::typed_number(effect, name).value_or(0.0);
}

// Only an unclipped effect listed in the table gets a margin. A motion blur of length 12.3 gives
// ceil(12.3) + 1 = 14 pixels, and so does -12.3, as the sign is dropped. The reach is capped at
// 1000 before rounding, which bounds the buffer and keeps the cast to int in range.
int effect_margin_of(const detail::EffectRecord& effect) {
    const RunnerEffect* row = runner_effect(effect.operation);
    if (!effect.unclipped || row == nullptr) {
        return 0;
    }
    const double reach =
        std::max(std::abs(margin_value(effect, row->first_margin)), std::abs(margin_value(effect, row->second_margin)));
    return static_cast<int>(std::ceil(std::min(1000.0, reach))) + row->extra_margin;
}

// Premultiplied linear light from a 0..255 pixel.
std::array<float, 4> premultiplied(const std::array<float, 4>& v, bool is_float) {
    const float a = std::clamp(v[3] / 255.0f, 0.0f, 1.0f);
    std::array<float, 4> out{0, 0, 0, a};
    for (int c = 0; c < 3; ++c) {
        // Float samples skip the transfer curve and the clamp, so values above 1 survive; 8- and
        // 16-bit samples are decoded from sRGB first.
        out[c] = (is_float ? v[c] / 255.0f : detail::decode_fast(std::clamp(v[c] / 255.0f, 0.0f, 1.0f))) * a;
    }
    return out;
}

}  // namespace

// An empty function clears the slot. The swap leaves the former runner in next, which is declared
// before the lock and so is released after the mutex is unlocked: a runner's destructor never runs
// under the lock.
void set_effect_runner(EffectRunner runner) {
    std::shared_ptr<const EffectRunner> next =
        runner ? std::make_shared<const EffectRunner>(std::move(runner)) : nullptr;
    std::lock_guard lock(runner_mutex());
    installed_runner().swap(next);
}

std::shared_ptr<const EffectRunner> current_effect_runner() {
    // Read limits in force on this scope can forbid the runner; callers then see the same null as
    // when none is installed.
    if (const ScopedReadLimits* scope = ScopedReadLimits::current();
        scope != nullptr && !scope->limits().allow_effect_runner) {
        return nullptr;
    }
    std::lock_guard lock(runner_mutex());
    return installed_runner();
}

bool has_effect_runner() { return current_effect_runner() != nullptr; }

// Lists the table's names in table order, whether or not a runner is installed.
std::vector<std::string> effect_runner_operations() {
    std::vector<std::string> names;
    names.reserve(kRunnerEffects.size());
    for (const RunnerEffect& row : kRunnerEffects) {
        names.emplace_back(row.operation);
    }
    return names;
}

namespace detail {

bool is_runner_operation(std::string_view operation) { return runner_effect(operation) != nullptr; }

int runner_margin(const EffectRecord& effect) { return effect_margin_of(effect); }

// Turns arguments into name, kind letter and text, in record order. Arguments with no name, fewer
// than four bytes, an unlisted type, a non-finite float or an unreadable colour are left out, and
// the others still go through.
std::vector<EffectSetting> runner_settings(const EffectRecord& effect) {
    std::vector<EffectSetting> settings;
    for (const EffectArgument& argument : effect.arguments) {
        const std::optional<std::uint32_t> word = argument_word(argument);
        if (argument.name.empty() || !word) {
            continue;
        }
        EffectSetting setting{argument.name, 'd', {}};
        switch (argument.type) {
            case 1:
                // The same word reads differently by type: 0xFFFFFFFF is -1 here and 4294967295 as
                // the unsigned type 7.
                setting = {argument.name, 'i', std::to_string(static_cast<std::int32_t>(*word))};
                break;
            case 2:
                setting = {argument.name, 'b', *word != 0 ? "1" : "0"};
                break;
            case 3: {
                const float v = std::bit_cast<float>(*word);
                if (!std::isfinite(v)) {
                    continue;
                }
                setting.value = g9(v);
                break;
            }
            case 5:
                setting = {argument.name, 'e', std::to_string(static_cast<std::int32_t>(*word))};
                break;
            case 7:
                setting = {argument.name, 'u', std::to_string(*word)};
                break;
            case 8: {
                std::string format;
                std::optional<SrgbColor> color;
                try {
                    color = argument_color(argument, format);
                } catch (const ImportError& error) {
                    trace("effect runner: " + std::string(error.what()));
                    // Continues the loop over arguments, so one damaged colour costs only its own
                    // setting.
                    continue;
                }
                if (!color) {
                    continue;
                }
                setting = {argument.name, 'c',
                           g9(color->red) + ' ' + g9(color->green) + ' ' + g9(color->blue) + ' ' + g9(color->alpha)};
                break;
            }
            default:
                continue;
        }
        settings.push_back(std::move(setting));
    }
    return settings;
}

bool bake_runner_effect(const EffectRunner& runner, Layer& layer, const EffectRecord& effect, const EffectMask* mask) {
    const PixelBuffer& source = layer.pixels();
    const int width = source.width();
    const int height = source.height();
    if (width <= 0 || height <= 0) {
        // An empty layer has nothing to filter and counts as done, without calling the runner.
        return true;
    }
    const int margin = runner_margin(effect);
    // Four channels whatever the layer had, because the mixing and the spill search below read
    // alpha at index 3.
    const PixelFormat format{source.format().color_model, source.format().depth, 4};
    PixelBuffer work(width + 2 * margin, height + 2 * margin, format);
    run_in_parallel(static_cast<std::uint64_t>(height), [&](std::uint64_t row) {
        const int y = static_cast<int>(row);
        for (int x = 0; x < width; ++x) {
            store_pixel(format, work.pixel(x + margin, y + margin), load_pixel(source.format(), source.pixel(x, y)));
        }
    });
    // Taken before the runner writes into work: it is both the base of the mix and the shape the
    // answer is checked against.
    const PixelBuffer unfiltered = work;
    bool ran = false;
    try {
        const EffectRun run{effect.operation, runner_settings(effect)};
        ran = runner(run, work);
    } catch (const std::exception& error) {
        trace("effect runner: " + std::string(error.what()));
        ran = false;
    }
    // The mix reads both buffers at the same coordinates, so a changed size or format must end
    // here. The layer has not been written yet and stays as it was.
    if (!ran || work.width() != unfiltered.width() || work.height() != unfiltered.height() ||
        work.format() != unfiltered.format()) {
        trace("the effect runner did not run " + effect.operation);
        return false;
    }

    const float opacity = std::clamp(effect.opacity, 0.0f, 1.0f);
    const bool normal = effect.mode == 0 || effect.mode == 28;
    const bool is_float = format.depth == BitDepth::f32;
    // With another mode, full opacity and no mask, the runner's pixels are the result as they
    // stand.
    if (normal || opacity < 1.0f || mask != nullptr) {
        // A runner that wrote nothing still shares storage with the copy:
        // make it private before the rows fan out.
        (void)work.mutable_bytes();
        run_in_parallel(static_cast<std::uint64_t>(work.height()), [&](std::uint64_t row) {
            const int y = static_cast<int>(row);
            for (int x = 0; x < work.width(); ++x) {
                float w = opacity;
                if (mask != nullptr) {
                    // The mask is addressed in layer pixels, so the margin is subtracted; columns
                    // left of the layer give negative x and strength 0 unless the mask reaches
                    // there.
                    w *= effect_mask_strength(*mask, std::int64_t{x} - margin, std::int64_t{y} - margin);
                }
                // Here the mix would return the runner's pixel anyway; skipping it avoids a
                // needless round trip through the transfer tables.
                if (w >= 1.0f && !normal) {
                    continue;
                }
                std::uint8_t* out = work.pixel(x, y);
                const std::array<float, 4> o = premultiplied(load_pixel(format, unfiltered.pixel(x, y)), is_float);
                const std::array<float, 4> r = premultiplied(load_pixel(format, out), is_float);
                // The normal modes lay the result over the original; other modes crossfade by w.
                // With original alpha 1, result alpha 0.5 and w 0.5, normal gives k = 0.75 and
                // alpha 0.75 + 0.25 = 1, while the crossfade gives k = 0.5 and alpha 0.5 + 0.25 =
                // 0.75.
                const float k = 1.0f - (normal ? r[3] : 1.0f) * w;
                const float alpha = std::clamp(o[3] * k + r[3] * w, 0.0f, 1.0f);
                std::array<float, 4> mixed{0, 0, 0, alpha * 255.0f};
                // Dividing by alpha undoes the premultiplication, so a fully transparent pixel
                // keeps zero colour instead.
                if (alpha > 0.0f) {
                    for (int c = 0; c < 3; ++c) {
                        const float v = (o[c] * k + r[c] * w) / alpha;
                        mixed[c] = (is_float ? v : encode_fast(std::clamp(v, 0.0f, 1.0f))) * 255.0f;
                    }
                }
                store_pixel(format, out, mixed);
            }
        });
    }

    if (margin == 0) {
        layer.set_pixels(std::move(work));
        return true;
    }
    // Keep the layer's own area and whatever the effect spilled beyond it.
    int left = margin, top = margin, right = margin + width, bottom = margin + height;
    for (int y = 0; y < work.height(); ++y) {
        for (int x = 0; x < work.width(); ++x) {
            if (load_pixel(format, work.pixel(x, y))[3] > 0.0f) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
        }
    }
    PixelBuffer kept(right - left, bottom - top, format);
    const std::size_t bytes = static_cast<std::size_t>(right - left) * bytes_per_pixel(format);
    for (int y = top; y < bottom; ++y) {
        std::copy_n(work.pixel(left, y), bytes, kept.pixel(0, y - top));
    }
    const Rect bounds = layer.bounds();
    layer.set_pixels(std::move(kept));
    // Moves the origin by the spill alone. With margin 14 and left 10, a layer at x = 100 now
    // starts at 96, so its old pixels keep their place on the canvas.
    layer.set_bounds(Rect{bounds.x + left - margin, bounds.y + top - margin, right - left, bottom - top});
    return true;
}

}  // namespace detail

}  // namespace velmor::xcf
