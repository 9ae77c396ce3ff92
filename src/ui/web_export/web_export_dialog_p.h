/*
 * Holds the widgets, results and flags the dialog's code works on, so that the reaction to one
 * control can read and adjust the others. The controls carry the state between calls: a reaction
 * changes fields, then calls settings_changed, and read_settings and current_job are asked afresh
 * whenever the present choice is needed. Decoded results stay in current_result and
 * reduced_results, from which the playback methods feed the panes. Three flags, applying_settings,
 * syncing_delay and zoom_syncing, break the loops that arise when code rather than the user writes
 * a control or a view.
 */
#pragma once

// The state of one run of the Export for Web dialog, shared by its
// construction, its live status and its reactions. Everything runs on the
// GUI thread; results reach it through the engine's callback there.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSize>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "ui/export/save_option_widgets.h"
#include "ui/export/web_export_pane_parts.h"
#include "ui/export/web_export_preview_engine.h"
#include "ui/export/web_export_settings.h"
#include "ui/filters/preview_zoom_controls.h"
#include "ui/web_export/web_export_dialog.h"

namespace velmor::ui {

class ActivitySpinner;
class UnitIntSpinBox;
class WebExportPane;

// One format's animation controls. Every row stays alive and update_format_groups shows just the
// one of the current format, while copy_delay and copy_keep_earlier hold the hidden rows equal to
// it, so a change of format keeps the timing.
struct AnimationRows {
    WebExportFormat format = WebExportFormat::gif;
    QCheckBox* animate_check = nullptr;
    AnimationTimingControls timing;
};

// The controls for a reduced colour table, used once for PNG and once for GIF. The amount only has
// a meaning for the "diffusion" dither, so update_format_groups disables its spin box for other
// choices.
struct PaletteRows {
    QSpinBox* colors_spin = nullptr;
    QComboBox* dither_combo = nullptr;
    UnitIntSpinBox* amount_spin = nullptr;
    PaletteSwatches* swatches = nullptr;
};

[[nodiscard]] QString web_export_text(const char* source);

class WebExportDialogRun {
public:
    WebExportDialogRun(QWidget* parent, std::shared_ptr<const Document> document,
                       const std::optional<WebExportOpening>& opening);
    // The run owns the engine and points at one dialog's widgets, so a copy would drive the same
    // controls with separate flags.
    WebExportDialogRun(const WebExportDialogRun&) = delete;
    WebExportDialogRun& operator=(const WebExportDialogRun&) = delete;
    ~WebExportDialogRun();

    std::optional<WebExportDialogResult> run();

    // Binding between settings and controls.
    [[nodiscard]] WebExportSettings read_settings() const;
    void apply_settings(const WebExportSettings& settings);
    void request_previews();
    void fill_preset_combo();

    // Live status.
    void settings_changed();
    void on_preview_result(const WebExportJob& job, const WebExportResult& result);
    [[nodiscard]] WebExportFormat current_format() const;
    [[nodiscard]] WebExportJob current_job() const;
    // 0 is the split view in the result pane, 1 adds the original beside it, and 3 shows all four
    // panes. With another value the result pane stands alone with the encoded picture.
    [[nodiscard]] int compare_mode() const;
    [[nodiscard]] bool job_pending(const WebExportJob& job) const;
    void update_format_list();
    void update_status();
    struct ReducedPane {
        WebExportPane* pane = nullptr;
        int percent = 0;
        std::optional<WebExportJob> job;
    };
    [[nodiscard]] std::array<ReducedPane, 2> reduced_preview_jobs(const WebExportSettings& settings) const;
    void update_reduced_panes();
    void update_busy_indicator();

    // Playback.
    [[nodiscard]] int frame_delay(int index) const;
    void stop_playback();
    void show_frame(int index);
    void set_playing(bool playing);
    void playback_step();
    void play_clicked();
    void step_frame(int direction);
    void sync_reduced_frame(WebExportPane* pane);

    // Presets.
    [[nodiscard]] std::optional<WebExportPreset> find_preset(const QString& key) const;
    // Works on its own copy, so the stored preset keeps the values this document can't use.
    [[nodiscard]] WebExportPreset normalised(WebExportPreset preset) const;
    void refresh_presets();
    void choose_preset(int index);
    void save_preset();
    void delete_preset();

