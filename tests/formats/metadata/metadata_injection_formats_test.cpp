// Prepared metadata written into PNG, WebP, GIF and TIFF files made by
// ImageMagick and cwebp: exiftool and libtiff's tools read every block back,
// and ImageMagick decodes the same pixels as before.

#include "formats/metadata/metadata_injection.h"
#include "formats/metadata/metadata_injection_p.h"
#include "formats/metadata/iim_block.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::quoted;
using test::run;

// The Dublin Core namespace, which exiftool reports as the group XMP-dc.
constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";

// Runs a command with the output path appended as its last argument, so the command text must end
// where that path belongs. Error output is merged in, to be shown if the command fails.
Bytes made_by(const test::ScratchFolder& folder, const std::string& name, const std::string& how) {
    const std::filesystem::path file = folder / name;
    const test::Output made = run(how + " " + quoted(file) + " 2>&1");
    EXPECT_EQ(made.status, 0) << made.text;
    return test::read_bytes(file);
}

// The options stand between the generated image and the output name, so ImageMagick applies them
// to the image it writes.
Bytes magick(const test::ScratchFolder& folder, const std::string& name, const std::string& options = {}) {
    return made_by(folder, name, "/usr/bin/convert -size 24x16 gradient:red-blue " + options);
}

std::filesystem::path written(const test::ScratchFolder& folder, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path file = folder / name;
    test::write_bytes(file, bytes);
    return file;
}

// The pixels as ImageMagick decodes them, as a digest.
std::string pixels(const std::filesystem::path& file) {
    // "[0]" takes the first image only, and raw RGBA has neither header nor metadata, so two files
    // with equal pixels give the same digest whatever blocks they carry.
    const test::Output decoded = run("/usr/bin/convert " + quoted(file) + "[0] rgba:- | md5sum");
    EXPECT_EQ(decoded.status, 0);
    return decoded.text;
}

