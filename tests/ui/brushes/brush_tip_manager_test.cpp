// The Brush Tips manager in the real window, opened from Edit > Presets and
// from the tip picker's Manage button and driven by clicks, typing and keys:
// renaming, filing, spacing, Delete with its question, Define from a marquee
// selection, Duplicate, Restore Default Brushes and Import .abr, each change
// read back from the tip's JSON sidecar.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QInputDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <functional>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "formats/presets/abr_builder.h"
#include "support/window_harness.h"
#include "ui/brushes/brush_dynamics_panel.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_manager_dialog.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/preset_tree_widget.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

// A coverage image (white covers): a square block in a clear margin.
QImage block_image(int side) {
    // Two clear pixels on each side make the image four larger than the block: side 6 gives a 10 ×
    // 10 image with coverage at 2 to 7. The fill has to come first, because a new QImage holds
    // undefined pixels and stray coverage would change the tip's measured size.
    QImage image(side + 4, side + 4, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter painter(&image);
    painter.fillRect(2, 2, side, side, Qt::white);
    return image;
}

// Shared set-up for these tests: a real main window with shortcuts to its tip library. Tests fill
// the library with stock() before they open the manager, act inside with_manager(), and compare
// the library in memory with sidecar(), which reads the disk.
struct ManagerWindow {
    ManagerWindow() {
        harness.window().resize(1200, 800);
        settle();
    }
    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] BrushTipLibrary& library() { return window().brush_tip_library(); }
    static void settle() {
        // Handling one event can post another, such as a layout pass after a resize, so a single
        // turn may leave work pending. Three turns let such chains run out before a test measures
        // or clicks.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // Replaces the library's tips with `count` blocks named "Tip 1".., the first `in_folder` filed in "Inks".
    std::vector<QString> stock(int count, int in_folder = 0) {
        // The ids are copied out before anything is removed, since remove_tips() changes the very
        // list this loop walks.
        std::vector<QString> old;
        for (const BrushTipEntry& entry : library().entries()) {
            old.push_back(entry.id);
        }
        (void)library().remove_tips(QList<QString>(old.begin(), old.end()));
        std::vector<QString> ids;
        for (int i = 0; i < count; ++i) {
            // Each block is one pixel larger than the last, so Tip 1 is 6 × 6 and Tip 2 is 7 × 7.
            // The spacing is a fraction of the tip, 0.25 for 25 %. With stock(3, 2), i = 0 and 1
            // go to "Inks" and i = 2 gets an empty folder name, which means no folder.
            ids.push_back(library().add_tip(QStringLiteral("Tip %1").arg(i + 1), block_image(6 + i), 0.25,
                                            i < in_folder ? QStringLiteral("Inks") : QString()));
        }
        return ids;
    }
    // The tip's JSON sidecar as stored.
    [[nodiscard]] QJsonObject sidecar(const QString& id) {
        // The file is opened afresh on each call, so an expectation sees what has been written by
        // that moment. If it can't be opened the test fails but goes on, and the empty object
        // returned yields empty strings and zeros.
        QFile file(library().json_path(id));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Opens the manager from Edit > Presets and runs `inside` with it, then closes it.
    void with_manager(const std::function<void(QDialog&)>& inside, DialogAnswerer& answers) {
        // Shows that the dialog really came up. Without it, an action that opened nothing would
        // skip every expectation in `inside` and the test would pass.
        bool ran = false;
        // The answer has to be queued before the action is triggered, because the trigger returns
        // only after the dialog has been dealt with.
        answers.expect(QStringLiteral("brushTipManagerDialog"), [&](QWidget& widget) {
            ran = true;
            inside(static_cast<QDialog&>(widget));
            // The body may have closed the dialog itself, as Use Brush does. An ASSERT that fails
            // in the body leaves only that lambda, so this still runs and the dialog doesn't stay
            // open.
            if (widget.isVisible()) {
                static_cast<QDialog&>(widget).reject();
            }
        });
        harness.trigger(QStringLiteral("edit.presets_brush_tips"));
        EXPECT_TRUE(ran);
    }

    WindowHarness harness;
};

template <typename W>
W& part(QDialog& dialog, const char* name) {
    // The search covers nested children too, and the type must match as well as the name.
    // ASSERT_NE can't be used in a function that returns a value, so the failure is recorded with
    // EXPECT_NE and the streamed name tells which widget was wanted.
    W* widget = dialog.findChild<W*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// Selects the entry rows of these ids in the manager's tree.
void select_ids(QDialog& dialog, const std::vector<QString>& ids) {
    // setSelected() adds to a selection, so the old one is cleared first; otherwise a step for one
    // tip would still act on the tips of the step before.
    auto& tree = part<PresetTreeWidget>(dialog, "brushTipManagerTree");
    tree.clearSelection();
    QTreeWidgetItemIterator it(&tree);
    for (; *it != nullptr; ++it) {
        // Rows are matched by entry id and not by text or position, so the helper still works
        // after a tip is renamed or moved to another folder.
        const QString id = PresetTreeWidget::item_entry_id(*it);
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
            (*it)->setSelected(true);
        }
    }
}

// Replaces a field's text the way a user would, with key events, so that the signals of a real
// edit are sent. setText() alone would not finish an edit.
void type_into(QLineEdit& edit, const QString& text) {
    edit.setFocus();
    edit.selectAll();
    // keyClicks() with an empty string sends no key and would leave the old text in place, so the
    // selected text is removed with Delete instead.
    if (text.isEmpty()) {
        QTest::keyClick(&edit, Qt::Key_Delete);
    } else {
        QTest::keyClicks(&edit, text);
    }
    // Return finishes the edit. Until then the new text is only in the field, and the callers
    // check the stored value straight after this call.
    QTest::keyClick(&edit, Qt::Key_Return);
}

// The delete question is recognised by its type; the import and restore reports in the later tests
// are found by object name.
bool is_message_box(QWidget& widget) { return qobject_cast<QMessageBox*>(&widget) != nullptr; }

TEST(BrushTipManager, TwoSelectedTipsAreFiledTogetherAndTheSpacingBoxStoresEveryOnesSpacing) {
    ManagerWindow w;
    w.harness.add_blank_document(64, 64);
    // Tips 1 and 2 start in "Inks". Tip 3 is never selected and serves as the control that must
    // keep its values.
    const std::vector<QString> ids = w.stock(3, 2);
    DialogAnswerer answers;
    w.with_manager(
        [&](QDialog& dialog) {
            auto& name = part<QLineEdit>(dialog, "brushTipNameEdit");
            auto& folder = part<QLineEdit>(dialog, "brushTipFolderEdit");
            auto& spacing = part<QSpinBox>(dialog, "brushTipSpacingSpin");
            // One tip: its name, folder, spacing and size.
            select_ids(dialog, {ids[0]});
            EXPECT_TRUE(name.isEnabled());
            EXPECT_EQ(name.text(), "Tip 1");
            EXPECT_EQ(folder.text(), "Inks");
            // The box shows per cent: the stored 0.25 × 100 = 25.
            EXPECT_EQ(spacing.value(), 25);
            // The image passed in was 10 × 10, so the 6 × 6 here is the covered block without its
            // clear margin.
            EXPECT_EQ(part<QLabel>(dialog, "brushTipSizeLabel").text(), QStringLiteral("6 × 6 px"));
            type_into(name, QStringLiteral("Wet Ink"));
            // The sidecar is read while the manager is still open, so the rename has to be stored
            // when the edit ends and not when the dialog closes.
            EXPECT_EQ(w.sidecar(ids[0]).value("name").toString(), "Wet Ink");
            // A blank name is ignored.
            type_into(name, QString());
            EXPECT_EQ(w.library().find_entry(ids[0])->name, "Wet Ink");

            // Two tips: no name, the first one's folder, and a typed folder files both.
            select_ids(dialog, {ids[0], ids[1]});
            // One name can't serve two tips, so the field is both disabled and emptied. Use Brush
            // is off for the same reason: only one tip can be active.
            EXPECT_FALSE(name.isEnabled());
            EXPECT_TRUE(name.text().isEmpty());
            EXPECT_EQ(folder.text(), "Inks");
            EXPECT_EQ(part<QLabel>(dialog, "brushTipSizeLabel").text(), "2 brush tip(s) selected");
            EXPECT_FALSE(part<QPushButton>(dialog, "brushTipManagerUseButton").isEnabled());
            type_into(folder, QStringLiteral("Pens"));
            EXPECT_EQ(w.sidecar(ids[0]).value("folder").toString(), "Pens");
            EXPECT_EQ(w.sidecar(ids[1]).value("folder").toString(), "Pens");
            // Selecting both again keeps the spacing step independent of what the filing did to
            // the rows and their selection.
            select_ids(dialog, {ids[0], ids[1]});
            spacing.setFocus();
            spacing.selectAll();
            // 1000 % is stored as 1000 / 100 = 10.0, a value that shows the box takes four digits
            // and doesn't cut the entry short.
            QTest::keyClicks(&spacing, QStringLiteral("1000"));
            QTest::keyClick(&spacing, Qt::Key_Return);
            EXPECT_DOUBLE_EQ(w.library().find_entry(ids[0])->spacing, 10.0);
            EXPECT_DOUBLE_EQ(w.library().find_entry(ids[1])->spacing, 10.0);
            EXPECT_DOUBLE_EQ(w.sidecar(ids[1]).value("spacing").toDouble(), 10.0);
            // Tip 3 was not selected, so it keeps the spacing it was stocked with.
            EXPECT_DOUBLE_EQ(w.library().find_entry(ids[2])->spacing, 0.25);
            // An emptied folder takes the tip out of its folder.
            select_ids(dialog, {ids[1]});
            type_into(folder, QString());
            EXPECT_TRUE(w.library().find_entry(ids[1])->folder.isEmpty());
        },
        answers);
}

TEST(BrushTipManager, DeletingAsksWithTheNameOrTheCountAndNoKeepsTheTips) {
    ManagerWindow w;
    w.harness.add_blank_document(64, 64);
    const std::vector<QString> ids = w.stock(4);
    DialogAnswerer answers;
    QStringList questions;
    // Builds the handler for one question. The button is captured by value because this parameter
    // is gone by the time the box opens; the list is captured by reference so that all handlers
    // add to the same one, in the order asked.
    const auto answer = [&questions](QMessageBox::StandardButton button) {
        return [&questions, button](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            // The text is read before the click, since the click ends the box.
            questions << box.text();
            EXPECT_EQ(box.windowTitle(), "Delete Brush Tips");
            box.button(button)->click();
        };
    };
    w.with_manager(
        [&](QDialog& dialog) {
            // One answer per question: a closed box may still show when the answerer looks again.
            auto& tree = part<PresetTreeWidget>(dialog, "brushTipManagerTree");
            select_ids(dialog, {ids[0], ids[1], ids[2]});
            // Queued before the click that raises the question, because the click doesn't return
            // until the question has been answered. The count is therefore already final on the
            // line after it.
            answers.expect_matching("three, No", is_message_box, answer(QMessageBox::No));
            QTest::mouseClick(&part<QPushButton>(dialog, "brushTipManagerDeleteButton"), Qt::LeftButton);
            EXPECT_EQ(w.library().entries().size(), 4U);
            // The Delete key in the list asks the same.
            answers.expect_matching("three, Yes", is_message_box, answer(QMessageBox::Yes));
            // The key is handled by the list, so it needs the focus, which the button may have
            // taken. The three tips are still selected because No changed nothing.
            tree.setFocus();
            QTest::keyClick(&tree, Qt::Key_Delete);
            // Stops here if the count is wrong, since front() on an empty list is undefined.
            ASSERT_EQ(w.library().entries().size(), 1U);
            EXPECT_EQ(w.library().entries().front().id, ids[3]);
            // Removing a tip deletes its image file as well, not just the entry in memory.
            EXPECT_FALSE(QFile::exists(w.library().png_path(ids[0])));
            select_ids(dialog, {ids[3]});
            answers.expect_matching("one, Yes", is_message_box, answer(QMessageBox::Yes));
            QTest::mouseClick(&part<QPushButton>(dialog, "brushTipManagerDeleteButton"), Qt::LeftButton);
            EXPECT_TRUE(w.library().entries().empty());
            // Nothing is left to select, so there is nothing to delete.
            EXPECT_FALSE(part<QPushButton>(dialog, "brushTipManagerDeleteButton").isEnabled());
        },
        answers);
    // Three selected tips are asked about by count and a single one by name. The first two texts
    // are equal, which shows that the button and the key lead to the same question.
    EXPECT_EQ(questions,
              (QStringList{"Delete 3 brush tip(s)?", "Delete 3 brush tip(s)?", "Delete brush tip \"Tip 4\"?"}));
}

TEST(BrushTipManager, DefineFromAMarqueeProposesTheNextNumberAndDuplicateStartsWithDefaultDynamics) {
    ManagerWindow w;
    // A black square 8 × 8 at (10, 10) on white.
    Document document(48, 48, PixelFormat::rgba8());
    PixelBuffer pixels(48, 48, PixelFormat::rgba8());
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            // The upper bounds are exclusive, so the dark pixels are 10 to 17 on both axes, 8 × 8
            // in all.
            const std::uint8_t v = (x >= 10 && x < 18 && y >= 10 && y < 18) ? 0 : 255;
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = p[1] = p[2] = v;
            // The white is opaque, so the block must be told from its surroundings by brightness
            // and not by transparency.
            p[3] = 255;
        }
    }
    document.add_pixel_layer("Image", std::move(pixels));
    document.set_active_layer(document.layers().back().id());
    w.harness.add_document(std::move(document));
    w.settle();
    CanvasWidget& canvas = *w.window().active_canvas();
    // At zoom 4 a document pixel is four widget pixels wide, so rounding to whole widget points
    // below moves a marquee corner by a fraction of a document pixel at most.
    canvas.set_zoom(4.0);
    canvas.center_document_in_view();
    w.window().activate_tool(CanvasTool::Marquee);
    w.settle();
    // The marquee runs from 6 to 22 and so leaves four white pixels on each side of the block (10
    // - 6 and 22 - 18).
    const QPoint a = canvas.widget_position_f(QPointF(6, 6)).toPoint();
    const QPoint b = canvas.widget_position_f(QPointF(22, 22)).toPoint();
    QTest::mousePress(&canvas, Qt::LeftButton, {}, a);
    // A stop halfway makes this a drag with movement in between, as a hand would make it, and not
    // a jump from press to release.
    QTest::mouseMove(&canvas, (a + b) / 2);
    QTest::mouseMove(&canvas, b);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, b);
    w.settle();
    ASSERT_TRUE(canvas.has_selection());

    // Stocked after the selection is made. Twelve tips make the next number 13, although none of
    // them is called "Brush".
    const std::vector<QString> ids = w.stock(12);
    // The dynamics themselves are passed back unchanged; the angle of 45 and the roundness of 50
    // alone are enough for the tip to count as having dynamics.
    ASSERT_TRUE(w.library().set_tip_dynamics(ids[0], w.library().find_entry(ids[0])->dynamics, 45.0, 50.0));
    DialogAnswerer answers;
    QString proposed;
    w.with_manager(
        [&](QDialog& dialog) {
            answers.expect(QStringLiteral("brushTipManagerDefineNameDialog"), [&](QWidget& widget) {
                auto& prompt = static_cast<QInputDialog&>(widget);
                proposed = prompt.textValue();
                // The spaces around the name have to be trimmed, as the stored name is expected to
                // be plain "Square".
                prompt.setTextValue(QStringLiteral("  Square  "));
                prompt.accept();
            });
            auto& define = part<QPushButton>(dialog, "brushTipManagerDefineButton");
            ASSERT_TRUE(define.isEnabled());
            QTest::mouseClick(&define, Qt::LeftButton);
            ASSERT_EQ(w.library().entries().size(), 13U);
            // The new tip becomes the only selected row, and that is how the test learns its id.
            const QStringList selected = part<PresetTreeWidget>(dialog, "brushTipManagerTree").selected_ids();
            ASSERT_EQ(selected.size(), 1);
            const BrushTipEntry* square = w.library().find_entry(selected.front());
            ASSERT_NE(square, nullptr);
            EXPECT_EQ(square->name, "Square");
            // The marquee was about 16 × 16, so the tip has been cut down to its dark pixels.
            EXPECT_EQ(square->image_size, QSize(8, 8));
            EXPECT_EQ(w.sidecar(square->id).value("name").toString(), "Square");

            // The copy of a tip with dynamics has the defaults and no badge.
            select_ids(dialog, {ids[0]});
            QTest::mouseClick(&part<QPushButton>(dialog, "brushTipManagerDuplicateButton"), Qt::LeftButton);
            ASSERT_EQ(w.library().entries().size(), 14U);
            const QStringList copied = part<PresetTreeWidget>(dialog, "brushTipManagerTree").selected_ids();
            ASSERT_EQ(copied.size(), 1);
            // Looked up after the copy was added, so the pointer isn't carried across that change
            // of the library. Nothing is added or removed after it, which lets the last check
            // still use it.
            const BrushTipEntry* copy = w.library().find_entry(copied.front());
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(copy->name, "Tip 1 Copy");
            EXPECT_EQ(copy->image_size, w.library().find_entry(ids[0])->image_size);
            // The original is checked too: without its dynamics, the plain copy would prove
            // nothing.
            EXPECT_TRUE(brush_tip_entry_has_dynamics(*w.library().find_entry(ids[0])));
            EXPECT_FALSE(brush_tip_entry_has_dynamics(*copy));
            EXPECT_EQ(w.sidecar(copy->id).value("name").toString(), "Tip 1 Copy");

            // Use Brush makes the selected tip the bar's active tip.
            QTest::mouseClick(&part<QPushButton>(dialog, "brushTipManagerUseButton"), Qt::LeftButton);
            // Use Brush closes the manager itself, so with_manager() finds it hidden and skips its
            // own reject().
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(options_bar_of(w.window())->active_brush_tip_id(), copy->id);
        },
        answers);
    EXPECT_EQ(proposed, "Brush 13");
}

