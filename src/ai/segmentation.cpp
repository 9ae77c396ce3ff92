/*
 * Turns RGBA images into float tensors for segmentation models, and turns the logits that come
 * back into cropped 8-bit coverage masks in image coordinates. A SamTransform ties the two halves
 * together: the one used to scale the pixels must also map the prompt points and unmap the
 * low-resolution logits, or the mask lands in the wrong place. Both logit paths meet in
 * mask_from_grid, which samples the grid bilinearly and trims the result to its non-zero pixels.
 * An empty mask stands for nothing found. No state is kept between calls; the parallel loops share
 * just local buffers.
 */
#include "ai/segmentation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "core/edit/resample.h"
#include "core/process/parallel_rows.h"

namespace velmor::ai {

namespace {

constexpr int kSamSide = 1024;
// Floats in one colour plane, and so the distance between the starts of the red, green and blue
// planes, even when the picture fills just part of a plane.
constexpr std::size_t kPlane = static_cast<std::size_t>(kSamSide) * kSamSide;
// In red, green, blue order and on a 0..1 scale, so a channel is divided by 255 before these
// apply. Full red gives (1 - 0.485) / 0.229, about 2.25.
constexpr float kMean[3] = {0.485F, 0.456F, 0.406F};
constexpr float kDeviation[3] = {0.229F, 0.224F, 0.225F};

// The pixel loops step four bytes at a time and read the fourth as alpha, so any other format
// would be misread. The public functions that take pixels call this before touching them.
void require_rgba8(const PixelBuffer& rgba) {
    if (rgba.format() != PixelFormat::rgba8() || rgba.empty()) {
        throw std::invalid_argument("automatic selection needs a non-empty RGBA8 image");
    }
}

// The lower bound keeps a very thin image alive: a 3000 by 1 picture scales its height to 0.34,
// which rounds to 0 and is raised to 1.
int resized_side(int side, double scale) {
    return static_cast<int>(std::clamp<long long>(std::llround(side * scale), 1, kSamSide));
}

// The pixels at the given size, resampled bilinearly only when they differ.
PixelBuffer at_size(const PixelBuffer& rgba, int width, int height) {
    if (rgba.width() == width && rgba.height() == height) {
        return rgba;
    }
    return resample_pixels(rgba, width, height, ResampleMethod::bilinear);
}

// The channel over white, 0..255 in single precision.
inline float over_white(std::uint8_t channel, float alpha) {
    return static_cast<float>(channel) * alpha + (1.0F - alpha) * 255.0F;
}

// Writes the pixels planar and normalised into tensor planes of `row_floats` a row.
void write_normalised_planes(const PixelBuffer& pixels, float* tensor, std::size_t row_floats) {
    const int width = pixels.width();
    // A band writes just its own rows of the three planes, so the bands need no lock. The picture
    // must fit in 1024 by 1024, or a row would run into the next row or plane.
    parallel_for_row_bands(pixels.height(), 64, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* p = pixels.row(y).data();
            float* planes[3] = {tensor + y * row_floats, tensor + kPlane + y * row_floats,
                                tensor + 2 * kPlane + y * row_floats};
            for (int x = 0; x < width; ++x, p += 4) {
                const float a = static_cast<float>(p[3]) / 255.0F;
                for (int c = 0; c < 3; ++c) {
                    planes[c][x] = (over_white(p[c], a) / 255.0F - kMean[c]) / kDeviation[c];
                }
            }
        }
    });
}

float threshold_of(LogitMapping mapping) {
    return mapping == LogitMapping::linear ? -127.0F / 256.0F : -6.25F;
}

// Where one output pixel falls on a grid axis: the two neighbouring cells to blend and the weight
// of the second.
struct Axis {
    int cell = 0;
    int next = 0;
    float fraction = 0.0F;
};

