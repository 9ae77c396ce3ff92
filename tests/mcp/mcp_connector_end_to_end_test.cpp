#include "support/control_kit_files.h"
#include "support/qt_print.h"

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"
#include "support/address_space_cap.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <lcms2.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using velmor::test::Connector;
using velmor::test::line_of;
using velmor::test::show;
using velmor::test::structured;

using velmor::test::source_control_kit;

QImage preview_image(const QJsonObject& result) {
    const QJsonObject image = result.value("content").toArray().first().toObject();
    EXPECT_EQ(image.value("type"), "image") << show(result);
    return QImage::fromData(QByteArray::fromBase64(image.value("data").toString().toLatin1()), "PNG");
}

TEST(McpConnectorEndToEnd, AnswersTheHandshakeTheCatalogAndFramingErrorsOverStandardStreams) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.write(
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-06-18\","
        "\"clientInfo\":{\"name\":\"end-to-end\"}}}\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":\"list\",\"method\":\"tools/list\"}\r\n"
        "not json\n"
        "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"ping\"}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"no/such/method\"}\n");
    std::map<QString, QJsonObject> by_id;
    int framing_errors = 0;
    for (int i = 0; i < 5; ++i) {
        const std::optional<QJsonObject> reply = connector.next_line();
        ASSERT_TRUE(reply.has_value()) << connector.errors().toStdString();
        EXPECT_EQ(reply->value("jsonrpc"), "2.0");
        if (reply->value("id").isNull()) {
            EXPECT_EQ(reply->value("error"), (QJsonObject{{"code", -32700}, {"message", "Invalid JSON-RPC message."}}));
            ++framing_errors;
        } else {
            by_id[QString::fromStdString(show(reply->value("id")))] = *reply;
        }
    }
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
    EXPECT_EQ(framing_errors, 1);
    ASSERT_EQ(by_id.size(), 4u);
    const QJsonObject handshake = by_id["[1]"].value("result").toObject();
    EXPECT_EQ(handshake.value("protocolVersion"), "2025-06-18");
    EXPECT_EQ(handshake.value("serverInfo"), (QJsonObject{{"name", "velmor"}, {"version", "1.55"}}));
    const QJsonArray tools = by_id["[\"list\"]"].value("result")["tools"].toArray();
    ASSERT_EQ(tools.size(), 8);
    EXPECT_EQ(tools[0].toObject().value("name"), "get_info");
    EXPECT_EQ(tools[7].toObject().value("name"), "redo");
    EXPECT_EQ(by_id["[3]"].value("result"), QJsonObject{});
    EXPECT_EQ(by_id["[4]"].value("error"), (QJsonObject{{"code", -32601}, {"message", "Unknown MCP method."}}));
}

