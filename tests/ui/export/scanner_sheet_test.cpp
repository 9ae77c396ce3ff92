// The scanner sheet against SANE's test backend, through velmor-scan-host: a
// private SANE_CONFIG_DIR names only the "test" backend (or none), the
// temporary folder is the test's own, and the scanned file is compared with
// scanimage's output of the same device.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "support/scoped_env.h"
#include "support/window_harness.h"
#include "ui/export/scanner_acquire.h"

namespace velmor::ui {
namespace {

// A SANE configuration for the test and a temporary folder of its own.
class SaneTestSetup {
public:
    // `backend` empty: no backend at all, so no scanner.
    explicit SaneTestSetup(const char* backend, const QByteArray& extra_options = {}) {
        // With an empty backend name dll.conf holds just a newline, so SANE loads no backend and
        // finds no device.
        write(QStringLiteral("dll.conf"), QByteArray(backend) + '\n');
        // The extra options come last because a later line replaces an earlier one with the same
        // key: appending "mode Gray" and "depth 16" turns the default 8-bit colour scan into a
        // 16-bit grey one. Putting them first would let the defaults win.
        write(QStringLiteral("test.conf"), QByteArray("number_of_devices 2\nmode Color\ndepth 8\n"
                                                      "test-picture \"Color pattern\"\nresolution 25.0\n"
                                                      "br_x 40.0\nbr_y 30.0\n"
                                                      // The backend cancels its reader thread asynchronously at
                                                      // the end of a scan; caught inside free() it deadlocks the
                                                      // scan. A pause after each buffer keeps it in a sleep then.
                                                      "read-delay true\nread-delay-duration 1000\n") +
                                               extra_options);
        // Both overrides are set only after the configuration files exist. Child processes started
        // from here on inherit them, which is how scanimage comes to see the same devices as the
        // sheet.
        config_ = std::make_unique<test::ScopedEnv>("SANE_CONFIG_DIR", config_path_.constData());
        temp_ = std::make_unique<test::ScopedEnv>("TMPDIR", temp_path_.constData());
    }

