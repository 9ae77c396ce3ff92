// The options bar's Dynamics button in the real window: the popup by clicks,
// its tabs and sliders, Keep Open to the Brush Dynamics and Effects window and
// back, one report per pause, the closing click, the states without a tip,
// and a stroke whose band scatter widens and breaks.

#include <gtest/gtest.h>

#include <QAction>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <algorithm>

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "support/window_harness.h"
#include "ui/brushes/brush_dynamics_button.h"
#include "ui/brushes/brush_dynamics_panel.h"
#include "ui/brushes/brush_stroke_preview.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/brush_tool_window.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/script_stroke.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;
using Section = BrushDynamicsPanel::Section;

// Exercises the Dynamics button, in the main window or alone, together with its popup, its
// settings window and the canvas. An edit in a panel first waits in the button, and after a pause
// dynamics_edited reports the tip id, dynamics, angle and roundness. In the main window the values
// then reach the canvas and, for a stored tip, the library. Tests therefore wait for the signal
// before they read either. DynamicsWindow adds a document and picks the Brush tool before it looks
// up the button, which belongs to the harness's window.
struct DynamicsWindow {
    DynamicsWindow() {
        harness.add_blank_document(32, 32);
        harness.window().activate_tool(CanvasTool::Brush);
        button = harness.window().findChild<BrushDynamicsButton*>(QStringLiteral("brushDynamicsButton"));
    }
    // Clicks as a person would, so the click is also subject to the button's own rules. Callers
    // check the result for null before they use the panel.
    [[nodiscard]] BrushDynamicsPanel* open_popup() {
        QTest::mouseClick(button, Qt::LeftButton);
        return button->popup_panel();
    }
    // The cursor goes to the corner first. A popup that closes while the cursor is over the button
    // makes the button ignore clicks for a short time, which would spoil a later open_popup().
    void close_popup_away_from_the_button() {
        QCursor::setPos(QPoint(0, 0));
        button->popup()->close();
        QCoreApplication::processEvents();
    }
    WindowHarness harness;
    BrushDynamicsButton* button = nullptr;
};

template <typename T>
T* child(const QWidget& parent, const char* name) {
    // The check is EXPECT because the function returns a value. It prints the name, so a missing
    // child can be told apart from others before the caller uses the null pointer.
    T* found = parent.findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// A disc coverage image (white covers) in a clear margin.
QImage disc_image(int side) {
    // Two extra pixels leave a margin of one on each side, so a side of 24 gives an image of 26 by
    // 26.
    QImage image(side + 2, side + 2, QImage::Format_Grayscale8);
    // A new QImage is not cleared, and the margin has to be 0 to count as uncovered.
    image.fill(0);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(1, 1, side, side));
    return image;
}

