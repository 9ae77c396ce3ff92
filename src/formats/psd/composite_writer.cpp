/*
 * Makes the merged picture of a document and serialises it as planes. A composite comes either
 * from the single layer that document_alpha_mask_layer accepts, whose samples need no compositing,
 * or from the compositor. Both routes exist at 8 bits, working on bytes, and at a deep depth,
 * where rows pass through float buffers. The writers take interleaved pixels, two of them with
 * ready-made extra planes as well, separate the channels, and check format and sizes before the
 * first byte goes out.
 */
#include "formats/psd/composite_writer.h"

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/channel_compression_p.h"
#include "render/compositor.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace velmor::psd {

namespace {

[[noreturn]] void throw_not_rgb8() {
    throw std::runtime_error("PSD composite export requires RGB8 pixels");
}

[[noreturn]] void throw_plane_size() {
    throw std::runtime_error("PSD saved channel dimensions do not match the document");
}

// Each factor is widened before the product, because int would overflow on large canvases: 50000 ×
// 50000 is 2,500,000,000, above the 32-bit int limit of 2,147,483,647.
std::size_t pixel_count(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The one layer that carries the document's transparency as its mask.
const Layer* document_alpha_mask_layer(const Document& document, bool deep) {
    // With deep set, just the depth tests are dropped: the mask must still have one channel and
    // the layer three or four. The other conditions hold on both routes, so a non-null result lets
    // callers read the mask and the canvas-sized pixels without further checks.
    const std::vector<Layer>& layers = document.layers();
    if (layers.size() != 1) {
        return nullptr;
    }
    const Layer& layer = layers.front();
    if (layer.kind() != LayerKind::pixel || !layer.children().empty()) {
        return nullptr;
    }
    if (!layer_mask_is_document_alpha(layer) || !layer.mask() || layer.mask()->disabled) {
        return nullptr;
    }
    const LayerMask& mask = *layer.mask();
    if (mask.pixels.empty() || mask.pixels.format().channel_count != 1) {
        return nullptr;
    }
    // document_alpha_composite copies mask bytes as they are, so a mask of another depth has to be
    // turned down here; the deep route converts samples while loading rows.
    if (!deep && mask.pixels.format() != PixelFormat::gray8()) {
        return nullptr;
    }
    const PixelBuffer& pixels = layer.pixels();
    if (pixels.width() != document.width() || pixels.height() != document.height()) {
        return nullptr;
    }
    const PixelFormat format = pixels.format();
    if (deep) {
        if (format.channel_count != 3 && format.channel_count != 4) {
            return nullptr;
        }
    } else if (format != PixelFormat::rgb8() && format != PixelFormat::rgba8()) {
        return nullptr;
    }
    return &layer;
}

std::vector<std::uint8_t> narrowed_plane(const PixelBuffer& gray) {
    const PixelBuffer narrow = convert_pixel_buffer_depth(gray, BitDepth::u8, SampleKind::coverage);
    const std::span<const std::uint8_t> bytes = narrow.data();
    return {bytes.begin(), bytes.end()};
}

// The channel count is tied to the colour model, so RGB with a fourth channel is refused;
// transparency has to arrive as an extra plane.
bool accepted_8bit_format(PixelFormat format) noexcept {
    if (format.depth != BitDepth::u8) {
        return false;
    }
    switch (format.color_model) {
    case ColorMode::rgb:
    case ColorMode::lab:
        return format.channel_count == 3;
    case ColorMode::cmyk:
        return format.channel_count == 4;
    case ColorMode::gray:
        return format.channel_count == 1;
    }
    return false;
}

// The casts lose nothing, since append_even_row has already refused lengths that do not fit the
// field.
void write_row_count(BigEndianWriter& writer, std::size_t length, bool psb) {
    if (psb) {
        writer.write_u32(static_cast<std::uint32_t>(length));
    } else {
        writer.write_u16(static_cast<std::uint16_t>(length));
    }
}

// Appends one row's PackBits to `data` made even, and its length to `counts`.
void append_even_row(std::span<const std::uint8_t> row, bool psb, std::vector<std::uint8_t>& data,
                     std::vector<std::size_t>& counts) {
    const std::size_t begin = data.size();
    append_packbits_row(row, data);
    // A PackBits repeat takes 2 bytes and a literal of n bytes takes n + 1, so an odd row must
    // hold a literal of even length. Cutting a literal in two adds one header byte: 4 literal
    // bytes take 5, and as two literals they take 6.
    if ((data.size() - begin) % 2 != 0) {
        split_first_long_literal(data, begin);
    }
    const std::size_t length = data.size() - begin;
    // Checked after the split, which may add a byte. The limit is the largest count the field can
    // hold: 65,152 bytes without repeats need at least 509 × 129 = 65,661 bytes, too many for a
    // PSD row.
    const std::size_t limit = psb ? 0xFFFFFFFFu : 0xFFFFu;
    if (length > limit) {
        throw std::runtime_error("PSD PackBits row is too large");
    }
    counts.push_back(length);
}

}  // namespace

std::optional<DocumentAlphaComposite> document_alpha_composite(const Document& document) {
    const Layer* layer = document_alpha_mask_layer(document, false);
    if (layer == nullptr) {
        return std::nullopt;
    }
    const int width = document.width();
    const int height = document.height();
    const PixelBuffer& source = layer->pixels();
    const std::size_t stride = source.format().channel_count;

    DocumentAlphaComposite composite;
    composite.pixels = PixelBuffer(width, height, PixelFormat::rgb8());
    const std::uint8_t* from = source.data().data();
    std::uint8_t* to = composite.pixels.data().data();
    const std::size_t count = pixel_count(width, height);
    // The source step is 3 or 4 bytes, so a fourth layer channel is left out of the result. With a
    // step of 4, pixel 2 goes from source bytes 8 to 10 into target bytes 6 to 8.
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(to + 3 * i, from + stride * i, 3);
    }

