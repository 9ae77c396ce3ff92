// The File Info fields merged from XMP, IPTC-IIM and EXIF, and written back
// into all three.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/metadata/file_info_fields.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/metadata_removal.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

namespace velmor::metadata {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Metadata blocks are built in memory with the library's own writers, put into a DocumentFileInfo
// and read back as one merged set of fields. The reading tests settle which block wins for a field
// and how its value is normalized. The writing test goes the other way: it hands apply_fields the
// fields before and after an edit, then parses the blocks again to see what was stored. The
// removal test checks which properties go and which stay.
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kExifNs = "http://ns.adobe.com/exif/1.0/";
constexpr std::string_view kCameraRaw = "http://ns.adobe.com/camera-raw-settings/1.0/";

// Copies the bytes into a new shared, read-only vector, so a later change to the caller's stream
// or packet doesn't reach the info until a new block is assigned.
DocumentFileInfo::Block block(const Bytes& bytes) { return std::make_shared<const Bytes>(bytes); }
DocumentFileInfo::Block block(const std::string& text) { return std::make_shared<const Bytes>(text.begin(), text.end()); }

std::string xmp_with(const std::function<void(XmpPacket&)>& fill) {
    XmpPacket packet;
    fill(packet);
    return serialize_xmp(packet, 0);
}

// Puts all values into record 2, so callers give just the dataset number and its texts; {25, {"x",
// "y"}} stores two values under dataset 25.
Bytes iim_with(std::initializer_list<std::pair<std::uint8_t, std::vector<std::string>>> values) {
    IimBlock iim;
    iim.utf8 = true;
    for (const auto& [number, texts] : values) {
        iim.set_values(2, number, texts);
    }
    return write_iim(iim);
}

// The three title reads differ in the stored digest alone: absent, matching, then not matching.
// XMP keeps the title in the first two. A mismatch means the IIM block changed after the digest
// was taken, so its title B wins.
TEST(FileInfoFields, XmpWinsOverIimUnlessTheDigestSaysTheIimIsNewer) {
    DocumentFileInfo info;
    // The packet holds a title and nothing else, so keywords and date have to come from the IIM
    // block.
    info.xmp = block(xmp_with([](XmpPacket& p) { p.set_lang_alt(kDc, "title", "A"); }));
    const Bytes iim = iim_with({{5, {"B"}}, {25, {"x", "y"}}, {55, {"20240506"}}});
    info.iptc = block(iim);
    FileInfoFields fields = read_fields(info);
    EXPECT_EQ(fields.title, "A");
    EXPECT_EQ(fields.keywords, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(fields.date_created, "2024-05-06");
    info.iptc_digest = iim_digest(iim);
    EXPECT_EQ(read_fields(info).title, "A");
    info.iptc_digest->fill(0);
    EXPECT_EQ(read_fields(info).title, "B");
}

TEST(FileInfoFields, ExifFillsWhatIsMissingAndItsOriginalDateWins) {
    TiffStream stream;
    stream.set_ascii(IfdKind::ifd0, 315, "John; Jane");
    stream.set_ascii(IfdKind::ifd0, 270, "Pier");
    stream.set_ascii(IfdKind::ifd0, 305, "Scanner 2");
    stream.set_ascii(IfdKind::exif, 36867, "2020:01:02 03:04:05");
    stream.set_ascii(IfdKind::exif, 36881, "+01:00");
    DocumentFileInfo info;
    info.exif = block(write_tiff(stream));
    info.xmp = block(xmp_with([](XmpPacket& p) { p.set_simple(kXmp, "CreateDate", "2019-07-07T00:00:00"); }));
    const FileInfoFields fields = read_fields(info);
    // The semicolon doesn't split the text: one EXIF string stays one author.
    EXPECT_EQ(fields.authors, std::vector<std::string>{"John; Jane"});
    EXPECT_EQ(fields.description, "Pier");
    EXPECT_EQ(fields.creator_tool, "Scanner 2");
    // Joined from two tags: the date's colons become hyphens, the blank becomes T, and the offset
    // tag is appended. The XMP date from 2019 loses.
    EXPECT_EQ(fields.create_date, "2020-01-02T03:04:05+01:00");

    // Without the offset the XMP value that names the same moment in more detail stays.
    if (TiffIfd* exif = stream.find(IfdKind::exif)) {
        exif->erase(36881);
    }
    // The erase above changed the stream, not the block made from it earlier, so the block has to
    // be written again.
    info.exif = block(write_tiff(stream));
    info.xmp = block(xmp_with([](XmpPacket& p) { p.set_simple(kXmp, "CreateDate", "2020-01-02T03:04:05.12+01:00"); }));
    EXPECT_EQ(read_fields(info).create_date, "2020-01-02T03:04:05.12+01:00");
}

TEST(FileInfoFields, RatingAndMarkedAreReadStrictly) {
    struct Case {
        const char* rating;
        std::int32_t expected;
    };
    // Covers rounding (4.6 gives 5), clamping at both ends (-3 gives -1, 9 gives 5), and text that
    // isn't a number, which counts as unrated, 0.
    for (const Case& each : {Case{"4.6", 5}, Case{"-3", -1}, Case{"9", 5}, Case{"x", 0}, Case{"2", 2}}) {
        DocumentFileInfo info;
        info.xmp = block(xmp_with([&](XmpPacket& p) { p.set_simple(kXmp, "Rating", each.rating); }));
        EXPECT_EQ(read_fields(info).rating, each.expected) << each.rating;
    }
    DocumentFileInfo info;
    // The value differs from the XMP spelling "True" in case alone, and that is enough for the
    // status to stay unknown.
    info.xmp = block(xmp_with([](XmpPacket& p) { p.set_simple("http://ns.adobe.com/xap/1.0/rights/", "Marked", "TRUE"); }));
    EXPECT_EQ(read_fields(info).copyright_status, CopyrightStatus::unknown);
}

TEST(FileInfoFields, ApplyWritesEveryBlockAndRefreshesTheDigest) {
    TiffStream stream;
    stream.set_ascii(IfdKind::ifd0, 315, "Old");
    DocumentFileInfo info;
    info.exif = block(write_tiff(stream));
    // The old author sits in both EXIF and IIM, and there is no XMP block yet. Applying the edit
    // therefore has to clear two places and create a packet.
    info.iptc = block(iim_with({{80, {"Old"}}, {5, {"Old title"}}}));
    const FileInfoFields before = read_fields(info);
    // Equal fields before and after report that there was nothing to apply.
    EXPECT_FALSE(apply_fields(info, before, before));

    FileInfoFields after = before;
    after.title = "Harbor";
    // Emptying the list must remove the author from every block; a leftover in EXIF or IIM would
    // come back through the merge on the next read.
    after.authors = {};
    after.rating = 3;
    after.date_created = "2024-05-06T10:00:00";
    after.contact_phone = "+44 1";
    after.copyright_url = "https://example.org/rights";
    ASSERT_TRUE(apply_fields(info, before, after));
    EXPECT_EQ(read_fields(info).title, "Harbor");
    EXPECT_TRUE(read_fields(info).authors.empty());
    EXPECT_EQ(read_fields(info).rating, 3);
    EXPECT_EQ(read_fields(info).contact_phone, "+44 1");
    EXPECT_EQ(info.url, "https://example.org/rights");
    const std::optional<TiffStream> exif = parse_tiff(*info.exif);
    ASSERT_TRUE(exif.has_value());
    EXPECT_EQ(exif->find(IfdKind::ifd0)->find(315), nullptr);
    const std::optional<IimBlock> iim = parse_iim(*info.iptc);
    ASSERT_TRUE(iim.has_value());
    EXPECT_TRUE(iim->values(2, 80).empty());
    EXPECT_EQ(iim->value(2, 5), "Harbor");
    // The IIM date dataset takes the day alone, so 2024-05-06T10:00:00 is stored without its time.
    EXPECT_EQ(iim->value(2, 55), "20240506");
    ASSERT_TRUE(info.iptc_digest.has_value());
    // The info started without a digest. It must now match the block just written, or the next
    // read would take the IIM for newer than the XMP.
    EXPECT_EQ(*info.iptc_digest, iim_digest(*info.iptc));

    // Rating 0 removes the property.
    const FileInfoFields rated = read_fields(info);
    FileInfoFields unrated = rated;
    unrated.rating = 0;
    ASSERT_TRUE(apply_fields(info, rated, unrated));
    const std::optional<XmpPacket> packet = parse_xmp(*info.xmp);
    ASSERT_TRUE(packet.has_value());
    EXPECT_EQ(packet->find(kXmp, "Rating"), nullptr);
}

TEST(MetadataRemoval, LocationAndHistoryOnlyWhenPresent) {
    DocumentFileInfo info;
    // Two location properties, one edit setting, and a title that neither removal may touch.
    info.xmp = block(xmp_with([](XmpPacket& p) {
        p.set_simple(kExifNs, "GPSLatitude", "53,48N");
        p.set_simple(kExifNs, "GPSLongitude", "1,33W");
        p.set_simple(kCameraRaw, "Exposure2012", "+0.5");
        p.set_lang_alt(kDc, "title", "Kept");
    }));
    EXPECT_TRUE(remove_location(info));
    // A repeated call finds nothing left and returns false, so the result tells whether something
    // was removed.
    EXPECT_FALSE(remove_location(info));
    EXPECT_TRUE(remove_edit_history(info));
    EXPECT_FALSE(remove_edit_history(info));
    const std::optional<XmpPacket> packet = parse_xmp(*info.xmp);
    ASSERT_TRUE(packet.has_value());
    ASSERT_EQ(packet->properties.size(), 1u);
    EXPECT_EQ(read_fields(info).title, "Kept");

    Document document(2, 2, PixelFormat::rgba8());
    document.color_state().icc_profile = {9};
    document.file_info().icc_note = "note";
    strip_metadata(document, true);
    EXPECT_EQ(document.file_info().xmp, nullptr);
    EXPECT_EQ(document.file_info().icc_note, "note");
    EXPECT_TRUE(document.file_info().stripped);
    // The document is already marked as stripped, yet a second call must still drop the profile
    // and its note, which the flag true had let the note survive.
    strip_metadata(document, false);
    EXPECT_TRUE(document.file_info().icc_note.empty());
    EXPECT_TRUE(document.color_state().icc_profile.empty());
}

}  // namespace
}  // namespace velmor::metadata
