// While the script host is inside a script API call, a tool call that the
// call's own event pumping dispatches is answered "busy" and runs nothing:
// the text editor's waits and commits pump queued events, and a request
// handled there would act on a half-edited document.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "mcp/connector_process.h"
#include "mcp/mcp_session.h"
#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Points the application's settings and the recovery folder at temporary directories for as long
// as it lives, which keeps a test away from the user's own files. It has to be created before the
// window and outlive it.
class Folders {
public:
    Folders() {
        set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
    }
    // Runs before the members are destroyed, so both settings are withdrawn while the directories
    // still exist.
    ~Folders() {
        qunsetenv("VELMOR_RECOVERY_DIR");
        set_app_settings_root(QString());
    }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
};

// Collects what the session writes until a test asks for it by id. A mutex guards the lines, so
// writing and taking may happen on different threads.
class Replies {
public:
    McpSession::WriteFunction writer() {
        // The function keeps a pointer to this object, so the object must outlive the session that
        // writes through it.
        return [this](const QByteArray& bytes) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(QJsonDocument::fromJson(bytes).object());
        };
    }
    // Hands out the reply with this id and removes it, leaving the others in place. It does not
    // wait: nothing is returned if the reply has not been written yet.
    std::optional<QJsonObject> take(int id) {
        const std::lock_guard lock(mutex_);
        for (auto line = lines_.begin(); line != lines_.end(); ++line) {
            if (line->value("id") == id) {
                // Copied first, because erasing the entry invalidates the iterator.
                QJsonObject found = *line;
                lines_.erase(line);
                return found;
            }
        }
        return std::nullopt;
    }

private:
    std::mutex mutex_;
    std::vector<QJsonObject> lines_;
};

QByteArray request(int id, const char* method, const QJsonObject& params) {
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}})
        .toJson(QJsonDocument::Compact);
}

QByteArray tool(int id, const char* name, const QJsonObject& arguments = {}) {
    return request(id, "tools/call", QJsonObject{{"name", name}, {"arguments", arguments}});
}

