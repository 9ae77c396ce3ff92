// The options bar's brush tip picker in the real window: the popup opened by
// clicks, filtered and walked by keys, a folder chosen, Keep Open to the
// Brush Tips window and back, and a stroke painted with a library tip.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSizeGrip>
#include <QSignalSpy>
#include <QTest>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/window_harness.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// A coverage image (white covers): a bar, wide and flat, in a clear margin.
QImage bar_image(int width, int height) {
    // The margin adds four to each side: a 20 × 4 bar sits in a 24 × 8 image. The tooltips below
    // give 20×4, the bar without its margin.
    QImage image(width + 4, height + 4, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter painter(&image);
    painter.fillRect(2, 2, width, height, Qt::white);
    return image;
}

// Shared set-up: a window with a document and the Brush tool active, and the picker found by name.
// The picker belongs to the window; a null pointer here means it was not found.
struct PickerWindow {
    // The bar's controls wait for a document.
    PickerWindow() {
        harness.add_blank_document(32, 32);
        harness.window().activate_tool(CanvasTool::Brush);
        picker = harness.window().findChild<BrushTipPicker*>(QStringLiteral("brushTipPicker"));
    }
    [[nodiscard]] BrushTipLibrary& library() { return harness.window().brush_tip_library(); }
    BrushTipBrowser* open_popup() {
        QTest::mouseClick(picker, Qt::LeftButton);
        QFrame* popup = picker->popup();
        // Null when the click opened no popup, which some tests expect. The browser lives inside
        // the popup, so a pointer from an earlier call must not be used once that popup has
        // closed; the tests fetch it again each time.
        return popup != nullptr ? popup->findChild<BrushTipBrowser*>() : nullptr;
    }
    WindowHarness harness;
    BrushTipPicker* picker = nullptr;
};

// Lists the tip ids in the order shown, so one comparison checks both which rows are there and how
// they are sorted.
QStringList row_ids(const QListWidget& list) {
    QStringList ids;
    for (int i = 0; i < list.count(); ++i) {
        ids << list.item(i)->data(Qt::UserRole).toString();
    }
    return ids;
}

TEST(BrushTipPicker, ReplacesThePlaceholderAndShowsTheRoundTip) {
    PickerWindow w;
    ASSERT_NE(w.picker, nullptr);
    EXPECT_TRUE(w.picker->isVisible());
    EXPECT_EQ(w.picker->current_tip_id(), builtin_round_brush_tip_id());
    EXPECT_EQ(w.picker->text(), "Round");
    EXPECT_EQ(w.picker->toolTip(), "Brush tip: Round");
    EXPECT_EQ(w.picker->sizeHint(), w.picker->minimumSizeHint());
    // Building the bar asks for no library (the preload restores the tips on a
    // worker): the library object waits for the first popup.
    const auto made = [&w] {
        // Looks for the library among the window's children and avoids library(), since asking for
        // it could create the very object whose absence is being checked.
        return w.harness.window().findChild<BrushTipLibrary*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
    };
    EXPECT_FALSE(made());
    ASSERT_NE(w.open_popup(), nullptr);
    EXPECT_TRUE(made());
    EXPECT_GE(w.picker->sizeHint().width(), 105);
    EXPECT_LE(w.picker->sizeHint().width(), 115);
}

TEST(BrushTipPicker, FilterKeysAndFoldersInThePopup) {
    PickerWindow w;
    const QString grout = w.library().add_tip("Grout Bar", bar_image(20, 4), 0.25, "Test Inks");
    const QString dots = w.library().add_tip("Dots", bar_image(6, 6), 0.25, "Test Inks");
    ASSERT_FALSE(grout.isEmpty());
    BrushTipBrowser* browser = w.open_popup();
    ASSERT_NE(browser, nullptr);
    QLineEdit& filter = browser->filter_field();
    EXPECT_TRUE(filter.hasFocus());
    // Only the first two rows are compared, because the library may hold tips besides those added
    // here.
    EXPECT_EQ(row_ids(browser->list()).mid(0, 2),
              (QStringList{builtin_round_brush_tip_id(), builtin_square_brush_tip_id()}));
    EXPECT_EQ(browser->list().currentItem()->data(Qt::UserRole).toString(), builtin_round_brush_tip_id());
    EXPECT_TRUE(browser->folder_box().isVisible());

    QTest::keyClicks(&filter, "rou");
    QStringList expected{builtin_round_brush_tip_id()};
    // The expected rows are worked out from the library, since other tips may match as well. "rou"
    // is found inside "Grout Bar" as well as at the start of "Round", and the folder name counts
    // too.
    for (const BrushTipEntry& entry : w.library().entries()) {
        if (entry.name.contains("rou", Qt::CaseInsensitive) || entry.folder.contains("rou", Qt::CaseInsensitive)) {
            expected << entry.id;
        }
    }
    EXPECT_EQ(row_ids(browser->list()), expected);
    // These two check the computed list itself, so that a filter that matches everything or
    // nothing can't pass.
    EXPECT_TRUE(expected.contains(grout));
    EXPECT_FALSE(expected.contains(dots));

    // Escape clears the filter, a second Escape closes the popup.
    QTest::keyClick(&filter, Qt::Key_Escape);
    EXPECT_TRUE(filter.text().isEmpty());
    ASSERT_NE(w.picker->popup(), nullptr);
    QTest::keyClick(&filter, Qt::Key_Escape);
    // Closing finishes in the event loop, so popup() is read only after a turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.picker->popup(), nullptr);

    // "sq" and Return choose the built-in square.
    QSignalSpy selected(w.picker, &BrushTipPicker::tip_selected);
    browser = w.open_popup();
    ASSERT_NE(browser, nullptr);
    // The leading spaces are ignored, and Return takes a match without a row having been picked
    // first.
    QTest::keyClicks(&browser->filter_field(), "  sq");
    QTest::keyClick(&browser->filter_field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.picker->popup(), nullptr);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), builtin_square_brush_tip_id());
    EXPECT_EQ(w.picker->text(), "Square");

    // A folder chosen holds no built-in rows, and the next popup opens on it.
    browser = w.open_popup();
    ASSERT_NE(browser, nullptr);
    QComboBox& folders = browser->folder_box();
    const int inks = folders.findData("Test Inks");
    // findData() gives -1 for a missing folder; requiring at least 1 also means that another entry
    // stands before it.
    ASSERT_GE(inks, 1);
    folders.setCurrentIndex(inks);
    // "Dots" comes first although it was added second, so the rows are ordered by name.
    EXPECT_EQ(row_ids(browser->list()), (QStringList{dots, grout}));
    EXPECT_EQ(browser->list().currentItem(), nullptr);  // Square is not in the folder
    // Walk the rows by keys and choose with a click.
    browser->list().setCurrentRow(0);
    const QRect row = browser->list().visualItemRect(browser->list().item(1));
    // visualItemRect() is in viewport coordinates, so the click has to go to the viewport and not
    // to the list. Row 1 is "Grout Bar"; row 0 was only made current, which chooses nothing.
    QTest::mouseClick(browser->list().viewport(), Qt::LeftButton, {}, row.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(w.picker->current_tip_id(), grout);
    EXPECT_EQ(w.picker->text(), "Grout Bar");
    EXPECT_EQ(w.picker->toolTip(), "Brush tip: Grout Bar (20×4)");
    browser = w.open_popup();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->folder_box().currentData().toString(), "Test Inks");
    EXPECT_EQ(browser->list().currentItem()->data(Qt::UserRole).toString(), grout);
    EXPECT_EQ(browser->list().currentItem()->toolTip(), "Test Inks - Grout Bar (20×4)");
    w.picker->popup()->close();
    QCoreApplication::processEvents();
    // The popup's size is stored when it closes, ready for the next one.
    EXPECT_TRUE(w.harness.setting("ui/brushTipPickerPopupSize").toSize().isValid());
}

