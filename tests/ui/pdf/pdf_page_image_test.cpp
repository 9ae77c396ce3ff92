// Page images of PDF export: geometry, downsampling and the encoded streams,
// whose Flate data the test inflates with zlib and un-predicts itself.

#include "ui/pdf/pdf_page_image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QPdfWriter>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "formats/metadata/file_info_fields.h"

namespace velmor::ui {
namespace {

// The samples of a Flate stream under the Up predictor: each row starts with
// the filter byte 2, then its difference from the row above.
std::vector<std::uint8_t> unpredicted(const pdf::ImageStream& stream, int components) {
    // Each stored row is one filter byte longer than its samples: 200 RGB pixels give 600 samples
    // in a row of 601 bytes.
    const std::size_t row_bytes = static_cast<std::size_t>(stream.width) * static_cast<std::size_t>(components);
    // The buffer has exactly the expected size. A longer stream makes uncompress fail, and a
    // shorter one lowers size, which the second check catches.
    std::vector<std::uint8_t> inflated((row_bytes + 1) * static_cast<std::size_t>(stream.height));
    uLongf size = static_cast<uLongf>(inflated.size());
    EXPECT_EQ(uncompress(inflated.data(), &size, stream.data.data(), static_cast<uLong>(stream.data.size())), Z_OK);
    EXPECT_EQ(size, inflated.size());
    std::vector<std::uint8_t> samples(row_bytes * static_cast<std::size_t>(stream.height));
    for (std::size_t y = 0; y < static_cast<std::size_t>(stream.height); ++y) {
        EXPECT_EQ(inflated[y * (row_bytes + 1)], 2) << y;
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // The row above must already be restored, so the rows go from top to bottom. The first
            // row has nothing above it and counts from 0.
            const std::uint8_t above = y == 0 ? 0 : samples[(y - 1) * row_bytes + i];
            // The sum wraps at 256. With 200 above, a sample of 40 is stored as 96, and 96 + 200 =
            // 296 becomes 40 again.
            samples[y * row_bytes + i] = static_cast<std::uint8_t>(inflated[y * (row_bytes + 1) + 1 + i] + above);
        }
    }
    return samples;
}

// The format keeps colour and alpha separate, not multiplied together, so a transparent pixel can
// still hold a colour. The gray tests rely on that.
QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

TEST(PdfPageImage, RedCanvasIsOneLosslessRgbStream) {
    // The page size is passed in points and is independent of the pixel size. Default options
    // stand for lossless output.
    const pdf::ImagePage page = encode_page_image(filled(200, 100, Qt::red), 48.0, 24.0, PdfExportOptions{});
    EXPECT_EQ(page.width_pt, 48.0);
    EXPECT_EQ(page.height_pt, 24.0);
    EXPECT_EQ(page.rotation, 0);
    EXPECT_FALSE(page.placement.has_value());
    EXPECT_FALSE(page.soft_mask.has_value());
    EXPECT_TRUE(page.text_lines.empty());
    const pdf::ImageStream& image = page.image;
    EXPECT_EQ(image.filter, "FlateDecode");
    EXPECT_EQ(image.color_space, "/DeviceRGB");
    EXPECT_EQ(image.decode_parms, "<< /Predictor 12 /Colors 3 /BitsPerComponent 8 /Columns 200 >>");
    EXPECT_EQ(image.bits_per_component, 8);
    EXPECT_EQ(image.width, 200);
    EXPECT_EQ(image.height, 100);
    EXPECT_EQ(image.icc_profile, nullptr);

    // 100 rows of 200 * 3 samples plus one filter byte each: 100 * 601 = 60100.
    std::vector<std::uint8_t> inflated(60100);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, image.data.data(), static_cast<uLong>(image.data.size())), Z_OK);
    EXPECT_EQ(size, 60100U);
    const std::vector<std::uint8_t> samples = unpredicted(image, 3);
    for (std::size_t i = 0; i < samples.size(); i += 3) {
        ASSERT_EQ(samples[i], 255) << i;
        ASSERT_EQ(samples[i + 1], 0) << i;
        ASSERT_EQ(samples[i + 2], 0) << i;
    }
}

