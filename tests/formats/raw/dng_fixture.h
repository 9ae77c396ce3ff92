/*
 * Turns a description of a picture into the bytes of a little-endian TIFF structure. build_dng
 * lays the file out from front to back: header, pixel strip, preview bytes, EXIF directory,
 * preview directory, main directory. A part is written before the directory that points to it, so
 * its offset is already known; only the link in the header is patched at the end. Ifd collects the
 * tags of one directory and does the sorting and the offset arithmetic. Declared and written sizes
 * can be set apart, which gives tests their damaged and oversized files.
 */
#pragma once

// Builds small uncompressed DNG files in memory, byte by byte: a 16-bit CFA
// (or linear RGB) image in IFD0, an EXIF IFD with the shooting facts and,
// optionally, a JPEG preview in a sub-IFD.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace velmor::raw::test {

// The defaults alone describe a complete Bayer file. Sizes and tags are not checked against each
// other, so a test can describe a file that contradicts itself.
struct DngFixture {
    int width = 32;
    int height = 24;
    bool linear_raw = false;                // three samples per pixel instead of a CFA
    // Colour codes of the 2 × 2 tile, row by row: 0 is red, 1 green, 2 blue.
    std::array<std::uint8_t, 4> cfa = {0, 1, 1, 2};  // RGGB
    std::uint16_t black_level = 0;
    std::uint32_t white_level = 4095;
    // Sample at (x, y, channel), channel 0 for a CFA image.
    std::function<std::uint16_t(int x, int y, int channel)> sample;
    // DNG ColorMatrix1 (XYZ to camera), row by row, in ten-thousandths.
    std::array<std::int32_t, 9> color_matrix = {7000, -1500, -500, -4000, 12000, 2000, -800, 1800, 6000};
    // The camera's response to a neutral surface, which is the inverse of the white balance
    // multipliers: 1 / 0.5 = 2, 1 / 1.0 = 1 and 1 / 0.625 = 1.6.
    std::array<double, 3> as_shot_neutral = {0.5, 1.0, 0.625};
    bool has_as_shot_neutral = true;
    int iso = 100;
    std::array<std::uint32_t, 2> exposure_time = {1, 125};
    // Numerator and denominator, as in the fields around it: 56 / 10 is f/5.6.
    std::array<std::uint32_t, 2> f_number = {56, 10};
    std::array<std::uint32_t, 2> focal_length = {35, 1};
    std::string make = "Velmor";
    std::string model = "Test Camera";
    std::string date = "2024:05:06 07:08:09";
    std::uint16_t orientation = 1;
    // Bytes of an embedded preview (in a sub-IFD, compression 7); none when empty.
    std::vector<std::uint8_t> preview_jpeg;
    // Declared strip length; 0 means the true length.
    std::uint32_t declared_strip_bytes = 0;
    // Pixel bytes actually written; -1 means all of them.
    long long written_pixel_bytes = -1;
};

namespace detail {

// The numbers are the type codes of the TIFF format and go into the file as they are.
enum TiffType : std::uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kSRational = 10 };

// count is the number of values, not of bytes: a single rational has count 1 and eight bytes in
// value.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::vector<std::uint8_t> value;  // little-endian bytes
};

// The low byte goes first, to match the II mark in the header.
inline void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Overwrites four bytes that must already exist, since the buffer does not grow here.
inline void set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A directory under construction. The adding methods may be called in any order, because write
// sorts the entries; a tag added twice is written twice.
class Ifd {
public:
    void shorts(std::uint16_t tag, std::initializer_list<std::uint16_t> values) {
        TiffEntry e{tag, kShort, static_cast<std::uint32_t>(values.size()), {}};
        for (std::uint16_t v : values) put16(e.value, v);
        entries_.push_back(std::move(e));
    }
    void longs(std::uint16_t tag, std::initializer_list<std::uint32_t> values) {
        TiffEntry e{tag, kLong, static_cast<std::uint32_t>(values.size()), {}};
        for (std::uint32_t v : values) put32(e.value, v);
        entries_.push_back(std::move(e));
    }
    void bytes(std::uint16_t tag, std::vector<std::uint8_t> values) {
        // A braced list is evaluated from left to right, so the size is read before the vector is
        // moved away.
        entries_.push_back({tag, kByte, static_cast<std::uint32_t>(values.size()), std::move(values)});
    }
    void ascii(std::uint16_t tag, const std::string& text) {
        std::vector<std::uint8_t> v(text.begin(), text.end());
        // TIFF text ends with a zero byte that is included in the count: "Velmor" has count 7.
        v.push_back(0);
        entries_.push_back({tag, kAscii, static_cast<std::uint32_t>(v.size()), std::move(v)});
    }
    void rationals(std::uint16_t tag, const std::vector<std::array<std::uint32_t, 2>>& values) {
        TiffEntry e{tag, kRational, static_cast<std::uint32_t>(values.size()), {}};
        for (const auto& r : values) {
            put32(e.value, r[0]);
            put32(e.value, r[1]);
        }
        entries_.push_back(std::move(e));
    }
    void srationals(std::uint16_t tag, const std::vector<std::array<std::int32_t, 2>>& values) {
        TiffEntry e{tag, kSRational, static_cast<std::uint32_t>(values.size()), {}};
        for (const auto& r : values) {
            // The cast keeps the two's complement bits, so -1500 is stored as 0xFFFFFA24.
            put32(e.value, static_cast<std::uint32_t>(r[0]));
            put32(e.value, static_cast<std::uint32_t>(r[1]));
        }
        entries_.push_back(std::move(e));
    }

