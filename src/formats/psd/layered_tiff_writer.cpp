/*
 * Writes big-endian TIFF files in Deflate strips, either flat or with Photoshop layer data beside
 * the flat image. For a layered file the document is first saved as a PSD in memory, cut into its
 * sections, and repacked: the composite planes become the strips, the layer sections become tag
 * 37724, and the filtered resources and profile get tags of their own. Both writers end in one
 * routine that compresses strips on worker threads, appends them in order, and puts the directory
 * last. Sizes are checked against the 4 GB reach of TIFF offsets.
 */
#include "formats/psd/layered_tiff_writer.h"

#include "core/process/atomic_file.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/composite_image.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/header.h"
#include "formats/psd/layered_tiff_parts_p.h"
#include "formats/psd/parallel_tasks_p.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Also used when the number of composite planes is out of range.
constexpr const char* kRgbOnly = "Velmor writes layered TIFF files in RGB only";
constexpr const char* kTooLarge = "The layered TIFF would pass 4 GB, the TIFF limit. Save as PSB instead.";
constexpr const char* kFlatTooLarge = "The TIFF would pass 4 GB, the TIFF limit.";
constexpr std::size_t kStripBytes = 262144;

Bytes read_bytes(BigEndianReader& reader, std::uint64_t length) {
    // Compared at 64 bits before narrowing and allocating, so a damaged length gives this error
    // and not a huge allocation.
    if (length > reader.remaining()) {
        throw std::runtime_error("Unexpected end of PSD data");
    }
    const auto span = reader.read_bytes(static_cast<std::size_t>(length));
    return Bytes(span.begin(), span.end());
}

// Appends one block: signature, four-character key, length and payload, padded with zeros to a
// multiple of four. The length excludes the padding: a 5-byte payload records 5 and is followed by
// 3 zeros, an 8-byte one by none. The key must have at least four characters.
void put_block(Bytes& out, std::string_view key, std::span<const std::uint8_t> payload) {
    BigEndianWriter writer;
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>("8BIM"), 4));
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), 4));
    writer.write_u32(static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), writer.bytes().begin(), writer.bytes().end());
    out.insert(out.end(), payload.begin(), payload.end());
    out.resize(out.size() + (4 - payload.size() % 4) % 4, 0);
}

// The resolution as a rational with the fewest decimals it needs (up to 3).
std::pair<std::uint32_t, std::uint32_t> resolution_rational(double r) {
    // Negated so that NaN is caught along with zero, negative and tiny values. The result is the
    // smallest value this function writes, as a zero resolution would be useless to readers.
    if (!(r >= 0.001)) {
        return {1, 1000};
    }
    // Works in thousandths and then strips trailing zeros. 72 becomes 72000 and ends as 72/1, 72.5
    // ends as 725/10 and 118.11 as 11811/100. The cap of one million gives at most 1000000000,
    // which fits 32 bits.
    auto a = static_cast<std::uint64_t>(std::max(1.0, std::round(std::min(r, 1000000.0) * 1000.0)));
    if (a % 10 != 0) {
        return {static_cast<std::uint32_t>(a), 1000};
    }
    if ((a / 10) % 10 != 0) {
        return {static_cast<std::uint32_t>(a / 10), 100};
    }
    if ((a / 100) % 10 != 0) {
        return {static_cast<std::uint32_t>(a / 100), 10};
    }
    return {static_cast<std::uint32_t>(a / 1000), 1};
}

// One directory entry before layout. `count` is in units of the type, not bytes, and `value` is
// already big-endian. Whether the value sits in the entry or elsewhere in the file is settled in
// strip_tiff.
struct Field {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value;
};

constexpr std::uint16_t kByte = 1;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kUndefined = 7;

Field shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
    Field f{tag, kShort, static_cast<std::uint32_t>(values.size()), {}};
    for (const std::uint16_t v : values) {
        f.value.push_back(static_cast<std::uint8_t>(v >> 8));
        f.value.push_back(static_cast<std::uint8_t>(v & 0xff));
    }
    return f;
}

void append_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

