/*
 * Runs short scripts against the selection of an open document and compares the text they hand
 * back. The fixture's run() wraps a script body, starts it on the window's script host and
 * processes events until it has finished. The selection belongs to the document, so it carries
 * over from one run() to the next within a test, while each test starts with a new window and no
 * selection. The tests go from argument checks through clipping to reading, writing and combining
 * blocks of mask bytes.
 */
#include "scripting/objects/script_selection_object.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonValue>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

// A 100 × 80 document with an opaque white layer, active in a hidden window;
// scripts reach its selection as `sel`.
struct SelectionScripts : testing::Test {
    // Declared before the window so that it is built first and destroyed last; the window lives
    // wholly inside this environment.
    ScopedWindowEnvironment environment;
    MainWindow window;
    // Fetched from the window once the session exists. The fixture does not delete it.
    ScriptEngineHost* host = nullptr;

    SelectionScripts() {
        window.set_unattended_automation(true);
        Document document(100, 80, PixelFormat::rgba8());
        PixelBuffer white(100, 80, PixelFormat::rgba8());
        // Sets each byte to 255, alpha included, which is what makes the layer opaque as well as
        // white.
        white.clear(255);
        document.add_pixel_layer("Background", std::move(white));
        MainWindowTestAccess::add_session(window, std::move(document), true, QStringLiteral("Selection"));
        host = window.script_engine_host();
    }

    // Places the body inside a function so that it can use return, and passes the value through
    // String(), so false arrives as "false" and a missing return as "undefined". An exception
    // comes back as "error: " and its message, which lets one text comparison cover both outcomes.
    QString run(const QString& body) {
        const QString source = QStringLiteral(
                                   "try { var sel = app.activeDocument.selection;"
                                   " velmor.setResult(String((function () { %1 })())); } "
                                   "catch (e) { velmor.setResult('error: ' + e.message); }")
                                   .arg(body);
        ScriptEngineHost::RunOptions options;
        options.name = QStringLiteral("selection test");
        options.unattended = true;
        host->run_source(source, options);
        QElapsedTimer clock;
        clock.start();
        // The run may still be going when run_source() returns, and it needs the event loop to
        // move on. After five seconds the wait ends anyway, so a stuck script shows up as a wrong
        // result and does not hang the test.
        while (host->run() != nullptr && clock.elapsed() < 5000) {
            QCoreApplication::processEvents();
        }
        return host->result().toString();
    }
};

// Ends in return statements of its own. It can close a body as it is, but has to be wrapped in an
// inner function where its text is joined to another value.
constexpr const char* kBounds =
    "var b = sel.bounds; return b === undefined ? 'none' : [b.x, b.y, b.width, b.height].join(',');";

