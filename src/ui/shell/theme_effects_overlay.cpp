/*
 * Simulates and paints theme effects on a child widget kept at the size of its host. play() turns
 * an option map into an Effect with positions in pixels and appends it to effects_. The frame
 * timer then drives tick(), which advances all effects through step(), requests a repaint of the
 * area they covered before and cover now, and stops the timer and hides the widget once none are
 * left. paintEvent() only reads the state step() left behind. The free functions at the end
 * connect a process-wide overlay and a stored user setting to play().
 */
#include "ui/shell/theme_effects_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/shell/preferences.h"
#include "ui/shell/theme_assets.h"

namespace velmor::ui {

namespace {

// advance_for_testing() steps by a literal 0.033 s for each such interval, so the two values have
// to change together.
constexpr int kFrameIntervalMs = 33;
constexpr int kBurstParticles = 70;
// Eight bursts of 70 particles make 560, so one fireworks effect alone stays below kMaxParticles
// (1500), but several together can reach it.
constexpr int kMaxBursts = 8;
constexpr int kMaxSparkles = 200;
constexpr int kMaxConfetti = 400;
constexpr int kSpriteImageSide = 4096;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The values are stored in Effect::kind as a plain int. paintEvent() draws every kind it does not
// test for as confetti, so a new kind needs its own branch there.
enum Kind { kFireworks = 0, kSparkles = 1, kConfetti = 2, kSprite = 3 };

// Reads a number from the options. A missing key, a value that does not convert, and NaN or
// infinity all give the fallback, so callers can clamp the result without checking for NaN.
[[nodiscard]] double option(const QVariantMap& options, const char* name, double fallback) {
    const auto found = options.constFind(QLatin1String(name));
    if (found == options.cend()) {
        return fallback;
    }
    bool ok = false;
    const double value = found->toDouble(&ok);
    return ok && std::isfinite(value) ? value : fallback;
}

// Truncates and clamps while the value is still a double, because casting an out-of-range double
// to int is undefined. For "bursts" with limits 1 to 8, 3.9 gives 3, 0 gives 1 and 1e12 gives 8.
[[nodiscard]] int whole_option(const QVariantMap& options, const char* name, double fallback, int low, int high) {
    const double value = std::trunc(option(options, name, fallback));
    return static_cast<int>(std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
}

[[nodiscard]] bool flag_option(const QVariantMap& options, const char* name, bool fallback) {
    const auto found = options.constFind(QLatin1String(name));
    return found == options.cend() ? fallback : found->toBool();
}

// The fractional part, in the range 0 to just under 1 for negative input too: -0.25 gives 0.75. It
// wraps hues around the colour circle.
[[nodiscard]] double frac(double value) {
    return value - std::floor(value);
}

[[nodiscard]] QColor hsv(double hue, double saturation, double value) {
    return QColor::fromHsvF(static_cast<float>(std::clamp(hue, 0.0, 1.0)), static_cast<float>(saturation),
                            static_cast<float>(value));
}

// A guarded pointer that does not own the overlay: Qt clears it when the widget is destroyed, so
// no unregister call is needed.
QPointer<ThemeEffectsOverlay>& overlay_slot() {
    static QPointer<ThemeEffectsOverlay> slot;
    return slot;
}

const QString& play_theme_effects_key() {
    static const QString key = QStringLiteral("preferences/playThemeEffects");
    return key;
}

}  // namespace

ThemeEffectsOverlay::ThemeEffectsOverlay(QWidget* host) : QWidget(host), host_(host) {
    setObjectName(QStringLiteral("themeEffectsOverlay"));
    // The overlay covers the whole host, so mouse input has to pass through it to the widgets
    // below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    hide();
    frame_timer_.setInterval(kFrameIntervalMs);
    connect(&frame_timer_, &QTimer::timeout, this, &ThemeEffectsOverlay::tick);
    // A child widget does not follow its parent's size by itself, so the host's resize events are
    // watched.
    host_->installEventFilter(this);
    follow_host();
}

ThemeEffectsOverlay::~ThemeEffectsOverlay() {
    host_->removeEventFilter(this);
}

bool ThemeEffectsOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize) {
        follow_host();
    }
    // The event is only observed: returning true would keep the resize from the host.
    return false;
}

