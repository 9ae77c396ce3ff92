#pragma once

// Long work asks whether its caller gave it up: the caller opens a scope on
// its thread with a question, and readers and writers below ask it between
// pieces of work. The scope is per thread; work that moves to other threads
// takes the question along (current_cancel_check) and opens its own scope
// there.

#include <functional>
#include <stdexcept>

namespace velmor {

// While alive, cancel_requested() on the calling thread answers `cancelled`.
// Scopes nest; the innermost one is asked. Neither copied nor moved.
class ScopedCancelCheck {
public:
    explicit ScopedCancelCheck(std::function<bool()> cancelled);
    ~ScopedCancelCheck();
    ScopedCancelCheck(const ScopedCancelCheck&) = delete;
    ScopedCancelCheck& operator=(const ScopedCancelCheck&) = delete;

private:
    std::function<bool()> cancelled_;
    const ScopedCancelCheck* previous_;

    friend bool cancel_requested();
    friend std::function<bool()> current_cancel_check();
};

// The innermost scope's answer on the calling thread; false without one.
[[nodiscard]] bool cancel_requested();

// The innermost scope's question, to be asked on another thread (it must be
// safe to call there); empty without a scope.
[[nodiscard]] std::function<bool()> current_cancel_check();

// What work throws when it stops because it was cancelled: "The operation was cancelled."
class OperationCancelled : public std::runtime_error {
public:
    OperationCancelled();
};

// Throws OperationCancelled when cancel_requested().
void throw_if_cancelled();

}  // namespace velmor
