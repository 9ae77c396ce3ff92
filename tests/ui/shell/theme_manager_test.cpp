/*
 * Drives the process-wide theme manager through preferences, custom themes, saved settings and
 * reports of the system's scheme. Effects are observed in four places: the color_scheme_changed
 * signal, the stored settings, the active palette and the tooltip colours. The manager outlives
 * each test, so the fixture puts it back to dark and sends settings to a temporary folder. Spies
 * are created after the set-up calls whose signals should not be counted.
 */
#include "ui/shell/theme_manager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "support/fake_desktop_portal.h"
#include "support/qt_print.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_ids.h"

namespace velmor::ui {
namespace {

// A preferences folder of the test's own; the process-wide theme back to dark afterwards.
class ThemeManagerTest : public ::testing::Test {
protected:
    // settings_ is constructed before this body runs, although it is declared further down, so its
    // path is ready to use.
    ThemeManagerTest() { set_app_settings_root(settings_.path()); }
    // This body runs before settings_ is destroyed, so the folder still exists while the manager
    // is reset. The system override goes first, then the preference, with false so that nothing is
    // stored, and the settings root is handed back last.
    ~ThemeManagerTest() override {
        ThemeManager& manager = ThemeManager::instance();
        manager.set_system_color_scheme_for_testing(std::nullopt);
        manager.set_preference(ColorSchemePreference::Dark, false);
        set_app_settings_root(QString());
    }
    // A missing key comes back as an invalid QVariant. The tests rely on that to tell a key that
    // was never written from one holding empty text.
    [[nodiscard]] static QVariant stored(const char* key) { return app_settings().value(QLatin1String(key)); }

    QTemporaryDir settings_;
};

// EXPECT_TRUE does not stop the test, so value_or supplies a default theme instead of reading an
// empty optional. The failure is still reported.
[[nodiscard]] CustomTheme loaded(const char* id) {
    ThemeLoadResult result = load_theme_by_id(QString::fromLatin1(id));
    EXPECT_TRUE(result.theme.has_value()) << result.error.toStdString();
    return result.theme.value_or(CustomTheme{});
}

TEST(ThemeSchemeTokens, ReadExactlyAndUnknownResolvesToDark) {
    struct Case {
        const char* token;
        ColorSchemePreference preference;
    };
    // Tokens are case-sensitive, and text that matches none of them, the empty one included, means
    // System: "Dark" is not "dark".
    for (const Case c : {Case{"light", ColorSchemePreference::Light}, Case{"dark", ColorSchemePreference::Dark},
                         Case{"system", ColorSchemePreference::System}, Case{"Dark", ColorSchemePreference::System},
                         Case{"auto", ColorSchemePreference::System}, Case{"", ColorSchemePreference::System}}) {
        EXPECT_EQ(color_scheme_preference_from_token(QString::fromLatin1(c.token)), c.preference) << c.token;
    }
    // A value outside the enum is written as "system", matching how unknown text is read.
    EXPECT_EQ(color_scheme_preference_to_token(static_cast<ColorSchemePreference>(9)), QStringLiteral("system"));

    struct Reported {
        SystemColorScheme reported;
        bool flag;
        const char* platform;
        ColorScheme scheme;
    };
    // A reported light or dark scheme wins whatever the flag says. When the scheme is unknown, the
    // flag picks light on xcb and wayland-egl but is ignored on offscreen, and without the flag
    // the result is dark.
    for (const Reported r : {Reported{SystemColorScheme::Light, false, "offscreen", ColorScheme::Light},
                             Reported{SystemColorScheme::Dark, true, "xcb", ColorScheme::Dark},
                             Reported{SystemColorScheme::Unknown, false, "xcb", ColorScheme::Dark},
                             Reported{SystemColorScheme::Unknown, true, "xcb", ColorScheme::Light},
                             Reported{SystemColorScheme::Unknown, true, "wayland-egl", ColorScheme::Light},
                             Reported{SystemColorScheme::Unknown, true, "offscreen", ColorScheme::Dark}}) {
        EXPECT_EQ(resolve_reported_color_scheme(r.reported, r.flag, QString::fromLatin1(r.platform)), r.scheme)
            << r.platform;
    }
}

TEST_F(ThemeManagerTest, OffscreenSystemIsDarkAndAnUnchangedChoiceEmitsNothing) {
    ThemeManager& manager = ThemeManager::instance();
    EXPECT_EQ(manager.system_scheme(), ColorScheme::Dark);
    // Settles the manager on dark before the spy and the generation number are taken, so the
    // checks do not depend on which test ran earlier.
    manager.set_preference(ColorSchemePreference::Dark, false);
    QSignalSpy changes(&manager, &ThemeManager::color_scheme_changed);
    const int generation = theme_generation();
    manager.set_preference(ColorSchemePreference::Dark, false);
    // The preference does change here, but the system resolves to dark as well. What counts for
    // the signal and the generation is the resulting look, not the chosen preference.
    manager.set_preference(ColorSchemePreference::System, false);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(theme_generation(), generation);
    // Both calls passed false, so the key must not exist at all.
    EXPECT_FALSE(stored("preferences/colorScheme").isValid());
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), dark_palette().panel_bg);
}

