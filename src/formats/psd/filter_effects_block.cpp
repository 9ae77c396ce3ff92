/*
 * Reads a filter-effects block into records and writes it back, verbatim where its bytes are still
 * held. A record is a view into the shared payload: parsing notes its id and header and decodes
 * the mask, while the color channels stay encoded until a preview or a depth change needs them. A
 * block whose framing cannot be read in one sure way becomes opaque and lives on through its
 * original bytes. Held bytes win on serializing, so code that edits records has to reset them
 * first. Parsing reports trouble through flags, while serializing and depth conversion throw.
 */
#include "formats/psd/filter_effects_block.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/channel_decode.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>

namespace velmor::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

constexpr std::int64_t kMaxSide = 300000;
constexpr std::uint64_t kMaxSamples = 67108864;
// Bounds the entry loops; a data section has two entries more than its channel count, so 66 at
// most.
constexpr std::uint32_t kMaxChannels = 64;
// A record length of this value means everything from the offset to the end of the source.
constexpr std::uint64_t kRestOfSource = std::numeric_limits<std::uint64_t>::max();
constexpr const char* kCannotRegenerate = "PSD filter-effects block cannot be regenerated";

bool known_key(std::string_view key) noexcept {
    return key == "FEid" || key == "FXid";
}

// The caller guarantees eight bytes from `at`; nothing is checked here.
std::uint64_t read_u64_value(std::span<const std::uint8_t> data, std::size_t at) noexcept {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        value = (value << 8) | data[at + i];
    }
    return value;
}

// The range must lie inside the data. A count of 0 gives true, so a record that needs no padding
// passes.
bool all_zero(std::span<const std::uint8_t> data, std::size_t from, std::size_t count) noexcept {
    return std::all_of(data.begin() + static_cast<std::ptrdiff_t>(from),
                       data.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](std::uint8_t b) { return b == 0; });
}

// Whether the payload from `at` on reads as a chain of length-prefixed
// records, each padded to a multiple of four when `padded`, ending at the end
// or before one to three zero bytes.
bool reads_as_chain(std::span<const std::uint8_t> data, std::size_t at, bool padded) noexcept {
    const std::size_t size = data.size();
    // Fewer than eight bytes cannot hold a length, so a bare run of padding is not taken for a
    // chain; the block parser covers that case with `exact`.
    if (at > size || size - at < 8) {
        return false;
    }
    std::size_t pos = at;
    while (true) {
        const std::size_t left = size - pos;
        if (left == 0) {
            return true;
        }
        if (left < 4) {
            return all_zero(data, pos, left);
        }
        if (left < 8) {
            return false;
        }
        const std::uint64_t n = read_u64_value(data, pos);
        // A length of 0 is refused, or a run of zero bytes would read as a chain of empty records.
        if (n < 1 || n > left - 8) {
            return false;
        }
        pos += 8 + static_cast<std::size_t>(n);
        if (padded) {
            // Padding is measured from the start of the payload, version word included, not from
            // the record: one that ends at 62 takes two bytes to reach 64.
            const std::size_t pad = (4 - pos % 4) % 4;
            if (size - pos < pad || !all_zero(data, pos, pad)) {
                return false;
            }
            pos += pad;
        }
    }
}

// Width and height of a stored rectangle, each within the format's limits.
std::optional<Rect> stored_rect(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right) {
    // Subtracts in 64 bits: a right edge of 2147483647 and a left edge of -1 give 2147483648, one
    // more than int holds. Inverted and empty rectangles give none.
    const std::int64_t width = std::int64_t(right) - left;
    const std::int64_t height = std::int64_t(bottom) - top;
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
        return std::nullopt;
    }
    return Rect{left, top, static_cast<int>(width), static_cast<int>(height)};
}

// Edges are signed, as a cache may start left of or above the origin. The separate statements fix
// the read order, which C++ leaves open between function arguments.
std::optional<Rect> read_rect(BigEndianReader& reader) {
    const auto top = static_cast<std::int32_t>(reader.read_u32());
    const auto left = static_cast<std::int32_t>(reader.read_u32());
    const auto bottom = static_cast<std::int32_t>(reader.read_u32());
    const auto right = static_cast<std::int32_t>(reader.read_u32());
    return stored_rect(top, left, bottom, right);
}

