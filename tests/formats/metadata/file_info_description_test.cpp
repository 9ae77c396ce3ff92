// The metadata rows of a document's file information: their order, groups,
// names, values and privacy classes, on hand-made blocks for the edge cases
// and on files tagged by exiftool, whose own report the rows must agree with.

#include "formats/metadata/file_info_description.h"

#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::quoted;
using test::run;

// Wraps bytes in the shared, read-only pointer that the block fields of DocumentFileInfo hold.
// Those fields can also be null, which the Photoshop resource test uses.
DocumentFileInfo::Block block(Bytes bytes) { return std::make_shared<const Bytes>(std::move(bytes)); }

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Flattens each row to "group | name | value | source | privacy id", so one comparison of string
// vectors checks all five fields and the order of the rows at once.
std::vector<std::string> rows_text(const std::vector<MetadataEntry>& rows) {
    std::vector<std::string> out;
    for (const MetadataEntry& row : rows) {
        out.push_back(row.group + " | " + row.name + " | " + row.value + " | " + row.source + " | " +
                      std::string(privacy_class_id(row.privacy)));
    }
    return out;
}

// Returns the first row with this group and name, or null when there is none. A repeated name,
// such as one row for each keyword, gives only its first row. The pointer reaches into the given
// vector, so that vector must be a named variable that outlives it, not a temporary.
const MetadataEntry* find_row(const std::vector<MetadataEntry>& rows, std::string_view group, std::string_view name) {
    for (const MetadataEntry& row : rows) {
        if (row.group == group && row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// A version 2 profile with a "desc" text and, when given, a copyright.
Bytes small_profile(std::string_view description, std::string_view copyright = {}) {
    // The ICC layout: a 128-byte header, a 4-byte tag count, a table of 12-byte entries, then the
    // tag data. Numbers are big-endian, and the code below fills only their low bytes, so this
    // works for short texts only. The header's own size field, bytes 0 to 3, stays zero.
    Bytes out(132, 0);
    // Major version 2 and, in the high half of the next byte, minor version 1; the rows show this
    // as "2.1".
    out[8] = 2;
    out[9] = 0x10;
    // Three four-letter fields in a row: the profile class "mntr", the colour space "RGB " and the
    // connection space "XYZ ". The trailing spaces count, since each field is exactly four bytes.
    std::copy_n("mntrRGB XYZ ", 12, out.begin() + 12);
    // The signature that the ICC format requires at byte 36 of a profile.
    std::copy_n("acsp", 4, out.begin() + 36);
    const auto add_tag = [&](std::string_view signature, std::string_view type, std::string_view text) {
        // Both tag types begin with a four-letter type and four reserved bytes. A "desc" tag also
        // has a 4-byte text length before its text, hence 12 bytes instead of 8.
        Bytes tag(type == "desc" ? 12 : 8, 0);
        std::copy(type.begin(), type.end(), tag.begin());
        if (type == "desc") {
            // The lowest byte of the length at bytes 8 to 11, so a description must be shorter
            // than 256 bytes.
            tag[11] = static_cast<std::uint8_t>(text.size());
        }
        tag.insert(tag.end(), text.begin(), text.end());
        // Pads very short tags to 12 bytes. "Mine" as a "text" tag is 8 + 4 = 12 bytes and gets no
        // padding.
        tag.resize(std::max<std::size_t>(tag.size(), 12), 0);
        return std::make_pair(std::string(signature), tag);
    };
    std::vector<std::pair<std::string, Bytes>> tags{add_tag("desc", "desc", description)};
    if (!copyright.empty()) {
        tags.push_back(add_tag("cprt", "text", copyright));
    }
    out[131] = static_cast<std::uint8_t>(tags.size());
    // The whole table has to be reserved before any tag data is appended, because the loop takes
    // the current end of the buffer as the offset of the next tag.
    out.resize(132 + 12 * tags.size(), 0);
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const std::size_t entry = 132 + 12 * i;
        std::copy_n(tags[i].first.begin(), 4, out.begin() + static_cast<std::ptrdiff_t>(entry));
        const auto offset = static_cast<std::uint32_t>(out.size());
        // An entry is signature, offset and size, four bytes each. Only two bytes of the offset
        // and one of the size are written, so offsets must stay below 65536 and tags below 256
        // bytes.
        out[entry + 6] = static_cast<std::uint8_t>(offset >> 8);
        out[entry + 7] = static_cast<std::uint8_t>(offset);
        out[entry + 11] = static_cast<std::uint8_t>(tags[i].second.size());
        out.insert(out.end(), tags[i].second.begin(), tags[i].second.end());
    }
    return out;
}

// With neither file information nor a current profile there are no rows, and the summary is an
// empty map rather than a list of zero counts.
TEST(DescribeFileInfo, EmptyInformationGivesNoRows) {
    const std::vector<MetadataEntry> rows = describe_file_info(DocumentFileInfo{}, {});
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(privacy_summary(rows).empty());
}

// IFD1 comes last in the rows although it is filled before GPS and Interop here, so the order is
// that of the directories, not of the calls. The exact comparison also proves that the offsets
// linking the directories get no rows.
TEST(DescribeFileInfo, ExifDirectoriesInTheirOrderWithoutPointers) {
    TiffStream stream;
    stream.set_short(IfdKind::ifd0, 274, 6);
    stream.set_ascii(IfdKind::exif, 42033, "SN123");
    stream.set_ascii(IfdKind::ifd1, 305, "Thumbnailer");
    stream.set_rational(IfdKind::gps, 2, 48, 1);
    stream.set_ascii(IfdKind::interop, 1, "R98");
    // Just the JPEG start and end markers. The row shows the thumbnail's size, not its content.
    stream.thumbnail = {0xFF, 0xD8, 0xFF, 0xD9};
    DocumentFileInfo info;
    info.exif = block(write_tiff(stream));
    const std::vector<std::string> expected{
        "EXIF IFD0 | Orientation | Rotate 90 CW | EXIF | none",
        "EXIF Exif | BodySerialNumber | SN123 | EXIF | deviceIdentity",
        "EXIF GPS | GPSLatitude | 48 | EXIF | location",
        "EXIF Interop | InteroperabilityIndex | R98 | EXIF | none",
        "EXIF IFD1 (thumbnail) | Software | Thumbnailer | EXIF | machineInfo",
        "EXIF IFD1 (thumbnail) | ThumbnailImage | (4 bytes) | EXIF | hiddenImage",
    };
    std::vector<std::string> rows = rows_text(describe_file_info(info, {}));
    // The writer adds IFD1's pointers to the thumbnail; they are rows of their own.
    std::erase_if(rows, [](const std::string& row) { return row.find("JPEGInterchange") != std::string::npos; });
    EXPECT_EQ(rows, expected);
}

TEST(DescribeFileInfo, GpsDirectoryWithoutPositionKeepsOnlyWhatSaysSomething) {
    struct Case {
        bool latitude;
        std::uint32_t altitude;
        std::size_t rows;
    };
    // A version, an altitude reference and a zero altitude alone say nothing, so no row remains. A
    // latitude keeps all four entries, the zero altitude included. An altitude of 12 without a
    // position keeps two of the three entries. Only the number of rows is checked, not which ones
    // they are.
    const Case cases[] = {{false, 0, 0}, {true, 0, 4}, {false, 12, 2}};
    for (const Case& c : cases) {
        TiffStream stream;
        // Tags 0, 5 and 6 are the GPS version, the altitude reference and the altitude; tag 2,
        // added below for one case, is the latitude.
        stream.set_undefined(IfdKind::gps, 0, std::vector<std::uint8_t>{2, 3, 0, 0});
        stream.set_undefined(IfdKind::gps, 5, std::vector<std::uint8_t>{0});
        stream.set_rational(IfdKind::gps, 6, c.altitude, 1);
        if (c.latitude) {
            stream.set_rational(IfdKind::gps, 2, 48, 1);
        }
        DocumentFileInfo info;
        info.exif = block(write_tiff(stream));
        const std::vector<MetadataEntry> rows = describe_file_info(info, {});
        std::size_t gps_rows = 0;
        for (const MetadataEntry& row : rows) {
            gps_rows += row.group == "EXIF GPS" ? 1 : 0;
        }
        EXPECT_EQ(gps_rows, c.rows) << c.latitude << " " << c.altitude;
    }
}

TEST(DescribeFileInfo, UnreadableBlocksAndLongValues) {
    DocumentFileInfo info;
    info.exif = block(bytes_of("not a tiff"));
    info.xmp = block(bytes_of("<x:xmpmeta"));
    // Unlike EXIF and XMP, an IPTC block without readable datasets gets no "Unreadable" row, and
    // the digest set next to it gives no row either.
    info.iptc = block(bytes_of("garbage"));
    info.iptc_digest = std::array<std::uint8_t, 16>{};
    const std::vector<std::string> expected{
        "EXIF | Unreadable EXIF block | (10 bytes) | EXIF | none",
        "XMP | Unreadable XMP packet | (10 bytes) | XMP | none",
    };
    EXPECT_EQ(rows_text(describe_file_info(info, {})), expected);

    // A value is cut after 65536 bytes and then gets "...", so the longest possible value is 65539
    // bytes. The first size sits exactly on the limit and stays whole; the second, 70000, is cut.
    for (const std::size_t size : {std::size_t{65536}, std::size_t{70000}}) {
        DocumentFileInfo texts;
        texts.texts.push_back({FileInfoTextKind::png_plain_text, "Long", std::string(size, 'a'), {}});
        const std::vector<MetadataEntry> rows = describe_file_info(texts, {});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].value.size(), std::min<std::size_t>(size, 65539));
        EXPECT_EQ(rows[0].value.ends_with("..."), size > 65536);
    }
}

