/*
 * Fills a combo box with patterns and, for a PatternPickerCombo, opens a tree of folders in place
 * of the flat list. fill_pattern_combo gathers the rows from the document and then from the
 * library or the built-in presets, and selects the wanted id. In a PatternPickerCombo each row
 * exists twice at one index, as a combo item and in entries_, so rows must be added with
 * add_pattern and removed with clear_patterns. showPopup builds a fresh tree from both, and a pick
 * travels back as that index. The id and name are read from item data, not from the visible text.
 */
#include "ui/appearance/layer_style_pattern_picker.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <map>

#include "core/model/builtin_pattern_presets.h"
#include "core/model/pattern_store.h"
#include "core/model/pixel_buffer.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// Looks texts up in the LayerStyleDialog translation context; one that is not translated under
// that context comes back unchanged.
QString tr_picker(const char* text) { return QApplication::translate("velmor::ui::LayerStyleDialog", text); }

constexpr int kMinimumPopupWidth = 320;

}  // namespace

// Tooltips render text that looks like HTML as markup, so such a name is escaped and wrapped in a
// paragraph to show its characters literally. Other text must stay unescaped, or an ampersand
// would appear as its entity.
QString plain_tooltip(const QString& text) {
    return Qt::mightBeRichText(text) ? QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()) : text;
}

// Fewer than 10 rows give a fixed 280. From there each row counts 30 up to a cap of 416, plus 4:
// 10 rows give 304, 13 give 394, and 14 or more give 420.
int pattern_popup_height(int rows) noexcept { return rows < 10 ? 280 : std::min(30 * rows, 416) + 4; }

PatternPickerCombo::PatternPickerCombo(QWidget* parent) : QComboBox(parent) {}

// As a child of this combo the popup would be deleted by the base destructor anyway, but by then
// folder_expanded_, which the tree's handlers write to, is gone. Deleting it here happens while
// the members still exist.
PatternPickerCombo::~PatternPickerCombo() {
    if (popup_ != nullptr) {
        delete popup_.data();
    }
}

void PatternPickerCombo::add_pattern(const QIcon& icon, const QString& text, const QString& tree_text,
                                     const QString& pattern_id, const QString& pattern_name, const QString& folder) {
    // addItem stores its data argument under Qt::UserRole, so kPatternIdRole, used to read the id
    // back, has to be that role.
    addItem(icon, text, pattern_id);
    const int index = count() - 1;
    setItemData(index, pattern_name, kPatternNameRole);
    setItemData(index, plain_tooltip(text), Qt::ToolTipRole);
    // Keeps entries_ in step with the combo items. A row added with plain addItem would have no
    // entry here and shift the later ones out of line.
    entries_.push_back({tree_text, folder});
}

// Leaves folder_expanded_ alone, so folders keep their open or closed state when the combo is
// filled again.
void PatternPickerCombo::clear_patterns() {
    entries_.clear();
    clear();
}

