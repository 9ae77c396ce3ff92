// The shortcut editor built over the real window's command registry and menu
// bar, hosted by a dialog of the window: chips clicked and keys pressed into
// the capture field, conflict answers, staging and commit, filtering, sets
// with their name dialogs answered, and hotkey files through the file dialogs.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <vector>

#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/window/hotkey_editor_panel.h"
#include "ui/window/hotkey_sets.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;

// Parses with PortableText, so a literal such as "Ctrl+S" gives the same sequence under whatever
// language or platform the tests run on.
QKeySequence key(const char* text) {
    return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText);
}

// Keeps the order of the texts. The tests compare these lists with QList equality, which goes
// element by element, so {"F9", "Ctrl+S"} and {"Ctrl+S", "F9"} are different expectations.
QList<QKeySequence> keys(std::initializer_list<const char*> texts) {
    QList<QKeySequence> list;
    for (const char* text : texts) {
        list.append(key(text));
    }
    return list;
}

// The panel inside a dialog of the window, as the Preferences dialog hosts it.
class Editor {
public:
    // The harness must outlive the Editor, because the host dialog is a child of its window and
    // the panel works on its command registry and menu bar. Declaring the harness first in a test
    // gives that order, and the dialog then detaches from its parent when the Editor goes.
    explicit Editor(test::WindowHarness& harness) : harness_(harness), host_(&harness.window()) {
        host_.setObjectName(QStringLiteral("hotkeyEditorHost"));
        auto* layout = new QVBoxLayout(&host_);
        panel_ = new HotkeyEditorPanel(harness.window().hotkeys(), harness.window().menuBar(), &host_);
        layout->addWidget(panel_);
        host_.resize(760, 640);
        host_.show();
        host_.activateWindow();
        // Keyboard focus exists only in an active window, and the capture tests depend on focus
        // moving between fields. The check is EXPECT because gtest's ASSERT macros return from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host_));
    }

    [[nodiscard]] HotkeyEditorPanel& panel() { return *panel_; }