// Run before a span is taken, so that a stored length beyond the remaining bytes throws the
// regeneration error.
std::size_t checked_size(std::uint64_t value, const BigEndianReader& reader) {
    if (value > reader.remaining()) {
        throw std::runtime_error(kCannotRegenerate);
    }
    return static_cast<std::size_t>(value);
}

// Fills in what follows the id and stops at the first thing that does not fit. header_read is set
// once the whole data section has been walked, decodable only when the mask part reads too, so a
// record can show bounds and depth and still not be decodable. Channels are skipped here, not
// decoded, so their samples may still fail later.
void parse_record_rest(SmartFilterEffectsRecord& record, BigEndianReader& body) {
    if (body.remaining() < 4) {
        return;
    }
    record.version = body.read_u32();
    if (record.version != 1 || body.remaining() < 8) {
        return;
    }
    const std::uint64_t data_length = body.read_u64();
    if (data_length > body.remaining()) {
        return;
    }
    try {
        BigEndianReader data(body.read_span(static_cast<std::size_t>(data_length)));
        if (data.remaining() < 24) {
            return;
        }
        const std::optional<Rect> bounds = read_rect(data);
        const std::uint32_t depth = data.read_u32();
        const std::uint32_t channels = data.read_u32();
        // Every entry takes at least its four flag bytes, so 24 channels need 26 x 4 = 104 bytes
        // before the walk starts.
        if (!bounds || channels > kMaxChannels || data.remaining() < 4 * (std::size_t(channels) + 2)) {
            return;
        }
        for (std::uint32_t i = 0; i < channels + 2; ++i) {
            const std::uint32_t flag = data.read_u32();
            if (flag == 1) {
                const std::uint64_t n = data.read_u64();
                if (n > data.remaining()) {
                    return;
                }
                data.skip(static_cast<std::size_t>(n));
            } else if (flag != 0) {
                return;
            }
        }
        // The entries must fill the section exactly; with bytes left over, the header fields stay
        // unset.
        if (data.remaining() != 0) {
            return;
        }
        record.bounds = *bounds;
        record.depth = depth;
        record.channel_count = channels;
        record.header_read = true;
        // Any other depth, such as 32, keeps its header fields but is not decodable, so
        // record_at_integer_depth refuses it.
        if (depth != 8 && depth != 16) {
            return;
        }
        // A body that ends right after the data section and one with a closing flag of 0 both mean
        // that there is no mask.
        if (body.remaining() == 0) {
            record.decodable = true;
            return;
        }
        const std::uint8_t flag = body.read_u8();
        if (flag == 0) {
            record.decodable = body.remaining() == 0;
            return;
        }
        record.has_mask_data = true;
        // The 24 bytes are 16 for the rectangle and 8 for the length, which must then cover the
        // rest of the body.
        if (flag != 1 || body.remaining() < 24) {
            return;
        }
        const std::optional<Rect> mask_rect = read_rect(body);
        const std::uint64_t mask_length = body.read_u64();
        if (!mask_rect || mask_length != body.remaining()) {
            return;
        }
        record.decodable =
            decode_filter_mask(body.read_span(static_cast<std::size_t>(mask_length)), *mask_rect, record, depth);
    } catch (const std::exception&) {
        record.decodable = false;
    }
}

// Skips an identifier and record version; the reader then stands at the data
// length.
void skip_record_head(BigEndianReader& reader) {
    const std::uint8_t n = reader.read_u8();
    reader.skip(n);
    reader.skip(4);
}