    // Size.
    void set_size_fields(int width, int height, double scale);
    void width_changed();
    void height_changed();
    void scale_changed();
    void link_toggled(bool checked);
    void resample_changed();
    void apply_resample_mode();

    // Groups, layout, zoom.
    void update_format_groups();
    void update_compare_layout();
    void pane_zoom_changed(WebExportPane* pane);
    void update_zoom_readout();
    void fit_controls_column();

    void reset();
    void save();

private:
    void build_controls_column(QHBoxLayout* row);
    void build_preview_column(QHBoxLayout* row);
    void build_button_row(QVBoxLayout* content);
    void wire();
    void style_and_size();
    QSpinBox* add_quality_row(QFormLayout* form, QWidget* parent, const QString& slider, const QString& spin,
                              int minimum, int maximum, int value, const QString& presets);
    void add_quality_presets(QSpinBox* spin, const QString& name);
    void add_slow_format_note(QFormLayout* form, QGroupBox* group);
    PaletteRows add_palette_rows(QFormLayout* form, QWidget* parent, const QString& prefix, int colors,
                                 bool diffusion, int amount);
    QCheckBox* add_animation_row(QGroupBox* group, QVBoxLayout* layout, WebExportFormat format,
                                 const QString& check_name, AnimationTimingKind kind, const QString& prefix,
                                 int loop_count);
    [[nodiscard]] int document_loop_count(const char* key) const;
    UnitIntSpinBox* make_size_spin(const QString& name, int pixels, QWidget* parent);
    QPushButton* add_compare_button(QHBoxLayout* layout, const QString& text, const QString& name, int mode);
    // The source row must be an element of animation_rows itself and not a copy, because the loop
    // leaves it out by comparing addresses.
    void copy_delay(const AnimationRows& from);
    void copy_keep_earlier(const AnimationRows& from);
    [[nodiscard]] const AnimationRows* animation_row(WebExportFormat format) const;
    [[nodiscard]] QString size_text(std::uint64_t bytes) const;
    void accept_dialog();

public:
    std::shared_ptr<const Document> document;
    // Turns null when the dialog is destroyed, so code that returns from a nested prompt can test
    // it before touching a widget.
    QPointer<QDialog> dialog;
    WebExportSettings base_settings;
    // In pixels, the base for the percentage and for both linked sides. The size reactions raise
    // each side to at least 1 before they divide by it or multiply it.
    QSize document_size;
    // When false, presets lose their animate flags in normalised and the animation group stays
    // hidden for each format.
    bool can_animate = false;
    bool needs_srgb_conversion = false;
    // While this is set the size and resample reactions return at once, so half-applied settings
    // aren't recalculated from fields that still hold old values.
    bool applying_settings = false;
    // Guards the copying of both the delay and the keep-earlier choice between the animation rows,
    // in spite of its name.
    bool syncing_delay = false;
    // Set while one pane's view is handed to the others, whose own change reports must not start
    // another round.
    bool zoom_syncing = false;
    // Save was pressed before the encoded file was ready, and the accept is still owed.
    bool save_pending = false;
    std::set<WebExportFormat> visited_formats;
    std::map<QString, QString> encode_errors;
    std::map<WebExportFormat, QString> last_size_texts;
    // References and pointers to elements are handed around, so the vector must not grow or be
    // reordered while one is in use.
    std::vector<AnimationRows> animation_rows;
    std::unique_ptr<WebExportPreviewEngine> engine;
    QTimer* refresh_timer = nullptr;
    QTimer* playback_timer = nullptr;
    // The wish to play, not the state of the timer. It outlives stop_playback, and set_playing
    // starts the timer only when the result has more than one frame.
    bool playing = true;
    // show_frame clamps it to the current result. stop_playback leaves it alone, so with no result
    // it may still hold an old position.
    int frame_index = 0;
    std::optional<WebExportResult> current_result;
    QString current_result_key;
    // Slot 0 belongs to half_pane and slot 1 to quarter_pane; sync_reduced_frame relies on this
    // order.
    std::array<std::optional<WebExportResult>, 2> reduced_results;
    // While true, fit_controls_column also sets the dialog's size; afterwards it only adjusts the
    // column.
    bool first_show = true;
    // A built-in preset is looked up by its position here, so the key "b:2" means the third entry
    // and reordering changes what a key refers to.
    std::vector<WebExportPreset> builtin_presets;
    std::vector<WebExportPreset> user_presets;
    // "b:" plus an index or "u:" plus a name. It only breaks ties when several presets match the
    // settings, and is empty after a preset has been deleted.
    QString chosen_preset_key;

