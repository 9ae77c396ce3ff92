// The Colors and Themes page through the real window: File > Preferences,
// rows clicked with QTest, OK and Cancel, the file buttons answered like a
// person would, and the preferences file and the themes folder read back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/scoped_env.h"
#include "support/theme_package_fixture.h"
#include "support/window_harness.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_file.h"
#include "ui/shell/theme_effects_overlay.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_package.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/theme_preview.h"
#include "ui/shell/theme_script_trust.h"
#include "ui/window/themes/preferences_themes_page.h"

namespace velmor::test {
namespace {

using ui::ColorScheme;
using ui::ColorSchemePreference;
using ui::ThemeManager;
using Answer = std::function<void(QWidget&)>;

// The object name by which the answerer recognises the dialog.
constexpr const char* kDialog = "velmorPreferencesDialog";
// The displayed name comes from this text, not from the file, so every file written with it is
// listed as "Night". Its window colour is 16, 32, 48.
const QString kNight = QStringLiteral(R"({"format":1,"name":"Night","base":"dark","roles":{"window_bg":"#102030"}})");

// A themes folder of the test's own, the manager back on Dark afterwards and
// no desktop opened.
class ThemesPage : public ::testing::Test {
protected:
    // The folder, its path bytes and the environment entry are set up in declaration order, as
    // each needs the one before.
    ThemesPage() : themes_dir_(themes_.path().toUtf8()), env_("VELMOR_THEMES_DIR", themes_dir_.constData()) {
        // Stands in for the desktop: it records each address and returns whatever the test has
        // chosen, so a failed opening can be tried too.
        ui::set_theme_page_url_opener_for_testing([this](const QUrl& url) {
            opened_.append(url);
            return open_answer_;
        });
    }
    ~ThemesPage() override {
        // The installed opener captures this fixture, so it must be removed before the fixture is
        // gone.
        ui::set_theme_page_url_opener_for_testing({});
        ThemeManager::instance().set_preference(ColorSchemePreference::Dark, false);
    }

    // The path below the themes folder becomes the theme's id, and its row id is that with
    // "custom:" in front.
    void write_theme(const QString& file, const QByteArray& json) {
        write_package_file(QDir(themes_.path()), file, json);
    }
    // Without a name this is the themes folder itself.
    [[nodiscard]] QString themes_path(const QString& name = QString()) const {
        return name.isEmpty() ? themes_.path() : QDir(themes_.path()).filePath(name);
    }

    QTemporaryDir themes_;
    QByteArray themes_dir_;
    ScopedEnv env_;
    QList<QUrl> opened_;
    // What the opener returns. A test sets it to false to make the page believe that nothing could
    // be opened.
    bool open_answer_ = true;
};

// Looked up by object name on each call, so the helpers below need nothing but the dialog.
QListWidget& theme_list(QWidget& dialog) {
    return dialog_child<QListWidget>(dialog, "preferencesThemeList");
}

// Finds the page by the key stored in its row, so the order and the titles of the pages do not
// matter. A failed assertion leaves only this helper, and the calling test goes on.
void show_themes_page(QWidget& dialog) {
    auto& pages = dialog_child<QListWidget>(dialog, "preferencesPageList");
    for (int row = 0; row < pages.count(); ++row) {
        if (pages.item(row)->data(Qt::UserRole).toString() == QLatin1String("themes")) {
            pages.setCurrentRow(row);
        }
    }
    // Opened on the page, the list fills once the loading note was painted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme_list(dialog).count() > 0; }, 5000));
}

// Returns null when no row has that id. The item belongs to the list and does not survive a
// refill, so call this again after an import, a deletion or a reload instead of keeping the
// pointer.
QListWidgetItem* row_of(QWidget& dialog, const QString& row_id) {
    QListWidget& list = theme_list(dialog);
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->data(ui::kThemeRowIdRole).toString() == row_id) {
            return list.item(row);
        }
    }
    return nullptr;
}

// A person's click on the row.
void click_row(QWidget& dialog, const QString& row_id) {
    QListWidget& list = theme_list(dialog);
    QListWidgetItem* item = row_of(dialog, row_id);
    ASSERT_NE(item, nullptr) << row_id.toStdString();
    // A row outside the visible part has its rectangle outside the viewport, where the click would
    // miss it, so it is scrolled into view first.
    list.scrollToItem(item);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
}

// Without a current row this is an empty text, which equals no row id, so a comparison fails
// instead of crashing.
QString current_row(QWidget& dialog) {
    QListWidgetItem* item = theme_list(dialog).currentItem();
    return item != nullptr ? item->data(ui::kThemeRowIdRole).toString() : QString();
}

// The button is found by its standard role, so its label does not matter.
void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    dialog_child<QDialogButtonBox>(dialog, "preferencesButtonBox").button(which)->click();
}

// Sends a real mouse click, which a disabled button ignores. The tests read the outcome on the
// next line, so a dialog opened by the click must have been answered before this returns.
void click_button(QWidget& dialog, const char* name) {
    QTest::mouseClick(&dialog_child<QPushButton>(dialog, name), Qt::LeftButton);
}

QString label_text(QWidget& dialog, const char* name) {
    return dialog_child<QLabel>(dialog, name).text();
}

