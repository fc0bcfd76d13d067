#pragma once
// The service registry: one registration per type (plus optional text tags),
// owning every service and controller of the program.
//
// Rules callers rely on:
//  - kinds: an instance given at once (its onInit() runs during the
//    registration), the same marked permanent, a factory whose instance is
//    made on the first lookup, and a factory that stays after its instance is
//    disposed so the next lookup makes a new one;
//  - registering a type that is already registered keeps the first
//    registration and returns its instance (made through its factory if need be);
//  - find() makes the instance through the factory; finding an unregistered
//    type throws RegistryError; isRegistered() makes nothing;
//  - reset() disposes every instance, permanent ones included, and drops
//    every registration;
//  - controllers made through a PageScope are disposed when the page closes;
//    services are never disposed that way.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace mervato {

class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RegistrationKind {
    Instance,
    PermanentInstance,
    LazyFactory,
    RecreatingFactory,
};

class ServiceRegistry : public QObject {
    Q_OBJECT
public:
    // The program's registry.
    static ServiceRegistry& instance();

    ServiceRegistry() = default;
    ~ServiceRegistry() override;

    // Registers an instance. Its onInit() runs now. When the type is already
    // registered `object` is dropped and the registered instance returned.
    template <class T>
    T* put(std::unique_ptr<T> object, const QString& tag = {}, bool permanent = false)
    {
        static_assert(std::is_base_of_v<QObject, T>, "registered types are QObjects");
        const QString key = keyOf<T>(tag);
        if (m_entries.contains(key))
            return static_cast<T*>(instanceFor(key));
        Entry entry = makeEntry<T>(tag, permanent ? RegistrationKind::PermanentInstance : RegistrationKind::Instance);
        entry.service = true;
        T* raw = object.release();
        entry.instance = raw;
        m_entries.insert(key, std::move(entry));
        m_order.append(key);
        runInit(raw);
        emit instanceCreated(key);
        return raw;
    }

    // Registers a factory. The instance is made on the first lookup; with
    // `recreate` the factory stays after disposal. `service` registrations are
    // never disposed by a page scope.
    template <class T>
    void lazyPut(std::function<std::unique_ptr<T>()> factory, const QString& tag = {}, bool recreate = false,
                 bool service = false)
    {
        static_assert(std::is_base_of_v<QObject, T>, "registered types are QObjects");
        const QString key = keyOf<T>(tag);
        if (m_entries.contains(key))
            return;
        Entry entry = makeEntry<T>(tag, recreate ? RegistrationKind::RecreatingFactory : RegistrationKind::LazyFactory);
        entry.service = service;
        entry.factory = [factory = std::move(factory)]() -> QObject* {
            std::unique_ptr<T> made = factory();
            T* raw = made.release();
            runInit(raw);
            return raw;
        };
        m_entries.insert(key, std::move(entry));
        m_order.append(key);
    }

    template <class T>
    T* find(const QString& tag = {})
    {
        return static_cast<T*>(findByKey(keyOf<T>(tag)));
    }

    // find() when registered, else null.
    template <class T>
    T* findOrNull(const QString& tag = {})
    {
        const QString key = keyOf<T>(tag);
        return m_entries.contains(key) ? static_cast<T*>(findByKey(key)) : nullptr;
    }

    template <class T>
    bool isRegistered(const QString& tag = {}) const
    {
        return m_entries.contains(keyOf<T>(tag));
    }

    // Whether an instance exists now (a factory not yet used has none).
    template <class T>
    bool hasInstance(const QString& tag = {}) const
    {
        auto it = m_entries.constFind(keyOf<T>(tag));
        return it != m_entries.cend() && it->instance;
    }

    // Disposes the instance. A re-creating factory stays registered; every
    // other registration is dropped. Permanent instances only go with `force`.
    // Returns whether anything was disposed.
    template <class T>
    bool dispose(const QString& tag = {}, bool force = false)
    {
        return disposeByKey(keyOf<T>(tag), force);
    }

    void reset();

    // By class name, for QML and for callers that only know a name.
    QObject* findByName(const QString& className, const QString& tag = {});
    bool isRegisteredName(const QString& className, const QString& tag = {}) const;
    bool disposeByName(const QString& className, const QString& tag = {}, bool force = false);
    // Calls `method` (an invokable taking no arguments) on the registered
    // object of `className`, made if need be. False, and nothing called,
    // when the type is not registered or could not be made. Lets a screen's
    // controller refresh another one it must not depend on.
    bool invokeIfRegistered(const QString& className, const char* method, const QString& tag = {});
    bool isServiceName(const QString& className, const QString& tag = {}) const;
    bool hasInstanceName(const QString& className, const QString& tag = {}) const;
    RegistrationKind kindOf(const QString& className, const QString& tag = {}) const;
    // The registered type's meta-object (its invokables, slots and
    // properties), without making an instance; null when not registered.
    const QMetaObject* metaObjectOf(const QString& className, const QString& tag = {}) const;

    // Registrations in the order they were made, as "ClassName" or "ClassName#tag".
    QStringList registrations() const;

    static QString keyFor(const QString& className, const QString& tag)
    {
        return tag.isEmpty() ? className : className + QLatin1Char('#') + tag;
    }

signals:
    void instanceCreated(const QString& key);
    void instanceDisposed(const QString& key);

private:
    struct Entry {
        QString className;
        QString tag;
        RegistrationKind kind = RegistrationKind::Instance;
        const QMetaObject* metaObject = nullptr;
        bool service = false;
        std::function<QObject*()> factory;
        std::function<void(QObject*)> close;
        QObject* instance = nullptr;
    };

public:
    // Types are known by their class name without namespace ("SalesController").
    template <class T>
    static QString nameOf()
    {
        const QString full = QString::fromLatin1(T::staticMetaObject.className());
        const qsizetype colon = full.lastIndexOf(QLatin1Char(':'));
        return colon < 0 ? full : full.mid(colon + 1);
    }

private:
    template <class T>
    static QString keyOf(const QString& tag)
    {
        return keyFor(nameOf<T>(), tag);
    }

    template <class T>
    static Entry makeEntry(const QString& tag, RegistrationKind kind)
    {
        Entry e;
        e.className = nameOf<T>();
        e.tag = tag;
        e.kind = kind;
        e.metaObject = &T::staticMetaObject;
        e.close = [](QObject* o) {
            if constexpr (requires(T & t) { t.onClose(); })
                static_cast<T*>(o)->onClose();
        };
        return e;
    }

    template <class T>
    static void runInit(T* object)
    {
        if constexpr (requires(T & t) { t.onInit(); })
            object->onInit();
    }

    QObject* findByKey(const QString& key);
    QObject* instanceFor(const QString& key);
    bool disposeByKey(const QString& key, bool force);

    QHash<QString, Entry> m_entries;
    QStringList m_order;
};

} // namespace mervato
