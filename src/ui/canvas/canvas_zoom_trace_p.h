#pragma once

// Times one view step when "VELMOR_ZOOM_TRACE" is set: a step of 2 ms or more
// writes "[ZOOMTRACE] <name> ms=<ms> zoom=<zoom>" to standard error.

#include <chrono>
#include <cstdio>

#include "ui/canvas/zoom_ladder.h"

namespace velmor::ui {

class ZoomTraceScope {
public:
    ZoomTraceScope(const char* name, double zoom) : name_(name), zoom_(zoom), enabled_(zoom_trace_enabled()) {
        if (enabled_) {
            start_ = std::chrono::steady_clock::now();
        }
    }
    ~ZoomTraceScope() {
        if (!enabled_) {
            return;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
        if (ms >= 2.0) {
            std::fprintf(stderr, "[ZOOMTRACE] %s ms=%.2f zoom=%.4f\n", name_, ms, zoom_);
            std::fflush(stderr);
        }
    }
    ZoomTraceScope(const ZoomTraceScope&) = delete;
    ZoomTraceScope& operator=(const ZoomTraceScope&) = delete;

private:
    const char* name_;
    double zoom_;
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace velmor::ui
