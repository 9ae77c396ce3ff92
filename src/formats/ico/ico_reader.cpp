/*
 * Turns ICO and CUR bytes into a document with one layer for each image that could be decoded. The
 * directory is read first, then the declared pixel counts are summed against a limit, and only
 * after that is an image decoded, so an oversized file is refused before its pixel buffers exist.
 * An entry is either a PNG stream, given to the installed decoder, or a bitmap without a file
 * header, decoded here. A failing entry is counted and dropped while the others go on. The
 * survivors are sorted by area, so the largest comes last, sets the document size and is the
 * visible layer.
 */
#include "formats/ico/ico_codec.h"
#include "formats/ico/ico_png_hooks_p.h"

#include "formats/decoded_pixel_limit.h"
#include "formats/file_bytes.h"
#include "formats/little_endian_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <stdexcept>

namespace velmor::ico {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

constexpr const char* kEnded = "ICO data ended unexpectedly";
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// Entries decoded at most; 65535 records could all point at one bitmap.
constexpr std::size_t kMaxEntries = 256;

struct DirectoryEntry {
    std::uint16_t hotspot_x = 0;  // icons: colour planes
    std::uint16_t hotspot_y = 0;  // icons: bits per pixel
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

struct DecodedEntry {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA rows from the top
    std::uint16_t hotspot_x = 0;
    std::uint16_t hotspot_y = 0;
};

// An entry that cannot be decoded; it is skipped and counted.
struct DamagedEntry {};

[[nodiscard]] std::uint32_t big_endian_u32(const std::uint8_t* p) noexcept {
    // The high bytes are widened before shifting, because a byte of 0x80 or more shifted by 24 as
    // a plain int would reach the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The size the PNG stream's header chunk declares, which the decoder must
// deliver; none when the stream does not start with one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> png_declared_size(std::span<const std::uint8_t> bytes) {
    // Eight signature bytes are followed by a 4-byte length, which is 13 for this chunk, and the
    // 4-byte type. Width and height then sit at 16 and 20, so 24 bytes are the least that hold
    // both.
    if (bytes.size() < 24 || big_endian_u32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    return std::make_pair(big_endian_u32(bytes.data() + 16), big_endian_u32(bytes.data() + 20));
}

// Expects an info header, a palette for depths up to 8, the colour rows and then an optional
// one-bit mask, with rows stored from the bottom up. Anything unsupported or cut short throws,
// which read turns into one skipped entry.
DecodedEntry decode_bitmap(std::span<const std::uint8_t> bytes) {
    LittleEndianReader reader(bytes, kEnded);
    const std::uint32_t header_size = reader.read_u32();
    if (header_size < 40) {
        fail("ICO entry has an unsupported bitmap header");
    }
    // The fixed fields read below lie within the first 40 bytes. A longer header must fit as well,
    // because its size is used as the position of the palette.
    if (bytes.size() < 40 || header_size > bytes.size()) {
        fail(kEnded);
    }
    const std::int32_t width = reader.read_i32();
    const std::int32_t stored_height = reader.read_i32();
    reader.skip(2);
    const std::uint16_t bits = reader.read_u16();
    const std::uint32_t compression = reader.read_u32();
    reader.skip(12);
    const std::uint32_t colors_used = reader.read_u32();
    if (compression != 0) {
        fail("ICO entry uses an unsupported compression");
    }
    if (width < 1 || width > 256) {
        fail("ICO entry has an invalid width");
    }
    // A positive even height counts colour rows and mask rows together, so 64 means 32 rows plus a
    // mask. An odd height such as 33 is taken as 33 colour rows without a mask. Zero and negative
    // heights stay as they are and fail the range check.
    const bool with_mask = stored_height > 0 && stored_height % 2 == 0;
    const std::int32_t height = with_mask ? stored_height / 2 : stored_height;
    if (height < 1 || height > 256) {
        fail("ICO entry has an invalid height");
    }

    std::vector<std::array<std::uint8_t, 4>> palette;
    // Steps over whatever a header longer than 40 bytes adds, so that the next read starts at the
    // palette or, without one, at the colour rows.
    reader.offset = header_size;
    if (bits <= 8) {
        // Zero colours used stands for the full range of the depth, so 4 bits give 16 entries. A
        // shorter table is accepted, and the pixel loop then rejects an index beyond its end.
        const std::uint64_t count = colors_used != 0 ? colors_used : std::uint64_t{1} << bits;
        if (count > 256) {
            fail("ICO entry palette is too large");
        }
        reader.require(count * 4);
        palette.resize(count);
        for (auto& color : palette) {
            const std::uint8_t b = reader.read_u8();
            const std::uint8_t g = reader.read_u8();
            const std::uint8_t r = reader.read_u8();
            reader.skip(1);
            color = {r, g, b, 255};
        }
    } else if (bits != 24 && bits != 32) {
        fail("ICO entry has an unsupported bit depth");
    }
    // Depths such as 0, 3 or 5 get through the palette branch and are stopped here. Zero must not
    // go further, since the pixel loop divides 8 by the depth.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        fail("ICO entry has an unsupported bit depth");
    }
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // Rows are padded to whole 4-byte units. For 17 pixels at 24 bits, (408 + 31) / 32 is 13
    // units, so the stride is 52 bytes for 51 bytes of colour.
    const std::size_t stride = (bits * w + 31) / 32 * 4;
    reader.require(stride * h);
    const std::uint8_t* rows = bytes.data() + reader.position();
    const std::size_t mask_stride = (w + 31) / 32 * 4;
    const std::uint64_t mask_start = reader.position() + stride * h;
    // A mask that is cut short does not reject the entry. The pointer stays null and the alpha is
    // settled without it.
    const bool mask_fits = with_mask && mask_start + mask_stride * h <= bytes.size();
    const std::uint8_t* mask = mask_fits ? bytes.data() + mask_start : nullptr;

    DecodedEntry entry{width, height, std::vector<std::uint8_t>(w * h * 4, 0), 0, 0};
    bool some_alpha = false;
    for (std::size_t y = 0; y < h; ++y) {
        // The output starts at the top while the file starts at the bottom, so row 0 is taken from
        // the last stored row.
        const std::uint8_t* in = rows + (h - 1 - y) * stride;
        std::uint8_t* out = entry.pixels.data() + y * w * 4;
        for (std::size_t x = 0; x < w; ++x, out += 4) {
            if (bits <= 8) {
                const std::size_t per_byte = 8 / bits;
                // The leftmost pixel is in the highest bits. At 4 bits, x = 0 gives a shift of 4
                // and x = 1 a shift of 0; at 1 bit, x = 0 gives 7.
                const int shift = 8 - bits * static_cast<int>(x % per_byte + 1);
                const std::size_t index = (in[x / per_byte] >> shift) & ((1u << bits) - 1);
                if (index >= palette.size()) {
                    fail("ICO entry references a missing palette color");
                }
                std::memcpy(out, palette[index].data(), 4);
            } else {
                const std::uint8_t* p = in + x * (bits / 8);
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = bits == 32 ? p[3] : 255;
                // Remembers whether a 32-bit image uses its fourth byte at all, since one that is
                // zero throughout is treated as having no alpha.
                some_alpha = some_alpha || (bits == 32 && p[3] != 0);
            }
        }
    }
    // Real alpha in a 32-bit image wins over the mask. In the other cases a mask, when there is
    // one, decides alone, and a set bit means transparent. A 32-bit image with neither becomes
    // fully opaque instead of invisible.
    if (mask != nullptr && !(bits == 32 && some_alpha)) {
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint8_t* bits_row = mask + (h - 1 - y) * mask_stride;
            for (std::size_t x = 0; x < w; ++x) {
                const bool transparent = (bits_row[x / 8] >> (7 - x % 8)) & 1;
                entry.pixels[(y * w + x) * 4 + 3] = transparent ? 0 : 255;
            }
        }
    } else if (bits == 32 && !some_alpha) {
        for (std::size_t i = 3; i < entry.pixels.size(); i += 4) {
            entry.pixels[i] = 255;
        }
    }
    return entry;
}

// The bytes of the entry's image, or none when they lie outside the file.
std::optional<std::span<const std::uint8_t>> entry_bytes(std::span<const std::uint8_t> file,
                                                         const DirectoryEntry& record) {
    // Subtracting after the offset check avoids adding two 32-bit fields, whose sum could wrap and
    // pass for a small one.
    if (record.offset > file.size() || file.size() - record.offset < record.size) {
        return std::nullopt;
    }
    return file.subspan(record.offset, record.size);
}

[[nodiscard]] bool is_png(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 8 && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

// The pixels decoding the entry would make, as its header declares them
// (a PNG entry's only when it is going to be decoded); 0 for an entry that
// will turn out damaged. At most one more than the cap.
std::uint64_t declared_pixels(std::span<const std::uint8_t> file, const DirectoryEntry& record, bool png_decoder) {
    const auto bytes = entry_bytes(file, record);
    if (!bytes) {
        return 0;
    }
    if (is_png(*bytes)) {
        const auto size = png_declared_size(*bytes);
        if (!png_decoder || !size) {
            return 0;
        }
        // The cap protects the sum in read: two huge products near 2^64 could otherwise wrap round
        // to a total below the limit.
        return std::min(std::uint64_t{size->first} * size->second, formats::kMaxDecodedPixels + 1);
    }
    if (bytes->size() < 12) {
        return 0;
    }
    LittleEndianReader reader(*bytes, kEnded);
    reader.skip(4);
    const std::int32_t width = reader.read_i32();
    const std::int32_t stored = reader.read_i32();
    // Halves the height by the same rule as decode_bitmap. The two must stay in step, or the
    // pixels counted would differ from the pixels decoded.
    const std::int32_t height = stored > 0 && stored % 2 == 0 ? stored / 2 : stored;
    const bool valid = width >= 1 && width <= 256 && height >= 1 && height <= 256;
    return valid ? static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) : 0;
}

// The entry, or none when it is a PNG entry with no decoder installed.
// Throws DamagedEntry, or any std::exception, for an entry to skip.
std::optional<DecodedEntry> decode_entry(std::span<const std::uint8_t> file, const DirectoryEntry& record,
                                         PngDecoder decoder) {
    const auto found = entry_bytes(file, record);
    if (!found) {
        throw DamagedEntry{};
    }
    const std::span<const std::uint8_t> bytes = *found;
    DecodedEntry entry;
    if (is_png(bytes)) {
        if (decoder == nullptr) {
            return std::nullopt;
        }
        // The decoder must deliver the declared size, which the pixel cap
        // has been checked against.
        const auto declared = png_declared_size(bytes);
        if (!declared || declared->first < 1 || declared->second < 1) {
            throw DamagedEntry{};
        }
        RgbaImage image = decoder(bytes);
        // Positive sizes are tested first because -1 cast to unsigned would equal a declared
        // 0xFFFFFFFF. The byte count must match too, since read later copies all of it into a
        // buffer made from width and height.
        if (image.width < 1 || image.height < 1 || static_cast<std::uint32_t>(image.width) != declared->first ||
            static_cast<std::uint32_t>(image.height) != declared->second ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4) {
            throw DamagedEntry{};
        }
        entry = DecodedEntry{image.width, image.height, std::move(image.pixels), 0, 0};
    } else {
        entry = decode_bitmap(bytes);
    }
    entry.hotspot_x = record.hotspot_x;
    entry.hotspot_y = record.hotspot_y;
    return entry;
}

// Gives each layer a name of its own: three 32 by 32 entries become "32x32", "32x32 (2)" and
// "32x32 (3)". The writer recognises only the plain form as an icon size.
std::string size_name(const DecodedEntry& entry, std::set<std::string>& used) {
    const std::string base = std::to_string(entry.width) + "x" + std::to_string(entry.height);
    std::string name = base;
    for (int counter = 2; used.contains(name); ++counter) {
        name = base + " (" + std::to_string(counter) + ")";
    }
    used.insert(name);
    return name;
}

}  // namespace

