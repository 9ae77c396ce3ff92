/*
 * Builds GIF files in memory from indexed pixels. Both encoders check their whole input first,
 * then write the screen header with the global colour table, the image blocks and the closing
 * byte. Pixel indices pass through encode_lzw, whose codes SubBlockBitWriter packs into
 * length-prefixed blocks on the shared output writer. The bit count from table_bits sets both the
 * colour table's size and the LZW code size, so both must come from the same palette. File
 * functions encode completely before they touch the target.
 */
#include "formats/gif/gif_encoder.h"

#include "formats/file_bytes.h"
#include "formats/little_endian_stream.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace velmor::gif {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// GIF codes are at most 12 bits wide, which allows 4096 of them.
constexpr int kMaxCodeWidth = 12;
constexpr std::uint32_t kMaxCodes = 4096;

// Codes packed least significant bit first into 255-byte data sub-blocks.
class SubBlockBitWriter {
public:
    explicit SubBlockBitWriter(LittleEndianWriter& out) : out_(out) {}

    // At most 7 bits are left over between calls, so a 12-bit code always fits in the 32-bit
    // buffer. Codes 4, 1 and 5 at width 3 collect to 0x14C: byte 0x4C goes out and one bit, 1,
    // waits.
    void write_code(std::uint32_t code, int width) {
        bits_ |= code << count_;
        count_ += width;
        while (count_ >= 8) {
            push_byte(static_cast<std::uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }

    void push_byte(std::uint8_t byte) {
        block_[size_++] = byte;
        // Flushing as soon as the block is full keeps size_ below 255 between calls, so the write
        // above stays in bounds.
        if (size_ == block_.size()) {
            flush_block();
        }
    }

    // The last bits padded with zeros, the last block and the terminator.
    void finish() {
        // Fewer than 8 bits can be waiting, so one byte takes them all.
        if (count_ > 0) {
            push_byte(static_cast<std::uint8_t>(bits_));
            bits_ = 0;
            count_ = 0;
        }
        flush_block();
        // A block of length zero marks the end of the image data.
        out_.write_u8(0);
    }

private:
    void flush_block() {
        // When the data just filled a block, nothing is left here. Writing a zero length would end
        // the data early and leave a stray byte after finish adds its own terminator.
        if (size_ == 0) {
            return;
        }
        out_.write_u8(static_cast<std::uint8_t>(size_));
        out_.write_bytes(std::span(block_.data(), size_));
        size_ = 0;
    }

    LittleEndianWriter& out_;
    std::array<std::uint8_t, 255> block_{};
    std::size_t size_ = 0;
    std::uint32_t bits_ = 0;
    int count_ = 0;
};

// (prefix code, next index) → code, open addressing at most half full.
class LzwDictionary {
public:
    // Lies outside the 16-bit range of stored codes, so it can't be mistaken for one.
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;

    [[nodiscard]] std::uint32_t find(std::uint32_t key) const noexcept {
        // Linear probing, wrapping at the end of the table. The search ends because the table is
        // cleared before 4096 codes are reached, so free slots remain among the 8192.
        for (std::uint32_t slot = hash(key);; slot = (slot + 1) & kMask) {
            if (keys_[slot] == 0) {
                return kAbsent;
            }
            if (keys_[slot] == key + 1) {
                return codes_[slot];
            }
        }
    }
    // The key must not be in the table yet; encode_lzw inserts only after a failed find.
    void insert(std::uint32_t key, std::uint16_t code) noexcept {
        std::uint32_t slot = hash(key);
        while (keys_[slot] != 0) {
            slot = (slot + 1) & kMask;
        }
        // Key 0 is a real one (prefix 0 followed by index 0), so keys are stored one higher to
        // keep 0 for empty slots.
        keys_[slot] = key + 1;
        codes_[slot] = code;
    }
    // Resetting the keys is enough, since codes_ is read only where a key matches.
    void clear() noexcept { keys_.fill(0); }

private:
    static constexpr std::uint32_t kSlots = 2 * kMaxCodes;
    static constexpr std::uint32_t kMask = kSlots - 1;
    // The shift leaves the top 13 bits of the 32-bit product, a slot from 0 to 8191.
    [[nodiscard]] static std::uint32_t hash(std::uint32_t key) noexcept { return (key * 2654435761u) >> 19; }
    std::array<std::uint32_t, kSlots> keys_{};  // key + 1; 0 is empty
    std::array<std::uint16_t, kSlots> codes_{};
};

// Every index must be below the clear code. For a minimum code size of 2, codes 0 to 3 are the
// colours, 4 clears, 5 ends, 6 is the first free one, and writing starts at 3 bits.
void encode_lzw(LittleEndianWriter& out, std::span<const std::uint8_t> indices, int minimum_code_size) {
    const std::uint32_t clear = 1u << minimum_code_size;
    const std::uint32_t end = clear + 1;
    std::uint32_t next = clear + 2;
    int width = minimum_code_size + 1;
    SubBlockBitWriter bits(out);
    bits.write_code(clear, width);
    if (indices.empty()) {
        bits.write_code(end, width);
        bits.finish();
        return;
    }
    // The table takes about 48 KB, so it is kept off the stack.
    auto dictionary = std::make_unique<LzwDictionary>();
    // Holds the code of the longest string matched so far, which has not been written yet.
    std::uint32_t prefix = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint32_t c = indices[i];
        // A prefix has at most 12 bits and the index 8, so each pair gives a distinct key.
        const std::uint32_t key = (prefix << 8) | c;
        const std::uint32_t found = dictionary->find(key);
        if (found != LzwDictionary::kAbsent) {
            prefix = found;
            continue;
        }
        bits.write_code(prefix, width);
        dictionary->insert(key, static_cast<std::uint16_t>(next));
        // The code just assigned may be the next one written. Starting at 3 bits, codes 6 and 7
        // still fit, and assigning 8 widens the following codes to 4 bits.
        if (width < kMaxCodeWidth && next == (1u << width)) {
            ++width;
        }
        // Code 4095 was the last that fits in 12 bits. The clear code has to go out at the old
        // width, before table and width start over.
        if (++next == kMaxCodes) {
            bits.write_code(clear, width);
            dictionary->clear();
            next = clear + 2;
            width = minimum_code_size + 1;
        }
        prefix = c;
    }
    bits.write_code(prefix, width);
    bits.write_code(end, width);
    bits.finish();
}

// The smallest b ≥ 1 with 2^b ≥ the colour count.
[[nodiscard]] int table_bits(std::size_t colors) noexcept {
    int bits = 1;
    // 1 or 2 colours give 1 bit, 5 give 3 and 256 give 8.
    while ((std::size_t{1} << bits) < colors) {
        ++bits;
    }
    return bits;
}

void write_color_table(LittleEndianWriter& out, std::span<const RgbColor> palette, int bits) {
    const std::size_t entries = std::size_t{1} << bits;
    for (std::size_t i = 0; i < entries; ++i) {
        // The format has only power-of-two table sizes, so the rest is filled up: 5 colours make 8
        // entries, or 24 bytes.
        const RgbColor color = i < palette.size() ? palette[i] : RgbColor{};
        out.write_u8(color.r);
        out.write_u8(color.g);
        out.write_u8(color.b);
    }
}

void validate_dimensions(int width, int height) {
    // The file stores each side in 16 bits. This check must come before validate_indexed_image,
    // which casts the sides to unsigned.
    if (width < 1 || width > 65535 || height < 1 || height > 65535) {
        fail("GIF dimensions must be between 1 and 65535");
    }
}

void validate_indexed_image(int width, int height, std::span<const RgbColor> palette,
                            std::span<const std::uint8_t> indices) {
    if (palette.empty() || palette.size() > 256) {
        fail("GIF palettes must hold 1 to 256 colors");
    }
    if (indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        fail("GIF index data does not match the image dimensions");
    }
    // With 256 colours every byte value has an entry, so the scan is needed only for smaller
    // palettes.
    if (palette.size() < 256) {
        for (const std::uint8_t index : indices) {
            if (index >= palette.size()) {
                fail("GIF index references a missing palette color");
            }
        }
    }
}

void write_screen(LittleEndianWriter& out, int width, int height, std::span<const RgbColor> palette) {
    const int bits = table_bits(palette.size());
    const std::string_view signature = "GIF89a";
    out.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(signature.data()), signature.size()));
    out.write_u16(static_cast<std::uint16_t>(width));
    out.write_u16(static_cast<std::uint16_t>(height));
    // The high bits announce a global table and 8 bits per colour channel; the low three hold the
    // table size as bits - 1. Five colours give 0xF2.
    out.write_u8(static_cast<std::uint8_t>(0xF0 + (bits - 1)));
    // Background colour index 0, then no pixel aspect ratio.
    out.write_u8(0);
    out.write_u8(0);
    write_color_table(out, palette, bits);
}

