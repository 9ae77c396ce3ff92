/*
 * Brings the user's palette and Layers footer choices into a normal form, stores them in the
 * preferences and reads them back. Reading and writing both pass through the same normalization,
 * so the order and repeats of hidden ids never make two stored records differ. Footer buttons come
 * in two kinds: the opt-in ones stay hidden until a stored list names them as shown, the others
 * stay shown until a stored list names them as hidden. A preset is applied as an order plus a
 * hidden set and recognized later by comparing the shown buttons, so the record keeps no preset
 * name.
 */
#include "ui/tools/tool_palette_customization.h"

#include <QCoreApplication>
#include <QSettings>
#include <QVariant>

#include <algorithm>

namespace velmor::ui {

namespace {

// Hidden unless the user chose to show them.
constexpr std::array<const char*, 6> kOptInFooterIds{"link",       "move_up",       "move_down",
                                                     "merge_down", "merge_visible", "rasterize"};

// The table holds plain char pointers, so each is wrapped to compare text and not addresses.
[[nodiscard]] bool is_known_footer_id(const QString& id) {
    return std::any_of(kLayerFooterButtonIds.begin(), kLayerFooterButtonIds.end(),
                       [&](const char* known) { return id == QLatin1String(known); });
}

// Decides, when a record is written, which of the two stored footer lists a button id belongs to.
[[nodiscard]] bool is_opt_in_footer_id(const QString& id) {
    return std::any_of(kOptInFooterIds.begin(), kOptInFooterIds.end(),
                       [&](const char* known) { return id == QLatin1String(known); });
}

// Lists only the buttons a preset shows, in their order. An empty list stands for the built-in
// default, which apply_layer_footer_preset handles separately, so a new preset needs at least one
// button. Its ids must be in kLayerFooterButtonIds, or resolving the order drops them.
[[nodiscard]] QStringList preset_buttons(LayerFooterPreset preset) {
    switch (preset) {
        case LayerFooterPreset::Photoshop:
            return {"link", "layer_styles", "add_mask", "new_adjustment", "new_folder", "new_layer", "delete"};
        case LayerFooterPreset::AffinityPhoto:
            return {"duplicate", "add_mask", "new_adjustment", "layer_styles", "new_folder", "new_layer", "delete"};
        case LayerFooterPreset::Gimp:
            return {"new_layer", "new_folder", "move_up", "move_down", "duplicate", "merge_down", "add_mask", "delete"};
        case LayerFooterPreset::Krita:
            return {"new_layer", "new_folder", "duplicate", "new_adjustment", "add_mask",
                    "move_down", "move_up",    "layer_styles", "delete"};
        default: return {};
    }
}

// A missing key gives an empty list, and a value that comes back as a single string becomes a list
// of one.
[[nodiscard]] QStringList string_list(const QSettings& settings, const QString& key) {
    return settings.value(key).toStringList();
}

// The value is ignored when is_default is true, so a caller can pass the one non-default value as
// a constant.
void write_or_remove(QSettings& settings, const QString& key, bool is_default, const QVariant& value) {
    if (is_default) {
        settings.remove(key);
    } else {
        settings.setValue(key, value);
    }
}

}  // namespace

QStringList default_layer_footer_order() {
    QStringList ids;
    for (const char* id : kLayerFooterButtonIds) {
        ids.append(QString::fromLatin1(id));
    }
    return ids;
}

// The result holds each known id exactly once, whatever the input. For {"delete", "new_layer"} it
// starts with those two, then new_folder goes in after new_layer, new_adjustment after new_folder
// and so on, which leaves delete in front of everything.
QStringList resolved_layer_footer_order(const QStringList& order) {
    QStringList result;
    for (const QString& id : order) {
        if (is_known_footer_id(id) && !result.contains(id)) {
            result.append(id);
        }
    }
    const QStringList defaults = default_layer_footer_order();
    for (qsizetype i = 0; i < defaults.size(); ++i) {
        if (result.contains(defaults[i])) {
            continue;
        }
        qsizetype insert_at = 0;
        // Missing ids are filled in default order, so the direct predecessor is already in the
        // result when its successor is placed. Only the first default id has no predecessor and
        // keeps position 0.
        for (qsizetype before = i - 1; before >= 0; --before) {
            const qsizetype found = result.indexOf(defaults[before]);
            if (found >= 0) {
                insert_at = found + 1;
                break;
            }
        }
        result.insert(insert_at, defaults[i]);
    }
    return result;
}

// Filters after the order is resolved, so a button missing from a stored order still shows unless
// it is hidden.
QStringList shown_layer_footer_buttons(const ToolPaletteCustomization& customization) {
    QStringList shown = resolved_layer_footer_order(customization.footer_button_order);
    shown.removeIf([&](const QString& id) { return customization.hidden_footer_buttons.contains(id); });
    return shown;
}

// Drops the known ids from the hidden list and rebuilds them from the preset, while ids this table
// does not know are carried over.
void apply_layer_footer_preset(ToolPaletteCustomization& customization, LayerFooterPreset preset) {
    QStringList hidden;
    for (const QString& id : std::as_const(customization.hidden_footer_buttons)) {
        if (!is_known_footer_id(id)) {
            hidden.append(id);
        }
    }
    const QStringList buttons = preset_buttons(preset);
    // The default preset needs no explicit order: an empty one already means the default, and only
    // the opt-in buttons are hidden.
    if (buttons.isEmpty()) {
        customization.footer_button_order.clear();
        for (const char* id : kOptInFooterIds) {
            hidden.append(QString::fromLatin1(id));
        }
        customization.hidden_footer_buttons = hidden;
        return;
    }
    QStringList order = buttons;
    // Buttons the preset leaves out are hidden but still get a place at the end, so the order
    // stays complete. A preset of 7 buttons appends and hides the other 7 of the 14.
    for (const QString& id : default_layer_footer_order()) {
        if (!buttons.contains(id)) {
            order.append(id);
            hidden.append(id);
        }
    }
    customization.footer_button_order = order;
    customization.hidden_footer_buttons = hidden;
}

// Compares only what is visible, so moving a hidden button does not turn a preset into a custom
// arrangement.
std::optional<LayerFooterPreset> matching_layer_footer_preset(const ToolPaletteCustomization& customization) {
    const QStringList shown = shown_layer_footer_buttons(customization);
    for (const LayerFooterPreset preset : kLayerFooterPresets) {
        // Each try starts from a fresh record, so nothing from the preset tried before leaks into
        // the comparison.
        ToolPaletteCustomization candidate;
        apply_layer_footer_preset(candidate, preset);
        if (shown_layer_footer_buttons(candidate) == shown) {
            return preset;
        }
    }
    return std::nullopt;
}

QString layer_footer_preset_token(LayerFooterPreset preset) {
    switch (preset) {
        case LayerFooterPreset::Photoshop: return QStringLiteral("photoshop");
        case LayerFooterPreset::AffinityPhoto: return QStringLiteral("affinity_photo");
        case LayerFooterPreset::Gimp: return QStringLiteral("gimp");
        case LayerFooterPreset::Krita: return QStringLiteral("krita");
        default: return QStringLiteral("velmor");
    }
}

QString layer_footer_preset_label(LayerFooterPreset preset) {
    // The comment is part of the translation lookup: changing it, or the context, detaches the
    // existing translations. The default label has its own comment for the same lookup.
    const char* product = "Layers buttons preset; a product name";
    switch (preset) {
        case LayerFooterPreset::Photoshop: return QCoreApplication::translate("QObject", "Adobe Photoshop", product);
        case LayerFooterPreset::AffinityPhoto: return QCoreApplication::translate("QObject", "Affinity Photo", product);
        case LayerFooterPreset::Gimp: return QCoreApplication::translate("QObject", "GIMP", product);
        case LayerFooterPreset::Krita: return QCoreApplication::translate("QObject", "Krita", product);
        default:
            return QCoreApplication::translate("QObject", "Velmor", "Layers buttons preset: Velmor's own default");
    }
}

QStringList normalized_ids(QStringList ids) {
    ids.removeAll(QString());
    std::sort(ids.begin(), ids.end());
    // std::unique drops only neighbouring repeats, so the sort must come first: {"move_up",
    // "link", "move_up"} sorts to link, move_up, move_up and ends as link, move_up.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The hidden lists are sets and get sorted, but the footer order carries meaning and is only
// completed.
ToolPaletteCustomization normalized_tool_palette_customization(ToolPaletteCustomization customization) {
    customization.hidden_tools = normalized_ids(std::move(customization.hidden_tools));
    customization.hidden_footer_buttons = normalized_ids(std::move(customization.hidden_footer_buttons));
    customization.hidden_footer_items = normalized_ids(std::move(customization.hidden_footer_items));
    customization.footer_button_order = resolved_layer_footer_order(customization.footer_button_order);
    // An order equal to the default becomes empty, so the record compares equal to one that never
    // had an order and its key is removed on writing.
    if (customization.footer_button_order == default_layer_footer_order()) {
        customization.footer_button_order.clear();
    }
    return customization;
}

ToolPaletteCustomization stored_tool_palette_customization() {
    const QSettings settings = app_settings();
    ToolPaletteCustomization customization;
    customization.hidden_tools = string_list(settings, QStringLiteral("toolPalette/hiddenTools"));
    // Any other text, or no key, means one column.
    customization.two_columns = settings.value(QStringLiteral("toolPalette/layout")).toString() == u"two_columns";
    customization.wheel_scroll = settings.value(QStringLiteral("toolPalette/wheelScroll"), true).toBool();
    customization.ungroup_tools = settings.value(QStringLiteral("toolPalette/ungroupTools"), false).toBool();
    // The three "hide" keys store the opposite of their fields, so a missing key, read as false,
    // means shown.
    customization.show_separators = !settings.value(QStringLiteral("toolPalette/hideSeparators"), false).toBool();
    customization.show_expand_button = !settings.value(QStringLiteral("toolPalette/hideExpandButton"), false).toBool();
    customization.show_scroll_arrows = !settings.value(QStringLiteral("toolPalette/hideScrollArrows"), false).toBool();
    customization.hidden_footer_buttons = string_list(settings, QStringLiteral("layersPanel/hiddenFooterButtons"));
    const QStringList shown = string_list(settings, QStringLiteral("layersPanel/shownFooterButtons"));
    // An opt-in button missing from the shown list is added to the hidden ones. With no key at all
    // this gives the six hidden buttons of the default record. Repeats that arise here go away in
    // the normalization below.
    for (const char* id : kOptInFooterIds) {
        if (!shown.contains(QLatin1String(id))) {
            customization.hidden_footer_buttons.append(QString::fromLatin1(id));
        }
    }
    customization.hidden_footer_items = string_list(settings, QStringLiteral("toolPalette/hiddenFooterItems"));
    customization.footer_button_order = string_list(settings, QStringLiteral("layersPanel/footerButtonOrder"));
    return normalized_tool_palette_customization(std::move(customization));
}

void set_stored_tool_palette_customization(const ToolPaletteCustomization& customization) {
    // The default checks below look for empty lists, which works only on the normalized record.
    const ToolPaletteCustomization record = normalized_tool_palette_customization(customization);
    QSettings settings = app_settings();
    QStringList hidden_plain;
    // Opt-in ids are left out here, since their hidden state is expressed by absence from the
    // shown list. Unknown ids count as plain ones and are kept.
    for (const QString& id : record.hidden_footer_buttons) {
        if (!is_opt_in_footer_id(id)) {
            hidden_plain.append(id);
        }
    }
    // With link ticked and the other opt-in buttons hidden, the stored list is just "link".
    QStringList shown_opt_in;
    for (const char* id : kOptInFooterIds) {
        if (!record.hidden_footer_buttons.contains(QLatin1String(id))) {
            shown_opt_in.append(QString::fromLatin1(id));
        }
    }
    std::sort(shown_opt_in.begin(), shown_opt_in.end());
    write_or_remove(settings, QStringLiteral("toolPalette/hiddenTools"), record.hidden_tools.isEmpty(),
                    record.hidden_tools);
    write_or_remove(settings, QStringLiteral("layersPanel/hiddenFooterButtons"), hidden_plain.isEmpty(), hidden_plain);
    write_or_remove(settings, QStringLiteral("layersPanel/shownFooterButtons"), shown_opt_in.isEmpty(), shown_opt_in);
    write_or_remove(settings, QStringLiteral("toolPalette/hiddenFooterItems"), record.hidden_footer_items.isEmpty(),
                    record.hidden_footer_items);
    write_or_remove(settings, QStringLiteral("layersPanel/footerButtonOrder"), record.footer_button_order.isEmpty(),
                    record.footer_button_order);
    write_or_remove(settings, QStringLiteral("toolPalette/layout"), !record.two_columns, QStringLiteral("two_columns"));
    // The default is true, so the only value ever written is false; the flags below write only
    // true.
    write_or_remove(settings, QStringLiteral("toolPalette/wheelScroll"), record.wheel_scroll, false);
    write_or_remove(settings, QStringLiteral("toolPalette/ungroupTools"), !record.ungroup_tools, true);
    write_or_remove(settings, QStringLiteral("toolPalette/hideSeparators"), record.show_separators, true);
    write_or_remove(settings, QStringLiteral("toolPalette/hideExpandButton"), record.show_expand_button, true);
    write_or_remove(settings, QStringLiteral("toolPalette/hideScrollArrows"), record.show_scroll_arrows, true);
}

QString toolbar_icon_size_label(ToolbarIconSize size) {
    const char* context = "velmor::ui::MainWindow";
    const char* disambiguation = "toolbar icon size";
    // A value outside the enum gets the same label as Normal.
    switch (size) {
        case ToolbarIconSize::Smallest: return QCoreApplication::translate(context, "Smallest", disambiguation);
        case ToolbarIconSize::Small: return QCoreApplication::translate(context, "Small", disambiguation);
        case ToolbarIconSize::Bigger: return QCoreApplication::translate(context, "Bigger", disambiguation);
        case ToolbarIconSize::Biggest: return QCoreApplication::translate(context, "Biggest", disambiguation);
        default: return QCoreApplication::translate(context, "Normal", disambiguation);
    }
}

QString tool_flyout_open_mode_label(ToolFlyoutOpenMode mode) {
    const char* context = "velmor::ui::MainWindow";
    const char* disambiguation = "when a tool group opens";
    switch (mode) {
        case ToolFlyoutOpenMode::Click: return QCoreApplication::translate(context, "Click", disambiguation);
        case ToolFlyoutOpenMode::Hover: return QCoreApplication::translate(context, "Hover", disambiguation);
        default: return QCoreApplication::translate(context, "Click and hold", disambiguation);
    }
}

}  // namespace velmor::ui
