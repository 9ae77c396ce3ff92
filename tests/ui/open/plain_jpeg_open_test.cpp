// 8-bit gray and colour JPEG files open straight into the layer: files that
// ImageMagick and cjpeg wrote (every chroma sampling, progressive,
// arithmetic, restart markers, RGB-coded, odd sizes, each density unit) open
// with the pixels and resolution the framework's reader gives and djpeg
// decodes, in one pass or in bands of rows; the EXIF orientation is judged as that reader judges it, so the
// files it turns are left to it; damaged files and the open's size limits
// answer as before.

#include "formats/jpeg/plain_jpeg.h"

#include "formats/own_codec_test_support.h"
#include "ui/open/document_loading.h"
#include "ui/open/imported_images.h"
#include "ui/shell/image_file_reader.h"
#include "ui/shell/open_failure_messages.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

using velmor::test::Bytes;
using velmor::test::run_command;
using velmor::test::shell_quoted;

// Opens JPEG files that outside encoders wrote and holds the document against two independent
// readings, the framework's reader and djpeg. Tests create files in a scratch folder, check the
// plain decoder's own answer first, then hand the path to expect_as_framework_opens, which opens
// it as a user would and compares size, layer name, pixels and resolution. The decoder is asked
// directly because files it declines still open through the framework, so the comparison alone
// would not show which road was taken. Each test has its own fixture object and therefore its own
// folder.
class PlainJpegOpen : public ::testing::Test {
protected:
    velmor::test::ScratchFolder folder{"velmor-plain-jpeg"};

    // The command is a template in which %o marks the path of the file to be written, so encoders
    // that want the output in different places can share it.
    std::filesystem::path made(const std::string& name, const std::string& command) {
        return velmor::test::made_by_command(folder, name, command);
    }
    // Returns the path so that hand-built bytes can go through the same path-based checks as files
    // an encoder made.
    std::filesystem::path written(const std::string& name, const Bytes& bytes) {
        const auto path = folder / name;
        velmor::test::write_bytes(path, bytes);
        return path;
    }
};

// The framework reader's picture as the open road used it: turned by its
// orientation, as RGB888 rows.
QImage framework_picture(const std::filesystem::path& path) {
    // A QImageReader leaves the orientation unapplied unless asked. A failed read stays a null
    // image through the conversion, so callers must test for null before comparing rows.
    QImageReader reader(QString::fromStdString(path.string()));
    reader.setAutoTransform(true);
    return reader.read().convertToFormat(QImage::Format_RGB888);
}

// QImage pads each scan line to a multiple of four bytes: 37 RGB pixels take 111 bytes in a line
// of 112. Only width * 3 bytes are taken from each line, so the result compares with tightly
// packed rows. The image must already be RGB888.
Bytes rows_of(const QImage& image) {
    Bytes bytes;
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* row = image.constScanLine(y);
        bytes.insert(bytes.end(), row, row + static_cast<std::size_t>(image.width()) * 3);
    }
    return bytes;
}

// Takes the buffer's bytes whole, so the comparison with rows_of also requires rows without
// padding. Gray files are held to rgb8 here too. The format check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
Bytes layer_rows(const Document& document) {
    const PixelBuffer& pixels = document.layers().at(0).pixels();
    EXPECT_EQ(pixels.format(), PixelFormat::rgb8());
    const auto bytes = pixels.const_bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// The PNM helper yields four bytes a pixel, so bytes 0 to 2, 4 to 6 and so on are kept and each
// fourth one is dropped to match the layer's RGB rows.
Bytes djpeg_rows(const std::filesystem::path& path) {
    const velmor::test::Rgba rgba =
        velmor::test::pnm_rgba(run_command("/usr/bin/djpeg -pnm " + shell_quoted(path)).text);
    Bytes rgb;
    for (std::size_t i = 0; i < rgba.pixels.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                   rgba.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3));
    }
    return rgb;
}

// Goes through the same loading function for plain files and for those left to the framework. A
// failed open arrives as an exception, which the test of damaged files catches.
OpenDocumentResult opened(const std::filesystem::path& path) {
    return load_document_from_path(QString::fromStdString(path.string()), TiffPagesChoice::First, false);
}

// The document's resolution as the open gave it before: from the file's
// own density probe, else from the framework image's stated density.
std::pair<double, double> framework_resolution(const std::filesystem::path& path) {
    // The 1 x 1 document only carries the print settings that the density function fills in; its
    // pixels play no part.
    Document document(1, 1, PixelFormat::rgb8());
    apply_imported_image_density(document, velmor::test::read_bytes(path),
                                 QImage(QString::fromStdString(path.string())));
    return {document.print_settings().horizontal_resolution, document.print_settings().vertical_resolution};
}

