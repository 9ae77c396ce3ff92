/*
 * Tests the line-based transport over standard input and output in three parts: cutting byte
 * chunks into lines, the reader with its own thread, and the writer to standard output. The
 * cutting tests call the assembler directly. The reader tests put a pipe in place of standard
 * input, then start a reader whose callbacks fill a ReaderLog through the same assembler. The pipe
 * and the log come before the reader, and the log's contents are compared only once the reader is
 * destroyed. The writer tests capture or break standard output, or check the text of the note on
 * large messages.
 */
#include "mcp/mcp_stdio.h"

#include "mcp/standard_stream_redirect.h"
#include "support/comma_decimal_locale.h"

#include <gtest/gtest.h>

#include <QList>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmor {
namespace {

using namespace std::chrono_literals;

// The caller owns the buffer, which carries an unfinished line from one chunk to the next and
// still holds the tail on return, so a test can check both results.
std::vector<QByteArray> assemble(const std::vector<QByteArray>& chunks, QByteArray& buffer) {
    std::vector<QByteArray> lines;
    for (const QByteArray& chunk : chunks) {
        assemble_mcp_lines(chunk, buffer, [&](const QByteArray& line) { lines.push_back(line); });
    }
    return lines;
}

TEST(McpLineAssembly, CutsChunksIntoLines) {
    struct Case {
        const char* label;
        std::vector<QByteArray> chunks;
        std::vector<QByteArray> lines;
        // Bytes after the last line feed, which must wait in the buffer instead of coming out as a
        // line.
        QByteArray left_over;
    };
    // Only a line feed ends a line, and it is dropped: "a\nb\nc" gives "a" and "b" and leaves "c".
    // A carriage return is kept as part of the line, and an empty line is still delivered.
    const Case cases[] = {
        {"two messages in one chunk", {"{\"a\":1}\n{\"b\":2}\n"}, {"{\"a\":1}", "{\"b\":2}"}, ""},
        {"one message over three chunks", {"{\"a\"", ":1", "}\n"}, {"{\"a\":1}"}, ""},
        {"a lone line feed", {"\n"}, {""}, ""},
        {"two line feeds in a row", {"x\n\n"}, {"x", ""}, ""},
        {"carriage return stays", {"{}\r\n"}, {"{}\r"}, ""},
        {"no line feed yet", {"{\"partial\""}, {}, "{\"partial\""},
        {"tail after the last line feed", {"a\nb\nc"}, {"a", "b"}, "c"},
        {"empty chunks", {"", "a", "", "\n", ""}, {"a"}, ""},
        {"line feed opens the next chunk", {"abc", "\ndef\n"}, {"abc", "def"}, ""},
    };
    for (const Case& c : cases) {
        QByteArray buffer;
        EXPECT_EQ(assemble(c.chunks, buffer), c.lines) << c.label;
        EXPECT_EQ(buffer, c.left_over) << c.label;
    }
}

TEST(McpLineAssembly, KeepsALineOfSixteenMebibytesWhole) {
    const QByteArray message(16777216, 'x');
    QByteArray buffer;
    // Splitting at byte 1000 makes the line start in the buffer and end in the second chunk, so
    // exactly 16 MiB must pass uncut on the joined path too.
    const auto lines = assemble({message.left(1000), message.mid(1000) + "\n"}, buffer);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], message);
}

TEST(McpLineAssembly, CutsAnOverlongLineOneByteAboveTheLimitAndStartsTheNextClean) {
    const QByteArray overlong(20000000, 'y');
    // Fed in read-sized chunks, so the cap is hit in the middle of a chunk.
    QByteArray input = overlong + "\n{\"next\":true}\n";
    std::vector<QByteArray> chunks;
    for (qsizetype at = 0; at < input.size(); at += static_cast<qsizetype>(kMcpReadChunkBytes)) {
        chunks.push_back(input.mid(at, static_cast<qsizetype>(kMcpReadChunkBytes)));
    }
    QByteArray buffer;
    const auto lines = assemble(chunks, buffer);
    ASSERT_EQ(lines.size(), 2u);
    // Of the 20000000 bytes, the first 16777217 come out as one line. The other 3222783 are
    // dropped up to the line feed, so they neither form a line of their own nor run into the next
    // message.
    EXPECT_EQ(lines[0].size(), 16777217);
    EXPECT_EQ(lines[0], overlong.left(16777217));
    EXPECT_EQ(lines[1], "{\"next\":true}");
    EXPECT_TRUE(buffer.isEmpty());
}

