/*
 * Writes a stream front to back into one growing buffer and fills in offsets once they are known.
 * write_tiff chooses the directories and passes each to IfdWriter::write, which leaves pointer
 * fields at zero and returns their positions in a WrittenIfd. After a child directory is written,
 * patch puts its offset into the parent's field, so a parent has to be written before its
 * children. The same is_dropped test decides whether a directory has content and which of its
 * entries are written.
 */
#include "formats/metadata/tiff_stream.h"

#include "formats/metadata/tiff_byte_order_p.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace velmor::metadata {

namespace {

constexpr std::uint16_t kTagExifIfd = 34665;
constexpr std::uint16_t kTagGpsIfd = 34853;
constexpr std::uint16_t kTagInteropIfd = 40965;
constexpr std::uint16_t kTagThumbnailOffset = 513;
constexpr std::uint16_t kTagThumbnailLength = 514;

// These tags locate and measure image data, which the block does not contain, so copied values
// would point at unrelated bytes.
bool is_strip_or_tile_tag(std::uint16_t tag) noexcept {
    return tag == 273 || tag == 279 || tag == 324 || tag == 325;
}

// Whether the entry is left out of a directory of the kind: the pointers are
// written afresh and strips, tiles and SubIFDs are not written at all.
bool is_dropped(const TiffEntry& entry, IfdKind kind) noexcept {
    if (tiff_type_size(entry.type) == 0 || is_strip_or_tile_tag(entry.tag)) {
        return true;
    }
    // Removing the stored pointers also keeps them from appearing beside the fresh ones that write
    // adds under the same tags.
    switch (kind) {
    case IfdKind::ifd0:
        return entry.tag == 330 || entry.tag == kTagExifIfd || entry.tag == kTagGpsIfd;
    case IfdKind::exif:
        return entry.tag == kTagInteropIfd;
    case IfdKind::ifd1:
        return entry.tag == kTagThumbnailOffset || entry.tag == kTagThumbnailLength;
    default:
        return false;
    }
}

// A directory whose entries would all be dropped counts as empty: an Exif directory holding
// nothing but its Interop pointer is not written.
bool has_content(const TiffIfd* ifd) noexcept {
    return ifd != nullptr &&
           std::any_of(ifd->entries.begin(), ifd->entries.end(),
                       [ifd](const TiffEntry& entry) { return !is_dropped(entry, ifd->kind); });
}

[[nodiscard]] std::uint32_t offset_u32(std::size_t offset) {
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("The EXIF block is too large: its values would lie beyond 4 GiB.");
    }
    return static_cast<std::uint32_t>(offset);
}

// Where a directory and its open fields ended up. These are indexes into the output, not pointers,
// because the buffer may move as it grows.
struct WrittenIfd {
    std::size_t offset = 0;
    std::vector<std::pair<std::uint16_t, std::size_t>> extra_fields;  // tag, position of its value field
    std::size_t next_field = 0;

    // Returns 0 for a tag that was not among the extras. That is never a real field position, as
    // the header is there, so patching it would overwrite the byte-order mark; callers ask only
    // for tags they passed to write.
    [[nodiscard]] std::size_t field_of(std::uint16_t tag) const {
        for (const auto& [extra_tag, position] : extra_fields) {
            if (extra_tag == tag) {
                return position;
            }
        }
        return 0;
    }
};

class IfdWriter {
public:
    IfdWriter(std::vector<std::uint8_t>& out, bool big_endian) : out_(out), big_endian_(big_endian) {}

    // Appends one directory followed by its long values. Each tag in `extra_tags` becomes a LONG
    // field that the caller must patch afterwards.
    WrittenIfd write(const TiffIfd& ifd, std::span<const std::uint16_t> extra_tags) {
        std::vector<const TiffEntry*> entries;
        for (const TiffEntry& entry : ifd.entries) {
            if (!is_dropped(entry, ifd.kind)) {
                entries.push_back(&entry);
            }
        }
        std::vector<TiffEntry> extras;
        extras.reserve(extra_tags.size());
        for (const std::uint16_t tag : extra_tags) {
            extras.push_back(TiffEntry{tag, kTiffLong, 1, std::vector<std::uint8_t>(4, 0)});
        }
        // Pointers into `extras` are taken only once it is complete, since adding an element could
        // move the others.
        for (const TiffEntry& extra : extras) {
            entries.push_back(&extra);
        }
        // TIFF requires ascending tags. The stable sort leaves entries with equal tags in their
        // stored order.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TiffEntry* a, const TiffEntry* b) { return a->tag < b->tag; });

        pad_to_even();
        WrittenIfd written;
        written.offset = out_.size();
        detail::append_u16(out_, static_cast<std::uint16_t>(entries.size()), big_endian_);
        std::vector<std::pair<const TiffEntry*, std::size_t>> out_of_line;
        for (const TiffEntry* entry : entries) {
            detail::append_u16(out_, entry->tag, big_endian_);
            detail::append_u16(out_, entry->type, big_endian_);
            detail::append_u32(out_, entry->count, big_endian_);
            const std::size_t field = out_.size();
            if (entry >= extras.data() && entry < extras.data() + extras.size()) {
                written.extra_fields.emplace_back(entry->tag, field);
            }
            // Short values are left-aligned and padded with zeros: a big-endian SHORT of 5 becomes
            // 00 05 00 00. For a long value the zeros hold the place of its offset.
            std::array<std::uint8_t, 4> inline_value{};
            if (entry->data.size() <= 4) {
                std::copy(entry->data.begin(), entry->data.end(), inline_value.begin());
            } else {
                out_of_line.emplace_back(entry, field);
            }
            out_.insert(out_.end(), inline_value.begin(), inline_value.end());
        }
        written.next_field = out_.size();
        // Zero marks the end of the chain and stays unless the caller patches `next_field`.
        detail::append_u32(out_, 0, big_endian_);
        for (const auto& [entry, field] : out_of_line) {
            pad_to_even();
            // The offset is taken after the padding and before the value is appended. If IFD0 at 8
            // has a single entry of 6 bytes, its value field is at 18, the next-directory field at
            // 22 and the value itself at 26.
            patch(field, out_.size());
            out_.insert(out_.end(), entry->data.begin(), entry->data.end());
        }
        return written;
    }

