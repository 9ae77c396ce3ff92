// The download progress window over the real main window: its parts, the
// file line's megabytes, the bar, and the elided source link with its copy
// actions.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "support/window_harness.h"
#include "ui/dialogs/model_download_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Holds the place at file 2 of 3 and the name at model.onnx, so a caller varies just the size, the
// source and the byte counts. The size feeds the megabytes on the file line, while received and
// total drive the bar, so the two can be set apart from each other.
ModelDownloadProgress snapshot(qint64 file_size, const QUrl& source, qint64 received, qint64 total) {
    ModelDownloadProgress progress;
    progress.received = received;
    progress.total = total;
    progress.file_index = 2;
    progress.file_count = 3;
    progress.file_name = QStringLiteral("model.onnx");
    progress.file_size = file_size;
    progress.source = source;
    return progress;
}

TEST(ModelDownloadDialogWindow, ShowsTheFileItsSourceAndHowFar) {
    test::WindowHarness harness;
    ModelDownloadDialog dialog(&harness.window());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Downloading");
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    EXPECT_GE(dialog.width(), 700);
    auto* heading = dialog.findChild<QLabel*>("modelDownloadHeadingLabel");
    auto* file = dialog.findChild<QLabel*>("modelDownloadFileLabel");
    auto* from = dialog.findChild<QLabel*>("modelDownloadFromLabel");
    auto* link = dialog.findChild<ElidedLinkLabel*>("modelDownloadLinkLabel");
    auto* bar = dialog.findChild<QProgressBar*>("modelDownloadProgressBar");
    auto* copy = dialog.findChild<QPushButton*>("modelDownloadCopyLinkButton");
    auto* cancel = dialog.findChild<QPushButton*>("modelDownloadCancelButton");
    // findChild gives null when the name or the type does not match; one fatal check here keeps
    // the lines below from dereferencing it.
    ASSERT_TRUE(heading && file && from && link && bar && copy && cancel);
    EXPECT_EQ(from->text(), "From:");
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_FALSE(copy->isEnabled());
    // Qt makes push buttons in a dialog auto-default unless told otherwise, and then Enter could
    // press this one.
    EXPECT_FALSE(copy->autoDefault());

    dialog.set_heading(QStringLiteral("Downloading the text recognition models"));
    EXPECT_EQ(dialog.heading_text(), "Downloading the text recognition models");
    EXPECT_EQ(heading->text(), dialog.heading_text());

    struct Case {
        qint64 file_size;
        qint64 received;
        qint64 total;
        const char* file_text;
        int bar;
    };
    // Megabytes are decimal: 9999999 bytes is still under ten million, keeps one decimal and
    // rounds to 10.0, while 10000000 shows none. The bar counts thousandths of the total:
    // 226052787 of 234421644 is 964.3, shown as 964. A total of 0 has to give 0, not a division by
    // zero.
    const Case cases[] = {
        {9999999, 250, 1000, "File 2 of 3: model.onnx (10.0 MB)", 250},
        {10000000, 999, 1000, "File 2 of 3: model.onnx (10 MB)", 999},
        {1234567, 5, 0, "File 2 of 3: model.onnx (1.2 MB)", 0},
        {226052787, 226052787, 234421644, "File 2 of 3: model.onnx (226 MB)", 964},
    };
    const QUrl source(QStringLiteral("https://example.org/releases/download/ai-models-4/model.onnx"));
    // One dialog takes all the cases in turn, and the text the last one leaves, 226 MB, is what
    // the final snapshot below must keep.
    for (const Case& c : cases) {
        dialog.set_progress(snapshot(c.file_size, source, c.received, c.total));
        EXPECT_EQ(dialog.file_text(), c.file_text);
        EXPECT_EQ(bar->value(), c.bar) << c.file_text;
    }
    EXPECT_EQ(link->link(), source.toString());
    EXPECT_EQ(link->toolTip(), source.toString());
    EXPECT_TRUE(copy->isEnabled());

    // The final snapshot names no file: the line stays.
    ModelDownloadProgress done;
    done.received = done.total = 10;
    done.file_index = done.file_count = 3;
    dialog.set_progress(done);
    EXPECT_EQ(dialog.file_text(), "File 2 of 3: model.onnx (226 MB)");
    EXPECT_EQ(bar->value(), 1000);
    // No source was set in that snapshot either, and the link keeps the earlier address.
    EXPECT_EQ(link->link(), source.toString());

    // A local source shows its path.
    dialog.set_progress(snapshot(1, QUrl::fromLocalFile(QStringLiteral("/tmp/models/model.onnx")), 0, 1));
    EXPECT_EQ(link->link(), "/tmp/models/model.onnx");

    // The clipboard is shared by the whole application, so it is emptied first; the text found
    // afterwards can then only come from this click.
    QApplication::clipboard()->clear();
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "/tmp/models/model.onnx");
    bool rejected = false;
    QObject::connect(&dialog, &QDialog::rejected, [&] { rejected = true; });
    cancel->click();
    EXPECT_TRUE(rejected);
}

TEST(ModelDownloadDialogWindow, ALongLinkIsElidedInTheMiddleAndCopiedWhole) {
    test::WindowHarness harness;
    ModelDownloadDialog dialog(&harness.window());
    dialog.show();
    auto* link = dialog.findChild<ElidedLinkLabel*>("modelDownloadLinkLabel");
    ASSERT_NE(link, nullptr);
    // 20 + 400 + 13 = 433 characters, too wide for the dialog as first shown. The filler sits in
    // the middle, so both ends stay recognizable after the elision.
    const QString full = QStringLiteral("https://example.org/") + QString(400, QLatin1Char('a')) +
                         QStringLiteral("/the-end.onnx");
    ModelDownloadProgress progress = snapshot(1, QUrl(full), 0, 1);
    dialog.set_progress(progress);
    // The elision depends on the label's width, so pending layout events run before the text is
    // read.
    QApplication::processEvents();
    EXPECT_TRUE(link->elided());
    EXPECT_LT(link->text().size(), full.size());
    EXPECT_TRUE(link->text().startsWith("https://example.org/")) << link->text().toStdString();
    EXPECT_TRUE(link->text().endsWith("the-end.onnx")) << link->text().toStdString();
    // Selecting elided text would copy the shortened form, so selection is off in this state and
    // the menu below gives the whole link.
    EXPECT_EQ(link->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_LE(link->fontMetrics().horizontalAdvance(link->text()), link->contentsRect().width());

    std::unique_ptr<QMenu> menu = link->context_menu();
    EXPECT_EQ(menu->objectName(), "modelDownloadLinkMenu");
    ASSERT_EQ(menu->actions().size(), 1);
    QAction* copy = menu->actions().front();
    EXPECT_EQ(copy->text(), "Copy Link");
    EXPECT_TRUE(copy->isEnabled());
    QApplication::clipboard()->clear();
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), full);

    // Wide enough again: the whole link, selectable.
    dialog.resize(6000, dialog.height());
    // Lets the new width reach the label, which has to go back from elided to whole.
    QApplication::processEvents();
    EXPECT_FALSE(link->elided());
    EXPECT_EQ(link->text(), full);
    EXPECT_EQ(link->textInteractionFlags(), Qt::TextSelectableByMouse);

    // A label without a link still builds its menu with the one action in it, disabled, so front()
    // is valid here.
    ElidedLinkLabel empty(nullptr);
    std::unique_ptr<QMenu> nothing = empty.context_menu();
    EXPECT_FALSE(nothing->actions().front()->isEnabled());
}

}  // namespace
}  // namespace velmor::ui
