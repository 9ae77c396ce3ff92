// The layer list's drags and drops: its drag data, the drop target by zone,
// indentation and list ends, the preview, and the requests posted drag
// events leave. Offscreen no platform drag runs, so the events are sent
// directly with the list's own drag data.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"

namespace velmor::ui {
namespace {

using Position = LayerListWidget::DropPosition;

// One list row as a test describes it. The vector given to List runs from the top row down, and a
// child is tied to its folder just by following it with a greater depth.
struct Row {
    std::uint64_t id;
    int depth;
    bool folder;
    bool expanded;
    int height;
};

// QListWidget keeps mimeData() protected. Raising it to public lets a test fetch the drag data of
// chosen items without starting a drag.
struct ExposedList : LayerListWidget {
    using LayerListWidget::mimeData;
};

// A list of plain rows (no row widgets), shown so that rows have rectangles.
struct List {
    // Adds the rows in the order given, so the first one is the top row. The show and the event
    // turn at the end are needed before rect_of() or at() is used, because both depend on laid out
    // rows.
    explicit List(const std::vector<Row>& rows) {
        list.resize(240, 400);
        // With single selection the second setSelected(true) of the drop test would drop the
        // first, and its drag data would hold one id instead of two.
        list.setSelectionMode(QAbstractItemView::ExtendedSelection);
        for (const Row& row : rows) {
            auto* item = new QListWidgetItem(QString::number(row.id));
            // The explicit qulonglong fixes the type stored in the QVariant, whichever integer
            // type std::uint64_t is on the platform.
            item->setData(role(LayerListItemRole::LayerId), QVariant::fromValue<qulonglong>(row.id));
            item->setData(role(LayerListItemRole::Depth), row.depth);
            item->setData(role(LayerListItemRole::IsFolder), row.folder);
            item->setData(role(LayerListItemRole::FolderExpanded), row.expanded);
            // The hint's height becomes the height of the row, and the zone tests count their
            // pixels from it.
            item->setSizeHint(QSize(200, row.height));
            list.addItem(item);
        }
        list.show();
        QCoreApplication::processEvents();
    }
    QRect rect_of(std::uint64_t id) { return list.visualItemRect(list.item_for_layer_id(id)); }
    // The point is in viewport coordinates, like the rectangles of rect_of(). The id is empty when
    // the point has no target.
    std::pair<std::optional<std::uint64_t>, Position> at(int x, int y) { return list.drop_target_at(QPoint(x, y)); }

    ExposedList list;
};

// The returned object owns the data. Used as a temporary with get(), it lives until the end of the
// full expression, which is long enough for a parser that returns its result by value.
std::unique_ptr<QMimeData> ids_data(const QByteArray& bytes) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kLayerIdsMimeType), bytes);
    return data;
}

std::unique_ptr<QMimeData> session_data(const QByteArray& bytes) {
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(kLayerSourceSessionMimeType), bytes);
    return data;
}

TEST(LayerListDrag, IdDataSkipsZerosAndMalformedLinesAndSessionDataMustBeOurs) {
    // The zero and the text are skipped one by one; the ids around them stay, in their order.
    EXPECT_EQ(layer_ids_from_mime_data(ids_data("5\n0\nabc\n7").get()), (std::vector<std::uint64_t>{5, 7}));
    // Duplicates are kept. A minus sign, a leading space and 2^64, one more than 64 bits can hold,
    // each disqualify their own line.
    EXPECT_EQ(layer_ids_from_mime_data(ids_data("4\n4\n-1\n 2\n18446744073709551616").get()),
              (std::vector<std::uint64_t>{4, 4}));
    EXPECT_TRUE(layer_ids_from_mime_data(nullptr).empty());
    EXPECT_TRUE(layer_ids_from_mime_data(session_data("1:2").get()).empty());
    // Zeros are dropped on writing too, and the newline stands between ids without a trailing one:
    // {0, 3, 0, 4} becomes "3\n4".
    EXPECT_EQ(layer_ids_to_mime_data({0, 3, 0, 4}), QByteArray("3\n4"));
    EXPECT_EQ(layer_ids_from_mime_data(ids_data(layer_ids_to_mime_data({9, 0, 8})).get()),
              (std::vector<std::uint64_t>{9, 8}));

    // Session data has the form "process id:session id". It is read back as a session just when
    // the process id is that of the running application.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    EXPECT_EQ(layer_drag_source_session_from_mime_data(session_data(layer_drag_source_session_to_mime_data(12)).get()),
              std::optional<std::int64_t>(12));
    // In turn: another process, session zero, a negative session, a third field, a session that is
    // no number, a missing process id and a missing session. Each must give no session.
    for (const QByteArray& bytes : {QByteArray::number(QCoreApplication::applicationPid() + 1) + ":3", pid + ":0",
                                    pid + ":-4", pid + ":3:4", pid + ":x", QByteArray(":3"), pid}) {
        EXPECT_FALSE(layer_drag_source_session_from_mime_data(session_data(bytes).get())) << bytes.toStdString();
    }
    EXPECT_FALSE(layer_drag_source_session_from_mime_data(ids_data("3").get()));
}

