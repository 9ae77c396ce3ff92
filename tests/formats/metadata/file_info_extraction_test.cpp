// File information walked from the bytes of opened files: sniffing, the
// builder's keep-first and cap rules, the capped inflation and the TIFF
// walker, on files made by ImageMagick and tagged by exiftool.

#include "formats/metadata/file_info_builder.h"
#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/xmp_packet.h"
#include "formats/pdf/md5.h"
#include "formats/metadata/tiff_stream.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <cctype>
#include <map>
#include <initializer_list>
#include <algorithm>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::quoted;
using test::run;

// Callers pass std::string with an explicit length when the bytes hold a NUL, because a plain
// literal turned into a string_view would stop at the first one.
Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// compressBound gives the worst-case size for the buffer. compress2 then overwrites size with the
// length it really wrote, so the resize is what removes the unused tail.
Bytes deflated(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// Writes the high half of each digest byte first, in capitals, so 0x3F becomes "3F". The extended
// XMP test uses this text as the id that ties the extension chunks to the main packet.
std::string upper_md5(const Bytes& bytes) {
    constexpr std::string_view hex = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : pdf::md5(bytes)) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

TEST(SniffMetadataFormat, ContainersByTheirFirstBytes) {
    // The XML declaration is 21 bytes and the comment opener 4, so with 4096 spaces and the 3-byte
    // closer the <svg tag starts at offset 4124. The table expects no label for it, so the search
    // for the tag must give up before that point.
    const std::string svg_late = "<?xml version=\"1.0\"?><!--" + std::string(4096, ' ') + "--><svg/>";
    const std::string svg_early = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    struct Case {
        std::string bytes;
        const char* label;
    };
    // Most accepted signatures sit next to a near miss: BMP is accepted at 18 bytes and refused at
    // 17, PDN3 needs seven bytes, and FF D8 alone is not yet a JPEG. Entries with NUL bytes carry
    // an explicit length so the string is not cut. The "ftyp" literals are split after \x18, since
    // the f would otherwise be read as another hex digit.
    const std::vector<Case> cases = {
        {"", ""},
        {std::string("\xFF\xD8\xFF\xE0", 4), "JPEG"},
        {std::string("\xFF\xD8", 2), ""},
        {std::string("\x89PNG\r\n\x1A\n", 8), "PNG"},
        {"GIF87a", "GIF"},
        {"GIF89a", "GIF"},
        {"GIF90a", ""},
        {std::string("RIFF\x10\0\0\0WEBP", 12), "WebP"},
        {std::string("RIFF\x10\0\0\0WAVE", 12), ""},
        {"8BPS", "PSD"},
        {"PDN3xyz", "PDN"},
        {"PDN3xy", ""},
        {std::string("\xFF\x0A", 2) + std::string(16, '\0'), "JXL"},
        {"%PDF-1.7", "PDF"},
        {"FUJIFILMCCD-RAW 0201", "RAF"},
        {"BM" + std::string(16, '\0'), "BMP"},
        {"BM" + std::string(15, '\0'), ""},
        {std::string("II\x55\0\0\0\0\0", 8), "TIFF"},
        {std::string("MM\0\x2A\0\0\0\0", 8), "TIFF"},
        {std::string("IIRO\0\0\0\0", 8), "TIFF"},
        {std::string("II\x2B\0\x08\0\0\0", 8), ""},
        {std::string("\0\0\0\x18" "ftypcrx \0\0\0\0", 16), "CR3"},
        {std::string("\0\0\0\x18" "ftypavif\0\0\0\0", 16), "AVIF"},
        {std::string("\0\0\0\x18" "ftypavis\0\0\0\0", 16), "AVIF"},
        {std::string("\0\0\0\x18" "ftypheic\0\0\0\0", 16), "HEIF"},
        {svg_early, "SVG"},
        {svg_late, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sniff_metadata_format(bytes_of(c.bytes)), c.label) << "bytes " << c.bytes.size();
    }
}

TEST(InflateZlibCapped, CapsCorruptionAndTruncation) {
    // 20 MiB of one letter against a 16 MiB cap. The expected size is exactly 16 * 1048576 =
    // 16777216, so reaching the cap keeps the bytes inflated so far instead of giving an empty
    // result.
    const Bytes big(20u << 20, 'a');
    const Bytes stream = deflated(big);
    const Bytes capped = inflate_zlib_capped(stream, 16u << 20);
    EXPECT_EQ(capped.size(), 16777216u);

    const Bytes text = bytes_of("a PNG text that inflates in one go");
    EXPECT_EQ(inflate_zlib_capped(deflated(text), 16u << 20), text);

    // A different stream of the same length, so the first bytes inflate
    // before the damage is seen.
    Bytes varied(300000);
    for (std::size_t i = 0; i < varied.size(); ++i) {
        // The cast keeps the low eight bits, giving 0, 247, 238 and so on for i = 0, 1, 2. Mixed
        // values keep the compressed stream long enough that cutting it in half still leaves
        // something to inflate.
        varied[i] = static_cast<std::uint8_t>((i * 7919u) >> 5);
    }
    Bytes corrupt = deflated(varied);
    corrupt.resize(corrupt.size() - 4);                           // drop the Adler checksum ...
    corrupt.insert(corrupt.end(), {0x00, 0x00, 0x00, 0x00});      // ... and put a wrong one
    // The checksum stands at the end of the stream, so it fails only after the data has been
    // inflated. Damage must still throw away the whole result, unlike the truncated stream below.
    EXPECT_TRUE(inflate_zlib_capped(corrupt, 16u << 20).empty());

    // A stream that merely ends early is treated differently from a damaged one: the part that did
    // inflate is returned, and it has to match the start of the original byte for byte.
    Bytes cut = deflated(varied);
    cut.resize(cut.size() / 2);
    const Bytes prefix = inflate_zlib_capped(cut, 16u << 20);
    ASSERT_FALSE(prefix.empty());
    EXPECT_LT(prefix.size(), varied.size());
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), varied.begin()));

    // Input without a valid zlib header and input with no bytes both give an empty result, so a
    // caller cannot tell them apart from corruption.
    EXPECT_TRUE(inflate_zlib_capped(bytes_of("not zlib at all"), 1024).empty());
    EXPECT_TRUE(inflate_zlib_capped({}, 1024).empty());
}

