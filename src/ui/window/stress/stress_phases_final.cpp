// The last phases of the stress scene: a smart object with a Gaussian smart
// filter rasterized again and a banner bent by the flag warp and baked; the
// full scene saved and reopened as
// a layered PSD, the final render with its FNV-1a checksum and the scene
// PNG beside the reports, and a shape layer made, turned about, rasterized
// and undone. The window's new-shape settings come back after the phase,
// also when Cancel ended the run early.

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QListWidget>
#include <QString>
#include <QTabWidget>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <span>
#include <optional>

#include "core/edit/document_flip.h"
#include "core/process/atomic_file.h"
#include "core/model/document.h"
#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/live_shape.h"
#include "core/vector/live_shape_generation.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/export/image_save_options.h"
#include "ui/render/document_image.h"
#include "ui/shell/path_conversion.h"
#include "ui/window/layers/layer_rasterize_commands.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"
#include "ui/window/options_bar/options_bar_vector_paint.h"
#include "ui/window/smart_objects/smart_filter_stack_edits.h"
#include "ui/window/smart_objects/smart_object_conversions.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/window/stress/stress_test_runner.h"

namespace velmor::ui {

namespace {

// The stress scene's saves ask nothing: at 32 bits the writer's question about
// blend modes it writes as Normal would stop the run as a modal dialog.
MainWindow::SaveToPathPolicy unattended_save_policy() {
    MainWindow::SaveToPathPolicy policy;
    policy.no_prompts = true;
    return policy;
}

// These are the standard 64-bit FNV parameters. Changing either one changes the checksums, which
// could then not be compared with those of earlier reports.
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

[[nodiscard]] QString tr(const char* text) { return MainWindow::tr(text); }

// Gives null when the window has no options bar, so callers test the result before they read or
// edit settings.
VectorPaintOptions* vector_paint_options(MainWindow& window) {
    OptionsBar* bar = options_bar_of(window);
    return bar != nullptr ? vector_paint_options_of(*bar) : nullptr;
}

ShapeToolOptions* shape_tool_options(MainWindow& window) {
    OptionsBar* bar = options_bar_of(window);
    return bar != nullptr ? shape_tool_options_of(*bar) : nullptr;
}

}  // namespace

// Hashes the pixels row by row from the top. The conversion fixes the byte order as R, G, B, A
// whatever the format or the host, so equal 8-bit pixels give equal checksums. An image without
// area returns the bare offset basis.
std::uint64_t stress_composite_checksum(const QImage& render) {
    std::uint64_t hash = kFnvOffsetBasis;
    if (render.width() <= 0 || render.height() <= 0) {
        return hash;
    }
    const QImage rgba = render.convertToFormat(QImage::Format_RGBA8888);
    // Counts just the pixel bytes, four per pixel, and not the stride of the image, so padding at
    // the end of a row can't get into the hash.
    const auto row_bytes = static_cast<std::size_t>(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* row = rgba.constScanLine(y);
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // FNV-1a mixes the byte in first and multiplies afterwards; the other order would be a
            // different hash. The unsigned product wraps at 64 bits, as the algorithm expects.
            hash = (hash ^ row[i]) * kFnvPrime;
        }
    }
    return hash;
}

// Only the width decides: 4096 by 2048 becomes 1024 by 512, while an image up to 1024 wide is
// returned at its own size, whatever its height.
QImage stress_scene_png_image(const QImage& render) {
    return render.width() > 1024 ? render.scaledToWidth(1024, Qt::SmoothTransformation) : render;
}

// One pixel of radius for each full 1024 pixels of canvas, held between 1 and 6: 512 gives 1, 4096
// gives 4, and 8192 would give 8 but is cut to 6.
int stress_smart_blur_radius(int canvas_px) { return canvas_px < 1024 ? 1 : std::min(canvas_px / 1024, 6); }