TEST(BrushTipManager, WithoutACanvasDefineIsDisabledAndUnattendedNothingShows) {
    ManagerWindow w;
    DialogAnswerer answers;
    // No document is added in this test, so there is no canvas to define a tip from.
    w.with_manager(
        [](QDialog& dialog) { EXPECT_FALSE(part<QPushButton>(dialog, "brushTipManagerDefineButton").isEnabled()); },
        answers);

    // No answer is queued for this second trigger: in unattended mode the action has to return by
    // itself, with no dialog left waiting for a user.
    w.window().set_unattended_automation(true);
    w.harness.trigger(QStringLiteral("edit.presets_brush_tips"));
    EXPECT_EQ(DialogAnswerer::find_visible(QStringLiteral("brushTipManagerDialog")), nullptr);
}

TEST(BrushTipManager, RestoreTwiceReportsOnTheSecondPressThatEveryDefaultIsPresent) {
    ManagerWindow w;
    w.harness.add_blank_document(64, 64);
    // Emptying the library gives the first press something to restore.
    w.stock(0);
    DialogAnswerer answers;
    QStringList reports;
    w.with_manager(
        [&](QDialog& dialog) {
            // One answer per press: the first box may still show when the answerer looks again.
            const auto expect_report = [&answers, &reports] {
                // The handler holds `reports` by reference, which is fine because the list
                // outlives the dialog. The text is saved before accept() ends the box.
                answers.expect(QStringLiteral("brushTipManagerRestoreMessageBox"), [&reports](QWidget& widget) {
                    auto& box = static_cast<QMessageBox&>(widget);
                    reports << box.text();
                    box.accept();
                });
            };
            auto& restore = part<QPushButton>(dialog, "brushTipManagerRestoreButton");
            expect_report();
            QTest::mouseClick(&restore, Qt::LeftButton);
            EXPECT_FALSE(w.library().entries().empty());
            expect_report();
            QTest::mouseClick(&restore, Qt::LeftButton);
        },
        answers);
    ASSERT_EQ(reports.size(), 2);
    // Only the start is compared, so the test doesn't depend on how many default tips there are.
    EXPECT_TRUE(reports[0].startsWith("Restored ")) << reports[0].toStdString();
    EXPECT_EQ(reports[1], "All default brush tips are already present with factory settings.");
}

