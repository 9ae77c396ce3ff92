#pragma once

// The directory structure of a TIFF stream (an EXIF block is a small one):
// directories of tagged entries whose values stay the stream's own bytes, in
// its own byte order, so a stream is read, edited entry by entry and written
// back without the tags being understood. Plain values: copying is deep, a
// stream may be read from several threads but is not synchronised for
// writing. Nothing here throws but std::bad_alloc.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::metadata {

// The TIFF field types 1 to 13 and their sizes; 0 for any other number.
[[nodiscard]] std::size_t tiff_type_size(std::uint16_t type) noexcept;

inline constexpr std::uint16_t kTiffByte = 1;
inline constexpr std::uint16_t kTiffAscii = 2;
inline constexpr std::uint16_t kTiffShort = 3;
inline constexpr std::uint16_t kTiffLong = 4;
inline constexpr std::uint16_t kTiffRational = 5;
inline constexpr std::uint16_t kTiffSByte = 6;
inline constexpr std::uint16_t kTiffUndefined = 7;
inline constexpr std::uint16_t kTiffSShort = 8;
inline constexpr std::uint16_t kTiffSLong = 9;
inline constexpr std::uint16_t kTiffSRational = 10;
inline constexpr std::uint16_t kTiffFloat = 11;
inline constexpr std::uint16_t kTiffDouble = 12;
inline constexpr std::uint16_t kTiffIfd = 13;

struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;         // as stored in the directory
    std::vector<std::uint8_t> data;  // the value bytes in the stream's byte order

    friend bool operator==(const TiffEntry&, const TiffEntry&) = default;
};

enum class IfdKind : std::uint8_t {
    ifd0 = 0,     // the primary image; points to the Exif and GPS directories
    ifd1 = 1,     // linked after IFD0: the thumbnail
    exif = 2,
    gps = 3,
    interop = 4,  // reached from the Exif directory
    sub_ifd = 5,  // listed by tag 330
    page = 6,     // a further directory of the chain after IFD1
};

struct TiffIfd {
    IfdKind kind = IfdKind::ifd0;
    std::vector<TiffEntry> entries;  // in directory order as read or appended

    // The first entry with the tag, or null.
    [[nodiscard]] const TiffEntry* find(std::uint16_t tag) const noexcept;
    [[nodiscard]] TiffEntry* find(std::uint16_t tag) noexcept;
    // Removes every entry with the tag; the others keep their order.
    void erase(std::uint16_t tag);

    friend bool operator==(const TiffIfd&, const TiffIfd&) = default;
};

// A default stream is little-endian, empty and undamaged. Nothing enforces
// uniqueness of kinds or tags; every lookup takes the first.
struct TiffStream {
    bool big_endian = false;  // "MM"; false for "II"
    std::vector<TiffIfd> ifds;
    std::vector<std::uint8_t> thumbnail;  // the JPEG bytes referenced by IFD1
    bool damaged = false;                 // the parser skipped something or reached a limit

    // The first directory of the kind, or null.
    [[nodiscard]] const TiffIfd* find(IfdKind kind) const noexcept;
    [[nodiscard]] TiffIfd* find(IfdKind kind) noexcept;
    // The first directory of the kind, appended empty at the end when there is
    // none; appending invalidates references to the other directories.
    TiffIfd& find_or_add(IfdKind kind);

    // Value `index` of the entry in the stream's byte order; empty when the
    // index is not below the count, the data is too short or the type does not
    // fit. Integer types give their value (signed ones only when not
    // negative); UNDEFINED and IFD count as unsigned.
    [[nodiscard]] std::optional<std::uint32_t> unsigned_value(const TiffEntry& entry,
                                                              std::uint32_t index = 0) const noexcept;
    // Integer types, the signed ones sign-extended.
    [[nodiscard]] std::optional<std::int64_t> signed_value(const TiffEntry& entry,
                                                           std::uint32_t index = 0) const noexcept;
    // RATIONAL and SRATIONAL as (numerator, denominator); a zero denominator stays.
    [[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> rational_value(
        const TiffEntry& entry, std::uint32_t index = 0) const noexcept;
    // Rationals divided (nothing for a zero denominator), FLOAT and DOUBLE,
    // and every integer type.
    [[nodiscard]] std::optional<double> real_value(const TiffEntry& entry, std::uint32_t index = 0) const noexcept;
    // The data whatever the type: the pieces between zero bytes joined with
    // "; ", trailing spaces and tabs removed; bytes are not converted.
    [[nodiscard]] std::string string_value(const TiffEntry& entry) const;

    // Each replaces every entry of the tag in the first directory of the kind
    // (added when missing) by one entry appended at the end of it.
    void set_ascii(IfdKind kind, std::uint16_t tag, std::string_view text);
    void set_short(IfdKind kind, std::uint16_t tag, std::uint16_t value);
    void set_long(IfdKind kind, std::uint16_t tag, std::uint32_t value);
    void set_rational(IfdKind kind, std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator);
    void set_undefined(IfdKind kind, std::uint16_t tag, std::span<const std::uint8_t> bytes);

    friend bool operator==(const TiffStream&, const TiffStream&) = default;
};

struct TiffParseOptions {
    bool all_pages = false;  // follow the chain after IFD1, each directory as `page`
    bool sub_ifds = false;   // read the directories listed by tag 330, as `sub_ifd`
};

// The directories of a TIFF stream, in the order IFD0, Exif, Interop, GPS,
// SubIFDs, IFD1, pages (SubIFDs follow the directory that lists them and its
// own Exif, Interop and GPS). No result for fewer than 8 bytes, a bad
// byte-order mark, a bad magic number or when no directory could be read.
// Every other fault drops the directory or entry concerned and sets
// `damaged`: at most 64 directories, 2048 entries each, 16 SubIFDs per
// directory, each directory offset read once, and 64 MiB of values copied for
// the whole stream. The result does not refer to `bytes`. Never throws but
// std::bad_alloc.
[[nodiscard]] std::optional<TiffStream> parse_tiff(std::span<const std::uint8_t> bytes,
                                                   TiffParseOptions options = {});

// The bytes of a metadata-only TIFF block: the header, IFD0, then the first
// Exif, Interop and GPS directories that hold entries, IFD1 and its thumbnail
// when the stream has thumbnail bytes. Entries are written in ascending tag
// order, values longer than 4 bytes after their directory at even offsets.
// Strip and tile tags, SubIFDs (tag 330 and the directories), pages, second
// directories of a kind and entries of an unknown type are not written; the
// pointer tags 34665, 34853, 40965, 513 and 514 are written afresh. Throws
// std::length_error only when a value would lie beyond the 4 GiB that TIFF
// offsets reach (a stream read by parse_tiff never does).
[[nodiscard]] std::vector<std::uint8_t> write_tiff(const TiffStream& stream);

// Tags that describe the image structure of a TIFF file, or blocks that a TIFF
// writer produces itself (XMP, IPTC, Photoshop settings, ICC profile, image
// source data).
[[nodiscard]] bool is_tiff_structure_tag(std::uint16_t tag) noexcept;

}  // namespace velmor::metadata