bool DocumentIo::can_read(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() < 6) {
        return false;
    }
    const auto u16 = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
    return u16(0) == 0 && (u16(2) == 1 || u16(2) == 2) && u16(4) != 0;
}

Document DocumentIo::read(std::span<const std::uint8_t> bytes, std::vector<std::string>* notices) {
    LittleEndianReader reader(bytes, kEnded);
    const std::uint16_t reserved = reader.read_u16();
    const std::uint16_t type = reader.read_u16();
    const std::uint16_t count = reader.read_u16();
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) {
        fail("File is not an ICO or CUR image");
    }
    std::vector<DirectoryEntry> records(count);
    for (DirectoryEntry& record : records) {
        // The skipped bytes hold the directory's own note of size and colours. The size used comes
        // from the header of each image instead.
        reader.skip(4);
        record.hotspot_x = reader.read_u16();
        record.hotspot_y = reader.read_u16();
        record.size = reader.read_u32();
        record.offset = reader.read_u32();
    }

    const std::size_t decoded_count = std::min<std::size_t>(records.size(), kMaxEntries);
    // One look at the hook, so that the entries counted are the ones decoded.
    const PngDecoder decoder = installed_png_decoder();
    std::uint64_t declared = 0;
    for (std::size_t i = 0; i < decoded_count; ++i) {
        declared += declared_pixels(bytes, records[i], decoder != nullptr);
    }
    // The limit applies to the total, because all decoded entries are held in memory together
    // until the layers are built.
    if (declared > formats::kMaxDecodedPixels) {
        fail("ICO images are too large to open");
    }

    std::size_t skipped_png = 0;
    std::size_t damaged = 0;
    std::vector<DecodedEntry> entries;
    for (std::size_t i = 0; i < decoded_count; ++i) {
        try {
            std::optional<DecodedEntry> entry = decode_entry(bytes, records[i], decoder);
            if (!entry) {
                ++skipped_png;
                continue;
            }
            // DamagedEntry does not derive from std::exception, so it needs its own handler below;
            // without it one bad entry would end the whole read.
            entries.push_back(std::move(*entry));
        } catch (const DamagedEntry&) {
            ++damaged;
        } catch (const std::exception&) {
            ++damaged;
        }
    }
    // Also reached when the file holds only PNG entries and no decoder is installed. The notices
    // are filled in later, so the caller gets just the exception.
    if (entries.empty()) {
        fail("ICO file contains no readable images");
    }

    // Orders by area in 64 bits, smallest first. Entries of equal area keep their file order, so
    // among equally large ones the last in the file ends up visible.
    std::stable_sort(entries.begin(), entries.end(), [](const DecodedEntry& a, const DecodedEntry& b) {
        return std::int64_t{a.width} * a.height < std::int64_t{b.width} * b.height;
    });
    Document document(entries.back().width, entries.back().height, PixelFormat::rgba8());
    std::set<std::string> used;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        DecodedEntry& entry = entries[i];
        PixelBuffer pixels(entry.width, entry.height, PixelFormat::rgba8());
        std::copy(entry.pixels.begin(), entry.pixels.end(), pixels.data().begin());
        entry.pixels = {};
        Layer layer(document.allocate_layer_id(), size_name(entry, used), std::move(pixels));
        layer.set_visible(i + 1 == entries.size());
        if (type == 2) {
            // Stored as "x,y" in the entry's own pixels, the form cursor_hotspot parses. For icons
            // the same two fields hold planes and depth, so they are not kept.
            layer.metadata()[kHotspotKey] = std::to_string(entry.hotspot_x) + "," + std::to_string(entry.hotspot_y);
        }
        document.add_layer(std::move(layer));
    }

    if (notices != nullptr) {
        if (skipped_png > 0) {
            notices->push_back("Skipped " + std::to_string(skipped_png) +
                               " PNG-compressed icon entries (no PNG decoder)");
        }
        if (damaged > 0) {
            notices->push_back("Skipped " + std::to_string(damaged) + " damaged icon entries");
        }
        if (records.size() > kMaxEntries) {
            notices->push_back("Skipped " + std::to_string(records.size() - kMaxEntries) +
                               " icon entries beyond the first " + std::to_string(kMaxEntries));
        }
        if (document.layers().size() >= 2) {
            notices->push_back("Each icon size imported as its own layer; only the largest is visible");
        }
    }
    return document;
}

Document DocumentIo::read_file(const std::filesystem::path& path, std::vector<std::string>* notices) {
    return read(formats::read_file_bytes(path, "ICO"), notices);
}

}  // namespace velmor::ico
