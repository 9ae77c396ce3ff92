// The save stamp: dates, creator tool, ids and history in the XMP packet;
// software, date, size and resolution in the EXIF block.

#include "formats/metadata/file_info_builder.h"
#include "formats/metadata/file_info_stamp.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

// Runs stamp_file_info_for_save on in-memory DocumentFileInfo values and reads the result back
// through parse_tiff and parse_xmp, so the checks cover the bytes as written. The first test
// stamps one info twice, because the second save must build on the blocks the first one left. The
// second test starts from blocks that are already filled, damaged, stripped or lacking a document
// description. The last test checks how xmp_date turns epoch seconds and an offset into text.
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kXmpMm = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kEvent = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";

// The two stamps differ in date, UTC offset and id but share the software name. A value that
// changes between saves can therefore only come from the date or the id.
const SaveStamp kFirst{"2026-12-27T08:05:09+00:00", "Velmor 1.55", "0f8e6a4c-8d1a-4b1e-9a55-3c2f0e7d6b10"};
const SaveStamp kSecond{"2026-12-28T10:00:00+01:00", "Velmor 1.55", "aa8e6a4c-8d1a-4b1e-9a55-3c2f0e7d6b11"};

// Leaves both resolutions at their defaults; the first test relies on that when it expects 72.0.
SaveStampDocument described_800x600() {
    SaveStampDocument document;
    document.width = 800;
    document.height = 600;
    return document;
}

// The checks here do not stop the test. A missing or unparsable packet is reported, and the caller
// goes on with an empty XmpPacket.
XmpPacket packet_of(const DocumentFileInfo& info) {
    EXPECT_TRUE(info.xmp);
    std::optional<XmpPacket> packet = info.xmp ? parse_xmp(*info.xmp) : std::nullopt;
    EXPECT_TRUE(packet);
    return packet.value_or(XmpPacket{});
}

// Matches on namespace URI and local name, so the prefix chosen by the writer does not matter. The
// marker "(absent)" keeps a missing field apart from one that is present but empty.
std::string field(const XmpValue& event, std::string_view name) {
    for (const XmpProperty& property : event.fields) {
        if (property.namespace_uri == kEvent && property.name == name) {
            return property.value.text;
        }
    }
    return "(absent)";
}