// One channel's data read at the record's depth and written at `target`:
// u64 length, u16 compression, the encoded samples.
void convert_channel(BigEndianReader& reader, BigEndianWriter& out, const Rect& rect, std::uint32_t from,
                     BitDepth target) {
    const std::size_t n = checked_size(reader.read_u64(), reader);
    const std::optional<Bytes> samples = decode_filter_plane(reader.read_span(n), rect, from);
    if (!samples) {
        throw std::runtime_error(kCannotRegenerate);
    }
    Bytes converted;
    if (from == 8 && target == BitDepth::u16) {
        converted.reserve(samples->size() * 2);
        // Repeating the byte multiplies by 257, so the ends of the range are kept: 0x00 stays 0,
        // 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF.
        for (const std::uint8_t v : *samples) {
            converted.push_back(v);
            converted.push_back(v);
        }
    } else if (from == 16 && target == BitDepth::u8) {
        converted = convert_channel_to_8bit(*samples, 16, false);
    } else {
        converted = *samples;
    }
    const EncodedChannel encoded = encode_channel_at_depth(0, rect.width, rect.height, converted, target, true);
    // The stored length includes the two compression bytes: 500 encoded bytes are written as 502.
    out.write_u64(std::uint64_t(encoded.bytes.size()) + 2);
    out.write_u16(encoded.compression);
    out.write_bytes(encoded.bytes);
}

// Drops the records gathered so far, so that a partly read block is not edited. block.bytes stays
// and is what gets written.
void mark_opaque(SmartFilterEffectsBlock& block) {
    block.opaque = true;
    block.records.clear();
}

// Counts ids within this block alone; an empty id is not unique even if it occurs once. The map's
// keys are views of the records' own strings, so no record may move or change its key between the
// two loops.
void set_block_uniqueness(SmartFilterEffectsBlock& block) {
    std::unordered_map<std::string_view, std::size_t> counts;
    for (const SmartFilterEffectsRecord& record : block.records) {
        ++counts[record.key];
    }
    for (SmartFilterEffectsRecord& record : block.records) {
        record.unique = !record.key.empty() && counts[record.key] == 1;
    }
}

}  // namespace

// Builds a record over a range of `source` without copying it. The block must already have its
// tag, version and length form, which the record takes over. A body that breaks off early still
// gives a record with what was read so far, so it can be written back. `unique` is left to
// set_block_uniqueness or the caller.
SmartFilterEffectsRecord parse_filter_effects_record(const SmartFilterEffectsBlock& block, SharedBytes source,
                                                     std::uint64_t offset, std::uint64_t length) {
    SmartFilterEffectsRecord record;
    record.tag = block.tag;
    record.block_version = block.version;
    record.long_length = block.long_length;
    record.version = 0;
    record.bytes = std::move(source);
    record.offset = offset;
    record.length = length;
    const std::span<const std::uint8_t> body = raw_filter_effects_record_body(record);
    // An empty view with a nonzero length means that the range lies outside the source.
    if (body.empty() && length != 0) {
        return record;
    }
    try {
        BigEndianReader reader(body);
        if (reader.remaining() < 1) {
            return record;
        }
        const std::uint8_t n = reader.read_u8();
        if (reader.remaining() < n) {
            return record;
        }
        const std::span<const std::uint8_t> id = reader.read_span(n);
        record.key.assign(id.begin(), id.end());
        // Keeps the id as it stands in the bytes; the serializer compares it with `key` to notice
        // a rename.
        record.stored_key = record.key;
        parse_record_rest(record, reader);
    } catch (const std::exception&) {
        record.decodable = false;
    }
    return record;
}

