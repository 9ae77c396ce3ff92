/*
 * Reports a fatal error on standard error and leaves through std::exit, so registered atexit
 * handlers still run.
 */
#include "gegl_host/host_failure.h"

#include <cstdio>
#include <cstdlib>

namespace velmor::gegl_host {

void fail(int code, std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::exit(code);
}

}  // namespace velmor::gegl_host
