// The user's name, copyright and data-mining choice added to the file
// information at save: the stored preferences, the helpers over file
// information (read from blocks exiftool wrote, read back by exiftool after
// a save) and the offer the save road makes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

#include "formats/metadata/external_tools.h"
#include "formats/metadata/file_info_fields.h"
#include "formats/metadata/xmp_packet.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/save/save_metadata_preferences.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

// The full URI is both the stored preference and the value expected back from the file. The bare
// term "DMI-ALLOWED" is not an equal spelling: data_mining_label gives it no friendly name.
constexpr const char* kAllowed = "http://ns.useplus.org/ldf/vocab/DMI-ALLOWED";

// File information whose XMP exiftool wrote with these arguments.
[[nodiscard]] DocumentFileInfo exiftool_file_info(const std::string& arguments) {
    // The folder and the file in it are deleted when this function returns, so the bytes are read
    // into memory owned by the result before then.
    const QTemporaryDir folder;
    const std::filesystem::path xmp = std::filesystem::path(folder.path().toStdString()) / "info.xmp";
    // The arguments reach the command line as they are, so callers quote values that contain
    // spaces themselves. Error output is merged into the captured text, which lets the failure
    // message below show what exiftool complained about.
    const metadata::test::Output output = metadata::test::run("exiftool -q -o " + metadata::test::quoted(xmp) + " " + arguments + " 2>&1");
    EXPECT_EQ(output.status, 0) << output.text;
    DocumentFileInfo info;
    const metadata::test::Bytes bytes = metadata::test::read_bytes(xmp);
    info.xmp = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    return info;
}

// The settings root is shared by the whole process, so it is pointed at a temporary folder first
// and reset on the last line. The checks are EXPECT, not ASSERT, so a failing one does not skip
// that reset.
TEST(PersonalSaveMetadata, StoredTextsAreTrimmedAndAskingIsOnByDefault) {
    QTemporaryDir root;
    set_app_settings_root(root.path());
    EXPECT_TRUE(stored_personal_save_metadata().ask_before_adding);
    // Written past the setter with its spaces intact, which shows that reading trims by itself.
    app_settings().setValue(QStringLiteral("saveMetadata/authorName"), QStringLiteral("  Studio Nine "));
    EXPECT_EQ(stored_personal_save_metadata().author_name, QStringLiteral("Studio Nine"));
    set_stored_personal_save_metadata({QStringLiteral(" A "), QStringLiteral(" © 2024 A"), QString(), QString(), false,
                                       QStringLiteral(" x ")});
    // Read from the raw key on purpose: stored_personal_save_metadata trims too and would hide a
    // setter that stored " A " untrimmed.
    EXPECT_EQ(app_settings().value(QStringLiteral("saveMetadata/authorName")).toString(), QStringLiteral("A"));
    EXPECT_EQ(app_settings().value(QStringLiteral("saveMetadata/dataMining")).toString(), QStringLiteral("x"));
    EXPECT_FALSE(stored_personal_save_metadata().ask_before_adding);
    set_app_settings_root(QString());
}

TEST(PersonalSaveMetadata, LabelsAndFormatsThatCarryMetadata) {
    EXPECT_EQ(data_mining_label(QString()), QStringLiteral("Not set"));
    // A known URI is matched without regard to case or outer spaces. Text that matches no choice,
    // as in the next check, is shown as itself, only trimmed.
    EXPECT_EQ(data_mining_label(QStringLiteral("  HTTP://NS.USEPLUS.ORG/LDF/VOCAB/DMI-ALLOWED ")),
              QStringLiteral("Allowed"));
    EXPECT_EQ(data_mining_label(QStringLiteral(" DMI-ALLOWED ")), QStringLiteral("DMI-ALLOWED"));
    EXPECT_EQ(data_mining_choices().size(), 10);
    EXPECT_EQ(data_mining_choices().back().label, QStringLiteral("Prohibited, see the linked rights expression"));
    struct Case {
        const char* extension;
        bool carries;
    };
    // Extensions come without a dot and in either case, as "JPG" shows; an empty one counts as a
    // format that carries nothing.
    for (const Case& each : {Case{"JPG", true}, Case{"pdf", true}, Case{"psdt", true}, Case{"avif", true},
                             Case{"bmp", false}, Case{"exr", false}, Case{"", false}}) {
        EXPECT_EQ(save_format_carries_metadata(QString::fromLatin1(each.extension)), each.carries) << each.extension;
    }
}

