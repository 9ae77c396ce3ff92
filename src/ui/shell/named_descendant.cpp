/*
 * Keeps, for each root object, weak pointers to descendants already found by name, and checks a
 * pointer again before handing it out. The first remember call for a root puts it under watch; a
 * new child of the root clears its entries, and its destruction drops them. A null answer from
 * remembered means the caller has to search.
 */
#include "ui/shell/named_descendant.h"

#include <QEvent>
#include <QHash>
#include <QMetaObject>
#include <QPointer>

namespace velmor::ui::named_descendant_detail {

namespace {

// The search depth is part of the key because a direct and a recursive search for one name can
// find different objects.
struct Key {
    QString name;
    bool direct;
    bool operator==(const Key& other) const { return direct == other.direct && name == other.name; }
};

size_t qHash(const Key& key, size_t seed = 0) noexcept { return qHashMulti(seed, key.name, key.direct); }

using Entries = QHash<Key, QPointer<QObject>>;

// Forgets a root's entries when it gets a new child, which findChild would
// find before a remembered deeper object of the same name, and when it goes.
class Watcher final : public QObject {
public:
    // Keyed by address, so a destroyed root must be removed before a new object can reuse its
    // address.
    QHash<const QObject*, Entries> roots;

    Entries& entries_of(const QObject& root) {
        const auto it = roots.find(&root);
        if (it != roots.end()) {
            return *it;
        }
        auto* watched = const_cast<QObject*>(&root);
        watched->installEventFilter(this);
        QObject::connect(watched, &QObject::destroyed, this, [this, watched] { roots.remove(watched); });
        return roots[&root];
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded) {
            if (const auto it = roots.find(watched); it != roots.end()) {
                // Only the entries are cleared; the root stays listed, so entries_of does not
                // connect to it a second time.
                it->clear();
            }
        }
        return false;
    }
};

Watcher& watcher() {
    // Never deleted, so it is still there for roots that are destroyed late at exit.
    static Watcher* instance = new Watcher;
    return *instance;
}

bool direct_only(Qt::FindChildOptions options) { return !options.testFlag(Qt::FindChildrenRecursively); }

// Starts at the parent, so the root does not count as below itself.
bool below(const QObject* object, const QObject& root) {
    for (const QObject* parent = object->parent(); parent != nullptr; parent = parent->parent()) {
        if (parent == &root) {
            return true;
        }
    }
    return false;
}

}  // namespace

QObject* remembered(const QObject& root, const QString& name, const QMetaObject& type,
                    Qt::FindChildOptions options) {
    const auto roots = watcher().roots.constFind(&root);
    if (roots == watcher().roots.constEnd()) {
        return nullptr;
    }
    const bool direct = direct_only(options);
    const auto it = roots->constFind(Key{name, direct});
    if (it == roots->constEnd()) {
        return nullptr;
    }
    QObject* object = it->data();
    // Renaming or moving a descendant does not clear the entries, hence these checks on each
    // lookup.
    if (object == nullptr || object->objectName() != name || !object->metaObject()->inherits(&type) ||
        (direct ? object->parent() != &root : !below(object, root))) {
        return nullptr;
    }
    return object;
}

void remember(const QObject& root, const QString& name, Qt::FindChildOptions options, QObject* found) {
    watcher().entries_of(root).insert(Key{name, direct_only(options)}, found);
}

}  // namespace velmor::ui::named_descendant_detail
