/*
 * Builds a Vantor texture in memory from a flattened document. write_vntex settles the alpha flag,
 * the encoding and the stored size, in that order, then fits the picture to that size by copying,
 * stretching or padding. The canvas becomes a Payload, either raw rows or an embedded JPEG, which
 * texture_file wraps in the VNTXTR header and packed optionally compresses into VNPACK. Field
 * offsets, row order and format numbers must match the reader's. The installed JPEG encoder is the
 * one piece of state shared between calls.
 */
#include "formats/vntex/vntex_codec.h"

#include "core/edit/resample.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/little_endian_stream.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace velmor::vntex {

namespace {

constexpr std::int64_t kMaxSide = 300000;
constexpr const char* kEmpty = "Cannot write an empty document as a Vantor texture";

// Installed by the interface layer, possibly while another thread writes.
std::atomic<JpegEncoder> g_jpeg_encoder{nullptr};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string decimal(std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Works in 64 bits, so doubling cannot overflow for inputs that come from an int. 600 gives 1024,
// 512 stays 512, and zero or less gives 1.
std::int64_t power_of_two_at_least(std::int64_t value) noexcept {
    std::int64_t side = 1;
    while (side < value) {
        side *= 2;
    }
    return side;
}

// Takes exactly six characters and leaves out the terminator, so `magic` must not be shorter.
void write_magic(LittleEndianWriter& out, const char* magic) {
    out.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(magic), 6));
}

void write_zeros(LittleEndianWriter& out, std::size_t count) { out.buffer.insert(out.buffer.end(), count, 0); }

// Keeps the pixel bytes together with the two header fields that tell the reader how to decode
// them; the three must agree.
struct Payload {
    std::int32_t format = 5121;
    bool uses_alpha = false;
    std::vector<std::uint8_t> data;
};

// Rows from the bottom of the canvas up, `pixel_bytes` per pixel.
template <class Encode>
std::vector<std::uint8_t> bottom_up(const PixelBuffer& canvas, std::size_t pixel_bytes, Encode&& encode) {
    // The row arithmetic assumes four bytes per canvas pixel and no gap between rows.
    const std::size_t w = static_cast<std::size_t>(canvas.width());
    const std::size_t h = static_cast<std::size_t>(canvas.height());
    std::vector<std::uint8_t> data(w * h * pixel_bytes);
    const std::span<const std::uint8_t> pixels = canvas.data();
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* row = pixels.data() + (h - 1 - y) * w * 4;
        std::uint8_t* out = data.data() + y * w * pixel_bytes;
        for (std::size_t x = 0; x < w; ++x) {
            encode(row + x * 4, out + x * pixel_bytes);
        }
    }
    return data;
}

// Rounds to the nearest step on a scale of 0 to `top`: 128 in four bits is (1920 + 127) / 255 = 8,
// which the reader expands to 136.
unsigned scaled(unsigned value, unsigned top) noexcept { return (value * top + 127) / 255; }

// Low byte first, to match the reader: 0x1234 is stored as 34 12.
void store_word(std::uint8_t* out, unsigned word) noexcept {
    out[0] = static_cast<std::uint8_t>(word);
    out[1] = static_cast<std::uint8_t>(word >> 8);
}

Payload jpeg_payload(const PixelBuffer& canvas, JpegEncoder encoder, int quality) {
    // Rows go to the encoder from the top, unlike the raw formats, and the reader likewise does
    // not flip a decoded JPEG.
    RgbImage image{canvas.width(), canvas.height(), {}};
    const std::span<const std::uint8_t> pixels = canvas.data();
    image.pixels.resize(pixels.size() / 4 * 3);
    for (std::size_t i = 0, o = 0; i < pixels.size(); i += 4, o += 3) {
        // Dropping the fourth byte loses no transparency of the picture, because write_vntex
        // switches to rgba8 when alpha is needed.
        std::memcpy(image.pixels.data() + o, pixels.data() + i, 3);
    }
    // Quality is clamped, not refused, so 0 becomes 1 and 250 becomes 100.
    Payload payload{20000000, false, encoder(image, std::clamp(quality, 1, 100))};
    // An empty result is how the encoder reports failure; without this test a texture with no
    // pixel data would be written.
    if (payload.data.empty()) {
        fail("The JPEG encoder produced no data for the Vantor texture");
    }
    return payload;
}

Payload raw_payload(const PixelBuffer& canvas, Encoding encoding, bool alpha) {
    // Alpha chooses between the two 16-bit layouts. Red 255, green 128, blue 0 and alpha 255 pack
    // to 0xF80F.
    if (encoding == Encoding::rgba4444 && alpha) {
        return {32819, true, bottom_up(canvas, 2, [](const std::uint8_t* p, std::uint8_t* o) {
                    store_word(o, scaled(p[0], 15) << 12 | scaled(p[1], 15) << 8 | scaled(p[2], 15) << 4 |
                                      scaled(p[3], 15));
                })};
    }
    // Without alpha its four bits go to the colors as 5:6:5, so pure red is stored as 31 << 11, or
    // 0xF800.
    if (encoding == Encoding::rgba4444) {
        return {33635, false, bottom_up(canvas, 2, [](const std::uint8_t* p, std::uint8_t* o) {
                    store_word(o, scaled(p[0], 31) << 11 | scaled(p[1], 63) << 5 | scaled(p[2], 31));
                })};
    }
    if (alpha) {
        return {5121, true, bottom_up(canvas, 4, [](const std::uint8_t* p, std::uint8_t* o) { std::memcpy(o, p, 4); })};
    }
    return {5121, false, bottom_up(canvas, 3, [](const std::uint8_t* p, std::uint8_t* o) { std::memcpy(o, p, 3); })};
}

