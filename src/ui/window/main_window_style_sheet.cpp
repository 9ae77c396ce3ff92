/*
 * Builds the main window's Qt style sheet from constant rule blocks that hold placeholders instead
 * of sizes, colours and icon paths. The blocks are joined, the tool palette lengths are turned
 * into numbers, the footer button rules and a possible wider window border are added, and the
 * theme tokens are replaced last over the joined text. The order of the pieces matters, because of
 * two equally specific rules the later one wins. The finished text is kept in function-local
 * statics together with the values it was built for, and is handed out again while those values
 * stay the same.
 */
#include "ui/window/main_window_style_sheet.h"

#include <QRegularExpression>

#include <array>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/theme_script_service.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"
#include "ui/tools/tool_palette_footer.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Main rules: everything but the scroll bars and group boxes.
constexpr char kMainRules[] = R"QSS(
QMainWindow, QMenuBar, QMenu, QWidget { background-color: @window_bg; color: @text_primary; font-size: 12px; }
QMainWindow { background-color: @dock_separator_bg; border: 1px solid @window_border; }
QSplitter#workspaceSplitter::handle, QSplitter#panelColumnSplitter::handle { background-color: @dock_separator_bg; image: none; }
QSplitter#workspaceSplitter::handle:hover, QSplitter#panelColumnSplitter::handle:hover { background-color: @splitter_hover_bg; }

QMenuBar { min-height: 34px; max-height: 34px; background-color: @title_bar_bg; color: @text_bright; border: none; border-bottom: 1px solid @title_bar_border; padding: 0; }
QMenuBar[velmorBadgeChrome="true"] { padding-left: 35px; }
QMenuBar::item { min-height: 34px; max-height: 34px; padding: 0 10px; margin: 0 1px; background: transparent; }
QMenuBar::item:selected, QMenuBar::item:pressed { background-color: @menu_bar_item_hover_bg; }
QMenuBar::item:disabled { color: @menu_bar_text_disabled; }
QLabel#velmorBadge { background: transparent; }

QMenu { background-color: @menu_bg; border: 1px solid @menu_border; }
QMenu::item { padding: 7px 34px 7px 24px; background: transparent; }
QMenu::item:selected { background-color: @menu_item_selected_bg; color: @text_on_accent; }
QMenu::item:disabled { color: @text_disabled; }
QMenu::separator { height: 1px; background-color: @menu_separator; margin: 4px 6px; }

QToolBar { background-color: @toolbar_bg; border: none; border-bottom: 1px solid @toolbar_border; spacing: 2px; padding: 3px; }
QToolButton { background: transparent; border: 1px solid transparent; border-radius: 0; padding: 3px; min-width: 26px; min-height: 26px; }
QToolButton:hover { background-color: @button_hover_bg; border-color: @button_hover_border; }
QToolButton:checked { background-color: @accent_pressed_bg; border-color: @accent_border_bright; }
QToolButton[optionsBarButton="true"] { padding: 2px; min-width: 18px; min-height: 20px; max-height: 20px; }
QLineEdit QToolButton { min-width: 0; min-height: 0; padding: 0; border: none; }

QToolButton#brushTipPicker { background-color: @field_bg; border: 1px solid @field_inset_border; border-top-color: @field_bevel_top; min-height: 24px; max-height: 24px; }
QListWidget#brushTipPickerList { font-size: 10px; }
QToolButton#brushDynamicsButton, QToolButton#brushSmoothingOptionsButton, QToolButton[optionsBarMenuButton="true"] { padding: 2px 3px; min-width: 16px; min-height: 20px; max-height: 20px; }
QToolButton#brushDynamicsButton::menu-indicator, QToolButton#brushSmoothingOptionsButton::menu-indicator, QToolButton[optionsBarMenuButton="true"]::menu-indicator { image: none; width: 0; }
QToolButton#brushDynamicsButton[dynamicsActive="true"] { border-color: @accent_border_bright; }
QToolButton#colorPanelSettingsButton, QToolButton#layersPanelSettingsButton { min-width: 18px; max-width: 18px; min-height: 18px; max-height: 18px; padding: 0; }
QToolButton#colorPanelSettingsButton::menu-indicator, QToolButton#layersPanelSettingsButton::menu-indicator { image: none; width: 0; }

