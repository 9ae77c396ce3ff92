// The history and io phases of the stress scene: single brush dabs that each
// push a whole-document undo state and the undo/redo chain over them; Merge
// Visible to a new layer and its undo, the layered PSD saved and opened again
// through the window's own save and open roads, and two extra documents with
// switches between the tabs.

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QString>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "core/model/document.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/document_commands.h"
#include "ui/session/document_session.h"
#include "ui/window/layers/merge_visible_copy.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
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

[[nodiscard]] QString tr(const char* text) { return MainWindow::tr(text); }

constexpr std::uint32_t kHistoryDabSeed = 0x5EED0025U;

}  // namespace

int stress_history_stroke_count(StressPreset preset) {
    return preset == StressPreset::smoke || preset == StressPreset::huge ? 3 : 5;
}

int stress_history_brush_size(int canvas_px) {
    int size = static_cast<int>(std::lround(0.004 * canvas_px));
    if (size < 3) {
        size = 2;
    }
    return std::min(size, 1024);
}

void StressTestRunner::phase_history() {
    const int strokes = stress_history_stroke_count(options_.preset);

    // The dabs' undo states stay for the chain: neither step trims.
    if (begin_step(QStringLiteral("36_history_build"), QStringLiteral("Brush dabs pushing full undo snapshots"),
                   QStringLiteral("history"), -1.0)) {
        if (!existing_layers({game_layer}).empty()) {
            window_.document().set_active_layer(game_layer);
        }
        window_.activate_tool(CanvasTool::Brush);
        if (OptionsBar* bar = options_bar_of(window_)) {
            bar->set_active_brush_tip(builtin_round_brush_tip_id(), false, true);
        }
        if (CanvasWidget* canvas = window_.active_canvas()) {
            canvas->set_brush_size(stress_history_brush_size(canvas_px_));
            canvas->set_brush_opacity(100);
            canvas->set_brush_softness(0);
            canvas->set_brush_dynamics_test_seed(kHistoryDabSeed);
            canvas->set_primary_color(QColor(238, 216, 130));
        }
        const QPoint corner = screen_game_rect.topLeft();
        for (int i = 0; i < strokes; ++i) {
            const QPoint at(corner.x() + scene_px(0.01) + i * scene_px(0.006), corner.y() + scene_px(0.004));
            const QPoint widget_point = doc_to_widget(at);
            send_mouse(QEvent::MouseButtonPress, widget_point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            send_mouse(QEvent::MouseButtonRelease, widget_point, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        }
        settle();
        finish_step(false);
    }

    if (begin_step(QStringLiteral("37_undo_redo"), QStringLiteral("Undo/redo chain (full restores)"),
                   QStringLiteral("history"), -1.0)) {
        for (int i = 0; i < strokes; ++i) {
            window_.undo();
            settle();
        }
        for (int i = 0; i < strokes; ++i) {
            window_.redo();
            settle();
        }
        settle();
        finish_step(false);
    }

    if (window_.has_active_document()) {
        window_.session().history.trim_undo(2);
    }
}

void StressTestRunner::show_document_tab(QTabWidget& tabs, int index) {
    // The window's activation makes the tab's document the active one but
    // leaves the tab widget where it was; the switch must also show it.
    tabs.setCurrentIndex(index);
    if (window_.active_canvas() != tabs.widget(index)) {
        window_.activate_document_tab(index);
    }
}

void StressTestRunner::mark_active_session_saved() {
    if (window_.has_active_document()) {
        window_.set_session_saved(window_.session());
    }
}

void StressTestRunner::phase_io() {
    const double megapixels = static_cast<double>(canvas_px_) * canvas_px_ / 1'000'000.0;

    if (begin_step(QStringLiteral("38_merge_visible"), QStringLiteral("Merge visible to new layer (+undo)"),
                   QStringLiteral("io"), megapixels)) {
        const std::size_t layers_before = window_.document().layers().size();
        {
            // Visible shape layers make the command ask how to merge; the
            // answer is the composite as pixels, at once, as a user's OK.
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* dialog = qobject_cast<QDialog*>(widget);
                    if (dialog == nullptr || !dialog->isVisible() ||
                        dialog->objectName() != QLatin1String("mergeLayersDialog")) {
                        continue;
                    }
                    for (const char* name : {"mergeKeepVectorsCheck", "mergeSingleVectorCheck"}) {
                        if (auto* box = dialog->findChild<QCheckBox*>(QLatin1String(name))) {
                            box->setChecked(false);
                        }
                    }
                    dialog->accept();
                }
            });
            answer.start(0);
            merge_visible_to_new_layer(window_);
        }
        settle();
        // Only the merge's own undo step is taken back.
        if (window_.document().layers().size() > layers_before) {
            window_.undo();
        } else {
            report_.warnings.append(QStringLiteral("Merge visible made no layer"));
        }
        settle();
        finish_step();
    }

    scene_file_path_ = QDir(output_dir_).filePath(QStringLiteral("stress-scene.psd"));

    if (begin_step(QStringLiteral("39_psd_save"), QStringLiteral("Save layered PSD"), QStringLiteral("io"),
                   megapixels)) {
        if (!window_.save_document_to_path(scene_file_path_, std::nullopt, unattended_save_policy())) {
            report_.warnings.append(QStringLiteral("PSD save failed: %1").arg(scene_file_path_));
        }
        settle();
        finish_step();
    }

    if (begin_step(QStringLiteral("40_psd_reload"), QStringLiteral("Reload the PSD (decode + first composite)"),
                   QStringLiteral("io"), megapixels)) {
        window_.open_document_path(scene_file_path_, MainWindow::OpenExisting::OpenAgain,
                                   MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
        QCoreApplication::processEvents();
        settle();
        finish_step();
    }

    // Back to the scene, whatever the reload did.
    close_extra_current_tab();

    if (begin_step(QStringLiteral("41_multi_document"), QStringLiteral("Two extra documents + 6 tab switches"),
                   QStringLiteral("io"), -1.0)) {
        const int side = stress_extra_document_side(canvas_px_);
        reset_document(window_, side, side, QColor(96, 108, 96), tr("Stress extra 1"), 72.0, QString(),
                       std::nullopt);
        apply_bit_depth();
        mark_active_session_saved();
        reset_document(window_, side, side, QColor(108, 96, 108), tr("Stress extra 2"), 72.0, QString(),
                       std::nullopt);
        apply_bit_depth();
        mark_active_session_saved();
        if (QTabWidget* tabs = window_.document_tabs()) {
            const int count = tabs->count();
            for (int k = 0; k < 6; ++k) {
                const int index = count > 0 ? k % count : 0;
                show_document_tab(*tabs, index);
                settle();
            }
            while (tabs->count() > 1) {
                mark_active_session_saved();
                window_.close_document_tab(tabs->count() - 1);
                QCoreApplication::processEvents();
            }
            show_document_tab(*tabs, 0);
            QCoreApplication::processEvents();
        }
        settle();
        finish_step();
    }
}

int stress_extra_document_side(int canvas_px) {
    const int half = canvas_px / 2;
    return half <= 256 ? 256 : half;
}

}  // namespace velmor::ui
