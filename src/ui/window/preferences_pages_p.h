/*
 * Declares one struct that carries a whole run of the dialog, so that steps defined in several
 * source files can share state without passing it around. Each nested rows struct holds the
 * controls of one group, filled by a building step and read back by an applying step. The fields
 * named at_open sit beside those controls and keep what was captured before the user changed
 * anything. The widget pointers start null, so a step must not use a control before the step that
 * creates it has run.
 */
#pragma once

// One run of the Preferences dialog: the frame, the pages' controls and the
// values they captured at opening, and the apply steps that OK runs in a
// fixed order. Everything lives for one call of MainWindow::show_preferences.
// GUI thread only.

#include <QColor>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "ui/shell/color_preferences.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/themes/preferences_themes_page.h"

// Only pointers to these classes appear below, so their names are enough here; a source file that
// uses a control includes its header.
class QCheckBox;
class QComboBox;
class QDialog;
class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

namespace velmor::ui {

class HotkeyEditorPanel;
class WrappingCheckBox;
class UnitSpinBox;

// The percentage boxes of the Application page: typed "85", "85%" or "85 %"
// are repaired to the clamped value when editing ends.
class GuiScaleSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // Qt calls this when editing ends on text that does not pass as a valid value. It is const and
    // can only rewrite the text it is given; Qt then reads the number from that text.
    void fixup(QString& input) const override;
};

// "100%".
[[nodiscard]] QString gui_scale_text(int percent);

// Ascending, with steps that widen as the scale grows: 5 from 75 to 125, then 25 up to 200, then
// 50 up to 300.
inline constexpr int kGuiScalePresetPercents[] = {67,  75,  80,  85,  90,  95,  100, 105, 110,
                                                  115, 120, 125, 150, 175, 200, 250, 300};

// A wrapping check box with its object name and state.
[[nodiscard]] WrappingCheckBox* preferences_check_box(const QString& text, const char* name, bool checked,
                                                      QWidget* parent);

// The widest a combo box may grow when it elides long entries.
inline constexpr int kPreferencesFieldMaxWidth = 320;

// Holds a reference and a QSettings, so it can be neither copied nor assigned; the steps all work
// on the one object.
struct PreferencesDialogRun {
    PreferencesDialogRun(MainWindow& window, MainWindow::PreferencesPage page, QString search_text);

    // The struct is no QObject and has no tr of its own. Forwarding to MainWindow::tr keeps the
    // texts in that class's translation context; n stays -1 for texts without a plural.
    static QString tr(const char* text, const char* disambiguation = nullptr, int n = -1) {
        return MainWindow::tr(text, disambiguation, n);
    }

    // The frame (main_window_preferences.cpp).
    void run();
    // A scrolled page host appended to the stack and the list; its inner layout.
    QVBoxLayout* add_page(const char* title, const char* id, int* index = nullptr);
    // Takes a host widget made by the caller, where add_page makes its own scrolled one.
    int add_page_host(QWidget* host, const char* title, const char* id);
    [[nodiscard]] static QFrame* make_panel(QWidget* parent, const char* object_name);
    // Margins 12, spacing 14 and 10, growing fields, wrapped rows.
    [[nodiscard]] static QFormLayout* make_form(QFrame* panel);
    void build_hotkeys_page();
    void build_hotkey_editor();
    void build_presets_page();
    void build_themes_page();
    void apply();

    // The Application page (preferences_application_page.cpp).
    void build_application_page();
    void build_interface_rows(QFormLayout* form, QWidget* panel);
    void build_opening_rows(QFormLayout* form, QWidget* panel);
    void build_cmyk_group(QVBoxLayout* layout);
    // The Development group (ui/window/stress/preferences_development_group.cpp).
    void build_development_group(QVBoxLayout* layout);
    void apply_language();
    void apply_updates_and_recovery();
    void apply_cmyk_working_space();
    void apply_opening_choices();
    void apply_sizes();
    void apply_tool_palette();
    void apply_thumbnails_and_vector_preview();

    // Tools, Metadata and Watermarks, Pen (preferences_input_pages.cpp).
    void build_tools_page();
    void build_metadata_page();
    void build_pen_page();
    void apply_metadata();
    void apply_input_members();

    // Units & Grids and Snapping (preferences_canvas_pages.cpp).
    void build_units_page();
    void build_snapping_page();
    // Reading this once and handing the same number to both steps that take spacing_32 keeps the
    // view and the document grid in agreement.
    [[nodiscard]] int grid_spacing_32() const;
    void apply_ruler_unit();
    void apply_view_fields(int spacing_32);
    void apply_document_grid(int spacing_32);

    // Must outlive the run. Declared first, so it is bound before the later members are
    // initialised.
    MainWindow& window;
    MainWindow::PreferencesPage page;
    QString search_text;
    QDialog* dialog = nullptr;
    // One settings object for the whole run. QSettings may hold written values in memory; it
    // writes them out from the event loop, on sync or when it is destroyed.
    QSettings settings;
    QListWidget* list = nullptr;
    QStackedWidget* stack = nullptr;
    // Turns null by itself when the panel is destroyed, unlike the raw pointers around it, so test
    // it before use.
    QPointer<HotkeyEditorPanel> editor;
    QVBoxLayout* hotkeys_layout = nullptr;
    // -1 means that the page has no place in the stack yet, since 0 is a valid index. themes_index
    // follows the same rule.
    int hotkeys_index = -1;
    PreferencesThemesPage themes_page;
    QVBoxLayout* themes_layout = nullptr;
    int themes_index = -1;
    // Empty until a step sets it. Calling an empty std::function throws, so test it first.
    std::function<void()> fit_step;
    bool lazy_building_held_back = true;
    bool wait_cursor_shown = false;
    // Set by the Development group's Run button; started once the dialog has closed.
    std::optional<std::uint32_t> stress_request;

