/*
 * Defines the logging categories, each a function returning the category that a log line passes to
 * qCDebug() and its kin. QT_LOGGING_RULES matches the quoted text, not the function name, so
 * changing a string silently detaches any rule written for it.
 */
#include "core/utils/log_categories.h"

namespace mervato {

Q_LOGGING_CATEGORY(lcStartup, "mervato.startup")
Q_LOGGING_CATEGORY(lcRegistry, "mervato.registry")
Q_LOGGING_CATEGORY(lcUi, "mervato.ui")
Q_LOGGING_CATEGORY(lcPlatform, "mervato.platform")
Q_LOGGING_CATEGORY(lcData, "mervato.data")
Q_LOGGING_CATEGORY(lcSettings, "mervato.settings")
Q_LOGGING_CATEGORY(lcAuth, "mervato.auth")
Q_LOGGING_CATEGORY(lcDocuments, "mervato.documents")
Q_LOGGING_CATEGORY(lcDrive, "mervato.drive")
Q_LOGGING_CATEGORY(lcBackup, "mervato.backup")
Q_LOGGING_CATEGORY(lcInventory, "mervato.inventory")
Q_LOGGING_CATEGORY(lcSales, "mervato.sales")
Q_LOGGING_CATEGORY(lcPeople, "mervato.people")
Q_LOGGING_CATEGORY(lcPurchases, "mervato.purchases")
Q_LOGGING_CATEGORY(lcFinance, "mervato.finance")
Q_LOGGING_CATEGORY(lcDashboard, "mervato.dashboard")

} // namespace mervato
