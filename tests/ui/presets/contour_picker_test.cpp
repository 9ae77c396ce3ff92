// The contour picker's grid popup (rows of six, the saved heading, choosing,
// opening and closing) and the contour files saved and loaded through the
// window's file dialogs, read back with our SHC reader.

#include "ui/presets/contour_picker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

#include "formats/presets/shc_file.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/presets/contour_dialogs.h"
#include "ui/presets/contour_library.h"
#include "ui/presets/preset_grid_widget.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::dialog_child;
using test::WindowHarness;

// Checks the contour picker, a combo box whose popup is a grid, and the functions that save
// contours to a file and load them back. The picker tests fill a combo with generated curves, open
// the popup and compare item positions, signals and the popup's lifetime. Grid items are found by
// combo index, which stays the same whatever heading stands between them. The file tests queue
// dialog answers, run the save or load function, and then look at the written bytes or the
// returned ids together with the library.
StyleContour bump(float middle) {
    return StyleContour{"Bump", {{0, 0, false}, {128, middle, false}, {255, 0, false}}};
}

// A shown picker over the window, filled like the Layer Style dialog fills it.
struct Picker {
    // Built entries come first, then one separator that takes up an index of its own, then the
    // saved ones. With 7 and 3, the built entries are 0 to 6, the separator is 7 and the saved
    // ones are 8 to 10; saved entry i is at before + 1 + i.
    explicit Picker(QWidget& parent, int before, int after) : combo(&parent) {
        // The popup and the grid derive their object names from this one, which the tests check as
        // testContourPickerPopup and testContourPickerGrid.
        combo.setObjectName(QStringLiteral("testContourPicker"));
        for (int i = 0; i < before; ++i) {
            combo.addItem(contour_preset_icon(bump(static_cast<float>(i * 30))), QStringLiteral("Built %1").arg(i));
        }
        // Without saved entries there is no separator, and so nothing for the popup to turn into a
        // heading.
        if (after > 0) {
            combo.insertSeparator(combo.count());
        }
        for (int i = 0; i < after; ++i) {
            combo.addItem(contour_preset_icon(bump(static_cast<float>(i * 50))), QStringLiteral("Saved %1").arg(i));
        }
        combo.move(20, 60);
        combo.show();
    }
    // Null while no popup is open. Ask again after each opening, because a grid belongs to the
    // popup it was found in.
    [[nodiscard]] PresetGridWidget* grid() const {
        return combo.popup() != nullptr ? combo.popup()->findChild<PresetGridWidget*>() : nullptr;
    }
    ContourPickerCombo combo;
};

// The grid keys its items by the combo index written as text. The separator's index has no item,
// so do not ask for it.
QListWidgetItem* entry_item(PresetGridWidget& grid, int combo_index) {
    return grid.entry_item(QString::number(combo_index));
}

// The limit is half the available height but at least 160, and a negative height gives 480. So 900
// gives 450, 300 would give 150 and is raised to 160, 320 lands exactly on the minimum, and 2000
// gives 1000, which shows no upper cap at that size.
TEST(ContourPicker, TheHeightLimitFollowsTheScreen) {
    const std::pair<int, int> cases[] = {{900, 450}, {300, 160}, {320, 160}, {2000, 1000}, {-1, 480}};
    for (const auto& [available, limit] : cases) {
        EXPECT_EQ(contour_picker_height_limit(available), limit) << available;
    }
}

