#pragma once

// The appearance property model: a settings record (a shape's appearance, a
// layer style) described as an ordered table of keyed properties, so that an
// editor working on one record can record which properties the user touched
// and replay exactly those onto each selected layer's own record.
//
// Templates over the settings type T; nothing here keeps state, knows layers
// or widgets, or fails: a property a record lacks is an ordinary absent case
// (equal when absent on both sides, unequal when absent on one, no change on
// apply). Captured values are immutable and shared, so copying a table, an
// edit or an edit list copies only handles. GUI thread only.

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/color/gradient.h"

namespace velmor::ui {

// One recorded edit: writes the captured value into a record, or does
// nothing when the record lacks the property.
template <typename T>
struct AppearanceEdit {
    std::string key;
    std::function<void(T&)> apply;
};

// The recorded list. Edits replay in list order.
template <typename T>
class AppearanceEdits {
public:
    std::vector<AppearanceEdit<T>> items;

    // Replaces the last item when it has the same non-empty key (a long drag
    // of one control stays one edit); otherwise adds at the end. Only the
    // last item is looked at: A, B, A gives three items, A, A one.
    void append(AppearanceEdit<T> edit) {
        if (!edit.key.empty() && !items.empty() && items.back().key == edit.key) {
            items.back() = std::move(edit);
        } else {
            items.push_back(std::move(edit));
        }
        last_recording_start_ = items.size() - 1;
    }

    // Adds one recording (the edits of one user action). When its key
    // sequence equals that of the previous recording, that group is replaced,
    // so a drag changing several keys per move (a light angle shared by three
    // effects) keeps one group instead of growing by a group per move. A
    // recording of one edit follows `append`.
    void append_recording(std::vector<AppearanceEdit<T>> recording) {
        if (recording.empty()) {
            return;
        }
        if (recording.size() == 1) {
            append(std::move(recording.front()));
            return;
        }
        if (last_group_matches(recording)) {
            std::move(recording.begin(), recording.end(),
                      items.begin() + static_cast<std::ptrdiff_t>(last_recording_start_));
            return;
        }
        last_recording_start_ = items.size();
        for (AppearanceEdit<T>& edit : recording) {
            items.push_back(std::move(edit));
        }
    }

    // `value` with every item applied in list order.
    [[nodiscard]] T applied(T value) const {
        for (const AppearanceEdit<T>& edit : items) {
            edit.apply(value);
        }
        return value;
    }

private:
    [[nodiscard]] bool last_group_matches(const std::vector<AppearanceEdit<T>>& recording) const {
        if (last_recording_start_ >= items.size() || items.size() - last_recording_start_ != recording.size()) {
            return false;
        }
        for (std::size_t i = 0; i < recording.size(); ++i) {
            const std::string& key = items[last_recording_start_ + i].key;
            if (key.empty() || key != recording[i].key) {
                return false;
            }
        }
        return true;
    }

