/*
 * Turns the records of a pattern block into RGBA tiles. parse_patterns_block walks the payload and
 * hands each record to parse_single_pattern, which reads the header, walks the channel list,
 * decodes the wanted arrays into planes through read_array and then merges the planes pixel by
 * pixel. Two outcomes without a tile are kept apart: a record that cannot be decoded gives nullopt
 * with the reader moved past it, so the walk goes on, while a malformed record or an exhausted
 * budget throws and ends the walk. The optional budget carries over from record to record.
 */
#include "formats/psd/patterns_block.h"
#include "formats/psd/patterns_block_p.h"

#include "core/color/icc_transform.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/descriptor.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace velmor::psd {

namespace {

// Side and area are limited separately, because 30000 by 30000 passes the side limit and would
// still ask for 900,000,000 samples.
constexpr std::uint32_t kMaxSide = 30000;
constexpr std::uint64_t kMaxPixels = 67108864;
constexpr std::uint32_t kMaxChannels = 64;

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// Compares against the distance to the maximum instead of adding first, since the unsigned sum
// would wrap to a small number and shrink the budget.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// The check comes before the subtraction, so a refused amount leaves the balance as it was and the
// unsigned counter cannot wrap around.
void spend(std::uint64_t& left, std::uint64_t amount) {
    if (left < amount) {
        throw PatternBudgetExceeded();
    }
    left -= amount;
}

using Plane = PatternPlane;

// One written array whose header the reader stands on; `end` is the array's end.
Plane read_array(BigEndianReader& reader, std::size_t end, PatternDecodeBudget* budget) {
    reader.skip(4);  // the first depth; the second decides
    // The edges are signed, so a rectangle may start at negative coordinates; the order in the
    // file is top, left, bottom, right.
    const std::int32_t top = static_cast<std::int32_t>(reader.read_u32());
    const std::int32_t left = static_cast<std::int32_t>(reader.read_u32());
    const std::int32_t bottom = static_cast<std::int32_t>(reader.read_u32());
    const std::int32_t right = static_cast<std::int32_t>(reader.read_u32());
    const std::uint16_t depth = reader.read_u16();
    const std::uint8_t compression = reader.read_u8();
    // The subtraction is done in 64 bits because two extreme 32-bit edges would overflow an int32.
    // An empty or reversed rectangle shows up here as a size below 1.
    const std::int64_t width = std::int64_t{right} - left;
    const std::int64_t height = std::int64_t{bottom} - top;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        fail("PSD pattern channel rectangle is invalid");
    }
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) {
        fail("PSD pattern channel has too many pixels");
    }
    if (depth != 8 && depth != 16) {
        fail("PSD pattern channel depth is unsupported");
    }
    // Charged once the size is known to be valid and before any sample is decoded, so an array
    // over the budget costs no decoding work.
    if (budget != nullptr) {
        spend(budget->samples_left, std::uint64_t(width) * std::uint64_t(height));
    }
    const std::size_t sample_bytes = depth / 8;
    const std::size_t row_bytes = std::size_t(width) * sample_bytes;
    // Unsigned, so the 23 header bytes read above must lie before `end`; parse_single_pattern
    // ensures this by refusing shorter arrays.
    const std::size_t available = end - reader.position();
    std::vector<std::uint8_t> raw;
    if (compression == 1) {
        if (available < 2 * std::size_t(height)) {
            fail("PSD pattern RLE table is truncated");
        }
        // The byte counts of all rows come first, two bytes each, followed by the packed rows. The
        // whole table therefore has to be read before the first row can be unpacked.
        std::vector<std::uint16_t> counts(static_cast<std::size_t>(height));
        for (std::uint16_t& count : counts) {
            count = reader.read_u16();
        }
        for (const std::uint16_t count : counts) {
            // Checked again for every row, because each row read moves the position and the counts
            // together may exceed what the array holds.
            if (count > end - reader.position()) {
                fail("PSD pattern RLE row is truncated");
            }
            const std::vector<std::uint8_t> row = decode_packbits(reader.read_span(count), row_bytes);
            raw.insert(raw.end(), row.begin(), row.end());
        }
    } else if (compression == 0) {
        if (available < row_bytes * std::size_t(height)) {
            fail("PSD pattern channel data is truncated");
        }
        const std::span<const std::uint8_t> data = reader.read_span(row_bytes * std::size_t(height));
        raw.assign(data.begin(), data.end());
    } else {
        fail("PSD pattern compression mode is unsupported");
    }

    Plane plane;
    plane.top = top;
    plane.left = left;
    plane.width = static_cast<std::int32_t>(width);
    plane.height = static_cast<std::int32_t>(height);
    plane.present = true;
    if (depth == 8) {
        plane.samples = std::move(raw);
    } else {
        // 16-bit pattern samples use the scale 0 to 32768.
        plane.samples.resize(raw.size() / 2);
        for (std::size_t i = 0; i < plane.samples.size(); ++i) {
            const std::uint32_t v = (std::uint32_t{raw[2 * i]} << 8) | raw[2 * i + 1];
            // Adding 16384, half of the divisor, rounds to nearest: 16384 gives (16384 * 255 +
            // 16384) / 32768 = 128. The value 32768 gives 255, and larger ones, which two bytes
            // can hold, are clamped to 255 so that the cast does not wrap them.
            plane.samples[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>((v * 255 + 16384) / 32768, 255));
        }
    }
    // Leaves the reader exactly at the array's end even when bytes remain after the samples, so
    // the next channel slot is read from the right place.
    if (reader.position() < end) {
        reader.skip(end - reader.position());
    }
    return plane;
}

}  // namespace

