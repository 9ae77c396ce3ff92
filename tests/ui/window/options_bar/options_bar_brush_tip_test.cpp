// The active brush tip in the real window: choosing library and built-in tips
// from the bar's tip picker, a preset's own tip, rotation with its delayed
// write into the tip's sidecar, a stroke painted with a library tip, the
// brush overlay and outline entries and their stored keys.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QInputDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "formats/presets/abr_builder.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/brushes/brush_context_preview.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tip_picker.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Follows a brush tip through the places that have to agree: the tip library with its sidecar
// files, the options bar's session state and picker, and the canvas that paints with it. Tests put
// tips into the library directly, then choose them with clicks in the picker's popup and change
// them through commands, menu rows or bar calls. A document must be open and a tool with a tip
// active before a choice or turn can reach the canvas. Rotation of a library tip shows on the
// canvas at once but reaches the library later, so tests wait for that write or force it.
constexpr int kSide = 40;

// A wide, flat bar of full coverage: its footprint is many times wider than tall.
QImage bar_tip_image() {
    // The bar is 64 wide and 8 tall, a ratio of 8 to 1, which the stroke test relies on: at brush
    // size 24 it should paint about 24 / 8 = 3 rows.
    QImage image(64, 64, QImage::Format_Grayscale8);
    // A new QImage holds undefined pixels, so it is cleared before the bar is drawn.
    image.fill(0);
    QPainter painter(&image);
    // Rows 28 to 35 leave 28 empty rows above and below, which centres the bar in the image.
    painter.fillRect(QRect(0, 28, 64, 8), Qt::white);
    return image;
}