// Every tool once, the refusals an agent meets, and undo and redo seen in the preview.
TEST(McpConnectorEndToEnd, AConversationUsesEveryToolAndEndsWithItsInput) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();

    const QJsonObject info = structured(connector.tool(1, "get_info"));
    EXPECT_EQ(info.value("mode"), "offscreen");
    EXPECT_EQ(info.value("workspace"), "isolated");
    const QJsonObject help = structured(connector.tool(2, "get_help"));
    EXPECT_EQ(help.value("topic"), "workflow");

    const QJsonObject created = connector.tool(
        3, "execute_script",
        {{"name", "Setup"},
         {"code", "var d = app.newDocument(64, 48); var l = d.addLayer('Ink'); l.fillRect(0, 0, 64, 48, '#ffffff');"
                  "velmor.setResult({document: d.id, layer: l.id});"}});
    ASSERT_FALSE(created.value("isError").toBool()) << show(created);
    const QString document = structured(created).value("result").toObject().value("document").toString();
    const QString layer = structured(created).value("result").toObject().value("layer").toString();
    ASSERT_FALSE(document.isEmpty());

    const QJsonObject state = structured(connector.tool(4, "get_state"));
    EXPECT_EQ(state.value("activeDocumentId"), document);
    const QString token = state.value("stateToken").toString();
    EXPECT_EQ(token, structured(created).value("state").toObject().value("stateToken").toString());

    const QJsonObject before = connector.tool(5, "get_preview", {{"documentId", document}});
    ASSERT_FALSE(before.value("isError").toBool()) << show(before);
    EXPECT_EQ(structured(before).value("width"), 64);
    EXPECT_EQ(structured(before).value("stateToken"), token);
    const QImage blank = preview_image(before);
    ASSERT_EQ(blank.size(), QSize(64, 48));

    const QJsonObject stale = connector.tool(
        6, "draw_strokes",
        {{"documentId", document}, {"layerId", layer}, {"strokes", QJsonArray{}}, {"expectedState", "stale"}});
    EXPECT_TRUE(stale.value("isError").toBool());
    EXPECT_EQ(structured(stale).value("error"), "stale_state");
    EXPECT_EQ(structured(stale).value("state").toObject().value("stateToken"), token);

    const QJsonObject painted = connector.tool(
        7, "draw_strokes",
        {{"documentId", document},
         {"layerId", layer},
         {"expectedState", token},
         {"strokes", QJsonArray{QJsonObject{
                         {"color", "#000000"},
                         {"size", 8},
                         {"points", QJsonArray{QJsonObject{{"x", 4}, {"y", 24}}, QJsonObject{{"x", 60}, {"y", 24}}}}}}}});
    ASSERT_FALSE(painted.value("isError").toBool()) << show(painted);
    EXPECT_EQ(structured(painted).value("status"), "done");
    const QImage stroked = preview_image(connector.tool(8, "get_preview", {{"documentId", document}}));
    EXPECT_NE(stroked, blank);

    connector.write("{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\n");
    const std::optional<QJsonObject> malformed = connector.next_line();
    ASSERT_TRUE(malformed.has_value());
    EXPECT_EQ(malformed->value("error")["code"], -32700);
    EXPECT_TRUE(malformed->value("id").isNull());

    const QJsonObject failed = connector.tool(10, "execute_script", {{"code", "app.getDocument('nope').close();"}});
    EXPECT_TRUE(failed.value("isError").toBool());
    EXPECT_EQ(structured(failed).value("status"), "failed");
    EXPECT_FALSE(structured(failed).value("logs").toArray().isEmpty());

    const QJsonObject undone = connector.tool(11, "undo", {{"documentId", document}});
    EXPECT_EQ(structured(undone).value("changed"), true) << show(undone);
    EXPECT_EQ(preview_image(connector.tool(12, "get_preview", {{"documentId", document}})), blank);
    const QJsonObject redone = connector.tool(13, "redo", {{"documentId", document}});
    EXPECT_EQ(structured(redone).value("changed"), true);
    EXPECT_EQ(preview_image(connector.tool(14, "get_preview", {{"documentId", document}})), stroked);

    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

