/*
 * Turns Photoshop layer and document block payloads from little-endian into big-endian order by
 * walking a working copy, reversing each multi-byte number where it stands and using its value to
 * steer the rest of the walk. The two block functions pick a walk by key and run it through
 * convert, which gives none when the layout doesn't fit. The layer info function walks the records
 * first, sends each tagged block through the layer block function, and then converts the channel
 * data with the heights it gathered from the records. Since reading a number is what converts it,
 * a walk must read each one once, in file order and at its true width; bytes passed with skip keep
 * their order.
 */
#include "formats/psd/little_endian_blocks.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/tagged_block.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Derives from std::runtime_error so that the std::exception handlers in convert and
// layer_info_to_big_endian catch it together with the standard library's own errors.
struct WalkError : std::runtime_error {
    WalkError() : std::runtime_error("Photoshop layer data in little-endian byte order is malformed") {}
};

[[noreturn]] void fail() { throw WalkError(); }

void check(bool condition) {
    if (!condition) {
        fail();
    }
}

// Limits recursion, so deeply nested input fails instead of exhausting the stack. A list item
// costs one level and a nested object two (value, then descriptor): below a root at level 0, plain
// objects can nest 32 deep, and the last, at level 64, can hold no items.
constexpr int kMaxDescriptorDepth = 64;

// A cursor over [position, end) of a working copy; every field it reads
// is reversed in place, so after the walk the range holds big-endian data.
class Walker {
public:
    // Walkers made by take share this buffer through the pointer, so the vector must not be
    // resized while one of them is in use. The range must satisfy begin <= end <= bytes.size().
    Walker(Bytes& bytes, std::size_t begin, std::size_t end) : bytes_(&bytes), position_(begin), end_(end) {}

    [[nodiscard]] std::size_t position() const noexcept { return position_; }
    // Cannot wrap below zero, because require and seek keep position_ from passing end_.
    [[nodiscard]] std::size_t remaining() const noexcept { return end_ - position_; }

    // Takes 64 bits so that callers can pass a 32-bit count times an item size without overflow,
    // and compares with what remains instead of adding to the position, which could wrap.
    void require(std::uint64_t n) const {
        if (n > remaining()) {
            fail();
        }
    }