// Splits the payload into records and works out after each one whether padding follows. Where the
// framing does not hold, the block turns opaque but keeps its payload, so it can still be written
// unchanged.
SmartFilterEffectsBlock parse_filter_effects_block(std::string_view key, SharedBytes payload, bool long_length,
                                                   std::uint64_t position) {
    SmartFilterEffectsBlock block;
    block.tag = std::string(key);
    block.long_length = long_length;
    block.position = position;
    block.version = 3;
    block.bytes = payload;
    block.opaque = false;
    // With a depth of 0, serializing at a given depth does not count as a change of the block's
    // depth.
    block.depth = 0;
    if (!payload || !known_key(key)) {
        mark_opaque(block);
        return block;
    }
    const std::span<const std::uint8_t> data(*payload);
    try {
        BigEndianReader reader(data);
        block.version = reader.read_u32();
        if (block.version < 1 || block.version > 3) {
            mark_opaque(block);
            return block;
        }
        while (reader.remaining() > 0) {
            const std::size_t left = reader.remaining();
            // One to three zero bytes may close the payload. Four to seven bytes, or nonzero ones,
            // cannot hold a length and make the block opaque.
            if (left < 8) {
                if (left >= 4 || !all_zero(data, reader.position(), left)) {
                    mark_opaque(block);
                }
                break;
            }
            const std::uint64_t length = reader.read_u64();
            if (length > reader.remaining()) {
                mark_opaque(block);
                break;
            }
            block.records.push_back(parse_filter_effects_record(block, payload, reader.position(), length));
            reader.skip(static_cast<std::size_t>(length));
            const std::size_t q = reader.position();
            // A record that ends on a multiple of four leaves nothing to decide. Version, length
            // and a first record of 50 bytes end at 4 + 8 + 50 = 62, so pad is 2.
            const std::size_t pad = (4 - q % 4) % 4;
            if (pad == 0 || reader.remaining() == 0) {
                continue;
            }
            const bool zeros = reader.remaining() >= pad && all_zero(data, q, pad);
            // Padding may be present or not, so both readings are tried over the whole rest of the
            // payload. `exact` is the last record's case, where nothing but its padding remains.
            const bool unpadded = reads_as_chain(data, q, false);
            const bool padded = zeros && reads_as_chain(data, q + pad, true);
            const bool exact = zeros && reader.remaining() == pad;
            // Two valid readings are no better than none: choosing one could split the records in
            // the wrong place.
            if ((unpadded && padded) || (!unpadded && !padded && !exact)) {
                mark_opaque(block);
                break;
            }
            // Otherwise only the unpadded reading held, and the next length starts right here.
            if (padded || exact) {
                reader.skip(pad);
            }
        }
    } catch (const std::exception&) {
        mark_opaque(block);
    }
    set_block_uniqueness(block);
    return block;
}

// Copies the bytes into a shared buffer, because the records refer to it after the caller's span
// may be gone.
SmartFilterEffectsBlock parse_filter_effects_block(std::string_view key, std::span<const std::uint8_t> payload,
                                                   bool long_length, std::uint64_t position) {
    return parse_filter_effects_block(key, std::make_shared<const Bytes>(payload.begin(), payload.end()),
                                      long_length, position);
}

// The view lasts as long as record.bytes does. An empty one stands both for a zero length and for
// a range outside the source, so callers that must tell them apart look at record.length too.
std::span<const std::uint8_t> raw_filter_effects_record_body(const SmartFilterEffectsRecord& record) {
    if (!record.bytes || record.offset > record.bytes->size()) {
        return {};
    }
    // Comparing the length with what is left after the offset avoids a sum of the two, which could
    // overflow.
    const std::uint64_t available = record.bytes->size() - record.offset;
    const std::uint64_t length = record.length == kRestOfSource ? available : record.length;
    if (length > available) {
        return {};
    }
    return std::span<const std::uint8_t>(*record.bytes)
        .subspan(static_cast<std::size_t>(record.offset), static_cast<std::size_t>(length));
}

// Gives the body under the current key. If the key was changed, only the id field is replaced:
// from "abc" to "abcde" a body of 60 bytes becomes 62. The rest is copied as it is, since no
// length inside it counts the id.
Bytes serialize_filter_effects_record_body(const SmartFilterEffectsRecord& record) {
    const bool inside = record.bytes && record.offset <= record.bytes->size() &&
                        (record.length == kRestOfSource || record.length <= record.bytes->size() - record.offset);
    if (!inside) {
        throw std::runtime_error("PSD filter-effects record has no raw body");
    }
    const std::span<const std::uint8_t> body = raw_filter_effects_record_body(record);
    if (record.key == record.stored_key) {
        return Bytes(body.begin(), body.end());
    }
    const std::size_t n = record.stored_key.size();
    // The id length is stored in one byte, and the first byte of the body must still agree with
    // stored_key, or the cut would fall inside other data.
    if (record.key.size() > 255 || n > 255 || body.size() <= n || body[0] != n) {
        throw std::runtime_error("PSD filter-effects record cannot be rekeyed safely");
    }
    if (!std::equal(record.stored_key.begin(), record.stored_key.end(), body.begin() + 1,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
        throw std::runtime_error("PSD filter-effects record id does not match its raw body");
    }
    Bytes out;
    out.reserve(body.size() - n + record.key.size());
    out.push_back(static_cast<std::uint8_t>(record.key.size()));
    out.insert(out.end(), record.key.begin(), record.key.end());
    out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(1 + n), body.end());
    return out;
}

