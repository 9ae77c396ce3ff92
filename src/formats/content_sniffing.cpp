/*
 * Recognises image and other files from their leading bytes, gives a reason why a file with a
 * given extension cannot be decoded, and reads the pixel density stored in PNG, JPEG and Exif
 * data. detect_container is the base: sniffing filters its answer, and the diagnosis compares its
 * family with that of the extension before walking a JPEG or TIFF in detail. The density probes
 * test signatures themselves and then follow chunks, segments or directory entries. Pixels are
 * never decoded and no changing state is shared. The integer readers do no bounds checks, so
 * callers must test the range first.
 */
#include "formats/content_sniffing.h"

#include <array>
#include <cmath>
#include <cstring>

namespace velmor::formats {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The size test comes first, so short or empty input never reaches memcmp.
[[nodiscard]] bool has_at(Bytes bytes, std::size_t offset, std::string_view text) noexcept {
    return bytes.size() >= offset + text.size() && std::memcmp(bytes.data() + offset, text.data(), text.size()) == 0;
}

// Takes a list of bytes because many signatures contain zeros, and a string_view made from a plain
// literal would end at the first one.
[[nodiscard]] bool has_bytes_at(Bytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> expected) noexcept {
    if (bytes.size() < offset + expected.size()) {
        return false;
    }
    std::size_t i = offset;
    for (const std::uint8_t b : expected) {
        if (bytes[i++] != b) {
            return false;
        }
    }
    return true;
}

// A view without a copy: it lives only as long as the bytes and has no terminating NUL.
[[nodiscard]] std::string_view text_in(Bytes bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The opening alone is not enough, since any XML may begin with "<?xml"; "<svg" must also occur
// within the first 1024 bytes. Leading blanks or a byte order mark make the test fail.
[[nodiscard]] bool is_svg_text(Bytes bytes) noexcept {
    const std::string_view head = text_in(bytes.first(std::min<std::size_t>(bytes.size(), 1024)));
    const bool starts = head.starts_with("<?xml") || head.starts_with("<svg") || head.starts_with("<!DOCTYPE svg");
    return starts && head.find("<svg") != std::string_view::npos;
}

// Needs at least 12 bytes, which the caller checks: box size at 0, "ftyp" at 4 and the major brand
// at 8. The compatible brands that follow are not read.
[[nodiscard]] ContainerSignature iso_media(Bytes bytes) noexcept {
    const std::string_view brand = text_in(bytes.subspan(8, 4));
    if (brand == "avif" || brand == "avis") {
        return {"AVIF", "avif", "avif"};
    }
    for (const std::string_view heic : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"}) {
        if (brand == heic) {
            return {"HEIC", "heic", "heic"};
        }
    }
    // Brands are always four characters, so shorter names carry a trailing space that must stay in
    // the comparison.
    if (brand == "jxl ") {
        return {"JPEG XL", "jxl", "jxl"};
    }
    if (brand == "jp2 ") {
        return {"JPEG 2000", "", "jp2"};
    }
    return {"video or other ISO media", "", "isobmff"};
}

// The caller guarantees two bytes at this position. The bytes 01 02 give 513 in little-endian
// order and 258 in big-endian order. The result is 32 bits wide so that read_u32 can shift it by
// 16 without loss.
[[nodiscard]] std::uint32_t read_u16(Bytes bytes, std::size_t at, bool little) noexcept {
    return little ? std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8
                  : std::uint32_t{bytes[at]} << 8 | std::uint32_t{bytes[at + 1]};
}

[[nodiscard]] std::uint32_t read_u32(Bytes bytes, std::size_t at, bool little) noexcept {
    return little ? read_u16(bytes, at, true) | read_u16(bytes, at + 2, true) << 16
                  : read_u16(bytes, at, false) << 16 | read_u16(bytes, at + 2, false);
}

// The halves are widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
// undefined.
[[nodiscard]] std::uint64_t read_u64(Bytes bytes, std::size_t at, bool little) noexcept {
    const std::uint64_t first = read_u32(bytes, at, little);
    const std::uint64_t second = read_u32(bytes, at + 4, little);
    return little ? first | second << 32 : first << 32 | second;
}

// The name goes into the diagnosis when decodable is false. A code without a row is reported by
// its number instead.
struct TiffCodec {
    std::uint32_t code;
    const char* name;
    bool decodable;
};

// Code 7 is decodable: JPEG-compressed TIFF has a reader of its own.
constexpr std::array<TiffCodec, 33> kTiffCodecs = {{
    {1, "no", true},           {2, "CCITT RLE", true},     {3, "CCITT T.4", true},   {4, "CCITT T.6", true},
    {5, "LZW", true},          {6, "JPEG", false},         {7, "JPEG", true},        {8, "Deflate", true},
    {9, "JBIG (T.85)", false}, {10, "JBIG (T.43)", false}, {32766, "NeXT", true},    {32771, "CCITT RLE", true},
    {32773, "PackBits", true}, {32809, "ThunderScan", true}, {32895, "IT8 CT", false}, {32896, "IT8 LW", false},
    {32897, "IT8 MP", false},  {32898, "IT8 BL", false},   {32908, "Pixar Film", false}, {32909, "Pixar Log", false},
    {32946, "Deflate", true},  {32947, "Kodak DCS", false}, {34661, "JBIG", false},  {34676, "SGI Log", true},
    {34677, "SGI Log 24", true}, {34712, "JPEG 2000", false}, {34887, "LERC", false}, {34925, "LZMA", false},
    {34933, "PNG", false},     {34934, "JPEG XR", false},  {50000, "ZSTD", false},   {50001, "WebP", false},
    {50002, "JPEG XL", false},
}};

[[nodiscard]] UndecodableImageDiagnosis reason_only(UndecodableReason reason) { return {reason, {}, {}}; }

// Checks the header, then the first directory, then compression, and last the sample layout. The
// first problem found is the one reported, and an empty diagnosis means that none of these checks
// objected.
UndecodableImageDiagnosis diagnose_tiff(Bytes bytes) {
    const auto damaged = [] { return reason_only(UndecodableReason::tiff_damaged); };
    if (bytes.size() < 8) {
        return damaged();
    }
    // One byte is enough here, because detect_container has already matched the full "II" or "MM"
    // signature.
    const bool little = bytes[0] == 'I';
    const std::uint32_t version = read_u16(bytes, 2, little);
    if (version != 42 && version != 43) {
        return damaged();
    }
    // Version 43 is BigTIFF: a 16-byte header, 64-bit offsets and counts, and 20-byte entries in
    // place of 12-byte ones.
    const bool big = version == 43;
    if (big && bytes.size() < 16) {
        return damaged();
    }
    const std::uint64_t directory = big ? read_u64(bytes, 8, little) : read_u32(bytes, 4, little);
    const std::uint64_t count_width = big ? 8 : 2;
    // Written as a subtraction because a 64-bit offset taken from the file could wrap around if
    // count_width were added to it.
    if (directory > bytes.size() || bytes.size() - directory < count_width) {
        return damaged();
    }
    const std::uint64_t count = big ? read_u64(bytes, directory, little) : read_u16(bytes, directory, little);
    const std::uint64_t entry_size = big ? 20 : 12;
    // Dividing the remaining space avoids an overflow from count times entry_size. In a classic
    // file of 100 bytes with its directory at 8, (100 - 8 - 2) / 12 leaves room for 7 entries, so
    // a count of 8 is damage.
    if (count < 1 || count > 65535 || (bytes.size() - directory - count_width) / entry_size < count) {
        return damaged();
    }
    // These are the values TIFF assumes when a tag is absent, so a file without a compression tag
    // counts as uncompressed.
    std::uint32_t bits = 1;
    std::uint32_t compression = 1;
    std::uint32_t samples = 1;
    std::uint32_t sample_format = 1;
    const std::uint64_t field = big ? 8 : 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = directory + count_width + i * entry_size;
        const std::uint32_t tag = read_u16(bytes, entry, little);
        const std::uint32_t type = read_u16(bytes, entry + 2, little);
        const std::uint64_t values = big ? read_u64(bytes, entry + 4, little) : read_u32(bytes, entry + 4, little);
        // The tags are BitsPerSample, Compression, SamplesPerPixel and SampleFormat; other entries
        // are skipped.
        std::uint32_t* target = tag == 258   ? &bits
                                : tag == 259 ? &compression
                                : tag == 277 ? &samples
                                : tag == 339 ? &sample_format
                                             : nullptr;
        // Types 3 and 4 are 16-bit and 32-bit integers. An entry of another type, or one without
        // values, leaves the default in place.
        if (target == nullptr || (type != 3 && type != 4) || values == 0) {
            continue;
        }
        const std::uint64_t size = type == 3 ? 2 : 4;
        const std::size_t value_field = entry + 4 + (big ? 8 : 4);
        std::uint64_t at = value_field;
        // Values that fit stay inside the entry; otherwise the field holds their offset. A classic
        // field has 4 bytes, so two 16-bit values fit, but the three BitsPerSample values of an
        // RGB image lie elsewhere. Only the first value is read in either case.
        if (values > field / size) {
            at = big ? read_u64(bytes, value_field, little) : read_u32(bytes, value_field, little);
        }
        // A value outside the file is passed over and the default stays; it is not reported as
        // damage.
        if (at > bytes.size() || bytes.size() - at < size) {
            continue;
        }
        *target = size == 2 ? read_u16(bytes, at, little) : read_u32(bytes, at, little);
    }
    const TiffCodec* codec = nullptr;
    for (const TiffCodec& row : kTiffCodecs) {
        if (row.code == compression) {
            codec = &row;
            break;
        }
    }
    if (codec == nullptr) {
        return {UndecodableReason::tiff_unsupported_compression, "code " + std::to_string(compression), {}};
    }
    // Code 6 has a reason of its own, apart from the other compressions without a decoder. The
    // name is passed along in both cases.
    if (!codec->decodable) {
        return {compression == 6 ? UndecodableReason::tiff_old_style_jpeg
                                 : UndecodableReason::tiff_unsupported_compression,
                codec->name, {}};
    }
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 32) {
        return {UndecodableReason::tiff_bits_per_sample, std::to_string(bits), {}};
    }
    // Sample format 3 is floating point, the only 32-bit form that passes.
    if (bits == 32 && sample_format != 3) {
        return reason_only(UndecodableReason::tiff_integer_32_bit);
    }
    // Three or more samples of less than 8 bits mean packed colour: 4 bits with 3 samples is
    // reported with the detail "4". Fewer samples at such depths pass.
    if (bits < 8 && samples >= 3) {
        return {UndecodableReason::tiff_packed_color, std::to_string(bits), {}};
    }
    return {};
}

