// velmor-mcp --attach relaying an agent into the window of velmor-mcp
// --visible, both as child processes meeting on one private endpoint.

#include "connector_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <filesystem>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmor::test {
namespace {

// Expected when the request did not reach a window: nothing was changed, so the caller may send it
// again. The text is compared in full.
const char* const kUnavailable =
    "The Velmor workspace is unavailable. Open Velmor from the same installation, or disconnect another attached "
    "client, then call get_info again. This MCP connection remains available. No separate workspace was created.";
// Expected when the window goes away after it was given the request. An edit may have happened by
// then, so the text tells the agent to look at the document before continuing.
const char* const kDisconnected =
    "The Velmor workspace disconnected during this request. Changes may have been made. Do not repeat the edit "
    "automatically. Open Velmor from the same installation, call get_info, and inspect the document before "
    "continuing.";

// Both processes meet on a socket in a private folder of their own.
class AttachEndToEnd : public testing::Test {
protected:
    QString endpoint() const { return folder_.path() + "/endpoint"; }
    std::map<QString, QString> variables() const { return {{"VELMOR_MCP_ENDPOINT", endpoint()}}; }

    // Starts the visible connector on the shared endpoint, without a display. It is returned as a
    // pointer so that a test can end the process at a chosen moment by resetting it.
    std::unique_ptr<Connector> start_window() {
        auto window = std::make_unique<Connector>(
            QStringList{"--visible"},
            std::map<QString, QString>{{"VELMOR_MCP_ENDPOINT", endpoint()}, {"QT_QPA_PLATFORM", "offscreen"}});
        // Events on, so the window's own agent hears of attached edits.
        const QJsonObject reply = window->request(
            0, "initialize",
            QJsonObject{{"protocolVersion", "2025-06-18"},
                        {"capabilities", QJsonObject{{"experimental", QJsonObject{{"velmor/events", true}}}}}});
        EXPECT_TRUE(reply.contains("result")) << window->errors().toStdString();
        return window;
    }

    // The kit's folder is named unless the answer comes from another user, for
    // whom a build in a private folder (a fresh clone under mktemp) may be out of
    // reach: access() weighs no capabilities of an unprivileged real user.
    static void expect_unavailable(const QJsonObject& result, bool retry_safe, bool kit_in_reach = true) {
        const QJsonObject content = structured(result);
        EXPECT_EQ(result.value("isError"), true);
        // Nine members are expected and the lines below look at each of them, so one more member
        // fails here. A result that also carries updateNotice would have ten.
        EXPECT_EQ(content.size(), 9) << show(content);
        EXPECT_EQ(content.value("error"), retry_safe ? "workspace_unavailable" : "workspace_disconnected");
        EXPECT_EQ(content.value("message"), retry_safe ? kUnavailable : kDisconnected);
        EXPECT_EQ(content.value("workspace"), "attached");
        EXPECT_EQ(content.value("workspaceAvailable"), false);
        EXPECT_EQ(content.value("liveWindowAttachment"), false);
        EXPECT_EQ(content.value("requiresExpectedState"), true);
        EXPECT_EQ(content.value("retrySafe"), retry_safe);
        // The version is written out here and again in the replaced-program test, so both places
        // change with the program's version.
        EXPECT_EQ(content.value("version"), "1.55");
        EXPECT_TRUE(content.contains("skillDirectory")) << show(content);
        if (kit_in_reach) {
            EXPECT_FALSE(content.value("skillDirectory").toString().isEmpty());
        }
    }

