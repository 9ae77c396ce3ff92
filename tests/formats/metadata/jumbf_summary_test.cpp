// C2PA manifest stores built from the JUMBF box layout (ISO/IEC 19566-5) with
// CBOR assertions (RFC 8949), and single CBOR items rendered as text.

#include "formats/metadata/jumbf_summary.h"
#include "formats/metadata/file_info_summaries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using Bytes = std::vector<std::uint8_t>;

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

Bytes be32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The size field counts its own 8-byte header, so an empty payload gives 8. The type must have
// exactly four characters, or the payload would start at the wrong offset.
Bytes box(const std::string& type, const Bytes& payload) {
    Bytes out = be32(static_cast<std::uint32_t>(payload.size() + 8));
    out.insert(out.end(), type.begin(), type.end());
    append(out, payload);
    return out;
}

// A description box: 16 content-type bytes, the toggles, the label and its NUL.
Bytes description(const std::string& label, std::uint8_t toggles = 0x03) {
    // The same filler stands in for the content type of each box built here, so the tests tell
    // boxes apart by label alone.
    Bytes payload(16, 0x11);
    payload.push_back(toggles);
    payload.insert(payload.end(), label.begin(), label.end());
    // An empty label adds no terminator either, leaving a payload of just 17 bytes.
    if (!label.empty()) {
        payload.push_back(0);
    }
    return box("jumd", payload);
}

// The description has to come first, because it carries the label under which the content after it
// is read.
Bytes superbox(const std::string& label, const Bytes& content) {
    Bytes payload = description(label);
    append(payload, content);
    return box("jumb", payload);
}