TEST(BrushTipManager, ImportFromThePickersManageButtonSelectsTheFirstTipAndListsTheSkippedOnes) {
    ManagerWindow w;
    w.harness.add_blank_document(32, 32);
    w.window().activate_tool(CanvasTool::Brush);
    w.settle();
    w.stock(1);
    QTemporaryDir dir;
    // The file's base name matters: the imported tip is expected in a folder called "Inks".
    const QString path = dir.filePath(QStringLiteral("Inks.abr"));
    {
        using namespace psd::testing;
        // Two entries in a version 2 file: the first carries a sampled bitmap and the name "Wet",
        // the second is a computed brush with no bitmap. One can be imported and the other has to
        // be reported as skipped.
        const std::vector<std::uint8_t> bytes = abr_old_file(
            2, {AbrOldEntry{2, abr_block_sample(5, 4, 1, 1, 3, 2), 50, "Wet"}, AbrOldEntry{1, {}, 25, {}}});
        // The block around this file closes it at the end, which flushes the bytes to disk before
        // the import reads them.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    DialogAnswerer answers;
    QString details;
    bool managed = false;
    // with_manager() opens the manager from the menu, so this test queues its own handler and lets
    // the picker's button open it.
    answers.expect(QStringLiteral("brushTipManagerDialog"), [&](QWidget& widget) {
        managed = true;
        auto& dialog = static_cast<QDialog&>(widget);
        // Both inner answers are queued before the Import click, in the order in which the dialogs
        // appear: first the file prompt, then the report.
        answers.expect(QStringLiteral("brushTipManagerImportFileDialog"), [&path](QWidget& prompt) {
            auto* line = prompt.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(line, nullptr);
            line->setText(path);
            QTest::keyClick(line, Qt::Key_Return);
        });
        answers.expect(QStringLiteral("brushTipManagerImportMessageBox"), [&details](QWidget& box) {
            details = static_cast<QMessageBox&>(box).detailedText();
            static_cast<QMessageBox&>(box).accept();
        });
        QTest::mouseClick(&part<QPushButton>(dialog, "brushTipManagerImportButton"), Qt::LeftButton);
        const QStringList selected = part<PresetTreeWidget>(dialog, "brushTipManagerTree").selected_ids();
        ASSERT_EQ(selected.size(), 1);
        const BrushTipEntry* wet = w.library().find_entry(selected.front());
        ASSERT_NE(wet, nullptr);
        EXPECT_EQ(wet->name, "Wet");
        EXPECT_EQ(w.sidecar(wet->id).value("folder").toString(), "Inks");
        EXPECT_EQ(part<QLineEdit>(dialog, "brushTipFolderEdit").text(), "Inks");
        // Closes the manager, which lets the click on the Manage button below return.
        dialog.reject();
    });
    auto* picker = w.window().findChild<BrushTipPicker*>(QStringLiteral("brushTipPicker"));
    ASSERT_NE(picker, nullptr);
    QTest::mouseClick(picker, Qt::LeftButton);
    ASSERT_NE(picker->popup(), nullptr);
    auto* manage = picker->popup()->findChild<QPushButton*>(QStringLiteral("brushTipManageButton"));
    ASSERT_NE(manage, nullptr);
    ASSERT_TRUE(manage->isEnabled());
    QTest::mouseClick(manage, Qt::LeftButton);
    EXPECT_TRUE(managed);
    // The number counts the file's entries from one, so the computed brush in second place is
    // brush 2.
    EXPECT_EQ(details, "Skipped computed (non-bitmap) brush 2");
}

TEST(BrushTipManager, AnEditOfTheDynamicsClosedWithin200MillisecondsIsStillStored) {
    ManagerWindow w;
    w.harness.add_blank_document(64, 64);
    const std::vector<QString> ids = w.stock(2);
    DialogAnswerer answers;
    QString title;
    w.with_manager(
        [&](QDialog& dialog) {
            select_ids(dialog, {ids[1]});
            answers.expect(QStringLiteral("brushTipManagerDynamicsDialog"), [&](QWidget& widget) {
                title = widget.windowTitle();
                auto* panel = widget.findChild<BrushDynamicsPanel*>();
                ASSERT_NE(panel, nullptr);
                // Setting values from code is followed by the signal that a user's edit would
                // send, so that the dialog learns of the change.
                panel->set_values(panel->dynamics(), 30.0, 40.0);
                emit panel->edited();
                // Closes the dialog at once, with no event turn after the edit, so a delayed store
                // can't have run yet.
                static_cast<QDialog&>(widget).reject();
            });
            QTest::mouseClick(&part<QPushButton>(dialog, "brushTipManagerDynamicsButton"), Qt::LeftButton);
            const BrushTipEntry* entry = w.library().find_entry(ids[1]);
            ASSERT_NE(entry, nullptr);
            // Read straight after the click returns and without waiting, so closing the dialog
            // must itself have stored the pending values.
            EXPECT_DOUBLE_EQ(entry->base_angle, 30.0);
            EXPECT_DOUBLE_EQ(entry->base_roundness, 40.0);
            EXPECT_TRUE(brush_tip_entry_has_dynamics(*entry));
        },
        answers);
    EXPECT_EQ(title, "Brush Dynamics: Tip 2");
}

}  // namespace
}  // namespace velmor::ui