// Opens File > Preferences, runs the answer on the dialog, waits for it to close.
// The caller's answerer, when given, answers the boxes the page opens meanwhile.
void with_preferences(WindowHarness& harness, const Answer& answer, DialogAnswerer* /*answers*/ = nullptr) {
    DialogAnswerer own;
    bool answered = false;
    // The answer runs while trigger below has the dialog open, so capturing the locals by
    // reference is fine: they outlive the dialog.
    own.expect(QLatin1String(kDialog), [&](QWidget& dialog) {
        answered = true;
        // Qt does not support exceptions passing through its event handling. One thrown by the
        // answer is stopped here and the dialog cancelled, since trigger would otherwise wait for
        // a dialog that nobody closes.
        try {
            answer(dialog);
        } catch (const std::exception&) {
            press(dialog, QDialogButtonBox::Cancel);
        }
    });
    harness.trigger(QStringLiteral("file.preferences"));
    // If the dialog never opened, none of the checks inside the answer ran. This keeps such a test
    // from passing.
    EXPECT_TRUE(answered);
}

// The section headers are rows of the list too, so their titles are included.
QStringList row_titles(QWidget& dialog) {
    QStringList titles;
    QListWidget& list = theme_list(dialog);
    for (int row = 0; row < list.count(); ++row) {
        titles.append(list.item(row)->text());
    }
    return titles;
}

TEST_F(ThemesPage, OkWithoutThePageStoresOnlyTheSwitchesAndCancelNothing) {
    WindowHarness harness;
    with_preferences(harness, [](QWidget& dialog) { press(dialog, QDialogButtonBox::Cancel); });
    for (const char* key : {"preferences/colorScheme", "preferences/customThemeId", "preferences/playThemeSounds",
                            "preferences/playThemeEffects"}) {
        // isValid is false only for a key that is absent, so this also catches a default value
        // written without need.
        EXPECT_FALSE(harness.setting(QLatin1String(key)).isValid()) << key;
    }
    // The themes page was never shown, so OK must leave the scheme and the custom theme alone. The
    // two sound and effect switches are written all the same, with their default of true.
    with_preferences(harness, [](QWidget& dialog) { press(dialog, QDialogButtonBox::Ok); });
    EXPECT_FALSE(harness.setting(QStringLiteral("preferences/colorScheme")).isValid());
    EXPECT_FALSE(harness.setting(QStringLiteral("preferences/customThemeId")).isValid());
    EXPECT_TRUE(harness.setting(QStringLiteral("preferences/playThemeSounds")).toBool());
    EXPECT_TRUE(harness.setting(QStringLiteral("preferences/playThemeEffects")).toBool());
    EXPECT_EQ(ui::active_color_scheme(), ColorScheme::Dark);
}

TEST_F(ThemesPage, ListsSchemesAndIncludedThemesAndYourThemesOnlyWhenThereAreAny) {
    WindowHarness harness;
    // Makes "Follow system" the row that must be current when the page opens.
    ThemeManager::instance().set_preference(ColorSchemePreference::System, false);
    QStringList titles;
    QList<bool> headers;
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        titles = row_titles(dialog);
        QListWidget& list = theme_list(dialog);
        for (int row = 0; row < list.count(); ++row) {
            // A row without this role gives false, so ordinary rows need not set it.
            headers.append(list.item(row)->data(ui::kThemeRowHeaderRole).toBool());
            if (headers.back()) {
                // Without flags a header can be neither selected nor clicked.
                EXPECT_EQ(list.item(row)->flags(), Qt::NoItemFlags);
            }
        }
        EXPECT_EQ(row_of(dialog, QStringLiteral("dark"))->data(ui::kThemeRowSubtitleRole).toString(),
                  QStringLiteral("Built into Velmor"));
        // The subtitle's parts are joined by a middle dot. The bundled theme has one part, or two
        // when a note about the version it needs is added, so the test holds in either case.
        EXPECT_EQ(row_of(dialog, QStringLiteral("custom:bundled:nord.velmortheme"))
                      ->data(ui::kThemeRowSubtitleRole)
                      .toString()
                      .split(QStringLiteral(" \u00B7 "))
                      .size(),
                  row_of(dialog, QStringLiteral("custom:bundled:nord.velmortheme"))
                          ->data(ui::kThemeRowSubtitleRole)
                          .toString()
                          .contains(QStringLiteral("Needs Velmor"))
                      ? 2
                      : 1);
        // The stored preference is the system's setting, so its row is current.
        EXPECT_EQ(current_row(dialog), QStringLiteral("system"));
        press(dialog, QDialogButtonBox::Cancel);
    });
    // The first five rows are a header, the three schemes and the second header. This is an
    // assertion because the slice below needs them.
    ASSERT_GE(titles.size(), 5 + ui::bundled_theme_file_names().size());
    EXPECT_EQ(titles.mid(0, 5), (QStringList{QStringLiteral("Dark and Light"), QStringLiteral("Follow system"),
                                             QStringLiteral("Dark"), QStringLiteral("Light"),
                                             QStringLiteral("Included themes")}));
    // The exact total shows that there is nothing after the included themes.
    EXPECT_EQ(titles.size(), 5 + ui::bundled_theme_file_names().size());
    EXPECT_FALSE(titles.contains(QStringLiteral("Your themes")));
    // Only "Dark and Light" and "Included themes" are headers while the themes folder is empty.
    EXPECT_EQ(headers.count(true), 2);

    // The same window stays open, so the page has to read the folder again the next time it is
    // shown.
    write_theme(QStringLiteral("Night.velmortheme"), kNight.toUtf8());
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        titles = row_titles(dialog);
        QListWidgetItem* night = row_of(dialog, QStringLiteral("custom:Night.velmortheme"));
        ASSERT_NE(night, nullptr);
        EXPECT_EQ(night->text(), QStringLiteral("Night"));
        // The file gives no version, author or needed version, so the subtitle falls back to the
        // kind of theme.
        EXPECT_EQ(night->data(ui::kThemeRowSubtitleRole).toString(), QStringLiteral("Theme file"));
        EXPECT_EQ(night->toolTip(), QStringLiteral("Night.velmortheme"));
        press(dialog, QDialogButtonBox::Cancel);
    });
    // Night is the last row, so its section header is the one before it.
    EXPECT_EQ(titles.at(titles.size() - 2), QStringLiteral("Your themes"));
}