    // Searches the panel's whole widget tree by object name. A missing child is recorded as a
    // failure but still returned as null, since ASSERT cannot be used in a function that returns a
    // value; callers that must stop on null check it themselves.
    template <typename T>
    T* child(const QString& name) {
        T* found = panel_->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Looks the field up afresh at each call and reports no failure when there is none, because
    // null is an ordinary answer here: no capture is running. The same holds for banner() and a
    // conflict question.
    [[nodiscard]] QLineEdit* capture() const {
        return panel_->findChild<QLineEdit*>(QStringLiteral("hotkeyCaptureEdit"));
    }
    [[nodiscard]] QWidget* banner() const {
        return panel_->findChild<QWidget*>(QStringLiteral("hotkeyConflictBanner"));
    }

    // Clicks the chip of that slot (-1: the "Click to assign" chip) and waits for the field.
    QLineEdit* open_capture(const QString& id, int slot) {
        // The name is built from the command and the slot: slot 1 of edit.undo gives
        // "hotkeyChip.edit.undo.1", and -1 for file.open_folder gives
        // "hotkeyAssignChip.file.open_folder".
        const QString name =
            slot < 0 ? QStringLiteral("hotkeyAssignChip.") + id : QStringLiteral("hotkeyChip.%1.%2").arg(id).arg(slot);
        auto* chip = child<QPushButton>(name);
        if (chip == nullptr) {
            return nullptr;
        }
        // No settle() follows, so the caller receives the field as it stands right after the
        // click, or null when the click opened none.
        QTest::mouseClick(chip, Qt::LeftButton);
        return capture();
    }

    // One key combination into a fresh capture, then the deferred reaction.
    void press(const QString& id, int slot, Qt::Key pressed, Qt::KeyboardModifiers modifiers) {
        QLineEdit* field = open_capture(id, slot);
        // A failed ASSERT leaves press() alone; the calling test goes on, so its later
        // expectations can fail as a consequence.
        ASSERT_NE(field, nullptr);
        QTest::keyClick(field, pressed, modifiers);
        // The capture may have ended once the posted work has run. Tests therefore ask capture()
        // again after press() instead of keeping the field's pointer.
        settle();
    }

    // Runs the zero-delay work the panel posted.
    static void settle() {
        // Posted work can post more work, which a single pass may leave for the next one. A few
        // passes cover such short chains without waiting on a clock.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Returns a pointer into the panel's own row list, so it must not be used after the Editor is
    // gone. Rows of built-in keys carry no command, which is why that is tested before the id is
    // read.
    [[nodiscard]] const HotkeyEditorPanel::Row* row(const QString& id) const {
        for (const auto& row : panel_->rows()) {
            if (row.command != nullptr && row.command->id == id) {
                return &row;
            }
        }
        return nullptr;
    }
    // Built-in keys have no command id, so they are found by how their description begins. The
    // first match wins, so the text passed in must be long enough to tell similar rows apart.
    [[nodiscard]] const HotkeyEditorPanel::Row* built_in_row(const QString& description_start) const {
        for (const auto& row : panel_->rows()) {
            if (row.command == nullptr && row.label.startsWith(description_start)) {
                return &row;
            }
        }
        return nullptr;
    }
    // isVisibleTo() asks whether the row would show if the panel does, so a row hidden by itself
    // or through a container counts as hidden, while the host's own visibility plays no part. A
    // null row counts as not shown.
    [[nodiscard]] bool shown(const HotkeyEditorPanel::Row* row) const {
        return row != nullptr && row->widget->isVisibleTo(panel_);
    }
    // Three answers are possible. No value means the command has no staged override, an empty list
    // is an override that takes away its shortcuts, and a filled list stands in place of the
    // defaults as a whole.
    [[nodiscard]] std::optional<QList<QKeySequence>> staged(const QString& id) const {
        const auto& map = panel_->staged_overrides();
        const auto it = map.constFind(id);
        return it == map.cend() ? std::nullopt : std::optional(it.value());
    }
    // This is the live action of the window, so it shows what is in force and not what is staged;
    // the two agree again after commit().
    [[nodiscard]] QAction* action(const QString& id) const { return harness_.window().registered_action(id); }

    // QAbstractButton::click() runs the connected slots before it returns and does nothing on a
    // disabled button. Answers for dialogs that the button opens must therefore be queued before
    // this call.
    void click(const QString& button) {
        auto* found = child<QAbstractButton>(button);
        ASSERT_NE(found, nullptr);
        found->click();
        settle();
    }
    void choose_filter(HotkeyEditorPanel::ListFilter filter) {
        auto* combo = child<QComboBox>(QStringLiteral("hotkeyFilterCombo"));
        // The entry is found by its stored enum value and not by position, so reordering the
        // combo's entries does not disturb the tests.
        combo->setCurrentIndex(combo->findData(static_cast<int>(filter)));
    }
    void choose_set(const QString& id) {
        auto* combo = child<QComboBox>(QStringLiteral("hotkeySetCombo"));
        const int index = combo->findData(id);
        ASSERT_GE(index, 0) << id.toStdString();
        // Setting the index from code does not emit activated(), which Qt keeps for a choice by
        // the user, so the signal is sent by hand. That also makes choosing the set already shown
        // count as a choice.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        settle();
    }
    [[nodiscard]] QString status() { return child<QLabel>(QStringLiteral("hotkeyTransferStatus"))->text(); }
    [[nodiscard]] QString combo_text() { return child<QComboBox>(QStringLiteral("hotkeySetCombo"))->currentText(); }

private:
    test::WindowHarness& harness_;
    // Held by value, so leaving the Editor's scope destroys the dialog and, with it, the panel it
    // owns. Tests use this to close the editor without a commit.
    QDialog host_;
    HotkeyEditorPanel* panel_ = nullptr;
};

// The name is captured by value because the answer runs later, when the argument may be gone. The
// cast relies on the answer being queued under the object name of a QInputDialog. The dialog is
// accepted even for a blank name, leaving the judgement of it to the panel.
DialogAnswerer::Answer name_answer(const QString& name) {
    return [name](QWidget& widget) {
        auto& dialog = static_cast<QInputDialog&>(widget);
        dialog.setTextValue(name);
        dialog.accept();
    };
}

DialogAnswerer::Answer button_answer(QMessageBox::StandardButton button) {
    return [button](QWidget& widget) {
        // button() gives null when the box does not offer that standard button, which then fails
        // here instead of crashing. Clicking, unlike accept(), lets the box report the button that
        // was pressed.
        QAbstractButton* found = static_cast<QMessageBox&>(widget).button(button);
        ASSERT_NE(found, nullptr);
        found->click();
    };
}

// The two commands most tests play against each other. By default Save has Ctrl+S and Open has
// Ctrl+O, so giving one the key of the other makes a conflict.
const QString kSave = QStringLiteral("file.save");
const QString kOpen = QStringLiteral("file.open");

// A key pressed into the field ends in one of four ways: the capture goes on waiting, it is
// cancelled, the new list is staged, or a conflict question appears with nothing staged yet.
TEST(HotkeyEditorCapture, KeysPressedIntoTheFieldFollowTheRules) {
    const QString reserved = QStringLiteral("Reserved for canvas and dialog use");
    struct Case {
        const char* name;
        Qt::Key pressed;
        Qt::KeyboardModifiers modifiers;
        // True when the capture field must still exist after the key. field_text is compared in
        // that case alone, since there is no field to read otherwise.
        bool still_waiting;
        QString field_text;
        std::optional<QList<QKeySequence>> staged;  // of file.save, after the key
        QString banner;                             // the conflict text, when one shows
    };
    // Escape and Backspace act on the capture only without modifiers: Shift or Control turns
    // Escape into a reserved key, and Ctrl+Backspace is a shortcut like others. A digit is
    // reserved alone but accepted with Shift. Keypad 5 with Control must be recognised as Ctrl+5,
    // or it would slip past the command that already has that key.
    const std::vector<Case> cases = {
        {"shift alone", Qt::Key_Shift, Qt::ShiftModifier, true, QString(), std::nullopt, {}},
        {"control alone", Qt::Key_Control, Qt::ControlModifier, true, QString(), std::nullopt, {}},
        {"backspace clears", Qt::Key_Backspace, Qt::NoModifier, false, {}, QList<QKeySequence>{}, {}},
        {"shift backspace", Qt::Key_Backspace, Qt::ShiftModifier, true, reserved, std::nullopt, {}},
        {"shift escape", Qt::Key_Escape, Qt::ShiftModifier, true, reserved, std::nullopt, {}},
        {"control escape", Qt::Key_Escape, Qt::ControlModifier, true, reserved, std::nullopt, {}},
        {"plain digit", Qt::Key_5, Qt::NoModifier, true, reserved, std::nullopt, {}},
        {"escape cancels", Qt::Key_Escape, Qt::NoModifier, false, {}, std::nullopt, {}},
        {"plain letter", Qt::Key_K, Qt::NoModifier, false, {}, keys({"K"}), {}},
        {"F9", Qt::Key_F9, Qt::NoModifier, false, {}, keys({"F9"}), {}},
        {"shift digit", Qt::Key_5, Qt::ShiftModifier, false, {}, keys({"Shift+5"}), {}},
        {"meta letter", Qt::Key_K, Qt::MetaModifier, false, {}, keys({"Meta+K"}), {}},
        {"delete, taken",
         Qt::Key_Delete,
         Qt::NoModifier,
         false,
         {},
         std::nullopt,
         QStringLiteral("Del is already used by Fill \u203A Clear Layer / Selection.")},
        {"F5, taken",
         Qt::Key_F5,
         Qt::NoModifier,
         false,
         {},
         std::nullopt,
         QStringLiteral("F5 is already used by Force Refresh.")},
        {"control keypad digit",
         Qt::Key_5,
         Qt::ControlModifier | Qt::KeypadModifier,
         false,
         {},
         std::nullopt,
         QStringLiteral("Ctrl+5 is already used by Show Blue or Yellow Channel.")},
        {"control backspace",
         Qt::Key_Backspace,
         Qt::ControlModifier,
         false,
         {},
         std::nullopt,
         QStringLiteral("Ctrl+Backspace is already used by Fill \u203A Fill With Background Color.")},
    };
    test::WindowHarness harness;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for every case on one shared window. Nothing is committed, so what a case
        // stages goes away with its editor and the next case starts from the defaults again.
        Editor editor(harness);
        // Slot 0 is the chip that holds Ctrl+S, so an accepted key replaces it: pressing K stages
        // {K} and not {Ctrl+S, K}.
        editor.press(kSave, 0, c.pressed, c.modifiers);
        QLineEdit* field = editor.capture();
        EXPECT_EQ(field != nullptr, c.still_waiting);
        if (field != nullptr) {
            EXPECT_EQ(field->text(), c.field_text);
        }
        EXPECT_EQ(editor.staged(kSave), c.staged);
        QWidget* banner = editor.banner();
        // An empty expected text stands for no banner, so a conflict that should not have been
        // raised fails here as well as one that is missing.
        EXPECT_EQ(banner != nullptr, !c.banner.isEmpty());
        if (banner != nullptr) {
            EXPECT_EQ(banner->findChild<QLabel*>()->text(), c.banner);
        }
        // Applies to a staged list that is present but empty, which in the table is the plain
        // Backspace case.
        if (c.staged && c.staged->isEmpty()) {
            // Only "Click to assign" remains.
            EXPECT_NE(editor.panel().findChild<QPushButton*>(QStringLiteral("hotkeyAssignChip.file.save")), nullptr);
            // Uses findChild directly because the chip is expected to be absent, and child() would
            // record that as a failure.
            EXPECT_EQ(editor.panel().findChild<QPushButton*>(QStringLiteral("hotkeyChip.file.save.0")), nullptr);
        }
    }
    // A keypad digit is stored without the keypad modifier.
    Editor editor(harness);
    // Open Folder has no shortcut, so the capture starts from its assign chip. Ctrl+7 is stored at
    // once, without the conflict that Ctrl+5 raised above.
    editor.press(QStringLiteral("file.open_folder"), -1, Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(editor.staged(QStringLiteral("file.open_folder")), keys({"Ctrl+7"}));
}

// Follows one capture through a refused key, then moves the focus twice: to another chip, which
// starts a new capture, and to the search field, which ends capturing altogether. Neither move may
// stage anything.
TEST(HotkeyEditorCapture, ReservedMessageGoesAfterItsTimeAndFocusElsewhereAbandons) {
    test::WindowHarness harness;
    Editor editor(harness);
    QLineEdit* field = editor.open_capture(kSave, 0);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Press a shortcut..."));
    QElapsedTimer clock;
    // Started before the key is pressed, so the measured time covers the whole life of the message
    // and the lower bound cannot fail merely because the clock began late.
    clock.start();
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), QStringLiteral("Reserved for canvas and dialog use"));
    // The upper limit is generous for slow machines. The bound that follows is the strict one: the
    // message has to stay readable for at least 1150 ms.
    ASSERT_TRUE(test::wait_until([&] { return field->text().isEmpty(); }, 5000));
    EXPECT_GE(clock.elapsed(), 1150);
    // The message going away must leave the same field waiting for a key, not close it or put a
    // new one in its place.
    EXPECT_EQ(editor.capture(), field);

