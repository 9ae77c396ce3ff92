// The readouts of the document, the active layer and the active tool: the
// Properties labels, the status bar's document, selection and zoom readouts,
// the Properties path line and the Info panel's pointer readout. Every call
// derives its texts from the document again; nothing is cached.

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLayout>
#include <QStringList>

#include <cmath>

#include "core/color/cmyk_working_space.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_tree.h"
#include "core/model/smart_object_placement.h"
#include "core/retouch/palette_apply.h"
#include "core/vector/vector_content.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/blend_mode_names.h"
#include "ui/dialogs/ui_profile.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"
#include "ui/window/document_path_label.h"
#include "ui/window/layer_readout_text_p.h"
#include "ui/window/layer_size_fields.h"
#include "ui/window/main_window.h"
#include "ui/window/open/unseen_window_work.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {

namespace {

// Looks the text up in the "QObject" translation context, since a free function has no class tr()
// of its own. A word missing from that context comes back unchanged, as the source text.
[[nodiscard]] QString generic(const char* text) { return QCoreApplication::translate("QObject", text); }

// Fixed notation keeps both digits, so 8.5 reads "8.50", and QString::number writes a decimal
// point whatever the system locale.
[[nodiscard]] QString two_decimals(double value) { return QString::number(value, 'f', 2); }

// The first matching test wins, so the order decides the wording: an artboard that also passed a
// later test would still read "Artboard". The plain kind name is the fallback for layers that
// match none of the four.
[[nodiscard]] QString layer_kind_text(const Layer& layer) {
    if (layer_is_artboard(layer)) {
        return generic("Artboard");
    }
    if (layer_is_smart_object(layer)) {
        return generic("Smart Object");
    }
    if (layer_is_text(layer)) {
        return generic("Text Layer");
    }
    if (layer_is_vector_shape(layer)) {
        return generic("Vector Layer");
    }
    return layer_kind_name(layer.kind());
}

// The context is spelled out to match what tr() uses inside MainWindow, so these words share their
// translations with the strings in the methods below. The variant without adjustments reads the
// same as the one with them, and every remaining value falls to "sample all layers".
[[nodiscard]] QString sample_words(const CanvasWidget& canvas) {
    switch (canvas.retouch_sample_layers()) {
    case SampleLayers::current: return QCoreApplication::translate("velmor::ui::MainWindow", "active layer");
    case SampleLayers::current_and_below:
    case SampleLayers::current_and_below_no_adjustments:
        return QCoreApplication::translate("velmor::ui::MainWindow", "active layer and below");
    default: return QCoreApplication::translate("velmor::ui::MainWindow", "sample all layers");
    }
}

}  // namespace

// Writes the text and the visibility just when they differ from what the label holds, sparing
// needless layout and repaint work. Blank or whitespace-only text hides the label, which is how
// callers drop a readout: they pass an empty string. A null label is accepted, so callers need not
// check first.
void MainWindow::set_readout_label_text(QLabel* label, const QString& text) {
    if (label == nullptr) {
        return;
    }
    if (label->text() != text) {
        label->setText(text);
    }
    const bool shown = !text.trimmed().isEmpty();
    // isHidden() reports the label's own hide flag. isVisible() would also be false while a parent
    // is hidden, and the comparison would then misjudge a label sitting in a closed panel.
    if (label->isHidden() == shown) {
        label->setVisible(shown);
    }
}

// The options bar may not exist, in which case its two updates are skipped. The Properties
// artboard panel is synced either way.
void MainWindow::refresh_ruler_readout() {
    if (OptionsBar* bar = options_bar_of(*this)) {
        bar->refresh_ruler_readout();
        bar->sync_artboard_controls();
    }
    sync_properties_artboard_panel();
}

