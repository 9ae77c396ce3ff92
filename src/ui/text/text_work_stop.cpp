/*
 * A thread-local flag gates cancellation; each scope restores the value it found, so closing an
 * inner scope leaves the outer one open.
 */
#include "ui/text/text_work_stop.h"

#include "core/process/work_cancel.h"

namespace velmor::ui {

namespace {

thread_local bool t_may_stop = false;

}  // namespace

TextWorkMayStop::TextWorkMayStop() : previous_(t_may_stop) { t_may_stop = true; }

TextWorkMayStop::~TextWorkMayStop() { t_may_stop = previous_; }

bool text_work_stopped() { return t_may_stop && cancel_requested(); }

bool TextWorkStopProbe::ask() {
    // With the default 256, calls 1 to 255 return false unasked and call 256 asks.
    if (!stopped_ && ++count_ >= every_) {
        count_ = 0;
        stopped_ = text_work_stopped();
    }
    return stopped_;
}

}  // namespace velmor::ui