    // Another chip ends this capture; the old field's focus loss does not end the new one.
    QLineEdit* second = editor.open_capture(kOpen, 0);
    ASSERT_NE(second, nullptr);
    // The old pointer is compared but not read through from here on, because its capture has ended
    // and the field may be deleted.
    EXPECT_NE(second, field);
    editor.settle();
    EXPECT_EQ(editor.capture(), second);
    EXPECT_TRUE(second->hasFocus());

    // Moving the focus to a widget outside the capture counts as giving up. The chip must then be
    // back in view with its command unchanged.
    editor.child<QLineEdit>(QStringLiteral("hotkeySearchEdit"))->setFocus(Qt::MouseFocusReason);
    editor.settle();
    EXPECT_EQ(editor.capture(), nullptr);
    EXPECT_TRUE(editor.panel().staged_overrides().isEmpty());
    EXPECT_TRUE(editor.child<QPushButton>(QStringLiteral("hotkeyChip.file.save.0"))->isVisibleTo(&editor.panel()));
}

// Cancel and Assign on the same conflict, then the commit. Until commit() the window's actions
// keep their old keys, which is checked on both sides of the call.
TEST(HotkeyEditorConflicts, BothAnswersThenCommitSetTheActions) {
    test::WindowHarness harness;
    {
        // The cancelled attempt has its own scope so that its editor is gone before the next one
        // is opened on the same window.
        Editor editor(harness);
        editor.press(kSave, 0, Qt::Key_O, Qt::ControlModifier);
        ASSERT_NE(editor.banner(), nullptr);
        EXPECT_EQ(editor.banner()->findChild<QLabel*>()->text(), QStringLiteral("Ctrl+O is already used by Open."));
        editor.click(QStringLiteral("hotkeyConflictCancelButton"));
        EXPECT_EQ(editor.banner(), nullptr);
        EXPECT_TRUE(editor.panel().staged_overrides().isEmpty());
    }
    Editor editor(harness);
    editor.press(kSave, 0, Qt::Key_O, Qt::ControlModifier);
    editor.click(QStringLiteral("hotkeyConflictAssignButton"));
    EXPECT_EQ(editor.banner(), nullptr);
    EXPECT_EQ(editor.staged(kSave), keys({"Ctrl+O"}));
    // Open held it through its defaults only: nothing is staged for it, it shows the loss.
    EXPECT_EQ(editor.staged(kOpen), std::nullopt);
    const auto* open = editor.row(kOpen);
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->note_label->isVisibleTo(&editor.panel()));
    EXPECT_EQ(open->note_label->text(), QStringLiteral("Ctrl+O is assigned to Save."));
    // Losing its one default leaves Open without a chip for a key, so the assign chip must be
    // there to give it a new one.
    EXPECT_NE(editor.panel().findChild<QPushButton*>(QStringLiteral("hotkeyAssignChip.file.open")), nullptr);
    // The same command's own other slot never conflicts.
    editor.press(QStringLiteral("edit.undo"), 0, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(editor.banner(), nullptr);
    EXPECT_EQ(editor.staged(QStringLiteral("edit.undo")), keys({"Ctrl+Alt+Z"}));

    EXPECT_EQ(editor.action(kSave)->shortcut(), key("Ctrl+S"));
    editor.panel().commit();
    EXPECT_EQ(editor.action(kSave)->shortcut(), key("Ctrl+O"));
    // No override was staged for Open, yet its action ends without a shortcut, because Ctrl+O now
    // belongs to Save. Had both actions kept it, Qt would treat the key as ambiguous and trigger
    // neither.
    EXPECT_TRUE(editor.action(kOpen)->shortcuts().isEmpty());
    EXPECT_EQ(editor.action(QStringLiteral("edit.undo"))->shortcuts(), keys({"Ctrl+Alt+Z"}));
    EXPECT_EQ(harness.setting(QStringLiteral("hotkeys/file.save")).toString(), QStringLiteral("Ctrl+O"));
    // The editor opened on a built-in set, which does not take changes, so the committed edit is
    // recorded under the custom set.
    EXPECT_EQ(harness.setting(QStringLiteral("hotkeySets/active")).toString(), QStringLiteral("custom"));
}