// Owns the window and a clock for the tip picker. The optional seed fills the settings through the
// harness, so a test can start with stored values already in place. The clock callback keeps a
// pointer to this object, which must therefore stay at its address while the picker may call it.
struct TipWindow {
    explicit TipWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window().resize(1900, 900);
        settle();
        // Each popup opens well past the picker's reopen guard.
        if (auto* picker = control<BrushTipPicker>("brushTipPicker")) {
            picker->set_clock([this] { return picker_clock; });
        }
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(window()); }
    // Dereferenced without a check, so a canvas has to exist; the tests open a document before
    // using it.
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    // Returns null when the bar has no descendant of that type and name, hidden ones included. The
    // same widget can be asked for by a base type, as the picker is when only its QToolButton text
    // matters.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return bar().content()->findChild<W*>(QLatin1String(name));
    }
    // Opens a 40 by 40 document with one pixel layer. The session is returned so that a test can
    // read the painted pixels back.
    DocumentSession& open_document() {
        Document document(kSide, kSide, PixelFormat::rgba8());
        document.add_pixel_layer("Paint", PixelBuffer(kSide, kSide, PixelFormat::rgba8()));
        // Done before the document is moved into the harness, as the local object is not to be
        // used after that.
        document.set_active_layer(document.layers().back().id());
        DocumentSession& session = harness.add_document(std::move(document));
        settle();
        return session;
    }
    void choose(CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    // Goes straight to the library, without the import dialog. The id it returns is what the
    // picker's rows, the canvas and the sidecar lookups are matched against.
    QString add_library_tip(const QString& name) {
        return window().brush_tip_library().add_tip(name, bar_tip_image(), 0.1, QString());
    }
    // Opens the picker's popup with a click and clicks the tip's row.
    BrushTipBrowser* open_picker_popup() {
        auto* picker = control<BrushTipPicker>("brushTipPicker");
        if (picker == nullptr) {
            return nullptr;
        }
        // Moves the clock on before each click. If it stood still, a second opening could fall
        // within the guard's time and the popup might stay closed.
        picker_clock += 1000;
        QTest::mouseClick(picker, Qt::LeftButton);
        QFrame* popup = picker->popup();
        // Null when there is no popup or no browser in it; callers assert on the result.
        return popup != nullptr ? popup->findChild<BrushTipBrowser*>() : nullptr;
    }
    // Finds the row by the id in its user data, so tips with equal names could not be confused. A
    // missing row is recorded as a failure, and the test carries on.
    void pick_tip(const QString& id) {
        BrushTipBrowser* browser = open_picker_popup();
        ASSERT_NE(browser, nullptr);
        QListWidget& list = browser->list();
        for (int row = 0; row < list.count(); ++row) {
            if (list.item(row)->data(Qt::UserRole).toString() == id) {
                // visualItemRect gives viewport coordinates, so the click is sent to the viewport
                // and not to the list itself.
                QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
                settle();
                // Leaves at once, so the list is not read again after a click that may have closed
                // the popup.
                return;
            }
        }
        ADD_FAILURE() << "no picker row for " << id.toStdString();
    }
    // Finds the entry by its data, not its text. The assertion on the index matters: with -1 as
    // the target, the stepping below could never arrive.
    void choose_preset(const char* id) {
        auto* combo = control<QComboBox>("brushPresetCombo");
        ASSERT_NE(combo, nullptr);
        const int index = combo->findData(QString::fromLatin1(id));
        ASSERT_GE(index, 0) << id;
        combo->setFocus();
        // Keyboard steps to the entry, as a person would.
        while (combo->currentIndex() != index) {
            // One key press moves one selectable entry and QComboBox passes over separators.
            // Entries on the way become current for a moment, so this is not the same as jumping
            // to the index.
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        }
        settle();
    }
    // Points into the library's own list. The tests fetch it anew for each check, since a change
    // to the library may make an old pointer invalid.
    [[nodiscard]] const BrushTipEntry* entry(const QString& id) {
        for (const BrushTipEntry& candidate : window().brush_tip_library().entries()) {
            if (candidate.id == id) {
                return &candidate;
            }
        }
        return nullptr;
    }
    // Returns the raw bytes, so two calls can show whether the file was rewritten with other
    // content. A file that cannot be opened gives an empty array, which a caller has to rule out
    // first.
    [[nodiscard]] QByteArray sidecar(const QString& id) {
        QFile file(window().brush_tip_library().json_path(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
    // Counts in the picker's own time unit and is moved only by open_picker_popup, so real time
    // has no influence.
    std::int64_t picker_clock = 0;
};

// A preset carries its tip with it: it replaces a chosen library tip, and Airbrush also clears the
// angle and roundness left on the round tip.
TEST(BrushTipOptions, PencilAndAirbrushBringTheRoundTip) {
    TipWindow w;
    w.open_document();
    w.choose(CanvasTool::Brush);
    const QString id = w.add_library_tip(QStringLiteral("Flat Bar"));
    ASSERT_FALSE(id.isEmpty());
    w.pick_tip(id);
    EXPECT_TRUE(w.canvas().has_brush_tip());
    EXPECT_EQ(w.canvas().brush_tip_id(), id);
    EXPECT_EQ(w.control<QToolButton>("brushTipPicker")->text(), u"Flat Bar");
    EXPECT_EQ(w.window().statusBar()->currentMessage(), u"Brush tip: Flat Bar");

    // Starts from the library tip, so the checks show that it was dropped and not merely that
    // round is the default. Shape 0 is the round tip, shape 1 the square one.
    w.choose_preset("pencil");
    EXPECT_FALSE(w.canvas().has_brush_tip());
    EXPECT_EQ(w.canvas().brush_shape(), 0);
    EXPECT_EQ(w.bar().active_brush_tip_id(), builtin_round_brush_tip_id());
    EXPECT_EQ(w.canvas().brush_size(), 4);
    EXPECT_EQ(w.canvas().brush_opacity(), 100);
    EXPECT_EQ(w.canvas().brush_flow(), 100);
    EXPECT_EQ(w.canvas().brush_softness(), 0);

    // The square preset brings the built-in square; Airbrush resets the round tip's shape.
    w.choose_preset("square");
    EXPECT_EQ(w.canvas().brush_shape(), 1);
    w.choose_preset("hard_round");
    // One turn gives the round tip an angle of 1, so that Airbrush has something to reset.
    w.harness.trigger(QStringLiteral("brush.rotate_right"));
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 1.0);
    EXPECT_DOUBLE_EQ(w.bar().brush_tip_session().angle, 1.0);
    w.choose_preset("airbrush");
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 0.0);
    // The session value has to return to 0 along with the canvas, or the old angle would come back
    // the next time the round tip is applied.
    EXPECT_DOUBLE_EQ(w.bar().brush_tip_session().angle, 0.0);
    EXPECT_EQ(w.canvas().brush_base_roundness(), 100);
    EXPECT_EQ(w.canvas().brush_size(), 56);
    EXPECT_EQ(w.canvas().brush_flow(), 12);
    EXPECT_EQ(w.canvas().brush_softness(), 100);
    EXPECT_TRUE(w.control<QCheckBox>("brushAirbrushCheck")->isChecked());
    // Settings are written on this call, so it has to come before the stored id is read.
    w.window().save_tool_settings();
    EXPECT_EQ(w.harness.setting("tools/brushTip").toString(), builtin_round_brush_tip_id());
}

// Checks both sides of the seam. 180 belongs to the range and -180 does not, so a left turn from
// -179 gives 180.
TEST(BrushTipOptions, RotationWrapsAtHalfATurn) {
    TipWindow w;
    w.open_document();
    w.choose(CanvasTool::Brush);
    const struct {
        double from;
        const char* command;
        double to;
    } cases[] = {
        {179.0, "brush.rotate_right", 180.0},
        {180.0, "brush.rotate_right", -179.0},
        {-179.0, "brush.rotate_left", 180.0},
        {0.0, "brush.rotate_left", -1.0},
    };
    for (const auto& c : cases) {
        // Each case sets its own start angle, so the order of the table affects only the message
        // checked after the loop.
        w.bar().set_brush_tip_base_shape(c.from, 100);
        w.harness.trigger(QString::fromLatin1(c.command));
        EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), c.to) << c.from << " " << c.command;
        EXPECT_DOUBLE_EQ(w.bar().brush_tip_session().angle, c.to);
    }
    // Left by the last case, from 0 one step to the left.
    EXPECT_EQ(w.window().statusBar()->currentMessage(), QStringLiteral("Brush angle: -1°"));
    // Base shape with an out-of-range angle and roundness on the round tip.
    w.bar().set_brush_tip_base_shape(400.0, 0);
    // 400 - 360 = 40, so an angle beyond a full turn is brought into range, while a roundness of 0
    // is raised to 1.
    EXPECT_DOUBLE_EQ(w.bar().brush_tip_session().angle, 40.0);
    EXPECT_DOUBLE_EQ(w.bar().brush_tip_session().roundness, 1.0);
    // A tool without a tip shape turns nothing.
    w.choose(CanvasTool::Move);
    // With Move active the call changes neither the canvas nor the session, so the 40 from before
    // remains.
    w.bar().set_brush_tip_base_shape(10.0, 50);
    EXPECT_DOUBLE_EQ(w.bar().brush_tip_session().angle, 40.0);
    EXPECT_FALSE(w.bar().rotate_brush_tip(1));
}

