/*
 * Condenses stored file information into three views: the edit history, signs of AI generation and
 * the embedded thumbnails. Each function parses the EXIF or XMP bytes afresh through two small
 * helpers, changes nothing in its input and leaves fields empty where a block is absent or does
 * not parse. The AI summary goes through its sources in a fixed order, text entries first, then
 * the EXIF comment, XMP and provenance manifests, and the later sources mostly fill gaps. JSON
 * values are picked out by a simple scan and not by a parser.
 */
#include "formats/metadata/file_info_summaries.h"

#include "formats/metadata/exif_tag_catalog.h"
#include "formats/metadata/image_resource_block.h"
#include "formats/metadata/jumbf_summary.h"
#include "formats/metadata/metadata_display_text.h"
#include "formats/metadata/metadata_text_p.h"
#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_display_rows.h"
#include "formats/metadata/xmp_packet.h"

#include <string_view>

namespace velmor::metadata {

namespace {

constexpr std::string_view kXmpMm = "http://ns.adobe.com/xap/1.0/mm/";
constexpr std::string_view kStRef = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr std::string_view kCameraRaw = "http://ns.adobe.com/camera-raw-settings/1.0/";
constexpr std::string_view kIptcExt = "http://iptc.org/std/Iptc4xmpExt/2008-02-29/";
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kXmpGImg = "http://ns.adobe.com/xap/1.0/g/img/";

// No packet and a packet that does not parse look the same to the callers, which then skip their
// XMP part.
std::optional<XmpPacket> packet_of(const DocumentFileInfo& info) {
    if (info.xmp == nullptr || info.xmp->empty()) {
        return std::nullopt;
    }
    return parse_xmp(*info.xmp);
}

std::optional<TiffStream> stream_of(const DocumentFileInfo& info) {
    if (info.exif == nullptr || info.exif->empty()) {
        return std::nullopt;
    }
    return parse_tiff(*info.exif);
}

// A text shorter than the prefix gives a shorter piece and so compares unequal, without a length
// check.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// A scanner for the first string value of a field name anywhere in the text;
// not a JSON parser, so nesting is ignored.
std::string json_string_field(std::string_view text, std::string_view name) {
    // The quotes belong to the search, so looking for "prompt" does not stop inside
    // "positive_prompt".
    const std::string quoted = "\"" + std::string(name) + "\"";
    std::size_t at = text.find(quoted);
    if (at == std::string_view::npos) {
        return {};
    }
    at += quoted.size();
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == ':')) {
        ++at;
    }
    // A number, object or array after the name gives an empty result; later occurrences of the
    // name are not tried.
    if (at >= text.size() || text[at] != '"') {
        return {};
    }
    ++at;
    std::string value;
    // A string without a closing quote gives what was collected up to the end of the text.
    while (at < text.size() && text[at] != '"') {
        const char c = text[at];
        if (c != '\\') {
            value += c;
            ++at;
            continue;
        }
        if (at + 1 >= text.size()) {
            value += c;  // a backslash that ends the text
            break;
        }
        const char escaped = text[at + 1];
        if (escaped == 'u') {
            // The whole escape takes six characters: the backslash, the u and four digits.
            if (at + 6 > text.size()) {
                at += 2;  // too close to the end: the escape is dropped
                continue;
            }
            std::uint32_t code_point = 0;
            for (std::size_t k = 0; k < 4; ++k) {
                const int digit = detail::hex_nibble(text[at + 2 + k]);
                if (digit < 0) {
                    break;
                }
                code_point = code_point * 16 + static_cast<std::uint32_t>(digit);
            }
            detail::append_utf8(value, code_point);
            at += 6;
            continue;
        }
        // Apart from tab and newline the character after the backslash is taken as it is, which
        // covers escaped quotes, slashes and backslashes.
        value += escaped == 't' ? '\t' : escaped == 'n' ? '\n' : escaped;
        at += 2;
    }
    return value;
}

