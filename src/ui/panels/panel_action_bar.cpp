/*
 * Applies one fixed set of drag and selection settings to a list that the caller owns, and builds
 * action buttons that belong to the given bar and go to the end of its layout.
 */
#include "ui/panels/panel_action_bar.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QToolButton>

namespace velmor::ui {

void configure_reorderable_panel_list(QListWidget& list, QSize icon_size) {
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setDragEnabled(true);
    list.setAcceptDrops(true);
    list.setDropIndicatorShown(true);
    // A drop is inserted between rows instead of replacing the row under the pointer.
    list.setDragDropOverwriteMode(false);
    list.setDefaultDropAction(Qt::MoveAction);
    list.setDragDropMode(QAbstractItemView::InternalMove);
    list.setIconSize(icon_size);
    list.setSpacing(1);
    list.setContextMenuPolicy(Qt::CustomContextMenu);
}

QToolButton* add_panel_action_button(QWidget* bar, QBoxLayout& layout, const char* object_name) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(object_name));
    button->setProperty("channelActionButton", true);
    button->setAutoRaise(false);
    // A click leaves the keyboard focus where it was, for example in the list.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(34, 30);
    button->setIconSize(QSize(20, 20));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    layout.addWidget(button);
    return button;
}

}  // namespace velmor::ui