    // QTemporaryDir creates a folder that its owner alone can enter, which the endpoint requires,
    // as the test with an open folder shows. It is removed together with the fixture.
    QTemporaryDir folder_;
};

TEST_F(AttachEndToEnd, AnAgentEditsTheWindowAPersonWatches) {
    std::unique_ptr<Connector> window = start_window();
    Connector relay(QStringList{"--attach"}, variables());
    relay.initialize();

    // An edit first: no connection is opened for it.
    expect_unavailable(relay.tool(1, "execute_script", QJsonObject{{"code", "1"}}), true);

    // This call opens the connection, and the relay's later calls in this test use it.
    const QJsonObject info = structured(relay.tool(2, "get_info"));
    EXPECT_EQ(info.value("workspace"), "attached") << show(info);
    EXPECT_EQ(info.value("liveWindowAttachment"), true);
    EXPECT_EQ(info.value("requiresExpectedState"), true);

    // Connected now, but sent without expectedState. The edit is refused, and the single document
    // counted further down confirms that this 8 by 8 one was not created.
    const QJsonObject without = relay.tool(3, "execute_script", QJsonObject{{"code", "app.newDocument(8, 8)"}});
    EXPECT_EQ(structured(without).value("error"), "stale_state") << show(without);

    // The token stands for the state the agent has seen; the edit after it must present it.
    const QString token = structured(relay.tool(4, "get_state")).value("stateToken").toString();
    const QJsonObject made = relay.tool(
        5, "execute_script",
        QJsonObject{{"code", "var d = app.newDocument(20, 10); d.addLayer('Ink');"}, {"expectedState", token}});
    ASSERT_EQ(made.value("isError"), false) << show(made);
    EXPECT_EQ(structured(made).value("status"), "done") << show(made);

    // The window's own agent sees the document and hears that the state changed.
    const QJsonObject own = structured(window->tool(1, "get_state"));
    ASSERT_EQ(own.value("documents").toArray().size(), 1) << show(own);
    EXPECT_EQ(own["documents"][0]["width"], 20);
    // A new document starts with one layer, and Ink is the second.
    EXPECT_EQ(own["documents"][0]["layers"].toArray().size(), 2) << show(own);
    QElapsedTimer clock;
    clock.start();
    // Looks through the notifications collected so far, so it works whether the event came before
    // or after the replies already read.
    const auto heard = [&] {
        return std::any_of(window->notifications.begin(), window->notifications.end(), [](const QJsonObject& note) {
            return note.value("params")["type"] == "stateChanged";
        });
    };
    // The pings keep traffic flowing, so that notifications sent in between are read and
    // collected. Ten seconds is the limit, and the expectation after the loop reports a miss.
    while (!heard() && clock.elapsed() < 10000) {
        window->request(99, "ping");
    }
    EXPECT_TRUE(heard());

    const QJsonObject preview = relay.tool(6, "get_preview");
    ASSERT_EQ(preview.value("isError"), false) << show(preview);
    EXPECT_EQ(preview["content"][0]["type"], "image");

    // The edit changed the state, so the earlier token no longer fits and a fresh one is taken for
    // the undo.
    const QString after = structured(relay.tool(7, "get_state")).value("stateToken").toString();
    const QString document = own["documents"][0]["id"].toString();
    const QJsonObject undone =
        relay.tool(8, "undo", QJsonObject{{"documentId", document}, {"expectedState", after}});
    EXPECT_EQ(undone.value("isError"), false) << show(undone);
    // Read through the window's own agent: Ink is gone and the document remains with its first
    // layer.
    EXPECT_EQ(structured(window->tool(2, "get_state"))["documents"][0]["layers"].toArray().size(), 1);

    EXPECT_EQ(relay.finish(), 0);
    EXPECT_EQ(window->finish(), 0);
    // The window removes its socket and its token file on leaving, so a later relay finds nothing
    // stale to connect to.
    EXPECT_FALSE(QFile::exists(endpoint()));
    EXPECT_FALSE(QFile::exists(endpoint() + ".token"));
}

// The relay runs from a copy of the program that is touched mid-session.
TEST_F(AttachEndToEnd, TheRelayTellsOfItsReplacedProgramFileInRelayedAndOwnResults) {
    const QTemporaryDir copy;
    const QString program = copy.filePath("velmor-mcp");
    // A private copy is used so that changing its file time does not disturb the built program,
    // which the window runs from.
    ASSERT_TRUE(QFile::copy(VELMOR_MCP_PROGRAM, program));
    std::unique_ptr<Connector> window = start_window();
    Connector relay(QStringList{"--attach"}, variables(), {}, program);
    relay.initialize();
    const QJsonObject before = relay.tool(1, "get_state");
    EXPECT_FALSE(structured(before).contains("updateNotice")) << show(before);

    const std::filesystem::path file = program.toStdString();
    // The time is moved back an hour, not forward: any difference from the time at the start
    // counts as a replacement, so an update with an older date is noticed too.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) - std::chrono::hours(1));
    const QJsonObject relayed = relay.tool(2, "get_state");
    const QString notice = structured(relayed).value("updateNotice").toString();
    EXPECT_TRUE(notice.startsWith("Velmor was updated after this connection started. This connection still runs "
                                  "version 1.55."))
        << show(relayed);
    EXPECT_TRUE(structured(relayed).contains("stateToken"));
    const QJsonArray content = relayed.value("content").toArray();
    ASSERT_EQ(content.size(), 2) << show(relayed);
    // The first content item is the structured result as JSON text, so parsing it must give the
    // same object, the notice included. The second item repeats the notice as plain text for a
    // client that shows just the content.
    const QJsonObject shown =
        QJsonDocument::fromJson(content.at(0).toObject().value("text").toString().toUtf8()).object();
    EXPECT_EQ(shown, structured(relayed));
    EXPECT_EQ(content.at(1).toObject(), (QJsonObject{{"type", "text"}, {"text", notice}}));
    // The window's own program file is unchanged: its agent hears nothing.
    EXPECT_FALSE(structured(window->tool(1, "get_state")).contains("updateNotice"));

    // With the window gone, the next answer is made by the relay itself and has to carry the same
    // notice.
    EXPECT_EQ(window->finish(), 0);
    const QJsonObject own = relay.tool(3, "get_state");
    EXPECT_EQ(structured(own).value("error"), "workspace_unavailable") << show(own);
    EXPECT_EQ(structured(own).value("updateNotice").toString(), notice);
    EXPECT_EQ(own.value("content").toArray().size(), 2) << show(own);
    EXPECT_EQ(relay.finish(), 0);
}

TEST_F(AttachEndToEnd, AWindowKilledMidRequestIsReportedAsNotSafeToRetry) {
    std::unique_ptr<Connector> window = start_window();
    Connector relay(QStringList{"--attach"}, variables());
    relay.initialize();
    const QString token = structured(relay.tool(1, "get_state")).value("stateToken").toString();
    // Written raw, without waiting for the reply: the script loops forever, so waiting here would
    // not end until the window does.
    relay.write(line_of(QJsonObject{
                    {"jsonrpc", "2.0"},
                    {"id", 2},
                    {"method", "tools/call"},
                    {"params", QJsonObject{{"name", "execute_script"},
                                           {"arguments", QJsonObject{{"code", "while (true) {}"},
                                                                     {"expectedState", token}}}}}}) +
                '\n');
    // A second call while the first is out.
    EXPECT_EQ(structured(relay.tool(3, "get_info")).value("error"), "busy");
    // Gives the script time to be running in the window before the window is killed, which is what
    // makes a retry unsafe.
    QThread::msleep(300);
    window.reset();  // killed
    // The answer to request 2 has to come from the relay, since the window can no longer send one.
    expect_unavailable(relay.reply_to(2).value("result").toObject(), false);
    // The next look tries again and finds no window.
    expect_unavailable(relay.tool(4, "get_info"), true);
    EXPECT_EQ(relay.finish(), 0);
}

TEST_F(AttachEndToEnd, ASilentWindowTimesOutAndACancelledConnectionAnswersCancelled) {
    // Accepts connections (the kernel does) but never answers.
    QLocalServer silent;
    // A listening socket with no code behind it: the connection succeeds at the system level, and
    // the relay then waits for an answer that does not come.
    ASSERT_TRUE(silent.listen(endpoint()));
    {
        // The relay needs a token file beside the socket to get as far as connecting. The content
        // is filler, because nobody checks it here.
        QFile token(endpoint() + ".token");
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write(QByteArray(64, 'a'));
    }
    // Owner-only access, whatever the umask gave the file. This has to be done before the relay
    // makes its first attempt.
    chmod(QFile::encodeName(endpoint() + ".token").constData(), 0600);
    Connector relay(QStringList{"--attach"}, variables());
    relay.initialize();

    QElapsedTimer clock;
    clock.start();
    expect_unavailable(relay.tool(1, "get_info"), true);
    // Shows that the relay really waited before giving up; the bound is set a little under two
    // seconds. The request was not delivered, so a retry is still safe.
    EXPECT_GE(clock.elapsed(), 1900);

    // Request and cancellation are written back to back, so the cancellation arrives while the
    // relay is still waiting on the silent socket.
    relay.write(line_of(QJsonObject{{"jsonrpc", "2.0"},
                                    {"id", 2},
                                    {"method", "tools/call"},
                                    {"params", QJsonObject{{"name", "get_state"}}}}) +
                '\n');
    relay.write(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})" "\n");
    const QJsonObject cancelled = relay.reply_to(2).value("result").toObject();
    // Exact equality: a cancelled call says nothing about the workspace, unlike the nine-member
    // answers above.
    EXPECT_EQ(structured(cancelled), (QJsonObject{{"error", "cancelled"}, {"message", "Operation cancelled."}}));
    EXPECT_EQ(relay.finish(), 0);
}

