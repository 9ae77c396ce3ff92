// Script values a careless or hostile script hands to the members: values
// nested 20000 deep, values that contain themselves, and numbers no int can
// hold. Each must be refused with the member's own message, in the real
// program as an agent drives it, and the program must keep answering.

#include "support/qt_print.h"

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Defines `V` from its source, with `d` a 16 x 16 document, `l` a painted
// layer of it, `s` its selection and `out` a path for written files.
constexpr const char* kPrelude =
    "function nest(n) { var top = {}, o = top; for (var i = 1; i < n; ++i) { o.a = {}; o = o.a; } return top; }"
    "function nestArray(n) { var top = [], o = top; for (var i = 1; i < n; ++i) { var x = []; o.push(x); o = x; }"
    " return top; }"
    "function cyclic() { var o = {k: 1}; o.self = o; return o; }"
    "var d = app.getDocument('%1'), l = d.getLayer('%2'), s = d.selection, out = '%3';"
    "var V = %4;";

// One hostile value. `source` is script source that takes the place of %4 in the prelude, so it
// may call the prelude's helpers or be a plain literal; `name` appears only in failure output.
struct HostileValue {
    const char* name;
    const char* source;
    const char* text = "";  // as messages that name the value write it
};

// The helpers build in a loop, not by recursion, so making the value takes no deep stack of its
// own. nest(20000) is 20000 objects with the outermost included, as its loop runs 19999 times.
// cyclic() has no end, so only a limit or a record of visited objects can stop a walk through it.
constexpr HostileValue kNested[] = {
    {"object nested 20000 deep", "nest(20000)"},
    {"array nested 20000 deep", "nestArray(20000)"},
    {"object containing itself", "cyclic()"},
};

// 4294967297 cut down to 32 bits is 1, which would pass as a valid size, so a member has to check
// the number before narrowing it. NaN makes both `v < 1` and `v > 30000` false, so a range check
// written that way lets it through. The third text is the value as JavaScript prints it.
constexpr HostileValue kNumbers[] = {
    {"2^32 + 1", "4294967297", "4294967297"}, {"1e300", "1e300", "1e+300"}, {"-1e300", "-1e300", "-1e+300"},
    {"NaN", "NaN", "NaN"},                    {"Infinity", "Infinity", "Infinity"},
};

// `call` is script source run inside the try block that refusal() builds, with V, d, l, s and out
// already defined. The whole of the thrown message is compared, not just its start.
struct Member {
    const char* call;
    const char* message;  // a message ending in ": " names the value after it
};

// Members taking objects, arrays or texts; the message holds for every nested value.
const Member kNestedMembers[] = {
    {"l.drawStrokes([{dynamics: V, points: [{x: 1, y: 1}]}])", "Invalid stroke argument: dynamics"},
    {"l.drawStrokes([{tool: 'mixer', mixer: V, points: [{x: 1, y: 1}]}])", "Invalid stroke argument: mixer"},
    {"l.drawStrokes([{pen: V, points: [{x: 1, y: 1}]}])", "Invalid stroke argument: pen"},
    {"l.drawStrokes([{points: [{x: 1, y: 1, z: V}]}])", "Invalid stroke argument: z"},
    {"d.renderPreview(out + '.png', {rect: V})", "Invalid preview rectangle."},
    {"d.renderPreview(out + '.png', {nearestNeighbor: V})", "nearestNeighbor must be a boolean."},
    {"d.renderPreview(out + '.png', {maxWidth: V})", "Preview dimensions must be integers from 1 to 4096."},
    {"d.renderPreview(out + '.png', {scale: V})", "Unknown preview option: scale"},
    {"app.newDocument(8, 8, {name: V})", "newDocument name must hold a character a file name can use."},
    {"app.newDocument(8, 8, {colorMode: V})", "newDocument colorMode must be \"rgb\" or \"cmykProof\"."},
    {"l.transform({matrix: [1, 0, 0, 1, 0, 0], interpolation: V})", "layer.transform: unknown interpolation "},
    {"s.setMask({width: 1, height: 1, data: new ArrayBuffer(1)}, {operation: V})",
     "setMask: operation must be \"replace\", \"add\", \"subtract\" or \"intersect\"."},
    {"l.setPixels({width: 1, height: 1, data: V})", "setPixels: data must hold width * height * 4 RGBA bytes."},
    {"l.setPixels({width: V, height: 1, data: new ArrayBuffer(4)})",
     "setPixels: data must hold width * height * 4 RGBA bytes."},
    {"velmor.io.writeImage(out + '.png', {width: V, height: 1, data: new ArrayBuffer(4)})",
     "writeImage needs integer x, y, width and height, with a size from 1 to 30000."},
    {"d.getCompositePixels({x: V, y: 0, width: 1, height: 1})",
     "getCompositePixels needs integer x, y, width and height, with a size from 1 to 30000."},
    {"app.openPdfImages(out + '.pdf', [V])", "openPdfImages numbers must be whole numbers from 1."},
};

