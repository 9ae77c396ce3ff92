// The Paint Bucket, Zoom, Hand, Rotate View and Ruler groups in the options
// bar of the real window: the controls each tool shows and their enabling,
// what edits do to the canvas and the preferences file, the view angle field
// against the canvas's view, and the ruler readout of a line on the canvas.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <optional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "support/options_bar_window.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/ruler_measurement.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/session/document_session.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

// Compares the places where one tool option lives: the control in the bar, the active canvas and,
// for stored options, the settings bytes. A test opens a document, chooses a tool so that its
// controls show, changes one place and reads the others. Bucket values put straight on the canvas
// reach the bar through refresh_options_bar, while a new view angle or ruler line shows there
// without such a call. The wait defined here outlasts the delay before bucket edits are written,
// so it has to stand between those edits and a look at the file.
constexpr int kPastDebounceMs = 400;

// The shown controls of the bar in order: labels by their text, actions' buttons by the action's name.
QStringList shown(test::OptionsBarWindow& w) {
    QStringList names;
    // The registrations give the row its order, so a control registered in another place fails the
    // row checks even when the right set is shown. isHidden asks about the widget's own state, not
    // whether its parents are on screen.
    for (const OptionsBar::Registration& entry : w.bar().registrations()) {
        if (entry.widget->isHidden()) {
            continue;
        }
        const QString name = entry.widget->objectName();
        // Captions have no object name and are told apart by their text. A ruler readout is a
        // QLabel too, but it has a name and falls through to the last branch, so its changing text
        // stays out of the row.
        if (auto* label = qobject_cast<QLabel*>(entry.widget); label != nullptr && name.isEmpty()) {
            names.append(QStringLiteral("label:") + label->text());
        } else if (name == u"optionSeparator") {
            names.append(QStringLiteral("|"));
        } else if (auto* button = qobject_cast<QToolButton*>(entry.widget);
                   button != nullptr && button->defaultAction() != nullptr && name.isEmpty()) {
            // A button without a name of its own is known by its action: the zoom mode buttons
            // appear as zoomInModeAction and zoomOutModeAction. A tool button that has a name is
            // listed by that name below.
            names.append(button->defaultAction()->objectName());
        } else {
            names.append(name);
        }
    }
    return names;
}

// Whether the control a person would use is enabled; an action's button by its action.
bool usable(test::OptionsBarWindow& w, const QString& name) {
    // The action is asked first because the zoom modes are listed by action name, and a widget
    // search for such a name would find nothing.
    if (QAction* found = w.action(name.toUtf8().constData())) {
        return found->isEnabled();
    }
    auto* widget = w.control<QWidget>(name.toUtf8().constData());
    // A name that matches nothing gives false, just like a disabled control. A negative check
    // therefore says little alone; the enabling test asks for the same names again with a document
    // open, where they must give true.
    return widget != nullptr && widget->isEnabled();
}

using BarWindow = test::OptionsBarWindow;

// The rows below use the notation of shown(): "label:" and the text for an unnamed caption, "|"
// for a separator, otherwise the object name of the widget or of its action. Renaming an object or
// rewording a caption in the bar means changing these lists as well.
const QStringList kFillRow = {"label:Opacity",
                              "fillOpacitySpin",
                              "fillOpacitySlider",
                              "label:Soft",
                              "fillSoftnessSpin",
                              "fillSoftnessSlider",
                              "|",
                              "label:Tolerance",
                              "fillToleranceSpin",
                              "|",
                              "fillContiguousCheck"};
const QStringList kZoomRow = {
    "zoomInModeAction",    "zoomOutModeAction",   "|", "zoomScrubbyCheck", "|", "zoomActualPixelsButton",
    "zoomFitScreenButton", "zoomFillScreenButton"};
