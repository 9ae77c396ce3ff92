// The main window's doors to the profiling stress test: the scenario that
// prepares the window, runs and writes the report files, the Preferences
// door with its warning and results dialog, and the command line's.

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <memory>

#include "ui/dialogs/dialog_utils.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/main_window.h"
#include "ui/window/stress/stress_report.h"
#include "ui/window/stress/stress_test_entry.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

// Runs one shared scenario behind two entry points and keeps a test override for the machine's
// memory figure. The scenario picks a report folder, refuses or aborts early if it must, then
// sizes the window, runs the runner and writes the report on each way out. The interactive door
// asks first, closes the tabs itself and shows the results in a dialog; the command-line door
// waits for the event loop and turns the result into an exit code. The override lives in a
// function-local static, so it stays in force until it is reset.
std::optional<std::int64_t>& faked_total_memory() {
    static std::optional<std::int64_t> total;
    return total;
}

void show_stress_results(MainWindow& window, const StressReport& report) {
    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("stressTestResultsDialog"));
    auto* outer = new QVBoxLayout(&dialog);
    QVBoxLayout* content =
        install_dark_dialog_chrome(dialog, outer, MainWindow::tr("Stress Test Results"), DialogChromeCloseMode::Close);
    // A negative score stands for no rating. Others are rounded to whole numbers, so 1234.6 reads
    // "Rating: 1235".
    auto* rating = new QLabel(report.score >= 0.0 ? MainWindow::tr("Rating: %1").arg(QString::number(report.score, 'f', 0))
                                                  : MainWindow::tr("Rating: n/a"),
                              &dialog);
    rating->setObjectName(QStringLiteral("stressTestRatingLabel"));
    QFont font = scaled_font(rating->font(), 1.6);
    font.setWeight(QFont::Bold);
    rating->setFont(font);
    content->addWidget(rating);
    auto* text = new QPlainTextEdit(&dialog);
    text->setObjectName(QStringLiteral("stressTestResultsText"));
    text->setReadOnly(true);
    // Without wrapping, and in a fixed-pitch font, each report line stays whole and its spacing
    // lines up.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(report_to_text(report));
    text->setMinimumSize(720, 420);
    content->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    // The action role keeps this button out of accepted(), so opening the folder leaves the dialog
    // up.
    QPushButton* open_folder = buttons->addButton(MainWindow::tr("Open Report Folder"), QDialogButtonBox::ActionRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    const QString text_path = report.text_path;
    QObject::connect(open_folder, &QPushButton::clicked, &dialog, [text_path] {
        // absolutePath() gives the directory that holds a path. For the text file that is its
        // report folder; for the default folder, written without a trailing slash, it is the
        // parent of that folder.
        const QString folder = !text_path.isEmpty() ? QFileInfo(text_path).absolutePath()
                                                    : QFileInfo(default_stress_report_dir()).absolutePath();
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    content->addWidget(buttons);
    exec_dialog(dialog);
}

}  // namespace

// Gives the smoke preset a smaller window and caps either size at the available area less 32
// pixels each way. On 1366 x 768 the large target becomes 1334 x 736, while 1000 x 700 stays as it
// is. Without a known area the target is returned uncapped.
QSize stress_window_size(StressPreset preset, std::optional<QSize> available) {
    QSize target = preset == StressPreset::smoke ? QSize(1000, 700) : QSize(1600, 1000);
    if (available) {
        target = target.boundedTo(QSize(available->width() - 32, available->height() - 32));
    }
    return target;
}

std::int64_t stress_total_memory_mb() {
    return faked_total_memory() ? *faked_total_memory() : total_physical_ram_mb();
}

// Passing nullopt drops the override and brings back the real RAM figure.
void set_stress_total_memory_mb_for_testing(std::optional<std::int64_t> total_mb) { faked_total_memory() = total_mb; }

StressReport run_stress_test_scenario(MainWindow& window, const StressTestOptions& options) {
    const QString folder = options.report_dir.isEmpty() ? default_stress_report_dir() : options.report_dir;
    // Created before the early returns below, as they write their report files here too.
    QDir().mkpath(folder);
    auto runner = std::make_unique<StressTestRunner>(window, options, folder);
    // A reference into the runner, so warnings added here and by the run end up in one report. The
    // runner must outlive its use; the returns copy it out.
    StressReport& report = runner->report();

    // A run that cannot fit would end in an allocation failure minutes in.
    if (const QString refusal = stress_memory_refusal(options.preset, options.bit_depth, stress_total_memory_mb());
        !refusal.isEmpty()) {
        // The refusal comes before the tabs are closed, so open documents stay untouched.
        report.warnings.append(refusal);
        report.success = false;
        write_stress_report_files(report, folder);
        window.statusBar()->showMessage(MainWindow::tr("Stress test failed"), 0);
        return report;
    }
    if (!window.session_store().empty()) {
        window.close_all_document_tabs();
        QCoreApplication::processEvents();
        // A session that is still there means a close was cancelled, and the run must not start
        // over the user's work.
        if (!window.session_store().empty()) {
            report.warnings.append(QStringLiteral("Aborted: documents were left open (close was cancelled)"));
            report.success = false;
            write_stress_report_files(report, folder);
            return report;
        }
    }

    // Leaves a maximized or full-screen state first, so that the resize below can take effect.
    window.showNormal();
    QScreen* on = window.screen();
    window.resize(stress_window_size(options.preset, on != nullptr ? std::optional<QSize>(on->availableGeometry().size())
                                                                   : std::nullopt));
    window.raise();
    window.activateWindow();
    // Lets the resize and activation be handled before the run begins.
    QCoreApplication::processEvents();
    window.statusBar()->showMessage(MainWindow::tr("Running stress test..."), 0);

    try {
        // The return value is dropped because the outcome is read from the report and cancelled().
        // An exception becomes a warning, so the report files are still written.
        static_cast<void>(runner->run());
    } catch (const std::exception& error) {
        report.warnings.append(QStringLiteral("Scenario failed: %1").arg(QString::fromUtf8(error.what())));
        report.success = false;
    } catch (...) {
        report.warnings.append(QStringLiteral("Scenario failed with an unknown exception"));
        report.success = false;
    }
    if (window.has_active_document()) {
        // After a cancelled run the session keeps its unsaved state; the tab titles are refreshed
        // either way.
        if (!runner->cancelled()) {
            window.set_session_saved(window.session());
        }
        window.refresh_document_tab_titles();
    }
    write_stress_report_files(report, folder);
    // Tested ahead of success, so a cancelled run is announced as cancelled whatever the report's
    // flag says.
    if (runner->cancelled()) {
        window.statusBar()->showMessage(MainWindow::tr("Stress test cancelled"), 0);
    } else if (report.success) {
        window.statusBar()->showMessage(MainWindow::tr("Stress test complete"), 0);
    } else {
        window.statusBar()->showMessage(MainWindow::tr("Stress test failed"), 0);
    }
    return report;
}

// Cancel is the default button, so a stray Enter starts nothing.
void run_stress_test_interactive(MainWindow& window, StressPreset preset) {
    const QMessageBox::StandardButton answer = show_warning_message(
        &window, MainWindow::tr("Profiling Stress Test"),
        MainWindow::tr("The profiling stress test closes all open documents, then builds a large scripted scene to measure "
           "performance. It takes several minutes; please leave the mouse and keyboard alone while it runs. This is "
           "primarily a development tool."),
        QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel, QStringLiteral("stressTestWarningMessageBox"));
    if (answer != QMessageBox::Ok) {
        return;
    }
    // The scenario would close the tabs as well, but doing it here means a cancelled close ends
    // quietly, without writing an aborted report.
    if (!window.session_store().empty()) {
        window.close_all_document_tabs();
        if (!window.session_store().empty()) {
            window.statusBar()->showMessage(MainWindow::tr("Stress test cancelled"), 0);
            return;
        }
    }
    StressTestOptions options;
    options.preset = preset;
    options.interactive = true;
    options.bit_depth = 8;
    const StressReport report = run_stress_test_scenario(window, options);
    // The status bar already tells of the cancellation, so no results dialog follows.
    if (report.cancelled) {
        return;
    }
    show_stress_results(window, report);
}

// Queues the run for the first pass of the event loop. The lambda holds its own copy of the
// options, and with the window as context it is dropped if the window goes first.
void start_cli_stress_test(MainWindow& window, StressTestOptions options) {
    options.interactive = false;
    QTimer::singleShot(0, &window, [&window, options] {
        const StressReport report = run_stress_test_scenario(window, options);
        // The scenario marks just the active session; this covers the rest, also after a cancelled
        // or failed run, before the application exits.
        for (const auto& open : window.session_store().sessions()) {
            window.set_session_saved(*open);
        }
        exit_cli_application(report.success ? 0 : 1);
    });
}

}  // namespace velmor::ui