QToolButton#cloneSourceFlipHorizontalButton, QToolButton#cloneSourceFlipVerticalButton { padding: 1px; min-width: 0; min-height: 0; }
QFrame#cloneSourcePointDivider, QFrame#cloneSourceOffsetDivider, QFrame#cloneSourceTransformDivider { background-color: @dlg_divider; border: none; min-height: 1px; max-height: 1px; }
QToolButton[cloneSourceSlot="true"] { background-color: @button_bg; border: 1px solid @button_border; min-width: 22px; min-height: 18px; max-height: 18px; padding: 0 2px; }
QToolButton[cloneSourceSlot="true"]:checked { background-color: @accent_checked_bg; border-color: @accent_checked_border; color: @text_on_accent; }
QToolButton#cloneSourceOffsetInfoButton { background: transparent; border: none; padding: 0; min-width: 0; min-height: 0; }

QWidget#windowChromeControls { background-color: @title_bar_bg; }
QToolButton[windowChromeButton="true"] { min-width: 46px; max-width: 46px; min-height: 34px; max-height: 34px; padding: 0; border: none; background: transparent; }
QToolButton[windowChromeButton="true"]:hover { background-color: @window_chrome_hover_bg; }
QToolButton[windowChromeButton="true"]:pressed { background-color: @window_chrome_pressed_bg; }
QToolButton#windowCloseButton:hover { background-color: @window_close_hover_bg; }
QToolButton#windowCloseButton:pressed { background-color: @window_close_pressed_bg; }

QToolBar#toolPalette { background-color: @tool_palette_bg; border: none; border-right: 1px solid @tool_palette_border; padding: 3px 4px; spacing: 1px; }
QToolBar#toolPalette QToolButton { min-width: @tp(31)px; max-width: @tp(31)px; min-height: @tp(24)px; max-height: @tp(24)px; padding: 1px; }
QToolBar#toolPalette QPushButton { min-width: @tp(26)px; max-width: @tp(26)px; min-height: @tp(24)px; max-height: @tp(24)px; }
QWidget#toolPaletteRow, QWidget#toolPaletteFooter { background: transparent; }
QPushButton#foregroundColorButton, QPushButton#backgroundColorButton { min-width: @tf(22)px; max-width: @tf(22)px; min-height: @tf(22)px; max-height: @tf(22)px; background: transparent; border: none; padding: 0; }
QToolButton#colorSwapButton, QToolButton#colorDefaultButton { min-width: @tf(14)px; max-width: @tf(14)px; min-height: @tf(14)px; max-height: @tf(14)px; padding: 0; }
QToolButton#quickMaskButton { min-width: @tf(32)px; max-width: @tf(32)px; min-height: @tf(22)px; max-height: @tf(22)px; padding: 0; }
QToolButton#screenModeButton { min-width: @tf(32)px; max-width: @tf(32)px; min-height: @tf(17)px; max-height: @tf(17)px; padding: 0; }
QToolBar#toolPalette QToolButton#qt_toolbar_ext_button { min-height: 14px; max-height: 14px; min-width: 0; }
QToolBar#toolPalette[toolBarExtensionHidden="true"] QToolButton#qt_toolbar_ext_button { min-height: 0; max-height: 0; min-width: 0; max-width: 0; padding: 0; border: none; }
QToolButton[toolFlyout="true"]::menu-indicator { image: url(@icon(tool-flyout-corner)); width: 7px; height: 7px; subcontrol-origin: padding; subcontrol-position: bottom right; right: 1px; bottom: 1px; }
QToolBar#toolPalette::separator { height: 1px; background-color: @tool_palette_separator; margin: 3px 4px; }
QMenu#layerFooterButtonsMenu QWidget, QMenu QWidget#brushOverlayOpacityRow { background: transparent; }

