/*
 * Settles where a preset library keeps its files and builds each file's path from a preset id. The
 * folder is resolved once, during construction, and every path is then joined to it after the id
 * check.
 */
#include "ui/presets/preset_library.h"

#include <QFileInfo>

#include "ui/shell/preferences.h"

namespace velmor::ui {

PresetLibraryBase::PresetLibraryBase(const QString& storage_dir, const char* kind_name, QObject* parent)
    : QObject(parent), storage_dir_(resolve_storage_dir(storage_dir, kind_name)) {}

PresetLibraryBase::~PresetLibraryBase() = default;

QString PresetLibraryBase::resolve_storage_dir(const QString& requested, const char* kind_name) {
    if (!requested.isEmpty()) {
        return requested;
    }
    const QSettings settings = app_settings();
    // With preferences in "/cfg/app.ini" and the kind "tiles", this gives "/cfg/tiles".
    return QFileInfo(settings.fileName()).absolutePath() + QLatin1Char('/') + QLatin1String(kind_name);
}

bool PresetLibraryBase::is_safe_preset_id(const QString& id) {
    // The ".." test matches anywhere, so "a..b" is refused too.
    return !id.isEmpty() && !id.startsWith(QLatin1Char('.')) && !id.contains(QLatin1Char('/')) &&
           !id.contains(QLatin1Char('\\')) && !id.contains(QLatin1String(".."));
}

QString PresetLibraryBase::storage_path(const QString& id, const char* extension) const {
    if (!is_safe_preset_id(id)) {
        return {};
    }
    return storage_dir_ + QLatin1Char('/') + id + QLatin1String(extension);
}

}  // namespace velmor::ui
