/*
 * Turns a pixel buffer into a complete PNG in memory. encode_png widens each row to RGBA with
 * convert_row, filters it against the row before, deflates all filtered rows as one zlib stream
 * and wraps the result in chunks. The colour profile takes a second path: build_profile assembles
 * it, iccp_payload compresses it, and both results stay in function-local statics, the one state
 * shared between calls. C++ initialises such statics once even when threads race, and they are
 * const afterwards.
 */
#include "formats/ora/png_encoder.h"

#include "formats/png/png_scanline_filter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace velmor::ora::detail {

namespace {

// One MiB is the most data a single IDAT chunk carries, far below the limits of the 32-bit length
// field and of the uInt length that crc32 takes.
constexpr std::size_t kMaxIdatBytes = 1048576;

[[noreturn]] void fail() { throw std::runtime_error("Could not write the OpenRaster file"); }

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}
void put_be16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}
// ICC s15Fixed16 numbers arrive already scaled, so 65536 means 1.0. The cast keeps the two's
// complement bits of negatives: -3291, about -0.0502, is written as FF FF F3 25.
void put_s15(std::vector<std::uint8_t>& out, std::int32_t value) { put_be32(out, static_cast<std::uint32_t>(value)); }
void put_tag(std::vector<std::uint8_t>& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

// Builds a multiLocalizedUnicode tag with a single record. The text starts at byte 28, after 16
// bytes of tag header and the 12-byte record. Each char becomes one UTF-16BE unit with a zero high
// byte, so multi-byte UTF-8 text would come out wrong. "sRGB" gives a text length of 8 and a tag
// of 36 bytes.
std::vector<std::uint8_t> icc_text(std::string_view text) {
    std::vector<std::uint8_t> out;
    put_tag(out, "mluc");
    put_be32(out, 0);
    put_be32(out, 1);
    put_be32(out, 12);
    put_tag(out, "enUS");
    put_be32(out, static_cast<std::uint32_t>(2 * text.size()));
    put_be32(out, 28);
    for (const char c : text) {
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(c));
    }
    return out;
}

std::vector<std::uint8_t> xyz_tag(std::int32_t x, std::int32_t y, std::int32_t z) {
    std::vector<std::uint8_t> out;
    put_tag(out, "XYZ ");
    put_be32(out, 0);
    put_s15(out, x);
    put_s15(out, y);
    put_s15(out, z);
    return out;
}

