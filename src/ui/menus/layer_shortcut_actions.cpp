// Layer commands that exist only as keys: Merge Selected to New Layer (Copy),
// stepping through the blend modes and one key per blend mode. All are the
// window's own actions, so their keys work wherever the focus is.

#include <QAction>

#include <array>

#include "ui/menus/layer_menu_p.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Only step is used up in this file: the loop reads its sign to pick the keys and passes the other
// three fields on. The direction a command really steps in is therefore set by its command_id, and
// the sign in a row has to agree with it.
struct BlendStep {
    const char* object_name;
    const char* text;
    const char* command_id;
    int step;
};

constexpr std::array<BlendStep, 2> kBlendSteps = {{
    {"layerNextBlendModeAction", "Next Blend Mode", "layer.blend_mode_next", 1},
    {"layerPreviousBlendModeAction", "Previous Blend Mode", "layer.blend_mode_previous", -1},
}};

// The fields run object name, text, id, while the entry built from them takes the text first. All
// three are const char*, so a swapped pair would still compile.
struct BlendShortcut {
    const char* object_name;
    const char* text;
    const char* command_id;
    // The 23 letters all differ, and they have to: every row gets the same two modifiers, so a
    // repeated letter would claim the same key sequence twice.
    Qt::Key key;  // with Alt and Shift
};

// Each id's handler holds its own blend mode value; the values are not in table order.
constexpr std::array<BlendShortcut, 23> kBlendShortcuts = {{
    {"layerBlendNormalAction", "Blend Mode: Normal", "layer.blend_mode.normal", Qt::Key_N},
    {"layerBlendDissolveAction", "Blend Mode: Dissolve", "layer.blend_mode.dissolve", Qt::Key_I},
    {"layerBlendDarkenAction", "Blend Mode: Darken", "layer.blend_mode.darken", Qt::Key_K},
    {"layerBlendMultiplyAction", "Blend Mode: Multiply", "layer.blend_mode.multiply", Qt::Key_M},
    {"layerBlendColorBurnAction", "Blend Mode: Color Burn", "layer.blend_mode.color_burn", Qt::Key_B},
    {"layerBlendLinearBurnAction", "Blend Mode: Linear Burn", "layer.blend_mode.linear_burn", Qt::Key_A},
    {"layerBlendLightenAction", "Blend Mode: Lighten", "layer.blend_mode.lighten", Qt::Key_G},
    {"layerBlendScreenAction", "Blend Mode: Screen", "layer.blend_mode.screen", Qt::Key_S},
    {"layerBlendColorDodgeAction", "Blend Mode: Color Dodge", "layer.blend_mode.color_dodge", Qt::Key_D},
    {"layerBlendLinearDodgeAction", "Blend Mode: Linear Dodge (Add)", "layer.blend_mode.linear_dodge", Qt::Key_W},
    {"layerBlendOverlayAction", "Blend Mode: Overlay", "layer.blend_mode.overlay", Qt::Key_O},
    {"layerBlendSoftLightAction", "Blend Mode: Soft Light", "layer.blend_mode.soft_light", Qt::Key_F},
    {"layerBlendHardLightAction", "Blend Mode: Hard Light", "layer.blend_mode.hard_light", Qt::Key_H},
    {"layerBlendVividLightAction", "Blend Mode: Vivid Light", "layer.blend_mode.vivid_light", Qt::Key_V},
    {"layerBlendLinearLightAction", "Blend Mode: Linear Light", "layer.blend_mode.linear_light", Qt::Key_J},
    {"layerBlendPinLightAction", "Blend Mode: Pin Light", "layer.blend_mode.pin_light", Qt::Key_Z},
    {"layerBlendHardMixAction", "Blend Mode: Hard Mix", "layer.blend_mode.hard_mix", Qt::Key_L},
    {"layerBlendDifferenceAction", "Blend Mode: Difference", "layer.blend_mode.difference", Qt::Key_E},
    {"layerBlendExclusionAction", "Blend Mode: Exclusion", "layer.blend_mode.exclusion", Qt::Key_X},
    {"layerBlendHueAction", "Blend Mode: Hue", "layer.blend_mode.hue", Qt::Key_U},
    {"layerBlendSaturationAction", "Blend Mode: Saturation", "layer.blend_mode.saturation", Qt::Key_T},
    {"layerBlendColorAction", "Blend Mode: Color", "layer.blend_mode.color", Qt::Key_C},
    {"layerBlendLuminosityAction", "Blend Mode: Luminosity", "layer.blend_mode.luminosity", Qt::Key_Y},
}};

}  // namespace

// Makes 1 + 2 + 23 = 26 actions, each with a null menu and window-level ownership. The pointer
// add_table_entry returns is used at once without a test, so it has to be a real action.
void build_layer_shortcut_actions(MainWindow& window) {
    // QAction's own default role lets Qt on macOS move an entry into the application menu because
    // of its text. NoRole rules that out, here and in both loops.
    add_table_entry(window, nullptr,
                    {"Merge Selected to New Layer (Copy)", "layerMergeSelectedToNewAction",
                     "layer.merge_selected_to_new", {key_of("Ctrl+Alt+E")}},
                    EntryOwner::window_level)
        ->setMenuRole(QAction::NoRole);
    for (const BlendStep& step : kBlendSteps) {
        // Step 1 gives Shift+Plus and Shift+Equal, since on many keyboards plus is the shifted
        // equal key and the press can be reported either way. Any step not above zero takes the
        // other branch, so -1 gives Shift+Minus.
        const QList<QKeySequence> keys =
            step.step > 0 ? QList<QKeySequence>{key_of(Qt::ShiftModifier, Qt::Key_Plus),
                                                key_of(Qt::ShiftModifier, Qt::Key_Equal)}
                          : QList<QKeySequence>{key_of(Qt::ShiftModifier, Qt::Key_Minus)};
        add_table_entry(window, nullptr, {step.text, step.object_name, step.command_id, keys}, EntryOwner::window_level)
            ->setMenuRole(QAction::NoRole);
    }
    for (const BlendShortcut& mode : kBlendShortcuts) {
        // The Multiply row, for example, becomes Alt+Shift+M with the id
        // layer.blend_mode.multiply.
        add_table_entry(window, nullptr,
                        {mode.text, mode.object_name, mode.command_id,
                         {key_of(Qt::AltModifier | Qt::ShiftModifier, mode.key)}},
                        EntryOwner::window_level)
            ->setMenuRole(QAction::NoRole);
    }
}

}  // namespace velmor::ui