// Returns the held bytes whenever there are some, whatever the records say by then. Without them
// the block is rebuilt, which is impossible for an opaque one because it has no records.
Bytes serialize_filter_effects_block(const SmartFilterEffectsBlock& block) {
    if (block.bytes) {
        return *block.bytes;
    }
    if (block.opaque || !known_key(block.tag) || block.version < 1 || block.version > 3) {
        throw std::runtime_error(kCannotRegenerate);
    }
    BigEndianWriter out;
    out.write_u32(block.version);
    for (const SmartFilterEffectsRecord& record : block.records) {
        const Bytes body = serialize_filter_effects_record_body(record);
        out.write_u64(body.size());
        out.write_bytes(body);
        // The zeros are not counted in the record's length. They align the position in the whole
        // block, as the parser expects: a first body of 50 bytes ends at 62 and gets two.
        while (out.bytes().size() % 4 != 0) {
            out.write_u8(0);
        }
    }
    return std::move(out.bytes());
}

// Writes the block with its records at the given depth. Conversion works on a copy, so the block
// itself stays unchanged, and the plain serializer takes over when no record has to be converted.
Bytes serialize_filter_effects_block(const SmartFilterEffectsBlock& block, BitDepth depth) {
    const auto target = static_cast<std::uint32_t>(depth);
    if (target == 32 && block.depth == 32 && block.bytes) {
        return *block.bytes;
    }
    // An unset depth of 0 is not a change, so an opaque block of unknown depth is still written
    // verbatim, while one known to have another depth throws.
    const bool changes = block.depth != 0 && block.depth != target;
    if (changes && block.opaque) {
        throw std::runtime_error(kCannotRegenerate);
    }
    const bool nothing_to_rebuild =
        std::all_of(block.records.begin(), block.records.end(), [&](const SmartFilterEffectsRecord& record) {
            // An undecodable record may stay as it is while the block keeps its depth. If the
            // depth changes, it goes on to record_at_integer_depth, which throws.
            return record.depth == target || (!changes && !record.decodable);
        });
    if (block.records.empty() || nothing_to_rebuild) {
        return serialize_filter_effects_block(block);
    }
    SmartFilterEffectsBlock copy = block;
    // The copy took over the held bytes too; kept, they would be returned in place of the
    // converted records.
    copy.bytes.reset();
    for (SmartFilterEffectsRecord& record : copy.records) {
        if (record.depth != target && (record.decodable || changes)) {
            record = record_at_integer_depth(copy, record, depth);
        }
    }
    return serialize_filter_effects_block(copy);
}