// Runs two independent steps. Failures inside them become warnings in the report, and the step is
// still settled and finished so that the run can go on.
void StressTestRunner::phase_smart_and_warp() {
    if (begin_step(QStringLiteral("54_smart_object_filter"), QStringLiteral("Smart object + Gaussian smart filter"),
                   QStringLiteral("smart"), -1.0)) {
        if (floppies_layer != 0) {
            select_move_targets(existing_layers({floppies_layer}));
            select_layer_rows({floppies_layer});
            convert_to_smart_object(window_);
            QCoreApplication::processEvents();
            // The conversion's result is looked up through the active layer, because the id of the
            // layer that was converted isn't relied on afterwards. The check on the layer's kind
            // tells a real smart object from a conversion that did nothing.
            const std::optional<std::uint64_t> active = window_.document().active_layer_id();
            const Layer* smart = active && *active != 0 ? window_.document().find_layer(*active) : nullptr;
            if (smart != nullptr && layer_is_smart_object(*smart)) {
                SmartFilterEntry blur;
                blur.kind = SmartFilterKind::gaussian_blur;
                blur.name = "Gaussian Blur...";
                blur.descriptor_class = "GsnB";
                blur.filter_id = static_cast<std::int32_t>(0x47736E42);  // 'GsnB'
                blur.enabled = true;
                blur.has_options = true;
                blur.opacity = 1.0;
                blur.blend_mode = BlendMode::normal;
                blur.foreground = RgbColor{0, 0, 0};
                blur.background = RgbColor{255, 255, 255};
                // The radius grows with the canvas, so the filter has more work on larger scenes:
                // 2 pixels at 2048, 4 at 4096.
                blur.settings = GaussianBlurSmartFilter{static_cast<double>(stress_smart_blur_radius(canvas_px_))};
                SmartFilterStack stack;
                stack.enabled = true;
                stack.valid_at_position = true;
                stack.entries.push_back(std::move(blur));
                stack.mask.enabled = true;
                stack.mask.linked = false;
                stack.mask.extend_with_white = true;
                // The stack is moved into the commit and must not be used after it. A failed
                // commit is only reported; the smart object is still rasterized below, then
                // without this filter.
                if (!commit_smart_filter_stack_edit(window_, *active, std::move(stack), {std::nullopt},
                                                    tr("Smart filter"), tr("Applied Gaussian Blur smart filter"),
                                                    SmartFilterCacheEdit::keep)) {
                    report_.warnings.append(QStringLiteral("Smart filter commit failed"));
                }
                settle();
                // Comes after the settle, so the filtered smart object has been through a full
                // update before it is turned into pixels.
                rasterize_active_layers(window_);
            } else {
                report_.warnings.append(QStringLiteral("Smart object conversion failed"));
            }
        }
        settle();
        finish_step();
    }

    // This is the last step of the phase, so a refused step can simply return.
    if (!begin_step(QStringLiteral("55_warp_banner"), QStringLiteral("Warp banner (flag preset + bake)"),
                    QStringLiteral("interact"), -1.0)) {
        return;
    }
    activate_layer_for_insert(arrow_layer);
    const std::uint64_t banner = add_named_layer(QStringLiteral("Banner"));
    draw_shape(CanvasTool::Rect, QRect(scene_px(1.1), scene_px(0.158), scene_px(0.3), scene_px(0.064)),
               QColor(0xCE, 0x4A, 0x3E), scene_px(0.004));
    // The text starts inside the banner's rectangle, 0.017 scene units from its left edge (1.117
    // against 1.1) and 0.013 from its top (0.171 against 0.158). It gets a layer of its own, which
    // is merged below.
    const std::uint64_t text = add_text_layer(QPoint(scene_px(1.117), scene_px(0.171)), QStringLiteral("GRAND OPENING"),
                                              scene_px(0.024), QColor(0xF4, 0xE8, 0xC8));
    // Both layers must exist before the merge; with only one, merge_down could take in a layer
    // that isn't part of the banner. The code below goes on using the banner's id for the merged
    // result.
    if (banner != 0 && text != 0) {
        select_layer_rows({banner, text});
        window_.merge_down();
        if (QListWidget* list = window_.layer_list()) {
            list->clearSelection();
        }
    }
    tighten_layer_to_opaque(banner);
    select_move_targets(existing_layers({banner}));
    window_.activate_tool(CanvasTool::Move);
    CanvasWidget* canvas = window_.active_canvas();
    if (canvas != nullptr && canvas->begin_warp_transform()) {
        canvas->apply_warp_style_preset(QStringLiteral("warpFlag"), 28.0);
        QCoreApplication::processEvents();
        // The canvas is fetched again after each processEvents, since handled events may have
        // changed the active one. Handle 5 exists only when there are at least 6 handles, as the
        // index starts at 0.
        if ((canvas = window_.active_canvas()) != nullptr && canvas->warp_handle_count() >= 6) {
            const QPointF handle = canvas->warp_handle_document_position(5);
            // Document y grows downwards, so the subtraction lifts the handle by 0.01 scene units
            // and leaves x alone. This bends the preset by hand as well.
            canvas->set_warp_handle_document_position(5, QPointF(handle.x(), handle.y() - scene_px(0.01)));
            QCoreApplication::processEvents();
        }
        // Ends the warp that was begun above, also when too few handles were found to move one.
        if ((canvas = window_.active_canvas()) != nullptr) {
            canvas->finish_warp_transform();
        }
    } else {
        report_.warnings.append(QStringLiteral("Warp transform did not start"));
    }
    settle();
    finish_step();
}