// Members taking whole numbers; the message holds for every hostile number.
const Member kNumberMembers[] = {
    {"app.newDocument(V, 8)", "newDocument needs a size between 1 and 30000."},
    {"app.newDocument(8, V)", "newDocument needs a size between 1 and 30000."},
    {"l.setPixels({x: V, width: 1, height: 1, data: new ArrayBuffer(4)})",
     "Layer position is outside the supported range."},
    {"l.setPixels({y: V, width: 1, height: 1, data: new ArrayBuffer(4)})",
     "Layer position is outside the supported range."},
    {"l.setPixels({width: V, height: 1, data: new ArrayBuffer(4)})",
     "setPixels: data must hold width * height * 4 RGBA bytes."},
    {"l.linkGroup = V", "linkGroup must be 0 or a positive whole number"},
    {"l.drawStrokes([{size: V, points: [{x: 1, y: 1}]}])", "Invalid stroke argument: size"},
    {"l.drawStrokes([{points: [{x: V, y: 1}]}])", "Invalid stroke argument: x"},
    {"d.renderPreview(out + '.png', {maxHeight: V})", "Preview dimensions must be integers from 1 to 4096."},
    {"d.getCompositePixels({x: 0, y: V, width: 1, height: 1})",
     "getCompositePixels needs integer x, y, width and height, with a size from 1 to 30000."},
    {"app.openPdfImages(out + '.pdf', [V])", "openPdfImages numbers must be whole numbers from 1."},
    {"s.smooth(V)", "smooth needs a whole radius from 1 to 500."},
    {"d.encodeForWeb('webp', {quality: V})", "encodeForWeb: option \"quality\" must be an integer from 0 to 100."},
    {"d.resizeImage(V, 8)", "resizeImage needs a size between 1 and 30000."},
    {"d.resizeCanvas(8, V)", "resizeCanvas needs a size between 1 and 30000."},
    {"d.convertBitDepth(V)", "convertBitDepth takes 8, 16 or 32."},
};

