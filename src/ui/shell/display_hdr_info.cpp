/*
 * Builds one record per screen from Qt's screen list, with the primary screen in front and the HDR
 * part filled by query_screen_hdr, which here returns defaults without looking at the screen.
 */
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
    info.hdr = query_screen_hdr(screen);
    return info;
}

}  // namespace

ScreenHdrQuery query_screen_hdr(QScreen* /*screen*/) {
    // No platform of this build reports extended dynamic range.
    return {};
}

std::vector<ScreenHdrInfo> query_display_hdr_info() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::vector<ScreenHdrInfo> records;
    records.reserve(static_cast<std::size_t>(screens.size()));
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) {
        records.push_back(screen_record(primary, true));
    }
    // The primary screen is already in the list, and without the comparison it would appear twice.
    // Null entries are skipped because screen_record reads from the pointer.
    for (QScreen* screen : screens) {
        if (screen != nullptr && screen != primary) {
            records.push_back(screen_record(screen, false));
        }
    }
    return records;
}

}  // namespace velmor::ui
