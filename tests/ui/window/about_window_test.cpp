/*
 * Drives the about splash through a real window and then checks its artwork and texts in
 * isolation. A window test serves a manifest from a loopback server, points an environment
 * variable at it, queues an answer for the splash and only then triggers the action that opens it.
 * The answer runs while the splash is on screen and copies what it shows into an AboutView, so
 * that the assertions can run after it has closed. The artwork tests render the widget into an
 * image and compare it pixel by pixel with the application icon painted directly.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/dialogs/release_notes_dialog.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/update_check.h"
#include "ui/window/about_splash.h"

namespace velmor::ui {
namespace {

using test::LoopbackHttpServer;
using test::ScopedEnv;

// The one entry is keyed by current_update_platform(), so the check finds it on whatever system
// runs the test. For "1.56" the result has the shape {"platforms": {platform: {"version": "1.56",
// "download_url": ...}}}.
QByteArray manifest(const char* version) {
    const QJsonObject entry{{"version", version}, {"download_url", "https://velmor.org/download/"}};
    return QJsonDocument(QJsonObject{{"platforms", QJsonObject{{current_update_platform(), entry}}}}).toJson();
}

// The addresses the window asked the desktop to open, instead of a browser.
class OpenedLinks {
public:
    // Qt calls the named slot, setSource, on sink_ for each openUrl() with one of these schemes,
    // so the address ends up as the browser's source and nothing leaves the test.
    OpenedLinks() {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink_, "setSource");
        }
    }
    // The handlers are global to the process and point at sink_. This body runs before the member
    // is destroyed, so Qt is not left with a dangling receiver.
    ~OpenedLinks() {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // Holds just the newest address: a second link overwrites the first, so read it right after
    // the click that matters.
    [[nodiscard]] QUrl last() const { return sink_.source(); }

private:
    ReleaseNotesBrowser sink_;
};

// A snapshot taken while the splash is open, since its widgets can't be relied on once it has
// closed. status_visible starts as true, so the up-to-date test, which expects false, fails if the
// view was never filled.
struct AboutView {
    QString version;
    QString status;
    bool status_visible = true;
    bool update_visible = false;
    bool update_default = false;
    QString memory;
    std::vector<QString> captions;
    std::vector<QString> paths;
};

// Must run while the splash is on screen, because isVisible() is false for a child of a hidden
// window. The version, status, update and memory widgets are looked up as required children, while
// the folder rows are optional.
AboutView read_about(QWidget& dialog) {
    AboutView view;
    view.version = test::dialog_child<QLabel>(dialog, "splashVersion").text();
    auto& status = test::dialog_child<QLabel>(dialog, "splashStatus");
    view.status = status.text();
    view.status_visible = status.isVisible();
    auto& update = test::dialog_child<QPushButton>(dialog, "splashUpdateButton");
    view.update_visible = update.isVisible();
    view.update_default = update.autoDefault();
    view.memory = test::dialog_child<QLabel>(dialog, "splashMemory").text();
    // A missing row is skipped rather than stored as an empty text, so the size of captions and
    // paths tells how many rows exist, with settings before data.
    for (const char* name : {"splashSettingsCaption", "splashDataCaption"}) {
        if (auto* caption = dialog.findChild<QLabel*>(QLatin1String(name))) {
            view.captions.push_back(caption->text());
        }
    }
    for (const char* name : {"splashSettingsPath", "splashDataPath"}) {
        if (auto* path = dialog.findChild<QLabel*>(QLatin1String(name))) {
            view.paths.push_back(path->text());
        }
    }
    return view;
}

// Any text but the English checking message counts as settled: a result, a failure or the idle
// text. It therefore depends on no translation being installed.
bool check_settled(QWidget& dialog) {
    return test::dialog_child<QLabel>(dialog, "splashStatus").text() != "Checking for updates...";
}

// Members are built in this order and destroyed in reverse, so both variables are cleared before
// the window exists and put back only after it is gone. A setting on the developer's machine can't
// switch the check off or make the program look packaged.
class AboutWindow : public testing::Test {
protected:
    ScopedEnv checks_{"VELMOR_NO_UPDATE_CHECK", nullptr};
    ScopedEnv appimage_{"APPIMAGE", nullptr};
    LoopbackHttpServer server_;
    test::WindowHarness harness_;
    test::DialogAnswerer answers_;

    // A failed ASSERT leaves only this helper and the test goes on, which is why each test still
    // asserts that its answers were used. The tests read their results right after this returns,
    // so they count on the trigger lasting until the splash is closed.
    void open_about() {
        QAction* about = harness_.window().findChild<QAction*>(QStringLiteral("helpAboutAction"));
        ASSERT_NE(about, nullptr);
        about->trigger();
    }
};

TEST_F(AboutWindow, AnUpToDateCheckMarksTheVersionAndTheRowsOpenTheirFolders) {
    // 1.55 is the running version, as the offer text in a later test shows, so the check finds
    // nothing newer.
    server_.set("/manifest.json", {200, manifest("1.55"), {}});
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", server_.url("/manifest.json").toUtf8().constData());
    // A data home apart from the harness's settings folder keeps the two locations different,
    // which gives the splash two rows.
    QTemporaryDir data_home;
    const ScopedEnv xdg("XDG_DATA_HOME", data_home.path().toUtf8().constData());
    const OpenedLinks links;
    std::vector<QUrl> site_opened;
    // The opener captures a local vector by reference, so it has to be taken out again before the
    // test returns.
    set_about_site_link_opener_for_testing([&](const QUrl& url) { site_opened.push_back(url); });
    AboutView view;
    QUrl opened_folder;
    // The answer is queued before the splash opens, since no line after open_about() runs until
    // the splash is done.
    answers_.expect("velmorSplashScreen", [&](QWidget& dialog) {
        EXPECT_TRUE(test::wait_until([&] { return check_settled(dialog); }));
        view = read_about(dialog);
        test::dialog_child<QPushButton>(dialog, "splashOpenSettingsFolderButton").click();
        // Read at once, before another click could replace the recorded address.
        opened_folder = links.last();
        auto& site = test::dialog_child<QToolButton>(dialog, "splashSiteLink");
        // The link is activated from the keyboard, so this also covers Return on the focused
        // button.
        site.setFocus();
        QTest::keyClick(&site, Qt::Key_Return);
        test::dialog_child<QPushButton>(dialog, "splashCloseButton").click();
    });
    open_about();
    set_about_site_link_opener_for_testing({});
    // Stops here if the splash never appeared; the view would otherwise hold only its defaults and
    // the failures below would mislead.
    ASSERT_TRUE(answers_.all_answered());

    EXPECT_TRUE(view.version.endsWith(" · Up to date")) << view.version.toStdString();
    EXPECT_TRUE(view.version.contains(build_timestamp_text())) << view.version.toStdString();
    // When the version is current, the result moves into the version line and the status row is
    // hidden.
    EXPECT_FALSE(view.status_visible);
    EXPECT_FALSE(view.update_visible);
    EXPECT_TRUE(view.memory.startsWith("Memory used: ")) << view.memory.toStdString();
    // The figure depends on the memory the test process uses, so either unit is accepted and the
    // number is left open.
    EXPECT_TRUE(view.memory.endsWith(" MB") || view.memory.endsWith(" GB")) << view.memory.toStdString();
    ASSERT_EQ(view.captions.size(), 2U);
    EXPECT_EQ(view.captions[0], "Settings file:");
    EXPECT_EQ(view.captions[1], "User data folder (fonts, scripts):");
    ASSERT_EQ(view.paths.size(), 2U);
    EXPECT_EQ(view.paths[0], QDir::toNativeSeparators(app_settings_file_path()));
    // Only the start is compared, because Qt appends the organization and application names below
    // the data home.
    EXPECT_TRUE(view.paths[1].startsWith(data_home.path())) << view.paths[1].toStdString();
    // The settings folder is made when missing and handed to the desktop.
    const QString settings_folder = QFileInfo(app_settings_file_path()).absolutePath();
    EXPECT_EQ(opened_folder, QUrl::fromLocalFile(settings_folder));
    EXPECT_TRUE(QFileInfo(settings_folder).isDir());
    ASSERT_EQ(site_opened.size(), 1U);
    EXPECT_EQ(site_opened[0].scheme(), "https");
}

TEST_F(AboutWindow, OneRowWhenSettingsAndDataShareTheirFolder) {
    // Declared after the fixture's guard, so it overrides the cleared variable for this test and
    // is undone first.
    const ScopedEnv off("VELMOR_NO_UPDATE_CHECK", "1");
    // As the program names itself, the data folder under the settings root is the settings folder.
    const QString organization = QCoreApplication::organizationName();
    // Both names are global to the process and enter Qt's AppDataLocation, so the old values are
    // kept to be put back after the splash closes.
    const QString application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Velmor"));
    // With the data home set to the settings root, AppDataLocation becomes root/Tolvane/Velmor,
    // the same folder that holds the settings file.
    const ScopedEnv xdg("XDG_DATA_HOME", harness_.settings_folder().toUtf8().constData());
    const QString settings_folder = QFileInfo(app_settings_file_path()).absolutePath();
    // A precondition of the test: if the two folders differed, two rows would be right and the
    // checks below would mean nothing.
    ASSERT_EQ(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)), settings_folder);
    AboutView view;
    answers_.expect("velmorSplashScreen", [&](QWidget& dialog) {
        view = read_about(dialog);
        EXPECT_EQ(dialog.findChild<QPushButton*>("splashOpenSettingsFolderButton"), nullptr);
        EXPECT_NE(dialog.findChild<QPushButton*>("splashOpenDataFolderButton"), nullptr);
        // Closes through the glyph button, where other tests use the ordinary close button.
        test::dialog_child<QToolButton>(dialog, "splashCloseGlyphButton").click();
    });
    open_about();
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    ASSERT_TRUE(answers_.all_answered());
    // Comparing whole vectors checks both the text and that there is exactly one row.
    EXPECT_EQ(view.captions, std::vector<QString>{"Settings and data folder:"});
    EXPECT_EQ(view.paths, std::vector<QString>{QDir::toNativeSeparators(settings_folder)});
    // Checks off: nothing asked, the status stays.
    EXPECT_EQ(view.status, "Velmor is ready.");
    EXPECT_EQ(server_.requests(), 0);
}

// Two dialogs are expected in turn: the splash, whose Update button is clicked, and then the
// message box that offers the release.
TEST_F(AboutWindow, UpdateHandsTheNewerReleaseToTheOffer) {
    server_.set("/manifest.json", {200, manifest("1.56"), {}});
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", server_.url("/manifest.json").toUtf8().constData());
    AboutView view;
    QString offer;
    answers_.expect("velmorSplashScreen", [&](QWidget& dialog) {
        EXPECT_TRUE(test::wait_until([&] { return check_settled(dialog); }));
        view = read_about(dialog);
        test::dialog_child<QPushButton>(dialog, "splashUpdateButton").click();
    });
    answers_.expect("updateAvailableMessageBox", [&](QWidget& dialog) {
        offer = test::dialog_child<QLabel>(dialog, "updateAvailableText").text();
        // Declines the offer, so the test goes no further than its text.
        static_cast<QDialog&>(dialog).reject();
    });
    open_about();
    // Waits instead of checking once, since the offer may appear only after the splash has closed
    // and control is back in the event loop.
    ASSERT_TRUE(test::wait_until([&] { return answers_.all_answered(); }));
    EXPECT_EQ(view.status, "Update available: Velmor 1.56.");
    EXPECT_TRUE(view.status_visible);
    EXPECT_TRUE(view.update_visible);
    // With autoDefault on, Return on the focused button presses it.
    EXPECT_TRUE(view.update_default);
    EXPECT_TRUE(offer.startsWith("Velmor 1.56 is available. You are using version 1.55.")) << offer.toStdString();
}

// No route is set for /missing.json, so the server answers 404. The failure has to stay readable
// in the status row, with neither an update button nor an up-to-date mark.
TEST_F(AboutWindow, AFailedCheckIsTold) {
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", server_.url("/missing.json").toUtf8().constData());
    AboutView view;
    answers_.expect("velmorSplashScreen", [&](QWidget& dialog) {
        EXPECT_TRUE(test::wait_until([&] { return check_settled(dialog); }));
        view = read_about(dialog);
        static_cast<QDialog&>(dialog).reject();
    });
    open_about();
    ASSERT_TRUE(answers_.all_answered());
    EXPECT_TRUE(view.status.startsWith("Update check failed: HTTP 404")) << view.status.toStdString();
    EXPECT_TRUE(view.status_visible);
    EXPECT_FALSE(view.update_visible);
    EXPECT_FALSE(view.version.contains("Up to date"));
}

TEST_F(AboutWindow, WithoutACallbackANewerReleaseIsToldButNeverOffered) {
    server_.set("/manifest.json", {200, manifest("1.56"), {}});
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", server_.url("/manifest.json").toUtf8().constData());
    AboutView view;
    answers_.expect("velmorSplashScreen", [&](QWidget& dialog) {
        EXPECT_TRUE(test::wait_until([&] { return check_settled(dialog); }));
        view = read_about(dialog);
        test::dialog_child<QPushButton>(dialog, "splashCloseButton").click();
    });
    // Calls the splash directly, past the window's action, to pass an empty callback. The status
    // still names 1.56, but the button is hidden because there is nothing for it to call.
    show_about_splash(&harness_.window(), {});
    ASSERT_TRUE(answers_.all_answered());
    EXPECT_EQ(view.status, "Update available: Velmor 1.56.");
    EXPECT_FALSE(view.update_visible);
}

// ---- The artwork.

QImage transparent_image(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this fill, pixels that nobody painted would
    // hold random values and spoil the comparisons.
    image.fill(Qt::transparent);
    return image;
}

// Empty render flags leave out the window background and child widgets, which Qt draws by default.
// What remains is the widget's own painting on a transparent ground.
QImage rendered(QWidget& widget) {
    QImage image = transparent_image(widget.size());
    widget.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The reference picture: the icon painted straight into the given square, without the widget.
QImage icon_in(QSize canvas, const QRect& square) {
    QImage image = transparent_image(canvas);
    QPainter painter(&image);
    velmor_app_icon().paint(&painter, square, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    return image;
}

// Gives the greatest gap in any one channel of any pixel, so 0 means identical pictures. Pixels
// (10, 20, 30, 255) and (12, 20, 25, 255) differ by 2, 0, 5 and 0, which yields 5. The loops
// follow the size of a, so b must be at least as large.
int largest_difference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// Counts any alpha above zero, so even a nearly transparent pixel makes it true.
bool has_opaque_pixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

TEST(SplashArtwork, AutomaticPaintsTheIconInItsSquareAtOnceOffScreen) {
    QWidget host;
    host.resize(200, 200);
    SplashArtwork artwork(&host, SplashArtwork::Playback::Automatic);
    artwork.setFixedSize(136, 136);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QImage image = rendered(artwork);
    EXPECT_EQ(artwork.intro_state(), SplashArtwork::IntroState::Done);
    // The logo's square: (13, 13), side 109; nothing outside it.
    EXPECT_EQ(largest_difference(image, icon_in(QSize(136, 136), QRect(13, 13, 109, 109))), 0);
    // The strip covers rows 0 to 12, just above the square's top edge at 13.
    const QImage outside = image.copy(0, 0, 136, 13);
    EXPECT_FALSE(has_opaque_pixel(outside));
    // Guards the comparison above, which two blank pictures would also pass.
    EXPECT_TRUE(has_opaque_pixel(image));
}

TEST(SplashArtwork, AlwaysPlaysTheIntroOnceAndAHideEndsIt) {
    QWidget host;
    host.resize(200, 200);
    SplashArtwork artwork(&host, SplashArtwork::Playback::Always);
    artwork.setFixedSize(136, 136);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Rendered while the intro is still waiting to start: the widget stays blank instead of
    // flashing the finished logo first.
    const QImage first = rendered(artwork);
    EXPECT_EQ(artwork.intro_state(), SplashArtwork::IntroState::Scheduled);
    EXPECT_FALSE(has_opaque_pixel(first));
    ASSERT_TRUE(test::wait_until([&] { return artwork.intro_state() == SplashArtwork::IntroState::Playing; }));
    // Hiding in mid-play has to end the intro at once, so the state is checked without waiting.
    host.hide();
    EXPECT_EQ(artwork.intro_state(), SplashArtwork::IntroState::Done);
    // The LogoIntro child may be deleted through the event loop, so its removal is awaited rather
    // than expected right away.
    ASSERT_TRUE(test::wait_until([&] { return artwork.findChild<LogoIntro*>() == nullptr; }));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Shown again, the widget paints the plain icon on its first render, which proves that the
    // intro doesn't replay.
    EXPECT_EQ(largest_difference(rendered(artwork), icon_in(QSize(136, 136), artwork.logo_square())), 0);
}

TEST(SplashArtwork, TheIntroBuildsTheLogoThenShinesOverTheIcon) {
    QWidget host;
    SplashArtwork artwork(&host, SplashArtwork::Playback::Always);
    // Declared after its parent, so it is destroyed first and leaves the parent's child list
    // before the artwork would delete it.
    LogoIntro intro(&artwork);
    EXPECT_EQ(intro.duration(), 1240);
    const QRect square(0, 0, 218, 218);
    // Setting the time by hand gives an exact frame without running the animation, so the result
    // doesn't depend on the machine's speed.
    const auto frame = [&](int t) {
        intro.setCurrentTime(t);
        QImage image = transparent_image(square.size());
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        intro.paint(painter, square, velmor_app_icon());
        return image;
    };
    const QImage icon = icon_in(square.size(), square);
    // A point on the letter's left arm, below the patch: the card's colour before the letter fades in.
    QSvgRenderer logo(QStringLiteral(":/velmor/branding/logo.svg"));
    const QRectF letter = logo.boundsOnElement(QStringLiteral("v"));
    // Turns view box units into pixels. If the view box were 436 wide, the scale would be 0.5 and
    // the offset of 160 would become 80 pixels.
    const double scale = square.width() / logo.viewBoxF().width();
    const QPoint arm(static_cast<int>((letter.left() + 160) * scale), static_cast<int>((letter.top() + 230) * scale));
    const QImage start = frame(0);
    // The last millisecond of the build-up; from 820 on, the frame is the plain icon until the
    // shine begins.
    const QImage built = frame(819);
    EXPECT_GT(qBlue(start.pixel(arm)), qRed(start.pixel(arm)));  // the blue card
    EXPECT_GT(qRed(built.pixel(arm)), qBlue(built.pixel(arm)));  // the gold letter
    EXPECT_EQ(largest_difference(frame(820), icon), 0);
    EXPECT_EQ(largest_difference(frame(900), icon), 0);
    const QImage shining = frame(1100);
    // A margin of 20 out of 255 shows that the shine is really visible and not a rounding
    // difference.
    EXPECT_GT(largest_difference(shining, icon), 20);
    // The shine lies only over the icon's own pixels.
    EXPECT_EQ(qAlpha(shining.pixel(0, 0)), qAlpha(icon.pixel(0, 0)));
}

TEST(AboutTexts, MemoryFiguresAndContributorLinks) {
    struct Case {
        qint64 mib;
        const char* text;
    };
    // The unit changes at 1024: 1023 stays in MB and 1536 / 1024 gives 1.5 GB. 10291 / 1024 is
    // about 10.0498, just under the point where one decimal would round up to 10.1.
    for (const Case& c : {Case{0, "0 MB"}, Case{1023, "1023 MB"}, Case{1024, "1.0 GB"}, Case{1536, "1.5 GB"},
                          Case{10291, "10.0 GB"}}) {
        EXPECT_EQ(format_memory_mb(c.mib), QString::fromLatin1(c.text)) << c.mib;
    }
    const QString links = contributors_link_html(QStringLiteral("#123456"));
    EXPECT_TRUE(links.startsWith("<a style=\"color:#123456; text-decoration:none;\" href=\"")) << links.toStdString();
    EXPECT_TRUE(links.contains("</a>&nbsp;(")) << links.toStdString();
}

}  // namespace
}  // namespace velmor::ui
