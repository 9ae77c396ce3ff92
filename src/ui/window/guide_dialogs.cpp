/*
 * Runs two modal dialogs that add guides to the active document, either one guide at a typed
 * position or a whole layout of columns and rows, and keeps the user's layout presets as a JSON
 * array in the settings. The layout dialog takes its fields, held in pixels, as the truth:
 * choosing a preset fills them, and an edit of a field searches for the preset that now fits and
 * shows it in the list. User presets keep lengths in a unit of their own, converted against the
 * open document when applied, compared or saved. Guides change after OK, while saving or deleting
 * a preset takes effect at once and survives Cancel.
 */
#include "ui/window/guide_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "core/edit/guide_layout.h"
#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Translations are looked up under this context, so it has to stay the one the catalogs use; on a
// miss Qt shows the source text.
constexpr char kContext[] = "velmor::ui::MainWindow";
// In pixels, since the length fields hold pixels whatever unit they show. At 32 steps per pixel
// the limit becomes 9,600,000, well inside 32 bits.
constexpr double kLengthLimit = 300000.0;
// Bounds the two count fields and the counts read from stored presets alike.
constexpr int kCountLimit = 64;
// A user preset's list item carries this prefix and the preset's index in presets_, so "user:2" is
// the third one. It tells those items from the built-in ones, which carry their own id.
constexpr char kUserDataPrefix[] = "user:";

[[nodiscard]] QString text(const char* source) { return QCoreApplication::translate(kContext, source); }

// The finite test turns infinity into 0 as well; NaN and negative values also end up as 0.
[[nodiscard]] double positive_or_zero(double value) { return std::isfinite(value) && value > 0.0 ? value : 0.0; }

// A missing key and text that is not a number both give 0, so a damaged setting cannot put an odd
// value into a field.
[[nodiscard]] double stored_length(const QSettings& settings, const char* key) {
    bool ok = false;
    const double value = settings.value(QLatin1String(key), 0.0).toDouble(&ok);
    return ok ? positive_or_zero(value) : 0.0;
}

// Guide positions count in 1/32 pixel: 10.5 pixels become 336. Rounding goes to the nearest step,
// with halves away from zero, so negative positions mirror positive ones.
[[nodiscard]] std::int32_t to_32(double pixels) { return static_cast<std::int32_t>(std::llround(pixels * 32.0)); }

// The parent owns the field. Decimals are set before the range because QDoubleSpinBox rounds its
// limits and values to them; nearly_equal allows for that rounding.
UnitSpinBox* length_field(QWidget* parent, const char* object_name, double minimum) {
    auto* field = new UnitSpinBox(SpinUnit::Pixels, parent);
    field->setObjectName(QLatin1String(object_name));
    field->setDecimals(3);
    field->setRange(minimum, kLengthLimit);
    return field;
}

// The eight values of a layout in pixels: columns axis, then rows axis.
struct LayoutValues {
    // margin_start is the left margin and margin_end the right one.
    GuideLayoutAxis columns;
    // margin_start is the top margin and margin_end the bottom one.
    GuideLayoutAxis rows;
};

// For built-in presets, whose values are already pixels and reach the fields without a unit
// conversion that could leave a remainder.
[[nodiscard]] bool exactly_equal(const GuideLayoutAxis& a, const GuideLayoutAxis& b) {
    return a.count == b.count && a.gutter == b.gutter && a.margin_start == b.margin_start &&
           a.margin_end == b.margin_end;
}

// For user presets, whose converted lengths rarely end at the three decimals a field keeps.
[[nodiscard]] bool nearly_equal(const GuideLayoutAxis& a, const GuideLayoutAxis& b) {
    // Rounding to three decimals moves a value by up to 0.0005, and the rest is slack for floating
    // point. For example, 10 mm at 300 ppi is 118.1102 pixels, the field holds 118.110, and the
    // difference of about 0.0002 still matches.
    constexpr double kTolerance = 0.0006;
    return a.count == b.count && std::abs(a.gutter - b.gutter) <= kTolerance &&
           std::abs(a.margin_start - b.margin_start) <= kTolerance &&
           std::abs(a.margin_end - b.margin_end) <= kTolerance;
}

