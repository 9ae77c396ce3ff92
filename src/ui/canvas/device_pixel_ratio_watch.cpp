/*
 * Turns window and screen signals into one comparison of the current ratio with the stored one. A
 * screen change moves the DPI connection to the new screen before comparing.
 */
#include "ui/canvas/device_pixel_ratio_watch.h"

#include <utility>

namespace velmor::ui {

// `ratio_` is declared before `last_ratio_`, so it is ready when the starting ratio is read.
DevicePixelRatioWatch::DevicePixelRatioWatch(RatioSource ratio, std::function<void()> changed, QObject* parent)
    : QObject(parent), ratio_(std::move(ratio)), changed_(std::move(changed)), last_ratio_(ratio_ ? ratio_() : 1.0) {}

void DevicePixelRatioWatch::attach(QWindow* window) {
    if (window == window_) {
        check();
        return;
    }
    disconnect(window_connection_);
    disconnect(screen_connection_);
    window_ = window;
    if (window != nullptr) {
        window_connection_ = connect(window, &QWindow::screenChanged, this, [this](QScreen* screen) {
            follow_screen(screen);
            check();
        });
        follow_screen(window->screen());
    }
    check();
}

void DevicePixelRatioWatch::follow_screen(QScreen* screen) {
    disconnect(screen_connection_);
    if (screen != nullptr) {
        screen_connection_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { check(); });
    }
}

bool DevicePixelRatioWatch::check() {
    const double ratio = ratio_ ? ratio_() : 1.0;
    if (ratio == last_ratio_) {
        return false;
    }
    // Stored before the action runs, so a nested check() from it finds no difference and does not
    // recurse.
    last_ratio_ = ratio;
    if (changed_) {
        changed_();
    }
    return true;
}

}  // namespace velmor::ui
