/*
 * Tests how the image resource section is put together on save from records kept from the opened
 * file and from the document's current state. Most tests set up a document, often with preserved
 * records, build the section and compare the ids in order, since the order is part of the
 * contract. Preserved records keep their place, with their content brought up to date where the
 * document owns the value, and new ones follow. The mode, the profile, the thumbnail and the
 * layered flag passed to the builder decide what is replaced, added or dropped.
 */
#include "formats/psd/document_image_resources.h"

#include "core/model/document.h"
#include "formats/psd/image_resources.h"
#include "formats/psd/psd_write_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace velmor::psd {
namespace {

using testing::resource_ids;
using Ids = std::vector<std::uint16_t>;

ImageResource record(std::uint16_t id, std::vector<std::uint8_t> payload, std::string name = {}) {
    ImageResource r;
    r.id = id;
    r.name = std::move(name);
    r.payload = std::move(payload);
    return r;
}

// Stores the records in serialised form, as if they had come from an opened file. It replaces the
// whole section, so a second call does not add to the first.
void preserve(Document& document, const std::vector<ImageResource>& records) {
    document.metadata().raw_image_resources = write_image_resources(records);
}

std::vector<ImageResource> parse(const std::vector<std::uint8_t>& section) {
    std::optional<std::vector<ImageResource>> parsed = read_image_resources(section);
    EXPECT_TRUE(parsed);
    // EXPECT_TRUE does not end the test, so the fallback avoids reading an empty optional after a
    // failed parse.
    return parsed ? *parsed : std::vector<ImageResource>{};
}

// Returns the first record with the id, or null. The pointer refers into the vector, so the vector
// must stay alive and unchanged while it is used.
const ImageResource* find(const std::vector<ImageResource>& records, std::uint16_t id) {
    for (const ImageResource& r : records) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

// A flat save in RGB mode, which is 3, with no profile override and no thumbnail.
std::vector<std::uint8_t> flat(const Document& document, std::span<const CompositeChannelInfo> channels = {}) {
    return image_resources_for_document(document, channels, 3, nullptr, nullptr, false);
}

TEST(PsdDocumentImageResources, NewDocumentGetsOnlyWhatItsStateCallsFor) {
    Document document(8, 8, PixelFormat::rgb8());
    EXPECT_EQ(resource_ids(flat(document)), (Ids{1005}));

    // Only the angle changes, so 1037 appears in the list below without its companion 1049.
    document.metadata().global_light.angle_degrees = 90;
    document.guides().push_back(DocumentGuide{GuideOrientation::horizontal, 64});
    document.color_state().icc_profile = {1, 2, 3, 4};
    const std::vector<ImageResource> records = parse(flat(document));
    ASSERT_EQ(resource_ids(write_image_resources(records)), (Ids{1037, 1005, 1032, 1039}));
    // The angle is a 32-bit big-endian number: 90 is stored as 0, 0, 0, 90.
    EXPECT_EQ(records[0].payload, (std::vector<std::uint8_t>{0, 0, 0, 90}));
    EXPECT_EQ(records[3].payload, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // A layered save with link groups of one member writes no link resources.
    document.add_pixel_layer("a", PixelBuffer(8, 8, PixelFormat::rgb8()))->set_link_group(4);
    for (const std::uint16_t id : resource_ids(image_resources_for_document(document, {}, 3, nullptr, nullptr, true))) {
        EXPECT_TRUE(id != 1026 && id != 1072 && id != 1036 && id != 4214 && id != 4215) << id;
    }
}

TEST(PsdDocumentImageResources, PreservedResourcesRoundTripByteForByte) {
    Document document(8, 8, PixelFormat::rgb8());
    // Two payloads have odd lengths, 3 and 5 bytes, so the padding between records is tested as
    // well.
    const std::vector<ImageResource> kept{
        record(1050, {9, 8, 7}, "slices"),
        record(1005, std::vector<std::uint8_t>(16, 0)),
        record(4000, {1, 2, 3, 4, 5}),
    };
    preserve(document, kept);
    // The resolution belongs to the document, so record 1005 is updated in place while its two
    // neighbours stay untouched.
    document.print_settings().horizontal_resolution = 72.0;
    const std::vector<ImageResource> written = parse(flat(document));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], kept[0]);
    EXPECT_EQ(written[2], kept[2]);
    EXPECT_EQ(written[1].id, 1005);
    // The first two bytes hold the whole part of the resolution, high byte first: 72 is 0, 72.
    EXPECT_EQ(written[1].payload[0], 0);
    EXPECT_EQ(written[1].payload[1], 72);

    // Written again from the new bytes, nothing changes.
    Document again(8, 8, PixelFormat::rgb8());
    // The print settings must be copied too, or record 1005 would be rewritten from the defaults
    // and the bytes would differ.
    again.print_settings() = document.print_settings();
    again.metadata().raw_image_resources = flat(document);
    EXPECT_EQ(flat(again), again.metadata().raw_image_resources);
}

TEST(PsdDocumentImageResources, CmykProfileIsReplacedOnAnRgbSave) {
    Document document(8, 8, PixelFormat::rgb8());
    preserve(document, {record(1039, {0xC, 0xC}), record(1050, {1})});
    // Marks the preserved profile as belonging to a CMYK file. On an RGB save it no longer
    // describes the pixels, so it is dropped.
    document.metadata().text_entries["psd.color_mode"] = "CMYK";
    EXPECT_EQ(resource_ids(flat(document)), (Ids{1050, 1005}));
    document.color_state().icc_profile = {7, 7};
    const std::vector<ImageResource> written = parse(flat(document));
    // The new profile is appended after 1005 and does not take the old one's place at the front.
    EXPECT_EQ(resource_ids(write_image_resources(written)), (Ids{1050, 1005, 1039}));
    EXPECT_EQ(written[2].payload, (std::vector<std::uint8_t>{7, 7}));

    // A mode other than RGB without a chosen profile keeps the preserved one.
    Document cmyk(8, 8, PixelFormat::rgb8());
    preserve(cmyk, {record(1039, {0xC})});
    EXPECT_EQ(resource_ids(image_resources_for_document(cmyk, {}, 4, nullptr, nullptr, false)), (Ids{1039, 1005}));
    // An empty profile differs from a null pointer: null keeps the preserved profile, while empty
    // means that none is written.
    const std::vector<std::uint8_t> none;
    EXPECT_EQ(resource_ids(image_resources_for_document(cmyk, {}, 4, &none, nullptr, false)), (Ids{1005}));
}

TEST(PsdDocumentImageResources, HalftoneAndTransferResourcesFollowTheMode) {
    Document document(8, 8, PixelFormat::rgb8());
    std::vector<ImageResource> kept;
    // All the ids are preserved, so what is missing from a result was removed because of the mode.
    for (const std::uint16_t id : {1012, 1013, 1014, 1015, 1016, 1017, 1018}) {
        kept.push_back(record(id, {static_cast<std::uint8_t>(id)}));
    }
    preserve(document, kept);
    struct Case {
        std::uint16_t mode;
        Ids expected;
    };
    // Modes 1 and 7 keep 1012 and 1015, mode 8 keeps 1014, 1017 and 1018, and modes 3 and 4 keep
    // 1013 and 1016. Record 1005 comes last each time because it is new.
    const Case cases[] = {
        {1, {1012, 1015, 1005}}, {7, {1012, 1015, 1005}}, {8, {1014, 1017, 1018, 1005}},
        {3, {1013, 1016, 1005}}, {4, {1013, 1016, 1005}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resource_ids(image_resources_for_document(document, {}, c.mode, nullptr, nullptr, false)), c.expected)
            << c.mode;
    }
}

TEST(PsdDocumentImageResources, UnparsableSectionIsDropped) {
    Document document(8, 8, PixelFormat::rgb8());
    preserve(document, {record(1050, {1, 2, 3, 4}), record(4000, std::vector<std::uint8_t>(20, 1))});
    std::vector<std::uint8_t>& raw = document.metadata().raw_image_resources;
    // The cuts fall in the second record's payload, in its header and in the first record's
    // header. Record 1050 is complete in the first two, yet it goes as well: the section is used
    // whole or not at all.
    for (const std::size_t cut : {raw.size() - 5, std::size_t{22}, std::size_t{8}}) {
        // Works on a copy, so that each cut starts from the full section.
        Document truncated = document;
        truncated.metadata().raw_image_resources.resize(cut);
        EXPECT_EQ(resource_ids(flat(truncated)), (Ids{1005})) << cut;
    }
}

TEST(PsdDocumentImageResources, ChannelResourcesWrittenOrRemoved) {
    Document document(8, 8, PixelFormat::rgb8());
    preserve(document, {record(1006, {1, 'x'}), record(1045, {}), record(1053, {}), record(1007, {}), record(1077, {}),
                        record(1050, {5})});
    // No channels are passed, so the preserved channel records describe nothing and are removed.
    // The unrelated 1050 stays.
    EXPECT_EQ(resource_ids(image_resources_for_document(document, {}, 3, nullptr, nullptr, true)), (Ids{1050, 1005}));

    CompositeChannelInfo alpha;
    alpha.name = "Alpha 1";
    const CompositeChannelInfo channels[] = {alpha};
    // Has no preserved records, so the five channel records can only come from the list passed in.
    Document fresh(8, 8, PixelFormat::rgb8());
    const std::vector<ImageResource> written = parse(flat(fresh, channels));
    EXPECT_EQ(resource_ids(write_image_resources(written)), (Ids{1005, 1006, 1045, 1053, 1007, 1077}));
    // A length byte comes before the name: "Alpha 1" has 7 characters.
    EXPECT_EQ(find(written, 1006)->payload, (std::vector<std::uint8_t>{7, 'A', 'l', 'p', 'h', 'a', ' ', '1'}));
}

TEST(PsdDocumentImageResources, OwnRecognisedTextRecordIsDroppedOnAFlatSave) {
    Document document(8, 8, PixelFormat::rgb8());
    const ImageResource foreign = record(4214, {'X', 'Y', 'Z', 'W', 0, 1, 0, 0});
    // Both records have the id 4214, so the payload must decide which one is dropped. Matching by
    // id alone would lose the other program's data.
    preserve(document, {foreign, record(4214, {'V', 'l', 'm', 'O', 0, 1, 0, 0, 0, 0, 0, 0})});
    const std::vector<ImageResource> written = parse(flat(document));
    ASSERT_EQ(resource_ids(write_image_resources(written)), (Ids{4214, 1005}));
    EXPECT_EQ(written[0], foreign);
}

TEST(PsdDocumentImageResources, ThumbnailReplacesOrKeepsTheCarriedOne) {
    Document document(8, 8, PixelFormat::rgb8());
    const auto block = [](std::vector<std::uint8_t> bytes) {
        return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    };
    // Both carried thumbnail ids are present. A new thumbnail is written as 1036, and 1033 has to
    // go with the old one, or the file would hold an outdated second picture.
    document.file_info().opaque_resources.emplace_back(1033, block({3, 3}));
    document.file_info().opaque_resources.emplace_back(1036, block({6, 6, 6}));

    const std::vector<std::uint8_t> fresh_thumbnail{1, 2, 3, 4};
    const std::vector<ImageResource> replaced =
        parse(image_resources_for_document(document, {}, 3, nullptr, &fresh_thumbnail, true));
    EXPECT_EQ(find(replaced, 1033), nullptr);
    ASSERT_NE(find(replaced, 1036), nullptr);
    EXPECT_EQ(find(replaced, 1036)->payload, fresh_thumbnail);

    // An encoder that returned nothing leaves the carried thumbnail, never a
    // thumbnail record without bytes.
    const std::vector<std::uint8_t> nothing;
    // The cast gives both list elements the same type, which the braced list needs. Unlike an
    // empty profile, an empty thumbnail is treated like null.
    for (const std::vector<std::uint8_t>* thumbnail :
         {&nothing, static_cast<const std::vector<std::uint8_t>*>(nullptr)}) {
        const std::vector<ImageResource> kept =
            parse(image_resources_for_document(document, {}, 3, nullptr, thumbnail, true));
        ASSERT_NE(find(kept, 1036), nullptr);
        EXPECT_EQ(find(kept, 1036)->payload, (std::vector<std::uint8_t>{6, 6, 6}));
        ASSERT_NE(find(kept, 1033), nullptr);
    }
}

TEST(PsdDocumentImageResources, GlobalLightRules) {
    Document document(8, 8, PixelFormat::rgb8());
    EXPECT_EQ(resource_ids(flat(document)), (Ids{1005}));
    // Angle and altitude are compared with their defaults separately, so changing the altitude
    // alone writes only 1049.
    document.metadata().global_light.altitude_degrees = 45;
    EXPECT_EQ(resource_ids(flat(document)), (Ids{1049, 1005}));

    // A preserved record is rewritten with the current value in its place.
    Document kept(8, 8, PixelFormat::rgb8());
    preserve(kept, {record(1050, {}), record(1037, {0, 0, 0, 1})});
    const std::vector<ImageResource> written = parse(flat(kept));
    ASSERT_EQ(resource_ids(write_image_resources(written)), (Ids{1050, 1037, 1005}));
    // The document's current angle wins over the preserved 1; here it is the default, 120. Record
    // 1050 keeps its place in front.
    EXPECT_EQ(written[1].payload, (std::vector<std::uint8_t>{0, 0, 0, 120}));

    // A style anywhere in the tree that uses the global light writes both.
    Document styled(8, 8, PixelFormat::rgb8());
    // The shadow sits on a layer inside a group, so looking only at the top-level layers would
    // miss it.
    Layer group(50, "g", LayerKind::group);
    Layer child(51, "c", PixelBuffer(8, 8, PixelFormat::rgb8()));
    LayerDropShadow shadow;
    shadow.use_global_light = true;
    shadow.enabled = true;
    child.layer_style().drop_shadows.push_back(shadow);
    group.add_child(child);
    styled.add_layer(group);
    // Angle and altitude still have their defaults, yet both are written because a style depends
    // on them.
    EXPECT_EQ(resource_ids(flat(styled)), (Ids{1037, 1049, 1005}));
}

TEST(PsdDocumentImageResources, LinkGroupsOnLayeredSavesOnly) {
    Document document(8, 8, PixelFormat::rgb8());
    // Three layers share group 7 and one is alone in group 9.
    for (const std::uint32_t link : {7u, 7u, 7u, 9u}) {
        document.add_pixel_layer("l", PixelBuffer(8, 8, PixelFormat::rgb8()))->set_link_group(link);
    }
    const std::vector<ImageResource> layered =
        parse(image_resources_for_document(document, {}, 3, nullptr, nullptr, true));
    ASSERT_NE(find(layered, 1026), nullptr);
    // Each layer gets a 16-bit value. Group 7 is renumbered to 1, and group 9 has a single member,
    // so it counts as unlinked and gets 0.
    EXPECT_EQ(find(layered, 1026)->payload, (std::vector<std::uint8_t>{0, 1, 0, 1, 0, 1, 0, 0}));
    // One byte for each layer, with 1 even for the unlinked one.
    EXPECT_EQ(find(layered, 1072)->payload, (std::vector<std::uint8_t>{1, 1, 1, 1}));

    preserve(document, {record(1026, {0, 1}), record(1072, {1})});
    // A flat file has no layers for these records to refer to, so even preserved ones are removed.
    EXPECT_EQ(resource_ids(flat(document)), (Ids{1005}));

    // Every value 0: a preserved record is rewritten, none is added.
    Document unlinked(8, 8, PixelFormat::rgb8());
    unlinked.add_pixel_layer("l", PixelBuffer(8, 8, PixelFormat::rgb8()));
    EXPECT_EQ(resource_ids(image_resources_for_document(unlinked, {}, 3, nullptr, nullptr, true)), (Ids{1005}));
    // The old value 5 no longer matches any link in the document, so it must come back as 0 below.
    preserve(unlinked, {record(1026, {0, 5})});
    const std::vector<ImageResource> rewritten =
        parse(image_resources_for_document(unlinked, {}, 3, nullptr, nullptr, true));
    // Record 1026 keeps its place, and 1072 is added behind 1005 although it was not preserved:
    // once one of the two is written, the other goes with it.
    EXPECT_EQ(resource_ids(write_image_resources(rewritten)), (Ids{1026, 1005, 1072}));
    EXPECT_EQ(rewritten[0].payload, (std::vector<std::uint8_t>{0, 0}));
}

}  // namespace
}  // namespace velmor::psd
