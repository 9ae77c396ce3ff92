// File information of ISO base media files: HEIF and AVIF files written by
// heif-enc from tagged JPEG and PNG files, compared with what exiftool and
// heif-info report; CR3 Canon boxes and hostile or unusual box structures
// built from the format's layout, as no program here writes them.

#include "formats/metadata/file_info_bmff_p.h"
#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::quoted;
using test::run;

// Serves both as the profile that convert embeds and as plain bytes for a hand-made colr box, so
// this file has to exist on the machine that runs the tests.
constexpr char kWideProfile[] = "/usr/share/color/icc/ghostscript/a98.icc";
constexpr char kDcNamespace[] = "http://purl.org/dc/elements/1.1/";

// Box fields are stored with the high byte first, the opposite of a little-endian TIFF stream
// inside them.
void append_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void append_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A literal becomes a string_view that ends at its first zero byte. Text with zeros inside needs
// an explicit length, as in exif_item().
void append(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }
void append(Bytes& out, const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The size field counts its own four bytes and the four of the type, so an empty payload gives 8.
// The type must be exactly four characters, which is not checked; any other length would shift the
// payload.
Bytes box(std::string_view type, const Bytes& payload) {
    Bytes out;
    append_u32(out, static_cast<std::uint32_t>(payload.size() + 8));
    append(out, type);
    append(out, payload);
    return out;
}

// A full box: version and flags before the payload.
Bytes full_box(std::string_view type, std::uint8_t version, std::uint32_t flags, const Bytes& payload) {
    // Flags take three bytes, so the top byte of the 32-bit argument is dropped.
    Bytes body = {version, static_cast<std::uint8_t>(flags >> 16), static_cast<std::uint8_t>(flags >> 8),
                  static_cast<std::uint8_t>(flags)};
    append(body, payload);
    return box(type, body);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        append(out, part);
    }
    return out;
}

// The brand given is the major one, followed by minor version 0 and mif1 as the single compatible
// brand. CR3 test files carry mif1 too, so the major brand has to decide their format.
Bytes ftyp(std::string_view brand) {
    Bytes payload;
    append(payload, brand);
    append_u32(payload, 0);
    append(payload, "mif1");
    return box("ftyp", payload);
}

// A version 2 infe for an item.
Bytes infe(std::uint16_t id, std::string_view type, std::string_view content_type = {}) {
    Bytes payload;
    append_u16(payload, id);
    // The protection index, where 0 means that the item is not protected.
    append_u16(payload, 0);
    append(payload, type);
    payload.push_back(0);  // an empty name
    // A content type belongs to mime items. For other types the entry ends after the empty name.
    if (!content_type.empty()) {
        append(payload, content_type);
        payload.push_back(0);
    }
    return full_box("infe", 2, 0, payload);
}

Bytes iinf(const std::vector<Bytes>& entries) {
    Bytes payload;
    // Version 0 of this box has a 16-bit entry count, which must agree with the entries that
    // follow.
    append_u16(payload, static_cast<std::uint16_t>(entries.size()));
    for (const Bytes& entry : entries) {
        append(payload, entry);
    }
    return full_box("iinf", 0, 0, payload);
}

// Where an item's bytes lie. With method 0 the offset counts from the start of the file, with
// method 1 from the start of the idat payload.
struct Location {
    std::uint16_t id;
    std::uint16_t method;
    std::uint32_t offset;
    std::uint32_t length;
};

// Version 1: 4-byte offsets and lengths, no base offset or index.
Bytes iloc(const std::vector<Location>& locations) {
    // Four field widths of four bits each: 4-byte offsets, 4-byte lengths, then 0 for both the
    // base offset and the extent index, which are therefore left out below.
    Bytes payload = {0x44, 0x00};
    append_u16(payload, static_cast<std::uint16_t>(locations.size()));
    for (const Location& l : locations) {
        append_u16(payload, l.id);
        append_u16(payload, l.method);
        // Data reference 0 means this same file, and the 1 after it is the number of extents.
        append_u16(payload, 0);
        append_u16(payload, 1);
        append_u32(payload, l.offset);
        append_u32(payload, l.length);
    }
    return full_box("iloc", 1, 0, payload);
}

