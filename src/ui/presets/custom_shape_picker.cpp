/*
 * A combo box whose drop-down is a popup with a search field, a list or grid of shapes, a manager
 * button and a size grip. showPopup() builds the popup anew for each opening and the popup deletes
 * itself on closing, so size, view mode and collapsed folders carry over through settings. Clicks,
 * item activation and Return in the search field all end in pick(), which turns a library id into
 * a combo row and closes the popup. popup_ marks an open popup, and a timer started at its
 * destruction keeps the closing click from reopening it. Without a library the ordinary combo list
 * appears.
 */
#include "ui/presets/custom_shape_picker.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"
#include "ui/presets/custom_shape_combo.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/preset_browser_view.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

constexpr char kSizeKey[] = "tools/customShapePickerSize";
constexpr char kGridViewKey[] = "tools/customShapePickerGridView";
constexpr char kCollapsedKey[] = "tools/customShapePickerCollapsedFolders";
// Used both to raise a remembered size and as the frame's own minimum, so the two limits agree.
constexpr int kMinimumWidth = 220;
constexpr int kMinimumHeight = 200;
// A click on the combo that closed the popup must not open it again.
constexpr qint64 kReopenGuardMs = 250;

[[nodiscard]] QString text(const char* source) {
    return QCoreApplication::translate("velmor::ui::CustomShapePickerCombo", source);
}

// The popup's size is remembered as it closes.
class SizeRememberingPopup : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // Saving here covers each route that ends in close(). Deleting the frame outright, as the
    // combo's destructor does, bypasses this handler and saves nothing.
    void closeEvent(QCloseEvent* event) override {
        QSettings settings = app_settings();
        settings.setValue(QLatin1String(kSizeKey), size());
        QFrame::closeEvent(event);
    }
};

// Down moves into the view; Return and Enter pick; other keys type.
class PickerFilterKeys : public QObject {
public:
    // Keeps only a reference to the view, so it must not outlive it; showPopup() parents this
    // filter to the search field inside the same popup.
    PickerFilterKeys(PresetBrowserView& view, std::function<void()> accept, QObject* parent)
        : QObject(parent), view_(view), accept_(std::move(accept)) {}

protected:
    // Returning true keeps the line edit from handling the key as well. Other events pass through,
    // so typing continues to work while focus stays in the field.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Down) {
                view_.focus_first_visible();
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                accept_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    PresetBrowserView& view_;
    std::function<void()> accept_;
};

// An empty size means the screen is unknown, and callers then apply no upper limit.
[[nodiscard]] QSize available_size(const QWidget& widget) {
    const QScreen* screen = widget.screen();
    return screen != nullptr ? screen->availableGeometry().size() : QSize();
}

}  // namespace

// The minimum is applied first and the screen limit last, so a small screen wins: a remembered 100
// by 500 becomes 220 by 500, and 220 by 400 on a screen with 1000 by 400 available. A remembered
// size with a zero or negative side is replaced by 300 by 440.
QSize custom_shape_picker_popup_size(const QSize& remembered, const QSize& available) {
    QSize size = remembered.width() > 0 && remembered.height() > 0
                     ? QSize(std::max(kMinimumWidth, remembered.width()), std::max(kMinimumHeight, remembered.height()))
                     : QSize(300, 440);
    if (available.width() > 0 && available.height() > 0) {
        size = size.boundedTo(available);
    }
    return size;
}

// The library is requested through the provider at each opening and not held, so the provider may
// return another one, or null, later.
CustomShapePickerCombo::CustomShapePickerCombo(LibraryProvider library, std::function<void()> manage, QWidget* parent)
    : QComboBox(parent), library_(std::move(library)), manage_(std::move(manage)) {}

CustomShapePickerCombo::~CustomShapePickerCombo() {
    if (popup_ != nullptr) {
        // Its destruction must not reach this half-destroyed combo.
        popup_->disconnect(this);
        // The popup is a child of this combo. Left to the base class, its deletion would come only
        // after this class's members were gone.
        delete popup_.data();
    }
}

// Closes the custom popup if open; the base call covers the ordinary list shown when there is no
// library.
void CustomShapePickerCombo::hidePopup() {
    if (popup_ != nullptr) {
        popup_->close();
    }
    QComboBox::hidePopup();
}