TEST_F(ThemesPage, CancelAfterBrowsingRestoresTheThemeFromBeforeAndStoresNothing) {
    write_theme(QStringLiteral("Night.velmortheme"), kNight.toUtf8());
    WindowHarness harness;
    const ui::ThemeLoadResult night = ui::load_theme_by_id(QStringLiteral("Night.velmortheme"));
    ASSERT_TRUE(night.theme.has_value());
    // Made active without being stored, so the preferences file has no custom theme id and Cancel
    // has to restore the theme from the manager's state.
    ThemeManager::instance().set_custom_theme(QStringLiteral("Night.velmortheme"), *night.theme, false);
    const auto theme_keys = [&] {
        QStringList values;
        for (const char* key : {"preferences/colorScheme", "preferences/customThemeId", "preferences/playThemeSounds",
                                "preferences/playThemeEffects", "themeScripts/trust"}) {
            values.append(harness.setting(QLatin1String(key)).toString());
        }
        return values;
    };
    const QStringList before = theme_keys();
    // Taken while the dialog is open, because Cancel takes the browsed theme away again.
    QColor live;
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        EXPECT_EQ(current_row(dialog), QStringLiteral("custom:Night.velmortheme"));
        click_row(dialog, QStringLiteral("light"));
        live = ui::theme().window_bg;
        // Clicking a row applies it at once, and a built-in scheme clears the custom theme.
        EXPECT_FALSE(ThemeManager::instance().active_custom_theme_id().has_value());
        EXPECT_EQ(label_text(dialog, "preferencesThemeName"), QStringLiteral("Light"));
        EXPECT_EQ(label_text(dialog, "preferencesThemeMeta"), QStringLiteral("Built into Velmor"));
        // A built-in scheme has no file that could be deleted.
        EXPECT_FALSE(dialog_child<QPushButton>(dialog, "preferencesDeleteThemeButton").isEnabled());
        press(dialog, QDialogButtonBox::Cancel);
    });
    // Naming the scheme asks for its built-in palette, whichever theme is active.
    EXPECT_EQ(live, ui::theme(ColorScheme::Light).window_bg);
    EXPECT_EQ(ThemeManager::instance().active_custom_theme_id(), QStringLiteral("Night.velmortheme"));
    EXPECT_EQ(ui::theme().window_bg, QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(theme_keys(), before);

    // OK keeps and stores the row chosen.
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        click_row(dialog, QStringLiteral("light"));
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/colorScheme")).toString(), QStringLiteral("light"));
    // A removed key and an empty value both read back as an empty text, so either is accepted.
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/customThemeId")).toString(), QString());
    EXPECT_EQ(ui::active_color_scheme(), ColorScheme::Light);
    EXPECT_FALSE(ThemeManager::instance().active_custom_theme_id().has_value());
}

TEST_F(ThemesPage, AnActiveThemeThatIsGoneSelectsFollowSystemWithoutApplyingIt) {
    write_theme(QStringLiteral("Night.velmortheme"), kNight.toUtf8());
    WindowHarness harness;
    const ui::ThemeLoadResult night = ui::load_theme_by_id(QStringLiteral("Night.velmortheme"));
    ASSERT_TRUE(night.theme.has_value());
    ThemeManager::instance().set_custom_theme(QStringLiteral("Night.velmortheme"), *night.theme, false);
    // The theme was loaded before this, so it stays active in the manager although its file is
    // gone.
    ASSERT_TRUE(QFile::remove(themes_path(QStringLiteral("Night.velmortheme"))));
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        // With no row for the active theme the list falls back to "Follow system". That is only a
        // selection: the id checked next shows that the theme itself was not changed.
        EXPECT_EQ(current_row(dialog), QStringLiteral("system"));
        EXPECT_EQ(ThemeManager::instance().active_custom_theme_id(), QStringLiteral("Night.velmortheme"));
        press(dialog, QDialogButtonBox::Cancel);
    });
    // Nothing to restore: the preference from before is back in force.
    EXPECT_FALSE(ThemeManager::instance().active_custom_theme_id().has_value());
    // The fallback must not write anything either.
    EXPECT_FALSE(harness.setting(QStringLiteral("preferences/customThemeId")).isValid());
}

