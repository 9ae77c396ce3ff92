#include "ui/fonts/font_database_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace velmor::ui {

bool connect_to_font_database_changes(std::atomic<bool>& connected, std::function<void()> handler) {
    if (connected.load(std::memory_order_acquire)) {
        return true;
    }
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        return false;
    }
    if (!connected.exchange(true, std::memory_order_acq_rel)) {
        QObject::connect(application, &QGuiApplication::fontDatabaseChanged, application, std::move(handler));
    }
    return true;
}

}  // namespace velmor::ui
