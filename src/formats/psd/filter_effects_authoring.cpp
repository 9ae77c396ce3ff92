/*
 * Builds and edits the cached records of smart filters: a new record from 8-bit pixels, a swapped
 * mask inside a stored record, and a CMYK copy of an RGB record. Each path ends in a full record
 * body of id, version, length-prefixed data section and mask tail, plus the fields that describe
 * it. The mask swap finds one record by id, builds and re-parses a candidate, and touches the
 * store last, so a refusal leaves it as it was. It then drops the block's own bytes, which makes
 * the block serializer rebuild from the records.
 */
#include "core/color/icc_transform.h"
#include "core/model/sample_access.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/filter_effects_block.h"
#include "formats/psd/layered_write_services_p.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kMaxSide = 300000;
// Limits the area, not the sides: 8192 x 8192 just passes, while 300000 x 300 = 90000000 does not
// although both sides are allowed.
constexpr std::uint64_t kMaxSamples = 67108864;
// Header count of new records. The data section holds two entries more, 26 in all, the last of
// them for transparency.
constexpr std::uint32_t kAuthoredChannels = 24;
constexpr std::uint16_t kModeCmyk = 4;
constexpr std::uint64_t kRestOfSource = std::numeric_limits<std::uint64_t>::max();

// Tests the far edges in 64 bits because write_rect adds them in int. With x = 2147483000 and
// width 1000 the edge is 2147484000, above 2147483647, so the rectangle is refused.
bool edges_fit_i32(const Rect& rect) noexcept {
    constexpr std::int64_t top = std::numeric_limits<std::int32_t>::max();
    return std::int64_t(rect.x) + rect.width <= top && std::int64_t(rect.y) + rect.height <= top;
}

// Stores edges, not sizes, as top, left, bottom, right: x -5, y 10, 20 wide and 30 high becomes
// 10, -5, 40, 15. Callers check edges_fit_i32 first.
void write_rect(BigEndianWriter& out, const Rect& rect) {
    out.write_u32(static_cast<std::uint32_t>(rect.y));
    out.write_u32(static_cast<std::uint32_t>(rect.x));
    out.write_u32(static_cast<std::uint32_t>(rect.y + rect.height));
    out.write_u32(static_cast<std::uint32_t>(rect.x + rect.width));
}

// PackBits channel data of height rows of row_bytes: compression 1, one u32
// count per row, the rows.
Bytes packed_plane(std::span<const std::uint8_t> samples, int row_bytes, int height) {
    BigEndianWriter out;
    out.write_u16(kCompressionRle);
    out.write_bytes(encode_packbits_rows(samples, row_bytes, height, 1, true, false));
    return std::move(out.bytes());
}

// Writes a present entry: flag 1, a u64 byte count, then the data with its compression word. An
// absent entry is a lone u32 of 0.
void write_entry(BigEndianWriter& out, const Bytes& channel) {
    out.write_u32(1);
    out.write_u64(channel.size());
    out.write_bytes(channel);
}

bool mask_pixels_qualify(const SmartFilterMask& mask) {
    const PixelFormat format = mask.pixels.format();
    const Rect& b = mask.bounds;
    if (format.channel_count != 1 || (format.depth != BitDepth::u8 && format.depth != BitDepth::u16) ||
        b.empty() || b.width != mask.pixels.width() || b.height != mask.pixels.height() || b.width > kMaxSide ||
        b.height > kMaxSide || !edges_fit_i32(b) || std::uint64_t(b.width) * std::uint64_t(b.height) > kMaxSamples) {
        return false;
    }
    // Samples must be tightly packed, since mask_samples_match walks data() without a row stride:
    // 100 x 50 at 16 bits needs exactly 10000 bytes.
    const std::size_t sample = format.depth == BitDepth::u16 ? 2 : 1;
    return mask.pixels.data().size() == std::size_t(b.width) * std::size_t(b.height) * sample;
}

