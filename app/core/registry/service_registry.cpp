/*
 * Keeps entries by key, makes their instances on first lookup and closes and deletes them on
 * disposal. The name-based methods turn class name and tag into a key and work on the same map,
 * while m_order remembers the order of registration for reset(). Factories and close callbacks may
 * call back into the registry, so the map is brought up to date before an object is closed, and
 * looked up afresh after a factory ran.
 */
#include "service_registry.h"

namespace mervato {

ServiceRegistry& ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}

ServiceRegistry::~ServiceRegistry()
{
    reset();
}

QObject* ServiceRegistry::findByKey(const QString& key)
{
    if (!m_entries.contains(key))
        throw RegistryError(QStringLiteral("\"%1\" not found. You need to register it first").arg(key).toStdString());
    return instanceFor(key);
}

// The key must be in the map, as findByKey() ensures: the iterator is used unchecked.
QObject* ServiceRegistry::instanceFor(const QString& key)
{
    auto it = m_entries.find(key);
    if (it->instance)
        return it->instance;
    // The factory may itself look up other types, which can rehash the map:
    // take a copy of the factory and look the entry up again afterwards.
    const auto factory = it->factory;
    if (!factory)
        throw RegistryError(QStringLiteral("\"%1\" has no instance and no factory").arg(key).toStdString());
    QObject* made = factory();
    it = m_entries.find(key);
    if (it == m_entries.end()) {
        delete made;
        throw RegistryError(QStringLiteral("\"%1\" was removed while it was being created").arg(key).toStdString());
    }
    if (it->instance) { // made meanwhile by a nested lookup
        // The instance stored first wins, since the nested caller may already hold it; this one
        // goes without being announced.
        delete made;
        return it->instance;
    }
    it->instance = made;
    emit instanceCreated(key);
    return made;
}

// Returns whether anything changed: a recreating factory with no instance gives false, while any
// other entry removed gives true even if nothing was ever made. A permanent instance goes only
// with force.
bool ServiceRegistry::disposeByKey(const QString& key, bool force)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return false;
    if (it->kind == RegistrationKind::PermanentInstance && !force)
        return false;
    // Copied out because erasing invalidates the iterator. With the entry updated before close()
    // runs, a lookup from there cannot return the dying object.
    QObject* object = it->instance;
    const auto close = it->close;
    const bool keep = it->kind == RegistrationKind::RecreatingFactory;
    if (keep) {
        it->instance = nullptr;
    } else {
        m_entries.erase(it);
        m_order.removeOne(key);
    }
    if (object) {
        close(object);
        delete object;
        emit instanceDisposed(key);
    }
    return object != nullptr || !keep;
}

void ServiceRegistry::reset()
{
    // Dispose in reverse order of registration: later registrations may use
    // earlier ones while they close.
    const QStringList order = m_order;
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        auto entry = m_entries.find(*it);
        if (entry == m_entries.end())
            continue;
        QObject* object = entry->instance;
        const auto close = entry->close;
        m_entries.erase(entry);
        if (object) {
            close(object);
            delete object;
            emit instanceDisposed(*it);
        }
    }
    m_entries.clear();
    m_order.clear();
}

QObject* ServiceRegistry::findByName(const QString& className, const QString& tag)
{
    return findByKey(keyFor(className, tag));
}

// Makes the instance if there is none yet. False covers an unregistered name, a failed creation
// and a method that could not be invoked.
bool ServiceRegistry::invokeIfRegistered(const QString& className, const char* method, const QString& tag)
{
    if (!isRegisteredName(className, tag))
        return false;
    QObject* target = nullptr;
    try {
        target = findByName(className, tag);
    } catch (const std::exception&) {
        return false;
    }
    return target && QMetaObject::invokeMethod(target, method);
}

bool ServiceRegistry::isRegisteredName(const QString& className, const QString& tag) const
{
    return m_entries.contains(keyFor(className, tag));
}

bool ServiceRegistry::disposeByName(const QString& className, const QString& tag, bool force)
{
    return disposeByKey(keyFor(className, tag), force);
}

bool ServiceRegistry::isServiceName(const QString& className, const QString& tag) const
{
    auto it = m_entries.constFind(keyFor(className, tag));
    return it != m_entries.cend() && it->service;
}

bool ServiceRegistry::hasInstanceName(const QString& className, const QString& tag) const
{
    auto it = m_entries.constFind(keyFor(className, tag));
    return it != m_entries.cend() && it->instance;
}

RegistrationKind ServiceRegistry::kindOf(const QString& className, const QString& tag) const
{
    auto it = m_entries.constFind(keyFor(className, tag));
    // Throws on an unknown name, where the neighbouring queries answer false or null.
    if (it == m_entries.cend())
        throw RegistryError(QStringLiteral("\"%1\" not found").arg(keyFor(className, tag)).toStdString());
    return it->kind;
}

const QMetaObject* ServiceRegistry::metaObjectOf(const QString& className, const QString& tag) const
{
    auto it = m_entries.constFind(keyFor(className, tag));
    return it == m_entries.cend() ? nullptr : it->metaObject;
}

QStringList ServiceRegistry::registrations() const
{
    return m_order;
}

} // namespace mervato