    const LayerMask& mask = *layer->mask();
    // The default goes everywhere first and the mask rows then overwrite their part. The plane
    // stays even if each value is 255, unlike in merged_flatten_composite.
    composite.alpha.assign(count, mask.default_color);
    // The rectangle uses the size of the stored mask pixels, so the copies stay inside their rows.
    // A 6-wide mask at x = -2 on a 10-wide canvas is placed at x = 0 with width 4, and each row is
    // read from mask column 2.
    const Rect placed = intersect_rect(Rect{mask.bounds.x, mask.bounds.y, mask.pixels.width(), mask.pixels.height()},
                                       Rect::from_size(width, height));
    if (!placed.empty()) {
        for (int y = placed.y; y < placed.y + placed.height; ++y) {
            const std::uint8_t* row = mask.pixels.row(y - mask.bounds.y).data() + (placed.x - mask.bounds.x);
            std::memcpy(composite.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(placed.x),
                        row, static_cast<std::size_t>(placed.width));
        }
    }
    composite.alpha_name = kDocumentAlphaName;
    return composite;
}

DocumentAlphaComposite merged_flatten_composite(const Document& document) {
    DocumentAlphaComposite composite;
    std::vector<std::uint8_t> coverage;
    composite.pixels = Compositor{}.flatten_rgb8(document, &coverage);
    // One value below 255 is enough to keep the plane; otherwise alpha stays empty and alpha_name
    // keeps its default.
    const bool translucent = std::any_of(coverage.begin(), coverage.end(), [](std::uint8_t v) { return v != 255; });
    if (translucent) {
        composite.alpha = std::move(coverage);
        composite.alpha_name = kMergedTransparencyName;
    }
    return composite;
}

