// An agent lists the GEGL filters and runs them through velmor-mcp: the list
// holds only what a one-layer filter can be (checked against the companion's
// own listing), a blur gives the bytes GEGL gives in this process for the
// same graph and undoes in one step, and refusals change nothing.

#include "support/qt_print.h"

#include "mcp/script_agent.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gegl.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Checks the GEGL filters that scripts reach through velmor-mcp against two references: the
// companion program's JSON listing for what may be offered, and GEGL run inside the test process
// for what a blur must produce. Each test starts its own agent, initializes the connector, then
// sends scripts whose results come back as text and are compared as strings, so pixels travel as
// comma-separated decimals. Running GEGL here sets a flag that the leak checker's hook at the end
// reads. The path below is what the companion receives as its --gegl argument.
constexpr const char* kDebianGegl = "/usr/lib/x86_64-linux-gnu/libgegl-0.4.so.0";

using Agent = velmor::test::ScriptAgent;

// The companion's own listing of every operation, by name.
std::map<QString, QJsonObject> companion_listing() {
    // The companion is looked for in the same folder as the velmor-mcp program. Output that is
    // missing or is not JSON parses to an empty object and so gives an empty map, which the caller
    // has to rule out before trusting a lookup. A name listed twice keeps its last entry.
    QProcess process;
    process.setProgram(QFileInfo(QStringLiteral(VELMOR_MCP_PROGRAM)).dir().filePath("velmor-gegl-host"));
    process.setArguments({"--gegl", kDebianGegl, "--gpl3", "--list"});
    process.start();
    // End-of-file on standard input keeps the companion from waiting there for more until the
    // 60-second limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    std::map<QString, QJsonObject> operations;
    for (const QJsonValue& entry :
         QJsonDocument::fromJson(process.readAllStandardOutput()).object().value("operations").toArray()) {
        operations[entry.toObject().value("name").toString()] = entry.toObject();
    }
    return operations;
}

// Pseudo-random RGBA bytes from a fixed seed, so a mismatch can be reproduced. The state wraps
// modulo 2^32 and its high bits are taken: the first step turns 12345 into 87628868, whose top
// byte is 5. The size is widened before multiplying so the product is not computed in int.
std::vector<std::uint8_t> noise(int width, int height) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 4);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        state = state * 1664525U + 1013904223U;
        // Every fourth byte is alpha. Its shift by 25 leaves 0 to 127, so alpha lies between 128
        // and 255 and no pixel is fully transparent, where colour could be lost without meaning.
        bytes[i] =
            (i % 4 == 3) ? static_cast<std::uint8_t>(128 + (state >> 25)) : static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

// Decimal text in the form JavaScript's join(',') gives, so the result serves both as an array
// literal in a script and as the expected value of one: bytes 5, 0, 255 become "5,0,255".
QString joined(const std::vector<std::uint8_t>& bytes) {
    QStringList parts;
    for (std::uint8_t byte : bytes) {
        parts.push_back(QString::number(byte));
    }
    return parts.join(',');
}

// Stays false in a process that does not call gegl_in_process, so leak checking remains on there.
bool gegl_in_this_process = false;