// Replaces the stock popup without calling the base method. The tree is rebuilt at each opening,
// so it shows the current rows, and an empty or disabled combo opens nothing.
void PatternPickerCombo::showPopup() {
    if (!isEnabled() || entries_.empty()) {
        return;
    }
    // The frame deletes itself on close, so popup_ must be a pointer that turns null with it; a
    // raw pointer would dangle here and in the destructor.
    if (popup_ != nullptr) {
        popup_->close();
    }
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setObjectName(objectName() + QStringLiteral("Popup"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto* tree = new QTreeWidget(frame);
    tree->setObjectName(objectName() + QStringLiteral("Tree"));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->setIconSize(iconSize());
    layout->addWidget(tree);

    // Stays empty when nothing is selected or the current pattern lies outside a folder; then no
    // folder is opened on its account.
    const QString current_folder =
        currentIndex() >= 0 && currentIndex() < static_cast<int>(entries_.size())
            ? entries_[static_cast<std::size_t>(currentIndex())].folder
            : QString();
    // Maps a folder name to its row for this popup only. Folders appear in the tree in the order
    // they are first met, not in the map's sorted order.
    std::map<QString, QTreeWidgetItem*> folders;
    QTreeWidgetItem* current_row = nullptr;
    const QIcon folder_icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        const Entry& entry = entries_[k];
        QTreeWidgetItem* parent_row = nullptr;
        if (!entry.folder.isEmpty()) {
            auto found = folders.find(entry.folder);
            if (found == folders.end()) {
                auto* folder_row = new QTreeWidgetItem(tree);
                folder_row->setText(0, entry.folder);
                folder_row->setToolTip(0, plain_tooltip(entry.folder));
                folder_row->setIcon(0, folder_icon);
                // A folder seen for the first time starts open only if it holds the current
                // pattern. After that the remembered state wins, so a folder the user closed stays
                // closed even with the current pattern inside.
                if (!folder_expanded_.contains(entry.folder)) {
                    folder_expanded_.insert(entry.folder, entry.folder == current_folder);
                }
                found = folders.emplace(entry.folder, folder_row).first;
            }
            parent_row = found->second;
        }
        auto* row = parent_row != nullptr ? new QTreeWidgetItem(parent_row) : new QTreeWidgetItem(tree);
        const int index = static_cast<int>(k);
        row->setText(0, entry.tree_text);
        row->setToolTip(0, plain_tooltip(entry.tree_text));
        row->setIcon(0, itemIcon(index));
        row->setData(0, kPatternTreeIndexRole, index);
        // Folder rows lack both roles, and a missing index reads as 0, which is a valid row. This
        // flag is what tells a pattern from a folder.
        row->setData(0, kPatternTreeRowRole, true);
        if (index == currentIndex()) {
            current_row = row;
        }
    }
    // A current row would open its folder when the tree is shown.
    tree->setAutoScroll(false);
    if (current_row != nullptr) {
        tree->setCurrentItem(current_row);
    }
    tree->setAutoScroll(true);
    // Counts the rows visible at opening: three top-level folders, one of them open with 8
    // patterns, make 11 rows and a height of 334.
    int rows = tree->topLevelItemCount();
    for (const auto& [name, folder_row] : folders) {
        const bool expanded = folder_expanded_.value(name);
        folder_row->setExpanded(expanded);
        if (expanded) {
            rows += folder_row->childCount();
        }
    }

    // Connected after the initial expansion, so it records later changes only. The row's text
    // serves as the key, so a folder row must show the exact folder name.
    const auto remember = [this](QTreeWidgetItem* item, bool expanded) {
        if (item != nullptr && item->childCount() > 0) {
            folder_expanded_.insert(item->text(0), expanded);
        }
    };
    connect(tree, &QTreeWidget::itemExpanded, frame, [remember](QTreeWidgetItem* item) { remember(item, true); });
    connect(tree, &QTreeWidget::itemCollapsed, frame, [remember](QTreeWidgetItem* item) { remember(item, false); });
    // setCurrentIndex signals only a change, so activated is emitted as well to report a pick of
    // the row that was already current.
    const auto pick = [this, frame](QTreeWidgetItem* item) {
        const int k = item->data(0, kPatternTreeIndexRole).toInt();
        setCurrentIndex(k);
        emit activated(k);
        frame->close();
    };
    connect(tree, &QTreeWidget::itemClicked, frame, [pick](QTreeWidgetItem* item, int) {
        if (item == nullptr) {
            return;
        }
        if (item->data(0, kPatternTreeRowRole).toBool()) {
            pick(item);
        } else {
            item->setExpanded(!item->isExpanded());
        }
    });
    connect(tree, &QTreeWidget::itemActivated, frame, [pick](QTreeWidgetItem* item, int) {
        if (item != nullptr && item->data(0, kPatternTreeRowRole).toBool()) {
            pick(item);
        }
    });

    frame->resize(std::max(width(), kMinimumPopupWidth), pattern_popup_height(rows));
    position_popup_below(*this, *frame);
    frame->show();
    tree->setFocus(Qt::PopupFocusReason);
    // Scrolling to a row in a closed folder would open the folder.
    if (QTreeWidgetItem* row = tree->currentItem();
        row != nullptr && (row->parent() == nullptr || row->parent()->isExpanded())) {
        tree->scrollToItem(row);
    }
    popup_ = frame;
}

// Closing deletes the frame later, from the event loop, so popup_ is cleared by hand to be null at
// once.
void PatternPickerCombo::hidePopup() {
    if (popup_ != nullptr) {
        popup_->close();
    }
    popup_ = nullptr;
}

// Gives a null icon for an empty tile, a depth other than 8 bits, fewer than four channels or a
// size of zero or less.
QIcon pattern_preset_icon(const PixelBuffer& tile, int size) {
    if (tile.empty() || tile.format().channel_count < 4 || tile.format().depth != BitDepth::u8 || size <= 0) {
        return {};
    }
    QImage source(tile.width(), tile.height(), QImage::Format_RGBA8888);
    const std::size_t row_bytes = static_cast<std::size_t>(tile.width()) * 4;
    for (int y = 0; y < tile.height(); ++y) {
        const auto row = tile.row(y);
        // Copies row by row, taking at most width times 4 bytes, so extra bytes at the end of a
        // tile row are left out and a short row is not read past its end.
        std::memcpy(source.scanLine(y), row.data(), std::min(row_bytes, row.size()));
    }
    QImage icon(size, size, QImage::Format_RGBA8888);
    icon.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is turned into a pixmap.
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // A tile that covers the icon both ways is scaled to one copy. Otherwise it is drawn two
        // by two: at size 24 an 8 by 8 tile becomes four copies of 12 by 12, and so does a 64 by
        // 16 one, its height being under 24.
        if (tile.width() >= size && tile.height() >= size) {
            painter.drawImage(QRect(0, 0, size, size), source);
        } else {
            const int half = size / 2;
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 2; ++x) {
                    painter.drawImage(QRect(x * half, y * half, half, half), source);
                }
            }
        }
    }
    return QIcon(QPixmap::fromImage(icon));
}

