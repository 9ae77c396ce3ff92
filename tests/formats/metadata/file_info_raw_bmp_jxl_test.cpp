// File information of RAF, BMP and JPEG XL files: BMP and JPEG XL files
// written by ImageMagick and cjxl and compared with what exiftool reports;
// RAF containers and BMP profile links built around such files from the
// formats' own layouts, as no program here writes them.

#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::quoted;
using test::run;

// Image files are made with ImageMagick, exiftool and cjxl, or assembled byte by byte where a
// layout has to be exact or deliberately wrong, and then run through the extractor. Results are
// compared as lists of segments with name, offset and length, and as the EXIF, XMP and ICC blocks
// found. Expected values come from exiftool, from the profile on disk or from a separate walk over
// the file's boxes. The tests rely on these tools and on ghostscript's profiles at the fixed paths
// below.
constexpr char kSrgbProfile[] = "/usr/share/color/icc/ghostscript/srgb.icc";
constexpr char kWideProfile[] = "/usr/share/color/icc/ghostscript/a98.icc";
constexpr char kDcNamespace[] = "http://purl.org/dc/elements/1.1/";

using Segments = std::vector<std::tuple<std::string, std::uint64_t, std::uint64_t>>;

// Turns segments into tuples, which compare as a whole, so one expectation checks names, offsets,
// lengths, order and count together.
Segments segments_of(const DocumentFileInfo& info) {
    Segments out;
    for (const FileInfoSegment& segment : info.segments) {
        out.emplace_back(segment.name, segment.offset, segment.length);
    }
    return out;
}

