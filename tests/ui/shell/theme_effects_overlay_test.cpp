// The effects overlay: effects start within their limits, run their
// simulation step by step and end with their durations; the picture paints
// only over the effects.

#include "ui/shell/theme_effects_overlay.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include "support/qt_print.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_assets.h"

namespace velmor::ui {
namespace {

// The map is taken by value, so the caller's options stay as they were. The name is inserted last
// and replaces one that the options may hold.
[[nodiscard]] QVariantMap effect(const char* name, QVariantMap more = {}) {
    more.insert(QStringLiteral("name"), QString::fromUtf8(name));
    return more;
}

class EffectsOverlay : public ::testing::Test {
protected:
    // Sized before the overlay takes its rectangle.
    struct Host : QWidget {
        Host() { resize(800, 600); }
    };
    // Declared before the overlay, so the host exists when the overlay is built on it and is
    // destroyed after it. The overlay thereby leaves its parent first and is not deleted a second
    // time as a child.
    Host host_;
    ThemeEffectsOverlay overlay_{&host_};
};

TEST_F(EffectsOverlay, TheOverlayCoversItsHostAndShowsOnlyWhileEffectsRun) {
    EXPECT_EQ(overlay_.objectName(), QStringLiteral("themeEffectsOverlay"));
    EXPECT_TRUE(overlay_.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(overlay_.geometry(), QRect(0, 0, 800, 600));
    // Qt holds back the resize event of a hidden widget until it is shown, so the host must be
    // visible for the overlay to follow its new size.
    host_.show();
    host_.resize(640, 480);
    EXPECT_EQ(overlay_.geometry(), QRect(0, 0, 640, 480));
    EXPECT_TRUE(overlay_.isHidden());
    // No package is needed for the particle effects, so null is accepted here.
    ASSERT_TRUE(overlay_.play(effect("sparkles"), nullptr));
    EXPECT_FALSE(overlay_.isHidden());
    EXPECT_TRUE(overlay_.frame_timer_running());
    overlay_.clear();
    EXPECT_TRUE(overlay_.isHidden());
    EXPECT_FALSE(overlay_.frame_timer_running());
}

TEST_F(EffectsOverlay, OptionsAreClampedAndCountsCapped) {
    // The options give durations in milliseconds, while an effect stores seconds: 50 is raised to
    // 0.1 and 20000 lowered to 10.0. A count of 7.9 is cut to 7, and text that is no number leaves
    // the default of 2.0. Fireworks start with no particles, because those come from the bursts.
    struct Case {
        QVariantMap options;
        int particles;
        double duration;
    };
    const auto named = [](const QVariantMap& options) { return QStringList(options.keys()).join(',').toStdString(); };
    const Case cases[] = {
        {effect("confetti", {{QStringLiteral("count"), 1000}}), 400, 2.6},
        {effect("confetti", {{QStringLiteral("count"), 0}}), 1, 2.6},
        {effect("sparkles", {{QStringLiteral("duration"), 50}}), 48, 0.1},
        {effect("sparkles", {{QStringLiteral("duration"), 20000}, {QStringLiteral("count"), 7.9}}), 7, 10.0},
        {effect("sparkles", {{QStringLiteral("duration"), QStringLiteral("soon")}}), 48, 2.0},
        {effect("fireworks", {{QStringLiteral("bursts"), 0}}), 0, 2.0},
    };
    for (const Case& c : cases) {
        // Empties the list so that `front()` is the effect just started and earlier cases do not
        // use up the limits.
        overlay_.clear();
        ASSERT_TRUE(overlay_.play(c.options, nullptr)) << named(c.options);
        const ThemeEffectsOverlay::Effect& started = overlay_.effects().front();
        EXPECT_EQ(started.particles.size(), c.particles) << named(c.options);
        EXPECT_DOUBLE_EQ(started.duration, c.duration) << named(c.options);
    }
    overlay_.clear();
    ASSERT_TRUE(overlay_.play(effect("fireworks", {{QStringLiteral("bursts"), 0}, {QStringLiteral("x"), -3}}), nullptr));
    // Zero bursts are raised to one.
    ASSERT_EQ(overlay_.effects().front().bursts.size(), 1);
    EXPECT_DOUBLE_EQ(overlay_.effects().front().bursts.front().x, 0.0);
    // With x limited to the left edge and no y given, the burst lies at 0.4 of the host's height,
    // which is 240.
    EXPECT_DOUBLE_EQ(overlay_.effects().front().bursts.front().y, 0.4 * 600);
    EXPECT_FALSE(overlay_.play(effect("lasers"), nullptr));
    // A sprite has nothing to draw without an image, so it is refused like an unknown name.
    EXPECT_FALSE(overlay_.play(effect("sprite"), nullptr));
}

TEST_F(EffectsOverlay, EffectAndParticleLimitsRefuseWholeEffects) {
    // One particle apiece keeps the total at 8, so the ninth effect is refused for the number of
    // effects and not for its particles.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(overlay_.play(effect("sparkles", {{QStringLiteral("count"), 1}}), nullptr)) << i;
    }
    EXPECT_FALSE(overlay_.play(effect("sparkles"), nullptr));
    overlay_.clear();
    ASSERT_TRUE(overlay_.play(effect("confetti", {{QStringLiteral("count"), 400}}), nullptr));
    ASSERT_TRUE(overlay_.play(effect("confetti", {{QStringLiteral("count"), 400}}), nullptr));
    ASSERT_TRUE(overlay_.play(effect("confetti", {{QStringLiteral("count"), 400}}), nullptr));
    // 1200 + 301 would pass 1500 by one. The effect is refused as a whole instead of being
    // shortened, so the total stays at 1200, and the 300 that follow fill it exactly.
    EXPECT_FALSE(overlay_.play(effect("confetti", {{QStringLiteral("count"), 301}}), nullptr));
    EXPECT_EQ(overlay_.particle_total(), 1200);
    ASSERT_TRUE(overlay_.play(effect("confetti", {{QStringLiteral("count"), 300}}), nullptr));
    // Bursts stop spawning once 1500 particles live.
    ASSERT_TRUE(overlay_.play(effect("fireworks", {{QStringLiteral("bursts"), 1}}), nullptr));
    // The firework could start at a full total because it brings no particles of its own. Its
    // burst finds no room, so its list stays empty.
    overlay_.step(0.1);
    EXPECT_LE(overlay_.particle_total(), 1500);
    EXPECT_TRUE(overlay_.effects().back().particles.isEmpty());
}

TEST_F(EffectsOverlay, FireworksBurstOnTimeAndEveryEffectEnds) {
    ASSERT_TRUE(overlay_.play(effect("fireworks", {{QStringLiteral("bursts"), 2}}), nullptr));
    // The first burst fires within 0.12 s, the second not before 0.28 s.
    overlay_.advance_for_testing(200);
    const ThemeEffectsOverlay::Effect& running = overlay_.effects().front();
    // A burst leaves the list when it fires, so one of the two is still waiting, and the 70
    // particles come from the other.
    EXPECT_EQ(running.bursts.size(), 1);
    EXPECT_EQ(running.particles.size(), 70);
    // Long enough for the second burst and all its particles to end. Finished effects are removed,
    // so `running` must not be used after this call.
    overlay_.advance_for_testing(6000);
    EXPECT_TRUE(overlay_.effects().isEmpty());
    EXPECT_TRUE(overlay_.isHidden());
    EXPECT_FALSE(overlay_.frame_timer_running());

    // A long stall advances at most 0.1 s.
    ASSERT_TRUE(overlay_.play(effect("sparkles"), nullptr));
    // `step` takes seconds, unlike `advance_for_testing`, which takes milliseconds.
    overlay_.step(0.5);
    EXPECT_DOUBLE_EQ(overlay_.effects().front().elapsed, 0.1);
}

TEST_F(EffectsOverlay, TheSameSeedAndCallsGiveTheSamePicture) {
    QWidget other_host;
    // The second host has the same size, because positions are worked out from the size of the
    // area covered.
    other_host.resize(800, 600);
    ThemeEffectsOverlay other(&other_host);
    // Both overlays get the same calls in the same order. If they drew on one shared random
    // sequence, the second would receive other values than the first.
    for (ThemeEffectsOverlay* overlay : {&overlay_, &other}) {
        ASSERT_TRUE(overlay->play(effect("confetti", {{QStringLiteral("count"), 20}}), nullptr));
        overlay->step(0.05);
    }
    const auto& a = overlay_.effects().front().particles;
    const auto& b = other.effects().front().particles;
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_DOUBLE_EQ(a[i].x, b[i].x);
        EXPECT_DOUBLE_EQ(a[i].rotation, b[i].rotation);
    }
}

TEST_F(EffectsOverlay, SpritesRunTheirFramesAlongTheirPath) {
    auto package = std::make_shared<ThemeAssets>();
    package->files.insert(QStringLiteral("images/walk.png"), test::png_bytes(64, 8, Qt::magenta));
    const QVariantMap once = effect("sprite", {{QStringLiteral("image"), QStringLiteral("images/walk.png")},
                                               {QStringLiteral("frames"), 8},
                                               {QStringLiteral("fps"), 4},
                                               {QStringLiteral("loop"), false},
                                               {QStringLiteral("x"), 0.0},
                                               {QStringLiteral("y"), 1.0},
                                               {QStringLiteral("toX"), 1.0}});
    ASSERT_TRUE(overlay_.play(once, package.get()));
    const ThemeEffectsOverlay::Effect& sprite = overlay_.effects().front();
    // Without looping, the effect lasts as long as its frames: 8 frames at 4 per second are 2
    // seconds.
    EXPECT_DOUBLE_EQ(sprite.duration, 2.0);
    // The picture is 64 pixels wide and holds 8 frames side by side, 8 pixels each.
    EXPECT_EQ(sprite.frame_width, 8);
    // The position names the middle of the sprite's lower edge. At x = 0 and y = 1 of an 800 by
    // 600 host that is (0, 600), so the rectangle starts at 0 - 4 = -4 and 600 - 8 = 592.
    EXPECT_EQ(ThemeEffectsOverlay::sprite_rect(sprite), QRectF(-4, 592, 8, 8));
    QVariantMap looping = once;
    looping.insert(QStringLiteral("loop"), true);
    ASSERT_TRUE(overlay_.play(looping, package.get()));
    EXPECT_DOUBLE_EQ(overlay_.effects().back().duration, 2.0);
    overlay_.advance_for_testing(990);
    // After 990 of 2000 ms the sprite has covered 0.495 of the 800 pixels, about 396; the
    // tolerance of 8 allows for that and for the size of the steps.
    EXPECT_NEAR(ThemeEffectsOverlay::sprite_rect(overlay_.effects().front()).center().x(), 400, 8);
    // Brings the time to 2090 ms, past the end of both sprites, so looping repeats the frames but
    // does not prolong the effect.
    overlay_.advance_for_testing(1100);
    EXPECT_TRUE(overlay_.effects().isEmpty());
    // An image that the package does not hold makes the sprite fail to start.
    EXPECT_FALSE(overlay_.play(effect("sprite", {{QStringLiteral("image"), QStringLiteral("images/none.png")}}),
                               package.get()));
}

TEST_F(EffectsOverlay, StartScreenEffectsNeedTheStartScreen) {
    const QVariantMap there = effect("sparkles", {{QStringLiteral("where"), QStringLiteral("start-screen")}});
    // Until a predicate is set, the start screen counts as not showing.
    EXPECT_FALSE(overlay_.play(there, nullptr));
    bool showing = true;
    // The variable is captured by reference, so changing it below changes the answer the overlay
    // gets.
    overlay_.set_start_screen_predicate([&showing] { return showing; });
    ASSERT_TRUE(overlay_.play(there, nullptr));
    ASSERT_TRUE(overlay_.play(effect("sparkles"), nullptr));
    showing = false;
    EXPECT_FALSE(overlay_.play(there, nullptr));
    // The predicate is asked again during a step, not just at the start. The effect bound to the
    // start screen is dropped in mid-run, and the other one goes on.
    overlay_.step(0.033);
    ASSERT_EQ(overlay_.effects().size(), 1);
    EXPECT_FALSE(overlay_.effects().front().start_screen_only);
}

TEST_F(EffectsOverlay, PaintingDrawsTheParticlesAndNothingElse) {
    ASSERT_TRUE(overlay_.play(effect("fireworks", {{QStringLiteral("bursts"), 1}}), nullptr));
    // By 200 ms the burst has fired and its particles are still alive.
    overlay_.advance_for_testing(200);
    QImage picture(800, 600, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    overlay_.render(&picture);
    // Rounded outwards to whole pixels. The check below allows one more pixel on each side for
    // smoothed edges.
    const QRect bounds = overlay_.effect_bounds(overlay_.effects().front()).toAlignedRect();
    int painted = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) != 0) {
                ++painted;
                EXPECT_TRUE(bounds.adjusted(-1, -1, 1, 1).contains(x, y)) << x << "," << y;
            }
        }
    }
    // Keeps the test from passing on an empty picture, where the check inside the loop would never
    // run.
    EXPECT_GT(painted, 100);
}