// CBOR: text strings, maps and arrays of small sizes.
Bytes text(const std::string& value) {
    Bytes out;
    // CBOR keeps a text length below 24 in the head byte itself: "actions" has 7 characters and
    // starts with 0x67. Longer strings use 0x78 and one length byte, so this helper is good for up
    // to 255 bytes.
    if (value.size() < 24) {
        out.push_back(static_cast<std::uint8_t>(0x60 + value.size()));
    } else {
        out.push_back(0x78);
        out.push_back(static_cast<std::uint8_t>(value.size()));
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes map(const std::vector<std::pair<std::string, Bytes>>& entries) {
    // The entry count is added to the head byte, which works for fewer than 24 entries. Entries
    // are written in the order given.
    Bytes out{static_cast<std::uint8_t>(0xA0 + entries.size())};
    for (const auto& [key, value] : entries) {
        append(out, text(key));
        append(out, value);
    }
    return out;
}

Bytes array(const std::vector<Bytes>& items) {
    // As with maps, the count must stay below 24; the test of the action limit writes its longer
    // head by hand.
    Bytes out{static_cast<std::uint8_t>(0x80 + items.size())};
    for (const Bytes& item : items) {
        append(out, item);
    }
    return out;
}

Bytes assertion(const std::string& label, const Bytes& cbor) {
    return superbox(label, box("cbor", cbor));
}

// Nests three levels: the store, one manifest and its four assertions. The cases are an action
// with source type and agent, a watermark action, a list item that is not a map, a binding with
// and one without an algorithm, and a claim.
Bytes store() {
    Bytes manifest;
    append(manifest, assertion("c2pa.actions.v2",
                               map({{"actions", array({map({{"action", text("c2pa.created")},
                                                            {"digitalSourceType",
                                                             text("http://cv.iptc.org/newscodes/digitalsourcetype/"
                                                                  "trainedAlgorithmicMedia")},
                                                            {"softwareAgent", map({{"name", text("Tool")}})}}),
                                                       map({{"action", text("c2pa.watermarked.bound")}}),
                                                       text("not a map")})}})));
    append(manifest, assertion("c2pa.soft-binding", map({{"alg", text("com.example.mark")}})));
    append(manifest, assertion("c2pa.soft-binding", map({{"other", text("x")}})));
    append(manifest, assertion("c2pa.claim.v2",
                               map({{"claim_generator_info",
                                     array({map({{"name", text("App")}, {"version", text("1.2")}})})}})));
    // The labels come out as the store, the manifest and four assertions, six in total. The
    // repeated c2pa.soft-binding label is counted twice.
    return superbox("c2pa", superbox("urn:uuid:1", manifest));
}

TEST(JumbfSummary, ManifestStoreOfActionsBindingsAndClaim) {
    const JumbfSummary s = summarize_jumbf(store());
    EXPECT_EQ(s.claim_generator, "App 1.2");
    // The list has three items, but the text item is skipped without ending the reading.
    ASSERT_EQ(s.actions.size(), 2U);
    // The line joins the action, the last path segment of its source type in parentheses and the
    // agent's name. The second action has neither, so it stays bare.
    EXPECT_EQ(s.actions[0], "c2pa.created (trainedAlgorithmicMedia) by Tool");
    EXPECT_EQ(s.actions[1], "c2pa.watermarked.bound");
    // The summary keeps the full address here, although the action line above shows only its end.
    EXPECT_EQ(s.digital_source_type,
              "http://cv.iptc.org/newscodes/digitalsourcetype/trainedAlgorithmicMedia");
    // A binding without "alg" still gets an entry, so its presence is not lost.
    EXPECT_EQ(s.soft_binding_algorithms, (std::vector<std::string>{"com.example.mark", "unnamed algorithm"}));
    EXPECT_EQ(s.watermark_actions, (std::vector<std::string>{"c2pa.watermarked.bound"}));
    EXPECT_EQ(s.labels.front(), "c2pa");
    EXPECT_EQ(s.labels.size(), 6U);
}

TEST(JumbfSummary, ClaimGeneratorForms) {
    // A single assertion without store or manifest around it is enough, since labels are matched
    // at whatever level they appear.
    EXPECT_EQ(summarize_jumbf(assertion("c2pa.claim", map({{"claim_generator", text("Maker/1")}}))).claim_generator,
              "Maker/1");
    // The info may be a map as well as an array of maps. Name and version are joined by a space
    // even when the name is absent, hence the leading space.
    EXPECT_EQ(summarize_jumbf(assertion("c2pa.claim", map({{"claim_generator_info",
                                                             map({{"version", text("2")}})}})))
                  .claim_generator,
              " 2");
    // "c2pa.action" is neither actions nor a claim.
    const JumbfSummary none = summarize_jumbf(
        assertion("c2pa.action", map({{"actions", array({map({{"action", text("c2pa.created")}})})}})));
    EXPECT_TRUE(none.actions.empty());
    EXPECT_EQ(none.labels, (std::vector<std::string>{"c2pa.action"}));
}

TEST(JumbfSummary, BoxSizesAndLimits) {
    EXPECT_TRUE(summarize_jumbf(Bytes{}).labels.empty());
    // Seven bytes are less than the 8-byte box header, so nothing is read.
    EXPECT_TRUE(summarize_jumbf(Bytes{0, 0, 0, 8, 'j', 'u', 'm'}).labels.empty());

    // Size 0 runs to the end of its level.
    Bytes zero = description("a");
    zero[0] = zero[1] = zero[2] = zero[3] = 0;
    EXPECT_EQ(summarize_jumbf(zero).labels, (std::vector<std::string>{"a"}));

    // Inside a superbox, a bad box ends that level only; the outer level goes on.
    for (const Bytes& bad : {Bytes{0, 0, 0, 1, 'j', 'u', 'm', 'd', 0, 0}, Bytes{0, 0, 0, 4, 'j', 'u', 'm', 'd'},
                             Bytes{0, 0, 0, 99, 'j', 'u', 'm', 'd'}}) {
        // Sizes 1, 4 and 99 are all refused here: 4 is less than the header itself, and 99 runs
        // past the end of the level.
        Bytes inner = description("in");
        append(inner, bad);
        // This box is valid but cannot be reached, because without a usable size before it the
        // reader does not know where it starts.
        append(inner, description("lost"));
        Bytes outer = box("jumb", inner);
        append(outer, description("after"));
        EXPECT_EQ(summarize_jumbf(outer).labels, (std::vector<std::string>{"in", "after"}));
    }

    Bytes nested = description("deepest");
    // With 17 superboxes around it the description is too deep. Cutting off the outermost 8-byte
    // header leaves 16 levels, and the label is found, which pins the limit from both sides.
    for (int level = 0; level < 17; ++level) {
        nested = box("jumb", nested);
    }
    EXPECT_TRUE(summarize_jumbf(nested).labels.empty());
    EXPECT_EQ(summarize_jumbf(Bytes(nested.begin() + 8, nested.end())).labels.size(), 1U);

    Bytes siblings;
    // The boxes are all valid and on one level, so it is their number that ends the reading after
    // 4095 labels.
    for (int k = 0; k < 5000; ++k) {
        append(siblings, description("x"));
    }
    EXPECT_EQ(summarize_jumbf(siblings).labels.size(), 4095U);

    // Toggle bit 0x02 says that a label is present. Without it the label bytes in the box are
    // ignored.
    EXPECT_TRUE(summarize_jumbf(description("x", 0x01)).labels.empty());
    Bytes empty_label(16, 0);
    // The reverse case: the bit is set but no bytes follow, and an empty label is recorded rather
    // than none.
    empty_label.push_back(0x02);
    EXPECT_EQ(summarize_jumbf(box("jumd", empty_label)).labels, (std::vector<std::string>{""}));

    std::vector<Bytes> actions;
    // 70 actions exceed both limits, 64 for the action list and 16 for the watermark list.
    for (int k = 0; k < 70; ++k) {
        actions.push_back(map({{"action", text("c2pa.watermarked")}}));
    }
    const JumbfSummary many = summarize_jumbf(assertion("c2pa.actions", map({{"actions", array({})}})));
    EXPECT_TRUE(many.actions.empty());
    // 0x98 announces an array whose count is in the next byte, needed because 70 does not fit in
    // the head byte.
    Bytes list{0x98, 70};
    for (const Bytes& a : actions) {
        append(list, a);
    }
    Bytes body = text("actions");
    // 0xA1 opens a map with one entry, so it goes in front of the key, and the list follows as the
    // value.
    body.insert(body.begin(), 0xA1);
    append(body, list);
    const JumbfSummary capped = summarize_jumbf(assertion("c2pa.actions", body));
    EXPECT_EQ(capped.actions.size(), 64U);
    EXPECT_EQ(capped.watermark_actions.size(), 16U);
}

TEST(CborToText, RendersItemsCompactly) {
    struct Case {
        Bytes bytes;
        std::size_t limit;
        const char* text;
    };
    // Some rows need arithmetic. A negative integer stores n for -1 - n, so 0x20 is -1 and eight
    // FF bytes give -2^64, beyond a signed 64-bit integer. The tag 0xC1 vanishes and leaves its
    // content. With limit 5 the opening quote and "abcd" are kept, and the dots come on top. Bytes
    // after the first item are ignored.
    const Case cases[] = {
        {{0xA2, 0x61, 0x61, 0x01, 0x61, 0x62, 0xF5}, 1000, "{\"a\": 1, \"b\": true}"},
        {{0xC1, 0x1A, 0, 0, 0, 0}, 1000, "0"},
        {{0x42, 0x00, 0x01}, 1000, "<2 bytes>"},
        {{0x20}, 1000, "-1"},
        {{0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1000, "-18446744073709551616"},
        {{0xFB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 1000, "1.500000"},
        {{0xF9, 0x3E, 0x00}, 1000, "1.500000"},
        {{0x83, 0x01, 0x02}, 1000, "[1, 2, ?]"},
        {{0x6A, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, 5, "\"abcd..."},
        {{0x7F, 0x61, 0x61, 0x61, 0x62, 0xFF}, 1000, "\"ab\""},
        {{0xF4, 0x01}, 1000, "false"},
        {{0xF6}, 1000, "null"},
        {{0xF7}, 1000, "undefined"},
        {{0xF8}, 1000, "undefined"},  // the missing byte fails the read, the value stays 0
        {{0x1C}, 1000, "?"},
        {{0x63, 'a'}, 1000, "\"\""},  // too short: the content stays empty
        {{}, 1000, "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cbor_to_text(c.bytes, c.limit), c.text);
    }
    // Each 0x81 opens an array of one element. At the 17th level the element is no longer decoded
    // and becomes "?", yet all the brackets are closed.
    Bytes deep(17, 0x81);
    deep.push_back(0x01);
    EXPECT_EQ(cbor_to_text(deep, 1000), std::string(17, '[') + "?" + std::string(17, ']'));
}

TEST(CborToText, ItemCountLimitPerReader) {
    // 0x4E30 is 20016, matching the number of zero bytes appended, so the data itself is complete.
    Bytes many{0x9A, 0x00, 0x00, 0x4E, 0x30};  // an array of 20016 zeros
    many.insert(many.end(), 20016, 0x00);
    // The text takes about 60000 characters, far below this limit, so the item count is what stops
    // the decoding.
    const std::string rendered = cbor_to_text(many, 1u << 20);
    // The array is item 1: elements 1 to 19999 decode, the next one fails and stays.
    EXPECT_EQ(rendered.substr(rendered.size() - 5), "0, ?]");
    EXPECT_EQ(std::count(rendered.begin(), rendered.end(), '0'), 19999);
}

TEST(AiGenerationSummary, ContentCredentialsFillTheSourceTypeAndGenerator) {
    DocumentFileInfo info;
    const Bytes manifest = store();
    // The observed block carries the manifest bytes themselves. The rest of the file info stays at
    // its defaults, so the generator and source type below can only come from reading this block.
    info.observed.push_back({"PNG caBX", "C2PA Content Credentials", "", manifest.size(), MetadataPrivacy::provenance,
                             false, std::make_shared<const Bytes>(manifest)});
    const AiGenerationSummary s = summarize_ai_generation(info);
    EXPECT_EQ(s.generator, "App 1.2");
    EXPECT_EQ(s.digital_source_type, "http://cv.iptc.org/newscodes/digitalsourcetype/trainedAlgorithmicMedia");
    EXPECT_TRUE(s.present());
}

}  // namespace
}  // namespace velmor::metadata