TEST(BrushDynamicsButton, ThePopupEditsTheRoundTipAndKeepOpenMovesItIntoTheWindow) {
    DynamicsWindow w;
    ASSERT_NE(w.button, nullptr);
    EXPECT_TRUE(w.button->isVisible());
    EXPECT_TRUE(w.button->isEnabled());
    EXPECT_EQ(w.button->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(w.button->text(), "Dynamics");
    // No tip has been chosen yet, so the built-in round one is active, and its tooltip says that
    // changes last for this session only.
    EXPECT_EQ(w.button->active_tip_id(), builtin_round_brush_tip_id());
    EXPECT_EQ(w.button->toolTip(),
              "Brush dynamics and effects for the Round brush (this session only; resets on the next launch)");

    BrushDynamicsPanel* panel = w.open_popup();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(w.button->isChecked());
    QFrame* popup = w.button->popup();
    EXPECT_EQ(popup->objectName(), "brushDynamicsPopup");
    const QRect area = w.button->screen()->availableGeometry();
    // The expected size comes from the same function the popup size test checks with fixed
    // numbers, so this holds on a screen of any size.
    EXPECT_EQ(popup->size(), brush_dynamics_popup_size(panel->sizeHint().width(), popup->frameWidth(), area));
    EXPECT_LE(popup->width(), area.width());
    // Under the button: the screen has room below it.
    EXPECT_GE(popup->y(), w.button->mapToGlobal(QPoint(0, w.button->height())).y());
    // The built-in round tip previews with its generated substitute.
    EXPECT_EQ(panel->stroke_preview().tip(), procedural_brush_preview_tip(false));

    // The section is changed from its start value so that the test can see it carried over into
    // the settings window later.
    QTest::mouseClick(child<QPushButton>(*panel, "dynamicsTabScattering"), Qt::LeftButton);
    EXPECT_EQ(panel->current_section(), Section::Scattering);
    // The spy stays in place for the rest of the test, and the edit made in the settings window is
    // awaited through it as well.
    QSignalSpy edited(w.button, &BrushDynamicsButton::dynamics_edited);
    // The controls work in percent and the dynamics in fractions, so 200 arrives at the canvas as
    // 2.0.
    child<QSlider>(*panel, "dynamicsScatterSpinSlider")->setValue(200);
    ASSERT_TRUE(edited.wait(2000));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), builtin_round_brush_tip_id());
    CanvasWidget* canvas = w.harness.window().active_canvas();
    EXPECT_DOUBLE_EQ(canvas->brush_dynamics().scatter, 2.0);
    EXPECT_TRUE(w.button->property("dynamicsActive").toBool());

    // The size is copied now because Keep Open does away with the popup, and the window's size is
    // compared with it below.
    const QSize popup_size = popup->size();
    QTest::mouseClick(child<QPushButton>(*popup, "brushDynamicsKeepOpenButton"), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.button->popup(), nullptr);
    BrushToolWindow* window = w.button->settings_window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), "brushSettingsWindow");
    EXPECT_TRUE(window->isVisible());
    // The window takes over the popup's size, with each dimension raised to the window's minimum
    // where the popup was smaller.
    EXPECT_EQ(window->size(), popup_size.expandedTo(window->minimumSizeHint()));
    EXPECT_TRUE(w.harness.setting("brushes/settingsWindowOpen").toBool());
    BrushDynamicsPanel* window_panel = w.button->window_panel();
    ASSERT_NE(window_panel, nullptr);
    EXPECT_EQ(window_panel->current_section(), Section::Scattering);
    EXPECT_EQ(child<QSpinBox>(*window_panel, "dynamicsScatterSpin")->value(), 200);
    // The button counts as checked while either the popup or the settings window is open.
    EXPECT_TRUE(w.button->isChecked());

    // A click raises the window and opens no popup.
    QTest::mouseClick(w.button, Qt::LeftButton);
    EXPECT_EQ(w.button->popup(), nullptr);
    EXPECT_TRUE(w.button->isChecked());

    // Edits in the window feed the same tip.
    child<QSpinBox>(*window_panel, "dynamicsScatterSpin")->setValue(350);
    // Waits for the second report, since the canvas gets the value only after the pause.
    ASSERT_TRUE(edited.wait(2000));
    EXPECT_DOUBLE_EQ(canvas->brush_dynamics().scatter, 3.5);

    // A change of size is stored at once, without waiting for the window to close.
    window->resize(window->size() + QSize(30, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.harness.setting("brushes/settingsWindowSize").toSize(), window->size());
    // Dismissing the window itself clears the open setting. Closing the whole program keeps it, as
    // a later test shows.
    window->reject();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(w.harness.setting("brushes/settingsWindowOpen").toBool());
    EXPECT_FALSE(w.button->isChecked());
    // And back: the popup again, showing the tip's values.
    panel = w.open_popup();
    ASSERT_NE(panel, nullptr);
    // The value set in the window, 350, shows in a newly opened popup, so both panels work on the
    // same tip values.
    EXPECT_EQ(child<QSpinBox>(*panel, "dynamicsScatterSpin")->value(), 350);
    w.close_popup_away_from_the_button();
    EXPECT_FALSE(w.button->isChecked());
}

