/*
 * Type layers that a PSD holds without pixels are drawn from their text data, and these tests
 * check that the result lands where the file places it. Each test reads its own document from the
 * same test file, so it can change layers without disturbing the others. Two tests run
 * lay_out_raster_less_imported_text on that document. The third nests a layer in a group and goes
 * through finish_read_document_text. Success shows as the raster status going from "placeholder"
 * to "psd_raster_preview", with visible ink in the pixels.
 */
#include "ui/text/imported_psd_text.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "formats/psd/document_reader.h"
#include "support/qt_print.h"

namespace velmor::ui {
namespace {

// text.psd (written by ag-psd) keeps its two type layers without pixels.
Document read_text_psd() {
    // The macro has to expand to a string literal, because it is joined to the path as adjacent
    // literals.
    QFile file(QStringLiteral(VELMOR_TEST_DATA_DIR "/psd/text.psd"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The span only points into bytes, so bytes must outlive the read call.
    return psd::DocumentIo::read(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        psd::ReadOptions{});
}

std::string value(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    return found != layer.metadata().end() ? found->second : std::string("<absent>");
}

// Searches the top level only and returns the first match, or nullptr. The pointer goes into the
// document's own layers, so don't add or remove layers while it is in use.
Layer* named(Document& document, const std::string& name) {
    for (Layer& layer : document.layers()) {
        if (layer.name() == name) {
            return &layer;
        }
    }
    return nullptr;
}

TEST(RasterLessImportedText, TypeWithoutPixelsIsDrawnWhereTheFilePlacedIt) {
    Document document = read_text_psd();
    Layer* hello = named(document, "Hello");
    Layer* winter = named(document, "Winter Sale -40%");
    ASSERT_TRUE(hello && winter);
    // Checked before the layout call, so that the later status is known to come from that call and
    // not from the reader.
    EXPECT_EQ(value(*hello, "velmor.text.raster_status"), "placeholder");
    EXPECT_EQ(value(*winter, "velmor.text.raster_status"), "placeholder");
    lay_out_raster_less_imported_text(document);
    for (const Layer* layer : {hello, winter}) {
        SCOPED_TRACE(layer->name());
        EXPECT_EQ(value(*layer, "velmor.text.raster_status"), "psd_raster_preview");
        // The status alone would also pass with a blank buffer, so the alpha is looked at too.
        EXPECT_TRUE(visible_alpha_local_bounds(layer->pixels()).has_value());
    }
    // "Hello" stands on its baseline at 4,12: its ink starts right of x 4 and ends on the baseline.
    const Rect h = hello->bounds();
    EXPECT_GE(h.x, 4);
    EXPECT_LE(h.x, 6);
    EXPECT_NEAR(h.y + h.height, 12, 1);
    // "Winter Sale -40%" is box text in a 44 x 14 box from 2,16: its ink lies in the box.
    const Rect w = winter->bounds();
    const std::optional<Rect> ink = visible_alpha_local_bounds(winter->pixels());
    ASSERT_TRUE(ink);
    // The ink rectangle is relative to the buffer, so the layer's position is added first. The ink
    // may span x 2 to 46 and y 16 to 31, which is one row more than the box's bottom at 30.
    EXPECT_GE(w.x + ink->x, 2) << w.x + ink->x << "," << w.y + ink->y << " " << ink->width << "x" << ink->height;
    EXPECT_GE(w.y + ink->y, 16) << w.x + ink->x << "," << w.y + ink->y << " " << ink->width << "x" << ink->height;
    EXPECT_LE(w.x + ink->x + ink->width, 2 + 44) << w.x + ink->x << "," << w.y + ink->y << " " << ink->width << "x" << ink->height;
    EXPECT_LE(w.y + ink->y + ink->height, 16 + 14 + 1) << w.x + ink->x << "," << w.y + ink->y << " " << ink->width << "x" << ink->height;
}

TEST(RasterLessImportedText, VerticalWarpedAndUnplacedTypeKeepsItsPlaceholder) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;  // nullptr removes the key
    };
    const Case cases[] = {
        {"vertical", "velmor.text.orientation", "vertical"},
        {"warped", "velmor.text.warp", "warpArc Hrzn 50 0 0 0 0 0 0 0"},
        {"without the file's transform", "velmor.psd.text.transform", nullptr},
        {"already drawn", "velmor.text.raster_status", "velmor_raster"},
    };
    // Each case changes one key of "Hello" in a fresh document, so a layer left alone can be put
    // down to that key.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document document = read_text_psd();
        Layer* hello = named(document, "Hello");
        ASSERT_NE(hello, nullptr);
        if (c.value != nullptr) {
            hello->metadata()[c.key] = c.value;
        } else {
            hello->metadata().erase(c.key);
        }
        // Copied after the edit, so the comparison shows only what the layout call changes.
        const Layer before = *hello;
        lay_out_raster_less_imported_text(document);
        EXPECT_EQ(hello->metadata(), before.metadata());
        EXPECT_EQ(hello->bounds(), before.bounds());
        // The other layer is still drawn.
        EXPECT_EQ(value(*named(document, "Winter Sale -40%"), "velmor.text.raster_status"), "psd_raster_preview");
    }
}

TEST(RasterLessImportedText, LayersInsideGroupsAreDrawnToo) {
    Document source = read_text_psd();
    Layer* hello = named(source, "Hello");
    ASSERT_NE(hello, nullptr);
    Document document(source.width(), source.height(), source.format());
    Layer group(document.allocate_layer_id(), "Group", LayerKind::group);
    // A copy carries the metadata and bounds into a new document of the same size and format,
    // where the layer is a child and no longer at the top level.
    Layer inner = *hello;
    group.add_child(std::move(inner));
    document.add_layer(std::move(group));
    finish_read_document_text(document);
    const Layer& drawn = document.layers().front().children().front();
    EXPECT_EQ(value(drawn, "velmor.text.raster_status"), "psd_raster_preview");
    EXPECT_TRUE(visible_alpha_local_bounds(drawn.pixels()).has_value());
}

}  // namespace
}  // namespace velmor::ui