void ThemeEffectsOverlay::follow_host() {
    setGeometry(QRect(QPoint(0, 0), host_->size()));
}

// The top 53 bits are scaled by 2^-53, so the result is at least 0 and always below 1. Each call
// advances random_state_, so adding, removing or reordering draws changes every later effect.
double ThemeEffectsOverlay::random_unit() {
    // SplitMix64: the same seed and the same calls give the same picture.
    random_state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = random_state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

int ThemeEffectsOverlay::particle_total() const {
    int total = 0;
    for (const Effect& effect : effects_) {
        total += static_cast<int>(effect.particles.size());
    }
    return total;
}

// Builds the effect in a local object and appends it only after the last check, so a refusal
// leaves the running effects alone. Random numbers drawn before a refusal stay consumed.
bool ThemeEffectsOverlay::play(const QVariantMap& options, const ThemeAssets* package) {
    const double w = width();
    const double h = height();
    if (effects_.size() >= kMaxEffects || w < 1 || h < 1) {
        return false;
    }
    const QString name = options.value(QStringLiteral("name")).toString();
    Effect effect;
    effect.start_screen_only = options.value(QStringLiteral("where")).toString() == QLatin1String("start-screen");
    // Without a predicate a start-screen effect is refused here, while step() treats a missing
    // predicate as the start screen showing.
    if (effect.start_screen_only && !(start_screen_predicate_ && start_screen_predicate_())) {
        return false;
    }
    // "x" and "y" are fractions of the overlay's size, turned into pixels once: 0.5 on a width of
    // 800 gives 400. A later resize does not move a running effect.
    const double x = std::clamp(option(options, "x", 0.5), 0.0, 1.0) * w;
    const double y = std::clamp(option(options, "y", 0.4), 0.0, 1.0) * h;
    const bool confetti = name == QLatin1String("confetti");
    // The option is in milliseconds and limited to 100 to 10000; the simulation counts in seconds,
    // so 2600 becomes 2.6.
    effect.duration = std::clamp(option(options, "duration", confetti ? 2600.0 : 2000.0), 100.0, 10000.0) / 1000.0;

    if (name == QLatin1String("fireworks")) {
        effect.kind = kFireworks;
        const int bursts = whole_option(options, "bursts", 4, 1, kMaxBursts);
        // Scales with the shorter side. On 1000 by 800 pixels it is 224, so later bursts land up
        // to about 314 pixels sideways and 157 up or down from the first.
        const double spread = 0.28 * std::min(w, h);
        for (int i = 0; i < bursts; ++i) {
            const double r1 = random_unit();
            const double r2 = random_unit();
            const double r3 = random_unit();
            const double r4 = random_unit();
            Burst burst;
            // The random part stays below 0.12 s and the spacing is 0.28 s, so the list is in
            // ascending time order. step() relies on that, as it looks only at the front entry.
            burst.time = 0.28 * i + 0.12 * r3;
            burst.x = i == 0 ? x : x + (2 * r1 - 1) * 1.4 * spread;
            burst.y = i == 0 ? y : y + (2 * r2 - 1) * 0.7 * spread;
            burst.color = hsv(frac(r4), 0.85, 1.0);
            effect.bursts.append(burst);
        }
    } else if (name == QLatin1String("sparkles")) {
        effect.kind = kSparkles;
        const double radius = option(options, "radius", 0.18 * std::min(w, h));
        const int count = whole_option(options, "count", 48, 1, kMaxSparkles);
        for (int i = 0; i < count; ++i) {
            double r[8];
            for (double& value : r) {
                value = random_unit();
            }
            Particle particle;
            const double angle = kTwoPi * r[0];
            // The square root spreads the points evenly over the disc; without it they would crowd
            // around the centre.
            const double distance = std::sqrt(r[1]) * radius;
            // The previous position starts equal to the current one, otherwise effect_bounds()
            // would include the overlay's top left corner.
            particle.x = particle.px = x + distance * std::cos(angle);
            particle.y = particle.py = y + distance * std::sin(angle);
            particle.vy = -(12 + 18 * r[2]);
            // A negative age delays the sparkle by up to half the duration. With 2 s the start
            // ages lie between -1 and 0, so the sparkles appear one after another.
            particle.age = -0.5 * effect.duration * r[3];
            particle.life = 0.5 + 0.7 * r[4];
            particle.size = 3 + 5 * r[5];
            particle.color = hsv(frac(0.12 + 0.08 * r[6]), 0.35 + 0.4 * r[7], 1.0);
            effect.particles.append(particle);
        }
    } else if (confetti) {
        effect.kind = kConfetti;
        const int count = whole_option(options, "count", 140, 1, kMaxConfetti);
        for (int i = 0; i < count; ++i) {
            double r[8];
            for (double& value : r) {
                value = random_unit();
            }
            Particle particle;
            particle.x = particle.px = w * r[0];
            // Pieces start 20 pixels or more above the top edge, spread over a further 35% of the
            // height, so they drift in gradually and not as one row.
            particle.y = particle.py = -0.35 * h * r[1] - 20;
            particle.vx = (2 * r[2] - 1) * 60;
            particle.vy = 60 + 90 * r[3];
            particle.life = effect.duration;
            particle.size = 5 + 5 * r[4];
            particle.rotation = 360 * r[5];
            particle.spin = (2 * r[6] - 1) * 540;
            particle.color = hsv(frac(r[7]), 0.75, 0.95);
            effect.particles.append(particle);
        }
    } else if (name == QLatin1String("sprite")) {
        effect.kind = kSprite;
        if (package == nullptr) {
            return false;
        }
        const QImage image = theme_package_image(*package, options.value(QStringLiteral("image")).toString(),
                                                 kSpriteImageSide);
        if (image.isNull()) {
            return false;
        }
        effect.sprite = QPixmap::fromImage(image);
        effect.frames = whole_option(options, "frames", 1, 1, 256);
        // The default divides the image width evenly: 256 pixels with 8 frames gives 32. The lower
        // limit of 1 covers images with fewer pixels than frames and keeps paintEvent() from
        // dividing by zero.
        effect.frame_width = whole_option(options, "frameWidth", image.width() / effect.frames, 1, image.width());
        effect.frame_height = whole_option(options, "frameHeight", image.height(), 1, image.height());
        effect.fps = std::clamp(option(options, "fps", 10), 1.0, 60.0);
        effect.loop = flag_option(options, "loop", true);
        effect.scale = std::clamp(option(options, "scale", 1), 0.1, 8.0);
        effect.from_x = x;
        effect.from_y = y;
        // Without a target the sprite stays where it starts. Targets may lie up to half the
        // overlay's size beyond an edge, so a sprite can travel out of view.
        effect.to_x = w * std::clamp(option(options, "toX", x / w), -0.5, 1.5);
        effect.to_y = h * std::clamp(option(options, "toY", y / h), -0.5, 1.5);
        effect.flip = flag_option(options, "flip", false);
        // A one-shot animation without a given duration lasts for one pass of its frames, at most
        // 10 s: 12 frames at 10 fps take 1.2 s.
        if (!options.contains(QStringLiteral("duration")) && !effect.loop) {
            effect.duration = std::min(effect.frames / effect.fps, 10.0);
        }
    } else {
        return false;
    }
    // An effect that would pass the limit is refused whole, not shortened: 1400 live particles
    // plus 140 confetti is 1540 and fails. Fireworks have no particles yet at this point, so
    // spawn_burst() checks the limit again.
    if (particle_total() + effect.particles.size() > kMaxParticles) {
        return false;
    }
    effects_.append(std::move(effect));
    follow_host();
    if (isHidden()) {
        show();
    }
    raise();
    // The clock restarts only when the timer was idle, so idle time is not counted as a first
    // frame and effects already running keep their timing.
    if (!frame_timer_.isActive()) {
        frame_clock_.restart();
        frame_timer_.start();
    }
    return true;
}

void ThemeEffectsOverlay::clear() {
    effects_.clear();
    frame_timer_.stop();
    if (!dirty_.isEmpty()) {
        update(dirty_.toAlignedRect());
    }
    dirty_ = QRectF();
    hide();
}

// One frame. The time step is measured, not assumed, and capped at 0.1 s, so after a stall the
// animation continues slowly and does not jump.
void ThemeEffectsOverlay::tick() {
    const double dt = std::clamp(static_cast<double>(frame_clock_.restart()) / 1000.0, 0.0, 0.1);
    step(dt);
    QRectF covered;
    for (const Effect& effect : effects_) {
        covered = covered.united(effect_bounds(effect));
    }
    // The old area has to be repainted as well, or the previous frame's pixels would stay behind
    // where a particle has moved away.
    const QRectF repaint = covered.united(dirty_).adjusted(-4, -4, 4, 4);
    // Emptiness is tested without the margin, because the 4 pixels on each side would make even an
    // empty rectangle 8 by 8.
    if (!covered.united(dirty_).isEmpty()) {
        update(repaint.toAlignedRect());
    }
    dirty_ = covered;
    if (effects_.isEmpty()) {
        frame_timer_.stop();
        hide();
    }
}

// Expects the effect to be in effects_ already, since particle_total() counts only those. At the
// limit the burst is left incomplete.
void ThemeEffectsOverlay::spawn_burst(const Burst& burst, Effect& effect) {
    for (int i = 0; i < kBurstParticles; ++i) {
        if (particle_total() >= kMaxParticles) {
            return;
        }
        const double r1 = random_unit();
        const double r2 = random_unit();
        const double r3 = random_unit();
        const double r4 = random_unit();
        const double r5 = random_unit();
        // Each particle gets its own slice of about 5.1 degrees and is shifted within 60% of it,
        // which keeps the ring closed but uneven.
        const double angle = (i + 0.6 * r1) * kTwoPi / kBurstParticles;
        const double speed = 90 + 150 * r2;
        Particle particle;
        particle.vx = speed * std::cos(angle);
        particle.vy = speed * std::sin(angle);
        particle.x = particle.px = burst.x;
        particle.y = particle.py = burst.y;
        particle.life = 0.9 + 0.7 * r3;
        particle.size = 2 + 1.5 * r4;
        particle.color = r5 < 0.15 ? QColor(255, 250, 230) : burst.color;
        effect.particles.append(particle);
    }
}

void ThemeEffectsOverlay::step(double seconds) {
    const double dt = std::clamp(seconds, 0.0, 0.1);
    const bool start_screen = !start_screen_predicate_ || start_screen_predicate_();
    // Confetti is dropped only 30 pixels below the lower edge, so no piece vanishes while still
    // visible.
    const double bottom = height() + 30.0;
    for (Effect& effect : effects_) {
        effect.elapsed += dt;
        // One step can make more than one burst due. The entry is taken out by value before
        // spawning, and its particles already move in this same step.
        while (!effect.bursts.isEmpty() && effect.bursts.front().time <= effect.elapsed) {
            const Burst burst = effect.bursts.takeFirst();
            spawn_burst(burst, effect);
        }
        for (Particle& p : effect.particles) {
            p.px = p.x;
            p.py = p.y;
            p.age += dt;
            if (p.age < 0) {
                continue;
            }
            if (effect.kind == kFireworks) {
                // Raising the factor to the power of dt makes the drag independent of the step
                // length: two steps of 0.05 s slow a particle as much as one of 0.1 s, and 35% of
                // the speed is left after a second.
                const double drag = std::pow(0.35, dt);
                p.vx *= drag;
                p.vy *= drag;
                p.vy += 117 * dt;
            } else if (effect.kind == kConfetti) {
                p.vx += 40 * dt * std::sin(3 * p.age + p.size);
                p.vy = std::min(p.vy + 65 * dt, 220.0);
                p.rotation += p.spin * dt;
            }
            p.x += p.vx * dt;
            p.y += p.vy * dt;
        }
        const bool confetti = effect.kind == kConfetti;
        effect.particles.removeIf(
            [confetti, bottom](const Particle& p) { return p.age > p.life || (confetti && p.y > bottom); });
    }
    // Ends an effect after its duration, once no burst is waiting. Sprites end at once; the others
    // may run up to 1.5 s longer while particles live. Waiting bursts hold the effect open, so
    // "duration" 100 does not cut off a burst due at 0.9 s. Start-screen effects go as soon as
    // that screen is left.
    effects_.removeIf([start_screen](const Effect& effect) {
        const bool finished = effect.elapsed >= effect.duration && effect.bursts.isEmpty() &&
                              (effect.kind == kSprite || effect.elapsed >= effect.duration + 1.5 ||
                               effect.particles.isEmpty());
        return finished || (!start_screen && effect.start_screen_only);
    });
}

void ThemeEffectsOverlay::advance_for_testing(int milliseconds) {
    // Rounds up, so 34 ms makes two steps. The closing tick() also adds the real time since the
    // last frame, up to 0.1 s.
    const int steps = milliseconds <= 0 ? 0 : (milliseconds + kFrameIntervalMs - 1) / kFrameIntervalMs;
    for (int i = 0; i < steps; ++i) {
        step(0.033);
    }
    tick();
}

QRectF ThemeEffectsOverlay::sprite_rect(const Effect& effect) {
    const double t = effect.duration <= 0 ? 1.0 : std::clamp(effect.elapsed / effect.duration, 0.0, 1.0);
    const double w = effect.frame_width * effect.scale;
    const double h = effect.frame_height * effect.scale;
    const double cx = effect.from_x + t * (effect.to_x - effect.from_x);
    const double cy = effect.from_y + t * (effect.to_y - effect.from_y);
    // The path point is the middle of the sprite's lower edge. A 32 by 48 frame at scale 2 on the
    // point (100, 200) fills x 68 to 132 and y 104 to 200.
    return {cx - w / 2, cy - h, w, h};
}

QRectF ThemeEffectsOverlay::effect_bounds(const Effect& effect) const {
    if (effect.kind == kSprite) {
        return sprite_rect(effect);
    }
    QRectF bounds;
    for (const Particle& p : effect.particles) {
        if (p.age < 0) {
            continue;
        }
        // Has to cover everything paintEvent() draws for a particle, including the fireworks
        // streak back to the previous position. Larger shapes there need a larger margin here, or
        // traces remain on screen.
        const double half = 1.5 * p.size + 2;
        bounds = bounds.united(QRectF(p.x - half, p.y - half, 2 * half, 2 * half));
        bounds = bounds.united(QRectF(p.px - half, p.py - half, 2 * half, 2 * half));
    }
    return bounds;
}

void ThemeEffectsOverlay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Effect& effect : effects_) {
        if (effect.kind == kSprite) {
            int frame = static_cast<int>(effect.elapsed * effect.fps);
            // After 1.25 s at 10 fps the index is 12; with 8 frames a loop shows frame 4, and a
            // one-shot stays on frame 7.
            frame = effect.loop ? frame % effect.frames : std::min(frame, effect.frames - 1);
            const int columns = std::max(1, effect.sprite.width() / effect.frame_width);
            // Frames are read row by row: with 4 columns, frame 5 is the second one in the second
            // row.
            const QRect source((frame % columns) * effect.frame_width, (frame / columns) * effect.frame_height,
                               effect.frame_width, effect.frame_height);
            const QRectF target = sprite_rect(effect);
            painter.save();
            // Smoothing is used only when shrinking, so enlarged sprites keep hard pixel edges.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, effect.scale < 1.0);
            if (effect.flip) {
                const double centre = target.center().x();
                // Mirrors around the sprite's own centre; scaling alone would flip it about the
                // widget's left edge.
                painter.translate(centre, 0);
                painter.scale(-1, 1);
                painter.translate(-centre, 0);
            }
            painter.drawPixmap(target, effect.sprite, source);
            painter.restore();
            continue;
        }
        for (const Particle& p : effect.particles) {
            if (p.age < 0) {
                continue;
            }
            const double f = p.age / p.life;
            QColor color = p.color;
            if (effect.kind == kFireworks) {
                color.setAlphaF(static_cast<float>(std::clamp(1 - f, 0.0, 1.0)));
                painter.setPen(QPen(color, 0.8 * p.size, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(QPointF(p.px, p.py), QPointF(p.x, p.y));
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(QPointF(p.x, p.y), 0.6 * p.size, 0.6 * p.size);
            } else if (effect.kind == kSparkles) {
                // Brightness and arm length follow half a sine wave: zero at birth, full at half
                // the life, zero again at its end.
                const double a = std::sin(std::numbers::pi * std::min(f, 1.0));
                color.setAlphaF(static_cast<float>(std::clamp(a, 0.0, 1.0)));
                const double arm = a * p.size;
                painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::SquareCap));
                painter.drawLine(QPointF(p.x - arm, p.y), QPointF(p.x + arm, p.y));
                painter.drawLine(QPointF(p.x, p.y - arm), QPointF(p.x, p.y + arm));
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(QPointF(p.x, p.y), 0.3 * arm, 0.3 * arm);
            } else {
                // Confetti fades with the effect, not with each piece: fully opaque until the last
                // half second, then half transparent at 0.25 s left.
                color.setAlphaF(static_cast<float>(std::clamp(2 * (effect.duration - effect.elapsed), 0.0, 1.0)));
                // Squeezing the height suggests a piece tumbling in the air; the extra 0.5 below
                // keeps it visible when edge-on.
                const double c = std::abs(std::cos(6 * p.age + p.size));
                painter.save();
                painter.translate(p.x, p.y);
                painter.rotate(p.rotation);
                painter.fillRect(QRectF(-p.size / 2, -0.3 * p.size * c, p.size, 0.6 * p.size * c + 0.5), color);
                painter.restore();
            }
        }
    }
}

void register_theme_effects_overlay(ThemeEffectsOverlay* overlay) {
    overlay_slot() = overlay;
}

ThemeEffectsOverlay* active_theme_effects_overlay() {
    return overlay_slot().data();
}

bool play_theme_effect(const QVariantMap& options) {
    ThemeEffectsOverlay* overlay = active_theme_effects_overlay();
    if (overlay == nullptr || options.isEmpty() || !theme_effects_enabled()) {
        return false;
    }
    // The package may be null here; play() then refuses only sprites, which need an image from it.
    return overlay->play(options, active_theme_assets());
}

bool theme_effects_enabled() {
    return app_settings().value(play_theme_effects_key(), true).toBool();
}

void set_theme_effects_enabled(bool enabled) {
    app_settings().setValue(play_theme_effects_key(), enabled);
}

// These are the names play() compares against, so a new effect has to be added in both places.
QStringList theme_effect_names() {
    return {QStringLiteral("fireworks"), QStringLiteral("sparkles"), QStringLiteral("confetti"),
            QStringLiteral("sprite")};
}

}  // namespace velmor::ui