TEST(McpConnectorEndToEnd, TheWatchdogStopsAStuckScriptAndTheConnectorKeepsAnswering) {
    Connector connector({}, {{"VELMOR_SCRIPT_TIMEOUT_MS", "500"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject stuck = connector.tool(1, "execute_script", {{"code", "while (true) {}"}});
    EXPECT_TRUE(stuck.value("isError").toBool());
    EXPECT_EQ(structured(stuck).value("status"), "failed") << show(stuck);
    EXPECT_EQ(connector.request(2, "ping").value("result"), QJsonObject{});
    EXPECT_EQ(structured(connector.tool(3, "execute_script", {{"code", "velmor.setResult(2)"}})).value("result"), 2);
    EXPECT_EQ(connector.finish(), 0);
}

// Timers keep a run alive, but not one whose timers do nothing the watchdog would count.
TEST(McpConnectorEndToEnd, AScriptThatOnlyWaitsForTimersIsStoppedAndTheConnectorAnswersAgain) {
    Connector connector({}, {{"VELMOR_SCRIPT_TIMEOUT_MS", "500"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const char* const waiting[] = {
        "setTimeout(function () { velmor.setResult(1); }, 1e9);",
        "setInterval(function () {}, 10);",
        "var frames = 0; function frame() { frames += 1; requestAnimationFrame(frame); } requestAnimationFrame(frame);",
    };
    int id = 1;
    for (const char* code : waiting) {
        const QJsonObject reply = connector.tool(id++, "execute_script", {{"code", code}});
        EXPECT_TRUE(reply.value("isError").toBool()) << code;
        EXPECT_EQ(structured(reply).value("status"), "failed") << code;
        EXPECT_EQ(structured(reply).value("logs"),
                  (QJsonArray{QJsonObject{{"level", "error"},
                                          {"text", "Script stopped: no activity for 0 seconds while it waited for timers."}}}))
            << code << ": " << show(structured(reply));
    }
    // A timer whose callback does something keeps the run going past the
    // timeout; one that only reads the editor does not.
    const QJsonObject reading = connector.tool(
        id++, "execute_script", {{"code", "var timer = setInterval(function () { app.documents; }, 20);"}});
    EXPECT_EQ(structured(reading).value("logs"),
              (QJsonArray{QJsonObject{{"level", "error"},
                                      {"text", "Script stopped: no activity for 0 seconds while it waited for timers."}}}))
        << show(structured(reading));
    const QJsonObject working = connector.tool(
        id++, "execute_script",
        {{"code", "var start = Date.now(), n = 0; var timer = setInterval(function () {"
                  "  velmor.setResult(app.documents.length + n++);"
                  "  if (Date.now() - start > 1500) { clearInterval(timer); velmor.setResult('done'); } }, 20);"}});
    EXPECT_EQ(structured(working).value("status"), "done") << show(structured(working));
    EXPECT_EQ(structured(working).value("result"), "done");
    EXPECT_FALSE(connector.tool(id++, "get_state").value("isError").toBool());
    EXPECT_EQ(connector.finish(), 0);
    // The off-screen platform's size-hint warning is not passed on.
    EXPECT_FALSE(connector.errors().contains("propagateSizeHints"));
}

// A script that keeps the GUI thread to itself: every line that arrives
// meanwhile is answered, the unanswered input held back stays small, and
// cancelling still reaches the script.
TEST(McpConnectorEndToEnd, WhileAScriptRunsEveryRequestIsAnsweredAndMemoryStaysBounded) {
    if (!velmor::test::kPlainMemoryFigures) {
        GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
    }
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    connector.write_through(line_of(QJsonObject{{"jsonrpc", "2.0"},
                                                {"id", "run"},
                                                {"method", "tools/call"},
                                                {"params", QJsonObject{{"name", "execute_script"},
                                                                       {"arguments", QJsonObject{{"code", "for (;;) {}"}}}}}}) +
                            '\n');
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500) {
        EXPECT_FALSE(connector.next_line(50).has_value());
    }
    const qint64 before = connector.resident_kib();
    ASSERT_GT(before, 0);

    const QString pad(4 * 1024 * 1024, QLatin1Char('x'));
    constexpr int kLines = 48;
    qint64 peak = before;
    for (int i = 0; i < kLines; ++i) {
        const char* method = i % 6 == 0 ? "tools/call" : (i % 6 == 1 ? "tools/list" : "ping");
        QJsonObject params{{"pad", pad}};
        if (i % 6 == 0) {
            params = QJsonObject{{"name", "execute_script"}, {"arguments", QJsonObject{{"code", pad}}}};
        }
        connector.write_through(
            line_of(QJsonObject{{"jsonrpc", "2.0"}, {"id", i}, {"method", method}, {"params", params}}) + '\n');
        peak = std::max(peak, connector.resident_kib());
    }
    // The lines went through the parser one at a time; none is kept whole.
    EXPECT_LT(peak - before, 100 * 1024) << "resident KiB before " << before << ", peak " << peak;

    connector.write_through(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"run"}})" "\n");
    std::map<int, QJsonObject> replies;
    std::optional<QJsonObject> run;
    while (!run || static_cast<int>(replies.size()) < kLines) {
        const std::optional<QJsonObject> line = connector.next_line();
        ASSERT_TRUE(line.has_value()) << replies.size() << " replies: " << connector.errors().toStdString();
        if (line->value("id") == "run") {
            run = line;
        } else {
            ASSERT_FALSE(replies.count(line->value("id").toInt())) << show(*line);
            replies[line->value("id").toInt()] = *line;
        }
    }
    for (const auto& [id, reply] : replies) {
        if (id % 6 == 0) {
            EXPECT_EQ(structured(reply.value("result").toObject()).value("error"), "busy") << show(reply);
        } else if (id % 6 == 1) {
            EXPECT_TRUE(reply.contains("result") || reply.value("error")["code"] == -32000) << show(reply);
        } else {
            EXPECT_EQ(reply.value("result"), QJsonObject{}) << show(reply);
        }
    }
    EXPECT_EQ(structured(run->value("result").toObject()).value("status"), "cancelled") << show(*run);
    EXPECT_EQ(connector.request(1000, "ping").value("result"), QJsonObject{});
    EXPECT_EQ(connector.finish(), 0);
}

// Past the memory budget a script is stopped with the reason, pixels it asks
// for are refused before they are made, and the connector goes on.
TEST(McpConnectorEndToEnd, AScriptPastTheMemoryBudgetIsStoppedAndTheConnectorGoesOn) {
    if (!velmor::test::kPlainMemoryFigures) {
        GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
    }
    // A PNG whose header claims 30000 × 30000 pixels; its data holds one. A
    // damaged copy's text chunk runs past its end: the reason the file cannot
    // be read answers for it, not its claimed size.
    QTemporaryDir folder;
    const QString huge_png = folder.filePath("huge.png");
    const QString damaged_png = folder.filePath("damaged.png");
    {
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QImage(1, 1, QImage::Format_RGB32).save(&buffer, "PNG"));
        QByteArray header = QByteArray("IHDR") + QByteArray::fromHex("0000753000007530") + png.mid(24, 5);
        const quint32 crc = static_cast<quint32>(
            crc32(0, reinterpret_cast<const Bytef*>(header.constData()), static_cast<uInt>(header.size())));
        QByteArray crc_bytes(4, 0);
        qToBigEndian(crc, crc_bytes.data());
        QFile file(huge_png);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png.left(12) + header + crc_bytes + png.mid(33));
        QFile damaged(damaged_png);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(png.left(12) + header + crc_bytes + QByteArray::fromHex("00010000") + "tEXtComment" +
                      png.mid(33));
    }
    Connector connector({}, {{"VELMOR_SCRIPT_MEMORY_BUDGET_TEST_MB", "250"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The use the stop names is what the editor held when it passed the line.
    const QString stopped =
        "^Script stopped: out of memory: the editor's memory use reached [0-9]+ MB, past the "
        "limit of 250 MB for scripts\\.$";
    const QString refused = QRegularExpression::escape(
        "Error: Out of memory: this needs 3434 MB, which would take the editor past the limit of 250 MB for "
        "scripts. (velmor-agent.js:1)");
    struct Case {
        std::string code;
        QString log;  // a pattern of the one log line
    };
    const Case cases[] = {
        {"new Array(1e9).fill(0);", stopped},
        // Typed arrays are refused before they are made.
        {"var kept = []; for (;;) kept.push(new Float64Array(1 << 20));",
         QRegularExpression::escape("RangeError: Float64Array: Out of memory: this needs 8 MB, which would take the "
                                    "editor past the limit of 250 MB for scripts. (velmor-agent.js:1)")},
        {"app.newDocument(30000, 30000);", refused},
        {"app.newDocument(64, 64).addLayer('empty').fillRect(0, 0, 30000, 30000, '#ff0000');", refused},
        {"app.newDocument(64, 64).importFilesAsLayers(" + show(huge_png) + ");", refused},
        {"app.open(" + show(huge_png) + ");", refused},
        {"app.open(" + show(damaged_png) + ");", "^Error: Could not open .*damaged\\.png: The PNG file is damaged: a chunk runs past the end of the file\\. \\(velmor-agent\\.js:1\\)$"},
        {"app.newDocument(64, 64).importFilesAsLayers(" + show(damaged_png) + ");", "^.*The PNG file is damaged: a chunk runs past the end of the file\\..*$"},
    };
    int id = 1;
    for (const Case& c : cases) {
        const QJsonObject reply = connector.tool(id++, "execute_script", {{"code", QString::fromStdString(c.code)}});
        EXPECT_EQ(structured(reply).value("status"), "failed") << c.code;
        const QJsonArray logs = structured(reply).value("logs").toArray();
        ASSERT_EQ(logs.size(), 1) << c.code << ": " << show(structured(reply));
        EXPECT_EQ(logs.first().toObject().value("level"), "error") << c.code;
        const QString text = logs.first().toObject().value("text").toString();
        EXPECT_TRUE(QRegularExpression(c.log.startsWith('^') ? c.log : "^" + c.log + "$").match(text).hasMatch())
            << c.code << ": " << text.toStdString();
        // Stopped near the budget, not after the engine took what it asked for.
        EXPECT_LT(connector.resident_kib("VmHWM:"), 1024 * 1024) << c.code;
        // The memory came back: the next script runs to its end.
        const QJsonObject next = connector.tool(id++, "execute_script", {{"code", "velmor.setResult([1, 2, 3].fill(7, 1));"}});
        EXPECT_EQ(structured(next).value("result"), (QJsonArray{1, 7, 7})) << c.code << ": " << show(structured(next));
    }
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

TEST(McpConnectorEndToEnd, EndOfInputStopsARunningScriptAndEndsWithZero) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    connector.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"execute_script",)"
                    R"("arguments":{"code":"while (true) {}"}}})" "\n");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
    // Well inside the watchdog's two minutes.
    EXPECT_LT(clock.elapsed(), 30000);
}

// A pixel an example's composite must show, sampled from its preview.
struct Sample {
    int x;
    int y;
    const char* color;
};

// What an example means to paint: its document's size and some pixels.
struct ExampleLook {
    QSize size;
    std::vector<Sample> samples;
};

// The examples whose running alone does not show that they paint as meant.
const std::map<QString, ExampleLook>& example_looks() {
    static const std::map<QString, ExampleLook> looks{
        // Every one of the six sky bands, at the left edge and in the middle.
        {"painting.js",
         {QSize(320, 200),
          {{5, 10, "#1d3b6e"}, {160, 10, "#1d3b6e"}, {5, 30, "#2f5d94"}, {160, 30, "#2f5d94"},
           {5, 50, "#4b82b8"}, {160, 50, "#4b82b8"}, {5, 70, "#79a9d6"}, {160, 70, "#79a9d6"},
           {5, 90, "#a9cbe8"}, {160, 90, "#a9cbe8"}, {5, 110, "#d8e7f2"}, {160, 110, "#d8e7f2"}}}},
        // The inverted selection mask darkens the corners only; the badge shows inside its moved vector
        // mask only; the gradient triangle and the traced outline's ink.
        {"paths-masks.js",
         {QSize(240, 160),
          {{2, 2, "#5d4e2a"}, {237, 157, "#113f39"}, {120, 50, "#e9c46a"}, {120, 130, "#2a9d8f"},
           {190, 50, "#e76f51"}, {150, 50, "#e9c46a"}, {50, 112, "#535a56"}, {120, 1, "#264653"}}}},
        // The shapes in their stacking order: the eye at 90 % over the disc, the bar, the star and the arrow.
        {"vector-art.js",
         {QSize(240, 240),
          {{120, 150, "#facc15"}, {120, 80, "#f0523f"}, {120, 120, "#0f172a"}, {200, 205, "#38bdf8"},
           {60, 220, "#e2e8f0"}}}},
        // The moved, scaled and recoloured box with its rounded top corners, and its slanted copy.
        {"edit-shape.js",
         {QSize(200, 120), {{50, 60, "#3b82f6"}, {140, 60, "#3b82f6"}, {100, 60, "#ffffff"}, {32, 37, "#ffffff"}}}},
    };
    return looks;
}

// How many colours a picture holds, up to `limit`.
int distinct_colors(const QImage& image, int limit) {
    std::vector<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (std::find(seen.begin(), seen.end(), pixel) == seen.end()) {
                seen.push_back(pixel);
                if (static_cast<int>(seen.size()) >= limit) {
                    return limit;
                }
            }
        }
    }
    return static_cast<int>(seen.size());
}

