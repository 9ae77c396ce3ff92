/*
 * Fills combo boxes with blend modes or paint modes and controls how they are stepped through,
 * drawn and elided. The filling functions store a mode's number as item data, and later lookups,
 * translation and enabling go by that data because indexes shift as items come and go. An event
 * filter installed on a filled combo turns keys and the wheel into steps over separators, disabled
 * items and the non-Photoshop modes. Steps run through one function that marks the combo while its
 * index changes, so listeners can tell a step from another change. The combo class adds popup
 * hooks and a width below that of its longest entry.
 */
#include "ui/dialogs/blend_mode_combo.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <array>

#include "core/model/bit_depth.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// The first property is set only while a step changes the index. The other two record that the key
// filter and the list delegate are already installed.
constexpr const char* kSteppingProperty = "velmor.blendModeStepping";
constexpr const char* kArrowKeysProperty = "velmor.blendModeArrowKeys";
constexpr const char* kListDelegateProperty = "velmor.blendModeListDelegate";
// Item data for the two paint modes that are not blend modes. Both lie above the blend mode
// values, so range checks against kBlendModeCount leave them out.
constexpr int kBehind = 1000;
constexpr int kClear = 1001;
constexpr int kPopupRows = 40;

// The PSD set besides Pass Through in menu order; a separator goes before each
// group's first mode.
constexpr std::array<BlendMode, 27> kBlendModes = {
    BlendMode::normal,       BlendMode::dissolve,      BlendMode::darken,       BlendMode::multiply,
    BlendMode::color_burn,   BlendMode::linear_burn,   BlendMode::darker_color, BlendMode::lighten,
    BlendMode::screen,       BlendMode::color_dodge,   BlendMode::linear_dodge, BlendMode::lighter_color,
    BlendMode::overlay,      BlendMode::soft_light,    BlendMode::hard_light,   BlendMode::vivid_light,
    BlendMode::linear_light, BlendMode::pin_light,     BlendMode::hard_mix,     BlendMode::difference,
    BlendMode::exclusion,    BlendMode::subtract,      BlendMode::divide,       BlendMode::hue,
    BlendMode::saturation,   BlendMode::color,         BlendMode::luminosity,
};

// Works only together with the order of kBlendModes: each mode named here must be the first of its
// group there, or the separator lands inside a group.
[[nodiscard]] bool starts_group(BlendMode mode) {
    return mode == BlendMode::darken || mode == BlendMode::lighten || mode == BlendMode::overlay ||
           mode == BlendMode::difference || mode == BlendMode::hue;
}

// Negation, Reflect, Glow, Xor, then 32..57 in value order.
[[nodiscard]] std::vector<BlendMode> non_photoshop_blend_modes() {
    // The first four are listed by hand as they come before the numbered run in the menu. The loop
    // casts each number from 32 up, so the enumerators there must have no gaps.
    std::vector<BlendMode> modes = {BlendMode::negation, BlendMode::reflect, BlendMode::glow, BlendMode::xor_};
    for (int value = 32; value < kBlendModeCount; ++value) {
        modes.push_back(static_cast<BlendMode>(value));
    }
    return modes;
}

// Only a standard item model can disable items here, so with another model, or without an item,
// the entry counts as enabled.
[[nodiscard]] bool item_enabled(const QComboBox* combo, int index) {
    const auto* model = qobject_cast<const QStandardItemModel*>(combo->model());
    if (model == nullptr) {
        return true;
    }
    const QStandardItem* item = model->item(index);
    return item == nullptr || item->isEnabled();
}

// Missing data would read as 0, so it is turned away first. The range check comes before the cast,
// which keeps Behind and Clear from being taken for blend modes.
[[nodiscard]] bool data_is_non_photoshop(const QVariant& data) {
    if (!data.isValid()) {
        return false;
    }
    const int value = data.toInt();
    return value >= 0 && value < kBlendModeCount && blend_mode_is_non_photoshop(static_cast<BlendMode>(value));
}

[[nodiscard]] bool item_is_non_photoshop(const QComboBox* combo, int index) {
    return !is_blend_mode_separator(combo, index) && data_is_non_photoshop(combo->itemData(index));
}

