/*
 * Walks the chunks or blocks of PNG, GIF and WebP bytes from front to back, recording a segment
 * for the structures it passes and filing metadata through the Builder. Positions advance by
 * lengths read from the data, and a chunk length is compared with the bytes left before its
 * payload is sliced. A structure that does not fit ends the walk quietly, with earlier findings
 * kept. As the Builder keeps the first accepted block, file order decides between duplicates.
 * Signatures are not checked here, so the caller must already have picked the format.
 */
#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/file_info_walkers_p.h"
#include "formats/metadata/iim_block.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>

namespace velmor::metadata {

namespace {

constexpr std::size_t kTextInflateCap = 16777216;     // 16 MiB per text
constexpr std::size_t kTextInflateBudget = 67108864;  // 64 MiB for all texts of a file
// Applies to one profile and is separate from the text budget, so large texts cannot use up the
// room for the ICC profile.
constexpr std::size_t kIccInflateCap = 67108864;
constexpr std::size_t kMaxTextRecords = 4096;  // PNG text chunks or GIF comments per file
// Beyond this many frames only a closing count is filed, which keeps a long animation from using
// up the segment map.
constexpr std::size_t kMaxFrameSegments = 64;

std::uint32_t be32(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t le32(const std::uint8_t* p) noexcept {
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

std::string decimal(std::uint64_t value) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    return {digits.data(), result.ptr};
}

// Pads with zeros on the left up to the width and never shortens: 7 becomes "07", 33 at width 4
// becomes "0033", and 123 at width 2 stays "123".
std::string two_digits(unsigned value, int width = 2) {
    std::string text = decimal(value);
    while (static_cast<int>(text.size()) < width) {
        text.insert(text.begin(), '0');
    }
    return text;
}

// Latin-1 bytes equal the first 256 code points, so two UTF-8 bytes are enough for the upper half:
// 0xE9 becomes 0xC3 0xA9.
std::string latin1_to_utf8(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return text;
}

std::string as_string(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

bool has_exif_prefix(std::span<const std::uint8_t> data) noexcept {
    return data.size() >= 6 && data[0] == 'E' && data[1] == 'x' && data[2] == 'i' && data[3] == 'f' && data[4] == 0 &&
           (data[5] == 0 || data[5] == 0xFF);
}

std::span<const std::uint8_t> without_exif_prefix(std::span<const std::uint8_t> data) noexcept {
    return has_exif_prefix(data) ? data.subspan(6) : data;
}

// The name must not be longer than four characters, because its length drives the comparison. Case
// and spaces count, as in "XMP ".
bool type_is(std::span<const std::uint8_t> type, std::string_view name) noexcept {
    return type.size() == 4 && std::equal(name.begin(), name.end(), type.begin(),
                                          [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

// A start at or past the end is allowed and finds nothing, so callers may pass the position just
// after the last byte.
std::size_t find_zero(std::span<const std::uint8_t> data, std::size_t from) noexcept {
    for (std::size_t i = from; i < data.size(); ++i) {
        if (data[i] == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// One inflation budget for all compressed texts of a file, so that many
// small chunks cannot inflate without bound.
class TextInflater {
public:
    std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> zlib) {
        // A text gets the smaller of its own cap and what remains. Four texts of 16 MiB use up the
        // 64 MiB, after which the cap passed on is 0.
        std::vector<std::uint8_t> out = inflate_zlib_capped(zlib, std::min(kTextInflateCap, left_));
        left_ -= std::min(left_, out.size());
        return out;
    }

private:
    std::size_t left_ = kTextInflateBudget;
};

// Moves over the same bytes as gif_sub_blocks without collecting them. A length that reaches past
// the end is clamped, so pos never exceeds the size.
void skip_sub_blocks(std::span<const std::uint8_t> bytes, std::size_t& pos) noexcept {
    while (pos < bytes.size()) {
        const std::size_t length = bytes[pos++];
        if (length == 0) {
            return;
        }
        pos = std::min(bytes.size(), pos + length);
    }
}

std::string upper_hex(std::uint8_t value) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    return {hex[value >> 4], hex[value & 15]};
}

}  // namespace

// Files a segment for each complete chunk up to IEND and reads the metadata chunks on the way. The
// checksum after each payload is stepped over, not compared.
void walk_png(Builder& builder, std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    builder.segment("Signature", 0, 8);
    // The 8-byte signature and one empty chunk of 12 bytes make 20, the least that holds anything
    // to walk.
    if (n < 20) {
        return;
    }
    TextInflater inflater;
    std::size_t text_chunks = 0;
    std::size_t p = 8;
    while (p + 12 <= n) {
        const std::uint64_t length = be32(bytes.data() + p);
        // The loop condition keeps n - 12 - p from wrapping. Comparing this way round also avoids
        // adding an untrusted length to the position.
        if (length > n - 12 - p) {
            return;
        }
        const std::span<const std::uint8_t> type = bytes.subspan(p + 4, 4);
        const std::size_t size = static_cast<std::size_t>(length);
        builder.segment(as_string(type), p, length + 12);
        const std::span<const std::uint8_t> data = bytes.subspan(p + 8, size);
        const bool is_text = type_is(type, "tEXt") || type_is(type, "zTXt") || type_is(type, "iTXt");
        if (is_text && ++text_chunks > kMaxTextRecords) {
            // beyond the cap a text chunk is only a segment
        } else if (type_is(type, "tEXt")) {
            const std::size_t z = find_zero(data, 0);
            // Without a zero byte there is no boundary between keyword and text, so the chunk
            // stays a mere segment.
            if (z != std::string::npos) {
                png_text(builder, FileInfoTextKind::png_plain_text, latin1_to_utf8(data.first(z)),
                         latin1_to_utf8(data.subspan(z + 1)), "");
            }
        } else if (type_is(type, "zTXt")) {
            const std::size_t z = find_zero(data, 0);
            // After the keyword come its zero byte and one compression method byte, so the zlib
            // data starts at z + 2.
            if (z != std::string::npos && z + 2 <= size) {
                const std::vector<std::uint8_t> text = inflater.inflate(data.subspan(z + 2));
                png_text(builder, FileInfoTextKind::png_compressed_text, latin1_to_utf8(data.first(z)),
                         latin1_to_utf8(text), "");
            }
        } else if (type_is(type, "iTXt")) {
            // Fields in order: keyword, zero, compression flag, method, language, zero, translated
            // keyword, zero, text. With "Title", "en" and an empty translated keyword, z1 is 5, z2
            // is 10, z3 is 11 and the text starts at 12. A missing zero means no text is filed.
            // The translated keyword is dropped; strings here are UTF-8 already and need no
            // conversion.
            const std::size_t z1 = find_zero(data, 0);
            if (z1 != std::string::npos && z1 + 3 <= size) {
                const bool compressed = data[z1 + 1] != 0;
                const std::size_t z2 = find_zero(data, z1 + 3);
                const std::size_t language_end = z2 == std::string::npos ? size : z2;
                const std::string language = as_string(data.subspan(z1 + 3, language_end - (z1 + 3)));
                const std::size_t z3 = z2 == std::string::npos ? std::string::npos : find_zero(data, z2 + 1);
                if (z3 != std::string::npos) {
                    const std::span<const std::uint8_t> stored = data.subspan(z3 + 1);
                    const std::string text = compressed ? as_string(inflater.inflate(stored)) : as_string(stored);
                    png_text(builder, FileInfoTextKind::png_international_text, as_string(data.first(z1)), text,
                             language);
                }
            }
        } else if (type_is(type, "eXIf")) {
            builder.set_exif(without_exif_prefix(data));
        } else if (type_is(type, "iCCP")) {
            // A profile already set would be ignored: do not inflate another.
            const std::size_t z = find_zero(data, 0);
            if (!builder.info.icc_profile && z != std::string::npos && z + 2 <= size) {
                builder.set_icc(inflate_zlib_capped(data.subspan(z + 2), kIccInflateCap));
            }
        } else if (type_is(type, "sRGB") || type_is(type, "gAMA") || type_is(type, "cHRM") || type_is(type, "cICP") ||
                   type_is(type, "mDCV") || type_is(type, "cLLI") || type_is(type, "sBIT")) {
            // The type is packed with its first letter in the lowest byte, so "gAMA" is
            // 0x414D4167. Readers of the chunk list must compare against that order.
            builder.info.chunks.push_back(
                FileInfoChunk{std::uint32_t{type[0]} | (std::uint32_t{type[1]} << 8) | (std::uint32_t{type[2]} << 16) |
                                  (std::uint32_t{type[3]} << 24),
                              to_bytes(data)});
        } else if (type_is(type, "tIME") && size == 7) {
            const unsigned year = (unsigned{data[0]} << 8) | data[1];
            const std::string value = two_digits(year, 4) + "-" + two_digits(data[2]) + "-" + two_digits(data[3]) +
                                      " " + two_digits(data[4]) + ":" + two_digits(data[5]) + ":" +
                                      two_digits(data[6]) + " UTC";
            builder.observe("PNG tIME", "Last modification time", value, 7, MetadataPrivacy::timestamp);
        } else if (type_is(type, "caBX")) {
            builder.observe_c2pa("PNG caBX", data);
        }
        // Tested after the segment is filed, so IEND itself is listed while bytes behind it are
        // not walked.
        if (type_is(type, "IEND")) {
            return;
        }
        p += size + 12;
    }
}

void walk_gif(Builder& builder, std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size();
    if (n <= 12) {
        return;
    }
    builder.segment("Header and logical screen", 0, 13);
    std::size_t p = 13;
    if ((bytes[10] & 0x80) != 0) {
        // The low three bits give the table size at three bytes per colour: 0 means 2 colours and
        // 6 bytes, 7 means 256 colours and 768 bytes.
        const std::size_t table = 3u << ((bytes[10] & 7) + 1);
        builder.segment("Global color table", 13, table);
        p += table;
    }
    std::size_t images = 0;
    std::size_t comments = 0;
    while (p < n) {
        // Remembers where the block starts, since p moves on while it is read; p - s is then the
        // full length for the segment.
        const std::size_t s = p;
        if (bytes[p] == 0x21) {
            if (p + 1 >= n) {
                break;
            }
            const std::uint8_t label = bytes[p + 1];
            p += 2;
            if (label == 0xFE) {
                // Comments past the cap are stepped over without being joined or converted, yet
                // each still asks for a segment.
                if (++comments <= kMaxTextRecords) {
                    const std::vector<std::uint8_t> joined = gif_sub_blocks(bytes, p);
                    builder.info.texts.push_back(
                        FileInfoText{FileInfoTextKind::comment, "", legacy_text_to_utf8(joined), ""});
                } else {
                    skip_sub_blocks(bytes, p);
                }
                builder.segment("Comment extension", s, p - s);
            } else if (label == 0xFF && p < n && bytes[p] == 11 && s + 14 <= n) {
                const std::string identifier = as_string(bytes.subspan(p + 1, 11));
                const std::size_t d = s + 14;
                // This XMP packet lies in the file as plain text, not cut into sub-blocks, so its
                // characters must not be read as lengths. The end is therefore found by searching
                // for the closing packet instruction.
                if (identifier == "XMP DataXMP") {
                    bool found = false;
                    if (n - d > 13) {
                        constexpr std::string_view end_marker = "<?xpacket end=";
                        const std::string_view rest(reinterpret_cast<const char*>(bytes.data() + d), n - d);
                        const std::size_t marker = rest.find(end_marker);
                        // The search starts at the end marker, so the "?>" of the opening
                        // instruction cannot be taken for the end of the packet.
                        const std::size_t close = marker == std::string_view::npos ? marker : rest.find("?>", marker);
                        if (close != std::string_view::npos) {
                            const std::size_t length = close + 2;
                            builder.set_xmp(bytes.subspan(d, length));
                            // Resumes 258 bytes after the packet, past the trailer that follows
                            // it, or at the end of the data when fewer bytes remain.
                            p = std::min(d + length + 258, n);
                            found = true;
                        }
                    }
                    // With no complete end marker, the data is passed over as ordinary sub-blocks
                    // and no XMP is set.
                    if (!found) {
                        p = d;
                        skip_sub_blocks(bytes, p);
                    }
                    builder.segment("XMP application extension", s, p - s);
                } else if (identifier == "ICCRGBG1012") {
                    p = d;
                    builder.set_icc(gif_sub_blocks(bytes, p));
                    builder.segment("ICC profile extension", s, p - s);
                } else {
                    p = d;
                    skip_sub_blocks(bytes, p);
                    // These two identifiers are listed only as segments; others are also reported
                    // as observed items.
                    if (identifier != "NETSCAPE2.0" && identifier != "ANIMEXTS1.0") {
                        builder.observe("GIF application extension", identifier, "", p - s, MetadataPrivacy::none);
                    }
                    builder.segment("Application extension " + identifier, s, p - s);
                }
            } else {
                skip_sub_blocks(bytes, p);
                // An extension precedes its image, so the one before image 64 is still listed and
                // the one before image 65 is left out together with that image.
                if (images < kMaxFrameSegments) {
                    builder.segment(label == 0xF9 ? std::string("Graphic control extension") : "Extension 0x" + upper_hex(label),
                                    s, p - s);
                }
            }
        } else if (bytes[p] == 0x2C) {
            // An image descriptor is 10 bytes, and its last one holds the flag and size of a local
            // colour table.
            if (s + 10 > n) {
                break;
            }
            const std::uint8_t packed = bytes[s + 9];
            p = s + 10;
            if ((packed & 0x80) != 0) {
                p += 3u << ((packed & 7) + 1);
            }
            // Steps over the LZW minimum code size, the single byte between the colour table and
            // the image's sub-blocks.
            p += 1;
            if (p < n) {
                skip_sub_blocks(bytes, p);
            }
            // A colour table cut off by the end of the data can carry p past n; clamping keeps the
            // segment inside the file.
            p = std::min(p, n);
            ++images;
            if (images <= kMaxFrameSegments) {
                builder.segment("Image " + decimal(images), s, p - s);
            }
        } else if (bytes[p] == 0x3B) {
            builder.segment("Trailer", s, 1);
            break;
        } else {
            break;
        }
    }
    if (images > kMaxFrameSegments) {
        builder.segment("... " + decimal(images - kMaxFrameSegments) + " more frames", 0, 0);
    }
}

// The RIFF size is read before any length test, so the caller must pass at least the 12-byte
// header.
void walk_webp(Builder& builder, std::span<const std::uint8_t> bytes) {
    const std::uint64_t n = bytes.size();
    // In 64 bits: a RIFF size near 4 GiB must not wrap to a tiny end.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{le32(bytes.data() + 4)} + 8, n);
    builder.segment("RIFF WEBP header", 0, 12);
    if (end < 20) {
        return;
    }
    std::uint64_t p = 12;
    std::size_t frames = 0;
    while (p + 8 <= end) {
        const std::span<const std::uint8_t> type = bytes.subspan(static_cast<std::size_t>(p), 4);
        const std::uint64_t size = le32(bytes.data() + p + 4);
        if (size > end - 8 - p) {
            break;
        }
        const std::span<const std::uint8_t> data =
            bytes.subspan(static_cast<std::size_t>(p + 8), static_cast<std::size_t>(size));
        if (type_is(type, "ANMF")) {
            // Frames are counted past the cap as well, because the closing line needs the full
            // number: 70 frames end in "... 6 more frames".
            ++frames;
            if (frames <= kMaxFrameSegments) {
                builder.segment("ANMF frame " + decimal(frames), p, size + 8);
            }
        } else {
            builder.segment(as_string(type), p, size + 8);
        }
        if (type_is(type, "ICCP")) {
            builder.set_icc(data);
        } else if (type_is(type, "EXIF")) {
            builder.set_exif(without_exif_prefix(data));
        } else if (type_is(type, "XMP ")) {
            builder.set_xmp(data);
        } else if (type_is(type, "C2PA")) {
            builder.observe_c2pa("WebP C2PA", data);
        }
        // Chunks start at even offsets: a size of 5 advances 14 bytes, 8 for the header, 5 of data
        // and 1 of padding. The padding is not part of the segment.
        p += 8 + size + (size & 1);
    }
    if (frames > kMaxFrameSegments) {
        builder.segment("... " + decimal(frames - kMaxFrameSegments) + " more frames", 0, 0);
    }
}

}  // namespace velmor::metadata