TEST(PdfPageImage, GrayAndOpacityClassification) {
    const auto cmyk = CmykWorkingSpace::formula();
    const struct {
        const char* name;
        QImage image;
        bool detect_gray;
        bool use_cmyk;
        const char* colour_space;
        bool soft_mask;
    } cases[] = {
        {"neutral grey", filled(7, 3, QColor(128, 128, 128)), true, false, "/DeviceGray", false},
        {"grey, detection off", filled(7, 3, QColor(128, 128, 128)), false, false, "/DeviceRGB", false},
        {"all transparent", filled(17, 2, QColor(0, 0, 0, 0)), true, false, "/DeviceGray", true},
        {"colour only where transparent",
         [] {
             QImage image = filled(16, 4, QColor(40, 40, 40));
             // This pixel is pure red but has alpha 0. Its colour must not stop the page from
             // being gray, while its alpha does call for a soft mask.
             image.setPixelColor(3, 2, QColor(255, 0, 0, 0));
             return image;
         }(),
         true, false, "/DeviceGray", true},
        {"one coloured pixel",
         [] {
             QImage image = filled(15, 4, QColor(40, 40, 40));
             // The very last pixel, one level redder than the rest. The search for colour must
             // reach the end of the image and allow no tolerance.
             image.setPixelColor(14, 3, QColor(41, 40, 40));
             return image;
         }(),
         true, false, "/DeviceRGB", false},
        {"cmyk is never gray", filled(1, 1, QColor(90, 90, 90)), true, true, "/DeviceCMYK", false},
    };
    for (const auto& row : cases) {
        PdfExportOptions options;
        options.detect_gray = row.detect_gray;
        // A CMYK space wins over gray detection: the gray pixel in the last case still becomes
        // /DeviceCMYK.
        if (row.use_cmyk) {
            options.cmyk_space = cmyk;
        }
        const pdf::ImagePage page = encode_page_image(row.image, 10.0, 10.0, options);
        EXPECT_EQ(page.image.color_space, row.colour_space) << row.name;
        EXPECT_EQ(page.soft_mask.has_value(), row.soft_mask) << row.name;
        // The component count follows from the expected colour space. A stream with another count
        // fails the size checks in unpredicted; for instance 16 by 4 gray pixels must give 64
        // samples.
        const int components = std::string(row.colour_space) == "/DeviceGray" ? 1
                               : std::string(row.colour_space) == "/DeviceRGB" ? 3
                                                                                : 4;
        EXPECT_EQ(unpredicted(page.image, components).size(),
                  static_cast<std::size_t>(row.image.width() * row.image.height() * components))
            << row.name;
    }
}

TEST(PdfPageImage, SoftMaskHoldsTheAlphaLosslesslyUnderAJpegPage) {
    QImage image = filled(301, 7, QColor(10, 200, 30, 255));
    for (int x = 0; x < image.width(); ++x) {
        // Sets one pixel in each column, moving down a row each time. The row x % 7 always fits
        // the height of 7, and the alpha starts over at 256, so x = 300 gets 44. Neighbouring rows
        // therefore differ, which puts the Up predictor to work.
        image.setPixelColor(x, x % 7, QColor(10, 200, 30, x % 256));
    }
    PdfExportOptions options;
    // Choosing a quality is enough to turn the lossless default into JPEG.
    ASSERT_TRUE(apply_pdf_image_quality(QStringLiteral("medium"), options));
    const pdf::ImagePage page = encode_page_image(image, 10.0, 10.0, options);
    EXPECT_EQ(page.image.filter, "DCTDecode");
    ASSERT_TRUE(page.soft_mask.has_value());
    const pdf::ImageStream& mask = *page.soft_mask;
    EXPECT_EQ(mask.filter, "FlateDecode");
    EXPECT_TRUE(mask.color_space.empty());
    EXPECT_EQ(mask.decode_parms, "<< /Predictor 12 /Colors 1 /BitsPerComponent 8 /Columns 301 >>");
    const std::vector<std::uint8_t> alpha = unpredicted(mask, 1);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // JPEG has no alpha channel of its own, so the mask travels as a separate Flate
            // stream. The comparison is exact because the page's quality setting must not touch
            // it.
            ASSERT_EQ(alpha[static_cast<std::size_t>(y * 301 + x)], image.pixelColor(x, y).alpha()) << x << "," << y;
        }
    }
}

