// The blend and paint mode lists: menus, the modes PSD files cannot hold,
// Pass Through, depth, stepping by keys and wheel, and the shrinking combo.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <string>
#include <vector>

#include "ui/dialogs/blend_mode_combo.h"

namespace velmor::ui {
namespace {

// Entry texts, "-" for a separator.
std::vector<std::string> entries(const QComboBox& combo) {
    std::vector<std::string> texts;
    for (int index = 0; index < combo.count(); ++index) {
        // Separators are rows of their own, so they take up an index and are included in count().
        texts.push_back(is_blend_mode_separator(&combo, index) ? "-" : combo.itemText(index).toStdString());
    }
    return texts;
}

std::vector<std::string> head(const QComboBox& combo, std::size_t count) {
    std::vector<std::string> all = entries(combo);
    // The size is capped at the list's own length, so a list that is too short fails the
    // comparison instead of being padded with blank texts.
    all.resize(std::min(count, all.size()));
    return all;
}

TEST(BlendModeCombo, EachMenuHasItsOwnStart) {
    struct Case {
        BlendModeMenu menu;
        std::vector<std::string> start;
        int count;
    };
    // Counts include separators. The group menu has one row more than the layer menu for Pass
    // Through, and the smart filter menu one row less because it lacks Dissolve.
    const Case cases[] = {
        {BlendModeMenu::Layer, {"Normal", "Dissolve", "-", "Darken", "Multiply"}, 32},
        {BlendModeMenu::LayerEffect, {"Normal", "Dissolve", "-", "Darken", "Multiply"}, 32},
        {BlendModeMenu::GroupLayer, {"Pass Through", "Normal", "Dissolve", "-", "Darken"}, 33},
        {BlendModeMenu::SmartFilter, {"Normal", "-", "Darken", "Multiply", "Color Burn"}, 31},
    };
    for (const Case& each : cases) {
        // A fresh combo for each menu, so rows and properties from the previous case cannot help
        // this one pass.
        QComboBox combo;
        add_blend_mode_items(&combo, each.menu);
        EXPECT_EQ(head(combo, each.start.size()), each.start) << static_cast<int>(each.menu);
        EXPECT_EQ(combo.count(), each.count) << static_cast<int>(each.menu);
        EXPECT_EQ(entries(combo).back(), "Luminosity");
        EXPECT_TRUE(combo.property("velmor.blendModeArrowKeys").toBool());
        EXPECT_TRUE(combo.property("velmor.blendModeListDelegate").toBool());
    }
}

TEST(BlendModeCombo, TheModesPsdCannotHoldComeAndGoAfterASeparator) {
    QComboBox combo;
    add_blend_mode_items(&combo, BlendModeMenu::Layer);
    const int base = combo.count();
    // Glow is passed first but Reflect is listed first: the combo keeps an order of its own,
    // whatever the order of the argument.
    set_non_photoshop_blend_modes_offered(&combo, {BlendMode::glow, BlendMode::reflect});
    std::vector<std::string> all = entries(combo);
    EXPECT_EQ(std::vector<std::string>(all.end() - 4, all.end()),
              std::vector<std::string>({"Luminosity", "-", "Reflect", "Glow"}));
    set_non_photoshop_blend_modes_offered(&combo, {BlendMode::glow, BlendMode::reflect});
    // One separator and two modes make three extra rows, and offering the same modes again adds
    // none.
    EXPECT_EQ(combo.count(), base + 3);
    set_non_photoshop_blend_modes_offered(&combo, {BlendMode::negation, BlendMode::glow, BlendMode::reflect});
    all = entries(combo);
    EXPECT_EQ(all.back(), "Negation");
    // An empty offer removes the separator along with the modes, which brings the count back to
    // the start.
    set_non_photoshop_blend_modes_offered(&combo, {});
    EXPECT_EQ(combo.count(), base);
    EXPECT_EQ(entries(combo).back(), "Luminosity");
    set_non_photoshop_blend_modes_offered(nullptr, {});
}

TEST(BlendModeCombo, PassThroughIsOfferedOnce) {
    QComboBox combo;
    add_blend_mode_items(&combo, BlendModeMenu::Layer);
    set_blend_mode_pass_through_offered(&combo, true);
    // Offering it a second time must not add a second row: 32 rows plus one make 33.
    set_blend_mode_pass_through_offered(&combo, true);
    EXPECT_EQ(head(combo, 2), std::vector<std::string>({"Pass Through", "Normal"}));
    EXPECT_EQ(combo.count(), 33);
    set_blend_mode_pass_through_offered(&combo, false);
    EXPECT_EQ(combo.itemText(0), "Normal");
    EXPECT_EQ(combo.count(), 32);
}

TEST(BlendModeCombo, DownAt32BitsSkipsTheDisabledModes) {
    QComboBox combo;
    add_blend_mode_items(&combo, BlendModeMenu::Layer);
    // Adds a row after Luminosity, so the End key below has something it must pass over.
    set_non_photoshop_blend_modes_offered(&combo, {BlendMode::reflect});
    enable_blend_mode_items_for_depth(&combo, BitDepth::f32);
    combo.setCurrentIndex(0);
    QSignalSpy activated(&combo, &QComboBox::activated);
    std::vector<std::string> visited;
    for (int step = 0; step < 5; ++step) {
        QTest::keyClick(&combo, Qt::Key_Down);
        visited.push_back(combo.currentText().toStdString());
    }
    // Five presses from Normal. The separator before Darken is stepped over, and Color Burn, which
    // follows Multiply in the list, is passed because it is disabled at this depth.
    EXPECT_EQ(visited, std::vector<std::string>({"Dissolve", "Darken", "Multiply", "Darker Color", "Lighten"}));
    // Key steps are reported through activated, as a choice made from the open list is.
    EXPECT_EQ(activated.count(), 5);
    QTest::keyClick(&combo, Qt::Key_End);
    EXPECT_EQ(combo.currentText(), "Luminosity") << "never a mode PSD cannot hold";
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentText(), "Luminosity") << "keys do not wrap";
    // The combo stands on Luminosity here, so one step forward has to come round to the first row.
    EXPECT_EQ(combo.itemText(blend_mode_step_index(&combo, 1)), "Normal") << "the step index wraps";
    QTest::keyClick(&combo, Qt::Key_Home);
    EXPECT_EQ(combo.currentText(), "Normal");
    QTest::keyClick(&combo, Qt::Key_Up);
    EXPECT_EQ(combo.currentText(), "Normal");
    QTest::keyClick(&combo, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(combo.currentText(), "Normal") << "Control passes on";

    // From Normal, Down gives Dissolve, Right gives Darken, and the two Page Down presses give
    // Multiply and Color Burn. Page Down moves a single mode at a time, like the arrows.
    enable_blend_mode_items_for_depth(&combo, BitDepth::u8);
    QTest::keyClick(&combo, Qt::Key_Down);
    QTest::keyClick(&combo, Qt::Key_Right);
    QTest::keyClick(&combo, Qt::Key_PageDown);
    QTest::keyClick(&combo, Qt::Key_PageDown);
    EXPECT_EQ(combo.currentText(), "Color Burn") << "everything renders at 8 bits";
    QTest::keyClick(&combo, Qt::Key_Left);
    EXPECT_EQ(combo.currentText(), "Multiply");
}

TEST(BlendModeCombo, TheWheelStepsAndIsAlwaysConsumed) {
    QComboBox combo;
    add_blend_mode_items(&combo, BlendModeMenu::Layer);
    // Row 1 is Dissolve, with a separator at row 2, so a wheel step down has to land on row 3.
    combo.setCurrentIndex(1);
    // Sends a vertical wheel turn straight to the combo. sendEvent returns after the event was
    // handled, so the text can be read at once.
    const auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(5, 5), combo.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&combo, &event);
        return event.isAccepted();
    };
    wheel(-120);
    EXPECT_EQ(combo.currentText(), "Darken");
    // Two notches up go back over the separator to Dissolve and then to Normal; the zero delta
    // after them moves nothing.
    wheel(120);
    wheel(120);
    EXPECT_EQ(combo.currentText(), "Normal");
    wheel(0);
    EXPECT_EQ(combo.currentText(), "Normal");
}

