// The selection tools in the options bar of the real window: which controls
// each tool shows, one mode, feather and anti-alias per tool, the marquee's
// style rows and the size they hand the canvas, the Quick Select, Selection
// Brush, Magnetic Lasso, Magic Wand and Eyedropper controls, their stored
// keys and what a restart reads back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <algorithm>

#include "core/model/document.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Works the selection tools' controls in the options bar of a live window, largely by clicks and
// typing, and checks the outcome on the active canvas. SelectionWindow holds the harness, chooses
// tools through the palette or directly, and turns the controls on screen into a list of names.
// Two kinds of state matter: mode, feather and anti-alias are kept per tool and return when that
// tool is chosen again, while values such as tolerance or brush size are single ones that later
// documents take over. Stored keys go in as a seed at construction, and the restart test feeds the
// keys of one window to the next.
constexpr int kPastDebounceMs = 400;

struct SelectionWindow {
    explicit SelectionWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    // Mode buttons are found by the name of the action they carry, not by a name of their own.
    // Buttons without a default action are passed over before the action is read, and null is
    // returned when no button matches.
    [[nodiscard]] QToolButton* mode_button(const char* action_name) {
        for (QToolButton* button : bar().content()->findChildren<QToolButton*>()) {
            if (button->defaultAction() != nullptr && button->defaultAction()->objectName() == QLatin1String(action_name)) {
                return button;
            }
        }
        return nullptr;
    }

