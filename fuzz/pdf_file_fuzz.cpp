// libFuzzer target for the PDF object layer: open the file, walk its pages
// with their resources and contents, and decode every stream, each located
// object serialized on the way. Nothing of this may throw; only exhausted
// memory would, and the decoders' own cap keeps allocations far below it.

#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_serializer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::pdf;
    std::vector<std::string> warnings;
    std::optional<File> file = File::open(std::vector<std::uint8_t>(data, data + size), &warnings, "");
    if (!file) {
        return 0;
    }
    std::string text;
    for (const Page& page : file->pages) {
        (void)file->get(page.resources, "Font");
        const Object& contents = file->get(page.dictionary, "Contents");
        (void)file->stream_data(contents);
        if (const Array* parts = contents.array()) {
            for (const Object& part : *parts) {
                (void)file->stream_data(file->resolve(part));
            }
        }
    }
    InflateLimits first_bytes;
    first_bytes.stop_after = 64;
    for (const std::uint32_t number : file->object_numbers()) {
        const Object& object = file->object({number, 0});
        text.clear();
        serialize_object(object, text);
        (void)file->numbers(object);
        (void)file->raw_stream_bytes(object);
        (void)file->stream_data(object);
        (void)file->stream_data(object, first_bytes);
    }
    return 0;
}
