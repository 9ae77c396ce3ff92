/*
 * Keeps the user's watermark choices in the application settings: when to add a watermark on
 * saving, the text it carries and whether to check files on opening. The save mode is stored as a
 * word and the text passes the same check when written and when read, so an unusable stored value
 * falls back to never or to no text.
 */
#include "ui/file_info/watermark_preferences.h"

#include <QSettings>

#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

const QString kSaveModeKey = QStringLiteral("watermarks/addOnSave");
const QString kTextKey = QStringLiteral("watermarks/payloadText");
const QString kCheckOnOpenKey = QStringLiteral("watermarks/checkOnOpen");

}  // namespace

// Accepts printable ASCII up to the BCH_5 capacity. A tab (0x09) or "é" (0xE9) fails, while empty
// text passes.
bool valid_watermark_text(const QString& text) {
    if (text.size() > trustmark::schema_text_capacity(trustmark::Schema::BCH_5)) {
        return false;
    }
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            return false;
        }
    }
    return true;
}

QString watermark_save_mode_token(WatermarkSaveMode mode) {
    switch (mode) {
        case WatermarkSaveMode::AskOnSave:
            return QStringLiteral("ask");
        case WatermarkSaveMode::Always:
            return QStringLiteral("always");
        case WatermarkSaveMode::Never:
            break;
    }
    return QStringLiteral("never");
}

// Compares against the tokens the writer produces, so the spelling lives in one place. A new mode
// must join this list or it cannot be read back.
std::optional<WatermarkSaveMode> watermark_save_mode_from_token(const QString& token) {
    for (const WatermarkSaveMode mode :
         {WatermarkSaveMode::Never, WatermarkSaveMode::AskOnSave, WatermarkSaveMode::Always}) {
        if (token == watermark_save_mode_token(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

WatermarkSaveMode stored_watermark_save_mode() {
    // A missing key reads as an empty string, which matches no token and so gives Never.
    return watermark_save_mode_from_token(app_settings().value(kSaveModeKey).toString())
        .value_or(WatermarkSaveMode::Never);
}

void set_stored_watermark_save_mode(WatermarkSaveMode mode) {
    QSettings settings = app_settings();
    settings.setValue(kSaveModeKey, watermark_save_mode_token(mode));
}

QString stored_watermark_text() {
    const QString text = app_settings().value(kTextKey).toString();
    return valid_watermark_text(text) ? text : QString();
}

void set_stored_watermark_text(const QString& text) {
    QSettings settings = app_settings();
    settings.setValue(kTextKey, valid_watermark_text(text) ? text : QString());
}

bool stored_watermark_check_on_open() { return app_settings().value(kCheckOnOpenKey, false).toBool(); }

void set_stored_watermark_check_on_open(bool check) {
    QSettings settings = app_settings();
    settings.setValue(kCheckOnOpenKey, check);
}

}  // namespace velmor::ui