// The counterpart of a key held by default: here Open holds F9 through a staged override.
TEST(HotkeyEditorConflicts, TakingAStagedKeyLeavesTheOtherItsRest) {
    test::WindowHarness harness;
    Editor editor(harness);
    editor.press(kOpen, 0, Qt::Key_F9, Qt::NoModifier);  // Open: F9 in place of Ctrl+O
    ASSERT_EQ(editor.staged(kOpen), keys({"F9"}));
    editor.press(kSave, 0, Qt::Key_F9, Qt::NoModifier);
    ASSERT_NE(editor.banner(), nullptr);
    editor.click(QStringLiteral("hotkeyConflictAssignButton"));
    EXPECT_EQ(editor.staged(kSave), keys({"F9"}));
    // {F9} without F9 is an empty list, and that list has to stay staged. Dropping the override
    // instead would bring Open's default Ctrl+O back.
    EXPECT_EQ(editor.staged(kOpen), QList<QKeySequence>{});
}

// An override exists only while it differs from the defaults. Putting the default key back by hand
// and using the row's reset button must both remove it, along with the marks of a changed row.
TEST(HotkeyEditorStaging, DefaultsAgainDropTheOverrideAndResetRestores) {
    test::WindowHarness harness;
    Editor editor(harness);
    editor.press(kSave, 0, Qt::Key_F9, Qt::NoModifier);
    const auto* save = editor.row(kSave);
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->reset_button->isVisibleTo(&editor.panel()));
    EXPECT_EQ(save->reset_button->toolTip(), QStringLiteral("Reset to default (Ctrl+S)"));
    // The character reference is a filled dot in the label's rich text, which marks a changed row.
    // The test therefore looks for the markup and not for the drawn character.
    EXPECT_TRUE(save->name_label->text().contains(QStringLiteral("&#9679;")));
    editor.press(kSave, 0, Qt::Key_S, Qt::ControlModifier);
    // {Ctrl+S} equals Save's defaults, so the override is dropped and not kept as an equal copy.
    // The row fetched earlier is read again below, so it must reflect the change too.
    EXPECT_EQ(editor.staged(kSave), std::nullopt);
    EXPECT_FALSE(save->reset_button->isVisibleTo(&editor.panel()));
    EXPECT_FALSE(save->name_label->text().contains(QStringLiteral("&#9679;")));

    // Two defaults, two chips; Backspace on the second removes only it.
    const auto* undo = editor.row(QStringLiteral("edit.undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_NE(editor.panel().findChild<QPushButton*>(QStringLiteral("hotkeyChip.edit.undo.1")), nullptr);
    editor.press(QStringLiteral("edit.undo"), 1, Qt::Key_Backspace, Qt::NoModifier);
    // Removing the second of two defaults leaves {Ctrl+Z}, which differs from the defaults and is
    // therefore staged.
    EXPECT_EQ(editor.staged(QStringLiteral("edit.undo")), keys({"Ctrl+Z"}));
    editor.click(QStringLiteral("hotkeyRowReset.edit.undo"));
    EXPECT_EQ(editor.staged(QStringLiteral("edit.undo")), std::nullopt);
    EXPECT_NE(editor.panel().findChild<QPushButton*>(QStringLiteral("hotkeyChip.edit.undo.1")), nullptr);

    // The assign chip adds the first shortcut; its Backspace stages the list as it is (the defaults).
    const QString folder = QStringLiteral("file.open_folder");
    // The assign chip has no key to remove, so the list stays empty. Open Folder's defaults are
    // empty as well, and an equal list is not an override.
    editor.press(folder, -1, Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(editor.staged(folder), std::nullopt);
    editor.press(folder, -1, Qt::Key_F9, Qt::NoModifier);
    EXPECT_EQ(editor.staged(folder), keys({"F9"}));
    // F9 now sits in slot 0, so F10 replaces it; the list keeps one entry and does not grow to
    // two.
    editor.press(folder, 0, Qt::Key_F10, Qt::NoModifier);
    EXPECT_EQ(editor.staged(folder), keys({"F10"}));
}

// The keys and values of the two groups the editor writes.
QMap<QString, QString> hotkey_settings() {
    QSettings settings = app_settings();
    // Brings in values that other QSettings objects have written, so the snapshot shows what is
    // stored. The sorted map makes two snapshots comparable whatever order allKeys() returns.
    settings.sync();
    QMap<QString, QString> values;
    for (const QString& key : settings.allKeys()) {
        if (key.startsWith(QLatin1String("hotkeys/")) || key.startsWith(QLatin1String("hotkeySets/"))) {
            values.insert(key, settings.value(key).toString());
        }
    }
    return values;
}

// Closing the host drops every staged change. The proof is in three places: the stored settings,
// the live actions and the registry's overrides must all read as they did before the editor was
// opened.
TEST(HotkeyEditorStaging, ClosingTheHostWithoutCommitLeavesEverything) {
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("hotkeys/file.open"), QStringLiteral("F9"));
        settings.setValue(QStringLiteral("hotkeySets/active"), QStringLiteral("custom"));
    });
    const QMap<QString, QString> before = hotkey_settings();
    // Without stored values to begin with, comparing the snapshots could pass by matching one
    // empty map with another.
    ASSERT_FALSE(before.isEmpty());
    {
        Editor editor(harness);
        editor.press(kSave, 0, Qt::Key_F10, Qt::NoModifier);
        // Adds a whole set on top of the single key, so both ways of staging are pending when the
        // editor closes.
        editor.choose_set(QStringLiteral("gimp"));
        EXPECT_FALSE(editor.panel().staged_overrides().isEmpty());
    }
    EXPECT_EQ(hotkey_settings(), before);
    EXPECT_EQ(harness.window().registered_action(kSave)->shortcut(), key("Ctrl+S"));
    // F9 came from the settings prepared before the window was built. Finding it here shows that
    // the discarded set did not touch an override that was already in force.
    EXPECT_EQ(harness.window().registered_action(kOpen)->shortcut(), key("F9"));
    EXPECT_EQ(harness.window().hotkeys().overrides(), (HotkeyOverrides{{kOpen, keys({"F9"})}}));
}