// Decodes without a budget, so only the side and pixel limits bound the size of the array.
PatternPlane read_pattern_array(BigEndianReader& reader, std::size_t end) {
    return read_array(reader, end, nullptr);
}

// Both products and the sum saturate, so a huge section size gives a huge budget and not a
// wrapped, tiny one. For 1,000,000 bytes the result is 67,108,864 + 16,000,000 = 83,108,864 pixels
// and 415,544,320 samples. Five samples per pixel cover four color planes and alpha, each the size
// of the tile.
PatternDecodeBudget make_pattern_decode_budget(std::uint64_t section_bytes) noexcept {
    PatternDecodeBudget budget;
    const std::uint64_t scaled =
        section_bytes > std::numeric_limits<std::uint64_t>::max() / 16 ? std::numeric_limits<std::uint64_t>::max()
                                                                       : section_bytes * 16;
    budget.pixels_left = saturating_add(kMaxPixels, scaled);
    budget.samples_left = budget.pixels_left > std::numeric_limits<std::uint64_t>::max() / 5
                              ? std::numeric_limits<std::uint64_t>::max()
                              : budget.pixels_left * 5;
    return budget;
}

std::optional<PatternResource> parse_single_pattern(BigEndianReader& reader, const CmykToRgbTransform* transform,
                                                    bool* multichannel_extra, PatternDecodeBudget* budget) {
    const std::uint32_t length = reader.read_u32();
    if (length < 16 || length > reader.remaining()) {
        fail("PSD pattern length is invalid");
    }
    // The length does not count its own four bytes, so the end is measured from the position after
    // them.
    const std::size_t record_end = reader.position() + length;
    // Moves past what is left of the record and its padding to a multiple of four: a length of 21
    // is followed by 3 bytes, a length of 24 by none. The padding is capped at the remaining
    // bytes, so a last record without padding is still accepted. Every return without an exception
    // has to run this first, or the next record would be read from the wrong offset.
    const auto finish = [&]() {
        if (reader.position() < record_end) {
            reader.skip(record_end - reader.position());
        }
        const std::size_t pad = (4 - length % 4) % 4;
        reader.skip(std::min(pad, reader.remaining()));
    };

    const std::uint32_t version = reader.read_u32();
    const std::uint32_t mode = reader.read_u32();
    // The height precedes the width here.
    std::uint32_t height = reader.read_u16();
    std::uint32_t width = reader.read_u16();
    std::string name = read_descriptor_unicode_string(reader);
    const std::uint8_t id_length = reader.read_u8();
    const std::span<const std::uint8_t> id_bytes = reader.read_span(id_length);
    std::string id(id_bytes.begin(), id_bytes.end());
    // Trailing NUL bytes are not part of the id. An id made only of them becomes empty, and the
    // record then counts as not decodable.
    while (!id.empty() && id.back() == '\0') {
        id.pop_back();
    }
    std::array<std::uint8_t, 768> table{};
    // The color table is present only in this case and sits before the channel list, so it must be
    // consumed here for the list header to line up.
    if (version == 1 && mode == 2) {
        const std::span<const std::uint8_t> bytes = reader.read_span(768);
        std::copy(bytes.begin(), bytes.end(), table.begin());
    }
    const auto size_fits = [&] {
        return width != 0 && height != 0 && width <= kMaxSide && height <= kMaxSide &&
               std::uint64_t{width} * height <= kMaxPixels;
    };
    // Some writers leave the header's size 0 and give it only in the
    // channel list's rectangle.
    const bool sized_by_list = width == 0 || height == 0;
    const bool decodable = version == 1 && (mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 7) &&
                           (sized_by_list || size_fits()) && !id.empty();
    if (!decodable) {
        finish();
        return std::nullopt;
    }

    if (record_end - reader.position() < 8) {
        fail("PSD pattern VMA header is truncated");
    }
    const std::uint32_t list_version = reader.read_u32();
    const std::uint32_t list_length = reader.read_u32();
    // 20 bytes are the smallest list: four rectangle edges and the channel count.
    if (list_version != 3 || list_length < 20 || list_length > reader.remaining() ||
        list_length > record_end - reader.position()) {
        fail("PSD pattern VMA header is invalid");
    }
    const std::size_t list_end = reader.position() + list_length;
    const std::int32_t top = read_i32(reader);
    const std::int32_t left = read_i32(reader);
    const std::int32_t bottom = read_i32(reader);
    const std::int32_t right = read_i32(reader);
    // Both sides are taken from the rectangle, even if only one was 0 in the header. Edges 0, 0,
    // 64, 32 give height 64 and width 32; a side out of range becomes 0, which makes size_fits
    // fail and the record be skipped.
    if (sized_by_list) {
        const std::int64_t list_height = std::int64_t{bottom} - top;
        const std::int64_t list_width = std::int64_t{right} - left;
        height = list_height > 0 && list_height <= kMaxSide ? static_cast<std::uint32_t>(list_height) : 0;
        width = list_width > 0 && list_width <= kMaxSide ? static_cast<std::uint32_t>(list_width) : 0;
        if (!size_fits()) {
            reader.skip(list_end - reader.position());
            finish();
            return std::nullopt;
        }
    }
    // Charged before the tile is allocated. A record that later proves to have no color plane has
    // still used up its pixels.
    if (budget != nullptr) {
        spend(budget->pixels_left, std::uint64_t{width} * height);
    }
    const std::uint32_t channels = reader.read_u32();
    // This limit also keeps `channels + 2` below from wrapping around.
    if (channels > kMaxChannels) {
        fail("PSD pattern channel count is invalid");
    }
    const std::uint32_t color_planes = mode == 3 ? 3 : mode == 4 ? 4 : 1;
    std::array<Plane, 4> planes;
    Plane alpha;
    bool extra = false;
    std::uint32_t index = 0;
    // The list has two slots more than the channel count, and the last one, channels + 1, holds
    // the alpha. With mode 3 and 3 channels, slots 0 to 2 are color, slot 3 is skipped and slot 4
    // is alpha. Unwritten slots still advance the index, since `continue` runs the increment.
    for (; reader.position() < list_end && index < channels + 2; ++index) {
        if (list_end - reader.position() < 4) {
            fail("PSD pattern channel list is truncated");
        }
        if (reader.read_u32() == 0) {
            continue;
        }
        if (list_end - reader.position() < 4) {
            fail("PSD pattern channel length is truncated");
        }
        const std::uint32_t array_length = reader.read_u32();
        if (array_length == 0) {
            continue;
        }
        // 23 bytes are the array header that read_array consumes: depth 4, rectangle 16, second
        // depth 2 and compression 1.
        if (array_length < 23 || array_length > reader.remaining() || array_length > list_end - reader.position()) {
            fail("PSD pattern channel is truncated");
        }
        const std::size_t array_end = reader.position() + array_length;
        // Recorded before the skip below, because these arrays are noticed but not decoded; mode 7
        // takes its gray from slot 0 alone.
        if (mode == 7 && index >= 1 && index < channels) {
            extra = true;
        }
        // Skipped arrays are neither validated nor charged to the sample budget.
        if (index >= color_planes && index != channels + 1) {
            reader.skip(array_length);
            continue;
        }
        Plane plane = read_array(reader, array_end, budget);
        if (index < color_planes) {
            planes[index] = std::move(plane);
        } else {
            alpha = std::move(plane);
        }
    }
    // False when the list ended before the last slot; `extra` could then be incomplete and is not
    // reported.
    const bool walked_all = index >= channels + 2;
    if (reader.position() < list_end) {
        reader.skip(list_end - reader.position());
    }

    const bool any_color = std::any_of(planes.begin(), planes.begin() + color_planes,
                                       [](const Plane& p) { return p.present; });
    if (!any_color) {
        finish();
        return std::nullopt;
    }
    PixelBuffer pixels(static_cast<int>(width), static_cast<int>(height), PixelFormat::rgba8());
    std::span<std::uint8_t> data = pixels.data();
    for (std::int32_t y = 0; y < static_cast<std::int32_t>(height); ++y) {
        for (std::int32_t x = 0; x < static_cast<std::int32_t>(width); ++x) {
            // Each plane is placed by its own rectangle, and pixels outside it, or of an unwritten
            // plane, take the fallback given to at().
            std::uint8_t* px = data.data() + (std::size_t(y) * width + std::size_t(x)) * 4;
            if (mode == 3) {
                px[0] = static_cast<std::uint8_t>(planes[0].at(x, y, 0));
                px[1] = static_cast<std::uint8_t>(planes[1].at(x, y, 0));
                px[2] = static_cast<std::uint8_t>(planes[2].at(x, y, 0));
            } else if (mode == 4) {
                // The stored values are inverted, 255 meaning no ink, so a missing plane falls
                // back to 255 and adds none.
                const auto c = static_cast<std::uint8_t>(planes[0].at(x, y, 255));
                const auto m = static_cast<std::uint8_t>(planes[1].at(x, y, 255));
                const auto ye = static_cast<std::uint8_t>(planes[2].at(x, y, 255));
                const auto k = static_cast<std::uint8_t>(planes[3].at(x, y, 255));
                if (transform != nullptr) {
                    const RgbColor rgb = transform->convert_single(c, m, ye, k);
                    px[0] = rgb.r;
                    px[1] = rgb.g;
                    px[2] = rgb.b;
                } else {
                    // Without a transform each ink is scaled by black: c = 200 and k = 51 give 200
                    // * 51 / 255 = 40.
                    px[0] = static_cast<std::uint8_t>(c * k / 255);
                    px[1] = static_cast<std::uint8_t>(m * k / 255);
                    px[2] = static_cast<std::uint8_t>(ye * k / 255);
                }
            } else if (mode == 2) {
                // The index is at most 255, so the highest table byte read is 255 * 3 + 2 = 767,
                // the last one.
                const int i = planes[0].at(x, y, 0);
                px[0] = table[std::size_t(i) * 3];
                px[1] = table[std::size_t(i) * 3 + 1];
                px[2] = table[std::size_t(i) * 3 + 2];
            } else {
                const auto v = static_cast<std::uint8_t>(planes[0].at(x, y, 0));
                px[0] = px[1] = px[2] = v;
            }
            // A tile without an alpha array comes out fully opaque.
            px[3] = static_cast<std::uint8_t>(alpha.at(x, y, 255));
        }
    }
    // The caller's flag keeps its earlier value on every other path, so it should be initialized
    // before the call.
    if (multichannel_extra != nullptr && walked_all) {
        *multichannel_extra = extra;
    }
    finish();
    return PatternResource{std::move(id), std::move(name), std::move(pixels), 0};
}

std::vector<PatternResource> parse_patterns_block(std::span<const std::uint8_t> payload,
                                                  const CmykToRgbTransform* transform, PatternDecodeBudget* budget) {
    std::vector<PatternResource> patterns;
    BigEndianReader reader(payload);
    try {
        // Fewer than 16 trailing bytes are ignored. The loop ends because each call either
        // consumes at least the length field or throws.
        while (reader.remaining() >= 16) {
            // An empty result only skips this record; the tiles already collected are kept even
            // when a later record throws.
            if (std::optional<PatternResource> pattern = parse_single_pattern(reader, transform, nullptr, budget)) {
                patterns.push_back(std::move(*pattern));
            }
        }
    } catch (const std::exception&) {
        // A malformed record or an exhausted budget ends the block.
    }
    return patterns;
}

}  // namespace velmor::psd