TEST(LayerListDrag, ExpandedFoldersSplitIntoThirdsWithAnEightPixelFloor) {
    // An open folder of 60 px, one of 24 px, a layer and a closed folder. Together they are 132 px
    // high, so they fit the 400 px list without scrolling.
    List rows({{1, 0, true, true, 60}, {2, 0, true, true, 24}, {3, 0, false, true, 24}, {4, 0, true, false, 24}});
    const QRect big = rows.rect_of(1);
    // The offsets below hold for a height of exactly 60, so any other height ends the test here.
    ASSERT_EQ(big.height(), 60);
    // 60 px: the top 20 above, the bottom 21 below, the 19 between into.
    EXPECT_EQ(rows.at(30, big.top() + 19).second, Position::AboveItem);
    EXPECT_EQ(rows.at(30, big.top() + 20), std::make_pair(std::optional<std::uint64_t>(1), Position::OnItem));
    EXPECT_EQ(rows.at(30, big.top() + 38).second, Position::OnItem);
    // QRect::bottom() is top + 59, not top + 60. Offset 39 is bottom() - 20 and already counts as
    // below, which makes 39 to 59 the 21 px of that zone.
    EXPECT_EQ(rows.at(30, big.top() + 39).second, Position::BelowItem);
    EXPECT_EQ(rows.list.inferred_drop_position(rows.list.item(0), QPoint(30, big.bottom())), Position::BelowItem);

    // 24 px: 8 above, 7 into, 9 below.
    const QRect small = rows.rect_of(2);
    EXPECT_EQ(rows.at(30, small.top() + 7).second, Position::AboveItem);
    EXPECT_EQ(rows.at(30, small.top() + 8).second, Position::OnItem);
    EXPECT_EQ(rows.at(30, small.top() + 14).second, Position::OnItem);
    // Here bottom() is top + 23, and 23 - 8 = 15 is the first offset of the lower zone.
    EXPECT_EQ(rows.at(30, small.top() + 15).second, Position::BelowItem);

    // A layer and a collapsed folder split at the middle.
    for (const std::uint64_t id : {3u, 4u}) {
        const QRect rect = rows.rect_of(id);
        // For a 24 px row this is top + 11, since (top + top + 23) / 2 rounds down. That pixel
        // belongs to the lower half, and the one above it to the upper half.
        const int mid = (rect.top() + rect.bottom()) / 2;
        EXPECT_EQ(rows.at(30, mid - 1), std::make_pair(std::optional<std::uint64_t>(id), Position::AboveItem));
        EXPECT_EQ(rows.at(30, mid), std::make_pair(std::optional<std::uint64_t>(id), Position::BelowItem));
    }
    EXPECT_EQ(rows.list.inferred_drop_position(nullptr, QPoint()), Position::OnViewport);
}

TEST(LayerListDrag, FolderBottomsIndentationAndListEndsRetarget) {
    // Folder 10 open with 11 and 12 inside; 5 at the bottom.
    List rows({{10, 0, true, true, 30}, {11, 1, false, true, 30}, {12, 1, false, true, 30}, {5, 0, false, true, 30}});
    const QRect folder = rows.rect_of(10);
    // A drop under an open folder's row lands visually between the folder and its first child, so
    // the target becomes the place above layer 11 instead of below folder 10.
    EXPECT_EQ(rows.at(60, folder.bottom() - 1), std::make_pair(std::optional<std::uint64_t>(11), Position::AboveItem));

    // More than 4 px left of the nested row's thumbnail means the parent.
    auto* widget = new QWidget;
    auto* thumbnail = new QWidget(widget);
    // The list reads the left edge of a row's content from the child widget with this name; its x
    // of 40 comes back from row_content_left() below. The plain rows of List have no such widget.
    thumbnail->setObjectName(QStringLiteral("layerContentThumbnail"));
    thumbnail->setGeometry(40, 2, 20, 20);
    rows.list.setItemWidget(rows.list.item_for_layer_id(12), widget);
    QCoreApplication::processEvents();
    const QRect child = rows.rect_of(12);
    QListWidgetItem* nested = rows.list.item_for_layer_id(12);
    // The list is flat, so the parent is worked out from the rows' depths: 12 at depth 1 leads up
    // to 10 at depth 0. A row at depth 0 gives null.
    EXPECT_EQ(rows.list.parent_item_for(nested), rows.list.item_for_layer_id(10));
    EXPECT_EQ(rows.list.parent_item_for(rows.list.item_for_layer_id(5)), nullptr);
    const int left = rows.list.row_content_left(nested).x();
    EXPECT_EQ(left, rows.list.visualItemRect(nested).left() + 40);
    // Five pixels left of the thumbnail is past the tolerance of 4, so the target moves from 12 to
    // its folder 10. Above or below still follows the half of the child row that the pointer is
    // in.
    EXPECT_EQ(rows.at(left - 5, child.top() + 2), std::make_pair(std::optional<std::uint64_t>(10), Position::AboveItem));
    EXPECT_EQ(rows.at(left - 5, child.bottom() - 2),
              std::make_pair(std::optional<std::uint64_t>(10), Position::BelowItem));
    // Exactly 4 px left is still within the tolerance and keeps the nested row as the target.
    EXPECT_EQ(rows.at(left - 4, child.top() + 2), std::make_pair(std::optional<std::uint64_t>(12), Position::AboveItem));

    // Below the last row targets it; an empty list has no target.
    EXPECT_EQ(rows.at(60, rows.rect_of(5).bottom() + 40),
              std::make_pair(std::optional<std::uint64_t>(5), Position::BelowItem));
    List empty({});
    EXPECT_EQ(empty.at(10, 10), std::make_pair(std::optional<std::uint64_t>(), Position::OnViewport));
}