TEST(DescribeFileInfo, IptcDatasetsAndTheCaptionDigest) {
    IimBlock iim;
    // This flag is not a dataset in the list, but it comes back as the row for dataset 1:90 with
    // the value "UTF-8".
    iim.utf8 = true;
    // The record version is a two-byte big-endian number: bytes 0 and 4 are shown as "4".
    iim.datasets.push_back({2, 0, {0, 4}});
    iim.set_values(2, 25, std::vector<std::string>{"beach", "sun"});
    iim.set_values(2, 90, std::vector<std::string>{"Oslo"});
    iim.set_values(2, 55, std::vector<std::string>{"20240305"});
    iim.datasets.push_back({2, 202, Bytes(30, 1)});
    const Bytes bytes = write_iim(iim);
    for (const bool edited : {false, true}) {
        DocumentFileInfo info;
        Bytes stored = bytes;
        // The digest has to be taken before the edit below; taken afterwards it would match in
        // both passes.
        info.iptc_digest = iim_digest(stored);
        if (edited) {
            // One flipped bit in the last byte is enough to change the digest, while the version,
            // character set, city and date rows must read the same in both passes.
            stored.back() ^= 1;
        }
        info.iptc = block(stored);
        const std::vector<MetadataEntry> rows = describe_file_info(info, {});
        ASSERT_FALSE(rows.empty());
        const MetadataEntry* version = find_row(rows, "IPTC-IIM", iim_dataset_name(2, 0));
        ASSERT_NE(version, nullptr);
        EXPECT_EQ(version->value, "4");
        EXPECT_EQ(find_row(rows, "IPTC-IIM", iim_dataset_name(1, 90))->value, "UTF-8");
        EXPECT_EQ(find_row(rows, "IPTC-IIM", iim_dataset_name(2, 90))->privacy, MetadataPrivacy::location);
        EXPECT_EQ(find_row(rows, "IPTC-IIM", iim_dataset_name(2, 55))->value, "2024-03-05");
        EXPECT_EQ(find_row(rows, "IPTC-IIM", iim_dataset_name(2, 202))->value, "(30 bytes)");
        // A repeated dataset gives one row for each value, so "beach" and "sun" are two rows with
        // the same name.
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const MetadataEntry& r) { return r.name == "Keywords"; }), 2);
        const MetadataEntry& digest = rows.back();
        EXPECT_EQ(digest.name, "CaptionDigest");
        EXPECT_EQ(digest.source, "8BIM 1061");
        EXPECT_EQ(digest.value, edited ? "does not match (the IPTC block was edited by another program)"
                                       : "matches (XMP is authoritative)");
    }
}

