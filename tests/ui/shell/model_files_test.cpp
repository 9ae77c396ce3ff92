// The three downloadable model lists, their totals and source texts, the
// folder they share, the presence tests and deletions, and the stored object
// selection model choice handed to the loader.

#include "ui/shell/model_files.h"

#include "ai/inference.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"
#include "ui/shell/preferences.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace velmor::ui {
namespace {

// ScratchFolder and the loader deal in filesystem paths while the functions under test take and
// return QString, so both sides of a comparison pass through this conversion.
QString text_of(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// ASSERT_TRUE returns from the enclosing function, so this helper must return void, and a failed
// open ends only the helper, not the calling test. An existing file is truncated. The QFile closes
// on return, so the bytes are written before the caller looks at the folder.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The default left_out is a null QString, which compares equal only to an empty name, so no listed
// file is skipped unless the caller names one.
void fill(const QString& folder, const std::vector<DownloadableModelFile>& files, const QString& left_out = {}) {
    for (const DownloadableModelFile& f : files) {
        if (f.name != left_out) {
            touch(QDir(folder).filePath(f.name), "not the model");
        }
    }
}

// Each test gets its own preference file, models folder variable and loader state.
class ModelFiles : public testing::Test {
protected:
    // Members are built before this body runs, so settings_.path() is ready to use. Clearing the
    // loader's folder matters because downloaded_models_folder() prefers it to the variable, and a
    // folder left by another test would win over models_.
    ModelFiles() {
        set_app_settings_root(text_of(settings_.path()));
        ai::set_downloaded_model_directory({});
    }
    // Settings root, loader folder and model flag are process-wide and outlive the fixture, so
    // they are put back here. The body runs before the members are destroyed, so nothing global
    // still points at the scratch folders when those go.
    ~ModelFiles() override {
        set_app_settings_root(QString());
        ai::set_downloaded_model_directory({});
        ai::set_high_quality_model_enabled(true);
    }

    test::ScratchFolder settings_{"velmor-model-files-settings"};
    test::ScratchFolder models_{"velmor-model-files"};
    // Must be declared after models_: its initializer reads models_.path(), and members are
    // initialized in declaration order. Destruction runs in reverse, so the variable's scope ends
    // before the folder it names is destroyed.
    test::ScopedEnv folder_variable_{"VELMOR_DOWNLOADED_MODELS_DIR", models_.path().c_str()};
};

TEST_F(ModelFiles, TheListsHoldTheirFilesInDownloadOrderWithTheirTotals) {
    struct Case {
        const char* family;
        const std::vector<DownloadableModelFile>& files;
        std::size_t count;
        const char* first;
        const char* last;
        // Written out by hand, while listed_bytes comes from the family's own total function.
        // Changing a file size in a list therefore means changing this number too.
        qint64 bytes;
        qint64 listed_bytes;
        // Only the high quality row gives a literal. It fixes the unit as decimal: 234421644 bytes
        // is 234 MB when divided by 1000000, but would be about 223 when divided by 1048576. The
        // other two rows check that the family's own function agrees with
        // model_download_megabytes().
        int megabytes;
        const char* tag;
    };
    const Case cases[] = {
        {"high quality", high_quality_model_files(), 2, "efficientvit_sam_xl0_encoder_fp16.onnx",
         "efficientvit_sam_xl0_decoder_multi_fp16.onnx", 234421644, high_quality_model_download_bytes(), 234,
         "ai-models-2"},
        {"text recognition", ocr_model_download_files(), 20, "ppocr_v6_small_det.onnx", "ppocr_LICENSE.txt",
         100083522, ocr_model_download_bytes(), ocr_model_download_megabytes(), "ai-models-4"},
        {"watermarks", watermark_model_files(), 5, "trustmark_decoder_Q.onnx", "trustmark_LICENSE.txt", 134573002,
         watermark_model_download_bytes(), watermark_model_download_megabytes(), "ai-models-3"},
    };
    for (const Case& c : cases) {
        // Fatal on purpose: front() and back() below are undefined on an empty list.
        ASSERT_EQ(c.files.size(), c.count) << c.family;
        EXPECT_EQ(c.files.front().name, c.first) << c.family;
        EXPECT_EQ(c.files.back().name, c.last) << c.family;
        EXPECT_EQ(c.listed_bytes, c.bytes) << c.family;
        EXPECT_EQ(model_download_megabytes(c.bytes), c.megabytes) << c.family;
        for (const DownloadableModelFile& f : c.files) {
            // Every primary source is the release asset of its own name.
            EXPECT_EQ(f.url.scheme(), "https") << f.name.toStdString();
            EXPECT_EQ(f.url.host(), "github.com") << f.name.toStdString();
            // Ties the release tag and the file name to the address, so the first high quality
            // file must end in
            // /releases/download/ai-models-2/efficientvit_sam_xl0_encoder_fp16.onnx. The owner and
            // repository before that part are not compared here.
            EXPECT_TRUE(f.url.path().endsWith(QStringLiteral("/releases/download/%1/%2").arg(c.tag, f.name)))
                << f.url.toString().toStdString();
            EXPECT_GT(f.size, 0);
            // The digests are not pinned yet: the job refuses these files.
            EXPECT_TRUE(f.sha256.isEmpty()) << f.name.toStdString();
            // Passes without a check for a file that has no fallback; the number of fallbacks is
            // tested separately.
            for (const QUrl& fallback : f.fallback_urls) {
                EXPECT_EQ(fallback.scheme(), "https") << fallback.toString().toStdString();
            }
        }
    }
    // The same list on every call.
    EXPECT_EQ(&ocr_model_download_files(), &ocr_model_download_files());
    EXPECT_TRUE(high_quality_model_files().front().fallback_urls.empty());
    // Compares the download names with the constants in ai/inference.h. Renaming a file on one
    // side only would save the model under a name that differs from the loader's constant.
    EXPECT_EQ(high_quality_model_files()[0].name, ai::kHighQualityEncoderFile);
    EXPECT_EQ(high_quality_model_files()[1].name, ai::kHighQualityDecoderFile);
}

TEST_F(ModelFiles, FallbacksPointAtTheHubAtPinnedRevisionsAndAtTheLicences) {
    struct Case {
        const std::vector<DownloadableModelFile>& files;
        // Zero-based position in the family's list, so row 19 is the last of the 20 text
        // recognition files. Reordering a list breaks these rows even if its contents stay the
        // same.
        std::size_t row;
        const char* name;
        qint64 size;
        const char* fallback_path;
    };
    const Case cases[] = {
        {ocr_model_download_files(), 0, "ppocr_v6_small_det.onnx", 9880512,
         "/PaddlePaddle/PP-OCRv6_small_det_onnx/resolve/28fe5895c24fd108c19eb3e8479f4ab385fbfc62/inference.onnx"},
        {ocr_model_download_files(), 4, "ppocr_korean_rec.yml", 96039,
         "/PaddlePaddle/korean_PP-OCRv5_mobile_rec_onnx/resolve/5c6f574b8e2230adf4287b33e736d71b9fabd28e/"
         "inference.yml"},
        {ocr_model_download_files(), 18, "ppocr_te_rec.yml", 4795,
         "/PaddlePaddle/te_PP-OCRv5_mobile_rec_onnx/resolve/f1197c83430241c58c64b0952b3a80366d04eeba/inference.yml"},
        {ocr_model_download_files(), 19, "ppocr_LICENSE.txt", 11376,
         "/PaddlePaddle/PaddleOCR/b9da97bea9db53ea5cbb1c32bf5c53b9d09be7b1/LICENSE"},
        {watermark_model_files(), 2, "trustmark_decoder_C.onnx", 22457887,
         "/watermarking/trustmark-models/decoder_C.onnx"},
        {watermark_model_files(), 4, "trustmark_LICENSE.txt", 1218,
         "/adobe/trustmark/6df5a0a29b51cbec832695fdf02051a1937e37bd/LICENSE"},
    };
    for (const Case& c : cases) {
        // at() throws on a row past the end, which the test framework reports as a failure, where
        // operator[] would be undefined.
        const DownloadableModelFile& f = c.files.at(c.row);
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.size, c.size) << c.name;
        // Fatal so that front() is not called on an empty list.
        ASSERT_EQ(f.fallback_urls.size(), 1u) << c.name;
        EXPECT_EQ(f.fallback_urls.front().path(), c.fallback_path) << c.name;
    }
    // The table samples only some rows; this loop holds the whole text recognition list to exactly
    // one fallback per file.
    for (const DownloadableModelFile& f : ocr_model_download_files()) {
        EXPECT_EQ(f.fallback_urls.size(), 1u) << f.name.toStdString();
    }
}

TEST_F(ModelFiles, SourceTextsPagesAndLinks) {
    DownloadableModelFile elsewhere{QStringLiteral("model.onnx"),
                                    QUrl(QStringLiteral("https://models.example.org/files/model.onnx")), 1, {}, {}};
    // Right host and right leading parts, but the path stops before the tag and file name, so
    // there is no release to name.
    DownloadableModelFile short_path{QStringLiteral("model.onnx"),
                                     QUrl(QStringLiteral("https://github.com/velmor/velmor/releases/download")), 1,
                                     {}, {}};
    // Has as many path parts as a real release asset, with "archive" where "releases" belongs.
    // Counting parts alone would wrongly accept it.
    DownloadableModelFile other_parts{
        QStringLiteral("model.onnx"),
        QUrl(QStringLiteral("https://github.com/velmor/velmor/archive/download/v1/model.onnx")), 1, {}, {}};
    struct Case {
        const char* what;
        std::vector<DownloadableModelFile> files;
        const char* text;
        const char* page;
        // Null leaves the link unchecked for that row, while "" is a real expectation. Where there
        // is no release page the link is expected to be the plain host text without an anchor.
        const char* link;
    };
    const Case cases[] = {
        {"text recognition", ocr_model_download_files(), "github.com/velmor/velmor (release ai-models-4)",
         "https://github.com/velmor/velmor/releases/tag/ai-models-4",
         "<a style=\"color:@link_text\" href=\"https://github.com/velmor/velmor/releases/tag/ai-models-4\">"
         "github.com/velmor/velmor (release ai-models-4)</a>"},
        {"watermarks", watermark_model_files(), "github.com/velmor/velmor (release ai-models-3)",
         "https://github.com/velmor/velmor/releases/tag/ai-models-3", nullptr},
        {"not a release asset", {elsewhere}, "models.example.org", "", "models.example.org"},
        {"too few parts", {short_path}, "github.com", "", "github.com"},
        {"not releases/download", {other_parts}, "github.com", "", "github.com"},
        {"no files", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model_download_source_text(c.files), c.text) << c.what;
        // An empty QUrl turns into an empty string, which is how the rows without a release page
        // match "".
        EXPECT_EQ(model_download_source_page(c.files).toString(), c.page) << c.what;
        if (c.link != nullptr) {
            EXPECT_EQ(model_download_source_link(c.files), c.link) << c.what;
        }
    }
    // The page's address is escaped inside the link.
    DownloadableModelFile odd_tag{
        QStringLiteral("model.onnx"),
        QUrl(QStringLiteral("https://github.com/velmor/velmor/releases/download/a&b/model.onnx")), 1, {}, {}};
    // The tag a&b appears twice, in the href and in the visible text, and must be escaped to
    // a&amp;b in both. The @link_text placeholder stays in the returned string as it is.
    EXPECT_EQ(model_download_source_link({odd_tag}),
              "<a style=\"color:@link_text\" href=\"https://github.com/velmor/velmor/releases/tag/a&amp;b\">"
              "github.com/velmor/velmor (release a&amp;b)</a>");

    // 100083522 bytes shows as 100 MB, followed by the same source text that the table above
    // expects for this list.
    EXPECT_EQ(ocr_model_download_summary(), "100 MB from github.com/velmor/velmor (release ai-models-4)");
    EXPECT_EQ(ocr_model_download_summary_link(),
              "100 MB from " + model_download_source_link(ocr_model_download_files()));
}

TEST_F(ModelFiles, AFamilyIsPresentWhenEveryModelFileIsARegularFile) {
    struct Case {
        const char* what;
        std::function<void(const QString&)> setup;
        bool high_quality;
        bool ocr;
        bool watermarks;
    };
    const Case cases[] = {
        {"an empty folder", [](const QString&) {}, false, false, false},
        // Contents are the job's business.
        {"every file, wrong contents",
         [](const QString& folder) {
             fill(folder, high_quality_model_files());
             fill(folder, ocr_model_download_files());
             fill(folder, watermark_model_files());
         },
         true, true, true},
        {"no licence texts",
         [](const QString& folder) {
             // A missing licence text does not make a family absent. High quality is expected to
             // be false here only because none of its files were written.
             fill(folder, ocr_model_download_files(), QStringLiteral("ppocr_LICENSE.txt"));
             fill(folder, watermark_model_files(), QStringLiteral("trustmark_LICENSE.txt"));
         },
         false, true, true},
        {"one model missing",
         [](const QString& folder) {
             // Leaves one file out of each family, which is enough to make that family absent
             // however many others are there.
             fill(folder, high_quality_model_files(), QStringLiteral("efficientvit_sam_xl0_decoder_multi_fp16.onnx"));
             fill(folder, ocr_model_download_files(), QStringLiteral("ppocr_korean_rec.onnx"));
             fill(folder, watermark_model_files(), QStringLiteral("trustmark_encoder_Q.onnx"));
         },
         false, false, false},
        {"a folder in a file's place",
         [](const QString& folder) {
             fill(folder, high_quality_model_files(), QStringLiteral("efficientvit_sam_xl0_encoder_fp16.onnx"));
             // The name exists but belongs to a folder, so a bare existence test would wrongly
             // report the model as present.
             ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("efficientvit_sam_xl0_encoder_fp16.onnx")));
         },
         false, false, false},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so files written by one row cannot make a family present in
        // the next.
        const test::ScratchFolder scratch("velmor-model-presence");
        const QString folder = text_of(scratch.path());
        c.setup(folder);
        EXPECT_EQ(downloaded_high_quality_model_present(folder), c.high_quality) << c.what;
        EXPECT_EQ(downloaded_ocr_models_present(folder), c.ocr) << c.what;
        EXPECT_EQ(downloaded_watermark_models_present(folder), c.watermarks) << c.what;
    }
    // A folder that does not exist counts as "not present" rather than as an error.
    EXPECT_FALSE(downloaded_ocr_models_present(text_of(models_.path() / "missing")));
}