// Takes the text apart from its end: settings first, then the negative prompt, and the rest is the
// prompt. "a cat\nNegative prompt: blurry\nSteps: 20" gives the settings "Steps: 20", the negative
// prompt "blurry" and the prompt "a cat".
void split_a1111_parameters(std::string_view text, AiGenerationSummary& summary) {
    std::string_view head = text;
    bool split = false;
    if (text.size() >= 8) {
        // Searching from the back takes the last such line, so an earlier line in the prompt that
        // starts the same way stays in the prompt.
        if (const std::size_t i = text.rfind("\nSteps: "); i != std::string_view::npos) {
            summary.settings = std::string(text.substr(i + 1));
            head = text.substr(0, i);
            split = true;
        }
    }
    // Without a prompt the text begins with the settings and has no newline before them; the head
    // is emptied so they are not reported as the prompt as well.
    if (!split && head.size() >= 7 && starts_with(head, "Steps: ")) {
        summary.settings = std::string(head);
        head = {};
    }
    constexpr std::string_view kNegative = "Negative prompt:";
    if (head.size() >= kNegative.size()) {
        if (const std::size_t j = head.find(kNegative); j != std::string_view::npos) {
            std::string_view negative = head.substr(j + kNegative.size());
            while (!negative.empty() && negative.front() == ' ') {
                negative.remove_prefix(1);
            }
            summary.negative_prompt = std::string(negative);
            head = head.substr(0, j);
        }
    }
    // Cutting at a marker leaves the line break in front of it, which is removed here.
    while (!head.empty() && (head.back() == ' ' || head.back() == '\n')) {
        head.remove_suffix(1);
    }
    summary.prompt = std::string(head);
}

// Several entries may describe the same image, so the prompts are read only while no prompt is
// known. The generator is set each time, and the value is kept as the workflow only if the caller
// asks for it.
void invokeai(AiGenerationSummary& summary, const std::string& value, bool set_workflow) {
    summary.generator = "InvokeAI";
    if (summary.prompt.empty()) {
        summary.prompt = json_string_field(value, "positive_prompt");
        if (summary.prompt.empty()) {
            summary.prompt = json_string_field(value, "prompt");
        }
        summary.negative_prompt = json_string_field(value, "negative_prompt");
    }
    if (set_workflow) {
        summary.workflow = value;
    }
}

}  // namespace

EditHistorySummary summarize_edit_history(const DocumentFileInfo& info) {
    EditHistorySummary summary;
    const std::optional<XmpPacket> packet = packet_of(info);
    if (!packet) {
        return summary;
    }
    summary.document_id = packet->text(kXmpMm, "DocumentID");
    summary.instance_id = packet->text(kXmpMm, "InstanceID");
    summary.original_document_id = packet->text(kXmpMm, "OriginalDocumentID");
    // The field is read only from a structure; a plain value under this name leaves the summary's
    // field empty.
    if (const XmpProperty* derived = packet->find(kXmpMm, "DerivedFrom");
        derived != nullptr && derived->value.kind == XmpValue::Kind::Struct) {
        summary.derived_from = packet->struct_field(kXmpMm, "DerivedFrom", kStRef, "documentID");
    }
    if (const XmpProperty* history = packet->find(kXmpMm, "History"); history != nullptr) {
        for (const XmpValue& item : history->value.items) {
            // An item that is not a structure still adds an empty event, so the number of events
            // equals the number of history items.
            HistoryEvent event;
            if (item.kind == XmpValue::Kind::Struct) {
                for (const XmpProperty& field : item.fields) {
                    const std::string& text = field.value.text;
                    // Fields are told apart by name alone, without comparing their namespace, and
                    // unknown ones are ignored.
                    if (field.name == "action") {
                        event.action = text;
                    } else if (field.name == "when") {
                        event.when = xmp_date_display(text);
                    } else if (field.name == "softwareAgent") {
                        event.software_agent = text;
                    } else if (field.name == "changed") {
                        event.changed = text;
                    } else if (field.name == "instanceID") {
                        event.instance_id = text;
                    }
                }
            }
            summary.events.push_back(std::move(event));
        }
    }
    if (const XmpProperty* ancestors = packet->find(kPhotoshop, "DocumentAncestors"); ancestors != nullptr) {
        // Only the number of ancestors and their total text length are kept, which shows how much
        // room the list takes without copying it.
        summary.ancestor_count = ancestors->value.items.size();
        for (const XmpValue& item : ancestors->value.items) {
            summary.ancestor_text_bytes += item.text.size();
        }
    }
    if (const XmpProperty* layers = packet->find(kPhotoshop, "TextLayers"); layers != nullptr) {
        for (const XmpValue& item : layers->value.items) {
            // The pair holds the layer's name and its text; a field that is missing leaves its
            // half empty.
            std::pair<std::string, std::string> layer;
            for (const XmpProperty& field : item.fields) {
                if (field.name == "LayerName") {
                    layer.first = field.value.text;
                } else if (field.name == "LayerText") {
                    layer.second = field.value.text;
                }
            }
            summary.text_layers.push_back(std::move(layer));
        }
    }
    // One property in this namespace settles the question, so the loop stops there.
    for (const XmpProperty& property : packet->properties) {
        if (property.namespace_uri == kCameraRaw) {
            summary.has_camera_raw_settings = true;
            break;
        }
    }
    return summary;
}

