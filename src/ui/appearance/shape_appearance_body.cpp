// The shape appearance editor body: its shared state, the edit path every
// control change goes through, the frame (page, columns, summary, sizing),
// the Fill section with its gradient and pattern rows, and, when several
// layers are edited, the mixed marks and the paint applicability notes.

#include "ui/appearance/shape_appearance_body.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/model/pattern_store.h"
#include "core/vector/live_polygon_limits.h"
#include "ui/appearance/appearance_mixed.h"
#include "ui/appearance/shape_appearance_kit.h"
#include "ui/appearance/shape_geometry.h"
#include "ui/appearance/stroke_preset_descriptions.h"
#include "ui/appearance/stroke_style_presets.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/filters/angle_dial.h"
#include "ui/presets/custom_shape_combo.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/presets/custom_shape_picker.h"
#include "ui/presets/gradient_library.h"
#include "ui/presets/gradient_manager_dialog.h"
#include "ui/presets/pattern_library.h"
#include "ui/shell/localization.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

using Settings = ShapeAppearanceSettings;
using Keys = std::vector<std::string>;
using Hook = std::shared_ptr<std::function<void()>>;

// Looks the text up in the "QObject" translation context. A translation is found by context plus
// source text, so the same words moved to another context lose their entry; window_tr and
// window_text further down read the main window's context instead.
[[nodiscard]] QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

[[nodiscard]] QColor qcolor(RgbColor color) { return {color.r, color.g, color.b}; }

// Alpha is dropped and the channels are taken as 0 to 255, the range QColor reports them in, so
// the narrowing casts lose nothing. The colour picker's preview compares colours through this,
// which makes two colours equal when their 8-bit channels are.
[[nodiscard]] RgbColor rgb(const QColor& color) {
    return {static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
            static_cast<std::uint8_t>(color.blue())};
}

// The values being edited, plus what Settings has no place for: the dash list and the two
// gradients behind the "Custom" entries. It is held by shared pointer because the recorder, the
// density note and the record returned to the host refer to it independently of the Editor.
struct DialogState {
    Settings settings;
    // The dash list behind the "Custom" entry. Picking another entry leaves it alone, so coming
    // back restores it; sync_stroke_style_combo overwrites it with the stroke's dashes when they
    // match no preset, and Reset empties it.
    std::vector<double> custom_dashes;
    // Set while the user has chosen Custom. It holds the combo on that entry even when the typed
    // dashes equal those of a preset, which would otherwise be selected by the match after the
    // next edit.
    bool custom_dash_selected = false;
    // The last fill gradient that matched no library entry. The preset combo's "Custom" item
    // stands for it, and gradient_preset_chosen copies it back into the paint when that item is
    // picked again.
    GradientDefinition custom_fill_gradient;
    GradientDefinition custom_stroke_gradient;
};

// Every change handler hands its keys here: the edits are recorded (with a
// context), published in the working settings, the hooks run and the host
// hears the settings.
struct AppearanceEditRecorder {
    // Points into DialogState::settings and shares ownership of the whole state, so a write
    // through Editor::working() is seen here at once and a copy of the recorder keeps the values
    // alive.
    std::shared_ptr<Settings> working;
    // The working settings as of the last record. A record without keys finds what changed by
    // comparing against it, so code that replaces the working settings in bulk must also decide
    // what this holds.
    std::shared_ptr<Settings> baseline;
    // The list that grows while the editor is open. What the settings carry is a const copy of it,
    // so later appends don't alter a list the host has already been given.
    std::shared_ptr<AppearanceEdits<Settings>> edits;
    std::shared_ptr<const ShapeAppearanceProperties> properties;
    std::shared_ptr<const AppearanceDialogContext<Settings>> context;  // null: nothing recorded
    std::function<void(const Settings&)> on_change;
    // The hooks start as empty functions behind shared pointers and are filled in once their
    // sections exist. Copies of the recorder share these pointers, so the copy inside the returned
    // record runs the same hooks, including one assigned after the copy was made.
    Hook mixed_refresh = std::make_shared<std::function<void()>>();
    Hook stroke_style_sync = std::make_shared<std::function<void()>>();
    Hook density_note_refresh = std::make_shared<std::function<void()>>();

    // The common end of every edit: append to the list, publish a copy, move the baseline, run the
    // hooks, tell the host. The caller has already written the value into the working settings.
    // With keys, those properties are captured whether or not they differ; with none, whatever
    // differs from the baseline is. `already_recorded` is for callers that appended their own edit
    // and need only the rest. Without a context nothing is listed, yet the hooks and the host
    // still run.
    void record(const Keys& keys, bool already_recorded = false) const {
        if (context) {
            if (!already_recorded) {
                // Each edit on its own, so a repeat of the last key replaces it.
                for (const AppearanceProperty<Settings>& property : *properties) {
                    // Named keys are not compared with the baseline. That lets the user confirm a
                    // value that is already shown, such as a feather of 2.0 while the layers
                    // differ, and still have it recorded for them. A key that matches no property
                    // records nothing.
                    const bool wanted = keys.empty() ? !property.equal(*baseline, *working)
                                                     : std::find(keys.begin(), keys.end(), property.key) != keys.end();
                    if (wanted) {
                        edits->append(property.capture(*working));
                    }
                }
            }
            // A fresh copy is made for each record, so a receiver that holds on to earlier
            // settings keeps the edit list belonging to them.
            working->edits = std::make_shared<const AppearanceEdits<Settings>>(*edits);
        }
        *baseline = *working;
        // The hooks run after the baseline has moved and before the host is told, so the marks,
        // the dash combo and the density note already agree with the settings when the host
        // reacts. A hook must not record: that would come back here without end.
        for (const Hook& hook : {mixed_refresh, stroke_style_sync, density_note_refresh}) {
            if (*hook) {
                (*hook)();
            }
        }
        // The host gets a reference to the live settings, valid as the current values; it must
        // copy what it wants to keep.
        if (on_change) {
            on_change(*working);
        }
    }
};

// The two swatch strips, refreshed as a pair so that a colour picked for the fill also appears
// among the stroke's recent colours. Either may be null.
struct ColorStrips {
    QPointer<ColorSwatchStrip> fill;
    QPointer<ColorSwatchStrip> stroke;
};

// Which gradient shows its handles on the canvas, as one state for two check boxes.
// sync_handle_boxes derives both ticks from it, so at most one of them is ticked.
struct GradientHandleBoxes {
    bool shown = false;
    // Matters while both paints could show handles. If the fill isn't a gradient, a ready stroke
    // gradient gets the tick whatever this says.
    bool on_stroke = false;
    // Tells the host the new state, shown first and on-stroke second. It is called from the two
    // check boxes' own handlers, not when a change of paint kind moves the tick.
    std::function<void(bool, bool)> changed;
};

using Bindings = std::vector<std::pair<QPointer<QWidget>, Keys>>;

// One paint's gradient and pattern controls; the fill's now, the stroke's
// content paint takes the same builders.
struct PaintRows {
    // Filled by build_paint_rows. The pointers are guarded because modal child dialogs run their
    // own event loop, in which the window and its controls can go away; code that runs after such
    // a dialog must look again.
    QPointer<QComboBox> gradient;
    QPointer<QPushButton> manage;
    // Holds the rows below the preset combo, so the outer form hides them with a single
    // setRowVisible call.
    QPointer<QWidget> gradient_block;
    QPointer<QComboBox> gradient_type;
    QPointer<QSpinBox> gradient_angle;
    QPointer<QSpinBox> gradient_scale;
    QPointer<QCheckBox> gradient_reverse;
    // Null when the host offers no canvas handles; the code that syncs and connects it tests for
    // that.
    QPointer<QCheckBox> handles;
    QPointer<QComboBox> pattern;
    QPointer<QWidget> pattern_block;
    QPointer<QSpinBox> pattern_scale;
    QPointer<QDoubleSpinBox> pattern_angle;
    QPointer<QDoubleSpinBox> offset_x;
    QPointer<QDoubleSpinBox> offset_y;
    QPointer<QCheckBox> pattern_align;
};

// Declared early because Editor keeps a shared pointer to it, for which an incomplete type is
// enough. The definition stands with the Edge section that uses it.
struct DensityNote;

// Everything the builders, handlers and refreshers share. Builders fill in the pointers, handlers
// write through working() and then call the recorder, and refreshers go the other way with signals
// blocked. Sections that were not built leave their pointers null, so the refreshers and row rules
// test before use.
struct Editor {
    std::shared_ptr<DialogState> state;
    AppearanceEditRecorder recorder;
    // The selected layers' settings without the edits made here. Mixed marks come from applying
    // the edit list to these, so they must not be updated when an edit is made, or it would count
    // twice.
    std::shared_ptr<std::vector<Settings>> targets = std::make_shared<std::vector<Settings>>();
    // What Reset returns to. Geometry in it is ignored: reset_to_defaults puts the layer's own
    // back.
    Settings defaults;
    RgbColor foreground{0, 0, 0};
    RgbColor background{255, 255, 255};
    // The gradient and pattern libraries and the pattern store are borrowed and may be null; the
    // combos are then filled from whatever is there. The host must keep them alive as long as the
    // editor.
    GradientLibrary* gradients = nullptr;
    PatternLibrary* patterns = nullptr;
    const PatternStore* store = nullptr;
    DocumentFieldUnits units;
    // The host's wrapper for modal child dialogs. It receives the job to run; when it is empty,
    // the job is run directly.
    std::function<void(const std::function<bool()>&)> run_child_dialog;
    // True for a selection of two or more layers. Geometry that belongs to a single layer is then
    // disabled, and line and polygon changes go through a section's own copy instead of the
    // working shape.
    bool multi = false;
    // True when the working settings and every layer in the context are fill layers. The Fill
    // group is then the only section shown, though the others are still built.
    bool fill_layer_mode = false;
    QPointer<QWidget> body;
    QPointer<QDialog> window;
    QPointer<QScrollArea> scroll;
    QPointer<QWidget> page;
    // Layouts and the spacers below are raw pointers: they belong to the widgets whose layouts
    // hold them and are usable only while those widgets live.
    QVBoxLayout* main_layout = nullptr;
    // Maps a control to the widget that stands in the form for it, such as the wrapper around a
    // spin box and its step buttons. Form rows are shown, hidden and enabled by that outer widget;
    // see row().
    std::map<const QWidget*, QPointer<QWidget>> row_of;
    std::shared_ptr<ColorStrips> strips = std::make_shared<ColorStrips>();
    std::shared_ptr<GradientHandleBoxes> handles = std::make_shared<GradientHandleBoxes>();
    // Null until bind_by_name runs, which happens only with a context. The mixed refresh walks it
    // without a test and is therefore installed after that call.
    std::shared_ptr<Bindings> bindings;

    QPointer<QGroupBox> fill_group;
    QFormLayout* fill_form = nullptr;
    QPointer<QComboBox> fill_kind;
    QPointer<QPushButton> fill_color_button;
    PaintRows fill;
    QPointer<QLabel> fill_applicability;
    // Geometry and Radius, when present.
    std::function<const CustomShapeLibrary*()> shape_library;
    // Opens the custom shape manager on the parent widget it is given. It may be empty, in which
    // case the picker's manage action just refills the combo.
    std::function<void(QWidget*)> open_shape_manager;
    // The label grids of Geometry and Radius, collected so their label columns can be aligned with
    // those of the form sections once every section exists.
    std::vector<QGridLayout*> section_grids;
    // Length fields that take part in the shared unit choice. It is read once, after the sections
    // are built, so a field added later would not be linked.
    std::vector<UnitSpinBox*> length_spins;
    QPointer<QGroupBox> geometry_group;
    QPointer<QGroupBox> radius_group;
    QPointer<QGroupBox> edge_group;
    // The line the Geometry weight row and the Arrowheads section share.
    std::shared_ptr<LiveShapeParams> line_params;
    // Label forms of the optional left sections, in the order they were built; they sit between
    // Fill and Edge when the label columns are aligned.
    std::vector<QFormLayout*> left_forms;
    QFormLayout* edge_form = nullptr;
    std::shared_ptr<DensityNote> density_note;
    // The Stroke section's.
    QPointer<QGroupBox> stroke_group;
    QFormLayout* stroke_form = nullptr;
    QPointer<QWidget> right_column;
    QPointer<UnitSpinBox> stroke_width;
    QPointer<QSpinBox> stroke_opacity;
    QPointer<QComboBox> stroke_paint;
    QPointer<QComboBox> stroke_align;
    QPointer<QComboBox> stroke_cap;
    QPointer<QComboBox> stroke_join;
    QPointer<QLabel> inside_hint;
    // Takes up the room of the inside-line hint while that is hidden, so the column keeps its
    // height. It is created with the hint and then handed to the right column's layout.
    QSpacerItem* hint_spacer = nullptr;
    QPointer<QComboBox> dash_combo;
    QPointer<QPushButton> preset_delete;
    QPointer<QLineEdit> dash_edit;
    QPointer<QDoubleSpinBox> dash_offset;
    // The presets as loaded from storage. A combo entry refers to one by its index plus 1000, so
    // the combo must be refilled after this list is changed.
    std::shared_ptr<std::vector<StrokeStylePreset>> user_presets = std::make_shared<std::vector<StrokeStylePreset>>();
    QPointer<QPushButton> stroke_color_button;
    PaintRows stroke;
    QPointer<QLabel> stroke_applicability;

    // Lets the fill and the stroke's content paint go through the same code. The reference points
    // into the working settings and sees later writes to them.
    [[nodiscard]] VectorFill& paint(bool for_stroke) const {
        return for_stroke ? working().stroke.paint : working().fill;
    }
    [[nodiscard]] PaintRows& rows(bool for_stroke) { return for_stroke ? stroke : fill; }
    // The "Custom" gradient of that paint. It lives in the state and not in the settings, so it is
    // not recorded, sent to the host or undone when a colour pick is cancelled.
    [[nodiscard]] GradientDefinition& kept_gradient(bool for_stroke) const {
        return for_stroke ? state->custom_stroke_gradient : state->custom_fill_gradient;
    }

    // Const on the Editor but mutable in what it returns: the settings sit behind a shared
    // pointer. Refreshers that take a const Editor could write here, and by convention do not.
    [[nodiscard]] Settings& working() const { return state->settings; }
    [[nodiscard]] bool records() const { return recorder.context != nullptr; }
    // The field itself when no wrapper was registered, or when the wrapper is gone, so callers can
    // pass a plain combo and a wrapped spin box alike.
    [[nodiscard]] QWidget* row(QWidget* field) const {
        const auto found = row_of.find(field);
        return found != row_of.end() && found->second != nullptr ? found->second.data() : field;
    }
    [[nodiscard]] QWidget* dialog_parent() const {
        return window != nullptr ? static_cast<QWidget*>(window.data()) : body.data();
    }
    [[nodiscard]] GradientPreviewColors preview_colors() const { return {foreground, background}; }
};

using EditorPtr = std::shared_ptr<Editor>;

// Declared ahead because growing the window needs it while its definition belongs with the frame
// code at the end.
[[nodiscard]] QSize preferred_body_size(const Editor& editor, const QScreen* screen, int reserved);

// Called after a change that can show more rows, such as a switch from a solid fill to a gradient.
// The window is only made larger, so going back to solid leaves it as it is. The lambda borrows
// the editor by reference, which holds because it is used within this call.
void grow_editor_window(const Editor& editor) {
    if (editor.body != nullptr && editor.window != nullptr) {
        grow_appearance_window(*editor.body, *editor.window, [&editor](const QScreen* screen, int reserved) {
            return preferred_body_size(editor, screen, reserved);
        });
    }
}

// Item data of role `role` as UTF-8.
[[nodiscard]] std::string combo_data_text(const QComboBox& combo, int role) {
    return combo.currentData(role).toString().toStdString();
}

[[nodiscard]] std::string combo_name_data(const QComboBox& combo) { return combo_data_text(combo, Qt::UserRole + 1); }

// Selects by item data without running the change handler, which is what a refresh from the
// settings needs: an unblocked change would be recorded as an edit. A value no item carries falls
// back to the first item, since findData gives -1 and the max lifts it to 0.
void select_data(QComboBox* combo, int value) {
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(std::max(0, combo->findData(value)));
}

// Sets a spin box from the settings without recording an edit. Blocking its signals also cuts off
// the dial and slider attached to it, so these are brought up to date by hand once the blocker is
// gone.
template <typename Spin, typename Value>
void set_quietly(Spin* spin, Value value) {
    if (spin == nullptr) {
        return;
    }
    {
        const QSignalBlocker blocker(spin);
        spin->setValue(value);
    }
    sync_angle_dial(spin);
    sync_row_slider(spin);
}

void set_checked_quietly(QCheckBox* check, bool on) {
    if (check != nullptr) {
        const QSignalBlocker blocker(check);
        check->setChecked(on);
    }
}

// A scale factor as whole percent within the field's range: 1.234 becomes 123, and 0.05 with a low
// of 10 becomes 10. The clamp affects what is shown; the setting itself stays 0.05 until the field
// is edited.
[[nodiscard]] int percent_of(double scale, int low, int high) {
    return std::clamp(static_cast<int>(std::lround(scale * 100.0)), low, high);
}

// The gradient for a paint that has none and no preset to take: foreground at 0 to background at
// 1, fully opaque at both ends, with the midpoints halfway.
[[nodiscard]] GradientDefinition default_gradient(RgbColor foreground, RgbColor background) {
    GradientDefinition definition;
    definition.color_stops = {GradientColorStop{0.0f, foreground, 0.5f, GradientColorStopKind::color, 0.0f},
                              GradientColorStop{1.0f, background, 0.5f, GradientColorStopKind::color, 0.0f}};
    definition.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    return definition;
}

// --- Gradient and pattern rows ---

void populate_gradient_preset_combo(const Editor& editor, QComboBox& combo) {
    combo.setIconSize(QSize(64, 16));
    use_scrolling_list_popup(combo, 14);
    if (editor.gradients == nullptr) {
        return;
    }
    // The library's thumbnails were drawn with its own preview colours. If the editor's foreground
    // or background differ, entries whose stops follow those colours are drawn again; the rest
    // keep their stored picture, which spares drawing the whole list.
    const bool recolour = editor.gradients->preview_colors() != editor.preview_colors();
    for (const GradientLibraryEntry& entry : editor.gradients->entries()) {
        const QPixmap thumbnail = recolour && gradient_has_dynamic_stops(entry.definition)
                                      ? gradient_thumbnail(entry.definition, 112, 28, editor.preview_colors())
                                      : entry.thumbnail;
        combo.addItem(QIcon(thumbnail), entry.name, entry.id);
    }
}

// Whether item 0 is the "Custom" gradient. It is the one inserted with an empty id, while library
// entries carry theirs, and the isValid test tells an empty id from an item without data. It has
// to stay at index 0, where the callers update its icon and select it.
[[nodiscard]] bool has_custom_entry(const QComboBox& combo) {
    return combo.count() > 0 && combo.itemData(0).isValid() && combo.itemData(0).toString().isEmpty();
}

// Points the combo at the library entry that matches the definition, or else at "Custom", which is
// inserted at the top on first need and keeps a copy of the definition. An existing "Custom" entry
// stays in the list when a preset matches, so the user can return to it.
void select_gradient_preset_entry(const Editor& editor, QComboBox* combo, const GradientDefinition& definition,
                                  GradientDefinition& kept_custom) {
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    if (editor.gradients != nullptr) {
        // The preview colours take part in the match because a preset that follows foreground and
        // background is stored in the paint with those colours filled in.
        const QString id = matching_gradient_library_entry(*editor.gradients, definition, editor.preview_colors());
        const int found = id.isEmpty() ? -1 : combo->findData(id);
        if (found >= 0) {
            combo->setCurrentIndex(found);
            return;
        }
    }
    const bool custom = has_custom_entry(*combo);
    // A definition with no colour stops and the plain solid form is a paint that never had a
    // gradient; it must not become "Custom" or replace the gradient kept there.
    if (!definition.color_stops.empty() || definition.form != GradientForm::solid) {
        kept_custom = definition;
        const QIcon icon(gradient_thumbnail(definition, 112, 28, editor.preview_colors()));
        if (custom) {
            combo->setItemIcon(0, icon);
        } else {
            combo->insertItem(0, icon, tr("Custom"), QString());
        }
        combo->setCurrentIndex(0);
        return;
    }
    // With nothing to match, the first preset is selected: index 1 when "Custom" takes index 0 and
    // something follows it, otherwise 0. A paint later turned into a gradient takes its definition
    // from this entry.
    combo->setCurrentIndex(custom && combo->count() > 1 ? 1 : 0);
}