// Refreshes the zoom field, status bar, path line, ruler readout and size fields first, then the
// Properties labels. That order matters because the rest returns early when the main label is
// missing or no document is open, and the first group must be up to date in both cases.
void MainWindow::refresh_document_info() {
    // Nobody reads the readouts of a window nobody sees; they catch up as it is seen.
    if (defer_unseen_document_info(*this)) {
        return;
    }
    const UiProfileScope profile("refresh_document_info");
    refresh_ruler_unit_field_metrics();

    const bool document_open = has_active_document();
    if (zoom_field_ != nullptr) {
        // Both conditions are needed: the branch below reads the zoom through active_canvas_,
        // which may be null even with a document open.
        const bool enabled = document_open && active_canvas_ != nullptr;
        if (zoom_controls_ != nullptr) {
            zoom_controls_->setEnabled(enabled);
        }
        zoom_field_->setEnabled(enabled);
        if (enabled) {
            zoom_field_->set_display_zoom(active_canvas_->view_zoom());
        } else {
            zoom_field_->clear_display();
        }
    }
    refresh_status_document_info();
    refresh_properties_document_path();
    refresh_ruler_readout();
    sync_layer_size_fields(*this);
    // The steps above do not depend on this label, so a window without it still gets them.
    if (document_info_label_ == nullptr) {
        return;
    }
    // This branch has to return before document() is called further down, as there is no document
    // to read.
    if (!document_open) {
        if (edit_appearance_button_ != nullptr) {
            edit_appearance_button_->hide();
        }
        set_readout_label_text(document_info_label_, tr("No document"));
        set_readout_label_text(active_layer_info_label_, tr("Layer: No active layer"));
        // Empty text makes set_readout_label_text hide each of these, and it skips the ones that
        // are null, so the list needs no checks of its own.
        for (QLabel* label : {active_layer_geometry_label_.data(), active_layer_mask_label_.data(),
                              active_layer_adjustment_label_.data(), active_layer_text_label_.data(),
                              active_layer_shape_label_.data(), active_tool_info_label_.data()}) {
            set_readout_label_text(label, QString());
        }
        if (canvas_info_label_ != nullptr) {
            canvas_info_label_->setText(QStringLiteral("X: -\nY: -\nRGB: -\nRect: -"));
        }
        return;
    }

    const Document& doc = document();
    const DocumentPrintSettings& print = doc.print_settings();
    // A non-physical ruler unit, such as pixels, would tell nothing beyond the pixel size already
    // shown, so inches stand in. A width of 3000 px at 300 ppi is then given as 10 inches.
    const MeasurementUnit unit =
        measurement_unit_is_physical(view_.ruler_unit) ? view_.ruler_unit : MeasurementUnit::Inches;
    const double width = static_cast<double>(doc.width());
    const double height = static_cast<double>(doc.height());
    // The view zoom is a factor, so 0.667 becomes 66.7 and rounds to 67. Without a canvas the
    // readout says 100.
    const long zoom = active_canvas_ != nullptr ? std::lround(active_canvas_->view_zoom() * 100.0) : 100;
    const std::size_t layer_count = layer_tree_count(doc.layers());
    // The singular has its own string; zero takes the plural form and reads "0 layers".
    const QString layers_text =
        layer_count == 1 ? tr("1 layer") : tr("%1 layers").arg(QString::number(layer_count));
    // Every placeholder in one call: no value is read as a placeholder.
    set_readout_label_text(
        document_info_label_,
        tr("Document: %1 x %2 px | %3 x %4 %5 | %6 ppi | %7 | %8 | Zoom %9% | %10")
            .arg(QString::number(doc.width()), QString::number(doc.height()),
                 two_decimals(pixels_to_measurement_unit(width, unit, print.horizontal_resolution, width)),
                 two_decimals(pixels_to_measurement_unit(height, unit, print.vertical_resolution, height)),
                 measurement_unit_suffix(unit), QString::number(std::lround(print.horizontal_resolution)),
                 pixel_format_name(doc.format()), layers_text, QString::number(zoom))
            .arg(session_is_modified(session()) ? tr("Unsaved changes") : tr("Saved")));

    // An unset active id and an id that no longer finds a layer both end up as null here, and are
    // treated alike below.
    const Layer* layer = doc.active_layer_id().has_value() ? doc.find_layer(*doc.active_layer_id()) : nullptr;
    // Clears just the layer labels. The document line stays, and the tool readout at the end of
    // the method is still refreshed, since a tool is selected even when no layer is.
    if (layer == nullptr) {
        if (edit_appearance_button_ != nullptr) {
            edit_appearance_button_->hide();
        }
        set_readout_label_text(active_layer_info_label_, tr("Layer: No active layer"));
        for (QLabel* label : {active_layer_geometry_label_.data(), active_layer_mask_label_.data(),
                              active_layer_adjustment_label_.data(), active_layer_text_label_.data(),
                              active_layer_shape_label_.data()}) {
            set_readout_label_text(label, QString());
        }
    } else {
        // Bit 1 is transparent, bit 2 image pixels, bit 4 position. Flags of 5 give " | Locks:
        // transparent, position". The text carries its own leading separator because the format
        // below puts %6 directly after %5, so an unlocked layer leaves no dangling bar.
        const unsigned locks = layer_id_effective_lock_flags(layer->id());
        QStringList lock_words;
        if (locks & 1u) lock_words << tr("transparent");
        if (locks & 2u) lock_words << tr("image pixels");
        if (locks & 4u) lock_words << tr("position");
        const QString lock_text = lock_words.isEmpty() ? QString() : tr(" | Locks: %1").arg(lock_words.join(QStringLiteral(", ")));
        // All six values go into one arg() call, so a layer named "Sky %2" is shown as it is;
        // chained calls would fill the %2 inside the name with the next value. Opacity is stored
        // as a fraction: 0.5 reads 50%.
        set_readout_label_text(
            active_layer_info_label_,
            tr("Layer: %1 | %2 | Mode: %3 | Opacity: %4% | %5%6")
                .arg(QString::fromStdString(layer->name()), layer_kind_text(*layer), blend_mode_name(layer->blend_mode()),
                     QString::number(std::lround(layer->opacity() * 100.0)),
                     layer->visible() ? tr("Visible") : tr("Hidden"), lock_text));

        // Each part has its placeholder filled before it is appended, so nothing in an earlier
        // part can be taken for a placeholder of a later one. Pixel and text layers add their
        // pixel format, groups their content count, and other kinds go straight from bounds to
        // effects.
        QString geometry = tr("Geometry: Bounds: %1").arg(rect_summary(properties_layer_bounds(*layer)));
        if (layer->kind() == LayerKind::pixel || layer->kind() == LayerKind::text) {
            geometry += tr(" | Pixels: %1").arg(pixel_format_name(layer->pixels().format()));
        } else if (layer->kind() == LayerKind::group) {
            geometry += tr(" | Contents: %1 layers").arg(QString::number(layer_descendant_count(*layer)));
        }
        geometry += tr(" | Effects: %1").arg(layer_effects_summary(*layer));
        set_readout_label_text(active_layer_geometry_label_, geometry);

        if (layer->mask().has_value()) {
            const LayerMask& mask = *layer->mask();
            // The edit target belongs to the canvas, not to the layer, so without a canvas the
            // line falls back to "Target: Pixels".
            const bool mask_target =
                active_canvas_ != nullptr && active_canvas_->layer_edit_target() == LayerEditTarget::LayerMask;
            set_readout_label_text(active_layer_mask_label_,
                                   tr("Mask: %1 | %2 | %3 | Bounds %4 | Default %5")
                                       .arg(mask.disabled ? tr("Disabled") : tr("Enabled"),
                                            layer_mask_linked(*layer) ? tr("Linked") : tr("Unlinked"),
                                            mask_target ? tr("Target: Mask") : tr("Target: Pixels"),
                                            rect_summary(mask.bounds), QString::number(mask.default_color)));
        } else {
            set_readout_label_text(active_layer_mask_label_, QString());
        }
        // Layers of other kinds pass an empty string, which hides the label left over from a
        // previously active adjustment layer. The text label below works the same way.
        set_readout_label_text(active_layer_adjustment_label_,
                               layer->kind() == LayerKind::adjustment
                                   ? tr("Adjustment: %1").arg(adjustment_layer_summary(*layer))
                                   : QString());
        set_readout_label_text(active_layer_text_label_,
                               layer_is_text(*layer) ? tr("Text: %1").arg(text_layer_summary(*layer, doc)) : QString());
        // Asked of every layer, whatever its kind. An empty summary means there is no shape to
        // describe, and it hides both the label and the appearance button.
        const QString shape = shape_layer_summary(*layer);
        set_readout_label_text(active_layer_shape_label_, shape);
        // The button needs a shape summary and an empty vector_lock_reason; a layer with a reason
        // keeps its summary but loses the button.
        if (edit_appearance_button_ != nullptr) {
            edit_appearance_button_->setVisible(!shape.isEmpty() && vector_lock_reason(*layer).empty());
        }
    }
    // refresh_active_tool_info dereferences active_canvas_ without a check, so this test guards
    // it.
    if (active_tool_info_label_ != nullptr && active_canvas_ != nullptr) {
        refresh_active_tool_info();
    }
}

