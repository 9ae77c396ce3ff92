// The legacy plug-ins folder on a platform that cannot run the plug-ins.

#include <gtest/gtest.h>

#include <QStringList>

#include "ui/shell/legacy_plugins_folder.h"

namespace velmor::ui {
namespace {

// With this platform unable to run the plug-ins, the path is a null string and not merely an empty
// one, and making the folder ready fails whether or not the caller passes somewhere to put the
// reason.
TEST(LegacyPluginsFolder, HasNoPathAndCannotBeMadeReady) {
    EXPECT_TRUE(legacy_plugins_folder_path().isNull());
    EXPECT_FALSE(ensure_legacy_plugins_folder(nullptr));
    QString text = QStringLiteral("left over from before");
    // The old text has to be replaced, not appended to, so a caller may reuse one string for
    // several calls.
    EXPECT_FALSE(ensure_legacy_plugins_folder(&text));
    EXPECT_EQ(text, QStringLiteral("Legacy Photoshop plug-ins run on Windows only."));
}

TEST(LegacyPluginsFolder, TheReadmeHasItsTwentyFourLines) {
    const QString text = legacy_plugins_readme_text();
    ASSERT_TRUE(text.endsWith(QLatin1Char('\n')));
    // The final newline goes first; otherwise split would yield an empty 25th entry.
    const QStringList lines = text.chopped(1).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 24);
    EXPECT_EQ(lines[0], QStringLiteral("Velmor plug-ins folder"));
    EXPECT_EQ(lines[1], QString(22, QLatin1Char('=')));
    EXPECT_EQ(lines[1].size(), lines[0].size());
    for (const int blank : {2, 5, 11, 22}) {
        EXPECT_TRUE(lines[blank].isEmpty()) << blank;
    }
    // The third character must not be a space, so the indent is exactly two.
    for (const int indented : {14, 15, 17, 19, 20}) {
        EXPECT_TRUE(lines[indented].startsWith(QStringLiteral("  ")) && lines[indented][2] != u' ') << indented;
    }
    EXPECT_EQ(lines[12], QStringLiteral("Notes:"));
    EXPECT_EQ(lines[16],
              QStringLiteral("- Plug-ins are Windows programs. The macOS and Linux builds of Velmor cannot"));
    EXPECT_EQ(lines[21], QStringLiteral("- More folders can be added under File > Preferences > Plug-ins."));
    EXPECT_EQ(lines[23], QStringLiteral("Details: ") + QString::fromLatin1(kLegacyPluginsDocumentationUrl));
}

}  // namespace
}  // namespace velmor::ui
