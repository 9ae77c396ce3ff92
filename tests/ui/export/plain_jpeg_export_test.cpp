// JPEG export through libjpeg: images of every RGB format give the bytes the
// framework's writer gives for them (quality, optimised and progressive
// coding, density units), documents rendered band after band give the
// bytes of their whole render, and ImageMagick reads the files back with
// the size, sampling, quality, density and interlacing asked for.

#include "ui/export/export_images.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/plain_jpeg_export.h"

#include "core/process/atomic_file.h"
#include "core/process/work_cancel.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

using velmor::test::Bytes;

// GoogleTest builds a new fixture object for each test, so no test sees files in the folder object
// of another.
class PlainJpegExport : public ::testing::Test {
protected:
    velmor::test::ScratchFolder folder{"velmor-plain-jpeg-export"};
};

QImage rgba_image(const velmor::test::Rgba& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGBA8888);
    for (int y = 0; y < picture.height; ++y) {
        // The offset is widened to size_t before the multiplication, so it is not computed in int.
        // Rows are placed through scanLine because QImage decides where each one starts.
        std::memcpy(image.scanLine(y), picture.pixels.data() + static_cast<std::size_t>(y) * picture.width * 4,
                    static_cast<std::size_t>(picture.width) * 4);
    }
    return image;
}

// A negative quality stands for the writer's own default.
struct Coding {
    int quality;
    bool optimize;
    bool progressive;
};

// The reference encoder: Qt writes the same image into memory, taking the density from the image
// itself.
Bytes framework_bytes(const QImage& image, const Coding& coding) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    // A negative quality is not passed on, so Qt's default applies.
    if (coding.quality >= 0) {
        writer.setQuality(coding.quality);
    }
    writer.setOptimizedWrite(coding.optimize);
    writer.setProgressiveScanWrite(coding.progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return Bytes(encoded.begin(), encoded.end());
}

// Quality is left out because the write functions take it as an argument of its own.
JpegCoding jpeg_coding(const Coding& coding) {
    JpegCoding out;
    out.optimize = coding.optimize;
    out.progressive = coding.progressive;
    return out;
}

TEST_F(PlainJpegExport, ImagesGiveTheFrameworkWritersBytes) {
    const std::vector<QImage::Format> formats{
        QImage::Format_RGB888,   QImage::Format_RGB32,     QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGBA8888, QImage::Format_RGBX8888,  QImage::Format_RGB16,  QImage::Format_RGBA64,
        QImage::Format_BGR888,   QImage::Format_RGBA8888_Premultiplied,
    };
    const std::vector<Coding> codings{{-1, false, false}, {0, false, false},  {50, false, false},
                                      {90, true, false},  {100, false, true}, {75, true, true}};
    // Dots per metre: 72, 96 and 300 dpi, 100 and 50 dots per cm.
    const std::vector<int> densities{2835, 3780, 11811, 10000, 5000};
    // The sizes sit around the 16-pixel blocks of JPEG with halved colour: 16 fits exactly, 17 and
    // 33 are one pixel over, and 1x1 is nearly all padding.
    const std::vector<std::pair<int, int>> sizes{{1, 1}, {17, 9}, {301, 7}, {16, 33}};
    int turn = 0;
    for (const QImage::Format format : formats) {
        for (const auto& [width, height] : sizes) {
            for (const bool see_through : {false, true}) {
                // One counter steps through six codings and five densities. As 6 and 5 share no
                // factor, a pair repeats only after 30 images, and the 80 images made here (10
                // formats, 4 sizes, with and without alpha) meet all 30 pairs.
                const Coding& coding = codings[static_cast<std::size_t>(turn) % codings.size()];
                const int dpm = densities[static_cast<std::size_t>(turn) % densities.size()];
                ++turn;
                SCOPED_TRACE(::testing::Message() << "format " << format << ", " << width << "x" << height
                                                  << (see_through ? " with alpha" : "") << ", quality "
                                                  << coding.quality << ", dpm " << dpm);
                QImage image = rgba_image(velmor::test::test_picture(width, height, see_through, 5 + turn))
                                   .convertToFormat(format);
                image.setDotsPerMeterX(dpm);
                // On odd turns the vertical density is 39 dots per metre higher, about 1 dpi, so
                // swapped or merged axes would change the bytes.
                image.setDotsPerMeterY(dpm + (turn % 2) * 39);
                const auto path = folder / ("image" + std::to_string(turn) + ".jpg");
                write_qimage_atomically(image, QString::fromStdString(path.string()), "jpg", coding.quality,
                                        std::nullopt, jpeg_coding(coding));
                // The comparison covers the whole file, headers and density included, and not just
                // the decoded picture.
                EXPECT_EQ(velmor::test::read_bytes(path), framework_bytes(image, coding));
            }
        }
    }
}

