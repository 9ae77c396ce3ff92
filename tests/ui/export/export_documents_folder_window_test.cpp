// Export Documents to Folder on the real window: the order controls decide
// which documents become which numbered files, the preview shows the names
// to be written, and stored values outside their ranges are clamped.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "support/tool_output.h"
#include "support/window_harness.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::identified_size;
using test::WindowHarness;

// Looks a descendant of the dialog up by type and object name. It uses EXPECT because gtest's
// ASSERT macros only work in functions returning void, so a missing widget is reported by name and
// null is still returned. Callers dereference the result at once, so the names passed here have to
// match the dialog's object names.
template <typename T>
T* child(QWidget& widget, const char* name) {
    T* found = widget.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(ExportDocumentsFolderDialog, TheChosenOrderNamesTheFiles) {
    QTemporaryDir folder;
    // Each stored value lies outside what the dialog accepts: -5 is shown as start 0, 9 as 6
    // digits, and 2 as the "Add" entry.
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("exportDocumentsFolder/start"), -5);
        settings.setValue(QStringLiteral("exportDocumentsFolder/padding"), 9);
        settings.setValue(QStringLiteral("exportDocumentsFolder/existingFiles"), 2);
    });
    MainWindow& window = harness.window();
    // The width tells the documents apart.
    const QStringList titles{"Page 10", "page 2", "Page 1", "d4", "d5", "d6", "d7"};
    // Document i gets width i + 1 and height 2, so "Page 10" is 1x2, "page 2" is 2x2 and "Page 1"
    // is 3x2. An exported file can then be traced to its document by size alone.
    for (int i = 0; i < titles.size(); ++i) {
        harness.add_document(Document(i + 1, 2, PixelFormat::rgba8()), titles[i]);
    }
    // Neither "out" nor "inner" exists yet, so the export has to create both levels.
    const QString target = folder.filePath(QStringLiteral("out/inner"));
    DialogAnswerer answerer;
    // The answer is registered before the export call because the dialog is answered while that
    // call is running. The captured locals outlive it.
    answerer.expect(QStringLiteral("exportDocumentsFolderDialog"), [&](QWidget& dialog) {
        auto* start = child<QSpinBox>(dialog, "exportDocumentsStartSpin");
        auto* digits = child<QSpinBox>(dialog, "exportDocumentsPaddingSpin");
        EXPECT_EQ(start->value(), 0);
        EXPECT_EQ(digits->value(), 6);
        EXPECT_EQ(child<QComboBox>(dialog, "exportDocumentsExistingCombo")->currentText(), QStringLiteral("Add"));
        start->setValue(1);
        digits->setValue(2);
        child<QLineEdit>(dialog, "exportDocumentsPrefixEdit")->setText(QStringLiteral("page_"));
        auto* format = child<QComboBox>(dialog, "exportDocumentsFormatCombo");
        // The format is picked by its stored data, not its visible text. If no entry held "png",
        // findData would give -1 and the combo would be left without a selection.
        format->setCurrentIndex(format->findData(QStringLiteral("png")));
        auto* folder_edit = child<QLineEdit>(dialog, "exportDocumentsFolderEdit");
        // A folder of blanks counts as no folder, so the export button stays disabled until a real
        // path is set.
        folder_edit->setText(QStringLiteral("   "));
        auto* export_button = child<QPushButton>(dialog, "exportDocumentsExportButton");
        EXPECT_FALSE(export_button->isEnabled());
        folder_edit->setText(target);
        EXPECT_TRUE(export_button->isEnabled());
        auto* preview = child<QLabel>(dialog, "exportDocumentsPreviewLabel");
        // Start 1 with two digits gives 01 to 07. Seven names are shortened to the first three and
        // the last, while four are listed in full further down.
        EXPECT_EQ(preview->text(), QStringLiteral("page_01.png, page_02.png, page_03.png, ..., page_07.png"));
        EXPECT_EQ(child<QLabel>(dialog, "exportDocumentsSummaryLabel")->text(),
                  QStringLiteral("7 file(s) will be written."));

        auto* list = child<QListWidget>(dialog, "exportDocumentsDocumentsList");
        // Sorting ignores case and compares digits as numbers: "page 2" comes before "Page 10",
        // which a plain text comparison would turn round. The d titles take rows 0 to 3.
        child<QPushButton>(dialog, "exportDocumentsAutoSortButton")->click();
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("d4"));
        EXPECT_EQ(list->item(4)->text(), QStringLiteral("Page 1"));
        EXPECT_EQ(list->item(5)->text(), QStringLiteral("page 2"));
        EXPECT_EQ(list->item(6)->text(), QStringLiteral("Page 10"));
        // The list now runs Page 10, page 2, Page 1, d7, d6, d5, d4. Deselecting rows 4 to 6 drops
        // d6, d5 and d4 and leaves four names.
        child<QPushButton>(dialog, "exportDocumentsReverseButton")->click();
        // Four chosen: every name shows.
        for (int row = 4; row < 7; ++row) {
            list->item(row)->setSelected(false);
        }
        EXPECT_EQ(preview->text(), QStringLiteral("page_01.png, page_02.png, page_03.png, page_04.png"));
        list->clearSelection();
        EXPECT_EQ(child<QLabel>(dialog, "exportDocumentsSummaryLabel")->text(),
                  QStringLiteral("Select at least one document."));
        EXPECT_FALSE(export_button->isEnabled());
        // Rows 0 and 1 are "Page 10" and "page 2" after the reversal, and numbering follows list
        // order.
        list->item(0)->setSelected(true);
        list->item(1)->setSelected(true);
        export_button->click();
    });
    window.export_documents_to_folder();
    // The checks inside the lambda count only if the dialog really appeared, so the test stops
    // here if it did not.
    ASSERT_TRUE(answerer.all_answered());
    // Reversed: "Page 10" (width 1) first, then "page 2" (width 2).
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name), (QStringList{"page_01.png", "page_02.png"}));
    EXPECT_EQ(identified_size(QDir(target).filePath(QStringLiteral("page_01.png"))), QStringLiteral("1x2"));
    EXPECT_EQ(identified_size(QDir(target).filePath(QStringLiteral("page_02.png"))), QStringLiteral("2x2"));
    EXPECT_EQ(harness.setting(QStringLiteral("exportDocumentsFolder/padding")).toInt(), 2);
    // The combo was never touched, yet the stored 2 has become 0: the export writes back what the
    // dialog showed.
    EXPECT_EQ(harness.setting(QStringLiteral("exportDocumentsFolder/existingFiles")).toInt(), 0);
}

