// The Healing Brush, Clone Stamp, Spot Healing, Patch and Content-Aware Move
// options in the real window: the controls each tool shows, what edits do to
// the canvas and the preferences file, the reading rules of the stored keys
// and the values a document opened later takes over.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>
#include <QMenu>
#include <QStatusBar>

#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/tools/clone_source_panel.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Drives the retouch controls of a real main window with synthetic key and mouse input, and
// compares the widgets, the active canvas and the raw text of the settings file. RetouchWindow
// builds the window from an optional settings seed, and its helpers let queued events run after an
// action so that the next expectation reads a settled state. CloneSourcePopup adds an open
// document, the Clone tool and the popup panel on top of that. Tests about stored keys pass them
// as a seed at construction, and tests about sharing open a second document and look at both
// canvases.
const QStringList kGroup{"healingDiffusionSpin",     "cloneAlignedCheck",
                         "cloneSourceOptionsButton", "patchModeCombo",
                         "patchTransparentCheck",    "retouchSampleLayersCombo",
                         "retouchIgnoreAdjustmentsCheck", "patchRemoveObjectButton"};

struct RetouchWindow {
    explicit RetouchWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    // Needs an open document, since the pointer is dereferenced here. The canvas is looked up on
    // every call, so after a second document opens the same expression answers for the new one.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    // Matches both the object name and the widget type among all descendants of the bar's content.
    // A control that was renamed or changed its class comes back as null.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    // Walks the registrations, not kGroup, so the names come out in the bar's own order and a
    // comparison with a list checks order as well as presence. isHidden() asks about the widget's
    // own state, so a hidden ancestor does not make a control count as hidden.
    [[nodiscard]] QStringList shown_group() {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            if (!entry.widget->isHidden() && kGroup.contains(entry.widget->objectName())) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }
    // Steps with the arrow keys because a combo box reports such a change as the user's, through
    // activated(), which setCurrentIndex() does not emit. Going from item 2 to item 0 presses Up
    // twice. The index must name an existing item that can be selected, as the loop ends only on
    // reaching it.
    void pick(const char* combo_name, int index) {
        auto* combo = control<QComboBox>(combo_name);
        // A fatal assertion leaves just this helper. The calling test goes on with its next line,
        // so the streamed name is what links later failures to the missing control.
        ASSERT_NE(combo, nullptr) << combo_name;
        combo->setFocus();
        while (combo->currentIndex() != index) {
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        }
        settle();
    }
    void click(const char* name) {
        // Looking for the common base class lets one helper press check boxes, push buttons and
        // tool buttons alike.
        auto* button = control<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
    }
    static void settle() {
        // Handling one event can post another, so a single turn may leave work in the queue.
        // Several rounds let such short chains finish before a test reads the result.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

TEST(RetouchOptions, EachToolShowsItsControlsInOrder) {
    RetouchWindow w;
    w.harness.add_blank_document(32, 32);
    const struct {
        CanvasTool tool;
        QStringList shown;
    } cases[] = {
        {CanvasTool::HealingBrush,
         {"healingDiffusionSpin", "cloneAlignedCheck", "cloneSourceOptionsButton", "retouchSampleLayersCombo",
          "retouchIgnoreAdjustmentsCheck"}},
        {CanvasTool::Clone,
         {"cloneAlignedCheck", "cloneSourceOptionsButton", "retouchSampleLayersCombo",
          "retouchIgnoreAdjustmentsCheck"}},
        {CanvasTool::SpotHealing, {"retouchSampleLayersCombo", "retouchIgnoreAdjustmentsCheck"}},
        {CanvasTool::Patch,
         {"patchModeCombo", "patchTransparentCheck", "retouchSampleLayersCombo", "retouchIgnoreAdjustmentsCheck",
          "patchRemoveObjectButton"}},
        {CanvasTool::ContentAwareMove, {"retouchSampleLayersCombo", "retouchIgnoreAdjustmentsCheck"}},
        {CanvasTool::Brush, {}},
    };
    // All cases share one window, so each one also checks that the previous tool's controls went
    // away. Moving from Patch to Content-Aware Move must drop patchModeCombo,
    // patchTransparentCheck and patchRemoveObjectButton, and the Brush at the end must leave
    // nothing of the group.
    for (const auto& c : cases) {
        w.choose(c.tool);
        EXPECT_EQ(w.shown_group(), c.shown) << static_cast<int>(c.tool);
    }
    auto* sample = w.control<QComboBox>("retouchSampleLayersCombo");
    // Other tests pick from this combo by position, 0 for the current layer and 1 for current and
    // below, so a changed item order would alter what they test.
    ASSERT_EQ(sample->count(), 3);
    EXPECT_EQ(sample->itemText(1), u"Current & Below");
    EXPECT_EQ(sample->itemData(1).toString(), u"currentAndBelow");
    // From here on the values are those of a window without seeded settings: All Layers, Source
    // and a diffusion of 5.
    EXPECT_EQ(sample->currentText(), u"All Layers");
    EXPECT_EQ(w.control<QComboBox>("patchModeCombo")->currentText(), u"Source");
    EXPECT_EQ(w.control<QSpinBox>("healingDiffusionSpin")->value(), 5);
}

TEST(RetouchOptions, EditsReachTheCanvasAndThePreferences) {
    RetouchWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::HealingBrush);
    auto* diffusion = w.control<QSpinBox>("healingDiffusionSpin");
    diffusion->setFocus();
    // Selecting the old text makes the typed 3 replace the starting 5 instead of joining it.
    // Return then commits the entry.
    diffusion->selectAll();
    QTest::keyClicks(diffusion, QStringLiteral("3"));
    QTest::keyClick(diffusion, Qt::Key_Return);
    EXPECT_EQ(w.canvas().healing_diffusion(), 3);
    // Aligned starts switched on and Ignore Adjustment Layers switched off, so one click on each
    // gives false for the first and true for the second.
    w.click("cloneAlignedCheck");
    EXPECT_FALSE(w.canvas().clone_aligned());
    w.click("retouchIgnoreAdjustmentsCheck");
    EXPECT_TRUE(w.canvas().retouch_ignore_adjustments());

    // Current Layer disables Ignore Adjustment Layers and keeps its state.
    auto* ignore = w.control<QCheckBox>("retouchIgnoreAdjustmentsCheck");
    w.pick("retouchSampleLayersCombo", 0);
    EXPECT_EQ(w.canvas().retouch_sample_layers(), SampleLayers::current);
    EXPECT_FALSE(ignore->isEnabled());
    EXPECT_TRUE(ignore->isChecked());
    const QByteArray bytes = w.harness.settings_bytes();
    // The newline at the end of each pattern closes the value, so healingDiffusion=3 cannot be met
    // by a stored 30. The sample choice is written under two keys that must agree: the token
    // current goes with a false retouchSampleAllLayers.
    for (const char* line : {"healingDiffusion=3\n", "cloneAligned=false\n", "retouchSampleLayers=current\n",
                             "retouchSampleAllLayers=false\n", "retouchIgnoreAdjustments=true\n"}) {
        EXPECT_TRUE(bytes.contains(line)) << line << "\n" << bytes.toStdString();
    }
    w.pick("retouchSampleLayersCombo", 1);
    EXPECT_EQ(w.canvas().retouch_sample_layers(), SampleLayers::current_and_below);
    EXPECT_TRUE(ignore->isEnabled());
    EXPECT_TRUE(ignore->isChecked());

    w.choose(CanvasTool::Patch);
    // One step down from Source. Destination carries the item data 1, which the end of this test
    // reads back.
    w.pick("patchModeCombo", 1);
    EXPECT_EQ(w.canvas().patch_tool_mode(), PatchToolMode::Destination);
    w.click("patchTransparentCheck");
    EXPECT_TRUE(w.canvas().patch_tool_transparent());
    // The patch options live as long as the window: no key stores them.
    EXPECT_FALSE(w.harness.settings_bytes().contains("patchMode"));
    EXPECT_FALSE(w.harness.settings_bytes().contains("patchTransparent"));
    QAction* remove = w.window().findChild<QAction*>(QStringLiteral("editRemoveObjectAction"));
    ASSERT_NE(remove, nullptr);
    // The spy has to exist before the click to see the signal. The button works through the
    // window's edit action, and a count of exactly 1 also rules out a second trigger from the same
    // click.
    QSignalSpy triggered(remove, &QAction::triggered);
    w.click("patchRemoveObjectButton");
    EXPECT_EQ(triggered.count(), 1);

    // A document opened later takes the values over.
    w.harness.add_blank_document(16, 16, QStringLiteral("Second"));
    RetouchWindow::settle();
    // canvas() now means the second document's canvas, which none of the edits above touched.
    // Whatever it holds beyond the defaults was handed over when it opened.
    EXPECT_EQ(w.canvas().healing_diffusion(), 3);
    EXPECT_FALSE(w.canvas().clone_aligned());
    EXPECT_EQ(w.canvas().retouch_sample_layers(), SampleLayers::current_and_below);
    EXPECT_TRUE(w.canvas().retouch_ignore_adjustments());
    EXPECT_EQ(w.canvas().patch_tool_mode(), PatchToolMode::Destination);
    EXPECT_TRUE(w.canvas().patch_tool_transparent());
    EXPECT_EQ(w.control<QComboBox>("patchModeCombo")->currentData().toInt(), 1);
    EXPECT_TRUE(w.control<QCheckBox>("patchTransparentCheck")->isChecked());
}

TEST(RetouchOptions, ThePatchControlsFollowTheActiveCanvas) {
    RetouchWindow w;
    w.harness.add_blank_document(16, 16, QStringLiteral("First"));
    RetouchWindow::settle();
    // Kept as a pointer because canvas() follows the active document and will mean the second one
    // shortly.
    CanvasWidget* first = w.window().active_canvas();
    w.harness.add_blank_document(16, 16, QStringLiteral("Second"));
    RetouchWindow::settle();
    CanvasWidget* second = w.window().active_canvas();
    // Were both pointers the same canvas, the later check that the first kept its mode would
    // contradict the change made to the second.
    ASSERT_NE(first, second);
    // A canvas changed behind the bar's back shows its own values at the next refresh.
    second->set_patch_tool_mode(PatchToolMode::Destination);
    second->set_patch_tool_transparent(true);
    // Choosing Patch brings the refresh that copies the active canvas into the controls. Nothing
    // was edited in the bar, so Destination can only have come from the canvas.
    w.choose(CanvasTool::Patch);
    EXPECT_EQ(w.control<QComboBox>("patchModeCombo")->currentText(), u"Destination");
    EXPECT_TRUE(w.control<QCheckBox>("patchTransparentCheck")->isChecked());
    // A value set directly on one canvas stays there; the other open document keeps its own mode.
    EXPECT_EQ(first->patch_tool_mode(), PatchToolMode::Source);
    // A mode no item carries shows the first item.
    second->set_patch_tool_mode(static_cast<PatchToolMode>(7));
    // Patch is already the current tool, so the refresh is asked for directly. With 7 on the
    // canvas the combo finds no matching item data and falls back to item 0 instead of going
    // blank.
    w.bar().refresh();
    EXPECT_EQ(w.control<QComboBox>("patchModeCombo")->currentText(), u"Source");
}

TEST(RetouchOptions, TheCloneOverlayReachesEveryCanvasAndThePreferences) {
    RetouchWindow w;
    w.harness.add_blank_document(16, 16, QStringLiteral("First"));
    w.harness.add_blank_document(16, 16, QStringLiteral("Second"));
    RetouchWindow::settle();
    const QList<CanvasWidget*> canvases = w.window().findChildren<CanvasWidget*>();
    // Without this check the loops below could pass over an empty list and prove nothing. The
    // search also finds the canvas of the document that is not active.
    ASSERT_GE(canvases.size(), 2);
    for (const CanvasWidget* canvas : canvases) {
        EXPECT_TRUE(canvas->clone_overlay_shown());
        EXPECT_EQ(canvas->clone_overlay_opacity(), 100);
    }
    // An opacity of 0 lies below the allowed range and is raised to 1, both on the canvases and in
    // the file.
    w.bar().apply_clone_overlay_settings(false, 0);
    // Applying the overlay values is followed by an explicit save, so the file is up to date when
    // its bytes are read.
    w.window().save_tool_settings();
    for (const CanvasWidget* canvas : canvases) {
        EXPECT_FALSE(canvas->clone_overlay_shown());
        EXPECT_EQ(canvas->clone_overlay_opacity(), 1);
    }
    const QByteArray bytes = w.harness.settings_bytes();
    EXPECT_TRUE(bytes.contains("cloneOverlay=false\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("cloneOverlayOpacity=1\n")) << bytes.toStdString();
    // The upper limit works the same way: 250 comes down to 100.
    w.bar().apply_clone_overlay_settings(true, 250);
    EXPECT_EQ(w.canvas().clone_overlay_opacity(), 100);
}

TEST(RetouchOptions, StoredCloneOverlayKeysAreReadByTheirRules) {
    const struct {
        // A default-built QVariant stands for a key that is absent from the settings.
        QVariant shown, opacity;
        bool shown_read;
        int opacity_read;
    } cases[] = {
        {QVariant(), QVariant(), true, 100},
        {"false", 40, false, 40},
        {"0", 0, false, 1},
        {"true", 500, true, 100},
        {"yes", "x", true, 1},
    };
    // Each case needs a window of its own, because the seed goes in at construction. Missing keys
    // give a shown overlay at 100. The texts false and 0 hide it, while yes counts as true. An
    // opacity of 40 stays, 0 becomes 1, 500 becomes 100, and the text x ends at 1 like a stored 0.
    for (const auto& c : cases) {
        RetouchWindow w([&c](QSettings& settings) {
            if (c.shown.isValid()) {
                settings.setValue(QStringLiteral("tools/cloneOverlay"), c.shown);
            }
            if (c.opacity.isValid()) {
                settings.setValue(QStringLiteral("tools/cloneOverlayOpacity"), c.opacity);
            }
        });
        w.harness.add_blank_document(16, 16);
        RetouchWindow::settle();
        EXPECT_EQ(w.canvas().clone_overlay_shown(), c.shown_read) << c.shown.toString().toStdString();
        EXPECT_EQ(w.canvas().clone_overlay_opacity(), c.opacity_read) << c.opacity.toString().toStdString();
    }
}

TEST(RetouchOptions, WithoutADocumentDiffusionIsKeptForTheNextCanvas) {
    RetouchWindow w;
    w.choose(CanvasTool::HealingBrush);
    // canvas() must not be called yet, as there is no document. The edit lands in the bar's own
    // settings, is not in the file at this point, and reaches the canvas once a document opens.
    w.control<QSpinBox>("healingDiffusionSpin")->setValue(2);
    EXPECT_EQ(w.bar().retouch_settings().healing_diffusion, 2);
    EXPECT_FALSE(w.harness.settings_bytes().contains("healingDiffusion="));
    w.harness.add_blank_document(16, 16);
    RetouchWindow::settle();
    EXPECT_EQ(w.canvas().healing_diffusion(), 2);
}

TEST(RetouchOptions, StoredKeysAreReadByTheirRules) {
    const struct {
        QVariant token, all, diffusion, aligned;
        SampleLayers sample;
        int diffusion_read;
        bool aligned_read;
    } cases[] = {
        {QVariant(), "false", 9, "false", SampleLayers::current, 7, false},
        {QVariant(), QVariant(), 0, QVariant(), SampleLayers::all, 1, true},
        // The canvas keeps the adjustment choice in its own switch.
        {"allNoAdjustments", "false", "x", "true", SampleLayers::all, 1, true},
        {"All", "true", 4, QVariant(), SampleLayers::all, 4, true},
        {"currentAndBelowNoAdjustments", QVariant(), 6, "0", SampleLayers::current_and_below, 6, false},
    };
    // Without a token the older style Boolean decides: false gives the current layer, and with
    // neither key the result is all layers. A known token wins over it, so allNoAdjustments
    // together with false still reads as all. Diffusion is held between 1 and 7: 9 becomes 7, 0
    // becomes 1, and the text x also gives 1.
    for (const auto& c : cases) {
        RetouchWindow w([&c](QSettings& settings) {
            const auto put = [&settings](const char* key, const QVariant& value) {
                // Writing an invalid value would still create the key. Skipping it keeps the key
                // absent, which is the case the row describes.
                if (value.isValid()) {
                    settings.setValue(QLatin1String(key), value);
                }
            };
            put("tools/retouchSampleLayers", c.token);
            put("tools/retouchSampleAllLayers", c.all);
            put("tools/healingDiffusion", c.diffusion);
            put("tools/cloneAligned", c.aligned);
        });
        w.harness.add_blank_document(16, 16);
        RetouchWindow::settle();
        EXPECT_EQ(w.canvas().retouch_sample_layers(), c.sample) << c.token.toString().toStdString();
        EXPECT_EQ(w.canvas().healing_diffusion(), c.diffusion_read) << c.diffusion.toString().toStdString();
        EXPECT_EQ(w.canvas().clone_aligned(), c.aligned_read);
        // The spin box must show the corrected number, not the stored one, so that bar and canvas
        // agree from the start.
        EXPECT_EQ(w.control<QSpinBox>("healingDiffusionSpin")->value(), c.diffusion_read);
    }
}

// The clone source button's popup: the panel it holds, refreshed from the canvas as the menu opens, and its edits.
struct CloneSourcePopup : RetouchWindow {
    // The document and the tool come first, so the lookups see the bar in its Clone state. Fatal
    // assertions cannot be used in a constructor, so a missing button leaves null pointers here
    // and the tests check them before use.
    CloneSourcePopup() {
        harness.add_blank_document(32, 32);
        choose(CanvasTool::Clone);
        button = control<QToolButton>("cloneSourceOptionsButton");
        menu = button != nullptr ? button->menu() : nullptr;
        panel = bar().clone_source_panel();
    }
    void open_menu() {
        // popup() returns at once, unlike exec(), so the test can go on clicking inside the open
        // menu.
        menu->popup(QPoint(10, 10));
        settle();
    }
    // A missing part is reported by name but does not stop the test, and the null pointer is still
    // returned to the caller.
    template <typename W>
    [[nodiscard]] W* part(const char* name) const {
        W* found = panel->findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void type_into(const char* name, const QString& text) {
        // The abstract base covers the whole-number and the decimal spin boxes of the panel with
        // one helper.
        auto* spin = part<QAbstractSpinBox>(name);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
        settle();
    }

    QToolButton* button = nullptr;
    QMenu* menu = nullptr;
    CloneSourcePanel* panel = nullptr;
};

TEST(CloneSourceOptions, TheButtonHoldsThePanelAndOpeningItShowsTheCanvas) {
    CloneSourcePopup w;
    ASSERT_NE(w.button, nullptr);
    ASSERT_NE(w.menu, nullptr);
    EXPECT_EQ(w.menu->objectName(), u"cloneSourceMenu");
    EXPECT_EQ(w.button->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(w.button->toolTip(), u"Clone source settings: sources, offset, scale, rotation, flip and overlay");
    ASSERT_NE(w.panel, nullptr);
    ASSERT_EQ(w.menu->actions().size(), 1);
    auto* action = qobject_cast<QWidgetAction*>(w.menu->actions().front());
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->defaultWidget(), w.panel);

    w.canvas().set_clone_source(QPoint(5, 6));
    w.canvas().set_clone_alignment_offset(QPoint(-3, 4));
    // Connected before the menu opens, so that a signal sent while the panel is being filled would
    // be counted. Such a signal would turn a mere display into an edit of the canvas.
    QSignalSpy picked(w.panel, &CloneSourcePanel::slot_picked);
    w.open_menu();
    const CloneSourcePanel::State& shown = w.panel->state();
    EXPECT_TRUE(shown.enabled);
    EXPECT_EQ(shown.active_slot, 0);
    EXPECT_TRUE(shown.slot_set[0]);
    EXPECT_EQ(shown.slot_point[0], QPoint(5, 6));
    EXPECT_EQ(shown.offset, QPoint(-3, 4));
    EXPECT_TRUE(shown.offset_set);
    EXPECT_TRUE(shown.aligned);
    EXPECT_TRUE(shown.transform_enabled);
    EXPECT_EQ(picked.count(), 0) << "a refresh sends nothing";
    w.menu->close();

    // Aligned and the Healing Brush reach the panel at once.
    w.click("cloneAlignedCheck");
    EXPECT_FALSE(w.panel->state().aligned);
    w.choose(CanvasTool::HealingBrush);
    EXPECT_FALSE(w.panel->state().transform_enabled);
}

TEST(CloneSourceOptions, ClearingTheActiveSlotClearsTheCanvasSourceAndAnotherSlotChangesNothing) {
    CloneSourcePopup w;
    ASSERT_NE(w.panel, nullptr);
    w.canvas().set_clone_source(QPoint(7, 8));
    w.open_menu();
    // Slots count from 0 and slot 0 is the active one. A request for slot 2 therefore must leave
    // the canvas source at (7, 8).
    emit w.panel->clear_source_requested(2);
    EXPECT_EQ(w.canvas().clone_source(), std::optional<QPoint>(QPoint(7, 8)));
    test::StatusMessages messages(w.window().statusBar());
    QTest::mouseClick(w.part<QPushButton>("cloneSourceClearButton"), Qt::LeftButton);
    RetouchWindow::settle();
    EXPECT_FALSE(w.canvas().clone_source().has_value());
    EXPECT_FALSE(w.panel->state().slot_set[0]);
    EXPECT_TRUE(messages.taken().contains(u"Clone source cleared"));
    w.menu->close();

    w.choose(CanvasTool::HealingBrush);
    w.canvas().set_clone_source(QPoint(1, 1));
    // The wording follows the current tool: the same call that reported a clone source before now
    // reports a healing source. The check after the second call relies on taken() emptying what it
    // returns.
    w.canvas().clear_clone_source();
    EXPECT_TRUE(messages.taken().contains(u"Healing source cleared"));
    w.canvas().clear_clone_source();
    EXPECT_TRUE(messages.taken().isEmpty()) << "nothing to clear says nothing";
}

TEST(CloneSourceOptions, SlotsOffsetTransformAndOverlayEditsAreKept) {
    CloneSourcePopup w;
    ASSERT_NE(w.panel, nullptr);
    w.canvas().set_clone_source(QPoint(3, 3));
    w.open_menu();
    QTest::mouseClick(w.panel->slot_button(2), Qt::LeftButton);
    RetouchWindow::settle();
    EXPECT_EQ(w.canvas().clone_source_slot(), 2);
    EXPECT_EQ(w.panel->state().active_slot, 2);
    EXPECT_FALSE(w.panel->state().slot_set[2]);
    EXPECT_TRUE(w.panel->state().slot_set[0]) << "the parked slot keeps its source";
    w.canvas().set_clone_source(QPoint(4, 4));  // the change notice refreshes the panel
    RetouchWindow::settle();
    EXPECT_TRUE(w.panel->state().slot_set[2]);

    w.type_into("cloneSourceOffsetXSpin", QStringLiteral("-12"));
    // Typing only the X part is enough to set an offset; the missing Y part counts as 0.
    EXPECT_EQ(w.canvas().clone_alignment_offset(), std::optional<QPoint>(QPoint(-12, 0)));
    EXPECT_EQ(w.panel->state().offset, QPoint(-12, 0));

    QTest::mouseClick(w.part<QToolButton>("cloneSourceFlipHorizontalButton"), Qt::LeftButton);
    w.type_into("cloneSourceRotationSpin", QStringLiteral("90"));
    RetouchWindow::settle();
    const CloneSourceTransform kept = w.canvas().clone_source_transform();
    EXPECT_TRUE(kept.flip_horizontal);
    EXPECT_DOUBLE_EQ(kept.rotation_degrees, 90.0);
    EXPECT_EQ(w.panel->state().transform, kept);
    // The flip and the rotation were made in slot 2, so slot 0 must still hold the default
    // transform.
    EXPECT_EQ(w.canvas().clone_source_slot_state(0).transform, CloneSourceTransform{}) << "per slot";

    QTest::mouseClick(w.part<QPushButton>("cloneSourceResetButton"), Qt::LeftButton);
    RetouchWindow::settle();
    EXPECT_EQ(w.canvas().clone_source_transform(), CloneSourceTransform{});

    QTest::mouseClick(w.part<QCheckBox>("cloneSourceOverlayCheck"), Qt::LeftButton);
    RetouchWindow::settle();
    EXPECT_FALSE(w.canvas().clone_overlay_shown());
    EXPECT_FALSE(w.panel->state().overlay_shown);
    w.menu->close();
    w.window().save_tool_settings();
    EXPECT_TRUE(w.harness.settings_bytes().contains("cloneOverlay=false\n"));
}

TEST(CloneSourceOptions, WithoutADocumentThePanelShowsOnlyTheOverlay) {
    RetouchWindow w;
    CloneSourcePanel* panel = w.bar().clone_source_panel();
    ASSERT_NE(panel, nullptr);
    // The overlay setting belongs to the window and not to a document, so its opacity of 40 shows
    // although the rest of the panel is disabled.
    w.bar().apply_clone_overlay_settings(true, 40);
    EXPECT_FALSE(panel->state().enabled);
    EXPECT_EQ(panel->state().overlay_opacity, 40);
    // The signal is emitted by hand because the panel is disabled here. Its handler has to cope
    // with there being no active canvas.
    emit panel->slot_picked(3);
    EXPECT_FALSE(panel->state().enabled) << "no canvas, no change";
}

}  // namespace
}  // namespace velmor::ui