TEST_F(AttachEndToEnd, TheRelayAnswersTheProtocolAndHelpWithoutAWindow) {
    Connector relay(QStringList{"--attach"}, variables());
    // ping is answered before initialize, while tools/list on the next line is refused until the
    // handshake is done.
    EXPECT_EQ(relay.request(1, "ping").value("result"), QJsonObject{});
    EXPECT_EQ(relay.request(2, "tools/list").value("error")["message"], "Initialize the MCP connection first.");
    relay.initialize();
    // A second initialize on the same connection is an invalid request, -32600; the resources call
    // below is an unknown method, -32601.
    EXPECT_EQ(relay.request(3, "initialize").value("error")["code"], -32600);
    EXPECT_EQ(relay.request(4, "tools/list").value("result")["tools"].toArray().size(), 8);
    EXPECT_EQ(relay.request(5, "resources/list").value("error")["code"], -32601);

    // JSON-RPC does not allow a boolean id, so the error comes back with a null id. That is why
    // the test takes the next line instead of looking for a reply by id. The string id "7"
    // afterwards is valid.
    relay.write(R"({"jsonrpc":"2.0","id":true,"method":"ping"})" "\n");
    const std::optional<QJsonObject> invalid = relay.next_line();
    ASSERT_TRUE(invalid);
    EXPECT_EQ(show(*invalid),
              R"([{"error":{"code":-32600,"message":"Invalid JSON-RPC message."},"id":null,"jsonrpc":"2.0"}])");
    EXPECT_EQ(relay.request("7", "ping").value("result"), QJsonObject{});

    // Bad tool calls answered by the relay itself. They come back as results holding tool_error,
    // not as JSON-RPC errors, and the message names the argument at fault.
    struct Case {
        QJsonObject params;
        const char* message;
    } const failures[] = {
        {{{"name", "get_info"}, {"arguments", 3}}, "Tool arguments must be an object."},
        {{{"name", "paint"}}, "Unknown MCP tool."},
        {{{"name", "get_help"}, {"arguments", QJsonObject{{"topic", 2}}}}, "Invalid tool argument: topic"},
        {{{"name", "get_help"}, {"arguments", QJsonObject{{"page", "api"}}}}, "Invalid tool argument: page"},
    };
    int id = 10;
    for (const Case& c : failures) {
        const QJsonObject result = relay.request(++id, "tools/call", c.params).value("result").toObject();
        EXPECT_EQ(structured(result), (QJsonObject{{"error", "tool_error"}, {"message", c.message}})) << c.message;
    }
    // The help text is served without a window, so an agent can read it before Velmor is open.
    const QJsonObject help = relay.tool(20, "get_help", QJsonObject{{"topic", "api"}});
    EXPECT_EQ(help.value("isError"), false);
    EXPECT_FALSE(structured(help).value("text").toString().isEmpty());

    // No window at all: answered at once, not after the connection limit.
    QElapsedTimer clock;
    clock.start();
    expect_unavailable(relay.tool(21, "get_info"), true);
    // The bound lies below the wait of at least 1900 ms seen with the silent socket, so an answer
    // after that wait would fail here.
    EXPECT_LT(clock.elapsed(), 1500);
    EXPECT_EQ(relay.finish(), 0);
}

