// Still WebP export: opaque documents rendered band after band give the
// bytes the framework's writer gives for their whole render, in a file or
// in memory, metadata included; see-through, layer-styled and other
// documents keep that writer; dwebp reads the files back; a given-up save
// writes nothing.

#include "ui/export/export_images.h"
#include "ui/export/flat_image_writer.h"
#include "ui/export/plain_webp_export.h"

#include "core/model/bit_depth.h"
#include "core/model/layer_style.h"
#include "core/process/atomic_file.h"
#include "core/process/work_cancel.h"
#include "formats/own_codec_test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include <cstdlib>
#include <string>
#include <vector>

namespace velmor::ui {
namespace {

using velmor::test::Bytes;

// Runs the exporter against real files in a scratch folder and judges it by the bytes it leaves
// there. The first test sends a table of documents through the file route and the in-memory route,
// renders each one whole as a reference, then asks banded_plain_webp_bytes directly whether it
// took the document, since equal bytes alone cannot tell the two routes apart. The other tests
// look from outside: one decodes with the dwebp program, which must be installed, and one saves
// under a cancel check that already says stop.
class PlainWebpExport : public ::testing::Test {
protected:
    velmor::test::ScratchFolder folder{"velmor-plain-webp-export"};

    QString path_of(const std::string& name) const { return QString::fromStdString((folder / name).string()); }
};

// Encodes straight through QImageWriter into memory, with no metadata added, as the reference for
// plain exports. The format is named because a buffer has no file suffix to go by. A failed write
// is recorded but does not stop the caller, which then compares whatever bytes were produced.
Bytes framework_bytes(const QImage& image, int quality) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return Bytes(encoded.begin(), encoded.end());
}

// Builds an opaque picture that changes slowly in each channel, which lossy coding reproduces
// closely. At 64 by 40 the last pixel is red 63 * 255 / 64 = 251, green 39 * 255 / 40 = 248 and
// blue 141 * 255 / 144 = 249.
velmor::test::Rgba gradient(int width, int height) {
    velmor::test::Rgba picture{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The product comes before the division: x + 2 * y stays below width + 2 * height, so
            // dividing first would give 0 everywhere.
            const auto blue = static_cast<std::uint8_t>((x + 2 * y) * 255 / (width + 2 * height));
            picture.pixels.insert(picture.pixels.end(), {static_cast<std::uint8_t>(x * 255 / width),
                                                         static_cast<std::uint8_t>(y * 255 / height), blue, 255});
        }
    }
    return picture;
}

// An opaque base under a multiplied and a screened layer that both let it through.
Document layered_document(int width, int height) {
    Document document = velmor::test::document_of(velmor::test::test_picture(width, height, false, 3));
    // The buffer must be filled before it is moved into the document; later changes go through the
    // returned layer pointer. Both sides hold four bytes per pixel at the same size, so the copy
    // fits exactly.
    PixelBuffer top(width, height, PixelFormat::rgba8());
    const velmor::test::Rgba cover = velmor::test::test_picture(width, height, true, 4);
    std::copy(cover.pixels.begin(), cover.pixels.end(), top.data().begin());
    Layer* layer = document.add_pixel_layer("Cover", std::move(top));
    layer->set_opacity(0.6f);
    layer->set_blend_mode(BlendMode::multiply);
    PixelBuffer partial(width, height, PixelFormat::rgba8());
    const velmor::test::Rgba third = velmor::test::test_picture(width, height, true, 8);
    std::copy(third.pixels.begin(), third.pixels.end(), partial.data().begin());
    document.add_pixel_layer("Screen", std::move(partial))->set_blend_mode(BlendMode::screen);
    return document;
}

