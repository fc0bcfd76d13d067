// A barcode reader's scan over every question the program asks, in the
// program's root view: each delete question (a sale, a purchase, an
// expense, a customer, a supplier, a product, a category, a quotation), the
// lock question, the exit question, the question before a sale at a loss
// and the restore's confirmation. The code is text no field of the
// question takes: a notice says it was not read, and its Enter, whenever
// it comes, answers nothing: the question stays open and the shop's file
// holds the same rows. Where no popup and no field take a scan (the home
// tab, the quotations list, the app lock with the keyboard off its
// password field) a notice in words that fit the place says so too.
//
// The rows of each table share one shop (nothing a row does, when the
// program is right, changes it).
#include "core/design_system/keyboard_keeper.h"
#include "pos_keyboard.h"
#include "services/auth/auth_service.h"
#include "services/backup/backup_service.h"
#include "services/settings/settings_service.h"

#include <QCloseEvent>

using namespace mervato;
using namespace postest;
using testsupport::snackbar;

namespace {

// The paces of the Enter that ends a reader's code: right after its last
// digit, as an event of its own once what the digits did has been shown,
// or none.
const QStringList kPaces = {QStringLiteral("at once"), QStringLiteral("later"), QStringLiteral("none")};

// Whether the notice showing is drawn above everything at its centre (over
// a dialog, a sheet, the app lock).
bool noticeDrawnOnTop(RootView& app)
{
    QList<QQuickItem*> items;
    testsupport::collect(app.window()->contentItem(), QString(), items);
    QObject* notice = nullptr;
    for (QQuickItem* item : std::as_const(items)) {
        if (QByteArray(item->metaObject()->className()).startsWith("AppSnackbarHost"))
            notice = item->property("popup").value<QObject*>();
    }
    auto* content = notice ? notice->property("contentItem").value<QQuickItem*>() : nullptr;
    QQuickItem* drawn = content ? content->parentItem() : nullptr;
    if (!drawn || !drawn->isVisible())
        return false;
    // What the overlay paints last at that point: the highest z, the later
    // of two alike.
    QQuickItem* overlay = drawn->parentItem();
    const QPointF centre = drawn->mapToItem(overlay, QPointF(drawn->width() / 2, drawn->height() / 2));
    QQuickItem* top = nullptr;
    for (QQuickItem* child : overlay->childItems()) {
        if (child->isVisible() && child->contains(child->mapFromItem(overlay, centre))
            && (!top || child->z() >= top->z()))
            top = child;
    }
    return top == drawn;
}

// The first shown item named `name` (a card's button in a list).
QQuickItem* firstShown(RootView& app, const QString& name)
{
    return testsupport::shownItems(app, name).value(0);
}

} // namespace

class TestScanOverQuestions : public QObject {
    Q_OBJECT

    ShopRoots m_roots;
    SaleModel m_sale;
    qint64 m_quotation = 0;

    // The rows of the shop beside the products, the customers and the
    // supplier: a sale, a purchase from the supplier, an expense, a product
    // category and a quotation.
    void storeTheRest(RootView& app)
    {
        DatabaseService* db = app.service<DatabaseService>();
        const Shop& shop = m_roots.shop;
        m_sale = storeSalePurchaseAndCategory(app, shop, QStringLiteral("شركة النيل"));
        testsupport::doneValue(QCoro::waitFor(db->recordExpense({.title = QStringLiteral("إيجار"),
                                                                 .amount = 300,
                                                                 .date = QDateTime::currentDateTime(),
                                                                 .category = QStringLiteral("إيجار")})));

        SaleModel quotation;
        quotation.isQuotation = true;
        quotation.total = shop.rice.price;
        quotation.itemsCount = 1;
        SaleItemModel quoted;
        quoted.productName = shop.rice.name;
        quoted.quantity = 1;
        quoted.price = shop.rice.price;
        quoted.costPrice = shop.rice.costPrice;
        m_quotation = *testsupport::doneValue(QCoro::waitFor(db->saveQuotation(quotation, {quoted}))).quotation.id;
    }