TEST(PdfPageImage, LossyStreamsDecodeToThePage) {
    QImage image(64, 48, QImage::Format_RGBA8888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A smooth ramp that stays in range, with at most 63 * 4 = 252 and 47 * 5 = 235.
            // Without hard edges JPEG changes the colours little.
            image.setPixelColor(x, y, QColor(x * 4, y * 5, 128));
        }
    }
    PdfExportOptions jpeg;
    ASSERT_TRUE(apply_pdf_image_compression(QStringLiteral("jpeg"), QStringLiteral("high"), jpeg));
    const pdf::ImagePage dct = encode_page_image(image, 10.0, 10.0, jpeg);
    EXPECT_EQ(dct.image.filter, "DCTDecode");
    EXPECT_TRUE(dct.image.decode_parms.empty());
    EXPECT_TRUE(dct.image.decode.empty());
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(dct.image.data.data(), static_cast<int>(dct.image.data.size()), "JPEG"));
    ASSERT_EQ(decoded.size(), image.size());
    // The source colour here is 40 * 4 = 160, 30 * 5 = 150 and 128. A distance of 12 leaves room
    // for compression losses but would expose swapped channels.
    const QColor probe = decoded.pixelColor(40, 30);
    EXPECT_NEAR(probe.red(), 160, 12);
    EXPECT_NEAR(probe.green(), 150, 12);
    EXPECT_NEAR(probe.blue(), 128, 12);

    PdfExportOptions jpx = jpeg;
    jpx.jpeg2000 = true;
    const pdf::ImagePage jp2 = encode_page_image(image, 10.0, 10.0, jpx);
    EXPECT_EQ(jp2.image.filter, "JPXDecode");
    ASSERT_GT(jp2.image.data.size(), 12U);
    // A JP2 file opens with a signature box of 12 bytes: four for the length, then this type. The
    // size check above keeps the iterators inside the data.
    EXPECT_EQ(std::string(jp2.image.data.begin() + 4, jp2.image.data.begin() + 8), "jP  ");
    // JPEG 2000 output may exceed the JPEG of the same quality setting by at most 512 bytes.
    EXPECT_LE(jp2.image.data.size(), dct.image.data.size() + 512);

    PdfExportOptions flate_despite_jpx;
    // The flag only picks the codec for lossy output. With options that are otherwise lossless it
    // changes nothing.
    flate_despite_jpx.jpeg2000 = true;
    EXPECT_EQ(encode_page_image(image, 10.0, 10.0, flate_despite_jpx).image.filter, "FlateDecode");
}

TEST(PdfPageImage, CmykPagesCarryTheirProfileAndAdobeJpegDecode) {
    // The profile is read from the system's Ghostscript files, so the test needs them installed.
    // The check below stops it before a null space is used.
    const auto space = CmykWorkingSpace::from_profile_file("/usr/share/color/icc/ghostscript/default_cmyk.icc",
                                                           RenderingIntent::relative_colorimetric, true);
    ASSERT_NE(space, nullptr);
    PdfExportOptions options;
    options.cmyk_space = space;
    const QImage image = filled(9, 5, QColor(0, 128, 255));
    const pdf::ImagePage lossless = encode_page_image(image, 10.0, 10.0, options);
    ASSERT_NE(lossless.image.icc_profile, nullptr);
    EXPECT_EQ(*lossless.image.icc_profile, space->profile_bytes());
    EXPECT_EQ(lossless.image.icc_components, 4);
    EXPECT_EQ(lossless.image.decode_parms, "<< /Predictor 12 /Colors 4 /BitsPerComponent 8 /Columns 9 >>");
    std::vector<std::uint8_t> rgba(4, 0);
    rgba = {0, 128, 255, 255};
    // The same colour goes straight through the space as a single pixel. The image is one flat
    // colour, so its first four samples must equal this result.
    const std::vector<std::uint8_t> expected = space->separate_rgba8(rgba, {});
    const std::vector<std::uint8_t> samples = unpredicted(lossless.image, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(samples.begin(), samples.begin() + 4), expected);

    // The options keep their CMYK space, so this changes only the compression.
    ASSERT_TRUE(apply_pdf_image_quality(QStringLiteral("high"), options));
    const pdf::ImagePage lossy = encode_page_image(image, 10.0, 10.0, options);
    EXPECT_EQ(lossy.image.filter, "DCTDecode");
    // CMYK JPEGs with an Adobe marker conventionally store inverted ink values. This array turns
    // each of the four channels round again, so the marker and the array belong together.
    EXPECT_EQ(lossy.image.decode, "[1 0 1 0 1 0 1 0]");
    const std::string bytes(lossy.image.data.begin(), lossy.image.data.end());
    EXPECT_NE(bytes.find("Adobe"), std::string::npos);
}

