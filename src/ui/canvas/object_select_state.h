#pragma once

// The canvas's Object Selection state: the press-to-release gesture and the
// image embedding kept between prompts. GUI thread only; the encode worker
// talks to it through the shared future and the cancellation token alone.

#include <QElapsedTimer>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <future>
#include <memory>

namespace velmor::ai {
struct SamEmbedding;
class InferenceCancel;
}  // namespace velmor::ai

namespace velmor::ui {

struct ObjectSelectDrag {
    bool active = false;
    QPoint widget_start;
    QPoint widget_current;
    QPoint document_start;
    QPoint document_current;
};

struct ObjectSelectEmbeddingCache {
    bool key_valid = false;
    bool key_sample_all_layers = false;
    bool key_high_quality_model = false;
    std::uint64_t key_layer_id = 0;
    // Absent when no encode was started; may hold the encode's exception.
    std::shared_future<std::shared_ptr<const ai::SamEmbedding>> embedding;
    std::shared_ptr<ai::InferenceCancel> cancel;
    std::uint64_t source_hash = 0;
    QString source_error;
    bool unverified = false;
    int encodes_started = 0;
    QElapsedTimer encode_timer;
    bool encode_pending = false;
    std::int64_t last_encode_ms = 800;
};

}  // namespace velmor::ui
