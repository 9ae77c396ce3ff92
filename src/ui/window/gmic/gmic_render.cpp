/*
 * Runs a G'MIC command on layer snapshots and turns the images it leaves into replacement pixels
 * and new layers. render_gmic_filter is the entry point: it weighs a memory estimate against the
 * limit, then runs the command either once on all layers, each drawn at canvas size, or once per
 * editable layer at that layer's own size. Layers enter as planar float images, averaged down when
 * the scale is below 1. Outputs then go through enlargement, placement, selection masking and a
 * comparison with the old pixels before they are stored. The steps share one GmicRenderResult,
 * which is reset on an exception or a failed per-layer run so that it holds no half-finished work.
 */
#include "ui/window/gmic/gmic_render.h"

#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/process/environment.h"
#include "filters/gmic/gmic_command_line.h"
#include "ui/filters/filter_preview_pixels.h"
#include "ui/gmic/gmic_library.h"
#include "ui/shell/memory_budgets.h"

#include <QRegion>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <utility>

namespace velmor::ui {

namespace {

// clamped_coordinate and scaled_size cast to 32 bits after clamping to this bound, so it must
// itself fit in 32 bits.
constexpr std::int64_t kMaxCoordinate = gmic::kMaxOutputCoordinate;
// Row bands of the conversions to and from the interpreter's planes.
constexpr int kMaxBands = 64;
constexpr int kMinBandRows = 16;

// Clamps while the value is still 64 bits wide; narrowing first could wrap a far-off position to
// the opposite side.
std::int32_t clamped_coordinate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp(value, -kMaxCoordinate, kMaxCoordinate));
}

// Rounds to the nearest whole size, at least 1, so a thin layer never vanishes in a draft: 1001 at
// 0.5 gives 501, and 10 at 0.01 gives 1. The negated comparison also sends NaN to 1 rather than
// into the cast.
std::int32_t scaled_size(std::int64_t size, double factor) {
    const double value = std::round(static_cast<double>(size) * factor);
    if (!(value >= 1.0)) {
        return 1;
    }
    return static_cast<std::int32_t>(std::min(value, static_cast<double>(kMaxCoordinate)));
}

// Compares without regard to ASCII case and needs the whole name to match, so "BACKGROUND" passes
// and "Background 2" does not. The length check also keeps the index inside the literal.
bool is_background_name(std::string_view name) {
    if (name.size() != 10) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != "background"[i]) {
            return false;
        }
    }
    return true;
}

// Planes lie one after another, each height rows of width floats. In a 4 x 3 image, row 1 of
// channel 2 starts at (2 * 3 + 1) * 4 = 28. The caller must pass a channel and row that exist.
float* plane_row(gmic::Image& image, std::int32_t channel, std::int32_t y) {
    return image.pixels.data() +
           (static_cast<std::size_t>(channel) * static_cast<std::size_t>(image.height) + static_cast<std::size_t>(y)) *
               static_cast<std::size_t>(image.width);
}

// Casting const away is harmless here because the other overload only computes an address, and the
// result becomes const again on return.
const float* plane_row(const gmic::Image& image, std::int32_t channel, std::int32_t y) {
    return plane_row(const_cast<gmic::Image&>(image), channel, y);
}

// The box of source indices that target index t of T covers in S.
std::pair<std::int64_t, std::int64_t> box_of(std::int64_t t, std::int64_t source, std::int64_t target) {
    // When shrinking, the boxes cover the source without gap or overlap: 10 indices into 4 give
    // 0-2, 2-5, 5-7 and 7-10, ends excluded.
    const std::int64_t start = t * source / target;
    // When enlarging, the division can give an empty box, so at least one index is forced. With 2
    // indices into 4, targets 0 and 1 both read index 0.
    const std::int64_t end = std::max((t + 1) * source / target, start + 1);
    return {start, std::min(end, source)};
}

// Sums whole source rows (interleaved, `channels` floats per pixel) into one
// target row of the area average and writes it into the image's planes.
class BoxRow {
public:
    // Each target pixel gets one slot per channel plus a last one that counts source pixels. Two
    // or four channels mean that the last channel is alpha, which switches on weighting.
    BoxRow(std::int32_t source_width, std::int32_t target_width, std::int32_t channels)
        : source_width_(source_width), target_width_(target_width), channels_(channels),
          weighted_(channels == 2 || channels == 4),
          sums_(static_cast<std::size_t>(target_width) * static_cast<std::size_t>(channels + 1), 0.0) {}

