// A velmor-mcp child under a 2 GiB address-space cap opens a document its
// canvas cannot draw: the request says it ran out of memory or succeeds, the
// canvas paints (forced by a window capture) without ending the program, and
// the next requests are answered with the documents opened before kept.

#include "support/qt_print.h"

#include "mcp/connector_process.h"
#include "support/address_space_cap.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

#include <sys/resource.h>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

constexpr rlim_t kAddressSpaceCap = rlim_t{2048} << 20;

TEST(CanvasOutOfMemory, ADocumentTheCanvasCannotDrawLeavesTheProgramServing) {
    if (!velmor::test::kPlainMemoryFigures) {
        GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
    }
    Connector connector({}, {}, [] { velmor::test::cap_address_space(kAddressSpaceCap); });
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    const auto run = [&](const QString& code) {
        return structured(connector.tool(id++, "execute_script", {{"code", code}}));
    };
    const QJsonObject small = run("var d = app.newDocument(64, 48); d.activeLayer.fill('#336699'); velmor.setResult(d.id)");
    ASSERT_EQ(small.value("status"), "done") << show(small);

    const QJsonObject large = run("velmor.setResult(app.newDocument(12000, 12000).id)");
    ASSERT_TRUE(large.contains("status")) << show(large);
    if (large.value("status") != "done") {
        QString logs;
        for (const QJsonValue& entry : large.value("logs").toArray()) {
            logs += entry.toObject().value("text").toString();
        }
        EXPECT_TRUE(logs.contains("memory")) << show(large);
    }
    // Each capture paints the whole window, canvas included, at once.
    const QString picture = connector.home().work() + "/window.png";
    for (int capture = 0; capture < 2; ++capture) {
        const QJsonObject captured = run(QStringLiteral("velmor.setResult(velmor.ui.captureWindow('%1'))").arg(picture));
        EXPECT_TRUE(captured.contains("status")) << show(captured);
        ASSERT_TRUE(connector.running()) << connector.errors().toStdString();
    }

    EXPECT_EQ(run("velmor.setResult(6 * 7)").value("result"), 42);
    const QJsonObject kept = run(QStringLiteral("velmor.setResult(app.documents.map(function (d) {"
                                                " return [d.id, d.width, d.height]; }))"));
    const QJsonArray documents = kept.value("result").toArray();
    ASSERT_FALSE(documents.isEmpty()) << show(kept);
    EXPECT_EQ(documents.first().toArray(), (QJsonArray{small.value("result"), 64, 48})) << show(kept);
    if (large.value("status") == "done") {
        EXPECT_EQ(documents.size(), 2) << show(kept);
    }
    EXPECT_EQ(connector.request("ping", "ping").value("result"), QJsonObject{});
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
