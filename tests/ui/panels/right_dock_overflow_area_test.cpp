/*
 * Checks when the scroll area turns its bars on and which size hints it reports, using a plain
 * widget whose size needs are known. The fixture starts with both bars off, shows the area and
 * runs the event loop; the tests then read the scroll bar policies, which serve as the on/off
 * state. Order matters for the vertical bar: it comes on in the event loop turn after a resize but
 * goes off within the resize itself, so each check depends on whether events were processed before
 * it.
 */
#include "ui/panels/right_dock_overflow_area_p.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <memory>

namespace velmor::ui {
namespace {

// An area around content that needs 200 x 300, shown at the given size.
struct OverflowArea {
    explicit OverflowArea(QSize size) {
        // Without a frame the viewport is the area's size less any bars, which is why exactly 200
        // x 300 needs no bar.
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(false);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        content->setMinimumSize(200, 300);
        area->setWidget(content);
        area->resize(size);
        area->show();
        (void)QTest::qWaitForWindowExposed(area.get());
        QCoreApplication::processEvents();
    }

    [[nodiscard]] bool vertical() const { return area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; }
    [[nodiscard]] bool horizontal() const { return area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn; }

    std::unique_ptr<RightDockOverflowArea> area = std::make_unique<RightDockOverflowArea>();
    // setWidget() hands this widget to the area, which deletes it, so the raw pointer is good for
    // as long as the area lives.
    QWidget* content = new QWidget;
};

TEST(RightDockOverflowArea, BarsFollowTheRoomTheContentNeeds) {
    struct Case {
        QSize size;
        bool horizontal;
        bool vertical;
    };
    const Case cases[] = {
        {{300, 400}, false, false},
        {{150, 400}, true, false},
        {{300, 200}, false, true},
        {{150, 200}, true, true},
        // Exactly the content's need.
        {{200, 300}, false, false},
    };
    for (const Case& c : cases) {
        OverflowArea fixture(c.size);
        EXPECT_EQ(fixture.horizontal(), c.horizontal) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(fixture.vertical(), c.vertical) << c.size.width() << "x" << c.size.height();
        // The content keeps its need and is stretched to the viewport otherwise.
        const QSize viewport = fixture.area->viewport()->size();
        // Each dimension takes the larger value: a 300 x 400 viewport gives 300 x 400, while a 150
        // x 200 area leaves the content at 200 x 300.
        EXPECT_EQ(fixture.content->size(), viewport.expandedTo(QSize(200, 300)));
    }
}

TEST(RightDockOverflowArea, TheVerticalBarWaitsOneEventLoopTurn) {
    OverflowArea fixture({300, 400});
    fixture.area->resize(300, 200);
    EXPECT_FALSE(fixture.vertical());
    QCoreApplication::processEvents();
    EXPECT_TRUE(fixture.vertical());

    // Fitting again turns it off at once.
    fixture.area->resize(300, 400);
    EXPECT_FALSE(fixture.vertical());

    // Grown tall enough before the turn: the bar never comes.
    fixture.area->resize(300, 200);
    fixture.area->resize(300, 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(fixture.vertical());
}

TEST(RightDockOverflowArea, SizeHintsDescribeTheContent) {
    OverflowArea fixture({300, 400});
    fixture.content->setMinimumSize(0, 0);
    fixture.content->setFixedSize(220, 310);
    EXPECT_EQ(fixture.area->sizeHint(), QSize(220, 310));
    // The width may shrink to 0 because a horizontal bar can take over; the height stays at the
    // content's 310.
    EXPECT_EQ(fixture.area->minimumSizeHint(), QSize(0, 310));

    // A horizontal bar adds its height to the minimum.
    fixture.area->resize(100, 400);
    EXPECT_TRUE(fixture.area->horizontal_bar_shown());
    EXPECT_EQ(fixture.area->minimumSizeHint(),
              QSize(0, 310 + fixture.area->horizontalScrollBar()->sizeHint().height()));

    // With no content widget the hint falls back to the one of the base class.
    RightDockOverflowArea empty;
    EXPECT_EQ(empty.minimumSizeHint(), empty.QAbstractScrollArea::minimumSizeHint());
}

}  // namespace
}  // namespace velmor::ui
