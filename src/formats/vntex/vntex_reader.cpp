/*
 * Decodes a Vantor texture, bare or packed, into a one-layer document with warnings, and throws
 * when the data cannot be used. read_vntex checks the magic, unpacks a VNPACK payload into memory
 * if there is one, and hands the VNTXTR bytes to read_texture. There the header is validated, the
 * pixel format picks a decoder that fills a top-down RGBA buffer of the texture's size, and the
 * recorded original size is cut from its top-left corner. Header fields are read without bounds
 * checks, so the size tests must stay ahead of the reads they cover.
 */
#include "formats/vntex/vntex_codec.h"

#include "core/model/document.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"
#include "formats/file_extension.h"

#include <stb_image.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace velmor::vntex {

namespace {

constexpr const char* kTruncated = "Vantor texture is truncated";
constexpr const char* kShortPixels = "Vantor texture is truncated: the pixel data is shorter than the header promises";
constexpr std::int32_t kMaxSide = 300000;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

std::string decimal(std::int64_t value) {
    // A 64-bit number takes at most 20 characters with its sign, so the conversion cannot run out
    // of room and its error code needs no check.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// `magic` must have at least six characters. The length test comes first, so short or empty input
// gives false without being read.
bool starts_with(std::span<const std::uint8_t> bytes, const char* magic) {
    return bytes.size() >= 6 && std::memcmp(bytes.data(), magic, 6) == 0;
}

// Built from single bytes, so the result does not depend on the host's byte order or on alignment.
// The caller must know that at + 3 lies inside the span. Bytes 7C 00 00 00 give 124.
std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

// A field with its top bit set comes out negative, so FF FF FF FF reads as -1 and fails the `< 1`
// tests in read_texture.
std::int32_t i32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::int32_t>(u32(bytes, at));
}

// Inflated as the output grows: a tiny payload cannot make us allocate the
// size its header announces.
std::vector<std::uint8_t> inflate_payload(std::span<const std::uint8_t> payload, std::uint32_t expected) {
    // The function returns exactly `expected` bytes or throws this one message, whether the stream
    // is corrupt, too short or too long.
    constexpr const char* kDamaged = "Vantor texture's zlib payload is damaged";
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        fail(kDamaged);
    }
    // Releases zlib's state on each way out, including a throw from fail or from a failed
    // allocation.
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};
    stream.next_in = const_cast<Bytef*>(payload.data());
    stream.avail_in = static_cast<uInt>(payload.size());
    std::vector<std::uint8_t> out;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (out.size() >= expected) {
            // Room for one more byte shows a stream longer than announced.
            std::uint8_t extra = 0;
            stream.next_out = &extra;
            stream.avail_out = 1;
            status = inflate(&stream, Z_NO_FLUSH);
            // The output can be full before zlib has read the stream's end and checksum, so one
            // more call is needed. It must reach the end and leave the spare byte unused.
            if (status != Z_STREAM_END || stream.avail_out == 0) {
                fail(kDamaged);
            }
            break;
        }
        const std::size_t used = out.size();
        // The buffer starts at 64 KiB and doubles up to the announced size: for 200000 bytes it
        // grows to 65536, 131072 and then 200000.
        const std::size_t grown = std::min<std::size_t>(expected, std::max<std::size_t>(used * 2, 1 << 16));
        out.resize(grown);
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<uInt>(grown - used);
        status = inflate(&stream, Z_NO_FLUSH);
        // Drops the unfilled tail, so that out.size() is again the number of real bytes, which the
        // next round uses as its write offset.
        out.resize(grown - stream.avail_out);
        if (status != Z_OK && status != Z_STREAM_END) {
            fail(kDamaged);
        }
        if (status == Z_OK && stream.avail_out != 0 && stream.avail_in == 0) {
            fail(kDamaged);  // the stream ends early
        }
    }
    // A valid stream that ends before the announced size leaves the loop normally and is caught
    // here.
    if (out.size() != expected) {
        fail(kDamaged);
    }
    return out;
}