// Aligns pixel centres with cell centres, hence the two halves. With scale 0.25, pixel 10 gives
// 10.5 * 0.25 - 0.5 = 2.125: cells 2 and 3, fraction 0.125. Clamping repeats the border cell
// beyond the outer centres, and at the last cell next equals cell, so no read leaves the grid.
Axis axis_at(int pixel, double scale, int cells) {
    double g = (pixel + 0.5) * scale - 0.5;
    g = std::clamp(g, 0.0, static_cast<double>(cells - 1));
    Axis axis;
    axis.cell = std::min(static_cast<int>(std::floor(g)), cells - 1);
    axis.next = std::min(axis.cell + 1, cells - 1);
    axis.fraction = static_cast<float>(g - axis.cell);
    return axis;
}

// Works in two passes: find the box of cells above the threshold, then interpolate just the output
// pixels that box can reach. Scales are grid cells per output pixel, and stride is the number of
// floats from one grid row to the next, which may exceed gw.
AiMask mask_from_grid(const float* grid, int gw, int gh, std::size_t stride, double scale_x, double scale_y, int out_w,
                      int out_h, LogitMapping mapping) {
    AiMask mask;
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!(scale_x > 0.0) || !(scale_y > 0.0) || grid == nullptr || gw < 1 || gh < 1 || out_w < 1 || out_h < 1) {
        return mask;
    }
    const float threshold = threshold_of(mapping);
    int min_col = gw;
    int max_col = -1;
    int min_row = gh;
    int max_row = -1;
    for (int r = 0; r < gh; ++r) {
        const float* row = grid + r * stride;
        for (int c = 0; c < gw; ++c) {
            if (row[c] > threshold) {
                min_col = std::min(min_col, c);
                max_col = std::max(max_col, c);
                min_row = std::min(min_row, r);
                max_row = std::max(max_row, r);
            }
        }
    }
    // Interpolation never rises above the largest cell it blends, so with no cell over the
    // threshold there is nothing to draw.
    if (max_col < 0) {
        return mask;
    }
    // Inverse of axis_at, taken one cell further out because an active cell influences pixels up
    // to its neighbour's centre. With scale 0.25 and cell 10, start gives floor(37.5) = 37 and
    // stop gives ceil(45.5) = 46. The caller clamps both to the output.
    const auto start = [](int cell, double scale) {
        return static_cast<long long>(std::floor((cell - 1 + 0.5) / scale - 0.5));
    };
    const auto stop = [](int cell, double scale) {
        return static_cast<long long>(std::ceil((cell + 1 + 0.5) / scale - 0.5));
    };
    const int x0 = static_cast<int>(std::clamp<long long>(start(min_col, scale_x), 0, out_w - 1));
    const int x1 = static_cast<int>(std::clamp<long long>(stop(max_col, scale_x), 0, out_w - 1));
    const int y0 = static_cast<int>(std::clamp<long long>(start(min_row, scale_y), 0, out_h - 1));
    const int y1 = static_cast<int>(std::clamp<long long>(stop(max_row, scale_y), 0, out_h - 1));
    const int window_w = x1 - x0 + 1;
    const int window_h = y1 - y0 + 1;
    // The horizontal positions are the same for all rows, so they are worked out once and then
    // just read by the bands.
    std::vector<Axis> columns(static_cast<std::size_t>(window_w));
    for (int x = 0; x < window_w; ++x) {
        columns[static_cast<std::size_t>(x)] = axis_at(x0 + x, scale_x, gw);
    }
    PixelBuffer window(window_w, window_h, PixelFormat::gray8());
    std::uint8_t* bytes = window.data().data();
    int left = window_w;
    int right = -1;
    int top = window_h;
    int bottom = -1;
    // Guards the shared box. A band gathers its own extent first and takes the lock at most once,
    // at its end; the pixel rows are disjoint and need no lock.
    std::mutex box_mutex;
    parallel_for_row_bands(window_h, 64, 32, [&](int begin, int end) {
        int l = window_w;
        int r = -1;
        int t = window_h;
        int b = -1;
        for (int y = begin; y < end; ++y) {
            const Axis row = axis_at(y0 + y, scale_y, gh);
            const float* upper = grid + row.cell * stride;
            const float* lower = grid + row.next * stride;
            std::uint8_t* out = bytes + static_cast<std::size_t>(y) * window_w;
            int first = -1;
            int last = -1;
            for (int x = 0; x < window_w; ++x) {
                const Axis& col = columns[static_cast<std::size_t>(x)];
                const float top_value = upper[col.cell] + col.fraction * (upper[col.next] - upper[col.cell]);
                const float bottom_value = lower[col.cell] + col.fraction * (lower[col.next] - lower[col.cell]);
                const std::uint8_t coverage =
                    logit_to_coverage(top_value + row.fraction * (bottom_value - top_value), mapping);
                out[x] = coverage;
                if (coverage != 0) {
                    if (first < 0) {
                        first = x;
                    }
                    last = x;
                }
            }
            if (first >= 0) {
                l = std::min(l, first);
                r = std::max(r, last);
                t = std::min(t, y);
                b = std::max(b, y);
            }
        }
        if (r >= 0) {
            const std::lock_guard lock(box_mutex);
            left = std::min(left, l);
            right = std::max(right, r);
            top = std::min(top, t);
            bottom = std::max(bottom, b);
        }
    });
    // Possible even with active cells: when the grid is finer than the output, a lone active cell
    // can fall between the sampled pixels.
    if (right < 0) {
        return mask;
    }
    const Rect box{left, top, right - left + 1, bottom - top + 1};
    // The box is relative to the window, so the window's origin is added to get output
    // coordinates.
    mask.bounds = Rect{x0 + box.x, y0 + box.y, box.width, box.height};
    // A window already tight on its content is handed over without a copy. The pointer into it is
    // not used after the move.
    if (box.width == window_w && box.height == window_h) {
        mask.pixels = std::move(window);
        return mask;
    }
    mask.pixels = PixelBuffer(box.width, box.height, PixelFormat::gray8());
    for (int y = 0; y < box.height; ++y) {
        std::memcpy(mask.pixels.row(y).data(), bytes + static_cast<std::size_t>(box.y + y) * window_w + box.x,
                    static_cast<std::size_t>(box.width));
    }
    return mask;
}