TEST_F(ModelFiles, DeletingAFamilyRemovesItsFilesAndAFolderLeftEmpty) {
    const test::ScratchFolder scratch("velmor-model-delete");
    struct Case {
        const char* what;
        std::function<void(const QString&)> setup;
        // The three delete functions share this signature, so one table can drive them all.
        bool (*remove)(const QString&, QString*);
        QStringList left;  // null: the folder itself is gone
    };
    const Case cases[] = {
        {"nothing there", [](const QString&) {}, &delete_downloaded_ocr_models, {}},
        {"the whole family with its licence",
         [](const QString& folder) { fill(folder, watermark_model_files()); }, &delete_downloaded_watermark_models, {}},
        {"another family stays",
         [](const QString& folder) {
             fill(folder, high_quality_model_files());
             fill(folder, watermark_model_files());
         },
         &delete_downloaded_high_quality_model,
         {"trustmark_decoder_C.onnx", "trustmark_decoder_P.onnx", "trustmark_decoder_Q.onnx",
          "trustmark_encoder_Q.onnx", "trustmark_LICENSE.txt"}},
        {"a file of the user's stays",
         [](const QString& folder) {
             fill(folder, ocr_model_download_files());
             touch(QDir(folder).filePath("notes.txt"));
         },
         &delete_downloaded_ocr_models, {"notes.txt"}},
        // Only regular files are removed.
        {"a folder named like a model",
         [](const QString& folder) { ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("ppocr_th_rec.onnx"))); },
         &delete_downloaded_ocr_models, {"ppocr_th_rec.onnx"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Deleting may remove the folder itself, so each case works in its own numbered subfolder,
        // case-0, case-1 and so on. None of them is the folder the environment variable names,
        // which follows a different rule.
        const QString folder = text_of(scratch.path()) + QStringLiteral("/case-%1").arg(n++);
        ASSERT_TRUE(QDir().mkpath(folder));
        c.setup(folder);
        // A sentinel: success must leave the caller's error text alone, not clear it.
        QString error = QStringLiteral("untouched");
        EXPECT_TRUE(c.remove(folder, &error)) << c.what << ": " << error.toStdString();
        EXPECT_EQ(error, "untouched") << c.what;
        if (c.left.isEmpty()) {
            EXPECT_FALSE(QDir(folder).exists()) << c.what;
        } else {
            // QDir sorts by name ignoring case unless told otherwise, which is why
            // trustmark_LICENSE.txt is expected after trustmark_encoder_Q.onnx.
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), c.left)
                << c.what;
        }
    }

    QString error;
    // An empty folder name is refused with a message, and the error pointer may be null. A folder
    // that was never made is a success instead, since there is nothing to delete.
    EXPECT_FALSE(delete_downloaded_ocr_models(QString(), &error));
    EXPECT_EQ(error, "the models folder is not set");
    EXPECT_FALSE(delete_downloaded_ocr_models(QString(), nullptr));
    EXPECT_TRUE(delete_downloaded_ocr_models(text_of(scratch.path() / "never-made"), nullptr));
}

