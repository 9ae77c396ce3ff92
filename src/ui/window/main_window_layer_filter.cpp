// The Layers panel's filter menu: layer kinds, properties, row colours and
// "Selected Only" as checkable entries that keep the menu open, the filter
// and clear buttons that show whether criteria are set, and the operations
// that change or clear the active document's filter.

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <bit>

#include "ui/dialogs/translation_binding.h"
#include "ui/panels/layer_list_filter_match.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Keeps the layer filter in the session of the active document and treats the menu as a mere view
// of it. A click reaches set_layer_list_filter_bit or set_layer_list_filter_selected_only, which
// changes the stored filter and has refresh_layer_list_for_filter rebuild the list and restore a
// multiple selection. In the other direction refresh_layer_filter_controls recomputes ticks,
// buttons and the colour count from the filter, also each time the menu is about to open. The two
// properties named here tie an action to its place in the filter.
constexpr char kGroupProperty[] = "layerFilterGroup";
constexpr char kBitProperty[] = "layerFilterBit";

struct CriterionEntry {
    const char* text;
    const char* object_name;
    // Selects the part of the filter: 0 for kind_bits, 1 for property_bits, 2 for color_label_bits
    // and 3 for the selected_only flag. check_actions and set_layer_list_filter_bit rely on the
    // same numbers.
    int group;
    // A ready-made mask with a single bit set, used as it is, unlike the label in ColorEntry.
    unsigned bit;
};

// Each value is a separate power of two, so any mix fits in one word: Pixel and Shape together are
// 1 | 4 = 5. A repeated value would make two entries switch together.
constexpr CriterionEntry kKinds[] = {
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pixel"), "layerFilterPixelAction", 0, 1},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Text"), "layerFilterTextAction", 0, 2},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shape"), "layerFilterShapeAction", 0, 4},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fill or Adjustment"), "layerFilterAdjustmentAction", 0, 8},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Smart Object"), "layerFilterSmartObjectAction", 0, 16},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Folder"), "layerFilterFolderAction", 0, 32},
};

// The rows stand in menu order, not in bit order: "Has a Blend Mode" comes third with 64. Moving a
// row changes just the menu, while changing a bit changes what the filter stores.
constexpr CriterionEntry kProperties[] = {
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Has a Mask"), "layerFilterMaskAction", 1, 1},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Has a Layer Style"), "layerFilterStyleAction", 1, 2},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Has a Blend Mode"), "layerFilterBlendModeAction", 1, 64},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Hidden"), "layerFilterHiddenAction", 1, 4},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Locked"), "layerFilterLockedAction", 1, 8},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Linked"), "layerFilterLinkedAction", 1, 16},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Has Smart Filters"), "layerFilterSmartFiltersAction", 1, 32},
};

struct ColorEntry {
    const char* text;
    const char* object_name;
    // A label number, not a mask; build_layer_filter_menu shifts 1u by it. Fuchsia with 11 becomes
    // 1 << 11 = 2048. The number must stay below 32 to fit the word, and need not follow the menu
    // order, as Seafoam with 8 between 4 and 5 shows.
    unsigned label;
    // Points to a member of the palette instead of holding a colour, so the swatch can be drawn
    // from the theme in use.
    ThemeRole role;
};

const ColorEntry kColors[] = {
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Red"), "layerFilterColorRedAction", 1,
     &ThemePalette::layer_color_red},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Orange"), "layerFilterColorOrangeAction", 2,
     &ThemePalette::layer_color_orange},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Yellow"), "layerFilterColorYellowAction", 3,
     &ThemePalette::layer_color_yellow},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Green"), "layerFilterColorGreenAction", 4,
     &ThemePalette::layer_color_green},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Seafoam"), "layerFilterColorSeafoamAction", 8,
     &ThemePalette::layer_color_seafoam},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Blue"), "layerFilterColorBlueAction", 5,
     &ThemePalette::layer_color_blue},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Indigo"), "layerFilterColorIndigoAction", 9,
     &ThemePalette::layer_color_indigo},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Magenta"), "layerFilterColorMagentaAction", 10,
     &ThemePalette::layer_color_magenta},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Fuchsia"), "layerFilterColorFuchsiaAction", 11,
     &ThemePalette::layer_color_fuchsia},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Violet"), "layerFilterColorVioletAction", 6,
     &ThemePalette::layer_color_violet},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Gray"), "layerFilterColorGrayAction", 7,
     &ThemePalette::layer_color_gray},
};

