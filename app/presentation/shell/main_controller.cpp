/*
 * Keeps the selected tab of the main screen and derives its title and page from two fixed switches
 * over the index. The index changes only in navigateTo, which the back action also goes through.
 */
#include "main_controller.h"

#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "presentation/common/page_files.h"
#include "presentation/pos/sales_controller.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace mervato {

MainController::MainController(QObject* parent)
    : QObject(parent)
{
}

void MainController::onInit()
{
    auto& registry = ServiceRegistry::instance();
    // The result is dropped because the lookup itself is the point; the check lets a registry
    // without a point of sale pass.
    if (registry.isRegistered<SalesController>())
        registry.find<SalesController>();
}

QString MainController::titleOf(int index)
{
    switch (index) {
    case 0: return QStringLiteral("الرئيسية");
    case 1: return QStringLiteral("نقطة البيع");
    case 2: return QStringLiteral("الإعدادات");
    default: return {};
    }
}

QString MainController::pageNameOf(int index)
{
    switch (index) {
    case 0: return QStringLiteral("DashboardView");
    case 1: return QStringLiteral("SalesView");
    case 2: return QStringLiteral("SettingsView");
    default: return {};
    }
}

QUrl MainController::pageSource(int index) const
{
    const QString name = pageNameOf(index);
    if (name.isEmpty())
        return {};
    return pageUrl(name);
}

QString MainController::currentTitle() const
{
    return titleOf(m_currentIndex);
}

void MainController::navigateTo(int index)
{
    // An index outside 0 to 2 leaves the selection as it is, with no signal.
    if (index < 0 || index >= kTabCount)
        return;
    if (index != m_currentIndex) {
        // Set before the signal, so that slots reading currentIndex or currentTitle get the new
        // tab.
        m_currentIndex = index;
        emit currentIndexChanged();
        qCDebug(lcUi).noquote() << QStringLiteral("Tab shown: %1").arg(index);
    }
    // Outside the change check: going from 1 to 1 emits nothing but still reloads the customers.
    if (index == 1) {
        if (SalesController* sales = ServiceRegistry::instance().findOrNull<SalesController>())
            sales->loadCustomers();
    }
}

bool MainController::handleBack()
{
    // From tab 2, the first back selects tab 0 and returns false; the second returns true.
    if (m_currentIndex != 0) {
        navigateTo(0);
        return false;
    }
    return true;
}

void MainController::exitApplication()
{
    if (exitHandler) {
        exitHandler();
        return;
    }
    // Leaving through the event loop lets the database worker finish its
    // queue and close the file; the program then exits with 0.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace mervato
