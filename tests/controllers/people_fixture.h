#pragma once
// What the people directory and the purchases history are tested against:
// a real data service on a fresh file, the settings service, both
// controllers registered as the program registers them (made on first
// request, made again after disposal; the directory keeps its sort choices
// in the fixture's key-value store, the history's "today" can be fixed),
// and helpers to store people, sales, purchases and vault entries.
#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "model_tester.h"
#include "presentation/people/people_controller.h"
#include "presentation/purchases/purchases_controller.h"
#include "service_fixture.h"
#include "services/settings/settings_service.h"
#include "write_result_checks.h"

#include <QCoro/QCoroTask>
#include <QtTest>

namespace peopletest {

using namespace mervato;

struct Fixture : testsupport::ServiceFixture {
    SettingsService* settings = nullptr;
    PeopleController* people = nullptr;
    PurchasesController* purchases = nullptr;
    // The day the purchases history takes as today; none: the real one.
    std::optional<QDate> today;

    Fixture()
    {
        auto& r = ServiceRegistry::instance();
        settings = r.put(std::make_unique<SettingsService>(nullptr, &store));
        r.lazyPut<PeopleController>(
            [this] {
                auto c = std::make_unique<PeopleController>();
                c->setStore(&store);
                testsupport::checkModels({c->filteredCustomersModel(), c->filteredSuppliersModel()});
                return c;
            },
            {}, true);
        r.lazyPut<PurchasesController>(
            [this] {
                auto c = std::make_unique<PurchasesController>();
                testsupport::checkModels({c->activePurchasesModel(), c->returnedPurchasesModel()});
                if (today) {
                    const QDate day = *today;
                    c->setClock([day] { return QDateTime(day, QTime(12, 0)); });
                }
                return c;
            },
            {}, true);
        AppSnackbar::instance().dismiss();
    }

    PeopleController* startPeople()
    {
        people = ServiceRegistry::instance().find<PeopleController>();
        settleLoads();
        return people;
    }

    PurchasesController* startPurchases()
    {
        purchases = ServiceRegistry::instance().find<PurchasesController>();
        people = ServiceRegistry::instance().findOrNull<PeopleController>();
        settleLoads();
        return purchases;
    }

    // Disposes the directory; the next startPeople() makes a new one.
    void restartPeople()
    {
        ServiceRegistry::instance().dispose<PeopleController>();
        people = nullptr;
        startPeople();
    }

    void settleLoads()
    {
        for (int i = 0; i < 3; ++i) {
            settle();
            QTRY_VERIFY_WITH_TIMEOUT(!people || !people->isLoading(), 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!purchases || !purchases->isLoading(), 5000);
        }
    }

    qint64 lastId(const QString& table)
    {
        return scalar(QStringLiteral("SELECT MAX(id) FROM %1").arg(table)).toLongLong();
    }

    PersonModel addPerson(const QString& name, const QString& type, const QString& phone = {}, double balance = 0)
    {
        PersonModel p;
        p.name = name;
        p.type = type;
        p.phone = phone;
        p.openingBalance = balance;
        p.balance = balance;
        const WriteResult<void> written = QCoro::waitFor(database->upsertPerson(p));
        if (!written.isDone())
            qFatal("upsertPerson: %s", qPrintable(written.text()));
        p.id = lastId(QStringLiteral("persons"));
        return p;
    }
    PersonModel addCustomer(const QString& name, const QString& phone = {}, double balance = 0)
    {
        return addPerson(name, codes::kCustomer, phone, balance);
    }
    PersonModel addSupplier(const QString& name, const QString& phone = {}, double balance = 0)
    {
        return addPerson(name, codes::kSupplier, phone, balance);
    }

    // A purchase header as given; `archived` marks the stored row deleted.
    PurchaseModel addPurchase(PurchaseModel p, bool archived = false)
    {
        const PurchaseModel stored = testsupport::doneValue(QCoro::waitFor(database->addPurchase(p)));
        if (archived) {
            exec(QStringLiteral("UPDATE purchases SET is_deleted = 1 WHERE id = ?"), {QVariant::fromValue(*stored.id)});
        }
        return stored;
    }
    // Gives a stored purchase another id.
    void renumberPurchase(qint64 from, qint64 to)
    {
        exec(QStringLiteral("UPDATE purchases SET id = ? WHERE id = ?"),
             {QVariant::fromValue(to), QVariant::fromValue(from)});
    }

    void addSale(qint64 customerId, const QDateTime& when, bool quotation = false, bool archived = false)
    {
        SaleModel s;
        s.customerId = customerId;
        s.date = when;
        s.total = 10;
        s.isQuotation = quotation;
        const WriteResult<SaleModel> added = QCoro::waitFor(database->addSale(s));
        if (!added.isDone())
            qFatal("addSale: %s", qPrintable(added.text()));
        if (archived)
            exec(QStringLiteral("UPDATE sales SET is_deleted = 1 WHERE id = ?"),
                 {QVariant::fromValue(*added.value().id)});
    }

    void addVaultEntry(qint64 personId, const QDateTime& when, bool archived = false)
    {
        VaultTransactionModel t;
        t.title = QStringLiteral("دفعة");
        t.amount = 5;
        t.type = QStringLiteral("payment");
        t.personId = personId;
        t.date = when;
        const VaultTransactionModel stored = testsupport::doneValue(QCoro::waitFor(database->addTransaction(t)));
        if (archived)
            testsupport::doneValue(QCoro::waitFor(database->deleteTransaction(*stored.id)));
    }
};

inline QStringList namesOf(const QList<PersonModel>& people)
{
    QStringList out;
    for (const PersonModel& p : people)
        out << p.name;
    return out;
}

// The invoice numbers of purchases, in their order ("-" for none).
inline QStringList labelsOf(const QList<PurchaseModel>& purchases)
{
    QStringList out;
    for (const PurchaseModel& p : purchases)
        out << p.invoiceNumber.value_or(QStringLiteral("-"));
    return out;
}

} // namespace peopletest