TEST(SaveStamp, NewDocumentThenSecondSave) {
    DocumentFileInfo info;
    const SaveStampDocument document = described_800x600();
    stamp_file_info_for_save(info, kFirst, &document);

    ASSERT_TRUE(info.exif);
    // The exact size pins the layout: 8 bytes of header, 90 for seven ifd0 entries (2 + 7*12 + 4),
    // 48 for their outside values (two rationals of 8, the software text of 12 and the date of 20,
    // both with a terminator) and 54 for four EXIF entries. Together that is 200.
    EXPECT_EQ(info.exif->size(), 200u);
    const std::optional<TiffStream> exif = parse_tiff(*info.exif);
    ASSERT_TRUE(exif);
    EXPECT_TRUE(exif->big_endian);
    std::vector<std::uint16_t> tags;
    for (const TiffEntry& entry : exif->find(IfdKind::ifd0)->entries) {
        tags.push_back(entry.tag);
    }
    // TIFF requires ascending tags within a directory. The final 34665 is the pointer to the EXIF
    // directory, which is read below.
    EXPECT_EQ(tags, (std::vector<std::uint16_t>{274, 282, 283, 296, 305, 306, 34665}));
    const TiffIfd& ifd0 = *exif->find(IfdKind::ifd0);
    EXPECT_EQ(exif->string_value(*ifd0.find(305)), "Velmor 1.55");
    // EXIF dates use colons and a space, and this field has no room for the UTC offset.
    EXPECT_EQ(exif->string_value(*ifd0.find(306)), "2026:12:27 08:05:09");
    EXPECT_EQ(exif->real_value(*ifd0.find(282)), 72.0);
    const TiffIfd* exif_ifd = exif->find(IfdKind::exif);
    ASSERT_NE(exif_ifd, nullptr);
    EXPECT_EQ(exif_ifd->find(36864)->data, (std::vector<std::uint8_t>{'0', '2', '3', '1'}));
    EXPECT_EQ(exif->unsigned_value(*exif_ifd->find(40961)), 65535u);
    EXPECT_EQ(exif->unsigned_value(*exif_ifd->find(40962)), 800u);
    EXPECT_EQ(exif->unsigned_value(*exif_ifd->find(40963)), 600u);

    XmpPacket first = packet_of(info);
    EXPECT_EQ(first.text(kXmpBasic, "CreatorTool"), "Velmor 1.55");
    for (const char* date : {"CreateDate", "ModifyDate", "MetadataDate"}) {
        EXPECT_EQ(first.text(kXmpBasic, date), kFirst.when) << date;
    }
    EXPECT_EQ(first.text(kXmpMm, "DocumentID"), "xmp.did:" + kFirst.id);
    EXPECT_EQ(first.text(kXmpMm, "OriginalDocumentID"), "xmp.did:" + kFirst.id);
    EXPECT_EQ(first.text(kXmpMm, "InstanceID"), "xmp.iid:" + kFirst.id);
    ASSERT_NE(first.find(kXmpMm, "History"), nullptr);
    ASSERT_EQ(first.find(kXmpMm, "History")->value.items.size(), 1u);
    // Refers into the packet held by first, so that packet must stay unchanged while created is in
    // use.
    const XmpValue& created = first.find(kXmpMm, "History")->value.items[0];
    EXPECT_EQ(field(created, "action"), "created");
    EXPECT_EQ(field(created, "instanceID"), "xmp.iid:" + kFirst.id);
    EXPECT_EQ(field(created, "softwareAgent"), "Velmor 1.55");
    EXPECT_EQ(field(created, "changed"), "(absent)");
    EXPECT_EQ(first.text("http://purl.org/dc/elements/1.1/", "format"), "application/vnd.adobe.photoshop");
    EXPECT_EQ(first.text("http://ns.adobe.com/photoshop/1.0/", "ColorMode"), "3");

    // Stamping the same info again must keep CreateDate and DocumentID, replace ModifyDate and
    // InstanceID, and append to the history instead of restarting it.
    stamp_file_info_for_save(info, kSecond, &document);
    XmpPacket second = packet_of(info);
    EXPECT_EQ(second.text(kXmpBasic, "CreateDate"), kFirst.when);
    EXPECT_EQ(second.text(kXmpBasic, "ModifyDate"), kSecond.when);
    EXPECT_EQ(second.text(kXmpMm, "DocumentID"), "xmp.did:" + kFirst.id);
    EXPECT_EQ(second.text(kXmpMm, "InstanceID"), "xmp.iid:" + kSecond.id);
    const std::vector<XmpValue>& events = second.find(kXmpMm, "History")->value.items;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(field(events[1], "action"), "saved");
    EXPECT_EQ(field(events[1], "changed"), "/");
    EXPECT_EQ(field(events[1], "when"), kSecond.when);
    const std::optional<TiffStream> restamped = parse_tiff(*info.exif);
    // The local clock time is kept: 10:00:00+01:00 stays 10:00:00 and is not converted to
    // 09:00:00.
    EXPECT_EQ(restamped->string_value(*restamped->find(IfdKind::ifd0)->find(306)), "2026:12:28 10:00:00");
}

