// The point of sale and the keyboard, in the program's root view with its
// real controller on a fresh shop.
//
// Whatever was opened before (each page of the home tab, a sheet, a dialog,
// the app lock, the restart that follows a restore), a code a barcode reader
// types at the point of sale ends in the search field's own paths: Enter
// adds it at once however late it comes, a code without Enter is added once
// the search has settled, and a code no product has is answered with the
// not-found notice. Keys are handed to the window as the platform hands
// them, each with the time it was typed. A tap that hits no control takes
// the keyboard from the search field, and what is typed next goes back into
// it; a sheet with a field of its own keeps its keys.
#include "pos_shop.h"
#include "presentation/shell/app_shell.h"
#include "screen_steps.h"
#include "services/auth_service.h"
#include "services/settings_service.h"

#include <QCloseEvent>

using namespace mervato;
using namespace postest;
using testsupport::snackbar;

namespace {

const QString kAdded = QStringLiteral("تمت الإضافة / تم إضافة أرز مصري فاخر للسلة بنجاح");

// Typed on a reader's (or a person's) own clock: each key carries the time
// it was typed, and is handed to the window whenever the test sends it.
struct Keyboard {
    RootView& app;
    ulong clock = 10'000'000;

    void key(Qt::Key key, const QString& text)
    {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, text);
            event.setTimestamp(clock);
            QCoreApplication::sendEvent(app.window(), &event);
        }
    }
    // A reader's code: 5 ms between its keys.
    void code(const QString& digits)
    {
        for (const QChar c : digits) {
            clock += 5;
            key(Qt::Key(Qt::Key_0 + c.digitValue()), QString(c));
        }
    }
    // Enter, typed `lateMs` after the last key.
    void enter(int lateMs)
    {
        clock += ulong(lateMs);
        key(Qt::Key_Return, QStringLiteral("\r"));
    }
};

double quantityOf(RootView& app, const ProductModel& product)
{
    SalesController* c = sales(app);
    for (const CartItem* line : c ? c->cartItems() : QList<CartItem*>{}) {
        if (line->product().id == product.id)
            return line->quantity();
    }
    return 0;
}

QQuickItem* searchInput(RootView& app)
{
    QQuickItem* search = app.item(QStringLiteral("posSearchField"));
    return search ? search->property("field").value<QQuickItem*>() : nullptr;
}

bool lockShowing(RootView& app)
{
    QObject* page = app.find(QStringLiteral("appLockPage"));
    return page && page->property("visible").toBool();
}

bool exitQuestionShowing(RootView& app)
{
    QObject* dialog = app.find(QStringLiteral("exitDialog"));
    return dialog && dialog->property("opened").toBool();
}

} // namespace

class TestPosKeyboard : public QObject {
    Q_OBJECT

    // One root view for every case, started again on a fresh shop for each.
    testsupport::OneRootView m_root;