TEST(BrushDynamicsButton, ASliderDragReportsOnceAfterThePause) {
    DynamicsWindow w;
    BrushDynamicsPanel* panel = w.open_popup();
    ASSERT_NE(panel, nullptr);
    QSlider* slider = child<QSlider>(*panel, "dynamicsSizeJitterSpinSlider");
    QSignalSpy edited(w.button, &BrushDynamicsButton::dynamics_edited);
    QElapsedTimer since_last;
    // The 20 steps take about a second, far longer than the pause, while each gap of 50 ms is
    // shorter. A report stays away only if every change starts the pause again.
    for (int step = 1; step <= 20; ++step) {
        // Restarted before each change, so after the loop it measures from the last one and
        // includes that step's 50 ms wait.
        since_last.start();
        slider->setValue(step * 4);
        EXPECT_TRUE(w.button->edit_pending());
        QTest::qWait(50);
    }
    EXPECT_EQ(edited.count(), 0);
    ASSERT_TRUE(edited.wait(2000));
    // About 200 ms: a coarse timer may fire up to 5% early.
    EXPECT_GE(since_last.elapsed(), 185);
    EXPECT_LT(since_last.elapsed(), 1000);
    EXPECT_EQ(edited.count(), 1);
    // The single report carries the last value: 20 * 4 = 80 percent, which is 0.8.
    EXPECT_DOUBLE_EQ(edited.at(0).at(1).value<BrushDynamics>().size_jitter, 0.8);
    // Longer than the pause, so a second report would have arrived by now.
    QTest::qWait(250);
    EXPECT_EQ(edited.count(), 1);
}

TEST(BrushDynamicsButton, AClickRightAfterThePopupClosedOverTheButtonOpensNothing) {
    DynamicsWindow w;
    std::int64_t now = 10'000;
    // The button reads the test's own time through the reference, so only the additions to now
    // move it and the limit can be hit to the millisecond.
    w.button->set_clock([&now] { return now; });
    // At 299 ms the click is still taken as the one that closed the popup. From 300 ms on it opens
    // a new one.
    for (const auto& [delay, opens] : {std::pair{299, false}, std::pair{300, true}}) {
        ASSERT_NE(w.open_popup(), nullptr);
        // The short block applies to a popup that closes with the cursor over the button, so the
        // cursor is placed there first.
        QCursor::setPos(w.button->mapToGlobal(w.button->rect().center()));
        w.button->popup()->close();
        QCoreApplication::processEvents();
        ASSERT_EQ(w.button->popup(), nullptr);
        now += delay;
        QTest::mouseClick(w.button, Qt::LeftButton);
        EXPECT_EQ(w.button->popup() != nullptr, opens) << delay;
        EXPECT_EQ(w.button->isChecked(), opens) << delay;
        if (w.button->popup() != nullptr) {
            w.close_popup_away_from_the_button();
        }
        // Moves well past the 300 ms limit so that the next round's opening click is not blocked.
        now += 1000;
    }
    // A click while the popup is open closes it.
    ASSERT_NE(w.open_popup(), nullptr);
    QCursor::setPos(QPoint(0, 0));
    // QTest sends the click to the button itself, wherever the cursor is, so here the button has
    // to close its own popup.
    QTest::mouseClick(w.button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.button->popup(), nullptr);
    EXPECT_FALSE(w.button->isChecked());
}

