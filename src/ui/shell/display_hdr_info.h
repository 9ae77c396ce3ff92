#pragma once

// The screens with their high-dynamic-range capabilities, as far as the
// platform reports them. Only macOS's native windowing reports headroom;
// everywhere else (the off-screen platform among them) every screen reads as
// not queried, SDR only, with headrooms of 1 and no luminance values.
// GUI thread only.

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>

#include <optional>
#include <vector>

namespace velmor::ui {

struct ScreenHdrInfo {
    QPointer<QScreen> screen;
    QString name;
    QRect geometry;  // device-independent pixels on the virtual desktop
    double device_pixel_ratio = 1.0;
    bool primary = false;
    bool hdr_queried = false;
    bool hdr_enabled = false;
    std::optional<double> sdr_white_nits;
    std::optional<double> peak_nits;
    std::optional<double> full_frame_nits;
    std::optional<double> min_nits;
    double headroom = 1.0;
    double potential_headroom = 1.0;
    bool remote_session = false;
};

// The HDR fields of one screen; the starting values where the platform
// cannot be asked.
void query_screen_hdr(ScreenHdrInfo& info);

// Every screen of the application, the primary one first.
[[nodiscard]] std::vector<ScreenHdrInfo> query_display_hdr_info();

}  // namespace velmor::ui