// An independent program reads the file back: psd-tools for PSD files,
// poppler for PDF files, ImageMagick for the others. Empty when it did.
std::string read_back_by_peer(const QString& path) {
    const std::string quoted = velmor::psd::testing::shell_quoted(path.toStdString());
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::string command;
    if (suffix == "psd" || suffix == "psb") {
        command = "/usr/bin/python3 -c 'import sys; from psd_tools import PSDImage; p = PSDImage.open(sys.argv[1]); "
                  "print(len(list(p.descendants())), p.width, p.height)' " + quoted + " 2>&1";
    } else if (suffix == "pdf") {
        command = "pdfinfo " + quoted + " 2>&1";
    } else {
        command = "identify -format '%w %h\\n' " + quoted + " 2>&1";
    }
    const velmor::psd::testing::ToolOutput output = velmor::psd::testing::run_tool(command);
    return output.status == 0 && !output.text.empty() ? std::string() : command + ": " + output.text;
}

// What an example says of the layers it makes: the layer named `layer` lies
// inside `within` (the canvas when null), or covers exactly `exactly`.
struct LayerPromise {
    const char* layer;
    const char* within;
    std::optional<QRect> exactly;
};

// The promises a reader takes from each example's words; every text layer of
// every example lies inside its canvas as well.
const std::map<QString, std::vector<LayerPromise>>& example_promises() {
    static const std::map<QString, std::vector<LayerPromise>> promises{
        // The title is centred on the card.
        {"workflow.md", {{"Open House", "Card", std::nullopt}}},
        // One strip of twelve tiles, 240 x 60 at (0, 100).
        {"filters.js", {{"Tiles", nullptr, QRect(0, 100, 240, 60)}}},
        // The number sits on the disc.
        {"psd-round-trip.js", {{"42", "Disc", std::nullopt}}},
        // The outlines of the word stay on the canvas.
        {"text-layers.js", {{"NEW", nullptr, std::nullopt}}},
    };
    return promises;
}

