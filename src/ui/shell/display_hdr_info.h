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

// A screen's extended dynamic range as the platform reports it; the
// defaults where it cannot be asked.
struct ScreenHdrQuery {
    bool queried = false;
    bool hdr_enabled = false;
    std::optional<double> sdr_white_nits;
    std::optional<double> peak_nits;
    std::optional<double> full_frame_nits;
    std::optional<double> min_nits;
    double headroom = 1.0;
    double potential_headroom = 1.0;
    bool remote_session = false;
};

struct ScreenHdrInfo {
    QPointer<QScreen> screen;
    QString name;
    QRect geometry;  // device-independent pixels on the virtual desktop
    double device_pixel_ratio = 1.0;
    bool primary = false;
    ScreenHdrQuery hdr;
};

// Only macOS's native windowing reports headroom: for a null screen and on
// every other platform the answer is the defaults.
[[nodiscard]] ScreenHdrQuery query_screen_hdr(QScreen* screen);

// Every screen of the application, the primary one first.
[[nodiscard]] std::vector<ScreenHdrInfo> query_display_hdr_info();

}  // namespace velmor::ui
