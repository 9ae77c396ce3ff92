// The Contour Manager over the window's contour library, opened from Edit >
// Presets and from Preferences > Presets and driven through its list, name
// field, buttons, the contour dialogs and the file dialogs; and its "Use
// Contour" answer.

#include "ui/presets/contour_manager_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <vector>

#include "formats/presets/shc_file.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/presets/contour_graph_widget.h"
#include "ui/presets/contour_library.h"
#include "ui/window/main_window.h"
#include "ui/window/style_contour_libraries.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Drives the Contour Manager through its real widgets and compares what the dialog shows with what
// the contour library and the saved file hold. A dialog's answer is queued on a DialogAnswerer
// before the action that opens it, because that action returns after the dialog has closed; the
// checks therefore sit inside the queued handlers. Inside a handler, a Manager binds the dialog's
// child widgets and turns rows, clicks and typed names into input events. Built-in contours fill
// rows 0 to 11, so the library's own entries start at row kBuiltins.
constexpr int kBuiltins = 12;

// Makes a valley: both ends stay at 255 and the middle point, at input 128, drops to the given
// level. That level is how a test recognises the curve later, so dip("Deep", 10) is known by
// points[1].y == 10.
StyleContour dip(const std::string& name, float low) {
    return StyleContour{name, {{0, 255, false}, {128, low, false}, {255, 255, false}}};
}

