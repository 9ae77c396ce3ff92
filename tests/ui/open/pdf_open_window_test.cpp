// PDF and Illustrator files opened in the real window as File > Open opens
// them: cairo's page, qpdf's encrypted copy and the page under an ".ai" name
// each end in the "Open failed" box with this build's refusal, and nothing
// half-made stays open.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/own_codec_test_support.h"
#include "support/window_harness.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using test::run_command;
using test::shell_quoted;

// Makes three files with command line tools and opens each by path in one shared window, so no
// file dialog is involved. The handler copies the text out of the failure box and closes it, which
// lets the open return. After each file the window must hold no session and no progress, so the
// next one starts from the same state. rsvg-convert and qpdf must be present in /usr/bin.
TEST(PdfOpenWindow, PdfFilesEndInTheOpenFailedBox) {
    test::ScratchFolder folder("velmor-pdf-open-window");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before rsvg-convert reads it.
    std::ofstream(folder / "page.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='40'>"
                                          "<rect x='5' y='5' width='30' height='20' fill='#cc3300'/></svg>";
    ASSERT_EQ(run_command("/usr/bin/rsvg-convert -f pdf -o " + shell_quoted(folder / "page.pdf") + " " +
                          shell_quoted(folder / "page.svg"))
                  .status,
              0);
    // This copy needs a password to be read, yet only the failure box is expected: the refusal
    // comes without a password question.
    ASSERT_EQ(run_command("/usr/bin/qpdf --encrypt secret secret 256 -- " + shell_quoted(folder / "page.pdf") + " " +
                          shell_quoted(folder / "locked.pdf"))
                  .status,
              0);
    std::filesystem::copy_file(folder / "page.pdf", folder / "drawing.ai");

    test::WindowHarness harness;
    MainWindow& window = harness.window();
    for (const char* name : {"page.pdf", "locked.pdf", "drawing.ai"}) {
        SCOPED_TRACE(name);
        QString shown;
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("openFailedMessageBox"), [&shown](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            // Both texts are joined, so the refusal is found in whichever of them holds it.
            shown = box.text() + QLatin1Char('\n') + box.informativeText();
            box.accept();
        });
        window.open_document_path(QString::fromStdString((folder / name).string()),
                                  MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                  MainWindow::TemplateOpen::AsUntitled);
        EXPECT_TRUE(answers.all_answered());
        EXPECT_TRUE(shown.contains(QStringLiteral("This build of Velmor cannot open PDF files.")))
            << shown.toStdString();
        EXPECT_TRUE(window.session_store().ids().empty());
        EXPECT_EQ(window.current_open_progress(), nullptr);
        EXPECT_EQ(test::DialogAnswerer::find_visible(QStringLiteral("pdfPageImagesProgressDialog")), nullptr);
    }
}

}  // namespace
}  // namespace velmor::ui
