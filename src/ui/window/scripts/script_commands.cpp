/*
 * Connects menu commands to a script manager through replaceable callbacks, and provides two
 * script dialogs that need no manager. The callbacks sit in one process-wide record; each
 * forwarding function tests its own callback first, so a partly filled record works. The example
 * dialog reads the script's header, builds a command line from it and shows it without blocking.
 * The revert function does block: it asks first, then deletes, and reports through its return
 * value and the error text together.
 */
#include "ui/window/scripts/script_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/appimage_paths.h"
#include "ui/window/script_folders.h"

namespace velmor::ui {

namespace {

// Milliseconds the copy button reads "Copied" before its label changes back.
constexpr int kCopiedLabelMs = 1200;

// Looks strings up in the ScriptEditorDialog translation context, so a new string here must be
// translated under that name.
[[nodiscard]] QString text(const char* source) {
    return QCoreApplication::translate("velmor::ui::ScriptEditorDialog", source);
}

// A function-local static is built on first use, so hooks can be registered at any point in
// start-up without depending on initialisation order.
ScriptManagerHooks& hooks() {
    static ScriptManagerHooks stored;
    return stored;
}

}  // namespace

// Replaces the whole record: a callback left empty in the replacement is switched off, not kept
// from before.
void set_script_manager_hooks(ScriptManagerHooks replacement) { hooks() = std::move(replacement); }

// The empty path asks for the manager without loading a script.
void open_script_editor(MainWindow& window) { open_script_in_manager(window, QString()); }

void open_script_in_manager(MainWindow& window, const QString& script_path) {
    if (hooks().open) {
        hooks().open(window, script_path);
    }
}

void refresh_script_manager_tree(MainWindow& window) {
    if (hooks().refresh_tree) {
        hooks().refresh_tree(window);
    }
}

QString write_script_icon_from_current_window(MainWindow& window, const QString& relative_path,
                                              QString* written_path) {
    // Without a callback the returned text is the error itself and written_path stays untouched.
    if (!hooks().write_icon) {
        return text("Open a document or a script window first, then set the icon from it.");
    }
    return hooks().write_icon(window, relative_path, written_path);
}

void show_cli_example_dialog(QWidget* parent, const QString& script_path) {
    if (script_path.isEmpty()) {
        return;
    }
    const ScriptMetadata metadata = read_script_metadata(script_path);
    const QString command =
        script_cli_example_command(user_visible_executable_path(), script_path, metadata, CliShell::terminal);
    // Falls back to the file name, suffix included, when the header has no name line.
    const QString display_name = metadata.name.isEmpty() ? QFileInfo(script_path).fileName() : metadata.name;

    auto* dialog = new QDialog(parent);
    // The dialog frees itself on closing, since this function returns while it is still open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("scriptEditorCliDialog"));
    dialog->setWindowTitle(text("Command Line Example"));
    dialog->setMinimumWidth(560);
    auto* layout = new QVBoxLayout(dialog);

    auto* intro = new QLabel(text("Run %1 from a terminal, batch file, or another program:").arg(display_name), dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* box = new QPlainTextEdit(dialog);
    box->setObjectName(QStringLiteral("scriptEditorCliCommand"));
    box->setReadOnly(true);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setPlainText(command);
    // Room for five text lines plus 16 pixels: with a line spacing of 17 that is 5 * 17 + 16 = 101
    // pixels.
    box->setFixedHeight(5 * QFontMetrics(box->font()).lineSpacing() + 16);
    box->selectAll();
    layout->addWidget(box);

    auto* notes = new QLabel(text("This line works as-is in your terminal.") + QLatin1Char(' ') +
                                 text("Replace the example paths with your own. Add --script-arg key=value to "
                                      "override a script option (repeatable), and --script-output result.txt to "
                                      "write the console output to a file when the run completes."),
                             dialog);
    notes->setWordWrap(true);
    layout->addWidget(notes);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* copy = new QPushButton(text("Copy"), dialog);
    copy->setObjectName(QStringLiteral("scriptEditorCliCopyButton"));
    // Keeps the copy button from becoming the default when it has focus, so Enter stays with
    // Close.
    copy->setAutoDefault(false);
    auto* close = new QPushButton(text("Close"), dialog);
    close->setObjectName(QStringLiteral("scriptEditorCliCloseButton"));
    close->setDefault(true);
    row->addWidget(copy);
    row->addWidget(close);
    layout->addLayout(row);

    // Copies the full text whatever is selected in the box at that moment.
    QObject::connect(copy, &QPushButton::clicked, dialog, [box, copy] {
        QApplication::clipboard()->setText(box->toPlainText());
        copy->setText(text("Copied"));
        // The button is the timer's context object, so closing the dialog within the delay drops
        // the callback instead of touching a deleted button.
        QTimer::singleShot(kCopiedLabelMs, copy, [copy] { copy->setText(text("Copy")); });
    });
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
}

bool confirm_and_revert_override(QWidget* parent, const QString& user_copy_path, const QString& shipped_path,
                                 QString* error) {
    // Only a copy beside a shipped script is ever deleted.
    if (user_copy_path.isEmpty() || shipped_path.isEmpty() ||
        QFileInfo(user_copy_path).absoluteFilePath() == QFileInfo(shipped_path).absoluteFilePath()) {
        return false;
    }
    // No is the default button, so a stray Enter does not delete the copy.
    const QMessageBox::StandardButton answer = show_warning_message(
        parent, text("Script Manager"),
        text("Delete your modified copy of %1 and restore the bundled script?").arg(QFileInfo(shipped_path).fileName()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No, QStringLiteral("scriptEditorRevertMessageBox"));
    if (answer != QMessageBox::Yes) {
        return false;
    }
    if (QFile::remove(user_copy_path)) {
        return true;
    }
    // Only a failed deletion writes the error. Callers pass an empty string in and read false with
    // an empty error as declined.
    if (error != nullptr) {
        *error = text("Could not delete %1").arg(QDir::toNativeSeparators(user_copy_path));
    }
    return false;
}

}  // namespace velmor::ui
