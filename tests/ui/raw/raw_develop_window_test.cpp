// File > Open of a camera raw photo in the real window: the Develop Raw
// dialog shows it with the settings kept beside it, its controls change the
// develop, and Open gives a one-layer document and writes, keeps or removes
// the sidecar.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <optional>

#include "formats/metadata/tiff_stream.h"
#include "formats/raw/dng_fixture.h"
#include "support/file_dialog_answers.h"
#include "support/window_harness.h"
#include "ui/filters/zoomable_image_preview.h"
#include "ui/raw/raw_develop_dialog.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

template <typename T>
T& named(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// The dialog fills in its information and its previews after it is shown, so tests wait on its
// properties. A misspelt property name reads as false and shows up as a timeout after 20000 ms.
bool wait_property(QWidget& dialog, const char* property) {
    return QTest::qWaitFor([&] { return dialog.property(property).toBool(); }, 20000);
}

// A file that cannot be opened reads as empty, the same as an empty file. Tests for a sidecar's
// absence therefore ask QFile::exists.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Members depend on those above them: the photo path needs the folder, the sidecar path needs the
// photo path, and the window comes from the harness. Destruction runs the other way, so the window
// is gone before the temporary folder is deleted.
struct RawDevelopWindow : testing::Test {
    QTemporaryDir folder;
    QString photo = folder.filePath("photo.dng");
    // The suffix is added to the whole file name, giving photo.dng.rawprefs. The field is not
    // const because one test points it at the sidecar of a copied photo.
    QString sidecar = photo + ".rawprefs";
    test::WindowHarness harness;
    MainWindow& window = harness.window();

    RawDevelopWindow() {
        raw::test::DngFixture fixture;
        fixture.width = 64;
        fixture.height = 48;
        const std::vector<std::uint8_t> dng = raw::test::build_dng(fixture);
        write_file(photo, QByteArray(reinterpret_cast<const char*>(dng.data()), static_cast<qsizetype>(dng.size())));
    }

    // File > Open of the photo with `drive` acting on the dialog once it shows.
    void open_photo(const std::function<void(QWidget&)>& drive, const QString& name = QStringLiteral("photo.dng")) {
        test::DialogAnswerer answers;
        // Both answers are queued before the command, in the order the dialogs appear. The raw
        // dialog's handler runs while file.open is still in progress, so a sidecar has to be in
        // place before this helper is called.
        answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {name}));
        answers.expect(QStringLiteral("rawDevelopDialog"), drive);
        harness.trigger(QStringLiteral("file.open"));
        ASSERT_TRUE(answers.all_answered());
    }

    // Reads the file anew at each call. Without a readable sidecar the result is an empty object,
    // in which numbers read as 0 and texts as empty.
    [[nodiscard]] QJsonObject parameters() const {
        return QJsonDocument::fromJson(read_file(sidecar)).object().value("parameters").toObject();
    }
};

TEST_F(RawDevelopWindow, ControlsDevelopThePhotoAndOpenStoresTheSettingsBesideIt) {
    open_photo([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Develop Raw - photo.dng"));
        EXPECT_FALSE(named<QLabel>(dialog, "rawSettingsNotice").isVisibleTo(&dialog));
        ASSERT_TRUE(wait_property(dialog, "rawInfoReady"));
        EXPECT_TRUE(named<QLabel>(dialog, "rawInfoLabel").text().contains("Velmor Test Camera"));
        EXPECT_TRUE(named<QLabel>(dialog, "rawInfoLabel").text().contains("64 x 48"));
        ASSERT_TRUE(wait_property(dialog, "rawPreviewAccurate"));

        // A preset is kept as Custom at its slider step.
        auto& balance = named<QComboBox>(dialog, "rawWhiteBalanceCombo");
        balance.setCurrentIndex(balance.findData(QStringLiteral("preset:0")));
        EXPECT_EQ(named<QLabel>(dialog, "rawTemperatureSliderValue").text(), QStringLiteral("5507 K"));
        EXPECT_EQ(named<QSlider>(dialog, "rawTintSlider").value(), 10);
        EXPECT_FALSE(dialog.property("rawPreviewAccurate").toBool());

        // Alt-click resets Brightness to 1.0; Shift-click on it does nothing.
        auto& brightness = named<QSlider>(dialog, "rawBrightnessSlider");
        // The slider counts hundredths: 150 is a brightness of 1.5 and 100 the default of 1.0,
        // which is the scale the sidecar check below uses.
        brightness.setValue(150);
        QTest::mouseClick(&brightness, Qt::LeftButton, Qt::ShiftModifier, brightness.rect().center());
        EXPECT_EQ(brightness.value(), 150);
        QTest::mouseClick(&brightness, Qt::LeftButton, Qt::AltModifier, brightness.rect().center());
        EXPECT_EQ(brightness.value(), 100);
        named<QSlider>(dialog, "rawExposureSlider").setValue(50);
        EXPECT_EQ(named<QLabel>(dialog, "rawExposureSliderValue").text(), QStringLiteral("0.50 EV"));

        auto& zoom = named<QComboBox>(dialog, "rawZoomCombo");
        zoom.lineEdit()->setText(QStringLiteral("150 %"));
        QTest::keyClick(zoom.lineEdit(), Qt::Key_Return);
        EXPECT_EQ(named<ZoomableImagePreview>(dialog, "rawDevelopPreview").property("previewZoomPercent").toInt(), 150);
        EXPECT_TRUE(dialog.isVisible()) << "Return in the zoom box never opens";

        ASSERT_TRUE(wait_property(dialog, "rawPreviewAccurate"));
        named<QPushButton>(dialog, "rawOpenButton").click();
    });
    ASSERT_TRUE(window.has_active_document());
    const Document& document = window.document();
    EXPECT_EQ(document.width(), 64);
    EXPECT_EQ(document.height(), 48);
    ASSERT_EQ(document.layers().size(), 1u);
    EXPECT_EQ(document.layers().front().name(), "Background");
    const QJsonObject p = parameters();
    EXPECT_EQ(p.value("whiteBalance").toString(), QStringLiteral("custom"));
    // The label rounds this to 5507 K, but the sidecar keeps the slider step's own value with its
    // fraction.
    EXPECT_NEAR(p.value("temperature").toDouble(), 5506.7, 0.05);
    EXPECT_EQ(p.value("tint").toDouble(), 10.0);
    EXPECT_EQ(p.value("exposure").toDouble(), 0.5);
    EXPECT_EQ(p.value("brightness").toDouble(), 1.0);
}

