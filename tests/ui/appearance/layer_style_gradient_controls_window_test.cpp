// The shared gradient controls in a dialog of the real main window: loading
// edge values and reading them back, the form switch, presets through the
// popup, and stop editing with the strip, the fields, the buttons and the
// stop colour dialog (OK and Cancel).

#include "ui/appearance/layer_style_gradient_controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/appearance/gradient_stops_editor.h"
#include "ui/appearance/layer_style_page_kit.h"
#include "ui/appearance/layer_style_settings.h"
#include "ui/dialogs/color_picker.h"
#include "ui/presets/gradient_library.h"

namespace velmor::ui::layer_style_detail {
namespace {

// Location is a fraction of the strip, so 0.7 is what the location field shows as 70.
GradientColorStop color_stop(float location, RgbColor color,
                             GradientColorStopKind kind = GradientColorStopKind::color) {
    return {location, color, 0.5f, kind, 0.0f};
}

// Hosts the controls in a dialog under the main window. A test first adjusts context_, then calls
// build, then acts through widgets or callbacks and reads the outcome from controls_, reports_,
// forced_keys_ and restorations_.
class GradientControls : public ::testing::Test {
protected:
    GradientControls() {
        dialog_ = new QDialog(&harness_.window());
        dialog_->setObjectName(QStringLiteral("gradientControlsHost"));
        form_ = new QFormLayout(dialog_);
        context_.dialog = dialog_;
        context_.foreground = {10, 20, 30};
        context_.background = {200, 210, 220};
        context_.edits = std::make_shared<AppearanceEdits<LayerStyleSettings>>();
        // The context points at fixture members, so forced_keys_ and restored_ have to outlive its
        // use. Since restored_ is held by address, it can be given its function a few lines
        // further down.
        context_.forced_keys = &forced_keys_;
        context_.on_edits_restored = &restored_;
        context_.gradient_key = [](bool stroke) {
            return std::string(stroke ? "strokes.0.gradient" : "gradient_fills.0.gradient");
        };
        restored_ = [this] { ++restorations_; };
    }
    // The controls' connections end with the dialog, which goes first.
    ~GradientControls() override { delete dialog_; }
    // Settings such as report_forced_keys belong in context_ before this call. The reporting
    // callback is attached once the controls exist, and the dialog must be on screen because the
    // tests read isVisible and send real mouse and key events. A failed ASSERT here leaves this
    // helper but does not stop the calling test.
    void build(const LayerStyleGradient& gradient, GradientLibrary* library = nullptr) {
        context_.gradient_library = library;
        controls_ = make_gradient_controls(context_, form_, dialog_, QStringLiteral("layerStyleGradient"), gradient,
                                           QStringLiteral("Choose Gradient Stop Color"), false);
        controls_->on_changed = [this](bool final) { reports_.push_back(final); };
        dialog_->resize(560, 760);
        dialog_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_));
    }
    // Looks a widget up by the object name prefix given to make_gradient_controls, and gives null
    // when the name or the type does not match.
    template <typename T>
    T* child(const char* suffix) {
        return dialog_->findChild<T*>(QStringLiteral("layerStyleGradient") + QLatin1String(suffix));
    }
    // Sends a mouse click through the widget, so a disabled button does not react; the test of the
    // two-stop minimum relies on this.
    void click(const char* suffix) { QTest::mouseClick(child<QPushButton>(suffix), Qt::LeftButton); }

    // Declared first and so destroyed last, which keeps the main window alive while the other
    // members go.
    test::WindowHarness harness_;
    QDialog* dialog_ = nullptr;
    QFormLayout* form_ = nullptr;
    LayerStyleGradientContext context_;
    std::vector<std::string> forced_keys_;
    std::function<void()> restored_;
    int restorations_ = 0;
    std::unique_ptr<LayerStyleGradientControls> controls_;
    // One entry per on_changed call, in order: false for a live change still in progress, true for
    // a finished one.
    std::vector<bool> reports_;
};

