// The Colour Replacement, Background Eraser and Magic Eraser options in the
// real window: the controls each tool shows, edits into the window's records,
// the canvas and the preferences file, and the reading rules of their keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Builds a main window per test, edits the option controls much as a user would and follows the
// values outward: from a widget into the bar's settings, on to the active canvas and into the
// stored settings bytes. Tool changes go through a helper that also drains the event queue, so the
// bar is read only after it has reacted. The names in this list act as a filter: other controls
// the bar registers are ignored when a test asks what is shown, so a new control for one of these
// tools has to be added here before the comparison can notice it.
const QStringList kGroup{"colorReplaceModeCombo",
                         "colorReplaceSamplingCombo",
                         "colorReplaceLimitsCombo",
                         "colorReplaceToleranceSpin",
                         "colorReplaceAntiAliasCheck",
                         "backgroundEraserSamplingCombo",
                         "backgroundEraserLimitsCombo",
                         "backgroundEraserToleranceSpin",
                         "backgroundEraserProtectForegroundCheck",
                         "magicEraserToleranceSpin",
                         "magicEraserAntiAliasCheck",
                         "magicEraserContiguousCheck",
                         "magicEraserSampleAllLayersCheck",
                         "magicEraserOpacitySpin",
                         "magicEraserOpacitySlider"};

// Wraps one harness and the window inside it. The seed goes to the harness in the initialiser
// list, so stored keys are handed over before the constructor body first touches the window. With
// no seed the tests rely on the built-in defaults, such as a tolerance of 30.
struct EraserWindow {
    explicit EraserWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    // Finds a control by object name and type together. A misspelt name or a wrong widget class
    // both give null, which is why the editing helpers assert the result before they use it.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    // The names come back in registration order, not in the order of the filter list, and list
    // equality depends on order. A comparison with this result therefore checks the sequence of
    // the controls as well as which ones are present.
    [[nodiscard]] QStringList shown_group() {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            // isHidden asks about the widget's own hidden state, not its ancestors', so a control
            // still counts as shown if something further up is not visible.
            if (!entry.widget->isHidden() && kGroup.contains(entry.widget->objectName())) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }
    // Steps to the entry with arrow keys so that the combo sees real key input. The index must be
    // one the keys can reach, because the loop ends only on an exact match. A failed assertion
    // leaves this helper only; the calling test carries on.
    void pick(const char* combo_name, int index) {
        auto* combo = control<QComboBox>(combo_name);
        ASSERT_NE(combo, nullptr) << combo_name;
        combo->setFocus();
        while (combo->currentIndex() != index) {
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        }
    }
    // Selecting everything first makes the typed digits replace the old number: without it, 12
    // typed into a box holding 30 would be mixed with the old digits. Return then commits the
    // text.
    void type(const char* spin_name, const char* text) {
        auto* spin = control<QSpinBox>(spin_name);
        ASSERT_NE(spin, nullptr) << spin_name;
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, QLatin1String(text));
        QTest::keyClick(spin, Qt::Key_Return);
    }
    void click(const char* name) {
        auto* check = control<QCheckBox>(name);
        ASSERT_NE(check, nullptr) << name;
        QTest::mouseClick(check, Qt::LeftButton, {}, check->rect().center());
    }
    // Handling one event can post others, such as a relayout after a show or hide, so the queue is
    // drained three times rather than once.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