// A length between the preset's unit and pixels; 0 when it cannot be converted.
[[nodiscard]] double converted(double value, SpinUnit from, SpinUnit to, const UnitConversionContext& context) {
    const std::optional<double> result =
        convert_unit_entry(UnitEntry{.value = value, .unit = from, .has_unit = true}, to, context);
    // The finite test matters to preset_pixels: std::clamp would let a NaN through.
    return result.has_value() && std::isfinite(*result) ? *result : 0.0;
}

// Builds the dialog in the constructor and shows it in run(). The widget pointers refer to
// children of dialog_, which owns them, so they stay valid as long as this object. The signal
// handlers capture this, so the object must stay in place while the dialog is open.
class GuideLayoutDialog {
public:
    // build() reads settings_ and parents widgets to dialog_, so it runs in the body, after both
    // members exist.
    explicit GuideLayoutDialog(MainWindow& window) : window_(window), settings_(app_settings()), dialog_(&window) {
        build();
    }

    // Cancel leaves the guides and the remembered field values untouched.
    void run() {
        if (exec_dialog(dialog_) != QDialog::Accepted) {
            return;
        }
        // Looked up after the dialog has closed, because its event loop may have let the active
        // canvas or document change since the menu command.
        CanvasWidget* canvas = window_.active_canvas();
        if (canvas == nullptr || !window_.has_active_document()) {
            return;
        }
        const LayoutValues values = field_values();
        // These keys are the ones build() restores the fields from, so a renamed key has to change
        // in both places. Lengths are stored in pixels, not in the unit shown.
        settings_.setValue(QStringLiteral("view/guideLayoutColumns"), values.columns.count);
        settings_.setValue(QStringLiteral("view/guideLayoutRows"), values.rows.count);
        settings_.setValue(QStringLiteral("view/guideLayoutColumnGutter"), values.columns.gutter);
        settings_.setValue(QStringLiteral("view/guideLayoutRowGutter"), values.rows.gutter);
        settings_.setValue(QStringLiteral("view/guideLayoutMarginTop"), values.rows.margin_start);
        settings_.setValue(QStringLiteral("view/guideLayoutMarginLeft"), values.columns.margin_start);
        settings_.setValue(QStringLiteral("view/guideLayoutMarginBottom"), values.rows.margin_end);
        settings_.setValue(QStringLiteral("view/guideLayoutMarginRight"), values.columns.margin_end);
        settings_.setValue(QStringLiteral("view/guideLayoutClearExisting"), clear_existing_->isChecked());

        // The snapshot has to hold the guides as they were, so it comes before the list is cleared
        // or extended; the whole layout is then one undo step.
        window_.push_undo_snapshot(text("New Guide Layout"));
        Document& document = window_.document();
        std::vector<DocumentGuide>& guides = document.guides();
        if (clear_existing_->isChecked()) {
            guides.clear();
        }
        // The columns axis divides the width and gives vertical guides; the rows axis below
        // divides the height and gives horizontal ones. Both lists are appended to whatever guides
        // were kept.
        for (const std::int32_t position : guide_layout_positions_32(values.columns, document.width())) {
            guides.push_back(DocumentGuide{GuideOrientation::vertical, position});
        }
        for (const std::int32_t position : guide_layout_positions_32(values.rows, document.height())) {
            guides.push_back(DocumentGuide{GuideOrientation::horizontal, position});
        }
        // The guides were edited directly in the document, so the canvas has to be told.
        canvas->document_changed();
    }

private:
    // Order matters here: presets are loaded before the list is filled, fields get their stored
    // values before their signals are connected, and the matching preset is looked for last.
    // Connected earlier, a field's first setValue would run select_matching() while other field
    // pointers are still null.
    void build() {
        dialog_.setObjectName(QStringLiteral("newGuideLayoutDialog"));
        QVBoxLayout* content = install_dark_dialog_chrome(dialog_, new QVBoxLayout(&dialog_), text("New Guide Layout"),
                                                          DialogChromeCloseMode::Close);
        auto* grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        content->addLayout(grid);

        presets_ = load_guide_layout_user_presets(settings_);
        combo_ = new QComboBox(&dialog_);
        combo_->setObjectName(QStringLiteral("newGuideLayoutPresetCombo"));
        rebuild_preset_list();
        save_button_ = new QPushButton(text("Save Preset..."), &dialog_);
        save_button_->setObjectName(QStringLiteral("newGuideLayoutSavePresetButton"));
        save_button_->setToolTip(text("Save the current layout as a preset"));
        delete_button_ = new QPushButton(text("Delete Preset"), &dialog_);
        delete_button_->setObjectName(QStringLiteral("newGuideLayoutDeletePresetButton"));
        delete_button_->setToolTip(text("Delete the selected saved preset"));
        delete_button_->setEnabled(false);
        // Push buttons in a dialog are auto-default, so Enter in a field could otherwise open the
        // preset name prompt or the delete question instead of accepting the layout.
        for (QPushButton* button : {save_button_, delete_button_}) {
            button->setAutoDefault(false);
            button->setDefault(false);
        }
        auto* preset_row = new QHBoxLayout;
        preset_row->setContentsMargins(0, 0, 0, 0);
        preset_row->setSpacing(4);
        preset_row->addWidget(combo_, 1);
        preset_row->addWidget(save_button_);
        preset_row->addWidget(delete_button_);

        columns_ = count_field("newGuideLayoutColumnsSpin", "view/guideLayoutColumns");
        rows_ = count_field("newGuideLayoutRowsSpin", "view/guideLayoutRows");
        // The last argument names the direction a length is measured in: true for the column
        // gutter and the left and right margins, false for the row gutter and the top and bottom
        // margins. It decides which side of the document a percentage refers to.
        column_gutter_ = layout_length("newGuideLayoutColumnGutterSpin", "view/guideLayoutColumnGutter", true);
        row_gutter_ = layout_length("newGuideLayoutRowGutterSpin", "view/guideLayoutRowGutter", false);
        margin_top_ = layout_length("newGuideLayoutMarginTopSpin", "view/guideLayoutMarginTop", false);
        margin_left_ = layout_length("newGuideLayoutMarginLeftSpin", "view/guideLayoutMarginLeft", true);
        margin_bottom_ = layout_length("newGuideLayoutMarginBottomSpin", "view/guideLayoutMarginBottom", false);
        margin_right_ = layout_length("newGuideLayoutMarginRightSpin", "view/guideLayoutMarginRight", true);
        clear_existing_ = new QCheckBox(text("Clear existing guides"), &dialog_);
        clear_existing_->setObjectName(QStringLiteral("newGuideLayoutClearExistingCheck"));
        clear_existing_->setChecked(settings_.value(QStringLiteral("view/guideLayoutClearExisting"), false).toBool());

        grid->addWidget(label("Preset:", combo_), 0, 0);
        grid->addLayout(preset_row, 0, 1, 1, 3);
        add_pair(grid, 1, "Columns:", columns_, "Gutter:", column_gutter_);
        grid->addWidget(divider(), 2, 0, 1, 4);
        add_pair(grid, 3, "Rows:", rows_, "Gutter:", row_gutter_);
        grid->addWidget(divider(), 4, 0, 1, 4);
        add_pair(grid, 5, "Top margin:", margin_top_, "Bottom:", margin_bottom_);
        add_pair(grid, 6, "Left margin:", margin_left_, "Right:", margin_right_);
        grid->addWidget(clear_existing_, 7, 1, 1, 3);

        // Rows set by the code itself are wrapped in a signal blocker, so after setup this handler
        // answers the user's choice and not the dialog's own updates.
        QObject::connect(combo_, &QComboBox::currentIndexChanged, &dialog_, [this](int index) { choose(index); });
        for (QSpinBox* count : {columns_, rows_}) {
            QObject::connect(count, &QSpinBox::valueChanged, &dialog_, [this] { select_matching(); });
        }
        for (UnitSpinBox* length : lengths()) {
            QObject::connect(length, &QDoubleSpinBox::valueChanged, &dialog_, [this] { select_matching(); });
        }
        QObject::connect(save_button_, &QPushButton::clicked, &dialog_, [this] { save_preset(); });
        QObject::connect(delete_button_, &QPushButton::clicked, &dialog_, [this] { delete_preset(); });
        // The restored values may equal a preset; this shows it in the list and sets the delete
        // button to suit.
        select_matching();

        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
        box->setObjectName(QStringLiteral("newGuideLayoutButtonBox"));
        QObject::connect(box, &QDialogButtonBox::accepted, &dialog_, &QDialog::accept);
        QObject::connect(box, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);
        content->addWidget(box);
        // The selector goes by object name, so it has to agree with the name divider() gives its
        // frames.
        append_themed_style(dialog_, QStringLiteral("QFrame#newGuideLayoutDivider { background: @dlg_divider; "
                                                    "color: @dlg_divider; min-height: 1px; max-height: 1px; "
                                                    "border: 0; }"));
        append_themed_style(dialog_, dialog_spinbox_button_style());
    }