// Walks the segments from the start and stops at the first scan. The caller has already matched
// the start marker, so the walk begins behind its two bytes.
UndecodableImageDiagnosis diagnose_jpeg(Bytes bytes) {
    if (bytes.size() < 4) {
        return reason_only(UndecodableReason::jpeg_no_frame_header);
    }
    bool frame = false;
    // Running out of markers means truncation once a frame header has been seen, and a missing
    // frame header before that.
    const auto stopped = [&frame] {
        return reason_only(frame ? UndecodableReason::jpeg_truncated : UndecodableReason::jpeg_no_frame_header);
    };
    std::size_t at = 2;
    for (;;) {
        if (at + 1 >= bytes.size() || bytes[at] != 0xFF) {
            return stopped();
        }
        ++at;
        // A marker may be preceded by any number of 0xFF fill bytes.
        while (at < bytes.size() && bytes[at] == 0xFF) {
            ++at;
        }
        if (at >= bytes.size()) {
            return stopped();
        }
        const std::uint8_t marker = bytes[at++];
        // These markers stand alone with no length field, so reading a length here would misplace
        // the rest of the walk.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;
        }
        if (marker == 0xD9) {
            return frame ? UndecodableImageDiagnosis{} : reason_only(UndecodableReason::jpeg_no_frame_header);
        }
        if (marker == 0xDA) {
            if (!frame) {
                return reason_only(UndecodableReason::jpeg_no_frame_header);
            }
            // In compressed data a 0xFF byte is followed by a stuffed zero or a restart number, so
            // FF D9 can be taken as the end marker. If it never comes, the file is truncated.
            for (std::size_t i = at; i + 1 < bytes.size(); ++i) {
                if (bytes[i] == 0xFF && bytes[i + 1] == 0xD9) {
                    return {};
                }
            }
            return reason_only(UndecodableReason::jpeg_truncated);
        }
        if (at + 2 > bytes.size()) {
            return reason_only(UndecodableReason::jpeg_truncated);
        }
        // The length counts its own two bytes but not the marker. A value below 2 is therefore
        // invalid, and adding it to the current position lands on the next marker.
        const std::size_t length = read_u16(bytes, at, false);
        if (length < 2 || length > bytes.size() - at) {
            return reason_only(UndecodableReason::jpeg_truncated);
        }
        // Frame headers use the range C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (marker == 0xC3 || marker == 0xC7 || marker == 0xCB || marker == 0xCF) {
                return reason_only(UndecodableReason::jpeg_lossless);
            }
            if (marker == 0xC5 || marker == 0xC6 || marker == 0xCD || marker == 0xCE) {
                return reason_only(UndecodableReason::jpeg_hierarchical);
            }
            frame = true;
            // The sample precision is the first byte after the length. A segment of length 2 has
            // no such byte, and reading it could run past the end.
            if (length != 2 && bytes[at + 2] != 8) {
                return reason_only(UndecodableReason::jpeg_not_8_bit);
            }
        }
        at += length;
    }
}

