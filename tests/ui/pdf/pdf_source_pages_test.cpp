// Kept streams of imported PDF pages: stamps, matching, and the refusal of
// records whose names or arrays would not be framed safely as read.

#include "ui/pdf/pdf_source_pages.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cmath>

#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "ui/export/export_images.h"

namespace velmor::ui {
namespace {

// The record that passes each check, from which the tests depart one field at a time. Its 4 x 4
// size equals that of painted_document, and the scale terms of the placement, 200 and 100, repeat
// the page size. The stream bytes are only copied and compared here.
PdfSourcePage jpeg_record() {
    PdfSourcePage record;
    record.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xFF, 0xD8, 1, 2, 3});
    record.filter = "DCTDecode";
    record.color_space = "/DeviceRGB";
    record.width = 4;
    record.height = 4;
    record.page_width = 200;
    record.page_height = 100;
    record.rotation = 90;
    record.placement = {200, 0, 0, 100, 0, 0};
    return record;
}

// One layer covers the whole 4 x 4 canvas. Each call builds a separate document, so a record
// attached to one does not show up in another.
Document painted_document() {
    Document document(4, 4, PixelFormat::rgba8());
    document.add_layer(test::placed_layer(1, test::noise_rgba8(4, 4, 7)));
    return document;
}

TEST(PdfSourcePages, HashSeesSizeAndPixels) {
    // Both images hold 16 pixels of one colour, so their 64 bytes are identical and only the width
    // and height can tell them apart. A hash over the bytes alone would call them equal.
    QImage tall(2, 8, QImage::Format_RGBA8888);
    QImage square(4, 4, QImage::Format_RGBA8888);
    tall.fill(QColor(10, 20, 30, 40));
    square.fill(QColor(10, 20, 30, 40));
    EXPECT_NE(pdf_composite_hash(tall), pdf_composite_hash(square));
    // Three pixels leave a 4-byte tail; the same picture in another format hashes the same.
    QImage odd(3, 1, QImage::Format_RGBA8888);
    odd.fill(QColor(1, 2, 3, 255));
    // Three pixels are 12 bytes: one block of 8 and a tail of 4.
    const std::uint64_t before = pdf_composite_hash(odd);
    // ARGB32 stores the channels in another byte order than RGBA8888, so equal hashes require that
    // the image is brought to one format before its bytes are read.
    EXPECT_EQ(pdf_composite_hash(odd.convertToFormat(QImage::Format_ARGB32)), before);
    // The changed pixel is the third one, bytes 8 to 11, which lie wholly in the tail. Its blue
    // goes from 3 to 4; a hash that stopped after the last full block would not notice.
    odd.setPixelColor(2, 0, QColor(1, 2, 4, 255));
    EXPECT_NE(pdf_composite_hash(odd), before);
}