// Differs from the scratch cases above: the fixture's variable names this folder, so it must
// survive even when the deletion leaves it empty.
TEST_F(ModelFiles, TheFolderTheVariableNamesIsKeptWhenEmptied) {
    const QString folder = text_of(models_.path());
    fill(folder, high_quality_model_files());
    EXPECT_TRUE(delete_downloaded_high_quality_model(folder, nullptr));
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(QDir(folder).isEmpty());
    // Also when named with other spelling.
    EXPECT_TRUE(delete_downloaded_high_quality_model(folder + QStringLiteral("/./"), nullptr));
    EXPECT_TRUE(QDir(folder).exists());
}

// Checks the order of precedence: the loader's folder, then the environment variable, then
// ai-models under the application's local data folder.
TEST_F(ModelFiles, TheDownloadedModelsFolder) {
    EXPECT_EQ(downloaded_models_folder(), text_of(models_.path()));
    {
        // A relative value is taken from the current directory and cleaned, so some/models/../ai
        // ends as some/ai below it.
        const test::ScopedEnv relative("VELMOR_DOWNLOADED_MODELS_DIR", "some/models/../ai");
        EXPECT_EQ(downloaded_models_folder(), QDir::cleanPath(QDir::currentPath() + QStringLiteral("/some/ai")));
    }
    // A null value and an empty one must both lead to the default folder. The cast gives both list
    // elements the same type, which the braced list in the loop needs.
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        const test::ScopedEnv cleared("VELMOR_DOWNLOADED_MODELS_DIR", unset);
        const QString app_data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
        EXPECT_EQ(downloaded_models_folder(), app_data + QStringLiteral("/ai-models"));
    }
    // Once the loader holds a folder, that is the folder.
    const test::ScratchFolder loader("velmor-model-loader");
    // The fixture's variable still names models_ here, so the result shows that the loader's
    // folder wins.
    ai::set_downloaded_model_directory(loader.path());
    EXPECT_EQ(downloaded_models_folder(), text_of(loader.path()));
}