Bytes pitm(std::uint16_t id) {
    Bytes payload;
    append_u16(payload, id);
    return full_box("pitm", 0, 0, payload);
}

// Links items to properties. An index is a position in the ipco box counted from 1, so {3, {1}}
// gives item 3 the first property.
Bytes ipma(const std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>& entries) {
    Bytes payload;
    append_u32(payload, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [id, indexes] : entries) {
        append_u16(payload, id);
        // The number of associations is a single byte, so an item can have at most 255.
        payload.push_back(static_cast<std::uint8_t>(indexes.size()));
        append(payload, Bytes(indexes.begin(), indexes.end()));
    }
    return full_box("ipma", 0, 0, payload);
}

// The order of the properties is what the ipma indexes refer to, so inserting one in the middle
// changes the meaning of those after it. Empty associations leave the ipma box out altogether.
Bytes iprp(const std::vector<Bytes>& properties, const Bytes& associations) {
    Bytes ipco;
    for (const Bytes& property : properties) {
        append(ipco, property);
    }
    return box("iprp", concat({box("ipco", ipco), associations}));
}

Bytes meta(std::initializer_list<Bytes> children) {
    Bytes payload;
    for (const Bytes& child : children) {
        append(payload, child);
    }
    return full_box("meta", 0, 0, payload);
}

std::vector<std::string> observed_names(const DocumentFileInfo& info) {
    std::vector<std::string> names;
    for (const FileInfoObserved& item : info.observed) {
        names.push_back(item.name);
    }
    return names;
}

// Gives the first entry of that name, or null. The pointer goes into info.observed, so info has to
// outlive it.
const FileInfoObserved* observed(const DocumentFileInfo& info, std::string_view name) {
    const auto found = std::find_if(info.observed.begin(), info.observed.end(),
                                    [&](const FileInfoObserved& item) { return item.name == name; });
    return found != info.observed.end() ? &*found : nullptr;
}

// Follows the EXIF block through the TIFF parser to tag 271, Make, in IFD0. A missing step at any
// point gives an empty string, so one comparison with a real name covers the whole chain.
std::string make_of(const DocumentFileInfo& info) {
    const std::optional<TiffStream> exif = info.exif ? parse_tiff(*info.exif) : std::nullopt;
    const TiffIfd* ifd0 = exif ? exif->find(IfdKind::ifd0) : nullptr;
    const TiffEntry* make = ifd0 != nullptr ? ifd0->find(271) : nullptr;
    return make != nullptr ? exif->string_value(*make) : std::string();
}

class BmffFiles : public ::testing::Test {
protected:
    test::ScratchFolder folder;

    // Returns void because ASSERT_EQ requires it. A failure there ends this helper and not the
    // test that called it.
    void shell(const std::string& command) {
        const test::Output output = run(command + " 2>&1");
        ASSERT_EQ(output.status, 0) << command << "\n" << output.text;
    }
    // The order counts: convert creates the image with its colour profile first, then exiftool
    // adds an EXIF make and an XMP title to the finished file in place.
    std::filesystem::path tagged_jpeg() {
        const std::filesystem::path file = folder / "source.jpg";
        shell("/usr/bin/convert -size 64x48 xc:orange -profile " + std::string(kWideProfile) + " " + quoted(file));
        shell("exiftool -q -q -overwrite_original -Make=Heifcam -XMP-dc:Title=Heiftitle " + quoted(file));
        return file;
    }
};

