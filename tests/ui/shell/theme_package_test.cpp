/*
 * Checks the rules a theme package has to meet before its contents are used: which entry names are
 * accepted, how a suffix is taken, which images decode, which SVG counts as self-contained, and
 * whether a file on disk really lies under the package root. The tests call free functions
 * directly, with literals, bytes encoded in memory or temporary folders, and share no state. Names
 * are judged as text alone, while the last test needs real files and links, because a harmless
 * name can still lead elsewhere.
 */
#include "ui/shell/theme_package.h"

#include <gtest/gtest.h>

#include <QImageWriter>
#include <QTemporaryDir>

#include "support/qt_print.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/theme_package_p.h"

namespace velmor::ui {
namespace {

TEST(ThemePackageFormat, PackagePathsStayInsideThePackage) {
    struct Case {
        const char* path;
        bool safe;
    };
    // Dots count only as a whole path component: "a..b" is an ordinary name, but "a/../b" is
    // refused even though it would resolve inside the package. Backslashes and drive colons are
    // refused because they change the meaning of a path on Windows.
    for (const Case c : {Case{"icons/a.svg", true}, Case{"a//b", true}, Case{"./x.png", true}, Case{"a..b", true},
                         Case{"", false}, Case{"/abs.png", false}, Case{"..\\x", false}, Case{"c:x", false},
                         Case{"a/../b", false}, Case{"..", false}, Case{"images/..", false}}) {
        EXPECT_EQ(is_safe_theme_package_path(QString::fromUtf8(c.path)), c.safe) << c.path;
    }
    EXPECT_TRUE(is_theme_package_zip_name(QStringLiteral("Theme.ZIP")));
    EXPECT_FALSE(is_theme_package_zip_name(QStringLiteral("theme.zip.json")));
    EXPECT_TRUE(is_package_folder_entry(QStringLiteral("theme.json")));
    EXPECT_TRUE(is_package_folder_entry(QStringLiteral("scripts/lib/a.js")));
    // Folder names are matched by case, unlike the ".ZIP" suffix above.
    EXPECT_FALSE(is_package_folder_entry(QStringLiteral("Icons/a.svg")));
    EXPECT_FALSE(is_package_folder_entry(QStringLiteral("readme.txt")));
}

TEST(ThemePackageFormat, SuffixesAreLowerCasedAfterTheLastDot) {
    EXPECT_EQ(lower_suffix(QStringLiteral("icons/Brush.PNG")), QStringLiteral("png"));
    // The cut is made in the whole path, not in the file name, so a dot in a folder name yields a
    // suffix with a slash in it.
    EXPECT_EQ(lower_suffix(QStringLiteral("images/a.b/c")), QStringLiteral("b/c"));
    EXPECT_EQ(lower_suffix(QStringLiteral("README")), QString());
}

TEST(ThemePackageFormat, ImagesDecodeByTheirSuffixWithinTheSideLimit) {
    // The limit is inclusive: a side of 1024 passes, while 1025 x 1 fails because one long side is
    // enough.
    const QByteArray square = test::png_bytes(1024, 1024);
    const QImage decoded = decode_package_image(square, QStringLiteral("png"), 1024);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(decode_package_image(test::png_bytes(1025, 1), QStringLiteral("png"), 1024).isNull());
    // These are good PNG bytes, so a null image here shows that the suffix decides and the content
    // is not sniffed.
    EXPECT_TRUE(decode_package_image(square, QStringLiteral("bmp"), 1024).isNull());
    EXPECT_TRUE(decode_package_image(square, QStringLiteral("gif"), 1024).isNull());
    EXPECT_TRUE(decode_package_image("not a picture", QStringLiteral("png"), 1024).isNull());

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "JPEG");
    EXPECT_FALSE(decode_package_image(jpeg, QStringLiteral("jpeg"), 8).isNull());
    EXPECT_FALSE(decode_package_image(jpeg, QStringLiteral("jpg"), 8).isNull());
}

TEST(ThemePackageFormat, BackdropsUpToTheLargestSideDecodeUnderTheReaderCap) {
    // 8192 x 8192 ARGB needs 256 MiB, above the framework's default cap.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // One byte per pixel keeps the source at 64 MiB; only the decoded ARGB image needs four times
    // that.
    QImage wide(8192, 8192, QImage::Format_Indexed8);
    // Pixels hold indexes, so the table needs an entry 0 before the image is filled with it.
    wide.setColorTable({qRgb(10, 20, 30)});
    wide.fill(0);
    ASSERT_TRUE(wide.save(&buffer, "PNG"));
    const QImage decoded = decode_package_image(bytes, QStringLiteral("png"), 8192);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(8192, 8192));
}

