/*
 * Runs four preset flows, each a straight line of dialogs and early returns that ends in a message
 * box or in a finished file operation. Names become paths through the helpers for the preset kind;
 * save and export then call the writer hook, while import checks the file with the reader hook and
 * copies its bytes. Save, delete and import finish in presets_changed, which tells the dialog
 * first and then reads its selection again for the Delete button. A std::exception thrown by a
 * hook or by the file writing stops inside the flow, so the dialog never sees it.
 */
#include "ui/adjustments/adjustment_preset_buttons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

#include "core/process/atomic_file.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/path_conversion.h"

namespace velmor::ui {

namespace {

// Checked twice on import: against the size the file reports and against the bytes really read.
constexpr qint64 kMaximumImportBytes = 65536;
constexpr int kLastImportNumber = 999;

// Gives every button the widest size hint as its minimum, so labels of different length still line
// up: hints of 70, 62, 78 and 74 all become 78.
void even_minimum_widths(std::initializer_list<QPushButton*> buttons) {
    int widest = 0;
    for (QPushButton* button : buttons) {
        widest = std::max(widest, button->sizeHint().width());
    }
    for (QPushButton* button : buttons) {
        button->setMinimumWidth(widest);
    }
}

}  // namespace

// The buttons are children of this widget, so Qt deletes them with it. The prefix starts their
// object names: "blackWhite" gives "blackWhiteSavePresetButton", and the Black & White dialog
// finds its buttons by that name.
AdjustmentPresetButtons::AdjustmentPresetButtons(AdjustmentPresetKind kind, const QString& prefix,
                                                 Arrangement arrangement, Hooks hooks, QWidget* parent)
    : QWidget(parent), kind_(kind), arrangement_(arrangement), prefix_(prefix), hooks_(std::move(hooks)) {
    setObjectName(prefix + QStringLiteral("PresetButtons"));
    const auto make = [this, &prefix](const QString& text, const char* key, const QString& tip) {
        auto* button = new QPushButton(text, this);
        // Push buttons in a dialog are auto-default by themselves; without this, Enter could press
        // a preset button instead of the dialog's own default.
        button->setAutoDefault(false);
        button->setObjectName(prefix + QLatin1String(key) + QStringLiteral("PresetButton"));
        button->setToolTip(tip);
        return button;
    };
    save_button_ = make(tr("Save..."), "Save", tr("Save the current settings as a preset"));
    delete_button_ = make(tr("Delete"), "Delete", tr("Delete the selected preset"));
    import_button_ = make(tr("Import..."), "Import", tr("Add a preset file to your presets"));
    export_button_ = make(tr("Export..."), "Export", tr("Write the current settings to a preset file"));
    const std::initializer_list<QPushButton*> buttons{save_button_, delete_button_, import_button_, export_button_};

    switch (arrangement) {
        case Arrangement::row: {
            auto* layout = new QHBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(4);
            for (QPushButton* button : buttons) {
                QSizePolicy policy = button->sizePolicy();
                // With the hint ignored and an equal stretch of 1, the four buttons share the
                // width evenly whatever their labels; row_size() then has to supply the width they
                // need.
                policy.setHorizontalPolicy(QSizePolicy::Ignored);
                button->setSizePolicy(policy);
                layout->addWidget(button, 1);
            }
            break;
        }
        case Arrangement::column: {
            auto* layout = new QVBoxLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(4);
            for (QPushButton* button : buttons) {
                layout->addWidget(button);
            }
            // Takes up spare height below the buttons, so they stay together at the top.
            layout->addStretch(1);
            even_minimum_widths(buttons);
            break;
        }
        // The grid, and also the fallback for a value outside the enum: Save and Delete above
        // Import and Export.
        default: {
            auto* layout = new QGridLayout(this);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(4);
            layout->addWidget(save_button_, 0, 0);
            layout->addWidget(delete_button_, 0, 1);
            layout->addWidget(import_button_, 1, 0);
            layout->addWidget(export_button_, 1, 1);
            even_minimum_widths(buttons);
            break;
        }
    }
    connect(save_button_, &QPushButton::clicked, this, [this] { save_preset(); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { delete_preset(); });
    connect(import_button_, &QPushButton::clicked, this, [this] { import_preset(); });
    connect(export_button_, &QPushButton::clicked, this, [this] { export_preset(); });
    // An empty directory means there is nowhere to keep presets, so Save and Import are off.
    // Export stays on because the user picks its target.
    const bool has_folder = !user_adjustment_presets_directory(kind_).isEmpty();
    save_button_->setEnabled(has_folder);
    import_button_->setEnabled(has_folder);
    // This already calls the selection hook, so the hook must work before the constructor has
    // returned.
    refresh();
}

AdjustmentPresetButtons::~AdjustmentPresetButtons() = default;

// With a widest hint of 80 and a spacing of 4 the width is 4 * 80 + 3 * 4 = 332; the height is
// that of the tallest button.
QSize AdjustmentPresetButtons::row_size() const {
    int width = 0;
    int height = 0;
    for (const QPushButton* button : {save_button_, delete_button_, import_button_, export_button_}) {
        width = std::max(width, button->sizeHint().width());
        height = std::max(height, button->sizeHint().height());
    }
    const int spacing = layout() != nullptr ? layout()->spacing() : 4;
    return {std::max(0, 4 * width + 3 * spacing), std::max(0, height)};
}

// In a row the ignored policy removes the button widths from the layout's own hint, which would
// come out far too narrow.
QSize AdjustmentPresetButtons::sizeHint() const {
    return arrangement_ == Arrangement::row ? row_size() : QWidget::sizeHint();
}

QSize AdjustmentPresetButtons::minimumSizeHint() const {
    return arrangement_ == Arrangement::row ? row_size() : QWidget::minimumSizeHint();
}

// No hook and no selected user preset look the same to the callers.
std::optional<QString> AdjustmentPresetButtons::selected_name() const {
    if (!hooks_.selected_user_preset) {
        return std::nullopt;
    }
    return hooks_.selected_user_preset();
}

// The selection isn't stored here, so the dialog has to call this after each change of its own
// selection.
void AdjustmentPresetButtons::refresh() { delete_button_->setEnabled(selected_name().has_value()); }

// The hook runs first because it may move the selection that refresh() then reads. An empty name
// means that there is no preset to select.
void AdjustmentPresetButtons::presets_changed(const QString& name) {
    if (hooks_.user_presets_changed) {
        hooks_.user_presets_changed(name);
    }
    refresh();
}

// The prompt starts with the selected preset's name, so accepting it unchanged leads to the
// replace question.
void AdjustmentPresetButtons::save_preset() {
    const std::optional<QString> selected = selected_name();
    const std::optional<QString> text = request_text_input(window(), QStringLiteral("adjustmentPresetNameDialog"),
                                                           tr("Save Preset"), tr("Preset name:"),
                                                           selected.value_or(QString()));
    if (!text) {
        return;
    }
    const QString path = user_adjustment_preset_path(kind_, text->trimmed());
    if (path.isEmpty()) {
        show_critical_message(this, tr("Save Preset"), tr("Enter a name for the preset."),
                              QStringLiteral("adjustmentPresetNameErrorMessageBox"));
        return;
    }
    // Taken from the path and not from the typed text, so the question and the name reported at
    // the end match the file. Only the last suffix is cut: "a.b.ext" gives "a.b".
    const QString shown = QFileInfo(path).completeBaseName();
    const QString question = tr("A preset named \"%1\" already exists. Replace it?").arg(shown);
    // The question appears only for an existing file, and No is the default button.
    if (QFileInfo::exists(path) &&
        show_warning_message(this, tr("Save Preset"), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                             QStringLiteral("adjustmentPresetReplaceMessageBox")) != QMessageBox::Yes) {
        return;
    }
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Thrown inside the try so that a missing writer ends in the same message as a failed
        // write.
        if (!hooks_.write_preset) {
            throw std::runtime_error("No preset writer");
        }
        hooks_.write_preset(path);
    } catch (const std::exception&) {
        show_critical_message(this, tr("Save Preset"), tr("The preset could not be saved."),
                              QStringLiteral("adjustmentPresetSaveErrorMessageBox"));
        return;
    }
    presets_changed(shown);
}

// The name check guards direct calls, since the button itself is disabled without a selection.
void AdjustmentPresetButtons::delete_preset() {
    const std::optional<QString> name = selected_name();
    if (!name) {
        return;
    }
    if (show_warning_message(this, tr("Delete Preset"), tr("Delete the preset \"%1\"?").arg(*name),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                             QStringLiteral("adjustmentPresetDeleteMessageBox")) != QMessageBox::Yes) {
        return;
    }
    // The same helper that gave the save path turns the name back into the file to remove.
    const QString path = user_adjustment_preset_path(kind_, *name);
    if (!path.isEmpty() && QFile::remove(path)) {
        presets_changed(QString());
        return;
    }
    show_critical_message(this, tr("Delete Preset"), tr("The preset could not be deleted."),
                          QStringLiteral("adjustmentPresetDeleteErrorMessageBox"));
}

// Copies the chosen file byte for byte under a free name; the reader hook only decides whether it
// is acceptable.
void AdjustmentPresetButtons::import_preset() {
    const QString chosen =
        get_open_file_name(this, tr("Import Preset"), QString(), adjustment_preset_file_filter(kind_), nullptr,
                           prefix_ + QStringLiteral("PresetImportFileDialog"));
    if (chosen.isEmpty()) {
        return;
    }
    const auto fail = [this] {
        show_critical_message(this, tr("Import Preset"),
                              tr("The preset could not be imported. The file may be damaged or unsupported."),
                              QStringLiteral("adjustmentPresetImportErrorMessageBox"));
    };
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaximumImportBytes) {
        fail();
        return;
    }
    // Asks for one byte above the limit, so a file that grew or misreported its size shows up as
    // 65537 bytes and is refused.
    const QByteArray bytes = file.read(kMaximumImportBytes + 1);
    if (bytes.size() > kMaximumImportBytes) {
        fail();
        return;
    }
    // The name, then "name 2" up to "name 999"; when every one is taken the
    // import fails rather than replace the last.
    const QString base = QFileInfo(chosen).completeBaseName();
    QString target = user_adjustment_preset_path(kind_, base);
    // With "Warm" and "Warm 2" taken, the target becomes "Warm 3". After "Warm 999" the number is
    // 1000, which clears the target. A path that comes back empty also ends the loop.
    for (int number = 2; !target.isEmpty() && QFileInfo::exists(target); ++number) {
        if (number > kLastImportNumber) {
            target.clear();
            break;
        }
        target = user_adjustment_preset_path(kind_, base + QLatin1Char(' ') + QString::number(number));
    }
    if (target.isEmpty()) {
        fail();
        return;
    }
    try {
        if (!hooks_.read_preset) {
            throw std::runtime_error("No preset reader");
        }
        // Must come before the write: a bad file throws here, so nothing has reached the preset
        // folder yet.
        hooks_.read_preset(chosen);
        QDir().mkpath(QFileInfo(target).absolutePath());
        write_file_bytes_atomically(to_filesystem_path(target),
                                    std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))),
                                    "Could not open the preset file for writing", "Could not write the preset file");
    } catch (const std::exception&) {
        fail();
        return;
    }
    presets_changed(QFileInfo(target).completeBaseName());
}

void AdjustmentPresetButtons::export_preset() {
    QString path = get_save_file_name(this, tr("Export Preset"), QString(), adjustment_preset_file_filter(kind_),
                                      nullptr, prefix_ + QStringLiteral("PresetExportFileDialog"));
    if (path.isEmpty()) {
        return;
    }
    // Adds the kind's suffix only to a name without one; a name that already has a suffix is kept
    // as typed.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QLatin1Char('.') + adjustment_preset_suffix(kind_);
    }
    try {
        if (!hooks_.write_preset) {
            throw std::runtime_error("No preset writer");
        }
        hooks_.write_preset(path);
        // Reached only after the writer returned without throwing. The preset list is not touched,
        // as an export adds nothing to it.
        offer_browser_download_for_saved_file(path);
    } catch (const std::exception&) {
        show_critical_message(this, tr("Export Preset"), tr("The preset could not be exported."),
                              QStringLiteral("adjustmentPresetExportErrorMessageBox"));
    }
}

}  // namespace velmor::ui
