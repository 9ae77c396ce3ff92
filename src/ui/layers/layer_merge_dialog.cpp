/*
 * Lets the person pick merge options in a dialog and returns them, along with the rendered
 * document when everything becomes one vector layer. An option change runs refresh(), which plans
 * the merge on a private snapshot and updates texts and enabled states. A single vector plan then
 * goes through the async preview state to a worker, and its answer comes back to the GUI thread,
 * where take_answer() stores it and sets OK. The state's generation, pending plan and running flag
 * decide whether an answer still counts, and the state has to be closed before the dialog is
 * destroyed.
 */
#include "ui/layers/layer_merge_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <utility>

#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "ui/dialogs/async_pixel_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/layers/layer_merge_render.h"
#include "ui/render/vector_preview_render.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

// Uses the same "LayerMerge" context as the planner's blocker messages, so both sets of strings
// are looked up together.
QString text(const char* source) { return QCoreApplication::translate("LayerMerge", source); }

QString keeps_effects_text() {
    return text("These layers keep their own effects and stay separate in a vector merge. Turning off \"Keep vector "
                "layers editable\" rasterizes merged artwork.");
}

// Serves both as a worker's answer and as the dialog's current result. An empty `document` means
// that there is nothing to hand to the caller, because a render failed, none has finished yet or
// refresh() dropped the old one.
struct PreviewResult {
    std::optional<Document> document;
    QImage original;
    QImage merged;
};

using MergePreviewState = AsyncPixelPreviewState<LayerMergePlan>;

// The document fitted into 400 x 320, drawn by the vector preview renderer.
QImage preview_image(const Document& document) {
    // The smaller ratio makes both sides fit: 1600 x 800 gives min(0.25, 0.4) = 0.25 and a 400 x
    // 200 image, while 100 x 100 is enlarged by 3.2 to 320 x 320. The max with 1 prevents a
    // division by zero.
    const double scale = std::min(400.0 / std::max(document.width(), 1), 320.0 / std::max(document.height(), 1));
    VectorPreviewView view;
    // The cast rounds down, so a very flat document could lose a side: 4000 x 5 at scale 0.1 has a
    // height of 0.5, which becomes 0 and is raised to 1.
    view.size = QSize(std::max(1, static_cast<int>(document.width() * scale)),
                      std::max(1, static_cast<int>(document.height() * scale)));
    view.scale = scale;
    view.smooth = true;
    return render_vector_preview(build_vector_preview_scene(document), view, 0, nullptr).image;
}

// The pointers lead into the document that was walked, so that document has to stay alive and
// unchanged for as long as they are used.
struct Candidates {
    std::vector<const Layer*> effect_sources;  // vector shapes inside the selection, walk order
    std::map<std::uint64_t, std::string> styled;  // every layer with a layer style, by id
};

// Walks the whole tree and passes `here` down, so selecting a group also makes the shapes at any
// depth below it effect sources.
void collect_candidates(const std::vector<Layer>& layers, const std::vector<std::uint64_t>& ids, bool inside,
                        Candidates& out) {
    for (const Layer& layer : layers) {
        const bool here = inside || std::find(ids.begin(), ids.end(), layer.id()) != ids.end();
        if (here && layer_is_vector_shape(layer)) {
            out.effect_sources.push_back(&layer);
        }
        // Styled layers are gathered whether selected or not; collect_styled_node_names() filters
        // them later by the nodes of a plan.
        if (!layer.layer_style().empty()) {
            out.styled.emplace(layer.id(), layer.name());
        }
        collect_candidates(layer.children(), ids, here, out);
    }
}

// Looks up only the first id of a node. That is enough for plans that keep vectors, because there
// a layer with a style is not mergeable and so stays alone in its node.
void collect_styled_node_names(const std::vector<LayerMergeNode>& nodes, const Candidates& candidates,
                               QStringList& names) {
    for (const LayerMergeNode& node : nodes) {
        if (node.selected && (node.vector || node.is_group) && !node.layer_ids.empty()) {
            if (const auto found = candidates.styled.find(node.layer_ids.front()); found != candidates.styled.end()) {
                names.push_back(QString::fromStdString(found->second));
            }
        }
        // Descends from unselected nodes too, since a selected layer may sit in a group that is
        // not selected itself.
        collect_styled_node_names(node.children, candidates, names);
    }
}

