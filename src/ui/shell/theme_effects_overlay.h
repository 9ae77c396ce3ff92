#pragma once

// Short visual effects of theme packages and scripts (fireworks, sparkles,
// confetti and package sprites) over a host widget: a transparent child
// running a small particle simulation at about 30 frames a second. One
// overlay is registered process-wide. GUI thread only.

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace velmor::ui {

struct ThemeAssets;

class ThemeEffectsOverlay : public QWidget {
    Q_OBJECT

public:
    struct Particle {
        double x = 0.0, y = 0.0;
        double vx = 0.0, vy = 0.0;
        double px = 0.0, py = 0.0;  // previous position
        double age = 0.0;           // negative: not yet visible
        double life = 0.0;
        double size = 0.0;
        double rotation = 0.0;
        double spin = 0.0;
        QColor color;
    };
    struct Burst {
        double time = 0.0;
        double x = 0.0, y = 0.0;
        QColor color;
    };
    struct Effect {
        int kind = 0;  // 0 fireworks, 1 sparkles, 2 confetti, 3 sprite
        double elapsed = 0.0;
        double duration = 0.0;
        QList<Particle> particles;
        QList<Burst> bursts;
        bool start_screen_only = false;
        QPixmap sprite;
        int frame_width = 0, frame_height = 0;
        int frames = 1;
        double fps = 10.0;
        bool loop = true;
        double scale = 1.0;
        bool flip = false;
        double from_x = 0.0, from_y = 0.0;
        double to_x = 0.0, to_y = 0.0;
    };

    static constexpr int kMaxEffects = 8;
    static constexpr int kMaxParticles = 1500;

    explicit ThemeEffectsOverlay(QWidget* host);
    ~ThemeEffectsOverlay() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    void follow_host();
    // False when refused: too many effects or particles, no size, an unknown
    // name, the start screen not showing, a sprite without its image.
    bool play(const QVariantMap& options, const ThemeAssets* package);
    void clear();
    void tick();
    void step(double seconds);
    [[nodiscard]] double random_unit();
    [[nodiscard]] int particle_total() const;
    [[nodiscard]] const QList<Effect>& effects() const noexcept { return effects_; }
    [[nodiscard]] bool frame_timer_running() const { return frame_timer_.isActive(); }
    // Steps 0.033 s for every started 33 ms, then one frame.
    void advance_for_testing(int milliseconds);
    [[nodiscard]] QRectF effect_bounds(const Effect& effect) const;
    [[nodiscard]] static QRectF sprite_rect(const Effect& effect);
    void set_start_screen_predicate(std::function<bool()> predicate) { start_screen_predicate_ = std::move(predicate); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void spawn_burst(const Burst& burst, Effect& effect);

    QWidget* host_;
    QList<Effect> effects_;
    QTimer frame_timer_;
    QElapsedTimer frame_clock_;
    QRectF dirty_;
    std::uint64_t random_state_ = 0x5EED7E3A11CE5ULL;
    std::function<bool()> start_screen_predicate_;
};

// A later registration replaces the earlier; a destroyed overlay reads as absent.
void register_theme_effects_overlay(ThemeEffectsOverlay* overlay);
[[nodiscard]] ThemeEffectsOverlay* active_theme_effects_overlay();
// Plays on the registered overlay with the active package while effects are on.
bool play_theme_effect(const QVariantMap& options);
// "preferences/playThemeEffects", default true; off leaves running effects be.
[[nodiscard]] bool theme_effects_enabled();
void set_theme_effects_enabled(bool enabled);
[[nodiscard]] QStringList theme_effect_names();

}  // namespace velmor::ui
