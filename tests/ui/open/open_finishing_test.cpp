// Finishing an opened document: Photoshop import flags and notes, the file
// information captured from files that exiftool and ImageMagick wrote, and
// which CMYK notes stay.

#include "ui/open/cmyk_open_notice.h"
#include "ui/open/open_finishing.h"

#include "core/color/icc_transform.h"
#include "formats/metadata/orientation_baking.h"
#include "formats/own_codec_test_support.h"
#include "ui/shell/preferences.h"

#include <gtest/gtest.h>

#include <QFile>

namespace velmor::ui {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;

// Calls the finishing steps directly on small documents, without a window. The Photoshop step
// reads metadata entries and bit depth and reports through its last three arguments;
// capture_file_info fills the document's file information from a path and the bytes read from it;
// the CMYK step trims a note list in place. The file information test needs convert and exiftool
// on the machine, and the notes test moves the settings root and must put it back.
TEST(OpenFinishing, PhotoshopImportFlagsAndLinkedFileNotesFirst) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> entries;
        BitDepth depth;
        bool flag;
        bool cmyk;
    };
    // The first flag marks files that did not come in as stored: 16 bits read into u8 sets it, the
    // same file in u16 does not, and duotone and ink adjustments set it at 8 bits. A missing
    // psd.depth does not set it, as plain grayscale shows. The cmyk flag follows the color mode
    // alone.
    const std::vector<Case> cases = {
        {"16-bit file read at 8 bits", {{"psd.depth", "16"}, {"psd.color_mode", "RGB"}}, BitDepth::u8, true, false},
        {"16-bit file kept at 16 bits", {{"psd.depth", "16"}, {"psd.color_mode", "RGB"}}, BitDepth::u16, false, false},
        {"duotone", {{"psd.depth", "8"}, {"psd.color_mode", "Duotone"}}, BitDepth::u8, true, false},
        {"ink adjustments", {{"psd.color_mode", "CMYK"}, {"psd.ink_adjustments", "2"}}, BitDepth::u8, true, true},
        {"plain CMYK", {{"psd.depth", "8"}, {"psd.color_mode", "CMYK"}}, BitDepth::u8, false, true},
        {"plain grayscale", {{"psd.color_mode", "Grayscale"}}, BitDepth::u8, false, false},
    };
    for (const Case& c : cases) {
        Document document(2, 2, PixelFormat::rgba8());
        document.metadata().text_entries = c.entries;
        document.color_state().depth = c.depth;
        QList<QString> notes;
        bool flag = false;
        bool cmyk = false;
        finish_photoshop_layers_import(document, QFileInfo("/tmp/none.psd"), notes, flag, cmyk);
        EXPECT_EQ(flag, c.flag) << c.what;
        EXPECT_EQ(cmyk, c.cmyk) << c.what;
    }
    Document linked(2, 2, PixelFormat::rgba8());
    SmartObjectSource source;
    source.kind = 1;
    source.name = "missing-texture.png";
    linked.metadata().smart_object_store.blocks.push_back(SmartObjectLinkBlock{});
    // The block is filled through back() after it was pushed, so the source lands in the stored
    // block and not in a temporary.
    linked.metadata().smart_object_store.blocks.back().sources.push_back(source);
    // Starts with a note already in the list, so the test can tell that the linked file note is
    // put in front of it and not appended.
    QList<QString> notes = {QStringLiteral("a reader warning")};
    bool flag = false;
    bool cmyk = false;
    finish_photoshop_layers_import(linked, QFileInfo("/tmp/none.psd"), notes, flag, cmyk);
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0], QStringLiteral("Linked file missing-texture.png was not found"));
    EXPECT_EQ(notes[1], QStringLiteral("a reader warning"));
}

