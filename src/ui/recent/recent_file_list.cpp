#include "ui/recent/recent_file_list.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>

#include "ui/recent/recent_file_order.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString row_name(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(path) : name;
}

}  // namespace

RecentFileList::RecentFileList(QWidget* parent, int max_rows)
    : QListWidget(parent), max_rows_(std::max(max_rows, 1)) {
    setMouseTracking(true);
    connect(this, &QListWidget::itemEntered, this, [this](QListWidgetItem* item) { show_remove_button_for(item); });
}

int RecentFileList::row_height() const {
    return std::max(fontMetrics().height() + 8, 22);
}

void RecentFileList::set_fixed_rows(int n) {
    fixed_rows_ = std::max(n, 0);
    refresh_height();
}

void RecentFileList::refresh_height() {
    if (viewMode() != QListView::ListMode) {
        return;
    }
    const int rows = std::min(max_rows_, fixed_rows_ == 0 ? count() : fixed_rows_);
    setFixedHeight(rows * row_height() + 14);
}

QSize RecentFileList::sizeHint() const {
    QSize hint = QListWidget::sizeHint();
    const int rows = std::min(max_rows_, fixed_rows_ == 0 ? count() : fixed_rows_);
    hint.setHeight(rows * row_height() + 14);
    return hint;
}

void RecentFileList::set_open_paths(const QList<QString>& paths) {
    open_keys_.clear();
    for (const QString& path : paths) {
        open_keys_.insert(recent_open_path_key(path));
    }
    refresh_open_marks();
}

void RecentFileList::refresh_open_marks() {
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* each = item(row);
        const QString path = each->data(kRecentPathRole).toString();
        QFont font = each->font();
        font.setBold(!path.isEmpty() && open_keys_.contains(recent_open_path_key(path)));
        each->setFont(font);
    }
}

void RecentFileList::set_remove_handler(std::function<void(const QString&)> handler, const QString& tooltip) {
    remove_handler_ = std::move(handler);
    if (remove_button_ == nullptr) {
        remove_button_ = new QToolButton(viewport());
        remove_button_->setObjectName(QStringLiteral("recentFileRemoveButton"));
        remove_button_->setText(QStringLiteral("\u00d7"));
        remove_button_->setAutoRaise(true);
        remove_button_->hide();
        connect(remove_button_, &QToolButton::clicked, this, [this] {
            const QString path = hovered_path_;
            remove_button_->hide();
            if (!path.isEmpty() && remove_handler_) {
                remove_handler_(path);
            }
        });
    }
    remove_button_->setToolTip(tooltip);
}

void RecentFileList::show_remove_button_for(QListWidgetItem* item) {
    if (remove_button_ == nullptr) {
        return;
    }
    const QString path = item == nullptr ? QString() : item->data(kRecentPathRole).toString();
    hovered_path_ = path;
    if (path.isEmpty()) {
        remove_button_->hide();
        return;
    }
    const QRect rect = visualItemRect(item);
    const int side = std::max(rect.height() - 4, 12);
    remove_button_->setGeometry(rect.right() - side - 2, rect.top() + (rect.height() - side) / 2, side, side);
    remove_button_->show();
    remove_button_->raise();
}

void RecentFileList::leaveEvent(QEvent* event) {
    if (remove_button_ != nullptr && !remove_button_->underMouse()) {
        remove_button_->hide();
    }
    QListWidget::leaveEvent(event);
}

int fill_recent_file_list(QListWidget& list, const QList<QString>& paths, const QString& filter,
                          const QString& empty_text) {
    list.clear();
    const QStringList tokens = recent_filter_tokens(filter);
    int shown = 0;
    for (const QString& path : paths) {
        if (!recent_path_matches(path, tokens)) {
            continue;
        }
        auto* item = new QListWidgetItem(row_name(path), &list);
        item->setData(kRecentPathRole, path);
        item->setToolTip(QDir::toNativeSeparators(path));
        ++shown;
    }
    if (shown == 0 && !paths.isEmpty()) {
        auto* item = new QListWidgetItem(empty_text, &list);
        item->setData(kRecentPathRole, QString());
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled & ~Qt::ItemIsSelectable);
    }
    if (auto* recent = qobject_cast<RecentFileList*>(&list)) {
        recent->refresh_open_marks();
    }
    return shown;
}

}  // namespace velmor::ui