    // update_check may stay null through a whole run, so reading it needs a null test.
    struct InterfaceRows {
        QComboBox* language = nullptr;
        QSpinBox* gui_scale = nullptr;
        QSpinBox* text_size = nullptr;
        QComboBox* icon_size = nullptr;
        QComboBox* flyout = nullptr;
        QCheckBox* shift_switch = nullptr;
        QCheckBox* update_check = nullptr;  // absent when update checks are unavailable
        QComboBox* update_interval = nullptr;
        QCheckBox* whats_new = nullptr;
        QCheckBox* recovery = nullptr;
        QComboBox* recovery_interval = nullptr;
        QCheckBox* keep_thumbnails = nullptr;
        QCheckBox* network_thumbnails = nullptr;
        // Both percentages default to 100, the unscaled size, until the real values are recorded.
        int gui_scale_at_open = 100;
        int text_size_at_open = 100;
        bool whats_new_at_open = true;
    } interface;

    struct OpeningRows {
        QCheckBox* psd_warnings = nullptr;
        QCheckBox* raw_develop = nullptr;
        QCheckBox* pdf_viewer = nullptr;
        QCheckBox* flat_alpha_mask = nullptr;
        QCheckBox* empty_layer = nullptr;
        QCheckBox* missing_fonts = nullptr;
        QCheckBox* english_font_names = nullptr;
        QCheckBox* missing_links = nullptr;
        QCheckBox* zoom_thumbnails = nullptr;
        QCheckBox* vector_preview = nullptr;
        QComboBox* indexed = nullptr;
        QComboBox* affinity_images = nullptr;
        QComboBox* xcf_text = nullptr;
        QComboBox* tiff_pages = nullptr;
        QComboBox* rgb_profile = nullptr;
        QComboBox* pdf_layers = nullptr;
        QCheckBox* pdf_notes = nullptr;
        QComboBox* canvas_drop = nullptr;
        int rgb_profile_at_open = 0;
        // Kept beside the text because the text alone cannot tell a stored choice from a default
        // that reads the same.
        bool canvas_drop_stored = false;
        QString canvas_drop_at_open;
    } opening;

    struct CmykRows {
        QComboBox* profile = nullptr;
        QComboBox* intent = nullptr;
        QCheckBox* black_point = nullptr;
        QCheckBox* open_notice = nullptr;
        // A full copy by value, so it keeps the opening state even after the live settings change.
        CmykWorkingSettings at_open;
        QString remembered_choice;
    } cmyk;

    struct ToolsRows {
        QCheckBox* wheel_zooms = nullptr;
        QComboBox* scroll_device = nullptr;
        QCheckBox* shift_aspect = nullptr;
        QCheckBox* transform_values = nullptr;
        QCheckBox* transform_snap = nullptr;
        QCheckBox* escape_commits = nullptr;
    } tools;

    struct MetadataRows {
        QRadioButton* none = nullptr;
        QRadioButton* basic = nullptr;
        QRadioButton* personal = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* copyright = nullptr;
        QPushButton* suggest = nullptr;
        QLineEdit* email = nullptr;
        QLineEdit* website = nullptr;
        QComboBox* data_mining = nullptr;
        QCheckBox* ask = nullptr;
        QCheckBox* privacy_notice = nullptr;
        QLineEdit* watermark_text = nullptr;
        QLabel* watermark_remaining = nullptr;
        QComboBox* watermark_save = nullptr;
        QCheckBox* watermark_check = nullptr;
        int year = 0;
    } metadata;

    struct PenRows {
        QCheckBox* enabled = nullptr;
        QCheckBox* pressure_size = nullptr;
        QSpinBox* pressure_size_min = nullptr;
        QCheckBox* pressure_opacity = nullptr;
        QSpinBox* pressure_opacity_min = nullptr;
        QCheckBox* eraser_tip = nullptr;
        QComboBox* primary = nullptr;
        QComboBox* secondary = nullptr;
        QCheckBox* tilt_shape = nullptr;
        QSpinBox* tilt_min = nullptr;
    } pen;

    struct CanvasRows {
        QComboBox* ruler_unit = nullptr;
        QCheckBox* rulers = nullptr;
        QCheckBox* grid = nullptr;
        QCheckBox* guides = nullptr;
        QCheckBox* lock_guides = nullptr;
        UnitSpinBox* spacing = nullptr;
        QSpinBox* subdivisions = nullptr;
        QComboBox* style = nullptr;
        QComboBox* pixel_grid_zoom = nullptr;
        // Both colours are held as plain values because no control in this struct stores them. A
        // default QColor is invalid, so each needs a value before it is shown or saved.
        QColor grid_color;
        QColor guide_color;
        QCheckBox* snap = nullptr;
        QCheckBox* snap_guides = nullptr;
        QCheckBox* snap_grid = nullptr;
        QCheckBox* snap_document = nullptr;
        QCheckBox* snap_layers = nullptr;
        QCheckBox* snap_selection = nullptr;
    } canvas;
};

}  // namespace velmor::ui