QRect rect_of(const QJsonValue& bounds) {
    return QRect(bounds["x"].toInt(), bounds["y"].toInt(), bounds["width"].toInt(), bounds["height"].toInt());
}

// Every layer of a get_state layer tree, depth first.
void collect_layers(const QJsonArray& layers, std::vector<QJsonObject>& into) {
    for (const QJsonValue& layer : layers) {
        into.push_back(layer.toObject());
        collect_layers(layer["children"].toArray(), into);
    }
}

// The example's document in the reply's state: the one its result names, else the active one.
QJsonObject example_document(const QJsonObject& reply) {
    const QJsonObject state = structured(reply).value("state").toObject();
    const QJsonValue named = structured(reply).value("result")["documentId"];
    const QString id = named.isString() ? named.toString() : state.value("activeDocumentId").toString();
    for (const QJsonValue& document : state.value("documents").toArray()) {
        if (document["id"].toString() == id) {
            return document.toObject();
        }
    }
    return {};
}

// Empty when the document keeps what the example promises; else what differs.
std::string broken_promises(const QString& example, const QJsonObject& document) {
    std::vector<QJsonObject> layers;
    collect_layers(document.value("layers").toArray(), layers);
    const QRect canvas(0, 0, document.value("width").toInt(), document.value("height").toInt());
    const auto bounds_of = [&](const QString& name) -> std::optional<QRect> {
        for (const QJsonObject& layer : layers) {
            if (layer.value("name").toString() == name) {
                return rect_of(layer.value("bounds"));
            }
        }
        return std::nullopt;
    };
    std::string broken;
    const auto note = [&](const QString& name, const QRect& found, const QString& wanted) {
        broken += QStringLiteral("%1 covers (%2, %3, %4 x %5), not %6; ")
                      .arg(name)
                      .arg(found.x())
                      .arg(found.y())
                      .arg(found.width())
                      .arg(found.height())
                      .arg(wanted)
                      .toStdString();
    };
    for (const QJsonObject& layer : layers) {
        const QRect bounds = rect_of(layer.value("bounds"));
        if (layer.value("isText").toBool() && !canvas.contains(bounds)) {
            note(layer.value("name").toString(), bounds, "inside the canvas");
        }
    }
    const auto promised = example_promises().find(example);
    if (promised == example_promises().end()) {
        return broken;
    }
    for (const LayerPromise& promise : promised->second) {
        const std::optional<QRect> bounds = bounds_of(promise.layer);
        if (!bounds) {
            broken += std::string("no layer ") + promise.layer + "; ";
            continue;
        }
        const std::optional<QRect> container = promise.within == nullptr ? canvas : bounds_of(promise.within);
        if (promise.exactly && *bounds != *promise.exactly) {
            note(promise.layer, *bounds,
                 QStringLiteral("(%1, %2, %3 x %4)")
                     .arg(promise.exactly->x())
                     .arg(promise.exactly->y())
                     .arg(promise.exactly->width())
                     .arg(promise.exactly->height()));
        } else if (!promise.exactly && (!container || !container->contains(*bounds))) {
            note(promise.layer, *bounds,
                 QStringLiteral("inside %1").arg(promise.within == nullptr ? "the canvas" : promise.within));
        }
    }
    return broken;
}

