// The four Krita filters without a Velmor adjustment that are drawn into
// pixels when a document opens (sharpen, unsharp mask, Gaussian blur and
// pixelize), and the fills of Krita fill layers. Rows go in bands on the
// worker pool; every band writes only its own rows of the output planes.

#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "formats/kra/kra_document_p.h"
#include "formats/psd/text_engine_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmor::kra::detail {

namespace {

// Rows in one unit of work. Pixelize passes 1 instead, because its unit is a whole row of blocks.
constexpr int kBandRows = 16;

// Premultiplied red, green, blue and alpha on the 0..255 scale.
struct Planes {
    int width = 0;
    int height = 0;
    std::vector<float> samples;

    // Four floats a pixel, row after row without padding. The index is computed in size_t so that
    // large pictures do not overflow int. Nothing checks x and y, so callers clamp them first.
    [[nodiscard]] float* at(int x, int y) { return samples.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    [[nodiscard]] const float* at(int x, int y) const {
        return samples.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
};

DeepDomain domain_of(const PixelBuffer& pixels) { return deep_domain_for(pixels.format().depth); }

// Colour is multiplied by alpha on loading so that the filters, which mix neighbouring pixels,
// weigh each colour by its coverage. Otherwise the hidden colour of transparent pixels would bleed
// into visible edges. Red 200 at alpha 51 is held as 200 * 51 / 255 = 40.
Planes load_planes(const PixelBuffer& pixels) {
    Planes planes{pixels.width(), pixels.height(), {}};
    planes.samples.resize(static_cast<std::size_t>(planes.width) * planes.height * 4);
    const DeepDomain domain = domain_of(pixels);
    parallel_for_row_bands(planes.height, hardware_worker_threads(), kBandRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* row = planes.at(0, y);
            load_rgba_row(pixels, y, 0, planes.width, domain,
                          std::span(row, static_cast<std::size_t>(planes.width) * 4));
            for (int x = 0; x < planes.width; ++x) {
                float* p = row + static_cast<std::size_t>(x) * 4;
                for (int c = 0; c < 3; ++c) {
                    p[c] *= p[3] / 255.0f;
                }
            }
        }
    });
    return planes;
}

// Undoes the multiplication of load_planes and writes the rows back at the buffer's own depth. The
// planes must have the buffer's size. Only 32-bit float buffers may keep values above 255;
// keep_range lets them keep negative ones as well.
void store_planes(const Planes& planes, PixelBuffer& pixels, bool keep_range) {
    const bool deep = pixels.format().depth == BitDepth::f32;
    const DeepDomain domain = domain_of(pixels);
    (void)pixels.data();  // made private before the bands write their rows
    parallel_for_row_bands(planes.height, hardware_worker_threads(), kBandRows, [&](int begin, int end) {
        std::vector<float> row(static_cast<std::size_t>(planes.width) * 4);
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < planes.width; ++x) {
                const float* in = planes.at(x, y);
                float* out = row.data() + static_cast<std::size_t>(x) * 4;
                // NaN alpha is caught before the clamp, which would let it through, and counts as
                // fully transparent.
                const float a = std::isnan(in[3]) ? 0.0f : std::clamp(in[3], 0.0f, 255.0f);
                for (int c = 0; c < 3; ++c) {
                    // Divides by the clamped alpha, the one that is stored: 40 at alpha 51 becomes
                    // 200 again. A fully transparent pixel gets black, which avoids dividing by
                    // zero.
                    float v = a == 0.0f ? 0.0f : in[c] * 255.0f / a;
                    if (!deep) {
                        v = std::clamp(v, 0.0f, 255.0f);
                    } else if (!keep_range) {
                        v = std::max(v, 0.0f);
                    }
                    out[c] = v;
                }
                out[3] = a;
            }
            store_rgba_row(pixels, y, 0, planes.width, domain, row);
        }
    });
}

