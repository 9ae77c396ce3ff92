// The main window's style sheet and the scheme switches a person makes: Dark,
// Light, System and a custom theme file, read back from the window's sheet,
// its widgets' palettes and the theme trace on standard error.

#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>

#include "support/fake_desktop_portal.h"
#include "support/qt_print.h"
#include "support/scoped_env.h"
#include "support/stderr_capture.h"
#include "support/window_harness.h"
#include "ui/shell/theme_apply_scope.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/ui_text_size.h"
#include "ui/window/main_window_style_sheet.h"

namespace velmor::ui {
namespace {

// The rule of that selector, from its opening brace to the closing one.
[[nodiscard]] QString rule(const QString& sheet, const QString& selector) {
    // The brace is part of the search, so "QMenuBar" does not match a rule for "QMenuBar::item".
    // The start is not anchored: the first rule whose selector ends in the given text is returned.
    const qsizetype start = sheet.indexOf(selector + QStringLiteral(" {"));
    if (start < 0) {
        // An empty result contains none of the expected declarations, so a missing rule fails the
        // callers' checks instead of passing unnoticed.
        return {};
    }
    // The first closing brace ends the rule, as these rules do not nest. The added 1 keeps the
    // brace: a start of 10 and an end of 40 give 31 characters.
    const qsizetype end = sheet.indexOf(QLatin1Char('}'), start);
    return sheet.mid(start, end - start + 1);
}

// Puts back the three process-wide settings these tests change, the trace switch, the colour
// scheme and the text size, so that each test starts from the same state whatever ran before it.
class MainWindowTheme : public ::testing::Test {
protected:
    ~MainWindowTheme() override {
        set_theme_apply_trace_enabled_for_testing(false);
        ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false);
        set_ui_text_size_percent(100);
    }
};

TEST_F(MainWindowTheme, SheetScalesWithTheToolPaletteFactor) {
    // A tool palette factor and the pixel sizes the sheet must contain for it.
    struct Case {
        double factor;
        int button_width;
        int button_height;
        int well;
    };
    // The button sizes follow the factor and are rounded: 31 times 0.75 is 23.25 and gives 23, 31
    // times 1.5 is 46.5 and gives 47. The well does not simply scale: 22 would become 16.5 and 33,
    // but 18 and 30 are expected.
    for (const Case c : {Case{1.0, 31, 24, 22}, Case{0.75, 23, 18, 18}, Case{1.5, 47, 36, 30}}) {
        const QString sheet = main_window_style_sheet(c.factor);
        EXPECT_TRUE(rule(sheet, QStringLiteral("QToolBar#toolPalette QToolButton"))
                        .contains(QStringLiteral("min-width: %1px; max-width: %1px; min-height: %2px; max-height: %2px;")
                                      .arg(c.button_width)
                                      .arg(c.button_height)))
            << c.factor;
        EXPECT_TRUE(rule(sheet, QStringLiteral("QPushButton#foregroundColorButton, QPushButton#backgroundColorButton"))
                        .contains(QStringLiteral("min-width: %1px; max-width: %1px;").arg(c.well)))
            << c.factor;
        EXPECT_FALSE(sheet.contains(QLatin1Char('@'))) << c.factor;
    }
    const QString sheet = main_window_style_sheet(0.75);
    // The sizes of one footer icon token at factor 0.75. The height lies between the two widths,
    // as 26 does between 23 and 29.
    struct Footer {
        const char* token;
        int min_width;
        int max_width;
        int height;
    };
    for (const Footer f : {Footer{"smallest", 23, 29, 26}, Footer{"small", 26, 33, 30}, Footer{"bigger", 38, 48, 43},
                           Footer{"biggest", 45, 57, 51}}) {
        const QString selector = QStringLiteral("QPushButton[layerActionButton=\"true\"][layerFooterIconSize=\"%1\"], "
                                                "QToolButton[layerActionButton=\"true\"][layerFooterIconSize=\"%1\"]")
                                     .arg(QLatin1String(f.token));
        // The complete rule is compared, including line breaks and indentation, so an added
        // declaration or a changed layout fails here, unlike in the contains checks above.
        EXPECT_EQ(rule(sheet, selector),
                  selector + QStringLiteral(" {\n    min-width: %1px;\n    max-width: %2px;\n    min-height: %3px;\n"
                                            "    max-height: %3px;\n}")
                                 .arg(f.min_width)
                                 .arg(f.max_width)
                                 .arg(f.height));
    }
    // The normal size must have no rule of its own.
    EXPECT_FALSE(sheet.contains(QStringLiteral("[layerFooterIconSize=\"normal\"]")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("url(:/velmor/icons/checkmark.svg)")));
}

TEST_F(MainWindowTheme, EqualInputsReturnTheCachedTextAndTextSizeRebuilds) {
    const QString first = main_window_style_sheet(1.0);
    const QString again = main_window_style_sheet(1.0);
    // QString shares its buffer between copies, so equal addresses prove that the cached text came
    // back, while comparing the text would also accept a rebuilt copy.
    EXPECT_EQ(first.constData(), again.constData());
    set_ui_text_size_percent(125);
    const QString larger = main_window_style_sheet(1.0);
    // The first string is still held, so its buffer cannot have been freed and reused. A different
    // address therefore means a new text.
    EXPECT_NE(larger.constData(), first.constData());
    // 10 px at 125 percent is 12.5 and is rounded to 13. The text fetched earlier keeps its 10 px.
    EXPECT_TRUE(rule(larger, QStringLiteral("QLabel#layerRowDetails")).contains(QStringLiteral("font-size: 13px;")));
    EXPECT_TRUE(rule(first, QStringLiteral("QLabel#layerRowDetails")).contains(QStringLiteral("font-size: 10px;")));
}

TEST_F(MainWindowTheme, APersonSwitchesSchemesAndACustomThemeAtTheWindow) {
    QTemporaryDir themes;
    {
        QFile file(QDir(themes.path()).filePath(QStringLiteral("mine.velmortheme")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file writes alpha last, so "#abcdef80" is the colour #abcdef with alpha 80. QColor's
        // own eight-digit form has alpha first.
        file.write(R"({"base":"light","name":"Mine","roles":{"title_bar_bg":"#123456","window_bg":"#abcdef80"}})");
    }
    // A named variable keeps the bytes alive for as long as the environment entry may point to
    // them.
    const QByteArray themes_dir = themes.path().toUtf8();
    const test::ScopedEnv env("VELMOR_THEMES_DIR", themes_dir.constData());
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    ThemeManager& manager = ThemeManager::instance();
    QMenuBar* menu_bar = window.menuBar();
    // Style sheet colours reach a widget's palette when it is polished, so the palette is read
    // only after forcing that.
    const auto menu_bar_colour = [&] {
        menu_bar->ensurePolished();
        return menu_bar->palette().color(QPalette::Window);
    };

    // The window's own icon factor is used, so the comparison does not depend on which tool
    // palette size is in effect.
    EXPECT_EQ(window.styleSheet(), main_window_style_sheet(window.toolbar_icon_factor()));
    EXPECT_TRUE(window.styleSheet().contains(dark_palette().title_bar_bg.name()));
    EXPECT_EQ(menu_bar_colour(), dark_palette().title_bar_bg);

    manager.set_preference(ColorSchemePreference::Light, true);
    EXPECT_EQ(window.styleSheet(), main_window_style_sheet(window.toolbar_icon_factor()));
    EXPECT_TRUE(rule(window.styleSheet(), QStringLiteral("QMenuBar"))
                    .contains(QStringLiteral("background-color: %1;").arg(light_palette().title_bar_bg.name())));
    EXPECT_TRUE(window.styleSheet().contains(QStringLiteral("url(:/velmor/icons/checkmark.svg)")));
    // The corner image has a variant for the light scheme, whereas the checkmark keeps its path.
    EXPECT_TRUE(window.styleSheet().contains(QStringLiteral("url(:/velmor/icons/light/tool-flyout-corner.svg)")));
    EXPECT_EQ(menu_bar_colour(), light_palette().title_bar_bg);
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/colorScheme")).toString(), QStringLiteral("light"));

    // A theme file's id is its file name with the ending, looked up in the folder set above.
    const ThemeLoadResult mine = load_theme_by_id(QStringLiteral("mine.velmortheme"));
    ASSERT_TRUE(mine.theme.has_value()) << mine.error.toStdString();
    manager.set_custom_theme(QStringLiteral("mine.velmortheme"), *mine.theme, true);
    EXPECT_EQ(menu_bar_colour(), QColor(0x12, 0x34, 0x56));
    // Alpha is never written into the sheet.
    EXPECT_TRUE(rule(window.styleSheet(), QStringLiteral("QMainWindow, QMenuBar, QMenu, QWidget"))
                    .contains(QStringLiteral("background-color: #abcdef;")));
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/customThemeId")).toString(),
              QStringLiteral("mine.velmortheme"));

    // Choosing a scheme must also drop the custom theme and its stored id. System resolves to dark
    // here.
    manager.set_preference(ColorSchemePreference::System, true);
    EXPECT_EQ(menu_bar_colour(), dark_palette().title_bar_bg);
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/colorScheme")).toString(), QStringLiteral("system"));
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/customThemeId")).toString(), QString());
}

TEST_F(MainWindowTheme, StoredChoicesStyleTheWindowAtStartUp) {
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("preferences/colorScheme"), QStringLiteral("light"));
        settings.setValue(QStringLiteral("preferences/customThemeId"), QStringLiteral("bundled:nord.velmortheme"));
    });
    // The window already exists at this point, so the loaded choice has to restyle it.
    ThemeManager::instance().load_saved_preference();
    const ThemeLoadResult nord = load_theme_by_id(QStringLiteral("bundled:nord.velmortheme"));
    ASSERT_TRUE(nord.theme.has_value());
    EXPECT_TRUE(harness.window().styleSheet().contains(nord.theme->palette.title_bar_bg.name()));
    // The custom theme supplies the colours, but the manager still reports the stored scheme
    // beneath it.
    EXPECT_EQ(ThemeManager::instance().preference(), ColorSchemePreference::Light);
}