// Requires a non-null active_canvas_. Collects the parts for the current tool in a list, starting
// with its name, and joins them with bars at the end. Settings come from the canvas, except the
// text size, which is read from its field.
void MainWindow::refresh_active_tool_info() {
    const CanvasWidget& canvas = *active_canvas_;
    const CanvasTool tool = current_tool_;
    QStringList parts{tr("Tool: %1").arg(tool_name(tool))};
    // These helpers append to parts at the moment they are called, so the order of calls within a
    // case is the order on screen.
    const auto size = [&](int value) { parts << tr("Size: %1 px").arg(value); };
    const auto softness = [&] { parts << tr("Softness: %1%").arg(canvas.brush_softness()); };
    const auto feather = [&] {
        parts << tr("Selection: feather %1 px, %2")
                     .arg(0)
                     .arg(canvas.selection_antialias() ? tr("anti-aliased") : tr("hard edge"));
    };
    switch (tool) {
    case CanvasTool::Marquee:
    case CanvasTool::EllipticalMarquee:
    case CanvasTool::Lasso:
    case CanvasTool::PolygonalLasso:
    case CanvasTool::MagneticLasso: feather(); break;
    case CanvasTool::MagicWand:
        parts << tr("Tolerance: %1 | %2 | %3")
                     .arg(QString::number(canvas.wand_tolerance()),
                          canvas.wand_contiguous() ? tr("contiguous") : tr("non-contiguous"),
                          canvas.wand_sample_all_layers() ? tr("sample all layers") : tr("active layer"));
        break;
    // These tools share one skeleton: size, a strength or opacity part, softness, then extras by
    // tool. A brush of 20 px at 80% opacity, 50% softness, no smoothing and full flow gives "Size:
    // 20 px | Opacity: 80% | Softness: 50% | Flow: 100% | Airbrush: off" after the tool name.
    case CanvasTool::Brush:
    case CanvasTool::Clone:
    case CanvasTool::Smudge:
    case CanvasTool::Eraser:
    case CanvasTool::Line:
    case CanvasTool::Rect:
    case CanvasTool::Ellipse:
    case CanvasTool::HealingBrush:
    case CanvasTool::PatternStamp:
    case CanvasTool::MixerBrush:
        size(canvas.brush_size());
        // Smudge and the mixer brush show their own settings in place of the opacity. Chaining
        // arg() is harmless for the mixer because the values are integers and cannot contain a
        // placeholder.
        if (tool == CanvasTool::Smudge) {
            parts << tr("Strength: %1%").arg(canvas.smudge_strength());
        } else if (tool == CanvasTool::MixerBrush) {
            parts << tr("Wet: %1% | Load: %2% | Mix: %3% | Flow: %4%")
                         .arg(canvas.mixer_wet())
                         .arg(canvas.mixer_load())
                         .arg(canvas.mixer_mix())
                         .arg(canvas.mixer_flow());
            if (canvas.mixer_sample_all_layers()) {
                parts << tr("Sample All Layers");
            }
        } else {
            parts << tr("Opacity: %1%").arg(canvas.brush_opacity());
        }
        softness();
        // Smoothing of 0 is left out instead of being shown as 0%.
        if ((tool == CanvasTool::Brush || tool == CanvasTool::Eraser || tool == CanvasTool::MixerBrush) &&
            canvas.brush_smoothing() > 0) {
            parts << tr("Smoothing: %1%").arg(canvas.brush_smoothing());
        }
        // The mixer brush is absent here because its flow comes from mixer_flow() and was added
        // above.
        if (tool == CanvasTool::Brush || tool == CanvasTool::PatternStamp) {
            parts << tr("Flow: %1%").arg(canvas.brush_flow());
        }
        if (tool == CanvasTool::Brush) {
            parts << (canvas.brush_build_up() ? tr("Airbrush: on") : tr("Airbrush: off"));
        }
        if (tool == CanvasTool::HealingBrush || tool == CanvasTool::Clone) {
            parts << sample_words(canvas);
        }
        break;
    case CanvasTool::Dodge:
    case CanvasTool::Burn:
    case CanvasTool::Sponge:
    case CanvasTool::Blur:
    case CanvasTool::Sharpen:
        // Strength here is local_adjustment_strength(), a separate setting from the smudge
        // strength used above.
        size(canvas.brush_size());
        parts << tr("Strength: %1%").arg(canvas.local_adjustment_strength());
        softness();
        break;
    case CanvasTool::Type:
    case CanvasTool::TypeMask:
        // The field is found by object name and type anywhere below this window. If either stops
        // matching, the size part silently disappears from the readout.
        if (const auto* field = findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin"))) {
            parts << tr("Text size: %1 pt").arg(format_text_points(field->value()));
        }
        break;
    case CanvasTool::SpotHealing:
        size(canvas.brush_size());
        softness();
        parts << sample_words(canvas);
        break;
    case CanvasTool::ColorReplacement:
    case CanvasTool::BackgroundEraser:
        size(canvas.brush_size());
        softness();
        break;
    case CanvasTool::SelectionBrush:
        // The selection brush has its own size, hardness and opacity, so the shared size helper is
        // given selection_brush_size() instead of brush_size().
        size(canvas.selection_brush_size());
        parts << tr("Hardness: %1%").arg(canvas.selection_brush_hardness())
              << tr("Opacity: %1%").arg(canvas.selection_brush_opacity());
        break;
    // Tools without a case show their name alone.
    default: break;
    }
    set_readout_label_text(active_tool_info_label_, parts.join(QStringLiteral(" | ")));
}

