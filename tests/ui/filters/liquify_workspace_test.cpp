// The Liquify workspace driven as a person would: strokes of each tool on the
// preview, keys, Undo and Redo, Restore All, Reconstruct, OK and Cancel;
// then Filter > Liquify on the real window, its refusals and its results.

#include "ui/liquify/liquify_workspace.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <optional>

#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "support/dialog_child.h"
#include "support/layer_fixtures.h"
#include "support/status_messages.h"
#include "support/text_layer_fixture.h"
#include "support/tablet_events.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::dialog_child;
using test::DialogAnswerer;

// Where a widget point lands on the preview, as the workspace maps it.
struct PreviewMap {
    // The rectangle the image fills inside the widget, in widget pixels and possibly fractional;
    // `preview` is the same image's size in the pixels the mesh counts in.
    QRectF rect;
    QSize preview;
    // Scales each axis from the widget rectangle to the preview size. With a rectangle of 400x320
    // at (12, 12) and a 200x160 preview, widget point (212, 172) gives (100, 80). Nothing is
    // clamped, so a point off the image gives coordinates off the preview.
    [[nodiscard]] QPointF to_preview(QPoint p) const {
        return {(p.x() - rect.x()) * preview.width() / rect.width(),
                (p.y() - rect.y()) * preview.height() / rect.height()};
    }
    // Turns fractions of the image into a widget point, cut to whole pixels as a mouse position
    // is. Expected strokes must therefore start from this point and go back through `to_preview`,
    // not from the fractions. A fraction above 1 lands past the right or lower edge.
    [[nodiscard]] QPoint at(double fx, double fy) const {
        return QPoint(static_cast<int>(rect.x() + rect.width() * fx), static_cast<int>(rect.y() + rect.height() * fy));
    }
};

// Repeats the workspace's layout: the image is fitted into the widget less 24 pixels on each axis,
// then centred. Taking the smaller ratio keeps the whole image visible, and small previews are
// enlarged as well. A 200x160 preview in a 424x344 widget gets scale 2 and starts at (12, 12). The
// tests compare meshes for equality, so this must change along with the workspace's own layout.
[[nodiscard]] PreviewMap preview_map(const QWidget& canvas, QSize preview) {
    const double scale = std::min((canvas.width() - 24.0) / preview.width(), (canvas.height() - 24.0) / preview.height());
    const QSizeF size(preview.width() * scale, preview.height() * scale);
    return {QRectF(QPointF((canvas.width() - size.width()) / 2, (canvas.height() - size.height()) / 2), size),
            preview};
}

// Delivers one mouse event directly to the widget. `button` is the one that caused the event, so
// moves pass `Qt::NoButton`, while the buttons held down are worked out here.
void send_mouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A release reports nothing held; a press or a move reports the left button, without which a
    // move would look like hovering and not like a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, buttons, modifiers);
    // `sendEvent` returns only after the widget has handled the event, so a test can check the
    // result on its next line.
    QApplication::sendEvent(&widget, &event);
}

// One press-drag-release through the points.
void drag(QWidget& canvas, const std::vector<QPoint>& points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // `points` must not be empty. A single point gives a press and a release on the same spot,
    // which is enough for one dab.
    send_mouse(canvas, QEvent::MouseButtonPress, points.front(), Qt::LeftButton, modifiers);
    for (std::size_t i = 1; i < points.size(); ++i) {
        send_mouse(canvas, QEvent::MouseMove, points[i], Qt::NoButton, modifiers);
    }
    send_mouse(canvas, QEvent::MouseButtonRelease, points.back(), Qt::LeftButton, modifiers);
}

// The mesh the same drag gives, built directly.
void expect_drag(LiquifyMesh& mesh, const PreviewMap& map, const std::vector<QPoint>& points, LiquifyTool tool,
                 double diameter, double pressure = 50, double density = 50) {
    // Mirrors how the workspace cuts a drag into strokes: one of zero length for the press, then
    // one per move from the previous point. Three points thus make three `apply_stroke` calls, and
    // the release adds none. `diameter` is in preview pixels, not layer pixels.
    QPointF last = map.to_preview(points.front());
    mesh.apply_stroke(tool, last.x(), last.y(), last.x(), last.y(), diameter, pressure, density);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF p = map.to_preview(points[i]);
        mesh.apply_stroke(tool, last.x(), last.y(), p.x(), p.y(), diameter, pressure, density);
        // Each segment starts where the last one ended; the engine gets a chain of short strokes,
        // not several from the first point.
        last = p;
    }
}

// Fills an 8-bit buffer of at least three channels with a pattern that varies along both axes, so
// that moved pixels show up as changed values. It writes single bytes, so deeper formats have to
// be converted afterwards.
[[nodiscard]] PixelBuffer test_pixels(int w, int h, PixelFormat format = PixelFormat::rgba8()) {
    PixelBuffer pixels(w, h, format);
    const int channels = format.channel_count;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // The ramp wraps at 256: column 85 holds 255 and column 86 holds 258 - 256 = 2.
            p[0] = static_cast<std::uint8_t>(x * 3);
            p[1] = static_cast<std::uint8_t>(y * 5);
            // An 8-pixel checkerboard in blue: at (0, 0) the sum is 0 and the value 30, at (8, 0)
            // it is 1 and the value 220.
            p[2] = static_cast<std::uint8_t>((x / 8 + y / 8) % 2 ? 220 : 30);
            // Three-channel buffers have no fourth byte to write; with four, the image is made
            // fully opaque.
            if (channels == 4) {
                p[3] = 255;
            }
        }
    }
    return pixels;
}

