// Affinity image layers on the real window: the count through groups, the
// stored choice, the question answered each way with and without
// remembering it, and the conversion's effect on the document's sources.

#include "ui/window/open/af_image_layers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <memory>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// The tests build a small document in memory, hand it to the window's conversion methods and then
// count the smart object layers and sources that are left. Each layer made here gets an id from
// the document and a placement uuid of its own, while the source uuid is the caller's and may be
// shared between layers. The transform lists the four corners of the 4 by 4 square in turn: (0,0),
// (4,0), (4,4), (0,4). The layer is only returned, so the caller has to add it to the document or
// to a group.
[[nodiscard]] Layer placed_image(Document& document, const std::string& uuid) {
    Layer layer(document.allocate_layer_id(), "Image", PixelBuffer(4, 4, PixelFormat::rgba8()));
    SmartObjectPlacement placement;
    placement.source_uuid = uuid;
    placement.transform = {0, 0, 4, 0, 4, 4, 0, 4};
    placement.width = 4;
    placement.height = 4;
    set_layer_smart_object_metadata(layer, placement, generate_smart_object_uuid(), "SoLd", "", "");
    return layer;
}

// Three placed images, one of them inside a group, two placing the same source.
[[nodiscard]] Document affinity_document() {
    Document document(8, 8, PixelFormat::rgba8());
    // The order of adding fixes the indexes that the conversion test relies on: the painted layer
    // is 0, the single image is 1 and the group is 2.
    document.add_pixel_layer("Paint", PixelBuffer(8, 8, PixelFormat::rgba8()));
    document.add_layer(placed_image(document, "source-a"));
    Layer group(document.allocate_layer_id(), "Group", LayerKind::group);
    group.add_child(placed_image(document, "source-b"));
    group.add_child(placed_image(document, "source-a"));
    document.add_layer(std::move(group));
    // Both sources share one buffer of three bytes that is no real PNG, so the pixels checked
    // after a conversion cannot come from decoding it; they are those the layers already hold.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
    document.metadata().smart_object_store.add_embedded("source-a", "a.png", "png ", bytes);
    document.metadata().smart_object_store.add_embedded("source-b", "b.png", "png ", bytes);
    return document;
}

TEST(AffinityImageLayers, CountsPlacedImagesThroughGroups) {
    const Document document = affinity_document();
    // One image at the top level and two in the group make 3. The count is of layers, not of
    // sources, of which there are two.
    EXPECT_EQ(count_smart_object_layers(document.layers()), 3U);
    EXPECT_EQ(count_smart_object_layers({}), 0U);
    // The upper-case suffix shows that the comparison ignores case.
    for (const char* path : {"/x/a.af", "/x/a.AFPHOTO", "/x/a.afpub", "/x/a.afdesign"}) {
        EXPECT_TRUE(is_affinity_document_path(QString::fromLatin1(path))) << path;
    }
    EXPECT_FALSE(is_affinity_document_path(QStringLiteral("/x/a.psd")));
}

TEST(AffinityImageLayers, TheQuestionAnsweredEachWay) {
    // The button alone decides whether this document is converted; the check box alone decides
    // whether the answer is stored. The four rows cover each pairing of the two.
    const struct {
        const char* button;
        bool remember;
        bool converted;
        const char* stored;
    } cases[] = {
        {"afImageLayersKeepButton", false, false, "ask"},
        {"afImageLayersKeepButton", true, false, "smart"},
        {"afImageLayersConvertButton", false, true, "ask"},
        {"afImageLayersConvertButton", true, true, "pixel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + (c.remember ? " remembered" : ""));
        // A new harness for each case, since a choice remembered by the case before would answer
        // the question and fail the pending check below.
        WindowHarness harness;
        MainWindow& window = harness.window();
        Document document = affinity_document();
        EXPECT_TRUE(window.af_image_layers_question_pending(document));
        QString question;
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("afImageLayersMessageBox"), [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            question = box.text();
            // Whatever the case goes on to click, the default button must be the one that keeps
            // the layers, so that pressing Enter does not convert them.
            EXPECT_EQ(box.defaultButton()->objectName(), QStringLiteral("afImageLayersKeepButton"));
            // The check box is set first, because the click on the button ends the question.
            box.findChild<QCheckBox*>(QStringLiteral("afImageLayersRememberCheck"))->setChecked(c.remember);
            box.findChild<QAbstractButton*>(QString::fromLatin1(c.button))->click();
        });
        window.maybe_convert_af_image_layers(document);
        EXPECT_TRUE(answers.all_answered());
        EXPECT_EQ(question, QStringLiteral("This document places 3 image file(s) as Affinity \"Image\" layers."));
        EXPECT_EQ(count_smart_object_layers(document.layers()), c.converted ? 0U : 3U);
        // The fallback given to value() is also "ask", so this row holds both when the key is
        // absent and when it was written as "ask".
        EXPECT_EQ(app_settings().value(QStringLiteral("imports/afImageLayers"), QStringLiteral("ask")).toString(),
                  QString::fromLatin1(c.stored));
        // Asked with a fresh document, because the first may have been converted and would then
        // have nothing left to ask about.
        EXPECT_EQ(window.af_image_layers_question_pending(affinity_document()), !c.remember);
    }
}