TEST(ContourPicker, RowsOfSixThenTheSavedContoursUnderAHeading) {
    WindowHarness harness;
    Picker picker(harness.window(), 7, 3);
    // Index 9 is "Saved 1": seven built entries and the separator come before index 8. Choosing a
    // saved entry shows later that the popup opens on the combo's current item.
    picker.combo.setCurrentIndex(9);
    picker.combo.showPopup();
    QFrame* popup = picker.combo.popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), "testContourPickerPopup");
    EXPECT_TRUE(popup->property("contourPickerPopup").toBool());
    PresetGridWidget* grid = picker.grid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), "testContourPickerGrid");
    EXPECT_EQ(grid->iconSize(), ContourPickerCombo::kGridIconSize);
    // Seven entries, the heading, three entries: the separator makes none.
    ASSERT_EQ(grid->count(), 11);
    QListWidgetItem* heading = grid->folder_item(QString::fromLatin1(ContourPickerCombo::kSavedFolder));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "Saved Contours (3)");
    // Rows are compared by their top edges relative to each other, so the test does not depend on
    // the style's exact cell height.
    const int first_row = grid->visualItemRect(entry_item(*grid, 0)).top();
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(grid->visualItemRect(entry_item(*grid, i)).top(), first_row) << i;
    }
    const int second_row = grid->visualItemRect(entry_item(*grid, 6)).top();
    EXPECT_GT(second_row, first_row);
    EXPECT_GT(grid->visualItemRect(heading).top(), second_row);
    // Indexes 8 to 10 share one row below the heading, although index 6 left the row above it
    // unfilled: the saved group starts a row of its own.
    const int saved_row = grid->visualItemRect(entry_item(*grid, 8)).top();
    EXPECT_GT(saved_row, grid->visualItemRect(heading).top());
    EXPECT_EQ(grid->visualItemRect(entry_item(*grid, 10)).top(), saved_row);
    // Everything shows without scrolling, within half the screen.
    EXPECT_EQ(grid->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(popup->height(), contour_picker_height_limit(picker.combo.screen()->availableGeometry().height()));
    EXPECT_EQ(grid->currentItem(), entry_item(*grid, 9));
    // A click on the heading folds the saved contours away.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(heading).center());
    // Folding hides the item even though it is the current one, while index 6, outside the group,
    // stays visible.
    EXPECT_TRUE(entry_item(*grid, 9)->isHidden());
    EXPECT_FALSE(entry_item(*grid, 6)->isHidden());
    // A second showPopup, as a second click on the combo, closes it.
    picker.combo.showPopup();
    // The popup may finish closing through pending events, so these run before the pointer is
    // checked.
    QApplication::processEvents();
    EXPECT_EQ(picker.combo.popup(), nullptr);
}

// Four entries and no saved ones, so the grid holds exactly the combo's entries and none of them
// is a heading.
TEST(ContourPicker, NoSeparatorMeansNoHeading) {
    WindowHarness harness;
    Picker picker(harness.window(), 4, 0);
    // A name from a file that looks like markup stays as written, also in its tool tip.
    picker.combo.setItemText(3, "<b>Loud</b>");
    picker.combo.showPopup();
    ASSERT_NE(picker.grid(), nullptr);
    EXPECT_EQ(picker.grid()->count(), 4);
    for (int row = 0; row < 4; ++row) {
        EXPECT_FALSE(PresetGridWidget::is_folder_item(picker.grid()->item(row)));
    }
    EXPECT_EQ(picker.grid()->item(3)->data(Qt::AccessibleTextRole).toString(), "<b>Loud</b>");
    // Qt tool tips detect rich text by themselves, so a name with tags is escaped and wrapped in a
    // paragraph to appear literally. A plain name such as "Built 0" is passed unchanged.
    EXPECT_EQ(picker.grid()->item(3)->toolTip(), "<p>&lt;b&gt;Loud&lt;/b&gt;</p>");
    EXPECT_EQ(picker.grid()->item(0)->toolTip(), "Built 0");
    picker.combo.hidePopup();
}

