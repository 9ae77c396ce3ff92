// Undo history of one session on a 4096 × 4096 document with 20 RGBA layers:
// recording a snapshot (the worker copy, the push and the budget pass over
// the store), an undo with its redo, and the memory that 40 states keep after
// single-layer edits, as the next push leaves them and as stroke patches; and
// the memory of 40 scripted 10 × 10 fills on an 8-layer document, against
// what whole-document snapshots kept.

#include <benchmark/benchmark.h>

#include <QRect>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/omitted_buffers.h"
#include "core/model/stroke_patch.h"
#include "ui/session/document_session.h"
#include "ui/session/history_memory_budget.h"
#include "ui/session/undo_snapshot.h"

namespace {

using velmor::Document;
using velmor::PixelBuffer;
using velmor::PixelFormat;
using velmor::Rect;
using velmor::ui::DocumentSession;
using velmor::ui::DocumentSessionStore;
using velmor::ui::SessionHistory;

constexpr int kSide = 4096;
constexpr int kLayers = 20;
constexpr std::uint64_t kUnlimited = UINT64_MAX;

Document large_document() {
    Document document(kSide, kSide, PixelFormat::rgba8());
    for (int i = 0; i < kLayers; ++i) {
        velmor::Layer layer(static_cast<std::uint64_t>(i + 1), "Layer", PixelBuffer(kSide, kSide, PixelFormat::rgba8()));
        document.add_layer(std::move(layer));
    }
    return document;
}

DocumentSession& add_session(DocumentSessionStore& store) {
    auto owned = std::make_unique<DocumentSession>();
    owned->id = 1;
    owned->document = large_document();
    DocumentSession& session = store.add(std::move(owned));
    session.history.initialize("Open");
    return session;
}

void push(DocumentSessionStore& store, DocumentSession& session, const QString& label) {
    SessionHistory::State state;
    state.document = velmor::ui::copy_document_for_undo(session.document);
    state.revision = session.revision;
    session.history.record_push(std::move(state), label);
    velmor::ui::enforce_session_history_budget(store, kUnlimited, &session);
    velmor::ui::advance_session_revision(session);
}

// One pixel of one layer: the layer's 64 MiB block becomes the document's own.
void edit_one_layer(Document& document, int index) {
    document.find_layer(static_cast<std::uint64_t>(index % kLayers + 1))->pixels().pixel(100, 100)[0] ^= 1;
}

void BM_PushUndoSnapshot(benchmark::State& state) {
    DocumentSessionStore store;
    DocumentSession& session = add_session(store);
    for (auto _ : state) {
        push(store, session, "Rename Layer");
    }
    state.counters["retained_bytes"] = static_cast<double>(session.history.retained_bytes(session.document));
}
BENCHMARK(BM_PushUndoSnapshot)->Unit(benchmark::kMicrosecond);

// The worker copy alone, without the push and the budget pass.
void BM_SnapshotCopyOnWorker(benchmark::State& state) {
    const Document document = large_document();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::ui::copy_document_for_undo(document));
    }
}
BENCHMARK(BM_SnapshotCopyOnWorker)->Unit(benchmark::kMicrosecond);

