// The options bar's flow layout and container on plain widgets: wrapping,
// centring, separators between visible ink, collapse and the height mark.

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <vector>

#include "support/qt_print.h"
#include "ui/tools/options_bar_flow_layout.h"

namespace velmor::ui {
namespace {

struct Box {
    int width;
    int height;
    bool separator = false;
    bool collapsible = false;
};

// A container with the bar's layout: spacing 4, margins 6, 4, 0, 4, centring on.
struct Bar {
    explicit Bar(const std::vector<Box>& boxes, bool center = true) {
        container = std::make_unique<OptionsFlowContainer>();
        flow = new FlowLayout(nullptr, 4, 4);
        flow->setContentsMargins(6, 4, 0, 4);
        flow->set_center_rows(center);
        container->setLayout(flow);
        for (const Box& box : boxes) {
            QWidget* widget = box.separator ? new OptionsBarSeparator(container.get()) : new QWidget(container.get());
            if (box.separator) {
                widget->setFixedWidth(box.width);
            } else {
                widget->setFixedSize(box.width, box.height);
            }
            widget->setProperty(kOptionsBarCollapsibleProperty, box.collapsible);
            flow->addWidget(widget);
            // Children start hidden until shown; the bar shows its controls explicitly.
            widget->show();
            widgets.push_back(widget);
        }
    }
    void place(int width, int height) { flow->setGeometry(QRect(0, 0, width, height)); }
    [[nodiscard]] QRect at(std::size_t index) const { return widgets[index]->geometry(); }

