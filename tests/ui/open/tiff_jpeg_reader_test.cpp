// JPEG-compressed TIFF files written by tiffcp and ImageMagick, read by our
// own directory walk and the framework's JPEG reader, checked against
// tiffinfo's geometry and the source pixels within JPEG error; and TIFF
// directories built here around a JPEG stream for the cases no tool writes.

#include "ui/open/tiff_jpeg_reader.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmor::ui::tiff_jpeg {
namespace {

using velmor::test::Bytes;
using velmor::test::read_bytes;
using velmor::test::run_command;

// The macro has to be a string literal, since it is joined to the subfolder name at compile time.
const std::string kData = VELMOR_TEST_DATA_DIR "/tiff-jpeg/";

// Mean and largest absolute channel difference against the source picture.
struct Error {
    double mean = 0.0;
    int largest = 0;
};

// Both pictures are brought to RGB32 first, so gray and colour images compare alike and alpha
// plays no part. They must have the same size and at least one pixel: the loop follows the first
// image, and the mean is divided by its pixel count.
Error difference(const QImage& image, const QImage& source) {
    const QImage a = image.convertToFormat(QImage::Format_RGB32);
    const QImage b = source.convertToFormat(QImage::Format_RGB32);
    Error error;
    long long total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                total += std::abs(d);
                error.largest = std::max(error.largest, std::abs(d));
            }
        }
    }
    // The mean is per channel, not per pixel: in a 100 × 70 picture the sum is divided by 21000,
    // so a single channel off by 21 adds 0.001.
    error.mean = double(total) / (double(a.width()) * a.height() * 3);
    return error;
}

// Against ImageMagick's decoding of the same file through libtiff.
Error difference(const QImage& image, const velmor::test::Rgba& magick) {
    QImage reference(magick.width, magick.height, QImage::Format_RGBA8888);
    // Copied row by row, so the tightly packed source need not agree with the row stride of
    // QImage. Widening `y` first keeps the offset from being computed in int.
    for (int y = 0; y < magick.height; ++y) {
        std::memcpy(reference.scanLine(y), magick.pixels.data() + std::size_t(y) * magick.width * 4,
                    std::size_t(magick.width) * 4);
    }
    return difference(image, reference);
}

// Finds the first occurrence of the field and reads the number right after it; atoi stops at the
// first character that is not a digit, so "Image Width: 100 Image Length: 70" gives 100 for "Image
// Width: ". An absent field gives -1, which no image dimension equals, so the comparison in the
// test fails instead of passing by chance.
int tiffinfo_count(const std::string& path, const std::string& field) {
    const std::string text = run_command("tiffinfo '" + path + "' 2>/dev/null").text;
    const std::size_t at = text.find(field);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + field.size());
}

// Each file is measured twice. Against ImageMagick's decoding of the same file no channel may
// differ by more than 3, which tests the reader itself; against the source picture the limits are
// wider, since they also take in what JPEG compression lost.
TEST(JpegCompressedTiff, FilesOfIndependentWritersMatchTheirSource) {
    const QImage source(QString::fromStdString(kData + "source-100x70.png"));
    ASSERT_FALSE(source.isNull());
    struct Case {
        const char* file;
        double mean;
        bool gray;
    };
    const Case cases[] = {
        {"tiffcp-ycbcr-strips.tif", 3.0, false},
        {"im-strips.tif", 3.0, false},
        {"im-tiles.tif", 3.0, false},
        {"im-gray.tif", 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = read_bytes(kData + c.file);
        EXPECT_TRUE(is_jpeg_compressed_tiff(bytes));
        const Result read = read_jpeg_compressed_tiff(bytes, 0);
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        ASSERT_EQ(read.image.width(), tiffinfo_count(kData + c.file, "Image Width: "));
        ASSERT_EQ(read.image.height(), tiffinfo_count(kData + c.file, "Image Length: "));
        const Error decoded = difference(read.image, velmor::test::magick_rgba(kData + c.file));
        EXPECT_LE(decoded.largest, 3) << "mean " << decoded.mean;
        // The gray file has no colour to hold against the source, so its format is checked instead
        // and its `mean` entry is not read.
        if (c.gray) {
            EXPECT_EQ(read.image.format(), QImage::Format_Grayscale8);
        } else {
            const Error error = difference(read.image, source);
            EXPECT_LT(error.mean, c.mean);
            EXPECT_LT(error.largest, 48);
        }
    }
}

// Four by three tiles of 256 cover 1024 × 768, more than the 1000 × 700 image. The last column
// contributes 1000 - 768 = 232 pixels and the last row 700 - 512 = 188; the rest of those tiles is
// padding and must not reach the image or widen it.
TEST(JpegCompressedTiff, TilesAtTheEdgesAreClipped) {
    const std::string path = kData + "tiffcp-ycbcr-tiles-1000x700.tif";
    const Bytes bytes = read_bytes(path);
    const std::string listing = run_command("tiffinfo -s '" + path + "' 2>/dev/null").text;
    EXPECT_NE(listing.find("12 Tiles:"), std::string::npos) << "4 x 3 tiles of 256";
    const Result read = read_jpeg_compressed_tiff(bytes, 0);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.image.size(), QSize(1000, 700));
    const Error decoded = difference(read.image, velmor::test::magick_rgba(path));
    EXPECT_LE(decoded.largest, 3) << "mean " << decoded.mean;
}

