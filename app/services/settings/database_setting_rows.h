#pragma once
// Rows of system_settings through the data service's open database.
#include "services/settings/setting_rows.h"

#include <QPointer>
#include <memory>

namespace mervato {

class DatabaseService;

class DatabaseSettingRows final : public SettingRows {
public:
    explicit DatabaseSettingRows(DatabaseService* service);
    // Over the registered data service (looked up now, as the services that
    // use it are built after it).
    static std::shared_ptr<SettingRows> fromRegistry();

    QCoro::Task<std::optional<QString>> getSetting(const QString& key) override;
    QCoro::Task<> saveSetting(const QString& key, const QString& value) override;
    QCoro::Task<bool> holdsText(const QString& key) override;
    std::optional<QString> cannotWriteText() const override;

private:
    QPointer<DatabaseService> m_service;
};

} // namespace mervato
