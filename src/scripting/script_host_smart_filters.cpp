// Smart filters of smart object layers from scripts: listing them, adding,
// changing, hiding, moving and removing entries, and the whole stack's
// switch. Every edit works on a copy of the stack and commits it whole.

#include <QJSEngine>
#include <QJSValueIterator>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/smart_object_placement.h"
#include "filters/builtin/smart_filter_mapping.h"
#include "filters/filter_registry.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/dialogs/ui_messages.h"
#include "ui/menus/filter_menus.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"

namespace velmor::ui {

namespace {

using Sources = std::vector<std::optional<std::uint64_t>>;

// Raised where a stack's editable or support value rules out an edit, and where rewriting an
// entry's settings throws std::invalid_argument.
QString preserve_only_message() { return MainWindow::tr("This Smart Filter can only be preserved, not edited"); }

// Element i of a sources list holds the index an entry had before the edit, and nullopt marks an
// entry that is new. For three entries this gives {0, 1, 2}. A caller that adds, removes or moves
// entries must then apply the same change to this list, or the commit pairs entries with the wrong
// predecessors.
Sources identity_sources(std::size_t count) {
    Sources sources;
    for (std::size_t i = 0; i < count; ++i) {
        sources.emplace_back(i);
    }
    return sources;
}

// The stored name without menu accelerators and trailing dots.
QString smart_filter_entry_name(const SmartFilterEntry& entry) {
    QString name = QString::fromStdString(entry.name);
    // A doubled ampersand stands for a literal one, so it is parked as character 1 while the
    // single accelerator marks are removed. "Black && &White..." becomes "Black & White..." here,
    // and "Black & White" once the dots are gone.
    name.replace(QStringLiteral("&&"), QString(QChar(1)));
    name.remove(QLatin1Char('&'));
    name.replace(QChar(1), QLatin1Char('&'));
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    // Trimmed again because a space may have stood before the dots: "Blur ..." is "Blur " after
    // the loop.
    return name.trimmed();
}

// Fills the list of valid names in the error for an unknown setting. The dash stands in when there
// are no parameters, so the message never shows an empty list.
QString settings_key_list(const FilterInvocation& invocation) {
    QStringList keys;
    for (const auto& [key, value] : invocation.parameters) {
        keys << QString::fromStdString(key);
    }
    return keys.isEmpty() ? QStringLiteral("-") : keys.join(QStringLiteral(", "));
}

// Asks about the stack as passed in. The edits below hand over their changed copy, whose own
// support field still holds the value copied from the current stack.
bool stack_renders(const SmartFilterStack& stack) { return smart_filter_stack_support(stack) == 0; }

// The session and layer of an editing call after the common checks; null
// after raising.
struct SmartFilterTarget {
    // Both pointers are set or both are null, so callers test only the layer. They are borrowed
    // from the window's session and its document, and the layer is const because edits reach it
    // only through commit_script_stack.
    DocumentSession* session = nullptr;
    const Layer* layer = nullptr;
};

// The checks run from session to layer to layer kind to locks, since each one needs what the one
// before it found. The first failure raises its error and ends the call, so a caller that gets a
// null layer must return at once without raising another.
SmartFilterTarget smart_filter_target(ScriptEngineHost& host, MainWindow& window, std::int64_t session_id,
                                      std::uint64_t layer_id, const QString& operation) {
    DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr) {
        host.throw_js_error(ScriptEngineHost::tr("The document is no longer open."));
        return {};
    }
    const Layer* layer = std::as_const(session->document).find_layer(layer_id);
    if (layer == nullptr) {
        host.throw_js_error(ScriptEngineHost::tr("The layer no longer exists."));
        return {};
    }
    if (!layer_is_smart_object(*layer)) {
        host.throw_js_error(ScriptEngineHost::tr("%1 needs a Smart Object layer.").arg(operation));
        return {};
    }
    if (layer_effectively_locks_image_pixels(session->document.layers(), layer_id)) {
        host.throw_js_error(ScriptEngineHost::tr("Layer pixels are locked."));
        return {};
    }
    // This is the general lock test for all edits. Adding a filter narrows it further in
    // add_smart_filter_invocation.
    if (!smart_object_lock_allows_smart_filter_edits(smart_object_lock_reason(*layer))) {
        host.throw_js_error(MainWindow::tr("This Smart Object can only preserve its imported filters"));
        return {};
    }
    return {session, layer};
}

// Reads visible, opacity and blendMode (and, when `params` is given, keeps
// the params value); false after raising.
bool read_smart_filter_options(ScriptEngineHost& host, const QJSValue& options, const QString& operation,
                                      ScriptEngineHost::SmartFilterEntryChanges& changes, QJSValue* params) {
    // Leaving the options out is valid and leaves every field of changes unset. Adding then falls
    // back to its defaults, and changing an entry keeps what the entry has.
    if (options.isUndefined() || options.isNull()) {
        return true;
    }
    if (!options.isObject()) {
        host.throw_js_error(ScriptEngineHost::tr("%1: options must be an object.").arg(operation));
        return false;
    }
    // Properties are handled one by one in the object's order, so changes may be partly filled
    // when a later one fails. Callers drop it on false. Names that are not known raise an error,
    // so a misspelt option is not silently ignored.
    QJSValueIterator properties(options);
    while (properties.hasNext()) {
        properties.next();
        const QString name = properties.name();
        const QJSValue value = properties.value();
        if (name == QLatin1String("blendMode")) {
            const QString text = value.toString();
            BlendMode mode = BlendMode::normal;
            if (!script_blend_mode_from_id(text, mode)) {
                host.throw_js_error(ScriptEngineHost::tr("Unknown blend mode: %1").arg(text));
                return false;
            }
            const auto number = static_cast<std::int32_t>(mode);
            // An unknown id has already failed above. This turns away modes that scripts can name
            // but whose enum number lies outside 1 to 26, the range accepted for Smart Filters.
            if (number < 1 || number > 26) {
                host.throw_js_error(
                    ScriptEngineHost::tr("%1: Smart Filters cannot use blend mode %2.").arg(operation, text));
                return false;
            }
            changes.blend_mode = mode;
        } else if (name == QLatin1String("visible")) {
            if (!value.isBool()) {
                host.throw_js_error(ScriptEngineHost::tr("%1: %2 must be true or false.").arg(operation, name));
                return false;
            }
            changes.visible = value.toBool();
        } else if (name == QLatin1String("opacity")) {
            if (!value.isNumber() || !std::isfinite(value.toNumber())) {
                host.throw_js_error(ScriptEngineHost::tr("%1: %2 must be a number.").arg(operation, name));
                return false;
            }
            const double percent = value.toNumber();
            // Scripts give percent and the entry stores a fraction, in steps of one whole percent:
            // 33.4 is stored as 0.33, 250 as 1.0 and -5 as 0.0. Out-of-range numbers are clamped,
            // not refused.
            changes.opacity = percent < 0.0 ? 0.0 : std::round(std::min(percent, 100.0)) / 100.0;
        } else if (name == QLatin1String("params") && params != nullptr) {
            *params = value;
        } else {
            // The name params also ends up here when the caller passed no place to keep it, as
            // addSmartFilter does, because it takes the filter's parameters as a separate
            // argument.
            host.throw_js_error(ScriptEngineHost::tr("%1: unknown option %2.").arg(operation, name));
            return false;
        }
    }
    return true;
}

// The one way out for every edit in this document. An empty stack optional takes the whole stack
// off the layer. An empty sources list is passed by edits that leave the entries in their places.
// Returns false after raising, so callers only have to pass the result on.
bool commit_script_stack(ScriptEngineHost& host, MainWindow& window, DocumentSession& session,
                                std::int64_t session_id, std::uint64_t layer_id,
                                std::optional<SmartFilterStack> stack, Sources sources) {
    // prepare_mutation is handed over as a callback, so it runs from inside the commit and not
    // before it. The callback holds the host by reference and the session id by value.
    const bool done = commit_smart_filter_stack_edit(
        window, session, session.canvas, layer_id, std::move(stack), std::move(sources), QString(), QString(),
        SmartFilterCacheEdit::keep, [&host, session_id] { return host.prepare_mutation(session_id); });
    if (done) {
        // Noted only after a successful commit, so a refused edit does not count as a structure
        // change.
        host.note_structure_changed(session_id);
    } else {
        host.throw_js_error(MainWindow::tr("This Smart Filter descriptor cannot be edited safely"));
    }
    return done;
}

}  // namespace

