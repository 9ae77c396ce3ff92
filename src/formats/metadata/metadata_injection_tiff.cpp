// Metadata written into a classic TIFF file by appending: new values, new
// Exif and GPS directories and a new first directory go at the end and the
// header points at it, so every offset of the encoded file stays valid.

#include "formats/metadata/metadata_injection_p.h"

#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/metadata/tiff_stream.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

namespace velmor::metadata::detail {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kLargestFile = 4294967281ull;  // 2^32 - 15: a directory still fits below 4 GiB
constexpr std::uint16_t kXmpTag = 700;
constexpr std::uint16_t kIptcTag = 33723;
constexpr std::uint16_t kPhotoshopTag = 34377;
constexpr std::uint16_t kIccTag = 34675;
constexpr std::uint16_t kExifPointer = 34665;
constexpr std::uint16_t kGpsPointer = 34853;
constexpr std::uint16_t kInteropPointer = 40965;

// Tags copied from the first directory of the EXIF block. Orientation (274) and the resolution
// tags (282, 283) are not in the list, so the encoded file's own values stand.
constexpr std::array<std::uint16_t, 16> kTakenOverTags{269, 270, 271, 272, 285, 305, 306, 315, 316, 18246, 33432,
                                                      40091, 40092, 40093, 40094, 40095};

// Reads and appends to one shared buffer in the file's byte order. The buffer must outlive the
// writer, and the readers check no bounds, so callers test offsets first.
class TiffFileWriter {
public:
    // One 12-byte directory entry, already in file byte order. The tag is repeated as a native
    // number so that sorting need not decode the bytes.
    struct Record {
        std::uint16_t tag = 0;
        std::array<std::uint8_t, 12> bytes{};
    };

    TiffFileWriter(Bytes& out, bool big_endian) : out_(out), big_endian_(big_endian) {}

    [[nodiscard]] std::uint16_t u16(std::size_t at) const noexcept {
        return big_endian_ ? static_cast<std::uint16_t>((out_[at] << 8) | out_[at + 1])
                           : static_cast<std::uint16_t>(out_[at] | (out_[at + 1] << 8));
    }
    [[nodiscard]] std::uint32_t u32(std::size_t at) const noexcept {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::uint32_t byte = out_[at + i];
            value |= big_endian_ ? byte << (24 - 8 * i) : byte << (8 * i);
        }
        return value;
    }

    // The target may lie in a local record or in the output buffer; a pointer into the buffer is
    // stale after the next append.
    void put_u16(std::uint8_t* at, std::uint16_t value) const noexcept {
        at[0] = static_cast<std::uint8_t>(big_endian_ ? value >> 8 : value);
        at[1] = static_cast<std::uint8_t>(big_endian_ ? value : value >> 8);
    }
    void put_u32(std::uint8_t* at, std::uint32_t value) const noexcept {
        for (std::size_t i = 0; i < 4; ++i) {
            at[i] = static_cast<std::uint8_t>(big_endian_ ? value >> (24 - 8 * i) : value >> (8 * i));
        }
    }

    // Turns an entry into its record, appending the value when it does not fit in the record. The
    // value bytes must already be in file byte order; the tag, type and count are converted here.
    Record place(const TiffEntry& entry) {
        Record record;
        record.tag = entry.tag;
        put_u16(record.bytes.data(), entry.tag);
        put_u16(record.bytes.data() + 2, entry.type);
        put_u32(record.bytes.data() + 4, entry.count);
        // Values of up to 4 bytes sit at the start of the value field and the rest stays zero: 3
        // bytes fill positions 8 to 10. A 5-byte value in a 1001-byte buffer is padded to offset
        // 1002 and that offset is stored.
        if (entry.data.size() > 4) {
            pad();
            put_u32(record.bytes.data() + 8, static_cast<std::uint32_t>(out_.size()));
            out_.insert(out_.end(), entry.data.begin(), entry.data.end());
        } else {
            std::copy(entry.data.begin(), entry.data.end(), record.bytes.begin() + 8);
        }
        return record;
    }