std::vector<std::uint8_t> texture_file(int width, int height, int original_width, int original_height,
                                       const Payload& payload, bool jpeg) {
    // The data length is stored as a signed 32-bit field, so a larger payload would be written
    // with a wrong length.
    if (payload.data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        fail("Vantor texture would be " + decimal(width) + "x" + decimal(height) + ", larger than the supported size");
    }
    LittleEndianWriter out;
    out.buffer.reserve(124 + payload.data.size());
    write_magic(out, "VNTXTR");
    out.write_u8(0);
    out.write_u8(0);
    // Height precedes width here, in the original size and in the mip record. The fields have no
    // labels, so a swapped pair would be read back as the wrong shape.
    out.write_i32(height);
    out.write_i32(width);
    out.write_i32(payload.format);
    out.write_i32(original_height);
    out.write_i32(original_width);
    out.write_u8(payload.uses_alpha ? 1 : 0);
    out.write_u8(jpeg ? 1 : 0);
    out.write_u16(0);
    // The mip count; the reader refuses a value below 1.
    out.write_i32(1);
    // Fills offsets 36 to 99, so that the mip record starts at 100, where the reader expects it.
    write_zeros(out, 64);
    // Repeats the texture's size for the first mip level; the reader rejects the file if the two
    // differ.
    out.write_i32(height);
    out.write_i32(width);
    out.write_i32(static_cast<std::int32_t>(payload.data.size()));
    out.write_i32(0);
    out.write_i32(0);
    out.write_i32(0);
    out.write_bytes(payload.data);
    return std::move(out.buffer);
}

std::vector<std::uint8_t> packed(const std::vector<std::uint8_t>& texture) {
    constexpr const char* kFailed = "Could not compress the Vantor texture";
    if (texture.size() > kLargestPackedPayload) {
        fail("The Vantor texture is larger than 512 MiB, too large to pack; save it without compression");
    }
    // compressBound gives the worst case, so compress2 has enough room even for data that does not
    // shrink. On return `size` holds the real length, and just that part of `stream` is written.
    uLongf size = compressBound(static_cast<uLong>(texture.size()));
    std::vector<std::uint8_t> stream(size);
    if (compress2(stream.data(), &size, texture.data(), static_cast<uLong>(texture.size()), Z_DEFAULT_COMPRESSION) !=
            Z_OK ||
        size > std::numeric_limits<std::uint32_t>::max()) {
        fail(kFailed);
    }
    LittleEndianWriter out;
    out.buffer.reserve(32 + size);
    write_magic(out, "VNPACK");
    out.write_u8(0);
    out.write_u8(0);
    out.write_u32(static_cast<std::uint32_t>(size));
    // Must be the exact unpacked length, since inflate_payload refuses a stream that yields more
    // or fewer bytes.
    out.write_u32(static_cast<std::uint32_t>(texture.size()));
    // Type 1 means zlib. The zeros after it extend the container header to 32 bytes, where the
    // payload begins.
    out.write_u8(1);
    write_zeros(out, 15);
    out.write_bytes(std::span<const std::uint8_t>(stream.data(), size));
    return std::move(out.buffer);
}

}  // namespace

std::string_view encoding_token(Encoding encoding) noexcept {
    switch (encoding) {
    case Encoding::rgba4444:
        return "rgba4444";
    case Encoding::jpeg:
        return "jpeg";
    // Takes in rgba8 and values outside the enumeration, so the result is a usable token even for
    // a number cast to Encoding.
    default:
        return "rgba8";
    }
}

std::optional<Encoding> encoding_from_token(std::string_view token) noexcept {
    // Compares against encoding_token itself, so the two directions cannot drift apart. The match
    // is exact, including case; a new encoding has to be added to this list.
    for (const Encoding encoding : {Encoding::rgba8, Encoding::rgba4444, Encoding::jpeg}) {
        if (token == encoding_token(encoding)) {
            return encoding;
        }
    }
    return std::nullopt;
}

std::string_view power_of_two_token(PowerOfTwo choice) noexcept {
    switch (choice) {
    case PowerOfTwo::stretch:
        return "stretch";
    case PowerOfTwo::none:
        return "none";
    default:
        return "pad";
    }
}

std::optional<PowerOfTwo> power_of_two_from_token(std::string_view token) noexcept {
    for (const PowerOfTwo choice : {PowerOfTwo::pad, PowerOfTwo::stretch, PowerOfTwo::none}) {
        if (token == power_of_two_token(choice)) {
            return choice;
        }
    }
    return std::nullopt;
}

