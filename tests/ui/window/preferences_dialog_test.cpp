// The Preferences dialog through the real window: opened by its menu entries
// and keys, its pages walked with QTest, answered with OK and Cancel, and the
// preferences file read back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

#include "core/color/cmyk_working_space.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/window/grid_overlay_preview.h"
#include "ui/window/hotkey_editor_panel.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/preferences_pages_p.h"
#include "support/combo_widths.h"
#include "support/dialog_child.h"
#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "support/window_script.h"

namespace velmor::test {
namespace {

using Answer = std::function<void(QWidget&)>;

// The object name under which DialogAnswerer waits for the dialog.
constexpr const char* kDialog = "velmorPreferencesDialog";
// A CMYK profile installed on the test machine. The tests that need a profile outside the listed
// ones copy it to a temporary folder.
const QString kCmykProfile = QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc");

// Reads the page id from the item's user data, since the visible text is a title such as "Units &
// Grids". Gives an empty string when no row is current.
QString current_page(QWidget& dialog) {
    auto& list = dialog_child<QListWidget>(dialog, "preferencesPageList");
    return list.currentItem() != nullptr ? list.currentItem()->data(Qt::UserRole).toString() : QString();
}

// Searches the list by page id and selects the row, which also switches the page. An unknown id is
// reported without ending the test, so the answer can still go on to close the dialog.
void show_page(QWidget& dialog, const QString& id) {
    auto& list = dialog_child<QListWidget>(dialog, "preferencesPageList");
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(Qt::UserRole).toString() == id) {
            list.setCurrentRow(row);
            return;
        }
    }
    ADD_FAILURE() << "no page " << id.toStdString();
}

// Clicks the real button, so the dialog closes by the same path as for a person, with whatever it
// stores on the way.
void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(which)->click();
}

// Opens the dialog with the command, runs the answer on it and waits for it to close.
void run_dialog(WindowHarness& harness, const QString& command, const Answer& answer) {
    // The answer has to be registered before the command is triggered, because the trigger returns
    // only after the dialog has closed. The flag turns a dialog that never opened into a failure;
    // otherwise the checks inside the answer would be skipped without a word.
    DialogAnswerer answers;
    bool answered = false;
    answers.expect(QLatin1String(kDialog), [&](QWidget& dialog) {
        answered = true;
        answer(dialog);
    });
    harness.trigger(command);
    EXPECT_TRUE(answered);
}

// Returns a reference, so it suits controls that must be there. Controls that may be missing are
// looked up with findChild and compared with null.
template <typename T>
T& child(QWidget& dialog, const char* name) {
    return dialog_child<T>(dialog, name);
}

// Follows one remembered page through several openings, so the order of the steps matters: each
// opening starts from the page that the one before left behind.
TEST(PreferencesDialog, OpensOnTheRememberedOrRequestedPage) {
    WindowHarness harness;
    QString opened;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        opened = current_page(dialog);
        show_page(dialog, QStringLiteral("snapping"));
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(opened, QStringLiteral("application"));
    // The last page is stored even though the dialog was cancelled; Cancel drops the preferences
    // but not the place where the person was.
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/lastPage")).toString(), QStringLiteral("snapping"));
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        opened = current_page(dialog);
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(opened, QStringLiteral("snapping"));

    // Keyboard Shortcuts opens Hotkeys and builds the editor after the note.
    bool editor_built = false;
    run_dialog(harness, QStringLiteral("edit.keyboard_shortcuts"), [&](QWidget& dialog) {
        opened = current_page(dialog);
        // The editor isn't there at once, so the wait keeps the event loop running until it has
        // been built.
        editor_built = QTest::qWaitFor([&] { return dialog.findChild<ui::HotkeyEditorPanel*>() != nullptr; });
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(opened, QStringLiteral("hotkeys"));
    EXPECT_TRUE(editor_built);

    // The keys of both entries.
    harness.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.window()));
    // Both keys are expected to land on Hotkeys for different reasons: Ctrl+Comma opens
    // Preferences on the remembered page, which the shortcuts command above left at Hotkeys, and
    // the second combination asks for that page itself.
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::ControlModifier, Qt::Key_Comma),
          QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_K)}) {
        // The dialog of the previous round took the activation, and the shortcuts need the main
        // window to be active again.
        harness.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&harness.window()));
        DialogAnswerer answers;
        // Cleared so that the page seen in the previous round can't pass for this one when the key
        // opens nothing.
        opened.clear();
        answers.expect(QLatin1String(kDialog), [&](QWidget& dialog) {
            opened = current_page(dialog);
            press(dialog, QDialogButtonBox::Cancel);
        });
        QTest::keyClick(&harness.window(), keys.key(), keys.keyboardModifiers());
        EXPECT_EQ(opened, QStringLiteral("hotkeys")) << QKeySequence(keys).toString().toStdString();
    }
}