TEST(BrushDynamicsButton, WithoutATipTheButtonIsDisabledAndTheWindowSaysSo) {
    WindowHarness harness;
    // A second button beside the window's own, which nobody has given a tip. It is declared after
    // the harness, so it is destroyed first and leaves its parent's list of children before the
    // window goes.
    BrushDynamicsButton button(&harness.window());
    EXPECT_FALSE(button.isEnabled());
    // The window can be opened while the button is disabled. It then shows the reason, disables
    // the panel and hides the preview.
    button.open_window(std::nullopt, false);
    BrushToolWindow* window = button.settings_window();
    ASSERT_NE(window, nullptr);
    auto* reason = window->findChild<QLabel*>("brushToolWindowUnavailableLabel");
    EXPECT_EQ(reason->text(), "No brush tip is active.");
    EXPECT_FALSE(reason->isHidden());
    EXPECT_FALSE(button.window_panel()->isEnabled());
    EXPECT_TRUE(button.window_panel()->stroke_preview().isHidden());

    BrushDynamics dynamics;
    // Angle 0 and roundness 100 are the neutral shape. Giving the button a tip also refreshes the
    // window that is already open, which is why the same label pointer is used throughout.
    button.set_round_session(builtin_square_brush_tip_id(), dynamics, 0.0, 100.0);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.toolTip(),
              "Brush dynamics and effects for the Square brush (this session only; resets on the next launch)");
    EXPECT_TRUE(reason->isHidden());
    EXPECT_TRUE(button.window_panel()->isEnabled());
    const BrushStrokePreview& preview = button.window_panel()->stroke_preview();
    EXPECT_EQ(preview.tip(), procedural_brush_preview_tip(true));
    // No spacing was passed in, so this is what the preview uses for a built-in tip.
    EXPECT_DOUBLE_EQ(preview.spacing(), 0.25);
    // A tool that does not fit is a reason of its own and disables the panel even though a tip is
    // active.
    button.set_tool_supported(false, "Brush dynamics and effects apply to the Brush tool.");
    EXPECT_EQ(reason->text(), "Brush dynamics and effects apply to the Brush tool.");
    EXPECT_FALSE(button.window_panel()->isEnabled());
    // The text counts only when the tool is not supported. With true it is not shown and the label
    // hides again.
    button.set_tool_supported(true, "ignored");
    EXPECT_TRUE(reason->isHidden());

    // Angle 0, roundness 100 and no jitter together mean inactive. Each further row moves just one
    // of them, so each alone must switch the mark on.
    const struct {
        double angle;
        double roundness;
        double jitter;
        bool active;
    } cases[] = {{0, 100, 0, false}, {15, 100, 0, true}, {0, 80, 0, true}, {0, 100, 0.2, true}};
    for (const auto& c : cases) {
        BrushDynamics values;
        values.size_jitter = c.jitter;
        button.set_round_session(builtin_round_brush_tip_id(), values, c.angle, c.roundness);
        EXPECT_EQ(button.property("dynamicsActive").toBool(), c.active) << c.angle << " " << c.roundness;
    }

    // A null entry takes the tip away again, and the open window goes back to the reason it showed
    // at first.
    button.set_active_entry(nullptr);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(reason->text(), "No brush tip is active.");
    EXPECT_TRUE(button.window_panel()->stroke_preview().isHidden());
}

TEST(BrushDynamicsButton, BaseShapeChangesReportOnlyWhenAsked) {
    WindowHarness harness;
    BrushDynamicsButton button(&harness.window());
    BrushTipEntry entry;
    entry.id = "stored-tip";
    entry.spacing = 0.4;
    button.set_active_entry(&entry);
    EXPECT_EQ(button.toolTip(), "Brush dynamics and effects for the active brush tip");
    QSignalSpy edited(&button, &BrushDynamicsButton::dynamics_edited);
    // The last argument says whether to report. With false the shape is stored without a signal,
    // and set_base_angle is silent as well.
    button.set_base_shape(30.0, 70.0, false);
    button.set_base_angle(40.0);
    // Longer than the pause, so a report that had been started would have been counted.
    QTest::qWait(300);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_DOUBLE_EQ(button.base_angle(), 40.0);
    button.set_base_shape(45.0, 60.0, true);
    ASSERT_TRUE(edited.wait(2000));
    EXPECT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), "stored-tip");
    // Arguments 2 and 3 of the signal are the angle and the roundness, after the tip id and the
    // dynamics.
    EXPECT_DOUBLE_EQ(edited.at(0).at(2).toDouble(), 45.0);
    EXPECT_DOUBLE_EQ(edited.at(0).at(3).toDouble(), 60.0);

    // The owner's echo with equal values reloads no panel.
    button.open_popup();
    ASSERT_NE(button.popup_panel(), nullptr);
    BrushStrokePreview& preview = button.popup_panel()->stroke_preview();
    // Opening the popup may itself start a preview rebuild. It has to be finished first, or the
    // check after the echo could not tell whose rebuild is pending.
    QTRY_VERIFY(!preview.rebuild_pending());
    // The entry now holds exactly the values just reported, as an owner would send them back after
    // storing them.
    entry.base_angle = 45.0;
    entry.base_roundness = 60.0;
    button.set_active_entry(&entry);
    EXPECT_FALSE(preview.rebuild_pending());
    button.popup()->close();
    QCoreApplication::processEvents();

    // While an edit waits, the owner's older entry changes nothing.
    entry.base_angle = 0.0;
    // The entry goes back to the neutral shape and has no scatter, so it conflicts with both the
    // stored angle and the waiting edit.
    entry.base_roundness = 100.0;
    button.open_popup();
    ASSERT_NE(button.popup_panel(), nullptr);
    child<QSpinBox>(*button.popup_panel(), "dynamicsScatterSpin")->setValue(150);
    ASSERT_TRUE(button.edit_pending());
    // Nothing waits between the edit and this call, so the edit is still pending. Taking the entry
    // over would lose the scatter of 1.5 and set the angle back to 0.
    button.set_active_entry(&entry);
    EXPECT_DOUBLE_EQ(button.current_dynamics().scatter, 1.5);
    EXPECT_DOUBLE_EQ(button.base_angle(), 45.0);
}

