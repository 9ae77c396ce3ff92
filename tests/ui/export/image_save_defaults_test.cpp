// The stored save defaults bound to a document and stored back, with the
// preferences in a private settings folder.

#include "ui/export/image_save_defaults.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "core/model/document_palette.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Gives each test an empty settings store in its own folder. The destructor's body runs before
// folder_ is destroyed, so the settings root no longer points at the folder when it is deleted.
class ImageSaveDefaults : public ::testing::Test {
protected:
    ImageSaveDefaults() {
        set_app_settings_root(folder_.path());
        app_settings().clear();
    }
    ~ImageSaveDefaults() override { set_app_settings_root(QString()); }

    static Document document(int width, int height) { return Document(width, height, PixelFormat::rgba8()); }

    QTemporaryDir folder_;
};

TEST_F(ImageSaveDefaults, LoopCountsInTheDocumentWinOnlyWhenTheFormatsCanHoldThem) {
    ImageSaveOptions stored;
    // A stored 7 differs from every expected value below, so a count taken from the store would
    // show.
    stored.webp_loop_count = 7;
    save_image_save_option_defaults(stored);
    // The whole text must be a number from 0 to 65535. Anything else gives 0: 70000 is not clamped
    // to 65535, and "3x" is not read as 3.
    const struct {
        const char* text;
        int expected;
    } cases[] = {{"3", 3}, {"0", 0}, {"65535", 65535}, {"70000", 0}, {"-1", 0}, {"abc", 0}, {"3x", 0}, {"", 0}};
    for (const auto& c : cases) {
        Document doc = document(8, 8);
        doc.metadata().text_entries["webp.loop_count"] = c.text;
        doc.metadata().text_entries["jxl.loop_count"] = c.text;
        doc.metadata().text_entries["apng.loop_count"] = c.text;
        const ImageSaveOptions options = image_save_defaults_for(&doc);
        // The stored WebP count has no preference key, so the record's 0 stands for it.
        EXPECT_EQ(options.webp_loop_count, c.expected) << c.text;
        EXPECT_EQ(options.jxl_loop_count, c.expected) << c.text;
        EXPECT_EQ(options.png_loop_count, c.expected) << c.text;
    }
}

TEST_F(ImageSaveDefaults, APaletteChoosesTheSmallestIndexedBmpThatHoldsIt) {
    ImageSaveOptions stored;
    // The stored choice is neither indexed nor exact, so both fields must visibly change when a
    // palette is present and come back for the plain document at the end.
    stored.bmp_encoding = bmp::BmpEncoding::rgb24;
    stored.bmp_palette_mode = bmp::BmpPaletteMode::quantize;
    save_image_save_option_defaults(stored);
    // The counts sit on both sides of each limit: up to 4 colours fit indexed2, up to 16 indexed4,
    // up to 256 indexed8. A single colour still takes the smallest form.
    const struct {
        std::size_t colors;
        bmp::BmpEncoding expected;
    } cases[] = {{1, bmp::BmpEncoding::indexed2},
                 {4, bmp::BmpEncoding::indexed2},
                 {5, bmp::BmpEncoding::indexed4},
                 {16, bmp::BmpEncoding::indexed4},
                 {17, bmp::BmpEncoding::indexed8},
                 {256, bmp::BmpEncoding::indexed8}};
    for (const auto& c : cases) {
        Document doc = document(8, 8);
        // All palette entries are equal here, so it is the number of entries that decides and not
        // the number of different colours.
        doc.palette_editing() = DocumentPaletteEditing{std::vector<RgbColor>(c.colors), {}, 128, 1};
        const ImageSaveOptions options = image_save_defaults_for(&doc);
        EXPECT_EQ(options.bmp_encoding, c.expected) << c.colors;
        EXPECT_EQ(options.bmp_palette_mode, bmp::BmpPaletteMode::exact) << c.colors;
    }
    Document plain = document(8, 8);
    EXPECT_EQ(image_save_defaults_for(&plain).bmp_encoding, bmp::BmpEncoding::rgb24);
    EXPECT_EQ(image_save_defaults_for(&plain).bmp_palette_mode, bmp::BmpPaletteMode::quantize);
}