// The search text belongs to a single request. The page is remembered for the next opening, the
// text is not.
TEST(PreferencesDialog, HotkeysWithASearchTextFiltersTheEditorAndLastUsedDoesNot) {
    WindowHarness harness;
    QString search;
    DialogAnswerer answers;
    answers.expect(QLatin1String(kDialog), [&](QWidget& dialog) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<ui::HotkeyEditorPanel*>() != nullptr; }));
        search = child<QLineEdit>(dialog, "hotkeySearchEdit").text();
        press(dialog, QDialogButtonBox::Cancel);
    });
    // Called on the window directly, because the menu command has no way to pass a search text.
    harness.window().show_preferences(ui::MainWindow::PreferencesPage::Hotkeys, QStringLiteral("snake"));
    EXPECT_EQ(search, QStringLiteral("snake"));
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        // Without this check the empty search below could come from an opening on another page.
        EXPECT_EQ(current_page(dialog), QStringLiteral("hotkeys"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.findChild<ui::HotkeyEditorPanel*>() != nullptr; }));
        search = child<QLineEdit>(dialog, "hotkeySearchEdit").text();
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(search.isEmpty());
}

TEST(PreferencesDialog, RemembersItsSizeOnlyWhenResized) {
    WindowHarness harness;
    run_dialog(harness, QStringLiteral("file.preferences"),
               [&](QWidget& dialog) { press(dialog, QDialogButtonBox::Cancel); });
    // An opening without a resize leaves the key absent, so the dialog's own default size keeps
    // applying.
    EXPECT_FALSE(harness.setting(QStringLiteral("preferences/dialogSize")).isValid());
    QSize resized;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        // Within the 800-pixel screen of the tests: a stored size is cut to the screen.
        dialog.resize(std::max(dialog.minimumWidth(), 700), 500);
        resized = dialog.size();
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/dialogSize")).toSize(), resized);
    QSize reopened;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        reopened = dialog.size();
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(reopened, resized);
}

TEST(PreferencesDialog, WalksEveryPageAndListsUnitsAndGridsWithOneAmpersand) {
    WindowHarness harness;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        auto& list = child<QListWidget>(dialog, "preferencesPageList");
        auto& stack = child<QStackedWidget>(dialog, "preferencesPageStack");
        // The count is checked first, because the loop indexes the list of ids by row.
        ASSERT_EQ(list.count(), 9);
        // The expected ids in the order of the rows. A new or moved page has to be entered here at
        // the same position.
        const QStringList ids = {"application",   "themes",   "tools",   "metadata", "pen",
                                 "unitsAndGrids", "snapping", "hotkeys", "presets"};
        for (int row = 0; row < list.count(); ++row) {
            EXPECT_EQ(list.item(row)->data(Qt::UserRole).toString(), ids[row]);
            list.setFocus();
            list.setCurrentRow(row);
            // The list and the page stack are tied by row number alone, so both must keep the same
            // order.
            EXPECT_EQ(stack.currentIndex(), row);
        }
        // A list item shows an ampersand as it is, unlike a button or label, where one marks the
        // shortcut letter and two are needed to show one. A doubled ampersand would be visible
        // here.
        EXPECT_EQ(list.item(5)->text(), QStringLiteral("Units & Grids"));
        // The Presets page leaves a gap above the three groups.
        EXPECT_NE(dialog.findChild<QPushButton*>(QStringLiteral("preferencesPresetsBrushTipsButton")), nullptr);
        press(dialog, QDialogButtonBox::Cancel);
    });
}

TEST(PreferencesDialog, NoPageCutsAComboBoxEntryOff) {
    WindowHarness harness;
    harness.add_blank_document(32, 32);
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        auto& list = child<QListWidget>(dialog, "preferencesPageList");
        for (int row = 0; row < list.count(); ++row) {
            list.setCurrentRow(row);
            // Pending layout and show events have to run first, as the width of a combo box is
            // settled only once its page is shown.
            QApplication::processEvents();
            const QString page = list.item(row)->data(Qt::UserRole).toString();
            // Compared with an empty list instead of just testing for emptiness, so that a failure
            // prints the combo boxes concerned.
            EXPECT_EQ(combos_cutting_entries(dialog), QStringList()) << page.toStdString();
        }
        press(dialog, QDialogButtonBox::Cancel);
    });
}

TEST(PreferencesDialog, PresetsPageOpensTheManagersAtOnceWithGapsBeforeTheirGroups) {
    WindowHarness harness;
    bool manager_shown = false;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        show_page(dialog, QStringLiteral("presets"));
        auto& group = child<QWidget>(dialog, "preferencesPresetsGroup");
        auto* grid = qobject_cast<QGridLayout*>(group.layout());
        ASSERT_NE(grid, nullptr);
        // Finds the button's row in the grid and returns the minimum height of the row above it.
        // That row is the spacer for the first button of a group.
        const auto gap_above = [&](const char* button) {
            int row = 0;
            int column = 0;
            int row_span = 0;
            int column_span = 0;
            grid->getItemPosition(grid->indexOf(&child<QWidget>(dialog, button)), &row, &column, &row_span,
                                  &column_span);
            return grid->rowMinimumHeight(row - 1);
        };
        // The first three buttons each start a group and have a gap of 4 above them. The last two
        // stand inside a group, where the row above is an ordinary one with no minimum height.
        for (const auto& [button, gap] :
             {std::pair{"preferencesPresetsBrushTipsButton", 4}, std::pair{"preferencesPresetsGradientsButton", 4},
              std::pair{"preferencesPresetsCustomShapesButton", 4}, std::pair{"preferencesPresetsContoursButton", 0},
              std::pair{"preferencesPresetsPatternsButton", 0}}) {
            EXPECT_EQ(gap_above(button), gap) << button;
        }
        // A second answerer, set up while Preferences is still open, waits for the manager. The
        // manager runs inside the click, so by the time click returns it must have been answered;
        // a manager that waited for Preferences to close would fail the check after it.
        DialogAnswerer manager;
        manager.expect(QStringLiteral("brushPresetManager"), [&](QWidget& shown) {
            manager_shown = true;
            static_cast<QDialog&>(shown).reject();
        });
        child<QPushButton>(dialog, "preferencesPresetsSavedBrushesButton").click();
        EXPECT_TRUE(manager.all_answered());
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(manager_shown);
}

