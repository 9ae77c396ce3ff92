/*
 * Checks the thumbnail written to a PSD and the audio links read from its timeline. For
 * thumbnails, an image is flattened over white and reduced, and the encoded bytes then get a
 * header. For audio links, the helpers build an image resource section from the inside out: typed
 * values go into objects, objects into lists, and the result into a numbered resource. The reader
 * is expected to walk that nesting back down, and to return nothing when the section or descriptor
 * is broken.
 */
#include "formats/psd/thumbnail_resources.h"

#include "core/model/pixel_buffer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velmor::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, the byte order of PSD files, whatever the machine uses.
void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_u32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// Writes the bare characters with no length and no terminator, as signatures and type codes need.
// Strings with a count go through put_unicode.
void put_text(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// The size field gives the payload without padding. An odd payload gets one extra byte, so that
// the next resource starts at an even offset; without it a reader would look for the next
// signature one byte early.
Bytes image_resource(std::uint16_t id, const Bytes& payload) {
    Bytes out;
    put_text(out, "8BIM");
    put_u16(out, id);
    put_u16(out, 0);  // empty name, padded
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

// Descriptor pieces as a file stores them (ASCII text only).
void put_unicode(Bytes& out, const std::string& text) {
    // The count is in 16-bit units and includes the closing zero unit, so an empty string is
    // stored as a count of 1.
    put_u32(out, static_cast<std::uint32_t>(text.size() + 1));
    for (char c : text) {
        // Going through an unsigned byte stops a negative char from being widened with its sign.
        put_u16(out, static_cast<std::uint8_t>(c));
    }
    put_u16(out, 0);
}

// A length of 0 announces a four-character code, which is why short keys such as "Nm  " and "Lnk "
// are padded with spaces. Other lengths are written out.
void put_id(Bytes& out, const std::string& id) {
    if (id.size() == 4) {
        put_u32(out, 0);
    } else {
        put_u32(out, static_cast<std::uint32_t>(id.size()));
    }
    put_text(out, id);
}

// The value must already start with its type code, as the functions ending in _value produce it.
// object_body copies it in unchanged.
struct Item {
    std::string key;
    Bytes typed_value;  // type code and payload
};

// Has no type code in front, which is the form needed for the outermost descriptor. object_value
// adds "Objc" to nest the same bytes as an item.
Bytes object_body(const std::string& class_id, const std::vector<Item>& items) {
    Bytes out;
    put_unicode(out, "");
    put_id(out, class_id);
    put_u32(out, static_cast<std::uint32_t>(items.size()));
    for (const Item& item : items) {
        put_id(out, item.key);
        out.insert(out.end(), item.typed_value.begin(), item.typed_value.end());
    }
    return out;
}

Bytes text_value(const std::string& text) {
    Bytes out;
    put_text(out, "TEXT");
    put_unicode(out, text);
    return out;
}

Bytes object_value(const std::string& class_id, const std::vector<Item>& items) {
    Bytes out;
    put_text(out, "Objc");
    const Bytes body = object_body(class_id, items);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The count is followed directly by the elements. They have no keys, but each one brings its own
// type code.
Bytes list_value(const std::vector<Bytes>& elements) {
    Bytes out;
    put_text(out, "VlLs");
    put_u32(out, static_cast<std::uint32_t>(elements.size()));
    for (const Bytes& element : elements) {
        out.insert(out.end(), element.begin(), element.end());
    }
    return out;
}

// Wraps the link in a frame reader and that in a clip. An empty name leaves out the name item
// altogether, which gives a link without a name rather than one with an empty string.
Bytes clip(const std::string& link_class, const std::string& name, const std::string& full_path) {
    std::vector<Item> link_items;
    if (!name.empty()) {
        link_items.push_back({"Nm  ", text_value(name)});
    }
    link_items.push_back({"relPath", text_value("audio/" + name)});
    link_items.push_back({"fullPath", text_value(full_path)});
    const Bytes link = object_value(link_class, link_items);
    const Bytes reader = object_value("frameReader", {{"Lnk ", link}});
    return object_value("audioClip", {{"frameReader", reader}});
}

Bytes timeline_section(std::uint32_t version, const std::vector<Bytes>& clips) {
    const Bytes group = object_value("audioClipGroup", {{"audioClipList", list_value(clips)}});
    const Bytes groups = object_value("audioClipGroupList", {{"audioClipGroupList", list_value({group})}});
    Bytes payload;
    put_u32(payload, version);
    const Bytes body = object_body("null", {{"audioClipGroupList", groups}});
    payload.insert(payload.end(), body.begin(), body.end());
    // An unrelated resource comes first, so the timeline is found only if the reader steps over it
    // by its size.
    Bytes section = image_resource(1005, Bytes(16, 0));
    const Bytes timeline = image_resource(1075, payload);
    section.insert(section.end(), timeline.begin(), timeline.end());
    return section;
}

TEST(PsdThumbnailPixels, TargetSizes) {
    struct Case {
        int w, h, tw, th;
    };
    // The longer side is limited to 160 and the other follows in proportion: 1000 * 160 / 4000 =
    // 40. A side never falls below 1, so 1000 by 1 keeps one row although 0.16 would round to 0.
    // Images that already fit are not enlarged.
    const Case cases[] = {{4000, 1000, 160, 40}, {1000, 4000, 40, 160}, {100, 50, 100, 50},
                          {1000, 1, 160, 1},     {161, 161, 160, 160}, {160, 3, 160, 3}};
    for (const Case& c : cases) {
        const PixelBuffer thumb = thumbnail_pixels(PixelBuffer(c.w, c.h, PixelFormat::rgb8()), {}, 160);
        EXPECT_EQ(thumb.width(), c.tw) << c.w << "x" << c.h;
        EXPECT_EQ(thumb.height(), c.th) << c.w << "x" << c.h;
        EXPECT_EQ(thumb.format(), PixelFormat::rgb8());
    }
}

TEST(PsdThumbnailPixels, NonPositiveSizesGiveAnEmptyBuffer) {
    EXPECT_TRUE(thumbnail_pixels(PixelBuffer(10, 10, PixelFormat::rgb8()), {}, 0).empty());
    EXPECT_TRUE(thumbnail_pixels(PixelBuffer(10, 10, PixelFormat::rgb8()), {}, -5).empty());
    // An image without pixels also gives an empty buffer, and its format is RGB even though the
    // source has alpha.
    const PixelBuffer empty = thumbnail_pixels(PixelBuffer(0, 10, PixelFormat::rgba8()), {}, 160);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.format(), PixelFormat::rgb8());
}

TEST(PsdThumbnailPixels, CompositesOverWhiteAndAverages) {
    // The second pixel is never written and counts as transparent, so it must come out white and
    // not black.
    PixelBuffer image(2, 1, PixelFormat::rgba8());
    // An opaque red pixel and a transparent black one.
    const std::uint8_t px0[4] = {255, 0, 0, 255};
    std::copy(px0, px0 + 4, image.pixel(0, 0));
    {
        const PixelBuffer thumb = thumbnail_pixels(image, {}, 160);
        ASSERT_EQ(thumb.width(), 2);
        EXPECT_EQ(thumb.pixel(0, 0)[0], 255);
        EXPECT_EQ(thumb.pixel(0, 0)[1], 0);
        EXPECT_EQ(thumb.pixel(0, 0)[2], 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(thumb.pixel(1, 0)[c], 255);
        }
    }
    {
        // Both source pixels fall into one target pixel: (255, 128, 128).
        const PixelBuffer thumb = thumbnail_pixels(image, {}, 1);
        // Compositing comes before averaging: red (255, 0, 0) and white (255, 255, 255) give 255
        // and 127.5, rounded to 128. Averaging the raw colours would let the hidden black darken
        // the result.
        ASSERT_EQ(thumb.width(), 1);
        ASSERT_EQ(thumb.height(), 1);
        EXPECT_EQ(thumb.pixel(0, 0)[0], 255);
        EXPECT_EQ(thumb.pixel(0, 0)[1], 128);
        EXPECT_EQ(thumb.pixel(0, 0)[2], 128);
    }
}

TEST(PsdThumbnailPixels, CoverageScalesAlphaOnlyWhenItFits) {
    PixelBuffer image(2, 2, PixelFormat::rgb8());
    image.clear(0);  // opaque black
    // One coverage byte per pixel. Zero makes the opaque black fully transparent, so only the
    // white behind it remains.
    const Bytes zero(4, 0);
    const PixelBuffer covered = thumbnail_pixels(image, zero, 160);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(covered.pixel(x, y)[0], 255);  // white
        }
    }
    const Bytes wrong(3, 0);  // not one byte per pixel: ignored
    const PixelBuffer ignored = thumbnail_pixels(image, wrong, 160);
    EXPECT_EQ(ignored.pixel(0, 0)[0], 0);
    const Bytes half(4, 128);
    // alpha = (255 * 128 + 127) / 255 = 128; 0 * 128 + 127 * 255 over 255 gives 127.
    EXPECT_EQ(thumbnail_pixels(image, half, 160).pixel(1, 1)[2], 127);
}

