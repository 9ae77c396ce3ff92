/*
 * Turns a fixed list of menu actions into notices that offer the desktop download.
 * apply_web_desktop_only_commands looks up each listed action in a window and replaces what it did
 * with a handler that shows a message box. That handler picks a command's own text if it has one,
 * and otherwise a general sentence naming the action by its menu path. Both kinds of notice end in
 * the same box routine, which opens the download page through one shared, replaceable opener. The
 * actions must already exist in the window, and be connected to it, when the list is applied.
 */
#include "ui/menus/web_desktop_only_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <array>
#include <utility>

#include "ui/dialogs/dialog_utils.h"
#include "ui/window/command_search.h"
#include "ui/window/hotkey_registry.h"

namespace velmor::ui {

namespace {

constexpr const char* kDesktopDownloadUrl = "https://velmor.org/download/";
constexpr const char* kDefaultMessageBoxName = "desktopOnlyFeatureMessageBox";
// Holds UTF-8 bytes outside Latin-1, so it has to be read with fromUtf8, unlike the two strings
// above it.
constexpr const char* kMenuPathSeparator = " \u203A ";

// Null as the second value selects the general notice, and null as the third the default box name.
// QT_TRANSLATE_NOOP only marks the text for extraction; the lookup happens on each click and must
// name the same context, "velmor::ui::MainWindow".
constexpr std::array kCommands{
    DesktopOnlyCommand{"fileOpenFolderAction", nullptr, nullptr},
    DesktopOnlyCommand{"fileImportScannerAction", nullptr, nullptr},
    DesktopOnlyCommand{"fileImportPhotocopyAction", nullptr, nullptr},
    DesktopOnlyCommand{"fileImportDivideScannedAction", nullptr, nullptr},
    DesktopOnlyCommand{"fileImportScanBookAction", nullptr, nullptr},
    DesktopOnlyCommand{"fileImportFilesAsLayersAction", nullptr, nullptr},
    DesktopOnlyCommand{"filePlaceLinkedAction", nullptr, nullptr},
    DesktopOnlyCommand{"fileExportDocumentsToFolderAction", nullptr, nullptr},
    DesktopOnlyCommand{"fileExportImageSequenceAction", nullptr, nullptr},
    DesktopOnlyCommand{"filePageSetupAction", nullptr, nullptr},
    DesktopOnlyCommand{"filePrintAction", nullptr, nullptr},
    DesktopOnlyCommand{"typeRecognizeTextAction", nullptr, nullptr},
    DesktopOnlyCommand{"typeCopyTextFromImageAction", nullptr, nullptr},
    DesktopOnlyCommand{"filterGmicLibraryAction",
                       QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                                         "The G'MIC Filter Library, nearly 400 filters, is part of the desktop "
                                         "version of Velmor for Windows, macOS and Linux."),
                       "gmicDesktopOnlyMessageBox"},
    DesktopOnlyCommand{"filterGeglFiltersAction", nullptr, nullptr},
    DesktopOnlyCommand{"pluginsOpenAiImagesAction", nullptr, nullptr},
    DesktopOnlyCommand{"windowFloatDocumentAction", nullptr, nullptr},
    DesktopOnlyCommand{"windowFloatAllAction", nullptr, nullptr},
    DesktopOnlyCommand{"windowTileAction", nullptr, nullptr},
    DesktopOnlyCommand{"windowCascadeAction", nullptr, nullptr},
    DesktopOnlyCommand{"helpAiSetupAction", nullptr, nullptr},
};

// The setter and open_desktop_download_page share this one function object through the returned
// reference. It starts empty, which means the desktop is used.
std::function<void(const QUrl&)>& desktop_download_opener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

QString command_text(const QAction* action) { return strip_menu_ellipsis(clean_action_text(action)); }

}  // namespace

std::span<const DesktopOnlyCommand> web_desktop_only_commands() { return kCommands; }

QUrl desktop_download_url() { return QUrl(QString::fromLatin1(kDesktopDownloadUrl)); }

void open_desktop_download_page() {
    if (desktop_download_opener()) {
        desktop_download_opener()(desktop_download_url());
        return;
    }
    (void)QDesktopServices::openUrl(desktop_download_url());
}

