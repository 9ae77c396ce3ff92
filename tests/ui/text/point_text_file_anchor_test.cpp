/*
 * Runs a table of layer transforms and page anchors through the store function, which takes the
 * anchor back through the inverse transform and writes it to the layer's metadata.
 */
#include "ui/text/point_text_file_anchor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/model/layer.h"

namespace velmor::ui {
namespace {

TEST(PointTextFileAnchor, TheAnchorIsStoredInTheTextsOwnCoordinates) {
    struct Case {
        const char* key;
        const char* transform;
        QPointF anchor;
        const char* stored;  // null: nothing written
    };
    // With a shift of 100 50, the anchor 130 70 is stored as 30 20. A singular matrix, an
    // overflowing result, unreadable numbers or an unknown key store nothing.
    const Case cases[] = {
        {"velmor.text.transform", "1 0 0 1 100 50", {130, 70}, "30 20"},
        {"velmor.text.transform", "2 0 0 2 0 0", {1, 1}, "0.5 0.5"},
        {"velmor.text.transform", "1 0 0 1 0 0", {0.1, -3}, "0.10000000000000001 -3"},
        // A quarter turn: local x runs down the page.
        {"velmor.text.transform", "0 1 -1 0 10 10", {10, 30}, "20 0"},
        {"velmor.psd.text.transform", "1 0 0 1 100 50", {130, 70}, "30 20"},
        {"velmor.text.transform", "0 0 0 0 0 0", {1, 1}, nullptr},
        {"velmor.text.transform", "1 0 0 1 1e308 0", {-1e308, 0}, nullptr},
        {"velmor.text.transform", "not numbers", {1, 1}, nullptr},
        {"velmor.text.other", "1 0 0 1 0 0", {1, 1}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.transform);
        Layer layer(1, "text", LayerKind::text);
        // The "old" value is planted beforehand so that a refused store shows up as an untouched
        // entry.
        layer.metadata() = {{"velmor.text", "Hi"}, {c.key, c.transform}, {"velmor.text.file_anchor", "old"}};
        store_point_text_file_anchor(layer, c.anchor);
        EXPECT_EQ(layer.metadata().at("velmor.text.file_anchor"), c.stored != nullptr ? c.stored : "old");
    }
}

}  // namespace
}  // namespace velmor::ui
