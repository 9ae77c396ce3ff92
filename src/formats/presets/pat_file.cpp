/*
 * Turns the bytes of a pattern library into decoded patterns plus a note for what was skipped or
 * repaired. One reader walks the records; read_record measures a record's layout and moves past it
 * before its content is judged, so a refused record does not disturb the next. An accepted record
 * has its planes counted against the limits, is re-framed as a one-record patterns block and goes
 * to parse_patterns_block for its pixels. The offsets in PatRecord count from the start of the
 * file, so the helpers must get the same byte span that the reader was built on.
 */
#include "formats/presets/pat_file.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/patterns_block.h"
#include "formats/psd/patterns_block_p.h"
#include "formats/utf8_sequence.h"

namespace velmor::psd {

namespace {

constexpr std::uint32_t kMaxPatterns = 4096;
// Applies to the record's own size and again to the rectangle of each counted plane, since the two
// are stored separately.
constexpr std::uint32_t kMaxSide = 16384;
// 2^23 pixels, so a 4096 by 2048 pattern just fits although both sides are far below kMaxSide.
constexpr std::uint64_t kMaxPixels = 8388608;
constexpr std::size_t kMaxRecordBytes = 100663296;
// Bounds the slot loop in inspect_planes, which makes channels + 2 passes, and keeps that sum from
// wrapping.
constexpr std::uint32_t kMaxChannels = 64;
// The tests for a usable index are `< 256`, so this default, like a stored value of 256 or more,
// means that no index is transparent.
constexpr std::uint16_t kNoTransparentIndex = 0xFFFF;

[[noreturn]] void fail(const char* message) {
    throw std::runtime_error(message);
}

// Where one record's parts lie in the file. table_start, colour_count and transparent_index are
// filled for mode 2 only; id may differ from the bytes between id_start and id_end once it is
// trimmed or replaced.
struct PatRecord {
    std::size_t record_start = 0;
    std::size_t table_start = 0;
    std::size_t vma_start = 0;
    std::size_t record_end = 0;
    std::size_t id_start = 0;  // the id's length byte
    std::size_t id_end = 0;
    std::uint32_t version = 0;
    std::uint32_t mode = 0;
    std::uint32_t vma_version = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t colour_count = 0;
    std::uint16_t transparent_index = kNoTransparentIndex;
    std::string name;
    std::string id;
};

// What decoding a record will cost in samples, and whether its last slot holds a transparency
// plane.
struct PlaneSummary {
    bool has_transparency = false;
    std::uint64_t samples = 0;
};

// Relies on next_utf8_code_point moving `i` forward and returning a negative value for a malformed
// sequence. Empty text passes, so the caller tests for an empty id itself.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (next_utf8_code_point(text, i) < 0) {
            return false;
        }
    }
    return true;
}

// The layout of one record; the reader ends after it.
PatRecord read_record(BigEndianReader& reader) {
    PatRecord record;
    record.record_start = reader.position();
    record.version = reader.read_u32();
    record.mode = reader.read_u32();
    // Height is stored before width.
    record.height = reader.read_u16();
    record.width = reader.read_u16();
    record.name = read_descriptor_unicode_string(reader);
    record.id_start = reader.position();
    const std::uint8_t id_length = reader.read_u8();
    const std::span<const std::uint8_t> id = reader.read_span(id_length);
    record.id.assign(id.begin(), id.end());
    record.id_end = reader.position();
    // Only the copy is trimmed; id_end still marks the stored end, which adapt_to_patterns_block
    // needs to cut the old id out whole.
    while (!record.id.empty() && record.id.back() == '\0') {
        record.id.pop_back();
    }
    // Mode 2 records carry 772 more bytes here: the 768-byte table and two 16-bit fields.
    if (record.mode == 2) {
        record.table_start = reader.position();
        reader.skip(768);
        record.colour_count = reader.read_u16();
        record.transparent_index = reader.read_u16();
    }
    record.vma_start = reader.position();
    record.vma_version = reader.read_u32();
    const std::uint32_t length = reader.read_u32();
    if (length > reader.remaining()) {
        fail("PAT pattern VMA is truncated");
    }
    // Leaves the reader at the next record whatever the array list holds, so its content can be
    // refused later without losing the place.
    reader.skip(length);
    record.record_end = reader.position();
    return record;
}

