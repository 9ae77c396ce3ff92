// Filter > G'MIC Filter Library... in the real window: the live preview in the
// document, OK as one undo step that Last Filter repeats, Cancel putting the
// document back byte for byte, and the draft sizes of large inputs.

#include "support/status_messages.h"
#include "support/wait_until.h"
#include "support/window_harness.h"

#include "core/model/document.h"
#include "core/model/layer.h"
#include "filters/gmic/gmic_catalog.h"
#include "filters/gmic/gmic_parameters.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/gmic/gmic_filter_library_dialog.h"
#include "ui/gmic/gmic_library.h"
#include "core/model/document_palette.h"
#include "core/retouch/palette_apply.h"
#include "ui/menus/last_filter.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"
#include "ui/window/gmic/gmic_apply.h"
#include "ui/window/gmic/gmic_library_command.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::StatusMessages;
using test::wait_until;
using test::WindowHarness;

// A gradient layer over an opaque background, the gradient active.
Document two_layer_document() {
    Document document(64, 48, PixelFormat::rgba8());
    PixelBuffer back(64, 48, PixelFormat::rgba8());
    // The front layer is smaller than the canvas and placed at (10, 8), so it covers x from 10 to
    // 49 and y from 8 to 37. Layer and canvas coordinates therefore differ, which the handle test
    // depends on.
    PixelBuffer front(40, 30, PixelFormat::rgba8());
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::uint8_t* p = back.pixel(x, y);
            p[0] = 20;
            p[1] = 90;
            p[2] = 200;
            p[3] = 255;
        }
    }
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            std::uint8_t* p = front.pixel(x, y);
            // The factors keep the ramps within a byte: x reaches 39, giving 234, and y reaches
            // 29, giving 232, so no value wraps round.
            p[0] = static_cast<std::uint8_t>(x * 6);
            p[1] = static_cast<std::uint8_t>(y * 8);
            p[2] = 40;
            p[3] = 255;
        }
    }
    document.add_layer(Layer(document.allocate_layer_id(), "Background", back));
    Layer layer(document.allocate_layer_id(), "Gradient", front);
    layer.set_bounds({10, 8, 40, 30});
    // The id is read before the layer is moved into the document, since the moved-from object
    // should not be asked for it afterwards.
    const std::uint64_t id = layer.id();
    document.add_layer(std::move(layer));
    document.set_active_layer(id);
    return document;
}

// What the tests compare of a layer. The defaulted comparison covers these four fields, so a
// change of something else, such as the name, goes unnoticed.
struct LayerState {
    std::uint64_t id;
    Rect bounds;
    bool visible;
    std::vector<std::uint8_t> bytes;
    bool operator==(const LayerState&) const = default;
};

// Two states are equal only if the layers match in number, order and content and the same layer is
// active. An added, removed or reordered layer therefore counts as a change too.
struct DocumentState {
    std::vector<LayerState> layers;
    std::optional<std::uint64_t> active;
    bool operator==(const DocumentState&) const = default;
};

// Copies the pixels of each layer into the state, so it stays fixed while the preview writes into
// the live document. The tests take one before the dialog opens and poll fresh ones against it to
// see when a preview arrives.
DocumentState state_of(const Document& document) {
    DocumentState state;
    for (const Layer& layer : document.layers()) {
        state.layers.push_back({layer.id(), layer.bounds(), layer.visible(), layer.pixels().const_bytes()});
    }
    state.active = document.active_layer_id();
    return state;
}

// Gives null when the widget is of another class; the answers get a plain QWidget and need the
// dialog's own methods.
GmicFilterLibraryDialog* library_dialog(QWidget& widget) { return qobject_cast<GmicFilterLibraryDialog*>(&widget); }

// Selects the filter through the dialog's own method with its default values, which starts the
// preview. The ASSERTs leave only this helper, so after a failure the calling test continues, and
// its wait for a changed document fails as well.
void select_sepia(GmicFilterLibraryDialog& dialog) {
    const gmic::Filter* filter = gmic_library().catalog.find("fx_sepia");
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(dialog.select_filter("fx_sepia", gmic::default_values(*filter), 0));
}