TEST_F(ThemesPage, DetailsShowSubtitlesTheNewerVersionWarningOnceAndTwelveProblems) {
    QJsonObject roles;
    // Fifteen unknown roles give fifteen problems, more than the page lists. The numbers are
    // padded to two digits, so 2 becomes "02" and the names sort in numeric order.
    for (int i = 0; i < 15; ++i) {
        roles.insert(QStringLiteral("no_such_role_%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("#000000"));
    }
    QJsonObject future{{QStringLiteral("format"), 1},
                       {QStringLiteral("name"), QStringLiteral("Future")},
                       {QStringLiteral("base"), QStringLiteral("light")},
                       {QStringLiteral("version"), QStringLiteral("2.0")},
                       {QStringLiteral("author"), QStringLiteral("Ann")},
                       {QStringLiteral("minVelmorVersion"), QStringLiteral("9.1")},
                       {QStringLiteral("description"), QStringLiteral("Bright days.")},
                       {QStringLiteral("roles"), roles}};
    write_theme(QStringLiteral("Future.velmortheme"), QJsonDocument(future).toJson());
    // A package is a folder with a theme.json in it, and its id is the folder's name without any
    // ending.
    write_package_file(QDir(themes_path(QStringLiteral("Plain"))), QStringLiteral("theme.json"),
                       kMinimalThemeJson);
    WindowHarness harness;
    DialogAnswerer answers;
    int warnings = 0;
    // Counts the warnings, so the test can tell that browsing back to the theme does not bring up
    // another.
    answers.expect(QStringLiteral("themeNeedsNewerVelmorMessageBox"), [&](QWidget& box) {
        ++warnings;
        // The cast relies on the object name that picked this widget.
        EXPECT_EQ(static_cast<QMessageBox&>(box).text(),
                  QStringLiteral("\"Future\" is made for Velmor 9.1 or later. This is Velmor 1.55, so parts of the "
                                 "theme may not show or work as intended."));
        static_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
    });
    with_preferences(
        harness,
        [&](QWidget& dialog) {
            show_themes_page(dialog);
            QListWidgetItem* row = row_of(dialog, QStringLiteral("custom:Future.velmortheme"));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->data(ui::kThemeRowSubtitleRole).toString(),
                      QStringLiteral("Version 2.0 \u00B7 by Ann \u00B7 Needs Velmor 9.1"));
            // The package gives no version or author, so its kind is shown instead, as it is for a
            // single file.
            EXPECT_EQ(row_of(dialog, QStringLiteral("custom:Plain"))->data(ui::kThemeRowSubtitleRole).toString(),
                      QStringLiteral("Theme package"));
            click_row(dialog, QStringLiteral("custom:Future.velmortheme"));
            // The warning may open after the click has returned, so it is waited for.
            ASSERT_TRUE(QTest::qWaitFor([&] { return warnings == 1; }));
            // None of the roles is known, so the window colour remains that of the light base.
            EXPECT_EQ(ui::theme().window_bg, ui::theme(ColorScheme::Light).window_bg);
            // The details put on separate lines what the row's subtitle joins with dots, and they
            // add the base.
            EXPECT_EQ(label_text(dialog, "preferencesThemeMeta"),
                      QStringLiteral("Version 2.0\nby Ann\nBased on Light"));
            EXPECT_TRUE(dialog_child<QLabel>(dialog, "preferencesThemeCompatibility").isVisible());
            const QStringList problems = label_text(dialog, "preferencesThemeProblems").split(QLatin1Char('\n'));
            // Twelve problems and one closing line make 13. That line counts the rest, 15 minus
            // 12, which is 3.
            ASSERT_EQ(problems.size(), 13);
            EXPECT_TRUE(problems.front().startsWith(QStringLiteral("\u2022 ")));
            EXPECT_EQ(problems.back(), QStringLiteral("3 more problems not shown."));
            EXPECT_EQ(label_text(dialog, "preferencesThemeDescription"), QStringLiteral("Bright days."));
            EXPECT_TRUE(dialog_child<QPushButton>(dialog, "preferencesDeleteThemeButton").isEnabled());
            // Back and forth, and a rebuild of the list, warn no more.
            click_row(dialog, QStringLiteral("dark"));
            click_row(dialog, QStringLiteral("custom:Future.velmortheme"));
            click_button(dialog, "preferencesReloadThemesButton");
            // A second warning could appear late, so it is given time before its absence is
            // checked.
            QTest::qWait(50);
            EXPECT_EQ(warnings, 1);
            press(dialog, QDialogButtonBox::Cancel);
        },
        &answers);
    EXPECT_EQ(warnings, 1);
    // Cancel returns to the scheme that was active before the dialog.
    EXPECT_EQ(ui::active_color_scheme(), ColorScheme::Dark);
}

TEST_F(ThemesPage, AScriptChoiceIsStoredOnOkAndTheThemeAppliedAgain) {
    const QDir root(themes_path(QStringLiteral("Scripted")));
    write_package_file(root, QStringLiteral("theme.json"),
                       R"({"format":1,"name":"Scripted","base":"dark","roles":{"window_bg":"#203040"}})");
    write_package_file(root, QStringLiteral("scripts/main.js"), "var x = 1;\n");
    // Loaded here only to compute the digest, because a script choice is stored for a theme id
    // together with the digest of its scripts.
    const ui::ThemeLoadResult scripted = ui::load_theme_by_id(QStringLiteral("Scripted"));
    ASSERT_TRUE(scripted.theme.has_value());
    const QString digest = ui::theme_scripts_digest(*scripted.theme->assets);
    WindowHarness harness([&](QSettings&) {});
    // Starting from a stored refusal leaves the box unchecked, so the single click below turns it
    // into an approval. The harness comes first because its settings are where the choice is read
    // back.
    ui::store_theme_script_trust(QStringLiteral("Scripted"), digest, false);
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        auto& check = dialog_child<QCheckBox>(dialog, "preferencesRunThemeScriptsCheck");
        // The current row is still the dark scheme, which has no scripts to run.
        EXPECT_FALSE(check.isEnabled());
        click_row(dialog, QStringLiteral("custom:Scripted"));
        EXPECT_TRUE(check.isEnabled());
        EXPECT_FALSE(check.isChecked());
        EXPECT_TRUE(label_text(dialog, "preferencesThemeMeta").contains(QStringLiteral("Includes: scripts")));
        check.click();
        // Nothing is stored before OK.
        EXPECT_EQ(ui::stored_theme_script_trust(QStringLiteral("Scripted"), digest), ui::ThemeScriptTrust::Denied);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(ui::stored_theme_script_trust(QStringLiteral("Scripted"), digest), ui::ThemeScriptTrust::Allowed);
    // The setting maps theme ids to texts, and the choice is the last part of the text, after a
    // colon.
    EXPECT_TRUE(harness.setting(QStringLiteral("themeScripts/trust"))
                    .toMap()
                    .value(QStringLiteral("Scripted"))
                    .toString()
                    .endsWith(QStringLiteral(":allow")));
    EXPECT_EQ(harness.setting(QStringLiteral("preferences/customThemeId")).toString(), QStringLiteral("Scripted"));
    // The theme must still be the active one after it was applied again.
    EXPECT_EQ(ThemeManager::instance().active_custom_theme_id(), QStringLiteral("Scripted"));
}

TEST_F(ThemesPage, SoundAndEffectSwitchesAreStoredOnlyByOk) {
    WindowHarness harness;
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        // The switch starts out on, so this turns it off. Cancel must forget that.
        dialog_child<QCheckBox>(dialog, "preferencesPlayThemeSoundsCheck").click();
        press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(harness.setting(QStringLiteral("preferences/playThemeSounds")).isValid());
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        dialog_child<QCheckBox>(dialog, "preferencesPlayThemeEffectsCheck").click();
        press(dialog, QDialogButtonBox::Ok);
    });
    // Sounds are stored as on, which also shows that the change cancelled in the first dialog did
    // not come back in the second.
    EXPECT_TRUE(harness.setting(QStringLiteral("preferences/playThemeSounds")).toBool());
    EXPECT_FALSE(harness.setting(QStringLiteral("preferences/playThemeEffects")).toBool());
    // The sheet's own ".", so the next test starts from the default.
    ui::set_theme_effects_enabled(true);
}

