// The Photo Filter and Color Lookup dialogs: a filter colour from the colour
// dialog, and a 3D lookup table read from a file.

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <span>
#include <vector>

#include "core/adjust/color_lookup_registry.h"
#include "core/adjust/color_lookup_table.h"
#include "core/adjust/photo_filter.h"
#include "ui/adjustments/adjustment_dialogs.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Free functions have no tr() of their own, so strings are looked up in the "QObject" context;
// without a translation the English text comes back.
QString tr_q(const char* text) { return QCoreApplication::translate("QObject", text); }

// Computed from the record on each call, so the button and the colour dialog's starting colour
// follow the stored filter values and need no second copy.
[[nodiscard]] QColor swatch_color(const PhotoFilterAdjustment& record) {
    const RgbColor rgb = photo_filter_color(record);
    return QColor(rgb.r, rgb.g, rgb.b);
}

void restyle_swatch(QPushButton& button, const PhotoFilterAdjustment& record) {
    set_themed_style(button, color_button_style(swatch_color(record)));
}

// Elides to the minimum width, not the current one, which is not yet settled on the first call
// before layout. A null table reads "None" whatever the name holds, and the tooltip keeps the full
// text.
void refresh_lookup_name(QLabel& label, const ColorLookupAdjustment& record) {
    const QString full = record.table != nullptr ? QString::fromStdString(record.name) : tr_q("None");
    label.setText(QFontMetrics(label.font()).elidedText(full, Qt::ElideMiddle, label.minimumWidth()));
    label.setToolTip(full);
}

}  // namespace

// An empty result covers a missing path, a folder, a file that will not open, one over the limit
// and one with no bytes; the load button treats them all as a failed load.
std::vector<std::uint8_t> read_color_lookup_file(const QString& path) {
    const QFileInfo info(path);
    // A file already too large is refused before it is opened; one of exactly the limit passes.
    if (!info.exists() || !info.isFile() || info.size() > static_cast<qint64>(kMaxColorLookupFileBytes)) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // The file may grow after the check: read one byte past the limit at most.
    const QByteArray bytes = file.read(static_cast<qint64>(kMaxColorLookupFileBytes) + 1);
    // Only the extra byte can take the count past the limit, so a file that grew is refused whole
    // instead of being cut short and parsed.
    if (bytes.size() > static_cast<qsizetype>(kMaxColorLookupFileBytes)) {
        return {};
    }
    return {bytes.begin(), bytes.end()};
}

// The settings come from two places: colour and luminosity flag live in the shared record, which
// the extra controls change, while density lives in its spin box. `read` joins them whenever a
// record is needed.
std::optional<PhotoFilterAdjustment> request_photo_filter_settings(
    QWidget* parent, const AdjustmentPreview<PhotoFilterAdjustment>& on_preview, PhotoFilterAdjustment initial) {
    // Each callback holds its own pointer to this one record, so a colour picked in one is seen by
    // the others. Clamping comes first because the density row takes its starting value from here.
    auto working = std::make_shared<PhotoFilterAdjustment>(clamp_photo_filter(initial));
    const std::vector<SliderRowSetup> rows{{tr_q("Density"), QStringLiteral("photoFilterDensity"), 1, 100,
                                           working->density, QStringLiteral(" %"), false}};
    // Works on a copy, so the shared density keeps its opening value: opened at 25 with the spin
    // box now at 60, the result says 60 while `working` still says 25.
    const auto read = [working](const RowSpinBoxes& spins) {
        PhotoFilterAdjustment record = *working;
        if (!spins.empty()) {
            record.density = spins[0]->value();
        }
        return clamp_photo_filter(record);
    };
    const auto extra = [working](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& /*spins*/,
                                 const std::function<void()>& preview_now) {
        auto* button = new QPushButton(&dialog);
        button->setObjectName(QStringLiteral("photoFilterColorButton"));
        button->setAccessibleName(tr_q("Filter color"));
        restyle_swatch(*button, *working);
        form->insertRow(0, tr_q("Filter Color:"), button);
        auto* preserve = new QCheckBox(tr_q("Preserve Luminosity"), &dialog);
        preserve->setObjectName(QStringLiteral("photoFilterPreserveCheck"));
        preserve->setChecked(working->preserve_luminosity);
        form->addRow(QString(), preserve);
        QObject::connect(preserve, &QCheckBox::toggled, &dialog, [working, preview_now](bool on) {
            working->preserve_luminosity = on;
            preview_now();
        });
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, working, preview_now, button] {
            // The button could be destroyed while the colour dialog is open, so it is watched
            // through a guarded pointer and not touched once gone.
            const QPointer<QPushButton> guarded(button);
            const PhotoFilterAdjustment snapshot = *working;
            const auto live = [guarded, working, preview_now](const QColor& color) {
                if (!guarded) {
                    return;
                }
                // The picked colour may be held in another colour model; after conversion its
                // components are 0 to 255 and fit the byte casts.
                const QColor rgb = color.toRgb();
                *working = photo_filter_with_color(
                    *working, RgbColor{static_cast<std::uint8_t>(rgb.red()), static_cast<std::uint8_t>(rgb.green()),
                                       static_cast<std::uint8_t>(rgb.blue())});
                restyle_swatch(*guarded, *working);
                preview_now();
            };
            const std::optional<QColor> chosen =
                request_velmor_color(&dialog, swatch_color(snapshot), tr_q("Filter Color"), live, nullptr);
            // The accepted colour is applied once more, so the record ends on it even if the last
            // live call carried another.
            if (chosen.has_value()) {
                live(*chosen);
            } else if (guarded) {
                // Without a chosen colour only the three colour fields go back. Restoring the
                // whole snapshot would also overwrite the luminosity flag, which this picker does
                // not own.
                working->lab_l = snapshot.lab_l;
                working->lab_a = snapshot.lab_a;
                working->lab_b = snapshot.lab_b;
                restyle_swatch(*guarded, *working);
                preview_now();
            }
        });
    };
    return request_adjustment_settings_dialog<PhotoFilterAdjustment>(
        parent, QStringLiteral("velmorPhotoFilterDialog"), tr_q("Photo Filter"),
        QStringLiteral("photoFilterPreviewCheck"), rows, read, on_preview, extra);
}