// No NUL and no control byte but tab, line feed, form feed and carriage return.
[[nodiscard]] bool looks_like_text(Bytes bytes) noexcept {
    // A UTF-8 byte order mark is skipped. A file that holds nothing else is not text.
    const std::size_t start = has_bytes_at(bytes, 0, {0xEF, 0xBB, 0xBF}) ? 3 : 0;
    if (start >= bytes.size()) {
        return false;
    }
    const std::size_t end = std::min<std::size_t>(bytes.size(), 512);
    for (std::size_t i = start; i < end; ++i) {
        const std::uint8_t b = bytes[i];
        // Bytes from 0x80 upwards pass, so UTF-8 and older 8-bit encodings also count as text.
        // Only the first 512 bytes are examined.
        if (b == 0 || (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D)) {
            return false;
        }
    }
    return true;
}

// Both axes must be finite and above zero; otherwise no density is reported at all.
[[nodiscard]] std::optional<PixelDensity> positive_density(double x, double y) noexcept {
    if (std::isfinite(x) && std::isfinite(y) && x > 0.0 && y > 0.0) {
        return PixelDensity{x, y};
    }
    return std::nullopt;
}

// Reads the resolution from the first directory of a classic TIFF structure and returns it per
// inch. Offsets count from the start of the given bytes, so the span must begin at the byte-order
// mark.
std::optional<PixelDensity> probe_exif_density(Bytes bytes) noexcept {
    if (bytes.size() < 8) {
        return std::nullopt;
    }
    bool little = false;
    if (has_bytes_at(bytes, 0, {'I', 'I', 0x2A, 0x00})) {
        little = true;
    } else if (!has_bytes_at(bytes, 0, {'M', 'M', 0x00, 0x2A})) {
        return std::nullopt;
    }
    // Held in 64 bits so that the additions below cannot wrap for a 32-bit offset near its
    // maximum.
    const std::uint64_t directory = read_u32(bytes, 4, little);
    if (directory + 2 > bytes.size()) {
        return std::nullopt;
    }
    const std::uint32_t count = read_u16(bytes, directory, little);
    if (count > 512) {
        return std::nullopt;
    }
    double x = 0.0;
    double y = 0.0;
    // Stays empty when the unit tag is absent, which is treated as inches further down.
    std::optional<std::uint32_t> unit;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t entry = directory + 2 + std::uint64_t{i} * 12;
        // A directory cut short gives no density, even if both axes were read before the cut.
        if (entry + 12 > bytes.size()) {
            return std::nullopt;
        }
        const std::uint32_t tag = read_u16(bytes, entry, little);
        const std::uint32_t type = read_u16(bytes, entry + 2, little);
        if ((tag == 282 || tag == 283) && type == 5) {
            // A rational takes 8 bytes and does not fit the 4-byte field, so the field holds its
            // offset. 720000 over 10000 gives 72; a zero denominator gives 0, which counts as
            // missing.
            const std::uint64_t at = read_u32(bytes, entry + 8, little);
            if (at + 8 <= bytes.size()) {
                const std::uint32_t numerator = read_u32(bytes, at, little);
                const std::uint32_t denominator = read_u32(bytes, at + 4, little);
                const double value = denominator == 0 ? 0.0 : double(numerator) / double(denominator);
                (tag == 282 ? x : y) = value;
            }
        } else if (tag == 296 && type == 3) {
            unit = read_u16(bytes, entry + 8, little);
        }
    }
    // Unit 1 means the numbers give only an aspect ratio, so they say nothing about size.
    if (unit && *unit == 1) {
        return std::nullopt;
    }
    if (x <= 0.0 && y <= 0.0) {
        return std::nullopt;
    }
    // A missing axis takes the value of the other one, and at least one is above zero at this
    // point.
    if (!(x > 0.0)) {
        x = y;
    }
    if (!(y > 0.0)) {
        y = x;
    }
    // Unit 3 is per centimetre: 118 becomes 118 * 2.54 = 299.72 per inch.
    if (unit.value_or(2) == 3) {
        x *= 2.54;
        y *= 2.54;
    }
    return positive_density(x, y);
}