// Builds a fresh array of plain objects at each call, so changing a returned object does not
// change the layer; that takes setSmartFilter. Nothing is edited here, so locks are not checked
// and a locked layer can still be listed. The order is that of the stack, and the index property
// is the number the editing calls expect.
QJSValue ScriptEngineHost::smart_filters_to_js(std::int64_t session_id, std::uint64_t layer_id) {
    DocumentSession* session = window_.session_with_id(session_id);
    const Layer* layer = session != nullptr ? std::as_const(session->document).find_layer(layer_id) : nullptr;
    if (layer == nullptr) {
        throw_js_error(tr("The layer no longer exists."));
        return QJSValue(QJSValue::UndefinedValue);
    }
    // Other layers answer null rather than raising: a throwing getter would
    // break enumerating or serialising every layer object.
    if (!layer_is_smart_object(*layer)) {
        return QJSValue(QJSValue::NullValue);
    }
    QJSEngine* js = engine();
    const SmartFilterStack* stack = layer->smart_filter_stack();
    // A Smart Object without a stack yields an empty array, which a script can tell from the null
    // given for other layers.
    const std::size_t count = stack != nullptr ? stack->entries.size() : 0;
    QJSValue list = js->newArray(static_cast<quint32>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const SmartFilterEntry& entry = stack->entries[i];
        // An entry whose settings cannot be read is still listed, with null params. Leaving it out
        // would shift the indices of the entries after it.
        const std::optional<FilterInvocation> settings = smart_filter_entry_settings(entry);
        QJSValue item = js->newObject();
        item.setProperty(QStringLiteral("index"), static_cast<int>(i));
        // The id of the matching native command comes first. Filter gallery entries skip it and
        // use the id stored in their own settings, as does an entry without a command. If neither
        // gives an id, filterId is null.
        const std::optional<std::string_view> command = native_smart_filter_command_id(smart_filter_dialog_kind(entry));
        if (command && entry.kind != SmartFilterKind::filter_gallery) {
            // A string_view need not end in a null character, so its length is passed along.
            item.setProperty(QStringLiteral("filterId"), QString::fromUtf8(command->data(),
                                                                           static_cast<qsizetype>(command->size())));
        } else if (settings && !settings->filter_id.empty()) {
            item.setProperty(QStringLiteral("filterId"), QString::fromStdString(settings->filter_id));
        } else {
            item.setProperty(QStringLiteral("filterId"), QJSValue(QJSValue::NullValue));
        }
        item.setProperty(QStringLiteral("name"), smart_filter_entry_name(entry));
        if (settings) {
            QJSValue params = js->newObject();
            for (const auto& [key, value] : settings->parameters) {
                const QString name = QString::fromStdString(key);
                if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                    // Script numbers are doubles, so integers beyond 2^53 (9007199254740992) may
                    // lose their lowest digits.
                    params.setProperty(name, static_cast<double>(*integer));
                } else if (const auto* real = std::get_if<double>(&value)) {
                    params.setProperty(name, *real);
                } else if (const auto* flag = std::get_if<bool>(&value)) {
                    params.setProperty(name, *flag);
                } else if (const auto* text = std::get_if<std::string>(&value)) {
                    params.setProperty(name, QString::fromStdString(*text));
                }
            }
            item.setProperty(QStringLiteral("params"), params);
        } else {
            item.setProperty(QStringLiteral("params"), QJSValue(QJSValue::NullValue));
        }
        item.setProperty(QStringLiteral("visible"), entry.enabled);
        // The reverse of the conversion in read_smart_filter_options: a stored 0.5 reads as 50.
        // There is no rounding on this side, so a stored fraction of a percent shows as it is.
        item.setProperty(QStringLiteral("opacity"), entry.opacity * 100.0);
        item.setProperty(QStringLiteral("blendMode"), script_blend_mode_id(entry.blend_mode));
        // False tells a script that the entry is of an unknown kind and is listed only for
        // information.
        item.setProperty(QStringLiteral("modeled"), entry.kind != SmartFilterKind::unknown);
        list.setProperty(static_cast<quint32>(i), item);
    }
    return list;
}