// An undo of a single-layer edit and the redo that brings it back; items are rotations.
void BM_UndoRedoSingleLayerEdit(benchmark::State& state) {
    DocumentSessionStore store;
    DocumentSession& session = add_session(store);
    push(store, session, "Brush");
    edit_one_layer(session.document, 0);
    for (auto _ : state) {
        velmor::ui::SelectionSnapshot selection;
        velmor::ui::HistoryRefreshRegion refresh;
        session.history.rotate(session.document, session.revision, true, selection, refresh);
        velmor::ui::HistoryRefreshRegion redo_refresh;
        session.history.rotate(session.document, session.revision, false, selection, redo_refresh);
        benchmark::DoNotOptimize(refresh.region);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_UndoRedoSingleLayerEdit)->Unit(benchmark::kMicrosecond);

// Forty edits, each of one layer, each recorded first; every push leaves out
// of the state before it what the new state holds, so only the newest state
// keeps a whole block. Arg 1 shrinks every snapshot to a 64 × 64 stroke patch
// as a finished paint stroke does.
void BM_FortyStatesAfterSingleLayerEdits(benchmark::State& state) {
    const bool patches = state.range(0) != 0;
    std::uint64_t retained = 0;
    for (auto _ : state) {
        DocumentSessionStore store;
        DocumentSession& session = add_session(store);
        for (int i = 0; i < 40; ++i) {
            push(store, session, "Brush");
            edit_one_layer(session.document, i);
            if (patches) {
                session.history.shrink_top_to_stroke_patch(session.document, velmor::StrokePatch::Target::layer_pixels,
                                                           static_cast<std::uint64_t>(i % kLayers + 1), 0,
                                                           QRect(68, 68, 64, 64));
            }
        }
        retained = session.history.retained_bytes(session.document);
        benchmark::DoNotOptimize(retained);
    }
    state.counters["states"] = 40;
    state.counters["retained_MiB"] = static_cast<double>(retained) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FortyStatesAfterSingleLayerEdits)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// What finishing a step costs per changed buffer: the comparison of a
// 4096 × 4096 RGBA layer with its copy that differs in a 10 × 10 square.
void BM_ChangedRectsOfALargeLayer(benchmark::State& state) {
    const PixelBuffer before(kSide, kSide, PixelFormat::rgba8());
    PixelBuffer after = before;
    after.pixel(2000, 3000)[0] = 1;
    after.pixel(2009, 3009)[0] = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(velmor::changed_pixel_rects(before, after, UINT64_MAX));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(before.byte_size()));
}
BENCHMARK(BM_ChangedRectsOfALargeLayer)->Unit(benchmark::kMillisecond);

// Forty scripted steps, each a 10 × 10 fill of one layer of a 4096 × 4096
// document with 8 RGBA layers, pushed and finished as the script host does.
// "snapshot_MiB_per_step" is what the same 40 whole-document snapshots keep,
// "retained_MiB_per_step" what the history keeps.
void BM_FortyScriptedSmallFills(benchmark::State& state) {
    constexpr int kFillLayers = 8;
    std::uint64_t retained = 0;
    std::uint64_t whole = 0;
    for (auto _ : state) {
        DocumentSessionStore store;
        auto owned = std::make_unique<DocumentSession>();
        owned->id = 1;
        owned->document = Document(kSide, kSide, PixelFormat::rgba8());
        for (int i = 0; i < kFillLayers; ++i) {
            owned->document.add_layer(velmor::Layer(static_cast<std::uint64_t>(i + 1), "Layer",
                                                    PixelBuffer(kSide, kSide, PixelFormat::rgba8())));
        }
        DocumentSession& session = store.add(std::move(owned));
        session.history.initialize("Open");
        std::vector<Document> snapshots;
        for (int i = 0; i < 40; ++i) {
            push(store, session, "Script: fill");
            snapshots.push_back(session.history.undo_states.back().document);
            PixelBuffer& pixels = session.document.find_layer(static_cast<std::uint64_t>(i % kFillLayers + 1))->pixels();
            const int x0 = (i * 389) % (kSide - 10);
            const int y0 = (i * 613) % (kSide - 10);
            for (int y = y0; y < y0 + 10; ++y) {
                for (int x = x0; x < x0 + 10; ++x) {
                    std::uint8_t* pixel = pixels.pixel(x, y);
                    pixel[0] = 255;
                    pixel[3] = 255;
                }
            }
            if (velmor::ui::finish_history_step(store, *velmor::ui::newest_history_step(session))) {
                velmor::ui::enforce_session_history_budget(store, kUnlimited, &session);
            }
        }
        state.PauseTiming();
        retained = session.history.retained_bytes(session.document);
        velmor::PixelStorageSet live;
        velmor::collect_pixel_storage(session.document, live);
        velmor::PixelStorageSet counted;
        whole = 0;
        for (const Document& snapshot : snapshots) {
            whole += velmor::accumulate_unique_pixel_bytes(snapshot, live, counted);
        }
        state.ResumeTiming();
    }
    constexpr double kMiB = 1024.0 * 1024.0;
    state.counters["retained_MiB_per_step"] = static_cast<double>(retained) / kMiB / 40.0;
    state.counters["snapshot_MiB_per_step"] = static_cast<double>(whole) / kMiB / 40.0;
    state.counters["retained_bytes"] = static_cast<double>(retained);
}
BENCHMARK(BM_FortyScriptedSmallFills)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