TEST(PdfSourcePages, StampedRecordsMatchOnlyTheUnchangedDocument) {
    Document document = painted_document();
    // The record is handed over unstamped. Attaching ties it to the present state of the document,
    // and the metadata then holds the stamped one that later comparisons rely on.
    attach_pdf_source_page(document, std::make_shared<const PdfSourcePage>(jpeg_record()));
    ASSERT_NE(document.metadata().pdf_source_page, nullptr);
    EXPECT_TRUE(document.metadata().pdf_source_page->stamped);
    EXPECT_TRUE(document_matches_pdf_source(document, flat_export_qimage(document, true)));

    // Each row makes a single change that must end the match. A NaN resolution needs its own row
    // because NaN compares as false with less-than and greater-than, so a check for a difference
    // above some limit would let it through.
    const struct {
        const char* change;
        void (*apply)(Document&);
    } cases[] = {
        {"one pixel", [](Document& d) { d.layers()[0].pixels().row(2)[5] ^= 1; }},
        {"print resolution", [](Document& d) { d.print_settings().vertical_resolution = 299.0; }},
        {"NaN resolution", [](Document& d) { d.print_settings().horizontal_resolution = std::nan(""); }},
        {"canvas size",
         [](Document& d) {
             // The metadata is carried over so that the stamp is still present. Only the canvas
             // differs, 5 x 4 instead of 4 x 4, and the refusal cannot come from a missing record.
             Document larger(5, 4, PixelFormat::rgba8());
             larger.metadata() = d.metadata();
             larger.add_layer(d.layers()[0]);
             d = std::move(larger);
         }},
    };
    for (const auto& c : cases) {
        // Each case starts from a new copy of the stamped document, so the changes do not add up.
        Document changed = document;
        c.apply(changed);
        // The picture is flattened again from the changed document. Passing the old picture would
        // test a pair that does not belong together.
        EXPECT_FALSE(document_matches_pdf_source(changed, flat_export_qimage(changed, true))) << c.change;
    }

    // A record without data is not attached.
    Document empty = painted_document();
    PdfSourcePage without_data = jpeg_record();
    // The vector exists but is empty, which is a different case from a null pointer.
    without_data.data = std::make_shared<const std::vector<std::uint8_t>>();
    attach_pdf_source_page(empty, std::make_shared<const PdfSourcePage>(without_data));
    EXPECT_EQ(empty.metadata().pdf_source_page, nullptr);
    EXPECT_FALSE(document_matches_pdf_source(empty, flat_export_qimage(empty, true)));
}

TEST(PdfSourcePages, OnlyStrictNamesAndNumericDecodeArraysPassThrough) {
    // A decode array needs two numbers per component: 2 for gray, 6 for RGB, 8 for CMYK, so "[1
    // 0]" is refused with /DeviceRGB. JPXDecode may leave the colour space empty, DCTDecode may
    // not. Refused rows have a null rebuilt, as there is no output to compare.
    const struct {
        const char* filter;
        const char* color_space;
        const char* decode;
        bool passable;
        const char* rebuilt;
    } cases[] = {
        {"DCTDecode", "/DeviceRGB", "", true, ""},
        {"DCTDecode", "DeviceCMYK", "[1 0 1 0 1 0 1 0]", true, "[1 0 1 0 1 0 1 0]"},
        {"DCTDecode", "/DeviceGray", " [ 1.50 0 ] ", true, "[1.5 0]"},
        {"JPXDecode", "", "", true, ""},
        {"FlateDecode", "/DeviceRGB", "", false, nullptr},
        {"DCTDecode#3E#3E", "/DeviceRGB", "", false, nullptr},
        {"DCTDecode /JS (x)", "/DeviceRGB", "", false, nullptr},
        {"DCTDecode", "/DeviceRGB#3E#3E/AA", "", false, nullptr},
        {"DCTDecode", "/Indexed", "", false, nullptr},
        {"DCTDecode", "", "", false, nullptr},
        {"DCTDecode", "/DeviceRGB", "[1 0]", false, nullptr},
        {"DCTDecode", "/DeviceGray", "[1 0] >> /OpenAction 9 0 R <<", false, nullptr},
        {"DCTDecode", "/DeviceGray", "[1 0 >>]", false, nullptr},
        {"DCTDecode", "/DeviceGray", "[1e3 0]", false, nullptr},
        {"JPXDecode", "", "[1 0]", false, nullptr},
    };
    for (const auto& c : cases) {
        PdfSourcePage record = jpeg_record();
        record.filter = c.filter;
        record.color_space = c.color_space;
        record.decode = c.decode;
        EXPECT_EQ(pdf_source_page_passable(record), c.passable) << c.filter << " " << c.color_space << " " << c.decode;
        if (c.rebuilt != nullptr) {
            // The array is written anew from the parsed numbers and not copied: " [ 1.50 0 ] "
            // comes out as "[1.5 0]". Text that is not a number therefore has no way into the
            // exported file.
            EXPECT_EQ(source_image_page(record).image.decode, c.rebuilt);
        }
    }
    // An ICC profile stands for the colour space.
    PdfSourcePage profiled = jpeg_record();
    // With a profile present the name is not used: the record passes although this name is not
    // among the accepted ones, and the exported image gets an empty colour space. The component
    // count is still checked, 3 being accepted and 2 refused.
    profiled.color_space = "/Anything#3E";
    profiled.icc_profile = std::make_shared<const std::vector<std::uint8_t>>(64, 1);
    profiled.icc_components = 3;
    EXPECT_TRUE(pdf_source_page_passable(profiled));
    EXPECT_TRUE(source_image_page(profiled).image.color_space.empty());
    profiled.icc_components = 2;
    EXPECT_FALSE(pdf_source_page_passable(profiled));

    // A matching document whose record is not passable is encoded again.
    Document document = painted_document();
    PdfSourcePage hostile = jpeg_record();
    hostile.filter = "DCTDecode#3E#3E";
    // Nothing changes in the document after the stamp, and the same record with a plain filter
    // name matches in the test above. The filter name is thus the only reason for the refusal.
    attach_pdf_source_page(document, std::make_shared<const PdfSourcePage>(hostile));
    EXPECT_FALSE(document_matches_pdf_source(document, flat_export_qimage(document, true)));
}