// The open dialog of "Import Theme", answered with the file's folder and name.
void expect_import(DialogAnswerer& answers, const QString& path) {
    const QFileInfo file(path);
    // Both the type and the title have to match, so another file dialog is not answered by
    // mistake.
    answers.expect_matching(
        QStringLiteral("Import Theme"),
        [](QWidget& widget) {
            return qobject_cast<QFileDialog*>(&widget) != nullptr && widget.windowTitle() == QLatin1String("Import Theme");
        },
        open_files_answer(file.absolutePath(), {file.fileName()}));
}

// Answers a message box of that name, recording its text, with the button of that text.
void expect_box(DialogAnswerer& answers, const char* name, const QString& button, QString* text = nullptr) {
    // The button text is captured by value, but the recorded text is written through the caller's
    // pointer, so that string must live until the box has been answered.
    answers.expect(QLatin1String(name), [button, text](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        // Read before the click, because the click closes the box.
        if (text != nullptr) {
            *text = box.text();
        }
        for (QAbstractButton* candidate : box.buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                return;
            }
        }
        // A box without the wanted button is still closed, so the test fails instead of waiting on
        // it for ever.
        ADD_FAILURE() << "no button " << button.toStdString();
        box.reject();
    });
}

TEST_F(ThemesPage, ImportRefusesFilesAboveSixtyFourMebibytesUnreadAndNumbersRepeatedNames) {
    QTemporaryDir source;
    const QString huge = QDir(source.path()).filePath(QStringLiteral("Huge.velmortheme"));
    const QString limit = QDir(source.path()).filePath(QStringLiteral("Limit.velmortheme"));
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 64 MiB are 67108864 bytes, so this file is one byte above the limit. Resizing sets the
        // length without the test having to write that much data.
        ASSERT_TRUE(file.resize(67108865));
        QFile exact(limit);
        ASSERT_TRUE(exact.open(QIODevice::WriteOnly));
        // A file of exactly the limit is still read, and is then refused for its content. The two
        // different messages show on which side of the limit each file falls.
        ASSERT_TRUE(exact.resize(67108864));
    }
    const QString night = QDir(source.path()).filePath(QStringLiteral("Night.velmortheme"));
    write_package_file(QDir(source.path()), QStringLiteral("Night.velmortheme"), kNight.toUtf8());
    WindowHarness harness;
    DialogAnswerer answers;
    QString too_big;
    QString not_a_theme;
    QString first;
    QString second;
    // The answers are set up in the order of the three clicks: too large, at the limit, then the
    // real theme. Both refusals bring up a box of the same name.
    expect_import(answers, huge);
    expect_box(answers, "importThemeFailedMessageBox", QStringLiteral("OK"), &too_big);
    expect_import(answers, limit);
    expect_box(answers, "importThemeFailedMessageBox", QStringLiteral("OK"), &not_a_theme);
    expect_import(answers, night);
    with_preferences(
        harness,
        [&](QWidget& dialog) {
            show_themes_page(dialog);
            click_button(dialog, "preferencesImportThemeButton");
            click_button(dialog, "preferencesImportThemeButton");
            click_button(dialog, "preferencesImportThemeButton");
            // A successful import makes the new row current.
            first = current_row(dialog);
            // Registered once the first dialog of its kind is gone.
            expect_import(answers, night);
            click_button(dialog, "preferencesImportThemeButton");
            second = current_row(dialog);
            // The name was taken, so the second copy got the number 2. It is applied at once, like
            // a clicked row.
            EXPECT_EQ(ThemeManager::instance().active_custom_theme_id(), QStringLiteral("Night-2.velmortheme"));
            press(dialog, QDialogButtonBox::Cancel);
        },
        &answers);
    EXPECT_TRUE(answers.all_answered());
    // The message for the large file has the full path and no word about the content.
    EXPECT_EQ(too_big, QStringLiteral("Could not open \"%1\".").arg(huge));
    EXPECT_TRUE(not_a_theme.startsWith(QStringLiteral("Not a valid theme file"))) << not_a_theme.toStdString();
    EXPECT_EQ(first, QStringLiteral("custom:Night.velmortheme"));
    EXPECT_EQ(second, QStringLiteral("custom:Night-2.velmortheme"));
    // The listing is sorted by name, and a hyphen comes before a dot, so the numbered copy is
    // first. It also shows that neither refused file was copied and that Cancel does not undo an
    // import.
    EXPECT_EQ(QDir(themes_path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("Night-2.velmortheme"), QStringLiteral("Night.velmortheme")}));
    // Cancel does take the imported theme out of use.
    EXPECT_FALSE(ThemeManager::instance().active_custom_theme_id().has_value());
}

