/*
 * Carries out the commands on a layer's Smart Filter stack: edit, show, hide, duplicate, move,
 * delete and mask changes. Most commands follow one path: checked_stack decides whether the layer
 * qualifies, the stack is copied, the copy is changed and tested, and commit hands it over. The
 * document's own stack is not written here, so a refused command leaves it as it was. Commands
 * that change the number or order of entries also pass a list that maps each new position to its
 * old one. The mask edit goes its own way, because it starts from a canvas and not from the active
 * document.
 */
#include "ui/window/smart_objects/smart_filter_commands.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "filters/builtin/smart_filter_mapping.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/pixel_mask_helpers.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/adjustment_smart_filter_edit.h"
#include "ui/window/smart_objects/editable_smart_filter_dialog.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {

namespace {

using Sources = std::vector<std::optional<std::uint64_t>>;

// Gives the free functions here the translation context of MainWindow.
QString tr(const char* text) { return MainWindow::tr(text); }

// How a command checks the layer before it builds the new stack.
enum class Needs : std::uint8_t {
    modeled,      // the stack's descriptor was understood
    supported,    // the stack can be rendered and edited here
};

enum class Locks : std::uint8_t {
    not_tested,
    filters_allowed,  // empty, "filters" or "external"
    external_only,    // empty or "external"
};

// The defaults ask only for an open document and a supported stack. Values are given by position,
// so reordering the fields would silently change the meaning of each initializer below.
struct Check {
    bool needs_canvas = false;
    bool pixel_lock_message = false;  // false: a pixel lock ends the command silently, if tested
    bool pixel_lock_tested = false;
    Needs stack = Needs::supported;
    Locks locks = Locks::not_tested;
};

// The list is refreshed although nothing changed, so that a row's controls show the document's
// real state again after the click.
void refuse_locked(MainWindow& window) {
    window.show_status_error(tr("Layer pixels are locked."));
    window.refresh_layer_list(false);
}

void refuse(MainWindow& window, const QString& message) {
    window.show_status_error(message);
    window.refresh_layer_list(false);
}

// The layer's stack when the command may go on; null after any refusal.
const SmartFilterStack* checked_stack(MainWindow& window, std::uint64_t layer_id, const Check& check) {
    // Tested first because the lookups below need an open document.
    if (!window.has_active_document() || (check.needs_canvas && window.active_canvas() == nullptr)) {
        return nullptr;
    }
    if (check.pixel_lock_tested && window.layer_id_locks_image_pixels(layer_id)) {
        if (check.pixel_lock_message) {
            refuse_locked(window);
        }
        return nullptr;
    }
    // The const view selects the const find_layer, so a check that may end in a refusal asks for
    // no writable layer.
    const Layer* layer = std::as_const(window.document()).find_layer(layer_id);
    const SmartFilterStack* stack = layer != nullptr ? layer->smart_filter_stack() : nullptr;
    if (stack == nullptr) {
        return nullptr;
    }
    // The two needs read different fields. A stack with editable 1 passes Needs::modeled whatever
    // its support value, which lets a stack that cannot be rendered still be hidden or deleted.
    if (check.stack == Needs::modeled ? stack->editable != 1 : stack->support != 0) {
        return nullptr;
    }
    // An empty reason and "external" pass both lock tests, while "filters" passes only
    // filters_allowed.
    const std::string lock = smart_object_lock_reason(*layer);
    if (check.locks == Locks::filters_allowed && !(lock.empty() || lock == "filters" || lock == "external")) {
        return nullptr;
    }
    if (check.locks == Locks::external_only && !(lock.empty() || lock == "external")) {
        return nullptr;
    }
    // Points into the document, so callers copy the stack before they commit a change.
    return stack;
}

// Looks at the entries alone and ignores whether the stack as a whole is enabled. Callers add that
// condition themselves.
bool unmodeled_enabled(const SmartFilterStack& stack) {
    return std::any_of(stack.entries.begin(), stack.entries.end(), [](const SmartFilterEntry& entry) {
        return entry.kind == SmartFilterKind::unknown && entry.enabled;
    });
}

// A missing stack removes the stack from the layer. Empty sources are passed when no entry changed
// its place. label and status arrive untranslated and are translated here, and a failed edit ends
// as a refusal with a message.
void commit(MainWindow& window, std::uint64_t layer_id, std::optional<SmartFilterStack> stack, Sources sources,
            const char* label, const char* status) {
    if (!commit_smart_filter_stack_edit(window, layer_id, std::move(stack), std::move(sources), tr(label), tr(status),
                                        SmartFilterCacheEdit::keep)) {
        refuse(window, tr("This Smart Filter descriptor cannot be edited safely"));
    }
}

// Element i holds the old index of the entry now at position i, so 3 entries give 0, 1, 2. Callers
// then apply the same insert, swap or erase to this list as to the entries.
Sources identity(std::size_t count) {
    Sources sources;
    for (std::size_t i = 0; i < count; ++i) {
        sources.emplace_back(i);
    }
    return sources;
}

// Used for showing, hiding and deleting: needs a canvas, reports a pixel lock, and accepts a
// modeled stack even under the "filters" lock.
constexpr Check kVisibility{true, true, true, Needs::modeled, Locks::filters_allowed};

}  // namespace