    // Does `before` and leaves the point of sale showing, the way a cashier
    // comes back to it.
    static bool comeBackAfter(RootView& app, const QString& before, QDateTime& lockClock)
    {
        // The last scan's notice would take the first Escape.
        snackbar().dismiss();
        if (before == QLatin1String("opened")) {
            return app.showTab(0) && openPointOfSale(app);
        }
        if (before == QLatin1String("tap away")) {
            if (!openPointOfSale(app))
                return false;
            app.click(QStringLiteral("posSearchField"));
            if (!QTest::qWaitFor([&] { return searchInput(app)->hasActiveFocus(); }))
                return false;
            app.click(QStringLiteral("appBarTitle"));
            return app.waitForLayout();
        }
        if (before.startsWith(QLatin1String("page:"))) {
            if (!app.showTab(0))
                return false;
            testsupport::tap(app, QStringLiteral("module_") + before.mid(5));
            if (!QTest::qWaitFor([&] { return app.pageDepth() == 2; }) || !app.waitForPages())
                return false;
            app.key(Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return app.pageDepth() == 1; }) || !app.waitForPages())
                return false;
            return openPointOfSale(app);
        }
        if (before == QLatin1String("sheet")) {
            if (!openPointOfSale(app))
                return false;
            app.click(QStringLiteral("posDisplayButton"));
            if (!app.waitForDialog())
                return false;
            app.key(Qt::Key_Escape);
            return QTest::qWaitFor([&] { return !app.topDialog(); });
        }
        if (before == QLatin1String("dialog")) {
            if (!openPointOfSale(app))
                return false;
            QCloseEvent close;
            QCoreApplication::sendEvent(app.window(), &close);
            if (!QTest::qWaitFor([&] { return exitQuestionShowing(app); }))
                return false;
            app.click(QStringLiteral("stayButton"));
            return QTest::qWaitFor([&] { return !app.find(QStringLiteral("exitDialog")); });
        }
        if (before == QLatin1String("sale")) {
            // A cash sale confirmed in the cart sheet, its options closed.
            if (!openPointOfSale(app))
                return false;
            SalesController* c = sales(app);
            if (c->totalItems() == 0)
                c->addCustomProductToCart(QStringLiteral("كيس"), QString(), 0, 1, 1);
            c->setPaymentType(QStringLiteral("cash"));
            if (!QTest::qWaitFor([&] { return app.shown("reviewButton"); }))
                return false;
            app.click(QStringLiteral("reviewButton"));
            if (!app.waitForDialog() || !QTest::qWaitFor([&] { return app.shown("confirmSaleButton"); }))
                return false;
            clickInCartSheet(app, testsupport::shownItems(app, QStringLiteral("confirmSaleButton")).value(0));
            // The options alone, the cart sheet gone.
            if (!QTest::qWaitFor([&] {
                    QObject* top = app.topDialog();
                    return top && top->objectName() == QLatin1String("postSaleOptions") && app.openDialogs() == 1;
                }))
                return false;
            // (The shared close takes a notice that shows first.)
            snackbar().dismiss();
            app.click(QStringLiteral("postSaleClose"));
            return QTest::qWaitFor([&] { return !app.topDialog() && c->totalItems() == 0; });
        }
        if (before == QLatin1String("lock")) {
            if (!openPointOfSale(app))
                return false;
            // Past the grace after the last unlock, the program comes back
            // to the foreground: the lock, then the unlock by verification.
            lockClock = lockClock.addSecs(10);
            app.service<AuthService>()->didChangeAppLifecycleState(Qt::ApplicationActive);
            return QTest::qWaitFor([&] { return lockShowing(app); })
                && QTest::qWaitFor([&] { return !lockShowing(app); }) && openPointOfSale(app);
        }
        if (before == QLatin1String("restart")) {
            // What a restore does once the data file is replaced.
            AppShell::instance().restartApp(std::chrono::milliseconds(0));
            return testsupport::restartedOnTheMainScreen(app) && openPointOfSale(app);
        }
        qWarning().noquote() << "Unknown step" << before;
        return false;
    }