TEST(PdfSourcePages, SourcePageCopiesTheStreamAndPlacement) {
    const PdfSourcePage record = jpeg_record();
    const pdf::ImagePage page = source_image_page(record);
    EXPECT_EQ(page.width_pt, 200);
    EXPECT_EQ(page.height_pt, 100);
    EXPECT_EQ(page.rotation, 90);
    ASSERT_TRUE(page.placement.has_value());
    EXPECT_EQ(*page.placement, record.placement);
    // Compares the bytes themselves, so the export must carry the stream over unaltered.
    EXPECT_EQ(page.image.data, *record.data);
    EXPECT_EQ(page.image.filter, "DCTDecode");
    EXPECT_EQ(page.image.color_space, "/DeviceRGB");
    // The record has nothing to fill these three, so they must stay empty: no decode parameters,
    // no soft mask and no text lines.
    EXPECT_TRUE(page.image.decode_parms.empty());
    EXPECT_FALSE(page.soft_mask.has_value());
    EXPECT_TRUE(page.text_lines.empty());
}

TEST(PdfSourcePages, PageSourcesAreStampedAgainstTheirPageDocument) {
    Document document(8, 4, PixelFormat::rgba8());
    // A page is a group layer with its rectangle in the metadata as x, y, width and height. Here
    // it is the right half of an 8 x 4 canvas, so page size and canvas size differ and cannot be
    // mistaken for each other.
    Layer page(1, "page", LayerKind::group);
    page.set_blend_mode(BlendMode::pass_through);
    page.metadata()["velmor.pdf.page_rect"] = "4,0,4,4";
    page.children().push_back(test::placed_layer(2, test::noise_rgba8(4, 4, 3), 4, 0));
    document.add_layer(std::move(page));
    attach_pdf_page_source(document, 1, std::make_shared<const PdfSourcePage>(jpeg_record()));
    // No layer has the id 42. The call must leave the document as it is, and the map below keeps
    // its single entry.
    attach_pdf_page_source(document, 42, std::make_shared<const PdfSourcePage>(jpeg_record()));
    ASSERT_EQ(document.metadata().pdf_page_sources.size(), 1u);
    const auto& stamped = document.metadata().pdf_page_sources.at(1);
    // The stamp holds the 4 x 4 size of the page and not the 8 x 4 of the canvas, because the page
    // is compared as a document of its own.
    EXPECT_EQ(stamped->document_width, 4);
    EXPECT_EQ(stamped->document_height, 4);
}

}  // namespace
}  // namespace velmor::ui