TEST(FileInfoText, SizesMarkersAndPrivacyTokens) {
    EXPECT_EQ(size_text(0), "0 bytes");
    EXPECT_EQ(size_text(1023), "1023 bytes");
    EXPECT_EQ(size_text(1024), "1.0 KB");
    EXPECT_EQ(size_text(1536), "1.5 KB");
    // The unit is picked before rounding. 1048575 is still below 1 MiB, so it stays in KB, and
    // 1023.999 is then printed as 1024.0.
    EXPECT_EQ(size_text(1048575), "1024.0 KB");
    EXPECT_EQ(size_text(1048576), "1.0 MB");
    EXPECT_EQ(size_text(629145600), "600.0 MB");
    // Markers without a name of their own fall back to the hex form. 0xD8 below does so too,
    // although a walked JPEG lists that marker as "SOI", so the walker does not take that name
    // from this function.
    EXPECT_EQ(jpeg_marker_name(0xC3), "Marker 0xC3");
    EXPECT_EQ(jpeg_marker_name(0xE1), "APP1");
    EXPECT_EQ(jpeg_marker_name(0xEF), "APP15");
    EXPECT_EQ(jpeg_marker_name(0xC2), "SOF2 (progressive)");
    EXPECT_EQ(jpeg_marker_name(0xD8), "Marker 0xD8");
    EXPECT_EQ(privacy_class_id(MetadataPrivacy::none), "none");
    EXPECT_EQ(privacy_class_id(MetadataPrivacy::watermark), "watermark");
    // A raw number cast into the enum must still give a usable id: 11 reads as "none".
    EXPECT_EQ(privacy_class_id(static_cast<MetadataPrivacy>(11)), "none");
    const DocumentFileInfo fresh;
    EXPECT_EQ(fresh.file_size, 0u);
    EXPECT_FALSE(fresh.xmp || fresh.exif || fresh.iptc || fresh.icc_profile || fresh.stripped);
}

// Tag 271 is Make. The result is a bare TIFF stream without the "Exif" prefix that a JPEG segment
// puts in front, so tests that need the prefix add it themselves.
Bytes tiny_exif(const char* make) {
    TiffStream stream;
    stream.set_ascii(IfdKind::ifd0, 271, make);
    return write_tiff(stream);
}

TEST(FileInfoBuilder, FirstBlockWinsLastResourceValueWins) {
    Builder builder;
    // Seven bytes are shorter than the 8-byte TIFF header. The block must be refused without
    // taking the slot, otherwise the valid one that follows would be dropped by the keep-first
    // rule.
    builder.set_exif(Bytes(7, 'I'));
    const Bytes first = tiny_exif("First");
    builder.set_exif(first);
    builder.set_exif(tiny_exif("Second"));
    ASSERT_TRUE(builder.info.exif);
    EXPECT_EQ(*builder.info.exif, first);

    // An ICC header is 128 bytes long, so 127 is refused and leaves the slot free, 128 is the
    // smallest accepted size, and the later 200-byte profile arrives too late. The sizes differ so
    // that the final check shows which one was kept.
    builder.set_icc(Bytes(127, 1));
    EXPECT_FALSE(builder.info.icc_profile);
    builder.set_icc(Bytes(128, 2));
    builder.set_icc(Bytes(200, 3));
    ASSERT_TRUE(builder.info.icc_profile);
    EXPECT_EQ(builder.info.icc_profile->size(), 128u);

    // Two 1035 entries test which URL survives. Resource 1061 has 15 bytes, one short of an MD5
    // digest, so it cannot become the digest and is listed under observed instead. The 40 zero
    // bytes of 1036 are also listed there, while 1005 leaves no entry, which makes two observed
    // items out of six resources.
    const std::vector<IrbResource> resources = {
        {0x3842494D, 1035, "", bytes_of(std::string("http://one/\0\0", 13))},
        {0x3842494D, 1034, "", {1}},
        {0x3842494D, 1035, "", bytes_of("http://two/")},
        {0x3842494D, 1061, "", Bytes(15, 9)},
        {0x3842494D, 1036, "", Bytes(40, 0)},
        {0x3842494D, 1005, "", Bytes(16, 0)},
    };
    builder.read_irb(write_irb(resources), "JPEG APP13");
    // Single values follow the opposite rule to blocks: the later resource replaces the earlier
    // one.
    EXPECT_EQ(builder.info.url, "http://two/");
    EXPECT_EQ(builder.info.copyright_flag, true);
    EXPECT_FALSE(builder.info.iptc_digest);
    ASSERT_EQ(builder.info.observed.size(), 2u);
    EXPECT_EQ(builder.info.observed[0].name, "Photoshop resource 1061: " + psd_resource_name(1061));
    EXPECT_EQ(builder.info.observed[0].source, "JPEG APP13");
    // Resource 1036 is classed as a hidden image by its id alone, but 40 zero bytes hold no usable
    // picture, so it must not be offered as a preview.
    EXPECT_EQ(builder.info.observed[1].privacy, MetadataPrivacy::hiddenImage);
    EXPECT_FALSE(builder.info.observed[1].is_preview);

    // One call more than the cap of 2000. The last kept offset is 1999, which shows that the
    // newest segment is dropped and the earlier ones stay.
    for (int i = 0; i < 2001; ++i) {
        builder.segment("IDAT", static_cast<std::uint64_t>(i), 12);
    }
    EXPECT_EQ(builder.info.segments.size(), 2000u);
    EXPECT_EQ(builder.info.segments.back().offset, 1999u);
}

// per_line counts bytes, not characters: 36 gives lines of 72 hex digits, and 0 puts everything on
// one line. The break is written before a byte whose index is a multiple of per_line, so there is
// no extra empty line at the end. The leading newline separates the digits from the length that
// callers write in front.
std::string hex_lines(const Bytes& bytes, std::size_t per_line) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text = "\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (per_line != 0 && i != 0 && i % per_line == 0) {
            text += '\n';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text + "\n";
}

TEST(FileInfoBuilder, RawProfilesBecomeBlocks) {
    // The raw profile carries the "Exif" prefix with its two NULs and the length counts them too,
    // but the stored block is expected to start at the TIFF header, six bytes later.
    Bytes exif = bytes_of(std::string("Exif\0\0", 6));
    const Bytes stream = tiny_exif("Raw");
    exif.insert(exif.end(), stream.begin(), stream.end());
    // The hex digits may be wrapped or not, and both forms must decode to the same block. A new
    // Builder is needed for each round, because the first Exif block would otherwise win and hide
    // a failure in the second.
    for (const std::size_t per_line : {std::size_t{0}, std::size_t{36}}) {
        Builder builder;
        png_text(builder, FileInfoTextKind::png_compressed_text, "Raw profile type exif",
                 "\nexif\n" + std::to_string(exif.size()) + hex_lines(exif, per_line), "");
        ASSERT_TRUE(builder.info.exif) << per_line;
        EXPECT_EQ(*builder.info.exif, stream);
        // A profile that became a block must not be listed as a text as well.
        EXPECT_TRUE(builder.info.texts.empty());
    }

    Builder builder;
    // The profile named "iptc" holds image resource blocks here, not a bare IPTC record, so its
    // content takes the same way as a JPEG APP13 segment. Resource 1050 then shows up as observed,
    // with the PNG keyword as its source.
    const Bytes irb = write_irb(std::vector<IrbResource>{{0x3842494D, 1050, "", Bytes(4, 0)}});
    png_text(builder, FileInfoTextKind::png_compressed_text, "Raw profile type iptc",
             "\niptc\n" + std::to_string(irb.size()) + hex_lines(irb, 0), "");
    ASSERT_EQ(builder.info.observed.size(), 1u);
    EXPECT_EQ(builder.info.observed[0].source, "PNG Raw profile type iptc");

    png_text(builder, FileInfoTextKind::png_international_text, "XML:com.adobe.xmp", "<x:xmpmeta/>", "");
    ASSERT_TRUE(builder.info.xmp);
    // The length 2 fits the digits "abcd", so the data could be decoded. Only the unknown profile
    // name keeps it an ordinary text, and it must keep its newlines and digits unchanged.
    png_text(builder, FileInfoTextKind::png_plain_text, "Raw profile type other", "\nother\n2\nabcd\n", "");
    png_text(builder, FileInfoTextKind::png_international_text, "Title", "Ein Titel", "de");
    // Only the unknown profile and the title are counted. The IPTC profile and the XMP packet
    // before them were used up as blocks.
    ASSERT_EQ(builder.info.texts.size(), 2u);
    EXPECT_EQ(builder.info.texts[0].text, "\nother\n2\nabcd\n");
    EXPECT_EQ(builder.info.texts[1].language, "de");
}

