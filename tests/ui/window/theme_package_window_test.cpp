// A theme package activated as the custom theme in the real window: the
// document area shows its backdrop, the effects overlay over it runs the
// package's effect for a raised event, and the event's sound reaches the
// audio layer (a recording stand-in).

#include <gtest/gtest.h>

#include <QStackedWidget>
#include <QTabWidget>

#include "support/qt_print.h"
#include "support/recording_sound_output.h"
#include "support/scoped_env.h"
#include "support/theme_package_fixture.h"
#include "support/window_harness.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_effects_overlay.h"
#include "ui/shell/theme_events.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_manager.h"

namespace velmor::ui {
namespace {

// The backdrop image is written in this colour and the grabbed pixels are compared with it, so
// both sides must use this one constant.
const QColor kBackdrop(200, 30, 160);

class ThemePackageWindow : public ::testing::Test {
protected:
    // Members are initialised in declaration order: the folder exists first, then its path as
    // UTF-8 bytes, then the environment entry that takes a pointer into those bytes.
    ThemePackageWindow() : themes_dir_(themes_.path().toUtf8()), env_("VELMOR_THEMES_DIR", themes_dir_.constData()) {
        // The folder's name is also the id under which the test loads the package.
        const QDir root(QDir(themes_.path()).filePath(QStringLiteral("Meadow")));
        // The paths in the manifest are relative to the package root and must match the files
        // written below.
        test::write_package_file(root, QStringLiteral("theme.json"), R"x({
            "format": 1, "name": "Meadow", "base": "dark", "roles": {},
            "backdrop": {"image": "images/back.png", "mode": "tile"},
            "events": {"save-done": {"sound": "sounds/event/chime.wav", "effect": {"name": "confetti", "count": 30}}}
        })x");
        test::write_package_file(root, QStringLiteral("images/back.png"), test::png_bytes(16, 16, kBackdrop));
        // The manifest does not mention this icon. The test expects it to be found by its place
        // under icons, keyed by the base name "chevron-right".
        test::write_package_file(root, QStringLiteral("icons/chevron-right.svg"),
                                 R"x(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)x");
        test::write_package_file(root, QStringLiteral("sounds/event/chime.wav"), test::wav_bytes());
    }
    // The manager is one instance for the whole process, so a custom theme left active would carry
    // over into the next test.
    ~ThemePackageWindow() override { ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false); }

    QTemporaryDir themes_;
    QByteArray themes_dir_;
    test::ScopedEnv env_;
};

TEST_F(ThemePackageWindow, TheDocumentAreaShowsTheBackdropAndEventsPlaySoundAndEffect) {
    test::WindowHarness harness;
    test::RecordingSoundOutput audio;
    const ThemeLoadResult loaded = load_theme_by_id(QStringLiteral("Meadow"));
    // The optional is dereferenced below, so a failed load has to end the test here.
    ASSERT_TRUE(loaded.theme.has_value()) << loaded.error.toStdString();
    EXPECT_TRUE(loaded.warnings.isEmpty()) << loaded.warnings.join(QLatin1Char('\n')).toStdString();
    ThemeManager::instance().set_custom_theme(QStringLiteral("Meadow"), *loaded.theme, true);
    ASSERT_NE(active_theme_assets(), nullptr);
    EXPECT_TRUE(active_theme_assets()->icons.contains(QStringLiteral("chevron-right")));

    QTabWidget* tabs = harness.window().document_tabs();
    // QTabWidget keeps its pages in a stacked widget that is its direct child. Limiting the search
    // to direct children avoids a stacked widget inside a page.
    auto* stack = tabs->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(stack, nullptr);
    const QImage window = harness.window().grab().toImage();
    // The grab starts at the window's top left corner, so the stack's centre is converted to
    // window coordinates before the pixel is read.
    const QPoint middle = stack->mapTo(&harness.window(), stack->rect().center());
    EXPECT_EQ(window.pixelColor(middle), kBackdrop);

    ThemeEffectsOverlay* overlay = harness.window().theme_effects_overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(active_theme_effects_overlay(), overlay);
    EXPECT_EQ(overlay->parentWidget(), tabs);
    // A child's geometry is in its parent's coordinates, so it equals the tabs' rect only when the
    // overlay covers them completely.
    EXPECT_EQ(overlay->geometry(), tabs->rect());

    fire_theme_event(ThemeSoundEvent::SaveDone, {});
    // Comparing whole lists proves a single playback as well as the exact bytes of the package's
    // file.
    EXPECT_EQ(audio.played, QList<QByteArray>{test::wav_bytes()});
    ASSERT_EQ(overlay->effects().size(), 1);
    EXPECT_TRUE(overlay->isVisible());
    const double start_y = overlay->effects().front().particles.front().y;
    overlay->advance_for_testing(500);
    ASSERT_EQ(overlay->effects().size(), 1);
    // y grows downwards, so a larger value means that the particle fell.
    EXPECT_GT(overlay->effects().front().particles.front().y, start_y);
    // After 500 and another 5000 the effect has run out, and the overlay must hide itself.
    overlay->advance_for_testing(5000);
    EXPECT_TRUE(overlay->effects().isEmpty());
    EXPECT_FALSE(overlay->isVisible());

    // Back to a built-in scheme: no assets, no backdrop, no sound.
    ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false);
    EXPECT_EQ(active_theme_assets(), nullptr);
    fire_theme_event(ThemeSoundEvent::SaveDone, {});
    // The count is still the 1 from the first event, so the second one played nothing.
    EXPECT_EQ(audio.played.size(), 1);
    const QImage plain = harness.window().grab().toImage();
    EXPECT_NE(plain.pixelColor(middle), kBackdrop);
}

}  // namespace
}  // namespace velmor::ui
