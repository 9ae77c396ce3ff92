// Saved brushes in the real window: the preset box lists the library's
// presets once it first opens and follows the folder on disk, Save Current
// Brush names a new preset, and the Saved Brushes manager uses, renames,
// duplicates and deletes the user's presets by clicks.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "support/window_harness.h"
#include "ui/brushes/brush_automation_library.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Types the name and accepts.
test::DialogAnswerer::Answer name_it(const QString& name) {
    // The name is captured by value because the answer runs later, when the dialog opens, long
    // after name_it has returned.
    return [name](QWidget& widget) {
        // The cast is unchecked, so this answer may only be queued for a dialog that really is a
        // QInputDialog.
        auto& dialog = static_cast<QInputDialog&>(widget);
        dialog.setTextValue(name);
        dialog.accept();
    };
}

// Members are initialised in the order they are declared: the harness makes the window, the
// document is added to it, and the box is looked up inside it. Moving one above what it reads from
// would use it before it exists. The window, canvas and box are borrowed, not owned here.
struct SavedBrushesWindow : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    CanvasWidget& canvas = *harness.add_blank_document(64, 64).canvas;
    QComboBox* box = window.findChild<QComboBox*>(QStringLiteral("brushPresetCombo"));

    // A fatal failure in SetUp keeps gtest from running the test body, so the tests can use the
    // box without checking it for null again.
    void SetUp() override {
        ASSERT_NE(box, nullptr);
        window.activate_tool(CanvasTool::Brush);
    }
    // Reads the data behind each row rather than its shown text, in row order. A row without data,
    // such as the separator, comes out as an empty string.
    [[nodiscard]] QStringList box_ids() const {
        QStringList ids;
        for (int i = 0; i < box->count(); ++i) {
            ids << box->itemData(i).toString();
        }
        return ids;
    }
    // Gives bare file names without the folder. A folder that does not exist yet gives an empty
    // list, the same as an empty one.
    [[nodiscard]] QStringList user_files() {
        return QDir(window.brush_automation_library().folder()).entryList({"*.json"}, QDir::Files);
    }
    // An id that is not in the box makes findData return -1, which clears the selection; a wrong
    // id therefore shows up only in the checks that follow.
    void pick(const QString& id) { box->setCurrentIndex(box->findData(id)); }
};

TEST_F(SavedBrushesWindow, TheBoxListsTheLibraryOnceItOpensAndFollowsTheFolder) {
    EXPECT_EQ(window.brush_automation_library_if_made(), nullptr) << "building the bar makes no library";
    // Opening the popup is what makes the library and fills the box; closing it again must leave
    // both in place.
    box->showPopup();
    box->hidePopup();
    ASSERT_NE(window.brush_automation_library_if_made(), nullptr);
    const QStringList builtin{"soft_round", "hard_round", "square", "pencil", "ink", "airbrush"};
    // Six built-in presets take rows 0 to 5, the separator row 6, and the two command entries rows
    // 7 and 8.
    EXPECT_EQ(box_ids(), builtin + QStringList({"", "__saveBrush", "__manageBrushes"}));

    // Another process writes a preset: the one-second watch picks it up.
    pick("ink");
    const QString folder = window.brush_automation_library().folder();
    // The preset folder may not exist before the first user preset; mkpath also succeeds when it
    // is already there.
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + "/outside.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"version": 1, "id": "outside", "name": "Outside", "settings": {"size": 33}})");
    // Closing flushes the buffered bytes, so the watch finds the whole JSON on disk before the
    // wait begins.
    file.close();
    // qWaitFor keeps the event loop turning, which a timed watch needs, and returns as soon as the
    // row appears. Five seconds leave room for several one-second rounds on a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box->findData("outside") >= 0; }, 5000));
    EXPECT_EQ(box->currentData(), "ink") << "a rebuild keeps the selection and activates nothing";
    EXPECT_EQ(window.automation_brush_preset_id(), "");

    // One pick has three effects: the preset id, the box's remembered id, and the size 33 from the
    // file reaching the canvas.
    pick("outside");
    EXPECT_EQ(window.automation_brush_preset_id(), "outside");
    EXPECT_EQ(box->property("lastBrushPresetId").toString(), "outside");
    EXPECT_EQ(canvas.brush_size(), 33);
}

