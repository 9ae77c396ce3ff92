// The start-up preloads of the brush tip and pattern libraries through the
// real window: the first request adopts what the worker read (the folder may
// have changed since), the factory tips are restored by the stored version, a
// worker that cannot start leaves the library to its first use, and a held
// pattern preload does not deadlock the first request.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSettings>

#include <functional>
#include <system_error>

#include "core/model/pixel_buffer.h"
#include "support/window_harness.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/brushes/default_brush_tips.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/preferences.h"
#include "ui/window/library_preloads.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Puts the worker hook back whatever the test does.
struct StarterScope {
    explicit StarterScope(std::function<void(std::function<void()>)> starter) {
        set_library_preload_starter_for_testing(std::move(starter));
    }
    ~StarterScope() { set_library_preload_starter_for_testing({}); }
};

void run_inline(std::function<void()> work) { work(); }

[[noreturn]] void refuse_thread(std::function<void()> /*work*/) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread constructor failed");
}

QImage dot_image() {
    QImage image(16, 16, QImage::Format_Grayscale8);
    image.fill(0);
    image.setPixel(8, 8, qRgb(255, 255, 255));
    return image;
}

// One user tip and one pattern stored before the window is built; no factory tips.
void seed_one_tip_and_pattern(QSettings& settings) {
    settings.setValue("brushes/defaultTipsVersion", 9);
    settings.setValue("patterns/defaultPatternsVersion", 3);
    settings.sync();
    BrushTipLibrary tips{QString()};
    ASSERT_FALSE(tips.add_tip(QStringLiteral("Dot"), dot_image(), 0.25, QString()).isEmpty());
    PatternLibrary patterns(user_preset_folder("patterns"));
    PixelBuffer tile(4, 4, PixelFormat::rgba8());
    ASSERT_FALSE(patterns.add_pattern(QStringLiteral("Checks"), tile, QString()).isEmpty());
}

TEST(LibraryPreloads, TheFirstRequestAdoptsWhatTheWorkerRead) {
    const StarterScope scope(run_inline);
    WindowHarness harness(seed_one_tip_and_pattern, false);
    // Gone from disk after the load: only the preloaded data still holds them.
    ASSERT_TRUE(QDir(BrushTipLibrary::resolved_storage_dir(QString())).removeRecursively());
    ASSERT_TRUE(QDir(user_preset_folder("patterns")).removeRecursively());
    const BrushTipLibrary& tips = harness.window().brush_tip_library();
    ASSERT_EQ(tips.entries().size(), 1U);
    EXPECT_EQ(tips.entries().front().name, u"Dot");
    EXPECT_EQ(harness.window().pattern_library().entries().size(), 1U);
    // Adopted once: the holder no longer has a load to hand over.
    EXPECT_FALSE(library_preloads_of(harness.window())->brush_tip_future.valid());
    EXPECT_FALSE(library_preloads_of(harness.window())->pattern_future.valid());
}

TEST(LibraryPreloads, AWorkerThatCannotStartLeavesTheLoadToTheFirstRequest) {
    const StarterScope scope(refuse_thread);
    WindowHarness harness(seed_one_tip_and_pattern, false);
    StartupLibraryPreloads* preloads = library_preloads_of(harness.window());
    ASSERT_NE(preloads, nullptr);
    EXPECT_FALSE(preloads->brush_tip_future.valid());
    EXPECT_FALSE(preloads->pattern_future.valid());
    ASSERT_EQ(harness.window().brush_tip_library().entries().size(), 1U);
    EXPECT_EQ(harness.window().pattern_library().entries().size(), 1U);
}