TEST_F(BmffFiles, HeifAndAvifFromHeifEncAsExiftoolReadsThem) {
    const std::filesystem::path source = tagged_jpeg();
    for (const char* name : {"photo.heic", "photo.avif"}) {
        const std::filesystem::path file = folder / name;
        // The option -t 16 asks for an embedded thumbnail, which the checks further down look for.
        shell("heif-enc -q 50 -t 16 " + quoted(source) + " -o " + quoted(file));
        const QJsonObject json = test::exiftool_json(file);
        const DocumentFileInfo info = extract_file_info_from_path(file);
        EXPECT_EQ(info.format, std::string(name).ends_with("avif") ? "AVIF" : "HEIF") << name;
        // The expected value is what exiftool reads from the same file. Since text_of() fails when
        // the key is absent, two empty strings cannot pass as a match.
        EXPECT_EQ(make_of(info), test::text_of(json, "IFD0:Make")) << name;
        const std::optional<XmpPacket> packet = info.xmp ? parse_xmp(*info.xmp) : std::nullopt;
        ASSERT_TRUE(packet) << name;
        EXPECT_EQ(packet->text(kDcNamespace, "title"), test::text_of(json, "XMP-dc:Title")) << name;
        // The name contains the image's name, so the two rounds do not overwrite each other's
        // profile.
        const std::filesystem::path profile = folder / (std::string(name) + ".icc");
        shell("exiftool -b -ICC_Profile " + quoted(file) + " > " + quoted(profile));
        ASSERT_TRUE(info.icc_profile) << name;
        EXPECT_EQ(*info.icc_profile, test::read_bytes(profile)) << name;
        // The thumbnail is shown, not decoded.
        const FileInfoObserved* thumbnail = nullptr;
        // The name goes on with the item type in parentheses, which depends on the encoder, so the
        // fixed beginning is compared.
        for (const FileInfoObserved& item : info.observed) {
            if (item.name.starts_with("Thumbnail image (")) {
                thumbnail = &item;
            }
        }
        ASSERT_NE(thumbnail, nullptr) << name;
        EXPECT_EQ(thumbnail->privacy, MetadataPrivacy::hiddenImage);
        // One segment per top-level box, then the metadata items.
        const Bytes bytes = test::read_bytes(file);
        std::vector<std::string> tops;
        for (const Box& b : parse_boxes(bytes, 0)) {
            tops.push_back("Box " + b.type);
        }
        std::vector<std::string> names;
        for (const FileInfoSegment& segment : info.segments) {
            names.push_back(segment.name);
        }
        // At least two segments beyond the boxes are expected, Exif and XMP. This also guards the
        // iterator range below, which would otherwise run past the end of names.
        ASSERT_GE(names.size(), tops.size() + 2) << name;
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(tops.size())),
                  tops);
        EXPECT_EQ(tops.front(), "Box ftyp");
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(" Exif"); }));
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(" XMP"); }));
    }
}

// HEVC names its alpha plane by number, AV1 by a word: both are alpha planes.
TEST_F(BmffFiles, AlphaPlanesAsHeifInfoReportsThem) {
    const std::filesystem::path png = folder / "alpha.png";
    // PNG32 forces an alpha channel into the file, and the transparent background gives it
    // something to hold.
    shell("/usr/bin/convert -size 32x24 xc:none -fill red -draw 'circle 16,12 16,2' PNG32:" + png.string());
    for (const char* name : {"alpha.heic", "alpha.avif"}) {
        const std::filesystem::path file = folder / name;
        shell("heif-enc " + quoted(png) + " -o " + quoted(file));
        // Makes sure through a second program that the encoder really kept the alpha plane, so
        // that a failure further down points to our reader.
        ASSERT_NE(run("heif-info " + quoted(file)).text.find("alpha channel: yes"), std::string::npos) << name;
        const DocumentFileInfo info = extract_file_info_from_path(file);
        const FileInfoObserved* alpha = observed(info, "Alpha plane");
        ASSERT_NE(alpha, nullptr) << name;
        // The value is the auxiliary type as the file states it, which differs between the two
        // codecs after this common start.
        EXPECT_TRUE(alpha->value.starts_with("urn:mpeg:")) << alpha->value;
        EXPECT_EQ(alpha->privacy, MetadataPrivacy::none);
    }
}