TEST_F(ThemesPage, ImportingAPackageWithScriptsAsksAndStoresTheAnswerUnderTheNewName) {
    QTemporaryDir source;
    const QDir package(QDir(source.path()).filePath(QStringLiteral("Scripted")));
    write_package_file(package, QStringLiteral("theme.json"),
                       R"({"format":1,"name":"Scripted","base":"dark","roles":{}})");
    write_package_file(package, QStringLiteral("scripts/main.js"), "var ready = true;\n");
    // The entries are placed at the top of the archive, without the package's folder in front.
    const QByteArray archive = zip_entries(package, {QStringLiteral("theme.json"), QStringLiteral("scripts/main.js")});
    write_package_file(QDir(source.path()), QStringLiteral("Scripted.zip"), archive);
    write_theme(QStringLiteral("Scripted.zip"), archive);  // taken: the import becomes Scripted-2.zip
    WindowHarness harness;
    DialogAnswerer answers;
    QString asked;
    expect_import(answers, QDir(source.path()).filePath(QStringLiteral("Scripted.zip")));
    // Loading a package with scripts brings up the question, so its answer has to be ready before
    // the import click.
    expect_box(answers, "themeScriptTrustPrompt", QStringLiteral("Allow"), &asked);
    with_preferences(
        harness,
        [&](QWidget& dialog) {
            show_themes_page(dialog);
            click_button(dialog, "preferencesImportThemeButton");
            EXPECT_EQ(current_row(dialog), QStringLiteral("custom:Scripted-2.zip"));
            // The answer to the question shows in the check box as well.
            EXPECT_TRUE(dialog_child<QCheckBox>(dialog, "preferencesRunThemeScriptsCheck").isChecked());
            press(dialog, QDialogButtonBox::Cancel);
        },
        &answers);
    // The question uses the name from the manifest, while the stored answer uses the file name.
    EXPECT_EQ(asked, QStringLiteral("The theme \"Scripted\" includes scripts. Allow them to run?"));
    // The answer is stored although the dialog was cancelled, unlike a change of the check box,
    // which waits for OK.
    const QVariantMap trust = harness.setting(QStringLiteral("themeScripts/trust")).toMap();
    EXPECT_TRUE(trust.value(QStringLiteral("Scripted-2.zip")).toString().endsWith(QStringLiteral(":allow")));
    // The existing file has the same content, so its lack of an entry shows that the answer
    // belongs to the new id alone.
    EXPECT_FALSE(trust.contains(QStringLiteral("Scripted.zip")));
    QFile imported(themes_path(QStringLiteral("Scripted-2.zip")));
    ASSERT_TRUE(imported.open(QIODevice::ReadOnly));
    // The archive is copied byte for byte, not written anew.
    EXPECT_EQ(imported.readAll(), archive);
}

TEST_F(ThemesPage, ExportWritesThePaletteInEffectAndListsItOnlyInTheThemesFolder) {
    QTemporaryDir elsewhere;
    const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("Mine.velmortheme"));
    const QString inside = themes_path(QStringLiteral("Kept.velmortheme"));
    WindowHarness harness;
    DialogAnswerer answers;
    QString offered;
    // The first export goes outside the themes folder. The name the dialog suggests is recorded on
    // the way.
    answers.expect(QStringLiteral("exportThemeFileDialog"), save_dialog_answer(outside, &offered));
    int rows_before = 0;
    int rows_after_outside = 0;
    with_preferences(
        harness,
        [&](QWidget& dialog) {
            show_themes_page(dialog);
            // This row has no theme file of its own, so the export has to write the palette that
            // is in effect.
            click_row(dialog, QStringLiteral("system"));
            rows_before = theme_list(dialog).count();
            click_button(dialog, "preferencesExportThemeButton");
            rows_after_outside = theme_list(dialog).count();
            // Only now: the first dialog of that name must be gone before the next answer looks.
            answers.expect(QStringLiteral("exportThemeFileDialog"), save_dialog_answer(inside));
            click_button(dialog, "preferencesExportThemeButton");
            // A file saved in the themes folder is listed and becomes the current row.
            EXPECT_EQ(current_row(dialog), QStringLiteral("custom:Kept.velmortheme"));
            press(dialog, QDialogButtonBox::Cancel);
        },
        &answers);
    // The suggestion is the row's title with the theme ending, placed in the themes folder.
    EXPECT_EQ(offered, themes_path(QStringLiteral("Follow system.velmortheme")));
    // A file saved elsewhere adds no row.
    EXPECT_EQ(rows_after_outside, rows_before);
    QFile file(outside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const ui::ThemeLoadResult written = ui::load_theme_from_json(file.readAll());
    ASSERT_TRUE(written.theme.has_value()) << written.error.toStdString();
    // The name is taken from the file name chosen in the dialog, not from the title "Follow
    // system".
    EXPECT_EQ(written.theme->name, QStringLiteral("Mine"));
    // The offscreen system answers nothing, which means dark.
    EXPECT_EQ(written.theme->base, ColorScheme::Dark);
    EXPECT_EQ(written.theme->palette.window_bg, ui::theme(ColorScheme::Dark).window_bg);
    // Cancel leaves exported files where they are.
    EXPECT_TRUE(QFile::exists(inside));
}