// A reader over the array list's body, standing after its channel count.
BigEndianReader open_array_list(const PatRecord& record, std::span<const std::uint8_t> bytes,
                                std::uint32_t minimum_length, std::uint32_t& channels) {
    BigEndianReader reader(bytes.subspan(record.vma_start, record.record_end - record.vma_start));
    if (reader.read_u32() != 3) {
        fail("PAT pattern VMA version is unsupported");
    }
    const std::uint32_t length = reader.read_u32();
    // The minimum is what the caller reads unconditionally: 20 covers the 16 skipped bytes and the
    // channel count, 24 also the first slot's flag.
    if (length < minimum_length || length > reader.remaining()) {
        fail("PAT pattern VMA length is invalid");
    }
    // Cut to the declared length, so reads that run past it fail instead of reaching into the next
    // record. The 8 bytes left out are the version and the length.
    BigEndianReader body(bytes.subspan(record.vma_start + 8, length));
    body.skip(16);
    channels = body.read_u32();
    return body;
}

// Walks the channel slots without decoding them and adds up the samples of the planes that count.
// It throws when a plane is malformed or the sum would pass `limit`, so the cost is known before
// pixels are decoded.
PlaneSummary inspect_planes(const PatRecord& record, std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    std::uint32_t channels = 0;
    BigEndianReader reader = open_array_list(record, bytes, 20, channels);
    if (channels > kMaxChannels) {
        fail("PAT pattern channel count is invalid");
    }
    const std::uint32_t colour_planes = record.mode == 3 ? 3 : record.mode == 4 ? 4 : 1;
    PlaneSummary summary;
    std::uint64_t first_plane = 0;
    // There are two slots beyond the channel count: with 24 channels k runs from 0 to 25, and slot
    // 25 is the transparency plane.
    for (std::uint32_t k = 0; k <= channels + 1; ++k) {
        // An unwritten slot is just this zero flag, with no length after it to skip.
        if (reader.read_u32() == 0) {
            continue;
        }
        const std::uint32_t length = reader.read_u32();
        // A zero length is an empty plane and passes. Lengths 1 to 22 are refused, in line with
        // the 23-byte minimum in decode_indexed_plane.
        if (length > reader.remaining() || (length >= 1 && length <= 22)) {
            fail("PAT pattern channel is truncated");
        }
        // Planes past the mode's colours, such as slot 3 of a mode 3 record, are skipped without a
        // look at their header.
        const bool counted = length != 0 && (k == 0 || k < colour_planes || k == channels + 1);
        if (counted) {
            BigEndianReader header(reader.read_span(length));
            header.skip(4);
            // Widened to signed 64 bits so that a reversed rectangle gives a negative size: left
            // 20 and right 10 make a width of -10, which is refused, where 32-bit unsigned
            // arithmetic would wrap to a huge value.
            const std::int64_t top = header.read_u32();
            const std::int64_t left = header.read_u32();
            const std::int64_t bottom = header.read_u32();
            const std::int64_t right = header.read_u32();
            const std::int64_t width = right - left;
            const std::int64_t height = bottom - top;
            if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide) {
                fail("PAT pattern channel rectangle is invalid");
            }
            const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
            if (pixels > kMaxPixels) {
                fail("PAT pattern channel has too many pixels");
            }
            if (summary.samples + pixels > limit) {
                fail("PAT pattern plane sample count is too large");
            }
            summary.samples += pixels;
            if (k == 0) {
                first_plane = pixels;
            }
            if (k == channels + 1) {
                summary.has_transparency = true;
            }
        } else {
            reader.skip(length);
        }
    }
    // make_transparent_index_clear decodes the index plane a second time in this case, so its
    // samples count twice: a 100 by 100 tile costs 20,000.
    if (record.mode == 2 && !summary.has_transparency && record.transparent_index < 256) {
        if (summary.samples + first_plane > limit) {
            fail("PAT pattern plane sample count is too large");
        }
        summary.samples += first_plane;
    }
    return summary;
}

