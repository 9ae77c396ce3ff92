/*
 * Asks the desktop portal over D-Bus to let the person pick a screen colour, and turns the answer
 * into signals. pick derives the request's object path from a fresh token, subscribes to its
 * Response signal and then sends the call; portal_response takes the answer, drops the
 * subscription and emits the outcome. request_path_ is the shared state: while it is non-empty a
 * request is pending, and pick, its reply handler and portal_response all test it before acting.
 * check_availability stands apart from that state and may run during a request.
 */
#include "ui/dialogs/desktop_color_portal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmor::ui {
namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kScreenshotInterface[] = "org.freedesktop.portal.Screenshot";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
// PickColor arrived with version 2 of the Screenshot interface.
constexpr uint kFirstPickColorVersion = 2;

std::optional<bool>& forced_portal_road() {
    static std::optional<bool> forced;
    return forced;
}

// The portal names a request's object after the caller's unique bus name
// and the token it was handed, so the answer can be awaited before asking.
[[nodiscard]] QString request_path_for(const QString& unique_name, const QString& token) {
    // For ":1.42" and the token "velmor_pick_color_3" this gives
    // "/org/freedesktop/portal/desktop/request/1_42/velmor_pick_color_3".
    QString sender = unique_name;
    if (sender.startsWith(QLatin1Char(':'))) {
        sender.remove(0, 1);
    }
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/request/%2/%3").arg(QLatin1String(kPortalPath), sender, token);
}

[[nodiscard]] std::uint8_t channel_from_unit(double v) {
    // NaN passes through std::clamp unchanged and has no integer value to round to, so it is
    // caught first. Finite input is clamped, then rounded: 0.5 gives 127.5 and so 128, and 1.2
    // gives 255.
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// The answer's "color" is a structure of three doubles, red, green and blue, from 0 to 1.
[[nodiscard]] std::optional<QColor> color_of_results(const QVariantMap& results) {
    const QVariant value = results.value(QStringLiteral("color"));
    // A missing key yields an invalid variant and fails this test too. The signature is checked
    // next, since the extraction below reports no mismatch of its own.
    if (value.userType() != qMetaTypeId<QDBusArgument>()) {
        return std::nullopt;
    }
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String("(ddd)")) {
        return std::nullopt;
    }
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    argument.beginStructure();
    argument >> r >> g >> b;
    argument.endStructure();
    return QColor(channel_from_unit(r), channel_from_unit(g), channel_from_unit(b));
}

}  // namespace

bool screen_pick_uses_desktop_portal() {
    // The optional tells "no override" apart from a forced false. The prefix test further down
    // also accepts names such as "wayland-egl".
    if (forced_portal_road().has_value()) {
        return *forced_portal_road();
    }
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void set_screen_pick_uses_desktop_portal_for_testing(std::optional<bool> forced) { forced_portal_road() = forced; }

DesktopColorPortal::DesktopColorPortal(QObject* parent) : QObject(parent) {}

void DesktopColorPortal::check_availability() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        // Emitted inside the call itself, so a receiver has to be connected before
        // check_availability runs.
        emit availability_known(false);
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QLatin1String(kScreenshotInterface) << QStringLiteral("version");
    // The watcher is a child of this object and goes with it, so the lambda cannot run on a
    // destroyed `this`.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // A version that is no number converts to 0, which is below 2 and counts as unavailable,
        // just like an error reply.
        const bool available = !reply.isError() && reply.value().variant().toUInt() >= kFirstPickColorVersion;
        emit availability_known(available);
    });
}

bool DesktopColorPortal::pick() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (pending() || !bus.isConnected()) {
        return false;
    }
    const QString token = QStringLiteral("velmor_pick_color_%1").arg(++token_serial_);
    // Subscribing comes before the call, or a quick response could be lost. From here pending() is
    // true, which blocks a second pick.
    watch_request(request_path_for(bus.baseService(), token));
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                       QLatin1String(kScreenshotInterface), QStringLiteral("PickColor"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    // No parent window handle: the portal then centres its own chooser.
    call << QString() << options;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, serial = token_serial_](QDBusPendingCallWatcher* answer) {
        answer->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *answer;
        // The response may come before the reply, and a later request may have started since.
        if (!pending() || serial != token_serial_) {
            return;
        }
        // A failed call brings no response, so the request ends here; otherwise pending() would
        // stay true and block later picks.
        if (reply.isError()) {
            end_request();
            return;
        }
        // Older portals ignore the token and name the request themselves.
        const QString path = reply.value().path();
        // unwatch_request needs the old path and clears it, so it must run before watch_request
        // stores the new one.
        if (path != request_path_) {
            unwatch_request();
            watch_request(path);
        }
    });
    return true;
}

void DesktopColorPortal::watch_request(const QString& path) {
    request_path_ = path;
    // The slot is looked up by its text signature at run time, so renaming portal_response or
    // changing its parameters must be repeated here and in unwatch_request.
    QDBusConnection::sessionBus().connect(QLatin1String(kPortalService), path, QLatin1String(kRequestInterface),
                                          QStringLiteral("Response"), this,
                                          SLOT(portal_response(uint, QVariantMap)));
}

void DesktopColorPortal::unwatch_request() {
    if (request_path_.isEmpty()) {
        return;
    }
    QDBusConnection::sessionBus().disconnect(QLatin1String(kPortalService), request_path_,
                                             QLatin1String(kRequestInterface), QStringLiteral("Response"), this,
                                             SLOT(portal_response(uint, QVariantMap)));
    request_path_.clear();
}

void DesktopColorPortal::end_request() {
    // The path is cleared before the signal, so a receiver of pick_ended finds pending() false and
    // can pick again.
    unwatch_request();
    emit pick_ended();
}

void DesktopColorPortal::portal_response(uint code, const QVariantMap& results) {
    if (!pending()) {
        return;
    }
    // 0 is success; 1 the person cancelled; 2 the portal failed.
    const std::optional<QColor> color = code == 0 ? color_of_results(results) : std::nullopt;
    unwatch_request();
    if (color) {
        emit color_picked(*color);
    }
    // Sent after color_picked as well, so it marks the end of a request whatever the outcome.
    emit pick_ended();
}

}  // namespace velmor::ui
