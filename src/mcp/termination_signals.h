#pragma once

// Ends the connector normally when the system asks it to stop (SIGTERM,
// SIGINT, SIGHUP), so that its folders are removed and its documents closed
// as at the end of input. The handler itself only notes the signal and
// writes one byte into a pipe; a notifier on the GUI thread acts on it. Each
// handler acts once: a second signal of the same kind ends the process as
// the system's default would.

#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace velmor {

// Installs the handlers; call once, early, before any other thread starts.
// Signals that come before a watch exists wait in the pipe.
void install_termination_signal_handlers() noexcept;

// The first of the signals received, or 0.
[[nodiscard]] int received_termination_signal() noexcept;

// GUI thread, with the application object alive: calls `on_signal` with the
// signal's number on the GUI thread once a signal has come (at once when one
// is already waiting). Null when the handlers are not installed.
[[nodiscard]] std::unique_ptr<QSocketNotifier> watch_termination_signals(std::function<void(int)> on_signal);

}  // namespace velmor
