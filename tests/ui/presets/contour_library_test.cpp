/*
 * Exercises a contour library that keeps its entries as .shc files in one folder, from loading and
 * editing to import and export. The fixture gives each test a fresh temporary directory, in which
 * the contours folder does not exist at first. Test curves go to the library directly, or are
 * encoded to bytes and written as files for it to read. Results are checked through the entry
 * list, a second library on the same folder or a decoded export, and the count of changed signals
 * shows which calls altered something.
 */
#include "ui/presets/contour_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "formats/presets/shc_file.h"

#include <string>
#include <vector>

namespace velmor::ui {
namespace {

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The byte array copies the data, since the vector ends with this function.
QByteArray shc_of(const std::vector<StyleContour>& contours) {
    const std::vector<std::uint8_t> bytes = psd::write_shc(contours);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

StyleContour curve(const std::string& name, float middle) {
    return StyleContour{name, {{0, 0, false}, {128, middle, false}, {255, 255, false}}};
}

struct ContourLibraryTest : ::testing::Test {
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString folder() const { return dir.filePath(QStringLiteral("contours")); }
};

TEST_F(ContourLibraryTest, LoadingListsFilesUpTo64KiB) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    QByteArray exact = shc_of({curve("Exact", 10)});
    // Zeros pad the file to 65536 bytes, the largest size listed, and do not stop the contour
    // before them from being read. One byte more and the file is skipped.
    exact.append(QByteArray(65536 - exact.size(), '\0'));
    write_file(folder() + "/exact.shc", exact);
    QByteArray over = shc_of({curve("Over", 20)});
    over.append(QByteArray(65537 - over.size(), '\0'));
    write_file(folder() + "/over.shc", over);
    // The extension may be upper case, and of the two contours in this file the first one becomes
    // the entry.
    write_file(folder() + "/two.SHC", shc_of({curve("beta", 30), curve("Second", 40)}));
    write_file(folder() + "/bad.shc", "nope");
    write_file(folder() + "/.hidden.shc", shc_of({curve("Hidden", 50)}));
    const ContourLibrary library(folder());
    QStringList seen;
    for (const ContourLibraryEntry& entry : library.entries()) {
        seen << entry.id + ":" + entry.name;
    }
    // The order is by name without regard to case, so beta precedes Exact. Plain character order
    // or the file names would put exact first.
    EXPECT_EQ(seen, (QStringList{"two:beta", "exact:Exact"}));
    EXPECT_TRUE(ContourLibrary(path("none")).entries().empty());
}

TEST_F(ContourLibraryTest, AddingRenamingChangingAndRemoving) {
    ContourLibrary library(folder());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    const QString first = library.add_contour("   ", curve("", 100.4f));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(library.find_entry(first)->name, "Contour 1");
    EXPECT_EQ(library.find_entry(first)->contour.points[1].y, 100.0f) << "the stored form has whole levels";
    // This name differs from the first by case alone and still gets an entry of its own, since the
    // id tells entries apart.
    const QString second = library.add_contour("contour 1", curve("", 100.0f));
    EXPECT_NE(second, first);
    // Both entries now hold the same curve, so the first in the list is returned; the name "x"
    // plays no part.
    EXPECT_EQ(library.find_matching(curve("x", 100.0f))->id, library.entries().front().id);
    EXPECT_EQ(changed.count(), 2);
    // Renaming to the present name succeeds without a signal, while a blank name fails, so the
    // count stays at 2.
    EXPECT_TRUE(library.rename_contour(first, "Contour 1"));
    EXPECT_FALSE(library.rename_contour(first, "  "));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(library.rename_contour(first, "Zed"));
    EXPECT_EQ(library.entries().back().id, first);
    EXPECT_TRUE(library.set_contour_curve(library.entries().front().id, curve("", 10)));
    EXPECT_EQ(library.entries().back().id, first) << "changing a curve keeps the order";
    ContourLibrary reloaded(folder());
    EXPECT_EQ(reloaded.find_entry(first)->name, "Zed");
    EXPECT_EQ(reloaded.find_entry(first)->contour.name, "Zed");
    // The file is gone before the removal, which still succeeds and drops the entry. The second
    // call fails because the id is no longer listed.
    ASSERT_TRUE(QFile::remove(library.shc_path(second)));
    EXPECT_TRUE(library.remove_contour(second));
    EXPECT_FALSE(library.remove_contour(second));
    EXPECT_EQ(library.entries().size(), 1u);
}

TEST_F(ContourLibraryTest, ImportingTwiceAddsOnce) {
    write_file(path("many.shc"), shc_of({curve("Cove", 60), curve("Cove", 60), curve(" ", 70)}));
    ContourLibrary library(folder());
    QSignalSpy changed(&library, &PresetLibraryBase::changed);
    QString error;
    QStringList warnings;
    // The result holds one id per contour in the file. The repeated Cove therefore appears twice
    // with the same id, while the library gains two entries under one signal.
    const QList<QString> first = library.import_shc(path("many.shc"), error, warnings);
    ASSERT_EQ(first.size(), 3) << error.toStdString();
    EXPECT_EQ(first[0], first[1]);
    // A blank name is numbered by the entry count plus one, and Cove is already there.
    EXPECT_EQ(library.find_entry(first[2])->name, "Contour 2");
    EXPECT_EQ(changed.count(), 1);
    const QList<QString> again = library.import_shc(path("many.shc"), error, warnings);
    EXPECT_EQ(again[0], first[0]);
    EXPECT_NE(again[2], first[2]) << "a blank name matches no entry";
    EXPECT_EQ(library.entries().size(), 3u);

    write_file(path("bad.shc"), "8BFS");
    EXPECT_TRUE(library.import_shc(path("bad.shc"), error, warnings).isEmpty());
    EXPECT_EQ(error, "Not a Photoshop contour file");
    EXPECT_TRUE(library.import_shc(path("missing.shc"), error, warnings).isEmpty());
    EXPECT_EQ(error, "Could not read the contour file.");
}

TEST_F(ContourLibraryTest, ExportingWritesInEntryOrder) {
    ContourLibrary library(folder());
    const QString b = library.add_contour("B", curve("", 30));
    const QString a = library.add_contour("A", curve("", 20));
    QString error;
    // An unknown id is passed over, which leaves nothing to write, so the call fails before a file
    // is created.
    EXPECT_FALSE(library.export_shc({"missing"}, path("none.shc"), error));
    EXPECT_EQ(error, "Choose at least one contour to save.");
    EXPECT_FALSE(QFileInfo::exists(path("none.shc")));
    ASSERT_TRUE(library.export_shc({b, a}, path("out.shc"), error)) << error.toStdString();
    QFile file(path("out.shc"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::string read_error;
    const auto read = psd::read_shc(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        read_error);
    ASSERT_TRUE(read) << read_error;
    ASSERT_EQ(read->contours.size(), 2u);
    EXPECT_EQ(read->contours[0].name, "A");
    EXPECT_EQ(read->contours[1].name, "B");
}

}  // namespace
}  // namespace velmor::ui