struct KitExample {
    QString name;
    QString code;
};

// Every script of the kit, and the poster of the workflow's first five minutes.
std::vector<KitExample> kit_examples() {
    std::vector<KitExample> examples;
    QDirIterator scripts(source_control_kit() + "/scripts", {"*.js"}, QDir::Files);
    while (scripts.hasNext()) {
        const QString file = QFileInfo(scripts.next()).fileName();
        examples.push_back({file, velmor::test::control_kit_text("scripts/" + file)});
    }
    const QString workflow = velmor::test::control_kit_text("references/workflow.md");
    const QRegularExpressionMatch poster =
        QRegularExpression(R"(## The first five minutes.*?```js\n(.*?)```)",
                           QRegularExpression::DotMatchesEverythingOption)
            .match(workflow);
    QString code = poster.captured(1);
    code.replace(QRegularExpression("^   ", QRegularExpression::MultilineOption), QString());
    examples.push_back({"workflow.md", code});
    return examples;
}

// Each example of the control kit runs as it is in a fresh workspace, with a
// folder to write into: its preview is not blank, its layers are where its
// words put them, and independent programs read every file it wrote.
TEST(McpConnectorEndToEnd, EveryExampleScriptOfTheControlKitRuns) {
    int count = 0;
    int files = 0;
    std::size_t looked_at = 0;
    std::size_t promised = 0;
    for (const KitExample& example : kit_examples()) {
        const std::string name = example.name.toStdString();
        ASSERT_FALSE(example.code.isEmpty()) << name;
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        Connector connector;
        ASSERT_TRUE(connector.started());
        connector.initialize();
        const QJsonObject reply = connector.tool(1, "execute_script",
                                                 {{"code", example.code},
                                                  {"name", example.name},
                                                  {"args", QJsonObject{{"folder", folder.path()}}}});
        EXPECT_FALSE(reply.value("isError").toBool()) << name << ": " << show(structured(reply).value("logs"));
        EXPECT_EQ(structured(reply).value("status"), "done") << name;
        const QJsonObject document = example_document(reply);
        ASSERT_FALSE(document.isEmpty()) << name << ": " << show(structured(reply).value("result"));
        EXPECT_EQ(broken_promises(example.name, document), "") << name;
        promised += example_promises().count(example.name);
        const QJsonObject preview = connector.tool(2, "get_preview");
        EXPECT_FALSE(preview.value("isError").toBool()) << name << ": " << show(structured(preview));
        const QImage image = preview_image(preview);
        EXPECT_GE(distinct_colors(image, 2), 2) << name << ": the preview is blank";
        const auto look = example_looks().find(example.name);
        if (look != example_looks().end()) {
            ++looked_at;
            ASSERT_EQ(image.size(), look->second.size) << name;
            for (const Sample& sample : look->second.samples) {
                EXPECT_EQ(image.pixelColor(sample.x, sample.y).name().toStdString(), sample.color)
                    << name << " at " << sample.x << ", " << sample.y;
            }
        }
        for (const QFileInfo& written : QDir(folder.path()).entryInfoList(QDir::Files)) {
            EXPECT_EQ(read_back_by_peer(written.absoluteFilePath()), "") << name;
            ++files;
        }
        EXPECT_EQ(connector.finish(), 0);
        ++count;
    }
    EXPECT_GE(count, 19);
    // The export and round-trip examples write PSD, PDF and six image formats.
    EXPECT_GE(files, 9);
    EXPECT_EQ(looked_at, example_looks().size());
    EXPECT_EQ(promised, example_promises().size());
}