    // A first run starts with 2. Stored numbers are pulled into the range, so 900 becomes 64 and
    // -3 becomes 0; text that is not a number reads as 0.
    QSpinBox* count_field(const char* object_name, const char* key) {
        auto* field = new QSpinBox(&dialog_);
        field->setObjectName(QLatin1String(object_name));
        field->setRange(0, kCountLimit);
        field->setValue(std::clamp(settings_.value(QLatin1String(key), 2).toInt(), 0, kCountLimit));
        return field;
    }

    // horizontal selects the document side used for unit conversion. The stored pixel value is
    // capped before it is set, and registering the field lets the window handle its ruler unit.
    UnitSpinBox* layout_length(const char* object_name, const char* key, bool horizontal) {
        UnitSpinBox* field = length_field(&dialog_, object_name, 0.0);
        field->set_trim_trailing_zeros(true);
        field->set_context_provider(window_.document_unit_context_provider(horizontal));
        field->setValue(std::min(stored_length(settings_, key), kLengthLimit));
        window_.register_ruler_unit_field(field);
        return field;
    }

    QLabel* label(const char* source, QWidget* buddy) {
        auto* shown = new QLabel(text(source), &dialog_);
        shown->setBuddy(buddy);
        shown->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        return shown;
    }

    void add_pair(QGridLayout* grid, int row, const char* first_label, QWidget* first, const char* second_label,
                  QWidget* second) {
        grid->addWidget(label(first_label, first), row, 0);
        grid->addWidget(first, row, 1);
        grid->addWidget(label(second_label, second), row, 2);
        grid->addWidget(second, row, 3);
    }

