/*
 * Moves raw bytes between the process and its standard streams. Input runs on the reader's own
 * thread, which alternates a short wait with one read and hands each chunk to a callback without
 * looking for lines. Output may come from several threads and goes through one lock, held from the
 * write through the flush to the size note.
 */
#include "mcp/mcp_stdio.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace velmor {

namespace {

// A function-local static is built on first use, so the lock does not depend on the initialization
// order of globals.
std::mutex& stdout_mutex() {
    static std::mutex mutex;
    return mutex;
}

void read_standard_input(const std::atomic<bool>& stop, const McpStdioReader::DataCallback& on_data,
                         const McpStdioReader::EndCallback& on_end) {
    std::vector<char> buffer(kMcpReadChunkBytes, 0);
    while (!stop.load()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&input, 1, kMcpReadPollMilliseconds);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (ready == 0) {
            continue;
        }
        // A hang-up wakes the wait as data does; the read then returns what is left or 0, and 0
        // ends the loop.
        const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (count == 0) {
            break;
        }
        // The QByteArray copies the bytes, so the buffer can be refilled while a callback keeps
        // its chunk.
        on_data(QByteArray(buffer.data(), static_cast<qsizetype>(count)));
    }
    if (!stop.load()) {
        on_end();
    }
}

}  // namespace

void configure_mcp_stdio() {
    ::signal(SIGPIPE, SIG_IGN);
}

QByteArray large_mcp_message_note(qsizetype size) {
    if (size <= kMcpLargeMessageBytes) {
        return {};
    }
    // 9437184 bytes, for example, are reported as 9.0 MiB.
    const double mebibytes = static_cast<double>(size) / (1024.0 * 1024.0);
    return "velmor-mcp: sent a message of " + QByteArray::number(size) + " bytes (" +
           QByteArray::number(mebibytes, 'f', 1) + " MiB), more than some MCP clients accept in one message.\n";
}

void write_mcp_stdout(const QByteArray& bytes) {
    const std::lock_guard lock(stdout_mutex());
    if (!bytes.isEmpty()) {
        static_cast<void>(std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout));
    }
    static_cast<void>(std::fflush(stdout));
    const QByteArray note = large_mcp_message_note(bytes.size());
    if (!note.isEmpty()) {
        static_cast<void>(std::fwrite(note.constData(), 1, static_cast<std::size_t>(note.size()), stderr));
    }
}

// The flag is declared before the thread member, so it exists before the new thread first reads
// it.
McpStdioReader::McpStdioReader(DataCallback on_data, EndCallback on_end)
    : thread_([this, on_data = std::move(on_data), on_end = std::move(on_end)] {
          read_standard_input(stop_, on_data, on_end);
      }) {}

McpStdioReader::~McpStdioReader() {
    stop_.exchange(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace velmor