bool ScriptEngineHost::smart_filters_visible(std::int64_t session_id, std::uint64_t layer_id) {
    DocumentSession* session = window_.session_with_id(session_id);
    const Layer* layer = session != nullptr ? std::as_const(session->document).find_layer(layer_id) : nullptr;
    if (layer == nullptr) {
        throw_js_error(tr("The layer no longer exists."));
        return false;
    }
    if (!layer_is_smart_object(*layer)) {
        return false;  // as for smartFilters, no error from a getter
    }
    const SmartFilterStack* stack = layer->smart_filter_stack();
    // Without a stack there is no switch that could be off, so the answer is true. The setter
    // raises an error in that case instead.
    return stack == nullptr || stack->enabled;
}

void ScriptEngineHost::set_smart_filters_visible(std::int64_t session_id, std::uint64_t layer_id, bool on) {
    // Done before the target is looked up, as in the other edits, so no session or layer pointer
    // is held across this call.
    pump_progress_indicator();
    const SmartFilterTarget target =
        smart_filter_target(*this, window_, session_id, layer_id, QStringLiteral("smartFiltersVisible"));
    if (target.layer == nullptr) {
        return;
    }
    const SmartFilterStack* stack = target.layer->smart_filter_stack();
    if (stack == nullptr) {
        throw_js_error(tr("This Smart Object has no Smart Filters."));
        return;
    }
    // Comes before the editable test, so setting the value a stack already has succeeds quietly
    // even when the stack can only be preserved, and commits nothing.
    if (stack->enabled == on) {
        return;
    }
    if (stack->editable != 1) {
        throw_js_error(preserve_only_message());
        return;
    }
    SmartFilterStack copy = *stack;
    copy.enabled = on;
    // Tested after the switch is set on the copy, so the answer is about the state that would be
    // committed and not the present one.
    if (!stack_renders(copy)) {
        throw_js_error(smart_filter_unmodeled_show_message());
        return;
    }
    // The sources list stays empty because no entry changes its place.
    commit_script_stack(*this, window_, *target.session, session_id, layer_id, std::move(copy), {});
}

