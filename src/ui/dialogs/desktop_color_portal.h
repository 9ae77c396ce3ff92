#pragma once

// Screen colours through the desktop portal's Screenshot service
// ("org.freedesktop.portal.Screenshot", PickColor). Under Wayland a program
// reads neither the global pointer position nor screen pixels, so the desktop
// picks the colour and answers it. Every call is asynchronous: the event loop
// keeps running while the portal is asked and while the person picks.
// GUI thread only.

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace velmor::ui {

// Whether "Pick Screen Color" goes through the portal: under a Wayland platform.
[[nodiscard]] bool screen_pick_uses_desktop_portal();
// A forced answer for tests; nothing restores the platform's.
void set_screen_pick_uses_desktop_portal_for_testing(std::optional<bool> forced);

// One portal request at a time, answered by `color_picked` (the colour,
// opaque RGB) or `pick_ended` alone (cancelled or failed).
class DesktopColorPortal : public QObject {
    Q_OBJECT

public:
    explicit DesktopColorPortal(QObject* parent = nullptr);

    // Asks whether the portal offers PickColor; `availability_known` answers,
    // at once when there is no session bus.
    void check_availability();
    // False, and nothing asked, while a request is pending or without a bus.
    bool pick();
    [[nodiscard]] bool pending() const { return !request_path_.isEmpty(); }

signals:
    void availability_known(bool available);
    void color_picked(const QColor& color);
    void pick_ended();

private slots:
    void portal_response(uint code, const QVariantMap& results);

private:
    void watch_request(const QString& path);
    void unwatch_request();
    void end_request();

    QString request_path_;
    int token_serial_ = 0;
};

}  // namespace velmor::ui