// The container is reported as PNG even when no density is found. The walk starts behind the
// 8-byte signature.
ImageDensityProbe probe_png(Bytes bytes) noexcept {
    ImageDensityProbe probe{DensityContainer::png, std::nullopt};
    if (bytes.size() < 16) {
        return probe;
    }
    std::size_t at = 8;
    while (at + 8 <= bytes.size()) {
        const std::uint64_t length = read_u32(bytes, at, false);
        // Compared with what is left after the 8 bytes of length and type, so a chunk that runs
        // past the end stops the walk.
        if (length > bytes.size() - at - 8) {
            break;
        }
        const std::string_view type = text_in(bytes.subspan(at + 4, 4));
        // pHYs has to come before the image data, so there is no point in searching beyond it.
        if (type == "IDAT" || type == "IEND") {
            break;
        }
        if (type == "pHYs") {
            // Unit 1 is the metre, and an inch is 0.0254 m: 3780 pixels per metre give about 96
            // per inch. Any other unit leaves the density empty.
            if (length >= 9 && bytes[at + 8 + 8] == 1) {
                probe.density = positive_density(read_u32(bytes, at + 8, false) * 0.0254,
                                                 read_u32(bytes, at + 12, false) * 0.0254);
            }
            break;
        }
        // Twelve bytes surround the data: length, type and the trailing checksum.
        at += length + 12;
    }
    return probe;
}