// A TIFF stream with Make and Model in IFD0, in the given byte order.
Bytes cmt(bool big_endian, std::uint16_t tag, const std::string& value, std::uint16_t second_tag = 0) {
    TiffStream stream;
    stream.big_endian = big_endian;
    stream.set_ascii(IfdKind::ifd0, tag, value);
    // Tag 0 stands for no second tag. The second value differs from the first, so that mixed-up
    // tags would be noticed.
    if (second_tag != 0) {
        stream.set_ascii(IfdKind::ifd0, second_tag, value + " again");
    }
    return write_tiff(stream);
}

Bytes canon_moov(const std::vector<Bytes>& cmt_boxes) {
    // A uuid box starts its payload with a 16-byte identifier. The CMT boxes follow directly after
    // it.
    Bytes payload = {0x85, 0xC0, 0xB6, 0x87, 0x82, 0x0F, 0x11, 0xE0, 0x81, 0x11, 0xF4, 0xCE, 0x46, 0x2B, 0x6A, 0x48};
    for (const Bytes& b : cmt_boxes) {
        append(payload, b);
    }
    // The uuid box sits inside moov and not at the top level, so the reader has to descend one
    // level to find it.
    return box("moov", box("uuid", payload));
}

TEST(Cr3Metadata, CanonBoxesMergeIntoOneStreamOfTheFirstByteOrder) {
    // IFD0 from CMT1 (little-endian); CMT2 in the other byte order is dropped; CMT3 is the maker note.
    Bytes cmt1 = cmt(false, 271, "Canon", 272);
    const Bytes file = concat({ftyp("crx "), canon_moov({box("CMT1", cmt1), box("CMT2", cmt(true, 33434, "x")),
                                                         box("CMT3", Bytes(300, 7))})});
    // CMT1 comes first and is little-endian, which fixes the byte order of the merged stream. The
    // big-endian CMT2 therefore leaves no Exif directory behind.
    const DocumentFileInfo info = extract_file_info(file);
    EXPECT_EQ(info.format, "CR3");
    ASSERT_TRUE(info.exif);
    const std::optional<TiffStream> exif = parse_tiff(*info.exif);
    ASSERT_TRUE(exif);
    EXPECT_FALSE(exif->big_endian);
    ASSERT_NE(exif->find(IfdKind::ifd0), nullptr);
    EXPECT_EQ(exif->string_value(*exif->find(IfdKind::ifd0)->find(271)), "Canon");
    EXPECT_EQ(exif->find(IfdKind::exif), nullptr);
    const FileInfoObserved* maker = observed(info, "Canon MakerNote");
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(maker->source, "CR3 CMT3");
    // 300 is the length of the payload without the eight header bytes.
    EXPECT_EQ(maker->size, 300u);
    EXPECT_EQ(maker->value, size_text(300));
    EXPECT_EQ(maker->privacy, MetadataPrivacy::deviceIdentity);

    // Without CMT1, CMT2 and CMT4 there is no EXIF block, yet the maker note is observed.
    const DocumentFileInfo bare = extract_file_info(concat({ftyp("crx "), canon_moov({box("CMT3", Bytes(8, 1))})}));
    EXPECT_FALSE(bare.exif);
    EXPECT_NE(observed(bare, "Canon MakerNote"), nullptr);
}

