#include "mcp/connector_main.h"

#include "core/process/atomic_file.h"
#include "core/process/environment.h"
#include "core/process/startup_trace.h"
#include "mcp/font_configuration_start.h"
#include "mcp/mcp_server.h"
#include "mcp/offscreen_messages.h"
#include "mcp/process_temporary_folder.h"
#include "mcp/termination_signals.h"
#include "mcp/velmor_application.h"
#include "scripting/script_engine_host.h"
#include "scripting/theme_script_host.h"
#include "ui/shell/app_data_migration.h"
#include "ui/shell/app_style.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/file_output.h"
#include "ui/shell/font_startup.h"
#include "ui/shell/image_file_reader.h"
#include "ui/shell/localization.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/platform_window_fixes.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_manager.h"
#include "ui/shell/ui_text_size.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <clocale>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>

namespace velmor {

namespace {

namespace trace = startup_trace;

bool unset_or_empty(const char* name) {
    const auto value = environment_variable(name);
    return !value || value->empty();
}

void write_startup_probe(const QString& path) {
    static constexpr const char* variables[] = {
        "VELMOR_MCP_OWNED_SETTINGS", "VELMOR_BRUSH_SETTINGS_FILE", "VELMOR_RECENT_SETTINGS_FILE",
        "VELMOR_SETTINGS_DIR", "QT_COMMAND_LINE_PARSER_NO_GUI_MESSAGE_BOXES", "VELMOR_NO_SOUND",
        "QT_QPA_PLATFORM", "VELMOR_HEADLESS", "QT_SCALE_FACTOR", "VELMOR_STARTUP_TRACE",
    };
    QJsonObject environment;
    for (const char* name : variables) {
        const auto value = environment_variable(name);
        environment[QLatin1String(name)] = value ? QJsonValue(QString::fromStdString(*value)) : QJsonValue();
    }
    QJsonArray phases;
    for (const trace::Event& event : trace::events()) {
        if (event.kind == trace::EventKind::phase && std::string_view(event.name) != "process.pre_main") {
            phases.append(QString::fromUtf8(event.name));
        }
    }
    QJsonObject probe;
    probe["environment"] = environment;
    probe["trace_enabled"] = trace::detail::g_enabled;
    probe["phases"] = phases;
    probe["settings_file"] = ui::app_settings_file_path();
    probe["language"] = ui::LocalizationManager::instance().current_language();
    probe["platform"] = QGuiApplication::platformName();
    probe["application_name"] = QCoreApplication::applicationName();
    probe["application_version"] = QCoreApplication::applicationVersion();
    probe["organization_name"] = QCoreApplication::organizationName();
    probe["arguments"] = QJsonArray::fromStringList(QCoreApplication::arguments());
    const QByteArray text = QJsonDocument(probe).toJson();
    try {
        ui::write_bytes_with_save_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.constData()),
                                                       static_cast<std::size_t>(text.size())));
    } catch (const std::exception&) {
        // The probe is a diagnostic: a path it cannot write gets nothing.
    }
}

}  // namespace

std::optional<std::string> command_line_option_value(int argc, const char* const* argv, std::string_view name) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        const std::string_view argument(argv[i]);
        if (argument == "--") {
            break;
        }
        if (argument == name) {
            if (i + 1 < argc && argv[i + 1] != nullptr) {
                return std::string(argv[i + 1]);
            }
            break;
        }
        if (argument.size() > name.size() && argument.substr(0, name.size()) == name && argument[name.size()] == '=') {
            return std::string(argument.substr(name.size() + 1));
        }
    }
    return std::nullopt;
}

bool command_line_has_argument(int argc, const char* const* argv, std::string_view wanted) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        const std::string_view argument(argv[i]);
        if (argument == "--") {
            break;
        }
        if (argument == wanted) {
            return true;
        }
    }
    return false;
}

StartupTraceDecision startup_trace_decision(int argc, const char* const* argv) {
    if (command_line_option_value(argc, argv, "--startup-benchmark")) {
        return {true, true};
    }
    const auto variable = environment_variable("VELMOR_STARTUP_TRACE");
    return {variable.has_value() && *variable != "0", false};
}

bool visible_only_run(int argc, const char* const* argv) {
    return argc == 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--visible";
}

QByteArray gui_scale_factor_text(int percent) {
    return QByteArray::number(percent / 100.0, 'g', 6);
}

