// File > File Info through the real window: the pages by object name, edits,
// Remove Location, Remove Edit History and Strip All Metadata as one undo
// step each, the banner, the All Metadata tree and the watermark check, and
// the saved file read back by exiftool.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "formats/metadata/external_tools.h"
#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/file_info_fields.h"
#include "formats/metadata/file_info_summaries.h"
#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/file_info/file_info_dialog.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// A JPEG ImageMagick made and exiftool tagged with camera, GPS, history and
// descriptive fields, as the document's file information.
DocumentFileInfo tagged_file_info(const std::string& extra = "") {
    // The folder is deleted when this function returns. The file information is extracted before
    // that, so the result must not depend on the file still being there.
    const QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "tagged.jpg";
    // 16 x 12 is also the size of the document that tagged_document() builds around this
    // information.
    EXPECT_EQ(metadata::test::run("/usr/bin/convert -size 16x12 xc:red " + metadata::test::quoted(file)).status, 0);
    // The history value is in single quotes because it holds braces and spaces the shell would
    // otherwise act on. extra goes into the command line as it is, so a caller has to quote its
    // own values. Error output is merged into the text so that a failed run explains itself in the
    // message below.
    const metadata::test::Output tagged = metadata::test::run(
        "exiftool -q -q -overwrite_original -Make=Canon -ExposureTime=1/250 -GPSLatitude=48.8583 "
        "-GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E -XMP-dc:Title=Harbor -XMP-xmp:Rating=-1 "
        "-XMP-xmpMM:DocumentID=xmp.did:1 '-XMP-xmpMM:History+={Action=saved,When=2024:03:05 10:11:12+02:00}' " +
        extra + " " + metadata::test::quoted(file) + " 2>&1");
    EXPECT_EQ(tagged.status, 0) << tagged.text;
    return metadata::extract_file_info_from_path(file);
}

// The pixels do not come from the JPEG: the document is created blank and receives just the file
// information, which is the part the dialog works on.
Document tagged_document(const std::string& extra = "") {
    Document document(16, 12, PixelFormat::rgba8());
    document.file_info() = tagged_file_info(extra);
    return document;
}

// The cast is unchecked, so it may be used only on a widget that really is a QDialog, such as the
// one passed to the handlers here.
QDialog& as_dialog(QWidget& widget) {
    return static_cast<QDialog&>(widget);
}

QPushButton& page_button(QWidget& dialog, const char* page, const char* name) {
    // The search starts at the widget currently inside the scroll area. A page can be rebuilt
    // while the dialog is open, so the button has to be looked up again after such a change
    // instead of keeping the reference.
    auto& area = dialog_child<QScrollArea>(dialog, page);
    return dialog_child<QPushButton>(*area.widget(), name);
}

// The value label beside a row label of a page.
QString row_value(QWidget& dialog, const char* page, const QString& label) {
    auto& area = dialog_child<QScrollArea>(dialog, page);
    const QList<QLabel*> labels = area.widget()->findChildren<QLabel*>();
    // The first pass trusts the buddy link, which ties a row label to its value wherever the two
    // sit in the layout. The cast requires that the buddy of a matching label is itself a QLabel.
    for (QLabel* candidate : labels) {
        if (candidate->text() == label && candidate->buddy() != nullptr) {
            return static_cast<QLabel*>(candidate->buddy())->text();
        }
    }
    // Rows without a buddy are read by position, taking the label that follows in the child list.
    // The k + 1 bound keeps a match on the last label from reading past the end.
    for (int k = 0; k + 1 < labels.size(); ++k) {
        if (labels[k]->text() == label) {
            return labels[k + 1]->text();
        }
    }
    // A missing row gives a readable text instead of an empty one, so a failed comparison shows
    // which label was not found.
    return QStringLiteral("(no row %1)").arg(label);
}

QStringList notes(QWidget& dialog, const char* page) {
    QStringList texts;
    auto& area = dialog_child<QScrollArea>(dialog, page);
    // The notes of a page share one object name, so they are collected as a list and callers ask
    // whether a sentence is contained.
    for (QLabel* label : area.widget()->findChildren<QLabel*>(QStringLiteral("fileInfoNote"))) {
        texts.append(label->text());
    }
    return texts;
}

