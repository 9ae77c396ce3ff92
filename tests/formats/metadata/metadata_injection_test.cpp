// Prepared metadata spliced into JPEG files written by ImageMagick: exiftool
// reads every block back without warnings and djpeg decodes the same pixels.

#include "formats/metadata/file_info_builder.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/metadata_injection.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"
#include "formats/pdf/md5.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::quoted;
using test::run;

// Renders a 48x32 gradient into the folder and returns the encoded bytes; the file stays there, so
// a test can decode it later for comparison. A failed convert is recorded with EXPECT because
// ASSERT cannot be used in a function that returns a value, and 2>&1 brings its error text into
// the message.
Bytes image_magick_jpeg(const test::ScratchFolder& folder, const std::string& name) {
    const std::filesystem::path file = folder / name;
    const test::Output made =
        run("/usr/bin/convert -size 48x32 gradient:red-blue -quality 90 " + quoted(file) + " 2>&1");
    EXPECT_EQ(made.status, 0) << made.text;
    return test::read_bytes(file);
}

// The decoded PNM goes straight into md5sum, which reads standard input and so prints no file
// name. Two calls therefore return equal text when the pixels are the same, whatever the files are
// called.
std::string djpeg(const std::filesystem::path& file) {
    const test::Output decoded = run("djpeg -pnm " + quoted(file) + " | md5sum");
    EXPECT_EQ(decoded.status, 0) << "djpeg failed (is libjpeg-turbo-progs installed?)";
    return decoded.text;
}

std::vector<std::uint8_t> markers(const Bytes& jpeg) {
    std::vector<std::uint8_t> found;
    // Offset 2 skips the start-of-image marker, which has no length field. The walk ends at 0xDA,
    // since the compressed scan after it is not made of length-prefixed segments.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        found.push_back(jpeg[at + 1]);
        // The big-endian length counts its own two bytes but not the marker, hence the extra 2. A
        // segment FF E0 00 10 at offset 2 moves the walk by 2 + 16 to offset 20.
        at += 2 + ((std::size_t{jpeg[at + 2]} << 8) | jpeg[at + 3]);
    }
    return found;
}

