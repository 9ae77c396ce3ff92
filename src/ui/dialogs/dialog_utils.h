#pragma once

// The dialog kit every interface dialog goes through: running dialogs (never
// shown while their main window works unattended), even button rows, the
// themed frameless chrome and remembered positions, message boxes, file
// dialogs with remembered folders, scrub labels, drag-move coalescing,
// curved sliders and slider-and-spin rows, toolbar spin boxes with value
// popups, combo box fitting, menu helpers and a few small widgets.
// GUI thread only.

#include <QCheckBox>
#include <QColor>
#include <QFlags>
#include <QFont>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QRadioButton>
#include <QSize>
#include <QSizeGrip>
#include <QString>
#include <QStringList>
#include <QStyleOptionButton>

#include <exception>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ui/dialogs/measurement_unit.h"

class QAbstractButton;
class QAbstractSpinBox;
class QAction;
class QBoxLayout;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QMouseEvent;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velmor::ui {

// ---- Running dialogs.

// Skipped: a main window above the dialog works unattended. "aiSetupDialog",
// "velmorSplashScreen" and "velmorPreferencesDialog" still run in a visible
// window unless "VELMOR_HEADLESS" is set. Without a main window above, false.
[[nodiscard]] bool unattended_dialog(const QWidget& dialog);
// The dialog's exec() result after evening its buttons, placing it and
// installing scrub labels; 0 at once, untouched, when unattended. A dialog
// deleted while it runs answers 0.
int exec_dialog(QDialog& dialog);
// A line of text (normal echo) asked in an input dialog; nothing unless accepted.
[[nodiscard]] std::optional<QString> request_text_input(QWidget* parent, const QString& object_name,
                                                        const QString& title, const QString& label,
                                                        const QString& text);
// A whole number asked in a spin box "integerInputSpin" over minimum..maximum
// (step below 2 is 1, the value clamped into the range); nothing unless accepted.
[[nodiscard]] std::optional<int> request_integer_input(QWidget* parent, const QString& object_name,
                                                       const QString& title, const QString& label, int value,
                                                       int minimum, int maximum, int step);
// The same, non-modal, waiting in a local event loop; the dialog's result().
int run_non_modal_dialog(QDialog& dialog);
// Ends the innermost running non-modal loop, which rethrows the first
// exception handed to it; false when none runs.
bool unwind_non_modal_dialog_loop(std::exception_ptr exception);
// Waits until the widget's window stopped moving and resizing (at most the
// timeout); whether the window is still alive and visible.
bool wait_for_window_to_settle(QWidget& widget, int timeout_ms);
void close_open_popup_widgets();
[[nodiscard]] constexpr int frameless_window_edge_width() noexcept { return 1; }
// Keeps a dialog's native window above its parent on macOS; parented dialogs
// are transient windows here, so nothing is needed.
void keep_dialog_above_parent_window(QDialog& dialog);

// ---- Button rows and sizes.

void equalize_dialog_button_widths(QDialogButtonBox* box);
void match_ok_cancel_widths(QDialogButtonBox& box);
// Installs the application-wide equalizer, then evens every box below the widget.
void equalize_dialog_button_rows(QWidget& widget);
void ensure_dialog_button_rows_stay_even();
void equalize_button_widths(std::initializer_list<QAbstractButton*> buttons);
void align_form_label_columns(std::initializer_list<QFormLayout*> layouts);

struct FittedProgressTitle {
    QString title;
    int minimum_width = 0;
};
[[nodiscard]] int progress_dialog_title_reserved_width(const QWidget& widget);
[[nodiscard]] int progress_dialog_title_text_width(const QWidget& widget, const QString& title);
[[nodiscard]] int progress_dialog_title_width_cap(const QWidget& widget);
[[nodiscard]] FittedProgressTitle fit_progress_dialog_title(const QWidget& dialog, const QString& title_template,
                                                            const QString& detail);
void set_progress_dialog_title(QDialog& dialog, const QString& title_template, const QString& detail);
void keep_dialog_tall_enough_for_wrapped_text(QDialog& dialog);
// Resizes and, for 1500 ms, puts the size back (at most three times) when the
// window system restores the replaced size; a negative replaced size means
// the size before the call.
void resize_window_and_hold(QWidget& window, const QSize& size, const QSize& replaced_size = QSize(-1, -1));

// ---- Chrome and positions.

enum class DialogChromeCloseMode { Close = 0, ApplyAndClose = 1 };

// Frameless themed frame around the dialog; returns the content layout the
// caller fills. The outer layout is the dialog's top-level layout.
QVBoxLayout* install_dark_dialog_chrome(QDialog& dialog, QVBoxLayout* outer_layout, const QString& title,
                                        DialogChromeCloseMode mode);
[[nodiscard]] QIcon dialog_chrome_close_icon();
void set_dialog_position_memory_id(QDialog& dialog, const QString& id);
void mark_dialog_always_centered(QDialog& dialog);
[[nodiscard]] QPoint keep_dialog_position_on_screen(const QDialog& dialog, QPoint position);
// First placement now and position memory under "dialogPositions/", once per dialog.
void remember_dialog_position(QDialog& dialog);
[[nodiscard]] bool has_remembered_dialog_position(const QDialog& dialog);
void clear_dialog_position(const QDialog& dialog);

// ---- Message boxes.

// The button chosen; NoButton when skipped as unattended. Letter keys answer:
// Y, N, C, S, D, A.
QMessageBox::StandardButton show_warning_message(QWidget* parent, const QString& title, const QString& text,
                                                 QFlags<QMessageBox::StandardButton> buttons,
                                                 QMessageBox::StandardButton default_button,
                                                 const QString& object_name = QString());
void show_information_message(QWidget* parent, const QString& title, const QString& text,
                              const QString& object_name = QString());
void show_critical_message(QWidget* parent, const QString& title, const QString& text,
                           const QString& object_name = QString());

// ---- File dialogs and remembered folders.

enum class FilterNameDetails { Show = 0, Hide = 1 };

// An empty answer for a cancelled or unattended dialog. The selected filter is
// both the start selection and, on acceptance, the user's choice; the folder
// receives the dialog's final folder, also on cancel.
QString get_open_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                           QString* selected_filter = nullptr, const QString& object_name = QString(),
                           FilterNameDetails details = FilterNameDetails::Show, QString* folder = nullptr);