// Collects what the reader thread hands over.
struct ReaderLog {
    // Guards the fields below while the reader thread runs its callbacks.
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray line_buffer;
    std::vector<QByteArray> lines;
    std::vector<qsizetype> chunk_sizes;
    // A count, not a flag, so that a second end callback would show.
    int ends = 0;

    // The callbacks capture this log by pointer, so it must outlive the reader that holds them.
    McpStdioReader::DataCallback data() {
        return [this](const QByteArray& chunk) {
            const std::lock_guard lock(mutex);
            chunk_sizes.push_back(chunk.size());
            // The mutex is already held here and is not recursive, so the line callback must not
            // lock it again.
            assemble_mcp_lines(chunk, line_buffer, [this](const QByteArray& line) { lines.push_back(line); });
            changed.notify_all();
        };
    }
    McpStdioReader::EndCallback end() {
        return [this] {
            const std::lock_guard lock(mutex);
            ++ends;
            changed.notify_all();
        };
    }
    bool wait_for_end() {
        std::unique_lock lock(mutex);
        // The predicate also covers an end that came before the wait began. After 10 seconds the
        // result is false, so a missing end fails the test.
        return changed.wait_for(lock, 10s, [this] { return ends > 0; });
    }
};

TEST(McpStdioReader, DeliversLinesInOrderAndEndsOnceAtEndOfInput) {
    test::StandardInputPipe input;
    ReaderLog log;
    {
        McpStdioReader reader(log.data(), log.end());
        input.write("{\"id\":1}\n{\"id\"");
        // The pauses let the pieces arrive as separate reads, so that {"id" has to wait in the
        // line buffer for its rest. The expected lines are the same if the reads merge.
        std::this_thread::sleep_for(40ms);
        input.write(":2}\r\n\n");
        std::this_thread::sleep_for(40ms);
        // Without a line feed this stays in the line buffer: the end of input does not turn it
        // into a line.
        input.write("{\"never\":true}");
        input.close_writer();
        ASSERT_TRUE(log.wait_for_end());
    }
    EXPECT_EQ(log.lines, (std::vector<QByteArray>{"{\"id\":1}", "{\"id\":2}\r", ""}));
    EXPECT_EQ(log.ends, 1);
}

TEST(McpStdioReader, ReadsAtMostSixtyFourKibibytesAtATime) {
    test::StandardInputPipe input;
    ReaderLog log;
    const QByteArray big(300000, 'z');
    {
        McpStdioReader reader(log.data(), log.end());
        std::thread writer([&] {
            input.write(big + "\n");
            input.close_writer();
        });
        // Joined before the assertion below can return early, since destroying a joinable
        // std::thread terminates the process.
        writer.join();
        ASSERT_TRUE(log.wait_for_end());
    }
    qsizetype total = 0;
    for (const qsizetype size : log.chunk_sizes) {
        EXPECT_GT(size, 0);
        EXPECT_LE(size, static_cast<qsizetype>(kMcpReadChunkBytes));
        total += size;
    }
    // The extra byte is the line feed, so 300001 bytes arrive in all.
    EXPECT_EQ(total, big.size() + 1);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], big);
}

TEST(McpStdioReader, AnUnreadableInputCountsAsEndOfInput) {
    test::StandardInputPipe input;
    const int saved = ::dup(STDIN_FILENO);
    ::close(STDIN_FILENO);
    ReaderLog log;
    {
        McpStdioReader reader(log.data(), log.end());
        // EXPECT, not ASSERT, so that a failure still reaches the lines that restore standard
        // input.
        EXPECT_TRUE(log.wait_for_end());
    }
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    EXPECT_EQ(log.ends, 1);
    EXPECT_TRUE(log.chunk_sizes.empty());
}

// An empty handler differs from SIG_IGN: an ignored signal would not interrupt a blocking call,
// while a handled one makes it fail with EINTR.
void ignore_signal(int) {}

TEST(McpStdioReader, SignalsInterruptingTheWaitNeverEndTheReader) {
    struct sigaction handler {};
    handler.sa_handler = ignore_signal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = 0;  // no restart: waits and reads fail with EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previous), 0);

    test::StandardInputPipe input;
    ReaderLog log;
    {
        // The reader must start before the signal is blocked, because a new thread inherits the
        // signal mask of its creator.
        McpStdioReader reader(log.data(), log.end());
        // With the signal blocked here, the process-directed signals go to the reader thread.
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGUSR1);
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, nullptr), 0);
        for (int i = 0; i < 20; ++i) {
            ::kill(::getpid(), SIGUSR1);
            // Pending signals of one kind merge, so the pause gives each a chance to be handled
            // before the next.
            std::this_thread::sleep_for(2ms);
        }
        input.write("{\"after\":\"signals\"}\n");
        input.close_writer();
        EXPECT_TRUE(log.wait_for_end());
        ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr), 0);
    }
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(log.lines, (std::vector<QByteArray>{"{\"after\":\"signals\"}"}));
    EXPECT_EQ(log.ends, 1);
}

