#pragma once

// The dialog kit every interface dialog goes through: running dialogs (never
// shown while their main window works unattended), even button rows, the
// themed frameless chrome and remembered positions, message boxes, file
// dialogs with remembered folders, scrub labels and drag-move coalescing.
// GUI thread only.

#include <QFlags>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <set>
#include <string>

class QAbstractButton;
class QAbstractSpinBox;
class QDialog;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QMouseEvent;
class QSpinBox;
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
// No step buttons, text right-aligned and centred, at least the
// interface-scaled width and 24 pixels high.
void configure_dialog_spinbox(QAbstractSpinBox& spin, int width);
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

}  // namespace velmor::ui
