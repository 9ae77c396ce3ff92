#pragma once

// The Find Matching Font dialog: the selection's pixels and the text they
// show, ranked against every installed face in place, with a Stop button.

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace velmor::ui {

inline constexpr const char* kAllLayersKey = "fontMatch/allLayers";

struct FindMatchingFontContext {
    QImage all_layers_image;
    QImage layer_image;  // null without an active layer
    std::function<QString(const QImage&, QString*)> recognize_text;  // empty without an engine
    QString read_text_unavailable_reason;
    std::function<double(std::int32_t)> points_for_pixel_size;  // may be empty
};

struct FindMatchingFontChoice {
    QString family;
    QString style;  // may be empty
    std::int32_t pixel_size = 1;
};

// Modal; nothing when cancelled, closed without a current face, or unattended.
[[nodiscard]] std::optional<FindMatchingFontChoice> request_find_matching_font(QWidget* parent,
                                                                               const FindMatchingFontContext& context);

}  // namespace velmor::ui