// The order of the pushes into data must match kTags, because tag i takes data[i]. Header, count
// and table fill 128 + 4 + 12 * 10 = 252 bytes and the tag data 268, which makes 520.
std::vector<std::uint8_t> build_profile() {
    std::vector<std::vector<std::uint8_t>> data;
    data.push_back(icc_text("sRGB"));
    data.push_back(icc_text("No copyright, use freely"));
    data.push_back(xyz_tag(63190, 65536, 54061));
    std::vector<std::uint8_t> chad;
    put_tag(chad, "sf32");
    put_be32(chad, 0);
    for (const std::int32_t v : {68674, 1502, -3291, 1939, 64912, -1119, -606, 988, 49262}) {
        put_s15(chad, v);
    }
    data.push_back(chad);
    data.push_back(xyz_tag(28578, 14581, 912));
    data.push_back(xyz_tag(25241, 46981, 6362));
    data.push_back(xyz_tag(9376, 3972, 46799));
    std::vector<std::uint8_t> trc;
    put_tag(trc, "para");
    put_be32(trc, 0);
    // Function type 3 takes five parameters g, a, b, c, d: (a*X + b)^g from d upwards and c*X
    // below it. 157286 / 65536 is the exponent 2.4, and 2651 / 65536 is the threshold 0.04045.
    put_be16(trc, 3);
    put_be16(trc, 0);
    for (const std::int32_t v : {157286, 62119, 3417, 5072, 2651}) {
        put_s15(trc, v);
    }
    data.push_back(trc);

    constexpr std::array<std::string_view, 10> kTags = {"desc", "cprt", "wtpt", "chad", "rXYZ",
                                                        "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
    std::vector<std::uint8_t> table;
    std::vector<std::uint8_t> body;
    std::uint32_t offset = 128 + 4 + 12 * static_cast<std::uint32_t>(kTags.size());
    std::uint32_t trc_offset = 0;
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        // Eight data blocks serve ten tags; the clamp makes indexes 8 and 9 read block 7, the
        // curve.
        const std::vector<std::uint8_t>& tag = data[std::min<std::size_t>(i, data.size() - 1)];
        put_tag(table, kTags[i]);
        if (i >= data.size()) {  // gTRC and bTRC share the rTRC data
            put_be32(table, trc_offset);
            put_be32(table, static_cast<std::uint32_t>(tag.size()));
            continue;
        }
        // The last block is the shared curve. Its offset, 488 with the present data, has to be
        // saved before offset moves on.
        if (i + 1 == data.size()) {
            trc_offset = offset;
        }
        put_be32(table, offset);
        put_be32(table, static_cast<std::uint32_t>(tag.size()));
        body.insert(body.end(), tag.begin(), tag.end());
        // Tag data must start on a 4-byte boundary, while the table keeps the unpadded size.
        // Padding matters once a text has an odd number of characters, since its tag then ends 2
        // bytes past a multiple of 4.
        body.resize((body.size() + 3) / 4 * 4, 0);
        offset = 128 + 4 + 12 * static_cast<std::uint32_t>(kTags.size()) + static_cast<std::uint32_t>(body.size());
    }
    std::vector<std::uint8_t> profile;
    put_be32(profile, static_cast<std::uint32_t>(128 + 4 + table.size() + body.size()));
    put_be32(profile, 0);
    put_be32(profile, 0x04300000);
    put_tag(profile, "mntr");
    put_tag(profile, "RGB ");
    put_tag(profile, "XYZ ");
    // A constant creation time keeps the profile bytes independent of the clock.
    for (const std::uint32_t v : {2026, 1, 1, 0, 0, 0}) {
        put_be16(profile, v);
    }
    put_tag(profile, "acsp");
    // Zeros fill the header up to byte 64, where the rendering intent (0, perceptual) and the D50
    // illuminant belong. The illuminant repeats the wtpt values.
    profile.resize(64, 0);
    put_be32(profile, 0);
    put_s15(profile, 63190);
    put_s15(profile, 65536);
    put_s15(profile, 54061);
    profile.resize(128, 0);
    put_be32(profile, static_cast<std::uint32_t>(kTags.size()));
    profile.insert(profile.end(), table.begin(), table.end());
    profile.insert(profile.end(), body.begin(), body.end());
    return profile;
}

std::vector<std::uint8_t> zlib_stream(const std::uint8_t* data, std::size_t size, int level) {
    // length is the buffer capacity going into compress2 and the real stream size coming out,
    // hence the second resize.
    uLongf length = compressBound(static_cast<uLong>(size));
    std::vector<std::uint8_t> out(length);
    if (compress2(out.data(), &length, data, static_cast<uLong>(size), level) != Z_OK) {
        fail();
    }
    out.resize(length);
    return out;
}

// The CRC covers type and data but not the length field, so type_at marks where it starts. With
// size 0 the chunk is still valid, 12 bytes long, and data may be null.
void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
    put_be32(out, static_cast<std::uint32_t>(size));
    const std::size_t type_at = out.size();
    put_tag(out, type);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out.data() + type_at, static_cast<uInt>(4 + size));
    put_be32(out, static_cast<std::uint32_t>(crc));
}

const std::vector<std::uint8_t>& iccp_payload() {
    static const std::vector<std::uint8_t> payload = [] {
        // The chunk begins with the profile name, the zero that ends it, and compression method 0,
        // which is deflate.
        std::vector<std::uint8_t> out{'s', 'R', 'G', 'B', 0, 0};
        const std::vector<std::uint8_t>& profile = srgb_icc_profile();
        const std::vector<std::uint8_t> packed = zlib_stream(profile.data(), profile.size(), 9);
        out.insert(out.end(), packed.begin(), packed.end());
        return out;
    }();
    return payload;
}