// A usable Exif density wins at once, wherever it stands among the segments before the scan. The
// first usable JFIF density is kept only as a fallback.
ImageDensityProbe probe_jpeg(Bytes bytes) noexcept {
    ImageDensityProbe probe{DensityContainer::jpeg, std::nullopt};
    std::optional<PixelDensity> jfif;
    std::size_t at = 2;
    while (at + 4 <= bytes.size() && bytes[at] == 0xFF) {
        ++at;
        while (at < bytes.size() && bytes[at] == 0xFF) {
            ++at;
        }
        if (at >= bytes.size()) {
            break;
        }
        const std::uint8_t marker = bytes[at++];
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA || at + 2 > bytes.size()) {
            break;
        }
        const std::size_t length = read_u16(bytes, at, false);
        if (length < 2 || length > bytes.size() - at) {
            break;
        }
        const Bytes payload = bytes.subspan(at + 2, length - 2);
        if (marker == 0xE0 && !jfif && payload.size() >= 12 && has_bytes_at(payload, 0, {'J', 'F', 'I', 'F', 0})) {
            // Behind the five-byte identifier and a two-byte version comes the unit, then the two
            // 16-bit densities, hence the 12 bytes required above. Unit 1 is per inch and unit 2
            // per centimetre; unit 0 gives only an aspect ratio and is ignored.
            const std::uint8_t unit = payload[7];
            if (unit == 1 || unit == 2) {
                const double scale = unit == 2 ? 2.54 : 1.0;
                const double x = read_u16(payload, 8, false) * scale;
                const double y = read_u16(payload, 10, false) * scale;
                if (x > 0.0 && y > 0.0) {
                    jfif = PixelDensity{x, y};
                }
            }
        } else if (marker == 0xE1 && payload.size() >= 7 && has_bytes_at(payload, 0, {'E', 'x', 'i', 'f', 0, 0})) {
            // The six identifier bytes are cut off because Exif offsets count from the TIFF header
            // behind them.
            if (const auto exif = probe_exif_density(payload.subspan(6))) {
                probe.density = exif;
                return probe;
            }
        }
        at += length;
    }
    probe.density = jfif;
    return probe;
}

}  // namespace

