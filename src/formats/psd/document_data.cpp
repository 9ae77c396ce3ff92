/*
 * Turns the tagged blocks of a document-data byte run, in either byte order, into a complete PSD
 * or PSB file in memory. Parsing only splits the run into keyed views, so the source bytes must
 * outlive the parsed result. The rebuild then picks one layer block, converts little-endian
 * payloads, and sorts the rest into the global mask, saved channels and ordinary blocks. Saved
 * channels are decoded and encoded again as image resources plus PackBits rows; if that fails they
 * are dropped with a note and the file is still written. Output runs front to back, except for the
 * layer section's length, which is filled in once its size is known.
 */
#include "formats/psd/document_data.h"

#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/header.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/little_endian_blocks.h"
#include "formats/psd/tagged_block.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <limits>
#include <stdexcept>

namespace velmor::psd {

namespace {

// The first size that no longer fits a 32-bit length field, hence the >= comparisons against it.
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;

// Assembles `width` bytes into a number, most significant first; for little-endian input the index
// runs backwards. The bytes 34 12 read as 0x1234 when `little` is set and as 0x3412 otherwise. The
// caller must have checked that the bytes are there.
std::uint64_t load(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width, bool little) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t byte = bytes[at + (little ? width - 1 - i : i)];
        value = (value << 8) | byte;
    }
    return value;
}

bool is_layer_key(const std::string& key) {
    return key == "Layr" || key == "Lr16" || key == "Lr32";
}

// A block waiting to be written. The payload is a view into the parsed input or a converted
// buffer, so both must stay alive until the output is done.
struct OutBlock {
    std::string key;
    std::span<const std::uint8_t> payload;
    // Takes effect in large documents only; otherwise the length is written in 32 bits whatever
    // this says.
    bool length_is_u64 = false;
};

// Reads exactly four bytes from the key, so a shorter string must not be passed. The key is
// already in big-endian order here.
void write_key(BigEndianWriter& writer, const std::string& key) {
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), 4));
}

constexpr std::uint32_t kMaxSavedChannels = 56;
// The longest side allowed, inclusive: 300000 passes and 300001 throws.
constexpr std::int64_t kMaxSavedChannelSide = 300000;