TEST(FileInfoBuilder, MultiPictureIndexAndGifSubBlocks) {
    TiffStream index;
    index.big_endian = true;
    Bytes entries;
    for (int i = 0; i < 12; ++i) {
        // The low 24 bits are the picture type, 0x030000 for the primary image and 0x010001 for a
        // VGA thumbnail. The 0x20 in the top byte of the first entry is a flag and must not keep
        // the type from being recognised.
        const std::uint32_t type = i == 0 ? 0x20030000u : 0x00010001u;
        const std::uint32_t size = i == 0 ? 1048576u : 2048u;
        for (const std::uint32_t field : {type, size, 0u, 0u}) {
            // The index is stored as undefined bytes, so the numbers inside have to be written
            // high byte first by hand to agree with big_endian above. Each entry is four 32-bit
            // fields, or 16 bytes, which makes 192 bytes for the twelve images.
            for (int shift = 24; shift >= 0; shift -= 8) {
                entries.push_back(static_cast<std::uint8_t>(field >> shift));
            }
        }
    }
    index.set_undefined(IfdKind::ifd0, 45058, entries);
    Bytes payload = bytes_of(std::string("MPF\0", 4));
    const Bytes written = write_tiff(index);
    payload.insert(payload.end(), written.begin(), written.end());
    std::string expected = "primary 1.0 MB";
    // Twelve entries are present, but the summary names only eight: the primary and seven
    // thumbnails. The other four are left out without a note.
    for (int i = 1; i < 8; ++i) {
        expected += ", large thumbnail (VGA) 2.0 KB";
    }
    EXPECT_EQ(mpf_summary(payload), expected);
    // The "12 images: " prefix comes from tag 45057, not from counting the entries, which is why
    // the first summary had none. Cutting the payload to four bytes keeps "MPF" and its NUL and
    // replaces the TIFF stream behind them.
    index.set_long(IfdKind::ifd0, 45057, 12);
    payload.resize(4);
    const Bytes with_count = write_tiff(index);
    payload.insert(payload.end(), with_count.begin(), with_count.end());
    EXPECT_EQ(mpf_summary(payload), "12 images: " + expected);
    EXPECT_EQ(mpf_summary(bytes_of("MPF")), "");

    // Each sub-block is a length byte followed by its data. The first run reads 3 and 2 bytes,
    // meets the 0 at index 7 and leaves pos just behind it, at 8. From there the length 9 asks for
    // more than the two bytes left, so nothing is returned and pos moves to the end, which keeps a
    // caller's loop from running on.
    const Bytes blocks = {3, 'a', 'b', 'c', 2, 'd', 'e', 0, 9, 5, 'x'};
    std::size_t pos = 0;
    EXPECT_EQ(gif_sub_blocks(blocks, pos), bytes_of("abcde"));
    EXPECT_EQ(pos, 8u);
    pos = 8;
    EXPECT_TRUE(gif_sub_blocks(blocks, pos).empty());
    EXPECT_EQ(pos, blocks.size());
}

class FileInfoFiles : public ::testing::Test {
protected:
    test::ScratchFolder folder;

