/*
 * Runs a modal dialog in which trace settings are tuned against a live preview, and hands back the
 * settings with the traced result. Control values go through read_controls() into a request on a
 * shared preview state, a worker traces, and completed() shows the picture, anchors and counts. An
 * edit re-matches the preset and restarts a short timer, so tracing begins once the controls rest.
 * OK closes at once when the shown trace is current and otherwise waits for a completion. The
 * preview state must be closed before the dialog object goes away, because its completion callback
 * refers to that object.
 */
#include "ui/trace/image_trace_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/activity_spinner.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/filters/preview_zoom_controls.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"
#include "ui/trace/image_trace_presets.h"
#include "ui/trace/trace_preview_p.h"

namespace velmor::ui {
namespace {

// Preset combo items carry their kind under kKindRole; built-in and user items also carry their
// position in their own list under kIndexRole, so rows and list positions need not agree.
constexpr int kKindRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;
// Zero is also what an invalid QVariant converts to, so a separator would read as kCustom unless
// isValid() is tested first.
constexpr int kCustom = 0;
constexpr int kBuiltIn = 1;
constexpr int kUser = 2;
constexpr const char* kShowAnchorsKey = "imageTrace/showAnchors";

QString preset_title() { return QObject::tr("Save Trace Preset"); }

// The dialog's controls and the state it keeps while it runs, all on the GUI thread.
struct TraceDialog {
    // Declared first, so it is built before the other members and destroyed after them. The
    // widgets behind the raw pointers belong to it through Qt parenting and must not be deleted by
    // hand.
    QDialog dialog;
    QFormLayout* form = nullptr;
    QComboBox* presets = nullptr;
    QToolButton* save = nullptr;
    QToolButton* remove = nullptr;
    QComboBox* mode = nullptr;
    // Kept because its text changes with the mode. It may be null if the form's label is not a
    // QLabel, which update_mode_controls() allows for.
    QLabel* colors_label = nullptr;
    QSpinBox* colors = nullptr;
    QSpinBox* threshold = nullptr;
    QSpinBox* paths = nullptr;
    QSpinBox* corners = nullptr;
    QSpinBox* noise = nullptr;
    QSpinBox* smoothing = nullptr;
    QSpinBox* merge = nullptr;
    QSpinBox* max_anchors = nullptr;
    QComboBox* method = nullptr;
    QCheckBox* snap = nullptr;
    QCheckBox* ignore_white = nullptr;
    QCheckBox* show_anchors = nullptr;
    // Not part of ImageTraceOptions: it is passed beside the options in a request and in the
    // result, and it plays no part in matching presets.
    QCheckBox* palette_from_layer = nullptr;
    QDialogButtonBox* buttons = nullptr;
    TracePreviewWidget* preview = nullptr;
    ActivitySpinner* spinner = nullptr;
    QLabel* info = nullptr;
    QLabel* size_warning = nullptr;
    // While this runs, the controls hold a change that has not been requested yet; ok_pressed()
    // relies on that.
    QTimer debounce;

    // The last delivered trace, null until the first completion. Shared ownership lets the caller
    // keep it after the dialog is gone.
    std::shared_ptr<const ImageTraceResult> latest_result;
    // Generation of the request that produced latest_result. If it differs from state->generation,
    // the picture on screen is out of date.
    std::uint64_t shown_generation = 0;
    // Set when OK was pressed before a current trace was there; the next completion then closes
    // the dialog.
    bool accept_pending = false;
    // True while apply_options() writes the controls, so that their change signals are ignored.
    bool updating = false;
    // The combo's user items refer to this list by index, so a change to the list must be followed
    // by fill_preset_combo().
    QList<ImageTraceUserPreset> user_presets;
    // Shared with the preview worker, so it is held by shared_ptr and not as a plain member.
    std::shared_ptr<TracePreviewState> state;

    explicit TraceDialog(QWidget* parent) : dialog(parent) {}

