#pragma once

// Puts one end of a pipe in place of standard input or output for a test's
// lifetime, so the connector's transport can be driven in-process.

#include <fcntl.h>
#include <unistd.h>

#include <stdio_ext.h>

#include <QByteArray>

#include <cstdio>
#include <stdexcept>
#include <thread>

namespace velmor::test {

// Standard input reads from a pipe the test writes to.
class StandardInputPipe {
public:
    StandardInputPipe() {
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        saved_ = ::dup(STDIN_FILENO);
        ::dup2(ends[0], STDIN_FILENO);
        ::close(ends[0]);
        writer_ = ends[1];
    }
    ~StandardInputPipe() {
        close_writer();
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    StandardInputPipe(const StandardInputPipe&) = delete;
    StandardInputPipe& operator=(const StandardInputPipe&) = delete;

    void write(const QByteArray& bytes) const {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::write(writer_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (count <= 0) {
                throw std::runtime_error("write to the input pipe failed");
            }
            done += count;
        }
    }
    // End of input for the reader.
    void close_writer() {
        if (writer_ >= 0) {
            ::close(writer_);
            writer_ = -1;
        }
    }

private:
    int saved_ = -1;
    int writer_ = -1;
};

// Standard output goes into a pipe drained by a thread; finish() puts the
// real standard output back and returns everything written meanwhile.
class StandardOutputCapture {
public:
    StandardOutputCapture() {
        std::fflush(stdout);
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
        const int reader = ends[0];
        drain_ = std::thread([this, reader] {
            char buffer[65536];
            for (;;) {
                const ssize_t count = ::read(reader, buffer, sizeof buffer);
                if (count <= 0) {
                    break;
                }
                captured_.append(buffer, static_cast<qsizetype>(count));
            }
            ::close(reader);
        });
    }
    ~StandardOutputCapture() { static_cast<void>(finish()); }
    StandardOutputCapture(const StandardOutputCapture&) = delete;
    StandardOutputCapture& operator=(const StandardOutputCapture&) = delete;

    QByteArray finish() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            ::dup2(saved_, STDOUT_FILENO);
            ::close(saved_);
            saved_ = -1;
            drain_.join();
        }
        return captured_;
    }

private:
    int saved_ = -1;
    QByteArray captured_;
    std::thread drain_;
};

// Standard output goes into a pipe whose reader has already gone.
class BrokenStandardOutput {
public:
    BrokenStandardOutput() {
        std::fflush(stdout);
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        ::close(ends[0]);
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(ends[1], STDOUT_FILENO);
        ::close(ends[1]);
    }
    ~BrokenStandardOutput() {
        // Bytes the failed writes left in the stdio buffer must not reach the real output.
        __fpurge(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        std::clearerr(stdout);
    }
    BrokenStandardOutput(const BrokenStandardOutput&) = delete;
    BrokenStandardOutput& operator=(const BrokenStandardOutput&) = delete;

private:
    int saved_ = -1;
};

}  // namespace velmor::test
