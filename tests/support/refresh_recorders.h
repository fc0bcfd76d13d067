#pragma once
// Stand-ins for the controllers the refresh table reloads: each records the
// reloads it is asked for as "Class[#tag].method" in fake::calls(); the
// registry knows them by their class names, as it knows the real ones.
#include "core/registry/service_registry.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QtTest>

namespace fake {

using mervato::ServiceRegistry;

inline QStringList& calls()
{
    static QStringList log;
    return log;
}

class Recorder : public QObject {
    Q_OBJECT
public:
    QString tag;

protected:
    void note(const char* method)
    {
        const QString full = QString::fromLatin1(metaObject()->className());
        const QString name = full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
        calls() << name + (tag.isEmpty() ? QString() : QLatin1Char('#') + tag) + QLatin1Char('.')
                + QLatin1String(method);
    }
};

class CategoryController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void fetchCategories() { note("fetchCategories"); }
};
class FinanceController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void fetchData() { note("fetchData"); }
};
class DashboardController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void fetchStats() { note("fetchStats"); }
};
class InventoryController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void fetchProducts() { note("fetchProducts"); }
    Q_INVOKABLE void refreshChangedProducts() { note("refreshChangedProducts"); }
};
class PeopleController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void fetchPeople() { note("fetchPeople"); }
};
class PurchasesController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void fetchPurchases() { note("fetchPurchases"); }
};
class SalesController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void loadData() { note("loadData"); }
    Q_INVOKABLE void loadProducts() { note("loadProducts"); }
    Q_INVOKABLE void loadCustomers() { note("loadCustomers"); }
};
class SalesHistoryController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void refreshSales() { note("refreshSales"); }
};
class CustomerDetailsController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void fetchData() { note("fetchData"); }
};
class SupplierDetailsController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void fetchData() { note("fetchData"); }
};
class AnalyticsController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void loadAllReports() { note("loadAllReports"); }
};
class QuotationsController : public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void loadInitialData() { note("loadInitialData"); }
};

template <class T>
void registerOne(const QString& tag, bool lazy)
{
    auto& r = ServiceRegistry::instance();
    if (lazy) {
        r.lazyPut<T>(
            [tag] {
                auto made = std::make_unique<T>();
                made->tag = tag;
                return made;
            },
            tag, true);
        return;
    }
    auto made = std::make_unique<T>();
    made->tag = tag;
    r.put(std::move(made), tag);
}

// "Class", "Class#tag", "~Class" (made on first request).
inline void registerByName(QString entry)
{
    const bool lazy = entry.startsWith(QLatin1Char('~'));
    if (lazy)
        entry.remove(0, 1);
    const QString name = entry.section(QLatin1Char('#'), 0, 0);
    const QString tag = entry.section(QLatin1Char('#'), 1);
    static const QHash<QString, void (*)(const QString&, bool)> makers{
        {QStringLiteral("CategoryController"), &registerOne<CategoryController>},
        {QStringLiteral("FinanceController"), &registerOne<FinanceController>},
        {QStringLiteral("DashboardController"), &registerOne<DashboardController>},
        {QStringLiteral("InventoryController"), &registerOne<InventoryController>},
        {QStringLiteral("PeopleController"), &registerOne<PeopleController>},
        {QStringLiteral("PurchasesController"), &registerOne<PurchasesController>},
        {QStringLiteral("SalesController"), &registerOne<SalesController>},
        {QStringLiteral("SalesHistoryController"), &registerOne<SalesHistoryController>},
        {QStringLiteral("CustomerDetailsController"), &registerOne<CustomerDetailsController>},
        {QStringLiteral("SupplierDetailsController"), &registerOne<SupplierDetailsController>},
        {QStringLiteral("AnalyticsController"), &registerOne<AnalyticsController>},
        {QStringLiteral("QuotationsController"), &registerOne<QuotationsController>},
    };
    QVERIFY2(makers.contains(name), qPrintable(name));
    makers.value(name)(tag, lazy);
}

} // namespace fake