// The ASSERTs here end only this function, not the calling test, so a caller's loop goes on to its
// next file. Pass `turned` for a file whose orientation the framework applies.
void expect_as_framework_opens(const std::filesystem::path& path, bool turned = false) {
    const QImage picture = framework_picture(path);
    // Without this stop an unreadable file would be compared as an empty picture, and the size and
    // pixel failures would hide the real cause.
    ASSERT_FALSE(picture.isNull());
    const Document document = opened(path).document;
    ASSERT_EQ(document.layers().size(), 1U);
    EXPECT_EQ(document.width(), picture.width());
    EXPECT_EQ(document.height(), picture.height());
    // The layer takes the file name without its extension, so "progressive.jpeg" gives
    // "progressive".
    EXPECT_EQ(document.layers()[0].name(), path.stem().string());
    const Bytes rows = layer_rows(document);
    EXPECT_EQ(rows, rows_of(picture));
    // djpeg writes the rows as they are stored and ignores the EXIF orientation. A 31 x 17 file
    // with orientation 6 opens as 17 x 31, so its rows come in another order than djpeg's.
    if (!turned) {
        EXPECT_EQ(rows, djpeg_rows(path));
    }
    const auto [x, y] = framework_resolution(path);
    EXPECT_DOUBLE_EQ(document.print_settings().horizontal_resolution, x);
    EXPECT_DOUBLE_EQ(document.print_settings().vertical_resolution, y);
}

TEST_F(PlainJpegOpen, FilesOpenWithTheFrameworksPixelsAndResolution) {
    struct Case {
        const char* name;
        const char* command;
        bool gray = false;
    };
    // Neither side is a multiple of 8 (37 = 4 * 8 + 5, 23 = 2 * 8 + 7), so the last blocks across
    // and down are only partly picture. The string ends in a space because each case's options are
    // appended to it.
    const std::string plasma = "/usr/bin/convert -size 37x23 plasma:fractal -seed 4 ";
    const std::string to_cjpeg = "/usr/bin/convert -size 41x19 plasma:fractal -seed 9 ppm:- | /usr/bin/cjpeg ";
    // The sampling factors cover chroma halved or quartered across, halved down, both and neither.
    // The 17 x 16 case needs a second 16-pixel unit for a single column, and the 1 x 1 case is
    // nearly all block padding.
    const std::vector<Case> cases{
        {"s420.jpg", "-sampling-factor 2x2 -quality 90 %o"},
        {"s422.jpg", "-sampling-factor 2x1 -quality 75 %o"},
        {"s444.jpg", "-sampling-factor 1x1 -quality 95 %o"},
        {"s411.jpg", "-sampling-factor 4x1 -quality 80 %o"},
        {"s440.jpg", "-sampling-factor 1x2 -quality 80 %o"},
        {"progressive.jpeg", "-interlace JPEG -quality 85 %o"},
        {"gray.jpg", "-colorspace Gray -quality 88 %o", true},
        {"inch.jpg", "-density 300 -units PixelsPerInch %o"},
        {"centimetre.jpg", "-density 118 -units PixelsPerCentimeter %o"},
        {"one-pixel.jpg", "-crop 1x1+3+4 +repage %o"},
        {"seventeen.jpg", "-crop 17x16+0+0 +repage -sampling-factor 2x2 %o"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = made(c.name, plasma + c.command);
        // Asked before the open because a file the plain reader declined would still open through
        // the framework and pass the comparison below without testing the plain road.
        const std::optional<jpeg::PlainJpegHeader> header = jpeg::plain_jpeg_header(velmor::test::read_bytes(path));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->gray, c.gray);
        expect_as_framework_opens(path);
    }
    // These codings are chosen through cjpeg's switches. It reads the picture from the pipe, so
    // each command consists of options and names its output with -outfile.
    const std::vector<Case> coded{
        {"arithmetic.jpg", "-arithmetic -outfile %o"},
        {"restarts.jpg", "-restart 1 -outfile %o"},
        {"rgb-coded.jpg", "-rgb -outfile %o"},
        {"optimized-progressive.jpg", "-optimize -progressive -quality 60 -outfile %o"},
        {"gray-cjpeg.jpg", "-grayscale -outfile %o", true},
        {"float-dct.jpg", "-dct float -sample 2x2 -outfile %o"},
    };
    for (const Case& c : coded) {
        SCOPED_TRACE(c.name);
        const auto path = made(c.name, to_cjpeg + c.command);
        const std::optional<jpeg::PlainJpegHeader> header = jpeg::plain_jpeg_header(velmor::test::read_bytes(path));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->gray, c.gray);
        expect_as_framework_opens(path);
    }
}

