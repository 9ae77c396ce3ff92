// File dialogs: the name's extension follows the chosen type, a renamed name
// that hits an existing file is confirmed, folders are remembered.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "support/window_harness.h"
#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// Checks how a filter's text is taken apart, then how a filter is judged against the whole list it
// belongs to.
TEST(FileDialogFilters, ExtensionsAndCatchAllFilters) {
    struct Case {
        const char* filter;
        QStringList extensions;
        bool catch_all;
    };
    // Patterns may be parted by spaces or semicolons and may stand without a label and brackets.
    // Spellings that differ in case count once, so *.txt *.TXT gives a single txt. In the last row
    // none of the three patterns names a usable extension, and the filter counts as catch-all.
    const Case cases[] = {
        {"Images (*.png *.jpg)", {"png", "jpg"}, false},
        {"All Files (*)", {}, true},
        {"JPEG (*.jpg;*.jpeg)", {"jpg", "jpeg"}, false},
        {"Text (*.txt *.TXT)", {"txt"}, false},
        {"*.tif *.tiff", {"tif", "tiff"}, false},
        {"Odd (*.* *.a?c *.)", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const NameFilterExtensions found = name_filter_extensions(QString::fromLatin1(c.filter));
        EXPECT_EQ(found.extensions, c.extensions);
        EXPECT_EQ(found.catch_all, c.catch_all);
    }
    // The label does not decide. In this list the last entry takes in the extensions of both
    // others and is a catch-all. In the shorter list below, an entry with the same text is not: it
    // has one other type beside it, and jpg and jpeg belong to no other entry.
    const QStringList three{"PNG (*.png)", "JPEG (*.jpg *.jpeg)", "All images (*.png *.jpg *.jpeg)"};
    EXPECT_TRUE(is_catch_all_name_filter(three.back(), three));
    EXPECT_FALSE(is_catch_all_name_filter(three.front(), three));
    const QStringList two{"PNG (*.png)", "All images (*.png *.jpg *.jpeg)"};
    EXPECT_FALSE(is_catch_all_name_filter(two.back(), two));
}

TEST(FileDialogFilters, TheNameTakesThePickedTypesExtension) {
    const QStringList filters{"PNG (*.png)", "JPEG (*.jpg *.jpeg)", "TIFF (*.tif *.tiff)",
                              "All images (*.png *.jpg *.jpeg *.tif *.tiff)"};
    struct Case {
        const char* name;
        const char* picked;
        const char* expected;
    };
    // The picked type's first extension replaces a known one: scan.tiff becomes scan.jpg, and the
    // dot in the folder a.b is left alone. An all-capitals extension stays in capitals (JPG to
    // PNG), a mixed one turns to lower case (Jpg to png). Nothing changes when the extension
    // already fits the type, belongs to no filter, or is the whole name, nor when a catch-all is
    // picked or the name is empty.
    const Case cases[] = {
        {"photo.JPG", "PNG (*.png)", "photo.PNG"},
        {"photo.Jpg", "PNG (*.png)", "photo.png"},
        {"photo.jpeg", "PNG (*.png)", "photo.png"},
        {"/a.b/scan.tiff", "JPEG (*.jpg *.jpeg)", "/a.b/scan.jpg"},
        {"photo.jpeg", "JPEG (*.jpg *.jpeg)", "photo.jpeg"},
        {".jpg", "PNG (*.png)", ".jpg"},
        {"notes.xyz", "PNG (*.png)", "notes.xyz"},
        {"image.png", "All images (*.png *.jpg *.jpeg *.tif *.tiff)", "image.png"},
        {"", "PNG (*.png)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(save_name_for_picked_filter(QString::fromUtf8(c.name), QString::fromLatin1(c.picked), filters),
                  QString::fromUtf8(c.expected));
    }
}

// Four windows follow one another inside a single get_save_file_name() call: the save dialog, the
// question about the renamed file, the save dialog again after No, and the dialog's own overwrite
// question.
TEST(FileDialogs, ARenamedNameThatExistsIsConfirmedAndNoShowsTheDialogAgain) {
    WindowHarness harness;
    QTemporaryDir folder;
    // The file in the way is image.jpg, while the start name is image.png. The clash therefore
    // arises only once the extension has been changed.
    QFile existing(folder.filePath(QStringLiteral("image.jpg")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
    existing.close();
    const QString filter = QStringLiteral("PNG (*.png);;JPEG (*.jpg *.jpeg)");

    DialogAnswerer answerer;
    answerer.expect("kitSaveDialog", [](QWidget& widget) {
        auto* types = widget.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(types->currentIndex(), 0);  // image.png fits PNG
        types->setCurrentIndex(1);
        EXPECT_EQ(name->text(), QStringLiteral("image.jpg"));  // the name follows the type
        name->setText(QStringLiteral("image.png"));             // typed back by the person
        // The name says png while the type is JPEG, so the extension is changed after the dialog
        // has accepted. The dialog itself looked at image.png, which does not exist, and had no
        // reason to ask; hence the separate question below.
        QTest::keyClick(name, Qt::Key_Return);
    });
    answerer.expect("saveReplaceRenamedFileMessageBox", [](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        EXPECT_EQ(box.text(), QStringLiteral("image.jpg already exists.\nDo you want to replace it?"));
        // No is the default, so a stray Return does not replace the file. The cast brings both
        // pointers to one type, as defaultButton() returns a QPushButton.
        EXPECT_EQ(static_cast<QAbstractButton*>(box.defaultButton()), box.button(QMessageBox::No));
        // Answers No from the keyboard, which must bring the save dialog back rather than end the
        // call with an empty answer.
        QTest::keyClick(&widget, Qt::Key_N);
    });
    answerer.expect("kitSaveDialog", [](QWidget& widget) {
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The second showing starts from the changed name. Return now needs no further change of
        // extension, so the existing file is met by the dialog's own check.
        EXPECT_EQ(name->text(), QStringLiteral("image.jpg"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // The dialog's own question for the name as it stands now.
    answerer.expect_matching(
        "own overwrite question",
        [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) && widget.objectName().isEmpty(); },
        [](QWidget& widget) { static_cast<QMessageBox&>(widget).button(QMessageBox::Yes)->click(); });
    // Goes in as the type to start with and comes back as the type chosen, JPEG here.
    QString selected = QStringLiteral("PNG (*.png)");
    const QString answer =
        get_save_file_name(&harness.window(), QStringLiteral("Save As"), folder.filePath(QStringLiteral("image.png")),
                           filter, &selected, QStringLiteral("kitSaveDialog"));
    EXPECT_EQ(answer, folder.filePath(QStringLiteral("image.jpg")));
    EXPECT_EQ(selected, QStringLiteral("JPEG (*.jpg *.jpeg)"));
    EXPECT_EQ(answerer.answered().size(), 4U);
}

// The extension of the start name outranks the type passed in: scan.tif opens on TIFF although
// selected says PNG.
TEST(FileDialogs, AStartNameOfAnotherTypeSelectsThatType) {
    WindowHarness harness;
    QTemporaryDir folder;
    DialogAnswerer answerer;
    answerer.expect("kitSaveDialog", [](QWidget& widget) {
        auto* types = widget.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        EXPECT_EQ(types->currentText(), QStringLiteral("TIFF (*.tif *.tiff)"));
        static_cast<QDialog&>(widget).reject();
    });
    QString selected = QStringLiteral("PNG (*.png)");
    EXPECT_TRUE(get_save_file_name(&harness.window(), QStringLiteral("Save As"),
                                   folder.filePath(QStringLiteral("scan.tif")),
                                   QStringLiteral("PNG (*.png);;TIFF (*.tif *.tiff)"), &selected,
                                   QStringLiteral("kitSaveDialog"))
                    .isEmpty());
    EXPECT_EQ(selected, QStringLiteral("PNG (*.png)"));  // cancelled: unchanged
    EXPECT_TRUE(answerer.all_answered());
}

TEST(FileDialogs, RecentNamesStandInForTheNameField) {
    WindowHarness harness;
    QTemporaryDir folder;
    // The folder must exist for the dialog to move into it. The file poster.psd is not created, so
    // accepting it at the end raises no overwrite question.
    QDir(folder.path()).mkpath(QStringLiteral("old"));
    const QString recent = folder.filePath(QStringLiteral("old/poster.psd"));
    DialogAnswerer answerer;
    answerer.expect("kitSaveDialog", [&](QWidget& widget) {
        auto* combo = widget.findChild<QComboBox*>(QStringLiteral("saveAsRecentFileNameCombo"));
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(combo, nullptr);
        // The line edit is hidden but still holds the name the dialog will use. The checks below
        // follow text from the combo into it.
        EXPECT_FALSE(name->isVisible());
        EXPECT_EQ(combo->count(), 1);  // empty and repeated paths dropped
        EXPECT_EQ(combo->currentText(), QStringLiteral("new.psd"));
        combo->setEditText(QStringLiteral("typed.psd"));
        EXPECT_EQ(name->text(), QStringLiteral("typed.psd"));
        // Stands for a person picking the entry. QComboBox does not emit activated when the index
        // is changed from code, so the signal is sent by hand. The pick splits the path: the name
        // goes to the field, the folder to the dialog.
        emit combo->activated(0);
        EXPECT_EQ(name->text(), QStringLiteral("poster.psd"));
        EXPECT_EQ(static_cast<QFileDialog&>(widget).directory().absolutePath(),
                  QDir(folder.filePath(QStringLiteral("old"))).absolutePath());
        QTest::keyClick(name, Qt::Key_Return);
    });
    const QString answer = get_save_file_name(&harness.window(), QStringLiteral("Save As"),
                                              folder.filePath(QStringLiteral("new.psd")),
                                              QStringLiteral("PSD (*.psd)"), nullptr, QStringLiteral("kitSaveDialog"),
                                              {recent, QString(), recent});
    EXPECT_EQ(answer, recent);
}

// Nothing is registered to answer a dialog here, so each of the four calls has to return by
// itself.
TEST(FileDialogs, UnattendedDialogsAnswerEmptyButStillNameTheFolder) {
    WindowHarness harness;
    harness.window().set_unattended_automation(true);
    QTemporaryDir folder;
    QString where;
    EXPECT_TRUE(get_open_file_name(&harness.window(), QStringLiteral("Open"), folder.path(), QString(), nullptr,
                                   QString(), FilterNameDetails::Show, &where)
                    .isEmpty());
    // Filled in although the answer is empty, so a caller can learn which folder the dialog would
    // have opened in.
    EXPECT_EQ(where, QDir(folder.path()).absolutePath());
    EXPECT_TRUE(get_open_file_names(&harness.window(), QStringLiteral("Open"), folder.path(), QString()).isEmpty());
    EXPECT_TRUE(get_save_file_name(&harness.window(), QStringLiteral("Save"), folder.path(), QString()).isEmpty());
    EXPECT_TRUE(get_existing_directory(&harness.window(), QStringLiteral("Folder"), folder.path()).isEmpty());
}

// Follows a stored folder from unset, to valid, to gone. The fallback is applied when the folder
// is read, so a stale entry may sit in the settings.
TEST(RememberedFolders, StaleFoldersFallBack) {
    // No dialog is run in this test, so the window stays hidden.
    WindowHarness harness(false);
    QTemporaryDir folder;
    EXPECT_EQ(last_save_directory(), default_file_dialog_directory());
    EXPECT_EQ(file_dialog_initial_path(QString(), QStringLiteral("a.psd")),
              QDir(default_file_dialog_directory()).filePath(QStringLiteral("a.psd")));
    // Takes the path of a file and keeps its folder. The file x.png need not exist, but the folder
    // does.
    remember_save_directory_for_path(folder.filePath(QStringLiteral("x.png")));
    EXPECT_EQ(last_save_directory(), QDir(folder.path()).absolutePath());
    // A path that is given wins over both the remembered folder and the suggested name.
    EXPECT_EQ(file_dialog_initial_path(QStringLiteral("/given.png"), QStringLiteral("a.psd")),
              QStringLiteral("/given.png"));
    // The place folder falls back to the open folder.
    remember_open_directory(folder.path());
    EXPECT_EQ(last_place_directory(), QDir(folder.path()).absolutePath());
    remember_place_directory_for_path(folder.filePath(QStringLiteral("sub/none.png")));  // no such folder
    EXPECT_EQ(last_place_directory(), QDir(folder.path()).absolutePath());
    // Written straight into the settings, past the remember function, to imitate a folder that was
    // deleted after it had been stored.
    ui::app_settings().setValue(QStringLiteral("lastSaveDirectory"), folder.filePath(QStringLiteral("gone")));
    EXPECT_EQ(last_save_directory(), default_file_dialog_directory());
}

}  // namespace
}  // namespace velmor::ui
