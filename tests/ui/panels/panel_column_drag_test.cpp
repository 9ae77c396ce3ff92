// Panel headers: clicks expand and collapse, drags of title rows and tabs
// regroup the column, Escape and another press cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "panel_column_fixture.h"
#include "ui/panels/panel_column.h"

namespace velmor::ui {
namespace {

using test_support::test_panel;
using test_support::test_panels;
using test_support::TestColumn;

// A tab group [a b c] above the single sections p, q and r.
struct HeaderDrag : testing::Test {
    HeaderDrag() {
        column().add_tab_group("group", test_panels({{"a"}, {"b"}, {"c"}}), true);
        for (const char* id : {"p", "q", "r"}) {
            column().add_panel(test_panel({id, 0, kPanelNoMaximumHeight, 120}), true);
        }
        fixture.show();
    }

    [[nodiscard]] PanelColumn& column() { return fixture.column(); }
    [[nodiscard]] QWidget* title_row(const char* id) { return column().title_label(id)->parentWidget(); }
    [[nodiscard]] QTabBar* bar() { return column().tab_bar("a"); }
    // The section's top in column coordinates.
    [[nodiscard]] int top_of(const char* id) { return column().section_widget(id)->mapTo(&column(), QPoint()).y(); }
    [[nodiscard]] QPoint header_middle(const char* id) {
        return {column().width() / 2, top_of(id) + title_row(id)->height() / 2};
    }

    // Presses the source at a point, passes the start-drag distance, moves to
    // the target (column coordinates) and, unless told otherwise, releases there.
    void drag(QWidget* source, QPoint press, QPoint target, bool release = true) {
        QTest::mousePress(source, Qt::LeftButton, {}, press);
        QTest::mouseMove(source, press + QPoint(QApplication::startDragDistance(), 0));
        const QPoint local = source->mapFrom(&column(), target);
        QTest::mouseMove(source, local);
        if (release) {
            QTest::mouseRelease(source, Qt::LeftButton, {}, local);
            QCoreApplication::processEvents();
        }
    }