// Loads values outside what the widgets can hold and checks both what is shown and what value()
// gives back. Out-of-range numbers are clamped, unknown choices fall back to a default, and the
// name passes through untouched.
TEST_F(GradientControls, EdgeValuesShowAndReturnAsTheFieldsAllow) {
    LayerStyleGradient g = default_layer_style_gradient();
    g.definition.name = "Kept name";
    // The angle is clamped, not wrapped: 270 becomes 180, not -90.
    g.angle_degrees = 270.0f;
    // 1000 of 4096 is 24.4 percent, shown as 24; 24 percent of 4096 is 983.04, read back as 983.
    // Loading and reading is therefore lossy even for a value in range.
    g.definition.smoothness = 1000;
    // Above the largest int, which is as far as a QSpinBox can count, so the seed comes back as
    // 2147483647.
    g.definition.noise.seed = 4000000000U;
    g.definition.noise.roughness = 4096;
    // The first channel has its minimum above its maximum; the minimum gives way and drops from 80
    // to 30.
    g.definition.noise.minimum = {80, 0, 0, 0};
    g.definition.noise.maximum = {30, 100, 100, 100};
    // A factor of 12 would be 1200 percent; the field stops at 1000, which reads back as 10.
    g.scale = 12.0f;
    g.offset_x_percent = -250.0f;
    g.interpolation = static_cast<GradientInterpolationMethod>(9);
    g.type = LayerStyleGradientType::shape_burst;  // not offered: the first item
    build(g);
    // Filling the widgets must not count as an edit by the user.
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(controls_->angle_spin->value(), 180);
    EXPECT_EQ(controls_->smoothness_spin->value(), 24);
    EXPECT_EQ(controls_->seed_spin->value(), 2147483647);
    EXPECT_EQ(controls_->scale_spin->value(), 1000);
    EXPECT_EQ(controls_->channel_minimum_spins[0]->value(), 30);
    EXPECT_EQ(controls_->channel_maximum_spins[0]->value(), 30);
    const LayerStyleGradient back = controls_->value();
    EXPECT_EQ(back.angle_degrees, 180.0f);
    EXPECT_EQ(back.definition.smoothness, 983);
    EXPECT_EQ(back.definition.noise.seed, 2147483647U);
    EXPECT_EQ(back.definition.noise.roughness, 4096);
    EXPECT_EQ(back.scale, 10.0f);
    EXPECT_EQ(back.offset_x_percent, -100.0f);
    EXPECT_EQ(back.interpolation, GradientInterpolationMethod::classic);
    EXPECT_EQ(back.type, LayerStyleGradientType::linear);
    EXPECT_EQ(back.definition.name, "Kept name");
}

TEST_F(GradientControls, ValueSortsStopsStablyAndTheWorkingListKeepsItsOrder) {
    LayerStyleGradient g = default_layer_style_gradient();
    // The two stops at 0.2 keep their relative order when sorted, so {2, 2, 2} comes before {3, 3,
    // 3}, and the stop at 0.8 moves from first to last.
    g.definition.color_stops = {color_stop(0.8f, {1, 1, 1}), color_stop(0.2f, {2, 2, 2}), color_stop(0.2f, {3, 3, 3})};
    g.definition.alpha_stops = {};
    build(g);
    const LayerStyleGradient back = controls_->value();
    ASSERT_EQ(back.definition.color_stops.size(), 3U);
    EXPECT_EQ(back.definition.color_stops[0].color, (RgbColor{2, 2, 2}));
    EXPECT_EQ(back.definition.color_stops[1].color, (RgbColor{3, 3, 3}));
    EXPECT_EQ(back.definition.color_stops[2].color, (RgbColor{1, 1, 1}));
    // Sorting happens on the returned copy. The working list must keep its order because the
    // selection is an index into it.
    EXPECT_EQ(controls_->color_stops[0].color, (RgbColor{1, 1, 1}));
    // An empty opacity list becomes the default two stops.
    EXPECT_EQ(back.definition.alpha_stops.size(), 2U);
    EXPECT_EQ(controls_->stops_editor->stops().size(), 3U);
}