// There are no slider rows here: the whole setting is the shared record, and the load button is
// its only writer.
std::optional<ColorLookupAdjustment> request_color_lookup_settings(
    QWidget* parent, const AdjustmentPreview<ColorLookupAdjustment>& on_preview, ColorLookupAdjustment initial) {
    auto working = std::make_shared<ColorLookupAdjustment>(std::move(initial));
    const auto read = [working](const RowSpinBoxes& /*spins*/) { return *working; };
    const auto extra = [working](QDialog& dialog, QFormLayout* form, const RowSpinBoxes& /*spins*/,
                                 const std::function<void()>& preview_now) {
        auto* holder = new QWidget(&dialog);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(holder);
        name->setObjectName(QStringLiteral("colorLookupNameLabel"));
        name->setMinimumWidth(240);
        auto* load = new QPushButton(tr_q("Load LUT..."), holder);
        load->setObjectName(QStringLiteral("colorLookupLoadButton"));
        row->addWidget(name, 1);
        row->addWidget(load, 0);
        form->insertRow(0, tr_q("3D LUT:"), holder);
        refresh_lookup_name(*name, *working);
        // The file is read and parsed into locals first, so a cancelled or failed load leaves the
        // current table, name and preview as they were.
        QObject::connect(load, &QPushButton::clicked, &dialog, [&dialog, working, name, preview_now] {
            const QString path =
                get_open_file_name(&dialog, tr_q("Load 3D LUT"), QString(), tr_q("3D LUT files (*.cube *.3dl)"),
                                   nullptr, QStringLiteral("colorLookupFileDialog"), FilterNameDetails::Show, nullptr);
            if (path.isEmpty()) {
                return;
            }
            const QFileInfo info(path);
            const std::vector<std::uint8_t> bytes = read_color_lookup_file(path);
            // The suffix is the part after the last dot, so "film.v2.cube" passes "cube". It needs
            // a named local because the string view handed to the parser only points into it.
            const QByteArray suffix = info.suffix().toUtf8();
            ColorLookupFileResult parsed;
            // With no bytes the parser is skipped, and the untouched result goes to the same
            // null-table test as a file that fails to parse.
            if (!bytes.empty()) {
                parsed = parse_color_lookup_file(std::span<const std::uint8_t>(bytes),
                                                 std::string_view(suffix.constData(), suffix.size()));
            }
            if (parsed.table == nullptr) {
                show_warning_message(&dialog, tr_q("Color Lookup"),
                                     tr_q("%1 is not a 3D LUT Velmor can read.").arg(info.fileName()),
                                     QMessageBox::Ok, QMessageBox::Ok, QStringLiteral("colorLookupLoadErrorBox"));
                return;
            }
            // Table and name change together, since the label shows the name only when a table is
            // present; the preview comes last so that it reads both.
            working->table = parsed.table;
            working->name = info.fileName().toStdString();
            refresh_lookup_name(*name, *working);
            preview_now();
        });
    };
    std::optional<ColorLookupAdjustment> result = request_adjustment_settings_dialog<ColorLookupAdjustment>(
        parent, QStringLiteral("velmorColorLookupDialog"), tr_q("Color Lookup"),
        QStringLiteral("colorLookupPreviewCheck"), {}, read, on_preview, extra);
    // Only an accepted table joins the process's registry.
    if (result.has_value() && result->table != nullptr) {
        register_color_lookup_table(result->table);
    }
    return result;
}

}  // namespace velmor::ui