TEST_F(ImageSaveDefaults, IconSizesFitTheCanvasAndIconLayersGiveSizesAndHotspot) {
    ImageSaveOptions stored;
    stored.ico_sizes = {16, 32, 48, 256};
    save_image_save_option_defaults(stored);
    // The longer side sets the limit: 32 is kept because it fits the width of 40, although it
    // exceeds the height of 20, while 48 is dropped.
    Document wide = document(40, 20);
    EXPECT_EQ(image_save_defaults_for(&wide).ico_sizes, (std::vector<int>{16, 32}));
    Document tiny = document(10, 10);
    // No stored size fits into 10 pixels, yet the list does not become empty; the smallest stays.
    EXPECT_EQ(image_save_defaults_for(&tiny).ico_sizes, (std::vector<int>{16}));
    // Without a document there is no canvas to fit, so the stored list comes back whole.
    EXPECT_EQ(image_save_defaults_for(nullptr).ico_sizes, (std::vector<int>{16, 32, 48, 256}));

    Document icons = document(32, 32);
    icons.add_layer(Layer(icons.allocate_layer_id(), "16x16", PixelBuffer(16, 16, PixelFormat::rgba8())));
    Layer large(icons.allocate_layer_id(), "32x32", PixelBuffer(32, 32, PixelFormat::rgba8()));
    // Both numbers lie outside the range of a hotspot and are clamped to 0 to 255, giving 255 and
    // 0.
    large.metadata()["velmor.cursor_hotspot"] = "300,-4";
    icons.add_layer(std::move(large));
    // The sizes now come from the two icon layers, so 48 and 256 from the default list do not
    // appear.
    const ImageSaveOptions options = image_save_defaults_for(&icons);
    EXPECT_EQ(options.ico_sizes, (std::vector<int>{16, 32}));
    EXPECT_TRUE(options.cur_hotspot_from_layers);
    EXPECT_EQ(options.cur_hotspot_x, 255);
    EXPECT_EQ(options.cur_hotspot_y, 0);
}

TEST_F(ImageSaveDefaults, TextureChoicesAndThePdfPageSourceFollowTheDocument) {
    ImageSaveOptions stored;
    stored.vntex_force_alpha = true;
    save_image_save_option_defaults(stored);
    Document doc = document(8, 8);
    // A reference into the document, so the changes made further down are seen by the second call.
    auto& entries = doc.metadata().text_entries;
    entries["velmor.vntex.encoding"] = "jpeg";
    entries["velmor.vntex.powerOfTwo"] = "pad";
    entries["velmor.vntex.compressed"] = "0";
    entries["velmor.vntex.forceAlpha"] = "0";
    ImageSaveOptions options = image_save_defaults_for(&doc);
    EXPECT_EQ(options.vntex_encoding, vntex::Encoding::jpeg);
    EXPECT_EQ(options.vntex_power_of_two, vntex::PowerOfTwo::pad);
    EXPECT_FALSE(options.vntex_compress);
    // The document's "0" turns compression off but does not turn off a force-alpha choice that is
    // on in the store.
    EXPECT_TRUE(options.vntex_force_alpha);
    EXPECT_EQ(options.pdf_pages, QStringLiteral("canvas"));
    EXPECT_FALSE(options.pdf_document_has_artboards);
    // The second round pairs a valid token with an unknown one. "none" is taken over, while
    // "bogus" falls back to rgba8 and does not keep the jpeg of the first round.
    entries["velmor.vntex.powerOfTwo"] = "none";
    entries["velmor.vntex.encoding"] = "bogus";
    options = image_save_defaults_for(&doc);
    EXPECT_EQ(options.vntex_power_of_two, vntex::PowerOfTwo::none);
    EXPECT_EQ(options.vntex_encoding, vntex::Encoding::rgba8);
}

TEST_F(ImageSaveDefaults, PersistingKeepsLoopCountsWithTheDocumentAndPalettesOutOfTheStore) {
    ImageSaveOptions stored;
    stored.bmp_encoding = bmp::BmpEncoding::rgb24;
    stored.jpeg_quality = 80;
    save_image_save_option_defaults(stored);

    Document doc = document(8, 8);
    // Four colours make the confirmed options start as an indexed BMP. That choice belongs to this
    // document only, so the store must still hold rgb24 after persisting.
    doc.palette_editing() = DocumentPaletteEditing{std::vector<RgbColor>(4), {}, 128, 1};
    ImageSaveOptions confirmed = image_save_defaults_for(&doc);
    // The animate flag decides whether a loop count is written to the document. WebP has it set
    // and PNG does not, so only the WebP entry appears.
    confirmed.webp_animate = true;
    confirmed.webp_loop_count = 2;
    confirmed.png_loop_count = 9;  // not animated: not kept
    confirmed.jpeg_quality = 61;
    persist_image_save_defaults_for(&doc, confirmed);
    EXPECT_EQ(doc.metadata().text_entries.at("webp.loop_count"), "2");
    EXPECT_EQ(doc.metadata().text_entries.count("apng.loop_count"), 0u);
    const ImageSaveOptions reloaded = load_image_save_option_defaults();
    // A choice that does not depend on the document does go to the store.
    EXPECT_EQ(reloaded.jpeg_quality, 61);
    EXPECT_EQ(reloaded.bmp_encoding, bmp::BmpEncoding::rgb24);
    // The next export of this document starts from its own loop count; another document does not.
    EXPECT_EQ(image_save_defaults_for(&doc).webp_loop_count, 2);
    Document other = document(8, 8);
    EXPECT_EQ(image_save_defaults_for(&other).webp_loop_count, 0);
}

}  // namespace
}  // namespace velmor::ui
