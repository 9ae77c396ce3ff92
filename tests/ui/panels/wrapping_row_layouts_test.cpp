// Panel control rows and button rows that wrap in a narrow column.

#include <gtest/gtest.h>

#include <QSpinBox>
#include <QWidget>

#include <memory>
#include <vector>

#include "support/qt_print.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/panels/wrapping_row_layouts.h"

namespace velmor::ui {
namespace {

// Reports fixed hints, so the expected positions can be worked out by hand and don't depend on the
// style or the font.
class Sized : public QWidget {
public:
    Sized(QWidget* parent, QSize hint, QSize minimum) : QWidget(parent), hint_(hint), minimum_(minimum) {}
    [[nodiscard]] QSize sizeHint() const override { return hint_; }
    [[nodiscard]] QSize minimumSizeHint() const override { return minimum_; }

private:
    QSize hint_;
    QSize minimum_;
};

// A 160-pixel lead (100 at least) and two prefixed spin boxes; the host is
// never shown, so only the layout decides.
struct ControlRow : testing::Test {
    ControlRow() {
        lead = new Sized(&host, {160, 24}, {100, 24});
        for (QSpinBox*& box : boxes) {
            box = new QSpinBox(&host);
            // Both boxes get the same range and prefix, so the widths measured on the first one
            // hold for the second as well.
            box->setRange(0, 100);
            box->setPrefix(QStringLiteral("A: "));
        }
        row->addWidget(lead);
        row->addWidget(boxes[0]);
        row->addWidget(boxes[1]);
        // The layout has to be told which item may shrink and which may lose their prefixes;
        // adding the widgets doesn't say so.
        row->lead_widget = lead;
        row->prefixed_spin_boxes = {boxes[0], boxes[1]};
        with = toolbar_spinbox_width_with_prefix(boxes[0], true);
        without = toolbar_spinbox_width_with_prefix(boxes[0], false);
    }

