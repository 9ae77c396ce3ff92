#pragma once

// Named trace settings for the Trace Image to Shapes dialog: the built-in
// presets and the user's own, kept in the preferences as compact JSON under
// "imageTrace/userPresets", and the size from which a result counts as heavy.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

#include "core/retouch/image_trace.h"

namespace velmor::ui {

struct ImageTracePreset {
    const char* name = nullptr;  // untranslated; shown through the translation catalogue
    ImageTraceOptions options;
};

struct ImageTraceUserPreset {
    QString name;  // trimmed, never empty, unique in its list ignoring case
    ImageTraceOptions options;
};

// The ten built-in presets in menu order; built once, kept for the process.
[[nodiscard]] const std::vector<ImageTracePreset>& image_trace_presets();

// From 2000 layers or 20000 anchors on.
[[nodiscard]] bool image_trace_result_is_large(std::uint64_t layer_count, std::uint64_t anchor_count) noexcept;

[[nodiscard]] QByteArray serialize_image_trace_user_presets(const QList<ImageTraceUserPreset>& presets);
// Never fails: bad input gives fewer or no presets.
[[nodiscard]] QList<ImageTraceUserPreset> deserialize_image_trace_user_presets(const QByteArray& bytes);
[[nodiscard]] QList<ImageTraceUserPreset> load_image_trace_user_presets();
// An empty list removes the preference.
void save_image_trace_user_presets(const QList<ImageTraceUserPreset>& presets);

}  // namespace velmor::ui
