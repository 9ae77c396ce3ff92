/*
 * Runs the update flow of a test window against a local HTTP server, from the startup check
 * through the offer dialog to the download and the replaced AppImage. The fixtures set the
 * environment the update code reads, and a test adds the server's addresses before it starts a
 * check. Dialogs are answered by callbacks that must be registered before the call that opens
 * them. Results are then read from the stored preferences, the links sent to the desktop, and the
 * files on disk.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "support/dialog_child.h"
#include "support/loopback_http_server.h"
#include "support/scoped_env.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/dialogs/release_notes_dialog.h"
#include "ui/shell/preferences.h"
#include "ui/window/window_updates.h"

namespace velmor::ui {
namespace {

using test::LoopbackHttpServer;
using test::ScopedEnv;

// The lower-case hex text that toHex gives is the form in which offered() passes the pin.
QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A file that cannot be opened reads as empty, so a missing image fails the comparison with its
// expected bytes instead of stopping the test.
QByteArray read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The entry is filed under the running platform's own key, so the check finds it wherever the test
// runs. insert replaces an existing key, so a version or download_url passed in by the caller is
// overwritten.
QByteArray manifest(QJsonObject entry) {
    entry.insert("version", "1.56");
    entry.insert("download_url", "https://velmor.org/download/");
    return QJsonDocument(QJsonObject{{"platforms", QJsonObject{{current_update_platform(), entry}}}}).toJson();
}

// Holds one release newer than the running 1.55 and the running one itself, so a test can tell
// whether older notes are filtered out.
QByteArray history() {
    const QJsonArray releases{QJsonObject{{"version", "1.56"}, {"notes", QJsonObject{{"en", "- Faster brushes."}}}},
                              QJsonObject{{"version", "1.55"}, {"notes", QJsonObject{{"en", "- Older notes."}}}}};
    return QJsonDocument(QJsonObject{{"releases", releases}}).toJson();
}

// The addresses the window asked the desktop to open, instead of a browser.
class OpenedLinks {
public:
    // URL handlers are registered for the whole process and call the named slot on the sink, so
    // whatever is opened through QDesktopServices ends up as the browser's source.
    OpenedLinks() {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &sink_, "setSource");
        }
    }
    // The body runs before sink_ is destroyed, so no handler is left pointing at a dead object
    // when the next test opens a link.
    ~OpenedLinks() {
        for (const char* scheme : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        }
    }
    // Just the latest address is kept; an empty URL means that nothing was opened.
    [[nodiscard]] QUrl last() const { return sink_.source(); }

private:
    ReleaseNotesBrowser sink_;
};

// A check's network work is over once the window holds no network manager.
bool check_finished(MainWindow& window, const LoopbackHttpServer& server) {
    // The request count rules out the moment before the check has reached the server. It is never
    // reset here, so a test that runs a second check must also wait for its own count.
    return server.requests() > 0 &&
           window.findChildren<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly).isEmpty();
}

// Base members are constructed first and destroyed last, so a variable set by a derived fixture or
// a test body comes on top of these and goes away before them.
class UpdateOfferWindow : public testing::Test {
protected:
    ScopedEnv checks_{"VELMOR_NO_UPDATE_CHECK", nullptr};
    ScopedEnv clients_{"VELMOR_UPDATE_CONNECTOR_CLIENTS", nullptr};
    ScopedEnv appimage_{"APPIMAGE", nullptr};
    LoopbackHttpServer server_;
};

TEST_F(UpdateOfferWindow, TheStartupCheckOffersANewerReleaseWithItsNotesAndStoresTheCheck) {
    server_.set("/manifest.json", {200, manifest({}), {}});
    // No variable names this address. Only the manifest's is handed over below, and the notes are
    // expected from the same server.
    server_.set("/packaging/update_info.json", {200, history(), {}});
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", server_.url("/manifest.json").toUtf8().constData());
    test::WindowHarness harness;
    const OpenedLinks links;
    test::DialogAnswerer answers;
    QString text;
    QString notes;
    // Starts as true so that the later EXPECT_FALSE also fails if the callback never ran.
    bool has_install = true;
    answers.expect("updateAvailableMessageBox", [&](QWidget& dialog) {
        text = test::dialog_child<QLabel>(dialog, "updateAvailableText").text();
        has_install = dialog.findChild<QPushButton*>("updateInstallNowButton") != nullptr;
        auto& browser = test::dialog_child<ReleaseNotesBrowser>(dialog, "updateReleaseNotesBrowser");
        // The notes arrive in a reply of their own, after the dialog is already open, so the
        // placeholder has to be waited out before the text is read.
        EXPECT_TRUE(test::wait_until([&] { return browser.toPlainText() != "Loading release notes..."; }));
        notes = browser.toPlainText();
        auto& download = test::dialog_child<QPushButton>(dialog, "updateDownloadButton");
        EXPECT_TRUE(download.isDefault());
        // Ticked before the download button is clicked, since that click answers the dialog. The
        // skipped version expected below comes from this tick.
        test::dialog_child<QCheckBox>(dialog, "updateSkipVersionCheck").click();
        download.click();
    });
    // The clock counts whole seconds and the check can end within the same one, hence "greater or
    // equal" below.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    begin_startup_update_check(harness.window());
    ASSERT_TRUE(test::wait_until([&] { return answers.all_answered() && check_finished(harness.window(), server_); }));
    EXPECT_EQ(text.toStdString(),
              "Velmor 1.56 is available. You are using version 1.55.\n\nUpdate Velmor with your package manager, "
              "or download the new version from the Velmor website.");
    // The manifest entry has no AppImage fields and the fixture sets no APPIMAGE path, so the
    // website is the one way offered.
    EXPECT_FALSE(has_install);
    EXPECT_TRUE(notes.contains("Faster brushes.")) << notes.toStdString();
    EXPECT_FALSE(notes.contains("Older notes.")) << notes.toStdString();
    EXPECT_GE(stored_update_last_check_secs(), before);
    EXPECT_EQ(stored_update_skipped_version(), "1.56");
    EXPECT_EQ(links.last(), QUrl("https://velmor.org/download/"));
}

TEST_F(UpdateOfferWindow, AFailedCheckLeavesTheLastCheckTimeAndAnAnswerMovesIt) {
    test::WindowHarness harness;
    set_stored_update_check_interval_days(30);
    {
        // The server has no reply set for this path, so the check fails. The time stays 0, which
        // keeps the next start due in spite of the 30-day interval.
        const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", server_.url("/missing.json").toUtf8().constData());
        begin_startup_update_check(harness.window());
        ASSERT_TRUE(test::wait_until([&] { return check_finished(harness.window(), server_); }));
        EXPECT_EQ(stored_update_last_check_secs(), 0);
    }
    // Replacing the text in the finished JSON turns the offer into the running version: a valid
    // answer with nothing newer, so no dialog is expected.
    server_.set("/current.json", {200, QByteArray(manifest({})).replace("1.56", "1.55"), {}});
    const ScopedEnv url("VELMOR_UPDATE_MANIFEST_URL", server_.url("/current.json").toUtf8().constData());
    begin_startup_update_check(harness.window());
    // The first check already made requests() positive, so check_finished alone could be true
    // before this one begins. The exact count of 2 prevents that.
    ASSERT_TRUE(test::wait_until([&] { return server_.requests() == 2 && check_finished(harness.window(), server_); }));
    const qint64 stored = stored_update_last_check_secs();
    EXPECT_GT(stored, 0);
    // Checked today with a 30-day interval: the next start asks nothing.
    begin_startup_update_check(harness.window());
    // Gives queued work one chance to run, so that a request started late would still show in the
    // count.
    QCoreApplication::processEvents();
    EXPECT_EQ(server_.requests(), 2);
    EXPECT_EQ(stored_update_last_check_secs(), stored);
}

TEST_F(UpdateOfferWindow, ConnectedAppsOfThePreviousVersionAreNamedOnce) {
    // With the check switched off, the notice has to come from the variable alone and no network
    // is involved.
    const ScopedEnv off("VELMOR_NO_UPDATE_CHECK", "1");
    test::WindowHarness harness;
    test::DialogAnswerer answers;
    QString text;
    answers.expect("updateConnectorNoticeMessageBox", [&](QWidget& box) {
        text = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).accept();
    });
    // Empty parts between separators are dropped: "A||B|" splits into A, nothing, B, nothing and
    // is shown as "A, B".
    qputenv("VELMOR_UPDATE_CONNECTOR_CLIENTS", "A||B|");
    begin_startup_update_check(harness.window());
    // The variable is gone as soon as the call returns, so a later call has no names left to
    // repeat.
    EXPECT_FALSE(qEnvironmentVariableIsSet("VELMOR_UPDATE_CONNECTOR_CLIENTS"));
    ASSERT_TRUE(test::wait_until([&] { return answers.all_answered(); }));
    EXPECT_EQ(text.toStdString(),
              "Velmor was updated to version 1.55.\n\nThese apps are still connected to the old version: A, B.\n\n"
              "Restart them to finish updating.");
    // Only separators: nothing to tell, and the variable still goes.
    qputenv("VELMOR_UPDATE_CONNECTOR_CLIENTS", "||");
    begin_startup_update_check(harness.window());
    QCoreApplication::processEvents();
    EXPECT_FALSE(qEnvironmentVariableIsSet("VELMOR_UPDATE_CONNECTOR_CLIENTS"));
    EXPECT_EQ(answers.answered().size(), 1U);
}

class AppImageUpdate : public UpdateOfferWindow {
protected:
    // The member initialisers have run before this body, so image_ and old_bytes_ can be used
    // here.
    AppImageUpdate() {
        QFile file(image_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old_bytes_);
        // Closing writes the buffered bytes out. The mode set next is a distinctive one, so the
        // install test can tell that it was carried over.
        file.close();
        ::chmod(QFile::encodeName(image_).constData(), 0750);
    }

    // The server delivers new_bytes_ whatever is passed in, while size and digest come from
    // pinned_bytes. Passing other bytes therefore produces a download that does not match its pin.
    UpdateInfo offered(const QByteArray& pinned_bytes) {
        server_.set("/Velmor-1.56.AppImage", {200, new_bytes_, {}});
        UpdateInfo info;
        info.platform = current_update_platform();
        info.version = "1.56";
        info.download_url = QUrl("https://velmor.org/download/");
        info.appimage_url = QUrl("https://velmor.org/download/appimage");
        info.appimage_install_url = QUrl(server_.url("/Velmor-1.56.AppImage"));
        info.appimage_install_size = pinned_bytes.size();
        info.appimage_install_sha256 = sha256(pinned_bytes);
        return info;
    }

    // Declaration order matters: image_ needs folder_, and running_ needs image_.
    QTemporaryDir folder_;
    QString image_ = folder_.filePath("Velmor.AppImage");
    QByteArray old_bytes_ = QByteArray(5000, 'o');
    QByteArray new_bytes_ = QByteArray(300000, 'n') + "1.56";
    // Built after the base fixture's appimage_, so this path is the value in force during the
    // test.
    ScopedEnv running_{"APPIMAGE", image_.toUtf8().constData()};
};

TEST_F(AppImageUpdate, UpdateNowDownloadsBesideTheAppImageAndTheCloseReplacesIt) {
    test::WindowHarness harness;
    const UpdateInfo info = offered(new_bytes_);
    ASSERT_TRUE(can_install_update(info));
    test::DialogAnswerer answers;
    QString text;
    answers.expect("updateAvailableMessageBox", [&](QWidget& dialog) {
        text = test::dialog_child<QLabel>(dialog, "updateAvailableText").text();
        auto& install = test::dialog_child<QPushButton>(dialog, "updateInstallNowButton");
        EXPECT_TRUE(install.isDefault());
        install.click();
    });
    int exits = 0;
    // Replaces the real exit, which would end the test process. It captures a local by reference,
    // so it is cleared again right after the call.
    set_application_exit_function([&exits] { ++exits; });
    // Dialog, download and window close all run inside this call, which is why nothing is waited
    // for afterwards.
    show_update_available(harness.window(), info);
    set_application_exit_function({});
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(text.endsWith("Download the new AppImage and start it in place of this one.")) << text.toStdString();
    EXPECT_EQ(stored_update_skipped_version(), "");
    EXPECT_FALSE(harness.window().isVisible());
    // The window's close handed the finished download over: the image is replaced.
    EXPECT_FALSE(has_pending_update_launch(harness.window()));
    EXPECT_EQ(read(image_), new_bytes_);
    // The download is staged under this hidden name in the image's own folder, and nothing of it
    // may remain after the replacement.
    EXPECT_FALSE(QFileInfo::exists(folder_.filePath(".Velmor.AppImage.update-1.56")));
    struct stat mode {};
    ASSERT_EQ(::stat(QFile::encodeName(image_).constData(), &mode), 0);
    // The mask drops the file type bits. 0750 is the mode the fixture gave the old image, so the
    // new file has taken it over.
    EXPECT_EQ(mode.st_mode & 07777, 0750U);
}

TEST_F(AppImageUpdate, ADownloadThatDiffersFromItsPinLeavesTheAppImageAndOffersTheBrowser) {
    test::WindowHarness harness;
    const OpenedLinks links;
    QByteArray pinned = new_bytes_;
    // Changes the final '6' to 'X' and keeps the length at 300004 bytes, so the size still agrees
    // and only the digest can reveal the difference.
    pinned.back() = 'X';
    test::DialogAnswerer answers;
    QString text;
    answers.expect("updateDownloadFailedMessageBox", [&](QWidget& box) {
        text = static_cast<QMessageBox&>(box).text();
        test::click_button(box, "Download");
    });
    download_and_install_update(harness.window(), offered(pinned));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(text.toStdString(),
              "The update could not be downloaded: .Velmor.AppImage.update-1.56 did not match its expected checksum");
    // The AppImage page is opened here, not the general download_url, which offered() sets to a
    // different address.
    EXPECT_EQ(links.last(), QUrl("https://velmor.org/download/appimage"));
    EXPECT_FALSE(has_pending_update_launch(harness.window()));
    EXPECT_EQ(read(image_), old_bytes_);
    // Hidden must be listed too, because the staged file starts with a dot and a leftover would
    // otherwise go unnoticed.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Velmor.AppImage"});
    EXPECT_TRUE(harness.window().isVisible());
}

TEST_F(AppImageUpdate, CancellingTheProgressWindowStopsTheDownload) {
    // A server that takes the connection and never answers: only the cancel ends the wait.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    UpdateInfo info = offered(new_bytes_);
    // Set after offered(), which fills in the loopback server's address. Listening on port 0 let
    // the system choose the port, so it is read back here.
    info.appimage_install_url = QUrl(QStringLiteral("http://127.0.0.1:%1/Velmor.AppImage").arg(silent.serverPort()));
    test::WindowHarness harness;
    test::DialogAnswerer answers;
    QString heading;
    answers.expect("updateDownloadDialog", [&](QWidget& dialog) {
        heading = test::dialog_child<QLabel>(dialog, "modelDownloadHeadingLabel").text();
        test::dialog_child<QPushButton>(dialog, "modelDownloadCancelButton").click();
    });
    download_and_install_update(harness.window(), info);
    EXPECT_EQ(heading, "Downloading Velmor 1.56... 0 of 0 MB");
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(harness.window().statusBar()->currentMessage(), "Download cancelled");
    EXPECT_EQ(read(image_), old_bytes_);
    EXPECT_FALSE(has_pending_update_launch(harness.window()));
}

TEST_F(AppImageUpdate, AFailedInstallationSaysWhyAndOffersTheBrowser) {
    test::WindowHarness harness;
    const OpenedLinks links;
    test::DialogAnswerer answers;
    QString text;
    answers.expect("updateInstallFailedMessageBox", [&](QWidget& box) {
        text = static_cast<QMessageBox&>(box).text();
        static_cast<QMessageBox&>(box).reject();
    });
    show_update_launch_failure(harness.window(), {ChecksumMismatch, {}, {}}, QUrl("https://velmor.org/download/"));
    // Launched is the success result and must open no box, so the count of answered dialogs stays
    // at 1.
    show_update_launch_failure(harness.window(), {Launched, {}, {}}, QUrl("https://velmor.org/download/"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(answers.answered().size(), 1U);
    EXPECT_EQ(text.toStdString(),
              "The update was not installed.\n\nThe downloaded AppImage does not match the checksum published for "
              "this update.\n\nYou can still download it in your browser.");
    // The box was rejected, so no address may have reached the desktop.
    EXPECT_TRUE(links.last().isEmpty());
}

}  // namespace
}  // namespace velmor::ui
