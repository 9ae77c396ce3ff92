/*
 * Finds, decodes and replaces entries in a stream held in memory. The numeric accessors all get
 * their bytes from value_bytes, which checks type, index and length before anything is loaded;
 * signed_value decodes the integer types, and unsigned_value and real_value build on it. The
 * setters encode a value and pass it to replace_entry, which clears the tag and appends the new
 * entry. Both directions use the stream's current `big_endian`, so changing that flag while
 * entries exist changes how their bytes are read.
 */
#include "formats/metadata/tiff_stream.h"

#include "formats/metadata/tiff_byte_order_p.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmor::metadata {

using detail::load_u16;
using detail::load_u32;
using detail::load_u64;

// A size of 0 is how the reader, the accessors and the writer recognise a type they cannot handle,
// so a new type has to be added here before any of them accepts it.
std::size_t tiff_type_size(std::uint16_t type) noexcept {
    switch (type) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffSByte:
    case kTiffUndefined:
        return 1;
    case kTiffShort:
    case kTiffSShort:
        return 2;
    case kTiffLong:
    case kTiffSLong:
    case kTiffFloat:
    case kTiffIfd:
        return 4;
    case kTiffRational:
    case kTiffSRational:
    case kTiffDouble:
        return 8;
    default:
        return 0;
    }
}

const TiffEntry* TiffIfd::find(std::uint16_t tag) const noexcept {
    // The result points into `entries` and is no longer valid once entries are added or erased.
    const auto it = std::find_if(entries.begin(), entries.end(), [tag](const TiffEntry& e) { return e.tag == tag; });
    return it == entries.end() ? nullptr : &*it;
}

TiffEntry* TiffIfd::find(std::uint16_t tag) noexcept {
    // std::as_const selects the const overload; without it the call would recurse into itself.
    // Casting const away is allowed because this object is not const.
    return const_cast<TiffEntry*>(std::as_const(*this).find(tag));
}

void TiffIfd::erase(std::uint16_t tag) {
    std::erase_if(entries, [tag](const TiffEntry& e) { return e.tag == tag; });
}

const TiffIfd* TiffStream::find(IfdKind kind) const noexcept {
    const auto it = std::find_if(ifds.begin(), ifds.end(), [kind](const TiffIfd& d) { return d.kind == kind; });
    return it == ifds.end() ? nullptr : &*it;
}

TiffIfd* TiffStream::find(IfdKind kind) noexcept {
    return const_cast<TiffIfd*>(std::as_const(*this).find(kind));
}

TiffIfd& TiffStream::find_or_add(IfdKind kind) {
    if (TiffIfd* found = find(kind)) {
        return *found;
    }
    ifds.push_back(TiffIfd{kind, {}});
    return ifds.back();
}

namespace {

// The bytes of value `index`, or null when the count or the data is too short.
const std::uint8_t* value_bytes(const TiffEntry& entry, std::uint32_t index) noexcept {
    const std::uint64_t size = tiff_type_size(entry.type);
    // The count and the data length are tested separately because an entry's fields can be set
    // independently. Index 2 of a SHORT needs 6 bytes, so with only 4 the result is null even if
    // the count says 3. The 64-bit arithmetic keeps the largest index from wrapping.
    if (size == 0 || index >= entry.count || (std::uint64_t{index} + 1) * size > entry.data.size()) {
        return nullptr;
    }
    return entry.data.data() + index * size;
}

}  // namespace

// A 64-bit result holds the full range of both LONG and SLONG: the bytes FF FF FF FF give
// 4294967295 for the first and -1 for the second.
std::optional<std::int64_t> TiffStream::signed_value(const TiffEntry& entry, std::uint32_t index) const noexcept {
    const std::uint8_t* p = value_bytes(entry, index);
    if (p == nullptr) {
        return std::nullopt;
    }
    switch (entry.type) {
    case kTiffByte:
    case kTiffUndefined:
        return p[0];
    case kTiffShort:
        return load_u16(p, big_endian);
    case kTiffLong:
    case kTiffIfd:
        return load_u32(p, big_endian);
    case kTiffSByte:
        return static_cast<std::int8_t>(p[0]);
    case kTiffSShort:
        // The cast to the signed type of the same width must come before the widening, or negative
        // values would come out as large positive ones.
        return static_cast<std::int16_t>(load_u16(p, big_endian));
    case kTiffSLong:
        return static_cast<std::int32_t>(load_u32(p, big_endian));
    // ASCII, rationals and floating-point types end here even when their bytes are present.
    default:
        return std::nullopt;
    }
}

