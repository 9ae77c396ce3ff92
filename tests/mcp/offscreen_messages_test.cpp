/*
 * Logs Qt messages through the offscreen filter into a recording handler and compares what
 * arrives. Only a warning whose whole text is kSizeHintsWarning may vanish; the same text as info,
 * or with more after it, must arrive.
 */
#include "mcp/offscreen_messages.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace velmor {
namespace {

std::vector<std::pair<QtMsgType, QString>> received;

void capture(QtMsgType type, const QMessageLogContext&, const QString& message) {
    received.emplace_back(type, message);
}

TEST(OffscreenMessages, OnlyTheSizeHintsWarningIsDropped) {
    const QtMessageHandler before = qInstallMessageHandler(capture);
    // capture has to be installed first, because the messages the filter keeps must reach it. The
    // second call must not make a message arrive twice.
    install_offscreen_message_filter();
    install_offscreen_message_filter();

    qWarning("%s", kSizeHintsWarning);
    qWarning("Another warning");
    qInfo("%s", kSizeHintsWarning);
    qWarning("%s and more", kSizeHintsWarning);
    qCritical("A critical message");
    qInstallMessageHandler(before);

    const std::vector<std::pair<QtMsgType, QString>> expected{
        {QtWarningMsg, "Another warning"},
        {QtInfoMsg, QString::fromLatin1(kSizeHintsWarning)},
        {QtWarningMsg, QString::fromLatin1(kSizeHintsWarning) + " and more"},
        {QtCriticalMsg, "A critical message"},
    };
    EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace velmor