    // May be called for several source rows before one flush; the sums and the count simply grow.
    // The row must hold source_width pixels of exactly `channels` floats.
    void add(const float* row) {
        const std::int32_t c = channels_;
        for (std::int32_t x = 0; x < target_width_; ++x) {
            const auto [start, end] = box_of(x, source_width_, target_width_);
            double* sum = sums_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(c + 1);
            for (std::int64_t sx = start; sx < end; ++sx) {
                const float* pixel = row + sx * c;
                // Colour is summed in proportion to alpha so that the hidden colour of transparent
                // pixels does not bleed into edges. Averaging a 200 at alpha 255 with a 0 at alpha
                // 0 gives colour 200 and alpha 127.5, not a darkened 100.
                if (weighted_) {
                    const double alpha = pixel[c - 1];
                    for (std::int32_t k = 0; k < c - 1; ++k) {
                        sum[k] += static_cast<double>(pixel[k]) * alpha;
                    }
                    sum[c - 1] += alpha;
                } else {
                    for (std::int32_t k = 0; k < c; ++k) {
                        sum[k] += pixel[k];
                    }
                }
                sum[c] += 1.0;
            }
        }
    }

    // Divides weighted colours by the alpha sum, but alpha itself and unweighted channels by the
    // pixel count.
    void flush(gmic::Image& image, std::int32_t y) {
        const std::int32_t c = channels_;
        for (std::int32_t x = 0; x < target_width_; ++x) {
            double* sum = sums_.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(c + 1);
            const double count = sum[c] > 0.0 ? sum[c] : 1.0;
            for (std::int32_t k = 0; k < c; ++k) {
                double value = 0.0;
                if (weighted_ && k < c - 1) {
                    // A box with no alpha at all has no colour to recover, so it becomes 0 instead
                    // of a division by zero.
                    value = sum[c - 1] > 0.0 ? sum[k] / sum[c - 1] : 0.0;
                } else {
                    value = sum[k] / count;
                }
                plane_row(image, k, y)[x] = static_cast<float>(value);
            }
            // The same sums serve the next target row, so they must start again from zero.
            std::fill(sum, sum + c + 1, 0.0);
        }
    }

private:
    std::int32_t source_width_;
    std::int32_t target_width_;
    std::int32_t channels_;
    bool weighted_;
    std::vector<double> sums_;
};

// RGBA rows of a source of width x height pixels, one at a time in order.
using RgbaRowSource = std::function<void(std::int32_t y, float* rgba)>;

// The input image of `channels` (3 or 4) planes at the target size, filled
// row by row: a reduced image is averaged while its rows arrive, so a draft
// never holds its input at full size.
gmic::Image build_input_image(std::int32_t width, std::int32_t height, std::int32_t channels,
                              std::int32_t target_width, std::int32_t target_height, const RgbaRowSource& source,
                              std::string name) {
    gmic::Image image = gmic::make_image(target_width, target_height, channels, 0.0f);
    image.name = std::move(name);
    // At full size the rows are copied in bands, each with a row buffer of its own. The source may
    // then be called by several bands at once and out of order, so it must not keep state between
    // rows.
    if (target_width == width && target_height == height) {
        parallel_for_row_bands(height, kMaxBands, kMinBandRows, [&](int begin, int end) {
            std::vector<float> rgba(static_cast<std::size_t>(width) * 4);
            for (std::int32_t y = begin; y < end; ++y) {
                source(y, rgba.data());
                for (std::int32_t k = 0; k < channels; ++k) {
                    float* plane = plane_row(image, k, y);
                    for (std::int32_t x = 0; x < width; ++x) {
                        plane[x] = rgba[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(k)];
                    }
                }
            }
        });
        return image;
    }
    std::vector<float> rgba(static_cast<std::size_t>(width) * 4);
    BoxRow box(width, target_width, channels);
    std::int32_t target_y = 0;
    // Each source row is fetched once and a target row is written when the last row of its box has
    // arrived. For 10 rows into 4 that is after rows 1, 4, 6 and 9. This relies on boxes that do
    // not overlap, so the target height must not exceed the source height.
    std::int64_t row_end = box_of(0, height, target_height).second;
    for (std::int32_t y = 0; y < height && target_y < target_height; ++y) {
        source(y, rgba.data());
        // BoxRow expects tightly packed pixels, so alpha is squeezed out in place. Source and
        // destination of one pixel can overlap, hence memmove, and going left to right never
        // overwrites a pixel that is still to be read.
        if (channels == 3) {
            for (std::int32_t x = 0; x < width; ++x) {
                std::memmove(rgba.data() + static_cast<std::size_t>(x) * 3,
                             rgba.data() + static_cast<std::size_t>(x) * 4, 3 * sizeof(float));
            }
        }
        box.add(rgba.data());
        if (y + 1 == row_end) {
            box.flush(image, target_y);
            ++target_y;
            if (target_y < target_height) {
                row_end = box_of(target_y, height, target_height).second;
            }
        }
    }
    return image;
}

// Filter arithmetic such as 0 / 0 can leave NaN, which has no meaningful integer value; it is
// stored as 0.
float finite_sample(float value) { return std::isnan(value) ? 0.0f : value; }