TEST(DescribeFileInfo, PhotoshopRightsAndResources) {
    DocumentFileInfo info;
    info.copyright_flag = true;
    info.url = "https://example.org";
    // A 4-byte big-endian count of 3, then three UTF-16 units: "a", U+00E9 and "b". The row shows
    // the non-ASCII letter as "?", giving "a?b".
    const Bytes path{0, 0, 0, 3, 0, 'a', 0, 0xE9, 0, 'b'};
    info.opaque_resources.push_back({1086, block(path)});
    // Two bytes are too short even for the count, so the value falls back to the size. The second
    // resource with the same number still gets its own row.
    info.opaque_resources.push_back({1086, block(Bytes{0, 0})});
    // A resource without a block keeps its row, with an empty value instead of a size.
    info.opaque_resources.push_back({1036, nullptr});
    info.opaque_resources.push_back({4001, block(Bytes(9, 0))});
    const std::vector<std::string> rows = rows_text(describe_file_info(info, {}));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "Photoshop | CopyrightFlag | Copyrighted | 8BIM 1034 | none");
    EXPECT_EQ(rows[1], "Photoshop | CopyrightURL | https://example.org | 8BIM 1035 | none");
    EXPECT_EQ(rows[2], "Photoshop | 1086 Auto save file path | a?b | 8BIM 1086 | machineInfo");
    EXPECT_EQ(rows[3], "Photoshop | 1086 Auto save file path | (2 bytes) | 8BIM 1086 | machineInfo");
    EXPECT_TRUE(rows[4].starts_with("Photoshop | 1036 ")) << rows[4];
    EXPECT_NE(rows[4].find(" |  | 8BIM 1036 | "), std::string::npos) << rows[4];
    EXPECT_EQ(rows[5], "Photoshop | 4001 Plug-in resource | (9 bytes) | 8BIM 4001 | none");
    // A flag that is set to false is still a statement and gets a row; only a flag that was never
    // set gives none.
    info.copyright_flag = false;
    EXPECT_EQ(describe_file_info(info, {})[0].value, "Not marked");
}