TEST(ColorEraserOptions, EachToolShowsItsOwnControls) {
    EraserWindow w;
    w.harness.add_blank_document(16, 16);
    const struct {
        CanvasTool tool;
        QStringList shown;
    } cases[] = {
        {CanvasTool::ColorReplacement,
         {"colorReplaceModeCombo", "colorReplaceSamplingCombo", "colorReplaceLimitsCombo", "colorReplaceToleranceSpin",
          "colorReplaceAntiAliasCheck"}},
        {CanvasTool::BackgroundEraser,
         {"backgroundEraserSamplingCombo", "backgroundEraserLimitsCombo", "backgroundEraserToleranceSpin",
          "backgroundEraserProtectForegroundCheck"}},
        {CanvasTool::MagicEraser,
         {"magicEraserToleranceSpin", "magicEraserAntiAliasCheck", "magicEraserContiguousCheck",
          "magicEraserSampleAllLayersCheck", "magicEraserOpacitySpin", "magicEraserOpacitySlider"}},
        {CanvasTool::Eraser, {}},
    };
    // The cases share one window, so each switch must also hide the previous tool's controls. The
    // plain Eraser comes last with an empty list, which shows that the Magic Eraser's six controls
    // go away again.
    for (const auto& c : cases) {
        w.choose(c.tool);
        EXPECT_EQ(w.shown_group(), c.shown) << static_cast<int>(c.tool);
    }
    // The Eraser is active by now, yet the hidden controls can still be found and read. Hue is
    // entry 0 while Color is the current text, so the default mode is not simply the first entry.
    auto* mode = w.control<QComboBox>("colorReplaceModeCombo");
    ASSERT_EQ(mode->count(), 4);
    EXPECT_EQ(mode->itemText(0), u"Hue");
    EXPECT_EQ(mode->currentText(), u"Color");
    EXPECT_EQ(w.control<QComboBox>("colorReplaceSamplingCombo")->itemText(2), u"Background Swatch");
    EXPECT_EQ(w.control<QComboBox>("colorReplaceLimitsCombo")->currentText(), u"Contiguous");
    // The two tolerances use different scales: the Magic Eraser's runs up to 255, the Colour
    // Replacement's up to 100.
    EXPECT_EQ(w.control<QSpinBox>("magicEraserToleranceSpin")->maximum(), 255);
    EXPECT_EQ(w.control<QSpinBox>("colorReplaceToleranceSpin")->maximum(), 100);
}

TEST(ColorEraserOptions, EditsReachTheRecordsTheCanvasAndThePreferences) {
    EraserWindow w;
    w.harness.add_blank_document(16, 16);
    w.choose(CanvasTool::ColorReplacement);
    // Entry 3 is the last of the four modes, luminosity. In the next two picks, entry 1 is the
    // once sampling and entry 2 is the find edges limit.
    w.pick("colorReplaceModeCombo", 3);
    w.pick("colorReplaceSamplingCombo", 1);
    w.pick("colorReplaceLimitsCombo", 2);
    w.type("colorReplaceToleranceSpin", "12");
    w.click("colorReplaceAntiAliasCheck");
    const ColorReplaceOptions& replace = w.bar().color_eraser_settings().color_replace;
    EXPECT_EQ(replace.mode, ColorReplaceMode::luminosity);
    EXPECT_EQ(replace.limits, ColorMatchLimits::find_edges);
    EXPECT_EQ(replace.tolerance, 12);
    EXPECT_FALSE(replace.anti_alias);
    // Sampling is kept beside the options record, not inside it, so comparing the records alone
    // would miss it. The canvas likewise has a separate getter for it.
    EXPECT_EQ(w.bar().color_eraser_settings().color_replace_sampling, ColorMatchSampling::once);
    EXPECT_EQ(w.window().active_canvas()->color_replace_options(), replace);
    EXPECT_EQ(w.window().active_canvas()->color_replace_sampling(), ColorMatchSampling::once);

    w.choose(CanvasTool::BackgroundEraser);
    // Entry 2 is the background swatch, which the settings file stores under the shorter word
    // background.
    w.pick("backgroundEraserSamplingCombo", 2);
    w.click("backgroundEraserProtectForegroundCheck");
    EXPECT_TRUE(w.window().active_canvas()->background_eraser_options().protect_foreground);
    EXPECT_EQ(w.window().active_canvas()->background_eraser_sampling(), ColorMatchSampling::background_swatch);
    w.choose(CanvasTool::MagicEraser);
    w.type("magicEraserToleranceSpin", "200");
    w.click("magicEraserContiguousCheck");
    // The slider drives the spin box, which applies the value once.
    w.control<QSlider>("magicEraserOpacitySlider")->setValue(40);
    EXPECT_EQ(w.control<QSpinBox>("magicEraserOpacitySpin")->value(), 40);
    const MagicEraserOptions& magic = w.window().active_canvas()->magic_eraser_options();
    EXPECT_EQ(magic.tolerance, 200);
    EXPECT_FALSE(magic.contiguous);
    EXPECT_EQ(magic.opacity, 40);

    w.window().save_tool_settings();
    const QByteArray bytes = w.harness.settings_bytes();
    // The newline closing each entry pins the whole value: 12 would otherwise also match 120.
    // Limits, tolerance and sample all layers for the two erasers were not edited above, so their
    // entries show that untouched defaults are written too.
    for (const char* line :
         {"colorReplaceMode=luminosity\n", "colorReplaceSampling=once\n", "colorReplaceLimits=findEdges\n",
          "colorReplaceTolerance=12\n", "colorReplaceAntiAlias=false\n", "backgroundEraserSampling=background\n",
          "backgroundEraserLimits=contiguous\n", "backgroundEraserTolerance=30\n",
          "backgroundEraserProtectForeground=true\n", "magicEraserTolerance=200\n", "magicEraserContiguous=false\n",
          "magicEraserSampleAllLayers=false\n", "magicEraserOpacity=40\n"}) {
        EXPECT_TRUE(bytes.contains(line)) << line << "\n" << bytes.toStdString();
    }

    // A document opened later gets the three records and both samplings.
    w.harness.add_blank_document(8, 8, QStringLiteral("Second"));
    EraserWindow::settle();
    // No tool is chosen and no control edited after the second document opens, so these values
    // must have reached its canvas through the opening itself.
    const CanvasWidget& second = *w.window().active_canvas();
    EXPECT_EQ(second.magic_eraser_options().tolerance, 200);
    EXPECT_EQ(second.color_replace_options(), w.bar().color_eraser_settings().color_replace);
    EXPECT_EQ(second.color_replace_sampling(), ColorMatchSampling::once);
    EXPECT_TRUE(second.background_eraser_options().protect_foreground);
    EXPECT_EQ(second.background_eraser_sampling(), ColorMatchSampling::background_swatch);
}