// The same three buttons that end the Zoom row, without a separator before them: with nothing
// shown in front, a separator would lead the row.
const QStringList kHandRow = {"zoomActualPixelsButton", "zoomFitScreenButton", "zoomFillScreenButton"};
const QStringList kRotateRow = {"label:Rotation Angle", "rotateViewAngleSpin", "rotateViewResetButton"};
// The captions and the readouts are both labels; the caption "X" is found by its text and the
// readout beside it by its name, whatever the readout shows at the moment.
const QStringList kRulerRow = {"label:X",
                               "rulerReadoutX",
                               "label:Y",
                               "rulerReadoutY",
                               "label:W",
                               "rulerReadoutW",
                               "label:H",
                               "rulerReadoutH",
                               "label:A",
                               "rulerReadoutA",
                               "label:L1",
                               "rulerReadoutL1",
                               "label:L2",
                               "rulerReadoutL2",
                               "|",
                               "rulerStraightenLayerButton",
                               "rulerStraightenImageButton",
                               "rulerClearButton"};

// Goes through the five tools in one window, so a control left over from the tool before would
// appear in the next row and fail the comparison.
TEST(ViewAndFillOptions, EachToolShowsItsControlsInOrder) {
    BarWindow w;
    w.harness.add_blank_document(40, 30);
    const struct {
        CanvasTool tool;
        const QStringList& row;
    } cases[] = {
        {CanvasTool::Fill, kFillRow},         {CanvasTool::Zoom, kZoomRow},   {CanvasTool::Hand, kHandRow},
        {CanvasTool::RotateView, kRotateRow}, {CanvasTool::Ruler, kRulerRow},
    };
    for (const auto& c : cases) {
        w.choose(c.tool);
        EXPECT_EQ(shown(w), c.row) << static_cast<int>(c.tool);
    }
    // Leaving for a tool outside the table must hide the groups again. One control stands for each
    // of Fill, Zoom, Rotate View and Ruler; the Hand row has no control that Zoom lacks.
    w.choose(CanvasTool::Brush);
    for (const char* name : {"fillOpacitySpin", "zoomScrubbyCheck", "rotateViewAngleSpin", "rulerReadoutX"}) {
        EXPECT_FALSE(shown(w).contains(QLatin1String(name))) << name;
    }
}

TEST(ViewAndFillOptions, EnablingWithoutADocumentAndUnderTheEditLock) {
    BarWindow w;
    const QStringList view = {"zoomInModeAction",       "zoomOutModeAction",   "zoomScrubbyCheck",
                              "zoomActualPixelsButton", "zoomFitScreenButton", "zoomFillScreenButton"};
    // No document is open yet. The tool can be chosen all the same and its controls are present,
    // but there is no canvas for them to act on, so they must be disabled.
    w.choose(CanvasTool::Zoom);
    for (const QString& name : view) {
        EXPECT_FALSE(usable(w, name)) << name.toStdString();
    }
    w.choose(CanvasTool::Fill);
    EXPECT_FALSE(usable(w, QStringLiteral("fillOpacitySpin")));

    w.harness.add_blank_document(40, 30);
    const struct {
        CanvasTool tool;
        QStringList names;
        // True for the controls that change how the document is looked at, false for those that
        // set up an edit of its pixels.
        bool usable_when_locked;
    } cases[] = {
        {CanvasTool::Zoom, view, true},
        {CanvasTool::RotateView, {"rotateViewAngleSpin", "rotateViewResetButton"}, true},
        {CanvasTool::Fill, {"fillOpacitySpin", "fillOpacitySlider", "fillToleranceSpin", "fillContiguousCheck"}, false},
    };
    for (const auto& c : cases) {
        w.choose(c.tool);
        for (const QString& name : c.names) {
            EXPECT_TRUE(usable(w, name)) << name.toStdString();
        }
        {
            // The lock lasts as long as this object, so the inner braces decide which checks run
            // under it. Moving the object out of them would leave the following tools locked as
            // well.
            const MainWindow::PreviewDialogEditLock lock = w.window().lock_preview_dialog_edits();
            refresh_options_bar(w.window());
            for (const QString& name : c.names) {
                EXPECT_EQ(usable(w, name), c.usable_when_locked) << "locked " << name.toStdString();
            }
        }
        // Enabling is worked out anew once the lock has ended, so the next tool's unlocked check
        // does not start from the locked state.
        refresh_options_bar(w.window());
    }
}

