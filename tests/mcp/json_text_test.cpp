// JSON strings written from UTF-8 bytes agree byte for byte with Qt's JSON
// writer, which the connector's replies were written with before.

#include "mcp/json_text.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <random>
#include <vector>

namespace {

QByteArray qt_written(const QByteArray& utf8) {
    const QByteArray text =
        QJsonDocument(QJsonArray{QString::fromUtf8(utf8)}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

QByteArray ours(const QByteArray& utf8) {
    QByteArray out = "prefix";
    velmor::ui::append_json_string(out, utf8);
    return out.mid(6);
}

TEST(JsonText, StringsMatchQtsWriter) {
    std::vector<QByteArray> cases = {
        "", "plain", "quote \" and backslash \\", "{\"a\":[1,2],\"b\":\"c\\\\d\"}", "tab\tline\nfeed\rend",
        QByteArray("nul\0inside", 10), "\x7f del", "caf\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x98\x80 face",
    };
    for (int byte = 0; byte < 0x80; ++byte) {
        cases.push_back(QByteArray(1, static_cast<char>(byte)) + "x");
    }
    // Random text over the whole range of code points, surrogates left out.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> code_point(0, 0x10FFFF);
    std::uniform_int_distribution<int> small(0, 0x9F);
    for (int i = 0; i < 200; ++i) {
        QString text;
        for (int k = 0; k < 40; ++k) {
            char32_t c = static_cast<char32_t>(k % 3 == 0 ? code_point(random) : small(random));
            if (c >= 0xD800 && c <= 0xDFFF) {
                c = 0x20;
            }
            text += QString::fromUcs4(&c, 1);
        }
        cases.push_back(text.toUtf8());
    }
    for (const QByteArray& utf8 : cases) {
        EXPECT_EQ(ours(utf8), qt_written(utf8)) << utf8.toHex().toStdString();
    }
}

}  // namespace