// Returns the index of the new entry, or -1 if nothing was added. Options and parameters are read
// before the layer is looked up, so a mistake in them is reported first.
int ScriptEngineHost::add_smart_filter(std::int64_t session_id, std::uint64_t layer_id, const QString& filter_id,
                                       const QJSValue& parameters, const QJSValue& options) {
    pump_progress_indicator();
    const QString operation = QStringLiteral("addSmartFilter");
    SmartFilterEntryChanges changes;
    if (!read_smart_filter_options(*this, options, operation, changes, nullptr)) {
        return -1;
    }
    const FilterRegistry& registry = window_.filter_registry();
    const std::optional<FilterInvocation> invocation = script_filter_invocation(registry, filter_id, parameters);
    if (!invocation) {
        return -1;
    }
    return add_smart_filter_invocation(session_id, layer_id, registry, *invocation, operation, changes);
}

// Takes a finished invocation and parsed options, so it does not depend on script values. The new
// entry goes to the end of the stack. Every test that can refuse the filter comes before the stack
// copy is built.
int ScriptEngineHost::add_smart_filter_invocation(std::int64_t session_id, std::uint64_t layer_id,
                                                  const FilterRegistry& registry, const FilterInvocation& invocation,
                                                  const QString& operation, const SmartFilterEntryChanges& changes) {
    const SmartFilterTarget target = smart_filter_target(*this, window_, session_id, layer_id, operation);
    if (target.layer == nullptr) {
        return -1;
    }
    // The definition serves only to get a readable name for the messages; an id missing from the
    // registry is shown as it is. Whether the filter can be added is decided by the mapping test
    // below.
    const FilterDefinition* definition = registry.find(invocation.filter_id);
    const QString display = definition != nullptr ? filter_display_name(*definition)
                                                  : QString::fromStdString(invocation.filter_id);
    if (!native_smart_filter_kind_for(invocation.filter_id)) {
        throw_js_error(
            tr("%1 has no editable Smart Filter mapping. Rasterize the Smart Object to apply it destructively "
               "(Layer > Rasterize in the window; scripts cannot rasterize it).")
                .arg(display));
        return -1;
    }
    const std::string lock = smart_object_lock_reason(*target.layer);
    const SmartFilterStack* current = target.layer->smart_filter_stack();
    // Stricter than the test in smart_filter_target: the lock reason must be empty or "external",
    // and a stack that is already there must have support 0. A layer without a stack passes the
    // second part.
    if (!(lock.empty() || lock == "external") || (current != nullptr && current->support != 0)) {
        throw_js_error(MainWindow::tr("This Smart Object can only preserve its imported filters"));
        return -1;
    }
    const Document& document = target.session->document;
    // Measured on the document's width and height, not on the layer's.
    if (!editable_smart_filter_size_allowed(document.width(), document.height())) {
        throw_js_error(MainWindow::tr("Editable Smart Filters currently support documents up to 64 megapixels"));
        return -1;
    }
    // The entry is made by way of a recipe with a single step, so it gets the same conversion as
    // any other recipe.
    FilterRecipe recipe;
    FilterRecipeEntry step;
    step.invocation = invocation;
    // Options left out give a visible filter at full opacity (1.0, which scripts read as 100) in
    // normal mode.
    step.enabled = changes.visible.value_or(true);
    step.opacity = changes.opacity.value_or(1.0);
    step.blend_mode = changes.blend_mode.value_or(BlendMode::normal);
    recipe.entries.push_back(std::move(step));
    std::optional<std::vector<SmartFilterEntry>> entries = smart_filter_entries_from_recipe(recipe, registry);
    // Exactly one entry must come back. With none, front() below would be undefined, and with
    // more, all but the first would be lost and the returned index would not cover them.
    if (!entries || entries->size() != 1) {
        throw_js_error(tr("%1 cannot be an editable Smart Filter with these settings.").arg(display));
        return -1;
    }
    SmartFilterStack stack;
    Sources sources;
    if (current != nullptr) {
        // The copy keeps the stack's present switch, mask and flags; only the entry list grows.
        stack = *current;
        sources = identity_sources(stack.entries.size());
    } else {
        // The first filter needs a new stack. Editable 1 and support 0 are the values the other
        // edits test for, so the entry can later be changed, moved and removed.
        stack.enabled = true;
        stack.valid_at_position = true;
        stack.editable = 1;
        stack.support = 0;
        stack.mask = new_smart_filter_stack_mask(document, target.session->canvas);
    }
    stack.entries.push_back(std::move(entries->front()));
    // The new entry has no predecessor. Added to a stack of two, the list reads {0, 1, nullopt}.
    sources.emplace_back(std::nullopt);
    // Worked out before the stack is moved into the commit, after which its size can no longer be
    // relied on. With two entries before, the result is 2.
    const int index = static_cast<int>(stack.entries.size()) - 1;
    if (!commit_script_stack(*this, window_, *target.session, session_id, layer_id, std::move(stack),
                             std::move(sources))) {
        return -1;
    }
    return index;
}

