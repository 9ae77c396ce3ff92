// The shared widget kit in the real window: the options bar's value popup,
// unit fields that follow the ruler unit, and menus that stay open over
// separators.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <functional>

#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Each test drives one real window with synthetic clicks, keys and events, then checks what
// reached the fields, the canvas and the stored settings. The state they share is the window's
// ruler unit and its list of registered unit fields. Results can arrive through posted events, so
// the helper here runs four turns of the event loop, since handling one event may post another.
// Unit picks go through a menu that keeps its caller waiting, so the pick is queued before the
// menu opens.
void settle() {
    for (int turn = 0; turn < 4; ++turn) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

// Waits for the condition (at most three seconds); whether it came true.
bool wait_for(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The condition is tested before the clock, so one that already holds returns true at
        // once, and a failure is reported only after the first check past 3000 ms.
        if (clock.elapsed() > 3000) {
            return false;
        }
        // Waiting this way keeps the event loop running. A plain sleep would hold back the timers
        // and posted events that are to make the condition true.
        QTest::qWait(10);
    }
    return true;
}

// A popup is a window of its own, so it is looked up among the top-level widgets and not among the
// main window's children. Hidden widgets are skipped: a popup that is closed but not yet deleted
// gives null, just like one that was never made.
QWidget* visible_top_level(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == name) {
            return widget;
        }
    }
    return nullptr;
}