// Rebuilds the record as a patterns block entry: a 32-bit length, the header with the current id,
// the array list, then zero padding to a multiple of four.
std::vector<std::uint8_t> adapt_to_patterns_block(const PatRecord& record, std::span<const std::uint8_t> bytes) {
    // For mode 2 the copy ends after the 768-byte table, which leaves out the colour count and the
    // transparent index.
    const std::size_t header_end = record.mode == 2 ? record.table_start + 768 : record.vma_start;
    const std::size_t header_length = header_end - record.record_start;
    const std::size_t array_length = record.record_end - record.vma_start;
    // The id as kept or replaced: the block reader passes over a record
    // without one, and a replaced id is always 36 bytes.
    const std::size_t id_length = 1 + record.id.size();
    // Swaps the stored id's size for the new one. An empty stored id takes 1 byte and a generated
    // one 1 + 36, so the header grows by 36.
    const std::size_t framed_header = header_length - (record.id_end - record.id_start) + id_length;
    if (array_length > 0xFFFFFFFFu || framed_header + array_length > 0xFFFFFFFFu) {
        fail("PAT pattern record is too large");
    }
    BigEndianWriter writer;
    // The length does not count the padding added at the end.
    writer.write_u32(static_cast<std::uint32_t>(framed_header + array_length));
    writer.write_bytes(bytes.subspan(record.record_start, record.id_start - record.record_start));
    // The size fits one byte: a stored id had a one-byte length and a generated one has 36 bytes.
    writer.write_u8(static_cast<std::uint8_t>(record.id.size()));
    writer.write_bytes({reinterpret_cast<const std::uint8_t*>(record.id.data()), record.id.size()});
    writer.write_bytes(bytes.subspan(record.id_end, header_end - record.id_end));
    writer.write_bytes(bytes.subspan(record.vma_start, array_length));
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
    return std::move(writer.bytes());
}

// The index plane; decoded by the pattern blocks' own array decoder.
PatternPlane decode_indexed_plane(const PatRecord& record, std::span<const std::uint8_t> bytes) {
    std::uint32_t channels = 0;
    BigEndianReader reader = open_array_list(record, bytes, 24, channels);
    if (reader.read_u32() == 0) {
        fail("PAT indexed pattern has no color plane");
    }
    const std::uint32_t length = reader.read_u32();
    if (length < 23 || length > reader.remaining()) {
        fail("PAT indexed channel is truncated");
    }
    return read_pattern_array(reader, reader.position() + length);
}

// Sets alpha to 0 wherever the index plane holds the transparent index. The decoded tile has
// colours, not indices, so the plane must be decoded again to find those pixels.
void make_transparent_index_clear(const PatRecord& record, std::span<const std::uint8_t> bytes,
                                  PatternResource& pattern) {
    const PatternPlane plane = decode_indexed_plane(record, bytes);
    PixelBuffer& tile = pattern.pixels;
    for (std::int32_t y = 0; y < tile.height(); ++y) {
        for (std::int32_t x = 0; x < tile.width(); ++x) {
            if (plane.at(x, y, 0) == record.transparent_index) {
                tile.pixel(x, y)[3] = 0;
            }
        }
    }
}

}  // namespace

