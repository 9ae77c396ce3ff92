// The floating document window on its own: what it is made of, handing the
// canvas back, and its size floor.

#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>

#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/document_float_window.h"

namespace velmor::ui {
namespace {

TEST(DocumentFloatWindow, HoldsTheCanvasAndGivesItBackOnce) {
    test::WindowHarness harness(false);
    auto* canvas = new CanvasWidget;
    auto* floating = new DocumentFloatWindow(harness.window(), canvas);
    EXPECT_TRUE(floating->isWindow());
    EXPECT_EQ(floating->parentWidget(), &harness.window());
    EXPECT_EQ(floating->objectName(), QStringLiteral("documentFloatWindow"));
    EXPECT_TRUE(floating->acceptDrops());
    EXPECT_EQ(floating->minimumSize(), QSize(200, 150));
    EXPECT_EQ(canvas->parentWidget(), floating);
    ASSERT_NE(floating->layout(), nullptr);
    EXPECT_EQ(floating->layout()->contentsMargins(), QMargins());
    EXPECT_EQ(floating->layout()->spacing(), 0);

    EXPECT_EQ(floating->take_canvas(), canvas);
    EXPECT_EQ(canvas->parentWidget(), nullptr);
    EXPECT_EQ(floating->layout()->count(), 0);
    EXPECT_EQ(floating->take_canvas(), nullptr);
    // With no canvas nobody is asked: the close is accepted at once.
    floating->show();
    EXPECT_TRUE(floating->close());
    delete canvas;
    delete floating;
}

TEST(DocumentFloatWindow, NeverShrinksBelowItsFloor) {
    test::WindowHarness harness(false);
    DocumentFloatWindow floating(harness.window(), nullptr);
    floating.resize(50, 40);
    EXPECT_EQ(floating.size(), QSize(200, 150));
    floating.resize(640, 100);
    EXPECT_EQ(floating.size(), QSize(640, 150));
}

}  // namespace
}  // namespace velmor::ui