// Adds nothing to an empty combo or after another separator, so a list neither begins with a line
// nor shows two in a row.
void add_group_separator(QComboBox* combo) {
    if (combo->count() > 0 && !is_blend_mode_separator(combo, combo->count() - 1)) {
        combo->insertSeparator(combo->count());
    }
}

// Walks from the index next to `from` and returns `from` itself when no stop is left. `from` may
// lie just outside the list, at -1 or count, to search from an end. With Normal, Dissolve, a
// separator and Darken at 0 to 3, a step of 1 from 1 gives 3.
[[nodiscard]] int next_step_stop(const QComboBox* combo, int from, int step) {
    for (int index = from + step; index >= 0 && index < combo->count(); index += step) {
        if (!is_blend_mode_separator(combo, index) && item_enabled(combo, index) &&
            !item_is_non_photoshop(combo, index)) {
            return index;
        }
    }
    return from;
}

// The range check also catches the -1 or count that a search from an end returns when it finds
// nothing. Setting the index in code does not emit activated, so it is emitted here as for a
// choice by the user.
void step_to(QComboBox* combo, int index) {
    if (index < 0 || index >= combo->count() || index == combo->currentIndex()) {
        return;
    }
    step_blend_mode_combo_to(combo, index);
    emit combo->activated(index);
}

// Arrow keys, Home, End, Page keys and the wheel walk the stops of a closed
// combo; in the open list Left and Right act as Up and Down.
class BlendModeArrowKeys : public QObject {
public:
    explicit BlendModeArrowKeys(QComboBox* combo) : QObject(combo), combo_(combo) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The kind first: other events reach the filter while Qt destroys
        // the combo, which may then not be read.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::Wheel) {
            return false;
        }
        // An editable combo keeps Qt's own handling, since its arrow keys move the text cursor.
        if (combo_ == nullptr || combo_->isEditable()) {
            return false;
        }
        if (watched == combo_) {
            return combo_event(event);
        }
        if (watched == combo_->view() && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::KeypadModifier;
            if ((key->key() == Qt::Key_Left || key->key() == Qt::Key_Right) && others == Qt::NoModifier) {
                // The replacement passes through this filter again, but as Up or Down it no longer
                // matches and reaches the list. The original is consumed so that the list does not
                // act on it too.
                QKeyEvent turned(QEvent::KeyPress, key->key() == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down,
                                 key->modifiers(), QString(), key->isAutoRepeat(), static_cast<quint16>(key->count()));
                QCoreApplication::sendEvent(combo_->view(), &turned);
                return true;
            }
        }
        return false;
    }

private:
    bool combo_event(QEvent* event) {
        // Only the sign of the delta counts, so one wheel event moves one stop however large it
        // is. The event is consumed even at 0 or at the end of the list, which keeps QComboBox
        // from stepping onto items skipped here.
        if (event->type() == QEvent::Wheel) {
            const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
            if (delta > 0) {
                step_to(combo_, next_step_stop(combo_, combo_->currentIndex(), -1));
            } else if (delta < 0) {
                step_to(combo_, next_step_stop(combo_, combo_->currentIndex(), 1));
            }
            return true;
        }
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys on the keypad carry the keypad modifier, which must not make them look like a
        // key combination.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // Combinations such as Alt+Down, which opens the list, are left to QComboBox.
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            return false;
        }
        const int current = combo_->currentIndex();
        switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Right:
                // Shift with Left or Right is passed on, while Shift with the other keys below
                // still steps.
                if (modifiers != Qt::NoModifier) {
                    return false;
                }
                step_to(combo_, next_step_stop(combo_, current, key->key() == Qt::Key_Left ? -1 : 1));
                return true;
            // Starting at -1 lets index 0 itself be the first candidate; End starts at count for
            // the same reason.
            case Qt::Key_Home:
                step_to(combo_, next_step_stop(combo_, -1, 1));
                return true;
            case Qt::Key_End:
                step_to(combo_, next_step_stop(combo_, combo_->count(), -1));
                return true;
            case Qt::Key_Up:
            case Qt::Key_PageUp:
                step_to(combo_, next_step_stop(combo_, current, -1));
                return true;
            case Qt::Key_Down:
            case Qt::Key_PageDown:
                step_to(combo_, next_step_stop(combo_, current, 1));
                return true;
            // Letters go on to QComboBox, so its search by typing still works.
            default:
                return false;
        }
    }

    QPointer<QComboBox> combo_;
};

