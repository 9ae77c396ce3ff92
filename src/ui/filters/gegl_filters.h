#pragma once

// GEGL operations as filters. The editor never loads GEGL: listings and runs
// go to the companion program velmor-gegl-host, a child process that is
// told where the GEGL library lies and talked to over standard input and
// output. The scan turns the offered operations of a
// listing (cached on disk) into a registry of "gegl." filters whose
// functions run a layer's pixels through the session's served companion.
// Every function may run on any thread; `show_about_gegl` on the GUI thread.

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>

#include "filters/filter_registry.h"

class QWidget;

namespace velmor {
class PixelBuffer;
struct FilterProgress;
}  // namespace velmor

namespace velmor::ui {

// Every GEGL filter id begins with it (compared case-sensitively).
inline constexpr const char* kGeglFilterIdPrefix = "gegl.";

// How the companion is started: the program and its two leading arguments,
// "--gegl" and the library path, which `library` repeats. A companion that
// `serves` takes the session's runs in its served mode, one process for
// all of them with the pixels in shared memory; otherwise each run starts
// the program with "--run" and streams the pixels through its pipes.
struct GeglHelperCommand {
    QString program;
    QStringList arguments;
    QString library;
    bool serves = false;
};

// "velmor-gegl-host" in the application folder; existence is not checked.
[[nodiscard]] QString gegl_helper_path();
// The system's GEGL library found at configure time, cleaned; empty when it
// is not there (this build then has no GEGL filters).
[[nodiscard]] QString bundled_gegl_library();
// The command of the program beside the application, which serves.
[[nodiscard]] GeglHelperCommand bundled_gegl_command(const QString& library);
// The child's environment: `base` with GEGL_PATH and BABL_PATH beside the
// library, VELMOR_GEGL_LOCALE_DIR when a locale folder exists, and LANGUAGE
// when `language` is not empty.
[[nodiscard]] QProcessEnvironment gegl_helper_environment(const GeglHelperCommand& command, const QString& language,
                                                          QProcessEnvironment base);

// Whether the editor offers a listed operation as a filter; on refusal the
// (untranslated) reason goes to `reason` when given.
[[nodiscard]] bool gegl_operation_offered(const QJsonObject& operation, QString* reason);

// What a scan learnt; shared read-only once handed over.
struct GeglFilterScanResult {
    QString library;
    QString error;  // translated; empty after a successful scan
    std::shared_ptr<FilterRegistry> registry;  // null when the scan failed
    std::map<std::string, QString> categories;  // by filter id: first GEGL category, lower case
    std::map<std::string, QString> descriptions;
    std::map<std::string, QString> licenses;
    QString version;
    int operation_count = 0;
};

// The listing's cache file: "gegl-filters/operations.json" in the
// application's data folder (under VELMOR_SETTINGS_DIR when that is set).
[[nodiscard]] QString gegl_operation_cache_path();
// Lists (or reads the cache) and registers the offered operations. Blocks up
// to 60 s for the companion; never throws, failures arrive in `error`.
[[nodiscard]] GeglFilterScanResult scan_gegl_filters(const GeglHelperCommand& command, const QString& language);
// The menu label of a GEGL category key.
[[nodiscard]] QString gegl_category_label(const QString& category);
// The credit line of a GEGL filter's dialog.
[[nodiscard]] QString gegl_filter_credit(const GeglFilterScanResult& result, const std::string& filter_id);

// The value text of a colour setting: "0 0 0 1", "1 1 1 1", the invocation's
// foreground or background, or empty (no line, GEGL's default) otherwise.
[[nodiscard]] std::string color_setting(const std::string& choice, const FilterInvocation& invocation);
// Runs `operation` once over `pixels` (RGB, 3 or 4 channels, 8, 16 or 32
// bits) through the served companion or a fresh one (see GeglHelperCommand).
// The buffer is replaced only after a complete, successful answer. Throws
// std::runtime_error with a translated message, or FilterCancelled when
// `progress` refuses (the child is then killed).
void run_request(const GeglHelperCommand& command, const std::string& operation, const QByteArray& settings,
                 PixelBuffer& pixels, const FilterProgress* progress);
// The process id of the served companion of `command` while it waits for
// the session's next run; 0 when none is kept.
[[nodiscard]] long long gegl_companion_process(const GeglHelperCommand& command);

// The folder of GEGL's licence texts beside the application, canonical; empty when none exists.
[[nodiscard]] QString gegl_licenses_folder();
// The About GEGL dialog, modal; `result` may be null.
void show_about_gegl(QWidget* parent, const GeglFilterScanResult* result);
// Gives the GIMP reader a runner for its GEGL layer effects when GEGL and the
// companion are present (else an empty one); true when one was installed.
bool install_xcf_effect_runner();

}  // namespace velmor::ui
