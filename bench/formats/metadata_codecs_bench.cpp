// The metadata codecs on blocks of the sizes files carry at their largest: a
// 64 KiB EXIF block (the most a JPEG APP1 segment holds: IFD0, Exif, GPS and
// IFD1 directories, a maker note and a thumbnail) parsed and written, and a
// 1 MiB XMP packet (a long document-ancestor list, an edit history of
// structures and language alternatives) parsed and serialized.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/metadata/tiff_stream.h"
#include "formats/metadata/xmp_packet.h"

namespace {

using velmor::metadata::IfdKind;
using velmor::metadata::TiffStream;
using velmor::metadata::XmpPacket;
using velmor::metadata::XmpProperty;
using velmor::metadata::XmpValue;

// Fills the four directories so that the written block lands just under 64 KiB. The maker note
// gives 40,000 bytes, the thumbnail 20,000, the 200 Exif rationals 4,000 and the 30 GPS rationals
// 600, or 64,600 before the small IFD0 and IFD1 entries. Changing any of these sizes can push
// exif_block() outside its limits.
TiffStream exif_stream() {
    TiffStream stream;
    stream.set_ascii(IfdKind::ifd0, 271, "Camera maker");
    stream.set_ascii(IfdKind::ifd0, 272, "Camera model 1234");
    stream.set_rational(IfdKind::ifd0, 282, 300, 1);
    stream.set_rational(IfdKind::ifd0, 283, 300, 1);
    stream.set_short(IfdKind::ifd0, 296, 2);
    stream.set_ascii(IfdKind::ifd0, 306, "2024:03:05 10:11:12");
    for (std::uint16_t tag = 0; tag < 200; ++tag) {
        // The tags run from 0x9000 to 0x90C7, below the maker note's 37500 (0x927C), so none is
        // overwritten by it. A rational needs 8 bytes, too many for the value field of a 12-byte
        // entry, so each costs 20 bytes in all.
        stream.set_rational(IfdKind::exif, static_cast<std::uint16_t>(0x9000 + tag), tag, 100);
    }
    stream.set_undefined(IfdKind::exif, 37500, std::vector<std::uint8_t>(40000, 0x5A));  // maker note
    for (std::uint16_t tag = 0; tag < 30; ++tag) {
        stream.set_rational(IfdKind::gps, tag, tag, 7);
    }
    stream.set_short(IfdKind::ifd1, 259, 6);
    // The first two bytes become the JPEG start marker, in line with compression 6 set in IFD1.
    // The rest is filler and not a decodable image.
    stream.thumbnail.assign(20000, 0x11);
    stream.thumbnail[0] = 0xFF;
    stream.thumbnail[1] = 0xD8;
    return stream;
}

std::vector<std::uint8_t> exif_block() {
    std::vector<std::uint8_t> block = velmor::metadata::write_tiff(exif_stream());
    // The upper limit is the largest value of a 16-bit segment length. The parsing benchmark
    // passes through this check before its loop; the writing one uses exif_stream() directly.
    if (block.size() < 60000 || block.size() > 65535) {
        throw std::logic_error("the EXIF block should be just under 64 KiB");
    }
    return block;
}

XmpPacket large_packet() {
    constexpr std::string_view kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
    constexpr std::string_view kXmpMM = "http://ns.adobe.com/xap/1.0/mm/";
    constexpr std::string_view kStEvt = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
    XmpPacket packet;
    // The ampersand and angle brackets must be escaped in XML, so both serializing and parsing
    // meet entities.
    packet.set_lang_alt("http://purl.org/dc/elements/1.1/", "title", "A large packet & its <history>");
    std::vector<std::string> ancestors;
    for (int i = 0; i < 9000; ++i) {
        // Adding i to 1,000,000,000 keeps ten digits, so each identifier is 46 characters long and
        // the list holds 414,000 characters before markup.
        ancestors.push_back("xmp.did:" + std::to_string(1000000000 + i) + "-0123-4567-89ab-cdef01234567");
    }
    packet.set_array(kPhotoshop, "DocumentAncestors", XmpValue::Kind::Bag, ancestors);
    XmpValue history;
    history.kind = XmpValue::Kind::Seq;
    for (int i = 0; i < 1200; ++i) {
        XmpValue event;
        event.kind = XmpValue::Kind::Struct;
        // Appends to the event of the current pass, captured by reference, so the calls must come
        // before that event is moved into the history.
        const auto field = [&](const char* name, std::string text) {
            XmpValue value;
            value.text = std::move(text);
            event.fields.push_back(XmpProperty{std::string(kStEvt), name, std::move(value)});
        };
        field("action", "saved");
        field("instanceID", "xmp.iid:" + std::to_string(i));
        field("when", "2024-03-05T10:11:12+01:00");
        field("softwareAgent", "Velmor 1.0");
        field("changed", "/");
        history.items.push_back(std::move(event));
    }
    // The history is a sequence of structures, so it is built as a value tree and pushed directly,
    // where the ancestors go through set_array as plain strings.
    packet.properties.push_back(XmpProperty{std::string(kXmpMM), "History", std::move(history)});
    return packet;
}

std::string xmp_text() {
    std::string text = velmor::metadata::serialize_xmp(large_packet(), 2048);
    // The accepted range is one tenth either side of 1 MiB, 943,718 to 1,153,433 bytes, so edits
    // to the counts above cannot quietly change what the benchmark names promise.
    if (text.size() < (std::size_t{1} << 20) * 9 / 10 || text.size() > (std::size_t{1} << 20) * 11 / 10) {
        throw std::logic_error("the XMP packet should be about 1 MiB, not " + std::to_string(text.size()));
    }
    return text;
}

void BM_ExifParse64KiB(benchmark::State& state) {
    const std::vector<std::uint8_t> block = exif_block();
    for (auto _ : state) {
        // The parsed stream is destroyed at the end of each pass, so freeing it is part of the
        // measured time.
        auto stream = velmor::metadata::parse_tiff(block);
        benchmark::DoNotOptimize(stream);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_ExifParse64KiB);

void BM_ExifWrite64KiB(benchmark::State& state) {
    const TiffStream stream = exif_stream();
    std::size_t size = 0;
    for (auto _ : state) {
        std::vector<std::uint8_t> block = velmor::metadata::write_tiff(stream);
        // The size is known only after writing. The stream does not change, so the last pass
        // stands for them all when the bytes are totalled.
        size = block.size();
        benchmark::DoNotOptimize(block);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ExifWrite64KiB);

void BM_XmpParse1MiB(benchmark::State& state) {
    const std::string text = xmp_text();
    // A view of the text without a copy, so the string has to outlive the loop.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto _ : state) {
        auto packet = velmor::metadata::parse_xmp(bytes);
        benchmark::DoNotOptimize(packet);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_XmpParse1MiB)->Unit(benchmark::kMillisecond);

void BM_XmpSerialize1MiB(benchmark::State& state) {
    const XmpPacket packet = large_packet();
    std::size_t size = 0;
    for (auto _ : state) {
        std::string text = velmor::metadata::serialize_xmp(packet, 2048);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_XmpSerialize1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