// Lists the document's own patterns first, then those library patterns whose id is not there yet.
// With the same id in both places, the document's entry is the one shown. Each item has its id as
// the data and its name one role higher.
void populate_pattern_combo(const Editor& editor, QComboBox& combo) {
    combo.setIconSize(QSize(24, 24));
    use_scrolling_list_popup(combo, 14);
    if (editor.store != nullptr) {
        for (const PatternResource& resource : editor.store->patterns) {
            QString text = document_pattern_display_name(resource);
            if (text.isEmpty()) {
                text = tr("Embedded pattern");
            }
            // The stored name goes into the settings as it is. When the resource has none, the
            // visible text is used, stripped of the direction isolates that are meant for display.
            const QString name =
                resource.name.empty() ? without_direction_isolates(text) : QString::fromStdString(resource.name);
            combo.addItem(QIcon(pattern_thumbnail(resource.pixels, combo.iconSize().width())), text,
                          QString::fromStdString(resource.id));
            combo.setItemData(combo.count() - 1, name, Qt::UserRole + 1);
        }
    }
    if (editor.patterns != nullptr) {
        for (const PatternLibraryEntry& entry : editor.patterns->entries()) {
            if (combo.findData(entry.pattern_id) >= 0) {
                continue;
            }
            combo.addItem(QIcon(entry.thumbnail), entry.name, entry.pattern_id);
            combo.setItemData(combo.count() - 1, entry.name, Qt::UserRole + 1);
        }
    }
}

// An indented group of rows kept in one widget, so that the outer form can show or hide them
// together. It copies the outer form's spacing and growth policy to make its rows look like part
// of it, and returns both the widget and the form inside.
std::pair<QWidget*, QFormLayout*> add_paint_block(QFormLayout* form, QWidget* parent, const QString& name) {
    auto* block = new QWidget(parent);
    block->setObjectName(name);
    auto* inner = new QFormLayout(block);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setHorizontalSpacing(form->horizontalSpacing());
    inner->setVerticalSpacing(form->verticalSpacing());
    inner->setFieldGrowthPolicy(form->fieldGrowthPolicy());
    form->addRow(QString(), block);
    return {block, inner};
}

// Builds a row of dial, optional slider, spin box and step buttons, all for one value. The wrapper
// is registered for the spin box, so hiding or enabling the row through Editor::row covers the
// dial too.
template <typename Spin>
void add_angle_row(Editor& editor, QFormLayout* form, const QString& label, Spin* spin) {
    QWidget* parent = form->parentWidget();
    QWidget* wrapper = wrap_spin_with_step_buttons(spin, parent, label);
    editor.row_of[spin] = wrapper;
    auto* dial = new AngleDial(AngleDial::Mode::angle, wrapper);
    dial->setObjectName(angle_dial_object_name(spin->objectName()));
    // Relies on wrap_spin_with_step_buttons giving the wrapper a QHBoxLayout; the cast is
    // unchecked.
    auto* layout = static_cast<QHBoxLayout*>(wrapper->layout());
    layout->insertWidget(0, dial);
    // Adds what the layout's own spacing lacks to make 8 between the dial and what follows: with a
    // spacing of 4, another 4.
    layout->insertSpacing(1, 8 - layout->spacing());
    auto* caption = new QLabel(label, parent);
    caption->setBuddy(wrapper);
    // The caption is as tall as the dial, so its text lines up with the middle of a row that is
    // higher than the others.
    caption->setMinimumHeight(dial->sizeHint().height());
    form->addRow(caption, wrapper);
    bind_angle_dial(dial, spin);
    QSlider* slider = add_row_slider(wrapper, spin);
    // The tab order follows what is seen from left to right: dial, slider, spin box, step buttons.
    // The slider is skipped when add_row_slider gave none, and the chain then goes on from the
    // dial.
    QWidget* previous = dial;
    for (QWidget* next : std::initializer_list<QWidget*>{slider, spin}) {
        if (next != nullptr) {
            QWidget::setTabOrder(previous, next);
            previous = next;
        }
    }
    for (QPushButton* button : wrapper->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        QWidget::setTabOrder(previous, button);
        previous = button;
    }
}

// Returns null when the host doesn't support canvas handles. Callers add the row and store the
// pointer only when there is one, so a missing box means the feature is off.
[[nodiscard]] QCheckBox* make_gradient_handles_check(bool enabled, QWidget* parent, const QString& name) {
    if (!enabled) {
        return nullptr;
    }
    auto* check = new QCheckBox(tr("Show handles"), parent);
    check->setObjectName(name);
    check->setToolTip(
        tr("Show this gradient's handles on the canvas with any tool while this window is open. Drag "
           "them to move the gradient and its stops. One gradient shows its handles at a time."));
    return check;
}

// The range is set before a caller sets a value, so a later setValue is clamped to it rather than
// to the spin box's default range of 0 to 99.
[[nodiscard]] QSpinBox* percent_spin(const QString& name, int low, int high, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    spin->setSuffix(QStringLiteral("%"));
    spin->setSingleStep(1);
    configure_dialog_spinbox(spin, 72);
    return spin;
}

// --- Rows shown, values shown ---

void sync_handle_boxes(const Editor& editor) {
    if (editor.fill.handles == nullptr) {
        return;
    }
    const Settings& working = editor.working();
    const bool fill_gradient = working.fill.kind == VectorFillKind::gradient;
    if (editor.stroke.handles == nullptr) {
        set_checked_quietly(editor.fill.handles, editor.handles->shown && fill_gradient);
        return;
    }
    const VectorStroke& stroke = working.stroke;
    // A stroke counts only if it can be seen as a gradient: switched on, wider than 0 and painted
    // with one. Setting the width to 0 therefore disables its box and moves the tick to the fill
    // when that is a gradient.
    const bool ready = stroke.enabled && stroke.width > 0.0 && stroke.paint.kind == VectorFillKind::gradient;
    editor.stroke.handles->setEnabled(ready);
    // With handles shown and both paints ready, on_stroke decides. With a solid fill and a ready
    // stroke gradient the stroke gets the tick even if on_stroke is false, and the fill line below
    // then leaves its own box clear.
    const bool on_stroke = editor.handles->shown && ready && (!fill_gradient || editor.handles->on_stroke);
    set_checked_quietly(editor.stroke.handles, on_stroke);
    set_checked_quietly(editor.fill.handles, editor.handles->shown && fill_gradient && !on_stroke);
}

// Shows the rows that belong to the chosen fill type: 1 the colour, 2 the gradient preset and
// block, 3 the pattern and block; 0 hides them all. It goes by the combo, not the settings, so the
// combo must be brought up to date first.
void apply_fill_rows(Editor& editor) {
    if (editor.fill_kind == nullptr || editor.fill_form == nullptr) {
        return;
    }
    const int kind = editor.fill_kind->currentData().toInt();
    const auto show = [&editor](QWidget* field, bool on) {
        if (field != nullptr) {
            editor.fill_form->setRowVisible(editor.row(field), on);
        }
    };
    show(editor.fill_color_button, kind == 1);
    show(editor.fill.gradient, kind == 2);
    show(editor.fill.gradient_block, kind == 2);
    show(editor.fill.pattern, kind == 3);
    show(editor.fill.pattern_block, kind == 3);
    sync_handle_boxes(editor);
}

// A paint's gradient controls from its values.
void refresh_paint_gradient_values(Editor& editor, bool for_stroke) {
    const PaintRows& rows = editor.rows(for_stroke);
    const LayerStyleGradient& gradient = editor.paint(for_stroke).gradient;
    select_data(rows.gradient_type, static_cast<int>(gradient.type));
    // The field takes whole degrees, so an angle of 22.5 is shown as 23. The setting keeps its
    // fraction until the user edits the field.
    set_quietly(rows.gradient_angle.data(), static_cast<int>(std::lround(gradient.angle_degrees)));
    set_quietly(rows.gradient_scale.data(), percent_of(gradient.scale, 10, 1000));
    set_checked_quietly(rows.gradient_reverse, gradient.reverse);
    select_gradient_preset_entry(editor, rows.gradient, gradient.definition, editor.kept_gradient(for_stroke));
}

// A paint's pattern controls; an id no entry has leaves the selection.
void refresh_paint_pattern_values(Editor& editor, bool for_stroke) {
    const PaintRows& rows = editor.rows(for_stroke);
    const VectorFill& paint = editor.paint(for_stroke);
    // Unlike select_data, a missing pattern doesn't fall back to the first item: the paint keeps
    // an id the combo doesn't have, and the selection stays where it was.
    if (rows.pattern != nullptr && !paint.pattern_id.empty()) {
        const int found = rows.pattern->findData(QString::fromStdString(paint.pattern_id));
        if (found >= 0) {
            const QSignalBlocker blocker(rows.pattern);
            rows.pattern->setCurrentIndex(found);
        }
    }
    set_quietly(rows.pattern_scale.data(), percent_of(paint.pattern_scale, 1, 1000));
    set_quietly(rows.pattern_angle.data(), paint.pattern_angle);
    set_quietly(rows.offset_x.data(), paint.pattern_offset_x);
    set_quietly(rows.offset_y.data(), paint.pattern_offset_y);
    set_checked_quietly(rows.pattern_align, paint.pattern_linked);
}

// Brings the Fill controls in line with the settings, but leaves the visible rows alone. Callers
// follow it with apply_fill_rows, which reads the kind combo set here.
void refresh_fill_values(Editor& editor) {
    select_data(editor.fill_kind, static_cast<int>(editor.working().fill.kind));
    refresh_paint_pattern_values(editor, false);
    if (editor.fill_color_button != nullptr) {
        editor.fill_color_button->setIcon(color_swatch_icon(editor.working().fill.color));
    }
    refresh_paint_gradient_values(editor, false);
}

// Hands both strips the same recent colours together with the current foreground and background.
void refresh_strips(const Editor& editor, const std::vector<RgbColor>& recent) {
    for (ColorSwatchStrip* strip : {editor.strips->fill.data(), editor.strips->stroke.data()}) {
        if (strip != nullptr) {
            strip->set_colors(editor.foreground, editor.background, recent);
        }
    }
}

// --- Handlers ---

// The paint made solid in that colour, its "Pick..." icon following.
void set_paint_color(Editor& editor, bool for_stroke, RgbColor color) {
    VectorFill& paint = editor.paint(for_stroke);
    const bool kind_changed = paint.kind != VectorFillKind::solid;
    paint.kind = VectorFillKind::solid;
    paint.color = color;
    if (QPushButton* button = for_stroke ? editor.stroke_color_button.data() : editor.fill_color_button.data()) {
        button->setIcon(color_swatch_icon(color));
    }
    // Only the fill combo and its rows are changed here. The combo is set with signals blocked, so
    // the kind isn't handled a second time, and the rows must follow because they are read from
    // it.
    if (kind_changed && !for_stroke) {
        select_data(editor.fill_kind, static_cast<int>(VectorFillKind::solid));
        apply_fill_rows(editor);
    }
    // One key is named although the kind may have changed too.
    editor.recorder.record({for_stroke ? "stroke.content.color" : "fill.color"});
}

// Runs the job through the host's child-dialog runner when it has one.
void run_child(const Editor& editor, const std::function<bool()>& job) {
    if (editor.run_child_dialog) {
        editor.run_child_dialog(job);
    } else {
        (void)job();
    }
}

// Runs the colour dialog with live preview. Each previewed colour is recorded as an ordinary edit,
// so cancelling has to put back three things taken beforehand: the settings, the edit list and the
// baseline.
void pick_paint_color(const EditorPtr& editor, bool for_stroke) {
    run_child(*editor, [editor, for_stroke] {
        const Settings snapshot = editor->working();
        // The list is copied, not just its length, because an append can replace the last edit
        // when its key is repeated. Cutting the list back to its old size would leave a previewed
        // colour in it.
        const AppearanceEdits<Settings> edits_copy = *editor->recorder.edits;
        const RgbColor initial = for_stroke ? snapshot.stroke.paint.color : snapshot.fill.color;
        // The picker also reports its unchanged colour when it closes: only a
        // new colour counts as previewed, so OK alone changes nothing.
        bool previewed = false;
        // The last colour passed on. Comparing with it drops repeats, so a run of identical
        // reports makes one edit.
        RgbColor shown = initial;
        const std::optional<QColor> chosen = request_velmor_color(
            editor->dialog_parent(), qcolor(initial), for_stroke ? tr("Shape Stroke Color") : tr("Shape Fill Color"),
            [editor, for_stroke, &previewed, &shown](const QColor& color) {
                if (rgb(color) == shown) {
                    return;
                }
                shown = rgb(color);
                previewed = true;
                set_paint_color(*editor, for_stroke, shown);
            });
        if (chosen) {
            // Without recording there is no edit list to keep clean, and the accepted colour is
            // applied regardless. With recording, pressing OK on an untouched dialog would
            // otherwise list an edit and give that colour to every selected layer.
            if (previewed || !editor->records()) {
                set_paint_color(*editor, for_stroke, rgb(*chosen));
            }
            refresh_strips(*editor, remember_shape_recent_color(rgb(*chosen)));
            return true;
        }
        // The settings go back first, and the baseline with them. With the two equal, the record
        // without keys at the end finds no difference: it adds nothing to the list, but still
        // publishes the restored list, runs the hooks and tells the host to drop the preview.
        editor->working() = snapshot;
        *editor->recorder.edits = edits_copy;
        *editor->recorder.baseline = snapshot;
        if (QPushButton* button = for_stroke ? editor->stroke_color_button.data() : editor->fill_color_button.data()) {
            button->setIcon(color_swatch_icon(initial));
        }
        // A preview may have turned a gradient fill solid, so its combo and rows are rebuilt from
        // the restored settings. For the stroke, just the button's icon is put back here.
        if (!for_stroke) {
            refresh_fill_values(*editor);
            apply_fill_rows(*editor);
        }
        editor->recorder.record({});
        return false;
    });
}

// A paint turned gradient or pattern without one takes the picker's current
// preset (else the colours' default gradient) or the pattern combo's entry.
void give_new_paint_kind_its_content(Editor& editor, bool for_stroke) {
    VectorFill& paint = editor.paint(for_stroke);
    const PaintRows& rows = editor.rows(for_stroke);
    if (paint.kind == VectorFillKind::gradient && paint.gradient.definition.color_stops.empty()) {
        if (editor.gradients != nullptr && rows.gradient != nullptr && rows.gradient->count() > 0) {
            if (const GradientLibraryEntry* entry =
                    editor.gradients->find_entry(rows.gradient->currentData().toString())) {
                // Stops that follow foreground or background are turned into today's colours, so
                // the paint doesn't depend on them afterwards.
                paint.gradient.definition =
                    resolve_gradient_definition(entry->definition, editor.foreground, editor.background);
            }
        }
        // Tested again because the lookup above can fail: no library, an empty combo, or the
        // "Custom" entry, whose id belongs to no library gradient.
        if (paint.gradient.definition.color_stops.empty()) {
            paint.gradient.definition = default_gradient(editor.foreground, editor.background);
        }
        refresh_paint_gradient_values(editor, for_stroke);
    }
    if (paint.kind == VectorFillKind::pattern && paint.pattern_id.empty() && rows.pattern != nullptr &&
        rows.pattern->count() > 0) {
        // The id and name are taken from the same entry, since the two are recorded and applied as
        // a pair.
        paint.pattern_id = combo_data_text(*rows.pattern, Qt::UserRole);
        paint.pattern_name = combo_name_data(*rows.pattern);
    }
}

// The order matters: content first, because the gradient refresh fills the combo; then the rows;
// then the window, measured with the new rows visible; and the record last, so the host sees a
// complete paint.
void fill_kind_chosen(Editor& editor) {
    editor.working().fill.kind = static_cast<VectorFillKind>(editor.fill_kind->currentData().toInt());
    give_new_paint_kind_its_content(editor, false);
    apply_fill_rows(editor);
    grow_editor_window(editor);
    editor.recorder.record({"fill.kind"});
}

// The paint's gradient from the chosen preset, or the kept custom one.
void gradient_preset_chosen(Editor& editor, bool for_stroke) {
    QComboBox* combo = editor.rows(for_stroke).gradient;
    if (combo == nullptr) {
        return;
    }
    VectorFill& paint = editor.paint(for_stroke);
    const QString id = combo->currentData().toString();
    if (!id.isEmpty()) {
        const GradientLibraryEntry* entry = editor.gradients != nullptr ? editor.gradients->find_entry(id) : nullptr;
        if (entry == nullptr) {
            return;
        }
        paint.gradient.definition =
            resolve_gradient_definition(entry->definition, editor.foreground, editor.background);
    } else {
        paint.gradient.definition = editor.kept_gradient(for_stroke);
    }
    editor.recorder.record({for_stroke ? "stroke.content.gradient.definition" : "fill.gradient.definition"});
}

// Opens the manager and then rebuilds the preset combo, because presets may have been added,
// renamed or removed there. The paint changes only if a preset was chosen.
void manage_gradients(const EditorPtr& editor, bool for_stroke) {
    if (editor->gradients == nullptr) {
        return;
    }
    run_child(*editor, [editor, for_stroke] {
        const QPointer<QComboBox> combo = editor->rows(for_stroke).gradient;
        if (combo == nullptr) {
            return false;
        }
        GradientDefinition& kept = editor->kept_gradient(for_stroke);
        // A copy, because the dialog can run for long and `current` is used after it to find the
        // selection again.
        const GradientDefinition current = editor->paint(for_stroke).gradient.definition;
        const QString chosen = request_gradient_manager(editor->dialog_parent(), *editor->gradients,
                                                        combo->currentData().toString(), current);
        // The combo is tested a second time: the window may have been closed while the dialog ran
        // its event loop.
        if (combo == nullptr) {
            return false;
        }
        const bool custom = has_custom_entry(*combo);
        {
            // Clearing and refilling would otherwise fire the change handler on each step and
            // replace the paint's gradient with the first preset. The "Custom" entry is put back
            // by hand, as the fill routine adds library entries only.
            const QSignalBlocker blocker(combo);
            combo->clear();
            populate_gradient_preset_combo(*editor, *combo);
            if (custom) {
                combo->insertItem(0, QIcon(gradient_thumbnail(kept, 112, 28, editor->preview_colors())), tr("Custom"),
                                  QString());
            }
        }
        select_gradient_preset_entry(*editor, combo, current, kept);
        const int found = chosen.isEmpty() ? -1 : combo->findData(chosen);
        // This is done with signals on, so choosing a preset in the manager goes through
        // gradient_preset_chosen just as a pick in the combo does. When that entry is selected
        // already, the index doesn't change and nothing is recorded.
        if (found >= 0) {
            combo->setCurrentIndex(found);
        }
        return true;
    });
}

// --- Paint rows of the fill and of the stroke's content paint ---

// "shapeFill..." or "shapeStroke..." for the combos, blocks and buttons.
[[nodiscard]] QString paint_name(bool for_stroke, const char* base) {
    return QLatin1String(for_stroke ? "shapeStroke" : "shapeFill") + QLatin1String(base);
}

// "shape..." or "shapeStroke..." for the fields inside the blocks.
[[nodiscard]] QString field_name(bool for_stroke, const char* base) {
    return QLatin1String(for_stroke ? "shapeStroke" : "shape") + QLatin1String(base);
}