TEST_F(ModelFiles, TheStoredChoiceMeansHighQualityUnlessExactlyStandard) {
    struct Case {
        const char* stored;  // null: nothing stored
        bool high_quality;
    };
    const Case cases[] = {
        {nullptr, true}, {"standard", false}, {"Standard", true}, {"highQuality", true}, {"", true}, {"fast", true},
    };
    for (const Case& c : cases) {
        if (c.stored == nullptr) {
            // Removing the key is not the same as storing an empty string, which has its own row.
            app_settings().remove("tools/objectSelectModel");
        } else {
            app_settings().setValue("tools/objectSelectModel", QString::fromUtf8(c.stored));
        }
        EXPECT_EQ(object_selection_high_quality_setting(), c.high_quality) << (c.stored ? c.stored : "(none)");
        // Starts the loader at the opposite value, so the check below passes only if configuring
        // really sets the flag.
        ai::set_high_quality_model_enabled(!c.high_quality);
        configure_downloaded_object_selection_model();
        EXPECT_EQ(ai::high_quality_model_enabled(), c.high_quality) << (c.stored ? c.stored : "(none)");
    }

    // The setter must change both the stored text and the loader's flag at once, with no
    // configuring call in between.
    set_object_selection_high_quality_setting(false);
    EXPECT_EQ(app_settings().value("tools/objectSelectModel").toString(), "standard");
    EXPECT_FALSE(ai::high_quality_model_enabled());
    set_object_selection_high_quality_setting(true);
    EXPECT_EQ(app_settings().value("tools/objectSelectModel").toString(), "highQuality");
    EXPECT_TRUE(ai::high_quality_model_enabled());
}