// Follows one picker through choosing by mouse, the short time after closing in which it refuses
// to open, choosing by keyboard, and the disabled and empty cases. The order matters, because the
// time since the last closing decides whether showPopup opens anything.
TEST(ContourPicker, ChoosingReportsLikeAComboAndAClosingClickDoesNotReopen) {
    WindowHarness harness;
    Picker picker(harness.window(), 3, 2);
    // Two signals are watched because they differ: activated reports each choice by the user,
    // currentIndexChanged just a change of index.
    QSignalSpy activated(&picker.combo, &QComboBox::activated);
    QSignalSpy changed(&picker.combo, &QComboBox::currentIndexChanged);
    picker.combo.setCurrentIndex(1);
    // Setting index 1 above has already emitted a change; clearing it makes the later counts cover
    // the user's choices alone.
    changed.clear();
    picker.combo.showPopup();
    PresetGridWidget* grid = picker.grid();
    ASSERT_NE(grid, nullptr);
    // The current item chosen again still answers activated.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(entry_item(*grid, 1)).center());
    QApplication::processEvents();
    EXPECT_EQ(picker.combo.popup(), nullptr);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.front().front().toInt(), 1);
    EXPECT_EQ(changed.size(), 0);
    // The click that closed it came just now: no popup.
    picker.combo.showPopup();
    EXPECT_EQ(picker.combo.popup(), nullptr);
    // Later it opens; the second call closes it.
    QElapsedTimer waited;
    waited.start();
    // Retries every 20 ms until the popup opens, for at most 5 seconds. The check comes before
    // each call because showPopup closes an open popup, so one call too many would undo the
    // opening.
    while (picker.combo.popup() == nullptr && waited.elapsed() < 5000) {
        QTest::qWait(20);
        picker.combo.showPopup();
    }
    ASSERT_NE(picker.combo.popup(), nullptr);
    // Proves that the refusal lasts a while and was not a single skipped call.
    EXPECT_GE(waited.elapsed(), 200);
    grid = picker.grid();
    // A saved contour by the keyboard.
    grid->setCurrentItem(entry_item(*grid, 4));
    QTest::keyClick(grid, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(picker.combo.currentIndex(), 4);
    EXPECT_EQ(activated.back().front().toInt(), 4);
    // The one change is from 1 to 4; choosing index 1 again earlier added none.
    EXPECT_EQ(changed.size(), 1);
    // Disabled or empty combos open nothing.
    picker.combo.setEnabled(false);
    // Waits longer than the refusal after closing, so that the missing popup can be put down to
    // the disabled state.
    QTest::qWait(300);
    picker.combo.showPopup();
    EXPECT_EQ(picker.combo.popup(), nullptr);
    // A fresh combo has no recent closing behind it, so here the lack of entries is what keeps the
    // popup away.
    ContourPickerCombo empty(&harness.window());
    empty.showPopup();
    EXPECT_EQ(empty.popup(), nullptr);
}

