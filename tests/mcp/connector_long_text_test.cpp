// Text work that runs long (ten million characters on one line) ends with
// the run: the watchdog and the agent's cancel stop it within seconds, the
// document keeps its layers as they were, and the connector serves the next
// request.

#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QString>

#include <cstdio>

namespace {

using velmor::test::Connector;
using velmor::test::line_of;
using velmor::test::show;
using velmor::test::structured;

// Laying out this line once takes the editor seconds; before the text work
// asked the run's stop, adding it took over forty.
const char* const kLongLine = "'Wave after wave '.repeat(625000)";

// Each member that lays out and draws text, given the long line.
struct LongTextCase {
    const char* member;
    const char* code;  // `d` is the document, `t` its text layer
};

const LongTextCase kCases[] = {
    {"addTextLayer", "d.addTextLayer(%1, {x: 4, y: 40, size: 14});"},
    {"layer.text", "t.text = %1;"},
    {"replaceText", "d.replaceText('Sea', %1);"},
};

QString prepared(const char* code) {
    return QStringLiteral("var d = app.activeDocument; var t = d.findLayer('Sea');") +
           QString::fromLatin1(code).arg(QLatin1String(kLongLine));
}

QByteArray script_call(int id, const QString& code) {
    return line_of(QJsonObject{{"jsonrpc", "2.0"},
                               {"id", id},
                               {"method", "tools/call"},
                               {"params", QJsonObject{{"name", "execute_script"},
                                                      {"arguments", QJsonObject{{"code", code}}}}}}) +
           '\n';
}

// The document's layers as get_state shows them.
QJsonValue document_layers(Connector& connector, int id) {
    const QJsonObject state = connector.tool(id, "get_state");
    return structured(state).value("documents").toArray().at(0).toObject().value("layers");
}

void make_document(Connector& connector, int id) {
    const QJsonObject made = connector.tool(
        id, "execute_script",
        {{"code", "var d = app.newDocument(240, 80); d.addTextLayer('Sea', {x: 4, y: 40, size: 14});"}});
    ASSERT_EQ(structured(made).value("status"), "done") << show(made);
}

// The first layer kept its text, and the editor still makes text layers
// after a dropped one.
void expect_text_still_works(Connector& connector, int id) {
    const QJsonObject after = connector.tool(
        id, "execute_script",
        {{"code", "var d = app.activeDocument; var l = d.addTextLayer('Calm', {x: 4, y: 20, size: 12});"
                  "velmor.setResult([d.findLayer('Sea').text, l.isText, l.text].join(' '));"}});
    EXPECT_EQ(structured(after).value("result"), "Sea true Calm") << show(after);
}

TEST(ConnectorLongText, TheWatchdogStopsLongTextWorkAndTheDocumentStaysAsItWas) {
    Connector connector({}, {{"VELMOR_SCRIPT_TIMEOUT_MS", "1000"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    make_document(connector, 1);
    int id = 2;
    for (const LongTextCase& test : kCases) {
        const QJsonValue before = document_layers(connector, id++);
        QElapsedTimer clock;
        clock.start();
        const QJsonObject reply = connector.tool(id++, "execute_script", {{"code", prepared(test.code)}}, 120000);
        const qint64 elapsed = clock.elapsed();
        std::printf("%s stopped by the watchdog after %lld ms\n", test.member, static_cast<long long>(elapsed));
        EXPECT_TRUE(reply.value("isError").toBool()) << test.member << ": " << show(reply);
        EXPECT_EQ(structured(reply).value("status"), "failed") << test.member << ": " << show(reply);
        EXPECT_EQ(structured(reply).value("logs"),
                  (QJsonArray{QJsonObject{{"level", "error"},
                                          {"text", "Script stopped: no activity for 1 seconds (a stuck loop?)."}}}))
            << test.member << ": " << show(structured(reply));
        // Laying the line out once is the longest piece of work that cannot stop.
        EXPECT_LT(elapsed, 20000) << test.member;
        const QJsonValue after = document_layers(connector, id++);
        EXPECT_EQ(after, before) << test.member << ": " << show(after) << " was " << show(before);
        EXPECT_EQ(connector.request(id++, "ping").value("result"), QJsonObject{});
    }
    expect_text_still_works(connector, id++);
    EXPECT_EQ(connector.finish(), 0);
}

TEST(ConnectorLongText, ACancelStopsLongTextWorkPromptly) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    make_document(connector, 1);
    int id = 2;
    for (const LongTextCase& test : kCases) {
        const QJsonValue before = document_layers(connector, id++);
        const int call = id++;
        connector.write(script_call(call, prepared(test.code)));
        // The call is under way: its first progress has come, or a second passed.
        QElapsedTimer started;
        started.start();
        while (started.elapsed() < 1000) {
            if (const std::optional<QJsonObject> line = connector.next_line(static_cast<int>(1000 - started.elapsed()))) {
                connector.notifications.push_back(*line);
            }
        }
        connector.write(line_of(QJsonObject{{"jsonrpc", "2.0"},
                                            {"method", "notifications/cancelled"},
                                            {"params", QJsonObject{{"requestId", call}}}}) +
                        '\n');
        QElapsedTimer clock;
        clock.start();
        const QJsonObject reply = connector.reply_to(call, 120000).value("result").toObject();
        const qint64 elapsed = clock.elapsed();
        std::printf("%s cancelled after %lld ms\n", test.member, static_cast<long long>(elapsed));
        EXPECT_EQ(structured(reply).value("status"), "cancelled") << test.member << ": " << show(reply);
        EXPECT_LT(elapsed, 20000) << test.member;
        const QJsonValue after = document_layers(connector, id++);
        EXPECT_EQ(after, before) << test.member << ": " << show(after) << " was " << show(before);
        EXPECT_EQ(connector.request(id++, "ping").value("result"), QJsonObject{});
    }
    expect_text_still_works(connector, id++);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
