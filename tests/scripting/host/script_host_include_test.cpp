/*
 * Checks how a script run by the host finds and evaluates other script files, when a user's copy
 * replaces a bundled one, and which sound files a script may play. The window tests write real
 * files, start a run with run_file or the fixture's run, turn the event loop with wait_idle and
 * only then read the result or the recorded messages. Messages pile up during one test, so the
 * checks look at the last one of a kind. Two further tests call relative_path_under and
 * build_tone_wav directly and need no window.
 */
#include "scripting/script_engine_host.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QUuid>

#include "scripting/host/script_host_fixture.h"
#include "scripting/script_host_neighbours.h"
#include "ui/shell/wav_buffers.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;
using test_support::ScopedEnv;
using Kind = ScriptEngineHost::MessageKind;

// Makes the parent folders first, since QFile::open does not create them. A failed ASSERT_TRUE
// leaves only this helper: the failure is recorded, but the calling test goes on.
void write_file(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

using ScriptInclude = HostFixture;

TEST_F(ScriptInclude, NestedRelativeNamesResolveAgainstTheIncludedFilesFolder) {
    QTemporaryDir folder;
    // Two files named b.js tell the lookups apart: 'top' would mean the nested include searched
    // beside main.js, 'lib' means it searched beside a.js.
    write_file(folder.filePath("b.js"), "var picked = 'top';\n");
    write_file(folder.filePath("lib/b.js"), "var picked = 'lib';\n");
    write_file(folder.filePath("lib/a.js"),
               "var OPTIONS = {who: 'a'};\nvar mainInA = velmor.isMainScript();\ninclude('b.js');\n");
    // The result shows that picked and mainInA reach the includer, while its own OPTIONS outlives
    // the one declared in a.js.
    write_file(folder.filePath("main.js"),
               "var OPTIONS = {who: 'main'};\ninclude('lib/a.js');\n"
               "velmor.setResult([picked, OPTIONS.who, mainInA, velmor.isMainScript()]);\n");
    ASSERT_TRUE(host.run_file(folder.filePath("main.js"), {}, false));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue(QJsonArray{"lib", "main", false, true}));
}

TEST_F(ScriptInclude, ErrorsInIncludedFilesNameThatFile) {
    QTemporaryDir folder;
    // The throw stands on the second line, a line main.js does not have, so the position
    // (bad.js:2) can only belong to the included file.
    write_file(folder.filePath("bad.js"), "var a = 1;\nthrow new Error('inner');\n");
    write_file(folder.filePath("main.js"), "include('bad.js');\n");
    EXPECT_FALSE(host.run_file(folder.filePath("main.js"), {}, false));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(texts(Kind::Error).back(), "Error: inner (bad.js:2)");

    write_file(folder.filePath("main2.js"), "try { include('missing.js'); } catch (e) { console.log(e.message); }");
    ASSERT_TRUE(host.run_file(folder.filePath("main2.js"), {}, false));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(texts(Kind::Info).back(),
              "include: could not read " + QDir::toNativeSeparators(folder.filePath("missing.js")));
}

// The application's own scripts folder next to the program, with a folder of
// this test inside; what the test made is removed again.
class BundledScripts {
public:
    BundledScripts() {
        root_ = QCoreApplication::applicationDirPath() + "/scripts";
        // Must be read before mkpath, after which the root exists in either case.
        created_root_ = !QFileInfo(root_).exists();
        sub_ = "host-test-" + QUuid::createUuid().toString(QUuid::Id128);
        QDir().mkpath(root_ + "/" + sub_);
    }
    ~BundledScripts() {
        QDir(root_ + "/" + sub_).removeRecursively();
        // rmdir removes only an empty folder, so a root that holds anything else stays.
        if (created_root_) {
            QDir().rmdir(root_);
        }
    }
    [[nodiscard]] QString path(const QString& name) const { return root_ + "/" + sub_ + "/" + name; }
    [[nodiscard]] QString relative(const QString& name) const { return sub_ + "/" + name; }

private:
    QString root_;
    QString sub_;
    bool created_root_ = false;
};