    // Reads disabled controls too. In black and white mode the colors and merge values are still
    // returned, and they still count when options are compared with a preset.
    ImageTraceOptions read_controls() const {
        ImageTraceOptions o;
        o.mode = static_cast<std::uint8_t>(mode->currentData().toInt());
        o.colors = colors->value();
        o.threshold = threshold->value();
        o.paths = paths->value();
        o.corners = corners->value();
        o.noise = noise->value();
        o.smoothing = smoothing->value();
        o.merge_colors = merge->value();
        o.max_anchors = max_anchors->value();
        o.method = static_cast<std::uint8_t>(method->currentData().toInt());
        o.snap_curves_to_lines = snap->isChecked();
        o.ignore_white = ignore_white->isChecked();
        return o;
    }

    // Selects by stored data and not by row, so items could be reordered freely. A value that no
    // item holds falls back to the first item: a mode of 9 would show as Color.
    static void select_by_data(QComboBox* combo, int value) {
        const int index = combo->findData(value);
        combo->setCurrentIndex(index >= 0 ? index : 0);
    }

    // Writes a whole set of options into the controls without starting a trace; the caller starts
    // one. The clamps repeat the limits given in build_controls(), so a noise of 0 becomes 1 and a
    // max_anchors of 50000 becomes 20000. Callers that need the values really in force must use
    // read_controls() afterwards.
    void apply_options(const ImageTraceOptions& o) {
        // Without this flag each setter that changes a value would run control_changed(), which
        // would match presets against half-written options and restart the timer.
        updating = true;
        select_by_data(mode, o.mode);
        colors->setValue(std::clamp(o.colors, 2, 256));
        threshold->setValue(std::clamp(o.threshold, 1, 255));
        paths->setValue(std::clamp(o.paths, 0, 100));
        corners->setValue(std::clamp(o.corners, 0, 100));
        noise->setValue(std::clamp(o.noise, 1, 100));
        smoothing->setValue(std::clamp(o.smoothing, 0, 10));
        merge->setValue(std::clamp(o.merge_colors, 0, 100));
        max_anchors->setValue(std::clamp(o.max_anchors, 0, 20000));
        select_by_data(method, o.method);
        snap->setChecked(o.snap_curves_to_lines);
        ignore_white->setChecked(o.ignore_white);
        // The muted signals skip this call in control_changed(), so the rows are brought in line
        // with the new mode here, before the flag drops.
        update_mode_controls();
        updating = false;
    }

    // The spin box shares a row widget with its slider, so disabling the parent greys both. The
    // form label is a separate widget and has to be switched on its own.
    void enable_row(QSpinBox* spin, bool on) const {
        QWidget* row = spin->parentWidget();
        row->setEnabled(on);
        if (QWidget* label = form->labelForField(row)) {
            label->setEnabled(on);
        }
    }

    // Fits the rows to the mode: colors and merge apply to color (0) and grayscale (1), threshold
    // to black and white (2). Grayscale uses the same colors spin box under the caption "Grays:".
    void update_mode_controls() {
        const int m = mode->currentData().toInt();
        if (colors_label != nullptr) {
            colors_label->setText(m == 1 ? QObject::tr("Grays:") : QObject::tr("Colors:"));
        }
        enable_row(colors, m != 2);
        enable_row(merge, m != 2);
        enable_row(threshold, m == 2);
    }

    // Rebuilds the list as Custom, the built-ins, then a separator and the user presets if there
    // are any. With the ten built-ins they take rows 1 to 10, the separator row 11, and the first
    // user preset row 12. The old selection is lost, so callers follow with
    // select_matching_preset().
    void fill_preset_combo() {
        const QSignalBlocker block(presets);
        presets->clear();
        presets->addItem(QObject::tr("Custom"));
        presets->setItemData(0, kCustom, kKindRole);
        const auto& builtins = image_trace_presets();
        for (std::size_t i = 0; i < builtins.size(); ++i) {
            presets->addItem(translate_data_text(builtins[i].name));
            presets->setItemData(presets->count() - 1, kBuiltIn, kKindRole);
            presets->setItemData(presets->count() - 1, static_cast<int>(i), kIndexRole);
        }
        if (!user_presets.isEmpty()) {
            presets->insertSeparator(presets->count());
            for (int i = 0; i < user_presets.size(); ++i) {
                presets->addItem(user_presets[i].name);
                presets->setItemData(presets->count() - 1, kUser, kKindRole);
                presets->setItemData(presets->count() - 1, i, kIndexRole);
            }
        }
    }