// Runs this thread's event loop until the condition holds, or gives up after 20 seconds. The
// condition is tested before any event is processed and is not called again once true, so it may
// have a side effect such as taking a reply.
template <typename Condition>
bool process_until(Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > 20000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A window with one open document and an initialized session, all in the test's own process.
// Member order matters: the folders are redirected before the window is built, and the session,
// declared last, uses both window and replies.
struct ScriptCallBusy : testing::Test {
    ScriptCallBusy() {
        window.set_unattended_automation(true);
        host = window.script_engine_host();
        Document document(400, 300, PixelFormat::rgba8());
        window.add_document_session(std::move(document), "poster.png", QString(), "Open",
                                    MainWindow::SessionActivation::activate, {});
        session_id = window.session().id;
        session = std::make_unique<McpSession>(window, false, replies.writer());
        session->connect_from_any_thread();
        // Expectations rather than fatal assertions, since those return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(process_until([this] { return session->ready(); }));
        session->receive_line(request(0, "initialize", QJsonObject{{"protocolVersion", "2025-06-18"}}));
        // Taking reply 0 shows that the handshake is complete and leaves the collection empty of
        // it before the first tool call.
        EXPECT_TRUE(process_until([this] { return replies.take(0).has_value(); }));
    }
    // The session goes first, while the window and the replies it was given still exist.
    ~ScriptCallBusy() override { session.reset(); }

    // Waits for the reply and returns its structured content. The condition stores the reply as it
    // takes it, because a second take() would find nothing; on a timeout the failure is recorded
    // and an empty object returned.
    QJsonObject answer(int id) {
        std::optional<QJsonObject> reply;
        EXPECT_TRUE(process_until([&] { return (reply = replies.take(id)).has_value(); }));
        return reply ? reply->value("result").toObject().value("structuredContent").toObject() : QJsonObject();
    }

    Folders folders;
    MainWindow window;
    ScriptEngineHost* host = nullptr;
    std::int64_t session_id = 0;
    Replies replies;
    std::unique_ptr<McpSession> session;
};

// Opens and closes an API call by hand, without a script, to show that the open call alone
// decides: get_state is refused in between and answered again after it.
TEST_F(ScriptCallBusy, AnOpenScriptCallMakesToolCallsBusy) {
    host->begin_api_call();
    session->receive_line(tool(1, "get_state"));
    EXPECT_EQ(answer(1).value("error"), "busy");
    // Connection details ask nothing of the workspace.
    session->receive_line(tool(2, "get_info"));
    EXPECT_FALSE(answer(2).contains("error"));
    host->end_api_call();
    session->receive_line(tool(3, "get_state"));
    EXPECT_FALSE(answer(3).contains("error"));
}

// Requests queued before a text edit reach the dispatcher only through the
// edit's own event pumping; each is refused and the edit goes on.
TEST_F(ScriptCallBusy, ToolCallsPumpedDuringATextEditAreRefused) {
    struct Case {
        const char* name;
        const char* tool;
        QJsonObject arguments;
    };
    const Case cases[] = {
        {"state", "get_state", {}},
        {"undo", "undo", QJsonObject{{"documentId", "0"}}},
        {"script", "execute_script", QJsonObject{{"code", "app.activeDocument.addLayer('mid-edit');"}}},
    };
    int id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject arguments = c.arguments;
        if (arguments.contains("documentId")) {
            arguments.insert("documentId", QString::number(session_id));
        }
        // Counted anew for each case, since the edit of the case before has left its own text
        // layer in the document.
        const std::size_t layers = window.session_with_id(session_id)->document.layers().size();
        // The call must be open before the request is queued, so that the request meets it
        // whenever it is dispatched.
        host->begin_api_call();
        session->receive_line(tool(++id, c.tool, arguments));
        ScriptEngineHost::TextLayerParams params;
        params.text = QStringLiteral("Edited");
        params.x = 20;
        params.y = 40;
        // Stands for the call a script would make. It pumps events while it edits, and that is
        // what brings the queued request to the dispatcher.
        const auto [layer_id, made] = host->add_text_layer(session_id, params);
        // The reply was written while the edit pumped events, before it returned.
        const std::optional<QJsonObject> during = replies.take(id);
        host->end_api_call();
        // Checked after the call has been closed, so a fatal failure cannot leave it open.
        ASSERT_TRUE(made);
        ASSERT_TRUE(during.has_value());
        EXPECT_EQ(during->value("result").toObject().value("structuredContent").toObject().value("error"), "busy");
        const Document& document = window.session_with_id(session_id)->document;
        // Exactly one more layer: an undo let through could have taken one away, and the script
        // would have added its 'mid-edit' layer.
        ASSERT_EQ(document.layers().size(), layers + 1);
        EXPECT_EQ(document.layers().back().id(), layer_id);
        EXPECT_TRUE(layer_is_text(document.layers().back()));
    }
}

// A busy script reads the clock or the editor and nothing else: the window
// still answers, the strip's Stop reaches the script, and the run ends soon
// after the click was due (the bound leaves room for a loaded machine; the
// script answers the window every 50 ms).
TEST_F(ScriptCallBusy, StopInTheActivityStripInterruptsABusyScript) {
    // The first two loops would end by themselves after 30 seconds, later than the 20 that
    // answer() waits; the other two have no end. A prompt reply therefore has to come from the
    // click.
    const char* loops[] = {
        "var t = Date.now(); while (Date.now() - t < 30000) {}",
        "var t = new Date().getTime(), n = 0; while (new Date().getTime() - t < 30000) { n += d.width; }",
        "var n = 0; for (;;) { n += d.width; }",
        "for (;;) { d.layers; }",
    };
    int id = 40;
    for (const char* loop : loops) {
        SCOPED_TRACE(loop);
        auto* stop = window.findChild<QPushButton*>(QStringLiteral("mcpStopButton"));
        ASSERT_NE(stop, nullptr);
        constexpr int kClickDueMs = 300;
        QElapsedTimer since_start;
        since_start.start();
        bool clicked = false;
        // Armed before the script is sent. The timer fires on this thread, so the click can arrive
        // during the run only if the running script lets events through.
        QTimer::singleShot(kClickDueMs, stop, [stop, &clicked] {
            clicked = true;
            stop->click();
        });
        session->receive_line(
            tool(++id, "execute_script",
                 QJsonObject{{"code", QStringLiteral("var d = app.activeDocument; d.addLayer('busy'); %1")
                                          .arg(QString::fromLatin1(loop))}}));
        const QJsonObject result = answer(id);
        ASSERT_TRUE(clicked);
        EXPECT_EQ(result.value("status"), "cancelled") << test::show(result);
        // Measured from when the click was due, not from the start: a reply 900 ms after the start
        // counts as 600, and one at 1300 ms is too late.
        EXPECT_LT(since_start.elapsed() - kClickDueMs, 1000);
    }
}