TEST_F(SelectionScripts, Refusals) {
    struct Case {
        const char* call;
        const char* message;
    };
    // Sizes of zero or less and sizes above 30000 get different messages, while smooth and feather
    // use one message for both ends. The last row asks for 2 × 2 bytes and supplies 3.
    const Case cases[] = {
        {"sel.selectRect(0, 0, 0, 5)", "selectRect needs a positive size."},
        {"sel.selectRect(0, 0, 30001, 5)", "selectRect needs a size between 1 and 30000."},
        {"sel.selectEllipse(0, 0, 5, -1)", "selectEllipse needs a positive size."},
        {"sel.selectEllipse(0, 0, 5, 30001)", "selectEllipse needs a size between 1 and 30000."},
        {"sel.smooth(2.5)", "smooth needs a whole radius from 1 to 500."},
        {"sel.smooth(501)", "smooth needs a whole radius from 1 to 500."},
        {"sel.smooth(0)", "smooth needs a whole radius from 1 to 500."},
        {"sel.feather(0.05)", "feather needs a radius from 0.1 to 1000."},
        {"sel.feather(1000.5)", "feather needs a radius from 0.1 to 1000."},
        {"sel.feather(NaN)", "feather needs a radius from 0.1 to 1000."},
        {"sel.getMask({x: 200, y: 0, width: 5, height: 5})", "getMask: the rectangle is outside the canvas."},
        {"sel.getMask([1])", "getMask needs a {x, y, width, height} rectangle."},
        {"sel.setMask({width: 1, height: 1, data: new ArrayBuffer(1)}, {operation: 'Add'})",
         "setMask: operation must be \"replace\", \"add\", \"subtract\" or \"intersect\"."},
        {"sel.setMask({width: 1, height: 1, data: new ArrayBuffer(1)}, {mode: 'add'})",
         "setMask: unknown option \"mode\"."},
        {"sel.setMask({width: 1, height: 1, data: new ArrayBuffer(1)}, [])", "setMask options must be an object."},
        {"sel.setMask({width: 2, height: 2, data: new ArrayBuffer(3)})",
         "setMask: data must hold width * height bytes."},
    };
    // The trailing return makes a call that is wrongly let through read "accepted" in the failure
    // output.
    for (const Case& c : cases) {
        EXPECT_EQ(run(QStringLiteral("%1; return 'accepted';").arg(c.call)), QStringLiteral("error: ") + c.message)
            << c.call;
    }
    // These values sit on the limits themselves. A width of 30000 is far wider than the 100 pixel
    // canvas, so the limit applies to the request and not to what is left after clipping.
    EXPECT_EQ(run("sel.selectRect(0, 0, 30000, 5); sel.smooth(500); sel.feather(0.1); return 'accepted';"),
              QStringLiteral("accepted"));
}

TEST_F(SelectionScripts, RectanglesAreClippedToTheCanvas) {
    EXPECT_EQ(run(QStringLiteral("return sel.exists + ':' + (function () { %1 })();").arg(kBounds)),
              QStringLiteral("false:none"));
    // The rectangle covers -10 to 9 on both axes. Only 0 to 9 lies on the canvas, which gives
    // 0,0,10,10.
    EXPECT_EQ(run(QStringLiteral("sel.selectRect(-10, -10, 20, 20); return sel.exists + ':' + (function () { %1 })();")
                      .arg(kBounds)),
              QStringLiteral("true:0,0,10,10"));
    // The 10 × 10 selection of the run before is still there. A rectangle wholly off the canvas
    // replaces it with nothing; it does not leave it in place.
    EXPECT_EQ(run("sel.selectRect(500, 500, 20, 20); return sel.exists;"), QStringLiteral("false"));
    EXPECT_EQ(run(QStringLiteral("sel.selectEllipse(10, 20, 30, 40); %1").arg(kBounds)), QStringLiteral("10,20,30,40"));
    EXPECT_EQ(run(QStringLiteral("sel.selectAll(); sel.deselect(); return sel.exists + ':' + (function () { %1 })();")
                      .arg(kBounds)),
              QStringLiteral("false:none"));
    // Without a selection smoothing and feathering do nothing.
    EXPECT_EQ(run("sel.smooth(3); sel.feather(4); return sel.exists;"), QStringLiteral("false"));
}