TEST(GmicLibraryWindow, OkCommitsThePreviewAsOneUndoStepThatLastFilterRepeats) {
    ASSERT_TRUE(gmic_filters_available());
    WindowHarness harness;
    DocumentSession& session = harness.add_document(two_layer_document());
    const DocumentState before = state_of(session.document);
    const std::size_t steps = session.history.undo_states.size();
    // Filled in by the answer and checked after the trigger. The dialog lives inside the trigger
    // call, so anything that holds only while it is open has to be recorded there.
    std::optional<DocumentState> previewed;
    std::size_t steps_during_preview = 0;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        GmicFilterLibraryDialog* dialog = library_dialog(widget);
        ASSERT_NE(dialog, nullptr);
        select_sepia(*dialog);
        // The preview reaches the document itself and stays out of the history.
        EXPECT_TRUE(wait_until([&] { return state_of(session.document) != before; }));
        previewed = state_of(session.document);
        steps_during_preview = session.history.undo_states.size();
        // Under a limit no run can meet, only the shown result can be committed.
        qputenv("VELMOR_GMIC_MEMORY_LIMIT_MB", "1");
        dialog->accept();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    // Lifted before Last Filter is triggered below, since that command has to run the filter
    // afresh and could not do so under the limit.
    qunsetenv("VELMOR_GMIC_MEMORY_LIMIT_MB");
    ASSERT_TRUE(answers.all_answered());
    ASSERT_TRUE(previewed.has_value());
    EXPECT_EQ(steps_during_preview, steps);
    // The committed pixels equal the previewed ones, and the history has grown by one step over
    // the count before the dialog.
    EXPECT_EQ(state_of(session.document), *previewed);
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);

    const LastFilter& record = last_filter_record(harness.window());
    EXPECT_EQ(record.kind, LastFilter::Kind::Gmic);
    EXPECT_EQ(record.gmic_filter, "fx_sepia");
    EXPECT_EQ(gmic_library_memory(harness.window()).last_choice.filter_id, "fx_sepia");
    EXPECT_FALSE(gmic_library_memory(harness.window()).open);

    // Undoing the single step has to bring back the layers, their pixels and the active layer as
    // they were before the dialog. It also gives Last Filter the same starting pixels as the first
    // run had.
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_EQ(state_of(session.document), before);
    // Last Filter runs the same filter and values again on the same pixels.
    harness.trigger(QStringLiteral("filter.last"));
    // Undo took the count back to its starting value and the repeated run adds one step, so the
    // total is again one above the start and not two.
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    EXPECT_EQ(state_of(session.document), *previewed);
}

TEST(GmicLibraryWindow, CancelPutsTheDocumentBackByteForByte) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(two_layer_document());
    const DocumentState before = state_of(session.document);
    const std::size_t steps = session.history.undo_states.size();
    StatusMessages messages(harness.window().statusBar());
    bool locked_while_open = false;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        GmicFilterLibraryDialog* dialog = library_dialog(widget);
        ASSERT_NE(dialog, nullptr);
        // Both flags are read while the dialog is open, because the edit lock is given back when
        // it closes, as the check after the trigger shows.
        locked_while_open = harness.window().preview_dialog_edit_locked() &&
                            gmic_library_memory(harness.window()).open;
        select_sepia(*dialog);
        EXPECT_TRUE(wait_until([&] { return state_of(session.document) != before; }));
        dialog->reject();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_TRUE(locked_while_open);
    EXPECT_FALSE(harness.window().preview_dialog_edit_locked());
    EXPECT_EQ(state_of(session.document), before);
    EXPECT_EQ(session.history.undo_states.size(), steps);
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Cancelled G'MIC Filter Library")));
    // The window is new, so an empty record means that the cancelled preview did not register
    // itself as a filter to repeat.
    EXPECT_EQ(last_filter_record(harness.window()).kind, LastFilter::Kind::None);
}

