/*
 * Writes a document as an ICO or CUR file with one image for each selected size. If the layers
 * form a clean set of icon sizes, a matching layer supplies its pixels directly; for other sizes
 * the document is flattened once and fitted into the square. Each image is encoded before the
 * directory is written, because the directory records byte lengths and offsets. Cursor hotspots
 * are scaled from the size they were given for to the size of each entry.
 */
#include "formats/ico/ico_codec.h"
#include "formats/ico/ico_png_hooks_p.h"

#include "core/color/blend_if.h"
#include "core/process/parallel_rows.h"
#include "core/vector/vector_content.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/little_endian_stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace velmor::ico {

namespace {

// One encoded image waiting for its directory record. The size is the side of the square in
// pixels, and the bytes are a PNG stream or a bitmap.
struct PendingEntry {
    int size = 0;
    std::vector<std::uint8_t> bytes;
};

// Accepts a layer whose raw pixels are exactly what it shows: square, at the origin, named after
// its size and without masks, styles, blending or reduced opacity. Visibility is not tested, since
// the reader hides every layer but the last. The side is set even when the answer is false.
[[nodiscard]] bool is_plain_size_layer(const Layer& layer, int& side) {
    const PixelBuffer& pixels = layer.pixels();
    const PixelFormat format = pixels.format();
    const bool known_samples = format.depth == BitDepth::u8 &&
                               ((format.color_model == ColorMode::rgb && (format.channel_count == 3 || format.channel_count == 4)) ||
                                (format.color_model == ColorMode::gray && (format.channel_count == 1 || format.channel_count == 2)));
    side = pixels.width();
    return layer.kind() == LayerKind::pixel && side >= 1 && side <= 256 && pixels.height() == side &&
           layer.name() == std::to_string(side) + "x" + std::to_string(side) && layer.bounds() == Rect{0, 0, side, side} &&
           known_samples && layer.children().empty() && !layer.mask().has_value() && layer.vector_mask() == nullptr &&
           !layer_pixels_are_procedural(layer) && !layer.clipped() && layer.opacity() == 1.0f &&
           layer.fill_opacity() == 1.0f && layer.blend_mode() == BlendMode::normal && layer.layer_style().empty() &&
           layer.restricted_channels() == 0 &&
           !blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_blending_ranges());
}

