#include "ui/window/session/release_off_thread.h"

#include "ui/shell/background_workers.h"

namespace velmor::ui::release_detail {

void drop_off_thread(std::shared_ptr<void> owned) {
    try {
        // The worker holds the only reference once the lambda is moved in.
        run_tracked_background_worker([held = std::move(owned)]() mutable { held.reset(); });
    } catch (...) {
        // No thread (or no memory for one): it is freed here as the work goes.
    }
}

}  // namespace velmor::ui::release_detail
