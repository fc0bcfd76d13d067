/*
 * Builds a QML popup over a context item and brings its result back to C++ or JavaScript.
 * createPopup() makes the popup and opens it if asked; whenResolved() and whenConfirmed() each
 * attach a relay object that passes the resolved signal's value to a stored function. Both reduce
 * that value to a plain QVariant before judging it. They must be called before the popup resolves,
 * because a relay attached later misses the result.
 */
#include "popup_presenter.h"

#include "core/utils/log_categories.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

namespace mervato::kit {

namespace {

// Receives a popup's resolved(QVariant) signal.
class ResultRelay : public QObject {
    Q_OBJECT
public:
    // A child of the popup, so the connection and whatever the stored function captured go when
    // the popup is destroyed.
    ResultRelay(QObject* popup, std::function<void(const QVariant&)> deliver)
        : QObject(popup)
        , m_deliver(std::move(deliver))
    {
    }

public slots:
    void resolved(const QVariant& result)
    {
        if (m_deliver)
            m_deliver(result);
    }

private:
    std::function<void(const QVariant&)> m_deliver;
};

QVariant plain(const QVariant& value)
{
    // A result from QML can arrive wrapped in a QJSValue; unwrapping gives a wrapped true the bool
    // type that isConsent() tests for.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

void connectRelay(QObject* popup, std::function<void(const QVariant&)> deliver)
{
    auto* relay = new ResultRelay(popup, std::move(deliver));
    // Connected by signature text because the signal is declared in QML and has no C++ member to
    // point to; a mismatch shows only at run time, as a failed connection.
    if (!QObject::connect(popup, SIGNAL(resolved(QVariant)), relay, SLOT(resolved(QVariant))))
        qCWarning(lcUi) << "Popup without a resolved(result) signal:" << popup;
}

} // namespace

QObject* createPopup(QQuickItem* context, const QString& file, const QVariantMap& properties, bool open)
{
    if (!context) {
        qCWarning(lcUi).noquote() << "No item to show" << file << "over";
        return nullptr;
    }
    QQmlEngine* engine = qmlEngine(context);
    if (!engine) {
        qCWarning(lcUi).noquote() << "The item given for" << file << "belongs to no QML engine";
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Mervato/") + file));
    if (component.isError()) {
        qCWarning(lcUi).noquote() << "Cannot load" << file << ":" << component.errorString();
        return nullptr;
    }
    QObject* popup = component.beginCreate(engine->rootContext());
    if (!popup) {
        qCWarning(lcUi).noquote() << "Cannot create" << file << ":" << component.errorString();
        return nullptr;
    }
    // Owned by the context item, whose window shows it.
    popup->setParent(context);
    QVariantMap initial = properties;
    // Inserted after the copy, so it overrides a destroyOnClose among the caller's properties.
    initial.insert(QStringLiteral("destroyOnClose"), true);
    // Set before completeCreate(), so the popup's completion handlers already see these values.
    component.setInitialProperties(popup, initial);
    component.completeCreate();
    // Owned by the context item; JavaScript ownership lets it destroy()
    // itself once closed.
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::JavaScriptOwnership);
    if (open)
        QMetaObject::invokeMethod(popup, "open");
    return popup;
}

void whenResolved(QObject* popup, const QJSValue& callback, std::function<bool(const QVariant&)> accept,
                  std::function<QVariant(const QVariant&)> map)
{
    if (!popup || !callback.isCallable())
        return;
    QPointer<QObject> guard(popup);
    connectRelay(popup, [guard, callback, accept = std::move(accept), map = std::move(map)](const QVariant& raw) {
        const QVariant result = plain(raw);
        if (accept && !accept(result))
            return;
        QJSEngine* engine = guard ? qjsEngine(guard.data()) : nullptr;
        QJSValue argument(QJSValue::UndefinedValue);
        // An invalid value, whether from the popup or from map, still calls the callback, with
        // undefined as its argument.
        const QVariant value = map ? map(result) : result;
        if (engine && value.isValid())
            argument = engine->toScriptValue(value);
        QJSValue fn = callback;
        const QJSValue out = fn.call({argument});
        if (out.isError())
            qCWarning(lcUi).noquote() << "Dialog callback failed:" << out.toString();
    });
}

void whenConfirmed(QObject* popup, std::function<void()> action)
{
    if (!popup || !action)
        return;
    connectRelay(popup, [action = std::move(action)](const QVariant& result) {
        if (isConsent(plain(result)))
            action();
    });
}

bool isConsent(const QVariant& result)
{
    // The type is checked first because toBool() alone would also accept the number 1 or the
    // string "true". An invalid result is no consent.
    return result.metaType() == QMetaType::fromType<bool>() && result.toBool();
}

} // namespace mervato::kit

#include "popup_presenter.moc"