    // Writes `value` into the four bytes at `field`.
    void patch(std::size_t field, std::size_t value) {
        // The address is worked out afresh on each call because the buffer may have moved. A value
        // above the 32-bit range throws before anything is overwritten.
        detail::store_u32(out_.data() + field, offset_u32(value), big_endian_);
    }

private:
    void pad_to_even() {
        if (out_.size() % 2 != 0) {
            out_.push_back(0);
        }
    }

    // The caller's own buffer: write_tiff also appends to it directly, and offsets count from its
    // start.
    std::vector<std::uint8_t>& out_;
    bool big_endian_;
};

}  // namespace

std::vector<std::uint8_t> write_tiff(const TiffStream& stream) {
    const bool be = stream.big_endian;
    std::vector<std::uint8_t> out;
    out.push_back(be ? 'M' : 'I');
    out.push_back(be ? 'M' : 'I');
    detail::append_u16(out, 42, be);
    // The offset of IFD0 can be fixed in advance: it is written straight after this 8-byte header,
    // and 8 is even, so no padding comes between.
    detail::append_u32(out, 8, be);

    // Stands in when the stream has no IFD0, because the header's offset must lead to a directory
    // and the other pointers need fields to live in.
    const TiffIfd empty_ifd0{IfdKind::ifd0, {}};
    const TiffIfd* ifd0 = stream.find(IfdKind::ifd0);
    const TiffIfd* exif = stream.find(IfdKind::exif);
    const TiffIfd* interop = stream.find(IfdKind::interop);
    const TiffIfd* gps = stream.find(IfdKind::gps);
    const TiffIfd* ifd1 = stream.find(IfdKind::ifd1);
    const bool write_exif = has_content(exif);
    // The only pointer to Interop is in the Exif directory, so it cannot be written without Exif.
    const bool write_interop = write_exif && has_content(interop);
    const bool write_gps = has_content(gps);
    // No content check is needed here, because the two thumbnail fields already give IFD1 entries.
    // Without thumbnail bytes the whole directory is left out.
    const bool write_ifd1 = ifd1 != nullptr && !stream.thumbnail.empty();

    std::vector<std::uint16_t> ifd0_extras;
    if (write_exif) {
        ifd0_extras.push_back(kTagExifIfd);
    }
    if (write_gps) {
        ifd0_extras.push_back(kTagGpsIfd);
    }

    IfdWriter writer(out, be);
    const WrittenIfd written0 = writer.write(ifd0 != nullptr ? *ifd0 : empty_ifd0, ifd0_extras);
    if (write_exif) {
        std::vector<std::uint16_t> exif_extras;
        if (write_interop) {
            exif_extras.push_back(kTagInteropIfd);
        }
        const WrittenIfd written_exif = writer.write(*exif, exif_extras);
        writer.patch(written0.field_of(kTagExifIfd), written_exif.offset);
        if (write_interop) {
            const WrittenIfd written_interop = writer.write(*interop, {});
            writer.patch(written_exif.field_of(kTagInteropIfd), written_interop.offset);
        }
    }
    if (write_gps) {
        const WrittenIfd written_gps = writer.write(*gps, {});
        writer.patch(written0.field_of(kTagGpsIfd), written_gps.offset);
    }
    if (write_ifd1) {
        constexpr std::array<std::uint16_t, 2> thumbnail_tags{kTagThumbnailOffset, kTagThumbnailLength};
        const WrittenIfd written1 = writer.write(*ifd1, thumbnail_tags);
        // IFD1 is reached through the chain, not through a tag, so it is linked by the field after
        // IFD0's entries.
        writer.patch(written0.next_field, written1.offset);
        writer.patch(written1.field_of(kTagThumbnailLength), stream.thumbnail.size());
        // The current size is where the thumbnail will start, so this must come before the insert.
        // The length above goes through the same patch and is held to the same 32-bit limit.
        writer.patch(written1.field_of(kTagThumbnailOffset), out.size());
        out.insert(out.end(), stream.thumbnail.begin(), stream.thumbnail.end());
    }
    return out;
}

// The ranges include both ends, and the switch adds single tags outside them. Tag 256 is in the
// first range; 274 lies between the listed 273 and the range from 277, and 282 just past 281, so
// both give false. write_tiff does not consult this list and drops entries by its own, shorter
// one.
bool is_tiff_structure_tag(std::uint16_t tag) noexcept {
    if ((tag >= 254 && tag <= 259) || (tag >= 262 && tag <= 266) || (tag >= 277 && tag <= 281) ||
        (tag >= 322 && tag <= 325) || (tag >= 338 && tag <= 341)) {
        return true;
    }
    switch (tag) {
    case 273:
    case 284:
    case 292:
    case 293:
    case 317:
    case 320:
    case 330:
    case 347:
    case 529:
    case 530:
    case 532:
    case 700:
    case 33723:
    case 34377:
    case 34675:
    case 37724:
        return true;
    default:
        return false;
    }
}

}  // namespace velmor::metadata