TEST(DescribeFileInfo, IccRowsSayWhereTheProfileCameFrom) {
    DocumentFileInfo info;
    info.icc_profile = block(small_profile("Recorded"));
    info.icc_note = "The document does not use this profile.";
    const Bytes current = small_profile("Current", "Mine");

    // When a current profile is passed, it replaces the recorded one in the rows and its source
    // reads "embedded". The note still belongs to the file, so its row comes last with "source
    // file".
    const std::vector<MetadataEntry> embedded = describe_file_info(info, current);
    ASSERT_EQ(embedded.size(), 13u);
    EXPECT_EQ(rows_text(embedded).front(), "ICC profile | Description | Current | embedded | none");
    EXPECT_EQ(embedded[1].name, "Copyright");
    const std::vector<std::string> names{"Description", "Copyright", "Manufacturer", "Model", "Version", "Class",
                                         "ColorSpace", "ConnectionSpace", "Creator", "Created", "RenderingIntent",
                                         "Size", "Note"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(embedded[i].name, names[i]);
    }
    EXPECT_EQ(find_row(embedded, "ICC profile", "Class")->value, "Display");
    EXPECT_EQ(find_row(embedded, "ICC profile", "Version")->value, "2.1");
    // The size must come from the number of bytes given, because the size field in this profile's
    // header is zero.
    EXPECT_EQ(find_row(embedded, "ICC profile", "Size")->value, "(" + std::to_string(current.size()) + " bytes)");
    EXPECT_EQ(embedded.back().source, "source file");

    const std::vector<MetadataEntry> recorded = describe_file_info(info, {});
    ASSERT_EQ(recorded.size(), 12u);
    EXPECT_EQ(rows_text(recorded).front(), "ICC profile | Description | Recorded | source file | none");

    // 40 bytes cannot hold the 128-byte header, so the profile gives no rows at all, not even one
    // for its size, and only the note remains.
    info.icc_profile = block(Bytes(40, 0));
    EXPECT_EQ(rows_text(describe_file_info(info, {})),
              std::vector<std::string>{"ICC profile | Note | The document does not use this profile. | source file | none"});
}

