// libFuzzer target for the connector's intake: standard-input bytes cut into
// lines by the framing, each line handed to a session as the reading thread
// does, and the queued requests run on the event loop. Tool calls go to a
// dispatcher that answers at once, so the protocol, the tool catalog's
// argument checks, the backlog and the replies are what runs.
// Checked besides crashes: the lines the framing delivers are the input cut
// at its line feeds (each kept to its first bytes up to the buffer limit),
// and every reply is one compact JSON-RPC object on one line.
//
// Input layout: byte 0 picks the chunk size the input is read in (1 to
// 256 bytes, or all at once), the rest is the input.

#include "mcp/mcp_session.h"
#include "mcp/mcp_session_p.h"
#include "mcp/mcp_stdio.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using velmor::ui::McpSession;
using velmor::ui::McpToolCall;
using velmor::ui::McpToolDispatcher;

class AnsweringDispatcher : public McpToolDispatcher {
public:
    void call_tool(McpSession::Impl& session, const McpToolCall& call) override {
        session.complete_tool(call.id, QJsonObject{{"tool", call.name}}, false);
    }
    void interrupt_from_any_thread() override {}
    void stop_active_run() override {}
};

void check_reply(const QByteArray& line) {
    if (line.isEmpty() || !line.endsWith('\n') || line.indexOf('\n') != line.size() - 1) {
        __builtin_trap();
    }
    const QByteArray body = line.left(line.size() - 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        document.object().value("jsonrpc") != QLatin1String("2.0") ||
        document.toJson(QJsonDocument::Compact) != body) {
        __builtin_trap();
    }
}

// The lines the framing must deliver for the whole input.
std::vector<QByteArray> expected_lines(const QByteArray& input) {
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    while (true) {
        const qsizetype line_feed = input.indexOf('\n', start);
        if (line_feed < 0) {
            return lines;
        }
        lines.push_back(input.mid(start, std::min(line_feed - start, velmor::kMcpLineBufferLimit)));
        start = line_feed + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const qsizetype chunk = data[0] == 0 ? static_cast<qsizetype>(size) : data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    McpSession session(false, [](const QByteArray& line) { check_reply(line); },
                       std::make_unique<AnsweringDispatcher>());
    session.connect_from_any_thread();
    QCoreApplication::processEvents();
    if (!session.ready()) {
        __builtin_trap();
    }

    std::vector<QByteArray> delivered;
    QByteArray line_buffer;
    for (qsizetype start = 0; start < input.size(); start += chunk) {
        velmor::assemble_mcp_lines(input.mid(start, chunk), line_buffer, [&](const QByteArray& line) {
            delivered.push_back(line);
            session.receive_line(line);
        });
        QCoreApplication::processEvents();
    }
    if (delivered != expected_lines(input)) {
        __builtin_trap();
    }
    session.disconnect_from_any_thread();
    QCoreApplication::processEvents();
    return 0;
}
