// Opening in a window nobody sees, set up as velmor-mcp's hidden workspace
// (unattended, shown off screen with its painting off): the readouts catch
// up when the window is pictured, the recent lists take the file at once and
// the stored history after the turn (after a script's run ends); and, in
// any window, a closed document's pixels and the redo states an edit drops
// are freed off the interface thread.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/recent/recent_history.h"
#include "ui/session/document_session.h"
#include "ui/shell/background_workers.h"

namespace velmor::ui {
namespace {

QString write_png(const test::ScratchFolder& folder, const char* name, int width, int height) {
    const QString path = QString::fromStdString((folder / name).string());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(path, "PNG"));
    return QFileInfo(path).absoluteFilePath();
}

void open(MainWindow& window, const QString& path) {
    window.open_document_path(path, MainWindow::OpenExisting::OpenAgain, MainWindow::PdfOpen::ImportOnly,
                              MainWindow::TemplateOpen::AsUntitled);
}

QString label_text(MainWindow& window, const char* name) {
    const QLabel* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label == nullptr ? QStringLiteral("<missing>") : label->text();
}

bool stored_first(const QString& key, const QString& path) {
    return read_recent_history(key).value(0) == path;
}

// The connector's own window: unattended, shown, painting nothing.
struct ConnectorWindow {
    explicit ConnectorWindow(bool fake_script_host = false) : harness(false, fake_script_host) {
        window().set_unattended_automation(true);
        window().setUpdatesEnabled(false);
        window().show();
    }
    MainWindow& window() { return harness.window(); }
    test::WindowHarness harness;
};

TEST(UnseenWindowOpen, TheReadoutsShowTheOpenedDocumentOnceTheWindowIsPictured) {
    const test::ScratchFolder folder;
    const QString first = write_png(folder, "first.png", 7, 5);
    const QString second = write_png(folder, "second.png", 9, 4);
    ConnectorWindow connector;
    MainWindow& window = connector.window();

    open(window, first);
    window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed);
    open(window, second);
    ASSERT_TRUE(window.has_active_document());
    EXPECT_EQ(window.session().file_path, second);

    // The picture a screenshot takes turns painting on and brings the readouts up to date.
    window.ensure_layer_row_widgets();
    const QString shown = label_text(window, "documentInfoLabel");
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Document: 9 x 4 px"))) << shown.toStdString();
    // Exactly what a refresh in a window a person watches writes.
    window.refresh_document_info();
    EXPECT_EQ(label_text(window, "documentInfoLabel"), shown);

    // From now on the window is seen: the readouts follow each change at once.
    window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed);
    EXPECT_EQ(label_text(window, "documentInfoLabel"), QStringLiteral("No document"));
}

TEST(UnseenWindowOpen, AnUnattendedHiddenWindowCatchesUpWhenShown) {
    const test::ScratchFolder folder;
    const QString path = write_png(folder, "hidden.png", 6, 3);
    test::WindowHarness harness(false);
    MainWindow& window = harness.window();
    window.set_unattended_automation(true);
    open(window, path);
    ASSERT_TRUE(window.has_active_document());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(label_text(window, "documentInfoLabel").startsWith(QStringLiteral("Document: 6 x 3 px")));
}

TEST(UnseenWindowOpen, TheRecentListsTakeTheFileAtOnceAndTheStoredHistoryAfterTheTurn) {
    const test::ScratchFolder folder;
    const QString first = write_png(folder, "one.png", 4, 4);
    const QString second = write_png(folder, "two.png", 5, 5);
    ConnectorWindow connector;
    MainWindow& window = connector.window();
    const QString files = QString::fromLatin1(kRecentFilesKey);
    const QString folders = QString::fromLatin1(kRecentFoldersKey);

    open(window, first);
    open(window, second);
    EXPECT_EQ(window.recent_files().value(0), second);
    EXPECT_EQ(window.recent_files().value(1), first);
    EXPECT_EQ(window.recent_folders().value(0), QFileInfo(first).absolutePath());
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored_first(files, second); }, 5000));
    const QList<QString> stored = read_recent_history(files);
    EXPECT_EQ(stored.value(1), first);
    EXPECT_EQ(stored.count(second), 1);
    EXPECT_TRUE(stored_first(folders, QFileInfo(first).absolutePath()));
}