// Large files decode in bands of rows, each skipping the rows above it: every
// band count gives the pixels of one pass, which are djpeg's, whatever the
// sampling, coding or restart interval, and for a file cut short.
TEST_F(PlainJpegOpen, BandsGiveThePixelsOfOnePass) {
    struct Case {
        const char* name;
        std::string command;
        bool cut = false;
    };
    // Over a million pixels, so that the open road bands it too.
    const auto source = made("source.ppm", "/usr/bin/convert -size 1031x1187 plasma:fractal -seed 12 %o");
    const std::string plasma = "/usr/bin/convert " + velmor::test::shell_quoted(source) + " ";
    // Commands are held whole here, unlike in the test above, because convert takes the output
    // last while cjpeg takes it as an option before the input.
    const std::vector<Case> cases{
        {"b420.jpg", plasma + "-sampling-factor 2x2 -quality 90 %o"},
        {"b422.jpg", plasma + "-sampling-factor 2x1 -quality 80 %o"},
        {"b444.jpg", plasma + "-sampling-factor 1x1 -quality 95 %o"},
        {"b440.jpg", plasma + "-sampling-factor 1x2 -quality 85 %o"},
        {"b-gray.jpg", plasma + "-colorspace Gray -quality 88 %o"},
        {"b-restarts.jpg", "/usr/bin/cjpeg -restart 3 -sample 2x2 -outfile %o " + velmor::test::shell_quoted(source)},
        {"b-arithmetic.jpg", "/usr/bin/cjpeg -arithmetic -outfile %o " + velmor::test::shell_quoted(source)},
        {"b-progressive.jpg", "/usr/bin/cjpeg -progressive -outfile %o " + velmor::test::shell_quoted(source)},
        {"b-cut.jpg", plasma + "-sampling-factor 2x2 -quality 90 %o", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = made(c.name, c.command);
        if (c.cut) {
            const Bytes whole = velmor::test::read_bytes(path);
            // Keeps the first two thirds of the bytes under a new name, so the headers survive and
            // the scan data ends early. The multiplication comes before the division so that
            // rounding costs less than one byte.
            path = written(std::string("short-") + c.name,
                           Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 2 / 3)));
        }
        const Bytes file = velmor::test::read_bytes(path);
        // One band is the plain single pass, and its bytes are copied out as the reference for
        // every other count.
        const std::optional<PixelBuffer> one_pass = jpeg::decode_plain_jpeg(file, 1);
        ASSERT_TRUE(one_pass.has_value());
        const Bytes reference(one_pass->const_bytes().begin(), one_pass->const_bytes().end());
        // Ties the reference to an outside decoder first, since bands that merely agree with each
        // other could all be wrong. For the cut file this also covers the rows filled in after the
        // data ends.
        EXPECT_EQ(reference, djpeg_rows(path));
        // 1187 rows divide evenly by none of 2, 3, 4 and 7, so bands of equal height cannot cover
        // the picture and the seams or the last band must absorb the difference.
        for (const int bands : {2, 3, 4, 7, 0}) {
            const std::optional<PixelBuffer> banded = jpeg::decode_plain_jpeg(file, bands);
            ASSERT_TRUE(banded.has_value()) << bands;
            // Compared as a bool, so a failure prints the band count and not pixel data.
            EXPECT_TRUE(Bytes(banded->const_bytes().begin(), banded->const_bytes().end()) == reference) << bands;
        }
    }
    // Through the open road, as the framework's reader opens it.
    expect_as_framework_opens(folder / "b420.jpg");
}

