// A PDF that keeps its layers for reopening opens through app.open as an
// agent drives velmor-mcp: the same layer tree as the document it was made
// from, with the PDF noted as the source of the layers.

#include "mcp/connector_process.h"

#include "core/model/layer.h"
#include "formats/pdf/pdf_finish.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/photoshop_pdf_layers.h"
#include "formats/psd/psd_external_tools.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using velmor::test::Connector;
using velmor::test::ConnectorHome;
using velmor::test::show;
using velmor::test::structured;
namespace tools = velmor::psd::testing;

// Top to bottom, groups in brackets, as the script below writes it.
std::string tree_of(const std::vector<velmor::Layer>& layers) {
    std::string text;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        text += it->name();
        if (it->kind() == velmor::LayerKind::group) {
            text += "[" + tree_of(it->children()) + "]";
        }
        text += ";";
    }
    return text;
}

// Builds the PDF by hand as text and records where each object starts, because the cross-reference
// table needs exact byte offsets. Changing any body is fine, since the offsets are measured while
// writing.
std::vector<std::uint8_t> one_page_pdf() {
    std::string text = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    // The object number is the count after the push, so the first call writes object 1. The bodies
    // refer to each other by number (2 0 R, 3 0 R), so the order of the three calls matters.
    const auto add = [&](const std::string& body) {
        offsets.push_back(text.size());
        text += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
    const std::size_t xref = text.size();
    // The table covers four entries from object 0: the fixed free entry plus the three objects. A
    // fourth object would need this count and /Size in the trailer raised together.
    text += "xref\n0 4\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        // A table entry has a fixed length of 20 bytes, so the offset is padded to ten digits and
        // the space before the line break counts. The header line is 9 bytes long, which makes the
        // first entry 0000000009 00000 n.
        text += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    text += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return {text.begin(), text.end()};
}

TEST(McpPdfLayers, ALayeredPdfOpensWithItsLayerTree) {
    const velmor::Document source = velmor::psd::DocumentIo::read_file(
        std::filesystem::path(VELMOR_TEST_DATA_DIR) / "psd" / "groups.psd",
        velmor::psd::ReadOptions{true, false, false, nullptr, std::nullopt});
    const velmor::psd::PhotoshopPdfLayers layers = velmor::psd::photoshop_pdf_layers(source, {});
    velmor::pdf::FinishOptions finish;
    // The options hold a pointer, so the layers have to live until finish_pdf has returned.
    finish.photoshop_layers = &layers;
    ConnectorHome home;
    const std::filesystem::path pdf = std::filesystem::path(home.work().toStdString()) / "layered.pdf";
    {
        // The stream is a temporary that closes at the end of its statement, so the whole PDF is
        // on disk before the connector starts and opens it.
        const std::vector<std::uint8_t> bytes = velmor::pdf::finish_pdf(one_page_pdf(), finish);
        std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
    }
    Connector connector(home);
    ASSERT_TRUE(connector.started());
    connector.initialize();
    // The script's walk must format exactly as tree_of does: last list entry first, children in
    // brackets, a semicolon after each layer. A group G holding a below b gives G[b;a;]; on both
    // sides.
    const QString code = QStringLiteral("var d = app.open('%1');"
                                        "function walk(list) { var t = '';"
                                        "  for (var i = list.length - 1; i >= 0; --i) { var l = list[i]; t += l.name;"
                                        "    if (l.isGroup) t += '[' + walk(l.children) + ']'; t += ';'; }"
                                        "  return t; }"
                                        "velmor.setResult(d.width + 'x' + d.height + ' ' + walk(d.layers));")
                             .arg(QString::fromStdString(pdf.string()));
    const QJsonObject result = structured(connector.tool(1, "execute_script", {{"code", code}}));
    EXPECT_EQ(result.value("result").toString().toStdString(),
              std::to_string(source.width()) + "x" + std::to_string(source.height()) + " " +
                  tree_of(source.layers()))
        << show(result);
}

}  // namespace