// Runs the workspace on `pixels`; `drive` acts on the shown dialog and ends it.
std::optional<LiquifyMesh> run_workspace(const PixelBuffer& pixels, const std::function<void(QDialog&)>& drive,
                                         const QRegion& selection = {}, Rect bounds = {}) {
    // The answer has to be registered before `request_liquify` is called, because that call
    // returns only once the dialog has closed and `drive` runs inside it.
    DialogAnswerer answers;
    answers.expect(QStringLiteral("liquifyDialog"), [drive](QWidget& widget) {
        auto& dialog = static_cast<QDialog&>(widget);
        // Key presses and focus need an active window, so the drive starts only after waiting for
        // activation.
        dialog.activateWindow();
        (void)QTest::qWaitForWindowActive(&dialog);
        drive(dialog);
        // Without this, a drive that forgot to close the dialog would keep the test waiting; now
        // it fails and goes on.
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the drive left the dialog open";
            dialog.reject();
        }
    });
    // Without given bounds the layer sits at the origin and covers exactly the pixel buffer.
    if (bounds.empty()) {
        bounds = {0, 0, pixels.width(), pixels.height()};
    }
    // Empty after Cancel, and otherwise the mesh as it stood at OK, even if nothing was stroked.
    std::optional<LiquifyMesh> mesh = request_liquify(nullptr, pixels, bounds, selection, 300);
    EXPECT_TRUE(answers.all_answered());
    return mesh;
}

// Ends the dialog through its real button, so the workspace's own OK and Cancel handling runs
// rather than a bare `accept` or `reject`.
void press_button_box(QDialog& dialog, QDialogButtonBox::StandardButton which) {
    dialog_child<QDialogButtonBox>(dialog, "liquifyButtonBox").button(which)->click();
}

QWidget& preview_of(QDialog& dialog) { return dialog_child<QWidget>(dialog, "liquifyPreview"); }

// Pins the sizing arithmetic without opening a dialog; the later tests rely on these values for
// their brush diameters and timer intervals.
TEST(LiquifyWorkspaceSizes, PreviewBrushAndRateFollowTheLayer) {
    // The longer side is brought down to 720: 720 / 4000 = 0.18, and 3000 * 0.18 = 540.
    EXPECT_EQ(liquify_preview_size(4000, 3000), QSize(720, 540));
    // A layer that already fits is not enlarged.
    EXPECT_EQ(liquify_preview_size(150, 600), QSize(150, 600));
    // 720 / 3000 = 0.24 of one row would vanish, so a side never drops below one pixel.
    EXPECT_EQ(liquify_preview_size(3000, 1), QSize(720, 1));
    // The three results fit a quarter of the shorter side held between 50 and 300: 750 comes down
    // to 300, 37.5 goes up to 50, and 225 stays.
    EXPECT_EQ(liquify_initial_brush_size(4000, 3000), 300);
    EXPECT_EQ(liquify_initial_brush_size(150, 600), 50);
    EXPECT_EQ(liquify_initial_brush_size(1000, 900), 225);
    // A higher rate means a shorter interval: rate 80 repeats about 48 times a second, rate 100
    // about 60 times, and rate 1 once a second.
    EXPECT_EQ(liquify_rate_interval_ms(80), 21);
    EXPECT_EQ(liquify_rate_interval_ms(1), 1000);
    EXPECT_EQ(liquify_rate_interval_ms(100), 17);
    // The brush shrinks with the preview: 720 * 150 / 4000 = 27.
    EXPECT_DOUBLE_EQ(liquify_brush_diameter(720, 150, 4000), 27.0);
    // 720 * 1 / 4000 = 0.18 is raised to one preview pixel, so the smallest brush still has an
    // area.
    EXPECT_DOUBLE_EQ(liquify_brush_diameter(720, 1, 4000), 1.0);
    // The plain ratio would be 300, but on a one-pixel preview the diameter comes down to 1.
    EXPECT_DOUBLE_EQ(liquify_brush_diameter(1, 300, 1), 1.0);
}

TEST(LiquifyWorkspace, LargeLayerGetsAReducedPreviewAndItsBrushInLayerPixels) {
    const PixelBuffer pixels = test_pixels(4000, 3000, PixelFormat::rgb8());
    std::optional<LiquifyMesh> expected;
    const std::optional<LiquifyMesh> mesh = run_workspace(pixels, [&](QDialog& dialog) {
        auto& size = dialog_child<QSpinBox>(dialog, "liquifySizeSpin");
        EXPECT_EQ(size.value(), 300);
        // The spin box counts in layer pixels, so 150 here has to reach the mesh as 27 preview
        // pixels.
        size.setValue(150);
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {720, 540});
        const std::vector<QPoint> points{map.at(0.3, 0.5), map.at(0.4, 0.52)};
        drag(canvas, points);
        // The mesh is as large as the preview, not the 4000x3000 layer; strokes and node offsets
        // are in preview pixels.
        expected.emplace(720, 540, 129);
        expect_drag(*expected, map, points, LiquifyTool::warp, 27.0);
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->width(), 720);
    EXPECT_EQ(mesh->height(), 540);
    // Guards the comparison below: had both drags done nothing, two untouched meshes would be
    // equal too.
    EXPECT_FALSE(mesh->is_identity());
    EXPECT_EQ(*mesh, *expected);
}