// A source type counts only if it names AI media, since the field can also describe an ordinary
// photograph. Settings and a negative prompt are not tested, because the code that fills them also
// records a source.
bool AiGenerationSummary::present() const {
    return !generator.empty() || !prompt.empty() || !workflow.empty() ||
           is_ai_digital_source_type(digital_source_type) || !sources.empty();
}

AiGenerationSummary summarize_ai_generation(const DocumentFileInfo& info) {
    AiGenerationSummary summary;
    // Needs a pass of its own: "Description" and "Comment" are common keywords that count only if
    // a "Software" entry names the generator, and that entry may come after them.
    bool novelai = false;
    for (const FileInfoText& text : info.texts) {
        if (text.keyword == "Software" && text.text.find("NovelAI") != std::string::npos) {
            novelai = true;
            break;
        }
    }
    for (const FileInfoText& item : info.texts) {
        const std::string& key = item.keyword;
        const std::string& value = item.text;
        const bool known = key == "parameters" || key == "prompt" || key == "workflow" ||
                           key == "invokeai_metadata" || key == "sd-metadata" || key == "invokeai_graph" ||
                           key == "Dream" || key == "generation_data" || key == "fooocus_scheme" ||
                           (novelai && (key == "Description" || key == "Comment"));
        if (!known) {
            continue;
        }
        // Every recognised entry is kept in its raw form, even when a later one replaces the
        // fields derived from it.
        summary.sources.emplace_back(key, value);
        if (key == "parameters") {
            // Two formats share this keyword; a leading brace tells JSON from the plain text form.
            if (!starts_with(value, "{")) {
                summary.generator = "Automatic1111 / Forge";
                split_a1111_parameters(value, summary);
            } else {
                summary.generator = "Fooocus";
                summary.prompt = json_string_field(value, "prompt");
                summary.negative_prompt = json_string_field(value, "negative_prompt");
                summary.workflow = value;
            }
        } else if (key == "prompt") {
            summary.generator = "ComfyUI";
            // Fills the workflow only if it is empty, whereas the "workflow" entry below always
            // sets it. That entry therefore wins whichever of the two comes first.
            if (summary.workflow.empty()) {
                summary.workflow = value;
            }
        } else if (key == "workflow") {
            summary.generator = "ComfyUI";
            summary.workflow = value;
        } else if (key == "invokeai_metadata" || key == "sd-metadata") {
            invokeai(summary, value, true);
        } else if (key == "invokeai_graph") {
            // The graph can supply prompts but is not stored as the workflow, so it does not
            // replace one taken from another entry.
            invokeai(summary, value, false);
        } else if (key == "Description") {
            summary.generator = "NovelAI";
            summary.prompt = value;
        } else if (key == "Comment") {
            summary.generator = "NovelAI";
            summary.settings = value;
            summary.negative_prompt = json_string_field(value, "uc");
        } else if (summary.prompt.empty()) {  // "Dream", "generation_data", "fooocus_scheme"
            summary.prompt = value;
        }
    }
    // The EXIF comment is tried only while no prompt is known, which includes the case where the
    // texts gave just a workflow.
    if (summary.prompt.empty()) {
        if (const std::optional<TiffStream> stream = stream_of(info)) {
            const TiffIfd* exif = stream->find(IfdKind::exif);
            const TiffEntry* entry = exif != nullptr ? exif->find(37510) : nullptr;
            if (entry != nullptr) {
                const std::string comment = format_exif_value(*stream, IfdKind::exif, *entry);
                // Both words are required, so that an ordinary comment which happens to contain
                // one of them is not split as generation parameters.
                if (comment.find("Steps: ") != std::string::npos && comment.find("Sampler") != std::string::npos) {
                    summary.generator = "Automatic1111 / Forge";
                    summary.sources.emplace_back("UserComment", comment);
                    split_a1111_parameters(comment, summary);
                }
            }
        }
    }
    // The packet's value is read first; a manifest below supplies the source type only if this
    // leaves it empty.
    if (const std::optional<XmpPacket> packet = packet_of(info)) {
        summary.digital_source_type = packet->text(kIptcExt, "DigitalSourceType");
    }
    for (const FileInfoObserved& item : info.observed) {
        // Only provenance items that kept their bytes can be read as a manifest.
        if (item.privacy != MetadataPrivacy::provenance || item.data == nullptr) {
            continue;
        }
        const JumbfSummary manifest = summarize_jumbf(*item.data);
        if (summary.digital_source_type.empty()) {
            summary.digital_source_type = manifest.digital_source_type;
        }
        // A manifest may come from any program that signs files, so its claim generator is used
        // only if the manifest itself declares generated media and no generator is known yet.
        if (summary.generator.empty() &&
            manifest.digital_source_type.find("trainedAlgorithmicMedia") != std::string::npos) {
            summary.generator = manifest.claim_generator;
        }
    }
    return summary;
}

