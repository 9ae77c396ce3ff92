#pragma once

// A desktop portal on the program's own session bus
// (support/private_session_bus.h) whose "org.freedesktop.appearance"
// "color-scheme" the test sets (1 dark, 2 light, 0 none) and announces.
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
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>

#include "support/private_session_bus.h"

namespace velmor::test {

class DesktopPortalService : public ::testing::Environment {
public:
    DesktopPortalService() { instance() = this; }

    void SetUp() override {
        const QString& address = PrivateSessionBus::address();
        if (address.isEmpty()) {
            return;
        }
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

private:
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";

    class Portal : public QDBusVirtualObject {
    public:
        [[nodiscard]] QString introspect(const QString& /*path*/) const override { return QString(); }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
            if (message.member() == QLatin1String("Read")) {
                // Read answers a variant holding the variant of the value.
                const QDBusVariant inner(QVariant::fromValue(value.load()));
                connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(inner)))));
            }
            return true;
        }
        std::atomic<uint> value = 0;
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