// Through the program as an agent drives it: requests sent while a script
// runs are refused at once and none of them acts on the document mid-run.
TEST(ScriptCallBusyEndToEnd, RequestsSentDuringAScriptAreRefusedAndNeverRunMidScript) {
    test::Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject created =
        connector.tool(1, "execute_script", {{"code", "velmor.setResult(app.newDocument(200, 100).id);"}});
    const QString document = test::structured(created).value("result").toString();
    ASSERT_FALSE(document.isEmpty()) << test::show(created);

    // Each added layer is a script API call that pumps the event queue.
    const QString run = QStringLiteral(
        "var d = app.getDocument('%1'); var seen = [];"
        "for (var i = 0; i < 300; i++) { d.addLayer('run ' + i); if (d.findLayer('intruder')) seen.push(i); }"
        "velmor.setResult({intruded: seen.length});").arg(document);
    // Written without waiting for the reply, so that the requests below arrive while the 300
    // layers are being added. The text id "run" keeps it apart from the numbered ones.
    connector.write(test::line_of(QJsonObject{{"jsonrpc", "2.0"}, {"id", "run"}, {"method", "tools/call"},
                                              {"params", QJsonObject{{"name", "execute_script"},
                                                                     {"arguments", QJsonObject{{"code", run}}}}}}) +
                    '\n');
    struct Case {
        const char* tool;
        QJsonObject arguments;
    };
    const Case cases[] = {
        {"execute_script", QJsonObject{{"code", QStringLiteral("app.getDocument('%1').addLayer('intruder');")
                                                    .arg(document)}}},
        {"get_state", {}},
        {"undo", QJsonObject{{"documentId", document}}},
        {"get_preview", QJsonObject{{"documentId", document}}},
    };
    int id = 10;
    for (const Case& c : cases) {
        connector.write(test::line_of(QJsonObject{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "tools/call"},
                                                  {"params", QJsonObject{{"name", c.tool}, {"arguments", c.arguments}}}}) +
                        '\n');
    }
    std::map<QString, QJsonObject> replies;
    // The ids run from 11 to 14, so 14 - 10 + 1 = 5 replies are due: four refusals and the
    // script's own. They are filed by id, as their order is not relied on, and messages without an
    // id are passed over.
    while (replies.size() < static_cast<std::size_t>(id - 10 + 1)) {
        const std::optional<QJsonObject> line = connector.next_line();
        ASSERT_TRUE(line.has_value()) << connector.errors().toStdString();
        if (line->contains("id")) {
            replies[line->value("id").toVariant().toString()] = *line;
        }
    }
    for (int reply_id = 11; reply_id <= id; ++reply_id) {
        SCOPED_TRACE(reply_id);
        const QJsonObject& reply = replies[QString::number(reply_id)];
        EXPECT_EQ(test::structured(reply.value("result").toObject()).value("error"), "busy") << test::show(reply);
    }
    const QJsonObject finished = replies[QStringLiteral("run")].value("result").toObject();
    ASSERT_FALSE(finished.value("isError").toBool()) << test::show(test::structured(finished).value("result"));
    // The script looked for the intruder after each layer it added, so 0 means that it was absent
    // at every step of the run.
    EXPECT_EQ(test::structured(finished).value("result").toObject().value("intruded"), 0);
    // Asked once more after the run: the refused script was not merely put off until later, and
    // the last layer, 'run 299', was not taken back by the refused undo.
    const QJsonObject after = connector.tool(
        30, "execute_script",
        {{"code", QStringLiteral("var d = app.getDocument('%1');"
                                 "velmor.setResult([!d.findLayer('intruder'), !!d.findLayer('run 299')]);")
                      .arg(document)}});
    EXPECT_EQ(test::structured(after).value("result"), (QJsonArray{true, true}));
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
}  // namespace velmor::ui
