#pragma once

// A named object below a root, found as QObject::findChild finds it and then
// remembered: a window-wide search walks thousands of objects, and the
// window's controls look their neighbours up by name after every change. A
// remembered object serves while it lives, keeps its name and its type and
// is still below the root, and until the root gets a new child (which
// findChild would look at first); otherwise the root is searched again. With
// names that are unique below the root the answer is findChild's. GUI thread
// only.

#include <QObject>
#include <QString>

#include <type_traits>

namespace velmor::ui {

namespace named_descendant_detail {
[[nodiscard]] QObject* remembered(const QObject& root, const QString& name, const QMetaObject& type,
                                  Qt::FindChildOptions options);
void remember(const QObject& root, const QString& name, Qt::FindChildOptions options, QObject* found);
}  // namespace named_descendant_detail

// root.findChild<T>(name, options), remembered.
template <typename T>
[[nodiscard]] T find_named_descendant(const QObject& root, const QString& name,
                                      Qt::FindChildOptions options = Qt::FindChildrenRecursively) {
    using Type = std::remove_cv_t<std::remove_pointer_t<T>>;
    if (QObject* hit = named_descendant_detail::remembered(root, name, Type::staticMetaObject, options)) {
        return static_cast<T>(hit);
    }
    T found = root.findChild<T>(name, options);
    if (found != nullptr) {
        named_descendant_detail::remember(root, name, options, found);
    }
    return found;
}

}  // namespace velmor::ui
