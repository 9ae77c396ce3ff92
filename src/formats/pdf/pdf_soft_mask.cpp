// Soft masks painted into two float planes (gray premultiplied by coverage,
// and coverage) and quantised into a cropped 8-bit layer mask.

#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_shapes.h"
#include "formats/pdf/pdf_text_run.h"

#include "core/vector/fill_rasterizer.h"
#include "core/vector/shape_layer_raster.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmor::pdf {

namespace {

// Luminosity from 0 to 1; the weights add up to 1, so white gives 1.
double gray_of(const std::uint8_t* rgb) noexcept { return (0.3 * rgb[0] + 0.59 * rgb[1] + 0.11 * rgb[2]) / 255; }

bool rect_empty(const Rect& r) noexcept { return r.width <= 0 || r.height <= 0; }

// Receives the content of a mask group and composites it into two planes the size of mask_rect.
// Shapes are laid out against the wider `clip`, because a gradient's placement depends on the
// bounds it is given, but pixels are stored for mask_rect alone. Once `ok` turns false nothing
// sets it back, and render_soft_mask then discards the planes.
struct MaskSink final : ContentSink {
    Rect clip;
    Rect mask_rect;
    std::vector<std::string>& notices;
    std::vector<float> luminance;
    std::vector<float> coverage;
    std::vector<double> opacity_stack;
    bool ok = true;

    // Members are initialised in the order they are declared, so `luminance` has to stay ahead of
    // `coverage`, which takes its size. The mask rectangle must not be empty or negative;
    // render_soft_mask returns before this point if it is.
    MaskSink(Rect c, Rect m, std::vector<std::string>& n)
        : clip(c), mask_rect(m), notices(n),
          luminance(static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height), 0.0f),
          coverage(luminance.size(), 0.0f) {}

    // The stack holds finished products, so the top entry is the whole answer: a group at 0.5
    // inside another at 0.5 pushes 0.25.
    [[nodiscard]] double group_opacity() const noexcept { return opacity_stack.empty() ? 1 : opacity_stack.back(); }

    // Source-over on both planes, with gray kept multiplied by coverage. White at 0.5 on an empty
    // pixel gives 0.5 and 0.5; black at 0.5 over that gives luminance 0.25 and coverage 0.75. The
    // point has to lie inside mask_rect, as the index is not checked here.
    void blend(int x, int y, double a, double gray) {
        const std::size_t i = static_cast<std::size_t>(y - mask_rect.y) * static_cast<std::size_t>(mask_rect.width) +
                              static_cast<std::size_t>(x - mask_rect.x);
        luminance[i] = static_cast<float>(gray * a + luminance[i] * (1 - a));
        coverage[i] = static_cast<float>(a + coverage[i] * (1 - a));
    }

    // The clip's coverage over the mask, or none (and `empty` set when it
    // covers nothing).
    std::optional<CoverageBuffer> clip_coverage(const VectorPath& path, bool& empty) const {
        empty = false;
        // No subpaths means unclipped, which is different from a clip that covers nothing.
        if (path.subpaths.empty()) {
            return std::nullopt;
        }
        CoverageBuffer coverage_buffer = rasterize_vector_path(path, VectorRasterOptions{mask_rect});
        empty = rect_empty(coverage_buffer.bounds) || coverage_buffer.pixels.empty();
        return coverage_buffer;
    }

    static double coverage_at(const std::optional<CoverageBuffer>& c, int x, int y) {
        if (!c) {
            return 1;
        }
        const Rect& b = c->bounds;
        // Outside the buffer the clip has no coverage, so the answer is 0 and no pixel is read.
        if (x < b.x || y < b.y || x >= b.x + b.width || y >= b.y + b.height) {
            return 0;
        }
        return *c->pixels.pixel(x - b.x, y - b.y) / 255.0;
    }