// The canvas and the library are allowed to differ for a while: a turn shows at once, and the
// sidecar is written after a pause so that a burst does not write the file at each step. The test
// also covers what ends the wait early and when no write is needed.
TEST(BrushTipOptions, TenTurnsOfALibraryTipWriteItsSidecarOnce) {
    TipWindow w;
    w.open_document();
    w.choose(CanvasTool::Brush);
    const QString id = w.add_library_tip(QStringLiteral("Flat Bar"));
    const QString other = w.add_library_tip(QStringLiteral("Other Bar"));
    w.pick_tip(id);
    const QByteArray before = w.sidecar(id);
    // sidecar returns an empty array on failure, and two failed reads would compare equal below.
    ASSERT_FALSE(before.isEmpty());
    for (int turn = 0; turn < 10; ++turn) {
        w.harness.trigger(QStringLiteral("brush.rotate_right"));
    }
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 10.0);
    // Nothing written during the burst, one write after the pause.
    EXPECT_TRUE(w.bar().brush_rotation_pending());
    EXPECT_EQ(w.sidecar(id), before);
    // The library still holds 0 while the canvas already shows 10.
    EXPECT_DOUBLE_EQ(w.entry(id)->base_angle, 0.0);
    // Runs the event loop until the delayed write has happened, for at most 5 seconds, because the
    // timer cannot fire while the test blocks.
    QTRY_VERIFY_WITH_TIMEOUT(!w.bar().brush_rotation_pending(), 5000);
    EXPECT_DOUBLE_EQ(w.entry(id)->base_angle, 10.0);
    EXPECT_NE(w.sidecar(id), before);

    // Choosing another tip writes a pending turn at once; coming back shows it.
    w.harness.trigger(QStringLiteral("brush.rotate_left"));
    // The turn from 10 to 9 is still pending here. It has to be written before the active tip
    // changes, or it could be lost or end up on the other tip.
    w.pick_tip(other);
    EXPECT_FALSE(w.bar().brush_rotation_pending());
    EXPECT_DOUBLE_EQ(w.entry(id)->base_angle, 9.0);
    // The other tip has its own angle and does not take over the 9.
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 0.0);
    w.pick_tip(id);
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 9.0);
    // A turn back to the stored angle writes nothing.
    const QByteArray stored = w.sidecar(id);
    // One turn right and one left end at 9 again, the value already stored.
    w.harness.trigger(QStringLiteral("brush.rotate_right"));
    w.harness.trigger(QStringLiteral("brush.rotate_left"));
    // Forces the write instead of waiting, so unchanged bytes mean that there was nothing to store
    // and not that the pause was still running.
    w.bar().flush_pending_brush_rotation();
    EXPECT_EQ(w.sidecar(id), stored);
}

