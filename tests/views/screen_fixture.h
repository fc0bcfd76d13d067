#pragma once
// What the controllers of the sign-in, security and settings screens are
// tested against without their screens: a real data service on a fresh file,
// real settings and authentication services registered in the program's
// registry, a fake user verification, and a settings table that can be made
// to fail. Screens themselves are tested in the program's root view
// (root_view_fixture.h).
#include "core/registry/service_registry.h"
#include "fake_platform.h"
#include "service_fixture.h"
#include "services/auth/auth_service.h"
#include "services/settings/database_setting_rows.h"
#include "services/settings/settings_service.h"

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

} // namespace testsupport