// The companion's graph, in this process: the pixels as a buffer source into the operation, blitted back.
std::vector<std::uint8_t> gegl_in_process(std::vector<std::uint8_t> pixels, int width, int height,
                                          const char* operation, double std_dev) {
    // A static local runs this once per process however often the helper is called. The flag is
    // raised before gegl_init, so allocations made during initialization are covered too.
    static const bool ready = [] {
        gegl_in_this_process = true;
        gegl_init(nullptr, nullptr);
        return true;
    }();
    (void)ready;
    // Gamma-encoded 8-bit RGBA with alpha not premultiplied, in tightly packed rows of width * 4
    // bytes. Both the upload and the blit use it, so no other layout has to be converted by hand.
    const Babl* format = babl_format("R'G'B'A u8");
    const GeglRectangle rectangle{0, 0, width, height};
    GeglBuffer* buffer = gegl_buffer_new(&rectangle, format);
    // Copies the pixels into GEGL's own storage, which is what lets the blit below write its
    // result over the same vector.
    gegl_buffer_set(buffer, &rectangle, 0, format, pixels.data(), width * 4);
    GeglNode* graph = gegl_node_new();
    GeglNode* source = gegl_node_new_child(graph, "operation", "gegl:buffer-source", "buffer", buffer, nullptr);
    GeglNode* node = gegl_node_new_child(graph, "operation", operation, nullptr);
    // These are variadic arguments, so each value must already have the property's type: a double
    // here, where an int would be misread. The list ends at the null pointer.
    gegl_node_set(node, "std-dev-x", std_dev, "std-dev-y", std_dev, nullptr);
    gegl_node_link(source, node);
    // Blitting the source's own rectangle crops whatever the blur spreads past the edges, so the
    // result has the size of the input.
    gegl_node_blit(node, 1.0, &rectangle, format, pixels.data(), width * 4, GEGL_BLIT_DEFAULT);
    g_object_unref(graph);
    g_object_unref(buffer);
    return pixels;
}

// Takes the list as scripts see it and looks up each entry in the companion's listing, so a filter
// that needs a second input, has no output or wants a text setting fails under its own id.
TEST(McpGeglFilters, TheListHoldsOneLayerFiltersWithTheirParameters) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    const QJsonArray filters =
        QJsonDocument::fromJson(agent.script("velmor.setResult(JSON.stringify(velmor.gegl.filters()));").toUtf8())
            .array();
    // Guards the loop below, which would pass without checking anything on an empty list.
    ASSERT_GT(filters.size(), 50);
    const std::map<QString, QJsonObject> listing = companion_listing();
    ASSERT_FALSE(listing.empty());
    for (const QJsonValue& value : filters) {
        const QJsonObject filter = value.toObject();
        const QString id = filter.value("id").toString();
        ASSERT_TRUE(id.startsWith("gegl.")) << id.toStdString();
        // Script ids use a dot where GEGL uses a colon: dropping the five characters of "gegl."
        // turns gegl.invert-gamma into gegl:invert-gamma.
        const auto found = listing.find("gegl:" + id.mid(5));
        ASSERT_NE(found, listing.end()) << id.toStdString();
        const QJsonObject& operation = found->second;
        EXPECT_TRUE(operation.value("output").toBool()) << id.toStdString();
        EXPECT_FALSE(operation.value("aux").toBool()) << id.toStdString();
        // One operation may carry several categories joined by colons, so each part is compared by
        // itself.
        for (const QString& category : operation.value("categories").toString().split(':')) {
            EXPECT_FALSE(category == "input" || category == "output" || category == "hidden") << id.toStdString();
        }
        for (const QJsonValue& property : operation.value("properties").toArray()) {
            const QString kind = property.toObject().value("kind").toString();
            EXPECT_NE(kind, "string") << id.toStdString() << " has a text, path or URI setting";
            EXPECT_NE(kind, "other") << id.toStdString();
        }
    }
    // One example of each excluded shape: a sink that writes a file, a source with no input, and a
    // compositor that needs a second picture.
    EXPECT_EQ(agent.script("velmor.setResult(velmor.gegl.filters().filter(function (f) {"
                           "  return f.id === 'gegl.png-save' || f.id === 'gegl.load' || f.id === 'gegl.over'; "
                           "}).length);"),
              "0");
    // Covers the three parameter types met here: a number with its range, a boolean that carries
    // no minimum key, and a choice whose default must be among its choices. The choices are joined
    // with slashes because the bar already separates the fields.
    EXPECT_EQ(agent.script(
                  "var f = velmor.gegl.filters().filter(function (f) { return f.id === 'gegl.gaussian-blur'; })[0];"
                  "var p = {}; f.parameters.forEach(function (q) { p[q.name] = q; });"
                  "var x = p['std-dev-x']; var c = p['clip-extent']; var a = p['abyss-policy'];"
                  "velmor.setResult([f.name, f.category, x.type, x.default, x.minimum, x.maximum, c.type, c.default,"
                  "  'minimum' in c, a.type, a.choices.indexOf(a.default) >= 0, a.choices.join('/')].join('|'));"),
              "Gaussian Blur|blur|number|1.5|0|1500|boolean|true|false|choice|true|none/clamp/black/white");
}

