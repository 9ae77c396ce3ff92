#pragma once

// A session bus of the test program's own (dbus-daemon --session), made the
// process's session bus before the first test and kept for the whole run: the
// framework connects to the session bus once per process, so a bus that one
// test started later would stay unseen by code that used the bus before it,
// whatever order the tests run in. Tests put their fake services on it
// through connections of their own. Including this header adds the bus to the
// program; link the test with Qt6::DBus.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>

namespace velmor::test {

class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override {
        // The daemon goes with the program, even when a test crashes it.
        daemon_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000) || !daemon_.waitForReadyRead(10000)) {
            return;
        }
        address() = QString::fromUtf8(daemon_.readLine()).trimmed();
        setenv("DBUS_SESSION_BUS_ADDRESS", address().toUtf8().constData(), 1);
        // Connected before any event loop ran, the framework would hold
        // signals back until one runs, and then hand some over out of order:
        // it connects here and starts delivering before the first test.
        QDBusConnection bus = QDBusConnection::sessionBus();
        QCoreApplication::processEvents();
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }
    void TearDown() override {
        daemon_.kill();
        daemon_.waitForFinished();
    }

    // The bus's address; empty when dbus-daemon did not start.
    static QString& address() {
        static QString value;
        return value;
    }

private:
    QProcess daemon_;
};

inline ::testing::Environment* const private_session_bus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

}  // namespace velmor::test
