/*
 * Carries a termination signal from its handler to an ordinary thread through a non-blocking pipe.
 * The handler keeps the first signal's number in a global and writes a byte; the watch polls the
 * pipe, drains it and calls back with the kept number. The pipe and number are shared by the whole
 * process, and installation must come before a watch is built, or the watch starts no thread.
 */
#include "mcp/termination_signals.h"

#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace velmor {

namespace {

constexpr int kPollMilliseconds = 100;
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t g_received = 0;
int g_read_end = -1;
int g_write_end = -1;

// Async-signal-safe: a store and a write.
extern "C" void note_termination_signal(int number) {
    // The write may change errno, and the interrupted code may be about to read its own value.
    const int saved = errno;
    if (g_received == 0) {
        g_received = number;
    }
    const unsigned char byte = static_cast<unsigned char>(number);
    (void)!::write(g_write_end, &byte, 1);
    errno = saved;
}

}  // namespace

void install_termination_signal_handlers() noexcept {
    if (g_write_end >= 0) {
        return;
    }
    int ends[2] = {-1, -1};
    // Non-blocking on both ends: a full pipe cannot hang the handler, and the draining loop ends
    // once the pipe is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_read_end = ends[0];
    g_write_end = ends[1];
    struct sigaction action {};
    action.sa_handler = note_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int number : kTerminationSignals) {
        (void)::sigaction(number, &action, nullptr);
    }
}

int received_termination_signal() noexcept { return g_received; }

TerminationSignalWatch::TerminationSignalWatch(std::function<void(int)> on_signal) {
    if (g_read_end < 0) {
        return;
    }
    try {
        start(std::move(on_signal));
    } catch (const std::system_error&) {
        // Nothing would act on a noted signal: the system's default ends the process.
        for (const int number : kTerminationSignals) {
            (void)::signal(number, SIG_DFL);
        }
    }
}

void TerminationSignalWatch::start(std::function<void(int)> on_signal) {
    thread_ = std::thread([this, on_signal = std::move(on_signal)] {
        while (!stop_.load()) {
            pollfd ready{g_read_end, POLLIN, 0};
            // The timeout bounds how long the destructor waits for an idle thread to see stop_,
            // about 100 ms. A running callback is waited for in full.
            if (::poll(&ready, 1, kPollMilliseconds) <= 0) {
                continue;
            }
            unsigned char bytes[16];
            while (::read(g_read_end, bytes, sizeof bytes) > 0) {
            }
            if (g_received != 0) {
                on_signal(g_received);
            }
        }
    });
}

TerminationSignalWatch::~TerminationSignalWatch() {
    stop_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace velmor