// Three layers with an opacity and two blend modes, so each band has to be composited and cannot
// be copied from a single layer.
Document layered_document(int width, int height) {
    Document document = velmor::test::document_of(velmor::test::test_picture(width, height, false, 3));
    PixelBuffer top(width, height, PixelFormat::rgba8());
    const velmor::test::Rgba cover = velmor::test::test_picture(width, height, true, 4);
    // Both buffers hold width x height pixels of four bytes, so the copy fills the layer exactly.
    std::copy(cover.pixels.begin(), cover.pixels.end(), top.data().begin());
    Layer* layer = document.add_pixel_layer("Cover", std::move(top));
    // The pointer is finished with before the next layer is added, because the layers are kept in
    // a vector that may move them as it grows.
    layer->set_opacity(0.6f);
    layer->set_blend_mode(BlendMode::multiply);
    PixelBuffer partial(width, height, PixelFormat::rgba8());
    const velmor::test::Rgba third = velmor::test::test_picture(width, height, true, 8);
    std::copy(third.pixels.begin(), third.pixels.end(), partial.data().begin());
    document.add_pixel_layer("Screen", std::move(partial))->set_blend_mode(BlendMode::screen);
    return document;
}

TEST_F(PlainJpegExport, DocumentsInBandsGiveTheBytesOfTheirWholeRender) {
    struct Case {
        const char* name;
        Document document;
        Coding coding;
        bool metadata;
    };
    std::vector<Case> cases;
    const auto picture = [](int width, int height, bool alpha) {
        return velmor::test::document_of(velmor::test::test_picture(width, height, alpha));
    };
    cases.push_back({"one-layer", picture(53, 2011, false), {90, false, false}, false});
    cases.push_back({"see-through", picture(29, 1500, true), {80, true, false}, false});
    cases.push_back({"layered", layered_document(37, 1900), {95, false, true}, false});
    cases.push_back({"with-metadata", layered_document(31, 300), {70, false, false}, true});
    cases.push_back({"one-pixel", picture(1, 1, true), {-1, false, false}, false});
    // A profile is written into the file as the document's own metadata, with no date stamp.
    const Bytes profile = velmor::test::read_bytes("/usr/share/color/icc/sRGB.icc");
    ASSERT_FALSE(profile.empty());
    // The documents are adjusted by index, so the order of the cases above matters: 3 is
    // "with-metadata" and 1 is "see-through".
    cases[3].document.color_state().icc_profile = profile;
    // Unequal resolutions show that the two axes are kept apart in the file.
    cases[1].document.print_settings().horizontal_resolution = 300.0;
    cases[1].document.print_settings().vertical_resolution = 254.0;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSaveOptions options;
        // The options need a real number, so -1 becomes 75, and the same value then goes to each
        // of the writers compared below.
        options.jpeg_quality = c.coding.quality < 0 ? 75 : c.coding.quality;
        options.jpeg_optimize = c.coding.optimize;
        options.jpeg_progressive = c.coding.progressive;
        options.export_metadata = c.metadata ? metadata::MetadataPolicy::all : metadata::MetadataPolicy::none;
        const auto banded = folder / (std::string(c.name) + ".jpg");
        write_flat_image_file(c.document, QString::fromStdString(banded.string()), QStringLiteral("jpg"), options,
                              nullptr);
        // The whole picture is rendered at once and encoded with the same options, which gives the
        // bytes the banded file has to match.
        const QImage whole = flat_export_qimage(c.document, false);
        const auto reference = folder / (std::string(c.name) + "-whole.jpg");
        write_flat_qimage(c.document, options, whole, QString::fromStdString(reference.string()), "jpg",
                          options.jpeg_quality);
        const Bytes written = velmor::test::read_bytes(banded);
        EXPECT_EQ(written, velmor::test::read_bytes(reference));
        const auto direct = folder / (std::string(c.name) + "-bands.jpg");
        // The result true shows that the banded writer accepts this document. Equal bytes alone
        // could not tell whether the general function had used bands or a whole render.
        EXPECT_TRUE(write_banded_plain_jpeg(c.document, options, QString::fromStdString(direct.string()), "jpg",
                                            options.jpeg_quality));
        EXPECT_EQ(velmor::test::read_bytes(direct), written);
        if (c.metadata) {
            // The array ends in a zero byte, so the search is limited to the 11 letters.
            const char signature[] = "ICC_PROFILE";
            EXPECT_NE(std::search(written.begin(), written.end(), signature, signature + 11), written.end());
        }
        if (!c.metadata) {
            // Only a file without metadata can equal the output of the plain framework writer,
            // which knows nothing of the document's own metadata.
            EXPECT_EQ(written, framework_bytes(whole, {options.jpeg_quality, c.coding.optimize, c.coding.progressive}));
        }
    }
    // A thumbnail made for the file needs the whole picture: nothing is written in bands.
    ImageSaveOptions thumbnail;
    thumbnail.jpeg_thumbnail = true;
    thumbnail.jpeg_thumbnail_without_exif = true;
    const auto skipped = folder / "thumbnail.jpg";
    // False means that the writer declines the job before creating the file, so the caller has to
    // save from a whole render instead.
    EXPECT_FALSE(write_banded_plain_jpeg(cases[0].document, thumbnail, QString::fromStdString(skipped.string()),
                                         "jpg", 90));
    EXPECT_FALSE(std::filesystem::exists(skipped));
}