QToolBar#Options { background-color: @options_bar_bg; border: none; border-top: 1px solid @options_bar_top_edge; border-bottom: 1px solid @toolbar_border; spacing: 5px; padding: 4px 7px; }
QToolBar#Options QFrame#optionSeparator { background-color: @option_separator; border: none; max-width: 2px; }
QToolBar#Options QLabel { color: @text_secondary; padding-left: 5px; padding-right: 2px; background: transparent; }
QToolBar#Options QLabel[optionLabel="true"] { color: @text_bright; padding: 0; min-height: 24px; max-height: 24px; }
QToolBar#Options QSpinBox, QToolBar#Options QDoubleSpinBox, QToolBar#Options QComboBox, QToolBar#Options QFontComboBox { background-color: @field_bg; border: 1px solid @field_inset_border; border-top-color: @field_bevel_top; min-height: 24px; max-height: 24px; }
QToolBar#Options QCheckBox, QToolBar#Options QCheckBox#selectionAntiAliasCheck { min-height: 24px; max-height: 24px; background: transparent; }
QToolBar#Options QCheckBox::indicator { width: 14px; height: 14px; background-color: @checkbox_compact_bg; border: 1px solid @checkbox_compact_border; }
QToolBar#Options QCheckBox::indicator:checked { background-color: @accent; border-color: @checkbox_accent_border; image: url(@icon(checkmark)); }
QToolBar#Options QSlider::groove:horizontal { height: 4px; background-color: @slider_groove_bg; border: 1px solid @slider_groove_border; }
QToolBar#Options QSlider::sub-page:horizontal { background-color: @accent; border: 1px solid @slider_fill_border; }
QToolBar#Options QSlider::handle:horizontal { width: 10px; margin: -5px 0; background-color: @slider_handle_bg; border: 1px solid @slider_handle_border; }
QToolBar#Options QPushButton { min-height: 24px; max-height: 24px; padding: 0 7px; background-color: @options_button_bg; }
QToolBar#Options QPushButton[optionsSessionButton="true"] { padding: 0 2px; }
QToolBar#Options QPushButton:checked { background-color: @accent_checked_bg; border-color: @accent_checked_border; color: @text_on_accent; }
QToolButton[optionsBarSwatch="true"] { min-width: 36px; max-width: 36px; min-height: 24px; max-height: 24px; padding: 0; }
QToolButton[optionsBarFramedButton="true"] { min-width: 26px; max-width: 26px; min-height: 24px; max-height: 24px; padding: 0; background-color: @option_chip_bg; border: 1px solid @field_inset_border; }
QToolButton[optionsBarFramedButton="true"]:hover { background-color: @button_hover_bg; border-color: @button_hover_border; }
QToolButton[optionsBarFramedButton="true"]:pressed { background-color: @accent_pressed_bg; }
QToolButton[optionsBarFramedButton="true"]:checked { background-color: @accent_checked_bg; border-color: @accent_checked_border; }
QToolButton[optionsBarFramedButton="true"]:disabled { background-color: @spin_button_disabled_bg; border-color: @spin_button_disabled_bevel; }
QWidget[optionsKeyboardFocus="true"]:focus { border: 1px solid @accent_border_bright; }
QWidget[optionsKeyboardFocus="true"]:focus:checked { border: 1px solid @text_bright; }

QWidget#historyDockTitle, QWidget#channelsDockTitle, QWidget#propertiesDockTitle, QWidget#infoDockTitle, QWidget#layersDockTitle, QWidget#pathsDockTitle, QWidget#colorDockTitle, QWidget#paletteDockTitle, QWidget#assetsDockTitle { background-color: @panel_title_bg; border-top: 1px solid @panel_title_bevel_top; border-bottom: 1px solid @panel_title_border_bottom; }
QWidget#historyDockTitle QLabel, QWidget#channelsDockTitle QLabel, QWidget#propertiesDockTitle QLabel, QWidget#infoDockTitle QLabel, QWidget#layersDockTitle QLabel, QWidget#pathsDockTitle QLabel, QWidget#colorDockTitle QLabel, QWidget#paletteDockTitle QLabel, QWidget#assetsDockTitle QLabel { color: @text_bright; font-weight: 600; background: transparent; }
QToolButton[dockCollapseButton="true"] { min-width: 16px; max-width: 16px; min-height: 16px; max-height: 16px; padding: 0; font-weight: 700; color: @dock_collapse_text; }
QToolButton[dockCollapseButton="true"]:hover { background-color: @dock_collapse_hover_bg; border-color: @dock_collapse_hover_border; }

QListWidget, QTreeWidget, QComboBox, QSpinBox, QDoubleSpinBox, QSlider, QLineEdit, QTextEdit { background-color: @field_bg_large; color: @text_primary; border: 1px solid @field_border; min-height: 20px; selection-background-color: @accent; selection-color: @text_on_accent; }
QListWidget::item:selected, QTreeWidget::item:selected { background-color: @list_selection_bg; color: @list_selection_text; }
QListWidget:disabled, QTreeWidget:disabled, QComboBox:disabled, QSpinBox:disabled, QDoubleSpinBox:disabled, QSlider:disabled, QLineEdit:disabled, QTextEdit:disabled { background-color: @field_bg_disabled; color: @field_text_disabled; border-color: @field_border_disabled; }
QComboBox QAbstractItemView::item:disabled { color: @text_disabled; }