TEST(BrushTipPicker, AClickRightAfterThePopupClosedOverTheButtonIsSwallowed) {
    PickerWindow w;
    std::int64_t now = 10'000;
    // The picker takes its time from `now`, held by reference, so adding to it moves the clock
    // without any waiting.
    w.picker->set_clock([&now] { return now; });
    // The limit is 300 ms and exclusive: a click 299 ms after the close is swallowed, one at 300
    // ms opens the popup.
    for (const auto& [delay, opens] : {std::pair{299, false}, std::pair{300, true}}) {
        ASSERT_NE(w.open_popup(), nullptr);
        // What counts is where the pointer is when the popup closes. QTest sends its clicks
        // straight to the widget, so the real cursor has to be placed by hand.
        QCursor::setPos(w.picker->mapToGlobal(w.picker->rect().center()));
        w.picker->popup()->close();
        QCoreApplication::processEvents();
        ASSERT_EQ(w.picker->popup(), nullptr);
        now += delay;
        QTest::mouseClick(w.picker, Qt::LeftButton);
        EXPECT_EQ(w.picker->popup() != nullptr, opens) << delay;
        if (w.picker->popup() != nullptr) {
            // Away from the button, so that this close doesn't cause the next click to be
            // swallowed.
            QCursor::setPos(QPoint(0, 0));
            w.picker->popup()->close();
            QCoreApplication::processEvents();
        }
        // A swallowed click is used up: the next one opens.
        if (!opens) {
            // The clock hasn't moved since the swallowed click and is still at 299 ms, so this one
            // opens because the swallow is spent and not because time has passed.
            ASSERT_NE(w.open_popup(), nullptr);
            QCursor::setPos(QPoint(0, 0));
            w.picker->popup()->close();
            QCoreApplication::processEvents();
        }
        // Well beyond the limit, so the second round starts with nothing left over from the first.
        now += 1000;
    }
}