// Compares the shape first and then the raw bytes. The empty test keeps memcmp from being given
// null pointers.
bool pattern_tiles_equal(const PixelBuffer& a, const PixelBuffer& b) {
    if (a.width() != b.width() || a.height() != b.height() || !(a.format() == b.format()) ||
        a.byte_size() != b.byte_size()) {
        return false;
    }
    const auto da = a.data();
    const auto db = b.data();
    return da.size() == db.size() && (da.empty() || std::memcmp(da.data(), db.data(), da.size()) == 0);
}

void fill_pattern_combo(QComboBox* combo, const std::string& pattern_id, const std::string& pattern_name,
                        const PatternStore* store, const PatternLibrary* library) {
    // Filling sends no change signals, so a caller that depends on the selection has to read it
    // afterwards.
    const QSignalBlocker blocker(combo);
    auto* picker = dynamic_cast<PatternPickerCombo*>(combo);
    const auto add = [combo, picker](const QIcon& icon, const QString& text, const QString& tree_text,
                                     const QString& id, const QString& name, const QString& folder) {
        if (picker != nullptr) {
            picker->add_pattern(icon, text, tree_text, id, name, folder);
            return;
        }
        combo->addItem(icon, text, id);
        combo->setItemData(combo->count() - 1, name, kPatternNameRole);
        combo->setItemData(combo->count() - 1, plain_tooltip(text), Qt::ToolTipRole);
    };
    if (picker != nullptr) {
        picker->clear_patterns();
    } else {
        combo->clear();
    }
    if (store != nullptr) {
        for (const PatternResource& resource : store->patterns) {
            QString text = document_pattern_display_name(resource);
            if (text.isEmpty()) {
                text = QString::fromStdString(resource.id);
            }
            add(pattern_preset_icon(resource.pixels, 24), text, text, QString::fromStdString(resource.id),
                QString::fromStdString(resource.name), QString());
        }
    }
    if (library != nullptr) {
        for (const PatternLibraryEntry& entry : library->entries()) {
            // The document's own pattern wins over a library entry with the same id, so the id is
            // not listed twice.
            if (store != nullptr && store->find(entry.pattern_id.toStdString()) != nullptr) {
                continue;
            }
            QString label = entry.name;
            // The label is translated only while the entry still has the preset's original name; a
            // renamed one shows its own name. The untranslated name is what goes into the item
            // data.
            if (const BuiltinPatternPreset* preset = find_builtin_pattern_preset(entry.pattern_id.toStdString());
                preset != nullptr && entry.name == QString::fromUtf8(preset->name.data(),
                                                                     static_cast<qsizetype>(preset->name.size()))) {
                label = translate_data_text(std::string(preset->name));
            }
            // The closed combo shows "Stone / Slate" while the tree shows just "Slate" under the
            // folder "Stone". Passing both arguments in one call keeps a "%2" inside a folder name
            // from being replaced.
            const QString text = entry.folder.isEmpty() ? label : tr_picker("%1 / %2").arg(entry.folder, label);
            add(entry.thumbnail.isNull() ? QIcon() : QIcon(entry.thumbnail), text, label, entry.pattern_id,
                entry.name, entry.folder);
        }
    } else {
        // Without a library the built-in presets stand in, their tiles generated here for the
        // icons and their rows put in the default folder.
        for (const BuiltinPatternPreset& preset : builtin_pattern_presets()) {
            const std::string id(preset.id);
            if (store != nullptr && store->find(id) != nullptr) {
                continue;
            }
            const QString name = translate_data_text(std::string(preset.name));
            add(pattern_preset_icon(generate_builtin_pattern_tile(id), 24), name, name, QString::fromStdString(id),
                QString::fromUtf8(preset.name.data(), static_cast<qsizetype>(preset.name.size())),
                default_patterns_folder_name());
        }
    }
    const QString wanted = QString::fromStdString(pattern_id);
    for (int index = 0; index < combo->count(); ++index) {
        if (combo->itemData(index, kPatternIdRole).toString() == wanted) {
            combo->setCurrentIndex(index);
            return;
        }
    }
    // An id found nowhere gets a row of its own that keeps the id and name, so reading the
    // selection back returns the same pattern instead of silently switching to another.
    if (!pattern_id.empty()) {
        const QString shown = tr_picker("%1 (missing)")
                                  .arg(pattern_name.empty() ? wanted : QString::fromStdString(pattern_name));
        add(QIcon(), shown, shown, wanted, QString::fromStdString(pattern_name), QString());
        combo->setCurrentIndex(combo->count() - 1);
        return;
    }
    // Reached only with an empty id: the first row is selected, or none if the combo is empty.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

std::string selected_pattern_id(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? std::string() : combo->currentData(kPatternIdRole).toString().toStdString();
}

// Returns the stored name, so a translated label or the "(missing)" suffix never gets into it; no
// selection gives an empty string.
std::string selected_pattern_name(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? std::string() : combo->currentData(kPatternNameRole).toString().toStdString();
}

}  // namespace velmor::ui
