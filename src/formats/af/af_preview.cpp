/*
 * Finds the PNG thumbnail stored in an Affinity file and turns it into a one-layer document, the
 * fallback when the real layers cannot be built. extract_preview locates the image from the
 * container's preview offset, walks its chunks, inflates the joined data with zlib and undoes the
 * row filters itself. Failures it detects are thrown as std::runtime_error. read_preview_only
 * calls it first, so a failed preview adds no notice.
 */
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "formats/af/af_reader_p.h"

namespace velmor::af {

namespace detail {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// PNG stores its integers big-endian. Widening before the shift keeps a high first byte out of the
// sign bit of int.
std::uint32_t big_u32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Picks whichever of left, above and upper left is closest to a + b - c. With 50, 60 and 52 the
// estimate is 58, so 60 wins. Ties must go to a, then b, as PNG prescribes, or the decoded bytes
// would differ from the encoder's.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) {
        return static_cast<std::uint8_t>(a);
    }
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

// Returns RGBA whatever the PNG's colour type, and either the whole image or an exception, not a
// partial picture.
PixelBuffer extract_preview(std::span<const std::uint8_t> file, const Container& container) {
    static constexpr std::uint8_t kPngStart[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    const std::uint64_t p = container.preview_offset;
    const std::uint64_t size = file.size();
    // Offset 0 means there is no preview. Testing p > size first keeps the unsigned subtraction
    // from wrapping.
    if (p == 0 || p > size || size - p < 8) {
        fail("Affinity document has no embedded preview");
    }
    const std::uint8_t* at = file.data() + p;
    if (at[0] != 0xFF || at[1] != 0xFF || at[2] != 0xFF || at[3] != 0xFF || std::memcmp(at + 4, "Thmb", 4) != 0) {
        fail("Affinity document has no embedded preview");
    }
    // The image does not sit at a fixed distance from the marker, so its signature is searched for
    // within 264 bytes of the offset, or up to the end of the file. The loop bound keeps each
    // four-byte comparison inside that window.
    const std::uint64_t limit = std::min<std::uint64_t>(p + 264, size);
    std::uint64_t start = 0;
    bool found = false;
    for (std::uint64_t j = 0; p + 12 + j <= limit; ++j) {
        if (std::memcmp(file.data() + p + 8 + j, kPngStart, 4) == 0) {
            start = p + 8 + j;
            found = true;
            break;
        }
    }
    if (!found) {
        fail("Affinity document has no embedded preview");
    }
    // The search matched four bytes only. The rest are checked one at a time because the file may
    // end among them, which is reported differently from a mismatch.
    for (int i = 4; i < 8; ++i) {
        if (start + i >= size) {
            fail("Affinity preview image is truncated");
        }
        if (file[start + i] != kPngStart[i]) {
            fail("Affinity preview image is not a PNG");
        }
    }
    std::uint64_t pos = start + 8;
    const std::uint64_t after_signature = size - pos;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    bool have_header = false;
    std::vector<std::uint8_t> compressed;
    // Each chunk is a length, a type, the data and a four-byte CRC. pos moves only after the whole
    // chunk is known to fit, so size - pos cannot wrap. Every pass advances at least 12 bytes, so
    // the loop ends at IEND or with an exception. Chunk types not named here are skipped.
    for (;;) {
        if (size - pos < 8) {
            fail("Affinity preview image is truncated");
        }
        const std::uint32_t length = big_u32(file.data() + pos);
        const std::uint8_t* type = file.data() + pos + 4;
        // A length greater than everything after the signature cannot be genuine, so it is called
        // corrupt; one that merely passes the end of the file is called truncated.
        if (length > after_signature) {
            fail("Affinity preview image is corrupt");
        }
        if (size - pos - 8 < std::uint64_t{length} + 4) {
            fail("Affinity preview image is truncated");
        }
        const std::uint8_t* data = file.data() + pos + 8;
        if (std::memcmp(type, "IHDR", 4) == 0) {
            if (length < 13) {
                fail("Affinity preview image is truncated");
            }
            width = big_u32(data);
            height = big_u32(data + 4);
            // Also bounds the buffer allocated below to about 268 MB, at 8192 x 8192 with four
            // channels.
            if (width < 1 || width > 8192 || height < 1 || height > 8192) {
                fail("Affinity preview image has implausible dimensions");
            }
            const std::uint8_t depth = data[8];
            const std::uint8_t color = data[9];
            const std::uint8_t interlace = data[12];
            // Leaves 8-bit grey, RGB and RGBA without interlacing. Palette and grey-with-alpha
            // images are refused, so channels is 1, 3 or 4.
            if (depth != 8 || interlace != 0 || (color != 0 && color != 2 && color != 6)) {
                fail("Affinity preview image uses an unsupported PNG variant");
            }
            channels = color == 0 ? 1 : (color == 2 ? 3 : 4);
            have_header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The IDAT chunks are pieces of a single zlib stream and can be split anywhere, so
            // they are joined before inflating.
            compressed.insert(compressed.end(), data, data + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            if (!have_header || compressed.empty()) {
                fail("Affinity preview image is incomplete");
            }
            break;
        }
        pos += 8 + std::uint64_t{length} + 4;
    }
    const std::size_t row_bytes = std::size_t{width} * channels;
    // Each row carries one filter byte ahead of its pixels: 100 RGB pixels take 301 bytes.
    const std::size_t expected = std::size_t{height} * (row_bytes + 1);
    std::vector<std::uint8_t> raw(expected);
    // Holds the capacity going in and the bytes produced coming out; too little data is refused as
    // well as too much.
    uLongf written = static_cast<uLongf>(expected);
    if (uncompress(raw.data(), &written, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        written != expected) {
        fail("Affinity preview image failed to decompress");
    }
    PixelBuffer pixels(static_cast<int>(width), static_cast<int>(height), PixelFormat::rgba8());
    std::vector<std::uint8_t>& out = pixels.mutable_bytes();
    // PNG treats the row above the first one as zeros.
    std::vector<std::uint8_t> previous(row_bytes, 0);
    std::vector<std::uint8_t> row(row_bytes);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* line = raw.data() + std::size_t{y} * (row_bytes + 1);
        const std::uint8_t filter = line[0];
        if (filter > 4) {
            fail("Affinity preview image is corrupt");
        }
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // The left neighbour is the same channel of the previous pixel, hence channels bytes
            // back, and 0 for the first pixel. It is read from row, already unfiltered in this
            // pass, not from line.
            const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= static_cast<std::size_t>(channels) ? previous[i - channels] : 0;
            int value = line[1 + i];
            switch (filter) {
                case 1: value += a; break;
                case 2: value += b; break;
                case 3: value += (a + b) / 2; break;
                case 4: value += paeth(a, b, c); break;
                default: break;
            }
            // Filter sums wrap modulo 256, so 200 + 100 is stored as 44. The average and Paeth
            // predictors themselves need the full int range first.
            row[i] = static_cast<std::uint8_t>(value);
        }
        std::uint8_t* target = out.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* s = row.data() + std::size_t{x} * channels;
            if (channels == 1) {
                target[4 * x] = target[4 * x + 1] = target[4 * x + 2] = s[0];
                target[4 * x + 3] = 255;
            } else {
                target[4 * x] = s[0];
                target[4 * x + 1] = s[1];
                target[4 * x + 2] = s[2];
                target[4 * x + 3] = channels == 4 ? s[3] : 255;
            }
        }
        // The next row's filters need this row unfiltered. The swap avoids a copy, and the old
        // contents left in row are overwritten before they are read.
        previous.swap(row);
    }
    return pixels;
}

}  // namespace detail

Document read_preview_only(std::span<const std::uint8_t> bytes, const detail::Container& container,
                           unsigned format_version, std::vector<std::string>& notices) {
    PixelBuffer pixels = detail::extract_preview(bytes, container);
    // The size is read before the pixels are moved into the layer, since the notice still needs
    // it.
    const int width = pixels.width();
    const int height = pixels.height();
    Document document(width, height, PixelFormat::rgba8());
    document.add_pixel_layer("Affinity preview", std::move(pixels));
    std::string notice = "Imported the embedded Affinity preview only (" + std::to_string(width) + "x" +
                         std::to_string(height) + "; the document's layers could not be decoded)";
    // Version 0 is left out of the notice.
    if (format_version != 0) {
        notice += "; document format version " + std::to_string(format_version);
    }
    notices.push_back(std::move(notice));
    return document;
}

}  // namespace velmor::af