TEST_F(SavedBrushesWindow, SaveCurrentBrushNamesANewPreset) {
    test::DialogAnswerer answers;
    // The two answers are used in this order, one for each pick of the save entry: first only
    // spaces, then a name with spaces around it.
    answers.expect("saveBrushPresetDialog", name_it("   "));
    answers.expect("saveBrushPresetDialog", name_it(" Mine "));
    // The size is set before saving so that the 17 read back from the file can only have come from
    // the canvas.
    canvas.set_brush_size(17);
    pick("__saveBrush");
    EXPECT_TRUE(user_files().isEmpty()) << "a blank name saves nothing";
    // The second pick depends on this: a combo box reports no change when it is set to the row it
    // is already on.
    EXPECT_EQ(box->currentData(), "hard_round") << "the command entry gives the selection back";
    pick("__saveBrush");
    ASSERT_TRUE(answers.all_answered());
    // Exactly one file must exist before front() is read; on an empty list that call would be
    // invalid.
    ASSERT_EQ(user_files().size(), 1);
    QFile file(window.brush_automation_library().folder() + "/" + user_files().front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    // The typed " Mine " is stored without its outer spaces.
    EXPECT_EQ(stored.value("name"), "Mine");
    EXPECT_EQ(stored.value("folder"), "");
    EXPECT_EQ(stored.value("includeColors"), false);
    EXPECT_EQ(stored.value("settings").toObject().value("size"), 17);
    // Row 6 held the separator while there were only the six built-ins; the new preset takes that
    // row, directly after them.
    EXPECT_EQ(box->itemText(6), "Mine") << "the box is refilled after the save";
}

TEST_F(SavedBrushesWindow, TheManagerWorksOnUserPresetsByClicks) {
    BrushAutomationLibrary& library = window.brush_automation_library();
    ScriptStroke brush = library.resolve(QJsonObject{{"size", 21}});
    // save returns the new preset's id, which the test keeps because the name changes below while
    // the id must not.
    const QString one = library.save("One", brush, false, QString(), "Inks");
    static_cast<void>(library.save("Two", brush, false, QString(), ""));
    canvas.set_primary_color(QColor("#336699"));

    test::DialogAnswerer answers;
    QStringList seen;
    // The answer captures locals by reference, which holds because it runs inside the trigger call
    // further down, while they are still alive.
    answers.expect("brushPresetManager", [&](QWidget& dialog) {
        auto* list = dialog.findChild<QListWidget*>("savedBrushList");
        // A failed ASSERT leaves only this small lambda, so the later steps still run. The click
        // runs its handler before returning, including any name dialog that the handler opens.
        const auto click = [&dialog](const char* name) {
            auto* button = dialog.findChild<QPushButton*>(name);
            ASSERT_NE(button, nullptr) << name;
            button->click();
        };
        // The names are sorted so that the snapshots do not depend on the order in which the
        // manager lists presets.
        const auto names = [list] {
            QStringList texts;
            for (int i = 0; i < list->count(); ++i) {
                texts << list->item(i)->text();
            }
            texts.sort();
            return texts.join(",");
        };
        seen << names();
        list->setCurrentItem(nullptr);
        click("savedBrushDeleteButton");
        seen << names();  // nothing selected: nothing happens
        // The preset is found by its id in the item data, as its row is not fixed.
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->data(Qt::UserRole) == one) {
                list->setCurrentRow(i);
            }
        }
        click("savedBrushRenameButton");
        seen << names();
        // value(0) gives a null item when nothing matches, so a failed rename clears the selection
        // instead of reading past the end of the list.
        list->setCurrentItem(list->findItems("Renamed", Qt::MatchExactly).value(0));
        click("savedBrushDuplicateButton");
        seen << names();
        // Any row will do: all three presets come from the same brush, so the size checked at the
        // end is 21 whichever one is used.
        list->setCurrentRow(0);
        click("savedBrushUseButton");
        seen << names();
        list->setCurrentItem(list->findItems("Two", Qt::MatchExactly).value(0));
        click("savedBrushDeleteButton");
        seen << names();
        static_cast<QDialog&>(dialog).reject();
    });
    // These dialogs open from clicks inside the manager's own answer, so their answers must be
    // queued before the manager is triggered.
    answers.expect("renameBrushPresetDialog", name_it("Renamed"));
    answers.expect("duplicateBrushPresetDialog", name_it("Copy"));
    harness.trigger("edit.presets_saved_brushes");
    ASSERT_TRUE(answers.all_answered()) << answers.answered().size();
    // The snapshots are, in order: at the start, after deleting with no selection, after the
    // rename, after the duplicate, after Use, which leaves the list alone, and after deleting
    // "Two".
    EXPECT_EQ(seen, (QStringList{"One,Two", "One,Two", "Renamed,Two", "Copy,Renamed,Two", "Copy,Renamed,Two",
                                 "Copy,Renamed"}));

    // Rename kept the id and folder; the copy has a new id in the same folder.
    EXPECT_EQ(library.preset(one).value("name"), "Renamed");
    EXPECT_EQ(library.preset(one).value("folder"), "Inks");
    // The counter proves that the loop met the copy; without it the checks inside would pass even
    // if no copy existed.
    int copies = 0;
    for (const QJsonValue& value : library.presets()) {
        const QJsonObject preset = value.toObject();
        if (preset.value("name") == "Copy") {
            ++copies;
            EXPECT_NE(preset.value("id"), one);
            EXPECT_EQ(preset.value("folder"), "Inks");
        }
    }
    EXPECT_EQ(copies, 1);
    // Use painted with the canvas's own colours: the presets hold none.
    EXPECT_FALSE(window.automation_brush_preset_id().isEmpty());
    EXPECT_EQ(canvas.brush_size(), 21);
    EXPECT_EQ(canvas.primary_color(), QColor("#336699"));
}

}  // namespace
}  // namespace velmor::ui