QStringList get_open_file_names(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                                QString* selected_filter = nullptr, const QString& object_name = QString(),
                                FilterNameDetails details = FilterNameDetails::Show, QString* folder = nullptr);
// The extension follows the chosen type; a name so changed is confirmed
// before it replaces an existing file.
QString get_save_file_name(QWidget* parent, const QString& caption, const QString& path, const QString& filter,
                           QString* selected_filter = nullptr, const QString& object_name = QString(),
                           const QList<QString>& recent_paths = {});
QString get_existing_directory(QWidget* parent, const QString& caption, const QString& path,
                               const QString& object_name = QString());

struct NameFilterExtensions {
    QStringList extensions;  // lower case, no duplicates, in order
    bool catch_all = false;
};
[[nodiscard]] NameFilterExtensions name_filter_extensions(const QString& filter);
[[nodiscard]] bool is_catch_all_name_filter(const QString& filter, const QStringList& all_filters);
[[nodiscard]] QString save_name_for_picked_filter(const QString& name, const QString& picked_filter,
                                                  const QList<QString>& all_filters);
void offer_browser_download_for_saved_file(const QString& path);
[[nodiscard]] QString default_file_dialog_directory();
[[nodiscard]] QString last_save_directory();
[[nodiscard]] QString last_open_directory();
[[nodiscard]] QString last_place_directory();
void remember_save_directory_for_path(const QString& path);
void remember_open_directory(const QString& path);
void remember_place_directory_for_path(const QString& path);
[[nodiscard]] QString file_dialog_initial_path(const QString& path, const QString& file_name);

// ---- Names of duplicates.

// The name's stem (without a trailing " copy" or " copy <digits>", ASCII case
// ignored) followed by " copy", else " copy 2", " copy 3" and on: the first
// that `used` does not hold. UTF-8.
[[nodiscard]] std::string next_duplicate_name(const std::string& name, const std::set<std::string>& used);
// The name without a trailing " copy" or " copy <digits>" (ASCII case
// ignored) when something precedes it; names of five bytes or fewer stay whole.
[[nodiscard]] std::string duplicate_name_stem(std::string_view name);

// ---- Scrub labels.

inline constexpr char kScrubHandleInstalledProperty[] = "velmor.scrubHandleInstalled";
inline constexpr char kScrubActiveProperty[] = "velmor.scrubActive";
inline constexpr char kScrubLabelExemptProperty[] = "velmor.scrubLabelExempt";

enum class ScrubMoveCoalescing { Automatic = 0, Always = 1, Never = 2 };