TEST(LiquifyWorkspace, SmallLayersKeepTheirSizeAndOkWithoutStrokeIsIdentity) {
    for (const auto& [w, h, brush] : {std::tuple{150, 600, 50}, std::tuple{1000, 900, 225}}) {
        // `brush` is captured by an initializer because capturing a structured binding directly is
        // not allowed before C++20.
        const std::optional<LiquifyMesh> mesh = run_workspace(test_pixels(w, h), [brush = brush](QDialog& dialog) {
            EXPECT_EQ(dialog_child<QSpinBox>(dialog, "liquifySizeSpin").value(), brush);
            // A fresh workspace has no history, and Warp is the tool it opens with.
            EXPECT_FALSE(dialog_child<QPushButton>(dialog, "liquifyUndoButton").isEnabled());
            EXPECT_FALSE(dialog_child<QPushButton>(dialog, "liquifyRedoButton").isEnabled());
            EXPECT_TRUE(dialog_child<QToolButton>(dialog, "liquifyWarpTool").isChecked());
            press_button_box(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(mesh);
        const QSize preview = liquify_preview_size(w, h);
        EXPECT_EQ(mesh->width(), preview.width());
        EXPECT_EQ(mesh->height(), preview.height());
        // OK without a stroke still returns a mesh. The caller tells "no change" from "cancelled"
        // by `is_identity()` and not by an empty optional.
        EXPECT_TRUE(mesh->is_identity());
    }
    // Cancel discards the work: one dab was made, yet no mesh comes back.
    EXPECT_FALSE(run_workspace(test_pixels(40, 30), [](QDialog& dialog) {
        drag(preview_of(dialog), {preview_map(preview_of(dialog), {40, 30}).at(0.5, 0.5)});
        press_button_box(dialog, QDialogButtonBox::Cancel);
    }));
    // An empty buffer is turned away without showing a dialog. No answer is registered here, so an
    // opened workspace would leave the call waiting.
    EXPECT_FALSE(request_liquify(nullptr, PixelBuffer{}, {0, 0, 0, 0}, {}, 300));
}

TEST(LiquifyWorkspace, KeysPickToolsStepTheSizeAndTogglePreview) {
    (void)run_workspace(test_pixels(400, 300), [](QDialog& dialog) {
        auto& size = dialog_child<QSpinBox>(dialog, "liquifySizeSpin");
        // A 400x300 layer would open with a brush of 75; a fixed 100 makes the key steps below
        // easy to predict.
        size.setValue(100);
        QWidget& canvas = preview_of(dialog);
        canvas.setFocus();
        // From 100 the bracket keys step by 10, and with Shift by 30.
        QTest::keyClick(&canvas, Qt::Key_BracketRight);
        EXPECT_EQ(size.value(), 110);
        QTest::keyClick(&canvas, Qt::Key_BracketLeft);
        EXPECT_EQ(size.value(), 100);
        QTest::keyClick(&canvas, Qt::Key_BracketRight, Qt::ShiftModifier);
        EXPECT_EQ(size.value(), 130);
        // W comes last because Warp is already selected when the workspace opens. Placed first,
        // its check would pass even if the key did nothing.
        const std::pair<Qt::Key, const char*> keys[] = {
            {Qt::Key_R, "liquifyReconstructTool"}, {Qt::Key_E, "liquifySmoothTool"}, {Qt::Key_C, "liquifyTwirlTool"},
            {Qt::Key_S, "liquifyPuckerTool"},      {Qt::Key_B, "liquifyBloatTool"},  {Qt::Key_F, "liquifyFreezeTool"},
            {Qt::Key_D, "liquifyThawTool"},        {Qt::Key_W, "liquifyWarpTool"},
        };
        for (const auto& [key, name] : keys) {
            QTest::keyClick(&canvas, key);
            EXPECT_TRUE(dialog_child<QToolButton>(dialog, name).isChecked()) << name;
        }
        auto& preview = dialog_child<QCheckBox>(dialog, "liquifyPreviewCheck");
        QTest::keyClick(&canvas, Qt::Key_P);
        // P has cleared the preview box. The three checks below pin the starting state of the
        // other boxes, which no key in this test has touched.
        EXPECT_FALSE(preview.isChecked());
        EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "liquifyStylusPressureCheck").isChecked());
        EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "liquifyShowMaskCheck").isChecked());
        EXPECT_FALSE(dialog_child<QCheckBox>(dialog, "liquifyShowMeshCheck").isChecked());
        press_button_box(dialog, QDialogButtonBox::Cancel);
    });
}

// Runs the same two drags through the widgets and through the engine and requires equal meshes.
// This catches a wrong tool, modifier, size or coordinate mapping in the workspace, but not a
// mistake in the engine, since both sides use it.
TEST(LiquifyWorkspace, EachToolStrokesTheMeshAsTheEngineDoes) {
    struct Case {
        const char* button;
        LiquifyTool tool;
        // Held during the tool's drag. The twirl button serves both directions: plain for
        // clockwise, with Alt for counterclockwise.
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"liquifyWarpTool", LiquifyTool::warp, Qt::NoModifier},
        {"liquifySmoothTool", LiquifyTool::smooth, Qt::NoModifier},
        {"liquifyTwirlTool", LiquifyTool::twirl_clockwise, Qt::NoModifier},
        {"liquifyTwirlTool", LiquifyTool::twirl_counterclockwise, Qt::AltModifier},
        {"liquifyPuckerTool", LiquifyTool::pucker, Qt::NoModifier},
        {"liquifyBloatTool", LiquifyTool::bloat, Qt::NoModifier},
        {"liquifyFreezeTool", LiquifyTool::freeze, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        std::optional<LiquifyMesh> expected;
        const std::optional<LiquifyMesh> mesh = run_workspace(test_pixels(200, 160), [&](QDialog& dialog) {
            QWidget& canvas = preview_of(dialog);
            const PreviewMap map = preview_map(canvas, {200, 160});
            expected.emplace(200, 160, 129);
            // A warp first, so that smoothing has offsets to relax.
            const std::vector<QPoint> warp{map.at(0.4, 0.5), map.at(0.6, 0.5)};
            drag(canvas, warp);
            // A 200x160 layer opens with brush 50 and is shown at its own size, so the diameter is
            // 200 * 50 / 200 = 50. Pressure and density keep their default of 50.
            expect_drag(*expected, map, warp, LiquifyTool::warp, 50.0);
            dialog_child<QToolButton>(dialog, c.button).click();
            // These points lie on and near the path of the warp, where there are offsets for the
            // second tool to work on.
            const std::vector<QPoint> points{map.at(0.45, 0.45), map.at(0.5, 0.5), map.at(0.55, 0.5)};
            drag(canvas, points, c.modifiers);
            expect_drag(*expected, map, points, c.tool, 50.0);
            press_button_box(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(mesh) << c.button;
        // The tool's number is printed too, because the twirl button appears in two cases.
        EXPECT_EQ(*mesh, *expected) << c.button << " " << static_cast<int>(c.tool);
    }
}

TEST(LiquifyWorkspace, PressesOutsideTheImageDoNothing) {
    const std::optional<LiquifyMesh> mesh = run_workspace(test_pixels(200, 100), [](QDialog& dialog) {
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {200, 100});
        // (2, 2) lies in the empty margin around the image. A drag that starts there stays dead
        // even when it later moves onto the image.
        drag(canvas, {QPoint(2, 2), map.at(0.5, 0.5)});
        // 1.2 is a fifth of the image height below its lower edge, so this single press misses as
        // well.
        drag(canvas, {map.at(0.5, 1.2)}, Qt::NoModifier);
        // A stroke adds an undo state, so a disabled Undo button shows that neither drag started
        // one.
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "liquifyUndoButton").isEnabled());
        // A right button press strokes nothing either.
        send_mouse(canvas, QEvent::MouseButtonPress, map.at(0.5, 0.5), Qt::RightButton);
        send_mouse(canvas, QEvent::MouseButtonRelease, map.at(0.5, 0.5), Qt::RightButton);
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "liquifyUndoButton").isEnabled());
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->is_identity());
}