Field longs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    Field f{tag, kLong, static_cast<std::uint32_t>(values.size()), {}};
    for (const std::uint32_t v : values) {
        append_u32(f.value, v);
    }
    return f;
}

// The count is 1 although eight bytes follow, because a numerator and denominator pair is one
// RATIONAL.
Field rational(std::uint16_t tag, double r) {
    const auto [n, d] = resolution_rational(r);
    Field f{tag, kRational, 1, {}};
    append_u32(f.value, n);
    append_u32(f.value, d);
    return f;
}

// The count equals the byte length, so this suits one-byte types only. The size is read before the
// value is moved, since braced initialisers run left to right. An oversized value has its count
// clamped here, and strip_tiff then throws once the file passes the limit.
Field raw(std::uint16_t tag, std::uint16_t type, Bytes value) {
    Field f{tag, type, static_cast<std::uint32_t>(std::min<std::size_t>(value.size(), UINT32_MAX)), std::move(value)};
    return f;
}

// TIFF expects values, strips and directories to begin on even offsets.
void pad_even(Bytes& file) {
    if (file.size() % 2 != 0) {
        file.push_back(0);
    }
}

// Horizontal differencing of one chunky row, from the last sample back.
void difference_row(std::uint8_t* row, std::size_t width, std::size_t channels, std::size_t bytes_per_sample) {
    if (bytes_per_sample == 1) {
        // Going backwards keeps the left neighbour unchanged until it has been used. The loop
        // stops at the first pixel, which stays as it is: with 2 pixels of 3 channels it visits
        // samples 5, 4 and 3.
        for (std::size_t i = width * channels; i-- > channels;) {
            row[i] = static_cast<std::uint8_t>(row[i] - row[i - channels]);
        }
    } else {
        for (std::size_t i = width * channels; i-- > channels;) {
            std::uint8_t* s = row + i * 2;
            const std::uint8_t* left = row + (i - channels) * 2;
            // The difference is taken on whole 16-bit values and wraps: 1 minus 2 is stored as
            // 0xFFFF, and a reader's addition wraps back.
            const auto v = static_cast<std::uint16_t>(((s[0] << 8) | s[1]) - ((left[0] << 8) | left[1]));
            s[0] = static_cast<std::uint8_t>(v >> 8);
            s[1] = static_cast<std::uint8_t>(v & 0xff);
        }
    }
}

// One Deflate-compressed strip of rows [top, top + rows).
Bytes compressed_strip(const StripImage& image, std::size_t top, std::size_t rows, Bytes& strip) {
    const std::size_t b = image.depth / 8;
    const std::size_t row_bytes = image.width * image.channels * b;
    // The caller's buffer is reused from strip to strip, so its capacity is kept and the worker
    // avoids a new allocation each time.
    strip.resize(row_bytes * rows);
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* row = strip.data() + y * row_bytes;
        image.row(top + y, row);
        // 32-bit float rows are left as they are. This condition must match the one that writes
        // tag 317 in strip_tiff, or readers would undo a differencing that was not done.
        if (image.depth == 8 || image.depth == 16) {
            difference_row(row, image.width, image.channels, b);
        }
    }
    // compressBound gives the worst case, so the output buffer is large enough. compress2 then
    // replaces `length` with the size it used, and the buffer is cut to that.
    uLongf length = compressBound(static_cast<uLong>(strip.size()));
    Bytes compressed(length);
    if (compress2(compressed.data(), &length, strip.data(), static_cast<uLong>(strip.size()), 6) != Z_OK) {
        throw std::runtime_error("Could not compress the TIFF image data");
    }
    compressed.resize(length);
    return compressed;
}