TEST(GmicLibraryWindow, SearchAndTheInputLayersComboChooseWhatThePreviewChanges) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(two_layer_document());
    const DocumentState before = state_of(session.document);
    // Tells whether the layer at an index differs from its original bytes, 0 being Background and
    // 1 Gradient. It reads the live document on each call, so it can be polled and also used after
    // the dialog has closed.
    const auto changed = [&](std::size_t index) {
        return state_of(session.document).layers[index].bytes != before.layers[index].bytes;
    };
    std::optional<GmicFilterChoice> searched;
    bool only_the_active_layer = false;
    bool both_layers = false;
    bool background_back = false;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        auto* search = widget.findChild<QLineEdit*>(QStringLiteral("gmicFilterSearchEdit"));
        ASSERT_NE(search, nullptr);
        // Two words in other cases, one of the folder and one of the name; Return takes the first match.
        QTest::keyClicks(search, QStringLiteral("COLORS sEPIa"));
        // Return selects the match at once: the choice is read on the next line without waiting,
        // and only the preview of it has to be waited for.
        QTest::keyClick(search, Qt::Key_Return);
        searched = library_dialog(widget)->choice();
        // The wait ends when the gradient has changed, and the background is checked right then.
        // Testing the background first would prove nothing, as no preview might have arrived yet.
        only_the_active_layer = wait_until([&] { return changed(1); }) && !changed(0);
        auto* combo = widget.findChild<QComboBox*>(QStringLiteral("gmicInputLayersCombo"));
        ASSERT_NE(combo, nullptr);
        // The entries are found by the mode character stored as their data, so the test does not
        // depend on their text or order. findData gives -1 when there is no such entry, hence the
        // check for at least 0.
        const int all = combo->findData(QVariant::fromValue(QChar::fromLatin1('*')));
        ASSERT_GE(all, 0);
        combo->setCurrentIndex(all);
        both_layers = wait_until([&] { return changed(0) && changed(1); });
        // Back to the active layer alone: the background gets its own pixels back.
        combo->setCurrentIndex(combo->findData(QVariant::fromValue(QChar::fromLatin1('.'))));
        // Waits for the background to return to its original bytes and then requires the gradient
        // to be changed still. A preview that was merely removed would meet the first condition
        // but not the second.
        background_back = wait_until([&] { return !changed(0); }) && changed(1);
        // Both layers are chosen once more, so that OK is tested with a mode other than the one
        // the dialog started with. The checks after the trigger expect both layers changed and '*'
        // in the Last Filter record.
        combo->setCurrentIndex(all);
        EXPECT_TRUE(wait_until([&] { return changed(0) && changed(1); }));
        library_dialog(widget)->accept();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    ASSERT_TRUE(answers.all_answered());
    ASSERT_TRUE(searched.has_value());
    EXPECT_EQ(searched->filter_id, "fx_sepia");
    EXPECT_TRUE(only_the_active_layer);
    EXPECT_TRUE(both_layers);
    EXPECT_TRUE(background_back);
    EXPECT_TRUE(changed(0) && changed(1));
    EXPECT_EQ(last_filter_record(harness.window()).gmic_input_mode, '*');
}

TEST(GmicLibraryWindow, PreviewOffRestoresTheDocumentAndOnShowsTheHeldResultAgain) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(two_layer_document());
    const DocumentState before = state_of(session.document);
    std::optional<DocumentState> previewed;
    bool restored_when_off = false;
    bool shown_when_on = false;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        GmicFilterLibraryDialog* dialog = library_dialog(widget);
        select_sepia(*dialog);
        EXPECT_TRUE(wait_until([&] { return state_of(session.document) != before; }));
        // This copy is what the document must show again when the preview is switched back on,
        // byte for byte and not merely as some changed state.
        previewed = state_of(session.document);
        auto* check = widget.findChild<QCheckBox*>(QStringLiteral("gmicPreviewCheck"));
        ASSERT_NE(check, nullptr);
        // Switching the preview off must give back the original document while the dialog stays
        // open. The result reappears after the next switch, and the final Cancel has to remove it
        // once more.
        check->setChecked(false);
        restored_when_off = wait_until([&] { return state_of(session.document) == before; });
        check->setChecked(true);
        shown_when_on = wait_until([&] { return state_of(session.document) == *previewed; });
        dialog->reject();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    EXPECT_TRUE(restored_when_off);
    EXPECT_TRUE(shown_when_on);
    EXPECT_EQ(state_of(session.document), before);
}

TEST(GmicLibraryWindow, ADraftIsFollowedByTheFullSizeRunThatOkCommits) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(two_layer_document());
    const DocumentState before = state_of(session.document);
    // 1,200 editable pixels against a budget of 100: a draft first.
    qputenv("VELMOR_GMIC_DRAFT_PIXELS", "100");
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        // With the default input mode only the 40 x 30 gradient counts, which makes the 1,200
        // pixels; the background would add 3,072 more.
        select_sepia(*library_dialog(widget));
        // The wait ends at the first change the preview makes, which may be the draft. OK can
        // therefore come before the full-size result is there, and the commit must still be the
        // full-size one.
        EXPECT_TRUE(wait_until([&] { return state_of(session.document) != before; }));
        library_dialog(widget)->accept();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    qunsetenv("VELMOR_GMIC_DRAFT_PIXELS");
    const DocumentState committed = state_of(session.document);
    EXPECT_NE(committed, before);
    // Last Filter runs at full size only: the commit was no draft.
    harness.trigger(QStringLiteral("edit.undo"));
    // An ASSERT, because comparing the repeated run with the commit means something only if both
    // started from the same pixels.
    ASSERT_EQ(state_of(session.document), before);
    harness.trigger(QStringLiteral("filter.last"));
    EXPECT_EQ(state_of(session.document), committed);
}