TEST(ViewAndFillOptions, BucketEditsReachTheCanvasAndThePreferences) {
    BarWindow w;
    w.harness.add_blank_document(40, 30);
    w.choose(CanvasTool::Fill);
    auto* opacity = w.control<QSpinBox>("fillOpacitySpin");
    auto* opacity_slider = w.control<QSlider>("fillOpacitySlider");
    ASSERT_NE(opacity, nullptr);
    ASSERT_NE(opacity_slider, nullptr);
    // No settings were handed to this window, so these are the start values: opacity 100,
    // tolerance 32 and contiguous on. The edits below move away from them, which makes a value
    // that was not passed on visible.
    EXPECT_EQ(opacity->value(), 100);
    EXPECT_EQ(w.control<QSpinBox>("fillToleranceSpin")->value(), 32);
    EXPECT_TRUE(w.control<QCheckBox>("fillContiguousCheck")->isChecked());

    // setValue sends the slider's change signal as a drag would. The spin box and the canvas must
    // both follow: the box is compared by its text, so the percent suffix is covered too.
    opacity_slider->setValue(37);
    EXPECT_EQ(opacity->text(), QStringLiteral("37") + percent_suffix());
    EXPECT_EQ(w.canvas().fill_opacity(), 37);
    // The opposite direction to the opacity check: the number is typed into the spin box, and the
    // slider has to follow it to 12.
    BarWindow::type_into(w.control<QSpinBox>("fillSoftnessSpin"), QStringLiteral("12"));
    EXPECT_EQ(w.canvas().fill_softness(), 12);
    EXPECT_EQ(w.control<QSlider>("fillSoftnessSlider")->value(), 12);
    BarWindow::type_into(w.control<QSpinBox>("fillToleranceSpin"), QStringLiteral("90"));
    EXPECT_EQ(w.canvas().fill_tolerance(), 90);
    BarWindow::click(w.control<QCheckBox>("fillContiguousCheck"));
    EXPECT_FALSE(w.canvas().fill_contiguous());
    // One wait serves the four edits above, since they were made back to back and the file is
    // first read afterwards.
    QTest::qWait(kPastDebounceMs);
    const QByteArray bytes = w.harness.settings_bytes();
    // The line end belongs to the searched text: without it "fillOpacity=37" would also be found
    // in a line that holds 370.
    for (const char* line : {"fillOpacity=37\n", "fillSoftness=12\n", "fillTolerance=90\n", "fillContiguous=false\n"}) {
        EXPECT_TRUE(bytes.contains(line)) << line << "\n" << bytes.toStdString();
    }

    // The canvas changed behind the bar shows at the next refresh.
    w.canvas().set_fill_opacity(64);
    refresh_options_bar(w.window());
    EXPECT_EQ(opacity->value(), 64);
    EXPECT_EQ(opacity_slider->value(), 64);
}

TEST(ViewAndFillOptions, StoredBucketAndZoomKeysAreReadByTheirRules) {
    const struct {
        // QVariant lets one table hold numbers and text, because a settings file may contain
        // either under the same key.
        QVariant opacity, tolerance, contiguous, scrubby;
        int opacity_read, tolerance_read;
        bool contiguous_read, scrubby_read;
    } cases[] = {
        {150, 300, "false", "true", 100, 255, false, true},
        {"x", -4, "maybe", "0", 100, 0, true, false},
        {45, 7, "1", "yes", 45, 7, true, false},
    };
    // Numbers out of range go to the nearer limit: opacity 150 becomes 100, tolerance 300 becomes
    // 255 and -4 becomes 0. Text that is no number, "x", gives the start value 100. For the flags
    // "false" and "0" read as off, "true" and "1" as on; "maybe" leaves contiguous on, as it is in
    // a fresh window, and "yes" does not switch scrubby zoom on.
    for (const auto& c : cases) {
        BarWindow w([&c](QSettings& settings) {
            settings.setValue("tools/fillOpacity", c.opacity);
            settings.setValue("tools/fillTolerance", c.tolerance);
            settings.setValue("tools/fillContiguous", c.contiguous);
            settings.setValue("tools/zoomScrubby", c.scrubby);
        });
        w.harness.add_blank_document(40, 30);
        // The canvas is checked before a tool is chosen: the stored values must arrive with the
        // document and not wait until the bar shows the matching controls.
        EXPECT_EQ(w.canvas().fill_opacity(), c.opacity_read) << c.opacity.toString().toStdString();
        EXPECT_EQ(w.canvas().fill_tolerance(), c.tolerance_read);
        EXPECT_EQ(w.canvas().fill_contiguous(), c.contiguous_read) << c.contiguous.toString().toStdString();
        EXPECT_EQ(w.canvas().zoom_scrubby(), c.scrubby_read) << c.scrubby.toString().toStdString();
        w.choose(CanvasTool::Fill);
        EXPECT_EQ(w.control<QSpinBox>("fillToleranceSpin")->value(), c.tolerance_read);
        EXPECT_EQ(w.control<QSlider>("fillOpacitySlider")->value(), c.opacity_read);
        w.choose(CanvasTool::Zoom);
        EXPECT_EQ(w.control<QCheckBox>("zoomScrubbyCheck")->isChecked(), c.scrubby_read);
    }
}