// A big-endian RGB TIFF of the image in Deflate strips of at most 256 KiB
// (compressed on the worker threads), the ExtraSamples given and the fields
// from 34377 on after the standard ones.
Bytes strip_tiff(const StripImage& image, double horizontal_ppi, double vertical_ppi,
                 const std::vector<std::uint16_t>& extra_samples, std::vector<Field> tail, const char* too_large) {
    const std::size_t width = image.width;
    const std::size_t height = image.height;
    const std::size_t n = image.channels;
    const std::size_t depth = image.depth;
    const std::uint64_t row_bytes = std::uint64_t{n} * width * (depth / 8);
    // As many whole rows as fit in 256 KiB, and a single row when one alone is larger. The zero
    // test avoids a division by zero for an empty row. A 1000 pixel wide 8-bit RGB image has
    // 3000-byte rows, so 87 rows go into a strip.
    std::size_t rows_per_strip =
        row_bytes > kStripBytes || row_bytes == 0 ? 1 : static_cast<std::size_t>(kStripBytes / row_bytes);
    rows_per_strip = std::max<std::size_t>(1, std::min(rows_per_strip, std::max<std::size_t>(height, 1)));
    // Rounds up: 200 rows at 87 per strip give 3 strips of 87, 87 and 26 rows.
    const std::size_t strips = (height + rows_per_strip - 1) / rows_per_strip;
    // Tasks write to their own slot, so the strips keep their order however the threads finish,
    // and no lock is needed.
    std::vector<Bytes> compressed(strips);
    const int workers = task_workers(strips);
    // One scratch buffer per worker; two tasks on different threads must not share one.
    std::vector<Bytes> buffers(static_cast<std::size_t>(workers));
    run_tasks(strips, workers, [&](std::size_t i, int worker) {
        const std::size_t top = i * rows_per_strip;
        compressed[i] = compressed_strip(image, top, std::min(rows_per_strip, height - top),
                                         buffers[static_cast<std::size_t>(worker)]);
    });
    // Narrows a file position to the 32 bits a TIFF offset has, or throws the caller's sentence.
    const auto limit = [too_large](std::size_t offset) {
        if (offset >= (std::uint64_t{1} << 32)) {
            throw std::runtime_error(too_large);
        }
        return static_cast<std::uint32_t>(offset);
    };
    // Starts with the 8 header bytes and allows one padding byte per strip. Checking this estimate
    // first avoids building a file that cannot be finished.
    std::size_t total = 8;
    for (const Bytes& strip : compressed) {
        total += strip.size() + 1;
    }
    (void)limit(total);
    // Big-endian mark, the number 42 and four zero bytes that are filled with the directory's
    // offset at the end.
    Bytes file{'M', 'M', 0, 42, 0, 0, 0, 0};
    file.reserve(total);
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> counts;
    for (Bytes& strip : compressed) {
        pad_even(file);
        offsets.push_back(limit(file.size()));
        counts.push_back(static_cast<std::uint32_t>(strip.size()));
        file.insert(file.end(), strip.begin(), strip.end());
        // Frees the strip once it is copied, so that the compressed image is not held twice to the
        // end.
        Bytes().swap(strip);
    }

    const std::uint16_t sample_format = depth == 32 ? 3 : 1;
    // TIFF requires ascending tags and nothing sorts them later, so a new field must be pushed at
    // its proper place. `tail` comes after 339 and must itself be ascending.
    std::vector<Field> fields;
    fields.push_back(longs(254, {0}));
    fields.push_back(longs(256, {static_cast<std::uint32_t>(width)}));
    fields.push_back(longs(257, {static_cast<std::uint32_t>(height)}));
    fields.push_back(shorts(258, std::vector<std::uint16_t>(n, static_cast<std::uint16_t>(depth))));
    fields.push_back(shorts(259, {8}));
    fields.push_back(shorts(262, {2}));
    fields.push_back(longs(273, offsets));
    fields.push_back(shorts(277, {static_cast<std::uint16_t>(n)}));
    fields.push_back(longs(278, {static_cast<std::uint32_t>(rows_per_strip)}));
    fields.push_back(longs(279, counts));
    fields.push_back(rational(282, horizontal_ppi));
    fields.push_back(rational(283, vertical_ppi));
    fields.push_back(shorts(284, {1}));
    fields.push_back(shorts(296, {2}));
    // Tag 317 announces horizontal differencing, which compressed_strip applies at these two
    // depths.
    if (depth == 8 || depth == 16) {
        fields.push_back(shorts(317, {2}));
    }
    if (!extra_samples.empty()) {
        fields.push_back(shorts(338, extra_samples));
    }
    fields.push_back(shorts(339, std::vector<std::uint16_t>(n, sample_format)));
    for (Field& field : tail) {
        fields.push_back(std::move(field));
    }

    // The entries are gathered apart because long values go into the file first, and their offsets
    // are known only as they are appended.
    Bytes entries;
    for (Field& f : fields) {
        entries.push_back(static_cast<std::uint8_t>(f.tag >> 8));
        entries.push_back(static_cast<std::uint8_t>(f.tag & 0xff));
        entries.push_back(static_cast<std::uint8_t>(f.type >> 8));
        entries.push_back(static_cast<std::uint8_t>(f.type & 0xff));
        append_u32(entries, f.count);
        if (f.value.size() > 4) {
            pad_even(file);
            // Clamping merely avoids a wrapped offset. The file only grows from here, so a clamped
            // one is followed by the size check that throws.
            append_u32(entries, static_cast<std::uint32_t>(std::min<std::size_t>(file.size(), UINT32_MAX)));
            file.insert(file.end(), f.value.begin(), f.value.end());
        } else {
            // Values of up to four bytes sit in the entry itself, aligned to the left: the SHORT 8
            // is stored as 00 08 00 00.
            f.value.resize(4, 0);
            entries.insert(entries.end(), f.value.begin(), f.value.end());
        }
    }
    pad_even(file);
    const std::uint32_t directory = limit(file.size());
    file.push_back(static_cast<std::uint8_t>(fields.size() >> 8));
    file.push_back(static_cast<std::uint8_t>(fields.size() & 0xff));
    file.insert(file.end(), entries.begin(), entries.end());
    // A zero offset to the next directory ends the chain, as the file has one directory.
    append_u32(file, 0);
    (void)limit(file.size());
    // Fills in the header's placeholder now that the directory's position is known.
    for (int i = 0; i < 4; ++i) {
        file[4 + i] = static_cast<std::uint8_t>(directory >> (24 - 8 * i));
    }
    return file;
}

}  // namespace