// Owns the widgets, the document snapshot and the preview state for one run of the dialog. The
// widget pointers do not own anything: the widgets belong to `dialog_` through their Qt parents.
class LayerMergeDialog {
public:
    LayerMergeDialog(QWidget* parent, const Document& document, std::vector<std::uint64_t> ids, bool copy_mode)
        : source_(std::make_shared<const Document>(document)),
          ids_(std::move(ids)),
          copy_mode_(copy_mode),
          result_(std::make_shared<PreviewResult>()),
          state_(std::make_shared<MergePreviewState>()),
          dialog_(parent) {
        // Has to come before build(), which fills the effects source list from these candidates.
        collect_candidates(source_->layers(), ids_, false, candidates_);
        build();
        state_->start = [this](const LayerMergePlan& plan) { start_preview(plan); };
    }
    // Also when the dialog's loop ends by an exception: answers still on
    // their way must find the state closed.
    ~LayerMergeDialog() { close_async_pixel_preview(state_); }
    LayerMergeDialog(const LayerMergeDialog&) = delete;
    LayerMergeDialog& operator=(const LayerMergeDialog&) = delete;

    // Makes the first refresh() itself, then stays in the dialog's loop until it ends. The result
    // is taken from the widgets and `result_` afterwards, while the dialog object still exists.
    std::optional<LayerMergeOptions> run(std::optional<Document>* merged) {
        if (merged != nullptr) {
            merged->reset();
        }
        refresh();
        const int answer = run_non_modal_dialog(dialog_);
        // Sampled before the state is closed, so it describes the moment the loop ended. A waiting
        // or running job means that the options have moved on from the stored document.
        const bool ready = result_->document.has_value() && !state_->pending && !state_->running;
        close_async_pixel_preview(state_);
        if (answer != QDialog::Accepted) {
            return std::nullopt;
        }
        const LayerMergeOptions options = read_options();
        // The other kinds of merge have no rendered document, so `merged` stays empty and the
        // caller gets only the options.
        if (!options.single_vector) {
            return options;
        }
        if (!ready) {
            return std::nullopt;
        }
        if (merged != nullptr) {
            *merged = std::move(result_->document);
        }
        return options;
    }

private:
    // Creates the widgets with their default values first and connects the signals last, so
    // building does not trigger refresh().
    void build() {
        dialog_.setObjectName(QStringLiteral("mergeLayersDialog"));
        dialog_.setWindowTitle(copy_mode_ ? text("Merge Visible to New Layer (Copy)") : text("Merge Layers"));
        auto* outer = new QVBoxLayout(&dialog_);
        auto* columns = new QHBoxLayout;
        outer->addLayout(columns);

        auto* left = new QWidget(&dialog_);
        left->setMinimumWidth(420);
        auto* layout = new QVBoxLayout(left);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* intro = new QLabel(copy_mode_ ? text("Choose how to merge a copy of the visible layers.")
                                            : text("Choose how to merge the selected layers and their groups."),
                                 left);
        intro->setWordWrap(true);
        layout->addWidget(intro);

        keep_vectors_ = check(left, "mergeKeepVectorsCheck", text("Keep vector layers editable"), true,
                              text("Keep editable shapes. Turn off to merge the artwork into bitmap layers."));
        layout->addWidget(keep_vectors_);
        single_vector_ = check(left, "mergeSingleVectorCheck", text("Merge into one vector layer"), false, {});
        layout->addWidget(single_vector_);

        effects_row_ = new QWidget(left);
        auto* form = new QFormLayout(effects_row_);
        form->setContentsMargins(0, 0, 0, 0);
        effects_combo_ = new QComboBox(effects_row_);
        effects_combo_->setObjectName(QStringLiteral("mergeVectorEffectsCombo"));
        // The order of the two entries matters: read_options() and refresh() test for index 1 to
        // mean that effects come from a layer.
        effects_combo_->addItem(text("Remove layer effects"));
        effects_combo_->addItem(text("Use effects from a layer"));
        form->addRow(text("Layer effects:"), effects_combo_);
        source_combo_ = new QComboBox(effects_row_);
        source_combo_->setObjectName(QStringLiteral("mergeEffectsSourceCombo"));
        source_combo_->setMinimumContentsLength(18);
        source_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        // Each entry carries the layer id as its data, because names may repeat. The data is
        // stored as qulonglong, the type that findData() and read_options() use as well.
        for (const Layer* layer : candidates_.effect_sources) {
            source_combo_->addItem(QString::fromStdString(layer->name()), QVariant::fromValue<qulonglong>(layer->id()));
        }
        // Preselects the active layer if it is among the sources. Otherwise findData() gives -1
        // and the first entry is taken; an empty list stays at -1, which read_options() checks
        // for.
        if (const std::optional<std::uint64_t> active = source_->active_layer_id()) {
            const int index = source_combo_->findData(QVariant::fromValue<qulonglong>(*active));
            source_combo_->setCurrentIndex(index >= 0 ? index : 0);
        }
        form->addRow(text("Use effects from:"), source_combo_);
        layout->addWidget(effects_row_);

        within_groups_ = check(left, "mergeWithinGroupsCheck", text("Merge within each group separately"), false,
                               text("Keep folders and merge their contents separately. Turn off to merge across "
                                    "ordinary Pass Through groups."));
        layout->addWidget(within_groups_);
        separate_types_ = check(left, "mergeSeparateVectorTypesCheck", text("Separate merges for different vector types"),
                                true,
                                text("Merge solid artwork, gradients, and patterns separately. Colors and stroke "
                                     "settings stay intact within each merged vector layer."));
        layout->addWidget(separate_types_);
        // The box exists only in copy mode. The pointer stays null otherwise, and code that reads
        // it has to test for that.
        if (copy_mode_) {
            hide_originals_ = check(left, "mergeHideOriginalsCheck", text("Hide original layers"), true,
                                    text("Keep the originals, but hide them so transparent artwork is not displayed "
                                         "twice."));
            layout->addWidget(hide_originals_);
        }
        explanation_ = new QLabel(left);
        // Plain text, because a layer name is inserted into this label and into the summary. With
        // QLabel's automatic format, a name that looks like HTML would be shown as markup.
        explanation_->setTextFormat(Qt::PlainText);
        explanation_->setWordWrap(true);
        layout->addWidget(explanation_);
        summary_ = new QLabel(left);
        summary_->setObjectName(QStringLiteral("mergeLayersSummaryLabel"));
        summary_->setTextFormat(Qt::PlainText);
        summary_->setWordWrap(true);
        layout->addWidget(summary_);
        details_ = new QPlainTextEdit(left);
        details_->setObjectName(QStringLiteral("mergeLayersEffectsDetails"));
        details_->setReadOnly(true);
        // Limits the list to about eight lines: a line spacing of 16 gives 8 * 16 + 12 = 140
        // pixels, and longer lists scroll.
        details_->setMaximumHeight(QFontMetrics(details_->font()).lineSpacing() * 8 + 12);
        details_->setAccessibleName(keeps_effects_text());
        layout->addWidget(details_);
        layout->addStretch(1);
        columns->addWidget(left);

        preview_panel_ = new QWidget(&dialog_);
        auto* preview_layout = new QVBoxLayout(preview_panel_);
        preview_layout->setContentsMargins(0, 0, 0, 0);
        preview_status_ = new QLabel(preview_panel_);
        preview_status_->setObjectName(QStringLiteral("mergePreviewStatusLabel"));
        preview_status_->setWordWrap(true);
        preview_layout->addWidget(preview_status_);
        preview_ = new ZoomableImagePreview(preview_panel_);
        preview_->setObjectName(QStringLiteral("mergeVectorPreview"));
        preview_->setMinimumSize(300, 220);
        preview_layout->addWidget(preview_, 1);
        preview_check_ = check(preview_panel_, "mergePreviewCheck", text("Preview"), true, {});
        preview_layout->addWidget(preview_check_);
        columns->addWidget(preview_panel_, 1);

        buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog_);
        ok_ = buttons_->button(QDialogButtonBox::Ok);
        ok_->setText(copy_mode_ ? text("Create Copy") : text("Merge"));
        outer->addWidget(buttons_);
        QObject::connect(buttons_, &QDialogButtonBox::accepted, &dialog_, &QDialog::accept);
        QObject::connect(buttons_, &QDialogButtonBox::rejected, &dialog_, &QDialog::reject);