    // Widgets, owned by the dialog.
    QScrollArea* controls_scroll = nullptr;
    QWidget* controls = nullptr;
    QHBoxLayout* preset_row = nullptr;
    QComboBox* preset_combo = nullptr;
    QPushButton* preset_save_button = nullptr;
    QPushButton* preset_delete_button = nullptr;
    QTreeWidget* format_list = nullptr;
    QGroupBox* jpeg_group = nullptr;
    QGroupBox* webp_group = nullptr;
    QGroupBox* avif_group = nullptr;
    QGroupBox* jxl_group = nullptr;
    QGroupBox* png_group = nullptr;
    QGroupBox* gif_group = nullptr;
    QSpinBox* jpeg_quality = nullptr;
    QCheckBox* jpeg_progressive = nullptr;
    QCheckBox* jpeg_optimize = nullptr;
    QSpinBox* webp_quality = nullptr;
    QCheckBox* webp_lossless = nullptr;
    QSpinBox* avif_quality = nullptr;
    QSpinBox* avif_speed = nullptr;
    QCheckBox* avif_lossless = nullptr;
    QSpinBox* jxl_quality = nullptr;
    QSpinBox* jxl_effort = nullptr;
    QCheckBox* jxl_lossless = nullptr;
    QComboBox* png_colors = nullptr;
    QLabel* png_note = nullptr;
    QWidget* png_palette_box = nullptr;
    QLabel* png_animation_note = nullptr;
    PaletteRows png_palette;
    PaletteRows gif_palette;
    QGroupBox* animation_group = nullptr;
    QCheckBox* webp_animate = nullptr;
    QCheckBox* jxl_animate = nullptr;
    QCheckBox* png_animate = nullptr;
    QCheckBox* gif_animate = nullptr;
    QGroupBox* transparency_group = nullptr;
    TransparencyChoiceWidgets transparency;
    QToolButton* jpeg_background_info = nullptr;
    QLabel* transparency_cut_note = nullptr;
    std::function<void()> on_transparency_changed;
    UnitIntSpinBox* width_spin = nullptr;
    UnitIntSpinBox* height_spin = nullptr;
    QToolButton* link_button = nullptr;
    // Its range, step and decimals depend on the resample choice; apply_resample_mode sets them
    // and must run before a value that only the new range admits is written.
    QDoubleSpinBox* scale_spin = nullptr;
    QComboBox* resample_combo = nullptr;
    QCheckBox* trim_check = nullptr;
    QComboBox* metadata_combo = nullptr;
    QCheckBox* thumbnail_check = nullptr;
    QCheckBox* convert_to_srgb_check = nullptr;
    std::vector<QFormLayout*> aligned_forms;

    QGridLayout* pane_grid = nullptr;
    WebExportPane* original_pane = nullptr;
    WebExportPane* result_pane = nullptr;
    WebExportPane* half_pane = nullptr;
    WebExportPane* quarter_pane = nullptr;
    QButtonGroup* compare_group = nullptr;
    PreviewZoomControls zoom_controls;
    QWidget* playback_controls = nullptr;
    QPushButton* play_button = nullptr;
    QPushButton* previous_frame_button = nullptr;
    QPushButton* next_frame_button = nullptr;
    QLabel* frame_label = nullptr;
    QCheckBox* loop_check = nullptr;
    ActivitySpinner* busy_spinner = nullptr;
    QLabel* info_label = nullptr;
    QCheckBox* reveal_check = nullptr;
    QPushButton* reset_button = nullptr;
    QPushButton* save_button = nullptr;
    QPushButton* cancel_button = nullptr;
};

}  // namespace velmor::ui