// Half coverage or more counts as inside, which matches a logit of 0 or above in both mappings.
// The bounds test must come first, as the row and column are offsets from the mask's corner.
bool inside(const AiMask& mask, int x, int y) {
    if (mask.empty() || !mask.bounds.contains(x, y)) {
        return false;
    }
    return mask.pixels.row(y - mask.bounds.y)[static_cast<std::size_t>(x - mask.bounds.x)] >= 128;
}

}  // namespace

// Scales the longer side to 1024, up or down, and keeps the proportions: 2048 by 1000 gives scale
// 0.5 and 1024 by 500. Sides below 1 are treated as 1, so the division is always defined.
SamTransform sam_transform(int width, int height) noexcept {
    SamTransform transform;
    transform.width = width < 2 ? 1 : width;
    transform.height = height < 2 ? 1 : height;
    transform.scale = static_cast<double>(kSamSide) / std::max(transform.width, transform.height);
    transform.resized_width = resized_side(transform.width, transform.scale);
    transform.resized_height = resized_side(transform.height, transform.scale);
    return transform;
}

// For a crop of the image: prompts stay in image coordinates and to_sam_point subtracts the origin
// stored here.
SamTransform sam_region_transform(Rect region) noexcept {
    SamTransform transform = sam_transform(region.width, region.height);
    transform.origin_x = region.x;
    transform.origin_y = region.y;
    return transform;
}

