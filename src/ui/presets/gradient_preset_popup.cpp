/*
 * Builds a folder tree from the library's flat entry list in two forms: a plain list of ids, and
 * tree widgets in a popup under a button. Both split each entry's folder path at the slashes,
 * create a folder the first time it is met and append the entry to the deepest one, so they give
 * the same order. The popup's items hold only entry ids, and a click looks the entry up in the
 * library again before handing it to the caller.
 */
#include "ui/presets/gradient_preset_popup.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QHash>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/gradient_library.h"

namespace velmor::ui {

namespace {

// Folders and gradients share one child list, so they stay mixed in the order the library first
// mentions them.
struct Child {
    bool folder = false;
    QString value;  // the folder's full path, or the entry id
};

}  // namespace

// With g1 in "A/B", g2 in no folder and g3 in "A", the root holds A and g2, and A holds "A/B" and
// g3. The walk therefore returns g1, g3, g2.
QStringList gradient_preset_popup_order(const GradientLibrary& library) {
    QHash<QString, std::vector<Child>> children;
    children.insert(QString(), {});
    for (const GradientLibraryEntry& entry : library.entries()) {
        QString parent;
        // Skipping empty parts makes "/A//B/" the same folder as "A/B". An empty folder runs the
        // loop zero times, which leaves the entry at the root.
        for (const QString& part : entry.folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            const QString path = parent.isEmpty() ? part : parent + QLatin1Char('/') + part;
            if (!children.contains(path)) {
                children[parent].push_back({true, path});
                children.insert(path, {});
            }
            parent = path;
        }
        children[parent].push_back({false, entry.id});
    }
    QStringList order;
    // Each level keeps a folder path and the index of its next child, so a parent resumes where it
    // stopped once a subfolder is finished.
    std::vector<std::pair<QString, std::size_t>> stack{{QString(), 0}};
    while (!stack.empty()) {
        auto& [path, index] = stack.back();
        const auto found = children.constFind(path);
        if (found == children.constEnd() || index >= found->size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push below, because growing the vector can invalidate the
        // path and index references.
        const Child child = (*found)[index++];
        if (child.folder) {
            stack.emplace_back(child.value, 0);
        } else {
            order.append(child.value);
        }
    }
    return order;
}

void show_gradient_preset_popup(QPushButton* anchor, GradientLibrary& library,
                                std::function<void(const GradientLibraryEntry&)> chosen,
                                std::function<void()> manage) {
    const QString base = anchor->objectName();
    auto* popup = new QFrame(anchor, Qt::Popup);
    popup->setObjectName(base + QStringLiteral("Popup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* tree = new QTreeWidget(popup);
    tree->setObjectName(base + QStringLiteral("Tree"));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setIconSize(QSize(112, 28));
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    const QIcon folder_icon = anchor->style()->standardIcon(QStyle::SP_DirIcon);
    // Keyed by full path, so "A/X" and "B/X" remain separate folders.
    QHash<QString, QTreeWidgetItem*> folders;
    for (const GradientLibraryEntry& entry : library.entries()) {
        QTreeWidgetItem* parent = nullptr;
        QString path;
        for (const QString& part : entry.folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            path = path.isEmpty() ? part : path + QLatin1Char('/') + part;
            if (QTreeWidgetItem* existing = folders.value(path)) {
                parent = existing;
                continue;
            }
            auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
            item->setText(0, gradient_folder_display_name(part));
            item->setIcon(0, folder_icon);
            folders.insert(path, item);
            parent = item;
        }
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        item->setText(0, gradient_library_entry_display_name(entry));
        item->setIcon(0, QIcon(entry.thumbnail));
        // Folder items get no id, and that is how a click tells them from gradients.
        item->setData(0, Qt::UserRole, entry.id);
    }
    tree->expandAll();
    layout->addWidget(tree, 1);
    auto* manage_button = new QPushButton(
        QCoreApplication::translate("velmor::ui::GradientPresetPopup", "Manage Gradients..."), popup);
    manage_button->setObjectName(base + QStringLiteral("ManageButton"));
    layout->addWidget(manage_button, 0);

    // A style that activates on a single click sends both signals for one click.
    auto closing = std::make_shared<bool>(false);
    // The lambda is copied into two connections, so the flag is shared through a pointer rather
    // than captured by value.
    const auto choose = [popup, &library, chosen, closing](QTreeWidgetItem* item) {
        if (*closing) {
            return;
        }
        const QString id = item->data(0, Qt::UserRole).toString();
        if (id.isEmpty()) {
            item->setExpanded(!item->isExpanded());
            return;
        }
        // If the id is no longer in the library, the popup closes without calling the callback.
        if (const GradientLibraryEntry* entry = library.find_entry(id)) {
            chosen(*entry);
        }
        *closing = true;
        popup->close();
    };
    QObject::connect(tree, &QTreeWidget::itemClicked, popup, [choose](QTreeWidgetItem* item, int) { choose(item); });
    QObject::connect(tree, &QTreeWidget::itemActivated, popup,
                     [choose](QTreeWidgetItem* item, int) { choose(item); });
    QObject::connect(manage_button, &QPushButton::clicked, popup, [popup, manage] {
        // Closing only schedules the deletion, so the captured callback is still alive on the next
        // line.
        popup->close();
        manage();
    });
    // A 200 pixel button gives a popup 380 wide, a 500 pixel button one 500 wide.
    popup->resize(std::max(anchor->width(), 380), 440);
    position_popup_below(*anchor, *popup);
    popup->show();
    tree->setFocus(Qt::PopupFocusReason);
}

}  // namespace velmor::ui