TEST(LayerListDrag, PostedDropsStoreRequestsAndPostTheFinishedCallback) {
    List rows({{3, 0, false, true, 30}, {2, 0, false, true, 30}, {1, 0, false, true, 30}});
    int finished = 0;
    rows.list.set_drop_finished_callback([&] { ++finished; });
    rows.list.set_drag_source_session_id(7);
    rows.list.item(0)->setSelected(true);
    rows.list.item(2)->setSelected(true);
    // Just the item of layer 1 is passed, yet the data names 3 and 1: the selection decides, in
    // row order. The caller owns the returned object, and it must outlive the events below, which
    // hold a plain pointer to it.
    std::unique_ptr<QMimeData> data(rows.list.mimeData({rows.list.item(2)}));
    EXPECT_EQ(layer_ids_from_mime_data(data.get()), (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(layer_drag_source_session_from_mime_data(data.get()), std::optional<std::int64_t>(7));

    QWidget* port = rows.list.viewport();
    // Three pixels into a 30 px row is in its upper half, which later gives the position "above"
    // in the request.
    const QPointF point(40, rows.rect_of(2).top() + 3);
    // Both actions are offered and Alt is held, and the result must be a copy. The event goes to
    // the viewport because that is the widget of a scroll area that receives drags.
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::AltModifier);
    QApplication::sendEvent(port, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    EXPECT_TRUE(rows.list.drop_preview_shown());
    EXPECT_EQ(rows.list.drop_preview_target_id(), std::optional<std::uint64_t>(2));
    auto* line = port->findChild<QWidget*>(QStringLiteral("layerDropInsertionIndicator"));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->geometry().height(), 5);
    EXPECT_EQ(line->geometry().left(), 6);

    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::AltModifier);
    QApplication::sendEvent(port, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(rows.list.drop_preview_shown());
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(finished, 0);  // posted, not called
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 1);
    // Taking the request also clears it, so the second take further down finds nothing.
    const std::optional<LayerDropRequest> request = rows.list.take_drop_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->layer_ids, (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(request->target_layer_id, std::optional<std::uint64_t>(2));
    EXPECT_EQ(request->position, LayerDropPosition::above);
    EXPECT_TRUE(request->copy);
    EXPECT_FALSE(rows.list.take_drop_request());

    // A blocked list ignores entries and drops.
    rows.list.set_drag_blocked(true);
    // The same point and drag data left a request above. With the block on, the drop must leave
    // none.
    QDropEvent blocked(point, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    blocked.setAccepted(true);
    QApplication::sendEvent(port, &blocked);
    EXPECT_FALSE(rows.list.take_drop_request());
}

TEST(LayerListDrag, FileDragsNeedPathsFromTheCallback) {
    List rows({{2, 0, false, true, 30}, {1, 0, false, true, 30}});
    QList<QString> offered;
    int calls = 0;
    // The paths this returns decide whether a drag is a file drag the list accepts. A test changes
    // offered to switch between refusal and acceptance while the URLs stay the same.
    rows.list.set_file_drop_paths_callback([&](const QMimeData*) {
        ++calls;
        return offered;
    });
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))});
    QWidget* port = rows.list.viewport();
    // Two pixels above the bottom of the last row is in its lower half, hence BelowItem for layer
    // 1 at the end.
    const QPoint point(40, rows.rect_of(1).bottom() - 2);

    QDragEnterEvent refused(point, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDropEvent none(point, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &none);
    EXPECT_FALSE(rows.list.take_file_drop_request());

    // The refused events may have asked for paths too, so the count starts again for the accepted
    // drag.
    offered = {QStringLiteral("/tmp/a.png")};
    calls = 0;
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // Move is offered as well, but a file drag settles on copy.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(calls, 1);  // fetched at enter only
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &drop);
    const auto request = rows.list.take_file_drop_request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->paths, offered);
    EXPECT_EQ(request->target_layer_id, std::optional<std::uint64_t>(1));
    // A file request carries the list's own DropPosition, while a layer request carries a
    // LayerDropPosition. The two kinds are stored apart, so a file drop leaves no layer request.
    EXPECT_EQ(request->position, Position::BelowItem);
    EXPECT_FALSE(rows.list.take_drop_request());
}

}  // namespace
}  // namespace velmor::ui
