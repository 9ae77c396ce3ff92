// The editor's start-up services at the real window: a second instance's
// paths arriving through the single-instance server, the batch export and
// its exit codes, and pictures of the window's widgets.

#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QTimer>
#include <QImage>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "support/qt_print.h"
#include "support/stderr_capture.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"
#include "ui/shell/single_instance_server.h"
#include "ui/window/command_line_files.h"

namespace velmor::ui {
namespace {

// Exercises the start-up helpers against a MainWindow made by the test harness, with small square
// PNGs in temporary folders as input. Results are read where a user or a script would see them:
// session titles and window state, the process exit code, stderr, and the files written. The
// export cases go through export_exit_code, which starts the export and then runs the
// application's event loop until something ends it. A failed write here is reported but does not
// stop the test, because the path is returned either way.
QString write_png(const QString& path, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

// Titles come in the session store's order, so comparing the list also checks the order in which
// files were opened.
QStringList session_titles(const MainWindow& window) {
    QStringList titles;
    for (const auto& session : window.session_store().sessions()) {
        titles.append(session->title);
    }
    return titles;
}

// The exit code the export hands to the application's event loop. The
// application's own loop, unlike a local one, lets later loops run again.
int export_exit_code(MainWindow& window, const QString& output, const QString& text) {
    // Ends the loop with -1 after 30 seconds if the export never does, a value apart from the 0, 2
    // and 3 the tests expect. The timer is local, so it is gone on return and cannot end a later
    // loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(30000);
    // This returns before the loop starts, and QCoreApplication::exit does nothing while no loop
    // runs. The code must therefore come from an event handled inside exec().
    run_cli_export(window, output, text);
    return QCoreApplication::exec();
}

TEST(CommandLineFiles, ASecondInstancesPathsOpenThroughTheServer) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("shots")));
    (void)write_png(folder.filePath(QStringLiteral("shots/a.png")), 4);
    const QString one = write_png(folder.filePath(QStringLiteral("one.png")), 4);
    const QString two = write_png(folder.filePath(QStringLiteral("two.png")), 4);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    SingleInstanceServer server;
    // The random id keeps the server's name apart from other test runs on the same machine.
    const QString name = QStringLiteral("velmor-test-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(server.listen(name));
    serve_second_instance_requests(window, server);
    // Minimized first, so that the later check shows the request itself brought the window back.
    window.showMinimized();

    // Four arguments give three documents: the folder yields its one picture, a.png, the empty
    // string yields nothing, and the two files follow in order.
    ASSERT_TRUE(forward_to_single_instance(
        name, {folder.filePath(QStringLiteral("shots")), QString(), one, two}));
    // The request arrives through the event loop, so the count is polled rather than read at once.
    QTRY_COMPARE(window.session_store().size(), 3U);
    EXPECT_EQ(session_titles(window),
              (QStringList{QStringLiteral("a.png"), QStringLiteral("one.png"), QStringLiteral("two.png")}));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    server.close();
}

TEST(CommandLineFiles, TheExportEndsWithItsCodeAndWritesWhatOthersRead) {
    QTemporaryDir folder;
    const QString source = write_png(folder.filePath(QStringLiteral("source.png")), 6);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    {
        // No document is open yet, so the export has nothing to write. Comparing the whole text
        // also shows that nothing else reached stderr.
        test::StderrCapture errors;
        EXPECT_EQ(export_exit_code(window, folder.filePath(QStringLiteral("none.png")), QString()), 2);
        EXPECT_EQ(errors.text(), QStringLiteral("Export failed: no document opened\n"));
    }
    open_command_line_files(window, {source});
    ASSERT_TRUE(window.has_active_document());
    // The extra layer marks the document as modified; without it, the unmodified check after the
    // export would prove nothing.
    window.add_layer(nullptr, false);
    ASSERT_TRUE(session_is_modified(window.session()));

    const QString tiff = folder.filePath(QStringLiteral("out.tif"));
    EXPECT_EQ(export_exit_code(window, tiff, QString()), 0);
    QProcess info;
    // tiffinfo is a separate program that must be on the search path; if it cannot start,
    // waitForFinished returns false and the test stops here.
    info.start(QStringLiteral("tiffinfo"), {tiff});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_EQ(info.exitCode(), 0);
    const QString described = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(described.contains(QStringLiteral("Image Width: 6 Image Length: 6"))) << described.toStdString();
    // Quitting asks nothing afterwards.
    EXPECT_FALSE(session_is_modified(window.session()));

    {
        test::StderrCapture errors;
        // The parent folder is never created, so the save fails although a document is open: code
        // 3, as against 2 for no document.
        const QString unwritable = folder.filePath(QStringLiteral("missing-folder/out.png"));
        EXPECT_EQ(export_exit_code(window, unwritable, QString()), 3);
        EXPECT_TRUE(errors.text().contains(QStringLiteral("Export failed: could not save ") + unwritable));
    }
}

TEST(CommandLineFiles, AScreenshotOfANamedWidgetOrNothing) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const QString missing = folder.filePath(QStringLiteral("missing.png"));
    EXPECT_FALSE(save_debug_screenshot(window, missing, QStringLiteral("noSuchWidget"), QRect()));
    EXPECT_FALSE(QFileInfo::exists(missing));

    const QString tabs = folder.filePath(QStringLiteral("tabs.png"));
    ASSERT_TRUE(save_debug_screenshot(window, tabs, QStringLiteral("documentTabs"), QRect()));
    // Pictures are in device pixels while widget sizes are logical. At a ratio of 2, the 10 by 7
    // part below becomes 20 by 14.
    EXPECT_EQ(QImage(tabs).size(), window.document_tabs()->size() * window.devicePixelRatio());
    const QString part = folder.filePath(QStringLiteral("part.png"));
    ASSERT_TRUE(save_debug_screenshot(window, part, QString(), QRect(0, 0, 10, 7)));
    EXPECT_EQ(QImage(part).size(), QSize(10, 7) * window.devicePixelRatio());
}

}  // namespace
}  // namespace velmor::ui
