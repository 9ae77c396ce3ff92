/*
 * Shows a combo box's items as a popup grid and moves contours between the library and SHC files
 * through dialogs. Opening builds a new frame and grid, sizes them by estimate, shows them, then
 * corrects width and height from the laid-out cells. The combo's items stay the model: each cell
 * carries its item's index as id, and a pick returns through choose(), which closes the popup and
 * sets that index. The frame deletes itself on closing, and the time of its destruction guards
 * against an immediate reopening.
 */
#include "ui/presets/contour_picker.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/contour_dialogs.h"
#include "ui/presets/contour_library.h"
#include "ui/presets/preset_grid_widget.h"
#include "ui/shell/localization.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

constexpr int kCellExtent = 56;
constexpr int kReopenGuardMs = 250;

// Rounds up for a value of zero or more: 13 cells in rows of 6 give 18 / 6 = 3 rows, 12 give 17 /
// 6 = 2, and none gives 0.
int ceil_div(int value, int by) { return (value + by - 1) / by; }

QString contour_filter() { return tr("Photoshop Contours (*.shc)"); }

// Tool tips take text that looks like markup as rich text; a name from a file
// is shown as written.
QString plain_tool_tip(const QString& text) {
    // The paragraph wrapper keeps the escaped text recognisable as rich text, so Qt shows the
    // original characters and not the escape codes.
    return Qt::mightBeRichText(text) ? QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()) : text;
}

PresetGridWidget* grid_of(QFrame& popup) { return popup.findChild<PresetGridWidget*>(); }

// The room the grid's layout keeps for a vertical scroll bar: the list view
// reserves the bar's size hint, which may be wider than the style's extent.
int scroll_bar_room(const PresetGridWidget& grid) {
    return std::max(grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid),
                    grid.verticalScrollBar()->sizeHint().width());
}

}  // namespace

int contour_picker_height_limit(int available_height) {
    // A height of 1080 gives 540; one of 300 gives 160, as half of it would be 150.
    return available_height < 0 ? 480 : std::max(available_height / 2, 160);
}

ContourPickerCombo::ContourPickerCombo(QWidget* parent) : QComboBox(parent) {}

ContourPickerCombo::~ContourPickerCombo() = default;