    // The file extension in name selects the format that convert writes. The how text goes to the
    // shell unquoted, so callers must quote or escape it themselves. EXPECT is used because ASSERT
    // cannot return from a function that has a result.
    std::filesystem::path make(const std::string& name, const std::string& how) {
        const std::filesystem::path file = folder / name;
        const test::Output made = run("/usr/bin/convert " + how + " " + quoted(file) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.text;
        return file;
    }
    // Edits the file in place and leaves no backup copy. Like how in make, assignments is shell
    // text, so a blank inside a value needs a backslash.
    void tag(const std::filesystem::path& file, const std::string& assignments) {
        const test::Output tagged = run("exiftool -q -q -overwrite_original " + assignments + " " + quoted(file) + " 2>&1");
        EXPECT_EQ(tagged.status, 0) << tagged.text;
    }
};

bool has_segment(const DocumentFileInfo& info, std::string_view name) {
    return std::any_of(info.segments.begin(), info.segments.end(),
                       [&](const FileInfoSegment& s) { return s.name == name; });
}

TEST_F(FileInfoFiles, TiffWithMakeXmpAndIptc) {
    const std::filesystem::path file = make("tagged.tif", "-size 16x12 xc:orange -profile /usr/share/color/icc/ghostscript/srgb.icc");
    tag(file, "-Make=Velmorcam -Model=VM1 -ExposureTime=1/250 -XMP-dc:Title=Sunset -IPTC:Keywords=beach");
    // Read after tagging, so it describes the finished file. exiftool serves as an independent
    // reader, and the expected values below come from it instead of being repeated as literals.
    const QJsonObject json = test::exiftool_json(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    EXPECT_EQ(info.format, "TIFF");
    EXPECT_EQ(info.file_size, std::filesystem::file_size(file));
    // Either byte order is accepted, since the test does not tell the tools which one to write.
    EXPECT_TRUE(has_segment(info, "TIFF header (little-endian)") || has_segment(info, "TIFF header (big-endian)"));
    EXPECT_TRUE(has_segment(info, "Tag 700 XMP"));
    EXPECT_TRUE(has_segment(info, "Tag 33723 IPTC"));
    ASSERT_TRUE(info.xmp && info.exif && info.iptc);
    const std::string xmp(info.xmp->begin(), info.xmp->end());
    EXPECT_NE(xmp.find(test::text_of(json, "XMP-dc:Title")), std::string::npos);
    const std::optional<TiffStream> exif = parse_tiff(*info.exif);
    ASSERT_TRUE(exif);
    const TiffIfd* ifd0 = exif->find(IfdKind::ifd0);
    ASSERT_NE(ifd0, nullptr);
    ASSERT_NE(ifd0->find(271), nullptr);
    EXPECT_EQ(exif->string_value(*ifd0->find(271)), test::text_of(json, "IFD0:Make"));
    // These tags describe the strips and size of the original image, or hold the XMP, IPTC and ICC
    // data that is returned separately. Copied into the extracted block they would point at pixels
    // it does not have or repeat another block.
    for (const std::uint16_t structure : {256, 257, 273, 279, 700, 33723, 34675}) {
        EXPECT_EQ(ifd0->find(structure), nullptr) << structure;
    }
    const TiffIfd* exif_ifd = exif->find(IfdKind::exif);
    ASSERT_NE(exif_ifd, nullptr);
    // Tag 33434 is the exposure time, a fraction: 1/250 gives 0.004. If it cannot be read as a
    // number, value_or(0) turns that into a failed comparison.
    EXPECT_DOUBLE_EQ(exif->real_value(*exif_ifd->find(33434)).value_or(0), test::number_of(json, "ExifIFD:ExposureTime"));
    EXPECT_TRUE(has_segment(info, "Tag 34675 ICC profile"));
    ASSERT_TRUE(info.icc_profile);
    EXPECT_EQ(info.icc_profile->size(), std::filesystem::file_size("/usr/share/color/icc/ghostscript/srgb.icc"));
    EXPECT_TRUE(icc_profile_is_rgb(*info.icc_profile));
    EXPECT_EQ(icc_color_space(*info.icc_profile), "RGB");
}

TEST_F(FileInfoFiles, TiffPagesAndPreviews) {
    // Three images in one convert call become three directories in one TIFF. They are summed up in
    // one segment, and extra pages alone must not be reported as observed items.
    const std::filesystem::path pages = make("pages.tif", "-size 8x8 xc:red xc:green xc:blue");
    const DocumentFileInfo many = extract_file_info_from_path(pages);
    EXPECT_TRUE(has_segment(many, "3 image directories"));
    EXPECT_TRUE(many.observed.empty());

    const std::filesystem::path single = make("single.tif", "-size 8x8 xc:red");
    const DocumentFileInfo one = extract_file_info_from_path(single);
    EXPECT_EQ(one.format, "TIFF");
    // The directory count is listed only when there is more than one.
    EXPECT_FALSE(has_segment(one, "1 image directories"));
}

TEST_F(FileInfoFiles, LargeFileIsExaminedByItsStartAndReportsItsSize) {
    const std::filesystem::path file = make("large.tif", "-size 8x8 xc:red");
    tag(file, "-Make=Bigcam");
    // Growing the file adds zeros behind the valid TIFF, so the tag near the start can still be
    // found. The reported size must be the full 629145600 bytes on disk, not the part that was
    // examined.
    std::filesystem::resize_file(file, 600ull << 20);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    EXPECT_EQ(info.format, "TIFF");
    EXPECT_EQ(info.file_size, 600ull << 20);
    EXPECT_TRUE(info.exif);

    // A path that cannot be opened gives the same default result as an empty file, with no format
    // and size 0, so callers see no error from either.
    const DocumentFileInfo missing = extract_file_info_from_path(folder / "absent.tif");
    EXPECT_EQ(missing.format, "");
    EXPECT_EQ(missing.file_size, 0u);
    const std::filesystem::path empty = folder / "empty.bin";
    test::write_bytes(empty, std::string_view());
    const DocumentFileInfo nothing = extract_file_info_from_path(empty);
    EXPECT_EQ(nothing.format, "");
    EXPECT_EQ(nothing.file_size, 0u);
    EXPECT_TRUE(nothing.segments.empty());
}

// PNG bytes chunk by chunk; the walker does not check CRCs, readers of our
// own fixtures never see them.
class PngBytes {
public:
    // IHDR gets its proper 13 bytes, all zero. The walker needs the length to find the next chunk,
    // and the tests built on this class expect no more from the header.
    PngBytes() { bytes = bytes_of(std::string("\x89PNG\r\n\x1A\n", 8)); chunk("IHDR", Bytes(13, 0)); }
    // The default for claimed is a marker meaning "use the real length". Any other value is
    // written as given, so a test can announce 1000 bytes and supply 4. The type must have four
    // letters, because the CRC call below reads exactly four.
    PngBytes& chunk(std::string_view type, const Bytes& data, std::uint32_t claimed = 0xFFFFFFFF) {
        const std::uint32_t length = claimed == 0xFFFFFFFF ? static_cast<std::uint32_t>(data.size()) : claimed;
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(length >> shift));
        }
        bytes.insert(bytes.end(), type.begin(), type.end());
        bytes.insert(bytes.end(), data.begin(), data.end());
        // The CRC runs over the type and then the data, carrying the first result into the second
        // call. The length field is not part of it.
        const uLong crc = crc32(crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4), data.data(),
                                static_cast<uInt>(data.size()));
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(crc >> shift));
        }
        return *this;
    }
    Bytes bytes;
};

// Taking a list of Bytes lets callers mix finished blocks with literal bytes in braces. The parts
// are copied, so a result may be assigned back to one of its own inputs.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Keeps the order in which the walker reported the segments, so comparing the whole list also
// checks their sequence.
std::vector<std::string> segment_names(const DocumentFileInfo& info) {
    std::vector<std::string> names;
    for (const FileInfoSegment& segment : info.segments) {
        names.push_back(segment.name);
    }
    return names;
}

