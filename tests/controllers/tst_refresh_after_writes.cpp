// The refresh table: every target names a class the program registers (or
// a screen type of the QML module) and a method it can be asked to run,
// targets still to come are marked, and refreshAfter() reaches the
// registered controllers in the table's order, under the right tags,
// skipping what the registry does not know.
#include "app_runtime.h"
#include "core/registry/service_registry.h"
#include "presentation/common/refresh_after_writes.h"
#include "refresh_recorders.h"
#include "services/database/database_service.h"
#include "startup.h"
#include "test_support.h"

#include <QMetaEnum>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>

using namespace mervato;
using refresh::Write;

namespace {

// Every class of the program's start-up registrations.
const QStringList kEveryController{
    QStringLiteral("CategoryController"),        QStringLiteral("FinanceController"),
    QStringLiteral("DashboardController"),       QStringLiteral("InventoryController"),
    QStringLiteral("PeopleController"),          QStringLiteral("PurchasesController"),
    QStringLiteral("SalesController"),           QStringLiteral("SalesHistoryController"),
    QStringLiteral("CustomerDetailsController"), QStringLiteral("SupplierDetailsController"),
    QStringLiteral("AnalyticsController"),       QStringLiteral("QuotationsController"),
};

// Whether `meta` has an invokable or slot `method` that takes no arguments.
bool canRun(const QMetaObject* meta, const char* method)
{
    // The appended "()" makes the lookup match the empty parameter list exactly. A method whose
    // arguments all have defaults is found too, because moc lists a shorter signature for it.
    // Inherited methods count as well.
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature((QByteArray(method) + "()").constData()));
    if (index < 0)
        return false;
    const QMetaMethod m = meta->method(index);
    // indexOfMethod() also finds signals, so a signal of the same name must be turned down here.
    return m.methodType() == QMetaMethod::Method || m.methodType() == QMetaMethod::Slot;
}

// Names a target for row titles and messages, and serves as the key that removes duplicates from
// the pending list. A person-tagged target reads "CustomerDetailsController#<person>.fetchData",
// since the id is known only when a write happens.
QString describe(const refresh::Target& t)
{
    return QStringLiteral("%1%2.%3").arg(QLatin1String(t.className),
                                         t.tag == refresh::Tag::Person ? QStringLiteral("#<person>") : QString(),
                                         QLatin1String(t.method));
}

} // namespace

// Each data row starts from an empty registry and an empty call log. m_engine stays null until a
// test creates it, and a test must do so before anything reaches qmlType().
class TestRefreshAfterWrites : public QObject {
    Q_OBJECT

    std::unique_ptr<QQmlEngine> m_engine;

