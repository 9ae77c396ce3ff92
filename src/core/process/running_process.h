#pragma once

#include <cstdint>

namespace velmor {

// Whether a process with this id may still run: true when it exists, also
// when it belongs to another user; false only when the system reports that
// no such process exists. A process that left a file behind is judged gone
// only on that answer, so a doubtful case keeps the file.
[[nodiscard]] bool process_may_be_running(std::int64_t pid) noexcept;

}  // namespace velmor