// One source row as RGBA samples of the output depth, big-endian when 16-bit.
void convert_row(const PixelBuffer& pixels, int y, std::uint8_t* out) {
    const int channels = pixels.format().channel_count;
    const bool deep = pixels.format().depth == BitDepth::u16;
    const std::uint8_t* row = pixels.const_bytes().data() + static_cast<std::size_t>(y) * pixels.stride_bytes();
    for (int x = 0; x < pixels.width(); ++x) {
        // Alpha starts fully opaque and stays so for one or three channels, which have no alpha
        // sample.
        std::uint32_t s[4] = {0, 0, 0, deep ? 65535U : 255U};
        for (int c = 0; c < channels; ++c) {
            const std::size_t at = static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c);
            std::uint32_t v = 0;
            if (deep) {
                std::uint16_t sample = 0;
                // The sample is read in host byte order without assuming alignment; the shifts
                // below then give big-endian output on any host.
                std::memcpy(&sample, row + at * 2, 2);
                v = sample;
            } else {
                v = row[at];
            }
            if (channels <= 2) {
                // Gray is copied to all three colours and a second channel is alpha: the 8-bit
                // pair 100, 50 becomes 100, 100, 100, 50.
                if (c == 0) {
                    s[0] = s[1] = s[2] = v;
                } else {
                    s[3] = v;
                }
            } else {
                s[c] = v;
            }
        }
        for (const std::uint32_t v : s) {
            if (deep) {
                *out++ = static_cast<std::uint8_t>(v >> 8);
            }
            *out++ = static_cast<std::uint8_t>(v);
        }
    }
}

}  // namespace

const std::vector<std::uint8_t>& srgb_icc_profile() {
    static const std::vector<std::uint8_t> profile = build_profile();
    return profile;
}

std::vector<std::uint8_t> encode_png(const PixelBuffer& pixels) {
    const PixelFormat format = pixels.format();
    // Rejecting more than four channels here also keeps convert_row inside its four-element sample
    // array.
    if (pixels.width() < 1 || pixels.height() < 1 || pixels.empty() ||
        (format.depth != BitDepth::u8 && format.depth != BitDepth::u16) || format.channel_count < 1 ||
        format.channel_count > 4) {
        fail();
    }
    // Bytes per output pixel, always four samples. The filter needs it as the distance to the
    // pixel on the left.
    const std::size_t unit = format.depth == BitDepth::u16 ? 8 : 4;
    const std::size_t row_bytes = static_cast<std::size_t>(pixels.width()) * unit;
    // PNG filters treat the row above the first one as all zeros.
    std::vector<std::uint8_t> previous(row_bytes, 0);
    std::vector<std::uint8_t> current(row_bytes);
    std::vector<std::uint8_t> filtered;
    filtered.reserve((row_bytes + 1) * static_cast<std::size_t>(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y) {
        convert_row(pixels, y, current.data());
        png::append_filtered_scanline(current, previous, unit, filtered);
        // Swapping avoids a copy; the older row now in current is completely overwritten by the
        // next convert_row.
        previous.swap(current);
    }
    const std::vector<std::uint8_t> stream = zlib_stream(filtered.data(), filtered.size(), 6);
    // Swapping with an empty vector releases the memory before the output is built, whereas
    // clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(filtered);

    std::vector<std::uint8_t> out{137, 80, 78, 71, 13, 10, 26, 10};
    out.reserve(stream.size() + 1024);
    std::vector<std::uint8_t> header;
    put_be32(header, static_cast<std::uint32_t>(pixels.width()));
    put_be32(header, static_cast<std::uint32_t>(pixels.height()));
    // Bit depth, colour type 6 (RGBA), then zero for deflate, standard filtering and no
    // interlacing.
    header.insert(header.end(), {static_cast<std::uint8_t>(unit == 8 ? 16 : 8), 6, 0, 0, 0});
    put_chunk(out, "IHDR", header.data(), header.size());
    const std::vector<std::uint8_t>& iccp = iccp_payload();
    // The profile has to come before the first IDAT chunk.
    put_chunk(out, "iCCP", iccp.data(), iccp.size());
    // Readers join the IDAT data back into one stream, so cuts may fall anywhere. A stream of
    // 2500000 bytes becomes chunks of 1048576, 1048576 and 402848.
    for (std::size_t at = 0; at < stream.size(); at += kMaxIdatBytes) {
        put_chunk(out, "IDAT", stream.data() + at, std::min(kMaxIdatBytes, stream.size() - at));
    }
    put_chunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace velmor::ora::detail