TEST(ViewAndFillOptions, ZoomModesAndScrubbyZoomFollowTheWindowAcrossDocuments) {
    BarWindow w;
    // With no document open the scrubby check box is disabled. A mouse click would have no effect
    // on it, whereas setChecked still changes it and sends its signal, which is why the test uses
    // that here.
    w.choose(CanvasTool::Zoom);
    // Without a document only the window's value changes.
    w.control<QCheckBox>("zoomScrubbyCheck")->setChecked(true);
    EXPECT_TRUE(w.bar().zoom_settings().scrubby);
    EXPECT_FALSE(w.harness.settings_bytes().contains("zoomScrubby"));

    w.harness.add_blank_document(40, 30);
    BarWindow::settle();
    // The value set while no canvas existed was kept by the window and is handed to the first
    // canvas that opens.
    EXPECT_TRUE(w.canvas().zoom_scrubby());
    EXPECT_TRUE(w.action("zoomInModeAction")->isChecked());
    w.action("zoomOutModeAction")->trigger();
    EXPECT_TRUE(w.canvas().zoom_tool_zooms_out());
    // Read without a wait: the zoom mode goes into the file as soon as its action runs, unlike the
    // bucket numbers.
    EXPECT_TRUE(w.harness.settings_bytes().contains("zoomToolZoomsOut=true\n"));
    w.action("zoomInModeAction")->trigger();
    EXPECT_FALSE(w.canvas().zoom_tool_zooms_out());
    BarWindow::click(w.control<QCheckBox>("zoomScrubbyCheck"));
    EXPECT_FALSE(w.canvas().zoom_scrubby());
    const QByteArray bytes = w.harness.settings_bytes();
    EXPECT_TRUE(bytes.contains("zoomToolZoomsOut=false\n")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("zoomScrubby=false\n")) << bytes.toStdString();

    // A second document takes the values of the first.
    w.action("zoomOutModeAction")->trigger();
    w.harness.add_blank_document(20, 20, QStringLiteral("Second"));
    BarWindow::settle();
    // canvas() now returns the second document's canvas. Zooming out is the telling value, because
    // a fresh window starts with the zoom-in action checked; a canvas with plain start values
    // would fail here.
    EXPECT_TRUE(w.canvas().zoom_tool_zooms_out());
    EXPECT_FALSE(w.canvas().zoom_scrubby());
}

TEST(ViewAndFillOptions, ABucketClickFillsWithTheBarsValues) {
    BarWindow w;
    // Clearing to 0 also sets alpha to 0, so the layer is fully transparent. The fill then has no
    // colour beneath to mix with, and its opacity can be read directly from the alpha byte.
    PixelBuffer pixels(40, 30, PixelFormat::rgba8());
    pixels.clear(0);
    Document document(40, 30, PixelFormat::rgba8());
    document.add_layer(Layer(document.allocate_layer_id(), "Empty", std::move(pixels)));
    document.set_active_layer(document.layers().back().id());
    w.harness.add_document(std::move(document));
    w.choose(CanvasTool::Fill);
    CanvasWidget& canvas = w.canvas();
    canvas.set_primary_color(QColor(255, 0, 0));
    w.control<QSlider>("fillOpacitySlider")->setValue(50);
    // One widget pixel away from the mapped corner keeps the click off the edge. Which document
    // pixel is hit hardly matters, as the empty layer is one even area and the fill spreads to the
    // pixel read below.
    const QPoint at = canvas.widget_position(QPoint(10, 10)) + QPoint(1, 1);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, at);
    BarWindow::settle();
    const Document& filled = w.window().document();
    const Layer* layer = filled.find_layer(*filled.active_layer_id());
    ASSERT_NE(layer, nullptr);
    const std::uint8_t* pixel = layer->pixels().pixel(10, 10);
    // Red stays at its full 255 because the opacity goes into alpha alone. Half of 255 is 127.5,
    // so the margin of 1 accepts rounding either way.
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[3], 128, 1);
}

