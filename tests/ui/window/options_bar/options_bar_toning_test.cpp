// The Red Eye and toning tools in the options bar of the real window: the
// controls each tool shows, what edits do to the canvas and the preferences
// file, the reading rules of their stored keys and a document opened later.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Milliseconds for which the edit test keeps the event loop running through QTest::qWait before it
// reads the settings bytes, so that a write held back by a shorter timer has run by then.
constexpr int kPastDebounceMs = 400;

// Wraps one real window for the length of a test. Tests pick a tool with choose(), reach a widget
// through control(), act on it as a person would, and then compare the widget, the canvas and the
// settings bytes. The tool changes go through settle(), because the bar is read directly
// afterwards.
struct ToningWindow {
    // The harness is built from the seed in the initializer, so the window already exists when the
    // body resizes it. The settle call then handles the events the resize leaves behind.
    explicit ToningWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    // Dereferences the active canvas, so a document must be open before this is called. The lookup
    // is repeated on each call, and after a second document opens the result is the canvas active
    // at that moment.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    // Searches below the bar's content by object name and type, and gives null when nothing
    // matches both. A widget hidden for the current tool is still found, which lets tests read a
    // control that belongs to another tool.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    // The controls of this group on screen, in order; labels by their text.
    [[nodiscard]] QStringList visible_from(const char* first_name) {
        QStringList names;
        bool started = false;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            const QString name = entry.widget->objectName();
            // Stays true once the named entry has been met, so the list runs from there to the end
            // of the registrations. The start entry sets it even when it is hidden itself; it is
            // then just left out of the result.
            started = started || name == QLatin1String(first_name);
            // isHidden() looks at the widget's own flag, not at its parents, so the answer does
            // not depend on whether the bar itself is on screen.
            if (!started || entry.widget->isHidden()) {
                continue;
            }
            // Labels without an object name are told apart by their text. A label that has a name
            // falls through to the last branch and is listed by that name.
            if (auto* label = qobject_cast<QLabel*>(entry.widget); label != nullptr && name.isEmpty()) {
                names.append(QStringLiteral("label:") + label->text());
            } else if (name == u"optionSeparator") {
                names.append(QStringLiteral("|"));
            } else {
                names.append(name);
            }
        }
        return names;
    }
    // Unlike visible_from(), this starts at the first registration and adds the bare object name,
    // so unnamed labels appear as empty strings. The caller filters the list by known names.
    [[nodiscard]] QStringList shown_names() {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            if (!entry.widget->isHidden()) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }
    static void settle() {
        // Handling one event can post others, such as a layout request after a show, so the queue
        // is drained in three rounds. No time is waited for, and a timer that is not yet due stays
        // pending.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // Returns void because ASSERT_NE needs that. A failed assertion leaves this helper but not the
    // test that called it.
    static void type_into(QSpinBox* spin, const QString& text) {
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        // Selecting the old text makes the typed digits replace it; otherwise they would be
        // inserted into it. Return then commits the entry.
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }

    WindowHarness harness;
};

