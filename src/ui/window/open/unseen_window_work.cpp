/*
 * Keeps work for later on the window itself: a dynamic property marks a skipped document-info
 * refresh, and a child object collects recent-history additions. Catching up clears the property
 * and refreshes once the window no longer counts as unseen. The additions reach the stored lists
 * from a zero timer, an explicit write or the queue's destructor, whichever comes first. Until
 * then a reader can lay the queue over the stored list to see the pending entries.
 */
#include "ui/window/open/unseen_window_work.h"

#include <QObject>
#include <QStatusBar>
#include <QTimer>

#include <utility>
#include <vector>

#include "ui/recent/recent_history.h"
#include "ui/window/main_window.h"
#include "ui/window/mcp_activity.h"
#include "ui/window/script_run_control.h"

namespace velmor::ui {

namespace {

const char* const kDocumentInfoPending = "velmorUnseenDocumentInfoPending";

struct RecentAddition {
    QString key;
    QString path;
    int limit = 0;
};

// The window's queue of stored-history additions, a child so that it goes
// with the window and writes what is left as it goes.
class RecentHistoryQueue : public QObject {
public:
    explicit RecentHistoryQueue(MainWindow& window) : QObject(&window), window_(window) {
        setObjectName(QStringLiteral("recentHistoryWriteQueue"));
    }
    // Runs a last write for additions whose timer never fired. As a child, the queue can be
    // deleted while the window's base class is being destroyed, so write() must not use window_.
    // An exception leaving a destructor would end the program.
    ~RecentHistoryQueue() override {
        try {
            write();
        } catch (...) {
            // No memory as the window goes: those entries are not stored.
        }
    }
    RecentHistoryQueue(const RecentHistoryQueue&) = delete;
    RecentHistoryQueue& operator=(const RecentHistoryQueue&) = delete;

    void add(RecentAddition addition) {
        // Only the addition that makes the queue non-empty schedules a write; later ones join it.
        const bool first = additions_.empty();
        additions_.push_back(std::move(addition));
        if (first) {
            schedule();
        }
    }

    void write() {
        // Taken first: a write that reads the lists again finds nothing queued.
        const std::vector<RecentAddition> additions = std::exchange(additions_, {});
        // Replayed oldest first, so queuing a and then b leaves b in front of a. Removing the path
        // first keeps a reopened file from being listed twice.
        for (const RecentAddition& addition : additions) {
            (void)update_recent_history(addition.key, addition.limit, [&](QList<QString>& list) {
                list.removeAll(addition.path);
                list.prepend(addition.path);
            });
        }
    }

    // Replays the queue as write() does, but on a copy and without applying the limit, so the
    // result can be longer than the stored list will be.
    [[nodiscard]] QList<QString> with_additions(const QString& key, QList<QString> list) const {
        for (const RecentAddition& addition : additions_) {
            if (addition.key == key) {
                list.removeAll(addition.path);
                list.prepend(addition.path);
            }
        }
        return list;
    }

private:
    // A script's run pumps events between its calls: the write waits for the
    // run to end, whose reply goes out first, and then for the turn after it.
    void schedule() {
        ScriptRunControl* run = window_.existing_script_run_control();
        if (run != nullptr && run->run_active()) {
            // An explicit write during a run empties the queue, so the next addition comes here
            // again; the kept connection stops it from connecting twice.
            if (!run_end_) {
                run_end_ = connect(run, &ScriptRunControl::run_state_changed, this, [this, run] {
                    if (!run->run_active()) {
                        // Emptied as well as disconnected, so that additions made in a later run
                        // can wait for that run's end.
                        disconnect(std::exchange(run_end_, {}));
                        QTimer::singleShot(0, this, [this] { write(); });
                    }
                });
            }
            return;
        }
        QTimer::singleShot(0, this, [this] { write(); });
    }

    MainWindow& window_;
    std::vector<RecentAddition> additions_;
    QMetaObject::Connection run_end_;
};

// Null until the first addition. The name must match the one set in the constructor.
[[nodiscard]] RecentHistoryQueue* queue_of(MainWindow& window) {
    return window.findChild<RecentHistoryQueue*>(QStringLiteral("recentHistoryWriteQueue"),
                                                 Qt::FindDirectChildrenOnly);
}

}  // namespace

bool window_unseen(const MainWindow& window) {
    return window.unattended_automation_flag() && (!window.isVisible() || !window.updatesEnabled());
}

bool defer_unseen_document_info(MainWindow& window) {
    if (!window_unseen(window)) {
        return false;
    }
    window.setProperty(kDocumentInfoPending, true);
    return true;
}

void catch_up_unseen_window(MainWindow& window) {
    if (window_unseen(window)) {
        return;
    }
    if (window.property(kDocumentInfoPending).toBool()) {
        // An invalid QVariant removes the dynamic property, so the refresh is made once for
        // however many deferrals.
        window.setProperty(kDocumentInfoPending, QVariant());
        window.refresh_document_info();
    }
    for (McpActivity* strip : window.statusBar()->findChildren<McpActivity*>(Qt::FindDirectChildrenOnly)) {
        strip->catch_up();
    }
}

void queue_recent_history_addition(MainWindow& window, const QString& key, const QString& path, int limit) {
    RecentHistoryQueue* queue = queue_of(window);
    if (queue == nullptr) {
        queue = new RecentHistoryQueue(window);
    }
    queue->add({key, path, limit});
}

void write_queued_recent_history(MainWindow& window) {
    if (RecentHistoryQueue* queue = queue_of(window)) {
        queue->write();
    }
}

QList<QString> with_queued_recent_history(MainWindow& window, const QString& key, QList<QString> stored) {
    if (const RecentHistoryQueue* queue = queue_of(window)) {
        return queue->with_additions(key, std::move(stored));
    }
    return stored;
}

}  // namespace velmor::ui