// Reads the undo history of the current session. Comparing the count shows whether a command
// recorded one step, several or none.
std::size_t undo_steps(MainWindow& window) {
    return window.session().history.undo_states.size();
}

TEST(FileInfoDialog, MenuAndKeysOpenEveryPage) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The path does not exist on disk, so what the dialog shows has to come from the document in
    // memory.
    harness.add_document(tagged_document(), QStringLiteral("photo.jpg"), QStringLiteral("/nowhere/photo.jpg"));
    DialogAnswerer answerer;
    // The handler is registered before the command is triggered, because its checks run while the
    // dialog is open and its last line is what closes the dialog again.
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File Info: photo.jpg"));
        auto& list = dialog_child<QListWidget>(dialog, "fileInfoCategoryList");
        // In list order. Each row keeps the object name of its page in the user role, so the rows
        // can be checked without relying on their visible titles.
        const char* pages[] = {"fileInfoDescriptionPage", "fileInfoIptcPage",       "fileInfoCameraPage",
                               "fileInfoColorPage",       "fileInfoHistoryPage",    "fileInfoAiPage",
                               "fileInfoWatermarksPage",  "fileInfoThumbnailsPage", "fileInfoFilePage",
                               "fileInfoAllMetadataPage", "fileInfoRawXmpPage"};
        ASSERT_EQ(list.count(), 11);
        for (int row = 0; row < 11; ++row) {
            EXPECT_EQ(list.item(row)->data(Qt::UserRole).toString(), QLatin1String(pages[row]));
            // The page widgets exist for hidden rows too: a page with nothing to show loses its
            // list entry, not its widget.
            EXPECT_NE(dialog.findChild<QWidget*>(QLatin1String(pages[row])), nullptr) << pages[row];
        }
        EXPECT_TRUE(list.item(5)->isHidden());  // no AI generation traces
        EXPECT_TRUE(list.item(7)->isHidden());  // no thumbnails
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "fileInfoTitleEdit").text(), QStringLiteral("Harbor"));
        // The file was tagged with the rating -1, which is shown as a word and not as a number of
        // stars.
        EXPECT_EQ(dialog_child<QComboBox>(dialog, "fileInfoRatingCombo").currentText(), QStringLiteral("Rejected"));
        EXPECT_EQ(row_value(dialog, "fileInfoCameraPage", QStringLiteral("Make:")), QStringLiteral("Canon"));
        EXPECT_EQ(row_value(dialog, "fileInfoCameraPage", QStringLiteral("Exposure time:")),
                  QStringLiteral("1/250 s"));
        EXPECT_TRUE(page_button(dialog, "fileInfoCameraPage", "fileInfoRemoveLocationButton").isEnabled());
        auto& history = dialog_child<QTreeWidget>(dialog, "fileInfoHistoryTree");
        ASSERT_EQ(history.topLevelItemCount(), 1);
        // The tag was written as 2024:03:05 10:11:12+02:00; the dialog shows it in ISO form and
        // keeps the time zone offset.
        EXPECT_EQ(history.topLevelItem(0)->text(1), QStringLiteral("2024-03-05T10:11:12+02:00"));
        EXPECT_EQ(row_value(dialog, "fileInfoFilePage", QStringLiteral("Format:")), QStringLiteral("JPEG"));
        EXPECT_TRUE(dialog_child<QPlainTextEdit>(dialog, "fileInfoRawXmpView").toPlainText().contains("Harbor"));
        auto& banner = dialog_child<QLabel>(dialog, "fileInfoPrivacyBanner");
        EXPECT_TRUE(banner.text().contains(QStringLiteral("GPS location"))) << banner.text().toStdString();
        // isVisibleTo() asks whether the button would be visible if the dialog were, so the answer
        // does not depend on the dialog's own state on screen.
        EXPECT_TRUE(dialog_child<QPushButton>(dialog, "fileInfoHidePrivacyNoticeButton").isVisibleTo(&dialog));
        as_dialog(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    EXPECT_TRUE(answerer.all_answered());

    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) { as_dialog(dialog).reject(); });
    // Key shortcuts reach the active window, so the window has to be activated and waited for
    // before the key is sent.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(answerer.all_answered());
    // Opening the dialog twice and rejecting it both times leaves no undo step.
    EXPECT_EQ(undo_steps(window), 0U);
}