// Overwrites four existing bytes, highest first, for RAF header fields: 160 becomes 00 00 00 A0.
// The vector must already reach at + 4, as it isn't grown here.
void put_u32_be(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// The same in-place write with the lowest byte first, for BMP header fields: 26 becomes 1A 00 00
// 00.
void put_u32_le(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Each byte is widened to 32 unsigned bits before the shift; as a plain int, a byte of 0x80 or
// more shifted by 24 would reach the sign bit.
std::uint32_t u32_le(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Looks up tag 271, the camera make, in the first directory. A missing block, directory or tag
// gives an empty string. The directory and entry pointers lead into the parsed stream, which has
// to live until the text is read.
std::string make_of(const DocumentFileInfo& info) {
    if (!info.exif) {
        return {};
    }
    const std::optional<TiffStream> exif = parse_tiff(*info.exif, {});
    const TiffIfd* ifd0 = exif ? exif->find(IfdKind::ifd0) : nullptr;
    const TiffEntry* make = ifd0 != nullptr ? ifd0->find(271) : nullptr;
    return make != nullptr ? exif->string_value(*make) : std::string();
}

// Returns an empty string when there is no XMP block or it can't be parsed.
std::string title_of(const DocumentFileInfo& info) {
    if (!info.xmp) {
        return {};
    }
    const std::optional<XmpPacket> packet = parse_xmp(*info.xmp);
    return packet ? packet->text(kDcNamespace, "title") : std::string();
}

// Holds the scratch folder and the steps that create, tag and convert test images. The helpers
// returning a path use EXPECT, since a fatal assertion needs a function returning void; a failed
// command therefore still hands back its path.
class RawBmpJxlFiles : public ::testing::Test {
protected:
    test::ScratchFolder folder;

    std::filesystem::path make(const std::string& name, const std::string& how, const std::string& coder = "") {
        const std::filesystem::path file = folder / name;
        // The coder, such as "BMP3:", goes directly before the path inside the same quotes, which
        // makes ImageMagick write that format variant whatever the file name suggests.
        const test::Output made = run("/usr/bin/convert " + how + " " + test::quoted(coder + file.string()) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.text;
        return file;
    }
    void tag(const std::filesystem::path& file, const std::string& assignments) {
        const test::Output tagged =
            run("exiftool -q -q -overwrite_original " + assignments + " " + quoted(file) + " 2>&1");
        EXPECT_EQ(tagged.status, 0) << tagged.text;
    }
    std::filesystem::path jxl(const std::filesystem::path& source, const std::string& name,
                              const std::string& options) {
        const std::filesystem::path file = folder / name;
        // The options come before the two file names; an empty string leaves cjxl at its defaults.
        const test::Output made = run("cjxl " + options + " " + quoted(source) + " " + quoted(file) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.text;
        return file;
    }
    // A JPEG with EXIF, XMP, an ICC profile and a comment, as a camera's preview might carry.
    std::filesystem::path tagged_preview() {
        const std::filesystem::path file = make("preview.jpg", std::string("-size 32x24 xc:teal -profile ") + kSrgbProfile);
        // The comment is there to be ignored: the RAF test checks that it isn't reported for the
        // container.
        tag(file, "-Make=Rafcam -XMP-dc:Title=Raftitle -Comment=Preview");
        return file;
    }
};

// A RAF container: the 100-byte header naming the preview's place, then the preview and some raw data.
Bytes raf_around(const Bytes& preview, std::uint32_t offset, std::uint32_t length) {
    Bytes raf(100, 0);
    const std::string magic = "FUJIFILMCCD-RAW 0201FF383501";
    std::copy(magic.begin(), magic.end(), raf.begin());
    // The fields at 84 and 88 hold the preview's offset and length, the two values that the tests
    // vary.
    put_u32_be(raf, 84, offset);
    put_u32_be(raf, 88, length);
    // Fills the gap between header and preview with zeros: with offset 160, 60 bytes are added. An
    // offset below 100 would cut the header short.
    raf.resize(offset, 0);
    raf.insert(raf.end(), preview.begin(), preview.end());
    // Leaves 64 bytes behind the preview, so a stated length may exceed the real one by up to 64
    // and still end within the file.
    raf.insert(raf.end(), 64, 0x5A);
    return raf;
}

TEST_F(RawBmpJxlFiles, RafTakesOnlyThePreviewsThreeBlocks) {
    const std::filesystem::path preview_file = tagged_preview();
    const QJsonObject json = test::exiftool_json(preview_file);
    const Bytes preview = test::read_bytes(preview_file);
    const auto length = static_cast<std::uint32_t>(preview.size());
    const DocumentFileInfo info = extract_file_info(raf_around(preview, 160, length));
    EXPECT_EQ(info.format, "RAF");
    // The second segment points into the container: the preview starts at 160, where the header
    // says, not at 0.
    EXPECT_EQ(segments_of(info),
              (Segments{{"RAF header", 0, 100}, {"Embedded JPEG preview", 160, length}}));
    EXPECT_EQ(make_of(info), test::text_of(json, "IFD0:Make"));
    EXPECT_EQ(title_of(info), test::text_of(json, "XMP-dc:Title"));
    ASSERT_TRUE(info.icc_profile);
    // The profile must come through the JPEG byte for byte as ImageMagick embedded it.
    EXPECT_EQ(*info.icc_profile, test::read_bytes(kSrgbProfile));
    // The preview's comment and items stay the preview's.
    EXPECT_TRUE(info.texts.empty());
    EXPECT_TRUE(info.observed.empty());
}

TEST_F(RawBmpJxlFiles, RafPreviewsThatDoNotFitGiveOnlyTheHeader) {
    const Bytes preview = test::read_bytes(tagged_preview());
    const auto length = static_cast<std::uint32_t>(preview.size());
    // Too short to be a JPEG, empty, one byte past the end of the file (64 bytes follow the
    // preview, so length + 65 overruns by one), and starting far beyond a file this small.
    const struct {
        std::uint32_t offset;
        std::uint32_t length;
    } cases[] = {{160, 4}, {160, 0}, {160, length + 65}, {100000, length}};
    for (const auto& c : cases) {
        // Built with correct values and then patched, so a real preview still lies at 160 and the
        // header fields alone are at fault.
        Bytes raf = raf_around(preview, 160, length);
        put_u32_be(raf, 84, c.offset);
        put_u32_be(raf, 88, c.length);
        const DocumentFileInfo info = extract_file_info(raf);
        EXPECT_EQ(segments_of(info), (Segments{{"RAF header", 0, 100}})) << c.offset << " " << c.length;
        EXPECT_FALSE(info.exif || info.xmp || info.icc_profile);
    }
    // A preview that ends exactly at the end of the file is used.
    Bytes tight(100, 0);
    // The first 16 characters are enough for the format to be recognized; the version text used in
    // raf_around is left out here.
    const std::string magic = "FUJIFILMCCD-RAW ";
    std::copy(magic.begin(), magic.end(), tight.begin());
    // The preview follows the header directly, with no gap before it and no raw data after it.
    put_u32_be(tight, 84, 100);
    put_u32_be(tight, 88, length);
    tight.insert(tight.end(), preview.begin(), preview.end());
    EXPECT_EQ(segments_of(extract_file_info(tight)).size(), 2u);
}

TEST_F(RawBmpJxlFiles, BmpVersion5WithAnEmbeddedProfileAsExiftoolReadsIt) {
    const std::filesystem::path file = make("profiled.bmp", std::string("-size 8x6 xc:red -profile ") + kSrgbProfile);
    const QJsonObject json = test::exiftool_json(file);
    // Makes sure ImageMagick really embedded the profile, as the comparisons below mean nothing
    // without one.
    ASSERT_EQ(test::text_of(json, "File:ColorSpace"), "MBED");
    const DocumentFileInfo info = extract_file_info_from_path(file);
    EXPECT_EQ(info.format, "BMP");
    const auto header = static_cast<std::uint64_t>(test::number_of(json, "File:BMPVersion"));
    // The profile offset counts from the start of the info header, so the 14 bytes of the file
    // header are added to get a position in the file.
    const auto position = static_cast<std::uint64_t>(test::number_of(json, "File:ProfileDataOffset")) + 14;
    const auto size = static_cast<std::uint64_t>(test::number_of(json, "File:ProfileSize"));
    // The info header's name carries its size, which is what exiftool reports as the BMP version.
    EXPECT_EQ(segments_of(info), (Segments{{"File header", 0, 14},
                                           {"Info header (" + std::to_string(header) + " bytes)", 14, header},
                                           {"Embedded ICC profile", position, size}}));
    ASSERT_TRUE(info.icc_profile);
    EXPECT_EQ(*info.icc_profile, test::read_bytes(kSrgbProfile));
}

TEST_F(RawBmpJxlFiles, BmpHeadersAndLinkedProfiles) {
    // A version 3 header has no colour profile fields.
    const DocumentFileInfo plain = extract_file_info_from_path(make("plain.bmp", "-size 8x6 xc:red", "BMP3:"));
    // The 40-byte header follows the 14-byte file header, and no third segment appears.
    EXPECT_EQ(segments_of(plain), (Segments{{"File header", 0, 14}, {"Info header (40 bytes)", 14, 40}}));
    EXPECT_TRUE(plain.observed.empty());

    const Bytes profiled = test::read_bytes(make("v5.bmp", std::string("-size 8x6 xc:red -profile ") + kSrgbProfile));
    // 138 is the file header's 14 bytes plus the 124 of a version 5 header, so the fields at 70,
    // 126 and 130 can be read and patched.
    ASSERT_GE(profiled.size(), 138u);
    const std::size_t position = u32_le(profiled, 126) + 14;
    // The profile field turned into a link: a path with trailing zero bytes.
    const std::string path = "/srv/profiles/proof.icc";
    Bytes linked = profiled;
    // Cuts the file where the profile began. The path appended next then starts exactly where the
    // offset field at 126 already points, so that field needs no change.
    linked.resize(position);
    linked.insert(linked.end(), path.begin(), path.end());
    linked.insert(linked.end(), {0, 0, 0});
    put_u32_le(linked, 70, 0x4C494E4B);
    // The stated size includes the three zero bytes: 23 characters of path plus 3 make 26.
    put_u32_le(linked, 130, static_cast<std::uint32_t>(path.size() + 3));
    const DocumentFileInfo info = extract_file_info(linked);
    ASSERT_EQ(info.observed.size(), 1u);
    EXPECT_EQ(info.observed[0].source, "BMP V5 header");
    EXPECT_EQ(info.observed[0].name, "Linked color profile path");
    EXPECT_EQ(info.observed[0].value, path);
    // The size is the space taken up in the file, 26 bytes, while the value above ends before the
    // zeros.
    EXPECT_EQ(info.observed[0].size, path.size() + 3);
    EXPECT_EQ(info.observed[0].privacy, MetadataPrivacy::machineInfo);
    EXPECT_FALSE(info.icc_profile);
    // Just the two headers: a linked path isn't listed as a segment of its own.
    EXPECT_EQ(info.segments.size(), 2u);

    // No profile when its size is 0 or it runs past the end of the file.
    for (const std::uint32_t size : {0u, static_cast<std::uint32_t>(profiled.size())}) {
        Bytes bytes = profiled;
        // The profile starts after the headers, so a size equal to the whole file is certain to
        // run past its end.
        put_u32_le(bytes, 130, size);
        const DocumentFileInfo without = extract_file_info(bytes);
        EXPECT_FALSE(without.icc_profile) << size;
        EXPECT_TRUE(without.observed.empty()) << size;
        EXPECT_EQ(without.segments.size(), 2u) << size;
    }
    // Too short for the headers.
    EXPECT_TRUE(extract_file_info(Bytes(profiled.begin(), profiled.begin() + 17)).segments.empty());
}

// The top-level boxes of an ISO base media file, walked by their headers.
Segments boxes_of(const Bytes& bytes) {
    Segments boxes;
    std::size_t at = 0;
    // Eight bytes hold a box's size and type, so a shorter remainder ends the walk.
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = static_cast<std::uint64_t>(bytes[at]) << 24 | bytes[at + 1] << 16 |
                             bytes[at + 2] << 8 | bytes[at + 3];
        const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                               bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8);
        if (size == 0) {
            // A size of 0 means that the box runs to the end of the file. Replacing it also keeps
            // the loop moving, as adding 0 would read the same box again.
            size = bytes.size() - at;
        }
        boxes.emplace_back(type + " box", at, size);
        // The size counts the box's own header, so adding it leads straight to the next box.
        at += static_cast<std::size_t>(size);
    }
    return boxes;
}

TEST_F(RawBmpJxlFiles, JxlContainerBoxesExifAndXmpOfTheSourceJpeg) {
    const std::filesystem::path source = make("source.jpg", "-size 16x12 xc:blue");
    tag(source, "-Make=Jxlcam -XMP-dc:Title=Jxltitle");
    // The expected make and title are read from the source JPEG, so the test also covers their way
    // through cjxl into the container.
    const QJsonObject json = test::exiftool_json(source);
    const std::filesystem::path file = jxl(source, "tagged.jxl", "--container=1");
    const Bytes bytes = test::read_bytes(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    EXPECT_EQ(info.format, "JXL");
    const Segments boxes = boxes_of(bytes);
    ASSERT_GE(boxes.size(), 2u);
    // The box type is "JXL" with a trailing blank, hence two blanks in the name. Its 12 bytes are
    // the 8-byte header and 4 bytes of content.
    EXPECT_EQ(boxes.front(), (std::tuple<std::string, std::uint64_t, std::uint64_t>{"JXL  box", 0, 12}));
    // The extractor must list the same top-level boxes, in file order and under the same names, as
    // the separate walk in boxes_of.
    EXPECT_EQ(segments_of(info), boxes);
    EXPECT_EQ(make_of(info), test::text_of(json, "IFD0:Make"));
    EXPECT_EQ(title_of(info), test::text_of(json, "XMP-dc:Title"));
}

TEST_F(RawBmpJxlFiles, JxlCodestreamsAndProfiles) {
    // A bare codestream is one segment.
    const std::filesystem::path plain = jxl(make("plain.png", "-size 16x12 xc:green"), "bare.jxl", "--container=0");
    const DocumentFileInfo bare = extract_file_info_from_path(plain);
    EXPECT_EQ(segments_of(bare),
              (Segments{{"JPEG XL codestream", 0, std::filesystem::file_size(plain)}}));
    // EXIF and XMP travel in container boxes, which a bare codestream doesn't have.
    EXPECT_FALSE(bare.exif || bare.xmp);
    // A wide-gamut source keeps a profile.
    const std::filesystem::path wide =
        jxl(make("wide.png", std::string("-size 16x12 xc:green -profile ") + kWideProfile), "wide.jxl", "");
    const DocumentFileInfo profiled = extract_file_info_from_path(wide);
    ASSERT_TRUE(profiled.icc_profile);
    // Only a minimum is required, the 128 bytes of an ICC header, and the profile isn't compared
    // with the one on disk.
    EXPECT_GE(profiled.icc_profile->size(), 128u);
    // Bytes that only look like a codestream give the one segment and nothing else.
    const Bytes broken = {0xFF, 0x0A, 1, 2, 3, 4, 5, 6};
    const DocumentFileInfo damaged = extract_file_info(broken);
    EXPECT_EQ(damaged.format, "JXL");
    // The two signature bytes FF 0A settle the format, and the segment covers all 8 bytes although
    // nothing after them can be decoded.
    EXPECT_EQ(segments_of(damaged), (Segments{{"JPEG XL codestream", 0, 8}}));
}

}  // namespace
}  // namespace velmor::metadata