void ContourPickerCombo::showPopup() {
    // WA_DeleteOnClose deletes the frame later, from the event loop, so popup_ can still be set
    // shortly after a close; such a call opens nothing.
    if (popup_ != nullptr) {
        popup_->close();
        return;
    }
    // closed_ is invalid until a first popup has been destroyed, so the guard never holds back the
    // first opening. After that, a call 40 ms after the destruction is ignored and one after 300
    // ms opens the grid.
    if (!isEnabled() || count() == 0 || (closed_.isValid() && closed_.elapsed() < kReopenGuardMs)) {
        return;
    }
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setObjectName(objectName() + QStringLiteral("Popup"));
    frame->setFrameShape(QFrame::StyledPanel);
    // The style sheet's selector matches this property, which keeps the border off child frames.
    // It is set before the style because Qt does not restyle a widget when a property changes
    // later.
    frame->setProperty("contourPickerPopup", true);
    set_themed_style(*frame, QStringLiteral("QFrame[contourPickerPopup=\"true\"] { background: @field_bg_large; "
                                            "border: 1px solid @field_inset_border; }"));
    popup_ = frame;
    connect(frame, &QObject::destroyed, this, [this] { closed_.start(); });

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    auto* grid = new PresetGridWidget(frame);
    grid->setObjectName(objectName() + QStringLiteral("Grid"));
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setIconSize(kGridIconSize);
    grid->set_cell_extent(kCellExtent);
    grid->setFrameShape(QFrame::NoFrame);
    grid->set_folder_click_toggles(true);
    grid->set_folder_label_callback([](const QString& /*folder*/, int entries) {
        return tr("Saved Contours (%1)").arg(entries);
    });
    // Separators use up an index too: with one at 12, the first saved contour gets the id "13",
    // which choose() can use without mapping. Everything after the first separator goes into the
    // saved folder.
    grid->set_entries_callback([this] {
        std::vector<PresetTreeEntry> entries;
        bool saved = false;
        for (int index = 0; index < count(); ++index) {
            if (itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")) {
                saved = true;
                continue;
            }
            const QString text = itemText(index);
            entries.push_back({QString::number(index), text, itemIcon(index), plain_tool_tip(text),
                               saved ? QString::fromLatin1(kSavedFolder) : QString()});
        }
        return entries;
    });
    layout->addWidget(grid, 1);
    grid->reload(QString::number(currentIndex()));
    grid->set_entry_clicked_callback([this](const QString& id) { choose(id); });
    connect(grid, &QListWidget::itemActivated, frame, [this](QListWidgetItem* item) {
        if (item != nullptr && !PresetGridWidget::is_folder_item(item)) {
            choose(PresetGridWidget::item_entry_id(item));
        }
    });

    // Six cells a row; as many rows as the items need, up to the limit.
    const int s = grid->spacing();
    // g is the step from cell to cell, f the frame and margins of both sides. With a spacing of 4
    // and a frame 1 wide, g is 60 and f is 2 * (1 + 2) = 6.
    const int g = s + kCellExtent;
    const int f = 2 * (frame->frameWidth() + layout->contentsMargins().left());
    const int e = scroll_bar_room(*grid);
    const int width = std::max(this->width(), 6 * g + f + 2 + s + e);
    const QScreen* screen = this->screen();
    const int limit = contour_picker_height_limit(screen != nullptr ? screen->availableGeometry().height() : -1);
    int loose = 0;
    int saved = 0;
    for (int row = 0; row < grid->count(); ++row) {
        QListWidgetItem* item = grid->item(row);
        if (PresetGridWidget::is_folder_item(item)) {
            continue;
        }
        (item->data(PresetGridWidget::kEntryFolderRole).toString().isEmpty() ? loose : saved) += 1;
    }
    const int heading = saved == 0 ? 0 : std::max(QFontMetrics(grid->font()).height(), 14) + s + 10;
    // Loose and saved cells are rounded up to rows separately, since the saved ones start below
    // their heading: 7 loose and 2 saved need 2 + 1 = 3 rows, though 9 in one run would fit in 2.
    const int height = std::min(limit, s + f + 2 + heading + (ceil_div(loose, 6) + ceil_div(saved, 6)) * g);
    frame->resize(width, height);
    position_popup_below(*this, *frame);
    frame->show();
    layout->activate();
    grid->doItemsLayout();
    // Measuring has to follow show() and the forced layout, when the cells have real positions.
    // Width goes first because it decides how many cells fit in a row, and so how much height is
    // missing.
    fit_popup_width();
    fit_popup_height(limit);
    grid->setFocus(Qt::PopupFocusReason);
    if (QListWidgetItem* current = grid->currentItem()) {
        grid->scrollToItem(current);
    }
}

void ContourPickerCombo::fit_popup_width() {
    QFrame* frame = popup_.data();
    PresetGridWidget* grid = frame != nullptr ? grid_of(*frame) : nullptr;
    // With a single cell, or a heading in second place, there is no pair of cells to measure, so
    // the estimated width stays.
    if (grid == nullptr || grid->count() < 2 || PresetGridWidget::is_folder_item(grid->item(1))) {
        return;
    }
    const QRect first = grid->visualItemRect(grid->item(0));
    const QRect second = grid->visualItemRect(grid->item(1));
    const int pitch = (first.top() == second.top() && second.left() > first.left()) ? second.left() - first.left()
                                                                                    : first.width() + grid->spacing();
    // Frame width less viewport width is what surrounds the cells. A frame of 400, a viewport of
    // 380, a first cell at 4 and a pitch of 60 give 20 + 4 + 360 + 1 = 385.
    int wanted = frame->width() - grid->viewport()->width() + first.left() + 6 * pitch + 1;
    // A visible bar is already part of that difference; a hidden one needs its room added, or the
    // sixth cell could wrap.
    if (!grid->verticalScrollBar()->isVisible()) {
        wanted += scroll_bar_room(*grid);
    }
    const int width = std::max(this->width(), wanted);
    if (width != frame->width()) {
        frame->resize(width, frame->height());
        frame->layout()->activate();
        grid->doItemsLayout();
    }
}