// Picks a crop around a box so that the model sees it in more detail; no value means the whole
// image should do. A 100 by 50 box at (500, 500) in a 4000 by 3000 image gets the minimum margin
// of 64, making 228 by 178, then grows to 384 by 384 at (358, 333).
std::optional<Rect> sam_box_region(Rect box, int image_width, int image_height) noexcept {
    if (image_width <= 0 || image_height <= 0 || box.width <= 0 || box.height <= 0) {
        return std::nullopt;
    }
    const long long margin =
        std::max<long long>(static_cast<long long>(std::max(box.width, box.height)) * 15 / 100, 64);
    long long left = box.x - margin;
    long long top = box.y - margin;
    long long right = static_cast<long long>(box.x) + box.width + margin;
    long long bottom = static_cast<long long>(box.y) + box.height + margin;
    const auto widen = [](long long& low, long long& high) {
        if (high - low < 384) {
            const long long grow = 384 - (high - low);
            low -= grow / 2;
            high += grow - grow / 2;
        }
    };
    widen(left, right);
    widen(top, bottom);
    // Clipping comes after widening, so a region near a border, or in a small image, may end up
    // under 384 a side.
    left = std::max(left, 0LL);
    top = std::max(top, 0LL);
    right = std::min(right, static_cast<long long>(image_width));
    bottom = std::min(bottom, static_cast<long long>(image_height));
    const long long width = right - left;
    const long long height = bottom - top;
    // Gives up when the box lies off the image, or when the region covers 80 percent or more of it
    // and a crop would gain little.
    if (width <= 0 || height <= 0 ||
        width * height * 100 >= static_cast<long long>(image_width) * image_height * 80) {
        return std::nullopt;
    }
    return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height)};
}

PixelBuffer crop_rgba(const PixelBuffer& rgba, Rect rect) {
    require_rgba8(rgba);
    const long long w = rgba.width();
    const long long h = rgba.height();
    // Clamps the region to the image, with the far edges held at or beyond the near ones. A
    // negative size thus becomes an empty region and throws, as does one wholly outside.
    const long long x0 = std::clamp<long long>(rect.x, 0, w);
    const long long x1 = std::clamp<long long>(static_cast<long long>(rect.x) + rect.width, x0, w);
    const long long y0 = std::clamp<long long>(rect.y, 0, h);
    const long long y1 = std::clamp<long long>(static_cast<long long>(rect.y) + rect.height, y0, h);
    if (x0 == x1 || y0 == y1) {
        throw std::invalid_argument("automatic selection: the region is outside the image");
    }
    PixelBuffer crop(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0), PixelFormat::rgba8());
    const std::size_t row_bytes = static_cast<std::size_t>(x1 - x0) * 4;
    for (long long y = y0; y < y1; ++y) {
        std::memcpy(crop.row(static_cast<int>(y - y0)).data(), rgba.row(static_cast<int>(y)).data() + x0 * 4,
                    row_bytes);
    }
    return crop;
}

std::pair<float, float> to_sam_point(const SamTransform& transform, double x, double y) noexcept {
    return {static_cast<float>((x - transform.origin_x) * transform.scale),
            static_cast<float>((y - transform.origin_y) * transform.scale)};
}

SamDecoderPrompt sam_point_prompt(const SamTransform& transform, double x, double y) noexcept {
    const auto [px, py] = to_sam_point(transform, x, y);
    SamDecoderPrompt prompt;
    // The second point is padding, marked by label -1, while label 1 marks the foreground. It
    // gives a click the same two-point shape as a box.
    prompt.points = {px, py, 0.0F, 0.0F};
    prompt.labels = {1.0F, -1.0F};
    prompt.point_prompt = true;
    return prompt;
}

SamDecoderPrompt sam_box_prompt(const SamTransform& transform, Rect box) noexcept {
    const auto [x0, y0] = to_sam_point(transform, box.x, box.y);
    // The far corner is the exclusive edge, x plus width, not the last pixel. Labels 2 and 3 mark
    // the top-left and bottom-right corners of a box.
    const auto [x1, y1] = to_sam_point(transform, static_cast<double>(box.x) + box.width,
                                       static_cast<double>(box.y) + box.height);
    SamDecoderPrompt prompt;
    prompt.points = {x0, y0, x1, y1};
    prompt.labels = {2.0F, 3.0F};
    prompt.point_prompt = false;
    return prompt;
}