        // These boxes change the plan, so each toggle plans again. The hide originals box is left
        // out because neither planner reads that option; run() picks up its final value through
        // read_options().
        for (QCheckBox* box : {keep_vectors_, single_vector_, within_groups_, separate_types_}) {
            QObject::connect(box, &QCheckBox::toggled, &dialog_, [this] { refresh(); });
        }
        for (QComboBox* combo : {effects_combo_, source_combo_}) {
            QObject::connect(combo, &QComboBox::currentIndexChanged, &dialog_, [this] { refresh(); });
        }
        // Switching between the original and the merged picture needs no new render, since both
        // images are kept in `result_`.
        QObject::connect(preview_check_, &QCheckBox::toggled, &dialog_, [this] { show_preview(); });
    }

    static QCheckBox* check(QWidget* parent, const char* name, const QString& label, bool checked,
                            const QString& tip) {
        auto* box = new QCheckBox(label, parent);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(checked);
        if (!tip.isEmpty()) {
            box->setToolTip(tip);
        }
        return box;
    }

    // The single place where widget states become options, used both for planning and for the
    // returned value, so the two cannot differ in how they read a widget.
    LayerMergeOptions read_options() const {
        LayerMergeOptions options;
        options.keep_vectors = keep_vectors_->isChecked();
        options.within_groups = within_groups_->isChecked();
        options.separate_vector_types = separate_types_->isChecked();
        options.single_vector = single_vector_->isChecked();
        // Outside copy mode there is no box, and the option reads as true.
        options.hide_originals = hide_originals_ == nullptr || hide_originals_->isChecked();
        // The source is set only for a single vector merge with the second entry chosen and a real
        // item selected. In the other cases `effects_from` stays empty, which stands for removing
        // the effects.
        if (options.single_vector && effects_combo_->currentIndex() == 1 && source_combo_->currentIndex() >= 0) {
            options.effects_from = source_combo_->currentData().value<qulonglong>();
        }
        return options;
    }

    // Runs at the start and after each change that affects the plan. It first invalidates what
    // belongs to the old options, then updates the widgets and plans again, synchronously on the
    // GUI thread.
    void refresh() {
        const LayerMergeOptions options = read_options();
        // Raising the generation makes the answer of a job already running stale, and dropping the
        // pending plan keeps it from being started for options that no longer apply. Clearing the
        // document keeps run() from returning a merge made with the old options.
        ++state_->generation;
        state_->pending.reset();
        result_->document.reset();
        // `original` is kept on purpose: the snapshot does not change, so its picture stays valid
        // for the following jobs.
        result_->merged = QImage();

        const bool single = options.single_vector;
        // The two boxes lock each other: one vector layer can be ticked only while vectors are
        // kept, and keeping vectors cannot be turned off while it is ticked. A single vector merge
        // therefore implies `keep_vectors`.
        keep_vectors_->setEnabled(!single);
        within_groups_->setEnabled(!single);
        single_vector_->setEnabled(options.keep_vectors);
        separate_types_->setEnabled(options.keep_vectors && !single);
        effects_row_->setVisible(single);
        preview_panel_->setVisible(single);
        source_combo_->setEnabled(effects_combo_->currentIndex() == 1);

        const LayerMergePlan plan = plan_layer_merge(*source_, ids_, options, copy_mode_);
        if (single) {
            refresh_single_vector(plan, options);
        } else {
            refresh_other(plan, options);
        }
    }

    // Shows either the blockers or a summary. A plan with issues has no nodes to render, so it is
    // not queued.
    void refresh_single_vector(const LayerMergePlan& plan, const LayerMergeOptions& options) {
        const QStringList messages = layer_merge_blocker_messages(*source_, plan);
        details_->setPlainText(messages.join(QLatin1Char('\n')));
        details_->setAccessibleName(text("These layers need to stay separate with the selected options."));
        details_->setVisible(!messages.isEmpty());
        explanation_->setText(
            options.effects_from
                ? text("Effects from %1 apply once to the combined silhouette. Each shape keeps its own fill and "
                       "vector stroke.")
                      .arg(source_combo_->currentText())
                : text("Individual layer effects will be removed. Each shape keeps its own fill and vector stroke."));
        const bool issues = !plan.issues.empty();
        if (issues) {
            summary_->setText(text("These layers need to stay separate with the selected options."));
        } else {
            // The first result id is the lowest of the merged layers, whose place in the stack the
            // new layer takes. The null checks cover an empty plan or an id that is not found.
            const Layer* first =
                plan.result_layer_ids.empty() ? nullptr : source_->find_layer(plan.result_layer_ids.front());
            QString summary = text("Result: 1 editable vector layer, replacing %1 in the layer stack.")
                                  .arg(first != nullptr ? QString::fromStdString(first->name()) : QString());
            if (plan.restacks) {
                summary += QLatin1Char('\n') +
                           text("Stacking relative to unselected layers will change. Review the preview before merging.");
            }
            summary_->setText(summary);
        }
        // OK stays off until take_answer() receives a document for exactly this plan. The old
        // image is cleared so that it is not taken for the result of the new options.
        ok_->setEnabled(false);
        preview_->set_image(QImage());
        preview_status_->setText(issues ? QString() : text("Updating preview..."));
        // While another job runs, the plan waits in `pending` and take_answer() starts it. With
        // issues nothing is queued, and a job still running is ignored later because of its old
        // generation.
        if (!issues) {
            enqueue_async_pixel_preview(state_, plan, false);
        }
    }

    // These merges have no preview, so OK depends on the plan alone and is set at once.
    void refresh_other(const LayerMergePlan& plan, const LayerMergeOptions& options) {
        explanation_->setText(options.keep_vectors
                                  ? text("Merged vectors keep their colors, strokes, and paint order. Masks, effects, "
                                         "and blending that need separate layers stay intact.")
                                  : text("Merged artwork becomes pixels. Undo restores the original layers."));
        details_->setAccessibleName(keeps_effects_text());
        QStringList names;
        // The list of layers that keep their effects makes sense only when vectors are kept;
        // without names the box is hidden, although its text is set.
        if (options.keep_vectors) {
            collect_styled_node_names(plan.nodes, candidates_, names);
        }
        details_->setPlainText(keeps_effects_text() + QStringLiteral("\n\n") + names.join(QLatin1Char('\n')));
        details_->setVisible(!names.isEmpty());
        QString summary = text("Result: %1 vector layers, %2 bitmap layers, %3 other layers kept.")
                              .arg(plan.vector_results)
                              .arg(plan.bitmap_results)
                              .arg(plan.other_results) +
                          QLatin1Char('\n');
        if (copy_mode_) {
            summary += text("The original layers are kept. Multiple outputs are placed in a new group.");
        } else if (plan.has_merges) {
            summary += text("%1 layers removed by merging.").arg(plan.removed_count);
        } else {
            summary += text("These layers need to stay separate with the selected options.");
        }
        summary_->setText(summary);
        // A copy is a result in itself, so any node will do, while merging in place needs
        // something to merge. For two styled vector layers that stay separate, OK is on in copy
        // mode and off otherwise.
        ok_->setEnabled(copy_mode_ ? !plan.nodes.empty() : plan.has_merges);
    }

    // The state's request function: one tracked worker per job.
    void start_preview(const LayerMergePlan& plan) {
        state_->running = true;
        // The job remembers its own number. If refresh() raises the counter while the worker runs,
        // say from 5 to 6, the answer marked 5 is dropped in take_answer().
        const std::uint64_t generation = ++state_->generation;
        // The worker gets its own shared references and a copy of the plan, so the data it reads
        // stays alive even if the dialog closes before it finishes.
        const std::shared_ptr<const Document> source = source_;
        const std::shared_ptr<MergePreviewState> state = state_;
        // Null for the first job, which then draws the original; later jobs reuse that picture.
        const QImage original = result_->original;
        // The dialog outlives every answer that reaches it: the state is
        // closed before the dialog goes, and a closed state ignores answers.
        LayerMergeDialog* self = this;
        try {
            run_tracked_background_worker([plan, source, state, generation, original, self] {
                auto answer = std::make_shared<PreviewResult>();
                // Exceptions are caught inside the worker, so that an answer is still posted and
                // `running` is cleared. A failed render leaves the document empty.
                try {
                    answer->document = render_layer_merge(*source, plan, {});
                } catch (...) {
                    answer->document.reset();
                }
                // The original is drawn even when the merge failed, so it can still be shown. If
                // drawing fails, the document is dropped as well, and OK stays off because there
                // is no preview to judge it by.
                try {
                    answer->original = original.isNull() ? preview_image(*source) : original;
                    if (answer->document) {
                        answer->merged = preview_image(*answer->document);
                    }
                } catch (...) {
                    answer->document.reset();
                }
                // Posted to the application object and not to the dialog, so the call is delivered
                // even after the dialog is gone. It runs on the application's thread, where the
                // state's flags are changed.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [state, generation, answer, self] {
                        // Cleared before take_answer(), which may start the pending plan and set
                        // the flag again. `self` may be used only after the check for a closed
                        // state.
                        state->running = false;
                        if (state->closed) {
                            return;
                        }
                        self->take_answer(generation, *answer);
                    },
                    Qt::QueuedConnection);
            });
        } catch (const std::system_error&) {
            // The worker could not be started and no answer will come, so the flag is cleared
            // here. Left set, it would make the dialog wait for a job that does not exist.
            state_->running = false;
        }
    }

    // Handles an answer in three steps: start a waiting plan, drop a stale answer, or store a
    // current one. Only the last step can turn OK on.
    void take_answer(std::uint64_t generation, PreviewResult& answer) {
        if (state_->pending) {
            // Moved into a local first, because start_preview() takes a reference and `pending`
            // has to be empty before the next job starts.
            const LayerMergePlan next = std::move(*state_->pending);
            state_->pending.reset();
            start_preview(next);
            return;
        }
        if (generation != state_->generation) {
            return;
        }
        const bool produced = answer.document.has_value();
        result_->document = std::move(answer.document);
        result_->original = std::move(answer.original);
        result_->merged = std::move(answer.merged);
        show_preview();
        // A failed merge still delivers the original picture, but leaves OK disabled.
        ok_->setEnabled(produced);
    }

    void show_preview() {
        const bool merged = preview_check_->isChecked();
        const QImage& image = merged ? result_->merged : result_->original;
        // The drawn image fits into 400 x 320, so the real document size is passed along with it.
        preview_->set_image(image, QSize(source_->width(), source_->height()));
        preview_status_->setText(image.isNull() ? text("Preview unavailable.")
                                                : (merged ? text("Merged artwork") : text("Original artwork")));
    }

    // The snapshot is shared with the workers. `candidates_` points into it, so it must not be
    // replaced while the dialog lives.
    std::shared_ptr<const Document> source_;
    std::vector<std::uint64_t> ids_;
    bool copy_mode_ = false;
    Candidates candidates_;
    std::shared_ptr<PreviewResult> result_;
    std::shared_ptr<MergePreviewState> state_;

    // Declared after the shared data, so it is destroyed first, together with its child widgets
    // and the connections that capture `this`.
    QDialog dialog_;
    QCheckBox* keep_vectors_ = nullptr;
    QCheckBox* single_vector_ = nullptr;
    QWidget* effects_row_ = nullptr;
    QComboBox* effects_combo_ = nullptr;
    QComboBox* source_combo_ = nullptr;
    QCheckBox* within_groups_ = nullptr;
    QCheckBox* separate_types_ = nullptr;
    QCheckBox* hide_originals_ = nullptr;
    QLabel* explanation_ = nullptr;
    QLabel* summary_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QWidget* preview_panel_ = nullptr;
    QLabel* preview_status_ = nullptr;
    ZoomableImagePreview* preview_ = nullptr;
    QCheckBox* preview_check_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace

std::optional<LayerMergeOptions> show_layer_merge_dialog(QWidget* parent, const Document& document,
                                                         const std::vector<std::uint64_t>& ids, bool copy_mode,
                                                         std::optional<Document>* merged) {
    LayerMergeDialog dialog(parent, document, ids, copy_mode);
    return dialog.run(merged);
}

}  // namespace velmor::ui
