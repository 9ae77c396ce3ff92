// GEGL filters run by an agent through velmor-mcp write nothing outside the
// companion's own temporary folder, which goes with the companion: the
// program's working and temporary folders are as they were (but for that
// one folder while the companion serves the session), and its data folder
// holds nothing of GEGL's, after a blur and at the session's end, and after
// a blur that runs out of memory under an address-space cap, whose message
// names the cause; the next call answers.

#include "support/qt_print.h"

#include "mcp/connector_process.h"
#include "support/address_space_cap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonObject>
#include <QStringList>

#include <sys/resource.h>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// The entries of the folder, hidden ones too, by path; with those below its folders when `deep`.
QStringList entries_of(const QString& folder, bool deep) {
    QStringList names;
    const QDir root(folder);
    for (const QFileInfo& entry : root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                     QDir::NoDotAndDotDot)) {
        names.push_back(entry.fileName());
        if (deep && entry.isDir() && !entry.isSymLink()) {
            for (const QString& inner : entries_of(entry.filePath(), true)) {
                names.push_back(entry.fileName() + "/" + inner);
            }
        }
    }
    names.sort();
    return names;
}

// The working folder, whole, and the temporary folder, where the editor's
// own settings folder changes as it works but the companion's folders are
// made beside it.
struct Folders {
    QStringList work;
    QStringList temporary;
    explicit Folders(const Connector& connector)
        : work(entries_of(connector.home().work(), true)), temporary(entries_of(connector.home().temporary(), false)) {}
};

// The result of a script that blurs a new w x h layer filled with red, or what it threw.
QString blur(Connector& connector, int id, int width, int height) {
    const QJsonObject reply = connector.tool(
        id, "execute_script",
        {{"code", QStringLiteral("var d = app.newDocument(%1, %2); var l = d.addLayer('L'); l.fill('#ff0000');"
                                 "try { l.applyFilter('gegl.gaussian-blur', {'std-dev-x': 40, 'std-dev-y': 40});"
                                 "  velmor.setResult('blurred'); } catch (e) { velmor.setResult(e.message); }")
                      .arg(width)
                      .arg(height)}},
        120000);
    return structured(reply).value("result").toString();
}

void expect_folders_kept(const Connector& connector, const Folders& before) {
    const Folders after(connector);
    EXPECT_EQ(after.work, before.work);
    EXPECT_EQ(after.temporary, before.temporary);
    EXPECT_FALSE(QDir(connector.home().work()).exists("RAM"));
    // The editor names GEGL's module folder, so GEGL makes no plug-in folder of the user's.
    EXPECT_FALSE(QDir(connector.home().path()).exists("data/gegl-0.4"));
    EXPECT_FALSE(QDir(connector.home().path()).exists(".local"));
}

TEST(McpGeglRunFolders, ABlurLeavesTheProgramsFoldersAsTheyWere) {
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const Folders before(connector);
    EXPECT_EQ(blur(connector, 1, 64, 48), "blurred");
    EXPECT_EQ(blur(connector, 2, 64, 48), "blurred");
    // The serving companion's own folder is the one addition, and only one.
    Folders serving(connector);
    const qsizetype companions = serving.temporary.removeIf(
        [](const QString& name) { return name.startsWith("velmor-gegl-"); });
    EXPECT_EQ(companions, 1);
    EXPECT_EQ(serving.work, before.work);
    EXPECT_EQ(serving.temporary, before.temporary);
    // At the end the companion's folder goes with it, as the program's own does.
    EXPECT_EQ(connector.finish(), 0);
    QStringList left = before.temporary;
    left.removeIf([](const QString& name) { return name.startsWith("velmor-mcp-"); });
    const Folders after(connector);
    EXPECT_EQ(after.work, before.work);
    EXPECT_EQ(after.temporary, left);
    EXPECT_FALSE(QDir(connector.home().path()).exists("data/gegl-0.4"));
    EXPECT_FALSE(QDir(connector.home().path()).exists(".local"));
}

// 6000 x 6000 pixels are 144 MB to the editor, and more than 1.1 GB of
// floating-point copies to GEGL: the companion, under the editor's 2 GiB
// ceiling, runs out, and says so.
TEST(McpGeglRunFolders, ABlurOutOfMemoryNamesTheCauseAndLeavesNothing) {
    if (!velmor::test::kPlainMemoryFigures) {
        GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
    }
    Connector connector(QStringList{}, {}, [] { velmor::test::cap_address_space(rlim_t{2048} << 20); });
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const Folders before(connector);
    const QString message = blur(connector, 1, 6000, 6000);
    EXPECT_TRUE(message.startsWith("The GEGL filter gegl:gaussian-blur failed. The GEGL operation ran out of memory."))
        << message.toStdString();
    expect_folders_kept(connector, before);
    const QJsonObject next = structured(
        connector.tool(2, "execute_script", {{"code", "velmor.setResult(app.documents.length)"}}));
    EXPECT_EQ(next.value("result"), 1) << show(next);
}

}  // namespace
