// An agent opens files through velmor-mcp along the window's open road:
// every app.open is a new session, nothing asks, and a file that cannot be
// read gives one line on standard error and one thrown error.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::run_command;
using velmor::test::shell_quoted;
using velmor::test::show;
using velmor::test::structured;

// Returns what the script gave to velmor.setResult. Here each script decides whether to catch
// exceptions; the check only covers an error reported by the tool call.
QJsonObject run_script(Connector& connector, int id, const QString& code) {
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    return structured(reply).value("result").toObject();
}

// The quotes are part of the returned text, so script templates write a bare %1. The path is not
// escaped and must hold no quote or backslash.
QString quoted(const std::filesystem::path& path) {
    return "'" + QString::fromStdString(path.string()) + "'";
}

// Opens one picture twice, a template and a two-page TIFF in a single script, then judges them by
// counts and properties read in that same script.
TEST(McpOpenRoad, EveryOpenIsANewSessionAndNothingAsks) {
    const velmor::test::ScratchFolder folder("velmor-mcp-open-road");
    const auto make = [&](const std::string& name, const std::string& command) {
        std::string line = command;
        // Each %o is replaced until none is left, which relies on the quoted path not containing
        // "%o".
        for (std::size_t at = line.find("%o"); at != std::string::npos; at = line.find("%o")) {
            line.replace(at, 2, shell_quoted(folder / name));
        }
        EXPECT_EQ(run_command(line + " 2>&1").status, 0) << line;
        return folder / name;
    };
    const auto picture = make("picture.png", "/usr/local/bin/convert -size 5x3 xc:red %o");
    // The psd: prefix forces Photoshop data under the .psdt name, so the extension is what marks
    // the file as a template.
    const auto layout = make("layout.psdt", "/usr/local/bin/convert -size 4x2 xc:blue psd:%o");
    // Two images written to one TIFF become two pages, which gives the open something it could
    // have asked about.
    const auto pages = make("pages.tif", "/usr/local/bin/convert -size 6x4 xc:red -size 6x4 xc:lime %o");

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // %1 appears twice so the same path is opened two times. The three paths go in through one arg
    // call, which fills all places at once, so a percent sign in one path cannot be taken for
    // another placeholder. The open count is a difference from the starting number, so documents
    // already there do not disturb it.
    const QString code = QStringLiteral(R"(
var before = app.documents.length;
var a = app.open(%1);
var b = app.open(%1);
var t = app.open(%2);
var p = app.open(%3);
velmor.setResult({opened: app.documents.length - before, distinct: a.id !== b.id,
                  samePath: a.path === b.path, template: [t.name, t.path || ''].join('|'),
                  pageLayers: p.layers.length, pageSize: p.width + 'x' + p.height});
)")
                             .arg(quoted(picture), quoted(layout), quoted(pages));
    const QJsonObject result = run_script(connector, 1, code);
    // Two opens of the picture, one of the template and one of the TIFF make four; reusing the
    // session for the repeated path would give three.
    EXPECT_EQ(result.value("opened").toInt(), 4) << show(result);
    EXPECT_TRUE(result.value("distinct").toBool());
    EXPECT_TRUE(result.value("samePath").toBool());
    // Nothing after the bar means the template opened without a path, under its base name, so it
    // is not tied to the template file.
    EXPECT_EQ(result.value("template").toString(), QStringLiteral("layout|"));
    // Asked nothing: the first page only.
    EXPECT_EQ(result.value("pageLayers").toInt(), 1);
    EXPECT_EQ(result.value("pageSize").toString(), QStringLiteral("6x4"));
    EXPECT_TRUE(connector.running());
}

