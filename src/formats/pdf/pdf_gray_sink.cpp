/*
 * Converts page content to gray by copying each painted event, rewriting the colours in the copy
 * and handing it to the wrapped sink. Paths and text go through the same paint conversion, which
 * also replaces a paint's shading. Images need their pixels, so JPEG data is decoded first and
 * then takes the same per-pixel step as raw RGBA. The incoming events stay untouched.
 */
#include "formats/pdf/pdf_gray_sink.h"

#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_shading.h"
#include "formats/pdf/pdf_shapes.h"
#include "formats/pdf/pdf_text_run.h"

namespace velmor::pdf {

namespace {

std::uint8_t gray_value(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    // The weights add up to 100, so the result stays within 0 to 255: pure red gives 30 * 255 /
    // 100 = 76.
    return static_cast<std::uint8_t>((30 * r + 59 * g + 11 * b) / 100);
}

// A new copy: the shading that came with the event may be shared.
std::shared_ptr<const ResolvedShading> gray_shading(const ResolvedShading& shading) {
    auto copy = std::make_shared<ResolvedShading>(shading);
    for (auto& stop : copy->stops) {
        stop.second = gray_color(stop.second);
    }
    return copy;
}

void convert(Paint& paint) {
    paint.color = gray_color(paint.color);
    if (paint.shading) {
        paint.shading = gray_shading(*paint.shading);
    }
}

}  // namespace

RgbColor gray_color(RgbColor color) noexcept {
    const std::uint8_t v = gray_value(color.r, color.g, color.b);
    return RgbColor{v, v, v};
}

void GraySink::on_path(const PaintedPath& path) {
    PaintedPath copy = path;
    convert(copy.fill_paint);
    convert(copy.stroke_paint);
    inner_.on_path(copy);
}

void GraySink::on_text(const TextRun& run) {
    TextRun copy = run;
    convert(copy.fill);
    convert(copy.stroke);
    inner_.on_text(copy);
}

void GraySink::on_image(const PlacedImage& image) {
    PlacedImage copy = image;
    convert(copy.paint);
    if (copy.encoding == static_cast<int>(FilterKind::dct) && !copy.encoded.empty()) {
        DecodedRgba decoded = decode_jpeg_rgba(copy.encoded);
        if (decoded.width > 0 && decoded.height > 0) {
            copy.pixels = std::move(decoded.pixels);
            copy.width = decoded.width;
            copy.height = decoded.height;
            // Encoding 0 marks raw pixels, which lets the block below gray what was just decoded.
            copy.encoding = 0;
            copy.encoded.clear();
        } else {
            inner_.on_notice("A PDF image could not be made gray and kept its colors.");
        }
    }
    if (copy.encoding == 0 && copy.pixels.size() >= 4) {
        // Steps over whole RGBA pixels and leaves the alpha byte alone.
        for (std::size_t i = 0; i + 3 < copy.pixels.size(); i += 4) {
            const std::uint8_t v = gray_value(copy.pixels[i], copy.pixels[i + 1], copy.pixels[i + 2]);
            copy.pixels[i] = copy.pixels[i + 1] = copy.pixels[i + 2] = v;
        }
    }
    inner_.on_image(copy);
}

void GraySink::on_shading(std::shared_ptr<const ResolvedShading> shading, const VectorPath& clip) {
    inner_.on_shading(shading ? gray_shading(*shading) : nullptr, clip);
}

}  // namespace velmor::pdf
