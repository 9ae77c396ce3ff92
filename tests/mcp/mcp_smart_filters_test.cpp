// An agent edits the smart filters of a smart object through velmor-mcp:
// adds, changes, hides, moves, removes and clears them, undoes and redoes,
// watches get_preview after each change, and saves a PSD whose entries
// psd-tools reads back with their filter ids and settings.

#include "formats/psd/psd_external_tools.h"
#include "mcp/connector_process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <string>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::preview_digest;
using velmor::test::script_error;
using velmor::test::script_result;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Put in front of most scripts, since each one looks up its document and layer again. It uses the
// active document, so a file must be open first; the opening scripts therefore place app.open()
// before it.
const QString kLayer = QStringLiteral("var d = app.activeDocument; var s = d.findLayer('quadrants');");

// Arguments: a file. One line per smart filter: "layer|filter id|class|radius".
constexpr const char* kListSmartFilters = R"(
import sys
from psd_tools import PSDImage
from psd_tools.constants import Tag

def plain(value):
    value = getattr(value, 'value', value)
    if isinstance(value, bytes):
        value = value.decode('latin-1')
    return str(value).strip().rstrip('\x00')

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    for tag in (Tag.SMART_OBJECT_LAYER_DATA1, Tag.SMART_OBJECT_LAYER_DATA2):
        if tag not in layer.tagged_blocks:
            continue
        data = layer.tagged_blocks.get_data(tag).data
        fx = data.get(b'filterFX')
        if fx is None:
            print('%s|none' % layer.name)
            continue
        for item in fx.get(b'filterFXList'):
            filt = item.get(b'Fltr')
            radius = filt.get(b'Rds ') if filt is not None else None
            print('%s|%s|%s|%s' % (layer.name, plain(item.get(b'filterID')),
                                   plain(getattr(filt, 'classID', '')), plain(radius) if radius is not None else '-'))
)";

