// The tool palette's customization as scripts read and write it: hidden
// tools, columns, wheel scrolling, ungrouped tools and the hidden Layers
// panel footer buttons. Every name is checked before anything changes.

#include <QAction>
#include <QJSEngine>
#include <QToolButton>

#include "scripting/script_engine_host.h"
#include "ui/tools/tool_palette_customization.h"
#include "ui/tools/tool_palette_layout.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// The tool ids of the palette's slots in palette order.
[[nodiscard]] QStringList palette_tool_ids(const MainWindow& window) {
    QStringList ids;
    // Without a layout the list stays empty, and set_tool_palette_state then refuses every id
    // given in hiddenTools.
    if (const ToolPaletteLayout* layout = window.tool_palette_layout()) {
        for (const ToolPaletteLayout::Slot& slot : layout->slots_list()) {
            for (const QAction* member : slot.members) {
                const QString id = member != nullptr ? member->property("toolPaletteToolId").toString() : QString();
                // Actions without the property yield an empty id and are left out; a tool that
                // appears in several places is listed once.
                if (!id.isEmpty() && !ids.contains(id)) {
                    ids << id;
                }
            }
        }
    }
    return ids;
}

// Turns the table into the list type that read_ids expects, so tools and footer buttons go through
// the same check.
[[nodiscard]] QStringList layer_footer_button_ids() {
    QStringList ids;
    for (const char* id : kLayerFooterButtonIds) {
        ids << QString::fromLatin1(id);
    }
    return ids;
}

}  // namespace

// The object uses the keys that set_tool_palette_state reads, so a script can fetch the state,
// change a member and write it back. The exception is showGearButton, which is a constant here and
// is not read there. Without an engine the result is undefined.
QJSValue ScriptEngineHost::tool_palette_state() const {
    QJSEngine* engine = engine_.get();
    if (engine == nullptr) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    const ToolPaletteCustomization& current = window_.tool_palette_customization();
    QJSValue state = engine->newObject();
    state.setProperty(QStringLiteral("hiddenTools"), engine->toScriptValue(current.hidden_tools));
    state.setProperty(QStringLiteral("layout"),
                      current.two_columns ? QStringLiteral("twoColumns") : QStringLiteral("oneColumn"));
    state.setProperty(QStringLiteral("wheelScroll"), current.wheel_scroll);
    state.setProperty(QStringLiteral("ungroupTools"), current.ungroup_tools);
    state.setProperty(QStringLiteral("showGearButton"), false);
    state.setProperty(QStringLiteral("hiddenLayerButtons"), engine->toScriptValue(current.hidden_footer_buttons));
    return state;
}

void ScriptEngineHost::set_tool_palette_state(const QJSValue& state) {
    give_persons_tool_back();
    pump_progress_indicator();
    const auto refuse = [this](const QString& value) {
        throw_js_error(tr("toolPalette: unknown value \"%1\".").arg(value));
    };
    if (!state.isObject()) {
        refuse(state.toString());
        return;
    }
    // Starting from the current customization means that a key missing from the script's object
    // keeps its present value.
    ToolPaletteCustomization next = window_.tool_palette_customization();
    // Each list replaces the stored one only when every element is known.
    const auto read_ids = [&](const QString& key, const QStringList& known, QStringList& into) {
        // A missing key succeeds and leaves the list untouched, whereas an empty array is a valid
        // value and clears it. Inherited members do not count.
        if (!state.hasOwnProperty(key)) {
            return true;
        }
        const QJSValue list = state.property(key);
        if (!list.isArray()) {
            refuse(list.toString());
            return false;
        }
        QStringList ids;
        const auto length = list.property(QStringLiteral("length")).toUInt();
        for (quint32 index = 0; index < length; ++index) {
            // Elements are converted to text before the comparison, which respects case. The first
            // unknown one ends the reading, and its text goes into the error.
            const QString id = list.property(index).toString();
            if (!known.contains(id, Qt::CaseSensitive)) {
                refuse(id);
                return false;
            }
            ids << id;
        }
        // The assignment comes after the loop so that a list refused halfway leaves the earlier
        // ids in place.
        into = ids;
        return true;
    };
    // The second list is not read once the first is refused, so the script gets one error.
    // Whatever was read by then sits in the local copy and is dropped with it.
    if (!read_ids(QStringLiteral("hiddenTools"), palette_tool_ids(window_), next.hidden_tools) ||
        !read_ids(QStringLiteral("hiddenLayerButtons"), layer_footer_button_ids(), next.hidden_footer_buttons)) {
        return;
    }
    if (state.hasOwnProperty(QStringLiteral("layout"))) {
        const QString layout = state.property(QStringLiteral("layout")).toString();
        if (layout == QLatin1String("twoColumns")) {
            next.two_columns = true;
        } else if (layout == QLatin1String("oneColumn")) {
            next.two_columns = false;
        } else {
            refuse(layout);
            return;
        }
    }
    if (state.hasOwnProperty(QStringLiteral("wheelScroll"))) {
        // The conversion follows JavaScript truthiness, so the string "false" turns the option on.
        // Unlike the lists and the layout, these two switches refuse no value.
        next.wheel_scroll = state.property(QStringLiteral("wheelScroll")).toBool();
    }
    if (state.hasOwnProperty(QStringLiteral("ungroupTools"))) {
        next.ungroup_tools = state.property(QStringLiteral("ungroupTools")).toBool();
    }
    // The new state takes effect here in one step; each refusal above returns earlier and so
    // leaves the palette's customization unchanged.
    window_.apply_tool_palette_customization(next);
}

}  // namespace velmor::ui
