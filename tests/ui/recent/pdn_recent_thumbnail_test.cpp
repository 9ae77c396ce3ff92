// Thumbnails of recent Paint.NET files: the preview pass takes the PNG
// thumbnail from the header alone; without one, a canvas within the cap
// leaves it to the document pass (which reads the layers) and a larger one
// gets none.

#include "ui/recent/recent_thumbnail_reader.h"

#include "formats/pdn/pdn_file_builder.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include <string>

namespace velmor::ui {
namespace {

namespace pt = velmor::pdn::test;
using Outcome = RecentThumbnailOutcome;
using Pass = RecentThumbnailPass;

class PaintNetRecentThumbnail : public ::testing::Test {
protected:
    QString written(const std::string& name, const pt::Bytes& bytes) {
        velmor::test::write_bytes(folder_ / name, bytes);
        return QString::fromStdString((folder_ / name).string());
    }
    static RecentThumbnailReadResult read(const QString& path, Pass pass) {
        return read_recent_thumbnail(path, static_cast<long long>(QFileInfo(path).size()), pass,
                                     kRecentThumbnailLocalLimits);
    }
    velmor::test::ScratchFolder folder_{"velmor-pdn-recent"};
};

TEST_F(PaintNetRecentThumbnail, TheHeadersThumbnailOrTheLayers) {
    const std::string thumbnail = pt::base64(velmor::test::read_bytes(velmor::test::made_by_command(
        folder_, "thumb.png", "/usr/bin/convert -size 40x30 xc:'#ff0000' PNG32:%o")));
    pt::DocSpec doc;
    doc.width = 6;
    doc.height = 4;
    doc.layers = {pt::LayerSpec{.name = "Blue", .width = 6, .height = 4, .bgra = pt::Bytes(96, 0)}};
    for (std::size_t i = 0; i < doc.layers[0].bgra.size(); i += 4) {
        doc.layers[0].bgra[i] = 255;
        doc.layers[0].bgra[i + 3] = 255;
    }

    // A header with its thumbnail, and the layers after it damaged: only the header is read.
    pt::Bytes with_thumbnail = pt::pdn_of(doc, thumbnail);
    with_thumbnail.resize(with_thumbnail.size() - 20);
    const auto preview = read(written("thumb.pdn", with_thumbnail), Pass::preview);
    ASSERT_EQ(preview.outcome, Outcome::ready);
    EXPECT_EQ(preview.image.size(), QSize(40, 30));
    EXPECT_EQ(QColor(preview.image.pixel(0, 0)), QColor(255, 0, 0));

    // No thumbnail: the document pass draws the layers.
    const QString plain = written("plain.pdn", pt::pdn_of(doc));
    EXPECT_EQ(read(plain, Pass::preview).outcome, Outcome::needs_document);
    const auto drawn = read(plain, Pass::document);
    ASSERT_EQ(drawn.outcome, Outcome::ready);
    EXPECT_EQ(drawn.image.size(), QSize(6, 4));
    EXPECT_EQ(QColor(drawn.image.pixel(2, 2)), QColor(0, 0, 255));

    // No thumbnail and a canvas past the cap: none, without reading the layers.
    EXPECT_EQ(read(written("huge.pdn", pt::pdn_file(pt::header_text(300000, 300000, 1), {})), Pass::preview).outcome,
              Outcome::no_thumbnail);
    // A header that runs past the end of the file.
    pt::Bytes cut = pt::pdn_file(pt::header_text(6, 4, 1, thumbnail), {});
    cut.resize(cut.size() / 2);
    EXPECT_EQ(read(written("cut.pdn", cut), Pass::preview).outcome, Outcome::no_thumbnail);
}

}  // namespace
}  // namespace velmor::ui
