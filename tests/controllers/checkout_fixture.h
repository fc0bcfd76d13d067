/*
 * Seeds products and customers straight into the database, then starts the point of sale, so its
 * first load already finds them. Tests act through the sales controller and compare two views of
 * the result: the lists the controller holds in memory and the rows the tables hold.
 */
#pragma once
// A shop the point-of-sale tests sell from, through the sales controller on
// a real database: tea in pieces and cartons of 12, sugar with a barcode
// stored with blanks around it, rice out of stock, a pen sold below its
// cost, and two customers (one owing 100).
#include "../services/invoice_test_helpers.h"
#include "core/design_system/app_snackbar.h"
#include "sales_fixture.h"

#include <QCoro/QCoroTask>

namespace checkouttest {

using namespace mervato;
using namespace invoicetest;

struct Shop : salestest::Fixture {
    ProductModel tea;
    ProductModel sugar;
    ProductModel rice;
    ProductModel pen;
    PersonModel ahmed;
    PersonModel mona;

    Shop()
    {
        // A fixed base with falling offsets settles the order of the loaded list, which is newest
        // first: tea (+4 s), sugar, rice, pen (+1 s).
        const QDateTime base(QDate(2024, 1, 1), QTime(12, 0));
        // 25 in stock makes two cartons of 12 with one piece left over.
        tea = addProduct({.name = QStringLiteral("شاي"),
                          .price = 5,
                          .costPrice = 3,
                          .stock = 25,
                          .category = QStringLiteral("مشروبات"),
                          .unit = QStringLiteral("علبة"),
                          .barcode = QStringLiteral("6221000123"),
                          .priceWholesale = 4,
                          .priceHalfWholesale = 4.5,
                          .subUnitName = QStringLiteral("كرتونة"),
                          .conversionFactor = 12},
                         base.addSecs(4));
        sugar = addProduct({.name = QStringLiteral("سكر"),
                            .price = 10,
                            .costPrice = 8,
                            .stock = 10,
                            .category = QStringLiteral("مواد غذائية"),
                            .barcode = QStringLiteral("  123  ")},
                           base.addSecs(3));
        rice = addProduct({.name = QStringLiteral("أرز"),
                           .price = 25,
                           .costPrice = 20,
                           .stock = 0,
                           .category = QStringLiteral("مواد غذائية"),
                           .barcode = QStringLiteral("abc")},
                          base.addSecs(2));
        pen = addProduct({.name = QStringLiteral("قلم"), .price = 3, .costPrice = 4, .stock = 7}, base.addSecs(1));
        ahmed = addPerson(QStringLiteral("أحمد"), QStringLiteral("+20 100-123 (45)"));
        mona = addPerson(QStringLiteral("منى"), QStringLiteral("0111"));
        // addPerson() stores no balance, so the debt is written directly, and before start() so
        // that the first load reads it.
        exec(QStringLiteral("UPDATE persons SET opening_balance = 100, balance = 100 WHERE id = ?"), {*ahmed.id});
        // The SQL update does not reach this copy, so it is brought in line by hand.
        ahmed.openingBalance = ahmed.balance = 100;
        start();
        // The snackbar is shared by the whole process; without this, notice() could report one
        // raised before the test began.
        AppSnackbar::instance().dismiss();
    }

    // The product as the controller holds it now.
    ProductModel loaded(const ProductModel& p) const
    {
        for (const ProductModel& q : sales->allProducts())
            if (q.id == p.id)
                return q;
        // A product missing from the list gives a default-built model, not a failure.
        return {};
    }
    // Null when the row is out of range.
    CartItem* line(int row) const { return sales->cart()->lines().value(row); }
    QString notice() const
    {
        return AppSnackbar::instance().isShowing()
            ? AppSnackbar::instance().title() + QStringLiteral(" / ") + AppSnackbar::instance().message()
            : QString();
    }
    // Waits for the sale to complete, then settles before handing over the result, which may be
    // empty.
    std::optional<SaleModel> confirm()
    {
        std::optional<SaleModel> sale = QCoro::waitFor(sales->checkout()->completeSaleTask());
        settle();
        return sale;
    }
    PersonModel customerAsLoaded(const PersonModel& p) const
    {
        for (const PersonModel& c : sales->customers())
            if (c.id == p.id)
                return c;
        // Unlike loaded(), a missing person comes back as passed in, so ahmed would still show
        // 100.
        return p;
    }
    // Reads the database, not the controller's list; the product must have an id.
    double storedStock(const ProductModel& p) { return stock(*this, *p.id); }
    int count(const QString& table, const QString& where = {}, const QVariantList& binds = {})
    {
        // Qualified because this member hides the helper of the same name.
        return invoicetest::count(*this, table, where, binds);
    }
};

} // namespace checkouttest