TEST_F(GradientControls, NoiseHidesTheStopRowsUntilSolidIsPickedAgain) {
    LayerStyleGradient g = default_layer_style_gradient();
    g.definition.form = GradientForm::noise;
    build(g);
    EXPECT_FALSE(controls_->stops_row->isVisible());
    EXPECT_FALSE(controls_->selected_stop_row->isVisible());
    EXPECT_FALSE(controls_->smoothness_spin->isVisible());
    EXPECT_TRUE(controls_->noise_panel->isVisible());
    // The label beside the stops row stays on screen although the row itself is hidden.
    EXPECT_TRUE(form_->labelForField(controls_->stops_row)->isVisible());
    // Item 0 is the solid form. Switching is a finished change and reports true once.
    controls_->form_combo->setCurrentIndex(0);
    EXPECT_TRUE(controls_->stops_row->isVisible());
    EXPECT_TRUE(controls_->smoothness_spin->isVisible());
    EXPECT_FALSE(controls_->noise_panel->isVisible());
    EXPECT_EQ(reports_, (std::vector<bool>{true}));
}

TEST_F(GradientControls, APresetTakesTheContextColoursAndKeepsTheGeometry) {
    QTemporaryDir folder;
    GradientLibrary library(folder.path());
    GradientDefinition preset;
    preset.name = "Duo";
    // Both stops carry black on purpose: their kinds refer to the foreground and background, so
    // black in the result would mean that the context colours were not looked up.
    preset.color_stops = {color_stop(0.0f, {0, 0, 0}, GradientColorStopKind::foreground),
                          color_stop(1.0f, {0, 0, 0}, GradientColorStopKind::background)};
    preset.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 0.5f, 0.5f}};
    // The entry's title differs from the definition's own name. The popup lists the title with its
    // tags as plain text, while the applied gradient takes the name Duo.
    ASSERT_FALSE(library.add_gradient(QStringLiteral("<b>Duo</b>"), preset, QString()).isEmpty());
    LayerStyleGradient g = default_layer_style_gradient();
    g.angle_degrees = 33.0f;
    g.scale = 1.5f;
    context_.report_forced_keys = true;
    build(g, &library);
    test::DialogAnswerer answers;
    // Registered before the click, since the popup has to find its answer waiting once it opens.
    answers.expect(QStringLiteral("layerStyleGradientPresetButtonPopup"), [](QWidget& popup) {
        auto* tree = popup.findChild<QTreeWidget*>(QStringLiteral("layerStyleGradientPresetButtonTree"));
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("<b>Duo</b>"));
        emit tree->itemClicked(tree->topLevelItem(0), 0);
    });
    click("PresetButton");
    // The answer runs from a timer after it is taken off the list.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return answers.all_answered() &&
               test::DialogAnswerer::find_visible(QStringLiteral("layerStyleGradientPresetButtonPopup")) == nullptr;
    }));
    const LayerStyleGradient back = controls_->value();
    EXPECT_EQ(back.definition.name, "Duo");
    ASSERT_EQ(back.definition.color_stops.size(), 2U);
    EXPECT_EQ(back.definition.color_stops[0].color, (RgbColor{10, 20, 30}));
    EXPECT_EQ(back.definition.color_stops[1].color, (RgbColor{200, 210, 220}));
    // Applying a preset turns the stop into a fixed colour, so it no longer refers to the
    // background.
    EXPECT_EQ(back.definition.color_stops[1].kind, GradientColorStopKind::color);
    EXPECT_EQ(back.definition.alpha_stops[1].opacity, 0.5f);
    EXPECT_EQ(back.angle_degrees, 33.0f);
    EXPECT_EQ(back.scale, 1.5f);
    EXPECT_EQ(reports_, (std::vector<bool>{true}));
    // The key is the one gradient_key gives for false, the fill path and not the stroke path.
    EXPECT_EQ(forced_keys_, (std::vector<std::string>{"gradient_fills.0.gradient"}));
}