TEST_F(ThemeManagerTest, LightWithStoringWhileACustomThemeIsActive) {
    ThemeManager& manager = ThemeManager::instance();
    manager.set_custom_theme(QStringLiteral("bundled:nord.velmortheme"), loaded("bundled:nord.velmortheme"), true);
    EXPECT_EQ(stored("preferences/customThemeId").toString(), QStringLiteral("bundled:nord.velmortheme"));
    EXPECT_TRUE(has_active_custom_palette());
    // Tooltips have a palette of their own in Qt, so the test checks that the custom theme reaches
    // it too.
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipBase), theme().panel_bg);

    QSignalSpy changes(&manager, &ThemeManager::color_scheme_changed);
    // Choosing a scheme also drops the custom theme. Both changes must arrive as one signal,
    // carrying the new scheme.
    manager.set_preference(ColorSchemePreference::Light, true);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.front().front().value<ColorScheme>(), ColorScheme::Light);
    EXPECT_EQ(stored("preferences/colorScheme").toString(), QStringLiteral("light"));
    // toString() gives empty text for a removed key as well as for an empty value, so either way
    // of forgetting the id passes.
    EXPECT_EQ(stored("preferences/customThemeId").toString(), QString());
    EXPECT_FALSE(has_active_custom_palette());
    EXPECT_FALSE(manager.active_custom_theme_id().has_value());
    // The addresses are compared: theme() must refer to the built-in palette object itself, not to
    // a copy with equal colours.
    EXPECT_EQ(&theme(), &light_palette());
    EXPECT_EQ(QToolTip::palette().color(QPalette::ToolTipText), light_palette().text_primary);
}

TEST_F(ThemeManagerTest, ClearingWithoutACustomThemeWritesNothingAndClearingOneReturnsToThePreference) {
    ThemeManager& manager = ThemeManager::instance();
    QSignalSpy changes(&manager, &ThemeManager::color_scheme_changed);
    // Asking to store makes no difference when there is nothing to clear: the key stays absent and
    // no signal is sent.
    manager.clear_custom_theme(true);
    EXPECT_FALSE(stored("preferences/customThemeId").isValid());
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(manager.persist_active_custom_theme());

    // Applied without storing, so the id reaches the settings later, through
    // persist_active_custom_theme. That call returned false above, when there was no custom theme
    // to store.
    manager.set_custom_theme(QStringLiteral("bundled:dracula.velmortheme"), loaded("bundled:dracula.velmortheme"),
                             false);
    EXPECT_FALSE(stored("preferences/customThemeId").isValid());
    EXPECT_TRUE(manager.persist_active_custom_theme());
    EXPECT_EQ(stored("preferences/customThemeId").toString(), QStringLiteral("bundled:dracula.velmortheme"));
    manager.clear_custom_theme(false);
    // Dark before and after: the signal still comes, since the custom palette is gone.
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(&theme(), &dark_palette());
}