// One record of the "Alph" block. The initial values stand for items the record does not contain,
// and `samples` is a view into the block's payload.
struct SavedChannel {
    std::vector<std::uint8_t> name;  // UTF-16 big-endian units
    // Carried as ten raw bytes from the "colr" item to the display resource, never interpreted in
    // between.
    std::array<std::uint8_t, 10> color{0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    std::uint8_t opacity = 128;
    std::uint8_t kind = 1;  // 0 selection, 1 alpha, 2 spot
    std::optional<std::uint32_t> identifier;
    std::uint8_t fill = 0;
    bool has_samples = false;
    std::int64_t top = 0;
    std::int64_t left = 0;
    std::int64_t bottom = 0;
    std::int64_t right = 0;
    std::uint16_t compression = 0;
    std::span<const std::uint8_t> samples;
};

// The two parts land in different places: the first is appended to the image resources, the second
// closes the file.
struct SavedChannelSections {
    std::vector<std::uint8_t> resources;
    std::vector<std::uint8_t> image_data;
};

// The "Alph" block's channels; throws when it is unreadable.
std::vector<SavedChannel> read_saved_channels(std::span<const std::uint8_t> payload) {
    BigEndianReader reader(payload);
    (void)reader.read_u32();
    const std::uint32_t count = reader.read_u32();
    // Checked before the reserve, so a damaged count cannot request a huge allocation.
    if (count > kMaxSavedChannels) {
        throw std::runtime_error("too many saved channels");
    }
    std::vector<SavedChannel> channels;
    channels.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Records begin on multiples of four, counted from the start of the payload: at position
        // 14 two bytes are skipped, at 16 none.
        reader.skip((4 - reader.position() % 4) % 4);
        const std::uint32_t length = reader.read_u32();
        // The length covers the two words read first from the record, so anything below 8 cannot
        // hold them.
        if (length < 8) {
            throw std::runtime_error("saved channel record too short");
        }
        // A separate reader over just this record keeps its items from running into the next one,
        // and the outer reader is already past it whatever the items contain.
        BigEndianReader record(reader.read_span(length));
        SavedChannel channel;
        (void)record.read_u32();
        channel.fill = static_cast<std::uint8_t>(record.read_u32() & 0xFF);
        // An item needs 12 bytes for signature, key and size. A shorter tail is ignored, and an
        // item with an unknown key is stepped over.
        while (record.remaining() >= 12) {
            if (key_string(read_signature(record)) != "8BIM") {
                throw std::runtime_error("saved channel item without a signature");
            }
            const std::string key = key_string(read_signature(record));
            const std::uint32_t size = record.read_u32();
            BigEndianReader item(record.read_span(size));
            // Item data is padded to a multiple of four, so 10 bytes are followed by 2. The clamp
            // accepts a last item whose padding is absent.
            record.skip(std::min<std::size_t>((4 - size % 4) % 4, record.remaining()));
            if (key == "name") {
                const std::uint32_t units = item.read_u32();
                // The count is in 16-bit units; widening it before doubling keeps the product from
                // wrapping in 32 bits.
                const std::span<const std::uint8_t> bytes = item.read_span(std::size_t{units} * 2);
                channel.name.assign(bytes.begin(), bytes.end());
            } else if (key == "kind") {
                item.skip(4);
                const std::string code = key_string(read_signature(item));
                // A code other than "sele" or "spot" is taken as an alpha channel.
                channel.kind = code == "sele" ? 0 : code == "spot" ? 2 : 1;
            } else if (key == "opac") {
                channel.opacity = item.read_u8();
            } else if (key == "colr") {
                const std::span<const std::uint8_t> bytes = item.read_span(10);
                std::copy(bytes.begin(), bytes.end(), channel.color.begin());
            } else if (key == "id  ") {
                channel.identifier = item.read_u32();
            } else if (key == "data") {
                // The coordinates are signed: going through int32 first turns FF FF FF FF into -1
                // instead of 4294967295.
                channel.top = static_cast<std::int32_t>(item.read_u32());
                channel.left = static_cast<std::int32_t>(item.read_u32());
                channel.bottom = static_cast<std::int32_t>(item.read_u32());
                channel.right = static_cast<std::int32_t>(item.read_u32());
                channel.compression = item.read_u16();
                channel.samples = item.read_span(item.remaining());
                // An empty or inverted rectangle counts as having no samples, so each of the
                // channel's rows is then pure fill.
                channel.has_samples = channel.bottom > channel.top && channel.right > channel.left;
            }
        }
        channels.push_back(channel);
    }
    return channels;
}

