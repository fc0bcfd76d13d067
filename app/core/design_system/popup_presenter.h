#pragma once
// Shows the shared QML dialogs and sheets from C++ entry points. A popup is
// made for one use in the window of a context item, opened, and destroyed
// after it closes; its result reaches a JavaScript callback.
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>

class QQuickItem;

namespace mervato::kit {

// Creates the popup of `file` (a path inside the app module, such as
// "core/design_system/AppConfirmDialog.qml") with `properties`, owned by
// `context` and shown in its window; opens it when `open`. Null (with a
// warning) when it cannot be made.
QObject* createPopup(QQuickItem* context, const QString& file, const QVariantMap& properties, bool open = true);

// Calls `callback` with the popup's result once it has closed (its
// resolved(result) signal), when `accept(result)` holds (always if none).
void whenResolved(QObject* popup, const QJSValue& callback, std::function<bool(const QVariant&)> accept = {},
                  std::function<QVariant(const QVariant&)> map = {});

// Calls `action` once the popup has closed with an explicit true.
void whenConfirmed(QObject* popup, std::function<void()> action);

// Whether a result from QML is an explicit true.
bool isConsent(const QVariant& result);

} // namespace mervato::kit