TEST_F(ThemesPage, DeletingTheActiveThemeShowsFollowSystemApplied) {
    // Both files have the same content and the same displayed name, so the deletion has to go by
    // id to remove the right one.
    write_theme(QStringLiteral("Night.velmortheme"), kNight.toUtf8());
    write_theme(QStringLiteral("Other.velmortheme"), kNight.toUtf8());
    WindowHarness harness;
    DialogAnswerer answers;
    QString question;
    // The first question is answered with Cancel, which must leave the file in place.
    expect_box(answers, "preferencesDeleteThemeConfirm", QStringLiteral("Cancel"));
    with_preferences(
        harness,
        [&](QWidget& dialog) {
            show_themes_page(dialog);
            // Light is active before Night, so the end of the test can tell falling back to
            // "Follow system" from returning to the previous choice.
            click_row(dialog, QStringLiteral("light"));
            click_row(dialog, QStringLiteral("custom:Night.velmortheme"));
            ASSERT_EQ(ThemeManager::instance().active_custom_theme_id(), QStringLiteral("Night.velmortheme"));
            click_button(dialog, "preferencesDeleteThemeButton");
            EXPECT_TRUE(QFile::exists(themes_path(QStringLiteral("Night.velmortheme"))));
            // Set up after the first question was answered, since both boxes have the same name.
            expect_box(answers, "preferencesDeleteThemeConfirm", QStringLiteral("Delete"), &question);
            click_button(dialog, "preferencesDeleteThemeButton");
            EXPECT_EQ(current_row(dialog), QStringLiteral("system"));
            EXPECT_FALSE(ThemeManager::instance().active_custom_theme_id().has_value());
            // Here the fallback is really applied, unlike when the active theme's file was gone
            // before the page opened.
            EXPECT_EQ(ThemeManager::instance().preference(), ColorSchemePreference::System);
            EXPECT_EQ(row_of(dialog, QStringLiteral("custom:Night.velmortheme")), nullptr);
            // Included themes cannot be deleted.
            click_row(dialog, QStringLiteral("custom:bundled:nord.velmortheme"));
            EXPECT_FALSE(dialog_child<QPushButton>(dialog, "preferencesDeleteThemeButton").isEnabled());
            press(dialog, QDialogButtonBox::Cancel);
        },
        &answers);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(question, QStringLiteral("Delete the theme \"Night\"? Its file is removed from the themes folder."));
    // Cancelling the dialog does not bring the deleted file back.
    EXPECT_FALSE(QFile::exists(themes_path(QStringLiteral("Night.velmortheme"))));
    EXPECT_TRUE(QFile::exists(themes_path(QStringLiteral("Other.velmortheme"))));
}

TEST_F(ThemesPage, TheFolderAndGuideButtonsOpenTheirAddressesOrSaySoWhenTheyCannot) {
    WindowHarness harness;
    DialogAnswerer answers;
    QString folder_error;
    QString guide_error;
    // The boxes are expected only for the failing clicks. Each is needed once, because the first
    // two clicks succeed.
    expect_box(answers, "openThemesFolderFailedMessageBox", QStringLiteral("OK"), &folder_error);
    expect_box(answers, "openThemeGuideFailedMessageBox", QStringLiteral("OK"), &guide_error);
    with_preferences(
        harness,
        [&](QWidget& dialog) {
            show_themes_page(dialog);
            click_button(dialog, "preferencesOpenThemesFolderButton");
            click_button(dialog, "preferencesThemeGuideButton");
            // From here on the opener reports failure, so the same two buttons must show their
            // messages.
            open_answer_ = false;
            click_button(dialog, "preferencesOpenThemesFolderButton");
            click_button(dialog, "preferencesThemeGuideButton");
            press(dialog, QDialogButtonBox::Cancel);
        },
        &answers);
    // Two clicks on each of two buttons make four. The failed ones count too, as the opener
    // records the address before it returns. The assertion protects the indexing below.
    ASSERT_EQ(opened_.size(), 4);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(themes_path()));
    EXPECT_EQ(opened_[1], QUrl(QString::fromLatin1(ui::kVelmorThemeGuideUrl)));
    EXPECT_EQ(folder_error, QStringLiteral("Could not open the themes folder."));
    EXPECT_EQ(guide_error, QStringLiteral("Could not open the theme guide in your web browser."));
}