// The first single-layer filter with a point parameter, and that point's place in its value list.
std::pair<const gmic::Filter*, std::size_t> point_filter() {
    for (const gmic::Filter& filter : gmic_library().catalog.filters) {
        // These two draw their own marks instead of handles.
        if ((filter.input_mode != '.' && filter.input_mode != 'x') || filter.id == "fx_blur_dof" ||
            filter.id == "fx_blur_motion") {
            continue;
        }
        // Counts only parameters that carry a value, so it matches positions in the list from
        // default_values. With one parameter without a value, then one with a value, then the
        // point, the point is the third parameter but has index 1.
        std::size_t index = 0;
        for (const gmic::Parameter& parameter : filter.parameters) {
            // Hidden points get no handle.
            if (parameter.type == gmic::ParameterType::Point && parameter.visibility != 0) {
                // The pointer refers to the library's own catalog entry and is not owned by the
                // caller. The null returned at the end means that no filter qualified, and the
                // test checks for it first.
                return {&filter, index};
            }
            index += parameter.carries_value() ? 1 : 0;
        }
    }
    return {nullptr, 0};
}

TEST(GmicLibraryWindow, PointParametersAreHandlesOnTheTargetLayer) {
    const auto [filter, index] = point_filter();
    ASSERT_NE(filter, nullptr);
    WindowHarness harness;
    harness.add_document(two_layer_document());
    CanvasWidget* canvas = harness.window().active_canvas();
    ASSERT_NE(canvas, nullptr);
    std::optional<QPointF> handle;
    std::optional<GmicFilterChoice> moved;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        GmicFilterLibraryDialog* dialog = library_dialog(widget);
        std::vector<std::string> values = gmic::default_values(*filter);
        // A point is text of the form "x,y" in percent of the target layer. For 50,50 the handle
        // belongs at 10 + 40 * 0.5 = 30 and 8 + 30 * 0.5 = 23 in document coordinates, the two
        // numbers checked after the dialog.
        values[index] = "50,50";
        ASSERT_TRUE(dialog->select_filter(filter->id, values, '.'));
        if (wait_until([&] { return canvas->preview_point_handle_count() > 0; })) {
            handle = canvas->preview_point_handle(0);
        }
        // A drag of the handle on the canvas moves the parameter.
        const QPoint from = canvas->preview_point_handle_widget_position(0).toPoint();
        // The offset is in widget pixels, and how far that is in the document depends on the view.
        // The test therefore only expects the value to differ from "50,50" and gives no exact new
        // position.
        const QPoint to = from + QPoint(12, 9);
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(canvas, from + QPoint(6, 4));
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
        // Read before the dialog is rejected, while its choice still reflects the drag.
        moved = dialog->choice();
        dialog->reject();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    ASSERT_TRUE(handle.has_value());
    // The gradient layer lies at (10, 8) with size 40 x 30.
    EXPECT_NEAR(handle->x(), 30.0, 1e-9);
    EXPECT_NEAR(handle->y(), 23.0, 1e-9);
    ASSERT_TRUE(moved.has_value());
    EXPECT_NE(moved->values[index], "50,50");
    // The handles belong to the open dialog, so the canvas must hold none after it has closed,
    // here by Cancel.
    EXPECT_EQ(canvas->preview_point_handle_count(), 0);
}

TEST(GmicLibraryWindow, ARunStillGoingWhenTheDialogClosesChangesNothing) {
    WindowHarness harness;
    Document document(384, 384, PixelFormat::rgba8());
    PixelBuffer pixels(384, 384, PixelFormat::rgba8());
    std::uint32_t seed = 7;
    for (std::uint8_t& byte : pixels.mutable_bytes()) {
        seed = seed * 1664525u + 1013904223u;
        // Setting the lowest bit keeps each byte at 1 or above, so no alpha value is 0 and no
        // pixel of the noise is fully transparent.
        byte = static_cast<std::uint8_t>(seed >> 24) | 1u;
    }
    document.add_layer(Layer(document.allocate_layer_id(), "Noise", pixels));
    DocumentSession& session = harness.add_document(std::move(document));
    const DocumentState before = state_of(session.document);
    const gmic::Filter* slow = gmic_library().catalog.find("fx_smooth_anisotropic");
    ASSERT_NE(slow, nullptr);
    bool started = false;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        std::vector<std::string> values = gmic::default_values(*slow);
        values[10] = "20";
        ASSERT_TRUE(library_dialog(widget)->select_filter(slow->id, values, 0));
        // Read directly after the selection, with no wait between, so the run must have started in
        // select_filter. The dialog is then rejected while that run is still going.
        started = tracked_background_worker_count() > 0;
        library_dialog(widget)->reject();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    EXPECT_TRUE(started);
    // The worker outlives the dialog, so the test waits for it to end before looking at the
    // document. Comparing earlier could pass simply because the late result had not arrived yet.
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::seconds(60)));
    // Let the late report run on the interface thread.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(state_of(session.document), before);
    EXPECT_FALSE(harness.window().preview_dialog_edit_locked());
}