TEST(BrushTipPicker, KeepOpenMovesTheListIntoTheBrushTipsWindowAndBack) {
    PickerWindow w;
    const QString bar = w.library().add_tip("Flat Bar", bar_image(20, 4), 0.25, QString());
    BrushDynamics dynamics;
    // One changed value is enough for the tip to be marked with "dynamics" in the tooltips checked
    // below.
    dynamics.size_jitter = 0.5;
    ASSERT_TRUE(w.library().set_tip_dynamics(bar, dynamics, 0.0, 100.0));
    BrushTipBrowser* browser = w.open_popup();
    ASSERT_NE(browser, nullptr);
    // Read before Keep Open is clicked, because the popup is gone afterwards.
    const QSize popup_size = w.picker->popup()->size();
    QPushButton* keep = browser->findChild<QPushButton*>("brushTipPickerKeepOpenButton");
    ASSERT_NE(keep, nullptr);
    QTest::mouseClick(keep, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.picker->popup(), nullptr);
    BrushToolWindow* window = w.picker->tips_window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->objectName(), "brushTipsWindow");
    // expandedTo() takes the larger value for width and height separately: a 200 × 300 popup and a
    // 240 × 100 minimum would give 240 × 300.
    EXPECT_EQ(window->size(), popup_size.expandedTo(window->minimumSizeHint()));
    EXPECT_TRUE(w.harness.setting("brushes/tipsWindowOpen").toBool());
    BrushTipBrowser* window_browser = w.picker->window_browser();
    ASSERT_NE(window_browser, nullptr);
    // In the window the browser is built without the parts that make sense only in a popup: the
    // Keep Open button and its own size grip.
    EXPECT_EQ(window_browser->findChild<QPushButton*>("brushTipPickerKeepOpenButton"), nullptr);
    EXPECT_EQ(window_browser->findChild<QSizeGrip*>(QString(), Qt::FindDirectChildrenOnly), nullptr);

    // A click on the button raises the window and opens no popup.
    QTest::mouseClick(w.picker, Qt::LeftButton);
    EXPECT_EQ(w.picker->popup(), nullptr);

    // Choosing in the window keeps it open and changes the face.
    QListWidget& list = window_browser->list();
    const int row = static_cast<int>(row_ids(list).indexOf(bar));
    // indexOf() gives -1 for a missing id, and item(-1) would be null in the next line.
    ASSERT_GE(row, 0);
    EXPECT_TRUE(list.item(row)->toolTip().endsWith(" • dynamics"));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(w.picker->current_tip_id(), bar);
    EXPECT_TRUE(w.picker->toolTip().endsWith(" • dynamics"));

    // Library changes reach the window's list on the next turn; a removed
    // current tip falls back to the round one, announced.
    QSignalSpy selected(w.picker, &BrushTipPicker::tip_selected);
    w.library().remove_tips({bar});
    // The list is refreshed in the event loop, so several changes in a row needn't each rebuild
    // it; the test has to let that turn run before it reads the rows.
    QCoreApplication::processEvents();
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(w.picker->current_tip_id(), builtin_round_brush_tip_id());
    EXPECT_FALSE(row_ids(list).contains(bar));

    // Escape reaches the canvas; without one it closes the window, stored as
    // closed, and the popup is back.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    // An empty target leaves Escape with nowhere to go but the window itself.
    w.picker->set_window_key_target({});
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(w.harness.setting("brushes/tipsWindowOpen").toBool());
    // The button opens the popup again only because the window is now closed; while it was open,
    // the same click just raised it.
    EXPECT_NE(w.open_popup(), nullptr);
}