TEST_F(ScriptInclude, AUserCopyOverridesARelativeNameButNotAFullPath) {
    BundledScripts bundled;
    ASSERT_FALSE(window.bundled_scripts_directory().isEmpty());
    write_file(bundled.path("tool.js"), "var from = 'bundled';\n");
    // The user's copy lies under the same relative path as the bundled file, which is how the two
    // are matched.
    write_file(folders.user_scripts() + "/" + bundled.relative("tool.js"), "var from = 'user';\n");

    // A bundled script that names its neighbour relatively gets the user's copy.
    write_file(bundled.path("main.js"), "include('tool.js'); velmor.setResult(from);\n");
    ASSERT_TRUE(host.run_file(bundled.path("main.js"), {}, false));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue("user"));

    // A full path names exactly that file.
    const QString full = QDir::cleanPath(bundled.path("tool.js"));
    ASSERT_TRUE(run(QString("include('%1'); velmor.setResult(from);").arg(full)));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(host.result(), QJsonValue("bundled"));

    // Asked directly, the host maps the bundled full path to the user's copy, and it hands back a
    // path from outside the bundled folder unchanged.
    EXPECT_EQ(host.apply_user_script_override(full),
              QFileInfo(folders.user_scripts() + "/" + bundled.relative("tool.js")).absoluteFilePath());
    EXPECT_EQ(host.apply_user_script_override("/elsewhere/tool.js"), "/elsewhere/tool.js");
}

TEST(RelativePathUnder, Table) {
    struct Case {
        QString folder;
        QString path;
        QString expected;
    };
    const std::vector<Case> cases{
        {"/a/b", "/a/b/c/d.js", "c/d.js"}, {"/a/b", "/a/b", ""},  {"/a/b", "/a/x.js", ""},
        {"", "/a/b/c.js", ""},             {"/a/b", "", ""},       {"/a/b/", "/a/b/./c.js", "c.js"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relative_path_under(c.folder, c.path), c.expected) << c.folder.toStdString() << " "
                                                                     << c.path.toStdString();
    }
}

using ScriptSounds = HostFixture;

TEST_F(ScriptSounds, PlaySoundRefusesMissingLargeAndNonWaveFiles) {
    ScopedEnv silent("VELMOR_NO_SOUND", "1");
    QTemporaryDir folder;
    const QString large = folder.filePath("large.wav");
    // The length of 12 is needed because the literal holds zero bytes. With a proper header in
    // front, size is the only ground for refusal.
    QByteArray big("RIFF\0\0\0\0WAVE", 12);
    big.resize(11 * 1024 * 1024);
    write_file(large, big);
    write_file(folder.filePath("image.png"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    write_file(folder.filePath("tiny.wav"), QByteArray("RIFF\0\0\0\0WAVE", 12));

    const std::vector<std::pair<QString, QString>> cases{
        {folder.filePath("missing.wav"),
         "playSound: could not read " + QDir::toNativeSeparators(folder.filePath("missing.wav"))},
        {large, "playSound: " + QDir::toNativeSeparators(large) + " is larger than 10 MB"},
        {folder.filePath("image.png"),
         "playSound: " + QDir::toNativeSeparators(folder.filePath("image.png")) + " is not a .wav file"},
        {folder.filePath("tiny.wav"), "accepted"},
    };
    // The handler reads index by reference, so each run plays the file of the current case.
    std::size_t index = 0;
    on_probe = [&] { host.play_sound_file(cases[index].first); };
    for (index = 0; index < cases.size(); ++index) {
        ASSERT_TRUE(run("try { probe.trigger(); console.log('accepted'); } catch (e) { console.log(e.message); }"));
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(texts(Kind::Info).back(), cases[index].second);
    }
}

TEST(ToneWav, IsAMonoSixteenBitWaveOfTheClampedLength) {
    const QByteArray wav = build_tone_wav(440.0, 100, 0.5, ToneWave::Sine);
    ASSERT_GE(wav.size(), 44);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    // 100 ms at 44100 samples a second are 4410 samples of 2 bytes after a 44-byte header. The
    // longest tone is 4 seconds, and a negative length still gives 44 samples, about 1 ms.
    EXPECT_EQ(wav.size(), 44 + 4410 * 2);
    EXPECT_EQ(build_tone_wav(440.0, 100000, 1.0, ToneWave::Square).size(), 44 + 44100 * 4 * 2);
    EXPECT_EQ(build_tone_wav(440.0, -3, 1.0, ToneWave::Square).size(), 44 + 44 * 2);
}

}  // namespace
}  // namespace velmor::ui
