// A person's live-preview dialog holds the edit lock while an agent's script
// runs: the script's edits fail with the lock message and the document stays
// as it was until the last guard ends.

#include <gtest/gtest.h>

#include <optional>

#include "scripting/host/script_host_fixture.h"
#include "ui/canvas/canvas_widget.h"

namespace velmor::ui {
namespace {

using test_support::HostFixture;
using test_support::kLayer;

struct ScriptEditLock : HostFixture {
    [[nodiscard]] float opacity(std::int64_t id) {
        return window.session_with_id(id)->document.find_layer(kLayer)->opacity();
    }
};

TEST_F(ScriptEditLock, AnAgentsEditFailsWhileAPreviewDialogHoldsTheLock) {
    const std::int64_t id = add_document(QStringLiteral("doc"));
    const float before = opacity(id);
    std::optional<MainWindow::PreviewDialogEditLock> outer;
    std::optional<MainWindow::PreviewDialogEditLock> inner;
    on_probe = [&] {
        // The dialog opens while the script runs, and opens a nested one.
        outer.emplace(window.lock_preview_dialog_edits());
        inner.emplace(window.lock_preview_dialog_edits());
    };
    const QString edit = QStringLiteral("app.getDocument('%1').getLayer('1').opacity = 30;").arg(id);
    run(QStringLiteral("probe.trigger();") + edit, QStringLiteral("agent.js"), true);
    ASSERT_TRUE(wait_idle());
    const std::vector<QString> errors = texts(ScriptEngineHost::MessageKind::Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.front().contains(QStringLiteral("Finish the open dialog before editing the document")))
        << errors.front().toStdString();
    EXPECT_EQ(opacity(id), before);

    // Nested guards hold until the last one ends.
    on_probe = nullptr;
    outer.reset();
    EXPECT_TRUE(window.preview_dialog_edit_locked());
    messages.clear();
    run(edit, QStringLiteral("agent.js"), true);
    ASSERT_TRUE(wait_idle());
    EXPECT_FALSE(texts(ScriptEngineHost::MessageKind::Error).empty());
    EXPECT_EQ(opacity(id), before);

    inner->release();
    inner->release();
    EXPECT_FALSE(window.preview_dialog_edit_locked());
    messages.clear();
    run(edit, QStringLiteral("agent.js"), true);
    ASSERT_TRUE(wait_idle());
    EXPECT_TRUE(texts(ScriptEngineHost::MessageKind::Error).empty());
    EXPECT_NE(opacity(id), before);
}

TEST_F(ScriptEditLock, AMovedGuardEndsItsLevelOnce) {
    add_document(QStringLiteral("doc"));
    {
        MainWindow::PreviewDialogEditLock first = window.lock_preview_dialog_edits();
        MainWindow::PreviewDialogEditLock second(std::move(first));
        EXPECT_FALSE(first.active());
        EXPECT_TRUE(second.active());
        MainWindow::PreviewDialogEditLock other = window.lock_preview_dialog_edits();
        second.release();
        // One level is still held by `other`; the moved-from guard ends nothing.
        EXPECT_TRUE(window.preview_dialog_edit_locked());
        EXPECT_TRUE(window.active_canvas()->edit_locked());
    }
    EXPECT_FALSE(window.preview_dialog_edit_locked());
    EXPECT_FALSE(window.active_canvas()->edit_locked());
    // An end without a begin changes nothing.
    window.end_preview_dialog_edit_lock();
    EXPECT_FALSE(window.preview_dialog_edit_locked());
    window.begin_preview_dialog_edit_lock();
    EXPECT_TRUE(window.preview_dialog_edit_locked());
    window.end_preview_dialog_edit_lock();
}

}  // namespace
}  // namespace velmor::ui
