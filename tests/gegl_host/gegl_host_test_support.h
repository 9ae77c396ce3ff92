#pragma once

// Shared by the companion program's tests: the program, the libraries it
// loads, and runs of it.

#include "gegl_host/host_process.h"

#include <gtest/gtest.h>

#include <string>

namespace velmor::test {

inline const std::string host_program = VELMOR_GEGL_HOST_PROGRAM;
inline const std::string debian_gegl = VELMOR_DEBIAN_GEGL;
inline const std::string fake_gegl = VELMOR_FAKE_GEGL;
inline const std::string fake_gegl_without_blit = VELMOR_FAKE_GEGL_WITHOUT_BLIT;

// GEGL's modules keep allocations to the end of the process, which the leak
// checker of a sanitizer build would report as the program's own; and a
// crash must end the companion by its signal, as in the plain build, not by
// the sanitizer's report.
inline HostResult run_host(HostRun run) {
    run.environment.try_emplace("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0");
    return run_host(host_program, run);
}

// A run of `--run` against Debian's GEGL, as the editor starts it.
inline HostResult run_request(const std::string& input) {
    HostRun run;
    run.arguments = {"--gegl", debian_gegl, "--gpl3", "--run"};
    run.input = input;
    return run_host(run);
}

// A failure: exactly one line on standard error, nothing on standard output.
inline void expect_failure(const HostResult& result, int code, const std::string& message) {
    EXPECT_EQ(result.exit_code, code) << message;
    EXPECT_EQ(result.err, message + "\n");
    EXPECT_TRUE(result.out.empty()) << result.out.size() << " bytes on standard output";
}

}  // namespace velmor::test
