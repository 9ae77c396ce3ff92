/*
 * Finds, reads and checks the JSON manifests of outside programs, and works out which executable
 * and which folder each one runs with. load_companion_manifests goes through a folder, drops
 * entries that fail the ownership check, and passes the rest one by one to
 * read_companion_manifest, which returns either a complete manifest or an empty one. The path
 * helpers at the end resolve relative paths against the folder of the manifest's own file, so
 * manifest_path has to be set before they are called. Nothing here starts a program.
 */
#include "ui/shell/companion_manifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace velmor::ui {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::CompanionMenu", text);
}

// Reads a version number as an int: `missing` when the key is absent, -1 when it is present but
// unusable. 2 gives 2, while 2.5, 0, 1001 and the string "2" give -1, so a caller can tell a bad
// value from no value.
int protocol_value(const QJsonObject& object, const char* key, int missing) {
    if (!object.contains(QLatin1String(key))) {
        return missing;
    }
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble()) {
        return -1;
    }
    const double number = value.toDouble();
    return number == std::floor(number) && number >= 1 && number <= 1000 ? static_cast<int>(number) : -1;
}

// A manifest names a program to run: only a regular file of this user that
// nobody else may change counts.
bool private_to_user(const QString& path) {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link fails the test even when its target
    // would pass.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A file is returned as it is; a folder counts only with the suffix "app", in any case, and then
// stands for the executable inside it. A path that is neither gives an empty string.
QString runnable_path(const QString& path) {
    const QFileInfo info(path);
    if (info.isFile()) {
        return info.absoluteFilePath();
    }
    if (info.isDir() && info.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) == 0) {
        return companion_bundle_executable(info.absoluteFilePath());
    }
    return {};
}

}  // namespace

QString companions_folder_path() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/companions");
}

CompanionManifest read_companion_manifest(const QString& path, QString* error) {
    const QString file_name = QFileInfo(path).fileName();
    auto fail = [&](const QString& text) {
        if (error != nullptr) {
            *error = text;
        }
        return CompanionManifest{};
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(tr("%1 could not be read.").arg(file_name));
    }
    // Asking for one byte more than the limit shows an oversized file without reading all of it:
    // 65536 bytes pass, 65537 do not.
    const QByteArray bytes = file.read(kCompanionManifestMaxBytes + 1);
    if (bytes.size() > kCompanionManifestMaxBytes) {
        return fail(tr("%1 could not be read.").arg(file_name));
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        return fail(tr("%1 is not a JSON object.").arg(file_name));
    }
    const QJsonObject object = document.object();
    CompanionManifest manifest;
    manifest.id = object.value(QLatin1String("id")).toString();
    manifest.name = object.value(QLatin1String("name")).toString().trimmed();
    const QJsonValue label = object.value(QLatin1String("menuLabel"));
    // A missing or non-string menuLabel falls back to the name, but an empty string counts as
    // given and is refused further down.
    manifest.menu_label = (label.isString() ? label.toString() : manifest.name).trimmed();
    manifest.command = object.value(QLatin1String("command")).toString();
    manifest.working_directory = object.value(QLatin1String("workingDirectory")).toString();
    manifest.manifest_path = QFileInfo(path).absoluteFilePath();
    for (const QJsonValue& argument : object.value(QLatin1String("args")).toArray()) {
        if (!argument.isString()) {
            return fail(tr("%1: every args entry must be a string.").arg(file_name));
        }
        manifest.arguments.push_back(argument.toString());
    }
    // At least two parts joined by dots are required: "org.tool" matches, "tool" and "org..tool"
    // do not.
    static const QRegularExpression id_pattern(QStringLiteral("^[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+$"));
    if (!id_pattern.match(manifest.id).hasMatch() || manifest.id.size() > 128 || manifest.name.isEmpty() ||
        manifest.menu_label.isEmpty() || manifest.command.isEmpty()) {
        return fail(tr("%1 needs a reverse-DNS id, a name and a command.").arg(file_name));
    }
    // Without maxProtocol the value is 0, which stands for no upper limit. A written 0 is out of
    // range for protocol_value and comes back as -1, so it is refused.
    manifest.min_protocol = protocol_value(object, "minProtocol", 1);
    manifest.max_protocol = protocol_value(object, "maxProtocol", 0);
    if (manifest.min_protocol < 1 || manifest.max_protocol < 0 ||
        (manifest.max_protocol != 0 && manifest.max_protocol < manifest.min_protocol)) {
        return fail(tr("%1: minProtocol and maxProtocol must be whole numbers from 1, the minimum first.")
                        .arg(file_name));
    }
    return manifest;
}