// Grows a real profile with zero bytes to an exact size, so a test can choose where the split into
// chunks falls.
Bytes padded_profile(std::size_t size) {
    Bytes profile = test::read_bytes("/usr/share/color/icc/ghostscript/srgb.icc");
    profile.resize(size, 0);
    for (int i = 0; i < 4; ++i) {
        // An ICC profile starts with its own size in big-endian order, which must follow the
        // resize. For 65520 the four bytes become 00 00 FF F0.
        profile[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    }
    return profile;
}

TEST(InjectMetadata, EveryBlockReadBackByExiftool) {
    test::ScratchFolder folder;
    const Bytes encoded = image_magick_jpeg(folder, "plain.jpg");
    SaveMetadata metadata;
    TiffStream exif;
    exif.set_ascii(IfdKind::ifd0, 271, "Injectcam");
    exif.set_ascii(IfdKind::ifd0, 305, "Velmor 1.55");
    exif.set_long(IfdKind::exif, 40962, 48);
    const std::vector<std::uint8_t> version = {'0', '2', '3', '1'};
    exif.set_undefined(IfdKind::exif, 36864, version);
    // The rest of what a JPEG's EXIF must hold for exiftool's validation.
    exif.set_rational(IfdKind::ifd0, 282, 72, 1);
    exif.set_rational(IfdKind::ifd0, 283, 72, 1);
    exif.set_short(IfdKind::ifd0, 296, 2);
    exif.set_short(IfdKind::ifd0, 531, 1);
    exif.set_undefined(IfdKind::exif, 37121, std::vector<std::uint8_t>{1, 2, 3, 0});
    exif.set_undefined(IfdKind::exif, 40960, std::vector<std::uint8_t>{'0', '1', '0', '0'});
    exif.set_short(IfdKind::exif, 40961, 1);
    exif.set_long(IfdKind::exif, 40963, 32);
    metadata.exif = write_tiff(exif);
    XmpPacket packet;
    packet.set_lang_alt("http://purl.org/dc/elements/1.1/", "title", "Injected");
    // Too long for one segment, whose 16-bit length stops at 65535, so the description has to
    // travel in extended XMP. At 65000 bytes a part it needs three parts, as checked further down.
    packet.set_lang_alt("http://purl.org/dc/elements/1.1/", "description", std::string(150000, 'd'));
    metadata.xmp = serialize_xmp(packet, 2048);
    IimBlock iim;
    const std::vector<std::string> keywords = {"beach", "sun"};
    iim.set_values(2, 25, keywords);
    metadata.iptc = write_iim(iim);
    // One byte more than a single segment can carry: 65535 less 2 for the length, 12 for the
    // signature and 2 for the chunk number and count leaves 65519. The second chunk then holds
    // exactly one profile byte.
    metadata.icc_profile = padded_profile(65520);
    // The PNG text is there to be ignored: the comment read back from the JPEG must be the first
    // entry alone.
    metadata.texts = {{FileInfoTextKind::comment, "", "A comment", ""},
                      {FileInfoTextKind::png_plain_text, "Title", "not a comment", ""}};
    std::vector<std::string> notices;
    const Bytes injected = inject_metadata(encoded, "jpg", metadata, &notices);
    EXPECT_TRUE(notices.empty());
    const std::filesystem::path original = folder / "plain.jpg";
    const std::filesystem::path file = folder / "injected.jpg";
    test::write_bytes(file, injected);

    EXPECT_EQ(test::exiftool_complaints(test::exiftool_json(file, "-G1 -a -validate -warning")), "");
    const QJsonObject json = test::exiftool_json(file);
    EXPECT_EQ(test::text_of(json, "IFD0:Make"), "Injectcam");
    EXPECT_EQ(test::number_of(json, "ExifIFD:ExifImageWidth"), 48);
    EXPECT_EQ(test::text_of(json, "XMP-dc:Title"), "Injected");
    EXPECT_EQ(test::text_of(json, "XMP-dc:Description").size(), 150000u);
    EXPECT_EQ(test::texts_of(json, "IPTC:Keywords"), keywords);
    EXPECT_EQ(test::text_of(json, "File:Comment"), "A comment");
    EXPECT_EQ(djpeg(file), djpeg(original));

    // APP0 stays first, then EXIF, XMP (main and extension parts), ICC in two
    // chunks, IPTC and the comment.
    const std::vector<std::uint8_t> order = markers(injected);
    ASSERT_GE(order.size(), 9u);
    EXPECT_EQ(order[0], 0xE0);
    // The five 0xE1 segments are one for EXIF, one for the main XMP packet and three for its
    // extension.
    EXPECT_EQ((std::vector<std::uint8_t>(order.begin() + 1, order.begin() + 10)),
              (std::vector<std::uint8_t>{0xE1, 0xE1, 0xE1, 0xE1, 0xE1, 0xE2, 0xE2, 0xED, 0xFE}));
    // The explicit length 12 keeps the NUL that ends the signature; a plain literal would stop
    // before it. What remains of each segment starts with the chunk number, counted from 1, and
    // the number of chunks.
    const std::vector<Bytes> icc = test::jpeg_segments(injected, 0xE2, std::string_view("ICC_PROFILE\0", 12));
    ASSERT_EQ(icc.size(), 2u);
    EXPECT_EQ(icc[0][0], 1);
    EXPECT_EQ(icc[0][1], 2);
    EXPECT_EQ(icc[1][0], 2);
    EXPECT_EQ(icc[1].size(), 2u + 1u);

    const std::vector<Bytes> parts =
        test::jpeg_segments(injected, 0xE1, std::string_view("http://ns.adobe.com/xmp/extension/\0", 35));
    ASSERT_EQ(parts.size(), 3u);
    Bytes extension;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Bytes& part = parts[i];
        // After the signature a part holds a 32-character digest, the full length in bytes 32 to
        // 35, its offset in bytes 36 to 39, and data from byte 40. The parts must start at 0,
        // 65000 and 130000, so joining them in file order rebuilds the extension.
        const std::uint32_t offset = (std::uint32_t{part[36]} << 24) | (std::uint32_t{part[37]} << 16) |
                                     (std::uint32_t{part[38]} << 8) | part[39];
        EXPECT_EQ(offset, 65000u * i);
        extension.insert(extension.end(), part.begin() + 40, part.end());
    }
    std::string digest;
    // The digest covers the joined extension, not a single part, and is spelled in upper-case hex.
    // The main packet must name the same value, or a reader could not match the extension to it.
    for (const std::uint8_t b : pdf::md5(extension)) {
        constexpr std::string_view hex = "0123456789ABCDEF";
        digest += hex[b >> 4];
        digest += hex[b & 15];
    }
    EXPECT_EQ(std::string(parts[0].begin(), parts[0].begin() + 32), digest);
    EXPECT_EQ(test::text_of(json, "XMP-xmpNote:HasExtendedXMP"), digest);

    // Injecting again replaces every block instead of adding a second one.
    const Bytes twice = inject_metadata(injected, "jpg", metadata);
    EXPECT_EQ(twice, injected);
}