// A preview is as large as asked for; the message of one over 8 MiB is named
// on standard error with its size, and one under it is not.
TEST(McpConnectorEndToEnd, AMessageOverEightMebibytesIsNamedOnStandardError) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject made = connector.tool(
        1, "execute_script",
        {{"code", "var d = app.newDocument(2048, 1536); var l = d.addLayer('Noise'); l.fill('#808080');"
                  "l.applyFilter('velmor.filters.add_noise', {amount: 60, distribution: 'gaussian', seed: 3});"
                  "velmor.setResult(d.id);"}});
    const QString document = structured(made).value("result").toString();
    ASSERT_FALSE(document.isEmpty()) << show(structured(made));
    const QJsonObject fitted = connector.tool(2, "get_preview", {{"documentId", document}});
    EXPECT_EQ(preview_image(fitted).size(), QSize(1024, 768));
    const QJsonObject whole =
        connector.tool(3, "get_preview",
                       {{"documentId", document}, {"options", QJsonObject{{"maxWidth", 4096}, {"maxHeight", 4096}}}});
    ASSERT_EQ(preview_image(whole).size(), QSize(2048, 1536));
    const qsizetype base64 = whole.value("content")[0]["data"].toString().size();
    ASSERT_GT(base64, 8 * 1024 * 1024);
    EXPECT_EQ(connector.finish(), 0);

    const QString errors = connector.errors();
    const QRegularExpression note(R"(velmor-mcp: sent a message of (\d+) bytes \((\d+\.\d) MiB\), )"
                                  R"(more than some MCP clients accept in one message\.)");
    QRegularExpressionMatchIterator notes = note.globalMatch(errors);
    ASSERT_TRUE(notes.hasNext()) << errors.toStdString();
    const QRegularExpressionMatch first = notes.next();
    EXPECT_FALSE(notes.hasNext()) << "only the whole preview is that large: " << errors.toStdString();
    const qsizetype size = first.captured(1).toLongLong();
    // The image's Base64 and the rest of the reply.
    EXPECT_GT(size, base64);
    EXPECT_LT(size, base64 + 4096);
    EXPECT_EQ(first.captured(2), QString::number(static_cast<double>(size) / (1024.0 * 1024.0), 'f', 1));
}