TEST(LiquifyWorkspace, HeldStillOnlyTheRepeatingToolsKeepWorking) {
    struct Case {
        const char* button;
        LiquifyTool tool;
        // Whether holding the button down keeps applying the tool on a timer, or the press alone
        // counts.
        bool repeats;
    };
    const Case cases[] = {{"liquifyPuckerTool", LiquifyTool::pucker, true},
                          {"liquifyReconstructTool", LiquifyTool::reconstruct, true},
                          {"liquifyWarpTool", LiquifyTool::warp, false},
                          {"liquifyFreezeTool", LiquifyTool::freeze, false}};
    for (const Case& c : cases) {
        std::optional<LiquifyMesh> expected;
        const std::optional<LiquifyMesh> mesh = run_workspace(test_pixels(200, 160), [&](QDialog& dialog) {
            QWidget& canvas = preview_of(dialog);
            const PreviewMap map = preview_map(canvas, {200, 160});
            expected.emplace(200, 160, 129);
            const std::vector<QPoint> warp{map.at(0.3, 0.5), map.at(0.7, 0.5)};
            drag(canvas, warp);
            // Reconstruct needs an earlier deformation to work back; on an untouched mesh its
            // repeats would leave nothing to compare.
            expect_drag(*expected, map, warp, LiquifyTool::warp, 50.0);
            dialog_child<QSpinBox>(dialog, "liquifyRateSpin").setValue(100);
            dialog_child<QToolButton>(dialog, c.button).click();
            auto& timer = dialog_child<QTimer>(dialog, "liquifyRateTimer");
            int ticks = 0;
            // Slots run in the order they were connected, and the workspace connected its own
            // while it was being built. Each count here thus stands for a repeat already applied.
            const QMetaObject::Connection counting =
                QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
            const QPoint at = map.at(0.5, 0.5);
            send_mouse(canvas, QEvent::MouseButtonPress, at, Qt::LeftButton);
            // The press itself starts the timer, and only for tools that repeat.
            EXPECT_EQ(timer.isActive(), c.repeats);
            if (c.repeats) {
                EXPECT_EQ(timer.interval(), 17);
                // How many ticks arrive depends on the machine, so the test waits for at least
                // three within five seconds and uses the real count below.
                EXPECT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 3; }, 5000));
            }
            send_mouse(canvas, QEvent::MouseButtonRelease, at, Qt::LeftButton);
            // The release must stop the timer; further strokes would go into the mesh uncounted.
            EXPECT_FALSE(timer.isActive());
            // The slot holds a reference to the local `ticks`, and the timer is part of the
            // dialog, so the link is cut before `ticks` goes out of scope.
            QObject::disconnect(counting);
            const QPointF p = map.to_preview(at);
            // `<=` counts the press as well as the ticks: three ticks make four strokes, and a
            // tool that does not repeat gets exactly one.
            for (int i = 0; i <= ticks; ++i) {
                expected->apply_stroke(c.tool, p.x(), p.y(), p.x(), p.y(), 50.0, 50, 50);
            }
            press_button_box(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(mesh) << c.button;
        EXPECT_EQ(*mesh, *expected) << c.button;
    }
}

