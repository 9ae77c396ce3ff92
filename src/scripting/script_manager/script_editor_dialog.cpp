/*
 * Edits, runs and organises script files in one non-modal dialog, with a tree of bundled and user
 * scripts beside a code editor and a console. Tree items carry their paths in data roles, and an
 * item without a script path counts as a folder. What the editor holds is described by
 * current_path_, empty for an untitled script, and by the document's modified flag. Both must be
 * up to date before the tree is rebuilt, because restoring the selection runs the same handler as
 * a click and may load a file. Runs go to the script host, whose signals bring messages and the
 * run state back.
 */
#include "scripting/script_manager/script_editor_dialog.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "core/process/atomic_file.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_manager/script_tree_widgets_p.h"
#include "ui/dialogs/activity_spinner.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/script_code_editor.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/main_window.h"
#include "ui/window/script_folders.h"
#include "ui/window/scripts/script_commands.h"

namespace velmor::ui {

namespace {

// The status shows whole seconds, so a tick every 100 ms shows a new second about a tenth of a
// second late at worst.
constexpr int kStatusIntervalMs = 100;
// The delay starts over on each new item, so sweeping the pointer across the tree brings up no
// cards.
constexpr int kHoverDelayMs = 350;
// A block is one paragraph of the console; past this count the oldest ones drop off the top, which
// bounds the memory of a script that prints in a loop.
constexpr int kConsoleBlocks = 2000;

// Finds the dialog by its type among the window's direct children, which works because the
// constructor makes the window its parent. A hidden dialog that still exists is found as well.
[[nodiscard]] ScriptEditorDialog* existing_manager(MainWindow& window) {
    return window.findChild<ScriptEditorDialog*>(QString(), Qt::FindDirectChildrenOnly);
}

// Keeps to one manager per window: an existing one is reused, with its editor text, and a new one
// is built otherwise. An empty path just brings the manager up.
void open_manager(MainWindow& window, const QString& path) {
    if (ScriptEditorDialog* dialog = existing_manager(window)) {
        if (!path.isEmpty()) {
            dialog->open_script(path);
        }
        dialog->show();
        // show() does nothing for a dialog that is already visible, so it is also lifted above
        // other windows and given the focus.
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    ScriptEngineHost* host = window.script_engine_host();
    // The dialog keeps a reference to the host, so it cannot be built without one.
    if (host == nullptr) {
        return;
    }
    auto* dialog = new ScriptEditorDialog(window, *host);
    if (!path.isEmpty()) {
        dialog->open_script(path);
    }
    (void)run_non_modal_dialog(*dialog);
}

// The system's reason when there is one, else the replacement's own text.
[[nodiscard]] QString write_failure_text(const FileReplacementError& error) {
    if (error.reason()) {
        return QString::fromStdString(error.reason().message());
    }
    return QString::fromUtf8(error.what());
}

// Replaces the file with the text as UTF-8; an error text on failure.
[[nodiscard]] std::optional<QString> write_script_text(const QString& path, const QString& text) {
    // The bytes need a name of their own: the span below points into them while the file is
    // written.
    const QByteArray bytes = text.toUtf8();
    try {
        write_file_bytes_atomically(to_filesystem_path(path),
                                    std::as_bytes(std::span<const char>(bytes.constData(), bytes.size())),
                                    "Could not create a temporary file beside the script",
                                    "Could not write the script");
    } catch (const FileReplacementError& error) {
        // This handler stands ahead of the general one so that the system's own reason can be
        // shown; other exceptions give their what() text.
        return write_failure_text(error);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

// The text runs as it stands. To JavaScript the @ lines are ordinary comments, and the test of
// app.activeDocument makes it print something useful with or without an open document.
[[nodiscard]] QString new_script_template() {
    return QStringLiteral(
        "// @name My Script\n"
        "// @description Says hi. Replace this with what your script does\n"
        "// @description (repeated @description lines continue the text).\n"
        "// @author Your Name\n"
        "\n"
        "console.log(\"Hi! Press F5 or the Run button to run this script.\");\n"
        "\n"
        "var doc = app.activeDocument;\n"
        "if (doc) {\n"
        "  console.log(\"Active document: \" + doc.width + \"x\" + doc.height + \" pixels.\");\n"
        "} else {\n"
        "  console.log(\"No document is open - File > New, then run me again.\");\n"
        "}\n");
}

}  // namespace

// The hooks are filled by position, so their order must match the fields of ScriptManagerHooks.
// They capture nothing and find what they need through the window they are given; the icon hook
// works without an open dialog.
void register_script_manager() {
    set_script_manager_hooks(ScriptManagerHooks{
        open_manager,
        [](MainWindow& window, const QString& relative_path, QString* written_path) {
            ScriptEngineHost* host = window.script_engine_host();
            // The returned text is an error message, and an empty one means the icon was written,
            // so a missing host must answer with words.
            if (host == nullptr) {
                return ScriptEditorDialog::tr("Open a document or a script window first, then set the icon from it.");
            }
            return ScriptEditorDialog::write_icon_from_current_window(*host, relative_path, written_path);
        },
        [](MainWindow& window) {
            // Without a dialog there is nothing to refresh: the constructor scans the folders
            // itself when one is opened later.
            if (ScriptEditorDialog* dialog = existing_manager(window)) {
                dialog->refresh_tree_keeping_selection();
            }
        },
    });
}

// Builds the widgets, connects them, and only then fills in the state: earlier messages, the tree,
// the run state. Filling the tree last matters because its handlers use the editor, the labels and
// the buttons.
ScriptEditorDialog::ScriptEditorDialog(MainWindow& window, ScriptEngineHost& host)
    : QDialog(&window), window_(window), host_(host) {
    setObjectName(QStringLiteral("scriptEditorDialog"));
    setWindowTitle(tr("Script Manager"));
    resize(960, 620);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    const auto button = [this, row](const char* object_name, const QString& label) {
        auto* made = new QPushButton(label, this);
        made->setObjectName(QString::fromLatin1(object_name));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter pressed in
        // the tree could then click one of them.
        made->setAutoDefault(false);
        row->addWidget(made);
        return made;
    };
    run_button_ = button("scriptEditorRunButton", tr("Run"));
    row->addSpacing(8);
    spinner_ = new ActivitySpinner(this);
    row->addWidget(spinner_);
    status_label_ = new QLabel(tr("Ready"), this);
    status_label_->setObjectName(QStringLiteral("scriptEditorStatusLabel"));
    // Room for three digits is reserved, so the Stop button beside the label does not shift when
    // 9s becomes 10s or 99s becomes 100s.
    status_label_->setMinimumWidth(
        QFontMetrics(status_label_->font()).horizontalAdvance(tr("Running... %1s").arg(888)) + 4);
    row->addWidget(status_label_);
    stop_button_ = button("scriptEditorStopButton", QString());
    stop_button_->setIcon(script_stop_icon());
    stop_button_->setIconSize(QSize(18, 18));
    stop_button_->setToolTip(tr("Stop the running script"));
    row->addSpacing(12);
    QPushButton* new_button = button("scriptEditorNewButton", tr("New"));
    QPushButton* save_button = button("scriptEditorSaveButton", tr("Save"));
    QPushButton* save_as_button = button("scriptEditorSaveAsButton", tr("Save As..."));
    QPushButton* reload_button = button("scriptEditorReloadButton", tr("Reload"));
    QPushButton* refresh_button = button("scriptEditorRefreshButton", tr("Refresh"));
    refresh_button->setToolTip(tr("Rescan the script folders"));
    row->addSpacing(12);
    cli_button_ = button("scriptEditorCliButton", QString());
    cli_button_->setIcon(script_cli_icon());
    cli_button_->setIconSize(QSize(18, 18));
    cli_button_->setToolTip(tr("Show how to run this script from the command line"));
    QPushButton* help_button = button("scriptEditorHelpButton", tr("Help"));
    help_button->setToolTip(tr("Open the scripting guide"));
    row->addStretch(1);
    file_label_ = new QLabel(tr("untitled.js"), this);
    file_label_->setObjectName(QStringLiteral("scriptEditorFileLabel"));
    row->addWidget(file_label_);
    layout->addLayout(row);

    auto* split = new QSplitter(Qt::Horizontal, this);
    tree_ = new QTreeWidget(split);
    tree_->setObjectName(QStringLiteral("scriptEditorTree"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    // A view does not take ownership of its delegate, so the tree is also passed as the parent
    // that deletes it.
    tree_->setItemDelegate(new ScriptTreeDelegate(tr("modified"), tree_));
    tree_->setMouseTracking(true);
    // Moves without a button reach only a widget that tracks them.
    tree_->viewport()->setMouseTracking(true);
    tree_->setIndentation(16);
    // Mouse events of a scroll area arrive at its viewport, so a filter on the tree itself would
    // miss the moves that drive the hover card.
    tree_->viewport()->installEventFilter(this);
    auto* right = new QSplitter(Qt::Vertical, split);
    editor_ = new ScriptCodeEditor(right);
    editor_->setObjectName(QStringLiteral("scriptEditorCode"));
    console_ = new QPlainTextEdit(right);
    console_->setObjectName(QStringLiteral("scriptEditorConsole"));
    console_->setReadOnly(true);
    console_->setMaximumBlockCount(kConsoleBlocks);
    console_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    right->setStretchFactor(0, 3);
    right->setStretchFactor(1, 1);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 4);
    // The first widths add up to the dialog's initial 960 pixels; the stretch factors above share
    // out later changes in size, one part to the tree and four to the editor side.
    split->setSizes({310, 650});
    layout->addWidget(split, 1);
    highlighter_ = new JsSyntaxHighlighter(editor_->document());

    status_timer_.setInterval(kStatusIntervalMs);
    hover_timer_.setSingleShot(true);
    hover_timer_.setInterval(kHoverDelayMs);
    connect(&status_timer_, &QTimer::timeout, this, &ScriptEditorDialog::update_status_text);
    // The timer shows whatever item is hovered when it fires, so the pointer must be reset before
    // items are deleted; cancel_hover does that.
    connect(&hover_timer_, &QTimer::timeout, this, [this] { show_script_hover_card(hovered_item_); });
    connect(run_button_, &QPushButton::clicked, this, &ScriptEditorDialog::run_current);
    connect(stop_button_, &QPushButton::clicked, this, [this] { host_.stop_active_run(); });
    connect(cli_button_, &QPushButton::clicked, this, &ScriptEditorDialog::show_cli_example);
    connect(help_button, &QPushButton::clicked, this, [this] {
        if (auto* guide = window_.findChild<QAction*>(QStringLiteral("helpScriptingGuideAction"))) {
            guide->trigger();
        }
    });
    // Comes from clicks, from the arrow keys and from refresh_script_tree, and with a null item
    // when the current one goes away. The command line button depends on the current item, so it
    // is updated even when nothing is loaded.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        update_cli_button_enabled();
        handle_tree_selection(current);
    });
    // A click on the item that is already current does not change the current item. Handling the
    // click too lets the user load it after the unsaved edits that blocked it earlier are gone.
    connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { handle_tree_selection(item); });
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { handle_tree_activated(item); });
    connect(tree_, &QTreeWidget::customContextMenuRequested, this, &ScriptEditorDialog::show_tree_context_menu);
    connect(new_button, &QPushButton::clicked, this, &ScriptEditorDialog::new_script);
    connect(save_button, &QPushButton::clicked, this, [this] { (void)save_script(); });
    connect(save_as_button, &QPushButton::clicked, this, [this] { (void)save_script_as(); });
    connect(reload_button, &QPushButton::clicked, this, &ScriptEditorDialog::reload_script);
    connect(refresh_button, &QPushButton::clicked, this, [this] { refresh_script_tree(current_path_); });
    auto* run_key = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // With the window context F5 works wherever the focus is in the dialog: editor, tree or
    // console.
    run_key->setContext(Qt::WindowShortcut);
    connect(run_key, &QShortcut::activated, this, &ScriptEditorDialog::run_current);
    auto* save_key = new QShortcut(QKeySequence::Save, this);
    save_key->setContext(Qt::WindowShortcut);
    connect(save_key, &QShortcut::activated, this, [this] { (void)save_script(); });
    // The signal comes when the flag flips, not on each keystroke, and that is all the star in the
    // label needs.
    connect(editor_->document(), &QTextDocument::modificationChanged, this, [this] { update_file_label(); });
    connect(&host_, &ScriptEngineHost::message_emitted, this, &ScriptEditorDialog::append_console);
    connect(&host_, &ScriptRunControl::run_state_changed, this, &ScriptEditorDialog::update_run_state);