// Where the record's data section ends, after checking its identifier and
// version; none when the body does not read so.
std::optional<std::size_t> data_section_end(std::span<const std::uint8_t> body, std::string_view id) {
    BigEndianReader reader(body);
    const std::uint8_t n = reader.read_u8();
    const std::span<const std::uint8_t> stored = reader.read_span(n);
    if (!std::equal(stored.begin(), stored.end(), id.begin(), id.end(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
        return std::nullopt;
    }
    if (reader.read_u32() != 1) {
        return std::nullopt;
    }
    const std::uint64_t length = reader.read_u64();
    if (length > reader.remaining()) {
        return std::nullopt;
    }
    // The position is now past the length field, so the sum is the offset of the mask tail. A
    // 36-byte id puts the section at 1 + 36 + 4 + 8 = 49; 1000 bytes of it end at 1049.
    return reader.position() + static_cast<std::size_t>(length);
}

}  // namespace

// Renders the pixels, placed at `placement`, into a cache the size of `bounds` without scaling,
// and writes the body in the order parse_record_rest reads it. Accepts 8-bit pixels of three or
// four channels. The id length is stored in one byte, hence the limit of 255.
std::optional<SmartFilterEffectsRecord> author_filter_effects_record(std::string_view id, const Rect& bounds,
                                                                     const PixelBuffer& pixels, const Rect& placement,
                                                                     const SmartFilterMask& mask) {
    const PixelFormat format = pixels.format();
    const bool mask_has_pixels = !mask.pixels.empty();
    if (id.empty() || id.size() > 255 || bounds.empty() || pixels.empty() || bounds.width > kMaxSide ||
        bounds.height > kMaxSide || format.depth != BitDepth::u8 ||
        (format.channel_count != 3 && format.channel_count != 4) || placement.width != pixels.width() ||
        placement.height != pixels.height() || !edges_fit_i32(bounds) ||
        std::uint64_t(bounds.width) * std::uint64_t(bounds.height) > kMaxSamples) {
        return std::nullopt;
    }
    // The mask samples are copied as they are into a record of depth 8, so a 16-bit mask gives
    // none instead of being reduced.
    if (mask_has_pixels &&
        (mask.pixels.format() != PixelFormat::gray8() || mask.bounds.width != mask.pixels.width() ||
         mask.bounds.height != mask.pixels.height())) {
        return std::nullopt;
    }
    const Rect mask_rect = mask_has_pixels ? mask.bounds : bounds;
    if (mask_rect.empty() || !edges_fit_i32(mask_rect)) {
        return std::nullopt;
    }

    const auto width = static_cast<std::size_t>(bounds.width);
    const auto height = static_cast<std::size_t>(bounds.height);
    const std::size_t channels = format.channel_count;
    const std::span<const std::uint8_t> source = pixels.data();
    // The zero fill is what remains outside the placement, black with zero alpha, so the loops
    // below can skip those pixels.
    std::array<Bytes, 4> planes;
    for (Bytes& plane : planes) {
        plane.assign(width * height, 0);
    }
    for (std::size_t r = 0; r < height; ++r) {
        // Maps a cache row to a source row: with bounds.y 10 and placement.y 30, row 0 gives -20
        // and is skipped, row 20 gives source row 0.
        const std::int64_t py = std::int64_t(bounds.y) + std::int64_t(r) - placement.y;
        if (py < 0 || py >= placement.height) {
            continue;
        }
        for (std::size_t i = 0; i < width; ++i) {
            const std::int64_t px = std::int64_t(bounds.x) + std::int64_t(i) - placement.x;
            if (px < 0 || px >= placement.width) {
                continue;
            }
            const std::uint8_t* pixel =
                source.data() + (static_cast<std::size_t>(py) * pixels.width() + static_cast<std::size_t>(px)) * channels;
            for (std::size_t k = 0; k < 4; ++k) {
                // Three-channel pixels carry no alpha, so the fourth plane gets 255 wherever the
                // placement covers the cache.
                planes[k][r * width + i] = k < channels ? pixel[k] : 255;
            }
        }
    }

    const auto mask_width = static_cast<std::size_t>(mask_rect.width);
    const auto mask_height = static_cast<std::size_t>(mask_rect.height);
    const std::uint8_t outside = mask.extend_with_white ? 255 : mask.outside_value;
    // The fill survives only for a mask without pixels, which then covers the cache bounds with
    // one value; otherwise the copy below replaces all of it.
    auto mask_samples = std::make_shared<Bytes>(mask_width * mask_height, outside);
    if (mask_has_pixels) {
        const std::span<const std::uint8_t> held = mask.pixels.data();
        std::copy(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(mask_samples->size()),
                  mask_samples->begin());
    }

    BigEndianWriter section;
    write_rect(section, bounds);
    section.write_u32(8);
    section.write_u32(kAuthoredChannels);
    for (std::size_t k = 0; k < 3; ++k) {
        write_entry(section, packed_plane(planes[k], bounds.width, bounds.height));
    }
    // Writes 22 absent entries for slots 3 to 24. With three colors before and transparency after,
    // that makes the 26 entries the header count calls for.
    for (std::uint32_t k = 3; k <= kAuthoredChannels; ++k) {
        section.write_u32(0);
    }
    write_entry(section, packed_plane(planes[3], bounds.width, bounds.height));

    const Bytes mask_plane = packed_plane(*mask_samples, mask_rect.width, mask_rect.height);
    BigEndianWriter body;
    body.write_u8(static_cast<std::uint8_t>(id.size()));
    body.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(id.data()), id.size()));
    body.write_u32(1);
    body.write_u64(section.bytes().size());
    body.write_bytes(section.bytes());
    body.write_u8(1);
    write_rect(body, mask_rect);
    body.write_u64(mask_plane.size());
    body.write_bytes(mask_plane);

    SmartFilterEffectsRecord record;
    record.tag = "FEid";
    record.block_version = 3;
    record.long_length = false;
    record.key = std::string(id);
    // Equal keys tell serialize_filter_effects_record_body that the bytes already carry this id,
    // so it returns them unchanged.
    record.stored_key = record.key;
    record.version = 1;
    auto shared = std::make_shared<const Bytes>(std::move(body.bytes()));
    record.length = shared->size();
    record.bytes = std::move(shared);
    record.offset = 0;
    // From here on the fields are set by hand to agree with the bytes above, as the body is not
    // parsed again; change both together.
    record.bounds = bounds;
    record.depth = 8;
    record.channel_count = kAuthoredChannels;
    record.header_read = true;
    record.has_mask_data = true;
    record.mask_decoded = true;
    record.decodable = true;
    record.unique = true;
    record.mask = SmartFilterEffectsMask{mask_rect, std::move(mask_samples), PixelBuffer{}};
    return record;
}

