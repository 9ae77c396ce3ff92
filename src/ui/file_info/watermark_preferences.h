#pragma once

// The invisible watermark choices in the preference store: what is added on
// save, the text it carries and whether opened images are checked. Every
// accessor opens its own settings object.

#include "ai/trustmark.h"

#include <QString>

#include <optional>

namespace velmor::ui {

enum class WatermarkSaveMode { Never = 0, AskOnSave = 1, Always = 2 };

// "ask", "always", and "never" for any other value.
[[nodiscard]] QString watermark_save_mode_token(WatermarkSaveMode mode);
// Exactly "never", "ask" or "always"; nothing for anything else.
[[nodiscard]] std::optional<WatermarkSaveMode> watermark_save_mode_from_token(const QString& token);
// "watermarks/addOnSave"; never when absent or unknown.
[[nodiscard]] WatermarkSaveMode stored_watermark_save_mode();
void set_stored_watermark_save_mode(WatermarkSaveMode mode);
// At most the BCH_5 schema's 8 characters, each printable ASCII (32..126);
// the empty text is valid.
[[nodiscard]] bool valid_watermark_text(const QString& text);
// "watermarks/payloadText"; empty when it would not fit the BCH_5 schema or
// holds a character outside printable ASCII, on read and on write.
[[nodiscard]] QString stored_watermark_text();
void set_stored_watermark_text(const QString& text);
// "watermarks/checkOnOpen", default false.
[[nodiscard]] bool stored_watermark_check_on_open();
void set_stored_watermark_check_on_open(bool check);

}  // namespace velmor::ui