[[nodiscard]] std::uint8_t rounded_byte(double value) noexcept {
    // Clamping comes before the cast, because converting a double outside the range of a byte is
    // undefined.
    return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// The source fitted into an S × S square, centred, the rest transparent.
RgbaImage fit_square(const RgbaImage& source, int side, bool nearest) {
    RgbaImage out{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, 0)};
    const int sw = source.width;
    const int sh = source.height;
    // The longer side fills the square. A 100 by 40 source at side 16 has scale 0.16, so it
    // becomes 16 by 6 and starts at row 5.
    const double scale = static_cast<double>(side) / std::max(sw, sh);
    // A very thin source would round to nothing, as 1000 by 1 does at side 16, so at least one
    // pixel is kept.
    const int dw = std::max(1, static_cast<int>(std::lround(scale * sw)));
    const int dh = std::max(1, static_cast<int>(std::lround(scale * sh)));
    const int left = (side - dw) / 2;
    const int top = (side - dh) / 2;
    const auto source_pixel = [&](int x, int y) {
        return source.pixels.data() + (static_cast<std::size_t>(y) * sw + x) * 4;
    };
    // Each band writes only its own target rows and only reads the source, so the bands need no
    // locking.
    parallel_for_row_bands(dh, 16, 8, [&](int begin, int end) {
        for (int dy = begin; dy < end; ++dy) {
            std::uint8_t* row = out.pixels.data() + (static_cast<std::size_t>(top + dy) * side + left) * 4;
            for (int dx = 0; dx < dw; ++dx) {
                std::uint8_t* target = row + static_cast<std::size_t>(dx) * 4;
                if (nearest) {
                    // Samples at the centre of the target pixel: shrinking 4 columns to 2 picks
                    // columns 1 and 3.
                    const int sx = std::clamp(static_cast<int>((dx + 0.5) * sw / dw), 0, sw - 1);
                    const int sy = std::clamp(static_cast<int>((dy + 0.5) * sh / dh), 0, sh - 1);
                    std::copy_n(source_pixel(sx, sy), 4, target);
                    continue;
                }
                // The target pixel is mapped back to a rectangle in the source, and each source
                // pixel counts by the area it shares with it. Shrinking 3 columns to 2, the first
                // target covers 0 to 1.5 and takes column 0 with weight 1 and column 1 with weight
                // 0.5.
                const double x0 = static_cast<double>(dx) * sw / dw;
                const double x1 = static_cast<double>(dx + 1) * sw / dw;
                const double y0 = static_cast<double>(dy) * sh / dh;
                const double y1 = static_cast<double>(dy + 1) * sh / dh;
                double weight = 0;
                double alpha = 0;
                double color[3] = {0, 0, 0};
                // The limit to the source size guards against x1 being rounded slightly above the
                // edge, which would read one column too far.
                const int last_x = std::min(sw, static_cast<int>(std::ceil(x1)));
                const int last_y = std::min(sh, static_cast<int>(std::ceil(y1)));
                for (int sy = static_cast<int>(std::floor(y0)); sy < last_y; ++sy) {
                    const double wy = std::min(sy + 1.0, y1) - std::max(static_cast<double>(sy), y0);
                    for (int sx = static_cast<int>(std::floor(x0)); sx < last_x; ++sx) {
                        const double w = (std::min(sx + 1.0, x1) - std::max(static_cast<double>(sx), x0)) * wy;
                        const std::uint8_t* p = source_pixel(sx, sy);
                        weight += w;
                        alpha += p[3] * w;
                        for (int c = 0; c < 3; ++c) {
                            // Colour is weighted by alpha so that hidden colours do not bleed in.
                            // Opaque red beside an equal share of transparent black gives pure red
                            // with alpha 128, not dark red.
                            color[c] += p[c] * (p[3] * w);
                        }
                    }
                }
                // A fully transparent area is left at the zeros the buffer started with, which
                // also avoids dividing by a zero alpha.
                if (weight > 0 && alpha / weight > 0) {
                    for (int c = 0; c < 3; ++c) {
                        target[c] = rounded_byte(color[c] / alpha);
                    }
                    target[3] = rounded_byte(alpha / weight);
                }
            }
        }
    });
    return out;
}