// All changes go into one copy and are committed together at the end. An error at any point
// returns before that, so the layer never ends up with only some of the requested changes.
void ScriptEngineHost::set_smart_filter(std::int64_t session_id, std::uint64_t layer_id, int index,
                                        const QJSValue& changes_value) {
    pump_progress_indicator();
    const QString operation = QStringLiteral("setSmartFilter");
    SmartFilterEntryChanges changes;
    QJSValue params(QJSValue::UndefinedValue);
    if (!read_smart_filter_options(*this, changes_value, operation, changes, &params)) {
        return;
    }
    const SmartFilterTarget target = smart_filter_target(*this, window_, session_id, layer_id, operation);
    if (target.layer == nullptr) {
        return;
    }
    const SmartFilterStack* current = target.layer->smart_filter_stack();
    // A missing stack counts as zero entries, so every index is refused. That is what makes it
    // valid to use current without a null test further down.
    const int count = current != nullptr ? static_cast<int>(current->entries.size()) : 0;
    if (index < 0 || index >= count) {
        throw_js_error(tr("%1: no Smart Filter at index %2 (the stack has %3).").arg(operation).arg(index).arg(count));
        return;
    }
    const bool params_given = !params.isUndefined() && !params.isNull();
    // Visibility is left out on purpose of what counts as a settings change. With editable 1, an
    // entry may be shown or hidden even if the stack's support is not 0, while params, opacity and
    // blend mode need support 0.
    const bool settings_change = params_given || changes.opacity || changes.blend_mode;
    if (current->editable != 1 || (settings_change && current->support != 0)) {
        throw_js_error(preserve_only_message());
        return;
    }
    SmartFilterStack stack = *current;
    const auto at = static_cast<std::size_t>(index);
    // Taken before the settings are rewritten, because the messages after that step still need the
    // name while the stack is replaced.
    const QString display = smart_filter_entry_name(stack.entries[at]);
    if (params_given) {
        if (!params.isObject()) {
            throw_js_error(tr("%1: %2 must be an object.").arg(operation, QStringLiteral("params")));
            return;
        }
        // A copy of all present settings, into which only the given keys are written. Keys the
        // script does not mention keep their values.
        std::optional<FilterInvocation> settings = smart_filter_entry_settings(stack.entries[at]);
        if (!settings) {
            throw_js_error(tr("%1: Smart Filter %2 has no settings a script can change.").arg(operation, display));
            return;
        }
        // Remembers the text values asked for, to compare them with what the entry holds after the
        // rewrite.
        std::vector<std::pair<std::string, std::string>> texts;
        QJSValueIterator properties(params);
        while (properties.hasNext()) {
            properties.next();
            const std::string key = properties.name().toStdString();
            const auto found = settings->parameters.find(key);
            if (found == settings->parameters.end()) {
                throw_js_error(tr("%1: Smart Filter %2 has no setting named %3 (settings: %4).")
                                   .arg(operation, display, properties.name(), settings_key_list(*settings)));
                return;
            }
            const QJSValue value = properties.value();
            // The type already stored decides what is accepted, so a parameter never changes its
            // type. Text takes any value by conversion (5 becomes "5"), while flags need a real
            // boolean and numbers a finite number.
            FilterParameterValue& stored = found->second;
            if (std::holds_alternative<std::string>(stored)) {
                stored = value.toString().toStdString();
                texts.emplace_back(key, std::get<std::string>(stored));
            } else if (std::holds_alternative<bool>(stored)) {
                if (!value.isBool()) {
                    throw_js_error(tr("%1: %2 must be true or false.").arg(operation, properties.name()));
                    return;
                }
                stored = value.toBool();
            } else {
                if (!value.isNumber() || !std::isfinite(value.toNumber())) {
                    throw_js_error(tr("%1: %2 must be a number.").arg(operation, properties.name()));
                    return;
                }
                const double number = value.toNumber();
                if (std::holds_alternative<double>(stored)) {
                    stored = number;
                } else {
                    // Clamped before the conversion, so that no value overflows it.
                    const double limit = 9.0e18;
                    // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5
                    // gives -3. The largest 64-bit integer is about 9.22e18, so the limit fits,
                    // and 1e300 is stored as 9.0e18.
                    stored = static_cast<std::int64_t>(std::llround(std::clamp(number, -limit, limit)));
                }
            }
        }
        try {
            // The copy is moved in and replaced by the result. If this throws, the copy is of no
            // further use, but the layer still has its own stack, so returning is enough.
            stack = smart_filter_stack_with_entry_settings(std::move(stack), at, *settings);
        } catch (const std::invalid_argument&) {
            throw_js_error(preserve_only_message());
            return;
        }
        // The settings are read back from the rewritten entry, and a text that does not come back
        // exactly as given is reported instead of committed. Numbers and flags are not compared.
        const std::optional<FilterInvocation> kept = smart_filter_entry_settings(stack.entries[at]);
        for (const auto& [key, text] : texts) {
            // The default iterator is only a placeholder for the case without settings. The next
            // statement tests kept first, so it is never compared or dereferenced.
            const auto found = kept ? kept->parameters.find(key) : FilterParameterMap::const_iterator{};
            const auto* held = kept && found != kept->parameters.end() ? std::get_if<std::string>(&found->second)
                                                                       : nullptr;
            if (held == nullptr || *held != text) {
                throw_js_error(tr("Filter %1 rejected those parameters: %2 cannot be \"%3\" in this Smart Filter.")
                                   .arg(display, QString::fromStdString(key), QString::fromStdString(text)));
                return;
            }
        }
    }
    // This reference must be taken after the rewrite above, which assigns a new value to the whole
    // stack.
    SmartFilterEntry& entry = stack.entries[at];
    if (changes.visible) {
        entry.enabled = *changes.visible;
    }
    if (changes.opacity) {
        entry.opacity = *changes.opacity;
    }
    if (changes.blend_mode) {
        entry.blend_mode = *changes.blend_mode;
    }
    // Judges the complete copy, not just the changed entry. The message depends on the request:
    // one for hiding an entry, the other for every other change.
    if (!stack_renders(stack)) {
        throw_js_error(changes.visible && !*changes.visible ? smart_filter_unmodeled_left_running_message()
                                                            : smart_filter_unmodeled_show_message());
        return;
    }
    commit_script_stack(*this, window_, *target.session, session_id, layer_id, std::move(stack), {});
}