// An edit names the tip it belongs to, which need not be the active one. A library tip's edit goes
// into its library entry, a built-in tip's into the session, and the canvas changes only when that
// tip is active.
TEST(BrushTipOptions, ADynamicsEditReachesTheTipItWasMadeFor) {
    TipWindow w;
    w.open_document();
    w.choose(CanvasTool::Brush);
    const QString id = w.add_library_tip(QStringLiteral("Flat Bar"));
    w.pick_tip(id);
    BrushDynamics dynamics;
    dynamics.scatter = 2.0;
    // A pending turn of the same tip gives way to the edit's angle.
    w.harness.trigger(QStringLiteral("brush.rotate_right"));
    ASSERT_TRUE(w.bar().brush_rotation_pending());
    // The pending turn has to be dropped here; if it were written later, its angle of 1 would
    // replace the 30 just set.
    w.bar().apply_brush_dynamics_edit(id, dynamics, 30.0, 40.0);
    EXPECT_FALSE(w.bar().brush_rotation_pending());
    EXPECT_DOUBLE_EQ(w.entry(id)->base_angle, 30.0);
    EXPECT_DOUBLE_EQ(w.entry(id)->base_roundness, 40.0);
    EXPECT_DOUBLE_EQ(w.entry(id)->dynamics.scatter, 2.0);
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 30.0);
    EXPECT_EQ(w.canvas().brush_base_roundness(), 40);
    EXPECT_DOUBLE_EQ(w.canvas().brush_dynamics().scatter, 2.0);

    // A built-in tip's edit is kept for the session; the library tip keeps the canvas.
    w.bar().apply_brush_dynamics_edit(builtin_round_brush_tip_id(), BrushDynamics{}, -45.0, 70.0);
    // The round tip is not active, so its new values wait in the session while the canvas stays at
    // the library tip's 30.
    EXPECT_DOUBLE_EQ(w.bar().brush_tip_session().angle, -45.0);
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 30.0);
    // Making the round tip active is what brings the kept edit to the canvas, including its
    // dynamics without scatter.
    w.bar().set_active_brush_tip(builtin_round_brush_tip_id(), false, false);
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), -45.0);
    EXPECT_EQ(w.canvas().brush_base_roundness(), 70);
    EXPECT_DOUBLE_EQ(w.canvas().brush_dynamics().scatter, 0.0);
    // Now the edited tip is the active one, so the canvas follows without another choice.
    w.bar().apply_brush_dynamics_edit(builtin_round_brush_tip_id(), dynamics, 5.0, 100.0);
    EXPECT_DOUBLE_EQ(w.canvas().brush_dynamics().scatter, 2.0);
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 5.0);
}

// Paints one dab and measures its bounding box, which tells the flat library tip from the round
// one by height.
TEST(BrushTipOptions, AStrokeWithALibraryTipPaintsItsFootprint) {
    TipWindow w;
    DocumentSession& session = w.open_document();
    w.choose(CanvasTool::Brush);
    CanvasWidget& canvas = w.canvas();
    // At zoom 4 a document pixel covers 4 by 4 widget pixels, so the offset of 2 added below puts
    // the press in the middle of pixel 20, 20 and away from its edge.
    canvas.set_zoom(4.0);
    canvas.center_document_in_view();
    canvas.set_primary_color(QColor(0, 0, 0));
    w.pick_tip(w.add_library_tip(QStringLiteral("Flat Bar")));
    auto* size = w.control<QSpinBox>("brushSizeSpin");
    size->setFocus();
    // Selecting the old text makes the typed digits replace it; otherwise they would be added to
    // it.
    size->selectAll();
    QTest::keyClicks(size, QStringLiteral("24"));
    // Return commits the typed number, whether or not the field reports values while typing.
    QTest::keyClick(size, Qt::Key_Return);
    ASSERT_EQ(canvas.brush_size(), 24);

    const QPoint at = canvas.widget_position(QPoint(20, 20)) + QPoint(2, 2);
    QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    // Released where it was pressed, so the result is a single footprint and not a line that would
    // widen the box.
    QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at);
    TipWindow::settle();

    // Reads through a const document, so the check cannot change the layer it measures.
    const PixelBuffer& pixels = std::as_const(session.document).layers().back().pixels();
    // The bounds start inside out. If no pixel counts, right stays at -1 and left at 40, which the
    // assertion after the loop catches.
    int left = kSide, right = -1, top = kSide, bottom = -1;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Counts pixels that are more than half opaque, so a faint soft edge does not widen
            // the box.
            if (pixels.pixel(x, y)[3] > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    ASSERT_GE(right, left) << "nothing painted";
    // The round tip would cover about 24 × 24; the bar about 24 × 3.
    EXPECT_GE(right - left + 1, 18);
    EXPECT_LE(bottom - top + 1, 6);
}

