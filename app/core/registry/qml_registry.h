#pragma once
// How screens reach services and controllers. QML never owns what it gets:
// every object stays owned by the registry (C++ ownership).
#include <QObject>
#include <QQmlEngine>
#include <QStringList>

namespace mervato {

// Services and controllers by class name, for the whole program.
class QmlRegistry : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Registry)
    QML_SINGLETON
public:
    explicit QmlRegistry(QObject* parent = nullptr);
    // The registered instance (made through its factory when needed), or null
    // with a warning when the name is not registered.
    Q_INVOKABLE QObject* get(const QString& className, const QString& tag = {});
    Q_INVOKABLE bool isRegistered(const QString& className, const QString& tag = {}) const;
};

// A page's hold on its controllers: controllers first made through a scope are
// disposed when the scope goes away with its page. Services are left alone.
class PageScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PageScope(QObject* parent = nullptr);
    ~PageScope() override;
    Q_INVOKABLE QObject* controller(const QString& className, const QString& tag = {});
    // Disposes the controllers this scope made; also run on destruction.
    Q_INVOKABLE void close();
    QStringList ownedKeys() const { return m_owned; }

private:
    QStringList m_owned;
};

} // namespace mervato
