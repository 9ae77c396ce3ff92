// Scripts that drive the real window through velmor.ui: its size, the panel
// column, the panels, the status bar, the active view, the tool palette,
// form dialogs and window pictures, checked on the widgets afterwards.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>

#include <cmath>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/panels/panel_column.h"
#include "ui/tools/tool_palette_customization.h"
#include "ui/window/main_window_test_access.h"
#include "ui/window/start/home_screen.h"

namespace velmor::ui {
namespace {

// Each test gets its own window with a live script host. A test passes a script body to run, text
// or number, which wait for the run to end and hand back what the script returned. The test then
// compares that with the widgets or settings the script was meant to reach. Members initialise in
// declaration order, so harness has to stay above the two references taken from it.
struct Interface : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    ScriptEngineHost& host = *window.script_engine_host();

    // Runs the body as a function; its result, or "error: " and the message.
    QJsonValue run(const QString& body, bool unattended = true, const QStringList& arguments = {}) {
        // The function wrapper lets a test body use return. The value, or the message of a thrown
        // error, goes through setResult, so a refused call comes back as ordinary text. A syntax
        // error in the body is not caught this way, because the whole source then fails to parse
        // before the try begins.
        const QString source =
            QStringLiteral("try { velmor.setResult((function () { %1 })()); } "
                           "catch (e) { velmor.setResult('error: ' + e.message); }")
                .arg(body);
        ScriptEngineHost::RunOptions options;
        options.name = QStringLiteral("interface");
        options.unattended = unattended;
        options.arguments = arguments;
        host.run_source(source, options);
        QElapsedTimer clock;
        clock.start();
        // The run needs the event loop, so events are pumped here in slices of up to 10 ms until
        // the host reports no current run. After 10 seconds the wait is given up and the result is
        // returned as it stands, which keeps a stuck script from hanging the test.
        while (host.run() != nullptr && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // One more pass delivers events still queued when the run ended, before the result and the
        // widgets are looked at.
        QCoreApplication::processEvents();
        return host.result();
    }
    // Going through QVariant also turns numbers and booleans into text, while a null result
    // becomes an empty string.
    QString text(const QString& body, bool unattended = true) { return run(body, unattended).toVariant().toString(); }
    // A result that is not a number, such as an "error: ..." string, becomes NaN. EXPECT_NEAR
    // fails on NaN, so a refused script cannot pass as 0.
    double number(const QString& body) { return run(body).toDouble(std::nan("")); }

    // The window is resized before the document is added, and events are processed afterwards, so
    // that layout has been handled before a test measures zoom, centre or fit. The returned canvas
    // belongs to the document's session.
    CanvasWidget& add_document(int width = 200, int height = 100, BitDepth depth = BitDepth::u8) {
        window.resize(1200, 800);
        DocumentSession& session = harness.add_document(make_test_document(width, height, depth), "view");
        QCoreApplication::processEvents();
        return *session.canvas;
    }
};

TEST_F(Interface, ZoomAndRotationAreBoundedAndReadBack) {
    CanvasWidget& canvas = add_document();
    struct Case {
        const char* write;
        const char* read;
        double expected;
    };
    // Zoom is in percent and is brought into 0.01 to 12800. Rotation is wrapped into the range
    // above -180 up to and including 180: 540 - 360 = 180, -190 + 360 = 170, and -180 itself reads
    // back as 180.
    const std::vector<Case> cases{
        {"velmor.ui.zoom = 250", "velmor.ui.zoom", 250.0},
        {"velmor.ui.zoom = 1e6", "velmor.ui.zoom", 12800.0},
        {"velmor.ui.zoom = 0.001", "velmor.ui.zoom", 0.01},
        {"velmor.ui.rotation = 540", "velmor.ui.rotation", 180.0},
        {"velmor.ui.rotation = -190", "velmor.ui.rotation", 170.0},
        {"velmor.ui.rotation = -180", "velmor.ui.rotation", 180.0},
        {"velmor.ui.rotation = 0", "velmor.ui.rotation", 0.0},
    };
    for (const Case& each : cases) {
        // The write and the read are separate statements, so the value comes from the view and not
        // from the assignment expression, which in JavaScript yields the unclamped right-hand
        // side.
        const double read = number(QStringLiteral("%1; return %2;").arg(QLatin1String(each.write),
                                                                            QLatin1String(each.read)));
        EXPECT_NEAR(read, each.expected, 1e-9) << each.write;
    }
    // The remaining steps check which canvas is addressed. A second document takes over as the
    // active one, then the first is activated again, and the script's zoom has to land on the
    // first canvas. Its view_zoom is a factor, so 300 percent is 3.0.
    DocumentSession* first = window.session_for_canvas(&canvas);
    (void)harness.add_document(make_test_document(20, 20), "other");
    ASSERT_NE(window.active_canvas(), &canvas);
    window.activate_document_session(*first);
    EXPECT_NEAR(number("velmor.ui.zoom = 300; return velmor.ui.zoom;"), 300.0, 1e-9);
    EXPECT_NEAR(canvas.view_zoom(), 3.0, 1e-12);
}

// A refused call must throw its exact message and leave zoom and pan as they were. The zoom is set
// to 150 percent beforehand, giving the comparison a known starting view.
TEST_F(Interface, ViewMembersRefuseBadNumbersAndChangeNothing) {
    CanvasWidget& canvas = add_document();
    (void)run("velmor.ui.zoom = 150;");
    struct Case {
        const char* script;
        const char* message;
    };
    // Strings are refused even where JavaScript could convert them, as with '90' or '5'. The
    // number check comes before the document check: an infinite previewExposure gets the number
    // message on this 8-bit document, while a valid 1 gets the one about 32-bit documents. A path
    // made only of spaces counts as no path.
    const std::vector<Case> cases{
        {"velmor.ui.zoom = 0", "zoom needs a number greater than 0 (percent)."},
        {"velmor.ui.zoom = -5", "zoom needs a number greater than 0 (percent)."},
        {"velmor.ui.zoom = Infinity", "zoom needs a number greater than 0 (percent)."},
        {"velmor.ui.zoom = 'near'", "zoom needs a number greater than 0 (percent)."},
        {"velmor.ui.rotation = NaN", "rotation needs a number of degrees."},
        {"velmor.ui.rotation = '90'", "rotation needs a number of degrees."},
        {"velmor.ui.previewExposure = Infinity", "previewExposure needs a number of stops."},
        {"velmor.ui.previewExposure = 1", "The preview exposure applies only to an open 32-bit document."},
        {"velmor.ui.viewCenter = {x: 1}", "viewCenter needs an object with finite x and y numbers."},
        {"velmor.ui.viewCenter = 5", "viewCenter needs an object with finite x and y numbers."},
        {"velmor.ui.zoomTo(1, 2, 0)", "zoomTo needs finite x and y numbers and a zoom greater than 0 (percent)."},
        {"velmor.ui.zoomTo('1', 2, 100)", "zoomTo needs finite x and y numbers and a zoom greater than 0 (percent)."},
        {"velmor.ui.zoomToRect({x: 0, y: 0, width: 10})",
         "zoomToRect needs {x, y, width, height} with finite numbers and a positive size, and a margin of 0 or more."},
        {"velmor.ui.zoomToRect({x: 0, y: 0, width: 10, height: 10}, -1)",
         "zoomToRect needs {x, y, width, height} with finite numbers and a positive size, and a margin of 0 or more."},
        {"velmor.ui.zoomToRect({x: 0, y: 0, width: 0, height: 10})",
         "zoomToRect needs {x, y, width, height} with finite numbers and a positive size, and a margin of 0 or more."},
        {"velmor.ui.zoomToRect({x: 5, y: 5, width: 1, height: 1})",
         "zoomToRect needs a rectangle that overlaps the document."},
        {"velmor.ui.zoomToRect({x: 500, y: 500, width: 50, height: 50})",
         "zoomToRect needs a rectangle that overlaps the document."},
        {"velmor.ui.present(1000.5)", "present needs a delay from 0 to 1000 milliseconds."},
        {"velmor.ui.present(-1)", "present needs a delay from 0 to 1000 milliseconds."},
        {"velmor.ui.present('5')", "present needs a delay from 0 to 1000 milliseconds."},
        {"velmor.ui.captureWindow('   ')", "captureWindow needs an output file path."},
    };
    // The reference values are read once, before the loop, so a small drift adding up over several
    // refused calls would show as well.
    const double zoom = canvas.view_zoom();
    const QPointF pan = canvas.pan();
    for (const Case& each : cases) {
        EXPECT_EQ(text(QString::fromLatin1(each.script)), QStringLiteral("error: ") + QString::fromUtf8(each.message))
            << each.script;
        EXPECT_DOUBLE_EQ(canvas.view_zoom(), zoom) << each.script;
        EXPECT_EQ(canvas.pan(), pan) << each.script;
    }
    // The accepted side of the limit: exactly 1000 is allowed, where 1000.5 was refused above, and
    // the delay may be left out.
    EXPECT_EQ(run("return velmor.ui.present(1000) === undefined && velmor.ui.present() === undefined;"), true);
}

TEST_F(Interface, CentreZoomToAndFitPlaceTheView) {
    CanvasWidget& canvas = add_document(400, 300);
    // The centre may be off by half a document pixel after the round trip, whereas the zoom factor
    // has to match almost exactly.
    const QJsonObject centred = run("velmor.ui.zoom = 200; velmor.ui.viewCenter = {x: 100, y: 50};"
                                    "return velmor.ui.viewCenter;")
                                    .toObject();
    EXPECT_NEAR(centred.value("x").toDouble(), 100.0, 0.5);
    EXPECT_NEAR(centred.value("y").toDouble(), 50.0, 0.5);
    EXPECT_NEAR(canvas.view_zoom(), 2.0, 1e-12);

    const QJsonObject zoomed = run("velmor.ui.zoomTo(300, 200, 400); var c = velmor.ui.viewCenter;"
                                   "return {x: c.x, y: c.y, zoom: velmor.ui.zoom};")
                                   .toObject();
    EXPECT_NEAR(zoomed.value("x").toDouble(), 300.0, 0.5);
    EXPECT_NEAR(zoomed.value("y").toDouble(), 200.0, 0.5);
    EXPECT_NEAR(zoomed.value("zoom").toDouble(), 400.0, 1e-9);

    // Zooming to 5000 percent first makes sure the fit has something to change. The expected
    // percentage is built from the canvas: its fit zoom is in logical pixels, so it is multiplied
    // by the device pixel ratio and then by 100.
    EXPECT_NEAR(number("velmor.ui.zoom = 5000; velmor.ui.fitOnScreen(); return velmor.ui.zoom;"),
                canvas.fit_logical_zoom() * canvas.devicePixelRatioF() * 100.0, 1e-6);

    // A 40 x 30 rectangle fills the view less the margin: far closer than the fit.
    const double fitted = canvas.view_zoom();
    // The expected centre is the middle of the rectangle: 100 + 40 / 2 = 120 and 100 + 30 / 2 =
    // 115.
    const QJsonObject rect = run("velmor.ui.zoomToRect({x: 100, y: 100, width: 40, height: 30}, 0);"
                                 "var c = velmor.ui.viewCenter; return {x: c.x, y: c.y, zoom: velmor.ui.zoom};")
                                 .toObject();
    // The rectangle is a tenth of the 400 x 300 document in both directions, so about ten times
    // the fit is expected. Asking for more than four times leaves room for the view's margins. The
    // factor in fitted is multiplied by 100 because the script reports percent.
    EXPECT_GT(rect.value("zoom").toDouble(), fitted * 100.0 * 4.0);
    EXPECT_NEAR(rect.value("x").toDouble(), 120.0, 1.0);
    EXPECT_NEAR(rect.value("y").toDouble(), 115.0, 1.0);
}

TEST_F(Interface, WithoutADocumentTheViewReadsEmptyAndRefusesChanges) {
    // Reading without a document does not throw. The numbers read as 0 and the centre as null, so
    // a script can tell a missing centre from one at the origin.
    EXPECT_EQ(run("return [velmor.ui.zoom, velmor.ui.rotation, velmor.ui.viewCenter, velmor.ui.previewExposure];")
                  .toArray(),
              (QJsonArray{0, 0, QJsonValue::Null, 0}));
    struct Case {
        const char* script;
        const char* message;
    };
    // The arguments here are all valid, so the missing document is the only reason left to refuse.
    // Fit, centre and both zoom calls share the message for zooming, while rotation has its own.
    for (const Case& each : std::vector<Case>{
             {"velmor.ui.zoom = 100", "No document is open to zoom."},
             {"velmor.ui.fitOnScreen()", "No document is open to zoom."},
             {"velmor.ui.viewCenter = {x: 1, y: 1}", "No document is open to zoom."},
             {"velmor.ui.zoomTo(1, 1, 100)", "No document is open to zoom."},
             {"velmor.ui.zoomToRect({x: 0, y: 0, width: 5, height: 5})", "No document is open to zoom."},
             {"velmor.ui.rotation = 10", "No document is open to rotate the view of."},
         }) {
        EXPECT_EQ(text(QString::fromLatin1(each.script)), QStringLiteral("error: ") + QString::fromUtf8(each.message))
            << each.script;
    }
}

// The exposure is kept in the document's colour state, which is checked next to the script's own
// reading. 30 is cut to 20, and -1.5 passes through unchanged.
TEST_F(Interface, PreviewExposureOfA32BitDocumentIsClampedToTwentyStops) {
    add_document(16, 16, BitDepth::f32);
    EXPECT_NEAR(number("velmor.ui.previewExposure = 30; return velmor.ui.previewExposure;"), 20.0, 1e-6);
    EXPECT_NEAR(window.document().color_state().display_exposure, 20.0f, 1e-6f);
    EXPECT_NEAR(number("velmor.ui.previewExposure = -1.5; return velmor.ui.previewExposure;"), -1.5, 1e-6);
}

// Sizes outside the limits are adjusted instead of refused. The lower limit comes from the
// window's layout and the upper one is 8192 on each side.
TEST_F(Interface, WindowSizeAndPanelColumnWidthAreClamped) {
    // The window as it stands beside a document: the start screen hides the bars and the column.
    set_home_screen_chrome_hidden(window, false);
    (void)run("velmor.ui.setWindowSize(100, 100);");
    EXPECT_FALSE(window.isMaximized());
    // As small as the window's layout allows while the run shows its progress
    // (the menu bar, the options bar wrapped at that width, the tool palette
    // and the panel column with the Color panel's hue cube and the Layers
    // footer keep about 564 x 785 here).
    EXPECT_LT(window.width(), 600);
    EXPECT_LT(window.height(), 820);
    (void)run("velmor.ui.setWindowSize(10000, 10000);");
    EXPECT_EQ(window.size(), QSize(8192, 8192));

    (void)run("velmor.ui.setWindowSize(1200, 800);");
    // The last column check subtracts from 1200, so the test stops here if the window did not take
    // that width.
    ASSERT_EQ(window.width(), 1200);
    PanelColumn* column = window.panel_column();
    ASSERT_NE(column, nullptr);
    // The column's width is governed by the splitter that directly holds it. If another widget
    // were put between the two, this cast would give null and stop the test.
    auto* splitter = qobject_cast<QSplitter*>(column->parentWidget());
    ASSERT_NE(splitter, nullptr);
    // The sizes are asked for anew on each call, because the splitter shares out its space again
    // after each script.
    const auto column_width = [&] { return splitter->sizes().at(splitter->indexOf(column)); };
    (void)run("velmor.ui.setSidePanelWidth(50);");
    // A request of 50 is raised to the minimum of 120, while 300 is taken as given.
    EXPECT_EQ(column_width(), 120);
    (void)run("velmor.ui.setSidePanelWidth(300);");
    EXPECT_EQ(column_width(), 300);
    // 5000 is brought to 2000, then to what a 1200-pixel window leaves.
    (void)run("velmor.ui.setSidePanelWidth(5000);");
    EXPECT_EQ(column_width(), 1200 - 260);
}

TEST_F(Interface, StatusMessageStaysInTheStatusBar) {
    (void)run("velmor.ui.setStatusMessage('Tracing layer 3 of 7');");
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Tracing layer 3 of 7"));
}

// Scripts use short panel names such as 'history', while the column knows the same panel as
// "historyDock". Both sides are checked after each call.
TEST_F(Interface, PanelsOpenCollapseCloseAndReportTheirState) {
    PanelColumn& column = *window.panel_column();
    (void)run("velmor.ui.closePanel('history');");
    EXPECT_FALSE(column.panel_visible("historyDock"));
    // Closing is only required to clear "open". The other two values are taken from the column
    // itself, so the test checks that they are reported faithfully without fixing what they are
    // for a closed panel.
    EXPECT_EQ(run("return velmor.ui.panelState('history');").toObject(),
              (QJsonObject{{"open", false}, {"front", column.panel_in_front("historyDock")}, {"expanded",
                                                                                             column.panel_expanded(
                                                                                                 "historyDock")}}));

    (void)run("velmor.ui.expandPanel('paths');");
    // Expanding does three things at once: it opens the panel, brings it to the front and unfolds
    // it.
    EXPECT_TRUE(column.panel_visible("pathsDock"));
    EXPECT_TRUE(column.panel_in_front("pathsDock"));
    EXPECT_TRUE(column.panel_expanded("pathsDock"));
    EXPECT_EQ(run("return velmor.ui.panelState('paths');").toObject(),
              (QJsonObject{{"open", true}, {"front", true}, {"expanded", true}}));
    EXPECT_FALSE(column.panel_in_front("layersDock"));

    (void)run("velmor.ui.collapsePanel('paths');");
    EXPECT_FALSE(column.panel_expanded("pathsDock"));
    // Collapsing folds the panel but leaves it open, unlike closePanel.
    EXPECT_TRUE(column.panel_visible("pathsDock"));

    // The %1 stays in the text here and is filled with the offending name at each comparison
    // below.
    const QString unknown =
        QStringLiteral("error: Unknown panel \"%1\". Panels: \"layers\", \"channels\", \"paths\", \"history\", "
                       "\"properties\", \"info\", \"palette\", \"color\", \"assets\".");
    // Panel names are case-sensitive: 'Layers' is refused by all four calls although 'layers'
    // exists.
    for (const char* call : {"expandPanel", "collapsePanel", "closePanel", "panelState"}) {
        EXPECT_EQ(text(QStringLiteral("return velmor.ui.%1('Layers');").arg(QLatin1String(call))),
                  unknown.arg("Layers"))
            << call;
    }
    EXPECT_EQ(text("return velmor.ui.panelState('brushes');"), unknown.arg("brushes"));
    // The refused closePanel('Layers') must not have closed the real layers panel.
    EXPECT_TRUE(column.panel_visible("layersDock"));
}

// Each script property and its menu entry must share one state, so a write from a script shows up
// as the entry's check mark.
TEST_F(Interface, ViewSwitchesAreTheViewMenusEntries) {
    CanvasWidget& canvas = add_document();
    struct Case {
        const char* property;
        const char* object_name;
    };
    const Case cases[] = {
        {"proofColors", "viewProofColorsAction"},
        {"gamutWarning", "viewGamutWarningAction"},
        {"pixelGrid", "viewTogglePixelGridAction"},
        {"paintedPixelOutline", "viewTogglePaintedPixelOutlineAction"},
    };
    for (const Case& c : cases) {
        QAction* entry = window.findChild<QAction*>(QLatin1String(c.object_name));
        ASSERT_NE(entry, nullptr) << c.object_name;
        // An action can be found by name without being placed anywhere. It has associated objects
        // only once it has been added to a widget or similar, hence this extra check.
        ASSERT_FALSE(entry->associatedObjects().isEmpty()) << c.object_name << " stands in the View menu";
        // The starting state is read from the entry, so the loop works for switches that start on
        // as well as for those that start off. Each one is left inverted.
        const bool start = entry->isChecked();
        EXPECT_EQ(run(QStringLiteral("return velmor.ui.%1;").arg(QLatin1String(c.property))), start) << c.property;
        EXPECT_EQ(run(QStringLiteral("velmor.ui.%1 = %2; return velmor.ui.%1;")
                          .arg(QLatin1String(c.property), start ? QStringLiteral("false") : QStringLiteral("true"))),
                  !start)
            << c.property;
        EXPECT_EQ(entry->isChecked(), !start) << c.property;
    }
    // What the canvas shows follows the switches.
    EXPECT_NE(canvas.proof_display_transform(), nullptr);
    // Since the loop inverted each switch, these expectations also fix the starting states: proof
    // colours, gamut warning and painted pixel outline begin off, and the pixel grid begins on.
    EXPECT_TRUE(canvas.proof_display_transform()->simulates_colors());
    EXPECT_TRUE(canvas.proof_display_transform()->marks_out_of_gamut());
    EXPECT_EQ(canvas.pixel_grid_visible(), window.view_settings().pixel_grid_visible);
    EXPECT_FALSE(canvas.pixel_grid_visible());
    EXPECT_TRUE(canvas.view_aids().painted_pixel_outline_visible);
    // The outline switch is also written to the stored settings, so both its on and off states are
    // checked there.
    EXPECT_TRUE(harness.setting(QStringLiteral("view/paintedPixelOutline")).toBool());

    (void)run("velmor.ui.proofColors = false; velmor.ui.gamutWarning = false; velmor.ui.pixelGrid = true;"
              "velmor.ui.paintedPixelOutline = false;");
    // With proof colours and the gamut warning both off, the canvas holds no proof transform at
    // all, not one that does nothing.
    EXPECT_EQ(canvas.proof_display_transform(), nullptr);
    EXPECT_TRUE(canvas.pixel_grid_visible());
    EXPECT_FALSE(canvas.view_aids().painted_pixel_outline_visible);
    EXPECT_FALSE(harness.setting(QStringLiteral("view/paintedPixelOutline")).toBool());
}

TEST_F(Interface, ToolPaletteLayoutIsReadAndWrittenAllOrNothing) {
    const ToolPaletteCustomization before = window.tool_palette_customization();
    const QJsonObject state = run("return velmor.ui.toolPalette;").toObject();
    EXPECT_EQ(state.value("layout").toString(), before.two_columns ? "twoColumns" : "oneColumn");
    EXPECT_EQ(state.value("showGearButton"), false);
    EXPECT_EQ(state.value("wheelScroll").toBool(), before.wheel_scroll);
    EXPECT_EQ(state.value("hiddenLayerButtons").toArray().size(), before.hidden_footer_buttons.size());
    // Object.keys gives the names in the order they were set, so this fixes both the set of
    // properties and their order.
    EXPECT_EQ(text("return Object.keys(velmor.ui.toolPalette).join(',');"),
              "hiddenTools,layout,wheelScroll,ungroupTools,showGearButton,hiddenLayerButtons");

    (void)run("velmor.ui.toolPalette = {hiddenTools: ['tools.move'], hiddenLayerButtons: ['delete', 'link']};");
    ASSERT_EQ(window.tool_palette_customization().hidden_tools, QStringList{"tools.move"});
    EXPECT_EQ(window.tool_palette_customization().hidden_footer_buttons, (QStringList{"delete", "link"}));
    // The change must reach the stored customization too, not just the one the window is using.
    EXPECT_EQ(stored_tool_palette_customization().hidden_tools, QStringList{"tools.move"});

    (void)run("velmor.ui.toolPalette = {layout: 'twoColumns', showGearButton: true};");
    EXPECT_TRUE(window.tool_palette_customization().two_columns);
    // Properties left out of a write keep their values: this write named no hiddenTools, so the
    // move tool is still hidden from the one before.
    EXPECT_EQ(window.tool_palette_customization().hidden_tools, QStringList{"tools.move"});
    // Writing true does not stop the rest of the assignment from applying, but the property still
    // reads false.
    EXPECT_EQ(run("return velmor.ui.toolPalette.showGearButton;"), false);

    const ToolPaletteCustomization kept = window.tool_palette_customization();
    struct Case {
        const char* value;
        const char* named;
    };
    // A single bad value rejects the whole assignment. With layout 'TwoColumns' the valid
    // wheelScroll: false beside it must not be applied either. A property present but undefined is
    // an error, unlike one that is left out, and a value that is not an object is named in the
    // message in the same way.
    for (const Case& each : std::vector<Case>{
             {"{hiddenTools: ['tools.brush', 'tools.nowhere']}", "tools.nowhere"},
             {"{hiddenTools: undefined}", "undefined"},
             {"{hiddenTools: 'tools.brush'}", "tools.brush"},
             {"{layout: 'TwoColumns', wheelScroll: false}", "TwoColumns"},
             {"{wheelScroll: false, hiddenLayerButtons: ['trash']}", "trash"},
             {"7", "7"},
         }) {
        EXPECT_EQ(text(QStringLiteral("velmor.ui.toolPalette = %1;").arg(QLatin1String(each.value))),
                  QStringLiteral("error: toolPalette: unknown value \"%1\".").arg(QLatin1String(each.named)))
            << each.value;
        EXPECT_EQ(window.tool_palette_customization(), kept) << each.value;
    }

    (void)run("velmor.ui.toolPalette = {hiddenTools: [], layout: 'oneColumn', wheelScroll: 0, ungroupTools: 1};");
    // An empty list clears the hidden tools. The two switches take numbers by their truth value,
    // so 0 turns wheelScroll off and 1 turns ungroupTools on.
    EXPECT_TRUE(window.tool_palette_customization().hidden_tools.isEmpty());
    EXPECT_FALSE(window.tool_palette_customization().two_columns);
    EXPECT_FALSE(window.tool_palette_customization().wheel_scroll);
    EXPECT_TRUE(window.tool_palette_customization().ungroup_tools);
}

// A JavaScript object literal that is pasted into a script call. Its fields cover the rules for
// initial values: missing, out of range, fractional, of the wrong type, unreadable as a colour, or
// with a trailing space.
constexpr const char* kForm =
    "{title: 'Export', description: 'Pick the options.', fields: ["
    "{key: 'n', type: 'number'},"
    "{key: 'step', type: 'number', step: 0.1, value: 1},"
    "{key: 'capped', type: 'number', min: 0, max: 10, value: 25},"
    "{key: 's', type: 'slider', value: 2.9},"
    "{key: 'flag', type: 'checkbox', value: 1},"
    "{key: 'mode', type: 'choice', choices: ['a', 'b'], value: 'b'},"
    "{key: 'first', type: 'choice', choices: ['a', 'b']},"
    "{key: 'none', type: 'choice', choices: 'a'},"
    "{key: 'name', type: 'text', value: 'Harbor'},"
    "{key: 'tint', type: 'color', value: '#80FF0000'},"
    "{key: 'bad', type: 'color', value: 'sky'},"
    "{key: 'dir', type: 'folder', value: '/tmp/out '}"
    "]}";

TEST_F(Interface, UnattendedFormsAnswerTheirInitialValues) {
    test::DialogAnswerer answers;
    // This answer must stay unused. If a form did open, it would be dismissed and the expectation
    // would count as answered, which the last line of the test would notice.
    answers.expect("scriptFormDialog", [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    const QJsonObject values = run(QStringLiteral("return velmor.ui.showDialog(%1);").arg(kForm)).toObject();
    // How the initial values are settled: 25 is cut to the maximum of 10, the slider's 2.9 loses
    // its fraction, checkbox 1 becomes true, and a choice without a value takes its first entry.
    // Choices that are not an array leave an empty string, 'sky' falls back to white, and the
    // folder path loses its trailing space.
    EXPECT_EQ(values, (QJsonObject{{"n", 0},
                                   {"step", 1},
                                   {"capped", 10},
                                   {"s", 2},
                                   {"flag", true},
                                   {"mode", "b"},
                                   {"first", "a"},
                                   {"none", ""},
                                   {"name", "Harbor"},
                                   {"tint", "#80ff0000"},
                                   {"bad", "#ffffff"},
                                   {"dir", "/tmp/out"}}));
    EXPECT_EQ(run("return velmor.ui.showDialog({fields: []});").toObject(), QJsonObject());
    // When two fields share a key, the later one supplies the value: the number 4 replaces the
    // text field's answer.
    EXPECT_EQ(run("return velmor.ui.showDialog({fields: [{key: 'a', type: 'text'}, {key: 'a', type: 'number', "
                  "value: 4}]});")
                  .toObject(),
              (QJsonObject{{"a", 4}}));
    // No form was ever shown.
    EXPECT_FALSE(answers.all_answered());
}

TEST_F(Interface, AFormsColourFieldAsksTheEditorsPickerAndKeepsItsAlpha) {
    test::DialogAnswerer answers;
    // The click opens the colour dialog from inside this handler, and the second expectation
    // answers it there. Accepting comes after the click, so the form closes with the new colour
    // already in its field.
    answers.expect("scriptFormDialog", [](QWidget& dialog) {
        dialog.findChild<QPushButton*>(QStringLiteral("scriptFormField_tint"))->click();
        static_cast<QDialog&>(dialog).accept();
    });
    answers.expect("velmorColorDialog", [](QWidget& dialog) {
        dialog.findChild<ui::VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"))
            ->setCurrentColor(QColor(0, 0, 255));
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const QJsonObject values =
        run("return velmor.ui.showDialog({fields: [{key: 'tint', type: 'color', value: '#80FF0000'}]});", false)
            .toObject();
    EXPECT_TRUE(answers.all_answered());
    // Colours are written with alpha first. The start value #80FF0000 is red with alpha 80, and
    // the picker is given an opaque blue. The answer #800000ff has the new blue but the old alpha.
    EXPECT_EQ(values, (QJsonObject{{"tint", "#800000ff"}}));
}

TEST_F(Interface, OptionsFormsStartFromTheRunArguments) {
    const QString form = QStringLiteral(
        "return velmor.ui.showOptions({fields: [{key: 'flag', type: 'checkbox'}, {key: 'off', type: 'checkbox', "
        "value: true}, {key: 'n', type: 'number', value: 1}, {key: 'bad', type: 'number', value: 7}, "
        "{key: 'name', type: 'text'}]});");
    // A bare name switches a checkbox on, and "off=No" overrides the field's own true. "abc" is no
    // number, so that field keeps its 7. An argument that matches no field adds nothing to the
    // answer.
    const QJsonObject values =
        run(form, true, {"flag", "off=No", "n=3.5", "bad=abc", "name=Zed", "unused=1"}).toObject();
    EXPECT_EQ(values, (QJsonObject{{"flag", true}, {"off", false}, {"n", 3.5}, {"bad", 7}, {"name", "Zed"}}));
    // The plain form ignores them.
    EXPECT_EQ(run("return velmor.ui.showDialog({fields: [{key: 'name', type: 'text', value: 'A'}]});", true,
                  {"name=Zed"})
                  .toObject(),
              (QJsonObject{{"name", "A"}}));
}

// These runs are attended, so a form could really open. The description must therefore be refused
// first, as nothing here would answer a dialog.
TEST_F(Interface, FormDescriptionsAreCheckedBeforeAnyDialog) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    for (const Case& each : std::vector<Case>{
             {"{}", "showDialog: the dialog's fields must be an array"},
             {"{fields: {}}", "showDialog: the dialog's fields must be an array"},
             {"{fields: [{type: 'text'}]}", "showDialog: every field needs a non-empty \"key\""},
             {"{fields: [{key: '', type: 'text'}]}", "showDialog: every field needs a non-empty \"key\""},
             {"{fields: [{key: 3, type: 'text'}]}", "showDialog: every field needs a non-empty \"key\""},
             {"{fields: [{key: 'n', type: 'Number'}]}",
              "showDialog: unknown field type \"Number\" (use number, slider, checkbox, choice, text, color, folder, "
              "or file)"},
             {"{fields: [{key: 'n'}]}",
              "showDialog: unknown field type \"undefined\" (use number, slider, checkbox, choice, text, color, "
              "folder, or file)"},
         }) {
        // Both calls share the same checks and messages, so errors from showOptions also begin
        // with "showDialog:".
        for (const char* call : {"showDialog", "showOptions"}) {
            EXPECT_EQ(text(QStringLiteral("return velmor.ui.%1(%2);").arg(QLatin1String(call), QLatin1String(each.arguments)),
                           false),
                      QStringLiteral("error: ") + QString::fromUtf8(each.message))
                << call << " " << each.arguments;
        }
    }
}

TEST_F(Interface, AttendedFormsAreAnsweredInTheDialog) {
    test::DialogAnswerer answers;
    QString title;
    QString description;
    // The title and description are copied out while the dialog exists and compared after the run.
    // Field widgets are found by the fixed prefix followed by the field's key.
    answers.expect("scriptFormDialog", [&](QWidget& dialog) {
        title = dialog.windowTitle();
        description = dialog.findChild<QLabel*>("scriptFormDescription")->text();
        dialog.findChild<QDoubleSpinBox*>("scriptFormField_n")->setValue(12.5);
        dialog.findChild<QCheckBox*>("scriptFormField_flag")->setChecked(true);
        dialog.findChild<QLineEdit*>("scriptFormField_name")->setText("Quay");
        // A step of 0.5 still gives the number box two decimals.
        EXPECT_EQ(dialog.findChild<QDoubleSpinBox*>("scriptFormField_n")->decimals(), 2);
        EXPECT_EQ(dialog.findChild<QPushButton*>("scriptFormField_tint")->text(), "#80ff0000");
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    const QJsonObject values =
        run("return velmor.ui.showDialog({title: 'Poster', description: 'Size it.', fields: ["
            "{key: 'n', type: 'number', step: 0.5}, {key: 'flag', type: 'checkbox', label: 'Flag'},"
            "{key: 'name', type: 'text'}, {key: 'tint', type: 'color', value: '#80ff0000'}]});",
            false)
            .toObject();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(title, "Poster");
    EXPECT_EQ(description, "Size it.");
    EXPECT_EQ(values, (QJsonObject{{"n", 12.5}, {"flag", true}, {"name", "Quay"}, {"tint", "#80ff0000"}}));

    answers.expect("scriptFormDialog", [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    // Dismissing a form returns null, which a script can tell from the empty object that a form
    // without fields gives.
    EXPECT_EQ(run("return velmor.ui.showDialog({fields: [{key: 'a', type: 'text'}]});", false), QJsonValue::Null);
    EXPECT_TRUE(answers.all_answered());
}

TEST_F(Interface, CaptureWindowWritesAPictureOfTheWholeWindow) {
    add_document();
    QTemporaryDir folder;
    const QString path = folder.filePath("window.png");
    // The path is pasted between single quotes in the script, so it must not contain a quote or a
    // backslash.
    EXPECT_EQ(run(QStringLiteral("return velmor.ui.captureWindow('%1');").arg(path)), true);
    const QImage picture(path);
    ASSERT_FALSE(picture.isNull());
    // The picture is measured in device pixels: a 1200 x 800 window at a ratio of 2 gives 2400 x
    // 1600.
    EXPECT_EQ(picture.size(), window.size() * window.devicePixelRatioF());
    // A picture that cannot be written is reported as false, not thrown; a thrown error would
    // arrive as text and fail this comparison. The missing folders are not created, and an unknown
    // file extension is handled the same way.
    EXPECT_EQ(run(QStringLiteral("return velmor.ui.captureWindow('%1');").arg(folder.filePath("no/such/w.png"))),
              false);
    EXPECT_EQ(run(QStringLiteral("return velmor.ui.captureWindow('%1');").arg(folder.filePath("w.unknown"))), false);
}

// This test builds its own harness with false instead of using the fixture, whose harness is made
// with the default argument.
TEST(InterfaceHidden, SlowModeNeedsAVisibleWorkspace) {
    test::WindowHarness harness(false);
    ScriptEngineHost& host = *harness.window().script_engine_host();
    ScriptEngineHost::RunOptions options;
    options.unattended = true;
    // The catch branch reads slowMode again after the failed assignment. The "|false" at the end
    // of the expected text thus shows that the refusal left the mode off, and "on" would mean that
    // nothing was thrown.
    host.run_source("try { velmor.ui.slowMode = true; velmor.setResult('on'); }"
                    "catch (e) { velmor.setResult(e.message + '|' + velmor.ui.slowMode); }",
                    options);
    QElapsedTimer clock;
    clock.start();
    // The same bounded wait as in the fixture's run, repeated because this test has no fixture to
    // call.
    while (host.run() != nullptr && clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(host.result().toString(), "Slow mode requires a visible Velmor workspace.|false");
}

}  // namespace
}  // namespace velmor::ui
