#pragma once

// The About window: the animated logo, the product and build, credits, the
// settings and data folders, the memory in use and an update check whose
// outcome may offer "Update...". GUI thread only.

#include <QAbstractAnimation>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "ui/shell/update_check.h"

class QLabel;
class QPainter;
class QSvgRenderer;
class QUrl;

namespace velmor::ui {

class LogoIntro;

// The logo on a card; plays its intro once on the first paint when asked to.
class SplashArtwork : public QWidget {
public:
    enum class Playback : std::int32_t { Automatic = 0, Always = 1 };
    enum class IntroState : std::int32_t { Undecided = 0, Scheduled = 1, Playing = 2, Done = 3 };

    SplashArtwork(QWidget* parent, Playback playback);
    ~SplashArtwork() override;

    void start_intro();
    [[nodiscard]] IntroState intro_state() const { return intro_state_; }
    // The square the logo takes inside the widget.
    [[nodiscard]] QRect logo_square() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Playback playback_;
    IntroState intro_state_ = IntroState::Undecided;
    QPointer<LogoIntro> intro_;
    QIcon icon_;
};

// The intro's 1240 ms: the vector logo built up piece by piece, then the
// icon with a passing shine.
class LogoIntro : public QAbstractAnimation {
public:
    explicit LogoIntro(SplashArtwork* artwork);
    ~LogoIntro() override;

    [[nodiscard]] int duration() const override;
    void paint(QPainter& painter, const QRect& target, const QIcon& final_icon) const;

protected:
    void updateCurrentTime(int current_time) override;

private:
    SplashArtwork* artwork_;
    QSvgRenderer* renderer_;
};

// Runs the About window modally; a chosen update reaches the callback after
// the window is gone. Without a callback no update is ever offered.
void show_about_splash(QWidget* parent, std::function<void(const UpdateInfo&)> on_update_chosen);
// Replaces the desktop for the site link; empty restores it.
void set_about_site_link_opener_for_testing(std::function<void(const QUrl&)> opener);

[[nodiscard]] QString contributors_link_html(const QString& link_color);
// "2026-12-31 14:05 UTC": when this program was built.
[[nodiscard]] QString build_timestamp_text();
// "Memory used: ..." on the label; false, the label untouched, without any figure.
bool refresh_memory_label(QLabel& label);
// "1023 MB", "1.0 GB".
[[nodiscard]] QString format_memory_mb(qint64 mib);

}  // namespace velmor::ui
