// Tool cursors and panel and dialog backgrounds a theme sets, from its
// theme.json and from its scripts, on real packages written to disk: what is
// refused, the opacity steps of the cached pictures, the style rules, and the
// dialog filter that puts the dialog background behind every dialog shown.

#include "scripting/theme_script_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <memory>

#include "support/qt_print.h"
#include "support/theme_package_fixture.h"
#include "ui/canvas/theme_tool_cursor.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_script_service.h"
#include "ui/shell/theme_script_trust.h"

namespace velmor::ui {
namespace {

// Writes small theme packages into a temporary folder, loads them and hands them to the script
// host, then checks which tool cursors and backgrounds result. The fixture takes the host when it
// is built and deletes it in TearDown, so cursors, backgrounds and revisions do not pass from one
// test to the next. Data runs from package() through theme_changed() or set_panel_background()
// into the host, and is read back from the host or through the free theme_ functions that widgets
// use. Change notices arrive through the event loop, so settle() has to run before a notice
// counter is compared.
class ThemeLookTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. The host reference is
    // bound before this point, because members are initialised ahead of SetUp.
    void SetUp() override {
        ASSERT_TRUE(settings.isValid());
        ASSERT_TRUE(packages.isValid());
        set_app_settings_root(settings.path());
        // The connections have no context object, so they last as long as the host. TearDown
        // deletes the host while the fixture is still alive, which keeps the captured this valid.
        QObject::connect(&host, &ThemeScriptService::cursors_changed, [this] { ++cursor_notices; });
        QObject::connect(&host, &ThemeScriptService::panel_backgrounds_changed, [this] { ++panel_notices; });
    }
    void TearDown() override {
        // After this line the host member refers to a dead object, so nothing later in the
        // teardown may use it. The settings root is reset last, once the events left by the
        // deletion have run.
        delete &host;
        settle();
        set_app_settings_root(QString());
    }

    // A package folder with theme.json (plus the extra members), pictures and
    // the main script; loaded.
    std::shared_ptr<const ThemeAssets> package(const QString& name, const QJsonObject& extra,
                                               const QByteArray& main_js = {}) {
        const QDir root(packages.filePath(name));
        QJsonObject manifest = QJsonDocument::fromJson(test::kMinimalThemeJson).object();
        manifest.insert(QStringLiteral("name"), name);
        // Inserting a key that exists replaces its value, so a test can override a member of the
        // minimal manifest, even the name set just above.
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            manifest.insert(it.key(), it.value());
        }
        // The picture sizes are chosen for the cursor tests: 32x32 and 128x16 are accepted as
        // cursors, 200x200 is refused. As a panel background the 200x200 picture is accepted.
        test::write_package_file(root, QStringLiteral("theme.json"), QJsonDocument(manifest).toJson());
        test::write_package_file(root, QStringLiteral("images/cursor32.png"), test::png_bytes(32, 32));
        test::write_package_file(root, QStringLiteral("images/cursor200.png"), test::png_bytes(200, 200));
        test::write_package_file(root, QStringLiteral("images/cursor128.png"), test::png_bytes(128, 16));
        test::write_package_file(root, QStringLiteral("images/panel.png"),
                                 test::png_bytes(8, 8, QColor(200, 100, 40)));
        // With an empty script no scripts folder is written, so the package has nothing to ask
        // trust for.
        if (!main_js.isEmpty()) {
            test::write_package_file(root, QStringLiteral("scripts/main.js"), main_js);
        }
        // EXPECT is used for the result because ASSERT needs a function returning void. A failed
        // load is therefore reported and returned as nullptr, and the test goes on with it.
        const ThemeLoadResult result = load_theme_package_directory(root.absolutePath(), ThemePackageLimits{});
        EXPECT_TRUE(result.theme.has_value()) << result.error.toStdString();
        return result.theme ? result.theme->assets : nullptr;
    }

    // The cached background picture behind the panel, read back from its file.
    [[nodiscard]] QImage background_picture(const QString& panel) const {
        // The stored url is ready for a style sheet and may be wrapped in double quotes. They are
        // cut off here, since QImage needs the bare file path. A panel without a background ends
        // as a null image.
        QString url = host.panel_backgrounds().value(panel).url;
        if (url.startsWith(QLatin1Char('"'))) {
            url = url.mid(1, url.size() - 2);
        }
        return QImage(url);
    }

    // Several rounds, so that events posted by a handler in one round are also delivered before
    // the test goes on.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir settings;
    QTemporaryDir packages;
    ThemeScriptHost& host = ThemeScriptHost::instance();
    int cursor_notices = 0;
    int panel_notices = 0;
};