// Only picks the editor for the entry. It skips checked_stack, so an entry that cannot be edited
// gets a message instead of silence.
void edit_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index) {
    if (!window.has_active_document()) {
        return;
    }
    const Layer* layer = std::as_const(window.document()).find_layer(layer_id);
    const SmartFilterStack* stack = layer != nullptr ? layer->smart_filter_stack() : nullptr;
    if (stack == nullptr || index >= stack->entries.size()) {
        return;
    }
    // The choice rests on the kind this function returns, which need not be the entry's own kind
    // field.
    const SmartFilterKind kind = smart_filter_dialog_kind(stack->entries[index]);
    if (kind == SmartFilterKind::filter_gallery) {
        window.show_status_error(tr("Velmor edits Filter Gallery entries that hold one effect"));
    } else if (kind == SmartFilterKind::adjustment) {
        edit_adjustment_smart_filter(window, layer_id, index);
    } else if (native_smart_filter_kind_supported(kind)) {
        editable_smart_filter_dialog(window, layer_id, kind, index);
    } else {
        window.show_status_error(tr("This Smart Filter can only be preserved, not edited"));
    }
}

void set_smart_filter_stack_enabled(MainWindow& window, std::uint64_t layer_id, bool enabled) {
    const SmartFilterStack* current = checked_stack(window, layer_id, kVisibility);
    if (current == nullptr || current->enabled == enabled) {
        return;
    }
    SmartFilterStack stack = *current;
    stack.enabled = enabled;
    // Tested on the changed copy. With an enabled entry of unknown kind the stack can be hidden
    // but not shown again, since showing it would require running that entry. An empty stack or a
    // linked mask is refused in both directions.
    if (stack.entries.empty() || stack.mask.linked || (enabled && unmodeled_enabled(stack))) {
        refuse(window, smart_filter_unmodeled_show_message());
        return;
    }
    commit(window, layer_id, std::move(stack), {}, enabled ? "Show Smart Filters" : "Hide Smart Filters",
           enabled ? "Smart Filters shown" : "Smart Filters hidden");
}

void set_smart_filter_enabled(MainWindow& window, std::uint64_t layer_id, std::size_t index, bool enabled) {
    const SmartFilterStack* current = checked_stack(window, layer_id, kVisibility);
    if (current == nullptr || index >= current->entries.size() || current->entries[index].enabled == enabled) {
        return;
    }
    SmartFilterStack stack = *current;
    stack.entries[index].enabled = enabled;
    // What counts is the state after the change. In an enabled stack with one unknown and one
    // known filter, both on, hiding the known one is refused because the unknown one would be left
    // running, while hiding the unknown one goes through. In a disabled stack both are accepted.
    if (stack.mask.linked || (stack.enabled && unmodeled_enabled(stack))) {
        refuse(window, enabled ? smart_filter_unmodeled_show_message() : smart_filter_unmodeled_left_running_message());
        return;
    }
    commit(window, layer_id, std::move(stack), {}, enabled ? "Show Smart Filter" : "Hide Smart Filter",
           enabled ? "Smart Filter shown" : "Smart Filter hidden");
}

void set_smart_filter_mask_enabled(MainWindow& window, std::uint64_t layer_id, bool enabled) {
    const SmartFilterStack* current =
        checked_stack(window, layer_id, {true, false, true, Needs::supported, Locks::external_only});
    if (current == nullptr || current->mask.pixels.empty() || current->mask.enabled == enabled) {
        return;
    }
    SmartFilterStack stack = *current;
    stack.mask.enabled = enabled;
    commit(window, layer_id, std::move(stack), {}, enabled ? "Enable Smart Filter Mask" : "Disable Smart Filter Mask",
           enabled ? "Smart Filter mask enabled" : "Smart Filter mask disabled");
}

