#pragma once
// What the sign-in, onboarding and main screens are tested against: a real
// data service on a fresh file, real settings and authentication services
// registered in the program's registry, a fake user verification, and a
// settings table that can be made to fail; plus small helpers to find and
// press items of a loaded screen.
#include "core/registry/service_registry.h"
#include "fake_platform.h"
#include "qml_harness.h"
#include "service_fixture.h"
#include "services/auth_service.h"
#include "services/database_setting_rows.h"
#include "services/settings_service.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>
#include <stdexcept>

namespace testsupport {

// The settings table of the data service, which fails every read and write
// while `failing` is on (as when the database file cannot be read).
class FailingSettingRows final : public mervato::SettingRows {
public:
    explicit FailingSettingRows(mervato::DatabaseService* service)
        : m_rows(service)
    {
    }
    bool failing = false;

    QCoro::Task<std::optional<QString>> getSetting(const QString& key) override
    {
        if (failing)
            throw std::runtime_error("database disk image is malformed");
        const std::optional<QString> value = co_await m_rows.getSetting(key);
        co_return value;
    }
    QCoro::Task<> saveSetting(const QString& key, const QString& value) override
    {
        if (failing)
            throw std::runtime_error("database disk image is malformed");
        co_await m_rows.saveSetting(key, value);
    }

private:
    mervato::DatabaseSettingRows m_rows;
};

struct ScreenFixture : ServiceFixture {
    FakeUserVerification verification;
    std::shared_ptr<FailingSettingRows> rows;
    mervato::SettingsService* settings = nullptr;
    mervato::AuthService* auth = nullptr;

    ScreenFixture()
    {
        rows = std::make_shared<FailingSettingRows>(database);
        auto& registry = mervato::ServiceRegistry::instance();
        settings = registry.put(std::make_unique<mervato::SettingsService>(nullptr, &store));
        QCoro::waitFor(settings->init());
        auth = registry.put(std::make_unique<mervato::AuthService>(rows, &store, &verification));
        QCoro::waitFor(auth->init());
    }

    QString initialPassword() const { return auth->initialPassword(); }
};

// The object named `name` anywhere in the window: items, popups and what
// they hold.
inline QObject* findIn(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject* child : root->children()) {
        if (QObject* found = findIn(child, name))
            return found;
    }
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems()) {
            if (child->parent() == root)
                continue; // already searched as a QObject child
            if (QObject* found = findIn(child, name))
                return found;
        }
    }
    return nullptr;
}

inline QObject* find(const LoadedView& view, const QString& name)
{
    return findIn(view.window->contentItem(), name);
}

inline QQuickItem* findItem(const LoadedView& view, const QString& name)
{
    return qobject_cast<QQuickItem*>(find(view, name));
}

// Whether the item and all its ancestors are visible.
inline bool shown(QQuickItem* item)
{
    return item && item->isVisible() && item->opacity() > 0;
}

// A left click at the item's centre, as a person would press it.
inline void press(const LoadedView& view, QQuickItem* item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(view.window.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// Types `text` one key at a time into the item that has the focus.
inline void type(const LoadedView& view, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(view.window.get(), c.toLatin1());
}

} // namespace testsupport