TEST(Cr3Metadata, FirstValuesStayAndStructureTagsAreNeverCopied) {
    TiffStream stream;
    TiffStream first;
    first.set_ascii(IfdKind::ifd0, 271, "First");
    first.set_long(IfdKind::ifd0, 256, 4000);  // ImageWidth, a structure tag
    // The directory kind names the target: entries of the block's IFD0 are merged into that
    // directory of the stream.
    merge_cr3_tiff(write_tiff(first), IfdKind::ifd0, stream);
    TiffStream second;
    second.set_ascii(IfdKind::ifd0, 271, "Second");
    second.set_ascii(IfdKind::ifd0, 272, "Model");
    merge_cr3_tiff(write_tiff(second), IfdKind::ifd0, stream);
    const TiffIfd* ifd0 = stream.find(IfdKind::ifd0);
    ASSERT_NE(ifd0, nullptr);
    EXPECT_EQ(stream.string_value(*ifd0->find(271)), "First");
    // The second block is not refused as a whole. Its Make loses to the one already there, but its
    // Model is new and is taken.
    EXPECT_EQ(stream.string_value(*ifd0->find(272)), "Model");
    // The width was in the first block, where no earlier value could have kept it out, so it is
    // missing because of its tag alone.
    EXPECT_EQ(ifd0->find(256), nullptr);
    // Three bytes are too few for a TIFF header. Such a block must not even leave an empty
    // directory in the stream.
    merge_cr3_tiff(Bytes{1, 2, 3}, IfdKind::exif, stream);
    EXPECT_EQ(stream.find(IfdKind::exif), nullptr);
}

TEST(BmffBoxes, SizesLimitsAndTheMetaBoxPlace) {
    // Size 0 runs to the end; size 1 needs a 16-byte header.
    Bytes to_end = {0, 0, 0, 0, 'f', 'r', 'e', 'e', 1, 2, 3};
    // The second argument is the position of these bytes in the file, so the first box reports
    // offset 100. Its size of 11 is the eight header bytes plus three of payload.
    std::vector<Box> boxes = parse_boxes(to_end, 100);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].offset, 100u);
    EXPECT_EQ(boxes[0].size, 11u);
    EXPECT_EQ(boxes[0].payload.size(), 3u);
    // The real size follows the type as a 64-bit number, here 16, a header without payload. The
    // two bytes left over are too few for another header and add no box.
    Bytes large = {0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 16, 9, 9};
    EXPECT_EQ(parse_boxes(large, 0).size(), 1u);
    // One byte short of the 16-byte header, so the box is refused rather than read with a partial
    // size.
    large.resize(15);
    EXPECT_TRUE(parse_boxes(large, 0).empty());
    // A size of 4 is less than the header itself. Accepting it would let the next box begin inside
    // this one.
    Bytes smaller_than_header = {0, 0, 0, 4, 'f', 'r', 'e', 'e'};
    EXPECT_TRUE(parse_boxes(smaller_than_header, 0).empty());

    // 4096 boxes a level: a meta box after them is never read.
    Bytes many;
    for (int i = 0; i < 4096; ++i) {
        append(many, box("free", {}));
    }
    // There are no associations here and no primary item in the files below, so both rotations
    // apply to the image.
    const Bytes props = iprp({box("irot", {}), box("irot", {7})}, {});
    EXPECT_EQ(parse_boxes(concat({many, box("free", {})}), 0).size(), 4096u);
    const DocumentFileInfo late = extract_file_info(concat({ftyp("heic"), many, meta({props})}));
    // The ftyp box and the 4096 free boxes already exceed the limit, so the meta box is not
    // reached.
    EXPECT_TRUE(late.observed.empty());
    // The list of segments has its own, lower limit of 2000, although 4096 boxes were parsed.
    EXPECT_EQ(late.segments.size(), 2000u);
    // Before the limit it is read: an empty irot is not observed, byte 7 gives 270 degrees.
    const DocumentFileInfo early = extract_file_info(concat({ftyp("heic"), meta({props})}));
    ASSERT_EQ(early.observed.size(), 1u);
    // The low two bits count quarter turns: 7 & 3 is 3, and 3 * 90 gives 270.
    EXPECT_EQ(early.observed[0].value, "270 degrees (counter-clockwise)");
}

