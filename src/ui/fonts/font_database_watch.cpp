/*
 * Checks for a GUI application object and attaches a font change handler to it, using an atomic
 * flag to limit this to one connection.
 */
#include "ui/fonts/font_database_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace velmor::ui {

bool font_database_ready() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

bool connect_to_font_database_changes(std::atomic<bool>& connected, std::function<void()> handler) {
    if (connected.load(std::memory_order_acquire)) {
        return true;
    }
    if (!font_database_ready()) {
        return false;
    }
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Several threads may pass the first check together; the exchange lets just one of them
    // connect.
    if (!connected.exchange(true, std::memory_order_acq_rel)) {
        QObject::connect(application, &QGuiApplication::fontDatabaseChanged, application, std::move(handler));
    }
    return true;
}

}  // namespace velmor::ui