// The selection readout is refreshed first, so it is also updated, or cleared, when the document
// readout is missing or no document is open.
void MainWindow::refresh_status_document_info() {
    refresh_status_selection_info();
    if (document_readout_ == nullptr) {
        return;
    }
    if (!has_active_document()) {
        document_readout_->set_info({});
        return;
    }
    // The profile description stays empty unless proofing is on and a working CMYK space is
    // available.
    StatusDocumentInfoLabel::ColorContext context;
    context.cmyk_proof = session().cmyk_proof;
    if (context.cmyk_proof) {
        if (const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space()) {
            context.proof_profile_description = QString::fromStdString(space->profile_description());
        }
    }
    // Reserves room for the zoom controls up to the right edge of the fit button, plus the
    // separator. With spacing 4, controls at x 10, and the button at x 100 and 30 wide, that is 4
    // + 10 + 1 + 129 = 144; a separator 1 wide adds 4 + 1, making 149.
    int reserved = 0;
    if (zoom_controls_ != nullptr) {
        const int spacing = zoom_controls_->layout() != nullptr ? zoom_controls_->layout()->spacing() : 0;
        // Looks at direct children by object name. Without the button nothing is reserved, and the
        // separator is not considered either.
        auto* fit = zoom_controls_->findChild<QWidget*>(QStringLiteral("statusZoomFitButton"), Qt::FindDirectChildrenOnly);
        if (fit != nullptr) {
            reserved = spacing + zoom_controls_->x() + 1 + (fit->x() + fit->width() - 1);
            if (auto* separator =
                    zoom_controls_->findChild<QWidget*>(QStringLiteral("statusInfoSeparator"), Qt::FindDirectChildrenOnly)) {
                reserved += spacing + separator->width();
            }
        }
    }
    // The readout may take a third of the status bar, or of the window when there is no bar, less
    // the reserve: 1200 / 3 - 149 = 251. In a narrow window this goes negative, 300 / 3 - 149 =
    // -49, so the next line raises anything below 1 to 1.
    const int budget = (zoom_status_bar_ != nullptr ? zoom_status_bar_->width() : width()) / 3 - reserved;
    document_readout_->set_width_budget(budget >= 2 ? budget : 1);
    document_readout_->set_info(StatusDocumentInfoLabel::describe(document(), context));
}