TEST_F(GradientControls, TheManagerAnswersAnEntryThatIsAppliedLikeAPreset) {
    QTemporaryDir folder;
    GradientLibrary library(folder.path());
    GradientDefinition preset;
    preset.name = "Managed";
    preset.color_stops = {color_stop(0.0f, {5, 6, 7}), color_stop(1.0f, {8, 9, 10})};
    preset.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 1.0f, 0.5f}};
    ASSERT_FALSE(library.add_gradient(QStringLiteral("Managed"), preset, QString()).isEmpty());
    build(default_layer_style_gradient(), &library);
    test::DialogAnswerer answers;
    // The answers are chained: pressing Manage in the popup opens the manager, which the second
    // answer then handles.
    answers.expect(QStringLiteral("layerStyleGradientPresetButtonPopup"), [](QWidget& popup) {
        popup.findChild<QPushButton*>(QStringLiteral("layerStyleGradientPresetButtonManageButton"))->click();
    });
    answers.expect(QStringLiteral("gradientManagerDialog"), [](QWidget& dialog) {
        auto* tree = dialog.findChild<QTreeWidget*>(QStringLiteral("gradientManagerTree"));
        // The search is recursive because the entry may sit below a folder row. The first match is
        // taken without a check, so the title must exist in the library.
        QTreeWidgetItem* managed = tree->findItems(QStringLiteral("Managed"), Qt::MatchExactly | Qt::MatchRecursive)[0];
        tree->setCurrentItem(managed);
        dialog.findChild<QPushButton*>(QStringLiteral("gradientManagerUseButton"))->click();
    });
    click("PresetButton");
    // Waits for the applied name itself, as the gradient arrives after both windows have been
    // dealt with.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controls_->value().definition.name == "Managed"; }));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(controls_->value().definition.color_stops[1].color, (RgbColor{8, 9, 10}));
    EXPECT_EQ(reports_, (std::vector<bool>{true}));
}

TEST_F(GradientControls, WithoutALibraryThePresetButtonIsOff) {
    build(default_layer_style_gradient());
    EXPECT_FALSE(child<QPushButton>("PresetButton")->isEnabled());
}

TEST_F(GradientControls, StopButtonsAddCopiesAndNeverGoBelowTwo) {
    LayerStyleGradient g = default_layer_style_gradient();
    g.definition.color_stops = {color_stop(0.0f, {0, 0, 0}), color_stop(0.95f, {9, 8, 7})};
    build(g);
    EXPECT_FALSE(controls_->remove_stop_button->isEnabled());
    // Calls the strip's callback directly, which selects the second stop as a click on the strip
    // would.
    controls_->stops_editor->on_current_row_changed(1);
    click("AddStopButton");
    ASSERT_EQ(controls_->color_stops.size(), 3U);
    // A new stop copies the selected one and is placed 0.1 further on: 0.95 would give 1.05, which
    // is held at 1.
    EXPECT_EQ(controls_->color_stops[2].location, 1.0f);
    EXPECT_EQ(controls_->color_stops[2].color, (RgbColor{9, 8, 7}));
    // The copy is appended and becomes the selection, so the remove button below takes it away
    // again and the selection falls back to 1.
    EXPECT_EQ(controls_->current_color_stop, 2);
    EXPECT_TRUE(controls_->remove_stop_button->isEnabled());
    click("RemoveStopButton");
    EXPECT_EQ(controls_->color_stops.size(), 2U);
    EXPECT_EQ(controls_->current_color_stop, 1);
    EXPECT_FALSE(controls_->remove_stop_button->isEnabled());
    // The button is disabled at two stops, so this click changes nothing and adds no report.
    click("RemoveStopButton");
    EXPECT_EQ(controls_->color_stops.size(), 2U);
    // With an opacity stop selected an opacity stop is added.
    controls_->stops_editor->on_current_opacity_row_changed(0);
    EXPECT_TRUE(controls_->opacity_spin->isVisible());
    EXPECT_FALSE(controls_->hex_edit->isVisible());
    click("AddStopButton");
    EXPECT_EQ(controls_->opacity_stops.size(), 3U);
    // The first opacity stop sits at 0, so its copy lands at 0.1.
    EXPECT_FLOAT_EQ(controls_->opacity_stops[2].location, 0.1f);
    // Two adds and one remove; changing the selection and clicking the disabled button report
    // nothing.
    EXPECT_EQ(reports_, (std::vector<bool>{true, true, true}));
    // A stop the strip adds below 0 lands at 0 with midpoint 0.5.
    GradientStop proposed;
    proposed.location = -0.5f;
    proposed.midpoint = 0.2f;
    // The callback returns the index of the new stop in the working list. It is 2 although the
    // stop lies at location 0, because additions go to the end.
    EXPECT_EQ(controls_->stops_editor->on_stop_added(proposed), 2);
    EXPECT_EQ(controls_->color_stops[2].location, 0.0f);
    EXPECT_EQ(controls_->color_stops[2].midpoint, 0.5f);
}