// Lets replace_filter_effects_mask skip a needless edit and confirm a finished one. An 8-bit mask
// is compared with the record's 8-bit samples, a 16-bit one with its 16-bit samples or, where it
// has none, with the 8-bit ones widened.
bool mask_samples_match(const SmartFilterEffectsRecord& record, const SmartFilterMask& mask) {
    if (mask.pixels.empty()) {
        return !record.has_mask_data;
    }
    if (!record.mask || !record.mask->bytes || record.mask->bounds.x != mask.bounds.x ||
        record.mask->bounds.y != mask.bounds.y || record.mask->bounds.width != mask.bounds.width ||
        record.mask->bounds.height != mask.bounds.height) {
        return false;
    }
    const Bytes& samples8 = *record.mask->bytes;
    const std::span<const std::uint8_t> pixels = mask.pixels.data();
    if (mask.pixels.format().depth == BitDepth::u8) {
        return std::equal(samples8.begin(), samples8.end(), pixels.begin(), pixels.end());
    }
    if (!record.mask->pixels.empty()) {
        const std::span<const std::uint8_t> held = record.mask->pixels.data();
        return std::equal(held.begin(), held.end(), pixels.begin(), pixels.end());
    }
    const Bytes plane = big_endian_plane(mask.pixels, 0);
    if (samples8.size() * 2 != plane.size()) {
        return samples8.empty();
    }
    // An 8-bit sample v equals a 16-bit one whose two bytes are both v: 0x80 matches 0x8080 but
    // not 0x8000.
    for (std::size_t i = 0; i < samples8.size(); ++i) {
        if (plane[2 * i] != samples8[i] || plane[2 * i + 1] != samples8[i]) {
            return false;
        }
    }
    return true;
}

// Produces what follows the data section in a record body. A mask without pixels gives no bytes,
// and parse_record_rest accepts a body that ends there as a record without a mask.
Bytes encode_filter_mask_tail(const SmartFilterMask& mask, BitDepth depth) {
    if (mask.pixels.empty()) {
        return {};
    }
    const PixelBuffer converted = convert_pixel_buffer_depth(mask.pixels, depth, SampleKind::coverage);
    const Bytes plane = big_endian_plane(converted, 0);
    if (!edges_fit_i32(mask.bounds)) {
        throw std::runtime_error("PSD filter mask bounds overflow");
    }
    const int height = mask.bounds.height;
    // Row size in bytes, not samples: 100 samples at 16 bits give 200.
    const int row_bytes = height > 0 ? static_cast<int>(plane.size() / static_cast<std::size_t>(height)) : 0;
    const Bytes channel = packed_plane(plane, row_bytes, height);
    BigEndianWriter out;
    out.write_u8(1);
    write_rect(out, mask.bounds);
    out.write_u64(channel.size());
    out.write_bytes(channel);
    return std::move(out.bytes());
}

