// The pattern manager in the real window: opened from Edit > Presets, the
// factory restore, the tree's selection against the fields, the preview's
// zoom steps, delete with its question, import with its report, Open as Image
// once per run, and what Use and Close give back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/presets/pattern_library.h"
#include "ui/presets/pattern_manager_dialog.h"
#include "ui/presets/preset_tree_widget.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Factory patterns keep a fixed id through restore, rename and folder moves, so the tests find
// them by id even after the name has become "Dots".
const QString kPolkaDots = QStringLiteral("c4a11e00-0003-4b1d-9c3e-7a7c9e55b003");
const QString kBurlap = QStringLiteral("f0705a00-0010-4c8b-9e3d-2a5b6c77e010");

// A window whose library starts empty: the factory patterns count as restored.
void without_factory_seeding(QSettings& settings) { settings.setValue("patterns/defaultPatternsVersion", 3); }

// Red is the given constant while green and blue hold the column and row, cut to eight bits. In a
// 1024-pixel wide tile column 300 stores 300 - 256 = 44, so the green ramp repeats every 256
// columns. Alpha is 255, fully opaque.
PixelBuffer flat_tile(int w, int h, std::uint8_t r) {
    PixelBuffer tile(w, h, PixelFormat::rgba8());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = tile.pixel(x, y);
            p[0] = r;
            p[1] = static_cast<std::uint8_t>(x);
            p[2] = static_cast<std::uint8_t>(y);
            p[3] = 255;
        }
    }
    return tile;
}

// Walks nested rows too, and skips folder rows because they stand for no entry. Null means that
// the id has no row. The row belongs to the tree, so callers look it up again for each click
// instead of keeping it across library changes.
QTreeWidgetItem* item_of(QTreeWidget& tree, const QString& id) {
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it) {
        if (!PresetTreeWidget::is_folder_item(*it) && PresetTreeWidget::item_entry_id(*it) == id) {
            return *it;
        }
    }
    return nullptr;
}

// A failed ASSERT here leaves this helper and not the calling test, which goes on with the old
// selection.
void click_item(QTreeWidget& tree, const QString& id, Qt::KeyboardModifiers modifiers = {}) {
    QTreeWidgetItem* item = item_of(tree, id);
    ASSERT_NE(item, nullptr) << id.toStdString();
    // A row inside a collapsed folder has no visible rectangle, so each ancestor is opened before
    // the click position is worked out.
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        parent->setExpanded(true);
    }
    // Scrolling comes before the rectangle is read: it is in viewport coordinates, and a point
    // outside the viewport would miss the row.
    tree.scrollToItem(item);
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers, tree.visualItemRect(item).center());
}

// The dialog runs in its own loop: make it the active window so that the
// tree's Delete shortcut sees the focus.
void press_delete_in(QWidget& dialog, QTreeWidget& tree) {
    QApplication::setActiveWindow(&dialog);
    tree.setFocus();
    // Without the focus the key would go nowhere useful, and a queued message box answer would
    // stay unused.
    ASSERT_TRUE(tree.hasFocus());
    QTest::keyClick(&tree, Qt::Key_Delete);
}

// Setting the text alone does not finish the edit; the Return key does, and that is when the
// dialog takes the value over.
void type_into(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    edit.setText(text);
    QTest::keyClick(&edit, Qt::Key_Return);
}

// A delta of 120 is one wheel notch, positive to zoom in. The event is sent and not posted, so the
// zoom has already changed when the property is read. The result is a whole percent: 6.25 % reads
// as 6.
int wheel(QWidget& preview, int delta) {
    const QPointF centre(preview.width() / 2.0, preview.height() / 2.0);
    QWheelEvent event(centre, preview.mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&preview, &event);
    return preview.property("previewZoomPercent").toInt();
}