// Sizes: the message depends on the side of the int range the number lies.
struct SizeCase {
    const char* call;
    const char* value;
    const char* message;
};
// Each row brings its own value, since one call can be refused for different reasons: a fillRect
// width of 4294967297 is too large, -1e300 is not positive, and Infinity is no number of pixels. A
// message that quotes the value spells it as JavaScript prints it, so 1e9 appears as 1000000000.
const SizeCase kSizeCases[] = {
    {"l.fillRect(0, 0, V, 2, '#00ff00')", "4294967297", "fillRect needs a size between 1 and 30000."},
    {"l.fillRect(0, 0, 2, V, '#00ff00')", "1e300", "fillRect needs a size between 1 and 30000."},
    {"l.fillRect(0, 0, V, 2, '#00ff00')", "-1e300", "fillRect needs a positive size."},
    {"s.selectRect(0, 0, V, 2)", "4294967297", "selectRect needs a size between 1 and 30000."},
    // Positions: a number beyond the int range, and what is no finite number at all.
    {"l.fillRect(V, 0, 2, 2, '#00ff00')", "4294967297", "Layer position is outside the supported range."},
    {"l.fillRect(0, V, 2, 2, '#00ff00')", "1e300", "Layer position is outside the supported range."},
    {"s.selectRect(V, 0, 2, 2)", "1e300", "selectRect position is outside the supported range."},
    {"s.selectEllipse(0, V, 2, 2)", "-1e300", "selectEllipse position is outside the supported range."},
    {"l.moveTo(V, 0)", "4294967297", "Layer position is outside the supported range."},
    {"d.crop(V, 0, 2, 2)", "1e300", "crop rectangle is outside the canvas."},
    // A number the member takes as a script value is shown as the script wrote it; one the engine
    // already turned into NaN is not, since the script may have given text.
    {"l.fillRect(V, 0, 2, 2, '#00ff00')", "NaN", "fillRect: x must be a number of document pixels, not NaN."},
    {"l.fillRect(0, V, 2, 2, '#00ff00')", "Infinity", "fillRect: y must be a number of document pixels, not Infinity."},
    {"l.fillRect(0, 0, V, 2, '#00ff00')", "Infinity",
     "fillRect: width must be a number of document pixels, not Infinity."},
    {"l.fillRect(0, 0, 2, V, '#00ff00')", "NaN", "fillRect: height must be a number of document pixels, not NaN."},
    {"l.moveTo(V, 0)", "NaN", "moveTo: x must be a number of document pixels, not NaN."},
    {"s.selectRect(V, 0, 2, 2)", "Infinity", "selectRect: x must be a number of document pixels, not Infinity."},
    {"s.selectEllipse(0, 0, 2, V)", "-Infinity",
     "selectEllipse: height must be a number of document pixels, not -Infinity."},
    {"s.selectRect(0, 0, V, 2)", "NaN", "selectRect: width must be a number of document pixels."},
    {"d.crop(V, 0, 2, 2)", "NaN", "crop: x must be a number of document pixels."},
    {"d.crop(0, 0, 2, V)", "Infinity", "crop: height must be a number of document pixels, not Infinity."},
    // Numbers a member would once have read as 0 or taken whole.
    {"d.addTextLayer('a', {x: V})", "Infinity",
     "addTextLayer: x must be a finite number from -1000000 to 1000000; got Infinity."},
    {"d.addTextLayer('a', {y: V})", "NaN",
     "addTextLayer: y must be a finite number from -1000000 to 1000000; got NaN."},
    {"d.addTextLayer('a', {x: V})", "4294967297",
     "addTextLayer: x must be a finite number from -1000000 to 1000000; got 4294967297."},
    {"d.addTextLayer('a', {size: V})", "NaN",
     "addTextLayer: size must be a number of document pixels up to 8192 (0 or less keeps the current size); got NaN."},
    {"d.addTextLayer('a', {size: V})", "1e9",
     "addTextLayer: size must be a number of document pixels up to 8192 (0 or less keeps the current size); got "
     "1000000000."},
    {"__velmor_ui.setWindowSize(V, V)", "NaN",
     "setWindowSize needs finite numbers (width 320 to 8192, height 240 to 8192); got NaN and NaN."},
    {"__velmor_ui.setSidePanelWidth(V)", "-Infinity",
     "setSidePanelWidth needs a finite number (120 to 2000); got -Infinity."},
    {"__velmor_ui.playTone(V, V, V)", "NaN",
     "playTone: frequency must be a finite number (20 to 20000 Hz); got NaN."},
    {"__velmor_ui.playTone(440, V)", "Infinity",
     "playTone: durationMs must be a finite number (1 to 4000 ms); got Infinity."},
    {"__velmor_ui.playTone(440, 100, V)", "NaN", "playTone: volume must be a finite number (0 to 1); got NaN."},
};

// Keeps one connector process with one open document for a test. Each script looks the document
// and its layer up again by id, as the ids are what the fixture carries from one call to the next.
class HostileValues : public testing::Test {
protected:
    // start() is separate because refusal() needs it too. An ASSERT that fails in it is a fatal
    // failure of SetUp, and GoogleTest then skips the test body.
    void SetUp() override { start(); }

    void start() {
        // The assignment destroys the earlier Connector once the new one is constructed. Ids from
        // the earlier process are of no use in this one, so the document and layer are made anew
        // and both id members overwritten.
        connector_ = std::make_unique<Connector>();
        ASSERT_TRUE(connector_->started());
        connector_->initialize();
        // next_id_ carries on after a restart, so request ids do not repeat within a test.
        const QJsonObject made = connector_->tool(
            next_id_++, "execute_script",
            {{"code", "var d = app.newDocument(16, 16); var l = d.addLayer('Ink'); l.fillRect(2, 2, 8, 8, '#ff0000');"
                      "velmor.setResult({document: d.id, layer: l.id});"}});
        ASSERT_FALSE(made.value("isError").toBool()) << show(made);
        const QJsonObject ids = structured(made).value("result").toObject();
        document_ = ids.value("document").toString();
        layer_ = ids.value("layer").toString();
    }