// The layers the document holds beyond Background (1) and Gradient (2), bottom first.
std::vector<std::uint64_t> added_layers(const Document& document) {
    // Works only for documents made by two_layer_document, whose layers have the ids 1 and 2.
    // Going by id and not by position finds the new layers wherever the result places them.
    std::vector<std::uint64_t> ids;
    for (const Layer& layer : document.layers()) {
        if (layer.id() != 1 && layer.id() != 2) {
            ids.push_back(layer.id());
        }
    }
    return ids;
}

// Gives one flag for each id, in the order of the ids. Each id must name a layer the document
// holds now, because the layer found is used directly; ids from an earlier preview do not qualify.
std::vector<bool> visibility_of(const Document& document, const std::vector<std::uint64_t>& ids) {
    std::vector<bool> shown;
    for (const std::uint64_t id : ids) {
        shown.push_back(std::as_const(document).find_layer(id)->visible());
    }
    return shown;
}

// Clicks the middle of a named child widget in the layer's row, the way a user would, and then
// runs the pending events so that the effects are in place when it returns. Its ASSERTs leave only
// this helper.
void click_in_row(LayerListWidget& list, std::uint64_t id, const char* child) {
    QListWidgetItem* item = layer_row_item(&list, id);
    ASSERT_NE(item, nullptr) << id;
    QWidget* row = list.itemWidget(item);
    ASSERT_NE(row, nullptr) << id;
    auto* target = row->findChild<QWidget*>(QString::fromLatin1(child));
    ASSERT_NE(target, nullptr) << child;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    QApplication::processEvents();
    QApplication::processEvents();
}

