/*
 * Tests how a file is recognised from its bytes when its name may be wrong, why a file that did
 * not decode failed, and which print density it declares. The inputs are mostly built by hand as
 * strings of raw bytes, turned into byte vectors by bytes_of and passed to the function under
 * test. Small builders make just enough of a ZIP, TIFF, PNG, EXIF block or JPEG for the check in
 * question, so their fields and offsets must agree with each other. The last test compares the
 * results with files that ImageMagick wrote.
 */
#include "formats/content_sniffing.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies by the string's length, so NUL bytes inside it survive. A literal with a NUL must
// therefore be given its length when the string is made, or it would end there.
Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Four signature bytes and 26 zeros fill the 30-byte local file header, so the entry name starts
// at byte 30 with its content right behind. The length fields in the header stay 0.
std::string zip_with_first_entry(const std::string& name_and_content) {
    return std::string("PK\x03\x04", 4) + std::string(26, '\0') + name_and_content;
}

TEST(ContentSniffing, ContainersByTheirFirstBytes) {
    struct Case {
        const char* what;
        std::string head;
        std::optional<std::string> label;  // none: nothing detected
        // Empty when the container is recognised but cannot be opened as an image;
        // sniff_openable_image_format must then find nothing.
        std::string open_extension;
    };
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    // 30 header bytes, "mimetype" (8) and "image/openraster" (16) make 54. Cut to 53 bytes, the
    // type lacks its last letter and the file counts as a plain ZIP archive.
    const std::string ora = zip_with_first_entry("mimetypeimage/openraster");
    // Several cases sit on a length limit: WebP needs 12 bytes and BMP 14, and one byte less gives
    // no result. The literals with "\x1c" are split before "ftyp" because f is a hex digit and
    // would be read as part of the escape.
    const std::vector<Case> cases = {
        {"PNG", png, "PNG", "png"},
        {"GIF87a", "GIF87a", "GIF", "gif"},
        {"WebP", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WebP", "webp"},
        {"RIFF WebP of 11 bytes falls through", std::string("RIFF\0\0\0\0WEB", 11), std::nullopt, ""},
        {"big-endian BigTIFF", std::string("MM\0\x2b", 4), "TIFF", "tif"},
        {"3-byte JPEG", "\xff\xd8\xff", "JPEG", "jpg"},
        {"JPEG XL code stream", "\xff\x0a", "JPEG XL", "jxl"},
        {"AVIF brand", std::string("\0\0\0\x1c" "ftypavif", 12), "AVIF", "avif"},
        {"HEIC brand mif1", std::string("\0\0\0\x1c" "ftypmif1", 12), "HEIC", "heic"},
        {"mp42 brand", std::string("\0\0\0\x1c" "ftypmp42", 12), "video or other ISO media", ""},
        {"JPEG 2000 code stream", "\xff\x4f\xff\x51", "JPEG 2000", ""},
        {"Radiance", "#?RADIANCE\n", "Radiance HDR", ""},
        {"Photoshop", "8BPS\0\1", "Photoshop", "psd"},
        {"PDF", "%PDF-1.7", "PDF", "pdf"},
        {"GIMP", "gimp xcf v011", "GIMP", "xcf"},
        {"BMP needs 14 bytes", "BM" + std::string(11, '\0'), std::nullopt, ""},
        {"BMP", "BM" + std::string(12, '\0'), "BMP", "bmp"},
        {"OpenRaster", ora, "OpenRaster", "ora"},
        {"OpenRaster cut to 53 bytes", ora.substr(0, 53), "ZIP archive", ""},
        {"Krita", zip_with_first_entry("mimetypeapplication/x-krita"), "Krita", "kra"},
        {"RAR", "Rar!\x1a\x07", "RAR archive", ""},
        {"gzip", "\x1f\x8b\x08", "gzip archive", ""},
        {"SVG", "<?xml version='1.0'?><svg/>", "SVG", "svg"},
        {"XML that is not SVG", "<?xml version='1.0'?><html/>", std::nullopt, ""},
        {"a lone less-than sign", "<", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        const Bytes head = bytes_of(c.head);
        const auto found = detect_container(head);
        // An ASSERT, because the lines below dereference c.label whenever something was found.
        ASSERT_EQ(found.has_value(), c.label.has_value()) << c.what;
        const auto sniffed = sniff_openable_image_format(head);
        if (found) {
            EXPECT_EQ(found->label, *c.label) << c.what;
            EXPECT_EQ(found->open_extension, c.open_extension) << c.what;
            EXPECT_EQ(sniffed.has_value(), !c.open_extension.empty()) << c.what;
        } else {
            EXPECT_FALSE(sniffed.has_value()) << c.what;
        }
    }
}

TEST(ContentSniffing, ExtensionFamilies) {
    EXPECT_TRUE(extensions_share_format("JPG", "jfif"));
    EXPECT_TRUE(extensions_share_format("ai", "pdf"));
    EXPECT_TRUE(extensions_share_format("tif", "TIFF"));
    EXPECT_TRUE(extensions_share_format("psdt", "psb"));
    EXPECT_FALSE(extensions_share_format("png", "gif"));
    // An extension outside the known families forms its own, in lower case, so unknown extensions
    // still compare without regard to case.
    EXPECT_EQ(extension_family("XYZ"), "xyz");
}

// A minimal little-endian TIFF: one directory of the given SHORT tags.
std::string tiff_with(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& tags) {
    // Byte order mark II, the number 42 and the offset 8 of the directory, which follows at once.
    std::string out("II\x2a\0\x08\0\0\0", 8);
    const auto u16 = [&out](std::uint32_t v) {
        out += char(v & 0xff);
        out += char(v >> 8 & 0xff);
    };
    u16(static_cast<std::uint32_t>(tags.size()));
    for (const auto& [tag, value] : tags) {
        // Six 16-bit writes make one 12-byte entry: the tag, type 3 (SHORT), the count 1 as low
        // and high half, then the value and two bytes that fill its 4-byte field. With the wrong
        // width here, the entries after it would be misread.
        u16(tag);
        u16(3);
        u16(1);
        u16(0);
        u16(value);
        u16(0);
    }
    // The offset of the next directory; 0 ends the chain.
    out += std::string(4, '\0');
    return out;
}

TEST(ContentSniffing, DiagnosesWhyAFileDidNotDecode) {
    struct Case {
        const char* what;
        std::string file;
        const char* extension;
        UndecodableReason reason;
        std::string detail;
        std::string extension_out;
    };
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\0", 12);
    const std::string html = "<!DOCTYPE html><html><body>404 Not Found</body></html>\n";
    std::string html_with_nul = html;
    // One NUL is enough for the page no longer to count as text, so the diagnosis falls back to
    // what the .jpg extension suggests.
    html_with_nul[20] = '\0';
    // SOI, an 8-bit baseline frame, a scan whose data never ends.
    const std::string frame("\xff\xd8\xff\xc0\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00", 15);
    // The scan header is followed by three data bytes and no end marker. Appending FF D9 to this
    // same string gives the "whole JPEG" case, so the end marker alone separates truncated from no
    // finding.
    const std::string cut = frame + std::string("\xff\xda\x00\x02\x12\x34\x56", 7);
    // Marker C3 stands for a lossless frame in place of the baseline C0; the rest equals the frame
    // above.
    const std::string lossless("\xff\xd8\xff\xc3\x00\x0b\x08\x00\x01\x00\x01\x01\x01\x11\x00", 15);
    // Marker C1 with a sample precision of 0x0c, that is 12 bits.
    const std::string twelve_bit("\xff\xd8\xff\xc1\x00\x0b\x0c\x00\x01\x00\x01\x01\x01\x11\x00", 15);
    const std::string scan_first("\xff\xd8\xff\xda\x00\x02\xff\xd9", 8);
    // Content comes before the name: a recognised container is reported as other_format if the
    // extension disagrees, and as unopenable_format if it agrees but cannot be opened.
    // Unrecognised bytes are judged by extension, so the same four junk bytes are a damaged TIFF
    // under .tif and give no reason under .png. In the TIFF cases tag 258 is bits per sample, 259
    // compression, 277 samples per pixel and 339 sample format; 32 bits are refused as integers
    // but accepted with format 3, floating point.
    const std::vector<Case> cases = {
        {"an empty file", "", "png", UndecodableReason::empty_file, "", ""},
        {"PNG named .jpg", png, "jpg", UndecodableReason::other_format, "PNG", "png"},
        {"ZIP named .png", zip_with_first_entry("x"), "png", UndecodableReason::other_format, "ZIP archive", ""},
        {"RAR named .png", "Rar!\x1a\x07\0", "png", UndecodableReason::other_format, "RAR archive", ""},
        {"a Radiance file named .hdr", "#?RADIANCE\n", "hdr", UndecodableReason::unopenable_format, "Radiance HDR", ""},
        {"HTML named .jpg", html, "jpg", UndecodableReason::text_not_image, "", ""},
        {"text after a byte order mark", "\xef\xbb\xbfhello", "png", UndecodableReason::text_not_image, "", ""},
        {"HTML with a NUL named .jpg", html_with_nul, "jpg", UndecodableReason::jpeg_no_frame_header, "", ""},
        {"only a byte order mark", "\xef\xbb\xbf", "jpg", UndecodableReason::jpeg_no_frame_header, "", ""},
        {"binary junk named .tif", std::string("\0\1\2\3", 4), "tif", UndecodableReason::tiff_damaged, "", ""},
        {"binary junk named .png", std::string("\0\1\2\3", 4), "png", UndecodableReason::none, "", ""},
        {"JPEG cut in its scan", cut, "jpg", UndecodableReason::jpeg_truncated, "", ""},
        {"JPEG scan before a frame", scan_first, "jpeg", UndecodableReason::jpeg_no_frame_header, "", ""},
        {"lossless JPEG", lossless, "jpg", UndecodableReason::jpeg_lossless, "", ""},
        {"12-bit JPEG", twelve_bit, "jpg", UndecodableReason::jpeg_not_8_bit, "", ""},
        {"whole JPEG", cut + "\xff\xd9", "jpg", UndecodableReason::none, "", ""},
        {"LZW 8-bit TIFF", tiff_with({{258, 8}, {259, 5}}), "tif", UndecodableReason::none, "", ""},
        {"old-style JPEG TIFF", tiff_with({{259, 6}}), "tif", UndecodableReason::tiff_old_style_jpeg, "JPEG", ""},
        {"an unknown codec", tiff_with({{259, 34892}}), "tiff", UndecodableReason::tiff_unsupported_compression,
         "code 34892", ""},
        {"a known codec we lack", tiff_with({{259, 50000}}), "tif", UndecodableReason::tiff_unsupported_compression,
         "ZSTD", ""},
        {"12 bits per sample", tiff_with({{258, 12}}), "tif", UndecodableReason::tiff_bits_per_sample, "12", ""},
        {"32-bit integers", tiff_with({{258, 32}}), "tif", UndecodableReason::tiff_integer_32_bit, "", ""},
        {"32-bit floats", tiff_with({{258, 32}, {339, 3}}), "tif", UndecodableReason::none, "", ""},
        {"2-bit RGB", tiff_with({{258, 2}, {277, 3}}), "tif", UndecodableReason::tiff_packed_color, "2", ""},
        {"a TIFF directory past the end", std::string("II\x2a\0\xff\0\0\0", 8), "tif", UndecodableReason::tiff_damaged,
         "", ""},
        {"a TIFF of no entries", tiff_with({}), "tif", UndecodableReason::tiff_damaged, "", ""},
    };
    for (const Case& c : cases) {
        const UndecodableImageDiagnosis found = diagnose_undecodable_image(bytes_of(c.file), c.extension);
        // Compared as integers so that a failure prints readable numbers.
        EXPECT_EQ(static_cast<int>(found.reason), static_cast<int>(c.reason)) << c.what;
        EXPECT_EQ(found.detail, c.detail) << c.what;
        EXPECT_EQ(found.extension, c.extension_out) << c.what;
    }
}

// Most significant byte first, as PNG stores its numbers. The list of four chars keeps zero bytes,
// which a C string would not.
std::string be32(std::uint32_t v) {
    return {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
}

TEST(ContentSniffing, DensityFromPngJpegAndExif) {
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    // Chunks are length, type, data and checksum. The checksums here are 0 and thus wrong, which
    // the density probe tolerates.
    const std::string ihdr = be32(13) + "IHDR" + std::string(13, '\1') + be32(0);
    const std::string phys = be32(9) + "pHYs" + be32(2835) + be32(2835) + "\x01" + be32(0);
    const std::string idat = be32(0) + "IDAT" + be32(0);
    const ImageDensityProbe before = probe_image_density(bytes_of(png + ihdr + phys + idat));
    EXPECT_EQ(before.container, DensityContainer::png);
    ASSERT_TRUE(before.density);
    // 2835 pixels a metre times 0.0254 is 72.009. The unit byte 1 after the two numbers says
    // metre.
    EXPECT_NEAR(before.density->x_ppi, 72.009, 1e-9);
    // PNG requires pHYs before the image data, so the same chunk behind IDAT does not count.
    EXPECT_FALSE(probe_image_density(bytes_of(png + ihdr + idat + phys)).density) << "pHYs after IDAT";

    // EXIF: II, one directory holding XResolution, YResolution and the unit.
    const auto exif = [](std::uint32_t x, std::uint32_t y, std::uint16_t unit, bool with_y) {
        std::string t("II\x2a\0\x08\0\0\0", 8);
        const auto u16 = [&t](std::uint32_t v) { t += char(v & 0xff), t += char(v >> 8 & 0xff); };
        const auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
        const std::uint32_t entries = with_y ? 3 : 2;
        // Where the fractions start, behind the header, the entry count, the entries and the
        // next-directory offset: 8 + 2 + 36 + 4 = 50 with three entries, 38 with two. The entries
        // store this offset, so any change to the layout has to be matched here.
        const std::uint32_t data = 8 + 2 + entries * 12 + 4;
        u16(entries);
        u16(282), u16(5), u32(1), u32(data);
        if (with_y) {
            u16(283), u16(5), u32(1), u32(data + 8);
        }
        u16(296), u16(3), u32(1), u16(unit), u16(0);
        u32(0);
        // Each value is a fraction over 1 and takes 8 bytes, which is why YResolution points to
        // data + 8. The second fraction is written even without its entry; nothing refers to it
        // then.
        u32(x), u32(1), u32(y), u32(1);
        return t;
    };
    const auto jpeg_with = [](const std::string& jfif_density, const std::string& exif_block) {
        std::string j("\xff\xd8", 2);
        // The last of the eight bytes, 1, sets the unit to dots per inch. The two zeros behind the
        // density say there is no thumbnail.
        const std::string app0 = std::string("JFIF\0\x01\x02\x01", 8) + jfif_density + std::string("\0\0", 2);
        // A segment's length counts its own two bytes: 14 bytes of content give 16. That fits one
        // byte, so the high byte is a plain 0; the EXIF segment below writes both halves.
        j += std::string("\xff\xe0", 2) + char(0) + char(app0.size() + 2) + app0;
        if (!exif_block.empty()) {
            const std::string app1 = std::string("Exif\0\0", 6) + exif_block;
            j += std::string("\xff\xe1", 2) + char((app1.size() + 2) >> 8) + char((app1.size() + 2) & 0xff) + app1;
        }
        return j + std::string("\xff\xd9", 2);
    };
    // 0x012c is 300, once for each axis.
    const std::string jfif_300 = std::string("\x01\x2c\x01\x2c", 4);
    // The two blocks disagree on purpose, 300 in JFIF and 72 in EXIF, so the result shows which
    // one has priority.
    const ImageDensityProbe exif_wins = probe_image_density(bytes_of(jpeg_with(jfif_300, exif(72, 72, 2, true))));
    EXPECT_EQ(exif_wins.container, DensityContainer::jpeg);
    ASSERT_TRUE(exif_wins.density);
    EXPECT_DOUBLE_EQ(exif_wins.density->x_ppi, 72.0);
    const ImageDensityProbe jfif_only = probe_image_density(bytes_of(jpeg_with(jfif_300, "")));
    ASSERT_TRUE(jfif_only.density);
    EXPECT_DOUBLE_EQ(jfif_only.density->y_ppi, 300.0);

    const auto centimetres = probe_exif_tiff_density(bytes_of(exif(240, 0, 3, false)));
    ASSERT_TRUE(centimetres);
    // 240 dots a centimetre times 2.54 is 609.6. There is no YResolution entry, so the vertical
    // value is taken from the horizontal one and not from the 0 stored behind it.
    EXPECT_NEAR(centimetres->x_ppi, 609.6, 1e-9);
    EXPECT_NEAR(centimetres->y_ppi, 609.6, 1e-9);
    EXPECT_FALSE(probe_exif_tiff_density(bytes_of(exif(240, 0, 1, false)))) << "no absolute unit";
    // The directory starts at byte 8 and its first entry spans bytes 10 to 21, so a cut at 20
    // falls inside that entry.
    EXPECT_FALSE(probe_exif_tiff_density(bytes_of(exif(240, 0, 3, false).substr(0, 20)))) << "cut directory";
}

// Files written by ImageMagick: the density it stores is the density probed.
TEST(ContentSniffing, DensityOfFilesWrittenByImageMagick) {
    const velmor::test::ScratchFolder folder("velmor-sniffing");
    struct Case {
        const char* name;
        const char* options;
        DensityContainer container;
        double ppi;
    };
    // 40 dots a centimetre are 101.6 an inch. PNG stores whole pixels a metre, so 150 an inch
    // (5905.5 a metre) cannot come back exactly, hence the tolerance of 0.05.
    for (const Case& c : {Case{"a.png", "-units PixelsPerInch -density 150", DensityContainer::png, 150.0},
                          Case{"b.jpg", "-units PixelsPerCentimeter -density 40", DensityContainer::jpeg, 101.6},
                          Case{"c.jpg", "-units PixelsPerInch -density 96", DensityContainer::jpeg, 96.0}}) {
        const auto path = folder / c.name;
        const auto made = velmor::test::run_command("/usr/bin/convert -size 4x4 xc:red " + std::string(c.options) +
                                                    " " + velmor::test::shell_quoted(path));
        // Stops here if the conversion failed, since the lines below read the file and dereference
        // what was detected in it.
        ASSERT_EQ(made.status, 0) << c.name;
        const ImageDensityProbe probe = probe_image_density(velmor::test::read_bytes(path));
        EXPECT_EQ(probe.container, c.container) << c.name;
        ASSERT_TRUE(probe.density) << c.name;
        EXPECT_NEAR(probe.density->x_ppi, c.ppi, 0.05) << c.name;
        EXPECT_EQ(detect_container(velmor::test::read_bytes(path))->open_extension,
                  c.container == DensityContainer::png ? "png" : "jpg");
    }
}

}  // namespace
}  // namespace velmor::formats