// Packs a chunk name with its first letter in the lowest byte, so "sRGB" becomes 0x42475273. The
// step through uint8_t keeps a negative char from spreading its sign into the higher bytes. The
// name must have at least four characters.
std::uint32_t chunk_type(std::string_view type) {
    return std::uint32_t(std::uint8_t(type[0])) | (std::uint32_t(std::uint8_t(type[1])) << 8) |
           (std::uint32_t(std::uint8_t(type[2])) << 16) | (std::uint32_t(std::uint8_t(type[3])) << 24);
}

// Writes each number as four bytes, highest first, as PNG stores them: 45455 becomes 00 00 B1 8F.
Bytes be32s(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const std::uint32_t v : values) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    return out;
}

TEST(DescribeFileInfo, PngColourChunks) {
    struct Case {
        const char* type;
        Bytes data;
        const char* value;
    };
    // gAMA and cHRM hold values times 100000, so 45455 reads 0.45455 and 31270 reads 0.3127. cLLI
    // counts in steps of 0.0001 cd/m2, so 10000000 reads 1000. The last cICP byte chooses full or
    // limited range. An sRGB intent without a name is shown as its number, while an sRGB chunk of
    // the wrong length is shown by its size.
    const Case cases[] = {
        {"sRGB", {0}, "Perceptual"},
        {"sRGB", {3}, "Absolute colorimetric"},
        {"sRGB", {9}, "9"},
        {"sRGB", {0, 0}, "(2 bytes)"},
        {"gAMA", be32s({45455}), "0.45455"},
        {"cHRM", be32s({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}),
         "white 0.3127,0.329, red 0.64,0.33, green 0.3,0.6, blue 0.15,0.06"},
        {"cICP", {9, 16, 0, 1}, "primaries 9, transfer 16, matrix 0, full range"},
        {"cICP", {1, 13, 0, 0}, "primaries 1, transfer 13, matrix 0, limited range"},
        {"cLLI", be32s({10000000, 4000000}), "MaxCLL 1000 cd/m2, MaxFALL 400 cd/m2"},
        {"sBIT", {8, 8, 8}, "8 8 8 significant bits"},
        {"iCCP", Bytes(5, 0), "(5 bytes)"},
    };
    // All cases go into one information object, so the test also shows that chunks keep their
    // order and that repeated types are not merged.
    DocumentFileInfo info;
    for (const Case& c : cases) {
        info.chunks.push_back({chunk_type(c.type), c.data});
    }
    const std::vector<MetadataEntry> rows = describe_file_info(info, {});
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].group, "PNG color");
        EXPECT_EQ(rows[i].name, cases[i].type);
        EXPECT_EQ(rows[i].value, cases[i].value);
        EXPECT_EQ(rows[i].source, "PNG chunk");
    }
}