TEST(UnseenWindowOpen, AStoredHistoryWriteWaitsForTheScriptRunToEnd) {
    const test::ScratchFolder folder;
    const QString path = write_png(folder, "scripted.png", 4, 4);
    ConnectorWindow connector(true);
    MainWindow& window = connector.window();
    test::FakeScriptRunControl* run = connector.harness.run_control();
    ASSERT_NE(run, nullptr);
    const QString files = QString::fromLatin1(kRecentFilesKey);

    run->active = true;
    emit run->run_state_changed();
    open(window, path);
    EXPECT_EQ(window.recent_files().value(0), path);
    // A run pumps events between its calls; the write is not among them.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(stored_first(files, path));

    run->active = false;
    emit run->run_state_changed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored_first(files, path); }, 5000));
}

TEST(UnseenWindowOpen, AQueuedAdditionIsStoredBeforeTheListIsCleared) {
    const test::ScratchFolder folder;
    const QString cleared = write_png(folder, "cleared.png", 4, 4);
    const QString kept = write_png(folder, "kept.png", 4, 4);
    const QString files = QString::fromLatin1(kRecentFilesKey);
    ConnectorWindow connector(true);
    MainWindow& window = connector.window();
    test::FakeScriptRunControl* run = connector.harness.run_control();
    ASSERT_NE(run, nullptr);
    run->active = true;
    open(window, cleared);
    // The clear comes after the queued addition, so it clears that too.
    window.clear_recent_files();
    EXPECT_TRUE(window.recent_files().isEmpty());
    EXPECT_TRUE(read_recent_history(files).isEmpty());

    open(window, kept);
    run->active = false;
    emit run->run_state_changed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored_first(files, kept); }, 5000));
    EXPECT_EQ(read_recent_history(files).count(cleared), 0);
}

// A record the layer's owner drops as it is destroyed tells which thread freed it.
struct DropProbe {
    std::atomic<bool> dropped{false};
    std::thread::id thread;

    std::shared_ptr<PsdNativeLayerColors> colors() {
        auto made = std::make_shared<PsdNativeLayerColors>();
        made->gradient_map = std::shared_ptr<const void>(new int(0), [this](const void* value) {
            thread = std::this_thread::get_id();
            delete static_cast<const int*>(value);
            dropped.store(true);
        });
        return made;
    }
};

TEST(UnseenWindowOpen, AnEditAfterAnUndoFreesTheRedoStateOffTheInterfaceThread) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(6, 6, PixelFormat::rgba8());
    Layer layer(document.allocate_layer_id(), "Paint", PixelBuffer(6, 6, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 6, 6});
    document.add_layer(std::move(layer));
    harness.add_document(std::move(document));

    DropProbe probe;
    window.push_undo_snapshot(QStringLiteral("Mark"));
    // Only the state after the step holds the probe: undo moves it to the redo list.
    window.document().layers().front().set_psd_native_colors(probe.colors());
    window.undo();
    ASSERT_EQ(window.session().history.redo_states.size(), 1U);
    EXPECT_FALSE(probe.dropped.load());

    window.push_undo_snapshot(QStringLiteral("Another"));
    EXPECT_TRUE(window.session().history.redo_states.empty());
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::seconds(10)));
    ASSERT_TRUE(probe.dropped.load());
    EXPECT_NE(probe.thread, std::this_thread::get_id());
}

TEST(UnseenWindowOpen, AClosedDocumentIsFreedOffTheInterfaceThread) {
    const test::ScratchFolder folder;
    const QString path = write_png(folder, "freed.png", 8, 8);
    ConnectorWindow connector;
    MainWindow& window = connector.window();
    open(window, path);
    ASSERT_TRUE(window.has_active_document());

    DropProbe probe;
    window.document().layers().front().set_psd_native_colors(probe.colors());

    ASSERT_TRUE(window.close_document_session(window.session(), MainWindow::CloseConfirmation::confirmed));
    EXPECT_FALSE(window.has_active_document());
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::seconds(10)));
    ASSERT_TRUE(probe.dropped.load());
    EXPECT_NE(probe.thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace velmor::ui