// Interleaved RGB over white in 0..255, at the resized size with no padding and no normalisation.
// padded_sam_encoder_input gives the planar, normalised form instead; the two are not
// interchangeable.
std::vector<float> sam_encoder_input(const PixelBuffer& rgba, const SamTransform& transform) {
    require_rgba8(rgba);
    const PixelBuffer pixels = at_size(rgba, transform.resized_width, transform.resized_height);
    const int width = pixels.width();
    std::vector<float> values(static_cast<std::size_t>(width) * pixels.height() * 3);
    parallel_for_row_bands(pixels.height(), 64, 64, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* p = pixels.row(y).data();
            float* out = values.data() + static_cast<std::size_t>(y) * width * 3;
            for (int x = 0; x < width; ++x, p += 4, out += 3) {
                const float a = static_cast<float>(p[3]) / 255.0F;
                out[0] = over_white(p[0], a);
                out[1] = over_white(p[1], a);
                out[2] = over_white(p[2], a);
            }
        }
    });
    return values;
}

std::vector<float> padded_sam_encoder_input(const PixelBuffer& rgba, const SamTransform& transform) {
    require_rgba8(rgba);
    const PixelBuffer pixels = at_size(rgba, transform.resized_width, transform.resized_height);
    // The picture sits at the top left and the rest stays 0. As this is after normalisation, the
    // padding equals the mean colour, not black.
    std::vector<float> values(3 * kPlane, 0.0F);
    write_normalised_planes(pixels, values.data(), kSamSide);
    return values;
}

std::vector<float> subject_model_input(const PixelBuffer& rgba) {
    require_rgba8(rgba);
    // Stretches to a full square without keeping the proportions, so no padding is needed. This is
    // why document_mask_from_logits has separate horizontal and vertical scales.
    const PixelBuffer pixels = at_size(rgba, kSamSide, kSamSide);
    std::vector<float> values(3 * kPlane);
    write_normalised_planes(pixels, values.data(), kSamSide);
    return values;
}

// Index of the highest of four scores, looking from first onwards; a negative first starts at 0.
// Ties keep the earlier index. With scores 0.9, 0.5, 0.8, 0.7 and first 1 the answer is 2. From 3
// up, first is returned without reading the scores.
std::int64_t best_sam_candidate(const float* scores, std::int64_t first) noexcept {
    if (first > 2) {
        return first;
    }
    std::int64_t best = std::max<std::int64_t>(first, 0);
    for (std::int64_t i = best + 1; i < 4; ++i) {
        if (scores[i] > scores[best]) {
            best = i;
        }
    }
    return best;
}

// Logit 0 gives 127.5 and rounds to 128 in both mappings. The linear one is a steep ramp, running
// from 0 to 255 within about half a logit on either side; the other is a sigmoid.
std::uint8_t logit_to_coverage(float logit, LogitMapping mapping) noexcept {
    const float value =
        mapping == LogitMapping::linear ? logit * 256.0F + 127.5F : 255.0F / (std::exp(-logit) + 1.0F);
    const float rounded = std::round(value);
    // The negated test also sends NaN to 0, which keeps it away from the cast to an integer.
    if (!(rounded > 0.0F)) {
        return 0;
    }
    return rounded >= 255.0F ? 255 : static_cast<std::uint8_t>(rounded);
}

AiMask document_mask_from_logits(const float* logits, int grid_width, int grid_height, int document_width,
                                 int document_height, LogitMapping mapping) {
    if (document_width <= 0 || document_height <= 0) {
        return {};
    }
    // The grid covers the whole document with its rows packed tightly, so the stride is its width.
    // A negative width is raised to 0 before the unsigned cast, and mask_from_grid then returns an
    // empty mask.
    return mask_from_grid(logits, grid_width, grid_height, static_cast<std::size_t>(std::max(grid_width, 0)),
                          static_cast<double>(grid_width) / document_width,
                          static_cast<double>(grid_height) / document_height, document_width, document_height,
                          mapping);
}