TEST(DescribeFileInfo, TextItemsAndObservedItems) {
    DocumentFileInfo info;
    // The kind decides the group and the source, and a language is added to the source in
    // brackets. Keywords are compared with their case: "parameters" is an AI prompt, "Parameters"
    // is not. A comment without a keyword is named "Comment". The value 9 lies outside the named
    // kinds and falls back to the group "Text" with an empty source, leaving just " [de]".
    info.texts = {
        {FileInfoTextKind::png_plain_text, "parameters", "steps: 20", {}},
        {FileInfoTextKind::png_compressed_text, "Parameters", "x", {}},
        {FileInfoTextKind::png_international_text, "Author", "Ann", "ja"},
        {FileInfoTextKind::comment, "", "Hello", {}},
        {FileInfoTextKind::pdf_info, "Producer", "Writer", {}},
        {FileInfoTextKind::svg_metadata, "date:create", "2024", {}},
        {static_cast<FileInfoTextKind>(9), "Software", "Tool", "de"},
    };
    // An observed item shows its value when it has one, otherwise its size, and nothing when both
    // are empty. That is why 300 appears in the rows and the 7 of the next item does not. The
    // group serves as the source too.
    info.observed.push_back({"JPEG APP11", "JUMBF", "", 300, MetadataPrivacy::provenance, false, nullptr});
    info.observed.push_back({"PNG tIME", "Modified", "2024-01-01", 7, MetadataPrivacy::timestamp, false, nullptr});
    info.observed.push_back({"GIF", "Empty", "", 0, MetadataPrivacy::none, false, nullptr});
    const std::vector<std::string> expected{
        "PNG text | parameters | steps: 20 | tEXt | aiPrompt",
        "PNG text | Parameters | x | zTXt | none",
        "PNG text | Author | Ann | iTXt [ja] | personal",
        "Comment | Comment | Hello | Comment | none",
        "PDF Info | Producer | Writer | /Info | machineInfo",
        "SVG | date:create | 2024 | SVG element | timestamp",
        "Text | Software | Tool |  [de] | machineInfo",
        "JPEG APP11 | JUMBF | (300 bytes) | JPEG APP11 | provenance",
        "PNG tIME | Modified | 2024-01-01 | PNG tIME | timestamp",
        "GIF | Empty |  | GIF | none",
    };
    const std::vector<MetadataEntry> rows = describe_file_info(info, {});
    EXPECT_EQ(rows_text(rows), expected);
    // Three of the ten rows have the class "none" and are left out of the summary; the other seven
    // make up the counts.
    const std::map<MetadataPrivacy, std::uint64_t> summary = privacy_summary(rows);
    const std::map<MetadataPrivacy, std::uint64_t> counted{{MetadataPrivacy::personal, 1},
                                                           {MetadataPrivacy::machineInfo, 2},
                                                           {MetadataPrivacy::timestamp, 2},
                                                           {MetadataPrivacy::aiPrompt, 1},
                                                           {MetadataPrivacy::provenance, 1}};
    EXPECT_EQ(summary, counted);
}

// Files made by ImageMagick and tagged by exiftool; the rows agree with
// exiftool's own report of the same file.
class DescribedFiles : public ::testing::Test {
protected:
    test::ScratchFolder folder;

