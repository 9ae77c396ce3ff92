/*
 * Keeps a per-thread chain of nested cancel questions, linked through the scope objects
 * themselves, and asks only the innermost one, so an outer question is not consulted while an
 * inner scope lives.
 */
#include "core/process/work_cancel.h"

namespace velmor {

namespace {

thread_local const ScopedCancelCheck* t_innermost = nullptr;

}  // namespace

ScopedCancelCheck::ScopedCancelCheck(std::function<bool()> cancelled)
    : cancelled_(std::move(cancelled)), previous_(t_innermost) {
    t_innermost = this;
}

ScopedCancelCheck::~ScopedCancelCheck() { t_innermost = previous_; }

bool cancel_requested() {
    // A scope opened with an empty function answers false; calling an empty std::function would
    // throw.
    return t_innermost != nullptr && t_innermost->cancelled_ && t_innermost->cancelled_();
}

std::function<bool()> current_cancel_check() {
    return t_innermost != nullptr ? t_innermost->cancelled_ : std::function<bool()>();
}

OperationCancelled::OperationCancelled() : std::runtime_error("The operation was cancelled.") {}

void throw_if_cancelled() {
    if (cancel_requested()) {
        throw OperationCancelled();
    }
}

}  // namespace velmor