// The gradient preset row and block, the pattern combo and block.
void build_paint_rows(Editor& editor, QFormLayout* form, QWidget* parent, bool for_stroke, bool handle_boxes) {
    PaintRows& rows = editor.rows(for_stroke);
    auto* preset_row = new QWidget(parent);
    auto* preset_layout = new QHBoxLayout(preset_row);
    preset_layout->setContentsMargins(0, 0, 0, 0);
    preset_layout->setSpacing(6);
    auto* gradient_combo = new QComboBox(preset_row);
    gradient_combo->setObjectName(paint_name(for_stroke, "GradientCombo"));
    populate_gradient_preset_combo(editor, *gradient_combo);
    auto* manage = new QPushButton(tr("Manage..."), preset_row);
    manage->setObjectName(paint_name(for_stroke, "GradientManageButton"));
    manage->setToolTip(tr("Open the Gradient Manager to save, rename, import or delete gradient presets"));
    manage->setAccessibleName(tr("Manage gradient presets"));
    manage->setEnabled(editor.gradients != nullptr);
    preset_layout->addWidget(gradient_combo, 1);
    preset_layout->addWidget(manage, 0);
    form->addRow(tr("Gradient:"), preset_row);
    editor.row_of[gradient_combo] = preset_row;
    rows.gradient = gradient_combo;
    rows.manage = manage;

    // Plain variables, not structured bindings: the lambdas below capture them.
    const auto gradient_parts = add_paint_block(form, parent, paint_name(for_stroke, "GradientBlock"));
    auto gradient_block = gradient_parts.first;
    auto gradient_form = gradient_parts.second;
    rows.gradient_block = gradient_block;
    auto* type = new QComboBox(gradient_block);
    type->setObjectName(field_name(for_stroke, "GradientTypeCombo"));
    // The numbers are LayerStyleGradientType values: the handler casts them straight back and the
    // refresh looks them up, so they must stay in step with that enum.
    for (const auto& [text, value] : {std::pair{"Linear", 0}, std::pair{"Radial", 1}, std::pair{"Angle", 2},
                                      std::pair{"Reflected", 3}, std::pair{"Diamond", 4}}) {
        type->addItem(tr(text), value);
    }
    gradient_form->addRow(tr("Style:"), type);
    rows.gradient_type = type;
    auto* angle = new UnitIntSpinBox(SpinUnit::Degrees, gradient_block);
    angle->setObjectName(field_name(for_stroke, "GradientAngleSpin"));
    angle->setRange(-180, 180);
    configure_dialog_spinbox(angle, 72);
    // Cast to the base type because the angle row is a template over the plain spin box types.
    add_angle_row(editor, gradient_form, tr("Angle:"), static_cast<QSpinBox*>(angle));
    rows.gradient_angle = angle;
    QSpinBox* scale = percent_spin(field_name(for_stroke, "GradientScaleSpin"), 10, 1000, gradient_block);
    QWidget* scale_row = wrap_spin_with_step_buttons(scale, gradient_block, tr("Scale"));
    gradient_form->addRow(tr("Scale:"), scale_row);
    editor.row_of[scale] = scale_row;
    rows.gradient_scale = scale;
    auto* reverse = new QCheckBox(tr("Reverse"), gradient_block);
    reverse->setObjectName(field_name(for_stroke, "GradientReverseCheck"));
    gradient_form->addRow(QString(), reverse);
    rows.gradient_reverse = reverse;
    if (QCheckBox* handles =
            make_gradient_handles_check(handle_boxes, gradient_block, paint_name(for_stroke, "GradientHandlesCheck"))) {
        gradient_form->addRow(QString(), handles);
        rows.handles = handles;
    }

    auto* pattern_combo = new QComboBox(parent);
    pattern_combo->setObjectName(paint_name(for_stroke, "PatternCombo"));
    populate_pattern_combo(editor, *pattern_combo);
    form->addRow(tr("Pattern:"), pattern_combo);
    rows.pattern = pattern_combo;
    const auto pattern_parts = add_paint_block(form, parent, paint_name(for_stroke, "PatternBlock"));
    auto pattern_block = pattern_parts.first;
    auto pattern_form = pattern_parts.second;
    rows.pattern_block = pattern_block;
    QSpinBox* pattern_scale = percent_spin(field_name(for_stroke, "PatternScaleSpin"), 1, 1000, pattern_block);
    QWidget* pattern_scale_row = wrap_spin_with_step_buttons(pattern_scale, pattern_block, tr("Scale"));
    pattern_form->addRow(tr("Scale:"), pattern_scale_row);
    editor.row_of[pattern_scale] = pattern_scale_row;
    rows.pattern_scale = pattern_scale;
    auto* pattern_angle = new UnitSpinBox(SpinUnit::Degrees, pattern_block);
    pattern_angle->setObjectName(field_name(for_stroke, "PatternAngleSpin"));
    pattern_angle->setRange(-180.0, 180.0);
    pattern_angle->setDecimals(1);
    configure_dialog_spinbox(pattern_angle, 72);
    add_angle_row(editor, pattern_form, tr("Angle:"), static_cast<QDoubleSpinBox*>(pattern_angle));
    rows.pattern_angle = pattern_angle;
    const DocumentFieldUnits units = editor.units;
    // The lambda borrows the editor and is used only within this function. The context provider it
    // installs lives as long as the spin box, so that one takes its own copy of the units.
    const auto offset = [&editor, pattern_block, pattern_form, &units](const QString& name, const char* label,
                                                                       const char* step_label) {
        auto* spin = new UnitSpinBox(SpinUnit::Pixels, pattern_block);
        spin->setObjectName(name);
        spin->setRange(-30000.0, 30000.0);
        spin->setDecimals(1);
        spin->setSingleStep(1.0);
        spin->set_context_provider([units] { return document_field_context(units, true); });
        configure_dialog_spinbox(spin, 80);
        QWidget* wrapper = wrap_spin_with_step_buttons(spin, pattern_block, tr(step_label));
        pattern_form->addRow(tr(label), wrapper);
        editor.row_of[spin] = wrapper;
        return spin;
    };
    rows.offset_x = offset(field_name(for_stroke, "PatternOffsetXSpin"), "Offset X:", "Offset X");
    rows.offset_y = offset(field_name(for_stroke, "PatternOffsetYSpin"), "Offset Y:", "Offset Y");
    auto* align = new QCheckBox(tr("Align with layer"), pattern_block);
    align->setObjectName(field_name(for_stroke, "PatternAlignCheck"));
    align->setToolTip(tr("Anchor the tile grid to the layer's position; unchecked anchors it to the document origin"));
    pattern_form->addRow(QString(), align);
    rows.pattern_align = align;
}

// The plain paint handlers: each writes one value and records P + its key.
void connect_paint_rows(const EditorPtr& editor, bool for_stroke) {
    PaintRows& rows = editor->rows(for_stroke);
    const std::string prefix = for_stroke ? "stroke.content" : "fill";
    // Joins the prefix and the short key: "fill" and ".gradient.scale" make "fill.gradient.scale".
    // The result must be spelled exactly as in the property list, since an unknown key is passed
    // over silently.
    const auto record = [editor, prefix](std::initializer_list<const char*> keys) {
        Keys named;
        for (const char* key : keys) {
            named.push_back(prefix + key);
        }
        editor->recorder.record(named);
    };
    const auto paint = [editor, for_stroke]() -> VectorFill& { return editor->paint(for_stroke); };
    QObject::connect(rows.gradient, &QComboBox::currentIndexChanged, rows.gradient,
                     [editor, for_stroke] { gradient_preset_chosen(*editor, for_stroke); });
    QObject::connect(rows.manage, &QPushButton::clicked, rows.manage,
                     [editor, for_stroke] { manage_gradients(editor, for_stroke); });
    QObject::connect(rows.gradient_type, &QComboBox::currentIndexChanged, rows.gradient_type,
                     [combo = rows.gradient_type, paint, record] {
                         paint().gradient.type = static_cast<LayerStyleGradientType>(combo->currentData().toInt());
                         record({".gradient.type"});
                     });
    QObject::connect(rows.gradient_angle, &QSpinBox::valueChanged, rows.gradient_angle, [paint, record](int v) {
        paint().gradient.angle_degrees = static_cast<float>(v);
        record({".gradient.angle_degrees"});
    });
    QObject::connect(rows.gradient_scale, &QSpinBox::valueChanged, rows.gradient_scale, [paint, record](int v) {
        // Percent back to a factor, so 150 becomes 1.5. The refresh does the reverse with
        // rounding, and whole percentages come back unchanged.
        paint().gradient.scale = static_cast<float>(v) / 100.0f;
        record({".gradient.scale"});
    });
    QObject::connect(rows.gradient_reverse, &QCheckBox::toggled, rows.gradient_reverse, [paint, record](bool on) {
        paint().gradient.reverse = on;
        record({".gradient.reverse"});
    });
    QObject::connect(rows.pattern, &QComboBox::currentIndexChanged, rows.pattern,
                     [combo = rows.pattern, paint, record] {
                         // Both values are written before the single record, which lists an edit
                         // for each. A layer that took only the id would keep the name of its old
                         // pattern.
                         paint().pattern_id = combo_data_text(*combo, Qt::UserRole);
                         paint().pattern_name = combo_name_data(*combo);
                         record({".pattern_id", ".pattern_name"});
                     });
    QObject::connect(rows.pattern_scale, &QSpinBox::valueChanged, rows.pattern_scale, [paint, record](int v) {
        paint().pattern_scale = static_cast<double>(v) / 100.0;
        record({".pattern_scale"});
    });
    QObject::connect(rows.pattern_angle, &QDoubleSpinBox::valueChanged, rows.pattern_angle, [paint, record](double v) {
        paint().pattern_angle = v;
        // The keys don't always repeat the field's name: pattern_angle is recorded as
        // "pattern_angle_degrees", and the two offsets as "pattern_phase_x" and "pattern_phase_y".
        record({".pattern_angle_degrees"});
    });
    QObject::connect(rows.offset_x, &QDoubleSpinBox::valueChanged, rows.offset_x, [paint, record](double v) {
        paint().pattern_offset_x = v;
        record({".pattern_phase_x"});
    });
    QObject::connect(rows.offset_y, &QDoubleSpinBox::valueChanged, rows.offset_y, [paint, record](double v) {
        paint().pattern_offset_y = v;
        record({".pattern_phase_y"});
    });
    QObject::connect(rows.pattern_align, &QCheckBox::toggled, rows.pattern_align, [paint, record](bool on) {
        paint().pattern_linked = on;
        record({".pattern_linked"});
    });
}

// --- Fill section ---

// A titled section of form rows: margins 10, 8, 10, 8, spacing 4; rows 8 apart.
std::pair<QGroupBox*, QFormLayout*> make_form_section(const QString& title, QWidget* column, int horizontal_spacing) {
    auto* group = new QGroupBox(title, column);
    auto* group_layout = new QVBoxLayout(group);
    group_layout->setContentsMargins(10, 8, 10, 8);
    group_layout->setSpacing(4);
    auto* form = new QFormLayout();
    // A negative spacing means that the style's own is kept.
    if (horizontal_spacing >= 0) {
        form->setHorizontalSpacing(horizontal_spacing);
    }
    form->setVerticalSpacing(8);
    group_layout->addLayout(form);
    return {group, form};
}

// Builds the Fill group and stores its controls. Nothing is connected yet. The group is given to
// the column's layout at the end, so the order in which the sections are built is their order on
// screen.
void build_fill_section(const EditorPtr& editor_ptr, QWidget* column, bool handle_boxes) {
    Editor& editor = *editor_ptr;
    const auto section = make_form_section(editor.fill_layer_mode ? QString() : tr("Fill"), column, 10);
    auto group = section.first;
    auto form = section.second;
    group->setObjectName(QStringLiteral("shapeFillGroup"));
    editor.fill_group = group;
    editor.fill_form = form;

    auto* kind = new QComboBox(group);
    kind->setObjectName(QStringLiteral("shapeFillKindCombo"));
    // A fill layer is nothing but its fill, so "No Fill" isn't offered for one. The item data are
    // the numeric values of VectorFillKind, which fill_kind_chosen casts back.
    if (!editor.fill_layer_mode) {
        kind->addItem(tr("No Fill"), 0);
    }
    kind->addItem(tr("Solid Color"), 1);
    kind->addItem(tr("Gradient"), 2);
    kind->addItem(tr("Pattern"), 3);
    form->addRow(tr("Type:"), kind);
    editor.fill_kind = kind;

    // The swatch strip keeps its callback as a member for as long as it lives. A weak pointer
    // there keeps the strip from holding the editor alive.
    std::weak_ptr<Editor> weak = editor_ptr;
    auto* strip = new ColorSwatchStrip(
        QStringLiteral("shapeFillColorSwatches"),
        [weak](RgbColor color) {
            if (EditorPtr locked = weak.lock()) {
                set_paint_color(*locked, false, color);
                refresh_strips(*locked, remember_shape_recent_color(color));
            }
        },
        group);
    auto* pick = new QPushButton(tr("Pick..."), group);
    pick->setObjectName(QStringLiteral("shapeFillColorButton"));
    pick->setIcon(color_swatch_icon(editor.working().fill.color));
    auto* color_row = new ColorSwatchRow(QStringLiteral("shapeFillColorRow"), strip, pick, group);
    form->addRow(tr("Color:"), color_row);
    editor.row_of[pick] = color_row;
    editor.fill_color_button = pick;
    editor.strips->fill = strip;

    build_paint_rows(editor, form, group, false, handle_boxes);
    column->layout()->addWidget(group);
}

// Connected after the first refresh, so setting the initial values can't count as an edit.
void connect_fill_section(const EditorPtr& editor) {
    Editor& e = *editor;
    QObject::connect(e.fill_kind, &QComboBox::currentIndexChanged, e.fill_kind,
                     [editor] { fill_kind_chosen(*editor); });
    QObject::connect(e.fill_color_button, &QPushButton::clicked, e.fill_color_button,
                     [editor] { pick_paint_color(editor, false); });
    connect_paint_rows(editor, false);
    if (e.fill.handles != nullptr) {
        // Ticking the box moves the handles to the fill, while unticking leaves on_stroke as it
        // was. The sync then clears the stroke's box, and the host is told last, when both boxes
        // show the new state.
        QObject::connect(e.fill.handles, &QCheckBox::toggled, e.fill.handles, [editor](bool on) {
            editor->handles->shown = on;
            if (on) {
                editor->handles->on_stroke = false;
            }
            sync_handle_boxes(*editor);
            if (editor->handles->changed) {
                editor->handles->changed(editor->handles->shown, editor->handles->on_stroke);
            }
        });
    }
}

// --- Geometry section ---

[[nodiscard]] UnitSpinBox* length_spin(Editor& editor, QWidget* parent, const char* name, double low, double high,
                                       double value, bool horizontal) {
    auto* spin = new UnitSpinBox(SpinUnit::Pixels, parent);
    spin->setObjectName(QLatin1String(name));
    spin->setDecimals(1);
    spin->setRange(low, high);
    spin->setSingleStep(1.0);
    spin->setValue(value);
    configure_dialog_spinbox(spin, 72);
    apply_document_field_units(spin, editor.units, horizontal);
    editor.length_spins.push_back(spin);
    return spin;
}

// The row: the spin with its step buttons, the wrapper standing for it.
int add_length_row(Editor& editor, GridSection& section, const QString& label, UnitSpinBox* spin) {
    QWidget* wrapper = wrap_spin_with_step_buttons(spin, section.box, label);
    editor.row_of[spin] = wrapper;
    const int row = add_grid_widget_row(section, label, wrapper);
    return row;
}

// The section, made by the first row that needs it.
GridSection& geometry_section(Editor& editor, QWidget* column, std::optional<GridSection>& section) {
    if (!section) {
        section = make_grid_section(tr("Geometry"), column);
        section->box->setObjectName(QStringLiteral("shapeGeometryGroup"));
        editor.geometry_group = section->box;
        editor.section_grids.push_back(section->grid);
    }
    return *section;
}

// Rows for the two end points of a line. It needs a live shape in the working settings, which the
// caller has tested.
void build_line_rows(const EditorPtr& editor_ptr, GridSection& section) {
    Editor& editor = *editor_ptr;
    const LiveShapeParams& line = *editor.working().live_shape;
    const struct {
        const char* name;
        const char* label;
        double value;
        bool horizontal;
    } rows[] = {{"shapeGeometryLineStartXSpin", "Start X:", line.line_start[0], true},
                {"shapeGeometryLineStartYSpin", "Start Y:", line.line_start[1], false},
                {"shapeGeometryLineEndXSpin", "End X:", line.line_end[0], true},
                {"shapeGeometryLineEndYSpin", "End Y:", line.line_end[1], false}};
    std::array<QPointer<UnitSpinBox>, 4> spins;
    for (std::size_t i = 0; i < 4; ++i) {
        spins[i] = length_spin(editor, section.box, rows[i].name, -30000.0, 30000.0, rows[i].value, rows[i].horizontal);
        add_length_row(editor, section, tr(rows[i].label), spins[i]);
    }
    std::weak_ptr<Editor> weak = editor_ptr;
    for (const QPointer<UnitSpinBox>& spin : spins) {
        // All four fields go through one handler that rewrites both points, since the geometry is
        // recorded as a whole under a single key. If one of the fields is gone, it does nothing
        // rather than store half a line.
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [weak, spins] {
            EditorPtr locked = weak.lock();
            if (locked == nullptr || !locked->working().live_shape ||
                std::any_of(spins.begin(), spins.end(), [](const auto& s) { return s == nullptr; })) {
                return;
            }
            LiveShapeParams& shape = *locked->working().live_shape;
            shape.line_start = {spins[0]->value(), spins[1]->value()};
            shape.line_end = {spins[2]->value(), spins[3]->value()};
            locked->recorder.record({"geometry"});
        });
    }
}

// Position and size rows for a live shape or, failing that, for the box of a plain path; the
// caller makes sure that one of them is there. The fields show width and height, while the
// settings hold edges: left 10 and right 60 appear as X 10 and Width 50.
void build_box_rows(const EditorPtr& editor_ptr, GridSection& section) {
    Editor& editor = *editor_ptr;
    const Settings& working = editor.working();
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    if (working.live_shape) {
        left = working.live_shape->left;
        top = working.live_shape->top;
        right = working.live_shape->right;
        bottom = working.live_shape->bottom;
    } else {
        left = working.path_box->min_x;
        top = working.path_box->min_y;
        right = working.path_box->max_x;
        bottom = working.path_box->max_y;
    }
    QPointer<UnitSpinBox> x = length_spin(editor, section.box, "shapeGeometryXSpin", -30000.0, 30000.0, left, true);
    add_length_row(editor, section, tr("X:"), x);
    QPointer<UnitSpinBox> y = length_spin(editor, section.box, "shapeGeometryYSpin", -30000.0, 30000.0, top, false);
    add_length_row(editor, section, tr("Y:"), y);
    QPointer<UnitSpinBox> width =
        length_spin(editor, section.box, "shapeGeometryWidthSpin", 0.5, 60000.0, right - left, true);
    const int width_row = add_length_row(editor, section, tr("Width:"), width);
    QPointer<UnitSpinBox> height =
        length_spin(editor, section.box, "shapeGeometryHeightSpin", 0.5, 60000.0, bottom - top, false);
    add_length_row(editor, section, tr("Height:"), height);
    QToolButton* link = add_grid_link_button(section, QStringLiteral("shapeGeometryLinkButton"),
                                             QStringLiteral("shapeGeometryLinkBracket"),
                                             tr("Keep width and height in proportion"), width_row, 2);
    link->setChecked(false);

    // The link's followers come first, so the one edit holds both new values.
    const auto ratio = std::make_shared<double>(1.0);
    QObject::connect(link, &QToolButton::toggled, link, [ratio, width, height](bool on) {
        // The ratio is taken when the link is switched on and kept until it is switched on again.
        // Deriving it anew from the rounded fields at every step would let it drift.
        if (on && width != nullptr && height != nullptr) {
            *ratio = height->value() > 1e-9 ? width->value() / height->value() : 1.0;
        }
    });
    const QPointer<QToolButton> link_guard(link);
    QObject::connect(width, &QDoubleSpinBox::valueChanged, width, [ratio, link_guard, height](double w) {
        // With a ratio of 2, a width of 100 sets the height to 50. The height's signals are
        // blocked, so it doesn't answer by setting the width again, and the handler connected
        // below makes one edit for both.
        if (link_guard != nullptr && link_guard->isChecked() && *ratio > 1e-9 && height != nullptr) {
            const QSignalBlocker blocker(height.data());
            height->setValue(w / *ratio);
        }
    });
    QObject::connect(height, &QDoubleSpinBox::valueChanged, height, [ratio, link_guard, width](double h) {
        if (link_guard != nullptr && link_guard->isChecked() && width != nullptr) {
            const QSignalBlocker blocker(width.data());
            width->setValue(h * *ratio);
        }
    });
    std::weak_ptr<Editor> weak = editor_ptr;
    for (const QPointer<UnitSpinBox>& spin : {x, y, width, height}) {
        QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, [weak, x, y, width, height] {
            EditorPtr locked = weak.lock();
            if (locked == nullptr || x == nullptr || y == nullptr || width == nullptr || height == nullptr) {
                return;
            }
            Settings& settings = locked->working();
            // Edges are computed from position and size, so a change of X moves the right edge
            // along and keeps the width. Changing the width leaves X where it is and moves the
            // right edge.
            const double l = x->value();
            const double t = y->value();
            const double r = l + width->value();
            const double b = t + height->value();
            if (settings.live_shape) {
                settings.live_shape->left = l;
                settings.live_shape->top = t;
                settings.live_shape->right = r;
                settings.live_shape->bottom = b;
                locked->recorder.record({"geometry"});
            } else {
                // A plain path has no live parameters. Its new box is recorded under "path.box", a
                // different property from the "geometry" of a live shape.
                settings.path_box = ShapePathBox{l, t, r, b};
                locked->recorder.record({"path.box"});
            }
        });
    }
}

// The new weight w on a line: the arrowheads follow the old weight's ratio.
void set_line_weight(LiveShapeParams& line, double w) {
    const double old = line.line_weight;
    line.line_weight = w;
    tie_line_arrowheads_to_weight(line, old);
}

// The live parameters a line or polygon section shows: the working ones, or
// with several layers those of the first target that qualifies.
[[nodiscard]] std::shared_ptr<LiveShapeParams> section_live_params(const Editor& editor,
                                                                   bool (*qualifies)(const Settings&) noexcept) {
    auto params = std::make_shared<LiveShapeParams>();
    if (editor.multi) {
        for (const Settings& target : *editor.targets) {
            if (qualifies(target)) {
                *params = *target.live_shape;
                break;
            }
        }
    } else if (editor.working().live_shape) {
        *params = *editor.working().live_shape;
    }
    return params;
}