void ScriptEngineHost::remove_smart_filter(std::int64_t session_id, std::uint64_t layer_id, int index) {
    pump_progress_indicator();
    const QString operation = QStringLiteral("removeSmartFilter");
    const SmartFilterTarget target = smart_filter_target(*this, window_, session_id, layer_id, operation);
    if (target.layer == nullptr) {
        return;
    }
    const SmartFilterStack* current = target.layer->smart_filter_stack();
    const int count = current != nullptr ? static_cast<int>(current->entries.size()) : 0;
    if (index < 0 || index >= count) {
        throw_js_error(tr("%1: no Smart Filter at index %2 (the stack has %3).").arg(operation).arg(index).arg(count));
        return;
    }
    if (current->editable != 1) {
        throw_js_error(preserve_only_message());
        return;
    }
    // Removing the only entry takes away the whole stack, with its mask and switch, instead of
    // leaving an empty one. This is the same commit that clear_smart_filters makes.
    if (count == 1) {
        commit_script_stack(*this, window_, *target.session, session_id, layer_id, std::nullopt, {});
        return;
    }
    SmartFilterStack stack = *current;
    stack.entries.erase(stack.entries.begin() + index);
    Sources sources = identity_sources(static_cast<std::size_t>(count));
    // Must match the erase on the entries. With three entries and index 1, the list becomes {0,
    // 2}: the second remaining entry was the third one before.
    sources.erase(sources.begin() + index);
    // Tested on what remains, since the entries left behind must render without the removed one.
    if (!stack_renders(stack)) {
        throw_js_error(smart_filter_unmodeled_left_after_delete_message());
        return;
    }
    commit_script_stack(*this, window_, *target.session, session_id, layer_id, std::move(stack), std::move(sources));
}