TEST(ToningOptions, EachToolShowsItsOwnControls) {
    ToningWindow w;
    w.harness.add_blank_document(32, 32);
    // These two lists name the controls under test. Anything else the bar shows for a tool is
    // ignored by the filter below.
    const QStringList red_eye = {"redEyePupilSizeSpin", "redEyePupilSizeSlider", "redEyeDarkenAmountSpin",
                                 "redEyeDarkenAmountSlider"};
    const QStringList toning = {"localAdjustmentStrengthSpin", "localToneRangeCombo", "localProtectTonesCheck",
                                "spongeModeCombo", "spongeVibranceCheck"};
    // The names in each row stand in registration order, since the lists are compared element by
    // element. The Brush row is empty and comes last, which proves that leaving a toning tool
    // hides its controls again.
    const struct {
        CanvasTool tool;
        QStringList shown;
    } cases[] = {
        {CanvasTool::RedEye, red_eye},
        {CanvasTool::Dodge, {"localAdjustmentStrengthSpin", "localToneRangeCombo", "localProtectTonesCheck"}},
        {CanvasTool::Burn, {"localAdjustmentStrengthSpin", "localToneRangeCombo", "localProtectTonesCheck"}},
        {CanvasTool::Sponge, {"localAdjustmentStrengthSpin", "spongeModeCombo", "spongeVibranceCheck"}},
        {CanvasTool::Blur, {"localAdjustmentStrengthSpin"}},
        {CanvasTool::Sharpen, {"localAdjustmentStrengthSpin"}},
        {CanvasTool::Brush, {}},
    };
    for (const auto& c : cases) {
        w.choose(c.tool);
        QStringList group;
        for (const QString& name : w.shown_names()) {
            if (red_eye.contains(name) || toning.contains(name)) {
                group.append(name);
            }
        }
        EXPECT_EQ(group, c.shown) << static_cast<int>(c.tool);
    }
    w.choose(CanvasTool::RedEye);
    // The cut to five entries ends at the darken spin box, so the slider behind it is not part of
    // this comparison.
    EXPECT_EQ(w.visible_from("redEyePupilSizeSpin").mid(0, 5),
              (QStringList{"redEyePupilSizeSpin", "redEyePupilSizeSlider", "|", "label:Darken Amount",
                           "redEyeDarkenAmountSpin"}));
    w.choose(CanvasTool::Dodge);
    // Five entries are expected but up to six are taken, so a further visible entry after the
    // protect check would make the lists differ. The mid() on the expected side changes nothing,
    // as that list is shorter than six.
    EXPECT_EQ(w.visible_from("localAdjustmentStrengthSpin").mid(0, 6),
              (QStringList{"localAdjustmentStrengthSpin", "label:Range", "localToneRangeCombo", "|",
                           "localProtectTonesCheck"}).mid(0, 6));
    auto* range = w.control<QComboBox>("localToneRangeCombo");
    ASSERT_NE(range, nullptr);
    ASSERT_EQ(range->count(), 3);
    EXPECT_EQ(range->itemText(2), u"Highlights");
    // No keys were seeded, so this and the sponge mode below are the defaults. The sponge combo is
    // read while Dodge is chosen, though it is hidden then.
    EXPECT_EQ(range->currentText(), u"Midtones");
    EXPECT_EQ(w.control<QComboBox>("spongeModeCombo")->currentText(), u"Desaturate");
}

TEST(ToningOptions, EditsReachTheCanvasAndThePreferences) {
    ToningWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::RedEye);
    auto* pupil = w.control<QSpinBox>("redEyePupilSizeSpin");
    auto* pupil_slider = w.control<QSlider>("redEyePupilSizeSlider");
    ASSERT_NE(pupil, nullptr);
    ASSERT_NE(pupil_slider, nullptr);
    // Typing into the spin box must move the slider as well; the next step goes the other way,
    // from slider to spin box.
    ToningWindow::type_into(pupil, QStringLiteral("30"));
    EXPECT_EQ(w.canvas().red_eye_pupil_size(), 30);
    EXPECT_EQ(pupil_slider->value(), 30);
    // The slider moves the spin box, which applies the value once.
    pupil_slider->setValue(70);
    EXPECT_EQ(pupil->value(), 70);
    EXPECT_EQ(w.canvas().red_eye_pupil_size(), 70);
    EXPECT_EQ(w.bar().toning_settings().pupil_size, 70);
    ToningWindow::type_into(w.control<QSpinBox>("redEyeDarkenAmountSpin"), QStringLiteral("15"));
    EXPECT_EQ(w.canvas().red_eye_darken_amount(), 15);
    EXPECT_EQ(w.control<QSlider>("redEyeDarkenAmountSlider")->value(), 15);

    w.choose(CanvasTool::Dodge);
    ToningWindow::type_into(w.control<QSpinBox>("localAdjustmentStrengthSpin"), QStringLiteral("80"));
    EXPECT_EQ(w.canvas().local_adjustment_strength(), 80);
    auto* range = w.control<QComboBox>("localToneRangeCombo");
    range->setFocus();
    // One step down from the default Midtones, the second of three items, lands on Highlights.
    QTest::keyClick(range, Qt::Key_Down);
    EXPECT_EQ(w.canvas().local_tone_range(), LocalToneRange::Highlights);
    auto* protect = w.control<QCheckBox>("localProtectTonesCheck");
    // The box starts checked, so a single click turns the option off. The vibrance box further
    // down works the same way.
    QTest::mouseClick(protect, Qt::LeftButton, {}, protect->rect().center());
    EXPECT_FALSE(w.canvas().local_protect_tones());

    w.choose(CanvasTool::Sponge);
    auto* mode = w.control<QComboBox>("spongeModeCombo");
    mode->setFocus();
    // Saturate stands before the default Desaturate in the list, hence Up here where the range
    // combo needed Down.
    QTest::keyClick(mode, Qt::Key_Up);
    EXPECT_EQ(w.canvas().sponge_mode(), SpongeMode::Saturate);
    auto* vibrance = w.control<QCheckBox>("spongeVibranceCheck");
    QTest::mouseClick(vibrance, Qt::LeftButton, {}, vibrance->rect().center());
    EXPECT_FALSE(w.canvas().sponge_vibrance());
    // Lets a delayed save happen before the file content is compared.
    QTest::qWait(kPastDebounceMs);
    const QByteArray bytes = w.harness.settings_bytes();
    // The line break belongs to each pattern, so 70 cannot match the start of 700. The keys have
    // no tools/ prefix because the INI format writes that part as a section heading. The pupil
    // size must be the slider's 70, not the 30 typed first.
    for (const char* line : {"redEyePupilSize=70\n", "redEyeDarkenAmount=15\n", "localAdjustmentStrength=80\n",
                             "localToneRange=highlights\n", "localProtectTones=false\n", "spongeMode=saturate\n",
                             "spongeVibrance=false\n"}) {
        EXPECT_TRUE(bytes.contains(line)) << line << "\n" << bytes.toStdString();
    }
}

