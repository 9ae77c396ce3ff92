/*
 * Checks how companion manifests are read from JSON, gathered from a folder and turned into a
 * command and a working directory. The tests write small files into temporary folders, read them
 * back and compare the fields or the error text. A manifest that was refused comes back with an
 * empty id, which is how callers tell it from a valid one.
 */
#include "ui/shell/companion_manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmor::ui {
namespace {

// Missing parent folders are made first, so a nested path such as bin/run.sh works. A failed
// assertion leaves this helper but not the calling test.
void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Starts from a valid manifest and lays the given fields over it, so a test case names just the
// field it is about. With no fields the result is valid as it stands.
QByteArray manifest_bytes(QJsonObject fields) {
    QJsonObject object{{"id", "org.example.tool"}, {"name", "Tool"}, {"command", "tool"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.value().isUndefined()) {
            object.remove(it.key());
        } else {
            object.insert(it.key(), it.value());
        }
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(CompanionManifest, ReadsTheFieldsAndRefusesBadOnes) {
    QTemporaryDir folder;
    const QString path = folder.filePath("tool.json");
    const QString bad_id = "%1 needs a reverse-DNS id, a name and a command.";
    const QString bad_protocol = "%1: minProtocol and maxProtocol must be whole numbers from 1, the minimum first.";
    struct Case {
        QJsonObject fields;
        QString error;  // empty: valid
    };
    // An id needs at least one dot, and "a." plus 127 letters makes 129 characters, which is
    // refused. A blank menuLabel is an error, whereas a missing one is fine. For the protocol
    // fields 2.5, 0, 1001 and the string "1" are refused, but minProtocol 2 without a maximum is
    // accepted.
    const Case cases[] = {
        {{}, {}},
        {{{"id", "a.b.c"}}, {}},
        {{{"id", "single"}}, bad_id},
        {{{"id", "a." + QString(127, 'x')}}, bad_id},
        {{{"name", "  "}}, bad_id},
        {{{"menuLabel", "   "}}, bad_id},
        {{{"command", ""}}, bad_id},
        {{{"args", QJsonArray{"ok", 3}}}, "%1: every args entry must be a string."},
        {{{"minProtocol", 2.5}}, bad_protocol},
        {{{"minProtocol", 0}}, bad_protocol},
        {{{"minProtocol", 1001}}, bad_protocol},
        {{{"minProtocol", "1"}}, bad_protocol},
        {{{"minProtocol", 2}, {"maxProtocol", 1}}, bad_protocol},
        {{{"minProtocol", 2}}, {}},
    };
    for (const Case& c : cases) {
        write(path, manifest_bytes(c.fields));
        QString error;
        const CompanionManifest manifest = read_companion_manifest(path, &error);
        const std::string label = QJsonDocument(c.fields).toJson(QJsonDocument::Compact).toStdString();
        if (c.error.isEmpty()) {
            EXPECT_FALSE(manifest.id.isEmpty()) << label << " " << error.toStdString();
        } else {
            EXPECT_TRUE(manifest.id.isEmpty()) << label;
            EXPECT_EQ(error, c.error.arg("tool.json")) << label;
        }
    }
    // Reading and support are separate questions: this manifest is valid, yet its minimum of 2 is
    // not supported. The name is trimmed, the menu label falls back to the trimmed name, and the
    // working directory falls back to the manifest's folder.
    write(path, manifest_bytes({{"name", "  Spaced Tool  "}, {"minProtocol", 2}}));
    const CompanionManifest spaced = read_companion_manifest(path);
    EXPECT_EQ(spaced.name, "Spaced Tool");
    EXPECT_EQ(spaced.menu_label, "Spaced Tool");
    EXPECT_FALSE(companion_protocol_supported(spaced));
    EXPECT_EQ(companion_working_directory(spaced), folder.path());
    write(path, "[1]");
    QString error;
    EXPECT_TRUE(read_companion_manifest(path, &error).id.isEmpty());
    EXPECT_EQ(error, "tool.json is not a JSON object.");
}

TEST(CompanionManifest, AManifestOf64KibIsReadAndOneByteMoreIsNot) {
    QTemporaryDir folder;
    const QString path = folder.filePath("big.json");
    QByteArray bytes = manifest_bytes({});
    // JSON ignores trailing spaces, so the padding changes the size and nothing else. The file is
    // exactly at the limit, and the next write puts it one byte over.
    bytes.append(QByteArray(kCompanionManifestMaxBytes - bytes.size(), ' '));
    write(path, bytes);
    EXPECT_FALSE(read_companion_manifest(path).id.isEmpty());
    write(path, bytes + " ");
    QString error;
    EXPECT_TRUE(read_companion_manifest(path, &error).id.isEmpty());
    EXPECT_EQ(error, "big.json could not be read.");
}

TEST(CompanionManifest, TheFolderSkipsDuplicatesAndFilesOthersMayChange) {
    QTemporaryDir folder;
    write(folder.filePath("b.json"), manifest_bytes({{"menuLabel", "Zeta"}}));
    write(folder.filePath("a.json"), manifest_bytes({{"id", "org.example.first"}, {"menuLabel", "Beta"}}));
    // Both b.json and c.json carry the default id. The first by file name keeps it, so the label
    // Alpha does not show up in the result.
    write(folder.filePath("c.json"), manifest_bytes({{"menuLabel", "Alpha"}}));
    write(folder.filePath("d.json"), "not json");
    write(folder.filePath("e.json"), manifest_bytes({{"id", "org.example.open"}}));
    // chmod sets the mode whatever the umask is. The link below is refused as a link, although the
    // a.json it points to is accepted.
    ASSERT_EQ(chmod(QFile::encodeName(folder.filePath("e.json")).constData(), 0666), 0);
    ASSERT_EQ(symlink(QFile::encodeName(folder.filePath("a.json")).constData(),
                      QFile::encodeName(folder.filePath("f.json")).constData()),
              0);
    write(folder.filePath("notes.txt"), "ignored");
    QStringList problems;
    const std::vector<CompanionManifest> manifests = load_companion_manifests(&problems, folder.path());
    ASSERT_EQ(manifests.size(), 2u);
    EXPECT_EQ(manifests[0].menu_label, "Beta");
    EXPECT_EQ(manifests[1].menu_label, "Zeta");
    EXPECT_EQ(problems, (QStringList{"c.json repeats the id org.example.tool.", "d.json is not a JSON object.",
                                     "e.json is not private to this user and was skipped.",
                                     "f.json is not private to this user and was skipped."}));
    QTemporaryDir empty;
    QStringList none;
    // A folder that does not exist counts as having no companions, not as a problem to report.
    EXPECT_TRUE(load_companion_manifests(&none, empty.filePath("missing")).empty());
    EXPECT_TRUE(none.isEmpty());
}

TEST(CompanionManifest, CommandsResolveBesideTheManifestOrOnThePath) {
    QTemporaryDir folder;
    const QString path = folder.filePath("tool.json");
    write(folder.filePath("bin/run.sh"), "#!/bin/sh\n");
    write(folder.filePath("apps/Sketch.app/Contents/Info.plist"),
          "<plist><dict><key>CFBundleExecutable</key>\n<string> Drawer </string></dict></plist>");
    write(folder.filePath("apps/Sketch.app/Contents/MacOS/Drawer"), "x");
    CompanionManifest manifest;
    // The manifest file itself is not written in this test; its path just supplies the folder that
    // relative commands start from.
    manifest.manifest_path = path;
    manifest.command = "bin/run.sh";
    EXPECT_EQ(resolve_companion_command(manifest), folder.filePath("bin/run.sh"));
    // A bundle resolves to the program named in its Info.plist. The name " Drawer " is trimmed,
    // which gives Contents/MacOS/Drawer.
    manifest.command = "apps/Sketch.app";
    EXPECT_EQ(resolve_companion_command(manifest), folder.filePath("apps/Sketch.app/Contents/MacOS/Drawer"));
    // A bare name is searched for on the PATH. Where sh lives differs between systems, so the test
    // asks just for some result.
    manifest.command = "sh";
    EXPECT_FALSE(resolve_companion_command(manifest).isEmpty());
    manifest.command = folder.filePath("missing");
    EXPECT_TRUE(resolve_companion_command(manifest).isEmpty());
    manifest.working_directory = "bin/../apps";
    EXPECT_EQ(companion_working_directory(manifest), folder.filePath("apps"));
}

}  // namespace
}  // namespace velmor::ui