TEST(PreferencesDialog, UnattendedShowsNothingAndAppliesNothing) {
    WindowHarness harness;
    // Leaves out the preferences group, since the last page is stored there even in an unattended
    // run. The remaining keys must be the same before and after.
    const auto keys_now = [] {
        QSettings settings = ui::app_settings();
        QStringList keys = settings.allKeys();
        keys.removeIf([](const QString& key) { return key.startsWith(QLatin1String("preferences/")); });
        return keys;
    };
    const QStringList before = keys_now();
    // Preferences still runs for a person over an agent's window; only a headless run skips it.
    ScopedEnv headless("VELMOR_HEADLESS", "1");
    // The unattended mode is on for just this one call and off again afterwards. No answer is
    // registered, so a dialog that did open would have nobody to close it.
    harness.window().set_unattended_automation(true);
    harness.window().show_preferences(ui::MainWindow::PreferencesPage::Application);
    harness.window().set_unattended_automation(false);
    // The requested page is remembered although no dialog was shown.
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/lastPage")).toString(), QStringLiteral("application"));
    EXPECT_EQ(keys_now(), before);
}

TEST(PreferencesDialog, ScaleAndTextSizeStoreOnlyWhatChanged) {
    // The stored scale of 40 lies below the smallest allowed 50, while the text size of 110 is
    // valid. That separates a value changed by clamping from one changed by a person.
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("preferences/guiScalePercent"), 40);
        settings.setValue(QStringLiteral("preferences/uiTextSizePercent"), 110);
    });
    int shown_scale = 0;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        shown_scale = child<QSpinBox>(dialog, "preferencesGuiScaleSpin").value();
        EXPECT_EQ(child<QSpinBox>(dialog, "preferencesGuiScaleSpin").text(), QStringLiteral("50%"));
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(shown_scale, 50);
    // The clamped 50 was the value at opening: nothing stored, no message.
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/guiScalePercent")).toInt(), 40);
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/uiTextSizePercent")).toInt(), 110);

    // The message box comes up while OK is being handled, within run_dialog, so its answer is
    // registered beforehand.
    DialogAnswerer messages;
    messages.expect(QStringLiteral("preferencesUiTextSizeMessageBox"),
                    [](QWidget& box) { static_cast<QDialog&>(box).accept(); });
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        child<QSpinBox>(dialog, "preferencesUiTextSizeSpin").setValue(100);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(messages.all_answered());
    // 100 is the default text size, and going back to it removes the key instead of storing 100.
    // The scale of 40 again stays as it was, since its box was not touched.
    EXPECT_FALSE(harness.setting(QStringLiteral("preferences/uiTextSizePercent")).isValid());
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/guiScalePercent")).toInt(), 40);
}

// Calls fixup directly, without a window. It rewrites the text in place: the percent sign is added
// or tidied, and a number outside 50..300 goes to the nearer end, so "40" becomes "50%" and "9999"
// becomes "300%".
TEST(PreferencesDialog, ScaleBoxRepairsTypedPercentages) {
    ui::GuiScaleSpinBox box;
    box.setRange(50, 300);
    box.setSuffix(QStringLiteral("%"));
    for (const auto& [typed, repaired] : {std::pair{"85", "85%"}, std::pair{"85%", "85%"}, std::pair{"85 %", "85%"},
                                          std::pair{"40", "50%"}, std::pair{"9999", "300%"}}) {
        QString text = QString::fromLatin1(typed);
        box.fixup(text);
        EXPECT_EQ(text, QLatin1String(repaired)) << typed;
    }
}