// Problems with the file as a whole return none with `error`; problems with one pattern become a
// note and the loop goes on. Short reads throw and end up in one of the catch blocks.
std::optional<PatReadResult> read_pat(std::span<const std::uint8_t> bytes, std::string& error,
                                      const CmykToRgbTransform* cmyk, const PatternLibraryLimits& limits) {
    error.clear();
    if (bytes.size() > limits.max_file_bytes) {
        error = "PAT file exceeds the " + std::to_string(limits.max_file_bytes / 1048576) + " MiB import limit";
        return std::nullopt;
    }
    try {
        BigEndianReader reader(bytes);
        const std::span<const std::uint8_t> signature = reader.read_span(4);
        if (!std::equal(signature.begin(), signature.end(), std::string_view("8BPT").begin())) {
            error = "Not a Photoshop PAT file";
            return std::nullopt;
        }
        const std::uint16_t version = reader.read_u16();
        if (version != 1) {
            error = "Unsupported PAT version " + std::to_string(version);
            return std::nullopt;
        }
        const std::uint32_t count = reader.read_u32();
        if (count == 0) {
            error = "The file contains no patterns";
            return std::nullopt;
        }
        if (count > kMaxPatterns) {
            error = "PAT pattern count exceeds " + std::to_string(kMaxPatterns);
            return std::nullopt;
        }
        PatReadResult result;
        // The count is still only a claim of the header, so at most 256 entries are reserved up
        // front.
        result.patterns.reserve(std::min<std::uint32_t>(count, 256));
        std::uint64_t total_pixels = 0;
        std::uint64_t total_samples = 0;
        for (std::uint32_t i = 1; i <= count; ++i) {
            PatRecord record;
            try {
                record = read_record(reader);
            } catch (const std::exception& e) {
                // Without a readable layout the start of the next record is unknown, so reading
                // ends here. Patterns decoded so far are kept; with none, the text becomes the
                // error.
                const std::string text = "Stopped at unreadable pattern " + std::to_string(i) + ": " + e.what();
                if (result.patterns.empty()) {
                    error = text;
                    return std::nullopt;
                }
                result.notes.push_back(text);
                break;
            }
            const std::string label =
                "Pattern " + (record.name.empty() ? std::to_string(i) : "\"" + record.name + "\"");
            // Widened before multiplying, as 65535 by 65535 would overflow an int.
            const std::uint64_t pixels = std::uint64_t{record.width} * record.height;
            // The first test that fails supplies the text, so a record gets one refusal note at
            // most.
            std::string refusal;
            if (record.version != 1) {
                refusal = ": unsupported record version " + std::to_string(record.version);
            } else if (record.mode != 1 && record.mode != 2 && record.mode != 3 && record.mode != 4 &&
                       record.mode != 7) {
                refusal = ": unsupported image mode " + std::to_string(record.mode);
            } else if (record.vma_version != 3) {
                refusal = ": unsupported VMA version " + std::to_string(record.vma_version);
            } else if (record.width == 0 || record.height == 0) {
                refusal = ": empty dimensions";
            } else if (record.width > kMaxSide || record.height > kMaxSide) {
                refusal = ": dimensions exceed " + std::to_string(kMaxSide) + "px";
            } else if (pixels > kMaxPixels) {
                refusal = ": pixel count exceeds the import limit";
            } else if (record.record_end - record.record_start > kMaxRecordBytes) {
                refusal = ": record is too large";
            } else if (total_pixels + pixels > limits.max_total_pixels) {
                refusal = ": skipped because the file exceeds the total pixel limit";
            }
            if (!refusal.empty()) {
                result.notes.push_back(label + refusal);
                continue;
            }
            // The id is replaced before re-framing, because the block reader would pass over a
            // record without one.
            if (record.id.empty() || !is_valid_utf8(record.id)) {
                record.id = generate_pattern_uuid();
                result.notes.push_back(label + ": missing, oversized, or invalid UTF-8 pattern id was replaced");
            }
            // Counted before decoding, so a pattern that then fails still uses up its share of the
            // pixel budget.
            total_pixels += pixels;
            try {
                const PlaneSummary planes = inspect_planes(record, bytes, limits.max_plane_samples);
                // inspect_planes holds one pattern to the limit; this holds the running sum to the
                // same limit.
                if (total_samples + planes.samples > limits.max_plane_samples) {
                    result.notes.push_back(label +
                                           ": skipped because the file exceeds the cumulative plane sample limit");
                    continue;
                }
                total_samples += planes.samples;
                std::vector<PatternResource> decoded =
                    parse_patterns_block(adapt_to_patterns_block(record, bytes), cmyk, nullptr);
                // One record went in, so anything but one pattern out means that the decoder
                // passed over it.
                if (decoded.size() != 1) {
                    fail("channel data could not be decoded");
                }
                PatternResource pattern = std::move(decoded.front());
                pattern.id = record.id;
                pattern.name = record.name;
                pattern.origin = 1;
                // Must stay the same condition as the double count in inspect_planes, or the
                // sample budget no longer matches the work done.
                if (record.mode == 2 && !planes.has_transparency && record.transparent_index < 256) {
                    make_transparent_index_clear(record, bytes, pattern);
                }
                result.patterns.push_back(std::move(pattern));
            } catch (const std::exception& e) {
                // The reader already stands after this record, so the loop can go on with the next
                // one.
                result.notes.push_back(label + ": skipped unreadable pattern: " + e.what());
            }
        }
        if (result.patterns.empty()) {
            error = "The file contains no supported patterns";
            return std::nullopt;
        }
        return result;
    } catch (const std::exception& e) {
        error = std::string("Could not read PAT file: ") + e.what();
        return std::nullopt;
    }
}

}  // namespace velmor::psd
