#pragma once

// A desktop portal on the program's own session bus
// (support/private_session_bus.h) whose "org.freedesktop.appearance"
// "color-scheme" the test sets (1 dark, 2 light, 0 none) and announces. It
// announces its answer when it comes and "none" before it goes, and returns
// once listeners already on the bus have had that signal delivered, so that
// code which read the desktop earlier in the process has read it again. The
// portal answers from a thread of its own, so blocking reads on the GUI thread
// get their reply. Link the test with Qt6::DBus.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>

#include "support/private_session_bus.h"

namespace velmor::test {

class FakeDesktopPortal {
public:
    explicit FakeDesktopPortal(uint color_scheme) {
        portal_.value = color_scheme;
        const QString& address = PrivateSessionBus::address();
        if (address.isEmpty()) {
            return;
        }
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fakePortal"));
        portal_.moveToThread(&thread_);
        thread_.start();
        ready_ = bus.isConnected() && bus.registerVirtualObject(QLatin1String(kPath), &portal_) &&
                 bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        if (ready_) {
            announce();
        }
    }
    ~FakeDesktopPortal() {
        if (ready_) {
            portal_.value = 0;
            announce();
        }
        {
            QDBusConnection bus(QStringLiteral("fakePortal"));
            bus.unregisterObject(QLatin1String(kPath));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fakePortal"));
        thread_.quit();
        thread_.wait();
    }
    FakeDesktopPortal(const FakeDesktopPortal&) = delete;
    FakeDesktopPortal& operator=(const FakeDesktopPortal&) = delete;

    // Whether the bus runs and the portal is registered on it.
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

private:
    static constexpr char kPath[] = "/org/freedesktop/portal/desktop";

    // Sends the current answer, then reads it through the process's session
    // bus: the signal reaches that connection before the reply, so the calls
    // it queued for its listeners are there to deliver when the read returns.
    void announce() {
        if (!change_color_scheme(portal_.value)) {
            return;
        }
        QDBusMessage read = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"), QLatin1String(kPath),
                                                           QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        QDBusConnection::sessionBus().call(read, QDBus::Block, 5000);
        QCoreApplication::sendPostedEvents();
    }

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

}  // namespace velmor::test