TEST(PreferencesDialog, HotkeysAreScannedAndBuiltOnlyWhenVisited) {
    WindowHarness harness;
    // The script is written after the window was built, so its command has to come from a later
    // scan of the folder.
    QFile script(harness.window().user_scripts_directory() + QStringLiteral("/probe.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("// @name Probe\nvelmor.setResult(1);\n");
    script.close();
    const QString id = QStringLiteral("script.probe.js");
    bool editor_found = true;
    // The dialog opens on the application page and is closed with OK, without a visit to Hotkeys.
    // No editor may exist by then.
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        editor_found = dialog.findChild<ui::HotkeyEditorPanel*>() != nullptr;
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(editor_found);
    int editors = 0;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        // Going away and coming back must reuse the editor. A second one would be counted here,
        // because findChildren also sees widgets on hidden pages.
        show_page(dialog, QStringLiteral("hotkeys"));
        show_page(dialog, QStringLiteral("pen"));
        show_page(dialog, QStringLiteral("hotkeys"));
        editors = static_cast<int>(dialog.findChildren<ui::HotkeyEditorPanel*>().size());
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(editors, 1);
    // The command found by the scan stays registered although the dialog was cancelled.
    EXPECT_NE(harness.window().hotkeys().find_command(id), nullptr);
}

TEST(PreferencesDialog, CancelLeavesEveryKeyUntouched) {
    WindowHarness harness;
    harness.add_blank_document();
    ui::DocumentSession& session = harness.window().session();
    const std::size_t steps = session.history.undo_states.size();
    // Turns the owned keys into lines of key=value, so that a changed value is noticed as well as
    // an added or removed key. Joined to one string, the two states can be compared and printed as
    // a whole.
    const auto keys_now = [&] {
        QSettings settings = ui::app_settings();
        QStringList values;
        // The keys the pages own; the window stores its tool settings on its own.
        static const QStringList owned = {"imports/",     "input/",      "view/",         "color/",    "saveOptions/",
                                          "newDocument/", "watermarks/", "saveMetadata/", "fileInfo/", "updates/",
                                          "recovery/",    "startPanel/", "ui/",           "hotkeys/",  "development/"};
        for (const QString& key : settings.allKeys()) {
            if (std::any_of(owned.begin(), owned.end(),
                            [&](const QString& prefix) { return key.startsWith(prefix); })) {
                values.append(key + QLatin1Char('=') + settings.value(key).toString());
            }
        }
        return values.join(QLatin1Char('\n')).toStdString();
    };
    const auto before = keys_now();
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        // The changes spread over several groups: imports, input, view and color. The controls can
        // be reached without showing their pages, since the pages are built with the dialog.
        child<QComboBox>(dialog, "preferencesTiffPagesCombo").setCurrentIndex(2);
        child<QCheckBox>(dialog, "preferencesPenEnabledCheck").setChecked(false);
        child<ui::UnitSpinBox>(dialog, "preferencesGridSpacingSpin").setValue(9);
        child<QComboBox>(dialog, "preferencesRulerUnitsCombo").setCurrentIndex(2);
        child<QComboBox>(dialog, "preferencesCmykIntentCombo").setCurrentIndex(0);
        child<QCheckBox>(dialog, "preferencesEscapeCommitsTextCheck").setChecked(false);
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(keys_now(), before);
    // The window's own state and the undo history have to stay as they were too, not just the
    // file.
    EXPECT_TRUE(harness.window().pen_input_settings().enabled);
    EXPECT_TRUE(harness.window().escape_commits_text());
    EXPECT_EQ(session.history.undo_states.size(), steps);
}

TEST(PreferencesDialog, GridSpacingAppliesInThirtySecondsWithOneUndoStep) {
    WindowHarness harness;
    ui::DocumentSession& session = harness.add_blank_document();
    // The document starts with another spacing than the preference: 320 is 10 pixels in
    // thirty-seconds, while the dialog shows the preferred 18. The settings are written directly,
    // so they add no undo step, and the steps are counted after that.
    session.document.grid_settings() = {320, 320};
    const std::size_t steps = session.history.undo_states.size();
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        auto& spacing = child<ui::UnitSpinBox>(dialog, "preferencesGridSpacingSpin");
        // The first six characters are the number alone, without the unit behind it.
        EXPECT_EQ(spacing.text().left(6), QStringLiteral("18.000"));
        spacing.setValue(18);
        press(dialog, QDialogButtonBox::Ok);
    });
    // 18 pixels are stored as 18 * 32 = 576. OK also brings the open document from 320 to 576 in
    // both directions, which makes the one undo step.
    EXPECT_EQ(harness.window().preferred_grid_spacing_32(), 576);
    EXPECT_EQ(harness.setting(QStringLiteral("view/gridSpacing32")).toInt(), 576);
    EXPECT_EQ(session.document.grid_settings().horizontal_cycle, 576);
    EXPECT_EQ(session.document.grid_settings().vertical_cycle, 576);
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Grid Preferences"));

    // Unchanged: no step.
    run_dialog(harness, QStringLiteral("file.preferences"),
               [&](QWidget& dialog) { press(dialog, QDialogButtonBox::Ok); });
    // The document already has 576 from the first round, so a second OK finds nothing to change.
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);

    // Two far ends of the conversion: 0.03125 * 32 = 1, the smallest step that can be stored, and
    // 10000 * 32 = 320000. Both must come through without rounding.
    for (const auto& [pixels, stored] : {std::pair{0.03125, 1}, std::pair{10000.0, 320000}}) {
        run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
            child<ui::UnitSpinBox>(dialog, "preferencesGridSpacingSpin").setValue(pixels);
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(harness.window().preferred_grid_spacing_32(), stored);
    }
}

TEST(PreferencesDialog, OnlyTheRulerUnitChangedMovesEveryUnitField) {
    WindowHarness harness;
    auto* field = new ui::UnitSpinBox(ui::SpinUnit::Pixels, &harness.window());
    // Registering ties the field to the ruler unit; it starts in pixels and is expected to show
    // centimeters once the dialog has been accepted.
    harness.window().register_ruler_unit_field(field);
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        auto& units = child<QComboBox>(dialog, "preferencesRulerUnitsCombo");
        // Chosen by its stored token and not by position, so the test doesn't depend on the order
        // of the units.
        units.setCurrentIndex(units.findData(QStringLiteral("cm")));
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(field->display_unit(), ui::SpinUnit::Centimeters);
    EXPECT_EQ(harness.setting(QStringLiteral("view/rulerUnits")).toString(), QStringLiteral("cm"));
    EXPECT_EQ(harness.window().view_settings().ruler_unit, ui::MeasurementUnit::Centimeters);
}

