#pragma once
// Opening a person's account page in the root view as the people lists do.
#include "presentation/people/customer_details_controller.h"
#include "root_view_fixture.h"

#include <QQuickItem>
#include <QtTest>

namespace accountscreens {

// The account page of a customer, as its card opens it, once loaded.
inline QQuickItem* openCustomerAccount(testsupport::RootView& app, const mervato::PersonModel& customer)
{
    QQuickItem* page = app.openPage(QStringLiteral("CustomerDetailsView"),
                                    {{QStringLiteral("customer"), QVariant::fromValue(customer)}});
    auto* c = app.service<mervato::CustomerDetailsController>(QString::number(*customer.id));
    if (!c)
        return nullptr;
    if (!QTest::qWaitFor([c] { return !c->isLoading() && !c->isProfitLoading(); }, 5000))
        return nullptr;
    return app.waitForLayout() ? page : nullptr;
}

} // namespace accountscreens