// A plain TEST, because the fixture would create a host. The last check repeats the first to show
// that asking for cursors and sheets does not create one either.
TEST(ThemeLookWithoutHost, NoHostMeansNoCursorAndNoBackgrounds) {
    ASSERT_EQ(ThemeScriptService::existing(), nullptr);
    EXPECT_FALSE(theme_tool_cursor(CanvasTool::Brush).has_value());
    EXPECT_TRUE(theme_panel_background_stylesheet().isEmpty());
    EXPECT_TRUE(theme_dialog_background_stylesheet().isEmpty());
    EXPECT_EQ(theme_panel_background_revision(), 0);
    EXPECT_EQ(ThemeScriptService::existing(), nullptr);
}

TEST(ThemeLookWithoutHost, ToolNamesAreTheCommandIdsWithoutTheirPrefix) {
    EXPECT_EQ(theme_tool_id(CanvasTool::Brush), QStringLiteral("brush"));
    EXPECT_EQ(theme_tool_id(CanvasTool::SelectionBrush), QStringLiteral("selection_brush"));
    EXPECT_EQ(theme_tool_id(CanvasTool::Move), QStringLiteral("move"));
    EXPECT_EQ(theme_tool_id(static_cast<CanvasTool>(999)), QStringLiteral("unknown"));
}

// Each entry is judged by itself, so a refused one does not take the others with it. Refused are a
// name with a capital, a picture that is too large, an entry that is not an object, and a path
// leaving the package.
TEST_F(ThemeLookTest, DeclaredCursorsHoldTheirBoundsEvenWithoutTrustedScripts) {
    const QJsonObject cursors = QJsonDocument::fromJson(R"({
        "Brush": {"image": "images/cursor32.png"},
        "no_such_tool": {"image": "images/cursor32.png"},
        "eraser": {"image": "images/cursor200.png"},
        "brush": {"image": "images/cursor32.png", "hotX": 40, "hotY": -3},
        "crop": {"image": "images/cursor128.png", "hotX": "5", "hotY": 7},
        "move": "images/cursor32.png",
        "marquee": {"image": "../outside.png"}
    })").object();
    // Scripts present but never allowed: the declared cursors apply all the same.
    host.theme_changed(QStringLiteral("pointer"),
                       package(QStringLiteral("pointer"), {{QStringLiteral("cursors"), cursors}}, "var x = 1;"));
    EXPECT_TRUE(host.trust_pending());
    EXPECT_FALSE(host.running());

    EXPECT_FALSE(host.tool_cursor(QStringLiteral("Brush")).has_value());
    // The name is not compared with the tools that exist, so an unknown lower-case name is kept.
    // It has no effect as long as no tool asks for it.
    EXPECT_TRUE(host.tool_cursor(QStringLiteral("no_such_tool")).has_value());
    EXPECT_FALSE(host.tool_cursor(QStringLiteral("eraser")).has_value());
    EXPECT_FALSE(host.tool_cursor(QStringLiteral("move")).has_value());
    EXPECT_FALSE(host.tool_cursor(QStringLiteral("marquee")).has_value());
    const std::optional<QCursor> brush = theme_tool_cursor(CanvasTool::Brush);
    ASSERT_TRUE(brush.has_value());
    EXPECT_EQ(brush->pixmap().size(), QSize(32, 32));
    // The hot spot is pulled inside the picture: in a 32x32 picture the columns run from 0 to 31,
    // so hotX 40 becomes 31 and hotY -3 becomes 0.
    EXPECT_EQ(brush->hotSpot(), QPoint(31, 0));
    const std::optional<QCursor> crop = theme_tool_cursor(CanvasTool::Crop);
    ASSERT_TRUE(crop.has_value());
    EXPECT_EQ(crop->pixmap().size(), QSize(128, 16));
    // hotX is the string "5", not a number, and so counts as 0 instead of being converted. hotY 7
    // lies within the 16 rows and stays.
    EXPECT_EQ(crop->hotSpot(), QPoint(0, 7));
    settle();
    // Three cursors were accepted from one theme, yet they are announced together.
    EXPECT_EQ(cursor_notices, 1);

    // A theme without cursors clears them, with one notice.
    host.theme_changed(QStringLiteral("plain"), package(QStringLiteral("plain"), {}));
    // Read before settle(): the cursor must be gone as soon as theme_changed() returns, while only
    // the notice comes later.
    EXPECT_FALSE(theme_tool_cursor(CanvasTool::Brush).has_value());
    settle();
    EXPECT_EQ(cursor_notices, 2);
}

