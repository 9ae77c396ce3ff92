// The Artboard tool's group and the Move tool's switches at its end, in the
// options bar of the real window: the controls each tool shows, the size
// fields on a real artboard (one undo step per run of edits) and for new
// artboards, Snap against View > Snap, and Auto-Nest Layers as one control.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "core/edit/artboards.h"
#include "core/model/document.h"
#include "support/options_bar_window.h"
#include "support/qt_print.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/tools/artboard_preset_picker.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

struct ArtboardWindow : test::OptionsBarWindow {
    // Returns those of the given controls that are not hidden, in the order in which the bar
    // registered them and not in the order of the argument. The expected lists therefore check the
    // order as well.
    [[nodiscard]] QStringList shown(const QStringList& of) {
        QStringList names;
        for (const OptionsBar::Registration& entry : bar().registrations()) {
            // isHidden() asks about the widget's own state. isVisible() would also be false when
            // only a parent is not on screen.
            if (!entry.widget->isHidden() && of.contains(entry.widget->objectName())) {
                names.append(entry.widget->objectName());
            }
        }
        return names;
    }
};

// The controls of both tools together, so one call also shows that those of the other tool are
// hidden. "artboardAutoNestCheck" is the one that both tools show.
const QStringList kArtboardControls = {
    "artboardPresetButton",    "artboardWidthSpin", "artboardSwapSizeButton",         "artboardHeightSpin",
    "artboardBackgroundCombo", "artboardAddButton", "moveShowTransformControlsCheck", "moveSnapCheck",
    "artboardAutoNestCheck"};

TEST(ArtboardOptions, EachToolShowsItsControlsAndAutoNestIsOneControl) {
    ArtboardWindow w;
    w.harness.add_blank_document(200, 100);
    w.choose(CanvasTool::Artboard);
    EXPECT_EQ(w.shown(kArtboardControls),
              (QStringList{"artboardPresetButton", "artboardWidthSpin", "artboardSwapSizeButton", "artboardHeightSpin",
                           "artboardBackgroundCombo", "artboardAddButton", "artboardAutoNestCheck"}));
    // Fetched once and used again after the change to the Move tool, where the same widget must
    // still hold the state it was given under the Artboard tool.
    auto* nest = w.control<QCheckBox>("artboardAutoNestCheck");
    ASSERT_NE(nest, nullptr);
    EXPECT_TRUE(nest->isChecked());
    nest->click();
    EXPECT_FALSE(w.window().artboard_auto_nest());
    // The click has to reach the open canvas as well as the window's own flag, since each keeps
    // its value.
    EXPECT_FALSE(w.window().active_canvas()->artboard_auto_nest());
    w.choose(CanvasTool::Move);
    EXPECT_EQ(w.shown(kArtboardControls),
              (QStringList{"moveShowTransformControlsCheck", "moveSnapCheck", "artboardAutoNestCheck"}));
    EXPECT_FALSE(nest->isChecked());
    nest->click();
    EXPECT_TRUE(w.window().artboard_auto_nest());
    // The setting is on disk right after the click, without closing the window.
    EXPECT_TRUE(w.harness.settings_bytes().contains("artboardAutoNest=true\n"));
    // A document opened later takes the window's switch.
    nest->click();
    // The switch starts out on and was just turned off, so a canvas that took the default instead
    // of the window's state would be caught here.
    w.harness.add_blank_document(20, 20, QStringLiteral("Second"));
    ArtboardWindow::settle();
    EXPECT_FALSE(w.window().active_canvas()->artboard_auto_nest());
}

// Changes Snap once from each side. The click in the bar must move the menu action and the canvas,
// and the menu action must move the check box back.
TEST(ArtboardOptions, SnapInTheBarAndInTheViewMenuFollowEachOther) {
    ArtboardWindow w;
    w.harness.add_blank_document(200, 100);
    w.choose(CanvasTool::Move);
    auto* snap = w.control<QCheckBox>("moveSnapCheck");
    QAction* view_snap = w.control<QAction>("viewToggleSnapAction");
    ASSERT_NE(snap, nullptr);
    ASSERT_NE(view_snap, nullptr);
    EXPECT_EQ(snap->isChecked(), view_snap->isChecked());
    // The starting state is read and not assumed, so the checks below compare with its opposite.
    const bool before = snap->isChecked();
    snap->click();
    EXPECT_EQ(view_snap->isChecked(), !before);
    EXPECT_EQ(w.window().active_canvas()->snap_enabled(), !before);
    view_snap->trigger();
    EXPECT_EQ(snap->isChecked(), before);

    auto* transform = w.control<QCheckBox>("moveShowTransformControlsCheck");
    const bool shown = transform->isChecked();
    transform->click();
    EXPECT_EQ(w.window().active_canvas()->show_transform_controls(), !shown);
    // The click reversed the state, so the file must hold the opposite of what was shown before.
    EXPECT_TRUE(
        w.harness.settings_bytes().contains(shown ? "showTransformControls=false\n" : "showTransformControls=true\n"));
}