// Measures the open document, or the square stress canvas if none is open. The sides are converted
// to double before they are multiplied, so large ones can't overflow an int; 4000 by 3000 gives
// 12.0.
double StressTestRunner::active_document_megapixels() const {
    if (window_.has_active_document()) {
        const Document& document = window_.document();
        return static_cast<double>(document.width()) * static_cast<double>(document.height()) / 1'000'000.0;
    }
    return static_cast<double>(canvas_px_) * canvas_px_ / 1'000'000.0;
}

// Closes the current tab only while another one remains, so the window is never left without a
// document by this call. The session is marked as saved before the close, so that unsaved changes
// don't hold the run up with a question.
void StressTestRunner::close_extra_current_tab() {
    if (QTabWidget* tabs = window_.document_tabs(); tabs != nullptr && tabs->count() > 1) {
        mark_active_session_saved();
        window_.close_document_tab(tabs->currentIndex());
        QCoreApplication::processEvents();
    }
}

// Writes the scene and reads the same file back, so both the writer and the reader work on the
// full layer stack. The size is taken before the step begins, while the scene is still the active
// document.
void StressTestRunner::phase_vector_io() {
    const QString path = QDir(output_dir_).filePath(QStringLiteral("stress-scene.psd"));
    const double megapixels = active_document_megapixels();
    if (begin_step(QStringLiteral("56_psd_roundtrip_full"), QStringLiteral("Save + reload the full scene PSD"),
                   QStringLiteral("io"), megapixels)) {
        // The file is opened only after a successful save; otherwise a file left from an earlier
        // run could be loaded in place of this scene.
        if (window_.save_document_to_path(path, std::nullopt, unattended_save_policy())) {
            window_.open_document_path(path, MainWindow::OpenExisting::OpenAgain, MainWindow::PdfOpen::AllowViewer,
                                       MainWindow::TemplateOpen::AsUntitled);
            QCoreApplication::processEvents();
        } else {
            report_.warnings.append(QStringLiteral("Full-scene PSD save failed: %1").arg(path));
        }
        settle();
        finish_step();
    }
    close_extra_current_tab();
}

// Copies the settings into members for restore_vector_tool_settings. The two must stay in step: a
// setting that is changed by the phase but missing from either one would not come back.
void StressTestRunner::save_vector_tool_settings() {
    saved_vector_tool_mode = window_.vector_tool_mode();
    if (const VectorPaintOptions* options = vector_paint_options(window_)) {
        const VectorPaintSettings& settings = options->settings();
        saved_shape_fill = settings.fill;
        saved_stroke_paint = settings.stroke_paint;
        saved_stroke_enabled = settings.stroke_enabled;
        saved_stroke_width = settings.stroke_width;
        // The dash preset is kept as an int and cast back to the enum on restore.
        saved_stroke_dash_preset = static_cast<int>(settings.dash_preset);
        saved_combine_index = settings.combine_index;
    }
    if (const ShapeToolOptions* shapes = shape_tool_options(window_)) {
        const ShapeGeometrySettings& geometry = shapes->geometry();
        saved_corner_radius = geometry.shape_corner_radius;
        saved_line_weight = geometry.line_weight;
        saved_line_arrow_start = geometry.arrow_start;
        saved_line_arrow_end = geometry.arrow_end;
    } else if (const CanvasWidget* canvas = window_.active_canvas()) {
        saved_corner_radius = canvas->shape_corner_radius();
    }
}

// Writes back what save_vector_tool_settings stored, to each of the places that hold a copy: the
// window, the options bar and the canvas. Parts that don't exist at this moment are passed over.
void StressTestRunner::restore_vector_tool_settings() {
    window_.set_vector_tool_mode(saved_vector_tool_mode);
    // edit_settings also brings the swatches and the canvas up to date.
    if (VectorPaintOptions* options = vector_paint_options(window_)) {
        options->edit_settings([&](VectorPaintSettings& settings) {
            settings.fill = saved_shape_fill;
            settings.stroke_paint = saved_stroke_paint;
            settings.stroke_enabled = saved_stroke_enabled;
            settings.stroke_width = saved_stroke_width;
            settings.dash_preset = static_cast<StrokeDashPreset>(saved_stroke_dash_preset);
            settings.combine_index = saved_combine_index;
        });
    }
    if (ShapeToolOptions* shapes = shape_tool_options(window_)) {
        shapes->set_shape_corner_radius_quietly(saved_corner_radius);
        shapes->set_line_options_quietly(saved_line_weight, saved_line_arrow_start, saved_line_arrow_end);
    }
    // The canvas gets the mode and the radius directly, which also covers a window without shape
    // tool options.
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_vector_tool_mode(saved_vector_tool_mode);
        canvas->set_shape_corner_radius(saved_corner_radius);
    }
}