TEST_F(FileInfoFiles, PngTextsProfileExifAndXmp) {
    const std::filesystem::path file =
        make("tagged.png", "-size 8x8 xc:red -profile /usr/share/color/icc/ghostscript/srgb.icc -set comment "
                           "'Gr\xC3\xBC" "ne " + std::string(600, 'x') + "'");
    tag(file, "-IFD0:Make=Pngcam -XMP-dc:Title=Sunset -PNG:Author=Ann");
    const QJsonObject json = test::exiftool_json(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    EXPECT_EQ(info.format, "PNG");
    ASSERT_TRUE(info.exif && info.xmp && info.icc_profile);
    const std::optional<TiffStream> exif = parse_tiff(*info.exif);
    ASSERT_TRUE(exif && exif->find(IfdKind::ifd0) && exif->find(IfdKind::ifd0)->find(271));
    EXPECT_EQ(exif->string_value(*exif->find(IfdKind::ifd0)->find(271)), test::text_of(json, "IFD0:Make"));
    const std::string xmp(info.xmp->begin(), info.xmp->end());
    EXPECT_NE(xmp.find(test::text_of(json, "XMP-dc:Title")), std::string::npos);
    EXPECT_TRUE(icc_profile_is_rgb(*info.icc_profile));
    // Looking up by keyword makes the test independent of the order in which the tools write their
    // text chunks. Should a keyword occur twice, the later text replaces the earlier one.
    std::map<std::string, std::string> texts;
    for (const FileInfoText& text : info.texts) {
        texts[text.keyword] = text.text;
    }
    EXPECT_EQ(texts["Author"], test::text_of(json, "PNG:Author"));
    // ImageMagick stores the UTF-8 bytes in a Latin-1 chunk; both readers turn
    // each byte into a letter.
    EXPECT_EQ(texts["comment"], test::text_of(json, "PNG:Comment"));
    EXPECT_EQ(segment_names(info).front(), "Signature");
    EXPECT_EQ(segment_names(info).back(), "IEND");
    ASSERT_FALSE(info.observed.empty());
    EXPECT_EQ(info.observed[0].source, "PNG tIME");
}

TEST(PngWalker, HostileAndOddChunks) {
    // A tEXt value is Latin-1, so the single byte E9 must come out as the two UTF-8 bytes C3 A9.
    Bytes latin1 = bytes_of("Title");
    latin1.push_back(0);
    latin1.push_back(0xE9);  // é
    Bytes broken = bytes_of("Broken");
    // The two zeros end the keyword and name the compression method. After a valid zlib header the
    // FF bytes select a block type that deflate reserves, so inflating fails at once. The entry is
    // still listed, with an empty text.
    broken.insert(broken.end(), {0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF});
    Bytes untranslated = bytes_of("Key");
    // The bytes are the NUL after the keyword, compression flag, method, and "en" with its NUL. A
    // translated keyword ending in NUL has to follow, but "text" has none, so the chunk is dropped
    // and only two texts remain.
    untranslated.insert(untranslated.end(), {0, 0, 0, 'e', 'n', 0});
    untranslated.insert(untranslated.end(), {'t', 'e', 'x', 't'});
    // The year takes two bytes, high one first: 0x07EA is 2026. Month, day, hour, minute and
    // second follow in one byte each.
    const Bytes time = {0x07, 0xEA, 12, 27, 8, 5, 9};
    PngBytes png;
    png.chunk("tEXt", latin1)
        .chunk("zTXt", broken)
        .chunk("iTXt", untranslated)
        .chunk("sRGB", {0})
        .chunk("sRGB", {1})
        .chunk("tIME", time)
        .chunk("caBX", bytes_of("jumb"))
        .chunk("IEND", {})
        .chunk("tEXt", bytes_of(std::string("After\0end", 9)));
    const DocumentFileInfo info = extract_file_info(png.bytes);
    ASSERT_EQ(info.texts.size(), 2u);
    EXPECT_EQ(info.texts[0].text, "\xC3\xA9");
    EXPECT_EQ(info.texts[1].keyword, "Broken");
    EXPECT_EQ(info.texts[1].text, "");
    // Both sRGB chunks are kept, so the keep-first rule for Exif and ICC blocks does not apply to
    // this list. The text placed after IEND must not appear in info.texts, because the walk ends
    // there.
    ASSERT_EQ(info.chunks.size(), 2u);
    EXPECT_EQ(info.chunks[1].type, 0x42475273u);  // "sRGB", first letter lowest
    EXPECT_EQ(info.chunks[1].data, Bytes{1});
    ASSERT_EQ(info.observed.size(), 2u);
    EXPECT_EQ(info.observed[0].value, "2026-12-27 08:05:09 UTC");
    EXPECT_EQ(info.observed[1].name, "C2PA Content Credentials");
    EXPECT_EQ(info.observed[1].privacy, MetadataPrivacy::provenance);
    EXPECT_EQ(info.observed[1].size, 4u);
    ASSERT_TRUE(info.observed[1].data);
    EXPECT_EQ(*info.observed[1].data, bytes_of("jumb"));
    EXPECT_EQ(segment_names(info).back(), "IEND");

    PngBytes cut;
    // IDAT claims 1000 bytes but the file ends soon after four. The walk stops without listing it,
    // while the complete gAMA chunk before it stays in the result.
    cut.chunk("gAMA", Bytes(4, 0)).chunk("IDAT", Bytes(4, 0), 1000);
    EXPECT_EQ(segment_names(extract_file_info(cut.bytes)), (std::vector<std::string>{"Signature", "IHDR", "gAMA"}));
}

TEST(PngWalker, CompressedTextsShareOneBudget) {
    // Each 16 MiB zTXt compresses to about 16 KiB; eight of them would
    // inflate 128 MiB without the per-file budget.
    const Bytes zeros(16u << 20, 'z');
    Bytes chunk = bytes_of("Bomb");
    chunk.insert(chunk.end(), {0, 0});
    const Bytes stream = deflated(zeros);
    chunk.insert(chunk.end(), stream.begin(), stream.end());
    PngBytes png;
    for (int i = 0; i < 8; ++i) {
        png.chunk("zTXt", chunk);
    }
    for (int i = 0; i < 5000; ++i) {
        png.chunk("tEXt", bytes_of(std::string("k\0v", 3)));
    }
    png.chunk("IEND", {});
    const DocumentFileInfo info = extract_file_info(png.bytes);
    std::size_t inflated = 0;
    for (const FileInfoText& text : info.texts) {
        inflated += text.keyword == "Bomb" ? text.text.size() : 0;
    }
    // The budget is 64 MiB for the file, the size of four of the eight texts. The sum must hit it
    // exactly, so the limit neither cuts too early nor lets a further text through.
    EXPECT_EQ(inflated, 64u << 20);
    // Three limits act independently here. 5008 text chunks are cut to 4096 entries, and 5011
    // possible segments, including signature, IHDR and IEND, are cut to 2000.
    EXPECT_EQ(info.texts.size(), 4096u);
    EXPECT_EQ(info.segments.size(), 2000u);
}

Bytes gif_header(bool global_table) {
    Bytes gif = bytes_of("GIF89a");
    // An 8 by 8 screen with the low byte first. In the flags byte, 0x80 announces a global colour
    // table, and its zero size bits mean two colours of three bytes each. Those are the six bytes
    // added below, which the walker must step over to reach the first block.
    gif.insert(gif.end(), {8, 0, 8, 0, static_cast<std::uint8_t>(global_table ? 0x80 : 0), 0, 0});
    if (global_table) {
        gif.insert(gif.end(), 6, 0);
    }
    return gif;
}

Bytes gif_frame() {
    const Bytes control = {0x21, 0xF9, 4, 0, 0, 0, 0, 0};
    // The flags byte is 0, so no local colour table follows. Next come the LZW code size, one
    // sub-block of two bytes and the closing 0, which the walker has to step through to find the
    // next frame.
    const Bytes image = {0x2C, 0, 0, 0, 0, 8, 0, 8, 0, 0, 2, 2, 0x4C, 0x01, 0};
    return joined({control, image});
}

TEST(GifWalker, FramesCommentsAndApplicationBlocks) {
    Bytes gif = gif_header(true);
    // The loop extension is listed as a segment but not as an observed item, unlike the
    // application block after it.
    const Bytes loop = joined({{0x21, 0xFF, 11}, bytes_of("NETSCAPE2.0"), {3, 1, 0, 0, 0}});
    const Bytes other = joined({{0x21, 0xFF, 11}, bytes_of("MGK8BIM0000"), {2, 'a', 'b', 0}});
    // The packet sits in an ordinary sub-block, without the trailer of descending bytes that
    // normally closes XMP in a GIF. The segment is still listed, but no packet may be taken from
    // it.
    const Bytes xmp_unterminated = joined({{0x21, 0xFF, 11}, bytes_of("XMP DataXMP"), {5, '<', 'x', '/', '>', ' ', 0}});
    const Bytes comment = joined({{0x21, 0xFE, 5}, bytes_of("hello"), {0}});
    gif = joined({gif, loop, other, xmp_unterminated, comment});
    for (int i = 0; i < 100; ++i) {
        gif = joined({gif, gif_frame()});
    }
    gif.push_back(0x3B);
    const DocumentFileInfo info = extract_file_info(gif);
    EXPECT_EQ(info.format, "GIF");
    const std::vector<std::string> names = segment_names(info);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Graphic control extension"), 64);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Image 64"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Image 65"), 0);
    // Only the first 64 of the 100 frames are listed, and the remaining 36 are summed up in one
    // line. That line is added after the walk, so it follows even the trailer.
    EXPECT_EQ(names.back(), "... 36 more frames");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Trailer"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "XMP application extension"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Application extension NETSCAPE2.0"), 1);
    EXPECT_FALSE(info.xmp);
    ASSERT_EQ(info.observed.size(), 1u);
    EXPECT_EQ(info.observed[0].name, "MGK8BIM0000");
    // The size covers the whole extension: 3 introducer bytes, the 11-letter name, and 4 bytes for
    // the sub-block and its end, 18 in total.
    EXPECT_EQ(info.observed[0].size, other.size());
    ASSERT_EQ(info.texts.size(), 1u);
    EXPECT_EQ(info.texts[0].text, "hello");
    EXPECT_EQ(info.texts[0].kind, FileInfoTextKind::comment);

    // This GIF has no trailer byte, so the walk also has to end cleanly at the last byte. Of 5000
    // comments 4096 are kept, the same cap as for PNG texts.
    Bytes many = gif_header(false);
    for (int i = 0; i < 5000; ++i) {
        many = joined({many, {0x21, 0xFE, 1, 'c', 0}});
    }
    EXPECT_EQ(extract_file_info(many).texts.size(), 4096u);
}