TEST_F(ThemeManagerTest, SystemPreferenceFollowsTheSystemUnlessACustomThemeIsActive) {
    ThemeManager& manager = ThemeManager::instance();
    // The system is dark at this point, so the switch from dark to System changes nothing visible
    // and light can be reported as a real change.
    manager.set_preference(ColorSchemePreference::System, false);
    QSignalSpy changes(&manager, &ThemeManager::color_scheme_changed);
    manager.set_system_color_scheme_for_testing(SystemColorScheme::Light);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(active_color_scheme(), ColorScheme::Light);
    // The active scheme is light because of the report, so an explicit dark is a change and brings
    // the second signal.
    manager.set_preference(ColorSchemePreference::Dark, false);
    EXPECT_EQ(changes.count(), 2);
    // With an explicit preference a report from the system must neither signal nor alter the
    // active scheme.
    manager.set_system_color_scheme_for_testing(SystemColorScheme::Light);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(active_color_scheme(), ColorScheme::Dark);
}

TEST_F(ThemeManagerTest, SavedChoicesLoadAtStartUpAndAStaleThemeIsSkipped) {
    ThemeManager& manager = ThemeManager::instance();
    {
        // The inner scope destroys this QSettings object, which writes out pending changes, before
        // the manager loads them.
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("preferences/colorScheme"), QStringLiteral("light"));
        settings.setValue(QStringLiteral("preferences/customThemeId"), QStringLiteral("bundled:gruvbox-dark.velmortheme"));
    }
    manager.load_saved_preference();
    EXPECT_EQ(manager.preference(), ColorSchemePreference::Light);
    ASSERT_TRUE(manager.active_custom_theme_id().has_value());
    EXPECT_EQ(theme().window_bg, loaded("bundled:gruvbox-dark.velmortheme").palette.window_bg);
    // The saved preference is light, yet the active scheme is dark: while a custom theme is
    // active, its own base decides.
    EXPECT_EQ(active_color_scheme(), ColorScheme::Dark);

    // Drops the active custom theme without touching the settings. Otherwise the check for no
    // active theme after the second load could not tell a skipped id from a leftover theme.
    manager.set_preference(ColorSchemePreference::Dark, false);
    app_settings().setValue(QStringLiteral("preferences/customThemeId"), QStringLiteral("gone.velmortheme"));
    // The capital letter makes this an unknown token, so the preference loads as System.
    app_settings().setValue(QStringLiteral("preferences/colorScheme"), QStringLiteral("Light"));
    manager.load_saved_preference();
    EXPECT_EQ(manager.preference(), ColorSchemePreference::System);
    EXPECT_FALSE(manager.active_custom_theme_id().has_value());
    // An id that fails to load is skipped for now but stays in the settings.
    EXPECT_EQ(stored("preferences/customThemeId").toString(), QStringLiteral("gone.velmortheme"));
}

TEST_F(ThemeManagerTest, PortalAnswerOnTheSessionBusIsFollowed) {
    // The fake portal starts out answering 2, which the manager takes as light; 1 further down is
    // taken as dark.
    test::FakeDesktopPortal portal(2);
    ASSERT_TRUE(portal.ready()) << "dbus-daemon did not start";
    // Made here or by an earlier test of the program, the manager has the portal's answer.
    ThemeManager& manager = ThemeManager::instance();
    EXPECT_EQ(manager.system_scheme(), ColorScheme::Light);
    // The portal's answer decides the active scheme only under the System preference. Setting it
    // before the spy exists keeps this switch out of the count.
    manager.set_preference(ColorSchemePreference::System, false);
    EXPECT_EQ(active_color_scheme(), ColorScheme::Light);

    QSignalSpy changes(&manager, &ThemeManager::color_scheme_changed);
    ASSERT_TRUE(portal.change_color_scheme(1));
    // The change travels over D-Bus and needs a running event loop, so the test waits for up to
    // five seconds instead of checking at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes.count() == 1; }, 5000));
    EXPECT_EQ(active_color_scheme(), ColorScheme::Dark);
    // An unchanged answer re-applies nothing.
    ASSERT_TRUE(portal.change_color_scheme(1));
    // Gives an unwanted signal time to arrive; checked straight away, the count would still be 1
    // whether or not one was on its way.
    QTest::qWait(100);
    EXPECT_EQ(changes.count(), 1);
}

}  // namespace
}  // namespace velmor::ui
