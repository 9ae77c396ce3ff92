// The same filter through both doors gives the same bytes: an agent's
// layer.applyFilter through velmor-mcp and the window's Filter command (as
// Last Filter runs it, with the same parameters) on the same layer pixels.

#include "support/qt_print.h"

#include "mcp/connector_process.h"
#include "support/window_harness.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/window/main_window.h"

namespace {

using velmor::test::Connector;
using velmor::test::show;
using velmor::test::structured;

// Runs one filter twice over identical pixels and compares the results as text. agent_result
// builds the layer in a script sent to a new connector, while window_result builds it in C++ and
// applies the filter through a main window; each returns the layer's bytes as decimal numbers
// joined by commas. The pixel formula is written once in pattern() and once in the script, so a
// change to it must be made in both places. The test walks a table of filters whose parameters are
// likewise given in two forms.
constexpr int kWidth = 21;
constexpr int kHeight = 13;

// The pixels both doors start from: a pattern the script can write too.
std::vector<std::uint8_t> pattern() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte 8, the first of pixel 2, gets (8 * 37 + 2 * 11) % 256 = 318 % 256 = 62.
        bytes[i] = static_cast<std::uint8_t>((i * 37 + (i / 4) * 11) % 256);
        if (i % 4 == 3) {
            // Alpha runs from 128 to 255 and starts over after 128 pixels, so no pixel is fully
            // transparent.
            bytes[i] = static_cast<std::uint8_t>(128 + (i / 4) % 128);
        }
    }
    return bytes;
}

QString agent_result(const QString& filter, const QString& parameters) {
    Connector connector;
    // EXPECT is used because googletest's ASSERT macros return without a value and do not compile
    // in a function that returns a QString.
    EXPECT_TRUE(connector.started());
    connector.initialize();
    // QString::arg takes a percent sign as a marker only with a digit right after it, so the
    // remainder operators in the script must keep their space: '%4' in place of '% 4' would be
    // replaced.
    const QString code =
        QStringLiteral(
            "var d = app.newDocument(%1, %2); var l = d.addLayer('Pattern');"
            "var block = {width: %1, height: %2, data: new ArrayBuffer(%1 * %2 * 4)};"
            "var b = new Uint8Array(block.data);"
            "for (var i = 0; i < b.length; ++i) { b[i] = (i * 37 + Math.floor(i / 4) * 11) % 256;"
            "  if (i % 4 == 3) { b[i] = 128 + Math.floor(i / 4) % 128; } }"
            "l.setPixels(block); l.applyFilter('%3', %4);"
            "var p = new Uint8Array(l.getPixels().data); var out = [];"
            "for (var k = 0; k < p.length; ++k) { out.push(p[k]); } velmor.setResult(out.join(','));")
            .arg(kWidth)
            .arg(kHeight)
            .arg(filter, parameters);
    const QJsonObject reply = connector.tool(1, "execute_script", {{"code", code}});
    EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
    EXPECT_EQ(connector.finish(), 0);
    return structured(reply).value("result").toString();
}

QString window_result(const std::string& filter, const velmor::FilterParameterMap& parameters) {
    velmor::test::WindowHarness harness;
    velmor::Document document(kWidth, kHeight, velmor::PixelFormat::rgba8());
    velmor::PixelBuffer pixels(kWidth, kHeight, velmor::PixelFormat::rgba8());
    const std::vector<std::uint8_t> bytes = pattern();
    std::copy(bytes.begin(), bytes.end(), pixels.data().begin());
    velmor::Layer layer(document.allocate_layer_id(), "Pattern", std::move(pixels));
    // The id is read before the layer is moved into the document, and finds the layer again after
    // the filter has run.
    const std::uint64_t id = layer.id();
    document.add_layer(std::move(layer));
    document.set_active_layer(id);
    harness.add_document(std::move(document));
    velmor::ui::MainWindow& window = harness.window();
    // Defaults come first and the case's values overwrite them, so a parameter the case leaves out
    // keeps its default.
    velmor::FilterInvocation invocation = window.filter_registry().default_invocation(filter, {}, {});
    for (const auto& [name, value] : parameters) {
        invocation.parameters[name] = value;
    }
    window.apply_filter(QString::fromStdString(filter), &invocation);
    const auto out = std::as_const(window.document()).find_layer(id)->pixels().data();
    QStringList values;
    for (const std::uint8_t value : out) {
        // The 8-bit value is promoted to int here, so 65 becomes the text 65 and not a letter.
        values << QString::number(value);
    }
    return values.join(',');
}

TEST(McpFilterCommandParity, ApplyFilterAndTheFilterCommandGiveTheSameBytes) {
    struct Case {
        const char* filter;
        const char* script_parameters;
        velmor::FilterParameterMap parameters;
    };
    const std::vector<Case> cases{
        {"velmor.filters.gaussian_blur", "{radius: 2.5}", {{"radius", 2.5}}},
        {"velmor.filters.invert", "{}", {}},
        {"velmor.filters.posterize", "{levels: 3}", {{"levels", std::int64_t{3}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        const QString agent = agent_result(QString::fromLatin1(c.filter), QString::fromLatin1(c.script_parameters));
        // A reply without a result text gives an empty string; stopping here keeps two empty
        // results from counting as equal.
        ASSERT_FALSE(agent.isEmpty());
        EXPECT_EQ(window_result(c.filter, c.parameters), agent);
    }
}

}  // namespace