TEST(JpegCompressedTiff, ResolutionInInches) {
    const Result read = read_jpeg_compressed_tiff(read_bytes(kData + "im-strips.tif"), 0);
    ASSERT_FALSE(read.image.isNull());
    // Qt stores whole dots per metre: 300 per inch is 300 / 0.0254 = 11811.02, kept as 11811.
    EXPECT_EQ(read.image.dotsPerMeterX(), 11811);
    EXPECT_EQ(read.image.dotsPerMeterY(), 11811);
}

// A classic little-endian TIFF of one directory: the given short or long
// entries, and the strips placed after it.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 short, 4 long, 5 rational, 7 undefined
    // A rational takes two numbers, numerator then denominator, so {300, 1} is one value of 300.
    // For type 7 tiff_of writes `blob` and ignores these.
    std::vector<std::uint32_t> values;
    Bytes blob = {};
};

// Low byte first, as the "II" header promises. Bits above the sixteenth are dropped, and the two
// bytes must already exist: nothing here grows the buffer.
void put16(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = std::uint8_t(v);
    out[at + 1] = std::uint8_t(v >> 8);
}
void put32(Bytes& out, std::size_t at, std::uint32_t v) {
    put16(out, at, v & 0xffff);
    put16(out, at + 2, v >> 16);
}