    [[nodiscard]] QString temp_folder() const { return temp_dir_.path(); }
    // Hidden and system entries are listed too, so a leftover dot-file or socket would also fail
    // the checks for an empty folder.
    [[nodiscard]] QStringList temp_files() const {
        return QDir(temp_dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // What scanimage makes of the device with the same configuration, as PNM bytes.
    [[nodiscard]] QByteArray scanimage_pnm(const QString& device) const {
        QProcess process;
        process.start(QStringLiteral("scanimage"), {QStringLiteral("-d"), device, QStringLiteral("--format=pnm")});
        // EXPECT is used because the ASSERT macros contain a bare return and do not compile in a
        // function with a return value. After a failure the method still returns whatever was
        // printed, so callers check the result themselves.
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }
    [[nodiscard]] QImage scanimage(const QString& device) const {
        QImage image;
        // If the bytes do not parse, the image stays null; callers that compare pixels have to
        // rule that out first, or two failed loads could look equal.
        image.loadFromData(scanimage_pnm(device), "PPM");
        return image;
    }

private:
    // It returns void so that ASSERT_TRUE can be used. A failed assertion leaves just this helper,
    // and the constructor carries on with its next step.
    void write(const QString& name, const QByteArray& text) {
        QFile file(config_dir_.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Declaration order matters for the members below. The path bytes are built from the folders,
    // so the folders come first, and the overrides come last so that they are destroyed before the
    // path bytes and before the folders are removed.
    QTemporaryDir config_dir_;
    QTemporaryDir temp_dir_;
    QByteArray config_path_ = config_dir_.path().toLocal8Bit();
    QByteArray temp_path_ = temp_dir_.path().toLocal8Bit();
    std::unique_ptr<test::ScopedEnv> config_;
    std::unique_ptr<test::ScopedEnv> temp_;
};

// Records the one result and how many came.
struct Delivery {
    // Empty until the callback has run, so a test checks the call count before it dereferences
    // this.
    std::optional<ScannerAcquireResult> result;
    // A count rather than a flag, so that a second delivery for the same request shows up.
    int calls = 0;
    // The returned function holds a pointer to this object, so the object must stay at its address
    // until the request has delivered or can no longer do so.
    [[nodiscard]] std::function<void(ScannerAcquireResult)> callback() {
        return [this](ScannerAcquireResult given) {
            ++calls;
            result = std::move(given);
        };
    }
};

// Gives null when no such sheet is visible, which the tests use both to find the sheet and to wait
// for it to go.
[[nodiscard]] QWidget* visible_sheet() { return test::DialogAnswerer::find_visible(QStringLiteral("scannerSheet")); }

// The sheet once it lists its scanners.
[[nodiscard]] QListWidget* listed_devices() {
    QListWidget* list = nullptr;
    // The sheet and its list are looked up afresh on each poll, since either may not exist yet.
    // The wait keeps processing events, so the listing can make progress meanwhile.
    const bool found = QTest::qWaitFor(
        [&list] {
            QWidget* sheet = visible_sheet();
            list = sheet != nullptr ? sheet->findChild<QListWidget*>(QStringLiteral("scannerDeviceList")) : nullptr;
            return list != nullptr && list->count() > 0;
        },
        30000);
    // On a timeout the list may exist with no rows; returning null then lets callers treat a
    // non-null result as at least one device.
    return found ? list : nullptr;
}

[[nodiscard]] QPushButton* sheet_button(const char* name) {
    QWidget* sheet = visible_sheet();
    return sheet != nullptr ? sheet->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
}

TEST(ScannerSheet, AnEmptyCallbackOpensNothingAndNoParentFailsAtOnce) {
    // A working scanner is configured, so a missing device cannot be the cause of either outcome
    // below.
    const SaneTestSetup sane("test");
    QWidget parent;
    parent.show();
    acquire_image_from_scanner_async(&parent, {});
    EXPECT_EQ(visible_sheet(), nullptr);
    Delivery delivery;
    acquire_image_from_scanner_async(nullptr, delivery.callback());
    // No events are processed between the request and this check, so the failure has to be
    // delivered from within the call itself.
    ASSERT_EQ(delivery.calls, 1);
    EXPECT_EQ(delivery.result->status, ScannerAcquireStatus::failed);
    EXPECT_EQ(delivery.result->error, QStringLiteral("The scanner window could not be opened."));
}

TEST(ScannerSheet, WithoutAScannerTheRequestFailsWithSanesReason) {
    const SaneTestSetup sane("");
    QWidget parent;
    parent.show();
    Delivery delivery;
    acquire_image_from_scanner_async(&parent, delivery.callback());
    QTRY_COMPARE_WITH_TIMEOUT(delivery.calls, 1, 30000);
    EXPECT_EQ(delivery.result->status, ScannerAcquireStatus::failed);
    // The words in parentheses are SANE's own text for its invalid-argument status.
    EXPECT_EQ(delivery.result->error, QStringLiteral("The scan could not be completed (Invalid argument)"));
    EXPECT_TRUE(delivery.result->path.isEmpty());
    // This waits because the result may arrive before the sheet has disappeared.
    QTRY_COMPARE(visible_sheet(), nullptr);
    EXPECT_TRUE(sane.temp_files().isEmpty());
}

TEST(ScannerSheet, AScanDeliversTheImageScanimageSeesAndNothingElseStays) {
    const SaneTestSetup sane("test");
    QWidget parent;
    parent.show();
    // A file left by an earlier scan under another name stays; only this scan's files go.
    QFile other(QDir(sane.temp_folder()).filePath(QStringLiteral("velmor-scan-other.png")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    Delivery delivery;
    acquire_image_from_scanner_async(&parent, delivery.callback());
    QListWidget* devices = listed_devices();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->count(), 2);
    EXPECT_EQ(visible_sheet()->windowTitle(), QStringLiteral("Import from Scanner"));
    // Listing the devices must not deliver anything; the request stays pending until the user
    // scans or cancels.
    EXPECT_EQ(delivery.calls, 0);
    // Row 1 rather than the first row, matching the device name test:1 given to scanimage below.
    devices->setCurrentRow(1);
    QPushButton* scan = sheet_button("scannerScanButton");
    ASSERT_NE(scan, nullptr);
    QTest::mouseClick(scan, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(delivery.calls, 1, 60000);
    ASSERT_EQ(delivery.result->status, ScannerAcquireStatus::acquired) << delivery.result->error.toStdString();
    EXPECT_TRUE(delivery.result->error.isEmpty());
    EXPECT_EQ(delivery.result->resolution_x, 25.0);
    EXPECT_EQ(delivery.result->resolution_y, 25.0);
    const QString path = delivery.result->path;
    // The scan's parent folder is compared with the temporary folder itself, both in absolute
    // form, so the file must lie directly in it and not in a subfolder.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(sane.temp_folder()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("velmor-scan-")));

    const QImage scanned(path);
    const QImage expected = sane.scanimage(QStringLiteral("test:1"));
    ASSERT_FALSE(scanned.isNull());
    ASSERT_FALSE(expected.isNull());
    EXPECT_EQ(scanned.size(), expected.size());
    // Both images are brought to one pixel format first, so a difference in how they were stored
    // does not count as a difference in content.
    EXPECT_EQ(scanned.convertToFormat(QImage::Format_RGB888), expected.convertToFormat(QImage::Format_RGB888));
    QTRY_COMPARE(visible_sheet(), nullptr);
    // The delivered file is still there after the sheet has closed: from then on it belongs to the
    // receiver of the result.
    EXPECT_EQ(sane.temp_files(), (QStringList{QFileInfo(path).fileName(), QStringLiteral("velmor-scan-other.png")}));
    // Runs the event loop a little longer, so that a surplus delivery still queued would be
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(delivery.calls, 1);
}

TEST(ScannerSheet, GreyAndSixteenBitScansMatchScanimage) {
    const SaneTestSetup sane("test", "mode Gray\ndepth 16\n");
    QWidget parent;
    parent.show();
    Delivery delivery;
    acquire_image_from_scanner_async(&parent, delivery.callback());
    ASSERT_NE(listed_devices(), nullptr);
    // No row is chosen here, so the scan uses the sheet's initial selection, which the comparison
    // takes to be test:0.
    QTest::mouseClick(sheet_button("scannerScanButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(delivery.calls, 1, 60000);
    ASSERT_EQ(delivery.result->status, ScannerAcquireStatus::acquired) << delivery.result->error.toStdString();
    const QImage scanned(delivery.result->path);
    EXPECT_EQ(scanned.format(), QImage::Format_Grayscale16);
    // A 16-bit P5 file: three header fields after the magic, then big-endian samples.
    const QByteArray pnm = sane.scanimage_pnm(QStringLiteral("test:0"));
    ASSERT_TRUE(pnm.startsWith("P5"));
    QList<QByteArray> header;
    qsizetype at = 2;
    // Collects width, height and maximum value, skipping white space and comment lines. For "P5\n#
    // note\n4 3\n65535\n" it starts at index 2, jumps from the # at 3 to the newline at 9, then
    // reads "4", "3" and "65535" and stops at 19, the newline after the last field.
    while (header.size() < 3 && at < pnm.size()) {
        while (at < pnm.size() && (QChar::isSpace(pnm[at]) || pnm[at] == '#')) {
            if (pnm[at] == '#') {
                at = pnm.indexOf('\n', at);
            }
            ++at;
        }
        const qsizetype start = at;
        while (at < pnm.size() && !QChar::isSpace(pnm[at])) {
            ++at;
        }
        header << pnm.mid(start, at - start);
    }
    // Exactly one white-space byte separates the header from the samples. Skipping more could
    // swallow a sample byte that happens to equal a space or newline.
    ++at;
    ASSERT_EQ(header.size(), 3);
    // A maximum above 255 means two bytes a sample, which the size check and the loop below rely
    // on.
    ASSERT_EQ(header[2], QByteArray("65535"));
    const int width = header[0].toInt();
    const int height = header[1].toInt();
    ASSERT_EQ(scanned.size(), QSize(width, height));
    // Keeps the loop inside the buffer: a 4 by 3 image must leave exactly 24 bytes. The cast makes
    // the product use the wider type.
    ASSERT_EQ(pnm.size() - at, qsizetype(width) * height * 2);
    // Unsigned bytes are needed, because a signed char of 0x80 or more would be sign-extended when
    // the two halves are joined.
    const auto* samples = reinterpret_cast<const uchar*>(pnm.constData() + at);
    // Differences are counted and reported once, instead of one failure for each pixel.
    int mismatches = 0;
    for (int y = 0; y < height; ++y) {
        // Rows are fetched one by one because QImage may pad each to a 4-byte boundary, while the
        // PNM samples are packed. QImage keeps 16-bit grey in the machine's byte order.
        const auto* row = reinterpret_cast<const quint16*>(scanned.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // With width 4, the pixel at x 2, y 1 starts at byte 2 * (1 * 4 + 2) = 12.
            const std::size_t i = 2 * (static_cast<std::size_t>(y) * width + x);
            // The high byte comes first: 0x12 and 0x34 give 0x1234. The comparison adds 1 for a
            // differing pixel and 0 otherwise.
            mismatches += row[x] != static_cast<quint16>((samples[i] << 8) | samples[i + 1]);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ScannerSheet, CancelDeliversCancelledAndLeavesNoFile) {
    const SaneTestSetup sane("test");
    QWidget parent;
    parent.show();
    Delivery delivery;
    acquire_image_from_scanner_async(&parent, delivery.callback());
    ASSERT_NE(listed_devices(), nullptr);
    QTest::keyClick(visible_sheet(), Qt::Key_Escape);
    // There is no wait after the key press, so the cancelled result must be delivered while the
    // key event is handled.
    ASSERT_EQ(delivery.calls, 1);
    EXPECT_EQ(delivery.result->status, ScannerAcquireStatus::cancelled);
    EXPECT_TRUE(delivery.result->path.isEmpty());
    EXPECT_TRUE(delivery.result->error.isEmpty());
    QTRY_COMPARE(visible_sheet(), nullptr);
    EXPECT_TRUE(sane.temp_files().isEmpty());
}

TEST(ScannerSheet, ADeviceErrorFailsWithItsReason) {
    // The error is set for reading only, so the device still opens and is listed and the failure
    // comes during the scan.
    const SaneTestSetup sane("test", "read-status-code \"SANE_STATUS_IO_ERROR\"\n");
    QWidget parent;
    parent.show();
    Delivery delivery;
    acquire_image_from_scanner_async(&parent, delivery.callback());
    ASSERT_NE(listed_devices(), nullptr);
    QTest::mouseClick(sheet_button("scannerScanButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(delivery.calls, 1, 60000);
    EXPECT_EQ(delivery.result->status, ScannerAcquireStatus::failed);
    EXPECT_EQ(delivery.result->error, QStringLiteral("The scan could not be completed (Error during device I/O)"));
    // Checked without a wait, so a partial file must be gone by the time the failure is delivered.
    EXPECT_TRUE(sane.temp_files().isEmpty());
}

TEST(ScannerSheet, AScanTheScannerCancelsLeavesTheSheetOpen) {
    const SaneTestSetup sane("test", "read-status-code \"SANE_STATUS_CANCELLED\"\n");
    QWidget parent;
    parent.show();
    Delivery delivery;
    acquire_image_from_scanner_async(&parent, delivery.callback());
    ASSERT_NE(listed_devices(), nullptr);
    QPushButton* scan = sheet_button("scannerScanButton");
    QTest::mouseClick(scan, Qt::LeftButton);
    // The click disables the button before it returns, so its being enabled again marks the end of
    // the attempt.
    QTRY_VERIFY_WITH_TIMEOUT(scan->isEnabled(), 60000);
    // A cancel reported by the device is not the user's cancel: it delivers nothing, and the
    // request lives on until the sheet itself is dismissed.
    EXPECT_EQ(delivery.calls, 0);
    EXPECT_NE(visible_sheet(), nullptr);
    QTest::mouseClick(sheet_button("scannerCancelButton"), Qt::LeftButton);
    ASSERT_EQ(delivery.calls, 1);
    EXPECT_EQ(delivery.result->status, ScannerAcquireStatus::cancelled);
}

TEST(ScannerImport, TheWindowOpensTheScannedImageAsANewDocument) {
    const SaneTestSetup sane("test");
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    window.import_from_scanner();
    ASSERT_NE(listed_devices(), nullptr);
    QTest::mouseClick(sheet_button("scannerScanButton"), Qt::LeftButton);
    // The window handles the result itself, so the new document is the sign that the scan has
    // arrived.
    QTRY_VERIFY_WITH_TIMEOUT(window.has_active_document(), 60000);
    const QImage expected = sane.scanimage(QStringLiteral("test:0"));
    EXPECT_EQ(window.document().width(), expected.width());
    EXPECT_EQ(window.document().height(), expected.height());
    // The tolerance accepts 24.95 to 25.05, leaving room for rounding on the way into the
    // document.
    EXPECT_NEAR(window.document().print_settings().horizontal_resolution, 25.0, 0.05);
    EXPECT_EQ(window.session().title, QStringLiteral("Scanned Image"));
    // The window took the scanned file and removed it.
    QTRY_VERIFY(sane.temp_files().isEmpty());
}

TEST(ScannerImport, WithoutAScannerTheWindowShowsSanesReason) {
    const SaneTestSetup sane("");
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answerer;
    QString reason;
    // Registered before the import starts, so the message box is answered however soon it appears.
    answerer.expect(QStringLiteral("scannerFailedMessageBox"), [&reason](QWidget& box) {
        // This is the object name QMessageBox gives the label that holds its main text.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            reason = label->text();
        }
        // Closes the box; the text has to be read before this, while the label still exists.
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    window.import_from_scanner();
    QTRY_VERIFY_WITH_TIMEOUT(answerer.all_answered(), 30000);
    EXPECT_EQ(reason, QStringLiteral("The scan could not be completed (Invalid argument)"));
    // The window must also end its request after the box is closed, or it would still count as
    // busy scanning.
    QTRY_VERIFY(!window.scanner_acquire_active());
    EXPECT_FALSE(window.has_active_document());
}

TEST(ScannerImport, AWindowClosedUnderItsSheetLeavesTheScannerFreeForTheNext) {
    const SaneTestSetup sane("test");
    {
        // The harness ends with this block while the sheet is still open and no scan has started,
        // which abandons the request.
        test::WindowHarness harness;
        harness.window().import_from_scanner();
        ASSERT_NE(listed_devices(), nullptr);
    }
    QTRY_COMPARE(visible_sheet(), nullptr);
    QWidget parent;
    parent.show();
    Delivery delivery;
    acquire_image_from_scanner_async(&parent, delivery.callback());
    // A second listing and scan in the same process show that the abandoned request holds nothing
    // back.
    ASSERT_NE(listed_devices(), nullptr);
    QTest::mouseClick(sheet_button("scannerScanButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(delivery.calls, 1, 60000);
    EXPECT_EQ(delivery.result->status, ScannerAcquireStatus::acquired);
    EXPECT_EQ(sane.temp_files(), QStringList{QFileInfo(delivery.result->path).fileName()});
}

TEST(ScannerSheet, CancellingARunningScanEndsItAtOnceAndLeavesNoFile) {
    // One byte a read, each read a second late: the scan runs for hours.
    const SaneTestSetup sane("test", "read-limit true\nread-limit-size 1\nread-delay true\n"
                                     "read-delay-duration 1000000\n");
    QWidget parent;
    parent.show();
    Delivery delivery;
    acquire_image_from_scanner_async(&parent, delivery.callback());
    ASSERT_NE(listed_devices(), nullptr);
    QPushButton* scan = sheet_button("scannerScanButton");
    QTest::mouseClick(scan, Qt::LeftButton);
    // Checked straight after the click, so a second scan cannot be started while the first is
    // running.
    EXPECT_FALSE(scan->isEnabled());
    // Lets the scan get under way, so that the cancel meets a running scan and not one still being
    // started.
    QTest::qWait(300);
    EXPECT_EQ(delivery.calls, 0);
    QElapsedTimer cancelling;
    cancelling.start();
    QTest::mouseClick(sheet_button("scannerCancelButton"), Qt::LeftButton);
    ASSERT_EQ(delivery.calls, 1);
    // The result has to arrive within the click itself; the bound catches a cancel that waits for
    // the slow reads to finish.
    EXPECT_LT(cancelling.elapsed(), 5000);
    EXPECT_EQ(delivery.result->status, ScannerAcquireStatus::cancelled);
    QTRY_COMPARE(visible_sheet(), nullptr);
    // Gives a late write time to show up before the folder is checked.
    QTest::qWait(200);
    EXPECT_TRUE(sane.temp_files().isEmpty());
}

}  // namespace
}  // namespace velmor::ui
