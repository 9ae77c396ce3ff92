/*
 * Fills a combo with grouped blend modes, then adjusts that list in place. Mode items carry their
 * mode value as item data, and lookups go through that value, so indexes may shift when items come
 * and go. Separators count as items too, which is why loops over the list have to tell them apart.
 * The grouped list must be filled before the program's own modes are offered, because those form
 * the tail of the list. Stepping then reads the outcome of all these adjustments. The combo class
 * at the top reports its popup separately from the mode handling.
 */
#include "ui/panels/blend_mode_combo.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <array>
#include <initializer_list>

#include "core/model/bit_depth.h"
#include "ui/dialogs/blend_mode_names.h"

namespace velmor::ui {

namespace {

// Kept as a dynamic property on the combo itself, so a handler of the index change can ask the
// combo whether a step caused it.
constexpr const char* kSteppingProperty = "velmor.blendModeStepping";

using Group = std::initializer_list<BlendMode>;

// The order here is the order in the list. Pass Through is left out because it is inserted on
// demand at index 0.
const std::array<Group, 6> kLayerGroups = {{
    {BlendMode::normal, BlendMode::dissolve},
    {BlendMode::darken, BlendMode::multiply, BlendMode::color_burn, BlendMode::linear_burn, BlendMode::darker_color},
    {BlendMode::lighten, BlendMode::screen, BlendMode::color_dodge, BlendMode::linear_dodge,
     BlendMode::lighter_color},
    {BlendMode::overlay, BlendMode::soft_light, BlendMode::hard_light, BlendMode::vivid_light,
     BlendMode::linear_light, BlendMode::pin_light, BlendMode::hard_mix},
    {BlendMode::difference, BlendMode::exclusion, BlendMode::subtract, BlendMode::divide},
    {BlendMode::hue, BlendMode::saturation, BlendMode::color, BlendMode::luminosity},
}};

// Without a standard item model, or without an item at the index, the entry counts as enabled.
[[nodiscard]] bool item_enabled(const QComboBox* combo, int index) {
    const auto* model = qobject_cast<const QStandardItemModel*>(combo->model());
    if (model == nullptr) {
        return true;
    }
    const QStandardItem* item = model->item(index);
    return item == nullptr || item->isEnabled();
}

// Separators carry no data. Without the validity check their data would read as 0 and be taken for
// a mode.
[[nodiscard]] bool item_is_non_photoshop(const QComboBox* combo, int index) {
    const QVariant data = combo->itemData(index);
    return data.isValid() && blend_mode_is_non_photoshop(static_cast<BlendMode>(data.toInt()));
}

}  // namespace

PopupAwareComboBox::PopupAwareComboBox(QWidget* parent) : QComboBox(parent) {}

bool PopupAwareComboBox::popup_visible() const {
    const QAbstractItemView* list = view();
    // A view that sits in the combo's own window is not an open popup, hence the last comparison.
    return list != nullptr && list->window() != nullptr && list->window()->isVisible() && list->window() != window();
}

void PopupAwareComboBox::showPopup() {
    if (!filter_installed_ && view() != nullptr && view()->window() != nullptr) {
        view()->window()->installEventFilter(this);
        filter_installed_ = true;
    }
    if (popup_shown_) {
        popup_shown_();
    }
    QComboBox::showPopup();
}

void PopupAwareComboBox::hidePopup() {
    QComboBox::hidePopup();
    // The base call hides the list's window, and that Hide event can already have run the callback
    // through eventFilter. One closing may thus be reported twice, so the callback must tolerate
    // repeats.
    if (popup_hidden_) {
        popup_hidden_();
    }
}

bool PopupAwareComboBox::eventFilter(QObject* watched, QEvent* event) {
    // Catches closings that bypass hidePopup. The event is still passed on to the base class.
    if (event->type() == QEvent::Hide && view() != nullptr && watched == view()->window() && popup_hidden_) {
        popup_hidden_();
    }
    return QComboBox::eventFilter(watched, event);
}

void add_blend_mode_items(QComboBox* combo, BlendModeMenu /*menu*/) {
    if (combo == nullptr) {
        return;
    }
    // The first item added to an empty combo becomes current, which would otherwise signal an
    // index change. Items are appended without clearing, so a second call would double the list.
    const QSignalBlocker blocker(combo);
    bool first = true;
    for (const Group& group : kLayerGroups) {
        // A separator goes before each group except the first: 27 modes in 6 groups give 5
        // separators and 32 entries.
        if (!first) {
            combo->insertSeparator(combo->count());
        }
        first = false;
        for (const BlendMode mode : group) {
            combo->addItem(blend_mode_name(mode), static_cast<int>(mode));
        }
    }
}

bool blend_mode_item_is_separator(const QComboBox* combo, int index) {
    return combo != nullptr && index >= 0 && index < combo->count() &&
           combo->itemData(index, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

int blend_mode_item_index(const QComboBox* combo, int value) {
    if (combo == nullptr) {
        return -1;
    }
    for (int index = 0; index < combo->count(); ++index) {
        const QVariant data = combo->itemData(index);
        // Invalid data converts to 0, which is also the value of Pass Through, so validity has to
        // be tested first.
        if (data.isValid() && !blend_mode_item_is_separator(combo, index) && data.toInt() == value) {
            return index;
        }
    }
    return -1;
}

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

void enable_blend_mode_items_for_depth(QComboBox* combo, BitDepth depth) {
    auto* model = combo != nullptr ? qobject_cast<QStandardItemModel*>(combo->model()) : nullptr;
    if (model == nullptr) {
        return;
    }
    for (int index = 0; index < combo->count(); ++index) {
        if (blend_mode_item_is_separator(combo, index)) {
            continue;
        }
        if (QStandardItem* item = model->item(index)) {
            const bool supported =
                blend_mode_supported_at_depth(static_cast<BlendMode>(combo->itemData(index).toInt()), depth);
            // Setting the flag notifies the model's listeners, so unchanged items are left alone.
            if (item->isEnabled() != supported) {
                item->setEnabled(supported);
            }
        }
    }
}

void set_non_photoshop_blend_modes_offered(QComboBox* combo, const std::vector<BlendMode>& in_use) {
    if (combo == nullptr) {
        return;
    }
    // Duplicates are dropped and the rest sorted by value, so that the order of `in_use` does not
    // matter: {B, A, B} with A below B becomes {A, B}.
    std::vector<BlendMode> wanted;
    for (const BlendMode mode : in_use) {
        if (blend_mode_is_known(mode) && blend_mode_is_non_photoshop(mode) &&
            std::find(wanted.begin(), wanted.end(), mode) == wanted.end()) {
            wanted.push_back(mode);
        }
    }
    std::sort(wanted.begin(), wanted.end(),
              [](BlendMode a, BlendMode b) { return blend_mode_value(a) < blend_mode_value(b); });
    std::vector<BlendMode> listed;
    int first_listed = -1;
    for (int index = 0; index < combo->count(); ++index) {
        if (item_is_non_photoshop(combo, index) && !blend_mode_item_is_separator(combo, index)) {
            listed.push_back(static_cast<BlendMode>(combo->itemData(index).toInt()));
            if (first_listed < 0) {
                first_listed = index;
            }
        }
    }
    // The same modes in the same order mean that neither the items nor the current index need to
    // be touched.
    if (listed == wanted) {
        return;
    }
    const QSignalBlocker blocker(combo);
    // Remembered by value, since the rebuild may remove the current item. If its mode is no longer
    // listed, the index Qt picked stays, without a signal.
    const QVariant current = combo->currentData();
    if (first_listed >= 0) {
        // The program's own modes and their separator close the list.
        int cut = first_listed;
        // With 32 grouped entries, the separator is at 32 and the first own mode at 33, so the cut
        // moves back to 32 and the separator goes too.
        if (blend_mode_item_is_separator(combo, cut - 1)) {
            --cut;
        }
        while (combo->count() > cut) {
            combo->removeItem(combo->count() - 1);
        }
    }
    if (!wanted.empty()) {
        combo->insertSeparator(combo->count());
        for (const BlendMode mode : wanted) {
            combo->addItem(blend_mode_name(mode), static_cast<int>(mode));
        }
    }
    if (current.isValid()) {
        const int index = blend_mode_item_index(combo, current.toInt());
        if (index >= 0) {
            combo->setCurrentIndex(index);
        }
    }
}

bool blend_mode_combo_stepping(const QComboBox* combo) {
    return combo != nullptr && combo->property(kSteppingProperty).toBool();
}

void step_blend_mode_combo_to(QComboBox* combo, int index) {
    if (combo == nullptr) {
        return;
    }
    // The index change is emitted inside setCurrentIndex, so handlers connected directly see the
    // mark before it is cleared.
    combo->setProperty(kSteppingProperty, true);
    combo->setCurrentIndex(index);
    combo->setProperty(kSteppingProperty, false);
}

int blend_mode_step_index(const QComboBox* combo, int step) {
    if (combo == nullptr || combo->count() == 0) {
        return -1;
    }
    const int count = combo->count();
    const int current = combo->currentIndex();
    const int direction = step < 0 ? -1 : 1;
    // With no current item the search starts just outside the list: a forward step tries index 0
    // first, a backward step the last entry.
    int index = current < 0 ? (direction > 0 ? -1 : count) : current;
    for (int tried = 0; tried < count; ++tried) {
        // Adding `count` keeps the remainder non-negative: stepping back from 0 in 32 entries
        // gives (0 - 1 + 32) % 32 = 31.
        index = (index + direction + count) % count;
        if (index == current) {
            break;
        }
        if (!blend_mode_item_is_separator(combo, index) && item_enabled(combo, index) &&
            !item_is_non_photoshop(combo, index)) {
            return index;
        }
    }
    return current;
}

}  // namespace velmor::ui
