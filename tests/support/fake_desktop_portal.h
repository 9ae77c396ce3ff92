#pragma once

// A private session bus (dbus-daemon --session) made the process's session
// bus, with a desktop portal on it whose "org.freedesktop.appearance"
// "color-scheme" the test sets (1 dark, 2 light, 0 none) and announces.
// Make it before anything in the process uses the session bus. The portal
// answers from a thread of its own, so blocking reads on the GUI thread get
// their reply. Link the test with Qt6::DBus.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QThread>

#include <atomic>

namespace velmor::test {

class FakeDesktopPortal {
public:
    explicit FakeDesktopPortal(uint color_scheme) {
        portal_.value = color_scheme;
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) {
            return;
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("fakePortal"));
        portal_.moveToThread(&thread_);
        thread_.start();
        ready_ = bus.isConnected() && bus.registerVirtualObject(QLatin1String(kPath), &portal_) &&
                 bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~FakeDesktopPortal() {
        {
            QDBusConnection bus(QStringLiteral("fakePortal"));
            bus.unregisterObject(QLatin1String(kPath));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fakePortal"));
        thread_.quit();
        thread_.wait();
        daemon_.kill();
        daemon_.waitForFinished();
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

    QProcess daemon_;
    QString address_;
    QThread thread_;
    Portal portal_;
    bool ready_ = false;
};

}  // namespace velmor::test
