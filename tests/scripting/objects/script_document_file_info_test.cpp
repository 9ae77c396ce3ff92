// A document's File Info from scripts: every key read and written, every
// refusal before the undo step, stripping and location and edit-history
// removal.

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

#include "formats/metadata/file_info_fields.h"
#include "formats/metadata/tiff_stream.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui::test {
namespace {

using ScriptFileInfo = ScriptObjectsTest;

// A value that dataMining accepts. One test sets it with spaces around it, and another expects it
// as the example inside the refusal message.
constexpr const char* kAiTraining = "http://ns.useplus.org/ldf/vocab/DMI-PROHIBITED-AIMLTRAINING";

TEST_F(ScriptFileInfo, SetFieldsReadBackTrimmedAndReachTheXmp) {
    const std::int64_t id = add_document(Document(8, 8, PixelFormat::rgba8()));
    // The script sets the fields and returns doc.fileInfo in one run, so what is checked is what
    // the document stored, not an echo of the argument.
    const QJsonObject info =
        run(id, QStringLiteral(
                    "doc.setFileInfo({title: '  Harbor  ', keywords: ['boats', '', '  ', ' quay '],"
                    " authors: ['Ada Lovelace'], rating: 5, copyrightStatus: 'publicDomain',"
                    " dataMining: '  %1 ', intellectualGenre: ' Feature ',"
                    " contact: {email: ' ada@example.org ', city: 'Leeds'}, dateCreated: '2024-05-06'});"
                    "return doc.fileInfo;")
                    .arg(QLatin1String(kAiTraining)))
            .toObject();
    EXPECT_EQ(info.value("title").toString(), "Harbor");
    // Entries are trimmed first and then dropped if nothing is left, so four keywords become two,
    // in their original order.
    EXPECT_EQ(info.value("keywords").toArray(), (QJsonArray{"boats", "quay"}));
    EXPECT_EQ(info.value("authors").toArray(), (QJsonArray{"Ada Lovelace"}));
    EXPECT_EQ(info.value("rating").toInt(), 5);
    EXPECT_EQ(info.value("copyrightStatus").toString(), "publicDomain");
    EXPECT_EQ(info.value("dataMining").toString(), kAiTraining);
    EXPECT_EQ(info.value("intellectualGenre").toString(), "Feature");
    EXPECT_EQ(info.value("contact").toObject().value("email").toString(), "ada@example.org");
    EXPECT_EQ(info.value("contact").toObject().value("city").toString(), "Leeds");
    EXPECT_EQ(info.value("dateCreated").toString(), "2024-05-06");
    const QStringList keys = info.keys();
    // None of these were set, yet their keys must exist, so a script can read them without testing
    // for their presence. The first four can only be read: setFileInfo refuses them as unknown
    // options.
    for (const char* key : {"created", "modified", "creatorTool", "sourceFormat", "usageTerms", "scene", "subjectCode"}) {
        EXPECT_TRUE(keys.contains(key)) << key;
    }
    const QString xmp = text(id, "return doc.xmp;");
    EXPECT_TRUE(xmp.contains("Harbor")) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains("ada@example.org"));
    // Reads the fields through the metadata code instead of the script object, which shows that
    // the trimmed keywords and the status reached the document's own file info.
    const metadata::FileInfoFields fields = metadata::read_fields(document(id).file_info());
    EXPECT_EQ(fields.keywords, (std::vector<std::string>{"boats", "quay"}));
    EXPECT_EQ(fields.copyright_status, metadata::CopyrightStatus::public_domain);

    // The same values again make no undo step.
    const std::size_t steps = undo_steps(id);
    (void)run(id, "doc.setFileInfo({title: 'Harbor', rating: 5}); return 0;");
    // The call names only two keys and still counts as no change, so keys left out keep their
    // values and are not cleared.
    EXPECT_EQ(undo_steps(id), steps);
    (void)run(id, "doc.setFileInfo({rating: -1, dataMining: ''}); return 0;");
    // Two fields changed in one call make a single undo step.
    EXPECT_EQ(undo_steps(id), steps + 1);
    // -1 is the lowest rating accepted, and an empty string is the valid way to clear dataMining.
    EXPECT_EQ(run(id, "return [doc.fileInfo.rating, doc.fileInfo.dataMining];").toArray(), (QJsonArray{-1, ""}));
}