// dwebp's decoding as RGBA.
velmor::test::Rgba dwebp_rgba(const std::filesystem::path& path) {
    const auto out = velmor::test::run_command("/usr/bin/dwebp -quiet " + velmor::test::shell_quoted(path) +
                                               " -pam -o -");
    EXPECT_EQ(out.status, 0);
    // PAM output is a text header followed by raw samples, so the pixels begin right after the
    // seven characters of this marker. The samples may contain zero bytes, which is why they are
    // copied by iterator and not as a C string.
    const std::size_t end = out.text.find("ENDHDR\n");
    velmor::test::Rgba picture;
    const std::size_t width_at = out.text.find("WIDTH ");
    const std::size_t height_at = out.text.find("HEIGHT ");
    // Without a complete header the picture goes back with no pixels, and the size checks in the
    // calling test stop it there.
    if (end == std::string::npos || width_at == std::string::npos || height_at == std::string::npos) {
        return picture;
    }
    picture.width = std::atoi(out.text.c_str() + width_at + 6);
    picture.height = std::atoi(out.text.c_str() + height_at + 7);
    picture.pixels.assign(out.text.begin() + static_cast<std::ptrdiff_t>(end + 7), out.text.end());
    return picture;
}

TEST_F(PlainWebpExport, DocumentsGiveTheFrameworkWritersBytesOfTheirWholeRender) {
    struct Case {
        const char* name;
        Document document;
        int quality;
        bool metadata;
        // Compared with whether banded_plain_webp_bytes returns a value for this document.
        bool banded;  // taken in bands, not by the framework's writer
    };
    std::vector<Case> cases;
    const auto picture = [](int width, int height, bool alpha) {
        return velmor::test::document_of(velmor::test::test_picture(width, height, alpha));
    };
    cases.push_back({"one-band", velmor::test::document_of(gradient(64, 40)), 80, false, true});
    // Both sides are odd, so the halved chroma planes of lossy WebP end in a column and a row that
    // cover a single pixel.
    cases.push_back({"odd-sides-in-bands", picture(33, 1801, false), 0, false, true});
    cases.push_back({"layered", layered_document(37, 1900), 99, false, true});
    cases.push_back({"with-metadata", layered_document(31, 300), 70, true, true});
    cases.push_back({"one-pixel", picture(1, 1, false), 50, false, true});
    cases.push_back({"see-through", picture(29, 1500, true), 80, false, false});
    velmor::test::Rgba late = gradient(40, 1200);
    // Index 40 * 1200 * 4 - 1 = 191999 is an alpha byte. Everything before it is opaque, so the
    // banded route has to turn the document down even when the see-through pixel comes at the very
    // end.
    late.pixels[late.pixels.size() - 1] = 0;  // the last row's last pixel
    cases.push_back({"see-through-last-row", velmor::test::document_of(late), 75, false, false});
    Document styled = layered_document(24, 200);
    LayerDropShadow shadow;
    shadow.enabled = true;
    // The shadow goes on the topmost layer of a document that is otherwise built like the banded
    // "layered" case, so the style is what rules it out.
    styled.layers().back().layer_style().drop_shadows.push_back(shadow);
    cases.push_back({"layer-style", std::move(styled), 80, false, false});
    const Bytes profile = velmor::test::read_bytes("/usr/share/color/icc/sRGB.icc");
    ASSERT_FALSE(profile.empty());
    // Index 3 is the "with-metadata" case; inserting a case before it would put the profile on the
    // wrong document.
    cases[3].document.color_state().icc_profile = profile;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSaveOptions options;
        options.webp_quality = c.quality;
        options.export_metadata = c.metadata ? metadata::MetadataPolicy::all : metadata::MetadataPolicy::none;
        const QString file = path_of(std::string(c.name) + ".webp");
        write_flat_image_file(c.document, file, QStringLiteral("webp"), options, nullptr);
        const Bytes written = velmor::test::read_bytes(file.toStdString());
        const QImage whole = flat_export_qimage(c.document, true);
        const QString reference = path_of(std::string(c.name) + "-whole.webp");
        // The reference gets the same options and quality but starts from the finished render, so
        // a difference in the bytes points to how the picture was fed to the encoder or how
        // metadata was added.
        write_flat_qimage(c.document, options, whole, reference, "webp", c.quality);
        EXPECT_EQ(written, velmor::test::read_bytes(reference.toStdString()));
        EXPECT_EQ(encode_flat_image_bytes(c.document, QStringLiteral("webp"), options, nullptr), written);
        EXPECT_EQ(banded_plain_webp_bytes(c.document, options, file).has_value(), c.banded);
        // Metadata adds chunks that a bare QImageWriter does not write here, so this case looks
        // for the ICC chunk name instead. The array also holds a terminating zero, hence the
        // search stops at signature + 4.
        if (c.metadata) {
            const char signature[] = "ICCP";
            EXPECT_NE(std::search(written.begin(), written.end(), signature, signature + 4), written.end());
        } else {
            EXPECT_EQ(written, framework_bytes(whole, c.quality));
        }
    }
    // Lossless, animated and 16-bit exports keep the framework's writer.
    ImageSaveOptions lossless;
    lossless.webp_lossless = true;
    // This document was accepted above with plain options, so the refusal comes from the changed
    // option.
    EXPECT_FALSE(banded_plain_webp_bytes(cases[0].document, lossless, path_of("lossless.webp")));
    ImageSaveOptions animated;
    animated.webp_animate = true;
    EXPECT_FALSE(banded_plain_webp_bytes(cases[0].document, animated, path_of("animated.webp")));
    Document deep = velmor::test::document_of(gradient(16, 16));
    convert_document_depth(deep, BitDepth::u16);
    EXPECT_FALSE(banded_plain_webp_bytes(deep, ImageSaveOptions{}, path_of("deep.webp")));
}

