/*
 * Converts between Radiance RGBE bytes and documents. Reading checks the signature, goes through
 * the header lines to the blank one, parses the size line, decodes the scanlines in file order and
 * then widens them to floats in parallel. One byte offset is passed by reference through these
 * steps, so they must run in exactly this order. Writing flattens the document, turns each row
 * into RGBE and encodes it in parallel, then joins the rows behind a fixed header. Errors leave
 * through one throwing helper, and the pixel conversions in both directions share the same
 * exponent bias and rounding scheme.
 */
#include "formats/hdr/hdr_codec.h"

#include "core/process/parallel_rows.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_extension.h"
#include "formats/flatten.h"
#include "render/compositor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velmor::hdr {

namespace {

constexpr const char* kNotHdr = "This file is not a Radiance HDR image";
constexpr const char* kFormat = "This Radiance HDR file uses a pixel format Velmor does not read";
constexpr const char* kXyze = "XYZE Radiance HDR files are not supported; save the file as RGBE";
constexpr const char* kOrientation = "This Radiance HDR file uses an image orientation Velmor does not read";
constexpr const char* kDamaged = "The Radiance HDR file is damaged or truncated";
constexpr const char* kTooLarge = "The Radiance HDR image is too large to open";
constexpr const char* kEmpty = "Cannot write an empty image as Radiance HDR";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view text) {
    // The length is tested first so that memcmp does not read past a short input.
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// The next line without its line feed and carriage returns.
std::string read_line(std::span<const std::uint8_t> bytes, std::size_t& position) {
    std::string line;
    while (true) {
        // A line has to end in a line feed; data that stops in the middle of one counts as
        // damaged.
        if (position >= bytes.size()) {
            fail(kDamaged);
        }
        const std::uint8_t c = bytes[position++];
        if (c == '\n') {
            return line;
        }
        if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
}

bool parse_side(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole item, so "12x" fails, and so does "+12", because from_chars
    // takes no plus sign.
    return error == std::errc{} && end == text.data() + text.size() && value >= 1 && value <= 65535;
}

// "-Y h +X w" or "+Y h +X w"; text after the fourth item is ignored.
void parse_resolution(const std::string& line, int& width, int& height, bool& bottom_up) {
    std::array<std::string_view, 4> items;
    std::size_t found = 0;
    std::string_view rest = line;
    while (found < 4) {
        const std::size_t begin = rest.find_first_not_of(" \t\v\f");
        if (begin == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(begin);
        // The last item may have no blank after it; find_first_of then gives npos, and min turns
        // that into the rest of the line.
        const std::size_t end = std::min(rest.find_first_of(" \t\v\f"), rest.size());
        items[found++] = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    // Height comes before width here: "-Y 600 +X 800" gives height 600 and width 800. Orders that
    // start with X, and "-X", are refused.
    if (found < 4 || (items[0] != "-Y" && items[0] != "+Y") || items[2] != "+X" || !parse_side(items[1], height) ||
        !parse_side(items[3], width)) {
        fail(kOrientation);
    }
    bottom_up = items[0] == "+Y";
}

// One scanline of `width` RGBE pixels into `row`.
void read_scanline(std::span<const std::uint8_t> bytes, std::size_t& position, std::size_t width,
                   std::uint8_t* row) {
    const std::size_t left = bytes.size() - position;
    const std::uint8_t* p = bytes.data() + position;
    // A run-length coded row opens with 2, 2 and its width in two bytes, high byte first: width
    // 1024 is 2, 2, 4, 0. If the stored width differs from the real one, the same four bytes are
    // read as a flat pixel instead.
    if (width >= 8 && width <= 32767 && left >= 4 && p[0] == 2 && p[1] == 2 && p[2] < 128 &&
        ((static_cast<std::size_t>(p[2]) << 8) | p[3]) == width) {
        position += 4;
        // The four channels follow one another, each for the full width, so a run or literal may
        // not cross from one channel into the next.
        for (std::size_t channel = 0; channel < 4; ++channel) {
            std::size_t x = 0;
            while (x < width) {
                if (position >= bytes.size()) {
                    fail(kDamaged);
                }
                const std::size_t code = bytes[position++];
                // A zero count would leave x where it is, so it is refused as damage.
                if (code == 0) {
                    fail(kDamaged);
                }
                // Codes 129 to 255 repeat the next byte 1 to 127 times: 131, 9 writes 9 three
                // times. Codes 1 to 128 announce that many literal bytes.
                if (code > 128) {
                    const std::size_t count = code - 128;
                    if (position >= bytes.size() || x + count > width) {
                        fail(kDamaged);
                    }
                    const std::uint8_t value = bytes[position++];
                    for (std::size_t i = 0; i < count; ++i) {
                        row[(x + i) * 4 + channel] = value;
                    }
                    x += count;
                } else {
                    // position never exceeds the size, so this subtraction cannot wrap.
                    if (bytes.size() - position < code || x + code > width) {
                        fail(kDamaged);
                    }
                    for (std::size_t i = 0; i < code; ++i) {
                        row[(x + i) * 4 + channel] = bytes[position + i];
                    }
                    position += code;
                    x += code;
                }
            }
        }
        return;
    }
    // Flat pixels; 1, 1, 1, n repeats the previous pixel n << shift times.
    std::size_t x = 0;
    unsigned shift = 0;
    while (x < width) {
        if (bytes.size() - position < 4) {
            fail(kDamaged);
        }
        const std::uint8_t* pixel = bytes.data() + position;
        position += 4;
        if (pixel[0] == 1 && pixel[1] == 1 && pixel[2] == 1) {
            // A repeat at the start of a row has no previous pixel in that row to copy.
            if (x == 0) {
                fail(kDamaged);
            }
            // Counted in 64 bits: the shift grows by 8 per repeat.
            const std::uint64_t n = pixel[3];
            // Repeats in a row form one count, low byte first: 1, 1, 1, 2 and then 1, 1, 1, 1 add
            // 2 and 1 << 8 = 256 pixels. From a shift of 32 a nonzero n becomes the largest value,
            // which the next test must reject; n = 0 adds nothing at whatever shift.
            const std::uint64_t count = n == 0 ? 0 : (shift >= 32 ? UINT64_MAX : n << shift);
            if (count > width - x) {
                fail(kDamaged);
            }
            for (std::uint64_t i = 0; i < count; ++i, ++x) {
                std::memcpy(row + x * 4, row + (x - 1) * 4, 4);
            }
            shift += 8;
        } else {
            std::memcpy(row + x * 4, pixel, 4);
            ++x;
            // An ordinary pixel ends the series, so the next repeat starts again at the low byte.
            shift = 0;
        }
    }
}

// One row encoded: marker and four run-length coded channels, or flat pixels.
void append_scanline(const std::uint8_t* rgbe, std::size_t width, std::vector<std::uint8_t>& out) {
    // These are the same bounds as in read_scanline; change both together, or rows written flat
    // would be looked at as coded ones and the reverse.
    if (width < 8 || width > 32767) {
        out.insert(out.end(), rgbe, rgbe + width * 4);
        return;
    }
    out.push_back(2);
    out.push_back(2);
    out.push_back(static_cast<std::uint8_t>(width >> 8));
    out.push_back(static_cast<std::uint8_t>(width & 255));
    const auto at = [&](std::size_t channel, std::size_t x) { return rgbe[x * 4 + channel]; };
    const auto run_at = [&](std::size_t channel, std::size_t x) {
        std::size_t run = 1;
        // The cap of 127 keeps 128 + run within a byte, at most 255.
        while (run < 127 && x + run < width && at(channel, x + run) == at(channel, x)) {
            ++run;
        }
        return run;
    };
    for (std::size_t channel = 0; channel < 4; ++channel) {
        std::size_t x = 0;
        while (x < width) {
            if (x + 1 < width) {
                const std::size_t run = run_at(channel, x);
                if (run >= 3) {
                    out.push_back(static_cast<std::uint8_t>(128 + run));
                    out.push_back(at(channel, x));
                    x += run;
                    continue;
                }
            }
            std::size_t length = 1;
            // A literal stretch stops where a run of at least three begins; a pair stays inside
            // it, as coding it apart saves nothing. The samples 5, 5, 5, 7, 8 become 131, 5 and
            // then 2, 7, 8. The limit is 128, because the reader takes larger codes as runs.
            while (length < 128 && x + length < width && run_at(channel, x + length) < 3) {
                ++length;
            }
            out.push_back(static_cast<std::uint8_t>(length));
            for (std::size_t i = 0; i < length; ++i) {
                out.push_back(at(channel, x + i));
            }
            x += length;
        }
    }
}

std::string decimal(std::size_t value) {
    std::array<char, 24> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// Entry i: the sRGB sample i / max as linear light.
std::vector<float> srgb_to_linear_table(std::size_t max) {
    std::vector<float> table(max + 1);
    for (std::size_t i = 0; i <= max; ++i) {
        const double v = static_cast<double>(i) / static_cast<double>(max);
        // The sRGB curve: a straight line near black and a power of 2.4 above it.
        table[i] = static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    }
    return table;
}

}  // namespace

const std::vector<std::string>& hdr_extensions() {
    static const std::vector<std::string> extensions = {"hdr", "rgbe"};
    return extensions;
}

bool is_hdr_extension(std::string_view extension) {
    const std::string normalized = normalized_extension(extension, false);
    const auto& list = hdr_extensions();
    return std::find(list.begin(), list.end(), normalized) != list.end();
}

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    return (bytes.size() >= 10 && starts_with(bytes, "#?RADIANCE")) || (bytes.size() >= 6 && starts_with(bytes, "#?RGBE"));
}

void rgbe_to_float(const std::uint8_t* rgbe, float* rgb) noexcept {
    if (rgbe[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0.0f;
        return;
    }
    // 2^(e - 136) built from its bits; below e = 10 the scale is subnormal.
    const int e = rgbe[3];
    // A float's exponent field holds the power plus 127, so 2^(e - 136) needs the field e - 9. At
    // e = 9 that field would be 0, which no longer means a normal power of two, hence ldexp below
    // 10.
    const float scale = e >= 10 ? std::bit_cast<float>(static_cast<std::uint32_t>(e - 9) << 23)
                                : std::ldexp(1.0f, e - 136);
    for (int c = 0; c < 3; ++c) {
        // The half places the value in the middle of the step that the writer truncated. The bytes
        // 128, 128, 128, 129 give 128.5 / 128, about 1.004.
        rgb[c] = (static_cast<float>(rgbe[c]) + 0.5f) * scale;
    }
}

void float_to_rgbe(const float* rgb, std::uint8_t* rgbe) noexcept {
    float v[3];
    for (int c = 0; c < 3; ++c) {
        // NaN is removed before the maximum is taken, since comparisons with it would make the
        // result depend on channel order.
        v[c] = std::isfinite(rgb[c]) && rgb[c] > 0.0f ? rgb[c] : 0.0f;
    }
    const float m = std::max({v[0], v[1], v[2]});
    // Four zero bytes are read back as black. This also keeps the division by m below away from
    // zero.
    if (m < 1e-32f) {
        std::memset(rgbe, 0, 4);
        return;
    }
    int n = 0;
    const float f = std::frexp(m, &n);
    // frexp gives f in 0.5..1, so the largest channel lands in 128..256 and keeps eight
    // significant bits. For white at 1.0, f = 0.5 and n = 1: the scale is 128, each channel is 128
    // and the exponent byte is 129.
    const float scale = f * 256.0f / m;
    for (int c = 0; c < 3; ++c) {
        rgbe[c] = static_cast<std::uint8_t>(std::min(v[c] * scale, 255.0f));
    }
    rgbe[3] = n >= 127 ? 255 : (n < -128 ? 0 : static_cast<std::uint8_t>(n + 128));
}

FormatReadResult read_hdr(std::span<const std::uint8_t> bytes) {
    if (!sniff(bytes)) {
        fail(kNotHdr);
    }
    std::size_t position = 0;
    (void)read_line(bytes, position);
    bool xyze = false;
    while (true) {
        const std::string line = read_line(bytes, position);
        // The first blank line ends the header. Carriage returns are already gone, so a blank line
        // ended by CR LF works too.
        if (line.empty()) {
            break;
        }
        // Other header lines are passed over, and a file with no FORMAT line is taken as RGBE.
        if (line.rfind("FORMAT=", 0) == 0) {
            if (line == "FORMAT=32-bit_rle_rgbe") {
                xyze = false;
            } else if (line == "FORMAT=32-bit_rle_xyze") {
                xyze = true;
            } else {
                fail(kFormat);
            }
        }
    }
    // Tested after the header has ended, because a later FORMAT line overrides an earlier one.
    if (xyze) {
        fail(kXyze);
    }
    int width = 0;
    int height = 0;
    bool bottom_up = false;
    parse_resolution(read_line(bytes, position), width, height, bottom_up);
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    if (formats::exceeds_decoded_pixel_limit(std::uint64_t(width), std::uint64_t(height))) {
        fail(kTooLarge);
    }
    const std::uint64_t left = bytes.size() - position;
    // Above 2^24 pixels the bytes left are weighed against the claimed size before the large
    // buffer is allocated. Smaller images find missing data while decoding.
    if (pixels > (std::uint64_t{1} << 24) && (left == 0 || left * 1032 < pixels * 4)) {
        fail(kDamaged);
    }

    const std::size_t w = static_cast<std::size_t>(width);
    PixelBuffer image(width, height, {ColorMode::rgb, BitDepth::f32, 4});
    auto* out = reinterpret_cast<float*>(image.data().data());
    // Scanlines decode one after another into the last quarter of their own
    // output row; the rows then widen to floats in bands, each in place from
    // left to right (pixel x writes bytes 16x..16x+15, never past the RGBE
    // bytes 12w + 4x' of the pixels x' > x still to be read).
    for (int y = 0; y < height; ++y) {
        // File order stays the reading order; for "+Y" the first scanline goes to the last output
        // row.
        const int target = bottom_up ? height - 1 - y : y;
        auto* line = reinterpret_cast<std::uint8_t*>(out + static_cast<std::size_t>(target) * w * 4);
        read_scanline(bytes, position, w, line + w * 12);
    }
    // Decoding above is serial because a scanline's start is known only once the one before it has
    // been read. Widening touches just its own row, so it can be split among threads.
    parallel_for_row_bands(height, hardware_worker_threads(), 16, [out, w](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* line = out + static_cast<std::size_t>(y) * w * 4;
            const auto* packed = reinterpret_cast<const std::uint8_t*>(line) + w * 12;
            for (std::size_t x = 0; x < w; ++x) {
                // A copy is needed: the last pixel's 16 output bytes cover its own four RGBE
                // bytes, which would be overwritten between channels.
                std::uint8_t rgbe[4];
                std::memcpy(rgbe, packed + x * 4, 4);
                rgbe_to_float(rgbe, line + x * 4);
                line[x * 4 + 3] = 1.0f;
            }
        }
    });
    Document document(width, height, {ColorMode::rgb, BitDepth::f32, 4});
    document.add_pixel_layer("Background", std::move(image));
    return {std::move(document), {}, false};
}

std::vector<std::uint8_t> write_hdr(const Document& document) {
    if (document.width() < 1 || document.height() < 1) {
        fail(kEmpty);
    }
    const PixelBuffer flat = document.color_state().depth == BitDepth::u8 ? flatten_document_rgba8(document)
                                                                          : Compositor{}.flatten_rgba_deep(document);
    if (flat.width() < 1 || flat.height() < 1) {
        fail(kEmpty);
    }
    const std::size_t width = static_cast<std::size_t>(flat.width());
    const int height = flat.height();
    const PixelFormat format = flat.format();
    const std::size_t pixel_bytes = bytes_per_pixel(format);
    const std::size_t row_bytes = pixel_bytes * width;
    // Integer samples are sRGB coded and need one entry per possible value, 256 or 65536. Float
    // samples are stored as they are, so their table stays empty.
    const std::vector<float> table =
        format.depth == BitDepth::f32 ? std::vector<float>{}
                                      : srgb_to_linear_table(format.depth == BitDepth::u16 ? 65535 : 255);
    const std::uint8_t* data = flat.data().data();

    // One slot per row lets the bands write without a lock and keeps the row order whichever band
    // ends first.
    std::vector<std::vector<std::uint8_t>> rows(static_cast<std::size_t>(height));
    parallel_for_row_bands(height, hardware_worker_threads(), 16, [&](int begin, int end) {
        // One scratch row per band, reused for its rows and not shared between threads.
        std::vector<std::uint8_t> rgbe(width * 4);
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* source = data + static_cast<std::size_t>(y) * row_bytes;
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p = source + x * pixel_bytes;
                float rgb[3];
                for (int c = 0; c < 3; ++c) {
                    if (format.depth == BitDepth::f32) {
                        std::memcpy(&rgb[c], p + c * 4, 4);
                    } else if (format.depth == BitDepth::u16) {
                        std::uint16_t v = 0;
                        std::memcpy(&v, p + c * 2, 2);
                        rgb[c] = table[v];
                    } else {
                        rgb[c] = table[p[c]];
                    }
                }
                float_to_rgbe(rgb, rgbe.data() + x * 4);
            }
            auto& encoded = rows[static_cast<std::size_t>(y)];
            encoded.reserve(width * 4 + 4);
            append_scanline(rgbe.data(), width, encoded);
        }
    });

    const std::string header =
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + decimal(static_cast<std::size_t>(height)) + " +X " + decimal(width) + "\n";
    std::size_t total = header.size();
    for (const auto& encoded : rows) {
        total += encoded.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(total);
    out.insert(out.end(), header.begin(), header.end());
    // Rows are joined from top to bottom, matching the "-Y" in the header.
    for (auto& encoded : rows) {
        out.insert(out.end(), encoded.begin(), encoded.end());
        // Swapping with an empty vector gives the row's memory back at once; clear() would keep
        // its capacity while the output grows.
        std::vector<std::uint8_t>().swap(encoded);
    }
    return out;
}

}  // namespace velmor::hdr