// Separators as a thin themed line.
class BlendModeListDelegate : public QStyledItemDelegate {
public:
    explicit BlendModeListDelegate(QComboBox* combo) : QStyledItemDelegate(combo) {}

    // Qt marks an inserted separator by this accessible description, which is what tells it from a
    // mode.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(Qt::AccessibleDescriptionRole).toString() != QLatin1String("separator")) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        int width = option.rect.width();
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
            width = view->viewport()->width();
        }
        // At least 12, so the line's width cannot become negative. A viewport of 200 gives a line
        // of 188 with 6 free on each side, and the offset of 4 centres it in the 9 pixel row from
        // sizeHint.
        width = std::max(width, 12);
        painter->fillRect(QRect(option.rect.left() + 6, option.rect.top() + 4, width - 12, 1), theme().menu_separator);
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator")) {
            return {12, 9};
        }
        return QStyledItemDelegate::sizeHint(option, index);
    }
};

// May be called again on the same combo: the properties prevent a second filter or delegate. Both
// are children of the combo and are deleted with it. The list needs the filter as well, since keys
// go to it while it is open.
void install_blend_mode_arrow_keys(QComboBox* combo) {
    if (!combo->property(kArrowKeysProperty).toBool()) {
        auto* keys = new BlendModeArrowKeys(combo);
        combo->installEventFilter(keys);
        if (combo->view() != nullptr) {
            combo->view()->installEventFilter(keys);
        }
        combo->setProperty(kArrowKeysProperty, true);
    }
    use_scrolling_list_popup(*combo, kPopupRows);
    if (!combo->property(kListDelegateProperty).toBool()) {
        combo->setItemDelegate(new BlendModeListDelegate(combo));
        combo->setProperty(kListDelegateProperty, true);
    }
}

// Dissolve is skipped before the separator check, so leaving it out does not disturb the groups.
// Behind and Clear hang on Dissolve and appear only when it is included: Normal, Dissolve, Behind,
// Clear, separator, Darken.
void add_modes(QComboBox* combo, bool dissolve, bool paint_modes) {
    for (const BlendMode mode : kBlendModes) {
        if (mode == BlendMode::dissolve && !dissolve) {
            continue;
        }
        if (starts_group(mode)) {
            add_group_separator(combo);
        }
        combo->addItem(blend_mode_name(mode), static_cast<int>(mode));
        if (mode == BlendMode::dissolve && paint_modes) {
            combo->addItem(paint_mode_name({PaintModeKind::behind, BlendMode::normal}), kBehind);
            combo->addItem(paint_mode_name({PaintModeKind::clear, BlendMode::normal}), kClear);
        }
    }
}

}  // namespace

PopupAwareComboBox::PopupAwareComboBox(QWidget* parent) : QComboBox(parent) {}

// Detaches from the list's window while this object is still whole, before the base destructor
// takes the combo apart.
PopupAwareComboBox::~PopupAwareComboBox() {
    if (popup_window != nullptr) {
        popup_window->removeEventFilter(this);
    }
}

// A preferred width below 1 turns shrinking off, and the minimum is held between 0 and the
// preferred width. 120 and 200 become 120 and 120; -5 and 40 become 0 and 0. The layout is told
// only of a real change.
void PopupAwareComboBox::set_shrink_widths(int preferred, int minimum) {
    preferred = preferred < 1 ? 0 : preferred;
    minimum = std::clamp(minimum, 0, preferred);
    if (preferred != shrink_width || minimum != minimum_shrink_width) {
        shrink_width = preferred;
        minimum_shrink_width = minimum;
        updateGeometry();
    }
}

// Asks the base class directly, because the override below would answer with the shrunken minimum.
int PopupAwareComboBox::longest_entry_box_width() const { return QComboBox::minimumSizeHint().width(); }

// Gives the full text when shrinking is off or the text fits the present width, otherwise the text
// cut at the right. Painting and tooltips compare the result with currentText to learn whether
// something was cut, so the two must agree on this method.
QString PopupAwareComboBox::displayed_text() const {
    const QString text = currentText();
    if (shrink_width <= 0 || text.isEmpty()) {
        return text;
    }
    const int room = combo_box_text_room(*this, width());
    if (fontMetrics().horizontalAdvance(text) <= room) {
        return text;
    }
    return fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0));
}