    std::uint32_t write_directory(std::vector<Record> records, std::uint32_t next) {
        // TIFF wants ascending tags; the stable sort keeps records of equal tag in the order they
        // were given.
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.tag < b.tag; });
        // Padding comes before the position is taken, otherwise the returned offset could point at
        // the pad byte. The directory then takes 2 + 12 * records + 4 bytes, 126 for ten records.
        pad();
        const auto at = static_cast<std::uint32_t>(out_.size());
        std::array<std::uint8_t, 4> number{};
        put_u16(number.data(), static_cast<std::uint16_t>(records.size()));
        out_.insert(out_.end(), number.begin(), number.begin() + 2);
        for (const Record& record : records) {
            out_.insert(out_.end(), record.bytes.begin(), record.bytes.end());
        }
        put_u32(number.data(), next);
        out_.insert(out_.end(), number.begin(), number.end());
        return at;
    }

    [[nodiscard]] bool big_endian() const noexcept { return big_endian_; }

private:
    // TIFF values and directories start on even offsets.
    void pad() {
        if (out_.size() % 2 != 0) {
            out_.push_back(0);
        }
    }

    Bytes& out_;
    bool big_endian_;
};

// The value bytes brought from one byte order to the other, element by element.
void reverse_elements(TiffEntry& entry) {
    std::size_t size = tiff_type_size(entry.type);
    // A rational is two 32-bit numbers, each reversed on its own: 01 00 00 00 02 00 00 00 becomes
    // 00 00 00 01 00 00 00 02. Reversing all 8 bytes would swap numerator and denominator.
    if (entry.type == kTiffRational || entry.type == kTiffSRational) {
        size = 4;
    }
    // Single bytes have no order, and a size of 0 would keep the loop below from advancing.
    if (size <= 1) {
        return;
    }
    for (std::size_t at = 0; at + size <= entry.data.size(); at += size) {
        std::reverse(entry.data.begin() + static_cast<std::ptrdiff_t>(at),
                     entry.data.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
}

// The count is the number of bytes, so the type must be a one-byte type.
TiffEntry bytes_entry(std::uint16_t tag, std::uint16_t type, std::span<const std::uint8_t> data) {
    return TiffEntry{tag, type, static_cast<std::uint32_t>(data.size()), Bytes(data.begin(), data.end())};
}

}  // namespace

// Collects the new entries, merges them with the old first directory, and appends values,
// sub-directories and the merged directory in that order. Input without a classic TIFF header or
// with a truncated first directory comes back unchanged.
std::vector<std::uint8_t> inject_tiff(std::vector<std::uint8_t> bytes, const SaveMetadata& metadata) {
    const std::size_t n = bytes.size();
    if (n < 8 || !((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'))) {
        return bytes;
    }
    const bool big_endian = bytes[0] == 'M';
    // The buffer grows and may move during writing, so old entries are copied from here; it is
    // also the result when the file gets too large.
    const Bytes original = bytes;
    TiffFileWriter writer(bytes, big_endian);
    if (writer.u16(2) != 42) {
        return bytes;
    }
    // Held in 64 bits so that the range checks cannot wrap. With the directory at 8 and 10
    // entries, 8 + 2 + 120 + 4 = 134 bytes must exist.
    const std::uint64_t ifd0 = writer.u32(4);
    if (ifd0 + 2 > n) {
        return bytes;
    }
    const std::uint64_t count = writer.u16(static_cast<std::size_t>(ifd0));
    if (ifd0 + 2 + 12 * count + 4 > n) {
        return bytes;
    }
    // Carried into the new directory, so that later pages stay reachable.
    const std::uint32_t next_directory = writer.u32(static_cast<std::size_t>(ifd0 + 2 + 12 * count));

    std::optional<TiffStream> exif;
    if (!metadata.exif.empty()) {
        exif = parse_tiff(metadata.exif);
    }

    // These old entries are dropped even when no new value follows. The Photoshop tag is missing
    // here on purpose of the merge below: without new IPTC data the file's own resources stay.
    std::set<std::uint16_t> replaced{kXmpTag, kIptcTag, kExifPointer, kIccTag, kGpsPointer};
    std::vector<TiffEntry> added;
    const auto add_entry = [&](TiffEntry entry, bool value_big_endian) {
        if (value_big_endian != big_endian) {
            reverse_elements(entry);
        }
        replaced.insert(entry.tag);
        added.push_back(std::move(entry));
    };

    if (exif) {
        if (const TiffIfd* primary = exif->find(IfdKind::ifd0)) {
            for (const TiffEntry& entry : primary->entries) {
                if (std::find(kTakenOverTags.begin(), kTakenOverTags.end(), entry.tag) != kTakenOverTags.end()) {
                    add_entry(entry, exif->big_endian);
                }
            }
        }
    }
    if (!metadata.xmp.empty()) {
        add_entry(bytes_entry(kXmpTag, kTiffByte,
                              {reinterpret_cast<const std::uint8_t*>(metadata.xmp.data()), metadata.xmp.size()}),
                  big_endian);
    }
    if (!metadata.iptc.empty()) {
        add_entry(bytes_entry(kIptcTag, kTiffUndefined, metadata.iptc), big_endian);
        Bytes block = iptc_irb(metadata);
        // The first Photoshop entry has its resources merged with the new ones; if its range lies
        // outside the file, the new block is used alone.
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t entry = static_cast<std::size_t>(ifd0 + 2 + 12 * i);
            if (writer.u16(entry) != kPhotoshopTag) {
                continue;
            }
            const std::uint64_t length = writer.u32(entry + 4);
            const std::uint64_t offset = length <= 4 ? entry + 8 : writer.u32(entry + 8);
            if (offset + length <= n) {
                std::vector<IrbResource> resources =
                    parse_irb(std::span(original).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
                // The old IPTC data (1028) and its digest (1061) would contradict the new IPTC
                // block.
                std::erase_if(resources, [](const IrbResource& r) { return r.id == 1028 || r.id == 1061; });
                for (IrbResource& resource : parse_irb(block)) {
                    resources.push_back(std::move(resource));
                }
                block = write_irb(resources);
            }
            break;
        }
        add_entry(bytes_entry(kPhotoshopTag, kTiffByte, block), big_endian);
    }
    if (!metadata.icc_profile.empty()) {
        add_entry(bytes_entry(kIccTag, kTiffUndefined, metadata.icc_profile), big_endian);
    }

    std::vector<TiffFileWriter::Record> records;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = static_cast<std::size_t>(ifd0 + 2 + 12 * i);
        TiffFileWriter::Record record;
        record.tag = writer.u16(entry);
        if (replaced.contains(record.tag)) {
            continue;
        }
        // The raw 12 bytes can be reused because no old value moves, so stored offsets still hold.
        std::copy_n(original.begin() + static_cast<std::ptrdiff_t>(entry), 12, record.bytes.begin());
        records.push_back(record);
    }
    for (const TiffEntry& entry : added) {
        records.push_back(writer.place(entry));
    }
    // Appends the values, then the directory, then records a pointer to it, since the offset is
    // known only after writing. A missing or empty directory gets no pointer.
    const auto write_sub_directory = [&](IfdKind kind, std::uint16_t pointer_tag) {
        const TiffIfd* directory = exif ? exif->find(kind) : nullptr;
        if (directory == nullptr) {
            return;
        }
        std::vector<TiffFileWriter::Record> sub;
        for (TiffEntry entry : directory->entries) {
            // The interoperability pointer is an offset within the EXIF block and would be wrong
            // here; an entry of unknown element size cannot be converted between byte orders.
            if (entry.tag == kInteropPointer || tiff_type_size(entry.type) == 0) {
                continue;
            }
            if (exif->big_endian != big_endian) {
                reverse_elements(entry);
            }
            sub.push_back(writer.place(entry));
        }
        if (sub.empty()) {
            return;
        }
        const std::uint32_t offset = writer.write_directory(std::move(sub), 0);
        TiffEntry pointer{pointer_tag, kTiffLong, 1, Bytes(4)};
        writer.put_u32(pointer.data.data(), offset);
        records.push_back(writer.place(pointer));
    };
    write_sub_directory(IfdKind::exif, kExifPointer);
    write_sub_directory(IfdKind::gps, kGpsPointer);

    // Offsets are cut to 32 bits while values are placed. The buffer never shrinks, so any cut
    // offset also trips this test and the result is discarded.
    if (bytes.size() >= kLargestFile) {
        return original;
    }
    const std::uint32_t new_ifd0 = writer.write_directory(std::move(records), next_directory);
    // The header is patched last, and the address is taken after the final append because that may
    // move the buffer.
    writer.put_u32(bytes.data() + 4, new_ifd0);
    return bytes;
}

}  // namespace velmor::metadata::detail