// The RGBA samples of the image's row y into rgba (width x 4 floats).
void image_rgba_row(const gmic::Image& image, std::int32_t y, float* rgba) {
    const std::int32_t c = image.channels;
    for (std::int32_t x = 0; x < image.width; ++x) {
        float* out = rgba + static_cast<std::size_t>(x) * 4;
        const auto at = [&](std::int32_t k) { return finite_sample(plane_row(image, k, y)[x]); };
        // One or three channels carry no alpha and come out opaque, with 255 as full alpha. One or
        // two channels repeat their grey in red, green and blue. Planes beyond the fourth are
        // ignored.
        if (c == 1) {
            out[0] = out[1] = out[2] = at(0);
            out[3] = 255.0f;
        } else if (c == 2) {
            out[0] = out[1] = out[2] = at(0);
            out[3] = at(1);
        } else if (c == 3) {
            out[0] = at(0);
            out[1] = at(1);
            out[2] = at(2);
            out[3] = 255.0f;
        } else {
            for (std::int32_t k = 0; k < 4; ++k) {
                out[k] = at(k);
            }
        }
    }
}

// Whole rows of bytes of `source` (at `source_rect`) copied into `target` (at
// `target_rect`) where the two overlap; both in one format.
void copy_overlap(PixelBuffer& target, Rect target_rect, const PixelBuffer& source, Rect source_rect) {
    // Both rectangles are in the same coordinate space and must match the size of their buffers.
    // Subtracting each rectangle's corner turns a shared position into a row and column of that
    // buffer. Differing formats copy nothing, so callers convert first.
    const Rect overlap = intersect_rect(target_rect, source_rect);
    if (overlap.empty() || source.empty() || target.empty() || target.format() != source.format()) {
        return;
    }
    const std::size_t size = bytes_per_pixel(target.format());
    const std::size_t bytes = static_cast<std::size_t>(overlap.width) * size;
    for (int row = 0; row < overlap.height; ++row) {
        const std::uint8_t* from = source.row(overlap.y - source_rect.y + row).data() +
                                   static_cast<std::size_t>(overlap.x - source_rect.x) * size;
        std::uint8_t* to = target.row(overlap.y - target_rect.y + row).data() +
                           static_cast<std::size_t>(overlap.x - target_rect.x) * size;
        std::memcpy(to, from, bytes);
    }
}

// Keeps the depth and the other format fields and changes only the channel count, going through
// display-domain floats row by row.
PixelBuffer with_alpha_channel(const PixelBuffer& pixels) {
    PixelFormat format = pixels.format();
    format.channel_count = 4;
    PixelBuffer out(pixels.width(), pixels.height(), format);
    std::vector<float> row(static_cast<std::size_t>(pixels.width()) * 4);
    for (int y = 0; y < pixels.height(); ++y) {
        load_rgba_row(pixels, y, 0, pixels.width(), DeepDomain::display, row);
        store_rgba_row(out, y, 0, pixels.width(), DeepDomain::display, row);
    }
    return out;
}

// Tests the alpha plane, which is plane 1 of two channels and plane 3 of four or more. One sample
// below 255 is enough; images without an alpha plane count as opaque.
bool image_has_transparency(const gmic::Image& image) {
    if (image.channels != 2 && image.channels < 4) {
        return false;
    }
    const std::int32_t alpha = image.channels == 2 ? 1 : 3;
    const float* plane = plane_row(image, alpha, 0);
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    return std::any_of(plane, plane + count, [](float a) { return a < 255.0f; });
}

// The output's rectangle: R's corner plus the position item (scaled back by
// 1 / s), else centred on R.
Rect output_placement(const gmic::Image& image, Rect frame, double scale) {
    // The image must already be at full size, since its width and height are used as they are.
    // Only the position in its name is still in draft pixels: 100 at scale 0.5 moves the output by
    // 200. Sums stay in 64 bits until the final clamp.
    const gmic::OutputLayerInfo info = gmic::parse_output_layer_name(image.name);
    std::int64_t x = frame.x;
    std::int64_t y = frame.y;
    if (info.position) {
        x += clamped_coordinate(std::lround(info.position->first / scale));
        y += clamped_coordinate(std::lround(info.position->second / scale));
    } else if (image.width != frame.width || image.height != frame.height) {
        // A smaller output is inset and a larger one overhangs evenly: in a frame 100 wide, a
        // width of 60 shifts x by 20 and a width of 140 by -20.
        x += (static_cast<std::int64_t>(frame.width) - image.width) / 2;
        y += (static_cast<std::int64_t>(frame.height) - image.height) / 2;
    }
    return {clamped_coordinate(x), clamped_coordinate(y), image.width, image.height};
}

// Text without a leading number gives 0, which the caller treats as no setting. Anything after the
// digits is ignored, so "4096 MB" reads as 4096.
std::int64_t parsed_limit(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const long long value = std::strtoll(begin, &end, 10);
    return end == begin ? 0 : value;
}

}  // namespace