    // Opens the question a row names the way a person comes to it, and
    // returns it once it shows, its buttons drawn.
    QObject* ask(RootView& app, const QString& question)
    {
        const Shop& shop = m_roots.shop;
        auto personNamed = [&](const QString& name) {
            const qint64 id = app.scalar(QStringLiteral("SELECT id FROM persons WHERE name = ?"), {name}).toLongLong();
            return QCoro::waitFor(app.service<DatabaseService>()->getPerson(id)).value_or(PersonModel{});
        };
        auto tapWhenShown = [&](const QString& button) {
            if (QTest::qWaitFor([&] { return firstShown(app, button) != nullptr; }) && app.waitForLayout())
                app.click(firstShown(app, button));
        };
        if (question == QLatin1String("sale")) {
            QQuickItem* history = app.openPage(QStringLiteral("SalesHistoryView"));
            if (!history || !app.waitForLayout())
                return nullptr;
            testsupport::call(history, "_showDeleteConfirmation", m_sale);
        } else if (question == QLatin1String("purchase")) {
            app.openPage(QStringLiteral("PurchasesView"));
            tapWhenShown(QStringLiteral("deletePurchaseButton"));
        } else if (question == QLatin1String("expense")) {
            app.openPage(QStringLiteral("ExpensesView"));
            tapWhenShown(QStringLiteral("deleteButton"));
        } else if (question == QLatin1String("customer")) {
            app.openPage(QStringLiteral("CustomerDetailsView"),
                         {{QStringLiteral("customer"), QVariant::fromValue(personNamed(shop.mona.name))}});
            tapWhenShown(QStringLiteral("deleteCustomerButton"));
        } else if (question == QLatin1String("supplier")) {
            app.openPage(
                QStringLiteral("SupplierDetailsView"),
                {{QStringLiteral("supplier"), QVariant::fromValue(personNamed(QStringLiteral("شركة النيل")))}});
            tapWhenShown(QStringLiteral("deleteSupplierButton"));
        } else if (question == QLatin1String("product")) {
            app.openPage(QStringLiteral("InventoryView"));
            tapWhenShown(QStringLiteral("deleteButton"));
        } else if (question == QLatin1String("category")) {
            app.openPage(QStringLiteral("CategoryManagementView"));
            tapWhenShown(QStringLiteral("deleteCategory"));
        } else if (question == QLatin1String("quotation")) {
            QQuickItem* list = app.openPage(QStringLiteral("QuotationsView"));
            if (!list || !app.waitForLayout())
                return nullptr;
            // As its card's menu entry "delete" does.
            QObject* dialog = nullptr;
            QMetaObject::invokeMethod(list, "_showDeleteConfirm", Q_RETURN_ARG(QObject*, dialog),
                                      Q_ARG(QVariant, QVariant::fromValue(m_quotation)));
        } else if (question == QLatin1String("lock")) {
            if (!app.showTab(2))
                return nullptr;
            testsupport::tap(app, QStringLiteral("lockRow"));
        } else if (question == QLatin1String("exit")) {
            if (!app.showTab(0))
                return nullptr;
            QCloseEvent close;
            QCoreApplication::sendEvent(app.window(), &close);
        } else if (question == QLatin1String("loss")) {
            // Sold below its cost: the sale asks first.
            if (!openPointOfSale(app))
                return nullptr;
            sales(app)->cart()->addToCart(shop.tissues, false);
            if (!confirmCashSale(app) || !QTest::qWaitFor([&] { return app.openDialogs() == 2; }))
                return nullptr;
        } else if (question == QLatin1String("restore")) {
            if (auto* backup = app.service<BackupService>())
                backup->setPauseScale(0);
            app.openPage(QStringLiteral("BackupSettingsView"));
            testsupport::tap(app, QStringLiteral("restoreRow"));
        }
        QObject* dialog = app.waitForDialog();
        if (!dialog || !app.waitForLayout())
            return nullptr;
        return dialog;
    }

    // A reader's code, its Enter at `pace` (at once, later, none), answered
    // with the notice "تنبيه" / `words`.
    void scanAt(RootView& app, Keyboard& reader, const QString& pace, const QString& words)
    {
        snackbar().dismiss();
        reader.code(*m_roots.shop.rice.barcode);
        if (pace == QLatin1String("at once")) {
            reader.enter(0);
        } else if (pace == QLatin1String("later")) {
            QTRY_VERIFY(snackbar().isShowing());
            QVERIFY(app.waitForLayout());
            reader.enter(400);
        }
        QTRY_COMPARE(testsupport::notice(), QStringLiteral("تنبيه / ") + words);
        QVERIFY(app.waitForLayout());
    }

private slots:
    void initTestCase()
    {
        m_roots.alsoStore = [this](RootView& app) { storeTheRest(app); };
    }
    void cleanup() { m_roots.caseEnded(); }
    void cleanupTestCase() { m_roots.end(); }