TEST(ExportDocumentsFolderDialog, AFolderThatCannotBeMadeKeepsTheDialogOpen) {
    QTemporaryDir folder;
    // A plain file occupies the path that would have to be a directory, so "file/below" cannot be
    // created, whatever rights the test runs with.
    QFile blocker(folder.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(Document(3, 3, PixelFormat::rgba8()), QStringLiteral("one"));
    const QString impossible = folder.filePath(QStringLiteral("file/below"));
    DialogAnswerer answerer;
    QString warning;
    answerer.expect(QStringLiteral("exportDocumentsFolderDialog"), [&](QWidget& dialog) {
        // The leading blank must be trimmed before use, since the warning is later compared with
        // the path without it.
        child<QLineEdit>(dialog, "exportDocumentsFolderEdit")->setText(QStringLiteral(" ") + impossible);
        child<QPushButton>(dialog, "exportDocumentsExportButton")->click();
        // The warning has been answered; the dialog is still open.
        EXPECT_TRUE(dialog.isVisible());
        // The failed export left the dialog running, so it has to be rejected for
        // export_documents_to_folder to return.
        static_cast<QDialog&>(dialog).reject();
    });
    // This box opens during the export button's click, so its answer runs nested inside the
    // dialog's answer above.
    answerer.expect(QStringLiteral("exportDocumentsFolderCreateFailedMessageBox"), [&](QWidget& box) {
        // Qt gives the text label of a QMessageBox this object name. The text is copied out
        // because the comparison happens after the box has closed.
        warning = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
        static_cast<QDialog&>(box).accept();
    });
    window.export_documents_to_folder();
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(warning, QStringLiteral("The folder \"%1\" could not be created.").arg(impossible));
}

}  // namespace
}  // namespace velmor::ui
