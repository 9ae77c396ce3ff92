#pragma once

// The invisible watermark choices in the preference store: what is added on
// save, the text it carries and whether opened images are checked. Every
// accessor opens its own settings object.

#include <QString>

#include <optional>

namespace velmor::trustmark {

enum class Schema { BCH_SUPER = 0, BCH_5 = 1, BCH_4 = 2, BCH_3 = 3 };

// The characters of text a schema carries; 8 for an unknown value.
[[nodiscard]] constexpr int schema_text_capacity(Schema schema) {
    switch (schema) {
        case Schema::BCH_SUPER:
            return 5;
        case Schema::BCH_4:
            return 9;
        case Schema::BCH_3:
            return 10;
        case Schema::BCH_5:
            break;
    }
    return 8;
}

}  // namespace velmor::trustmark

namespace velmor::ui {

enum class WatermarkSaveMode { Never = 0, AskOnSave = 1, Always = 2 };

// "ask", "always", and "never" for any other value.
[[nodiscard]] QString watermark_save_mode_token(WatermarkSaveMode mode);
// Exactly "never", "ask" or "always"; nothing for anything else.
[[nodiscard]] std::optional<WatermarkSaveMode> watermark_save_mode_from_token(const QString& token);
// "watermarks/addOnSave"; never when absent or unknown.
[[nodiscard]] WatermarkSaveMode stored_watermark_save_mode();
void set_stored_watermark_save_mode(WatermarkSaveMode mode);
// "watermarks/payloadText"; empty when it would not fit the BCH_5 schema or
// holds a character outside printable ASCII, on read and on write.
[[nodiscard]] QString stored_watermark_text();
void set_stored_watermark_text(const QString& text);
// "watermarks/checkOnOpen", default false.
[[nodiscard]] bool stored_watermark_check_on_open();
void set_stored_watermark_check_on_open(bool check);

}  // namespace velmor::ui
