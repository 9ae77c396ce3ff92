// Krita and OpenRaster files that another tool zipped without a leading
// "mimetype" entry are left to their own readers: the sniffer does not call
// them ZIP archives under those names, yet still does under other names.

#include "formats/content_sniffing.h"
#include "formats/kra/kra_reader.h"

#include "formats/kra/kra_test_support.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

namespace velmor::formats {
namespace {

namespace kf = test::kra_files;

TEST(KritaZipSniffing, ArchivesWithoutALeadingMimetypeGoToTheirReaders) {
    kf::Archive krita;
    krita.mimetype.reset();
    krita.maindoc = kf::maindoc(4, 3);
    krita.add("mimetype", "application/x-krita");  // present, but not first
    const test::Bytes kra = krita.build();

    kf::Archive raster;
    raster.mimetype.reset();
    raster.add("stack.xml", "<image w=\"4\" h=\"3\"><stack/></image>");
    const test::Bytes ora = raster.build();

    const struct {
        const test::Bytes* bytes;
        const char* extension;
        UndecodableReason reason;
        const char* detail;
    } cases[] = {
        {&kra, "kra", UndecodableReason::none, ""},
        {&kra, "KRZ", UndecodableReason::none, ""},
        {&ora, "ora", UndecodableReason::none, ""},
        {&ora, "ORA", UndecodableReason::none, ""},
        {&kra, "png", UndecodableReason::other_format, "ZIP archive"},
        {&ora, "zip", UndecodableReason::unopenable_format, "ZIP archive"},
    };
    for (const auto& c : cases) {
        const UndecodableImageDiagnosis found = diagnose_undecodable_image(*c.bytes, c.extension);
        EXPECT_EQ(found.reason, c.reason) << c.extension;
        EXPECT_EQ(found.detail, c.detail) << c.extension;
    }
    EXPECT_FALSE(sniff_openable_image_format(kra).has_value());

    std::vector<std::string> warnings;
    const Document document = kra::DocumentIo::read(kra, &warnings, {}, {}, nullptr);
    EXPECT_EQ(document.width(), 4);
    EXPECT_EQ(document.height(), 3);
}

}  // namespace
}  // namespace velmor::formats