// Fills IFD0, the Exif directory and the GPS directory, so that a test can see whether each of the
// three is carried over. The byte order is selectable because a TIFF may use the other one.
Bytes camera_exif(bool big_endian = false) {
    TiffStream exif;
    exif.big_endian = big_endian;
    exif.set_ascii(IfdKind::ifd0, 271, "Injectcam");
    exif.set_ascii(IfdKind::ifd0, 315, "Ann Artist");
    exif.set_ascii(IfdKind::ifd0, 305, "Velmor");
    exif.set_short(IfdKind::ifd0, 18246, 3);
    exif.set_short(IfdKind::ifd0, 274, 6);  // not carried into a TIFF: the encoder's own stays
    exif.set_rational(IfdKind::exif, 33434, 1, 100);
    exif.set_undefined(IfdKind::exif, 36864, std::vector<std::uint8_t>{'0', '2', '3', '1'});
    exif.set_ascii(IfdKind::gps, 1, "N");
    // The entry is added with a count of three rationals and no data; the loop below supplies the
    // 24 bytes that this count requires.
    exif.find_or_add(IfdKind::gps).entries.push_back(
        TiffEntry{2, kTiffRational, 3, {}});
    // This reference points into the entry list, so no entry may be added to that directory while
    // it is in use.
    TiffEntry& latitude = exif.find(IfdKind::gps)->entries.back();
    // Numerator and denominator pairs: 48/1 degrees, 51/1 minutes and 2950/100 = 29.50 seconds.
    for (const std::uint32_t v : {48u, 1u, 51u, 1u, 2950u, 100u}) {
        for (int i = 0; i < 4; ++i) {
            // Entry data is held in the byte order of the stream. 48 becomes 00 00 00 30 in
            // big-endian order and 30 00 00 00 in little-endian order.
            const int shift = big_endian ? 24 - 8 * i : 8 * i;
            latitude.data.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }
    return write_tiff(exif);
}

// The title is the only property set, so the tests can tell from it which packet a file ended up
// with.
std::string title_packet(const std::string& title) {
    XmpPacket packet;
    packet.set_lang_alt(kDc, "title", title);
    return serialize_xmp(packet, 0);
}

Bytes iptc_keywords(const std::vector<std::string>& keywords) {
    IimBlock block;
    block.utf8 = true;
    // Dataset 2:25 is the IPTC keyword. It is repeatable, so each keyword becomes a value of its
    // own.
    block.set_values(2, 25, keywords);
    return write_iim(block);
}

// exiftool's validation warnings and errors of the file, followed by its
// whole report when there are any. Rating in IFD0 is Microsoft's tag, which exiftool's validation
// calls non-standard; the EXIF of these tests carries it on purpose.
std::string complaints(const std::filesystem::path& file) {
    const QJsonObject json = test::exiftool_json(file, "-validate -G1");
    std::string found = test::exiftool_complaints(json);
    // The Rating complaint is forgiven only when it is the sole line. With a second complaint next
    // to it both are kept, so an actual problem is not hidden.
    if (found.find("Non-standard IFD0 tag 0x4746 Rating") != std::string::npos &&
        std::count(found.begin(), found.end(), '\n') == 1) {
        found.clear();
    }
    // An empty result means that there was nothing to complain about; otherwise the full report is
    // added to help explain the failure.
    return found.empty() ? found : found + QJsonDocument(json).toJson().toStdString();
}

TEST(InjectPng, EveryBlockReadBackByExiftoolAndPixelsKept) {
    test::ScratchFolder folder;
    const Bytes encoded = magick(folder, "plain.png");
    SaveMetadata metadata;
    metadata.exif = camera_exif();
    metadata.xmp = title_packet("Harbor");
    metadata.icc_profile = test::read_bytes("/usr/share/color/icc/ghostscript/srgb.icc");
    // The texts cover a value that fits Latin-1, one that does not, a long compressed one, one
    // with a language and a comment without keyword, which exiftool then reports as PNG:Comment.
    metadata.texts = {
        {FileInfoTextKind::png_plain_text, "Author", "Gr\xC3\xBC\xC3\x9F" "e", {}},
        {FileInfoTextKind::png_plain_text, "Title", "\xE6\x97\xA5\xE6\x9C\xAC", {}},
        {FileInfoTextKind::png_compressed_text, "Description", std::string(3000, 'z'), {}},
        {FileInfoTextKind::png_plain_text, "Source", "Camera", "de"},
        {FileInfoTextKind::comment, "", "Hello", {}},
    };
    const Bytes injected = inject_metadata(encoded, "png", metadata);
    const std::filesystem::path file = written(folder, "tagged.png", injected);
    // With -a exiftool reports duplicate tags as well, so a block that was added instead of
    // replaced would show up.
    const QJsonObject json = test::exiftool_json(file, "-G1 -a");
    EXPECT_EQ(complaints(file), "");
    EXPECT_EQ(test::text_of(json, "IFD0:Make"), "Injectcam");
    EXPECT_EQ(test::text_of(json, "IFD0:Artist"), "Ann Artist");
    EXPECT_EQ(test::text_of(json, "ExifIFD:ExposureTime"), "1/100");
    EXPECT_EQ(test::text_of(json, "GPS:GPSLatitude").substr(0, 9), "48 deg 51");
    EXPECT_EQ(test::text_of(json, "XMP-dc:Title"), "Harbor");
    EXPECT_EQ(test::text_of(json, "ICC_Profile:ProfileDescription"), "Artifex Software sRGB ICC Profile");
    EXPECT_EQ(test::text_of(json, "PNG:Author"), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(test::text_of(json, "PNG:Title"), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(test::text_of(json, "PNG:Description"), std::string(3000, 'z'));
    EXPECT_EQ(test::text_of(json, "PNG:Comment"), "Hello");
    EXPECT_FALSE(json.contains(QStringLiteral("PNG:SRGBRendering")));  // replaced by the profile
    EXPECT_EQ(pixels(file), pixels(written(folder, "plain.png", encoded)));

    // Injecting twice replaces rather than adds.
    const Bytes again = inject_metadata(injected, "png", metadata);
    const QJsonObject twice = test::exiftool_json(written(folder, "twice.png", again), "-G1 -a");
    EXPECT_EQ(test::texts_of(twice, "XMP-dc:Title").size(), 1u);
    // Equal sizes show that no block at all was added a second time, not just that the title is
    // single.
    EXPECT_EQ(again.size(), injected.size());
}

// The chunk types of a PNG file in order.
std::vector<std::string> chunk_types(const Bytes& png) {
    std::vector<std::string> types;
    // Chunks start after the 8-byte signature. Each has 12 bytes besides its data: length, type
    // and checksum. The loop ends when fewer than 12 bytes remain, so reading the length and type
    // stays inside the file.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                                   (std::size_t{png[at + 2]} << 8) | png[at + 3];
        types.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 12 + length;
    }
    return types;
}

std::uint32_t chunk_code(std::string_view type) {
    // The first character goes into the lowest byte, so "sRGB" becomes 0x42475273. The casts to an
    // unsigned byte keep a character above 0x7F from spreading its sign into the upper bits.
    return std::uint32_t(std::uint8_t(type[0])) | (std::uint32_t(std::uint8_t(type[1])) << 8) |
           (std::uint32_t(std::uint8_t(type[2])) << 16) | (std::uint32_t(std::uint8_t(type[3])) << 24);
}

TEST(InjectPng, ColourChunksKeywordsAndBrokenFiles) {
    test::ScratchFolder folder;
    const Bytes encoded = magick(folder, "srgb.png", "-define png:include-chunk=sRGB,gAMA");
    const std::vector<std::string> before = chunk_types(encoded);
    // Without a gAMA chunk in the source, the later check that a profile removes it would prove
    // nothing.
    ASSERT_NE(std::find(before.begin(), before.end(), "gAMA"), before.end());

    SaveMetadata only_text;
    // PNG keywords are limited to 79 bytes of Latin-1. The overlong keyword is still written in
    // some form, while the one with the euro sign, which Latin-1 lacks, is dropped with its text.
    only_text.texts = {{FileInfoTextKind::png_plain_text, std::string(100, 'k'), "long", {}},
                       {FileInfoTextKind::png_plain_text, "Euro\xE2\x82\xAC", "gone", {}}};
    const std::vector<std::string> kept = chunk_types(inject_metadata(encoded, "png", only_text));
    // No profile is injected here, so the colour chunks of the encoder have to stay, each as often
    // as before.
    for (const char* colour : {"gAMA", "sRGB", "cHRM"}) {
        EXPECT_EQ(std::count(kept.begin(), kept.end(), colour), std::count(before.begin(), before.end(), colour))
            << colour;
    }
    // Exactly one more tEXt chunk: of the two texts above, one arrives.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), "tEXt"), std::count(before.begin(), before.end(), "tEXt") + 1);
    const QJsonObject keyword =
        test::exiftool_json(written(folder, "keyword.png", inject_metadata(encoded, "png", only_text)), "-G1 -a");
    // Looks for the value among all tags, since the keyword was altered and the tag name exiftool
    // derives from it is not what matters.
    EXPECT_TRUE(std::any_of(keyword.begin(), keyword.end(), [](const QJsonValue& value) {
        return value.toString() == QStringLiteral("long");
    })) << QJsonDocument(keyword).toJson().toStdString();

    SaveMetadata colour;
    colour.icc_profile = test::read_bytes("/usr/share/color/icc/ghostscript/srgb.icc");
    // Three chunks are offered together with a profile, but only cLLI is written. The profile
    // takes the place of the sRGB chunk, both the encoder's and the offered one, and sBIT is left
    // out as well.
    colour.chunks = {{chunk_code("sRGB"), {0}}, {chunk_code("cLLI"), Bytes(8, 1)}, {chunk_code("sBIT"), {8, 8, 8}}};
    const std::vector<std::string> after = chunk_types(inject_metadata(encoded, "png", colour));
    // The profile comes directly after IHDR and the carried chunk after it. PNG requires iCCP to
    // come before the image data.
    const std::vector<std::string> expected_start{"IHDR", "iCCP", "cLLI"};
    EXPECT_TRUE(std::equal(expected_start.begin(), expected_start.end(), after.begin()));
    for (const char* gone : {"sRGB", "gAMA", "sBIT"}) {
        EXPECT_EQ(std::find(after.begin(), after.end(), gone), after.end()) << gone;
    }

    // Stray bytes after IEND go; a chunk running past the end leaves the file alone.
    Bytes stray = encoded;
    stray.insert(stray.end(), 5, 0x55);
    // The stray bytes do not survive, so the result is as long as the one made from the intact
    // file.
    EXPECT_EQ(inject_metadata(stray, "png", only_text).size(), inject_metadata(encoded, "png", only_text).size());
    // IEND takes 12 bytes, so cutting 16 also takes 4 from the chunk before it. Its stated length
    // then reaches past the end, and the input is returned unchanged.
    Bytes cut(encoded.begin(), encoded.end() - 16);  // into the last data chunk
    EXPECT_EQ(inject_metadata(cut, "png", only_text), cut);
    const Bytes not_png(40, 7);
    EXPECT_EQ(inject_metadata(not_png, "png", only_text), not_png);
}

TEST(InjectPng, TextChunkFormsAndCompressionThreshold) {
    struct Case {
        FileInfoText text;
        const char* chunk;
        int flag;  // iTXt compression flag, -1 for other chunks
    };
    // Text that fits Latin-1 and has no language goes into tEXt, or zTXt if compression is asked
    // for. Other characters or a language force iTXt. There the plain form is compressed only when
    // long: 3 + 1021 = 1024 bytes stay as they are, 3 + 1997 = 2000 are compressed. A text asked
    // to be compressed is compressed in iTXt at any length.
    const Case cases[] = {
        {{FileInfoTextKind::png_plain_text, "A", "Gr\xC3\xBC\xC3\x9F" "e", {}}, "tEXt", -1},
        {{FileInfoTextKind::png_plain_text, "A", "\xE6\x97\xA5", {}}, "iTXt", 0},
        {{FileInfoTextKind::png_plain_text, "A", "ascii", "de"}, "iTXt", 0},
        {{FileInfoTextKind::png_plain_text, "A", "\xE6\x97\xA5" + std::string(1997, 'a'), {}}, "iTXt", 1},
        {{FileInfoTextKind::png_plain_text, "A", "\xE6\x97\xA5" + std::string(1021, 'a'), {}}, "iTXt", 0},
        {{FileInfoTextKind::png_compressed_text, "A", "small", {}}, "zTXt", -1},
        {{FileInfoTextKind::png_compressed_text, "A", "small", "en"}, "iTXt", 1},
        {{FileInfoTextKind::png_international_text, "A", "plain", {}}, "iTXt", 0},
        {{FileInfoTextKind::comment, "", "Hi", {}}, "tEXt", -1},
    };
    test::ScratchFolder folder;
    const Bytes encoded = magick(folder, "plain.png");
    for (const Case& c : cases) {
        SaveMetadata metadata;
        metadata.texts = {c.text};
        const Bytes out = inject_metadata(encoded, "png", metadata);
        // The new chunk follows IHDR (8 + 25 bytes).
        const std::size_t at = 33;
        // Guards the reads of the chunk type below.
        ASSERT_GT(out.size(), at + 12);
        const std::string type(out.begin() + at + 4, out.begin() + at + 8);
        EXPECT_EQ(type, c.chunk) << c.text.text.substr(0, 10);
        if (c.flag >= 0) {
            // The data begins 8 bytes into the chunk with the keyword. Its NUL is at keyword_end,
            // and the compression flag is the next byte. An empty keyword stands for "Comment",
            // which has 7 characters.
            const std::size_t keyword_end = at + 8 + (c.text.keyword.empty() ? 7 : c.text.keyword.size());
            EXPECT_EQ(out[keyword_end + 1], c.flag);
        }
        EXPECT_EQ(complaints(written(folder, "t.png", out)), "") << c.chunk;
    }
}

TEST(InjectWebp, ChunksReadBackAndReplaced) {
    test::ScratchFolder folder;
    const std::filesystem::path source = folder / "source.png";
    ASSERT_EQ(run("/usr/bin/convert -size 24x16 gradient:red-blue " + quoted(source)).status, 0);
    // The command ends in -o, so that the path appended by made_by becomes the output of cwebp.
    // The source has to be a file, as cwebp does not generate images.
    const Bytes encoded = made_by(folder, "plain.webp", "cwebp -quiet -lossless " + quoted(source) + " -o");
    SaveMetadata metadata;
    metadata.exif = camera_exif();
    metadata.xmp = title_packet("Webtitle");
    metadata.icc_profile = test::read_bytes("/usr/share/color/icc/ghostscript/srgb.icc");
    const Bytes injected = inject_metadata(encoded, "webp", metadata);
    const std::filesystem::path file = written(folder, "tagged.webp", injected);
    const QJsonObject json = test::exiftool_json(file, "-G1 -a");
    EXPECT_EQ(complaints(file), "");
    EXPECT_EQ(test::text_of(json, "IFD0:Make"), "Injectcam");
    EXPECT_EQ(test::text_of(json, "XMP-dc:Title"), "Webtitle");
    EXPECT_EQ(test::text_of(json, "ICC_Profile:ProfileDescription"), "Artifex Software sRGB ICC Profile");
    EXPECT_EQ(pixels(file), pixels(written(folder, "plain.webp", encoded)));

    // Without XMP in the record the file's own stays; with it, it is replaced.
    SaveMetadata exif_only;
    exif_only.exif = camera_exif();
    const QJsonObject kept = test::exiftool_json(written(folder, "kept.webp", inject_metadata(injected, "webp", exif_only)), "-G1 -a");
    // A block that the record leaves empty means keep what the file has, not remove it.
    EXPECT_EQ(test::text_of(kept, "XMP-dc:Title"), "Webtitle");
    SaveMetadata retitled;
    retitled.xmp = title_packet("Second");
    const QJsonObject replaced =
        test::exiftool_json(written(folder, "replaced.webp", inject_metadata(injected, "webp", retitled)), "-G1 -a");
    // Comparing the whole list also rules out that the old title is still there next to the new
    // one.
    EXPECT_EQ(test::texts_of(replaced, "XMP-dc:Title"), std::vector<std::string>{"Second"});
    const Bytes not_webp(64, 3);
    // These bytes have no RIFF header, and input that is not recognised comes back unchanged.
    EXPECT_EQ(inject_metadata(not_webp, "webp", metadata), not_webp);
}

TEST(InjectGif, CommentsAndXmpReadBack) {
    test::ScratchFolder folder;
    const Bytes encoded = magick(folder, "plain.gif", "-colors 16");
    SaveMetadata metadata;
    // 600 characters do not fit into one GIF sub-block, which holds at most 255, so the comment
    // has to be split.
    metadata.texts = {{FileInfoTextKind::comment, "", std::string(600, 'c'), {}}};
    metadata.xmp = title_packet("Gifted");
    const Bytes injected = inject_metadata(encoded, "gif", metadata);
    const std::filesystem::path file = written(folder, "tagged.gif", injected);
    const QJsonObject json = test::exiftool_json(file, "-G1 -a");
    EXPECT_EQ(complaints(file), "");
    EXPECT_EQ(test::text_of(json, "XMP-dc:Title"), "Gifted");
    EXPECT_EQ(test::text_of(json, "File:Comment"), std::string(600, 'c'));
    EXPECT_EQ(pixels(file), pixels(written(folder, "plain.gif", encoded)));
    // gifsicle reads the file as a second, independent parser, because a broken block structure
    // might still pass in exiftool.
    const test::Output gifsicle = run("gifsicle --info " + quoted(file) + " 2>&1");
    EXPECT_EQ(gifsicle.status, 0) << gifsicle.text;

    // The comment's sub-blocks: 255, 255, 90, then the terminator.
    const Bytes comment = detail::inject_gif(encoded, SaveMetadata{{}, {}, {}, {}, metadata.texts, {}, {}, {}});
    // 0x21 introduces a GIF extension and 0xFE marks it as a comment.
    const std::array<std::uint8_t, 2> introducer{0x21, 0xFE};
    const auto start = std::search(comment.begin(), comment.end(), introducer.begin(), introducer.end());
    ASSERT_NE(start, comment.end());
    // Points at the length byte of the first sub-block. A full sub-block takes 1 + 255 bytes, so
    // the next lengths are at 256 and 512, and the terminator is at 512 + 1 + 90 = 603.
    const std::size_t at = static_cast<std::size_t>(start - comment.begin()) + 2;
    EXPECT_EQ(comment[at], 255);
    EXPECT_EQ(comment[at + 256], 255);
    EXPECT_EQ(comment[at + 512], 90);
    EXPECT_EQ(comment[at + 603], 0);

    Bytes gif87 = encoded;
    // Turns the signature into GIF87a. Extensions belong to GIF89a, so adding a comment has to
    // raise the version.
    gif87[4] = '7';
    const Bytes upgraded = inject_metadata(gif87, "gif", metadata);
    EXPECT_EQ(std::string(upgraded.begin(), upgraded.begin() + 6), "GIF89a");
    // Bytes 6 to 12 are the logical screen descriptor, which must be the same after the change of
    // version.
    EXPECT_TRUE(std::equal(gif87.begin() + 6, gif87.begin() + 13, upgraded.begin() + 6));
    SaveMetadata profile_only;
    profile_only.icc_profile = test::read_bytes("/usr/share/color/icc/ghostscript/srgb.icc");
    // A record with nothing but a profile gives the GIF writer nothing to do, so the file comes
    // back byte for byte.
    EXPECT_EQ(inject_metadata(encoded, "gif", profile_only), encoded);
}

TEST(InjectTiff, BlocksReadBackByExiftoolAndLibtiff) {
    for (const bool big_endian : {false, true}) {
        test::ScratchFolder folder;
        const Bytes encoded = magick(folder, "plain.tif",
                                     std::string(big_endian ? "-define tiff:endian=msb" : "-define tiff:endian=lsb") + " -compress lzw");
        // Makes sure that ImageMagick followed the requested byte order; otherwise both rounds
        // would test the same one.
        ASSERT_EQ(encoded[0], big_endian ? 'M' : 'I');
        SaveMetadata metadata;
        metadata.exif = camera_exif(!big_endian);  // the other byte order than the file
        metadata.xmp = title_packet("Tiffed");
        metadata.iptc = iptc_keywords({"beach", "sun"});
        metadata.icc_profile = test::read_bytes("/usr/share/color/icc/ghostscript/srgb.icc");
        const Bytes injected = inject_metadata(encoded, "tif", metadata);
        const std::filesystem::path file = written(folder, "tagged.tif", injected);
        const QJsonObject json = test::exiftool_json(file, "-G1 -a");
        EXPECT_EQ(complaints(file), "") << big_endian;
        EXPECT_EQ(test::text_of(json, "IFD0:Make"), "Injectcam");
        EXPECT_EQ(test::text_of(json, "IFD0:Artist"), "Ann Artist");
        EXPECT_EQ(test::text_of(json, "IFD0:Software"), "Velmor");
        EXPECT_EQ(test::number_of(json, "IFD0:Rating"), 3);
        // A correct fraction shows that the numbers were converted between the two byte orders;
        // copied as they were, they would read quite differently.
        EXPECT_EQ(test::text_of(json, "ExifIFD:ExposureTime"), "1/100");
        EXPECT_EQ(test::text_of(json, "GPS:GPSLatitude").substr(0, 9), "48 deg 51");
        EXPECT_EQ(test::text_of(json, "XMP-dc:Title"), "Tiffed");
        EXPECT_EQ(test::texts_of(json, "IPTC:Keywords"), (std::vector<std::string>{"beach", "sun"}));
        EXPECT_EQ(test::text_of(json, "ICC_Profile:ProfileDescription"), "Artifex Software sRGB ICC Profile");
        // The EXIF says 6, but the pixels are stored the way the encoder laid them out, so taking
        // over that value would turn the picture in viewers.
        EXPECT_EQ(test::text_of(json, "IFD0:Orientation"), "Horizontal (normal)");
        EXPECT_EQ(pixels(file), pixels(written(folder, "plain.tif", encoded)));
        const test::Output info = run("tiffinfo " + quoted(file) + " 2>&1");
        EXPECT_EQ(info.status, 0) << info.text;
        // libtiff knows no Rating tag and says so; anything else would be a fault.
        std::string warnings = info.text;
        const std::string unknown_rating = "TIFFReadDirectory: Warning, Unknown field with tag 18246 (0x4746) encountered.";
        // The warning can occur more than once, so each occurrence is removed before looking for
        // others.
        for (std::size_t at = warnings.find(unknown_rating); at != std::string::npos; at = warnings.find(unknown_rating)) {
            warnings.erase(at, unknown_rating.size());
        }
        EXPECT_EQ(warnings.find("Warning"), std::string::npos) << info.text;
        // The old bytes stay where they were.
        EXPECT_TRUE(std::equal(encoded.begin() + 8, encoded.end(), injected.begin() + 8));
    }
}

TEST(InjectTiff, PagesPhotoshopResourcesAndRefusals) {
    test::ScratchFolder folder;
    const std::filesystem::path first = folder / "a.tif";
    const std::filesystem::path second = folder / "b.tif";
    ASSERT_EQ(run("/usr/bin/convert -size 8x8 xc:red " + quoted(first)).status, 0);
    ASSERT_EQ(run("/usr/bin/convert -size 8x8 xc:blue " + quoted(second)).status, 0);
    // tiffcp joins the two images into one file with two directories, whose link must survive when
    // the first directory is rewritten.
    const Bytes pages = made_by(folder, "pages.tif", "tiffcp " + quoted(first) + " " + quoted(second));
    SaveMetadata metadata;
    metadata.xmp = title_packet("Paged");
    const std::filesystem::path file = written(folder, "tagged.tif", inject_metadata(pages, "tif", metadata));
    const test::Output count = run("identify " + quoted(file) + " | wc -l");
    // identify prints one line per page, so two lines mean that the second page can still be
    // reached.
    EXPECT_EQ(count.text, "2\n");
    EXPECT_EQ(test::text_of(test::exiftool_json(file, "-G1"), "XMP-dc:Title"), "Paged");

    // A file whose Photoshop block (written by tifffile) holds resources 1005
    // and 1028 keeps 1005, then the new 1028 and 1061.
    const std::vector<IrbResource> resources{{0x3842494D, 1005, "", Bytes(16, 1)},
                                             {0x3842494D, 1028, "", iptc_keywords({"old"})}};
    // The block goes through a file because the Python script embeds its raw bytes as tag 34377.
    const std::filesystem::path irb = written(folder, "old.irb", write_irb(resources));
    const std::filesystem::path photoshop = folder / "photoshop.tif";
    const test::Output made = run("/usr/bin/python3 -c 'import sys, numpy, tifffile\n"
                                  "block = open(sys.argv[1], \"rb\").read()\n"
                                  "tifffile.imwrite(sys.argv[2], numpy.zeros((8, 8, 3), numpy.uint8), photometric=\"rgb\","
                                  " extratags=[(34377, 1, len(block), block, True)])' " +
                                  quoted(irb) + " " + quoted(photoshop) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.text;
    SaveMetadata iptc;
    iptc.iptc = iptc_keywords({"new"});
    const Bytes merged = inject_metadata(test::read_bytes(photoshop), "tif", iptc);
    const std::filesystem::path merged_file = written(folder, "merged.tif", merged);
    const QJsonObject json = test::exiftool_json(merged_file, "-G1 -a");
    // The old keyword was inside resource 1028 of the Photoshop block. A single "new" means that
    // this copy was replaced too.
    EXPECT_EQ(test::texts_of(json, "IPTC:Keywords"), std::vector<std::string>{"new"});
    // The merged file is parsed again here, because the order of resources and tags does not show
    // in exiftool's report.
    const std::optional<TiffStream> stream = parse_tiff(merged);
    ASSERT_TRUE(stream);
    const TiffEntry* block = stream->find(IfdKind::ifd0)->find(34377);
    ASSERT_NE(block, nullptr);
    std::vector<std::uint16_t> ids;
    for (const IrbResource& resource : parse_irb(block->data)) {
        ids.push_back(resource.id);
    }
    // Untouched resources keep their place at the front, and the replaced ones are appended after
    // them. The file had no 1061, the caption digest, so it is added along with the new IPTC data.
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{1005, 1028, 1061}));
    // The new directory lists its tags in ascending order.
    std::vector<std::uint16_t> tags;
    for (const TiffEntry& entry : stream->find(IfdKind::ifd0)->entries) {
        tags.push_back(entry.tag);
    }
    EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end()));

    Bytes beyond = test::read_bytes(first);
    // Bytes 4 to 7 hold the offset of the first directory. In little-endian order it becomes
    // 0x0FFFFFF0, far past the end of this small file, so the input is returned unchanged.
    beyond[4] = 0xF0;
    beyond[5] = 0xFF;
    beyond[6] = 0xFF;
    beyond[7] = 0x0F;
    EXPECT_EQ(inject_metadata(beyond, "tif", metadata), beyond);
    Bytes big_tiff = test::read_bytes(first);
    // A classic TIFF has 42 here. 43 marks BigTIFF, whose offsets are wider, and such a file is
    // left alone.
    big_tiff[2] = 43;
    EXPECT_EQ(inject_metadata(big_tiff, "tiff", metadata), big_tiff);
}