// Re-encodes the channels and mask of a decodable record at 8 or 16 bits, copying the parts that
// do not depend on depth. The result is parsed again, so its header fields and mask come from the
// new bytes. Any failure surfaces as the same regeneration error.
SmartFilterEffectsRecord record_at_integer_depth(const SmartFilterEffectsBlock& block,
                                                 const SmartFilterEffectsRecord& record, BitDepth depth) {
    if (!record.decodable || (depth != BitDepth::u8 && depth != BitDepth::u16)) {
        throw std::runtime_error(kCannotRegenerate);
    }
    try {
        const Bytes body = serialize_filter_effects_record_body(record);
        BigEndianReader reader(body);
        skip_record_head(reader);
        // Id and version before this point are copied as they are; the length after it changes
        // with the encoded samples.
        const std::size_t head = reader.position();
        const std::size_t data_length = checked_size(reader.read_u64(), reader);
        BigEndianReader data(reader.read_span(data_length));
        BigEndianWriter section;
        const std::span<const std::uint8_t> bounds = data.read_span(16);
        section.write_bytes(bounds);
        // Passes over the old depth, as the new one is written in its place.
        data.skip(4);
        section.write_u32(static_cast<std::uint32_t>(depth));
        const std::uint32_t channels = data.read_u32();
        section.write_u32(channels);
        for (std::uint32_t i = 0; i < channels + 2; ++i) {
            const std::uint32_t flag = data.read_u32();
            section.write_u32(flag);
            if (flag != 0) {
                convert_channel(data, section, record.bounds, record.depth, depth);
            }
        }
        if (data.remaining() != 0) {
            throw std::runtime_error(kCannotRegenerate);
        }
        BigEndianWriter out;
        out.write_bytes(std::span<const std::uint8_t>(body).first(head));
        out.write_u64(section.bytes().size());
        out.write_bytes(section.bytes());
        if (reader.remaining() > 0) {
            const std::uint8_t flag = reader.read_u8();
            out.write_u8(flag);
            if (flag != 0) {
                // Decoding takes its size from the parsed mask, while the 16 rectangle bytes are
                // copied without being read.
                if (!record.mask) {
                    throw std::runtime_error(kCannotRegenerate);
                }
                out.write_bytes(reader.read_span(16));
                convert_channel(reader, out, record.mask->bounds, record.depth, depth);
            }
            if (reader.remaining() != 0) {
                throw std::runtime_error(kCannotRegenerate);
            }
        }
        auto shared = std::make_shared<const Bytes>(std::move(out.bytes()));
        const std::uint64_t size = shared->size();
        SmartFilterEffectsRecord rebuilt = parse_filter_effects_record(block, std::move(shared), 0, size);
        if (!rebuilt.decodable) {
            throw std::runtime_error(kCannotRegenerate);
        }
        // Neither value is stored in the bytes, so both are carried over from the old record.
        rebuilt.unique = record.unique;
        rebuilt.native_color_space = record.native_color_space;
        return rebuilt;
    } catch (const std::exception&) {
        throw std::runtime_error(kCannotRegenerate);
    }
}