TEST(ThemeEffectsRegistry, EffectsPlayOnTheRegisteredOverlayWhileSwitchedOn) {
    QTemporaryDir settings;
    // Settings go to a temporary folder, so switching effects off and on does not touch those of
    // the user.
    set_app_settings_root(settings.path());
    EXPECT_EQ(theme_effect_names(), (QStringList{QStringLiteral("fireworks"), QStringLiteral("sparkles"),
                                                 QStringLiteral("confetti"), QStringLiteral("sprite")}));
    // Nothing is registered yet, so there is no overlay to play on.
    EXPECT_FALSE(play_theme_effect(effect("sparkles")));
    {
        QWidget host;
        host.resize(200, 200);
        // The host owns the overlay as its child and deletes it at the end of the block. The
        // registry must then answer null instead of keeping the old pointer.
        auto* overlay = new ThemeEffectsOverlay(&host);
        register_theme_effects_overlay(overlay);
        EXPECT_EQ(active_theme_effects_overlay(), overlay);
        EXPECT_FALSE(play_theme_effect({}));
        EXPECT_TRUE(play_theme_effect(effect("sparkles")));
        set_theme_effects_enabled(false);
        EXPECT_FALSE(theme_effects_enabled());
        EXPECT_FALSE(play_theme_effect(effect("sparkles")));
        // Still the one effect started before: switching effects off refuses new ones but does not
        // remove those already running.
        EXPECT_EQ(overlay->effects().size(), 1);
        // Switched on again so that the refusal after the block can come only from the missing
        // overlay.
        set_theme_effects_enabled(true);
    }
    EXPECT_EQ(active_theme_effects_overlay(), nullptr);
    EXPECT_FALSE(play_theme_effect(effect("sparkles")));
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
