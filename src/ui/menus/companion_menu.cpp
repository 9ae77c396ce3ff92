/*
 * Fills the Companions submenu from manifest files and starts, shows or quits the programs they
 * describe. The menu is rebuilt from disk each time it opens. Choosing an entry first tries to
 * reach a running companion through the shared connection, and only when that fails is the
 * manifest read again, approved and started. Approvals persist in the settings as digests of
 * manifest contents. A short-lived record of recent starts bridges the time until a companion
 * attaches.
 */
#include "ui/menus/companion_menu.h"

#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

namespace velmor::ui {

namespace {

constexpr const char* kApprovedManifestsKey = "companions/approvedManifests";
constexpr const char* kCommandSearchDataEntryProperty = "velmor.commandSearchDataEntry";
constexpr int kShortMessageMs = 4000;
constexpr int kFailureMessageMs = 8000;

// One connection serves the whole process. It is created on first use with its callbacks unset,
// and the code below treats that as nothing attached.
CompanionConnection& connection_slot() {
    static CompanionConnection connection;
    return connection;
}

// Qt reads a single ampersand in a menu text as a shortcut marker. "R&D Tools" becomes "R&&D
// Tools" and is displayed as "R&D Tools".
QString doubled_ampersands(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The QProcess object only carries the settings. A detached program keeps running after the object
// is destroyed, and its standard input is the null device.
bool start_detached(const QString& program, const QStringList& arguments, const QString& working_directory,
                    const QProcessEnvironment& environment) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(working_directory);
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

QAction* add_entry(QMenu& menu, const QString& text, const QString& name, bool data_entry, bool without_document) {
    QAction* action = menu.addAction(text);
    action->setObjectName(name);
    // Without this, Qt on macOS may move an action into the application menu by its text, and the
    // "Quit" entries would be candidates.
    action->setMenuRole(QAction::NoRole);
    if (data_entry) {
        action->setProperty(kCommandSearchDataEntryProperty, true);
    }
    if (without_document) {
        action->setProperty(kWorksWithoutDocumentProperty, true);
    }
    return action;
}

}  // namespace

void set_companion_connection(CompanionConnection connection) {
    connection_slot() = std::move(connection);
}

// Looked up again at each use, so replacing the connection also takes effect for menus that
// already exist.
const CompanionConnection& companion_connection() {
    return connection_slot();
}

// A missing setting yields an empty list, which means nothing has been approved yet.
QStringList approved_companion_manifests() {
    return app_settings().value(QLatin1String(kApprovedManifestsKey)).toStringList();
}

// With FLATPAK_ID set, programs cannot be started from here, and only companions that are already
// attached stay usable. The launcher is kept in a member instead of being called directly.
CompanionMenu::CompanionMenu(QMenu& parent, MainWindow& window)
    : QObject(&parent), window_(window), start_(start_detached), can_start_(qEnvironmentVariableIsEmpty("FLATPAK_ID")) {
    menu_ = parent.addMenu(tr("&Companions"));
    menu_->setObjectName(QStringLiteral("companionsMenu"));
    menu_->menuAction()->setMenuRole(QAction::NoRole);
    // The window's own language switch retitles bound actions; the entries follow at the next opening.
    bind_translated_text(menu_->menuAction(), "&Companions", "velmor::ui::CompanionMenu");
    connect(menu_, &QMenu::aboutToShow, this, &CompanionMenu::rebuild);
    // The filter catches language changes sent to the menu, which must renew the entries as well
    // as the title.
    menu_->installEventFilter(this);
    rebuild();
}

CompanionMenu::~CompanionMenu() = default;

void CompanionMenu::set_builtin_action(QAction* action) {
    builtin_ = action;
    rebuild();
}

// An unset callback counts as not attached.
bool CompanionMenu::attached(const QString& id) const {
    const CompanionConnection& connection = companion_connection();
    return connection.attached && connection.attached(id);
}

bool CompanionMenu::send(const QString& id, const QString& action) const {
    const CompanionConnection& connection = companion_connection();
    return connection.send && connection.send(id, action);
}

// Order of the result: built-in action, one entry per manifest, quit entries for attached
// companions, then problems and the folder. Old actions are removed first, so repeated calls do
// not pile up entries.
void CompanionMenu::rebuild() {
    // The built-in action belongs to the window: clearing only takes it out.
    for (QAction* action : menu_->actions()) {
        menu_->removeAction(action);
        if (action != builtin_.data()) {
            // Taking an action out of a menu does not delete it, so the menu's own entries are
            // disposed of here.
            action->deleteLater();
        }
    }
    if (builtin_) {
        menu_->addAction(builtin_.data());
        menu_->addSeparator();
    }
    problems_.clear();
    const std::vector<CompanionManifest> manifests = load_companion_manifests(&problems_);
    // Points into the manifests vector, which stays unchanged until the function ends. Collecting
    // first lets the quit entries form a group of their own.
    std::vector<const CompanionManifest*> running;
    for (const CompanionManifest& manifest : manifests) {
        const bool is_attached = attached(manifest.id);
        if (is_attached) {
            // Once attached, the companion is no longer starting, so the record goes.
            starting_.erase(manifest.id);
            running.push_back(&manifest);
        }
        const QString label = doubled_ampersands(manifest.menu_label);
        const bool supported = companion_protocol_supported(manifest);
        // An attached companion needs no start, so it stays available even where starting is ruled
        // out.
        const bool available = can_start_ || is_attached;
        QString text = label;
        if (!supported) {
            // Tells which side is outdated. With a maximum of 3, an unsupported manifest that
            // needs at least 4 asks for a newer Velmor; any other unsupported one needs an update
            // itself.
            text = (manifest.min_protocol > kCompanionProtocolMax ? tr("%1 (needs a newer Velmor)")
                                                                  : tr("%1 (needs an update)"))
                       .arg(label);
        } else if (!available) {
            text = tr("%1 (start it outside Velmor)").arg(label);
        }
        QAction* entry = add_entry(*menu_, text, QStringLiteral("companionAction_") + manifest.id, true, true);
        entry->setEnabled(supported && available);
        entry->setToolTip(manifest.name);
        // The manifest is captured by value, because the vector is gone by the time the entry is
        // clicked.
        connect(entry, &QAction::triggered, this, [this, manifest] { (void)activate(manifest); });
    }
    for (std::size_t i = 0; i < running.size(); ++i) {
        if (i == 0) {
            menu_->addSeparator();
        }
        const CompanionManifest manifest = *running[i];
        QAction* entry = add_entry(*menu_, tr("Quit %1").arg(doubled_ampersands(manifest.name)),
                                   QStringLiteral("companionQuitAction_") + manifest.id, true, true);
        connect(entry, &QAction::triggered, this, [this, manifest] { (void)quit(manifest); });
    }
    // The placeholder appears only if nothing was found at all. With unreadable manifests, the
    // problems entry takes its place.
    if (manifests.empty() && problems_.isEmpty()) {
        add_entry(*menu_, tr("No companion apps installed"), QStringLiteral("companionsNoneAction"), true, false)
            ->setEnabled(false);
    }
    menu_->addSeparator();
    if (!problems_.isEmpty()) {
        QAction* problems = add_entry(*menu_, tr("Manifests That Could Not Be Read..."),
                                      QStringLiteral("companionsProblemsAction"), true, true);
        connect(problems, &QAction::triggered, this, &CompanionMenu::show_problems);
    }
    QAction* folder =
        add_entry(*menu_, tr("Open Companions Folder"), QStringLiteral("companionsOpenFolderAction"), false, true);
    connect(folder, &QAction::triggered, this, &CompanionMenu::open_folder);
}

// Returns true if the companion was asked to show itself, is still starting, or has just been
// started. The cheap answers come first, so the file is read and the approval asked only when a
// new process is really needed.
bool CompanionMenu::activate(const CompanionManifest& manifest) {
    if (!companion_protocol_supported(manifest)) {
        return false;
    }
    // Sending doubles as the test for a running companion: failure simply leads on to starting it.
    if (send(manifest.id, QStringLiteral("show"))) {
        starting_.erase(manifest.id);
        window_.statusBar()->showMessage(tr("Asked %1 to show its panel").arg(manifest.name), kShortMessageMs);
        return true;
    }
    if (!can_start_) {
        return false;
    }
    // A second click within the starting window gets a message instead of a second process. After
    // the deadline a new attempt is allowed, so a companion that never attached does not block its
    // entry.
    if (const auto found = starting_.find(manifest.id); found != starting_.end() && !found->second.hasExpired()) {
        window_.statusBar()->showMessage(tr("%1 is starting...").arg(manifest.name), kShortMessageMs);
        return true;
    }
    // The file as it is now, checked again: what the person approves is what runs.
    CompanionManifest current;
    for (CompanionManifest& loaded : load_companion_manifests(nullptr, QFileInfo(manifest.manifest_path).absolutePath())) {
        // Both path and id must match. If the file has vanished or now carries another id, current
        // stays empty and the failure message below is shown.
        if (loaded.manifest_path == manifest.manifest_path && loaded.id == manifest.id) {
            current = std::move(loaded);
        }
    }
    const QString program = current.id.isEmpty() ? QString() : resolve_companion_command(current);
    const CompanionConnection& connection = companion_connection();
    // Starting needs an environment from the connection. Without that callback this falls through
    // to the failure message.
    if (!program.isEmpty() && connection.environment) {
        // Declining ends here without a failure message, since nothing was tried.
        if (!approved_to_start(current, program)) {
            return false;
        }
        if (start_(program, current.arguments, companion_working_directory(current), connection.environment(current))) {
            // Recorded only after a successful launch, so a failed one can be retried at once.
            starting_[manifest.id] = QDeadlineTimer(starting_window_ms_);
            window_.statusBar()->showMessage(tr("Starting %1...").arg(manifest.name), kShortMessageMs);
            return true;
        }
    }
    window_.statusBar()->showMessage(tr("Could not start %1 (%2)").arg(manifest.name, manifest.command),
                                     kFailureMessageMs);
    return false;
}

// Approval is tied to the SHA-256 of the manifest's contents, not to its name or id. An edited
// manifest gives a new digest and is asked about again. A file that cannot be opened is refused.
bool CompanionMenu::approved_to_start(const CompanionManifest& manifest, const QString& program) {
    QFile file(manifest.manifest_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // The read is capped so that an oversized file is not loaded whole.
    const QByteArray bytes = file.read(kCompanionManifestMaxBytes + 1);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    QStringList approved = approved_companion_manifests();
    if (approved.contains(digest)) {
        return true;
    }
    QMessageBox box(QMessageBox::Question, tr("Start Companion"),
                    tr("%1 has not been started from Velmor before. Start it?\n\nProgram: %2\nArguments: %3\n"
                       "Folder: %4")
                        .arg(manifest.name, QDir::toNativeSeparators(program),
                             manifest.arguments.isEmpty() ? tr("(none)") : manifest.arguments.join(QLatin1Char(' ')),
                             QDir::toNativeSeparators(companion_working_directory(manifest))),
                    QMessageBox::NoButton, &window_);
    box.setObjectName(QStringLiteral("companionApprovalMessage"));
    // Names and arguments come from the manifest, so they are shown literally and not interpreted
    // as rich text.
    box.setTextFormat(Qt::PlainText);
    QPushButton* start = box.addButton(tr("Start"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Pressing Enter by reflex declines. Closing the box counts as declining too, as only the
    // Start button is accepted below.
    box.setDefaultButton(cancel);
    exec_dialog(box);
    if (box.clickedButton() != start) {
        return false;
    }
    // Only a yes is remembered; after a no, the same question comes up next time.
    approved.push_back(digest);
    QSettings settings = app_settings();
    settings.setValue(QLatin1String(kApprovedManifestsKey), approved);
    // Written out at once, so the approval does not depend on a later flush.
    settings.sync();
    return true;
}

// Only sends the request and does not wait for the program to end. Dropping the starting record
// means a new start is not held back by the old deadline.
bool CompanionMenu::quit(const CompanionManifest& manifest) {
    if (!send(manifest.id, QStringLiteral("quit"))) {
        return false;
    }
    starting_.erase(manifest.id);
    window_.statusBar()->showMessage(tr("Asked %1 to quit").arg(manifest.name), kShortMessageMs);
    return true;
}

// Shows the problems gathered by the latest rebuild, without reading the folder again.
void CompanionMenu::show_problems() {
    show_information_message(&window_, tr("Companion Manifests"),
                             tr("These files in the companions folder were skipped:") + QStringLiteral("\n\n") +
                                 problems_.join(QLatin1Char('\n')),
                             QStringLiteral("companionProblemsMessage"));
}

void CompanionMenu::open_folder() {
    const QString folder = companions_folder_path();
    // Creates the folder if needed, so there is something to open before the first companion is
    // installed.
    QDir().mkpath(folder);
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool CompanionMenu::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menu_ && event->type() == QEvent::LanguageChange) {
        menu_->setTitle(tr("&Companions"));
        rebuild();
    }
    // The event is passed on, so the menu still does its own handling of the language change.
    return QObject::eventFilter(watched, event);
}

}  // namespace velmor::ui