// Opens the field's unit menu as a right click does and picks the entry.
void pick_unit(UnitSpinBox& field, const QString& entry) {
    // The pick has to be queued first, because the event sent below returns only once the menu is
    // closed and the timer fires inside the menu's own event loop. With the field as context
    // object, the timer is dropped if the field dies before it fires.
    QTimer::singleShot(0, &field, [entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;  // the caller sees that nothing was picked
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                // Return triggers the active entry, so the wanted one is made active before the
                // key is sent.
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        }
        // No entry has this text. The menu must still be closed, or the call that opened it would
        // never return.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), field.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&field, &event);
}

// Both directions get the same resolution, so a length converts alike along either axis. The
// default sides differ, which lets a test tell the width from the height.
Document document_at(double ppi, int width = 2000, int height = 1000) {
    Document document(width, height, PixelFormat::rgba8());
    document.print_settings().horizontal_resolution = ppi;
    document.print_settings().vertical_resolution = ppi;
    return document;
}

TEST(WidgetKitWindow, TheBrushSizeChevronOpensQuickValues) {
    WindowHarness harness;
    harness.window().resize(1800, 900);
    harness.add_blank_document();
    auto* tool = harness.window().findChild<QToolButton*>(QStringLiteral("brushToolButton"));
    ASSERT_NE(tool, nullptr);
    QTest::mouseClick(tool, Qt::LeftButton);
    // The click on the tool changes what the options bar shows, and the chevron is expected to be
    // visible below.
    settle();
    auto* size = harness.window().findChild<QSpinBox*>(QStringLiteral("brushSizeSpin"));
    ASSERT_NE(size, nullptr);
    auto* chevron = size->findChild<QWidget*>(QStringLiteral("brushSizePopupButton"));
    ASSERT_NE(chevron, nullptr);
    ASSERT_TRUE(chevron->isVisible());
    QTest::mouseClick(chevron, Qt::LeftButton, Qt::NoModifier, chevron->rect().center());
    QWidget* popup = visible_top_level(QStringLiteral("brushSizePopup"));
    ASSERT_NE(popup, nullptr);
    // The size field's popup slider uses the bar's curve.
    auto* slider = popup->findChild<QSlider*>(QStringLiteral("brushSizePopupSlider"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->maximum(), 1000);
    auto* fifty = popup->findChild<QPushButton*>(QStringLiteral("brushSizeQuick50"));
    ASSERT_NE(fifty, nullptr);
    QTest::mouseClick(fifty, Qt::LeftButton);
    // One click on a quick value must reach three places: the field, the active canvas and the
    // saved setting. The first two are read at once, while the setting is given time to be
    // written.
    EXPECT_EQ(size->value(), 50);
    EXPECT_EQ(harness.window().active_canvas()->brush_size(), 50);
    EXPECT_TRUE(wait_for([&] { return harness.setting(QStringLiteral("tools/brushSize")).toInt() == 50; }));
    // Escape closes the popup and leaves the picked value.
    QTest::keyClick(slider, Qt::Key_Escape);
    settle();
    EXPECT_EQ(visible_top_level(QStringLiteral("brushSizePopup")), nullptr);
    EXPECT_EQ(size->value(), 50);
}

TEST(WidgetKitWindow, UnitFieldsFollowTheRulerUnitAndPassPicksBack) {
    WindowHarness harness;
    harness.window().resize(1800, 900);
    harness.add_document(document_at(300));
    MainWindow& window = harness.window();
    auto* x = window.findChild<UnitSpinBox*>(QStringLiteral("freeTransformXSpin"));
    auto* y = window.findChild<UnitSpinBox*>(QStringLiteral("freeTransformYSpin"));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    // The options bar's six (transform X and Y, line weight, stroke width, shape
    // W and H) and the Properties panel's ten length fields.
    EXPECT_EQ(window.ruler_unit_fields().size(), 16U);
    EXPECT_TRUE(x->display_unit_switchable());
    EXPECT_EQ(x->display_unit(), SpinUnit::Pixels);
    // The fields stand ready as a transform session leaves them.
    auto* move = window.findChild<QToolButton*>(QStringLiteral("moveToolButton"));
    ASSERT_NE(move, nullptr);
    QTest::mouseClick(move, Qt::LeftButton);
    settle();
    // No transform session runs here, so the fields are enabled and shown by hand. A disabled or
    // hidden field could not take the focus.
    for (UnitSpinBox* field : {x, y}) {
        field->setEnabled(true);
        field->show();
    }
    window.activateWindow();
    // Focus set on a field takes effect only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    x->setFocus();
    // With the old text selected, the typed text replaces it instead of being inserted into it.
    x->selectAll();
    QTest::keyClicks(x, QStringLiteral("2 cm"));
    QTest::keyClick(x, Qt::Key_Return);
    // The value stays in pixels whatever unit is shown: 2 cm is 2 / 2.54 = 0.7874 inches, and at
    // 300 pixels per inch that is 236.22 pixels. The tolerance is half of the second decimal
    // place.
    EXPECT_NEAR(x->value(), 2 / 2.54 * 300, 0.005);
    EXPECT_EQ(x->display_unit(), SpinUnit::Centimeters);
    // Typing a unit is no pick: the rulers stay in pixels.
    EXPECT_EQ(window.view_settings().ruler_unit, MeasurementUnit::Pixels);

    // A pick travels from the field to the window, and from there to the view settings, the stored
    // setting, the canvas and the other registered fields. That is why the untouched Y field
    // changes as well.
    pick_unit(*x, QStringLiteral("Millimeters"));
    EXPECT_EQ(window.view_settings().ruler_unit, MeasurementUnit::Millimeters);
    EXPECT_EQ(harness.setting(QStringLiteral("view/rulerUnits")).toString(), QStringLiteral("mm"));
    EXPECT_EQ(window.active_canvas()->ruler_unit(), MeasurementUnit::Millimeters);
    EXPECT_EQ(y->display_unit(), SpinUnit::Millimeters);
    // Only the display changed: 236.22 pixels at 300 per inch are 0.7874 inches, or 20.00 mm, the
    // 2 cm typed before.
    EXPECT_EQ(x->text(), QStringLiteral("20.00 mm"));

    // The unit already shown saves nothing.
    QSettings settings = app_settings();
    // A save would overwrite this marker, so finding it after the pick proves that nothing was
    // written. The sync makes it visible to a reader with its own settings object.
    settings.setValue(QStringLiteral("view/rulerUnits"), QStringLiteral("sentinel"));
    settings.sync();
    pick_unit(*x, QStringLiteral("Millimeters"));
    EXPECT_EQ(harness.setting(QStringLiteral("view/rulerUnits")).toString(), QStringLiteral("sentinel"));

    // Inches through the other field switch the rulers and this field too.
    pick_unit(*y, QStringLiteral("Inches"));
    EXPECT_EQ(harness.setting(QStringLiteral("view/rulerUnits")).toString(), QStringLiteral("in"));
    EXPECT_EQ(window.active_canvas()->ruler_unit(), MeasurementUnit::Inches);
    EXPECT_EQ(x->display_unit(), SpinUnit::Inches);
}

TEST(WidgetKitWindow, DocumentContextsFollowTheActiveDocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // Without a document the context falls back to 300 pixels per inch and a reference length of
    // zero.
    EXPECT_EQ(window.document_unit_context(true).ppi, 300.0);
    EXPECT_EQ(window.document_unit_context(true).reference_pixels, 0.0);
    // The provider is taken while no document is open and is never replaced. The field can only
    // see 72 and later 300 if the provider looks up the active document at each call.
    const UnitContextProvider provider = window.document_unit_context_provider(true);
    harness.add_document(document_at(72));
    UnitSpinBox field(SpinUnit::Pixels, &window);
    field.setRange(0, 30000);
    field.set_context_provider(provider);
    // Registration is what makes this field follow the ruler unit, which the check for points at
    // the end relies on.
    window.register_ruler_unit_field(&field);
    EXPECT_EQ(convert_unit_entry({1, SpinUnit::Inches, true}, SpinUnit::Pixels, field.conversion_context()), 72.0);
    // True selects the width of the 2000 x 1000 document as the reference, false its height.
    EXPECT_EQ(window.document_unit_context(true).reference_pixels, 2000.0);
    EXPECT_EQ(window.document_unit_context(false).reference_pixels, 1000.0);
    harness.add_document(document_at(300));
    EXPECT_EQ(convert_unit_entry({1, SpinUnit::Inches, true}, SpinUnit::Pixels, field.conversion_context()), 300.0);
    const DocumentFieldUnits units = window.dialog_field_units();
    EXPECT_EQ(units.ppi, 300.0);
    // The callback may be empty, and calling an empty function would throw, so it is tested first.
    ASSERT_TRUE(static_cast<bool>(units.unit_picked));
    units.unit_picked(MeasurementUnit::Points);
    EXPECT_EQ(window.view_settings().ruler_unit, MeasurementUnit::Points);
    EXPECT_EQ(field.display_unit(), SpinUnit::Points);
    // The plain document units carry no callback, so a pick in a field built from them does not
    // reach the rulers.
    EXPECT_FALSE(static_cast<bool>(window.document_field_units().unit_picked));
}

TEST(WidgetKitWindow, FieldsClosedWithTheirDialogsArePrunedAndNeverTouched) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The window has registered fields of its own, so the counts below are relative to this
    // number.
    const std::size_t before = window.ruler_unit_fields().size();
    auto* first = new QDialog(&window);
    auto* second = new QDialog(&window);
    auto* closing = new UnitSpinBox(SpinUnit::Pixels, first);
    auto* closed = new UnitSpinBox(SpinUnit::Pixels, second);
    auto* kept = new UnitSpinBox(SpinUnit::Pixels, &window);
    window.register_ruler_unit_field(closing);
    window.register_ruler_unit_field(closed);
    window.register_ruler_unit_field(kept);
    window.register_ruler_unit_field(nullptr);
    // The null pointer was ignored: four calls added three fields.
    EXPECT_EQ(window.ruler_unit_fields().size(), before + 3);
    // The first field's dialog takes the second down while the unit changes.
    QObject::connect(closing, &UnitSpinBox::display_unit_changed, [second] { delete second; });
    // The field that fires the deletion was registered before the one it destroys, so the window
    // meets a dead field while still going through its list. It must notice this and go on to the
    // last one, which still gets the new unit.
    window.set_ruler_unit_preference(MeasurementUnit::Centimeters);
    EXPECT_EQ(kept->display_unit(), SpinUnit::Centimeters);
    // This also removes the connection made above. Were it still there at the next unit change,
    // the second dialog would be deleted twice.
    delete first;
    window.set_ruler_unit_preference(MeasurementUnit::Points);
    // Two of the three added fields died with their dialogs, so only the one owned by the window
    // remains.
    EXPECT_EQ(window.ruler_unit_fields().size(), before + 1);
    EXPECT_EQ(kept->display_unit(), SpinUnit::Points);
    delete kept;
}

TEST(WidgetKitWindow, ReleasingOverASeparatorLeavesTheMenuOpen) {
    WindowHarness harness;
    QMenu* menu = nullptr;
    QAction* separator = nullptr;
    // The first menu with a visible separator will do, so the test does not depend on the names or
    // the order of the menus.
    for (QAction* title : harness.window().menuBar()->actions()) {
        QMenu* candidate = title->menu();
        if (candidate == nullptr) {
            continue;
        }
        for (QAction* action : candidate->actions()) {
            if (action->isSeparator() && action->isVisible()) {
                menu = candidate;
                separator = action;
                break;
            }
        }
        if (menu != nullptr) {
            break;
        }
    }
    ASSERT_NE(menu, nullptr);
    menu->popup(harness.window().mapToGlobal(QPoint(20, 40)));
    // The entries' geometry is read next, and it is meaningful only once the menu is laid out and
    // on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QPoint on_separator = menu->actionGeometry(separator).center();
    // The menu first learns that the pointer is over the separator. Then only a release follows,
    // as at the end of a drag through the menu.
    QTest::mouseMove(menu, on_separator);
    QTest::mouseRelease(menu, Qt::LeftButton, Qt::NoModifier, on_separator);
    EXPECT_TRUE(menu->isVisible());

    // A disabled entry of the same menu explains itself.
    QAction* disabled = nullptr;
    for (QAction* action : menu->actions()) {
        // Any laid-out entry serves, because the test disables it and gives it a reason itself.
        if (!action->isSeparator() && action->isVisible() && menu->actionGeometry(action).isValid()) {
            disabled = action;
            break;
        }
    }
    ASSERT_NE(disabled, nullptr);
    disabled->setEnabled(false);
    disabled->setProperty(kActionDisabledReasonProperty, QStringLiteral("Open a document first."));
    const QPoint at = menu->actionGeometry(disabled).center();
    // The help event is sent directly, so no hover delay has to pass. It carries the same point in
    // the menu's and in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, at, menu->mapToGlobal(at));
    QApplication::sendEvent(menu, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Open a document first."));
    menu->close();
}

}  // namespace
}  // namespace velmor::ui
