// A package's files become a theme with its assets: icon overrides, sounds,
// the backdrop and event actions, each rejected file with exactly one notice.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "support/qt_print.h"
#include "support/theme_package_fixture.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_package.h"

namespace velmor::ui {
namespace {

// An overridable built-in icon; the style sheets' own icons are not.
const QString kStem = QStringLiteral("chevron-right");

// Members in extra are inserted after the minimal theme is parsed, and insert replaces a key that
// is already there, so a test can override a default member as well as add a new one. With no
// extra the result is the minimal theme written out again.
[[nodiscard]] QByteArray theme_json(const QJsonObject& extra = {}) {
    QJsonObject root = QJsonDocument::fromJson(test::kMinimalThemeJson).object();
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        root.insert(it.key(), it.value());
    }
    return QJsonDocument(root).toJson();
}

class ThemePackageContents : public ::testing::Test {
protected:
    // Writes theme.json first and then the given files, whose keys are paths relative to the
    // package root, and loads the folder under the default limits. A second call in the same test
    // would add to the files already there, because the folder is not emptied between calls.
    ThemeLoadResult load(const QMap<QString, QByteArray>& files, const QJsonObject& extra = {}) {
        const QDir root(folder_.path());
        test::write_package_file(root, QStringLiteral("theme.json"), theme_json(extra));
        for (auto it = files.begin(); it != files.end(); ++it) {
            test::write_package_file(root, it.key(), it.value());
        }
        return load_theme_package_directory(folder_.path(), ThemePackageLimits{});
    }
    // Google Test builds a new fixture for each test, so tests do not see one another's files, and
    // the folder is deleted with the fixture.
    QTemporaryDir folder_;
};

// The icon test compares the loaded SVG with these bytes exactly, so a loader that reformatted or
// re-encoded the file would fail it.
const QByteArray kSvg = R"x(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)x";

TEST_F(ThemePackageContents, IconFilesFillOneEntryPerStemOrGiveOneNotice) {
    const ThemeLoadResult result = load({
        {QStringLiteral("icons/%1.svg").arg(kStem), kSvg},
        {QStringLiteral("icons/%1.png").arg(kStem), test::png_bytes(16, 16)},
        {QStringLiteral("icons/%1@2x.png").arg(kStem), test::png_bytes(32, 32)},
        {QStringLiteral("icons/checkmark.svg"), kSvg},
        {QStringLiteral("icons/Chevron-right.svg"), kSvg},
        {QStringLiteral("icons/%1@2x.svg").arg(kStem), kSvg},
        {QStringLiteral("icons/%1.jpg").arg(kStem), "x"},
        {QStringLiteral("icons/%1.bmp").arg(kStem), test::png_bytes(4, 4)},
        {QStringLiteral("icons/sub/%1.svg").arg(kStem), kSvg},
        {QStringLiteral("icons/big.png"), test::png_bytes(4, 4)},
    });
    // ASSERT stops the test here because the next line dereferences both the optional theme and
    // its assets pointer.
    ASSERT_TRUE(result.theme.has_value()) << result.error.toStdString();
    const ThemeAssets& assets = *result.theme->assets;
    // One entry means the SVG, the plain PNG and the @2x PNG were merged under their common stem
    // and that no refused file left an empty entry behind.
    ASSERT_EQ(assets.icons.size(), 1);
    const ThemeIcon icon = assets.icons.value(kStem);
    // An SVG is kept as its source bytes, while the PNG files arrive as decoded images of 16 and
    // 32 pixels a side.
    EXPECT_EQ(icon.svg, kSvg);
    EXPECT_EQ(icon.image.size(), QSize(16, 16));
    EXPECT_EQ(icon.image_2x.size(), QSize(32, 32));
    // The notices come in character-code order of the file names: the capital C sorts before every
    // lower-case letter, and "." sorts before "@", which puts the @2x file last. The .bmp file
    // holds PNG bytes and is reported as unreadable, so matching contents of another format do not
    // rescue it. An @2x name is accepted for the PNG but refused for the SVG.
    EXPECT_EQ(result.warnings,
              (QStringList{QStringLiteral("Icon \"Chevron-right.svg\" matches no built-in icon (ignored)."),
                           QStringLiteral("Icon \"big.png\" matches no built-in icon (ignored)."),
                           QStringLiteral("Icon \"checkmark.svg\" matches no built-in icon (ignored)."),
                           QStringLiteral("Icon \"chevron-right.bmp\" could not be read (ignored)."),
                           QStringLiteral("Icon \"chevron-right.jpg\" is not an SVG, PNG or BMP file (ignored)."),
                           QStringLiteral("Icon \"chevron-right@2x.svg\" is not an SVG, PNG or BMP file (ignored).")}));
    // A file below a subfolder of icons still travels with the package in files, although it
    // overrides nothing. The manifest itself is not listed there.
    EXPECT_TRUE(assets.files.contains(QStringLiteral("icons/sub/%1.svg").arg(kStem)));
    EXPECT_FALSE(assets.files.contains(QStringLiteral("theme.json")));
    // These two checks guard the test's own premise. Were chevron-right to leave the list, or
    // checkmark to join it, the expectations above would fail for a reason unrelated to loading.
    EXPECT_TRUE(overridable_icon_stems().contains(kStem));
    EXPECT_FALSE(overridable_icon_stems().contains(QStringLiteral("checkmark")));
}

// Both files carry a valid stem, so their contents or size alone decide. The SVG points at an
// image outside itself, and the PNG is 1025 pixels wide against a default icon side limit of 1024.
// Its height of 8 does not help, since one side over the limit is enough.
TEST_F(ThemePackageContents, UnsafeAndOverLargeIconsAreLeftOut) {
    const ThemeLoadResult result = load({
        {QStringLiteral("icons/%1.svg").arg(kStem), R"x(<svg xmlns="http://www.w3.org/2000/svg"><image href="/etc/x.png"/></svg>)x"},
        {QStringLiteral("icons/%1.png").arg(kStem), test::png_bytes(1025, 8)},
    });
    ASSERT_TRUE(result.theme.has_value());
    // With both sources refused the stem has no entry at all, so a lookup finds nothing instead of
    // an icon with empty parts.
    EXPECT_TRUE(result.theme->assets->icons.isEmpty());
    EXPECT_EQ(result.warnings,
              (QStringList{QStringLiteral("Icon \"chevron-right.png\" could not be read (ignored)."),
                           QStringLiteral("Icon \"chevron-right.svg\" refers to files or addresses outside itself (ignored).")}));
}

// Of six files two become sounds: save-done.wav and redo.WAV, whose upper-case extension is
// accepted. The event name itself is case-sensitive, so Undo.wav matches nothing. The text file
// and the wave in a subfolder are passed over without a notice. As with the icons, undo.wav and
// Undo.wav must be able to exist side by side.
TEST_F(ThemePackageContents, SoundsAreWellFormedWavesNamedAfterEvents) {
    const ThemeLoadResult result = load({
        {QStringLiteral("sounds/save-done.wav"), test::wav_bytes()},
        {QStringLiteral("sounds/undo.wav"), QByteArray("\x13\x37 random bytes, not a RIFF file")},
        {QStringLiteral("sounds/Undo.wav"), test::wav_bytes()},
        {QStringLiteral("sounds/redo.WAV"), test::wav_bytes()},
        {QStringLiteral("sounds/readme.txt"), "hello"},
        {QStringLiteral("sounds/deeper/error.wav"), test::wav_bytes()},
    });
    ASSERT_TRUE(result.theme.has_value());
    const ThemeAssets& assets = *result.theme->assets;
    EXPECT_EQ(assets.sounds.keys().size(), 2);
    // The stored value is the file's bytes unchanged, keyed by the file name without its
    // extension.
    EXPECT_EQ(assets.sounds.value(QStringLiteral("save-done")), test::wav_bytes());
    EXPECT_TRUE(assets.sounds.contains(QStringLiteral("redo")));
    // The two notices tell the causes apart: a well-formed wave under an unknown name, and a known
    // name over bytes that are not a wave.
    EXPECT_EQ(result.warnings, (QStringList{QStringLiteral("Sound \"Undo.wav\" names no sound event (ignored)."),
                                            QStringLiteral("Sound \"undo.wav\" is not a WAV file (ignored).")}));
}

// Sound and effect of an event are judged separately, so losing one does not cost the other. An
// event left with neither gets no entry.
TEST_F(ThemePackageContents, EventActionsKeepTheirSoundAndAcceptedEffect) {
    // Two members have the wrong JSON type: export-done is a string instead of an object, and the
    // effect of stroke-end is a number. Both are dropped without a notice. The others either load
    // or lead to a notice about the part that was refused.
    const QJsonObject events = QJsonDocument::fromJson(R"x({
        "save-done": {"sound": "sounds/chime.wav", "effect": "sparkles"},
        "undo": {"effect": {"name": "sprite", "image": "images/star.png", "count": 3}},
        "redo": {"effect": {"name": "sprite", "image": "images/missing.png"}},
        "error": {"sound": "sounds/chime.wav", "effect": "lasers"},
        "warning": {"effect": "lasers"},
        "idle": {"sound": "../outside.wav"},
        "document-new": {"sound": "images/star.png"},
        "no-such-event": {"effect": "confetti"},
        "export-done": "confetti",
        "stroke-end": {"effect": 5}
    })x").object();
    const ThemeLoadResult result = load(
        {{QStringLiteral("images/star.png"), test::png_bytes(8, 8)}, {QStringLiteral("sounds/chime.wav"), test::wav_bytes()}},
        {{QStringLiteral("events"), events}});
    ASSERT_TRUE(result.theme.has_value());
    const ThemeAssets& assets = *result.theme->assets;
    // The sound is resolved to the bytes of chime.wav at load time, so a player needs no further
    // lookup. The file can be used here even though its own name matches no event.
    EXPECT_EQ(assets.events.value(QStringLiteral("save-done")).sound, test::wav_bytes());
    // An effect given as a plain string is turned into a map holding just its name, the same shape
    // an effect written as an object has.
    EXPECT_EQ(assets.events.value(QStringLiteral("save-done")).effect,
              (QVariantMap{{QStringLiteral("name"), QStringLiteral("sparkles")}}));
    // An effect written as an object keeps its parameters, and the image stays a package path
    // instead of becoming a decoded picture.
    EXPECT_EQ(assets.events.value(QStringLiteral("undo")).effect,
              (QVariantMap{{QStringLiteral("name"), QStringLiteral("sprite")},
                           {QStringLiteral("image"), QStringLiteral("images/star.png")},
                           {QStringLiteral("count"), 3}}));
    // The missing sprite image voids the whole effect, and redo had no sound to fall back on, so
    // the event vanishes. The same happens to warning with its unknown effect.
    EXPECT_FALSE(assets.events.contains(QStringLiteral("redo")));
    EXPECT_FALSE(assets.events.contains(QStringLiteral("warning")));
    // The error event names the same unknown effect as warning but also a valid sound, so it
    // survives with an empty effect.
    EXPECT_TRUE(assets.events.value(QStringLiteral("error")).effect.isEmpty());
    EXPECT_FALSE(assets.events.value(QStringLiteral("error")).sound.isEmpty());
    EXPECT_FALSE(assets.events.contains(QStringLiteral("export-done")));
    EXPECT_FALSE(assets.events.contains(QStringLiteral("stroke-end")));
    // The notice from scanning the sounds folder comes first. The rest follow the event names in
    // alphabetical order, the order in which QJsonObject iterates, not the order written above:
    // document-new, error, idle, no-such-event, redo, warning. That is why the lasers notice
    // appears twice, once for error and once for warning.
    EXPECT_EQ(result.warnings,
              (QStringList{QStringLiteral("Sound \"chime.wav\" names no sound event (ignored)."),
                           QStringLiteral("Sound \"images/star.png\" is not a WAV file in the package (ignored)."),
                           QStringLiteral("Effect \"lasers\" is not a theme effect (ignored)."),
                           QStringLiteral("Sound \"../outside.wav\" is not a WAV file in the package (ignored)."),
                           QStringLiteral("Event \"no-such-event\" is not a theme event (ignored)."),
                           QStringLiteral("Sprite image \"images/missing.png\" is not in the package (ignored)."),
                           QStringLiteral("Effect \"lasers\" is not a theme effect (ignored).")}));
    // The manifest keeps the events member as the author wrote it, refused entries included, while
    // assets.events holds just what was accepted.
    EXPECT_EQ(assets.manifest.value(QStringLiteral("events")).toObject(), events);
}

// A null notice marks the case that must load. Empty bytes mean that the file is not written,
// which makes the path point at nothing.
TEST_F(ThemePackageContents, BackdropNoticesNameThePathAsWritten) {
    struct Case {
        const char* path;
        QByteArray bytes;
        const char* notice;
    };
    // The huge image is 8193 pixels wide, one over the default image side limit of 8192, so it
    // exists but counts as unreadable. The missing file and the path leading out of the package
    // share one wording, with the path repeated exactly as the manifest has it.
    const Case cases[] = {
        {"images/back.png", test::png_bytes(64, 32), nullptr},
        {"images/huge.png", test::png_bytes(8193, 1), "Backdrop image \"images/huge.png\" could not be read (ignored)."},
        {"images/gone.png", {}, "Backdrop image \"images/gone.png\" is not in the package (ignored)."},
        {"../back.png", {}, "Backdrop image \"../back.png\" is not in the package (ignored)."},
    };
    for (const Case& c : cases) {
        // A folder per case, in place of the fixture's shared one, keeps the image of an earlier
        // case from lying in the package of a later one.
        QTemporaryDir folder;
        const QDir root(folder.path());
        test::write_package_file(root, QStringLiteral("theme.json"),
                                 theme_json({{QStringLiteral("backdrop"),
                                              QJsonObject{{QStringLiteral("image"), QString::fromUtf8(c.path)}}}}));
        if (!c.bytes.isEmpty()) {
            test::write_package_file(root, QString::fromUtf8(c.path), c.bytes);
        }
        const ThemeLoadResult result = load_theme_package_directory(folder.path(), ThemePackageLimits{});
        ASSERT_TRUE(result.theme.has_value()) << c.path;
        if (c.notice == nullptr) {
            EXPECT_TRUE(result.warnings.isEmpty()) << c.path;
            EXPECT_EQ(result.theme->assets->backdrop.size(), QSize(64, 32));
        } else {
            EXPECT_EQ(result.warnings, QStringList{QString::fromUtf8(c.notice)}) << c.path;
            EXPECT_TRUE(result.theme->assets->backdrop.isNull()) << c.path;
        }
    }
}

// The checkmark icon would bring a notice in a theme that loads, as the icon test shows. Here the
// invalid base fails the load, and the caller gets the error alone.
TEST_F(ThemePackageContents, ARejectedThemeFileComesBackWithoutIconNotices) {
    const QDir root(folder_.path());
    test::write_package_file(root, QStringLiteral("theme.json"), R"x({"base":"sepia"})x");
    test::write_package_file(root, QStringLiteral("icons/checkmark.svg"), kSvg);
    const ThemeLoadResult result = load_theme_package_directory(folder_.path(), ThemePackageLimits{});
    EXPECT_FALSE(result.theme.has_value());
    EXPECT_EQ(result.error, QStringLiteral("Theme file is missing a valid \"base\" (must be \"dark\" or \"light\")."));
    EXPECT_TRUE(result.warnings.isEmpty());
}

// The last argument is the longest side the caller accepts. The 32 by 32 image decodes at 32,
// while at 16 the result is a null image and not a scaled-down one. A path outside the package and
// a file that is not in it also give a null image.
TEST_F(ThemePackageContents, PackageImagesDecodeOnDemandWithinTheCallersSide) {
    const ThemeLoadResult result = load({{QStringLiteral("images/a.png"), test::png_bytes(32, 32)},
                                         {QStringLiteral("scripts/main.js"), "// nothing"}});
    ASSERT_TRUE(result.theme.has_value());
    const ThemeAssets& assets = *result.theme->assets;
    // The script holds nothing but a comment, so it is the file's presence that counts.
    EXPECT_TRUE(assets.has_scripts());
    EXPECT_FALSE(theme_package_image(assets, QStringLiteral("images/a.png"), 32).isNull());
    EXPECT_TRUE(theme_package_image(assets, QStringLiteral("images/a.png"), 16).isNull());
    EXPECT_TRUE(theme_package_image(assets, QStringLiteral("../x.png"), 64).isNull());
    EXPECT_TRUE(theme_package_image(assets, QStringLiteral("images/b.png"), 64).isNull());
}

// The active assets are shared by the whole process. The built-in pixel is read before the package
// becomes active, which also means that an icon drawn earlier must not hide the override
// afterwards.
TEST_F(ThemePackageContents, TheActivePackagesIconsStandInForTheBuiltInOnes) {
    const QColor ink(10, 200, 90);
    const ThemeLoadResult result = load({{QStringLiteral("icons/%1.png").arg(kStem), test::png_bytes(16, 16, ink)}});
    ASSERT_TRUE(result.theme.has_value());
    const QColor builtin = themed_svg_icon(kStem).pixmap(16, 16).toImage().pixelColor(8, 8);
    set_active_theme_assets(result.theme->assets);
    EXPECT_EQ(themed_svg_icon(kStem).pixmap(16, 16).toImage().pixelColor(8, 8), ink);
    // Guards against a false pass: if the built-in icon had this colour at its centre, the check
    // above would hold without any override.
    EXPECT_NE(builtin, ink);
    // Puts the shared state back so that later tests in this process draw built-in icons. The
    // checks since activation are EXPECTs, which do not return early, so this line is reached even
    // when one fails.
    set_active_theme_assets({});
}

// Replacing the active record must not destroy it under a reader that took a shared copy.
TEST(ThemeAssetsHolder, AnOldRecordLivesWhileASharedCopyHoldsIt) {
    auto first = std::make_shared<ThemeAssets>();
    first->sounds.insert(QStringLiteral("undo"), "a");
    set_active_theme_assets(first);
    const std::shared_ptr<const ThemeAssets> kept = active_theme_assets_shared();
    // A weak pointer watches the record without keeping it alive, so it expires as soon as the
    // last owner lets go.
    std::weak_ptr<const ThemeAssets> watch = first;
    // Drops the test's own reference, and the next line makes the holder drop its one. From then
    // on kept is the sole owner, so the record surviving proves that the shared getter handed out
    // real ownership.
    first.reset();
    set_active_theme_assets(std::make_shared<ThemeAssets>());
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(kept->sounds.value(QStringLiteral("undo")), QByteArray("a"));
    EXPECT_NE(active_theme_assets(), kept.get());
    // An empty pointer clears the holder, and both getters then report null instead of an empty
    // record.
    set_active_theme_assets({});
    EXPECT_EQ(active_theme_assets(), nullptr);
    EXPECT_EQ(active_theme_assets_shared(), nullptr);
}

}  // namespace
}  // namespace velmor::ui