// Replaces the pixels of an existing filter mask. The session comes from the canvas, so the edit
// reaches the document that canvas shows even if another one is active. Returns false when nothing
// was changed.
bool commit_smart_filter_mask_edit(MainWindow& window, CanvasWidget* canvas, std::uint64_t layer_id,
                                   const QString& label, PixelBuffer pixels) {
    DocumentSession* session = window.session_for_canvas(canvas);
    if (session == nullptr) {
        return false;
    }
    const Document& document = session->document;
    const Layer* layer = document.find_layer(layer_id);
    const SmartFilterStack* current = layer != nullptr ? layer->smart_filter_stack() : nullptr;
    const std::string lock = layer != nullptr ? smart_object_lock_reason(*layer) : std::string();
    if (current == nullptr || current->support != 0 || !(lock.empty() || lock == "external")) {
        return false;
    }
    // The new mask must be 8-bit gray and cover the document exactly. A stack without mask pixels
    // is turned away, so this cannot create a mask.
    if (pixels.empty() || pixels.format() != PixelFormat::gray8() || pixels.width() != document.width() ||
        pixels.height() != document.height() || current->mask.pixels.empty()) {
        return false;
    }
    SmartFilterStack stack = *current;
    // The bounds must match the new pixels, which span the whole document: 800 by 600 gives 0, 0,
    // 800, 600. The old bounds may have been smaller.
    stack.mask.bounds = Rect{0, 0, document.width(), document.height()};
    stack.mask.pixels = coverage_at_document_depth(document, std::move(pixels));
    // Passes replace_mask where the other commands pass keep, because here the mask pixels
    // themselves change.
    if (!commit_smart_filter_stack_edit(window, *session, canvas, layer_id, std::move(stack), {}, label,
                                        tr("Updated Smart Filter mask"), SmartFilterCacheEdit::replace_mask, {})) {
        window.show_status_error(tr("This Smart Filter mask cannot be edited safely"));
        return false;
    }
    return true;
}

void duplicate_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index) {
    const SmartFilterStack* current = checked_stack(window, layer_id, {});
    if (current == nullptr || index >= current->entries.size()) {
        return;
    }
    SmartFilterStack stack = *current;
    // The copy goes directly after its original. Entries A, B, C with index 1 become A, B, B, C
    // and sources becomes 0, 1, 1, 2, so both copies refer to old entry 1. Inserting an element of
    // the same vector is allowed by the standard library.
    stack.entries.insert(stack.entries.begin() + static_cast<std::ptrdiff_t>(index) + 1, stack.entries[index]);
    Sources sources = identity(current->entries.size());
    sources.insert(sources.begin() + static_cast<std::ptrdiff_t>(index) + 1, index);
    commit(window, layer_id, std::move(stack), std::move(sources), "Duplicate Smart Filter", "Duplicated Smart Filter");
}

void move_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index, int direction) {
    if (direction == 0) {
        return;
    }
    const SmartFilterStack* current = checked_stack(window, layer_id, {});
    if (current == nullptr || index >= current->entries.size() || (direction > 0 && index == 0)) {
        return;
    }
    // Only the sign of direction matters: negative moves to the next higher index, positive to the
    // next lower. Index 1 of 3 with -1 swaps with 2, giving sources 0, 2, 1. Index 0 with a
    // positive direction was refused above, as the unsigned subtraction would wrap around.
    const std::size_t target = direction < 0 ? index + 1 : index - 1;
    if (target >= current->entries.size()) {
        return;
    }
    SmartFilterStack stack = *current;
    std::swap(stack.entries[index], stack.entries[target]);
    Sources sources = identity(current->entries.size());
    std::swap(sources[index], sources[target]);
    commit(window, layer_id, std::move(stack), std::move(sources), "Reorder Smart Filters", "Reordered Smart Filters");
}

void delete_smart_filter(MainWindow& window, std::uint64_t layer_id, std::size_t index) {
    const SmartFilterStack* current = checked_stack(window, layer_id, kVisibility);
    if (current == nullptr || index >= current->entries.size()) {
        return;
    }
    // Deleting the last entry removes the stack itself, so no empty stack stays behind. This comes
    // before the test for unknown filters, so a single unknown one can be deleted.
    if (current->entries.size() == 1) {
        commit(window, layer_id, std::nullopt, {}, "Delete Smart Filter", "Deleted Smart Filter");
        return;
    }
    SmartFilterStack stack = *current;
    // Erased before the test, so that the entry being deleted does not count. An unknown filter
    // can be removed from an enabled stack, but a known one cannot while an enabled unknown one
    // remains.
    stack.entries.erase(stack.entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (stack.mask.linked || (stack.enabled && unmodeled_enabled(stack))) {
        refuse(window, smart_filter_unmodeled_left_after_delete_message());
        return;
    }
    // Built at the old size and then cut at the same place: deleting index 1 of 3 leaves 0, 2.
    Sources sources = identity(current->entries.size());
    sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(index));
    commit(window, layer_id, std::move(stack), std::move(sources), "Delete Smart Filter", "Deleted Smart Filter");
}

void delete_smart_filter_stack(MainWindow& window, std::uint64_t layer_id) {
    // The stack is needed only as a yes or no. Unknown filters are no obstacle here, because none
    // is left to run.
    if (checked_stack(window, layer_id, kVisibility) == nullptr) {
        return;
    }
    commit(window, layer_id, std::nullopt, {}, "Delete All Smart Filters", "Deleted all Smart Filters");
}

}  // namespace velmor::ui