    QWidget host;
    // The row isn't installed on the host. Declared after it, the row is destroyed first, and the
    // host then deletes the widgets.
    std::unique_ptr<WrappingControlRowLayout> row = std::make_unique<WrappingControlRowLayout>();
    Sized* lead = nullptr;
    QSpinBox* boxes[2] = {};
    int with = 0;
    int without = 0;
};

using Prefixes = WrappingControlRowLayout::Prefixes;

TEST_F(ControlRow, ShrinksTheLeadThenDropsPrefixesThenWraps) {
    ASSERT_GT(with, without);
    // The 12 is two gaps of 6 between three items.
    const int full = 160 + 2 * with + 12;
    // The tightest single line: the lead at its minimum of 100 and both boxes without prefix.
    const int dropped = 100 + 2 * without + 12;
    ASSERT_LE(2 * with + 6, dropped - 1) << "the second line holds both spin boxes";
    const struct {
        int width;
        Prefixes prefixes;
        QList<int> lines;
        int lead_width;
    } cases[] = {
        {full, Prefixes::shown, {0}, 160},
        {full - 60, Prefixes::shown, {0}, 100},
        {dropped, Prefixes::dropped, {0}, 100},
        {dropped - 1, Prefixes::shown, {0, 1}, 160},
    };
    // From full to full - 60 the lead gives up its whole slack, 160 to 100, and the prefixes stay.
    // At dropped they are gone. One pixel less breaks the line, and then both the lead's 160 and
    // the prefixes come back.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.width);
        EXPECT_EQ(row->prefixes_at(each.width), each.prefixes);
        EXPECT_EQ(row->line_starts(each.width), each.lines);
        row->setGeometry(QRect(0, 0, each.width, 100));
        EXPECT_EQ(lead->width(), each.lead_width);
        EXPECT_EQ(row->line_count(), static_cast<int>(each.lines.size()));
        if (each.lines.size() == 2) {
            EXPECT_EQ(boxes[0]->y(), boxes[1]->y());
            EXPECT_GT(boxes[0]->y(), lead->y());
            EXPECT_EQ(row->heightForWidth(each.width), 24 + 6 + boxes[0]->sizeHint().height());
        } else {
            // A box is centred in a line as high as the taller item: a box 20 high would start at
            // (24 - 20) / 2 = 2, one of 24 or more at 0.
            EXPECT_EQ(boxes[0]->y(), (std::max(24, boxes[0]->sizeHint().height()) - boxes[0]->sizeHint().height()) / 2);
            EXPECT_EQ(boxes[1]->x(), boxes[0]->x() + boxes[0]->width() + 6);
        }
    }
    // The two-line arrangement: the lead alone, the spin boxes together.
    EXPECT_EQ(row->comfortable_width(), std::max(160, 2 * with + 6));
}

TEST_F(ControlRow, SpareWidthGoesToThePrefixedSpinBoxes) {
    const int full = 160 + 2 * with + 12;
    // The 7 spare pixels split into 3 and 4, the odd one going to the last box; the lead stays at
    // its hint.
    row->setGeometry(QRect(0, 0, full + 7, 30));
    EXPECT_EQ(lead->width(), 160);
    EXPECT_EQ(boxes[0]->width(), with + 3);
    EXPECT_EQ(boxes[1]->width(), with + 4);
}

TEST_F(ControlRow, HiddenItemsTakeNoRoom) {
    boxes[1]->hide();
    // The hidden box takes its gap with it, so one gap of 6 remains.
    EXPECT_EQ(row->sizeHint().width(), 160 + with + 6);
    EXPECT_EQ(row->line_starts(160 + with + 6), QList<int>({0}));
    EXPECT_EQ(row->comfortable_width(), std::max(160, with));
}

TEST(ButtonRow, ButtonsSpreadOverAsManyRowsAsTheWidthNeeds) {
    QWidget host;
    // The host owns the buttons, not the row, so they pile up on it from case to case without
    // touching later rows.
    const auto row_of = [&host](int count) {
        auto row = std::make_unique<WrappingButtonRowLayout>();
        for (int i = 0; i < count; ++i) {
            auto* button = new Sized(&host, {24, 24}, {20, 24});
            button->setMaximumWidth(24);
            row->addWidget(button);
        }
        return row;
    };
    const struct {
        int buttons;
        int width;
        ButtonArrangement expected;
    } cases[] = {
        {14, 260, {11, 2, 20, 3}},
        {14, 401, {14, 1, 24, 5}},
        {4, 100, {4, 1, 22, 3}},
        {4, 10, {1, 4, 20, 3}},
        {0, 100, {1, 0, 0, 0}},
    };
    // At full size 14 buttons need 14 * 24 + 13 * 5 = 401, so 401 just fits. In 260 they go to 20
    // wide and 3 apart: 11 take 250, 12 would take 273. Four in 100 share (100 - 9) / 4, rounded
    // down to 22. A width of 10 still gets one column of 20.
    for (const auto& each : cases) {
        SCOPED_TRACE(testing::Message() << each.buttons << " in " << each.width);
        const auto row = row_of(each.buttons);
        const ButtonArrangement got = row->arrange(each.width);
        EXPECT_EQ(got.columns, each.expected.columns);
        EXPECT_EQ(got.rows, each.expected.rows);
        EXPECT_EQ(got.cell_width, each.expected.cell_width);
        EXPECT_EQ(got.gap, each.expected.gap);
    }
    const auto row = row_of(14);
    row->setGeometry(QRect(0, 0, 260, 60));
    // Button 12 opens the second row; rows stand 5 apart also with tight columns.
    const QWidget* twelfth = row->itemAt(11)->widget();
    // The second row starts below one button and one gap: 24 + 5 = 29.
    EXPECT_EQ(twelfth->geometry(), QRect(0, 29, 20, 24));
    // Columns are tight here: 20 + 3 = 23.
    EXPECT_EQ(row->itemAt(1)->widget()->x(), 23);
    EXPECT_EQ(row->line_count(), 2);
    EXPECT_EQ(row->heightForWidth(260), 53);
    EXPECT_EQ(row->comfortable_width(), 14 * 24 + 13 * 5);
    EXPECT_EQ(row_of(0)->heightForWidth(100), 0);
}

TEST(ButtonRow, AHiddenPanelsNarrowPassesCountNoLines) {
    QWidget host;
    auto* row = new WrappingButtonRowLayout;
    host.setLayout(row);
    for (int i = 0; i < 4; ++i) {
        row->addWidget(new Sized(&host, {24, 24}, {20, 24}));
    }
    // Ten pixels would need four rows, but until the host is shown the pass counts as one line, so
    // the minimum height stays at 24 instead of growing to 111.
    row->setGeometry(QRect(0, 0, 10, 200));
    EXPECT_EQ(row->line_count(), 1) << "laid out before it is shown";
    EXPECT_EQ(row->minimumSize().height(), 24);
    host.show();
    row->setGeometry(QRect(0, 0, 10, 200));
    EXPECT_EQ(row->line_count(), 4);
    EXPECT_EQ(row->minimumSize().height(), 4 * 24 + 3 * 5);
}

}  // namespace
}  // namespace velmor::ui