// One change of a live line or polygon: on the working shape and recorded as
// "geometry" for one layer; for several, on the section's copy and recorded
// as that property's edit, which reaches every target of the kind.
void apply_live_change(Editor& editor, LiveShapeParams& section, const std::string& key,
                       const std::function<void(LiveShapeParams&)>& change) {
    if (!editor.multi) {
        if (!editor.working().live_shape) {
            return;
        }
        // Done on the live shape and then copied, so a step that limits its value or touches other
        // members leaves the section with the outcome and not with the value typed.
        change(*editor.working().live_shape);
        section = *editor.working().live_shape;
        editor.recorder.record({"geometry"});
        return;
    }
    change(section);
    // A property is captured from Settings, so the section's shape is put into an otherwise
    // default one. Only the property with the wanted key is taken from it; the rest of the carrier
    // never reaches a layer.
    Settings carrier;
    carrier.live_shape = section;
    for (const AppearanceProperty<Settings>& property : *editor.recorder.properties) {
        if (property.key == key) {
            editor.recorder.edits->append(property.capture(carrier));
        }
    }
    // The edit is already in the list and the working settings haven't changed, so nothing is
    // searched for. The list is still published and the mixed marks and the host are brought up to
    // date.
    editor.recorder.record({}, true);
}

// Made on first use and then shared, because the weight row and the arrowheads change the same
// line: the arrowhead percentages are measured against the weight that the weight row sets.
[[nodiscard]] std::shared_ptr<LiveShapeParams> line_params(Editor& editor) {
    if (editor.line_params == nullptr) {
        editor.line_params = section_live_params(editor, appearance_has_editable_line);
    }
    return editor.line_params;
}

// Weight has a key of its own, "line.weight", because with several layers it can be given to all
// the lines without touching their end points.
void build_weight_row(const EditorPtr& editor_ptr, GridSection& section) {
    Editor& editor = *editor_ptr;
    const std::shared_ptr<LiveShapeParams> line = line_params(editor);
    UnitSpinBox* weight =
        length_spin(editor, section.box, "shapeGeometryLineWeightSpin", 0.5, 1000.0, line->line_weight, true);
    add_length_row(editor, section, tr("Weight:"), weight);
    std::weak_ptr<Editor> weak = editor_ptr;
    QObject::connect(weight, &QDoubleSpinBox::valueChanged, weight, [weak, line](double w) {
        if (EditorPtr locked = weak.lock()) {
            apply_live_change(*locked, *line, "line.weight", [w](LiveShapeParams& p) { set_line_weight(p, w); });
        }
    });
}

// The picker for replacing a path's outline with a library shape. The caller has tested that the
// library function is set and returns a library. Later uses ask for the library again instead of
// keeping the pointer.
void build_shape_row(const EditorPtr& editor_ptr, GridSection& section) {
    Editor& editor = *editor_ptr;
    std::weak_ptr<Editor> weak = editor_ptr;
    // The manage callback is handed to the combo's constructor, so it must exist before the combo
    // does. It shares this holder, which is filled in right after construction.
    auto combo_guard = std::make_shared<QPointer<CustomShapePickerCombo>>();
    const auto manage = [weak, combo_guard] {
        EditorPtr locked = weak.lock();
        if (locked == nullptr) {
            return;
        }
        // The job looks the editor up again when it runs, because the host's runner decides when
        // that is.
        const auto job = [weak, combo_guard] {
            EditorPtr editor = weak.lock();
            if (editor == nullptr) {
                return false;
            }
            if (editor->open_shape_manager) {
                editor->open_shape_manager(editor->dialog_parent());
            }
            const CustomShapeLibrary* library = editor->shape_library ? editor->shape_library() : nullptr;
            if (library != nullptr && *combo_guard != nullptr) {
                populate_custom_shape_combo(**combo_guard, *library);
            }
            return true;
        };
        if (locked->run_child_dialog) {
            locked->run_child_dialog(job);
        } else {
            (void)job();
        }
    };
    auto* combo = new CustomShapePickerCombo(editor.shape_library, manage, section.box);
    *combo_guard = combo;
    combo->setObjectName(QStringLiteral("shapeGeometryCustomShapeCombo"));
    const CustomShapeLibrary* library = editor.shape_library();
    populate_custom_shape_combo(*combo, *library);
    {
        const QSignalBlocker blocker(combo);
        int index = -1;
        const Settings& working = editor.working();
        if (!editor.multi && !working.custom_shape_id.empty() && working.outline != nullptr) {
            const QString id = QString::fromStdString(working.custom_shape_id);
            const CustomShapeLibraryEntry* entry = library->find_entry_by_shape_id(id);
            // The stored id alone isn't enough to show a shape as selected: the path may have been
            // edited since. It must still pass as a fitted copy of the library outline, or the
            // combo starts without a selection.
            if (entry != nullptr && vector_path_is_fitted_shape(*working.outline, entry->path)) {
                index = combo->findData(id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
            }
        }
        // An index of -1 shows no shape, which is also the starting state for several layers. The
        // blocker keeps this first selection from replacing the path.
        combo->setCurrentIndex(index);
    }
    add_grid_widget_row(section, tr("Shape:"), combo);
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [weak, combo](int index) {
        EditorPtr locked = weak.lock();
        const CustomShapeLibrary* shapes =
            locked != nullptr && locked->shape_library ? locked->shape_library() : nullptr;
        // `shapes` is null when the editor is gone too, so past this test `locked` can be used
        // without another one. A negative index arrives when the combo is cleared for refilling.
        if (index < 0 || shapes == nullptr) {
            return;
        }
        const CustomShapeLibraryEntry* entry = shapes->find_entry_by_shape_id(combo->itemData(index).toString());
        if (entry == nullptr || entry->path.empty()) {
            return;
        }
        // The outline is copied into an immutable object, so the settings don't refer to the
        // library entry, which can be deleted in the manager while the editor stays open.
        locked->working().custom_shape =
            std::make_shared<const PickedCustomShape>(PickedCustomShape{entry->shape_id.toStdString(), entry->path});
        locked->recorder.record({"path.shape"});
    });
}

// Chooses the rows by what is selected: end points for one live line, a box for another live shape
// or a path, then the weight and shape rows if a line or path is among the layers. Rows for
// several layers are decided by the targets, because the working settings then hold at most the
// first rounded shape.
void build_geometry_section(const EditorPtr& editor_ptr, QWidget* column) {
    Editor& editor = *editor_ptr;
    Settings& working = editor.working();
    if (editor.multi) {
        // One path's box means nothing for several layers. Without it, the box rows can come only
        // from a live shape the caller put there, and build_shape_appearance_body disables those.
        working.path_box.reset();
    }
    std::optional<GridSection> section;
    const bool live_line = working.live_shape && working.live_shape->kind == LiveShapeKind::line;
    if (live_line) {
        build_line_rows(editor_ptr, geometry_section(editor, column, section));
    } else if (working.live_shape || working.path_box) {
        build_box_rows(editor_ptr, geometry_section(editor, column, section));
    }
    const bool any_line = editor.multi
                              ? std::any_of(editor.targets->begin(), editor.targets->end(),
                                            [](const Settings& target) { return appearance_has_editable_line(target); })
                              : appearance_has_editable_line(working);
    if (any_line) {
        build_weight_row(editor_ptr, geometry_section(editor, column, section));
    }
    const bool any_box = editor.multi ? std::any_of(editor.targets->begin(), editor.targets->end(),
                                                    [](const Settings& target) { return target.path_box.has_value(); })
                                      : working.path_box.has_value();
    if (any_box && editor.shape_library && editor.shape_library() != nullptr) {
        build_shape_row(editor_ptr, geometry_section(editor, column, section));
    }
    if (section) {
        column->layout()->addWidget(section->box);
    }
}

// --- Radius section ---

[[nodiscard]] bool radii_equal(const LiveShapeParams& shape) {
    const auto& r = shape.corner_radii;
    return std::all_of(r.begin() + 1, r.end(), [&r](double v) { return std::abs(v - r[0]) < 1e-9; });
}

// Four corner fields and a link. With the link on, one change sets all four and is recorded as
// four keys; with it off, only that corner's. Each corner has its own key so that several layers
// can share one corner and differ in another.
void build_radius_section(const EditorPtr& editor_ptr, QWidget* column) {
    Editor& editor = *editor_ptr;
    if (!appearance_has_editable_radii(editor.working())) {
        return;
    }
    GridSection section = make_grid_section(tr("Radius"), column);
    section.box->setObjectName(QStringLiteral("shapeRadiusGroup"));
    editor.radius_group = section.box;
    editor.section_grids.push_back(section.grid);
    const LiveShapeParams& shape = *editor.working().live_shape;
    const struct {
        const char* name;
        // The order is clockwise from the top left, and the index into corner_radii, the number in
        // the key "radius.0" to "radius.3" and the order in bind_by_name all depend on it.
        const char* label;
    } corners[] = {{"shapeGeometryRadiusTopLeftSpin", "Top left:"},
                   {"shapeGeometryRadiusTopRightSpin", "Top right:"},
                   {"shapeGeometryRadiusBottomRightSpin", "Bottom right:"},
                   {"shapeGeometryRadiusBottomLeftSpin", "Bottom left:"}};
    std::array<QPointer<UnitSpinBox>, 4> spins;
    const DocumentFieldUnits units = editor.units;
    for (std::size_t i = 0; i < 4; ++i) {
        auto* spin = new UnitSpinBox(SpinUnit::Pixels, section.box);
        spin->setObjectName(QLatin1String(corners[i].name));
        spin->setDecimals(1);
        spin->setRange(0.0, 30000.0);
        spin->setSingleStep(1.0);
        spin->setValue(shape.corner_radii[i]);
        configure_dialog_spinbox(spin, 72);
        spin->set_context_provider([units] { return document_field_context(units, true); });
        spins[i] = spin;
        add_length_row(editor, section, tr(corners[i].label), spin);
    }
    // The link starts on if every shape here has four equal corners of its own. They needn't be
    // equal between layers: one layer with 5 throughout and another with 10 throughout still start
    // linked.
    bool linked = radii_equal(shape);
    if (editor.recorder.context != nullptr) {
        for (const Settings& layer : editor.recorder.context->layer_settings) {
            linked = linked && (!appearance_has_editable_radii(layer) || radii_equal(*layer.live_shape));
        }
    }
    QToolButton* link = add_grid_link_button(section, QStringLiteral("shapeGeometryRadiusLinkButton"),
                                             QStringLiteral("shapeGeometryRadiusLinkBracket"),
                                             tr("Change all four corner radii together"), 0, 4);
    link->setChecked(linked);
    const QPointer<QToolButton> link_guard(link);
    std::weak_ptr<Editor> weak = editor_ptr;
    for (std::size_t i = 0; i < 4; ++i) {
        // Connected before the recording handler. Qt calls handlers in the order of connection, so
        // the other three fields already hold the new value when the next handler reads all four.
        // Their signals are blocked so that one change makes one record.
        QObject::connect(spins[i], &QDoubleSpinBox::valueChanged, spins[i], [spins, link_guard, i](double v) {
            if (link_guard == nullptr || !link_guard->isChecked()) {
                return;
            }
            for (std::size_t other = 0; other < 4; ++other) {
                if (other != i && spins[other] != nullptr) {
                    const QSignalBlocker blocker(spins[other].data());
                    spins[other]->setValue(v);
                }
            }
        });
        // Reads every corner from its field, not just the one that changed, which is how linked
        // values get into the settings. The keys then tell which of them count as edited.
        QObject::connect(spins[i], &QDoubleSpinBox::valueChanged, spins[i], [weak, spins, link_guard, i] {
            EditorPtr locked = weak.lock();
            if (locked == nullptr || !locked->working().live_shape) {
                return;
            }
            LiveShapeParams& edited = *locked->working().live_shape;
            bool any = false;
            for (std::size_t corner = 0; corner < 4; ++corner) {
                if (spins[corner] != nullptr) {
                    edited.corner_radii[corner] = spins[corner]->value();
                }
                any = any || edited.corner_radii[corner] > 0.0;
            }
            // A plain rectangle becomes a rounded one with its first radius above 0. Going back to
            // 0 doesn't undo this: the shape stays a rounded rectangle with sharp corners.
            if (any && edited.kind == LiveShapeKind::rectangle) {
                edited.kind = LiveShapeKind::rounded_rectangle;
            }
            Keys keys;
            if (link_guard != nullptr && link_guard->isChecked()) {
                keys = {"radius.0", "radius.1", "radius.2", "radius.3"};
            } else {
                keys = {"radius." + std::to_string(i)};
            }
            locked->recorder.record(keys);
        });
    }
    column->layout()->addWidget(section.box);
}

// --- Stroke section ---

constexpr int kCustomDashData = 3;
// Built-in styles use their enum value as item data, and the user's presets 1000 plus their index,
// so one integer tells the two apart: 1002 is the third user preset. The built-in values must stay
// below 1000.
constexpr int kFirstUserPresetData = 1000;

// Null for a built-in entry and for an index past the end of the list. The subtraction may wrap
// for small data, but the test against 1000 comes first in the result, so the wrapped index isn't
// used. The pointer lasts until the preset list is changed.
[[nodiscard]] const StrokeStylePreset* user_preset(const Editor& editor, int data) {
    const auto index = static_cast<std::size_t>(data - kFirstUserPresetData);
    return data >= kFirstUserPresetData && index < editor.user_presets->size() ? &(*editor.user_presets)[index]
                                                                               : nullptr;
}