// The target index is the place the entry has when the move is done, not a gap between entries
// counted beforehand.
void ScriptEngineHost::move_smart_filter(std::int64_t session_id, std::uint64_t layer_id, int from, int to) {
    pump_progress_indicator();
    const QString operation = QStringLiteral("moveSmartFilter");
    const SmartFilterTarget target = smart_filter_target(*this, window_, session_id, layer_id, operation);
    if (target.layer == nullptr) {
        return;
    }
    const SmartFilterStack* current = target.layer->smart_filter_stack();
    const int count = current != nullptr ? static_cast<int>(current->entries.size()) : 0;
    // Both positions must name existing entries. With no stack the count is 0 and the first
    // position already fails, so current is not null after the loop.
    for (const int position : {from, to}) {
        if (position < 0 || position >= count) {
            throw_js_error(
                tr("%1: no Smart Filter at index %2 (the stack has %3).").arg(operation).arg(position).arg(count));
            return;
        }
    }
    // Unlike the other edits of a present stack, moving asks for support 0 and does not look at
    // editable.
    if (current->support != 0) {
        throw_js_error(preserve_only_message());
        return;
    }
    // Comes after the range and support tests, so a bad index still raises an error even when both
    // are equal. A valid move to the same place commits nothing.
    if (from == to) {
        return;
    }
    SmartFilterStack stack = *current;
    Sources sources = identity_sources(static_cast<std::size_t>(count));
    const auto move = [from, to](auto& list) {
        // The element is taken out first, then put back into the shortened list. Moving 0 to 2
        // turns A, B, C into B, C and then B, C, A; moving 2 to 0 gives C, A, B. After the erase
        // the list has count - 1 elements, so the highest target inserts exactly at the end.
        auto moved = std::move(list[static_cast<std::size_t>(from)]);
        list.erase(list.begin() + from);
        list.insert(list.begin() + to, std::move(moved));
    };
    // The same steps run on both lists to keep them in line. For the move from 0 to 2 the sources
    // become {1, 2, 0}.
    move(stack.entries);
    move(sources);
    commit_script_stack(*this, window_, *target.session, session_id, layer_id, std::move(stack), std::move(sources));
}

void ScriptEngineHost::clear_smart_filters(std::int64_t session_id, std::uint64_t layer_id) {
    pump_progress_indicator();
    const SmartFilterTarget target =
        smart_filter_target(*this, window_, session_id, layer_id, QStringLiteral("clearSmartFilters"));
    if (target.layer == nullptr) {
        return;
    }
    const SmartFilterStack* current = target.layer->smart_filter_stack();
    // Clearing a layer that has no stack is no error, so scripts need not check first.
    if (current == nullptr) {
        return;
    }
    if (current->editable != 1) {
        throw_js_error(preserve_only_message());
        return;
    }
    // Drops the stack as a whole, including its mask and switch, so a filter added later starts
    // with a newly made stack.
    commit_script_stack(*this, window_, *target.session, session_id, layer_id, std::nullopt, {});
}

}  // namespace velmor::ui