std::optional<std::uint32_t> TiffStream::unsigned_value(const TiffEntry& entry, std::uint32_t index) const noexcept {
    const std::optional<std::int64_t> value = signed_value(entry, index);
    if (!value || *value < 0) {
        return std::nullopt;
    }
    // Nothing is lost in the narrowing: the widest integer type has 4 bytes, and negative values
    // were rejected above.
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::pair<std::int64_t, std::int64_t>> TiffStream::rational_value(const TiffEntry& entry,
                                                                                std::uint32_t index) const noexcept {
    // The type is checked first because a DOUBLE also has 8 bytes and would pass value_bytes.
    if (entry.type != kTiffRational && entry.type != kTiffSRational) {
        return std::nullopt;
    }
    const std::uint8_t* p = value_bytes(entry, index);
    if (p == nullptr) {
        return std::nullopt;
    }
    const std::uint32_t numerator = load_u32(p, big_endian);
    const std::uint32_t denominator = load_u32(p + 4, big_endian);
    // Each half gets its sign before it is widened; otherwise -1/3 would be returned as
    // 4294967295/3.
    if (entry.type == kTiffSRational) {
        return std::pair<std::int64_t, std::int64_t>{static_cast<std::int32_t>(numerator),
                                                     static_cast<std::int32_t>(denominator)};
    }
    return std::pair<std::int64_t, std::int64_t>{numerator, denominator};
}

std::optional<double> TiffStream::real_value(const TiffEntry& entry, std::uint32_t index) const noexcept {
    switch (entry.type) {
    case kTiffRational:
    case kTiffSRational: {
        const auto rational = rational_value(entry, index);
        if (!rational || rational->second == 0) {
            return std::nullopt;
        }
        return static_cast<double>(rational->first) / static_cast<double>(rational->second);
    }
    case kTiffFloat: {
        const std::uint8_t* p = value_bytes(entry, index);
        if (p == nullptr) {
            return std::nullopt;
        }
        // The load has already settled the byte order, so the integer's bits are the float's bits
        // and only need reinterpreting.
        return static_cast<double>(std::bit_cast<float>(load_u32(p, big_endian)));
    }
    case kTiffDouble: {
        const std::uint8_t* p = value_bytes(entry, index);
        if (p == nullptr) {
            return std::nullopt;
        }
        return std::bit_cast<double>(load_u64(p, big_endian));
    }
    default: {
        const auto value = signed_value(entry, index);
        // A double represents every 32-bit integer exactly, so this conversion does not round.
        return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
    }
    }
}

std::string TiffStream::string_value(const TiffEntry& entry) const {
    std::string text;
    auto piece_start = entry.data.begin();
    // Appends the bytes from `piece_start` up to `piece_end`. Empty pieces are skipped, so
    // repeated or trailing zero bytes add no separators: "A", 0, 0, "B", 0 becomes "A; B".
    const auto take = [&](auto piece_end) {
        if (piece_end == piece_start) {
            return;
        }
        if (!text.empty()) {
            text += "; ";
        }
        text.append(piece_start, piece_end);
    };
    for (auto it = entry.data.begin(); it != entry.data.end(); ++it) {
        if (*it == 0) {
            take(it);
            piece_start = std::next(it);
        }
    }
    // Picks up a last piece that has no zero byte after it; when the data ends in zero the piece
    // is empty and nothing is added.
    take(entry.data.end());
    // Only the end of the joined text is trimmed, so a space before an inner separator stays: "A
    // ", 0, "B " becomes "A ; B".
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    return text;
}

namespace {

void replace_entry(TiffStream& stream, IfdKind kind, TiffEntry entry) {
    TiffIfd& ifd = stream.find_or_add(kind);
    // All old entries must go, since find returns the first match and a leftover would hide the
    // new one. The new entry is not placed in tag order; the writer sorts.
    ifd.erase(entry.tag);
    ifd.entries.push_back(std::move(entry));
}

}  // namespace

void TiffStream::set_ascii(IfdKind kind, std::uint16_t tag, std::string_view text) {
    // The count includes the closing zero byte: "Hi" is stored with count 3, and empty text with
    // count 1. A zero byte inside the text is kept, and string_value will split there.
    TiffEntry entry{tag, kTiffAscii, static_cast<std::uint32_t>(text.size() + 1), {}};
    entry.data.assign(text.begin(), text.end());
    entry.data.push_back(0);
    replace_entry(*this, kind, std::move(entry));
}

void TiffStream::set_short(IfdKind kind, std::uint16_t tag, std::uint16_t value) {
    TiffEntry entry{tag, kTiffShort, 1, std::vector<std::uint8_t>(2)};
    detail::store_u16(entry.data.data(), value, big_endian);
    replace_entry(*this, kind, std::move(entry));
}

void TiffStream::set_long(IfdKind kind, std::uint16_t tag, std::uint32_t value) {
    TiffEntry entry{tag, kTiffLong, 1, std::vector<std::uint8_t>(4)};
    detail::store_u32(entry.data.data(), value, big_endian);
    replace_entry(*this, kind, std::move(entry));
}

void TiffStream::set_rational(IfdKind kind, std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) {
    TiffEntry entry{tag, kTiffRational, 1, std::vector<std::uint8_t>(8)};
    // The numerator takes the first four bytes, the order in which rational_value reads them back.
    detail::store_u32(entry.data.data(), numerator, big_endian);
    detail::store_u32(entry.data.data() + 4, denominator, big_endian);
    replace_entry(*this, kind, std::move(entry));
}

void TiffStream::set_undefined(IfdKind kind, std::uint16_t tag, std::span<const std::uint8_t> bytes) {
    // The bytes are copied before the old entry is erased, so the span may refer to the very entry
    // being replaced. An empty span gives an entry with count 0, for which the numeric accessors
    // return nothing.
    TiffEntry entry{tag, kTiffUndefined, static_cast<std::uint32_t>(bytes.size()), {bytes.begin(), bytes.end()}};
    replace_entry(*this, kind, std::move(entry));
}

}  // namespace velmor::metadata
