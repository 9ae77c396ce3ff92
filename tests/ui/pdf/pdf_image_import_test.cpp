// Images taken out of a PDF: the listing and the pictures against pdfimages
// (the JPEG byte for byte, the raw image and the soft mask pixel for pixel),
// the order of the numbers asked for, titles and save formats, and the
// messages for files that cannot give an image.

#include "ui/pdf/pdf_image_import.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "core/model/layer.h"
#include "formats/own_codec_test_support.h"
#include "support/pdf_fixtures.h"
#include "support/qt_print.h"

namespace velmor::ui {
namespace {

using test::magick_rgba;
using test::read_bytes;
using test::run_command;
using test::ScratchFolder;
using test::shell_quoted;

// Each test builds its own set of PDFs here. The folder is declared first, so it exists before the
// paths into it are filled and is destroyed after them. The constructor uses EXPECT because the
// fatal ASSERT macros return from the function and cannot be used in a constructor. A tool that
// fails therefore marks the test as failed, but the remaining files are still attempted.
struct Files {
    ScratchFolder folder{"velmor-pdf-image-import"};
    QString images;
    QString none;
    QString locked;
    QString damaged;

    Files() {
        // This has to come first, because the encrypted copy below is made from three.pdf. The
        // byte comparison further down also reads a three.jpg from this folder, and nothing else
        // here writes one.
        test::write_three_image_pdf(folder.path, "three");
        images = QString::fromStdString((folder / "three.pdf").string());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before rsvg-convert reads the file. The drawing is a plain vector rectangle, which gives
        // a valid PDF without any image in it.
        std::ofstream(folder / "box.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='40'>"
                                             "<rect x='5' y='5' width='20' height='10' fill='#336699'/></svg>";
        EXPECT_EQ(run_command("/usr/bin/rsvg-convert -f pdf -o " + shell_quoted(folder / "box.pdf") + " " +
                              shell_quoted(folder / "box.svg"))
                      .status,
                  0);
        none = QString::fromStdString((folder / "box.pdf").string());
        // qpdf takes the user password, the owner password and the key length in bits. The
        // non-empty user password is what makes opening the copy without a password fail.
        EXPECT_EQ(run_command("/usr/bin/qpdf --encrypt secret secret 256 -- " + shell_quoted(folder / "three.pdf") +
                              " " + shell_quoted(folder / "locked.pdf"))
                      .status,
                  0);
        locked = QString::fromStdString((folder / "locked.pdf").string());
        // A PNG of ImageMagick's under a PDF name: no PDF header, no objects.
        const std::string damaged_path = (folder / "damaged.pdf").string();
        // The "png:" prefix sets the output format. Without it convert would go by the .pdf suffix
        // and write a real PDF.
        EXPECT_EQ(run_command("/usr/bin/convert -size 4x4 xc:red " + shell_quoted("png:" + damaged_path)).status, 0);
        damaged = QString::fromStdString((folder / "damaged.pdf").string());
    }
};

// pdfimages -list rows: page, width, height, type, encoding ("image"/"smask").
struct ListedRow {
    int page;
    int width;
    int height;
    std::string type;
    std::string encoding;
};

// The rows come back in pdfimages' own order and include the soft masks, so a caller that wants
// only pictures must filter by type. Output without a matching row gives an empty vector, which
// the caller's size check turns into a failure.
std::vector<ListedRow> pdfimages_list(const std::filesystem::path& pdf) {
    std::istringstream lines(run_command("/usr/bin/pdfimages -list " + shell_quoted(pdf)).text);
    std::vector<ListedRow> rows;
    std::string line;
    // The pattern wants a number first, so the column titles and the dashed line never match. It
    // skips the image number, colour, component and bit columns. A row "1 0 image 64 48 rgb 3 8
    // jpeg" gives 1, image, 64, 48 and jpeg.
    const std::regex row(R"(^\s*(\d+)\s+\d+\s+(\w+)\s+(\d+)\s+(\d+)\s+\w+\s+\d+\s+\d+\s+(\w+))");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_search(line, match, row)) {
            // The type is the second group but the fourth field, so the groups are not passed in
            // their own order.
            rows.push_back({std::stoi(match[1]), std::stoi(match[3]), std::stoi(match[4]), match[2], match[5]});
        }
    }
    return rows;
}

TEST(PdfImageImport, ListingAgreesWithPdfimages) {
    Files files;
    QString error;
    const auto listed = list_pdf_images(files.images, "", &error);
    ASSERT_TRUE(listed.has_value()) << error.toStdString();
    std::vector<ListedRow> poppler;
    for (const ListedRow& row : pdfimages_list(files.folder / "three.pdf")) {
        // pdfimages gives a soft mask a row of its own, while list_pdf_images reports it through
        // has_mask on its picture. Dropping the mask rows makes index i mean the same picture in
        // both lists.
        if (row.type == "image") {
            poppler.push_back(row);
        }
    }
    // Both sizes are fatal checks because the loop below indexes both lists up to 2.
    ASSERT_EQ(listed->size(), 3U);
    ASSERT_EQ(poppler.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        // Our pages count from 0 and poppler's from 1, hence the + 1.
        EXPECT_EQ(static_cast<int>((*listed)[i].page) + 1, poppler[i].page) << i;
        EXPECT_EQ(static_cast<int>((*listed)[i].width), poppler[i].width) << i;
        EXPECT_EQ(static_cast<int>((*listed)[i].height), poppler[i].height) << i;
        EXPECT_EQ((*listed)[i].jpeg, poppler[i].encoding == "jpeg") << i;
    }
    EXPECT_FALSE((*listed)[0].has_mask);
    EXPECT_TRUE((*listed)[1].has_mask);
    EXPECT_FALSE((*listed)[2].has_mask);

    // A readable PDF without pictures is a success with an empty list, not a missing result.
    // Callers have to tell the two apart.
    const auto empty = list_pdf_images(files.none, "", &error);
    ASSERT_TRUE(empty.has_value()) << error.toStdString();
    EXPECT_TRUE(empty->empty());
}

// Takes the pixels of the first layer as stored, not a composite, so a layer mask would not show
// in the result. The document must have at least one layer.
test::Rgba document_rgba(const Document& document) {
    return test::rgba_of(document.layers().front().pixels());
}

TEST(PdfImageImport, ImagesComeOutAsPdfimagesTakesThem) {
    Files files;
    QString error;
    // The numbers asked for count from 0, the names from 1: {2, 0, 1} gives three-3, three-1,
    // three-2 in that order. The last argument is false, so transparency stays in the pixels'
    // alpha.
    const auto loaded = load_pdf_images(files.images, {2, 0, 1}, "", &error, false);
    ASSERT_TRUE(loaded.has_value()) << error.toStdString();
    ASSERT_EQ(loaded->size(), 3U);
    const PdfImportedImage& raw = (*loaded)[0];
    const PdfImportedImage& jpeg = (*loaded)[1];
    const PdfImportedImage& masked = (*loaded)[2];
    EXPECT_EQ(raw.name, QStringLiteral("three-3"));
    EXPECT_EQ(jpeg.name, QStringLiteral("three-1"));
    EXPECT_EQ(masked.name, QStringLiteral("three-2"));
    EXPECT_EQ(raw.extension, QStringLiteral("png"));
    EXPECT_EQ(jpeg.extension, QStringLiteral("jpg"));
    EXPECT_EQ(masked.extension, QStringLiteral("png"));

    // pdfimages -all keeps the JPEG as stored and writes the others as PNG.
    const auto out = files.folder / "out";
    // pdfimages numbers its output files with the soft mask counted in: 000 is the first JPEG, 001
    // the masked picture, 002 its mask and 003 the raw image. That is why the third picture is
    // read from out-003.png.
    ASSERT_EQ(run_command("/usr/bin/pdfimages -all " + shell_quoted(files.folder / "three.pdf") + " " +
                          shell_quoted(out))
                  .status,
              0);
    // This pins the extracted JPEG to the one the fixture left in the folder, so the ImageMagick
    // decode below starts from exactly those bytes.
    EXPECT_EQ(read_bytes(files.folder / "out-000.jpg"), read_bytes(files.folder / "three.jpg"));
    EXPECT_EQ(document_rgba(raw.document), magick_rgba(files.folder / "out-003.png"));
    EXPECT_EQ(raw.document.print_settings().horizontal_resolution, 72.0);

    // Both JPEG pictures decode as ImageMagick decodes the stream; the
    // masked one carries poppler's soft mask as its alpha.
    const test::Rgba magick = magick_rgba(files.folder / "out-000.jpg");
    const test::Rgba ours = document_rgba(jpeg.document);
    const test::Rgba ours_masked = document_rgba(masked.document);
    const test::Rgba smask = magick_rgba(files.folder / "out-002.png");
    // The loop uses one index for all four buffers, so unequal sizes must stop the test here.
    ASSERT_EQ(ours.pixels.size(), magick.pixels.size());
    ASSERT_EQ(ours_masked.pixels.size(), magick.pixels.size());
    ASSERT_EQ(smask.pixels.size(), magick.pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i < magick.pixels.size(); ++i) {
        // Every fourth byte is alpha. The mask file is a grey picture, so its level is read from
        // the red byte of the same pixel, three bytes back: at i = 7, pixel 1, that is byte 4.
        if (i % 4 == 3) {
            EXPECT_EQ(ours.pixels[i], 255);
            EXPECT_EQ(ours_masked.pixels[i], smask.pixels[i - 3]) << "pixel " << i / 4;
        } else {
            worst = std::max({worst, std::abs(ours.pixels[i] - magick.pixels[i]),
                              std::abs(ours_masked.pixels[i] - magick.pixels[i])});
        }
    }
    // JPEG decoders may round differently, so colours may be off by up to two levels. Alpha does
    // not pass through the JPEG and had to match exactly above.
    EXPECT_LE(worst, 2);

    // With the layer-mask option the masked picture's alpha becomes a mask.
    const auto as_mask = load_pdf_images(files.images, {1}, "", &error, true);
    ASSERT_TRUE(as_mask.has_value()) << error.toStdString();
    EXPECT_TRUE(as_mask->front().document.layers().front().mask().has_value());
}

TEST(PdfImageImport, NumbersPickTheImagesInTheirOrder) {
    Files files;
    QString error;
    // An empty list of numbers stands for all images, in the order of the file.
    const auto all = load_pdf_images(files.images, {}, "", &error, false);
    ASSERT_TRUE(all.has_value()) << error.toStdString();
    ASSERT_EQ(all->size(), 3U);
    EXPECT_EQ((*all)[2].name, QStringLiteral("three-3"));
    // A repeated number is not merged: it yields two results, both under the same name.
    const auto twice = load_pdf_images(files.images, {1, 1}, "", &error, false);
    ASSERT_TRUE(twice.has_value());
    ASSERT_EQ(twice->size(), 2U);
    EXPECT_EQ((*twice)[0].name, (*twice)[1].name);
    // Asking for all images of a PDF that has none succeeds with nothing. Asking for number 0 of
    // the same file is an error, as the next test checks.
    const auto none = load_pdf_images(files.none, {}, "", &error, false);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
}

TEST(PdfImageImport, FilesThatGiveNoImageSayWhy) {
    Files files;
    const auto missing = QString::fromStdString((files.folder / "missing.pdf").string());
    struct Case {
        QString path;
        std::vector<int> numbers;
        QString error;
    };
    // The messages count from 1 while the numbers count from 0, so 3 is reported as image 4 and -1
    // as image 0. In {0, -1} the first number is valid, yet the one bad number makes the whole
    // request fail.
    const Case cases[] = {
        {files.none, {0}, QStringLiteral("The PDF has no image 1.")},
        {files.images, {3}, QStringLiteral("The PDF has no image 4.")},
        {files.images, {0, -1}, QStringLiteral("The PDF has no image 0.")},
        {files.locked, {}, QStringLiteral("This PDF is password protected.")},
        {files.damaged, {}, QStringLiteral("This file is not a readable PDF.")},
        {missing, {}, QStringLiteral("No such file or directory")},
        {QString::fromStdString(files.folder.path.string()), {}, QStringLiteral("It is not a regular file.")},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(load_pdf_images(c.path, c.numbers, "", &error, false).has_value()) << c.path.toStdString();
        EXPECT_EQ(error, c.error) << c.path.toStdString();
        // Cases without numbers fail while the file is being opened, so listing must fail with the
        // same text. The cases with numbers use files that open, and listing those would succeed.
        if (c.numbers.empty()) {
            QString listed;
            EXPECT_FALSE(list_pdf_images(c.path, "", &listed).has_value()) << c.path.toStdString();
            EXPECT_EQ(listed, c.error) << c.path.toStdString();
        }
    }
    // The right password opens the encrypted copy.
    QString error;
    // The same file was refused above with an empty password, so only the password makes the
    // difference.
    const auto unlocked = list_pdf_images(files.locked, "secret", &error);
    ASSERT_TRUE(unlocked.has_value()) << error.toStdString();
    EXPECT_EQ(unlocked->size(), 3U);
    // No error text asked for: still no list and no crash.
    EXPECT_FALSE(load_pdf_images(files.none, {0}, "", nullptr, false).has_value());
}

TEST(PdfImageImport, PicturesFromDecodedImages) {
    pdf::EmbeddedImage image;
    image.width = 2;
    image.height = 2;
    // Four RGBA pixels, row by row without padding: 2 * 2 * 4 = 16 bytes. Only the last pixel, at
    // (1, 1), is not opaque.
    image.rgba = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 128};
    image.has_alpha = true;
    QImage picture = qimage_from_pdf_image(image);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(picture.pixel(1, 1)), 128);
    // The flag alone decides the format. The 128 is still in the buffer, but the picture is now
    // declared as having no alpha.
    image.has_alpha = false;
    EXPECT_EQ(qimage_from_pdf_image(image).format(), QImage::Format_RGBX8888);
    // One byte short fails, and the import names the colour format.
    image.rgba.pop_back();
    EXPECT_TRUE(qimage_from_pdf_image(image).isNull());
    EXPECT_FALSE(imported_pdf_image(image, QStringLiteral("a.pdf"), 1, false).has_value());
    // With width 0 the byte count does agree with the size, 0 * 2 * 4 = 0, so this case is not
    // covered by the short buffer above. The picture must be null all the same.
    image.width = 0;
    image.rgba.clear();
    EXPECT_TRUE(qimage_from_pdf_image(image).isNull());
}