TEST(PsdThumbnailPixels, DeepImagesAreRead) {
    // The source has 16 bits per channel and the thumbnail 8, so samples have to be reduced and
    // not copied byte by byte.
    PixelBuffer image(1, 1, PixelFormat::rgb16());
    image.clear(0xFF);
    const PixelBuffer thumb = thumbnail_pixels(image, {}, 160);
    EXPECT_EQ(thumb.pixel(0, 0)[1], 255);
}

TEST(PsdThumbnailResource, Header) {
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    const Bytes payload = thumbnail_resource(160, 40, jpeg);
    Bytes expected;
    put_u32(expected, 1);
    put_u32(expected, 160);
    put_u32(expected, 40);
    // A row takes 160 * 3 = 480 bytes, and 40 rows make 19200. These describe the unpacked image,
    // while the 4 that follows is the length of the JPEG data.
    put_u32(expected, 480);
    put_u32(expected, 19200);
    put_u32(expected, 4);
    put_u16(expected, 24);
    put_u16(expected, 1);
    expected.insert(expected.end(), jpeg.begin(), jpeg.end());
    EXPECT_EQ(payload, expected);
    // Rows of 24-bit pixels are padded to 4 bytes: 3 pixels take 12 bytes, 5 take 16.
    EXPECT_EQ(thumbnail_resource(5, 1, {})[15], 16);
}

