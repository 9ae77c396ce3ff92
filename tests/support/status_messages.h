#pragma once

// Every text a status bar showed, in order, taken a batch at a time: a
// history step's label may follow a command's result text.

#include <QSignalSpy>
#include <QStatusBar>
#include <QStringList>

namespace velmor::test {

class StatusMessages {
public:
    explicit StatusMessages(QStatusBar* bar) : spy_(bar, &QStatusBar::messageChanged) {}

    // The texts shown since the last call.
    [[nodiscard]] QStringList taken() {
        QStringList texts;
        for (const QList<QVariant>& call : spy_) {
            texts << call.front().toString();
        }
        spy_.clear();
        return texts;
    }

private:
    QSignalSpy spy_;
};

}  // namespace velmor::test