private slots:
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // A scan at the point of sale adds its product at any pace of its Enter
    // (at once, 150 ms late, 400 ms late: after the search has settled, or
    // none), whatever was opened and left before; a code no product has is
    // answered with the not-found notice.
    void aScanAddsItsProductWhateverCameBefore_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("the point of sale just opened") << "opened";
        QTest::newRow("a tap away from the search field") << "tap away";
        for (const char* module : {"vault", "suppliers", "customers", "expenses", "sales", "purchases", "quotations",
                                   "inventory", "reports"})
            QTest::newRow(qPrintable(QStringLiteral("the home tab's %1 page opened and left").arg(module)))
                << QStringLiteral("page:") + QLatin1String(module);
        QTest::newRow("a sheet of the point of sale closed") << "sheet";
        QTest::newRow("the exit question answered with stay") << "dialog";
        QTest::newRow("a sale recorded, its options closed") << "sale";
        QTest::newRow("the app lock and its unlock") << "lock";
        QTest::newRow("the restart after a restore") << "restart";
    }
    void aScanAddsItsProductWhateverCameBefore()
    {
        QFETCH(QString, before);
        Shop shop;
        RootView::Options options = withShop(shop);
        QDateTime lockClock = QDateTime::currentDateTime();
        if (before == QLatin1String("lock")) {
            options.beforeFirstScreen = [&shop, &lockClock](RootView& app) {
                fillShop(app, shop);
                app.service<SettingsService>()->toggleAppLock(true);
                app.verification->next = platform::UserVerification::Result::Verified;
                app.service<AuthService>()->now = [&lockClock] { return lockClock; };
            };
        }
        RootView& app = m_root.fresh(options);
        QVERIFY(openPointOfSale(app));
        Keyboard reader{app};

        for (const int enterLateMs : {0, 150, 400, -1}) {
            const QByteArray pace =
                enterLateMs < 0 ? QByteArray("no Enter") : "Enter " + QByteArray::number(enterLateMs) + " ms late";
            QVERIFY2(comeBackAfter(app, before, lockClock), pace.constData());
            snackbar().dismiss();
            const double had = quantityOf(app, shop.rice);

            reader.code(*shop.rice.barcode);
            if (enterLateMs >= 0 && enterLateMs < 300)
                reader.enter(enterLateMs);
            QTRY_VERIFY2(quantityOf(app, shop.rice) == had + 1, pace.constData());
            QTRY_COMPARE(testsupport::notice(), kAdded);
            QCOMPARE(sales(app)->searchController(), QString());
            if (enterLateMs >= 300) {
                // Its Enter comes once the settled search has added it, on
                // the emptied field: nothing more.
                reader.enter(enterLateMs);
                QVERIFY(app.waitForLayout());
                QCOMPARE(quantityOf(app, shop.rice), had + 1);
                QCOMPARE(testsupport::notice(), kAdded);
            }
        }

        QVERIFY(comeBackAfter(app, before, lockClock));
        snackbar().dismiss();
        const int lines = sales(app)->totalItems();
        reader.code(QStringLiteral("6221031499999"));
        reader.enter(150);
        QTRY_COMPARE(testsupport::notice(),
                     QStringLiteral("غير موجود / لم يتم العثور على منتج بهذا الباركود: 6221031499999"));
        QCOMPARE(sales(app)->totalItems(), lines);
        QCOMPARE(sales(app)->searchController(), QStringLiteral("6221031499999"));
        if (auto* auth = app.service<AuthService>())
            auth->now = [] { return QDateTime::currentDateTime(); };
    }

    // A tap that hits no control takes the keyboard from the search field
    // (its cursor goes); what is typed next starts a new search in it. A tap
    // on a control leaves the keyboard in the field.
    void aTapOnNoControlTakesTheKeyboardFromTheSearch_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("takesIt");
        QTest::newRow("the empty product area") << "products" << true;
        QTest::newRow("the app bar's title") << "appBarTitle" << true;
        QTest::newRow("the chip strip's free part") << "chips" << true;
        QTest::newRow("the cart total") << "cartTotalLabel" << true;
        QTest::newRow("a category chip") << "categoryChip" << false;
        QTest::newRow("a product card") << "productName" << false;
        QTest::newRow("the search field") << "posSearchField" << false;
    }
    void aTapOnNoControlTakesTheKeyboardFromTheSearch()
    {
        QFETCH(QString, where);
        QFETCH(bool, takesIt);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QQuickItem* view = openPointOfSale(app);
        QVERIFY(view);
        SalesController* c = sales(app);
        c->addCustomProductToCart(QStringLiteral("كيس"), QString(), 0, 1, 1);
        QTRY_VERIFY(app.shown("quickSummary"));
        // A person searches: the rice alone shows.
        app.click(QStringLiteral("posSearchField"));
        QQuickItem* input = searchInput(app);
        QTRY_VERIFY(input->hasActiveFocus());
        app.type(QStringLiteral("أرز"));
        QTRY_COMPARE(c->filteredProducts()->count(), 1);
        QVERIFY(app.waitForLayout());

        QPointF at;
        if (where == QLatin1String("products")) {
            QQuickItem* grid = app.item(QStringLiteral("productGrid"));
            const qreal below = grid->property("contentHeight").toReal();
            QVERIFY2(below + 16 < grid->height(), "no free room under the cards");
            at = grid->mapToScene(QPointF(grid->width() / 2, (below + grid->height()) / 2));
        } else if (where == QLatin1String("chips")) {
            QQuickItem* strip = app.item(QStringLiteral("categoryStrip"));
            const qreal free = strip->width() - strip->property("contentWidth").toReal();
            QVERIFY(free > 40);
            // The chips start at the right: the free part is at the left.
            at = strip->mapToScene(QPointF(free / 2, strip->height() / 2));
        } else {
            QQuickItem* target = testsupport::shownItems(app, where).value(0);
            QVERIFY(target);
            at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        }
        const double riceBefore = quantityOf(app, shop.rice);
        app.clickAt(at.toPoint());
        QVERIFY(app.waitForLayout());

        if (!takesIt) {
            QVERIFY(input->hasActiveFocus());
            if (where == QLatin1String("productName"))
                QCOMPARE(quantityOf(app, shop.rice), riceBefore + 1);
            return;
        }
        QTRY_VERIFY(!input->hasActiveFocus());
        QVERIFY(view->hasActiveFocus());
        QCOMPARE(c->searchController(), QStringLiteral("أرز"));
        // Typing again goes into the field, as a new search.
        app.type(QStringLiteral("زيت"));
        QVERIFY(input->hasActiveFocus());
        QCOMPARE(c->searchController(), QStringLiteral("زيت"));
        QTRY_VERIFY(c->filteredProducts()->count() == 1 && c->filteredProducts()->at(0).name == shop.oil.name);
    }

    // With a sheet open the keys are the sheet's: typed into its own field,
    // or, with none, nowhere; the point of sale adds nothing and its search
    // stays as it was.
    void aSheetKeepsItsKeys_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("the quick-sale sheet, in its name field") << "quick sale";
        QTest::newRow("the cart sheet") << "cart";
    }
    void aSheetKeepsItsKeys()
    {
        QFETCH(QString, sheet);
        Shop shop;
        RootView& app = m_root.fresh(withShop(shop));
        QVERIFY(openPointOfSale(app));
        SalesController* c = sales(app);
        c->addCustomProductToCart(QStringLiteral("كيس"), QString(), 0, 1, 1);
        QTRY_VERIFY(app.shown("quickSummary"));
        const int lines = c->totalItems();
        if (sheet == QLatin1String("quick sale")) {
            app.click(QStringLiteral("posQuickSaleButton"));
            QVERIFY(app.waitForDialog());
            QTRY_VERIFY(app.shown("quickSaleName"));
            app.click(QStringLiteral("quickSaleName"));
        } else {
            app.click(QStringLiteral("reviewButton"));
            QVERIFY(app.waitForDialog());
            QTRY_VERIFY(app.shown("confirmSaleButton"));
        }
        snackbar().dismiss();

        Keyboard reader{app};
        reader.code(*shop.rice.barcode);
        reader.enter(150);
        QVERIFY(app.waitForLayout());

        QCOMPARE(c->totalItems(), lines);
        QCOMPARE(c->searchController(), QString());
        QVERIFY(app.topDialog());
        if (sheet == QLatin1String("quick sale"))
            QCOMPARE(testsupport::textOf(app, QStringLiteral("quickSaleName")), *shop.rice.barcode);
        else
            QVERIFY(app.shown("confirmSaleButton"));
    }
};

QTEST_MAIN(TestPosKeyboard)
#include "tst_pos_keyboard.moc"