// Answers the next message box with `button`, recording its text.
void answer_message(DialogAnswerer& answers, QMessageBox::StandardButton button, QString* text,
                    QString* details = nullptr) {
    // Queue this before the click or key that opens the box, because the box then blocks in a loop
    // of its own and is answered from inside it. The two pointers are written at that moment, so
    // the strings behind them must still be alive.
    answers.expect_matching(
        "message box", [](QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) != nullptr; },
        [button, text, details](QWidget& widget) {
            // The text is read before the button is clicked, since the click ends the box. The
            // matcher has already checked the type for this cast.
            auto& box = static_cast<QMessageBox&>(widget);
            if (text != nullptr) {
                *text = box.text();
            }
            if (details != nullptr) {
                *details = box.detailedText();
            }
            QTest::mouseClick(box.button(button), Qt::LeftButton);
        });
}

// The whole visit runs inside the dialog's answer while the menu action is still waiting. The
// steps build on each other: restored patterns are moved, renamed and then deleted, so their order
// matters.
TEST(PatternManager, RestoreSelectDeleteAndCloseFromTheEditMenu) {
    WindowHarness harness(without_factory_seeding);
    harness.add_blank_document();
    PatternLibrary& library = harness.window().pattern_library();
    // The one entry before the restore, which makes it the fallback row. Its 1024-pixel width also
    // gives it a lower zoom limit than the factory tiles used below.
    const QString big = library.add_pattern("Big", flat_tile(1024, 16, 9), QString());
    ASSERT_FALSE(big.isEmpty());
    DialogAnswerer answers;
    QString restored_text;
    QString question;
    answers.expect("patternManagerDialog", [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "patternManagerTree");
        auto& name = dialog_child<QLineEdit>(dialog, "patternManagerNameEdit");
        auto& folder = dialog_child<QLineEdit>(dialog, "patternManagerFolderEdit");
        auto& size = dialog_child<QLabel>(dialog, "patternManagerSizeLabel");
        auto& use = dialog_child<QPushButton>(dialog, "patternManagerUseButton");
        auto& duplicate = dialog_child<QPushButton>(dialog, "patternManagerDuplicateButton");
        auto& preview = dialog_child<QWidget>(dialog, "patternManagerPreview");
        EXPECT_EQ(dialog.windowTitle(), "Patterns");
        // Hidden when opened from the menu; the import test passes a callback for opened tiles and
        // sees the button.
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "patternManagerOpenImageButton").isVisible());
        // No current pattern: the fallback row, the first entry, is current.
        EXPECT_EQ(tree.selectedItems().size(), 1);
        EXPECT_EQ(name.text(), "Big");

        // The answer is queued first, as the click does not return until the message box has
        // closed.
        answer_message(answers, QMessageBox::Ok, &restored_text);
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "patternManagerRestoreButton"), Qt::LeftButton);
        // The count covers the factory patterns alone; the library already held "Big".
        EXPECT_EQ(restored_text, "Restored 32 default pattern(s).");
        ASSERT_NE(library.find_entry(kPolkaDots), nullptr);

        click_item(tree, kPolkaDots);
        EXPECT_EQ(name.text(), "Polka Dots");
        EXPECT_EQ(folder.text(), "Velmor Defaults");
        EXPECT_EQ(size.text(), QString::fromUtf8("32 × 32 px"));
        EXPECT_TRUE(use.isEnabled());
        // A 32-pixel tile zooms up to 1600 %, and out to 6.25 %.
        EXPECT_EQ(wheel(preview, 120), 125);
        // More notches than the range needs, so that the zoom has to stop at its limit and not
        // overshoot it.
        for (int i = 0; i < 30; ++i) {
            wheel(preview, 120);
        }
        EXPECT_EQ(preview.property("previewZoomPercent").toInt(), 1600);
        for (int i = 0; i < 60; ++i) {
            wheel(preview, -120);
        }
        EXPECT_EQ(preview.property("previewZoomPercent").toInt(), 6);
        // A double click resets both the zoom and the pan offset, from whatever the wheel left
        // behind.
        QTest::mouseDClick(&preview, Qt::LeftButton);
        EXPECT_EQ(preview.property("previewZoomPercent").toInt(), 100);
        EXPECT_EQ(preview.property("previewPanOffset").toPoint(), QPoint(0, 0));
        click_item(tree, big);
        for (int i = 0; i < 30; ++i) {
            wheel(preview, 120);
        }
        // The limit falls as the tile grows: 1024 × 4 and 512 × 8 both give 4096 pixels. The
        // 32-pixel tile stops earlier, at 32 × 16 = 512 pixels, because 1600 % is its ceiling.
        EXPECT_EQ(preview.property("previewZoomPercent").toInt(), 400);
        // At 400 % on the big tile, a 512-pixel tile allows at most 800 %.
        click_item(tree, kBurlap);
        // The zoom is carried from one tile to the next, and 400 is left as it is because it lies
        // below the new tile's limit.
        EXPECT_EQ(preview.property("previewZoomPercent").toInt(), 400);

        // Two selected: no name, no duplicate, a count; a folder moves both.
        click_item(tree, kPolkaDots);
        click_item(tree, kBurlap, Qt::ControlModifier);
        EXPECT_FALSE(name.isEnabled());
        EXPECT_FALSE(duplicate.isEnabled());
        EXPECT_FALSE(use.isEnabled());
        EXPECT_EQ(size.text(), "2 pattern(s) selected");
        // The folder field still works for several patterns, unlike the name field, and one Return
        // moves the whole selection.
        type_into(folder, "Mine");
        EXPECT_EQ(library.find_entry(kPolkaDots)->folder, "Mine");
        EXPECT_EQ(library.find_entry(kBurlap)->folder, "Mine");

        // An emptied name changes nothing; a name renames.
        click_item(tree, kPolkaDots);
        // A plain click has reduced the selection to one, which makes the name field usable again.
        // Two blanks count as an empty name.
        type_into(name, "  ");
        EXPECT_EQ(library.find_entry(kPolkaDots)->name, "Polka Dots");
        type_into(name, "Dots");
        EXPECT_EQ(library.find_entry(kPolkaDots)->name, "Dots");

        // The Delete key asks first; No keeps the pattern, Yes deletes it.
        answer_message(answers, QMessageBox::No, &question);
        press_delete_in(dialog, tree);
        // The question carries the new name, so the rename had reached the library before the key
        // was pressed.
        EXPECT_EQ(question, "Delete pattern \"Dots\"?");
        EXPECT_NE(library.find_entry(kPolkaDots), nullptr);
        click_item(tree, kPolkaDots);
        answer_message(answers, QMessageBox::Yes, nullptr);
        // The message box took the activation away, so the helper makes the dialog active again
        // before the second key press.
        press_delete_in(dialog, tree);
        EXPECT_EQ(library.find_entry(kPolkaDots), nullptr);
        // Ends the dialog's loop; the menu action below returns after that.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    harness.trigger("edit.presets_patterns");
    // Shows that the dialog really opened and that its checks ran; otherwise they would be skipped
    // without a failure.
    EXPECT_TRUE(answers.all_answered());
    // Closing kept every change and chose nothing.
    EXPECT_EQ(library.find_entry(kPolkaDots), nullptr);
    EXPECT_EQ(library.find_entry(kBurlap)->folder, "Mine");
    EXPECT_FALSE(harness.window().active_canvas()->pattern_stamp_pattern().has_value());
}

