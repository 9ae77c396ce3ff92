// The develop settings sidecar beside a raw photo: what loads, what is
// refused whole, and when a save writes, rewrites, deletes or refuses.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <system_error>
#include <utility>

#include <sys/stat.h>

#include "ui/open/raw_develop_settings.h"

namespace velmor::ui {
namespace {

// The tests compare these texts whole with what the load puts in notice and what the save returns,
// so a change of wording must be made in both places.
const QString kUnreadable = "Saved RAW settings could not be read. Velmor defaults are being used.";
const QString kChanged =
    "The RAW settings file changed while this photo was open. Reopen the photo before saving settings.";
const QString kUnsupported =
    "The existing RAW settings file is unreadable or unsupported. Replace it to save these adjustments.";

// Builds a complete sidecar object that tests then break or extend in one spot. It is returned by
// value, so a test can edit its copy without affecting the next one.
QJsonObject valid_sidecar(int processing_version = 3) {
    QJsonObject parameters{
        {"whiteBalance", "custom"},
        {"highlightRecovery", "blend"},
        {"demosaic", "dcb"},
        {"noiseReduction", "manual"},
        {"fbdd", "light"},
        {"temperature", 4800},
        {"tint", -12.5},
        {"exposure", 0.75},
        {"brightness", 1.5},
        {"contrast", 20},
        {"highlights", -30},
        {"shadows", 40},
        {"saturation", 5},
        {"vibrance", -5},
        {"waveletDenoise", 120},
        {"autoBrighten", true},
        {"halfSize", false},
    };
    // The profile and the colour denoise passes belong to processing version 2 and later. Leaving
    // them out for version 1 is what lets ProcessingVersionOneHasNoProfileKeys check both the
    // fallback values and the refusal of a mislabelled file.
    if (processing_version >= 2) {
        parameters.insert("profile", "neutral");
        parameters.insert("colorDenoisePasses", 2);
    }
    return {{"format", "velmor.rawprefs"},
            {"version", 1},
            {"processingVersion", processing_version},
            {"parameters", parameters}};
}

// GoogleTest makes a new fixture object for each test, so each one starts with an empty folder
// that is deleted along with the object. The photo itself is never created: loading and saving
// need its path and nothing more. The sidecar name keeps the photo's extension and adds its own
// after it.
class RawDevelopSettingsTest : public ::testing::Test {
protected:
    QString photo() const { return dir_.filePath("IMG_0042.dng"); }
    QString sidecar() const { return dir_.filePath("IMG_0042.dng.rawprefs"); }
    // WriteOnly truncates, so a second call replaces the earlier contents. The file closes when
    // the helper returns, which puts the bytes on disk before the next load. A failed ASSERT
    // leaves this helper but not the test that called it.
    void write(const QByteArray& bytes) const {
        QFile file(sidecar());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void write(const QJsonObject& object) const { write(QJsonDocument(object).toJson()); }
    // A missing file and an empty one both give an empty array here, so the test for removal asks
    // QFile::exists instead.
    QByteArray bytes() const {
        QFile file(sidecar());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
};

TEST_F(RawDevelopSettingsTest, NoSidecarGivesTheDefaultsWithoutNotice) {
    // The path is derived from the text alone; no folder /a has to exist.
    EXPECT_EQ(raw_develop_settings_path("/a/IMG_0042.CR2"), "/a/IMG_0042.CR2.rawprefs");
    const RawDevelopSettings settings = load_raw_develop_settings(photo());
    EXPECT_EQ(settings.params, raw::DevelopParams{});
    EXPECT_TRUE(settings.notice.isEmpty());
    EXPECT_FALSE(settings.file_exists);
    EXPECT_FALSE(settings.loaded);
}

TEST_F(RawDevelopSettingsTest, AValidSidecarLoadsEveryField) {
    write(valid_sidecar());
    const RawDevelopSettings settings = load_raw_develop_settings(photo());
    ASSERT_TRUE(settings.loaded);
    EXPECT_TRUE(settings.notice.isEmpty());
    const raw::DevelopParams& p = settings.params;
    EXPECT_EQ(p.white_balance_mode, raw::WhiteBalanceMode::custom);
    EXPECT_EQ(p.highlight_recovery, raw::HighlightRecovery::blend);
    EXPECT_EQ(p.demosaic, raw::DemosaicMethod::dcb);
    EXPECT_EQ(p.noise_reduction, raw::NoiseReductionMode::manual);
    EXPECT_EQ(p.fbdd, raw::FbddLevel::light);
    EXPECT_EQ(p.white_balance.temperature, 4800);
    // Exact comparison of doubles works here because -12.5, 0.75 and 1.5 have exact binary forms
    // and come through the JSON text unchanged.
    EXPECT_EQ(p.white_balance.tint, -12.5);
    EXPECT_EQ(p.exposure, 0.75);
    EXPECT_EQ(p.brightness, 1.5);
    EXPECT_EQ(p.shadows, 40);
    EXPECT_EQ(p.wavelet_denoise, 120);
    EXPECT_TRUE(p.auto_brighten);
    EXPECT_EQ(p.profile, raw::RenderingProfile::neutral);
    EXPECT_EQ(p.color_denoise_passes, 2);
    // The settings keep the file exactly as read, not a re-serialised form. The object returned by
    // a load is later handed to the save as the record of what was on disk at opening.
    EXPECT_EQ(settings.stored_bytes, bytes());
}

// Each case spoils one thing in an otherwise valid sidecar. One bad value is enough to refuse the
// whole file: the params must equal the defaults, with none of the good values carried over.
TEST_F(RawDevelopSettingsTest, UnusableSidecarsLoadTheDefaultsAndStayUntouched) {
    using Edit = std::function<void(QJsonObject&)>;
    // Makes an edit of one key inside "parameters". An undefined value selects removal of the key,
    // which is how the "no halfSize" case is made.
    const auto parameter = [](const char* key, QJsonValue value) -> Edit {
        return [=](QJsonObject& top) {
            QJsonObject p = top["parameters"].toObject();
            if (value.isUndefined()) {
                p.remove(key);
            } else {
                p[key] = value;
            }
            // toObject gave a copy, so the changed object has to be put back or the edit would be
            // lost.
            top["parameters"] = p;
        };
    };
    const auto top_key = [](const char* key, QJsonValue value) -> Edit {
        return [=](QJsonObject& top) { top[key] = value; };
    };
    // The load refuses 30000 rather than clamping it, although a save turns the same temperature
    // into 25000. Processing versions 0 and 4 lie just outside the range 1 to 3, and 2.5 lies
    // inside it but is not whole.
    const std::pair<const char*, Edit> cases[] = {
        {"temperature 30000", parameter("temperature", 30000)},
        {"no halfSize", parameter("halfSize", QJsonValue::Undefined)},
        {"AsShot", parameter("whiteBalance", "AsShot")},
        {"fractional wavelet", parameter("waveletDenoise", 1.5)},
        {"number as text", parameter("exposure", "0.5")},
        {"processing 2.5", top_key("processingVersion", 2.5)},
        {"processing 0", top_key("processingVersion", 0)},
        {"processing 4", top_key("processingVersion", 4)},
        {"format", top_key("format", "velmor.rawprefs2")},
        {"version 2", top_key("version", 2)},
        {"parameters not an object", top_key("parameters", 3)},
    };
    for (const auto& [what, edit] : cases) {
        QJsonObject top = valid_sidecar();
        edit(top);
        write(top);
        // Read back from disk after the write, so the comparison at the end of the loop shows that
        // the load left the refused file as it was.
        const QByteArray before = bytes();
        const RawDevelopSettings settings = load_raw_develop_settings(photo());
        EXPECT_FALSE(settings.loaded) << what;
        EXPECT_TRUE(settings.file_exists) << what;
        EXPECT_EQ(settings.notice, kUnreadable) << what;
        EXPECT_EQ(settings.params, raw::DevelopParams{}) << what;
        EXPECT_EQ(bytes(), before) << what;
    }
    // Text that does not parse as JSON ends in the same notice as well-formed JSON with a bad
    // value.
    write(QByteArray("{not json"));
    EXPECT_EQ(load_raw_develop_settings(photo()).notice, kUnreadable);
    QJsonObject decimal = valid_sidecar();
    // A whole number given as a double still counts as a version, in contrast to the 2.5 refused
    // above.
    decimal["processingVersion"] = 3.0;
    decimal["version"] = 1.0;
    write(decimal);
    EXPECT_TRUE(load_raw_develop_settings(photo()).loaded);
}

TEST_F(RawDevelopSettingsTest, ProcessingVersionOneHasNoProfileKeys) {
    write(valid_sidecar(1));
    const RawDevelopSettings one = load_raw_develop_settings(photo());
    ASSERT_TRUE(one.loaded);
    // Neither key is in the file, so these two values are supplied by the load.
    EXPECT_EQ(one.params.profile, raw::RenderingProfile::neutral);
    EXPECT_EQ(one.params.color_denoise_passes, 0);
    // The body still has the version 1 keys while the label says 2. The profile and denoise keys
    // are then required, and their absence refuses the file.
    QJsonObject two = valid_sidecar(1);
    two["processingVersion"] = 2;
    write(two);
    EXPECT_FALSE(load_raw_develop_settings(photo()).loaded);
}

TEST_F(RawDevelopSettingsTest, SavingNormalisesWritesIndentedJsonAndSkipsSameBytes) {
    raw::DevelopParams params;
    // Out of range on purpose: the save must bring 30000 down to 25000 before writing.
    params.white_balance.temperature = 30000;
    params.white_balance_mode = raw::WhiteBalanceMode::custom;
    // Success is a null string and failure a message, hence isNull. The inner load runs before the
    // save and records that no sidecar exists yet.
    ASSERT_TRUE(save_raw_develop_settings(photo(), params, load_raw_develop_settings(photo()), false).isNull());
    const QByteArray written = bytes();
    // The newline and four spaces are part of the match, so compact JSON would fail it.
    EXPECT_TRUE(written.contains("\n    \"format\": \"velmor.rawprefs\""));
    const QJsonObject top = QJsonDocument::fromJson(written).object();
    EXPECT_EQ(top["version"].toDouble(), 1.0);
    EXPECT_EQ(top["processingVersion"].toInt(), 3);
    EXPECT_EQ(top["parameters"]["temperature"].toDouble(), 25000.0);
    EXPECT_EQ(top["parameters"]["whiteBalance"].toString(), "custom");
    const RawDevelopSettings reread = load_raw_develop_settings(photo());
    ASSERT_TRUE(reread.loaded);
    // params itself still holds 30000, so it has to be normalised before it can equal what was
    // read.
    EXPECT_EQ(reread.params, raw::normalize_develop_params(params));
    // The same settings again write nothing; the file keeps its bytes and time.
    const QDateTime modified = QFileInfo(sidecar()).lastModified();
    // The record must be the fresh one: the first said there was no file, and a save with it would
    // be refused as changed. params is again unnormalised, so the bytes match only after 30000 has
    // become 25000.
    EXPECT_TRUE(save_raw_develop_settings(photo(), params, reread, false).isNull());
    EXPECT_EQ(bytes(), written);
    EXPECT_EQ(QFileInfo(sidecar()).lastModified(), modified);
}

TEST_F(RawDevelopSettingsTest, DefaultsRemoveTheSidecarUnlessItHoldsKeysOfOthers) {
    // Saving the defaults with nothing on disk must not create a file either.
    EXPECT_TRUE(save_raw_develop_settings(photo(), {}, load_raw_develop_settings(photo()), false).isNull());
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 0);
    write(valid_sidecar());
    // This sidecar holds no foreign keys, so the defaults leave nothing worth keeping and the file
    // goes.
    EXPECT_TRUE(save_raw_develop_settings(photo(), {}, load_raw_develop_settings(photo()), false).isNull());
    EXPECT_FALSE(QFile::exists(sidecar()));
    // Keys of another program survive, at the defaults too.
    for (const bool inside : {false, true}) {
        QJsonObject top = valid_sidecar();
        if (inside) {
            QJsonObject p = top["parameters"].toObject();
            p["lensProfile"] = "mine";
            top["parameters"] = p;
        } else {
            top["rating"] = 4;
        }
        write(top);
        raw::DevelopParams params;
        params.exposure = inside ? 0.0 : 1.0;
        ASSERT_TRUE(save_raw_develop_settings(photo(), params, load_raw_develop_settings(photo()), false).isNull());
        const QJsonObject saved = QJsonDocument::fromJson(bytes()).object();
        // Both branches are turned into text so that one assertion serves the two places a foreign
        // key can sit: 4 at the top level becomes "4", and the one inside parameters is already a
        // string.
        EXPECT_EQ(inside ? saved["parameters"]["lensProfile"].toString() : QString::number(saved["rating"].toInt()),
                  inside ? "mine" : "4");
        // The sidecar started at 0.75, so finding 0.0 or 1.0 shows that the file was rewritten and
        // not just left alone.
        EXPECT_EQ(saved["parameters"]["exposure"].toDouble(), params.exposure);
    }
}

TEST_F(RawDevelopSettingsTest, SavingRefusesChangedAndUnreadableSidecars) {
    raw::DevelopParams params;
    params.exposure = 1.0;
    // Created, rewritten or deleted by someone else since the opening.
    const RawDevelopSettings none = load_raw_develop_settings(photo());
    write(valid_sidecar());
    EXPECT_EQ(save_raw_develop_settings(photo(), params, none, false), kChanged);
    const RawDevelopSettings opened = load_raw_develop_settings(photo());
    QJsonObject other = valid_sidecar();
    // The other program's file lacks all parameters and would not load, yet the answer is
    // kChanged: the difference from the opening is what gets reported.
    other["parameters"] = QJsonObject{};
    write(other);
    const QByteArray theirs = bytes();
    EXPECT_EQ(save_raw_develop_settings(photo(), params, opened, false), kChanged);
    EXPECT_EQ(bytes(), theirs);
    QFile::remove(sidecar());
    // A deletion counts as a change too, so the save does not bring the file back.
    EXPECT_EQ(save_raw_develop_settings(photo(), params, opened, false), kChanged);

    // An unusable sidecar is replaced only when asked, from an empty object.
    write(QByteArray("{\"format\": \"other\", \"keep\": 1}"));
    const RawDevelopSettings unusable = load_raw_develop_settings(photo());
    // The refusal leaves the file alone, so the same record is still valid for the next call,
    // where the last argument permits the replacement.
    EXPECT_EQ(save_raw_develop_settings(photo(), params, unusable, false), kUnsupported);
    EXPECT_TRUE(save_raw_develop_settings(photo(), params, unusable, true).isNull());
    const QJsonObject replaced = QJsonDocument::fromJson(bytes()).object();
    // Foreign keys are kept from a sidecar that loaded, but not from one that was unusable.
    EXPECT_FALSE(replaced.contains("keep"));
    EXPECT_TRUE(load_raw_develop_settings(photo()).loaded);

    // A sidecar too large to read is compared by size and time.
    write(QByteArray(1048577, ' '));
    const RawDevelopSettings large = load_raw_develop_settings(photo());
    EXPECT_EQ(large.notice, kUnreadable);
    EXPECT_TRUE(large.stored_bytes.isEmpty());
    // One byte longer than before, so the sizes differ even if both writes carry the same time.
    write(QByteArray(1048578, ' '));
    // Permission to replace does not override the check for a change since the opening.
    EXPECT_EQ(save_raw_develop_settings(photo(), params, large, true), kChanged);
    EXPECT_EQ(bytes().size(), 1048578);
}

TEST_F(RawDevelopSettingsTest, AFailedWriteNamesThePhoto) {
    const QString folder = dir_.filePath("missing");
    // The folder is never created, so there is nowhere to write. The exposure must differ from the
    // defaults, because saving defaults with no sidecar writes nothing and would succeed. The
    // message gives the file name without its folder.
    const QString message = save_raw_develop_settings(
        folder + "/IMG_1.nef",
        [] {
            raw::DevelopParams p;
            p.exposure = 1;
            return p;
        }(),
        load_raw_develop_settings(folder + "/IMG_1.nef"), false);
    EXPECT_EQ(message, "Could not save RAW settings next to IMG_1.nef.");
}

// A FIFO or a device in the sidecar's place (here a FIFO and a link to
// /dev/zero) is neither read, which would wait for a writer or never end,
// nor replaced or removed by a save.
TEST_F(RawDevelopSettingsTest, ASidecarThatIsNoRegularFileIsNeitherReadNorReplaced) {
    const auto make_fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const auto link_zero = [](const QString& path) {
        std::error_code error;
        std::filesystem::create_symlink("/dev/zero", path.toStdString(), error);
        return !error;
    };
    const std::pair<const char*, std::function<bool(const QString&)>> cases[] = {{"fifo", make_fifo},
                                                                                 {"device", link_zero}};
    raw::DevelopParams params;
    params.exposure = 1.0;
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        // Clears the entry left by the previous case; both makers fail if the name is already
        // taken.
        QFile::remove(sidecar());
        ASSERT_TRUE(make(sidecar()));
        // symlink_status looks at the link itself. With status the link would be reported as the
        // device behind it, and a replaced link would be harder to tell from an untouched one.
        const auto kind = [&] { return std::filesystem::symlink_status(sidecar().toStdString()).type(); };
        const std::filesystem::file_type made = kind();
        const RawDevelopSettings opened = load_raw_develop_settings(photo());
        EXPECT_TRUE(opened.file_exists);
        EXPECT_FALSE(opened.loaded);
        EXPECT_EQ(opened.notice, kUnreadable);
        // The last argument allows replacing an unusable sidecar, and the save still refuses.
        // Saving the defaults, which would otherwise remove the file, must fail in the same way.
        EXPECT_EQ(save_raw_develop_settings(photo(), params, opened, true), "Could not save RAW settings next to IMG_0042.dng.");
        EXPECT_EQ(save_raw_develop_settings(photo(), raw::DevelopParams{}, opened, true),
                  "Could not save RAW settings next to IMG_0042.dng.");
        EXPECT_EQ(kind(), made);
        // A refused save must leave no temporary file behind. System and Hidden widen the listing
        // beyond plain visible files, so a leftover with a leading dot is found as well.
        EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).filter(".velmor-tmp"),
                  QStringList());
    }
}

}  // namespace
}  // namespace velmor::ui