// Takes a square image only, as the width serves for both sides. The result is a 40-byte header,
// BGRA rows from the bottom up and a one-bit mask, the layout decode_bitmap reads.
std::vector<std::uint8_t> bitmap_entry(const RgbaImage& image) {
    const int side = image.width;
    const std::size_t s = static_cast<std::size_t>(side);
    const std::size_t mask_stride = (s + 31) / 32 * 4;
    LittleEndianWriter out;
    out.bytes().reserve(40 + s * s * 4 + mask_stride * s);
    out.write_u32(40);
    out.write_i32(side);
    // The height covers colour rows and mask rows together, which is how the reader knows that a
    // mask follows.
    out.write_i32(2 * side);
    out.write_u16(1);
    out.write_u16(32);
    out.write_u32(0);
    // Counts colour and mask without the header. At side 16 a mask row takes 4 bytes and a colour
    // row 64, so this is 68 * 16 = 1088.
    out.write_u32(static_cast<std::uint32_t>((mask_stride + 4 * s) * s));
    for (int i = 0; i < 4; ++i) {
        out.write_u32(0);
    }
    for (std::size_t y = s; y-- > 0;) {
        const std::uint8_t* p = image.pixels.data() + y * s * 4;
        for (std::size_t x = 0; x < s; ++x, p += 4) {
            out.write_u8(p[2]);
            out.write_u8(p[1]);
            out.write_u8(p[0]);
            out.write_u8(p[3]);
        }
    }
    std::vector<std::uint8_t> mask_row(mask_stride);
    for (std::size_t y = s; y-- > 0;) {
        std::fill(mask_row.begin(), mask_row.end(), std::uint8_t{0});
        const std::uint8_t* p = image.pixels.data() + y * s * 4;
        for (std::size_t x = 0; x < s; ++x) {
            // The mask has just one bit, so alpha below 128 counts as transparent. It matters for
            // a fully transparent image: the reader ignores alpha that is zero throughout and
            // would show the image as opaque without these bits.
            if (p[x * 4 + 3] < 128) {
                mask_row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
        out.write_bytes(mask_row);
    }
    return std::move(out.bytes());
}

// Moves a coordinate from one icon size to another: 10 at size 32 becomes 5 at size 16. The clamp
// keeps it inside the image, so 32 at size 32 gives 15, not 16.
[[nodiscard]] std::uint16_t scaled_hotspot(int value, int side, int reference) noexcept {
    const long scaled = std::lround(static_cast<double>(side) * value / reference);
    return static_cast<std::uint16_t>(std::clamp<long>(scaled, 0, side - 1));
}

}  // namespace

// Expects 8-bit interleaved samples. One or two channels are grey with optional alpha, three or
// more are colour, and a missing alpha becomes 255. If the data is shorter than the size implies,
// the remaining pixels stay transparent black.
RgbaImage rgba_from_pixels(const PixelBuffer& pixels) {
    RgbaImage image{pixels.width(), pixels.height(), {}};
    const std::size_t channels = pixels.format().channel_count;
    const std::span<const std::uint8_t> data = pixels.data();
    const std::size_t count = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    image.pixels.resize(count * 4);
    for (std::size_t i = 0; i < count && (i + 1) * channels <= data.size(); ++i) {
        const std::uint8_t* p = data.data() + i * channels;
        std::uint8_t* out = image.pixels.data() + i * 4;
        if (channels <= 2) {
            out[0] = out[1] = out[2] = p[0];
            out[3] = channels == 2 ? p[1] : 255;
        } else {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out[3] = channels >= 4 ? p[3] : 255;
        }
    }
    return image;
}

// All or nothing: a single layer that does not qualify, or two of the same side, gives an empty
// map, and the caller then flattens. The document must also be as large as the largest layer. The
// pointers do not own the layers, so the map must not outlive them.
std::map<int, const Layer*> icon_size_layers(const Document& document) {
    std::map<int, const Layer*> sizes;
    for (const Layer& layer : document.layers()) {
        int side = 0;
        if (!is_plain_size_layer(layer, side) || !sizes.emplace(side, &layer).second) {
            return {};
        }
    }
    if (sizes.empty() || document.width() != sizes.rbegin()->first || document.height() != sizes.rbegin()->first) {
        return {};
    }
    return sizes;
}

// Accepts exactly "x,y", such as "5,7". A space, trailing text or a number too large for int gives
// no hotspot. Negative numbers do parse and are clamped later by scaled_hotspot.
std::optional<std::pair<int, int>> cursor_hotspot(const Layer& layer) {
    const auto found = layer.metadata().find(kHotspotKey);
    if (found == layer.metadata().end()) {
        return std::nullopt;
    }
    const std::string& text = found->second;
    const char* const end = text.data() + text.size();
    int x = 0;
    int y = 0;
    const auto first = std::from_chars(text.data(), end, x);
    if (first.ec != std::errc() || first.ptr == end || *first.ptr != ',') {
        return std::nullopt;
    }
    const auto second = std::from_chars(first.ptr + 1, end, y);
    if (second.ec != std::errc() || second.ptr != end) {
        return std::nullopt;
    }
    return std::make_pair(x, y);
}

std::vector<std::uint8_t> DocumentIo::write(const Document& document, const WriteOptions& options) {
    std::vector<int> sides;
    for (const int side : options.sizes) {
        // Sizes out of range and repeats are dropped without an error; only an empty result is
        // one.
        if (side >= 1 && side <= 256 && std::find(sides.begin(), sides.end(), side) == sides.end()) {
            sides.push_back(side);
        }
    }
    std::sort(sides.begin(), sides.end());
    if (sides.empty()) {
        throw std::runtime_error("No icon sizes selected");
    }
    // The hotspot in the options is measured at the largest selected size, and smaller entries
    // scale from there.
    const int reference = sides.back();
    const std::map<int, const Layer*> layers = icon_size_layers(document);
    const PngEncoder encoder = installed_png_encoder();

    std::optional<RgbaImage> flattened;
    std::vector<PendingEntry> entries;
    for (const int side : sides) {
        RgbaImage image;
        if (const auto found = layers.find(side); found != layers.end()) {
            image = rgba_from_pixels(found->second->pixels());
        } else {
            // Flattening is put off until a size has no layer of its own, and the result is reused
            // for later sizes.
            if (!flattened) {
                flattened = rgba_from_pixels(flatten_document_rgba8(document));
            }
            image = flattened->width == side && flattened->height == side ? *flattened
                                                                          : fit_square(*flattened, side, options.nearest);
        }
        // Only the 256 size is stored as PNG, and only with an encoder installed; otherwise it is
        // written as a bitmap like the rest.
        entries.push_back({side, side >= 256 && encoder != nullptr ? encoder(image) : bitmap_entry(image)});
    }

    LittleEndianWriter out;
    out.write_u16(0);
    out.write_u16(options.cursor ? 2 : 1);
    out.write_u16(static_cast<std::uint16_t>(entries.size()));
    // Image data starts behind the 6-byte header and the 16-byte records, so two entries start at
    // 38. If the first is a size 16 bitmap of 1128 bytes, the second starts at 1166.
    std::uint64_t offset = 6 + 16 * entries.size();
    for (const PendingEntry& entry : entries) {
        // A byte cannot hold 256, so that size is written as 0.
        const std::uint8_t side_byte = entry.size >= 256 ? 0 : static_cast<std::uint8_t>(entry.size);
        out.write_u8(side_byte);
        out.write_u8(side_byte);
        out.write_u8(0);
        out.write_u8(0);
        if (options.cursor) {
            int x = options.hotspot_x;
            int y = options.hotspot_y;
            int from = reference;
            if (options.layer_hotspots && !layers.empty()) {
                const auto found = layers.find(entry.size);
                // Without a layer of this size the largest layer supplies the hotspot, which is
                // then scaled from that layer's side. The map is known not to be empty here, so
                // rbegin is valid.
                const auto& [layer_side, layer] = found != layers.end() ? *found : *layers.rbegin();
                if (const auto hotspot = cursor_hotspot(*layer)) {
                    x = hotspot->first;
                    y = hotspot->second;
                    from = layer_side;
                }
            }
            out.write_u16(scaled_hotspot(x, entry.size, from));
            out.write_u16(scaled_hotspot(y, entry.size, from));
        } else {
            out.write_u16(1);
            out.write_u16(32);
        }
        if (entry.bytes.size() > UINT32_MAX || offset > UINT32_MAX) {
            throw std::runtime_error("ICO file is too large to write");
        }
        out.write_u32(static_cast<std::uint32_t>(entry.bytes.size()));
        out.write_u32(static_cast<std::uint32_t>(offset));
        offset += entry.bytes.size();
    }
    // The images must follow in the order of the directory loop, since its offsets were summed in
    // that order.
    for (const PendingEntry& entry : entries) {
        out.write_bytes(entry.bytes);
    }
    return std::move(out.bytes());
}

void DocumentIo::write_file(const Document& document, const std::filesystem::path& path, const WriteOptions& options) {
    formats::write_file_bytes(path, write(document, options), "ICO");
}

}  // namespace velmor::ico