// Returns whole MiB, rounded up, or 0 when there is nothing to run. The sums mirror what the
// render functions allocate, so a change to their buffers belongs here too.
std::int64_t gmic_memory_estimate_mb(const GmicRunInput& input) {
    // Everything a run holds at its peak, in bytes: the snapshots handed in,
    // the engine's images (ours, the interpreter's copy and what its commands
    // build beside them), the full-size enlargement of a draft and the layer
    // pixels handed out. A per-layer run releases its images before the next
    // layer, but the pixels it hands out stay until the render returns.
    constexpr double kFloat = sizeof(float);
    // Must be the same clamp as in the render, or the estimate would describe a different draft
    // size.
    const double s = std::clamp(input.scale, 0.01, 1.0);
    double held = 0;
    for (const GmicLayerSnapshot& layer : input.layers) {
        if (layer.pixels) {
            held += static_cast<double>(layer.pixels->byte_size());
        }
    }
    // Four channels at the layer's depth, once for the new pixels and once for
    // the old ones when transparency promotes them.
    const auto handed_out = [](double pixels, const PixelFormat& format) {
        return 2.0 * pixels * 4.0 * static_cast<double>(bytes_per_channel(format.depth));
    };
    double engine = 0;
    if (input.combine) {
        const double canvas = std::max(0.0, static_cast<double>(input.canvas_width)) *
                              std::max(0.0, static_cast<double>(input.canvas_height));
        const double samples = 4.0 * static_cast<double>(input.layers.size()) * canvas;
        // The reduced images shrink with the square of the scale, while the enlargement is at full
        // size. Two layers on a 1000 x 1000 canvas are 8,000,000 samples; at scale 0.5 that is
        // 8,000,000 bytes times kGmicEngineCopies, plus 32,000,000 bytes for enlarging.
        engine = samples * s * s * kFloat * kGmicEngineCopies + (s < 1.0 ? samples * kFloat : 0.0);
        for (const GmicLayerSnapshot& layer : input.layers) {
            if (layer.editable && layer.pixels) {
                held += handed_out(canvas, layer.pixels->format());
            }
        }
    } else {
        for (const GmicLayerSnapshot& layer : input.layers) {
            if (!layer.editable || !layer.pixels) {
                continue;
            }
            const double pixels = static_cast<double>(layer.pixels->width()) * layer.pixels->height();
            const double samples = (layer.pixels->format().channel_count < 4 ? 3.0 : 4.0) * pixels;
            // Layers run one after another, so only the largest one sets the engine's share,
            // whereas the pixels handed out add up in `held`.
            engine = std::max(engine,
                              samples * s * s * kFloat * kGmicEngineCopies + (s < 1.0 ? samples * kFloat : 0.0));
            held += handed_out(pixels, layer.pixels->format());
        }
    }
    constexpr double kMiB = 1048576.0;
    // A per-layer run without a layer to write never starts the interpreter.
    if (input.combine ? input.layers.empty() : engine <= 0) {
        return 0;
    }
    const double bytes = held + engine + kGmicEngineBaseMb * kMiB;
    // Half the range keeps the cast valid: as a double it rounds to 2^62, which fits, while the
    // full maximum would round up to 2^63, which does not.
    constexpr double kMost = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    return static_cast<std::int64_t>(std::min(std::ceil(bytes / kMiB), kMost));
}

// A positive environment value wins over the default of 60 percent of physical memory, so 16384 MB
// gives 9830. With the memory size unknown the result is 0, which render_gmic_filter takes as no
// limit.
std::int64_t gmic_memory_limit_mb() {
    if (const std::optional<std::string> text = environment_variable("VELMOR_GMIC_MEMORY_LIMIT_MB")) {
        if (const std::int64_t limit = parsed_limit(*text); limit > 0) {
            return limit;
        }
    }
    const std::int64_t ram = total_physical_ram_mb();
    return ram > 0 ? ram * 6 / 10 : 0;
}

// Matches the exact lower-case word; an unknown or empty one gives normal. Keep the array size
// equal to the number of entries: a spare entry would have an empty name and catch the empty word
// before the fallback.
BlendMode blend_mode_from_gmic(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, BlendMode>, 26> kModes{{
        {"multiply", BlendMode::multiply},       {"screen", BlendMode::screen},
        {"overlay", BlendMode::overlay},         {"darken", BlendMode::darken},
        {"lighten", BlendMode::lighten},         {"dodge", BlendMode::color_dodge},
        {"burn", BlendMode::color_burn},         {"hardlight", BlendMode::hard_light},
        {"softlight", BlendMode::soft_light},    {"difference", BlendMode::difference},
        {"exclusion", BlendMode::exclusion},     {"hue", BlendMode::hue},
        {"saturation", BlendMode::saturation},   {"color", BlendMode::color},
        {"value", BlendMode::luminosity},        {"luminance", BlendMode::luminosity},
        {"lightness", BlendMode::luminosity},    {"add", BlendMode::linear_dodge},
        {"subtract", BlendMode::subtract},       {"divide", BlendMode::divide},
        {"linearburn", BlendMode::linear_burn},  {"pinlight", BlendMode::pin_light},
        {"vividlight", BlendMode::vivid_light},  {"linearlight", BlendMode::linear_light},
        {"hardmix", BlendMode::hard_mix},        {"dissolve", BlendMode::dissolve},
    }};
    for (const auto& [name, mode] : kModes) {
        if (name == word) {
            return mode;
        }
    }
    return BlendMode::normal;
}