TEST(ViewAndFillOptions, ViewButtonsChangeTheViewOfTheCanvas) {
    BarWindow w;
    // The shape matters: very wide and very flat. By plain geometry a 1000 x 600 view would fit it
    // at 1000 / 3000 = 0.33 and fill at 600 / 200 = 3. A document with the view's own proportions
    // would give the same zoom for both buttons.
    w.harness.add_blank_document(3000, 200);
    w.choose(CanvasTool::Hand);
    CanvasWidget& canvas = w.canvas();
    BarWindow::click(w.control<QPushButton>("zoomActualPixelsButton"));
    // Actual pixels means one document pixel on one device pixel, so on a screen with a ratio of 2
    // the view zoom has to be 0.5.
    EXPECT_NEAR(canvas.view_zoom() * canvas.devicePixelRatioF(), 1.0, 1e-9);
    BarWindow::click(w.control<QPushButton>("zoomFitScreenButton"));
    const double fit = canvas.view_zoom();
    EXPECT_LT(fit, 1.0);
    BarWindow::click(w.control<QPushButton>("zoomFillScreenButton"));
    EXPECT_GT(canvas.view_zoom(), fit);
}

TEST(ViewAndFillOptions, TheAngleFieldTurnsTheViewAndFollowsIt) {
    BarWindow w;
    w.harness.add_blank_document(64, 48);
    w.choose(CanvasTool::RotateView);
    CanvasWidget& canvas = w.canvas();
    auto* angle = w.control<QDoubleSpinBox>("rotateViewAngleSpin");
    ASSERT_NE(angle, nullptr);
    EXPECT_EQ(angle->value(), 0.0);

    // -180 and 180 are the same direction, and the canvas keeps it as 180. The view did turn, from
    // 0, so the field is rewritten with the canvas's form of the angle.
    BarWindow::type_into(angle, QStringLiteral("-180"));
    EXPECT_EQ(canvas.view_rotation(), 180.0);
    EXPECT_EQ(angle->text(), QStringLiteral("180.0°"));
    // The view already at 180: nothing turns and the field keeps what was typed.
    BarWindow::type_into(angle, QStringLiteral("-180"));
    EXPECT_EQ(canvas.view_rotation(), 180.0);
    EXPECT_EQ(angle->value(), -180.0);
    // Stepping up from 180 wraps the field; the view stays.
    angle->setValue(180.0);
    // One step above the upper limit goes on at the lower one. The field's number changes but
    // names the same direction, so the canvas has nothing to do.
    QTest::keyClick(angle, Qt::Key_Up);
    EXPECT_EQ(angle->value(), -180.0);
    EXPECT_EQ(canvas.view_rotation(), 180.0);

    BarWindow::type_into(angle, QStringLiteral("45"));
    EXPECT_EQ(canvas.view_rotation(), 45.0);
    // A turn smaller than the field shows leaves it alone.
    canvas.set_view_rotation(45.03);
    // The field shows one decimal, and 45.03 would still read 45.0, so its value must not pick up
    // the hidden 0.03. The turn to -30 that follows is large enough to show, and arrives without a
    // refresh.
    EXPECT_EQ(angle->value(), 45.0);
    canvas.set_view_rotation(-30.0);
    EXPECT_EQ(angle->value(), -30.0);
    BarWindow::click(w.control<QPushButton>("rotateViewResetButton"));
    EXPECT_EQ(canvas.view_rotation(), 0.0);
    EXPECT_EQ(angle->text(), QStringLiteral("0.0°"));

    // Each document shows its own angle; none is stored.
    canvas.set_view_rotation(90.0);
    w.harness.add_blank_document(20, 20, QStringLiteral("Second"));
    BarWindow::settle();
    EXPECT_EQ(angle->value(), 0.0);
    EXPECT_FALSE(w.harness.settings_bytes().contains("rotate"));
}