// Two things are followed here: the text that says why the picker cannot be used, and the tip that
// stands in when a requested id is not in the library.
TEST(BrushTipOptions, AnUnknownOrMergedTipFallsBackAndTheReasonFollowsTheDocument) {
    TipWindow w;
    auto* picker = w.control<QToolButton>("brushTipPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->text(), u"Round");
    EXPECT_EQ(w.bar().brush_tip_picker_reason(), u"Open a document to choose a brush tip.");
    EXPECT_EQ(picker->toolTip(), u"Open a document to choose a brush tip.");
    w.choose(CanvasTool::Move);
    // Without a document that reason comes first, even though Move has no brush tip either. The
    // reason about the tool appears only once a document is open.
    EXPECT_EQ(w.bar().brush_tip_picker_reason(), u"Open a document to choose a brush tip.");
    w.open_document();
    EXPECT_EQ(w.bar().brush_tip_picker_reason(), u"The active tool has no brush tip.");
    w.choose(CanvasTool::Eraser);
    // An empty reason means the picker is usable, and its tooltip then names the tip.
    EXPECT_TRUE(w.bar().brush_tip_picker_reason().isEmpty());
    EXPECT_EQ(picker->toolTip(), u"Brush tip: Round");

    w.bar().set_active_brush_tip(QStringLiteral("no-such-tip"), true, true);
    // An unknown id does not leave the bar without a tip or with a dead id: round becomes active,
    // and the message names the tip really in use.
    EXPECT_EQ(w.bar().active_brush_tip_id(), builtin_round_brush_tip_id());
    EXPECT_EQ(w.window().statusBar()->currentMessage(), u"Brush tip: Round");
    w.bar().set_active_brush_tip(QString(), false, false);
    EXPECT_EQ(w.bar().active_brush_tip_id(), builtin_round_brush_tip_id());
    w.pick_tip(builtin_square_brush_tip_id());
    EXPECT_EQ(w.canvas().brush_shape(), 1);
    EXPECT_EQ(picker->text(), u"Square");
}

// A library tip can bring flow, airbrush, angle and roundness of its own, and choosing it has to
// set all four on the canvas.
TEST(BrushTipOptions, ALibraryTipsStoredFlowAndAirbrushApply) {
    TipWindow w;
    w.open_document();
    w.choose(CanvasTool::Brush);
    BrushTipLibrary& library = w.window().brush_tip_library();
    // The values that matter below are angle 30, roundness 50, flow 150 and airbrush on. The flow
    // is above the scale on purpose, and what arrives is 100.
    const QString id = library.add_tip_internal(QStringLiteral("Wet"), bar_tip_image(), 0.1, QString(),
                                                BrushDynamics{}, 30.0, 50.0, 150, true, QString());
    ASSERT_FALSE(id.isEmpty());
    w.pick_tip(id);
    EXPECT_EQ(w.canvas().brush_flow(), 100);
    EXPECT_TRUE(w.canvas().brush_build_up());
    EXPECT_EQ(w.control<QSpinBox>("brushFlowSpin")->value(), 100);
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 30.0);
    EXPECT_EQ(w.canvas().brush_base_roundness(), 50);
    // The tip's own shape does not leak into the round tip.
    w.bar().set_active_brush_tip(builtin_round_brush_tip_id(), false, false);
    // The round tip keeps its own angle and roundness in the session, so it returns to 0 and 100
    // instead of the 30 and 50 just shown.
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 0.0);
    EXPECT_EQ(w.canvas().brush_base_roundness(), 100);
}