// One canvas row of a channel's stored samples; rows outside the stored
// rectangle hold the fill value. Throws when the samples do not fit.
class SavedChannelRows {
public:
    // Checks the whole layout once, so that row() can index without further tests. Only a
    // reference to the channel is kept, so the channel must outlive this object.
    SavedChannelRows(const SavedChannel& channel, std::uint32_t width, std::size_t sample_bytes)
        : channel_(channel), width_(width), b_(sample_bytes) {
        if (!channel.has_samples) {
            return;
        }
        const std::int64_t rows = channel.bottom - channel.top;
        const std::int64_t columns = channel.right - channel.left;
        // Bounding both sides first keeps the byte counts computed below from overflowing.
        if (rows >= kMaxSavedChannelSide + 1 || columns >= kMaxSavedChannelSide + 1) {
            throw std::runtime_error("saved channel too large");
        }
        stored_width_ = static_cast<std::size_t>(columns) * b_;
        if (channel.compression == 1) {
            if (channel.samples.size() < static_cast<std::size_t>(rows) * 2) {
                throw std::runtime_error("saved channel counts cut");
            }
            // PackBits data opens with a table of one 16-bit byte count per row, and the rows
            // follow it. With two rows of 5 and 3 bytes the data starts at 4, giving the offsets
            // {4, 5} and {9, 3}.
            std::size_t at = static_cast<std::size_t>(rows) * 2;
            for (std::int64_t r = 0; r < rows; ++r) {
                const std::size_t count = (std::size_t{channel.samples[2 * r]} << 8) | channel.samples[2 * r + 1];
                // `at` never exceeds the size, so the subtraction cannot wrap, whereas adding the
                // count to `at` is left until it is known to fit.
                if (count > channel.samples.size() - at) {
                    throw std::runtime_error("saved channel row cut");
                }
                offsets_.push_back({at, count});
                at += count;
            }
        } else if (channel.compression == 0) {
            if (channel.samples.size() < static_cast<std::size_t>(rows) * stored_width_) {
                throw std::runtime_error("saved channel samples cut");
            }
        } else {
            throw std::runtime_error("saved channel compression");
        }
    }

    std::vector<std::uint8_t> row(std::int64_t y) const {
        // The whole row starts as fill, and stored samples overwrite only the part they cover. The
        // fill is a byte value, so a 16-bit sample with fill FF becomes FFFF.
        std::vector<std::uint8_t> out(std::size_t{width_} * b_, channel_.fill);
        if (!channel_.has_samples || y < channel_.top || y >= channel_.bottom) {
            return out;
        }
        const std::size_t r = static_cast<std::size_t>(y - channel_.top);
        std::vector<std::uint8_t> decoded;
        std::span<const std::uint8_t> stored;
        if (channel_.compression == 1) {
            decoded = decode_packbits_scanline(channel_.samples.subspan(offsets_[r].first, offsets_[r].second),
                                               stored_width_);
            stored = decoded;
        } else {
            stored = channel_.samples.subspan(r * stored_width_, stored_width_);
        }
        // The stored columns are clipped to the canvas. With left = -2, canvas column 0 takes
        // stored column 2; a rectangle wholly to one side makes x0 >= x1 and copies nothing.
        const std::int64_t x0 = std::max<std::int64_t>(channel_.left, 0);
        const std::int64_t x1 = std::min<std::int64_t>(channel_.right, width_);
        for (std::int64_t x = x0; x < x1; ++x) {
            std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>((x - channel_.left) * b_), b_,
                        out.begin() + static_cast<std::ptrdiff_t>(x * b_));
        }
        return out;
    }

private:
    const SavedChannel& channel_;
    std::uint32_t width_;
    std::size_t b_;
    std::size_t stored_width_ = 0;
    std::vector<std::pair<std::size_t, std::size_t>> offsets_;
};