// Checkable entries toggle on release and the menu stays open; the others
// (Clear Filter) close it as usual.
class LayerFilterMenuKeepOpen : public QObject {
public:
    using QObject::QObject;

protected:
    // Only releases of the left mouse button are taken over. Activation by keyboard goes through
    // QMenu as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* menu = qobject_cast<QMenu*>(watched);
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (menu != nullptr && mouse->button() == Qt::LeftButton) {
                // The position is relative to the watched menu, which is what actionAt expects.
                // Between or beside entries it returns null and the event passes on.
                QAction* action = menu->actionAt(mouse->position().toPoint());
                // Headers fail this test because they are disabled, and the entry that opens the
                // colour submenu because it has a menu of its own.
                if (action != nullptr && action->isCheckable() && action->isEnabled() && action->menu() == nullptr) {
                    // Triggering a checkable action flips its tick and emits triggered, so the
                    // connected handler runs just as after a normal click.
                    action->activate(QAction::Trigger);
                    // The release must not reach QMenu, which would trigger the action a second
                    // time and close the menu.
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Handles one level of a menu and does not descend into submenus, so the colour menu needs a call
// of its own.
void check_actions(const QMenu& menu, const LayerListFilter& filter) {
    for (QAction* action : menu.actions()) {
        const QVariant group = action->property(kGroupProperty);
        // Headers, separators, the submenu entry and Clear Filter carry no group property. An
        // unset property gives an invalid QVariant, which tells them apart from group 0.
        if (!group.isValid()) {
            continue;
        }
        const unsigned bit = action->property(kBitProperty).toUInt();
        bool checked = false;
        switch (group.toInt()) {
        case 0: checked = (filter.kind_bits & bit) != 0; break;
        case 1: checked = (filter.property_bits & bit) != 0; break;
        case 2: checked = (filter.color_label_bits & bit) != 0; break;
        // Group 3 ends up here. Its bit is 0, so testing a mask would never tick it.
        default: checked = filter.selected_only; break;
        }
        // Keeps toggled quiet while the tick is made to match the filter.
        const QSignalBlocker blocker(action);
        action->setChecked(checked);
    }
}

}  // namespace

void MainWindow::build_layer_filter_menu() {
    // The menu is built once and then reused, so a second call adds no duplicate entries or
    // connections.
    if (layer_filter_menu_ != nullptr) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("layerFilterMenu"));
    // One filter object serves both this menu and the colour submenu. Being a child of the menu,
    // it is destroyed together with it.
    auto* keep_open = new LayerFilterMenuKeepOpen(menu);
    menu->installEventFilter(keep_open);
    // Stored before the refresh at the end of this method, which returns early for the menu part
    // while this pointer is null.
    layer_filter_menu_ = menu;

    const auto add_header = [](QMenu* target, const char* text, const char* object_name) {
        QAction* action = target->addAction(QString());
        action->setObjectName(QString::fromLatin1(object_name));
        action->setEnabled(false);
        // On macOS Qt may move an entry into the application menu because of its text. NoRole
        // rules that out, whatever the translation says.
        action->setMenuRole(QAction::NoRole);
        bind_action_text(action, text);
    };
    const auto add_criterion = [this](QMenu* target, const char* text, const char* object_name, int group,
                                      unsigned bit) {
        QAction* action = target->addAction(QString());
        action->setObjectName(QString::fromLatin1(object_name));
        action->setCheckable(true);
        action->setMenuRole(QAction::NoRole);
        // These properties serve check_actions alone. The handler below holds its own copies of
        // group and bit, so a change to one must be made to the other.
        action->setProperty(kGroupProperty, group);
        action->setProperty(kBitProperty, bit);
        bind_action_text(action, text);
        // Connected to triggered and not to toggled: setting a tick from the stored filter must
        // not write back into the filter and rebuild the list.
        connect(action, &QAction::triggered, this, [this, group, bit](bool on) {
            // "Selected Only" is not a single bit: switching it on also has to record which layers
            // are selected.
            if (group == 3) {
                set_layer_list_filter_selected_only(on);
            } else {
                set_layer_list_filter_bit(group, bit, on);
            }
        });
        return action;
    };
    add_header(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Layer Type"), "layerFilterTypeHeader");
    for (const CriterionEntry& definition : kKinds) {
        add_criterion(menu, definition.text, definition.object_name, definition.group, definition.bit);
    }
    menu->addSeparator();
    add_header(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Properties"), "layerFilterPropertiesHeader");
    for (const CriterionEntry& definition : kProperties) {
        add_criterion(menu, definition.text, definition.object_name, definition.group, definition.bit);
    }
    menu->addSeparator();
    auto* colors = new QMenu(menu);
    colors->setObjectName(QStringLiteral("layerFilterColorMenu"));
    // An event filter sees only the objects it is installed on, so the submenu does not inherit
    // the one from its parent menu.
    colors->installEventFilter(keep_open);
    QAction* colors_action = menu->addMenu(colors);
    colors_action->setObjectName(QStringLiteral("layerFilterColorMenuAction"));
    colors_action->setMenuRole(QAction::NoRole);
    for (const ColorEntry& definition : kColors) {
        // Blue with label 5 gives 1 << 5 = 32. The group is fixed at 2, since ColorEntry has no
        // group field.
        QAction* action = add_criterion(colors, definition.text, definition.object_name, 2, 1u << definition.label);
        action->setIcon(themed_glyph_icon(QStringLiteral("layer-color-%1").arg(definition.label), 16, definition.role,
                                          [](QPainter& painter, const QColor& color) {
                                              painter.setPen(Qt::NoPen);
                                              painter.setBrush(color);
                                              // A square of 12 starting at 2 leaves a margin of 2
                                              // on each side within 16.
                                              painter.drawRoundedRect(QRectF(2, 2, 12, 12), 2.5, 2.5);
                                          }));
    }
    menu->addSeparator();
    add_criterion(menu, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Selected Only"), "layerFilterSelectedOnlyAction",
                  3, 0);
    menu->addSeparator();
    QAction* clear = menu->addAction(QString());
    clear->setObjectName(QStringLiteral("layerFilterClearAction"));
    clear->setMenuRole(QAction::NoRole);
    bind_action_text(clear, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Clear Filter"));
    connect(clear, &QAction::triggered, this, [this] { clear_layer_list_filter(); });
    // The filter may have changed since the menu was last open, for example because another
    // document is active now, so the ticks are renewed before it is seen.
    connect(menu, &QMenu::aboutToShow, this, [this] { refresh_layer_filter_controls(); });
    // Gives the colour submenu its first title too, as it was created without one.
    refresh_layer_filter_controls();
}

void MainWindow::show_layer_filter_menu() {
    if (layer_filter_menu_ == nullptr || layer_filter_button_ == nullptr || !has_active_document()) {
        return;
    }
    // Opens with its top left corner at the lower left corner of the button. popup returns at
    // once, so the choice arrives later through the connected handlers.
    layer_filter_menu_->popup(layer_filter_button_->mapToGlobal(QPoint(0, layer_filter_button_->height())));
}

void MainWindow::refresh_layer_filter_controls() {
    // Without a document a default filter stands in, so session() is not touched and the controls
    // show the state of a fresh filter.
    const LayerListFilter filter = has_active_document() ? session().layer_list_filter : LayerListFilter{};
    const bool criteria = layer_list_filter_has_criteria(filter);
    // The style is polished just when the state flips. A button that never had the property counts
    // as inactive.
    if (layer_filter_button_ && layer_filter_button_->property("layerFilterActive").toBool() != criteria) {
        layer_filter_button_->setProperty("layerFilterActive", criteria);
        layer_filter_button_->style()->unpolish(layer_filter_button_.data());
        layer_filter_button_->style()->polish(layer_filter_button_.data());
        layer_filter_button_->update();
    }
    // Equality means the button is in the wrong state: hidden with criteria set, or shown with
    // none. isHidden is used because isVisible is also false when merely a parent is hidden.
    if (layer_filter_clear_button_ && layer_filter_clear_button_->isHidden() == criteria) {
        layer_filter_clear_button_->setVisible(criteria);
    }
    // The buttons were handled above, so they stay correct even before the menu has been built.
    if (layer_filter_menu_ == nullptr) {
        return;
    }
    check_actions(*layer_filter_menu_, filter);
    if (auto* colors = layer_filter_menu_->findChild<QMenu*>(QStringLiteral("layerFilterColorMenu"))) {
        check_actions(*colors, filter);
        // Counts the chosen colours: Red (2) and Blue (32) give 34, which has two bits set, and
        // the title reads "Row Color (2)".
        const int count = std::popcount(filter.color_label_bits);
        colors->menuAction()->setText(count > 0 ? tr("Row Color (%1)").arg(count) : tr("Row Color"));
    }
}

void MainWindow::set_layer_list_filter_bit(int group, unsigned bit, bool on) {
    if (!has_active_document()) {
        return;
    }
    LayerListFilter& filter = session().layer_list_filter;
    // Any group other than 0 and 1 lands in the colour word, so group 3 must not be passed here;
    // the menu handler sends it elsewhere.
    std::uint32_t& word = group == 0 ? filter.kind_bits : group == 1 ? filter.property_bits : filter.color_label_bits;
    // With kind_bits at 5, switching bit 4 off gives 1, and switching bit 2 on gives 7. The other
    // bits of the word are kept.
    const std::uint32_t value = on ? (word | bit) : (word & ~bit);
    // Nothing changed, so the list is not rebuilt. The clicked action has already flipped its own
    // tick, though, and the refresh brings it back in line with the filter.
    if (value == word) {
        refresh_layer_filter_controls();
        return;
    }
    word = value;
    refresh_layer_list_for_filter();
}

void MainWindow::set_layer_list_filter_selected_only(bool on) {
    if (!has_active_document()) {
        return;
    }
    LayerListFilter& filter = session().layer_list_filter;
    // Switching on what is already on does not record the selection again; the ids from the first
    // time stay.
    if (filter.selected_only == on) {
        refresh_layer_filter_controls();
        return;
    }
    filter.selected_only = on;
    // Emptied in both directions, so ids from an earlier selection neither remain after switching
    // off nor mix with new ones.
    filter.selected_ids.clear();
    if (on) {
        // The selection is copied before the list is rebuilt. Selecting other layers afterwards
        // does not change these ids here.
        for (const std::uint64_t id : selected_layer_ids()) {
            filter.selected_ids.insert(id);
        }
        if (const std::optional<std::uint64_t> active = document().active_layer_id()) {
            // Added separately so that the active layer is among the recorded ids even when the
            // list does not report it as selected.
            filter.selected_ids.insert(*active);
        }
    }
    refresh_layer_list_for_filter();
}

void MainWindow::clear_layer_list_filter() {
    // With no active filter the rebuild of the list is skipped and the controls alone are brought
    // up to date.
    if (!layer_list_filter_active()) {
        refresh_layer_filter_controls();
        return;
    }
    clear_layer_list_filter_silently();
    refresh_layer_list_for_filter();
}

void MainWindow::refresh_layer_list_for_filter() {
    if (layer_list_ == nullptr || !has_active_document()) {
        // There is no selection to carry over in this case, so a plain refresh is all that
        // happens.
        refresh_layer_list(false, {});
        return;
    }
    // Must be read before the refresh, since rebuilding the rows can lose a multiple selection.
    const std::vector<std::uint64_t> selected = selected_layer_ids();
    refresh_layer_list(false, {});
    const std::optional<std::uint64_t> active = document().active_layer_id();
    // A selection of one or none needs no restoring here. It is also left alone when the active
    // layer has no row under the new filter, as the selection is rebuilt around that row.
    if (selected.size() <= 1 || !active.has_value() || layer_row_item(layer_list_, *active) == nullptr) {
        return;
    }
    std::vector<std::uint64_t> kept;
    // Layers that the filter took out of the list are dropped, and the rest keep their order.
    std::copy_if(selected.begin(), selected.end(), std::back_inserter(kept),
                 [this](std::uint64_t id) { return layer_row_item(layer_list_, id) != nullptr; });
    // If one of three selected layers is filtered out, the other two are selected again. If one of
    // two goes, a single layer is left and the state after the refresh stands.
    if (kept.size() > 1) {
        select_layers_in_layer_list(kept, *active, true);
    }
}

}  // namespace velmor::ui