TEST(RulerOptions, WithoutALineTheReadoutIsEmptyAndTheButtonsDisabled) {
    BarWindow w;
    w.harness.add_blank_document(200, 100);
    w.choose(CanvasTool::Ruler);
    for (const char* name : {"rulerReadoutX", "rulerReadoutY", "rulerReadoutW", "rulerReadoutH", "rulerReadoutA",
                             "rulerReadoutL1", "rulerReadoutL2"}) {
        EXPECT_TRUE(w.control<QLabel>(name)->text().isEmpty()) << name;
    }
    for (const char* name : {"rulerStraightenLayerButton", "rulerStraightenImageButton", "rulerClearButton"}) {
        EXPECT_FALSE(w.control<QPushButton>(name)->isEnabled()) << name;
    }
    // %ALT% is a placeholder in the tooltip's text that has to be replaced by the key's name
    // before anyone sees it. The second check stops at the bracket, so it does not depend on how
    // the key is called.
    const QString alt_tip = w.control<QLabel>("rulerReadoutL2")->toolTip();
    EXPECT_FALSE(alt_tip.contains(QStringLiteral("%ALT%"))) << alt_tip.toStdString();
    EXPECT_TRUE(alt_tip.startsWith(QStringLiteral("Length of the second leg ("))) << alt_tip.toStdString();
}

TEST(RulerOptions, ALineShowsItsMeasuresUntilCleared) {
    BarWindow w;
    w.harness.add_blank_document(200, 100);
    w.choose(CanvasTool::Ruler);
    CanvasWidget& canvas = w.canvas();
    // From (10, 20) to (40, 60) the line runs 30 across and 40 down, a 3-4-5 triangle with a
    // length of 50. The angle is atan(40 / 30) = 53.1 degrees, negative because y grows downwards
    // and the line falls to the right. The third point is absent, so there is no second leg.
    canvas.set_ruler_line(RulerLine{QPointF(10, 20), QPointF(40, 60), std::nullopt});
    const struct {
        const char* name;
        const char* text;
    } expected[] = {
        {"rulerReadoutX", "10"}, {"rulerReadoutY", "20"},    {"rulerReadoutW", "30"},
        {"rulerReadoutH", "40"}, {"rulerReadoutL1", "50.0"}, {"rulerReadoutL2", ""},
    };
    for (const auto& e : expected) {
        const QString text = w.control<QLabel>(e.name)->text();
        // The unit follows the number; a line without a second leg leaves L2 empty.
        EXPECT_TRUE(*e.text == '\0' ? text.isEmpty() : text.startsWith(QLatin1String(e.text)))
            << e.name << " " << text.toStdString();
    }
    EXPECT_TRUE(w.control<QLabel>("rulerReadoutA")->text().startsWith(QStringLiteral("-53.1")))
        << w.control<QLabel>("rulerReadoutA")->text().toStdString();
    auto* clear = w.control<QPushButton>("rulerClearButton");
    EXPECT_TRUE(clear->isEnabled());
    {
        // The edit lock leaves Clear usable.
        const MainWindow::PreviewDialogEditLock lock = w.window().lock_preview_dialog_edits();
        w.window().refresh_ruler_readout();
        EXPECT_TRUE(clear->isEnabled());
        // Straightening changes the document and is blocked by the lock; Clear just removes the
        // line from the canvas.
        EXPECT_FALSE(w.control<QPushButton>("rulerStraightenImageButton")->isEnabled());
    }
    // The lock has ended at the brace above; this refresh brings the buttons back to their
    // unlocked state before Clear is clicked.
    w.window().refresh_ruler_readout();
    BarWindow::click(clear);
    EXPECT_FALSE(canvas.ruler_line().has_value());
    EXPECT_TRUE(w.control<QLabel>("rulerReadoutX")->text().isEmpty());
    EXPECT_FALSE(clear->isEnabled());
}