// Decodes one channel, compression word first, into width x height samples without row padding.
// Gives none unless the data yields exactly the expected size and is used up: 100 x 50 at 16 bits
// must give 10000 bytes.
std::optional<Bytes> decode_filter_plane(std::span<const std::uint8_t> data, const Rect& rect, std::uint32_t depth) {
    if ((depth != 8 && depth != 16) || rect.width <= 0 || rect.height <= 0) {
        return std::nullopt;
    }
    const std::uint64_t pixels = std::uint64_t(rect.width) * std::uint64_t(rect.height);
    if (pixels > kMaxSamples || data.size() <= 1) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(data);
        const std::uint16_t compression = reader.read_u16();
        const std::size_t sample = depth / 8;
        const std::size_t expected = static_cast<std::size_t>(pixels) * sample;
        if (compression == kCompressionRaw) {
            if (reader.remaining() != expected) {
                return std::nullopt;
            }
            const std::span<const std::uint8_t> samples = reader.read_span(expected);
            return Bytes(samples.begin(), samples.end());
        }
        if (compression == kCompressionRle) {
            const auto rows = static_cast<std::size_t>(rect.height);
            // The row counts come first, four bytes each. Testing them before the vector is made
            // ties its size to the data present, and dividing avoids an overflow.
            if (reader.remaining() / 4 < rows) {
                return std::nullopt;
            }
            std::vector<std::uint32_t> counts(rows);
            for (std::uint32_t& count : counts) {
                count = reader.read_u32();
            }
            const std::size_t row_bytes = static_cast<std::size_t>(rect.width) * sample;
            Bytes samples;
            samples.reserve(expected);
            for (const std::uint32_t count : counts) {
                if (count > reader.remaining()) {
                    return std::nullopt;
                }
                std::size_t consumed = 0;
                const Bytes row = decode_packbits(reader.read_span(count), row_bytes, &consumed);
                // A row must use up its count exactly; bytes left over would mean that count and
                // row data disagree.
                if (consumed != count) {
                    return std::nullopt;
                }
                samples.insert(samples.end(), row.begin(), row.end());
            }
            if (reader.remaining() != 0 || samples.size() != expected) {
                return std::nullopt;
            }
            return samples;
        }
        if (compression == kCompressionZip || compression == kCompressionZipPrediction) {
            ChannelDecodeInfo info;
            info.depth = static_cast<std::uint16_t>(depth);
            info.compressed_length = reader.remaining();
            Bytes samples = read_channel_samples(reader, compression, rect.width, rect.height, true, info);
            if (samples.size() != expected || reader.remaining() != 0) {
                return std::nullopt;
            }
            return samples;
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Stores the mask in the record as 8-bit samples at either depth, and for 16 bits also as a
// full-depth buffer, which mask_samples_match prefers for 16-bit masks. A plane that does not
// decode leaves the record unchanged.
bool decode_filter_mask(std::span<const std::uint8_t> data, const Rect& rect, SmartFilterEffectsRecord& record,
                        std::uint32_t depth) {
    std::optional<Bytes> plane = decode_filter_plane(data, rect, depth);
    if (!plane) {
        return false;
    }
    try {
        PixelBuffer deep;
        if (depth == 16) {
            deep = PixelBuffer(rect.width, rect.height, PixelFormat{ColorMode::gray, BitDepth::u16, 1});
            // Must come before the 8-bit conversion below, which moves the plane away.
            store_native_plane(deep, 0, *plane, 16);
        }
        auto samples8 = std::make_shared<const Bytes>(convert_channel_to_8bit(std::move(*plane),
                                                                              static_cast<std::uint16_t>(depth), false));
        record.mask = SmartFilterEffectsMask{rect, std::move(samples8), std::move(deep)};
        record.mask_decoded = true;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Gives the cached image as RGBA at the record's own depth. A record with a native color space is
// refused, because its first slots hold that space's channels and not RGB.
std::optional<PixelBuffer> decode_rgb_filter_effects_cache(const SmartFilterEffectsRecord& record) {
    if (!record.decodable || !record.unique || (record.depth != 8 && record.depth != 16) ||
        record.channel_count < 3 || record.native_color_space || record.bounds.empty() ||
        std::uint64_t(record.bounds.width) * std::uint64_t(record.bounds.height) > kMaxSamples) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(raw_filter_effects_record_body(record));
        // Uses the id length found in the raw bytes, so a record whose key was changed is still
        // walked correctly.
        skip_record_head(reader);
        const std::uint64_t length = reader.read_u64();
        if (length > reader.remaining()) {
            return std::nullopt;
        }
        BigEndianReader data(reader.read_span(static_cast<std::size_t>(length)));
        data.skip(24);
        const BitDepth depth = record.depth == 16 ? BitDepth::u16 : BitDepth::u8;
        PixelBuffer rgba(record.bounds.width, record.bounds.height, PixelFormat{ColorMode::rgb, depth, 4});
        const std::uint32_t count = record.channel_count;
        for (std::uint32_t i = 0; i < count + 2; ++i) {
            const std::uint32_t flag = data.read_u32();
            const bool color = i < 3;
            // Transparency is the last entry, number 25 for 24 channels. The entries between the
            // colors and it are passed over.
            const bool alpha = i == count + 1;
            if (flag == 0) {
                if (color) {
                    return std::nullopt;
                }
                if (alpha) {
                    // Missing transparency means fully opaque; at 16 bits the bytes 0xFF 0xFF make
                    // 65535. A missing color has no such default and gives none.
                    const Bytes opaque(std::size_t(record.bounds.width) * std::size_t(record.bounds.height) *
                                           (record.depth / 8),
                                       0xFF);
                    store_native_plane(rgba, 3, opaque, static_cast<std::uint16_t>(record.depth));
                }
                continue;
            }
            if (flag != 1) {
                return std::nullopt;
            }
            const std::uint64_t n = data.read_u64();
            if (n > data.remaining()) {
                return std::nullopt;
            }
            const std::span<const std::uint8_t> channel = data.read_span(static_cast<std::size_t>(n));
            if (!color && !alpha) {
                continue;
            }
            const std::optional<Bytes> plane = decode_filter_plane(channel, record.bounds, record.depth);
            if (!plane) {
                return std::nullopt;
            }
            store_native_plane(rgba, color ? i : 3, *plane, static_cast<std::uint16_t>(record.depth));
        }
        if (data.remaining() != 0) {
            return std::nullopt;
        }
        return rgba;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmor::psd