// Collects in a fixed order: EXIF, image resources, observed previews, then XMP. Each entry is
// labelled with its origin, and the same picture stored in two places is listed twice.
std::vector<EmbeddedThumbnail> embedded_thumbnails(const DocumentFileInfo& info) {
    std::vector<EmbeddedThumbnail> thumbnails;
    if (const std::optional<TiffStream> stream = stream_of(info); stream && !stream->thumbnail.empty()) {
        thumbnails.push_back({"EXIF IFD1", stream->thumbnail});
    }
    for (const auto& [id, block] : info.opaque_resources) {
        // Two resource ids can hold a thumbnail; the label carries the id so that both can be told
        // apart when present.
        if ((id != 1036 && id != 1033) || block == nullptr || block->empty()) {
            continue;
        }
        std::vector<std::uint8_t> jpeg = psd_thumbnail_jpeg(*block);
        // A resource from which no JPEG can be taken is left out of the list, so an entry is not
        // created without data.
        if (!jpeg.empty()) {
            thumbnails.push_back({"Photoshop resource " + std::to_string(id), std::move(jpeg)});
        }
    }
    for (const FileInfoObserved& item : info.observed) {
        if (item.is_preview && item.data != nullptr && !item.data->empty()) {
            thumbnails.push_back({item.source + " " + item.name, *item.data});
        }
    }
    if (const std::optional<XmpPacket> packet = packet_of(info)) {
        if (const XmpProperty* list = packet->find(kXmpBasic, "Thumbnails"); list != nullptr) {
            for (const XmpValue& item : list->value.items) {
                for (const XmpProperty& field : item.fields) {
                    // A thumbnail item has several fields; only the one holding the picture is
                    // wanted, and here the namespace is compared as well as the name.
                    if (field.namespace_uri != kXmpGImg || field.name != "image") {
                        continue;
                    }
                    // The picture is stored as base64 text; if decoding yields no bytes, no entry
                    // is added.
                    std::vector<std::uint8_t> bytes = decode_base64(field.value.text);
                    if (!bytes.empty()) {
                        thumbnails.push_back({"XMP xmp:Thumbnails", std::move(bytes)});
                    }
                }
            }
        }
    }
    return thumbnails;
}

}  // namespace velmor::metadata