TEST(McpStdioReader, DestroyingAnIdleReaderStopsWithinAPollAndSkipsTheEndCallback) {
    test::StandardInputPipe input;
    ReaderLog log;
    auto reader = std::make_unique<McpStdioReader>(log.data(), log.end());
    // Gives the thread time to settle into its wait, so that the reset interrupts an idle reader.
    std::this_thread::sleep_for(60ms);
    const auto started = std::chrono::steady_clock::now();
    reader.reset();
    const auto took = std::chrono::steady_clock::now() - started;
    // One 25 ms poll, with room for a loaded machine.
    EXPECT_LT(took, 500ms);
    EXPECT_EQ(log.ends, 0);
    // Input arriving after the reader has gone reaches nobody.
    input.write("{}\n");
    input.close_writer();
    std::this_thread::sleep_for(30ms);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(log.ends, 0);
}

TEST(McpStdoutWriter, WritesBytesUnchangedAndWholeAcrossThreads) {
    constexpr int kThreads = 6;
    constexpr int kLinesPerThread = 40;
    test::StandardOutputCapture capture;
    {
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([t] {
                // Lines far above any pipe or stdio buffer, so an unlocked write would tear.
                const QByteArray line = QByteArray(100000 + t * 997, char('a' + t)) + '\n';
                for (int i = 0; i < kLinesPerThread; ++i) {
                    write_mcp_stdout(line);
                }
            });
        }
        for (std::thread& writer : writers) {
            writer.join();
        }
    }
    write_mcp_stdout("no line feed added");
    const QByteArray output = capture.finish();

    ASSERT_TRUE(output.endsWith("\nno line feed added"));
    // Removes the 18 bytes of the closing text but keeps the line feed before it, so the split
    // gives 240 lines and an empty last element.
    const QList<QByteArray> lines = output.left(output.size() - 18).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kLinesPerThread + 1);
    EXPECT_TRUE(lines.back().isEmpty());
    std::vector<int> per_thread(kThreads, 0);
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        ASSERT_FALSE(line.isEmpty());
        const int t = line[0] - 'a';
        // The range is checked before t indexes per_thread, as a torn line could start with any
        // byte.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(line, QByteArray(100000 + t * 997, char('a' + t))) << "line " << i << " is torn";
        ++per_thread[t];
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(per_thread[t], kLinesPerThread);
    }
}

// Past 8 MiB a message is named on standard error, its size written the
// same under a comma-decimal locale.
TEST(McpStdoutWriter, NamesAMessageOverEightMebibytesWithItsSize) {
    VELMOR_COMMA_DECIMAL_LOCALE(locale, LC_ALL);
    // The note starts one byte past the limit: 8388608 bytes give none, and 8388609 are rounded to
    // 8.0 MiB. 45088768 / 1048576 is exactly 43.
    const struct {
        qsizetype size;
        const char* note;
    } cases[] = {
        {0, ""},
        {kMcpLargeMessageBytes, ""},
        {kMcpLargeMessageBytes + 1,
         "velmor-mcp: sent a message of 8388609 bytes (8.0 MiB), more than some MCP clients accept in one "
         "message.\n"},
        {45088768,
         "velmor-mcp: sent a message of 45088768 bytes (43.0 MiB), more than some MCP clients accept in one "
         "message.\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(large_mcp_message_note(c.size).toStdString(), c.note) << c.size;
    }
}

TEST(McpStdoutWriter, ABrokenStandardOutputFailsQuietly) {
    configure_mcp_stdio();
    struct sigaction current {};
    // With a null new action, sigaction only reports the current one.
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);
    {
        test::BrokenStandardOutput broken;
        // Would end the process without the ignored signal.
        write_mcp_stdout("{\"jsonrpc\":\"2.0\"}\n");
        write_mcp_stdout(QByteArray(200000, 'q') + '\n');
    }
    // Getting here is the check, since SIGPIPE's default action would have ended the process.
    SUCCEED();
}

}  // namespace
}  // namespace velmor