    // The registered controls on screen, in order; unnamed labels by their text.
    [[nodiscard]] QStringList visible() {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            if (entry.widget->isHidden()) {
                continue;
            }
            // Only a label without an object name is listed by its text, as in label:Style. A
            // named one such as selectionFeatherLabel fails this test and reaches the last branch,
            // which gives its name.
            if (auto* label = qobject_cast<QLabel*>(entry.widget); label != nullptr && label->objectName().isEmpty()) {
                names.append(QStringLiteral("label:") + label->text());
            } else if (entry.widget->objectName() == u"optionSeparator") {
                names.append(QStringLiteral("|"));
            } else if (auto* tool = qobject_cast<QToolButton*>(entry.widget);
                       tool != nullptr && tool->defaultAction() != nullptr && tool->objectName().isEmpty()) {
                // A button with no name of its own would otherwise appear as an empty string. Its
                // action's name stands in, for instance selectionNewModeAction.
                names.append(tool->defaultAction()->objectName());
            } else {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }

    static void settle() {
        // An event handled in one turn may post the next one, so several turns are run before
        // visibility and values are read.
        for (int turn = 0; turn < 4; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    // Through the palette where the tool has a button of its own.
    void choose(CanvasTool tool, const char* palette_button = nullptr) {
        // With no palette name given, slot stays null and the tool is activated directly further
        // down.
        auto* slot = palette_button != nullptr ? window().findChild<QToolButton*>(QLatin1String(palette_button))
                                               : nullptr;
        if (slot != nullptr && slot->isVisible()) {
            QTest::mouseClick(slot, Qt::LeftButton);
        }
        // Covers the cases where there was nothing to click or where the click did not lead to the
        // wanted tool. Where the click sufficed, the tool is not activated a second time.
        if (window().current_tool() != tool) {
            window().activate_tool(tool);
        }
        settle();
    }

    // Selecting all first makes the text replace the old value, and Return commits it. No events
    // are pumped afterwards, so tests that compare the canvas on the next line also check that the
    // edit arrives without a delay.
    static void type_into(QAbstractSpinBox* spin, const QString& text) {
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }

    WindowHarness harness;
};

const QStringList kModes4 = {"selectionNewModeAction", "selectionAddModeAction", "selectionSubtractModeAction",
                             "selectionIntersectModeAction"};
// For the tools that do not offer Intersect: Quick Select and Object Selection. The names stay in
// bar order because they are compared as part of whole lists.
const QStringList kModes3 = {"selectionNewModeAction", "selectionAddModeAction", "selectionSubtractModeAction"};
const QStringList kEdges = {"selectionFeatherLabel", "selectionFeatherSpin", "selectionAntiAliasCheck"};

TEST(SelectionOptions, EachSelectionToolShowsItsControlsInOrder) {
    SelectionWindow w;
    w.harness.add_blank_document(64, 48);
    // A null palette_button makes choose() activate the tool directly, as for the Magnetic Lasso
    // and Quick Select.
    struct Case {
        CanvasTool tool;
        const char* palette_button;
        QStringList expected;
    };
    // A one-element list, so that it can be joined to the other lists with the plus operator.
    const QStringList sep{"|"};
    const Case cases[] = {
        {CanvasTool::Marquee, "marqueeToolButton",
         kModes4 + sep + kEdges + sep +
             QStringList{"label:Radius", "selectionCornerRadiusSpin", "label:Style", "selectionStyleCombo"}},
        {CanvasTool::EllipticalMarquee, "ellipticalMarqueeToolButton",
         kModes4 + sep + kEdges + sep + QStringList{"label:Style", "selectionStyleCombo"}},
        {CanvasTool::Lasso, "lassoToolButton", kModes4 + sep + kEdges},
        {CanvasTool::PolygonalLasso, "polygonalLassoToolButton", kModes4 + sep + kEdges},
        {CanvasTool::MagneticLasso, nullptr,
         kModes4 + sep + kEdges + sep +
             QStringList{"label:Width", "magneticLassoWidthSpin", "label:Contrast", "magneticLassoContrastSpin",
                         "label:Frequency", "magneticLassoFrequencySpin"}},
        {CanvasTool::MagicWand, "magicWandToolButton",
         kModes4 + sep + QStringList{"label:Sample", "wandSampleSizeCombo"} + sep + kEdges + sep +
             QStringList{"label:Tolerance", "wandToleranceSpin"} + sep +
             QStringList{"wandContiguousCheck", "wandSampleAllLayersCheck"}},
        {CanvasTool::QuickSelect, nullptr,
         kModes3 + sep + QStringList{"label:Size", "quickSelectSizeSpin", "quickSelectSizeSlider"} + sep +
             QStringList{"selectionFeatherLabel", "selectionFeatherSpin"} + sep +
             QStringList{"quickSelectSampleAllLayersCheck", "quickSelectEnhanceEdgeCheck"}},
        {CanvasTool::ContentAwareMove, "contentAwareMoveToolButton",
         kModes4 + sep +
             QStringList{"label:Mode", "contentAwareMoveModeCombo", "label:Destination",
                         "contentAwareMoveDestinationCombo"} +
             sep + kEdges + sep +
             QStringList{"label:Sample", "retouchSampleLayersCombo", "retouchIgnoreAdjustmentsCheck"}},
        {CanvasTool::SelectionBrush, "selectionBrushToolButton",
         QStringList{"selectionAddModeAction", "selectionSubtractModeAction", "|", "label:Size",
                     "selectionBrushSizeSpin", "selectionBrushSizeSlider", "label:Hardness",
                     "selectionBrushHardnessSpin", "label:Opacity", "selectionBrushOpacitySpin", "|",
                     "label:Overlay", "selectionBrushOverlayColorButton", "selectionBrushOverlayOpacitySpin"}},
        {CanvasTool::Pick, "pickToolButton",
         {"eyedropperSetsForegroundButton", "eyedropperSetsBackgroundButton", "|", "label:Size",
          "eyedropperSampleSizeCombo", "label:Layer", "eyedropperSampleLayersCombo", "|",
          "eyedropperShowSampleRingCheck"}},
    };
    for (const Case& c : cases) {
        w.choose(c.tool, c.palette_button);
        // Stops the test if the tool did not become current, since the lists below would then
        // describe another tool's controls.
        ASSERT_EQ(w.window().current_tool(), c.tool) << tool_hotkey_id(c.tool).toStdString();
        const QStringList shown = w.visible();
        EXPECT_EQ(shown, c.expected) << tool_hotkey_id(c.tool).toStdString();
        // Starts at 1 to compare each entry with the one before it. Two separators side by side
        // would mean that a whole group between them is hidden while both of its separators
        // stayed.
        for (qsizetype index = 1; index < shown.size(); ++index) {
            EXPECT_FALSE(shown[index] == u"|" && shown[index - 1] == u"|") << index;
        }
        // With a document open, a control on screen must also be usable. Names beginning with
        // selectionFixed are let through, because those fields are enabled by the marquee style
        // and not by the document alone.
        for (const OptionsBar::Registration& entry : w.bar().registrations()) {
            if (!entry.widget->isHidden()) {
                EXPECT_TRUE(entry.widget->isEnabled() || entry.widget->objectName().startsWith(u"selectionFixed"))
                    << entry.widget->objectName().toStdString();
            }
        }
    }
    // The palette has no Object Selection tool in this build (it needs an
    // automatic selection engine); its controls are registered all the same.
    QStringList object_select;
    // Goes by the tools each registration names instead of by visibility, since this tool is never
    // made current here. The entries are named much as visible() does it, so the result can be
    // compared with the same lists.
    for (const OptionsBar::Registration& entry : w.bar().registrations()) {
        if (std::find(entry.tools.begin(), entry.tools.end(), CanvasTool::ObjectSelection) != entry.tools.end()) {
            auto* tool = qobject_cast<QToolButton*>(entry.widget);
            object_select.append(tool != nullptr && tool->defaultAction() != nullptr
                                     ? tool->defaultAction()->objectName()
                                     : entry.widget->objectName() == u"optionSeparator" ? QStringLiteral("|")
                                                                                         : entry.widget->objectName());
        }
    }
    EXPECT_EQ(object_select, kModes3 + sep + kEdges + QStringList{"objectSelectSampleAllLayersCheck"});
}

TEST(SelectionOptions, ModeFeatherAndAntiAliasBelongToTheToolThatSetThem) {
    SelectionWindow w;
    w.harness.add_blank_document(64, 48);
    w.choose(CanvasTool::Lasso, "lassoToolButton");
    // Subtract is set while the Lasso is current. The steps after it show that the Marquee still
    // has New, and that coming back to the Lasso restores Subtract on the canvas and on the
    // button.
    QTest::mouseClick(w.mode_button("selectionSubtractModeAction"), Qt::LeftButton);
    EXPECT_EQ(w.canvas().selection_mode(), SelectionMode::Subtract);
    w.choose(CanvasTool::Marquee, "marqueeToolButton");
    EXPECT_EQ(w.canvas().selection_mode(), SelectionMode::New);
    EXPECT_TRUE(w.mode_button("selectionNewModeAction")->isChecked());
    w.choose(CanvasTool::Lasso, "lassoToolButton");
    EXPECT_EQ(w.canvas().selection_mode(), SelectionMode::Subtract);
    EXPECT_TRUE(w.mode_button("selectionSubtractModeAction")->isChecked());
    // The Selection Brush starts in Add.
    w.choose(CanvasTool::SelectionBrush, "selectionBrushToolButton");
    EXPECT_EQ(w.canvas().selection_mode(), SelectionMode::Add);

    w.choose(CanvasTool::MagicWand, "magicWandToolButton");
    // The same spin box serves all tools that have a feather and is filled again on each tool
    // change. The 5 typed here therefore belongs to the Magic Wand, the current tool.
    SelectionWindow::type_into(w.control<QSpinBox>("selectionFeatherSpin"), QStringLiteral("5"));
    auto* antialias = w.control<QCheckBox>("selectionAntiAliasCheck");
    QTest::mouseClick(antialias, Qt::LeftButton, {}, antialias->rect().center());
    EXPECT_EQ(w.canvas().selection_feather_radius(), 5);
    EXPECT_FALSE(w.canvas().selection_antialias());
    // Anti-alias is saved at once, the feather with it.
    EXPECT_EQ(w.harness.setting("tools/wandFeather").toInt(), 5);
    EXPECT_EQ(w.harness.setting("tools/wandAntiAlias").toString(), QStringLiteral("false"));
    w.choose(CanvasTool::Marquee, "marqueeToolButton");
    // The shared spin box now shows the Marquee's own 0, not the wand's 5, and the canvas follows
    // in feather and anti-alias alike.
    EXPECT_EQ(w.control<QSpinBox>("selectionFeatherSpin")->value(), 0);
    EXPECT_EQ(w.canvas().selection_feather_radius(), 0);
    EXPECT_TRUE(w.canvas().selection_antialias());
    w.choose(CanvasTool::MagicWand, "magicWandToolButton");
    // Both controls and the canvas must get the wand's values back. A bar that kept one common
    // value would still show the Marquee's 0 here.
    EXPECT_EQ(w.control<QSpinBox>("selectionFeatherSpin")->value(), 5);
    EXPECT_EQ(w.canvas().selection_feather_radius(), 5);
    EXPECT_FALSE(w.control<QCheckBox>("selectionAntiAliasCheck")->isChecked());
}

TEST(SelectionOptions, MarqueeStylesShowTheirRowAndGiveTheCanvasItsSize) {
    SelectionWindow w;
    // Without a document the size fields start at 1024 x 768.
    EXPECT_EQ(w.control<QSpinBox>("selectionFixedWidthSpin")->value(), 1024);
    EXPECT_EQ(w.control<QSpinBox>("selectionFixedHeightSpin")->value(), 768);
    w.harness.add_blank_document(400, 300);
    w.choose(CanvasTool::Marquee, "marqueeToolButton");
    auto* style = w.control<QComboBox>("selectionStyleCombo");
    auto* ratio_width = w.control<QDoubleSpinBox>("selectionRatioWidthSpin");
    auto* ratio_height = w.control<QDoubleSpinBox>("selectionRatioHeightSpin");
    // In the Normal style neither the ratio row nor the fixed size row is shown.
    EXPECT_TRUE(ratio_width->isHidden());
    EXPECT_TRUE(w.control<QSpinBox>("selectionFixedWidthSpin")->isHidden());

    // Item 1 is Fixed Ratio. Setting the index from code is enough for the bar to swap the rows
    // and tell the canvas.
    style->setCurrentIndex(1);
    SelectionWindow::settle();
    EXPECT_FALSE(ratio_width->isHidden());
    EXPECT_TRUE(w.control<QSpinBox>("selectionFixedWidthSpin")->isHidden());
    EXPECT_EQ(w.canvas().marquee_style(), MarqueeStyle::FixedRatio);
    struct Case {
        const char* width;
        const char* height;
        QSize size;
    };
    // The canvas takes the ratio parts as whole numbers in thousandths: 16 becomes 16000, 1.5
    // becomes 1500, and 0.01 becomes 10, so it does not fall to zero.
    const Case cases[] = {
        {"16", "9", {16000, 9000}},
        {"0.01", "0.01", {10, 10}},
        {"1.5", "1", {1500, 1000}},
    };
    for (const Case& c : cases) {
        SelectionWindow::type_into(ratio_width, QLatin1String(c.width));
        SelectionWindow::type_into(ratio_height, QLatin1String(c.height));
        EXPECT_EQ(w.canvas().marquee_fixed_size(), c.size) << c.width << ":" << c.height;
    }
    // The swap button exchanges the parts.
    QTest::mouseClick(w.control<QToolButton>("selectionRatioSwapButton"), Qt::LeftButton);
    // The last case left 1.5 to 1, that is 1500 by 1000, so the swap gives 1000 by 1500. The
    // second click below puts the parts back.
    EXPECT_EQ(w.canvas().marquee_fixed_size(), QSize(1000, 1500));
    QTest::mouseClick(w.control<QToolButton>("selectionRatioSwapButton"), Qt::LeftButton);

    // A drag in Fixed Ratio 3 : 2 selects the largest 3 : 2 rectangle inside it.
    SelectionWindow::type_into(ratio_width, QStringLiteral("3"));
    SelectionWindow::type_into(ratio_height, QStringLiteral("2"));
    CanvasWidget& canvas = w.canvas();
    // The drag is laid out in document coordinates and converted, so it covers 60 by 60 document
    // pixels whatever the zoom and scroll position of the canvas.
    const QPoint from = canvas.widget_position_f(QPointF(10, 10)).toPoint();
    const QPoint to = canvas.widget_position_f(QPointF(70, 70)).toPoint();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, from);
    // The stop halfway makes this a drag with an intermediate move before the end point is
    // reached.
    QTest::mouseMove(&canvas, canvas.widget_position_f(QPointF(40, 40)).toPoint());
    QTest::mouseMove(&canvas, to);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, to);
    const QRect selected = canvas.selected_document_region().boundingRect();
    // An empty selection has no height to divide by, so the test must end here before the ratio is
    // worked out.
    ASSERT_FALSE(selected.isEmpty());
    // Of the 60 by 60 drag, 3 to 2 leaves 60 by 40, which is 1.5. The tolerance allows for one row
    // of rounding: 60 by 41 gives about 1.463 and 60 by 39 about 1.538, both within 0.04.
    EXPECT_NEAR(static_cast<double>(selected.width()) / selected.height(), 1.5, 0.04)
        << selected.width() << "x" << selected.height();
    // The ratio alone would accept a small rectangle of the right shape. This bound makes sure
    // that nearly the full width of the drag was used.
    EXPECT_GE(selected.width(), 55);

    // Item 2 is the fixed size style. It shows and enables the pixel fields, hides the ratio row
    // and gives the canvas a size in pixels instead of thousandths.
    style->setCurrentIndex(2);
    SelectionWindow::settle();
    auto* fixed_width = w.control<QSpinBox>("selectionFixedWidthSpin");
    EXPECT_FALSE(fixed_width->isHidden());
    EXPECT_TRUE(fixed_width->isEnabled());
    EXPECT_TRUE(ratio_width->isHidden());
    // Built before the document: the defaults stay.
    EXPECT_EQ(w.canvas().marquee_fixed_size(), QSize(1024, 768));
    QTest::mouseClick(w.control<QToolButton>("selectionFixedSizeSwapButton"), Qt::LeftButton);
    EXPECT_EQ(w.canvas().marquee_fixed_size(), QSize(768, 1024));
    style->setCurrentIndex(0);
    SelectionWindow::settle();
    // Returning to Normal also disables the size field, so being hidden is not the only thing that
    // keeps it from being edited.
    EXPECT_FALSE(fixed_width->isEnabled());
    EXPECT_EQ(w.canvas().marquee_style(), MarqueeStyle::Normal);
}

TEST(SelectionOptions, SampleCombosListTheSevenSizesInOrder) {
    SelectionWindow w;
    const QStringList expected = {"Point Sample",        "3 by 3 Average",   "5 by 5 Average",
                                  "11 by 11 Average",    "31 by 31 Average", "51 by 51 Average",
                                  "101 by 101 Average"};
    // No document is needed for this, as the items are there from the start. Both combos are
    // compared as whole lists, so a missing, extra or moved size fails for either.
    for (const char* name : {"wandSampleSizeCombo", "eyedropperSampleSizeCombo"}) {
        auto* combo = w.control<QComboBox>(name);
        ASSERT_NE(combo, nullptr) << name;
        QStringList texts;
        for (int item = 0; item < combo->count(); ++item) {
            texts.append(combo->itemText(item));
        }
        EXPECT_EQ(texts, expected) << name;
    }
    auto* layers = w.control<QComboBox>("eyedropperSampleLayersCombo");
    // The count has to hold before item 4, the last one, is read. Its data is the token for
    // current and below without adjustments.
    ASSERT_EQ(layers->count(), 5);
    EXPECT_EQ(layers->currentText(), QStringLiteral("All Layers"));
    EXPECT_EQ(layers->itemData(4).toString(), QStringLiteral("currentAndBelowNoAdjustments"));
    // Tooltips name the Alt key by its name here.
    EXPECT_EQ(w.control<QPushButton>("eyedropperSetsForegroundButton")->toolTip(),
              QStringLiteral("A click sets the foreground color; Alt+click sets the background"));
}

TEST(SelectionOptions, StoredKeysAreReadByTheirRules) {
    // The seed mixes values beyond both ends of their ranges, a misspelt token, an unreadable
    // colour and a Boolean without its token. None of them may reach the canvas unchecked.
    SelectionWindow w([](QSettings& settings) {
        settings.setValue("tools/wandSampleSize", 8);
        settings.setValue("tools/marqueeFeather", 2000);
        settings.setValue("tools/lassoFeather", -5);
        settings.setValue("tools/moveAutoSelectTarget", "Group");
        settings.setValue("tools/quickSelectSize", 900);
        settings.setValue("tools/magneticLassoFrequency", 0);
        settings.setValue("tools/magneticLassoWidth", 0);
        settings.setValue("tools/selectionBrushOverlayColor", "not a colour");
        settings.setValue("tools/contentAwareMoveDestination", "newLayer");
        settings.setValue("tools/eyedropperSampleAllLayers", false);
        settings.setValue("tools/activeTool", "tools.marquee");
    });
    w.harness.add_blank_document(32, 32);
    CanvasWidget& canvas = w.canvas();
    // The stored 8 is read as 9, the next odd number.
    EXPECT_EQ(canvas.wand_sample_size(), 9);
    // Tokens are compared with their case: Group with a capital is not recognised and gives Layer,
    // while the lower-case group in a later test gives Group.
    EXPECT_EQ(canvas.auto_select_target(), MoveAutoSelectTarget::Layer);
    // 900 is cut to 512, the same maximum that the spin box has.
    EXPECT_EQ(canvas.quick_select_size(), 512);
    // The lower limits differ: a frequency of 0 is a valid value and stays, while a width of 0 is
    // raised to 1.
    EXPECT_EQ(canvas.magnetic_lasso_frequency(), 0);
    EXPECT_EQ(canvas.magnetic_lasso_width(), 1);
    // Text that is not a colour gives opaque red, which is also what gets saved when the colour is
    // never changed.
    EXPECT_EQ(canvas.selection_brush_overlay_color(), QColor(255, 0, 0));
    EXPECT_EQ(canvas.content_aware_move_destination(), 1);
    // With no eyedropperSampleLayers token stored, the Boolean decides, and false means the
    // current layer.
    EXPECT_EQ(canvas.eyedropper_sample_layers(), SampleLayers::current);
    w.choose(CanvasTool::Marquee, "marqueeToolButton");
    // The feather is held between 0 and 1000. The Marquee's 2000 becomes 1000 in both the spin box
    // and the canvas, and the Lasso's -5 becomes 0.
    EXPECT_EQ(w.control<QSpinBox>("selectionFeatherSpin")->value(), 1000);
    EXPECT_EQ(canvas.selection_feather_radius(), 1000);
    w.choose(CanvasTool::Lasso, "lassoToolButton");
    EXPECT_EQ(canvas.selection_feather_radius(), 0);
    w.choose(CanvasTool::MagicWand, "magicWandToolButton");
    // 9 is no item of the combo: it shows the first.
    EXPECT_EQ(w.control<QComboBox>("wandSampleSizeCombo")->currentIndex(), 0);
    w.choose(CanvasTool::ContentAwareMove, "contentAwareMoveToolButton");
    EXPECT_EQ(w.control<QComboBox>("contentAwareMoveDestinationCombo")->currentData().toInt(), 1);
}

TEST(SelectionOptions, ValuesSetInTheBarComeBackAfterARestart) {
    // Declared outside the inner scope because it has to outlive the first window and carry its
    // keys to the second.
    QMap<QString, QVariant> kept;
    {
        // This window is destroyed at the end of the scope, before the next one is built. The
        // second window can therefore learn the values from the settings alone.
        SelectionWindow w;
        w.harness.add_blank_document(32, 32);
        w.choose(CanvasTool::MagicWand, "magicWandToolButton");
        SelectionWindow::type_into(w.control<QSpinBox>("wandToleranceSpin"), QStringLiteral("80"));
        auto* contiguous = w.control<QCheckBox>("wandContiguousCheck");
        QTest::mouseClick(contiguous, Qt::LeftButton, {}, contiguous->rect().center());
        // Item 2 is the 5 by 5 average, whose item data is the size 5 that the canvas then
        // reports.
        w.control<QComboBox>("wandSampleSizeCombo")->setCurrentIndex(2);
        EXPECT_EQ(w.canvas().wand_sample_size(), 5);
        w.choose(CanvasTool::QuickSelect);
        SelectionWindow::type_into(w.control<QSpinBox>("quickSelectSizeSpin"), QStringLiteral("99"));
        EXPECT_EQ(w.canvas().quick_select_size(), 99);
        w.choose(CanvasTool::SelectionBrush, "selectionBrushToolButton");
        SelectionWindow::type_into(w.control<QSpinBox>("selectionBrushHardnessSpin"), QStringLiteral("30"));
        SelectionWindow::type_into(w.control<QSpinBox>("selectionBrushOverlayOpacitySpin"), QStringLiteral("70"));
        EXPECT_EQ(w.canvas().selection_brush_hardness(), 30);
        EXPECT_EQ(w.canvas().selection_brush_overlay_opacity(), 70);
        w.choose(CanvasTool::MagneticLasso);
        SelectionWindow::type_into(w.control<QSpinBox>("magneticLassoContrastSpin"), QStringLiteral("40"));
        EXPECT_EQ(w.canvas().magnetic_lasso_edge_contrast(), 40);
        w.choose(CanvasTool::Marquee, "marqueeToolButton");
        SelectionWindow::type_into(w.control<QSpinBox>("selectionCornerRadiusSpin"), QStringLiteral("12"));
        EXPECT_EQ(w.canvas().marquee_corner_radius(), 12);
        w.choose(CanvasTool::Pick, "pickToolButton");
        QTest::mouseClick(w.control<QPushButton>("eyedropperSetsBackgroundButton"), Qt::LeftButton);
        EXPECT_TRUE(w.canvas().eyedropper_picks_background());
        w.control<QComboBox>("eyedropperSampleLayersCombo")->setCurrentIndex(0);
        // Saving can lag behind the edits. The wait gives it time to finish, since bytes read
        // straight after the last change might not hold it yet.
        QTest::qWait(kPastDebounceMs);
        const QByteArray bytes = w.harness.settings_bytes();
        EXPECT_TRUE(bytes.contains("wandTolerance=80")) << bytes.toStdString();
        // The layer choice is stored as a token and as a Boolean, and both must say the same:
        // current goes with a false eyedropperSampleAllLayers.
        EXPECT_TRUE(bytes.contains("eyedropperSampleLayers=current\n")) << bytes.toStdString();
        EXPECT_TRUE(bytes.contains("eyedropperSampleAllLayers=false")) << bytes.toStdString();
        EXPECT_TRUE(bytes.contains("selectionBrushOverlayColor=#ff0000")) << bytes.toStdString();
        // Read while the first window still exists and after the wait, so that the copy holds the
        // finished edits.
        QSettings settings = app_settings();
        for (const QString& key : settings.allKeys()) {
            kept.insert(key, settings.value(key));
        }
    }
    // Writes the copied keys back as the seed of a new window, which stands in for starting the
    // program again.
    SelectionWindow w([&kept](QSettings& settings) {
        for (auto entry = kept.cbegin(); entry != kept.cend(); ++entry) {
            settings.setValue(entry.key(), entry.value());
        }
    });
    w.harness.add_blank_document(32, 32);
    CanvasWidget& canvas = w.canvas();
    EXPECT_EQ(canvas.wand_tolerance(), 80);
    EXPECT_FALSE(canvas.wand_contiguous());
    EXPECT_EQ(canvas.wand_sample_size(), 5);
    EXPECT_EQ(canvas.quick_select_size(), 99);
    EXPECT_EQ(canvas.selection_brush_hardness(), 30);
    EXPECT_EQ(canvas.selection_brush_overlay_opacity(), 70);
    EXPECT_EQ(canvas.magnetic_lasso_edge_contrast(), 40);
    EXPECT_EQ(canvas.marquee_corner_radius(), 12);
    EXPECT_TRUE(canvas.eyedropper_picks_background());
    EXPECT_EQ(canvas.eyedropper_sample_layers(), SampleLayers::current);
    w.choose(CanvasTool::MagicWand, "magicWandToolButton");
    EXPECT_EQ(w.control<QSpinBox>("wandToleranceSpin")->value(), 80);
    EXPECT_EQ(w.control<QComboBox>("wandSampleSizeCombo")->currentData().toInt(), 5);
    // The Magic Wand is current here, so this field belongs to a hidden row. It must be filled all
    // the same, or choosing the Marquee later would start from a wrong number.
    EXPECT_EQ(w.control<QSpinBox>("selectionCornerRadiusSpin")->value(), 12);
}

TEST(SelectionOptions, ADocumentOpenedLaterTakesTheBarsValues) {
    SelectionWindow w([](QSettings& settings) {
        settings.setValue("tools/moveAutoSelect", false);
        // Written in lower case, so it is recognised, in contrast to the capitalised form in the
        // test of the reading rules.
        settings.setValue("tools/moveAutoSelectTarget", "group");
        settings.setValue("tools/wandSampleAllLayers", true);
    });
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Lasso, "lassoToolButton");
    QTest::mouseClick(w.mode_button("selectionIntersectModeAction"), Qt::LeftButton);
    w.choose(CanvasTool::MagicWand, "magicWandToolButton");
    SelectionWindow::type_into(w.control<QSpinBox>("wandToleranceSpin"), QStringLiteral("61"));
    w.harness.add_blank_document(20, 20, QStringLiteral("Second"));
    // A reference to the second document's canvas. It must not be used once that document has been
    // closed further down.
    CanvasWidget& second = w.canvas();
    EXPECT_FALSE(second.auto_select_layer());
    EXPECT_EQ(second.auto_select_target(), MoveAutoSelectTarget::Group);
    EXPECT_TRUE(second.wand_sample_all_layers());
    EXPECT_EQ(second.wand_tolerance(), 61);
    // Asks for the mode by tool, because the Magic Wand is current and selection_mode() would
    // answer for it. The Lasso's Intersect was set on the first document, while the Selection
    // Brush was never touched and keeps its Add.
    EXPECT_EQ(second.selection_mode_for_tool(CanvasTool::Lasso), SelectionMode::Intersect);
    EXPECT_EQ(second.selection_mode_for_tool(CanvasTool::SelectionBrush), SelectionMode::Add);
    // What the closing document held goes on to the next one.
    SelectionWindow::type_into(w.control<QSpinBox>("wandToleranceSpin"), QStringLiteral("90"));
    ASSERT_TRUE(w.window().close_active_document());
    SelectionWindow::settle();
    // The first document is still open, yet the third one starts with the 90 typed for the second:
    // the values of the document that was closed are the ones passed on.
    w.harness.add_blank_document(20, 20, QStringLiteral("Third"));
    EXPECT_EQ(w.canvas().wand_tolerance(), 90);
}