    // Appends the IFD (entries sorted by tag, out-of-line values after it)
    // and returns its offset.
    std::uint32_t write(std::vector<std::uint8_t>& out) {
        // TIFF directories start at even offsets, so a strip or preview of odd length is followed
        // by a padding byte.
        if (out.size() % 2 != 0) out.push_back(0);
        std::sort(entries_.begin(), entries_.end(),
                  [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
        const auto start = static_cast<std::uint32_t>(out.size());
        // The first byte behind the directory: 2 for the entry count, 12 per entry and 4 for the
        // link to a next directory. The EXIF directory of the default file starts at 8 + 1536 =
        // 1544 and has 5 entries, so its data begins at 1544 + 2 + 60 + 4 = 1610.
        std::size_t data_at = start + 2 + 12 * entries_.size() + 4;
        std::vector<std::uint8_t> data;
        put16(out, static_cast<std::uint16_t>(entries_.size()));
        for (const TiffEntry& e : entries_) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            // Values of up to four bytes sit in the entry itself, filled up with zeros. Longer
            // ones, such as three shorts with six bytes, go to the data area and the entry holds
            // their offset.
            if (e.value.size() <= 4) {
                std::vector<std::uint8_t> inline_value = e.value;
                inline_value.resize(4, 0);
                out.insert(out.end(), inline_value.begin(), inline_value.end());
            } else {
                put32(out, static_cast<std::uint32_t>(data_at + data.size()));
                data.insert(data.end(), e.value.begin(), e.value.end());
                // data_at is even, so an even data size keeps the next value on an even offset
                // too.
                if (data.size() % 2 != 0) data.push_back(0);
            }
        }
        // A zero link ends the chain. The EXIF and preview directories are reached through tags of
        // the main one instead.
        put32(out, 0);
        out.insert(out.end(), data.begin(), data.end());
        return start;
    }

private:
    std::vector<TiffEntry> entries_;
};

}  // namespace detail

// A smooth, non-flat default picture: every site differs a little.
inline std::uint16_t default_sample(int x, int y, int channel) {
    // At the default size the largest CFA value is 600 + 40 × 31 + 25 × 23 = 2415, so nothing
    // reaches the default white level of 4095. The third linear channel adds 600.
    return static_cast<std::uint16_t>(600 + 40 * x + 25 * y + 300 * channel);
}