// The inside-line hint shows for an inside stroke; the spacer keeps its room while it is hidden.
void inside_hint_rule(const Editor& editor) {
    if (editor.inside_hint == nullptr || editor.hint_spacer == nullptr) {
        return;
    }
    // Goes by the stroke and not by the line: a disabled stroke hides the hint, as does any
    // alignment but inside.
    const VectorStroke& stroke = editor.working().stroke;
    const bool shown = stroke.enabled && stroke.alignment == VectorStrokeAlignment::inside;
    editor.inside_hint->setVisible(shown);
    const int minimum = editor.inside_hint->minimumHeight();
    // The spacer makes up for the hint and for the row gap that vanishes with it: a hint 40 high
    // with a spacing of 8 leaves 48. Until the hint has been given its fixed height the minimum is
    // 0 and no room is kept.
    const int room = minimum == 0 ? 0 : minimum + editor.stroke_form->verticalSpacing();
    editor.hint_spacer->changeSize(0, shown ? 0 : room, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // changeSize doesn't make the layout measure again, so it has to be told.
    if (editor.right_column != nullptr && editor.right_column->layout() != nullptr) {
        editor.right_column->layout()->invalidate();
    }
}

// Shows the rows for the stroke's paint and dash choice. It reads the paint kind from the settings
// and the dash choice from the combo, so the dash combo must be synced first.
void apply_stroke_rows(Editor& editor) {
    if (editor.stroke_form == nullptr) {
        return;
    }
    const VectorFillKind kind = editor.working().stroke.paint.kind;
    const auto show = [&editor](QWidget* field, bool on) {
        if (field != nullptr) {
            editor.stroke_form->setRowVisible(editor.row(field), on);
        }
    };
    // The colour row is also shown for a paint of kind none, so the user can give such a stroke a
    // colour. refresh_stroke_values treats the kind the same way and shows it as solid.
    show(editor.stroke_color_button, kind != VectorFillKind::gradient && kind != VectorFillKind::pattern);
    show(editor.stroke.gradient, kind == VectorFillKind::gradient);
    show(editor.stroke.gradient_block, kind == VectorFillKind::gradient);
    show(editor.stroke.pattern, kind == VectorFillKind::pattern);
    show(editor.stroke.pattern_block, kind == VectorFillKind::pattern);
    show(editor.dash_edit, editor.dash_combo != nullptr && editor.dash_combo->currentData().toInt() == kCustomDashData);
    // Every row is enabled first, and the dash offset alone is then disabled if there are no
    // dashes for it to move. Keep this order, or the loop would enable the offset again.
    for (int row = 0; row < editor.stroke_form->rowCount(); ++row) {
        for (const QFormLayout::ItemRole role : {QFormLayout::LabelRole, QFormLayout::FieldRole}) {
            if (QLayoutItem* item = editor.stroke_form->itemAt(row, role); item != nullptr && item->widget()) {
                item->widget()->setEnabled(true);
            }
        }
    }
    if (editor.dash_offset != nullptr) {
        QWidget* offset_row = editor.row(editor.dash_offset);
        // The label is a widget of its own and doesn't follow the field's row, so both are set.
        const bool dashed = !editor.working().stroke.dashes.empty();
        offset_row->setEnabled(dashed);
        if (QWidget* label = editor.stroke_form->labelForField(offset_row)) {
            label->setEnabled(dashed);
        }
    }
    sync_handle_boxes(editor);
}

// Rebuilds the list: built-in styles, a separator if the user has presets, those presets, and
// "Custom" at the end. The selection is lost and signals are blocked, so callers follow it with
// sync_stroke_style_combo.
void fill_dash_combo(Editor& editor) {
    QComboBox* combo = editor.dash_combo;
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (const StrokeDashPreset preset : stroke_dash_presets_in_menu_order()) {
        combo->addItem(stroke_dash_preset_label(preset), static_cast<int>(preset));
    }
    if (!editor.user_presets->empty()) {
        combo->insertSeparator(combo->count());
    }
    for (std::size_t i = 0; i < editor.user_presets->size(); ++i) {
        combo->addItem((*editor.user_presets)[i].name, kFirstUserPresetData + static_cast<int>(i));
        combo->setItemData(combo->count() - 1, stroke_style_preset_summary((*editor.user_presets)[i]), Qt::ToolTipRole);
    }
    combo->addItem(tr("Custom"), kCustomDashData);
}

// Finds the entry that describes the stroke as it is now: a user preset first, then a built-in
// style, else "Custom". It runs as a hook after each record, so changing the caps or the alignment
// can move the combo off a preset that no longer fits.
void sync_stroke_style_combo(Editor& editor) {
    QComboBox* combo = editor.dash_combo;
    if (combo == nullptr) {
        return;
    }
    const QSignalBlocker blocker(combo);
    const VectorStroke& stroke = editor.working().stroke;
    std::optional<int> data;
    // A deliberate choice of "Custom" skips the matching, but only while there are dashes; a solid
    // stroke is matched like any other.
    if (!editor.state->custom_dash_selected || stroke.dashes.empty()) {
        const int preset = matching_stroke_style_preset(stroke, *editor.user_presets);
        if (preset >= 0) {
            data = kFirstUserPresetData + preset;
        } else if (const auto builtin = stroke_dash_preset_for(stroke.dashes, stroke.cap);
                   builtin && static_cast<int>(*builtin) != kCustomDashData) {
            data = static_cast<int>(*builtin);
        }
    }
    if (!data) {
        // The kept list follows the stroke here, so the dash field and a later return to "Custom"
        // start from what is really drawn.
        editor.state->custom_dashes = stroke.dashes;
        data = kCustomDashData;
    }
    const int index = combo->findData(*data);
    combo->setCurrentIndex(index >= 0 ? index : 0);
    if (editor.preset_delete != nullptr) {
        // Only user presets can be deleted, and they are the entries with data from 1000 up.
        editor.preset_delete->setEnabled(*data >= kFirstUserPresetData);
    }
}

// Sets the text and clears the modified flag, so that leaving the field without typing isn't taken
// as an edit by dash_text_finished.
void show_custom_dash_text(const Editor& editor) {
    if (editor.dash_edit != nullptr) {
        editor.dash_edit->setText(dash_pattern_text(editor.state->custom_dashes));
        editor.dash_edit->setModified(false);
    }
}

// Shows again the five values a stroke preset covers: alignment, caps, corners, dashes and dash
// offset. The combo is synced before the text is written, because the sync may replace the kept
// dashes that the text is made from.
void rewrite_stroke_style(Editor& editor) {
    const VectorStroke& stroke = editor.working().stroke;
    select_data(editor.stroke_align, static_cast<int>(stroke.alignment));
    select_data(editor.stroke_cap, static_cast<int>(stroke.cap));
    select_data(editor.stroke_join, static_cast<int>(stroke.join));
    sync_stroke_style_combo(editor);
    show_custom_dash_text(editor);
    set_quietly(editor.dash_offset.data(), stroke.dash_offset);
    inside_hint_rule(editor);
}

// Brings the Stroke controls in line with the settings. Like the fill's refresh it leaves the
// visible rows alone, so callers run apply_stroke_rows after it.
void refresh_stroke_values(Editor& editor) {
    if (editor.stroke_group == nullptr) {
        return;
    }
    const VectorStroke& stroke = editor.working().stroke;
    rewrite_stroke_style(editor);
    set_quietly(editor.stroke_opacity.data(), static_cast<int>(std::lround(stroke.opacity * 100.0)));
    sync_row_slider(editor.stroke_opacity);
    // A width of 0 stands for "no stroke" in this field. A disabled stroke with a stored width of
    // 3 is shown as 0, and the 3 stays in the settings.
    set_quietly(editor.stroke_width.data(), stroke.enabled ? stroke.width : 0.0);
    if (editor.stroke_color_button != nullptr) {
        editor.stroke_color_button->setIcon(color_swatch_icon(stroke.paint.color));
    }
    const int kind = stroke.paint.kind == VectorFillKind::gradient || stroke.paint.kind == VectorFillKind::pattern
                         ? static_cast<int>(stroke.paint.kind)
                         : static_cast<int>(VectorFillKind::solid);
    select_data(editor.stroke_paint, kind);
    refresh_paint_gradient_values(editor, true);
    refresh_paint_pattern_values(editor, true);
}

// The integers are cast to and from the matching stroke enums, so they have to equal the enum
// values, and a new enum value needs an item here to be selectable.
[[nodiscard]] QComboBox* item_combo(QWidget* parent, const char* name,
                                    std::initializer_list<std::pair<QString, int>> items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    for (const auto& [text, data] : items) {
        combo->addItem(text, data);
    }
    return combo;
}

// Builds the Stroke group, with its paint rows made by the same builder as the fill's. Values that
// can be set directly are set; the combos get theirs from refresh_stroke_values, and connections
// are made later by connect_stroke_section.
void build_stroke_section(const EditorPtr& editor_ptr, QWidget* column, bool handle_boxes) {
    Editor& editor = *editor_ptr;
    const Settings& working = editor.working();
    const auto section = make_form_section(tr("Stroke"), column, 10);
    auto group = section.first;
    auto form = section.second;
    editor.stroke_group = group;
    editor.stroke_form = form;
    editor.right_column = column;

    auto* width = new UnitSpinBox(SpinUnit::Pixels, group);
    width->setObjectName(QStringLiteral("shapeStrokeWidthSpin"));
    width->setRange(0.0, 1000.0);
    width->setDecimals(1);
    width->setValue(working.stroke.enabled ? working.stroke.width : 0.0);
    width->setToolTip(tr("Stroke width (0 for no stroke)"));
    apply_document_field_units(width, editor.units, true);
    configure_dialog_spinbox(width, 80);
    editor.length_spins.push_back(width);
    QWidget* width_row = wrap_spin_with_step_buttons(width, group, tr("Width:"));
    editor.row_of[width] = width_row;
    form->addRow(tr("Width:"), width_row);
    editor.stroke_width = width;

    QSpinBox* opacity = percent_spin(QStringLiteral("shapeStrokeOpacitySpin"), 0, 100, group);
    opacity->setValue(static_cast<int>(std::lround(working.stroke.opacity * 100.0)));
    QWidget* opacity_row = wrap_spin_with_step_buttons(opacity, group, tr("Opacity:"));
    editor.row_of[opacity] = opacity_row;
    form->addRow(tr("Opacity:"), opacity_row);
    add_row_slider(opacity_row, opacity);
    editor.stroke_opacity = opacity;

    editor.stroke_paint =
        item_combo(group, "shapeStrokePaintCombo", {{tr("Solid Color"), 1}, {tr("Gradient"), 2}, {tr("Pattern"), 3}});
    form->addRow(tr("Paint:"), editor.stroke_paint);

    std::weak_ptr<Editor> weak = editor_ptr;
    auto* strip = new ColorSwatchStrip(
        QStringLiteral("shapeStrokeColorSwatches"),
        [weak](RgbColor color) {
            if (EditorPtr locked = weak.lock()) {
                set_paint_color(*locked, true, color);
                refresh_strips(*locked, remember_shape_recent_color(color));
            }
        },
        group);
    auto* pick = new QPushButton(tr("Pick..."), group);
    pick->setObjectName(QStringLiteral("shapeStrokeColorButton"));
    pick->setIcon(color_swatch_icon(working.stroke.paint.color));
    auto* color_row = new ColorSwatchRow(QStringLiteral("shapeStrokeColorRow"), strip, pick, group);
    form->addRow(tr("Color:"), color_row);
    editor.row_of[pick] = color_row;
    editor.stroke_color_button = pick;
    editor.strips->stroke = strip;

    build_paint_rows(editor, form, group, true, handle_boxes);

    editor.stroke_align =
        item_combo(group, "shapeStrokeAlignCombo", {{tr("Inside"), 0}, {tr("Center"), 1}, {tr("Outside"), 2}});
    form->addRow(tr("Align:"), editor.stroke_align);
    // The hint is about lines, so it exists only if one is being edited. The working settings
    // cover a single layer, the targets a selection, where the working settings hold no line.
    const bool any_line = appearance_has_editable_line(working) ||
                          std::any_of(editor.targets->begin(), editor.targets->end(),
                                      [](const Settings& target) { return appearance_has_editable_line(target); });
    if (any_line) {
        auto* hint = new QLabel(tr("Inside keeps the stroke within the line's Weight. Choose Center or Outside to make "
                                   "the line thicker."),
                                group);
        hint->setObjectName(QStringLiteral("shapeStrokeInsideLineHint"));
        hint->setWordWrap(true);
        hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QSizePolicy policy = hint->sizePolicy();
        // A wrapping label would otherwise ask for the width of its text and push the column
        // wider. Ignoring the horizontal hint makes it take the column's width and wrap within it.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        hint->setSizePolicy(policy);
        form->addRow(hint);
        editor.inside_hint = hint;
        // Created apart from any layout; it gets its owner further down, when the column takes it
        // in below the group.
        editor.hint_spacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    }
    editor.stroke_cap = item_combo(
        group, "shapeStrokeCapCombo",
        {{tr("Butt"), 0}, {tr("Round"), 1}, {QCoreApplication::translate("QObject", "Square", "stroke cap"), 2}});
    form->addRow(tr("Caps:"), editor.stroke_cap);
    editor.stroke_join =
        item_combo(group, "shapeStrokeJoinCombo", {{tr("Miter"), 0}, {tr("Round"), 1}, {tr("Bevel"), 2}});
    form->addRow(tr("Corners:"), editor.stroke_join);

    // Dashes and the user's stroke style presets.
    *editor.user_presets = load_stroke_style_presets();
    auto* dash_row = new QWidget(group);
    auto* dash_layout = new QHBoxLayout(dash_row);
    dash_layout->setContentsMargins(0, 0, 0, 0);
    dash_layout->setSpacing(6);
    auto* dash_combo = new QComboBox(dash_row);
    dash_combo->setObjectName(QStringLiteral("shapeStrokeDashCombo"));
    use_scrolling_list_popup(*dash_combo, 14);
    auto* save = new QPushButton(tr("Save..."), dash_row);
    save->setObjectName(QStringLiteral("shapeStrokePresetSaveButton"));
    save->setToolTip(tr("Save Align, Caps, Corners, Dashes and Dash offset as a preset"));
    auto* remove = new QPushButton(tr("Delete"), dash_row);
    remove->setObjectName(QStringLiteral("shapeStrokePresetDeleteButton"));
    remove->setToolTip(tr("Delete the chosen preset"));
    dash_layout->addWidget(dash_combo, 1);
    dash_layout->addWidget(save);
    dash_layout->addWidget(remove);
    form->addRow(tr("Dashes:"), dash_row);
    editor.row_of[dash_combo] = dash_row;
    editor.dash_combo = dash_combo;
    editor.preset_delete = remove;
    // Must come after the presets are loaded and the combo is stored in the editor, since the fill
    // routine reads both.
    fill_dash_combo(editor);

    auto* pattern_row = new QWidget(group);
    auto* pattern_layout = new QHBoxLayout(pattern_row);
    pattern_layout->setContentsMargins(0, 0, 0, 0);
    pattern_layout->setSpacing(6);
    auto* pattern = new QLineEdit(pattern_row);
    pattern->setObjectName(QStringLiteral("shapeStrokeDashPatternEdit"));
    pattern->setPlaceholderText(QStringLiteral("4 2"));
    pattern->setToolTip(
        tr("Dash and gap lengths in stroke widths, separated by spaces, for example 4 2 or 6 2 1 2. A "
           "length of 0 draws a dot with Round or Square caps."));
    pattern_layout->addWidget(pattern, 1);
    pattern_layout->addWidget(new QLabel(tr("x width"), pattern_row));
    form->addRow(tr("Dash pattern:"), pattern_row);
    editor.row_of[pattern] = pattern_row;
    editor.dash_edit = pattern;

    auto* offset = new QDoubleSpinBox(group);
    // Dash lengths and the offset are in stroke widths, not pixels, so this field has no unit
    // choice and isn't among the linked length fields.
    offset->setObjectName(QStringLiteral("shapeStrokeDashOffsetSpin"));
    offset->setRange(-1000.0, 1000.0);
    offset->setDecimals(2);
    offset->setSingleStep(0.5);
    offset->setToolTip(tr("Moves the dash pattern along the path, in stroke widths"));
    configure_dialog_spinbox(offset, 72);
    auto* offset_row = new QWidget(group);
    auto* offset_layout = new QHBoxLayout(offset_row);
    offset_layout->setContentsMargins(0, 0, 0, 0);
    offset_layout->setSpacing(6);
    offset_layout->addWidget(wrap_spin_with_step_buttons(offset, offset_row, tr("Dash offset:")));
    offset_layout->addWidget(new QLabel(tr("x width"), offset_row));
    offset_layout->addStretch(1);
    form->addRow(tr("Dash offset:"), offset_row);
    editor.row_of[offset] = offset_row;
    editor.dash_offset = offset;

    column->layout()->addWidget(group);
    if (editor.hint_spacer != nullptr) {
        column->layout()->addItem(editor.hint_spacer);
    }
    align_form_columns({form});
    if (editor.stroke.gradient_block != nullptr && editor.stroke.pattern_block != nullptr) {
        // The gradient and pattern blocks take each other's place in the same spot. Aligning their
        // label columns keeps the fields from jumping sideways when the paint type changes. The
        // casts hold because add_paint_block gives each block a form layout.
        align_form_columns({static_cast<QFormLayout*>(editor.stroke.gradient_block->layout()),
                            static_cast<QFormLayout*>(editor.stroke.pattern_block->layout())});
    }
    *editor.recorder.stroke_style_sync = [weak] {
        // The hook is owned by the recorder and so by the editor. A strong pointer in it would
        // make the editor keep itself alive.
        if (EditorPtr locked = weak.lock()) {
            sync_stroke_style_combo(*locked);
        }
    };
}

// The stroke's counterpart of fill_kind_chosen, in the same order. apply_stroke_rows reads the
// kind from the settings, so it has to be written first.
void stroke_paint_chosen(Editor& editor) {
    editor.working().stroke.paint.kind = static_cast<VectorFillKind>(editor.stroke_paint->currentData().toInt());
    give_new_paint_kind_its_content(editor, true);
    apply_stroke_rows(editor);
    grow_editor_window(editor);
    editor.recorder.record({"stroke.content.kind"});
}

// Handles the three sorts of entry. "Custom" brings back the kept dashes, a built-in style sets
// the dashes and sometimes caps and corners, and a user preset sets all five style values. Each
// records just the keys of what it may have changed, so that other values of the selected layers
// stay as they are.
void dash_chosen(Editor& editor) {
    const int data = editor.dash_combo->currentData().toInt();
    VectorStroke& stroke = editor.working().stroke;
    if (data < kFirstUserPresetData) {
        editor.state->custom_dash_selected = data == kCustomDashData;
        Keys keys{"stroke.dashes"};
        if (data == kCustomDashData) {
            if (editor.state->custom_dashes.empty()) {
                // The first time "Custom" is chosen it starts from the stroke's present dashes, so
                // nothing changes on the canvas. A solid stroke has none to start from and gets 4
                // on, 2 off.
                editor.state->custom_dashes = stroke.dashes.empty() ? std::vector<double>{4.0, 2.0} : stroke.dashes;
            }
            stroke.dashes = editor.state->custom_dashes;
            show_custom_dash_text(editor);
        } else {
            const auto preset = static_cast<StrokeDashPreset>(data);
            // Asked before the preset is applied: caps and corners are listed only if the preset
            // defines them. A preset that leaves the caps alone must not hand the first layer's
            // caps to the rest.
            if (stroke_dash_preset_cap(preset)) {
                keys.push_back("stroke.cap");
            }
            if (stroke_dash_preset_join(preset)) {
                keys.push_back("stroke.join");
            }
            apply_stroke_dash_preset(stroke, preset);
            select_data(editor.stroke_cap, static_cast<int>(stroke.cap));
            select_data(editor.stroke_join, static_cast<int>(stroke.join));
        }
        apply_stroke_rows(editor);
        grow_editor_window(editor);
        editor.recorder.record(keys);
        return;
    }
    // A separator or outdated index gives no preset, and nothing is changed.
    const StrokeStylePreset* preset = user_preset(editor, data);
    if (preset == nullptr) {
        return;
    }
    apply_stroke_style_preset(stroke, *preset);
    editor.state->custom_dash_selected = false;
    rewrite_stroke_style(editor);
    apply_stroke_rows(editor);
    grow_editor_window(editor);
    editor.recorder.record({"stroke.alignment", "stroke.cap", "stroke.join", "stroke.dashes", "stroke.dash_offset"});
}

// A change of caps may need new dashes, as some built-in styles have a different pattern for each
// cap. Both values then go into one record; otherwise only the caps are recorded.
void cap_chosen(Editor& editor) {
    VectorStroke& stroke = editor.working().stroke;
    // A user preset says nothing about a built-in style, so the dashes must be matched to one by
    // pattern. They still belong to the old caps at this point, which is why those are saved
    // before the new ones are written.
    const VectorStrokeCap old = stroke.cap;
    stroke.cap = static_cast<VectorStrokeCap>(editor.stroke_cap->currentData().toInt());
    const int data = editor.dash_combo != nullptr ? editor.dash_combo->currentData().toInt() : kCustomDashData;
    std::optional<StrokeDashPreset> preset;
    if (data < kFirstUserPresetData) {
        preset = static_cast<StrokeDashPreset>(data);
    } else {
        preset = stroke_dash_preset_for(stroke.dashes, old);
    }
    if (preset && static_cast<int>(*preset) != kCustomDashData && stroke_dash_preset_follows_cap(*preset)) {
        stroke.dashes = stroke_dash_preset_pattern(*preset, stroke.cap);
        editor.recorder.record({"stroke.cap", "stroke.dashes"});
        return;
    }
    editor.recorder.record({"stroke.cap"});
}

// Takes in the dash text when editing ends. Text that can't be parsed is replaced by the last good
// list; text that can is written back in its standard form. A list equal to the stroke's is not
// recorded.
void dash_text_finished(Editor& editor) {
    QLineEdit* edit = editor.dash_edit;
    // The field also reports the end of editing when focus merely passes through it, so unmodified
    // text is ignored.
    if (edit == nullptr || !edit->isModified()) {
        return;
    }
    edit->setModified(false);
    const std::optional<std::vector<double>> parsed = parse_dash_pattern_text(edit->text());
    if (parsed) {
        editor.state->custom_dashes = *parsed;
    }
    show_custom_dash_text(editor);
    VectorStroke& stroke = editor.working().stroke;
    if (!parsed || editor.state->custom_dashes == stroke.dashes) {
        return;
    }
    stroke.dashes = editor.state->custom_dashes;
    editor.recorder.record({"stroke.dashes"});
}

// Saves the current style under a name the user types. A built-in name is refused, and the name of
// an existing user preset replaces that preset in place, so its index is unchanged. The stroke
// itself isn't changed and nothing is recorded.
void save_stroke_preset(Editor& editor) {
    const int data = editor.dash_combo->currentData().toInt();
    const StrokeStylePreset* current = user_preset(editor, data);
    // With a user preset selected its own name is offered, so accepting it updates the preset.
    // Otherwise the number is one more than the count of presets: with two saved, "Stroke preset
    // 3".
    const QString proposed =
        current != nullptr ? current->name
                           : without_direction_isolates(
                                 tr("Stroke preset %1").arg(static_cast<qsizetype>(editor.user_presets->size()) + 1));
    QInputDialog dialog(editor.body);
    dialog.setObjectName(QStringLiteral("shapeStrokePresetNameDialog"));
    dialog.setWindowTitle(tr("Save Stroke Preset"));
    dialog.setLabelText(tr("Preset name:"));
    dialog.setTextValue(proposed);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    // Isolates and outer spaces are removed before the comparisons, or two names that look the
    // same would count as different.
    const QString name = without_direction_isolates(dialog.textValue()).trimmed();
    if (name.isEmpty()) {
        return;
    }
    if (stroke_preset_name_is_builtin(name)) {
        QMessageBox box(QMessageBox::Warning, tr("Save Stroke Preset"),
                        tr("A stroke preset named \"%1\" already exists.").arg(name), QMessageBox::Ok, editor.body);
        box.setObjectName(QStringLiteral("shapeStrokePresetNameTakenBox"));
        (void)exec_dialog(box);
        return;
    }
    const StrokeStylePreset preset = stroke_style_preset_from(editor.working().stroke, name);
    auto same = std::find_if(editor.user_presets->begin(), editor.user_presets->end(),
                             [&name](const StrokeStylePreset& p) { return p.name == name; });
    if (same != editor.user_presets->end()) {
        *same = preset;
    } else {
        editor.user_presets->push_back(preset);
    }
    save_stroke_style_presets(*editor.user_presets);
    fill_dash_combo(editor);
    // Without this, a style saved while "Custom" is chosen would leave the combo on "Custom".
    // Cleared, the sync finds the new preset by its values.
    editor.state->custom_dash_selected = false;
    sync_stroke_style_combo(editor);
    apply_stroke_rows(editor);
}

void delete_stroke_preset(Editor& editor) {
    const int data = editor.dash_combo->currentData().toInt();
    if (user_preset(editor, data) == nullptr) {
        return;
    }
    // Every later preset moves down by one, so the combo's data are outdated until it is refilled.
    // The stroke keeps its look; the sync then shows it as a built-in style, an equal preset or
    // "Custom".
    editor.user_presets->erase(editor.user_presets->begin() + (data - kFirstUserPresetData));
    save_stroke_style_presets(*editor.user_presets);
    fill_dash_combo(editor);
    sync_stroke_style_combo(editor);
    apply_stroke_rows(editor);
    // If the selection falls to "Custom", the dash text row appears and the window may need the
    // room.
    grow_editor_window(editor);
}

void connect_stroke_section(const EditorPtr& editor) {
    Editor& e = *editor;
    std::weak_ptr<Editor> weak = editor;
    // Wraps a handler so that it runs only while the editor exists. It passes on whatever the
    // signal sends after the editor, which is why handlers for an index or a click name an
    // argument they don't use.
    const auto on = [weak](auto action) {
        return [weak, action](auto... values) {
            if (EditorPtr locked = weak.lock()) {
                action(*locked, values...);
            }
        };
    };
    QObject::connect(e.stroke_width, &QDoubleSpinBox::valueChanged, e.stroke_width, on([](Editor& ed, double v) {
                         VectorStroke& stroke = ed.working().stroke;
                         // The width field is also the switch for the stroke. At 0 the stroke is
                         // turned off and its stored width is left alone, so only "stroke.enabled"
                         // is listed. At 3 it is turned on and both keys are listed.
                         stroke.enabled = v > 0.0;
                         Keys keys{"stroke.enabled"};
                         if (v > 0.0) {
                             stroke.width = std::clamp(v, 0.1, 1000.0);
                             keys.push_back("stroke.width");
                         }
                         // A stroke turned on or off changes whether it can show gradient handles
                         // and whether the inside hint applies.
                         sync_handle_boxes(ed);
                         inside_hint_rule(ed);
                         ed.recorder.record(keys);
                     }));
    QObject::connect(e.stroke_opacity, &QSpinBox::valueChanged, e.stroke_opacity, on([](Editor& ed, int v) {
                         ed.working().stroke.opacity = v / 100.0;
                         ed.recorder.record({"stroke.opacity"});
                     }));
    QObject::connect(e.stroke_paint, &QComboBox::currentIndexChanged, e.stroke_paint,
                     on([](Editor& ed, int) { stroke_paint_chosen(ed); }));
    QObject::connect(e.stroke_color_button, &QPushButton::clicked, e.stroke_color_button,
                     [editor] { pick_paint_color(editor, true); });
    connect_paint_rows(editor, true);
    QObject::connect(e.stroke_align, &QComboBox::currentIndexChanged, e.stroke_align, on([](Editor& ed, int) {
                         // The alignment decides whether the hint shows, so the hint is updated
                         // before the record.
                         ed.working().stroke.alignment =
                             static_cast<VectorStrokeAlignment>(ed.stroke_align->currentData().toInt());
                         inside_hint_rule(ed);
                         ed.recorder.record({"stroke.alignment"});
                     }));
    QObject::connect(e.stroke_cap, &QComboBox::currentIndexChanged, e.stroke_cap,
                     on([](Editor& ed, int) { cap_chosen(ed); }));
    QObject::connect(e.stroke_join, &QComboBox::currentIndexChanged, e.stroke_join, on([](Editor& ed, int) {
                         ed.working().stroke.join =
                             static_cast<VectorStrokeJoin>(ed.stroke_join->currentData().toInt());
                         ed.recorder.record({"stroke.join"});
                     }));
    QObject::connect(e.dash_combo, &QComboBox::currentIndexChanged, e.dash_combo,
                     on([](Editor& ed, int) { dash_chosen(ed); }));
    QObject::connect(e.dash_edit, &QLineEdit::editingFinished, e.dash_edit,
                     on([](Editor& ed) { dash_text_finished(ed); }));
    QObject::connect(e.dash_offset, &QDoubleSpinBox::valueChanged, e.dash_offset, on([](Editor& ed, double v) {
                         ed.working().stroke.dash_offset = v;
                         ed.recorder.record({"stroke.dash_offset"});
                     }));
    // The save button isn't kept in the editor, so it is found by its object name; the section
    // must have been built by now.
    auto* save = e.body->findChild<QPushButton*>(QStringLiteral("shapeStrokePresetSaveButton"));
    QObject::connect(save, &QPushButton::clicked, save, on([](Editor& ed, bool) { save_stroke_preset(ed); }));
    QObject::connect(e.preset_delete, &QPushButton::clicked, e.preset_delete,
                     on([](Editor& ed, bool) { delete_stroke_preset(ed); }));
    if (e.stroke.handles != nullptr && e.fill.handles != nullptr) {
        // The mirror image of the fill's box: ticking it claims the handles for the stroke. It is
        // connected only if both boxes exist, as the sync divides one tick between them.
        QObject::connect(e.stroke.handles, &QCheckBox::toggled, e.stroke.handles, [editor](bool checked) {
            editor->handles->shown = checked;
            if (checked) {
                editor->handles->on_stroke = true;
            }
            sync_handle_boxes(*editor);
            if (editor->handles->changed) {
                editor->handles->changed(editor->handles->shown, editor->handles->on_stroke);
            }
        });
    }
}

// --- Arrowheads section ---

[[nodiscard]] QSpinBox* arrow_spin(QWidget* parent, const char* name, int low, int high, double value,
                                   const char* tooltip) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setSuffix(percent_suffix());
    spin->setValue(
        static_cast<int>(std::lround(std::clamp(value, static_cast<double>(low), static_cast<double>(high)))));
    spin->setToolTip(tr(tooltip));
    configure_dialog_spinbox(spin, 72);
    return spin;
}