void ContourPickerCombo::fit_popup_height(int limit) {
    QFrame* frame = popup_.data();
    PresetGridWidget* grid = frame != nullptr ? grid_of(*frame) : nullptr;
    if (grid == nullptr) {
        return;
    }
    // Each resize can change the layout and leave a new remainder, so this repeats, but at most
    // four times. A height of 300 with a scroll maximum of 40 becomes 342, or the limit if that is
    // lower.
    for (int round = 0; round < 4; ++round) {
        const int more = grid->verticalScrollBar()->maximum();
        if (more <= 0 || frame->height() >= limit) {
            break;
        }
        frame->resize(frame->width(), std::min(frame->height() + more + 2, limit));
        frame->layout()->activate();
        grid->doItemsLayout();
        position_popup_below(*this, *frame);
    }
}

void ContourPickerCombo::choose(const QString& entry_id) {
    bool ok = false;
    const int index = entry_id.toInt(&ok);
    // Drops an id that is not a number or lies outside the combo, whose items may have changed
    // since the grid was filled.
    if (!ok || index < 0 || index >= count()) {
        return;
    }
    if (popup_ != nullptr) {
        popup_->close();
    }
    // setCurrentIndex() does not emit activated, so that is done by hand, even when the current
    // contour is picked again. Setting the index first lets receivers read the new one.
    setCurrentIndex(index);
    emit activated(index);
}

void ContourPickerCombo::hidePopup() {
    if (popup_ != nullptr) {
        popup_->close();
    }
    QComboBox::hidePopup();
}

QList<QString> request_contours_to_save(QWidget* parent, const ContourLibrary& library) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("saveContoursDialog"));
    dialog.setWindowTitle(tr("Save Contours"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(tr("Contours to save in the file:"), &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("saveContoursList"));
    list->setIconSize(QSize(32, 24));
    layout->addWidget(list, 1);
    for (const ContourLibraryEntry& entry : library.entries()) {
        auto* item = new QListWidgetItem(contour_preset_icon(entry.contour), entry.name, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(Qt::UserRole, entry.id);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    match_ok_cancel_widths(*buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    QList<QString> ids;
    // Cancelling and unticking every row both give an empty list, on which save_contours_to_file()
    // stops without writing.
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return ids;
    }
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked) {
            ids.append(list->item(row)->data(Qt::UserRole).toString());
        }
    }
    return ids;
}

QList<QString> load_contours_from_file(QWidget* parent, ContourLibrary& library, const QString& dialog_object_name) {
    const QString path =
        get_open_file_name(parent, tr("Load Contours"), QString(), contour_filter(), nullptr, dialog_object_name);
    if (path.isEmpty()) {
        return {};
    }
    QString error;
    QStringList warnings;
    const QList<QString> ids = library.import_shc(path, error, warnings);
    // An error hides any warnings of the same import. The ids are returned whichever message was
    // shown.
    if (!error.isEmpty()) {
        show_plain_contour_message(parent, QMessageBox::Critical, tr("Load Contours"), error,
                                   QStringLiteral("layerStyleContourErrorDialog"));
    } else if (!warnings.isEmpty()) {
        show_plain_contour_message(parent, QMessageBox::Information, tr("Load Contours"),
                                   warnings.join(QLatin1Char('\n')), QStringLiteral("layerStyleContourWarningsDialog"));
    }
    return ids;
}

bool save_contours_to_file(QWidget* parent, const ContourLibrary& library, const QString& dialog_object_name) {
    const QList<QString> ids = request_contours_to_save(parent, library);
    if (ids.isEmpty()) {
        return false;
    }
    QString path = get_save_file_name(parent, tr("Save Contours"),
                                      without_direction_isolates(QStringLiteral("Contours.shc")), contour_filter(),
                                      nullptr, dialog_object_name, {});
    if (path.isEmpty()) {
        return false;
    }
    // "Waves" becomes "Waves.shc", while "Waves.SHC" stays as typed.
    if (!path.endsWith(QLatin1String(".shc"), Qt::CaseInsensitive)) {
        path += QLatin1String(".shc");
    }
    QString error;
    if (!library.export_shc(ids, path, error)) {
        show_plain_contour_message(parent, QMessageBox::Critical, tr("Save Contours"), error,
                                   QStringLiteral("layerStyleContourErrorDialog"));
        return false;
    }
    offer_browser_download_for_saved_file(path);
    return true;
}

}  // namespace velmor::ui