    void paint_shape(const VectorShapeContent& content, double opacity, const VectorPath& clip_path) {
        const double effective = opacity * group_opacity();
        // Written as a negated comparison so that NaN is rejected as well.
        if (!(effective > 0)) {
            return;
        }
        const ShapeRasterResult raster = rasterize_vector_shape(content, clip, nullptr, nullptr, nullptr);
        if (rect_empty(raster.bounds) || raster.pixels.empty()) {
            return;
        }
        bool clip_empty = false;
        const std::optional<CoverageBuffer> clipped = clip_coverage(clip_path, clip_empty);
        if (clip_empty) {
            return;
        }
        // Cutting the region to both rectangles is what keeps the raster reads and the indices in
        // blend() within their buffers.
        Rect region = intersect_rect(raster.bounds, mask_rect);
        if (clipped) {
            region = intersect_rect(region, clipped->bounds);
        }
        for (int y = region.y; y < region.y + region.height; ++y) {
            for (int x = region.x; x < region.x + region.width; ++x) {
                const std::uint8_t* p = raster.pixels.pixel(x - raster.bounds.x, y - raster.bounds.y);
                const double a = p[3] / 255.0 * effective * coverage_at(clipped, x, y);
                if (a > 0) {
                    blend(x, y, a, gray_of(p));
                }
            }
        }
    }

    void on_soft_mask_begin(const SoftMask&) override { ok = false; }
    // Storing the product at the start lets the end of a group restore the outer opacity with a
    // plain pop.
    void on_group_begin(const GroupStyle& style) override {
        opacity_stack.push_back(std::clamp(style.opacity, 0.0, 1.0) * group_opacity());
    }
    void on_group_end() override {
        if (!opacity_stack.empty()) {
            opacity_stack.pop_back();
        }
    }
    void on_path(const PaintedPath& path) override {
        const PaintKind kind = path.fill_paint.kind;
        // A shading pattern without a shading has to be caught here, because
        // shape_content_from_painted_path would paint it in the solid colour and give a wrong
        // mask.
        if (path.fill && (kind == PaintKind::tiling_pattern ||
                          (kind == PaintKind::shading_pattern && !path.fill_paint.shading))) {
            ok = false;
            return;
        }
        if (const std::optional<VectorShapeContent> content = shape_content_from_painted_path(path, clip)) {
            paint_shape(*content, shape_layer_opacity(path), path.clip);
        }
    }
    void on_text(const TextRun&) override { ok = false; }
    void on_shading(std::shared_ptr<const ResolvedShading> shading, const VectorPath& clip_path) override {
        if (!shading) {
            ok = false;
            return;
        }
        // The clip is already the outline of the shape, so an empty clip is passed. Applying it
        // twice would square the edge coverage, turning a half-covered pixel into a quarter.
        paint_shape(shape_content_from_shading(*shading, clip_path, clip), 1, VectorPath{});
    }
    void on_notice(const std::string& notice) override {
        if (std::find(notices.begin(), notices.end(), notice) == notices.end()) {
            notices.push_back(notice);
        }
    }