    // The message the call threw, or "accepted"; a connector that stopped
    // answering is started again so that the cases after it still run.
    std::string refusal(const char* call, const char* value) {
        // Each arg() belongs to the literal before it and runs before the +, so %1 is the document
        // id in the prelude but the call in the try block. The four-argument form fills all places
        // in one pass, so a percent sign in an inserted text is not taken for a place. V is built
        // ahead of the try, so an exception from building it cannot pass for a refusal.
        const QString code = QString::fromLatin1(kPrelude)
                                 .arg(document_, layer_, QStringLiteral("velmor-hostile"), QString::fromLatin1(value)) +
                             QStringLiteral("try { %1; velmor.setResult('accepted'); }"
                                            " catch (e) { velmor.setResult(String(e.message)); }")
                                 .arg(QString::fromLatin1(call));
        const QJsonObject reply = connector_->tool(next_id_++, "execute_script", {{"code", code}});
        // Checked before the reply is used, as a program that ended has given no useful one.
        // start() replaces document_ and layer_, which the next call picks up, and the text
        // returned here equals no expected message, so the guilty case still fails.
        if (!connector_->running()) {
            start();
            return "the program ended";
        }
        // A missing result becomes an empty string, which equals none of the expected messages, so
        // a run that never reached setResult fails as well.
        return structured(reply).value("result").toString().toStdString();
    }

    // The token is compared with an earlier one for equality only; its content is not interpreted.
    [[nodiscard]] QString state_token() {
        return structured(connector_->tool(next_id_++, "get_state")).value("stateToken").toString();
    }

    std::unique_ptr<Connector> connector_;
    QString document_;
    QString layer_;
    int next_id_ = 1;
};