QListWidget::item { min-height: 48px; border-bottom: 1px solid @list_item_border; }
QListWidget#layerList::item, QListWidget#layerList::item:selected { background: transparent; border: none; }
QWidget#layerMainRow, QWidget#layerSmartFiltersRow, QWidget#layerSmartFilterEntryRow, QWidget#layerRowColorTint { background: transparent; }
QWidget#layerRowWidget { background-color: @layer_row_bg; border-bottom: 1px solid @layer_row_border; }
QWidget#layerRowWidget[layerRowTinted="true"] QWidget#layerLockStrip, QWidget#layerRowWidget[layerRowTinted="true"] QWidget#layerEffectsRow, QWidget#layerRowWidget[layerRowTinted="true"] QWidget#layerEffectEntryRow { background: transparent; }
QWidget#layerRowWidget[layerRowGroup="true"] { background-color: @layer_row_group_bg; }
QWidget#layerRowWidget[layerRowSelected="true"] { background-color: @layer_row_selected_bg; border-bottom: 1px solid @layer_row_selected_border; }
QWidget#layerRowColorStrip[layerColor="red"] { background-color: @layer_color_red; }
QWidget#layerRowColorStrip[layerColor="orange"] { background-color: @layer_color_orange; }
QWidget#layerRowColorStrip[layerColor="yellow"] { background-color: @layer_color_yellow; }
QWidget#layerRowColorStrip[layerColor="green"] { background-color: @layer_color_green; }
QWidget#layerRowColorStrip[layerColor="blue"] { background-color: @layer_color_blue; }
QWidget#layerRowColorStrip[layerColor="violet"] { background-color: @layer_color_violet; }
QWidget#layerRowColorStrip[layerColor="gray"] { background-color: @layer_color_gray; }
QWidget#layerRowColorStrip[layerColor="seafoam"] { background-color: @layer_color_seafoam; }
QWidget#layerRowColorStrip[layerColor="indigo"] { background-color: @layer_color_indigo; }
QWidget#layerRowColorStrip[layerColor="magenta"] { background-color: @layer_color_magenta; }
QWidget#layerRowColorStrip[layerColor="fuchsia"] { background-color: @layer_color_fuchsia; }
QListWidget::indicator { width: 0; height: 0; }

QListWidget#layerStyleCategoryList::item { min-height: 24px; border-bottom: 1px solid @category_list_item_border; }
QListWidget#layerStyleCategoryList::item:selected { background-color: @category_selected_bg; border: 1px solid @category_selected_border; }
QListWidget#layerStyleCategoryList::indicator { width: 0; height: 0; }
QTreeWidget#toolPaletteCustomizeTree::item { min-height: 26px; }
QListWidget#layerFooterButtonsList::item { min-height: 30px; padding: 0 4px; }
QTreeWidget#toolPaletteCustomizeTree::indicator, QListWidget#layerFooterButtonsList::indicator { width: 12px; height: 12px; background-color: @checkbox_indicator_bg; border: 1px solid @checkbox_indicator_border; }
QTreeWidget#toolPaletteCustomizeTree::indicator:checked, QListWidget#layerFooterButtonsList::indicator:checked { background-color: @accent; image: url(@icon(checkmark)); }
QTreeWidget#toolPaletteCustomizeTree::indicator:indeterminate, QListWidget#layerFooterButtonsList::indicator:indeterminate { background-color: @accent; image: url(@icon(spin-minus)); }

QLabel#layerRowName { font-size: 12px; color: @layer_row_name_text; background: transparent; }
QLineEdit#layerRowNameEdit { font-size: 12px; min-height: 0; padding: 0; border: 1px solid @accent_bright; }
QLabel#layerRowDetails { font-size: 10px; color: @layer_row_details_text; background: transparent; }
QLabel#layerContentThumbnail[layerThumbnailSlot="true"], QLabel#layerMaskThumbnail, QLabel#layerVectorMaskThumbnail { border: 1px solid @layer_thumbnail_outline; }
QLabel#layerContentThumbnail[layerTargetActive="true"], QLabel#layerMaskThumbnail[layerTargetActive="true"], QLabel#layerVectorMaskThumbnail[layerTargetActive="true"], QLabel#layerSmartFilterMaskThumbnail[layerTargetActive="true"] { border: 2px solid @accent_bright; }
QToolButton#maskEditModeChip { background-color: @accent_bright; color: @text_on_accent_bright; border-radius: 4px; padding: 2px 10px; font-weight: 600; min-width: 0; min-height: 0; }