// Swaps the mask of the record with this id, or removes it when the new mask has no pixels.
// Returns true without a change when the mask is already the same, and false with the store
// unchanged when the edit cannot be made.
bool replace_filter_effects_mask(SmartFilterEffectsStore& store, std::string_view id, const SmartFilterMask& mask) {
    if (id.empty() || (!mask.pixels.empty() && !mask_pixels_qualify(mask)) || store.blocks.empty()) {
        return false;
    }
    // An opaque block lists no records, so a second record with this id could go uncounted; one
    // such block anywhere refuses the edit.
    for (const SmartFilterEffectsBlock& block : store.blocks) {
        if (block.opaque || (block.tag != "FEid" && block.tag != "FXid") || block.version < 1 || block.version > 3) {
            return false;
        }
    }
    std::size_t found_block = 0;
    std::size_t found_record = 0;
    // Counted over all blocks, whereas `unique` covers a single block: the same id in two blocks
    // gives 2 and is refused.
    std::size_t matches = 0;
    for (std::size_t b = 0; b < store.blocks.size(); ++b) {
        for (std::size_t r = 0; r < store.blocks[b].records.size(); ++r) {
            if (store.blocks[b].records[r].key == id) {
                ++matches;
                found_block = b;
                found_record = r;
            }
        }
    }
    if (matches != 1) {
        return false;
    }
    SmartFilterEffectsBlock& block = store.blocks[found_block];
    const SmartFilterEffectsRecord& record = block.records[found_record];
    if (!record.decodable || !record.unique || record.length == kRestOfSource ||
        (raw_filter_effects_record_body(record).empty() && record.length != 0) || record.tag != block.tag ||
        record.block_version != block.version || record.long_length != block.long_length) {
        return false;
    }
    // Leaving here keeps block.bytes, so an unchanged mask does not cause the block to be rebuilt.
    if (mask_samples_match(record, mask)) {
        return true;
    }
    try {
        // Once block.bytes is dropped, a save has to serialize these records one by one. A record
        // that cannot be written must throw now, before the change, and not during the save.
        for (const SmartFilterEffectsRecord& other : block.records) {
            (void)serialize_filter_effects_record_body(other);
        }
        const bool deep_mask = !mask.pixels.empty() && mask.pixels.format().depth == BitDepth::u16;
        // One depth governs channels and mask alike: a 16-bit mask lifts an 8-bit record to 16
        // bits, and an 8-bit mask is widened for a 16-bit record.
        const BitDepth depth = deep_mask || record.depth == 16 ? BitDepth::u16 : BitDepth::u8;
        const SmartFilterEffectsRecord base =
            deep_mask && record.depth != 16 ? record_at_integer_depth(block, record, BitDepth::u16) : record;
        const Bytes body = serialize_filter_effects_record_body(base);
        auto shared_body = std::make_shared<const Bytes>(body);
        const SmartFilterEffectsRecord reread = parse_filter_effects_record(block, shared_body, 0, body.size());
        if (!reread.decodable || reread.key != id || reread.version != 1) {
            return false;
        }
        const std::optional<std::size_t> end = data_section_end(body, id);
        if (!end) {
            return false;
        }
        // Keeps id, version and data section byte for byte and leaves out the old mask tail.
        Bytes next(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(*end));
        const Bytes tail = encode_filter_mask_tail(mask, depth);
        next.insert(next.end(), tail.begin(), tail.end());
        const std::uint64_t size = next.size();
        SmartFilterEffectsRecord replaced =
            parse_filter_effects_record(block, std::make_shared<const Bytes>(std::move(next)), 0, size);
        // The mask must read back equal, so a conversion that altered its samples is refused
        // before it is stored.
        if (!replaced.decodable || replaced.key != id || !mask_samples_match(replaced, mask)) {
            return false;
        }
        // Neither value is in the bytes, so the parse cannot restore them. Copy them before the
        // assignment, because `record` refers to the element being overwritten.
        replaced.unique = record.unique;
        replaced.native_color_space = record.native_color_space;
        block.records[found_record] = std::move(replaced);
        // The block serializer returns these bytes whenever they exist, so without the reset the
        // new mask would not reach the output.
        block.bytes.reset();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Gives a copy of the record with its colors stored as CMYK inks, keeping the mask and other
// channels. A record already in a native space is returned as it is when mode and profile match
// and refused otherwise, as no ink-to-ink conversion is done.
std::optional<SmartFilterEffectsRecord> native_filter_effects_cache(
    const SmartFilterEffectsRecord& record, const std::shared_ptr<const PsdNativeColorSpace>& space) {
    if (space == nullptr) {
        return std::nullopt;
    }
    if (const PsdNativeColorSpace* own = record.native_color_space.get()) {
        if (own->mode == space->mode && own->icc_profile == space->icc_profile) {
            return record;
        }
        return std::nullopt;
    }
    if (!record.decodable || !record.unique || record.depth != 8 || space->mode != kModeCmyk ||
        record.channel_count <= 3) {
        return std::nullopt;
    }
    try {
        const Bytes body = serialize_filter_effects_record_body(record);
        BigEndianReader reader(body);
        const std::uint8_t n = reader.read_u8();
        // Skips id and version, so length_at is 1 + 36 + 4 = 41 for a 36-byte id. The bytes before
        // it are copied later; the length itself is rewritten.
        reader.skip(std::size_t(n) + 4);
        const std::size_t length_at = reader.position();
        const std::uint64_t length = reader.read_u64();
        if (length > reader.remaining()) {
            return std::nullopt;
        }
        BigEndianReader data(reader.read_span(static_cast<std::size_t>(length)));
        const std::span<const std::uint8_t> header = data.read_span(24);
        std::vector<std::span<const std::uint8_t>> entries;
        std::vector<bool> present;
        for (std::uint32_t i = 0; i < record.channel_count + 2; ++i) {
            const std::uint32_t flag = data.read_u32();
            if (flag == 0) {
                entries.emplace_back();
                present.push_back(false);
            } else if (flag == 1) {
                const std::uint64_t size = data.read_u64();
                if (size > data.remaining()) {
                    return std::nullopt;
                }
                entries.push_back(data.read_span(static_cast<std::size_t>(size)));
                present.push_back(true);
            } else {
                return std::nullopt;
            }
        }
        // Slot 3 must be empty, because the fourth ink goes there and would replace an existing
        // channel.
        if (data.remaining() != 0 || present[3]) {
            return std::nullopt;
        }
        const Rect& bounds = record.bounds;
        PixelBuffer rgb(bounds.width, bounds.height, PixelFormat::rgb8());
        const std::span<std::uint8_t> interleaved = rgb.data();
        for (std::size_t k = 0; k < 3; ++k) {
            const std::optional<Bytes> plane = decode_filter_plane(entries[k], bounds, 8);
            if (!present[k] || !plane) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i < plane->size(); ++i) {
                interleaved[i * 3 + k] = (*plane)[i];
            }
        }
        const std::vector<std::uint8_t>& profile =
            space->icc_profile.empty() ? default_cmyk_profile() : space->icc_profile;
        const std::optional<PixelBuffer> cmyk = detail::rgb_to_native_color_space(rgb, kModeCmyk, profile, 1, true);
        if (!cmyk) {
            return std::nullopt;
        }
        std::array<Bytes, 4> inks;
        for (std::size_t k = 0; k < 4; ++k) {
            inks[k] = packed_plane(big_endian_plane(*cmyk, k), bounds.width, bounds.height);
        }
        BigEndianWriter section;
        section.write_bytes(header);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The first four slots take the inks; the others, transparency included, are copied
            // still encoded.
            if (i < 4) {
                write_entry(section, inks[i]);
            } else if (present[i]) {
                section.write_u32(1);
                section.write_u64(entries[i].size());
                section.write_bytes(entries[i]);
            } else {
                section.write_u32(0);
            }
        }
        BigEndianWriter out;
        out.write_bytes(std::span<const std::uint8_t>(body).first(length_at));
        out.write_u64(section.bytes().size());
        out.write_bytes(section.bytes());
        out.write_bytes(reader.read_span(reader.remaining()));
        SmartFilterEffectsRecord converted = record;
        auto shared = std::make_shared<const Bytes>(std::move(out.bytes()));
        converted.length = shared->size();
        converted.bytes = std::move(shared);
        converted.offset = 0;
        // The body was serialized under the current key, so stored_key must agree, or a later
        // serialize would look for the old id in it.
        converted.stored_key = converted.key;
        converted.native_color_space = space;
        return converted;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace velmor::psd
