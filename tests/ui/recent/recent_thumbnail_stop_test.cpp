// Once the background workers are told to stop, the document pass decodes
// nothing and asks to be tried again. The stop signal is one-way and
// process-wide, so this test has a program of its own.

#include "ui/recent/recent_thumbnail_reader.h"
#include "ui/shell/background_workers.h"

#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace velmor::ui {
namespace {

TEST(RecentThumbnailStop, DocumentPassAfterStopDecodesNothing) {
    velmor::test::ScratchFolder folder{"velmor-recent-stop"};
    const auto path = folder / "layers.psd";
    ASSERT_EQ(velmor::test::run_command("/usr/bin/convert -size 16x16 xc:red " + velmor::test::shell_quoted(path))
                  .status,
              0);
    const QString source = QString::fromStdString(path.string());
    const long long size = QFileInfo(source).size();
    ASSERT_EQ(read_recent_thumbnail(source, size, RecentThumbnailPass::document, kRecentThumbnailLocalLimits).outcome,
              RecentThumbnailOutcome::ready);

    request_background_workers_stop();
    const int reads = recent_thumbnail_document_reads_for_testing();
    const int opens = recent_thumbnail_file_opens_for_testing();
    const auto stopped = read_recent_thumbnail(source, size, RecentThumbnailPass::document, kRecentThumbnailLocalLimits);
    EXPECT_EQ(stopped.outcome, RecentThumbnailOutcome::retry_later);
    EXPECT_TRUE(stopped.image.isNull());
    EXPECT_EQ(recent_thumbnail_document_reads_for_testing(), reads);
    EXPECT_EQ(recent_thumbnail_file_opens_for_testing(), opens);
}

}  // namespace
}  // namespace velmor::ui