TEST_F(PlainWebpExport, DwebpReadsThePictureBack) {
    for (const bool see_through : {false, true}) {
        SCOPED_TRACE(see_through ? "see-through" : "opaque");
        velmor::test::Rgba source = gradient(301, 1000);
        if (see_through) {
            // Starts at the first alpha byte and steps 16 bytes, touching one pixel in four. The
            // values run from 128 to 224, for example 128 + 3 % 97 = 131 for the first, so each
            // touched pixel is partly see-through.
            for (std::size_t i = 3; i < source.pixels.size(); i += 16) {
                source.pixels[i] = static_cast<std::uint8_t>(128 + i % 97);
            }
        }
        const Document document = velmor::test::document_of(source);
        ImageSaveOptions options;
        options.webp_quality = 90;
        const QString file = path_of(see_through ? "alpha.webp" : "opaque.webp");
        write_flat_image_file(document, file, QStringLiteral("webp"), options, nullptr);
        const velmor::test::Rgba decoded = dwebp_rgba(file.toStdString());
        // These must hold before the loop, which indexes both pixel arrays with one counter.
        ASSERT_EQ(decoded.width, source.width);
        ASSERT_EQ(decoded.height, source.height);
        ASSERT_EQ(decoded.pixels.size(), source.pixels.size());
        long long error = 0;
        for (std::size_t i = 0; i < source.pixels.size(); ++i) {
            if (i % 4 == 3) {
                EXPECT_EQ(decoded.pixels[i], source.pixels[i]) << "alpha at sample " << i;  // alpha is lossless
                // One mismatch is enough; going on could report up to 301000 of them.
                if (decoded.pixels[i] != source.pixels[i]) {
                    break;
                }
            } else {
                error += std::abs(int{decoded.pixels[i]} - int{source.pixels[i]});
            }
        }
        // Three of four samples are colour, so the divisor is 1204000 * 0.75 = 903000 and the mean
        // error per colour sample must stay below 2 levels.
        EXPECT_LT(static_cast<double>(error) / (static_cast<double>(source.pixels.size()) * 0.75), 2.0);
    }
}

TEST_F(PlainWebpExport, AGivenUpSaveWritesNothing) {
    const Document document = layered_document(64, 900);
    const QString file = path_of("given-up.webp");
    // The check applies while this object lives, so it needs a name: a temporary would be gone
    // before the save began.
    const ScopedCancelCheck given_up([] { return true; });
    try {
        write_flat_image_file(document, file, QStringLiteral("webp"), ImageSaveOptions{}, nullptr);
        ADD_FAILURE() << "a given-up save wrote its file";
    } catch (const FileReplacementError& error) {
        // The message is the general one for a failed write; the reason code is what tells a
        // cancelled save from a disk error.
        EXPECT_STREQ(error.what(), "Could not write WEBP file");
        EXPECT_EQ(error.reason(), std::make_error_code(std::errc::operation_canceled));
    }
    EXPECT_FALSE(std::filesystem::exists(file.toStdString()));
}

}  // namespace
}  // namespace velmor::ui