PsdParts split_psd(std::span<const std::uint8_t> file) {
    BigEndianReader reader(file);
    PsdParts parts;
    parts.header = read_header(reader);
    // Rejecting PSB here is what lets the lengths below be read as 32-bit numbers.
    if (parts.header.psb || parts.header.color_mode != 3) {
        throw std::runtime_error(kRgbOnly);
    }
    (void)read_bytes(reader, reader.read_u32());
    parts.image_resources = read_bytes(reader, reader.read_u32());
    const std::uint32_t section_length = reader.read_u32();
    // The section is copied and read through its own reader, so the outer one already stands at
    // the composite image, whatever is left unread inside.
    Bytes section = read_bytes(reader, section_length);
    BigEndianReader inner(section);
    parts.layer_info = read_bytes(inner, inner.read_u32());
    parts.global_mask = read_bytes(inner, inner.read_u32());
    // A block header takes 12 bytes: signature, key and length. Fewer remaining bytes are treated
    // as padding.
    while (inner.remaining() > 11) {
        (void)inner.read_bytes(4);
        const auto key = inner.read_bytes(4);
        const std::uint32_t length = inner.read_u32();
        TaggedPart part{std::string(key.begin(), key.end()), read_bytes(inner, length)};
        parts.tagged.push_back(std::move(part));
        // Blocks are taken as padded to four bytes. The minimum accepts a last block whose padding
        // is absent.
        const std::size_t pad = (4 - length % 4) % 4;
        (void)inner.read_bytes(std::min(pad, inner.remaining()));
    }
    const std::uint16_t compression = reader.read_u16();
    parts.planes = read_flat_image_channels_from(reader, parts.header, compression, nullptr, true, 0);
    return parts;
}