void write_graphic_control(LittleEndianWriter& out, std::uint8_t flags, std::uint16_t delay, std::uint8_t index) {
    out.write_u8(0x21);
    out.write_u8(0xF9);
    // Four bytes of content follow: the flags, the two-byte delay and the transparent index. A
    // zero byte closes the extension.
    out.write_u8(0x04);
    out.write_u8(flags);
    out.write_u16(delay);
    out.write_u8(index);
    out.write_u8(0x00);
}

void write_descriptor(LittleEndianWriter& out, int width, int height, std::uint8_t flags) {
    out.write_u8(0x2C);
    // Left and top are 0, as each image covers the whole screen.
    out.write_u16(0);
    out.write_u16(0);
    out.write_u16(static_cast<std::uint16_t>(width));
    out.write_u16(static_cast<std::uint16_t>(height));
    out.write_u8(flags);
}

void write_image_data(LittleEndianWriter& out, std::span<const std::uint8_t> indices, int bits) {
    // GIF allows no minimum code size below 2, so a two-colour image has a 1-bit table but starts
    // with 3-bit codes.
    const int minimum_code_size = std::max(2, bits);
    out.write_u8(static_cast<std::uint8_t>(minimum_code_size));
    encode_lzw(out, indices, minimum_code_size);
}

}  // namespace