// `strips` go after the directory; entries 273 and 279 are filled in from them.
Bytes tiff_of(std::vector<Entry> entries, const std::vector<Bytes>& strips) {
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint32_t> counts;
    for (const Bytes& strip : strips) {
        counts.push_back(std::uint32_t(strip.size()));
    }
    // The offsets are not known until the directory and its long values are laid out, so zeros
    // hold their places; the last loop overwrites them.
    entries.push_back({273, 4, std::vector<std::uint32_t>(strips.size(), 0)});
    entries.push_back({279, 4, counts});
    // TIFF wants directory entries in ascending tag order, and both callers and the two lines
    // above append theirs at the end.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    const std::size_t directory = 8;
    // Header of 8 bytes, entry count of 2, 12 per entry and 4 for the offset of a next directory,
    // which stays zero because there is none. The six entries of basic() plus the two strip
    // entries give 8 + 2 + 96 + 4 = 110.
    std::size_t extra = directory + 2 + entries.size() * 12 + 4;
    Bytes out(extra, 0);
    out[0] = 'I', out[1] = 'I';
    put16(out, 2, 42);
    put32(out, 4, directory);
    put16(out, directory, std::uint32_t(entries.size()));
    std::size_t strip_offsets_at = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const std::size_t at = directory + 2 + i * 12;
        put16(out, at, e.tag);
        put16(out, at + 2, e.type);
        Bytes data;
        if (e.type == 7) {
            data = e.blob;
        } else {
            for (const std::uint32_t v : e.values) {
                const std::size_t size = e.type == 3 ? 2 : 4;
                data.resize(data.size() + size);
                if (size == 2) {
                    put16(data, data.size() - 2, v);
                } else {
                    put32(data, data.size() - 4, v);
                }
            }
        }
        // The count is in units of the type, not in bytes: {300, 1} as a rational is 8 bytes but
        // counts as 1.
        const std::uint32_t count = e.type == 7 ? std::uint32_t(data.size())
                                    : e.type == 5 ? std::uint32_t(e.values.size() / 2)
                                                  : std::uint32_t(e.values.size());
        put32(out, at + 4, count);
        // Notes where the placeholder offsets will lie. One strip needs 4 bytes and fits in the
        // entry itself; two need 8 and go to the current end of the file. This has to happen
        // before the insert below moves that end.
        if (e.tag == 273) {
            strip_offsets_at = data.size() <= 4 ? at + 8 : out.size();
        }
        // Values of up to 4 bytes sit inside the entry, longer ones behind the directory with
        // their offset in the entry. Tag 259 with one short stays inside; tag 258 with three
        // shorts is 6 bytes and goes out. The offset is written before the insert, while
        // out.size() is still the start of the data.
        if (data.size() <= 4) {
            std::copy(data.begin(), data.end(), out.begin() + std::ptrdiff_t(at + 8));
        } else {
            put32(out, at + 8, std::uint32_t(out.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    // With the layout settled, each strip is appended and its real position replaces the zero. The
    // second strip's offset lies 4 bytes after the first's.
    for (std::size_t i = 0; i < strips.size(); ++i) {
        put32(out, strip_offsets_at + i * 4, std::uint32_t(out.size()));
        out.insert(out.end(), strips[i].begin(), strips[i].end());
    }
    return out;
}

// The least a YCbCr JPEG image needs: size, three 8-bit samples, compression 7 and photometric 6.
// Rows per strip (278) is left out, so a test that wants several strips adds it.
std::vector<Entry> basic(std::uint32_t width, std::uint32_t height) {
    return {{256, 4, {width}}, {257, 4, {height}}, {258, 3, {8, 8, 8}}, {259, 3, {7}}, {262, 3, {6}},
            {277, 3, {3}}};
}

// The JPEG stream without the segment of this marker.
Bytes without_marker(Bytes jpeg, std::uint8_t marker) {
    // Starts past the two-byte start marker and steps from segment to segment. The walk ends at
    // 0xDA, because the compressed data behind that header has no lengths to step by. Bytes that
    // do not continue with 0xFF at this position come back unchanged.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        // The length is big-endian and counts its own two bytes but not the marker, so a whole
        // segment is 2 + length bytes.
        const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (jpeg[at + 1] == marker) {
            jpeg.erase(jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(at + 2 + length));
            // The erase has pulled the next segment to `at`; advancing as well would skip it, and
            // a second segment with the same marker could survive.
            continue;
        }
        at += 2 + length;
    }
    return jpeg;
}

// Rows per strip of 0, of exactly the height, and of a number past the signed 32-bit range must
// all mean one strip for the whole image. The result must equal Qt's own loading of the JPEG pixel
// for pixel: wrapped in a TIFF or not, the stream decodes the same.
TEST(JpegCompressedTiff, OneStripWithoutTablesIsThePlainStream) {
    const Bytes jpeg = read_bytes(kData + "source-100x70.jpg");
    const QImage plain(QString::fromStdString(kData + "source-100x70.jpg"));
    for (const std::uint32_t rows : {0u, 70u, 4000000000u}) {
        std::vector<Entry> entries = basic(100, 70);
        entries.push_back({278, 4, {rows}});
        const Result read = read_jpeg_compressed_tiff(tiff_of(entries, {jpeg}), 0);
        ASSERT_TRUE(read.error.isEmpty()) << rows << ": " << read.error.toStdString();
        EXPECT_EQ(read.image, plain.convertToFormat(QImage::Format_RGB32)) << rows;
    }
    std::vector<Entry> centimetres = basic(100, 70);
    // Unit 3 is the centimetre, so 300 and 150 become 30000 and 15000 per metre. The two differ to
    // show that the axes are not swapped.
    centimetres.push_back({282, 5, {300, 1}});
    centimetres.push_back({283, 5, {150, 1}});
    centimetres.push_back({296, 3, {3}});
    const Result read = read_jpeg_compressed_tiff(tiff_of(centimetres, {jpeg}), 0);
    EXPECT_EQ(read.image.dotsPerMeterX(), 30000);
    EXPECT_EQ(read.image.dotsPerMeterY(), 15000);
    // Without tag 296 the unit falls back to inches, so 300 gives the same 11811 as a file that
    // names it.
    std::vector<Entry> no_unit = basic(100, 70);
    no_unit.push_back({282, 5, {300, 1}});
    no_unit.push_back({283, 5, {300, 1}});
    EXPECT_EQ(read_jpeg_compressed_tiff(tiff_of(no_unit, {jpeg}), 0).image.dotsPerMeterX(), 11811);
}

// libtiff writes CMYK streams without Adobe's marker; a stream that has one (ImageMagick's CMYK JPEG) decodes.
TEST(JpegCompressedTiff, CmykNeedsTheAdobeMarker) {
    EXPECT_EQ(read_jpeg_compressed_tiff(read_bytes(kData + "im-cmyk.tif"), 0).error.toStdString(),
              "CMYK strips without an Adobe marker");
    velmor::test::ScratchFolder folder{"velmor-tiff-jpeg"};
    const auto cmyk_jpeg = folder / "cmyk.jpg";
    ASSERT_EQ(run_command("/usr/bin/convert '" + kData + "source-100x70.png' -colorspace CMYK -quality 95 '" +
                          cmyk_jpeg.string() + "'")
                  .status,
              0);
    std::vector<Entry> entries = basic(100, 70);
    // The three entries of basic() that describe three-channel colour are taken out before the
    // CMYK ones go in, since tiff_of writes whatever it gets and would put the same tag in the
    // directory twice.
    std::erase_if(entries, [](const Entry& e) { return e.tag == 258 || e.tag == 262 || e.tag == 277; });
    entries.push_back({258, 3, {8, 8, 8, 8}});
    entries.push_back({262, 3, {5}});
    entries.push_back({277, 3, {4}});
    const Result read = read_jpeg_compressed_tiff(tiff_of(entries, {read_bytes(cmyk_jpeg)}), 0);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    const QImage source(QString::fromStdString(kData + "source-100x70.png"));
    // The limit is looser than the 3.0 for the YCbCr files, as the colours also went to CMYK and
    // back.
    EXPECT_LT(difference(read.image, source).mean, 6.0);
}

TEST(JpegCompressedTiff, RefusalsNameTheirReason) {
    const Bytes jpeg = read_bytes(kData + "source-100x70.jpg");
    // Gives the basic entries with some replaced: an entry whose tag is already there takes its
    // place instead of joining it, so a case can state just what differs from a good file.
    const auto with = [&](std::vector<Entry> extra, std::uint32_t width = 100, std::uint32_t height = 70) {
        std::vector<Entry> entries = basic(width, height);
        for (Entry& e : extra) {
            std::erase_if(entries, [&](const Entry& old) { return old.tag == e.tag; });
            entries.push_back(e);
        }
        return entries;
    };
    Bytes cmyk_without_marker = without_marker(read_bytes(kData + "im-cmyk.tif"), 0xEE);
    struct Case {
        Bytes bytes;
        std::uint64_t cap;
        const char* error;
    };
    // Most cases depart from a readable file in one respect, so the text shows which check refused
    // it. With height 70, 16 rows per strip call for 5 strips and one is given; 35 rows call for 2
    // and the first is empty. 8000 × 6000 is 48,000,000 pixels, past a cap of 40,000,000. Three
    // bytes of JPEG lie properly inside the file, so that case gets as far as decoding.
    const Case cases[] = {
        {Bytes{'I', 'I', 42, 0}, 0, "not a TIFF"},
        {jpeg, 0, "not a TIFF"},
        {tiff_of(with({{259, 3, {1}}}), {jpeg}), 0, "not JPEG-compressed"},
        {tiff_of(with({}, 0, 70), {jpeg}), 0, "bad image size"},
        {tiff_of(with({}, 300001, 70), {jpeg}), 0, "bad image size"},
        {tiff_of(with({}, 8000, 6000), {jpeg}), 40000000, "past the pixel cap"},
        {tiff_of(with({{258, 3, {12, 12, 12}}}), {jpeg}), 0, "only 8-bit samples"},
        {tiff_of(with({{284, 3, {2}}}), {jpeg}), 0, "separate planes"},
        {tiff_of(with({}), {}), 0, "no strips or tiles"},
        {tiff_of(with({{278, 4, {16}}}), {jpeg}), 0, "strip or tile count does not match the image"},
        {tiff_of(with({{278, 4, {35}}}), {Bytes{}, jpeg}), 0, "strip or tile outside the file"},
        {tiff_of(with({{324, 4, {0}}, {325, 4, {10}}}), {jpeg}), 0, "bad tile size"},
        {tiff_of(with({}), {Bytes(jpeg.begin(), jpeg.begin() + 3)}), 0, "a strip or tile did not decode"},
        {tiff_of(with({{262, 3, {5}}}), {jpeg}), 0, "CMYK strips without an Adobe marker"},
        {cmyk_without_marker, 0, "CMYK strips without an Adobe marker"},
    };
    for (const Case& c : cases) {
        const Result read = read_jpeg_compressed_tiff(c.bytes, c.cap);
        EXPECT_EQ(read.error.toStdString(), c.error);
        // A refusal comes with a null image, so a caller cannot pick up a partly filled picture
        // along with the error.
        EXPECT_TRUE(read.image.isNull()) << c.error;
    }
    // With no cap the memory budget holds the image before any piece is decoded.
    const Result over = read_jpeg_compressed_tiff(tiff_of(with({}, 8000, 6000), {jpeg}), 0, 100 << 20);
    EXPECT_EQ(over.error.toStdString(), "past the memory budget");
}

}  // namespace
}  // namespace velmor::ui::tiff_jpeg
