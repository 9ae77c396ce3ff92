// velmor.brushes and stroke batches as an agent meets them through
// velmor-mcp: brush descriptions resolved against the built-in presets, presets
// saved as files beside the brush tip folder and read back, the writers'
// lock shared with other processes, previews, and the limits a batch is
// checked against before anything is painted.

#include "support/qt_print.h"

#include "formats/presets/abr_builder.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryDir>

#include <vector>

#include <sys/stat.h>

namespace {

using velmor::test::Connector;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;

// Gives each test its own settings folder and its own connector. The order of the members matters:
// presets and connector are built from root, so root comes first, and destruction in reverse order
// ends the connector before the folder is removed.
struct SavedBrushes : testing::Test {
    QTemporaryDir root;
    // The path at which the tests expect saved presets. It need not exist when a test starts, so a
    // test that puts files there before any save has to create it.
    QString presets = root.path() + "/Tolvane/Velmor/brush-presets";
    Connector connector{{}, {{"VELMOR_SETTINGS_DIR", root.path()}}};
    // The id of the next request, shared by run() and by tests that call connector.tool()
    // directly, so that no id is used twice on one connector.
    int next_id = 1;

    void SetUp() override {
        ASSERT_TRUE(connector.started());
        connector.initialize();
    }
    QJsonValue run(const QString& code) { return script_result(connector, next_id++, code); }
    // The message of the error the expression throws, or "ok".
    QString error_of(const QString& expression) {
        // The text is placed as statements inside the try block, so it may hold several, such as a
        // var line followed by a call. A result of "ok" means that nothing was thrown; the value
        // of the expression itself is dropped.
        return run(QString("try { %1; velmor.setResult('ok'); } catch (e) { velmor.setResult(e.message); }")
                       .arg(expression))
            .toString();
    }
};

TEST_F(SavedBrushes, ResolveGivesTheDefaultsAndThePresets) {
    const QJsonObject plain = run("velmor.setResult(velmor.brushes.resolve());").toObject();
    const QJsonObject settings = plain.value("settings").toObject();
    EXPECT_EQ(settings.value("tool"), "brush");
    EXPECT_EQ(settings.value("size"), 1);
    EXPECT_EQ(settings.value("opacity"), 100);
    EXPECT_EQ(settings.value("flow"), 100);
    EXPECT_EQ(settings.value("softness"), 0);
    EXPECT_EQ(settings.value("roundness"), 100);
    EXPECT_EQ(settings.value("color"), "#ff000000");
    EXPECT_EQ(settings.value("backgroundColor"), "#ffffffff");
    EXPECT_EQ(settings.value("angle"), 0);
    EXPECT_EQ(settings.value("airbrush"), false);
    EXPECT_EQ(settings.value("seed"), 0);
    EXPECT_EQ(settings.value("mode"), "normal");
    EXPECT_EQ(settings.value("pen").toObject().value("sizeMinimum"), 20);
    EXPECT_EQ(settings.value("smoothing").toObject().value("catchUp"), true);
    // Settings that do not apply are left out and not sent as null, so the test asks whether the
    // key is there and does not compare values.
    for (const char* absent : {"tipId", "presetId", "spacing", "mixer"}) {
        EXPECT_FALSE(settings.contains(absent)) << absent;
    }
    // The whole object is compared, so a capability that is added or lost fails the test as surely
    // as a changed one.
    EXPECT_EQ(plain.value("capabilities").toObject(),
              (QJsonObject{{"dynamics", true}, {"airbrush", true}, {"mixer", false}, {"timingRequired", false}}));

    const QJsonObject round = run("velmor.setResult(velmor.brushes.resolve({presetId: 'round'}));").toObject();
    // 'round' is accepted as another name for a preset, but the resolved settings carry the listed
    // id, hard_round.
    EXPECT_EQ(round.value("settings").toObject().value("presetId"), "hard_round");
    EXPECT_EQ(round.value("settings").toObject().value("size"), 25);
    const QJsonObject square = run("velmor.setResult(velmor.brushes.resolve({presetId: 'square'}));").toObject();
    EXPECT_EQ(square.value("settings").toObject().value("tipId"), "builtin.square");
    const QJsonObject eraser = run("velmor.setResult(velmor.brushes.resolve({tool: 'eraser'}));").toObject();
    EXPECT_EQ(eraser.value("capabilities").toObject(),
              (QJsonObject{{"dynamics", false}, {"airbrush", false}, {"mixer", false}, {"timingRequired", false}}));
    EXPECT_FALSE(eraser.value("settings").toObject().contains("dynamics"));
    const QJsonObject airbrush = run("velmor.setResult(velmor.brushes.resolve({presetId: 'airbrush'}));").toObject();
    // This flag tells a caller that points need timeMs. The stroke batch test below shows the
    // refusal when an airbrush stroke comes without it.
    EXPECT_EQ(airbrush.value("capabilities").toObject().value("timingRequired"), true);
}

TEST_F(SavedBrushes, DescriptionErrorsNameTheOffendingKey) {
    // The description is script text passed to resolve(). The message is what follows the common
    // "Invalid brush argument: " prefix, or "ok" when the description has to be accepted.
    struct Case {
        const char* description;
        const char* message;
    };
    // Several cases come in pairs that mark a limit. Seed 4294967295 passes and 4294967296 does
    // not. Values are not converted: 12.5 and '12' are both refused as a size. Conflicts may come
    // from the preset: ink brings an opacity of its own that the mixer refuses, and opacity: 100
    // in the description overrides it. In the same way airbrush: false lets the eraser use the
    // airbrush preset. A key given both at the top level and inside dynamics is refused even
    // though each place is valid alone.
    const std::vector<Case> cases{
        {"null", "object"},
        {"{foo: 1}", "foo"},
        {"{size: 0}", "size"},
        {"{size: 1025}", "size"},
        {"{size: 12.5}", "size"},
        {"{size: '12'}", "size"},
        {"{tool: 'Brush'}", "tool"},
        {"{seed: 4294967296}", "seed"},
        {"{seed: -1}", "seed"},
        {"{tool: 'mixer', presetId: 'ink'}", "opacity: Mixer uses Flow"},
        {"{tool: 'eraser', presetId: 'airbrush'}", "airbrush: brush only"},
        {"{tool: 'eraser', mode: 'multiply'}", "mode: brush only"},
        {"{mixer: {wet: 10}}", "mixer: mixer tool only"},
        {"{tool: 'mixer', mixer: {dry: 1}}", "dry"},
        {"{sizeJitter: 0.5, dynamics: {sizeJitter: 0.4}}", "sizeJitter"},
        {"{tool: 'eraser', dynamics: {count: 2}}", "dynamics: brush only"},
        {"{dynamics: {count: 17}}", "count"},
        {"{dynamics: {sizeFadeSteps: 0}}", "sizeFadeSteps"},
        {"{dynamics: {angleControl: 'global'}}", "angleControl"},
        {"{dynamics: {textureStyle: 'off'}}", "textureStyle"},
        {"{presetId: 'nothing'}", "presetId"},
        {"{tipId: 'nothing'}", "tipId"},
        {"{size: NaN}", "size"},
        {"{angle: -180, seed: 4294967295, dynamics: {purity: -1, sizeControl: 'global'}}", "ok"},
        {"{tool: 'mixer', presetId: 'ink', opacity: 100}", "ok"},
        {"{tool: 'eraser', presetId: 'airbrush', airbrush: false}", "ok"},
        {"{tool: 'eraser', sizeJitter: 0.5, dynamics: {}}", "ok"},
        {"{mixer: {}, angle: 360}", "ok"},
    };
    for (const Case& c : cases) {
        const QString expected =
            QString(c.message) == "ok" ? QString("ok") : QString("Invalid brush argument: %1").arg(c.message);
        EXPECT_EQ(error_of(QString("velmor.brushes.resolve(%1)").arg(c.description)), expected) << c.description;
    }
    EXPECT_EQ(error_of("velmor.brushes.getTip('nothing')"), "Invalid brush argument: tipId");
    // No document has been opened on this connector, which is what makes getCurrent() fail here. A
    // document created earlier in this test would change the result.
    EXPECT_EQ(error_of("velmor.brushes.getCurrent()"), "Invalid brush argument: active document");
    EXPECT_EQ(error_of("velmor.brushes.renderPreview('" + root.path() + "/p.png', undefined, {width: 31})"),
              "Invalid brush argument: width");
    EXPECT_EQ(error_of("velmor.brushes.renderPreview('" + root.path() +
                       "/p.png', undefined, "
                       "{backgroundColor: 'nope'})"),
              "Invalid brush argument: backgroundColor");
    // The file x.abr is never created, yet the message names the unknown option: options are
    // checked before the file matters.
    EXPECT_EQ(error_of("velmor.brushes.importAbr('" + root.path() + "/x.abr', {a: 1})"), "Invalid brush argument: a");
}

TEST_F(SavedBrushes, PresetsAreFilesBesideTheTipFolder) {
    const QJsonArray builtin = run("velmor.setResult(velmor.brushes.listPresets());").toArray();
    QStringList ids;
    for (const QJsonValue& preset : builtin) {
        ids << preset.toObject().value("id").toString();
    }
    // The order is part of the check. Later tests rely on the six built-in presets coming first in
    // the list.
    EXPECT_EQ(ids, (QStringList{"soft_round", "hard_round", "square", "pencil", "ink", "airbrush"}));
    EXPECT_EQ(builtin[0].toObject().value("source"), "builtin");

    // The name has spaces around it to show that it is trimmed. The colour and the seed are given
    // so that the stored file can be checked for leaving them out.
    const QJsonObject saved = run("velmor.setResult(velmor.brushes.savePreset('  Wet ink ', "
                                  "{presetId: 'ink', color: '#ff0000', seed: 7}, {folder: 'Inks'}));")
                                  .toObject();
    const QString id = saved.value("id").toString();
    // An assertion that stops the test, because the id names the file opened below and is pasted
    // into the scripts that follow.
    ASSERT_EQ(id.size(), 36) << show(saved);
    EXPECT_EQ(saved.value("name"), "Wet ink");
    EXPECT_EQ(saved.value("folder"), "Inks");
    // The saved preset refers to itself: presetId is the new id and no longer 'ink', the preset it
    // was made from.
    EXPECT_EQ(saved.value("settings").toObject().value("presetId"), id);

    QFile file(presets + "/" + id + ".json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value("version"), 1);
    EXPECT_EQ(stored.value("source"), "user");
    EXPECT_EQ(stored.value("includeColors"), false);
    const QJsonObject settings = stored.value("settings").toObject();
    // The colours stay out because includeColors is false. The seed and presetId are absent
    // although the saved description named both.
    for (const char* absent : {"color", "backgroundColor", "seed", "tipId", "presetId"}) {
        EXPECT_FALSE(settings.contains(absent)) << absent;
    }
    // The description gave no opacity. The value was taken over from the ink preset, so the file
    // holds resolved settings and not just the keys the caller wrote.
    EXPECT_EQ(settings.value("opacity"), 92);

    EXPECT_EQ(run("velmor.setResult(velmor.brushes.listPresets().length);"), 7);
    // Passes a new size and nothing else, to show that what is not named in an update survives it.
    const QJsonObject updated =
        run(QString("velmor.setResult(velmor.brushes.updatePreset('%1', {size: 40}));").arg(id)).toObject();
    EXPECT_EQ(updated.value("name"), "Wet ink") << "update keeps the name, colours flag and folder";
    EXPECT_EQ(updated.value("folder"), "Inks");
    const QJsonObject copy =
        run(QString("velmor.setResult(velmor.brushes.duplicatePreset('%1', 'Copy'));").arg(id)).toObject();
    EXPECT_NE(copy.value("id"), id);
    // The size of 40 comes from the update just made, so the duplicate is taken from the current
    // preset and not from its first version.
    EXPECT_EQ(copy.value("settings").toObject().value("size"), 40);
    // The preset was saved with '#ff0000', but that colour was not stored, so resolving it gives
    // the default black.
    EXPECT_EQ(run(QString("velmor.setResult(velmor.brushes.resolve({presetId: '%1'}).settings.color);").arg(id)),
              "#ff000000")
        << "a preset saved without colours keeps the start colours";

    EXPECT_EQ(error_of("velmor.brushes.removePreset('airbrush')"), "Invalid brush argument: preset is read-only");
    EXPECT_EQ(error_of("velmor.brushes.updatePreset('soft_round', {})"), "Invalid brush argument: preset is read-only");
    EXPECT_EQ(error_of("velmor.brushes.savePreset('   ', {})"), "Invalid brush argument: name");
    EXPECT_EQ(run(QString("velmor.setResult(velmor.brushes.removePreset('%1'));").arg(id)), true);
    EXPECT_FALSE(QFileInfo::exists(file.fileName()));
    // Six built-in presets, the saved one and its copy made eight; removing the saved one leaves
    // seven, and the copy does not depend on it.
    EXPECT_EQ(run("velmor.setResult(velmor.brushes.listPresets().length);"), 7);
}

// Another program rewrites a saved preset in place, its size and
// modification time kept, between two calls: the next state and listing
// show the new file, however soon after the last look it comes.
TEST_F(SavedBrushes, APresetRewrittenByAnotherProgramShowsAtTheNextCall) {
    const QString id =
        run("velmor.setResult(velmor.brushes.savePreset('Aaaa', {presetId: 'ink'}).id);").toString();
    ASSERT_EQ(id.size(), 36);
    // Asks for the state anew at each call, so two calls in a row show whether the revision moves
    // when no file has changed.
    const auto revision = [this] {
        return structured(connector.tool(next_id++, "get_state")).value("brushLibraryRevision").toString();
    };
    const QString before = revision();
    EXPECT_EQ(revision(), before) << "unchanged files keep the revision";
    const QString path = presets + "/" + id + ".json";
    const QDateTime time = QFileInfo(path).lastModified();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // The replacement below has the same length as the name it replaces, so the file keeps its
    // size. Were the quoted name not found, replace() would change nothing and the test would
    // prove nothing.
    ASSERT_TRUE(bytes.contains("\"Aaaa\""));
    bytes.replace("\"Aaaa\"", "\"Bbbb\"");
    // ReadWrite does not truncate, so the bytes are overwritten in the same file. Opening with
    // WriteOnly would empty it first, and replacing it by a rename would give a different file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(bytes), bytes.size());
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_NE(revision(), before);
    EXPECT_EQ(run(QString("velmor.setResult(velmor.brushes.getPreset('%1').name);").arg(id)), "Bbbb");
}

TEST_F(SavedBrushes, TheWritersLockIsTriedOnceAndMalformedFilesAreSkipped) {
    // No preset has been saved yet, and a lock file cannot be created in a folder that does not
    // exist.
    ASSERT_TRUE(QDir().mkpath(presets));
    // The test process plays the other program: it holds the lock file while the connector tries
    // to save. The refused save must leave no JSON file behind, and the same kind of save succeeds
    // once the lock is released.
    QLockFile other(presets + "/write.lock");
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_EQ(error_of("velmor.brushes.savePreset('Busy', {})"), "Invalid brush argument: preset library busy");
    EXPECT_EQ(QDir(presets).entryList({"*.json"}).size(), 0);
    other.unlock();
    const QString free_id = run("velmor.setResult(velmor.brushes.savePreset('Free', {}).id);").toString();

    // Writes a file straight into the preset folder, past the writers' lock, as a foreign program
    // might. The file is closed when the lambda returns, so its bytes are on hand for the next
    // request.
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile file(presets + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // a.json is the one file here that can be listed. The others each break one rule: b has an id
    // that differs from its file name, c has another version number, d has the version as a
    // string, e has no settings, and f is not JSON. None of them may hide the good files or make
    // the listing fail.
    put("a.json", R"({"version": 1, "id": "a", "name": "A", "settings": {"size": 9}})");
    put("b.json", R"({"version": 1, "id": "other", "name": "B", "settings": {}})");
    put("c.json", R"({"version": 2, "id": "c", "name": "C", "settings": {}})");
    put("d.json", R"({"version": "1", "id": "d", "name": "D", "settings": {}})");
    put("e.json", R"({"version": 1, "id": "e", "name": "E"})");
    put("f.json", "not json");
    const QJsonArray listed = run("velmor.setResult(velmor.brushes.listPresets());").toArray();
    QStringList names;
    for (const QJsonValue& preset : listed) {
        names << preset.toObject().value("name").toString();
    }
    // In file-name order.
    EXPECT_EQ(names.mid(6), free_id < "a" ? (QStringList{"Free", "A"}) : (QStringList{"A", "Free"}));
    EXPECT_EQ(run("velmor.setResult(velmor.brushes.resolve({presetId: 'a'}).settings.size);"), 9);
}

TEST_F(SavedBrushes, PreviewsAndTipsAreWrittenAndPinned) {
    const QString preview = root.path() + "/preview.png";
    const QJsonObject written =
        run("velmor.setResult(velmor.brushes.renderPreview('" + preview + "', {size: 12, color: '#102030'}));")
            .toObject();
    // No width or height was passed, so this also fixes the default preview size.
    EXPECT_EQ(written, (QJsonObject{{"path", preview}, {"width", 320}, {"height", 160}}));
    const QImage image(preview);
    ASSERT_EQ(image.size(), QSize(320, 160));
    // A corner pixel shows the default background and the centre pixel the brush colour, so a
    // blank image or one filled all over would fail.
    EXPECT_EQ(image.pixelColor(0, 0).name(), "#e8ded0");
    EXPECT_EQ(image.pixelColor(160, 80).name(), "#102030") << "the stroke crosses the middle";

    // The data has one coverage byte per pixel, row by row: 2 x 2 needs four bytes. The 'Short'
    // case below gives three and is refused.
    const QJsonObject tip = run("var d = new Uint8Array([0, 255, 255, 0]);"
                                "velmor.setResult(velmor.brushes.createTip('Dots', {width: 2, height: 2, data: d},"
                                " {spacing: 0.5, folder: 'Mine'}));")
                                .toObject();
    EXPECT_EQ(tip.value("source"), "library") << show(tip);
    EXPECT_EQ(tip.value("width"), 2);
    EXPECT_EQ(tip.value("folder"), "Mine");
    EXPECT_EQ(error_of("velmor.brushes.createTip('Short', {width: 2, height: 2, data: new ArrayBuffer(3)})"),
              "Invalid brush argument: coverage data length");
    // The rectangle starts at -10 and is 20 wide, so it ends at 10. Cut to the document it covers
    // 0 to 10 in both directions, which makes the tip 10 x 10. The layer is filled first so that
    // the area has something in it to take.
    const QJsonObject corner = run("var c = app.newDocument(40, 30); c.getLayer(c.layers[0].id).fill('#000000');"
                                   "velmor.setResult(velmor.brushes.createTip('Corner', {documentId: c.id,"
                                   " rect: {x: -10, y: -10, width: 20, height: 20}}));")
                                   .toObject();
    EXPECT_EQ(corner.value("width"), 10) << show(corner);
    EXPECT_EQ(corner.value("height"), 10);
    // The document from the last script is still active and is 40 x 30, so a rectangle at 500, 500
    // misses it entirely. What is left is empty and falls below the lower limit of 1.
    EXPECT_EQ(error_of("velmor.brushes.createTip('Away', {documentId: app.activeDocument.id,"
                       " rect: {x: 500, y: 500, width: 5, height: 5}})"),
              "Invalid brush argument: tip dimensions (1..4096)");
    // Document ids are not converted: the same id passed as a number is refused.
    EXPECT_EQ(error_of("velmor.brushes.createTip('Number', {documentId: Number(app.activeDocument.id)})"),
              "Invalid brush argument: documentId");
    const QString tip_id = tip.value("id").toString();
    // Activating a library tip pins it for the session. The current brush then names a "snapshot:"
    // id and no longer the library id. Asking twice must give the same id, so reading the brush
    // does not make a new snapshot, and getTip() has to find the tip under that id.
    const QJsonObject pinned = run("var d = app.newDocument(32, 32);"
                                   "velmor.brushes.activate({tipId: '" +
                                   tip_id +
                                   "', size: 8});"
                                   "var a = velmor.brushes.getCurrent(); var b = velmor.brushes.getCurrent();"
                                   "velmor.setResult({a: a.tipId, b: b.tipId, info: velmor.brushes.getTip(a.tipId)});")
                                   .toObject();
    EXPECT_TRUE(pinned.value("a").toString().startsWith("snapshot:")) << show(pinned);
    EXPECT_EQ(pinned.value("a"), pinned.value("b"));
    EXPECT_EQ(pinned.value("info").toObject().value("source"), "session");
    EXPECT_EQ(pinned.value("info").toObject().value("name"), "Working brush");
}

// A preview replaces only a regular file, through a link kept as it is and
// with the file's permissions; it refuses a FIFO, a device behind a link and
// a path holding a NUL, and leaves each of them as it was.
TEST_F(SavedBrushes, PreviewsReplaceOnlyRegularFilesAndNoPathCutAtANul) {
    const QString folder = root.path() + "/previews";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString fifo = folder + "/fifo.png";
    // Opening a FIFO for writing waits until someone reads from it, and nobody does here. A
    // preview that simply opened the path could therefore hang the request, where a refusal
    // returns at once.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = folder + "/device.png";
    ASSERT_TRUE(QFile::link("/dev/null", device));
    const QString target = folder + "/target.png";
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // Group may read and others may not. The mix is chosen so that a newly made file with common
    // default permissions, which let others read, would differ from it.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup));
    const QString link = folder + "/link.png";
    ASSERT_TRUE(QFile::link(target, link));

    // What follows the prefix depends on why the path was refused, so just the start of the
    // message is compared.
    for (const QString& refused : {fifo, device}) {
        EXPECT_TRUE(error_of("velmor.brushes.renderPreview('" + refused + "')")
                        .startsWith("Invalid brush argument: preview write: "))
            << refused.toStdString();
    }
    EXPECT_EQ(QFileInfo(fifo).isFile(), false);
    EXPECT_EQ(QFileInfo(device).symLinkTarget(), "/dev/null");

    // The write goes through the link: the link has to remain a link, and the target has to change
    // from the text "old" to a readable image.
    EXPECT_EQ(error_of("velmor.brushes.renderPreview('" + link + "')"), "ok");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QImage(target).size(), QSize(320, 160));
    // The mask leaves out the owner's bits and keeps those of group and others, where a replaced
    // file would show its new permissions.
    EXPECT_EQ(QFileInfo(target).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                  QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::ReadGroup);

    // The system would cut each of these at the NUL and use another file.
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"velmor.brushes.renderPreview(dir + '/cut' + nul + '.png')", "path holds a NUL character"},
        {"velmor.brushes.importAbr(dir + '/cut' + nul + '.abr')", "path holds a NUL character"},
        {"velmor.brushes.createTip('Cut', dir + '/cut' + nul + '.png')", "path holds a NUL character"},
        {"velmor.brushes.getPreset('cut' + nul + 'x')", "presetId holds a NUL character"},
        {"velmor.brushes.removePreset('cut' + nul + 'x')", "presetId holds a NUL character"},
        {"velmor.brushes.updatePreset('cut' + nul + 'x', {})", "presetId holds a NUL character"},
        {"velmor.brushes.duplicatePreset('cut' + nul + 'x', 'Copy')", "presetId holds a NUL character"},
        {"velmor.brushes.getTip('cut' + nul + 'x')", "tipId holds a NUL character"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of(QString("var dir = '%1', nul = String.fromCharCode(0); %2").arg(folder, c.call)),
                  QString("Invalid brush argument: ") + c.message)
            << c.call;
    }
    // QDir::System is needed for the FIFO and the device link to be listed at all. The exact list
    // also shows that none of the calls above created a file named "cut", and that no refused or
    // successful preview left an extra file behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"device.png", "fifo.png", "link.png", "target.png"}));
}