// Check boxes and sizes for the arrowheads of the selected lines; without an editable line there
// is no section. With several layers the fields start from the first line, and each change is
// recorded under its own key, so one value can be given to all lines without the others.
void build_arrowheads_section(const EditorPtr& editor_ptr, QWidget* column) {
    Editor& editor = *editor_ptr;
    std::vector<std::size_t> lines;
    if (editor.multi) {
        for (std::size_t i = 0; i < editor.targets->size(); ++i) {
            if (appearance_has_editable_line((*editor.targets)[i])) {
                lines.push_back(i);
            }
        }
        if (lines.empty()) {
            return;
        }
    } else if (!appearance_has_editable_line(editor.working())) {
        return;
    }
    const std::shared_ptr<LiveShapeParams> line = line_params(editor);
    // Whether any of the lines has an arrowhead at the start. The fields show just the first line,
    // so its clear boxes alone don't mean that sizes would have no effect.
    bool heads_present = false;
    if (editor.multi) {
        for (std::size_t i : lines) {
            const LiveShapeParams& other = *(*editor.targets)[i].live_shape;
            heads_present = heads_present || other.arrow_start || other.arrow_end;
        }
    }
    const auto section = make_form_section(tr("Arrowheads"), column, -1);
    auto group = section.first;
    auto form = section.second;
    group->setObjectName(QStringLiteral("shapeArrowheadsGroup"));
    const auto* context = editor.recorder.context.get();
    // The targets are copied from the context's layers, so an index into them is also one into the
    // layer names. The size test covers a context that brings fewer names than layers.
    if (editor.multi && context != nullptr && lines.front() < context->layer_names.size()) {
        auto* summary = new QLabel(group);
        summary->setObjectName(QStringLiteral("shapeArrowheadSelectionSummary"));
        summary->setWordWrap(true);
        summary->setText(QCoreApplication::translate("QObject", "Editable lines for arrowheads: %n", nullptr,
                                                     static_cast<int>(lines.size())) +
                         QStringLiteral("\n") + tr("Values from: %1").arg(context->layer_names[lines.front()]));
        static_cast<QVBoxLayout*>(group->layout())->insertWidget(0, summary);
    }
    editor.left_forms.push_back(form);

    auto* heads = new QWidget(group);
    auto* heads_layout = new QHBoxLayout(heads);
    heads_layout->setContentsMargins(0, 0, 0, 0);
    heads_layout->setSpacing(16);
    const auto window_text = [](const char* text) {
        return QCoreApplication::translate("velmor::ui::MainWindow", text);
    };
    auto* start = new QCheckBox(tr("Start"), heads);
    start->setObjectName(QStringLiteral("shapeGeometryLineArrowStartCheck"));
    start->setToolTip(window_text("Add an arrowhead at the line start"));
    start->setChecked(line->arrow_start);
    auto* end = new QCheckBox(tr("End"), heads);
    end->setObjectName(QStringLiteral("shapeGeometryLineArrowEndCheck"));
    end->setToolTip(window_text("Add an arrowhead at the line end"));
    end->setChecked(line->arrow_end);
    heads_layout->addWidget(start);
    heads_layout->addWidget(end);
    heads_layout->addStretch(1);
    auto* heads_label = new QLabel(tr("Heads:"), group);
    heads_label->setObjectName(QStringLiteral("shapeArrowHeadsLabel"));
    form->addRow(heads_label, heads);

    QSpinBox* width = arrow_spin(group, "shapeArrowWidthSpin", 10, 100000, line_arrow_width_percent(*line),
                                 "Arrowhead width, in percent of the line weight");
    QSpinBox* length = arrow_spin(group, "shapeArrowLengthSpin", 10, 100000, line_arrow_length_percent(*line),
                                  "Arrowhead length, in percent of the line weight");
    QSpinBox* concavity =
        arrow_spin(group, "shapeArrowConcavitySpin", -50, 50, line->arrow_concavity,
                   "How far the back of the arrowhead curves in toward the tip (negative bulges out)");
    // The range goes to 100000, so the step follows the size of the value: at 1100 a step is 100.
    width->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    length->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    std::vector<QWidget*> size_widgets;
    const struct {
        QSpinBox* spin;
        const char* label;
    } rows[] = {{width, "Width:"}, {length, "Length:"}, {concavity, "Concavity:"}};
    for (const auto& row : rows) {
        QWidget* wrapper = wrap_spin_with_step_buttons(row.spin, group, tr(row.label));
        editor.row_of[row.spin] = wrapper;
        auto* label = new QLabel(tr(row.label), group);
        form->addRow(label, wrapper);
        size_widgets.push_back(wrapper);
        size_widgets.push_back(label);
    }
    const QPointer<QCheckBox> start_guard(start);
    const QPointer<QCheckBox> end_guard(end);
    // The size rows are usable when some line had an arrowhead at the start or one of the boxes is
    // ticked now. Removing the heads of every line therefore doesn't disable them again if there
    // were some when the window opened.
    const auto enable = [size_widgets, heads_present, start_guard, end_guard] {
        const bool on = heads_present || (start_guard != nullptr && start_guard->isChecked()) ||
                        (end_guard != nullptr && end_guard->isChecked());
        for (QWidget* widget : size_widgets) {
            widget->setEnabled(on);
        }
    };
    enable();

    std::weak_ptr<Editor> weak = editor_ptr;
    // The shared path of the five handlers. `line` is the copy shared with the weight row, so the
    // percentages below are taken from the weight last set there.
    const auto change = [weak, line](const std::string& key, std::function<void(LiveShapeParams&)> step) {
        if (EditorPtr locked = weak.lock()) {
            apply_live_change(*locked, *line, key, step);
        }
    };
    QObject::connect(start, &QCheckBox::toggled, start, [change, enable](bool on) {
        // The default size is given when a head is switched on, inside the step, so it is applied
        // to the shape being changed. Switching one off keeps the sizes for later.
        change("line.arrow_start", [on](LiveShapeParams& p) {
            p.arrow_start = on;
            if (on) {
                give_line_arrowheads_default_size(p);
            }
        });
        enable();
    });
    QObject::connect(end, &QCheckBox::toggled, end, [change, enable](bool on) {
        change("line.arrow_end", [on](LiveShapeParams& p) {
            p.arrow_end = on;
            if (on) {
                give_line_arrowheads_default_size(p);
            }
        });
        enable();
    });
    QObject::connect(width, &QSpinBox::valueChanged, width, [change](int value) {
        // The field is in percent of the line weight, while the shape stores a size. The weight is
        // read from the shape at that moment and not captured when the section was built.
        change("line.arrow_width",
               [value](LiveShapeParams& p) { p.arrow_width = line_arrow_size_from_percent(p.line_weight, value); });
    });
    QObject::connect(length, &QSpinBox::valueChanged, length, [change](int value) {
        change("line.arrow_length",
               [value](LiveShapeParams& p) { p.arrow_length = line_arrow_size_from_percent(p.line_weight, value); });
    });
    QObject::connect(concavity, &QSpinBox::valueChanged, concavity, [change](int value) {
        change("line.arrow_concavity", [value](LiveShapeParams& p) { p.arrow_concavity = value; });
    });
    column->layout()->addWidget(group);
}

// --- Polygon section ---

[[nodiscard]] QString window_tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Keeps the two radius fields in line with what the polygon can hold. Sides, insets and sizes
// change how large a radius fits, so it runs after each polygon change and after a change of width
// or height. It only alters the fields and records nothing.
struct PolygonRadiusSync {
    std::weak_ptr<Editor> editor;
    std::shared_ptr<LiveShapeParams> section;
    QPointer<UnitSpinBox> corner;
    QPointer<UnitSpinBox> inner;

    // The maxima and values follow the polygon's geometry; the field being typed into keeps its text.
    void run(const QAbstractSpinBox* source) const {
        const EditorPtr locked = editor.lock();
        if (locked == nullptr) {
            return;
        }
        const Settings& working = locked->working();
        // For one layer the working polygon is measured, since it has the current box. With
        // several there is none, and the section's copy of the first polygon is used.
        const LiveShapeParams& measured =
            !locked->multi && working.live_shape && working.live_shape->kind == LiveShapeKind::polygon
                ? *working.live_shape
                : *section;
        const auto sync = [&](UnitSpinBox* spin, double used, std::optional<double> limit) {
            if (spin == nullptr) {
                return;
            }
            // Without the blocker a corrected value would come back through the handlers as a new
            // edit, and lead here again.
            const QSignalBlocker blocker(spin);
            double maximum = 30000.0;
            if (!locked->multi && limit) {
                // Rounded up to the field's single decimal, so the largest radius can be shown:
                // 12.34 gives 12.4. The tiny amount taken off first keeps 12.3 at 12.3 when its
                // product with 10 comes out a hair over 123. The used radius counts too, so the
                // present value always fits.
                maximum = std::ceil(std::max(used, *limit) * 10.0 - 0.000001) / 10.0;
            }
            if (std::abs(maximum - spin->maximum()) > 0.000001) {
                spin->setMaximum(maximum);
            }
            const QLineEdit* edit = spin->findChild<QLineEdit*>();
            // A value that is being typed isn't rewritten under the user's cursor. Dragging to
            // change the value also modifies the text but isn't typing, so the field follows then.
            const bool typing = spin == source && edit != nullptr && edit->isModified() && !scrub_in_progress();
            // A field with one decimal may be up to 0.05 off the real radius. The slightly larger
            // tolerance leaves such a value alone.
            if (std::abs(used - spin->value()) > 0.051 && !typing) {
                spin->setValue(used);
            }
        };
        sync(corner, live_polygon_used_corner_radius(measured), live_polygon_edit_corner_radius_limit(measured));
        // A plain polygon has no inner corners, so no limit is measured and the field keeps its
        // wide maximum.
        sync(inner, live_polygon_used_inner_radius(measured),
             measured.star_inset > 0 ? std::optional<double>(live_polygon_edit_inner_radius_limit(measured))
                                     : std::nullopt);
    }
};

// Sides, star inset, radii and curves for polygons; without an editable polygon there is no
// section. With several layers the fields start from the first one. Geometry has to be built
// before, since its size fields are looked up here by name.
void build_polygon_section(const EditorPtr& editor_ptr, QWidget* column) {
    Editor& editor = *editor_ptr;
    bool star_present = false;
    if (editor.multi) {
        bool any = false;
        for (const Settings& target : *editor.targets) {
            if (appearance_has_editable_polygon(target)) {
                any = true;
                star_present = star_present || target.live_shape->star_inset > 0;
            }
        }
        if (!any) {
            return;
        }
    } else if (!appearance_has_editable_polygon(editor.working())) {
        return;
    }
    const std::shared_ptr<LiveShapeParams> polygon = section_live_params(editor, appearance_has_editable_polygon);
    const auto section = make_form_section(window_tr("Polygon"), column, -1);
    auto group = section.first;
    auto form = section.second;
    group->setObjectName(QStringLiteral("shapePolygonGroup"));
    editor.left_forms.push_back(form);

    const auto whole = [group](const char* name, int low, int high, int value, bool percent, const char* tip) {
        auto* spin = new QSpinBox(group);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(low, high);
        if (percent) {
            spin->setSuffix(percent_suffix());
        }
        // A stored value outside the range is clamped for display. Nothing is connected yet, so
        // the shape isn't changed by it.
        spin->setValue(std::clamp(value, low, high));
        if (tip != nullptr) {
            spin->setToolTip(window_tr(tip));
        }
        configure_dialog_spinbox(spin, 72);
        return spin;
    };
    const DocumentFieldUnits units = editor.units;
    const auto length = [group, units](const char* name, const char* tip) {
        auto* spin = new UnitSpinBox(SpinUnit::Pixels, group);
        spin->setObjectName(QLatin1String(name));
        spin->setRange(0.0, 30000.0);
        spin->setDecimals(1);
        spin->set_context_provider([units] { return document_field_context(units, true); });
        // The maximum follows the polygon and may be below what the user types. The handler then
        // limits the value against the shape as it is at that time.
        spin->accept_above_maximum = true;
        spin->setToolTip(window_tr(tip));
        configure_dialog_spinbox(spin, 72);
        return spin;
    };
    QSpinBox* sides = whole("shapePolygonSidesSpin", 3, 100, polygon->polygon_sides, false, nullptr);
    QSpinBox* inset = whole("shapePolygonStarInsetSpin", 0, 99, polygon->star_inset, true,
                            "0 makes a plain polygon; higher values pull in star points");
    UnitSpinBox* corner =
        length("shapePolygonCornerRadiusSpin", "Rounds every corner by the same radius (0 = sharp corners)");
    UnitSpinBox* inner = length("shapePolygonInnerRadiusSpin",
                                "Rounds every inner corner of a star by the same radius (0 = sharp corners)");
    QSpinBox* left = whole("shapePolygonLeftCurveSpin", -200, 200, polygon->left_curve, true,
                           "Bows the side on the left of every star point; below 0 it curves inward");
    QSpinBox* right = whole("shapePolygonRightCurveSpin", -200, 200, polygon->right_curve, true,
                            "Bows the side on the right of every star point; below 0 it curves inward");
    // The rows that matter only for a star, both wrapper and label, which are enabled and disabled
    // together.
    std::vector<QWidget*> star_widgets;
    const struct {
        QAbstractSpinBox* spin;
        QString label;
        bool star;
        bool slider;
    } rows[] = {{sides, tr("Sides:"), false, false},          {inset, window_tr("Star inset:"), false, false},
                {corner, window_tr("Radius:"), false, false}, {inner, window_tr("Inner radius:"), true, false},
                {left, window_tr("Left curve:"), true, true}, {right, window_tr("Right curve:"), true, true}};
    for (const auto& row : rows) {
        QWidget* wrapper = wrap_spin_with_step_buttons(row.spin, group, row.label);
        editor.row_of[row.spin] = wrapper;
        auto* label = new QLabel(row.label, group);
        form->addRow(label, wrapper);
        if (row.slider) {
            // The rows mix two kinds of spin box behind a common base. The cast holds because only
            // the two curve rows ask for a slider, and both are QSpinBox.
            add_row_slider(wrapper, static_cast<QSpinBox*>(row.spin));
        }
        if (row.star) {
            star_widgets.push_back(wrapper);
            star_widgets.push_back(label);
        }
    }
    const QPointer<QSpinBox> inset_guard(inset);
    // Usable if some selected polygon was a star at the start or the inset shown is above 0. The
    // first part covers a selection in which the first polygon is plain and another is a star.
    const auto star_rows = [star_widgets, star_present, inset_guard] {
        const bool on = star_present || (inset_guard != nullptr && inset_guard->value() > 0);
        for (QWidget* widget : star_widgets) {
            widget->setEnabled(on);
        }
    };
    star_rows();
    const auto limits = std::make_shared<PolygonRadiusSync>(PolygonRadiusSync{editor_ptr, polygon, corner, inner});
    // The fields start at 0 so the first sync writes the used radii.
    limits->run(nullptr);

    std::weak_ptr<Editor> weak = editor_ptr;
    // The edit comes first and the fields are adjusted to its result. The source is passed along
    // so that the field in use keeps its text.
    const auto change = [weak, polygon, limits](QAbstractSpinBox* source, const std::string& key,
                                                const std::function<void(LiveShapeParams&)>& step) {
        if (EditorPtr locked = weak.lock()) {
            apply_live_change(*locked, *polygon, key, step);
            limits->run(source);
        }
    };
    QObject::connect(sides, &QSpinBox::valueChanged, sides, [change, sides](int value) {
        change(sides, "polygon.sides", [value](LiveShapeParams& p) { p.polygon_sides = value; });
    });
    QObject::connect(inset, &QSpinBox::valueChanged, inset, [change, inset, star_rows](int value) {
        change(inset, "polygon.star_inset", [value](LiveShapeParams& p) { p.star_inset = value; });
        star_rows();
    });
    QObject::connect(corner, &QDoubleSpinBox::valueChanged, corner, [change, corner](double value) {
        change(corner, "polygon.corner_radius", [value](LiveShapeParams& p) {
            // Limited here against the shape being changed, and not just by the field's maximum.
            // The inner max makes a negative limit count as 0, since clamp needs its upper bound
            // to be no lower than its lower one.
            p.corner_radius = std::clamp(value, 0.0, std::max(0.0, live_polygon_edit_corner_radius_limit(p)));
        });
    });
    QObject::connect(inner, &QDoubleSpinBox::valueChanged, inner, [change, inner](double value) {
        change(inner, "polygon.inner_radius", [value](LiveShapeParams& p) { set_live_polygon_inner_radius(p, value); });
    });
    QObject::connect(left, &QSpinBox::valueChanged, left, [change, left](int value) {
        change(left, "polygon.left_curve",
               [value](LiveShapeParams& p) { p.left_curve = std::clamp(value, -200, 200); });
    });
    QObject::connect(right, &QSpinBox::valueChanged, right, [change, right](int value) {
        change(right, "polygon.right_curve",
               [value](LiveShapeParams& p) { p.right_curve = std::clamp(value, -200, 200); });
    });
    for (UnitSpinBox* spin : {corner, inner}) {
        // When editing ends, the text no longer has to be spared, so a radius above the limit is
        // now replaced by the one in use.
        QObject::connect(spin, &QAbstractSpinBox::editingFinished, spin, [limits] { limits->run(nullptr); });
    }
    for (const char* name : {"shapeGeometryWidthSpin", "shapeGeometryHeightSpin"}) {
        if (auto* size = editor.page->findChild<QDoubleSpinBox*>(QLatin1String(name))) {
            // Queued, so it runs after the handlers that write the new box into the working shape;
            // measured at once, it could still see the old size. The group is the context object,
            // so the connection ends with this section.
            QObject::connect(
                size, &QDoubleSpinBox::valueChanged, group, [limits] { limits->run(nullptr); }, Qt::QueuedConnection);
        }
    }
    column->layout()->addWidget(group);
}

// --- Edge section ---

[[nodiscard]] int density_percent(std::uint8_t density) {
    return static_cast<int>(std::lround(static_cast<double>(density) * 100.0 / 255.0));
}

// The reverse: 50 percent is 127.5 and is stored as 128. Whole percentages survive the way there
// and back, but a stored 127 is also shown as 50, so the settings are written only when the field
// is edited.
[[nodiscard]] std::uint8_t density_from_percent(int percent) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(percent * 255.0 / 100.0), 0L, 255L));
}