// Follows the overlay and outline switches from the menu to the canvas, into the settings, onto a
// canvas opened later, and through tools that do not use them.
TEST(BrushTipOptions, OverlayAndOutlineEntriesAreStored) {
    TipWindow w;
    w.open_document();
    w.choose(CanvasTool::Brush);
    auto* button = w.control<QToolButton>("brushSmoothingOptionsButton");
    ASSERT_NE(button, nullptr);
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    const auto action = [menu](const char* name) { return menu->findChild<QAction*>(QLatin1String(name)); };
    ASSERT_NE(action("brushOutlineAction"), nullptr);
    ASSERT_NE(action("brushOverlayAction"), nullptr);
    auto* opacity = menu->findChild<QSpinBox*>(QStringLiteral("brushOverlayOpacitySpin"));
    ASSERT_NE(opacity, nullptr);
    // The menu is never opened here, so the signal is sent by hand to let the entries take on the
    // current state.
    emit menu->aboutToShow();
    EXPECT_TRUE(action("brushOutlineAction")->isVisible());
    EXPECT_TRUE(action("brushOutlineAction")->isChecked());
    EXPECT_FALSE(action("brushOverlayAction")->isChecked());
    // The opacity field is usable only while the overlay is switched on.
    EXPECT_FALSE(opacity->isEnabled());

    // Triggering a checkable action flips it, so the overlay goes on and the outline goes off.
    action("brushOverlayAction")->trigger();
    action("brushOutlineAction")->trigger();
    EXPECT_TRUE(opacity->isEnabled());
    opacity->setValue(35);
    // Every canvas takes the switches, the one opened later too.
    EXPECT_TRUE(w.canvas().brush_overlay_shown());
    EXPECT_EQ(w.canvas().brush_overlay_opacity(), 35);
    EXPECT_FALSE(w.canvas().brush_outline_shown());
    // Two different questions: shown is the stored switch, while hidden also depends on the tool.
    // With the switch off, the Brush hides its outline but the Eraser does not.
    EXPECT_TRUE(w.canvas().brush_outline_hidden());
    w.choose(CanvasTool::Eraser);
    EXPECT_FALSE(w.canvas().brush_outline_hidden());
    w.choose(CanvasTool::Brush);
    w.window().save_tool_settings();
    const QByteArray bytes = w.harness.settings_bytes();
    // Compares raw lines of the settings file, so the key names and the way the values are written
    // are fixed as well.
    for (const char* line : {"brushOverlay=true\n", "brushOverlayOpacity=35\n", "brushOutline=false\n"}) {
        EXPECT_TRUE(bytes.contains(line)) << line << "\n" << bytes.toStdString();
    }
    w.open_document();
    // This canvas did not exist when the switches were changed, so it has to get them from the bar
    // when it opens.
    EXPECT_TRUE(w.canvas().brush_overlay_shown());
    EXPECT_EQ(w.canvas().brush_overlay_opacity(), 35);
    EXPECT_FALSE(w.canvas().brush_outline_shown());
    // Only the Brush shows them.
    w.choose(CanvasTool::Eraser);
    // Visibility is brought up to date by this signal, so it is sent again after the tool change.
    emit menu->aboutToShow();
    EXPECT_FALSE(action("brushOutlineAction")->isVisible());
    EXPECT_FALSE(action("brushOverlayOpacityAction")->isVisible());
}

// The seed fills the settings before the bar reads them, so these are values from a stored file
// and not from the menu's field, which would limit them itself.
TEST(BrushTipOptions, StoredOverlayKeysAreClamped) {
    TipWindow w([](QSettings& settings) {
        settings.setValue("tools/brushOverlay", true);
        settings.setValue("tools/brushOverlayOpacity", 0);
        settings.setValue("tools/brushOutline", false);
        settings.setValue("tools/brushTip", QStringLiteral("builtin.square"));
    });
    w.open_document();
    EXPECT_TRUE(w.bar().brush_overlay_settings().overlay_shown);
    // The stored 0 is raised to 1, the lowest opacity accepted; a visible overlay at 0 could not
    // be seen.
    EXPECT_EQ(w.bar().brush_overlay_settings().overlay_opacity, 1);
    EXPECT_FALSE(w.bar().brush_overlay_settings().outline_shown);
    EXPECT_TRUE(w.canvas().brush_overlay_shown());
    EXPECT_EQ(w.canvas().brush_overlay_opacity(), 1);
    EXPECT_FALSE(w.canvas().brush_outline_shown());
    EXPECT_EQ(w.bar().active_brush_tip_id(), builtin_square_brush_tip_id());
    // The stored tip has to reach the canvas opened afterwards, not only the bar.
    EXPECT_EQ(w.canvas().brush_shape(), 1);
}

