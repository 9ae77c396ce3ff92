/*
 * Checks what happens to linked smart object sources when layers are copied from one document to
 * another. prepare_transferred_links edits the sources in place, fills a map from old to new uuids
 * and returns an empty string, or a message that stops the copy. remap_copied_links then applies
 * that map to the copied layers, so it has to run second. The cases use real files in two sibling
 * folders, because the outcome depends on which file a path reaches from the source's and from the
 * target's folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/model/smart_object_placement.h"
#include "support/linked_smart_objects.h"
#include "ui/smart_objects/transferred_links.h"

namespace velmor::ui {
namespace {

// A one-pixel layer tied to a source through its metadata entry, which is the uuid the remapping
// has to replace.
Layer smart_layer(std::uint64_t id, const std::string& uuid) {
    Layer layer(id, "Linked", PixelBuffer(1, 1, PixelFormat::rgba8()));
    layer.metadata()["velmor.smart_object"] = uuid;
    return layer;
}

// Makes folders a and b side by side under a temporary root, so the way from b to a file in a is
// "../a/".
struct TransferredLinks : ::testing::Test {
    QTemporaryDir root;
    QString a;
    QString b;
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        a = root.filePath("a");
        b = root.filePath("b");
        QDir().mkpath(a);
        QDir().mkpath(b);
    }
};

TEST_F(TransferredLinks, TheSameFolderKeepsTheSourceAndAnotherFolderRewritesItsRelativePath) {
    ASSERT_TRUE(test::write_one_byte_file(a + "/pic.png"));
    const SmartObjectSource original = test::linked_smart_object_source("u1", a + "/pic.png", a);
    // One pair of document paths with the relative path and modified flag expected afterwards; an
    // empty path is an unsaved document.
    struct Case {
        QString source_path;
        QString target_path;
        std::string relative;
        bool modified;
    };
    const Case cases[] = {
        {a + "/one.psd", a + "/two.psd", "pic.png", false},
        {QString(), QString(), "pic.png", false},  // two unsaved documents share a folder
        {a + "/one.psd", b + "/two.psd", "../a/pic.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target_path.toStdString());
        std::vector<SmartObjectSource> sources{original};
        // A source that is no external link travels along and must come back equal, even though
        // its relative path leads nowhere.
        SmartObjectSource embedded;
        embedded.uuid = "e1";
        embedded.relative_path = "nowhere.png";
        sources.push_back(embedded);
        SmartObjectStore target;
        SmartObjectLinkMap map;
        EXPECT_EQ(prepare_transferred_links(sources, c.source_path, c.target_path, target, map), QString());
        // No uuid changed, so there is nothing for the layers to follow.
        EXPECT_TRUE(map.empty());
        EXPECT_EQ(sources[0].uuid, "u1");
        EXPECT_EQ(sources[0].relative_path, c.relative);
        EXPECT_EQ(sources[0].modified, c.modified);
        EXPECT_EQ(sources[1], embedded);
    }
}

TEST_F(TransferredLinks, AUuidTheTargetUsesElsewhereIsReplacedAndTheLayersFollow) {
    ASSERT_TRUE(test::write_one_byte_file(a + "/pic.png"));
    ASSERT_TRUE(test::write_one_byte_file(b + "/other.png"));
    struct Case {
        bool target_links_the_file;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.target_links_the_file);
        SmartObjectStore target;
        // The target already uses "u1" for a different file, so the incoming source cannot keep
        // that uuid.
        target.add_external(test::linked_smart_object_source("u1", b + "/other.png", b));
        // In the second round the target also links the very same picture as "there"; the incoming
        // source must then take over that uuid instead of getting a new one.
        if (c.target_links_the_file) {
            target.add_external(test::linked_smart_object_source("there", a + "/pic.png", b));
        }
        std::vector<SmartObjectSource> sources{test::linked_smart_object_source("u1", a + "/pic.png", a)};
        SmartObjectLinkMap map;
        EXPECT_EQ(prepare_transferred_links(sources, a + "/one.psd", b + "/two.psd", target, map), QString());
        ASSERT_EQ(map.size(), 1U);
        const std::string fresh = sources[0].uuid;
        EXPECT_NE(fresh, "u1");
        if (c.target_links_the_file) {
            EXPECT_EQ(fresh, "there");
        }
        EXPECT_EQ(map.at("u1"), fresh);
        EXPECT_TRUE(sources[0].modified);

        // The copied layers sit inside a group, so the remapping has to descend into children.
        // "kept" is not in the map: that layer keeps its uuid and its block stays clean.
        Layer group(1, "Group", LayerKind::group);
        group.children().push_back(smart_layer(2, "u1"));
        group.children().push_back(smart_layer(3, "kept"));
        remap_copied_links(group, map);
        EXPECT_EQ(smart_object_source_uuid(group.children()[0]), fresh);
        EXPECT_TRUE(layer_smart_object_block_dirty(group.children()[0]));
        EXPECT_EQ(smart_object_source_uuid(group.children()[1]), "kept");
        EXPECT_FALSE(layer_smart_object_block_dirty(group.children()[1]));
    }
}

TEST_F(TransferredLinks, TheTargetsOwnSourceOfTheSameFileKeepsItsUuid) {
    ASSERT_TRUE(test::write_one_byte_file(a + "/pic.png"));
    SmartObjectStore target;
    // Both sources name a/pic.png, one seen from b and one from a. The same uuid for the same file
    // is no clash, although the relative paths differ.
    target.add_external(test::linked_smart_object_source("u1", a + "/pic.png", b));
    std::vector<SmartObjectSource> sources{test::linked_smart_object_source("u1", a + "/pic.png", a)};
    SmartObjectLinkMap map;
    EXPECT_EQ(prepare_transferred_links(sources, a + "/one.psd", b + "/two.psd", target, map), QString());
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(sources[0].uuid, "u1");
}

TEST_F(TransferredLinks, ALinkThatReachesAnotherFileFromTheTargetStopsTheCopy) {
    // From an unsaved document the file is missing; its relative path
    // leads to another file of that name beside the target.
    ASSERT_TRUE(test::write_one_byte_file(b + "/pic.png"));
    // a/pic.png is never written in this test, so the one file the link can reach is the unrelated
    // one beside the target.
    std::vector<SmartObjectSource> sources{test::linked_smart_object_source("u1", a + "/pic.png", a)};
    SmartObjectStore target;
    SmartObjectLinkMap map;
    EXPECT_EQ(prepare_transferred_links(sources, QString(), b + "/two.psd", target, map),
              QStringLiteral("Linked file pic.png was not found"));
    EXPECT_TRUE(map.empty());
    // Missing from both folders is no failure.
    QFile::remove(b + "/pic.png");
    // A fresh source for each call, because the call may have edited the previous one.
    sources = {test::linked_smart_object_source("u1", a + "/pic.png", a)};
    EXPECT_EQ(prepare_transferred_links(sources, a + "/one.psd", b + "/two.psd", target, map), QString());
    EXPECT_EQ(sources[0].uuid, "u1");
    // A document's own paste changes nothing.
    sources = {test::linked_smart_object_source("u1", a + "/pic.png", a)};
    SmartObjectStore same;
    same.add_external(sources[0]);
    // Source and target are the same document and the store already holds the link, so not even
    // the modified flag may be set.
    EXPECT_EQ(prepare_transferred_links(sources, a + "/one.psd", a + "/one.psd", same, map), QString());
    EXPECT_FALSE(sources[0].modified);
}

}  // namespace
}  // namespace velmor::ui