void install_scrub_label(QLabel* label, QAbstractSpinBox* spin);
void install_prefix_scrub(QSpinBox* spin);
void install_scrub_labels_in(QWidget* widget);
void install_scrub_labels_in_layout(QLayout* layout);
[[nodiscard]] bool spin_box_scrub_active(const QAbstractSpinBox* spin);
[[nodiscard]] bool scrub_in_progress();
void select_all_on_focus(QLineEdit& edit);
void select_all_on_focus(QAbstractSpinBox& spin);
void set_scrub_move_coalescing_for_testing(ScrubMoveCoalescing mode);
[[nodiscard]] int scrub_moves_coalesced_for_testing();
// Warp destinations go to the point instead of the pointer; null restores warps.
void set_scrub_warp_destination_for_testing(QPoint* destination);

// ---- Drag-move coalescing.

inline constexpr char kCoalesceDragMovesProperty[] = "velmor.coalesceDragMoves";

void ensure_slider_drag_coalescing();
void coalesce_widget_drag_moves(QWidget& widget);
// True: the move is held and reaches the widget later; the caller skips it.
bool defer_widget_drag_move(QWidget& widget, const QMouseEvent& move);
void flush_widget_drag_move();
void set_slider_drag_coalescing_all_moves_for_testing(bool all_moves);
[[nodiscard]] int slider_drag_moves_coalesced_for_testing();

// ---- Curved sliders, slider-and-spin rows and small spin buttons.

class UnitIntSpinBox;

enum class SliderCurve { Linear = 0, Curved = 1 };

struct SpinPreset {
    QString label;
    int value = 0;
};

// The two buttons step buttons add; children of the layout's parent widget.
struct SpinStepButtons {
    QPushButton* decrease = nullptr;
    QPushButton* increase = nullptr;
    // Decrease enabled above the minimum, increase below the maximum.
    void sync(const QSpinBox& spin) const;
    void sync(const QDoubleSpinBox& spin) const;
};

// The range a curved slider maps its 0..1000 positions onto, kept on the
// slider ("velmor.curvedSliderMinimum", "velmor.curvedSliderMaximum").
struct SliderCurveRange {
    int lo = 0;
    int hi = 0;
    bool valid = false;
};
[[nodiscard]] SliderCurveRange curve_range(const QSlider& slider);

// minimum + t^2 (maximum - minimum) for t = position / 1000, clamped.
[[nodiscard]] double curved_slider_value(int position, double minimum, double maximum);
// The rounded inverse; 0 for an empty range or a value below it, 1000 above it.
[[nodiscard]] int curved_slider_position(double value, double minimum, double maximum);
// The slider becomes curved over the spin box's minimum up to the curve
// maximum (limited to the spin box maximum); the two follow each other and
// every key or page step changes the value, also where the curve is flat.
void bind_curved_slider(QSlider& slider, QSpinBox& spin, int curve_maximum);
void bind_curved_slider(QSlider& slider, QDoubleSpinBox& spin, int curve_maximum);
// A curved slider's whole value, else the slider's own.
[[nodiscard]] int slider_value(const QSlider& slider);
// A curved slider already showing the value stays where it is.
void set_slider_to_value(QSlider& slider, int value);

// No arrow buttons, text right-aligned and centred, at least the
// interface-scaled width and 24 pixels high.
void configure_dialog_spinbox(QSpinBox* spin, int minimum_width);
void configure_dialog_spinbox(QDoubleSpinBox* spin, int minimum_width);
// A slider beside a spin box, added to the form under the label; the spin box is returned.
QSpinBox* add_dialog_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label,
                                     const QString& slider_object_name, const QString& spin_object_name, int minimum,
                                     int maximum, int value, const QString& suffix, int spin_minimum_width,
                                     int spacing = -1, bool step_buttons = false,
                                     int slider_maximum = std::numeric_limits<int>::max(),
                                     SliderCurve curve = SliderCurve::Linear);
QSpinBox* add_dialog_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label, QSlider* slider,
                                     const QString& spin_object_name, int minimum, int maximum, int value,
                                     const QString& suffix, int spin_minimum_width);
UnitIntSpinBox* add_dialog_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label,
                                           const QString& slider_object_name, const QString& spin_object_name,
                                           int minimum, int maximum, int value, SpinUnit unit,
                                           std::function<UnitConversionContext()> context, int spin_minimum_width,
                                           int spacing = -1, bool step_buttons = false,
                                           SliderCurve curve = SliderCurve::Linear);