TEST_F(GradientControls, DraggingOnTheStripMovesAndRemovesThroughTheControls) {
    LayerStyleGradient g = default_layer_style_gradient();
    // Three stops, so that one can be dragged off without going below the minimum of two.
    g.definition.color_stops = {color_stop(0.0f, {0, 0, 0}), color_stop(0.5f, {100, 0, 0}),
                                color_stop(1.0f, {255, 255, 255})};
    build(g);
    GradientStopsEditorWidget* strip = controls_->stops_editor;
    const QPoint start(strip->x_from_position(0.5), 78);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, start);
    const auto move = [&](QPoint at) {
        // Built by hand so that the event carries the left button as held, which makes it a drag
        // and not a hover. sendEvent delivers it at once, so the checks can follow directly.
        QMouseEvent event(QEvent::MouseMove, QPointF(at), strip->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(strip, &event);
    };
    move(QPoint(strip->x_from_position(0.7), 78));
    EXPECT_FLOAT_EQ(controls_->color_stops[1].location, 0.7f);
    EXPECT_EQ(controls_->location_spin->value(), 70);
    // Moving far below the strip while the button is held is the gesture that removes the stop.
    move(QPoint(strip->x_from_position(0.7), 200));
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(strip->x_from_position(0.7), 200));
    EXPECT_EQ(controls_->color_stops.size(), 2U);
    // The move along the strip reports false; dragging off and releasing add a single true between
    // them.
    EXPECT_EQ(reports_, (std::vector<bool>{false, true}));
}

TEST_F(GradientControls, HexEntryTakesSixDigitsAndRestoresNonsense) {
    context_.report_forced_keys = true;
    build(default_layer_style_gradient());
    QLineEdit* hex = controls_->hex_edit;
    EXPECT_EQ(hex->text(), QStringLiteral("#FFFFFF"));
    hex->setFocus();
    hex->selectAll();
    // Typed without the leading # and in lower case; the field accepts both and rewrites the text
    // as #00FF80, where 80 in hex is 128.
    QTest::keyClicks(hex, QStringLiteral("00ff80"));
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(controls_->color_stops[0].color, (RgbColor{0, 255, 128}));
    EXPECT_EQ(hex->text(), QStringLiteral("#00FF80"));
    EXPECT_EQ(forced_keys_, (std::vector<std::string>{"gradient_fills.0.gradient"}));
    hex->selectAll();
    // Unreadable text puts the last good colour back into the field, with no further report.
    QTest::keyClicks(hex, QStringLiteral("zz"));
    QTest::keyClick(hex, Qt::Key_Return);
    EXPECT_EQ(hex->text(), QStringLiteral("#00FF80"));
    EXPECT_EQ(reports_, (std::vector<bool>{true}));
}