// The same two fields have two jobs. With no artboard around the active layer they hold the size
// for the next new one, and once there is such an artboard they resize it.
TEST(ArtboardOptions, SizesGoToNewArtboardsUntilOneHoldsTheActiveLayer) {
    ArtboardWindow w;
    w.harness.add_blank_document(200, 100);
    w.choose(CanvasTool::Artboard);
    auto* width = w.control<QSpinBox>("artboardWidthSpin");
    auto* height = w.control<QSpinBox>("artboardHeightSpin");
    width->setValue(1920);
    height->setValue(1080);
    // Swapping turns 1920x1080 into 1080x1920, and the stored sizes must follow the fields.
    w.control<QToolButton>("artboardSwapSizeButton")->click();
    EXPECT_EQ(width->value(), 1080);
    EXPECT_EQ(height->value(), 1920);
    const QByteArray bytes = w.harness.settings_bytes();
    // The line break at the end of the pattern pins the whole number: without it, 10800 would
    // match too.
    EXPECT_TRUE(bytes.contains("artboardWidth=1080\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("artboardHeight=1920\n")) << bytes.toStdString();
    // Changing the sizes must not create an artboard. That is left to the add button.
    EXPECT_FALSE(document_has_artboards(w.window().document()));

    width->setValue(300);
    height->setValue(200);
    w.control<QPushButton>("artboardAddButton")->click();
    ArtboardWindow::settle();
    const std::vector<Layer*> boards = document_artboards(w.window().document());
    ASSERT_EQ(boards.size(), 1U);
    EXPECT_EQ(boards[0]->artboard()->bounds.width, 300);
    EXPECT_EQ(boards[0]->artboard()->bounds.height, 200);
    // Keeps the id and not the layer pointer, so each later check finds the layer in the document
    // as it stands then, also after the undo.
    const std::uint64_t board_id = boards[0]->id();

    // Five arrow steps on the artboard's width: one undo step.
    DocumentSession& session = w.window().session();
    // The history is measured from here, because adding the artboard may already have left steps
    // in it.
    const std::size_t steps_before = session.history.undo_states.size();
    width->setFocus();
    for (int step = 0; step < 5; ++step) {
        QTest::keyClick(width, Qt::Key_Up);
    }
    // Five steps of 1 take the width from 300 to 305, yet the history grows by one entry.
    EXPECT_EQ(w.window().document().find_layer(board_id)->artboard()->bounds.width, 305);
    EXPECT_EQ(session.history.undo_states.size(), steps_before + 1);
    EXPECT_EQ(session.history.current_label, u"Resize artboard");
    // Enter ends the run: the next edit is a step of its own.
    QTest::keyClick(width, Qt::Key_Return);
    QTest::keyClick(width, Qt::Key_Up);
    // The step after Enter makes the width 306 and adds a second entry.
    EXPECT_EQ(session.history.undo_states.size(), steps_before + 2);
    // Takes back the last step only, from 306 to 305. Had Enter not ended the run, the undo would
    // have gone back to 300.
    w.window().undo();
    ArtboardWindow::settle();
    EXPECT_EQ(w.window().document().find_layer(board_id)->artboard()->bounds.width, 305);
    // The field has to follow the undo, or the next arrow key would start from a stale 306.
    EXPECT_EQ(width->value(), 305);

    // The background of the artboard that holds the active layer.
    auto* background = w.control<QComboBox>("artboardBackgroundCombo");
    // Finds the entry by its stored data, so the test does not depend on the label shown to the
    // user.
    const int black = background->findData(QStringLiteral("black"));
    background->setCurrentIndex(black);
    // Sent by hand, because Qt emits activated() only for a choice made by the user and not for
    // setCurrentIndex().
    emit background->activated(black);
    EXPECT_EQ(w.window().document().find_layer(board_id)->artboard()->background, ArtboardBackground::black);
    EXPECT_TRUE(w.harness.settings_bytes().contains("artboardBackground=black\n"));
}

// The visible search results, by their preset names.
QStringList shown_results(ArtboardPresetPicker& picker) {
    QStringList names;
    // The menu also holds other actions, so results are picked by object name, and the ones
    // filtered out are still there but not visible.
    for (QAction* action : picker.menu()->actions()) {
        if (action->objectName() == u"artboardPresetResultAction" && action->isVisible()) {
            // Keeps the text up to the first space, so a preset called "YouTube Thumbnail" is
            // listed as "YouTube", and two presets can give the same entry.
            names.append(action->text().section(QLatin1Char(' '), 0, 0));
        }
    }
    return names;
}

// Checks both directions: sizes typed in the fields choose the preset shown, and a chosen preset
// fills the fields.
TEST(ArtboardOptions, ThePresetPickerFollowsTheSizeAndSetsIt) {
    ArtboardWindow w;
    w.harness.add_blank_document(200, 100);
    w.choose(CanvasTool::Artboard);
    auto* picker = w.control<ArtboardPresetPicker>("artboardPresetButton");
    ASSERT_NE(picker, nullptr);
    auto* width = w.control<QSpinBox>("artboardWidthSpin");
    auto* height = w.control<QSpinBox>("artboardHeightSpin");
    QAction* custom = picker->findChild<QAction*>(QStringLiteral("artboardPresetCustomAction"));
    ASSERT_NE(custom, nullptr);
    width->setValue(333);
    height->setValue(222);
    // No preset measures 333x222, so the picker falls back to Custom.
    EXPECT_EQ(picker->text(), QStringLiteral("Custom"));
    EXPECT_TRUE(custom->isChecked());
    // From Custom a size takes the first preset that has it.
    width->setValue(1280);
    height->setValue(720);
    // 1280x720 belongs to more than one preset. "720p" is the first of them, and the YouTube one
    // is chosen by hand further down.
    EXPECT_EQ(picker->text(), QStringLiteral("720p"));

    // Created after the size changes above, so its count covers only the choices made from here
    // on.
    QSignalSpy chosen(picker, &ArtboardPresetPicker::preset_chosen);
    picker->apply_search(QStringLiteral("youtube thumb"));
    ASSERT_EQ(shown_results(*picker), QStringList{QStringLiteral("YouTube")});
    // The first result is the active one.
    picker->choose(picker->menu()->activeAction());
    ASSERT_EQ(chosen.size(), 1);
    // The first argument of the first signal. The choice is announced although the fields already
    // hold 1280x720.
    EXPECT_EQ(chosen.front().front().toSize(), QSize(1280, 720));
    EXPECT_EQ(picker->text(), QStringLiteral("YouTube Thumbnail"));
    // Another preset of the same size does not replace the current one.
    picker->set_current_size(QSize(1280, 720));
    EXPECT_EQ(picker->text(), QStringLiteral("YouTube Thumbnail"));
    // Custom emits nothing and only clears the preset.
    picker->choose(custom);
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(picker->text(), QStringLiteral("Custom"));

    // A chosen preset sizes new artboards.
    picker->apply_search(QStringLiteral("1080p"));
    picker->choose(picker->menu()->activeAction());
    // The spin boxes take the size from the picker's choice, and from there it reaches the
    // settings.
    EXPECT_EQ(width->value(), 1920);
    EXPECT_EQ(height->value(), 1080);
    EXPECT_TRUE(w.harness.settings_bytes().contains("artboardWidth=1920\n"));
}

TEST(ArtboardOptions, ThePresetSearchFiltersAndTheArrowsWrap) {
    ArtboardWindow w;
    w.harness.add_blank_document(200, 100);
    w.choose(CanvasTool::Artboard);
    auto* picker = w.control<ArtboardPresetPicker>("artboardPresetButton");
    ASSERT_NE(picker, nullptr);
    // The words of a query narrow the list together: "phone 1080" leaves two presets, while "1080"
    // alone leaves more.
    picker->apply_search(QStringLiteral("phone 1080"));
    const QStringList phones = shown_results(*picker);
    EXPECT_EQ(phones, (QStringList{"Android", "Android"}));  // Android FHD and Android Phone
    picker->apply_search(QStringLiteral("1080"));
    EXPECT_GT(shown_results(*picker).size(), phones.size());
    picker->apply_search(QStringLiteral("zzz"));
    EXPECT_TRUE(shown_results(*picker).isEmpty());
    QAction* none = picker->findChild<QAction*>(QStringLiteral("artboardPresetNoMatchAction"));
    EXPECT_TRUE(none->isVisible());
    // The line for no match is there to be read, so it is visible but cannot be chosen.
    EXPECT_FALSE(none->isEnabled());
    // The empty query shows the group submenus again.
    picker->apply_search(QString());
    EXPECT_FALSE(none->isVisible());
    const QList<QAction*> navigable = picker->navigable_actions();
    // More than two entries ensure that the first and the last differ, without which wrapping
    // could not be told from standing still.
    ASSERT_GT(navigable.size(), 2);
    EXPECT_EQ(navigable.front()->objectName(), QStringLiteral("artboardPresetCustomAction"));
    // With the query empty, the last entry is a group with a submenu and not a search result.
    EXPECT_NE(navigable.back()->menu(), nullptr);

    // Down on the last navigable action wraps to the first.
    auto* edit = picker->findChild<QLineEdit*>(QStringLiteral("artboardPresetSearchEdit"));
    ASSERT_NE(edit, nullptr);
    // Starts at the last entry so that a single Down has to wrap.
    picker->menu()->setActiveAction(navigable.back());
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // The key goes to the search field, which keeps the typing and moves the menu's active action
    // itself. sendEvent() delivers at once, so the result can be checked on the next line.
    QApplication::sendEvent(edit, &down);
    EXPECT_EQ(picker->menu()->activeAction(), navigable.front());
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    // The way back: Up on the first entry must land on the last.
    QApplication::sendEvent(edit, &up);
    EXPECT_EQ(picker->menu()->activeAction(), navigable.back());
}

}  // namespace
}  // namespace velmor::ui
