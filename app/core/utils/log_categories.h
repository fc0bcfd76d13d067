#pragma once
// The program's diagnostic lines, one category per area. Debug lines are on
// by default, like plain qDebug(); QT_LOGGING_RULES turns an area off, e.g.
// "mervato.data.debug=false".
#include <QLoggingCategory>

namespace mervato {

Q_DECLARE_LOGGING_CATEGORY(lcStartup) // "mervato.startup": start-up, restart after a restore
Q_DECLARE_LOGGING_CATEGORY(lcRegistry) // "mervato.registry": lookups from QML
Q_DECLARE_LOGGING_CATEGORY(lcUi) // "mervato.ui": dialogs, popups, placeholders
Q_DECLARE_LOGGING_CATEGORY(lcPlatform) // "mervato.platform": key-value store, secret store
Q_DECLARE_LOGGING_CATEGORY(lcData) // "mervato.data": database file, upgrades, data service
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "mervato.settings"
Q_DECLARE_LOGGING_CATEGORY(lcAuth) // "mervato.auth": password, profile, logo, verification
Q_DECLARE_LOGGING_CATEGORY(lcDocuments) // "mervato.documents": PDF documents, receipts, previews
Q_DECLARE_LOGGING_CATEGORY(lcDrive) // "mervato.drive": cloud drive
Q_DECLARE_LOGGING_CATEGORY(lcBackup) // "mervato.backup"
Q_DECLARE_LOGGING_CATEGORY(lcInventory) // "mervato.inventory": products, categories, item movements
Q_DECLARE_LOGGING_CATEGORY(lcSales) // "mervato.sales": cart and point of sale
Q_DECLARE_LOGGING_CATEGORY(lcPeople) // "mervato.people": customers and suppliers
Q_DECLARE_LOGGING_CATEGORY(lcPurchases) // "mervato.purchases"
Q_DECLARE_LOGGING_CATEGORY(lcFinance) // "mervato.finance": expenses and the cash vault
Q_DECLARE_LOGGING_CATEGORY(lcDashboard) // "mervato.dashboard"

} // namespace mervato
