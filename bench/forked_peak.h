#pragma once

// Peak resident memory of work done in a forked child, so that nothing the
// benchmark process already touched or freed counts.

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace velmor::bench {

// A kB figure of /proc/self/status ("VmRSS", "VmHWM"), 0 when missing.
inline std::size_t status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return static_cast<std::size_t>(std::strtoull(line.c_str() + prefix.size(), nullptr, 10));
        }
    }
    return 0;
}

struct ForkedPeak {
    bool ok = false;
    double start_mib = 0;  // resident at the fork
    double peak_mib = 0;   // the child's VmHWM when the work returned
    double value = 0;      // what the work reported
};

// Runs `work` in a child; it returns false when it failed and may set its value.
inline ForkedPeak forked_peak(const std::function<bool(double& value)>& work) {
    ForkedPeak result;
    int channel[2];
    if (pipe(channel) != 0) {
        return result;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        ForkedPeak report;
        report.start_mib = static_cast<double>(status_kib("VmRSS")) / 1024.0;
        try {
            report.ok = work(report.value);
        } catch (...) {
            report.ok = false;
        }
        report.peak_mib = static_cast<double>(status_kib("VmHWM")) / 1024.0;
        const ssize_t written = write(channel[1], &report, sizeof report);
        _exit(written == sizeof report ? 0 : 1);
    }
    close(channel[1]);
    const ssize_t got = read(channel[0], &result, sizeof result);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof result) {
        result.ok = false;
    }
    return result;
}

}  // namespace velmor::bench
