#pragma once

// The recurring shapes of menu entry, made the same way everywhere: a plain
// command with a status tip, a checkable window-owned toggle, a Layer Style
// entry, an Image > Mode bit-depth entry and the two kinds of Image >
// Adjustments entry; beside them the utilities every menu relies on. Every
// text argument is an untranslated ASCII source, bound for re-translation
// in the context "velmor::ui::MainWindow"; ids go to the window's hotkey
// registry, which throws std::logic_error for an id registered twice.
//
// GUI thread only.

#include <QKeySequence>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include "core/model/pixel_format.h"
#include "ui/layers/layer_content.h"

class QAction;
class QActionGroup;
class QMenu;

namespace velmor::ui {

class MainWindow;

inline constexpr const char* kChannelViewBlockedProperty = "velmor.channelViewBlocked";
inline constexpr const char* kLayerStylePageEffectProperty = "velmor.layerStylePageEffect";
inline constexpr const char* kFilterIdentifierProperty = "velmor.filterIdentifier";

// Sets the context and the status tip's source on the object without
// applying them; a null object does nothing, a null tip stores "".
void bind_translated_status_tip(QObject* object, const char* status_tip);

// Every submenu of the menu, at any depth, gets no native menu role, so that
// the macOS menu bar never moves one into the application menu by its title.
void exclude_submenus_from_native_menu_roles(QMenu* menu);

// An ampersand shows as itself and makes no mnemonic.
[[nodiscard]] QString escape_qaction_ampersands(const QString& text);

// A document command in `menu` with no default key; `handler` runs on
// `triggered` while the window lives. "velmor.channelViewBlocked" holds the flag.
QAction* add_command_action(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                            const char* command_id, const char* status_tip, std::function<void()> handler,
                            bool channel_view_blocked);

// A checkable document action owned by the window and placed in no menu;
// `handler` receives the new check state. No command id.
QAction* make_checkable_command_action(MainWindow& window, const char* text, const char* object_name,
                                       std::function<void(bool)> handler);

// One Layer Style entry, opening the page of `effect` (Blending Options when
// empty); it joins the window's layer-style effect list, with no command id.
QAction* add_layer_style_effect_action(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                                       std::optional<LayerStyleEffect> effect);

// One checkable Image > Mode entry of the exclusive group.
QAction* add_bit_depth_action(MainWindow& window, QMenu* mode_menu, QActionGroup* group, const char* text,
                              const char* object_name, const char* command_id, BitDepth depth);

// An Image > Adjustments entry that applies the filter; the filter id is its command id.
// Gives the window's menu actions the icons their menus name: themed artwork
// of a short name, a painted glyph or letters where there is no artwork, in a
// fixed colour or palette role where the entry asks for one. Run once, after
// the menus are built.
void apply_menu_action_icons(QObject& window);

// An Image > Adjustments entry that applies a filter; its icon is the letters of its text.
QAction* add_adjustment_filter_action(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                                      const char* filter_id, const QKeySequence& default_keys);

// An Image > Adjustments entry that opens a dialog; `icon_text` names its letter icon.
QAction* add_adjustment_dialog_action(MainWindow& window, QMenu* menu, const char* text, const char* object_name,
                                      const char* command_id, const char* icon_text, std::function<void()> command,
                                      const QKeySequence& default_keys);

// Shows the watched entry's tooltip while it is disabled in its menu; other
// events go on. Parented to the menu, so it dies with it.
class ActionToolTipFilter : public QObject {
    Q_OBJECT

public:
    ActionToolTipFilter(QMenu* menu, QAction* action);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QAction> action_;
    QMenu* menu_;
};

}  // namespace velmor::ui