    std::uint8_t u8() {
        require(1);
        return (*bytes_)[position_++];
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(swapped(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(swapped(4)); }
    std::uint64_t u64() { return swapped(8); }

    // A four-character code is stored as a reversed u32: the bytes "MIB8" become "8BIM" in the
    // buffer, and the string is taken from there after the swap.
    std::string ostype() {
        require(4);
        const std::size_t at = position_;
        (void)u32();
        return std::string(reinterpret_cast<const char*>(bytes_->data() + at), 4);
    }

    // Passes bytes without changing them: single-byte fields, opaque data, or data that is already
    // in the right order.
    void skip(std::uint64_t n) {
        require(n);
        position_ += static_cast<std::size_t>(n);
    }

    // A walker over the next n bytes; this one moves past them.
    Walker take(std::uint64_t n) {
        require(n);
        Walker inner(*bytes_, position_, position_ + static_cast<std::size_t>(n));
        // The outer walker moves past all n bytes at once, so a record can neither read into its
        // neighbour nor, by leaving bytes unread, shift the start of the next one.
        position_ += static_cast<std::size_t>(n);
        return inner;
    }

    // Every byte left in the range must be 0.
    void zero_tail() const {
        // Zeros read the same in both byte orders, so they pass as padding. Anything else means
        // that the walk did not account for the whole layout and may have left numbers
        // unconverted. An empty range passes.
        check(std::all_of(bytes_->begin() + static_cast<std::ptrdiff_t>(position_),
                          bytes_->begin() + static_cast<std::ptrdiff_t>(end_), [](std::uint8_t b) { return b == 0; }));
    }

    // The bytes from the position to the end, unconverted.
    [[nodiscard]] std::span<const std::uint8_t> rest() const { return {bytes_->data() + position_, remaining()}; }

    // May move backwards, which callers use to copy bytes already converted. It undoes no swap, so
    // a number must not be read a second time after seeking back.
    void seek(std::size_t position) {
        check(position <= end_);
        position_ = position;
    }

private:
    std::uint64_t swapped(std::size_t width) {
        require(width);
        std::uint8_t* at = bytes_->data() + position_;
        // The bytes 04 03 02 01 become 01 02 03 04 in the buffer and give the value 0x01020304. A
        // second read of the same place would restore the little-endian order.
        std::reverse(at, at + width);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value = (value << 8) | at[i];
        }
        position_ += width;
        return value;
    }

    Bytes* bytes_;
    std::size_t position_;
    std::size_t end_;
};

// Strings and descriptors -----------------------------------------------------

void walk_unicode(Walker& w) {
    const std::uint32_t count = w.u32();
    // The count is in 16-bit units. Checking the full size first rejects a huge count before the
    // loop starts.
    w.require(std::uint64_t{count} * 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        (void)w.u16();
    }
}

// Length byte and characters, with no padding after them; the padded layer name is handled
// separately in convert_extra_data.
void walk_pascal(Walker& w) { w.skip(w.u8()); }

void walk_id(Walker& w) {
    const std::uint32_t length = w.u32();
    // Length 0 announces a four-character code, which is stored as a u32 and has to be reversed (8
    // bytes in all). Any other length counts plain characters that stay in order, so length 5
    // takes 9 bytes.
    if (length == 0) {
        (void)w.u32();
    } else {
        w.skip(length);
    }
}

// Declared ahead because values and descriptors contain each other.
void walk_descriptor(Walker& w, int level);

// Walks one value of the given type. Values carry no general size, so an unknown type has to fail:
// there would be no way to find where the next field starts.
void walk_value(Walker& w, const std::string& type, int level) {
    check(level <= kMaxDescriptorDepth);
    if (type == "bool") {
        w.skip(1);
    } else if (type == "long") {
        (void)w.u32();
    } else if (type == "comp" || type == "doub") {
        (void)w.u64();
    } else if (type == "UntF") {
        (void)w.u32();
        (void)w.u64();
    } else if (type == "TEXT") {
        walk_unicode(w);
    } else if (type == "enum") {
        walk_id(w);
        walk_id(w);
    } else if (type == "Objc" || type == "GlbO") {
        walk_descriptor(w, level + 1);
    } else if (type == "ObAr") {
        (void)w.u32();
        walk_descriptor(w, level + 1);
    } else if (type == "VlLs") {
        const std::uint32_t count = w.u32();
        // Each item begins with a 4-byte type code, so this lower bound rejects a count that the
        // remaining bytes cannot hold.
        w.require(std::uint64_t{count} * 4);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::string item_type = w.ostype();
            walk_value(w, item_type, level + 1);
        }
    } else if (type == "tdta" || type == "alis") {
        // The length is converted but the content is opaque and keeps its bytes.
        w.skip(w.u32());
    } else if (type == "type" || type == "GlbC") {
        walk_unicode(w);
        walk_id(w);
    } else if (type == "UnFl") {
        (void)w.ostype();
        const std::uint32_t count = w.u32();
        w.require(std::uint64_t{count} * 8);
        for (std::uint32_t i = 0; i < count; ++i) {
            (void)w.u64();
        }
    } else if (type == "obj ") {
        const std::uint32_t count = w.u32();
        w.require(std::uint64_t{count} * 4);
        for (std::uint32_t i = 0; i < count; ++i) {
            // Each reference form starts with a string and an id; the form decides what follows
            // them. "Clss" has nothing more, and an unknown form fails because its length is not
            // known.
            const std::string form = w.ostype();
            walk_unicode(w);
            walk_id(w);
            if (form == "prop") {
                walk_id(w);
            } else if (form == "Enmr") {
                walk_id(w);
                walk_id(w);
            } else if (form == "rele" || form == "Idnt" || form == "indx") {
                (void)w.u32();
            } else if (form == "name") {
                walk_unicode(w);
            } else if (form != "Clss") {
                fail();
            }
        }
    } else {
        fail();
    }
}

void walk_descriptor(Walker& w, int level) {
    check(level <= kMaxDescriptorDepth);
    walk_unicode(w);
    walk_id(w);
    const std::uint32_t count = w.u32();
    // An item needs more than 8 bytes even with a one-character id (4 + 1 + 4), so this bound
    // never refuses a valid count.
    w.require(std::uint64_t{count} * 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        walk_id(w);
        const std::string type = w.ostype();
        walk_value(w, type, level + 1);
    }
}

void walk_versioned_descriptor(Walker& w) {
    // The fixed version 16 is also what lets convert_descriptor_block tell its layouts apart: read
    // from the wrong offset, this field will rarely be 16.
    check(w.u32() == 16);
    walk_descriptor(w, 0);
}

// Block layouts ---------------------------------------------------------------

void walk_fields(Walker& w, std::size_t width) {
    // A remainder shorter than the width is left for the zero-tail check in convert. Widths other
    // than 2 are read as u32.
    while (w.remaining() >= width) {
        if (width == 2) {
            (void)w.u16();
        } else {
            (void)w.u32();
        }
    }
}

void walk_levels(Walker& w) {
    (void)w.u16();
    // 145 is 29 records of 5 values each, the same record size that the optional part below uses.
    for (int i = 0; i < 145; ++i) {
        (void)w.u16();
    }
    if (w.remaining() < 4) {
        return;
    }
    check(w.ostype() == "Lvls");
    (void)w.u16();
    const std::uint16_t count = w.u16();
    // The count includes the 29 records read above, so a count of 33 leaves 4 * 5 = 20 values. A
    // count below 29 would make the loop bound negative and quietly read nothing, hence the check.
    check(count >= 29);
    for (int i = 0; i < (count - 29) * 5; ++i) {
        (void)w.u16();
    }
}

void walk_curve(Walker& w) {
    const std::uint16_t points = w.u16();
    w.require(std::uint64_t{points} * 4);
    for (std::uint16_t i = 0; i < points; ++i) {
        (void)w.u16();
        (void)w.u16();
    }
}

