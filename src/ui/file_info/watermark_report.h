#pragma once

// The watermark report File Info, the open-time check and scripts show: the
// known DWT-DCT patterns and TrustMark read from the pixels, and the
// watermarks the file's metadata declares, one named check per kind. Also
// which save formats can carry a watermark and the watermarked copy a save
// writes instead of the document.
//
// scan_watermarks and watermarked_save_document may run on a background
// worker: they touch only their arguments and read-only tables. The
// translated texts (context "WatermarkScanReport") need the translators
// installed, which the GUI thread does before any worker starts.

#include "ai/inference.h"
#include "ai/trustmark.h"
#include "ai/trustmark_model.h"
#include "ai/watermark_detection.h"
#include "core/model/document.h"
#include "core/model/document_neighbours.h"
#include "core/model/pixel_buffer.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor::ui {

enum class WatermarkCheckStatus : std::uint8_t {
    found = 0,
    not_found = 1,
    not_checked = 2,
};

struct WatermarkCheck {
    QString id;
    QString name;
    WatermarkCheckStatus status = WatermarkCheckStatus::not_checked;
    QString reason;  // why a check was not made; empty otherwise
    QString detail;
    std::optional<InvisibleWatermarkMatch> match;
    std::optional<ai::TrustMarkMark> mark;
    std::vector<std::string> declarations;
};

struct WatermarkScanReport {
    InvisibleWatermarkScan invisible;
    // Present only when the TrustMark scan was attempted and returned.
    std::optional<ai::TrustMarkScan> trustmark;
    std::string trustmark_error;  // of a TrustMark scan that failed
    std::vector<WatermarkCheck> checks;

    [[nodiscard]] bool any_found() const noexcept;
};

// What a save adds: the packet, the payload text (to recognise an image
// that already carries it) and the embedding strength.
struct SaveWatermark {
    trustmark::Packet packet{};
    std::string text;
    float strength = 1.0F;
};

// "Found", "Not found", "Not checked" (any other value).
[[nodiscard]] QString watermark_check_status_text(WatermarkCheckStatus status);
// "found", "notFound", "notChecked".
[[nodiscard]] QString watermark_check_status_token(WatermarkCheckStatus status);
[[nodiscard]] QString watermark_scan_limits_note();

// One row per known pattern (found, not found, or "imageTooSmall" when the
// pixels were not scanned), one per TrustMark variant Q, P, C, and the row
// of watermarks declared in the metadata (observed items of the watermark
// class).
[[nodiscard]] std::vector<WatermarkCheck> watermark_checks(const InvisibleWatermarkScan& invisible,
                                                           const std::optional<ai::TrustMarkScan>& trustmark,
                                                           const std::string& trustmark_error,
                                                           const std::vector<FileInfoObserved>& observed);
// Scans the flattened 8-bit RGB(A) pixels. A failing TrustMark scan becomes
// the error of its rows; only ai::InferenceCancelled leaves the function.
[[nodiscard]] WatermarkScanReport scan_watermarks(const PixelBuffer& pixels,
                                                  const std::vector<FileInfoObserved>& observed,
                                                  ai::InferenceCancel* cancel);

// Whether a save to that extension (any case) can carry a watermark: 8-bit
// documents without palettes, flat TIFF, PNG, JPEG, WebP, BMP, JPEG XL and
// AVIF; never an animation.
[[nodiscard]] bool save_format_takes_watermark(const Document& document, const QString& extension,
                                               bool tiff_keeps_layers, bool animated);
// The document flattened into one "Watermarked" layer carrying the mark, or
// none when it cannot be added or is already there; each outcome adds one
// note when `notes` is given. Never throws for a failed model run.
[[nodiscard]] std::optional<Document> watermarked_save_document(const Document& document,
                                                                const SaveWatermark& watermark, bool keep_alpha,
                                                                std::vector<std::string>* notes);

}  // namespace velmor::ui