// The shared builder: a new slider of that name unless an existing one is given.
QSpinBox* add_dialog_slider_spin_row_with(QFormLayout* form, QWidget* parent, const QString& label,
                                          const QString& slider_object_name, QSpinBox* spin, int minimum,
                                          int maximum, int value, int spin_minimum_width, int spacing,
                                          bool step_buttons, int slider_maximum, SliderCurve curve,
                                          QSlider* existing_slider);

// "+" and "-" become drawn glyphs; every button gets 22 x 22.
void configure_compact_symbol_button(QPushButton* button);
// Decrease and increase buttons appended to the layout (which holds the spin
// box), tool tips "Decrease <label>" and "Increase <label>".
SpinStepButtons add_spin_step_buttons(QSpinBox* spin, QBoxLayout* layout, const QString& label);
SpinStepButtons add_spin_step_buttons(QDoubleSpinBox* spin, QBoxLayout* layout, const QString& label);
// The spin box in a row of its own with step buttons (none for other spin box kinds).
QWidget* wrap_spin_with_step_buttons(QAbstractSpinBox* spin, QWidget* parent, const QString& label);

// A chevron button whose menu sets the spin box to a preset value.
QToolButton* make_spin_presets_button(QSpinBox* spin, QWidget* parent, const QString& object_name,
                                      const QString& menu_object_name, const QString& tool_tip,
                                      const std::vector<SpinPreset>& presets);
// A checkable chain-link button.
QToolButton* make_link_toggle_button(QWidget* parent, const QString& object_name, const QString& tool_tip);
// Style templates with theme tokens, for set_themed_style.
[[nodiscard]] QString dialog_spinbox_button_style();
[[nodiscard]] QString spin_presets_button_style();
[[nodiscard]] QString link_toggle_button_style();

// ---- Toolbar spin boxes and numeric popups.

inline constexpr char kToolbarSpinboxStretchProperty[] = "velmor.toolbarSpinboxStretch";
inline constexpr char kToolbarSpinboxWidthSampleProperty[] = "velmor.toolbarSpinboxWidthSample";
inline constexpr char kToolbarSpinboxSliderMaxProperty[] = "velmor.popupSliderMax";
inline constexpr char kToolbarSpinboxSliderCurvedProperty[] = "velmor.popupSliderCurved";
inline constexpr char kNumericPopupInstalledProperty[] = "velmor.numericPopupInstalled";

// No step arrows, right-aligned, as wide as its widest value, Escape puts
// back the value from focus time (or the last finished edit), and a chevron
// at the right edge opens a popup with a slider and quick values. The
// companions are made once; calling again updates the width. Not null.
void configure_toolbar_spinbox(QSpinBox* box, int minimum_width);
void configure_toolbar_spinbox(QDoubleSpinBox* box, int minimum_width);
// The label prefix ("Opacity: ") a narrow row may drop and restore.
void set_toolbar_spinbox_prefix(QSpinBox* box, const QString& prefix);
[[nodiscard]] bool toolbar_spinbox_prefix_dropped(const QSpinBox* box);
void set_toolbar_spinbox_prefix_dropped(QSpinBox* box, bool dropped);
// The measured width with or without the label prefix; 0 for null.
[[nodiscard]] int toolbar_spinbox_width_with_prefix(const QSpinBox* box, bool with_prefix);
// The box has keyboard focus.
[[nodiscard]] bool spin_box_is_being_typed_in(const QAbstractSpinBox* box);
// Sets the value unless the focused box already shows it (for a double box:
// within half a unit of its last decimal).
void set_spin_value_unless_typing(QSpinBox* box, int value);
void set_spin_value_unless_typing(QDoubleSpinBox* box, double value);

// ---- Combo box fitting and popup placement.

inline constexpr char kEntryFitAlsoProperty[] = "velmor.entryFitAlso";
inline constexpr char kEntryFitBoxProperty[] = "velmor.entryFitBox";
inline constexpr char kEntryFitPopupProperty[] = "velmor.entryFitPopup";
inline constexpr char kScrollingListPopupProperty[] = "velmor.scrollingListPopup";