[[nodiscard]] inline std::vector<std::uint8_t> build_dng(const DngFixture& f) {
    using namespace detail;
    // The last four bytes are the offset of the main directory and stay zero until it has been
    // written.
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 0, 0, 0, 0};

    const int samples = f.linear_raw ? 3 : 1;
    // Calling an empty std::function would throw, so the default picture takes its place.
    const auto sample = f.sample ? f.sample : std::function<std::uint16_t(int, int, int)>(default_sample);
    const std::uint32_t pixel_at = static_cast<std::uint32_t>(out.size());
    // Computed in 64 bits because 60000 × 60000 × 2 = 7,200,000,000 does not fit into 32.
    const std::uint64_t pixel_bytes =
        std::uint64_t(f.width) * std::uint64_t(f.height) * 2u * static_cast<std::uint64_t>(samples);
    auto written = static_cast<std::size_t>(pixel_bytes);
    if (f.written_pixel_bytes >= 0 && static_cast<std::uint64_t>(f.written_pixel_bytes) < pixel_bytes) {
        written = static_cast<std::size_t>(f.written_pixel_bytes);
    }
    // Only the bytes that are written are generated, so that a huge declared
    // size stays cheap.
    std::vector<std::uint8_t> pixels;
    pixels.reserve(written + 1);
    for (int y = 0; y < f.height && pixels.size() < written; ++y) {
        for (int x = 0; x < f.width && pixels.size() < written; ++x) {
            for (int c = 0; c < samples; ++c) {
                put16(pixels, sample(x, y, c));
            }
        }
    }
    // The loops finish the pixel they are in, so an odd limit is overshot, by up to five bytes
    // with three samples, and the surplus is cut here.
    pixels.resize(written);
    out.insert(out.end(), pixels.begin(), pixels.end());

    std::uint32_t preview_at = 0;
    if (!f.preview_jpeg.empty()) {
        preview_at = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), f.preview_jpeg.begin(), f.preview_jpeg.end());
    }

    Ifd exif;
    exif.rationals(33434, {f.exposure_time});
    exif.rationals(33437, {f.f_number});
    exif.shorts(34855, {static_cast<std::uint16_t>(f.iso)});
    exif.ascii(36867, f.date);
    exif.rationals(37386, {f.focal_length});
    const std::uint32_t exif_at = exif.write(out);

    std::uint32_t preview_ifd_at = 0;
    // The directory declares 64 × 48 pixels in three 8-bit samples with JPEG compression,
    // independent of what the given bytes contain.
    if (!f.preview_jpeg.empty()) {
        Ifd preview;
        preview.longs(254, {1});
        preview.longs(256, {64});
        preview.longs(257, {48});
        preview.shorts(258, {8, 8, 8});
        preview.shorts(259, {7});
        preview.shorts(262, {6});
        preview.longs(273, {preview_at});
        preview.shorts(277, {3});
        preview.longs(278, {48});
        preview.longs(279, {static_cast<std::uint32_t>(f.preview_jpeg.size())});
        preview.shorts(284, {1});
        preview_ifd_at = preview.write(out);
    }

    Ifd main;
    main.longs(254, {0});
    main.longs(256, {static_cast<std::uint32_t>(f.width)});
    main.longs(257, {static_cast<std::uint32_t>(f.height)});
    if (f.linear_raw) {
        main.shorts(258, {16, 16, 16});
    } else {
        main.shorts(258, {16});
    }
    main.shorts(259, {1});
    // 32803 marks a colour filter mosaic and 34892 linear raw data, which needs no demosaicing.
    main.shorts(262, {static_cast<std::uint16_t>(f.linear_raw ? 34892 : 32803)});
    main.ascii(271, f.make);
    main.ascii(272, f.model);
    main.longs(273, {pixel_at});
    main.shorts(274, {f.orientation});
    main.shorts(277, {static_cast<std::uint16_t>(samples)});
    main.longs(278, {static_cast<std::uint32_t>(f.height)});
    // A declared length wins over the true one. The true length is capped at the largest value the
    // 32-bit field can hold.
    main.longs(279, {f.declared_strip_bytes != 0
                         ? f.declared_strip_bytes
                         : static_cast<std::uint32_t>(std::min<std::uint64_t>(pixel_bytes, 0xFFFFFFFFu))});
    main.shorts(284, {1});
    main.ascii(306, f.date);
    if (preview_ifd_at != 0) {
        main.longs(330, {preview_ifd_at});
    }
    if (!f.linear_raw) {
        main.shorts(33421, {2, 2});
        main.bytes(33422, {f.cfa[0], f.cfa[1], f.cfa[2], f.cfa[3]});
    }
    main.longs(34665, {exif_at});
    main.bytes(50706, {1, 4, 0, 0});
    main.bytes(50707, {1, 1, 0, 0});
    main.ascii(50708, f.make + " " + f.model);
    main.shorts(50714, {f.black_level});
    main.longs(50717, {f.white_level});
    std::vector<std::array<std::int32_t, 2>> matrix;
    // With the denominator 10000, an entry of 7000 stands for 0.7.
    for (std::int32_t v : f.color_matrix) matrix.push_back({v, 10000});
    main.srationals(50721, matrix);
    if (f.has_as_shot_neutral) {
        std::vector<std::array<std::uint32_t, 2>> neutral;
        // Adding 0.5 rounds to the nearest millionth instead of cutting off: 0.625 becomes 625000
        // / 1000000.
        for (double v : f.as_shot_neutral) neutral.push_back({static_cast<std::uint32_t>(v * 1000000.0 + 0.5), 1000000});
        main.rationals(50728, neutral);
    }
    main.shorts(50778, {21});
    const std::uint32_t main_at = main.write(out);
    set32(out, 4, main_at);
    return out;
}

// A real 8 × 8 grey baseline JPEG file (159 bytes).
[[nodiscard]] inline std::vector<std::uint8_t> tiny_jpeg_bytes() {
    return {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
        0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x10, 0x0B, 0x0C, 0x0E, 0x0C, 0x0A, 0x10,
        0x0E, 0x0D, 0x0E, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1A, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23,
        0x25, 0x1D, 0x28, 0x3A, 0x33, 0x3D, 0x3C, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5C, 0x4E, 0x40,
        0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6D, 0x51, 0x57, 0x5F, 0x62, 0x67, 0x68, 0x67, 0x3E, 0x4D,
        0x71, 0x79, 0x70, 0x64, 0x78, 0x5C, 0x65, 0x67, 0x63, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08,
        0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC4, 0x00, 0x14,
        0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x3F, 0xFF, 0xD9};
}

}  // namespace velmor::raw::test
