// Compressed GIMP files read as they are unpacked: a wrapper that unpacks
// to far more than it holds is found damaged after the little the
// structure reads, in a child whose address space could not hold the whole
// stream; a file that really needs more memory than there is says so; a
// cancel reaches the unpacking.

#include "formats/xcf/xcf_reader.h"

#include "core/process/work_cancel.h"
#include "formats/xcf/xcf_test_support.h"
#include "support/address_space_cap.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace velmor::xcf {
namespace {

namespace xb = test::xcf_bytes;
using xb::Bytes;

const std::string kData = std::string(VELMOR_TEST_DATA_DIR) + "/xcf/";
const char* const kDamaged = "This GIMP file is damaged and could not be opened.";
const char* const kCompressedDamaged = "This compressed GIMP file is damaged and could not be opened.";
const char* const kOutOfMemory = "There is not enough memory available to open this file.";

Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A gzip member of `head` followed by `zeros` zero bytes.
Bytes gzip_of(const Bytes& head, std::uint64_t zeros) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out;
    const Bytes piece(1 << 20, 0);
    const auto feed = [&](const std::uint8_t* data, std::size_t size, int flush) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        std::uint8_t buffer[1 << 16];
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(head.data(), head.size(), Z_NO_FLUSH);
    for (std::uint64_t left = zeros; left > 0;) {
        const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        feed(piece.data(), now, Z_NO_FLUSH);
        left -= now;
    }
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// A GIMP header whose image property list never ends.
Bytes endless_properties() {
    Bytes head = xb::text_bytes("gimp xcf v011");
    head.push_back(0);
    for (const std::uint32_t value : {64u, 64u, 0u, 150u}) {
        xb::put_u32(head, value);
    }
    for (int i = 0; i < 100001; ++i) {
        xb::put_u32(head, 99);
        xb::put_u32(head, 0);
    }
    return head;
}

std::size_t address_space_bytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmSize:", 0) == 0) {
            return static_cast<std::size_t>(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
        }
    }
    return 0;
}

// What `work` throws (or "(opened)") in a child process whose address space
// may grow by `headroom` bytes at most.
std::string message_under_cap(std::size_t headroom, const std::function<void()>& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        return "(no pipe)";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string message = "(opened)";
        test::cap_address_space(address_space_bytes() + headroom);
        try {
            work();
        } catch (const std::exception& error) {
            message = error.what();
        }
        const ssize_t written = write(channel[1], message.data(), message.size());
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return "(the child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return message;
}

// 256 MiB more than the reader holds while it works, far less than any of the streams below.
constexpr std::size_t kHeadroom = std::size_t{256} << 20;

TEST(XcfCompressedRead, DamageIsFoundBeforeTheStreamIsUnpacked) {
    if (!test::kPlainMemoryFigures) {
        GTEST_SKIP() << test::kNotPlainMemoryFigures;
    }
    // 867 bytes of bzip2 for 1 GiB, 500 KB of gzip for 512 MiB, 10 KB of xz for 64 MiB.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"bzip2", file_bytes(kData + "endless.xcf.bz2")},
        {"gzip", gzip_of(endless_properties(), std::uint64_t{512} << 20)},
        {"xz", file_bytes(kData + "endless.xcf.xz")},
    };
    for (const auto& c : cases) {
        ASSERT_LT(c.bytes.size(), 2u << 20) << c.name;
        EXPECT_TRUE(sniff(c.bytes)) << c.name;
        EXPECT_EQ(message_under_cap(kHeadroom, [&] { (void)DocumentIo::read(c.bytes, nullptr); }), kDamaged)
            << c.name;
    }
    // Unpacked whole, the same bzip2 stream does not fit.
    const Bytes bomb = file_bytes(kData + "endless.xcf.bz2");
    EXPECT_EQ(message_under_cap(kHeadroom, [&] { (void)unwrap(bomb); }), kOutOfMemory);
}

// A layer pointer 1 GiB into the stream: the reader must unpack that far,
// which the capped child cannot hold.
TEST(XcfCompressedRead, WhatTheFileReallyNeedsIsAskedForAndOutOfMemorySaysSo) {
    if (!test::kPlainMemoryFigures) {
        GTEST_SKIP() << test::kNotPlainMemoryFigures;
    }
    const Bytes far = file_bytes(kData + "far-layer.xcf.bz2");
    ASSERT_LT(far.size(), 1024u);
    EXPECT_EQ(message_under_cap(kHeadroom, [&] { (void)DocumentIo::read(far, nullptr); }), kOutOfMemory);
}

// The wrapper's own damage keeps its message when the structure read meets it.
TEST(XcfCompressedRead, ADamagedWrapperMidwayIsCompressedDamage) {
    xb::File file;
    file.layers = {xb::solid_layer("A", 8, 8, {1, 2, 3, 255}), xb::solid_layer("B", 8, 8, {4, 5, 6, 255})};
    const Bytes plain = xb::write(file);
    Bytes gz = gzip_of(plain, 0);
    ASSERT_EQ(DocumentIo::read(gz, nullptr).layers().size(), 2u);
    gz.resize(gz.size() / 2);
    try {
        (void)DocumentIo::read(gz, nullptr);
        ADD_FAILURE() << "a half gzip stream opened";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), kCompressedDamaged);
    }
}

TEST(XcfCompressedRead, ACancelStopsTheUnpacking) {
    const Bytes bomb = gzip_of(endless_properties(), std::uint64_t{64} << 20);
    const ScopedCancelCheck cancelled([] { return true; });
    EXPECT_THROW((void)DocumentIo::read(bomb, nullptr), OperationCancelled);
    EXPECT_THROW((void)unwrap(bomb), OperationCancelled);
    xb::File file;
    file.layers = {xb::solid_layer("A", 8, 8, {1, 2, 3, 255})};
    EXPECT_THROW((void)DocumentIo::read(xb::write(file), nullptr), OperationCancelled);
}

}  // namespace
}  // namespace velmor::xcf