// Runs from the status refresh and from each update_canvas_info call. An empty string clears the
// readout when there is no document, canvas or selection.
void MainWindow::refresh_status_selection_info() {
    if (selection_readout_ == nullptr) {
        return;
    }
    if (has_active_document() && active_canvas_ != nullptr && active_canvas_->has_selection()) {
        const Document& doc = document();
        // Describes the bounding rectangle, not the selected area: two 10 x 10 squares at x 0 and
        // x 90 in the same row are described as 100 x 10.
        selection_readout_->set_readout(StatusSelectionInfoLabel::describe(
            active_canvas_->selected_document_region().boundingRect(), view_.ruler_unit, static_cast<int>(doc.width()),
            static_cast<int>(doc.height()), doc.print_settings().horizontal_resolution,
            doc.print_settings().vertical_resolution));
    } else {
        selection_readout_->set_readout(QString());
    }
}

void MainWindow::refresh_properties_document_path() {
    if (document_path_label_ == nullptr) {
        return;
    }
    if (has_active_document()) {
        // The %1 is deliberately left unfilled; the label receives the pattern, the path and the
        // wording for an unsaved document as separate pieces.
        document_path_label_->set_path(tr("File: %1"), session_file_path_text(session()),
                                       session_no_file_text(session(), session_store()));
        document_path_label_->show();
    } else {
        document_path_label_->set_path(QString(), QString(), QString());
        document_path_label_->hide();
    }
}