// Checks how each kind of row is classified, that the row count matches the commands plus the
// built-in keys, and which texts and tokens the search works on.
TEST(HotkeyEditorRows, ListsMenusInOrderThenOtherCommandsThenTheCanvasKeys) {
    test::WindowHarness harness;
    Editor editor(harness);
    const auto& rows = editor.panel().rows();
    const auto* save_as = editor.row(QStringLiteral("file.save_as"));
    ASSERT_NE(save_as, nullptr);
    EXPECT_EQ(save_as->kind, HotkeyEditorPanel::MenuCommand);
    EXPECT_EQ(editor.row(QStringLiteral("file.export_flat"))->label, QStringLiteral("Export \u203A Flat Image"));
    EXPECT_EQ(editor.row(QStringLiteral("tools.move"))->kind, HotkeyEditorPanel::ToolCommand);
    EXPECT_EQ(editor.row(QStringLiteral("file.revert"))->kind, HotkeyEditorPanel::OtherCommand);
    // Every registered command with a live action appears once.
    int commands = 0;
    for (const auto& command : harness.window().hotkeys().commands()) {
        // Commands without an action are left out of the count, since they get no row.
        commands += command.action ? 1 : 0;
    }
    // An ASSERT because the index arithmetic below subtracts 8 from an unsigned size, which would
    // wrap around if there were fewer rows.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(commands) + 8);
    const QStringList built_in_keys = {"Space",
                                       "0-9",
                                       "Arrows / Shift+Arrows",
                                       "Left / Right / Shift+Left / Shift+Right",
                                       "Enter / Esc",
                                       "Delete / Backspace",
                                       "O / Shift+O / H",
                                       "P"};
    for (int i = 0; i < 8; ++i) {
        // Walks the last eight rows from front to back: i = 0 is the row at size - 8 and i = 7 is
        // the last one.
        const auto& row = rows[rows.size() - 8 + static_cast<std::size_t>(i)];
        EXPECT_EQ(row.command, nullptr);
        EXPECT_EQ(row.kind, HotkeyEditorPanel::BuiltInKey);
        EXPECT_TRUE(row.search_text.endsWith(built_in_keys[i].toLower())) << row.search_text.toStdString();
    }
    // The outer list has one entry for each alternative shortcut, the inner one the tokens of that
    // shortcut. The space row has a single alternative with a single token.
    EXPECT_EQ(rows[rows.size() - 8].key_tokens, (QList<QStringList>{{"space"}}));
    // Key tokens of a command: the control key answers to both names here.
    EXPECT_EQ(editor.row(kSave)->key_tokens,
              (QList<QStringList>{{"cmd", "command", "\u2318", "ctrl", "control", "s"}}));
    // The search text is lower case and holds the command's name, its menu and its shortcut one
    // after another, so a query can hit any of them.
    EXPECT_TRUE(editor.row(kSave)->search_text.contains(QStringLiteral("save file ctrl+s")));
}