TEST(FileInfoDialog, OkWithoutAChangeMakesNoUndoStepAndUntitledShowsSo) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(8, 8);
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("File Info: Untitled"));
        auto& title = dialog_child<QLineEdit>(dialog, "fileInfoTitleEdit");
        // The field is really edited and then left with blanks. Trimmed, that equals the empty
        // title it started from, so OK must not count it as a change.
        title.setText(QStringLiteral("typed"));
        title.setText(QStringLiteral("  "));
        // A blank document has nothing private to report, so the banner is hidden, the location
        // button is disabled and the pages show their notes instead.
        EXPECT_FALSE(dialog_child<QLabel>(dialog, "fileInfoPrivacyBanner").isVisibleTo(&dialog));
        EXPECT_FALSE(page_button(dialog, "fileInfoCameraPage", "fileInfoRemoveLocationButton").isEnabled());
        EXPECT_TRUE(notes(dialog, "fileInfoCameraPage").contains(QStringLiteral("No GPS location.")));
        EXPECT_TRUE(notes(dialog, "fileInfoHistoryPage").contains(QStringLiteral("No edit history or provenance records.")));
        EXPECT_EQ(dialog_child<QPlainTextEdit>(dialog, "fileInfoRawXmpView").toPlainText(),
                  QStringLiteral("No XMP metadata."));
        dialog_child<QDialogButtonBox>(dialog, "fileInfoButtonBox").button(QDialogButtonBox::Ok)->click();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    EXPECT_TRUE(answerer.all_answered());
    EXPECT_EQ(undo_steps(window), 0U);
    // Accepting an unchanged dialog must not create an empty XMP packet either, as the document
    // would then differ without an undo step.
    EXPECT_EQ(window.document().file_info().xmp, nullptr);
}

TEST(FileInfoDialog, AnEditAndRemoveLocationComeBackAsOneUndoStepAndExiftoolReadsTheSave) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(tagged_document(), QStringLiteral("photo.jpg"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        dialog_child<QLineEdit>(dialog, "fileInfoTitleEdit").setText(QStringLiteral("  Quay at Dawn "));
        // The same text goes into both fields to show their different separators. Keywords split
        // at commas and semicolons into alpha, beta and gamma. Authors split at semicolons alone,
        // so "alpha, beta" stays one name. Empty parts are dropped in both.
        dialog_child<QLineEdit>(dialog, "fileInfoKeywordsEdit").setText(QStringLiteral("alpha, beta;; gamma ;"));
        dialog_child<QLineEdit>(dialog, "fileInfoAuthorEdit").setText(QStringLiteral("alpha, beta;; gamma ;"));
        // Clicked after typing on purpose: removing the location rebuilds the page, and the typed
        // values have to be taken over before that happens.
        page_button(dialog, "fileInfoCameraPage", "fileInfoRemoveLocationButton").click();
        // The page was rebuilt: the new button is disabled, the typed title kept.
        EXPECT_FALSE(page_button(dialog, "fileInfoCameraPage", "fileInfoRemoveLocationButton").isEnabled());
        // The title comes back trimmed, which shows that it went through the edited fields and was
        // not just left standing in the line edit.
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "fileInfoTitleEdit").text(), QStringLiteral("Quay at Dawn"));
        as_dialog(dialog).accept();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("File info updated; it is written the next time you save."));
    // The typed fields and the removed location are applied together on accept, so a single undo
    // takes back both.
    EXPECT_EQ(undo_steps(window), 1U);
    const metadata::FileInfoFields fields = metadata::read_fields(window.document().file_info());
    EXPECT_EQ(fields.title, "Quay at Dawn");
    EXPECT_EQ(fields.keywords, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(fields.authors, (std::vector<std::string>{"alpha, beta", "gamma"}));
    EXPECT_FALSE(metadata::summarize_camera(window.document().file_info()).latitude);

    // Title and location return with the same step: the old title is back and the latitude has a
    // value again.
    window.undo();
    EXPECT_EQ(metadata::read_fields(window.document().file_info()).title, "Harbor");
    EXPECT_TRUE(metadata::summarize_camera(window.document().file_info()).latitude);
    // Puts the edit back, as the save below is meant to write the edited state.
    window.redo();
    EXPECT_EQ(metadata::read_fields(window.document().file_info()).title, "Quay at Dawn");

    const QString target = folder.filePath(QStringLiteral("saved.jpg"));
    // An ASSERT, because exiftool would otherwise be asked to read a file that was never written.
    ASSERT_TRUE(window.save_document_to_path(target, std::nullopt, {}));
    // The group names in the keys come from -G1, and -n asks for raw numbers instead of formatted
    // values.
    const QJsonObject tags = metadata::test::exiftool_json(target.toStdString(), "-G1 -a -n");
    EXPECT_EQ(tags.value("XMP-dc:Title").toString(), QStringLiteral("Quay at Dawn"));
    // An undefined value means that the tag is absent from the saved file. The camera make is
    // still there, so removing the location leaves the other camera fields alone.
    EXPECT_TRUE(tags.value("GPS:GPSLatitude").isUndefined());
    EXPECT_EQ(tags.value("IFD0:Make").toString(), QStringLiteral("Canon"));
}

