// libFuzzer target for the .NET Remoting Binary Format parser, under the
// limits the Paint.NET reader uses and under tight ones: every input ends in
// a graph or a ParseError, and every position a graph records lies inside
// the input, so that callers may read pixel arrays in place.

#include "formats/nrbf/nrbf.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void check(const velmor::nrbf::Graph& graph, std::span<const std::uint8_t> bytes) {
    if (graph.end_offset > bytes.size()) {
        std::abort();
    }
    for (const velmor::nrbf::Object& object : graph.objects) {
        if (object.kind == velmor::nrbf::ObjectKind::primitive_array &&
            (object.data_offset > bytes.size() || object.data_length > bytes.size() - object.data_offset)) {
            std::abort();
        }
        if (graph.find(object.id) != &object) {
            std::abort();
        }
        for (const velmor::nrbf::Value& value : graph.values_of(object)) {
            (void)graph.object(&value);
            (void)graph.string_value(&value);
            (void)velmor::nrbf::Graph::integer_value(&value);
        }
        if (object.class_info) {
            for (const std::string& name : object.class_info->member_names) {
                (void)graph.member(object, name);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    velmor::nrbf::Limits tight;
    tight.max_depth = 8;
    tight.max_objects = 64;
    tight.max_values = 256;
    tight.max_members = 16;
    for (const velmor::nrbf::Limits& limits : {velmor::nrbf::Limits{}, tight}) {
        try {
            check(velmor::nrbf::parse(bytes, 0, limits), bytes);
        } catch (const velmor::nrbf::ParseError&) {
        }
    }
    (void)velmor::nrbf::looks_like_stream(bytes, 0);
    return 0;
}