// Reads a 256 by 256 grid with one cell per 4 model pixels and leaves out the padding. A 2048 by
// 1000 image, resized to 1024 by 500, uses 256 by 125 cells at scale 0.125. The origin is not
// applied: the mask of a region starts at (0, 0) and needs translated_mask to move it into the
// image.
AiMask document_mask_from_low_res_logits(const float* logits, const SamTransform& transform) {
    const auto cells = [](int side) {
        return static_cast<int>(std::clamp<double>(std::ceil(side * 0.25), 1.0, 256.0));
    };
    const double scale = transform.scale * 0.25;
    return mask_from_grid(logits, cells(transform.resized_width), cells(transform.resized_height), 256, scale, scale,
                          transform.width, transform.height, LogitMapping::linear);
}

AiMask translated_mask(AiMask mask, int dx, int dy) noexcept {
    if (!mask.empty()) {
        mask.bounds.x += dx;
        mask.bounds.y += dy;
    }
    return mask;
}

// Cuts hard at the rectangle, keeping coverage values as they are, then shrinks the bounds to the
// non-zero pixels left. If none are left the result is empty.
AiMask clip_mask_to_rect(const AiMask& mask, Rect rect) {
    if (mask.empty()) {
        return mask;
    }
    // Edges are added in 64 bits, so a rectangle reaching far to the right or down cannot
    // overflow.
    const long long x0 = std::max<long long>(rect.x, mask.bounds.x);
    const long long x1 = std::min(static_cast<long long>(rect.x) + rect.width,
                                  static_cast<long long>(mask.bounds.x) + mask.bounds.width);
    const long long y0 = std::max<long long>(rect.y, mask.bounds.y);
    const long long y1 = std::min(static_cast<long long>(rect.y) + rect.height,
                                  static_cast<long long>(mask.bounds.y) + mask.bounds.height);
    if (x0 >= x1 || y0 >= y1) {
        return {};
    }
    long long left = x1;
    long long right = -1;
    long long top = y1;
    long long bottom = -1;
    for (long long y = y0; y < y1; ++y) {
        const std::uint8_t* row = mask.pixels.row(static_cast<int>(y - mask.bounds.y)).data();
        for (long long x = x0; x < x1; ++x) {
            if (row[x - mask.bounds.x] != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        return {};
    }
    AiMask clipped;
    clipped.bounds = Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left + 1),
                          static_cast<int>(bottom - top + 1)};
    clipped.pixels = PixelBuffer(clipped.bounds.width, clipped.bounds.height, PixelFormat::gray8());
    for (int y = 0; y < clipped.bounds.height; ++y) {
        std::memcpy(clipped.pixels.row(y).data(),
                    mask.pixels.row(static_cast<int>(top - mask.bounds.y) + y).data() + (left - mask.bounds.x),
                    static_cast<std::size_t>(clipped.bounds.width));
    }
    return clipped;
}

// Compares the masks as on or off at half coverage, over the area spanning both. Two full 10 by 10
// squares set 5 apart sideways share 50 of 150 pixels, giving 1/3. If neither has a pixel inside,
// they count as equal and the result is 1, which also avoids dividing by zero.
double mask_iou(const AiMask& a, const AiMask& b) noexcept {
    Rect area{};
    if (!a.empty()) {
        area = a.bounds;
    }
    if (!b.empty()) {
        area = area.empty() ? b.bounds : unite_rect(area, b.bounds);
    }
    long long both = 0;
    long long either = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            const bool in_a = inside(a, x, y);
            const bool in_b = inside(b, x, y);
            both += static_cast<long long>(in_a && in_b);
            either += static_cast<long long>(in_a || in_b);
        }
    }
    return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

}  // namespace velmor::ai