// When the text is cut, the full text is added on a line of its own below the tooltip, or stands
// alone if there is none.
QString PopupAwareComboBox::hover_text() const {
    const QString text = currentText();
    if (displayed_text() == text) {
        return toolTip();
    }
    return toolTip().isEmpty() ? text : toolTip() + QLatin1Char('\n') + text;
}

// The list counts as open only in a window of its own. While it still belongs to the combo's
// window, that window being visible says nothing about the list.
bool PopupAwareComboBox::popup_visible() const {
    const QAbstractItemView* list = view();
    return list != nullptr && list->window() != nullptr && list->window()->isVisible() && list->window() != window();
}

QSize PopupAwareComboBox::sizeHint() const {
    QSize size = QComboBox::sizeHint();
    if (shrink_width > 0) {
        size.setWidth(shrink_width);
    }
    return size;
}

QSize PopupAwareComboBox::minimumSizeHint() const {
    QSize size = QComboBox::minimumSizeHint();
    if (shrink_width > 0) {
        size.setWidth(minimum_shrink_width);
    }
    return size;
}

// The hook runs before the list is looked up and shown. The filter follows the list if it has
// moved to another window, and is left off the combo's own window, whose hiding would otherwise
// count as closing the list.
void PopupAwareComboBox::showPopup() {
    if (on_show_popup) {
        on_show_popup();
    }
    QWidget* list_window = view() != nullptr ? view()->window() : nullptr;
    if (list_window != nullptr && list_window != popup_window && list_window != window()) {
        if (popup_window != nullptr) {
            popup_window->removeEventFilter(this);
        }
        popup_window = list_window;
        popup_window->installEventFilter(this);
    }
    QComboBox::showPopup();
}

// Hiding the list also sends a Hide event to eventFilter, which calls the same hook, so
// on_hide_popup can run more than once for one closing and must bear that.
void PopupAwareComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (on_hide_popup) {
        on_hide_popup();
    }
}

bool PopupAwareComboBox::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && displayed_text() != currentText()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), hover_text(), this);
        return true;
    }
    return QComboBox::event(event);
}

bool PopupAwareComboBox::eventFilter(QObject* watched, QEvent* event) {
    // The list closed by other means than hidePopup, or was moved away by the
    // window system: the preview it drove ends. The move the list gets when it
    // opens is not spontaneous and must not end the preview it just began.
    const bool moved_away = event->type() == QEvent::Move && event->spontaneous();
    if (popup_window != nullptr && watched == popup_window && (moved_away || event->type() == QEvent::Hide) &&
        on_hide_popup) {
        on_hide_popup();
    }
    return QComboBox::eventFilter(watched, event);
}