QLineEdit#statusZoomEdit { min-height: 17px; max-height: 17px; border-radius: 3px; padding: 0 5px; font-size: 11px; background-color: @status_field_bg; border: 1px solid @status_field_border; }
QWidget#statusZoomControls { background: transparent; }
QToolButton#statusZoomFitButton { min-height: 17px; max-height: 17px; border-radius: 3px; min-width: 0; padding: 0 4px; }
QLabel#statusDocumentInfoLabel, QLabel#statusSelectionInfoLabel { font-size: 11px; color: @status_text; }
QFrame#statusInfoSeparator { background-color: @status_field_border; border: none; max-width: 1px; }

QLabel#canvasInfoLabel, QLabel#documentInfoLabel, QLabel#documentPathLabel { color: @info_text; line-height: 130%; }
QScrollArea#propertiesScrollArea, QScrollArea#paletteScrollArea, QScrollArea#rightDockOverflowScroll, QScrollArea#propertiesScrollArea > QWidget > QWidget, QScrollArea#paletteScrollArea > QWidget > QWidget, QScrollArea#rightDockOverflowScroll > QWidget > QWidget, QWidget#propertiesPanel { background-color: @panel_bg; border: none; }
QLabel#documentInfoLabel, QLabel#documentPathLabel, QLabel#activeLayerInfoLabel, QLabel#activeLayerGeometryLabel, QLabel#activeLayerMaskLabel, QLabel#activeLayerAdjustmentLabel, QLabel#activeLayerTextLabel, QLabel#activeToolInfoLabel { background-color: @panel_inset_bg; border: 1px solid @panel_inset_border; padding: 4px; font-size: 11px; }
QWidget#layersPanel, QWidget#channelPanel, QWidget#pathsPanel, QWidget#infoPanel, QWidget#palettePanel { background-color: @panel_bg; border: none; }
QListWidget#layerList { min-height: 120px; }

QToolButton#layerFolderDisclosureButton, QToolButton#layerEffectsDisclosureButton, QToolButton#layerSmartFiltersDisclosureButton { min-width: 10px; max-width: 10px; min-height: 20px; max-height: 20px; border-radius: 3px; padding: 0; }
QToolButton#layerFolderDisclosureButton:hover, QToolButton#layerEffectsDisclosureButton:hover, QToolButton#layerSmartFiltersDisclosureButton:hover { background-color: @layer_button_hover_bg; border-color: @layer_button_hover_border; }
QToolButton#layerFolderDisclosureButton[layerDragActive="true"]:hover, QToolButton#layerEffectsDisclosureButton[layerDragActive="true"]:hover, QToolButton#layerSmartFiltersDisclosureButton[layerDragActive="true"]:hover { background: transparent; border-color: transparent; }
QToolButton#layerFolderDisclosureButton:disabled, QToolButton#layerEffectsDisclosureButton:disabled, QToolButton#layerSmartFiltersDisclosureButton:disabled { color: transparent; background: transparent; border-color: transparent; }
QToolButton#layerVisibilityCheck { min-width: 22px; max-width: 22px; min-height: 22px; max-height: 22px; padding: 0; }
QLabel#layerLockBadge, QLabel#layerLockSummaryBadge { background: transparent; }
QToolButton[layerLockControl="true"], QToolButton#layerFilterButton, QToolButton#layerFilterClearButton { min-width: 24px; max-width: 24px; min-height: 24px; max-height: 24px; padding: 0; background-color: @panel_inset_bg; border: 1px solid @layer_lock_border; }
QToolButton[layerLockControl="true"]:hover, QToolButton#layerFilterButton:hover, QToolButton#layerFilterClearButton:hover { border-color: @layer_lock_hover_border; }
QToolButton[layerLockControl="true"]:checked, QToolButton#layerFilterButton[layerFilterActive="true"] { background-color: @layer_lock_checked_bg; border-color: @layer_lock_checked_border; }
QToolButton[layerLockControl="true"][mixed="true"] { background-color: @layer_lock_mixed_bg; border-color: @layer_lock_mixed_border; }
QToolButton#layerMaskLinkButton, QToolButton#layerVectorMaskLinkButton, QToolButton#layerFxBadgeButton, QToolButton#layerBlendingBadgeButton, QToolButton#layerSmartObjectBadgeButton, QToolButton#layerVectorBadgeButton, QToolButton#layerFillBadgeButton, QToolButton#layerClippingBadgeButton, QToolButton#layerLinkBadgeButton { background: transparent; border: none; border-radius: 3px; min-width: 0; padding: 0 1px; }