// Subtracting one flips the lowest set bit and those below it, so the AND is zero just for a
// single set bit: 64 & 63 is 0, but 96 & 95 is 64.
bool power_of_two(std::int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Takes the bytes from the VNTXTR magic on: a 100-byte header, a 24-byte record for the first mip
// level, then its pixels at 124. `packed` does not affect decoding; it is recorded in the text
// entries.
FormatReadResult read_texture(std::span<const std::uint8_t> bytes, bool packed) {
    if (bytes.size() < 100) {
        fail(kTruncated);
    }
    const std::int32_t height = i32(bytes, 8);
    const std::int32_t width = i32(bytes, 12);
    const std::int32_t format = i32(bytes, 16);
    std::int32_t original_height = i32(bytes, 20);
    std::int32_t original_width = i32(bytes, 24);
    const bool uses_alpha = bytes[28] != 0;
    const std::int32_t mip_count = i32(bytes, 32);
    // The side limit and the pixel limit are both needed, since two sides within range can still
    // multiply to a huge picture. This must pass before `work` is allocated.
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        formats::exceeds_decoded_pixel_limit(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        fail("Vantor texture has an invalid size (" + decimal(width) + "x" + decimal(height) + ")");
    }
    if (mip_count < 1) {
        fail("Vantor texture carries no mip levels");
    }
    FormatReadResult result;
    auto& notices = result.warnings;
    if (mip_count != 1) {
        notices.push_back("Only the first of " + decimal(mip_count) + " mip levels was read; Velmor writes a single level");
    }
    // A bad original size affects just the crop, so it is a warning and not a failure. Falling
    // back to the texture's side keeps the crop loop inside `work`.
    if (original_width < 1 || original_width > width) {
        notices.emplace_back("Recorded original width was invalid; using the texture width");
        original_width = width;
    }
    if (original_height < 1 || original_height > height) {
        notices.emplace_back("Recorded original height was invalid; using the texture height");
        original_height = height;
    }
    if (bytes.size() < 124) {
        fail(kTruncated);
    }
    if (i32(bytes, 100) != height || i32(bytes, 104) != width) {
        fail("Vantor texture's first mip level does not match the texture size");
    }
    const std::int32_t data_size = i32(bytes, 108);
    // The sign is tested before the cast, and the subtraction cannot wrap because at least 124
    // bytes were established above.
    if (data_size < 0 || static_cast<std::uint64_t>(data_size) > bytes.size() - 124) {
        fail("Vantor texture is truncated: the pixel data runs past the end of the file");
    }
    const std::span<const std::uint8_t> data = bytes.subspan(124, static_cast<std::size_t>(data_size));

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // Common target of the decoders, top row first. Where an embedded JPEG is smaller than the
    // texture, the uncovered pixels keep these zeros.
    std::vector<std::uint8_t> work(w * h * 4, 0);
    // Stored rows run bottom-up.
    const auto bottom_up = [&](std::size_t pixel_bytes, auto&& decode) {
        // Surplus data is accepted and ignored; too little is refused, as the loop reads through
        // raw pointers. At height 4, output row 0 comes from stored row 3.
        if (data.size() < pixel_bytes * w * h) {
            fail(kShortPixels);
        }
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t* row = data.data() + (h - 1 - y) * w * pixel_bytes;
            std::uint8_t* out = work.data() + y * w * 4;
            for (std::size_t x = 0; x < w; ++x) {
                decode(row + x * pixel_bytes, out + x * 4);
            }
        }
    };
    const auto rgb = [](const std::uint8_t* p, std::uint8_t* o) {
        o[0] = p[0];
        o[1] = p[1];
        o[2] = p[2];
        o[3] = 255;
    };
    const char* encoding = "rgba8";
    if (format == 5121) {
        if (uses_alpha) {
            bottom_up(4, [](const std::uint8_t* p, std::uint8_t* o) { std::memcpy(o, p, 4); });
        } else {
            bottom_up(3, rgb);
        }
    } else if (format == 32819 || format == 33635) {
        encoding = "rgba4444";
        if (format == 33635) {
            bottom_up(2, [](const std::uint8_t* p, std::uint8_t* o) {
                // Repeating the top bits in the low ones reaches the full range: a 5-bit 31
                // becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
                const unsigned v = p[0] | unsigned{p[1]} << 8;
                const unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
                o[0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
                o[1] = static_cast<std::uint8_t>(g << 2 | g >> 4);
                o[2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
                o[3] = 255;
            });
        } else {
            bottom_up(2, [uses_alpha](const std::uint8_t* p, std::uint8_t* o) {
                // Multiplying by 17 copies four bits into both halves of the byte, so 15 becomes
                // 255 and 8 becomes 136.
                const unsigned v = p[0] | unsigned{p[1]} << 8;
                o[0] = static_cast<std::uint8_t>((v >> 12) * 17);
                o[1] = static_cast<std::uint8_t>(((v >> 8) & 0xF) * 17);
                o[2] = static_cast<std::uint8_t>(((v >> 4) & 0xF) * 17);
                o[3] = uses_alpha ? static_cast<std::uint8_t>((v & 0xF) * 17) : 255;
            });
        }
    } else if (format >= 35840 && format <= 35843) {
        fail("PVRTC-compressed Vantor textures cannot be opened; re-export the source image with VNPack -8888 first");
    } else if (format == 20000000) {
        encoding = "jpeg";
        // The JPEG start marker tells a real JPEG from raw RGB rows stored under the same format
        // number.
        if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
            if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
                fail("Vantor texture's embedded JPEG could not be read");
            }
            const int length = static_cast<int>(data.size());
            int jw = 0, jh = 0, channels = 0;
            // The dimensions are probed first, so that an oversized picture is refused before
            // stb_image decodes it.
            if (stbi_info_from_memory(data.data(), length, &jw, &jh, &channels) == 0 || jw < 1 || jw > kMaxSide ||
                jh < 1 || jh > kMaxSide ||
                formats::exceeds_decoded_pixel_limit(static_cast<std::uint64_t>(jw), static_cast<std::uint64_t>(jh))) {
                fail("Vantor texture's embedded JPEG could not be read");
            }
            // Four channels are requested to match `work`; JPEG carries no alpha, so stb_image
            // fills it with 255.
            stbi_uc* decoded = stbi_load_from_memory(data.data(), length, &jw, &jh, &channels, 4);
            if (decoded == nullptr) {
                fail("Vantor texture's embedded JPEG could not be decoded");
            }
            // The JPEG's size may differ from the header's, so just the overlap is copied, with jw
            // as the source stride and w as the target stride. The decoded rows already run
            // top-down and need no flip.
            const std::size_t cw = std::min<std::size_t>(static_cast<std::size_t>(jw), w);
            const std::size_t ch = std::min<std::size_t>(static_cast<std::size_t>(jh), h);
            for (std::size_t y = 0; y < ch; ++y) {
                std::memcpy(work.data() + y * w * 4, decoded + y * static_cast<std::size_t>(jw) * 4, cw * 4);
            }
            // Released before the notice is built, because its string allocations can throw.
            stbi_image_free(decoded);
            if (jw != width || jh != height) {
                notices.push_back("Embedded JPEG size (" + decimal(jw) + "x" + decimal(jh) +
                                  ") differs from the texture header (" + decimal(width) + "x" + decimal(height) +
                                  ")");
            }
        } else {
            // With no marker to go by, the length is the remaining evidence for raw RGB, so it
            // must match exactly.
            if (data.size() != 3 * w * h) {
                fail("Vantor texture's embedded payload is neither a JPEG nor raw RGB pixels");
            }
            bottom_up(3, rgb);
        }
    } else {
        fail("Unsupported Vantor texture pixel format " + decimal(format));
    }

    const PixelFormat pixel_format = uses_alpha ? PixelFormat::rgba8() : PixelFormat::rgb8();
    const std::size_t ow = static_cast<std::size_t>(original_width);
    const std::size_t oh = static_cast<std::size_t>(original_height);
    PixelBuffer picture(original_width, original_height, pixel_format);
    std::uint8_t* out = picture.data().data();
    const std::size_t channels = uses_alpha ? 4 : 3;
    bool opaque = true;
    for (std::size_t y = 0; y < oh; ++y) {
        for (std::size_t x = 0; x < ow; ++x) {
            const std::uint8_t* p = work.data() + (y * w + x) * 4;
            // With three channels the fourth byte of `p` is left behind, and the target offset is
            // computed from the cropped width, not the texture's.
            std::memcpy(out + (y * ow + x) * channels, p, channels);
            opaque = opaque && p[3] == 255;
        }
    }
    Document document(original_width, original_height, pixel_format);
    document.add_pixel_layer("Background", std::move(picture));
    auto& entries = document.metadata().text_entries;
    entries["velmor.vntex.encoding"] = encoding;
    // Inferred from the sides alone. A stretched texture also has power-of-two sides, so it is
    // recorded as "pad" too.
    entries["velmor.vntex.powerOfTwo"] = power_of_two(width) && power_of_two(height) ? "pad" : "none";
    entries["velmor.vntex.compressed"] = packed ? "1" : "0";
    // write_vntex drops an alpha channel whose values are all 255 unless told to keep it, so this
    // entry preserves a fact that the pixels no longer show.
    if (uses_alpha && opaque) {
        entries["velmor.vntex.forceAlpha"] = "1";
    }
    result.document = std::move(document);
    return result;
}

}  // namespace

