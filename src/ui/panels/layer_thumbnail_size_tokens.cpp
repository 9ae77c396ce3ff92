/*
 * Maps thumbnail sizes to names and back through one table, so both directions agree. Each lookup
 * scans it and falls back to medium.
 */
#include "ui/panels/layer_thumbnail_size_tokens.h"

namespace velmor::ui {

namespace {

struct ThumbnailSizeToken {
    LayerThumbnailSize size;
    const char* token;
};

// A size without a row here is written as "medium" and so reads back as Medium.
constexpr ThumbnailSizeToken kThumbnailSizeTokens[] = {
    {LayerThumbnailSize::None, "none"},
    {LayerThumbnailSize::Small, "small"},
    {LayerThumbnailSize::Medium, "medium"},
    {LayerThumbnailSize::Large, "large"},
};

}  // namespace

LayerThumbnailSize layer_thumbnail_size_from_token(const QString& token) {
    for (const ThumbnailSizeToken& entry : kThumbnailSizeTokens) {
        // The comparison is case-sensitive: "Small" gives Medium.
        if (token == QLatin1String(entry.token)) {
            return entry.size;
        }
    }
    return LayerThumbnailSize::Medium;
}

QString layer_thumbnail_size_token(LayerThumbnailSize size) {
    for (const ThumbnailSizeToken& entry : kThumbnailSizeTokens) {
        if (entry.size == size) {
            return QString::fromLatin1(entry.token);
        }
    }
    return QStringLiteral("medium");
}

}  // namespace velmor::ui