TEST(PersonalSaveMetadata, CreatorsAndAddingReadWhatExiftoolWrote) {
    // Creator, rights, status and e-mail are already taken by someone else, while the web address
    // and the data-mining choice are absent. One call to add_personal_save_metadata therefore
    // meets both kinds of field.
    const DocumentFileInfo tagged = exiftool_file_info(
        "-XMP-dc:Creator='STUDIO NINE ' -XMP-dc:Rights='(c) Other' -XMP-xmpRights:Marked=False "
        "-XMP-iptcCore:CreatorWorkEmail=other@example.org");
    // The creator comes back exactly as stored, with its trailing space. Only the name comparison
    // below ignores case and outer spaces, and a blank name matches nobody.
    EXPECT_EQ(file_info_creators(tagged), QStringList{QStringLiteral("STUDIO NINE ")});
    EXPECT_TRUE(file_info_names_creator(tagged, QStringLiteral("studio nine")));
    EXPECT_FALSE(file_info_names_creator(tagged, QStringLiteral("   ")));

    PersonalSaveMetadata mine{QStringLiteral("Ada"), QStringLiteral("© 2024 Ada"), QStringLiteral("ada@example.org"),
                              QStringLiteral("https://example.org"), true, QString::fromLatin1(kAllowed)};
    EXPECT_TRUE(personal_data_mining_missing(tagged, mine));
    DocumentFileInfo info = tagged;
    EXPECT_TRUE(add_personal_save_metadata(info, mine));
    // Added beside the other creator; nothing the file held is replaced.
    EXPECT_EQ(file_info_creators(info), (QStringList{QStringLiteral("STUDIO NINE "), QStringLiteral("Ada")}));
    const metadata::FileInfoFields fields = metadata::read_fields(info);
    EXPECT_EQ(fields.copyright_notice, "(c) Other");
    EXPECT_EQ(fields.copyright_status, metadata::CopyrightStatus::public_domain);
    EXPECT_EQ(fields.data_mining, kAllowed);
    EXPECT_EQ(fields.contact_email, "other@example.org");
    EXPECT_EQ(fields.contact_url, "https://example.org");
    EXPECT_FALSE(personal_data_mining_missing(info, mine));
    // A second time nothing is missing and nothing changes.
    const DocumentFileInfo::Block written = info.xmp;
    EXPECT_FALSE(add_personal_save_metadata(info, mine));
    // The block is a shared pointer, so this compares identity and not just content: a call that
    // adds nothing must leave the very same block in place instead of writing an equal one.
    EXPECT_EQ(info.xmp, written);

    // An empty personal choice is never missing; a choice on a bare file is.
    EXPECT_FALSE(personal_data_mining_missing(DocumentFileInfo{}, PersonalSaveMetadata{}));
    EXPECT_TRUE(personal_data_mining_missing(DocumentFileInfo{}, mine));
    DocumentFileInfo bare;
    EXPECT_TRUE(add_personal_save_metadata(bare, mine));
    EXPECT_EQ(metadata::read_fields(bare).copyright_status, metadata::CopyrightStatus::copyrighted);
    EXPECT_EQ(bare.copyright_flag, std::optional<bool>(true));
}