    void on_image(const PlacedImage& placed) override {
        int width = placed.width;
        int height = placed.height;
        const std::vector<std::uint8_t>* pixels = &placed.pixels;
        DecodedRgba decoded;
        // Zero means `pixels` already holds RGBA. Of the encoded forms, JPEG alone can be decoded
        // here; another one makes the whole mask unusable.
        if (placed.encoding != 0) {
            if (placed.encoding != static_cast<int>(FilterKind::dct) || placed.encoded.empty()) {
                ok = false;
                return;
            }
            decoded = decode_jpeg_rgba(placed.encoded);
            if (decoded.width < 1 || decoded.height < 1) {
                ok = false;
                return;
            }
            width = decoded.width;
            height = decoded.height;
            pixels = &decoded.pixels;
        }
        // A buffer too short for its stated size skips this image but leaves `ok` as it is, so the
        // rest of the mask still counts. The divisions avoid an overflow in the size product.
        if (width <= 0 || height <= 0 ||
            pixels->size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) {
            return;
        }
        const formats::Affine& m = placed.matrix;
        const double det = m.a * m.d - m.b * m.c;
        const double opacity = std::clamp(placed.opacity, 0.0, 1.0) * group_opacity();
        // The determinant is a divisor below, so a matrix that flattens the image to a line or a
        // point draws nothing.
        if (!(std::abs(det) > 1e-12) || !(opacity > 0)) {
            return;
        }
        const auto map = [&m](double u, double v) { return std::array<double, 2>{m.a * u + m.c * v + m.e,
                                                                                 m.b * u + m.d * v + m.f}; };
        // A PDF image fills the unit square, so its four mapped corners bound the pixels worth
        // visiting, even when it is rotated.
        Rect box = intersect_rect(pixel_box({map(0, 0), map(1, 0), map(1, 1), map(0, 1)}), mask_rect);
        bool clip_empty = false;
        const std::optional<CoverageBuffer> clipped = clip_coverage(placed.clip, clip_empty);
        if (clip_empty) {
            return;
        }
        if (clipped) {
            box = intersect_rect(box, clipped->bounds);
        }
        // Bilinear sampling in units of source pixels, with whole numbers at pixel centres. Column
        // 1.25 takes three quarters of column 1 and one quarter of column 2. Clamping repeats the
        // edge pixels and keeps the indices in range.
        const auto sample = [&](double column, double row, int channel) {
            const double cx = std::clamp(column, 0.0, width - 1.0);
            const double cy = std::clamp(row, 0.0, height - 1.0);
            const int x0 = static_cast<int>(std::floor(cx));
            const int y0 = static_cast<int>(std::floor(cy));
            const int x1 = std::min(x0 + 1, width - 1);
            const int y1 = std::min(y0 + 1, height - 1);
            const double fx = cx - x0;
            const double fy = cy - y0;
            const auto at = [&](int x, int y) {
                return (*pixels)[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                  static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(channel)];
            };
            const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
            const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
            return top * (1 - fy) + bottom * fy;
        };
        for (int y = box.y; y < box.y + box.height; ++y) {
            for (int x = box.x; x < box.x + box.width; ++x) {
                // Each target pixel is mapped back through the inverse matrix from its centre, so
                // an enlarged image leaves no holes.
                const double px = x + 0.5 - m.e;
                const double py = y + 0.5 - m.f;
                const double u = (m.d * px - m.c * py) / det;
                const double v = (m.a * py - m.b * px) / det;
                if (u < 0 || u > 1 || v < 0 || v > 1) {
                    continue;
                }
                // The half shifts from pixel edges to pixel centres: u = 0.5 in an image 4 wide
                // gives 1.5, midway between columns 1 and 2. Rows are stored top first while v
                // grows upward, hence 1 - v.
                const double column = u * width - 0.5;
                const double row = (1 - v) * height - 0.5;
                const double a = sample(column, row, 3) / 255 * opacity * coverage_at(clipped, x, y);
                if (a > 0) {
                    const double gray =
                        (0.3 * sample(column, row, 0) + 0.59 * sample(column, row, 1) + 0.11 * sample(column, row, 2)) /
                        255;
                    blend(x, y, a, gray);
                }
            }
        }
    }
};

// A single pixel is enough because the default colour gives the same value everywhere outside it.
LayerMask constant_mask(int x, int y, std::uint8_t value) {
    LayerMask mask;
    mask.bounds = {x, y, 1, 1};
    mask.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
    mask.pixels.clear(value);
    mask.default_color = value;
    return mask;
}

}  // namespace

