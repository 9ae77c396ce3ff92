// Combo boxes as wide as their entries, popups kept on the screen and placed
// under their controls.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QScreen>
#include <QTest>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

// The screen without the parts the desktop reserves, such as a task bar. Expected positions are
// derived from it because its origin need not be (0, 0).
[[nodiscard]] QRect available_area() { return QGuiApplication::primaryScreen()->availableGeometry(); }

TEST(ComboFitting, TheBoxIsAsWideAsItsWidestEntryOrExtraText) {
    QWidget window;
    auto* box = new QComboBox(&window);
    box->addItems({QStringLiteral("Normal"), QStringLiteral("Multiply")});
    // These two settings ask for room for about two characters, so a box that followed them would
    // be too narrow. The fit has to take its width from the entries instead.
    box->setMinimumContentsLength(2);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fit_combo_to_entries(*box);
    EXPECT_TRUE(box->property(kEntryFitBoxProperty).toBool());
    EXPECT_TRUE(box->property(kEntryFitPopupProperty).toBool());
    const int fitted = box->minimumWidth();
    const int room = combo_box_text_room(*box, fitted);
    EXPECT_GE(room, combo_box_entry_width(*box, 1));
    EXPECT_EQ(combo_box_entry_width(*box, 1), QFontMetrics(box->font()).horizontalAdvance(QStringLiteral("Multiply")));

    const QString long_text = QStringLiteral("Linear Light Through A Much Longer Name");
    // No second fit call is made before the width is read: a fitted box widens by itself when an
    // entry is added.
    box->addItem(long_text);
    const int widened = box->minimumWidth();
    EXPECT_GT(widened, fitted);
    EXPECT_GE(combo_box_text_room(*box, widened), combo_box_entry_width(*box, 2));

    const QString extra = long_text + QStringLiteral(" And Beyond It");
    // The extra text is not an entry, yet the box must have room for it, as for a text shown in
    // place of the current one.
    fit_combo_to_entries(*box, {extra});
    EXPECT_GE(combo_box_text_room(*box, box->minimumWidth()),
              QFontMetrics(box->font()).horizontalAdvance(extra));
    box->resize(box->minimumWidth(), box->height());
    // A width of -1 stands for the box's current width.
    EXPECT_EQ(combo_box_text_room(*box, -1), combo_box_text_room(*box, box->width()));

    QComboBox empty;
    fit_combo_to_entries(empty);
    // With no entries to measure, the minimum falls back to the size hint.
    EXPECT_EQ(empty.minimumWidth(), empty.sizeHint().width());
    // The box has three entries by now, so row 99 is out of range and measures 0 rather than
    // failing.
    EXPECT_EQ(combo_list_entry_width(*box, 99), 0);
    EXPECT_GT(combo_list_entry_width(*box, 2), QFontMetrics(box->font()).horizontalAdvance(long_text) - 1);
}

TEST(ComboFitting, ScrollingListsAreSetUpOnce) {
    QComboBox box;
    use_scrolling_list_popup(box, 8);
    // A repeated call updates the number of visible rows but must not append the style rule a
    // second time.
    use_scrolling_list_popup(box, 12);
    EXPECT_TRUE(uses_scrolling_list_popup(box));
    EXPECT_EQ(box.maxVisibleItems(), 12);
    EXPECT_EQ(box.styleSheet().count(QStringLiteral("combobox-popup: 0;")), 1);
    QComboBox plain;
    EXPECT_FALSE(uses_scrolling_list_popup(plain));
}

TEST(ComboFitting, PopupsStayInsideTheAvailableArea) {
    const QRect area = available_area();
    QWidget window;
    window.setGeometry(area.left() + 10, area.top() + area.height() / 3, 200, 40);
    auto* box = new QComboBox(&window);
    box->setGeometry(0, 0, 120, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Measured from the shown box, since the window system may not have put the window exactly
    // where it was asked to.
    const int top = box->mapToGlobal(QPoint(0, 0)).y();
    // Inclusive, like QRect::bottom(). With an area from y 0 to 1079 and a 24 pixel box at 360,
    // bottom is 383, so 360 rows are free above and 1079 - 383 = 696 below.
    const int bottom = top + box->height() - 1;
    const int above = top - area.top();
    const int below = area.bottom() - bottom;

    QFrame popup(nullptr, Qt::Popup);
    // Taller than both spaces: it fills the larger one.
    popup.setGeometry(area.left() - 50, top, area.width() + 100, area.height() + 100);
    fit_combo_popup_to_screen(*box, popup);
    EXPECT_EQ(popup.geometry().left(), area.left());
    EXPECT_EQ(popup.geometry().width(), area.width());
    // Both outcomes are covered because the final window position decides which side is larger. On
    // either side the popup touches the box without covering it.
    if (above > below) {
        EXPECT_EQ(popup.geometry().top(), area.top());
        EXPECT_EQ(popup.geometry().height(), above);
    } else {
        EXPECT_EQ(popup.geometry().top(), bottom + 1);
        EXPECT_EQ(popup.geometry().height(), below);
    }
    // One that fits below goes directly under the box.
    popup.setGeometry(area.right() - 20, top, 100, 50);
    fit_combo_popup_to_screen(*box, popup);
    // right() is the last column inside the area, so a popup 100 wide starts at right - 99. Its
    // size is kept and it is merely shifted left.
    EXPECT_EQ(popup.geometry(), QRect(area.right() - 99, bottom + 1, 100, 50));

    // Under an anchor at the bottom edge the popup goes above it, not past the top.
    QWidget low;
    // Leaves 11 free rows under the anchor, too few for the 100 pixel popup, whose top therefore
    // lands 100 above the anchor's top.
    low.setGeometry(area.left() + 10, area.bottom() - 30, 100, 20);
    low.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&low));
    QFrame tall(nullptr, Qt::Popup);
    tall.resize(80, 100);
    position_popup_below(low, tall);
    EXPECT_EQ(tall.pos(), QPoint(low.mapToGlobal(QPoint(0, 0)).x(), low.mapToGlobal(QPoint(0, 0)).y() - 100));
    // Twice the area's height fits on neither side, so the top edge is held at the area's top and
    // the lower part runs off the screen.
    tall.resize(80, area.height() * 2);
    position_popup_below(low, tall);
    EXPECT_EQ(tall.pos().y(), area.top());
    QFrame small(nullptr, Qt::Popup);
    small.resize(40, 20);
    position_popup_below(*box, small);
    EXPECT_EQ(small.pos(), box->mapToGlobal(QPoint(0, box->height())));
    // Nothing is asserted about the cursor; the call just has to return normally.
    refresh_cursor_under_pointer();
}

}  // namespace
}  // namespace velmor::ui