std::optional<DeepDocumentComposite> deep_document_alpha_composite(const Document& document, BitDepth depth) {
    const Layer* layer = document_alpha_mask_layer(document, true);
    if (layer == nullptr) {
        return std::nullopt;
    }
    const int width = document.width();
    const int height = document.height();
    const DeepDomain domain = deep_domain_for(depth);
    const LayerMask& mask = *layer->mask();
    const int mask_width = mask.pixels.width();
    const int mask_height = mask.pixels.height();
    // The overlap of mask and canvas columns is the same for each row. A mask wholly to one side
    // gives a first column at or past the end, which the row test below rejects before a subspan
    // or count is formed from it.
    const int first_column = std::max(mask.bounds.x, 0);
    const int end_column = std::min(mask.bounds.x + mask_width, width);

    DeepDocumentComposite composite;
    composite.pixels = PixelBuffer(width, height, with_bit_depth(PixelFormat::rgb8(), depth));
    composite.alpha = PixelBuffer(width, height, with_bit_depth(PixelFormat::gray8(), depth));
    std::vector<float> rgba(static_cast<std::size_t>(width) * 4);
    std::vector<float> coverage(static_cast<std::size_t>(width));
    const float outside = static_cast<float>(mask.default_color);
    for (int y = 0; y < height; ++y) {
        load_rgba_row(layer->pixels(), y, 0, width, domain, rgba);
        store_rgba_row(composite.pixels, y, 0, width, domain, rgba);
        // The buffer is reused, so without this fill a row below the mask would keep the mask
        // values of an earlier row.
        std::fill(coverage.begin(), coverage.end(), outside);
        const int mask_row = y - mask.bounds.y;
        if (mask_row >= 0 && mask_row < mask_height && first_column < end_column) {
            load_coverage_row(mask.pixels, mask_row, first_column - mask.bounds.x, end_column - first_column,
                              std::span<float>(coverage).subspan(static_cast<std::size_t>(first_column)));
        }
        store_coverage_row(composite.alpha, y, 0, width, coverage);
    }
    composite.alpha_bytes = narrowed_plane(composite.alpha);
    composite.alpha_name = kDocumentAlphaName;
    return composite;
}

DeepDocumentComposite deep_merged_flatten_composite(const Document& document, BitDepth depth) {
    const PixelBuffer flat = Compositor{}.flatten_rgba_deep(document);
    const int width = flat.width();
    const int height = flat.height();
    const DeepDomain domain = deep_domain_for(depth);

    DeepDocumentComposite composite;
    composite.pixels = PixelBuffer(width, height, with_bit_depth(PixelFormat::rgb8(), depth));
    // Filled as the rows go by, since whether the plane is needed is known after the last row.
    composite.alpha = PixelBuffer(width, height, with_bit_depth(PixelFormat::gray8(), depth));
    std::vector<float> rgba(static_cast<std::size_t>(width) * 4);
    std::vector<float> coverage(static_cast<std::size_t>(width));
    bool translucent = false;
    for (int y = 0; y < height; ++y) {
        load_rgba_row(flat, y, 0, width, domain, rgba);
        store_rgba_row(composite.pixels, y, 0, width, domain, rgba);
        for (std::size_t x = 0; x < coverage.size(); ++x) {
            coverage[x] = rgba[4 * x + 3];
            translucent = translucent || coverage[x] < 255.0f;
        }
        store_coverage_row(composite.alpha, y, 0, width, coverage);
    }
    if (translucent) {
        composite.alpha_bytes = narrowed_plane(composite.alpha);
        composite.alpha_name = kMergedTransparencyName;
    } else {
        // Back to 0 × 0, so a canvas-sized plane of full coverage is not passed on.
        composite.alpha = PixelBuffer{};
    }
    return composite;
}

void write_rgb8_image_data(BigEndianWriter& writer, const PixelBuffer& pixels, bool psb) {
    if (pixels.format() != PixelFormat::rgb8()) {
        throw_not_rgb8();
    }
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t count = pixel_count(width, height);
    // Red, green and blue planes follow each other: with 4 pixels, the green of pixel 1 moves from
    // index 4 to index 4 + 1 = 5.
    std::vector<std::uint8_t> planar(3 * count);
    const std::uint8_t* from = pixels.data().data();
    for (std::size_t i = 0; i < count; ++i) {
        planar[i] = from[3 * i];
        planar[count + i] = from[3 * i + 1];
        planar[2 * count + i] = from[3 * i + 2];
    }
    const std::vector<std::uint8_t> rle = encode_packbits_rows(planar, width, height, 3, psb, true);
    if (rle.size() < planar.size()) {
        writer.write_u16(kCompressionRle);
        writer.write_bytes(rle);
    } else {
        writer.write_u16(kCompressionRaw);
        writer.write_bytes(planar);
    }
}

