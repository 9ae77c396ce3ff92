/*
 * Checks the mapping from a canvas tool's number to its hotkey id and its action name. Spot checks
 * pin chosen numbers to their text, a sweep over the whole range proves the ids distinct and
 * known, and a pointer comparison shows that an id is not built anew for each call.
 */
#include "ui/canvas/canvas_tool.h"

#include <gtest/gtest.h>

#include <QSet>

#include <cstring>

#include "support/qt_print.h"

namespace velmor::ui {
namespace {

TEST(CanvasTool, IdsAndNamesAtTheirValues) {
    struct Case {
        int value;
        const char* id;
        const char* name;
    };
    // The last three values name no tool, on both sides of the range, and must give the fallback
    // pair.
    const Case cases[] = {
        {0, "tools.move", "Move"},
        {7, "tools.brush", "Brush"},
        {16, "tools.eyedropper", "Pick"},
        {17, "tools.type", "Type"},
        {20, "tools.healing", "Healing Brush"},
        {39, "tools.object_select", "Object Selection"},
        {40, "tools.artboard", "Artboard"},
        {45, "tools.content_aware_move", "Content-Aware Move"},
        {51, "tools.selection_brush", "Selection Brush"},
        {52, "tools.unknown", "Tool"},
        {-1, "tools.unknown", "Tool"},
        {1000, "tools.unknown", "Tool"},
    };
    for (const Case& c : cases) {
        const auto tool = static_cast<CanvasTool>(c.value);
        EXPECT_EQ(tool_hotkey_id(tool), QString::fromLatin1(c.id)) << c.value;
        EXPECT_STREQ(tool_action_source(tool), c.name) << c.value;
    }
}

TEST(CanvasTool, EveryToolHasItsOwnId) {
    QSet<QString> ids;
    for (int value = 0; value < kCanvasToolCount; ++value) {
        const QString id = tool_hotkey_id(static_cast<CanvasTool>(value));
        EXPECT_TRUE(id.startsWith(QStringLiteral("tools."))) << value;
        EXPECT_NE(id, QStringLiteral("tools.unknown")) << value;
        ids.insert(id);
    }
    // A set drops duplicates, so two tools sharing an id would leave it smaller than the count.
    EXPECT_EQ(ids.size(), kCanvasToolCount);
}

TEST(CanvasTool, IdsReferToStaticText) {
    const QString first = tool_hotkey_id(CanvasTool::Crop);
    const QString second = tool_hotkey_id(CanvasTool::Crop);
    // Equal text would not prove this; equal data pointers do.
    EXPECT_EQ(first.constData(), second.constData());
}

}  // namespace
}  // namespace velmor::ui