// ghostscript's CMYK profile, where Debian's libgs-common installs it.
constexpr char kGhostscriptCmykProfile[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// The colour full magenta and yellow inks give through that profile, by the
// colour engine directly: relative colorimetric with black-point compensation.
QString ghostscript_red_ink() {
    cmsHPROFILE cmyk = cmsOpenProfileFromFile(kGhostscriptCmykProfile, "r");
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    EXPECT_NE(cmyk, nullptr) << kGhostscriptCmykProfile;
    cmsHTRANSFORM transform =
        cmyk == nullptr ? nullptr
                        : cmsCreateTransform(cmyk, TYPE_CMYK_16, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    const cmsUInt16Number ink[4] = {0, 65535, 65535, 0};
    cmsUInt8Number rgb[3] = {0, 0, 0};
    if (transform != nullptr) {
        cmsDoTransform(transform, ink, rgb, 1);
        cmsDeleteTransform(transform);
    }
    cmsCloseProfile(srgb);
    if (cmyk != nullptr) {
        cmsCloseProfile(cmyk);
    }
    return QColor(rgb[0], rgb[1], rgb[2]).name();
}

// A fresh connector has no stored choice, so its CMYK colours go through the
// program's own profile: a CMYK swatch read from a palette file, and CMYK Proof.
TEST(McpConnectorEndToEnd, CmykColorsGoThroughTheBundledProfileFromTheStart) {
    const QString expected = ghostscript_red_ink();
    ASSERT_NE(expected, "#ff0000") << "the profile should print red ink, not the formula's pure red";
    QTemporaryDir folder;
    const QString palette = folder.filePath("inks.aco");
    {
        // Version 1, one swatch in CMYK (space 2), each ink stored as 65535 for none.
        const unsigned char bytes[] = {0, 1, 0, 1, 0, 2, 0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff};
        QFile file(palette);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject reply = connector.tool(
        1, "execute_script",
        {{"code", "var d = app.newDocument(4, 4, {colorMode: 'cmykProof'});"
                  "velmor.setResult({proof: d.cmykProof, color: d.loadPalette(velmor.args.path).colors[0]});"},
         {"args", QJsonObject{{"path", palette}}}});
    ASSERT_FALSE(reply.value("isError").toBool()) << show(structured(reply).value("logs"));
    const QJsonObject result = structured(reply).value("result").toObject();
    EXPECT_EQ(result.value("proof"), true);
    EXPECT_EQ(result.value("color").toString(), expected);
    EXPECT_EQ(connector.finish(), 0);
    EXPECT_FALSE(connector.errors().contains("CMYK")) << connector.errors().toStdString();
}

TEST(McpConnectorEndToEnd, TheSelfTestPassesWithTheControlKitBesideTheProgram) {
    const QString kit = QFileInfo(QStringLiteral(VELMOR_MCP_PROGRAM)).absolutePath() + "/ai/velmor-control";
    if (!QFileInfo::exists(kit + "/SKILL.md")) {
        GTEST_SKIP() << "the control kit is not installed beside " << VELMOR_MCP_PROGRAM;
    }
    Connector connector({"--check"});
    ASSERT_TRUE(connector.started());
    const std::optional<QJsonObject> line = connector.next_line();
    ASSERT_TRUE(line.has_value()) << connector.errors().toStdString();
    EXPECT_EQ(line->value("ok"), true) << show(*line);
    EXPECT_EQ(line->value("skillDirectory"), QDir::cleanPath(kit));
    EXPECT_EQ(line->value("preview")["width"], 16);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