TEST_F(AttachEndToEnd, AnEndpointInAFolderOpenToOthersIsNeitherServedNorUsed) {
    const QString open_folder = folder_.path() + "/open";
    // Mode 0755 lets other users list and enter the folder that directly holds the endpoint. Its
    // parent is still private, so the check has to concern the folder itself.
    ASSERT_EQ(mkdir(QFile::encodeName(open_folder).constData(), 0755), 0);
    const QString open_endpoint = open_folder + "/endpoint";
    Connector window(QStringList{"--visible"},
                     {{"VELMOR_MCP_ENDPOINT", open_endpoint}, {"QT_QPA_PLATFORM", "offscreen"}});
    window.initialize();
    Connector relay(QStringList{"--attach"}, {{"VELMOR_MCP_ENDPOINT", open_endpoint}});
    relay.initialize();
    // The same answer as for no window at all, since the window did not open its endpoint in this
    // folder.
    expect_unavailable(relay.tool(1, "get_info"), true);
    // The window serves its own agent on.
    EXPECT_EQ(structured(window.tool(1, "get_info")).value("workspace"), "isolated");
    EXPECT_EQ(relay.finish(), 0);
    EXPECT_EQ(window.finish(), 0);
    EXPECT_TRUE(window.errors().contains("velmor-mcp: attached clients cannot connect: "));
}

