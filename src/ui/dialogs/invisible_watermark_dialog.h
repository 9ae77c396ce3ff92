#pragma once

// The dialog of Image > Add Invisible Watermark: the TrustMark schema, a
// short text or a random id, and the strength. It knows nothing of documents
// or models; the caller says through two callbacks whether the watermark
// models are present and how to download them. GUI thread only, except
// random_watermark_id_bits, which any thread may call.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ai/trustmark.h"

class QWidget;

namespace velmor::ui {

struct InvisibleWatermarkDialogSupport {
    // Empty counts as "not present".
    std::function<bool()> models_available;
    // Empty: the dialog offers no download.
    std::function<bool(QWidget*)> download_models;
};

struct InvisibleWatermarkRequest {
    trustmark::Schema schema = trustmark::Schema::BCH_5;
    std::vector<std::uint8_t> bits;  // exactly schema_data_bits(schema) elements, 0 or 1
    QString text;                    // trimmed; empty for a random id
    float strength = 1.0F;
};

// Empty when cancelled (or skipped in an unattended window).
[[nodiscard]] std::optional<InvisibleWatermarkRequest> request_invisible_watermark(
    QWidget* parent, const InvisibleWatermarkDialogSupport& support);

// `count` bits from the system's secure random source, 64 a draw, least
// significant bit first; empty for a count of 0 or less.
[[nodiscard]] std::vector<std::uint8_t> random_watermark_id_bits(int count);

}  // namespace velmor::ui