TEST_F(SelectionScripts, MaskBlocks) {
    EXPECT_EQ(run("return sel.getMask() === null;"), QStringLiteral("true"));
    // Without a rectangle the block covers the bounds of the selection: 4 × 5 pixels at one byte
    // each make 20 bytes, so index 19 is the last.
    EXPECT_EQ(run("sel.selectRect(2, 3, 4, 5); var m = sel.getMask();"
                  "var bytes = new Uint8Array(m.data);"
                  "return [m.x, m.y, m.width, m.height, bytes.length, bytes[0], bytes[19]].join(',');"),
              QStringLiteral("2,3,4,5,20,255,255"));
    // The request is clipped to the canvas like a selection, and the block reports the 10 × 10
    // area it really holds. Bytes run row by row, so 5 * 10 + 5 is pixel (5, 5), just past a
    // selection that covers 0 to 4.
    EXPECT_EQ(run("sel.selectRect(0, 0, 5, 5); var m = sel.getMask({x: -10, y: -10, width: 20, height: 20});"
                  "var bytes = new Uint8Array(m.data);"
                  "return [m.x, m.y, m.width, m.height, bytes[0], bytes[5 * 10 + 5]].join(',');"),
              QStringLiteral("0,0,10,10,255,0"));
    // A block handed back unchanged reproduces the coverage.
    EXPECT_EQ(run("sel.selectEllipse(10, 10, 30, 20); sel.feather(3); var a = sel.getMask(); sel.deselect();"
                  "sel.setMask(a); var b = sel.getMask();"
                  "var x = new Uint8Array(a.data), y = new Uint8Array(b.data);"
                  "if (a.x !== b.x || a.width !== b.width || x.length !== y.length) return 'moved';"
                  "var soft = 0; for (var i = 0; i < x.length; ++i) { if (x[i] !== y[i]) return 'differs at ' + i;"
                  " if (x[i] > 0 && x[i] < 255) ++soft; } return soft > 0;"),
              QStringLiteral("true"));
}

TEST_F(SelectionScripts, CombiningMasks) {
    // block() builds an evenly filled mask in the form setMask() takes, and at() reads one pixel
    // back through a 1 × 1 getMask().
    const QString block = QStringLiteral(
        "function block(x, y, w, h, v) { var d = new Uint8Array(w * h); d.fill(v);"
        " return {x: x, y: y, width: w, height: h, data: d.buffer}; }"
        "function at(x, y) { var m = sel.getMask({x: x, y: y, width: 1, height: 1});"
        " return new Uint8Array(m.data)[0]; }");
    // With no operation given, setMask() replaces. A block of zeros therefore removes the old
    // selection, and so does the next block, which lies off the canvas. The same block with 'add'
    // changes nothing.
    EXPECT_EQ(run(block + "sel.selectRect(0, 0, 10, 10); sel.setMask(block(0, 0, 4, 4, 0)); return sel.exists;"),
              QStringLiteral("false"));
    EXPECT_EQ(run(block + "sel.selectRect(0, 0, 10, 10); sel.setMask(block(500, 0, 4, 4, 255)); return sel.exists;"),
              QStringLiteral("false"));
    EXPECT_EQ(run(block + "sel.selectRect(0, 0, 10, 10); sel.setMask(block(500, 0, 4, 4, 255), {operation: 'add'});"
                          "return at(5, 5);"),
              QStringLiteral("255"));
    EXPECT_EQ(run(block + "sel.selectRect(0, 0, 10, 10); sel.setMask(block(20, 20, 2, 2, 255), {operation: 'add'});"
                          "return [at(5, 5), at(21, 21), at(15, 15)].join(',');"),
              QStringLiteral("255,255,0"));
    // Partial coverage is subtracted by value: 255 - 128 leaves 127 under the block, and (5, 5)
    // outside it keeps 255.
    EXPECT_EQ(run(block + "sel.selectRect(0, 0, 10, 10); sel.setMask(block(0, 0, 2, 2, 128), {operation: 'subtract'});"
                          "return [at(0, 0), at(5, 5)].join(',');"),
              QStringLiteral("127,255"));
    // Pixels outside the block count as 0 here, so (5, 5) loses its coverage, while under the
    // block 255 and 128 give 128.
    EXPECT_EQ(run(block + "sel.selectRect(0, 0, 10, 10); sel.setMask(block(0, 0, 2, 2, 128), {operation: 'intersect'});"
                          "return [at(0, 0), at(5, 5)].join(',');"),
              QStringLiteral("128,0"));
    // Intersecting with no selection stays empty. fromPath() differs: there each operation acts as
    // a replace when nothing is selected.
    EXPECT_EQ(run(block + "sel.deselect(); sel.setMask(block(0, 0, 2, 2, 255), {operation: 'intersect'});"
                          "return sel.exists;"),
              QStringLiteral("false"));
}

}  // namespace
}  // namespace velmor::ui