TEST(McpGeglFilters, AGaussianBlurGivesGeglsOwnBytesAndUndoesInOneStep) {
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    const std::vector<std::uint8_t> pixels = noise(kWidth, kHeight);
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // Helpers put in front of each script. The layer's rectangle leads the bytes, so a filter that
    // moved or resized the layer fails even if its pixels matched.
    const QString bytes =
        "function bytes(l) { var p = l.getPixels(); return [p.x, p.y, p.width, p.height].join(',') + ':'"
        "  + Array.from(new Uint8Array(p.data)).join(','); }"
        "function named(d) { return d.layers.filter(function (l) { return l.name === 'L'; })[0]; }";
    // The pixel list is substituted first; it holds digits and commas alone, so the later arg
    // calls cannot find a placeholder inside it.
    const QString document = agent.script(
        bytes + QStringLiteral("var px = [%1]; var d = app.newDocument(%2, %3); var l = d.addLayer('L');"
                               "l.setPixels({x: 0, y: 0, width: %2, height: %3, data: new Uint8Array(px).buffer});"
                               "velmor.setResult(d.id);")
                    .arg(joined(pixels))
                    .arg(kWidth)
                    .arg(kHeight));
    // Each script fetches the document by id and finds the layer by name again instead of relying
    // on variables of an earlier script.
    const QString get = QStringLiteral("var d = app.getDocument('%1'); var l = named(d);").arg(document);
    const QString before = agent.script(bytes + get + "velmor.setResult(bytes(l));");
    // Both deviations must equal the 3.0 given to gegl_in_process below, or the two results are
    // not comparable.
    const QString after = agent.script(bytes + get +
                                       "l.applyFilter('gegl.gaussian-blur', {'std-dev-x': 3, 'std-dev-y': 3});"
                                       "velmor.setResult(bytes(l));");
    const QString expected = QStringLiteral("0,0,%1,%2:").arg(kWidth).arg(kHeight) +
                             joined(gegl_in_process(pixels, kWidth, kHeight, "gegl:gaussian-blur", 3.0));
    EXPECT_EQ(before, QStringLiteral("0,0,%1,%2:").arg(kWidth).arg(kHeight) + joined(pixels));
    EXPECT_EQ(after, expected);
    // The layer is looked up again after the undo, so the check reads what the document now holds.
    EXPECT_EQ(agent.script(bytes + get + "d.undo(); velmor.setResult(bytes(named(d)));"), before);
    // Without this, a blur that did nothing on both sides would pass.
    EXPECT_NE(expected, QStringLiteral("0,0,%1,%2:").arg(kWidth).arg(kHeight) + joined(pixels));
}

