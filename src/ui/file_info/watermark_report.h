#pragma once

// The watermark report File Info shows: what the pixels and the metadata
// say about invisible watermarks, one named check per kind. This build has
// no pixel decoders and no TrustMark models, so the pixel scan is never made
// and every TrustMark check reads "not checked"; only the watermarks that the
// file's metadata declares are found. GUI thread for the translated texts;
// the checks themselves are functions of their inputs.

#include "core/model/document_neighbours.h"
#include "core/model/pixel_buffer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmor::ai {

// One decoded TrustMark mark.
struct TrustMarkMark {
    std::uint8_t variant = 0;
    std::uint8_t schema = 0;
    std::string text;  // UTF-8, may be empty
    std::string payload;
};

struct TrustMarkScan {
    bool ran = false;
    std::string reason;  // why it did not run
    std::vector<TrustMarkMark> marks;
};

// 1 "P", 2 "C", any other "Q".
[[nodiscard]] QString trustmark_variant_name(std::uint8_t variant);

}  // namespace velmor::ai

namespace velmor::trustmark {

// 0 "BCH_SUPER", 1 "BCH_5", 2 "BCH_4", 3 "BCH_3", any other "BCH_5".
[[nodiscard]] QString schema_name(std::uint8_t schema);

}  // namespace velmor::trustmark

namespace velmor::ui {

struct InvisibleWatermarkMatch {
    std::string name;  // Latin-1
    int bits = 0;
    int bit_errors = 0;
    bool red_blue_swapped = false;
};

struct InvisibleWatermarkScan {
    bool scanned = false;
    std::vector<InvisibleWatermarkMatch> matches;
};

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
    std::vector<std::string> declarations;
};

struct WatermarkScanReport {
    InvisibleWatermarkScan invisible;
    std::optional<ai::TrustMarkScan> trustmark;
    std::string trustmark_error;
    std::vector<WatermarkCheck> checks;
};

// "Found", "Not found", "Not checked" (any other value).
[[nodiscard]] QString watermark_check_status_text(WatermarkCheckStatus status);
// "found", "notFound", "notChecked".
[[nodiscard]] QString watermark_check_status_token(WatermarkCheckStatus status);
[[nodiscard]] QString watermark_scan_limits_note();

// The TrustMark rows (Q, P, C) and the row of watermarks declared in the
// metadata (observed items of the watermark class).
[[nodiscard]] std::vector<WatermarkCheck> watermark_checks(const InvisibleWatermarkScan& invisible,
                                                           const std::optional<ai::TrustMarkScan>& trustmark,
                                                           const std::string& trustmark_error,
                                                           const std::vector<FileInfoObserved>& observed);
// The report for the flattened 8-bit RGB pixels and the observed items.
[[nodiscard]] WatermarkScanReport scan_watermarks(const PixelBuffer& pixels,
                                                  const std::vector<FileInfoObserved>& observed);

}  // namespace velmor::ui