TEST_F(FileInfoFiles, GifCommentAndXmpFromOtherPrograms) {
    const std::filesystem::path file = make("tagged.gif", "-size 8x8 xc:red");
    tag(file, "-Comment=Hello\\ there -XMP-dc:Title=Gif\\ title");
    const QJsonObject json = test::exiftool_json(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    ASSERT_EQ(info.texts.size(), 1u);
    EXPECT_EQ(info.texts[0].text, test::text_of(json, "File:Comment"));
    ASSERT_TRUE(info.xmp);
    const std::string xmp(info.xmp->begin(), info.xmp->end());
    EXPECT_NE(xmp.find(test::text_of(json, "XMP-dc:Title")), std::string::npos);
    EXPECT_TRUE(xmp.starts_with("<?xpacket begin="));
    // GIF stores filler bytes behind the packet so that ordinary readers can skip it as
    // sub-blocks. Ending in "?>" shows that they were removed.
    EXPECT_TRUE(xmp.ends_with("?>"));
}

TEST_F(FileInfoFiles, WebpExifAndXmpFromWebpmux) {
    const std::filesystem::path image = make("plain.webp", "-size 8x8 xc:red");
    const std::filesystem::path exif = folder / "block.exif";
    const std::filesystem::path xmp = folder / "block.xmp";
    // With -o and no source file, exiftool creates the metadata file from nothing. The two blocks
    // are then put into the image one after the other, the second webpmux call starting from the
    // result of the first.
    ASSERT_EQ(run("exiftool -q -Make=Webcam -Model=W1 -o " + quoted(exif) + " 2>&1").status, 0);
    ASSERT_EQ(run("exiftool -q -XMP-dc:Title=Webtitle -o " + quoted(xmp) + " 2>&1").status, 0);
    const std::filesystem::path with_exif = folder / "exif.webp";
    const std::filesystem::path tagged = folder / "tagged.webp";
    const test::Output muxed = run("webpmux -set exif " + quoted(exif) + " " + quoted(image) + " -o " +
                                   quoted(with_exif) + " && webpmux -set xmp " + quoted(xmp) + " " +
                                   quoted(with_exif) + " -o " + quoted(tagged) + " 2>&1");
    ASSERT_EQ(muxed.status, 0) << muxed.text << " (is the webp package installed?)";
    const QJsonObject json = test::exiftool_json(tagged);
    const DocumentFileInfo info = extract_file_info_from_path(tagged);
    EXPECT_EQ(info.format, "WebP");
    ASSERT_TRUE(info.exif && info.xmp);
    const std::optional<TiffStream> stream = parse_tiff(*info.exif);
    ASSERT_TRUE(stream && stream->find(IfdKind::ifd0) && stream->find(IfdKind::ifd0)->find(272));
    EXPECT_EQ(stream->string_value(*stream->find(IfdKind::ifd0)->find(272)), test::text_of(json, "IFD0:Model"));
    // The packet must come back byte for byte as the sidecar file has it, not parsed and written
    // anew.
    EXPECT_EQ(*info.xmp, test::read_bytes(xmp));
    const std::vector<std::string> names = segment_names(info);
    EXPECT_EQ(names.front(), "RIFF WEBP header");
    EXPECT_NE(std::find(names.begin(), names.end(), "EXIF"), names.end());
}

TEST(WebpWalker, RiffSizeNearFourGibAndOddChunks) {
    // The size is a parameter and not computed from the chunks, so a test can state one that does
    // not match the data. RIFF numbers have the low byte first.
    const auto riff = [](std::uint32_t size, const Bytes& chunks) {
        Bytes webp = bytes_of("RIFF");
        for (int shift = 0; shift < 32; shift += 8) {
            webp.push_back(static_cast<std::uint8_t>(size >> shift));
        }
        return joined({webp, bytes_of("WEBP"), chunks});
    };
    const auto chunk = [](std::string_view type, const Bytes& data) {
        Bytes out(type.begin(), type.end());
        const auto size = static_cast<std::uint32_t>(data.size());
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(size >> shift));
        }
        out.insert(out.end(), data.begin(), data.end());
        // RIFF chunks start at even offsets. The padding byte is written but not counted in the
        // size, so a walker that ignores it would read the next chunk one byte too early.
        if (data.size() % 2 != 0) {
            out.push_back(0);
        }
        return out;
    };
    const Bytes chunks = joined({chunk("VP8X", Bytes(9, 0)), chunk("XMP ", bytes_of("<x/>")), chunk("C2PA", {1, 2, 3})});
    // 0xFFFFFFF8 + 8 wraps to 0 in 32 bits, which would read no chunk.
    const DocumentFileInfo wrapped = extract_file_info(riff(0xFFFFFFF8u, chunks));
    ASSERT_TRUE(wrapped.xmp);
    EXPECT_EQ(*wrapped.xmp, bytes_of("<x/>"));
    EXPECT_EQ(segment_names(wrapped),
              (std::vector<std::string>{"RIFF WEBP header", "VP8X", "XMP ", "C2PA"}));
    // The XMP chunk starts after the 12-byte file header, the 8-byte VP8X chunk header and 9 data
    // bytes plus one of padding: 30.
    EXPECT_EQ(wrapped.segments[2].offset, 12u + 8u + 10u);

    // A RIFF size that ends before the XMP chunk hides it.
    const DocumentFileInfo short_riff = extract_file_info(riff(4 + 18, chunks));
    EXPECT_FALSE(short_riff.xmp);
    EXPECT_EQ(segment_names(short_riff), (std::vector<std::string>{"RIFF WEBP header", "VP8X"}));
}