    // Messages from before the dialog existed are replayed as plain text, since the stored list
    // has no kind to colour them by.
    for (const QString& message : host_.messages()) {
        console_->appendPlainText(message);
    }
    refresh_script_tree(QString());
    // A script may already be running when the manager opens, so the buttons and the timer take
    // their state from the host.
    update_run_state();
    update_cli_button_enabled();
}

ScriptEditorDialog::~ScriptEditorDialog() = default;

// Rebuilds the tree from a fresh scan and selects the script at the given path. Item pointers from
// before the call are dead afterwards, so callers keep paths. The final selection reaches
// handle_tree_selection, which leaves the editor alone when current_path_ already equals that
// path.
void ScriptEditorDialog::refresh_script_tree(const QString& path_to_select) {
    // Must come before clear(), or hovered_item_ would point to a deleted item when the hover
    // timer fires.
    cancel_hover();
    tree_->clear();
    const QString shipped_root = window_.bundled_scripts_directory();
    const QString user_root = window_.user_scripts_directory();
    const ScriptScan scan = scan_scripts(shipped_root, user_root);
    // The window's commands are refreshed from the same scan as the tree, so the two cannot differ
    // over a file that changes between two scans.
    window_.refresh_script_commands(scan);

    QTreeWidgetItem* selected = nullptr;
    const auto fill = [&](const auto& self, QTreeWidgetItem* parent, const std::vector<ScriptFolderEntry>& entries,
                          const QString& root) -> void {
        for (const ScriptFolderEntry& entry : entries) {
            auto* item = new QTreeWidgetItem(parent);
            if (entry.is_folder) {
                // Leaving out the selectable flag lets a folder open and close but not be
                // selected.
                item->setFlags(Qt::ItemIsEnabled);
                item->setText(0, script_folder_display_name(entry.name));
                item->setIcon(0, script_folder_icon());
                // A folder gets FolderRole and no PathRole, and the rest of the dialog tells the
                // two kinds apart by that. Root "/u" and relative path "tools" give "/u/tools".
                item->setData(0, FolderRole, QDir(root).filePath(entry.relative_path));
                self(self, item, entry.children, root);
                continue;
            }
            item->setText(0, entry.title);
            item->setIcon(0, script_entry_icon(entry));
            item->setData(0, PathRole, entry.path);
            // The role is set for overriding copies alone; its presence is what offers Revert to
            // Bundled in the menu and adds the note to the hover card.
            if (entry.overridden) {
                item->setData(0, BundledPathRole, entry.bundled_path);
            }
            item->setData(0, FileNameRole, entry.file_name);
            item->setData(0, RelativePathRole, entry.relative_path);
            item->setData(0, OpensWindowRole, entry.opens_window);
            item->setData(0, DescriptionRole, entry.description);
            item->setData(0, AuthorRole, entry.author);
            // The match is exact text. A path that is not in the scan, such as a file saved
            // elsewhere, leaves nothing selected.
            if (entry.path == path_to_select) {
                selected = item;
            }
        }
    };
    const auto group = [&](const QString& label, const QString& root) {
        auto* item = new QTreeWidgetItem(tree_);
        item->setFlags(Qt::ItemIsEnabled);
        item->setText(0, label);
        item->setIcon(0, script_folder_icon());
        item->setData(0, FolderRole, root);
        return item;
    };
    // An empty bundled group is left out, while My Scripts appears even when empty, so its menu
    // with New Script stays within reach.
    if (!scan.bundled.empty()) {
        fill(fill, group(tr("Bundled"), shipped_root), scan.bundled, shipped_root);
    }
    fill(fill, group(tr("My Scripts"), user_root), scan.user, user_root);
    tree_->expandAll();
    if (selected != nullptr) {
        tree_->setCurrentItem(selected);
    }
}

void ScriptEditorDialog::refresh_tree_keeping_selection() { refresh_script_tree(current_path_); }

// Loading first makes current_path_ equal to the path, so the selection made by the refresh does
// not read the file a second time.
void ScriptEditorDialog::open_script(const QString& path) {
    if (path.isEmpty() || !confirm_discard_changes()) {
        return;
    }
    load_script(path);
    refresh_script_tree(path);
}

// Replaces the editor's text without asking about unsaved edits. If the file cannot be opened, the
// text and the current path stay as they were and the console shows an error.
void ScriptEditorDialog::load_script(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        append_console(2, tr("Could not read %1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    editor_->setPlainText(QString::fromUtf8(file.readAll()));
    // The flag is cleared before set_current_path, which builds the label from it; text just read
    // from disk gets no star.
    editor_->document()->setModified(false);
    set_current_path(path);
}

// Selecting is quiet: with unsaved edits it leaves the editor alone and asks nothing, so browsing
// the tree cannot lose work. Folders have no path and do nothing, and the script already open is
// not read again, which keeps its cursor and undo history.
void ScriptEditorDialog::handle_tree_selection(QTreeWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    const QString path = item->data(0, PathRole).toString();
    if (!path.isEmpty() && path != current_path_ && !editor_modified()) {
        load_script(path);
    }
}

// Activating an item is a clear request to open it, so this one asks about unsaved edits where a
// selection would do nothing. It also loads the script that is already open, which works like
// Reload.
void ScriptEditorDialog::handle_tree_activated(QTreeWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    const QString path = item->data(0, PathRole).toString();
    if (!path.isEmpty() && confirm_discard_changes()) {
        load_script(path);
    }
}

bool ScriptEditorDialog::editor_modified() const { return editor_->document()->isModified(); }

// True means the caller may replace the text. No is the default button and any answer but Yes
// keeps the edits; an unmodified editor passes without a question.
bool ScriptEditorDialog::confirm_discard_changes() {
    if (!editor_modified()) {
        return true;
    }
    const QString name = current_path_.isEmpty() ? tr("untitled.js") : QFileInfo(current_path_).fileName();
    return show_warning_message(this, tr("Script Manager"), tr("Discard unsaved changes to %1?").arg(name),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                QStringLiteral("scriptEditorDiscardMessageBox")) == QMessageBox::Yes;
}

// Changing the path here, not by plain assignment, keeps the file label and the command line
// button in step with it.
void ScriptEditorDialog::set_current_path(const QString& path) {
    current_path_ = path;
    update_file_label();
    update_cli_button_enabled();
}

// A star marks unsaved edits: "a.js" becomes "a.js *". run_current prints this label, so the
// console shows it too.
void ScriptEditorDialog::update_file_label() {
    QString label = current_path_.isEmpty() ? tr("untitled.js") : QFileInfo(current_path_).fileName();
    if (editor_modified()) {
        label += QStringLiteral(" *");
    }
    file_label_->setText(label);
}

// The template counts as unmodified, so leaving it untouched brings no question later. The empty
// path marks the script as untitled, which sends the first save to save_script_as.
void ScriptEditorDialog::new_script() {
    if (!confirm_discard_changes()) {
        return;
    }
    editor_->setPlainText(new_script_template());
    editor_->document()->setModified(false);
    set_current_path(QString());
}

// Writes to the current file, except that a bundled script is saved as a user copy at the same
// relative path: "/b/tools/a.js" under "/b" goes to "/u/tools/a.js" when "/u" is the user folder.
// False means nothing was saved.
bool ScriptEditorDialog::save_script() {
    if (current_path_.isEmpty()) {
        return save_script_as();
    }
    QString target = current_path_;
    const QString shipped_relative = relative_path_under(window_.bundled_scripts_directory(), current_path_);
    if (!shipped_relative.isEmpty()) {
        // The shipped folder is never written: the copy runs in its place.
        target = QDir(window_.user_scripts_directory()).filePath(shipped_relative);
        // The user folder may not have this subfolder yet, and the temporary file is created
        // beside the target, so the folder has to exist first.
        QDir().mkpath(QFileInfo(target).absolutePath());
    }
    if (const std::optional<QString> error = write_script_text(target, editor_->toPlainText())) {
        append_console(2, tr("Could not write %1: %2").arg(QDir::toNativeSeparators(target), *error));
        // The modified flag and the path are left alone on failure, so the edits still count as
        // unsaved.
        return false;
    }
    editor_->document()->setModified(false);
    if (target == current_path_) {
        update_file_label();
    } else {
        console_->appendPlainText(tr("Saved your copy to %1; it now runs instead of the bundled script (right-click "
                                     "it for Revert to Bundled).")
                                      .arg(QDir::toNativeSeparators(target)));
        // Moves the editor over to the copy before the refresh. Otherwise the new selection would
        // differ from current_path_ and, with the modified flag cleared, load the file over the
        // editor.
        set_current_path(target);
    }
    refresh_script_tree(target);
    return true;
}

// Proposes the user folder even for a bundled script, keeping its file name. An empty path means
// the dialog was cancelled and nothing changes. After a write the flag and the path are set before
// the refresh, as in save_script.
bool ScriptEditorDialog::save_script_as() {
    const QString proposed = QDir(window_.user_scripts_directory())
                                 .filePath(current_path_.isEmpty() ? QStringLiteral("untitled.js")
                                                                   : QFileInfo(current_path_).fileName());
    const QString path = get_save_file_name(this, tr("Save Script"), proposed, tr("JavaScript files (*.js)"), nullptr,
                                            QStringLiteral("scriptEditorSaveDialog"), {});
    if (path.isEmpty()) {
        return false;
    }
    if (const std::optional<QString> error = write_script_text(path, editor_->toPlainText())) {
        append_console(2, tr("Could not write %1: %2").arg(QDir::toNativeSeparators(path), *error));
        return false;
    }
    offer_browser_download_for_saved_file(path);
    editor_->document()->setModified(false);
    set_current_path(path);
    refresh_script_tree(path);
    return true;
}

// Reads the file again from disk, dropping edits after a question. An untitled script has no file
// and is left as it is.
void ScriptEditorDialog::reload_script() {
    if (!current_path_.isEmpty() && confirm_discard_changes()) {
        load_script(current_path_);
    }
}

void ScriptEditorDialog::run_current() {
    // The Run button is disabled during a run, but the F5 shortcut still arrives here.
    if (host_.run_active()) {
        return;
    }
    // The label goes in with its star, so "--- a.js * ---" tells that the run used unsaved text.
    console_->appendPlainText(QStringLiteral("--- %1 ---").arg(file_label_->text()));
    ScriptEngineHost::RunOptions options;
    options.name = without_direction_isolates(current_path_.isEmpty() ? tr("untitled.js")
                                                                      : QFileInfo(current_path_).fileName());
    // What runs is the editor's text, not the file; the path only goes along with it and is empty
    // for an untitled script.
    options.path = current_path_;
    options.unattended = false;
    (void)host_.run_source(editor_->toPlainText(), options);
}

void ScriptEditorDialog::stop_running() { host_.stop_active_run(); }

// Can be called repeatedly. The status timer doubles as the memory of a run in progress, so a
// second call during the same run does not set the stopwatch back to zero. For a run that began
// before the dialog opened, the time counts from the opening.
void ScriptEditorDialog::update_run_state() {
    const bool active = host_.run_active();
    run_button_->setEnabled(!active);
    stop_button_->setEnabled(active);
    if (active && !status_timer_.isActive()) {
        run_stopwatch_.restart();
        status_timer_.start();
    } else if (!active && status_timer_.isActive()) {
        status_timer_.stop();
    }
    spinner_->set_active(active);
    update_status_text();
}

// Whole seconds up to 59999 ms, then minutes with two-digit seconds: 59999 gives "59s", 60000
// gives "1m 00s" and 65000 gives "1m 05s".
QString ScriptEditorDialog::running_status_text(qint64 elapsed_ms) {
    const qint64 seconds = elapsed_ms / 1000;
    if (elapsed_ms > 59999) {
        return tr("Running... %1m %2s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    return tr("Running... %1s").arg(seconds);
}

void ScriptEditorDialog::update_status_text() {
    if (host_.run_active()) {
        // A stopwatch that was not started has no meaningful elapsed time, so 0 is shown for it.
        status_label_->setText(running_status_text(run_stopwatch_.isValid() ? run_stopwatch_.elapsed() : 0));
        status_label_->setToolTip(host_.active_run_name());
        return;
    }
    status_label_->setText(tr("Ready"));
    status_label_->setToolTip(QString());
}

// Kind 1 is a warning and 2 an error, each in its theme colour; other kinds are plain text.
void ScriptEditorDialog::append_console(int kind, const QString& text) {
    if (kind == 1 || kind == 2) {
        const QColor colour = kind == 1 ? theme().console_warning_text : theme().console_error_text;
        // The coloured form is read as HTML, so the message is escaped: "a<b" must show as typed
        // and not open a tag.
        console_->appendHtml(
            QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour.name(), text.toHtmlEscaped()));
        return;
    }
    console_->appendPlainText(text);
}

// The script chosen in the tree comes before the one in the editor. A folder, or no current item,
// falls back to the editor's path, and an untitled script then gives an empty path, which disables
// the button.
QString ScriptEditorDialog::cli_example_target_path() const {
    if (const QTreeWidgetItem* item = tree_->currentItem()) {
        const QString path = item->data(0, PathRole).toString();
        if (!path.isEmpty()) {
            return path;
        }
    }
    return current_path_;
}

void ScriptEditorDialog::update_cli_button_enabled() { cli_button_->setEnabled(!cli_example_target_path().isEmpty()); }

void ScriptEditorDialog::show_cli_example() { show_cli_example_dialog(this, cli_example_target_path()); }

void ScriptEditorDialog::show_cli_example_for(const QString& script_path) {
    show_cli_example_dialog(this, script_path);
}

void ScriptEditorDialog::show_cli_example_dialog(QWidget* parent, const QString& script_path) {
    // The ui:: prefix is needed: the member has the same name as the free function and hides it,
    // so a plain call would recurse without end.
    ui::show_cli_example_dialog(parent, script_path);
}

bool ScriptEditorDialog::confirm_and_revert_override(QWidget* parent, const QString& user_copy_path,
                                                     const QString& shipped_path, QString* error) {
    // Qualified for the same reason as in show_cli_example_dialog.
    return ui::confirm_and_revert_override(parent, user_copy_path, shipped_path, error);
}

void ScriptEditorDialog::show_tree_context_menu(const QPoint& position) {
    QTreeWidgetItem* item = tree_->itemAt(position);
    if (item == nullptr) {
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("scriptEditorTreeMenu"));
    // The chosen work runs after the menu closed, outside its event loop.
    std::function<void()> chosen;
    const auto add = [&](const QString& label, const QString& object_name, const QString& tooltip,
                         std::function<void()> work) {
        QAction* action = menu.addAction(label);
        action->setObjectName(object_name);
        if (!tooltip.isEmpty()) {
            action->setToolTip(tooltip);
        }
        // The action just notes its work. The reference to the local stays valid because exec()
        // returns before this method does.
        connect(action, &QAction::triggered, &menu, [&chosen, work = std::move(work)] { chosen = work; });
    };
    // The strings are copied out of the item, and the entries below hold them instead of the item,
    // which a refresh may delete while the menu is open.
    const QString path = item->data(0, PathRole).toString();
    if (!path.isEmpty()) {
        const QString shipped = item->data(0, BundledPathRole).toString();
        const QString title = item->text(0);
        const QString relative = item->data(0, RelativePathRole).toString();
        menu.setToolTipsVisible(true);
        add(tr("Run"), QStringLiteral("scriptEditorTreeRunAction"), {}, [this, path] {
            // Checked when the entry is chosen, since a run may have begun while the menu was
            // open. Unlike the editor's Run, this one runs the file on disk, so unsaved edits take
            // no part.
            if (host_.run_active()) {
                append_console(2, tr("A script is already running: %1").arg(host_.active_run_name()));
                return;
            }
            console_->appendPlainText(QStringLiteral("--- %1 ---").arg(QFileInfo(path).fileName()));
            (void)host_.run_file(path, {}, false);
        });
        add(tr("Show in Folder"), QStringLiteral("scriptEditorTreeRevealAction"), {},
            [this, path] { window_.reveal_path_in_file_explorer(QFileInfo(path).absolutePath(), false); });
        add(tr("Command Line Example..."), QStringLiteral("scriptEditorTreeCliAction"), {},
            [this, path] { show_cli_example_for(path); });
        add(tr("Assign Hotkey..."), QStringLiteral("scriptEditorTreeHotkeyAction"),
            tr("Opens Preferences > Hotkeys at this script's row."),
            [this, title] { window_.show_preferences(MainWindow::PreferencesPage::Hotkeys, title); });
        add(tr("Set Icon from Current Window"), QStringLiteral("scriptEditorTreeIconAction"),
            tr("Captures the running script's window (or the active image) as this script's icon."),
            [this, path, relative] {
                // The tree is rebuilt meanwhile, so the item is found again by its path.
                for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
                    if ((*it)->data(0, PathRole).toString() == path &&
                        (*it)->data(0, RelativePathRole).toString() == relative) {
                        set_script_icon_from_window(*it);
                        // Setting the icon rebuilds the tree, so the loop has to end here: the
                        // iterator would go on over deleted items.
                        return;
                    }
                }
            });
        if (!shipped.isEmpty()) {
            menu.addSeparator();
            add(tr("Revert to Bundled"), QStringLiteral("scriptEditorTreeRevertAction"), {},
                [this, path, shipped] { revert_override_to_bundled(path, shipped); });
        }
    } else {
        const QString folder = item->data(0, FolderRole).toString();
        // An item with neither a script path nor a folder path has nothing to offer, so no menu
        // opens.
        if (folder.isEmpty()) {
            return;
        }
        add(tr("New Script"), QStringLiteral("scriptEditorTreeNewAction"), {}, [this] { new_script(); });
        add(tr("Show in Folder"), QStringLiteral("scriptEditorTreeRevealAction"), {},
            [this, folder] { window_.reveal_path_in_file_explorer(folder, false); });
    }
    (void)menu.exec(tree_->viewport()->mapToGlobal(position));
    // Closing the menu without a choice leaves this empty, and calling an empty std::function
    // throws.
    if (chosen) {
        chosen();
    }
}

// If the editor shows the reverted copy, the bundled script is loaded first, so current_path_
// names a file the refreshed tree can select. A false answer with no error text prints nothing.
void ScriptEditorDialog::revert_override_to_bundled(const QString& user_copy_path, const QString& shipped_path) {
    QString error;
    if (confirm_and_revert_override(this, user_copy_path, shipped_path, &error)) {
        if (current_path_ == user_copy_path) {
            load_script(shipped_path);
        }
        refresh_script_tree(current_path_);
        return;
    }
    if (!error.isEmpty()) {
        append_console(2, error);
    }
}

// Takes the picture from the running script's window if there is one, else from the active
// document. Returns an error text, empty on success. The target path is handed out before the
// write, so the caller has it even when writing fails.
QString ScriptEditorDialog::write_icon_from_current_window(ScriptEngineHost& host, const QString& relative_path,
                                                           QString* written_path) {
    QImage image = host.active_canvas_window_image();
    if (image.isNull()) {
        if (DocumentSession* session = host.window().session_with_id(host.active_session_id())) {
            image = qimage_from_document(session->document, true);
        }
    }
    if (image.isNull()) {
        return tr("Open a document or a script window first, then set the icon from it.");
    }
    // The target is worked out from the user folder, for the icon of a bundled script as well.
    const QString target = script_icon_write_target(host.window().user_scripts_directory(), relative_path);
    if (written_path != nullptr) {
        *written_path = target;
    }
    if (write_script_icon(image, target)) {
        return {};
    }
    return tr("Could not write %1").arg(QDir::toNativeSeparators(target));
}

// A null item or a folder has no relative path and is ignored.
void ScriptEditorDialog::set_script_icon_from_window(QTreeWidgetItem* item) {
    const QString relative = item != nullptr ? item->data(0, RelativePathRole).toString() : QString();
    if (relative.isEmpty()) {
        return;
    }
    // Copied now because the refresh at the end deletes the item.
    const QString item_path = item->data(0, PathRole).toString();
    QString written;
    const QString error = write_icon_from_current_window(host_, relative, &written);
    if (!error.isEmpty()) {
        append_console(2, error);
        return;
    }
    console_->appendPlainText(tr("Saved icon to %1").arg(QDir::toNativeSeparators(written)));
    refresh_script_tree(item_path);
}

// Forgetting the item as well as stopping the timer means the next move, even over the same row,
// counts as a new hover and starts the full delay again.
void ScriptEditorDialog::cancel_hover() {
    hovered_item_ = nullptr;
    hover_timer_.stop();
    hide_script_hover_card();
}

// The card is hidden, not deleted, and shown again with new content; it is null until the first
// hover.
void ScriptEditorDialog::hide_script_hover_card() {
    if (hover_card_ != nullptr) {
        hover_card_->hide();
    }
}

// Watches the tree's viewport for the hover card and hands the event on to QDialog, so clicks and
// scrolling still reach the tree.
bool ScriptEditorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_->viewport()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::Leave:
            case QEvent::Hide:
            // Scrolling moves the rows under a resting pointer, so the card would stand beside the
            // wrong script.
            case QEvent::Wheel:
                cancel_hover();
                break;
            case QEvent::MouseMove: {
                QTreeWidgetItem* item = tree_->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
                // Moves inside one row change nothing, so small movements do not restart the delay
                // or hide a card already shown.
                if (item != hovered_item_) {
                    hovered_item_ = item;
                    hide_script_hover_card();
                    if (item != nullptr && !item->data(0, PathRole).toString().isEmpty()) {
                        // Starting a running timer begins the delay anew: crossing into another
                        // script after 200 ms gives that script its full 350 ms.
                        hover_timer_.start();
                    } else {
                        // Over a folder or empty space the delay for the previous row must not run
                        // out.
                        hover_timer_.stop();
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Fills the card from the item's roles, then places it beside the tree. The timer passes
// hovered_item_ as it stands, which may be null.
void ScriptEditorDialog::show_script_hover_card(QTreeWidgetItem* item) {
    if (item == nullptr || item->data(0, PathRole).toString().isEmpty()) {
        return;
    }
    if (hover_card_ == nullptr) {
        hover_card_ = new ScriptHoverCard(this);
    }
    ScriptHoverCard::Content content;
    content.icon = item->icon(0);
    content.title = item->text(0);
    const QString author = item->data(0, AuthorRole).toString();
    if (!author.isEmpty()) {
        content.byline = tr("by %1").arg(author);
    }
    content.description = item->data(0, DescriptionRole).toString();
    content.file_name = item->data(0, FileNameRole).toString();
    if (item->data(0, OpensWindowRole).toBool()) {
        content.window_note = tr("Creates its own window or document");
    }
    if (!item->data(0, BundledPathRole).toString().isEmpty()) {
        content.override_note = tr("Modified copy overrides the bundled script");
    }
    // The content goes in before the placement, which uses the card's width and height.
    hover_card_->set_content(std::move(content));

    QWidget* viewport = tree_->viewport();
    // Starts 6 pixels right of the tree and 8 above the row. The row's rectangle is in viewport
    // coordinates, so it is mapped to the screen.
    QPoint position =
        viewport->mapToGlobal(QPoint(viewport->width() + 6, tree_->visualItemRect(item).top() - 8));
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        // A card that would pass the right edge goes to the left of the tree instead. With the
        // viewport at 900 and 310 wide, a 280 wide card starts at 1216 and ends at 1496; if the
        // screen ends at 1439, it moves to 900 - 280 - 6 = 614.
        if (position.x() + hover_card_->width() > area.right()) {
            position.setX(viewport->mapToGlobal(QPoint(0, 0)).x() - hover_card_->width() - 6);
        }
        if (position.y() < area.top()) {
            position.setY(area.top());
        } else {
            // Near the lower edge the card slides up to fit: with the area's bottom at 899 and a
            // height of 200, its top is at most 699.
            position.setY(std::min(position.y(), area.bottom() - hover_card_->height()));
        }
    }
    hover_card_->move(position);
    hover_card_->update();
    hover_card_->show();
}

}  // namespace velmor::ui