TEST(InjectMetadata, NothingAddedForAnUntaggedImageAndOversizedBlocksNamed) {
    test::ScratchFolder folder;
    const Bytes encoded = image_magick_jpeg(folder, "plain.jpg");
    SaveMetadata chunks_only;
    // Metadata that holds nothing but a chunk must leave no EXIF, XMP, ICC, IPTC or comment
    // segment in a JPEG.
    chunks_only.chunks = {{0x42475273u, {0}}};
    const Bytes cleaned = inject_metadata(encoded, "jpeg", chunks_only);
    for (const std::uint8_t marker : markers(cleaned)) {
        EXPECT_TRUE(marker != 0xE1 && marker != 0xE2 && marker != 0xED && marker != 0xFE) << int{marker};
    }
    // With empty metadata, or with a format name of png, the input must come back byte for byte.
    EXPECT_EQ(inject_metadata(encoded, "jpg", SaveMetadata{}), encoded);
    EXPECT_EQ(inject_metadata(encoded, "png", chunks_only), encoded);

    SaveMetadata oversized;
    // The chunk number is a single byte, so a profile can span at most 255 chunks of 65519 bytes,
    // 16707345 in all. This one is a byte longer. The IPTC block below exceeds the 65535 limit of
    // one segment.
    oversized.icc_profile = Bytes(16707346, 1);
    oversized.iptc = Bytes(70000, 0x1C);
    std::vector<std::string> notices;
    const Bytes left_out = inject_metadata(encoded, "jpg", oversized, &notices);
    // ASSERT, because the next lines index the notices; the profile is reported before the IPTC
    // block.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].find("colour profile"), std::string::npos);
    EXPECT_NE(notices[1].find("IPTC"), std::string::npos);
    EXPECT_EQ(test::jpeg_segments(left_out, 0xE2, "ICC_PROFILE").size(), 0u);

    const Bytes tiny = {0xFF, 0xD8, 0xFF, 0xD9};
    SaveMetadata comment;
    comment.texts = {{FileInfoTextKind::comment, "", "hi", ""}};
    // With no APP0 to follow, the comment goes right after the start marker. Its length is 4: two
    // bytes for the field itself and two for the text.
    EXPECT_EQ(inject_metadata(tiny, "jpg", comment), (Bytes{0xFF, 0xD8, 0xFF, 0xFE, 0, 4, 'h', 'i', 0xFF, 0xD9}));
    // The APP0 segment claims 0x40 bytes, but the data ends after two bytes of payload. Such a
    // file has to be returned unchanged.
    const Bytes broken = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 1, 2};
    EXPECT_EQ(inject_metadata(broken, "jpg", comment), broken);
}

}  // namespace
}  // namespace velmor::metadata