    // As the toolkit delivers a double click: press, release, press, double click, release.
    void double_click(QWidget* widget, QPoint at) {
        const QPointF global = widget->mapToGlobal(QPointF(at));
        const QEvent::Type types[] = {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                      QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease};
        for (const QEvent::Type type : types) {
            const bool down = type != QEvent::MouseButtonRelease;
            QMouseEvent event(type, QPointF(at), global, Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            event.setTimestamp(++clock);
            QApplication::sendEvent(widget, &event);
        }
        clock += 10000;
    }

    [[nodiscard]] QWidget* shown(const char* name) {
        auto* widget = column().window()->findChild<QWidget*>(QString::fromLatin1(name));
        return widget != nullptr && widget->isVisible() ? widget : nullptr;
    }

    TestColumn fixture;
    quint64 clock = 100000;
};

TEST_F(HeaderDrag, ClicksExpandAndDoubleClicksCollapse) {
    column().set_panel_expanded("p", false);
    const QPoint inside(title_row("p")->width() / 2, title_row("p")->height() / 2);
    QTest::mouseClick(title_row("p"), Qt::LeftButton, {}, inside);
    EXPECT_TRUE(column().panel_expanded("p"));
    QTest::mouseClick(title_row("p"), Qt::LeftButton, {}, inside);
    EXPECT_TRUE(column().panel_expanded("p"));
    double_click(title_row("p"), inside);
    EXPECT_FALSE(column().panel_expanded("p"));
    // A double click on a collapsed title row expands it and leaves it expanded.
    double_click(title_row("p"), inside);
    EXPECT_TRUE(column().panel_expanded("p"));

    // A release outside the title row after a press on it expands nothing.
    column().set_panel_expanded("q", false);
    QTest::mousePress(title_row("q"), Qt::LeftButton, {}, inside);
    QTest::mouseRelease(title_row("q"), Qt::LeftButton, {}, QPoint(inside.x(), title_row("q")->height() + 1));
    EXPECT_FALSE(column().panel_expanded("q"));
}

TEST_F(HeaderDrag, ADragStartsAtTheStartDragDistance) {
    const int distance = QApplication::startDragDistance();
    ASSERT_GE(distance, 2);
    QWidget* row = title_row("q");
    const QPoint press(20, 5);
    QTest::mousePress(row, Qt::LeftButton, {}, press);
    // Manhattan length: one short of the distance split over both axes.
    QTest::mouseMove(row, press + QPoint(distance / 2, distance - distance / 2 - 1));
    EXPECT_FALSE(column().header_drag_running());
    QTest::mouseMove(row, press + QPoint(distance / 2, distance - distance / 2));
    EXPECT_TRUE(column().header_drag_running());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
    EXPECT_NE(shown("panelDragGhost"), nullptr);
    QTest::mouseRelease(row, Qt::LeftButton, {}, press);
    EXPECT_FALSE(column().header_drag_running());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shown("panelDragGhost"), nullptr);
}

TEST_F(HeaderDrag, SectionsMoveToSlotsAndMergeIntoSections) {
    // r above p: the slot at p's top edge.
    drag(title_row("r"), {20, 5}, {20, top_of("p") + 1});
    EXPECT_EQ(column().section_order(), QStringList({"a", "r", "p", "q"}));
    // Just above or below itself changes nothing.
    drag(title_row("r"), {20, 5}, {20, top_of("r") + 1});
    drag(title_row("r"), {20, 5}, {20, top_of("p") + 1});
    EXPECT_EQ(column().section_order(), QStringList({"a", "r", "p", "q"}));
    // Onto its own header: nothing.
    drag(title_row("r"), {20, 5}, header_middle("r"));
    EXPECT_EQ(column().section_order(), QStringList({"a", "r", "p", "q"}));
    // Onto q's header: a tab group of q and r.
    drag(title_row("r"), {20, 5}, header_middle("q"));
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"a", "b", "c"}, {"q", "r"}}));
    EXPECT_EQ(column().section_order(), QStringList({"a", "p", "q"}));
    EXPECT_TRUE(column().panel_in_front("r"));
}

TEST_F(HeaderDrag, ASectionDroppedOnATabBarJoinsAtThatTab) {
    const QRect first = bar()->tabRect(0);
    const QPoint on_first_tab = bar()->mapTo(&column(), QPoint(first.left() + 1, first.center().y()));
    drag(title_row("q"), {20, 5}, on_first_tab);
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"q", "a", "b", "c"}}));
    EXPECT_EQ(column().section_order(), QStringList({"q", "p", "r"}));
}

TEST_F(HeaderDrag, TabsMoveWithinTheirGroupAndLeaveIt) {
    const auto tab_point = [this](int index) {
        const QRect tab = bar()->tabRect(index);
        return QPoint(tab.center().x(), tab.center().y());
    };
    const auto in_column = [this](int x, int y) { return bar()->mapTo(&column(), QPoint(x, y)); };
    // a to the end of its own bar.
    const QRect last = bar()->tabRect(2);
    drag(bar(), tab_point(0), in_column(last.right() - 1, last.center().y()));
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"b", "c", "a"}}));
    // Right before or after itself: nothing.
    const QRect own = bar()->tabRect(2);
    drag(bar(), tab_point(2), in_column(own.left() + 1, own.center().y()));
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"b", "c", "a"}}));
    // Out to the slot below q: a section of its own.
    drag(bar(), tab_point(1), {20, top_of("r") + 1});
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"b", "a"}}));
    EXPECT_EQ(column().section_order(), QStringList({"b", "p", "q", "c", "r"}));
    // The slot just below its own group still separates it.
    drag(bar(), tab_point(1), {20, top_of("p") - 1});
    EXPECT_EQ(column().tab_groups(), QList<QStringList>());
    EXPECT_EQ(column().section_order(), QStringList({"b", "a", "p", "q", "c", "r"}));
}

