#pragma once

// The effect lists of a layer style value, as the property table reaches
// them: one list of effect records per kind, and one instance of it bound to
// an index. Typed over the record, so an entry can only read and write the
// member type it was made for.

#include <cstddef>
#include <memory>
#include <vector>

#include "ui/appearance/layer_style_settings.h"

namespace velmor::ui {

template <typename R>
struct EffectList {
    std::vector<R> LayerStyle::*member = nullptr;

    [[nodiscard]] const std::vector<R>& of(const LayerStyleSettings& settings) const { return settings.style.*member; }

    [[nodiscard]] std::size_t size(const LayerStyleSettings& settings) const { return of(settings).size(); }

    // Null when `index` is not below `size`.
    [[nodiscard]] const R* at(const LayerStyleSettings& settings, std::size_t index) const {
        const std::vector<R>& list = of(settings);
        return index < list.size() ? &list[index] : nullptr;
    }

    // A copy of the record at `index`; a default record past the end.
    [[nodiscard]] std::shared_ptr<const R> copy(const LayerStyleSettings& settings, std::size_t index) const {
        const R* record = at(settings, index);
        return std::make_shared<const R>(record != nullptr ? *record : R{});
    }

    [[nodiscard]] static bool enabled(const R& record) { return record.enabled; }

    // Only the flag of an existing record; nothing past the end.
    void set_enabled(LayerStyleSettings& settings, std::size_t index, bool on) const {
        std::vector<R>& list = settings.style.*member;
        if (index < list.size()) {
            list[index].enabled = on;
        }
    }

    // The whole record at `index`, growing the list with default records first.
    void store(LayerStyleSettings& settings, std::size_t index, const R& record) const {
        std::vector<R>& list = settings.style.*member;
        if (index >= list.size()) {
            list.resize(index + 1);
        }
        list[index] = record;
    }
};

// One effect instance: a list and an index.
template <typename R>
struct EffectSlot {
    EffectList<R> list;
    std::size_t index = 0;
};

}  // namespace velmor::ui
