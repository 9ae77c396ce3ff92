// Tag names, privacy classes and the display texts of EXIF values, from
// entries made the way cameras store them.

#include "formats/metadata/exif_tag_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

// Writes the lowest byte first: 0x1234 with size 2 becomes 34 12. The size may be at most 8, since
// a larger shift would exceed the 64-bit value.
void put(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A little-endian entry of integers (SHORT, LONG, BYTE, ...).
TiffEntry numbers(std::uint16_t tag, std::uint16_t type, std::initializer_list<std::int64_t> values) {
    // The count is in values and not in bytes: three SHORTs give count 3 and six data bytes.
    TiffEntry entry{tag, type, static_cast<std::uint32_t>(values.size()), {}};
    for (const std::int64_t v : values) {
        // The cast keeps the two's complement bits, and put() then stores as many low bytes as the
        // type is wide.
        put(entry.data, static_cast<std::uint64_t>(v), tiff_type_size(type));
    }
    return entry;
}

// A RATIONAL (or SRATIONAL) entry from numerator, denominator pairs.
TiffEntry rationals(std::uint16_t tag, std::initializer_list<std::pair<std::int64_t, std::int64_t>> values,
                    std::uint16_t type = kTiffRational) {
    // The count is in fractions, each of which takes eight bytes of data.
    TiffEntry entry{tag, type, static_cast<std::uint32_t>(values.size()), {}};
    for (const auto& [n, d] : values) {
        // A numerator of -2 is stored as FE FF FF FF, which reads as -2 again when the type is
        // kTiffSRational.
        put(entry.data, static_cast<std::uint64_t>(n), 4);
        put(entry.data, static_cast<std::uint64_t>(d), 4);
    }
    return entry;
}

// Count equals the byte length, so this fits the one-byte types alone. Text with zero bytes has to
// come in as std::string with an explicit length, because a plain literal would end at the first
// zero.
TiffEntry bytes(std::uint16_t tag, std::uint16_t type, const std::string& data) {
    return TiffEntry{tag, type, static_cast<std::uint32_t>(data.size()), {data.begin(), data.end()}};
}

TEST(ExifTagCatalog, NamesAndPrivacyByDirectoryKind) {
    struct Case {
        IfdKind kind;
        std::uint16_t tag;
        const char* name;
        MetadataPrivacy privacy;
    };
    // Tag numbers mean different things in different directories: 1 is GPSLatitudeRef in GPS,
    // InteroperabilityIndex in Interop and unknown in IFD0. Unknown tags show their number in four
    // hex digits, so 200 becomes 0x00C8. In the GPS directory even an unknown tag counts as
    // location, so its privacy class does not depend on the name being known.
    const Case cases[] = {
        {IfdKind::ifd0, 0xABCD, "Tag 0xABCD", MetadataPrivacy::none},
        {IfdKind::gps, 1, "GPSLatitudeRef", MetadataPrivacy::location},
        {IfdKind::interop, 1, "InteroperabilityIndex", MetadataPrivacy::none},
        {IfdKind::ifd0, 1, "Tag 0x0001", MetadataPrivacy::none},
        {IfdKind::gps, 200, "Tag 0x00C8", MetadataPrivacy::location},
        {IfdKind::exif, 42033, "BodySerialNumber", MetadataPrivacy::deviceIdentity},
        {IfdKind::ifd0, 42033, "BodySerialNumber", MetadataPrivacy::deviceIdentity},  // image and Exif tags together
        {IfdKind::ifd1, 513, "JPEGInterchangeFormat", MetadataPrivacy::hiddenImage},
        {IfdKind::ifd0, 315, "Artist", MetadataPrivacy::personal},
        {IfdKind::ifd0, 52545, "C2PA", MetadataPrivacy::provenance},
        {IfdKind::exif, 36867, "DateTimeOriginal", MetadataPrivacy::timestamp},
        {IfdKind::exif, 33422, "CFAPattern", MetadataPrivacy::none},
        {IfdKind::exif, 41730, "CFAPattern", MetadataPrivacy::none},
        {IfdKind::interop, 271, "Tag 0x010F", MetadataPrivacy::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exif_tag_display_name(c.kind, c.tag), c.name) << c.tag;
        EXPECT_EQ(exif_tag_privacy(c.kind, c.tag), c.privacy) << c.tag;
    }
    // The last pair uses a value outside the named kinds, which gets the plain label IFD.
    const std::pair<IfdKind, const char*> labels[] = {
        {IfdKind::ifd0, "IFD0"},       {IfdKind::ifd1, "IFD1 (thumbnail)"}, {IfdKind::exif, "Exif"},
        {IfdKind::gps, "GPS"},         {IfdKind::interop, "Interop"},       {IfdKind::sub_ifd, "SubIFD"},
        {IfdKind::page, "Page IFD"},   {static_cast<IfdKind>(9), "IFD"},
    };
    for (const auto& [kind, label] : labels) {
        EXPECT_EQ(ifd_kind_label(kind), label);
    }
}

// The name display accepts image tags and Exif tags in either directory, but the search by name
// does not. That decides CFAPattern, which exists twice: IFD0 gives 33422 and Exif gives 41730.
TEST(ExifTagCatalog, TagsByNameSearchTheOneTableOfTheKind) {
    EXPECT_EQ(exif_tag_by_name(IfdKind::ifd0, "Orientation"), 274);
    EXPECT_EQ(exif_tag_by_name(IfdKind::ifd0, "CFAPattern"), 33422);
    EXPECT_EQ(exif_tag_by_name(IfdKind::exif, "CFAPattern"), 41730);
    EXPECT_EQ(exif_tag_by_name(IfdKind::exif, "Orientation"), std::nullopt);  // an image tag
    EXPECT_EQ(exif_tag_by_name(IfdKind::gps, "GPSLatitudeRef"), 1);
    EXPECT_EQ(exif_tag_by_name(IfdKind::interop, "RelatedImageWidth"), 4097);
    // The search is case-sensitive, so the lower-case spelling finds nothing.
    for (const IfdKind kind : {IfdKind::ifd0, IfdKind::exif, IfdKind::gps, IfdKind::interop, IfdKind::ifd1}) {
        EXPECT_EQ(exif_tag_by_name(kind, "cfapattern"), std::nullopt);
    }
    // The thumbnail and page directories give no result even for a name that IFD0 knows.
    EXPECT_EQ(exif_tag_by_name(IfdKind::ifd1, "Orientation"), std::nullopt);
    EXPECT_EQ(exif_tag_by_name(IfdKind::page, "Orientation"), std::nullopt);
}

TEST(ExifTagCatalog, DecimalGpsPositionAndAltitude) {
    // The order of the entries matters here, because the later steps replace them by index: 0 is
    // the latitude reference, 1 the latitude and 4 the altitude reference.
    TiffStream stream;
    TiffIfd gps{IfdKind::gps, {}};
    gps.entries.push_back(bytes(1, kTiffAscii, std::string("N\0", 2)));
    gps.entries.push_back(rationals(2, {{48, 1}, {51, 1}, {2950, 100}}));
    gps.entries.push_back(bytes(3, kTiffAscii, std::string("W\0", 2)));
    gps.entries.push_back(rationals(4, {{2, 1}}));  // minutes and seconds missing count as 0
    gps.entries.push_back(numbers(5, kTiffByte, {1}));
    gps.entries.push_back(rationals(6, {{120, 1}}));
    stream.ifds.push_back(gps);
    // Degrees, minutes and seconds add up to 48 + 51/60 + 29.5/3600, about 48.8582. If the
    // position is missing, value_or(0) makes the check fail instead of throwing.
    EXPECT_NEAR(gps_latitude(stream).value_or(0), 48.0 + 51.0 / 60 + 29.5 / 3600, 1e-9);
    // The reference W turns 2 degrees into -2, and altitude reference 1, below sea level, turns
    // 120 into -120.
    EXPECT_DOUBLE_EQ(gps_longitude(stream).value_or(0), -2.0);
    EXPECT_DOUBLE_EQ(gps_altitude(stream).value_or(0), -120.0);

    // The directory was copied into the stream, so the changes are made there and not in gps. S
    // flips the sign of the latitude, and altitude reference 0 makes the altitude positive again.
    stream.ifds[0].entries[0].data[0] = 'S';
    stream.ifds[0].entries[4] = numbers(5, kTiffByte, {0});
    EXPECT_LT(gps_latitude(stream).value_or(0), -48.8);
    EXPECT_DOUBLE_EQ(gps_altitude(stream).value_or(0), 120.0);

    // A zero denominator leaves the degrees without a value. Unlike missing minutes, this does not
    // count as 0: no position is reported at all.
    stream.ifds[0].entries[1] = rationals(2, {{48, 0}});  // no first value
    EXPECT_EQ(gps_latitude(stream), std::nullopt);
    EXPECT_EQ(gps_latitude(TiffStream{}), std::nullopt);
    EXPECT_EQ(gps_altitude(TiffStream{}), std::nullopt);
}

TEST(ExifTagCatalog, DisplayTexts) {
    TiffStream stream;
    struct Case {
        IfdKind kind;
        TiffEntry entry;
        const char* text;
    };
    // A user comment starts with eight bytes naming its character set. The same text follows once
    // in each UTF-16 byte order, and both must read as Hi from one stream, so the stream's byte
    // order alone cannot settle it.
    std::string user_comment_le = std::string("UNICODE\0", 8) + std::string("H\0i\0", 4);
    std::string user_comment_be = std::string("UNICODE\0", 8) + std::string("\0H\0i", 4);
    // The text ends at the zero byte and loses its trailing spaces, so neither "junk" nor the
    // padding may appear.
    std::string ascii_comment = std::string("ASCII\0\0\0", 8) + "note  " + std::string("\0junk", 5);
    // UTF-16 with the low byte first and no character set prefix. The closing zero character is
    // not part of the title.
    const std::string xp_title("T\0i\0t\0\0\0", 8);
    // Some values are converted and not just printed: aperture 3 means 2^(3/2), about f/2.8, and
    // shutter speed 8 means 1/2^8 = 1/256 s. Flash is split into bits: 0x5F is 0x01 fired, 0x06
    // return detected, 0x18 auto and 0x40 red-eye reduction. A code without a name shows as its
    // number, as orientation 9 does, while a value of the wrong type gives an empty text. In lens
    // data, equal ends of a range merge into one number and 0/0 drops the aperture.
    const Case cases[] = {
        {IfdKind::exif, rationals(33434, {{1, 250}}), "1/250 s"},
        {IfdKind::exif, rationals(33434, {{3, 10}}), "0.3 s"},
        {IfdKind::exif, rationals(33434, {{2, 1}}), "2 s"},
        {IfdKind::exif, rationals(33434, {{0, 1}}), "0 s"},
        {IfdKind::exif, rationals(33437, {{28, 10}}), "f/2.8"},
        {IfdKind::exif, rationals(37378, {{3, 1}}), "f/2.8"},
        {IfdKind::exif, rationals(37377, {{8, 1}}), "1/256 s"},
        {IfdKind::exif, rationals(37380, {{-2, 3}}, kTiffSRational), "-0.67 EV"},
        {IfdKind::exif, rationals(37380, {{1, 3}}, kTiffSRational), "+0.33 EV"},
        {IfdKind::exif, rationals(37380, {{0, 1}}, kTiffSRational), "0 EV"},
        {IfdKind::exif, rationals(37386, {{50, 1}}), "50 mm"},
        {IfdKind::exif, numbers(41989, kTiffShort, {75}), "75 mm"},
        {IfdKind::exif, numbers(37385, kTiffShort, {0x19}), "Fired, auto"},
        {IfdKind::exif, numbers(37385, kTiffShort, {0x20}), "No flash function"},
        {IfdKind::exif, numbers(37385, kTiffShort, {0x5F}), "Fired, auto, return detected, red-eye reduction"},
        {IfdKind::exif, numbers(37385, kTiffShort, {0x10}), "No flash, off (suppressed)"},
        {IfdKind::ifd0, numbers(274, kTiffShort, {6}), "Rotate 90 CW"},
        {IfdKind::ifd0, numbers(274, kTiffShort, {9}), "9"},
        {IfdKind::ifd0, bytes(274, kTiffAscii, std::string("6\0", 2)), ""},
        {IfdKind::exif, numbers(34850, kTiffShort, {3}), "Aperture-priority AE"},
        {IfdKind::exif, numbers(37383, kTiffShort, {255}), "Other"},
        {IfdKind::exif, numbers(41992, kTiffShort, {2}), "High"},
        {IfdKind::exif, numbers(41993, kTiffShort, {1}), "Low"},
        {IfdKind::ifd0, numbers(296, kTiffShort, {2}), "inches"},
        {IfdKind::ifd0, rationals(282, {{300, 1}}), "300"},
        {IfdKind::ifd0, bytes(306, kTiffAscii, std::string("2024:03:05 10:11:12\0", 20)), "2024-03-05 10:11:12"},
        {IfdKind::exif, bytes(36881, kTiffAscii, std::string("+02\0", 4)), "+02:00"},
        {IfdKind::exif, bytes(36881, kTiffAscii, std::string("+31\0", 4)), "+31"},
        {IfdKind::exif, bytes(36864, kTiffUndefined, "0230"), "2.3"},
        {IfdKind::exif, bytes(36864, kTiffUndefined, "0221"), "2.21"},
        {IfdKind::exif, bytes(40960, kTiffUndefined, "0100"), "1.0"},
        {IfdKind::exif, bytes(37121, kTiffUndefined, std::string("\1\2\3\0", 4)), "YCbCr-"},
        {IfdKind::exif, bytes(37500, kTiffUndefined, std::string(40, 'x')), "(40 bytes, maker-specific)"},
        {IfdKind::ifd0, bytes(34675, kTiffUndefined, std::string(12, 'x')), "(12 bytes)"},
        {IfdKind::exif, bytes(37510, kTiffUndefined, user_comment_le), "Hi"},
        {IfdKind::exif, bytes(37510, kTiffUndefined, user_comment_be), "Hi"},
        {IfdKind::exif, bytes(37510, kTiffUndefined, ascii_comment), "note"},
        {IfdKind::exif, bytes(37510, kTiffUndefined, "short"), ""},
        {IfdKind::ifd0, bytes(40091, kTiffByte, xp_title), "Tit"},
        {IfdKind::exif, bytes(41728, kTiffUndefined, "\3"), "Digital Camera"},
        {IfdKind::exif, bytes(41729, kTiffUndefined, "\1"), "Directly photographed"},
        {IfdKind::exif, rationals(42034, {{24, 1}, {70, 1}, {28, 10}, {4, 1}}), "24-70 mm f/2.8-4"},
        {IfdKind::exif, rationals(42034, {{50, 1}, {50, 1}, {0, 0}, {0, 0}}), "50 mm"},
        {IfdKind::exif, rationals(42034, {{35, 1}, {35, 1}, {14, 10}, {14, 10}}), "35 mm f/1.4"},
        {IfdKind::gps, bytes(0, kTiffByte, std::string("\2\3\0\0", 4)), "2.3.0.0"},
        {IfdKind::gps, rationals(2, {{48, 1}, {51, 1}, {2950, 100}}), "48 deg 51' 29.5\""},
        {IfdKind::gps, numbers(5, kTiffByte, {1}), "Below sea level"},
        {IfdKind::gps, rationals(6, {{12345, 100}}), "123.45 m"},
        {IfdKind::gps, rationals(7, {{14, 1}, {5, 1}, {712, 100}}), "14:05:07.12 UTC"},
        {IfdKind::gps, bytes(29, kTiffAscii, std::string("2024:03:05\0", 11)), "2024-03-05"},
        {IfdKind::gps, bytes(27, kTiffUndefined, std::string("ASCII\0\0\0GPS", 11)), "GPS"},
        {IfdKind::interop, bytes(1, kTiffAscii, std::string("R98\0", 4)), "R98"},
        {IfdKind::exif, rationals(41486, {{5, 0}}), "5/0"},
        {IfdKind::exif, rationals(41486, {{1, 3}, {2, 3}}), "0.3333 0.6667"},
        {IfdKind::exif, bytes(59932, kTiffUndefined, std::string(300, 'a')), "(300 bytes of binary data)"},
        {IfdKind::exif, bytes(59932, kTiffUndefined, std::string("ab\0", 3)), "ab"},
        {IfdKind::exif, bytes(59932, kTiffUndefined, std::string("a\x01", 2)), "(2 bytes of binary data)"},
    };
    for (const Case& c : cases) {
        // The tag is printed on failure, since the table has many rows and several share a tag.
        EXPECT_EQ(format_exif_value(stream, c.kind, c.entry), c.text) << c.entry.tag;
    }
    // Starts with no values, so the count is 0 until it is set by hand below. It has to match the
    // 20 two-byte values that the loop appends.
    TiffEntry many = numbers(258, kTiffShort, {});
    for (int i = 0; i < 20; ++i) {
        put(many.data, static_cast<std::uint64_t>(i), 2);
    }
    many.count = 20;
    // Sixteen values are shown, 0 to 15, and then the total, which keeps long lists to one short
    // line.
    EXPECT_EQ(format_exif_value(stream, IfdKind::ifd0, many), "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ... (20 values)");
}

TEST(ExifTagCatalog, BigEndianStreamsReadTheSameValues) {
    TiffStream stream;
    stream.big_endian = true;
    // 1 and 125 with the high byte first. Read in the other order, 125 would become 0x7D000000 and
    // the exposure time would be wrong.
    const TiffEntry exposure{33434, kTiffRational, 1, {0, 0, 0, 1, 0, 0, 0, 125}};
    EXPECT_EQ(format_exif_value(stream, IfdKind::exif, exposure), "1/125 s");
}

// A text that does not fit the expected form comes back unchanged, so nothing the file contains is
// lost or half converted.
TEST(ExifTagCatalog, DatesAndOffsetsOnlyInTheirExactForms) {
    // Date and time need all 19 characters: without the seconds even the date part keeps its
    // colons. A letter among the digits also stops the conversion.
    const std::pair<const char*, const char*> dates[] = {
        {"2024:03:05 10:11:12", "2024-03-05 10:11:12"}, {"2024:03:05", "2024-03-05"},
        {"2024:03:05 10:11", "2024:03:05 10:11"},        {"2024-03-05", "2024-03-05"},
        {"20x4:03:05", "20x4:03:05"},                    {"", ""},
    };
    for (const auto& [in, out] : dates) {
        EXPECT_EQ(exif_date_display(in), out) << in;
    }
    // A sign and two digits get ":00" added. A single digit or a missing sign leaves the text as
    // it is.
    const std::pair<const char*, const char*> offsets[] = {
        {"+02", "+02:00"}, {"-05", "-05:00"}, {"+02:00", "+02:00"}, {"+3", "+3"}, {"x02", "x02"},
    };
    for (const auto& [in, out] : offsets) {
        EXPECT_EQ(exif_offset_display(in), out) << in;
    }
}

}  // namespace
}  // namespace velmor::metadata