// What the drop-down list needs to show the entry unelided; 0 for an empty text.
[[nodiscard]] int combo_list_entry_width(const QComboBox& box, int row);
// The entry's text advance plus its icon inside the closed box; 0 for an empty text.
[[nodiscard]] int combo_box_entry_width(const QComboBox& box, int row);
// The text room of the box at that width (negative: its present width).
[[nodiscard]] int combo_box_text_room(const QComboBox& box, int width);
// The box stays as wide as its widest entry and each extra text, also when
// its entries, font or style change.
void fit_combo_to_entries(QComboBox& box, const QStringList& extra_texts = {});
// The drop-down list widens itself to its widest entry each time it opens.
void fit_combo_popup_to_entries(QComboBox& box);
// Moves and shrinks an open popup into the available area of the box's screen.
void fit_combo_popup_to_screen(const QComboBox& box, QWidget& popup);
// A scrolling list of at most that many rows, kept on the screen.
void use_scrolling_list_popup(QComboBox& box, int visible_items);
[[nodiscard]] bool uses_scrolling_list_popup(const QComboBox& box);
// An already-sized popup under the anchor, above it when there is no room below.
void position_popup_below(const QWidget& anchor, QWidget& popup);
// The cursor of the widget under the pointer, applied to its window again.
void refresh_cursor_under_pointer();

// ---- Menu helpers.

inline constexpr char kActionDisabledReasonProperty[] = "velmor.disabledReason";
inline constexpr char kMenuIconWasVisibleProperty[] = "velmorIconWasVisibleInMenu";
inline constexpr char kKeepMenuIconProperty[] = "velmorKeepMenuIcon";

// Every entry of the menu and its submenus hides its icon in menus, unless it
// keeps its icon; null does nothing.
void hide_menu_action_icons(QMenu* menu);
[[nodiscard]] bool menu_action_icon_is_kept(const QAction* action);
// Changes nothing: no menu of the program asks to keep an icon yet.
void keep_menu_action_icon(QAction* action);
// Icons drawn 14 pixels from the left edge; replaces the menu's style sheet.
void center_menu_icons(QMenu* menu);
// The menu's own actions show their icons; shared ones only while it is open.
void show_menu_action_icons(QMenu* menu);
// When no direct non-separator entry has an icon or is checkable, the first
// such entry gets a fully transparent 16 x 16 icon, hidden in menus, so the
// menu keeps the icon column of its neighbours; null does nothing.
void reserve_menu_icon_column(QMenu* menu);
// Once per application: a release or double click on a separator keeps the menu open.
void install_menu_separator_click_guard();
// A disabled entry with "velmor.disabledReason" shows that sentence as its tool tip.
void install_disabled_reason_tooltips(QMenu& menu);
// Where the menu's style draws the action's text; 0 when it has none.
[[nodiscard]] int menu_item_text_indent(QMenu& menu, QAction& action);

// ---- Wrapping toggles and small widgets.

// A check box whose label wraps and whose height follows its width.
class WrappingCheckBox : public QCheckBox {
public:
    WrappingCheckBox(const QString& text, QWidget* parent);
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] QStyleOptionButton style_option() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
};

class WrappingRadioButton : public QRadioButton {
public:
    WrappingRadioButton(const QString& text, QWidget* parent);
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] bool hasHeightForWidth() const override;
    [[nodiscard]] QStyleOptionButton style_option() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
};

// A size grip that is always drawn, in the theme's grip ink.
class VisibleSizeGrip : public QSizeGrip {
public:
    explicit VisibleSizeGrip(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Inside a scroll area under the root, combo boxes, spin boxes and sliders
// take the wheel only when focused; once per root, gone with it.
void install_wheel_scroll_guard(QWidget& root);
// Ignored unless the factor is above 0 and finite; never below 1.
void scale_font_size(QFont& font, double factor);
[[nodiscard]] QFont scaled_font(QFont font, double factor);
// Bold or normal, sized by steps, never below 8 pixels or 7 points.
[[nodiscard]] QFont offset_font(QFont font, int steps, bool bold);
// The opaque colour the program draws there, inside one of its own windows.
[[nodiscard]] std::optional<QColor> own_window_color_at_global_position(QPoint global_position);
// The program's own colour, else the screen's (invalid where the platform
// cannot read other windows).
[[nodiscard]] std::optional<QColor> screen_color_at_global_position(QPoint global_position);
void suppress_native_tab_bar_base(QTabWidget& tabs);
// The "Velmor" badge that marks a setting only this program keeps in PSD files.
QLabel* make_velmor_only_badge(QWidget* parent, const QString& tooltip);
// The banner sentence; `what` says what Photoshop does instead.
[[nodiscard]] QString velmor_only_explanation(const QString& what);

}  // namespace velmor::ui
