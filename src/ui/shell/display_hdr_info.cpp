#include "ui/shell/display_hdr_info.h"

#include <QGuiApplication>

namespace velmor::ui {

namespace {

[[nodiscard]] ScreenHdrInfo screen_record(QScreen* screen, bool primary) {
    ScreenHdrInfo info;
    info.screen = screen;
    info.name = screen->name();
    info.geometry = screen->geometry();
    info.device_pixel_ratio = screen->devicePixelRatio();
    info.primary = primary;
    query_screen_hdr(info);
    return info;
}

}  // namespace

void query_screen_hdr(ScreenHdrInfo& info) {
    // No platform here reports extended dynamic range: the starting values stay.
    info.hdr_queried = false;
    info.hdr_enabled = false;
    info.headroom = 1.0;
    info.potential_headroom = 1.0;
    info.remote_session = false;
}

std::vector<ScreenHdrInfo> query_display_hdr_info() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<ScreenHdrInfo> records;
    records.reserve(static_cast<std::size_t>(screens.size()));
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        records.push_back(screen_record(primary, true));
    }
    for (QScreen* screen : screens) {
        if (screen != nullptr && screen != primary) {
            records.push_back(screen_record(screen, false));
        }
    }
    return records;
}

}  // namespace velmor::ui
