// File > Open of Krita and OpenRaster files: archives another tool zipped
// without a leading "mimetype" entry open through their own readers, and a
// Krita file layer on a network server waits for the person to allow the
// server (no server is contacted: the question and the stored list are what
// is checked).

#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include "formats/kra/kra_test_support.h"
#include "support/dialog_child.h"
#include "support/file_dialog_answers.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/open/network_link_servers.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

namespace kf = test::kra_files;

// Builds small archives in memory, writes them to a temporary folder and opens them through the
// file dialog. The two network tests open the same document and differ in the button they press.
// Both depend on the stored list of allowed servers, which outlives a window, so each empties it
// before opening. An ASSERT in write_file ends only that helper, so after a failed write the
// calling test still runs on to its own checks.
void write_file(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
}

// The 1 × 1 PNG of one opaque red pixel.
const std::vector<std::uint8_t> kRedPixel = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
    0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// Each case expects the canvas size and layer name that the archive's own XML declares: 6 × 4 and
// Shape from the Krita main document, 5 × 3 and Red from stack.xml.
TEST(KritaOpenZip, ArchivesWithoutALeadingMimetypeOpenThroughTheirReaders) {
    QTemporaryDir folder;
    kf::Archive krita;
    // Nothing puts the entry back for this archive, so it has to be recognised by its other
    // contents. The OpenRaster archive below does get one, but not in the leading place.
    krita.mimetype.reset();
    krita.maindoc = kf::maindoc(6, 4, "<layer nodetype=\"shapelayer\" name=\"Shape\" filename=\"s\"/>");
    krita.add("Image/layers/s.shapelayer/content.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"2\" height=\"2\"/></svg>");
    write_file(folder.filePath(QStringLiteral("zipped.kra")), krita.build());

    kf::Archive raster;
    raster.mimetype.reset();
    raster.add("stack.xml", "<image w=\"5\" h=\"3\"><stack><layer name=\"Red\" src=\"data/red.png\"/></stack></image>");
    raster.add("data/red.png", kRedPixel);
    // Added after the other two entries, so the type is in the archive but a look at the first
    // entry alone does not find it.
    raster.add("mimetype", "image/openraster");
    write_file(folder.filePath(QStringLiteral("zipped.ora")), raster.build());

    const struct {
        const char* file;
        int width;
        int height;
        const char* layer;
    } cases[] = {{"zipped.kra", 6, 4, "Shape"}, {"zipped.ora", 5, 3, "Red"}};
    for (const auto& c : cases) {
        test::WindowHarness harness;
        MainWindow& window = harness.window();
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {c.file}));
        harness.trigger(QStringLiteral("file.open"));
        ASSERT_TRUE(answers.all_answered()) << c.file;
        ASSERT_EQ(window.session().file_path, folder.filePath(QLatin1String(c.file)));
        EXPECT_EQ(window.document().width(), c.width) << c.file;
        EXPECT_EQ(window.document().height(), c.height) << c.file;
        // Has to stop the test on an empty list, because back() needs at least one layer.
        ASSERT_FALSE(window.document().layers().empty()) << c.file;
        EXPECT_EQ(window.document().layers().back().name(), c.layer) << c.file;
    }
}

// Has to match the reader's note word for word, since contains() on a string list compares whole
// strings.
const char* kRefused =
    "Krita file layers on network server //fileserver opened empty: Velmor has not been allowed to connect to it";

// The source spells the server FileServer, while the prompt, the note and the stored entry are
// expected to say fileserver. Both tests therefore also check that the name is put in lower case.
QString write_networked_kra(const QTemporaryDir& folder) {
    kf::Archive archive;
    archive.maindoc = kf::maindoc(
        8, 6, "<layer nodetype=\"filelayer\" name=\"Linked\" source=\"//FileServer/share/picture.png\"/>");
    const QString path = folder.filePath(QStringLiteral("linked.kra"));
    write_file(path, archive.build());
    return path;
}

// Declining does not cancel the open: the document keeps its Linked layer, a note explains the
// empty picture, and no server is stored.
TEST(KritaOpenNetwork, NotNowKeepsTheFirstLoadWithTheServerRefused) {
    // With the server already on the list there would be nothing to ask, and the queued prompt
    // answer would be left over.
    set_allowed_network_link_servers({});
    QTemporaryDir folder;
    write_networked_kra(folder);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answers;
    QString asked;
    answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {"linked.kra"}));
    // The text is copied before the click, because the click ends the box. The cast requires the
    // dialog of this name to be a QMessageBox.
    answers.expect(QStringLiteral("networkFileLayersPrompt"), [&asked](QWidget& box) {
        asked = static_cast<QMessageBox&>(box).text();
        test::click_button(box, QStringLiteral("Not Now"));
    });
    harness.trigger(QStringLiteral("file.open"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(asked, QStringLiteral("linked.kra has file layers stored on 1 network server(s): //fileserver"));
    EXPECT_TRUE(window.session().import_notes.contains(QLatin1String(kRefused))) << window.session().import_notes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(allowed_network_link_servers().isEmpty());
    ASSERT_EQ(window.document().layers().size(), 1u);
    EXPECT_EQ(window.document().layers()[0].name(), "Linked");
}

// The note about the refused server belongs to the first load, so it must be gone from the session
// once the file has been loaded again. The stored entry is the bare name, without the two slashes.
TEST(KritaOpenNetwork, AllowServerStoresItAndLoadsAgain) {
    set_allowed_network_link_servers({});
    QTemporaryDir folder;
    write_networked_kra(folder);
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("openFileDialog"), test::open_files_answer(folder.path(), {"linked.kra"}));
    answers.expect(QStringLiteral("networkFileLayersPrompt"),
                   [](QWidget& box) { test::click_button(box, QStringLiteral("Allow Server")); });
    harness.trigger(QStringLiteral("file.open"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(allowed_network_link_servers(), QStringList{QStringLiteral("fileserver")});
    EXPECT_FALSE(window.session().import_notes.contains(QLatin1String(kRefused))) << window.session().import_notes.join(QStringLiteral(" | ")).toStdString();
    // This covers other wordings than the check above: kRefused says "not been allowed", which
    // does not contain "not allowed".
    for (const QString& note : window.session().import_notes) {
        EXPECT_FALSE(note.contains(QLatin1String("not allowed"))) << note.toStdString();
    }
    // Keeps the permission from reaching later tests. If an ASSERT returned before this line, the
    // clearing at the start of each network test takes its place.
    set_allowed_network_link_servers({});
}

}  // namespace
}  // namespace velmor::ui