void walk_curves(Walker& w) {
    check(w.u8() == 0);
    (void)w.u16();
    const std::uint32_t bits = w.u32();
    // Each set bit stands for one curve in the data, so bits 0x5 mean two curves, one directly
    // after the other.
    for (int bit = 0; bit < 32; ++bit) {
        if ((bits >> bit) & 1U) {
            walk_curve(w);
        }
    }
    if (w.remaining() < 4) {
        return;
    }
    check(w.ostype() == "Crv ");
    (void)w.u16();
    const std::uint32_t count = w.u32();
    // A curve here has a u16 ahead of its point count, so it takes at least 4 bytes.
    w.require(std::uint64_t{count} * 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        (void)w.u16();
        walk_curve(w);
    }
}

void walk_type_tool(Walker& w) {
    (void)w.u16();
    for (int i = 0; i < 6; ++i) {
        (void)w.u64();
    }
    w.require(6);
    const std::span<const std::uint8_t> ahead = w.rest();
    // Looks ahead without converting: bytes 2 to 5 are the descriptor version, 00 00 00 10 if the
    // text data is big-endian and 10 00 00 00 if it is little-endian. Reading them with u32 would
    // already have swapped them.
    if (ahead[2] == 0 && ahead[3] == 0 && ahead[4] == 0 && ahead[5] == 0x10) {
        // The text data is already big-endian: read only to find its end.
        w.skip(6);
        BigEndianReader reader(w.rest());
        try {
            (void)read_descriptor(reader);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            fail();
        }
        // The reader's position is the number of bytes the descriptor took up; skipping that many
        // leaves the text data as it was and puts the walker on the warp fields, which are
        // little-endian again.
        w.skip(reader.position());
    } else {
        (void)w.u16();
        walk_versioned_descriptor(w);
    }
    w.require(2);
    (void)w.u16();
    walk_versioned_descriptor(w);
    for (int i = 0; i < 4; ++i) {
        (void)w.u32();
    }
}

void walk_path_records(Walker& w) {
    w.require(8);
    (void)w.u32();
    (void)w.u32();
    // Fewer than 26 bytes at the end are not a record and must be zero to pass convert.
    while (w.remaining() >= 26) {
        Walker record = w.take(26);
        const std::uint16_t selector = record.u16();
        check(selector <= 8);
        // The selector fixes how the other 24 bytes divide into numbers. Selectors 1, 2, 4 and 5
        // fill them with six u32; 0 and 3 use 14 bytes, 7 uses 20, 8 uses 2 and 6 none, and the
        // unused rest must be zero.
        switch (selector) {
        case 0:
        case 3:
            (void)record.u16();
            (void)record.u16();
            (void)record.u16();
            (void)record.u32();
            (void)record.u32();
            break;
        case 1:
        case 2:
        case 4:
        case 5:
            for (int i = 0; i < 6; ++i) {
                (void)record.u32();
            }
            break;
        case 6:
            break;
        case 7:
            for (int i = 0; i < 5; ++i) {
                (void)record.u32();
            }
            break;
        case 8:
            (void)record.u16();
            break;
        }
        record.zero_tail();
    }
}

void walk_placed_layer(Walker& w) {
    check(w.ostype() == "plcL");
    (void)w.u32();
    walk_pascal(w);
    for (int i = 0; i < 4; ++i) {
        (void)w.u32();
    }
    for (int i = 0; i < 8; ++i) {
        (void)w.u64();
    }
    (void)w.u32();
    walk_versioned_descriptor(w);
}

void walk_metadata_items(Walker& w) {
    const std::uint32_t count = w.u32();
    // Signature, key, four single bytes and a length make at least 16 bytes per item.
    w.require(std::uint64_t{count} * 16);
    for (std::uint32_t i = 0; i < count; ++i) {
        check(w.ostype() == "8BIM");
        (void)w.u32();
        w.skip(4);
        Walker item = w.take(w.u32());
        // An item whose data is not a versioned descriptor fails the whole block, since its
        // numbers could not be found and converted.
        walk_versioned_descriptor(item);
        item.zero_tail();
    }
}

void walk_effect_color(Walker& w) {
    for (int i = 0; i < 5; ++i) {
        (void)w.u16();
    }
}

void walk_legacy_effects(Walker& w) {
    (void)w.u16();
    const std::uint16_t count = w.u16();
    for (std::uint16_t i = 0; i < count; ++i) {
        check(w.ostype() == "8BIM");
        const std::string key = w.ostype();
        const std::uint32_t size = w.u32();
        // The size counts the 4-byte version that is read next, so a smaller one cannot be right.
        check(size >= 4);
        Walker effect = w.take(size);
        const std::uint32_t version = effect.u32();
        if (key == "cmnS") {
            check(size >= 7);
            effect.skip(3);
        } else if (key == "dsdw" || key == "isdw") {
            for (int f = 0; f < 4; ++f) {
                (void)effect.u32();
            }
            walk_effect_color(effect);
            (void)effect.u32();
            (void)effect.u32();
            effect.skip(3);
            // A version below 2 ends here after 4 + 16 + 10 + 8 + 3 = 41 bytes; from version 2 on,
            // a second colour brings it to 51.
            if (version >= 2) {
                walk_effect_color(effect);
            }
        } else if (key == "oglw" || key == "iglw") {
            (void)effect.u32();
            (void)effect.u32();
            walk_effect_color(effect);
            (void)effect.u32();
            (void)effect.u32();
            effect.skip(2);
            if (version >= 2) {
                // The inner glow has one more single byte ahead of its second colour than the
                // outer glow; without this skip the colour's u16 values would be swapped across
                // the wrong byte pairs.
                if (key == "iglw") {
                    effect.skip(1);
                }
                walk_effect_color(effect);
            }
        } else if (key == "bevl") {
            for (int f = 0; f < 7; ++f) {
                (void)effect.u32();
            }
            walk_effect_color(effect);
            walk_effect_color(effect);
            effect.skip(6);
            if (version >= 2) {
                walk_effect_color(effect);
                walk_effect_color(effect);
            }
        } else if (key == "sofi") {
            (void)effect.u32();
            (void)effect.u32();
            walk_effect_color(effect);
            effect.skip(2);
            walk_effect_color(effect);
        } else {
            fail();
        }
        effect.zero_tail();
    }
}