TEST(ColorEraserOptions, WithoutADocumentTheRecordsStillChangeAndAreSaved) {
    EraserWindow w;
    w.choose(CanvasTool::ColorReplacement);
    w.control<QComboBox>("colorReplaceModeCombo")->setCurrentIndex(0);
    EXPECT_EQ(w.bar().color_eraser_settings().color_replace.mode, ColorReplaceMode::hue);
    // There is no explicit save before this read, so the edit alone must have put the key into the
    // settings.
    EXPECT_TRUE(w.harness.settings_bytes().contains("colorReplaceMode=hue\n"));
}

TEST(ColorEraserOptions, StoredKeysAreReadByTheirRules) {
    // The seed mixes good values with several kinds of bad ones. Numbers outside the range are
    // clamped: 300 becomes 255, -5 becomes 0 and an opacity of 150 becomes 100. Text that is no
    // number, or no known word, gives the default instead, so x reads as 30 and sideways as
    // contiguous.
    EraserWindow w([](QSettings& settings) {
        settings.setValue("tools/magicEraserTolerance", 300);
        settings.setValue("tools/colorReplaceAntiAlias", "no");
        settings.setValue("tools/colorReplaceTolerance", "x");
        settings.setValue("tools/colorReplaceLimits", "findEdges");
        settings.setValue("tools/colorReplaceMode", "Hue");
        settings.setValue("tools/backgroundEraserLimits", "sideways");
        settings.setValue("tools/backgroundEraserTolerance", -5);
        settings.setValue("tools/magicEraserAntiAlias", "0");
        settings.setValue("tools/magicEraserOpacity", 150);
    });
    w.harness.add_blank_document(16, 16);
    EraserWindow::settle();
    const OptionsBar::ColorEraserSettings& s = w.bar().color_eraser_settings();
    EXPECT_EQ(s.magic_eraser.tolerance, 255);
    // The text no does not switch anti-aliasing off, whereas 0 does for the Magic Eraser below.
    EXPECT_TRUE(s.color_replace.anti_alias);
    EXPECT_EQ(s.color_replace.tolerance, 30);
    EXPECT_EQ(s.color_replace.limits, ColorMatchLimits::find_edges);
    // Mode words are case sensitive: the saved spelling is hue, so Hue is not recognised and the
    // mode stays at color.
    EXPECT_EQ(s.color_replace.mode, ColorReplaceMode::color);
    EXPECT_EQ(s.background_eraser.limits, ColorMatchLimits::contiguous);
    EXPECT_EQ(s.background_eraser.tolerance, 0);
    EXPECT_FALSE(s.magic_eraser.anti_alias);
    EXPECT_EQ(s.magic_eraser.opacity, 100);
    // No tool was activated in this test, so the loaded values must reach both the widgets and the
    // canvas without a tool change or an edit.
    EXPECT_EQ(w.control<QComboBox>("colorReplaceLimitsCombo")->currentText(), u"Find Edges");
    EXPECT_EQ(w.control<QSpinBox>("magicEraserToleranceSpin")->value(), 255);
    EXPECT_EQ(w.window().active_canvas()->magic_eraser_options().tolerance, 255);
    EXPECT_EQ(w.window().active_canvas()->background_eraser_options().tolerance, 0);
    EXPECT_EQ(w.window().active_canvas()->color_replace_options().limits, ColorMatchLimits::find_edges);
}

}  // namespace
}  // namespace velmor::ui
