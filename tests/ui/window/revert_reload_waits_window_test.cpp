// Revert and Reopen read the file on a worker while the window runs events:
// a document or the window closed during that wait ends the command quietly,
// never touching what is gone.

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <vector>

#include "support/slow_document_reads.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

enum class Command { revert, reopen };
enum class Closed { document, window };

TEST(RevertAndReopenWaits, ADocumentOrTheWindowClosedDuringTheReadEndsTheCommandQuietly) {
    struct Case {
        const char* name;
        Command command;
        Closed closed;
    };
    const Case cases[] = {
        {"revert, document closed", Command::revert, Closed::document},
        {"revert, window closed", Command::revert, Closed::window},
        {"reopen, document closed", Command::reopen, Closed::document},
        {"reopen, window closed", Command::reopen, Closed::window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("waited.png"));
        QImage image(7, 3, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(path, "PNG"));
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        window.open_document_path(path, MainWindow::OpenExisting::Activate, MainWindow::PdfOpen::AllowViewer,
                                  MainWindow::TemplateOpen::AsUntitled);
        ASSERT_TRUE(window.has_active_document());
        const std::int64_t id = window.session().id;
        const test::SlowReads slow(std::chrono::milliseconds(500));
        QTimer::singleShot(100, &window, [&window, id, closed = c.closed] {
            if (closed == Closed::window) {
                window.close();
            } else if (DocumentSession* open = window.session_with_id(id)) {
                window.close_document_session(*open, MainWindow::CloseConfirmation::confirmed);
            }
        });
        if (c.command == Command::revert) {
            window.revert_active_document();
        } else {
            window.reopen_document_session(window.session());
        }
        const auto ids = window.session_store().ids();
        if (c.closed == Closed::window) {
            // The closed window takes nothing new: the document stays as it was.
            EXPECT_FALSE(window.isVisible());
            EXPECT_EQ(ids, std::vector<std::int64_t>{id});
            continue;
        }
        EXPECT_EQ(window.session_with_id(id), nullptr);
        if (c.command == Command::revert) {
            // The file was read: it opens as a document of its own.
            ASSERT_EQ(ids.size(), 1u);
            EXPECT_EQ(window.session_with_id(ids.front())->file_path, path);
        } else {
            // Reopen reads into the closed document: nothing is left to fill.
            EXPECT_TRUE(ids.empty());
        }
    }
}

}  // namespace
}  // namespace velmor::ui
