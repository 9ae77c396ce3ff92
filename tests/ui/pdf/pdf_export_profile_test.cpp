// The PDF export's stage timings with "VELMOR_UI_PROFILE" set. A program of
// its own: the variable is read once per process, at the first timed stage.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "support/layer_fixtures.h"
#include "support/stderr_capture.h"
#include "ui/pdf/pdf_export_options.h"
#include "ui/pdf/pdf_image_export.h"

namespace velmor::ui {
namespace {

TEST(PdfExportProfile, EachStageOfTheExportIsTimed) {
    ::setenv("VELMOR_UI_PROFILE", "", 1);
    std::vector<Document> documents;
    for (int index = 0; index < 3; ++index) {
        Document document(40, 30, PixelFormat::rgba8());
        document.add_layer(test::placed_layer(1, PixelBuffer(40, 30, PixelFormat::rgba8())));
        documents.push_back(std::move(document));
    }
    std::vector<const Document*> list;
    for (const Document& document : documents) {
        list.push_back(&document);
    }
    QTemporaryDir folder;
    QString text;
    {
        test::StderrCapture capture;
        ASSERT_TRUE(write_image_pages(list, folder.filePath(QStringLiteral("timed.pdf")), PdfExportOptions{}));
        text = capture.text();
    }
    const auto count = [&text](const QString& pattern) {
        return static_cast<int>(text.count(QRegularExpression(QStringLiteral("^VELMOR_UI_PROFILE stage=") + pattern,
                                                              QRegularExpression::MultilineOption)));
    };
    for (const char* page : {"1", "2", "3"}) {
        EXPECT_EQ(count(QStringLiteral("pdf_export\\.composite elapsed_ms=\\S+ detail=\"page=%1\"$").arg(page)), 1)
            << text.toStdString();
    }
    // On worker threads without a detail, inline with the page's.
    EXPECT_EQ(count(QStringLiteral("pdf_export\\.encode elapsed_ms=\\S+")), 3) << text.toStdString();
    EXPECT_EQ(count(QStringLiteral("pdf_export\\.finish elapsed_ms=\\S+$")), 1) << text.toStdString();
}

}  // namespace
}  // namespace velmor::ui