// The developed photo keeps its file information, as a plain open's does.
TEST_F(RawDevelopWindow, TheDevelopedPhotoKeepsItsExifAndOrientation) {
    // The fixture's photo.dng leaves make and orientation at the builder's defaults, so this test
    // builds a second DNG in which both are chosen.
    raw::test::DngFixture fixture;
    fixture.width = 64;
    fixture.height = 48;
    fixture.make = "Fileinfocam";
    fixture.orientation = 6;
    const std::vector<std::uint8_t> dng = raw::test::build_dng(fixture);
    const QString turned = folder.filePath("turned.dng");
    write_file(turned, QByteArray(reinterpret_cast<const char*>(dng.data()), static_cast<qsizetype>(dng.size())));
    open_photo(
        [&](QWidget& dialog) {
            ASSERT_TRUE(wait_property(dialog, "rawPreviewAccurate"));
            named<QPushButton>(dialog, "rawOpenButton").click();
        },
        QStringLiteral("turned.dng"));
    ASSERT_TRUE(window.has_active_document());
    const DocumentFileInfo& info = window.document().file_info();
    // A DNG is a TIFF file inside, so TIFF is the reported format. The size is that of the file on
    // disk and not of the developed pixels.
    EXPECT_EQ(info.format, "TIFF");
    EXPECT_EQ(info.file_size, dng.size());
    ASSERT_TRUE(info.exif);
    // Parsing the kept block again shows that it is a readable TIFF stream and not just a few
    // copied values. Tag 271 in its first directory is Make, which has to hold the text given to
    // the fixture.
    const std::optional<metadata::TiffStream> exif = metadata::parse_tiff(*info.exif, {});
    ASSERT_TRUE(exif && exif->find(metadata::IfdKind::ifd0));
    const metadata::TiffEntry* make = exif->find(metadata::IfdKind::ifd0)->find(271);
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(exif->string_value(*make), "Fileinfocam");
    // The entry is looked up by name, so its place in the list does not matter. Orientation 6 in
    // the fixture means a clockwise quarter turn, hence the value Rotate 90 CW.
    const auto applied = std::find_if(info.observed.begin(), info.observed.end(), [](const FileInfoObserved& item) {
        return item.name == "Orientation applied when the file was opened";
    });
    ASSERT_NE(applied, info.observed.end());
    EXPECT_EQ(applied->value, "Rotate 90 CW");
}