TEST(InjectTiff, SmallValuesStayInTheirEntryAndTextsAloneStillRewrite) {
    test::ScratchFolder folder;
    const Bytes encoded = magick(folder, "plain.tif");
    // A TIFF entry has room for four bytes of value. Three bytes are stored in the entry itself,
    // while five need a place elsewhere and an offset, so the sizes test both paths.
    for (const std::size_t size : {std::size_t{3}, std::size_t{5}}) {
        SaveMetadata metadata;
        metadata.xmp = std::string(size, 'x');
        const Bytes out = inject_metadata(encoded, "tif", metadata);
        const std::optional<TiffStream> stream = parse_tiff(out);
        ASSERT_TRUE(stream);
        // Tag 700 holds the XMP packet. The value must read back with its exact length, without
        // any filler bytes of the entry.
        const TiffEntry* xmp = stream->find(IfdKind::ifd0)->find(700);
        ASSERT_NE(xmp, nullptr);
        EXPECT_EQ(xmp->data, Bytes(size, 'x'));
        EXPECT_EQ(out.size() - encoded.size() > 0, true);
    }
    SaveMetadata texts;
    texts.texts = {{FileInfoTextKind::png_plain_text, "A", "b", {}}};
    // The file first gets an XMP packet, so that the second injection has something it can drop.
    const Bytes tagged_xmp = inject_metadata(encoded, "tif", SaveMetadata{{}, title_packet("x"), {}, {}, {}, {}, {}, {}});
    const std::optional<TiffStream> rewritten = parse_tiff(inject_metadata(tagged_xmp, "tif", texts));
    ASSERT_TRUE(rewritten);
    // A record with only PNG texts still has the directory rewritten, and the earlier XMP is not
    // carried over. This differs from WebP, where a block absent from the record stays in the
    // file.
    EXPECT_EQ(rewritten->find(IfdKind::ifd0)->find(700), nullptr);
}

}  // namespace
}  // namespace velmor::metadata
