/*
 * Finds or makes one style library and one contour library per window. The window's child objects
 * serve as the store: each lookup searches the direct children by object name, and a new library
 * gets that name and the window as parent, which also deletes it.
 */
#include "ui/window/style_contour_libraries.h"

#include <QSettings>

#include "ui/presets/contour_library.h"
#include "ui/presets/contour_manager_dialog.h"
#include "ui/presets/style_library.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr const char* kStyleLibraryName = "velmor.styleLibrary";
constexpr const char* kContourLibraryName = "velmor.contourLibrary";

}  // namespace

StyleLibrary& window_style_library(MainWindow& window) {
    if (auto* library = window.findChild<StyleLibrary*>(QLatin1String(kStyleLibraryName), Qt::FindDirectChildrenOnly)) {
        return *library;
    }
    auto* library = new StyleLibrary(QString(), &window);
    // Without this name the next lookup would miss the library and make a second one.
    library->setObjectName(QLatin1String(kStyleLibraryName));
    QSettings settings = app_settings();
    // Runs only on creation; later calls return above.
    seed_default_styles(*library, settings);
    return *library;
}

ContourLibrary& window_contour_library(MainWindow& window) {
    if (auto* library =
            window.findChild<ContourLibrary*>(QLatin1String(kContourLibraryName), Qt::FindDirectChildrenOnly)) {
        return *library;
    }
    auto* library = new ContourLibrary(QString(), &window);
    library->setObjectName(QLatin1String(kContourLibraryName));
    return *library;
}

void open_contour_manager(MainWindow& window, QWidget* parent) {
    // The result is dropped because this entry point only manages contours.
    static_cast<void>(request_contour_manager(parent != nullptr ? parent : &window, window_contour_library(window),
                                              QString(), QString(), false));
}

}  // namespace velmor::ui