void PopupAwareComboBox::paintEvent(QPaintEvent* event) {
    const QString shown = displayed_text();
    if (shown == currentText()) {
        QComboBox::paintEvent(event);
        return;
    }
    // Draws the frame and label as QComboBox does, but with the cut text put into the style option
    // only. The item and currentText keep the full name.
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shown;
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void add_blend_mode_items(QComboBox* combo, BlendModeMenu menu) {
    if (combo == nullptr) {
        return;
    }
    {
        // The first item added to an empty combo becomes current and would be reported as a change
        // of mode. Pass Through goes in before the others, and only for groups.
        const QSignalBlocker blocker(combo);
        if (menu == BlendModeMenu::GroupLayer) {
            combo->addItem(blend_mode_name(BlendMode::pass_through), static_cast<int>(BlendMode::pass_through));
        }
        add_modes(combo, menu != BlendModeMenu::SmartFilter, false);
    }
    install_blend_mode_arrow_keys(combo);
}

bool is_blend_mode_separator(const QComboBox* combo, int index) {
    return combo != nullptr && index >= 0 && index < combo->count() &&
           combo->itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

// Returns the first match or -1. Data is checked for validity because a separator's missing data
// converts to 0 and would match a search for 0.
int blend_mode_item_index(const QComboBox* combo, int value) {
    if (combo == nullptr) {
        return -1;
    }
    for (int index = 0; index < combo->count(); ++index) {
        const QVariant data = combo->itemData(index);
        if (data.isValid() && !is_blend_mode_separator(combo, index) && data.toInt() == value) {
            return index;
        }
    }
    return -1;
}

// Does nothing when the list is already as asked. Adding the item at 0 moves the others down by
// one, and removing it while it is current selects another item without a signal, so a caller that
// depends on the current mode must read it again.
void set_blend_mode_pass_through_offered(QComboBox* combo, bool offered) {
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    const int index = blend_mode_item_index(combo, static_cast<int>(BlendMode::pass_through));
    if (offered && index < 0) {
        combo->insertItem(0, blend_mode_name(BlendMode::pass_through), static_cast<int>(BlendMode::pass_through));
    } else if (!offered && index >= 0) {
        combo->removeItem(index);
    }
}

// Unsupported modes stay listed but disabled, and next_step_stop then passes over them. The
// current item is not changed, even if it becomes disabled.
void enable_blend_mode_items_for_depth(QComboBox* combo, BitDepth depth) {
    auto* model = combo != nullptr ? qobject_cast<QStandardItemModel*>(combo->model()) : nullptr;
    if (model == nullptr || combo->count() == 0) {
        return;
    }
    for (int index = 0; index < combo->count(); ++index) {
        if (is_blend_mode_separator(combo, index)) {
            continue;
        }
        if (QStandardItem* item = model->item(index)) {
            const int data = combo->itemData(index).toInt();
            // Behind and Clear are tested first, as their data must not be cast to a blend mode.
            const bool supported = data == kBehind || data == kClear ||
                                   blend_mode_supported_at_depth(static_cast<BlendMode>(data), depth);
            if (item->isEnabled() != supported) {
                item->setEnabled(supported);
            }
        }
    }
}

void set_non_photoshop_blend_modes_offered(QComboBox* combo, const std::vector<BlendMode>& offered) {
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    // Kept as data and not as an index, because the removals and insertions below shift the items.
    const QVariant current = combo->currentData();
    const std::vector<BlendMode> table = non_photoshop_blend_modes();
    const auto is_offered = [&](BlendMode mode) {
        return std::find(offered.begin(), offered.end(), mode) != offered.end();
    };
    // Goes backwards, so removing an item does not move those still to be visited.
    for (int index = combo->count() - 1; index >= 0; --index) {
        if (item_is_non_photoshop(combo, index) &&
            !is_offered(static_cast<BlendMode>(combo->itemData(index).toInt()))) {
            combo->removeItem(index);
        }
    }
    const bool any_offered = std::any_of(table.begin(), table.end(), is_offered);
    if (!any_offered) {
        // With these modes gone, their separator is the last entry and would divide nothing.
        if (is_blend_mode_separator(combo, combo->count() - 1)) {
            combo->removeItem(combo->count() - 1);
        }
    } else {
        // Stays at count when none of these modes is listed, so the separator goes to the end and
        // the new items follow it. If some are left, it is the first of them, and the separator
        // already before it is kept.
        int first = combo->count();
        for (int index = 0; index < combo->count(); ++index) {
            if (item_is_non_photoshop(combo, index)) {
                first = index;
                break;
            }
        }
        if (first > 0 && !is_blend_mode_separator(combo, first - 1)) {
            combo->insertSeparator(first);
        }
        // Modes still listed keep their place; only missing ones are added, at the end and in
        // table order.
        for (const BlendMode mode : table) {
            if (is_offered(mode) && blend_mode_item_index(combo, static_cast<int>(mode)) < 0) {
                combo->addItem(blend_mode_name(mode), static_cast<int>(mode));
            }
        }
    }
    // Selects the earlier mode again at its new index. If it was withdrawn, the lookup gives -1
    // and the item Qt chose stays current. Signals are still blocked here.
    if (current.isValid()) {
        const int index = blend_mode_item_index(combo, current.toInt());
        if (index >= 0 && index != combo->currentIndex()) {
            combo->setCurrentIndex(index);
        }
    }
}

bool blend_mode_combo_stepping(const QComboBox* combo) {
    return combo != nullptr && combo->property(kSteppingProperty).toBool();
}

// The mark is set only during setCurrentIndex, so slots called by the index change can query
// blend_mode_combo_stepping. It is cleared on the exception path too, or later changes would pass
// for steps. An invalid QVariant removes the property.
void step_blend_mode_combo_to(QComboBox* combo, int index) {
    if (combo == nullptr) {
        return;
    }
    combo->setProperty(kSteppingProperty, true);
    try {
        combo->setCurrentIndex(index);
    } catch (...) {
        combo->setProperty(kSteppingProperty, QVariant());
        throw;
    }
    combo->setProperty(kSteppingProperty, QVariant());
}

// Only computes the index and leaves the combo alone. Unlike the keys and the wheel it wraps: past
// the last stop it searches again from the other end. A direction of 0 counts as forward.
int blend_mode_step_index(const QComboBox* combo, int direction) {
    if (combo == nullptr) {
        return -1;
    }
    const int current = combo->currentIndex();
    const int step = direction < 0 ? -1 : 1;
    int next = next_step_stop(combo, current, step);
    if (next == current) {
        next = next_step_stop(combo, step > 0 ? -1 : combo->count(), step);
        // The second search returned its own starting point, so the list has no stop at all and
        // the index stays. An empty combo gives -1 this way.
        if (next == -1 || next == combo->count()) {
            return current;
        }
    }
    return next;
}

// Goes by the item data, so selection and order stay as they are. It casts the data straight to a
// blend mode; combos with Behind and Clear go through retranslate_paint_mode_items instead.
void retranslate_blend_mode_items(QComboBox* combo) {
    if (combo == nullptr || combo->count() == 0) {
        return;
    }
    for (int index = 0; index < combo->count(); ++index) {
        const QVariant data = combo->itemData(index);
        if (!is_blend_mode_separator(combo, index) && data.isValid()) {
            combo->setItemText(index, blend_mode_name(static_cast<BlendMode>(data.toInt())));
        }
    }
}

void add_paint_mode_items(QComboBox* combo) {
    if (combo == nullptr) {
        return;
    }
    {
        const QSignalBlocker blocker(combo);
        add_modes(combo, true, true);
    }
    install_blend_mode_arrow_keys(combo);
}

QString paint_mode_name(PaintMode mode) {
    switch (mode.kind) {
        case PaintModeKind::behind:
            return QCoreApplication::translate("velmor::ui::PaintMode", "Behind");
        case PaintModeKind::clear:
            return QCoreApplication::translate("velmor::ui::PaintMode", "Clear");
        case PaintModeKind::blend:
            break;
    }
    return blend_mode_name(mode.blend_mode);
}

// The inverse of paint_mode_from_item_data for Behind, Clear and the 27 listed modes.
int paint_mode_item_data(PaintMode mode) {
    switch (mode.kind) {
        case PaintModeKind::behind:
            return kBehind;
        case PaintModeKind::clear:
            return kClear;
        case PaintModeKind::blend:
            break;
    }
    return static_cast<int>(mode.blend_mode);
}

// Accepts the values 1 to 27, the size of kBlendModes, as blend modes. Other numbers give Normal:
// 1000 is Behind and 5 the mode with value 5, but 40 is Normal, as is the 0 that missing data
// converts to.
PaintMode paint_mode_from_item_data(int data) {
    if (data == kBehind) {
        return {PaintModeKind::behind, BlendMode::normal};
    }
    if (data == kClear) {
        return {PaintModeKind::clear, BlendMode::normal};
    }
    if (data >= 1 && data <= static_cast<int>(kBlendModes.size())) {
        return {PaintModeKind::blend, static_cast<BlendMode>(data)};
    }
    return {PaintModeKind::blend, BlendMode::normal};
}

// Turns the data into a paint mode before naming it, so Behind and Clear get their own names.
void retranslate_paint_mode_items(QComboBox* combo) {
    if (combo == nullptr || combo->count() == 0) {
        return;
    }
    for (int index = 0; index < combo->count(); ++index) {
        const QVariant data = combo->itemData(index);
        if (!is_blend_mode_separator(combo, index) && data.isValid()) {
            combo->setItemText(index, paint_mode_name(paint_mode_from_item_data(data.toInt())));
        }
    }
}

}  // namespace velmor::ui
