// What an exported image carries of the document's file information, by
// metadata policy, with the pixel description matched to the written image.

#include "formats/metadata/file_info_builder.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/save_metadata.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

// Builds one document carrying Exif, XMP, IPTC, text, chunk and ICC data, and checks what survives
// when it is prepared for saving under each metadata policy. The stored orientation, pixel sizes
// and resolutions deliberately disagree with the 640 by 480 image being written, so a value copied
// unchanged shows up as a failure. Each test parses the produced blocks again instead of comparing
// raw bytes, except where the bytes themselves must stay the same.
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kTiff = "http://ns.adobe.com/tiff/1.0/";
constexpr std::string_view kExif = "http://ns.adobe.com/exif/1.0/";

DocumentFileInfo::Block block_of(std::string_view text) {
    return share_bytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Gives every policy something to keep and something to drop: rights next to a title and a
// keyword, an artist next to a camera name, and a thumbnail with its own directory. The texts hold
// two keywords that differ in case alone and a third entry of another kind.
Document tagged_document() {
    Document document;
    TiffStream exif;
    exif.set_ascii(IfdKind::ifd0, 271, "Cam");
    exif.set_ascii(IfdKind::ifd0, 315, "Ann Artist");
    exif.set_short(IfdKind::ifd0, 274, 6);
    exif.set_rational(IfdKind::ifd0, 282, 72, 1);
    // Tag 40963 gets a wrong height, while its partner 40962 is left out, so the tests see both a
    // replaced and an added value.
    exif.set_long(IfdKind::exif, 40963, 99);
    exif.set_undefined(IfdKind::exif, 37500, std::vector<std::uint8_t>(12, 1));
    exif.set_ascii(IfdKind::gps, 1, "N");
    exif.set_long(IfdKind::ifd1, 259, 6);
    exif.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    DocumentFileInfo& info = document.file_info();
    info.exif = share_bytes(write_tiff(exif));
    XmpPacket packet;
    packet.set_lang_alt(kDc, "rights", "(c) Ann");
    packet.set_lang_alt(kDc, "title", "Sunset");
    packet.set_simple(kTiff, "Orientation", "6");
    // The packet has a width but no height, which lets the test tell updating a property from
    // adding one.
    packet.set_simple(kExif, "PixelXDimension", "4000");
    info.xmp = block_of(serialize_xmp(packet, 0));
    IimBlock iim;
    const std::vector<std::string> keywords = {"beach"};
    const std::vector<std::string> notice = {"(c) Ann"};
    iim.set_values(2, 25, keywords);
    iim.set_values(2, 116, notice);
    info.iptc = share_bytes(write_iim(iim));
    info.texts = {{FileInfoTextKind::png_plain_text, "Author", "Ann", ""},
                  {FileInfoTextKind::png_plain_text, "author", "ann", ""},
                  {FileInfoTextKind::pdf_info, "Author", "From a PDF", ""}};
    info.chunks = {{0x42475273u, {0}}};
    document.color_state().icc_profile = std::vector<std::uint8_t>(200, 5);
    // The two resolutions lie beyond both ends of what the writer is expected to store, so each
    // one exercises a limit.
    document.print_settings().horizontal_resolution = 0.004;
    document.print_settings().vertical_resolution = 2000000.0;
    return document;
}

TEST(PrepareSaveMetadata, AllAdjustsThePixelDescription) {
    const Document document = tagged_document();
    const SaveMetadata all = prepare_save_metadata(document, MetadataPolicy::all, 640, 480, nullptr, nullptr);
    const std::optional<TiffStream> exif = parse_tiff(all.exif);
    ASSERT_TRUE(exif);
    // The old preview no longer matches the written image, so both its directory and its bytes
    // must be gone.
    EXPECT_EQ(exif->find(IfdKind::ifd1), nullptr);
    EXPECT_TRUE(exif->thumbnail.empty());
    const TiffIfd& ifd0 = *exif->find(IfdKind::ifd0);
    // Orientation goes from 6 to 1 here and in the XMP packet below; the two blocks must agree.
    EXPECT_EQ(exif->unsigned_value(*ifd0.find(274)), 1u);
    // Resolutions are stored in hundredths. 0.004 * 100 is 0.4, which would round to 0, yet the
    // expected numerator is 1. 2000000 * 100 is 200000000, yet the expected numerator is
    // 100000000, so the value stops at one million.
    EXPECT_EQ(exif->rational_value(*ifd0.find(282)), (std::pair<std::int64_t, std::int64_t>{1, 100}));
    EXPECT_EQ(exif->rational_value(*ifd0.find(283)), (std::pair<std::int64_t, std::int64_t>{100000000, 100}));
    EXPECT_EQ(exif->unsigned_value(*ifd0.find(296)), 2u);
    EXPECT_EQ(exif->unsigned_value(*exif->find(IfdKind::exif)->find(40962)), 640u);
    EXPECT_EQ(exif->unsigned_value(*exif->find(IfdKind::exif)->find(40963)), 480u);
    // The 12 bytes under tag 37500 are left out, and the save reports exactly one notice.
    EXPECT_EQ(exif->find(IfdKind::exif)->find(37500), nullptr);
    ASSERT_EQ(all.notices.size(), 1u);
    EXPECT_NE(exif->find(IfdKind::gps), nullptr);
    const std::optional<XmpPacket> xmp = parse_xmp(std::span(reinterpret_cast<const std::uint8_t*>(all.xmp.data()), all.xmp.size()));
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->text(kTiff, "Orientation"), "1");
    EXPECT_EQ(xmp->text(kExif, "PixelXDimension"), "640");
    // XMP sizes are corrected where the packet already has them, but a missing one is not added.
    // Exif differs: there the absent 40962 is filled in.
    EXPECT_EQ(xmp->find(kExif, "PixelYDimension"), nullptr);
    EXPECT_EQ(xmp->text(kDc, "title"), "Sunset");
    EXPECT_EQ(all.iptc, *document.file_info().iptc);
    EXPECT_FALSE(all.iptc_digest);
    // Three texts go in and two come out.
    ASSERT_EQ(all.texts.size(), 2u);
    EXPECT_EQ(all.icc_profile.size(), 200u);
    EXPECT_EQ(all.chunks.size(), 1u);
}