    // Finds the row for a kind and list index, skipping the separator because it holds no kind.
    // Custom has no index, so its kind alone is enough. If nothing matches, row 0 (Custom) is
    // returned.
    int find_preset_item(int kind, int index) const {
        for (int i = 0; i < presets->count(); ++i) {
            const QVariant k = presets->itemData(i, kKindRole);
            if (k.isValid() && k.toInt() == kind &&
                (kind == kCustom || presets->itemData(i, kIndexRole).toInt() == index)) {
                return i;
            }
        }
        return 0;
    }

    // A missing kind, as with no current item, counts as Custom, so preset deletion is not offered
    // for it.
    int current_kind() const {
        const QVariant kind = presets->currentData(kKindRole);
        return kind.isValid() ? kind.toInt() : kCustom;
    }

    // Makes the combo name what the controls hold, by comparing whole option sets. Built-ins are
    // tried first, then user presets in list order, and the first match wins. Example: picking "3
    // Colors" and switching the mode to black and white leaves 3 colors where the built-in black
    // and white presets have 16, so the combo shows Custom unless a user preset matches.
    void select_matching_preset() {
        const ImageTraceOptions current = read_controls();
        int item = 0;
        const auto& builtins = image_trace_presets();
        const auto builtin = std::find_if(builtins.begin(), builtins.end(),
                                          [&](const ImageTracePreset& p) { return p.options == current; });
        if (builtin != builtins.end()) {
            item = find_preset_item(kBuiltIn, static_cast<int>(builtin - builtins.begin()));
        } else {
            for (int i = 0; i < user_presets.size(); ++i) {
                if (user_presets[i].options == current) {
                    item = find_preset_item(kUser, i);
                    break;
                }
            }
        }
        {
            const QSignalBlocker block(presets);
            presets->setCurrentIndex(item);
        }
        // Read after the new index is set, since current_kind() looks at the current item.
        remove->setEnabled(current_kind() == kUser);
    }

    // Turning it off leaves the info text alone; completed() writes the counts there itself.
    void set_busy(bool on) {
        spinner->set_active(on);
        preview->set_busy(on);
        if (on) {
            info->setText(QObject::tr("Tracing..."));
        }
    }

    void request_preview() { request_trace_preview(*state, read_controls(), palette_from_layer->isChecked()); }

    // Common handler for edits to the controls that make up ImageTraceOptions. The trace itself is
    // left to the timer, so dragging a slider stays cheap.
    void control_changed() {
        if (updating) {
            return;
        }
        update_mode_controls();
        select_matching_preset();
        // start() on a running timer begins the wait again. With a 150 ms interval, changes at 0,
        // 100 and 200 ms lead to one trace at 350 ms.
        debounce.start();
    }

    // Loads the preset behind a row the user picked. The index is checked against the list of its
    // own kind before use. Custom has no options of its own, so picking it leaves the controls and
    // the preview as they are.
    void preset_activated(int item) {
        const int kind = presets->itemData(item, kKindRole).toInt();
        const int index = presets->itemData(item, kIndexRole).toInt();
        if (kind == kUser && index >= 0 && index < user_presets.size()) {
            apply_options(user_presets[index].options);
        } else if (kind == kBuiltIn && index >= 0 && index < static_cast<int>(image_trace_presets().size())) {
            apply_options(image_trace_presets()[static_cast<std::size_t>(index)].options);
        } else {
            return;
        }
        remove->setEnabled(kind == kUser);
        // apply_options() mutes the control signals, so the new trace has to be scheduled here.
        debounce.start();
    }

    // Tells whether a name belongs to Custom or a built-in, ignoring case. Built-ins are checked
    // in both the translated and the source spelling, so "3 colors" is refused in any interface
    // language. The translated text goes through without_direction_isolates() because
    // save_preset() does the same to the typed name.
    bool reserved_name(const QString& name) const {
        if (name.compare(QObject::tr("Custom"), Qt::CaseInsensitive) == 0) {
            return true;
        }
        return std::any_of(image_trace_presets().begin(), image_trace_presets().end(), [&](const ImageTracePreset& p) {
            return name.compare(without_direction_isolates(translate_data_text(p.name)), Qt::CaseInsensitive) == 0 ||
                   name.compare(QString::fromLatin1(p.name), Qt::CaseInsensitive) == 0;
        });
    }