TEST(SelectionOptions, WithoutADocumentOnlyTheWindowsValuesChange) {
    SelectionWindow w;
    w.choose(CanvasTool::SelectionBrush, "selectionBrushToolButton");
    auto* size = w.control<QSpinBox>("selectionBrushSizeSpin");
    EXPECT_FALSE(size->isEnabled());
    // setValue() works on a disabled spin box, whereas typed keys would not reach it. The value is
    // kept in the bar's settings until a canvas exists.
    size->setValue(77);
    EXPECT_EQ(w.bar().selection_settings().brush_size, 77);
    w.harness.add_blank_document(16, 16);
    // Read straight after opening, without pumping events, so the 77 must be in place by the time
    // add_blank_document() returns.
    EXPECT_EQ(w.canvas().selection_brush_size(), 77);
    // Moving the Quick Select slider to its end gives the spin box's maximum.
    w.choose(CanvasTool::QuickSelect);
    auto* slider = w.control<QSlider>("quickSelectSizeSlider");
    slider->setValue(slider->maximum());
    // Compared with 512 and not with the slider's own maximum, so the test holds even if the
    // slider uses a scale of its own.
    EXPECT_EQ(w.control<QSpinBox>("quickSelectSizeSpin")->value(), 512);
    EXPECT_EQ(w.canvas().quick_select_size(), 512);
}