TEST(AffinityImageLayers, StoredChoicesAnswerWithoutAQuestion) {
    // A stored value that is neither "smart" nor "pixel" counts as no choice, so the question
    // comes up; here it is answered with the keep button.
    const struct {
        const char* stored;
        bool asks;
        bool converted;
    } cases[] = {
        {"smart", false, false},
        {"pixel", false, true},
        {"something else", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The setting is put in place through the harness's setup callback, so it is there before
        // the window is used.
        WindowHarness harness([&](QSettings& settings) {
            settings.setValue(QStringLiteral("imports/afImageLayers"), QString::fromLatin1(c.stored));
        });
        MainWindow& window = harness.window();
        Document document = affinity_document();
        EXPECT_EQ(window.af_image_layers_question_pending(document), c.asks);
        bool asked = false;
        test::DialogAnswerer answers;
        // The answer is registered in every case and raises a flag when used. all_answered() is
        // not checked, because for "smart" and "pixel" the question must not appear.
        answers.expect(QStringLiteral("afImageLayersMessageBox"), [&](QWidget& widget) {
            asked = true;
            widget.findChild<QAbstractButton*>(QStringLiteral("afImageLayersKeepButton"))->click();
        });
        window.maybe_convert_af_image_layers(document);
        EXPECT_EQ(asked, c.asks);
        EXPECT_EQ(count_smart_object_layers(document.layers()), c.converted ? 0U : 3U);
    }
}

TEST(AffinityImageLayers, ConversionKeepsPixelsAndGroupsAndDropsTheSources) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = affinity_document();
    auto preserved = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{9});
    SmartObjectLinkBlock other;
    other.tag = "lnkD";
    other.bytes = preserved;
    // This block has bytes of its own and no sources, so it can be told apart from the block that
    // conversion empties.
    document.metadata().smart_object_store.blocks.push_back(other);
    // Called directly, so no question and no stored choice come into it.
    window.convert_af_image_layers(document);
    // The count and the kind of the third layer show that the group was neither flattened nor
    // removed; its two images remain as its children.
    ASSERT_EQ(document.layers().size(), 3U);
    EXPECT_EQ(document.layers()[2].kind(), LayerKind::group);
    EXPECT_EQ(document.layers()[2].children().size(), 2U);
    EXPECT_EQ(document.layers()[1].pixels().width(), 4);
    EXPECT_FALSE(layer_is_smart_object(document.layers()[1]));
    const SmartObjectStore& store = document.metadata().smart_object_store;
    EXPECT_EQ(store.find("source-a"), nullptr);
    EXPECT_EQ(store.find("source-b"), nullptr);
    ASSERT_EQ(store.blocks.size(), 1U) << "the emptied block goes, the one with data of its own stays";
    EXPECT_EQ(store.blocks.front().tag, "lnkD");

    // Nothing placed: nothing asked, nothing changed.
    Document plain(8, 8, PixelFormat::rgba8());
    plain.add_pixel_layer("Paint", PixelBuffer(8, 8, PixelFormat::rgba8()));
    EXPECT_FALSE(window.af_image_layers_question_pending(plain));
    // No answer is scripted here, since a document without placed images must pass straight
    // through with its one layer.
    window.maybe_convert_af_image_layers(plain);
    EXPECT_EQ(plain.layers().size(), 1U);
}

}  // namespace
}  // namespace velmor::ui