    QFrame* divider() {
        auto* line = new QFrame(&dialog_);
        line->setObjectName(QStringLiteral("newGuideLayoutDivider"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        return line;
    }

    // The length fields whose edits refresh the preset selection. A new length field has to be
    // added here, or typing in it would leave a preset shown that no longer fits.
    [[nodiscard]] std::array<UnitSpinBox*, 6> lengths() const {
        return {column_gutter_, row_gutter_, margin_top_, margin_left_, margin_bottom_, margin_right_};
    }

    // The braces fill an axis by position: count, gutter, start margin, end margin. Swapping two
    // of the lengths would still compile.
    [[nodiscard]] LayoutValues field_values() const {
        return {
            .columns = {columns_->value(), column_gutter_->value(), margin_left_->value(), margin_right_->value()},
            .rows = {rows_->value(), row_gutter_->value(), margin_top_->value(), margin_bottom_->value()},
        };
    }

    // A setValue that changes a field runs select_matching() at once, with the other fields still
    // holding old values, so the list's row may jump while this runs. Callers therefore must not
    // read the current row afterwards to learn what was chosen.
    void set_fields(const LayoutValues& values) {
        columns_->setValue(values.columns.count);
        column_gutter_->setValue(values.columns.gutter);
        margin_left_->setValue(values.columns.margin_start);
        margin_right_->setValue(values.columns.margin_end);
        rows_->setValue(values.rows.count);
        row_gutter_->setValue(values.rows.gutter);
        margin_top_->setValue(values.rows.margin_start);
        margin_bottom_->setValue(values.rows.margin_end);
    }

    // Converts against the open document, so one preset can give different pixels: 0.5 inch is 150
    // pixels at 300 ppi but 36 at 72 ppi.
    [[nodiscard]] LayoutValues preset_pixels(const GuideLayoutUserPreset& preset) const {
        const SpinUnit unit = spin_unit_for(preset.unit);
        const UnitConversionContext across = window_.document_unit_context(true);
        const UnitConversionContext down = window_.document_unit_context(false);
        const auto px = [unit](double value, const UnitConversionContext& context) {
            // Clamped to the range of the fields; a longer length would be cut by the field and
            // then fail to match its own preset.
            return std::clamp(converted(value, unit, SpinUnit::Pixels, context), 0.0, kLengthLimit);
        };
        return {
            .columns = {preset.columns, px(preset.column_gutter, across), px(preset.margin_left, across),
                        px(preset.margin_right, across)},
            .rows = {preset.rows, px(preset.row_gutter, down), px(preset.margin_top, down),
                     px(preset.margin_bottom, down)},
        };
    }

    // The user preset an item stands for, or none.
    [[nodiscard]] std::optional<std::size_t> user_preset_at(int index) const {
        // With no current row, index -1, the data is empty and the result is none, as it is for
        // "Custom".
        const QString data = combo_->itemData(index).toString();
        if (!data.startsWith(QLatin1String(kUserDataPrefix))) {
            return std::nullopt;
        }
        bool ok = false;
        // std::size counts the closing zero of the literal, hence the minus 1: "user:2" is cut
        // after five characters, leaving "2".
        const int number = data.mid(static_cast<qsizetype>(std::size(kUserDataPrefix) - 1)).toInt(&ok);
        if (!ok || number < 0 || static_cast<std::size_t>(number) >= presets_.size()) {
            return std::nullopt;
        }
        return static_cast<std::size_t>(number);
    }

    // Row 0 is "Custom", the built-in presets follow from row 1, then a separator and the user
    // presets if there are some. With four built-ins the separator is row 5 and the first user
    // preset row 6. Other methods count on built-in i being at row i + 1.
    void rebuild_preset_list() {
        // Clearing and refilling moves the current row, which would otherwise run choose() on a
        // half-built list. The rebuild leaves "Custom" current, so a call of select_matching() has
        // to follow.
        const QSignalBlocker quiet(combo_);
        combo_->clear();
        combo_->addItem(text("Custom"), QString());
        for (const GuideLayoutPreset& preset : guide_layout_presets()) {
            const QString id = QString::fromLatin1(preset.id.data(), static_cast<qsizetype>(preset.id.size()));
            combo_->addItem(translate_data_text(preset.name), id);
        }
        if (!presets_.empty()) {
            combo_->insertSeparator(combo_->count());
            for (std::size_t i = 0; i < presets_.size(); ++i) {
                // The number is a position in presets_, so adding or erasing a preset calls for a
                // rebuild of the list.
                combo_->addItem(presets_[i].name, QLatin1String(kUserDataPrefix) + QString::number(i));
            }
        }
    }

    // Shows the first preset equal to the fields, built-in ones before user ones, or "Custom" when
    // none fits. Row 0 doubles as "nothing found yet", which is what ends both loops at the first
    // match. The clear-guides box takes no part in the comparison.
    void select_matching() {
        const LayoutValues values = field_values();
        int match = 0;
        const std::vector<GuideLayoutPreset>& builtins = guide_layout_presets();
        for (std::size_t i = 0; i < builtins.size() && match == 0; ++i) {
            if (exactly_equal(builtins[i].columns, values.columns) && exactly_equal(builtins[i].rows, values.rows)) {
                match = static_cast<int>(i) + 1;
            }
        }
        for (std::size_t i = 0; i < presets_.size() && match == 0; ++i) {
            const LayoutValues preset = preset_pixels(presets_[i]);
            if (nearly_equal(preset.columns, values.columns) && nearly_equal(preset.rows, values.rows)) {
                // Found by its data rather than counted, because the separator shifts the rows of
                // user presets.
                match = combo_->findData(QLatin1String(kUserDataPrefix) + QString::number(i));
            }
        }
        {
            // Without the blocker, typing values that happen to fit a user preset would run
            // choose(), which would write to the fields again and overwrite the clear-guides box.
            const QSignalBlocker quiet(combo_);
            combo_->setCurrentIndex(std::max(match, 0));
        }
        delete_button_->setEnabled(user_preset_at(combo_->currentIndex()).has_value());
    }

    // Copies the chosen preset into the fields. "Custom" copies nothing, so if the fields still
    // fit a preset, the final match puts the list back on that preset.
    void choose(int index) {
        if (const std::optional<std::size_t> user = user_preset_at(index)) {
            // The index was read before this call and presets_ does not change during it, so it
            // still names the chosen preset on the next line even if the list's row has moved.
            set_fields(preset_pixels(presets_[*user]));
            clear_existing_->setChecked(presets_[*user].clear_existing);
        } else if (index >= 1 && index <= static_cast<int>(guide_layout_presets().size())) {
            // Row 0 is "Custom", so row 3 stands for the built-in preset at index 2.
            const GuideLayoutPreset& preset = guide_layout_presets()[static_cast<std::size_t>(index - 1)];
            set_fields({preset.columns, preset.rows});
        }
        // Needed even though field edits do this too: when the chosen values equal those already
        // shown, no field sends a signal.
        select_matching();
    }

    // Expects a name already simplified and free of direction isolates. Built-in names are
    // compared as translated and as written in the source, so a saved name still cannot clash with
    // them after a switch to or from the source language.
    [[nodiscard]] bool is_builtin_name(const QString& name) const {
        const auto same = [&name](const QString& other) {
            return name.compare(without_direction_isolates(other), Qt::CaseInsensitive) == 0;
        };
        if (same(text("Custom"))) {
            return true;
        }
        return std::any_of(guide_layout_presets().begin(), guide_layout_presets().end(),
                           [&same](const GuideLayoutPreset& preset) {
                               return same(translate_data_text(preset.name)) || same(QString::fromLatin1(preset.name));
                           });
    }

    void warn(const QString& message) {
        (void)show_warning_message(&dialog_, text("Save Guide Layout Preset"), message, QMessageBox::Ok,
                                   QMessageBox::Ok, QStringLiteral("newGuideLayoutPresetNameMessageBox"));
    }

    // A cancelled prompt, a refused name or a declined replacement returns to the layout dialog
    // with the fields and the stored presets unchanged.
    void save_preset() {
        const std::optional<std::size_t> current = user_preset_at(combo_->currentIndex());
        QInputDialog input(&dialog_);
        input.setObjectName(QStringLiteral("newGuideLayoutSavePresetNameDialog"));
        input.setWindowTitle(text("Save Guide Layout Preset"));
        input.setLabelText(text("Preset name:"));
        input.setInputMode(QInputDialog::TextInput);
        // A name is offered while the fields still fit a user preset; once an edit has moved the
        // list to "Custom", the prompt starts empty.
        input.setTextValue(current.has_value() ? presets_[*current].name : QString());
        input.setOkButtonText(text("Save"));
        input.resize(420, input.sizeHint().height());
        if (exec_dialog(input) != QDialog::Accepted) {
            return;
        }
        // Trims the ends and folds inner runs of white space, so "  My   grid " becomes "My grid"
        // and a name of spaces counts as empty. The loader simplifies names too, so a stored name
        // reads back the same.
        const QString name = without_direction_isolates(input.textValue()).simplified();
        if (name.isEmpty()) {
            warn(text("Enter a name for the preset."));
            return;
        }
        if (is_builtin_name(name)) {
            warn(text("\"%1\" is a built-in preset. Choose another name.").arg(name));
            return;
        }
        // The unit shown by the column gutter is taken for the whole preset; a display unit with
        // no measurement unit of its own falls back to pixels.
        const std::optional<MeasurementUnit> shown = measurement_unit_for(column_gutter_->display_unit());
        GuideLayoutUserPreset preset;
        preset.name = name;
        preset.unit = shown.value_or(MeasurementUnit::Pixels);
        const SpinUnit unit = spin_unit_for(preset.unit);
        const UnitConversionContext across = window_.document_unit_context(true);
        const UnitConversionContext down = window_.document_unit_context(false);
        // The reverse of preset_pixels(), so a field must use the same direction here as there.
        // For example, 118.11 pixels at 300 ppi are stored as about 9.99998 mm and come back as
        // 118.11.
        const auto in_unit = [unit](const UnitSpinBox* field, const UnitConversionContext& context) {
            return converted(field->value(), SpinUnit::Pixels, unit, context);
        };
        preset.columns = columns_->value();
        preset.rows = rows_->value();
        preset.column_gutter = in_unit(column_gutter_, across);
        preset.row_gutter = in_unit(row_gutter_, down);
        preset.margin_top = in_unit(margin_top_, down);
        preset.margin_left = in_unit(margin_left_, across);
        preset.margin_bottom = in_unit(margin_bottom_, down);
        preset.margin_right = in_unit(margin_right_, across);
        preset.clear_existing = clear_existing_->isChecked();

        // Names that differ just in case count as one preset. The loader drops such duplicates, so
        // a second entry would be lost on the next load.
        const auto existing = std::find_if(presets_.begin(), presets_.end(), [&name](const GuideLayoutUserPreset& p) {
            return p.name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (existing != presets_.end()) {
            const QMessageBox::StandardButton answer = show_warning_message(
                &dialog_, text("Save Guide Layout Preset"), text("Replace the preset \"%1\"?").arg(existing->name),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                QStringLiteral("newGuideLayoutReplacePresetMessageBox"));
            // No is the default button. On Yes the new preset takes the old one's place in the
            // order, along with the new spelling of the name.
            if (answer != QMessageBox::Yes) {
                return;
            }
            *existing = std::move(preset);
        } else {
            presets_.push_back(std::move(preset));
        }
        // Stored first, then the list is rebuilt and the row found again. If a built-in or an
        // earlier user preset has the same values, that one is shown instead of the preset just
        // saved.
        store_guide_layout_user_presets(presets_);
        rebuild_preset_list();
        select_matching();
    }

    void delete_preset() {
        // Read before the question is shown; the same index then serves the message and the erase.
        const std::optional<std::size_t> current = user_preset_at(combo_->currentIndex());
        if (!current.has_value()) {
            return;
        }
        const QMessageBox::StandardButton answer = show_warning_message(
            &dialog_, text("Delete Guide Layout Preset"),
            text("Delete the preset \"%1\"?").arg(presets_[*current].name), QMessageBox::Yes | QMessageBox::No,
            QMessageBox::No, QStringLiteral("newGuideLayoutDeletePresetMessageBox"));
        if (answer != QMessageBox::Yes) {
            return;
        }
        // Later presets move down by one, so the item data "user:3" would now name the wrong
        // preset until the list is rebuilt. The fields keep their values, and the list falls back
        // to "Custom" or to another preset that fits.
        presets_.erase(presets_.begin() + static_cast<std::ptrdiff_t>(*current));
        store_guide_layout_user_presets(presets_);
        rebuild_preset_list();
        select_matching();
    }

    MainWindow& window_;
    QSettings settings_;
    QDialog dialog_;
    // Working copy of the stored presets, written back whole after a save or a delete. Its order
    // is the order of the list and gives the items their numbers.
    std::vector<GuideLayoutUserPreset> presets_;
    // This pointer and the ones below are set in build().
    QComboBox* combo_ = nullptr;
    QPushButton* save_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QSpinBox* columns_ = nullptr;
    QSpinBox* rows_ = nullptr;
    // The value of a length field is in pixels, whatever unit it displays.
    UnitSpinBox* column_gutter_ = nullptr;
    UnitSpinBox* row_gutter_ = nullptr;
    UnitSpinBox* margin_top_ = nullptr;
    UnitSpinBox* margin_left_ = nullptr;
    UnitSpinBox* margin_bottom_ = nullptr;
    UnitSpinBox* margin_right_ = nullptr;
    QCheckBox* clear_existing_ = nullptr;
};

}  // namespace

// Reads leniently: a missing key, broken JSON or a value that is not an array gives an empty list,
// and a bad entry is skipped without losing the others.
std::vector<GuideLayoutUserPreset> load_guide_layout_user_presets(const QSettings& settings) {
    std::vector<GuideLayoutUserPreset> presets;
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(settings.value(QLatin1String(kGuideLayoutUserPresetsKey)).toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return presets;
    }
    for (const QJsonValue element : document.array()) {
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject object = element.toObject();
        const QString name = object.value(QStringLiteral("name")).toString().simplified();
        // The first entry with a name wins, ignoring case; nameless entries are dropped because
        // the list and the replace question identify a preset by its name.
        if (name.isEmpty() || std::any_of(presets.begin(), presets.end(), [&name](const GuideLayoutUserPreset& p) {
                return p.name.compare(name, Qt::CaseInsensitive) == 0;
            })) {
            continue;
        }
        // Clamped while still a double, since casting a huge value to int is undefined: 3.9 gives
        // 3, -2 gives 0 and 1e12 gives 64. A missing or non-numeric entry gives 0.
        const auto count = [&object](const char* key) {
            const double value = object.value(QLatin1String(key)).toDouble();
            return std::isfinite(value) ? static_cast<int>(std::clamp(std::trunc(value), 0.0, double{kCountLimit})) : 0;
        };
        // No upper limit here, because the number is in the preset's own unit; preset_pixels()
        // caps it after conversion.
        const auto length = [&object](const char* key) {
            return positive_or_zero(object.value(QLatin1String(key)).toDouble());
        };
        presets.push_back(GuideLayoutUserPreset{
            .name = name,
            .unit = measurement_unit_from_settings_token(object.value(QStringLiteral("unit")).toString(),
                                                         MeasurementUnit::Pixels),
            .columns = count("columns"),
            .rows = count("rows"),
            .column_gutter = length("columnGutter"),
            .row_gutter = length("rowGutter"),
            .margin_top = length("marginTop"),
            .margin_left = length("marginLeft"),
            .margin_bottom = length("marginBottom"),
            .margin_right = length("marginRight"),
            .clear_existing = object.value(QStringLiteral("clearExisting")).toBool(false),
        });
    }
    return presets;
}

// Replaces the whole stored list. An empty one removes the key, which the loader reads back as no
// presets.
void store_guide_layout_user_presets(const std::vector<GuideLayoutUserPreset>& presets) {
    QSettings settings = app_settings();
    if (presets.empty()) {
        settings.remove(QLatin1String(kGuideLayoutUserPresetsKey));
        return;
    }
    QJsonArray array;
    for (const GuideLayoutUserPreset& preset : presets) {
        // The key names and the unit token have to agree with load_guide_layout_user_presets(),
        // which falls back to defaults for what it does not find.
        array.append(QJsonObject{
            {QStringLiteral("name"), preset.name},
            {QStringLiteral("unit"), measurement_unit_settings_token(preset.unit)},
            {QStringLiteral("columns"), preset.columns},
            {QStringLiteral("rows"), preset.rows},
            {QStringLiteral("columnGutter"), preset.column_gutter},
            {QStringLiteral("rowGutter"), preset.row_gutter},
            {QStringLiteral("marginTop"), preset.margin_top},
            {QStringLiteral("marginLeft"), preset.margin_left},
            {QStringLiteral("marginBottom"), preset.margin_bottom},
            {QStringLiteral("marginRight"), preset.margin_right},
            {QStringLiteral("clearExisting"), preset.clear_existing},
        });
    }
    settings.setValue(QLatin1String(kGuideLayoutUserPresetsKey), QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Does nothing without an active canvas. The guide is added through the canvas after OK, and
// unlike the layout dialog this one remembers no values.
void new_guide_dialog(MainWindow& window) {
    if (window.active_canvas() == nullptr) {
        return;
    }
    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("newGuideDialog"));
    QVBoxLayout* content =
        install_dark_dialog_chrome(dialog, new QVBoxLayout(&dialog), text("New Guide"), DialogChromeCloseMode::Close);
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(8);
    auto* orientation = new QComboBox(&dialog);
    orientation->setObjectName(QStringLiteral("newGuideOrientationCombo"));
    // The item data is cast to GuideOrientation at the end, so these numbers have to equal the
    // enum's values.
    orientation->addItem(text("Vertical"), 0);
    orientation->addItem(text("Horizontal"), 1);
    orientation->setCurrentIndex(0);
    // A guide may lie outside the canvas, hence the negative minimum; the layout dialog's lengths
    // start at 0.
    UnitSpinBox* position = length_field(&dialog, "newGuidePositionSpin", -kLengthLimit);
    position->setValue(0.0);
    // Percent refers to the height for a horizontal guide, the width otherwise.
    position->set_context_provider(
        [window = QPointer<MainWindow>(&window), orientation = QPointer<QComboBox>(orientation)] {
            // The field keeps this provider, so window and combo box are held by QPointer, which
            // turns null once the object is gone. A default context is then returned.
            if (window == nullptr) {
                return UnitConversionContext{};
            }
            // Read at the time of the call, so a change of orientation also changes what a
            // percentage means. On an 800 x 600 canvas, 50% is 400 pixels for a vertical guide and
            // 300 for a horizontal one.
            const bool horizontal_guide = orientation != nullptr && orientation->currentData().toInt() == 1;
            return window->document_unit_context(!horizontal_guide);
        });
    window.register_ruler_unit_field(position);
    form->addRow(text("Orientation:"), orientation);
    form->addRow(text("Position:"), position);
    content->addLayout(form);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->setObjectName(QStringLiteral("newGuideButtonBox"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    content->addWidget(box);
    append_themed_style(dialog, dialog_spinbox_button_style());
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    // Asked for again, because the active canvas may have changed or gone while the dialog was
    // open.
    if (CanvasWidget* canvas = window.active_canvas()) {
        canvas->add_guide(static_cast<GuideOrientation>(orientation->currentData().toInt()), to_32(position->value()));
    }
}

void new_guide_layout_dialog(MainWindow& window) {
    if (window.active_canvas() == nullptr) {
        return;
    }
    // The temporary lives until the end of this statement, so the dialog and its handlers outlast
    // run().
    GuideLayoutDialog(window).run();
}

}  // namespace velmor::ui