TEST_F(RawDevelopWindow, CancelOpensNothingAndAnUnchangedOpenWritesNothing) {
    open_photo([&](QWidget& dialog) {
        named<QSlider>(dialog, "rawExposureSlider").setValue(80);
        static_cast<QDialog&>(dialog).reject();
    });
    EXPECT_FALSE(window.has_active_document());
    EXPECT_FALSE(QFile::exists(sidecar));

    QJsonObject top{{"format", "velmor.rawprefs"}, {"version", 1}, {"processingVersion", 3}};
    // The values use the sidecar's units and not the slider's: an exposure of 1 is one stop, which
    // the dialog must show as slider value 100.
    QJsonObject p{{"whiteBalance", "custom"},
                  {"highlightRecovery", "clip"},
                  {"demosaic", "ahd"},
                  {"noiseReduction", "auto"},
                  {"fbdd", "off"},
                  {"temperature", 5432},
                  {"tint", 3},
                  {"exposure", 1},
                  {"brightness", 1},
                  {"contrast", 0},
                  {"highlights", 0},
                  {"shadows", 0},
                  {"saturation", 0},
                  {"vibrance", 0},
                  {"waveletDenoise", 0},
                  {"autoBrighten", false},
                  {"halfSize", false},
                  {"profile", "natural"},
                  {"colorDenoisePasses", 0}};
    top.insert("parameters", p);
    write_file(sidecar, QJsonDocument(top).toJson());
    // Comparing bytes and not parsed values also catches a rewrite that keeps the settings but
    // changes the order or layout of the keys.
    const QByteArray before = read_file(sidecar);
    open_photo([&](QWidget& dialog) {
        EXPECT_EQ(named<QSlider>(dialog, "rawExposureSlider").value(), 100);
        EXPECT_EQ(named<QComboBox>(dialog, "rawWhiteBalanceCombo").currentData().toString(), "custom");
        ASSERT_TRUE(wait_property(dialog, "rawPreviewAccurate"));
        named<QPushButton>(dialog, "rawOpenButton").click();
    });
    EXPECT_TRUE(window.has_active_document());
    EXPECT_EQ(read_file(sidecar), before);
}

TEST_F(RawDevelopWindow, ResetSavesTheDefaultsAndAnUnusableSidecarIsReplacedOnlyWhenAsked) {
    // Version 7 differs from the 1 used above and there are no parameters, which is enough for the
    // dialog to fall back to its defaults and show the notice.
    write_file(sidecar, QByteArray("{\"format\": \"velmor.rawprefs\", \"version\": 7}"));
    open_photo([&](QWidget& dialog) {
        auto& notice = named<QLabel>(dialog, "rawSettingsNotice");
        EXPECT_TRUE(notice.isVisibleTo(&dialog));
        EXPECT_EQ(notice.text(),
                  QStringLiteral("Saved RAW settings could not be read. Velmor defaults are being used."));
        named<QSlider>(dialog, "rawContrastSlider").setValue(25);
        test::DialogAnswerer ask;
        ask.expect(QStringLiteral("rawSettingsSaveMessageBox"), [](QWidget& box) {
            box.findChild<QPushButton*>(QStringLiteral("rawReplaceSettingsButton"))->click();
        });
        named<QPushButton>(dialog, "rawOpenButton").click();
        // The wait keeps this handler, and with it `ask`, alive until the question has been
        // answered and the dialog has closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
        EXPECT_TRUE(ask.all_answered());
    });
    EXPECT_EQ(parameters().value("contrast").toDouble(), 25.0);

    // The same photo again, under another name, since the first stays open.
    ASSERT_TRUE(QFile::copy(photo, folder.filePath("again.dng")));
    // Settings belong to a photo through its file name, so the sidecar is copied under the
    // matching new name and the member is pointed at it.
    ASSERT_TRUE(QFile::copy(sidecar, folder.filePath("again.dng.rawprefs")));
    sidecar = folder.filePath("again.dng.rawprefs");
    open_photo(
        [&](QWidget& dialog) {
            EXPECT_EQ(named<QSlider>(dialog, "rawContrastSlider").value(), 25);
            named<QPushButton>(dialog, "rawResetButton").click();
            EXPECT_EQ(named<QSlider>(dialog, "rawContrastSlider").value(), 0);
            // No answer is queued for a question this time, since this sidecar could be read and
            // is changed without asking.
            named<QPushButton>(dialog, "rawOpenButton").click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 20000));
        },
        QStringLiteral("again.dng"));
    EXPECT_FALSE(QFile::exists(sidecar)) << "the defaults keep no sidecar";
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

// A file beyond the decoder's reach is refused before it is read; a file
// that is no raw photo at all closes the dialog with the decoder's reason.
TEST(RawDevelopDialog, FilesThatCannotBeDevelopedFailTheOpen) {
    QTemporaryDir folder;
    test::WindowHarness harness;
    const QString big = folder.filePath("big.dng");
    {
        // The block closes the file before the dialog opens it. Its length is 1073741825 bytes,
        // one more than 1 GiB.
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize((qint64{1} << 30) + 1));  // sparse: no disk is used
    }
    const QString junk = folder.filePath("junk.nef");
    // The name looks like a raw photo while the content is not one, so the refusal has to come
    // from the decoder and not from the extension.
    write_file(junk, QByteArray(4096, 'x'));
    const std::pair<QString, std::string> cases[] = {
        {big, "Could not read big.dng"},
        {junk, "Camera raw open failed: this is not a supported camera raw file"},
    };
    for (const auto& [path, message] : cases) {
        // Stays empty if nothing is thrown, and then cannot match the expected text.
        std::string error;
        try {
            (void)run_raw_develop_dialog(&harness.window(), path);
        } catch (const std::runtime_error& failure) {
            error = failure.what();
        }
        EXPECT_EQ(error.substr(0, message.size()), message);
    }
}

}  // namespace
}  // namespace velmor::ui
