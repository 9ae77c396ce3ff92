#pragma once

// Tells a widget that its device pixel ratio changed. Qt 6.4 sends no event
// for it, so the watch follows the top-level window's screen changes and the
// screen's logical DPI changes, compares the ratio with the last one it saw
// and runs the change action only when it differs. GUI thread only.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <functional>

namespace velmor::ui {

class DevicePixelRatioWatch : public QObject {
public:
    using RatioSource = std::function<double()>;

    // `ratio` answers the current ratio (the widget's devicePixelRatioF);
    // `changed` runs after every change it finds.
    DevicePixelRatioWatch(RatioSource ratio, std::function<void()> changed, QObject* parent = nullptr);

    // Follows this window (null stops following) and checks at once.
    void attach(QWindow* window);
    // Compares the ratio with the last one; true when it changed.
    bool check();
    [[nodiscard]] double last_ratio() const noexcept { return last_ratio_; }

private:
    void follow_screen(QScreen* screen);

    RatioSource ratio_;
    std::function<void()> changed_;
    QPointer<QWindow> window_;
    QMetaObject::Connection window_connection_;
    QMetaObject::Connection screen_connection_;
    double last_ratio_;
};

}  // namespace velmor::ui
