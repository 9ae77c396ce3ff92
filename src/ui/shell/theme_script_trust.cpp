/*
 * Condenses a theme package's script files into one digest and keeps the answer given for each
 * theme id in a single settings map. An answer is stored together with the digest it was given
 * for, so a caller computes theme_scripts_digest first and passes the same value to the lookup and
 * to the store. When no stored answer fits that digest, the kind of package decides the result.
 */
#include "ui/shell/theme_script_trust.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>

#include "ui/shell/preferences.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_ids.h"

namespace velmor::ui {

namespace {

const QString& trust_key() {
    static const QString key = QStringLiteral("themeScripts/trust");
    return key;
}

// A built-in package read from the folder named by VELMOR_THEME_SOURCE_DIR is
// whatever that folder holds, so it earns no trust of its own.
[[nodiscard]] bool comes_with_program(const QString& theme_id) {
    return is_bundled_theme_id(theme_id) && !is_theme_package_directory_id(theme_id);
}

}  // namespace

QString theme_scripts_digest(const ThemeAssets& assets) {
    QStringList paths = assets.files.keys();
    std::sort(paths.begin(), paths.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& path : paths) {
        if (!path.startsWith(QLatin1String("scripts/"))) {
            continue;
        }
        hash.addData(path.toUtf8());
        // The zero byte ends the path: "scripts/a" holding "bc" and "scripts/ab" holding "c" would
        // otherwise feed the hash the same bytes.
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(assets.files.value(path));
    }
    return QString::fromLatin1(hash.result().toHex());
}

ThemeScriptTrust stored_theme_script_trust(const QString& theme_id, const QString& digest) {
    const QVariant entry = app_settings().value(trust_key()).toMap().value(theme_id);
    // An entry of another type reads as empty, which equals neither form tested below.
    const QString stored = entry.typeId() == QMetaType::QString ? entry.toString() : QString();
    if (stored == digest + QLatin1String(":allow")) {
        return ThemeScriptTrust::Allowed;
    }
    if (stored == digest + QLatin1String(":deny")) {
        return ThemeScriptTrust::Denied;
    }
    // For a built-in theme a denial outlives a digest change, while a missing entry or an outdated
    // allow reads as Allowed.
    if (comes_with_program(theme_id)) {
        return stored.endsWith(QLatin1String(":deny")) ? ThemeScriptTrust::Denied : ThemeScriptTrust::Allowed;
    }
    return ThemeScriptTrust::Undecided;
}

void store_theme_script_trust(const QString& theme_id, const QString& digest, bool allow) {
    QSettings settings = app_settings();
    QVariantMap map = settings.value(trust_key()).toMap();
    map.insert(theme_id, digest + (allow ? QLatin1String(":allow") : QLatin1String(":deny")));
    settings.setValue(trust_key(), map);
    settings.sync();
}

}  // namespace velmor::ui