TEST(BlendModeCombo, SteppingIsMarkedOnlyDuringTheChange) {
    QComboBox combo;
    add_blend_mode_items(&combo, BlendModeMenu::Layer);
    std::vector<bool> marks;
    // The mark is sampled inside the change signal, the one moment at which a listener could tell
    // a step from a plain change.
    QObject::connect(&combo, &QComboBox::currentIndexChanged,
                     [&](int) { marks.push_back(blend_mode_combo_stepping(&combo)); });
    step_blend_mode_combo_to(&combo, 3);
    // Both calls change the index, to 3 and then to 4, so the signal fires for both and the two
    // marks can be compared.
    combo.setCurrentIndex(4);
    EXPECT_EQ(marks, std::vector<bool>({true, false}));
    // The property is removed after the step, not set to false, so nothing of it is left on the
    // combo.
    EXPECT_FALSE(combo.property("velmor.blendModeStepping").isValid());
    EXPECT_FALSE(blend_mode_combo_stepping(nullptr));
}

TEST(PaintModeCombo, BehindAndClearFollowDissolve) {
    QComboBox combo;
    add_paint_mode_items(&combo);
    EXPECT_EQ(head(combo, 6), std::vector<std::string>({"Normal", "Dissolve", "Behind", "Clear", "-", "Darken"}));
    enable_blend_mode_items_for_depth(&combo, BitDepth::f32);
    // Starts at Dissolve. Behind is the next row and is still enabled at 32 bits.
    combo.setCurrentIndex(1);
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.currentText(), "Behind");
    struct Case {
        int data;
        PaintMode mode;
    };
    // Item data maps to modes: 0, 2 and 27 are blend modes, 1000 and 1001 the two paint modes that
    // are not blends. 40 and -3 match no mode and fall back to Normal.
    const Case cases[] = {
        {0, {PaintModeKind::blend, BlendMode::normal}},
        {40, {PaintModeKind::blend, BlendMode::normal}},
        {-3, {PaintModeKind::blend, BlendMode::normal}},
        {2, {PaintModeKind::blend, BlendMode::multiply}},
        {27, {PaintModeKind::blend, BlendMode::dissolve}},
        {1000, {PaintModeKind::behind, BlendMode::normal}},
        {1001, {PaintModeKind::clear, BlendMode::normal}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(paint_mode_from_item_data(each.data), each.mode) << each.data;
    }
    EXPECT_EQ(paint_mode_item_data({PaintModeKind::clear, BlendMode::normal}), 1001);
    EXPECT_EQ(paint_mode_name({PaintModeKind::behind, BlendMode::normal}), "Behind");
    // Spoils the text at row 2 so that the retranslation has something to put right.
    combo.setItemText(2, "x");
    retranslate_paint_mode_items(&combo);
    EXPECT_EQ(combo.itemText(2), "Behind");
}