TEST_F(ThemeLookTest, BackgroundOpacityComesInSteps) {
    host.theme_changed(QStringLiteral("faint"), package(QStringLiteral("faint"), {}));
    // Opacity goes to the nearest multiple of 0.05 and is held between 0.05 and 0.6. 0.07 is 1.4
    // steps and gives 0.05, 0.075 is 1.5 steps and rounds up to 0.10, 0.32 is 6.4 steps and gives
    // 0.30. Values that are not finite take the default 0.3, so infinity is not capped to 0.6.
    const struct {
        double given;
        double used;
    } cases[] = {
        {0.07, 0.05}, {0.075, 0.10}, {0.9, 0.6}, {0.0, 0.05}, {-2.0, 0.05}, {0.32, 0.30},
        {std::numeric_limits<double>::quiet_NaN(), 0.3}, {std::numeric_limits<double>::infinity(), 0.3},
    };
    // The same panel is set eight times in a row and each call must succeed: the limit of four
    // that scripts meet further down does not hold for direct calls on the host. The alpha
    // tolerance of 3 is below half a step, so a neighbouring step would fail.
    for (const auto& c : cases) {
        ASSERT_TRUE(host.set_panel_background(QStringLiteral("history"), QStringLiteral("images/panel.png"),
                                              QStringLiteral("tile"), c.given))
            << c.given;
        const QImage picture = background_picture(QStringLiteral("history"));
        ASSERT_FALSE(picture.isNull()) << c.given;
        EXPECT_EQ(picture.size(), QSize(8, 8));
        // The painter's opacity lands within a few levels; the steps are 12.75 apart.
        EXPECT_NEAR(picture.pixelColor(3, 3).alpha(), 255.0 * c.used, 3.0) << c.given;
        // Colour kept under the opacity (unpremultiplied reading, coarse at low alpha).
        EXPECT_NEAR(picture.pixelColor(3, 3).red(), 200, 12) << c.given;
    }
}

TEST_F(ThemeLookTest, PanelNamesAndModesAreCheckedAndRulesFollowTheMode) {
    host.theme_changed(QStringLiteral("panels"), package(QStringLiteral("panels"), {}));
    const QString image = QStringLiteral("images/panel.png");
    // The rows run in order on one host, so later rows build on earlier ones. Names and modes are
    // case-sensitive. An empty picture removes the background, but its mode must still be valid:
    // "Center" is refused and "center" accepted. The layers panel is set, cleared and set again,
    // and ends with the centred picture.
    const struct {
        const char* panel;
        const char* mode;
        const char* picture;
        bool accepted;
    } cases[] = {
        {"layers", "Tile", "images/panel.png", false},
        {"layers", "cover", "images/panel.png", false},
        {"layers", "", "images/panel.png", false},
        {"Layers", "tile", "images/panel.png", false},
        {"canvas", "tile", "images/panel.png", false},
        {"layers", "tile", "images/missing.png", false},
        {"layers", "tile", "images/cursor200.png", true},
        {"layers", "Center", "", false},
        {"layers", "center", "", true},
        {"layers", "center", "images/panel.png", true},
        {"tools", "stretch", "images/panel.png", true},
        {"color", "tile", "images/panel.png", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.set_panel_background(QString::fromLatin1(c.panel), QString::fromLatin1(c.picture),
                                            QString::fromLatin1(c.mode), 0.3),
                  c.accepted)
            << c.panel << " " << c.mode << " " << c.picture;
    }
    settle();
    // The mode picks the properties of a rule: tile repeats both ways, center draws once in the
    // middle, stretch uses border-image, which scales the picture to the widget. The panel name
    // picks the selector, and tools is a QToolBar where the other two are plain widgets.
    const QString sheet = theme_panel_background_stylesheet();
    const QString color_url = host.panel_backgrounds().value(QStringLiteral("color")).url;
    const QString layers_url = host.panel_backgrounds().value(QStringLiteral("layers")).url;
    const QString tools_url = host.panel_backgrounds().value(QStringLiteral("tools")).url;
    // Sorted by panel name: color, layers, tools.
    EXPECT_EQ(sheet, QStringLiteral("QWidget#colorPanel { background-image: url(%1); background-repeat: repeat-xy; }\n"
                                    "QWidget#layersPanel { background-image: url(%2); background-repeat: no-repeat; "
                                    "background-position: center; }\n"
                                    "QToolBar#toolPalette { border-image: url(%3) 0 0 0 0 stretch stretch; }\n")
                         .arg(color_url, layers_url, tools_url));
    // Only the background named "dialogs" feeds the dialog sheet, and none is set here.
    EXPECT_TRUE(theme_dialog_background_stylesheet().isEmpty());
    // Five of the calls above were accepted, but they all came before the event loop ran, so they
    // share one notice.
    EXPECT_EQ(panel_notices, 1);

    // The same background again changes nothing; a further panel counts once.
    const int revision = theme_panel_background_revision();
    // Picture, mode and opacity equal what color already has. The call still answers true, but the
    // revision must stay, or everything that watches it would restyle for nothing.
    ASSERT_TRUE(host.set_panel_background(QStringLiteral("color"), image, QStringLiteral("tile"), 0.3));
    settle();
    EXPECT_EQ(theme_panel_background_revision(), revision);
    ASSERT_TRUE(host.set_panel_background(QStringLiteral("info"), image, QStringLiteral("tile"), 0.3));
    settle();
    EXPECT_EQ(theme_panel_background_revision(), revision + 1);

    // A new theme clears them.
    host.theme_changed(QStringLiteral("none"), package(QStringLiteral("none"), {}));
    settle();
    EXPECT_TRUE(theme_panel_background_stylesheet().isEmpty());
    // Four panels lose their background at once, and the revision still moves by a single step.
    EXPECT_EQ(theme_panel_background_revision(), revision + 2);
}

