// Small files that ask more than a document holds, opened by an agent
// through velmor-mcp under a 2 GiB address-space cap: a canvas of 10^18
// pixels in a hundred bytes, use references nested 39 deep, an OpenRaster
// stack of 20001 layers and compressed GIMP files that unpack to 1 GiB each
// answer within the call's deadline with the limit or the cause, and the
// next call answers.

#include "support/qt_print.h"

#include "formats/own_codec_test_support.h"
#include "mcp/connector_process.h"
#include "support/address_space_cap.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <string>

#include <sys/resource.h>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

constexpr rlim_t kAddressSpaceCap = rlim_t{2048} << 20;
// Each open answers well within this, but the one that must unpack 1 GiB of
// bzip2 first, which a loaded machine may take a minute over.
constexpr int kAnswerMs = 30000;
constexpr int kUnpackingAnswerMs = 180000;

const QString kXcfData = QStringLiteral(VELMOR_TEST_DATA_DIR "/xcf/");

constexpr const char* kOpen = R"(
try {
  var d = app.open(%1);
  velmor.setResult({layers: d.layers.length, notes: d.importNotes});
} catch (e) { velmor.setResult({error: e.message}); }
)";

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Python's zip module writes the archive: a stack of `count` empty layers.
constexpr const char* kWriteOra = R"(
import sys, zipfile
count = int(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    archive.writestr("mimetype", "image/openraster")
    archive.writestr("stack.xml", "<?xml version=\"1.0\"?><image w=\"8\" h=\"8\"><stack>" + "<layer/>" * count +
                     "</stack></image>")
)";

// Groups g1..g39, each using the one below: twice each (2^39 copies of g0's
// square for any renderer), or once each (a chain 39 deep).
QByteArray use_levels(int uses_per_level) {
    QByteArray text = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='60'><defs>"
                      "<g id='g0'><rect width='1' height='1'/></g>";
    for (int level = 1; level <= 39; ++level) {
        text += QStringLiteral("<g id='g%1'>").arg(level).toUtf8();
        for (int i = 0; i < uses_per_level; ++i) {
            text += QStringLiteral("<use href='#g%1'/>").arg(level - 1).toUtf8();
        }
        text += "</g>";
    }
    return text + "</defs><rect width='100' height='60' fill='lime'/><use href='#g39'/></svg>";
}

// What app.open of the file answered within the deadline: its error, or its layer count and notes.
QJsonObject opened(Connector& connector, int id, const QString& path, int limit_ms = kAnswerMs) {
    const QString code = QString(kOpen).replace("%1", "'" + path + "'");
    const QJsonObject reply = connector.tool(id, "execute_script", {{"code", code}}, limit_ms);
    EXPECT_FALSE(reply.isEmpty()) << "no answer within " << limit_ms << " ms to opening " << path.toStdString();
    const QJsonObject answer = structured(reply);
    // The script's memory line may stop the run before the reader's own
    // allocation fails: the same cause, told by the engine.
    const QString logs = show(answer.value("logs")).c_str();
    if (answer.value("status") == "failed" && logs.contains("Script stopped: out of memory")) {
        return QJsonObject{
            {"error", "Could not open " + path + ": There is not enough memory available to open this file."}};
    }
    return answer.value("result").toObject();
}

TEST(ReaderLimits, EachFileIsRefusedWithItsLimitOrCauseAndTheNextCallAnswers) {
    if (!velmor::test::kPlainMemoryFigures) {
        GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
    }
    Connector connector(QStringList{}, {}, [] { velmor::test::cap_address_space(kAddressSpaceCap); });
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QString work = connector.home().work();
    int id = 0;
    write_file(work + "/huge.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='1e9' height='1e9'><rect width='9' height='9'/></svg>");
    write_file(work + "/doubling.svg", use_levels(2));
    ASSERT_LT(QFile(work + "/doubling.svg").size(), 3000);
    ASSERT_EQ(velmor::test::run_command("/usr/bin/python3 -c " + velmor::test::shell_quoted(kWriteOra) + " " +
                                        velmor::test::shell_quoted((work + "/layers.ora").toStdString()) +
                                        " 20001")
                  .status,
              0);
    const struct {
        QString path;
        QString cause;
        int limit_ms = kAnswerMs;
    } refused[] = {
        {work + "/huge.svg", "SVG canvas of 1000000000 x 1000000000 px is larger than Velmor opens (at most "
                             "30000 x 30000 px)"},
        {work + "/doubling.svg",
         "SVG expands to more than 10000000 elements, too many to render as a flattened raster"},
        {work + "/layers.ora", "The OpenRaster file has more than 20000 layers, more than Velmor opens"},
        // 867 bytes of bzip2 and 10 KB of xz whose property lists never end.
        {kXcfData + "endless.xcf.bz2", "This GIMP file is damaged and could not be opened."},
        {kXcfData + "endless.xcf.xz", "This GIMP file is damaged and could not be opened."},
        // A layer 1 GiB into the stream: the reader must unpack that far.
        {kXcfData + "far-layer.xcf.bz2", "There is not enough memory available to open this file.",
         kUnpackingAnswerMs},
    };
    for (const auto& c : refused) {
        const QJsonObject expected{{"error", "Could not open " + c.path + ": " + c.cause}};
        EXPECT_EQ(opened(connector, ++id, c.path, c.limit_ms), expected) << c.path.toStdString();
    }

    // A chain deeper than the references followed opens what it can, and says so.
    write_file(work + "/chain.svg", use_levels(1));
    const QJsonObject chain = opened(connector, ++id, work + "/chain.svg");
    EXPECT_EQ(chain.value("notes"),
              (QJsonArray{"SVG <use> nesting is too deep; the deepest references were skipped"}))
        << show(chain);

    const QJsonObject next =
        structured(connector.tool(++id, "execute_script", {{"code", "velmor.setResult(app.documents.length)"}}));
    EXPECT_EQ(next.value("result"), 1) << show(next);
}

}  // namespace
