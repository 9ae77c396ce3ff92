#pragma once

// Companion manifests: one small JSON file per outside program that works
// beside the editor through an attached connector.

#include <QString>
#include <QStringList>

#include <vector>

namespace velmor::ui {

inline constexpr int kCompanionManifestMaxBytes = 65536;
// The companion protocol versions this editor speaks.
inline constexpr int kCompanionProtocolMin = 1;
inline constexpr int kCompanionProtocolMax = 1;

struct CompanionManifest {
    QString id;
    QString name;
    QString menu_label;
    QString command;
    QStringList arguments;
    QString working_directory;
    int min_protocol = 1;
    int max_protocol = 0;
    QString manifest_path;
};

[[nodiscard]] QString companions_folder_path();
// The manifest, or one with an empty id and the reason in `error`.
[[nodiscard]] CompanionManifest read_companion_manifest(const QString& path, QString* error = nullptr);
// The valid manifests of the companions folder in menu order; one problem per skipped file.
[[nodiscard]] std::vector<CompanionManifest> load_companion_manifests(QStringList* problems = nullptr,
                                                                      const QString& folder = {});
[[nodiscard]] bool companion_protocol_supported(const CompanionManifest& manifest);
[[nodiscard]] QString companion_bundle_executable(const QString& bundle_path);
[[nodiscard]] QString resolve_companion_command(const CompanionManifest& manifest);
[[nodiscard]] QString companion_working_directory(const CompanionManifest& manifest);

}  // namespace velmor::ui