// Step 42 only reads the document and writes its picture; step 43 then edits it. The order
// matters, because the checksum has to describe the finished scene without the test shape.
void StressTestRunner::phase_composite() {
    const double composite_megapixels = active_document_megapixels();
    if (begin_step(QStringLiteral("42_final_composite"), QStringLiteral("Final flatten + checksum + scene PNG"),
                   QStringLiteral("composite"), composite_megapixels)) {
        const QImage render = qimage_from_document(window_.document(), true);
        // The checksum is taken from the full-size render, not from the reduced PNG, so a change
        // in scaling or PNG encoding doesn't affect it.
        report_.composite_checksum_fnv1a64 = stress_composite_checksum(render);
        // Encoded in memory, then written whole or not at all.
        QByteArray encoded;
        QBuffer buffer(&encoded);
        // The encoder runs only if the buffer opened, and one flag carries the outcome of opening,
        // encoding and writing, so a failure in any of them ends in the same single warning.
        bool written = buffer.open(QIODevice::WriteOnly) &&
                       QImageWriter(&buffer, "png").write(stress_scene_png_image(render));
        if (written) {
            try {
                write_file_bytes_atomically(
                    to_filesystem_path(QDir(output_dir_).filePath(QStringLiteral("stress-scene.png"))),
                    std::as_bytes(std::span(encoded.constData(), static_cast<std::size_t>(encoded.size()))),
                    "Could not create the scene picture", "Could not write the scene picture");
            } catch (const std::exception&) {
                written = false;
            }
        }
        if (!written) {
            report_.warnings.append(QStringLiteral("Scene PNG save failed"));
        }
        settle();
        finish_step();
    }

    // The user's new-shape settings come back whatever the step does.
    const VectorSettingsKeeper keeper(*this);
    // These changes come after the keeper has been made, so that it holds the user's values and
    // not the ones forced here. Mode and combine index are set to fixed values, so the new shape
    // doesn't depend on what the user had chosen.
    window_.set_vector_tool_mode(0);
    if (VectorPaintOptions* options = vector_paint_options(window_)) {
        options->edit_settings([](VectorPaintSettings& settings) { settings.combine_index = 0; });
    }
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->set_vector_tool_mode(0);
    }

    // Measured again rather than reused, from whichever document is active now.
    const double shape_megapixels = active_document_megapixels();
    if (!begin_step(QStringLiteral("43_vector_shapes"), QStringLiteral("Shape layer create + geometry ops + rasterize"),
                    QStringLiteral("vector"), shape_megapixels)) {
        return;
    }
    VectorFill box_fill;
    box_fill.kind = VectorFillKind::solid;
    box_fill.color = RgbColor{180, 100, 60};
    set_vector_appearance(box_fill, true, 2.0, QColor(40, 30, 20));
    LiveShapeParams box;
    box.kind = LiveShapeKind::rounded_rectangle;
    box.resolution = 72.0;
    // With a canvas of 1000 the box runs from (100, 100) to (550, 450), so it is 450 wide and 350
    // high. The radius of 24 does not scale with the canvas.
    box.left = 0.1 * canvas_px_;
    box.top = 0.1 * canvas_px_;
    box.right = 0.55 * canvas_px_;
    box.bottom = 0.45 * canvas_px_;
    box.corner_radii = {24.0, 24.0, 24.0, 24.0};
    // Derives the corners from the four edges, so the edges must be set first, and the outline is
    // generated only after that.
    populate_live_shape_box_corners(box);
    std::vector<PathSubpath> subpaths = generate_live_shape_subpaths(box);
    // Takes the outline by move, so subpaths is spent afterwards. The parameters go along with it,
    // so the layer is given the rounded rectangle's description as well as its path.
    create_or_extend_shape_layer(window_, std::move(subpaths), box, QStringLiteral("Stress Shape %1"), std::string());
    settle();
    Document& document = window_.document();
    if (const std::optional<std::uint64_t> active = document.active_layer_id()) {
        // Pixel layers only: the shape layer stays as it is.
        (void)flip_layer_horizontal(document, *active);
    }
    // The two quarter turns cancel out, so the document ends with its starting orientation and
    // size, while both directions have been exercised.
    rotate_document_clockwise(document);
    rotate_document_counterclockwise(document);
    // The flip and the turns act on the document itself, so the canvas has to be told. One call
    // after all three is enough, as no update is needed in between.
    if (CanvasWidget* canvas = window_.active_canvas()) {
        canvas->document_changed();
    }
    settle();
    rasterize_active_layers(window_);
    settle();
    // Undoes the two latest recorded edits, newest first, with no settle between them, so the
    // window has to catch up with both at once.
    window_.undo();
    window_.undo();
    settle();
    settle();
    finish_step();
}

}  // namespace velmor::ui