Rect soft_mask_rect(const File& file, const SoftMask& mask, Rect clip) {
    const std::vector<double> box = file.numbers(file.get(mask.group, "BBox"));
    // Without a usable box the group is taken to cover the whole clip.
    if (box.size() < 4) {
        return clip;
    }
    const formats::Affine& m = mask.matrix;
    const auto map = [&m](double x, double y) {
        return std::array<double, 2>{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
    };
    // All four corners are mapped, since under a rotation two opposite ones would not bound the
    // box.
    return intersect_rect(
        pixel_box({map(box[0], box[1]), map(box[2], box[1]), map(box[2], box[3]), map(box[0], box[3])}), clip);
}

DecodedRgba decode_jpeg_rgba(std::span<const std::uint8_t> jpeg) {
    DecodedRgba out;
    // stb_image takes the length as an int, so larger data is refused before the cast.
    if (jpeg.empty() || jpeg.size() > static_cast<std::size_t>(INT_MAX)) {
        return out;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 asks for RGBA output whatever the file holds; `channels` merely reports the
    // file's own count and is not used.
    stbi_uc* data = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &width, &height, &channels, 4);
    if (data == nullptr) {
        return out;
    }
    if (width > 0 && height > 0) {
        out.width = width;
        out.height = height;
        out.pixels.assign(data, data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    }
    // The decoder's buffer belongs to stb_image and is released after the copy, including when the
    // size is refused.
    stbi_image_free(data);
    return out;
}

std::optional<LayerMask> render_soft_mask(const File& file, const SoftMask& mask, Rect clip,
                                          std::vector<std::string>& notices) {
    if (mask.has_transfer || mask.group.stream() == nullptr || rect_empty(clip)) {
        return std::nullopt;
    }
    const Rect mask_rect = soft_mask_rect(file, mask, clip);
    const double backdrop = std::clamp(mask.backdrop, 0.0, 1.0);
    // Where the group paints nothing, a luminosity mask shows its backdrop and an alpha mask is 0.
    // A backdrop of 0.5 gives 127.5, which rounds to 128.
    const auto outside = static_cast<std::uint8_t>(mask.luminosity ? std::lround(backdrop * 255) : 0);
    if (rect_empty(mask_rect)) {
        return constant_mask(clip.x, clip.y, outside);
    }
    MaskSink sink(clip, mask_rect, notices);
    // The group's content reaches the sink during this call, so `ok` and the planes are read after
    // it.
    execute_soft_mask_group(file, mask, sink);
    if (!sink.ok) {
        return std::nullopt;
    }
    const auto value_at = [&](std::size_t i) {
        // Luminance is already multiplied by coverage, so the backdrop adds just the uncovered
        // share: luminance 0.25, coverage 0.75 and backdrop 1 give 0.5. Both passes below use this
        // one function, so the crop and the written pixels agree.
        const double v = mask.luminosity ? sink.luminance[i] + (1 - sink.coverage[i]) * backdrop : sink.coverage[i];
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    };
    // Relative to mask_rect. The maximum stays at -1 if no pixel differs from the outside value,
    // which is the test after the loop.
    int min_x = INT_MAX, min_y = INT_MAX, max_x = -1, max_y = -1;
    for (int y = 0; y < mask_rect.height; ++y) {
        for (int x = 0; x < mask_rect.width; ++x) {
            if (value_at(static_cast<std::size_t>(y) * static_cast<std::size_t>(mask_rect.width) +
                         static_cast<std::size_t>(x)) != outside) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, y);
                max_y = std::max(max_y, y);
            }
        }
    }
    if (max_x < 0) {
        return constant_mask(mask_rect.x, mask_rect.y, outside);
    }
    LayerMask result;
    // The extremes are inclusive, hence the + 1. Pixels cropped away equal the default colour, so
    // nothing is lost.
    result.bounds = {mask_rect.x + min_x, mask_rect.y + min_y, max_x - min_x + 1, max_y - min_y + 1};
    result.pixels = PixelBuffer(result.bounds.width, result.bounds.height, PixelFormat::gray8());
    result.default_color = outside;
    for (int y = 0; y < result.bounds.height; ++y) {
        std::span<std::uint8_t> row = result.pixels.row(y);
        for (int x = 0; x < result.bounds.width; ++x) {
            row[static_cast<std::size_t>(x)] = value_at(static_cast<std::size_t>(min_y + y) *
                                                             static_cast<std::size_t>(mask_rect.width) +
                                                         static_cast<std::size_t>(min_x + x));
        }
    }
    return result;
}

}  // namespace velmor::pdf
