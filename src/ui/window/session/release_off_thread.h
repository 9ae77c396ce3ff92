#pragma once

// Large documents and history states freed away from the interface thread:
// returning 64 MiB or more of pixels to the system takes the kernel several
// milliseconds of unmapping, which an agent's round trip or a person's next
// edit would otherwise wait for.

#include <memory>
#include <type_traits>
#include <utility>

namespace velmor::ui {

namespace release_detail {

// Runs `drop` on a tracked background worker, or here when no thread can be
// started.
void drop_off_thread(std::shared_ptr<void> owned);

}  // namespace release_detail

// Takes `value` and destroys it on a tracked background worker. Only for
// values that own no objects bound to the interface thread (documents,
// history states, pixel buffers).
template <typename T>
void release_off_thread(T&& value) {
    release_detail::drop_off_thread(std::make_shared<std::decay_t<T>>(std::forward<T>(value)));
}

}  // namespace velmor::ui