TEST_F(HeaderDrag, ATabMergesIntoAnotherSection) {
    const QRect second = bar()->tabRect(1);
    drag(bar(), second.center(), header_middle("q"));
    EXPECT_EQ(column().tab_groups(), QList<QStringList>({{"a", "c"}, {"q", "b"}}));
}

TEST_F(HeaderDrag, TheSlotLineAndTheMergeFrame) {
    drag(title_row("r"), {20, 5}, {20, top_of("p") + 1}, false);
    QWidget* line = shown("panelDropIndicator");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->height(), 4);
    EXPECT_EQ(line->width(), column().width() - 4);
    EXPECT_EQ(line->x(), 2);
    // In the splitter handle just above p.
    EXPECT_EQ(line->y(), top_of("p") - (column().splitter()->handleWidth() + 4) / 2);
    EXPECT_EQ(shown("panelMergeIndicator"), nullptr);

    // Above the first section the line is pushed down to the column's top.
    QTest::mouseMove(title_row("r"), title_row("r")->mapFrom(&column(), QPoint(20, top_of("a") + 1)));
    EXPECT_EQ(line->y(), 0);
    QTest::mouseMove(title_row("r"), title_row("r")->mapFrom(&column(), header_middle("q")));
    QWidget* frame = shown("panelMergeIndicator");
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(frame->y(), top_of("q"));
    EXPECT_EQ(frame->width(), column().section_widget("q")->width());
    QTest::mouseRelease(title_row("r"), Qt::LeftButton, {}, title_row("r")->mapFrom(&column(), header_middle("q")));
}

TEST_F(HeaderDrag, EscapeAndAnotherPressCancel) {
    const QStringList order = column().section_order();
    drag(title_row("r"), {20, 5}, {20, top_of("p") + 1}, false);
    ASSERT_TRUE(column().header_drag_running());
    QTest::keyClick(title_row("r"), Qt::Key_Escape);
    EXPECT_FALSE(column().header_drag_running());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shown("panelDragGhost"), nullptr);
    EXPECT_EQ(shown("panelDropIndicator"), nullptr);
    const QPoint slot = title_row("r")->mapFrom(&column(), QPoint(20, top_of("p") + 1));
    QTest::mouseRelease(title_row("r"), Qt::LeftButton, {}, slot);
    QCoreApplication::processEvents();
    EXPECT_EQ(column().section_order(), order);

    drag(title_row("r"), {20, 5}, {20, top_of("p") + 1}, false);
    QTest::mousePress(title_row("q"), Qt::RightButton, {}, {20, 5});
    EXPECT_FALSE(column().header_drag_running());
    QTest::mouseRelease(title_row("q"), Qt::RightButton, {}, {20, 5});
    QTest::mouseRelease(title_row("r"), Qt::LeftButton, {}, {20, 5});
    QCoreApplication::processEvents();
    EXPECT_EQ(column().section_order(), order);

    // The application filter went with the drag: later moves elsewhere do nothing.
    QTest::mouseMove(title_row("q"), {30, 5});
    EXPECT_FALSE(column().header_drag_running());
}

TEST(HeaderDragEnd, DestroyingTheColumnDuringADragRestoresTheCursor) {
    auto fixture = std::make_unique<TestColumn>();
    fixture->column().add_panel(test_panel({"p", 0, kPanelNoMaximumHeight, 120}), true);
    fixture->column().add_panel(test_panel({"q", 0, kPanelNoMaximumHeight, 120}), true);
    fixture->show();
    QWidget* row = fixture->column().title_label("q")->parentWidget();
    QTest::mousePress(row, Qt::LeftButton, {}, {20, 5});
    QTest::mouseMove(row, {20, 5 + QApplication::startDragDistance()});
    ASSERT_TRUE(fixture->column().header_drag_running());
    delete &fixture->column();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Events of other widgets no longer reach the destroyed column.
    QTest::mouseMove(&fixture->host(), {10, 10});
    fixture.reset();
}

}  // namespace
}  // namespace velmor::ui