TEST_F(ThemesPage, PackageAndIconTemplateExportsReadBack) {
    const QDir package(themes_path(QStringLiteral("Bright")));
    // The key "extra" means nothing to the theme and is there to show that an export keeps what it
    // does not know.
    write_package_file(package, QStringLiteral("theme.json"),
                       R"({"format":1,"name":"Bright","base":"light","roles":{"window_bg":"#fafaf0"},"extra":1})");
    write_package_file(package, QStringLiteral("images/back.png"), png_bytes(8, 8));
    QTemporaryDir out;
    const QString archive = QDir(out.path()).filePath(QStringLiteral("Shared.zip"));
    const QString icons = QDir(out.path()).filePath(QStringLiteral("icons"));
    // The folder is new and empty, so every file found in it later came from the export.
    QDir().mkpath(icons);
    WindowHarness harness;
    DialogAnswerer answers;
    QString offered;
    QString done;
    answers.expect(QStringLiteral("exportThemePackageFileDialog"), save_dialog_answer(archive, &offered));
    answers.expect(QStringLiteral("exportIconTemplateFolderDialog"), [icons](QWidget& widget) {
        // This is the name of the line edit in Qt's own file dialog, so the answer depends on the
        // dialog not being the platform's native one.
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        // The folder is both opened and typed in, so that Return accepts that folder.
        static_cast<QFileDialog&>(widget).setDirectory(icons);
        name->setText(icons);
        QTest::keyClick(name, Qt::Key_Return);
    });
    expect_box(answers, "exportIconTemplateDoneMessageBox", QStringLiteral("OK"), &done);
    with_preferences(
        harness,
        [&](QWidget& dialog) {
            show_themes_page(dialog);
            click_row(dialog, QStringLiteral("custom:Bright"));
            click_button(dialog, "preferencesExportThemePackageButton");
            click_button(dialog, "preferencesExportIconTemplateButton");
            press(dialog, QDialogButtonBox::Cancel);
        },
        &answers);
    EXPECT_TRUE(answers.all_answered());
    // The archive's suggested name comes from the package, "Bright".
    EXPECT_TRUE(offered.endsWith(QStringLiteral("Bright.zip"))) << offered.toStdString();
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Read back through the package loader with its default limits, so the export has to be a
    // package that could be imported again.
    const ui::ThemeLoadResult back = ui::load_theme_package_zip(file.readAll(), ui::ThemePackageLimits{});
    ASSERT_TRUE(back.theme.has_value()) << back.error.toStdString();
    // As with a single file, the chosen file name becomes the theme's name.
    EXPECT_EQ(back.theme->name, QStringLiteral("Shared"));
    EXPECT_EQ(back.theme->palette.window_bg, QColor(0xfa, 0xfa, 0xf0));
    ASSERT_NE(back.theme->assets, nullptr);
    EXPECT_FALSE(back.theme->assets->backdrop.isNull() && back.theme->assets->files.isEmpty());
    EXPECT_TRUE(back.theme->assets->files.contains(QStringLiteral("images/back.png")));
    // The unknown key has survived in the manifest.
    EXPECT_TRUE(back.theme->assets->manifest.contains(QStringLiteral("extra")));
    // The files are counted on disk, so the number in the message is compared with what was really
    // written.
    const int count = static_cast<int>(QDir(icons).entryList(QDir::Files).size());
    EXPECT_GT(count, 10);
    EXPECT_EQ(done, QStringLiteral("Wrote %1 icons to %2.").arg(count).arg(QDir::toNativeSeparators(icons)));
}

TEST_F(ThemesPage, APackageEditedOnDiskReloadsItsRowAndDetails) {
    const QDir package(themes_path(QStringLiteral("Live")));
    write_package_file(package, QStringLiteral("theme.json"),
                       R"({"format":1,"name":"Live","base":"dark","roles":{"window_bg":"#101010"}})");
    WindowHarness harness;
    with_preferences(harness, [&](QWidget& dialog) {
        show_themes_page(dialog);
        click_row(dialog, QStringLiteral("custom:Live"));
        QFile file(package.filePath(QStringLiteral("theme.json")));
        // Written in place while the page is open, as an editor would save it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"format":1,"name":"Live Two","version":"2","base":"dark","roles":{"window_bg":"#202020"}})");
        // Closing flushes the text to disk, so the page can read all of it.
        file.close();
        // Nobody presses Reload: the page has to notice the change by itself. The row is looked up
        // again in each round, because a reload may replace its item.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return row_of(dialog, QStringLiteral("custom:Live"))->text() == QLatin1String("Live Two"); }, 5000));
        // Only a version was added, so the subtitle now has that single part instead of the kind
        // of theme.
        EXPECT_EQ(row_of(dialog, QStringLiteral("custom:Live"))->data(ui::kThemeRowSubtitleRole).toString(),
                  QStringLiteral("Version 2"));
        EXPECT_EQ(label_text(dialog, "preferencesThemeName"), QStringLiteral("Live Two"));
        // The active theme follows the file too, not just its row.
        EXPECT_EQ(ui::theme().window_bg, QColor(0x20, 0x20, 0x20));

        // A broken save keeps the theme and says so under the problems.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ broken");
        file.close();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The failed reload is reported as the first problem, with the reason after the
                // colon.
                return label_text(dialog, "preferencesThemeProblems")
                    .startsWith(QStringLiteral("\u2022 The latest change was not loaded: "));
            },
            5000));
        // The last good version stays in effect, 0x20 in each channel.
        EXPECT_EQ(ui::theme().window_bg, QColor(0x20, 0x20, 0x20));
        press(dialog, QDialogButtonBox::Cancel);
    });
    // Cancel returns to the dark scheme from before, although the theme was reloaded while the
    // dialog was open.
    EXPECT_EQ(ui::active_color_scheme(), ColorScheme::Dark);
    EXPECT_FALSE(ThemeManager::instance().active_custom_theme_id().has_value());
}

}  // namespace
}  // namespace velmor::test
