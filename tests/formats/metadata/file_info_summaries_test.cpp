// The camera, edit history, AI generation and thumbnail summaries over files
// written by programs that share no code with us: ImageMagick makes the
// images, exiftool adds camera, GPS, history and thumbnail tags, Pillow
// writes PNG texts the way image generators do.

#include "formats/metadata/file_info_extraction.h"
#include "formats/metadata/file_info_summaries.h"
#include "formats/metadata/image_resource_block.h"

#include "external_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velmor::metadata {
namespace {

using test::Bytes;
using test::quoted;
using test::run;

// Builds real image files with command-line tools, extracts their metadata with
// extract_file_info_from_path and checks the summaries computed from it. Cases that the tools
// cannot easily produce are fed in as hand-written XMP packets or in-memory texts, which skip the
// extraction step. The tests that write files keep them in a ScratchFolder, and the order is to
// create the image, tag it, then extract. The assertion in must_run returns only from must_run
// itself, so after a failed tool the calling test carries on and its later checks may fail too.
void must_run(const std::string& command) {
    const test::Output output = run(command + " 2>&1");
    ASSERT_EQ(output.status, 0) << command << "\n" << output.text;
}

// The file extension selects the format that convert writes, so the same call makes JPEG, TIFF and
// PNG files.
void make_image(const std::filesystem::path& file, const std::string& size = "64x48") {
    must_run("/usr/bin/convert -size " + size + " xc:red " + quoted(file));
}

// Edits the file in place without leaving a backup copy. The assignments go to the shell as they
// are, so callers must quote those that hold spaces, # or <.
void tag(const std::filesystem::path& file, const std::string& assignments) {
    must_run("exiftool -q -q -overwrite_original " + assignments + " " + quoted(file));
}

// Holds exactly the characters of the text, with no terminator, as the bytes of a metadata block.
DocumentFileInfo::Block block(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The rdf:Description start tag is left open, so body must begin with any attributes, close the
// tag with '>' itself and only then add child elements.
std::string xmp_packet(const std::string& body) {
    return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
           "<rdf:Description rdf:about=''" +
           body + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A # after a tag name makes exiftool take the raw number instead of its readable text. The two
// XMP values at the end contradict the EXIF ones on purpose, to show which source is used.
constexpr const char* kCameraTags =
    "-Make=Canon '-Model=EOS R5' '-LensModel=RF24-70mm F2.8' -SerialNumber=0123456 -OwnerName=Alex "
    "-ExposureTime=1/250 -FNumber=2.8 -ISO=400 -FocalLength=50 '-EXIF:Flash#=25' "
    "'-DateTimeOriginal=2024:03:05 10:11:12' -OffsetTimeOriginal=+02:00 -Software=Editor "
    "-GPSLatitude=48.858333 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=W "
    "-GPSAltitude=120 '-GPSAltitudeRef#=1' '-GPSDateStamp=2024:03:05' '-GPSTimeStamp=08:11:12' "
    "-XMP-tiff:Make=Other -XMP-exif:GPSLatitude=10,0N";

// Both containers get the same tags and must give the same summary, so a difference points to the
// extraction of one format.
TEST(CameraSummary, ExiftoolCameraTagsInJpegAndTiffFiles) {
    test::ScratchFolder folder;
    for (const char* name : {"camera.jpg", "camera.tif"}) {
        const std::filesystem::path file = folder / name;
        make_image(file);
        tag(file, kCameraTags);
        const CameraSummary c = summarize_camera(extract_file_info_from_path(file));
        EXPECT_EQ(c.make, "Canon") << name;  // EXIF wins over the XMP tiff:Make
        EXPECT_EQ(c.model, "EOS R5");
        EXPECT_EQ(c.lens, "RF24-70mm F2.8");
        EXPECT_EQ(c.body_serial_number, "0123456");
        EXPECT_EQ(c.owner_name, "Alex");
        EXPECT_EQ(c.exposure_time, "1/250 s");
        EXPECT_EQ(c.f_number, "f/2.8");
        EXPECT_EQ(c.iso, "400");
        EXPECT_EQ(c.focal_length, "50 mm");
        // Raw value 25 is 1 + 24: bit 0 says the flash fired, and bits 3 and 4 together mean
        // automatic mode.
        EXPECT_EQ(c.flash, "Fired, auto");
        EXPECT_EQ(c.date_taken, "2024-03-05 10:11:12");
        EXPECT_EQ(c.time_zone_offset, "+02:00");
        EXPECT_EQ(c.software, "Editor");
        // Stops the test here if a coordinate is missing, since the lines below dereference the
        // optionals.
        ASSERT_TRUE(c.latitude && c.longitude && c.altitude) << name;
        EXPECT_NEAR(*c.latitude, 48.858333, 1e-5);  // the EXIF position; the XMP one is not read
        // The tag holds the positive 2.2945; the sign comes from the W reference.
        EXPECT_NEAR(*c.longitude, -2.2945, 1e-5);
        // Altitude reference 1 means below sea level, so 120 turns negative.
        EXPECT_DOUBLE_EQ(*c.altitude, -120.0);
        // Joined from separate date and time tags; the seconds are shown with two decimals.
        EXPECT_EQ(c.gps_time, "2024-03-05 08:11:12.00 UTC");
        EXPECT_FALSE(c.has_maker_note);
    }
}

TEST(CameraSummary, XmpOnlyPngFillsTheXmpFields) {
    test::ScratchFolder folder;
    const std::filesystem::path file = folder / "xmp.png";
    make_image(file);
    tag(file,
        "-XMP-tiff:Make=Fujifilm -XMP-tiff:Model=X-T5 -XMP-exifEX:LensModel=XF35 -XMP-aux:SerialNumber=S1 "
        "-XMP-exif:ExposureTime=1/200 -XMP-exif:FNumber=2.8 -XMP-exif:FocalLength=50 -XMP-exif:ISO=160 "
        "'-XMP-exif:DateTimeOriginal=2024:03:05 10:11:12' -XMP-xmp:CreatorTool=Converter "
        "-XMP-exif:GPSLatitude=48.858333 -XMP-exif:GPSLongitude=-33.867778 "
        "-XMP-exif:GPSAltitude=120 '-XMP-exif:GPSAltitudeRef#=1'");
    const DocumentFileInfo info = extract_file_info_from_path(file);
    ASSERT_NE(info.xmp, nullptr);
    // Without an EXIF block, the values below can only have come from the XMP packet.
    ASSERT_EQ(info.exif, nullptr);
    const CameraSummary c = summarize_camera(info);
    EXPECT_EQ(c.make, "Fujifilm");
    EXPECT_EQ(c.model, "X-T5");
    EXPECT_EQ(c.lens, "XF35");
    EXPECT_EQ(c.body_serial_number, "S1");
    EXPECT_EQ(c.exposure_time, "1/200 s");
    EXPECT_EQ(c.f_number, "f/2.8");
    EXPECT_EQ(c.focal_length, "50 mm");
    EXPECT_EQ(c.iso, "160");
    // Checks only that a date was found, not how it is written.
    EXPECT_FALSE(c.date_taken.empty());
    EXPECT_EQ(c.software, "Converter");
    ASSERT_TRUE(c.latitude && c.longitude && c.altitude);
    EXPECT_NEAR(*c.latitude, 48.858333, 1e-5);
    EXPECT_NEAR(*c.longitude, -33.867778, 1e-5);
    EXPECT_DOUBLE_EQ(*c.altitude, -120.0);
    // No flash or orientation was tagged, and such fields stay empty instead of getting a default
    // text.
    EXPECT_TRUE(c.flash.empty());
    EXPECT_TRUE(c.orientation.empty());
}

TEST(CameraSummary, XmpNumbersAndCoordinates) {
    struct Case {
        const char* exposure;
        const char* f_number;
        const char* latitude;
        const char* exposure_text;
        const char* f_text;
        std::optional<double> latitude_value;
    };
    // Coordinates are degrees and minutes, with optional seconds, then a letter: 48 + 51.5/60 =
    // 48.858333, and 33 + 52/60 + 4/3600 = 33.867778, negative for S. W also negates, even in a
    // latitude: 1,30W gives -1.5. Without a comma, as in 1N, there is no value. An empty text
    // gives none either, while one of three spaces gives 0.0. Fractions under a second are reduced
    // to a numerator of one, so 10/1280 becomes 1/128, but decimals stay decimals. A zero
    // denominator or a non-number yields an empty text.
    const Case cases[] = {
        {"1/200", "28/10", "48,51.5N", "1/200 s", "f/2.8", 48.858333333},
        {"0.3", "4/1", "33,52,4S", "0.3 s", "f/4", -33.867777777},
        {"10/1280", "x", "1N", "1/128 s", "", std::nullopt},
        {"1/0", "", "", "", "", std::nullopt},
        {"abc", "2", "   ", "", "f/2", 0.0},
        {"2", "1/0", "5W", "2 s", "", std::nullopt},
        {"0.25", "5.6", "1,30W", "0.25 s", "f/5.6", -1.5},
    };
    for (const Case& c : cases) {
        DocumentFileInfo info;
        // Each case is written as attributes of the description element; the final '>' closes the
        // start tag that xmp_packet leaves open.
        info.xmp = block(xmp_packet(std::string(" xmlns:exif='http://ns.adobe.com/exif/1.0/' exif:ExposureTime='") +
                                    c.exposure + "' exif:FNumber='" + c.f_number + "' exif:GPSLatitude='" +
                                    c.latitude + "' exif:GPSAltitude='500/10'>"));
        const CameraSummary summary = summarize_camera(info);
        EXPECT_EQ(summary.exposure_time, c.exposure_text) << c.exposure;
        EXPECT_EQ(summary.f_number, c.f_text) << c.f_number;
        // Both sides must agree on whether there is a value before either optional is
        // dereferenced.
        ASSERT_EQ(summary.latitude.has_value(), c.latitude_value.has_value()) << c.latitude;
        if (c.latitude_value) {
            EXPECT_NEAR(*summary.latitude, *c.latitude_value, 1e-6) << c.latitude;
        }
        EXPECT_EQ(summary.altitude, 50.0);  // GPSAltitudeRef absent: above sea level
    }
    // An info without any block must give an empty summary instead of failing.
    EXPECT_EQ(summarize_camera(DocumentFileInfo{}).make, "");
    EXPECT_FALSE(summarize_camera(DocumentFileInfo{}).latitude);
}

// The first half reads a history written by exiftool; the second uses a hand-written packet for
// shapes such as foreign namespaces and items without fields.
TEST(EditHistorySummary, ExiftoolHistoryAndHandWrittenPackets) {
    test::ScratchFolder folder;
    const std::filesystem::path file = folder / "history.jpg";
    make_image(file);
    // The += form appends a list item, so the two events keep the order in which they are given
    // here.
    tag(file,
        "-XMP-xmpMM:DocumentID=xmp.did:1 -XMP-xmpMM:InstanceID=xmp.iid:2 -XMP-xmpMM:OriginalDocumentID=xmp.did:0 "
        "-XMP-xmpMM:DerivedFromDocumentID=xmp.did:parent "
        "'-XMP-xmpMM:History+={Action=created,When=2024:03:05 10:11:12+02:00,SoftwareAgent=Editor}' "
        "'-XMP-xmpMM:History+={Action=saved,When=2024:03:06 10:11:12Z,Changed=/,InstanceID=xmp.iid:2}' "
        "-XMP-photoshop:DocumentAncestors=adobe:docid:photoshop:0123456789 "
        "-XMP-crs:Exposure2012=+0.5");
    const EditHistorySummary s = summarize_edit_history(extract_file_info_from_path(file));
    EXPECT_EQ(s.document_id, "xmp.did:1");
    EXPECT_EQ(s.instance_id, "xmp.iid:2");
    EXPECT_EQ(s.original_document_id, "xmp.did:0");
    EXPECT_EQ(s.derived_from, "xmp.did:parent");
    ASSERT_EQ(s.events.size(), 2U);
    EXPECT_EQ(s.events[0].action, "created");
    EXPECT_EQ(s.events[0].software_agent, "Editor");
    // Given to exiftool with colons in the date, the time comes back in ISO form with its offset
    // intact.
    EXPECT_EQ(s.events[0].when, "2024-03-05T10:11:12+02:00");
    EXPECT_EQ(s.events[1].action, "saved");
    EXPECT_EQ(s.events[1].changed, "/");
    EXPECT_EQ(s.events[1].instance_id, "xmp.iid:2");
    EXPECT_EQ(s.ancestor_count, 1U);
    // Counts the text of the ancestor ids; with a single ancestor the total is just its length.
    EXPECT_EQ(s.ancestor_text_bytes, std::string("adobe:docid:photoshop:0123456789").size());
    // A camera raw property at the top level of the packet sets this flag; compare the nested one
    // at the end of this test.
    EXPECT_TRUE(s.has_camera_raw_settings);

    DocumentFileInfo info;
    // Event fields sit in an unrelated namespace, one history item is bare text, DerivedFrom is
    // text instead of a structure, and the camera raw property lies inside another structure.
    info.xmp = block(xmp_packet(
        " xmlns:xmpMM='http://ns.adobe.com/xap/1.0/mm/' xmlns:o='urn:other/'"
        " xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/' xmlns:crs='http://ns.adobe.com/camera-raw-settings/1.0/'"
        " xmpMM:DerivedFrom='plain text'><xmpMM:History><rdf:Seq>"
        "<rdf:li rdf:parseType='Resource'><o:action>edited</o:action><o:when>2024-03-05T10:11:12+0200</o:when></rdf:li>"
        "<rdf:li>plain</rdf:li>"
        "</rdf:Seq></xmpMM:History>"
        "<photoshop:TextLayers><rdf:Bag><rdf:li rdf:parseType='Resource'><photoshop:LayerName>Title</photoshop:LayerName>"
        "<photoshop:LayerText>Hello</photoshop:LayerText></rdf:li></rdf:Bag></photoshop:TextLayers>"
        "<o:Nested rdf:parseType='Resource'><crs:Exposure>1</crs:Exposure></o:Nested>"));
    const EditHistorySummary h = summarize_edit_history(info);
    ASSERT_EQ(h.events.size(), 2U);
    EXPECT_EQ(h.events[0].action, "edited");  // another prefix, the same local names
    // The offset is normalized: +0200 gains its colon.
    EXPECT_EQ(h.events[0].when, "2024-03-05T10:11:12+02:00");
    // The bare text item still counts as an event, with all the checked fields empty, so the
    // number of events matches the list.
    EXPECT_EQ(h.events[1].action, "");
    EXPECT_EQ(h.events[1].when, "");
    // Only a structure can name the parent document, so the plain text is not taken as its id.
    EXPECT_EQ(h.derived_from, "");
    ASSERT_EQ(h.text_layers.size(), 1U);
    EXPECT_EQ(h.text_layers[0], (std::pair<std::string, std::string>{"Title", "Hello"}));
    EXPECT_FALSE(h.has_camera_raw_settings);  // only nested

    const EditHistorySummary none = summarize_edit_history(DocumentFileInfo{});
    EXPECT_TRUE(none.events.empty() && none.text_layers.empty() && none.document_id.empty());
    EXPECT_EQ(none.ancestor_count, 0U);
}

// Pillow writes each (key, text) as a PNG tEXt chunk.
std::filesystem::path png_with_texts(const test::ScratchFolder& folder, const std::string& name,
                                     const std::vector<std::pair<std::string, std::string>>& texts) {
    const std::filesystem::path script = folder / (name + ".py");
    // Texts are pasted into triple-quoted Python literals without escaping. Line breaks and double
    // quotes pass through, but Python would interpret a backslash, and three single quotes would
    // end the literal early.
    std::string code =
        "import sys\nfrom PIL import Image, PngImagePlugin\ninfo = PngImagePlugin.PngInfo()\n";
    // The pairs are a vector, not a map, so the texts are added in the order given.
    for (const auto& [key, text] : texts) {
        code += "info.add_text(" + std::string("'''") + key + "''', '''" + text + "''')\n";
    }
    code += "Image.new('RGB', (8, 8), 'red').save(sys.argv[1], pnginfo=info)\n";
    test::write_bytes(script, code);
    const std::filesystem::path file = folder / (name + ".png");
    must_run("/usr/bin/python3 " + quoted(script) + " " + quoted(file));
    return file;
}

// Each scope imitates the PNG texts of one generator; the last has similar keys but must not be
// recognised.
TEST(AiGenerationSummary, GeneratorTextConventionsInPillowPngFiles) {
    test::ScratchFolder folder;
    {
        // One text is split in three: the part before "Negative prompt:" is the prompt, what
        // follows that label is the negative prompt, and the line starting with "Steps:" becomes
        // the settings.
        const AiGenerationSummary s = summarize_ai_generation(extract_file_info_from_path(png_with_texts(
            folder, "a1111",
            {{"parameters", "a castle on a hill\nNegative prompt: blurry\nSteps: 20, Sampler: Euler a, CFG scale: 7"}})));
        EXPECT_EQ(s.generator, "Automatic1111 / Forge");
        EXPECT_EQ(s.prompt, "a castle on a hill");
        EXPECT_EQ(s.negative_prompt, "blurry");
        EXPECT_EQ(s.settings, "Steps: 20, Sampler: Euler a, CFG scale: 7");
        EXPECT_EQ(s.sources.size(), 1U);
        EXPECT_TRUE(s.present());
    }
    {
        const AiGenerationSummary s = summarize_ai_generation(extract_file_info_from_path(png_with_texts(
            folder, "comfy", {{"workflow", "{\"nodes\": []}"}, {"prompt", "{\"3\": {\"inputs\": {}}}"}})));
        EXPECT_EQ(s.generator, "ComfyUI");
        EXPECT_EQ(s.workflow, "{\"nodes\": []}");
        // Here the text under the key prompt is a JSON node graph, not words, so it counts as a
        // source but does not fill the prompt.
        EXPECT_EQ(s.prompt, "");
        EXPECT_EQ(s.sources.size(), 2U);
    }
    {
        // The same key as in the first scope, but the text is JSON; that alone changes the
        // generator and how the prompts are found.
        const AiGenerationSummary s = summarize_ai_generation(extract_file_info_from_path(png_with_texts(
            folder, "fooocus", {{"parameters", "{\"prompt\": \"a cat\", \"negative_prompt\": \"dog\"}"}})));
        EXPECT_EQ(s.generator, "Fooocus");
        EXPECT_EQ(s.prompt, "a cat");
        EXPECT_EQ(s.negative_prompt, "dog");
        EXPECT_EQ(s.workflow, "{\"prompt\": \"a cat\", \"negative_prompt\": \"dog\"}");
    }
    {
        const AiGenerationSummary s = summarize_ai_generation(extract_file_info_from_path(png_with_texts(
            folder, "novelai",
            {{"Software", "NovelAI"}, {"Description", "a fox"}, {"Comment", "{\"steps\": 28, \"uc\": \"lowres\"}"}})));
        EXPECT_EQ(s.generator, "NovelAI");
        EXPECT_EQ(s.prompt, "a fox");
        // The negative prompt is taken from the uc field in the JSON of Comment, while the prompt
        // comes from Description.
        EXPECT_EQ(s.negative_prompt, "lowres");
        EXPECT_EQ(s.settings, "{\"steps\": 28, \"uc\": \"lowres\"}");
    }
    {
        const AiGenerationSummary s = summarize_ai_generation(extract_file_info_from_path(
            png_with_texts(folder, "plain", {{"Description", "a fox"}, {"Comment", "{\"uc\": \"x\"}"}})));
        EXPECT_FALSE(s.present());  // without NovelAI's Software text
        EXPECT_TRUE(s.sources.empty());
    }
}

// Builds the info directly, so the text parsing can be checked without running Pillow or the PNG
// extraction.
DocumentFileInfo with_texts(const std::vector<std::pair<std::string, std::string>>& texts) {
    DocumentFileInfo info;
    for (const auto& [key, text] : texts) {
        info.texts.push_back({FileInfoTextKind::png_plain_text, key, text, {}});
    }
    return info;
}

TEST(AiGenerationSummary, ParameterSplittingAndJsonFields) {
    // Without a settings line the whole text is the prompt, and trailing spaces and line breaks
    // are trimmed.
    const AiGenerationSummary plain = summarize_ai_generation(with_texts({{"parameters", "just a prompt \n\n"}}));
    EXPECT_EQ(plain.prompt, "just a prompt");
    EXPECT_EQ(plain.settings, "");
    // A text that begins with the settings line has no prompt, so the line must not be mistaken
    // for one.
    const AiGenerationSummary settings = summarize_ai_generation(with_texts({{"parameters", "Steps: 20, Sampler: x"}}));
    EXPECT_EQ(settings.prompt, "");
    EXPECT_EQ(settings.settings, "Steps: 20, Sampler: x");

    // Three texts compete. In the first, positive_prompt is preferred over prompt, and the prompts
    // found there are not overwritten by the later texts, though all three are listed as sources.
    const AiGenerationSummary invoke = summarize_ai_generation(with_texts(
        {{"invokeai_metadata", "{\"positive_prompt\": \"a\\u00e9b\", \"prompt\": \"no\", \"negative_prompt\": \"n\"}"},
         {"sd-metadata", "{\"prompt\": \"second\", \"negative_prompt\": \"m\"}"},
         {"Dream", "dream"}}));
    EXPECT_EQ(invoke.generator, "InvokeAI");
    // The JSON escape for U+00E9 becomes the two UTF-8 bytes C3 A9. The literal is split because a
    // hex escape would otherwise swallow the following b as another digit.
    EXPECT_EQ(invoke.prompt, "a\xC3\xA9" "b");
    EXPECT_EQ(invoke.negative_prompt, "n");
    EXPECT_EQ(invoke.workflow, "{\"prompt\": \"second\", \"negative_prompt\": \"m\"}");
    EXPECT_EQ(invoke.sources.size(), 3U);

    // A prompt that is a number and not a string is ignored.
    const AiGenerationSummary number = summarize_ai_generation(with_texts({{"invokeai_graph", "{\"prompt\": 5}"}}));
    EXPECT_EQ(number.prompt, "");
    EXPECT_EQ(number.workflow, "");
    const AiGenerationSummary escapes =
        summarize_ai_generation(with_texts({{"sd-metadata", "{\"prompt\": \"t\\tq\\\"\\\\\\r\\u0041b\\u41"}}));
    EXPECT_EQ(escapes.prompt, "t\tq\"\\rAb41");  // \r is the letter; the last \u is too close to the end
}

TEST(AiGenerationSummary, UserCommentOnlyWithoutATextPrompt) {
    test::ScratchFolder folder;
    const std::filesystem::path file = folder / "comment.jpg";
    make_image(file);
    // The line break in the comment is a real one inside shell quotes; it separates the prompt
    // from the settings line.
    tag(file, "'-UserComment=a dragon\nSteps: 30, Sampler: DPM++ 2M' "
              "-XMP-iptcExt:DigitalSourceType=http://cv.iptc.org/newscodes/digitalsourcetype/trainedAlgorithmicMedia");
    DocumentFileInfo info = extract_file_info_from_path(file);
    const AiGenerationSummary s = summarize_ai_generation(info);
    EXPECT_EQ(s.generator, "Automatic1111 / Forge");
    EXPECT_EQ(s.prompt, "a dragon");
    EXPECT_EQ(s.settings, "Steps: 30, Sampler: DPM++ 2M");
    ASSERT_EQ(s.sources.size(), 1U);
    EXPECT_EQ(s.sources[0].first, "UserComment");
    EXPECT_EQ(s.digital_source_type, "http://cv.iptc.org/newscodes/digitalsourcetype/trainedAlgorithmicMedia");

    // The same info now also has a generator text, which takes precedence over the user comment
    // still in its EXIF block.
    info.texts.push_back({FileInfoTextKind::png_plain_text, "Dream", "from a text", {}});
    EXPECT_EQ(summarize_ai_generation(info).prompt, "from a text");

    // "Steps:" alone is not enough to recognise generator settings, so this comment must leave
    // generator and prompt empty.
    tag(file, "'-UserComment=Steps: 30 but no sampler' -XMP-iptcExt:DigitalSourceType=compositeWithTrainedAlgorithmicMedia");
    const AiGenerationSummary composite = summarize_ai_generation(extract_file_info_from_path(file));
    EXPECT_EQ(composite.generator, "");
    EXPECT_EQ(composite.prompt, "");
    EXPECT_TRUE(composite.present());  // the digital source type alone
}

TEST(EmbeddedThumbnails, ExiftoolThumbnailsInJpegAndPsdFiles) {
    test::ScratchFolder folder;
    const std::filesystem::path thumb = folder / "thumb.jpg";
    make_image(thumb, "16x12");
    const std::filesystem::path file = folder / "camera.jpg";
    make_image(file);
    // With <= exiftool reads the tag value from the named file, so the embedded bytes can be
    // compared with that file later.
    tag(file, "'-ThumbnailImage<=" + thumb.string() + "'");
    const std::vector<EmbeddedThumbnail> exif = embedded_thumbnails(extract_file_info_from_path(file));
    ASSERT_EQ(exif.size(), 1U);
    EXPECT_EQ(exif[0].label, "EXIF IFD1");
    EXPECT_EQ(exif[0].bytes, test::read_bytes(thumb));

    // A PSD whose thumbnail resource exiftool wrote, kept as the PSD reader keeps it.
    const std::filesystem::path psd = folder / "thumb.psd";
    // Works on a copy, because tag rewrites the file in place and the fixture is shared.
    std::filesystem::copy_file("/work/shared/fixtures/psd/single-layer.psd", psd);
    tag(psd, "'-PhotoshopThumbnail<=" + thumb.string() + "'");
    const Bytes bytes = test::read_bytes(psd);
    // Covers the 26-byte header and the two 4-byte lengths that follow it when the colour mode
    // section is empty.
    ASSERT_GT(bytes.size(), 34U);
    // PSD numbers are big-endian. The bytes are widened to 32 unsigned bits before shifting, so a
    // high first byte cannot reach the sign bit of an int.
    const auto be32 = [&](std::size_t at) {
        return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
               (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
    };
    // After the header comes the colour mode section, its length first, then the resources
    // section. With an empty colour mode section this gives 26 + 4 + 0 = 30.
    const std::size_t resources_at = 26 + 4 + be32(26);
    const std::size_t resources_size = be32(resources_at);
    DocumentFileInfo info;
    // The span skips the 4-byte section length and views bytes, which must outlive the loop; each
    // resource is copied into a buffer of its own.
    for (const IrbResource& resource :
         parse_irb(std::span<const std::uint8_t>(bytes).subspan(resources_at + 4, resources_size))) {
        info.opaque_resources.emplace_back(resource.id,
                                           std::make_shared<const std::vector<std::uint8_t>>(resource.data));
    }
    const std::vector<EmbeddedThumbnail> photoshop = embedded_thumbnails(info);
    ASSERT_EQ(photoshop.size(), 1U);
    EXPECT_EQ(photoshop[0].label, "Photoshop resource 1036");
    // Equal to the thumbnail file, so the result is the JPEG alone, without the resource's own
    // fields in front of it.
    EXPECT_EQ(photoshop[0].bytes, test::read_bytes(thumb));
}

TEST(EmbeddedThumbnails, ObservedPreviewsAndXmpThumbnailsInOrder) {
    DocumentFileInfo info;
    // Only the first of these three entries may be returned: the second is a preview without
    // bytes, and the third has bytes but is not flagged as a preview.
    info.observed.push_back({"JPEG APP2", "MPF image 2", "", 3, MetadataPrivacy::hiddenImage, true,
                             std::make_shared<const std::vector<std::uint8_t>>(Bytes{1, 2, 3})});
    info.observed.push_back({"JPEG APP2", "empty", "", 0, MetadataPrivacy::hiddenImage, true,
                             std::make_shared<const std::vector<std::uint8_t>>()});
    info.observed.push_back({"PNG", "not a preview", "", 3, MetadataPrivacy::none, false,
                             std::make_shared<const std::vector<std::uint8_t>>(Bytes{1, 2, 3})});
    // The base64 texts AQID and BAU= decode to 1, 2, 3 and 4, 5. The second item also has an image
    // field in another namespace, BgY= for 6, 6, which must not replace the real one.
    info.xmp = block(xmp_packet(
        " xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmlns:xmpGImg='http://ns.adobe.com/xap/1.0/g/img/'"
        " xmlns:o='urn:other/'><xmp:Thumbnails><rdf:Alt>"
        "<rdf:li rdf:parseType='Resource'><xmpGImg:image>AQID</xmpGImg:image></rdf:li>"
        "<rdf:li rdf:parseType='Resource'><xmpGImg:image>BAU=</xmpGImg:image><o:image>BgY=</o:image></rdf:li>"
        "</rdf:Alt></xmp:Thumbnails>"));
    const std::vector<EmbeddedThumbnail> found = embedded_thumbnails(info);
    // Observed previews come before the XMP thumbnails, and within each group the order of the
    // input is kept.
    ASSERT_EQ(found.size(), 3U);
    // The label joins the container and the entry name with a space.
    EXPECT_EQ(found[0].label, "JPEG APP2 MPF image 2");
    EXPECT_EQ(found[1].label, "XMP xmp:Thumbnails");
    EXPECT_EQ(found[1].bytes, (Bytes{1, 2, 3}));
    EXPECT_EQ(found[2].bytes, (Bytes{4, 5}));
    EXPECT_TRUE(embedded_thumbnails(DocumentFileInfo{}).empty());
}

}  // namespace
}  // namespace velmor::metadata