TEST_F(SavedBrushes, AbrFilesAddTipsUnderTheTipFoldersLock) {
    using velmor::psd::testing::abr_block_sample;
    using velmor::psd::testing::abr_old_file;
    using velmor::psd::testing::AbrOldEntry;
    // Returns the full path of the file it wrote. It uses EXPECT_TRUE because ASSERT_TRUE returns
    // without a value and would not compile in a lambda that returns one. The file is closed on
    // the way out, before the connector opens it.
    const auto write = [&](const QString& name, const std::vector<std::uint8_t>& bytes) {
        QFile file(root.path() + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return file.fileName();
    };
    // Two brushes go into the file: a sampled one named "Wet" with image data, and a computed one
    // that has none. The import is therefore expected to give one id and one warning.
    const QString inks = write(
        "inks.abr",
        abr_old_file(2, {AbrOldEntry{2, abr_block_sample(5, 4, 1, 1, 3, 2), 50, "Wet"}, AbrOldEntry{1, {}, 25, {}}}));
    // The ids known before the import, joined into one string, so that the imported id can be
    // shown to be new and not an existing tip returned again.
    const QString before = run("velmor.setResult(velmor.brushes.listTips().map(t => t.id).join(','));").toString();
    const QJsonObject imported = run("velmor.setResult(velmor.brushes.importAbr('" + inks + "'));").toObject();
    const QJsonArray ids = imported.value("ids").toArray();
    ASSERT_EQ(ids.size(), 1) << show(imported);
    EXPECT_FALSE(before.contains(ids[0].toString()));
    EXPECT_EQ(imported.value("warnings").toArray().size(), 1) << "the computed brush is skipped with a note";
    EXPECT_TRUE(
        error_of("velmor.brushes.importAbr('" + root.path() + "/missing.abr')").startsWith("Invalid brush argument: "));

    const QString tips = root.path() + "/Tolvane/Velmor/brushes";
    // This lock belongs to the tip folder and is separate from write.lock, which guards the
    // presets. The test does not create the folder itself, so it relies on the folder being there
    // after the import above.
    QLockFile other(tips + "/automation.lock");
    ASSERT_TRUE(other.tryLock(0));
    EXPECT_EQ(error_of("velmor.brushes.importAbr('" + inks + "')"), "Invalid brush argument: brush library busy");
    EXPECT_EQ(error_of("velmor.brushes.createTip('Busy', {width: 1, height: 1, data: new ArrayBuffer(1)})"),
              "Invalid brush argument: brush library busy");
}

TEST_F(SavedBrushes, StrokeBatchesAreCheckedBeforeAnythingIsPainted) {
    // The document stays open, and the later calls reach the layer through
    // activeDocument.activeLayer. It is filled with white so that a pixel value of 255 means that
    // nothing was painted there.
    run("var d = app.newDocument(64, 64); var l = d.addLayer('Ink'); l.fill('#ffffff');");
    const auto draw = [&](const QString& strokes) {
        return error_of("app.activeDocument.activeLayer.drawStrokes(" + strokes + ")");
    };
    const QString dot = "{x: 10, y: 10}";
    // One stroke whose two points lie an hour apart: 3600000 ms. It is tiny as text but long as a
    // timeline, which lets a few strokes reach the limit on ticks.
    const QString hour =
        "{presetId: 'airbrush', size: 2, points: [{x: 5, y: 5, timeMs: 0}, "
        "{x: 6, y: 6, timeMs: 3600000}]}";
    // Builds the text of a script array holding the item count times, with the brackets included.
    // A count of 1 gives a batch of one stroke.
    const auto repeat = [](const QString& item, int count) {
        QStringList items;
        for (int i = 0; i < count; ++i) {
            items << item;
        }
        return "[" + items.join(",") + "]";
    };
    struct Case {
        QString strokes;
        const char* message;
    };
    // A timeline has to start at 0, so a single point at 5 fails on order just as 0, 10, 9 does.
    // Giving timeMs on some points and not on others is a separate error, as is xTilt without
    // yTilt. Thirteen hour-long strokes fit and fourteen do not, so one of them counts for more
    // than 71428 ticks and at most 76923. In the last case chopped(1) removes the closing bracket
    // so that one more stroke can be added to the array.
    const std::vector<Case> cases{
        {"[]", "strokes.length (1..1000)"},
        {repeat("{points: [" + dot + "]}", 1001), "strokes.length (1..1000)"},
        {"[{points: []}]", "points.length (1..100000 total)"},
        {"[{presetId: 'airbrush', points: [" + dot + "]}]", "airbrush requires timeMs"},
        {"[{points: [{x: 1, y: 1, timeMs: 5}]}]", "timeMs order"},
        {"[{points: [{x: 1, y: 1, timeMs: 0}, {x: 1, y: 1, timeMs: 10}, {x: 1, y: 1, timeMs: 9}]}]", "timeMs order"},
        {"[{points: [{x: 1, y: 1}, {x: 1, y: 1, timeMs: 10}]}]", "timeMs: complete timeline required"},
        {"[{points: [{x: 1, y: 1, xTilt: 3}]}]", "xTilt/yTilt"},
        {"[{points: [{x: 1, y: 1, pressure: 1.5}]}]", "pressure"},
        {"[{points: [{x: 1, y: 1, z: 1}]}]", "z"},
        {"[{points: [{x: 1}]}]", "x/y"},
        {"[{size: 0, points: [" + dot + "]}]", "size"},
        {repeat(hour, 14), "timeline exceeds 1000000 ticks per batch"},
        // Thirteen hour-long strokes pass the timeline check: the batch then
        // fails on its fourteenth stroke's own key, so nothing is painted.
        {repeat(hour, 13).chopped(1) + ", {foo: 1, points: [" + dot + "]}]", "foo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw(c.strokes), QString("Invalid stroke argument: %1").arg(c.message)) << c.message;
    }
    EXPECT_EQ(
        draw(repeat("{points: [{x: 0, y: 0, timeMs: 0}, {x: 1, y: 1, timeMs: 10}, {x: 2, y: 2, timeMs: 10}]}", 1)),
        "ok");
    // A refused batch paints nothing, not even its valid first stroke.
    const QString pixel =
        "velmor.setResult(new Uint8Array(app.activeDocument.activeLayer.getPixels().data)[(40 * 64 "
        "+ 40) * 4]);";
    EXPECT_EQ(run(pixel), 255);
    // The first stroke is valid and covers the pixel being watched; the second fails on its size.
    // If strokes were painted as they were checked, the pixel would already be black.
    EXPECT_EQ(draw("[{size: 9, color: '#000000', points: [{x: 40, y: 40}]}, {size: 0, points: [" + dot + "]}]"),
              "Invalid stroke argument: size");
    EXPECT_EQ(run(pixel), 255);
    // The same first stroke, now alone, does turn the pixel black. This shows that the unchanged
    // 255 above came from the refusal and not from a stroke that misses the pixel.
    EXPECT_EQ(draw("[{size: 9, color: '#000000', points: [{x: 40, y: 40}]}]"), "ok");
    EXPECT_EQ(run(pixel), 0);
}

}  // namespace