// Weighs the pixels along one axis with a kernel of odd length 2r + 1. Positions past an edge
// repeat the edge pixel, so with r = 1 the pixel at x = 0 reads columns 0, 0 and 1. The result
// goes to new planes because neighbours still need the unfiltered values.
Planes convolve_1d(const Planes& in, const std::vector<float>& kernel, bool horizontal) {
    Planes out{in.width, in.height, std::vector<float>(in.samples.size())};
    const int r = static_cast<int>(kernel.size() / 2);
    parallel_for_row_bands(in.height, hardware_worker_threads(), kBandRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < in.width; ++x) {
                float sum[4] = {0, 0, 0, 0};
                for (int t = 0; t <= 2 * r; ++t) {
                    const int sx = horizontal ? std::clamp(x + t - r, 0, in.width - 1) : x;
                    const int sy = horizontal ? y : std::clamp(y + t - r, 0, in.height - 1);
                    const float* p = in.at(sx, sy);
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += kernel[static_cast<std::size_t>(t)] * p[c];
                    }
                }
                std::copy(sum, sum + 4, out.at(x, y));
            }
        }
    });
    return out;
}

// A two-dimensional Gaussian is the product of two one-dimensional ones, so a horizontal and a
// vertical pass give the full blur at far less cost. Radius 5 makes 11 taps with sigma 1.8. Radius
// 0 still makes three taps with sigma 0.3, whose outer weights are about 0.004, so the picture
// changes very slightly.
Planes gaussian(const Planes& in, double radius) {
    const int r = std::max(1, static_cast<int>(std::ceil(radius)));
    const double sigma = 0.3 * radius + 0.3;
    std::vector<float> kernel(static_cast<std::size_t>(2 * r + 1));
    double sum = 0.0;
    for (int k = -r; k <= r; ++k) {
        const double weight = std::exp(-static_cast<double>(k) * k / (2.0 * sigma * sigma));
        kernel[static_cast<std::size_t>(k + r)] = static_cast<float>(weight);
        // Adds the weight as rounded to float, the value actually stored, so that the division
        // below normalises the real taps.
        sum += static_cast<float>(weight);
    }
    // The taps must add up to 1, or flat areas would become lighter or darker.
    for (float& tap : kernel) {
        tap = static_cast<float>(tap / sum);
    }
    return convolve_1d(convolve_1d(in, kernel, true), kernel, false);
}

// At least 1, since pixelize divides by the size and takes remainders with it, and at most the
// largest int, so the cast fits. A missing key gives 10.
int block_size(const FilterConfig& config, const std::string& key) {
    return static_cast<int>(std::round(std::clamp(config.number(key, 10), 1.0, 2147483647.0)));
}

// Blocks on a grid fixed in document coordinates, cut at the buffer's edges.
void pixelize(Planes& planes, const FilterConfig& config, const Rect& area) {
    const int bw = block_size(config, "pixelWidth");
    const int bh = block_size(config, "pixelHeight");
    // The buffer position where the block holding document coordinate `start` begins.
    const auto first_edge = [](int start, int size) {
        // The remainder of a negative number is negative in C++, so the size is added and the
        // remainder taken again. For start -3 and size 10 this gives 7, and the block that began
        // at document position -10 starts at buffer position -7.
        const std::int64_t offset = ((std::int64_t{start} % size) + size) % size;
        return -offset;
    };
    // Both starts are zero or negative and less than one block before the buffer, so the first
    // block always overlaps it.
    const std::int64_t x0 = first_edge(area.x, bw);
    const std::int64_t y0 = first_edge(area.y, bh);
    // Rounds up so that a cut last row counts. With height 25, y0 = -7 and bh = 10 this is 41 / 10
    // = 4, the rows starting at -7, 3, 13 and 23.
    const int block_rows = static_cast<int>((planes.height - y0 + bh - 1) / bh);
    // The unit of work is a row of blocks, not of pixels. No block is then split between two
    // workers, which is what allows averaging and writing in the same planes.
    parallel_for_row_bands(block_rows, hardware_worker_threads(), 1, [&](int begin, int end) {
        for (int block_row = begin; block_row < end; ++block_row) {
            const int top = static_cast<int>(std::max<std::int64_t>(y0 + std::int64_t{block_row} * bh, 0));
            const int bottom =
                static_cast<int>(std::min<std::int64_t>(y0 + std::int64_t{block_row + 1} * bh, planes.height));
            // Counted in 64 bits because adding a block width near the largest int would overflow.
            for (std::int64_t left64 = x0; left64 < planes.width; left64 += bw) {
                const int left = static_cast<int>(std::max<std::int64_t>(left64, 0));
                const int right = static_cast<int>(std::min<std::int64_t>(left64 + bw, planes.width));
                double sum[4] = {0, 0, 0, 0};
                for (int y = top; y < bottom; ++y) {
                    for (int x = left; x < right; ++x) {
                        const float* p = planes.at(x, y);
                        for (int c = 0; c < 4; ++c) {
                            sum[c] += p[c];
                        }
                    }
                }
                // Divides by the pixels really summed, not by bw * bh, so that blocks cut at an
                // edge do not come out too dark.
                const double count = static_cast<double>(bottom - top) * (right - left);
                for (int y = top; y < bottom; ++y) {
                    for (int x = left; x < right; ++x) {
                        float* p = planes.at(x, y);
                        for (int c = 0; c < 4; ++c) {
                            p[c] = static_cast<float>(sum[c] / count);
                        }
                    }
                }
            }
        }
    });
}