Bytes document_data_blocks(const PsdParts& parts, bool positive_count, bool& merged_transparency) {
    const std::uint16_t depth = parts.header.depth;
    // The layer records sit in different places by depth: 16-bit and 32-bit files keep them in a
    // tagged block, other depths in the layer info section. The key found here is also the one
    // written.
    const std::string key = depth == 16 ? "Lr16" : depth == 32 ? "Lr32" : "Layr";
    const Bytes* records = depth == 16 || depth == 32 ? nullptr : &parts.layer_info;
    if (records == nullptr) {
        for (const TaggedPart& part : parts.tagged) {
            if (part.key == key) {
                records = &part.payload;
            }
        }
    }
    // Two bytes are needed for the layer count read next.
    if (records == nullptr || records->size() < 2) {
        throw std::runtime_error("The document has no layers to write");
    }
    // The count is signed. A negative one says that the first extra channel of the composite holds
    // the merged transparency; 0xFFFD means 3 layers with that flag.
    const auto count = static_cast<std::int16_t>(((*records)[0] << 8) | (*records)[1]);
    merged_transparency = count < 0;
    Bytes out;
    if (positive_count && count < 0) {
        // The records belong to `parts`, which is const, so the count is changed in a copy: 0xFFFD
        // becomes 0x0003.
        Bytes copy = *records;
        const auto positive = static_cast<std::uint16_t>(-static_cast<std::int32_t>(count));
        copy[0] = static_cast<std::uint8_t>(positive >> 8);
        copy[1] = static_cast<std::uint8_t>(positive & 0xff);
        put_block(out, key, copy);
    } else {
        put_block(out, key, *records);
    }
    if (!parts.global_mask.empty()) {
        put_block(out, "LMsk", parts.global_mask);
    }
    for (const TaggedPart& part : parts.tagged) {
        // The layer block has been written already and must not appear twice. The size test
        // protects put_block, which reads four key bytes.
        if (part.key != key && part.key.size() == 4) {
            put_block(out, part.key, part.payload);
        }
    }
    return out;
}