    // Stores the current controls under a name, asking first for the name and then, if it is
    // already in use, for leave to replace. Each early return comes before the list is touched, so
    // a cancelled or refused save changes nothing. A selected user preset offers its own name,
    // which makes updating it quick.
    void save_preset() {
        const QString proposed = current_kind() == kUser ? presets->currentText() : QString();
        QInputDialog ask(&dialog);
        ask.setObjectName(QStringLiteral("imageTraceSavePresetNameDialog"));
        ask.setWindowTitle(preset_title());
        ask.setInputMode(QInputDialog::TextInput);
        ask.setLabelText(QObject::tr("Preset name:"));
        ask.setOkButtonText(QObject::tr("Save"));
        ask.setTextValue(proposed);
        ask.resize(420, ask.sizeHint().height());
        if (exec_dialog(ask) != QDialog::Accepted) {
            return;
        }
        // Trimming comes before the empty test, so a name made only of spaces is refused. It also
        // matches the loader, which trims names when it reads them back.
        const QString name = without_direction_isolates(ask.textValue()).trimmed();
        const QString name_box = QStringLiteral("imageTracePresetNameMessageBox");
        if (name.isEmpty()) {
            show_warning_message(&dialog, preset_title(), QObject::tr("Enter a name for the preset."), QMessageBox::Ok,
                                 QMessageBox::Ok, name_box);
            return;
        }
        if (reserved_name(name)) {
            show_warning_message(&dialog, preset_title(),
                                 QObject::tr("\"%1\" is a built-in preset. Choose another name.").arg(name),
                                 QMessageBox::Ok, QMessageBox::Ok, name_box);
            return;
        }
        const ImageTraceOptions options = read_controls();
        // User preset names are unique regardless of case. The loader drops later duplicates, so
        // appending "Inks" beside "inks" would lose the new one at the next load.
        const auto existing =
            std::find_if(user_presets.begin(), user_presets.end(),
                         [&](const ImageTraceUserPreset& p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (existing == user_presets.end()) {
            user_presets.push_back({name, options});
        } else {
            // Replacing keeps the preset's place in the list but takes the newly typed spelling
            // along with the options. No is the default button, so a stray Enter does not
            // overwrite.
            const QMessageBox::StandardButton answer =
                show_warning_message(&dialog, preset_title(), QObject::tr("Replace the preset \"%1\"?").arg(name),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                                     QStringLiteral("imageTraceReplacePresetMessageBox"));
            if (answer != QMessageBox::Yes) {
                return;
            }
            *existing = {name, options};
        }
        // Written at once, so the preset stays saved even if the trace dialog is then cancelled.
        save_image_trace_user_presets(user_presets);
        fill_preset_combo();
        select_matching_preset();
    }

    void delete_preset() {
        // An item without an index reads as 0, which is also a valid list position; the kind test
        // below is what keeps Custom from deleting the first user preset.
        const int index = presets->currentData(kIndexRole).toInt();
        if (current_kind() != kUser || index < 0 || index >= user_presets.size()) {
            return;
        }
        const QMessageBox::StandardButton answer = show_warning_message(
            &dialog, QObject::tr("Delete Trace Preset"),
            QObject::tr("Delete the preset \"%1\"?").arg(user_presets[index].name), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No, QStringLiteral("imageTraceDeletePresetMessageBox"));
        if (answer != QMessageBox::Yes) {
            return;
        }
        // Removal shifts the later presets down by one, which makes the indexes stored in the
        // combo stale: the preset at 3 is now at 2. The refill below renews them.
        user_presets.removeAt(index);
        save_image_trace_user_presets(user_presets);
        fill_preset_combo();
        // Deleting leaves the control values alone, so the combo goes to Custom unless another
        // preset has the same options.
        select_matching_preset();
    }

    // Accepts only a trace that belongs to the current settings. That holds when no change is
    // waiting on the timer and the shown generation is the newest. Otherwise the dialog stays open
    // and completed() closes it.
    void ok_pressed() {
        if (!debounce.isActive() && latest_result && shown_generation == state->generation.load()) {
            dialog.accept();
            return;
        }
        accept_pending = true;
        // Stops a second press while the wait is on. It is not enabled again here, since the
        // awaited completion closes the dialog.
        buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
        set_busy(true);
        // If OK comes 60 ms after an edit, the timer still has 90 ms to go; it is stopped and the
        // request sent now. If the timer is idle, a trace is already under way and waiting is
        // enough.
        if (debounce.isActive()) {
            debounce.stop();
            request_preview();
        }
    }

    // Receives a finished trace from the preview state. The result and its generation are stored
    // before anything else, because accepting the dialog hands latest_result to the caller. The
    // result is read without a null test, so a completion has to carry one; an empty trace is a
    // result with no layers.
    void completed(TracePreviewState::Completion completion) {
        latest_result = completion.result;
        shown_generation = completion.generation;
        preview->set_trace_image(std::move(completion.image));
        preview->set_anchors(std::move(completion.anchors));
        spinner->set_active(false);
        preview->set_busy(false);
        const auto layers = static_cast<int>(latest_result->layers.size());
        if (layers > 0) {
            info->setText(QObject::tr("%n shape layer(s)", nullptr, layers) + QStringLiteral(", ") +
                          QObject::tr("%n anchor(s)", nullptr, static_cast<int>(latest_result->anchor_count)));
        } else {
            info->setText(QObject::tr("Nothing to trace with these settings."));
        }
        size_warning->setVisible(
            image_trace_result_is_large(latest_result->layers.size(), latest_result->anchor_count));
        // Comes last, so the result is in place before the dialog's event loop ends.
        if (accept_pending) {
            dialog.accept();
        }
    }
};

// Adds a labelled slider and spin box row. The object names are built from one stem:
// "imageTraceNoise" gives "imageTraceNoiseSlider" and "imageTraceNoiseSpin". The tooltip goes on
// the row widget so that it covers both.
QSpinBox* number_row(QFormLayout* form, QWidget* parent, const QString& label, const QString& name, int minimum,
                     int maximum, int value, const QString& suffix, const QString& tip) {
    QSpinBox* spin = add_dialog_slider_spin_row(form, parent, label, name + QStringLiteral("Slider"),
                                                name + QStringLiteral("Spin"), minimum, maximum, value, suffix, 72);
    if (!tip.isEmpty()) {
        spin->parentWidget()->setToolTip(tip);
    }
    return spin;
}

// Like number_row(), but gives the spin box a pixel unit in place of a plain suffix.
QSpinBox* pixel_row(QFormLayout* form, QWidget* parent, const QString& label, const QString& name, int minimum,
                    int maximum, int value, const QString& tip) {
    QSpinBox* spin =
        add_dialog_slider_spin_row(form, parent, label, name + QStringLiteral("Slider"), name + QStringLiteral("Spin"),
                                   minimum, maximum, value, SpinUnit::Pixels, UnitContextProvider(), 72);
    spin->parentWidget()->setToolTip(tip);
    return spin;
}

// Builds the left column and fills the control pointers in TraceDialog. Nothing is connected here,
// so the starting values set off no trace. The limits given to the rows must agree with the clamps
// in apply_options().
void build_controls(TraceDialog& d, QVBoxLayout* column) {
    QDialog* parent = &d.dialog;
    auto* form = new QFormLayout;
    d.form = form;
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(6);
    column->addLayout(form);

    auto* preset_row = new QWidget(parent);
    auto* preset_layout = new QHBoxLayout(preset_row);
    preset_layout->setContentsMargins(0, 0, 0, 0);
    preset_layout->setSpacing(4);
    d.presets = new QComboBox(preset_row);
    d.presets->setObjectName(QStringLiteral("imageTracePresetCombo"));
    preset_layout->addWidget(d.presets, 1);
    d.save = new QToolButton(preset_row);
    d.save->setObjectName(QStringLiteral("imageTraceSavePresetButton"));
    d.save->setText(QObject::tr("Save..."));
    d.save->setAutoRaise(true);
    d.save->setToolTip(QObject::tr("Save the current settings as a preset"));
    preset_layout->addWidget(d.save);
    d.remove = new QToolButton(preset_row);
    d.remove->setObjectName(QStringLiteral("imageTraceDeletePresetButton"));
    d.remove->setText(QObject::tr("Delete"));
    d.remove->setAutoRaise(true);
    d.remove->setEnabled(false);
    d.remove->setToolTip(QObject::tr("Delete the selected user preset"));
    preset_layout->addWidget(d.remove);
    form->addRow(QObject::tr("Preset:"), preset_row);

    d.mode = new QComboBox(parent);
    d.mode->setObjectName(QStringLiteral("imageTraceModeCombo"));
    // The item data is the value stored in ImageTraceOptions::mode and tested in
    // update_mode_controls(), so it must stay fixed if the texts or their order change.
    d.mode->addItem(QObject::tr("Color"), 0);
    d.mode->addItem(QObject::tr("Grayscale"), 1);
    d.mode->addItem(QObject::tr("Black and White"), 2);
    form->addRow(QObject::tr("Mode:", "image trace"), d.mode);

    d.colors = number_row(form, parent, QObject::tr("Colors:"), QStringLiteral("imageTraceColors"), 2, 256, 16, {}, {});
    // The row helper creates the label itself, so it is looked up through the form.
    d.colors_label = qobject_cast<QLabel*>(form->labelForField(d.colors->parentWidget()));
    d.threshold = number_row(form, parent, QObject::tr("Threshold:"), QStringLiteral("imageTraceThreshold"), 1, 255,
                             128, {}, QObject::tr("Pixels darker than this luminance become black"));
    d.paths = number_row(form, parent, QObject::tr("Paths:"), QStringLiteral("imageTracePaths"), 0, 100, 50,
                         QStringLiteral("%"),
                         QObject::tr("Higher values follow the pixels more tightly and use more anchors"));
    d.corners = number_row(form, parent, QObject::tr("Corners:"), QStringLiteral("imageTraceCorners"), 0, 100, 75,
                           QStringLiteral("%"), QObject::tr("Higher values keep more bends as sharp corners"));
    d.noise = pixel_row(form, parent, QObject::tr("Noise:"), QStringLiteral("imageTraceNoise"), 1, 100, 25,
                        QObject::tr("Regions smaller than this many pixels merge into their neighbors"));
    d.smoothing = pixel_row(form, parent, QObject::tr("Smoothing:"), QStringLiteral("imageTraceSmoothing"), 0, 10, 0,
                            QObject::tr("Blurs away grain and compression noise before colors are chosen"));
    d.merge =
        number_row(form, parent, QObject::tr("Merge colors:"), QStringLiteral("imageTraceMergeColors"), 0, 100, 0, {},
                   QObject::tr("Merges traced colors that are nearly identical, so flat areas stay clean; higher "
                               "values merge colors that are further apart"));
    // Qt shows the special text at the spin box's minimum, so 0 appears as "Off" while value()
    // still returns 0. Raising the minimum would attach "Off" to a working value.
    d.merge->setSpecialValueText(QObject::tr("Off"));
    d.max_anchors =
        number_row(form, parent, QObject::tr("Max anchors:"), QStringLiteral("imageTraceMaxAnchors"), 0, 20000, 0, {},
                   QObject::tr("Limits the total anchor count by loosening the curve fit until the result "
                               "fits; Off keeps every anchor"));
    d.max_anchors->setSpecialValueText(QObject::tr("Off"));

    d.method = new QComboBox(parent);
    d.method->setObjectName(QStringLiteral("imageTraceMethodCombo"));
    d.method->addItem(QObject::tr("Abutting (cutout shapes)"), 0);
    d.method->addItem(QObject::tr("Overlapping (stacked shapes)"), 1);
    d.method->setToolTip(
        QObject::tr("Abutting shapes share exact edges. Overlapping shapes are painted without holes "
                    "and stacked, which hides hairline gaps."));
    form->addRow(QObject::tr("Method:"), d.method);

    // Check boxes go straight into the column below the form, so they appear in the order of these
    // calls.
    auto check = [&](const char* name, const QString& text, const QString& tip) {
        auto* box = new QCheckBox(text, parent);
        box->setObjectName(QLatin1String(name));
        box->setToolTip(tip);
        column->addWidget(box);
        return box;
    };
    d.snap = check("imageTraceSnapCheck", QObject::tr("Snap curves to lines"),
                   QObject::tr("Replace nearly straight curves with straight segments"));
    d.ignore_white = check("imageTraceIgnoreWhiteCheck", QObject::tr("Ignore white"),
                           QObject::tr("Leave white areas transparent instead of tracing them"));
    d.show_anchors = check("imageTraceShowAnchorsCheck", QObject::tr("Show anchors"),
                           QObject::tr("Mark the anchor points of the traced paths on the preview"));
    auto* note = new QLabel(QObject::tr("Tracing inside the selection"), parent);
    // request_image_trace() finds this label by its object name and uses the pointer directly, so
    // the two strings must change together.
    note->setObjectName(QStringLiteral("imageTraceSelectionNoteLabel"));
    column->addWidget(note);
    d.palette_from_layer = check("imageTracePaletteFromLayerCheck", QObject::tr("Pick colors from the whole layer"),
                                 QObject::tr("Choose the traced colors from every pixel of the layer, so the selection "
                                             "traces with the same colors as the whole layer. Turn off to choose "
                                             "colors only from the selected pixels."));
    column->addStretch(1);
    d.buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, parent);
    d.buttons->setObjectName(QStringLiteral("imageTraceButtons"));
    column->addWidget(d.buttons);
}

// Builds the right column: the preview, a status row with zoom controls, and the size warning. The
// preview takes the spare height through its stretch factor.
void build_preview(TraceDialog& d, QVBoxLayout* column, QSize logical_size) {
    QDialog* parent = &d.dialog;
    d.preview = new TracePreviewWidget(parent);
    d.preview->setObjectName(QStringLiteral("imageTracePreview"));
    d.preview->setMinimumSize(420, 320);
    // Clicking the preview leaves keyboard focus in the control being edited.
    d.preview->setFocusPolicy(Qt::NoFocus);
    // The source's own pixel dimensions are used, whatever size of image the preview is later
    // given.
    d.preview->set_logical_size(logical_size);
    column->addWidget(d.preview, 1);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    d.spinner = new ActivitySpinner(parent);
    d.spinner->setObjectName(QStringLiteral("imageTraceBusySpinner"));
    row->addWidget(d.spinner);
    d.info = new QLabel(parent);
    d.info->setObjectName(QStringLiteral("imageTracePreviewInfo"));
    d.info->setWordWrap(ui_text_size_percent() > 100);
    row->addWidget(d.info, 1);
    row->addSpacing(8);
    const PreviewZoomControls zoom = add_preview_zoom_controls(*row, parent, QStringLiteral("imageTrace"));
    connect_preview_zoom_controls(zoom, d.preview);
    row->addWidget(new VisibleSizeGrip(parent), 0, Qt::AlignBottom);
    column->addLayout(row);
    d.size_warning = new QLabel(QObject::tr("Large result: editing will be slower and exported SVG files will be "
                                            "large. Lower Paths, raise Noise, or set Max anchors to simplify."),
                                parent);
    d.size_warning->setObjectName(QStringLiteral("imageTraceSizeWarningLabel"));
    d.size_warning->setWordWrap(true);
    // Stays hidden until a completed trace is judged large.
    d.size_warning->hide();
    column->addWidget(d.size_warning);
}

}  // namespace

std::optional<ImageTraceDialogResult> request_image_trace(QWidget* parent, std::shared_ptr<const PixelBuffer> source,
                                                          const ImageTraceOptions& initial_options, bool has_selection,
                                                          std::shared_ptr<const PixelBuffer> whole_layer,
                                                          bool palette_from_layer) {
    // Checked before any widget is built; the source's width and height are read further down
    // without another test.
    if (!source || source->empty()) {
        return std::nullopt;
    }
    // Without a selection the source is not a part of something larger, so there is no separate
    // palette source to offer.
    if (!has_selection) {
        whole_layer.reset();
    }
    TraceDialog d(parent);
    QDialog& dialog = d.dialog;
    dialog.setObjectName(QStringLiteral("imageTraceDialog"));
    auto* outer = new QVBoxLayout(&dialog);
    QVBoxLayout* content =
        install_dark_dialog_chrome(dialog, outer, QObject::tr("Trace Image to Shapes"), DialogChromeCloseMode::Close);
    append_themed_style(dialog, dialog_spinbox_button_style());
    auto* body = new QHBoxLayout;
    content->addLayout(body);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    body->addLayout(left, 0);
    body->addLayout(right, 1);
    build_controls(d, left);
    build_preview(d, right, QSize(source->width(), source->height()));
    dialog.findChild<QLabel*>(QStringLiteral("imageTraceSelectionNoteLabel"))->setVisible(has_selection);
    d.palette_from_layer->setChecked(palette_from_layer);
    // Hiding the box does not change its state, so the caller's value still comes back in the
    // result when the choice was not offered.
    d.palette_from_layer->setVisible(has_selection && whole_layer != nullptr);
    d.user_presets = load_image_trace_user_presets();
    d.fill_preset_combo();

    // Set before the toggled signal is connected, so restoring the setting does not write it back.
    // The preview therefore has to be told separately.
    d.show_anchors->setChecked(app_settings().value(kShowAnchorsKey, false).toBool());
    d.preview->set_show_anchors(d.show_anchors->isChecked());

    d.state = std::make_shared<TracePreviewState>();
    d.state->source = source;
    d.state->whole_layer = whole_layer;
    // Captures the dialog by reference, which holds only while this function runs;
    // close_trace_preview() is called before it returns.
    d.state->on_completion = [&d](TracePreviewState::Completion completion) { d.completed(std::move(completion)); };
    // The state owns start_work, so capturing a shared_ptr to it there would form a cycle and the
    // state would never be freed. The weak pointer is locked for each piece of work, and work
    // arriving after the state is gone is dropped.
    const std::weak_ptr<TracePreviewState> weak = d.state;
    d.state->start_work = [weak](TracePreviewState::Work work) {
        if (const auto state = weak.lock()) {
            start_trace_preview_worker(state, std::move(work));
        }
    };
    d.debounce.setSingleShot(true);
    d.debounce.setInterval(150);

    const auto changed = [&d] { d.control_changed(); };
    QObject::connect(d.mode, &QComboBox::currentIndexChanged, &dialog, changed);
    QObject::connect(d.method, &QComboBox::currentIndexChanged, &dialog, changed);
    for (QSpinBox* spin : {d.colors, d.threshold, d.paths, d.corners, d.noise, d.smoothing, d.merge, d.max_anchors}) {
        QObject::connect(spin, &QSpinBox::valueChanged, &dialog, changed);
    }
    QObject::connect(d.snap, &QCheckBox::toggled, &dialog, changed);
    QObject::connect(d.ignore_white, &QCheckBox::toggled, &dialog, changed);
    // Starts only the timer: the palette source is not in ImageTraceOptions, so the preset match
    // cannot change.
    QObject::connect(d.palette_from_layer, &QCheckBox::toggled, &dialog, [&d] { d.debounce.start(); });
    // Changes only how the preview is drawn, so no new trace is needed. The setting is stored at
    // once and survives Cancel.
    QObject::connect(d.show_anchors, &QCheckBox::toggled, &dialog, [&d](bool on) {
        d.preview->set_show_anchors(on);
        app_settings().setValue(kShowAnchorsKey, on);
    });
    // activated is emitted only when the user picks an item, so setCurrentIndex() in
    // select_matching_preset() does not load a preset over the user's edits.
    QObject::connect(d.presets, &QComboBox::activated, &dialog, [&d](int item) { d.preset_activated(item); });
    QObject::connect(&d.debounce, &QTimer::timeout, &dialog, [&d] {
        d.set_busy(true);
        d.request_preview();
    });
    QObject::connect(d.save, &QToolButton::clicked, &dialog, [&d] { d.save_preset(); });
    QObject::connect(d.remove, &QToolButton::clicked, &dialog, [&d] { d.delete_preset(); });
    QObject::connect(d.buttons, &QDialogButtonBox::accepted, &dialog, [&d] { d.ok_pressed(); });
    QObject::connect(d.buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // The control signals are already connected, but apply_options() mutes them. The first trace
    // is therefore requested directly below, without the timer's delay, and after both callbacks
    // are in place.
    d.apply_options(initial_options);
    d.select_matching_preset();
    d.set_busy(true);
    d.request_preview();

    const int outcome = exec_dialog(dialog);
    // Done on accept and cancel alike, before d leaves scope, since on_completion still refers to
    // it.
    close_trace_preview(*d.state);
    if (outcome != QDialog::Accepted || !d.latest_result) {
        return std::nullopt;
    }
    // The options are read back from the controls, so they carry the clamped values and not the
    // raw initial ones.
    return ImageTraceDialogResult{d.read_controls(), d.latest_result, d.palette_from_layer->isChecked()};
}

}  // namespace velmor::ui