// Takes the reason from the thrown message and then looks for that same text on standard error, so
// the two reports are checked against each other and not against a fixed wording.
TEST(McpOpenRoad, ADamagedFileGivesOneStandardErrorLineAndOneThrownError) {
    const velmor::test::ScratchFolder folder("velmor-mcp-open-damaged");
    // The file is 16 bytes: the PNG signature, then a header chunk that announces 13 bytes (\r)
    // and stops before them. Both lengths are explicit because the second literal starts with zero
    // bytes and would otherwise be empty.
    const std::string truncated = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8);
    const auto path = folder / "damaged.png";
    velmor::test::write_bytes(path, std::span(reinterpret_cast<const std::uint8_t*>(truncated.data()),
                                              truncated.size()));
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    (void)connector.errors();
    // The document count is read inside the catch, after the failed open, so a half-made document
    // left behind would show up in it.
    const QJsonObject result = run_script(
        connector, 1,
        QStringLiteral("try { app.open(%1); velmor.setResult({opened: true}); }"
                       " catch (e) { velmor.setResult({error: e.message, documents: app.documents.length}); }")
            .arg(quoted(path)));
    const QString error = result.value("error").toString();
    const QString prefix = "Could not open " + QString::fromStdString(path.string()) + ": ";
    // Must hold before the reason is cut out, since mid() only drops as many characters as the
    // prefix has.
    ASSERT_TRUE(error.startsWith(prefix)) << error.toStdString();
    const QString reason = error.mid(prefix.size());
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(result.value("documents").toInt(), 0);
    // The same reason, once, on standard error.
    const QString line = "Open failed: " + reason + " (" + QString::fromStdString(path.string()) + ")\n";
    const QString errors = connector.errors();
    // The first count wants the exact line once; the second counts the bare start, so an extra
    // line with another reason or path fails as well.
    EXPECT_EQ(errors.count(line), 1) << errors.toStdString();
    EXPECT_EQ(errors.count(QStringLiteral("Open failed:")), 1) << errors.toStdString();
}

// A plain PDF (one page, no Photoshop layers) written by librsvg: this build
// reads no PDF pages, so the open is refused at once with the reader's
// sentence, nothing is asked and nothing stays open.
TEST(McpOpenRoad, APdfWithoutLayersIsRefusedWithoutAQuestion) {
    const velmor::test::ScratchFolder folder("velmor-mcp-open-pdf");
    const auto svg = folder / "page.svg";
    const std::string drawing =
        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'><rect width='40' height='30' fill='red'/></svg>";
    velmor::test::write_bytes(svg, std::span(reinterpret_cast<const std::uint8_t*>(drawing.data()), drawing.size()));
    const auto pdf = folder / "page.pdf";
    // Without this file the open would fail for another reason, so the test stops here if the
    // conversion does not succeed.
    ASSERT_EQ(run_command("rsvg-convert -f pdf -o " + shell_quoted(pdf) + " " + shell_quoted(svg) + " 2>&1").status, 0);
    // Confirms that the PDF is well formed, so the refusal cannot be blamed on a damaged file.
    ASSERT_EQ(run_command("qpdf --check " + shell_quoted(pdf) + " >/dev/null 2>&1").status, 0);

    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    (void)connector.errors();
    const QJsonObject result = run_script(
        connector, 1,
        QStringLiteral("try { app.open(%1); velmor.setResult({opened: true}); }"
                       " catch (e) { velmor.setResult({error: e.message, documents: app.documents.length}); }")
            .arg(quoted(pdf)));
    const QString path = QString::fromStdString(pdf.string());
    // Both the thrown error and the standard error line carry the same sentence: the error puts
    // the path before it, the line puts the path after it in parentheses.
    EXPECT_EQ(result.value("error").toString(),
              "Could not open " + path + ": This build of Velmor cannot open PDF files.");
    EXPECT_EQ(result.value("documents").toInt(), 0);
    const QString errors = connector.errors();
    EXPECT_EQ(errors.count("Open failed: This build of Velmor cannot open PDF files. (" + path + ")\n"), 1)
        << errors.toStdString();
    EXPECT_EQ(connector.finish(), 0);
}

}  // namespace