TEST(McpGeglFilters, RefusalsRaiseTheirMessageAndChangeNothing) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // A path the png-save case would write to if the refused call ran after all.
    const QString saved = agent.connector.home().work() + "/never.png";
    struct Case {
        QString setup;  // makes document d with layer l
        QString call;
        QString message;
    };
    // 6 x 4 pixels of four bytes make the 96 bytes filled here.
    const QString rgb = "var d = app.newDocument(6, 4); var l = d.addLayer('L');"
                        "l.setPixels({x: 0, y: 0, width: 6, height: 4, data: new Uint8Array(96).fill(200).buffer});";
    const Case cases[] = {
        {rgb, "l.applyFilter('gegl.nothing')", "Unknown filter id: gegl.nothing"},
        {rgb, "l.applyFilter('gegl:gaussian-blur')",
         "Unknown filter id: gegl:gaussian-blur (GEGL filters are named gegl.<operation>, as velmor.gegl.filters() "
         "lists them)"},
        {rgb, QStringLiteral("l.applyFilter('gegl.png-save', {path: '%1'})").arg(saved),
         "Unknown filter id: gegl.png-save"},
        {rgb, "l.applyFilter('gegl.gaussian-blur', {radius: 2})",
         "Filter gegl.gaussian-blur has no parameter named radius; it takes \"std-dev-x\", \"std-dev-y\", \"filter\", "
         "\"abyss-policy\" or \"clip-extent\"."},
    };
    for (const Case& c : cases) {
        // The message starts as 'ran', so a call that fails to throw shows up as such. Pixels are
        // compared as joined text because === on two arrays compares identity, not contents.
        EXPECT_EQ(agent.script(c.setup + "var before = l.getPixels(); var message = 'ran';"
                                         "try { " + c.call + "; } catch (e) { message = e.message; }"
                                         "var after = l.getPixels();"
                                         "velmor.setResult(message + '|' + (Array.from(new Uint8Array(after.data))"
                                         "  .join() === Array.from(new Uint8Array(before.data)).join()));"),
                  c.message + "|true")
            << c.call.toStdString();
    }
    EXPECT_FALSE(QFile::exists(saved));
}

// Every listed filter, with every listed parameter named at its default, gets
// past the invocation checks to the layer check (a group takes no filter), so
// the list and applyFilter agree on ids and names; one of them runs for real.
TEST(McpGeglFilters, EveryListedFilterAndParameterIsAcceptedByApplyFilter) {
    Agent agent;
    ASSERT_TRUE(agent.connector.started());
    agent.connector.initialize();
    // The answer is the filter count, the first byte of the inverted layer and the list of
    // unexpected outcomes, separated by spaces. Names and defaults come from the list itself, so a
    // parameter that applyFilter does not know, or a default it rejects, is collected in the last
    // part.
    const QString answers = agent.script(
        "var d = app.newDocument(5, 4); var g = d.addGroup('G'); var wrong = []; var filters = velmor.gegl.filters();"
        "filters.forEach(function (f) { var p = {}; f.parameters.forEach(function (q) { p[q.name] = q['default']; });"
        "  try { g.applyFilter(f.id, p); wrong.push(f.id + ' ran'); } catch (e) {"
        "    if (e.message !== 'applyFilter needs a pixel layer.') wrong.push(f.id + ': ' + e.message); } });"
        "var l = d.addLayer('L'); l.setPixels({x: 0, y: 0, width: 5, height: 4,"
        "  data: new Uint8Array(80).fill(120).buffer});"
        "var f = filters.filter(function (f) { return f.id === 'gegl.invert-gamma'; })[0]; var p = {};"
        "f.parameters.forEach(function (q) { p[q.name] = q['default']; }); l.applyFilter(f.id, p);"
        "velmor.setResult(filters.length + ' ' + new Uint8Array(l.getPixels().data)[0] + ' ' + wrong.join('; '));");
    const QStringList parts = answers.split(' ');
    // With nothing wrong the answer ends in a space, and split still yields an empty third part.
    ASSERT_GE(parts.size(), 3) << answers.toStdString();
    EXPECT_GT(parts[0].toInt(), 50) << answers.toStdString();
    // 255 - 120 = 135, the inverse of the fill value.
    EXPECT_EQ(parts[1], "135") << answers.toStdString();
    // Failure texts contain spaces themselves, so everything from the third field on is taken as
    // one string.
    EXPECT_EQ(answers.section(' ', 2), "") << answers.toStdString();
}

}  // namespace

// LeakSanitizer's hook (unused in other builds). Debian's GEGL and the
// modules it loads keep allocations for the life of the process, which the
// check at exit would report as this test program's: a process that ran
// GEGL here (one test, as each runs alone) is not checked; every other is.
extern "C" int __lsan_is_turned_off() { return gegl_in_this_process ? 1 : 0; }