std::vector<std::uint8_t> encode(int width, int height, std::span<const RgbColor> palette,
                                 std::span<const std::uint8_t> indices, int transparent_index) {
    validate_dimensions(width, height);
    validate_indexed_image(width, height, palette, indices);
    LittleEndianWriter out;
    write_screen(out, width, height, palette);
    // An index past the palette is ignored here, whereas encode_animation refuses it.
    if (transparent_index >= 0 && static_cast<std::size_t>(transparent_index) < palette.size()) {
        write_graphic_control(out, 0x01, 0, static_cast<std::uint8_t>(transparent_index));
    }
    // Flags of 0 mean no local table, so the image uses the global one.
    write_descriptor(out, width, height, 0);
    write_image_data(out, indices, table_bits(palette.size()));
    out.write_u8(0x3B);
    return std::move(out.bytes());
}

std::vector<std::uint8_t> encode_animation(int width, int height, std::span<const GifFrame> frames) {
    validate_dimensions(width, height);
    if (frames.empty()) {
        fail("GIF animations need at least one frame");
    }
    for (const GifFrame& frame : frames) {
        validate_indexed_image(width, height, frame.palette, frame.indices);
        if (frame.transparent_index >= 0 && static_cast<std::size_t>(frame.transparent_index) >= frame.palette.size()) {
            fail("GIF transparent index references a missing palette color");
        }
    }
    LittleEndianWriter out;
    write_screen(out, width, height, frames.front().palette);
    // The looping application extension: repeat for ever.
    out.write_u8(0x21);
    out.write_u8(0xFF);
    // Eleven bytes of application name follow, then a three-byte block: the number 1 and a 16-bit
    // repeat count, where 0 means endless.
    out.write_u8(0x0B);
    const std::string_view application = "NETSCAPE2.0";
    out.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(application.data()), application.size()));
    out.write_u8(0x03);
    out.write_u8(0x01);
    out.write_u16(0);
    out.write_u8(0x00);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const GifFrame& frame = frames[i];
        const bool transparent = frame.transparent_index >= 0;
        // 0x08 asks for the frame's area to be restored to background afterwards; 0x01 makes the
        // transparent index count, so a frame with transparency gets 0x09.
        write_graphic_control(out, static_cast<std::uint8_t>(0x08 | (transparent ? 0x01 : 0x00)), frame.delay_cs,
                              static_cast<std::uint8_t>(transparent ? frame.transparent_index : 0));
        const int bits = table_bits(frame.palette.size());
        if (i == 0) {
            write_descriptor(out, width, height, 0);
        } else {
            // 0x80 announces a local colour table, which must directly follow the descriptor. With
            // 5 colours the byte is 0x82.
            write_descriptor(out, width, height, static_cast<std::uint8_t>(0x80 + (bits - 1)));
            write_color_table(out, frame.palette, bits);
        }
        write_image_data(out, frame.indices, bits);
    }
    out.write_u8(0x3B);
    return std::move(out.bytes());
}

void write_animation_file(int width, int height, std::span<const GifFrame> frames,
                          const std::filesystem::path& path) {
    // The argument is evaluated first, so an encoding error is thrown before the file write
    // starts.
    formats::write_file_bytes(path, encode_animation(width, height, frames), "GIF");
}

std::vector<std::uint8_t> write(const Document& document) { return write(document, QuantizeOptions{}); }

std::vector<std::uint8_t> write(const Document& document, const QuantizeOptions& options) {
    const std::optional<DocumentPaletteEditing>& editing = document.palette_editing();
    // Palette mode uses the document's own alpha threshold and ignores the options; the 128
    // applies only to the quantised route.
    const IndexedFlattenResult flat = editing && !editing->colors.empty()
                                          ? indexed_flatten_for_palette_mode(document)
                                          : indexed_flatten_quantized(document, 128, options);
    return encode(flat.width, flat.height, flat.palette, flat.indices, flat.transparent_index);
}

void write_file(const Document& document, const std::filesystem::path& path) {
    formats::write_file_bytes(path, write(document), "GIF");
}

}  // namespace velmor::gif