    // The class of a QML type of the app's module, null when the module has
    // no type of that name: the screens still to come register their
    // controllers there, not at start-up.
    const QMetaObject* qmlType(const QString& className)
    {
        QQmlComponent probe(m_engine.get());
        // Only a property of the wanted type is declared, with null as its value, so no controller
        // is constructed. A name the module lacks makes the component fail to compile, which is
        // the "missing" answer.
        probe.setData(QStringLiteral("import QtQml\nimport Mervato\nQtObject { property %1 probe: null }\n")
                          .arg(className)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/refresh_probe.qml")));
        if (probe.isError())
            return nullptr;
        std::unique_ptr<QObject> object(probe.create());
        if (!object)
            return nullptr;
        // The property's declared type leads to the class although its value is null. For a C++
        // type this is the static meta object, so it stays valid after the probe object is
        // destroyed on return.
        const int index = object->metaObject()->indexOfProperty("probe");
        return index < 0 ? nullptr : object->metaObject()->property(index).metaType().metaObject();
    }

    // The class the program knows by this name: registered at start-up, or a
    // type of the QML module.
    const QMetaObject* knownClass(const QString& className)
    {
        // The registry is asked first; the QML engine is needed only for names it does not know.
        if (const QMetaObject* registered = ServiceRegistry::instance().metaObjectOf(className))
            return registered;
        return qmlType(className);
    }

private slots:
    void init()
    {
        // The registry and the call log are shared by the whole process. A call left over from an
        // earlier row would break the exact comparison of the recorded calls.
        ServiceRegistry::instance().reset();
        fake::calls().clear();
    }
    void cleanup()
    {
        auto& registry = ServiceRegistry::instance();
        // Work still queued in the database service has to finish before the registry lets go of
        // it. Rows that registered no database skip this.
        if (auto* database = registry.findOrNull<DatabaseService>())
            database->flush().waitForFinished();
        registry.reset();
        m_engine.reset();
    }

    // ---- the table -----------------------------------------------------------------------------
    void everyKindHasOneRuleInOrder()
    {
        const QMetaEnum kinds = QMetaEnum::fromType<Write>();
        // Must come before the loop: a table shorter than the enum fails here instead of being
        // read past its end. A new kind of write without a rule also fails here.
        QCOMPARE(refresh::table().size(), qsizetype(kinds.keyCount()));
        for (int i = 0; i < kinds.keyCount(); ++i) {
            const Write write = Write(kinds.value(i));
            // With equal sizes, matching position i to the i-th enumerator rules out missing,
            // repeated and misplaced rules at once.
            QCOMPARE(int(refresh::table().at(i).write), kinds.value(i));
            QVERIFY2(!refresh::targetsOf(write).isEmpty(), kinds.key(i));
            QCOMPARE(refresh::nameOf(write), QString::fromLatin1(kinds.key(i)));
        }
    }

    // The probe itself tells a type of the module from a missing one, so a
    // pending target cannot pass only because the probe never finds anything.
    void probeFindsTypesOfTheModule()
    {
        m_engine = createQmlEngine();
        const QMetaObject* sales = qmlType(QStringLiteral("SalesController"));
        QVERIFY(sales);
        // The qualified name shows that the probe returned the class itself and not a base such as
        // QObject. The table's own names carry no namespace.
        QCOMPARE(QString::fromLatin1(sales->className()), QStringLiteral("mervato::SalesController"));
        QVERIFY(!qmlType(QStringLiteral("NoSuchController")));
    }

    void everyTargetNamesARealMethod_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("pending");
        QStringList pending;
        for (const refresh::Rule& rule : refresh::table()) {
            for (const refresh::Target& t : rule.targets) {
                const bool isPending = t.status == refresh::Status::Pending;
                const QString row = QStringLiteral("%1 -> %2%3")
                                        .arg(refresh::nameOf(rule.write), describe(t),
                                             isPending ? QStringLiteral(" (pending)") : QString());
                QTest::newRow(qPrintable(row)) << QString::fromLatin1(t.className) << QByteArray(t.method) << isPending;
                // The same target can stand under several kinds of write; the printed summary
                // names it once.
                if (isPending && !pending.contains(describe(t)))
                    pending << describe(t);
            }
        }
        qInfo().noquote() << "Pending refresh targets (their screens are still to come):" << pending.join(", ");
    }
    void everyTargetNamesARealMethod()
    {
        QFETCH(QString, className);
        QFETCH(QByteArray, method);
        QFETCH(bool, pending);
        // The program's own registrations are used here, not the recorders, so the table is
        // checked against the real class and method names.
        registerStartupServices();
        m_engine = createQmlEngine();
        const QMetaObject* meta = knownClass(className);
        if (!pending) {
            QVERIFY2(meta, qPrintable(className + QStringLiteral(" is neither registered at start-up nor a QML type")));
            QVERIFY2(canRun(meta, method.constData()),
                     qPrintable(QStringLiteral("%1 has no invokable or slot %2()").arg(className, method)));
            return;
        }
        // A pending class that is still unknown is the expected state, and the row passes.
        if (!meta)
            return;
        // Once a pending class exists the row fails either way. The message tells whether the
        // method is still missing or only the mark has to go.
        QVERIFY2(canRun(meta, method.constData()),
                 qPrintable(QStringLiteral("%1 has appeared without %2()").arg(className, method)));
        QFAIL(qPrintable(QStringLiteral("%1 has appeared: drop its pending mark in the refresh table").arg(className)));
    }

    // A class is pending in every target or in none.
    void pendingIsAPropertyOfTheClass()
    {
        QHash<QString, refresh::Status> seen;
        for (const refresh::Rule& rule : refresh::table()) {
            for (const refresh::Target& t : rule.targets) {
                const QString name = QString::fromLatin1(t.className);
                // The first sighting sets the status and later ones must agree. With mixed marks
                // one row of everyTargetNamesARealMethod() would fail whether the class exists or
                // not.
                QVERIFY2(!seen.contains(name) || seen.value(name) == t.status, qPrintable(name));
                seen.insert(name, t.status);
            }
        }
    }