TEST(GmicLibraryWindow, PreviewLayersListedInTheLayersPanelKeepTheVisibilityGivenThere) {
    const gmic::Filter* split = gmic_library().catalog.find("fx_split_details_gaussian");
    ASSERT_NE(split, nullptr);
    WindowHarness harness;
    DocumentSession& session = harness.add_document(two_layer_document());
    const Document& document = session.document;
    const std::size_t steps = session.history.undo_states.size();
    LayerListWidget& list = *harness.window().layer_list();
    std::vector<bool> kept_after_refresh;
    std::vector<bool> three_layers_shown;
    std::vector<bool> hidden_before_ok;
    bool eyes_only = false;
    bool active_after_row_click = false;
    // Gets the active layer's id after the row click, after the refresh and after the change to
    // three layers. It has to be 2 each time: new preview layers must not take over the active
    // layer.
    std::vector<std::uint64_t> active_after_refresh;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        GmicFilterLibraryDialog* dialog = library_dialog(widget);
        std::vector<std::string> values = gmic::default_values(*split);
        values[0] = "3";  // two details layers beside the residual
        ASSERT_TRUE(dialog->select_filter(split->id, values, 0));
        ASSERT_TRUE(wait_until([&] { return added_layers(document).size() == 2; }));
        // In this state the list stays enabled but offers only the visibility boxes. A list
        // disabled as a whole would not take the eye clicks that follow.
        eyes_only = list.visibility_only() && list.isEnabled();
        // A click on a row's name selects nothing while the preview shows.
        click_in_row(list, 1, "layerRowName");
        active_after_row_click = document.active_layer_id() == std::optional<std::uint64_t>(2);
        active_after_refresh.push_back(document.active_layer_id().value_or(0));

        // Hide the upper new layer by its eye, then change a value: the same one stays hidden.
        const std::vector<std::uint64_t> first = added_layers(document);
        click_in_row(list, first[1], "layerVisibilityCheck");
        // The ids come bottom first, so {true, false} means that the upper of the two new layers
        // is the hidden one.
        ASSERT_EQ(visibility_of(document, first), (std::vector<bool>{true, false}));
        auto* base = widget.findChild<QDoubleSpinBox*>(QStringLiteral("gmicParameter1Spin"));
        ASSERT_NE(base, nullptr);
        base->setValue(base->value() + 4.0);
        // A refreshed preview brings layers with new ids. The count alone would be met at once by
        // the old pair, so the wait also asks for ids that differ from the first ones.
        ASSERT_TRUE(wait_until([&] {
            const std::vector<std::uint64_t> now = added_layers(document);
            return now.size() == 2 && now != first;
        }));
        // The new ids are read afresh, since the old layers are gone. The hidden state has
        // therefore moved to another layer in the same position, not stayed on the same object.
        kept_after_refresh = visibility_of(document, added_layers(document));
        active_after_refresh.push_back(document.active_layer_id().value_or(0));

        // Three new layers: shown as the result gives them.
        auto* scales = widget.findChild<QSpinBox*>(QStringLiteral("gmicParameter0Spin"));
        ASSERT_NE(scales, nullptr);
        // Three layers no longer correspond to the two before, so the hidden state is not carried
        // over and all three are expected to be visible.
        scales->setValue(4);
        ASSERT_TRUE(wait_until([&] { return added_layers(document).size() == 3; }));
        three_layers_shown = visibility_of(document, added_layers(document));
        active_after_refresh.push_back(document.active_layer_id().value_or(0));

        scales->setValue(3);
        ASSERT_TRUE(wait_until([&] { return added_layers(document).size() == 2; }));
        const std::vector<std::uint64_t> last = added_layers(document);
        // This time the lower layer is hidden, the opposite of the first click. The state seen
        // after OK can then not be a leftover of the earlier {true, false}.
        click_in_row(list, last[0], "layerVisibilityCheck");
        hidden_before_ok = visibility_of(document, last);
        dialog->accept();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_TRUE(eyes_only);
    EXPECT_TRUE(active_after_row_click);
    EXPECT_EQ(kept_after_refresh, (std::vector<bool>{true, false}));
    EXPECT_EQ(three_layers_shown, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(active_after_refresh, (std::vector<std::uint64_t>{2, 2, 2}));
    // Stops here if the click did not hide the layer; otherwise the comparison with the committed
    // layers could pass with nothing hidden.
    ASSERT_EQ(hidden_before_ok, (std::vector<bool>{false, true}));
    // The commit brings the layers again, hidden as they were, in one step.
    EXPECT_EQ(visibility_of(document, added_layers(document)), hidden_before_ok);
    EXPECT_EQ(session.history.undo_states.size(), steps + 1);
    EXPECT_FALSE(list.visibility_only());
    EXPECT_TRUE(list.isEnabled());
    harness.trigger(QStringLiteral("edit.undo"));
    EXPECT_TRUE(added_layers(document).empty());

    // Any other preview dialog's lock keeps the whole list away.
    {
        // The lock is held by the object and ends with the block, which is why the list is
        // expected to be enabled again right after it.
        MainWindow::PreviewDialogEditLock lock = harness.window().lock_preview_dialog_edits();
        EXPECT_FALSE(list.isEnabled());
        EXPECT_FALSE(list.visibility_only());
    }
    EXPECT_TRUE(list.isEnabled());
}

TEST(GmicLibraryWindow, TheTabClosedWhileOkWaitsForTheRunTakesNothing) {
    const gmic::Filter* slow = gmic_library().catalog.find("fx_smooth_anisotropic");
    ASSERT_NE(slow, nullptr);
    WindowHarness harness;
    // This document is added first and the noise document after it, so the library opens on the
    // noise document. The first one is there to catch a result that lands in whichever tab is
    // left.
    DocumentSession& kept = harness.add_document(two_layer_document());
    const std::int64_t kept_id = kept.id;
    const DocumentState kept_before = state_of(kept.document);
    const std::size_t kept_steps = kept.history.undo_states.size();
    Document document(384, 384, PixelFormat::rgba8());
    PixelBuffer pixels(384, 384, PixelFormat::rgba8());
    std::uint32_t seed = 11;
    for (std::uint8_t& byte : pixels.mutable_bytes()) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24) | 1u;
    }
    document.add_layer(Layer(document.allocate_layer_id(), "Noise", pixels));
    // Only the id is kept, because the session goes away during the test and a reference to it
    // would then be left dangling.
    const std::int64_t closing_id = harness.add_document(std::move(document)).id;
    bool closed = false;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        std::vector<std::string> values = gmic::default_values(*slow);
        values[10] = "20";
        ASSERT_TRUE(library_dialog(widget)->select_filter(slow->id, values, 0));
        // Accepts at once while the slow run has only just begun, so OK finds no finished result
        // and has to wait for one.
        library_dialog(widget)->accept();
    });
    // OK waits for the full-size run with the lock given back; the tab closes in that wait.
    QTimer closer;
    // With interval 0 the timer fires on each turn of the event loop, so its handler gets its
    // chance inside the wait. It is started before the trigger, because that call does not return
    // until the command has finished.
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        MainWindow& window = harness.window();
        DocumentSession* session = window.session_with_id(closing_id);
        // The conditions single out the wait after OK. Before the command the library is not open,
        // while the dialog shows the lock is held, and the running worker proves that the result
        // is still due. Once the tab is closed the lookup gives null, so a second close is not
        // tried.
        if (session != nullptr && gmic_library_is_open(window) && !window.preview_dialog_edit_locked() &&
            tracked_background_worker_count() > 0) {
            closed = window.close_document_session(*session, MainWindow::CloseConfirmation::confirmed);
        }
    });
    closer.start();
    harness.trigger(QStringLiteral("filter.gmic_library"));
    closer.stop();
    ASSERT_TRUE(answers.all_answered());
    // The run for the closed tab may still be going. Its late report has to be delivered before
    // the test can say that it changed nothing.
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::seconds(60)));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed);
    EXPECT_EQ(harness.window().session_with_id(closing_id), nullptr);
    ASSERT_NE(harness.window().session_with_id(kept_id), nullptr);
    // The remaining document must be unchanged in its pixels, layers and history, so the late
    // result has neither been written into it nor left an undo step behind.
    EXPECT_EQ(state_of(harness.window().session_with_id(kept_id)->document), kept_before);
    EXPECT_EQ(harness.window().session_with_id(kept_id)->history.undo_states.size(), kept_steps);
    EXPECT_FALSE(harness.window().preview_dialog_edit_locked());
}

