// The path label of the Properties area: middle elision to its width, the
// fallback without a file, and copying the full path.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "support/qt_print.h"
#include "ui/window/document_path_label.h"

namespace velmor::ui {
namespace {

// One label goes through all the states in order, and each step builds on the one before: the
// resize elides the path set at full width, and the clipboard checks depend on what the last copy
// left there.
TEST(DocumentPathLabel, ElidesTheMiddleToFitAndKeepsTheFullPathForCopying) {
    DocumentPathLabel label;
    const QString path = QStringLiteral("/home/someone/projects/very/deep/folder/structure/poster-final.psd");
    label.resize(2000, 20);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    label.set_path(QStringLiteral("File: %1"), path, QStringLiteral("Not saved"));
    EXPECT_EQ(label.text(), QStringLiteral("File: ") + path);
    EXPECT_FALSE(label.elided());
    EXPECT_EQ(label.toolTip(), path);
    EXPECT_TRUE(label.textInteractionFlags() & Qt::TextSelectableByMouse);

    label.resize(140, 20);
    EXPECT_TRUE(label.elided());
    EXPECT_TRUE(label.text().startsWith(QStringLiteral("File: /")));
    EXPECT_TRUE(label.text().contains(QChar(0x2026)));
    // Once elided, the visible text no longer holds the whole path, so selecting it with the mouse
    // would copy the ellipsis; copy_path is the way to the full path.
    EXPECT_FALSE(label.textInteractionFlags() & Qt::TextSelectableByMouse);

    label.copy_path();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);

    label.set_path(QStringLiteral("File: %1"), QString(), QStringLiteral("Not saved"));
    EXPECT_EQ(label.text(), QStringLiteral("File: Not saved"));
    EXPECT_FALSE(label.elided());
    EXPECT_EQ(label.toolTip(), QString());
    // The clipboard still holds the path from the copy above, so a marker text replaces it first.
    // Otherwise a copy that rightly does nothing could not be told from one that copied again.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    label.copy_path();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    label.set_path(QString(), path, QString());
    EXPECT_EQ(label.text(), QString());
}

}  // namespace
}  // namespace velmor::ui