// Compares the handles of the working space itself: an equal handle means that the space was kept,
// a different one that it was built anew.
TEST(PreferencesDialog, CmykWorkingSpaceChangesOnlyWhenTheChoiceDoes) {
    WindowHarness harness([](QSettings& settings) {
        // A stored path to a file that doesn't exist. The dialog shows it as Automatic, so
        // accepting it counts as a change: the old path leaves the key and the space is replaced.
        settings.setValue(QStringLiteral("color/cmykProfile"), QStringLiteral("/nonexistent/gone.icc"));
    });
    const auto before = working_cmyk_space();
    int shown = -1;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        shown = child<QComboBox>(dialog, "preferencesCmykProfileCombo").currentIndex();
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(shown, 0);  // Automatic
    EXPECT_EQ(harness.setting(QStringLiteral("color/cmykProfile")).toString(), QString());
    const auto replaced = working_cmyk_space();
    EXPECT_NE(replaced, before);

    run_dialog(harness, QStringLiteral("file.preferences"),
               [&](QWidget& dialog) { press(dialog, QDialogButtonBox::Ok); });
    // Now the choice shown equals the stored one, and OK keeps the very same space.
    EXPECT_EQ(working_cmyk_space(), replaced);

    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        // The rendering intent is part of the space, so changing it alone also builds a new one.
        child<QComboBox>(dialog, "preferencesCmykIntentCombo").setCurrentIndex(0);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_NE(working_cmyk_space(), replaced);
    EXPECT_EQ(harness.setting(QStringLiteral("color/cmykIntent")).toString(), QStringLiteral("perceptual"));
}

TEST(PreferencesDialog, StoredProfileOutsideTheListServesCmykProof) {
    ASSERT_TRUE(QFile::exists(kCmykProfile));
    QTemporaryDir folder;
    // The copy lies in a folder that no system list covers, so the dialog can know the profile
    // only from the stored path. The folder object lives to the end of the test, which keeps the
    // file in place while the profile is used.
    const QString copy = folder.filePath(QStringLiteral("press.icc"));
    ASSERT_TRUE(QFile::copy(kCmykProfile, copy));
    WindowHarness harness([&](QSettings& settings) {
        settings.setValue(QStringLiteral("color/cmykProfile"), copy);
        settings.setValue(QStringLiteral("color/cmykIntent"), QStringLiteral("perceptual"));
    });
    // The script at the end works on the current document, so one has to be open.
    harness.add_blank_document();
    int entry = -1;
    int formula = -1;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        auto& profiles = child<QComboBox>(dialog, "preferencesCmykProfileCombo");
        entry = profiles.findData(copy);
        formula = profiles.findData(QStringLiteral("formula"));
        // The stored profile has been added to the list and is the current choice, although only
        // the intent is changed below.
        EXPECT_EQ(profiles.currentIndex(), entry);
        child<QComboBox>(dialog, "preferencesCmykIntentCombo").setCurrentIndex(1);
        press(dialog, QDialogButtonBox::Ok);
    });
    // The added profile stands directly before the "formula" entry and so after the listed
    // profiles.
    EXPECT_EQ(entry, formula - 1);
    EXPECT_EQ(harness.setting(QStringLiteral("color/cmykProfile")).toString(), copy);
    EXPECT_EQ(harness.setting(QStringLiteral("color/cmykIntent")).toString(), QStringLiteral("relative-colorimetric"));
    // The space really comes from the file and not from a replacement, and the script then
    // switches the proof on with it.
    EXPECT_TRUE(working_cmyk_space()->has_profile());
    EXPECT_EQ(
        run_window_script(harness.window(), QStringLiteral("doc.cmykProof = true; return String(doc.cmykProof);")),
        QStringLiteral("true"));
}