std::vector<CompanionManifest> load_companion_manifests(QStringList* problems, const QString& folder) {
    const QDir dir(folder.isEmpty() ? companions_folder_path() : folder);
    std::vector<CompanionManifest> manifests;
    auto problem = [problems](const QString& text) {
        if (problems != nullptr) {
            problems->push_back(text);
        }
    };
    // Name order decides which file wins when two share an id: the first one is kept.
    const QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (!private_to_user(path)) {
            problem(tr("%1 is not private to this user and was skipped.").arg(name));
            continue;
        }
        QString error;
        CompanionManifest manifest = read_companion_manifest(path, &error);
        if (manifest.id.isEmpty()) {
            problem(error);
            continue;
        }
        if (std::any_of(manifests.begin(), manifests.end(),
                        [&](const CompanionManifest& m) { return m.id == manifest.id; })) {
            problem(tr("%1 repeats the id %2.").arg(name, manifest.id));
            continue;
        }
        manifests.push_back(std::move(manifest));
    }
    // Sorting comes after the loop so that labels have no say in which duplicate is kept.
    std::sort(manifests.begin(), manifests.end(), [](const CompanionManifest& a, const CompanionManifest& b) {
        return QString::localeAwareCompare(a.menu_label, b.menu_label) < 0;
    });
    return manifests;
}

// Two ranges overlap when each starts no later than the other ends. With the editor at 1 to 1, a
// manifest of 1 to 3, or of 1 without a maximum, passes and one starting at 2 does not.
bool companion_protocol_supported(const CompanionManifest& manifest) {
    return manifest.min_protocol <= kCompanionProtocolMax &&
           (manifest.max_protocol == 0 || manifest.max_protocol >= kCompanionProtocolMin);
}

QString companion_bundle_executable(const QString& bundle_path) {
    QString name;
    QFile plist(bundle_path + QStringLiteral("/Contents/Info.plist"));
    if (plist.open(QIODevice::ReadOnly) && plist.size() <= 1048576) {
        static const QRegularExpression key(
            QStringLiteral("<key>\\s*CFBundleExecutable\\s*</key>\\s*<string>([^<]+)</string>"));
        const QRegularExpressionMatch match = key.match(QString::fromUtf8(plist.readAll()));
        if (match.hasMatch()) {
            name = match.captured(1).trimmed();
        }
    }
    // A slash in the name could lead out of Contents/MacOS, so the bundle's base name is used
    // instead, as it is when no name was found: "Tool.app" gives "Tool".
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) {
        name = QFileInfo(bundle_path).completeBaseName();
    }
    const QFileInfo candidate(bundle_path + QStringLiteral("/Contents/MacOS/") + name);
    return candidate.isFile() ? candidate.absoluteFilePath() : QString();
}

// An absolute command is used directly, one with a slash or backslash is taken relative to the
// manifest's folder, and a bare name is searched for on PATH. "bin/tool" is thus not looked up on
// PATH. Empty when nothing fits.
QString resolve_companion_command(const CompanionManifest& manifest) {
    const QString& command = manifest.command;
    if (QDir::isAbsolutePath(command)) {
        return runnable_path(command);
    }
    if (command.contains(QLatin1Char('/')) || command.contains(QLatin1Char('\\'))) {
        return runnable_path(QFileInfo(manifest.manifest_path).absoluteDir().filePath(command));
    }
    return QStandardPaths::findExecutable(command);
}

QString companion_working_directory(const CompanionManifest& manifest) {
    const QDir folder = QFileInfo(manifest.manifest_path).absoluteDir();
    if (manifest.working_directory.isEmpty()) {
        return folder.absolutePath();
    }
    // absoluteFilePath keeps an absolute entry as it is and puts a relative one below the
    // manifest's folder. Whether the result exists is not checked.
    return QDir::cleanPath(folder.absoluteFilePath(manifest.working_directory));
}

}  // namespace velmor::ui
