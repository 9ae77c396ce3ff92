// The script engine as an agent meets it through velmor-mcp: every call
// starts in an engine as new, whatever the call before changed in it; a
// script's timers cost little to make and are bounded; the watchdog stops a
// loop that only reads the editor or the clock, and the agent's cancel stops
// any loop at once; the engine's own errors are said in script terms. After
// each, the next call answers and the documents are kept.

#include "mcp/connector_process.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace {

using velmor::test::Connector;
using velmor::test::line_of;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;

// The texts of the run's log, one a line.
QString logs(const QJsonObject& result) {
    QStringList texts;
    for (const QJsonValue& entry : result.value("logs").toArray()) {
        texts << entry.toObject().value("text").toString();
    }
    return texts.join('\n');
}

TEST(McpScriptEngine, NothingACallChangesInTheEngineIsSeenByTheNextCall) {
    struct Case {
        const char* change;  // a whole call
        const char* check;   // the next call's result expression
        const char* expected;
    };
    const Case cases[] = {
        {"var g = 1; function f() {} let l = 2; const c = 3;", "[typeof g, typeof f, typeof l, typeof c]",
         R"(["undefined","undefined","undefined","undefined"])"},
        {"'use strict'; var strict = 1; this.made = 2;", "[typeof strict, typeof made]", R"(["undefined","undefined"])"},
        {"Array.prototype.x = 5; Object.prototype.p = 1; String.prototype.trim = function () { return 'changed'; };",
         "[[].x === undefined, ({}).p === undefined, ' a '.trim()]", R"([true,true,"a"])"},
        {"Object.freeze(Math); Object.seal(JSON); Object.preventExtensions(Array.prototype);",
         "[Object.isFrozen(Math), Object.isSealed(JSON), Object.isExtensible(Array.prototype)]", "[false,false,true]"},
        {"Object.defineProperty(Array.prototype, 'y', {value: 1}); Object.setPrototypeOf(Math, Array.prototype);",
         "['y' in [], Object.getPrototypeOf(Math) === Object.prototype]", "[false,true]"},
        {"delete Math.trunc; delete JSON.stringify;", "[typeof Math.trunc, typeof JSON.parse]",
         R"(["function","function"])"},
        // Put back through an assignment: the same value, but enumerable now.
        {"var max = Math.max; delete Math.max; Math.max = max;", "Object.keys(Math)", "[]"},
        {"console.log = null; velmor.extra = 1; app.extra = 2; velmor.io.extra = 3; Math.max.extra = 4;",
         "[typeof console.log, 'extra' in velmor, 'extra' in app, 'extra' in velmor.io, 'extra' in Math.max]",
         R"(["function",false,false,false,false])"},
        {"/(abc)/.exec('abc');", "RegExp.$1", R"("")"},
        {"app.objectName = 'renamed';", "app.objectName", R"("")"},
        {"var G = this; Promise.resolve().then(function () { G.late = 1; });", "typeof late", R"("undefined")"},
        {"var G = this; __velmor_host.message_emitted.connect(function () { G.heard = true; });",
         "(console.log('a message'), typeof heard)", R"("undefined")"},
        {"setTimeout(function () { velmor.setResult('stale'); }, 0); throw new Error('failed');", "'fresh'",
         R"("fresh")"},
    };
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    const QString document = script_result(connector, id++, "velmor.setResult(app.newDocument(8, 8).id)").toString();
    for (const Case& c : cases) {
        connector.tool(id++, "execute_script", {{"code", c.change}});
        const QJsonValue result =
            script_result(connector, id++, QString("velmor.setResult(%1);").arg(QString::fromUtf8(c.check)));
        EXPECT_EQ(show(result), QString("[%1]").arg(c.expected).toStdString()) << c.change;
    }
    // The arguments of one call are not the next one's.
    const QJsonObject with_argument =
        connector.tool(id++, "execute_script", {{"code", "velmor.setResult(velmor.args.k)"}, {"args", QJsonObject{{"k", "v"}}}});
    EXPECT_EQ(structured(with_argument).value("result"), "v");
    EXPECT_EQ(script_result(connector, id++, "velmor.setResult('k' in velmor.args)"), false);
    EXPECT_EQ(script_result(connector, id++, QString("velmor.setResult(app.getDocument('%1').width)").arg(document)), 8);
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpScriptEngine, ErrorsOfTheEngineNameTheMemberAndWhatItTakes) {
    struct Case {
        const char* code;
        const char* log;
    };
    const Case cases[] = {
        {"app.newDocument(8, 8).addAdjustmentLayer('curves');",
         "TypeError: document has no member 'addAdjustmentLayer' (velmor-agent.js:1)"},
        {"var layer = app.newDocument(8, 8).activeLayer;\nlayer.opacity = 'abc';",
         "Error: opacity takes a number, not the string 'abc' (velmor-agent.js:2)"},
        {"var d = app.newDocument(8, 8);\n\nd.width();", "TypeError: document has no method 'width': it is a property (velmor-agent.js:3)"},
        {"velmor.io.readTextFile();", "Error: readTextFile needs more arguments than it was given (velmor-agent.js:1)"},
        {"\n\nnull.x;", "TypeError: Cannot read property 'x' of null (velmor-agent.js:3)"},
        {"setTimeout(null, 0);", "Error: setTimeout/setInterval needs a function. (velmor-agent.js:1)"},
        {"setTimeout(function () {\n  app.newDocument(8, 8).noSuchThing();\n}, 0);",
         "TypeError: document has no member 'noSuchThing' (velmor-agent.js:2)"},
    };
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    for (const Case& c : cases) {
        const QJsonObject result = structured(connector.tool(id++, "execute_script", {{"code", c.code}}));
        EXPECT_EQ(result.value("status"), "failed") << c.code;
        EXPECT_EQ(logs(result), QString::fromUtf8(c.log)) << c.code;
    }
    EXPECT_EQ(connector.finish(), 0);
}