TEST(BmffBoxes, C2paUuidNeedsItsPurposeAndOffsetField) {
    const Bytes uuid = {0xD8, 0xFE, 0xC3, 0xD6, 0x1B, 0x0E, 0x48, 0x3C, 0x92, 0x97, 0x58, 0x28, 0x87, 0x7E, 0xC4, 0x81};
    const auto c2pa = [&](const Bytes& rest) { return box("uuid", concat({uuid, rest})); };
    const Bytes store = {0, 0, 0, 8, 'j', 'u', 'm', 'b'};
    // Four bytes of version and flags, the purpose with its closing zero, and an eight-byte
    // offset: 4 + 9 + 8 = 21 bytes. The purpose alone thus passes the 20-byte minimum and fails
    // for lack of a store after it.
    const Bytes purpose = concat({Bytes{0, 0, 0, 0}, Bytes{'m', 'a', 'n', 'i', 'f', 'e', 's', 't', 0}, Bytes(8, 0)});
    const struct {
        Bytes rest;
        bool observed;
    } cases[] = {
        {concat({purpose, store}), true},
        {purpose, false},                                           // nothing after the offset field
        {Bytes{0, 0, 0}, false},                                    // under 20 payload bytes
        {concat({Bytes{0, 0, 0, 0}, Bytes(40, 'm')}), false},      // a purpose without its zero byte
    };
    for (const auto& c : cases) {
        const DocumentFileInfo info = extract_file_info(concat({ftyp("heic"), c2pa(c.rest)}));
        // The payload sizes 29, 21, 3 and 44 all differ, so the number printed on failure
        // identifies the case.
        EXPECT_EQ(!info.observed.empty(), c.observed) << c.rest.size();
    }
}

// A HEIF file with items in the file and in idat, the given properties and associations.
struct HeifParts {
    // Finished infe boxes, one for each item.
    std::vector<Bytes> infes;
    std::vector<Location> locations;
    // Without a value the pitm box is left out, and the file has no primary item.
    std::optional<std::uint16_t> primary;
    std::vector<Bytes> properties;
    // A finished ipma box, or empty for none. The references below are likewise a finished iref
    // box.
    Bytes associations;
    Bytes references;
    // The raw payload, which heif_file() wraps in a box. Locations with method 1 count from its
    // first byte.
    Bytes idat;
};

Bytes heif_file(const HeifParts& parts, const Bytes& tail = {}) {
    // The locations are written as given and not adjusted to the layout, so offsets with method 0
    // must already be positions in the finished file.
    Bytes children = concat({iinf(parts.infes), iloc(parts.locations)});
    if (parts.primary) {
        append(children, pitm(*parts.primary));
    }
    if (!parts.idat.empty()) {
        append(children, box("idat", parts.idat));
    }
    append(children, iprp(parts.properties, parts.associations));
    append(children, parts.references);
    // The version and flags that make meta a full box. Without them the reader would take the
    // first child's size for these four bytes.
    Bytes meta_payload = {0, 0, 0, 0};
    append(meta_payload, children);
    return concat({ftyp("heic"), box("meta", meta_payload), tail});
}

// An Exif item's bytes: the 4-byte distance to the TIFF header, then "Exif\0\0" and the stream.
Bytes exif_item(const std::string& make) {
    TiffStream stream;
    stream.big_endian = true;
    stream.set_ascii(IfdKind::ifd0, 271, make);
    // The distance is 0 here, so the reader arrives at "Exif\0\0" and has to step over those six
    // bytes to reach the TIFF header.
    Bytes out = {0, 0, 0, 0};
    append(out, std::string_view("Exif\0\0", 6));
    append(out, write_tiff(stream));
    return out;
}