// Follows the history through keys and buttons, which share one stack, then fills it past its
// limit. The first part moves between the untouched mesh, the mesh after one stroke and the mesh
// after two.
TEST(LiquifyWorkspace, UndoRedoAndTheHundredStateLimit) {
    std::optional<LiquifyMesh> after_first;
    std::optional<LiquifyMesh> after_second;
    const std::optional<LiquifyMesh> mesh = run_workspace(test_pixels(200, 160), [&](QDialog& dialog) {
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {200, 160});
        auto& undo = dialog_child<QPushButton>(dialog, "liquifyUndoButton");
        auto& redo = dialog_child<QPushButton>(dialog, "liquifyRedoButton");
        after_first.emplace(200, 160, 129);
        const std::vector<QPoint> first{map.at(0.2, 0.5), map.at(0.3, 0.5)};
        drag(canvas, first);
        expect_drag(*after_first, map, first, LiquifyTool::warp, 50);
        after_second = after_first;
        const std::vector<QPoint> second{map.at(0.6, 0.5), map.at(0.6, 0.7)};
        drag(canvas, second);
        expect_drag(*after_second, map, second, LiquifyTool::warp, 50);
        EXPECT_TRUE(undo.isEnabled());
        // Back to one stroke; the second waits in redo until Ctrl+Shift+Z brings it back and
        // empties redo again.
        QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(redo.isEnabled());
        QTest::keyClick(&canvas, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_FALSE(redo.isEnabled());
        // Undoing once more refills redo, so that the press below has something to discard.
        undo.click();
        EXPECT_TRUE(redo.isEnabled());
        // Undo while dragging is ignored.
        send_mouse(canvas, QEvent::MouseButtonPress, map.at(0.9, 0.9), Qt::LeftButton);
        // If this click took effect, the stroke in progress would be working on a mesh that had
        // been replaced beneath it.
        undo.click();
        send_mouse(canvas, QEvent::MouseButtonRelease, map.at(0.9, 0.9), Qt::LeftButton);
        // The press stroked: redo is gone.
        EXPECT_FALSE(redo.isEnabled());
        undo.click();  // back to after the first stroke
        undo.click();
        // The history held two states, the untouched mesh and the mesh after one stroke, so the
        // click before this one already reached the start. This click meets a disabled button and
        // changes nothing.
        undo.click();  // back to the identity
        EXPECT_FALSE(undo.isEnabled());
        // Ctrl+Y is a second key for redo; one step forward from the untouched mesh is the mesh
        // after the first stroke.
        QTest::keyClick(&canvas, Qt::Key_Y, Qt::ControlModifier);  // after the first
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(mesh);
    EXPECT_EQ(*mesh, *after_first);

    std::optional<LiquifyMesh> oldest_kept;
    const std::optional<LiquifyMesh> limited = run_workspace(test_pixels(200, 160), [&](QDialog& dialog) {
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {200, 160});
        LiquifyMesh built(200, 160, 129);
        // One stroke more than the history can hold: when the 101st is added, the oldest state,
        // the untouched mesh, is dropped.
        for (int i = 0; i < 101; ++i) {
            // The start moves from 0.1 to 0.9 and the end from 0.12 to 0.92, so every press falls
            // on the image and counts as a stroke.
            const std::vector<QPoint> points{map.at(0.1 + i * 0.008, 0.5), map.at(0.12 + i * 0.008, 0.5)};
            drag(canvas, points);
            expect_drag(built, map, points, LiquifyTool::warp, 50);
            // The mesh after the first stroke is the oldest state still reachable, so it is copied
            // before later strokes change `built`.
            if (i == 0) {
                oldest_kept = built;
            }
        }
        auto& undo = dialog_child<QPushButton>(dialog, "liquifyUndoButton");
        for (int i = 0; i < 100; ++i) {
            EXPECT_TRUE(undo.isEnabled()) << i;
            undo.click();
        }
        // After 100 undos there is nothing older to return to, although the mesh is still deformed
        // by the first stroke.
        EXPECT_FALSE(undo.isEnabled());
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(limited);
    EXPECT_EQ(*limited, *oldest_kept);
}

TEST(LiquifyWorkspace, RestoreAllAndReconstruct) {
    std::optional<LiquifyMesh> warped;
    const std::optional<LiquifyMesh> mesh = run_workspace(test_pixels(200, 160), [&](QDialog& dialog) {
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {200, 160});
        auto& undo = dialog_child<QPushButton>(dialog, "liquifyUndoButton");
        auto& restore = dialog_child<QPushButton>(dialog, "liquifyRestoreAllButton");
        // On an untouched mesh Restore All changes nothing, so it must not add an undo state.
        restore.click();
        EXPECT_FALSE(undo.isEnabled());
        // Only frozen areas: Restore All clears them and adds one state.
        dialog_child<QToolButton>(dialog, "liquifyFreezeTool").click();
        drag(canvas, {map.at(0.5, 0.5)});
        restore.click();
        // Two undos reach the start: the first takes back Restore All, the second the freeze
        // stroke.
        undo.click();
        undo.click();
        EXPECT_FALSE(undo.isEnabled());
        dialog_child<QToolButton>(dialog, "liquifyWarpTool").click();
        // The undos above led back to an untouched mesh, so the expected one can start fresh.
        warped.emplace(200, 160, 129);
        const std::vector<QPoint> points{map.at(0.3, 0.5), map.at(0.6, 0.55)};
        drag(canvas, points);
        expect_drag(*warped, map, points, LiquifyTool::warp, 50);

        // Cancelled after moving the slider: the exact mesh comes back.
        DialogAnswerer answers;
        // The two answers are used in the order they are registered: the first click on
        // Reconstruct is cancelled at 30, the second accepted at 0.
        answers.expect(QStringLiteral("liquifyReconstructDialog"), [](QWidget& reconstruct) {
            dialog_child<QSpinBox>(reconstruct, "liquifyReconstructAmountSpin").setValue(30);
            static_cast<QDialog&>(reconstruct).reject();
        });
        answers.expect(QStringLiteral("liquifyReconstructDialog"), [](QWidget& reconstruct) {
            // The amount starts at 100 again; the 30 from the cancelled dialog is not remembered.
            EXPECT_EQ(dialog_child<QSpinBox>(reconstruct, "liquifyReconstructAmountSpin").value(), 100);
            dialog_child<QSpinBox>(reconstruct, "liquifyReconstructAmountSpin").setValue(0);
            static_cast<QDialog&>(reconstruct).accept();
        });
        dialog_child<QPushButton>(dialog, "liquifyReconstructButton").click();
        dialog_child<QPushButton>(dialog, "liquifyReconstructButton").click();
        EXPECT_TRUE(answers.all_answered());
        // Reconstruct at 0 % still added a state: two undos reach the identity.
        undo.click();
        // The undo above took back only the Reconstruct; the warp stroke beneath it can still be
        // undone.
        EXPECT_TRUE(undo.isEnabled());
        // Redo returns to the mesh that Reconstruct produced. The comparison after the dialog
        // therefore shows that an amount of 0 left the warp exactly as it was.
        dialog_child<QPushButton>(dialog, "liquifyRedoButton").click();
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(mesh);
    EXPECT_EQ(*mesh, *warped);

    std::optional<LiquifyMesh> halved;
    const std::optional<LiquifyMesh> reconstructed = run_workspace(test_pixels(200, 160), [&](QDialog& dialog) {
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {200, 160});
        halved.emplace(200, 160, 129);
        const std::vector<QPoint> points{map.at(0.3, 0.5), map.at(0.6, 0.55)};
        drag(canvas, points);
        expect_drag(*halved, map, points, LiquifyTool::warp, 50);
        // The engine's own reconstruct runs on the finished stroke, in the same order as the
        // dialog does it.
        halved->reconstruct(50);
        DialogAnswerer answers;
        answers.expect(QStringLiteral("liquifyReconstructDialog"), [](QWidget& reconstruct) {
            dialog_child<QSpinBox>(reconstruct, "liquifyReconstructAmountSpin").setValue(50);
            static_cast<QDialog&>(reconstruct).accept();
        });
        dialog_child<QPushButton>(dialog, "liquifyReconstructButton").click();
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(reconstructed);
    EXPECT_EQ(*reconstructed, *halved);
}

TEST(LiquifyWorkspace, StylusPressureScalesOnlyPenStrokes) {
    for (const bool stylus : {true, false}) {
        std::optional<LiquifyMesh> expected;
        const std::optional<LiquifyMesh> mesh = run_workspace(test_pixels(200, 160), [&](QDialog& dialog) {
            QWidget& canvas = preview_of(dialog);
            const PreviewMap map = preview_map(canvas, {200, 160});
            dialog_child<QCheckBox>(dialog, "liquifyStylusPressureCheck").setChecked(stylus);
            expected.emplace(200, 160, 129);
            // A mouse stroke: full pressure.
            const std::vector<QPoint> mouse{map.at(0.2, 0.3), map.at(0.3, 0.3)};
            drag(canvas, mouse);
            expect_drag(*expected, map, mouse, LiquifyTool::warp, 50);
            // A pen at half pressure; the platform would follow with mouse events.
            const test::TabletPen pen;
            const QPoint from = map.at(0.5, 0.6);
            const QPoint to = map.at(0.6, 0.6);
            // The canvas does not claim the pen event, and the stroke is driven by the mouse event
            // after it. The pen event brings only the pressure, so each one has to come before its
            // mouse event.
            EXPECT_FALSE(pen.press(canvas, from, {0.5}));
            send_mouse(canvas, QEvent::MouseButtonPress, from, Qt::LeftButton);
            EXPECT_FALSE(pen.move(canvas, to, {0.5}));
            send_mouse(canvas, QEvent::MouseMove, to, Qt::NoButton);
            // Pressure falls to 0 on lifting, but a release adds no stroke, so this value does not
            // weaken the result.
            EXPECT_FALSE(pen.release(canvas, to, {0.0}));
            send_mouse(canvas, QEvent::MouseButtonRelease, to, Qt::LeftButton);
            // With the box on, half pen pressure turns 50 into 25; with it off, the pen strokes at
            // the full 50 like the mouse. The earlier mouse stroke keeps 50 in both runs.
            expect_drag(*expected, map, {from, to}, LiquifyTool::warp, 50, stylus ? 25 : 50);
            press_button_box(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(mesh);
        EXPECT_EQ(*mesh, *expected) << stylus;
    }
}

TEST(LiquifyWorkspace, PaintsWithMeshSelectionAndFreezeTint) {
    // A selection over the left half; every display option painted once.
    const std::optional<LiquifyMesh> mesh = run_workspace(
        test_pixels(200, 160),
        [](QDialog& dialog) {
            QWidget& canvas = preview_of(dialog);
            const PreviewMap map = preview_map(canvas, {200, 160});
            dialog_child<QCheckBox>(dialog, "liquifyShowMeshCheck").setChecked(true);
            dialog_child<QToolButton>(dialog, "liquifyFreezeTool").click();
            // The freeze stroke crosses both halves, so one frozen band can be sampled inside and
            // outside the selection.
            drag(canvas, {map.at(0.25, 0.5), map.at(0.75, 0.5)});
            // `grab` paints the widget at once, so the image already includes the stroke just
            // made.
            const QImage shown = canvas.grab().toImage();
            // Inside the selection the frozen area is tinted blue; outside it is not.
            const QColor inside = shown.pixelColor(map.at(0.25, 0.5) + QPoint(3, 3));
            const QColor outside = shown.pixelColor(map.at(0.75, 0.5) + QPoint(3, 3));
            EXPECT_GT(inside.blue() - inside.red(), outside.blue() - outside.red());
            dialog_child<QCheckBox>(dialog, "liquifyPreviewCheck").setChecked(false);
            (void)canvas.grab();
            press_button_box(dialog, QDialogButtonBox::Ok);
        },
        QRegion(10, 20, 100, 160), Rect{10, 20, 200, 160});
    ASSERT_TRUE(mesh);
    // Frozen areas are part of the returned mesh, and neither the selection nor the display
    // options strip them.
    EXPECT_TRUE(mesh->has_frozen_nodes());
}

// ---- Filter > Liquify on the window.

struct LiquifyWindow : testing::Test {
    // Must stay the first member: members are initialized in the order they are declared, and the
    // window reference and the message collector both take what they need from it.
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::StatusMessages messages{window.statusBar()};

    // The document's own format is RGBA at the layer's depth, 8 bits for a
    // 32-bit layer: a 32-bit document disables the menu entry before the command runs.
    std::uint64_t add_layer_document(PixelBuffer pixels) {
        // The size and depth are read first because `pixels` is moved into the layer further down.
        const int w = pixels.width();
        const int h = pixels.height();
        const BitDepth depth = pixels.format().depth == BitDepth::f32 ? BitDepth::u8 : pixels.format().depth;
        Document document(w, h, with_bit_depth(PixelFormat::rgba8(), depth));
        const std::uint64_t id = document.allocate_layer_id();
        document.layers().push_back(test::placed_layer(id, std::move(pixels)));
        document.set_active_layer(id);
        // The id stays usable after the document has been moved away. Messages shown while adding
        // are taken and dropped right after, so a test sees only those of its own command.
        harness.add_document(std::move(document));
        (void)messages.taken();
        return id;
    }
    // Looks the layer up afresh on each call, through const access so that reading cannot change
    // the document. The id must belong to the current document, since the result is dereferenced
    // without a check.
    [[nodiscard]] const Layer& layer(std::uint64_t id) { return *std::as_const(window.document()).find_layer(id); }
    // The absolute number means little; tests take it before and after a command and compare.
    [[nodiscard]] std::size_t undo_steps() { return window.session().history.undo_states.size(); }

    // Filter > Liquify with `drive` on the workspace.
    void liquify(const std::function<void(QDialog&)>& drive) {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("liquifyDialog"), [drive](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            dialog.activateWindow();
            (void)QTest::qWaitForWindowActive(&dialog);
            drive(dialog);
        });
        harness.trigger(QStringLiteral("filter.liquify"));
        EXPECT_TRUE(answers.all_answered());
    }
};

TEST_F(LiquifyWindow, NoDocumentDoesNothing) {
    // No answer is registered and no message is expected: without a document the command ends
    // silently.
    harness.trigger(QStringLiteral("filter.liquify"));
    EXPECT_TRUE(messages.taken().isEmpty());
}

TEST_F(LiquifyWindow, RefusalsComeBeforeTheWorkspace) {
    struct Case {
        PixelFormat format;
        // Turns an ordinary layer into one that must be refused. It is left empty when the pixel
        // format alone is the reason.
        std::function<void(Layer&)> change;
        const char* message;
    };
    // The float layer sits in an 8-bit document, so the menu entry stays enabled and the refusal
    // comes from the command itself. The gray layer fails by its colour model.
    const Case cases[] = {
        {PixelFormat::rgbf32(), {}, "Select an editable RGB pixel layer"},
        {PixelFormat::gray8(), {}, "Select an editable RGB pixel layer"},
        {PixelFormat::rgba8(), [](Layer& l) { l.metadata()["velmor.smart_object"] = "uuid"; },
         "Rasterize the Smart Object before using Liquify"},
        {PixelFormat::rgba8(), [](Layer& l) { set_layer_locks_image_pixels(l, true); }, "Layer pixels are locked."},
    };
    for (const Case& c : cases) {
        const std::uint64_t id = add_layer_document(PixelBuffer(20, 20, c.format));
        if (c.change) {
            c.change(*window.document().find_layer(id));
        }
        harness.trigger(QStringLiteral("filter.liquify"));
        const QStringList shown = messages.taken();
        // Looks for the text among all messages shown, since others may appear beside it.
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.message))) << c.message << " " << shown.join('|').toStdString();
        // The refusal has to come before the user puts any work into a workspace whose result
        // could not be applied.
        EXPECT_EQ(DialogAnswerer::find_visible(QStringLiteral("liquifyDialog")), nullptr);
    }
    // This layer is acceptable in itself, so only Quick Mask mode can be the reason for the
    // refusal.
    add_layer_document(test_pixels(20, 20));
    window.active_canvas()->set_quick_mask_active(true);
    harness.trigger(QStringLiteral("filter.liquify"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Liquify is unavailable in Quick Mask mode")));
}

TEST_F(LiquifyWindow, CancelAndUntouchedMeshChangeNothing) {
    const std::uint64_t id = add_layer_document(test_pixels(60, 40));
    // A copy to compare with, taken before the command could touch the layer.
    const PixelBuffer before = layer(id).pixels();
    const std::size_t steps = undo_steps();
    liquify([](QDialog& dialog) { press_button_box(dialog, QDialogButtonBox::Cancel); });
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Cancelled Liquify")));
    liquify([](QDialog& dialog) { press_button_box(dialog, QDialogButtonBox::Ok); });
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Liquify made no changes")));
    // Counted once after both runs: neither the cancelled one nor the untouched mesh may leave an
    // empty undo step.
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(layer(id).pixels().const_bytes(), before.const_bytes());
}

TEST_F(LiquifyWindow, AppliedMeshIsRenderedOntoTheLayerAsOneStep) {
    for (const PixelFormat format : {PixelFormat::rgba8(), PixelFormat::rgb8(), with_bit_depth(PixelFormat::rgba8(), BitDepth::u16)}) {
        // The pattern is always drawn in 8 bits with the target's channels and converted if the
        // layer is deeper, because `test_pixels` writes bytes.
        PixelBuffer eight = test_pixels(60, 40, PixelFormat{format.color_model, BitDepth::u8, format.channel_count});
        PixelBuffer pixels = format.depth == BitDepth::u8 ? eight
                                                          : convert_pixel_buffer_depth(eight, format.depth, SampleKind::color);
        const std::uint64_t id = add_layer_document(pixels);
        // Read after the document was added, since each pass works on a new document with its own
        // history.
        const std::size_t steps = undo_steps();
        std::optional<LiquifyMesh> mesh;
        liquify([&](QDialog& dialog) {
            QWidget& canvas = preview_of(dialog);
            const PreviewMap map = preview_map(canvas, {60, 40});
            const std::vector<QPoint> points{map.at(0.3, 0.5), map.at(0.6, 0.5)};
            drag(canvas, points);
            mesh.emplace(60, 40, 129);
            // Brush 50 times preview width over layer width: both are 60, so the diameter stays
            // 50.
            expect_drag(*mesh, map, points, LiquifyTool::warp, 50.0 * 60 / 60);
            press_button_box(dialog, QDialogButtonBox::Ok);
        });
        ASSERT_TRUE(mesh);
        EXPECT_TRUE(messages.taken().contains(QStringLiteral("Applied Liquify")));
        EXPECT_EQ(undo_steps(), steps + 1);
        // A 16-bit or three-channel layer must keep its format, although the mesh is rendered on
        // 8-bit pixels.
        EXPECT_EQ(layer(id).pixels().format(), format);
        PixelBuffer expected = pixels;
        // Renders the independently built mesh through the same 8-bit helper, so that the 16-bit
        // case goes through the same conversion before the bytes are compared.
        apply_eight_bit_edit_at_depth(expected, [&](PixelBuffer& buffer) { buffer = *mesh->render(buffer); });
        EXPECT_EQ(layer(id).pixels().const_bytes(), expected.const_bytes());
        window.undo();
        // One undo has to bring back the exact bytes, not merely a similar image.
        EXPECT_EQ(layer(id).pixels().const_bytes(), pixels.const_bytes());
    }
}

TEST_F(LiquifyWindow, OutsideTheSelectionThePixelsAreTheSavedOnes) {
    const std::uint64_t id = add_layer_document(test_pixels(60, 40));
    const PixelBuffer before = layer(id).pixels();
    // Selects columns 0 to 29, the left half of the layer.
    window.active_canvas()->set_selection_from_region(QRegion(0, 0, 30, 40));
    liquify([&](QDialog& dialog) {
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {60, 40});
        // The drag runs from column 6 or so to about column 54, across the selection edge, so the
        // mesh deforms both sides and only the selection can hold the right side back.
        drag(canvas, {map.at(0.1, 0.5), map.at(0.9, 0.5)});
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Applied Liquify")));
    const PixelBuffer& after = layer(id).pixels();
    bool inside_changed = false;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            const bool same = std::equal(after.pixel(x, y), after.pixel(x, y) + 4, before.pixel(x, y));
            // Every unselected pixel must match in all four bytes. Inside, one changed pixel is
            // enough, since the brush does not reach every row.
            if (x >= 30) {
                ASSERT_TRUE(same) << x << "," << y;
            } else if (!same) {
                inside_changed = true;
            }
        }
    }
    // Without this the test would also pass if the command had rendered nothing at all.
    EXPECT_TRUE(inside_changed);
}

TEST_F(LiquifyWindow, CancelDuringTheRenderLeavesTheLayer) {
    const std::uint64_t id = add_layer_document(test_pixels(60, 40));
    const PixelBuffer before = layer(id).pixels();
    const std::size_t steps = undo_steps();
    // Cancel the progress dialog as soon as the render hands events over.
    bool cancelled = false;
    QTimer watcher;
    // An interval of 0 fires whenever the event loop is free. The progress dialog exists only
    // during the render, so polling is how the test catches it; while the workspace is open the
    // search finds nothing.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* progress = window.findChild<QProgressDialog*>(QStringLiteral("liquifyProgressDialog"));
            progress != nullptr && !cancelled) {
            // Cancels once only; the flag also tells the test below that the dialog was really
            // seen.
            progress->cancel();
            cancelled = true;
        }
    });
    watcher.start();
    liquify([&](QDialog& dialog) {
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {60, 40});
        drag(canvas, {map.at(0.2, 0.5), map.at(0.7, 0.5)});
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    // Otherwise a render that finished without ever showing its progress dialog could not be told
    // from one that was cancelled.
    EXPECT_TRUE(cancelled);
    // Stopping the render reports the same message as Cancel in the workspace, and the two checks
    // below show that no partial result was stored.
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Cancelled Liquify")));
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(layer(id).pixels().const_bytes(), before.const_bytes());
}

TEST_F(LiquifyWindow, TextLayersAreOfferedRasterizingFirst) {
    Document document(48, 32, PixelFormat::rgba8());
    const std::uint64_t text = test::add_text_layer(document, "text: Title", 2, 2)->id();
    document.set_active_layer(text);
    harness.add_document(std::move(document));
    (void)messages.taken();
    // The order matters: declining leaves the text layer as it is, so the second pass gets the
    // question again.
    for (const bool rasterize : {false, true}) {
        DialogAnswerer answers;
        answers.expect(QStringLiteral("rasterizeOrConvertMessageBox"), [rasterize](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            // Rasterize and Cancel only: no option to convert.
            ASSERT_EQ(box.buttons().size(), 2);
            if (!rasterize) {
                box.button(QMessageBox::Cancel)->click();
                return;
            }
            // Rasterize is looked up by its label among the buttons, while Cancel above can be
            // fetched as a standard button.
            for (QAbstractButton* button : box.buttons()) {
                if (button->text() == QStringLiteral("Rasterize")) {
                    button->click();
                    return;
                }
            }
            ADD_FAILURE() << "no Rasterize button";
            // Closes the box after the failure is recorded, so the command does not wait for an
            // answer.
            box.reject();
        });
        // The workspace may open only after the layer has been rasterized; in the declined pass
        // nothing is registered for it.
        if (rasterize) {
            answers.expect(QStringLiteral("liquifyDialog"),
                           [](QWidget& dialog) { press_button_box(static_cast<QDialog&>(dialog), QDialogButtonBox::Cancel); });
        }
        harness.trigger(QStringLiteral("filter.liquify"));
        EXPECT_TRUE(answers.all_answered()) << rasterize;
        const QStringList shown = messages.taken();
        // The question's Cancel says so too, in the command's name.
        EXPECT_TRUE(shown.contains(QStringLiteral("Cancelled Liquify"))) << shown.join('|').toStdString();
        // Rasterizing stands even though the workspace is then cancelled: the layer is no longer
        // text in the second pass.
        EXPECT_EQ(layer_is_text(layer(text)), !rasterize);
    }
}

TEST_F(LiquifyWindow, SoftSelectionEdgesFadeTheDeformation) {
    const std::uint64_t id = add_layer_document(test_pixels(60, 40));
    const PixelBuffer before = layer(id).pixels();
    // Fully selected left, half selected middle, unselected right.
    PixelBuffer coverage(60, 40, PixelFormat::gray8());
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            // Three bands of 20 columns: column 19 has coverage 255, column 20 has 128 and column
            // 40 has 0.
            coverage.pixel(x, y)[0] = static_cast<std::uint8_t>(x < 20 ? 255 : x < 40 ? 128 : 0);
        }
    }
    window.active_canvas()->set_selection_from_coverage(QRect(0, 0, 60, 40), coverage);
    std::optional<LiquifyMesh> mesh;
    liquify([&](QDialog& dialog) {
        QWidget& canvas = preview_of(dialog);
        const PreviewMap map = preview_map(canvas, {60, 40});
        // From about column 3 to column 57, so the warp passes through all three bands.
        const std::vector<QPoint> points{map.at(0.05, 0.5), map.at(0.95, 0.5)};
        drag(canvas, points);
        mesh.emplace(60, 40, 129);
        expect_drag(*mesh, map, points, LiquifyTool::warp, 50.0);
        press_button_box(dialog, QDialogButtonBox::Ok);
    });
    ASSERT_TRUE(mesh);
    // The deformation of the whole layer without any selection, the reference for what full
    // coverage must give.
    const PixelBuffer full = *mesh->render(before);
    const PixelBuffer& after = layer(id).pixels();
    const auto same = [](const PixelBuffer& a, const PixelBuffer& b, int x, int y) {
        return std::equal(a.pixel(x, y), a.pixel(x, y) + 4, b.pixel(x, y));
    };
    int faded = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            if (x < 20) {
                // Full coverage gives the rendered pixel exactly, and zero coverage below gives
                // the saved one exactly; blending must not round either of them off by one.
                ASSERT_TRUE(same(after, full, x, y)) << x << "," << y;
            } else if (x >= 40) {
                ASSERT_TRUE(same(after, before, x, y)) << x << "," << y;
            } else if (!same(after, full, x, y) && !same(after, before, x, y)) {
                ++faded;
            }
        }
    }
    EXPECT_GT(faded, 0);
}

}  // namespace
}  // namespace velmor::ui