// Copies image resources as they stand, without those whose ids are listed below. At the first
// malformed or cut-off entry it stops and returns what it has so far.
std::vector<std::uint8_t> tiff_image_resources(std::span<const std::uint8_t> section) {
    Bytes out;
    std::size_t at = 0;
    // 12 bytes is the smallest resource: signature, id, an empty padded name and a length. `at`
    // does not pass the section's end, so the subtraction cannot wrap.
    while (section.size() - at >= 12) {
        if (std::memcmp(section.data() + at, "8BIM", 4) != 0) {
            break;
        }
        const std::uint16_t id = static_cast<std::uint16_t>((section[at + 4] << 8) | section[at + 5]);
        // The name is a length byte and its characters, padded to an even total: an empty name
        // takes 2 bytes, one of 4 characters takes 6.
        std::size_t name = 1 + section[at + 6];
        name += name % 2;
        const std::size_t length_at = at + 6 + name;
        if (length_at + 4 > section.size()) {
            break;
        }
        const std::size_t length = (std::size_t(section[length_at]) << 24) |
                                   (std::size_t(section[length_at + 1]) << 16) |
                                   (std::size_t(section[length_at + 2]) << 8) | std::size_t(section[length_at + 3]);
        const std::size_t padded = length + length % 2;
        // Compared by subtraction against what is left, after the check above has made sure that
        // the length field itself fits.
        if (padded > section.size() - (length_at + 4)) {
            break;
        }
        const std::size_t end = length_at + 4 + padded;
        // 1039 is the ICC profile, which write_layered_tiff stores under its own tag from the
        // document's colour state. A copy here could disagree with it.
        if (id != 1028 && id != 1039 && id != 1058 && id != 1059 && id != 1060 && id != 1061) {
            out.insert(out.end(), section.begin() + static_cast<std::ptrdiff_t>(at),
                       section.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    return out;
}

std::vector<std::uint8_t> write_layered_tiff(const Document& document, const LayeredTiffWriteOptions& options) {
    WriteOptions write;
    // split_psd accepts RGB files that are not PSB, so both options must be off.
    write.psb = false;
    write.keep_source_color_mode = false;
    write.progress = options.progress;
    const Bytes psd = DocumentIo::write_layered_rgb8(document, std::move(write));
    const PsdParts parts = split_psd(psd);
    const std::size_t n = parts.planes.size();
    // Three planes are the least an RGB image needs, and the upper bound limits the samples per
    // pixel.
    if (n < 3 || n > 64) {
        throw std::runtime_error(kRgbOnly);
    }
    bool merged_transparency = false;
    Bytes layer_data(reinterpret_cast<const std::uint8_t*>("Adobe Photoshop Document Data Block"),
                     reinterpret_cast<const std::uint8_t*>("Adobe Photoshop Document Data Block") + 35);
    // The zero byte completes the 36-byte signature that readers compare, including
    // find_layer_data.
    layer_data.push_back(0);
    // The sign of the count is kept in the layer data. The call also sets `merged_transparency`,
    // which the ExtraSamples below depend on, so it has to come first.
    const Bytes blocks = document_data_blocks(parts, false, merged_transparency);
    layer_data.insert(layer_data.end(), blocks.begin(), blocks.end());

    const std::size_t width = parts.header.width;
    const std::size_t depth = parts.header.depth;
    const std::size_t b = depth / 8;
    StripImage image;
    image.width = width;
    image.height = parts.header.height;
    image.channels = n;
    image.depth = depth;
    // Interleaves the separate planes into one row of whole pixels. With 4 channels of 2 bytes,
    // channel 2 of pixel 1 lands at (1 * 4 + 2) * 2 = 12. Worker threads call this at the same
    // time, so it must do no more than read the shared planes. The captured locals live until
    // strip_tiff returns.
    image.row = [&](std::size_t y, std::uint8_t* row) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::uint8_t* plane = parts.planes[k].data() + y * width * b;
            for (std::size_t x = 0; x < width; ++x) {
                std::memcpy(row + (x * n + k) * b, plane + x * b, b);
            }
        }
    };
    const DocumentPrintSettings& print = document.print_settings();
    // Unit 2 is per centimetre and is converted, because strip_tiff declares inches: 118.11
    // becomes about 300.
    const auto dpi = [](double r, std::uint16_t unit) { return unit == 2 ? r * 2.54 : r; };
    std::vector<std::uint16_t> extra;
    if (n >= 4) {
        // One entry per channel beyond RGB: 2 is unassociated alpha, 0 is unspecified. Five
        // channels with merged transparency give 2, 0.
        extra.assign(n - 3, 0);
        extra[0] = merged_transparency ? 2 : 0;
    }
    // Filled in ascending tag order, 34377, 34675, 37724, as strip_tiff appends it unsorted.
    std::vector<Field> tail;
    if (Bytes resources = tiff_image_resources(parts.image_resources); !resources.empty()) {
        tail.push_back(raw(34377, kByte, std::move(resources)));
    }
    if (!document.color_state().icc_profile.empty()) {
        tail.push_back(raw(34675, kUndefined, document.color_state().icc_profile));
    }
    tail.push_back(raw(37724, kUndefined, std::move(layer_data)));
    return strip_tiff(image, dpi(print.horizontal_resolution, print.horizontal_resolution_unit),
                      dpi(print.vertical_resolution, print.vertical_resolution_unit), extra, std::move(tail),
                      kTooLarge);
}

// The row callback must deliver interleaved big-endian samples and allow calls from several
// threads, since strips are compressed in parallel.
std::vector<std::uint8_t> write_flat_tiff(const StripImage& image, double horizontal_ppi, double vertical_ppi) {
    if ((image.channels != 3 && image.channels != 4) ||
        (image.depth != 8 && image.depth != 16 && image.depth != 32)) {
        throw std::invalid_argument("A flat TIFF holds RGB or RGBA samples of 8, 16 or 32 bits");
    }
    std::vector<std::uint16_t> extra;
    if (image.channels == 4) {
        // The fourth channel is declared as unassociated alpha, so the colour samples must not be
        // premultiplied.
        extra.push_back(2);
    }
    return strip_tiff(image, horizontal_ppi, vertical_ppi, extra, {}, kFlatTooLarge);
}

void write_layered_tiff_file(const Document& document, const std::filesystem::path& path,
                             const LayeredTiffWriteOptions& options) {
    // The whole file is built in memory first, so an error while composing it leaves the target
    // path untouched.
    const Bytes bytes = write_layered_tiff(document, options);
    write_file_bytes_atomically(path, std::as_bytes(std::span(bytes)), "Could not open the TIFF file for writing",
                                "Could not write the TIFF file");
}

}  // namespace velmor::psd