// Goes from library id to entry, and from the entry's shape_id to the combo row holding it. An
// unknown id returns early and leaves the popup open. A known shape without a row closes the popup
// but keeps the current row.
void CustomShapePickerCombo::pick(const CustomShapeLibrary& library, const QString& library_id) {
    const CustomShapeLibraryEntry* entry = library.find_entry(library_id);
    if (entry == nullptr) {
        return;
    }
    const int index = findData(entry->shape_id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        setCurrentIndex(index);
    }
    if (popup_ != nullptr) {
        popup_->close();
    }
}

void CustomShapePickerCombo::showPopup() {
    // A second request while the popup is open acts as a toggle.
    if (popup_ != nullptr) {
        popup_->close();
        return;
    }
    // The click that dismisses the popup can also reach the combo and ask for a new one. A request
    // 40 ms after the popup went is ignored, while one after 400 ms opens it. The timer is not
    // valid until a first popup has been destroyed.
    if (reopen_timer_.isValid() && reopen_timer_.elapsed() < kReopenGuardMs) {
        return;
    }
    // The callbacks below capture this pointer, so the library has to outlive the open popup.
    const CustomShapeLibrary* library = library_ ? library_() : nullptr;
    if (library == nullptr) {
        QComboBox::showPopup();
        return;
    }
    auto* frame = new SizeRememberingPopup(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setObjectName(QStringLiteral("customShapeComboPopup"));
    frame->setFrameShape(QFrame::StyledPanel);
    set_themed_style(*frame, QStringLiteral("QFrame#customShapeComboPopup { background: @field_bg_large; "
                                            "border: 1px solid @field_inset_border; }"));
    popup_ = frame;
    // Tied to destruction, so the guard starts whichever way the popup was closed.
    connect(frame, &QObject::destroyed, this, [this] { reopen_timer_.start(); });

    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout();
    top->setSpacing(2);
    auto* filter = new QLineEdit(frame);
    filter->setObjectName(QStringLiteral("customShapeComboFilter"));
    filter->setPlaceholderText(text("Search shapes"));
    filter->setClearButtonEnabled(true);
    top->addWidget(filter, 1);
    auto* list_button = new QToolButton(frame);
    list_button->setObjectName(QStringLiteral("customShapeComboListViewButton"));
    list_button->setText(text("List"));
    list_button->setToolTip(text("Show the shapes as a list with their names"));
    top->addWidget(list_button);
    auto* grid_button = new QToolButton(frame);
    grid_button->setObjectName(QStringLiteral("customShapeComboGridViewButton"));
    grid_button->setText(text("Grid"));
    grid_button->setToolTip(text("Show the shapes as a grid of thumbnails"));
    top->addWidget(grid_button);
    layout->addLayout(top);

    auto* view = new PresetBrowserView(frame);
    PresetTreeWidget& tree = view->tree();
    tree.setObjectName(QStringLiteral("customShapeComboTree"));
    tree.setSelectionMode(QAbstractItemView::SingleSelection);
    // The itemActivated handler below toggles folders itself; if a double-click also expanded
    // them, the two could cancel out.
    tree.setExpandsOnDoubleClick(false);
    tree.setIconSize(QSize(32, 32));
    tree.set_entry_row_height(38);
    PresetGridWidget& grid = view->grid();
    grid.setObjectName(QStringLiteral("customShapeComboGrid"));
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setIconSize(QSize(32, 32));
    grid.set_cell_extent(40);
    grid.set_folder_click_toggles(true);
    layout->addWidget(view, 1);

    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(2);
    auto* manage = new QPushButton(text("Shapes Manager..."), frame);
    manage->setObjectName(QStringLiteral("customShapeComboManageButton"));
    manage->setAutoDefault(false);
    bottom->addWidget(manage, 1);
    auto* grip = new VisibleSizeGrip(frame);
    grip->setObjectName(QStringLiteral("customShapeComboSizeGrip"));
    bottom->addWidget(grip, 0, Qt::AlignBottom);
    layout->addLayout(bottom);

    view->set_folder_label_callback(custom_shape_folder_label);
    view->set_entries_callback([library] { return custom_shape_browser_entries(*library); });

    QSettings settings = app_settings();
    // contains() separates "never saved" from "saved as empty": a user who expanded every folder
    // keeps that choice instead of getting the bundled folders collapsed again.
    view->set_collapsed_folders(settings.contains(QLatin1String(kCollapsedKey))
                                    ? settings.value(QLatin1String(kCollapsedKey)).toStringList()
                                    : bundled_custom_shape_folders());
    view->set_grid_view(settings.value(QLatin1String(kGridViewKey), true).toBool());
    view->connect_view_buttons(list_button, grid_button, [](bool grid_view) {
        // Opens settings anew because this runs after showPopup() has returned and its local
        // object is gone.
        QSettings stored = app_settings();
        stored.setValue(QLatin1String(kGridViewKey), grid_view);
    });
    // Combo rows carry a shape_id while the view selects by library id, so the current row is
    // translated first.
    const CustomShapeLibraryEntry* current = library->find_entry_by_shape_id(currentData(Qt::UserRole).toString());
    view->reload(current != nullptr ? current->id : QString());

    const auto choose = [this, library](const QString& id) { pick(*library, id); };
    view->set_entry_clicked_callback(choose);
    connect(&tree, &QTreeWidget::itemActivated, frame, [choose](QTreeWidgetItem* item, int /*column*/) {
        if (item == nullptr) {
            return;
        }
        // Activating a folder row opens or closes it; only entry rows carry an id to pick.
        if (PresetTreeWidget::is_folder_item(item)) {
            item->setExpanded(!item->isExpanded());
            return;
        }
        choose(item->data(0, Qt::UserRole).toString());
    });
    connect(&grid, &QListWidget::itemActivated, frame, [choose](QListWidgetItem* item) {
        // Folder rows are skipped because the grid was set above to toggle them on a click.
        if (item != nullptr && !PresetGridWidget::is_folder_item(item)) {
            choose(PresetGridWidget::item_entry_id(item));
        }
    });
    // Return picks the current entry, or else the first visible one, so typing a few letters and
    // pressing Return takes the top match. The key filter is parented to the field and goes with
    // it.
    filter->installEventFilter(new PickerFilterKeys(
        *view, [view, choose] { choose(view->current_or_first_visible_entry_id()); }, filter));
    connect(filter, &QLineEdit::textChanged, view, [view](const QString& typed) { view->set_filter_text(typed); });
    // Changes made while a search is active are not stored, so they do not replace the user's
    // normal folder state. Spaces alone count as no search.
    view->set_folder_toggled_callback([view, filter] {
        if (filter->text().trimmed().isEmpty()) {
            QSettings stored = app_settings();
            stored.setValue(QLatin1String(kCollapsedKey), view->collapsed_folders());
        }
    });
    connect(manage, &QPushButton::clicked, this, [this] {
        if (popup_ != nullptr) {
            popup_->close();
        }
        if (manage_) {
            // Deferred to the event loop so this click handler, whose button sits in the closing
            // popup, has finished before the manager opens. With this as context, the call is
            // dropped if the combo is destroyed first.
            QTimer::singleShot(0, this, [this] {
                if (manage_) {
                    manage_();
                }
            });
        }
    });

    frame->setMinimumSize(kMinimumWidth, kMinimumHeight);
    const QSize available = available_size(*this);
    if (available.width() > 0 && available.height() > 0) {
        // Keeps the maximum from falling below the minimum: 200 by 180 available still gives a
        // maximum of 220 by 200.
        frame->setMaximumSize(available.expandedTo(QSize(kMinimumWidth, kMinimumHeight)));
    }
    const QSize remembered = settings.value(QLatin1String(kSizeKey)).toSize();
    const bool known = remembered.width() > 0 && remembered.height() > 0;
    // Without a saved size the popup is at least as wide as the combo: a 420 pixel combo opens it
    // at 420 by 440, a 150 pixel one at 300 by 440, both subject to the screen limit.
    frame->resize(custom_shape_picker_popup_size(known ? remembered : QSize(std::max(300, width()), 440), available));
    position_popup_below(*this, *frame);
    frame->show();
    // Focus starts in the search field, so the user can type at once and the key filter receives
    // Down and Return.
    filter->setFocus(Qt::PopupFocusReason);
}

}  // namespace velmor::ui