TEST(FileInfoDialog, StripAllMetadataDropsTheTypedEditAndTheProfileWhenAsked) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = tagged_document();
    // Three bytes are not a usable color profile, but the test needs nothing more than to see
    // whether they are kept, dropped or restored.
    document.color_state().icc_profile = {1, 2, 3};
    harness.add_document(std::move(document), QStringLiteral("photo.jpg"));
    DialogAnswerer answerer;
    // The handler captures the answerer because the strip button opens a second dialog on top of
    // this one; the answer to it has to be registered before the click.
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [&answerer](QWidget& dialog) {
        dialog_child<QLineEdit>(dialog, "fileInfoTitleEdit").setText(QStringLiteral("typed"));
        answerer.expect(QStringLiteral("fileInfoStripConfirm"), [](QWidget& box) {
            auto& message = static_cast<QMessageBox&>(box);
            EXPECT_EQ(message.text(), QStringLiteral("Remove all metadata from this document?"));
            // Dropping the color profile is a separate choice in the confirmation, and ticking it
            // here is what empties icc_profile further down.
            dialog_child<QCheckBox>(box, "fileInfoStripDropProfileCheck").setChecked(true);
            dialog_child<QPushButton>(box, "fileInfoStripConfirmButton").click();
        });
        dialog_child<QPushButton>(dialog, "fileInfoStripButton").click();
        // The field is empty, not "typed" or "Harbor": stripping discards the pending edit along
        // with the stored title, so accepting cannot write it back.
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "fileInfoTitleEdit").text(), QString());
        as_dialog(dialog).accept();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    ASSERT_TRUE(answerer.all_answered());
    // The document records that it was stripped in a flag of its own, besides having no XMP left.
    EXPECT_TRUE(window.document().file_info().stripped);
    EXPECT_EQ(window.document().file_info().xmp, nullptr);
    EXPECT_TRUE(window.document().color_state().icc_profile.empty());
    // One step restores both the metadata and the profile, although they live in different parts
    // of the document.
    window.undo();
    EXPECT_EQ(window.document().color_state().icc_profile, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(metadata::read_fields(window.document().file_info()).title, "Harbor");

    // The menu command takes the same confirmation; Cancel strips nothing.
    answerer.expect(QStringLiteral("fileInfoStripConfirm"), [](QWidget& box) {
        static_cast<QMessageBox&>(box).button(QMessageBox::Cancel)->click();
    });
    harness.trigger(QStringLiteral("file.strip_metadata"));
    EXPECT_FALSE(window.document().file_info().stripped);
    // The checkbox is left alone this time, so the metadata goes while the three profile bytes
    // stay in place.
    answerer.expect(QStringLiteral("fileInfoStripConfirm"), [](QWidget& box) {
        dialog_child<QPushButton>(box, "fileInfoStripConfirmButton").click();
    });
    harness.trigger(QStringLiteral("file.strip_metadata"));
    EXPECT_TRUE(window.document().file_info().stripped);
    EXPECT_EQ(window.document().color_state().icc_profile, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Metadata removed; the file changes the next time you save."));
    // The menu command can be undone just like the strip made inside the dialog, and undoing it
    // clears the flag as well.
    window.undo();
    EXPECT_FALSE(window.document().file_info().stripped);
}

// A PSD save carries the edited fields, and none after Strip All Metadata.
TEST(FileInfoDialog, ExiftoolReadsThePsdSavesAfterAnEditAndAStrip) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The information still comes from the tagged JPEG; just the name says PSD. The format written
    // below follows the extension of the target path.
    harness.add_document(tagged_document(), QStringLiteral("photo.psd"));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        dialog_child<QLineEdit>(dialog, "fileInfoTitleEdit").setText(QStringLiteral("Pier"));
        as_dialog(dialog).accept();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    ASSERT_TRUE(answerer.all_answered());
    const QString edited = folder.filePath(QStringLiteral("edited.psd"));
    ASSERT_TRUE(window.save_document_to_path(edited, std::nullopt, {}));
    EXPECT_EQ(metadata::test::exiftool_json(edited.toStdString(), "-G1 -a -n").value("XMP-dc:Title").toString(),
              QStringLiteral("Pier"));

    // Strips the document that was just edited and saved, so the title Pier is what must be
    // missing from the second file.
    answerer.expect(QStringLiteral("fileInfoStripConfirm"), [](QWidget& box) {
        dialog_child<QPushButton>(box, "fileInfoStripConfirmButton").click();
    });
    harness.trigger(QStringLiteral("file.strip_metadata"));
    ASSERT_TRUE(answerer.all_answered());
    const QString stripped = folder.filePath(QStringLiteral("stripped.psd"));
    ASSERT_TRUE(window.save_document_to_path(stripped, std::nullopt, {}));
    const QJsonObject tags = metadata::test::exiftool_json(stripped.toStdString(), "-G1 -a -n");
    EXPECT_TRUE(tags.value("XMP-dc:Title").isUndefined());
    EXPECT_TRUE(tags.value("GPS:GPSLatitude").isUndefined());
    // Shows that exiftool did read a PSD. Without this, the two undefined values above could also
    // come from a file it failed to read.
    EXPECT_EQ(tags.value("File:FileType").toString(), QStringLiteral("PSD"));
}

