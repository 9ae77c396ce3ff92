#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace velmor::gegl_host {

// Exit codes the editor reads.
inline constexpr int exit_bad_request = 2;
inline constexpr int exit_library = 3;
inline constexpr int exit_operation = 4;
// The run's process died: of a lack of memory, or of something else (a crash).
inline constexpr int exit_memory = 5;
inline constexpr int exit_crashed = 6;

// A failure found by code that does not end the process itself (the request
// reader, the number readers); `main` turns it into `fail`.
class HostFailure : public std::runtime_error {
public:
    HostFailure(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    [[nodiscard]] int code() const noexcept { return code_; }

private:
    int code_;
};

// Writes the message and a newline to standard error, flushes it and ends
// the process with the code through the normal exit. Never returns.
[[noreturn]] void fail(int code, std::string_view message);

}  // namespace velmor::gegl_host