TEST_F(ThemeLookTest, TheDialogBackgroundGoesBehindEveryDialogShownAndComesOffAgain) {
    const QJsonObject panels =
        QJsonDocument::fromJson(R"({"dialogs": {"image": "images/panel.png", "mode": "center", "opacity": 0.2}})")
            .object();
    host.theme_changed(QStringLiteral("dialogs"),
                       package(QStringLiteral("dialogs"), {{QStringLiteral("panelBackgrounds"), panels}}));
    settle();
    const QString url = host.panel_backgrounds().value(QStringLiteral("dialogs")).url;
    ASSERT_FALSE(url.isEmpty());
    const QString center = QStringLiteral(
        " { background-image: url(%1); background-repeat: no-repeat; background-position: center; }\n")
                               .arg(url);
    // The panel sheet carries one plain QDialog rule. The dialog sheet is a template instead: %1
    // stands for the selector of the dialog being shown, and a second rule covers the
    // dialogChromeContent widget.
    EXPECT_EQ(theme_panel_background_stylesheet(), QStringLiteral("QDialog") + center);
    EXPECT_EQ(theme_dialog_background_stylesheet(),
              QStringLiteral("\n%1") + center + QStringLiteral("QWidget#dialogChromeContent") + center);

    QDialog named;
    named.setObjectName(QStringLiteral("levelsDialog"));
    named.setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    named.show();
    // A dialog with an object name gets it in the selector, one without falls back to plain
    // QDialog. The piece goes after the dialog's own sheet, which is left as it was.
    const QString piece =
        QStringLiteral("\nQDialog#levelsDialog") + center + QStringLiteral("QWidget#dialogChromeContent") + center;
    EXPECT_EQ(named.styleSheet(), QStringLiteral("QLabel { color: red; }") + piece);
    named.hide();
    QDialog unnamed;
    unnamed.show();
    EXPECT_EQ(unnamed.styleSheet(), QStringLiteral("\nQDialog") + center + QStringLiteral("QWidget#dialogChromeContent") + center);
    unnamed.hide();

    // Shown again with its sheet untouched: the piece is not doubled.
    named.show();
    EXPECT_EQ(named.styleSheet(), QStringLiteral("QLabel { color: red; }") + piece);
    named.hide();

    // Its own sheet changed after the piece: the old piece stays, the new one follows.
    named.setStyleSheet(named.styleSheet() + QStringLiteral("QPushButton { color: blue; }"));
    named.show();
    // In a style sheet the later of two equally specific rules wins, so the repeated piece at the
    // end keeps the background in force.
    EXPECT_EQ(named.styleSheet(),
              QStringLiteral("QLabel { color: red; }") + piece + QStringLiteral("QPushButton { color: blue; }") + piece);
    named.hide();

    // Removed: the next show cuts its piece.
    ASSERT_TRUE(host.set_panel_background(QStringLiteral("dialogs"), QString(), QStringLiteral("tile"), 0.3));
    // An empty picture removes the background. The mode passed is tile although center was set,
    // which shows that it only has to be valid and need not match.
    settle();
    EXPECT_TRUE(theme_dialog_background_stylesheet().isEmpty());
    EXPECT_TRUE(theme_panel_background_stylesheet().isEmpty());
    unnamed.show();
    // This dialog had no sheet of its own, so nothing is left once the piece is cut.
    EXPECT_TRUE(unnamed.styleSheet().isEmpty());
    unnamed.hide();
}