TEST(BrushTipPicker, AStrokeAfterChoosingALibraryTipPaintsItsFootprint) {
    PickerWindow w;
    Document document(64, 64, PixelFormat::rgba8());
    PixelBuffer pixels(64, 64, PixelFormat::rgba8());
    // Fills all channels including alpha, so the layer is opaque white and a dark pixel can only
    // come from the stroke.
    std::fill(pixels.data().begin(), pixels.data().end(), 255);
    document.add_pixel_layer("White", pixels);
    document.set_active_layer(document.layers().back().id());
    DocumentSession& session = w.harness.add_document(std::move(document));
    const QString bar = w.library().add_tip("Wide Bar", bar_image(40, 4), 0.25, QString());
    ASSERT_FALSE(bar.isEmpty());
    BrushTipBrowser* browser = w.open_popup();
    ASSERT_NE(browser, nullptr);
    QTest::keyClicks(&browser->filter_field(), "wide bar");
    QTest::keyClick(&browser->filter_field(), Qt::Key_Return);
    QCoreApplication::processEvents();
    CanvasWidget& canvas = *session.canvas;
    // The choice made in the picker must have reached the canvas before a stroke is made with it.
    EXPECT_EQ(canvas.brush_tip_id(), bar);
    canvas.set_zoom(4.0);
    canvas.center_document_in_view();
    canvas.set_tool(CanvasTool::Brush);
    canvas.set_brush_opacity(100);
    canvas.set_brush_flow(100);
    // The size applies to the longer side, so the 40 × 4 bar is painted about 30 wide and 30 × 4 /
    // 40 = 3 high.
    canvas.set_brush_size(30);
    canvas.set_primary_color(QColor(0, 0, 0));
    // At zoom 4 the position is a pixel's corner, so two more widget pixels reach its middle and
    // rounding can't move the dab to a neighbour.
    const QPoint at = canvas.widget_position(QPoint(32, 32)) + QPoint(2, 2);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    // One channel is enough, since black on white stays grey. The threshold at half leaves room
    // for soft edges.
    const auto dark = [&](int x, int y) { return session.document.layers().back().pixels().pixel(x, y)[0] < 128; };
    EXPECT_TRUE(dark(32, 32));
    // Twelve to the side is within the half width of 15, and eight up or down is well outside the
    // half height of 1.5. A round tip of size 30 would darken those last two points as well, so
    // they show that the bar's own shape was used.
    EXPECT_TRUE(dark(32 + 12, 32));
    EXPECT_TRUE(dark(32 - 12, 32));
    EXPECT_FALSE(dark(32, 32 + 8));
    EXPECT_FALSE(dark(32, 32 - 8));
}

}  // namespace
}  // namespace velmor::ui