// A slash separates alternatives and a plus separates tokens, so "O / Shift+O / H" gives {o},
// {shift, o} and {h}. "Arrows" also answers to the four directions and "0-9" to its ten digits,
// while the descending "9-0" is not a range and stays one token.
TEST(HotkeyEditorRows, BuiltInKeyTextsGiveTheirTokenLists) {
    const std::vector<std::pair<QString, QList<QStringList>>> cases = {
        {"Arrows / Shift+Arrows",
         {{"arrows", "left", "right", "up", "down"}, {"shift", "arrows", "left", "right", "up", "down"}}},
        {"0-9", {{"0-9", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}}},
        {"O / Shift+O / H", {{"o"}, {"shift", "o"}, {"h"}}},
        {"9-0", {{"9-0"}}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(built_in_key_tokens(text), expected) << text.toStdString();
    }
}

// Splits a query and matches it against the tokens of one shortcut. A plus normally separates, but
// it is a key of its own when it stands alone or follows another plus: "ctrl++" gives ctrl and +.
// In "shift +" it is a dangling separator and is dropped. A no-break space separates like a plain
// one.
TEST(HotkeyEditorFilter, QueryTokensAndTheirMatches) {
    const std::vector<std::pair<QString, QStringList>> tokens = {
        {"ctrl+s", {"ctrl", "s"}}, {"cmd + z", {"cmd", "z"}}, {"+", {"+"}},
        {"ctrl++", {"ctrl", "+"}}, {"shift +", {"shift"}},    {"  a\u00a0b ", {"a", "b"}},
    };
    for (const auto& [query, expected] : tokens) {
        EXPECT_EQ(hotkey_query_tokens(query), expected) << query.toStdString();
    }
    const QStringList shift_o = {"shift", "\u21e7", "o"};
    // "sh" matches as the beginning of shift and "o" as the whole token. A lone "s" must not match
    // shift, or a search for the S key would list every shortcut with Shift; likewise "f1" must
    // not find F10. The order of the query's tokens does not matter.
    EXPECT_TRUE(hotkey_tokens_match(shift_o, {"sh", "o"}));
    EXPECT_FALSE(hotkey_tokens_match(shift_o, {"s"}));
    EXPECT_TRUE(hotkey_tokens_match({"f1"}, {"f1"}));
    EXPECT_FALSE(hotkey_tokens_match({"f10"}, {"f1"}));
    EXPECT_TRUE(hotkey_tokens_match(shift_o, {"o", "shift"}));
}

// Runs filter and query together against sample rows of different kinds. Each case names the rows
// that must show and those that must not, and leaves the others open.
TEST(HotkeyEditorFilter, SearchFieldAndShowComboPickTheRows) {
    test::WindowHarness harness;
    Editor editor(harness);
    const auto* space = editor.built_in_row(QStringLiteral("Pan canvas"));
    const auto* crop = editor.built_in_row(QStringLiteral("Crop tool, once the crop box has been changed: next"));
    const auto* opacity = editor.built_in_row(QStringLiteral("Set tool or layer opacity"));
    const auto* save = editor.row(kSave);
    const auto* cycle_move = editor.row(QStringLiteral("tools.cycle.move"));       // Shift+V
    const auto* overlay = editor.row(QStringLiteral("layer.blend_mode.overlay"));  // Alt+Shift+O
    const auto* open_folder = editor.row(QStringLiteral("file.open_folder"));      // no shortcut
    const auto* move = editor.row(QStringLiteral("tools.move"));
    auto* search = editor.child<QLineEdit>(QStringLiteral("hotkeySearchEdit"));
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search commands or shortcuts..."));
    struct Case {
        HotkeyEditorPanel::ListFilter filter;
        const char* query;
        std::vector<const HotkeyEditorPanel::Row*> shown;
        std::vector<const HotkeyEditorPanel::Row*> hidden;
    };
    // With the shortcut filter a query is matched against key tokens: "shift o" finds the crop
    // keys through their Shift+O alternative and Overlay through Alt+Shift+O, and "5" finds the
    // opacity keys because 0-9 is expanded into digits. With the All filter, words of the
    // description count too, so "pan" finds the canvas key.
    const std::vector<Case> cases = {
        {HotkeyEditorPanel::All, "", {space, save, open_folder, move}, {}},
        {HotkeyEditorPanel::All, "pan", {space}, {save}},
        {HotkeyEditorPanel::All, "space", {space}, {save}},
        {HotkeyEditorPanel::All, "ctrl+s", {save}, {space}},
        {HotkeyEditorPanel::WithShortcuts, "", {space, save, move}, {open_folder}},
        {HotkeyEditorPanel::WithShortcuts, "shift o", {crop, overlay}, {save, cycle_move}},
        {HotkeyEditorPanel::WithShortcuts, "s", {save}, {cycle_move, overlay}},
        {HotkeyEditorPanel::WithShortcuts, "5", {opacity}, {save}},
        {HotkeyEditorPanel::WithShortcuts, "ctrl+s", {save}, {cycle_move}},
        {HotkeyEditorPanel::MenuCommands, "", {save, open_folder}, {space, move}},
        {HotkeyEditorPanel::Tools, "", {move, cycle_move}, {space, save}},
        {HotkeyEditorPanel::OtherCommands, "", {overlay}, {space, save, move}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " filter " + std::to_string(c.filter));
        // Both inputs are set in every case, so no filter or query carries over from the one
        // before.
        editor.choose_filter(c.filter);
        search->setText(QString::fromUtf8(c.query));
        for (const auto* row : c.shown) {
            EXPECT_TRUE(editor.shown(row)) << row->label.toStdString();
        }
        for (const auto* row : c.hidden) {
            // shown() is false for a null row, so a lookup that failed would pass as hidden
            // without this check.
            ASSERT_NE(row, nullptr);
            EXPECT_FALSE(editor.shown(row)) << row->label.toStdString();
        }
    }
    // Hidden panels go with their titles; the placeholder follows the filter.
    editor.choose_filter(HotkeyEditorPanel::MenuCommands);
    search->clear();
    // The built-in keys share a panel, and under the menu filter none of its rows fits. The panel
    // has to go as well, or its title would stand over nothing.
    EXPECT_FALSE(space->panel->isVisibleTo(&editor.panel()));
    editor.choose_filter(HotkeyEditorPanel::WithShortcuts);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Search shortcuts..."));
    EXPECT_TRUE(space->panel->isVisibleTo(&editor.panel()));
    QEvent language_change(QEvent::LanguageChange);
    // Sent directly so that the panel handles it before the next line. Retranslating the combo
    // must not lose the filter that was chosen.
    QCoreApplication::sendEvent(&editor.panel(), &language_change);
    EXPECT_EQ(editor.child<QComboBox>(QStringLiteral("hotkeyFilterCombo"))->currentData().toInt(),
              HotkeyEditorPanel::WithShortcuts);
}

// Takes user sets through their life: an edit on a built-in set creates Custom, renaming turns it
// into a set of its own, and later edits, Reset All, deletion and commit work on the result. The
// steps build on each other, so their order matters.
TEST(HotkeyEditorSets, FirstChangeFillsCustomWhichRenamingKeeps) {
    test::WindowHarness harness;
    Editor editor(harness);
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("velmor"));
    EXPECT_FALSE(editor.child<QPushButton>(QStringLiteral("hotkeySetRenameButton"))->isEnabled());
    editor.press(kSave, 0, Qt::Key_F9, Qt::NoModifier);
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("custom"));
    ASSERT_EQ(editor.panel().user_sets().size(), 1u);
    // The set itself is updated with the edit, not merely the staged map; otherwise switching away
    // and back would lose the change.
    EXPECT_EQ(editor.panel().user_sets()[0].overrides, editor.panel().staged_overrides());
    EXPECT_EQ(editor.status(), QStringLiteral("Velmor default is built in, so your changes are in the Custom set. "
                                              "Rename it to keep it as a set of your own."));
    EXPECT_EQ(editor.combo_text(), QStringLiteral("Custom"));

    // Answers are queued in the order the dialogs appear. One click on Rename uses all eight:
    // three taken names with a message after each, a blank name that is asked again without a
    // message, and the name that is accepted.
    DialogAnswerer answers;
    // Names are compared without regard to case, against the set's own current name as well as
    // those of the built-in sets.
    for (const char* taken : {"custom", "CUSTOM", "gimp-style"}) {
        answers.expect(QStringLiteral("hotkeySetNameDialog"), name_answer(QString::fromLatin1(taken)));
        answers.expect(QStringLiteral("hotkeySetNameTakenMessageBox"), button_answer(QMessageBox::Ok));
    }
    answers.expect(QStringLiteral("hotkeySetNameDialog"), name_answer(QStringLiteral("   ")));
    answers.expect(QStringLiteral("hotkeySetNameDialog"), name_answer(QStringLiteral(" Mine ")));
    editor.click(QStringLiteral("hotkeySetRenameButton"));
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(editor.panel().user_sets().size(), 1u);
    // Renaming changes the id from custom to user-1, which frees the custom id for the next edit
    // of a built-in set. The spaces around the name are trimmed.
    EXPECT_EQ(editor.panel().user_sets()[0].id, QStringLiteral("user-1"));
    EXPECT_EQ(editor.panel().user_sets()[0].name, QStringLiteral("Mine"));
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("user-1"));
    EXPECT_EQ(editor.combo_text(), QStringLiteral("Mine"));

    // A change on a built-in set starts a fresh Custom set; the next id is above the highest.
    editor.choose_set(QStringLiteral("krita"));
    // No question is asked before this change, because the earlier Custom set was renamed and
    // there is none left to replace.
    editor.press(kSave, 0, Qt::Key_F10, Qt::NoModifier);
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("custom"));
    // The new set is appended after user-1 and takes over the tool modifier style of the built-in
    // set it started from, not just its keys.
    EXPECT_EQ(editor.panel().user_sets()[1].tool_modifier_style, ToolModifierStyle::Krita);
    EXPECT_EQ(editor.panel().staged_tool_modifier_style(), ToolModifierStyle::Krita);
    answers.expect(QStringLiteral("hotkeySetNameDialog"), name_answer(QStringLiteral("MINE")));
    answers.expect(QStringLiteral("hotkeySetNameTakenMessageBox"), button_answer(QMessageBox::Ok));
    answers.expect(QStringLiteral("hotkeySetNameDialog"), name_answer(QStringLiteral("Second")));
    editor.click(QStringLiteral("hotkeySetRenameButton"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("user-2"));

    // Reset All keeps the user sets; deleting the active one returns to the program's set.
    editor.click(QStringLiteral("hotkeyResetAllButton"));
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("velmor"));
    EXPECT_TRUE(editor.panel().staged_overrides().isEmpty());
    EXPECT_EQ(editor.panel().user_sets().size(), 2u);
    editor.choose_set(QStringLiteral("user-1"));
    // Coming back to user-1 stages the F9 given to it before the rename, so Reset All did not
    // empty the set.
    EXPECT_EQ(editor.staged(kSave), keys({"F9"}));
    answers.expect(QStringLiteral("hotkeySetDeleteMessageBox"), button_answer(QMessageBox::Ok));
    editor.click(QStringLiteral("hotkeySetDeleteButton"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("velmor"));
    ASSERT_EQ(editor.panel().user_sets().size(), 1u);
    // The remaining set keeps its id; deleting one does not renumber the others.
    EXPECT_EQ(editor.panel().user_sets()[0].id, QStringLiteral("user-2"));
    EXPECT_TRUE(editor.panel().staged_overrides().isEmpty());

    editor.panel().commit();
    // Read back from the settings after the commit, so this checks what a later start would find
    // and not the panel's own memory.
    const std::vector<UserHotkeySet> stored = load_user_hotkey_sets(harness.window().hotkeys().commands());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, QStringLiteral("Second"));
    EXPECT_EQ(load_active_hotkey_set_id(), QStringLiteral("velmor"));
}