// One long session in which each stage starts from the stack the last one left. The digests
// original, filtered and wide are kept as reference pictures, so moving or dropping a stage
// changes what later comparisons mean.
TEST(McpSmartFilters, AnAgentEditsSavesAndReopensASmartFilterStack) {
    // Declared before the connector, so it is destroyed after it. Its work folder takes the saved
    // PSD, which keeps the shared test data unchanged.
    ConnectorHome home;
    const std::filesystem::path work = home.work().toStdString();
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    const std::filesystem::path saved = work / "smart-filters.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // Raised with each request, previews included, so that no two requests of the session share an
    // id.
    int id = 1;

    const QJsonObject empty =
        script_result(connector, id++,
                      QStringLiteral("app.open('%1');").arg(QString::fromStdString(source.string())) + kLayer +
                          "velmor.setResult({list: s.smartFilters.length, visible: s.smartFiltersVisible});")
            .toObject();
    // The default of -1 makes a missing value fail instead of passing as an empty list. The same
    // idea is behind the odd defaults further down, such as -9 and toBool(true).
    EXPECT_EQ(empty.value("list").toInt(-1), 0) << show(empty);
    // A layer with no filters still reports its stack as visible, although the next script shows
    // that the flag cannot be set while the stack is empty.
    EXPECT_TRUE(empty.value("visible").toBool()) << show(empty);
    EXPECT_TRUE(script_error(connector, id++, kLayer + "s.smartFiltersVisible = false;")
                    .contains("This Smart Object has no Smart Filters."));
    // The picture before any filter, used to show that adding the two filters has a visible
    // effect.
    const QByteArray original = preview_digest(connector, id++);

    // The blur gets its radius and an opacity with a fraction; the median gets no settings and
    // must run on its defaults. Each call returns the index of the new entry, so the results are 0
    // and 1.
    const QString add = kLayer +
                        "var a = s.addSmartFilter('velmor.filters.gaussian_blur', {radius: 4}, {opacity: 33.5});"
                        "var b = s.addSmartFilter('velmor.filters.median', {}, {blendMode: 'lighter-color'});"
                        "velmor.setResult({a: a, b: b, list: s.smartFilters});";
    const QJsonObject added = script_result(connector, id++, add).toObject();
    EXPECT_EQ(added.value("a").toInt(-9), 0) << show(added);
    EXPECT_EQ(added.value("b").toInt(-9), 1) << show(added);
    const QJsonArray list = added.value("list").toArray();
    // Stops here on a wrong size, because the checks below index into the list.
    ASSERT_EQ(list.size(), 2) << show(added);
    EXPECT_EQ(list[0].toObject().value("filterId").toString(), "velmor.filters.gaussian_blur");
    EXPECT_EQ(list[0].toObject().value("name").toString(), "Gaussian Blur");
    // Opacity is kept as a whole percentage, so 33.5 reads back as 34.
    EXPECT_NEAR(list[0].toObject().value("opacity").toDouble(), 34.0, 1e-9);
    EXPECT_EQ(list[0].toObject().value("params").toObject().value("radius").toDouble(), 4.0);
    EXPECT_EQ(list[1].toObject().value("blendMode").toString(), "lighter-color");
    const QByteArray filtered = preview_digest(connector, id++);
    EXPECT_NE(filtered, original);

    // Refusals change nothing.
    const struct {
        // Runs after kLayer, so it can use s directly.
        const char* code;
        // Looked for as part of the error text, so any wording around it does not matter.
        const char* message;
    } refusals[] = {
        {"velmor.setResult(s.addSmartFilter('velmor.filters.invert'));",
         "Invert has no editable Smart Filter mapping. Rasterize the Smart Object to apply it destructively (Layer > "
         "Rasterize in the window; scripts cannot rasterize it)."},
        {"s.addSmartFilter('velmor.filters.gaussian_blur', {}, {blendMode: 'dissolve'});",
         "addSmartFilter: Smart Filters cannot use blend mode dissolve."},
        {"s.setSmartFilter(5, {visible: false});", "setSmartFilter: no Smart Filter at index 5 (the stack has 2)."},
        {"s.setSmartFilter(0, {params: {size: 3}});",
         "setSmartFilter: Smart Filter Gaussian Blur has no setting named size (settings: radius)."},
        {"s.setSmartFilter(0, {params: {radius: 'big'}});", "setSmartFilter: radius must be a number."},
        {"s.setSmartFilter(0, {speed: 1});", "setSmartFilter: unknown option speed."},
    };
    // Each case is a script of its own, because an error ends the script that raises it. They
    // cover a filter with no mapping, a blend mode, an index past the end, an unknown setting, a
    // value of the wrong type and an unknown option.
    for (const auto& refusal : refusals) {
        EXPECT_TRUE(script_error(connector, id++, kLayer + refusal.code).contains(refusal.message)) << refusal.code;
    }
    // Checked once after all the cases: a change left behind by any of them that shows in the
    // picture would alter the digest.
    EXPECT_EQ(preview_digest(connector, id++), filtered);

    // Values are clamped to what the entry can hold.
    const QJsonObject changed = script_result(connector, id++, kLayer +
                                                                   "s.setSmartFilter(0, {params: {radius: 5000}});"
                                                                   "s.setSmartFilter(1, {params: {radius: 0.5}});"
                                                                   "velmor.setResult(s.smartFilters);")
                                    .toObject();
    // Read by a separate script, so the values are those the document kept between requests.
    const QJsonArray clamped = script_result(connector, id++, kLayer + "velmor.setResult(s.smartFilters);").toArray();
    ASSERT_EQ(clamped.size(), 2) << show(changed);
    // 5000 is cut to the upper limit of 1000.
    EXPECT_EQ(clamped[0].toObject().value("params").toObject().value("radius").toDouble(), 1000.0);
    // 0.5 is raised to the lower limit of 1.
    EXPECT_EQ(clamped[1].toObject().value("params").toObject().value("radius").toDouble(), 1.0);
    // Kept so that redo can be checked against the picture and not only against the settings.
    const QByteArray wide = preview_digest(connector, id++);
    EXPECT_NE(wide, filtered);

    // Undo brings back the previous stack and pixels; redo the change.
    script_result(connector, id++, QStringLiteral("velmor.setResult(app.activeDocument.undo());"));
    // Both setSmartFilter calls were made in one script, and a single undo() has to take them back
    // together. Reading the list and the preview here must not add a history step, or the redo
    // below would have nothing to restore.
    const QJsonArray undone = script_result(connector, id++, kLayer + "velmor.setResult(s.smartFilters);").toArray();
    ASSERT_EQ(undone.size(), 2);
    EXPECT_EQ(undone[0].toObject().value("params").toObject().value("radius").toDouble(), 4.0);
    // The digest covers the median entry as well, whose radius is not checked after the undo.
    EXPECT_EQ(preview_digest(connector, id++), filtered);
    script_result(connector, id++, QStringLiteral("velmor.setResult(app.activeDocument.redo());"));
    EXPECT_EQ(preview_digest(connector, id++), wide);

    // Hide, move, remove.
    const QJsonObject edited =
        script_result(connector, id++, kLayer +
                                           "s.setSmartFilter(1, {visible: false});"
                                           "var hidden = s.smartFilters[1].visible;"
                                           "s.moveSmartFilter(0, 1);"
                                           "var moved = s.smartFilters.map(function (f) { return f.name; }).join();"
                                           "s.smartFiltersVisible = false; var off = s.smartFiltersVisible;"
                                           "s.smartFiltersVisible = true;"
                                           "velmor.setResult({hidden: hidden, moved: moved, off: off});")
            .toObject();
    EXPECT_FALSE(edited.value("hidden").toBool(true)) << show(edited);
    // Moving entry 0 to index 1 puts the blur behind the median. The median was hidden at index 1
    // before the move, so its flag has to travel with it to index 0; the reopened file is checked
    // for that.
    EXPECT_EQ(edited.value("moved").toString(), "Median,Gaussian Blur") << show(edited);
    // The script switches the whole stack off and on again, so the stack is visible when it is
    // saved and only the median stays hidden.
    EXPECT_FALSE(edited.value("off").toBool(true)) << show(edited);

    // Saved and reopened, each entry keeps its filter and settings.
    const QJsonObject saved_result =
        script_result(connector, id++,
                      QStringLiteral("velmor.setResult(app.activeDocument.saveAs('%1'));")
                          .arg(QString::fromStdString(saved.string())))
            .toObject();
    // A second reader, independent of the editor, looks at the saved file. Without it, a mistake
    // shared by the editor's own writing and reading would go unnoticed.
    const tools::ToolOutput listed = tools::run_python("psd_tools_list_smart_filters.py", kListSmartFilters,
                                                       tools::shell_quoted(saved.string()));
    // If the Python script failed, its output would hold no usable lines, so the text is shown and
    // the test stops.
    ASSERT_EQ(listed.status, 0) << listed.text;
    // The last field is the radius after clamping: 1.0 here and 1000.0 for the blur. Searching for
    // each line separately leaves the order unchecked; the reopened list below covers that.
    EXPECT_NE(listed.text.find("quadrants|1298427424|Mdn|1.0"), std::string::npos) << listed.text;
    EXPECT_NE(listed.text.find("quadrants|1198747202|GsnB|1000.0"), std::string::npos) << listed.text;
    const QJsonArray reopened =
        script_result(connector, id++,
                      QStringLiteral("var d = app.open('%1'); var s = d.findLayer('quadrants');"
                                     "velmor.setResult(s.smartFilters);")
                          .arg(QString::fromStdString(saved.string())))
            .toArray();
    ASSERT_EQ(reopened.size(), 2) << listed.text;
    // Median first and still hidden: the order and the entry's own visibility both survive the
    // file.
    EXPECT_EQ(reopened[0].toObject().value("filterId").toString(), "velmor.filters.median");
    EXPECT_FALSE(reopened[0].toObject().value("visible").toBool(true));
    EXPECT_EQ(reopened[1].toObject().value("filterId").toString(), "velmor.filters.gaussian_blur");
    EXPECT_EQ(reopened[1].toObject().value("params").toObject().value("radius").toDouble(), 1000.0);

    // Remove one, then clear; a cleared layer takes no further clear.
    const QJsonObject cleared =
        script_result(connector, id++, kLayer +
                                           "s.removeSmartFilter(0); var left = s.smartFilters.length;"
                                           "s.clearSmartFilters(); s.clearSmartFilters();"
                                           "velmor.setResult({left: left, after: s.smartFilters.length});")
            .toObject();
    EXPECT_EQ(cleared.value("left").toInt(-1), 1) << show(cleared);
    // The result is set after the second clearSmartFilters(), so an error from clearing an empty
    // stack would leave no value and give -1. Setting smartFiltersVisible on an empty stack, by
    // contrast, is an error.
    EXPECT_EQ(cleared.value("after").toInt(-1), 0) << show(cleared);
    (void)saved_result;
}