TEST(OpenFinishing, FileInformationOrientationAndProfiles) {
    const velmor::test::ScratchFolder folder("velmor-finishing");
    const auto turned = folder / "turned.jpg";
    ASSERT_EQ(run_command("/usr/bin/convert -size 6x4 xc:red " + shell_quoted(turned)).status, 0);
    // With -n, exiftool takes 6 as the stored number and not as a printed description. Orientation
    // 6 asks for a quarter turn clockwise, so the 6 × 4 picture is shown as 4 × 6, the size of
    // both documents below.
    ASSERT_EQ(run_command("exiftool -q -overwrite_original -n -Orientation=6 " + shell_quoted(turned)).status, 0);
    const auto bytes = velmor::test::read_bytes(turned);
    const QString path = QString::fromStdString(turned.string());

    Document kept(4, 6, PixelFormat::rgba8());
    capture_file_info(kept, path, bytes, true, false);
    EXPECT_EQ(kept.file_info().format, "JPEG");
    EXPECT_EQ(kept.file_info().file_size, bytes.size());
    // empty() is tested first because back() needs at least one entry. Either outcome is fine, as
    // long as no turn is reported with the last argument false.
    EXPECT_TRUE(kept.file_info().observed.empty() ||
                kept.file_info().observed.back().name != "Orientation applied when the file was opened");

    Document applied(4, 6, PixelFormat::rgba8());
    capture_file_info(applied, path, bytes, true, true);
    // With the last argument true the turn is recorded as the last observed entry, and the ASSERT
    // protects the back() calls that read it.
    ASSERT_FALSE(applied.file_info().observed.empty());
    EXPECT_EQ(applied.file_info().observed.back().source, "EXIF");
    EXPECT_EQ(applied.file_info().observed.back().name, "Orientation applied when the file was opened");
    EXPECT_EQ(applied.file_info().observed.back().value, "Rotate 90 CW");
    // Works on a copy, because baking may change the information it is given. An empty result
    // means that nothing is left to turn, so a later pass would not rotate the picture again.
    DocumentFileInfo again = applied.file_info();
    EXPECT_TRUE(metadata::bake_orientation(again).empty()) << "the stored orientation is normal now";

    // A CMYK profile in a JPEG's APP2 is shown for reference only.
    const auto profile = folder / "cmyk.icc";
    velmor::test::write_bytes(profile, default_cmyk_profile());
    const auto tagged = folder / "tagged.jpg";
    ASSERT_EQ(run_command("/usr/bin/convert -size 4x4 xc:red " + shell_quoted(tagged)).status, 0);
    // The <= form makes exiftool read the tag's value from the named file. The single quotes keep
    // the shell from taking < as a redirection.
    ASSERT_EQ(run_command("exiftool -q -overwrite_original '-ICC_Profile<=" + profile.string() + "' " +
                          shell_quoted(tagged))
                  .status,
              0);
    // Both values must end the same way: a profile that is not for RGB stays out of the color
    // state even when the caller says the profile was kept.
    for (const bool profile_kept : {true, false}) {
        Document document(4, 4, PixelFormat::rgba8());
        capture_file_info(document, QString::fromStdString(tagged.string()), velmor::test::read_bytes(tagged),
                          profile_kept, false);
        EXPECT_EQ(document.file_info().icc_note,
                  "This profile does not describe RGB data, so Velmor shows it for reference only and does not write "
                  "it to saves.");
        EXPECT_TRUE(document.color_state().icc_profile.empty());
    }
}

TEST(OpenFinishing, WhichCmykNotesStayAndThePopupGate) {
    const velmor::test::ScratchFolder folder("velmor-finishing-notes");
    set_app_settings_root(QString::fromStdString(folder.path.string()));
    // Notes are recognised by their text, so these two strings must equal the entries in the list
    // below. "other" matches neither and has to survive in every case.
    CmykOpenProfile profile;
    profile.converted_note = QStringLiteral("converted");
    profile.differs_note = QStringLiteral("differs");
    const QList<QString> all = {QStringLiteral("converted"), QStringLiteral("other"), QStringLiteral("differs")};
    struct Case {
        bool notice_on;
        bool automated;
        bool names_profile;
        QList<QString> left;
    };
    // "converted" stays only in the case with the notice on and an automated open. "differs" also
    // stays when the notice is on and no profile is named, so {true, false, false} drops one note
    // and {true, false, true} drops two. With the notice off both go, even for an automated open.
    const std::vector<Case> cases = {
        {true, true, true, all},
        {true, false, false, {QStringLiteral("other"), QStringLiteral("differs")}},
        {true, false, true, {QStringLiteral("other")}},
        {false, true, false, {QStringLiteral("other")}},
    };
    for (const Case& c : cases) {
        // Written before the decision is asked for, since cmyk_open_notes_kept gets only the other
        // two values as arguments.
        app_settings().setValue(QStringLiteral("imports/cmykProofOpenNotice"), c.notice_on);
        QList<QString> notes = all;
        keep_cmyk_open_notes(notes, profile, cmyk_open_notes_kept(c.automated, c.names_profile));
        EXPECT_EQ(notes, c.left) << c.notice_on << c.automated << c.names_profile;
    }
    app_settings().setValue(QStringLiteral("imports/showPsdWarningsAndInfo"), false);
    // The two calls return false for different reasons: the first has notes but the setting is
    // off, the second passes true as its last argument but has no notes to show.
    EXPECT_FALSE(show_import_notices_popup(nullptr, QStringLiteral("a.psd"), all, false));
    EXPECT_FALSE(show_import_notices_popup(nullptr, QStringLiteral("a.psd"), {}, true));
    set_app_settings_root(QString());
}

}  // namespace
}  // namespace velmor::ui