// An APP1 segment of `payload` put in right after the start marker.
Bytes with_app1(Bytes file, const Bytes& payload) {
    // A segment's length field counts its own two bytes but not the marker: a 29-byte payload is
    // stored as 31, or 00 1F. The field has 16 bits, so a payload may be at most 65533 bytes.
    const std::size_t length = payload.size() + 2;
    Bytes segment{0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    // Offset 2 is just behind the two-byte start marker. A second call therefore puts its segment
    // in front of the first one.
    file.insert(file.begin() + 2, segment.begin(), segment.end());
    return file;
}

// The six identifying bytes come before the TIFF block and are not counted by the offsets inside
// it, which start at the byte-order mark.
Bytes exif(const Bytes& tiff) {
    Bytes payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

// A big-endian TIFF block: IFD0 at 8 with the given entries (12 bytes each) and next-IFD offset.
Bytes motorola(const std::vector<Bytes>& entries, std::uint32_t next = 0) {
    // The entry count is written into the low byte of a 16-bit field whose high byte is fixed at
    // 0, so at most 255 entries fit. Entries must already be in big-endian order.
    Bytes tiff{'M', 'M', 0, 42, 0, 0, 0, 8, 0, static_cast<std::uint8_t>(entries.size())};
    for (const Bytes& entry : entries) {
        tiff.insert(tiff.end(), entry.begin(), entry.end());
    }
    // The offset of the next directory closes the list of entries; 0 ends the chain.
    tiff.insert(tiff.end(), {static_cast<std::uint8_t>(next >> 24), static_cast<std::uint8_t>(next >> 16),
                             static_cast<std::uint8_t>(next >> 8), static_cast<std::uint8_t>(next)});
    return tiff;
}

// Builds the 12 bytes of one entry: tag, type, count and a four-byte value field. A big-endian
// SHORT sits in the first two bytes of that field, so the last two stay 0. Type and count can be
// set to values that do not fit an orientation, which the refusal cases use.
Bytes short_entry(std::uint16_t tag, std::uint16_t value, std::uint16_t type = 3, std::uint32_t count = 1) {
    return {static_cast<std::uint8_t>(tag >> 8),   static_cast<std::uint8_t>(tag),
            static_cast<std::uint8_t>(type >> 8),  static_cast<std::uint8_t>(type),
            static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
            static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value),
            0,                                     0};
}

TEST_F(PlainJpegOpen, OrientationIsJudgedAsTheFrameworksReaderJudgesIt) {
    const Bytes plain = velmor::test::read_bytes(
        made("plain.jpg", "/usr/bin/convert -size 31x17 plasma:fractal -seed 2 -quality 90 %o"));
    // The upright case in Intel byte order, with the low byte first in every field: directory at
    // 8, one entry, tag 0x0112, type 3, count 1, value 1, then no next directory.
    const Bytes little_one{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // IFD0 names a width only and links to IFD1 at 26, which holds the orientation.
    Bytes chained = motorola({short_entry(0x0100, 31)}, 26);
    // The second directory's entry count, written by hand because motorola() would add another
    // TIFF header.
    const Bytes second = {0, 1};
    chained.insert(chained.end(), second.begin(), second.end());
    const Bytes turn = short_entry(0x0112, 8);
    chained.insert(chained.end(), turn.begin(), turn.end());
    chained.insert(chained.end(), {0, 0, 0, 0});
    // The identifier that opens an XMP segment, with its closing zero byte. XMP also travels in
    // APP1, so the marker alone does not tell it from EXIF.
    const Bytes xmp{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o', 'm',
                    '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0};
    // 32 bytes: 6 of identifier and 26 of TIFF. The split case cuts it at 14, right after the TIFF
    // header, and the cut case at 20, after the tag and type of the only entry.
    const Bytes three = exif(motorola({short_entry(0x0112, 3)}));
    // The expected value is the orientation found, 0 when the directories were read but hold none,
    // and -1 when there is no EXIF data at the front or the entry cannot be used. The split case
    // shows that the payloads are judged joined together, and the XMP case that EXIF must come
    // first in them.
    const struct Case {
        const char* name;
        std::vector<Bytes> app1;  // in file order
        int orientation;
    } cases[] = {
        {"no-exif", {}, -1},
        {"turned", {exif(motorola({short_entry(0x0112, 6)}))}, 6},
        {"upright-intel", {exif(little_one)}, 1},
        {"no-orientation", {exif(motorola({short_entry(0x0100, 31)}))}, 0},
        {"second-directory", {exif(chained)}, 8},
        {"xmp-first", {xmp, exif(motorola({short_entry(0x0112, 6)}))}, -1},
        {"exif-split-over-two", {Bytes(three.begin(), three.begin() + 14), Bytes(three.begin() + 14, three.end())}, 3},
        {"long-type", {exif(motorola({short_entry(0x0112, 6, 4)}))}, -1},
        {"two-values", {exif(motorola({short_entry(0x0112, 6, 3, 2)}))}, -1},
        {"out-of-range", {exif(motorola({short_entry(0x0112, 9)}))}, -1},
        {"directory-past-end", {exif(Bytes{'M', 'M', 0, 42, 0, 0, 1, 0})}, -1},
        {"cut-in-entry", {Bytes(three.begin(), three.begin() + 20)}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = plain;
        Bytes joined;
        // Each insertion lands at the front, so the payloads go in backwards to stand in file
        // order: for XMP then EXIF, the EXIF segment is inserted first and the XMP segment before
        // it.
        for (auto it = c.app1.rbegin(); it != c.app1.rend(); ++it) {
            file = with_app1(file, *it);
        }
        for (const Bytes& payload : c.app1) {
            joined.insert(joined.end(), payload.begin(), payload.end());
        }
        EXPECT_EQ(jpeg::framework_exif_orientation(joined), c.orientation);
        const auto path = written(std::string(c.name) + ".jpg", file);
        QImageReader reader(QString::fromStdString(path.string()));
        reader.setAutoTransform(true);
        (void)reader.read();
        const bool framework_turns = reader.transformation() != QImageIOHandler::TransformationNone;
        // 1 means upright, and 0 and -1 mean nothing usable was found, so only values from 2 up
        // turn the picture.
        EXPECT_EQ(framework_turns, c.orientation > 1);
        // The plain reader must decline exactly the files the framework turns. Accepting one would
        // open it unturned, and declining an upright one would send it down the other road
        // needlessly.
        EXPECT_EQ(jpeg::plain_jpeg_header(file).has_value(), !framework_turns);
        expect_as_framework_opens(path, framework_turns);
    }
}

TEST_F(PlainJpegOpen, OtherAndDamagedFilesAnswerAsBefore) {
    const auto cmyk = made("cmyk.jpg", "/usr/bin/convert -size 9x7 plasma:fractal -seed 1 -colorspace CMYK %o");
    EXPECT_FALSE(jpeg::plain_jpeg_header(velmor::test::read_bytes(cmyk)).has_value());
    const auto colour = made("whole.jpg", "/usr/bin/convert -size 64x48 plasma:fractal -seed 6 -quality 92 %o");
    const Bytes whole = velmor::test::read_bytes(colour);
    // Cut in its scan data: the library fills the rest, as in the framework's reader.
    const auto cut =
        written("cut.jpg", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 3 / 5)));
    // A short file still yields a picture here; the check after it compares the filled-in rows
    // with those of the other readers.
    ASSERT_TRUE(jpeg::decode_plain_jpeg(velmor::test::read_bytes(cut)).has_value());
    expect_as_framework_opens(cut);
    // Tables overwritten: no pixels here, and the framework's reader names the failure.
    Bytes broken = whole;
    // The two bytes of the start marker stay, so the file still begins as a JPEG, while the 40
    // bytes after them no longer hold its segments.
    std::memset(broken.data() + 2, 0x11, 40);
    EXPECT_FALSE(jpeg::decode_plain_jpeg(broken).has_value());
    const auto broken_path = written("broken.jpg", broken);
    QImageReader framework(QString::fromStdString(broken_path.string()), "jpg");
    ASSERT_TRUE(framework.read().isNull());
    // The expected wording is made from the framework's own error, so the test holds whatever text
    // the installed library gives.
    const std::string reason =
        open_failure_reason_for_bytes(framework.errorString(), broken, QStringLiteral("jpg")).toStdString();
    try {
        (void)opened(broken_path);
        ADD_FAILURE() << "a file without its tables opened";
    } catch (const std::runtime_error& error) {
        // Searched for as a part of the message, which may say more around the reason.
        EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what() << " / " << reason;
    }
    EXPECT_FALSE(jpeg::plain_jpeg_header(Bytes(whole.begin(), whole.begin() + 3)).has_value());

    ImageReadLimits limits = default_image_read_limits();
    // Both sides of the 64 x 48 file exceed 40, and the message is checked whole, so it must name
    // the picture's real size as well as the limit passed in.
    limits.max_side = 40;
    try {
        (void)load_document_from_path(QString::fromStdString(colour.string()), TiffPagesChoice::First, false, limits);
        ADD_FAILURE() << "a 64-pixel side opened under a 40-pixel limit";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The image is 64 x 48 pixels; images of up to 40 pixels a side can be opened.");
    }
}

}  // namespace
}  // namespace velmor::ui
