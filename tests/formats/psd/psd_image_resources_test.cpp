/*
 * Checks how a PSD image resource section is parsed into a list, edited and written back. The
 * expected bytes come from a small encoder kept here, so the reader and writer are measured
 * against an independent layout and not just against each other. Reading tells an empty section,
 * which gives an empty list, from a malformed one, which gives no list or, for a cut-off name, an
 * exception. Lookup by id works on the raw section bytes and reports nothing in both failing
 * situations.
 */
#include "formats/psd/image_resources.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One record exactly as a file stores it.
Bytes record(const char* signature, std::uint16_t id, const std::string& name, const Bytes& payload,
             bool pad = true) {
    // Takes exactly four characters, so the signature passed in must have at least that many.
    Bytes out(signature, signature + 4);
    out.push_back(static_cast<std::uint8_t>(id >> 8));
    out.push_back(static_cast<std::uint8_t>(id));
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // The length byte and the name together take an even number of bytes. An empty name makes 1 +
    // 0 = 1 and gets a pad byte, while "Profile" makes 1 + 7 = 8 and gets none.
    if ((1 + name.size()) % 2 != 0) {
        out.push_back(0);
    }
    // The stored size is that of the payload alone, without the pad byte that may follow it.
    // Passing pad as false leaves that byte out to build a damaged section.
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(size >> shift));
    }
    out.insert(out.end(), payload.begin(), payload.end());
    if (pad && payload.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

std::vector<std::uint16_t> ids(const std::vector<ImageResource>& resources) {
    std::vector<std::uint16_t> out;
    for (const ImageResource& resource : resources) {
        out.push_back(resource.id);
    }
    return out;
}

TEST(PsdImageResources, EmptySection) {
    // The optional must hold a value here: an empty list means a valid section without records,
    // and an empty optional means a malformed one.
    const std::optional<std::vector<ImageResource>> resources = read_image_resources({});
    ASSERT_TRUE(resources);
    EXPECT_TRUE(resources->empty());
    EXPECT_TRUE(write_image_resources({}).empty());
}

TEST(PsdImageResources, ReadsAndWritesBackByteForByte) {
    const Bytes section = concat({
        record("8BIM", 1005, "", Bytes(16, 7)),
        record("8BIM", 1039, "Profile", {1, 2, 3}),  // named, odd payload
        record("8B64", 4000, "ab", {}),               // 8B64 and an empty payload
        record("8BIM", 1005, "x", {9}),               // a repeated id
    });
    const std::optional<std::vector<ImageResource>> resources = read_image_resources(section);
    ASSERT_TRUE(resources);
    // Both records with id 1005 survive in their places; the list is neither sorted nor merged,
    // which writing the same bytes back depends on.
    EXPECT_EQ(ids(*resources), (std::vector<std::uint16_t>{1005, 1039, 4000, 1005}));
    EXPECT_EQ((*resources)[1].name, "Profile");
    EXPECT_EQ((*resources)[1].payload, (Bytes{1, 2, 3}));
    EXPECT_EQ((*resources)[2].signature, (FourCharKey{'8', 'B', '6', '4'}));
    EXPECT_EQ(write_image_resources(*resources), section);

    // The first of the two 1005 records is returned, the sixteen sevens and not the later {9}. An
    // empty payload is still a find, unlike the absent id 1006.
    EXPECT_EQ(find_image_resource_payload(section, 1005), Bytes(16, 7));
    EXPECT_EQ(find_image_resource_payload(section, 4000), Bytes{});
    EXPECT_FALSE(find_image_resource_payload(section, 1006));
}

TEST(PsdImageResources, PadBytes) {
    // Size 0: no pad; size 1: one pad byte.
    EXPECT_EQ(record("8BIM", 1, "", {}).size(), 12u);
    EXPECT_EQ(record("8BIM", 1, "", {5}).size(), 14u);
    // The odd payload sits in the middle, so record 3 can be parsed only if the pad byte before it
    // is skipped.
    const Bytes two = concat({record("8BIM", 1, "", {}), record("8BIM", 2, "", {5}), record("8BIM", 3, "", {6, 7})});
    const auto resources = read_image_resources(two);
    ASSERT_TRUE(resources);
    EXPECT_EQ(ids(*resources), (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(write_image_resources(*resources), two);
}

TEST(PsdImageResources, MalformedSectionsFindNothing) {
    // A valid record leads each section, yet looking up its id 1039 must also fail: damage further
    // on invalidates the whole section.
    const Bytes good = record("8BIM", 1039, "", {1, 2});
    const Bytes cases[] = {
        // An odd payload that ends the section without its pad byte.
        concat({good, record("8BIM", 1005, "", {1, 2, 3}, false)}),
        // A bad signature.
        concat({good, record("MIB8", 1005, "", {1, 2})}),
        // Fewer than 12 bytes left for a record.
        concat({good, Bytes{'8', 'B', 'I', 'M', 0, 1}}),
        // A payload running past the end.
        [&] {
            Bytes b = concat({good, record("8BIM", 1005, "", {1, 2, 3, 4})});
            // Drops the last two payload bytes while the size field still says 4.
            b.resize(b.size() - 2);
            return b;
        }(),
    };
    for (const Bytes& section : cases) {
        EXPECT_FALSE(read_image_resources(section));
        EXPECT_FALSE(find_image_resource_payload(section, 1039));
    }
}

TEST(PsdImageResources, TruncatedNameThrowsButLookupFindsNothing) {
    // 12 bytes remain, but the name claims 200.
    Bytes section = {'8', 'B', 'I', 'M', 0x03, 0xEF, 200, 'a', 'b', 'c', 'd', 'e'};
    // The 12 bytes get past the minimum record size, but just 5 remain after the name's length
    // byte. Lookup turns this failure into "not found"; the id 1007 is the 0x03EF stored above.
    EXPECT_THROW((void)read_image_resources(section), std::runtime_error);
    EXPECT_FALSE(find_image_resource_payload(section, 1007));
}

TEST(PsdImageResources, UpsertKeepsTheFirstPlace) {
    std::vector<ImageResource> resources = *read_image_resources(concat({
        record("8BIM", 1039, "", {1}),
        record("8B64", 1005, "named", {2}),
        record("8BIM", 1028, "", {3}),
        record("8BIM", 1005, "", {4}),
    }));
    // The first 1005 record is replaced where it stands, losing its old name and signature, and
    // the later duplicate is removed. Four entries become three.
    upsert_image_resource(resources, 1005, {9, 9});
    EXPECT_EQ(ids(resources), (std::vector<std::uint16_t>{1039, 1005, 1028}));
    EXPECT_EQ(resources[1].payload, (Bytes{9, 9}));
    EXPECT_EQ(resources[1].signature, (FourCharKey{'8', 'B', 'I', 'M'}));
    EXPECT_TRUE(resources[1].name.empty());

    // New ids go to the end in the order they are added, so 1077 stays before 1006. Removing an id
    // that isn't there changes nothing.
    upsert_image_resource(resources, 1077, {1});
    upsert_image_resource(resources, 1006, {2});
    EXPECT_EQ(ids(resources), (std::vector<std::uint16_t>{1039, 1005, 1028, 1077, 1006}));
    remove_image_resource(resources, 2000);
    EXPECT_EQ(resources.size(), 5u);
    remove_image_resource(resources, 1039);
    EXPECT_EQ(ids(resources), (std::vector<std::uint16_t>{1005, 1028, 1077, 1006}));
    EXPECT_EQ(write_image_resources(resources),
              concat({record("8BIM", 1005, "", {9, 9}), record("8BIM", 1028, "", {3}), record("8BIM", 1077, "", {1}),
                      record("8BIM", 1006, "", {2})}));
}

TEST(PsdImageResources, LongNamesAreCut) {
    ImageResource resource;
    resource.id = 7;
    // A name's length is stored in one byte, so 255 characters are the most that can be kept of
    // these 300.
    resource.name = std::string(300, 'n');
    const Bytes written = write_image_resources(std::span<const ImageResource>(&resource, 1));
    const auto back = read_image_resources(written);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0].name, std::string(255, 'n'));
}

TEST(PsdImageResources, FixedPoint) {
    // The value is divided by 65536: 4718592 / 65536 = 72. Exact comparison works because dividing
    // by a power of two loses nothing in a double here.
    EXPECT_EQ(fixed_16_16_to_double(4718592), 72.0);
    EXPECT_EQ(fixed_16_16_to_double(1), 1.0 / 65536.0);
}

}  // namespace
}  // namespace velmor::psd