// The image may have any channel count that image_rgba_row handles; store_rgba_row then converts
// to the requested format. Bands write separate rows, each through its own float buffer.
PixelBuffer pixels_from_gmic_image(const gmic::Image& image, PixelFormat format) {
    PixelBuffer pixels(image.width, image.height, format);
    // Private before the bands write their rows.
    static_cast<void>(pixels.mutable_bytes());
    parallel_for_row_bands(image.height, kMaxBands, kMinBandRows, [&](int begin, int end) {
        std::vector<float> row(static_cast<std::size_t>(image.width) * 4);
        for (std::int32_t y = begin; y < end; ++y) {
            image_rgba_row(image, y, row.data());
            store_rgba_row(pixels, y, 0, image.width, DeepDomain::display, row);
        }
    });
    return pixels;
}

// Interleaves each source row for BoxRow, then averages it. Rows are looked up per target row, so
// unlike build_input_image this can also read a source row more than once. The name is kept
// because it carries the output's placement and layer settings. An empty source gives a
// zero-filled image.
gmic::Image reduced_image(const gmic::Image& image, std::int32_t width, std::int32_t height) {
    gmic::Image out = gmic::make_image(width, height, image.channels, 0.0f);
    out.name = image.name;
    if (image.width < 1 || image.height < 1 || width < 1 || height < 1) {
        return out;
    }
    const std::int32_t c = image.channels;
    std::vector<float> row(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(c));
    BoxRow box(image.width, width, c);
    for (std::int32_t y = 0; y < height; ++y) {
        const auto [start, end] = box_of(y, image.height, height);
        for (std::int64_t sy = start; sy < end; ++sy) {
            for (std::int32_t k = 0; k < c; ++k) {
                const float* plane = plane_row(image, k, static_cast<std::int32_t>(sy));
                for (std::int32_t x = 0; x < image.width; ++x) {
                    row[static_cast<std::size_t>(x) * static_cast<std::size_t>(c) + static_cast<std::size_t>(k)] =
                        plane[x];
                }
            }
            box.add(row.data());
        }
        box.flush(out, y);
    }
    return out;
}

// Bilinear enlargement, one plane at a time. The two source indices and the weight for each column
// and row are worked out once and reused across all planes.
gmic::Image enlarged_image(const gmic::Image& image, std::int32_t width, std::int32_t height) {
    gmic::Image out = gmic::make_image(width, height, image.channels, 0.0f);
    out.name = image.name;
    if (image.width < 1 || image.height < 1) {
        return out;
    }
    struct Tap {
        std::int32_t first;
        std::int32_t second;
        float weight;
    };
    const auto taps = [](std::int32_t source, std::int32_t target) {
        std::vector<Tap> list(static_cast<std::size_t>(target));
        for (std::int32_t t = 0; t < target; ++t) {
            // Lines up pixel centres rather than corners and clamps at the edges. For 2 pixels
            // into 4 the positions are 0, 0.25, 0.75 and 1, so the outer targets repeat the edge
            // pixels instead of reading past them.
            const double position = std::clamp((t + 0.5) * source / target - 0.5, 0.0, source - 1.0);
            const auto first = static_cast<std::int32_t>(std::floor(position));
            list[static_cast<std::size_t>(t)] = {first, std::min(first + 1, source - 1),
                                                 static_cast<float>(position - first)};
        }
        return list;
    };
    const std::vector<Tap> columns = taps(image.width, width);
    const std::vector<Tap> rows = taps(image.height, height);
    for (std::int32_t k = 0; k < image.channels; ++k) {
        for (std::int32_t y = 0; y < height; ++y) {
            const Tap& r = rows[static_cast<std::size_t>(y)];
            const float* top = plane_row(image, k, r.first);
            const float* bottom = plane_row(image, k, r.second);
            float* target = plane_row(out, k, y);
            for (std::int32_t x = 0; x < width; ++x) {
                const Tap& c = columns[static_cast<std::size_t>(x)];
                const float upper = top[c.first] + (top[c.second] - top[c.first]) * c.weight;
                const float lower = bottom[c.first] + (bottom[c.second] - bottom[c.first]) * c.weight;
                target[x] = upper + (lower - upper) * r.weight;
            }
        }
    }
    return out;
}

// Cuts the buffer to the rectangle of pixels with alpha above 0 and moves the bounds along. A 100
// x 100 buffer at (10, 10) with content in columns 20-29 and rows 30-34 becomes 10 x 5 at (30,
// 40). Formats without alpha are left alone.
void trim_to_content(PixelBuffer& pixels, Rect& bounds) {
    if (pixels.empty() || pixels.format().channel_count < 4) {
        return;
    }
    const int width = pixels.width();
    int left = width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    std::vector<float> row(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < pixels.height(); ++y) {
        load_rgba_row(pixels, y, 0, width, DeepDomain::display, row);
        for (int x = 0; x < width; ++x) {
            if (row[static_cast<std::size_t>(x) * 4 + 3] > 0.0f) {
                left = std::min(left, x);
                right = std::max(right, x);
                if (top < 0) {
                    top = y;
                }
                bottom = y;
            }
        }
    }
    // A fully transparent buffer stays whole, as there is no box to cut to, and a buffer whose
    // content reaches all four edges needs no copy.
    if (right < 0 || (left == 0 && top == 0 && right == width - 1 && bottom == pixels.height() - 1)) {
        return;
    }
    const Rect box{left, top, right - left + 1, bottom - top + 1};
    pixels = copy_buffer_rect(pixels, box);
    bounds = {bounds.x + box.x, bounds.y + box.y, box.width, box.height};
}