// The first match wins. The family of an answer has to agree with what extension_family returns
// for the same format, since the diagnosis compares the two.
std::optional<ContainerSignature> detect_container(Bytes bytes) noexcept {
    const std::size_t n = bytes.size();
    if (n >= 8 && std::memcmp(bytes.data(), kPngSignature.data(), 8) == 0) {
        return ContainerSignature{"PNG", "png", "png"};
    }
    if (has_at(bytes, 0, "GIF87a") || has_at(bytes, 0, "GIF89a")) {
        return ContainerSignature{"GIF", "gif", "gif"};
    }
    if (n >= 12 && has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "WEBP")) {
        return ContainerSignature{"WebP", "webp", "webp"};
    }
    if (has_bytes_at(bytes, 0, {0x49, 0x49, 0x2A, 0x00}) || has_bytes_at(bytes, 0, {0x4D, 0x4D, 0x00, 0x2A}) ||
        has_bytes_at(bytes, 0, {0x49, 0x49, 0x2B, 0x00}) || has_bytes_at(bytes, 0, {0x4D, 0x4D, 0x00, 0x2B})) {
        return ContainerSignature{"TIFF", "tif", "tiff"};
    }
    if (has_bytes_at(bytes, 0, {0xFF, 0xD8, 0xFF})) {
        return ContainerSignature{"JPEG", "jpg", "jpeg"};
    }
    // The 12 bytes cover the brand that iso_media reads without a check of its own.
    if (n >= 12 && has_at(bytes, 4, "ftyp")) {
        return iso_media(bytes);
    }
    if (has_bytes_at(bytes, 0, {0xFF, 0x0A}) ||
        has_bytes_at(bytes, 0, {0x00, 0x00, 0x00, 0x0C, 0x4A, 0x58, 0x4C, 0x20, 0x0D, 0x0A, 0x87, 0x0A})) {
        return ContainerSignature{"JPEG XL", "jxl", "jxl"};
    }
    if (has_bytes_at(bytes, 0, {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}) ||
        has_bytes_at(bytes, 0, {0xFF, 0x4F, 0xFF, 0x51})) {
        return ContainerSignature{"JPEG 2000", "", "jp2"};
    }
    if (has_at(bytes, 0, "qoif")) {
        return ContainerSignature{"QOI", "", "qoi"};
    }
    if (has_at(bytes, 0, "#?RADIANCE") || has_at(bytes, 0, "#?RGBE")) {
        return ContainerSignature{"Radiance HDR", "", "hdr"};
    }
    if (has_bytes_at(bytes, 0, {0x76, 0x2F, 0x31, 0x01})) {
        return ContainerSignature{"OpenEXR", "", "exr"};
    }
    if (has_bytes_at(bytes, 0, {0x01, 0xDA})) {
        return ContainerSignature{"SGI", "", "sgi"};
    }
    if (n >= 12 && has_at(bytes, 0, "RIFF") && has_at(bytes, 8, "ACON")) {
        return ContainerSignature{"animated cursor", "", "ani"};
    }
    if (has_at(bytes, 0, "8BPS")) {
        return ContainerSignature{"Photoshop", "psd", "psd"};
    }
    if (has_at(bytes, 0, "PDN3")) {
        return ContainerSignature{"Paint.NET", "pdn", "pdn"};
    }
    if (has_at(bytes, 0, "%PDF")) {
        return ContainerSignature{"PDF", "pdf", "pdf"};
    }
    if (has_at(bytes, 0, "DDS ")) {
        return ContainerSignature{"DDS", "dds", "dds"};
    }
    if (has_at(bytes, 0, "gimp xcf ")) {
        return ContainerSignature{"GIMP", "xcf", "xcf"};
    }
    // Two letters make a weak signature, so the full 14-byte file header is required as well.
    if (n >= 14 && has_at(bytes, 0, "BM")) {
        return ContainerSignature{"BMP", "bmp", "bmp"};
    }
    // The fixed part of a ZIP entry header is 30 bytes long, so the first name starts at 30 and
    // the content of "mimetype" at 38. Both specific tests must come before the general ZIP
    // answer.
    if (has_bytes_at(bytes, 0, {'P', 'K', 0x03, 0x04})) {
        // A first entry "mimetype", stored without an extra field, puts its content right after its name.
        if (has_at(bytes, 30, "mimetypeimage/openraster")) {
            return ContainerSignature{"OpenRaster", "ora", "ora"};
        }
        if (has_at(bytes, 30, "mimetypeapplication/x-krita")) {
            return ContainerSignature{"Krita", "kra", "kra"};
        }
        return ContainerSignature{"ZIP archive", "", "zip"};
    }
    if (has_at(bytes, 0, "Rar!")) {
        return ContainerSignature{"RAR archive", "", "rar"};
    }
    if (has_bytes_at(bytes, 0, {0x37, 0x7A, 0xBC, 0xAF})) {
        return ContainerSignature{"7-Zip archive", "", "7z"};
    }
    if (has_bytes_at(bytes, 0, {0x1F, 0x8B})) {
        return ContainerSignature{"gzip archive", "", "gz"};
    }
    if (has_at(bytes, 0, "MZ")) {
        return ContainerSignature{"Windows program", "", "exe"};
    }
    if (n >= 1 && is_svg_text(bytes)) {
        return ContainerSignature{"SVG", "svg", "svg"};
    }
    return std::nullopt;
}