// On a smart object, applyFilter() puts an entry on the stack, which setSmartFilter() can then
// change by index like one made with addSmartFilter().
TEST(McpSmartFilters, ApplyFilterOnASmartObjectAddsAnEditableEntry) {
    ConnectorHome home;
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    const QJsonObject result =
        script_result(connector, 1,
                      QStringLiteral("app.open('%1');").arg(QString::fromStdString(source.string())) + kLayer +
                          "s.applyFilter('velmor.filters.add_noise', {amount: 20});"
                          "s.setSmartFilter(0, {params: {seed: -3}});"
                          "var f = s.smartFilters[0];"
                          "velmor.setResult({id: f.filterId, seed: f.params.seed, amount: f.params.amount});")
            .toObject();
    EXPECT_EQ(result.value("id").toString(), "velmor.filters.add_noise") << show(result);
    // A seed of -3 is raised to 0. The default of -1 keeps a missing seed from passing as that 0.
    EXPECT_EQ(result.value("seed").toDouble(-1), 0.0) << show(result);
    // Only the seed was named in the change, so the amount given to applyFilter() must remain.
    EXPECT_EQ(result.value("amount").toDouble(), 20.0) << show(result);
    // The noise entry still holds index 0, so the radial blur lands at index 1. Here the filter
    // itself turns down the value, and only the start of the message is compared.
    EXPECT_TRUE(script_error(connector, 2, kLayer + "s.applyFilter('velmor.filters.radial_blur', {});"
                                                    "s.setSmartFilter(1, {params: {quality: 'fast'}});")
                    .contains("Filter Radial Blur rejected those parameters: quality cannot be"));
}