    // Creates an image with ImageMagick, whose format follows from the extension of the name, then
    // tags it in place. The options go to the shell as they are, so callers must quote values that
    // contain spaces. The checks are EXPECT because gtest's ASSERT cannot be used in a function
    // that returns a value.
    std::filesystem::path tagged(const std::string& name, const std::string& how, const std::string& tags) {
        const std::filesystem::path file = folder / name;
        const test::Output made = run("/usr/bin/convert " + how + " " + quoted(file) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.text;
        const test::Output done = run("exiftool -q -q -overwrite_original " + tags + " " + quoted(file) + " 2>&1");
        EXPECT_EQ(done.status, 0) << done.text;
        return file;
    }
};

// The "#" after a tag name makes exiftool take the raw number instead of its printed text. Flash
// 25 is 16 + 8 + 1: the flash fired, in auto mode. "Creator+=" adds a second list entry, which the
// test expects as dc:creator[2].
constexpr const char* kCameraTags =
    "-Make=Velmorcam -Model=VM1 -Orientation#=6 -ExposureTime=0.004 -FNumber=2.8 -EXIF:Flash#=25 -ISO=200 "
    "-DateTimeOriginal='2024:03:05 10:11:12' -SerialNumber=SN42 -GPSLatitude=48.858194 -GPSLatitudeRef=N "
    "-GPSLongitude=2.2945 -GPSLongitudeRef=E -XMP-dc:Title=Harbor -XMP-dc:Creator=Ann '-XMP-dc:Creator+=Bo' "
    "-IPTC:Keywords=beach -IPTC:City=Oslo -XMP-iptcExt:DigitalSourceType="
    "http://cv.iptc.org/newscodes/digitalsourcetype/trainedAlgorithmicMedia";

TEST_F(DescribedFiles, JpegRowsAgreeWithExiftool) {
    const std::filesystem::path file =
        tagged("camera.jpg", "-size 32x24 xc:teal -profile /usr/share/color/icc/ghostscript/srgb.icc", kCameraTags);
    // One report has exiftool's readable texts, the other plain numbers for rows that are worded
    // differently. The -G1 option puts the specific group in front of each name, which the lookups
    // below rely on.
    const QJsonObject printed = test::exiftool_json(file, "-G1");
    const QJsonObject numbers = test::exiftool_json(file, "-n -G1");
    const DocumentFileInfo info = extract_file_info_from_path(file);
    const std::vector<MetadataEntry> rows = describe_file_info(info, {});

    // A missing row is reported as a failure and then read as an empty string, so the remaining
    // comparisons still run.
    const auto value = [&](std::string_view group, std::string_view name) {
        const MetadataEntry* row = find_row(rows, group, name);
        EXPECT_NE(row, nullptr) << group << " " << name;
        return row != nullptr ? row->value : std::string();
    };
    const auto privacy = [&](std::string_view group, std::string_view name) {
        const MetadataEntry* row = find_row(rows, group, name);
        return row != nullptr ? std::string(privacy_class_id(row->privacy)) : std::string("missing");
    };
    EXPECT_EQ(value("EXIF IFD0", "Make"), test::text_of(printed, "IFD0:Make"));
    EXPECT_EQ(value("EXIF IFD0", "Orientation"), test::text_of(printed, "IFD0:Orientation"));
    EXPECT_EQ(value("EXIF Exif", "ExposureTime"), test::text_of(printed, "ExifIFD:ExposureTime") + " s");
    // Built from the plain number, as the row puts "f/" in front of it: 2.8 becomes "f/2.8".
    EXPECT_EQ(value("EXIF Exif", "FNumber"),
              "f/" + QString::number(test::number_of(numbers, "ExifIFD:FNumber")).toStdString());
    // The same tag has two names: ISOSpeedRatings in the rows and ISO in exiftool's report.
    EXPECT_EQ(value("EXIF Exif", "ISOSpeedRatings"), std::to_string(int(test::number_of(numbers, "ExifIFD:ISO"))));
    EXPECT_EQ(value("EXIF Exif", "DateTimeOriginal"), "2024-03-05 10:11:12");
    EXPECT_EQ(value("EXIF Exif", "Flash"), "Fired, auto");  // exiftool says "Auto, Fired"
    // For 48.858194 the first 14 characters are "48 deg 51' 29.", so degrees, minutes and whole
    // seconds must agree, while the fraction and what follows it may be written differently.
    EXPECT_EQ(value("EXIF GPS", "GPSLatitude").substr(0, 14), test::text_of(printed, "GPS:GPSLatitude").substr(0, 14));
    EXPECT_EQ(privacy("EXIF GPS", "GPSLatitude"), "location");
    EXPECT_EQ(privacy("EXIF Exif", "BodySerialNumber"), "deviceIdentity");
    EXPECT_EQ(value("XMP dc", "dc:title"), test::text_of(printed, "XMP-dc:Title"));
    EXPECT_EQ(value("XMP dc", "dc:creator[2]"), "Bo");
    EXPECT_EQ(privacy("XMP dc", "dc:creator[1]"), "personal");
    EXPECT_EQ(privacy("XMP Iptc4xmpExt", "Iptc4xmpExt:DigitalSourceType"), "aiPrompt");
    EXPECT_EQ(value("IPTC-IIM", "Keywords"), test::text_of(printed, "IPTC:Keywords"));
    EXPECT_EQ(privacy("IPTC-IIM", "City"), "location");
    EXPECT_EQ(value("ICC profile", "Description"), test::text_of(printed, "ICC_Profile:ProfileDescription"));
    EXPECT_EQ(find_row(rows, "ICC profile", "Description")->source, "source file");
    EXPECT_EQ(value("ICC profile", "RenderingIntent"), test::text_of(printed, "ICC-header:RenderingIntent"));

    // The order of the steps: EXIF, XMP, IPTC-IIM, then the profile.
    const auto first = [&](std::string_view prefix) {
        return std::find_if(rows.begin(), rows.end(), [&](const MetadataEntry& r) { return r.group.starts_with(prefix); }) -
               rows.begin();
    };
    // A group that is absent would count as standing at the end of the rows, so these comparisons
    // depend on the lookups above, which report a failure if any of the four groups is missing.
    EXPECT_LT(first("EXIF"), first("XMP"));
    EXPECT_LT(first("XMP"), first("IPTC-IIM"));
    EXPECT_LT(first("IPTC-IIM"), first("ICC profile"));
    const std::map<MetadataPrivacy, std::uint64_t> summary = privacy_summary(rows);
    // A lower bound, since exiftool may write companion tags of its own next to the requested
    // ones. The call to at() throws if the class is absent.
    EXPECT_GE(summary.at(MetadataPrivacy::location), 4u);
    EXPECT_FALSE(summary.contains(MetadataPrivacy::none));
}

TEST_F(DescribedFiles, PngColourChunksAndTextsAgreeWithExiftool) {
    const std::filesystem::path file = tagged("colour.png", "-size 8x8 xc:red -define png:include-chunk=gAMA,cHRM,sRGB",
                                              "-PNG:Software=Painter -XMP-dc:Title=Plate");
    const QJsonObject numbers = test::exiftool_json(file, "-n -G1");
    const DocumentFileInfo info = extract_file_info_from_path(file);
    const std::vector<MetadataEntry> rows = describe_file_info(info, {});
    const MetadataEntry* gamma = find_row(rows, "PNG color", "gAMA");
    ASSERT_NE(gamma, nullptr) << testing::PrintToString(rows_text(rows));
    // The chunk stores the inverse of the gamma that exiftool reports: 1 / 0.45455 is about 2.2.
    // Starting from zero makes an unreadable value fail the check, as its inverse is infinite.
    double stored_gamma = 0.0;
    std::from_chars(gamma->value.data(), gamma->value.data() + gamma->value.size(), stored_gamma);
    EXPECT_NEAR(1.0 / stored_gamma, test::number_of(numbers, "PNG:Gamma"), 1e-4);
    const MetadataEntry* white = find_row(rows, "PNG color", "cHRM");
    ASSERT_NE(white, nullptr);
    // The row lists the white point first, so comparing the start of the value is enough here; the
    // three primaries follow it.
    const std::string white_point = "white " + QString::number(test::number_of(numbers, "PNG:WhitePointX")).toStdString() +
                                    "," + QString::number(test::number_of(numbers, "PNG:WhitePointY")).toStdString();
    EXPECT_TRUE(white->value.starts_with(white_point)) << white->value;
    const MetadataEntry* software = find_row(rows, "PNG text", "Software");
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(software->value, test::text_of(numbers, "PNG:Software"));
    EXPECT_EQ(software->privacy, MetadataPrivacy::machineInfo);
    // The title was written as XMP, so the packet must also be found when it sits in a PNG file.
    EXPECT_NE(find_row(rows, "XMP dc", "dc:title"), nullptr);
}

}  // namespace
}  // namespace velmor::metadata