// Refreshes the status bar selection first, which does not depend on the Info label. Outside the
// canvas the position and colour turn to dashes, while the rectangle is shown whenever the state
// carries a usable one.
void MainWindow::update_canvas_info(CanvasInfoState state) {
    refresh_status_selection_info();
    if (canvas_info_label_ == nullptr) {
        return;
    }
    const QString x = state.inside ? QString::number(state.x) : QStringLiteral("-");
    const QString y = state.inside ? QString::number(state.y) : QStringLiteral("-");
    QString color_block = tr("RGB: -");
    if (state.inside) {
        const QColor& color = state.color;
        // Each channel is padded to two hex digits, so 255, 128, 0 ends in "#FF8000"; without
        // padding the zero would shorten the code. toUpper() runs before the other lines are
        // added, so a colour name keeps its own case.
        color_block = tr("RGB: %1, %2, %3  #%4%5%6")
                          .arg(QString::number(color.red()), QString::number(color.green()),
                               QString::number(color.blue()), QStringLiteral("%1").arg(color.red(), 2, 16, QLatin1Char('0')),
                               QStringLiteral("%1").arg(color.green(), 2, 16, QLatin1Char('0')),
                               QStringLiteral("%1").arg(color.blue(), 2, 16, QLatin1Char('0')))
                          .toUpper();
        const RgbColor rgb{static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                           static_cast<std::uint8_t>(color.blue())};
        // Without a working CMYK space the line is left out, not dashed.
        if (const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space()) {
            const CmykPercent cmyk = space->cmyk_from_rgb(rgb);
            color_block += QLatin1Char('\n') + tr("CMYK: %1, %2, %3, %4")
                                                   .arg(format_percent(cmyk.cyan, 0, false), format_percent(cmyk.magenta, 0, false),
                                                        format_percent(cmyk.yellow, 0, false),
                                                        format_percent(cmyk.black, 0, false));
        }
        // A fully transparent pixel has no visible colour to name, and the document check must
        // come first because document() is called inside. A name found goes above the RGB line.
        if (has_active_document() && color.alpha() > 0) {
            const std::string_view name = palette_color_name(document(), rgb);
            if (!name.empty()) {
                // The view is converted with its explicit length, as a string_view need not end in
                // a null character.
                color_block.prepend(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QLatin1Char('\n'));
            }
        }
        // Present when the state supplies linear values. Four decimals keep small differences
        // visible that the 8-bit numbers above would round away.
        if (state.linear_color.has_value()) {
            const auto& linear = *state.linear_color;
            color_block += QLatin1Char('\n') + tr("Linear RGB: %1, %2, %3")
                                                   .arg(QString::number(linear[0], 'f', 4), QString::number(linear[1], 'f', 4),
                                                        QString::number(linear[2], 'f', 4));
        }
    }
    QString rect_text = tr("Rect: -");
    if (state.rect.has_value()) {
        const QRect& rect = *state.rect;
        // QRect's right and bottom are inclusive, hence the + 1 below: left 10 and right 19 is 10
        // wide. An empty QRect has its right edge left of its left edge, fails this test and keeps
        // the dash.
        if (rect.left() <= rect.right() && rect.top() <= rect.bottom()) {
            rect_text = tr("%1: %2 x %3  at %4, %5")
                            .arg(state.rect_label.isEmpty() ? tr("Rect") : state.rect_label,
                                 QString::number(rect.right() - rect.left() + 1),
                                 QString::number(rect.bottom() - rect.top() + 1), QString::number(rect.left()),
                                 QString::number(rect.top()));
        }
    }
    // Palette names and rectangle labels end up in this text; plain format shows characters such
    // as "<" literally instead of letting QLabel detect rich text.
    canvas_info_label_->setTextFormat(Qt::PlainText);
    // One arg() call for all four values, so a percent sign followed by a digit in a colour name
    // is not replaced.
    canvas_info_label_->setText(tr("X: %1\nY: %2\n%3\n%4").arg(x, y, color_block, rect_text));
}

}  // namespace velmor::ui