// The release store pairs with the acquire loads in has_jpeg_encoder and write_vntex, so a writer
// that sees the pointer also sees what was set up before it was installed.
void set_jpeg_encoder(JpegEncoder encoder) noexcept { g_jpeg_encoder.store(encoder, std::memory_order_release); }

bool has_jpeg_encoder() noexcept { return g_jpeg_encoder.load(std::memory_order_acquire) != nullptr; }

int next_power_of_two(int value) noexcept {
    return static_cast<int>(
        std::min<std::int64_t>(power_of_two_at_least(value), std::numeric_limits<int>::max()));
}

std::vector<std::uint8_t> write_vntex(const Document& document, const WriteOptions& options,
                                      std::vector<std::string>* notices) {
    if (document.width() < 1 || document.height() < 1) {
        fail(kEmpty);
    }
    const PixelBuffer flat = flatten_document_rgba8(document);
    if (flat.width() < 1 || flat.height() < 1) {
        fail(kEmpty);
    }
    const std::span<const std::uint8_t> pixels = flat.data();
    bool alpha = options.force_alpha;
    // One pixel that is not fully opaque settles it. This looks at the picture before padding, so
    // padding alone does not turn alpha on.
    for (std::size_t i = 3; !alpha && i < pixels.size(); i += 4) {
        alpha = pixels[i] != 255;
    }

    Encoding encoding = options.encoding;
    JpegEncoder encoder = nullptr;
    // JPEG cannot hold alpha. `encoder` stays null on this path, which later sends the canvas to
    // raw_payload.
    if (encoding == Encoding::jpeg && alpha) {
        encoding = Encoding::rgba8;
        if (notices != nullptr) {
            notices->emplace_back(
                "Texture uses transparency, so it was written as lossless RGBA instead of JPEG (VNPack's rule)");
        }
    } else if (encoding == Encoding::jpeg) {
        // Loaded once and kept in a local, so uninstalling the encoder on another thread cannot
        // turn the checked pointer into null before it is called.
        encoder = g_jpeg_encoder.load(std::memory_order_acquire);
        if (encoder == nullptr) {
            fail("JPEG-encoded Vantor textures need the application's JPEG encoder, which is not installed");
        }
    }

    std::int64_t width = flat.width();
    std::int64_t height = flat.height();
    // Rounding comes before squaring: 600x300 becomes 1024x512 and then 1024x1024. The larger of
    // two powers of two is one itself, so squaring keeps that property.
    if (options.power_of_two != PowerOfTwo::none) {
        width = power_of_two_at_least(width);
        height = power_of_two_at_least(height);
    }
    if (options.force_square) {
        width = height = std::max(width, height);
    }
    // The side limit alone lets squaring build a texture of many gigabytes.
    if (width > kMaxSide || height > kMaxSide ||
        formats::exceeds_decoded_pixel_limit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        fail("Vantor texture would be " + decimal(width) + "x" + decimal(height) + ", larger than the supported size");
    }
    // These casts lose nothing, because both sides were just limited to 300000.
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);

    PixelBuffer canvas;
    int original_width = flat.width();
    int original_height = flat.height();
    if (w == flat.width() && h == flat.height()) {
        canvas = flat;
    } else if (options.power_of_two == PowerOfTwo::stretch) {
        // The picture now fills the whole texture, so the recorded original size becomes the
        // texture's size; otherwise the reader would crop it.
        canvas = resample_pixels(flat, w, h, ResampleMethod::bilinear);
        original_width = w;
        original_height = h;
    } else {
        canvas = PixelBuffer(w, h, PixelFormat::rgba8());
        const std::size_t row_bytes = static_cast<std::size_t>(flat.width()) * 4;
        // The picture goes to the top-left corner, which is the part the reader cuts out. Rows are
        // copied one at a time because the canvas may be wider than the picture.
        for (int y = 0; y < flat.height(); ++y) {
            std::memcpy(canvas.row(y).data(), flat.row(y).data(), row_bytes);
        }
    }

    // The pointer is non-null just when JPEG was requested and no alpha is needed, so it also
    // serves as the choice of payload.
    const bool jpeg = encoder != nullptr;
    const Payload payload = jpeg ? jpeg_payload(canvas, encoder, options.jpeg_quality)
                                 : raw_payload(canvas, encoding, alpha);
    std::vector<std::uint8_t> texture = texture_file(w, h, original_width, original_height, payload, jpeg);
    return options.compress ? packed(texture) : texture;
}

std::vector<std::uint8_t> write_vntex(const Document& document) {
    return write_vntex(document, WriteOptions{}, nullptr);
}

void write_vntex_file(const Document& document, const std::filesystem::path& path, const WriteOptions& options,
                      std::vector<std::string>* notices) {
    // The texture is complete before the file function is called, so a failure while encoding does
    // not touch `path`.
    formats::write_file_bytes(path, write_vntex(document, options, notices), "Vantor texture");
}

}  // namespace velmor::vntex