TEST(PdfPageImage, EmptyImageIsRefused) {
    try {
        (void)encode_page_image(QImage(), 1.0, 1.0, PdfExportOptions{});
        // Reached only when the call did not throw. An exception of a type not derived from
        // std::runtime_error would also fail the test, since it is not caught here.
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "The document could not be rendered for PDF export.");
    }
}

TEST(PdfPageGeometry, PageSizeCapAndResolutions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Points are pixels / ppi * 72, so 200 at 300 gives 48. 100000 at 300 would be 24000 points;
    // the longer side is capped at 14400 and the other shrinks by the same factor, 12000 * 0.6 =
    // 7200. A resolution of 0 or NaN counts as 300. The height of 10 pixels at 5000 would be 0.144
    // points and is raised to 1.
    const struct {
        int width;
        int height;
        double ppi;
        double width_pt;
        double height_pt;
        double page_ppi;
        int writer_resolution;
    } cases[] = {
        {200, 100, 300.0, 48.0, 24.0, 300.0, 300},
        {100000, 50000, 300.0, 14400.0, 7200.0, 500.0, 300},
        {300, 150, 0.0, 72.0, 36.0, 300.0, 300},
        {300, 150, nan, 72.0, 36.0, 300.0, 300},
        {5000, 10, 5000.0, 72.0, 1.0, 5000.0, 2400},
        {50, 50, 50.0, 72.0, 72.0, 50.0, 72},
    };
    for (const auto& row : cases) {
        Document document(row.width, row.height, PixelFormat::rgba8());
        document.print_settings().horizontal_resolution = row.ppi;
        document.print_settings().vertical_resolution = row.ppi;
        const QSizeF size = document_page_size(document).size(QPageSize::Point);
        EXPECT_NEAR(size.width(), row.width_pt, 1e-9) << row.width << " at " << row.ppi;
        EXPECT_NEAR(size.height(), row.height_pt, 1e-9) << row.width << " at " << row.ppi;
        // This is the resolution on the finished page. For the capped page, 100000 pixels over
        // 14400 / 72 = 200 inches give 500, although the document says 300.
        EXPECT_NEAR(document_page_pixels_per_inch(document), row.page_ppi, 1e-6) << row.width;

        // The writer keeps using this buffer until it is destroyed, so the buffer is declared
        // first and outlives it.
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        QPdfWriter writer(&sink);
        configure_document_page(writer, document);
        // The writer's resolution follows the document, not the capped page, and stays between 72
        // and 2400: 50 becomes 72 and 5000 becomes 2400.
        EXPECT_EQ(writer.resolution(), row.writer_resolution) << row.ppi;
        EXPECT_EQ(writer.creator(), QStringLiteral("Velmor"));
        EXPECT_TRUE(writer.pageLayout().margins().isNull());
        EXPECT_TRUE(writer.title().isEmpty());
    }
    // The writer's title is the File Info title.
    Document titled(10, 10, PixelFormat::rgba8());
    // apply_fields takes the fields before and after the edit, so the second set starts as a copy
    // and differs only in the title.
    const metadata::FileInfoFields before = metadata::read_fields(titled.file_info());
    metadata::FileInfoFields after = before;
    // The File Info text is UTF-8: the bytes C3 A9 are the single character U+00E9 that the
    // writer's title must show.
    after.title = "Caf\xC3\xA9";
    ASSERT_TRUE(metadata::apply_fields(titled.file_info(), before, after));
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    configure_document_page(writer, titled);
    EXPECT_EQ(writer.title(), QStringLiteral("Caf\u00E9"));
}

