// The recent files' filter, sort orders, badges and open-path keys, and the
// menus' list that is filled and marked through them.

#include "ui/recent/recent_file_order.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include "support/scratch_folder.h"
#include "ui/recent/recent_file_list.h"

namespace velmor::ui {
namespace {

// Tests the free functions behind the recent files' list: a filter text becomes tokens, tokens are
// matched against paths, and a key sorts the paths and picks their badge. The last test sends real
// files through fill_recent_file_list, where filtering and open-path keys meet in one widget.
// DefaultLocale swaps Qt's process-wide default locale for one scope, because the sort and badge
// functions take no locale argument. It has to live until the call under test returns.
class DefaultLocale {
public:
    // The initialiser copies the current default before the body replaces it; read any later,
    // saved_ would hold the new locale and the destructor would restore nothing.
    explicit DefaultLocale(const QLocale& locale) : saved_(QLocale()) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(saved_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    QLocale saved_;
};

TEST(RecentFileOrder, FilterTextSplitsIntoTokens) {
    EXPECT_EQ(recent_filter_tokens(QStringLiteral("  psd \t layers  ")),
              (QStringList{QStringLiteral("psd"), QStringLiteral("layers")}));
    EXPECT_TRUE(recent_filter_tokens(QStringLiteral(" \t ")).isEmpty());
    EXPECT_TRUE(recent_filter_tokens(QString()).isEmpty());
}

TEST(RecentFileOrder, PathsMatchEveryToken) {
    struct Case {
        const char* filter;
        const char* path;
        bool matches;
    };
    // A token holding a slash is searched in the whole path, any other only in the file name, both
    // ignoring case. A dot followed by letters, with or without a leading star, must be the final
    // extension: .psd takes b.PSD but not b.psd.png. A lone dot or star, or *png without its dot,
    // is plain text.
    const Case cases[] = {
        {"psd  layers", "/home/a/Layers-test.PSD", true},
        {"psd  layers", "/home/a/layers.png", false},
        {"psd  layers", "/home/psd/layers.png", false},  // the folder does not count for name tokens
        {"*.PNG", "/home/a/shot.png", true},
        {"*.PNG", "/home/a/png-notes.txt", false},
        {".psd", "/home/a/b.PSD", true},
        {".psd", "/home/a/b.psd.png", false},
        {".", "/home/a/b.png", true},
        {".", "/home/a/README", false},
        {"*", "/home/a/b.png", false},
        {"*", "/home/a/b*.png", true},
        {"*png", "/home/a/b.png", false},  // not an extension: searched as typed
        {"photos/2024", "/Users/x/Photos/2024/a.psd", true},
        {"2024", "/Users/x/Photos/2024/a.psd", false},
        {"2024", "/Users/x/Photos/a-2024.psd", true},
        {"x/", "/", false},
        {"", "/home/a/anything", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recent_path_matches(QString::fromUtf8(c.path), recent_filter_tokens(QString::fromUtf8(c.filter))),
                  c.matches)
            << c.filter << " / " << c.path;
    }
}

TEST(RecentFileOrder, OpenKeysFoldCaseOnlyWhereTheFileSystemDoes) {
    const test::ScratchFolder scratch("recent-open-key");
    const QString folder = QString::fromStdString(scratch.path().string());
    for (const char* name : {"X.psd", "x.psd"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir(folder).mkdir(QStringLiteral("a"));
    const QString upper = folder + QStringLiteral("/X.psd");
    // a/.. cancels out, the doubled slash and the single dot disappear, and what remains is
    // folder/X.psd.
    EXPECT_EQ(recent_open_path_key(folder + QStringLiteral("/a/..//./X.psd")), recent_open_path_key(upper));
    // The scratch folder lives on a case-sensitive file system, as on Linux:
    // two names that differ in case are two files.
    EXPECT_NE(recent_open_path_key(folder + QStringLiteral("/x.psd")), recent_open_path_key(upper));
    EXPECT_EQ(recent_open_path_key(upper), upper);

    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    EXPECT_EQ(recent_open_path_key(QStringLiteral("a/../X.psd")), recent_open_path_key(upper));
    QDir::setCurrent(saved);
}

TEST(RecentFileOrder, SortKeyTokensAreExact) {
    const std::pair<RecentFileSortKey, const char*> keys[] = {{RecentFileSortKey::recent, "recent"},
                                                              {RecentFileSortKey::name, "name"},
                                                              {RecentFileSortKey::type, "type"},
                                                              {RecentFileSortKey::size, "size"}};
    for (const auto& [key, token] : keys) {
        EXPECT_EQ(recent_file_sort_key_token(key), QLatin1String(token));
        EXPECT_EQ(recent_file_sort_key_from_token(QLatin1String(token)), key);
    }
    // Tokens are compared whole: no case folding, no trimming and no prefix match, so Name, a
    // leading space and sizes each give an empty optional.
    for (const char* unknown : {"Name", "Size", "", " size", "sizes"}) {
        EXPECT_FALSE(recent_file_sort_key_from_token(QLatin1String(unknown)).has_value()) << unknown;
    }
    // 7 is cast in as a value that matches none of the four keys above; its token falls back to
    // recent.
    EXPECT_EQ(recent_file_sort_key_token(static_cast<RecentFileSortKey>(7)), QStringLiteral("recent"));
}

TEST(RecentFileOrder, SizeBadges) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    // The decimal is dropped from ten on, judged after rounding: 10188 / 1024 is 9.949 and shows
    // 9.9, while 10189 gives 9.9502, which would round to 10.0. The unit moves up the same way:
    // 1048063 is 1023.499 KB, but 1048064 is 1023.5 and would round to 1024 KB, so it becomes 1.0
    // MB. Bytes have no decimal, TB is the last unit, and a negative size gives no text.
    const std::pair<long long, const char*> cases[] = {
        {-1, ""},
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {10188, "9.9 KB"},
        {10189, "10 KB"},
        {1048063, "1023 KB"},
        {1048064, "1.0 MB"},
        {5LL * 1024 * 1024 * 1024, "5.0 GB"},
        {1536LL * 1024 * 1024 * 1024, "1.5 TB"},
        {2048LL * 1024 * 1024 * 1024 * 1024, "2048 TB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(recent_file_size_badge_text(bytes), QString::fromUtf8(text)) << bytes;
    }
}

TEST(RecentFileOrder, SizeBadgesUseTheLocaleWithoutGroupSeparators) {
    const DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(recent_file_size_badge_text(1536), QStringLiteral("1,5 KB"));
    // German would group the number as 2.048, which could be read as a little over two, so the
    // separator is left out.
    EXPECT_EQ(recent_file_size_badge_text(2048LL * 1024 * 1024 * 1024 * 1024), QStringLiteral("2048 TB"));
}

TEST(RecentFileOrder, BadgesFollowTheSortKey) {
    const DefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString path = QStringLiteral("/home/a/shot.final.png");
    EXPECT_EQ(recent_file_badge_text(RecentFileSortKey::type, path, 10), QStringLiteral("PNG"));
    // The dot in the folder a.b must not be taken for an extension; README has none, so the type
    // badge stays empty.
    EXPECT_EQ(recent_file_badge_text(RecentFileSortKey::type, QStringLiteral("/home/a.b/README"), 10), QString());
    EXPECT_EQ(recent_file_badge_text(RecentFileSortKey::size, path, 1536), QStringLiteral("1.5 KB"));
    EXPECT_EQ(recent_file_badge_text(RecentFileSortKey::size, path, -1), QString());
    EXPECT_EQ(recent_file_badge_text(RecentFileSortKey::recent, path, 1536), QString());
    EXPECT_EQ(recent_file_badge_text(RecentFileSortKey::name, path, 1536), QString());
}

QList<QString> list(std::initializer_list<const char*> names) {
    QList<QString> result;
    for (const char* name : names) {
        result.append(QString::fromUtf8(name));
    }
    return result;
}

TEST(RecentFileOrder, SortsBySizeWithUnknownSizesLast) {
    const QList<QString> paths = list({"/a", "/b", "/c", "/d", "/e"});
    // /b has no entry and /e holds -1, and both count as unknown. /A differs from /a only in case,
    // and its 99 must not be lent to /a, which would then sort first.
    const RecentFileSizes sizes{{QStringLiteral("/a"), 10},
                                {QStringLiteral("/c"), 30},
                                {QStringLiteral("/d"), 10},
                                {QStringLiteral("/e"), -1},
                                {QStringLiteral("/A"), 99}};
    EXPECT_EQ(sorted_recent_paths(paths, RecentFileSortKey::size, false, sizes), list({"/c", "/a", "/d", "/b", "/e"}));
    // Reversing turns round only the known sizes. The tie /a, /d keeps its given order and the
    // unknown sizes stay at the end, so this is not the previous result read backwards.
    EXPECT_EQ(sorted_recent_paths(paths, RecentFileSortKey::size, true, sizes), list({"/a", "/d", "/c", "/b", "/e"}));
    EXPECT_EQ(paths, list({"/a", "/b", "/c", "/d", "/e"}));
}

TEST(RecentFileOrder, RecentOrderIsTheGivenOne) {
    const QList<QString> paths = list({"/z.png", "/a.png", "/m.png"});
    EXPECT_EQ(sorted_recent_paths(paths, RecentFileSortKey::recent, false, {}), paths);
    EXPECT_EQ(sorted_recent_paths(paths, RecentFileSortKey::recent, true, {}), list({"/m.png", "/a.png", "/z.png"}));
    // A stored token that is not one of the four keeps the recent order.
    const RecentFileSortKey stored =
        recent_file_sort_key_from_token(QStringLiteral("Size")).value_or(RecentFileSortKey::recent);
    EXPECT_EQ(sorted_recent_paths(paths, stored, false, {{QStringLiteral("/a.png"), 5}}), paths);
}

TEST(RecentFileOrder, SortsByNameAndTypeNaturallyAndStably) {
    struct Case {
        const char* what;
        QLocale locale;
        RecentFileSortKey key;
        bool reversed;
        QList<QString> given;
        QList<QString> sorted;
    };
    // Names compare digits as numbers and ignore case, hence Img1, img2, img10. Equal names keep
    // the given order in both directions: reversed, /q/a.png still precedes /o/a.png. Type
    // compares the suffix first, ignoring case, then the name; reversed, both turn round, so b.PNG
    // comes before a.png.
    const Case cases[] = {
        {"name", QLocale(QLocale::English), RecentFileSortKey::name, false,
         list({"/x/img10.png", "/y/img2.png", "/z/Img1.png"}), list({"/z/Img1.png", "/y/img2.png", "/x/img10.png"})},
        // Continuous integration runs in the C locale, where numeric mode alone does nothing.
        {"name, C locale", QLocale::c(), RecentFileSortKey::name, false,
         list({"/x/img10.png", "/y/img2.png", "/z/Img1.png"}), list({"/z/Img1.png", "/y/img2.png", "/x/img10.png"})},
        {"name reversed", QLocale::c(), RecentFileSortKey::name, true,
         list({"/x/img10.png", "/y/img2.png", "/z/Img1.png"}), list({"/x/img10.png", "/y/img2.png", "/z/Img1.png"})},
        {"same name in two folders", QLocale::c(), RecentFileSortKey::name, false,
         list({"/q/b.png", "/p/a.png", "/o/a.png"}), list({"/p/a.png", "/o/a.png", "/q/b.png"})},
        {"same name in two folders, reversed", QLocale::c(), RecentFileSortKey::name, true,
         list({"/q/a.png", "/p/b.png", "/o/a.png"}), list({"/p/b.png", "/q/a.png", "/o/a.png"})},
        {"type", QLocale::c(), RecentFileSortKey::type, false, list({"/b.PNG", "/a.png", "/a.jpg"}),
         list({"/a.jpg", "/a.png", "/b.PNG"})},
        {"type reversed", QLocale::c(), RecentFileSortKey::type, true, list({"/b.PNG", "/a.png", "/a.jpg"}),
         list({"/b.PNG", "/a.png", "/a.jpg"})},
        {"type, no suffix first", QLocale::c(), RecentFileSortKey::type, false, list({"/k.tif", "/README", "/a.tif"}),
         list({"/README", "/a.tif", "/k.tif"})},
    };
    for (const Case& c : cases) {
        const DefaultLocale locale(c.locale);
        EXPECT_EQ(sorted_recent_paths(c.given, c.key, c.reversed, {}), c.sorted) << c.what;
    }
}

TEST(RecentFileOrder, MenuListFiltersAndMarksOpenFilesByKey) {
    const test::ScratchFolder scratch("recent-open-marks");
    const QString folder = QString::fromStdString(scratch.path().string());
    const QList<QString> paths{folder + QStringLiteral("/X.psd"), folder + QStringLiteral("/x.psd"),
                               folder + QStringLiteral("/shot.png"), folder + QStringLiteral("/png-notes.txt")};
    for (const QString& path : paths) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RecentFileList list(nullptr, 8);
    // The open path is spelled with a detour through a folder that was not created, so a mark can
    // only come from comparing keys, not raw text.
    list.set_open_paths({folder + QStringLiteral("/sub/../X.psd")});
    EXPECT_EQ(fill_recent_file_list(list, paths, QStringLiteral(" *.PSD "), QStringLiteral("No match")), 2);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(0)->data(kRecentPathRole).toString(), paths[0]);
    EXPECT_TRUE(list.is_open_path(list.item(0)->data(kRecentPathRole).toString()));
    EXPECT_FALSE(list.is_open_path(list.item(1)->data(kRecentPathRole).toString()));

    // Each fill replaces the rows of the one before. png-notes.txt has png in its name but not as
    // its extension, so one row is left.
    EXPECT_EQ(fill_recent_file_list(list, paths, QStringLiteral("*.PNG"), QStringLiteral("No match")), 1);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("shot.png"));

    EXPECT_EQ(fill_recent_file_list(list, paths, QStringLiteral("gif"), QStringLiteral("No match")), 0);
    // The return value counts matches, not rows: with none, the list still holds one disabled row
    // carrying the message.
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), QStringLiteral("No match"));
    EXPECT_FALSE(list.item(0)->flags() & Qt::ItemIsEnabled);
}

}  // namespace
}  // namespace velmor::ui