TEST(PreferencesDialog, ProfileFileChooserAddsTheChosenProfileAndRefusesRgb) {
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("chosen.icc"));
    ASSERT_TRUE(QFile::copy(kCmykProfile, copy));
    WindowHarness harness;
    // Makes an answer that types the path into the chooser's name field and presses Return. The
    // path is captured by copy, because the answer runs later from the event loop. The field is
    // found by the name it has in Qt's own file dialog.
    const auto answer_with = [](const QString& path) {
        return [path](QWidget& widget) {
            auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        };
    };
    // The chooser is recognized by its type, as it has no object name of this program to wait for.
    const auto file_dialog = [](QWidget& widget) { return qobject_cast<QFileDialog*>(&widget) != nullptr; };
    DialogAnswerer files;
    files.expect_matching(QStringLiteral("CMYK file"), file_dialog, answer_with(copy));
    QString chosen;
    int entry = -1;
    int formula = -1;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        auto& profiles = child<QComboBox>(dialog, "preferencesCmykProfileCombo");
        // Selecting this entry is a command and not a choice: it opens the chooser, and the combo
        // box is expected to move on to the chosen file.
        profiles.setCurrentIndex(profiles.findData(QStringLiteral("choose-file")));
        // The result arrives through the event loop, so the test waits for the combo box to hold
        // the path before it starts the second round.
        const bool taken = QTest::qWaitFor([&] { return profiles.currentData().toString() == copy; });
        // Registered only now: the same visible chooser must not be answered twice.
        files.expect_matching(QStringLiteral("RGB file"), file_dialog,
                              answer_with(QStringLiteral("/usr/share/color/icc/sRGB.icc")));
        // The RGB profile is refused with a message box. It appears after the chooser has closed,
        // so both answers have to be ready before the entry is selected again.
        files.expect(QStringLiteral("preferencesCmykProfileFailedMessageBox"),
                     [](QWidget& box) { static_cast<QDialog&>(box).accept(); });
        profiles.setCurrentIndex(profiles.findData(QStringLiteral("choose-file")));
        // Waits until the chooser and the message box are both dealt with; only then is the combo
        // box read.
        const bool refused = QTest::qWaitFor([&] { return files.all_answered(); });
        EXPECT_TRUE(taken);
        EXPECT_TRUE(refused);
        chosen = profiles.currentData().toString();
        entry = profiles.findData(copy);
        formula = profiles.findData(QStringLiteral("formula"));
        press(dialog, QDialogButtonBox::Ok);
    });
    // After the refusal the combo box is back on the profile accepted before, and that is what OK
    // stores.
    EXPECT_EQ(chosen, copy);
    EXPECT_EQ(entry, formula - 1);
    EXPECT_EQ(harness.setting(QStringLiteral("color/cmykProfile")).toString(), copy);
}

TEST(PreferencesDialog, OpeningChoicesReadAndWriteTheirKeys) {
    WindowHarness harness([](QSettings& settings) {
        // Tokens here are matched by letter case, so "SMART" is unknown and shows as "Ask every
        // time". The valid "never" selects the third entry, at index 2.
        settings.setValue(QStringLiteral("imports/afImageLayers"), QStringLiteral("SMART"));
        settings.setValue(QStringLiteral("imports/adoptIndexedPalette"), QStringLiteral("never"));
    });
    QString tiff;
    QString affinity;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        tiff = child<QComboBox>(dialog, "preferencesTiffPagesCombo").currentText();
        affinity = child<QComboBox>(dialog, "preferencesAfImageLayersCombo").currentText();
        EXPECT_EQ(child<QComboBox>(dialog, "preferencesIndexedOpenCombo").currentIndex(), 2);
        EXPECT_FALSE(child<QCheckBox>(dialog, "preferencesOpenPdfInViewerCheck").isVisible());
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(tiff, QStringLiteral("Ask every time"));
    EXPECT_EQ(affinity, QStringLiteral("Ask every time"));
    // OK writes the shown choice even if it wasn't touched: the absent TIFF key becomes "ask", and
    // the unknown "SMART" is replaced by "ask" as well.
    EXPECT_EQ(harness.setting(QStringLiteral("imports/tiffPagesOpen")).toString(), QStringLiteral("ask"));
    EXPECT_EQ(harness.setting(QStringLiteral("imports/afImageLayers")).toString(), QStringLiteral("ask"));
    EXPECT_EQ(harness.setting(QStringLiteral("imports/adoptIndexedPalette")).toString(), QStringLiteral("never"));
    // The check box for the viewer is hidden in this dialog, yet its value is written with the
    // others.
    EXPECT_TRUE(harness.setting(QStringLiteral("imports/pdfOpenInViewer")).toBool());
    // An untouched default drop leaves its key absent; RGB profile keys stay untouched.
    EXPECT_FALSE(harness.setting(QStringLiteral("imports/canvasFileDrop")).isValid());
    EXPECT_FALSE(harness.setting(QStringLiteral("imports/askRgbProfileOnOpen")).isValid());

    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        auto& drop = child<QComboBox>(dialog, "preferencesCanvasFileDropCombo");
        // Once another entry is picked, the key that was left absent above is written.
        drop.setCurrentIndex(drop.findData(QStringLiteral("tab")));
        child<QCheckBox>(dialog, "preferencesCmykOpenNoticeCheck").setChecked(false);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(harness.setting(QStringLiteral("imports/canvasFileDrop")).toString(), QStringLiteral("tab"));
    EXPECT_FALSE(harness.setting(QStringLiteral("imports/cmykProofOpenNotice")).toBool());
}