TEST(PdfPageGeometry, DownsamplingNeverEnlargesNorEmpties) {
    // 300.4 passes as already being 300, while 300.6 shrinks: 3000 * 300 / 300.6 is about 2994. A
    // width of 1 at a tenth of the size stays 1. A target of 0, a target above the current
    // resolution and an empty side each return the size unchanged.
    const struct {
        int width;
        int height;
        double current;
        int target;
        QSize expected;
    } cases[] = {
        {3000, 2000, 300.4, 300, {3000, 2000}}, {3000, 2000, 300.6, 300, {2994, 1996}},
        {1, 5000, 3000.0, 300, {1, 500}},        {3000, 2000, 600.0, 0, {3000, 2000}},
        {3000, 2000, 150.0, 300, {3000, 2000}},  {0, 2000, 600.0, 300, {0, 2000}},
        {300, 300, 300.0, 150, {150, 150}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(downsampled_size(row.width, row.height, row.current, row.target), row.expected)
            << row.width << "x" << row.height << " " << row.current << "->" << row.target;
    }
    const QImage image = filled(40, 20, QColor(20, 40, 60, 200));
    const QImage half = resampled_page_image(image, QSize(20, 10));
    EXPECT_EQ(half.size(), QSize(20, 10));
    EXPECT_EQ(half.format(), QImage::Format_RGBA8888);
    // A flat colour must survive the averaging exactly, including its partial alpha.
    EXPECT_EQ(half.pixelColor(10, 5), QColor(20, 40, 60, 200));
    // Equal addresses show that the pixels are shared, not copied. That holds when the size
    // already fits and when the target is empty, so neither case costs a resampling.
    EXPECT_EQ(resampled_page_image(image, image.size()).constBits(), image.constBits());
    EXPECT_EQ(resampled_page_image(image, QSize(0, 10)).constBits(), image.constBits());
}

TEST(PdfPageGeometry, SingleRasterLayerCountsOnlyVisibleLeaves) {
    const auto pixel = [](std::uint64_t id) { return Layer(id, "p", PixelBuffer(1, 1, PixelFormat::rgba8())); };
    Document one(4, 4, PixelFormat::rgba8());
    one.add_layer(pixel(1));
    Layer hidden = pixel(2);
    hidden.set_visible(false);
    one.add_layer(hidden);
    // Layer 4 inside is visible on its own and is left out only because its group is hidden.
    Layer hidden_group(3, "g", LayerKind::group);
    hidden_group.children().push_back(pixel(4));
    hidden_group.set_visible(false);
    one.add_layer(hidden_group);
    EXPECT_TRUE(document_is_single_raster_layer(one));

    Document nested(4, 4, PixelFormat::rgba8());
    Layer group(5, "g", LayerKind::group);
    group.children().push_back(pixel(6));
    nested.add_layer(group);
    // The group itself is not counted, only the layer inside it.
    EXPECT_TRUE(document_is_single_raster_layer(nested));

    Document text(4, 4, PixelFormat::rgba8());
    Layer text_layer = pixel(7);
    // The layer has pixels like the others. The text metadata alone makes it count as something
    // other than raster.
    text_layer.metadata()["velmor.text"] = "words";
    text.add_layer(text_layer);
    EXPECT_FALSE(document_is_single_raster_layer(text));

    Document two(4, 4, PixelFormat::rgba8());
    two.add_layer(pixel(8));
    two.add_layer(pixel(9));
    EXPECT_FALSE(document_is_single_raster_layer(two));
    // The function works through these two references, so the caller has to start them at 0 and
    // true.
    int count = 0;
    bool all_raster = true;
    count_visible_leaves(two.layers(), count, all_raster);
    EXPECT_EQ(count, 2);
    // Both leaves are raster, so the document above was refused for their number alone.
    EXPECT_TRUE(all_raster);

    // No visible leaf is not one leaf either: an empty document is refused.
    EXPECT_FALSE(document_is_single_raster_layer(Document(4, 4, PixelFormat::rgba8())));
}

}  // namespace
}  // namespace velmor::ui