TEST(ToningOptions, StoredKeysAreReadByTheirRules) {
    // Numbers are brought into 1 to 100: a stored 0 reads as 1, 250 as 100 and -3 as 1. Text that
    // is no number gives the default 50 for the pupil size but 1 for the strength, the same as a
    // stored 0. Names match by exact case, so "Shadows" falls back to Midtones and "Saturate" to
    // Desaturate. For vibrance "false" and "0" turn it off, while "no" leaves it on.
    const struct {
        QVariant pupil, darken, strength, range, sponge, vibrance;
        int pupil_read, darken_read, strength_read;
        LocalToneRange range_read;
        SpongeMode sponge_read;
        bool vibrance_read;
    } cases[] = {
        {0, 250, 300, "shadows", "saturate", "no", 1, 100, 100, LocalToneRange::Shadows, SpongeMode::Saturate, true},
        {"abc", 40, "abc", "Shadows", "Saturate", "false", 50, 40, 1, LocalToneRange::Midtones,
         SpongeMode::Desaturate, false},
        {77, -3, 0, "highlights", "desaturate", "0", 77, 1, 1, LocalToneRange::Highlights, SpongeMode::Desaturate,
         false},
    };
    for (const auto& c : cases) {
        // Each row gets its own window, with the keys handed over as the seed before the window is
        // used. The lambda may hold the row by reference because the row outlives the window.
        ToningWindow w([&c](QSettings& settings) {
            settings.setValue("tools/redEyePupilSize", c.pupil);
            settings.setValue("tools/redEyeDarkenAmount", c.darken);
            settings.setValue("tools/localAdjustmentStrength", c.strength);
            settings.setValue("tools/localToneRange", c.range);
            settings.setValue("tools/spongeMode", c.sponge);
            settings.setValue("tools/spongeVibrance", c.vibrance);
        });
        // Needed before canvas() can be called; the stored values are then expected on this
        // document's canvas.
        w.harness.add_blank_document(32, 32);
        CanvasWidget& canvas = w.canvas();
        EXPECT_EQ(canvas.red_eye_pupil_size(), c.pupil_read) << c.pupil.toString().toStdString();
        EXPECT_EQ(canvas.red_eye_darken_amount(), c.darken_read);
        EXPECT_EQ(canvas.local_adjustment_strength(), c.strength_read) << c.strength.toString().toStdString();
        EXPECT_EQ(canvas.local_tone_range(), c.range_read) << c.range.toString().toStdString();
        EXPECT_EQ(canvas.sponge_mode(), c.sponge_read) << c.sponge.toString().toStdString();
        EXPECT_EQ(canvas.sponge_vibrance(), c.vibrance_read) << c.vibrance.toString().toStdString();
        w.choose(CanvasTool::RedEye);
        // The bar has to agree with the canvas. One widget of each linked pair is enough here, as
        // the edit test covers the link between them.
        EXPECT_EQ(w.control<QSpinBox>("redEyePupilSizeSpin")->value(), c.pupil_read);
        EXPECT_EQ(w.control<QSlider>("redEyeDarkenAmountSlider")->value(), c.darken_read);
        w.choose(CanvasTool::Sponge);
        // The item data holds the enum value as an int, so the check does not depend on the item's
        // text or position.
        EXPECT_EQ(w.control<QComboBox>("spongeModeCombo")->currentData().toInt(), static_cast<int>(c.sponge_read));
    }
}