QPushButton { background-color: @button_bg; border: 1px solid @button_border; border-radius: 0; padding: 4px 8px; color: @text_primary; }
QPushButton:hover { background-color: @button_hover_bg; border-color: @button_hover_border_strong; }
QPushButton:default { border-color: @accent_border_bright; }
QPushButton:checked { background-color: @accent_checked_bg; border-color: @accent_checked_border; color: @text_on_accent; }
QPushButton:disabled { background-color: @field_bg_disabled; border-color: @field_border_disabled; color: @field_text_disabled; }
QPushButton[compactSymbolButton="true"] { min-width: 22px; max-width: 22px; min-height: 22px; max-height: 22px; padding: 0; }
QPushButton[layerActionButton="true"], QToolButton[layerActionButton="true"] { min-width: 30px; max-width: 38px; min-height: 34px; max-height: 34px; padding: 0; background: transparent; border: 1px solid transparent; }
QPushButton[layerActionButton="true"]:hover, QToolButton[layerActionButton="true"]:hover { background-color: @button_hover_bg; border-color: @button_hover_border; }
QToolButton[channelActionButton="true"] { min-width: 34px; max-width: 34px; min-height: 30px; max-height: 30px; padding: 0; }
QWidget[layerDropActive="true"] { background-color: @layer_drop_bg; border: 1px solid @accent_bright; }

QStatusBar { background-color: @status_bar_bg; color: @status_text; }
QLabel { color: @text_secondary; background: transparent; }
QCheckBox { color: @text_secondary; background: transparent; border: none; }
QCheckBox::indicator { width: 12px; height: 12px; background-color: @checkbox_indicator_bg; border: 1px solid @checkbox_indicator_border; }
QCheckBox::indicator:checked { background-color: @accent; border-color: @checkbox_accent_border; image: url(@icon(checkmark)); }
QCheckBox::indicator:disabled { background-color: @field_bg_disabled; border-color: @field_border_disabled; }

QTabWidget::pane { border: none; border-top: 1px solid @tab_pane_border; }
QTabBar#panelTabGroupTabBar { qproperty-drawBase: 0; }
QTabBar::tab { background-color: @tab_bg; color: @text_primary; padding: 5px 12px; min-height: 20px; border: none; }
QTabBar::tab:hover { background-color: @tab_hover_bg; }
QTabBar::tab:selected { background-color: @tab_selected_bg; color: @text_on_raised; }
QTabBar#documentTabBar[documentTabsInactive="true"]::tab:selected { background-color: @tab_bg; color: @text_primary; }
QTabBar::scroller { width: 32px; }
QTabBar QToolButton { min-width: 0; min-height: 0; padding: 0; }
)QSS";

// The canvas bars have their own track colour and dither image. Both these rules and the plain
// QScrollBar rules in kScrollBars match a canvas bar, and the plain ones come later in the joined
// text; these still win because an object name makes a selector more specific. Dropping the names
// would give the canvas bars the panel track. The line buttons have no size, so there are no
// arrows, and the transparent pages let the track show. The handle's minimum of 8px lies along the
// bar: width for the horizontal one, height for the vertical one.
constexpr char kCanvasScrollBars[] = R"QSS(
QScrollBar#canvasHorizontalScrollBar, QScrollBar#canvasVerticalScrollBar { background-color: @canvas_scrollbar_track; background-image: url(@icon(scroll-dither)); border: none; margin: 0; }
QScrollBar#canvasHorizontalScrollBar { height: 16px; }
QScrollBar#canvasVerticalScrollBar { width: 16px; }
QScrollBar#canvasHorizontalScrollBar::handle, QScrollBar#canvasVerticalScrollBar::handle { background-color: @scrollbar_handle_bg; border: 1px solid @scrollbar_handle_border; }
QScrollBar#canvasHorizontalScrollBar::handle { min-width: 8px; }
QScrollBar#canvasVerticalScrollBar::handle { min-height: 8px; }
QScrollBar#canvasHorizontalScrollBar::handle:hover, QScrollBar#canvasVerticalScrollBar::handle:hover { background-color: @scrollbar_handle_hover_bg; }
QScrollBar#canvasHorizontalScrollBar::add-line, QScrollBar#canvasHorizontalScrollBar::sub-line, QScrollBar#canvasVerticalScrollBar::add-line, QScrollBar#canvasVerticalScrollBar::sub-line { width: 0; height: 0; border: none; background: transparent; }
QScrollBar#canvasHorizontalScrollBar::add-page, QScrollBar#canvasHorizontalScrollBar::sub-page, QScrollBar#canvasVerticalScrollBar::add-page, QScrollBar#canvasVerticalScrollBar::sub-page { background: transparent; }
)QSS";

