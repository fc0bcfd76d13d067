/*
 * Resolves class names and tags to registry objects for QML, and lets a page dispose the
 * controllers it caused to be made. Both lookups check the registration first, so an unknown name
 * gives a warning and null, not the registry's exception.
 */
#include "qml_registry.h"

#include "core/utils/log_categories.h"
#include "service_registry.h"

namespace mervato {

namespace {
QObject* hand(QObject* object)
{
    // An object without a parent, returned from an invokable method, would otherwise fall to the
    // QML garbage collector.
    if (object)
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}
} // namespace

QmlRegistry::QmlRegistry(QObject* parent)
    : QObject(parent)
{
}

QObject* QmlRegistry::get(const QString& className, const QString& tag)
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.isRegisteredName(className, tag)) {
        qCWarning(lcRegistry).noquote() << "Registry: not registered:" << ServiceRegistry::keyFor(className, tag);
        return nullptr;
    }
    return hand(registry.findByName(className, tag));
}

bool QmlRegistry::isRegistered(const QString& className, const QString& tag) const
{
    return ServiceRegistry::instance().isRegisteredName(className, tag);
}

PageScope::PageScope(QObject* parent)
    : QObject(parent)
{
}

PageScope::~PageScope()
{
    close();
}

QObject* PageScope::controller(const QString& className, const QString& tag)
{
    auto& registry = ServiceRegistry::instance();
    if (!registry.isRegisteredName(className, tag)) {
        qCWarning(lcRegistry).noquote() << "PageScope: not registered:" << ServiceRegistry::keyFor(className, tag);
        return nullptr;
    }
    // Must be asked before findByName(), which makes the instance: afterwards every controller
    // would seem to have existed, and none would be owned here.
    const bool existed = registry.hasInstanceName(className, tag);
    QObject* object = registry.findByName(className, tag);
    const QString key = ServiceRegistry::keyFor(className, tag);
    if (!existed && !registry.isServiceName(className, tag) && !m_owned.contains(key))
        m_owned.append(key);
    return hand(object);
}

void PageScope::close()
{
    auto& registry = ServiceRegistry::instance();
    // Emptied first, so a second close(), such as the destructor's, disposes nothing twice.
    const QStringList owned = std::exchange(m_owned, {});
    for (const QString& key : owned) {
        // Splits at the first '#': "Cart#2" gives "Cart" and "2", while "Cart" gives an empty tag.
        const qsizetype hash = key.indexOf(QLatin1Char('#'));
        const QString name = hash < 0 ? key : key.left(hash);
        const QString tag = hash < 0 ? QString() : key.mid(hash + 1);
        registry.disposeByName(name, tag);
    }
}

} // namespace mervato