TEST(FileInfoDialog, RemoveEditHistoryAndCancelKeepsTheDocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(tagged_document());
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        // Removing the history rebuilds the page without the tree, so the lookup that follows
        // finds no widget of that name.
        page_button(dialog, "fileInfoHistoryPage", "fileInfoRemoveHistoryButton").click();
        EXPECT_EQ(dialog.findChild<QTreeWidget*>(QStringLiteral("fileInfoHistoryTree")), nullptr);
        // The dialog works on its own copy until it is accepted. After this reject the document
        // still has its one event, which the check below confirms.
        as_dialog(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    EXPECT_EQ(metadata::summarize_edit_history(window.document().file_info()).events.size(), 1U);
    // The second dialog starts from the untouched document, so its remove button can be used
    // again; this time the result is accepted.
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        page_button(dialog, "fileInfoHistoryPage", "fileInfoRemoveHistoryButton").click();
        as_dialog(dialog).accept();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    ASSERT_TRUE(answerer.all_answered());
    EXPECT_TRUE(metadata::summarize_edit_history(window.document().file_info()).events.empty());
    // One step in total: the cancelled round recorded none and the accepted one recorded one.
    EXPECT_EQ(undo_steps(window), 1U);
}

TEST(FileInfoDialog, AllMetadataTreeCutsLongValuesAndFilters) {
    WindowHarness harness;
    Document document(8, 8, PixelFormat::rgba8());
    // One character more than the 500 the tree shows, so this is the shortest value that gets cut.
    const std::string long_value = std::string(501, 'x');
    document.file_info().texts.push_back({FileInfoTextKind::png_plain_text, "Long", long_value, ""});
    document.file_info().texts.push_back({FileInfoTextKind::png_plain_text, "Lines", "one\ntwo", ""});
    harness.add_document(std::move(document));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "fileInfoAllMetadataTree");
        QTreeWidgetItem* long_item = nullptr;
        QTreeWidgetItem* lines_item = nullptr;
        // The tree has two levels, groups with entries beneath them. The entries are searched by
        // their name in column 0, so the test does not depend on which group they land in.
        for (int g = 0; g < tree.topLevelItemCount(); ++g) {
            for (int c = 0; c < tree.topLevelItem(g)->childCount(); ++c) {
                QTreeWidgetItem* item = tree.topLevelItem(g)->child(c);
                if (item->text(0) == QStringLiteral("Long")) {
                    long_item = item;
                } else if (item->text(0) == QStringLiteral("Lines")) {
                    lines_item = item;
                }
            }
        }
        // Both pointers are still null if no entry matched, and they are used directly below.
        ASSERT_NE(long_item, nullptr);
        ASSERT_NE(lines_item, nullptr);
        // The cell holds the first 500 characters and three dots, while the tooltip keeps all 501.
        // Line breaks become spaces in the cell, so a row stays one line high, and are kept in the
        // tooltip.
        EXPECT_EQ(long_item->text(1), QString(500, QLatin1Char('x')) + QStringLiteral("..."));
        EXPECT_EQ(long_item->toolTip(1), QString::fromStdString(long_value));
        EXPECT_EQ(lines_item->text(1), QStringLiteral("one two"));
        EXPECT_EQ(lines_item->toolTip(1), QStringLiteral("one\ntwo"));
        // The filter ignores case and looks at values too: "TWO" finds "one two", while the entry
        // without it is hidden but stays in the tree.
        dialog_child<QLineEdit>(dialog, "fileInfoAllMetadataFilter").setText(QStringLiteral("TWO"));
        EXPECT_TRUE(long_item->isHidden());
        EXPECT_FALSE(lines_item->isHidden());
        dialog_child<QPushButton>(dialog, "fileInfoCopyAllButton").click();
        // The copied text is built from the full value, not from the cell: name and value are
        // separated by tabs and the line break inside the value is kept.
        EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("\tLines\tone\ntwo\n")));
        as_dialog(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    EXPECT_TRUE(answerer.all_answered());
}