// The 8px top margin makes room for the title, which is placed in the margin and painted on the
// window colour so that the frame line does not run through the text. The last rule has the same
// selector as the QTabBar QToolButton rule at the end of kMainRules, so only its later place makes
// the padding 2px instead of 0. The zero minimum sizes set there stay in force. Moving this block
// ahead of the main rules would bring the padding of 0 back.
constexpr char kGroupBoxes[] = R"QSS(
QGroupBox { border: 1px solid @group_box_border; border-radius: 3px; margin-top: 8px; padding: 2px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 8px; padding: 0 3px; background-color: @window_bg; }
QTabBar QToolButton { padding: 2px; }
)QSS";

// With a box property the sheet owns the groove; without one the native style
// keeps room for the removed arrows and a short bar's handle snaps to the minimum.
constexpr char kScrollBars[] = R"QSS(
QScrollBar { background-color: @panel_scrollbar_track; border: none; margin: 0; }
QScrollBar:vertical { width: 16px; }
QScrollBar:horizontal { height: 16px; }
QScrollBar::handle { background-color: @scrollbar_handle_bg; border: 1px solid @scrollbar_handle_border; }
QScrollBar::handle:vertical { min-height: 8px; }
QScrollBar::handle:horizontal { min-width: 8px; }
QScrollBar::handle:hover { background-color: @scrollbar_handle_hover_bg; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: transparent; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)QSS";

// "@tp(N)" scales by the palette factor, "@tf(N)" by its footer factor.
[[nodiscard]] QString resolve_tool_palette_lengths(const QString& text, double factor) {
    // Compiled once, on the first call. Group 1 is the letter that picks the factor and group 2
    // the base length, so "@tp(31)" gives "p" and "31". The bracket right after the letter keeps
    // theme tokens such as @toolbar_bg or @text_primary from matching; they pass through for the
    // later theme step. The unit is not part of the match, so the "px" behind the bracket is
    // copied like other text.
    static const QRegularExpression pattern(QStringLiteral(R"(@t([pf])\((\d+)\))"));
    // Worked out once from the palette factor, as it is the same for each @tf length: those of the
    // colour, swap, default, quick mask and screen mode buttons.
    const double footer = tool_palette_footer_factor(factor);
    QString result;
    // A placeholder is usually longer than its number, "@tp(31)" being seven characters, so the
    // input's length is a good estimate. It is only a hint, and a longer result still fits.
    result.reserve(text.size());
    // Position in the source behind the last match handled. Whatever lies before it is already in
    // the result, copied or replaced.
    qsizetype last = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Copies the stretch between two matches unchanged. In "min-width: @tp(31)px; max-width:
        // @tp(31)px;" the first match covers positions 11 to 17, so 11 characters are copied and
        // last becomes 18. The second match starts at 33, so the 15 characters "px; max-width: "
        // are copied next. The view avoids a temporary string for each stretch.
        result += QStringView(text).mid(last, match.capturedStart() - last);
        bool ok = false;
        // The pattern lets only digits through, so the conversion can fail only on a number too
        // large for an int, such as 99999999999. The base then counts as 0 and the placeholder is
        // still replaced, which keeps the rule readable for the style sheet parser.
        int base = match.capturedView(2).toInt(&ok);
        base = ok ? base : 0;
        // "p" takes the palette factor, and the only other letter the pattern allows, "f", the
        // footer factor. The length comes from the same function that footer_size_rules uses, so
        // both kinds of scaled button follow one way of computing sizes.
        result += QString::number(tool_palette_length(base, match.capturedView(1) == u"p" ? factor : footer));
        // Moves past the closing bracket. Without this the next stretch would repeat the
        // placeholder just replaced.
        last = match.capturedEnd();
    }
    // The rest behind the last match. If nothing matched, last is still 0 and the whole text comes
    // back unchanged.
    result += QStringView(text).mid(last);
    return result;
}