// One virtual memory array list of a pattern.
void walk_pattern_arrays(Walker& w) {
    check(w.u32() == 3);
    Walker list = w.take(w.u32());
    list.require(20);
    for (int i = 0; i < 4; ++i) {
        (void)list.u32();
    }
    const std::uint32_t channels = list.u32();
    check(channels <= 64);
    std::uint32_t arrays = 0;
    // There are two slots beyond the channel count, so 3 channels allow 5 arrays. The list may end
    // sooner, and bytes after the last slot must be zero.
    while (list.remaining() > 0 && arrays < channels + 2) {
        check(list.remaining() >= 4);
        ++arrays;
        // An unwritten array is just this zero u32, with no length after it.
        if (list.u32() == 0) {
            continue;
        }
        const std::uint32_t length = list.u32();
        if (length == 0) {
            continue;
        }
        // The array header is a u32, four u32 for the rectangle, a u16 and the compression byte: 4
        // + 16 + 2 + 1 = 23.
        check(length >= 23);
        Walker array = list.take(length);
        (void)array.u32();
        const std::uint32_t top = array.u32();
        (void)array.u32();
        const std::uint32_t bottom = array.u32();
        (void)array.u32();
        (void)array.u16();
        const std::uint8_t compression = array.u8();
        if (compression == 1) {
            // The edges are signed and are subtracted in 64 bits, so extreme values cannot
            // overflow. A negative height is refused before the cast to unsigned would turn it
            // into a huge one.
            const auto rows = static_cast<std::int64_t>(static_cast<std::int32_t>(bottom)) -
                              static_cast<std::int32_t>(top);
            check(rows >= 0);
            // Compression 1 puts a table of u16 row lengths ahead of the packed rows. The table is
            // converted; the packed data stays as it is.
            array.require(static_cast<std::uint64_t>(rows) * 2);
            for (std::int64_t r = 0; r < rows; ++r) {
                (void)array.u16();
            }
        }
    }
    list.zero_tail();
}

void walk_patterns(Walker& w) {
    while (w.remaining() >= 16) {
        const std::size_t start = w.position();
        const std::uint32_t length = w.u32();
        Walker pattern = w.take(length);
        const std::uint32_t version = pattern.u32();
        const std::uint32_t mode = pattern.u32();
        (void)pattern.u16();
        (void)pattern.u16();
        walk_unicode(pattern);
        walk_pascal(pattern);
        // This combination alone has 768 further bytes ahead of the arrays; they are passed
        // unchanged.
        if (version == 1 && mode == 2) {
            pattern.skip(768);
        }
        walk_pattern_arrays(pattern);
        pattern.zero_tail();
        // The length excludes its padding to a multiple of 4: length 13 occupies 16 bytes, so the
        // next pattern begins at start + 4 + 16. The seek stops at the end of the block because
        // the last pattern may lack its padding.
        const std::uint64_t padded = (std::uint64_t{length} + 3) / 4 * 4;
        w.seek(std::min<std::uint64_t>(start + 4 + padded, w.position() + w.remaining()));
    }
}

void walk_link_elements(Walker& w) {
    while (w.remaining() >= 8) {
        const std::size_t start = w.position();
        const std::uint64_t length = w.u64();
        Walker element = w.take(length);
        const std::string type = element.ostype();
        // Only embedded and external files are handled; a record of another type, aliases
        // included, makes the whole block fail.
        check(type == "liFD" || type == "liFE");
        const std::uint32_t version = element.u32();
        check(version >= 1 && version <= 32);
        walk_pascal(element);
        walk_unicode(element);
        (void)element.u32();
        (void)element.u32();
        const std::uint64_t data_length = element.u64();
        if (element.u8() != 0) {
            walk_versioned_descriptor(element);
        }
        // Embedded file bytes keep the order of their own format. For an external file the data
        // length is converted but says nothing about this record, which continues with a
        // descriptor.
        if (type == "liFD") {
            element.skip(data_length);
        } else {
            walk_versioned_descriptor(element);
            if (version >= 4) {
                (void)element.u32();
                // Four single bytes: reading them as a u32 would reverse them.
                element.skip(4);
                (void)element.u64();
                (void)element.u64();
            }
        }
        if (version >= 5) {
            walk_unicode(element);
        }
        if (version >= 6) {
            (void)element.u64();
        }
        if (version >= 7) {
            element.skip(1);
        }
        // The last descriptor is optional; fewer than 4 bytes cannot hold its version and have to
        // be zero padding.
        if (version >= 8 && element.remaining() >= 4) {
            walk_versioned_descriptor(element);
        }
        element.zero_tail();
        // A record of length 10 takes up 12 bytes after its 8-byte length field. The sum cannot
        // wrap, because take has already held length to the size of the payload.
        const std::uint64_t padded = (length + 3) / 4 * 4;
        w.seek(static_cast<std::size_t>(std::min<std::uint64_t>(start + 8 + padded, w.position() + w.remaining())));
    }
}