TEST_F(ScriptFileInfo, RefusalsNameTheKeyAndChangeNothing) {
    const std::int64_t id = add_document(Document(8, 8, PixelFormat::rgba8()));
    (void)run(id, "doc.setFileInfo({title: 'Kept'}); return 0;");
    // Taken after the title is set, so that this edit is part of the baseline.
    const std::size_t steps = undo_steps(id);
    // Holding the pointer lets the loop compare identity as well as content: a refused call must
    // leave the very same XMP buffer in place, not an equal one written again. The reference also
    // keeps the buffer alive, so its address cannot be reused.
    const std::shared_ptr<const std::vector<std::uint8_t>> xmp = document(id).file_info().xmp;
    struct Case {
        const char* fields;
        QString message;
    };
    // Both templates are filled per case, and the name put in is the full path of the key, as in
    // contact.fax.
    const QString must = QStringLiteral("error: setFileInfo: %1 must be %2.");
    const QString unknown = QStringLiteral("error: setFileInfo: unknown option %1.");
    const std::vector<Case> cases{
        {"5", "error: setFileInfo needs an object such as {title: \"Harbor\"}."},
        {"['title']", "error: setFileInfo needs an object such as {title: \"Harbor\"}."},
        {"{title: 7}", must.arg("title", "a string")},
        {"{keywords: 'boats'}", must.arg("keywords", "an array of strings")},
        {"{keywords: ['a', 3]}", must.arg("keywords", "an array of strings")},
        {"{rating: 6}", must.arg("rating", "a whole number from -1 to 5")},
        {"{rating: -2}", must.arg("rating", "a whole number from -1 to 5")},
        {"{rating: 2.5}", must.arg("rating", "a whole number from -1 to 5")},
        {"{rating: '3'}", must.arg("rating", "a whole number from -1 to 5")},
        {"{rating: NaN}", must.arg("rating", "a whole number from -1 to 5")},
        {"{contact: {fax: '1'}}", unknown.arg("contact.fax")},
        {"{contact: {phone: 1}}", must.arg("contact.phone", "a string")},
        {"{contact: 'ada'}", unknown.arg("contact")},
        {"{intellectualGenre: 4}", unknown.arg("intellectualGenre")},
        {"{copyrightStatus: 'Copyrighted'}",
         must.arg("copyrightStatus", "\"unknown\", \"copyrighted\" or \"publicDomain\"")},
        {"{dataMining: 'no training please'}",
         must.arg("dataMining", QStringLiteral("\"\" or a PLUS Data Mining URI such as \"%1\"").arg(kAiTraining))},
        {"{created: '2020'}", unknown.arg("created")},
        {"{modified: '2020'}", unknown.arg("modified")},
        {"{creatorTool: 'x'}", unknown.arg("creatorTool")},
        {"{sourceFormat: 'PNG'}", unknown.arg("sourceFormat")},
        {"{Title: 'x'}", unknown.arg("Title")},
        // Fails on its last key: the keys before it are not applied either.
        {"{title: 'Changed', headline: 'New', rating: 9}", must.arg("rating", "a whole number from -1 to 5")},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(text(id, QStringLiteral("doc.setFileInfo(%1); return 'set';").arg(QLatin1String(each.fields))),
                  each.message)
            << each.fields;
        // Checked after each case and against the first count, so a refusal that leaves a step
        // behind is reported with the fields that caused it.
        EXPECT_EQ(undo_steps(id), steps) << each.fields;
        EXPECT_EQ(document(id).file_info().xmp, xmp) << each.fields;
    }
    EXPECT_EQ(text(id, "return doc.fileInfo.title;"), "Kept");
    EXPECT_EQ(text(id, "return gone.fileInfo;"), "error: The document is no longer open.");
}

