// An agent develops layers with the camera raw filter and lists and tries
// legacy plug-ins through velmor-mcp: depths, refusals, the plug-in folders
// it sets and the scan of fake plug-in files, none of which runs here.

#include "support/qt_print.h"

#include "mcp/script_agent.h"
#include "support/pe_plugin_fixture.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <filesystem>

namespace {

using Agent = velmor::test::ScriptAgent;

// A 2 × 1 layer 'L' of grey 128 in a new document `d`, and bytes(l) reading its first pixel.
const char* const kGrey =
    "var d = app.newDocument(2, 1); var l = d.addLayer('L'); var b = new Uint8Array(8);"
    "for (var i = 0; i < 8; ++i) b[i] = i % 4 === 3 ? 255 : 128;"
    "l.setPixels({x: 0, y: 0, width: 2, height: 1, data: b.buffer});"
    "function bytes(l) { return Array.from(new Uint8Array(l.getPixels().data)).slice(0, 4).join(','); }";

// Every call prefixes the same setup, so each script paints its own new document and starts from
// untouched grey; edits made by an earlier script in the test never reach the next one's pixels.
QString grey(const QString& code) { return QString::fromLatin1(kGrey) + code; }

TEST(McpCameraRaw, ExposureBrightensEveryDepthAndRefusalsChangeNothing) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // 176 is what doubling the light gives: grey 128 is about 0.216 in linear sRGB, doubled 0.432,
    // which encodes back to about 175.6. Alpha stays 255.
    EXPECT_EQ(agent.script(grey("l.applyCameraRawFilter({exposure: 1}); velmor.setResult(bytes(l));")),
              "176,176,176,255");
    // 16 and 32 bits develop in their own domains and come back to the same grey.
    for (const int bits : {16, 32}) {
        // The layer goes back to 8 bits before bytes(l) reads it, so the answer is on the same 0
        // to 255 scale as the 8-bit run above.
        const QStringList parts =
            agent
                .script(grey(QStringLiteral("d.convertBitDepth(%1); l.applyCameraRawFilter({exposure: 1});"
                                            "d.convertBitDepth(8); velmor.setResult(bytes(l));")
                                 .arg(bits)))
                .split(',');
        // Must stop the test here: an error text instead of four numbers would make the indexing
        // below run past the list.
        ASSERT_EQ(parts.size(), 4) << parts.join(',').toStdString();
        // One level of slack allows for rounding on the way through the deeper format; alpha is
        // compared exactly.
        EXPECT_NEAR(parts[0].toInt(), 176, 1) << bits;
        EXPECT_EQ(parts[3], "255");
    }
    // A valid exposure stands beside the misspelt key on purpose. The pixel still reads 128, so
    // one unknown name, here wrong just in its capital letter, refuses the whole call and not
    // merely that setting.
    EXPECT_EQ(agent.script(grey("try { l.applyCameraRawFilter({exposure: 1, Contrast: 5}); } catch (e) {"
                                "velmor.setResult(e.message + ' ' + bytes(l)); }")),
              "applyCameraRawFilter: unknown setting Contrast. 128,128,128,255");
    // Nothing in the script catches this one, so the answer is the agent's own "error: " text. A
    // number written as a string is refused, not converted.
    EXPECT_EQ(agent.script(grey("l.applyCameraRawFilter({saturation: '20'});")),
              "error: applyCameraRawFilter: saturation must be a number.");
}

TEST(McpLegacyPlugins, TheScanOfTheScriptsFoldersListsFilesThatCannotRunHere) {
    const velmor::test::ScratchFolder folder("velmor-mcp-plugins");
    std::filesystem::create_directories(folder / "sub dir");
    // The file stem and the name in the resource differ, so the listing below shows where each
    // field comes from: the id from "Blur", the name from "Soft Blur". The subfolder with a space
    // in its name makes the scan descend.
    velmor::test::build_pe_plugin(folder / "sub dir" / "Blur.8bf",
                                  {{"PIPL", velmor::test::filter_pipl("Soft Blur", "Blur")}});
    // The four bytes that open an ELF file, and nothing after them. With no resource to read, the
    // name falls back to the file stem and the category stays empty.
    velmor::test::write_file_bytes(folder / "Odd.8bf", {0x7F, 'E', 'L', 'F'});
    const QString root = QString::fromStdString(folder.path().string());

    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // Three entries come back as one: the empty path and the repeated one are dropped. The setting
    // outlives this script, and the later scripts of the test rely on it.
    EXPECT_EQ(
        agent.script(QStringLiteral("velmor.plugins.folders = ['%1', '', '%1'];"
                                    "velmor.setResult(velmor.plugins.folders.length + '|' + velmor.plugins.folder);")
                         .arg(root)),
        "1|");
    // Sorting the joined lines makes the comparison independent of the order in which the scan
    // meets the files.
    const QString listed = agent.script(
        "velmor.setResult(velmor.plugins.list().map(function (p) { return [p.id, p.name, p.category,"
        "p.path, p.supported, p.reason, p.architecture].join('|'); }).sort().join('\\n'));");
    EXPECT_EQ(listed, QStringLiteral("legacy.photoshop.Blur|Soft Blur|Blur|%1/sub dir/Blur.8bf|false|Legacy Photoshop "
                                     "plug-ins are Windows binaries; they require the Windows build of Velmor.|x64\n"
                                     "legacy.photoshop.Odd|Odd||%1/Odd.8bf|false|Not a Windows plug-in binary.|elf")
                          .arg(root));

    EXPECT_EQ(agent.script(grey("try { l.applyPlugin('legacy.photoshop.Blur', {dialog: false}); } catch (e) {"
                                "velmor.setResult(e.message + ' ' + bytes(l)); }")),
              "Plug-in legacy.photoshop.Blur cannot run: Legacy Photoshop plug-ins are Windows binaries; they "
              "require the Windows build of Velmor. 128,128,128,255");
    // Ids are matched with their case: "blur" is unknown although "Blur" is listed.
    EXPECT_EQ(agent.script(grey("l.applyPlugin('legacy.photoshop.blur');")),
              "error: Unknown plug-in id: legacy.photoshop.blur");
    // The plug-in cannot run here, yet the answer names the option, so options are checked before
    // that refusal.
    EXPECT_EQ(agent.script(grey("l.applyPlugin('legacy.photoshop.Blur', {dialogs: false});")),
              "error: applyPlugin: unknown option dialogs.");

    // Emptied folders scan to nothing after a rescan.
    std::filesystem::remove_all(folder / "sub dir");
    std::filesystem::remove(folder / "Odd.8bf");
    EXPECT_EQ(agent.script("velmor.setResult(JSON.stringify(velmor.plugins.rescan()));"), "[]");
}

}  // namespace