// Fits one output image to an existing layer and adds it to the result only if it differs. In a
// draft the image is enlarged in place, so the caller's copy changes. The snapshot must have
// pixels; the frame is the canvas in a combined run and the layer's own rectangle otherwise.
void add_gmic_layer_result(const GmicRunInput& input, const GmicLayerSnapshot& snapshot, gmic::Image& image,
                           Rect frame, std::int32_t reduced_width, std::int32_t reduced_height,
                           GmicRenderResult& result) {
    const double s = std::clamp(input.scale, 0.01, 1.0);
    if (s < 1.0) {
        // An output that kept its draft size goes back to exactly the frame size. Scaling by 1 / s
        // could miss it through rounding: 1001 at 0.333 becomes 333, and 333 / 0.333 is only 1000,
        // which would no longer count as the same geometry.
        if (image.width == reduced_width && image.height == reduced_height) {
            image = enlarged_image(image, frame.width, frame.height);
        } else {
            image = enlarged_image(image, scaled_size(image.width, 1.0 / s), scaled_size(image.height, 1.0 / s));
        }
    }
    const PixelBuffer& snapshot_pixels = *snapshot.pixels;
    PixelBuffer old_pixels = snapshot_pixels;
    // An opaque layer gains alpha only when the output really uses it. The old pixels are
    // converted along with it, because the copying below works only between equal formats.
    if (snapshot_pixels.format().channel_count <= 3 && image_has_transparency(image)) {
        old_pixels = with_alpha_channel(snapshot_pixels);
    }
    PixelBuffer pixels = pixels_from_gmic_image(image, old_pixels.format());
    Rect bounds = output_placement(image, frame, s);
    Rect output_bounds{};
    const bool same_geometry = bounds.x == frame.x && bounds.y == frame.y && bounds.width == frame.width &&
                               bounds.height == frame.height;
    const bool selected = !input.selection.region.isEmpty();
    bool changed = true;
    // Old pixels are needed as a base for masking or for comparing like with like. An output of
    // another size or place without a selection has neither use, so it simply counts as changed.
    if (selected || same_geometry) {
        PixelBuffer base;
        if (input.combine) {
            // The frame is the whole canvas here, so the old layer is set at its own position on a
            // cleared canvas-sized buffer.
            base = PixelBuffer(frame.width, frame.height, old_pixels.format());
            base.clear(0);
            copy_overlap(base, frame, old_pixels,
                         {snapshot.bounds.x, snapshot.bounds.y, old_pixels.width(), old_pixels.height()});
        } else {
            base = old_pixels;
        }
        // A moved or resized output is drawn over a copy of the old pixels and cut at the frame,
        // so areas it does not reach keep their old content. The result then takes the frame's
        // bounds, and output_bounds remembers where the output really lay.
        if (selected && !same_geometry) {
            PixelBuffer fitted = base;
            copy_overlap(fitted, frame, pixels, bounds);
            pixels = std::move(fitted);
            output_bounds = bounds;
            bounds = frame;
        }
        if (selected) {
            const QRect frame_rect(frame.x, frame.y, frame.width, frame.height);
            // First the old pixels are put back wherever the selection's region does not reach;
            // the coverage blend then works on the result. The pieces are in canvas coordinates,
            // so the frame's corner is subtracted to read them from the base.
            const QRegion outside = QRegion(frame_rect).subtracted(input.selection.region);
            for (const QRect& part : outside) {
                const Rect piece{part.x(), part.y(), part.width(), part.height()};
                PixelBuffer kept = copy_buffer_rect(base, {piece.x - frame.x, piece.y - frame.y, piece.width,
                                                           piece.height});
                copy_overlap(pixels, frame, kept, piece);
            }
            blend_by_selection_coverage(pixels, base, frame_rect, input.selection);
        }
        // Must come before the trimming below, while both buffers still have the frame's size.
        changed = !pixel_buffers_equal(pixels, base);
    }
    if (input.combine) {
        trim_to_content(pixels, bounds);
    }
    if (!changed) {
        return;
    }
    GmicLayerResult layer;
    layer.layer_id = snapshot.id;
    layer.pixels = std::move(pixels);
    layer.bounds = bounds;
    layer.previous_bounds = snapshot.bounds;
    layer.output_bounds = output_bounds;
    result.layers.push_back(std::move(layer));
}

