#include "ui/shell/named_descendant.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

namespace velmor::ui::named_descendant_detail {

namespace {

struct Key {
    const QObject* root;
    QString name;
    bool direct;
    bool operator==(const Key& other) const {
        return root == other.root && direct == other.direct && name == other.name;
    }
};

size_t qHash(const Key& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.root, key.name, key.direct);
}

bool direct_only(Qt::FindChildOptions options) { return !options.testFlag(Qt::FindChildrenRecursively); }

QHash<Key, QPointer<QObject>>& table() {
    static QHash<Key, QPointer<QObject>> remembered;
    return remembered;
}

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
    QHash<Key, QPointer<QObject>>& entries = table();
    const bool direct = direct_only(options);
    const auto it = entries.constFind(Key{&root, name, direct});
    if (it == entries.constEnd()) {
        return nullptr;
    }
    QObject* object = it->data();
    if (object == nullptr || object->objectName() != name || !object->metaObject()->inherits(&type) ||
        (direct ? object->parent() != &root : !below(object, root))) {
        return nullptr;
    }
    return object;
}

void remember(const QObject& root, const QString& name, Qt::FindChildOptions options, QObject* found) {
    table().insert(Key{&root, name, direct_only(options)}, found);
}

}  // namespace velmor::ui::named_descendant_detail