// The centre weighs 11/3 and each of the four neighbours -2/3. The weights add up to 1, so flat
// areas stay as they are. A centre of 100 among neighbours of 90 becomes 366.7 - 240 = 126.7.
// Neighbours past an edge repeat the centre's own row or column, and alpha is copied unchanged.
Planes sharpen(const Planes& in, bool deep) {
    Planes out{in.width, in.height, std::vector<float>(in.samples.size())};
    parallel_for_row_bands(in.height, hardware_worker_threads(), kBandRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < in.width; ++x) {
                const float* centre = in.at(x, y);
                const float* left = in.at(std::max(x - 1, 0), y);
                const float* right = in.at(std::min(x + 1, in.width - 1), y);
                const float* above = in.at(x, std::max(y - 1, 0));
                const float* below = in.at(x, std::min(y + 1, in.height - 1));
                float* o = out.at(x, y);
                o[3] = centre[3];
                // Premultiplied colour cannot exceed its alpha, so alpha is the upper limit. A
                // negative alpha is raised to 0 because clamp needs its limits in order.
                const float ceiling = centre[3] < 0.0f ? 0.0f : centre[3];
                for (int c = 0; c < 3; ++c) {
                    const float v = 11.0f / 3.0f * centre[c] - 2.0f / 3.0f * (left[c] + right[c] + above[c] + below[c]);
                    o[c] = deep ? std::max(v, 0.0f) : std::clamp(v, 0.0f, ceiling);
                }
            }
        }
    });
    return out;
}

// Adds a multiple of the difference between the picture and its blurred copy wherever that
// difference exceeds the threshold. The output starts as a copy of the input and only the colours
// are written, so alpha and the pixels under the threshold stay exact.
Planes unsharp(const Planes& in, const FilterConfig& config) {
    const double radius = std::clamp(config.number("halfSize", 1), 0.0, 500.0);
    const auto amount = static_cast<float>(std::clamp(config.number("amount", 0.5), 0.0, 100.0));
    const auto threshold = static_cast<float>(std::clamp(config.number("threshold", 0), 0.0, 255.0));
    const bool lightness_only = config.flag("lightnessOnly", true);
    const Planes blurred = gaussian(in, radius);
    Planes out = in;
    const auto luma = [](const float* p) { return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]; };
    parallel_for_row_bands(in.height, hardware_worker_threads(), kBandRows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            for (int x = 0; x < in.width; ++x) {
                const float* p = in.at(x, y);
                const float* b = blurred.at(x, y);
                float* o = out.at(x, y);
                // Brings a premultiplied difference back to full strength before it meets the
                // threshold: 2 at alpha 51 counts as 10. For alpha 0 the scale is 0, which never
                // exceeds the threshold, so such pixels are left alone.
                const float scale = p[3] > 0.0f ? 255.0f / p[3] : 0.0f;
                if (lightness_only) {
                    // One brightness difference is added to all three channels, which keeps the
                    // distances between them. A difference of 10 with amount 0.5 adds 5 to each.
                    const float d = luma(p) - luma(b);
                    if (std::fabs(d) * scale > threshold) {
                        for (int c = 0; c < 3; ++c) {
                            o[c] = p[c] + amount * d;
                        }
                    }
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    const float d = p[c] - b[c];
                    if (std::fabs(d) * scale > threshold) {
                        o[c] = p[c] + amount * d;
                    }
                }
            }
        }
    });
    return out;
}