// There is one Custom set at a time. Editing a built-in set while it exists would overwrite it, so
// the panel asks first, and Cancel must leave both the built-in set and Custom as they were.
TEST(HotkeyEditorSets, ChangeOnABuiltInSetAsksBeforeReplacingCustom) {
    test::WindowHarness harness;
    Editor editor(harness);
    editor.press(kSave, 0, Qt::Key_F9, Qt::NoModifier);  // Custom now holds F9
    editor.choose_set(QStringLiteral("gimp"));
    // A copy taken before the edit. The staged map changes with each edit, so a reference to it
    // would be compared with itself later.
    const HotkeyOverrides gimp = editor.panel().staged_overrides();
    ASSERT_FALSE(gimp.isEmpty());
    DialogAnswerer answers;
    answers.expect(QStringLiteral("hotkeyCustomReplaceMessageBox"), button_answer(QMessageBox::Cancel));
    // The question comes up while the key press is being worked off inside press(), so its answer
    // is queued beforehand.
    editor.press(kSave, 0, Qt::Key_F10, Qt::NoModifier);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("gimp"));
    EXPECT_TRUE(hotkey_override_maps_equivalent(editor.panel().staged_overrides(), gimp));
    // Custom still holds F9, so the refused F10 reached neither set.
    EXPECT_EQ(editor.panel().user_sets()[0].overrides.value(kSave), keys({"F9"}));
}

// The stored id names a set, but no overrides are stored with it, so the defaults are in force.
// The editor goes by the shortcuts; believing the id would show a set whose keys do not work.
TEST(HotkeyEditorSets, OpeningReadsTheActiveSetFromTheShortcuts) {
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("hotkeySets/active"), QStringLiteral("photoshop"));
    });
    Editor editor(harness);
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("velmor"));
    EXPECT_EQ(editor.combo_text(), QStringLiteral("Velmor default (built-in)"));
}

// gtest creates a new fixture for each test, and QTemporaryDir deletes its folder when destroyed,
// so files written by one test are not seen by the next.
class HotkeyEditorFiles : public ::testing::Test {
protected:
    QTemporaryDir folder;
    [[nodiscard]] QString path(const QString& name) const { return QDir(folder.path()).filePath(name); }
};

TEST_F(HotkeyEditorFiles, ExportProposesTheSetNameAndWritesJsonThatPythonReads) {
    const QString dir = folder.path();
    test::WindowHarness harness([&](QSettings& settings) {
        settings.setValue(QStringLiteral("hotkeySets/lastFolder"), dir);
        // The set's name holds characters that cannot stand in a file name everywhere, and its
        // overrides are empty, which matters for what the export contains.
        store_user_hotkey_sets({{QStringLiteral("user-3"), QStringLiteral("A/B: C"), {}, ToolModifierStyle::Gimp}},
                               QStringLiteral("user-3"));
    });
    // Since the stored set is empty, the F9 found in the exported file comes from the overrides
    // put in force here.
    harness.window().hotkeys().apply_overrides({{kSave, keys({"F9"})}});
    Editor editor(harness);
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("user-3"));
    DialogAnswerer answers;
    QString offered;
    const QString target = path(QStringLiteral("mine"));
    answers.expect(QStringLiteral("hotkeyExportFileDialog"), test::save_dialog_answer(target, &offered));
    editor.click(QStringLiteral("hotkeyExportButton"));
    ASSERT_TRUE(answers.all_answered());
    // Slash and colon become underscores, so "A/B: C" is offered as "A_B_ C", in the remembered
    // folder. An unreplaced slash would have named a subfolder.
    EXPECT_EQ(offered, path(QStringLiteral("A_B_ C.velmorkeys")));
    // The chosen name "mine" has no suffix, so the export adds its own.
    const QString written = path(QStringLiteral("mine.velmorkeys"));
    ASSERT_TRUE(QFile::exists(written));
    EXPECT_EQ(editor.status(), QStringLiteral("Exported \"mine.velmorkeys\"."));

    QProcess python;
    // A separate JSON parser reads the file, which catches output that the program's own reader
    // might tolerate. It needs python3 on the path. The printed ['F9'] is Python's form of a list
    // with one string.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys; d=json.load(open(sys.argv[1],encoding='utf-8')); "
                                 "print(d['format'], d['version'], d['shortcuts']['file.save'], d['toolModifiers'])"),
                  written});
    // Also false when the process could not be started, so a missing interpreter stops the test
    // here.
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("velmor-hotkeys 1 ['F9'] gimp"));
}

