// Metadata written into PNG, WebP and GIF files.

#include "formats/metadata/metadata_injection_p.h"

#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

namespace velmor::metadata::detail {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1A\n", 8};
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";
// The longest keyword the PNG format allows, in bytes.
constexpr std::size_t kMaxKeyword = 79;
// Applies to iTXt chunks alone: from this size on their text is compressed whatever its kind.
constexpr std::size_t kCompressedTextFrom = 1025;

void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void append(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void append_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// The caller must make sure that at + 4 does not pass the end.
std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) | (std::uint32_t{bytes[at + 2]} << 8) |
           bytes[at + 3];
}

std::span<const std::uint8_t> bytes_of(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The first character sits in the lowest byte, the reverse of the order in a PNG file: 0x54494273
// gives "sBIT".
std::string type_text(std::uint32_t type) {
    std::string text(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        text[i] = static_cast<char>((type >> (8 * i)) & 0xFF);
    }
    return text;
}

// UTF-8 of the first two Latin-1 rows only; nothing for any other character.
std::optional<std::string> latin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(utf8[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else if ((byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size()) {
            // Lead byte and continuation are joined and cut to eight bits: C3 A9 gives 195 * 64 +
            // 0x29 = 0x30E9, so 0xE9. A lead byte at the very end of the text falls to the branch
            // below.
            const auto next = static_cast<std::uint8_t>(utf8[++i]);
            out += static_cast<char>((byte * 64 + (next & 0x3F)) & 0xFF);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// A comment without a keyword is filed under "Comment", both in the chunk that text_chunk writes
// and in the set inject_png uses to drop old chunks.
std::string text_keyword(const FileInfoText& text) {
    return text.kind == FileInfoTextKind::comment && text.keyword.empty() ? std::string("Comment") : text.keyword;
}

// One tEXt, zTXt or iTXt chunk; nothing for a keyword that cannot be written.
Bytes text_chunk(const FileInfoText& text) {
    const std::string keyword_utf8 = text_keyword(text);
    if (keyword_utf8.empty()) {
        return {};
    }
    std::optional<std::string> keyword = latin1(keyword_utf8);
    if (!keyword) {
        return {};
    }
    // Cut after the conversion, when each character is one byte, so the cut cannot split one.
    keyword->resize(std::min(keyword->size(), kMaxKeyword));
    const std::optional<std::string> value = latin1(text.text);
    // tEXt and zTXt have no language field and hold Latin-1, so a language or any character
    // outside Latin-1 forces iTXt, whatever kind was asked for.
    const bool international = !text.language.empty() || !value;
    Bytes data;
    append(data, *keyword);
    data.push_back(0);
    if (text.kind == FileInfoTextKind::png_international_text || international) {
        const bool compressed =
            text.kind == FileInfoTextKind::png_compressed_text || text.text.size() >= kCompressedTextFrom;
        // The iTXt fields in order: compression flag, compression method 0, language and its
        // terminator, then the terminator of an empty translated keyword. The text itself stays
        // UTF-8.
        data.push_back(compressed ? 1 : 0);
        data.push_back(0);
        append(data, text.language);
        data.push_back(0);
        data.push_back(0);
        append(data, compressed ? zlib(bytes_of(text.text)) : Bytes(text.text.begin(), text.text.end()));
        return png_chunk("iTXt", data);
    }
    // From here on value is set, because a failed conversion makes the text international and has
    // already returned.
    if (text.kind == FileInfoTextKind::png_compressed_text) {
        data.push_back(0);
        append(data, zlib(bytes_of(*value)));
        return png_chunk("zTXt", data);
    }
    append(data, *value);
    return png_chunk("tEXt", data);
}

bool colour_chunk(std::string_view type) {
    return type == "iCCP" || type == "sRGB" || type == "gAMA" || type == "cHRM" || type == "cICP" || type == "mDCV" ||
           type == "cLLI";
}

// The colour chunks come first, and inject_png places the whole block right after IHDR. That keeps
// them ahead of the palette and image data, as PNG requires.
Bytes new_png_chunks(const SaveMetadata& metadata) {
    Bytes out;
    if (!metadata.icc_profile.empty()) {
        Bytes data;
        append(data, std::string_view("ICC Profile\0", 12));
        data.push_back(0);
        append(data, zlib(metadata.icc_profile));
        append(out, png_chunk("iCCP", data));
    }
    for (const FileInfoChunk& chunk : metadata.chunks) {
        const std::string type = type_text(chunk.type);
        // An embedded profile takes the place of the simpler colour descriptions, so those are not
        // written beside it. An sBIT of the record is skipped in either case; one already in the
        // file is no colour_chunk and stays.
        if (type == "sBIT" ||
            (!metadata.icc_profile.empty() && (type == "sRGB" || type == "gAMA" || type == "cHRM"))) {
            continue;
        }
        append(out, png_chunk(type, chunk.data));
    }
    if (!metadata.exif.empty()) {
        append(out, png_chunk("eXIf", metadata.exif));
    }
    if (!metadata.xmp.empty()) {
        Bytes data;
        append(data, kXmpKeyword);
        // Five zero bytes: the end of the keyword, compression flag off, method 0, an empty
        // language and an empty translated keyword.
        append(data, std::string_view("\0\0\0\0\0", 5));
        append(data, metadata.xmp);
        append(out, png_chunk("iTXt", data));
    }
    for (const FileInfoText& text : metadata.texts) {
        append(out, text_chunk(text));
    }
    return out;
}

Bytes gif_comment(std::string_view text) {
    Bytes out{0x21, 0xFE};
    // A sub-block holds at most 255 bytes behind its length byte: 600 bytes become 255, 255 and
    // 90. The zero length after the loop ends the extension.
    for (std::size_t at = 0; at < text.size(); at += 255) {
        const std::string_view piece = text.substr(at, 255);
        out.push_back(static_cast<std::uint8_t>(piece.size()));
        append(out, piece);
    }
    out.push_back(0);
    return out;
}

Bytes gif_xmp(std::string_view xmp) {
    // 0x0B is the length of the 11-byte application name. The XMP after it is written raw, without
    // sub-block lengths, so a reader that skips blocks takes its text bytes for lengths.
    Bytes out{0x21, 0xFF, 0x0B};
    append(out, "XMP DataXMP");
    append(out, xmp);
    // The "magic trailer": 0x01, then 0xFF down to 0x00, so that readers
    // walking sub-blocks land on the terminator.
    out.push_back(0x01);
    // Any value met here leads to the same place: a reader landing on 0x03 skips 02 01 00 and
    // finds the final zero.
    for (int value = 0xFF; value >= 0; --value) {
        out.push_back(static_cast<std::uint8_t>(value));
    }
    out.push_back(0x00);
    return out;
}

}  // namespace

std::vector<std::uint8_t> zlib(std::span<const std::uint8_t> bytes) {
    // compressBound gives the worst case, so the buffer is large enough; compress2 then replaces
    // size with the length really used, to which the buffer is cut.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> png_chunk(std::string_view type, std::span<const std::uint8_t> data) {
    Bytes out;
    out.reserve(data.size() + 12);
    append_u32(out, static_cast<std::uint32_t>(data.size()));
    append(out, type.substr(0, 4));
    append(out, data);
    // The CRC of a chunk leaves out its length field, so the sum starts at offset 4 with the type
    // and goes on with the data.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + 4, static_cast<uInt>(4));
    // crc32 takes at most 4 GiB per call; chunk data is always far smaller.
    crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    append_u32(out, static_cast<std::uint32_t>(crc));
    return out;
}

std::vector<std::uint8_t> inject_png(const std::vector<std::uint8_t>& bytes, const SaveMetadata& metadata) {
    const std::size_t n = bytes.size();
    // 33 bytes are the signature (8) and a complete IHDR chunk (12 + 13).
    if (n < 33 || !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin(),
                              [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; })) {
        return bytes;
    }
    // A record with a profile or chunks takes over the colour description as a whole: old colour
    // chunks go even when no new one has their type.
    const bool colour = !metadata.icc_profile.empty() || !metadata.chunks.empty();
    std::set<std::string> keywords;
    for (const FileInfoText& text : metadata.texts) {
        keywords.insert(text_keyword(text));
    }
    const Bytes block = new_png_chunks(metadata);

    Bytes out(bytes.begin(), bytes.begin() + 8);
    out.reserve(n + block.size());
    bool header_seen = false;
    std::size_t at = 8;
    // 12 bytes are the length, type and CRC of an empty chunk. A shorter remainder cannot be a
    // chunk and is not copied. The subtraction cannot wrap, because the check below keeps at
    // within n.
    while (n - at >= 12) {
        const std::uint64_t length = read_u32(bytes, at);
        // The length is held in 64 bits, so a huge value cannot wrap this sum. A chunk that runs
        // past the end makes the whole input come back, and the output built so far is discarded.
        if (at + 12 + length > n) {
            return bytes;
        }
        const std::string type(reinterpret_cast<const char*>(bytes.data()) + at + 4, 4);
        const std::span<const std::uint8_t> data(bytes.data() + at + 8, static_cast<std::size_t>(length));
        bool dropped = (colour && colour_chunk(type)) || (!metadata.exif.empty() && type == "eXIf");
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            // The keyword ends at the first zero byte in all three text chunk types; without one,
            // the whole data is compared.
            const auto end = std::find(data.begin(), data.end(), std::uint8_t{0});
            const std::string keyword(data.begin(), end);
            dropped = dropped || (keyword == kXmpKeyword && !metadata.xmp.empty()) || keywords.contains(keyword);
        }
        if (!dropped) {
            out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        }
        // The block is added once, after the copied IHDR, which must stay the first chunk. If no
        // IHDR turns up, the input is returned.
        if (type == "IHDR" && !header_seen) {
            header_seen = true;
            append(out, block);
        }
        at += static_cast<std::size_t>(12 + length);
    }
    return header_seen ? out : bytes;
}

std::vector<std::uint8_t> inject_webp(const std::vector<std::uint8_t>& bytes, const SaveMetadata& metadata) {
    // The 1 makes the mux keep its own copy of the data.
    const WebPData input{bytes.data(), bytes.size()};
    WebPMux* mux = WebPMuxCreate(&input, 1);
    if (mux == nullptr) {
        return bytes;
    }
    bool set = true;
    const auto replace = [&](const char* id, std::span<const std::uint8_t> data) {
        // Empty data leaves the file's own chunk in place. After the first failure set stays
        // false, the remaining calls do nothing and the file is not assembled.
        if (!set || data.empty()) {
            return;
        }
        WebPMuxDeleteChunk(mux, id);
        const WebPData chunk{data.data(), data.size()};
        set = WebPMuxSetChunk(mux, id, &chunk, 1) == WEBP_MUX_OK;
    };
    replace("ICCP", metadata.icc_profile);
    replace("EXIF", metadata.exif);
    // The trailing space belongs to the identifier, which must have four characters.
    replace("XMP ", bytes_of(metadata.xmp));
    Bytes result = bytes;
    WebPData assembled;
    // Initialised up front so that WebPDataClear is valid even when assembling was skipped. The
    // assembled bytes belong to libwebp and are copied into result before they are released.
    WebPDataInit(&assembled);
    if (set && WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK) {
        result.assign(assembled.bytes, assembled.bytes + assembled.size);
    }
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
    return result;
}

std::vector<std::uint8_t> inject_gif(const std::vector<std::uint8_t>& bytes, const SaveMetadata& metadata) {
    const std::size_t n = bytes.size();
    if (n <= 12 || !std::equal(bytes.begin(), bytes.begin() + 4, "GIF8")) {
        return bytes;
    }
    std::size_t prefix = 13;
    // The header and screen descriptor take 13 bytes, and the top bit of byte 10 announces a
    // global colour table. With 0xF7 the low bits are 7, so 3 * 256 = 768 bytes follow and the
    // prefix is 781.
    if ((bytes[10] & 0x80) != 0) {
        prefix += 3 * (std::size_t{1} << ((bytes[10] & 7) + 1));
    }
    if (n < prefix) {
        return bytes;
    }
    Bytes blocks;
    for (const FileInfoText& text : metadata.texts) {
        if (text.kind == FileInfoTextKind::comment && !text.text.empty()) {
            append(blocks, gif_comment(text.text));
        }
    }
    if (!metadata.xmp.empty()) {
        append(blocks, gif_xmp(metadata.xmp));
    }
    // Checked before the version is touched, so a record with neither comments nor XMP leaves the
    // file as it was.
    if (blocks.empty()) {
        return bytes;
    }
    Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(prefix));
    // Extension blocks belong to GIF89a, so a file marked 87a has to change its version. The new
    // blocks go right behind the colour table, ahead of the first image.
    out[4] = '9';
    out[5] = 'a';
    append(out, blocks);
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(prefix), bytes.end());
    return out;
}

}  // namespace velmor::metadata::detail