    std::unique_ptr<OptionsFlowContainer> container;
    FlowLayout* flow = nullptr;
    std::vector<QWidget*> widgets;
};

TEST(OptionsBarFlowLayout, AnEmptyLayoutNeedsItsMarginsOnly) {
    Bar bar({});
    const auto [height, lines] = bar.flow->do_layout(QRect(0, 0, 300, 0), true);
    EXPECT_EQ(height, 8);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(bar.flow->sizeHint(), QSize(5, 7));
    EXPECT_EQ(bar.flow->minimumSize(), QSize(5, 7));
}

TEST(OptionsBarFlowLayout, WrapsLikeWordsAtTheLastUsableColumn) {
    // Three 50 x 20 boxes: the second starts at 60 and ends on column 109.
    struct Case {
        int width;
        int lines;
        int height;
        QPoint third;
    };
    const Case cases[] = {
        {168, 1, 28, {114, 4}},   // all three fit: 114 + 50 = 164 <= 168
        {163, 2, 52, {6, 28}},    // the third wraps
        {110, 2, 52, {6, 28}},    // the second ends exactly on the last column
        {109, 3, 76, {6, 52}},    // one pixel less and every box has its own line
        {20, 3, 76, {6, 52}},     // wider than the content: alone on its line
    };
    for (const Case& c : cases) {
        Bar bar({{50, 20}, {50, 20}, {50, 20}}, false);
        const auto [height, lines] = bar.flow->do_layout(QRect(0, 0, c.width, 0), true);
        EXPECT_EQ(lines, c.lines) << c.width;
        EXPECT_EQ(height, c.height) << c.width;
        EXPECT_EQ(bar.flow->heightForWidth(c.width), c.height) << c.width;
        bar.place(c.width, c.height);
        EXPECT_EQ(bar.at(2).topLeft(), c.third) << c.width;
        EXPECT_EQ(bar.at(0).topLeft(), QPoint(6, 4)) << c.width;
    }
}

TEST(OptionsBarFlowLayout, CentresItemsInTheirLineAndTheBlockInTheBar) {
    Bar bar({{40, 20}, {40, 19}, {40, 10}});
    bar.place(400, 48);
    // Needed height 28; (48 - 28) / 2 = 10 pixels down.
    EXPECT_EQ(bar.at(0).topLeft(), QPoint(6, 14));
    // One pixel shorter than the line: the half pixel rounds towards zero.
    EXPECT_EQ(bar.at(1).top(), 14);
    EXPECT_EQ(bar.at(2).top(), 19);
    // Not taller than the content: the block stays at the top.
    bar.place(400, 20);
    EXPECT_EQ(bar.at(0).top(), 4);
}

TEST(OptionsBarFlowLayout, SeparatorsSitBetweenTheVisibleInk) {
    struct Case {
        bool ink;
        int separator_x;
    };
    // Left box 6..45, right box starts at 56 (6 + 40 + 4 + 2 + 4).
    const Case cases[] = {
        // Gap 46..55: 46 + 10 / 2 - 1 = 50.
        {false, 50},
        // Ink ends 5 inside the left box, starts 3 inside the right: gap 41..58.
        {true, 49},
    };
    for (const Case& c : cases) {
        Bar bar({{40, 20}, {2, 24, true}, {40, 20}});
        if (c.ink) {
            bar.flow->set_ink_insets([&bar](const QWidget& widget) {
                return &widget == bar.widgets[0] ? QMargins(0, 0, 5, 0) : QMargins(3, 0, 0, 0);
            });
        }
        bar.place(400, 32);
        EXPECT_EQ(bar.at(2).left(), 56);
        EXPECT_EQ(bar.at(1).left(), c.separator_x) << c.ink;
    }
    // A separator that starts a line keeps its flowed place.
    Bar wrapped({{40, 20}, {40, 20}, {2, 24, true}, {40, 20}});
    wrapped.place(95, 100);
    EXPECT_EQ(wrapped.at(2).left(), 6);
}

TEST(OptionsBarFlowLayout, RowsCollapseOnlyWhenTheirCollapsibleControlsMakeThemWrap) {
    Bar bar({{60, 20}, {84, 20, false, true}, {60, 20}, {200, 20}});
    QWidget* a = bar.widgets[0];
    QWidget* slider = bar.widgets[1];
    QWidget* b = bar.widgets[2];
    QWidget* wide = bar.widgets[3];
    for (QWidget* widget : bar.widgets) {
        widget->hide();  // measured from their own hints all the same
    }
    bar.flow->set_rows({{a, slider, b}, {wide, a}});
    const long long before = FlowLayout::rows_measured_for_testing();
    // Row 0 needs 6 + 60 + 4 + 84 + 4 + 60 = 218 pixels.
    struct Case {
        int width;
        bool row0;
        bool row1;
    };
    const Case cases[] = {{218, false, false}, {217, true, false}, {100, true, false}};
    for (const Case& c : cases) {
        const FlowLayout::RowMeasurement measured = bar.flow->measure_rows(c.width);
        EXPECT_EQ(measured.collapse, (std::vector<bool>{c.row0, c.row1})) << c.width;
        bar.flow->set_active_row(0);
        EXPECT_EQ(bar.flow->active_row_collapses(c.width), c.row0) << c.width;
    }
    EXPECT_EQ(FlowLayout::rows_measured_for_testing() - before, 3);
    // Equal rows keep the generation and the measurement.
    const int generation = bar.flow->rows_generation();
    bar.flow->set_rows({{a, slider, b}, {wide, a}});
    EXPECT_EQ(bar.flow->rows_generation(), generation);
    static_cast<void>(bar.flow->measure_rows(100));
    EXPECT_EQ(FlowLayout::rows_measured_for_testing() - before, 3);
    // No active row never collapses.
    bar.flow->set_active_row(-1);
    EXPECT_FALSE(bar.flow->active_row_collapses(100));
}

TEST(OptionsBarFlowLayout, TheContainerKeepsAHeightMarkPerWidth) {
    Bar bar({{300, 20}, {300, 20}, {300, 20}});
    // Not shown: the hint and the minimum height.
    EXPECT_EQ(bar.container->sizeHint(), QSize(1200, 34));
    EXPECT_EQ(bar.container->minimumSizeHint().height(), 34);
    // Never below 34: one line needs 28.
    EXPECT_EQ(bar.container->height_for(1000), 34);
    // Two lines at 900 (6 + 300 + 4 + 300 + 4 + 300 = 914 does not fit).
    EXPECT_EQ(bar.container->height_for(900), 52);
    // A tool with one line's worth of controls at the same width still gets two lines.
    bar.widgets[2]->hide();
    EXPECT_EQ(bar.container->height_for(900), 52);
    // A refresh in progress neither raises nor lowers the mark.
    bar.container->set_updating(true);
    EXPECT_EQ(bar.container->height_for(900), 52);
    bar.widgets[2]->show();
    bar.widgets[1]->hide();
    bar.widgets[0]->hide();
    EXPECT_EQ(bar.container->height_for(900), 52);
    bar.container->set_updating(false);
    bar.widgets[0]->show();
    bar.widgets[1]->show();
    bar.widgets[2]->hide();
    // Another width forgets the mark.
    EXPECT_EQ(bar.container->height_for(901), 34);
}

TEST(OptionsBarFlowLayout, WithoutRowsTheContainerNeverAsksToCollapse) {
    Bar bar({{60, 20}, {84, 20, false, true}});
    bar.container->resize(50, 34);
    EXPECT_FALSE(bar.container->wants_collapse());
    bar.flow->set_rows({{bar.widgets[0], bar.widgets[1]}});
    bar.flow->set_active_row(-1);
    EXPECT_FALSE(bar.container->wants_collapse());
    bar.flow->set_active_row(0);
    EXPECT_TRUE(bar.container->wants_collapse());
}

}  // namespace
}  // namespace velmor::ui
