// The Layers panel's footer buttons, their menus and drops, the settings
// button, and the footer's arrangement, icon size and context menu.

#include "ui/window/layers_panel_footer.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "ui/dialogs/click_modifier_recorder.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/panels/wrapping_row_layouts.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/simple_icons.h"
#include "ui/shell/theme_palette.h"
#include "ui/tools/tool_palette_customization.h"
#include "ui/window/layer_style_command.h"
#include "ui/window/layers/fill_layer_commands.h"
#include "ui/window/layers/layer_mask_commands.h"
#include "ui/window/layers/layer_thumbnail_menus.h"
#include "ui/window/layers/merge_visible_copy.h"
#include "ui/window/main_window.h"
#include "ui/shell/named_descendant.h"

namespace velmor::ui {

namespace {

constexpr const char* kStateObjectName = "layersPanelFooterState";
// take_click_modifiers reads this property and clears it, so a value serves one click.
constexpr const char* kModifiersProperty = "velmorLastClickModifiers";
// Set only on buttons that take layer drops; the drag handler ignores a widget without it.
constexpr const char* kDropActionProperty = "layerDropAction";
// True while dragged layers are over the button; set_drop_active keeps it and the button's look in
// step.
constexpr const char* kDropActiveProperty = "layerDropActive";
// Icon side in pixels before the size factor is applied.
constexpr int kBaseIconSide = 24;

QString tr(const char* text) { return QCoreApplication::translate(kDefaultTranslationContext, text); }

// A push button gets a click handler from connect_clicks. A tool_with_menu button gets none:
// pressing it opens its menu.
enum class Widget { push, tool_with_menu };

// One footer button. Creation, menus and click wiring are all driven by these rows, and the
// FooterState list is filled in the same order, so a row and its button share an index.
struct ButtonEntry {
    // The key that ties the button to its handler, its tooltip row, its enabling rule and the
    // saved customization.
    const char* id;
    const char* object_name;
    Widget widget;
    const char* icon_key;
    QColor icon_color;  // invalid: the theme's
    // Untranslated text, looked up where it is shown: in the footer's context menu and, with
    // label_tooltip, as the tooltip.
    const char* footer_label;
    // False where the tooltip comes from elsewhere: from kTooltips, or for "link" from the link
    // state.
    bool label_tooltip;
    const char* drop_action;  // null: takes no drops
};

// Built on the first call and kept for the life of the program, so references to its rows stay
// valid. The array order is the creation order, which the saved footer order can override on
// screen.
const std::array<ButtonEntry, 14>& button_entries() {
    static const std::array<ButtonEntry, 14> items{{
        {"new_layer", "layerNewButton", Widget::push, "new", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Layer"), false, "duplicate"},
        {"new_folder", "layerNewFolderButton", Widget::push, "dir", QColor(245, 205, 105),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Folder"), true, "folder"},
        {"new_adjustment", "layerNewAdjustmentButton", Widget::tool_with_menu, "ADJ", QColor(190, 220, 255),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Fill or Adjustment Layer"), true, nullptr},
        {"layer_styles", "layerStylesButton", Widget::tool_with_menu, "badge-fx", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Layer Styles"), true, nullptr},
        {"add_mask", "layerAddMaskButton", Widget::push, "mask", QColor(210, 220, 230),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Add Layer Mask"), false, nullptr},
        {"duplicate", "layerDuplicateButton", Widget::push, "dup", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Duplicate Layer"), true, "duplicate"},
        {"link", "layerLinkButton", Widget::push, "link", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Link Layers"), false, nullptr},
        {"move_up", "layerMoveUpButton", Widget::push, "layer-up", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Move Layer Up"), false, nullptr},
        {"move_down", "layerMoveDownButton", Widget::push, "layer-down", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Move Layer Down"), false, nullptr},
        {"merge_down", "layerMergeDownButton", Widget::push, "merge-down", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Merge Down"), false, nullptr},
        {"merge_visible", "layerMergeVisibleButton", Widget::push, "merge-visible", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Merge Visible"), true, nullptr},
        {"rasterize", "layerRasterizeButton", Widget::tool_with_menu, "rasterize", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Rasterize Layer"), true, nullptr},
        {"animation", "layerAnimationButton", Widget::push, "film", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Animation Preview"), true, nullptr},
        {"delete", "layerDeleteButton", Widget::push, "trash", QColor(),
         QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Delete Layer"), true, "delete"},
    }};
    return items;
}

// Title, second and third line of the buttons with a three-line tooltip;
// `third_only` passes only the third line through the modifier names.
struct TooltipEntry {
    const char* id;
    const char* title;
    const char* second;
    const char* third;
    // In those rows the second line names Shift, which needs no replacing.
    bool third_only;
};

// Rows are matched to buttons by id. A button listed here has label_tooltip false, so that only
// one source sets its tooltip.
constexpr std::array<TooltipEntry, 5> kTooltips{{
    {"new_layer", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "New Layer"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "%ALT%-click to open the New Layer dialog"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "%CTRL%-click to add the layer below the current one"), false},
    {"add_mask", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Add Layer Mask"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "%ALT%-click to hide the layer or the selection"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "%CTRL%-click to add a vector mask"), false},
    {"move_up", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Move Layer Up"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shift-click to bring it to the front"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "%ALT%-click to move it out of its folder, above it"), true},
    {"move_down", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Move Layer Down"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shift-click to send it to the back"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "%ALT%-click to move it out of its folder, below it"), true},
    {"merge_down", QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Merge Down"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shift-click to merge the visible layers"),
     QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "%ALT%-click to merge the visible layers into a new layer"), true},
}};

struct EffectEntry {
    LayerStyleEffect effect;
    const char* text;
    const char* object_name;
};

// The doubled "&&" shows as one ampersand in a menu; a single one would be taken as a shortcut
// mark. The order here is the order of the menu.
constexpr std::array<EffectEntry, 10> kEffectEntries{{
    {LayerStyleEffect::bevel_emboss, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Bevel && Emboss..."),
     "layerStylesBevelEmbossAction"},
    {LayerStyleEffect::stroke, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Stroke..."), "layerStylesStrokeAction"},
    {LayerStyleEffect::inner_shadow, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Inner Shadow..."),
     "layerStylesInnerShadowAction"},
    {LayerStyleEffect::inner_glow, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Inner Glow..."),
     "layerStylesInnerGlowAction"},
    {LayerStyleEffect::satin, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Satin..."), "layerStylesSatinAction"},
    {LayerStyleEffect::color_overlay, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Color Overlay..."),
     "layerStylesColorOverlayAction"},
    {LayerStyleEffect::gradient_overlay, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Gradient Overlay..."),
     "layerStylesGradientOverlayAction"},
    {LayerStyleEffect::pattern_overlay, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pattern Overlay..."),
     "layerStylesPatternOverlayAction"},
    {LayerStyleEffect::outer_glow, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Outer Glow..."),
     "layerStylesOuterGlowAction"},
    {LayerStyleEffect::drop_shadow, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Drop Shadow..."),
     "layerStylesDropShadowAction"},
}};

// Paints the name of what a drop on the hovered footer button does.
class LayerDropHint : public QWidget {
public:
    // The hint only shows text: mouse events pass through it, it takes no focus, and it stays
    // hidden until show_layer_drop_hint has sized and placed it.
    explicit LayerDropHint(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("layerDropHint"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    // Whoever changes the text also has to resize and repaint the widget, as show_layer_drop_hint
    // does; nothing here does so by itself.
    QString text;

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const ThemePalette& palette = theme();
        painter.fillRect(rect(), palette.menu_bg);
        painter.setPen(palette.menu_border);
        // A one-pixel outline reaches one pixel beyond the rectangle's size. For a hint 82 wide, a
        // rectangle of width 81 draws columns 0 to 81 and so keeps the right edge inside.
        painter.drawRect(QRect(0, 0, width() - 1, height() - 1));
        painter.setPen(palette.text_primary);
        painter.drawText(rect(), Qt::AlignCenter, text);
    }
};

// The window's footer state; also the drop buttons' event filter, which
// hands their drag events to the window's handler.
class FooterState : public QObject {
public:
    // The window is the parent, so it owns this object, and footer_state can find it among the
    // window's direct children.
    explicit FooterState(MainWindow& window) : QObject(&window), window_(window) {
        setObjectName(QString::fromLatin1(kStateObjectName));
    }

    // In creation order, not display order; ordered_layer_footer_buttons gives the latter.
    std::vector<LayerFooterButton> buttons;
    // Guarded, because the layout belongs to the panel and can go before this object does.
    QPointer<WrappingButtonRowLayout> layout;
    // Made on the first drag and reused. Its parent is the top-level window that holds the button,
    // which can delete it, hence the guard.
    QPointer<LayerDropHint> hint;
    // The size last applied, kept so that layer_footer_icon_size can report it.
    ToolbarIconSize icon_size = ToolbarIconSize::Normal;

protected:
    // Returning true ends the event here, and false lets the button handle it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        return handle_layer_action_button_drag_event(window_, watched, event);
    }

private:
    MainWindow& window_;
};

FooterState* footer_state(const MainWindow& window) {
    // Found by its name: the companion has no meta-object of its own.
    QObject* found = find_named_descendant<QObject*>(window, QString::fromLatin1(kStateObjectName), Qt::FindDirectChildrenOnly);
    // The cast rests on the name alone, so no other direct child of the window may carry it. Null
    // until create_layers_panel_footer has run.
    return static_cast<FooterState*>(found);
}

// The modifiers the recorder kept for this click, reset so that a later
// keyboard activation acts as a plain click.
Qt::KeyboardModifiers take_click_modifiers(QAbstractButton* button) {
    // The value is cleared before it is returned. A button without a recorder never has one, so
    // its clicks count as plain.
    const QVariant value = button->property(kModifiersProperty);
    button->setProperty(kModifiersProperty, QVariant());
    return value.isValid() ? Qt::KeyboardModifiers(value.toInt()) : Qt::KeyboardModifiers();
}

// Null when the window has no such action. The menu builders look their actions up once, so those
// have to exist before the footer is created.
QAction* window_action(const MainWindow& window, const char* object_name) {
    return find_named_descendant<QAction*>(window, QLatin1String(object_name));
}

// Through the Layer menu's table, so that the button answers as its menu
// entry does until the command lands, and follows it then.
void run_entry(MainWindow& window, const char* key, const char* entry_name) {
    run_menu_command(window, key, false, window_action(window, entry_name));
}

void set_drop_active(QWidget* button, bool active) {
    // Drag moves arrive in quick succession; without this test each one would queue another
    // restyling.
    if (button->property(kDropActiveProperty).toBool() == active) {
        return;
    }
    button->setProperty(kDropActiveProperty, active);
    // A changed property doesn't restyle a widget by itself, so the style is taken off and put on
    // again. This waits for the next turn of the event loop and is dropped if the button is
    // destroyed first.
    QTimer::singleShot(0, button, [button] {
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    });
}

// Fill layers come first, then adjustments after a separator. The icons are switched on last, when
// both groups are in the menu.
void build_adjustment_menu(MainWindow& window, QToolButton* button) {
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("layerNewAdjustmentButtonMenu"));
    populate_new_fill_layer_menu(window, menu, QString());
    menu->addSeparator();
    window.populate_new_adjustment_layer_menu(menu, QString());
    show_menu_action_icons(menu);
    button->setMenu(menu);
}

// Mixes two actions borrowed from the window with ten effect entries of its own. Each of the ten
// opens the layer style editor with its effect.
void build_styles_menu(MainWindow& window, QToolButton* button) {
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("layerStylesButtonMenu"));
    QAction* presets = window_action(window, "layerStylePresetsAction");
    QAction* blending = window_action(window, "layerBlendingOptionsAction");
    // A borrowed action that wasn't found is left out together with its separator, so no stray
    // line appears.
    for (QAction* action : {presets, blending}) {
        if (action != nullptr) {
            menu->addAction(action);
            menu->addSeparator();
        }
    }
    for (const EffectEntry& entry : kEffectEntries) {
        QAction* action = menu->addAction(layer_style_effect_menu_icon(entry.effect), tr(entry.text));
        action->setObjectName(QLatin1String(entry.object_name));
        bind_action_text(action, entry.text);
        QObject::connect(action, &QAction::triggered, &window, [&window, effect = entry.effect] {
            edit_active_layer_style(window, effect, 0, true, LayerStyleStartPage::options);
        });
    }
    show_menu_action_icons(menu);
    // The two borrowed actions are brought up to date just before the menu opens. They are the
    // window's own objects, so the change shows wherever else they appear.
    QObject::connect(menu, &QMenu::aboutToShow, &window, [&window, presets, blending] {
        const bool editable = window.can_edit_layer_styles();
        for (QAction* action : {presets, blending}) {
            if (action != nullptr) {
                action->setEnabled(editable);
            }
        }
    });
    button->setMenu(menu);
}

// Borrows the window's rasterize actions and lets the button follow them, so the menu can be
// opened only while at least one entry is usable.
void build_rasterize_menu(MainWindow& window, QToolButton* button) {
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("layerRasterizeButtonMenu"));
    std::vector<QAction*> sources;
    for (const char* name : {"layerRasterizeAction", "layerRasterizeLayerStyleAction"}) {
        if (QAction* action = window_action(window, name)) {
            menu->addAction(action);
            sources.push_back(action);
        }
    }
    show_menu_action_icons(menu);
    button->setMenu(menu);
    // Captures the list by value, as the connections outlive this function. If only the layer
    // style action is enabled the button is enabled; with no action found it stays disabled.
    const auto follow = [button, sources] {
        bool enabled = false;
        for (QAction* action : sources) {
            enabled = enabled || action->isEnabled();
        }
        button->setEnabled(enabled);
    };
    // Run once by hand for the starting state, since the connections below report only later
    // changes.
    follow();
    for (QAction* action : sources) {
        QObject::connect(action, &QAction::changed, button, follow);
    }
}

// Each line is translated on its own, then joined. Modifier names are filled in for the whole
// text, or with third_only for the last line alone.
QString three_line_tooltip(const TooltipEntry& item) {
    const QString title = tr(item.title);
    const QString second = tr(item.second);
    const QString third = tr(item.third);
    if (item.third_only) {
        return title + QLatin1Char('\n') + second + QLatin1Char('\n') + resolve_modifier_names(third);
    }
    return resolve_modifier_names(title + QLatin1Char('\n') + second + QLatin1Char('\n') + third);
}

// Chooses the click handler by id. Handlers that read modifiers go through on_click, and their ids
// must also be listed in records_modifiers; otherwise nothing is recorded and each click looks
// plain.
void connect_clicks(MainWindow& window, const ButtonEntry& item, QAbstractButton* button) {
    const QString id = QLatin1String(item.id);
    // Copies the handler into the connection and passes it the modifiers of this one click. The
    // window is the context, so the connection ends with it.
    const auto on_click = [&window, button](auto handler) {
        QObject::connect(button, &QAbstractButton::clicked, &window,
                         [button, handler] { handler(take_click_modifiers(button)); });
    };
    if (id == QLatin1String("new_layer")) {
        on_click([&window](Qt::KeyboardModifiers modifiers) {
            // Alt is tested first, so Ctrl+Alt opens the dialog and the Ctrl meaning is not used.
            if (modifiers.testFlag(Qt::AltModifier)) {
                window.add_layer_with_dialog();
            } else {
                window.add_layer(nullptr, modifiers.testFlag(Qt::ControlModifier));
            }
        });
    } else if (id == QLatin1String("new_folder")) {
        QObject::connect(button, &QAbstractButton::clicked, &window, [&window] { window.create_layer_folder(); });
    } else if (id == QLatin1String("add_mask")) {
        on_click([&window](Qt::KeyboardModifiers modifiers) {
            // Here the keys combine: Ctrl chooses the vector mask and Alt is passed on to either
            // kind, so Ctrl+Alt adds a vector mask with the Alt variant.
            const bool alt = modifiers.testFlag(Qt::AltModifier);
            if (modifiers.testFlag(Qt::ControlModifier)) {
                add_vector_mask(window, alt, false);
            } else {
                add_layer_mask(window, alt);
            }
        });
    } else if (id == QLatin1String("duplicate")) {
        QObject::connect(button, &QAbstractButton::clicked, &window, [&window] { window.duplicate_active_layer(); });
    } else if (id == QLatin1String("link")) {
        QObject::connect(button, &QAbstractButton::clicked, &window,
                         [&window] { window.toggle_selected_layers_link(); });
    } else if (id == QLatin1String("move_up") || id == QLatin1String("move_down")) {
        // Worked out once and captured, so both buttons share one handler.
        const bool up = id == QLatin1String("move_up");
        on_click([&window, up](Qt::KeyboardModifiers modifiers) {
            // Alt wins over Shift when both are held.
            if (modifiers.testFlag(Qt::AltModifier)) {
                window.move_selected_layers_out_of_folder(up);
            } else if (modifiers.testFlag(Qt::ShiftModifier)) {
                window.arrange_selected_layers_to_end(up);
            } else {
                // The step is +1 for up and -1 for down.
                window.move_active_layer(up ? 1 : -1);
            }
        });
    } else if (id == QLatin1String("merge_down")) {
        on_click([&window](Qt::KeyboardModifiers modifiers) {
            // Alt is tested before Shift, so with both held the merged result goes to a new layer
            // and the visible layers are not merged in place.
            if (modifiers.testFlag(Qt::AltModifier)) {
                merge_visible_to_new_layer(window);
            } else if (modifiers.testFlag(Qt::ShiftModifier)) {
                run_entry(window, "layer.merge_visible_in_place", "layerMergeVisibleLayersAction");
            } else {
                window.merge_down();
            }
        });
    } else if (id == QLatin1String("merge_visible")) {
        QObject::connect(button, &QAbstractButton::clicked, &window, [&window] {
            // Looked up at the time of the click and triggered only when enabled, so the button
            // does what the menu action does and nothing when that action is missing.
            QAction* merge = window_action(window, "layerMergeVisibleLayersAction");
            if (merge != nullptr && merge->isEnabled()) {
                merge->trigger();
            }
        });
    } else if (id == QLatin1String("animation")) {
        QObject::connect(button, &QAbstractButton::clicked, &window,
                         [&window] { run_entry(window, "image.animation_preview", "imageAnimationPreviewAction"); });
    } else if (id == QLatin1String("delete")) {
        QObject::connect(button, &QAbstractButton::clicked, &window, [&window] { delete_from_layers_panel(window); });
    }
}

// Has to list each id whose handler in connect_clicks goes through on_click.
bool records_modifiers(const QString& id) {
    return id == QLatin1String("new_layer") || id == QLatin1String("add_mask") || id == QLatin1String("move_up") ||
           id == QLatin1String("move_down") || id == QLatin1String("merge_down");
}

// True for buttons that are handed to register_document_widget. The five excluded ones follow
// narrower rules: merge_visible and rasterize mirror their actions, while layer_styles, add_mask
// and link start disabled.
bool document_widget(const QString& id) {
    return id != QLatin1String("layer_styles") && id != QLatin1String("add_mask") && id != QLatin1String("link") &&
           id != QLatin1String("merge_visible") && id != QLatin1String("rasterize");
}

int icon_side(ToolbarIconSize size) {
    // Rounded to the nearest whole pixel: a factor of 1.3 would turn 24 into 31.2 and give 31.
    return static_cast<int>(std::lround(kBaseIconSide * toolbar_icon_size_factor(size)));
}

// Edits a copy of the customization and hands the whole back to the window. The id is removed
// first in either case, so hiding a button twice still leaves one entry.
void apply_customization_hiding(MainWindow& window, const QString& id, bool hidden) {
    ToolPaletteCustomization customization = window.tool_palette_customization();
    customization.hidden_footer_buttons.removeAll(id);
    if (hidden) {
        customization.hidden_footer_buttons.append(id);
    }
    window.apply_tool_palette_customization(customization);
}

}  // namespace

// Works in passes over the same list: create the buttons, bind tooltips, build menus and fill the
// row, then wire clicks and enabling. Icon size and visibility come last because they act on the
// finished list. The window's actions have to exist by now, since the menus and the merge_visible
// button connect to them here.
void create_layers_panel_footer(MainWindow& window, QWidget* panel, QVBoxLayout* layout) {
    auto* state = new FooterState(window);
    auto* row = new WrappingButtonRowLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->gap = 5;
    row->tight_gap = 3;
    row->setSpacing(5);
    state->layout = row;

    for (const ButtonEntry& item : button_entries()) {
        const QString id = QLatin1String(item.id);
        QAbstractButton* button = nullptr;
        if (item.widget == Widget::tool_with_menu) {
            auto* tool = new QToolButton(panel);
            // The press opens the menu directly, which is why these buttons get no click handler.
            tool->setPopupMode(QToolButton::InstantPopup);
            button = tool;
        } else {
            button = new QPushButton(panel);
        }
        button->setObjectName(QLatin1String(item.object_name));
        button->setIcon(simple_icon(QLatin1String(item.icon_key), item.icon_color));
        if (item.label_tooltip) {
            bind_tooltip(button, item.footer_label);
        }
        button->setProperty("layerActionButton", true);
        button->setIconSize(QSize(kBaseIconSide, kBaseIconSide));
        button->setFixedSize(38, 34);
        // A click on the footer leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::NoFocus);
        // Property, drop flag and event filter belong together: the filter receives the drag
        // events, and the property tells the handler what a drop does.
        if (item.drop_action != nullptr) {
            button->setProperty(kDropActionProperty, QLatin1String(item.drop_action));
            button->setAcceptDrops(true);
            button->installEventFilter(state);
        }
        state->buttons.push_back({id, button, item.footer_label});
    }
    for (const TooltipEntry& tooltip : kTooltips) {
        for (const LayerFooterButton& entry : state->buttons) {
            if (entry.id == QLatin1String(tooltip.id)) {
                // The registered function may run after the button is gone, so it holds a guarded
                // pointer and its own copy of the tooltip row.
                QPointer<QAbstractButton> button = entry.button;
                window.register_retranslation([button, tooltip] {
                    if (button != nullptr) {
                        button->setToolTip(three_line_tooltip(tooltip));
                    }
                });
            }
        }
    }
    for (const LayerFooterButton& entry : state->buttons) {
        // A starting text; set_layer_footer_link_tooltip changes it later between "Link Layers"
        // and "Unlink Layers".
        if (entry.id == QLatin1String("link")) {
            entry.button->setToolTip(tr("Link Layers"));
        }
    }
    // The wording depends on the link state as well as the language, so a language change
    // refreshes the state instead of setting a fixed text.
    window.register_retranslation([&window] { window.refresh_layer_link_action_states(); });

    // The index pairs each button with its row in button_entries, which holds because the first
    // loop added one button per row without skipping.
    for (std::size_t index = 0; index < state->buttons.size(); ++index) {
        const ButtonEntry& item = button_entries()[index];
        QAbstractButton* button = state->buttons[index].button;
        if (item.widget == Widget::tool_with_menu) {
            // Sound because the first loop made a QToolButton for exactly these rows.
            auto* tool = static_cast<QToolButton*>(button);
            if (state->buttons[index].id == QLatin1String("new_adjustment")) {
                build_adjustment_menu(window, tool);
            } else if (state->buttons[index].id == QLatin1String("layer_styles")) {
                build_styles_menu(window, tool);
            } else {
                // Takes what is left, which today is "rasterize" alone. A new tool_with_menu row
                // needs a branch of its own above, or it would get this menu.
                build_rasterize_menu(window, tool);
            }
        }
        row->addWidget(button);
    }
    layout->addLayout(row);

    for (std::size_t index = 0; index < state->buttons.size(); ++index) {
        const ButtonEntry& item = button_entries()[index];
        QAbstractButton* button = state->buttons[index].button;
        const QString& id = state->buttons[index].id;
        if (records_modifiers(id)) {
            // The recorder is a child of the button, so both go together. It has to be installed
            // for take_click_modifiers to find a value.
            button->installEventFilter(new ClickModifierRecorder(button));
        }
        if (item.widget != Widget::tool_with_menu) {
            connect_clicks(window, item, button);
        }
        // Chooses who controls the enabled state: the window for document buttons, the merge
        // action for merge_visible, and other code for the rest.
        if (document_widget(id)) {
            window.register_document_widget(button);
        } else if (id == QLatin1String("merge_visible")) {
            QAction* merge = window_action(window, "layerMergeVisibleLayersAction");
            // Takes the action's state now; the connection below only carries later changes.
            // Without the action the button stays disabled.
            button->setEnabled(merge != nullptr && merge->isEnabled());
            if (merge != nullptr) {
                QObject::connect(merge, &QAction::changed, button,
                                 [button, merge] { button->setEnabled(merge->isEnabled()); });
            }
        } else if (id != QLatin1String("rasterize")) {
            button->setEnabled(false);
        }
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(button, &QWidget::customContextMenuRequested, &window,
                         [&window, button](const QPoint& position) {
                             show_layer_footer_menu(window, button->mapToGlobal(position));
                         });
    }
    // Needs the complete button list, as it sets the icon size on each one.
    apply_layer_footer_icon_size(window, stored_layer_footer_icon_size());
    apply_layer_footer_visibility(window);
}

void create_layers_panel_settings_button(MainWindow& window, QToolButton* button) {
    button->setIcon(simple_icon(QStringLiteral("gear")));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(18, 18);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFocusPolicy(Qt::NoFocus);
    // The function registered below can outlive the button, so it checks a guarded pointer.
    QPointer<QToolButton> guarded(button);
    window.register_retranslation([guarded] {
        if (guarded != nullptr) {
            guarded->setToolTip(tr("Layers panel settings"));
            guarded->setAccessibleName(tr("Layers panel settings"));
        }
    });
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("layersPanelSettingsMenu"));
    QAction* customize = menu->addAction(tr("Customize Layers Panel..."));
    customize->setObjectName(QStringLiteral("layersPanelCustomizeButtonsAction"));
    // Keeps macOS from moving the entry into the application menu on account of its text.
    customize->setMenuRole(QAction::NoRole);
    bind_action_text(customize, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Customize Layers Panel..."));
    QObject::connect(customize, &QAction::triggered, &window, [&window] {
        // Put off to the next turn of the event loop, so that the menu has finished handling the
        // click before the customization opens.
        QTimer::singleShot(0, &window, [&window] { window.show_tool_palette_customization(1, nullptr); });
    });
    add_layer_thumbnail_view_menus(window, menu);
    QObject::connect(menu, &QMenu::aboutToShow, &window, [&window] {
        add_layer_thumbnail_size_menu(window, nullptr);
        add_layer_thumbnail_bounds_actions(window, nullptr);
    });
    button->setMenu(menu);
}

// Returns a copy of the list, which is empty while there is no footer, so callers can loop over it
// without a check.
std::vector<LayerFooterButton> layer_footer_buttons(const MainWindow& window) {
    const FooterState* state = footer_state(window);
    return state != nullptr ? state->buttons : std::vector<LayerFooterButton>{};
}

// Follows the resolved order first, then appends the buttons it doesn't name in creation order, so
// no button is lost. With buttons a, b, c and the order c, a the result is c, a, b.
std::vector<LayerFooterButton> ordered_layer_footer_buttons(const MainWindow& window) {
    const std::vector<LayerFooterButton> buttons = layer_footer_buttons(window);
    std::vector<LayerFooterButton> ordered;
    std::vector<bool> taken(buttons.size(), false);
    for (const QString& id : resolved_layer_footer_order(window.tool_palette_customization().footer_button_order)) {
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            // The taken flag keeps an id that occurs twice in the order from adding its button
            // twice, and an unknown id matches nothing.
            if (!taken[index] && buttons[index].id == id) {
                taken[index] = true;
                ordered.push_back(buttons[index]);
                break;
            }
        }
    }
    for (std::size_t index = 0; index < buttons.size(); ++index) {
        if (!taken[index]) {
            ordered.push_back(buttons[index]);
        }
    }
    return ordered;
}

// Brings the row in line with the customization: first the order, then which buttons show. Without
// a footer it does nothing.
void apply_layer_footer_visibility(MainWindow& window) {
    FooterState* state = footer_state(window);
    if (state == nullptr) {
        return;
    }
    const std::vector<LayerFooterButton> ordered = ordered_layer_footer_buttons(window);
    if (WrappingButtonRowLayout* layout = state->layout) {
        // The row is rebuilt only when the count or a position differs, so a change that only
        // hides buttons doesn't touch the order.
        bool same = layout->count() == static_cast<int>(ordered.size());
        for (int index = 0; same && index < layout->count(); ++index) {
            same = layout->itemAt(index)->widget() == ordered[static_cast<std::size_t>(index)].button;
        }
        if (!same) {
            // All buttons are taken out before any goes back, since addWidget appends. Taking a
            // widget out of a layout doesn't delete it.
            for (const LayerFooterButton& entry : ordered) {
                layout->removeWidget(entry.button);
            }
            for (const LayerFooterButton& entry : ordered) {
                layout->addWidget(entry.button);
            }
            // Chains neighbours in pairs, first to second and second to third, so the tab order
            // matches the new row.
            for (std::size_t index = 1; index < ordered.size(); ++index) {
                QWidget::setTabOrder(ordered[index - 1].button, ordered[index].button);
            }
        }
    }
    const QStringList& hidden = window.tool_palette_customization().hidden_footer_buttons;
    for (const LayerFooterButton& entry : ordered) {
        // Hidden buttons stay in the layout and in the list, so showing them again needs no
        // rebuilding and keeps their place.
        entry.button->setVisible(!hidden.contains(entry.id));
    }
    if (!ordered.empty()) {
        // The buttons that show have an influence on how narrow the dock may get, so this comes
        // after the visibility is set.
        window.update_right_dock_minimum_width();
    }
}

// Stores the size and applies it to each button, hidden ones included, so a button shown later
// already fits.
void apply_layer_footer_icon_size(MainWindow& window, ToolbarIconSize size) {
    FooterState* state = footer_state(window);
    if (state == nullptr) {
        return;
    }
    state->icon_size = size;
    const int side = icon_side(size);
    const QString token = toolbar_icon_size_token(size);
    for (const LayerFooterButton& entry : state->buttons) {
        entry.button->setIconSize(QSize(side, side));
        // Restyling happens only when the token changes. The property has to be set before the
        // style is put on again, because property selectors are read at that point.
        if (entry.button->property("layerFooterIconSize").toString() != token) {
            entry.button->setProperty("layerFooterIconSize", token);
            entry.button->style()->unpolish(entry.button);
            entry.button->style()->polish(entry.button);
        }
    }
    if (state->layout != nullptr) {
        // Drops what the row has cached about its size, before the dock's minimum width is worked
        // out below.
        state->layout->invalidate();
    }
    if (!state->buttons.empty()) {
        window.update_right_dock_minimum_width();
    }
}

ToolbarIconSize layer_footer_icon_size(const MainWindow& window) {
    const FooterState* state = footer_state(window);
    return state != nullptr ? state->icon_size : ToolbarIconSize::Normal;
}

// Offers a check box per footer button in display order; each change is applied at once and the
// menu stays usable for the next. The menu deletes itself on closing, so nothing here may be kept
// beyond it.
void show_layer_footer_menu(MainWindow& window, const QPoint& global_position) {
    auto* menu = new QMenu(&window);
    menu->setObjectName(QStringLiteral("layerFooterButtonsMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Ties a button id to the two controls that show its state. Both are owned through the menu.
    struct Row {
        QString id;
        QWidgetAction* action;
        QCheckBox* box;
    };
    // Shared because the lambdas below use the rows after this function has returned. Their
    // connections have the menu as context and end with it.
    auto rows = std::make_shared<std::vector<Row>>();
    const QStringList& hidden = window.tool_palette_customization().hidden_footer_buttons;
    for (const LayerFooterButton& entry : ordered_layer_footer_buttons(window)) {
        const bool shown = !hidden.contains(entry.id);
        // The action holds a check box as its widget, so a click on the box toggles it without
        // closing the menu. The action is checkable too, and the two are kept equal below.
        auto* action = new QWidgetAction(menu);
        action->setObjectName(QStringLiteral("layerFooterToggle_") + entry.id);
        action->setText(tr(entry.footer_label));
        action->setCheckable(true);
        action->setChecked(shown);
        auto* row = new QWidget(menu);
        row->setObjectName(QStringLiteral("layerFooterToggleRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 3, 24, 3);
        auto* box = new QCheckBox(tr(entry.footer_label), row);
        box->setObjectName(QStringLiteral("layerFooterToggleBox_") + entry.id);
        box->setIcon(entry.button->icon());
        box->setIconSize(QSize(18, 18));
        box->setChecked(shown);
        layout->addWidget(box);
        action->setDefaultWidget(row);
        menu->addAction(action);
        rows->push_back({entry.id, action, box});
    }
    // Keeps at least one button in the footer by disabling the row that is the only one checked.
    // With 14 rows and 13 unchecked, the last one is locked; checking a second frees both.
    const auto refresh_enabling = [rows] {
        int checked = 0;
        for (const Row& row : *rows) {
            checked += row.action->isChecked() ? 1 : 0;
        }
        for (const Row& row : *rows) {
            const bool enabled = !(row.action->isChecked() && checked == 1);
            row.action->setEnabled(enabled);
            row.box->setEnabled(enabled);
        }
    };
    refresh_enabling();
    QPointer<MainWindow> guard(&window);
    for (const Row& row : *rows) {
        // Serves both controls of a row. It copies the change to the other one, updates the lock
        // on the last checked row and then saves the new state.
        const auto toggled = [guard, row, refresh_enabling](bool on) {
            {
                // With signals blocked, setting the partner doesn't call this function again. The
                // block ends before refresh_enabling, so the signals of its setEnabled calls still
                // go out.
                const QSignalBlocker block_action(row.action);
                const QSignalBlocker block_box(row.box);
                row.action->setChecked(on);
                row.box->setChecked(on);
            }
            refresh_enabling();
            if (guard != nullptr) {
                // The box says shown and the customization stores hidden, hence the negation.
                apply_customization_hiding(*guard, row.id, !on);
            }
        };
        QObject::connect(row.box, &QCheckBox::toggled, menu, toggled);
        QObject::connect(row.action, &QAction::toggled, menu, toggled);
    }
    menu->addSeparator();
    QAction* show_all = menu->addAction(tr("Show All Buttons"));
    show_all->setObjectName(QStringLiteral("layerFooterShowAllAction"));
    show_all->setEnabled(!hidden.isEmpty());
    QObject::connect(show_all, &QAction::triggered, &window, [guard] {
        if (guard != nullptr) {
            // Only the list of hidden buttons is cleared; the rest of the copy, the button order
            // included, goes back as it was.
            ToolPaletteCustomization customization = guard->tool_palette_customization();
            customization.hidden_footer_buttons.clear();
            guard->apply_tool_palette_customization(customization);
        }
    });
    QAction* customize = menu->addAction(tr("Customize Tool Palette..."));
    customize->setObjectName(QStringLiteral("layerFooterCustomizeAction"));
    QObject::connect(customize, &QAction::triggered, &window, [guard] {
        // Opened on the next turn of the event loop, after the menu has dealt with the click. The
        // guard is tested again then, as the window may be gone.
        QTimer::singleShot(0, guard, [guard] {
            if (guard != nullptr) {
                guard->show_tool_palette_customization(1, nullptr);
            }
        });
    });
    // popup returns at once while the menu is still open, which is why the menu is on the heap and
    // the lambdas capture by value.
    menu->popup(global_position);
}

// Filters the drag events of the drop buttons and returns true for those it has dealt with. A
// layer drag lights the button and shows the hint on entering, keeps them while moving, and runs
// the button's command when dropped.
bool handle_layer_action_button_drag_event(MainWindow& window, QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QWidget*>(watched);
    if (button == nullptr || event == nullptr || !button->property(kDropActionProperty).isValid()) {
        return false;
    }
    const QEvent::Type type = event->type();
    const bool drag_type =
        type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::DragLeave || type == QEvent::Drop;
    // Leaves out DragLeave, whose event is no QDropEvent: the casts below are valid only for the
    // other three types.
    const bool drop_type = type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
    // Checked before the window is read: the filter also sees the window's
    // teardown, once its MainWindow part is gone.
    if (!drag_type) {
        return false;
    }
    // While a preview dialog locks editing, layer drops are refused and the event is ended here. A
    // colour drag is passed on instead, so that others can still handle it.
    if (window.preview_dialog_edit_locked()) {
        hide_layer_drop_hint(window);
        if (drop_type) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData() != nullptr && drop->mimeData()->hasColor()) {
                return false;
            }
            drop->ignore();
        }
        return drag_type;
    }
    // An active button means the layers were already recognised for this drag, so the mime data
    // isn't parsed again for each mouse move.
    if (type == QEvent::DragMove && button->property(kDropActiveProperty).toBool()) {
        auto* move = static_cast<QDragMoveEvent*>(event);
        move->setDropAction(Qt::MoveAction);
        move->accept();
        return true;
    }
    if (type == QEvent::DragLeave) {
        set_drop_active(button, false);
        hide_layer_drop_hint(window);
        event->accept();
        return true;
    }
    if (!drop_type) {
        return false;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const std::vector<std::uint64_t> ids = layer_ids_from_mime_data(drop->mimeData());
    // Not a drag of layers: the highlight is cleared and the event goes on to the button.
    if (ids.empty()) {
        set_drop_active(button, false);
        hide_layer_drop_hint(window);
        return false;
    }
    // Accepting the enter event is what makes Qt send the moves and the drop that follow.
    drop->setDropAction(Qt::MoveAction);
    drop->accept();
    if (type == QEvent::Drop) {
        // Highlight and hint go first, so neither stays on screen while the command runs.
        set_drop_active(button, false);
        hide_layer_drop_hint(window);
        // The names come from drop_action in button_entries. Anything other than "delete" and
        // "folder" duplicates, so a drop on New Layer does the same as one on Duplicate Layer.
        const QString action = button->property(kDropActionProperty).toString();
        if (action == QLatin1String("delete")) {
            window.delete_layers(ids);
        } else if (action == QLatin1String("folder")) {
            window.create_layer_folder_from_layers(ids);
        } else {
            (void)window.duplicate_layers(ids);
        }
        return true;
    }
    // Reached on entering, and on a move over a button that isn't lit yet.
    set_drop_active(button, true);
    show_layer_drop_hint(window, button);
    return true;
}

// Places the hint next to the button, in the coordinates of the top-level window, so that the
// panel doesn't clip it.
void show_layer_drop_hint(MainWindow& window, QWidget* target) {
    FooterState* state = footer_state(window);
    QWidget* top = target != nullptr ? target->window() : nullptr;
    if (state == nullptr || top == nullptr) {
        return;
    }
    // The button can end up in another top-level window, for instance when its dock is floated. A
    // hint from the old window is then dropped and a new one made.
    if (state->hint != nullptr && state->hint->parentWidget() != top) {
        state->hint->hide();
        state->hint->deleteLater();
        state->hint = nullptr;
    }
    if (state->hint == nullptr) {
        state->hint = new LayerDropHint(top);
    }
    LayerDropHint* hint = state->hint;
    const QString action = target->property(kDropActionProperty).toString();
    // Has to name the same actions as the drop branch of handle_layer_action_button_drag_event,
    // with duplicating as the fallback in both.
    const QString text = action == QLatin1String("delete")   ? tr("Delete Layer")
                         : action == QLatin1String("folder") ? tr("New Folder")
                                                             : tr("Duplicate Layer");
    // Applies the style first, so that the metrics below measure the font that will be painted.
    hint->ensurePolished();
    if (text != hint->text || hint->size().isEmpty()) {
        hint->text = text;
        hint->setAccessibleName(text);
        const QFontMetrics metrics(hint->font());
        // Leaves 6 pixels on each side and 3 above and below the centred text: 70 by 14 gives a
        // hint of 82 by 20.
        hint->resize(metrics.horizontalAdvance(text) + 12, metrics.height() + 6);
        hint->update();
    }
    const QRect area(target->mapTo(top, QPoint(0, 0)), target->size());
    // Centred on the button but kept inside the window. In a window 300 wide with a hint 82 wide,
    // a centre at 20 gives -21 and so 0, and one at 290 gives 249 and so 218. The max keeps the
    // upper bound from falling below 0, which clamp requires.
    const int x = std::clamp(area.center().x() - hint->width() / 2, 0, std::max(0, top->width() - hint->width()));
    // Above the button with a gap of 4 pixels, or below it when there is no room.
    int y = area.top() - hint->height() - 4;
    if (y < 0) {
        // bottom() is the last row inside the rectangle, hence the extra 1. A button at 10 with
        // height 34 ends at row 43, so the hint starts at 48 and rows 44 to 47 stay free.
        y = area.bottom() + 1 + 4;
    }
    hint->move(x, y);
    // Brought in front of its siblings, which might otherwise cover it.
    hint->raise();
    hint->show();
}

// Only hides the hint; it is kept for the next drag. Does nothing before the first one or without
// a footer.
void hide_layer_drop_hint(MainWindow& window) {
    if (FooterState* state = footer_state(window); state != nullptr && state->hint != nullptr) {
        state->hint->hide();
    }
}

// Sets both wording and enabled state of the link button, which isn't registered as a document
// widget and starts disabled.
void set_layer_footer_link_tooltip(MainWindow& window, bool unlink, bool enabled) {
    for (const LayerFooterButton& entry : layer_footer_buttons(window)) {
        if (entry.id == QLatin1String("link") && entry.button != nullptr) {
            entry.button->setToolTip(unlink ? tr("Unlink Layers") : tr("Link Layers"));
            entry.button->setEnabled(enabled);
        }
    }
}

// The styles button isn't a document widget either, so its state is worked out here from three
// conditions: an open document, no preview dialog locking edits, and layer styles that can be
// edited. The document is tested first, so the others are asked only when there is one.
void refresh_layer_styles_button_state(MainWindow& window) {
    for (const LayerFooterButton& entry : layer_footer_buttons(window)) {
        if (entry.id == QLatin1String("layer_styles") && entry.button != nullptr) {
            entry.button->setEnabled(window.has_active_document() && !window.preview_dialog_edit_locked() &&
                                     window.can_edit_layer_styles());
        }
    }
}

}  // namespace velmor::ui