TEST_F(MainWindowTheme, SchemeSwitchIsTracedOnStandardError) {
    test::WindowHarness harness;
    // Enabled only after the window was built, so that the switch below is what gets traced.
    set_theme_apply_trace_enabled_for_testing(true);
    test::StderrCapture capture;
    ThemeManager::instance().set_preference(ColorSchemePreference::Light, false);
    // The last two lines report what happens after the switch has returned, so the event loop has
    // to run for a moment before the capture is read.
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    const QString text = capture.text();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // One head line, nine phases, the events during the switch, the idle line and the events after
    // it make 13, at indexes 0 to 12. Text after the last line break adds another element, hence
    // no exact count.
    ASSERT_GE(lines.size(), 13) << text.toStdString();
    const QRegularExpression head(QStringLiteral(
        R"(^\[theme-trace\] built-in scheme: \d+\.\d ms \(platform offscreen, style fusion, Qt scheme 0\)$)"));
    EXPECT_TRUE(head.match(lines[0]).hasMatch()) << lines[0].toStdString();
    // The manager's phases, the window's six, then the rest.
    const char* const phases[] = {"Qt color scheme", "palette", "signal handlers before the window",
                                  "window stylesheet", "themed child stylesheets", "other top-level windows",
                                  "thumbnails and panels", "canvas repaint requests", "rest"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(lines[i + 1].startsWith(QStringLiteral("  %1 ").arg(QLatin1String(phases[i]))))
            << lines[i + 1].toStdString();
    }
    EXPECT_TRUE(lines[10].startsWith(QStringLiteral("  events during apply: Polish "))) << lines[10].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\[theme-trace\] back to idle after \d+\.\d ms$)"))
                    .match(lines[11])
                    .hasMatch())
        << lines[11].toStdString();
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("  events after apply: Polish "))) << lines[12].toStdString();
}

TEST_F(MainWindowTheme, TheSystemSchemeComesFromTheDesktopPortal) {
    // In the portal's color-scheme setting 2 stands for light and 1 for dark. The portal has to
    // run before the window and the manager ask for the value.
    test::FakeDesktopPortal portal(2);
    ASSERT_TRUE(portal.ready()) << "dbus-daemon did not start";
    test::WindowHarness harness;
    ThemeManager::instance().load_saved_preference();
    QMenuBar* menu_bar = harness.window().menuBar();
    menu_bar->ensurePolished();
    EXPECT_EQ(menu_bar->palette().color(QPalette::Window), light_palette().title_bar_bg);

    ASSERT_TRUE(portal.change_color_scheme(1));
    // The change arrives over D-Bus, so it is waited for, up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return active_color_scheme() == ColorScheme::Dark; }, 5000));
    EXPECT_TRUE(harness.window().styleSheet().contains(dark_palette().title_bar_bg.name()));
    // The sheet has changed since the last polish, so the palette needs another one.
    menu_bar->ensurePolished();
    EXPECT_EQ(menu_bar->palette().color(QPalette::Window), dark_palette().title_bar_bg);
}

}  // namespace
}  // namespace velmor::ui
