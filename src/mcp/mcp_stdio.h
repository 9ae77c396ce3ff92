#pragma once

// The byte level of the connector's channel to its agent: one JSON-RPC
// message per line on standard input and output.

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace velmor {

// Each read of standard input takes at most this many bytes.
inline constexpr std::size_t kMcpReadChunkBytes = 65536;
// The reader waits at most this long for input before it looks at its stop flag.
inline constexpr int kMcpReadPollMilliseconds = 25;
// A line under assembly never grows beyond 16 MiB and one byte, so that the
// session can tell a line over its 16 MiB limit from one of exactly 16 MiB.
inline constexpr qsizetype kMcpLineBufferLimit = 16777217;

// Ignores the broken-pipe signal for the whole process, so that writing to a
// standard output whose reader has gone fails quietly instead of ending the
// process. Called once, first thing in the connector.
void configure_mcp_stdio();

// A message larger than this is named on standard error with its size: some
// MCP clients accept less in one message and close the connection.
inline constexpr qsizetype kMcpLargeMessageBytes = 8 * 1024 * 1024;

// Writes the bytes to standard output unchanged (no line feed is added) and
// flushes it, both under one process-wide lock, so replies from several
// threads never interleave. A failed write is not reported. Bytes over
// kMcpLargeMessageBytes also give one line on standard error
// (large_mcp_message_note).
void write_mcp_stdout(const QByteArray& bytes);

// The standard error line for a message of `size` bytes, with its line feed;
// empty up to kMcpLargeMessageBytes. Numbers are written without the locale.
[[nodiscard]] QByteArray large_mcp_message_note(qsizetype size);

// Cuts one chunk of input into lines. The partial line so far lives in
// `line_buffer`, which the caller keeps between chunks; each complete line is
// handed to `deliver` without its line feed (a carriage return before it
// stays), then the buffer is cleared. A line is kept to its first
// kMcpLineBufferLimit bytes; the rest up to its line feed is dropped.
template <typename Deliver>
void assemble_mcp_lines(const QByteArray& chunk, QByteArray& line_buffer, Deliver&& deliver) {
    const qsizetype size = chunk.size();
    qsizetype start = 0;
    while (start < size) {
        const qsizetype line_feed = chunk.indexOf('\n', start);
        const qsizetype end = line_feed < 0 ? size : line_feed;
        const qsizetype room = kMcpLineBufferLimit - line_buffer.size();
        const qsizetype kept = end - start < room ? end - start : room;
        if (kept > 0) {
            line_buffer.append(chunk.constData() + start, kept);
        }
        if (line_feed < 0) {
            return;
        }
        deliver(static_cast<const QByteArray&>(line_buffer));
        line_buffer.clear();
        start = line_feed + 1;
    }
}

// Reads standard input (file descriptor 0) on a thread of its own and hands
// every chunk read to the data callback on that thread. At end of input or
// on a read or wait failure the end callback is called once on that thread,
// unless the reader is being destroyed. Interrupted waits and reads are
// retried. Not copyable.
class McpStdioReader {
public:
    using DataCallback = std::function<void(const QByteArray&)>;
    using EndCallback = std::function<void()>;

    // Starts the thread at once; throws std::system_error when it cannot be created.
    McpStdioReader(DataCallback on_data, EndCallback on_end);
    // Raises the stop flag and joins the thread: no callback runs after it
    // returns. An idle reader notices within one poll interval.
    ~McpStdioReader();

    McpStdioReader(const McpStdioReader&) = delete;
    McpStdioReader& operator=(const McpStdioReader&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmor
