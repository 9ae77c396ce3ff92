/*
 * Exercises saving from the choice between a session's own file and Save As through to the bytes
 * on disk and the session state that remains. A fake host records the coordinator's calls as
 * strings and runs the write function at once, so order and arguments can be compared as one list.
 * Layered formats go through a process-wide table of writers; tests put recording writers there
 * and the fixture restores the table afterwards. The last groups of tests cover save dates and the
 * flat image helpers without a host or session.
 */
#include "ui/save/document_save_coordinator.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/blend_maths_other.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "formats/psd/document_reader.h"
#include "support/qt_print.h"
#include "ui/export/export_images.h"
#include "ui/export/export_metadata.h"
#include "ui/export/flat_image_writer.h"
#include "ui/save/document_save_coordinator_p.h"

namespace velmor::ui {
namespace {

using save_detail::LayeredWriteJob;
using save_detail::LayeredWriterKind;

// Fills a buffer with one colour by copying four bytes per pixel. The step of 4 fits rgba8, so the
// loop ends exactly at the end of the buffer.
PixelBuffer filled(int width, int height, std::array<std::uint8_t, 4> color) {
    PixelBuffer pixels(width, height, PixelFormat::rgba8());
    auto bytes = pixels.data();
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::copy(color.begin(), color.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return pixels;
}

// The layers are opaque, cover the canvas and have no mask, style or children. With one layer such
// a document loses nothing in a flat file; with two or more it does.
Document plain_document(int layer_count = 1) {
    Document document(4, 3, PixelFormat::rgba8());
    for (int i = 0; i < layer_count; ++i) {
        document.add_pixel_layer("Layer " + std::to_string(i + 1), filled(4, 3, {200, 100, 50, 255}));
    }
    return document;
}

// Records every host call in order and runs the write function at once.
class FakeSaveHost final : public SaveHost {
public:
    // Sessions live on the heap, so the returned reference stays valid while further sessions are
    // added. It ends when the session is closed, also when close_on_find or close_after_write does
    // that.
    DocumentSession& add_session(Document document, QString path = {}) {
        auto session = std::make_unique<DocumentSession>();
        session->document = std::move(document);
        session->file_path = std::move(path);
        session->id = next_id_++;
        DocumentSession& added = *session;
        sessions_[added.id] = std::move(session);
        return added;
    }
    void close(std::int64_t id) { sessions_.erase(id); }

    DocumentSession* find_session(std::int64_t id) override {
        // Each lookup counts, including the one that mark_saved makes below. Since the count is
        // raised first, the default close_on_find of 0 does not match any call.
        ++find_count;
        if (close_on_find == find_count) {
            // The session is removed before the search, so the very call that triggers the closing
            // already returns null.
            close(id);
        }
        const auto found = sessions_.find(id);
        return found == sessions_.end() ? nullptr : found->second.get();
    }
    bool save_as() override {
        calls << "save_as";
        return answer;
    }
    bool save_to_path(const QString& path) override {
        calls << "save_to_path " + path;
        return answer;
    }
    // Calls that start a save return the configured answer, so a test can check that the
    // coordinator passes a refusal on.
    bool commit_embedded(std::int64_t id) override {
        calls << QString("commit_embedded %1").arg(id);
        return answer;
    }
    void offer_download(const QString& path) override { calls << "offer_download " + path; }
    void remember_directory(const QString& path) override { calls << "remember_directory " + path; }
    void persist_defaults(const ImageSaveOptions& options) override {
        calls << "persist_defaults";
        persisted.push_back(options);
    }
    void add_recent(const QString& path) override { calls << "add_recent " + path; }
    // Uses find_session like a real caller, so it adds to find_count and does nothing for a
    // session that is gone. The revision itself is copied by the coordinator's static function.
    void mark_saved(std::int64_t id) override {
        calls << QString("mark_saved %1").arg(id);
        if (DocumentSession* session = find_session(id)) {
            DocumentSaveCoordinator::mark_saved(*session);
        }
    }
    void run_write(const QString& path, bool background, bool show_progress,
                   const std::function<void(SaveProgress&)>& write) override {
        // The entry reads path, background, progress, with 1 or 0 for the flags. It is added
        // before the write, so it is present even when the write throws.
        calls << QString("run_write %1 %2 %3").arg(path).arg(background).arg(show_progress);
        SaveProgress progress;
        // Runs on the calling thread whatever the background flag says. An exception passes
        // straight through, and then neither the progress is stored nor the session closed.
        write(progress);
        last_progress = progress.state();
        if (close_after_write != 0) {
            // Closes the session between the finished write and the coordinator's next step, as if
            // the user had closed the document in the meantime.
            close(close_after_write);
        }
    }

    QStringList calls;
    std::vector<ImageSaveOptions> persisted;
    SaveProgress::State last_progress;
    // The answer given by save_as, save_to_path and commit_embedded.
    bool answer = true;
    int find_count = 0;
    int close_on_find = 0;  // closes the asked-for session on that call of find_session
    // Session ids start at 1, so 0 can mean that nothing is closed.
    std::int64_t close_after_write = 0;

private:
    std::map<std::int64_t, std::unique_ptr<DocumentSession>> sessions_;
    std::int64_t next_id_ = 1;
};

// A layered writer that stores marker bytes and remembers what it was given.
struct RecordingWriter {
    // Holds a copy of the job's document, so a test can still examine what was written after the
    // save has ended.
    struct Call {
        Document document;
        QString path;
        bool psb = false;
        bool cmyk_proof = false;
    };
    // The log is shared with the function returned by writer(). That function is stored in the
    // process's table and still appends to this list when it is called from there.
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    // Copied when writer() is called, so the notes must be set before the writer is installed.
    std::vector<std::string> notes_to_add;

    save_detail::LayeredWriter writer() const {
        auto log = calls;
        auto extra = notes_to_add;
        return [log, extra](const LayeredWriteJob& job) {
            log->push_back(Call{job.document, job.path, job.psb, job.cmyk_proof});
            // The progress report takes no target; it has to reach the progress object of the
            // running save. Tests recognise it by done = 1 and the label.
            report_save_progress(1, 2, SaveProgress::Kind::layers, "Layer");
            // The job is const, but its notes refer to a list outside it, so the writer can append
            // to what the coordinator will return.
            job.notes.insert(job.notes.end(), extra.begin(), extra.end());
            QFile file(job.path);
            // The marker is 7 bytes long. A short write counts as a failure just like a file that
            // cannot be opened.
            if (!file.open(QIODevice::WriteOnly) || file.write("layered") != 7) {
                throw std::runtime_error("Could not write the test file");
            }
        };
    }
};

// The writer table is the process's: each test gets it back as it found it.
class SaveCoordinatorTest : public testing::Test {
protected:
    // Keeps the four writers found at the start. The loop relies on the kinds having the values 0
    // to 3, so a new kind needs a larger array and a higher bound here and in TearDown.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        for (int kind = 0; kind < 4; ++kind) {
            writers_[kind] = save_detail::layered_writer(static_cast<LayeredWriterKind>(kind));
        }
    }
    // Runs after a failed test as well, so a recording writer or an observer does not leak into
    // the next test in this process.
    void TearDown() override {
        for (int kind = 0; kind < 4; ++kind) {
            save_detail::set_layered_writer(static_cast<LayeredWriterKind>(kind), writers_[kind]);
        }
        save_detail::set_save_stamp_observer({});
    }
    QString file(const QString& name) const { return QDir(folder_.path()).filePath(name); }

    // The observer holds its own share of the list and stores the document part of each stamp.
    // Tests that expect no stamp need this call too, or an empty list would prove nothing.
    void watch_stamps() {
        auto stamps = stamps_;
        save_detail::set_save_stamp_observer(
            [stamps](const metadata::SaveStamp&, const metadata::SaveStampDocument& document) {
                stamps->push_back(document);
            });
    }
    const std::vector<metadata::SaveStampDocument>& stamps() const { return *stamps_; }

    FakeSaveHost host_;
    QTemporaryDir folder_;
    std::array<save_detail::LayeredWriter, 4> writers_;
    std::shared_ptr<std::vector<metadata::SaveStampDocument>> stamps_ =
        std::make_shared<std::vector<metadata::SaveStampDocument>>();
};

// ---- Save or Save As --------------------------------------------------------

TEST_F(SaveCoordinatorTest, SaveChoosesBetweenTheOwnFileAndSaveAs) {
    // The layer count matters because a flat format is saved in place for a single plain layer but
    // asks for a new file when layers would be lost.
    struct Case {
        const char* path;
        int layers;
        const char* expected;  // "as" or "path"
    };
    // The table covers the order of the rules: no path asks for a name, source formats that cannot
    // be written do so even with one layer, and layered formats keep their path with three.
    // Extensions match in any case, xcf is found behind .gz and .bz2, and a name without extension
    // is saved in place.
    const Case cases[] = {
        {"", 1, "as"},
        {"/pictures/photo.JPG", 1, "path"},
        {"/pictures/photo.JPG", 2, "as"},
        {"/pictures/scan.PDF", 1, "as"},
        {"/pictures/logo.ai", 1, "as"},
        {"/pictures/art.xcf.gz", 1, "as"},
        {"/pictures/art.XCF.BZ2", 1, "as"},
        {"/pictures/art.xcf", 1, "as"},
        {"/pictures/phone.heic", 1, "as"},
        {"/pictures/paint.kra", 1, "as"},
        {"/pictures/camera.NEF", 1, "as"},
        {"/pictures/wide.jxr", 1, "as"},
        {"/pictures/wide.WDP", 1, "as"},
        {"/pictures/layers.psd", 3, "path"},
        {"/pictures/layers.tif", 3, "path"},
        {"/pictures/layers.ora", 3, "path"},
        {"/pictures/sprite.aseprite", 3, "path"},
        {"/pictures/flat.png", 2, "as"},
        {"/pictures/icon.ico", 2, "as"},
        {"/pictures/flat.tga", 1, "path"},
        {"/pictures/README", 1, "path"},
    };
    for (const Case& c : cases) {
        // A new host for each case keeps the call list to one entry, so the comparison also proves
        // that nothing else was called.
        FakeSaveHost host;
        const QString path = QString::fromUtf8(c.path);
        const DocumentSession& session = host.add_session(plain_document(c.layers), path);
        EXPECT_TRUE(DocumentSaveCoordinator(host).save(session.id)) << c.path;
        const QString expected = QString(c.expected) == "as" ? QString("save_as") : "save_to_path " + path;
        EXPECT_EQ(host.calls, QStringList{expected}) << c.path << " with " << c.layers << " layers";
    }
}

TEST_F(SaveCoordinatorTest, SaveAsForSourceOnlyPathsAndMismatchedContent) {
    {
        DocumentSession& session = host_.add_session(plain_document(), "/scans/page.tif");
        // A one-layer .tif would otherwise be saved in place, so the flag alone leads to Save As
        // here. It prevents one page from replacing the whole file.
        session.path_is_source_only = true;  // one page of a multi-page file
        EXPECT_TRUE(DocumentSaveCoordinator(host_).save(session.id));
    }
    {
        DocumentSession& session = host_.add_session(plain_document(), "/scans/really-a-png.jpg");
        // The extension in the path is jpg, but the session asks for another one. Saving in place
        // would put JPEG data where the content had been PNG.
        session.save_as_extension = "png";
        EXPECT_TRUE(DocumentSaveCoordinator(host_).save(session.id));
    }
    EXPECT_EQ(host_.calls, (QStringList{"save_as", "save_as"}));
}

// An embedded object is handed back to its parent and needs no path. A linked one writes its own
// file even with three layers in a PNG, where an ordinary session would be sent to Save As.
// Without a path, a linked one has to ask for a name as well.
TEST_F(SaveCoordinatorTest, SmartObjectSessionsCommitOrSaveTheirOwnFile) {
    DocumentSession& embedded = host_.add_session(plain_document(3));
    embedded.smart_object_link = DocumentSession::SmartObjectLink{7, "uuid", false, {}};
    DocumentSession& linked = host_.add_session(plain_document(3), "/linked/source.png");
    linked.smart_object_link = DocumentSession::SmartObjectLink{7, "uuid", true, {}};
    DocumentSession& unnamed = host_.add_session(plain_document());
    unnamed.smart_object_link = DocumentSession::SmartObjectLink{7, "uuid", true, {}};

    DocumentSaveCoordinator coordinator(host_);
    EXPECT_TRUE(coordinator.save(embedded.id));
    EXPECT_TRUE(coordinator.save(linked.id));
    EXPECT_TRUE(coordinator.save(unnamed.id));
    EXPECT_EQ(host_.calls, (QStringList{QString("commit_embedded %1").arg(embedded.id),
                                        "save_to_path /linked/source.png", "save_as"}));
}

TEST_F(SaveCoordinatorTest, SaveAnswersWhatTheHostAnswersAndFalseWithoutSession) {
    host_.answer = false;
    const DocumentSession& session = host_.add_session(plain_document(), "/a/b.png");
    EXPECT_FALSE(DocumentSaveCoordinator(host_).save(session.id));
    // An unknown id gives false without asking the host for anything, so the call list below has
    // just the first save.
    EXPECT_FALSE(DocumentSaveCoordinator(host_).save(999));
    EXPECT_EQ(host_.calls, QStringList{"save_to_path /a/b.png"});
}

TEST(SaveExtensions, ReadOnlySourcesAndLayerKeepingFormats) {
    struct Case {
        const char* extension;
        bool read_only;
    };
    // The read-only check ignores case, as PDF and Ai show. An empty or unknown extension does not
    // count as read-only.
    const Case cases[] = {{"", false},     {"pdf", true},   {"PDF", true},  {"Ai", true},   {"heic", true},
                          {"hif", true},   {"xcf", true},   {"pdn", true},  {"afphoto", true}, {"dng", true},
                          {"jxr", true},   {"hdp", true},   {"psd", false}, {"tga", false}, {"png", false},
                          {"jpg", false},  {"unknown", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(is_read_only_source_extension(c.extension), c.read_only) << c.extension;
    }
    for (const char* keeps : {"psd", "psb", "psdt", "ase", "aseprite", "ora"}) {
        EXPECT_TRUE(save_extension_preserves_layers(keeps)) << keeps;
    }
    // This check compares exactly, in contrast to the one above: PSD in capitals is not
    // recognised, so callers pass lower case. TIFF is not in the list either; save_discards_layers
    // treats it separately.
    for (const char* flat : {"tif", "png", "PSD", "svg"}) {
        EXPECT_FALSE(save_extension_preserves_layers(flat)) << flat;
    }
    EXPECT_TRUE(is_photoshop_template_extension("psdt"));
    EXPECT_FALSE(is_photoshop_template_extension("psd"));
    EXPECT_TRUE(is_tiff_extension("tiff"));
    EXPECT_FALSE(is_tiff_extension("TIF"));
}

TEST(SaveExtensions, FlatSaveLosesOnlyRealLayerStructure) {
    EXPECT_FALSE(flat_save_discards_layers(Document(4, 3, PixelFormat::rgba8())));
    EXPECT_FALSE(flat_save_discards_layers(plain_document()));
    EXPECT_TRUE(flat_save_discards_layers(plain_document(2)));

    // These properties are either baked into the flat picture or mere labels, so losing them is
    // not counted as losing layer structure.
    Document styled_freely = plain_document();
    Layer& free = styled_freely.layers()[0];
    free.set_opacity(0.4f);
    free.set_blend_mode(BlendMode::multiply);
    free.set_visible(false);
    free.set_name("Anything");
    EXPECT_FALSE(flat_save_discards_layers(styled_freely)) << "opacity, mode, visibility and name do not count";

    // Applies one change to the only layer of a fresh document, so each expectation below depends
    // on a single property.
    const auto single = [](const std::function<void(Layer&)>& change) {
        Document document = plain_document();
        change(document.layers()[0]);
        return flat_save_discards_layers(document);
    };
    LayerMask mask;
    mask.bounds = Rect{0, 0, 4, 3};
    mask.pixels = PixelBuffer(4, 3, PixelFormat::gray8());
    EXPECT_TRUE(single([&](Layer& layer) { layer.set_mask(mask); }));
    // The same mask no longer counts once it is marked as the document's alpha, since it then
    // stands for the image's transparency and not for layer structure.
    EXPECT_FALSE(single([&](Layer& layer) {
        layer.set_mask(mask);
        set_layer_mask_is_document_alpha(layer, true);
    }));
    EXPECT_TRUE(single([](Layer& layer) { layer.set_vector_mask(LayerVectorMask{}); }));
    EXPECT_TRUE(single([](Layer& layer) {
        LayerColorOverlay overlay;
        overlay.enabled = true;
        layer.layer_style().color_overlays.push_back(overlay);
    }));
    EXPECT_TRUE(single([](Layer& layer) {
        LayerBlendIf blend_if;
        blend_if.channels[0].underlying_layer.black_high = 40;
        // ASSERT_TRUE returns from the function around it, which compiles here because this lambda
        // returns nothing. If the setting were refused, the failure would be reported at this
        // line.
        ASSERT_TRUE(layer.set_blend_if(blend_if, true));
    }));
    // A child makes a nested structure, even though the top level still holds a single layer.
    EXPECT_TRUE(single([](Layer& layer) { layer.add_child(Layer(99, "Child", filled(1, 1, {1, 2, 3, 255}))); }));

    // A text layer counts even when it is alone and has no mask or style, because a flat file
    // keeps its picture but not its text.
    Document text(4, 3, PixelFormat::rgba8());
    text.layers().push_back(Layer(1, "Text", LayerKind::text));
    EXPECT_TRUE(flat_save_discards_layers(text));

    const Document two = plain_document(2);
    // tif and tiff keep layers here, although save_extension_preserves_layers answers false for
    // tif.
    for (const char* kept : {"psd", "psb", "psdt", "ase", "aseprite", "ora", "tif", "tiff"}) {
        EXPECT_FALSE(save_discards_layers(two, kept)) << kept;
    }
    // The SVG writer bakes pixel layers into images.
    for (const char* lost : {"png", "jpg", "ico", "cur", "gif", "svg"}) {
        EXPECT_TRUE(save_discards_layers(two, lost)) << lost;
    }
    EXPECT_FALSE(save_discards_layers(plain_document(), "png"));
}

// ---- Options ----------------------------------------------------------------

TEST_F(SaveCoordinatorTest, RememberedOptionsApplyOnlyToTheSamePathAndExtension) {
    DocumentSession& session = host_.add_session(plain_document(), "/a/b.jpg");
    // Three different qualities show which source won: 40 from the session, 80 from the defaults
    // and 10 from the caller.
    ImageSaveOptions remembered;
    remembered.jpeg_quality = 40;
    session.last_save_options = remembered;
    session.last_save_path = "/a/b.jpg";
    session.last_save_extension = "jpg";
    ImageSaveOptions defaults;
    defaults.jpeg_quality = 80;
    ImageSaveOptions given;
    given.jpeg_quality = 10;

    struct Case {
        const char* path;
        const char* extension;
        bool explicit_options;
        int quality;
    };
    // Explicit options come first, then the remembered ones, then the defaults. The remembered
    // ones need an exact match of path and extension: /a/B.jpg differs in case and jpeg differs
    // from jpg, so both get 80.
    const Case cases[] = {
        {"/a/b.jpg", "jpg", false, 40}, {"/a/b.jpg", "jpg", true, 10},  {"/a/c.jpg", "jpg", false, 80},
        {"/a/B.jpg", "jpg", false, 80}, {"/a/b.jpg", "jpeg", false, 80},
    };
    for (const Case& c : cases) {
        const std::optional<ImageSaveOptions> chosen =
            c.explicit_options ? std::optional<ImageSaveOptions>(given) : std::nullopt;
        EXPECT_EQ(DocumentSaveCoordinator::effective_options(session, c.path, c.extension, chosen, defaults)
                      .jpeg_quality,
                  c.quality)
            << c.path << " " << c.extension;
    }
    // Options that do not apply to the format are never taken from the session.
    session.last_save_path = "/a/b.png";
    // Path and extension match again, but PNG has no options of its own. The remembered 40 must
    // therefore lose to the default 80.
    session.last_save_extension = "png";
    EXPECT_EQ(DocumentSaveCoordinator::effective_options(session, "/a/b.png", "png", std::nullopt, defaults)
                  .jpeg_quality,
              80);
}

// ---- Writing ----------------------------------------------------------------

TEST_F(SaveCoordinatorTest, AdoptingANewFileRepointsTheSessionAndMarksItSaved) {
    DocumentSession& session = host_.add_session(plain_document());
    // Fields from an earlier life of the session are set to stale values, so the checks below
    // prove that adopting the file resets each of them.
    session.title = "Untitled";
    session.revision = 5;
    session.untitled_save_extension = "png";
    session.save_as_extension = "png";
    session.path_is_source_only = true;
    session.last_save_options = ImageSaveOptions{};
    session.last_save_path = "/old.jpg";
    session.last_save_extension = "jpg";
    const QString path = file("out.png");

    // After the options come four flags: a quiet save, saving a copy, a flattened copy, and
    // stamping the metadata. Here just the last one is set.
    const std::optional<DocumentSaveResult> result =
        DocumentSaveCoordinator(host_).write_prepared(session.id, path, "png", ImageSaveOptions{}, false, false,
                                                      false, true);

    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->flattened_copy);
    EXPECT_TRUE(result->notes.empty());
    // The order matters: the download is offered once the file exists, and the session is marked
    // as saved before the file enters the recent list.
    EXPECT_EQ(host_.calls, (QStringList{"run_write " + path + " 1 1", "offer_download " + path,
                                        "remember_directory " + path, QString("mark_saved %1").arg(session.id),
                                        "add_recent " + path}));
    EXPECT_EQ(session.file_path, path);
    EXPECT_EQ(session.title, "out.png");
    ASSERT_TRUE(session.file_stamp.has_value());
    // The stamp is taken from the file as it is on disk now, so a later comparison with file_stamp
    // finds no change.
    EXPECT_EQ(session.file_stamp, file_stamp(path));
    EXPECT_TRUE(session.save_as_extension.isEmpty());
    EXPECT_TRUE(session.untitled_save_extension.isEmpty());
    EXPECT_FALSE(session.path_is_source_only);
    EXPECT_FALSE(session.last_save_options.has_value()) << "PNG has no per-format options";
    EXPECT_TRUE(session.last_save_path.isEmpty());
    EXPECT_TRUE(session.last_save_extension.isEmpty());
    // The host's mark_saved copied revision 5, so the document counts as unmodified.
    EXPECT_EQ(session.saved_revision, 5);

    // Reading the file back shows that the real PNG writer ran, since the fake host replaces just
    // the scheduling and not the writing.
    QImage written(path);
    ASSERT_FALSE(written.isNull());
    EXPECT_EQ(written.size(), QSize(4, 3));
    EXPECT_EQ(written.pixelColor(2, 1), QColor(200, 100, 50, 255));
}

TEST_F(SaveCoordinatorTest, AdoptingAJpegRemembersItsOptionsAndStoresDefaults) {
    DocumentSession& session = host_.add_session(plain_document());
    ImageSaveOptions options;
    options.jpeg_quality = 77;
    const QString path = file("photo.jpg");

    ASSERT_TRUE(DocumentSaveCoordinator(host_).write_prepared(session.id, path, "jpg", options, false, false, false,
                                                              false));

    // JPEG has options, so they are kept in the session with the path and extension they belong
    // to. effective_options needs all three to match them on the next save.
    ASSERT_TRUE(session.last_save_options.has_value());
    EXPECT_EQ(session.last_save_options->jpeg_quality, 77);
    EXPECT_EQ(session.last_save_path, path);
    EXPECT_EQ(session.last_save_extension, "jpg");
    // The same options also go to the host once, as defaults for other documents.
    ASSERT_EQ(host_.persisted.size(), 1u);
    EXPECT_EQ(host_.persisted[0].jpeg_quality, 77);
    EXPECT_TRUE(host_.calls.contains("persist_defaults"));
    EXPECT_FALSE(QImage(path).isNull());
}

TEST_F(SaveCoordinatorTest, QuietSaveRemembersNoFolderStoresNoDefaultsAndShowsNoProgress) {
    DocumentSession& session = host_.add_session(plain_document());
    const QString path = file("quiet.jpg");

    ASSERT_TRUE(DocumentSaveCoordinator(host_).write_prepared(session.id, path, "jpg", ImageSaveOptions{}, true,
                                                              false, false, false));

    // Compared with a normal save, remember_directory and persist_defaults are missing and the
    // progress flag is 0. The session is still marked as saved and the file still enters the
    // recent list.
    EXPECT_EQ(host_.calls, (QStringList{"run_write " + path + " 1 0", "offer_download " + path,
                                        QString("mark_saved %1").arg(session.id), "add_recent " + path}));
    EXPECT_TRUE(session.last_save_options.has_value()) << "the options are still remembered for the session";
}

TEST_F(SaveCoordinatorTest, FlattenedCopyOverTheOwnFileKeepsTheSessionButRefreshesItsStamp) {
    const QString path = file("own.png");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // These 21 bytes are fewer than a PNG's signature and header chunk need, so the size in
        // the stamp has to change with the save.
        old.write("an older, longer file");
    }
    DocumentSession& session = host_.add_session(plain_document(2), path);
    session.title = "own.png";
    // The saved revision lies behind the current one, which makes the document modified. A
    // flattened copy must leave it so, because the layers exist in no file yet.
    session.revision = 3;
    session.saved_revision = 1;
    session.file_stamp = file_stamp(path);
    const std::optional<FileStamp> old_stamp = session.file_stamp;

    const std::optional<DocumentSaveResult> result = DocumentSaveCoordinator(host_).write_prepared(
        session.id, path, "png", ImageSaveOptions{}, false, false, true, false);

    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->flattened_copy);
    EXPECT_EQ(session.file_path, path);
    EXPECT_EQ(session.saved_revision, 1) << "still modified";
    // The session's own file was overwritten, so its stamp is renewed although nothing else in the
    // session changes. With the old stamp, the file would look changed from outside.
    ASSERT_TRUE(session.file_stamp.has_value());
    EXPECT_EQ(session.file_stamp, file_stamp(path));
    EXPECT_NE(session.file_stamp->size, old_stamp->size);
    // There is no mark_saved in the list; otherwise the calls equal those of a normal PNG save.
    EXPECT_EQ(host_.calls, (QStringList{"run_write " + path + " 1 1", "offer_download " + path,
                                        "remember_directory " + path, "add_recent " + path}));
}

TEST_F(SaveCoordinatorTest, LinkedSmartObjectIsNeverAFlattenedCopy) {
    DocumentSession& session = host_.add_session(plain_document(2), file("source.png"));
    // The link makes this file the source of an object in another document. Its two layers go into
    // the flat PNG, yet the save counts as complete.
    session.smart_object_link = DocumentSession::SmartObjectLink{9, "id", true, {}};
    const QString path = file("source.png");

    // The flag for a flattened copy is passed as true, and the coordinator overrides it for the
    // linked session.
    const std::optional<DocumentSaveResult> result = DocumentSaveCoordinator(host_).write_prepared(
        session.id, path, "png", ImageSaveOptions{}, false, false, true, false);

    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->flattened_copy);
    EXPECT_TRUE(host_.calls.contains(QString("mark_saved %1").arg(session.id)));
}

TEST_F(SaveCoordinatorTest, SaveACopyToTheOwnPathChangesNothingInTheSession) {
    watch_stamps();
    const QString path = file("own.jpg");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    DocumentSession& session = host_.add_session(plain_document(), path);
    session.file_stamp = file_stamp(path);
    // Kept as a value, so it can be compared both with the session, which must not change, and
    // with the file on disk, which must.
    const std::optional<FileStamp> old_stamp = session.file_stamp;
    session.revision = 4;

    // The copy flag and the stamp flag are both set. For a JPEG the copy flag wins, so the
    // observer sees nothing.
    const std::optional<DocumentSaveResult> result = DocumentSaveCoordinator(host_).write_prepared(
        session.id, path, "jpg", ImageSaveOptions{}, false, true, false, true);

    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->flattened_copy);
    EXPECT_EQ(session.file_stamp, old_stamp) << "the stamp of a copy is not refreshed";
    EXPECT_NE(file_stamp(path), old_stamp);
    EXPECT_EQ(session.saved_revision, 0);
    EXPECT_FALSE(session.last_save_options.has_value());
    EXPECT_TRUE(stamps().empty()) << "a copy is not stamped";
    // The chosen options still become defaults and the path still enters the recent list, but
    // there is no mark_saved.
    EXPECT_EQ(host_.calls, (QStringList{"run_write " + path + " 1 1", "offer_download " + path,
                                        "remember_directory " + path, "persist_defaults", "add_recent " + path}));
}

TEST_F(SaveCoordinatorTest, SessionClosedWhileWritingKeepsTheFileAndRecordsNothing) {
    DocumentSession& session = host_.add_session(plain_document());
    // The id is copied because the session object is destroyed during the call and the reference
    // must not be read afterwards.
    const std::int64_t id = session.id;
    host_.close_after_write = id;
    const QString path = file("closed.png");

    EXPECT_FALSE(DocumentSaveCoordinator(host_).write_prepared(id, path, "png", ImageSaveOptions{}, false, false,
                                                               false, false));

    // The result is empty although the write succeeded: the file stays, and just the bookkeeping
    // for the missing session is left out.
    EXPECT_TRUE(QFile::exists(path));
    // The download is offered before the session is looked up again, so this step still happens.
    // The folder, the saved mark and the recent list depend on the session and are skipped.
    EXPECT_EQ(host_.calls, (QStringList{"run_write " + path + " 1 1", "offer_download " + path}));
}

TEST_F(SaveCoordinatorTest, SessionClosedBeforeItsOptionsAreRecordedIsLeftAlone) {
    DocumentSession& session = host_.add_session(plain_document());
    host_.close_on_find = 3;  // start, after the write, then before the options
    // A JPEG is used because its options would be recorded. The third lookup is the one just
    // before that step, so the coordinator must not reuse a pointer from an earlier lookup.
    const QString path = file("late.jpg");

    EXPECT_FALSE(DocumentSaveCoordinator(host_).write_prepared(session.id, path, "jpg", ImageSaveOptions{}, false,
                                                               false, false, false));

    EXPECT_TRUE(QFile::exists(path));
    EXPECT_FALSE(host_.calls.contains("persist_defaults"));
    EXPECT_FALSE(host_.calls.join(' ').contains("mark_saved"));
    EXPECT_FALSE(host_.calls.join(' ').contains("add_recent"));
}

TEST_F(SaveCoordinatorTest, NoSessionWritesNothing) {
    const QString path = file("none.png");
    // The missing session is noticed before the write is started, so there is neither a run_write
    // entry nor a file.
    EXPECT_FALSE(DocumentSaveCoordinator(host_).write_prepared(42, path, "png", ImageSaveOptions{}, false, false,
                                                               false, true));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(host_.calls.isEmpty());
}

TEST_F(SaveCoordinatorTest, AFailedWriteLeavesTheSessionAsItWas) {
    DocumentSession& session = host_.add_session(plain_document(), "/kept/path.png");
    session.revision = 2;
    // The extension passes the coordinator and fails in the flat writer, inside the function given
    // to run_write. That is why the call is in the list although nothing was written.
    const QString path = file("photo.heic");
    try {
        (void)DocumentSaveCoordinator(host_).write_prepared(session.id, path, "heic", ImageSaveOptions{}, false,
                                                            false, false, true);
        ADD_FAILURE() << "expected the HEIC write to fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "HEIC/HEIF images are read-only in Velmor; save as PNG or PSD instead.");
    }
    // The session is updated after a successful write, so a throw leaves path and saved revision
    // as they were and no later host call follows.
    EXPECT_EQ(session.file_path, "/kept/path.png");
    EXPECT_EQ(session.saved_revision, 0);
    EXPECT_EQ(host_.calls, QStringList{"run_write " + path + " 1 1"});
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(SaveCoordinatorTest, LayeredFormatsWithoutAWriterFailWithTheirName) {
    struct Case {
        const char* extension;
        const char* message;
    };
    // psd and psdt share a writer and hence one message. The name in the message is that of the
    // format, not the extension typed by the user.
    const Case cases[] = {
        {"psd", "Photoshop Document files cannot be saved in this version of Velmor yet."},
        {"psdt", "Photoshop Document files cannot be saved in this version of Velmor yet."},
        {"aseprite", "Aseprite Image files cannot be saved in this version of Velmor yet."},
        {"ora", "OpenRaster Image files cannot be saved in this version of Velmor yet."},
        {"svg", "SVG Image files cannot be saved in this version of Velmor yet."},
    };
    // Empty functions remove the writers from the table. The fixture puts the earlier ones back
    // after the test.
    save_detail::set_layered_writer(LayeredWriterKind::photoshop, {});
    save_detail::set_layered_writer(LayeredWriterKind::aseprite, {});
    save_detail::set_layered_writer(LayeredWriterKind::svg, {});
    save_detail::set_layered_writer(LayeredWriterKind::openraster, {});
    watch_stamps();
    for (const Case& c : cases) {
        FakeSaveHost host;
        const DocumentSession& session = host.add_session(plain_document(2));
        const QString path = file(QString("layered.") + c.extension);
        try {
            (void)DocumentSaveCoordinator(host).write_prepared(session.id, path, c.extension, ImageSaveOptions{},
                                                               false, false, false, true);
            ADD_FAILURE() << c.extension;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // In contrast to the HEIC failure, the missing writer is detected before run_write and
        // before the stamp, so the host sees no call at all.
        EXPECT_TRUE(host.calls.isEmpty()) << c.extension;
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(stamps().empty());
}

TEST_F(SaveCoordinatorTest, PhotoshopFilesAreWrittenByTheLayeredPsdWriter) {
    // Installs the real writer explicitly, so the result does not depend on what the table held
    // when the test began.
    save_detail::set_layered_writer(LayeredWriterKind::photoshop, save_detail::photoshop_layered_writer());
    for (const char* extension : {"psd", "psb"}) {
        FakeSaveHost host;
        const DocumentSession& session = host.add_session(plain_document(2));
        const QString path = file(QString("real.") + extension);
        ASSERT_TRUE(DocumentSaveCoordinator(host).write_prepared(session.id, path, extension, ImageSaveOptions{},
                                                                 false, false, false, false));
        // Reading the file with the project's own reader proves that both layers survived and were
        // not merged into one.
        const Document reopened = psd::DocumentIo::read_file(path.toStdString(), psd::ReadOptions{});
        EXPECT_EQ(reopened.layers().size(), 2u) << extension;
        EXPECT_EQ(reopened.width(), session.document.width());
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        // The length of 5 is given because the text contains a zero byte, at which a plain string
        // would end. The last byte tells the two versions apart: 1 for PSD and 2 for PSB.
        EXPECT_EQ(saved.read(6), QByteArray("8BPS\0", 5) + (std::string_view(extension) == "psb" ? '\x02' : '\x01'));
        EXPECT_EQ(host.last_progress.total, 3) << "one step per top-level layer and one more";
    }
}

TEST_F(SaveCoordinatorTest, PhotoshopTemplatesAreWrittenAsPsdAndForgetTheirOptions) {
    RecordingWriter recording;
    save_detail::set_layered_writer(LayeredWriterKind::photoshop, recording.writer());
    ImageSaveOptions options;
    options.photoshop_cmyk_proof = true;

    for (const char* extension : {"psdt", "psb", "psd"}) {
        FakeSaveHost host;
        DocumentSession& session = host.add_session(plain_document(2));
        // Options of an earlier JPEG save are planted here. Photoshop formats have no such
        // options, so saving must clear all three fields and must not store defaults.
        session.last_save_options = ImageSaveOptions{};
        session.last_save_path = "/x.jpg";
        session.last_save_extension = "jpg";
        const QString path = file(QString("layers.") + extension);
        ASSERT_TRUE(DocumentSaveCoordinator(host).write_prepared(session.id, path, extension, options, false, false,
                                                                 false, false));
        EXPECT_FALSE(session.last_save_options.has_value()) << extension;
        EXPECT_TRUE(session.last_save_path.isEmpty());
        EXPECT_FALSE(host.calls.contains("persist_defaults")) << extension;
        EXPECT_EQ(session.file_path, path);
        EXPECT_EQ(host.last_progress.done, 1) << "the writer reports to the save's progress";
        EXPECT_EQ(host.last_progress.label, "Layer");
    }
    ASSERT_EQ(recording.calls->size(), 3u);
    // The log is shared by the three saves, so the index follows the loop: psdt, psb, psd. Just
    // the second job asks for the large format, which makes a template an ordinary PSD.
    EXPECT_FALSE((*recording.calls)[0].psb);
    EXPECT_TRUE((*recording.calls)[1].psb);
    EXPECT_FALSE((*recording.calls)[2].psb);
    EXPECT_TRUE((*recording.calls)[0].cmyk_proof);
}

TEST_F(SaveCoordinatorTest, TheWrittenCopyCarriesTheLayersPanelStateAndTheLiveDocumentDoesNot) {
    RecordingWriter recording;
    save_detail::set_layered_writer(LayeredWriterKind::openraster, recording.writer());
    Document document(4, 3, PixelFormat::rgba8());
    Layer group(document.allocate_layer_id(), "Group", LayerKind::group);
    group.add_child(Layer(document.allocate_layer_id(), "Inside", filled(4, 3, {1, 2, 3, 255})));
    // The id is read before the group is moved into the document, since a moved-from layer must
    // not be asked for it.
    const std::uint64_t group_id = group.id();
    document.layers().push_back(std::move(group));
    DocumentSession& session = host_.add_session(std::move(document));
    // Which groups are closed is kept in the session, not in the document. It has to be carried
    // into the written file from here.
    session.collapsed_groups.insert(group_id);
    const QString path = file("panel.ora");

    ASSERT_TRUE(DocumentSaveCoordinator(host_).write_prepared(session.id, path, "ora", ImageSaveOptions{}, false,
                                                              false, false, false));

    ASSERT_EQ(recording.calls->size(), 1u);
    // The state is added to a copy made for the writer. The check on the live document next shows
    // that saving does not change its metadata and so causes no edit.
    EXPECT_EQ((*recording.calls)[0].document.layers()[0].metadata().at("velmor.layer_group_expanded"), "false");
    EXPECT_EQ(session.document.layers()[0].metadata().count("velmor.layer_group_expanded"), 0u);
    EXPECT_TRUE(host_.calls.contains("run_write " + path + " 1 1"));
}

// The upper layer uses a mode that Photoshop files cannot store. The opaque layer below gives it
// something to blend with, so a rebuilt layer can keep the look.
Document document_with_lost_mode() {
    Document document(4, 3, PixelFormat::rgba8());
    document.add_pixel_layer("Back", filled(4, 3, {40, 80, 120, 255}));
    Layer* grain = document.add_pixel_layer("Grain", filled(4, 3, {200, 150, 90, 255}));
    grain->set_blend_mode(BlendMode::grain_merge);
    return document;
}

TEST_F(SaveCoordinatorTest, NotesTellWhatHappenedToModesTheFormatCannotStore) {
    RecordingWriter recording;
    recording.notes_to_add = {"Writer notice."};
    save_detail::set_layered_writer(LayeredWriterKind::photoshop, recording.writer());

    struct Case {
        bool keep_look;
        BlendMode written_mode;
        const char* note;
    };
    // Without keep_look the writer receives the mode unchanged and the note warns of a different
    // picture. With it, the layer is replaced by a Normal one in the written copy before the
    // writer sees it.
    const Case cases[] = {
        {false, BlendMode::grain_merge,
         "Layers in blend modes this format cannot store were saved as Normal, so the saved image looks different."},
        {true, BlendMode::normal,
         "Layers in blend modes this format cannot store were rebuilt as Normal layers that keep the look."},
    };
    for (const Case& c : cases) {
        FakeSaveHost host;
        const DocumentSession& session = host.add_session(document_with_lost_mode());
        ImageSaveOptions options;
        options.bake_unsupported_blend_modes = c.keep_look;
        const std::optional<DocumentSaveResult> result = DocumentSaveCoordinator(host).write_prepared(
            session.id, file("modes.psd"), "psd", options, false, false, false, false);
        ASSERT_TRUE(result.has_value());
        // The coordinator's own note comes first, the writer's after it.
        EXPECT_EQ(result->notes, (std::vector<std::string>{c.note, "Writer notice."}));
        // The log grows over both cases, so the last entry belongs to the current save.
        EXPECT_EQ(recording.calls->back().document.layers().back().blend_mode(), c.written_mode);
        EXPECT_EQ(session.document.layers().back().blend_mode(), BlendMode::grain_merge)
            << "the live document keeps its modes";
    }
}

TEST_F(SaveCoordinatorTest, AsepriteRuleLayersGetTheirOwnNoteAndAsepriteWritesEightBits) {
    RecordingWriter photoshop;
    save_detail::set_layered_writer(LayeredWriterKind::photoshop, photoshop.writer());
    Document document(4, 3, PixelFormat::rgba8());
    document.add_pixel_layer("Back", filled(4, 3, {40, 80, 120, 255}));
    Layer* cel = document.add_pixel_layer("Cel", filled(4, 3, {200, 150, 90, 100}));
    // The marker alone triggers the note; the layer's blend mode is left at its default. Its alpha
    // of 100 makes the layer translucent.
    cel->metadata()[kAsepriteCelBlend] = "1";
    const DocumentSession& session = host_.add_session(std::move(document));
    const std::optional<DocumentSaveResult> result = DocumentSaveCoordinator(host_).write_prepared(
        session.id, file("cel.psd"), "psd", ImageSaveOptions{}, false, false, false, false);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->notes, std::vector<std::string>{"This format uses different blend rules for Aseprite layers."});

    RecordingWriter aseprite;
    save_detail::set_layered_writer(LayeredWriterKind::aseprite, aseprite.writer());
    // Both the document and its layer are 16-bit. The copy handed to the writer has to be
    // converted in both places, which the two depth checks below cover.
    Document deep(4, 3, {ColorMode::rgb, BitDepth::u16, 4});
    deep.add_pixel_layer("Deep", PixelBuffer(4, 3, {ColorMode::rgb, BitDepth::u16, 4}));
    FakeSaveHost host;
    const DocumentSession& deep_session = host.add_session(std::move(deep));
    const QString path = file("deep.aseprite");
    ASSERT_TRUE(DocumentSaveCoordinator(host).write_prepared(deep_session.id, path, "aseprite", ImageSaveOptions{},
                                                             false, false, false, true));
    ASSERT_EQ(aseprite.calls->size(), 1u);
    EXPECT_EQ((*aseprite.calls)[0].document.color_state().depth, BitDepth::u8);
    EXPECT_EQ((*aseprite.calls)[0].document.layers()[0].pixels().format().depth, BitDepth::u8);
    // The Aseprite writer is called directly and not through run_write, so the host can show no
    // progress for it here.
    EXPECT_FALSE(host.calls.join(' ').contains("run_write")) << "Aseprite files are written on the calling thread";
}

TEST_F(SaveCoordinatorTest, StampsGoToPhotoshopFilesAndSavedJpegsOnly) {
    RecordingWriter recording;
    save_detail::set_layered_writer(LayeredWriterKind::photoshop, recording.writer());
    watch_stamps();
    struct Case {
        const char* extension;
        bool stamp_metadata;
        bool as_copy;
        bool cmyk;
        const char* mime;  // null: no stamp
        int mode;
    };
    // Photoshop files are stamped for copies too, JPEGs just for real saves, and PNG not at all.
    // Without the stamp flag no format is stamped. jfif counts as JPEG, and the CMYK option
    // changes the mode from 3 to 4.
    const Case cases[] = {
        {"psd", true, false, false, "application/vnd.adobe.photoshop", 3},
        {"psd", true, true, false, "application/vnd.adobe.photoshop", 3},
        {"psd", false, false, false, nullptr, 0},
        {"jpg", true, false, false, "image/jpeg", 3},
        {"jfif", true, false, false, "image/jpeg", 3},
        {"jpg", true, true, false, nullptr, 0},
        {"jpg", false, false, false, nullptr, 0},
        {"jpg", true, false, true, "image/jpeg", 4},
        {"png", true, false, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        // The observer keeps one list for the whole test, so it is emptied for each case.
        stamps_->clear();
        FakeSaveHost host;
        Document document = plain_document();
        // Just the horizontal value is changed. The stamp must then hold 150 and the default of
        // 300, which would reveal a mix-up of the two directions.
        document.print_settings().horizontal_resolution = 150.0;
        const DocumentSession& session = host.add_session(std::move(document));
        ImageSaveOptions options;
        options.export_cmyk = c.cmyk;
        try {
            (void)DocumentSaveCoordinator(host).write_prepared(session.id, file(QString("s.") + c.extension),
                                                               c.extension, options, false, c.as_copy, false,
                                                               c.stamp_metadata);
        } catch (const std::runtime_error&) {
            // A CMYK JPEG is stamped before its writer refuses it.
        }
        if (c.mime == nullptr) {
            EXPECT_TRUE(stamps().empty()) << c.extension;
            continue;
        }
        ASSERT_EQ(stamps().size(), 1u) << c.extension;
        EXPECT_EQ(stamps()[0].format, c.mime);
        EXPECT_EQ(stamps()[0].color_mode, c.mode);
        EXPECT_EQ(stamps()[0].width, 4u);
        EXPECT_EQ(stamps()[0].height, 3u);
        EXPECT_EQ(stamps()[0].x_resolution, 150.0);
        EXPECT_EQ(stamps()[0].y_resolution, 300.0);
    }
}

TEST_F(SaveCoordinatorTest, MarkSavedCopiesTheRevisionOnly) {
    DocumentSession& session = host_.add_session(plain_document(), "/p.png");
    session.revision = 12;
    session.saved_revision = 3;
    // Called without a host or coordinator object, as the function is static. It must not touch
    // the path or the current revision.
    DocumentSaveCoordinator::mark_saved(session);
    EXPECT_EQ(session.saved_revision, 12);
    EXPECT_EQ(session.revision, 12);
    EXPECT_EQ(session.file_path, "/p.png");
}

// ---- Save stamp -------------------------------------------------------------

TEST(SaveStamp, XmpDatesCarryTheirOffset) {
    struct Case {
        std::int64_t seconds;
        int offset_minutes;
        const char* text;
    };
    // The offset is added before the date is formed: 0 seconds with -330 minutes falls on 18:30 of
    // the day before. Seconds before 1970 round down, so -1 gives 23:59:59. The last two cases
    // check year 1 and a year below 0, which gets a sign and four digits.
    const Case cases[] = {
        {0, 0, "1970-01-01T00:00:00+00:00"},
        {0, 120, "1970-01-01T02:00:00+02:00"},
        {1714996989, 120, "2024-05-06T14:03:09+02:00"},
        {-1, 0, "1969-12-31T23:59:59+00:00"},
        {0, -330, "1969-12-31T18:30:00-05:30"},
        {951782400, 0, "2000-02-29T00:00:00+00:00"},
        {-62135596800, 0, "0001-01-01T00:00:00+00:00"},
        {-62167219200 - 86400, 0, "-0001-12-31T00:00:00+00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(metadata::xmp_date(c.seconds, c.offset_minutes), c.text) << c.seconds << " " << c.offset_minutes;
    }
}

TEST(SaveStamp, NowHasTheLocalDateTheToolAndAFreshId) {
    const metadata::SaveStamp first = save_stamp_now();
    // The second stamp serves just the comparison of the ids. The times are not compared, since
    // both calls can fall into the same second.
    const metadata::SaveStamp second = save_stamp_now();
    // The offset needs a sign and two parts even at UTC, so a trailing Z would not match.
    const QRegularExpression date(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)");
    EXPECT_TRUE(date.match(QString::fromStdString(first.when)).hasMatch()) << first.when;
    EXPECT_EQ(first.creator_tool, "Velmor 1.55");
    // The id has lower-case digits and no braces around it.
    const QRegularExpression uuid(R"(^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$)");
    EXPECT_TRUE(uuid.match(QString::fromStdString(first.id)).hasMatch()) << first.id;
    EXPECT_NE(first.id, second.id);
}

// ---- Flat image helpers the coordinator relies on -----------------------------

TEST(FlatImageHelpers, OptionsAndAlphaByExtension) {
    // The check ignores case and accepts a leading dot, as JPEG and .webp show. jfif is not
    // accepted in the next list, although the coordinator stamps such files as JPEG.
    for (const char* applies : {"jpg", "JPEG", ".webp", "bmp", "ico", "cur", "pdf", "jxr", "jxl", "avif", "vntex",
                                "dds", "j2k"}) {
        EXPECT_TRUE(image_save_options_apply_to_extension(applies)) << applies;
    }
    for (const char* none : {"png", "tif", "gif", "psd", "", "jfif"}) {
        EXPECT_FALSE(image_save_options_apply_to_extension(none)) << none;
    }
    for (const char* alpha : {"png", "TIFF", "webp", "hdp", "jxl", "avif"}) {
        EXPECT_TRUE(image_format_preserves_alpha(alpha)) << alpha;
    }
    // gif counts as opaque here, and avifs differs from avif.
    for (const char* opaque : {"jpg", "bmp", "gif", "avifs"}) {
        EXPECT_FALSE(image_format_preserves_alpha(opaque)) << opaque;
    }
}

TEST(FlatImageHelpers, EightBitViewAndThumbnail) {
    const Document eight = plain_document();
    std::optional<Document> holder;
    // An 8-bit document is returned as it is, which the comparison of addresses proves. The holder
    // stays empty because no converted copy was needed.
    EXPECT_EQ(&document_for_8bit_writer(eight, holder), &eight);
    EXPECT_FALSE(holder.has_value());

    // A null image gives an empty result instead of an error, so a caller can leave the thumbnail
    // out.
    EXPECT_TRUE(encode_thumbnail_jpeg(QImage()).empty());
    QImage wide(640, 320, QImage::Format_RGBA8888);
    wide.fill(QColor(10, 200, 30, 255));
    const std::vector<std::uint8_t> jpeg = encode_thumbnail_jpeg(wide);
    ASSERT_FALSE(jpeg.empty());
    const QImage thumbnail = QImage::fromData(jpeg.data(), static_cast<int>(jpeg.size()), "JPG");
    // The longer side is reduced to 160 and the ratio is kept: 640 × 320 becomes 160 × 80.
    EXPECT_EQ(thumbnail.size(), QSize(160, 80));
}

TEST(FlatImageHelpers, PngKeepsSixteenBitsAndRefusalsKeepTheirSentences) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Document deep(2, 2, {ColorMode::rgb, BitDepth::u16, 4});
    PixelBuffer pixels(2, 2, {ColorMode::rgb, BitDepth::u16, 4});
    // The buffer hands out bytes, so they are viewed as 16-bit samples in the machine's order,
    // four per pixel. Alpha is 65535, so the colours are not changed by transparency.
    auto* samples = reinterpret_cast<std::uint16_t*>(pixels.data().data());
    for (int i = 0; i < 4; ++i) {
        samples[i * 4 + 0] = 1000;
        samples[i * 4 + 1] = 30000;
        samples[i * 4 + 2] = 65535;
        samples[i * 4 + 3] = 65535;
    }
    deep.add_pixel_layer("Deep", std::move(pixels));
    const QString png = QDir(folder.path()).filePath("deep.png");
    // The format is passed apart from the path, and .PNG shows that a leading dot and capitals are
    // accepted.
    write_flat_image_file(deep, png, ".PNG", ImageSaveOptions{}, nullptr);
    const QImage read(png);
    ASSERT_FALSE(read.isNull());
    EXPECT_EQ(read.depth(), 64);
    // 30000 is no multiple of 257. A detour through 8 bits would bring back 117 · 257 = 30069, so
    // the exact value proves that 16 bits were kept.
    EXPECT_EQ(read.pixelColor(1, 1).rgba64().green(), 30000);

    ImageSaveOptions cmyk;
    cmyk.export_cmyk = true;
    // The target has no extension, so the outcome in the loop below depends on the format argument
    // alone.
    const QString target = QDir(folder.path()).filePath("x");
    struct Case {
        const char* format;
        const ImageSaveOptions* options;
        const char* message;
    };
    const ImageSaveOptions plain;
    ImageSaveOptions protected_pdf;
    protected_pdf.pdf_password = QStringLiteral("secret");
    const Case cases[] = {
        {"png", &cmyk, "CMYK export is available for JPEG, TIFF and flattened PDF files only."},
        {"heic", &plain, "HEIC/HEIF images are read-only in Velmor; save as PNG or PSD instead."},
    };
    for (const Case& c : cases) {
        try {
            write_flat_image_file(deep, target, c.format, *c.options, nullptr);
            ADD_FAILURE() << c.format;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Both refusals come before a file is created, so the shared target must still be missing.
    EXPECT_FALSE(QFile::exists(target));

    // A password protects the flat PDF.
    const QString locked = QDir(folder.path()).filePath("locked.pdf");
    write_flat_image_file(deep, locked, "pdf", protected_pdf, nullptr);
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Searching the raw bytes works because the encryption dictionary of a PDF is itself not
    // encrypted. The entries show that the password led to an encrypted file with an AESV3 filter.
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-1.7\n"));
    EXPECT_TRUE(bytes.contains("/CFM /AESV3"));
    EXPECT_TRUE(bytes.contains("/Encrypt "));
}

}  // namespace
}  // namespace velmor::ui