TEST(SelectionOptions, OverlayOpacityReachesEveryOpenCanvas) {
    SelectionWindow w;
    w.harness.add_blank_document(16, 16, QStringLiteral("One"));
    // Kept because canvas() will mean the second document after the next line.
    CanvasWidget* first = w.window().active_canvas();
    w.harness.add_blank_document(16, 16, QStringLiteral("Two"));
    w.choose(CanvasTool::SelectionBrush, "selectionBrushToolButton");
    SelectionWindow::type_into(w.control<QSpinBox>("selectionBrushOverlayOpacitySpin"), QStringLiteral("25"));
    EXPECT_EQ(w.canvas().selection_brush_overlay_opacity(), 25);
    // The edit was made with the second document active. The first must have received it too,
    // without being activated or refreshed by the test.
    EXPECT_EQ(first->selection_brush_overlay_opacity(), 25);
    // A colour given with transparency is kept opaque.
    w.bar().apply_selection_brush_overlay(QColor(0, 128, 255, 40), 25);
    // The colour went in with an alpha of 40. QColor compares alpha as well, so this equality
    // holds only if the canvas now has full opacity.
    EXPECT_EQ(first->selection_brush_overlay_color(), QColor(0, 128, 255));
}

TEST(SelectionOptions, ARefreshInsideADeferredPanelBracketWaitsForItsEnd) {
    SelectionWindow w;
    w.harness.add_blank_document(16, 16);
    w.choose(CanvasTool::Marquee, "marqueeToolButton");
    auto* radius = w.control<QSpinBox>("selectionCornerRadiusSpin");
    // The field must be showing before the bracket begins, or its being hidden at the end would
    // prove nothing.
    ASSERT_FALSE(radius->isHidden());
    w.window().begin_deferred_panel_refreshes();
    w.window().activate_tool(CanvasTool::Lasso);
    // Neither the tool change nor this direct request may alter the bar while the bracket is open,
    // so the Marquee's radius field stays although the Lasso is already current.
    refresh_options_bar(w.window());
    EXPECT_FALSE(radius->isHidden());
    // Closing the bracket carries out the refresh that was held back. The list below then matches
    // the Lasso exactly, with no separator left over at its end.
    w.window().end_deferred_panel_refreshes(false, nullptr);
    EXPECT_TRUE(radius->isHidden());
    EXPECT_EQ(w.visible(), kModes4 + QStringList{"|"} + kEdges);
}

}  // namespace
}  // namespace velmor::ui