void set_desktop_download_opener_for_testing(std::function<void(const QUrl&)> opener) {
    desktop_download_opener() = std::move(opener);
}

// The result of exec_dialog is dropped because clickedButton identifies the choice. If the box
// closes without a click on the download button, the comparison fails and no page opens.
void exec_message_box_with_desktop_download(QMessageBox& box) {
    QPushButton* download = box.addButton(tr("Get the Desktop Version"), QMessageBox::ActionRole);
    download->setObjectName(QStringLiteral("desktopDownloadButton"));
    box.setDefaultButton(download);
    (void)exec_dialog(box);
    if (box.clickedButton() == download) {
        open_desktop_download_page();
    }
}

void show_desktop_only_message(QWidget* parent, const QString& title, const QString& text,
                               const QString& object_name) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    // Plain text keeps Qt from reading markup into a message or an action's name.
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(object_name.isEmpty() ? QString::fromLatin1(kDefaultMessageBoxName) : object_name);
    exec_message_box_with_desktop_download(box);
}

// The empty object name passed at the end makes show_desktop_only_message fall back to
// kDefaultMessageBoxName.
void show_desktop_only_feature_message(QWidget* parent, const QString& feature) {
    show_desktop_only_message(parent, tr("Desktop Version Only"),
                              tr("%1 does not work in the web version of Velmor. To use it, download the desktop "
                                 "version, which is free for Windows, macOS and Linux.")
                                  .arg(feature),
                              QString());
}

// Walks the menu bar to find where the action sits, then adds the action's own text last. With top
// "File", path "Import" and text "Scanner" the parts join to "File › Import › Scanner".
QString action_menu_path(const QAction* action, const QWidget* window) {
    if (action == nullptr) {
        return {};
    }
    QStringList parts;
    if (window != nullptr) {
        if (const auto* bar = window->findChild<QMenuBar*>()) {
            bool found = false;
            for_each_menu_bar_command(bar, false, [&](QAction* visited, const QString& top, const QStringList& path) {
                // The visitor has no way to stop the walk, so the flag keeps the first match only;
                // an action reachable through two menus would otherwise get both paths.
                if (!found && visited == action) {
                    found = true;
                    parts << top << path;
                }
            });
        }
    }
    parts << command_text(action);
    return parts.join(QString::fromUtf8(kMenuPathSeparator));
}

void make_desktop_only_command(QAction* action, QWidget* window, const DesktopOnlyCommand& command) {
    // An action that is already marked keeps its first notice, and handlers connected to the
    // window since then are left alone. Null is accepted so that callers can pass a failed lookup
    // straight in.
    if (action == nullptr || window == nullptr || action->property(kDesktopOnlyCommandProperty).toBool()) {
        return;
    }
    action->setProperty(kDesktopOnlyCommandProperty, true);
    // Must come before the connect below: the new handler also has the window as its receiver and
    // would be removed with the old ones. Connections to other receivers stay.
    QObject::disconnect(action, SIGNAL(triggered(bool)), window, nullptr);
    const QString message = command.message != nullptr ? QString::fromUtf8(command.message) : QString();
    const QString box_name =
        command.message_box_name != nullptr ? QString::fromLatin1(command.message_box_name) : QString();
    // The handler owns this copy, so it doesn't depend on the command's pointers after the call.
    // Translating from it at click time gives the text in the language then in use, while message
    // only decides which notice to show.
    const QByteArray source = command.message != nullptr ? QByteArray(command.message) : QByteArray();
    QObject::connect(action, &QAction::triggered, window, [action, window, message, box_name, source] {
        if (!message.isEmpty()) {
            show_desktop_only_message(window, command_text(action),
                                      QCoreApplication::translate("velmor::ui::MainWindow", source.constData()),
                                      box_name);
            return;
        }
        show_desktop_only_feature_message(window, action_menu_path(action, window));
    });
}

void apply_web_desktop_only_commands(QWidget& window) {
    for (const DesktopOnlyCommand& command : web_desktop_only_commands()) {
        // findChild gives null for an action the window lacks, and make_desktop_only_command then
        // does nothing.
        make_desktop_only_command(window.findChild<QAction*>(QLatin1String(command.object_name)), &window, command);
    }
}

}  // namespace velmor::ui