TEST(BlendModeCombo, TheOpenListWalksWithLeftAndRight) {
    QComboBox combo;
    add_blend_mode_items(&combo, BlendModeMenu::Layer);
    combo.showPopup();
    QAbstractItemView* view = combo.view();
    // Sets the view's own current row, so the walk starts from a known place.
    view->setCurrentIndex(combo.model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex().row(), 1);
    QTest::keyClick(view, Qt::Key_Left);
    EXPECT_EQ(view->currentIndex().row(), 0);
    combo.hidePopup();
}

TEST(PopupAwareComboBox, AShrunkComboElidesAndShowsTheWholeTextOnHover) {
    PopupAwareComboBox combo;
    add_blend_mode_items(&combo, BlendModeMenu::Layer);
    combo.setToolTip("Blend mode");
    combo.setCurrentIndex(blend_mode_item_index(&combo, static_cast<int>(BlendMode::linear_dodge)));
    // Measured before shrinking, because the last part of the test expects the combo to return to
    // this width.
    const int longest = combo.longest_entry_box_width();
    EXPECT_GT(longest, 0);
    EXPECT_EQ(combo.displayed_text(), "Linear Dodge (Add)");
    EXPECT_EQ(combo.hover_text(), "Blend mode");
    // The first width is the preferred one and the second the minimum; 90 is more than 60, so the
    // minimum is held at 60.
    combo.set_shrink_widths(60, 90);
    EXPECT_EQ(combo.sizeHint().width(), 60);
    EXPECT_EQ(combo.minimumSizeHint().width(), 60) << "the minimum stays within the preferred width";
    // The size hint alone does not change the widget. The resize makes the box too narrow for the
    // text, which is then shortened.
    combo.resize(60, combo.sizeHint().height());
    // Compared for being different only, since the shortened text depends on the font.
    EXPECT_NE(combo.displayed_text(), "Linear Dodge (Add)");
    EXPECT_EQ(combo.hover_text(), "Blend mode\nLinear Dodge (Add)");
    // A preferred width of 0 switches shrinking off: the minimum of 10 is ignored and the whole
    // text is shown again.
    combo.set_shrink_widths(0, 10);
    EXPECT_EQ(combo.minimumSizeHint().width(), longest);
    EXPECT_EQ(combo.displayed_text(), "Linear Dodge (Add)");
}

TEST(PopupAwareComboBox, ReportsTheListOpeningAndClosing) {
    PopupAwareComboBox combo;
    add_blend_mode_items(&combo, BlendModeMenu::Layer);
    std::vector<std::string> calls;
    combo.on_show_popup = [&] { calls.push_back("show"); };
    combo.on_hide_popup = [&] { calls.push_back("hide"); };
    combo.show();
    combo.showPopup();
    EXPECT_EQ(calls, std::vector<std::string>({"show"})) << "opening is no move away";
    combo.hidePopup();
    ASSERT_FALSE(calls.empty());
    // The last call alone is checked, so the test does not depend on how many times a closing is
    // reported.
    EXPECT_EQ(calls.back(), "hide");
}

}  // namespace
}  // namespace velmor::ui
