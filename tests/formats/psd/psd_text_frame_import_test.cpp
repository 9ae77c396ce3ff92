// Text frames imported from the document's text engine block after a read:
// an area text layer written by the layered writer opens with its outline,
// and the text object index rules decide which layers are marked protected.

#include "formats/psd/document_reader.h"
#include "formats/psd/text_frames.h"

#include "core/vector/text_area.h"
#include "core/vector/vector_path.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor::psd {
namespace {

// Gives each corner the same point for its three coordinate pairs. The closed flag joins the last
// corner to the first, so the start is not repeated and the path has exactly four anchors.
VectorPath square(double x, double y, double side) {
    VectorPath path;
    PathSubpath subpath;
    for (const auto& [px, py] : {std::pair{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}) {
        subpath.anchors.push_back(PathAnchor{px, py, px, py, px, py, false});
    }
    subpath.closed = true;
    path.subpaths.push_back(subpath);
    return path;
}

Document area_text_document() {
    Document document(120, 80, PixelFormat::rgb8());
    Layer text(document.allocate_layer_id(), "Area", PixelBuffer(60, 60, PixelFormat::rgba8()));
    text.set_bounds(Rect{10, 10, 60, 60});
    text.metadata()["velmor.text"] = "Inside";
    text.metadata()["velmor.text.area"] = serialize_vector_path(square(10, 10, 60));
    text.metadata()["velmor.text.flow"] = "box";
    document.add_layer(std::move(text));
    return document;
}

// Returns a reference into the document, so edits reach the layer itself and the document must
// outlive it. Throwing ends the test where a null result would have to be checked by each caller.
Layer& only_text(Document& document) {
    for (Layer& layer : document.layers()) {
        if (layer.metadata().contains("velmor.text")) {
            return layer;
        }
    }
    throw std::runtime_error("no text layer");
}

TEST(PsdTextFrameImport, AnAreaOutlineComesBackAndIndexesDecideWhatIsProtected) {
    const Document source = area_text_document();
    Document read = DocumentIo::read(DocumentIo::write_layered_rgb8(source, {}), ReadOptions{});
    Layer& layer = only_text(read);
    // The loop below overwrites this key, so it is first shown that the reader sets it.
    ASSERT_TRUE(layer.metadata().contains("velmor.psd.text.index"));
    const std::optional<VectorPath> area = text_area_for_layer(layer);
    ASSERT_TRUE(area);
    EXPECT_EQ(area->subpaths.at(0).anchors.size(), 4u);
    EXPECT_FALSE(layer.metadata().contains("velmor.text.geometry_protected"));
    // Kept from the untouched read, as the value that index 0 must bring back.
    const std::string imported = layer.metadata().at("velmor.text.area");

    struct Case {
        const char* index;
        bool protected_after;
    };
    // An index that is not a whole number, is negative or names no frame marks the layer as
    // protected. 100000 is treated as too large to be an index at all and leaves no mark. Only 0
    // names the one frame in this file.
    for (const Case& c : {Case{"x", true}, Case{"-1", true}, Case{"0x", true}, Case{"7", true}, Case{"100000", false},
                          Case{"0", false}}) {
        // Starting again from the read document keeps a protected mark set by one case out of the
        // next.
        Document copy = read;
        Layer& target = only_text(copy);
        target.metadata()["velmor.psd.text.index"] = c.index;
        // A marker value shows whether the import wrote the outline or left it alone.
        target.metadata()["velmor.text.area"] = "stale";
        import_text_frame_geometry(copy);
        EXPECT_EQ(target.metadata().contains("velmor.text.geometry_protected"), c.protected_after) << c.index;
        // Only a real object's area replaces what the layer had.
        EXPECT_EQ(target.metadata().at("velmor.text.area"), std::string(c.index) == "0" ? imported : "stale")
            << c.index;
    }
}

}  // namespace
}  // namespace velmor::psd