const std::vector<std::string>& vntex_extensions() {
    static const std::vector<std::string> extensions = {"vntex"};
    return extensions;
}

bool is_vntex_extension(std::string_view extension) {
    const std::string normalized = normalized_extension(extension, false);
    const auto& list = vntex_extensions();
    return std::find(list.begin(), list.end(), normalized) != list.end();
}

bool sniff(std::span<const std::uint8_t> bytes) noexcept {
    return starts_with(bytes, "VNPACK") || starts_with(bytes, "VNTXTR");
}

FormatReadResult read_vntex(std::span<const std::uint8_t> bytes) {
    if (!sniff(bytes)) {
        fail("Not a Vantor texture: the VNTXTR header is missing");
    }
    if (!starts_with(bytes, "VNPACK")) {
        return read_texture(bytes, false);
    }
    if (bytes.size() < 32) {
        fail(kTruncated);
    }
    const std::uint32_t compressed_size = u32(bytes, 8);
    const std::uint32_t decompressed_size = u32(bytes, 12);
    // Bytes after the payload are ignored. The subtraction cannot wrap, since 32 bytes were
    // established above.
    if (compressed_size > bytes.size() - 32) {
        fail("Vantor texture is truncated: the VNPACK header promises more data than the file holds");
    }
    // Below 124 bytes read_texture could not succeed, and the upper bound caps what
    // inflate_payload may allocate.
    if (decompressed_size < 124 || decompressed_size > kLargestPackedPayload) {
        fail("Vantor texture has an invalid VNPACK payload size");
    }
    const std::span<const std::uint8_t> payload = bytes.subspan(32, compressed_size);
    std::vector<std::uint8_t> texture;
    // Byte 16 selects the storage: 1 is a zlib stream, 0 is a plain copy.
    if (bytes[16] == 1) {
        texture = inflate_payload(payload, decompressed_size);
    } else if (bytes[16] == 0) {
        texture.assign(payload.begin(), payload.end());
    } else {
        fail("Vantor texture uses an unknown VNPACK compression type");
    }
    // The container can hold other kinds of content, so the inner magic is tested before the bytes
    // are treated as a texture.
    if (!starts_with(texture, "VNTXTR")) {
        fail("This VNPACK file is not a Vantor texture (an .vnfont or .vnpak package cannot be opened as an image)");
    }
    return read_texture(texture, true);
}

FormatReadResult read_vntex_file(const std::filesystem::path& path) {
    FormatReadResult result = read_vntex(formats::read_file_bytes(path, "Vantor texture"));
    formats::rename_first_layer_to_stem(result.document, path);
    return result;
}

}  // namespace velmor::vntex