// One layer of the palette's first colour in palette editing.
Document palette_document() {
    Document document(32, 24, PixelFormat::rgba8());
    PixelBuffer pixels(32, 24, PixelFormat::rgba8());
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = 200;
            p[1] = 40;
            p[2] = 40;
            p[3] = 255;
        }
    }
    document.add_pixel_layer("Layer 1", std::move(pixels));
    // The palette holds the layer's own colour, 200, 40, 40, and black. The document thus starts
    // out compliant, and any filter that shifts the colour to something else breaks that.
    document.palette_editing() = DocumentPaletteEditing{{{200, 40, 40}, {0, 0, 0}}, {}, 128, std::uint64_t{1} << 40};
    sync_document_indexed_palette(document);
    return document;
}

TEST(GmicLibraryWindow, EveryWayOfApplyingChecksAnIndexedDocumentsPalette) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(palette_document());
    MainWindow& window = harness.window();
    window.run_palette_compliance_check();
    ASSERT_TRUE(window.palette_compliant());
    // Takes back the applied filter and runs the check directly instead of waiting for the
    // scheduled one. Each part must start from a compliant state, or the next wait for a violation
    // would be met by the previous one.
    const auto back_to_clean = [&] {
        harness.trigger(QStringLiteral("edit.undo"));
        window.run_palette_compliance_check();
        ASSERT_TRUE(window.palette_compliant());
    };

    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        select_sepia(*library_dialog(widget));
        // The preview alone schedules no check.
        EXPECT_TRUE(wait_until([&] { return session.document.layers()[0].pixels().pixel(0, 0)[1] != 40; }));
        // The preview has already moved the green value away from 40, but it is the commit by OK
        // that must lead to the check.
        library_dialog(widget)->accept();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    ASSERT_TRUE(answers.all_answered());
    // The check follows the commit with a delay, so its outcome is polled. The text after the
    // condition tells which of the three ways of applying failed.
    EXPECT_TRUE(wait_until([&] { return !window.palette_compliant(); })) << "the dialog's OK";
    back_to_clean();

    harness.trigger(QStringLiteral("filter.last"));
    EXPECT_TRUE(wait_until([&] { return !window.palette_compliant(); })) << "Last Filter";
    back_to_clean();

    // Only the session, the layer and the filter are named, and the remaining fields keep their
    // defaults. This path goes through neither the dialog nor the Last Filter record, so it has to
    // bring about the palette check by itself.
    GmicLayerRun run;
    run.session_id = session.id;
    run.layer_id = session.document.layers()[0].id();
    run.filter_id = "fx_sepia";
    EXPECT_EQ(apply_gmic_filter_to_layer(window, run, nullptr, nullptr), GmicApplyOutcome::applied);
    EXPECT_TRUE(wait_until([&] { return !window.palette_compliant(); })) << "the scripts' entry";
}

TEST(GmicLibraryWindow, ReopeningSelectsTheLastAppliedFilter) {
    WindowHarness harness;
    harness.add_document(two_layer_document());
    GmicFilterChoice remembered;
    remembered.filter_id = "fx_sepia";
    remembered.values = gmic::default_values(*gmic_library().catalog.find("fx_sepia"));
    // The choice is written straight into the window's memory, the place where OK leaves it. This
    // tests the reopening alone, with no filter run before it.
    gmic_library_memory(harness.window()).last_choice = remembered;
    std::optional<GmicFilterChoice> opened_on;
    DialogAnswerer answers;
    answers.expect(QStringLiteral("gmicFilterLibraryDialog"), [&](QWidget& widget) {
        // Read before anything is selected in the dialog, so the choice can only come from what
        // the window remembered.
        opened_on = library_dialog(widget)->choice();
        library_dialog(widget)->reject();
    });
    harness.trigger(QStringLiteral("filter.gmic_library"));
    ASSERT_TRUE(opened_on.has_value());
    EXPECT_EQ(opened_on->filter_id, "fx_sepia");
}