TEST_F(HotkeyEditorFiles, ChosenSuffixesStayAndAFailedWriteIsReported) {
    const QString dir = folder.path();
    test::WindowHarness harness([&](QSettings& settings) {
        settings.setValue(QStringLiteral("hotkeySets/lastFolder"), dir);
        settings.setValue(QStringLiteral("hotkeySets/active"), QStringLiteral("gimp"));
    });
    Editor editor(harness);
    // The stored id alone stages nothing, because the shortcuts in force are the defaults.
    // Choosing the set brings in the keys and the style that the export is to write.
    editor.choose_set(QStringLiteral("gimp"));
    DialogAnswerer answers;
    QString offered;
    answers.expect(QStringLiteral("hotkeyExportFileDialog"),
                   test::save_dialog_answer(path(QStringLiteral("layout.json")), &offered));
    editor.click(QStringLiteral("hotkeyExportButton"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(offered, path(QStringLiteral("GIMP-style.velmorkeys")));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("layout.json"))));
    // Reads the file back with the program's reader, so writer and reader are checked against each
    // other: the same overrides and the same style must come out.
    const HotkeyFileReadResult read =
        read_hotkey_file(path(QStringLiteral("layout.json")), harness.window().hotkeys().commands());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.tool_modifier_style, ToolModifierStyle::Gimp);
    EXPECT_TRUE(hotkey_override_maps_equivalent(read.overrides, editor.panel().staged_overrides()));

    // A file that cannot be written is reported, and the remembered folder stays.
    const QString remembered = harness.setting(QStringLiteral("hotkeySets/lastFolder")).toString();
    QString error;
    // A folder that does not exist makes the write fail whatever rights the tests run with, unlike
    // a read-only file, which a privileged user could still write. The panel is called directly
    // because a file dialog has no part in this.
    EXPECT_FALSE(editor.panel().export_to_file(path(QStringLiteral("no such folder/keys.velmorkeys")), &error));
    EXPECT_EQ(error, QStringLiteral("Could not write the file."));
    EXPECT_EQ(harness.setting(QStringLiteral("hotkeySets/lastFolder")).toString(), remembered);
}

// Importing stages a new set each time and does not replace the one made from the same file
// before. The second import has to find a free name and a free id, and nothing reaches the window
// until the commit.
TEST_F(HotkeyEditorFiles, ImportingOneFileTwiceMakesTwoSets) {
    {
        // The inner scope closes the file, which writes out its buffer before the panel reads it.
        QFile file(path(QStringLiteral("Home.velmorkeys")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each entry takes a different path: Save gets a real change, Open repeats its default,
        // one command is unknown, and Quit asks for a key that is reserved.
        file.write(R"({"format": "velmor-hotkeys", "version": 1, "toolModifiers": "krita",
  "shortcuts": {"file.save": ["F9", "Ctrl+S"], "file.open": ["Ctrl+O"], "no.such.command": ["F3"],
                "file.quit": ["Space"]}})");
    }
    const QString dir = folder.path();
    test::WindowHarness harness([&](QSettings& settings) {
        // The existing user-7 shows how ids are chosen: one above the highest number in use gives
        // 8 and then 9, where counting the sets would give 2.
        store_user_hotkey_sets({{QStringLiteral("user-7"), QStringLiteral("Seven"), {}, ToolModifierStyle::Velmor}},
                               QStringLiteral("velmor"));
    });
    Editor editor(harness);
    DialogAnswerer answers;
    QString proposed;
    for (int round = 0; round < 2; ++round) {
        answers.expect(QStringLiteral("hotkeyImportFileDialog"),
                       test::open_files_answer(dir, {QStringLiteral("Home.velmorkeys")}));
        // Records the proposed name and accepts it unchanged. The variable is captured by
        // reference and lives outside the loop, so it is still there when the dialog appears.
        answers.expect(QStringLiteral("hotkeySetNameDialog"), [&proposed](QWidget& widget) {
            proposed = static_cast<QInputDialog&>(widget).textValue();
            static_cast<QInputDialog&>(widget).accept();
        });
        editor.click(QStringLiteral("hotkeyImportButton"));
        ASSERT_TRUE(answers.all_answered());
        // The proposal is the file's name without its suffix. In the second round "Home" is taken
        // by the first import, so a number is added.
        EXPECT_EQ(proposed, round == 0 ? QStringLiteral("Home") : QStringLiteral("Home 2"));
    }
    const auto& sets = editor.panel().user_sets();
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[1].id, QStringLiteral("user-8"));
    EXPECT_EQ(sets[2].id, QStringLiteral("user-9"));
    EXPECT_EQ(sets[2].name, QStringLiteral("Home 2"));
    EXPECT_EQ(sets[2].tool_modifier_style, ToolModifierStyle::Krita);
    EXPECT_EQ(editor.panel().active_set_id(), QStringLiteral("user-9"));
    // Open's entry equals its default and is dropped; Save's stays.
    EXPECT_EQ(editor.panel().staged_overrides(), (HotkeyOverrides{{kSave, keys({"F9", "Ctrl+S"})}}));
    // Save and Open make the two commands, with Open counted although its entry equals the
    // default. The unknown command and the Space key make one skipped item each, and Quit, left
    // without a usable key, is not counted.
    EXPECT_EQ(editor.status(),
              QStringLiteral("Imported \"Home.velmorkeys\" as the set \"Home 2\". Commands: 2. Skipped commands this "
                             "Velmor does not have: 1. Skipped keys it cannot use: 1. Click OK to apply."));
    // Compared as QDir and not as text, so a different spelling of the same folder does not fail
    // the test.
    EXPECT_EQ(QDir(harness.setting(QStringLiteral("hotkeySets/lastFolder")).toString()), QDir(dir));
    EXPECT_EQ(harness.window().registered_action(kSave)->shortcut(), key("Ctrl+S"));
    editor.panel().commit();
    EXPECT_EQ(harness.window().registered_action(kSave)->shortcuts(), keys({"F9", "Ctrl+S"}));
    EXPECT_EQ(active_tool_modifier_style(), ToolModifierStyle::Krita);
    // The style is reached without a window or harness, so it outlives both. Putting it back keeps
    // the Krita style from reaching tests that run later in the same process.
    set_active_tool_modifier_style(ToolModifierStyle::Velmor);
}

TEST_F(HotkeyEditorFiles, ANonHotkeyFileIsRefusedWithTheReadersText) {
    {
        QFile file(path(QStringLiteral("other.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Valid JSON with the wrong format name, so the refusal comes from the format check and
        // not from a parse error.
        file.write(R"({"format": "something-else"})");
    }
    test::WindowHarness harness;
    Editor editor(harness);
    DialogAnswerer answers;
    QString message;
    answers.expect(QStringLiteral("hotkeyImportFileDialog"),
                   test::open_files_answer(folder.path(), {QStringLiteral("other.json")}));
    // No answer is queued for the name dialog, since a refused file must end at this message
    // before a name is asked for.
    answers.expect(QStringLiteral("hotkeyImportFailedMessageBox"), [&message](QWidget& widget) {
        message = static_cast<QMessageBox&>(widget).text();
        static_cast<QMessageBox&>(widget).accept();
    });
    editor.click(QStringLiteral("hotkeyImportButton"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(message, QStringLiteral("This is not a Velmor hotkey file."));
    // The refusal leaves no empty or partly filled set behind.
    EXPECT_TRUE(editor.panel().user_sets().empty());
}

}  // namespace
}  // namespace velmor::ui