TEST(RulerOptions, StraightenImageAndLayerLevelTheLineAndClearIt) {
    BarWindow w;
    Document document(200, 100, PixelFormat::rgba8());
    PixelBuffer pixels(40, 20, PixelFormat::rgba8());
    pixels.clear(255);
    Layer layer(document.allocate_layer_id(), "Layer", std::move(pixels));
    // The 40 x 20 layer at (80, 40) has its centre at (100, 50), the middle of the document. The
    // check after the turn relies on that centre.
    layer.set_bounds(Rect{80, 40, 40, 20});
    // The id is read before the layer is moved into the document, after which this variable no
    // longer holds it.
    const std::uint64_t id = layer.id();
    document.layers().push_back(std::move(layer));
    document.set_active_layer(id);
    DocumentSession& session = w.harness.add_document(std::move(document));
    w.choose(CanvasTool::Ruler);
    CanvasWidget& canvas = w.canvas();
    test::StatusMessages messages(w.window().statusBar());
    // The command is called directly, because without a line the buttons are disabled and could
    // not be clicked. It has to answer with a message; the level line below gets another one.
    w.window().straighten_with_ruler(true);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Draw a line with the Ruler first")));
    canvas.set_ruler_line(RulerLine{QPointF(0, 0), QPointF(100, 0), std::nullopt});
    w.window().straighten_with_ruler(false);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("The line is already straight")));

    // A line falling to the right is levelled by a counterclockwise turn.
    const RulerLine tilted{QPointF(0, 0), QPointF(100, 5), std::nullopt};
    canvas.set_ruler_line(tilted);
    auto* layer_button = w.control<QPushButton>("rulerStraightenLayerButton");
    auto* image_button = w.control<QPushButton>("rulerStraightenImageButton");
    ASSERT_TRUE(layer_button->isEnabled());
    // A layer whose position is locked disables Straighten Layer only.
    session.document.find_layer(id)->set_lock_flags(kLayerLockPosition);
    // The flags were set on the document directly, past the window, so the buttons are refreshed
    // by hand before they are read.
    w.window().refresh_ruler_readout();
    EXPECT_FALSE(layer_button->isEnabled());
    EXPECT_TRUE(image_button->isEnabled());
    session.document.find_layer(id)->set_lock_flags(0);
    w.window().refresh_ruler_readout();

    // Taken just before the click, so that the comparison shows exactly one new undo step for the
    // whole operation.
    const std::size_t before = session.history.undo_states.size();
    BarWindow::click(layer_button);
    EXPECT_EQ(session.history.undo_states.size(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Straighten Layer"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Straightened layer 2.86 degrees counterclockwise")));
    EXPECT_FALSE(canvas.ruler_line().has_value());
    // Turning 40 x 20 by 2.86 degrees needs a height of about 40 * 0.050 + 20 * 0.999 = 22. The
    // layer turns about its middle, so the centre stays at 100 apart from rounding to whole
    // pixels.
    const Rect turned = session.document.find_layer(id)->bounds();
    EXPECT_GT(turned.height, 20);  // a turned 40 x 20 box needs more room
    EXPECT_NEAR(turned.x + turned.width / 2.0, 100.0, 1.0);

    // Straightening the layer cleared the line, so it has to be drawn again before the image
    // button can be used.
    canvas.set_ruler_line(tilted);
    BarWindow::click(image_button);
    // The expected size is worked out from the original 200 x 100, written as numbers because the
    // document has already been cropped at this point.
    const Rect kept = ruler_straighten_crop(200, 100, ruler_straighten_degrees(tilted));
    EXPECT_EQ(w.window().document().width(), kept.width);
    EXPECT_EQ(w.window().document().height(), kept.height);
    EXPECT_LT(kept.width, 200);
    EXPECT_EQ(w.window().session().history.current_label, QStringLiteral("Straighten Image"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Straightened image 2.86 degrees counterclockwise")));
    EXPECT_FALSE(w.canvas().ruler_line().has_value());
}

}  // namespace
}  // namespace velmor::ui