TEST(LibraryPreloads, FactoryTipsFollowTheStoredVersion) {
    const StarterScope scope(run_inline);
    std::size_t after_two = 0;
    for (const DefaultBrushTipRecipe& tip : generate_default_brush_tips()) {
        after_two += tip.version > 2 ? 1U : 0U;
    }
    ASSERT_GT(after_two, 0U);
    ASSERT_LT(after_two, static_cast<std::size_t>(kDefaultBrushTipCount));
    const struct {
        QVariant stored;
        std::size_t tips;
        int written;
    } cases[] = {
        {QVariant(), static_cast<std::size_t>(kDefaultBrushTipCount), kDefaultBrushTipsVersion},
        {QStringLiteral("x"), static_cast<std::size_t>(kDefaultBrushTipCount), kDefaultBrushTipsVersion},
        // Only the tips introduced after the stored version come back.
        {2, after_two, kDefaultBrushTipsVersion},
        {9, 0U, 9},
    };
    for (const auto& c : cases) {
        WindowHarness harness(
            [&c](QSettings& settings) {
                if (c.stored.isValid()) {
                    settings.setValue("brushes/defaultTipsVersion", c.stored);
                }
            },
            false);
        EXPECT_EQ(harness.window().brush_tip_library().entries().size(), c.tips) << c.stored.toString().toStdString();
        EXPECT_EQ(brush_library_settings().value("brushes/defaultTipsVersion").toInt(), c.written);
    }
}

// The factory patterns newer than the stored version are restored on the
// worker (or on the GUI thread when no worker starts); 3 is stored only once
// none of them is missing, so a pattern that could not be written comes back
// at the next start.
TEST(LibraryPreloads, FactoryPatternsFollowTheStoredVersion) {
    const QString burlap = QStringLiteral("f0705a00-0010-4c8b-9e3d-2a5b6c77e010");
    const struct {
        QVariant stored;
        bool worker;
        bool block_burlap;
        std::size_t patterns;
        int written;
    } cases[] = {
        {QVariant(), true, false, 32U, 3},
        {QStringLiteral("x"), false, false, 32U, 3},
        {1, true, false, 20U, 3},
        {2, true, false, 0U, 3},
        {3, true, false, 0U, 3},
        {9, false, false, 0U, 9},
        // Burlap's file cannot be written: the version stays.
        {1, true, true, 19U, 1},
        {0, false, true, 31U, 0},
    };
    for (const auto& c : cases) {
        const StarterScope scope(c.worker ? run_inline : refuse_thread);
        WindowHarness harness(
            [&c, &burlap](QSettings& settings) {
                settings.setValue("brushes/defaultTipsVersion", 9);
                if (c.stored.isValid()) {
                    settings.setValue("patterns/defaultPatternsVersion", c.stored);
                }
                settings.sync();
                if (c.block_burlap) {
                    ASSERT_TRUE(QDir().mkpath(user_preset_folder("patterns") + "/" + burlap + ".png"));
                }
            },
            false);
        const std::string label = c.stored.toString().toStdString() + (c.worker ? " worker" : " gui");
        EXPECT_EQ(harness.window().pattern_library().entries().size(), c.patterns) << label;
        EXPECT_EQ(brush_library_settings().value("patterns/defaultPatternsVersion").toInt(), c.written) << label;
        EXPECT_EQ(harness.window().pattern_library().find_entry_by_pattern_id(burlap) != nullptr,
                  c.patterns > 0 && !c.block_burlap)
            << label;
    }
}

TEST(LibraryPreloads, AHeldPatternPreloadDoesNotBlockTheFirstRequest) {
    hold_pattern_preload_for_tests(true);
    {
        WindowHarness harness(seed_one_tip_and_pattern, false);
        EXPECT_EQ(harness.window().pattern_library().entries().size(), 1U);
    }
    // A window never asked for its patterns releases the hold as it goes.
    {
        WindowHarness harness(seed_one_tip_and_pattern, false);
    }
    hold_pattern_preload_for_tests(true);
    hold_pattern_preload_for_tests(false);
}

TEST(LibraryPreloads, StoredVersionsReadAsNumbersOnly) {
    WindowHarness harness(false);
    QSettings settings = app_settings();
    const struct {
        QVariant value;
        int read;
    } cases[] = {{QVariant(), 0}, {QStringLiteral("abc"), 0}, {4, 4}, {-3, -3}, {QStringLiteral("12"), 12}};
    for (const auto& c : cases) {
        if (c.value.isValid()) {
            settings.setValue("k/version", c.value);
        } else {
            settings.remove("k/version");
        }
        EXPECT_EQ(stored_default_asset_version(settings, QStringLiteral("k/version")), c.read);
    }
}

}  // namespace
}  // namespace velmor::ui
