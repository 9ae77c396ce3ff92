// Fill Path and Stroke Path: the panel's selected path painted into the
// active pixel layer, each one undo step. Fill blends a colour or a pattern
// through the path's coverage; Stroke replays the path through the canvas's
// Brush tool as pointer or pen events.

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPointer>
#include <QProgressDialog>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabletEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/pattern_store.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "core/retouch/palette_lut.h"
#include "core/vector/pattern_tile_sampler.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/path_stroke_polylines.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/filters/angle_dial.h"
#include "ui/presets/pattern_library.h"
#include "ui/selection/path_selection_coverage.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"
#include "ui/window/paths/main_window_paths.h"
#include "ui/window/paths/path_dialog_fields_p.h"

namespace velmor::ui {

namespace {

// The least number of rows given to one band, so that a small layer is not cut into pieces too
// thin to be worth a thread.
constexpr int kMinimumRowsPerBand = 16;
// More events than this would hold the window for long; such a path is refused.
constexpr std::size_t kMaximumStrokeEvents = 400000;
// A longer path is replayed in runs of this many events, the event loop
// turning between them behind a progress dialog with Cancel.
constexpr std::size_t kStrokeEventsPerTurn = 2000;

// These are free functions without a translation context of their own. They look up their texts
// under the main window's, and the strings marked with QT_TRANSLATE_NOOP below have to name the
// same context.
QString tr(const char* text) { return QCoreApplication::translate("velmor::ui::MainWindow", text); }

void show_status(MainWindow& window, const QString& text) { window.statusBar()->showMessage(text); }

// Null when no layer is active or the id is not found. The pointer belongs to the current
// document, so it is fetched again after an undo step is pushed.
[[nodiscard]] Layer* active_layer(MainWindow& window) {
    Document& document = window.document();
    const std::optional<std::uint64_t> id = document.active_layer_id();
    return id ? document.find_layer(*id) : nullptr;
}

// The checks before a painting command's dialog: the only layer made active
// when none is, a non-empty path, a paintable layer; false after the refusal.
[[nodiscard]] bool path_paint_ready(MainWindow& window, const char* no_path) {
    // This comes first because the layer check further down judges the active layer; a document
    // with a single layer would otherwise be refused just because nothing was selected.
    window.select_only_layer_if_none_active();
    const VectorPath* path = resolved_panel_path(window);
    if (path == nullptr || path->empty()) {
        window.show_status_error(tr(no_path));
        return false;
    }
    // An empty text means the layer can be painted; any other text is the reason, ready to be
    // shown.
    if (const QString refusal = path_paint_target_refusal(window); !refusal.isEmpty()) {
        window.show_status_error(refusal);
        return false;
    }
    return true;
}

// Fill writes colour bytes: only 8- and 16-bit layers of three or four channels.
[[nodiscard]] QString fill_format_refusal(const Layer* layer) {
    if (layer == nullptr) {
        return tr("Select an editable pixel layer first");
    }
    const PixelFormat format = layer->pixels().format();
    // fill_rows writes three colour bytes and, with a fourth channel, alpha. A grey layer has too
    // few channels for that, and float layers are turned away as well.
    if (format.depth == BitDepth::f32 || format.channel_count < 3) {
        return tr("Fill Path paints 8- and 16-bit color layers only");
    }
    return {};
}

struct FillSettings {
    // 0 is the foreground colour, 1 the background colour and 2 the pattern. This is also the
    // order of the dialog's list, whose index is stored directly.
    int contents = 0;
    QString pattern_id;
    int scale = 100;
    double angle = 0.0;
    double offset_x = 0.0;
    double offset_y = 0.0;
    bool align = false;
    int opacity = 100;
};

// The limits match those of the dialog's fields. A stored contents of 7 becomes 2, and a scale
// that is not a number reads as 0 and becomes 1. A missing key takes the default instead, which is
// 100 for the scale.
[[nodiscard]] FillSettings stored_fill_settings() {
    const QSettings settings = app_settings();
    FillSettings s;
    s.contents = std::clamp(settings.value(QStringLiteral("paths/fillContents"), 0).toInt(), 0, 2);
    s.pattern_id = settings.value(QStringLiteral("paths/fillPatternId")).toString();
    s.scale = std::clamp(settings.value(QStringLiteral("paths/fillPatternScale"), 100).toInt(), 1, 1000);
    s.angle = std::clamp(settings.value(QStringLiteral("paths/fillPatternAngle"), 0.0).toDouble(), -180.0, 180.0);
    s.offset_x =
        std::clamp(settings.value(QStringLiteral("paths/fillPatternOffsetX"), 0.0).toDouble(), -30000.0, 30000.0);
    s.offset_y =
        std::clamp(settings.value(QStringLiteral("paths/fillPatternOffsetY"), 0.0).toDouble(), -30000.0, 30000.0);
    s.align = settings.value(QStringLiteral("paths/fillPatternAlignLayer"), false).toBool();
    s.opacity = std::clamp(settings.value(QStringLiteral("paths/fillOpacity"), 100).toInt(), 1, 100);
    return s;
}

// The pattern fields are written for a colour fill too, so they are still there the next time a
// pattern is chosen. The keys and their meaning must match stored_fill_settings.
void store_fill_settings(const FillSettings& s) {
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("paths/fillContents"), s.contents);
    settings.setValue(QStringLiteral("paths/fillPatternId"), s.pattern_id);
    settings.setValue(QStringLiteral("paths/fillPatternScale"), s.scale);
    settings.setValue(QStringLiteral("paths/fillPatternAngle"), s.angle);
    settings.setValue(QStringLiteral("paths/fillPatternOffsetX"), s.offset_x);
    settings.setValue(QStringLiteral("paths/fillPatternOffsetY"), s.offset_y);
    settings.setValue(QStringLiteral("paths/fillPatternAlignLayer"), s.align);
    settings.setValue(QStringLiteral("paths/fillOpacity"), s.opacity);
}

// The dialog's answer, or none when cancelled or unattended.
[[nodiscard]] std::optional<FillSettings> ask_fill_settings(MainWindow& window) {
    const FillSettings stored = stored_fill_settings();
    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("fillPathDialog"));
    dialog.setWindowTitle(tr("Fill Path"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    auto* contents = new QComboBox(&dialog);
    contents->setObjectName(QStringLiteral("fillPathContentsCombo"));
    for (const char* text : {"Foreground color", "Background color", "Pattern"}) {
        contents->addItem(tr(text));
    }
    contents->setCurrentIndex(stored.contents);
    form->addRow(tr("Contents:"), contents);

    auto* pattern = new QComboBox(&dialog);
    pattern->setObjectName(QStringLiteral("fillPathPatternCombo"));
    pattern->setIconSize(QSize(24, 24));
    use_scrolling_list_popup(*pattern, 14);
    // The document's own patterns come first, and a library pattern with the same id is left out.
    // fill_active_path searches in the same order, so the entry listed is the one that paints.
    for (const PatternResource& resource : window.document().metadata().pattern_store.patterns) {
        QString name = document_pattern_display_name(resource);
        if (name.isEmpty()) {
            name = tr("Embedded pattern");
        }
        pattern->addItem(name, QString::fromStdString(resource.id));
    }
    for (const PatternLibraryEntry& entry : window.pattern_library().entries()) {
        if (pattern->findData(entry.pattern_id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            pattern->addItem(QIcon(entry.thumbnail), pattern_library_entry_display_name(entry), entry.pattern_id);
        }
    }
    // If the stored pattern is no longer present, the first entry stays selected. If there are no
    // patterns at all, the answer carries an empty id, which fill_active_path refuses.
    if (const int found = pattern->findData(stored.pattern_id, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        found >= 0) {
        pattern->setCurrentIndex(found);
    }
    form->addRow(tr("Pattern:"), pattern);

    QSpinBox* scale = path_dialogs::percent_field(&dialog, "fillPathPatternScaleSpin", 1, 1000, stored.scale);
    form->addRow(tr("Scale:"), scale);

    auto* angle = new UnitSpinBox(SpinUnit::Degrees, &dialog);
    angle->setObjectName(QStringLiteral("fillPathPatternAngleSpin"));
    angle->setRange(-180.0, 180.0);
    angle->setDecimals(1);
    angle->setKeyboardTracking(false);
    angle->setValue(stored.angle);
    form->addRow(tr("Angle:"), wrap_angle_field_with_dial(angle, &dialog));

    UnitSpinBox* offset_x = path_dialogs::pixel_field(window, &dialog, "fillPathPatternOffsetXSpin", -30000.0, 30000.0,
                                                      stored.offset_x, true);
    UnitSpinBox* offset_y = path_dialogs::pixel_field(window, &dialog, "fillPathPatternOffsetYSpin", -30000.0, 30000.0,
                                                      stored.offset_y, false);
    form->addRow(tr("Offset X:"), offset_x);
    form->addRow(tr("Offset Y:"), offset_y);
    auto* align = new QCheckBox(tr("Align with layer"), &dialog);
    align->setObjectName(QStringLiteral("fillPathPatternAlignCheck"));
    align->setChecked(stored.align);
    form->addRow(align);

    QSpinBox* opacity = path_dialogs::percent_field(&dialog, "fillPathOpacitySpin", 1, 100, stored.opacity);
    form->addRow(tr("Opacity:"), opacity);

    layout->addWidget(path_dialogs::ok_cancel_buttons(dialog));
    append_themed_style(dialog, dialog_spinbox_button_style());

    // The order matters: the angle field must stay at index 2, because the label lookup below
    // takes it from there.
    QWidget* const pattern_fields[] = {pattern, scale, angle, offset_x, offset_y, align};
    const auto apply_contents = [form, contents, pattern_fields] {
        const bool on = contents->currentIndex() == 2;
        for (QWidget* field : pattern_fields) {
            field->setEnabled(on);
            // The Align row was added without a label, and the angle field is not itself a row's
            // field, so the lookup can return null.
            if (QWidget* label = form->labelForField(field)) {
                label->setEnabled(on);
            }
        }
        // The angle field sits with its dial inside a wrapper, and it is the wrapper that the form
        // knows. The Angle label is therefore found through the field's parent.
        if (QWidget* label = form->labelForField(pattern_fields[2]->parentWidget())) {
            label->setEnabled(on);
        }
    };
    // The stored contents were selected before the signal was connected, so the first state has to
    // be applied by hand.
    apply_contents();
    QObject::connect(contents, &QComboBox::currentIndexChanged, &dialog, apply_contents);

    if (run_non_modal_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    // Disabled pattern fields are read as well, so a colour fill does not lose the pattern
    // settings entered earlier.
    FillSettings answer;
    answer.contents = contents->currentIndex();
    answer.pattern_id = pattern->currentData().toString();
    answer.scale = scale->value();
    answer.angle = angle->value();
    answer.offset_x = offset_x->value();
    answer.offset_y = offset_y->value();
    answer.align = align->isChecked();
    answer.opacity = opacity->value();
    return answer;
}

// What every band needs for one fill. The bands share it and only read it. It owns nothing:
// coverage, sampler and snap point to objects that must live until the last band is done. A null
// sampler means a plain colour, and a null snap means normal blending.
struct FillPaint {
    const PixelBuffer* coverage = nullptr;  // document size
    int document_width = 0;
    int document_height = 0;
    int origin_x = 0;  // the layer's bounds origin in the document
    int origin_y = 0;
    RgbColor color{};
    const PatternTileSampler* sampler = nullptr;
    int opacity = 100;
    bool lock_transparent = false;
    const PaletteSnapContext* snap = nullptr;
};

// Rows begin..end of the 8-bit layer buffer: the reference per-pixel rule.
void fill_rows(PixelBuffer& pixels, std::uint8_t* base, const FillPaint& paint, int begin, int end) {
    const int n = pixels.format().channel_count;
    const std::size_t stride = pixels.stride_bytes();
    const int width = pixels.width();
    for (int y = begin; y < end; ++y) {
        // Coverage is indexed by document position and the buffer by layer position. For a layer
        // whose origin_y is -5, rows 0 to 4 lie above the document and are skipped, and row 5
        // reads coverage row 0.
        const int dy = paint.origin_y + y;
        if (dy < 0 || dy >= paint.document_height) {
            continue;
        }
        const std::uint8_t* coverage_row = paint.coverage->row(dy).data();
        std::uint8_t* pixel = base + stride * static_cast<std::size_t>(y);
        // The pixel pointer moves in the loop header, so each continue below still advances it
        // together with x.
        for (int x = 0; x < width; ++x, pixel += n) {
            const int dx = paint.origin_x + x;
            if (dx < 0 || dx >= paint.document_width) {
                continue;
            }
            const int c = coverage_row[dx];
            if (c == 0) {
                continue;
            }
            // m is the paint's strength from 0 to 255. Full coverage at 50 percent opacity gives
            // 255 * 50 / 100 = 127, as the division drops the fraction.
            int m = c * paint.opacity / 100;
            RgbColor source = paint.color;
            if (paint.sampler != nullptr) {
                const PatternTileSample sample = paint.sampler->sample(dx, dy);
                source = sample.color;
                // The sample's alpha is scaled to bytes and weakens m further. An alpha of 0.5
                // rounds to 128, so an m of 127 becomes 127 * 128 / 255 = 63.
                const int k = static_cast<int>(std::lround(static_cast<double>(sample.alpha) * 255.0));
                m = m * k / 255;
            }
            if (m == 0) {
                continue;
            }
            // A layer without an alpha channel counts as fully opaque, so the transparency lock
            // skips none of its pixels.
            const int a = n >= 4 ? pixel[3] : 255;
            if (paint.lock_transparent && a == 0) {
                continue;
            }
            if (paint.snap != nullptr) {
                // Blending would produce colours between the palette's entries, so here a pixel is
                // painted whole or not at all. With a min_coverage of 0.5, an m of 127 (0.498) is
                // left alone and an m of 128 (0.502) takes the full colour, which is then snapped
                // to the palette.
                if (static_cast<float>(m) / 255.0f < paint.snap->min_coverage) {
                    continue;
                }
                pixel[0] = source.r;
                pixel[1] = source.g;
                pixel[2] = source.b;
                if (n >= 4 && !paint.lock_transparent) {
                    pixel[3] = 255;
                }
                snap_pixel_to_palette(pixel, static_cast<std::uint16_t>(n), *paint.snap);
                continue;
            }
            const auto blend = [m](int s, int old) {
                // Adding 127 rounds to the nearest value. With m at 63, a source of 200 over 100
                // gives (12600 + 19200 + 127) / 255 = 125. An m of 255 gives exactly the source.
                return static_cast<std::uint8_t>((m * s + (255 - m) * old + 127) / 255);
            };
            pixel[0] = blend(source.r, pixel[0]);
            pixel[1] = blend(source.g, pixel[1]);
            pixel[2] = blend(source.b, pixel[2]);
            if (n >= 4 && !paint.lock_transparent) {
                // The paint covers a share m of what is still transparent: an alpha of 100 with m
                // at 63 becomes 100 + 155 * 63 / 255 = 138. The result never falls below the old
                // alpha or exceeds 255. Under the transparency lock the alpha stays as it was.
                pixel[3] = static_cast<std::uint8_t>(a + (255 - a) * m / 255);
            }
        }
    }
}

[[nodiscard]] RgbColor rgb_of(const QColor& color) {
    return RgbColor{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                    static_cast<std::uint8_t>(color.blue())};
}

// The synthetic pen of the replayed strokes, made once per process.
[[nodiscard]] const QPointingDevice* stroke_pen_device() {
    // The device is never deleted, because tablet events refer to it by pointer. It announces
    // position and pressure, the two things the replay supplies.
    static const QPointingDevice* device = new QPointingDevice(
        QStringLiteral("Velmor stroke-path pen"), 1004, QInputDevice::DeviceType::Stylus,
        QPointingDevice::PointerType::Pen, QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1,
        3, QString(), QPointingDeviceUniqueId(), nullptr);
    return device;
}

// Puts the canvas tool and the window's history flag back however the replay ends.
class StrokeReplayScope {
public:
    // The current tool is remembered in the initializer list, before the body switches the canvas
    // to the Brush.
    StrokeReplayScope(MainWindow& window, CanvasWidget& canvas)
        : window_(window), canvas_(&canvas), tool_(canvas.tool()) {
        window_.set_path_stroke_active(true);
        canvas.set_tool(CanvasTool::Brush);
    }
    ~StrokeReplayScope() {
        // The event loop turns during a long replay, so the canvas may have been deleted by now.
        // The guarded pointer is then null and only the window's flag is put back.
        if (canvas_ != nullptr) {
            canvas_->set_tool(tool_);
        }
        window_.set_path_stroke_active(false);
    }
    // A copy would restore the tool and clear the flag a second time, possibly in the middle of a
    // replay.
    StrokeReplayScope(const StrokeReplayScope&) = delete;
    StrokeReplayScope& operator=(const StrokeReplayScope&) = delete;

private:
    MainWindow& window_;
    QPointer<CanvasWidget> canvas_;
    CanvasTool tool_;
};

}  // namespace

// ---- Fill.

void fill_active_path(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    if (!path_paint_ready(window, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Select a path to fill"))) {
        return;
    }
    if (const QString refusal = fill_format_refusal(active_layer(window)); !refusal.isEmpty()) {
        window.show_status_error(refusal);
        return;
    }
    // The checks above run before the dialog so that the user is not asked for settings that
    // cannot be used.
    const std::optional<FillSettings> settings = ask_fill_settings(window);
    if (!settings) {
        return;
    }
    // The answer is stored before the checks below, so it is remembered even if the fill is then
    // refused.
    store_fill_settings(*settings);
    // Canvas, path and layer are all looked up again, since the document may have changed or
    // closed while the dialog was open. Nothing found before the dialog is used after it.
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    const VectorPath* path = resolved_panel_path(window);
    if (path == nullptr || path->empty()) {
        return;
    }
    if (!path_paint_target_refusal(window).isEmpty() || !fill_format_refusal(active_layer(window)).isEmpty()) {
        window.show_status_error(tr("Select an editable pixel layer first"));
        return;
    }
    std::optional<PatternResource> pattern;
    if (settings->contents == 2) {
        const std::string id = settings->pattern_id.toStdString();
        // A pattern in the document wins over a library pattern with the same id. One stored
        // without pixels is passed over and the library is tried.
        if (const PatternResource* stored = window.document().metadata().pattern_store.find(id);
            stored != nullptr && !stored->pixels.empty()) {
            // The pattern is copied, not pointed to, because it lives in the document that the
            // undo step replaces.
            pattern = *stored;
        } else if (!id.empty()) {
            pattern = window.pattern_library().resource(settings->pattern_id);
        }
        // This refusal comes before the undo step, so a fill without a usable pattern leaves
        // nothing in the history.
        if (id.empty() || !pattern || pattern->pixels.empty()) {
            window.show_status_error(tr("Choose a pattern to fill with"));
            return;
        }
    }
    // The geometry is copied before the step, which replaces the document.
    const VectorPath geometry = *path;
    window.push_undo_snapshot(tr("Fill path"));
    // Document and layer are fetched only now, as references taken before the undo step could
    // point into the replaced document.
    Document& document = window.document();
    Layer* layer = active_layer(window);
    if (layer == nullptr) {
        return;
    }
    const PixelBuffer coverage = path_selection_coverage(geometry, document.width(), document.height());
    std::optional<PatternTileSampler> sampler;
    if (pattern) {
        // The dialog's percentage becomes a factor here: 150 turns into 1.5.
        sampler.emplace(pattern->pixels, *layer, static_cast<float>(settings->scale / 100.0),
                        static_cast<float>(settings->angle), settings->align, static_cast<float>(settings->offset_x),
                        static_cast<float>(settings->offset_y));
    }
    FillPaint paint;
    paint.coverage = &coverage;
    paint.document_width = document.width();
    paint.document_height = document.height();
    paint.origin_x = layer->bounds().x;
    paint.origin_y = layer->bounds().y;
    // For a pattern fill this colour is set too but has no effect, because fill_rows replaces it
    // with the sample at each pixel.
    paint.color = rgb_of(settings->contents == 1 ? canvas->secondary_color() : canvas->primary_color());
    paint.sampler = sampler ? &*sampler : nullptr;
    paint.opacity = settings->opacity;
    paint.lock_transparent = layer_locks_transparent_pixels(*layer);
    paint.snap = canvas->palette_snap_for_edits();
    // fill_rows works on bytes only, so the edit goes through this wrapper, which hands it an
    // 8-bit buffer for 16-bit layers as well.
    apply_eight_bit_edit_at_depth(layer->pixels(), [&paint](PixelBuffer& pixels) {
        // Taken once here, so the bands never copy shared storage themselves.
        std::uint8_t* base = pixels.mutable_bytes().data();
        // Each band writes only its own rows and reads the shared paint, so the bands need no lock
        // between them.
        parallel_for_row_bands(pixels.height(), hardware_worker_threads(), kMinimumRowsPerBand,
                               [&](int begin, int end) { fill_rows(pixels, base, paint, begin, end); });
    });
    canvas->document_changed();
    window.refresh_layer_thumbnails();
    show_status(window, settings->contents == 2 ? tr("Filled the path with the pattern") : tr("Filled the path"));
}

// ---- Stroke.

void stroke_active_path(MainWindow& window) {
    if (!window.has_active_document()) {
        return;
    }
    if (!path_paint_ready(window, QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Select a path to stroke"))) {
        return;
    }
    QDialog dialog(&window);
    dialog.setObjectName(QStringLiteral("strokePathDialog"));
    dialog.setWindowTitle(tr("Stroke Path"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* note = new QLabel(tr("Strokes along the path with the current brush and the foreground color."), &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* pressure = new QCheckBox(tr("Simulate pressure"), &dialog);
    pressure->setObjectName(QStringLiteral("strokePathSimulatePressureCheck"));
    pressure->setToolTip(tr("Tapers the stroke from thin to full and back, as if drawn with a pressure pen."));
    pressure->setChecked(app_settings().value(QStringLiteral("paths/strokeSimulatePressure"), false).toBool());
    layout->addWidget(pressure);
    layout->addWidget(path_dialogs::ok_cancel_buttons(dialog));
    if (run_non_modal_dialog(dialog) != QDialog::Accepted) {
        return;
    }
    const bool simulate = pressure->isChecked();
    // Stored as soon as the dialog is accepted, so the choice is kept even if the path turns out
    // to be unusable below.
    app_settings().setValue(QStringLiteral("paths/strokeSimulatePressure"), simulate);
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !window.has_active_document()) {
        return;
    }
    // The path is looked up again after the dialog, because the selection in the panel may have
    // changed while it was open.
    const VectorPath* path = resolved_panel_path(window);
    if (path == nullptr || path->empty()) {
        return;
    }
    const std::vector<StrokePolyline> polylines = stroke_polylines_for_path(*path);
    if (polylines.empty()) {
        window.show_status_error(tr("Select a path to stroke"));
        return;
    }
    std::size_t events = 0;
    for (const StrokePolyline& polyline : polylines) {
        // A polyline of n points takes n + 1 events. Three points give a press at the first, moves
        // to the second and third, and a release at the third again.
        events += polyline.size() + 1;
    }
    // Refused before the undo step, so the history stays untouched. The limit also keeps the count
    // well within the int that the progress dialog takes.
    if (events > kMaximumStrokeEvents) {
        window.show_status_error(tr("The path has too many points to stroke"));
        return;
    }
    // One step is pushed for all polylines together, so a single undo removes the whole stroke.
    window.push_undo_snapshot(tr("Stroke path"));
    // A long path shows its progress; Cancel ends the stroke where it is and
    // takes the whole step back.
    std::unique_ptr<QProgressDialog> progress;
    if (events > kStrokeEventsPerTurn) {
        progress = std::make_unique<QProgressDialog>(tr("Stroking the path..."), tr("Cancel"), 0,
                                                     static_cast<int>(events), &window);
        progress->setObjectName(QStringLiteral("strokePathProgressDialog"));
        progress->setWindowTitle(tr("Stroke Path"));
        progress->setWindowModality(Qt::WindowModal);
        // A progress dialog normally waits a few seconds before it appears; with 0 it does not
        // wait.
        progress->setMinimumDuration(0);
        // On reaching its maximum the dialog would otherwise reset and hide itself. With both
        // switches off it stays until it is destroyed after the replay.
        progress->setAutoReset(false);
        progress->setAutoClose(false);
        progress->setValue(0);
    }
    std::size_t sent = 0;
    bool cancelled = false;
    const QPointer<CanvasWidget> guarded(canvas);
    // Between runs of events: the window paints and Cancel can be pressed.
    const auto turn = [&] {
        // Events are counted only when there is a progress dialog. A turn then comes after event
        // 2000, 4000 and so on; a short path never turns the event loop here.
        if (progress == nullptr || ++sent % kStrokeEventsPerTurn != 0) {
            return;
        }
        progress->setValue(static_cast<int>(sent));
        // Any handler may run inside this call, including one that closes the document, so the
        // canvas is checked again before it is used.
        QCoreApplication::processEvents();
        if (guarded.isNull()) {
            canvas = nullptr;  // the document went: nothing more to send
        }
        // Another canvas becoming active counts as a cancel too, as the rest of the stroke no
        // longer belongs to what the user sees.
        cancelled = progress->wasCanceled() || canvas == nullptr || window.active_canvas() != canvas;
    };
    {
        // The scope ends before the cancel handling further down, so the tool is back and the
        // window's flag is lowered by the time undo runs.
        StrokeReplayScope scope(window, *canvas);
        const QPointF origin = canvas->widget_position_f(QPointF(0.0, 0.0));
        const double zoom = canvas->zoom();
        const bool aligned = canvas->view_axis_aligned();
        const auto widget_position = [&](QPointF point) {
            // An unrotated view needs only a scale and a shift. At zoom 2 with the origin at (30,
            // 10), the document point (5, 4) lands on (40, 18). Any other view asks the canvas for
            // every point.
            return aligned ? point * zoom + origin : canvas->widget_position_f(point);
        };
        for (const StrokePolyline& polyline : polylines) {
            // Holds the distance from the polyline's start to each point, so the pressure follows
            // the length drawn and not the number of points, which may be spaced unevenly.
            std::vector<double> along(polyline.size(), 0.0);
            for (std::size_t i = 1; i < polyline.size(); ++i) {
                const QPointF step = polyline[i] - polyline[i - 1];
                along[i] = along[i - 1] + std::hypot(step.x(), step.y());
            }
            // The small floor avoids dividing zero by zero for a single point or for points that
            // all coincide. The polyline must hold at least one point, since back() reads the last
            // entry.
            const double total = std::max(along.back(), 0.000001);
            const std::size_t count = polyline.size() + 1;
            for (std::size_t e = 0; e < count && canvas != nullptr; ++e) {
                // On a cancel the remaining moves are skipped but the release is still sent.
                // Without it the canvas would be left with a stroke in progress and the button
                // held.
                if (cancelled && e + 1 < count) {
                    // The held stroke ends here with its release.
                    e = count - 1;
                }
                // The release has no point of its own and repeats the last one.
                const std::size_t i = std::min(e, polyline.size() - 1);
                const QPointF local = widget_position(polyline[i]);
                // Only the global position is rounded to whole pixels. The local one keeps its
                // fraction, so the stroke follows the path more finely than the screen's grid.
                const QPointF global = canvas->mapToGlobal(
                    QPoint(static_cast<int>(std::lround(local.x())), static_cast<int>(std::lround(local.y()))));
                const bool press = e == 0;
                const bool release = e + 1 == count;
                if (simulate) {
                    // Half a sine wave over the length: 0.02 at the start, about 0.71 after a
                    // quarter, 1 in the middle and 0.02 again at the end. The lower limit keeps
                    // the pen's pressure above zero while it is down.
                    const double level = std::clamp(std::sin(std::numbers::pi * along[i] / total), 0.02, 1.0);
                    const QEvent::Type type = press     ? QEvent::TabletPress
                                              : release ? QEvent::TabletRelease
                                                        : QEvent::TabletMove;
                    QTabletEvent event(type, stroke_pen_device(), local, global, level, 0.0f, 0.0f, 0.0f, 0.0, 0.0f,
                                       Qt::NoModifier, Qt::LeftButton, release ? Qt::NoButton : Qt::LeftButton);
                    // sendEvent handles the event before it returns. The event can therefore live
                    // on the stack, and the canvas sees the events strictly in order.
                    QCoreApplication::sendEvent(canvas, &event);
                } else {
                    const QEvent::Type type = press     ? QEvent::MouseButtonPress
                                              : release ? QEvent::MouseButtonRelease
                                                        : QEvent::MouseMove;
                    // As with real mouse input, a move names no button of its own but reports the
                    // left one as held, while the release names the left button and reports none
                    // as held.
                    QMouseEvent event(type, local, global, press || release ? Qt::LeftButton : Qt::NoButton,
                                      release ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier,
                                      QPointingDevice::primaryPointingDevice());
                    QCoreApplication::sendEvent(canvas, &event);
                }
                turn();
            }
            // After a cancel the current polyline has ended with its release, so the remaining
            // ones are not started.
            if (cancelled) {
                break;
            }
        }
    }
    progress.reset();
    // Lets the window repaint where the dialog was before the result is reported.
    QCoreApplication::processEvents();
    if (cancelled) {
        // The snapshot taken above brings the layer back as it was.
        if (window.active_canvas() == canvas && canvas != nullptr) {
            // Undo acts on the active document, so it runs only while the stroked canvas is still
            // the active one. Otherwise it could take back a step in another document.
            window.undo();
        }
        window.refresh_layer_thumbnails();
        show_status(window, tr("Stroke Path was cancelled"));
        return;
    }
    window.refresh_layer_thumbnails();
    show_status(window, tr("Stroked the path with the current brush"));
}

}  // namespace velmor::ui