// Decides which density text applies. A stroke that is switched on but has no width, no opacity or
// no paint counts as absent.
[[nodiscard]] bool has_visible_stroke(const Settings& settings) {
    const VectorStroke& stroke = settings.stroke;
    return stroke.enabled && stroke.width > 0.0 && stroke.opacity > 0.0 && stroke.paint.kind != VectorFillKind::none;
}

// The note below the density field, which explains what a density under 100 percent does. At full
// density it is hidden and a spacer takes its room. It refers to the state weakly and to no
// editor, so the hook that holds it makes no ownership cycle.
struct DensityNote {
    QPointer<QLabel> label;
    QSpacerItem* spacer = nullptr;
    QFormLayout* form = nullptr;
    QPointer<QWidget> column;
    bool fill_layer_mode = false;
    QString fill_text;
    QString stroke_text;
    // Weak, because the note is also held by a hook and a widget's handler, which shouldn't
    // prolong the life of the settings.
    std::weak_ptr<DialogState> state;

    void update() const {
        const std::shared_ptr<DialogState> held = state.lock();
        if (held == nullptr || label == nullptr) {
            return;
        }
        const Settings& settings = held->settings;
        const QString& text = has_visible_stroke(settings) ? stroke_text : fill_text;
        // Setting the text makes the label measure again, so an unchanged text is left alone; this
        // runs after every record.
        if (label->text() != text) {
            label->setText(text);
        }
        // Compared with the stored 255, so a density of 254 still shows the note although the
        // field rounds it to 100.
        const bool full = settings.density == 255;
        label->setVisible(!full);
        const int minimum = label->minimumHeight();
        // No room is kept for a fill layer, where the Edge group is hidden as a whole, nor before
        // fix_height has set a height.
        const int room = fill_layer_mode || minimum == 0 ? 0 : minimum + form->verticalSpacing();
        spacer->changeSize(0, full ? room : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
        if (column != nullptr && column->layout() != nullptr) {
            column->layout()->invalidate();
        }
    }
    // The larger height of the two texts at the form's width, so showing or switching keeps the column still.
    void fix_height() const {
        if (label == nullptr) {
            return;
        }
        // At least 120, so an unusually narrow form doesn't lead to a very tall note.
        const int width = std::max(120, form->minimumSize().width());
        const QString shown = label->text();
        int tallest = 0;
        for (const QString& text : {fill_text, stroke_text}) {
            label->setText(text);
            tallest = std::max(tallest, label->heightForWidth(width));
        }
        label->setText(shown);
        label->setFixedHeight(tallest < 1 ? 0 : tallest);
        update();
    }
};

// Feather and density, with the note. It is built for fill layers too and hidden afterwards, so
// the code that refreshes and resets needs no special case.
void build_edge_section(const EditorPtr& editor_ptr, QWidget* column) {
    Editor& editor = *editor_ptr;
    const auto section = make_form_section(tr("Edge"), column, 10);
    auto group = section.first;
    auto form = section.second;
    editor.edge_group = group;
    editor.edge_form = form;

    auto* feather = new UnitSpinBox(SpinUnit::Pixels, group);
    feather->setObjectName(QStringLiteral("shapeFeatherSpin"));
    const DocumentFieldUnits units = editor.units;
    feather->set_context_provider([units] { return document_field_context(units, true); });
    feather->setRange(0.0, 1000.0);
    feather->setDecimals(1);
    feather->setValue(editor.working().feather);
    feather->setToolTip(tr("Softens the whole shape, stroke included"));
    configure_dialog_spinbox(feather, 80);
    QWidget* feather_row = wrap_spin_with_step_buttons(feather, group, tr("Feather:"));
    editor.row_of[feather] = feather_row;
    form->addRow(tr("Feather:"), feather_row);

    auto* density = new QSpinBox(group);
    density->setObjectName(QStringLiteral("shapeDensitySpin"));
    density->setRange(0, 100);
    density->setSuffix(percent_suffix());
    density->setValue(density_percent(editor.working().density));
    density->setToolTip(
        tr("Below 100% the fill, or the stroke's color when the shape has a stroke, shows over the whole canvas"));
    configure_dialog_spinbox(density, 72);
    QWidget* density_row = wrap_spin_with_step_buttons(density, group, tr("Density:"));
    editor.row_of[density] = density_row;
    form->addRow(tr("Density:"), density_row);
    add_row_slider(density_row, density);

    auto note = std::make_shared<DensityNote>();
    note->fill_text = tr("Below 100% the fill also shows over the whole canvas, as in Photoshop.");
    note->stroke_text =
        tr("Below 100% the stroke's color also shows over the whole canvas and over the fill, as in "
           "Photoshop.");
    auto* label = new QLabel(note->fill_text, group);
    label->setObjectName(QStringLiteral("shapeDensityNote"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy = label->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    label->setSizePolicy(policy);
    form->addRow(label);
    note->label = label;
    note->spacer = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    note->form = form;
    note->column = column;
    note->fill_layer_mode = editor.fill_layer_mode;
    note->state = editor.state;
    // The hook makes the note follow edits elsewhere: turning the stroke on or off changes its
    // text even though the density stays the same.
    editor.density_note = note;
    *editor.recorder.density_note_refresh = [note] { note->update(); };

    std::weak_ptr<Editor> weak = editor_ptr;
    QObject::connect(feather, &QDoubleSpinBox::valueChanged, feather, [weak](double value) {
        if (EditorPtr locked = weak.lock()) {
            locked->working().feather = value;
            locked->recorder.record({"feather"});
        }
    });
    QObject::connect(density, &QSpinBox::valueChanged, density, [weak, note](int value) {
        if (EditorPtr locked = weak.lock()) {
            // The note is updated once here, right after the density, and again by the record's
            // hook, which finds the text already set.
            locked->working().density = density_from_percent(value);
            note->update();
            locked->recorder.record({"density"});
        }
    });
    column->layout()->addWidget(group);
    // The layout takes over the spacer, which until now had no owner.
    column->layout()->addItem(note->spacer);
}

// The edge values shown again from the working settings.
void refresh_edge_values(Editor& editor) {
    QWidget* root = editor.body;
    if (auto* density = root->findChild<QSpinBox*>(QStringLiteral("shapeDensitySpin"))) {
        set_quietly(density, density_percent(editor.working().density));
        sync_row_slider(density);
    }
    if (auto* feather = root->findChild<QDoubleSpinBox*>(QStringLiteral("shapeFeatherSpin"))) {
        set_quietly(feather, editor.working().feather);
    }
    if (editor.density_note != nullptr) {
        editor.density_note->update();
    }
}

// --- Reset, Preview, Apply All ---

// What Reset and Apply All keep of a layer: where it is and its shape.
struct KeptGeometry {
    std::optional<LiveShapeParams> live_shape;
    std::optional<ShapePathBox> path_box;
    std::shared_ptr<const PickedCustomShape> custom_shape;

    explicit KeptGeometry(const Settings& from)
        : live_shape(from.live_shape), path_box(from.path_box), custom_shape(from.custom_shape) {}
    void put_into(Settings& into) const {
        into.live_shape = live_shape;
        into.path_box = path_box;
        into.custom_shape = custom_shape;
    }
};

// `settings` reset to `defaults` but for its geometry (and, for fill layers, all but the fill).
void reset_to_defaults(Settings& settings, const Settings& defaults, bool fill_layer_mode) {
    const Settings before = settings;
    settings = defaults;
    settings.edits.reset();
    KeptGeometry(before).put_into(settings);
    settings.preview = before.preview;
    // The defaults are written for shapes in general; a line gets its stroke centred instead. This
    // is tested after the geometry is back in place, as that is what tells a line.
    if (appearance_has_editable_line(settings)) {
        settings.stroke.alignment = VectorStrokeAlignment::center;
    }
    // For a fill layer, only the fill is reset. The mark that it is a fill layer has to come back
    // too, since the defaults replaced it.
    if (fill_layer_mode) {
        settings.stroke = before.stroke;
        settings.feather = before.feather;
        settings.density = before.density;
        settings.fill_layer = before.fill_layer;
    }
}

// Resets the working settings, records one edit that does the same to each layer, and shows
// everything again. A single replayable edit is needed because each layer keeps its own geometry,
// so the result differs from layer to layer.
void reset_clicked(Editor& editor) {
    Settings& working = editor.working();
    const auto edits = working.edits;
    reset_to_defaults(working, editor.defaults, editor.fill_layer_mode);
    working.edits = edits;
    if (editor.records()) {
        const Settings defaults = editor.defaults;
        const bool fill_layer_mode = editor.fill_layer_mode;
        // The defaults and the mode are captured by value: the edit is carried in published
        // settings and may be applied after the editor is gone. The layer's own edit list and
        // preview flag are put back, as they aren't part of its look.
        editor.recorder.edits->append({std::string(), [defaults, fill_layer_mode](Settings& layer) {
                                           const auto own_edits = layer.edits;
                                           const bool preview = layer.preview;
                                           reset_to_defaults(layer, defaults, fill_layer_mode);
                                           layer.edits = own_edits;
                                           layer.preview = preview;
                                       }});
        *editor.recorder.baseline = working;
    }
    // The kept dashes go before the refresh, so that the dash combo is matched to the reset stroke
    // and not held on "Custom".
    editor.state->custom_dashes.clear();
    editor.state->custom_dash_selected = false;
    refresh_fill_values(editor);
    refresh_edge_values(editor);
    refresh_stroke_values(editor);
    apply_fill_rows(editor);
    apply_stroke_rows(editor);
    grow_editor_window(editor);
    // The baseline was moved above, so no difference is found and the reset isn't listed again
    // property by property. What remains is to publish the list, run the hooks and tell the host.
    editor.recorder.record({});
}

// Gives every value shown here to all selected layers, including those the user hasn't touched,
// and so ends the mixed state of fill, stroke and edge. It adds one edit; the working settings
// stay as they are.
void apply_all_clicked(Editor& editor) {
    Settings source = editor.working();
    // The captured settings lose their edit list, so that the edit doesn't carry the earlier edits
    // inside it.
    source.edits.reset();
    const bool fill_layer_mode = editor.fill_layer_mode;
    editor.recorder.edits->append(
        {std::string(), [source, fill_layer_mode](Settings& layer) {
             // For fill layers, the fill is all that the window shows, and so all that is passed
             // on.
             if (fill_layer_mode) {
                 layer.fill = source.fill;
                 return;
             }
             const KeptGeometry kept(layer);
             const auto own_edits = layer.edits;
             const bool preview = layer.preview;
             // The whole layer is overwritten and its geometry, edit list and preview flag are put
             // back, so a setting added later is passed on without a change here.
             layer = source;
             kept.put_into(layer);
             layer.edits = own_edits;
             layer.preview = preview;
             // The radii are part of the geometry that was just kept, but the window shows them,
             // so they are passed on by themselves if both sides have editable ones. The layer's
             // box and position stay. One radius above 0 makes it a rounded rectangle, just as an
             // edit in the Radius section does.
             if (appearance_has_editable_radii(layer) && appearance_has_editable_radii(source)) {
                 const auto& radii = source.live_shape->corner_radii;
                 layer.live_shape->corner_radii = radii;
                 if (std::any_of(radii.begin(), radii.end(), [](double r) { return r > 0.0; })) {
                     layer.live_shape->kind = LiveShapeKind::rounded_rectangle;
                 }
             }
         }});
    *editor.recorder.baseline = editor.working();
    // As with the reset, the baseline equals the working settings by now, so this only publishes
    // and refreshes.
    editor.recorder.record({});
}

// A dialog gets OK, Cancel and a Preview box; otherwise there is just Close, which the button box
// reports as rejected. Reset is always there, and Apply All only for several layers.
void build_bottom_row(const EditorPtr& editor_ptr, bool dialog) {
    Editor& editor = *editor_ptr;
    QWidget* body = editor.body;
    auto* row = new QHBoxLayout();
    auto* box =
        new QDialogButtonBox(dialog ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Close, body);
    QPushButton* reset = box->addButton(tr("Reset"), QDialogButtonBox::ResetRole);
    reset->setObjectName(QStringLiteral("shapeAppearanceResetButton"));
    reset->setToolTip(tr("Restore the default fill, stroke, and edge (the geometry stays)"));
    if (dialog) {
        auto* preview = new QCheckBox(tr("Preview"), body);
        preview->setObjectName(QStringLiteral("shapeAppearancePreviewCheck"));
        // Ticked before the handler is connected, so this isn't reported as a change.
        preview->setChecked(true);
        row->addWidget(preview, 0);
        std::weak_ptr<Editor> weak = editor_ptr;
        QObject::connect(preview, &QCheckBox::toggled, body, [weak](bool on) {
            if (EditorPtr locked = weak.lock()) {
                locked->working().preview = on;
                // Preview isn't a value of the layer, so no key is named. The record serves to
                // tell the host.
                locked->recorder.record({});
            }
        });
    }
    row->addWidget(box, 1);
    QDialog* window = editor.window;
    QObject::connect(box, &QDialogButtonBox::accepted, window, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, window, &QDialog::reject);
    std::weak_ptr<Editor> weak = editor_ptr;
    QObject::connect(reset, &QPushButton::clicked, body, [weak] {
        if (EditorPtr locked = weak.lock()) {
            reset_clicked(*locked);
        }
    });
    if (editor.multi) {
        QPushButton* apply_all =
            box->addButton(tr("Apply All Settings to Selected Layers"), QDialogButtonBox::ActionRole);
        apply_all->setObjectName(QStringLiteral("shapeAppearanceApplyAllButton"));
        QObject::connect(apply_all, &QPushButton::clicked, body, [weak] {
            if (EditorPtr locked = weak.lock()) {
                apply_all_clicked(*locked);
            }
        });
    }
    editor.main_layout->addLayout(row, 0);
}

// --- Several layers: bindings, mixed marks, applicability ---

// The controls bound directly, with their keys, in registration order.
struct DirectBinding {
    const char* name;
    std::vector<std::string> keys;
};

// Built once and kept for the life of the program. Two controls may share a key, as the dash combo
// and the dash text do, and one may have two, as the stroke width does: it is mixed when either
// property is.
const std::vector<DirectBinding>& direct_bindings() {
    static const std::vector<DirectBinding> table{
        {"shapeFeatherSpin", {"feather"}},
        {"shapeDensitySpin", {"density"}},
        {"shapeStrokeOpacitySpin", {"stroke.opacity"}},
        {"shapeFillKindCombo", {"fill.kind"}},
        {"shapeFillGradientCombo", {"fill.gradient.definition"}},
        {"shapeGradientTypeCombo", {"fill.gradient.type"}},
        {"shapeGradientAngleSpin", {"fill.gradient.angle_degrees"}},
        {"shapeGradientScaleSpin", {"fill.gradient.scale"}},
        {"shapeGradientReverseCheck", {"fill.gradient.reverse"}},
        {"shapeFillPatternCombo", {"fill.pattern_id", "fill.pattern_name"}},
        {"shapePatternScaleSpin", {"fill.pattern_scale"}},
        {"shapePatternAngleSpin", {"fill.pattern_angle_degrees"}},
        {"shapePatternOffsetXSpin", {"fill.pattern_phase_x"}},
        {"shapePatternOffsetYSpin", {"fill.pattern_phase_y"}},
        {"shapePatternAlignCheck", {"fill.pattern_linked"}},
        {"shapeStrokeWidthSpin", {"stroke.enabled", "stroke.width"}},
        {"shapeStrokeAlignCombo", {"stroke.alignment"}},
        {"shapeStrokeCapCombo", {"stroke.cap"}},
        {"shapeStrokeJoinCombo", {"stroke.join"}},
        {"shapeStrokeDashCombo", {"stroke.dashes"}},
        {"shapeStrokeDashPatternEdit", {"stroke.dashes"}},
        {"shapeStrokeDashOffsetSpin", {"stroke.dash_offset"}},
        {"shapeStrokePaintCombo", {"stroke.content.kind"}},
        {"shapeStrokeGradientCombo", {"stroke.content.gradient.definition"}},
        {"shapeStrokeGradientTypeCombo", {"stroke.content.gradient.type"}},
        {"shapeStrokeGradientAngleSpin", {"stroke.content.gradient.angle_degrees"}},
        {"shapeStrokeGradientScaleSpin", {"stroke.content.gradient.scale"}},
        {"shapeStrokeGradientReverseCheck", {"stroke.content.gradient.reverse"}},
        {"shapeStrokePatternCombo", {"stroke.content.pattern_id", "stroke.content.pattern_name"}},
        {"shapeStrokePatternScaleSpin", {"stroke.content.pattern_scale"}},
        {"shapeStrokePatternAngleSpin", {"stroke.content.pattern_angle_degrees"}},
        {"shapeStrokePatternOffsetXSpin", {"stroke.content.pattern_phase_x"}},
        {"shapeStrokePatternOffsetYSpin", {"stroke.content.pattern_phase_y"}},
        {"shapeStrokePatternAlignCheck", {"stroke.content.pattern_linked"}},
        {"shapeFillColorButton", {"fill.color"}},
        {"shapeStrokeColorButton", {"stroke.content.color"}},
    };
    return table;
}

// Spin boxes re-send their value so their own handler records it; combos record their keys.
void install_reapply_intent(const EditorPtr& editor, QWidget* widget, const Keys& keys) {
    std::weak_ptr<Editor> weak = editor;
    QPointer<QWidget> guard(widget);
    install_appearance_edit_intent(widget, [weak, guard, keys] {
        EditorPtr locked = weak.lock();
        if (locked == nullptr || guard == nullptr) {
            return;
        }
        if (auto* fractional = qobject_cast<QDoubleSpinBox*>(guard.data())) {
            // Sending the signal by hand runs the usual handlers with the present value. setValue
            // wouldn't do, as it is silent when the value is the same. Both radius or size
            // handlers run as well, linked fields included.
            Q_EMIT fractional->valueChanged(fractional->value());
        } else if (auto* whole = qobject_cast<QSpinBox*>(guard.data())) {
            Q_EMIT whole->valueChanged(whole->value());
        } else if (qobject_cast<QComboBox*>(guard.data()) != nullptr) {
            // A combo's handlers can do more than store a value, such as switching rows, so just
            // its keys are recorded from the working settings.
            locked->recorder.record(keys);
        }
    });
}

// Check boxes, buttons and the dash text are bound for their mixed mark only; they have no repeat
// of the same value to catch.
void bind_appearance_widget(const EditorPtr& editor, QWidget* widget, const Keys& keys) {
    editor->bindings->emplace_back(widget, keys);
    if (qobject_cast<QAbstractSpinBox*>(widget) != nullptr || qobject_cast<QComboBox*>(widget) != nullptr) {
        install_reapply_intent(editor, widget, keys);
    }
}

// Finds the controls that were built and links them to their properties. Run it after all sections
// exist and before the mixed refresh is installed. The corner radii are handled on their own
// because a linked confirmation has to reach all four.
void bind_by_name(const EditorPtr& editor) {
    editor->bindings = std::make_shared<Bindings>();
    QWidget* root = editor->body;
    for (const DirectBinding& row : direct_bindings()) {
        if (QWidget* widget = root->findChild<QWidget*>(QLatin1String(row.name))) {
            bind_appearance_widget(editor, widget, row.keys);
        }
    }
    // The geometry rows of part two are found by name only when built.
    static const char* const kRadius[] = {"shapeGeometryRadiusTopLeftSpin", "shapeGeometryRadiusTopRightSpin",
                                          "shapeGeometryRadiusBottomRightSpin", "shapeGeometryRadiusBottomLeftSpin"};
    for (int i = 0; i < 4; ++i) {
        // There is a Radius section only for shapes with editable corners, so each of these may be
        // missing.
        if (auto* spin = root->findChild<QDoubleSpinBox*>(QLatin1String(kRadius[i]))) {
            const std::string key = "radius." + std::to_string(i);
            editor->bindings->emplace_back(spin, Keys{key});
            std::weak_ptr<Editor> weak = editor;
            QPointer<QDoubleSpinBox> guard(spin);
            install_appearance_edit_intent(spin, [weak, guard, i] {
                EditorPtr locked = weak.lock();
                if (locked == nullptr || guard == nullptr || !locked->working().live_shape) {
                    return;
                }
                LiveShapeParams& shape = *locked->working().live_shape;
                const double value = guard->value();
                const auto* link =
                    locked->body->findChild<QToolButton*>(QStringLiteral("shapeGeometryRadiusLinkButton"));
                Keys keys;
                // With the link on, the confirmed value is written to all four corners and shown
                // in their fields without signals, and the four keys go into one record. Sending
                // the signal instead would record through the field's handler as usual, but here
                // the fields are set from a single value.
                if (link != nullptr && link->isChecked()) {
                    for (int corner = 0; corner < 4; ++corner) {
                        shape.corner_radii[static_cast<std::size_t>(corner)] = value;
                        set_quietly(locked->body->findChild<QDoubleSpinBox*>(QLatin1String(kRadius[corner])), value);
                        keys.push_back("radius." + std::to_string(corner));
                    }
                } else {
                    shape.corner_radii[static_cast<std::size_t>(i)] = value;
                    keys.push_back("radius." + std::to_string(i));
                }
                if (value > 0.0) {
                    shape.kind = LiveShapeKind::rounded_rectangle;
                }
                locked->recorder.record(keys);
            });
        }
    }
    static const std::pair<const char*, const char*> kNamed[] = {
        {"shapeGeometryLineWeightSpin", "line.weight"},
        {"shapeGeometryLineArrowStartCheck", "line.arrow_start"},
        {"shapeGeometryLineArrowEndCheck", "line.arrow_end"},
        {"shapeArrowWidthSpin", "line.arrow_width"},
        {"shapeArrowLengthSpin", "line.arrow_length"},
        {"shapeArrowConcavitySpin", "line.arrow_concavity"},
        {"shapePolygonSidesSpin", "polygon.sides"},
        {"shapePolygonStarInsetSpin", "polygon.star_inset"},
        {"shapePolygonCornerRadiusSpin", "polygon.corner_radius"},
        {"shapePolygonInnerRadiusSpin", "polygon.inner_radius"},
        {"shapePolygonLeftCurveSpin", "polygon.left_curve"},
        {"shapePolygonRightCurveSpin", "polygon.right_curve"},
    };
    for (const auto& [name, key] : kNamed) {
        if (QWidget* widget = root->findChild<QWidget*>(QLatin1String(name))) {
            editor->bindings->emplace_back(widget, Keys{key});
            // The arrowhead boxes get a mark but no confirmation; every click on them changes them
            // and is recorded anyway.
            if (qobject_cast<QAbstractSpinBox*>(widget) != nullptr) {
                install_reapply_intent(editor, widget, {key});
            }
        }
    }
}

// Tells how many of the layers the gradient or pattern rows affect, as edits to them have no
// visible effect on a layer with another kind of paint. `effective` must have the edits applied
// already, so that a switch of kind is counted at once. A null label is passed over.
void update_paint_applicability(const Editor& editor, QLabel* label, bool for_stroke,
                                const std::vector<Settings>& effective) {
    if (label == nullptr) {
        return;
    }
    const auto kind_of = [for_stroke](const Settings& settings) {
        return for_stroke ? settings.stroke.paint.kind : settings.fill.kind;
    };
    // The layers are compared with the kind shown in the window: with a gradient shown and two of
    // three layers having one, the text says 2 of 3.
    const VectorFillKind kind = kind_of(editor.working());
    const auto n = std::count_if(effective.begin(), effective.end(),
                                 [&](const Settings& settings) { return kind_of(settings) == kind; });
    if (kind != VectorFillKind::gradient && kind != VectorFillKind::pattern) {
        label->hide();
        return;
    }
    const QString text = kind == VectorFillKind::gradient ? tr("Gradient settings apply to %1 of %2 editable layers.")
                                                          : tr("Pattern settings apply to %1 of %2 editable layers.");
    label->setText(text.arg(n).arg(effective.size()));
    // If it applies to every layer there is nothing to point out, and the note is hidden.
    label->setVisible(static_cast<std::size_t>(n) != effective.size());
}

// Works out what each layer would be with the edits so far, then marks the controls whose layers
// disagree. It starts again from the untouched targets each time, so an edit that gives all layers
// the same value clears the mark without further bookkeeping.
void refresh_appearance_mixed_state(const Editor& editor) {
    std::vector<Settings> effective;
    effective.reserve(editor.targets->size());
    for (const Settings& target : *editor.targets) {
        effective.push_back(editor.recorder.edits->applied(target));
    }
    update_paint_applicability(editor, editor.fill_applicability, false, effective);
    update_paint_applicability(editor, editor.stroke_applicability, true, effective);
    for (const auto& [widget, keys] : *editor.bindings) {
        // One differing property is enough for a control with several keys, and the search stops
        // there.
        bool mixed = false;
        for (const AppearanceProperty<Settings>& property : *editor.recorder.properties) {
            if (mixed) {
                break;
            }
            if (std::find(keys.begin(), keys.end(), property.key) != keys.end()) {
                mixed = shape_appearance_values_mixed(property, effective);
            }
        }
        set_appearance_mixed(widget, mixed);
    }
}

// --- Frame ---

[[nodiscard]] QVBoxLayout* make_column(QWidget* page, const char* name) {
    auto* column = new QWidget(page);
    column->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    static_cast<QHBoxLayout*>(page->layout())->addWidget(column, 1);
    return layout;
}

// The size at which the page needs no scrolling, kept within the screen. `reserved` is the height
// that the window needs around the body. It returns an invalid size if the frame isn't there.
[[nodiscard]] QSize preferred_body_size(const Editor& editor, const QScreen* screen, int reserved) {
    if (editor.page == nullptr || editor.scroll == nullptr || editor.main_layout == nullptr) {
        return {};
    }
    // Size hints are cached, and rows may have been shown or hidden a moment ago. Every widget and
    // layout on the page is made to measure again, or the window would be sized for the rows of
    // before.
    for (QWidget* widget : editor.page->findChildren<QWidget*>()) {
        widget->updateGeometry();
        if (widget->layout() != nullptr) {
            widget->layout()->invalidate();
        }
    }
    editor.page->layout()->invalidate();
    editor.page->layout()->activate();
    editor.scroll->updateGeometry();
    editor.main_layout->invalidate();
    // The scroll area's own hint says little about its contents, so its height is taken out and
    // the page's is put in: 500 in all, less 200 for the scroll area, plus 700 for the page, makes
    // 1000.
    const QSize content(editor.page->sizeHint().width(), editor.main_layout->sizeHint().height() -
                                                             editor.scroll->sizeHint().height() +
                                                             editor.page->sizeHint().height());
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    const QMargins margins = editor.main_layout->contentsMargins();
    // The scroll bar's width goes along because a page taller than the screen will need one, and
    // that must not be taken from the columns.
    return appearance_size_within(content, screen != nullptr ? &available : nullptr, reserved,
                                  editor.scroll->verticalScrollBar()->sizeHint().width(), editor.scroll->minimumWidth(),
                                  margins.left() + margins.right());
}

}  // namespace

// Enlarges the window to the wanted size of its body; it never shrinks it. It does nothing while
// the window is hidden, when the first showing will size it, or without a size function.
void grow_appearance_window(QWidget& body, QWidget& window,
                            const std::function<QSize(const QScreen*, int)>& preferred_size) {
    if (!window.isVisible() || !preferred_size) {
        return;
    }
    // What the window has around the body. For a window of 600 by 500 with a body of 600 by 460
    // this is 0 by 40, so a body that wants 650 by 520 makes a window of 650 by 560. If the body
    // is the window there is nothing around it.
    const QSize chrome = &body == &window ? QSize(0, 0) : window.size() - body.size();
    QScreen* screen = window.screen();
    const QSize wanted = preferred_size(screen, chrome.height());
    const QSize current = window.size();
    const QSize grown(std::max(current.width(), chrome.width() + wanted.width()),
                      std::max(current.height(), chrome.height() + wanted.height()));
    if (grown == current) {
        return;
    }
    // The property holds the last size that was set automatically. While it equals the window's
    // size the user hasn't resized it, and the note is carried forward; after a manual resize it
    // stays behind, and others can tell the two apart.
    const bool auto_sized = window.property(kShapeAppearanceAutoSizeProperty).toSize() == current;
    window.resize(grown);
    if (auto_sized) {
        window.setProperty(kShapeAppearanceAutoSizeProperty, grown);
    }
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.setSize(frame.size() + (grown - current));
    QPoint position = window.pos();
    // The window is moved up for the sake of its bottom edge, but not past the top of the
    // available area, so the title bar stays in reach.
    if (frame.bottom() > available.bottom()) {
        position.setY(std::max(available.top(), position.y() - (frame.bottom() - available.bottom())));
    }
    if (frame.right() > available.right()) {
        position.setX(std::max(available.left(), position.x() - (frame.right() - available.right())));
    }
    if (position != window.pos()) {
        window.move(position);
    }
}

// Sets up the body inside the given window and returns the functions the host uses from then on.
// The order matters throughout: state and recorder before the sections, geometry before polygon,
// values before connections, and bindings before the mixed refresh. The caller owns the body and
// the window.
ShapeAppearanceBody build_shape_appearance_body(QWidget& body, QDialog& window, ShapeAppearanceBodyOptions options) {
    auto editor = std::make_shared<Editor>();
    Editor& e = *editor;
    // 1. State.
    e.state = std::make_shared<DialogState>();
    e.state->settings = std::move(options.settings);
    e.defaults = std::move(options.defaults);
    e.foreground = options.foreground;
    e.background = options.background;
    e.gradients = options.gradient_library;
    e.patterns = options.pattern_library;
    e.store = options.pattern_store;
    e.units = options.units;
    e.run_child_dialog = std::move(options.run_child_dialog);
    e.body = &body;
    e.window = &window;
    e.handles->shown = options.gradient_handles_shown;
    e.handles->on_stroke = options.gradient_handles_on_stroke;
    e.handles->changed = options.on_gradient_handles;
    std::shared_ptr<const AppearanceDialogContext<Settings>> context;
    if (options.context != nullptr) {
        // The options only point to the context, so it is copied. The recorder, and through it the
        // edits and summaries, can then use it after the caller's own is gone.
        context = std::make_shared<const AppearanceDialogContext<Settings>>(*options.context);
        QObject::connect(&body, &QObject::destroyed, [context] {});
    }

    // 2. Modes.
    e.multi = context != nullptr && context->selected_count >= 2;
    e.fill_layer_mode = e.working().fill_layer;
    if (context != nullptr) {
        for (const Settings& layer : context->layer_settings) {
            e.fill_layer_mode = e.fill_layer_mode && layer.fill_layer;
        }
    }
    // The "Show handles" boxes exist only in mode 1 and only if the host wants to hear about them.
    const bool handle_boxes = options.mode == 1 && static_cast<bool>(options.on_gradient_handles);

    // 3. Several layers show the first rectangle's radii.
    if (e.multi) {
        // With several layers, the working settings can't stand for one layer's geometry. The
        // first shape with editable radii is put in so that the Radius section has values to show;
        // without one, there is no live shape and no such section.
        e.working().live_shape.reset();
        for (const Settings& layer : context->layer_settings) {
            if (appearance_has_editable_radii(layer)) {
                e.working().live_shape = layer.live_shape;
                break;
            }
        }
    }

    // 4, 5. Title and page.
    window.setWindowTitle(tr("Shape Appearance"));
    e.main_layout = new QVBoxLayout(&body);
    e.scroll = new QScrollArea(&body);
    e.scroll->setObjectName(QStringLiteral("shapeAppearanceScroll"));
    e.scroll->setWidgetResizable(true);
    e.scroll->setFrameShape(QFrame::NoFrame);
    // Without horizontal scrolling the page must never be wider than the view, which the minimum
    // width set further down ensures.
    e.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    e.main_layout->addWidget(e.scroll, 1);
    e.page = new QWidget();
    e.page->setObjectName(QStringLiteral("shapeAppearancePage"));
    auto* page_layout = new QHBoxLayout(e.page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    page_layout->setSpacing(10);
    e.scroll->setWidget(e.page);
    QVBoxLayout* left = make_column(e.page, "shapeAppearanceLeftColumn");
    QVBoxLayout* right = make_column(e.page, "shapeAppearanceRightColumn");
    append_themed_style(body, QStringLiteral("QScrollArea#shapeAppearanceScroll,QWidget#shapeAppearancePage, "
                                             "QWidget#shapeAppearanceLeftColumn,QWidget#shapeAppearanceRightColumn "
                                             "{ background: transparent; }"));

    // 6. The selection summary.
    if (e.multi) {
        auto* summary = new QLabel(&body);
        summary->setObjectName(QStringLiteral("shapeAppearanceSelectionSummary"));
        summary->setWordWrap(true);
        summary->setText(appearance_selection_summary(
            static_cast<int>(context->selected_count), static_cast<int>(context->layer_settings.size()),
            context->layer_names.empty() ? QString() : context->layer_names.front(), context->summary_note));
        e.main_layout->insertWidget(0, summary);
    }

    // 7. Baseline, edit list, per-layer settings, hooks, properties.
    e.recorder.working = std::shared_ptr<Settings>(e.state, &e.state->settings);
    // A copy of the starting values, so the first record without keys finds only what has changed
    // since.
    e.recorder.baseline = std::make_shared<Settings>(e.working());
    e.recorder.edits = std::make_shared<AppearanceEdits<Settings>>();
    e.recorder.properties = std::make_shared<const ShapeAppearanceProperties>(shape_appearance_properties());
    e.recorder.context = context;
    e.recorder.on_change = std::move(options.on_change);
    if (context != nullptr) {
        *e.targets = context->layer_settings;
    }

    // 8. Sections; the others come with the editor's second part.
    e.shape_library = std::move(options.shape_library);
    e.open_shape_manager = std::move(options.open_shape_manager);
    // The order here is the order on screen. It also matters for lookups: the polygon section
    // searches the page for the size fields, which the geometry section must have made by then.
    build_fill_section(editor, left->parentWidget(), handle_boxes);
    build_geometry_section(editor, left->parentWidget());
    build_radius_section(editor, left->parentWidget());
    build_arrowheads_section(editor, left->parentWidget());
    build_polygon_section(editor, left->parentWidget());
    build_edge_section(editor, left->parentWidget());
    build_stroke_section(editor, right->parentWidget(), handle_boxes);
    if (!e.length_spins.empty()) {
        // Linking comes after all sections, when the list is complete, so that choosing a unit in
        // one length field reaches the others.
        link_field_unit_picks(e.length_spins);
    }
    if (!e.section_grids.empty()) {
        append_themed_style(body, link_toggle_button_style() +
                                      QStringLiteral(" QWidget[linkBracket=\"true\"] { background: transparent; }"));
    }

    // 9, 10. Label columns; fill layers show the Fill group alone.
    if (e.fill_layer_mode) {
        // The hidden sections are left out, or their longer labels would widen the label column of
        // the one section that is shown.
        align_section_columns({e.fill_form}, {});
    } else {
        std::vector<QFormLayout*> forms{e.fill_form};
        forms.insert(forms.end(), e.left_forms.begin(), e.left_forms.end());
        forms.push_back(e.edge_form);
        align_section_columns(forms, e.section_grids);
    }
    if (e.fill_layer_mode) {
        // The other sections are hidden, not left out, so the refreshers and the reset find their
        // controls as usual.
        for (QGroupBox* group : left->parentWidget()->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
            group->setVisible(group == e.fill_group);
        }
        right->parentWidget()->hide();
    }
    // 11, 12.
    left->addStretch(1);
    right->addStretch(1);
    build_bottom_row(editor, options.mode == 0);
    // A body inside another widget gets its bottom margin from there; its own would be added to
    // it.
    if (&body != &window) {
        QMargins margins = e.main_layout->contentsMargins();
        margins.setBottom(0);
        e.main_layout->setContentsMargins(margins);
    }

    // 13. First sync and wiring.
    refresh_fill_values(e);
    refresh_edge_values(e);
    refresh_stroke_values(e);
    // Sliders get their minimum width before anything is measured; the text heights and the scroll
    // area's width below depend on it.
    for (QSlider* slider : e.page->findChildren<QSlider*>()) {
        slider->setMinimumWidth(std::max(72, slider->minimumWidth()));
    }
    if (e.inside_hint != nullptr) {
        // The hint's height depends on the width at which it wraps. It is fixed once, and the rule
        // is applied again because the spacer had no height to make up for until now.
        e.inside_hint->setFixedHeight(
            e.inside_hint->heightForWidth(std::max(120, e.stroke_form->minimumSize().width())));
        inside_hint_rule(e);
    }
    if (e.density_note != nullptr) {
        e.density_note->fix_height();
    }
    e.page->layout()->activate();
    // The page's minimum plus room for a vertical scroll bar. Without that room, the bar would
    // cover the right edge of the page when it appears, since the page can't scroll sideways.
    e.scroll->setMinimumWidth(e.page->minimumSizeHint().width() + e.scroll->verticalScrollBar()->sizeHint().width());
    apply_fill_rows(e);
    apply_stroke_rows(e);
    connect_fill_section(editor);
    connect_stroke_section(editor);
    if (e.strips->fill != nullptr) {
        refresh_strips(e, load_shape_recent_colors());
    }

    // Applicability note, bindings and the mixed refresh of several layers.
    if (context != nullptr) {
        // Made with a context even for one layer. It stays hidden unless the paint is a gradient
        // or pattern and some layer differs.
        e.fill_applicability = new QLabel(e.fill_group);
        e.fill_applicability->setObjectName(QStringLiteral("shapeFillPaintApplicability"));
        e.fill_applicability->setWordWrap(true);
        e.fill_group->layout()->addWidget(e.fill_applicability);
        bind_by_name(editor);
        if (e.multi) {
            // Giving one position and size to several layers would stack them, so these rows are
            // shown but can't be used. The wrapper is disabled as well, as it holds the step
            // buttons; the link button has no wrapper and stands for itself.
            for (const char* name : {"shapeGeometryXSpin", "shapeGeometryYSpin", "shapeGeometryWidthSpin",
                                     "shapeGeometryHeightSpin", "shapeGeometryLinkButton"}) {
                if (QWidget* widget = body.findChild<QWidget*>(QLatin1String(name))) {
                    widget->setEnabled(false);
                    e.row(widget)->setEnabled(false);
                }
            }
        }
        std::weak_ptr<Editor> weak = editor;
        *e.recorder.mixed_refresh = [weak] {
            // Weak for the same reason as the dash hook: the recorder belongs to the editor, and a
            // strong pointer would close a circle.
            if (EditorPtr locked = weak.lock()) {
                refresh_appearance_mixed_state(*locked);
            }
        };
        (*e.recorder.mixed_refresh)();
        // The settings carry an edit list from the start, even an empty one, so a host that asks
        // before the first change can tell a recording editor from one without a context.
        e.working().edits = std::make_shared<const AppearanceEdits<Settings>>(*e.recorder.edits);
    }

    // 14, 15.
    if (e.fill_layer_mode) {
        window.setProperty("fillLayerSettings", true);
        window.setWindowTitle(tr("Fill Layer Settings"));
    } else if (options.mode == 1) {
        window.setProperty("fillLayerSettings", false);
    }
    // Without keyboard tracking a spin box reports a typed number when it is complete, so typing
    // 120 makes one edit and not three. Steps and arrow keys still report at once. It is done
    // last, to reach every spin box in the body.
    for (QAbstractSpinBox* spin : body.findChildren<QAbstractSpinBox*>()) {
        spin->setKeyboardTracking(false);
    }

    // 16. The record; the editor lives while its widgets or the record do.
    QObject::connect(&body, &QObject::destroyed, [editor] {});
    ShapeAppearanceBody result;
    result.fill_layer_mode = e.fill_layer_mode;
    std::weak_ptr<Editor> weak = editor;
    // Gives an empty size once the editor is gone, so the host can keep this function past the
    // life of the window.
    result.preferred_size = [weak](const QScreen* screen, int reserved) {
        const EditorPtr locked = weak.lock();
        return locked != nullptr ? preferred_body_size(*locked, screen, reserved) : QSize();
    };
    const std::shared_ptr<DialogState> state = e.state;
    // Holds the state itself and not the editor, so the values can still be read after the window
    // is closed.
    result.current_settings = [state] { return state->settings; };
    const AppearanceEditRecorder recorder = e.recorder;
    // For the host to call when the dialog is accepted. With Preview off, the flag is switched on
    // and recorded first, so the host hears the final values as ones to be shown; then they are
    // returned.
    result.accepted_settings = [recorder] {
        if (!recorder.working->preview) {
            recorder.working->preview = true;
            recorder.record({});
        }
        return *recorder.working;
    };
    const std::shared_ptr<std::vector<Settings>> targets = e.targets;
    // Starts over from new layer settings, for a host that has applied the edits so far. The list
    // is emptied, because those edits are in the new settings already and would count a second
    // time. The fields keep their values and the host isn't told, as nothing was edited.
    result.rebase_targets = [recorder, targets](std::vector<Settings> settings) {
        *targets = std::move(settings);
        recorder.edits->items.clear();
        if (recorder.context != nullptr) {
            // The working settings have to get an empty list too, or they would go on carrying the
            // old edits until the next record.
            recorder.working->edits = std::make_shared<const AppearanceEdits<Settings>>();
        }
        *recorder.baseline = *recorder.working;
        if (*recorder.mixed_refresh) {
            (*recorder.mixed_refresh)();
        }
    };
    return result;
}

}  // namespace velmor::ui