TEST_F(ThemeLookTest, ScriptsSetCursorsAndBackgroundsWithinTheirRateLimitsAndTheyOutliveAStop) {
    auto assets = package(QStringLiteral("scripted"), {}, R"JS(
        var cursorAnswers = [];
        for (var i = 0; i < 9; ++i) cursorAnswers.push(velmor.theme.setToolCursor("brush", "images/cursor32.png", 4, 5));
        var panelAnswers = [];
        var names = ["layers", "history", "paths", "info", "color"];
        for (var j = 0; j < 5; ++j) panelAnswers.push(velmor.theme.setPanelBackground(names[j], "images/panel.png"));
    )JS");
    // Trust is stored before the theme is set and is tied to the digest of these scripts, so they
    // start at once without asking.
    store_theme_script_trust(QStringLiteral("scripted"), theme_scripts_digest(*assets), true);
    host.theme_changed(QStringLiteral("scripted"), assets);
    // Fatal, because the evaluations below need a live script engine.
    ASSERT_TRUE(host.running());
    // Nine calls in one run of the script: eight pass and the ninth is refused. Panel backgrounds
    // have a smaller allowance of their own, four, so the fifth name, color, gets false.
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("cursorAnswers.join()")),
              QStringLiteral("true,true,true,true,true,true,true,true,false"));
    EXPECT_EQ(host.evaluate_for_testing(QStringLiteral("panelAnswers.join()")),
              QStringLiteral("true,true,true,true,false"));
    // Defaults of the prelude: tile mode and opacity 0.3.
    EXPECT_EQ(host.panel_backgrounds().value(QStringLiteral("layers")).mode, QStringLiteral("tile"));
    EXPECT_NEAR(background_picture(QStringLiteral("layers")).pixelColor(0, 0).alpha(), 0.3 * 255, 3.0);
    const std::optional<QCursor> brush = theme_tool_cursor(CanvasTool::Brush);
    ASSERT_TRUE(brush.has_value());
    EXPECT_EQ(brush->hotSpot(), QPoint(4, 5));

    // Stopping ends the scripts but not what they have set: the cursor and the four accepted
    // backgrounds stay.
    host.stop(QStringLiteral("stopped by the test"));
    EXPECT_FALSE(host.running());
    EXPECT_TRUE(theme_tool_cursor(CanvasTool::Brush).has_value());
    EXPECT_EQ(host.panel_backgrounds().size(), 4);
}

TEST_F(ThemeLookTest, ThePreludeTurnsOddArgumentsIntoTheBridgesDefaults) {
    auto assets = package(QStringLiteral("odd"), {}, "var ready = true;");
    store_theme_script_trust(QStringLiteral("odd"), theme_scripts_digest(*assets), true);
    host.theme_changed(QStringLiteral("odd"), assets);
    ASSERT_TRUE(host.running());
    // The host itself refuses an empty mode, yet the first row succeeds, so the prelude must have
    // replaced it. A wrong mode that is not empty, such as 'Tile', is passed on and refused. The
    // rows depend on their order: the third removes the cursor set by the second, the fourth the
    // background set by the first.
    const struct {
        const char* source;
        const char* answer;
    } cases[] = {
        {"velmor.theme.setPanelBackground('paths', 'images/panel.png', '', 0.5)", "true"},
        {"velmor.theme.setToolCursor('crop', 'images/cursor32.png', 'x', null)", "true"},
        {"velmor.theme.setToolCursor('crop')", "true"},
        {"velmor.theme.setPanelBackground('paths', null, 'center')", "true"},
        {"velmor.theme.setPanelBackground('paths', 'images/panel.png', 'Tile')", "false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host.evaluate_for_testing(QString::fromLatin1(c.source)), QString::fromLatin1(c.answer)) << c.source;
        // The hot spot has to be read inside the loop, as the next row removes the crop cursor.
        // Both 'x' and null end as 0.
        if (QLatin1String(c.source).contains(QLatin1String("'x', null"))) {
            const std::optional<QCursor> crop = host.tool_cursor(QStringLiteral("crop"));
            ASSERT_TRUE(crop.has_value());
            EXPECT_EQ(crop->hotSpot(), QPoint(0, 0));
        }
    }
    EXPECT_FALSE(host.tool_cursor(QStringLiteral("crop")).has_value());
    // Also shows that the refused last row left no background behind.
    EXPECT_FALSE(host.panel_backgrounds().contains(QStringLiteral("paths")));
}

}  // namespace
}  // namespace velmor::ui