// Goes from the dialog to the canvas and back: Use stores the pattern on the active canvas, and
// the next opening starts from it.
TEST(PatternManager, UseHandsThePatternToThePatternStamp) {
    WindowHarness harness(without_factory_seeding);
    harness.add_blank_document();
    PatternLibrary& library = harness.window().pattern_library();
    ASSERT_EQ(library.restore_default_patterns(0), 32);
    DialogAnswerer answers;
    answers.expect("patternManagerDialog", [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "patternManagerTree");
        click_item(tree, kBurlap);
        // Use closes the dialog by itself, so no Escape follows.
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "patternManagerUseButton"), Qt::LeftButton);
    });
    harness.trigger("edit.presets_patterns");
    EXPECT_TRUE(answers.all_answered());
    const std::optional<PatternResource>& stamp = harness.window().active_canvas()->pattern_stamp_pattern();
    ASSERT_TRUE(stamp.has_value());
    // The stamp holds its id as a standard string and the library uses QString, hence the
    // conversion.
    EXPECT_EQ(stamp->id, kBurlap.toStdString());
    EXPECT_EQ(stamp->pixels.width(), 512);
    // Opened again, the stamp's pattern is the current row.
    answers.expect("patternManagerDialog", [&](QWidget& dialog) {
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "patternManagerNameEdit").text(), "Burlap");
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    harness.trigger("edit.presets_patterns");
    EXPECT_TRUE(answers.all_answered());
}