// The first case needs the extension added and the second already has it in capitals, which must
// count as present. Three contours are offered and one is unticked, so the file must hold the
// other two in library order.
TEST(ContourFiles, SavingWritesTheTickedContoursWithTheExtension) {
    test::ScratchFolder scratch;
    WindowHarness harness;
    ContourLibrary library(QString::fromStdString((scratch / "contours").string()));
    const QString low = library.add_contour("Low", bump(60));
    const QString high = library.add_contour("High", bump(200));
    const QString mid = library.add_contour("Mid", bump(128));
    ASSERT_FALSE(mid.isEmpty());
    struct Case {
        std::string typed;
        std::string written;
    };
    const Case cases[] = {{"curve", "curve.shc"}, {"other.SHC", "other.SHC"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Made anew in each pass, so one case's answers cannot satisfy the other's check.
        DialogAnswerer answers;
        QString offered;
        answers.expect("saveContoursDialog", [](QWidget& dialog) {
            auto& list = dialog_child<QListWidget>(dialog, "saveContoursList");
            // The contours were added as Low, High, Mid but are listed by name as High, Low, Mid,
            // so row 2 is "Mid".
            ASSERT_EQ(list.count(), 3);
            EXPECT_EQ(list.item(0)->text(), "High");  // library order
            EXPECT_EQ(list.item(0)->checkState(), Qt::Checked);
            list.item(2)->setCheckState(Qt::Unchecked);  // "Mid"
            dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        const QString path = QString::fromStdString((scratch / c.typed).string());
        // Also records the name the dialog proposed before the answer replaced it.
        answers.expect("contourSaveDialog", test::save_dialog_answer(path, &offered));
        EXPECT_TRUE(save_contours_to_file(&harness.window(), library, "contourSaveDialog"));
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(QFileInfo(offered).fileName(), "Contours.shc");
        const QString written = QString::fromStdString((scratch / c.written).string());
        ASSERT_TRUE(QFileInfo::exists(written));
        // Catches an extension added twice, such as other.SHC.shc.
        EXPECT_FALSE(QFileInfo::exists(written + ".shc"));
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::string error;
        const auto read = psd::read_shc(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())),
            error);
        ASSERT_TRUE(read) << error;
        ASSERT_EQ(read->contours.size(), 2u);
        EXPECT_EQ(read->contours[0].name, "High");
        EXPECT_EQ(read->contours[1].name, "Low");
        // The middle level 60 belongs to "Low", so the curve travelled with its name.
        EXPECT_EQ(read->contours[1].points[1].y, 60.0f);
    }
    // No ticks: nothing asked, nothing written, nothing shown.
    DialogAnswerer answers;
    answers.expect("saveContoursDialog", [](QWidget& dialog) {
        auto& list = dialog_child<QListWidget>(dialog, "saveContoursList");
        for (int row = 0; row < list.count(); ++row) {
            list.item(row)->setCheckState(Qt::Unchecked);
        }
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    // A tripwire that must stay unanswered: if the file dialog did open, this fails the test and
    // closes the dialog so that the run does not hang.
    answers.expect("contourSaveDialog", [](QWidget& dialog) {
        ADD_FAILURE() << "asked for a file";
        dialog.close();
    });
    EXPECT_FALSE(save_contours_to_file(&harness.window(), library, "contourSaveDialog"));
    QApplication::processEvents();
    // Counts the answers because all_answered would not fit here: one of the two queued handlers
    // is meant to be left over.
    EXPECT_EQ(answers.answered().size(), 1u);
    static_cast<void>(low);
    static_cast<void>(high);
}

// Loads a whole file, a shortened one and one of another kind into the same library. The ids from
// the first load are kept, because the second must return one of them again.
TEST(ContourFiles, LoadingReportsErrorsAndWarnings) {
    test::ScratchFolder scratch;
    WindowHarness harness;
    ContourLibrary library(QString::fromStdString((scratch / "contours").string()));
    const std::vector<StyleContour> contours{bump(90), StyleContour{"Second", {{0, 30, false}, {255, 90, false}}}};
    const std::vector<std::uint8_t> bytes = psd::write_shc(contours);
    const QString folder = QString::fromStdString(scratch.path().string());
    const auto write = [&](const char* name, const QByteArray& data) {
        QFile file(folder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    };
    const QByteArray whole(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    write("whole.shc", whole);
    // Losing the last three bytes damages the second contour and leaves the first readable.
    write("cut.shc", whole.left(whole.size() - 3));
    write("junk.shc", QByteArray("not a contour file at all"));

    DialogAnswerer answers;
    answers.expect("contourLoadDialog", test::open_files_answer(folder, {"whole.shc"}));
    const QList<QString> first = load_contours_from_file(&harness.window(), library, "contourLoadDialog");
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(library.entries().size(), 2u);

    // A damaged tail: the first contour (already there) and one box of notes.
    QString notes;
    answers.expect("contourLoadDialog", test::open_files_answer(folder, {"cut.shc"}));
    answers.expect("layerStyleContourWarningsDialog", [&](QWidget& box) {
        notes = static_cast<QMessageBox&>(box).text();
        EXPECT_EQ(static_cast<QMessageBox&>(box).textFormat(), Qt::PlainText);
        static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
    });
    const QList<QString> again = load_contours_from_file(&harness.window(), library, "contourLoadDialog");
    EXPECT_TRUE(answers.all_answered());
    ASSERT_EQ(again.size(), 1);
    // The contour that could be read is already in the library, so its existing id comes back and
    // the count stays at 2 instead of a duplicate being added.
    EXPECT_EQ(again.front(), first.front());
    // Checks that there is a note without fixing its wording.
    EXPECT_FALSE(notes.isEmpty());
    EXPECT_EQ(library.entries().size(), 2u);

    QString error;
    answers.expect("contourLoadDialog", test::open_files_answer(folder, {"junk.shc"}));
    answers.expect("layerStyleContourErrorDialog", [&](QWidget& box) {
        error = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
    });
    // A file that cannot be read at all gives an empty list and an error box, where the damaged
    // file gave a warning and a partial result.
    EXPECT_TRUE(load_contours_from_file(&harness.window(), library, "contourLoadDialog").isEmpty());
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(error, "Not a Photoshop contour file");
}

}  // namespace
}  // namespace velmor::ui
