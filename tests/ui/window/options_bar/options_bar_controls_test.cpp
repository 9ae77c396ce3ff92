// The options bar's small controls on their own: the check box's size, the
// paint mode item data and the toolbar spin box.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include "support/qt_print.h"
#include "ui/dialogs/blend_mode_combo.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

// Checks helpers of the options bar without a main window: the size a check box asks for, the
// conversion between paint modes and combo item data, and a spin box's reaction to Escape. Each
// test builds just the widgets it needs, and only the Escape test shows a window, since it depends
// on keyboard focus.
TEST(OptionsBarControls, CheckGlyphBoxesAreTheirTextPlusTheBox) {
    QWidget parent;
    for (const char* text : {"Contiguous", "A", ""}) {
        CheckGlyphBox box(QString::fromLatin1(text), &parent);
        const int advance = QFontMetrics(box.font()).horizontalAdvance(QString::fromLatin1(text));
        EXPECT_EQ(box.sizeHint(), QSize(std::max(24, advance) + 34, 24)) << text;
    }
    // A literal size guards the formula above: one letter is narrower than the 24 pixel minimum,
    // so the width is 24 + 34 = 58.
    CheckGlyphBox one_letter(QStringLiteral("A"), &parent);
    EXPECT_EQ(one_letter.sizeHint(), QSize(58, 24));
}

TEST(OptionsBarControls, PaintModeItemsCarryTheirModeAsData) {
    struct Case {
        PaintMode mode;
        int data;
    };
    const Case cases[] = {
        {{PaintModeKind::blend, BlendMode::normal}, 1},
        {{PaintModeKind::blend, BlendMode::luminosity}, 15},
        {{PaintModeKind::behind, BlendMode::normal}, 1000},
        {{PaintModeKind::clear, BlendMode::normal}, 1001},
    };
    // Both directions are checked, so a mode survives the trip through its number. Behind and
    // Clear use 1000 and 1001, well away from the blend mode values.
    for (const Case& c : cases) {
        EXPECT_EQ(paint_mode_item_data(c.mode), c.data);
        EXPECT_EQ(paint_mode_from_item_data(c.data), c.mode) << c.data;
    }
    // Values outside the blend modes read as Normal.
    EXPECT_EQ(paint_mode_from_item_data(999), PaintMode{});
    EXPECT_EQ(paint_mode_from_item_data(-3), PaintMode{});

    QComboBox combo;
    add_paint_mode_items(&combo);
    QStringList texts;
    for (int index = 0; index < combo.count(); ++index) {
        texts.append(combo.itemText(index));
    }
    EXPECT_EQ(texts.mid(0, 4), (QStringList{"Normal", "Dissolve", "Behind", "Clear"}));
    EXPECT_EQ(combo.itemData(2).toInt(), 1000);
    // 25 modes in five groups behind four separators.
    EXPECT_EQ(combo.count(), 4 + 1 + 5 + 1 + 5 + 1 + 7 + 1 + 4 + 1 + 4);
    // Separators count as combo items, so the sum above is 29 modes plus five separators, 34
    // entries, and the last index is 33.
    EXPECT_EQ(combo.itemText(combo.count() - 1), QStringLiteral("Luminosity"));
}

TEST(OptionsBarControls, EscapePutsBackTheValueFromBeforeTheEdit) {
    QWidget parent;
    auto* spin = new QSpinBox(&parent);
    spin->setRange(0, 100);
    spin->setValue(40);
    configure_toolbar_spinbox(spin, 52);
    EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
    EXPECT_EQ(spin->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_GE(spin->minimumWidth(), 52);
    parent.show();
    parent.activateWindow();
    // Keyboard focus needs an active window, so the test stops here if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    spin->setFocus();
    QApplication::processEvents();
    spin->selectAll();
    QTest::keyClicks(spin, QStringLiteral("75"));
    // The typed value is already in effect before Escape, so the return to 40 is a real restore
    // and not an edit that never landed.
    EXPECT_EQ(spin->value(), 75);
    QTest::keyClick(spin, Qt::Key_Escape);
    EXPECT_EQ(spin->value(), 40);
}

}  // namespace
}  // namespace velmor::ui