// Holds references into a live dialog, so it is built inside the answer handler and must not
// outlast it. A member is bound by object name; renaming a widget in the dialog breaks the lookup
// here.
struct Manager {
    explicit Manager(QWidget& dialog)
        : dialog(dialog),
          tree(dialog_child<QTreeWidget>(dialog, "contourManagerTree")),
          name(dialog_child<QLineEdit>(dialog, "contourManagerNameEdit")),
          note(dialog_child<QLabel>(dialog, "contourManagerBuiltinNote")),
          preview(dialog_child<ContourGraphWidget>(dialog, "contourManagerPreview")) {}
    // Looked up at each call instead of being stored, so a Manager can be built over a dialog that
    // lacks some button, as the one opened from the Edit menu lacks the Use button.
    QPushButton& button(const char* object_name) { return dialog_child<QPushButton>(dialog, object_name); }
    void click(const char* object_name) { QTest::mouseClick(&button(object_name), Qt::LeftButton); }
    // Gives -1 when no item is current, since a null item has no index. Results from kBuiltins
    // upwards are library entries.
    [[nodiscard]] int current_row() const { return tree.indexOfTopLevelItem(tree.currentItem()); }
    // Needs a current item, because the pointer is used without a check.
    [[nodiscard]] QString current_text() const { return tree.currentItem()->text(0); }
    // Scrolls first because visualItemRect is in viewport coordinates: the centre of a row that is
    // scrolled out of sight would lie outside the viewport and the click would miss it.
    void click_row(int row) {
        QTreeWidgetItem* item = tree.topLevelItem(row);
        tree.scrollToItem(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    }
    // Selecting the old text first makes the typed keys replace it instead of adding to it. Return
    // then commits the name, so a text of three blanks reaches the dialog as a real attempt to
    // rename.
    void type_name(const QString& text) {
        name.setFocus();
        name.selectAll();
        QTest::keyClicks(&name, text);
        QTest::keyClick(&name, Qt::Key_Return);
    }

    QWidget& dialog;
    QTreeWidget& tree;
    QLineEdit& name;
    QLabel& note;
    ContourGraphWidget& preview;
};

// Queues the answer for one message box, so it must be called before each action that opens one.
// The two pointers are written when the box appears and have to stay valid until then; null means
// the caller does not want that value.
void answer_box(DialogAnswerer& answers, const char* name, QMessageBox::StandardButton button, QString* text = nullptr,
                Qt::TextFormat* format = nullptr) {
    answers.expect(name, [button, text, format](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        if (text != nullptr) {
            *text = box.text();
        }
        if (format != nullptr) {
            *format = box.textFormat();
        }
        // Comes last because the click ends the box; its text and format are read while it is
        // still open.
        box.button(button)->click();
    });
}

// Keeps the library's order, so a caller can compare both the names and their sequence.
QStringList library_names(const ContourLibrary& library) {
    QStringList names;
    for (const ContourLibraryEntry& entry : library.entries()) {
        names.append(entry.name);
    }
    return names;
}

// One session in which each step builds on the one before. The library goes from 0 entries to 3
// copies, to 4 with "Drawn", back through 3 to 0 by deleting, and to 4 again by loading the file
// saved on the way. Moving or dropping a step shifts the counts and rows that later steps expect.
TEST(ContourManager, ManagesTheWindowsContoursFromTheEditMenu) {
    test::ScratchFolder scratch;
    WindowHarness harness;
    ContourLibrary& library = window_contour_library(harness.window());
    // The row numbers below, such as kBuiltins + 2, hold only if no entries were there at the
    // start.
    ASSERT_TRUE(library.entries().empty());
    const QString folder = QString::fromStdString(scratch.path().string());
    DialogAnswerer answers;
    // The handler captures the answerer itself, so it can queue answers for the dialogs that the
    // manager opens while this one is still running.
    answers.expect("contourManagerDialog", [&](QWidget& dialog) {
        Manager m(dialog);
        EXPECT_EQ(dialog.windowTitle(), "Contour Manager");
        EXPECT_EQ(dialog.findChild<QPushButton*>("contourManagerUseButton"), nullptr);
        ASSERT_EQ(m.tree.topLevelItemCount(), kBuiltins);
        EXPECT_EQ(m.tree.topLevelItem(0)->text(1), "Built-in");
        // Nothing asked for: the first built-in, read-only.
        EXPECT_EQ(m.current_row(), 0);
        EXPECT_TRUE(m.note.isVisible());
        EXPECT_EQ(m.name.text(), "Linear");
        EXPECT_FALSE(m.name.isEnabled());
        EXPECT_FALSE(m.button("contourManagerEditButton").isEnabled());
        EXPECT_FALSE(m.button("contourManagerDeleteButton").isEnabled());
        EXPECT_FALSE(m.button("contourManagerSaveButton").isEnabled());
        EXPECT_TRUE(m.button("contourManagerDuplicateButton").isEnabled());
        // A double click on a built-in edits nothing.
        m.click_row(0);
        QTest::mouseDClick(m.tree.viewport(), Qt::LeftButton, {},
                           m.tree.visualItemRect(m.tree.topLevelItem(0)).center());
        // No editor answer is queued here. Running the pending events now gives a wrongly opened
        // editor the chance to appear at this step and not in a later one.
        QApplication::processEvents();

        // Three copies of one built-in; each copy's name is ready to be typed over.
        for (int i = 0; i < 3; ++i) {
            // Row 7 is picked again in each pass because duplicating moves the selection to the
            // new copy; without this the second pass would copy the copy.
            m.click_row(7);
            m.click("contourManagerDuplicateButton");
        }
        const QString ring = m.tree.topLevelItem(7)->text(0);
        // The first copy gets a plain suffix and numbering starts at 2, so no two copies share a
        // name.
        EXPECT_EQ(library_names(library), (QStringList{ring + " copy", ring + " copy 2", ring + " copy 3"}));
        EXPECT_EQ(m.current_text(), ring + " copy 3");
        EXPECT_TRUE(m.name.hasFocus());
        EXPECT_EQ(m.name.selectedText(), ring + " copy 3");
        EXPECT_TRUE(m.button("contourManagerSaveButton").isEnabled());
        EXPECT_FALSE(m.note.isVisible());

        // Return renames and keeps the dialog open; a blank name puts the old one back.
        m.type_name("Halo");
        EXPECT_TRUE(dialog.isVisible());
        // The renamed entry is the current one, the third copy. Its place is not checked because
        // the list is kept in name order, so a rename can move it.
        EXPECT_TRUE(library_names(library).contains("Halo"));
        EXPECT_EQ(m.current_text(), "Halo");
        m.type_name("   ");
        EXPECT_EQ(m.name.text(), "Halo");

        // New Contour: a name, then the editor from a straight line.
        answers.expect("layerStyleContourNameDialog", [](QWidget& named) {
            // Three entries are stored at this point, so the offered name carries the next number,
            // 4.
            EXPECT_EQ(dialog_child<QLineEdit>(named, "contourNameEdit").text(), "Contour 4");
            dialog_child<QLineEdit>(named, "contourNameEdit").setText("Drawn");
            named.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // Queued together with the name dialog, since one click on New runs through both before it
        // returns.
        answers.expect("contourEditorDialog", [](QWidget& editor) {
            EXPECT_EQ(editor.windowTitle(), "New Contour: Drawn");
            EXPECT_EQ(editor.findChild<QPushButton*>("contourEditorSaveAsNewButton"), nullptr);
            // Moves the selected point, the first one, to input 0 and output 80; the preview is
            // then checked for 80 at points[0].
            dialog_child<ContourGraphWidget>(editor, "contourEditorGraph").set_selected_levels(0, 80);
            editor.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        m.click("contourManagerNewButton");
        EXPECT_EQ(m.current_text(), "Drawn");
        EXPECT_EQ(m.preview.contour().points[0].y, 80.0f);
        EXPECT_TRUE(m.name.isEnabled());

        // Edit Curve by a double click changes the entry's curve in place.
        answers.expect("contourEditorDialog", [](QWidget& editor) {
            EXPECT_EQ(editor.windowTitle(), "Edit Contour");
            dialog_child<ContourGraphWidget>(editor, "contourEditorGraph").set_selected_levels(0, 120);
            editor.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        // Kept in a variable because the same row is clicked and then double-clicked, and the
        // entry must still be current after its curve changes.
        const int drawn_row = m.current_row();
        m.click_row(drawn_row);
        QTest::mouseDClick(m.tree.viewport(), Qt::LeftButton, {},
                           m.tree.visualItemRect(m.tree.topLevelItem(drawn_row)).center());
        QApplication::processEvents();
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(m.current_text(), "Drawn");
        EXPECT_EQ(m.preview.contour().points[0].y, 120.0f);

        // Save every contour to a file.
        const QString path = folder + "/mine.shc";
        // Accepted with the ticks as they come, so the four contours in the file show that entries
        // start ticked.
        answers.expect("saveContoursDialog", [](QWidget& choose) {
            choose.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        answers.expect("contourManagerSaveFileDialog", test::save_dialog_answer(path));
        m.click("contourManagerSaveButton");
        EXPECT_TRUE(answers.all_answered());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::string error;
        // Parsing the bytes back proves the file's contents, where a check that the file exists
        // would not.
        const auto read = psd::read_shc(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
            error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->contours.size(), 4u);
        EXPECT_EQ(read->contours[0].name, "Drawn");

        // Delete asks, then selects the entry after, else before, else the first built-in.
        QString question;
        // Starts as AutoText so that PlainText can only have come from the box. Contour names can
        // look like markup and must be shown as written.
        Qt::TextFormat format = Qt::AutoText;
        // Answering No first shows that the question really guards the deletion: the count stays
        // at 4.
        answer_box(answers, "contourManagerDeleteMessageBox", QMessageBox::No, &question, &format);
        m.click("contourManagerDeleteButton");
        EXPECT_EQ(question, "Delete contour \"Drawn\"?");
        EXPECT_EQ(format, Qt::PlainText);
        EXPECT_EQ(library.entries().size(), 4u);
        answer_box(answers, "contourManagerDeleteMessageBox", QMessageBox::Yes);
        m.click("contourManagerDeleteButton");
        EXPECT_EQ(library.entries().size(), 3u);
        EXPECT_EQ(m.current_text(), "Halo");
        // With "Drawn" gone, three entries sit in rows 12, 13 and 14, so kBuiltins + 2 has no
        // entry after it and the selection must move to the one before.
        m.click_row(kBuiltins + 2);  // the last entry
        // Read before the deletion, to be compared with the selection afterwards.
        const QString before_last = m.tree.topLevelItem(kBuiltins + 1)->text(0);
        answer_box(answers, "contourManagerDeleteMessageBox", QMessageBox::Yes);
        m.tree.setFocus();
        QTest::keyClick(&m.tree, Qt::Key_Delete);
        EXPECT_EQ(m.current_text(), before_last);
        // Two entries remain, and each deletion asks again, so each pass queues its own answer.
        // After the last one the selection falls back to row 0.
        for (int left = 2; left > 0; --left) {
            answer_box(answers, "contourManagerDeleteMessageBox", QMessageBox::Yes);
            m.click("contourManagerDeleteButton");
        }
        EXPECT_TRUE(library.entries().empty());
        EXPECT_EQ(m.current_row(), 0);
        EXPECT_TRUE(m.note.isVisible());
        EXPECT_FALSE(m.button("contourManagerSaveButton").isEnabled());

        // Loading the saved file brings the four back and selects the first loaded.
        answers.expect("contourManagerLoadFileDialog", test::open_files_answer(folder, {"mine.shc"}));
        m.click("contourManagerLoadButton");
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(library.entries().size(), 4u);
        EXPECT_EQ(m.current_text(), "Drawn");
        // Closes the manager, which lets the menu action below return.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    harness.trigger("edit.presets_contours");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(library.entries().size(), 4u);
}

// Two dialogs are open at once here, so the manager gets an answerer of its own inside the
// preferences handler. That lets the test confirm the manager was answered before it cancels the
// preferences, and the flag proves that the inner handler ran.
TEST(ContourManager, OpensFromThePreferencesPresetsButton) {
    WindowHarness harness;
    DialogAnswerer answers;
    bool shown = false;
    answers.expect("velmorPreferencesDialog", [&](QWidget& dialog) {
        DialogAnswerer manager;
        manager.expect("contourManagerDialog", [&](QWidget& shown_manager) {
            shown = true;
            EXPECT_EQ(dialog_child<QTreeWidget>(shown_manager, "contourManagerTree").topLevelItemCount(), kBuiltins);
            QTest::keyClick(&shown_manager, Qt::Key_Escape);
        });
        dialog_child<QPushButton>(dialog, "preferencesPresetsContoursButton").click();
        EXPECT_TRUE(manager.all_answered());
        dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(QDialogButtonBox::Cancel)->click();
    });
    harness.trigger("file.preferences");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(shown);
}

// Calls the request function directly with a library in a scratch folder, so the returned curve
// can be compared with known points.
TEST(ContourManager, UseContourAnswersTheSelectedCurve) {
    test::ScratchFolder scratch;
    WindowHarness harness;
    ContourLibrary library(QString::fromStdString((scratch / "contours").string()));
    const QString deep = library.add_contour("Deep", dip("Deep", 10));
    // The entry is listed under the name passed first, not under the "x" inside the contour.
    const QString lb = library.add_contour("<b>Loud</b>", dip("x", 90));
    ASSERT_FALSE(deep.isEmpty());
    DialogAnswerer answers;
    // A select id wins over a select key.
    answers.expect("contourManagerDialog", [&](QWidget& dialog) {
        Manager m(dialog);
        EXPECT_EQ(m.current_text(), "Deep");
        EXPECT_EQ(m.name.text(), "Deep");
        m.click("contourManagerUseButton");
    });
    const std::optional<StyleContour> used =
        request_contour_manager(&harness.window(), library, deep, "contour.ring", true);
    ASSERT_TRUE(used);
    EXPECT_EQ(used->name, "Deep");
    EXPECT_EQ(used->points[1].y, 10.0f);

    // An unknown id falls back to the key; a built-in answers its curve and leaves the library alone.
    answers.expect("contourManagerDialog", [&](QWidget& dialog) {
        Manager m(dialog);
        // For a built-in, this data role holds the key that the caller can ask for.
        EXPECT_EQ(m.tree.currentItem()->data(0, Qt::UserRole + 1).toString(), "contour.ring");
        // Names from files are plain text in the list and the field.
        m.click_row(kBuiltins);
        EXPECT_EQ(m.name.text(), "<b>Loud</b>");
        m.click_row(7);
        m.click("contourManagerUseButton");
    });
    const std::optional<StyleContour> ring =
        request_contour_manager(&harness.window(), library, QString(), "contour.ring", true);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->name, "Ring");
    EXPECT_EQ(ring->points.size(), 3u);
    // Still the two contours added above: using a built-in does not store a copy of it.
    EXPECT_EQ(library.entries().size(), 2u);

    // Closing answers nothing.
    answers.expect("contourManagerDialog", [](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    // An empty optional tells closing apart from any chosen curve, even though "Deep" was selected
    // when the dialog closed.
    EXPECT_EQ(request_contour_manager(&harness.window(), library, deep, QString(), true), std::nullopt);
    EXPECT_TRUE(answers.all_answered());
    static_cast<void>(lb);
}

}  // namespace
}  // namespace velmor::ui
