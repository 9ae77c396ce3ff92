// The window's home screen: the start panel laid over the document tabs while
// no document is open, fed with the recent files and open paths, and its
// signals answered by the window's own commands.

#include "ui/window/main_window.h"

#include "ui/dialogs/dialog_utils.h"
#include "ui/recent/recent_file_list.h"
#include "ui/recent/recent_thumbnail_cache.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/start/home_screen.h"
#include "ui/window/start/start_panel.h"

#include <QAction>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace velmor::ui {

namespace {

constexpr int kThumbnailCleanupMs = 4000;
// The document tabs' own minimum, kept while the home screen raises it.
constexpr char kSavedMinimumProperty[] = "velmorHomeScreenSavedMinimum";

// Keeps the panel over the whole document area as the tabs change size.
class StartPanelPlacement final : public QObject {
public:
    StartPanelPlacement(QTabWidget& tabs, StartPanel& panel) : QObject(&panel), tabs_(tabs), panel_(panel) {
        tabs.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &tabs_ && event->type() == QEvent::Resize && panel_.isVisible()) {
            panel_.setGeometry(tabs_.rect());
        }
        return false;
    }

private:
    QTabWidget& tabs_;
    StartPanel& panel_;
};

// The start panel's Clear asks first; the menus' Clear actions do not.
void confirm_clear_recent_files(MainWindow& window) {
    QMessageBox box(QMessageBox::Question, MainWindow::tr("Clear Recent Files"),
                    MainWindow::tr("Remove every file from the Recent Files list?\n\nThis cannot be undone. The "
                                   "files themselves are not deleted."),
                    QMessageBox::NoButton, &window);
    box.setObjectName(QStringLiteral("clearRecentFilesMessageBox"));
    QPushButton* confirm = box.addButton(MainWindow::tr("Clear Recent Files"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("clearRecentFilesConfirmButton"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    exec_dialog(box);
    if (box.clickedButton() == confirm) {
        window.clear_recent_files();
    }
}

}  // namespace

void MainWindow::update_start_panel_visibility() {
    if (document_tabs_ == nullptr || tearing_down_) {
        return;
    }
    if (start_panel_ == nullptr) {
        // The hidden workspace of an agent shows nobody the person's recent files.
        if (!property(kStartPanelAllowedProperty).toBool() || unattended_automation()) {
            return;
        }
        auto* panel = new StartPanel(document_tabs_);
        panel->hide();
        start_panel_ = panel;
        new StartPanelPlacement(*document_tabs_, *panel);
        connect(panel, &StartPanel::minimum_size_changed, this, [this] { apply_home_screen_minimum_size(); });
        connect(panel, &StartPanel::new_document_requested, this, [this] { create_new_document(); });
        connect(panel, &StartPanel::open_requested, this, [this] { open_document(); });
        connect(panel, &StartPanel::recent_file_requested, this,
                [this](const QString& path) { open_recent_document(path); });
        connect(panel, &StartPanel::recent_file_context_menu_requested, this,
                [this, panel](const QString& path, const QPoint& point) {
                    show_recent_path_context_menu(&panel->recent_list(), nullptr, path, false, point);
                });
        connect(panel, &StartPanel::recent_file_remove_requested, this,
                [this](const QString& path) { remove_recent_path(path, false, true); });
        connect(panel, &StartPanel::clear_recent_files_requested, this,
                [this] { confirm_clear_recent_files(*this); });
        connect(panel, &StartPanel::recent_file_sizes_wanted, this, [this] { schedule_recent_history_check(true); });
        connect(panel, &StartPanel::recent_grid_view_changed, this, [this, panel](bool grid) {
            if (grid) {
                panel->retain_thumbnails_of(stored_recent_files_);
            }
        });
        if (auto* clipboard = findChild<QAction*>(QStringLiteral("fileOpenClipboardAction"))) {
            panel->set_clipboard_available(clipboard->isEnabled());
            connect(clipboard, &QAction::changed, panel,
                    [panel, clipboard] { panel->set_clipboard_available(clipboard->isEnabled()); });
            connect(panel, &StartPanel::open_clipboard_requested, clipboard, &QAction::trigger);
        }
        panel->set_recent_file_sizes(recent_file_sizes_);
        // Thumbnails of files that left the history go once start-up has settled.
        QTimer::singleShot(kThumbnailCleanupMs, Qt::CoarseTimer, panel, [this, panel] {
            if (tearing_down_) {
                return;
            }
            if (panel->recent_grid_view() || stored_start_panel_keep_thumbnails_in_list_view()) {
                panel->retain_thumbnails_of(stored_recent_files_);
            } else if (!panel->thumbnail_cache().had_requests()) {
                // A list that keeps no pictures drops them, unless a row already asked for one.
                delete_recent_thumbnails_for_list_view(*this);
            }
        });
    }
    const bool no_document = session_store().size() == 0;
    if (no_document) {
        refresh_recent_history();
        start_panel_->set_recent_files(recent_files_);
        start_panel_->set_open_files(open_file_paths());
        start_panel_->setGeometry(document_tabs_->rect());
        start_panel_->raise();
    }
    start_panel_->setVisible(no_document);
    sync_home_screen_chrome(*this);
    apply_home_screen_minimum_size();
}

void MainWindow::apply_home_screen_minimum_size() {
    if (start_panel_ == nullptr || document_tabs_ == nullptr) {
        return;
    }
    const QVariant saved = document_tabs_->property(kSavedMinimumProperty);
    // While the panel column still stands beside the home screen its drags and
    // stored widths decide the split; the home screen claims its room only
    // once the column is hidden with the rest of the working chrome.
    const bool column_shown = panel_column_ != nullptr && !panel_column_->isHidden();
    if (session_store().size() == 0 && !column_shown) {
        if (!saved.isValid()) {
            document_tabs_->setProperty(kSavedMinimumProperty, document_tabs_->minimumSize());
        }
        const QSize own = document_tabs_->property(kSavedMinimumProperty).toSize();
        document_tabs_->setMinimumSize(own.expandedTo(start_panel_->minimumSizeHint()));
    } else if (saved.isValid()) {
        document_tabs_->setMinimumSize(saved.toSize());
        document_tabs_->setProperty(kSavedMinimumProperty, QVariant());
    }
}

}  // namespace velmor::ui
