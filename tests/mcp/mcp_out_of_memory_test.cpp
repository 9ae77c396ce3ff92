// A velmor-mcp child under a 2 GiB address-space cap: work that runs out of
// memory fails the request that asked for it, with a message, and the
// program goes on serving the next request and ends at the end of its
// input or on a stop signal.

#include "support/qt_print.h"

#include "mcp/connector_process.h"
#include "support/address_space_cap.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>
#include <memory>
#include <string>

#include <sys/resource.h>

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

constexpr rlim_t kAddressSpaceCap = rlim_t{2048} << 20;

class OutOfMemory : public testing::Test {
protected:
    void SetUp() override {
        if (!velmor::test::kPlainMemoryFigures) {
            GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
        }
        connector_ = std::make_unique<Connector>(QStringList{}, std::map<QString, QString>{},
                                                 [] { velmor::test::cap_address_space(kAddressSpaceCap); });
        ASSERT_TRUE(connector_->started());
        connector_->initialize();
    }

    // The structured reply of an execute_script call.
    QJsonObject run(const QString& code) {
        return structured(connector_->tool(next_id_++, "execute_script", {{"code", code}}));
    }

    // Every message the run logged, one a line.
    static std::string logs(const QJsonObject& result) {
        std::string text;
        for (const QJsonValue& entry : result.value("logs").toArray()) {
            text += entry.toObject().value("text").toString().toStdString() + "\n";
        }
        return text;
    }

    // The program still answers: a script, the state and an undo.
    void expect_served(const QString& document) {
        EXPECT_EQ(run("velmor.setResult(6 * 7)").value("result"), 42);
        const QJsonObject state = structured(connector_->tool(next_id_++, "get_state"));
        EXPECT_TRUE(state.contains("stateToken")) << show(state);
        if (!document.isEmpty()) {
            const QJsonObject undo =
                structured(connector_->tool(next_id_++, "undo", {{"documentId", document}}));
            EXPECT_TRUE(undo.contains("changed")) << show(undo);
        }
        EXPECT_EQ(connector_->request("ping", "ping").value("result"), QJsonObject{});
    }

    std::unique_ptr<Connector> connector_;
    int next_id_ = 1;
};