// The context menu offers only the rows that the given tool can use, and each row is tied both
// ways to the same value in the bar.
TEST(BrushTipOptions, ContextMenuRowsFollowTheTool) {
    TipWindow w;
    w.open_document();
    const struct {
        CanvasTool tool;
        QStringList rows;
    } cases[] = {
        {CanvasTool::Brush,
         {"canvasBrushSizeSpin", "canvasBrushSoftnessSpin", "canvasBrushRoundnessSpin", "canvasBrushAngleSpin",
          "canvasBrushSmoothingSpin"}},
        {CanvasTool::Smudge,
         {"canvasBrushSizeSpin", "canvasBrushSoftnessSpin", "canvasBrushRoundnessSpin", "canvasBrushAngleSpin"}},
        {CanvasTool::SpotHealing, {"canvasBrushSizeSpin", "canvasBrushSoftnessSpin"}},
        {CanvasTool::Move, {}},
    };
    for (const auto& c : cases) {
        w.choose(c.tool);
        // A fresh menu for each case, because rows are added to what a menu already holds.
        QMenu menu;
        w.bar().add_brush_context_rows(menu, c.tool);
        QStringList rows;
        for (QSpinBox* spin : menu.findChildren<QSpinBox*>()) {
            rows.append(spin->objectName());
        }
        // Compares the order as well as the names, so the rows have to be created in the order of
        // the table.
        EXPECT_EQ(rows, c.rows) << static_cast<int>(c.tool);
        // The settings entry comes and goes with the rows: Move gets neither.
        EXPECT_EQ(menu.findChild<QWidgetAction*>(QStringLiteral("canvasBrushSettingsAction")) != nullptr,
                  !c.rows.isEmpty());
    }

    // Both ways: the row moves the bar and the canvas, the bar moves the row.
    w.choose(CanvasTool::Brush);
    QMenu menu;
    w.bar().add_brush_context_rows(menu, CanvasTool::Brush);
    auto* size = menu.findChild<QSpinBox*>(QStringLiteral("canvasBrushSizeSpin"));
    ASSERT_NE(size, nullptr);
    // Setting the row's value goes to the bar's field and the canvas, and the preview and glyph in
    // the menu follow it.
    size->setValue(77);
    EXPECT_EQ(w.control<QSpinBox>("brushSizeSpin")->value(), 77);
    EXPECT_EQ(w.canvas().brush_size(), 77);
    // The preview and the row's glyph follow the row.
    auto* preview = menu.findChild<BrushContextPreview*>(QStringLiteral("canvasBrushPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->state().diameter, 77);
    EXPECT_TRUE(preview->state().smoothing_shown);
    EXPECT_EQ(menu.findChild<BrushSettingGlyph*>(QStringLiteral("canvasBrushSizeSpinGlyph"))->value(), 77);
    // The opposite direction: the row takes the bar's 31 while the menu exists.
    w.control<QSpinBox>("brushSizeSpin")->setValue(31);
    EXPECT_EQ(size->value(), 31);
    EXPECT_EQ(preview->state().diameter, 31);
    auto* angle = menu.findChild<QSpinBox*>(QStringLiteral("canvasBrushAngleSpin"));
    auto* roundness = menu.findChild<QSpinBox*>(QStringLiteral("canvasBrushRoundnessSpin"));
    roundness->setValue(40);
    angle->setValue(180);
    EXPECT_EQ(w.canvas().brush_base_roundness(), 40);
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 180.0);
    EXPECT_EQ(preview->state().roundness, 40);
    EXPECT_DOUBLE_EQ(preview->state().angle, 180.0);
    // The row wraps to -180; the tip's angle stays 180.
    angle->stepBy(1);
    EXPECT_EQ(angle->value(), -180);
    EXPECT_DOUBLE_EQ(w.canvas().brush_base_angle_degrees(), 180.0);
}

// Runs the whole import from the button to the result message, once with a file that cannot be
// read as brushes and once with one that can.
TEST(BrushTipOptions, ThePickersImportButtonImportsAnAbrFile) {
    TipWindow w;
    w.open_document();
    w.choose(CanvasTool::Brush);
    QTemporaryDir folder;
    // Built in memory with a single brush, so a successful import must add exactly one entry, and
    // its name must be the one given here.
    const std::vector<std::uint8_t> good =
        psd::testing::abr_old_file(2, {psd::testing::AbrOldEntry{2, psd::testing::abr_block_sample(6, 4, 0, 1, 6, 2),
                                                                 50, "Wet Bar"}});
    // The failing file comes first, while round is still the active tip, so its checks can show
    // that nothing changed. Its length is given as 22 because the data begins with a zero byte,
    // where a plain C string would end.
    const struct {
        const char* file;
        QByteArray bytes;
        bool imports;
    } cases[] = {
        {"junk.abr", QByteArray("\x00\x06\x00\x02not really brushes", 22), false},
        {"inks.abr", QByteArray(reinterpret_cast<const char*>(good.data()), static_cast<qsizetype>(good.size())), true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.file);
        QFile file(folder.filePath(QLatin1String(item.file)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(item.bytes);
        // Closed before the dialog opens, so the bytes are on disk when the import reads them.
        file.close();
        const auto before = w.window().brush_tip_library().entries().size();

        // The answers are registered before the click, since the dialogs appear as a result of it
        // and wait for input.
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("brushTipImportFileDialog"), [&folder, &item](QWidget& widget) {
            auto& dialog = static_cast<QFileDialog&>(widget);
            dialog.setDirectory(folder.path());
            // This is the object name inside Qt's own file dialog; a native dialog has no such
            // child.
            auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            name->setText(QLatin1String(item.file));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QString shown;
        // A message is expected for both files. Its text is copied because the box may be gone by
        // the time it is checked.
        answers.expect(QStringLiteral("brushTipImportMessageBox"), [&shown](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            shown = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        BrushTipBrowser* browser = w.open_picker_popup();
        ASSERT_NE(browser, nullptr);
        auto* import = browser->findChild<QPushButton*>(QStringLiteral("brushTipImportButton"));
        ASSERT_NE(import, nullptr);
        ASSERT_TRUE(import->isEnabled());
        QTest::mouseClick(import, Qt::LeftButton);
        TipWindow::settle();
        // Fails if either dialog did not appear, which the checks of the library alone would not
        // reveal.
        EXPECT_TRUE(answers.all_answered());
        EXPECT_FALSE(shown.isEmpty());
        if (item.imports) {
            EXPECT_EQ(w.window().brush_tip_library().entries().size(), before + 1);
            // The imported tip also becomes the active one, so its new id is read from the bar and
            // then looked up in the library.
            const QString& active = w.bar().active_brush_tip_id();
            ASSERT_NE(w.entry(active), nullptr);
            EXPECT_EQ(w.entry(active)->name, u"Wet Bar");
            EXPECT_EQ(w.canvas().brush_tip_id(), active);
            EXPECT_EQ(w.control<QToolButton>("brushTipPicker")->text(), u"Wet Bar");
        } else {
            EXPECT_EQ(w.window().brush_tip_library().entries().size(), before);
            // A failed import leaves the choice of tip alone.
            EXPECT_EQ(w.bar().active_brush_tip_id(), builtin_round_brush_tip_id());
        }
    }
}

// Defines a tip from pixels of the open document, asks for its name in a dialog, and expects the
// new tip to be active at once.
TEST(BrushTipOptions, ThePickersNewFromSelectionButtonDefinesATipFromTheDocument) {
    TipWindow w;
    {
        // A dark bar on white: the bar paints.
        PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
        // Makes each channel 255, so the layer is opaque white and only the bar drawn next differs
        // from it.
        pixels.clear(255);
        for (int y = 10; y < 20; ++y) {
            for (int x = 4; x < kSide - 4; ++x) {
                std::uint8_t* p = pixels.pixel(x, y);
                // Alpha stays at 255. The bar differs from its surroundings by colour and not by
                // opacity, so the tip has to be taken from darkness.
                p[0] = p[1] = p[2] = 0;
            }
        }
        Document document(kSide, kSide, PixelFormat::rgba8());
        document.add_pixel_layer("Paint", std::move(pixels));
        document.set_active_layer(document.layers().back().id());
        w.harness.add_document(std::move(document));
        TipWindow::settle();
    }
    w.choose(CanvasTool::Brush);
    const auto before = w.window().brush_tip_library().entries().size();
    test::DialogAnswerer answers;
    // Matches the dialog by its type as well, and the given text serves as the label of this
    // expectation.
    answers.expect_matching(
        QStringLiteral("Define Brush Tip"), [](QWidget& widget) { return qobject_cast<QInputDialog*>(&widget) != nullptr; },
        [](QWidget& widget) {
            auto& dialog = static_cast<QInputDialog&>(widget);
            dialog.setTextValue(QStringLiteral("From Canvas"));
            dialog.accept();
        });
    BrushTipBrowser* browser = w.open_picker_popup();
    ASSERT_NE(browser, nullptr);
    auto* define = browser->findChild<QPushButton*>(QStringLiteral("brushTipDefineButton"));
    ASSERT_NE(define, nullptr);
    // No selection is made in this test, yet the button has to be enabled: an open document is
    // enough.
    ASSERT_TRUE(define->isEnabled());
    QTest::mouseClick(define, Qt::LeftButton);
    TipWindow::settle();
    EXPECT_TRUE(answers.all_answered());
    // One new entry only, and the checks below tie it to the active tip through its id.
    EXPECT_EQ(w.window().brush_tip_library().entries().size(), before + 1);
    const QString& active = w.bar().active_brush_tip_id();
    ASSERT_NE(w.entry(active), nullptr);
    EXPECT_EQ(w.entry(active)->name, u"From Canvas");
    EXPECT_EQ(w.window().statusBar()->currentMessage(), QStringLiteral("Defined brush tip: From Canvas"));
}

}  // namespace
}  // namespace velmor::ui