TEST_F(ModelFiles, ConfiguringGivesTheLoaderTheDefaultFolderOnce) {
    // The default folder is handed over only while the loader has none, so the test needs this
    // empty start, which the fixture's constructor provides.
    ASSERT_TRUE(ai::downloaded_model_directory().empty());
    configure_downloaded_object_selection_model();
    EXPECT_EQ(text_of(ai::downloaded_model_directory()), text_of(models_.path()));
    const test::ScopedEnv moved("VELMOR_DOWNLOADED_MODELS_DIR", "/elsewhere/models");
    // The variable now names another folder, but the loader already holds one, so this second call
    // must not move it.
    configure_downloaded_object_selection_model();
    EXPECT_EQ(text_of(ai::downloaded_model_directory()), text_of(models_.path()));
    EXPECT_EQ(downloaded_models_folder(), text_of(models_.path()));
}

TEST_F(ModelFiles, InstallingADownloaderReplacesTheOldOne) {
    auto first_state = std::make_shared<int>(0);
    std::weak_ptr<int> first_alive = first_state;
    // Moving the pointer into the capture leaves the installed downloader as its only owner. A
    // copy would keep the count above zero, and the expiry check below could not pass. The first
    // call raises the counter to 1 and so returns true.
    set_ocr_model_downloader([state = std::move(first_state)](QWidget*) { return ++*state > 0; });
    ASSERT_TRUE(ocr_model_downloader());
    EXPECT_TRUE(ocr_model_downloader()(nullptr));
    EXPECT_FALSE(first_alive.expired());
    set_ocr_model_downloader([](QWidget*) { return false; });
    // Expiry proves that the old callable was destroyed on replacement, along with whatever it
    // captured.
    EXPECT_TRUE(first_alive.expired());
    EXPECT_FALSE(ocr_model_downloader()(nullptr));
    // An empty function clears the slot. The fixture does not reset the downloader, so this also
    // keeps it from reaching later tests.
    set_ocr_model_downloader({});
    EXPECT_FALSE(ocr_model_downloader());
}

}  // namespace
}  // namespace velmor::ui