TEST(PreferencesDialog, WatermarkTextTakesEightPrintableCharacters) {
    WindowHarness harness;
    QString remaining;
    QString text;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        show_page(dialog, QStringLiteral("metadata"));
        auto& edit = child<QLineEdit>(dialog, "preferencesWatermarkTextEdit");
        EXPECT_EQ(child<QLabel>(dialog, "preferencesWatermarkRemainingLabel").text(),
                  QStringLiteral("8 of 8 characters left"));
        edit.setFocus();
        // The leading space counts toward the eight characters in the field. It is trimmed when
        // the text is stored, so eight typed characters leave seven in the file.
        QTest::keyClicks(&edit, QStringLiteral(" ab"));
        // A letter outside printable ASCII is refused.
        QKeyEvent accented(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x00E9)));
        // Sent as a hand-made key event, since the letter has no plain key to click. Being
        // refused, it must not use up one of the eight places.
        QApplication::sendEvent(&edit, &accented);
        // Three places are taken, so the field accepts c to g and drops h, i and j.
        QTest::keyClicks(&edit, QStringLiteral("cdefghij"));
        text = edit.text();
        remaining = child<QLabel>(dialog, "preferencesWatermarkRemainingLabel").text();
        EXPECT_TRUE(child<QRadioButton>(dialog, "preferencesSavedMetadataBasicRadio").isChecked());
        // The name field opens with the Personal choice, and the Suggest button only after a name
        // has been entered. The checks follow that order.
        EXPECT_FALSE(child<QLineEdit>(dialog, "preferencesSavedMetadataNameEdit").isEnabled());
        child<QRadioButton>(dialog, "preferencesSavedMetadataPersonalRadio").click();
        auto& name = child<QLineEdit>(dialog, "preferencesSavedMetadataNameEdit");
        EXPECT_TRUE(name.isEnabled());
        EXPECT_FALSE(child<QPushButton>(dialog, "preferencesSavedMetadataSuggestButton").isEnabled());
        // The blanks around the name must vanish both from the stored author and from the
        // suggested notice.
        name.setText(QStringLiteral("  Ada Byron "));
        child<QPushButton>(dialog, "preferencesSavedMetadataSuggestButton").click();
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(text, QStringLiteral(" abcdefg"));
    EXPECT_EQ(remaining, QStringLiteral("0 of 8 characters left"));
    EXPECT_EQ(harness.setting(QStringLiteral("watermarks/payloadText")).toString(), QStringLiteral("abcdefg"));
    // Entering a text doesn't switch the watermark on; the setting for adding it on save stays at
    // "never".
    EXPECT_EQ(harness.setting(QStringLiteral("watermarks/addOnSave")).toString(), QStringLiteral("never"));
    EXPECT_EQ(harness.setting(QStringLiteral("saveMetadata/autoAdd")).toString(), QStringLiteral("personal"));
    EXPECT_EQ(harness.setting(QStringLiteral("saveMetadata/authorName")).toString(), QStringLiteral("Ada Byron"));
    EXPECT_EQ(harness.setting(QStringLiteral("saveMetadata/copyrightNotice")).toString(),
              QStringLiteral("\u00A9 %1 Ada Byron").arg(QDate::currentDate().year()));
}

TEST(PreferencesDialog, AnUnknownDataMiningTokenIsOfferedAndKept) {
    // A value that the dialog has no entry for. It must not be lost just because someone opened
    // Preferences and pressed OK.
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("saveMetadata/dataMining"), QStringLiteral("urn:example:own-terms"));
    });
    int items = 0;
    int current = -1;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        auto& mining = child<QComboBox>(dialog, "preferencesSavedMetadataDataMiningCombo");
        items = mining.count();
        current = mining.currentIndex();
        EXPECT_EQ(mining.currentText(), QStringLiteral("urn:example:own-terms"));
        press(dialog, QDialogButtonBox::Ok);
    });
    // The unknown token is added as the last entry, shown as it is and selected, so OK writes the
    // same text back.
    EXPECT_EQ(current, items - 1);
    EXPECT_EQ(harness.setting(QStringLiteral("saveMetadata/dataMining")).toString(),
              QStringLiteral("urn:example:own-terms"));
}

TEST(PreferencesDialog, PenInputOffDisablesEveryOtherPenControl) {
    WindowHarness harness;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        show_page(dialog, QStringLiteral("pen"));
        auto& enabled = child<QCheckBox>(dialog, "preferencesPenEnabledCheck");
        // Clicks near the left edge, where the box itself is. The middle of a wide check box can
        // lie beyond its text, where a click does nothing.
        QTest::mouseClick(&enabled, Qt::LeftButton, {}, QPoint(4, enabled.height() / 2));
        ASSERT_FALSE(enabled.isChecked());
        auto* group = dialog.findChild<QWidget*>(QStringLiteral("preferencesPenGroup"));
        ASSERT_NE(group, nullptr);
        // Goes through all widgets below the group instead of a list of names, so a control added
        // later is covered without changing the test. Buttons, combo boxes and spin boxes count,
        // and the switch itself is left out.
        for (QWidget* control : group->findChildren<QWidget*>()) {
            if (control != &enabled &&
                (qobject_cast<QAbstractButton*>(control) != nullptr || qobject_cast<QComboBox*>(control) != nullptr ||
                 qobject_cast<QSpinBox*>(control) != nullptr)) {
                EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
            }
        }
        // The hint is a label and so not covered by the loop above.
        EXPECT_FALSE(child<QLabel>(dialog, "preferencesPenPadButtonsHint").isEnabled());
        enabled.setChecked(true);
        // There are two levels of switches: with the pen on again, turning off tilt disables the
        // roundness field alone, while the pressure field stays usable.
        child<QCheckBox>(dialog, "preferencesPenTiltShapeCheck").setChecked(false);
        EXPECT_TRUE(child<QSpinBox>(dialog, "preferencesPenPressureSizeMinSpin").isEnabled());
        EXPECT_FALSE(child<QSpinBox>(dialog, "preferencesPenTiltMinRoundnessSpin").isEnabled());
        auto& upper = child<QComboBox>(dialog, "preferencesPenPrimaryButtonCombo");
        // The entries carry the number of the action as data, and 6 is Undo. The file gets the
        // token "undo" and not the number.
        upper.setCurrentIndex(upper.findData(6));
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(harness.window().pen_input_settings().primary_button_action, ui::PenButtonAction::Undo);
    EXPECT_EQ(harness.setting(QStringLiteral("input/pen/primaryButtonAction")).toString(), QStringLiteral("undo"));
}