TEST(BrushDynamicsButton, PopupSizeFollowsTheScreen) {
    const struct {
        int hint;
        int frame;
        std::optional<QRect> area;
        // The width is the hint plus both frame sides, at least 520 and at most the screen: 700 +
        // 4 = 704, cut to 500 on the narrow screen. The height is 600, or the screen height less
        // 16 if that is smaller, but at least 200: 400 gives 384, 616 still gives 600, and 150
        // gives 200. Without a screen area the size is 520 by 600.
        QSize size;
    } cases[] = {
        {300, 1, QRect(0, 0, 1600, 1000), {520, 600}}, {300, 1, QRect(0, 0, 1600, 150), {520, 200}},
        {400, 2, QRect(0, 0, 1600, 616), {520, 600}},  {700, 2, QRect(0, 0, 1600, 400), {704, 384}},
        {700, 2, QRect(0, 0, 500, 400), {500, 384}},   {300, 1, std::nullopt, {520, 600}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(brush_dynamics_popup_size(c.hint, c.frame, c.area), c.size) << c.hint;
    }
}

// Rows holding dark paint, and whether the centre row has gaps between its first and last dark pixel.
struct Band {
    int rows = 0;
    int centre_gaps = 0;
};

Band band_of(const PixelBuffer& pixels, int centre) {
    Band band;
    for (int y = 0; y < pixels.height(); ++y) {
        bool dark = false;
        // The scan of a row ends at its first dark pixel, since one is enough to count the row.
        // The first channel will do because the strokes are black on white.
        for (int x = 0; x < pixels.width() && !dark; ++x) {
            dark = pixels.pixel(x, y)[0] < 128;
        }
        band.rows += dark ? 1 : 0;
    }
    // Only columns 50 to 150 are searched, well inside a stroke from 30 to 170, so its ends don't
    // count as gaps. The buffer must be more than 150 pixels wide.
    for (int x = 50; x <= 150; ++x) {
        band.centre_gaps += pixels.pixel(x, centre)[0] >= 128 ? 1 : 0;
    }
    return band;
}

TEST(BrushDynamicsButton, RaisingScatterPaintsAWiderBrokenBand) {
    DynamicsWindow w;
    BrushTipLibrary& library = w.harness.window().brush_tip_library();
    const QString disc = library.add_tip("Test Disc", disc_image(24), 0.25, QString());
    ASSERT_FALSE(disc.isEmpty());
    OptionsBar* bar = options_bar_of(w.harness.window());
    ASSERT_NE(bar, nullptr);
    bar->set_active_brush_tip(disc, false, false);
    EXPECT_EQ(w.button->active_tip_id(), disc);
    EXPECT_EQ(w.button->toolTip(), "Brush dynamics and effects for the active brush tip");

    // Each call paints the same line on a new white document, so the two bands don't overlap. The
    // tip and its dynamics are not set here and have to come from the window's current brush.
    const auto stroke = [&w]() {
        Document document(200, 120, PixelFormat::rgba8());
        PixelBuffer pixels(200, 120, PixelFormat::rgba8());
        // Every byte is 255, which makes the layer white and fully opaque.
        std::fill(pixels.data().begin(), pixels.data().end(), 255);
        document.add_pixel_layer("White", pixels);
        document.set_active_layer(document.layers().back().id());
        // The document is moved into the session, so the result is read from session.document and
        // no longer from the local variable.
        DocumentSession& session = w.harness.add_document(std::move(document));
        CanvasWidget& canvas = *session.canvas;
        // Zoom and centring come before the mouse events, because widget_position depends on the
        // view.
        canvas.set_zoom(2.0);
        canvas.center_document_in_view();
        canvas.set_tool(CanvasTool::Brush);
        canvas.set_brush_opacity(100);
        canvas.set_brush_flow(100);
        canvas.set_brush_size(8);
        canvas.set_primary_color(QColor(0, 0, 0));
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.widget_position(QPoint(30, 60)));
        // The pointer moves in steps of 10 pixels, wider than the brush of 8, so a band without
        // gaps shows that the stroke is filled in between the events.
        for (int x = 40; x <= 170; x += 10) {
            QTest::mouseMove(&canvas, canvas.widget_position(QPoint(x, 60)));
        }
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.widget_position(QPoint(170, 60)));
        QCoreApplication::processEvents();
        return band_of(session.document.layers().back().pixels(), 60);
    };
    const Band plain = stroke();
    EXPECT_GT(plain.rows, 4);
    // Without scatter the centre row is unbroken, which makes the gaps counted later the work of
    // the scatter.
    EXPECT_EQ(plain.centre_gaps, 0);

    BrushDynamicsPanel* panel = w.open_popup();
    ASSERT_NE(panel, nullptr);
    // A stored tip previews with its own coverage.
    EXPECT_EQ(panel->stroke_preview().tip(), library.tip(disc));
    EXPECT_FALSE(panel->stroke_preview().isHidden());
    QTest::mouseClick(child<QPushButton>(*panel, "dynamicsTabScattering"), Qt::LeftButton);
    QSignalSpy edited(w.button, &BrushDynamicsButton::dynamics_edited);
    child<QSlider>(*panel, "dynamicsScatterSpinSlider")->setValue(400);
    // The library and its file are read only after the report, since the edit is not passed on
    // before that.
    ASSERT_TRUE(edited.wait(2000));
    w.close_popup_away_from_the_button();
    // The sidecar holds the new dynamics.
    QFile sidecar(library.json_path(disc));
    // The same scatter of 4.0, from 400 percent, is checked in the file and in the library's
    // entry, so neither can lag behind the other.
    ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(sidecar.readAll()).object();
    EXPECT_DOUBLE_EQ(saved.value("dynamics").toObject().value("scatter").toDouble(), 4.0);
    EXPECT_DOUBLE_EQ(library.find_entry(disc)->dynamics.scatter, 4.0);

    const Band scattered = stroke();
    // A margin is used in place of an exact count. Eight rows is one brush diameter, more than
    // soft edges could add.
    EXPECT_GT(scattered.rows, plain.rows + 8);
    EXPECT_GT(scattered.centre_gaps, 0);
}

