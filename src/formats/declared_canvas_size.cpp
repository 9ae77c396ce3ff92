/*
 * Finds the declared width and height of an image from its leading bytes. The entry function at
 * the end picks a parser by format id for the two formats without a dependable signature, and by
 * signature for the others. The small parsers check lengths themselves before using the unchecked
 * integer readers, and give no value when the header is cut short. GIF and MNG are passed on to
 * declared_image_size, while JPEG XL and HEIF go through their libraries, which are asked for
 * header information alone.
 */
#include "formats/declared_canvas_size.h"

#include "formats/declared_image_size.h"

#include <jxl/decode.h>
#include <libheif/heif.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

namespace velmor::formats {

namespace {

using Bytes = std::span<const std::uint8_t>;

// These four readers do no bounds check, so the caller must have made sure that every byte from
// `at` on is there. The bytes 01 02 read as 258 big-endian and 513 little-endian.
std::uint32_t be16(Bytes b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t be32(Bytes b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(Bytes b, std::size_t at) { return (std::uint32_t{b[at + 1]} << 8) | b[at]; }
std::uint32_t le32(Bytes b, std::size_t at) { return (le16(b, at + 2) << 16) | le16(b, at); }

// The length is compared first so that memcmp stays inside short input. The magic's own length is
// used, so it may contain zero bytes.
bool starts_with(Bytes b, std::string_view magic) {
    return b.size() >= magic.size() && std::memcmp(b.data(), magic.data(), magic.size()) == 0;
}

// Returns an optional that always holds a value, so callers can pair it with nullopt in one
// conditional expression. Zero sizes pass through unchanged.
std::optional<DeclaredCanvas> canvas(std::uint64_t width, std::uint64_t height, bool full = false) {
    return DeclaredCanvas{width, height, full};
}

std::optional<DeclaredCanvas> png_size(Bytes b) {
    // The 8-byte signature and the 4-byte chunk length come before the type at 12; width and
    // height then end at byte 24.
    if (b.size() < 24 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    return canvas(be32(b, 16), be32(b, 20));
}

// The first frame header after the markers before it.
std::optional<DeclaredCanvas> jpeg_size(Bytes b) {
    // Starts behind the two-byte start marker that the caller has already matched.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) {
            return std::nullopt;
        }
        const std::uint8_t marker = b[at + 1];
        // Repeated 0xFF bytes are padding before a marker. Moving one byte rather than two lets
        // the last of them serve as the marker's prefix.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // These markers stand alone without a length field; reading one would take the following
        // marker for a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const std::uint32_t length = be16(b, at + 2);
        // C4, C8 and CC lie within the frame range but do not start a frame, so they are skipped
        // by length like other segments.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // The loop guarantees four bytes only, while the size fields of a frame end nine bytes
            // after the marker starts.
            if (at + 9 > b.size()) {
                return std::nullopt;
            }
            const bool sequential = marker == 0xC0 || marker == 0xC1 || marker == 0xC9;
            return canvas(be16(b, at + 7), be16(b, at + 5), !sequential);
        }
        // Once the scan or the end of the image is reached without a frame there is no size to
        // find. The length counts its own two bytes, so anything below 2 is invalid; a length of
        // 16 moves on by 18.
        if (marker == 0xD9 || marker == 0xDA || length < 2) {
            return std::nullopt;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<DeclaredCanvas> bmp_size(Bytes b) {
    if (b.size() < 26) {
        return std::nullopt;
    }
    const std::uint32_t header = le32(b, 14);
    // The 12-byte header stores 16-bit sides, the later ones signed 32-bit sides.
    if (header == 12) {
        return canvas(le16(b, 18), le16(b, 20));
    }
    const auto width = static_cast<std::int32_t>(le32(b, 18));
    const auto height = static_cast<std::int32_t>(le32(b, 22));
    // A negative height marks rows stored from the top down. Widening before negating matters for
    // -2147483648, whose magnitude does not fit in 32 bits.
    const auto magnitude = [](std::int32_t v) { return v < 0 ? -static_cast<std::int64_t>(v) : std::int64_t{v}; };
    return canvas(static_cast<std::uint64_t>(magnitude(width)), static_cast<std::uint64_t>(magnitude(height)));
}

// The data window of the first header; attributes are name, type, size, value.
std::optional<DeclaredCanvas> exr_size(Bytes b) {
    // Skips the magic number and the version word. Each pass consumes at least a non-empty name,
    // so the walk ends.
    std::size_t at = 8;
    while (at < b.size()) {
        if (b[at] == 0) {
            return std::nullopt;  // end of the header without a data window
        }
        const auto* name_end = static_cast<const std::uint8_t*>(std::memchr(b.data() + at, 0, b.size() - at));
        if (name_end == nullptr) {
            return std::nullopt;
        }
        const std::string_view name(reinterpret_cast<const char*>(b.data() + at),
                                    static_cast<std::size_t>(name_end - (b.data() + at)));
        std::size_t type_at = static_cast<std::size_t>(name_end - b.data()) + 1;
        const auto* type_end =
            type_at < b.size() ? static_cast<const std::uint8_t*>(std::memchr(b.data() + type_at, 0, b.size() - type_at))
                               : nullptr;
        if (type_end == nullptr) {
            return std::nullopt;
        }
        const std::size_t size_at = static_cast<std::size_t>(type_end - b.data()) + 1;
        if (size_at + 4 > b.size()) {
            return std::nullopt;
        }
        const std::uint32_t size = le32(b, size_at);
        const std::size_t value_at = size_at + 4;
        // Written as a subtraction so that a huge stated size cannot wrap; the check before it
        // guarantees that value_at is within the data.
        if (size > b.size() - value_at) {
            return std::nullopt;
        }
        if (name == "dataWindow" && size == 16) {
            // The corners are inclusive, so 0 to 639 is 640 wide, and reversed corners give 0. The
            // sums are done in 64 bits because 32-bit corners can lie further apart than an int
            // can hold.
            const auto x0 = static_cast<std::int64_t>(static_cast<std::int32_t>(le32(b, value_at)));
            const auto y0 = static_cast<std::int64_t>(static_cast<std::int32_t>(le32(b, value_at + 4)));
            const auto x1 = static_cast<std::int64_t>(static_cast<std::int32_t>(le32(b, value_at + 8)));
            const auto y1 = static_cast<std::int64_t>(static_cast<std::int32_t>(le32(b, value_at + 12)));
            return canvas(static_cast<std::uint64_t>(std::max<std::int64_t>(x1 - x0 + 1, 0)),
                          static_cast<std::uint64_t>(std::max<std::int64_t>(y1 - y0 + 1, 0)));
        }
        at = value_at + size;
    }
    return std::nullopt;
}

// The resolution line after the blank line that ends the header: "-Y 480 +X 640" and its turns.
std::optional<DeclaredCanvas> hdr_size(Bytes b) {
    const std::string_view text(reinterpret_cast<const char*>(b.data()), std::min<std::size_t>(b.size(), 65536));
    const std::size_t blank = text.find("\n\n");
    if (blank == std::string_view::npos) {
        return std::nullopt;
    }
    // Without a closing newline, find returns npos and the count becomes huge; substr then cuts it
    // to the rest of the text.
    const std::string_view line = text.substr(blank + 2, text.find('\n', blank + 2) - (blank + 2));
    if (line.size() < 8 || (line[0] != '-' && line[0] != '+')) {
        return std::nullopt;
    }
    const char first_axis = line[1];
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    // In "-Y 480 +X 640" offset 3 is the first digit. Parsing stops at the space after 480, four
    // more characters skip " +X ", and 640 follows. Since the first axis is Y, the result is 640
    // by 480.
    const char* p = line.data() + 3;
    const char* end = line.data() + line.size();
    auto parsed = std::from_chars(p, end, first);
    if (parsed.ec != std::errc{} || end - parsed.ptr < 4) {
        return std::nullopt;
    }
    parsed = std::from_chars(parsed.ptr + 4, end, second);
    if (parsed.ec != std::errc{}) {
        return std::nullopt;
    }
    return first_axis == 'Y' ? canvas(second, first) : canvas(first, second);
}

// Subscribing to the basic info event alone makes the decoder stop there, before any pixels.
// Closing the input says that no more bytes will come, so a shortened file ends in an error and
// gives no size. The decoder is destroyed whether or not a size was found.
std::optional<DeclaredCanvas> jxl_size(Bytes b) {
    JxlDecoder* decoder = JxlDecoderCreate(nullptr);
    if (decoder == nullptr) {
        return std::nullopt;
    }
    std::optional<DeclaredCanvas> result;
    if (JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO) == JXL_DEC_SUCCESS &&
        JxlDecoderSetInput(decoder, b.data(), b.size()) == JXL_DEC_SUCCESS) {
        JxlDecoderCloseInput(decoder);
        if (JxlDecoderProcessInput(decoder) == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info{};
            if (JxlDecoderGetBasicInfo(decoder, &info) == JXL_DEC_SUCCESS) {
                result = canvas(info.xsize, info.ysize);
            }
        }
    }
    JxlDecoderDestroy(decoder);
    return result;
}

// The primary image of a HEIF or AVIF container, from its boxes alone.
std::optional<DeclaredCanvas> heif_size(Bytes b) {
    heif_context* context = heif_context_alloc();
    if (context == nullptr) {
        return std::nullopt;
    }
    std::optional<DeclaredCanvas> result;
    heif_image_handle* handle = nullptr;
    // The context reads straight from the caller's bytes, so it must not outlive them; it is freed
    // before returning.
    if (heif_context_read_from_memory_without_copy(context, b.data(), b.size(), nullptr).code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok && handle != nullptr) {
        const int width = heif_image_handle_get_width(handle);
        const int height = heif_image_handle_get_height(handle);
        // A negative int would turn into an enormous unsigned side.
        if (width >= 0 && height >= 0) {
            result = canvas(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
        }
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return result;
}

}  // namespace

// The id checks come first because TGA and PCX cannot be recognised from their content. Anything
// thrown below is turned into no value, since an exception leaving a noexcept function would end
// the program.
std::optional<DeclaredCanvas> declared_canvas_size(Bytes bytes, std::string_view format_id) noexcept {
    try {
        if (format_id == "velmor.formats.tga") {
            return bytes.size() >= 18 ? canvas(le16(bytes, 12), le16(bytes, 14)) : std::nullopt;
        }
        if (format_id == "velmor.formats.pcx") {
            if (bytes.size() < 12 || bytes[0] != 0x0A) {
                return std::nullopt;
            }
            // PCX stores inclusive corners: 0 to 319 is 320 wide. Reversed corners give 0 instead
            // of wrapping.
            const auto span_of = [](std::uint32_t low, std::uint32_t high) -> std::uint64_t {
                return high >= low ? std::uint64_t{high} - low + 1 : 0;
            };
            return canvas(span_of(le16(bytes, 4), le16(bytes, 8)), span_of(le16(bytes, 6), le16(bytes, 10)));
        }
        if (starts_with(bytes, "\x89PNG\r\n\x1a\n")) {
            return png_size(bytes);
        }
        if (starts_with(bytes, "\xFF\xD8")) {
            return jpeg_size(bytes);
        }
        if (starts_with(bytes, "GIF8") || starts_with(bytes, "\x8AMNG")) {
            const auto size = declared_image_size(bytes);
            return size ? canvas(size->width, size->height) : std::nullopt;
        }
        if (starts_with(bytes, "8BPS")) {
            // The height is stored before the width here, as it is in DDS below.
            return bytes.size() >= 26 ? canvas(be32(bytes, 18), be32(bytes, 14)) : std::nullopt;
        }
        if (starts_with(bytes, "BM")) {
            return bmp_size(bytes);
        }
        if (starts_with(bytes, "DDS ")) {
            return bytes.size() >= 20 ? canvas(le32(bytes, 16), le32(bytes, 12)) : std::nullopt;
        }
        if (starts_with(bytes, "\x76\x2F\x31\x01")) {
            return exr_size(bytes);
        }
        if (starts_with(bytes, "#?RADIANCE") || starts_with(bytes, "#?RGBE")) {
            return hdr_size(bytes);
        }
        // The boxed signature starts with zero bytes, so its length is given explicitly; built
        // from the bare literal, the view would be empty and match everything.
        if (starts_with(bytes, "\xFF\x0A") || starts_with(bytes, std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12))) {
            return jxl_size(bytes);
        }
        // The first four bytes are the size of the box and vary between files, so the match starts
        // at offset 4.
        if (bytes.size() >= 12 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0) {
            return heif_size(bytes);
        }
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace velmor::formats