TEST(PsdTimelineAudioLinks, WalksTheClipsInOrderWithoutRepeats) {
    // Of the five clips, the second repeats the first, the fourth has another link class and the
    // last has no name. That leaves two, in the order of the clips.
    const Bytes section = timeline_section(16, {clip("ExternalFileLink", "a.wav", "/x/a.wav"),
                                                clip("ExternalFileLink", "a.wav", "/x/a.wav"),
                                                clip("ExternalFileLink", "b.wav", "C:\\b.wav"),
                                                clip("OtherLink", "c.wav", "/c.wav"),
                                                clip("ExternalFileLink", "", "/nameless.wav")});
    const std::vector<TimelineAudioLink> links = timeline_audio_links(section);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].name, "a.wav");
    EXPECT_EQ(links[0].relative_path, "audio/a.wav");
    EXPECT_EQ(links[0].full_path, "/x/a.wav");
    // The clips carry no such item, so the field stays empty and the link is still accepted.
    EXPECT_EQ(links[0].original_path, "");
    EXPECT_EQ(links[1].name, "b.wav");
    EXPECT_EQ(links[1].full_path, "C:\\b.wav");
}

TEST(PsdTimelineAudioLinks, LinksDifferingInAnyPathAreKept) {
    const std::vector<TimelineAudioLink> links = timeline_audio_links(timeline_section(
        16, {clip("ExternalFileLink", "a.wav", "/x/a.wav"), clip("ExternalFileLink", "a.wav", "/y/a.wav")}));
    ASSERT_EQ(links.size(), 2u);
    // Name and relative path are equal here, so the order comes from the full paths, "/x" before
    // "/y".
    EXPECT_LT(links[0], links[1]);
}

TEST(PsdTimelineAudioLinks, BadTimelinesGiveNothing) {
    EXPECT_TRUE(timeline_audio_links({}).empty());
    // The clip itself is valid and only the version differs: 15 is refused where 16 is read.
    EXPECT_TRUE(timeline_audio_links(timeline_section(15, {clip("ExternalFileLink", "a.wav", "/a")})).empty());
    // A descriptor cut short.
    Bytes section = timeline_section(16, {clip("ExternalFileLink", "a.wav", "/a")});
    Bytes payload;
    put_u32(payload, 16);
    put_u32(payload, 1000);  // a class name of 1000 units that is not there
    const Bytes cut = image_resource(1075, payload);
    EXPECT_TRUE(timeline_audio_links(cut).empty());
    // A malformed section.
    section.resize(section.size() - 3);
    EXPECT_TRUE(timeline_audio_links(section).empty());
}

TEST(PsdTimelineAudioLinks, MistypedTopLevelItemGivesNothing) {
    Bytes payload;
    put_u32(payload, 16);
    // The descriptor is well formed and has the expected key, but a text value stands where an
    // object is needed. The type must therefore be checked before the value is used as an object.
    const Bytes body = object_body("null", {{"audioClipGroupList", text_value("nope")}});
    payload.insert(payload.end(), body.begin(), body.end());
    EXPECT_TRUE(timeline_audio_links(image_resource(1075, payload)).empty());
}

}  // namespace
}  // namespace velmor::psd