// Folds spellings of one format into a single key: "JPE" becomes "jpe" and then "jpeg". A leading
// dot is not removed, so the extension must be passed without it.
std::string extension_family(std::string_view extension) {
    std::string lower(extension);
    for (char& c : lower) {
        // Only ASCII letters are lowered, which keeps the result independent of the locale.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    struct Family {
        std::initializer_list<std::string_view> extensions;
        const char* family;
    };
    static const std::array<Family, 10> kFamilies = {{
        {{"jpg", "jpeg", "jpe", "jfif", "jif"}, "jpeg"},
        {{"png", "apng"}, "png"},
        {{"tif", "tiff"}, "tiff"},
        {{"heic", "heif", "hif"}, "heic"},
        {{"avif", "avifs"}, "avif"},
        {{"psd", "psb", "psdt"}, "psd"},
        {{"jp2", "j2k", "jpx", "jpf"}, "jp2"},
        {{"xcf", "xcfgz", "xcfbz2", "xcfxz"}, "xcf"},
        {{"kra", "krz"}, "kra"},
        {{"pdf", "ai"}, "pdf"},
    }};
    for (const Family& row : kFamilies) {
        for (const std::string_view member : row.extensions) {
            if (lower == member) {
                return row.family;
            }
        }
    }
    // An extension without a row is its own family, so "dds" needs no entry in the table.
    return lower;
}