// A stack masked by a feathered selection: the PSD holds the unmasked
// result and the cached contents, and reading mixes them by the saved mask
// into the pixels the editor showed before saving.
TEST(McpSmartFilters, AMaskedStackReadsBackAsItWasShown) {
    ConnectorHome home;
    const std::filesystem::path source = std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "smart-object.psd";
    const std::filesystem::path saved = std::filesystem::path(home.work().toStdString()) / "masked.psd";
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // A rolling hash over the layer's bytes: for bytes 1 and 2 it goes from 1 to 1 * 31 + 2 = 33.
    // The modulus keeps each step far below the limit of exact integers in JavaScript. Position
    // and size are joined in, so a shifted layer with equal bytes still differs.
    const QString digest = QStringLiteral(
        "function digest(l) { var p = l.getPixels(); var b = new Uint8Array(p.data); var h = 0;"
        "  for (var i = 0; i < b.length; ++i) h = (h * 31 + b[i]) % 1000000007;"
        "  return [p.x, p.y, p.width, p.height, h].join(); }");
    // Order matters: the plain digest comes before the filter, and the selection has to exist when
    // the filter is added so that it can mask it. The feather of 2 gives the mask partly covered
    // pixels, where rounding in the mix would show. arg() applies only to the second literal, so
    // the % in the hash code is left alone.
    const QJsonObject before =
        script_result(connector, 1,
                      digest + QStringLiteral("var d = app.open('%1'); var s = d.findLayer('quadrants');"
                                              "var plain = digest(s);"
                                              "d.selection.selectEllipse(2, 2, 20, 14); d.selection.feather(2);"
                                              "s.addSmartFilter('velmor.filters.gaussian_blur', {radius: 3});"
                                              "var shown = digest(s); var saved = d.saveAs('%2');"
                                              "velmor.setResult({plain: plain, shown: shown, saved: saved});")
                                   .arg(QString::fromStdString(source.string()),
                                        QString::fromStdString(saved.string())))
            .toObject();
    // The second script opens this file, so going on without it is pointless.
    ASSERT_TRUE(before.value("saved").toBool()) << show(before);
    // Guards the last check: if the filter had no effect, equal digests after reopening would
    // prove nothing about the mask.
    EXPECT_NE(before.value("plain").toString(), before.value("shown").toString());
    const QJsonObject after =
        script_result(connector, 2,
                      digest + QStringLiteral("var d = app.open('%1'); var s = d.findLayer('quadrants');"
                                              "velmor.setResult({shown: digest(s), count: s.smartFilters.length});")
                                   .arg(QString::fromStdString(saved.string())))
            .toObject();
    EXPECT_EQ(after.value("count").toInt(), 1) << show(after);
    // Bounds and bytes must match exactly; no tolerance is allowed for the mixing done on reading.
    EXPECT_EQ(after.value("shown").toString(), before.value("shown").toString());
}

}  // namespace