// Drops empty images and applies no selection. Placement uses scale 1, so the image must come from
// a full-size run; both callers make sure of that.
void add_gmic_new_layer(const GmicRunInput& input, const gmic::Image& image, Rect frame, std::uint64_t anchor_id,
                        GmicRenderResult& result) {
    if (image.width < 1 || image.height < 1) {
        return;
    }
    const gmic::OutputLayerInfo info = gmic::parse_output_layer_name(image.name);
    GmicNewLayer layer;
    layer.pixels = pixels_from_gmic_image(image, input.output_format);
    layer.bounds = output_placement(image, frame, 1.0);
    if (input.combine) {
        trim_to_content(layer.pixels, layer.bounds);
    }
    // An output without a name, or one merely called background, takes the filter's name.
    layer.name = info.name.empty() || is_background_name(info.name) ? input.filter_name : info.name;
    layer.blend_mode = blend_mode_from_gmic(info.mode);
    // The opacity item is in percent, so 50 becomes 0.5; without one the layer is fully opaque.
    layer.opacity = info.opacity ? static_cast<float>(*info.opacity / 100.0) : 1.0f;
    layer.visible = true;
    layer.anchor_id = anchor_id;
    result.new_layers.push_back(std::move(layer));
}

namespace {

// Runs the command once with every layer as a four-channel image, in layer order, locked ones
// included. That order is what lets outputs be matched to layers by index afterwards.
void render_combined(const GmicRunInput& input, const gmic::Engine& engine, gmic::RunControl* control, double s,
                     GmicRenderResult& result) {
    const std::int32_t width = input.canvas_width;
    const std::int32_t height = input.canvas_height;
    const std::int32_t reduced_width = s < 1.0 ? scaled_size(width, s) : width;
    const std::int32_t reduced_height = s < 1.0 ? scaled_size(height, s) : height;
    std::vector<gmic::Image> images;
    images.reserve(input.layers.size());
    for (const GmicLayerSnapshot& layer : input.layers) {
        const PixelBuffer& pixels = *layer.pixels;
        const Rect placed = intersect_rect({layer.bounds.x, layer.bounds.y, pixels.width(), pixels.height()},
                                           {0, 0, width, height});
        // Rows start fully transparent and only the part of the layer on the canvas is loaded. For
        // a layer 100 wide at x = -20, placed.x is 0 and its width 80, so reading starts at the
        // layer's column 20.
        const auto row = [&](std::int32_t y, float* rgba) {
            std::fill(rgba, rgba + static_cast<std::size_t>(width) * 4, 0.0f);
            if (placed.empty() || y < placed.y || y >= placed.y + placed.height) {
                return;
            }
            load_rgba_row(pixels, y - layer.bounds.y, placed.x - layer.bounds.x, placed.width, DeepDomain::display,
                          std::span<float>(rgba + static_cast<std::size_t>(placed.x) * 4,
                                           static_cast<std::size_t>(placed.width) * 4));
        };
        images.push_back(build_input_image(width, height, 4, reduced_width, reduced_height, row,
                                           gmic_input_name(layer.name)));
    }
    // The interpreter works on the list itself: afterwards it holds the outputs, which may differ
    // from the inputs in number and size.
    const gmic::RunResult run = engine.run(input.command, images, control);
    result.cancelled = run.cancelled;
    result.status = run.status;
    if (!run.ok) {
        result.error = run.error;
        return;
    }
    if (images.empty()) {
        return;
    }
    const std::size_t n = input.layers.size();
    const std::size_t m = images.size();
    const Rect frame{0, 0, width, height};
    std::size_t used = 0;
    // With fewer images than layers, matching by index means nothing, so the first image goes to
    // the active layer. If that layer is locked or missing, or the image is empty, `used` stays 0
    // and the first image is offered as a new layer like the rest.
    if (m < n) {
        if (input.active_index && input.layers[*input.active_index].editable && images[0].width >= 1 &&
            images[0].height >= 1) {
            add_gmic_layer_result(input, input.layers[*input.active_index], images[0], frame, reduced_width,
                                  reduced_height, result);
            result.combined_into_active = true;
            used = 1;
        }
    } else {
        // The first n images belong to the layers of the same index. The image of a locked layer
        // is dropped, and an empty one leaves its layer as it was.
        for (std::size_t i = 0; i < n; ++i) {
            if (!input.layers[i].editable) {
                ++result.locked_layer_count;
            } else if (images[i].width >= 1 && images[i].height >= 1) {
                add_gmic_layer_result(input, input.layers[i], images[i], frame, reduced_width, reduced_height,
                                      result);
            }
        }
        used = n;
    }
    // Drafts only update existing layers. The exact comparison is sound because the clamp returns
    // precisely 1.0 for a full-size run.
    if (s == 1.0) {
        const std::uint64_t anchor = m >= n ? input.layers.back().id : input.active_layer_id;
        for (std::size_t i = used; i < m; ++i) {
            add_gmic_new_layer(input, images[i], frame, anchor, result);
        }
    }
    // A run that changed nothing still succeeds. It fails here only if all layers were locked and
    // no new layer came out.
    if (!result.layers.empty() || !result.new_layers.empty() || result.locked_layer_count != n) {
        result.ok = true;
    } else {
        result.no_editable_layers = true;
    }
}

// Runs the command separately for each editable layer at that layer's own size, so off-canvas
// parts are filtered too. It is all or nothing: one layer that fails or yields no usable first
// image discards the results of those before it.
void render_per_layer(const GmicRunInput& input, const gmic::Engine& engine, gmic::RunControl* control, double s,
                      GmicRenderResult& result) {
    bool had_success = false;
    for (std::size_t index = 0; index < input.layers.size(); ++index) {
        const GmicLayerSnapshot& layer = input.layers[index];
        if (!layer.editable) {
            ++result.locked_layer_count;
            continue;
        }
        const PixelBuffer& pixels = *layer.pixels;
        // Layers without alpha go in as three planes, so the command sees no alpha channel that
        // the layer does not have.
        const std::int32_t channels = pixels.format().channel_count < 4 ? 3 : 4;
        const std::int32_t reduced_width = s < 1.0 ? scaled_size(pixels.width(), s) : pixels.width();
        const std::int32_t reduced_height = s < 1.0 ? scaled_size(pixels.height(), s) : pixels.height();
        const auto row = [&](std::int32_t y, float* rgba) {
            load_rgba_row(pixels, y, 0, pixels.width(), DeepDomain::display,
                          std::span<float>(rgba, static_cast<std::size_t>(pixels.width()) * 4));
        };
        std::vector<gmic::Image> images;
        images.push_back(build_input_image(pixels.width(), pixels.height(), channels, reduced_width, reduced_height,
                                           row, gmic_input_name(layer.name)));
        const gmic::RunResult run = engine.run(input.command, images, control);
        if (run.cancelled || !run.ok) {
            // A fresh result replaces the collected one, locked count included. A cancelled run
            // carries no error text.
            GmicRenderResult failed;
            failed.cancelled = run.cancelled;
            failed.error = run.cancelled ? std::string() : run.error;
            failed.status = run.status;
            result = std::move(failed);
            return;
        }
        // The status comes from the first layer that ran, until the active layer's run replaces
        // it.
        if (!had_success || (input.active_index && *input.active_index == index)) {
            result.status = run.status;
        }
        had_success = true;
        if (images.empty() || images[0].width < 1 || images[0].height < 1) {
            GmicRenderResult empty;
            empty.status = result.status;
            result = std::move(empty);
            return;
        }
        // Normally the first image replaces the layer. For a layer named background with several
        // outputs the last one does: of three images, number 2 replaces it and numbers 0 and 1
        // become new layers. Drafts always use the first.
        std::size_t chosen = 0;
        if (s == 1.0 && images.size() >= 2 && is_background_name(layer.name) && images.back().width >= 1 &&
            images.back().height >= 1) {
            chosen = images.size() - 1;
        }
        const Rect frame{layer.bounds.x, layer.bounds.y, pixels.width(), pixels.height()};
        add_gmic_layer_result(input, layer, images[chosen], frame, reduced_width, reduced_height, result);
        if (s == 1.0) {
            for (std::size_t i = 0; i < images.size(); ++i) {
                if (i != chosen) {
                    add_gmic_new_layer(input, images[i], frame, layer.id, result);
                }
            }
        }
    }
    // Reaching this point with at least one unlocked layer means that its run succeeded, even if
    // its pixels did not change.
    if (result.locked_layer_count == input.layers.size()) {
        result.no_editable_layers = true;
    } else {
        result.ok = true;
    }
}

}  // namespace