// A container that is recognised but has no open_extension gives no result, just like unknown
// content.
std::optional<SniffedImageFormat> sniff_openable_image_format(Bytes bytes) {
    const std::optional<ContainerSignature> found = detect_container(bytes);
    if (!found || found->open_extension.empty()) {
        return std::nullopt;
    }
    return SniffedImageFormat{std::string(found->label), std::string(found->open_extension)};
}

bool extensions_share_format(std::string_view a, std::string_view b) {
    return extension_family(a) == extension_family(b);
}

// Compares content with extension first and looks into the file only when they agree, so a renamed
// file is reported as the other format and not as damaged. An empty diagnosis means that no reason
// was found here.
UndecodableImageDiagnosis diagnose_undecodable_image(Bytes bytes, std::string_view extension) {
    if (bytes.empty()) {
        return reason_only(UndecodableReason::empty_file);
    }
    const std::string family = extension_family(extension);
    if (const std::optional<ContainerSignature> found = detect_container(bytes)) {
        // Another tool may zip a Krita or OpenRaster file without a leading
        // "mimetype" entry; its own reader accepts it and names any fault.
        if (found->family == "zip" && (family == "kra" || family == "ora")) {
            return {};
        }
        // Tested before the check for an empty open_extension, so a mismatch is reported as such
        // even when there is no extension to suggest.
        if (found->family != family) {
            return {UndecodableReason::other_format, std::string(found->label), std::string(found->open_extension)};
        }
        if (found->open_extension.empty()) {
            return {UndecodableReason::unopenable_format, std::string(found->label), {}};
        }
        if (family == "jpeg") {
            return diagnose_jpeg(bytes);
        }
        if (family == "tiff") {
            return diagnose_tiff(bytes);
        }
        return {};
    }
    // Comes after detection, so SVG and other recognised text formats are not reported as plain
    // text.
    if (looks_like_text(bytes)) {
        return reason_only(UndecodableReason::text_not_image);
    }
    // Unrecognised binary content gets a specific reason only for these two families; other
    // extensions end in the empty diagnosis.
    if (family == "jpeg") {
        return reason_only(UndecodableReason::jpeg_no_frame_header);
    }
    if (family == "tiff") {
        return reason_only(UndecodableReason::tiff_damaged);
    }
    return {};
}

// Content other than PNG or JPEG gives a default probe result. A bare TIFF structure has its own
// entry point below.
ImageDensityProbe probe_image_density(Bytes bytes) noexcept {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature.data(), 8) == 0) {
        return probe_png(bytes);
    }
    if (has_bytes_at(bytes, 0, {0xFF, 0xD8, 0xFF})) {
        return probe_jpeg(bytes);
    }
    return {};
}

std::optional<PixelDensity> probe_exif_tiff_density(Bytes bytes) noexcept { return probe_exif_density(bytes); }

}  // namespace velmor::formats
