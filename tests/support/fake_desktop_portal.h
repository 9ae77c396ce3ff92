#pragma once

// A desktop portal on the program's own session bus
// (support/private_session_bus.h) whose "org.freedesktop.appearance"
// "color-scheme" the test sets (1 dark, 2 light, 0 none) and announces, and
// whose Screenshot service answers PickColor with the colour the test sets
// (`set_picked_color`; none answers "cancelled"), or is missing altogether.
// The portal serves the bus for the whole run, answering 0 (no preference)
// outside a test's FakeDesktopPortal: code that subscribes to the portal
// before any test made one finds it there, whatever order the tests run in.
// A FakeDesktopPortal announces its answer when it is made and 0 when it goes,
// and returns once listeners on the bus have had that signal delivered, so
// that code which read the desktop earlier in the process has read it again.
// The portal answers from a thread of its own, so blocking reads on the GUI
// thread get their reply. Link the test with Qt6::DBus.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "support/private_session_bus.h"

namespace velmor::test {

// The "color" of a PickColor answer: red, green and blue from 0 to 1.
struct PortalPickedColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
};

}  // namespace velmor::test

Q_DECLARE_METATYPE(velmor::test::PortalPickedColor)

namespace velmor::test {

inline QDBusArgument& operator<<(QDBusArgument& argument, const PortalPickedColor& color) {
    argument.beginStructure();
    argument << color.r << color.g << color.b;
    argument.endStructure();
    return argument;
}

inline const QDBusArgument& operator>>(const QDBusArgument& argument, PortalPickedColor& color) {
    argument.beginStructure();
    argument >> color.r >> color.g >> color.b;
    argument.endStructure();
    return argument;
}

class DesktopPortalService : public ::testing::Environment {
public:
    DesktopPortalService() { instance() = this; }

    void SetUp() override {
        const QString& address = PrivateSessionBus::address();
        if (address.isEmpty()) {
            return;
        }
        qDBusRegisterMetaType<PortalPickedColor>();
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fakePortal"));
        portal_.moveToThread(&thread_);
        thread_.start();
        ready_ = bus.isConnected() && bus.registerVirtualObject(QLatin1String(kPath), &portal_) &&
                 bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    void TearDown() override {
        {
            QDBusConnection bus(QStringLiteral("fakePortal"));
            bus.unregisterObject(QLatin1String(kPath));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fakePortal"));
        thread_.quit();
        thread_.wait();
    }

    static DesktopPortalService*& instance() {
        static DesktopPortalService* service = nullptr;
        return service;
    }

    [[nodiscard]] bool ready() const { return ready_; }

    // Changes the answer and sends the portal's SettingChanged signal.
    bool change_color_scheme(uint color_scheme) {
        portal_.value = color_scheme;
        QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kPath), QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(color_scheme)));
        return QDBusConnection(QStringLiteral("fakePortal")).send(signal);
    }

    // Changes the answer, then sends a signal of the portal's own that only it
    // listens for: the bus keeps one sender's signals in order, so when that
    // one arrives every listener on the process's session bus has had the
    // answer.
    void announce(uint color_scheme) {
        QTimer arrived;  // started by the signal, never times out
        arrived.setInterval(std::chrono::hours(1));
        QDBusConnection bus = QDBusConnection::sessionBus();
        const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
        const QString path = QStringLiteral("/velmor/test/portal");
        const QString interface = QStringLiteral("velmor.test.Portal");
        const QString member = QStringLiteral("Announced");
        if (bus.connect(service, path, interface, member, &arrived, SLOT(start())) && change_color_scheme(color_scheme) &&
            QDBusConnection(QStringLiteral("fakePortal")).send(QDBusMessage::createSignal(path, interface, member))) {
            const QDeadlineTimer deadline(5000);
            while (!arrived.isActive() && !deadline.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        bus.disconnect(service, path, interface, member, &arrived, SLOT(start()));
    }

    // Whether the portal offers the Screenshot service, and PickColor's answer
    // (none: the person cancelled). Each test that asks sets both.
    void set_screenshot_offered(bool offered) { portal_.screenshot_offered = offered; }
    void set_picked_color(std::optional<PortalPickedColor> color) {
        const std::lock_guard lock(portal_.mutex);
        portal_.picked = color;
    }
    [[nodiscard]] int pick_color_requests() const { return portal_.pick_requests.load(); }

private:
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";

    class Portal : public QDBusVirtualObject {
    public:
        [[nodiscard]] QString introspect(const QString& /*path*/) const override { return QString(); }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            const QString screenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
            if (message.member() == QLatin1String("Read")) {
                // Read answers a variant holding the variant of the value.
                const QDBusVariant inner(QVariant::fromValue(value.load()));
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
            } else if (message.member() == QLatin1String("Get")) {
                const QList<QVariant> args = message.arguments();
                if (screenshot_offered && args.size() == 2 && args[0].toString() == screenshot &&
                    args[1].toString() == QLatin1String("version")) {
                    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(2U)))));
                } else {
                    connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                                             QStringLiteral("No such property")));
                }
            } else if (message.member() == QLatin1String("PickColor")) {
                answer_pick_color(message, connection);
            }
            return true;
        }

        // The request object is named from the caller and its token; the answer
        // follows the reply as that object's Response signal.
        void answer_pick_color(const QDBusMessage& message, const QDBusConnection& connection) {
            ++pick_requests;
            if (!screenshot_offered || message.interface() != QLatin1String("org.freedesktop.portal.Screenshot") ||
                message.arguments().size() != 2) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                         QStringLiteral("No such method")));
                return;
            }
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(1));
            QString sender = message.service().mid(1);
            sender.replace(QLatin1Char('.'), QLatin1Char('_'));
            const QString path = QStringLiteral("%1/request/%2/%3")
                                     .arg(QLatin1String(kPath), sender, options.value(QStringLiteral("handle_token")).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            std::optional<PortalPickedColor> color;
            {
                const std::lock_guard lock(mutex);
                color = picked;
            }
            QVariantMap results;
            if (color) {
                results.insert(QStringLiteral("color"), QVariant::fromValue(*color));
            }
            QDBusMessage response =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            response << (color ? 0U : 1U) << results;
            connection.send(response);
        }

        std::atomic<uint> value = 0;
        std::atomic<bool> screenshot_offered = true;
        std::atomic<int> pick_requests = 0;
        std::mutex mutex;
        std::optional<PortalPickedColor> picked;
    };

    QThread thread_;
    Portal portal_;
    bool ready_ = false;
};

inline ::testing::Environment* const desktop_portal_service =
    ::testing::AddGlobalTestEnvironment(new DesktopPortalService);

class FakeDesktopPortal {
public:
    explicit FakeDesktopPortal(uint color_scheme) {
        DesktopPortalService* service = DesktopPortalService::instance();
        ready_ = service != nullptr && service->ready();
        if (ready_) {
            service->announce(color_scheme);
        }
    }
    ~FakeDesktopPortal() {
        if (ready_) {
            DesktopPortalService::instance()->announce(0);
        }
    }
    FakeDesktopPortal(const FakeDesktopPortal&) = delete;
    FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

    // Whether the bus runs and the portal is registered on it.
    [[nodiscard]] bool ready() const { return ready_; }

    // Changes the answer and sends the portal's SettingChanged signal.
    bool change_color_scheme(uint color_scheme) {
        return ready_ && DesktopPortalService::instance()->change_color_scheme(color_scheme);
    }

private:
    bool ready_ = false;
};

}  // namespace velmor::test
