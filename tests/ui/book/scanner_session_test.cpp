/*
 * Drives scanner sessions through environment variables and checks the devices, results and log
 * lines that come back. The variables are set before a session is created, since they decide
 * whether the factory returns the test scanner or the system scan dialog. A scan only starts in
 * the call; its outcome arrives later as a signal, so the tests collect signals and run the event
 * loop until the expected result is there. The scanner log is shared by the whole process, which
 * is why its newest line is checked straight after the action that wrote it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/book/scanner_session.h"

namespace velmor::ui {
namespace {

using EnvList = std::vector<std::pair<const char*, const char*>>;

// Every test scanner variable, cleared unless the case gives it.
struct FakeScannerEnv {
    explicit FakeScannerEnv(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const char* name :
             {"VELMOR_FAKE_BOOK_SCANNER", "VELMOR_FAKE_BOOK_SCANNER_BED", "VELMOR_FAKE_BOOK_SCANNER_DEVICES",
              "VELMOR_FAKE_BOOK_SCANNER_DPIS", "VELMOR_FAKE_BOOK_SCANNER_BUTTON", "VELMOR_FAKE_BOOK_SCANNER_DELAY_MS",
              "VELMOR_FAKE_BOOK_SCANNER_FORMAT"}) {
            // Stays null for a name the case leaves out, and null is what clears the variable.
            // Keys outside the list above are ignored, so a new test scanner variable has to be
            // added there before a case can set it.
            const char* value = nullptr;
            for (const auto& [key, given] : values) {
                if (std::string(key) == name) {
                    value = given;
                }
            }
            envs.push_back(std::make_unique<test::ScopedEnv>(name, value));
        }
    }
    // Held for the life of this object, so it must be declared before the session that depends on
    // the variables and outlive it.
    std::vector<std::unique_ptr<test::ScopedEnv>> envs;
};

// The results a session delivers.
struct Results {
    // Both lambdas keep a pointer to this object while the connections last as long as the
    // session. The object must therefore not be copied or moved, and no signal may arrive after it
    // is gone.
    explicit Results(ScannerSession& session) {
        QObject::connect(&session, &ScannerSession::finished, &session,
                         [this](const ScanResult& result) { delivered.push_back(result); });
        QObject::connect(&session, &ScannerSession::progress, &session,
                         [this](int percent) { progress.push_back(percent); });
    }
    // Waits up to 20 seconds for the result with this zero-based index, counted from the first
    // scan of the session and not from the last call. On a timeout the test is marked failed and a
    // default result is returned, so the caller never reads past the end of the list.
    ScanResult next(std::size_t index) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.size() > index; }, 20000));
        return delivered.size() > index ? delivered[index] : ScanResult{};
    }
    std::vector<ScanResult> delivered;
    std::vector<int> progress;
};

// GoogleTest builds a new fixture for each test, so the scans and pictures of one test are not in
// the folder object of the next.
class ScannerSessionTest : public ::testing::Test {
protected:
    // Saves a picture of one colour in the scratch folder and returns its full path, ready to be
    // put in the scanner's image list. The file name's extension picks the format.
    QString image(const char* name, int width, int height, QColor colour) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = QString::fromStdString((folder_ / name).string());
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    // Gives a path without a suffix, as a scan request expects; the session adds the suffix of the
    // format it saves.
    QString base(const char* name) const { return QString::fromStdString((folder_ / name).string()); }

    test::ScratchFolder folder_{"velmor-scanner-session"};
};

TEST_F(ScannerSessionTest, TestScannerVariablesShapeDevicesAndCapabilities) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
        QStringList device_ids;
        QStringList device_names;
        QList<int> resolutions;
        QSizeF glass;
        bool button;
    };
    // Malformed values are dropped or replaced instead of failing. In "a=First;plain;=x;;b=" the
    // entries without an equals sign or without an id disappear, while b stays with an empty name.
    // From "100, 0,x,2.5,1200" only the positive whole numbers 100 and 1200 remain. A bed needs a
    // lower-case x: "12X17" falls back to 8.5 by 11.7, but "wxh" does split and each unreadable
    // half becomes 0.
    const std::vector<Case> cases{
        {"defaults",
         {{"VELMOR_FAKE_BOOK_SCANNER", ""}},
         {"fake"},
         {"Test scanner"},
         {150, 200, 300, 600},
         QSizeF(8.5, 11.7),
         false},
        {"devices",
         {{"VELMOR_FAKE_BOOK_SCANNER", ""}, {"VELMOR_FAKE_BOOK_SCANNER_DEVICES", "a=First;plain;=x;;b="}},
         {"a", "b"},
         {"First", ""},
         {150, 200, 300, 600},
         QSizeF(8.5, 11.7),
         false},
        {"empty resolutions",
         {{"VELMOR_FAKE_BOOK_SCANNER", ""}, {"VELMOR_FAKE_BOOK_SCANNER_DPIS", ""}},
         {"fake"},
         {"Test scanner"},
         {},
         QSizeF(8.5, 11.7),
         false},
        {"resolutions",
         {{"VELMOR_FAKE_BOOK_SCANNER", ""}, {"VELMOR_FAKE_BOOK_SCANNER_DPIS", "100, 0,x,2.5,1200"}},
         {"fake"},
         {"Test scanner"},
         {100, 1200},
         QSizeF(8.5, 11.7),
         false},
        {"bed",
         {{"VELMOR_FAKE_BOOK_SCANNER", ""}, {"VELMOR_FAKE_BOOK_SCANNER_BED", "12x17.5"}},
         {"fake"},
         {"Test scanner"},
         {150, 200, 300, 600},
         QSizeF(12, 17.5),
         false},
        {"bed without x",
         {{"VELMOR_FAKE_BOOK_SCANNER", ""}, {"VELMOR_FAKE_BOOK_SCANNER_BED", "12X17"}},
         {"fake"},
         {"Test scanner"},
         {150, 200, 300, 600},
         QSizeF(8.5, 11.7),
         false},
        {"bed not numbers",
         {{"VELMOR_FAKE_BOOK_SCANNER", ""}, {"VELMOR_FAKE_BOOK_SCANNER_BED", "wxh"}},
         {"fake"},
         {"Test scanner"},
         {150, 200, 300, 600},
         QSizeF(0, 0),
         false},
        {"button",
         {{"VELMOR_FAKE_BOOK_SCANNER", ""}, {"VELMOR_FAKE_BOOK_SCANNER_BUTTON", "1"}},
         {"fake"},
         {"Test scanner"},
         {150, 200, 300, 600},
         QSizeF(8.5, 11.7),
         true},
    };
    for (const Case& c : cases) {
        // Rebuilt on each pass, and before the session, so that no variable of the previous case
        // leaks into this one.
        const FakeScannerEnv env(c.env);
        const std::unique_ptr<ScannerSession> session = create_scanner_session(nullptr);
        ASSERT_EQ(session->backend_name(), "Test scanner") << c.name;
        QStringList ids;
        QStringList names;
        for (const ScannerDeviceInfo& device : session->devices()) {
            ids << device.id;
            names << device.name;
        }
        EXPECT_EQ(ids, c.device_ids) << c.name;
        EXPECT_EQ(names, c.device_names) << c.name;
        QString error;
        // An unknown id has to fail and fill in the error; the session must still be able to open
        // a real device afterwards.
        EXPECT_FALSE(session->open("missing", &error)) << c.name;
        EXPECT_EQ(error, "The test scanner is switched off.");
        ASSERT_TRUE(session->open(c.device_ids.front(), &error)) << c.name;
        const ScannerCapabilities capabilities = session->capabilities();
        EXPECT_TRUE(capabilities.applies_settings);
        EXPECT_TRUE(capabilities.accepts_area);
        EXPECT_EQ(capabilities.resolutions, c.resolutions) << c.name;
        EXPECT_EQ(capabilities.glass_inches, c.glass) << c.name;
        EXPECT_EQ(session->has_scan_button(), c.button) << c.name;
        // Relies on the successful open being the last thing logged, so nothing that writes to the
        // log may be put between the two.
        EXPECT_TRUE(scanner_log_lines().back().endsWith(
            QStringLiteral("test scanner %1 opened: %2")
                .arg(c.device_ids.front(), c.button ? "declares a scan button" : "declares no scan button")));
    }
}

TEST_F(ScannerSessionTest, TestScansServeTheListInOrderAndReadBack) {
    // The list is separated by colons, and the double colon leaves an empty entry that must be
    // skipped. Three entries remain: the red picture, a file that is not a picture, and the green
    // one. The fourth scan below therefore finds the list used up.
    const std::string list = image("one.png", 400, 300, QColor(200, 40, 40)).toStdString() +
                             "::" + (folder_ / "broken.png").string() + ":" +
                             image("two.png", 400, 300, QColor(20, 160, 60)).toStdString();
    { std::ofstream(folder_ / "broken.png") << "not a picture"; }
    struct Case {
        const char* format;
        ScanColorMode color;
        // In inches from the top left corner. At 100 dpi the 400 by 300 picture is 4 by 3 inches,
        // so the area (1, 0.5, 2, 10) starts at pixel (100, 50). Its width is 200, and its height
        // of 1000 is cut to the 250 rows left below row 50.
        std::optional<QRectF> area;
        ScanStatus status;
        QString message;
        QString suffix;
        QSize size;
    };
    const FakeScannerEnv env(EnvList{{"VELMOR_FAKE_BOOK_SCANNER", list.c_str()}});
    // The order matters, because each scan takes the next image of the list. An unreadable file
    // uses up its turn: the second case fails and the third gets the green picture.
    const std::vector<Case> cases{
        {"png", ScanColorMode::color, std::nullopt, ScanStatus::scanned, "", ".png", QSize(400, 300)},
        {"bmp", ScanColorMode::gray, std::nullopt, ScanStatus::failed, "The test scanner image could not be read.", "",
         QSize()},
        {"bmp", ScanColorMode::gray, QRectF(1, 0.5, 2, 10), ScanStatus::scanned, "", ".bmp", QSize(200, 250)},
        {"BMP", ScanColorMode::color, std::nullopt, ScanStatus::failed, "The test scanner has no more images.", "",
         QSize()},
    };
    const std::unique_ptr<ScannerSession> session = create_scanner_session(nullptr);
    Results results(*session);
    ASSERT_TRUE(session->open("fake", nullptr));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Changed for each scan on a session that already exists, so the format must not be fixed
        // when the session is created.
        const test::ScopedEnv format("VELMOR_FAKE_BOOK_SCANNER_FORMAT", c.format);
        session->start_scan(ScanRequest{100, c.color, c.area, base(("scan-" + std::to_string(i)).c_str())});
        // The result cannot have been delivered yet, as the event loop only runs inside the wait
        // below. By the time the result is seen, the session must be free for the next scan.
        EXPECT_TRUE(session->busy());
        const ScanResult result = results.next(i);
        EXPECT_FALSE(session->busy());
        EXPECT_EQ(result.status, c.status) << i;
        EXPECT_EQ(result.message, c.message) << i;
        EXPECT_FALSE(result.device_lost);
        if (c.status != ScanStatus::scanned) {
            continue;
        }
        EXPECT_EQ(result.path, base(("scan-" + std::to_string(i)).c_str()) + c.suffix);
        EXPECT_EQ(result.dpi_x, 100);
        EXPECT_EQ(result.dpi_y, 100);
        const QImage back(result.path);
        ASSERT_EQ(back.size(), c.size) << i;
        // The source pictures are strongly coloured, so a grayscale file can only come from the
        // requested colour mode.
        EXPECT_EQ(back.isGrayscale(), c.color == ScanColorMode::gray) << i;
    }
    // Each scan reports progress once, as 100, and the two failed scans do so as well.
    EXPECT_EQ(results.progress, (std::vector<int>(cases.size(), 100)));
}

TEST_F(ScannerSessionTest, EmptyListDeviceLossCancelAndDelay) {
    // The 150 ms delay leaves time to cancel a scan or destroy its session before the result is
    // due.
    const FakeScannerEnv env(EnvList{{"VELMOR_FAKE_BOOK_SCANNER", ""}, {"VELMOR_FAKE_BOOK_SCANNER_DELAY_MS", "150"}});
    const std::unique_ptr<ScannerSession> session = create_scanner_session(nullptr);
    Results results(*session);
    std::vector<QList<ScannerDeviceInfo>> announced;
    QObject::connect(session.get(), &ScannerSession::devices_changed, session.get(),
                     [&announced](const QList<ScannerDeviceInfo>& devices) { announced.push_back(devices); });
    ASSERT_TRUE(session->open("fake", nullptr));
    session->start_scan(ScanRequest{300, ScanColorMode::color, std::nullopt, base("a")});
    EXPECT_EQ(results.next(0).message, "The test scanner has no more images.");

    // Cancelled before the delay ends; also when the device is gone meanwhile.
    session->start_scan(ScanRequest{300, ScanColorMode::color, std::nullopt, base("b")});
    session->cancel();
    // Listeners are told before this call returns, so the count is checked without running the
    // event loop. The device list still holds one entry, yet the session counts its device as lost
    // and must be opened again. The pending scan still ends as cancelled, because the cancel came
    // first.
    notify_test_scanner_devices_changed();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].size(), 1);
    const ScanResult cancelled = results.next(1);
    EXPECT_EQ(cancelled.status, ScanStatus::cancelled);
    EXPECT_TRUE(cancelled.message.isEmpty());

    session->cancel();  // nothing pending: no effect on the next scan
    session->start_scan(ScanRequest{300, ScanColorMode::color, std::nullopt, base("c")});
    // The session was not reopened after the device change, so this scan fails with the device
    // lost. A leftover cancel would have shown up here as a cancelled status instead.
    const ScanResult lost = results.next(2);
    EXPECT_EQ(lost.status, ScanStatus::failed);
    EXPECT_TRUE(lost.device_lost);
    EXPECT_EQ(lost.message, "The test scanner is not open.");
    ASSERT_TRUE(session->open("fake", nullptr));
    session->start_scan(ScanRequest{300, ScanColorMode::color, std::nullopt, base("d")});
    // After reopening, the scan may still fail for lack of images, but that must not be reported
    // as a lost device.
    EXPECT_FALSE(results.next(3).device_lost);

    // A session gone before its timer runs nothing.
    {
        const std::unique_ptr<ScannerSession> brief = create_scanner_session(nullptr);
        ASSERT_TRUE(brief->open("fake", nullptr));
        brief->start_scan(ScanRequest{300, ScanColorMode::color, std::nullopt, base("e")});
    }
    // Longer than the 150 ms delay, so a timer that survived its session would fire during this
    // wait.
    QTest::qWait(250);
    EXPECT_FALSE(QFileInfo::exists(base("e") + ".png"));
}

TEST_F(ScannerSessionTest, TheScanButtonReachesOnlyListeners) {
    const FakeScannerEnv env(EnvList{{"VELMOR_FAKE_BOOK_SCANNER", ""},
                                     {"VELMOR_FAKE_BOOK_SCANNER_DEVICES", "one=One;two=Two"},
                                     {"VELMOR_FAKE_BOOK_SCANNER_BUTTON", "1"}});
    const std::unique_ptr<ScannerSession> session = create_scanner_session(nullptr);
    QStringList pressed;
    QObject::connect(session.get(), &ScannerSession::scan_button_pressed, session.get(),
                     [&pressed](const QString& id) { pressed << id; });
    ASSERT_TRUE(session->open("two", nullptr));
    press_test_scanner_button();
    EXPECT_TRUE(pressed.isEmpty());
    EXPECT_TRUE(scanner_log_lines().back().endsWith("test scanner button pressed while not listening: nothing sent"));
    session->set_scan_button_listening(true);
    // Closing must not end the listening: the press that follows is still delivered, with the id
    // of the device opened last.
    session->close();
    press_test_scanner_button();
    EXPECT_EQ(pressed, QStringList{"two"});
}

TEST_F(ScannerSessionTest, TheSystemSheetIsUsedWithoutTheTestScanner) {
    const FakeScannerEnv env(EnvList{});
    QWidget parent;
    const std::unique_ptr<ScannerSession> session = create_scanner_session(&parent);
    EXPECT_EQ(session->backend_name(), "System scan dialog");
    ASSERT_EQ(session->devices().size(), 1);
    EXPECT_EQ(session->devices()[0].id, "system-dialog");
    EXPECT_EQ(session->devices()[0].name, "Choose in the scan dialog");
    // The real choice of device is made in the sheet, so the session offers a single placeholder
    // and accepts an id that is not in its list.
    EXPECT_TRUE(session->open("anything", nullptr));
    const ScannerCapabilities capabilities = session->capabilities();
    EXPECT_FALSE(capabilities.applies_settings);
    EXPECT_TRUE(capabilities.resolutions.isEmpty());
    EXPECT_FALSE(session->has_scan_button());
    EXPECT_TRUE(scanner_sessions_available());
}

// Through the real sheet and velmor-scan-host against SANE's test backend.
TEST_F(ScannerSessionTest, TheSystemSheetScanIsMovedIntoTheFolder) {
    // Clearing the variables keeps a test scanner set in the surrounding environment from
    // affecting the run.
    const FakeScannerEnv env(EnvList{});
    QTemporaryDir config;
    QTemporaryDir temp;
    {
        // Only the test backend is listed, so SANE finds no real scanner on the machine. The
        // enclosing block closes both files, which writes them out before the scan host reads
        // them.
        QFile dll(QDir(config.path()).filePath("dll.conf"));
        ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
        dll.write("test\n");
        QFile options(QDir(config.path()).filePath("test.conf"));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write(
            "number_of_devices 1\nmode Color\ndepth 8\nresolution 25.0\nbr_x 40.0\nbr_y 30.0\n"
            "read-delay true\nread-delay-duration 1000\n");
    }
    // Named variables keep the bytes alive while the environment guards use the pointers into
    // them.
    const QByteArray config_path = config.path().toLocal8Bit();
    const QByteArray temp_path = temp.path().toLocal8Bit();
    const test::ScopedEnv sane("SANE_CONFIG_DIR", config_path.constData());
    const test::ScopedEnv tmp("TMPDIR", temp_path.constData());
    QWidget parent;
    parent.show();
    const std::unique_ptr<ScannerSession> session = create_dialog_scanner_session(&parent);
    Results results(*session);
    session->start_scan(ScanRequest{300, ScanColorMode::gray, std::nullopt, base("spread-0001")});
    session->start_scan(ScanRequest{300, ScanColorMode::gray, std::nullopt, base("spread-0002")});  // busy: ignored
    EXPECT_TRUE(session->busy());
    QListWidget* list = nullptr;
    // The sheet appears and its device list fills while the event loop runs, so both are polled
    // for up to 30 seconds. The lambda looks the sheet up anew each time and leaves the list
    // pointer set for the click that follows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&list] {
            QWidget* sheet = test::DialogAnswerer::find_visible(QStringLiteral("scannerSheet"));
            list = sheet ? sheet->findChild<QListWidget*>(QStringLiteral("scannerDeviceList")) : nullptr;
            return list != nullptr && list->count() > 0;
        },
        30000));
    list->setCurrentRow(0);
    QWidget* sheet = test::DialogAnswerer::find_visible(QStringLiteral("scannerSheet"));
    QPushButton* scan = sheet->findChild<QPushButton*>(QStringLiteral("scannerScanButton"));
    ASSERT_NE(scan, nullptr);
    QTest::mouseClick(scan, Qt::LeftButton);
    const ScanResult result = results.next(0);
    ASSERT_EQ(result.status, ScanStatus::scanned) << result.message.toStdString();
    EXPECT_EQ(result.path, base("spread-0001") + ".png");
    // The configured device resolution, not the 300 of the request: this session does not apply
    // settings, so it has to report what was really scanned.
    EXPECT_EQ(result.dpi_x, 25.0);
    EXPECT_FALSE(QImage(result.path).isNull());
    EXPECT_FALSE(session->busy());
    // Gives a result of the ignored second request time to arrive, so that the count of one means
    // something.
    QTest::qWait(100);
    EXPECT_EQ(results.delivered.size(), 1u);
    // TMPDIR points at this folder, so a file left here would mean the scan was copied and not
    // moved.
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::Files).isEmpty());
}

TEST(ScannerLogTest, KeepsTheNewest400LinesAndStartsAFreshFile) {
    for (int i = 0; i < 410; ++i) {
        scanner_log(QStringLiteral("line %1").arg(i));
    }
    const QStringList lines = scanner_log_lines();
    ASSERT_EQ(lines.size(), 400);
    EXPECT_TRUE(lines.front().endsWith(" line 10"));
    EXPECT_TRUE(lines.back().endsWith(" line 409"));
    // Position 10 is the space between date and time, so the search starts at 11 and must find the
    // space after the 23 characters of the timestamp.
    EXPECT_EQ(lines.back().indexOf(' ', 11), 23);  // "yyyy-MM-dd HH:mm:ss.zzz " before the text

    const test::ScratchFolder home("velmor-scanner-log");
    const std::string data = home.path().string();
    const test::ScopedEnv xdg("XDG_DATA_HOME", data.c_str());
    const QString path = scanner_log_file_path();
    // Has to be an assertion that stops the test: the code below overwrites the file at this path,
    // which must not be the log in the user's own data folder.
    ASSERT_TRUE(path.startsWith(QString::fromStdString(data))) << path.toStdString();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // One byte more than 256 KiB (262144), a size at which the existing file has to be
        // replaced and not appended to.
        big.write(QByteArray(262145, 'x'));
    }
    start_scanner_log_file();
    scanner_log("after the start");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.endsWith(" after the start\n"));
    // A single line takes 24 characters of timestamp and 16 of text, 40 in all, so a size below
    // 100 shows that the old content is gone.
    EXPECT_LT(content.size(), 100);
}

}  // namespace
}  // namespace velmor::ui
