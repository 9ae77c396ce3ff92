/*
 * Maps each preset kind to a folder, a file suffix and a dialog filter, and uses these to list
 * preset files and to turn a preset name into a file path. Both the listing and the path builder
 * start from the same directory function, so a file saved at a built path is found by the next
 * listing. Nothing is cached: the environment variable and the folder are read again on each call.
 * Failures come back as empty strings or an empty list.
 */
#include "ui/adjustments/user_adjustment_presets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>

namespace velmor::ui {

namespace {

// These names are part of where presets are stored on disk; renaming one would leave the files
// already saved under it unlisted.
QString subfolder(AdjustmentPresetKind kind) {
    switch (kind) {
        case AdjustmentPresetKind::hue_saturation:
            return QStringLiteral("hue-saturation");
        case AdjustmentPresetKind::levels:
            return QStringLiteral("levels");
        case AdjustmentPresetKind::curves:
            return QStringLiteral("curves");
        case AdjustmentPresetKind::black_white:
            return QStringLiteral("black-white");
    }
    return QStringLiteral("other");
}

// Windows treats these names as devices whatever their case and even with an extension, so only
// the part before the first dot is compared: "aux.soft" matches AUX.
bool is_reserved_device_name(const QString& name) {
    static const std::array<QString, 11> reserved{
        QStringLiteral("CON"),  QStringLiteral("PRN"),  QStringLiteral("AUX"),  QStringLiteral("NUL"),
        QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"), QStringLiteral("COM4"),
        QStringLiteral("LPT1"), QStringLiteral("LPT2"), QStringLiteral("LPT3")};
    const QString stem = name.section(QLatin1Char('.'), 0, 0);
    return std::any_of(reserved.begin(), reserved.end(), [&stem](const QString& device) {
        return stem.compare(device, Qt::CaseInsensitive) == 0;
    });
}

}  // namespace

QString adjustment_preset_suffix(AdjustmentPresetKind kind) {
    switch (kind) {
        case AdjustmentPresetKind::hue_saturation:
            return QStringLiteral("ahu");
        case AdjustmentPresetKind::levels:
            return QStringLiteral("alv");
        case AdjustmentPresetKind::curves:
            return QStringLiteral("acv");
        case AdjustmentPresetKind::black_white:
            return QStringLiteral("blw");
    }
    return {};
}

QString adjustment_preset_file_filter(AdjustmentPresetKind kind) {
    switch (kind) {
        case AdjustmentPresetKind::hue_saturation:
            return QCoreApplication::translate("QObject", "Photoshop Hue/Saturation Preset (*.ahu)");
        case AdjustmentPresetKind::levels:
            return QCoreApplication::translate("QObject", "Photoshop Levels Preset (*.alv)");
        case AdjustmentPresetKind::curves:
            return QCoreApplication::translate("QObject", "Photoshop Curves Preset (*.acv)");
        case AdjustmentPresetKind::black_white:
            return QCoreApplication::translate("QObject", "Photoshop Black & White Preset (*.blw)");
    }
    return {};
}

QString user_adjustment_presets_directory(AdjustmentPresetKind kind) {
    QString root = qEnvironmentVariable("VELMOR_ADJUSTMENT_PRESETS_DIR");
    if (root.isEmpty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (data.isEmpty()) {
            return {};
        }
        root = data + QStringLiteral("/adjustment-presets");
    }
    // A relative root is resolved against the current working directory, so the result is absolute
    // either way.
    return QDir(root).absoluteFilePath(subfolder(kind));
}

std::vector<UserAdjustmentPreset> user_adjustment_presets(AdjustmentPresetKind kind) {
    std::vector<UserAdjustmentPreset> presets;
    const QString folder = user_adjustment_presets_directory(kind);
    const QString suffix = adjustment_preset_suffix(kind);
    // A folder that does not exist yet is an ordinary case and gives an empty list.
    if (folder.isEmpty() || suffix.isEmpty() || !QFileInfo(folder).isDir()) {
        return presets;
    }
    QDir directory(folder);
    directory.setNameFilters({QStringLiteral("*.") + suffix});
    directory.setFilter(QDir::Files | QDir::Readable);
    for (const QFileInfo& file : directory.entryInfoList()) {
        // The suffix is what follows the last dot, compared without case, so "Warm.ACV" is
        // accepted for curves.
        if (!file.isFile() || file.suffix().compare(suffix, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // The base name keeps inner dots: "Soft.v2.acv" is listed as "Soft.v2".
        presets.push_back({file.completeBaseName(), file.absoluteFilePath()});
    }
    // Names that differ only in case, such as "Warm" and "warm", fall back to code unit order, so
    // their order does not depend on how the file system lists them.
    std::sort(presets.begin(), presets.end(), [](const UserAdjustmentPreset& a, const UserAdjustmentPreset& b) {
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.name < b.name;
    });
    return presets;
}

// Takes three steps: replace, trim, then check for device names. For curves, " ..a/b. " becomes "
// ..a_b. ", then "a_b", and the file is "a_b.acv". Because separators are replaced, the name stays
// a single path component.
QString user_adjustment_preset_path(AdjustmentPresetKind kind, const QString& name) {
    static const QString unsafe = QStringLiteral("<>:\"/\\|?*");
    QString safe = name;
    for (QChar& unit : safe) {
        if (unit.unicode() < 32 || unit.unicode() == 127 || unsafe.contains(unit)) {
            unit = QLatin1Char('_');
        }
    }
    qsizetype first = 0;
    while (first < safe.size() && (safe[first] == QLatin1Char(' ') || safe[first] == QLatin1Char('.'))) {
        ++first;
    }
    qsizetype end = safe.size();
    // The bound on first stops the scan when the name holds nothing but spaces and dots; the
    // result is then empty and no path is returned.
    while (end > first && (safe[end - 1] == QLatin1Char(' ') || safe[end - 1] == QLatin1Char('.'))) {
        --end;
    }
    safe = safe.mid(first, end - first).left(120);
    const QString folder = user_adjustment_presets_directory(kind);
    if (safe.isEmpty() || folder.isEmpty()) {
        return {};
    }
    // Checked after trimming, since trimming can uncover a device name: " con" becomes "con" and
    // then "_con".
    if (is_reserved_device_name(safe)) {
        safe.prepend(QLatin1Char('_'));
    }
    return QDir(folder).absoluteFilePath(safe + QLatin1Char('.') + adjustment_preset_suffix(kind));
}

}  // namespace velmor::ui