// Accepts "#rrggbb" or XML in which the first RGB or Gray child of the root gives the colour. Text
// that does not parse, or has no such child, gives no colour, and the caller then makes no fill.
std::optional<RgbColor> generator_color(const std::string& value) {
    if (value.size() == 7 && value[0] == '#') {
        return psd::rgb_color_from_hex(value);
    }
    svg::XmlNode root;
    try {
        root = svg::parse_xml(std::span(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    for (const svg::XmlNode& child : root.children) {
        if (child.name != "RGB" && child.name != "Gray") {
            continue;
        }
        const auto component = [&](const char* name) {
            const std::string* text = child.attribute(name);
            return text == nullptr ? 0.0 : parse_number(*text).value_or(0.0);
        };
        const bool rgb = child.name == "RGB";
        // Gray has the single attribute g, which is read for all three channels. A missing or
        // unreadable attribute counts as 0.
        const double values[3] = {component(rgb ? "r" : "g"), component("g"), component(rgb ? "b" : "g")};
        const std::string* space = child.attribute("space");
        // These two name fragments mark the values as linear light; they need the sRGB curve
        // before they become bytes. Values of other spaces are taken as encoded already.
        const bool linear =
            space != nullptr && (space->find("g10") != std::string::npos || space->find("linear") != std::string::npos);
        std::uint8_t bytes[3];
        for (int i = 0; i < 3; ++i) {
            double v = std::clamp(values[i], 0.0, 1.0);
            if (linear) {
                v = srgb_encode(v);
            }
            bytes[i] = static_cast<std::uint8_t>(std::lround(v * 255.0));
        }
        return RgbColor{bytes[0], bytes[1], bytes[2]};
    }
    return std::nullopt;
}

}  // namespace

// Also decides in the layer building which filters are drawn into pixels. A name added here needs
// its own branch in apply_krita_filter, whose last else treats whatever remains as unsharp.
bool krita_filter_is_applied(const FilterConfig& config) {
    return config.name == "sharpen" || config.name == "unsharp" || config.name == "gaussian blur" ||
           config.name == "pixelize";
}

// Returns false and leaves the pixels untouched for other filters, for empty buffers and for
// buffers without four channels. The area's position matters only to pixelize, which aligns its
// blocks to the document.
bool apply_krita_filter(const FilterConfig& config, PixelBuffer& pixels, const Rect& area) {
    if (!krita_filter_is_applied(config) || pixels.empty() || pixels.format().channel_count != 4) {
        return false;
    }
    Planes planes = load_planes(pixels);
    if (config.name == "pixelize") {
        pixelize(planes, config, area);
        // An average stays within the range of its inputs, so negative float values are kept here.
        // The other filters can overshoot below 0 and pass false.
        store_planes(planes, pixels, true);
        return true;
    }
    Planes result;
    if (config.name == "gaussian blur") {
        const double h = std::clamp(config.number("horizRadius", 5), 0.0, 500.0);
        // A missing vertical radius follows the horizontal one. The blur then uses the mean for
        // both directions, so 4 and 8 give 6.
        const double v = std::clamp(config.number("vertRadius", h), 0.0, 500.0);
        result = gaussian(planes, (h + v) / 2.0);
    } else if (config.name == "sharpen") {
        result = sharpen(planes, pixels.format().depth == BitDepth::f32);
    } else {
        result = unsharp(planes, config);
    }
    store_planes(result, pixels, false);
    return true;
}

std::optional<VectorFill> fill_from_generator(const FilterConfig& config) {
    if (config.name == "gradient") {
        // Only the gradient without parameters is known here: black to white, opaque throughout,
        // at angle 0. With parameters or another version there is no fill, rather than one that
        // looks different.
        if (config.version != 1 || !config.params.empty()) {
            return std::nullopt;
        }
        VectorFill fill;
        fill.kind = VectorFillKind::gradient;
        GradientDefinition& definition = fill.gradient.definition;
        definition.color_stops = {GradientColorStop{0.0f, RgbColor{0, 0, 0}, 0.5f},
                                  GradientColorStop{1.0f, RgbColor{255, 255, 255}, 0.5f}};
        definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
        definition.smoothness = 0;
        fill.gradient.angle_degrees = 0.0f;
        fill.gradient.align_with_layer = false;
        return fill;
    }
    if (config.name == "color") {
        const std::string* value = config.find("color");
        if (value == nullptr) {
            return std::nullopt;
        }
        const std::optional<RgbColor> color = generator_color(*value);
        if (!color) {
            return std::nullopt;
        }
        VectorFill fill;
        fill.kind = VectorFillKind::solid;
        fill.color = *color;
        return fill;
    }
    return std::nullopt;
}

}  // namespace velmor::kra::detail
