// The Open dialog's filter, the openable extensions and the test whether a
// path can be opened, all derived from the one format table.

#include "ui/open/open_file_filter.h"

#include "support/scratch_folder.h"
#include "ui/shell/preferences.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {
namespace {

// Takes the filter string apart at ";;" and checks its entries, then tries the path and extension
// checks on files it writes, and last the remembered filter and folder. Expected entries carry
// their patterns twice, first a list that may be shortened and then the full one in the last
// parentheses. The last test moves the settings root to a scratch folder and has to move it back.
TEST(OpenFileFilter, EntriesSummaryShortenedListsAndAllFiles) {
    const QStringList entries = open_file_filter().split(QStringLiteral(";;"));
    // The summary, one format and All Files make three; front(), back() and mid() below rely on
    // that.
    ASSERT_GE(entries.size(), 3);
    // The expression ^ matches the empty start of each string, so the replacement only puts text
    // in front: png becomes *.png. replaceInStrings changes the list it is called on, hence the
    // temporary copy.
    const QString every = QStringList(openable_file_extensions()).replaceInStrings(QRegularExpression("^"), "*.").join(' ');
    EXPECT_EQ(entries.front(), QStringLiteral("Supported Files (*.psd *.png *.jpg and more) (%1)").arg(every));
    EXPECT_EQ(entries.back(), QStringLiteral("All Files (*.*) (*.*)"));
    // The " (" in the match keeps a name from matching a longer one that begins the same way. An
    // empty result means there is no such entry, which the isEmpty checks below use.
    const auto entry_named = [&entries](const QString& name) {
        for (const QString& entry : entries) {
            if (entry.startsWith(name + QStringLiteral(" ("))) {
                return entry;
            }
        }
        return QString();
    };
    // Six patterns are shown before "and more": GIMP has seven, so *.xcfxz appears only in the
    // full list, while the six of JPEG 2000 below are shown whole.
    EXPECT_EQ(entry_named("GIMP Image"),
              QStringLiteral("GIMP Image (*.xcf *.xcf.gz *.xcf.bz2 *.xcf.xz *.xcfgz *.xcfbz2 and more) (*.xcf *.xcf.gz "
                             "*.xcf.bz2 *.xcf.xz *.xcfgz *.xcfbz2 *.xcfxz)"));
    EXPECT_EQ(entry_named("JPEG 2000 Image"),
              QStringLiteral("JPEG 2000 Image (*.jp2 *.j2k *.j2c *.jpc *.jpx *.jpf) (*.jp2 *.j2k *.j2c *.jpc *.jpx "
                             "*.jpf)"));
    // Checks only where the two lists meet: the short one ends at *.nrw and the full one starts at
    // *.dng.
    EXPECT_TRUE(entry_named("Camera Raw Image").contains(QStringLiteral("*.nrw and more) (*.dng")));
    // No PDF, JPEG XR or template row opens anything in this build.
    EXPECT_TRUE(entry_named("PDF Document").isEmpty());
    EXPECT_TRUE(entry_named("JPEG XR Image").isEmpty());
    EXPECT_TRUE(entry_named("Photoshop Template").isEmpty());
    // Sorted by name between the summary and All Files.
    const QStringList middle = entries.mid(1, entries.size() - 2);
    QStringList sorted = middle;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(middle, sorted);
}

// A known extension is enough in either case, even with junk inside, and a PNG is accepted by its
// content under an unknown extension. A folder or a missing file is refused, whatever its name.
TEST(OpenFileFilter, SupportedOpenPaths) {
    const velmor::test::ScratchFolder folder;
    // Uses EXPECT because ASSERT returns without a value, which a lambda returning a path cannot
    // do.
    const auto write = [&folder](const char* name, const QByteArray& content) {
        const QString path = QString::fromStdString((folder / name).string());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    };
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString png = QString::fromStdString((folder / "picture.unknownext").string());
    // The format is named outright, since QImage could not derive it from this extension.
    ASSERT_TRUE(image.save(png, "PNG"));
    struct Case {
        QString path;
        bool supported;
    };
    const std::vector<Case> cases = {
        {QString::fromStdString(folder.path().string()), false},
        {QString::fromStdString((folder / "missing.png").string()), false},
        {write("upper.PSD", "8BPS"), true},
        {write("picture.xcf.gz", "\x1f\x8b"), true},
        {write("paper.PDF", "junk"), true},
        {png, true},
        {write("notes.txt", "plain words"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_supported_open_path(c.path), c.supported) << c.path.toStdString();
    }
    // This check takes the extension in lower case and covers plain images only: psd is refused
    // here although upper.PSD can be opened above.
    EXPECT_FALSE(is_supported_image_extension("psd"));
    EXPECT_TRUE(is_supported_image_extension("png"));
    EXPECT_FALSE(is_supported_image_extension("PNG"));
}

TEST(OpenFileFilter, RememberedFilterAndFolder) {
    const velmor::test::ScratchFolder folder;
    set_app_settings_root(QString::fromStdString(folder.path().string()));
    remember_open_filter(QStringLiteral("PNG Image (*.png *.apng) (*.png *.apng)"));
    // An empty filter must not replace the stored one.
    remember_open_filter(QString());
    EXPECT_EQ(remembered_open_filter(), QStringLiteral("PNG Image (*.png *.apng) (*.png *.apng)"));
    // The file is never created, so remember_open_directory gets a path that is not an existing
    // folder, while the call for a path needs only the text to find the parent.
    const QString file = QString::fromStdString((folder / "a.png").string());
    remember_open_directory(file);
    EXPECT_FALSE(app_settings().contains(QStringLiteral("lastOpenDirectory"))) << "a file path stores nothing";
    remember_open_directory_for_path(file);
    EXPECT_EQ(app_settings().value(QStringLiteral("lastOpenDirectory")).toString(),
              QString::fromStdString(folder.path().string()));
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