TEST_F(OutOfMemory, AHugeNewDocumentFailsTheRunAndTheNextRequestsAreServed) {
    const QJsonObject result = run("app.newDocument(30000, 30000)");
    EXPECT_EQ(result.value("status"), "failed") << show(result);
    EXPECT_NE(logs(result).find("memory"), std::string::npos) << logs(result);
    // Again: the first failure left nothing behind that refuses the second.
    EXPECT_EQ(run("app.newDocument(30000, 30000)").value("status"), "failed");
    const QString document = run("velmor.setResult(app.newDocument(64, 64).id)").value("result").toString();
    expect_served(document);
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

TEST_F(OutOfMemory, AStopSignalEndsTheProgramAfterARunRanOutOfMemory) {
    EXPECT_EQ(run("app.newDocument(30000, 30000)").value("status"), "failed");
    ASSERT_EQ(kill(static_cast<pid_t>(connector_->pid()), SIGTERM), 0);
    EXPECT_EQ(connector_->wait_for_exit(), 128 + SIGTERM) << connector_->errors().toStdString();
}

TEST_F(OutOfMemory, AResizeThatRunsOutOfMemoryIsAScriptErrorAndLeavesTheDocument) {
    const QJsonObject result = run(
        "var d = app.newDocument(2000, 1500); d.addLayer('Ink').fill('#336699');"
        "try { d.resizeImage(30000, 30000); velmor.setResult('resized'); }"
        "catch (e) { velmor.setResult([e.message, d.width, d.height]); }");
    EXPECT_EQ(result.value("result").toArray(),
              (QJsonArray{QString::fromUtf8("Not enough memory to resize the image to 30000 \u00D7 30000."), 2000,
                          1500}))
        << show(result);
    expect_served({});
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

TEST_F(OutOfMemory, ScriptMemoryPastTheCapIsAScriptError) {
    struct Case {
        const char* code;
        const char* message;  // what the failed run's log holds
    };
    const Case cases[] = {
        {"new ArrayBuffer(4e9)", "RangeError: ArrayBuffer: Out of memory"},
        {"new Float64Array(5e8)", "RangeError: Float64Array: Out of memory"},
        {"var s = 'abcdefgh'; for (var i = 0; i < 40; ++i) s = s + s; velmor.setResult(s.length)", "memory"},
    };
    for (const Case& c : cases) {
        const QJsonObject result = run(QString::fromUtf8(c.code));
        EXPECT_EQ(result.value("status"), "failed") << c.code << ": " << show(result);
        EXPECT_NE(logs(result).find(c.message), std::string::npos) << c.code << ": " << logs(result);
    }
    expect_served({});
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

TEST_F(OutOfMemory, FillingDuplicatesOfALargeLayerIsAnsweredPastTheCap) {
    const QJsonObject made = run("velmor.setResult(app.newDocument(8000, 8000).id)");
    ASSERT_EQ(made.value("status"), "done") << show(made);
    const QString document = made.value("result").toString();
    for (int copy = 0; copy < 6; ++copy) {
        const QJsonObject result =
            run(QStringLiteral("app.getDocument('%1').activeLayer.duplicate().fill('#ff0000')").arg(document));
        EXPECT_TRUE(result.contains("status")) << show(result);
    }
    expect_served(document);
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

TEST_F(OutOfMemory, AScriptStartsAfterWorkOutsideScriptsTookTheAddressSpaceLeft) {
    const QJsonObject made = run("velmor.setResult(app.newDocument(8000, 8000).id)");
    ASSERT_EQ(made.value("status"), "done") << show(made);
    const QString document = made.value("result").toString();
    run(QStringLiteral("var d = app.getDocument('%1');"
                       "for (var i = 0; i < 8; ++i) d.activeLayer.duplicate().fill('#00ff00')")
            .arg(document));
    // Previews of the full document are made outside any script, each as
    // large as a layer.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QJsonObject answer = connector_->tool(
            next_id_++, "get_preview",
            {{"documentId", document}, {"options", QJsonObject{{"maxWidth", 4096}, {"maxHeight", 4096}}}});
        const QJsonObject preview = structured(answer);
        if (preview.contains("error")) {
            EXPECT_EQ(preview.value("message"), "Could not allocate the preview image.") << show(answer);
        }
        EXPECT_EQ(run("velmor.setResult(6 * 7)").value("result"), 42);
    }
    expect_served(document);
    EXPECT_EQ(connector_->finish(), 0) << connector_->errors().toStdString();
}

// What a script's own values (strings, arrays, array buffers) may grow the
// editor by: 1536 MB, below the 2^30-character string from which the
// engine's string lengths wrap around. An array buffer past it is refused
// before it is made; a script that grows past it, by strings built with `+`
// too, is stopped with the line and what its values took at that moment,
// and the next call answers with the documents kept.
void expect_script_values_bounded(Connector& connector, int& id) {
    const auto run = [&](const QString& code) {
        return structured(connector.tool(id++, "execute_script", {{"code", code}}));
    };
    const QString document = run("velmor.setResult(app.newDocument(64, 64).id)").value("result").toString();
    EXPECT_EQ(run("try { new ArrayBuffer(4e9); velmor.setResult('made'); } catch (e) { velmor.setResult(e.message); }")
                  .value("result"),
              "ArrayBuffer: Out of memory: this needs 3815 MB, which would take the script's own values past the "
              "limit of 1536 MB for them.");
    const QRegularExpression stopped(
        "^Script stopped: out of memory: the script's own values took ([0-9]+) MB, past the limit of 1536 MB for "
        "them\\.$");
    const char* loops[] = {
        "var kept = []; for (;;) kept.push('x'.repeat(1 << 24) + kept.length);",
        "var s = 'abcdefgh'; for (var i = 0; i < 40; ++i) s = s + s; velmor.setResult(s.length);",
        // Built from pieces, the engine's rope joins them without copying
        // until the length doubles.
        "var a = 'y'.repeat(1 << 28), s = a; for (var i = 0; i < 16; ++i) s = s + a; velmor.setResult(s.length);",
    };
    for (const char* code : loops) {
        const QJsonObject result = run(QString::fromLatin1(code));
        EXPECT_EQ(result.value("status"), "failed") << code << ": " << show(result);
        const QJsonArray entries = result.value("logs").toArray();
        ASSERT_EQ(entries.size(), 1) << code << ": " << show(result);
        const QRegularExpressionMatch match = stopped.match(entries.first().toObject().value("text").toString());
        ASSERT_TRUE(match.hasMatch()) << code << ": " << show(result);
        EXPECT_GE(match.captured(1).toInt(), 1536) << code;
        EXPECT_LT(match.captured(1).toInt(), 4096) << code;
        EXPECT_EQ(run(QString("velmor.setResult(app.getDocument('%1').width)").arg(document)).value("result"), 64)
            << code;
    }
}

TEST(ScriptValuesWithoutACap, AreBoundedBelowWhereTheEngineGoesWrong) {
    if (!velmor::test::kPlainMemoryFigures) {
        GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
    }
    Connector connector;
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    expect_script_values_bounded(connector, id);
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

// Under a 6 GiB cap the editor may grow to half of what the cap leaves
// beside its reserve, 2944 MB, the line a script's own values keep below:
// the editor's own growth for a script is stopped or refused naming it.
TEST(OutOfMemoryUnderALargerCap, TheScriptLimitHoldsUnderTheCapAndIsNamedWhenPassed) {
    if (!velmor::test::kPlainMemoryFigures) {
        GTEST_SKIP() << velmor::test::kNotPlainMemoryFigures;
    }
    Connector connector({}, {}, [] { velmor::test::cap_address_space(rlim_t{6144} << 20); });
    ASSERT_TRUE(connector.started());
    connector.initialize();
    int id = 1;
    expect_script_values_bounded(connector, id);
    const QJsonObject grown = structured(connector.tool(
        id++, "execute_script",
        {{"code", "for (;;) app.newDocument(8000, 8000);"}}));
    EXPECT_EQ(grown.value("status"), "failed") << show(grown);
    const QJsonArray entries = grown.value("logs").toArray();
    ASSERT_EQ(entries.size(), 1) << show(grown);
    const QString text = entries.first().toObject().value("text").toString();
    EXPECT_TRUE(text.contains("out of memory", Qt::CaseInsensitive) && text.contains("limit of 2944 MB for scripts"))
        << text.toStdString();
    EXPECT_EQ(structured(connector.tool(id++, "execute_script", {{"code", "velmor.setResult(6 * 7)"}})).value("result"),
              42);
    EXPECT_EQ(connector.finish(), 0) << connector.errors().toStdString();
}

}  // namespace