// Reports each outcome through the result instead of throwing: no layers, too little memory with
// the amount needed, an error text, or the finished layers. The control object is handed on to
// every run of the interpreter.
GmicRenderResult render_gmic_filter(const GmicRunInput& input, gmic::RunControl* control) {
    GmicRenderResult result;
    if (input.layers.empty()) {
        result.no_matching_layers = true;
        return result;
    }
    const double s = std::clamp(input.scale, 0.01, 1.0);
    try {
        const std::int64_t estimate = gmic_memory_estimate_mb(input);
        const std::int64_t limit = gmic_memory_limit_mb();
        // Checked before the engine is created, so a refused run costs no large allocation. A
        // limit of 0 turns the check off.
        if (limit > 0 && estimate > limit) {
            result.memory_needed_mb = estimate;
            return result;
        }
        const gmic::Engine engine(gmic_library().standard_library);
        if (input.combine) {
            render_combined(input, engine, control, s, result);
        } else {
            render_per_layer(input, engine, control, s, result);
        }
    } catch (const std::exception& error) {
        // Layers added before the exception are thrown away, so the caller never sees part of a
        // run beside an error.
        result = GmicRenderResult{};
        result.error = error.what();
    } catch (...) {
        result = GmicRenderResult{};
        result.error = "Unknown G'MIC failure.";
    }
    return result;
}

}  // namespace velmor::ui