int connector_main(int argc, char** argv) {
    ui::share_allocator_arenas_under_address_space_cap();
    const StartupTraceDecision trace_decision = startup_trace_decision(argc, argv);
    trace::initialize(trace_decision.enabled);

    if (!unset_or_empty("VELMOR_SETTINGS_DIR")) {
        ui::set_app_settings_root(QString::fromStdString(*environment_variable("VELMOR_SETTINGS_DIR")));
        qputenv("VELMOR_MCP_OWNED_SETTINGS", "1");
    }
    ui::app_data_migration::migrate_legacy_settings();

    // Recent files and the user's update preference keep the real preference
    // file after the root moves to the temporary folder. The preset libraries
    // and saved brushes keep it only when the caller chose the root: a person's
    // own libraries are never touched by a run nobody sees.
    const QByteArray real_settings_file = ui::app_settings().fileName().toUtf8();
    if (unset_or_empty("VELMOR_BRUSH_SETTINGS_FILE") && !unset_or_empty("VELMOR_MCP_OWNED_SETTINGS")) {
        qputenv("VELMOR_BRUSH_SETTINGS_FILE", real_settings_file);
    }
    if (unset_or_empty("VELMOR_RECENT_SETTINGS_FILE")) {
        qputenv("VELMOR_RECENT_SETTINGS_FILE", real_settings_file);
    }

    // A stop request from the system ends the connector as the end of its input does.
    install_termination_signal_handlers();
    // What killed connectors left behind goes before this one adds its own.
    ProcessTemporaryFolder::remove_stale(QDir::tempPath());
    (void)remove_stale_replacement_files(ui::to_filesystem_path(QDir::tempPath()));
    // Declared before the application object, so it is removed after it.
    ProcessTemporaryFolder settings_folder(QDir::tempPath());
    if (!settings_folder.valid()) {
        return 2;
    }
    qputenv("VELMOR_SETTINGS_DIR", settings_folder.path().toUtf8());
    qputenv("QT_COMMAND_LINE_PARSER_NO_GUI_MESSAGE_BOXES", "1");
    // The script engine's compiled code has no unwind tables: an allocation
    // that fails inside it ends the process, where in the interpreter the
    // failure reaches the run and ends only the script. Scripts lose about a
    // tenth of their speed in calls.
    if (unset_or_empty("QV4_FORCE_INTERPRETER")) {
        qputenv("QV4_FORCE_INTERPRETER", "1");
    }
    qputenv("VELMOR_NO_SOUND", "1");

    const bool visible_only = visible_only_run(argc, argv);
    if (!unset_or_empty("VELMOR_SETTINGS_DIR")) {
        ui::set_app_settings_root(QString::fromStdString(*environment_variable("VELMOR_SETTINGS_DIR")));
    }
    ui::app_data_migration::migrate_legacy_settings();

    const bool headless = command_line_has_argument(argc, argv, "--headless") || !visible_only;
    if (headless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("VELMOR_HEADLESS", "1");
        qputenv("VELMOR_NO_SOUND", "1");
        install_offscreen_message_filter();
    }

    {
        trace::Scope phase("settings.gui_scale");
        if (!environment_variable_is_set("QT_SCALE_FACTOR")) {
            const int percent = ui::stored_gui_scale_percent();
            if (percent != 100) {
                qputenv("QT_SCALE_FACTOR", gui_scale_factor_text(percent));
            }
        }
    }

    // After the last change of the environment, which the worker reads.
    start_font_configuration();

    std::unique_ptr<VelmorApplication> app;
    {
        trace::Scope phase("qt.application");
        app = std::make_unique<VelmorApplication>(argc, argv);
        // Popups and cursors on Wayland; a window under a modal dialog shows the arrow and gets its cursor back after.
        ui::install_wayland_popup_anchor_fix();
        ui::install_wayland_pointer_cursor_fix();
        ui::install_blocked_window_cursor_fix();
    }

    static_cast<void>(ui::app_settings().allKeys());

    static_cast<void>(ui::start_framework_worker_threads());

    {
        trace::Scope phase("app.style_identity");
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setStyle(new ui::AppStyle());
        ui::install_spin_box_edit_field_fix();
        QCoreApplication::setApplicationName(QStringLiteral("Velmor"));
        QCoreApplication::setApplicationVersion(QStringLiteral("1.55"));
        QGuiApplication::setApplicationDisplayName(QString());
        QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
        QImageReader::setAllocationLimit(ui::image_reader_allocation_limit_mib());
    }

    {
        trace::Scope phase("fonts.bundled");
        const QString folder = QCoreApplication::applicationDirPath();
        load_font_directory(QDir(folder + "/fonts"));
        load_font_directory(QDir(folder + "/../Resources/fonts"));
    }

    {
        trace::Scope phase("app_data.migration");
        ui::app_data_migration::migrate_legacy_app_data();
        ui::app_data_migration::migrate_local_app_data();
    }

    {
        trace::Scope phase("fonts.user_store");
        ui::user_fonts::restore_user_fonts_at_startup();
        ui::install_font_database_psd_font_resolver();
    }

    {
        trace::Scope phase("localization.load");
        ui::LocalizationManager& localization = ui::LocalizationManager::instance();
        localization.load_saved_language();
        // The framework has taken its own options out of the list by now.
        if (const auto language = command_line_option_value(argc, argv, "--language")) {
            localization.set_language(QString::fromUtf8(language->c_str()), false);
        }
    }

    {
        trace::Scope phase("fonts.ui_family");
        ui::set_ui_text_size_percent(ui::stored_ui_text_size_percent());
        QApplication::setFont(ui::ui_text_scaled_font(QFontDatabase::systemFont(QFontDatabase::GeneralFont)));
    }

    {
        trace::Scope phase("theme.load");
        // A stored custom theme's scripts start (once allowed) with the theme.
        ui::ThemeScriptHost::register_factory();
        ui::ThemeManager::instance().load_saved_preference();
    }

    // Every window this program makes gets the script engine as its script host.
    ui::register_script_engine_host_factory();

    if (headless && !trace_decision.benchmark) {
        trace::Scope phase("fonts.headless_system");
        ui::ensure_headless_system_fonts_loaded();
    }

    if (const auto probe = environment_variable("VELMOR_MCP_STARTUP_PROBE_FOR_TESTS"); probe && !probe->empty()) {
        write_startup_probe(QString::fromStdString(*probe));
    }

    const int result = run_mcp_server(*app);
    // A run that ends before its handshake (a usage error, say) may still be
    // loading fonts: the framework's font database takes the configuration
    // down with it.
    wait_for_font_configuration();
    app.reset();
    return result;
}

}  // namespace velmor
