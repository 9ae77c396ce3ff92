// The Colors and Themes page as a person meets it: the page filled with 20
// user themes and packages (summaries and their pictures), one row change
// with its live preview on the real window, and a package read again and
// applied after a save of its "theme.json".

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

#include "bench_application.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/theme_preview.h"
#include "ui/window/main_window.h"
#include "ui/window/themes/preferences_themes_page.h"

namespace {

QApplication& application() { return velmor::bench::offscreen_application("themes_page_bench"); }

// Creates missing parent folders and replaces an existing file. A failed open or a short write
// aborts the process, so no benchmark goes on with incomplete data. The file is closed on return,
// and a reader called afterwards sees all of it.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::abort();
    }
}

// The index sets the name, the version and the base, with even numbers dark and odd ones light: 12
// gives "Theme 12", "1.12" and "dark". Each arg call fills the lowest placeholder left, so the
// first one replaces both uses of %1 and the order of the calls must match the numbers.
[[nodiscard]] QByteArray theme_json(int index, const char* window_bg) {
    return QStringLiteral(R"({"format":1,"name":"Theme %1","base":"%2","version":"1.%1","author":"Bench",)"
                          R"("roles":{"window_bg":"%3","accent":"#3366cc"}})")
        .arg(index)
        .arg(index % 2 == 0 ? QStringLiteral("dark") : QStringLiteral("light"))
        .arg(QLatin1String(window_bg))
        .toUtf8();
}

// Ten theme files and ten package folders with a backdrop, and a window to preview on.
class ThemesPageWorkspace {
public:
    // The environment variables, the settings root and the theme files are all in place before the
    // window is built, so the window starts against the temporary folders and not the user's own.
    ThemesPageWorkspace() : themes_dir_(themes_.path().toUtf8()) {
        (void)application();
        qputenv("VELMOR_THEMES_DIR", themes_dir_);
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        velmor::ui::set_app_settings_root(settings_.path());
        QImage backdrop(512, 512, QImage::Format_ARGB32);
        backdrop.fill(QColor(90, 120, 60));
        // The picture is encoded once and the same bytes are written into all ten packages.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        backdrop.save(&buffer, "PNG");
        const QDir root(themes_.path());
        for (int i = 0; i < 10; ++i) {
            write_file(root.filePath(QStringLiteral("file-%1.velmortheme").arg(i)), theme_json(i, "#203040"));
            const QDir package(root.filePath(QStringLiteral("package-%1").arg(i)));
            // Packages use the numbers 10 to 19, which keeps their names apart from the theme
            // files' 0 to 9.
            QByteArray json = theme_json(10 + i, "#304050");
            // Puts a backdrop entry in front of the "roles" key. The text occurs once in the
            // generated JSON, so exactly one entry is inserted and the result stays valid.
            json.replace("\"roles\"", "\"backdrop\":{\"image\":\"images/back.png\"},\"roles\"");
            write_file(package.filePath(QStringLiteral("theme.json")), json);
            write_file(package.filePath(QStringLiteral("images/back.png")), png);
        }
        window_ = std::make_unique<velmor::ui::MainWindow>();
        window_->show();
        QApplication::processEvents();
    }
    // The preference is reset while the window still exists, and the window goes before the
    // settings root and the variables are cleared. The temporary folders are deleted last, by
    // their own destructors after this body.
    ~ThemesPageWorkspace() {
        velmor::ui::ThemeManager::instance().set_preference(velmor::ui::ColorSchemePreference::Dark, false);
        window_.reset();
        velmor::ui::set_app_settings_root(QString());
        qunsetenv("VELMOR_THEMES_DIR");
        qunsetenv("VELMOR_RECOVERY_DIR");
    }

    [[nodiscard]] velmor::ui::MainWindow& window() { return *window_; }
    [[nodiscard]] QString themes_path() const { return themes_.path(); }

private:
    // Must stay declared above themes_dir_: members are initialised in declaration order, and that
    // one is built from this folder's path.
    QTemporaryDir themes_;
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    QByteArray themes_dir_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
};

// A dialog holding a page built as Preferences builds it.
struct PageDialog {
    // The dialog is a child of the window, so a PageDialog has to be destroyed before the
    // workspace. The benchmarks ensure this by declaring it after the workspace or inside the
    // loop.
    explicit PageDialog(velmor::ui::MainWindow& window) : dialog(&window) {
        auto* layout = new QVBoxLayout(&dialog);
        page = window.build_preferences_themes_page(&dialog, layout, [](QFrame*) {});
        // The list is looked up by object name among the dialog's children, so this can only work
        // once the page has been built.
        list = dialog.findChild<QListWidget*>(QStringLiteral("preferencesThemeList"));
    }
    QDialog dialog;
    velmor::ui::PreferencesThemesPage page;
    QListWidget* list = nullptr;
};

void BM_ThemesPageShownWithTwentyUserThemes(benchmark::State& state) {
    ThemesPageWorkspace workspace;
    for (auto _ : state) {
        // A new dialog for each pass, so the time covers building, filling, reverting and
        // destroying the page. The window and the theme files are made once, outside the loop.
        PageDialog shown(workspace.window());
        shown.page.populate();
        benchmark::DoNotOptimize(shown.list->count());
        shown.page.revert();
    }
}
BENCHMARK(BM_ThemesPageShownWithTwentyUserThemes)->Unit(benchmark::kMillisecond);

void BM_ThemesPageRowChangeWithLivePreview(benchmark::State& state) {
    ThemesPageWorkspace workspace;
    PageDialog shown(workspace.window());
    shown.page.populate();
    int first = -1;
    int second = -1;
    // Rows are found by their id and not by position, so the benchmark does not depend on how the
    // list is sorted. A value of -1 means that the id was not found.
    for (int row = 0; row < shown.list->count(); ++row) {
        const QString id = shown.list->item(row)->data(velmor::ui::kThemeRowIdRole).toString();
        // One row is a package with a backdrop and a light base (number 13), the other a single
        // file with a dark base (number 4), so each change switches both the base and the kind of
        // theme.
        if (id == QLatin1String("custom:package-3")) {
            first = row;
        } else if (id == QLatin1String("custom:file-4.velmortheme")) {
            second = row;
        }
    }
    if (first < 0 || second < 0) {
        state.SkipWithError("the user themes are not listed");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // The two rows alternate because selecting the row that is already current would signal no
        // change, and then nothing would be measured.
        shown.list->setCurrentRow(flip ? first : second);
        // Polish and paint as the event loop would before the next click.
        QApplication::processEvents();
    }
    shown.page.revert();
}
BENCHMARK(BM_ThemesPageRowChangeWithLivePreview)->Unit(benchmark::kMillisecond);

void BM_ActivePackageReloadAfterASave(benchmark::State& state) {
    ThemesPageWorkspace workspace;
    velmor::ui::ThemeManager& manager = velmor::ui::ThemeManager::instance();
    // The id is given here without the "custom:" prefix that the list rows carry.
    const velmor::ui::ThemeLoadResult loaded = velmor::ui::load_theme_by_id(QStringLiteral("package-2"));
    if (!loaded.theme.has_value()) {
        state.SkipWithError("the package does not load");
        return;
    }
    // Makes the package the active theme before timing starts, since the reload in the loop acts
    // on whichever package is active.
    manager.set_custom_theme(QStringLiteral("package-2"), *loaded.theme, false);
    const QString json = QDir(workspace.themes_path()).filePath(QStringLiteral("package-2/theme.json"));
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        // Number 12 is the one the workspace gave this package, so name, version and base stay the
        // same and the window colour changes on each save. Writing the file is part of the
        // measured pass.
        write_file(json, theme_json(12, flip ? "#405060" : "#506070"));
        manager.reload_active_package();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ActivePackageReloadAfterASave)->Unit(benchmark::kMillisecond);

}  // namespace