TEST(SaveStamp, ExistingBlocksStrippedRecordsAndDamage) {
    TiffStream camera;
    camera.set_ascii(IfdKind::ifd0, 271, "Cam");
    camera.set_rational(IfdKind::exif, 33434, 1, 250);
    camera.set_undefined(IfdKind::exif, 37500, std::vector<std::uint8_t>(40, 7));
    camera.set_long(IfdKind::ifd1, 259, 6);
    camera.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    DocumentFileInfo info;
    info.exif = share_bytes(write_tiff(camera));
    // Cut off in the middle of a tag, so it cannot be parsed. The stamp must leave such a packet
    // byte for byte as it was.
    const std::string broken = "<x:xmpmeta><rdf:RDF";
    info.xmp = share_bytes(std::span(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size()));
    SaveStampDocument document = described_800x600();
    document.x_resolution = 300.004;
    stamp_file_info_for_save(info, kFirst, &document);
    const std::optional<TiffStream> exif = parse_tiff(*info.exif);
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->string_value(*exif->find(IfdKind::ifd0)->find(271)), "Cam");
    EXPECT_EQ(exif->string_value(*exif->find(IfdKind::ifd0)->find(305)), "Velmor 1.55");
    EXPECT_EQ(exif->find(IfdKind::ifd1), nullptr);
    EXPECT_TRUE(exif->thumbnail.empty());
    EXPECT_EQ(exif->find(IfdKind::ifd0)->find(282), nullptr);  // not there before, not added
    ASSERT_NE(exif->find(IfdKind::exif), nullptr);
    EXPECT_NE(exif->find(IfdKind::exif)->find(33434), nullptr);
    // The pixel size is not added to an existing block either, although the document supplies one.
    EXPECT_EQ(exif->find(IfdKind::exif)->find(40962), nullptr);
    EXPECT_EQ(exif->find(IfdKind::exif)->find(37500), nullptr);  // its offsets would not survive the rewrite
    EXPECT_EQ(std::string(info.xmp->begin(), info.xmp->end()), broken);

    // With the stripped flag set, no EXIF block is created, yet an XMP packet still is.
    DocumentFileInfo stripped;
    stripped.stripped = true;
    stamp_file_info_for_save(stripped, kFirst, &document);
    EXPECT_FALSE(stripped.exif);
    EXPECT_TRUE(stripped.xmp);

    // A null document gives no size to write, so EXIF is left out and the XMP packet carries no
    // format.
    DocumentFileInfo undescribed;
    stamp_file_info_for_save(undescribed, kFirst, nullptr);
    EXPECT_FALSE(undescribed.exif);
    EXPECT_EQ(packet_of(undescribed).text("http://purl.org/dc/elements/1.1/", "format"), "");

    // Only 282 is present at first, yet 283 is read back below: one existing resolution tag is
    // enough for both to be written.
    TiffStream resolved;
    resolved.set_rational(IfdKind::ifd0, 282, 72, 1);
    DocumentFileInfo with_resolution;
    with_resolution.exif = share_bytes(write_tiff(resolved));
    document.x_resolution = 0.0;
    document.y_resolution = 1e12;
    stamp_file_info_for_save(with_resolution, kFirst, &document);
    const std::optional<TiffStream> clamped = parse_tiff(*with_resolution.exif);
    // Resolutions are stored in hundredths and clamped at both ends: 0.0 becomes 1/100, so never
    // zero, and 1e12 becomes 100000000/100, which is one million.
    EXPECT_EQ(clamped->rational_value(*clamped->find(IfdKind::ifd0)->find(282)), (std::pair<std::int64_t, std::int64_t>{1, 100}));
    EXPECT_EQ(clamped->rational_value(*clamped->find(IfdKind::ifd0)->find(283)),
              (std::pair<std::int64_t, std::int64_t>{100000000, 100}));
}

TEST(XmpDate, OffsetsAndEpochs) {
    EXPECT_EQ(xmp_date(0, 0), "1970-01-01T00:00:00+00:00");
    EXPECT_EQ(xmp_date(0, 120), "1970-01-01T02:00:00+02:00");
    // One second before the epoch is 23:59:59 UTC; moved back 90 minutes it reads 22:29:59. The
    // sign is written once, ahead of both hours and minutes.
    EXPECT_EQ(xmp_date(-1, -90), "1969-12-31T22:29:59-01:30");
}

}  // namespace
}  // namespace velmor::metadata