TEST(FileInfoDialog, WatermarkPageScansWithoutAClickAndFindsDeclaredMarks) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(8, 8, PixelFormat::rgba8());
    // A record as it would be noted while reading a PNG. Its privacy class marks it as a watermark
    // declared in metadata, so no pattern has to exist in the blank pixels.
    document.file_info().observed.push_back({"PNG caBX", "Watermark declared in Content Credentials",
                                             "Soft binding: com.example.mark", 0, MetadataPrivacy::watermark, false,
                                             nullptr});
    harness.add_document(std::move(document));
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        auto& list = dialog_child<QListWidget>(dialog, "fileInfoCategoryList");
        // This command opens the same dialog as File Info but with the watermark page already
        // selected.
        EXPECT_EQ(list.currentItem()->data(Qt::UserRole).toString(), QStringLiteral("fileInfoWatermarksPage"));
        // The scan finishes some time after the page appears, and its result label does not exist
        // before then. The wait keeps the event loop running, so no fixed delay is needed.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dialog.findChild<QLabel*>(QStringLiteral("fileInfoWatermarkScanResult")) != nullptr; }));
        EXPECT_EQ(dialog_child<QLabel>(dialog, "fileInfoWatermarkScanResult").text(),
                  QStringLiteral("Found: Declared in C2PA metadata."));
        int found = 0;
        int unchecked = 0;
        // There is one status label per kind of watermark, all with the same object name. The
        // outcome is read from a property, which stays the same when the wording shown to the user
        // changes.
        for (QLabel* status : dialog.findChildren<QLabel*>(QStringLiteral("fileInfoWatermarkCheckStatus"))) {
            found += status->property("watermarkStatus").toString() == QStringLiteral("found") ? 1 : 0;
            unchecked += status->property("watermarkStatus").toString() == QStringLiteral("notChecked") ? 1 : 0;
        }
        EXPECT_EQ(found, 1);
        EXPECT_EQ(unchecked, 6);  // the known patterns of an 8 x 8 image and the TrustMark variants
        EXPECT_FALSE(notes(dialog, "fileInfoWatermarksPage")
                         .contains(QStringLiteral("This version of Velmor cannot read TrustMark watermarks.")));

        // Stripping keeps the report and the checks follow the stripped metadata.
        DialogAnswerer inner;
        inner.expect(QStringLiteral("fileInfoStripConfirm"), [](QWidget& box) {
            dialog_child<QPushButton>(box, "fileInfoStripConfirmButton").click();
        });
        // The declared mark lived in the metadata, so stripping removes it and the result turns
        // from found to none found. No new wait is needed before reading the label.
        dialog_child<QPushButton>(dialog, "fileInfoStripButton").click();
        EXPECT_EQ(dialog_child<QLabel>(dialog, "fileInfoWatermarkScanResult").text(),
                  QStringLiteral("None of the watermarks that could be checked was found. Some kinds were not "
                                 "checked."));
        as_dialog(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.scan_for_watermarks"));
    EXPECT_TRUE(answerer.all_answered());
    // The strip happened inside a dialog that was then rejected, so the document keeps its
    // metadata and gains no undo step.
    EXPECT_FALSE(window.document().file_info().stripped);
    EXPECT_EQ(undo_steps(window), 0U);
}