// Four u32; the height bottom − top.
std::int64_t walk_filter_rectangle(Walker& w) {
    const auto top = static_cast<std::int32_t>(w.u32());
    (void)w.u32();
    const auto bottom = static_cast<std::int32_t>(w.u32());
    (void)w.u32();
    return std::int64_t{bottom} - top;
}

// Takes its walker by value, as the plane is a range of its own. An empty plane has no compression
// field, and compression 1 has u32 row lengths here, where patterns use u16.
void walk_filter_plane(Walker plane, std::int64_t height) {
    if (plane.remaining() == 0) {
        return;
    }
    plane.require(2);
    if (plane.u16() == 1) {
        check(height >= 0);
        plane.require(static_cast<std::uint64_t>(height) * 4);
        for (std::int64_t r = 0; r < height; ++r) {
            (void)plane.u32();
        }
    }
}

void walk_filter_effects(Walker& w) {
    (void)w.u32();
    while (w.remaining() >= 8) {
        Walker entry = w.take(w.u64());
        walk_pascal(entry);
        (void)entry.u32();
        Walker range = entry.take(entry.u64());
        const std::int64_t height = walk_filter_rectangle(range);
        (void)range.u32();
        const std::uint32_t channels = range.u32();
        check(channels <= 64);
        // All channels + 2 slots must be present, each with at least its leading u32; a range that
        // ends early fails, unlike the array list of a pattern.
        for (std::uint32_t c = 0; c < channels + 2; ++c) {
            if (range.u32() == 0) {
                continue;
            }
            walk_filter_plane(range.take(range.u64()), height);
        }
        range.zero_tail();
        // A non-zero byte announces one more rectangle and plane after the channel range. Its rows
        // follow from its own rectangle, not from the height used above.
        if (entry.remaining() > 0 && entry.u8() != 0) {
            const std::int64_t extra_height = walk_filter_rectangle(entry);
            walk_filter_plane(entry.take(entry.u64()), extra_height);
        }
        entry.zero_tail();
        // Rounding the position works like rounding the length: the first entry starts at offset 4
        // with an 8-byte length, so its data begins on a multiple of 4 and each later entry does
        // too.
        const std::size_t next = (w.position() + 3) / 4 * 4;
        w.seek(std::min(next, w.position() + w.remaining()));
    }
}