// Calls the dialog function directly, without the menu, to pass a callback for Open as Image and
// to receive the chosen id.
TEST(PatternManager, ImportReportsEveryFileAndOpenAsImageOncePerRun) {
    WindowHarness harness(without_factory_seeding);
    PatternLibrary& library = harness.window().pattern_library();
    QTemporaryDir folder;
    QImage image(24, 12, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    ASSERT_TRUE(image.save(folder.filePath("green.png")));
    {
        // The inner scope closes the file, so its bytes are on disk before the import reads it.
        // Three bytes are too few for a pattern, and the import has to go on past this failure.
        QFile broken(folder.filePath("broken.pat"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("8BP");
    }
    std::vector<QString> opened;
    QString report;
    QString details;
    QString chosen;
    DialogAnswerer answers;
    answers.expect("patternManagerDialog", [&](QWidget& dialog) {
        auto& tree = dialog_child<QTreeWidget>(dialog, "patternManagerTree");
        auto& open = dialog_child<QPushButton>(dialog, "patternManagerOpenImageButton");
        EXPECT_TRUE(open.isVisible());
        // The library is empty, so there is no pattern to open yet.
        EXPECT_FALSE(open.isEnabled());
        // Both answers are queued before the click on Import, which blocks through the file dialog
        // and then the report.
        answers.expect("patternManagerImportFileDialog",
                       test::open_files_answer(folder.path(), {"green.png", "broken.pat"}));
        answers.expect("patternManagerImportReport", [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            report = box.text();
            details = box.detailedText();
            QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "patternManagerImportButton"), Qt::LeftButton);
        // The headline counts successes; the file that failed is named in the details.
        EXPECT_EQ(report, "Imported 1 pattern(s).");
        EXPECT_TRUE(details.contains("broken.pat")) << details.toStdString();
        ASSERT_EQ(library.entries().size(), 1U);
        // A copy of the id, because the list of entries changes when Duplicate adds one.
        const QString green = library.entries().front().id;
        // The imported pattern becomes the current row and takes its name from the file without
        // the extension.
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "patternManagerNameEdit").text(), "green");
        EXPECT_TRUE(open.isEnabled());
        // The callback at the end of the test runs during this click, while the dialog stays open.
        QTest::mouseClick(&open, Qt::LeftButton);
        ASSERT_EQ(opened.size(), 1U);
        EXPECT_FALSE(open.isEnabled());
        // Away and back: still once.
        QTest::mouseClick(&dialog_child<QPushButton>(dialog, "patternManagerDuplicateButton"), Qt::LeftButton);
        ASSERT_EQ(library.entries().size(), 2U);
        EXPECT_EQ(dialog_child<QLineEdit>(dialog, "patternManagerNameEdit").text(), "green Copy");
        // The limit counts per pattern: the copy has its own id and has not been opened, so the
        // button comes back for it.
        EXPECT_TRUE(open.isEnabled());
        click_item(tree, green);
        EXPECT_FALSE(open.isEnabled());
        // A double click on a row chooses it as Use does and closes the dialog.
        QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item_of(tree, green)).center());
    });
    chosen = request_pattern_manager(&harness.window(), library, QString(),
                                     [&](const QString& name, const PixelBuffer& tile) {
                                         opened.push_back(name);
                                         EXPECT_EQ(tile.width(), 24);
                                     });
    EXPECT_TRUE(answers.all_answered());
    // Still one: choosing the pattern by double click did not open it as an image.
    ASSERT_EQ(opened.size(), 1U);
    EXPECT_EQ(opened.front(), "green");
    ASSERT_NE(library.find_entry(chosen), nullptr);
    EXPECT_EQ(library.find_entry(chosen)->name, "green");
}

}  // namespace
}  // namespace velmor::ui