    // ---- the reloads ---------------------------------------------------------------------------
    void refreshReachesTheRegisteredControllers_data()
    {
        QTest::addColumn<int>("write");
        // A QVariant, so that an invalid value can mean "no person" without giving up any number
        // as an id.
        QTest::addColumn<QVariant>("personId");
        QTest::addColumn<QStringList>("registered");
        QTest::addColumn<QStringList>("expected");

        // Customer 7 and supplier 7 share an id and customer 8 differs only by id, so a wrong
        // class and a wrong person both show up as extra calls.
        const QStringList everything = kEveryController
            + QStringList{"CustomerDetailsController#7", "CustomerDetailsController#8", "SupplierDetailsController#7"};
        QTest::newRow("sale of customer 7")
            << int(Write::SaleRecorded) << QVariant(7) << everything
            << QStringList{"CategoryController.fetchCategories",  "FinanceController.fetchData",
                           "DashboardController.fetchStats",      "InventoryController.refreshChangedProducts",
                           "PeopleController.fetchPeople",        "CustomerDetailsController#7.fetchData",
                           "CustomerDetailsController.fetchData", "SupplierDetailsController.fetchData"};
        // Same list as the row above minus the "#7" call; the order of the rest does not change.
        QTest::newRow("sale without customer: no tagged account")
            << int(Write::SaleRecorded) << QVariant() << everything
            << QStringList{"CategoryController.fetchCategories", "FinanceController.fetchData",
                           "DashboardController.fetchStats",     "InventoryController.refreshChangedProducts",
                           "PeopleController.fetchPeople",       "CustomerDetailsController.fetchData",
                           "SupplierDetailsController.fetchData"};
        // The tag now goes to the supplier: the account of customer 7 is registered but must stay
        // silent. The inventory reloads whole here, where a sale asks only for the changed
        // products.
        QTest::newRow("purchase of supplier 7")
            << int(Write::PurchaseChanged) << QVariant(7) << everything
            << QStringList{"CategoryController.fetchCategories",  "FinanceController.fetchData",
                           "DashboardController.fetchStats",      "InventoryController.fetchProducts",
                           "SalesController.loadProducts",        "SalesHistoryController.refreshSales",
                           "PeopleController.fetchPeople",        "SupplierDetailsController#7.fetchData",
                           "SupplierDetailsController.fetchData", "CustomerDetailsController.fetchData"};
        QTest::newRow("product saved") << int(Write::ProductSaved) << QVariant() << everything
                                       << QStringList{"CategoryController.fetchCategories",
                                                      "InventoryController.fetchProducts",
                                                      "DashboardController.fetchStats", "SalesController.loadProducts"};
        // The two kinds of category rename reach separate screens: products here, finance in the
        // next row. CategoryController is registered in both and is not called.
        QTest::newRow("product category renamed")
            << int(Write::ProductCategoryRenamed) << QVariant() << everything
            << QStringList{"InventoryController.fetchProducts", "SalesController.loadProducts"};
        QTest::newRow("expense category renamed") << int(Write::ExpenseCategoryRenamed) << QVariant() << everything
                                                  << QStringList{"FinanceController.fetchData"};
        QTest::newRow("expense") << int(Write::ExpenseChanged) << QVariant() << everything
                                 << QStringList{"FinanceController.fetchData", "DashboardController.fetchStats",
                                                "AnalyticsController.loadAllReports"};
        QTest::newRow("all data reset")
            << int(Write::AllDataReset) << QVariant() << everything
            << QStringList{"DashboardController.fetchStats",     "FinanceController.fetchData",
                           "SalesController.loadData",           "SalesHistoryController.refreshSales",
                           "PurchasesController.fetchPurchases", "InventoryController.fetchProducts",
                           "PeopleController.fetchPeople",       "QuotationsController.loadInitialData"};
        // Of the eight calls in the first row two remain: customer 8 is not the buyer, and the
        // other controllers are not registered.
        QTest::newRow("only what is registered")
            << int(Write::SaleRecorded) << QVariant(7)
            << QStringList{"FinanceController", "PeopleController", "CustomerDetailsController#8"}
            << QStringList{"FinanceController.fetchData", "PeopleController.fetchPeople"};
        // The "~" entries have no instance yet and nothing else in the test asks for them, so the
        // recorded calls show that the refresh had them made.
        QTest::newRow("registered for first use: made by the request")
            << int(Write::SupplierEdited) << QVariant(7) << QStringList{"~PeopleController", "~PurchasesController"}
            << QStringList{"PeopleController.fetchPeople", "PurchasesController.fetchPurchases"};
    }
    void refreshReachesTheRegisteredControllers()
    {
        QFETCH(int, write);
        QFETCH(QVariant, personId);
        QFETCH(QStringList, registered);
        QFETCH(QStringList, expected);
        for (const QString& entry : registered)
            fake::registerByName(entry);

        // Only an invalid variant becomes "no person"; an id of 0 would still be passed on.
        refresh::refreshAfter(Write(write),
                              personId.isValid() ? std::optional<qint64>(personId.toLongLong()) : std::nullopt);

        // Whole lists are compared, so a wrong order, a repeated call or an extra one fails. No
        // event loop runs in between: the calls must be made before refreshAfter() returns.
        QCOMPARE(fake::calls(), expected);
    }
};

MERVATO_TEST_MAIN(TestRefreshAfterWrites)
#include "tst_refresh_after_writes.moc"
