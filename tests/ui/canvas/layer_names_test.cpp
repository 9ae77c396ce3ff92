/*
 * Checks how a default layer name is picked: the number starts at one more than the count of
 * top-level layers and rises until no layer at any depth has that name.
 */
#include "ui/canvas/layer_names.h"

#include <gtest/gtest.h>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/qt_print.h"

namespace velmor::ui {
namespace {

TEST(DefaultNewLayerName, EmptyDocumentGetsLayerOne) {
    const Document document(4, 4, PixelFormat::rgba8());
    EXPECT_EQ(default_new_layer_name(document), QStringLiteral("Layer 1"));
}

TEST(DefaultNewLayerName, SkipsNamesUsedAtAnyDepth) {
    Document document(4, 4, PixelFormat::rgba8());
    document.add_layer(Layer(1, "Layer 1", LayerKind::pixel));
    document.add_layer(Layer(2, "Background", LayerKind::pixel));
    // The group itself counts as a top-level layer, but its child does not.
    Layer group(3, "Group 1", LayerKind::group);
    group.add_child(Layer(4, "Layer 4", LayerKind::pixel));
    document.add_layer(std::move(group));
    // Three top-level layers: the first candidate is 4, taken inside the group.
    EXPECT_EQ(default_new_layer_name(document), QStringLiteral("Layer 5"));
}

TEST(DefaultNewLayerName, StartsAboveTheTopLevelCount) {
    Document document(4, 4, PixelFormat::rgba8());
    document.add_layer(Layer(1, "Layer 9", LayerKind::pixel));
    document.add_layer(Layer(2, "Layer 1", LayerKind::pixel));
    // Two top-level layers make 3 the first candidate. It is free, so the higher number 9 has no
    // influence.
    EXPECT_EQ(default_new_layer_name(document), QStringLiteral("Layer 3"));
}

TEST(LayerFromBackgroundName, IsLayerZero) {
    EXPECT_EQ(layer_from_background_name(), "Layer 0");
}

}  // namespace
}  // namespace velmor::ui