TEST(BrushDynamicsButton, TheWindowMenuOpensTheWindowAndClosingTheProgramKeepsItOpen) {
    DynamicsWindow w;
    // Starts from another tool so that the menu action has to switch to the Brush itself.
    w.harness.window().activate_tool(CanvasTool::Eraser);
    QAction* action = w.harness.window().findChild<QAction*>("windowBrushSettingsAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "Brush Dynamics and Effects");
    action->trigger();
    // The window may appear only after some events have run, so this polls, testing the pointer
    // before it asks for visibility.
    QTRY_VERIFY(w.button->settings_window() != nullptr && w.button->settings_window()->isVisible());
    EXPECT_EQ(w.harness.window().active_canvas()->tool(), CanvasTool::Brush);
    EXPECT_TRUE(w.harness.setting("brushes/settingsWindowOpen").toBool());
    // Another tool: the window says why it cannot be used.
    w.harness.window().activate_tool(CanvasTool::Eraser);
    // The window stays open when the tool changes. Only its reason changes, and it is empty again
    // once the Brush is back.
    EXPECT_EQ(w.button->settings_window()->unavailable_reason(), "Brush dynamics and effects apply to the Brush tool.");
    w.harness.window().activate_tool(CanvasTool::Brush);
    EXPECT_TRUE(w.button->settings_window()->unavailable_reason().isEmpty());
    EXPECT_TRUE(w.harness.window().close());
    // Closing the program leaves the setting on, unlike dismissing the window, so the next start
    // can bring the window back.
    EXPECT_TRUE(w.harness.setting("brushes/settingsWindowOpen").toBool());
}

TEST(BrushDynamicsButton, NearTheBottomOfTheScreenThePopupOpensAboveTheButton) {
    WindowHarness harness;
    // Without a parent the button is a window of its own, so it can be moved to a chosen place on
    // the screen.
    BrushDynamicsButton button;
    button.set_round_session(builtin_round_brush_tip_id(), BrushDynamics{}, 0.0, 100.0);
    button.resize(40, 24);
    button.show();
    const QRect area = button.screen()->availableGeometry();
    // About 60 pixels remain below the button's top edge, while a popup is at least 200 high, so
    // it cannot fit underneath.
    button.move(area.left() + 100, area.bottom() - 60);
    QCoreApplication::processEvents();
    button.open_popup();
    ASSERT_NE(button.popup(), nullptr);
    const int top = button.mapToGlobal(QPoint(0, 0)).y();
    // The popup must end at the button's top edge, with two pixels of slack, and must not run off
    // the upper end of the screen.
    EXPECT_LE(button.popup()->geometry().bottom(), top + 2);
    EXPECT_GE(button.popup()->geometry().top(), area.top());
    button.popup()->close();
    QCoreApplication::processEvents();
}

TEST(BrushDynamicsButton, ASavedBrushOnABuiltInTipBringsItsDynamics) {
    DynamicsWindow w;
    ScriptStroke stroke;
    stroke.size = 20;
    stroke.tip_id = builtin_square_brush_tip_id();
    stroke.dynamics.size_jitter = 0.3;
    stroke.angle = 20.0;
    stroke.roundness = 50;
    // The stroke names a built-in tip and brings its own jitter, angle and roundness. All of them
    // have to reach the button, and since they differ from the neutral values the button is marked
    // active.
    w.harness.window().activate_automation_brush(stroke);
    EXPECT_EQ(w.button->active_tip_id(), builtin_square_brush_tip_id());
    EXPECT_DOUBLE_EQ(w.button->current_dynamics().size_jitter, 0.3);
    EXPECT_DOUBLE_EQ(w.button->base_angle(), 20.0);
    EXPECT_DOUBLE_EQ(w.button->base_roundness(), 50.0);
    EXPECT_TRUE(w.button->property("dynamicsActive").toBool());
}

TEST(BrushDynamicsButton, TheWindowReopensAtStartWhenItWasLeftOpen) {
    for (const bool left_open : {true, false}) {
        // The setting is written through the harness's callback because the window has to find it
        // while it starts.
        WindowHarness harness(
            [left_open](QSettings& settings) { settings.setValue("brushes/settingsWindowOpen", left_open); });
        auto* button = harness.window().findChild<BrushDynamicsButton*>(QStringLiteral("brushDynamicsButton"));
        ASSERT_NE(button, nullptr);
        // Several rounds of events let a reopening that was queued at start take place. When the
        // setting is off they also give a window that should stay away the chance to appear.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
        // With the setting off the window may not have been created at all, so the pointer is
        // tested first.
        const bool shown = button->settings_window() != nullptr && button->settings_window()->isVisible();
        EXPECT_EQ(shown, left_open);
        if (shown) {
            // No document: the window says why it cannot be used.
            EXPECT_EQ(button->settings_window()->unavailable_reason(),
                      "Open a document to change the brush dynamics and effects.");
        }
    }
}

}  // namespace
}  // namespace velmor::ui