TEST(PreferencesDialog, ToolsAndSnappingReachTheWindowAndTheFile) {
    WindowHarness harness([](QSettings& settings) {
        // An unknown device is shown as automatic detection, and OK then replaces it in the file
        // with "auto".
        settings.setValue(QStringLiteral("input/scrollDevice"), QStringLiteral("joystick"));
    });
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        EXPECT_EQ(child<QComboBox>(dialog, "preferencesScrollDeviceCombo").currentText(),
                  QStringLiteral("Detect automatically"));
        child<QCheckBox>(dialog, "preferencesWheelZoomCheck").setChecked(false);
        child<QCheckBox>(dialog, "preferencesSnapGridCheck").setChecked(false);
        child<QCheckBox>(dialog, "preferencesShowRulersCheck").setChecked(true);
        press(dialog, QDialogButtonBox::Ok);
    });
    // Each change is checked in the running window or in the file, because OK has to do both:
    // apply at once and store for the next start.
    EXPECT_FALSE(harness.window().wheel_zooms());
    EXPECT_FALSE(harness.window().view_settings().snap_to_grid);
    EXPECT_FALSE(harness.setting(QStringLiteral("input/wheelZooms")).toBool());
    EXPECT_EQ(harness.setting(QStringLiteral("input/scrollDevice")).toString(), QStringLiteral("auto"));
    EXPECT_TRUE(harness.setting(QStringLiteral("view/rulersVisible")).toBool());
    // The menu entry for the rulers has to follow the dialog, or its next use would switch the
    // wrong way.
    auto* rulers = harness.window().findChild<QAction*>(QStringLiteral("viewToggleRulersAction"));
    ASSERT_NE(rulers, nullptr);
    EXPECT_TRUE(rulers->isChecked());
}

TEST(PreferencesDialog, UpdateRowIsMissingWithoutUpdateChecks) {
    // Set before the window is built, so that it holds from the start.
    ScopedEnv no_updates("VELMOR_NO_UPDATE_CHECK", "1");
    WindowHarness harness;
    bool row_found = true;
    run_dialog(harness, QStringLiteral("file.preferences"), [&](QWidget& dialog) {
        row_found = dialog.findChild<QWidget*>(QStringLiteral("preferencesUpdateCheckRow")) != nullptr;
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_FALSE(row_found);
    // With the row missing, OK has no control to read for these keys and must leave them absent
    // instead of storing a default.
    EXPECT_FALSE(harness.setting(QStringLiteral("updates/checkIntervalDays")).isValid());
    EXPECT_FALSE(harness.setting(QStringLiteral("updates/neverShowReleaseNotes")).isValid());
}

TEST(GridOverlayPreview, MinorLinesFollowSubdivisions) {
    const QColor grid(0, 0, 255, 255);
    const QColor guide(255, 70, 180, 230);
    // Whether column x differs between the two pictures between the first two minor rows.
    const auto column_differs = [](const QImage& a, const QImage& b, int x, int rows_to) {
        for (int y = 2; y < rows_to; ++y) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return true;
            }
        }
        return false;
    };
    const QImage plain = ui::grid_overlay_preview_image(grid, guide, 0, 1);
    // Each pair holds the subdivisions and the expected distance of the minor lines in pixels; 0
    // stands for no minor lines. Four subdivisions give 12 pixels, while 16 and 64 both give 6, so
    // the picture gets no denser beyond that.
    for (const auto& [subdivisions, step] : {std::pair{1, 0}, std::pair{4, 12}, std::pair{16, 6}, std::pair{64, 6}}) {
        const QImage image = ui::grid_overlay_preview_image(grid, guide, 0, subdivisions);
        if (step == 0) {
            EXPECT_EQ(image, plain);
            continue;
        }
        // The first minor line lies one step after column 1, so at x = 13 for a step of 12. The
        // column after it must match the plain picture, which shows that the line is one pixel
        // wide.
        EXPECT_TRUE(column_differs(image, plain, 1 + step, 1 + step)) << subdivisions;
        EXPECT_FALSE(column_differs(image, plain, 2 + step, 1 + step)) << subdivisions;
    }
    const QImage image = ui::grid_overlay_preview_image(QColor(0, 0, 255, 200), guide, 0, 4);
    EXPECT_EQ(image.size(), QSize(218, 86));
    // The outermost corner is left transparent.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    // Neutral grey at both places, although the grid color passed in is blue.
    EXPECT_EQ(image.pixelColor(215, 30), QColor(92, 92, 92));
    EXPECT_EQ(image.pixelColor(1, 30), QColor(92, 92, 92));
    // The vertical guide is two pixels wide at x = 144.
    EXPECT_EQ(image.pixelColor(143, 20), image.pixelColor(144, 20));
    // The columns on both sides differ from the guide, which limits it to exactly 143 and 144.
    EXPECT_NE(image.pixelColor(144, 20), image.pixelColor(145, 20));
    EXPECT_NE(image.pixelColor(143, 20), image.pixelColor(142, 20));
}

}  // namespace
}  // namespace velmor::test