TEST(FileInfoDialog, PrivacyNoticeSwitchedOffHidesTheBanner) {
    // The setting is written through the harness callback, so it is in place before the dialog is
    // opened.
    WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("fileInfo/showPrivacyNotice"), false);
    });
    harness.add_document(tagged_document());
    DialogAnswerer answerer;
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        // The tagged document has a GPS position and would show the banner, so the setting alone
        // is what hides it here.
        EXPECT_FALSE(dialog_child<QFrame>(dialog, "fileInfoPrivacyBannerRow").isVisibleTo(&dialog));
        as_dialog(dialog).reject();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    EXPECT_TRUE(answerer.all_answered());

    // A second window without the changed setting, to start with the notice switched on.
    WindowHarness shown;
    shown.add_document(tagged_document());
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& dialog) {
        // Hides the row at once, while the dialog is still open.
        dialog_child<QPushButton>(dialog, "fileInfoHidePrivacyNoticeButton").click();
        EXPECT_FALSE(dialog_child<QFrame>(dialog, "fileInfoPrivacyBannerRow").isVisibleTo(&dialog));
        as_dialog(dialog).reject();
    });
    shown.trigger(QStringLiteral("file.file_info"));
    EXPECT_TRUE(answerer.all_answered());
    // The choice is a preference and not part of the document, so it is kept even though the
    // dialog was rejected.
    EXPECT_FALSE(shown.setting(QStringLiteral("fileInfo/showPrivacyNotice")).toBool());
}

TEST(FileInfoDialog, UnattendedNothingIsShownOrStripped) {
    WindowHarness harness(true, true);
    MainWindow& window = harness.window();
    harness.add_document(tagged_document());
    // Both flags are set before the commands run. No handler is registered in this test, so a
    // dialog that did open would have nobody to answer it.
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    harness.trigger(QStringLiteral("file.file_info"));
    harness.trigger(QStringLiteral("file.strip_metadata"));
    EXPECT_FALSE(window.document().file_info().stripped);
    EXPECT_EQ(undo_steps(window), 0U);
    // Called directly, the confirmation gives no value, which differs from a confirmed strip that
    // keeps the profile. Callers have to treat it like a cancel.
    EXPECT_EQ(confirm_strip_metadata(&window), std::nullopt);
}

TEST(FileInfoDialog, PrivacyLabelsAndBannerText) {
    EXPECT_EQ(privacy_class_label(MetadataPrivacy::none), QString());
    EXPECT_EQ(privacy_class_label(MetadataPrivacy::location), QStringLiteral("GPS location"));
    // A value outside the enumerators gets an empty label, the same as none.
    EXPECT_EQ(privacy_class_label(static_cast<MetadataPrivacy>(42)), QString());
    // Timestamps alone are not worth a warning: the text stays empty, even with a count of 3.
    EXPECT_EQ(privacy_summary_text({{MetadataPrivacy::timestamp, 3}}, QString()), QString());
    // The classes are named in a fixed order, location before edit history, although they are
    // passed the other way round, and the counts are not printed. Watermarks get sentences of
    // their own, because stripping metadata leaves the pixels as they are.
    EXPECT_EQ(privacy_summary_text({{MetadataPrivacy::editHistory, 1}, {MetadataPrivacy::location, 2}},
                                   QStringLiteral("A, TrustMark")),
              QStringLiteral("This document carries information you may not want to share: GPS location, edit "
                             "history. Strip All Metadata removes it. The pixels carry an invisible watermark (A, "
                             "TrustMark). Stripping metadata does not remove it."));
}

}  // namespace
}  // namespace velmor::ui