TEST_F(GradientControls, TheStopColourDialogAppliesOnOkAndRestoresOnCancel) {
    build(default_layer_style_gradient());
    // An edit made before the dialog opens, which Cancel has to leave in place.
    context_.edits->append({"before", {}});
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(0, 0, 255));
        // The picker's colour reaches the stop while the dialog is still open, before OK or
        // Cancel.
        EXPECT_EQ(controls_->color_stops[0].color, (RgbColor{0, 0, 255}));
        // Stands for an edit recorded during the live preview. Cancel must cut the list back to
        // its length at opening, dropping this entry and calling on_edits_restored once.
        context_.edits->append({"live", {}});
        static_cast<QDialog&>(dialog).reject();
    });
    click("StopSwatchButton");
    // Checked straight after the click without waiting: the dialog has to be finished by the time
    // the click returns.
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(controls_->color_stops[0].color, (RgbColor{255, 255, 255}));
    ASSERT_EQ(context_.edits->items.size(), 1U);
    EXPECT_EQ(context_.edits->items[0].key, "before");
    EXPECT_EQ(restorations_, 1);
    // Live colours report false, the answer true.
    ASSERT_GE(reports_.size(), 2U);
    EXPECT_FALSE(reports_.front());
    EXPECT_TRUE(reports_.back());
    reports_.clear();
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(0, 128, 0));
        static_cast<QDialog&>(dialog).accept();
    });
    click("StopSwatchButton");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(controls_->color_stops[0].color, (RgbColor{0, 128, 0}));
    ASSERT_GE(reports_.size(), 2U);
    EXPECT_FALSE(reports_.front());
    EXPECT_TRUE(reports_.back());
    // -1 means that no stop is being edited by a colour dialog.
    EXPECT_EQ(controls_->picker_stop, -1);
}

TEST_F(GradientControls, SelectingAnotherStopClosesTheDialogKeepingItsColour) {
    build(default_layer_style_gradient());
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        dialog.findChild<VelmorColorPicker*>()->setCurrentColor(QColor(50, 60, 70));
        // The handler neither accepts nor rejects. Changing the selection has to close the dialog
        // by itself, or the click below would not return, and the live colour stays as it would
        // after OK.
        controls_->stops_editor->on_current_opacity_row_changed(1);
    });
    click("StopSwatchButton");
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(controls_->color_stops[0].color, (RgbColor{50, 60, 70}));
    EXPECT_EQ(controls_->current_opacity_stop, 1);
    EXPECT_EQ(controls_->picker_stop, -1);
}

TEST_F(GradientControls, AFocusOutAfterTheControlsAreGoneReachesNothing) {
    LayerStyleGradient g;
    g.definition.color_stops = {color_stop(0.0f, {0, 0, 0}), color_stop(1.0f, {9, 8, 7})};
    build(g);
    // Fetched from the dialog and not through controls_, because the field is still used after
    // controls_ has been reset.
    QLineEdit* hex = child<QLineEdit>("StopHexEdit");
    ASSERT_NE(hex, nullptr);
    hex->setFocus();
    // Without real focus, clearFocus further down would send no focus-out event and the test would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([hex] { return hex->hasFocus(); }, 5000));
    hex->selectAll();
    // Left uncommitted, with no Return, so that leaving the field is what would normally apply it.
    QTest::keyClicks(hex, "ff0000");
    auto* editor = child<GradientStopsEditorWidget>("StopsEditor");
    ASSERT_NE(editor, nullptr);
    const std::size_t reports = reports_.size();
    // Reverses the fixture's usual order, in which the dialog goes first. The widgets belong to
    // the dialog and survive this.
    controls_.reset();
    // The strip outlives the controls, so its callbacks must be empty or a later drag would call
    // into a destroyed object.
    EXPECT_FALSE(editor->on_stop_moved);
    EXPECT_FALSE(editor->on_stop_added);
    // The field loses focus with its widgets still standing, as when the
    // dialog is taken apart after its controls.
    hex->clearFocus();
    QApplication::processEvents();
    // QLineEdit signals the end of editing on focus loss; an unchanged count shows that nothing
    // was still connected to report it.
    EXPECT_EQ(reports_.size(), reports);
}

}  // namespace
}  // namespace velmor::ui::layer_style_detail
