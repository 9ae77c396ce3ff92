// Theme sounds and event dispatch: the active package's sound for an event
// reaches the audio layer (a recording stand-in here) while theme sounds are
// on, the start-up sound after its delay, the event's effect plays on the
// registered overlay, and long progress dialogs raise "long-operation-done".

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "support/qt_print.h"
#include "support/recording_sound_output.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/preferences.h"
#include "ui/shell/sound_playback.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_effects_overlay.h"
#include "ui/shell/theme_events.h"
#include "ui/shell/theme_sounds.h"
#include "ui/shell/wav_buffers.h"

namespace velmor::ui {
namespace {

// The two sounds differ in channels and sample rate, so a comparison shows which one was chosen,
// and one can serve as an intro whose format does not fit the other's.
const QByteArray kFileSound = test::wav_bytes(1, 22050, 16, 100);
const QByteArray kActionSound = test::wav_bytes(2, 44100, 16, 100);

// Error has both a sound file and an action sound, warning has a file and an action that carries
// only an effect, and undo has nothing. Each call builds a new object, so a test can add entries
// without changing another test's package.
[[nodiscard]] std::shared_ptr<ThemeAssets> package() {
    auto assets = std::make_shared<ThemeAssets>();
    assets->sounds.insert(QStringLiteral("error"), kFileSound);
    assets->sounds.insert(QStringLiteral("warning"), kFileSound);
    assets->sounds.insert(QStringLiteral("startup"), kFileSound);
    assets->events.insert(QStringLiteral("error"), ThemeEventAction{kActionSound, {}});
    assets->events.insert(QStringLiteral("warning"),
                          ThemeEventAction{{}, {{QStringLiteral("name"), QStringLiteral("sparkles")}}});
    return assets;
}

// Settings go to a temporary folder, so switches flipped by a test do not outlast it. The members
// exist before the constructor body runs and are still alive during the destructor body, so both
// bodies can rely on them.
class ThemeSounds : public ::testing::Test {
protected:
    ThemeSounds() {
        set_app_settings_root(settings_.path());
        set_active_theme_assets(package());
    }
    ~ThemeSounds() override {
        // The package goes first because the refresh decides from the active package whether the
        // watcher stays installed.
        set_active_theme_assets({});
        refresh_long_operation_sound_watcher();
        set_app_settings_root(QString());
    }
    QTemporaryDir settings_;
    test::RecordingSoundOutput audio_;
};

TEST_F(ThemeSounds, AnEventActionsSoundOverridesTheSoundFile) {
    EXPECT_EQ(theme_sound_for_event(active_theme_assets(), ThemeSoundEvent::Error), kActionSound);
    EXPECT_EQ(theme_sound_for_event(active_theme_assets(), ThemeSoundEvent::Warning), kFileSound);
    EXPECT_TRUE(theme_sound_for_event(active_theme_assets(), ThemeSoundEvent::Undo).isEmpty());
    EXPECT_TRUE(theme_sound_for_event(nullptr, ThemeSoundEvent::Error).isEmpty());

    // The play counter is not reset by the fixture, so the tests compare it with its value at the
    // start.
    const int before = theme_sound_play_count_for_testing();
    EXPECT_TRUE(play_theme_sound(ThemeSoundEvent::Error));
    EXPECT_TRUE(play_theme_sound(ThemeSoundEvent::Error));
    EXPECT_FALSE(play_theme_sound(ThemeSoundEvent::Undo));
    EXPECT_EQ(theme_sound_play_count_for_testing(), before + 2);
    EXPECT_EQ(audio_.played, (QList<QByteArray>{kActionSound, kActionSound}));
}

TEST_F(ThemeSounds, SoundsOffPlayNothingButThePreviewStillPlays) {
    set_theme_sounds_enabled(false);
    EXPECT_FALSE(app_settings().value(QStringLiteral("preferences/playThemeSounds")).toBool());
    // Switching sounds off also stops the loop output, even though this test never started a loop.
    EXPECT_EQ(audio_.loop_stops, 1);
    const int before = theme_sound_play_count_for_testing();
    EXPECT_FALSE(play_theme_sound(ThemeSoundEvent::Error));
    EXPECT_EQ(theme_sound_play_count_for_testing(), before);
    // With the setting off, the flag decides: true plays the preview anyway and adds to the play
    // count, false is refused.
    EXPECT_TRUE(play_theme_startup_preview(active_theme_assets(), true));
    EXPECT_FALSE(play_theme_startup_preview(active_theme_assets(), false));
    EXPECT_EQ(theme_sound_play_count_for_testing(), before + 1);
    EXPECT_EQ(audio_.played, QList<QByteArray>{kFileSound});
    set_theme_sounds_enabled(true);
    EXPECT_TRUE(theme_sounds_enabled());
}

TEST_F(ThemeSounds, TheStartupSoundWaitsForTheWakeUpAndOnlyOnce) {
    // Preparing plays a 2500 ms sound of its own at once, and the real start-up sound is later
    // held back behind it.
    prepare_theme_startup_sound();
    ASSERT_EQ(audio_.played.size(), 1);
    EXPECT_EQ(wav_duration_ms(audio_.played.front()), 2500);
    QTest::qWait(300);
    QElapsedTimer waited;
    waited.start();
    // The call reports success although the sound is only scheduled; the list still has one entry
    // until the event loop runs in the wait below.
    EXPECT_TRUE(play_theme_sound(ThemeSoundEvent::Startup));
    EXPECT_EQ(audio_.played.size(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return audio_.played.size() == 2; }, 2000));
    // About 300 ms had already passed since the preparation, so a further 400 ms here means a
    // total delay of at least 700 ms.
    EXPECT_GE(waited.elapsed(), 400);
    EXPECT_EQ(audio_.played.back(), kFileSound);
    // The delay is used up by the first start-up sound, so this one reaches the output before the
    // call returns.
    EXPECT_TRUE(play_theme_sound(ThemeSoundEvent::Startup));
    EXPECT_EQ(audio_.played.size(), 3);
}

TEST_F(ThemeSounds, TheAudioLayerPassesOnlyWellFormedSoundsAndHonoursNoSound) {
    // A RIFF tag without a valid rest is dropped before it reaches the output.
    play_wav_bytes("RIFF but nothing else");
    play_wav_bytes(kFileSound);
    EXPECT_EQ(audio_.played, QList<QByteArray>{kFileSound});
    {
        // The variable silences single sounds and loops alike, and only until this block ends; the
        // calls after it play again.
        const test::ScopedEnv quiet("VELMOR_NO_SOUND", "1");
        play_wav_bytes(kFileSound);
        play_wav_loop({}, kFileSound);
    }
    EXPECT_EQ(audio_.played.size(), 1);
    EXPECT_TRUE(audio_.looping.isEmpty());

    // An intro of another sample format is left out; a loop under 50 ms does not play.
    const QByteArray loop = test::wav_bytes(1, 22050, 16, 2205);
    // The intro is stereo at 44100 Hz and the loop mono at 22050 Hz, so only the loop starts. Its
    // 2205 frames last 100 ms.
    play_wav_loop(kActionSound, loop);
    EXPECT_TRUE(audio_.loop_intro.isEmpty());
    EXPECT_EQ(audio_.looping, loop);
    // These 50 frames last little more than 2 ms, so the 50 ms minimum applies to the loop and not
    // to its intro.
    const QByteArray same_format = test::wav_bytes(1, 22050, 16, 50);
    play_wav_loop(same_format, loop);
    EXPECT_EQ(audio_.loop_intro, same_format);
    // 1000 frames at 22050 Hz are about 45 ms, just too short. The refused call also leaves
    // nothing looping, although the one before had started a loop.
    play_wav_loop({}, test::wav_bytes(1, 22050, 16, 1000));
    EXPECT_TRUE(audio_.looping.isEmpty());
    stop_wav_loop();
}

TEST_F(ThemeSounds, RaisingAnEventPlaysItsSoundThenItsEffect) {
    QWidget host;
    host.resize(400, 300);
    ThemeEffectsOverlay overlay(&host);
    register_theme_effects_overlay(&overlay);

    // The action for error has a sound but no effect, so the overlay stays empty.
    fire_theme_event(ThemeSoundEvent::Error, {});
    EXPECT_EQ(audio_.played, QList<QByteArray>{kActionSound});
    EXPECT_TRUE(overlay.effects().isEmpty());

    // The action for warning has no sound, so the file sound plays, and its effect reaches the
    // overlay. The extra event data changes neither.
    fire_theme_event(ThemeSoundEvent::Warning, {{QStringLiteral("ignored"), 1}});
    EXPECT_EQ(audio_.played.size(), 2);
    ASSERT_EQ(overlay.effects().size(), 1);
    EXPECT_EQ(overlay.effects().front().kind, 1);

    set_theme_effects_enabled(false);
    fire_theme_event(ThemeSoundEvent::Warning, {});
    EXPECT_EQ(overlay.effects().size(), 1);
    set_theme_effects_enabled(true);

    set_active_theme_assets({});
    fire_theme_event(ThemeSoundEvent::Warning, {});
    // Three sounds after four events: the warning with effects off still played its sound, and the
    // one without a package added neither sound nor effect.
    EXPECT_EQ(audio_.played.size(), 3);
    EXPECT_EQ(overlay.effects().size(), 1);
}

// Kept outside the test so that the clock lambda can read it without a capture.
qint64 g_fake_now = 0;

TEST_F(ThemeSounds, ProgressDialogsShownThreeSecondsRaiseTheLongOperationEvent) {
    auto assets = package();
    assets->sounds.insert(QStringLiteral("long-operation-done"), kFileSound);
    set_active_theme_assets(assets);
    // Setting a package is followed by a refresh, which installs the watcher because this package
    // has a sound for finished long operations.
    refresh_long_operation_sound_watcher();
    ASSERT_TRUE(long_operation_sound_watcher_installed_for_testing());
    set_long_operation_clock_for_testing([] { return g_fake_now; });

    // The two durations sit on either side of the limit: 2999 ms stays silent, 3000 ms plays once.
    for (const qint64 shown_for : {2999, 3000}) {
        audio_.played.clear();
        QProgressDialog dialog;
        dialog.setMinimumDuration(0);
        g_fake_now = 1000;
        dialog.show();
        g_fake_now += shown_for;
        dialog.hide();
        EXPECT_EQ(audio_.played.size(), shown_for >= 3000 ? 1 : 0) << shown_for;
    }
    // A dialog freed while shown leaves no entry a new dialog could be taken for.
    audio_.played.clear();
    g_fake_now = 0;
    auto* first = new QProgressDialog;
    first->show();
    delete first;
    // If the deleted dialog's start time of 0 were applied to the second dialog, it would seem to
    // have been shown for 5000 ms and would play. Its real time is 0 ms.
    g_fake_now = 5000;
    QProgressDialog second;
    second.show();
    second.hide();
    EXPECT_TRUE(audio_.played.isEmpty());
    set_long_operation_clock_for_testing(nullptr);

    set_active_theme_assets(std::make_shared<ThemeAssets>());
    refresh_long_operation_sound_watcher();
    EXPECT_FALSE(long_operation_sound_watcher_installed_for_testing());
    // A package with a main script needs the watcher even when it brings no sound for the event.
    auto scripted = std::make_shared<ThemeAssets>();
    scripted->files.insert(QStringLiteral("scripts/main.js"), "x");
    set_active_theme_assets(scripted);
    refresh_long_operation_sound_watcher();
    EXPECT_TRUE(long_operation_sound_watcher_installed_for_testing());
}

}  // namespace
}  // namespace velmor::ui