TEST(McpScriptEngine, TimersAreCheapToMakeAndBoundedInNumber) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    // Past the bound the call fails with its reason, and answers.
    const QJsonObject flood = structured(connector.tool(
        id++, "execute_script", {{"code", "for (var i = 0; i < 200000; ++i) setTimeout(function () {}, 0);"}}));
    EXPECT_EQ(flood.value("status"), "failed");
    EXPECT_EQ(logs(flood),
              "Error: setTimeout/setInterval: a script may have at most 100000 timers waiting at a time. "
              "(velmor-agent.js:1)");
    // Up to it, every timer fires, in order.
    EXPECT_EQ(script_result(connector, id++,
                            "var fired = 0, last = 0, ordered = true;"
                            "for (var i = 1; i < 100000; ++i) (function (n) { setTimeout(function () {"
                            "  ordered = ordered && n === last + 1; last = n; ++fired; }, 0); })(i);"
                            "setTimeout(function () { velmor.setResult([fired, ordered]); }, 0);"),
              (QJsonArray{99999, true}));
    // Made and cleared at the bound, many times over.
    EXPECT_EQ(script_result(connector, id++,
                            "var made = 0; for (var round = 0; round < 5; ++round) { var ids = [];"
                            "  for (var i = 0; i < 100000; ++i) ids.push(setInterval(function () {}, 1e6));"
                            "  for (var i = 0; i < ids.length; ++i) clearInterval(ids[i]); made += ids.length; }"
                            "velmor.setResult(made);"),
              500000);
    EXPECT_EQ(connector.finish(), 0);
}

// The agent's cancel arrives on the connector's reading thread and stops the
// engine itself, whether the script calls the editor or not.
TEST(McpScriptEngine, ACancelStopsAnyLoopAndTheNextCallAnswers) {
    const char* loops[] = {
        "for (;;) {}",
        "var d = app.newDocument(8, 8); for (;;) { d.width; }",
        "for (var i = 0; i < 100000; ++i) setTimeout(function () { for (var k = 0; k < 100000; ++k) {} }, 0);",
    };
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    for (const char* loop : loops) {
        const int call = id++;
        connector.write(line_of(QJsonObject{{"jsonrpc", "2.0"},
                                            {"id", call},
                                            {"method", "tools/call"},
                                            {"params", QJsonObject{{"name", "execute_script"},
                                                                   {"arguments", QJsonObject{{"code", loop}}}}}}) +
                        '\n');
        QThread::msleep(500);
        connector.write(line_of(QJsonObject{{"jsonrpc", "2.0"},
                                            {"method", "notifications/cancelled"},
                                            {"params", QJsonObject{{"requestId", call}}}}) +
                        '\n');
        const QJsonObject reply = connector.reply_to(call);
        const QJsonObject result = structured(reply.value("result").toObject());
        EXPECT_EQ(result.value("status"), "cancelled") << loop << ": " << show(reply);
        EXPECT_EQ(logs(result), "Script stopped.") << loop;
        EXPECT_EQ(script_result(connector, id++, "velmor.setResult(6 * 7)"), 42) << loop;
    }
    EXPECT_EQ(connector.finish(), 0);
}

// Keeping the window and the agent's cancel answering is no activity of the
// script: a loop that only reads the editor or the clock is stopped at the
// timeout like one that calls nothing; one that makes something is not.
TEST(McpScriptEngine, TheWatchdogStopsALoopThatOnlyReads) {
    Connector connector({}, {{"VELMOR_SCRIPT_TIMEOUT_MS", "1000"}});
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    const QString document = script_result(connector, id++, "velmor.setResult(app.newDocument(8, 8).id)").toString();
    for (const QString& loop :
         {QString("for (;;) {}"), QString("var d = app.getDocument('%1'); for (;;) { d.width; d.layers; }").arg(document),
          QString("for (;;) { Date.now(); }"), QString("for (;;) { new Date().getTime(); app.documents; }")}) {
        const QJsonObject result = structured(connector.tool(id++, "execute_script", {{"code", loop}}));
        EXPECT_EQ(result.value("status"), "failed") << loop.toStdString();
        EXPECT_EQ(logs(result), "Script stopped: no activity for 1 seconds (a stuck loop?).") << loop.toStdString();
    }
    EXPECT_EQ(script_result(connector, id++,
                            "var start = Date.now(), n = 0;"
                            "while (Date.now() - start < 2500) { velmor.setResult(++n); }"
                            "velmor.setResult('kept going');"),
              "kept going");
    EXPECT_EQ(script_result(connector, id++, QString("velmor.setResult(app.getDocument('%1').width)").arg(document)), 8);
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