// The channel resources and a PackBits image-data section in which only the
// saved channels hold rows. Throws when a channel cannot be rebuilt.
SavedChannelSections build_saved_channel_sections(const std::vector<SavedChannel>& channels,
                                                  const DocumentDataShape& shape, std::size_t base_channels,
                                                  bool negative_count) {
    SavedChannelSections sections;
    BigEndianWriter names;
    BigEndianWriter unicode;
    BigEndianWriter identifiers;
    BigEndianWriter display;
    // A negative layer count means the first channel after the colours is the merged transparency.
    // It gets a zero entry here so that the saved channels' identifiers stay in step with their
    // channels.
    if (negative_count) {
        identifiers.write_u32(0);
    }
    display.write_u32(1);
    bool every_identifier = true;
    for (const SavedChannel& channel : channels) {
        const std::size_t units = channel.name.size() / 2;
        // The name's length is a single byte, so this copy stops at 255 units; the Unicode
        // resource below keeps the full name.
        const std::size_t shown = std::min<std::size_t>(units, 255);
        names.write_u8(static_cast<std::uint8_t>(shown));
        for (std::size_t i = 0; i < shown; ++i) {
            const std::uint8_t high = channel.name[2 * i];
            const std::uint8_t low = channel.name[2 * i + 1];
            // Printable ASCII passes through and any other unit becomes a question mark: 00 41
            // gives "A", 00 C4 gives "?".
            names.write_u8(high == 0 && low >= 0x20 && low <= 0x7E ? low : std::uint8_t{'?'});
        }
        // The count includes the terminating zero unit written after the name.
        unicode.write_u32(static_cast<std::uint32_t>(units + 1));
        unicode.write_bytes(channel.name);
        unicode.write_u16(0);
        every_identifier = every_identifier && channel.identifier.has_value();
        identifiers.write_u32(channel.identifier.value_or(0));
        display.write_bytes(channel.color);
        // Rescales 0–255 to a percentage, rounded to nearest: 128 gives 12927 / 255 = 50, and 255
        // gives 100.
        display.write_u16(static_cast<std::uint16_t>((channel.opacity * 100 + 127) / 255));
        display.write_u8(channel.kind);
    }
    append_image_resource(sections.resources, 1006, names.bytes());
    append_image_resource(sections.resources, 1045, unicode.bytes());
    // The list is positional, so it is written only when each channel has an identifier; otherwise
    // the zeros filled in above would pass for real ones.
    if (every_identifier) {
        append_image_resource(sections.resources, 1053, identifiers.bytes());
    }
    append_image_resource(sections.resources, 1077, display.bytes());

    const std::size_t b = shape.depth / 8;
    const std::size_t height = shape.height;
    // One count per row for all channels, base channels first. Their counts stay 0 because no rows
    // are stored for them. With 3 base channels and height 100, row 4 of the first saved channel
    // is entry 304.
    std::vector<std::uint16_t> counts((base_channels + channels.size()) * height, 0);
    std::vector<std::uint8_t> rows;
    std::size_t spot = 0;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const SavedChannel& channel = channels[c];
        const std::vector<std::uint8_t>* plane = nullptr;
        std::optional<SavedChannelRows> stored;
        // Spot channels take their pixels from the planes supplied with the shape, matched by
        // order among the spot channels alone. The other kinds are read from the block's own
        // samples.
        if (channel.kind == 2) {
            plane = spot < shape.spot_planes.size() ? &shape.spot_planes[spot] : nullptr;
            ++spot;
            // The exact size is required because the rows below are cut out by offset with no
            // further check.
            if (plane == nullptr || plane->size() != height * shape.width * b) {
                throw std::runtime_error("spot channel plane missing");
            }
        } else {
            stored.emplace(channel, shape.width, b);
        }
        for (std::size_t y = 0; y < height; ++y) {
            const std::size_t row_bytes = std::size_t{shape.width} * b;
            std::vector<std::uint8_t> row =
                plane != nullptr
                    ? std::vector<std::uint8_t>(plane->begin() + static_cast<std::ptrdiff_t>(y * row_bytes),
                                                plane->begin() + static_cast<std::ptrdiff_t>((y + 1) * row_bytes))
                    : stored->row(static_cast<std::int64_t>(y));
            const std::vector<std::uint8_t> encoded = encode_packbits_row(row);
            // The row count is stored in 16 bits, so 65535 bytes is the longest encoded row that
            // can be recorded.
            if (encoded.size() >= 65536) {
                throw std::runtime_error("saved channel row too long");
            }
            counts[(base_channels + c) * height + y] = static_cast<std::uint16_t>(encoded.size());
            rows.insert(rows.end(), encoded.begin(), encoded.end());
        }
    }
    BigEndianWriter image;
    // Compression 1, PackBits, applies to the whole section: first every row count, then the rows
    // in the same order.
    image.write_u16(1);
    for (const std::uint16_t count : counts) {
        image.write_u16(count);
    }
    image.write_bytes(rows);
    sections.image_data = std::move(image.bytes());
    return sections;
}

}  // namespace