TEST(ToningOptions, ValuesSetWithoutADocumentReachTheNextOne) {
    ToningWindow w;
    w.choose(CanvasTool::Dodge);
    auto* strength = w.control<QSpinBox>("localAdjustmentStrengthSpin");
    ASSERT_NE(strength, nullptr);
    EXPECT_FALSE(strength->isEnabled());
    // Disabled for a person, but the window still keeps and saves a value set.
    strength->setValue(33);
    // Goes through the bar's setter rather than a widget and shows that it keeps the lower limit:
    // 0 is stored as 1, and the slider follows.
    w.bar().set_red_eye_pupil_size(0);
    EXPECT_EQ(w.bar().toning_settings().pupil_size, 1);
    EXPECT_EQ(w.control<QSlider>("redEyePupilSizeSlider")->value(), 1);
    // There is no wait here, unlike in the edit test: both values must be in the bytes as soon as
    // they are asked for.
    const QByteArray bytes = w.harness.settings_bytes();
    EXPECT_TRUE(bytes.contains("localAdjustmentStrength=33\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("redEyePupilSize=1\n")) << bytes.toStdString();
    w.harness.add_blank_document(32, 32);
    ToningWindow::settle();
    // This canvas did not exist when the values were set, so they can only have come from what the
    // window kept.
    EXPECT_EQ(w.canvas().local_adjustment_strength(), 33);
    EXPECT_EQ(w.canvas().red_eye_pupil_size(), 1);
    w.choose(CanvasTool::Dodge);
    // The pointer taken before the document was opened still refers to the bar's spin box; the
    // same widget is now enabled and holds 33.
    EXPECT_TRUE(strength->isEnabled());
    EXPECT_EQ(strength->value(), 33);
}

// The painting keys the bar reads: a brush mode by its exact name, the
// Mixer Brush and smoothing values by the defaulted rules.
TEST(PaintingKeys, StoredKeysAreReadByTheirRules) {
    // Wetness reads into 0 to 100 and load into 1 to 100, so a stored 0 stays 0 for wet but
    // becomes 1 for load. Text that is no number ends at the lower limit of each. The sample size
    // goes from 1 to 101: 500 reads as 101 and 0 as 1. "Multiply" with a capital and
    // "pass-through" both give the normal blend mode.
    const struct {
        QVariant brush_mode;
        PaintMode mode;
        QVariant wet, load;
        int wet_read, load_read;
        QVariant sample_size;
        int sample_read;
        const char* mode_written;
    } cases[] = {
        {"multiply", {PaintModeKind::blend, BlendMode::multiply}, 0, 0, 0, 1, 500, 101, "multiply"},
        {"Multiply", {PaintModeKind::blend, BlendMode::normal}, "abc", 250, 0, 100, "abc", 1, "normal"},
        {"behind", {PaintModeKind::behind, BlendMode::normal}, 30, 7, 30, 7, 3, 3, "behind"},
        {"pass-through", {PaintModeKind::blend, BlendMode::normal}, 250, "x", 100, 1, 0, 1, "normal"},
    };
    for (const auto& c : cases) {
        ToningWindow w([&c](QSettings& settings) {
            settings.setValue("tools/brushMode", c.brush_mode);
            settings.setValue("tools/mixerWet", c.wet);
            settings.setValue("tools/mixerLoad", c.load);
            settings.setValue("tools/eyedropperSampleSize", c.sample_size);
        });
        w.harness.add_blank_document(32, 32);
        const std::string label = c.brush_mode.toString().toStdString();
        EXPECT_EQ(w.canvas().brush_paint_mode(), c.mode) << label;
        EXPECT_EQ(w.canvas().mixer_wet(), c.wet_read) << label;
        EXPECT_EQ(w.canvas().mixer_load(), c.load_read) << label;
        EXPECT_EQ(w.canvas().eyedropper_sample_size(), c.sample_read) << label;
        // Saving writes back what was read, not what was stored: "Multiply" turns into "normal" in
        // the settings, and a load of 250 into 100.
        w.window().save_tool_settings();
        EXPECT_EQ(w.harness.setting("tools/brushMode").toString(), QLatin1String(c.mode_written)) << label;
        EXPECT_EQ(w.harness.setting("tools/eyedropperSampleSize").toInt(), c.sample_read) << label;
        EXPECT_EQ(w.harness.setting("tools/mixerLoad").toInt(), c.load_read) << label;
    }
}

TEST(HealingModeOptions, TheComboSetsTheCanvasAndItsKey) {
    ToningWindow w;
    w.choose(CanvasTool::HealingBrush);
    auto* combo = w.control<QComboBox>("healingModeCombo");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), 8);
    QStringList texts;
    for (int item = 0; item < combo->count(); ++item) {
        texts.append(combo->itemText(item));
    }
    // The order matters as well as the texts, because the key presses below count steps through
    // this list.
    EXPECT_EQ(texts, (QStringList{"Normal", "Replace", "Multiply", "Screen", "Darken", "Lighten", "Color",
                                  "Luminosity"}));
    EXPECT_FALSE(combo->isHidden());  // the start screen hides the bar itself
    // No document: nothing to change.
    EXPECT_FALSE(combo->isEnabled());
    w.choose(CanvasTool::Brush);
    // Hidden by the change of tool, in contrast to the disabled but unhidden state above.
    EXPECT_TRUE(combo->isHidden());

    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::HealingBrush);
    ASSERT_TRUE(combo->isEnabled());
    combo->setFocus();
    // Three steps down from Normal pass Replace and Multiply and stop at Screen.
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(w.canvas().healing_mode(), HealingMode::Screen);
    EXPECT_TRUE(w.harness.settings_bytes().contains("healingMode=screen\n")) << w.harness.settings_bytes().toStdString();
    // A document opened later heals in the same mode.
    w.harness.add_blank_document(16, 16);
    ToningWindow::settle();
    EXPECT_EQ(w.canvas().healing_mode(), HealingMode::Screen);
    // The combo must still show the mode after the switch to the new document, not just the
    // canvas.
    EXPECT_EQ(combo->currentData().toInt(), static_cast<int>(HealingMode::Screen));
}

TEST(HealingModeOptions, TheStoredModeIsReadByItsExactName) {
    // A name in the wrong case is not matched: "screen" gives Screen, but "Screen" gives Normal.
    const struct {
        const char* stored;
        HealingMode read;
    } cases[] = {{"screen", HealingMode::Screen}, {"Screen", HealingMode::Normal}, {"replace", HealingMode::Replace},
                 {"luminosity", HealingMode::Luminosity}, {"", HealingMode::Normal}};
    for (const auto& c : cases) {
        ToningWindow w([&c](QSettings& settings) { settings.setValue("tools/healingMode", c.stored); });
        w.harness.add_blank_document(32, 32);
        EXPECT_EQ(w.canvas().healing_mode(), c.read) << c.stored;
        // Choosing the tool first lets the combo be compared with the mode the canvas has read.
        w.choose(CanvasTool::HealingBrush);
        EXPECT_EQ(w.control<QComboBox>("healingModeCombo")->currentData().toInt(), static_cast<int>(c.read))
            << c.stored;
    }
}

}  // namespace
}  // namespace velmor::ui