// Answers the offer: the button and whether "Always add without asking" is ticked.
test::DialogAnswerer::Answer answer_offer(const QString& button, bool always, QString* text = nullptr,
                                          QString* informative = nullptr) {
    // Everything is captured by value because the answer runs later, inside the save, when this
    // function has long returned. The two output pointers are copied as pointers, so the strings
    // they name must outlive the save.
    return [=](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        if (text != nullptr) {
            *text = box.text();
        }
        if (informative != nullptr) {
            *informative = box.informativeText();
        }
        auto* check = box.findChild<QCheckBox*>(QStringLiteral("savePersonalMetadataAlwaysCheck"));
        // A failed ASSERT returns from this lambda only, before any button is clicked; the calling
        // test carries on.
        ASSERT_NE(check, nullptr);
        // The tick has to be set before the click, since the click ends the dialog.
        check->setChecked(always);
        // Buttons are found by their exact visible text, so a reworded label ends in the failure
        // below.
        for (QAbstractButton* each : box.buttons()) {
            if (each->text() == button) {
                each->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
    };
}

[[nodiscard]] test::WindowHarness::SettingsSeed personal_seed(const QString& name, const QString& data_mining) {
    return [=](QSettings& settings) {
        settings.setValue(QStringLiteral("saveMetadata/autoAdd"), QStringLiteral("personal"));
        settings.setValue(QStringLiteral("saveMetadata/authorName"), name);
        settings.setValue(QStringLiteral("saveMetadata/copyrightNotice"), QStringLiteral("© 2024 Ada"));
        settings.setValue(QStringLiteral("saveMetadata/dataMining"), data_mining);
    };
}

TEST(PersonalSaveMetadata, TheOfferAddsBesideOtherCreatorsAndExiftoolReadsTheSavedFile) {
    QTemporaryDir folder;
    test::WindowHarness harness(personal_seed(QStringLiteral("Ada"), QString::fromLatin1(kAllowed)));
    MainWindow& window = harness.window();
    Document document(8, 8, PixelFormat::rgba8());
    document.file_info() = exiftool_file_info("-XMP-dc:Creator='Studio Nine'");
    harness.add_document(std::move(document), QStringLiteral("doc"));

    QString text;
    QString informative;
    test::DialogAnswerer answerer;
    // The answer must be registered before the save starts, because the prompt opens during the
    // save call.
    answerer.expect(QStringLiteral("savePersonalMetadataPrompt"),
                    answer_offer(QStringLiteral("Add"), true, &text, &informative));
    const QString target = folder.filePath(QStringLiteral("doc.jpg"));
    ASSERT_TRUE(window.save_document_to_path(target, std::nullopt, {}));
    EXPECT_EQ(text, QStringLiteral("Add your name and copyright to this file?"));
    // The closing sentences depend on the file: they appear because it already names a creator
    // other than Ada. The offer for an untagged document, in the next test, ends after the values.
    EXPECT_EQ(informative, QStringLiteral("Name: Ada\nCopyright: © 2024 Ada\nData mining: Allowed\nThe file already "
                                          "names Studio Nine. Your name is added beside it; nothing is replaced."));
    // Ticking "always" together with Add is stored as the setting that turns asking off.
    EXPECT_EQ(harness.setting(QStringLiteral("saveMetadata/askBeforeAdding")).toBool(), false);

    // The saved JPEG is read by exiftool and not by the program's own reader, so a mistake shared
    // by writer and reader cannot pass unnoticed.
    const QJsonObject tags = metadata::test::exiftool_json(target.toStdString(), "-G1 -a -struct");
    EXPECT_EQ(tags.value("XMP-dc:Creator").toArray(), (QJsonArray{"Studio Nine", "Ada"})) << QJsonDocument(tags).toJson().toStdString();
    EXPECT_EQ(tags.value("XMP-dc:Rights").toString(), QStringLiteral("© 2024 Ada")) << QJsonDocument(tags).toJson().toStdString();
    EXPECT_EQ(tags.value("XMP-plus:DataMining").toString(), QString::fromLatin1(kAllowed)) << QJsonDocument(tags).toJson().toStdString();
}

TEST(PersonalSaveMetadata, SkipDeclinesForTheSessionAndQuietSavesAddNothingWhileAsking) {
    QTemporaryDir folder;
    test::WindowHarness harness(personal_seed(QString(), QString::fromLatin1(kAllowed)));
    MainWindow& window = harness.window();
    harness.add_blank_document(8, 8, QStringLiteral("doc"));

    // Scripts save without prompts: nothing is offered or added.
    test::DialogAnswerer answerer;
    ASSERT_TRUE(window.save_document_to_path(folder.filePath(QStringLiteral("quiet.psd")), std::nullopt,
                                             {false, true, false, {}}));
    EXPECT_TRUE(answerer.answered().empty());
    // Either outcome is fine here, no XMP block at all or one without a data-mining value. The
    // null test comes first so that fields are read only when a block exists.
    EXPECT_FALSE(window.document().file_info().xmp != nullptr &&
                 !metadata::read_fields(window.document().file_info()).data_mining.empty());

    QString text;
    QString informative;
    answerer.expect(QStringLiteral("savePersonalMetadataPrompt"),
                    answer_offer(QStringLiteral("Skip"), false, &text, &informative));
    // The quiet save before this did not use up the offer: the first save that may prompt still
    // asks.
    ASSERT_TRUE(window.save_document_to_path(folder.filePath(QStringLiteral("a.psd")), std::nullopt, {}));
    EXPECT_EQ(text, QStringLiteral("Add your data mining choice to this file?"));
    EXPECT_EQ(informative, QStringLiteral("Data mining: Allowed"));
    // No second answer is registered. Skip holds for this document, so saving it under another
    // name asks nothing and the count of answers stays at one.
    ASSERT_TRUE(window.save_document_to_path(folder.filePath(QStringLiteral("b.psd")), std::nullopt, {}));
    EXPECT_EQ(answerer.answered().size(), 1U);
    EXPECT_TRUE(metadata::read_fields(window.document().file_info()).data_mining.empty());

    // A newly opened document is offered it again; without asking it is added at once.
    harness.add_blank_document(8, 8, QStringLiteral("other"));
    {
        // The inner scope destroys the QSettings object, which writes out its pending change
        // before the save reads the preference.
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("saveMetadata/askBeforeAdding"), false);
    }
    // These are the options of the quiet save at the start, which added nothing. The only
    // differences are that asking is now off and the document is new, so the choice goes in
    // without a prompt.
    ASSERT_TRUE(window.save_document_to_path(folder.filePath(QStringLiteral("c.psd")), std::nullopt,
                                             {false, true, false, {}}));
    EXPECT_EQ(metadata::read_fields(window.document().file_info()).data_mining, kAllowed);
    EXPECT_EQ(answerer.answered().size(), 1U);
}

}  // namespace
}  // namespace velmor::ui