TEST(ThemePackageFormat, SvgThatRefersOutsideItselfIsUnsafe) {
    const QByteArray head = R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink">)x";
    const auto svg = [&head](const char* body) { return head + body + "</svg>"; };
    struct Case {
        const char* what;
        QByteArray bytes;
        bool safe;
    };
    // Fragment references pass in href and url(), and embedded image data passes in an image's
    // href. The same "#p" is refused on an image, and data is refused inside url(), so each place
    // has its own rule. Anything that fails to parse is unsafe too.
    const Case cases[] = {
        {"local use and url(#g)",
         svg(R"x(<defs><path id="p" d="M0 0h4v4z"/><linearGradient id="g"/></defs><use xlink:href="#p" fill="url(#g)"/>)x"),
         true},
        {"quoted local url", svg(R"x(<rect fill="url( '#g')" width="2" height="2"/>)x"), true},
        {"xml declaration", "<?xml version=\"1.0\"?>" + svg("<rect width=\"1\" height=\"1\"/>"), true},
        {"embedded png in capitals", svg(R"x(<image xlink:href="DATA:IMAGE/PNG;base64,iVBORw0KGgo="/>)x"), true},
        {"image of a file", svg(R"x(<image href="pic.png"/>)x"), false},
        {"image without an address", svg("<image/>"), false},
        {"image with only a local address", svg(R"x(<image href="#p"/>)x"), false},
        {"link to a page", svg(R"x(<a href="page.html"><rect width="1" height="1"/></a>)x"), false},
        {"empty href", svg(R"x(<use href=""/>)x"), false},
        {"style attribute url", svg(R"x(<rect style="background:url(x.png)"/>)x"), false},
        {"url of data", svg(R"x(<rect fill="url(data:image/png;base64,AAAA)"/>)x"), false},
        {"empty url", svg(R"x(<rect fill="url()"/>)x"), false},
        {"import in a style element", svg("<style>@IMPORT 'x.css';</style>"), false},
        {"url in CDATA", svg("<style><![CDATA[rect{fill:url(http://x/y)}]]></style>"), false},
        {"doctype", "<!DOCTYPE svg [<!ENTITY e \"x\">]>" + svg("<text>&e;</text>"), false},
        {"stylesheet instruction", "<?xml-stylesheet href=\"x.css\"?>" + svg(""), false},
        {"undeclared prefix on href", R"x(<svg xmlns="http://www.w3.org/2000/svg"><use q:href="http://x/y"/></svg>)x",
         false},
        {"malformed", "<svg><rect></svg>", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_safe_theme_svg(c.bytes), c.safe) << c.what;
    }
}

TEST(ThemePackageFormat, OnlyFilesResolvingInsideTheRootAreInside) {
    QTemporaryDir package;
    QTemporaryDir elsewhere;
    const QDir root(package.path());
    test::write_package_file(root, QStringLiteral("images/a.png"), "x");
    test::write_package_file(QDir(elsewhere.path()), QStringLiteral("b.png"), "x");
    // QFile::link takes the target first and the new link's name second.
    ASSERT_TRUE(QFile::link(QDir(elsewhere.path()).filePath(QStringLiteral("b.png")),
                            root.filePath(QStringLiteral("images/link.png"))));
    ASSERT_TRUE(QFile::link(elsewhere.path(), root.filePath(QStringLiteral("sounds"))));
    // The temporary folder may itself be reached through a link, so the root is resolved first;
    // otherwise resolved files would not share its prefix.
    const QString canonical = QFileInfo(package.path()).canonicalFilePath();
    EXPECT_TRUE(is_inside_canonical_root(canonical, root.filePath(QStringLiteral("images/a.png"))));
    // The resolved location counts here, so ".." is fine as long as the path ends up inside.
    EXPECT_TRUE(is_inside_canonical_root(canonical, root.filePath(QStringLiteral("images/../images/a.png"))));
    EXPECT_FALSE(is_inside_canonical_root(canonical, root.filePath(QStringLiteral("images/link.png"))));
    EXPECT_FALSE(is_inside_canonical_root(canonical, root.filePath(QStringLiteral("sounds"))));
    // The root is not inside itself, and a missing file, which cannot be resolved, is not inside
    // either.
    EXPECT_FALSE(is_inside_canonical_root(canonical, package.path()));
    EXPECT_FALSE(is_inside_canonical_root(canonical, root.filePath(QStringLiteral("missing.png"))));
}

}  // namespace
}  // namespace velmor::ui
