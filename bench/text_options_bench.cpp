// The text controls of a shown main window: one caret move in a
// 2,000-character text of 200 runs with the options bar, the Character and
// the Paragraph dialogs following it; and one size change from the options
// bar applied to 100 selected text layers as one undo step.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/text/text_character_styles.h"
#include "ui/text/text_layer_render.h"
#include "ui/window/main_window.h"

#include "text_bench_window.h"

namespace {

// Runs `work` while both dialogs are open, then closes them.
void with_text_dialogs(velmor::ui::MainWindow& window, const std::function<void()>& work) {
    // The timers are queued before the dialogs open because each open call is expected to run its
    // own event loop until its dialog closes. The first timer fires inside the Character dialog
    // and opens the Paragraph dialog; the second fires inside that one and runs the work. Both
    // lambdas hold work by reference, so this function must not return before they are done.
    QTimer::singleShot(0, &window, [&window, &work] {
        QTimer::singleShot(0, &window, [&window, &work] {
            work();
            // Closing both lets the nested calls return, the Paragraph one first because it is the
            // inner one.
            for (const char* name : {"textCharacterDialog", "textParagraphDialog"}) {
                if (auto* dialog = window.findChild<QDialog*>(QLatin1String(name))) {
                    dialog->close();
                }
            }
        });
        window.open_text_paragraph_dialog();
    });
    window.open_text_character_dialog();
}

void BM_CaretMoveSync2000Characters200Runs(benchmark::State& state) {
    velmor::bench::TextBenchWindow host("text_options_bench");
    velmor::ui::MainWindow& window = host.window();
    // The Type tool is active before the text is added; the inline editor is then looked up by its
    // object name among the canvas's children.
    window.activate_tool(velmor::ui::CanvasTool::Type);
    window.add_text_at({40, 40}, QRect(40, 40, 560, 500), true);
    auto* editor = host.canvas().findChild<QTextEdit*>(QStringLiteral("inlineTextEditor"));
    editor->setPlainText(
        velmor::bench::repeated_text(QStringLiteral("The quick brown fox jumps over the lazy dog. "), 2000));
    // Every other run of ten characters tracked and bold.
    for (int start = 0; start < 2000; start += 20) {
        // The first call places the cursor and the second drags the selection to start + 10.
        // Merging changes only the two properties set here. The last run is 1980 to 1990, which
        // relies on the text being exactly 2000 characters long.
        QTextCursor run(editor->document());
        run.setPosition(start);
        run.setPosition(start + 10, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setProperty(velmor::ui::kTextTrackingProperty, 50.0);
        format.setFontWeight(700);
        run.mergeCharFormat(format);
    }
    with_text_dialogs(window, [&] {
        // Position 5 lies in a bold, tracked run and 15 in the plain run after it, so each move
        // also changes the format that the controls must show.
        int position = 5;
        for (auto _ : state) {
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(position);
            editor->setTextCursor(cursor);
            position = position == 5 ? 15 : 5;
        }
    });
    // One hundred formatted runs and the hundred plain ones between them; adjust it together with
    // the loop above.
    state.counters["runs"] = 200;
}

void BM_SizeChangeOn100SelectedTextLayers(benchmark::State& state) {
    velmor::bench::TextBenchWindow host("text_options_bench");
    velmor::ui::MainWindow& window = host.window();
    window.activate_tool(velmor::ui::CanvasTool::Type);
    velmor::Document& document = *host.canvas().document();
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < 100; ++i) {
        velmor::Layer text(document.allocate_layer_id(), "Text", velmor::LayerKind::text);
        text.metadata()["velmor.text"] = "Sized";
        text.metadata()["velmor.text.font"] = "Liberation Sans";
        text.metadata()["velmor.text.size"] = "14";
        auto rendered = velmor::ui::render_text_layer_from_metadata(text);
        if (!rendered) {
            state.SkipWithError("no text could be drawn");
            return;
        }
        // The size is read before the pixels are moved into the layer.
        const int w = rendered->pixels.width();
        const int h = rendered->pixels.height();
        text.set_pixels(std::move(rendered->pixels));
        // A grid of ten columns, 70 apart, and rows 55 apart: i = 37 lands at (500, 175), and the
        // last layer at (640, 505), still inside the 800 × 600 document.
        text.set_bounds(velmor::Rect{10 + (i % 10) * 70, 10 + (i / 10) * 55, w, h});
        ids.push_back(document.add_layer(std::move(text))->id());
    }
    // The layers were added straight to the document, so the list is rebuilt before they are
    // selected in it.
    window.refresh_layer_list();
    window.select_layers_in_layer_list(ids, ids.front(), false);
    auto* size = window.findChild<QDoubleSpinBox*>(QStringLiteral("textSizeSpin"));
    bool larger = true;
    for (auto _ : state) {
        // The layers start at 14, so the first value is 20. The values alternate because a spin
        // box emits no change signal when set to the value it already holds.
        size->setValue(larger ? 20.0 : 14.0);
        larger = !larger;
    }
    state.counters["layers"] = 100;
}

}  // namespace

BENCHMARK(BM_CaretMoveSync2000Characters200Runs)->Unit(benchmark::kMillisecond);
// The fixed count keeps the run short: four passes set 20, 14, 20 and 14.
BENCHMARK(BM_SizeChangeOn100SelectedTextLayers)->Unit(benchmark::kMillisecond)->Iterations(4);
