#include "ui/save/save_metadata_preferences.h"

#include "ui/shell/preferences.h"

#include <QSettings>

namespace velmor::ui {

namespace {

const QString kAutoAddKey = QStringLiteral("saveMetadata/autoAdd");

}  // namespace

QString save_metadata_mode_token(SaveMetadataMode mode) {
    switch (mode) {
    case SaveMetadataMode::none: return QStringLiteral("none");
    case SaveMetadataMode::personal: return QStringLiteral("personal");
    default: return QStringLiteral("basic");
    }
}

std::optional<SaveMetadataMode> save_metadata_mode_from_token(const QString& token) {
    for (const SaveMetadataMode mode : {SaveMetadataMode::none, SaveMetadataMode::basic, SaveMetadataMode::personal}) {
        if (token == save_metadata_mode_token(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

SaveMetadataMode stored_save_metadata_mode() {
    const QString token = app_settings().value(kAutoAddKey, QString()).toString();
    return save_metadata_mode_from_token(token).value_or(SaveMetadataMode::basic);
}

void set_stored_save_metadata_mode(SaveMetadataMode mode) {
    QSettings settings = app_settings();
    settings.setValue(kAutoAddKey, save_metadata_mode_token(mode));
}

}  // namespace velmor::ui