TEST(HeifItems, ExifInIdatWinsByLowestIdAndUnusableItemsGiveEmptySegments) {
    HeifParts parts;
    const Bytes first = exif_item("Idatcam");
    const Bytes second = exif_item("Latercam");
    // The items lie one behind another in idat, so the offset of an item is the sum of the lengths
    // before it, as the locations below repeat.
    parts.idat = concat({first, second});
    Bytes past = {0, 0, 0, 200, 1, 2, 3, 4};  // points past its own end
    append(parts.idat, past);
    parts.infes = {infe(1, "hvc1"), infe(2, "Exif"), infe(3, "Exif"), infe(4, "Exif"), infe(5, "Exif")};
    parts.locations = {{2, 1, 0, static_cast<std::uint32_t>(first.size())},
                       {3, 1, static_cast<std::uint32_t>(first.size()), static_cast<std::uint32_t>(second.size())},
                       {4, 1, static_cast<std::uint32_t>(first.size() + second.size()), 8},
                       {5, 2, 0, 8}};  // construction method 2 has no bytes
    parts.primary = 1;
    const DocumentFileInfo info = extract_file_info(heif_file(parts));
    // Items 2 and 3 both hold a valid stream, and the lower id supplies the EXIF block.
    EXPECT_EQ(make_of(info), "Idatcam");
    std::vector<std::tuple<std::string, std::uint64_t>> items;
    for (const FileInfoSegment& segment : info.segments) {
        if (segment.name.starts_with("Item ")) {
            items.emplace_back(segment.name, segment.length);
        }
    }
    // Item 4 has eight readable bytes, so its segment keeps that length although they lead to no
    // TIFF stream. Item 5 has no bytes and gets length 0. The image item 1 is not a metadata item
    // and does not appear.
    EXPECT_EQ(items, (std::vector<std::tuple<std::string, std::uint64_t>>{
                         {"Item 2 Exif", first.size()}, {"Item 3 Exif", second.size()}, {"Item 4 Exif", 8},
                         {"Item 5 Exif", 0}}));
}

TEST(HeifItems, ReferencesNameThumbnailsAndAuxiliaryImages) {
    HeifParts parts;
    parts.infes = {infe(1, "hvc1"), infe(2, "hvc1"), infe(3, "hvc1"), infe(4, "hvc1"), infe(5, "mime", "text/plain")};
    // The text item points at the first four bytes of the file. Its content does not matter here,
    // as it is reported by its type.
    parts.locations = {{5, 0, 0, 4}};
    parts.primary = 1;
    // The name contains both depth and alpha, and alpha has to win: the item is reported as an
    // alpha plane.
    const Bytes alpha_and_depth = full_box("auxC", 0, 0, concat({Bytes{'d', 'e', 'p', 't', 'h', '-', 'a', 'l', 'p', 'h',
                                                                         'a'}, Bytes{0}}));
    const Bytes gainmap = full_box("auxC", 0, 0, concat({Bytes{'g', 'a', 'i', 'n', 'm', 'a', 'p'}, Bytes{0}}));
    parts.properties = {alpha_and_depth, gainmap};
    // Item 3 gets the first property, depth-alpha, and item 4 the second, gainmap.
    parts.associations = ipma({{3, {1}}, {4, {2}}});
    // Item 1 is the primary: its own thumbnail reference is not shown.
    Bytes all_refs;
    for (const auto& [kind, from] : std::vector<std::pair<std::string_view, std::uint16_t>>{
             {"thmb", 2}, {"auxl", 3}, {"auxl", 4}, {"thmb", 1}}) {
        Bytes reference;
        // A reference holds the item it comes from, the number of targets and then the targets.
        // Here it is a single target, item 1.
        append_u16(reference, from);
        append_u16(reference, 1);
        append_u16(reference, 1);
        append(all_refs, box(kind, reference));
    }
    parts.references = full_box("iref", 0, 0, all_refs);
    const DocumentFileInfo info = extract_file_info(heif_file(parts));
    // Observations come as thumbnails, then auxiliary images, then other metadata items.
    EXPECT_EQ(observed_names(info), (std::vector<std::string>{"Thumbnail image (hvc1)", "Alpha plane", "HDR gain map",
                                                              "Metadata item (text/plain)"}));
    EXPECT_EQ(observed(info, "Alpha plane")->value, "depth-alpha");
    EXPECT_EQ(observed(info, "HDR gain map")->privacy, MetadataPrivacy::hiddenImage);
    EXPECT_EQ(observed(info, "Metadata item (text/plain)")->source, "HEIF item 5");
}