TEST(PdfImageImport, JpegAlphaIsSampledAtTheDeclaredSize) {
    ScratchFolder folder("velmor-pdf-image-jpeg-alpha");
    ASSERT_EQ(run_command("/usr/bin/convert -size 8x4 xc:'#808080' " + shell_quoted(folder / "gray.jpg")).status, 0);
    pdf::EmbeddedImage image;
    image.width = 4;  // declared half the decoded size
    image.height = 2;
    const test::Bytes bytes = read_bytes(folder / "gray.jpg");
    image.jpeg.assign(bytes.begin(), bytes.end());
    // One alpha byte per declared pixel, in two rows of four: 0 to 30, then 40 to 70.
    image.alpha = {0, 10, 20, 30, 40, 50, 60, 70};
    image.has_alpha = true;
    const QImage picture = qimage_from_pdf_image(image);
    // The picture takes the size the JPEG decodes to, not the declared 4 by 2.
    ASSERT_EQ(picture.size(), QSize(8, 4));
    EXPECT_EQ(picture.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    // Each alpha value covers a block of 2 by 2 decoded pixels. (3, 1) falls in column 1, row 0,
    // which holds 10; (4, 2) falls in column 2, row 1, which is index 6 and holds 60.
    EXPECT_EQ(qAlpha(picture.pixel(3, 1)), 10);
    EXPECT_EQ(qAlpha(picture.pixel(7, 3)), 70);
    EXPECT_EQ(qAlpha(picture.pixel(4, 2)), 60);
    image.alpha.clear();
    image.has_alpha = false;
    EXPECT_EQ(qimage_from_pdf_image(image).format(), QImage::Format_RGB888);
    image.jpeg.resize(10);  // truncated past the header: nothing decodes
    EXPECT_TRUE(qimage_from_pdf_image(image).isNull());
}

TEST(PdfImageImport, TitlesAndSaveFormats) {
    // The folder and the last suffix are dropped, while earlier dots in the name stay. The number
    // is appended as given, without any shift.
    EXPECT_EQ(pdf_image_title(QStringLiteral("scans/report.final.pdf"), 3), QStringLiteral("report.final-3"));
    EXPECT_EQ(pdf_image_title(QStringLiteral("a.pdf"), 1), QStringLiteral("a-1"));
    struct Case {
        bool jpeg;
        bool alpha;
        const char* extension;
    };
    // JPEG cannot store transparency, so only an opaque JPEG picture keeps its format and the
    // other three combinations become PNG.
    for (const Case& c : {Case{true, false, "jpg"}, Case{true, true, "png"}, Case{false, false, "png"},
                          Case{false, true, "png"}}) {
        EXPECT_EQ(pdf_image_save_extension(c.jpeg, c.alpha), QString::fromLatin1(c.extension));
    }
}

}  // namespace
}  // namespace velmor::ui
