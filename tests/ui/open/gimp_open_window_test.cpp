// File > Open of bzip2- and xz-wrapped GIMP files written by GIMP: the
// document comes up with its Erase and Split layers turned into masked groups.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Runs once per compressed copy, each with a fresh temporary folder and window, so the second file
// cannot pass on what the first left open. Control goes from the queued dialog answer through the
// file.open command to the session's path, and then down the layer tree. The ASSERT checks come
// first because the indexing after them relies on those sizes.
TEST(GimpOpen, FileOpenOfWrappedGimpFilesShowsTheirMaskedGroups) {
    for (const char* name : {"composite.xcf.bz2", "composite.xcf.xz"}) {
        SCOPED_TRACE(name);
        QTemporaryDir folder;
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMOR_TEST_DATA_DIR "/xcf/") + QLatin1String(name),
                                folder.filePath(QLatin1String(name))));
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        test::DialogAnswerer answers;
        // Queued before the trigger, because the dialog asks for its answer while file.open is
        // still running.
        answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {name}));
        harness.trigger(QStringLiteral("file.open"));
        ASSERT_TRUE(answers.all_answered());
        ASSERT_EQ(window.session().file_path, folder.filePath(QLatin1String(name)));

        const Document& document = window.document();
        ASSERT_EQ(document.layers().size(), 1u);
        const Layer& split = document.layers()[0];
        EXPECT_EQ(split.name(), "Split");
        EXPECT_EQ(split.kind(), LayerKind::group);
        ASSERT_TRUE(split.mask().has_value());
        ASSERT_EQ(split.children().size(), 2u);
        EXPECT_EQ(split.children()[0].name(), "Eraser");
        // The sizes of these inner lists are not asserted, so their children are reached with
        // at().
        EXPECT_TRUE(split.children()[0].children().at(1).clipped());
        EXPECT_TRUE(split.children()[1].children().at(2).mask().has_value());
    }
}

}  // namespace
}  // namespace velmor::ui