TEST(HeifProperties, WithoutAPrimaryEveryPropertyApplies) {
    Bytes profile = test::read_bytes(kWideProfile);
    HeifParts parts;
    parts.infes = {infe(1, "hvc1")};
    // Primaries 1, transfer 13 and matrix 6 in two bytes each. The top bit of the last byte, 0x80,
    // marks full range.
    Bytes nclx = {'n', 'c', 'l', 'x', 0, 1, 0, 13, 0, 6, 0x80};
    // Ends before the range byte and so has 10 bytes instead of 11.
    Bytes short_nclx = {'n', 'c', 'l', 'x', 0, 12, 0, 13, 0, 6};
    parts.properties = {box("colr", nclx), box("colr", concat({Bytes{'p', 'r', 'o', 'f'}, profile})),
                        box("colr", short_nclx), box("imir", {1})};
    const DocumentFileInfo info = extract_file_info(heif_file(parts));
    ASSERT_TRUE(info.icc_profile);
    // The profile comes back without the four bytes "prof" that stand before it in the box.
    EXPECT_EQ(*info.icc_profile, profile);
    // The two nclx boxes and the mirroring are observed. The embedded profile goes to icc_profile
    // instead.
    ASSERT_EQ(info.observed.size(), 3u);
    EXPECT_EQ(info.observed[0].value, "CICP primaries 1, transfer 13, matrix 6, full range (sRGB)");
    // The incomplete box is still listed with its size, but without a value, so no colour
    // description is made up from it.
    EXPECT_EQ(info.observed[1].value, "");
    EXPECT_EQ(info.observed[1].size, 10u);
    EXPECT_EQ(info.observed[2].value, "Horizontal axis");

    // With a primary item that has properties, only those apply.
    parts.primary = 1;
    // Index 4 is the imir box, so the three colr boxes no longer apply and the profile disappears.
    parts.associations = ipma({{1, {4}}});
    const DocumentFileInfo primary = extract_file_info(heif_file(parts));
    EXPECT_FALSE(primary.icc_profile);
    EXPECT_EQ(observed_names(primary), (std::vector<std::string>{"Mirror"}));
}

TEST(HeifItems, ExtentsToTheEndAndTheItemByteLimit) {
    HeifItem item;
    // An extent is an offset and a length, and length 0 means up to the end of the source.
    item.extents = {{2, 0}};
    const Bytes source = {0, 1, 2, 3, 4};
    EXPECT_EQ(heif_item_bytes(source, item, {}), (Bytes{2, 3, 4}));
    // The base offset is added to the extent's own: 3 + 2 = 5, which is the size of the source, so
    // no byte is left.
    item.base_offset = 3;
    EXPECT_TRUE(heif_item_bytes(source, item, {}).empty());  // starts past the end
    item.base_offset = 0;
    // The first extent is fine, but the second needs bytes 4 to 12 of a five-byte source.
    item.extents = {{1, 2}, {4, 9}};
    EXPECT_TRUE(heif_item_bytes(source, item, {}).empty()) << "a partial result is discarded";
    item.construction_method = 1;
    item.extents = {{0, 0}};
    // With method 1 the bytes come from the third argument, the idat payload, and source is not
    // used.
    EXPECT_EQ(heif_item_bytes(source, item, Bytes{7, 8}), (Bytes{7, 8}));
    // Extents adding up to more than 256 MiB give nothing.
    const Bytes big(129u << 20, 0);
    // Set back to 0, as the item still has the idat method from the check above.
    item.construction_method = 0;
    item.extents = {{0, 0}, {0, 0}};
    // Two extents over the whole buffer make 2 * 129 = 258 MiB, just over the limit, while one of
    // 129 MiB passes below. The limit therefore applies to the sum.
    EXPECT_TRUE(heif_item_bytes(big, item, {}).empty());
    item.extents = {{0, 0}};
    EXPECT_EQ(heif_item_bytes(big, item, {}).size(), big.size());
}

}  // namespace
}  // namespace velmor::metadata