TEST_F(PlainJpegExport, AGivenUpSaveStopsBeforeTheFileIsWritten) {
    const Document document = layered_document(64, 900);
    ImageSaveOptions banded;
    ImageSaveOptions whole;  // the synthesized EXIF thumbnail needs the whole render
    whole.jpeg_thumbnail = true;
    whole.jpeg_thumbnail_without_exif = true;
    // Runs the same cancelled save once along the banded path and once along the path with a whole
    // render. Comparing the pointers picks a file name for each.
    for (const ImageSaveOptions* options : {&banded, &whole}) {
        const auto path = folder / (options == &banded ? "banded.jpg" : "whole.jpg");
        // The check says "cancelled" from the first time it is asked, and it is lifted again at
        // the end of each round.
        const ScopedCancelCheck given_up([] { return true; });
        try {
            write_flat_image_file(document, QString::fromStdString(path.string()), QStringLiteral("jpg"), *options,
                                  nullptr);
            ADD_FAILURE() << "a given-up save wrote " << path;
        } catch (const FileReplacementError& error) {
            // The message is the same as for a failed write. Only the reason code tells that the
            // user gave up.
            EXPECT_STREQ(error.what(), "Could not write JPG file");
            EXPECT_EQ(error.reason(), std::make_error_code(std::errc::operation_canceled));
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(PlainJpegExport, ImageMagickReadsTheFilesAsAsked) {
    // The density is stored per centimetre when that gives a whole number: 254 / 2.54 is exactly
    // 100, while 300 / 2.54 is about 118.1 and stays in inches. The sampling 2x2,1x1,1x1 means
    // colour at half the width and half the height.
    const struct Case {
        const char* name;
        Coding coding;
        double ppi;
        const char* expected;  // width height sampling quality x-density y-density units interlace
    } cases[] = {
        {"baseline", {90, false, false}, 300.0, "640 480 2x2,1x1,1x1 90 300 300 PixelsPerInch None"},
        {"progressive", {60, true, true}, 72.0, "640 480 2x2,1x1,1x1 60 72 72 PixelsPerInch JPEG"},
        {"centimetres", {100, false, false}, 254.0, "640 480 2x2,1x1,1x1 100 100 100 PixelsPerCentimeter None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = layered_document(640, 480);
        document.print_settings().horizontal_resolution = c.ppi;
        document.print_settings().vertical_resolution = c.ppi;
        ImageSaveOptions options;
        options.jpeg_quality = c.coding.quality;
        options.jpeg_optimize = c.coding.optimize;
        options.jpeg_progressive = c.coding.progressive;
        // Without metadata the values reported must come from the JPEG's own headers and tables.
        options.export_metadata = metadata::MetadataPolicy::none;
        const auto path = folder / (std::string(c.name) + ".jpg");
        write_flat_image_file(document, QString::fromStdString(path.string()), QStringLiteral("jpg"), options, nullptr);
        // The format asks for the fields in the order of the expected text. ImageMagick estimates
        // the quality from the quantisation tables, so this checks the coding itself.
        const auto described = velmor::test::run_command(
            "/usr/bin/identify -format '%w %h %[jpeg:sampling-factor] %Q %x %y %U %[interlace]' " +
            velmor::test::shell_quoted(path));
        EXPECT_EQ(described.status, 0);
        EXPECT_EQ(described.text, c.expected);
    }
}

}  // namespace
}  // namespace velmor::ui