// Writes one rule for each icon size, whatever size is in use, and a button picks its own through
// its layerFooterIconSize property. That is why the function takes no factor. The selectors name
// two properties, so they outrank the layerActionButton rule in kMainRules, which names one. That
// rule still gives these buttons their padding, background and border, and also their size where
// the property is missing or holds some other value.
[[nodiscard]] QString footer_size_rules() {
    QString rules;
    // The sizes are listed by hand. One left out here would get no rule, and its buttons would
    // fall back to the fixed 30 to 38 by 34 pixels of the main rules.
    for (const ToolbarIconSize size :
         {ToolbarIconSize::Smallest, ToolbarIconSize::Small, ToolbarIconSize::Bigger, ToolbarIconSize::Biggest}) {
        // The token becomes the value in the selector and has to equal the text stored in the
        // button's property, since the match is by exact value.
        const QString token = toolbar_icon_size_token(size);
        const double factor = toolbar_icon_size_factor(size);
        // Each arg call replaces the lowest numbered marker still present, so the calls must stay
        // in the order token, minimum width, maximum width, height. A marker that occurs twice is
        // filled in both places: %1 in the selectors for the push button and the tool button, %4
        // as both minimum and maximum height. The height is thereby fixed, while the width may
        // vary between the scaled 30 and 38. The three base lengths are those of the unscaled rule
        // in kMainRules.
        rules += QStringLiteral("QPushButton[layerActionButton=\"true\"][layerFooterIconSize=\"%1\"], "
                                "QToolButton[layerActionButton=\"true\"][layerFooterIconSize=\"%1\"] {\n"
                                "    min-width: %2px;\n    max-width: %3px;\n    min-height: %4px;\n"
                                "    max-height: %4px;\n}\n")
                     .arg(token)
                     .arg(tool_palette_length(30, factor))
                     .arg(tool_palette_length(38, factor))
                     .arg(tool_palette_length(34, factor));
    }
    return rules;
}

}  // namespace

// The factor scales the tool palette's lengths; the theme, the text size and the panel background
// are read from their own global state. Only one result is kept, so switching back and forth
// between two factors rebuilds the text at each switch, while repeated calls with the same values
// cost just the comparison below.
QString main_window_style_sheet(double tool_palette_factor) {
    static QString cached;
    // Tells a filled cache from the starting values. The zeros below could be real ones: a first
    // call at theme generation 0 with factor 0.0 might match them and return the still empty text.
    static bool built = false;
    static int cached_generation = 0;
    static double cached_factor = 0.0;
    static int cached_text_size = 0;
    static int cached_panel_revision = 0;
    // The factor compares exactly; NaN never equals itself and always rebuilds.
    if (built && cached_generation == theme_generation() && cached_factor == tool_palette_factor &&
        cached_text_size == ui_text_size_percent() && cached_panel_revision == theme_panel_background_revision()) {
        // QString shares its data until one side is changed, so this return copies no text, and a
        // caller that edits its string leaves the cached one as it was.
        return cached;
    }
    // The main rules come first because the group box block overrides one of them by its later
    // place. The scroll bar block may follow the canvas bars, whose object names protect them.
    // QLatin1String reads one character per byte, so the blocks have to stay plain ASCII: a UTF-8
    // letter typed into a rule would arrive as two or more wrong characters.
    QString text = QLatin1String(kMainRules) + QLatin1String(kCanvasScrollBars) + QLatin1String(kGroupBoxes) +
                   QLatin1String(kScrollBars);
    // Only the main rules hold such placeholders; the other blocks pass through unchanged. The
    // footer rules are added after this step because their lengths are already numbers, each
    // scaled by its own size's factor and not by the one passed in.
    text = resolve_tool_palette_lengths(text, tool_palette_factor);
    text += footer_size_rules();
    // The main rules already give the window a border of 1px, so the extra rule is needed only for
    // a wider edge. For an edge of 4 it reads "border: 4px solid", has the same selector as the
    // earlier rule and wins by coming later. With an edge of 1 or less, or without the custom
    // chrome, the 1px border stays. The edge width is asked for only when the custom chrome is in
    // use.
    if (MainWindow::use_custom_window_chrome() && frameless_window_edge_width() > 1) {
        // The added rule still carries the @window_border token, so it has to join the text before
        // the theme step below.
        text += QStringLiteral("\nQMainWindow { border: %1px solid @window_border; }\n")
                    .arg(frameless_window_edge_width());
    }
    // Replaces the colour and icon tokens in the whole joined text at once, including those in the
    // border rule. The panel background rules are added behind it and do not go through the
    // replacement, so a token in them would remain as written. Standing last, they win over
    // earlier rules with equally specific selectors.
    cached = apply_theme_tokens(text) + theme_panel_background_stylesheet();
    // Each value that the check at the top compares is stored here with the text it belongs to.
    // One that was compared but not stored would fail to match after its first change and rebuild
    // the sheet on each call.
    cached_generation = theme_generation();
    cached_factor = tool_palette_factor;
    cached_text_size = ui_text_size_percent();
    cached_panel_revision = theme_panel_background_revision();
    // Set once the text and its values are in place, so the check cannot accept a cache that is
    // only partly filled.
    built = true;
    return cached;
}

}  // namespace velmor::ui