// Splits the run into blocks without copying payloads. Running out of bytes before a length is
// complete, or meeting an unknown signature, ends the parse and keeps the blocks found so far; a
// length beyond the end or a change of byte order throws.
DocumentData parse_document_data(std::span<const std::uint8_t> bytes, bool large_document,
                                 const DocumentDataMessages& messages) {
    DocumentData data;
    data.large_document = large_document;
    bool seen = false;
    std::size_t at = 0;
    while (bytes.size() - at >= 12) {
        const std::string signature(reinterpret_cast<const char*>(bytes.data() + at), 4);
        bool little = false;
        bool wide = false;
        if (signature == "8BIM" || signature == "8B64") {
            wide = signature == "8B64";
        } else if (signature == "MIB8" || signature == "46B8") {
            // Little-endian data stores the signature reversed, so "8BIM" appears as "MIB8" and
            // "8B64" as "46B8".
            little = true;
            wide = signature == "46B8";
        } else {
            break;
        }
        if (seen && little != data.little_endian) {
            throw std::runtime_error(messages.mixed_byte_orders);
        }
        seen = true;
        data.little_endian = little;
        std::string key(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
        if (little) {
            // Keys are reversed too: "ryaL" becomes "Layr", so later code compares keys in one
            // order only.
            std::reverse(key.begin(), key.end());
        }
        wide = wide || (large_document && tagged_block_length_is_u64(key));
        const std::size_t width = wide ? 8 : 4;
        at += 8;
        // The loop condition guarantees only 4 length bytes, so an 8-byte length has to be tested
        // separately.
        if (bytes.size() - at < width) {
            break;
        }
        const std::uint64_t length = load(bytes, at, width, little);
        at += width;
        if (length > bytes.size() - at) {
            throw std::runtime_error(messages.cut_short);
        }
        data.blocks.push_back({std::move(key), bytes.subspan(at, static_cast<std::size_t>(length)), wide});
        // Padding is not part of the stored length: a payload of 5 bytes is followed by 3 more.
        // The clamp on the next line lets the last block end without them.
        const std::uint64_t padded = length + (4 - length % 4) % 4;
        at += static_cast<std::size_t>(std::min<std::uint64_t>(padded, bytes.size() - at));
    }
    return data;
}

bool document_data_holds_layers(const DocumentData& data) noexcept {
    return std::any_of(data.blocks.begin(), data.blocks.end(), [](const DocumentDataBlock& block) {
        // The payload opens with the 16-bit layer count. Testing both bytes for zero gives the
        // same answer in either byte order, so this works before conversion.
        return is_layer_key(block.key) && block.payload.size() >= 2 && (block.payload[0] | block.payload[1]) != 0;
    });
}

// `resources` is taken by value because the saved channels' resources may be appended to it.
// Throws when there is no layer data or when a part is too big for its length field.
std::vector<std::uint8_t> photoshop_document_from_document_data(const DocumentData& data,
                                                                const DocumentDataShape& shape,
                                                                std::vector<std::uint8_t> resources,
                                                                const DocumentDataMessages& messages,
                                                                std::vector<std::string>* notes) {
    const std::string layer_key = shape.depth == 16 ? "Lr16" : shape.depth == 32 ? "Lr32" : "Layr";
    const DocumentDataBlock* layers = nullptr;
    std::span<const std::uint8_t> global_mask;
    std::optional<std::span<const std::uint8_t>> saved_channel_data;
    std::vector<OutBlock> out_blocks;
    std::vector<std::string> left_out;
    // Little-endian payloads are converted into these; the views below
    // point into them (a deque keeps them in place while it grows).
    std::deque<std::vector<std::uint8_t>> converted;
    const LittleEndianSource source{data.large_document};
    for (const DocumentDataBlock& block : data.blocks) {
        if (is_layer_key(block.key)) {
            // The first layer block serves as a fallback, and one whose key matches the depth
            // replaces it. At depth 16, "Layr" followed by "Lr16" selects "Lr16"; the others are
            // not written.
            if (layers == nullptr || block.key == layer_key) {
                layers = &block;
            }
            continue;
        }
        std::span<const std::uint8_t> payload = block.payload;
        if (data.little_endian) {
            std::optional<std::vector<std::uint8_t>> big = document_block_to_big_endian(block.key, payload, source);
            if (!big) {
                // A block without a conversion is dropped, since its little-endian bytes would be
                // misread in a big-endian file.
                left_out.push_back(block.key);
                continue;
            }
            payload = converted.emplace_back(std::move(*big));
        }
        if (block.key == "LMsk") {
            global_mask = payload;
        } else if (block.key == "Alph" && shape.saved_channels_in_data) {
            saved_channel_data = payload;
        } else {
            out_blocks.push_back({block.key, payload, block.length_is_u64});
        }
    }
    if (layers == nullptr || layers->payload.size() < 2 || (layers->payload[0] | layers->payload[1]) == 0) {
        throw std::runtime_error(messages.no_layers);
    }
    std::span<const std::uint8_t> info = layers->payload;
    if (data.little_endian) {
        // The call is also given `left_out`, so the test for the note has to come after it.
        info = converted.emplace_back(layer_info_to_big_endian(info, source, left_out));
    }
    if (!left_out.empty() && notes != nullptr && messages.unconverted_note != nullptr) {
        notes->push_back(messages.unconverted_note);
    }
    // The top bit of the big-endian layer count is its sign: FF FE is -2. This must read the
    // converted data, where the high byte comes first.
    const bool negative_count = (info[0] & 0x80) != 0;
    const bool large = data.large_document;
    const std::size_t base_channels = std::size_t{shape.color_channels} + (negative_count ? 1 : 0);

    // Saved channels travel in the image data, rebuilt as channels, or are
    // left out as a whole with a note.
    std::optional<SavedChannelSections> saved_sections;
    std::size_t saved_count = 0;
    if (saved_channel_data) {
        std::optional<std::vector<SavedChannel>> channels;
        // A failure leaves `channels` unset, which leads to the note below instead of abandoning
        // the document.
        try {
            channels = read_saved_channels(*saved_channel_data);
        } catch (const std::exception&) {
        }
        constexpr std::array<std::uint16_t, 4> kChannelResources{1006, 1045, 1053, 1077};
        const bool host_has_channels =
            std::any_of(kChannelResources.begin(), kChannelResources.end(),
                        [&](std::uint16_t id) { return find_image_resource_payload(resources, id).has_value(); });
        // Channels are rebuilt only if the resources do not already describe some, which would
        // clash with the new entries. PSB is excluded because its row counts are wider than the 16
        // bits written here, and depths under 8 because the sample size would come out as zero
        // bytes.
        if (channels && !channels->empty() && !host_has_channels && !large && shape.depth >= 8 && shape.width != 0 &&
            shape.height != 0) {
            try {
                saved_sections = build_saved_channel_sections(*channels, shape, base_channels, negative_count);
                saved_count = channels->size();
            } catch (const std::exception&) {
            }
        }
        // A block that was read and found to hold no channels loses nothing, so it produces no
        // note.
        if (!saved_sections && !(channels && channels->empty()) && notes != nullptr &&
            messages.saved_channels_note != nullptr) {
            notes->push_back(messages.saved_channels_note);
        }
        if (saved_sections) {
            resources.insert(resources.end(), saved_sections->resources.begin(), saved_sections->resources.end());
        }
    }

    if (resources.size() >= kFourGiB) {
        throw std::runtime_error(messages.too_large);
    }
    // The section is written in place after the header and resources, and
    // its length patched in afterwards: the layer data is copied only once.
    std::size_t expected = 64 + resources.size() + info.size() + global_mask.size();
    for (const OutBlock& block : out_blocks) {
        expected += 16 + block.payload.size();
    }
    BigEndianWriter out;
    out.bytes().reserve(expected);
    Header header;
    header.psb = large;
    // Must equal the channel total behind the row counts in the image data, so saved channels are
    // added only once they have been built.
    header.channels = static_cast<std::uint16_t>(base_channels + saved_count);
    header.height = shape.height;
    header.width = shape.width;
    header.depth = shape.depth;
    header.color_mode = shape.color_mode;
    write_header(out, header);
    // The colour mode data section, written with length zero.
    out.write_u32(0);
    out.write_u32(static_cast<std::uint32_t>(resources.size()));
    out.write_bytes(resources);
    // Remembers where the placeholder length sits, so that it can be overwritten once the section
    // is complete.
    const std::size_t length_at = out.bytes().size();
    if (large) {
        out.write_u64(0);
    } else {
        out.write_u32(0);
    }
    const std::size_t section_start = out.bytes().size();
    if (layer_key == "Layr") {
        // The stored length is rounded up to even and includes the padding byte: 5 bytes are
        // recorded as 6.
        const std::uint64_t even = info.size() + info.size() % 2;
        if (large) {
            out.write_u64(even);
        } else {
            if (even >= kFourGiB) {
                throw std::runtime_error(messages.too_large);
            }
            out.write_u32(static_cast<std::uint32_t>(even));
        }
        out.write_bytes(info);
        if (info.size() % 2 != 0) {
            out.write_u8(0);
        }
    } else {
        if (large) {
            out.write_u64(0);
        } else {
            out.write_u32(0);
        }
        // At depths 16 and 32 the layer info field stays empty and the layers travel as the first
        // tagged block instead.
        out_blocks.insert(out_blocks.begin(), OutBlock{layer_key, info, true});
    }
    if (global_mask.size() >= kFourGiB) {
        throw std::runtime_error(messages.too_large);
    }
    out.write_u32(static_cast<std::uint32_t>(global_mask.size()));
    out.write_bytes(global_mask);
    for (const OutBlock& block : out_blocks) {
        out.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>("8BIM"), 4));
        write_key(out, block.key);
        // The signature stays "8BIM" even for a 64-bit length, so the width comes from the
        // document size together with the block's flag or key.
        if (large && (block.length_is_u64 || tagged_block_length_is_u64(block.key))) {
            out.write_u64(block.payload.size());
        } else {
            if (block.payload.size() >= kFourGiB) {
                throw std::runtime_error(messages.too_large);
            }
            out.write_u32(static_cast<std::uint32_t>(block.payload.size()));
        }
        out.write_bytes(block.payload);
        // These zeros are not counted in the block's own length, but they are part of the
        // enclosing section's.
        for (std::size_t pad = (4 - block.payload.size() % 4) % 4; pad > 0; --pad) {
            out.write_u8(0);
        }
    }

    // Measured before the image data is appended, because that lies outside this section.
    const std::uint64_t section_size = out.bytes().size() - section_start;
    if (!large && section_size >= kFourGiB) {
        throw std::runtime_error(messages.too_large);
    }
    std::vector<std::uint8_t>& file = out.bytes();
    const std::size_t width = large ? 8 : 4;
    for (std::size_t i = 0; i < width; ++i) {
        // Stores the length most significant byte first over the placeholder: 0x1234 in four bytes
        // becomes 00 00 12 34.
        file[length_at + i] = static_cast<std::uint8_t>(section_size >> (8 * (width - 1 - i)));
    }
    if (saved_sections) {
        out.write_bytes(saved_sections->image_data);
    } else {
        // Without saved channels the image data is just this compression word, with no rows after
        // it.
        out.write_u16(0);
    }
    // bytes() yields a reference, so the explicit move is what avoids copying the whole file on
    // return.
    return std::move(out.bytes());
}

}  // namespace velmor::psd
