#pragma once

// Ends the connector normally when the system asks it to stop (SIGTERM,
// SIGINT, SIGHUP), so that its folders are removed and its documents closed
// as at the end of input. The handler itself only notes the signal and
// writes one byte into a pipe; a watching thread acts on it, so a stop is
// seen also while a script keeps the GUI thread busy. Each handler acts
// once: a second signal of the same kind ends the process as the system's
// default would.

#include <atomic>
#include <functional>
#include <thread>

namespace velmor {

// Installs the handlers; call once, early, before any other thread starts.
// Signals that come before a watch exists wait in the pipe.
void install_termination_signal_handlers() noexcept;

// The first of the signals received, or 0.
[[nodiscard]] int received_termination_signal() noexcept;

// Calls `on_signal` with the signal's number, on a thread of its own, once a
// signal has come (at once when one is already waiting); the function must
// be safe to call from any thread. Does nothing when the handlers are not
// installed. When its thread cannot be started, the signals get the
// system's default action back. Destroying the watch stops and joins its
// thread.
class TerminationSignalWatch {
public:
    explicit TerminationSignalWatch(std::function<void(int)> on_signal);
    ~TerminationSignalWatch();
    TerminationSignalWatch(const TerminationSignalWatch&) = delete;
    TerminationSignalWatch& operator=(const TerminationSignalWatch&) = delete;

private:
    void start(std::function<void(int)> on_signal);

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace velmor