Bytes segment_bytes(std::uint8_t marker, const Bytes& payload) {
    // The length field counts its own two bytes but not the marker. It has 16 bits, so a payload
    // may be at most 65533 bytes, which is why the larger blocks in these tests are split.
    const std::size_t length = payload.size() + 2;
    Bytes out = {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The JPEG with the segments inserted right after SOI.
Bytes with_segments(const Bytes& jpeg, const Bytes& segments) {
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segments.begin(), segments.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::string upper_md5(const Bytes& bytes);

Bytes u32_be(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes big_profile() {
    Bytes profile = test::read_bytes("/usr/share/color/icc/ghostscript/srgb.icc");
    // The 70000 extra bytes make the profile too large for one JPEG segment, so it has to be
    // spread over two. An ICC profile begins with its own length, high byte first, and that field
    // must be updated to match the padding.
    profile.resize(profile.size() + 70000, 0);
    const Bytes size = u32_be(static_cast<std::uint32_t>(profile.size()));
    std::copy(size.begin(), size.end(), profile.begin());
    return profile;
}

TEST_F(FileInfoFiles, JpegExifThumbnailProfileIptcAndComment) {
    const std::filesystem::path thumb = make("thumb.jpg", "-size 16x12 xc:red");
    const std::filesystem::path profile = folder / "big.icc";
    test::write_bytes(profile, big_profile());
    const std::filesystem::path file = make("tagged.jpg", "-size 64x48 xc:blue");
    // The <= form tells exiftool to load the value from a file. Single quotes keep the shell from
    // taking the < as a redirection.
    tag(file, "-Make=Jcam '-ThumbnailImage<=" + thumb.string() + "' '-ICC_Profile<=" + profile.string() +
                  "' -IPTC:Keywords=beach -Comment=Hello -XMP-dc:Title=Jtitle");
    const QJsonObject json = test::exiftool_json(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    EXPECT_EQ(info.format, "JPEG");
    ASSERT_TRUE(info.exif && info.xmp && info.iptc && info.icc_profile);
    const std::optional<TiffStream> exif = parse_tiff(*info.exif);
    ASSERT_TRUE(exif && exif->find(IfdKind::ifd0) && exif->find(IfdKind::ifd0)->find(271));
    EXPECT_EQ(exif->string_value(*exif->find(IfdKind::ifd0)->find(271)), test::text_of(json, "IFD0:Make"));
    EXPECT_EQ(exif->thumbnail.size(), static_cast<std::size_t>(test::number_of(json, "IFD1:ThumbnailLength")));
    // Compared as a whole, so a wrong join of the two APP2 segments, or one of their headers left
    // inside, would show.
    EXPECT_EQ(*info.icc_profile, big_profile());
    const std::optional<IimBlock> iim = parse_iim(*info.iptc);
    ASSERT_TRUE(iim);
    ASSERT_EQ(info.texts.size(), 1u);
    EXPECT_EQ(info.texts[0].text, test::text_of(json, "File:Comment"));
    const std::vector<std::string> names = segment_names(info);
    EXPECT_EQ(names.front(), "SOI");
    EXPECT_EQ(std::count(names.begin(), names.end(), "APP2 ICC profile"), 2);
    for (const char* expected : {"APP0 JFIF", "APP1 Exif", "APP1 XMP", "APP13 Photoshop IRB", "COM", "SOS", "EOI"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    EXPECT_EQ(names.back(), "EOI");
}

TEST_F(FileInfoFiles, JpegExtendedXmpMergesAsExiftoolReadsIt) {
    const std::filesystem::path plain = make("plain.jpg", "-size 32x24 xc:green");
    // With 150000 letters the extension packet needs three chunks of up to 65000 bytes, which
    // gives the out-of-order and missing-chunk cases something to work on.
    const std::string description(150000, 'd');
    const std::string extension =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:description><rdf:Alt>"
        "<rdf:li xml:lang=\"x-default\">" + description + "</rdf:li></rdf:Alt></dc:description></rdf:Description>"
        "</rdf:RDF></x:xmpmeta>";
    const Bytes extended = bytes_of(extension);
    // The id of an extended packet is the MD5 of its full serialized bytes, so it has to be
    // computed after the text is final.
    const std::string guid = upper_md5(extended);
    // Lower case in the main packet and the chunks still matches the digest.
    std::string lower = guid;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    const std::string main =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
        "xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
        "xmpNote:HasExtendedXMP=\"" + lower + "\" xmp:CreatorTool=\"Handmade\"/></rdf:RDF></x:xmpmeta>"
        "<?xpacket end=\"w\"?>";
    Bytes segments = segment_bytes(0xE1, joined({bytes_of(std::string("http://ns.adobe.com/xap/1.0/\0", 29)), bytes_of(main)}));
    // Chunks out of order: the second first.
    std::vector<Bytes> chunks;
    // A header of 75 bytes precedes the data: 35 for the signature with its NUL, 32 for the id,
    // and 4 each for the full length and the offset. With 65000 data bytes and the 2-byte length
    // this makes 65077, which still fits the 16-bit field.
    for (std::uint32_t offset = 0; offset < extended.size(); offset += 65000) {
        const std::size_t size = std::min<std::size_t>(65000, extended.size() - offset);
        chunks.push_back(segment_bytes(
            0xE1, joined({bytes_of(std::string("http://ns.adobe.com/xmp/extension/\0", 35)), bytes_of(lower),
                          u32_be(static_cast<std::uint32_t>(extended.size())), u32_be(offset),
                          Bytes(extended.begin() + offset, extended.begin() + static_cast<std::ptrdiff_t>(offset + size))})));
    }
    ASSERT_EQ(chunks.size(), 3u);
    const Bytes jpeg = test::read_bytes(plain);
    const std::filesystem::path file = folder / "extended.jpg";
    test::write_bytes(file, with_segments(jpeg, joined({segments, chunks[1], chunks[0], chunks[2]})));
    const QJsonObject json = test::exiftool_json(file);
    const DocumentFileInfo info = extract_file_info_from_path(file);
    ASSERT_TRUE(info.xmp);
    const std::optional<XmpPacket> packet = parse_xmp(*info.xmp);
    ASSERT_TRUE(packet);
    // The description exists only in the extension and the creator tool only in the main packet,
    // so finding both proves the merge. The pointer to the extension must be gone afterwards, as
    // it no longer refers to anything.
    EXPECT_EQ(packet->text("http://purl.org/dc/elements/1.1/", "description"),
              test::text_of(json, "XMP-dc:Description"));
    EXPECT_EQ(packet->text("http://ns.adobe.com/xap/1.0/", "CreatorTool"), test::text_of(json, "XMP-xmp:CreatorTool"));
    EXPECT_EQ(packet->find("http://ns.adobe.com/xmp/note/", "HasExtendedXMP"), nullptr);

    // A missing chunk leaves the main packet as it was.
    test::write_bytes(file, with_segments(jpeg, joined({segments, chunks[0], chunks[2]})));
    const DocumentFileInfo partial = extract_file_info_from_path(file);
    ASSERT_TRUE(partial.xmp);
    // The raw bytes are compared, so an incomplete extension adds nothing and the HasExtendedXMP
    // attribute also stays in place.
    EXPECT_EQ(std::string(partial.xmp->begin(), partial.xmp->end()), main);
}

TEST(JpegWalker, MarkersTrailerIccOrderAndApplicationLabels) {
    const Bytes jfif = segment_bytes(0xE0, joined({bytes_of(std::string("JFIF\0", 5)), Bytes(9, 0)}));
    // After the signature come the chunk number and the total. Chunk 2 is placed first in the
    // file, so the profile must be joined by number: the a bytes before the b bytes.
    const Bytes icc2 = segment_bytes(0xE2, joined({bytes_of(std::string("ICC_PROFILE\0", 12)), {2, 2}, Bytes(100, 'b')}));
    const Bytes icc1 = segment_bytes(0xE2, joined({bytes_of(std::string("ICC_PROFILE\0", 12)), {1, 2}, Bytes(100, 'a')}));
    const Bytes app3 = segment_bytes(0xE3, joined({bytes_of(std::string("META\0", 5)), Bytes(3, 7)}));
    // The payload does not begin with a readable label, so the segment is listed as plain "APP4"
    // and the observed item gets the general name "Application data".
    const Bytes app4 = segment_bytes(0xE4, {0x01, 'x'});
    const Bytes jfxx = segment_bytes(0xE0, joined({bytes_of(std::string("JFXX\0", 5)), {0x13, 0}}));
    // The second padding byte is FF instead of 0. The block must be accepted all the same and be
    // stored without the six prefix bytes.
    const Bytes exif_ff = segment_bytes(0xE1, joined({bytes_of(std::string("Exif\0\xFF", 6)), tiny_exif("FF")}));
    const Bytes com = segment_bytes(0xFE, {'c', 0xE9});
    // After "JP" come a box number, a sequence number and an 8-byte box header that is repeated in
    // each part. Joining keeps the first header and drops the second, so the result is
    // "boxhead1payloadmore".
    const Bytes jumbf1 = segment_bytes(0xEB, joined({bytes_of("JP"), {0, 1}, u32_be(1), bytes_of("boxhead1payload")}));
    const Bytes jumbf2 = segment_bytes(0xEB, joined({bytes_of("JP"), {0, 1}, u32_be(2), bytes_of("boxhead2more")}));
    const Bytes sos = segment_bytes(0xDA, Bytes(10, 0));
    // Scan data holds FF bytes that do not end it: FF 00 is a stuffed data byte, FF D3 a restart
    // marker, and the final FF FF are fill bytes before the real EOI. Stopping at any of these
    // would lose the end of the image or report a false trailer.
    const Bytes scan = {0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x56, 0xFF, 0xFF};
    // The extra FF FF before the DQT segment is fill that may stand in front of a marker. It must
    // be skipped without an entry of its own.
    const Bytes jpeg = joined({{0xFF, 0xD8}, jfif, icc2, icc1, app3, app4, jfxx, exif_ff, com, jumbf1, jumbf2,
                               {0xFF, 0xFF}, segment_bytes(0xDB, Bytes(65, 0)), sos, scan, {0xFF, 0xD9}, bytes_of("tail")});
    const DocumentFileInfo info = extract_file_info(jpeg);
    EXPECT_EQ(segment_names(info),
              (std::vector<std::string>{"SOI", "APP0 JFIF", "APP2 ICC profile", "APP2 ICC profile", "APP3 META", "APP4",
                                        "APP0 JFXX", "APP1 Exif", "COM", "APP11 JUMBF", "APP11 JUMBF", "DQT", "SOS",
                                        "EOI", "Data after end of image"}));
    ASSERT_TRUE(info.icc_profile);
    EXPECT_EQ(*info.icc_profile, joined({Bytes(100, 'a'), Bytes(100, 'b')}));
    ASSERT_TRUE(info.exif);
    EXPECT_EQ(*info.exif, tiny_exif("FF"));
    ASSERT_EQ(info.texts.size(), 1u);
    EXPECT_EQ(info.texts[0].text, "c\xC3\xA9");
    // META, APP4, the joined JUMBF box and the trailer make four. The two JUMBF segments count
    // once, and JFIF and JFXX are not listed.
    ASSERT_EQ(info.observed.size(), 4u);
    EXPECT_EQ(info.observed[0].name, "META");
    EXPECT_EQ(info.observed[0].source, "JPEG APP3");
    EXPECT_EQ(info.observed[1].name, "Application data");
    EXPECT_EQ(info.observed[2].name, "C2PA Content Credentials");
    ASSERT_TRUE(info.observed[2].data);
    EXPECT_EQ(*info.observed[2].data, bytes_of("boxhead1payloadmore"));
    EXPECT_EQ(info.observed[3].source, "JPEG trailer");
    EXPECT_EQ(info.observed[3].size, 4u);
    EXPECT_EQ(info.observed[3].privacy, MetadataPrivacy::hiddenImage);

    // Ending right after EOI reports no trailer; a cut segment ends the walk.
    const Bytes ended(jpeg.begin(), jpeg.end() - 4);
    EXPECT_EQ(extract_file_info(ended).observed.size(), 3u);
    // The cut leaves 10 bytes of the next segment, whose length field states 116. It is not
    // listed, and the complete segments before it remain.
    const Bytes cut(jpeg.begin(), jpeg.begin() + 2 + static_cast<std::ptrdiff_t>(jfif.size()) + 10);
    EXPECT_EQ(segment_names(extract_file_info(cut)), (std::vector<std::string>{"SOI", "APP0 JFIF"}));
}

}  // namespace
}  // namespace velmor::metadata
