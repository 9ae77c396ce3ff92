/*
 * Checks the applications menu entry that a running AppImage can add for itself: finding the
 * paths, building the desktop file, installing, refreshing and removing it. A fake mounted image
 * and a private data home stand in for the real system, so the user's own menu is not touched. The
 * entry is derived from the desktop file inside the image, with the commands and icon rewritten to
 * absolute paths and a marker added. That marker separates an entry written here from one
 * belonging to a package or another tool, which must be left alone.
 */
#include "ui/shell/appimage_menu_entry.h"

#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmor::ui {
namespace {

using test::ScopedEnv;

void write(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file reads as empty, so tests that care about existence check it separately with
// QFileInfo.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The template holds what the rewrite must handle: an unquoted and a quoted command, a TryExec
// line, an icon given by name, and a marker with the wrong value in the action group.
const QByteArray kImageDesktopFile =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Velmor\n"
    "Exec=velmor %F\n"
    "TryExec=velmor\n"
    "Icon=org.velmor.Velmor\n"
    "Categories=Graphics;\n"
    "Actions=new;\n"
    "\n"
    "[Desktop Action new]\n"
    "Name=New Window\n"
    "Exec=\"velmor\" --new\n"
    "X-Velmor-AppImage=false\n";

// An AppImage's mounted folder with its desktop file and two icons, and a home of its own.
struct FakeAppImage {
    // Must stay the first member: the paths below are initialized from it in declaration order,
    // and it is destroyed last, deleting the whole tree.
    QTemporaryDir root;
    QString image = root.filePath("Apps/Velmor.AppImage");
    QString appdir = root.filePath("mount");
    QString home = root.filePath("home/data");

    FakeAppImage() {
        write(image, "ELF");
        write(appdir + "/usr/share/applications/org.velmor.Velmor.desktop", kImageDesktopFile);
        QImage icon(256, 256, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        QDir().mkpath(appdir + "/usr/share/icons/hicolor/256x256/apps");
        EXPECT_TRUE(icon.save(appdir + "/usr/share/icons/hicolor/256x256/apps/org.velmor.Velmor.png"));
        write(appdir + "/usr/share/icons/hicolor/scalable/apps/org.velmor.Velmor.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>");
    }
    // Passing another file simulates a moved AppImage while the mount, home and system folders
    // stay the same, so the desktop file's location does not change.
    [[nodiscard]] AppImageMenuEntryPaths paths(const QString& file = {}) const {
        return {file.isEmpty() ? image : file, appdir + "/usr/share", home, {root.filePath("system")}};
    }
};

TEST(AppImageMenuEntry, WithoutAnAppImageNothingIsOffered) {
    const ScopedEnv no_image("APPIMAGE", nullptr);
    const AppImageMenuEntryPaths paths = resolve_appimage_menu_entry_paths();
    EXPECT_TRUE(paths.appimage_file.isEmpty());
    EXPECT_EQ(appimage_menu_entry_state(paths), AppImageMenuEntryState::Unavailable);
    EXPECT_EQ(add_appimage_menu_entry(paths).error, "Velmor is not running from an AppImage");
    // Removal reports its own reason instead of the missing AppImage, because it depends on
    // whether an entry was added.
    EXPECT_EQ(remove_appimage_menu_entry(paths).error, "Velmor did not add the applications menu entry");
}

TEST(AppImageMenuEntry, TheEntryIsWrittenOnceValidAndRefreshedAfterAMove) {
    FakeAppImage fake;
    const AppImageMenuEntryPaths paths = fake.paths();
    EXPECT_EQ(appimage_menu_entry_state(paths), AppImageMenuEntryState::NotInstalled);
    const AppImageMenuEntryResult added = add_appimage_menu_entry(paths);
    ASSERT_TRUE(added.ok) << added.error.toStdString();
    EXPECT_TRUE(added.changed);
    EXPECT_EQ(appimage_menu_entry_state(paths), AppImageMenuEntryState::Installed);
    const QString icon = fake.home + "/icons/hicolor/256x256/apps/org.velmor.Velmor.png";
    EXPECT_EQ(read(icon), read(fake.appdir + "/usr/share/icons/hicolor/256x256/apps/org.velmor.Velmor.png"));
    const QByteArray entry = read(paths.desktop_file());
    const QByteArray path = fake.image.toUtf8();
    // Only the command word is replaced: velmor %F becomes the quoted path followed by %F, and the
    // quoted velmor --new keeps its argument. The marker appears once, as true in the main group,
    // and the template's false line in the action group is dropped.
    const QByteArray expected = "[Desktop Entry]\nType=Application\nName=Velmor\nExec=\"" + path +
                                "\" %F\nTryExec=" + path + "\nX-Velmor-AppImage=true\nIcon=" + icon.toUtf8() +
                                "\nCategories=Graphics;\nActions=new;\n\n[Desktop Action new]\nName=New Window\nExec=\"" +
                                path + "\" --new\n";
    EXPECT_EQ(entry.toStdString(), expected.toStdString());
    EXPECT_TRUE(desktop_entry_starts_velmor_appimage(entry));

    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // A missing validator fails the test instead of skipping it, so the entry's validity cannot go
    // unchecked unnoticed.
    ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate (desktop-file-utils) is needed";
    QProcess validate;
    validate.start(validator, {paths.desktop_file()});
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();

    // A second add finds the same content in place and must succeed without reporting a change.
    const AppImageMenuEntryResult again = add_appimage_menu_entry(paths);
    EXPECT_TRUE(again.ok);
    EXPECT_FALSE(again.changed);

    // Moved: the refresh writes the new path and leaves the icons alone.
    const QString moved = fake.root.filePath("Other/Velmor-2.AppImage");
    write(moved, "ELF");
    // Taken before the refresh, so that a rewritten icon would show as a newer time afterwards.
    const QDateTime icon_time = QFileInfo(icon).lastModified();
    const AppImageMenuEntryResult refreshed = refresh_appimage_menu_entry(fake.paths(moved));
    EXPECT_TRUE(refreshed.ok && refreshed.changed);
    EXPECT_TRUE(read(paths.desktop_file()).contains("Exec=\"" + moved.toUtf8() + "\" %F"));
    EXPECT_EQ(QFileInfo(icon).lastModified(), icon_time);

    // The installed entry now names the moved file, yet removal with the old paths works.
    // Ownership must therefore not depend on the AppImage path matching.
    const AppImageMenuEntryResult removed = remove_appimage_menu_entry(paths);
    EXPECT_TRUE(removed.ok && removed.changed);
    EXPECT_FALSE(QFileInfo::exists(paths.desktop_file()));
    EXPECT_FALSE(QFileInfo::exists(icon));
    EXPECT_EQ(appimage_menu_entry_state(paths), AppImageMenuEntryState::NotInstalled);
}

TEST(AppImageMenuEntry, AwkwardCharactersInThePathAreEscaped) {
    // Two layers of escaping apply. Quoting puts a backslash before a double quote, dollar sign,
    // backslash or backtick, and the desktop file's string rules then double every backslash. A
    // quote thus gets two backslashes before it, and a single backslash becomes four. A percent
    // sign is doubled because it would otherwise begin a field code such as %F.
    EXPECT_EQ(desktop_entry_exec_argument("/a b/q\"d$e\\f`g%h.AppImage"),
              "\"/a b/q\\\\\"d\\\\$e\\\\\\\\f\\\\`g%%h.AppImage\"");
    FakeAppImage fake;
    const QString odd = fake.root.filePath("we\"ird $dir/a`b%c.AppImage");
    write(odd, "ELF");
    const auto entry = build_appimage_desktop_entry(fake.paths(odd));
    ASSERT_TRUE(entry.has_value());
    // This shows only that the builder uses the escaping function; the exact escapes are pinned by
    // the literal above.
    EXPECT_TRUE(entry->contains("Exec=" + desktop_entry_exec_argument(odd).toUtf8() + " %F\n"));
    QString error;
    // A tab in the name is refused: no entry comes back and the reason goes into the optional
    // error string.
    EXPECT_FALSE(build_appimage_desktop_entry(fake.paths(fake.root.filePath("tab\there.AppImage")), &error));
    EXPECT_EQ(error, "The AppImage's file name cannot be used in a menu entry");
}

TEST(AppImageMenuEntry, AnEntryOfAnotherToolOrPackageIsLeftAlone) {
    struct Case {
        const char* name;
        QString file;  // relative to the data home, or "system"
        QByteArray bytes;
    };
    // The cases cover each way to recognize a foreign entry: the file name used here but without
    // the marker, the name in another letter case, a matching AppImage file name under an
    // unrelated title, and an entry in a system folder.
    const Case cases[] = {
        {"own name without the marker", "applications/org.velmor.Velmor.desktop",
         "[Desktop Entry]\nName=Velmor\nExec=velmor\n"},
        {"an integration tool's entry by name", "applications/appimagekit-x.desktop",
         "[Desktop Entry]\nName=VELMOR\nExec=\"/opt/x y/Some.AppImage\" %U\n"},
        {"an integration tool's entry by file name", "applications/other.desktop",
         "[Desktop Entry]\nName=Editor\nExec=/opt/MyVelmor.appimage\n"},
        {"a system package", "system", "[Desktop Entry]\nName=Velmor\nExec=velmor\n"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh tree, so an entry from an earlier case cannot be the one that is
        // found.
        FakeAppImage fake;
        const AppImageMenuEntryPaths paths = fake.paths();
        const QString file = c.file == "system" ? fake.root.filePath("system/applications/org.velmor.Velmor.desktop")
                                                : fake.home + "/" + c.file;
        write(file, c.bytes);
        EXPECT_EQ(appimage_menu_entry_provided_by(paths), file) << c.name;
        EXPECT_EQ(appimage_menu_entry_state(paths), AppImageMenuEntryState::ProvidedElsewhere) << c.name;
        EXPECT_EQ(add_appimage_menu_entry(paths).error, "Velmor is already in the applications menu") << c.name;
    }
    // A matching name is not enough; the command must start an AppImage, and plain velmor does
    // not.
    EXPECT_FALSE(desktop_entry_starts_velmor_appimage("[Desktop Entry]\nName=Velmor\nExec=velmor\n"));
}

TEST(AppImageMenuEntry, TheOfferNeedsADesktopSessionOutsideCi) {
    const ScopedEnv ci("CI", "true");
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    EXPECT_FALSE(appimage_menu_entry_offer_session_allowed());
    // Overrides the CI value set above for the rest of the test. The guards are destroyed in
    // reverse order, so this one ends before the first.
    const ScopedEnv no_ci("CI", nullptr);
    EXPECT_TRUE(appimage_menu_entry_offer_session_allowed());
    const ScopedEnv no_desktop("XDG_CURRENT_DESKTOP", nullptr);
    // Both desktop variables are cleared, since a DESKTOP_SESSION inherited from the machine
    // running the tests could also count as a session.
    const ScopedEnv no_session("DESKTOP_SESSION", nullptr);
    EXPECT_FALSE(appimage_menu_entry_offer_session_allowed());
}

}  // namespace
}  // namespace velmor::ui