    // Where the last recording begins in `items`; past the end when none.
    std::size_t last_recording_start_ = static_cast<std::size_t>(-1);
};

// One entry of a property table. Entries built here never hold an empty
// callable; a table may replace `equal` or `capture` by its own with the
// same contract.
template <typename T>
struct AppearanceProperty {
    std::string key;  // unique within one table, e.g. "stroke.width"
    std::function<bool(const T&, const T&)> equal;
    std::function<AppearanceEdit<T>(const T&)> capture;
};

template <typename T>
using AppearanceProperties = std::vector<AppearanceProperty<T>>;

// The edited layers when several are selected: each editable layer's own
// settings and name, the number selected (also those that cannot be edited)
// and the notes the dialogs show. Editors take it by const pointer; null
// means one layer.
template <typename T>
struct AppearanceDialogContext {
    std::vector<T> layer_settings;
    std::vector<QString> layer_names;  // parallel to `layer_settings`
    std::size_t selected_count = 0;
    QString summary_note;
    QString summary_notices;
};

// Exact equality of one property value: numbers by value (a NaN never equal,
// +0 equal to -0), strings and lists element by element, records by their
// own operators.
template <typename V>
[[nodiscard]] bool appearance_value_equal(const V& a, const V& b) {
    return a == b;
}

// An entry over typed accessors: `get` answers null when the property does
// not apply to a record; `set` writes a value into a record (and may itself
// ignore records the property does not apply to).
template <typename T, typename V>
[[nodiscard]] AppearanceProperty<T> appearance_property(std::string key, std::function<const V*(const T&)> get,
                                                        std::function<void(T&, const V&)> set) {
    auto shared_get = std::make_shared<const std::function<const V*(const T&)>>(std::move(get));
    auto shared_set = std::make_shared<const std::function<void(T&, const V&)>>(std::move(set));
    AppearanceProperty<T> property;
    property.key = key;
    property.equal = [shared_get](const T& a, const T& b) {
        const V* va = (*shared_get)(a);
        const V* vb = (*shared_get)(b);
        if (va != nullptr && vb != nullptr) {
            return appearance_value_equal(*va, *vb);
        }
        return va == nullptr && vb == nullptr;
    };
    property.capture = [shared_get, shared_set, key = std::move(key)](const T& source) {
        AppearanceEdit<T> edit;
        edit.key = key;
        if (const V* value = (*shared_get)(source)) {
            auto held = std::make_shared<const V>(*value);
            edit.apply = [shared_set, held](T& target) { (*shared_set)(target, *held); };
        } else {
            edit.apply = [](T&) {};
        }
        return edit;
    };
    return property;
}

// Finds a sub-record (the record itself, its stroke, one paint, one effect
// instance) inside a record; null when the record has none. Locators never
// create what they look for.
template <typename T, typename S>
using AppearanceLocator = std::function<const S*(const T&)>;

// The record itself.
template <typename T>
[[nodiscard]] AppearanceLocator<T, T> appearance_whole_record() {
    return [](const T& record) { return &record; };
}

// The member `member` of what `parent` finds.
template <typename T, typename S, typename M>
[[nodiscard]] AppearanceLocator<T, M> appearance_member_locator(AppearanceLocator<T, S> parent, M S::*member) {
    return [parent = std::move(parent), member](const T& record) -> const M* {
        const S* owner = parent(record);
        return owner != nullptr ? &(owner->*member) : nullptr;
    };
}

// The entry for `member` of the sub-record that `parent` finds; writing
// goes through the same locator, so a target lacking the sub-record is left
// unchanged. The member pointer fixes the value type, so a table cannot
// write a value through the wrong type.
template <typename T, typename S, typename M>
[[nodiscard]] AppearanceProperty<T> appearance_member_property(std::string key, AppearanceLocator<T, S> parent,
                                                               M S::*member) {
    AppearanceLocator<T, M> locate = appearance_member_locator(std::move(parent), member);
    auto get = [locate](const T& record) { return locate(record); };
    auto set = [locate](T& record, const M& value) {
        // The locator answers into `record`, which the caller holds mutable.
        if (const M* place = locate(record)) {
            *const_cast<M*>(place) = value;
        }
    };
    return appearance_property<T, M>(std::move(key), std::move(get), std::move(set));
}

template <typename T, typename S, typename M>
void add_member_property(AppearanceProperties<T>& table, std::string key, const AppearanceLocator<T, S>& parent,
                         M S::*member) {
    table.push_back(appearance_member_property(std::move(key), parent, member));
}

// Ten entries for the gradient that `locate` finds, keyed by `prefix` and
// ".definition", ".type", ".angle_degrees", ".scale", ".reverse", ".dither",
// ".interpolation", ".align_with_layer", ".offset_x_percent",
// ".offset_y_percent", in that order.
template <typename T>
void add_gradient(AppearanceProperties<T>& table, const std::string& prefix,
                  const AppearanceLocator<T, LayerStyleGradient>& locate) {
    add_member_property(table, prefix + ".definition", locate, &LayerStyleGradient::definition);
    add_member_property(table, prefix + ".type", locate, &LayerStyleGradient::type);
    add_member_property(table, prefix + ".angle_degrees", locate, &LayerStyleGradient::angle_degrees);
    add_member_property(table, prefix + ".scale", locate, &LayerStyleGradient::scale);
    add_member_property(table, prefix + ".reverse", locate, &LayerStyleGradient::reverse);
    add_member_property(table, prefix + ".dither", locate, &LayerStyleGradient::dither);
    add_member_property(table, prefix + ".interpolation", locate, &LayerStyleGradient::interpolation);
    add_member_property(table, prefix + ".align_with_layer", locate, &LayerStyleGradient::align_with_layer);
    add_member_property(table, prefix + ".offset_x_percent", locate, &LayerStyleGradient::offset_x_percent);
    add_member_property(table, prefix + ".offset_y_percent", locate, &LayerStyleGradient::offset_y_percent);
}

// The first entry with `key`, or null.
template <typename T>
[[nodiscard]] const AppearanceProperty<T>* find_appearance_property(const AppearanceProperties<T>& table,
                                                                    std::string_view key) {
    for (const AppearanceProperty<T>& property : table) {
        if (property.key == key) {
            return &property;
        }
    }
    return nullptr;
}

// One recording by comparison: walks the table in order and adds, as one
// recording (see `append_recording`), the capture of `after` for every entry
// that is unequal between `before` and `after` or whose key is in
// `forced_keys` (byte for byte).
template <typename T>
void capture_appearance_edits(AppearanceEdits<T>& edits, const AppearanceProperties<T>& table, const T& before,
                              const T& after, const std::vector<std::string>& forced_keys = {}) {
    std::vector<AppearanceEdit<T>> recording;
    for (const AppearanceProperty<T>& property : table) {
        bool forced = false;
        for (const std::string& key : forced_keys) {
            if (key == property.key) {
                forced = true;
                break;
            }
        }
        if (forced || !property.equal(before, after)) {
            recording.push_back(property.capture(after));
        }
    }
    edits.append_recording(std::move(recording));
}

// One recording by key: the capture of `record` for exactly the entries (in
// table order) whose key is in `keys`, changed or not, so setting a control
// to the value it shows still reaches every selected layer.
template <typename T>
void capture_appearance_keys(AppearanceEdits<T>& edits, const AppearanceProperties<T>& table, const T& record,
                             const std::vector<std::string>& keys) {
    std::vector<AppearanceEdit<T>> recording;
    for (const AppearanceProperty<T>& property : table) {
        for (const std::string& key : keys) {
            if (key == property.key) {
                recording.push_back(property.capture(record));
                break;
            }
        }
    }
    edits.append_recording(std::move(recording));
}

// Whether a control's value differs across the target records (each taken
// after replaying the current edits): at least two records and one unequal
// to the first under the entry's `equal`. One record is never mixed.
template <typename T>
[[nodiscard]] bool appearance_values_mixed(const AppearanceProperty<T>& property, const std::vector<T>& records) {
    for (std::size_t i = 1; i < records.size(); ++i) {
        if (!property.equal(records.front(), records[i])) {
            return true;
        }
    }
    return false;
}

}  // namespace velmor::ui
