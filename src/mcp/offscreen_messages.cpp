#include "mcp/offscreen_messages.h"

#include <QtGlobal>

namespace velmor {

namespace {

QtMessageHandler forward_to = nullptr;

void filter_offscreen_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message == QLatin1String(kSizeHintsWarning)) {
        return;
    }
    if (forward_to != nullptr) {
        forward_to(type, context, message);
    }
}

}  // namespace

void install_offscreen_message_filter() {
    static const bool installed = [] {
        forward_to = qInstallMessageHandler(filter_offscreen_message);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace velmor