TEST(GmicLibraryWindow, UnattendedWindowCancelsWithoutShowingTheDialog) {
    WindowHarness harness;
    DocumentSession& session = harness.add_document(two_layer_document());
    const DocumentState before = state_of(session.document);
    // No answer is registered for the dialog in this test. The command has to end by itself with
    // the same message that Cancel gives.
    harness.window().set_unattended_automation(true);
    StatusMessages messages(harness.window().statusBar());
    harness.trigger(QStringLiteral("filter.gmic_library"));
    EXPECT_TRUE(messages.taken().contains(QStringLiteral("Cancelled G'MIC Filter Library")));
    EXPECT_EQ(state_of(session.document), before);
}

TEST(GmicLibraryWindow, WithoutADocumentNothingHappens) {
    WindowHarness harness;
    StatusMessages messages(harness.window().statusBar());
    harness.trigger(QStringLiteral("filter.gmic_library"));
    // Without a document the command stays silent: it does not even report a cancel, unlike the
    // unattended window, and the library is not left marked as open.
    EXPECT_TRUE(messages.taken().isEmpty());
    EXPECT_FALSE(gmic_library_memory(harness.window()).open);
}

// Builds a run input with one layer of the given size. Only its dimensions and the editable flag
// matter to the pixel count; gray pixels need one byte each, so the 2000 x 2000 case takes about 4
// MB.
GmicRunInput input_of(int width, int height, bool editable) {
    GmicRunInput input;
    GmicLayerSnapshot snapshot;
    snapshot.pixels = std::make_shared<const PixelBuffer>(width, height, PixelFormat::gray8());
    snapshot.editable = editable;
    input.layers.push_back(snapshot);
    return input;
}

TEST(GmicLibraryWindow, DraftScaleFollowsThePixelBudget) {
    struct Case {
        const char* budget;  // null: unset
        int width;
        int height;
        double scale;
    };
    // The scale applies to each side: 0.5 turns 2000 x 2000 into 1000 x 1000, a quarter of the
    // pixels, and 0.25 gives 500 x 500, exactly the budget of 250000. A budget that is zero,
    // negative or not a number gives the same 0.5 as an unset one.
    const Case cases[] = {
        {nullptr, 1400, 1000, 1.0}, {nullptr, 2000, 2000, 0.5}, {"250000", 2000, 2000, 0.25},
        {"0", 2000, 2000, 0.5},     {"-3", 2000, 2000, 0.5},    {"many", 2000, 2000, 0.5},
    };
    for (const Case& c : cases) {
        if (c.budget != nullptr) {
            qputenv("VELMOR_GMIC_DRAFT_PIXELS", c.budget);
        } else {
            qunsetenv("VELMOR_GMIC_DRAFT_PIXELS");
        }
        EXPECT_DOUBLE_EQ(gmic_draft_scale(input_of(c.width, c.height, true)), c.scale)
            << (c.budget != nullptr ? c.budget : "unset") << " " << c.width << "x" << c.height;
    }
    // The variable belongs to the whole process, so it is removed to keep the last row's value out
    // of tests that run later.
    qunsetenv("VELMOR_GMIC_DRAFT_PIXELS");
    // Only layers the filter may write count, unless the layers are combined.
    EXPECT_EQ(gmic_run_input_pixels(input_of(2000, 2000, false)), 0.0);
    // For combined layers the canvas counts, 300 x 200 = 60000, and neither the layer's own 100
    // pixels nor its missing editable flag plays a part.
    GmicRunInput combined = input_of(10, 10, false);
    combined.combine = true;
    combined.canvas_width = 300;
    combined.canvas_height = 200;
    EXPECT_EQ(gmic_run_input_pixels(combined), 60000.0);
}

TEST(GmicLibraryWindow, SameChoiceComparesIdValuesAndMode) {
    const GmicFilterChoice choice{"fx_sepia", {"1", "0"}, '.'};
    EXPECT_TRUE(same_choice(choice, choice));
    EXPECT_FALSE(same_choice(std::nullopt, choice));
    // Values are compared as text, so "0" and "0.0" are different choices although the numbers are
    // equal. The checks after it vary the input mode and the length of the value list.
    EXPECT_FALSE(same_choice(GmicFilterChoice{"fx_sepia", {"1", "0.0"}, '.'}, choice));
    EXPECT_FALSE(same_choice(GmicFilterChoice{"fx_sepia", {"1", "0"}, '*'}, choice));
    EXPECT_FALSE(same_choice(GmicFilterChoice{"fx_sepia", {"1"}, '.'}, choice));
}

}  // namespace
}  // namespace velmor::ui