void write_rgb8_image_data_with_extra_channels(BigEndianWriter& writer, const PixelBuffer& pixels,
                                               std::span<const std::span<const std::uint8_t>> extra_planes, bool psb) {
    if (!accepted_8bit_format(pixels.format())) {
        throw_not_rgb8();
    }
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t count = pixel_count(width, height);
    // Done before anything is written, and needed by the row loop below, whose subspan calls rely
    // on height full rows.
    for (const std::span<const std::uint8_t> plane : extra_planes) {
        if (plane.size() != count) {
            throw_plane_size();
        }
    }
    const std::size_t channels = pixels.format().channel_count;
    const std::size_t row_width = static_cast<std::size_t>(width);
    const std::uint8_t* interleaved = pixels.data().data();

    // Row lengths are collected apart from the packed bytes because the section stores the whole
    // table of counts ahead of the first row.
    std::vector<std::size_t> counts;
    counts.reserve((channels + extra_planes.size()) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> row(row_width);
    for (std::size_t c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            // First sample of channel c in row y; the next ones lie channels bytes apart. For RGB
            // 10 pixels wide, row 2 of green starts at 2 × 10 × 3 + 1 = 61.
            const std::uint8_t* source = interleaved + static_cast<std::size_t>(y) * row_width * channels + c;
            for (std::size_t x = 0; x < row_width; ++x) {
                row[x] = source[x * channels];
            }
            append_even_row(row, psb, data, counts);
        }
    }
    for (const std::span<const std::uint8_t> plane : extra_planes) {
        for (int y = 0; y < height; ++y) {
            append_even_row(plane.subspan(static_cast<std::size_t>(y) * row_width, row_width), psb, data, counts);
        }
    }

    const std::size_t raw_size = (channels + extra_planes.size()) * count;
    // The table costs 2 bytes a row in PSD and 4 in PSB. An RGB image of 100 × 10 with one extra
    // plane has 40 rows and 4000 raw bytes, so in PSD the packed data must stay below 4000 - 80 =
    // 3920.
    if (counts.size() * (psb ? 4 : 2) + data.size() < raw_size) {
        writer.write_u16(kCompressionRle);
        for (const std::size_t length : counts) {
            write_row_count(writer, length, psb);
        }
        writer.write_bytes(data);
        return;
    }
    // No planar copy was kept, so the channels are separated a second time, row by row.
    writer.write_u16(kCompressionRaw);
    for (std::size_t c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* source = interleaved + static_cast<std::size_t>(y) * row_width * channels + c;
            for (std::size_t x = 0; x < row_width; ++x) {
                row[x] = source[x * channels];
            }
            writer.write_bytes(row);
        }
    }
    for (const std::span<const std::uint8_t> plane : extra_planes) {
        writer.write_bytes(plane);
    }
}

void write_deep_image_data(BigEndianWriter& writer, const PixelBuffer& pixels,
                           std::span<const std::vector<std::uint8_t>> extra_planes, BitDepth depth, bool psb) {
    if ((depth != BitDepth::u16 && depth != BitDepth::f32) || pixels.format().depth != depth) {
        throw std::invalid_argument("PSD deep composite pixels must match the written depth");
    }
    const int width = pixels.width();
    const int height = pixels.height();
    const std::size_t sample_bytes = bytes_per_channel(depth);
    // Sizes here count bytes, not samples: 100 × 10 pixels at 16 bits make 2000.
    const std::size_t plane_bytes = pixel_count(width, height) * sample_bytes;
    for (const std::vector<std::uint8_t>& plane : extra_planes) {
        if (plane.size() != plane_bytes) {
            throw_plane_size();
        }
    }
    const std::size_t channels = pixels.format().channel_count;
    const std::size_t planes = channels + extra_planes.size();
    std::vector<std::uint8_t> all;
    all.reserve(planes * plane_bytes);
    for (std::size_t c = 0; c < channels; ++c) {
        const std::vector<std::uint8_t> plane = big_endian_plane(pixels, c);
        all.insert(all.end(), plane.begin(), plane.end());
    }
    for (const std::vector<std::uint8_t>& plane : extra_planes) {
        all.insert(all.end(), plane.begin(), plane.end());
    }
    // PackBits works on bytes, so a 16-bit row is passed as width * 2 bytes. 32-bit data, and
    // 16-bit data that does not shrink, fall through to the raw write.
    if (depth == BitDepth::u16) {
        const std::vector<std::uint8_t> rle =
            encode_packbits_rows(all, width * 2, height, checked_u16(planes, "composite channel count"), psb, true);
        if (rle.size() < all.size()) {
            writer.write_u16(kCompressionRle);
            writer.write_bytes(rle);
            return;
        }
    }
    writer.write_u16(kCompressionRaw);
    writer.write_bytes(all);
}

}  // namespace velmor::psd