    // Each question, scanned at every pace of the code's Enter: the notice
    // says the code was not read, the question stays open, and the file
    // holds the same rows. Each has a default button Enter would press.
    void aScanNeverAnswersAQuestion_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("title"); // empty: a question of its own kind
        const struct {
            const char* row;
            const char* question;
            const char* title;
        } questions[] = {
            {"delete a sale", "sale", "تأكيد الحذف"},
            {"delete a purchase", "purchase", "تأكيد الحذف"},
            {"delete an expense", "expense", "حذف المصروف"},
            {"delete a customer", "customer", "حذف العميل"},
            {"delete a supplier", "supplier", "حذف المورد"},
            {"delete a product", "product", "حذف منتج"},
            {"delete a category", "category", "حذف التصنيف"},
            {"delete a quotation", "quotation", "تأكيد الحذف"},
            {"lock the program", "lock", "تأكيد قفل التطبيق"},
            {"leave the program", "exit", ""},
            {"sell at a loss", "loss", ""},
            {"restore a backup", "restore", "تأكيد الاستعادة"},
        };
        for (const auto& q : questions)
            QTest::newRow(q.row) << QString::fromLatin1(q.question) << QString::fromUtf8(q.title);
    }
    void aScanNeverAnswersAQuestion()
    {
        QFETCH(QString, question);
        QFETCH(QString, title);
        RootView& app = m_roots.shared();
        app.closeAll();
        QVERIFY(app.waitForPages());
        const QString rows = shopRows(app);

        QPointer<QObject> asked = ask(app, question);
        QVERIFY2(asked, "the question shows");
        if (!title.isEmpty())
            QCOMPARE(asked->property("title").toString(), title);
        // Enter alone would answer it.
        auto* defaultButton = asked->property("defaultButton").value<QQuickItem*>();
        QVERIFY2(defaultButton && RootView::shown(defaultButton) && defaultButton->isEnabled(),
                 "the question has a default button");
        const int depth = app.pageDepth();
        const QString screen = AppShell::instance().firstScreen();

        Keyboard reader{app};
        for (const QString& pace : kPaces) {
            const QByteArray what = "Enter " + pace.toUtf8();
            scanAt(app, reader, pace, KeyboardKeeper::notTakenMessage());
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(asked && app.topDialog() == asked.data() && testsupport::stillOpen(app), what.constData());
            QCOMPARE(shopRows(app), rows);
            QCOMPARE(app.pageDepth(), depth);
            QCOMPARE(AppShell::instance().firstScreen(), screen);
            QVERIFY2(!lockShowing(app), what.constData());
            if (question == QLatin1String("loss"))
                QCOMPARE(sales(app)->cart()->totalItems(), 1);
            if (question == QLatin1String("restore"))
                QVERIFY2(app.files->titles.isEmpty(), "no backup file was asked for");
        }

        snackbar().dismiss();
        app.closeDialogs();
        WAIT_FOR(!app.topDialog() && app.openDialogs() == 0, "the question has gone");
        QCOMPARE(shopRows(app), rows);
    }

    // Where no popup and no field take a scan, a notice in words that fit
    // the place says it was not read, and nothing changes: on the home tab
    // and on the quotations list, "open the point of sale or choose a
    // field"; over the app lock, with the keyboard on its unlock button
    // (pressed with the field empty), that the program is locked; on the
    // sign-in, the keyboard on its button (pressed with the field empty),
    // and on the introduction of a first run, where no point of sale can be
    // opened, to sign in first. Its Enter answers nothing, at every pace.
    void aScanNoOneTakesIsAnsweredInWordsThatFit_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("words");
        const QString screen = KeyboardKeeper::notTakenOnScreenMessage();
        QTest::newRow("the home tab") << "home" << screen;
        QTest::newRow("the quotations list") << "quotations" << screen;
        QTest::newRow("the app lock, the keyboard on its unlock button")
            << "lock"
            << "لم تتم قراءة ما كُتب: التطبيق مقفل، أدخل كلمة المرور ثم أعد المسح";
        QTest::newRow("the sign-in, the keyboard on its button") << "sign-in"
                                                                 << "لم تتم قراءة ما كُتب: سجّل الدخول أولاً ثم أعد المسح";
        QTest::newRow("the introduction") << "onboarding"
                                          << "لم تتم قراءة ما كُتب: أكمل التعريف بالبرنامج وسجّل الدخول ثم أعد المسح";
    }
    void aScanNoOneTakesIsAnsweredInWordsThatFit()
    {
        QFETCH(QString, place);
        QFETCH(QString, words);
        const bool signedOut = place == QLatin1String("sign-in") || place == QLatin1String("onboarding");
        RootView& app = signedOut
            ? m_roots.fresh(
                {.start = place == QLatin1String("sign-in") ? RootView::Start::Login : RootView::Start::Onboarding})
            : m_roots.shared();
        app.closeAll();
        QVERIFY(app.waitForPages());
        if (place == QLatin1String("home")) {
            QVERIFY(app.showTab(0));
        } else if (place == QLatin1String("quotations")) {
            QVERIFY(app.openPage(QStringLiteral("QuotationsView")));
        } else if (place == QLatin1String("sign-in")) {
            QTRY_VERIFY(app.shown("signInButton"));
            app.click(QStringLiteral("signInButton"));
            QTRY_VERIFY(app.item(QStringLiteral("signInButton"))->hasActiveFocus());
            snackbar().dismiss();
        } else if (place == QLatin1String("onboarding")) {
            QTRY_VERIFY(app.shown("nextButton"));
        } else if (place == QLatin1String("lock")) {
            QVERIFY(app.showTab(0));
            app.service<SettingsService>()->toggleAppLock(true);
            app.verification->next = platform::UserVerification::Result::Failed;
            app.service<AuthService>()->didChangeAppLifecycleState(Qt::ApplicationActive);
            QTRY_VERIFY(lockShowing(app));
            QTRY_VERIFY(app.shown("unlockButton"));
            QTRY_COMPARE(app.find(QStringLiteral("appLockController"))->property("errorText").toString(),
                         QStringLiteral("فشل التحقق من الهوية"));
            app.click(QStringLiteral("unlockButton"));
            QTRY_COMPARE(app.find(QStringLiteral("appLockController"))->property("errorText").toString(),
                         QStringLiteral("الرجاء إدخال كلمة المرور"));
            QVERIFY(app.item(QStringLiteral("unlockButton"))->hasActiveFocus());
        } else {
            QFAIL("a place this test does not know");
        }
        QVERIFY(app.waitForLayout());
        QQuickItem* keyboard = app.window()->activeFocusItem();
        const int depth = app.pageDepth();
        const QString rows = shopRows(app);

        Keyboard reader{app};
        for (const QString& pace : kPaces) {
            const QByteArray what = "Enter " + pace.toUtf8();
            scanAt(app, reader, pace, words);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(noticeDrawnOnTop(app), "the notice shows over everything");
            QCOMPARE(app.window()->activeFocusItem(), keyboard);
            QCOMPARE(app.pageDepth(), depth);
            QCOMPARE(shopRows(app), rows);
            QCOMPARE(lockShowing(app), place == QLatin1String("lock"));
            QVERIFY2(!app.topDialog(), what.constData());
            if (signedOut)
                QCOMPARE(AppShell::instance().firstScreen(),
                         place == QLatin1String("sign-in") ? QStringLiteral("login") : QStringLiteral("onboarding"));
        }

        if (place == QLatin1String("lock")) {
            // The password still opens it.
            snackbar().dismiss();
            QTRY_VERIFY(app.shown("lockPasswordField"));
            app.click(QStringLiteral("lockPasswordField"));
            app.type(QStringLiteral(MERVATO_INITIAL_PASSWORD_FOR_TESTS));
            app.key(Qt::Key_Return);
            QTRY_VERIFY(!lockShowing(app));
            app.service<SettingsService>()->toggleAppLock(false);
            app.verification->next = platform::UserVerification::Result::Verified;
        }
    }
};

QTEST_MAIN(TestScanOverQuestions)
#include "tst_scan_over_questions.moc"