TEST_F(ScriptFileInfo, StripKeepsTheColourProfileUnlessTold) {
    const std::int64_t id = add_document(Document(8, 8, PixelFormat::rgba8()));
    // Three arbitrary bytes are enough, as the test only follows whether they are kept or removed.
    document(id).color_state().icc_profile = {1, 2, 3};
    (void)run(id, "doc.setFileInfo({title: 'T', authors: ['A']}); return 0;");
    // A number, a string in place of a boolean, an unknown key and an array. The string 'false'
    // matters most: taken as a truthy value, it would do the opposite of what it says.
    for (const char* options : {"5", "{keepColorProfile: 'false'}", "{keep: true}", "[]"}) {
        const QString got = text(id, QStringLiteral("doc.stripMetadata(%1); return 'ok';").arg(QLatin1String(options)));
        EXPECT_TRUE(got.startsWith("error: stripMetadata")) << options << " " << got.toStdString();
    }
    // The refused calls must not have stripped anything before they failed.
    EXPECT_TRUE(document(id).file_info().xmp != nullptr);

    (void)run(id, "doc.stripMetadata(); return 0;");
    EXPECT_EQ(document(id).file_info().xmp, nullptr);
    // The document also records that it was stripped, in addition to losing its XMP.
    EXPECT_TRUE(document(id).file_info().stripped);
    EXPECT_EQ(document(id).color_state().icc_profile, (std::vector<std::uint8_t>{1, 2, 3}));
    // Reading a field after the strip gives an empty string, not an error.
    EXPECT_EQ(text(id, "return doc.fileInfo.title;"), "");

    (void)run(id, "doc.stripMetadata({keepColorProfile: false}); return 0;");
    // The second call works on a document that is already stripped, so the profile goes even when
    // there is no other metadata left to remove.
    EXPECT_TRUE(document(id).color_state().icc_profile.empty());
    // Without an embedded profile the document reports sRGB as its colour profile.
    EXPECT_EQ(text(id, "return doc.colorProfile;"), "sRGB IEC61966-2.1");
}

TEST_F(ScriptFileInfo, LocationAndEditHistoryGoOnlyWhenThere) {
    Document image(8, 8, PixelFormat::rgba8());
    metadata::TiffStream stream;
    // One entry in each of two directories: the GPS one has to go, the other one has to survive.
    stream.set_ascii(metadata::IfdKind::ifd0, 271, "Camera Maker");
    stream.set_ascii(metadata::IfdKind::gps, 1, "N");
    const std::vector<std::uint8_t> exif = metadata::write_tiff(stream);
    image.file_info().exif = std::make_shared<const std::vector<std::uint8_t>>(exif);
    // One opaque resource gives removeEditHistory something to remove.
    image.file_info().opaque_resources.emplace_back(
        8000, std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1}));
    const std::int64_t id = add_document(std::move(image));
    const std::size_t steps = undo_steps(id);

    // Array elements are evaluated in order, so the first call removes the location and the second
    // finds none and answers false.
    EXPECT_EQ(run(id, "return [doc.removeLocation(), doc.removeLocation()];").toArray(), (QJsonArray{true, false}));
    // Parsing the stored bytes again shows that the EXIF block was rewritten without its GPS
    // directory and is still readable, not dropped as a whole.
    const std::optional<metadata::TiffStream> after = metadata::parse_tiff(*document(id).file_info().exif);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->find(metadata::IfdKind::gps), nullptr);
    EXPECT_NE(after->find(metadata::IfdKind::ifd0), nullptr);
    EXPECT_EQ(run(id, "return [doc.removeEditHistory(), doc.removeEditHistory()];").toArray(),
              (QJsonArray{true, false}));
    EXPECT_TRUE(document(id).file_info().opaque_resources.empty());
    // Four calls, but only the two that removed something made an undo step.
    EXPECT_EQ(undo_steps(id), steps + 2);

    // A document with neither kind of data: both calls answer false, and the history stays as it
    // was.
    const std::int64_t bare = add_document(Document(4, 4, PixelFormat::rgba8()), "bare");
    const std::size_t bare_steps = undo_steps(bare);
    EXPECT_EQ(run(bare, "return [doc.removeLocation(), doc.removeEditHistory()];").toArray(),
              (QJsonArray{false, false}));
    EXPECT_EQ(undo_steps(bare), bare_steps);
}

}  // namespace
}  // namespace velmor::ui::test