// Runs a walk on a copy and checks the zero tail; none when it fails.
template <typename Walk>
std::optional<Bytes> convert(std::span<const std::uint8_t> payload, Walk&& walk) {
    // The caller's payload stays untouched, so after a failed walk another layout can be tried on
    // the original bytes.
    Bytes copy(payload.begin(), payload.end());
    try {
        Walker w(copy, 0, copy.size());
        walk(w);
        w.zero_tail();
    } catch (const std::bad_alloc&) {
        // Memory exhaustion says nothing about the payload and must not be reported as an
        // unreadable block.
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return copy;
}

// Tries three layouts in turn: a bare versioned descriptor, then one behind a u32, then one behind
// a u16. For the payload 01 00 00 00 10 00 00 00 ... the first try reads version 1 and fails, and
// the second finds 16 at offset 4.
std::optional<Bytes> convert_descriptor_block(std::span<const std::uint8_t> payload) {
    if (auto read = convert(payload, [](Walker& w) { walk_versioned_descriptor(w); })) {
        return read;
    }
    if (payload.size() >= 4) {
        if (auto read = convert(payload, [](Walker& w) {
                (void)w.u32();
                walk_versioned_descriptor(w);
            })) {
            return read;
        }
    }
    if (payload.size() >= 2) {
        return convert(payload, [](Walker& w) {
            (void)w.u16();
            walk_versioned_descriptor(w);
        });
    }
    return std::nullopt;
}

bool key_in(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

// Gives the code in reading order without changing the input: the bytes "MIB8" give "8BIM".
std::string little_endian_ostype(std::span<const std::uint8_t, 4> bytes) {
    return std::string{static_cast<char>(bytes[3]), static_cast<char>(bytes[2]), static_cast<char>(bytes[1]),
                       static_cast<char>(bytes[0])};
}

// A successful result has the same size as the payload, and convert_extra_data relies on this when
// it keeps the block's length field. None means that the block cannot be converted, and there the
// caller leaves it out.
std::optional<Bytes> layer_block_to_big_endian(std::string_view key, std::span<const std::uint8_t> payload,
                                               const LittleEndianSource&) {
    if (payload.empty()) {
        return Bytes{};
    }
    if (key.size() != 4) {
        return convert_descriptor_block(payload);
    }
    // Copied without a walk, as these blocks are treated as holding no multi-byte number to
    // reverse.
    if (key_in(key, {"clbl", "infx", "knko", "tsly", "iOpa", "lmgm", "vmgm"})) {
        return Bytes(payload.begin(), payload.end());
    }
    if (key_in(key, {"lyid", "lspf", "lyvr", "ffxi", "sn2P", "brst", "vowv"})) {
        return convert(payload, [](Walker& w) { walk_fields(w, 4); });
    }
    if (key == "luni") {
        return convert(payload, walk_unicode);
    }
    if (key == "lnsr") {
        return convert(payload, [](Walker& w) { (void)w.u32(); });
    }
    if (key_in(key, {"lclr", "selc", "mixr", "post", "thrs"})) {
        return convert(payload, [](Walker& w) { walk_fields(w, 2); });
    }
    if (key == "hue2") {
        return convert(payload, [](Walker& w) {
            w.require(4);
            (void)w.u16();
            w.skip(2);
            // With all 66 values the payload reaches 4 + 132 = 136 bytes. Whatever follows must be
            // whole 8-byte numbers: 152 bytes hold two of them, while 140 bytes fail.
            for (int i = 0; i < 66 && w.remaining() >= 2; ++i) {
                (void)w.u16();
            }
            check(w.remaining() % 8 == 0);
            while (w.remaining() > 0) {
                (void)w.u64();
            }
        });
    }
    if (key == "blnc") {
        return convert(payload, [](Walker& w) {
            w.require(18);
            for (int i = 0; i < 9; ++i) {
                (void)w.u16();
            }
            // Up to two further bytes may have any value and are kept unconverted; bytes after
            // those fall under the zero-tail check.
            w.skip(std::min<std::size_t>(2, w.remaining()));
        });
    }
    if (key == "brit") {
        return convert(payload, [](Walker& w) {
            w.require(6);
            for (int i = 0; i < 3; ++i) {
                (void)w.u16();
            }
            w.skip(std::min<std::size_t>(2, w.remaining()));
        });
    }
    if (key == "expA") {
        return convert(payload, [](Walker& w) {
            w.require(14);
            (void)w.u16();
            for (int i = 0; i < 3; ++i) {
                (void)w.u32();
            }
        });
    }
    if (key == "nvrt") {
        // Nothing is read, so only a payload of zeros passes.
        return convert(payload, [](Walker&) {});
    }
    if (key == "levl") {
        return convert(payload, walk_levels);
    }
    if (key == "curv") {
        return convert(payload, walk_curves);
    }
    if (key == "fxrp") {
        return convert(payload, [](Walker& w) {
            (void)w.u64();
            (void)w.u64();
        });
    }
    if (key == "lsct" || key == "lsdk") {
        return convert(payload, [](Walker& w) {
            (void)w.u32();
            // The block may stop after 4, 12 or 16 bytes, so each later part is read only if there
            // is room for it.
            if (w.remaining() >= 8) {
                check(w.ostype() == "8BIM");
                (void)w.u32();
                if (w.remaining() >= 4) {
                    (void)w.u32();
                }
            }
        });
    }
    if (key == "TySh") {
        return convert(payload, walk_type_tool);
    }
    if (key == "vmsk" || key == "vsms") {
        return convert(payload, walk_path_records);
    }
    if (key == "vscg") {
        return convert(payload, [](Walker& w) {
            (void)w.u32();
            walk_versioned_descriptor(w);
        });
    }
    if (key == "SoLd" || key == "SoLE") {
        return convert(payload, [](Walker& w) {
            w.require(8);
            check(w.ostype() == "soLD");
            (void)w.u32();
            walk_versioned_descriptor(w);
        });
    }
    if (key == "PlLd" || key == "plLd") {
        return convert(payload, walk_placed_layer);
    }
    if (key == "shmd") {
        return convert(payload, walk_metadata_items);
    }
    if (key == "lrFX") {
        return convert(payload, walk_legacy_effects);
    }
    // These keys give none at once, so that the descriptor attempts at the end are not made on
    // them.
    if (key_in(key, {"tySh", "FEid", "FXid", "grdm", "phfl"})) {
        return std::nullopt;
    }
    // Any other key is tried as a descriptor block; one with a different layout gives none instead
    // of half-converted data.
    return convert_descriptor_block(payload);
}

// Counterpart of layer_block_to_big_endian for document-level keys, with the same results: equal
// size on success, empty for empty, none when not convertible. "FEid" and "FXid" have a walk here
// but are refused as layer blocks.
std::optional<Bytes> document_block_to_big_endian(std::string_view key, std::span<const std::uint8_t> payload,
                                                  const LittleEndianSource&) {
    if (payload.empty()) {
        return Bytes{};
    }
    if (key.size() != 4) {
        return convert_descriptor_block(payload);
    }
    if (key == "LMsk" || key == "FMsk") {
        return convert(payload, [](Walker& w) {
            w.require(12);
            for (int i = 0; i < 6; ++i) {
                (void)w.u16();
            }
            // One single byte may follow the six u16 values and is kept whatever its value.
            w.skip(std::min<std::size_t>(1, w.remaining()));
        });
    }
    if (key_in(key, {"Patt", "Pat2", "Pat3"})) {
        return convert(payload, walk_patterns);
    }
    if (key_in(key, {"lnk2", "lnkD", "lnk3", "lnkE"})) {
        return convert(payload, walk_link_elements);
    }
    if (key == "Txt2") {
        return Bytes(payload.begin(), payload.end());
    }
    if (key == "FEid" || key == "FXid") {
        return convert(payload, walk_filter_effects);
    }
    if (key_in(key, {"Mt16", "Mt32", "Mtrn", "Alph", "Anno"})) {
        return std::nullopt;
    }
    return convert_descriptor_block(payload);
}

namespace {

// The length covers the channel's compression field as well as its data. Ids -2 and -3 mark mask
// channels, whose height comes from the mask data.
struct ChannelEntry {
    std::int16_t id = 0;
    std::uint64_t length = 0;
};

// Carries heights from the record pass to the channel pass: the channel data comes after all
// records, and its row tables can't be sized without them.
struct RecordRows {
    std::vector<ChannelEntry> channels;
    std::int64_t layer_height = 0;
    std::optional<std::int64_t> mask_height;  // mask data of at least 18 bytes
    std::optional<std::int64_t> real_height;  // a real mask rectangle
};

void append(Bytes& out, std::span<const std::uint8_t> bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void append_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::int64_t rectangle_height(Walker& w) {
    const auto top = static_cast<std::int32_t>(w.u32());
    (void)w.u32();
    const auto bottom = static_cast<std::int32_t>(w.u32());
    (void)w.u32();
    return std::int64_t{bottom} - top;
}

void walk_mask(Walker mask, std::uint32_t length, RecordRows& rows) {
    // Rectangle and two single bytes make 18; anything shorter holds no rectangle and is left as
    // it is.
    if (length < 18) {
        return;
    }
    rows.mask_height = rectangle_height(mask);
    mask.skip(1);  // default colour
    const std::uint8_t flags = mask.u8();
    const bool parameters = (flags & 0x10) != 0;
    // A second rectangle needs another 18 bytes, 36 in all. With flag 0x10 set and 0x08 clear,
    // those bytes are taken as parameters instead: length 36 with flags 0x10 gives no real height,
    // with flags 0 it does.
    if (mask.remaining() >= 18 && length >= 36 && !(parameters && (flags & 0x08) == 0)) {
        mask.skip(2);  // real flags, real background
        rows.real_height = rectangle_height(mask);
    }
    if (parameters && mask.remaining() >= 1) {
        // Bits 1 and 4 each announce a single byte, bits 2 and 8 an 8-byte number, in ascending
        // bit order. The value 3 thus means one byte and then one number; values cut off by the
        // end of the data are passed over.
        const std::uint8_t which = mask.u8();
        if ((which & 1) && mask.remaining() >= 1) {
            mask.skip(1);
        }
        if ((which & 2) && mask.remaining() >= 8) {
            (void)mask.u64();
        }
        if ((which & 4) && mask.remaining() >= 1) {
            mask.skip(1);
        }
        if ((which & 8) && mask.remaining() >= 8) {
            (void)mask.u64();
        }
    }
}

// The record's extra data, converted, with the blocks that do not convert
// left out.
Bytes convert_extra_data(Walker extra, const LittleEndianSource& source, RecordRows& rows,
                         std::vector<std::string>& left_out) {
    if (extra.remaining() < 8) {
        return Bytes(extra.rest().begin(), extra.rest().end());
    }
    const std::size_t start = extra.position();
    const std::uint32_t mask_length = extra.u32();
    walk_mask(extra.take(mask_length), mask_length, rows);
    extra.skip(extra.u32());  // blending ranges
    if (extra.remaining() > 0) {
        const std::size_t name_start = extra.position();
        const std::uint8_t length = extra.u8();
        extra.seek(name_start);
        // The name field is padded to a multiple of 4 with its length byte counted in: 3
        // characters take 4 bytes, 5 take 8. Going back to name_start makes the skip cover the
        // length byte.
        extra.skip((std::size_t{length} + 1 + 3) / 4 * 4);
    }
    Bytes out;
    {
        const std::size_t end = extra.position();
        extra.seek(start);
        // Taken from the working copy only now, after the mask fields and lengths have been
        // converted in place.
        const std::span<const std::uint8_t> head = extra.rest().first(end - start);
        append(out, head);
        extra.seek(end);
    }
    while (extra.remaining() >= 12) {
        const std::size_t header_start = extra.position();
        const std::string signature = extra.ostype();
        // Without a known signature no further block can be located. The walk ends here, and the
        // bytes from this point on do not go into the result.
        if (signature != "8BIM" && signature != "8B64") {
            break;
        }
        const std::string key = extra.ostype();
        // Decides the width of the length field. A wrong choice would misplace the payload and all
        // blocks after it.
        const bool wide = signature == "8B64" || (source.large_document && tagged_block_length_is_u64(key));
        if (wide && extra.remaining() < 8) {
            break;
        }
        const std::uint64_t length = wide ? extra.u64() : extra.u32();
        if (length > extra.remaining()) {
            break;
        }
        const std::size_t header_end = extra.position();
        // Still little-endian: the block function converts its own copy, so a failed attempt
        // leaves no trace here.
        const std::span<const std::uint8_t> payload = extra.rest().first(static_cast<std::size_t>(length));
        std::optional<Bytes> converted = layer_block_to_big_endian(key, payload, source);
        if (converted) {
            // The header was converted as it was read and is copied from the buffer. Its length
            // remains right because conversion keeps the payload's size.
            extra.seek(header_start);
            append(out, extra.rest().first(header_end - header_start));
            append(out, *converted);
            extra.seek(header_end);
        } else {
            // The header is dropped along with the payload, and the key tells the caller what is
            // missing.
            left_out.push_back(key);
        }
        extra.skip(length);
    }
    return out;
}

void convert_channel(Walker& w, const ChannelEntry& channel, const RecordRows& rows, const LittleEndianSource& source) {
    if (channel.length == 0) {
        return;
    }
    // One byte cannot hold the 2-byte compression field; length 0 is accepted above as a channel
    // without data.
    check(channel.length != 1);
    Walker data = w.take(channel.length);
    std::int64_t height = rows.layer_height;
    if (channel.id == -3) {
        // take has already moved w past this channel, so returning here keeps the next one in
        // step.
        if (!rows.real_height) {
            return;
        }
        height = *rows.real_height;
    } else if (channel.id == -2 && rows.mask_height) {
        height = *rows.mask_height;
    }
    // Only compression 1 has a row table to convert; other channel data is passed on as it is.
    if (data.u16() != 1) {
        return;
    }
    check(height >= 0);
    // Row lengths are u32 in large documents and u16 otherwise.
    const std::size_t width = source.large_document ? 4 : 2;
    data.require(static_cast<std::uint64_t>(height) * width);
    for (std::int64_t r = 0; r < height; ++r) {
        if (width == 4) {
            (void)data.u32();
        } else {
            (void)data.u16();
        }
    }
}

}  // namespace

Bytes layer_info_to_big_endian(std::span<const std::uint8_t> payload, const LittleEndianSource& source,
                               std::vector<std::string>& left_out) {
    Bytes copy(payload.begin(), payload.end());
    Bytes out;
    try {
        Walker w(copy, 0, copy.size());
        const auto count = static_cast<std::int16_t>(w.u16());
        append(out, std::span(copy).first(2));
        // The count may be negative, and its size is the number of records: -3 means 3. Widening
        // to int first lets -32768 become 32768 without overflow.
        const int records = std::abs(static_cast<int>(count));
        std::vector<RecordRows> rows(static_cast<std::size_t>(records));
        // A u16 id and a length of 8 or 4 bytes.
        const std::size_t entry_size = source.large_document ? 10 : 6;
        for (RecordRows& record : rows) {
            const std::size_t start = w.position();
            record.layer_height = rectangle_height(w);
            const std::uint16_t channels = w.u16();
            w.require(std::uint64_t{channels} * entry_size);
            record.channels.resize(channels);
            for (ChannelEntry& channel : record.channels) {
                channel.id = static_cast<std::int16_t>(w.u16());
                channel.length = source.large_document ? w.u64() : w.u32();
            }
            const std::string signature = w.ostype();
            check(signature == "8BIM" || signature == "8B64");
            (void)w.u32();
            w.skip(4);
            // Copies the fixed part of the record after its conversion. The extra data length is
            // not included, as it is written anew below.
            append(out, std::span(copy).subspan(start, w.position() - start));
            const Bytes extra = convert_extra_data(w.take(w.u32()), source, record, left_out);
            // The length field has 32 bits, so a larger size would be cut short without notice.
            check(extra.size() < (std::uint64_t{1} << 32));
            append_u32(out, static_cast<std::uint32_t>(extra.size()));
            append(out, extra);
        }
        const std::size_t image_start = w.position();
        // Channel data lies in record order and, within a record, in the order of its channel
        // entries; the loops must follow that, since only the lengths tell where each channel
        // starts.
        for (const RecordRows& record : rows) {
            for (const ChannelEntry& channel : record.channels) {
                convert_channel(w, channel, record, source);
            }
        }
        // Conversion keeps sizes, so both are equal when nothing was dropped from the extra data.
        // After a drop, out is shorter than the records were, and the channel data has to be
        // appended at a new offset.
        if (out.size() == image_start) {
            // No block was left out: the records go back in place and the
            // channel data is not copied again.
            std::copy(out.begin(), out.end(), copy.begin());
            out = std::move(copy);
        } else {
            append(out, std::span(copy).subspan(image_start));
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // The records depend on each other's positions, so damage in one fails the whole layer
        // info, whereas a single unreadable block is merely left out.
        throw std::runtime_error("The TIFF's Photoshop layer records are damaged");
    }
    return out;
}

}  // namespace velmor::psd