TEST(PrepareSaveMetadata, CopyrightKeepsRightsOnly) {
    const Document document = tagged_document();
    const SaveMetadata kept = prepare_save_metadata(document, MetadataPolicy::copyright, 640, 480, nullptr, nullptr);
    const std::optional<TiffStream> exif = parse_tiff(kept.exif);
    ASSERT_TRUE(exif);
    // A single directory with a single entry proves that the camera name, GPS data, sizes and
    // orientation are all gone, without testing for each tag.
    ASSERT_EQ(exif->ifds.size(), 1u);
    ASSERT_EQ(exif->ifds[0].entries.size(), 1u);
    EXPECT_EQ(exif->string_value(exif->ifds[0].entries[0]), "Ann Artist");
    const std::optional<XmpPacket> xmp =
        parse_xmp(std::span(reinterpret_cast<const std::uint8_t*>(kept.xmp.data()), kept.xmp.size()));
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->text(kDc, "rights"), "(c) Ann");
    EXPECT_EQ(xmp->find(kDc, "title"), nullptr);
    const std::optional<IimBlock> iim = parse_iim(kept.iptc);
    ASSERT_TRUE(iim);
    EXPECT_TRUE(iim->values(2, 25).empty());
    EXPECT_EQ(iim->value(2, 116), "(c) Ann");
    // The digest has to be computed over the reduced block, not the one stored in the document, or
    // it would not match the bytes saved beside it.
    ASSERT_TRUE(kept.iptc_digest);
    EXPECT_EQ(*kept.iptc_digest, iim_digest(kept.iptc));
    ASSERT_EQ(kept.texts.size(), 1u);
    EXPECT_EQ(kept.texts[0].keyword, "Author");

    // A document with metadata but no rights must yield empty blocks, not a bare TIFF header or an
    // XMP packet without properties. It has no ICC profile or chunks either, so the whole result
    // counts as empty.
    Document camera_only;
    TiffStream gps;
    gps.set_ascii(IfdKind::gps, 1, "N");
    gps.set_ascii(IfdKind::ifd0, 271, "Cam");
    camera_only.file_info().exif = share_bytes(write_tiff(gps));
    XmpPacket title;
    title.set_lang_alt(kDc, "title", "Only a title");
    camera_only.file_info().xmp = block_of(serialize_xmp(title, 0));
    const SaveMetadata nothing = prepare_save_metadata(camera_only, MetadataPolicy::copyright, 8, 8, nullptr, nullptr);
    EXPECT_TRUE(nothing.exif.empty());
    EXPECT_TRUE(nothing.xmp.empty());
    EXPECT_TRUE(nothing.empty());
}

TEST(PrepareSaveMetadata, NoneAndBasic) {
    const Document document = tagged_document();
    const SaveMetadata none = prepare_save_metadata(document, MetadataPolicy::none, 640, 480, nullptr, nullptr);
    EXPECT_TRUE(none.exif.empty() && none.xmp.empty() && none.iptc.empty() && none.texts.empty());
    // The profile and the chunks are kept even under the none policy, so that policy gives an
    // empty result just for a document that has neither, as the default document below shows.
    EXPECT_EQ(none.icc_profile.size(), 200u);
    EXPECT_EQ(none.chunks.size(), 1u);
    EXPECT_TRUE(prepare_save_metadata(Document{}, MetadataPolicy::none, 1, 1, nullptr, nullptr).empty());
    // Without a stamp the basic policy has nothing to write, so Exif and XMP stay empty even
    // though the document has both.
    const SaveMetadata unstamped = prepare_save_metadata(document, MetadataPolicy::basic, 640, 480, nullptr, nullptr);
    EXPECT_TRUE(unstamped.exif.empty() && unstamped.xmp.empty());

    // With a stamp, basic writes fresh blocks: the format and the pixel width appear, while the
    // title and camera name of the document do not.
    const SaveStamp stamp{"2026-12-27T08:05:09+00:00", "Velmor 1.55", "0f8e6a4c-8d1a-4b1e-9a55-3c2f0e7d6b10"};
    SaveStampDocument jpeg;
    jpeg.format = "image/jpeg";
    const SaveMetadata basic = prepare_save_metadata(document, MetadataPolicy::basic, 640, 480, &stamp, &jpeg);
    EXPECT_TRUE(basic.iptc.empty());
    EXPECT_TRUE(basic.texts.empty());
    const std::optional<XmpPacket> xmp =
        parse_xmp(std::span(reinterpret_cast<const std::uint8_t*>(basic.xmp.data()), basic.xmp.size()));
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->text(kDc, "format"), "image/jpeg");
    EXPECT_EQ(xmp->find(kDc, "title"), nullptr);
    const std::optional<TiffStream> exif = parse_tiff(basic.exif);
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->unsigned_value(*exif->find(IfdKind::exif)->find(40962)), 640u);
    // The dereference relies on IFD0 being present even when it holds little more than pointers to
    // other directories.
    EXPECT_EQ(exif->find(IfdKind::ifd0)->find(271), nullptr);
}

}  // namespace
}  // namespace velmor::metadata