// The calls follow one another in one process, so the token taken before the first of them also
// covers changes that would build up over the run.
TEST_F(HostileValues, EveryMemberRefusesThemWithItsOwnMessageAndChangesNothing) {
    const QString before = state_token();
    // 17 members with 3 values each make 51 calls. The message is compared as it stands, even
    // where it ends in a space as for the interpolation, since a nested value adds no text of its
    // own.
    for (const Member& member : kNestedMembers) {
        for (const HostileValue& value : kNested) {
            EXPECT_EQ(refusal(member.call, value.source), member.message) << member.call << " with " << value.name;
        }
    }
    for (const Member& member : kNumberMembers) {
        const std::string message = member.message;
        // Only the last two characters decide: "Invalid stroke argument: size" holds a colon and a
        // space but does not end in them, so no value is added. The length test keeps size() - 2
        // from wrapping round to a huge position, at which compare would throw.
        const bool names_value = message.size() >= 2 && message.compare(message.size() - 2, 2, ": ") == 0;
        for (const HostileValue& value : kNumbers) {
            EXPECT_EQ(refusal(member.call, value.source), names_value ? message + value.text : message)
                << member.call << " with " << value.name;
        }
    }
    for (const SizeCase& size : kSizeCases) {
        EXPECT_EQ(refusal(size.call, size.value), size.message) << size.call << " with " << size.value;
    }
    // No refused call left a document, a pixel, a selection or an undo step behind.
    EXPECT_EQ(state_token(), before);
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

// No catch surrounds the throw, so the program itself has to turn the value into text. The third
// case is a real Error with the short message 'x' whose lineNumber is nested 20000 deep, so
// looking only at the thrown value's own kind would not be enough.
TEST_F(HostileValues, ADeeplyNestedThrownValueEndsTheRunWithAMessage) {
    for (const char* thrown : {"nestArray(20000)", "cyclic()",
                               "(function () { var e = new Error('x'); e.lineNumber = nestArray(20000); return e; })()"}) {
        const QString code = QString::fromLatin1(kPrelude).arg(document_, layer_, QStringLiteral("unused"),
                                                               QString::fromLatin1(thrown)) +
                             QStringLiteral("throw V;");
        const QJsonObject reply = connector_->tool(next_id_++, "execute_script", {{"code", code}});
        ASSERT_TRUE(connector_->running()) << thrown;
        // The run fails, yet the call is answered. The message is the last log entry, and only its
        // start is compared, so more text may follow it.
        EXPECT_EQ(structured(reply).value("status"), "failed") << show(reply);
        EXPECT_TRUE(structured(reply).value("logs").toArray().last().toObject().value("text").toString().startsWith(
            "A value nested too deeply to show was thrown."))
            << show(reply);
    }
    EXPECT_EQ(connector_->finish(), 0);
}

// Clients read replies with parsers of bounded depth: a result keeps to the
// depth allowed for script values, 64 levels below the result itself.
TEST_F(HostileValues, AResultNestedPastTheLimitOfScriptValuesIsRefusedAndTheEarlierOneStays) {
    struct Case {
        const char* value;
        bool accepted;
    };
    // nestArray(65) is the outermost array with 64 levels below it, the deepest accepted;
    // nestArray(66) is one too many. In [1, nestArray(65)] the outer array adds a level and makes
    // 66, so that is refused too.
    for (const Case& c : {Case{"nestArray(65)", true}, Case{"nest(65)", true}, Case{"nestArray(66)", false},
                          Case{"nest(66)", false}, Case{"[1, nestArray(65)]", false}, Case{"nestArray(1000)", false}}) {
        // The first setResult leaves a text to fall back on. If the second one throws, the catch
        // logs the message and the run ends normally, which is why the status is "done" for
        // refused values too.
        const QString code = QString::fromLatin1(kPrelude).arg(document_, layer_, QStringLiteral("unused"),
                                                               QString::fromLatin1(c.value)) +
                             QStringLiteral("velmor.setResult('kept');"
                                            "try { velmor.setResult(V); } catch (e) { console.log(e.message); }");
        const QJsonObject result = structured(connector_->tool(next_id_++, "execute_script", {{"code", code}}));
        EXPECT_EQ(result.value("status"), "done") << c.value << ": " << show(result);
        if (c.accepted) {
            // The text 'kept' is neither an array nor an object, so this shows that the second
            // result replaced the first.
            EXPECT_TRUE(result.value("result").isArray() || result.value("result").isObject()) << c.value;
            EXPECT_TRUE(result.value("logs").toArray().isEmpty()) << c.value << ": " << show(result);
        } else {
            EXPECT_EQ(result.value("result"), "kept") << c.value;
            const QJsonObject refusal{{"level", "info"}, {"text", "The script result must be JSON serializable."}};
            EXPECT_EQ(result.value("logs"), QJsonArray{refusal}) << c.value << ": " << show(result);
        }
    }
    EXPECT_EQ(connector_->finish(), 0);
}

// The system would cut a path short at its NUL and use another file: a
// base.png sits where each cut path would lead.
TEST_F(HostileValues, PathsHoldingANulAreRefusedAndNoFileTheyWouldNameIsTouched) {
    struct Case {
        const char* call;  // `dir` is the folder, `nul` a NUL character
        const char* message;  // %1 stands for the folder
    };
    // The reading calls would be cut to base.png, which exists, so they could quietly work on the
    // wrong file; the capture and the text write would be cut to a file named cap. The messages
    // show the NUL as a backslash and a zero.
    const Case cases[] = {
        {"__velmor_ui.captureWindow(dir + '/cap' + nul + '.png')", "captureWindow needs an output file path."},
        {"app.open(dir + '/base.png' + nul + '.psd')",
         "Could not open %1/base.png\\0.psd: The path holds a NUL character."},
        {"__velmor_io.readImage(dir + '/base.png' + nul + '.psd')",
         "readImage: could not read %1/base.png\\0.psd (The path holds a NUL character.)."},
        {"__velmor_io.writeTextFile(dir + '/cap' + nul + '.txt', 'x')",
         "Could not write %1/cap\\0.txt: The path holds a NUL character."},
        {"d.loadPalette(dir + '/base.png' + nul + '.aco')", "Could not load palette: The path holds a NUL character."},
        {"include(dir + '/base.png' + nul + '.js')", "include: could not read %1/base.png\\0.js"},
        {"__velmor_ui.playSound(dir + '/base.png' + nul + '.wav')", "playSound: could not read %1/base.png\\0.wav"},
    };
    const QString dir = connector_->home().work();
    // base.png has to exist before the cases run, or a cut path would fail as a missing file and
    // the test would tell less.
    const QString write_base = QStringLiteral(
        "__velmor_io.writeImage('%1/base.png', {width: 1, height: 1, data: new Uint8Array([9, 9, 9, 255]).buffer});"
        "velmor.setResult('written')").arg(dir);
    ASSERT_EQ(structured(connector_->tool(next_id_++, "execute_script", {{"code", write_base}})).value("result"),
              "written");
    for (const Case& c : cases) {
        // The NUL is made inside the script by String.fromCharCode(0), so the code sent in the
        // request holds none itself.
        const QString code = QStringLiteral("var d = app.getDocument('%1'), dir = '%2', nul = String.fromCharCode(0);"
                                            "try { %3; velmor.setResult('accepted'); }"
                                            " catch (e) { velmor.setResult(String(e.message)); }")
                                 .arg(document_, dir, QString::fromLatin1(c.call));
        const QJsonObject result = structured(connector_->tool(next_id_++, "execute_script", {{"code", code}}));
        // Two of the messages have no %1; QString::arg returns such a text unchanged and prints a
        // warning.
        EXPECT_EQ(result.value("result").toString(), QString::fromLatin1(c.message).arg(dir)) << c.call;
    }
    // The list must match exactly: a cut path in the capture or the text write would leave a file
    // named cap here.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"base.png"});
    EXPECT_EQ(connector_->finish(), 0);
}

TEST_F(HostileValues, DeepJsonFromTheClientIsRefusedAndTheSessionGoesOn) {
    // Beyond the JSON reader's own nesting limit: the line is not a message.
    const QByteArray deep = QByteArray(20000, '[') + QByteArray(20000, ']');
    // Sent as raw text, one message to a line. The json delimiter is needed because the code holds
    // a closing parenthesis followed by a quote, which would end a plain raw string. The four last
    // braces close args, arguments, params and the message.
    connector_->write(R"json({"jsonrpc":"2.0","id":"deep","method":"tools/call","params":{"name":"execute_script",)json"
                      R"json("arguments":{"code":"velmor.setResult(1)","args":{"a":)json" +
                      deep + "}}}}\n");
    // Read as the next line and not by id, since a line that cannot be parsed yields no id to
    // answer to. -32700 is JSON-RPC's code for a parse error.
    const std::optional<QJsonObject> refused = connector_->next_line();
    ASSERT_TRUE(refused.has_value()) << connector_->errors().toStdString();
    EXPECT_EQ(refused->value("error"), (QJsonObject{{"code", -32700}, {"message", "Invalid JSON-RPC message."}}));

    // Within it, strokes nested 1000 deep reach the stroke reader, which refuses them.
    const QByteArray nested = QByteArray("{\"a\":").repeated(1000) + "1" + QByteArray(1000, '}');
    // `nested` is 1000 objects around the number 1. The line is well-formed JSON, so the request
    // gets as far as the tool and its reply can be found by the id "strokes".
    connector_->write(R"({"jsonrpc":"2.0","id":"strokes","method":"tools/call","params":{"name":"draw_strokes",)"
                      R"("arguments":{"documentId":")" +
                      document_.toUtf8() + R"(","layerId":")" + layer_.toUtf8() +
                      R"(","strokes":[{"dynamics":)" + nested + R"(,"points":[{"x":1,"y":1}]}]}}})" "\n");
    const QJsonObject strokes = connector_->reply_to("strokes");
    const QJsonObject result = strokes.value("result").toObject();
    // Here the refusal is a tool result marked as an error, not a JSON-RPC error as above. Its log
    // text has "Error: " before the member's message, which the e.message read in refusal() does
    // not.
    EXPECT_TRUE(result.value("isError").toBool()) << show(strokes);
    EXPECT_TRUE(structured(result).value("logs").toArray().last().toObject().value("text").toString().startsWith(
        "Error: Invalid stroke argument: dynamics"))
        << show(strokes);

    EXPECT_EQ(connector_->request("ping", "ping").value("result"), QJsonObject{});
    EXPECT_EQ(connector_->finish(), 0);
}

}  // namespace