TEST_F(AttachEndToEnd, ARelayOfAnotherUserIsRefused) {
    // Switching to another user id needs root, so for other users the test is skipped rather than
    // passed.
    if (geteuid() != 0) {
        GTEST_SKIP() << "only root can start a program as another user";
    }
    std::unique_ptr<Connector> window = start_window();
    // Another effective user who can still read the files the program needs.
    Connector relay(QStringList{"--attach"}, variables(), [] {
        // All its user ids switched (the toolkit refuses a set-user-id program),
        // keeping only the right to read and search root's files.
        prctl(PR_SET_KEEPCAPS, 1);
        if (setresuid(65534, 65534, 65534) != 0) {
            // _exit skips the exit handlers and buffers inherited from the test process. The codes
            // 3 and 4 tell which step failed.
            _exit(3);
        }
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of this interface takes two 32-bit halves. Both capabilities have numbers
        // below 32, so they go into the first and the second stays zero.
        __user_cap_data_struct data[2]{};
        const unsigned kept = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        // Leaving root clears the effective set even with the flag above, so it is set again. The
        // inheritable set is filled too, because a capability must be both permitted and
        // inheritable before it can be made ambient.
        data[0].effective = kept;
        data[0].permitted = kept;
        data[0].inheritable = kept;
        // Ambient, so the program keeps them after it starts.
        if (syscall(SYS_capset, &header, data) != 0 ||
            prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_DAC_OVERRIDE, 0, 0) != 0 ||
            prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_DAC_READ_SEARCH, 0, 0) != 0) {
            _exit(4);
        }
    });
    relay.initialize();
    // The kept capabilities take the relay past the modes of the private folder and the token
    // file, so file permissions are not what stops it. The last argument skips the check of the
    // kit's folder, which this user may be unable to reach.
    expect_unavailable(relay.tool(1, "get_info"), true, false);
    EXPECT_EQ(relay.finish(), 0);
    // The refused relay leaves the window running, and it still ends with exit code 0.
    EXPECT_EQ(window->finish(), 0);
}

}  // namespace
}  // namespace velmor::test
