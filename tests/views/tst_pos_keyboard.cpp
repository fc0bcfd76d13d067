// The point of sale and the keyboard, in the program's root view with its
// real controller.
//
// Whatever was opened before (each page of the home tab, a sheet, a
// dialog, a sale, the app lock, the restart that follows a restore), a code
// a barcode reader types at the point of sale ends in the search field's
// own paths: Enter adds it at once however late it comes, a code without
// Enter is added once the search has settled, and a code no product has is
// answered with the not-found notice and replaced by the next scan. The
// keyboard comes back to the point of sale wherever it fell meanwhile, and
// a tap on its tab right after a page is left is taken. Keys are handed to
// the window as the platform hands them, each with the time it was typed.
// A tap that hits no control takes the keyboard from the search field, and
// what is typed next goes back into it; a sheet with a field of its own
// keeps its keys, and a scan in the cart sheet adds to the cart it shows.
// A scan while the sale's options show goes to the next cart under them,
// and they stay open; with any other popup over the point of sale it goes
// to the cart or a notice says it was not taken.
// (The ways back from each home page with a dialog or a sheet closed on it
// are the table of tst_pos_way_back.)
#include "core/design_system/keyboard_keeper.h"
#include "core/design_system/notices.h"
#include "pdf_test_helpers.h"
#include "pos_keyboard.h"
#include "presentation/shell/app_shell.h"
#include "screen_steps.h"
#include "services/auth/auth_service.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/settings/settings_service.h"

#include <QCloseEvent>

using namespace mervato;
using namespace postest;
using testsupport::snackbar;

namespace {

bool exitQuestionShowing(RootView& app)
{
    QObject* dialog = app.find(QStringLiteral("exitDialog"));
    return dialog && dialog->property("opened").toBool();
}

// Records the cart as a cash sale from the cart sheet, as a cashier does,
// and waits for the sale's options alone, shown whole: their entry done
// (opened) and the cart sheet gone (closed). Until then the options are on
// top but may still be drawn at nothing, and the cart sheet still counts
// as open.
QObject* recordSale(RootView& app)
{
    if (!confirmCashSale(app))
        return nullptr;
    if (!QTest::qWaitFor([&] {
            QObject* top = app.topDialog();
            return top && top->objectName() == QLatin1String("postSaleOptions") && top->property("opened").toBool()
                && app.openDialogs() == 1;
        }))
        return nullptr;
    return app.topDialog();
}

// A sale of one quick item recorded at the point of sale, as a cashier
// does: the sale-done dialog alone shows, the cart emptied.
QPointer<QObject> showSaleDone(RootView& app)
{
    if (!openPointOfSale(app))
        return nullptr;
    SalesController* c = sales(app);
    c->cart()->addCustomProductToCart(QStringLiteral("كيس"), QString(), 0, 1, 1);
    QObject* dialog = recordSale(app);
    return dialog && c->cart()->totalItems() == 0 ? dialog : nullptr;
}

// A reader's code typed at one pace of its Enter, without waiting for what
// it does.
void typeScan(Keyboard& reader, const QString& code, int enterLateMs)
{
    reader.code(code);
    if (enterLateMs >= 0)
        reader.enter(enterLateMs);
}

} // namespace

class TestPosKeyboard : public QObject {
    Q_OBJECT

    // One root view for every case: on a fresh shop for each, or on the
    // shop the cases that say so share.
    ShopRoots m_roots;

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
            if (c->cart()->totalItems() == 0)
                c->cart()->addCustomProductToCart(QStringLiteral("كيس"), QString(), 0, 1, 1);
            if (!recordSale(app))
                return false;
            // (The shared close takes a notice that shows first.)
            snackbar().dismiss();
            app.click(QStringLiteral("postSaleClose"));
            return QTest::qWaitFor([&] { return !app.topDialog() && c->cart()->totalItems() == 0; });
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
    void cleanup() { m_roots.caseEnded(); }
    void cleanupTestCase() { m_roots.end(); }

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
                app.service<AuthService>()->setClock([&lockClock] { return lockClock; });
            };
        }
        RootView& app = m_roots.fresh(options);
        QVERIFY(openPointOfSale(app));
        Keyboard reader{app};

        for (const int enterLateMs : kEnterPaces) {
            QVERIFY2(comeBackAfter(app, before, lockClock), paceName(enterLateMs).constData());
            snackbar().dismiss();
            scanAdds(app, reader, shop.rice, enterLateMs);
            if (QTest::currentTestFailed())
                return;
        }

        QVERIFY(comeBackAfter(app, before, lockClock));
        snackbar().dismiss();
        const int lines = sales(app)->cart()->totalItems();
        reader.code(QStringLiteral("6221031499999"));
        reader.enter(150);
        QTRY_COMPARE(testsupport::notice(),
                     QStringLiteral("غير موجود / لم يتم العثور على منتج بهذا الباركود: 6221031499999"));
        QCOMPARE(sales(app)->searchText(), QStringLiteral("6221031499999"));
        QCOMPARE(sales(app)->cart()->totalItems(), lines);
        if (auto* auth = app.service<AuthService>())
            auth->setClock({});
    }

    // A scan replaces what the search field was left holding: a code that
    // was answered "غير موجود" or "نفد" (the text stays, as it was typed,
    // selected), a search a person typed before going to another tab, or
    // a search a person typed and left in the field, the keyboard still in
    // it and nothing selected (seconds before the scan, or a moment before
    // at a person's pace).
    void aScanReplacesTheTextLeftInTheSearch_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("leftForMs"); // typed and left this long before the scan; -1: not so
        QTest::newRow("an unknown code and its Enter")
            << "99999999999996"
            << "غير موجود / لم يتم العثور على منتج بهذا الباركود: 99999999999996" << -1;
        QTest::newRow("an out-of-stock product's code and its Enter")
            << "6221031490036"
            << "تنبيه / المنتج مسحوق غسيل نفد من المخزون" << -1;
        QTest::newRow("a search typed, another tab and back") << "أرز"
                                                              << "" << -1;
        for (const int ms : {10000, 2000, 300})
            QTest::addRow("a search typed and left in the field, a scan %d ms later", ms) << "te"
                                                                                          << "" << ms;
    }
    void aScanReplacesTheTextLeftInTheSearch()
    {
        QFETCH(QString, left);
        QFETCH(QString, notice);
        QFETCH(int, leftForMs);
        RootView& app = m_roots.shared();
        QVERIFY(openPointOfSale(app));
        Keyboard reader{app};
        for (const int enterLateMs : kEnterPaces) {
            snackbar().dismiss();
            if (leftForMs >= 0) {
                app.click(QStringLiteral("posSearchField"));
                QTRY_VERIFY(searchInput(app)->hasActiveFocus());
                app.type(left);
                QTRY_COMPARE(sales(app)->searchText(), left);
                QCOMPARE(searchInput(app)->property("cursorPosition").toInt(), left.size());
                // The reader's code starts half a second after the clock.
                app.keyClock() += ulong(leftForMs);
                app.keyClock() -= 500;
            } else if (notice.isEmpty()) {
                app.click(QStringLiteral("posSearchField"));
                app.type(left);
                QTRY_COMPARE(sales(app)->searchText(), left);
                pressTab(app, 0);
                QVERIFY(app.showTab(1));
            } else {
                reader.code(left);
                reader.enter(0);
                QTRY_COMPARE(testsupport::notice(), notice);
                snackbar().dismiss();
            }
            QCOMPARE(sales(app)->searchText(), left);
            QCOMPARE(searchInput(app)->property("selectedText").toString(), leftForMs >= 0 ? QString() : left);
            scanAdds(app, reader, m_roots.shop.rice, enterLateMs);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // With the cart sheet open a scan adds its product to the cart the
    // sheet shows, at every pace of its Enter, and the sheet stays open;
    // the cart is in view, so the notice is the point of sale's own (no
    // word of a cart behind a popup). A code no product has is answered
    // with the not-found notice.
    void aScanWithTheCartSheetOpenAddsToItsCart()
    {
        RootView& app = m_roots.shared();
        QVERIFY(openPointOfSale(app));
        SalesController* c = sales(app);
        c->cart()->addCustomProductToCart(QStringLiteral("كيس"), QString(), 0, 1, 1);
        QTRY_VERIFY(app.shown("reviewButton"));
        app.click(QStringLiteral("reviewButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown("confirmSaleButton"));
        QPointer<QObject> sheet = app.topDialog();
        Keyboard reader{app};
        for (const int enterLateMs : kEnterPaces) {
            snackbar().dismiss();
            scanAdds(app, reader, m_roots.shop.rice, enterLateMs);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(testsupport::stillOpen(app));
            QCOMPARE(app.topDialog(), sheet.data());
        }
        // The sheet's own list shows the line.
        QStringList names;
        for (QQuickItem* name : testsupport::shownItems(app, QStringLiteral("lineName")))
            names << name->property("text").toString();
        QVERIFY2(names.contains(m_roots.shop.rice.name), qPrintable(names.join(QLatin1Char(','))));
        QCOMPARE(quantityOf(app, m_roots.shop.rice), 4.0);

        snackbar().dismiss();
        reader.code(QStringLiteral("6221031499999"));
        reader.enter(0);
        QTRY_COMPARE(testsupport::notice(),
                     QStringLiteral("غير موجود / لم يتم العثور على منتج بهذا الباركود: 6221031499999"));
        QCOMPARE(c->cart()->totalItems(), 2);
        QVERIFY(testsupport::stillOpen(app));
    }

    // A scan while the sale-done dialog shows is the next customer's first
    // item, at every pace of its Enter: it is added to the new cart under
    // the dialog, which stays open (as it does on a tap outside), and the
    // last customer's receipt can still be printed from it.
    void aScanWhileTheSaleIsDoneGoesToTheNextCart()
    {
        RootView& app = m_roots.shared();
        QPointer<QObject> dialog = showSaleDone(app);
        QVERIFY(dialog);
        SalesController* c = sales(app);
        snackbar().dismiss();
        app.clickAt(QPoint(6, 6));
        QVERIFY(app.waitForLayout());
        QVERIFY2(app.topDialog() == dialog.data(), "a tap outside leaves the sale's options open");

        Keyboard reader{app};
        double rice = 0;
        for (const int enterLateMs : kEnterPaces) {
            const QByteArray pace = paceName(enterLateMs);
            snackbar().dismiss();
            scanAdds(app, reader, m_roots.shop.rice, enterLateMs, true);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(app.waitForLayout());
            QVERIFY2(dialog && testsupport::stillOpen(app) && app.topDialog() == dialog.data(), pace.constData());
            QVERIFY2(app.shown("postSaleDialog"), pace.constData());
            QCOMPARE(quantityOf(app, m_roots.shop.rice), ++rice);
            QCOMPARE(c->cart()->totalItems(), 1);
        }

        // The thermal receipt is still the sale's that was recorded, and it
        // ends the dialog; the new cart stays as the scans left it.
        QSignalSpy preview(ThermalReceiptService::instance(), &ThermalReceiptService::previewRequested);
        app.click(QStringLiteral("option_thermal"));
        QTRY_COMPARE(preview.size(), 1);
        const QString receipt = pdftest::text(preview.first().first().value<ThermalReceiptPreview*>()->pdfBytes());
        QVERIFY2(pdftest::has(receipt, QStringLiteral("كيس")), qPrintable(receipt));
        QVERIFY2(!pdftest::has(receipt, m_roots.shop.rice.name), qPrintable(receipt));
        QTRY_VERIFY(!app.find(QStringLiteral("postSaleDialog")));
        QCOMPARE(quantityOf(app, m_roots.shop.rice), rice);
        app.closeDialogs();
        WAIT_FOR(!app.topDialog() && app.openDialogs() == 0, "the receipt's preview has gone");
    }

    // The person's first click on "إغلاق" right after a scan over the
    // sale-done dialog closes it, at every pace of the code's Enter: the
    // notice the scan brought (the product added behind the dialog) is not
    // in the way, and stays. A notice that came after the person's own
    // click still goes first, the dialog with the next click.
    void theFirstClickAfterAScanClosesTheSaleDoneDialog()
    {
        RootView& app = m_roots.shared();
        Keyboard reader{app};
        for (const int enterLateMs : kEnterPaces) {
            const QByteArray pace = paceName(enterLateMs);
            QPointer<QObject> dialog = showSaleDone(app);
            QVERIFY2(dialog, pace.constData());
            snackbar().dismiss();
            scanAdds(app, reader, m_roots.shop.rice, enterLateMs, true);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(app.waitForLayout());
            QVERIFY2(snackbar().isShowing(), pace.constData());
            app.click(QStringLiteral("postSaleClose"));
            QTRY_VERIFY2(dialog.isNull(), pace.constData());
            QVERIFY2(!app.topDialog(), pace.constData());
            QCOMPARE(quantityOf(app, m_roots.shop.rice), 1.0);
            QCOMPARE(testsupport::notice(), addedNotice(m_roots.shop.rice, true));
        }

        QPointer<QObject> dialog = showSaleDone(app);
        QVERIFY(dialog);
        scanAdds(app, reader, m_roots.shop.rice, 0, true);
        if (QTest::currentTestFailed())
            return;
        // A tap beside the dialog (which stays), and a notice after it.
        app.clickAt(QPoint(6, 6));
        QVERIFY(app.waitForLayout());
        notices::warning(QStringLiteral("تنبيه"), QStringLiteral("ملاحظة بعد الضغط"));
        QVERIFY(snackbar().isShowing());
        app.click(QStringLiteral("postSaleClose"));
        QVERIFY(app.waitForLayout());
        QVERIFY(!snackbar().isShowing());
        QCOMPARE(app.topDialog(), dialog.data());
        app.click(QStringLiteral("postSaleClose"));
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(quantityOf(app, m_roots.shop.rice), 1.0);
    }

    // A scan while a popup shows over the point of sale with no field for
    // it, at every pace of its Enter: a sheet the point of sale opened adds
    // its product to the cart, says so naming it, keeps the keyboard and
    // stays open; a question the sale waits on (selling at a loss) and the
    // exit question keep the cart as it is and say so.
    void aScanUnderAPopupGoesToTheCartOrSaysSo_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<bool>("toCart");
        QTest::newRow("the display settings sheet") << "display" << true;
        QTest::newRow("the quick-sale sheet, no field chosen") << "quick sale" << true;
        QTest::newRow("the quick customer sheet, no field chosen") << "quick customer" << true;
        QTest::newRow("the unit choice sheet") << "unit" << true;
        QTest::newRow("the question before a sale at a loss") << "loss" << false;
        QTest::newRow("the exit question") << "exit" << false;
    }
    void aScanUnderAPopupGoesToTheCartOrSaysSo()
    {
        QFETCH(QString, popup);
        QFETCH(bool, toCart);
        RootView& app = m_roots.shared();
        QQuickItem* pos = openPointOfSale(app);
        QVERIFY(pos);
        SalesController* c = sales(app);
        const ProductModel& rice = m_roots.shop.rice;
        Keyboard reader{app};
        for (const int enterLateMs : kEnterPaces) {
            const QByteArray pace = paceName(enterLateMs);
            snackbar().dismiss();
            if (!app.topDialog()) {
                if (popup == QLatin1String("display")) {
                    app.click(QStringLiteral("posDisplayButton"));
                } else if (popup == QLatin1String("quick sale")) {
                    app.click(QStringLiteral("posQuickSaleButton"));
                } else if (popup == QLatin1String("quick customer")) {
                    // As the cart's customer choice opens it.
                    testsupport::call(pos, "_showQuickAddCustomerDialog");
                } else if (popup == QLatin1String("unit")) {
                    QQuickItem* tea = nullptr;
                    for (QQuickItem* name : testsupport::shownItems(app, QStringLiteral("productName"))) {
                        if (name->property("text").toString() == m_roots.shop.tea.name)
                            tea = name;
                    }
                    QVERIFY(tea);
                    app.click(tea);
                } else if (popup == QLatin1String("loss")) {
                    // Sold below its cost: the sale asks first.
                    if (quantityOf(app, m_roots.shop.tissues) == 0)
                        c->cart()->addToCart(m_roots.shop.tissues, false);
                    QVERIFY(confirmCashSale(app));
                    QTRY_COMPARE(app.openDialogs(), 2);
                } else {
                    QCloseEvent close;
                    QCoreApplication::sendEvent(app.window(), &close);
                    QTRY_VERIFY(exitQuestionShowing(app));
                }
                QVERIFY(app.waitForDialog());
                QVERIFY(app.waitForLayout());
            }
            QPointer<QObject> shown = app.topDialog();
            QVERIFY(shown);
            const int lines = c->cart()->totalItems();
            const double had = quantityOf(app, rice);

            if (toCart) {
                scanAdds(app, reader, rice, enterLateMs, true);
                if (QTest::currentTestFailed())
                    return;
                QCOMPARE(app.topDialog(), shown.data());
                if (popup == QLatin1String("quick sale")) {
                    for (const char* field : {"quickSaleName", "quickSalePrice", "quickSaleQuantity"})
                        QCOMPARE(testsupport::textOf(app, QString::fromLatin1(field)), QString());
                }
                continue;
            }
            typeScan(reader, *rice.barcode, enterLateMs);
            QTRY_COMPARE(testsupport::notice(),
                         QStringLiteral("تنبيه / لم تتم قراءة ما كُتب: أغلق النافذة المفتوحة ثم أعد المسح"));
            QVERIFY(app.waitForLayout());
            QCOMPARE(quantityOf(app, rice), had);
            QCOMPARE(c->cart()->totalItems(), lines);
            QCOMPARE(c->searchText(), QString());
            // The scan's Enter answered nothing.
            QCOMPARE(app.topDialog(), shown.data());
            // Opened again for the next pace (its Enter may have answered it).
            app.closeDialogs();
            WAIT_FOR(!app.topDialog() && app.openDialogs() == 0, pace.constData());
        }
        app.closeDialogs();
    }

    // A person's typing while a sheet of the point of sale shows with no
    // field chosen (the quick sale opens so) lands in no field, none hidden
    // behind the sheet: a notice says to choose the field first, and their
    // Enter adds nothing. Once they choose the field, it takes their typing.
    void aPersonsTypingOverASheetLandsInNoField_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("field");
        QTest::newRow("the quick-sale sheet") << "_showQuickSaleBottomSheet"
                                              << "quickSaleName";
        QTest::newRow("the quick customer sheet") << "_showQuickAddCustomerDialog"
                                                  << "quickCustomerName";
    }
    void aPersonsTypingOverASheetLandsInNoField()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, field);
        RootView& app = m_roots.shared();
        QQuickItem* pos = openPointOfSale(app);
        QVERIFY(pos);
        SalesController* c = sales(app);
        const int lines = c->cart()->totalItems();
        testsupport::call(pos, sheet.toLatin1().constData());
        QVERIFY(app.waitForDialog());
        QVERIFY(app.waitForLayout());
        QPointer<QObject> shown = app.topDialog();
        QQuickItem* keyboard = app.window()->activeFocusItem();
        QTRY_VERIFY(app.shown(field));
        QVERIFY(
            !testsupport::shownItems(app, field).value(0)->property("field").value<QQuickItem*>()->hasActiveFocus());
        snackbar().dismiss();

        app.type(QStringLiteral("Pen"));
        app.key(Qt::Key_Return);
        QVERIFY(app.waitForLayout());
        QCOMPARE(c->searchText(), QString());
        QCOMPARE(testsupport::textOf(app, field), QString());
        QCOMPARE(testsupport::notice(), QStringLiteral("تنبيه / ") + KeyboardKeeper::notTypedHereMessage());
        QCOMPARE(app.topDialog(), shown.data());
        QCOMPARE(c->cart()->totalItems(), lines);
        QCOMPARE(app.window()->activeFocusItem(), keyboard);

        app.click(field);
        app.type(QStringLiteral("Pen"));
        QCOMPARE(testsupport::textOf(app, field), QStringLiteral("Pen"));
        QCOMPARE(c->searchText(), QString());
        app.closeDialogs();
    }

    // A person's typing while the sale-done dialog shows, which has no
    // field to choose: it lands nowhere, and the notice says what was typed
    // was not read there, never to press on a field first; their Enter a
    // moment later answers nothing, and the dialog stays.
    void aPersonsTypingOverTheSaleDoneDialogIsNotToldToChooseAField()
    {
        RootView& app = m_roots.shared();
        QPointer<QObject> dialog = showSaleDone(app);
        QVERIFY(dialog);
        SalesController* c = sales(app);
        snackbar().dismiss();

        app.type(QStringLiteral("12"));
        app.key(Qt::Key_Return);
        QVERIFY(app.waitForLayout());
        QCOMPARE(testsupport::notice(), QStringLiteral("تنبيه / ") + KeyboardKeeper::notTakenMessage());
        QCOMPARE(c->cart()->totalItems(), 0);
        QCOMPARE(c->searchText(), QString());
        QVERIFY(testsupport::stillOpen(app));
        QCOMPARE(app.topDialog(), dialog.data());
        app.closeDialogs();
        WAIT_FOR(!app.topDialog() && app.openDialogs() == 0, "the sale's options have gone");
    }

    // A key typed while the point of sale shows reaches its search field
    // wherever the keyboard was left, before anything takes it back: on the
    // window's root alone (where a closing popup drops it), or on an item
    // around the point of sale that was hidden while it had it. With a
    // dialog over the point of sale the keys are the dialog's, wherever the
    // keyboard was left.
    void aKeyLeftNowhereReachesTheSearch_data()
    {
        QTest::addColumn<QString>("leftOn");
        QTest::addColumn<bool>("dialogOver");
        QTest::newRow("the window's root") << "root" << false;
        QTest::newRow("the app bar's button, hidden since") << "hidden" << false;
        QTest::newRow("the window's root, a dialog over the point of sale") << "root" << true;
    }
    void aKeyLeftNowhereReachesTheSearch()
    {
        QFETCH(QString, leftOn);
        QFETCH(bool, dialogOver);
        RootView& app = m_roots.shared();
        QVERIFY(openPointOfSale(app));
        if (dialogOver) {
            QCloseEvent close;
            QCoreApplication::sendEvent(app.window(), &close);
            QTRY_VERIFY(exitQuestionShowing(app));
        }
        QQuickItem* target = app.window()->contentItem();
        if (leftOn == QLatin1String("hidden")) {
            target = app.item(QStringLiteral("themeButton"));
            target->forceActiveFocus();
            target->setVisible(false);
        } else {
            leaveKeyboardOnRoot(app);
        }
        QCOMPARE(app.window()->activeFocusItem(), target);

        // Typed at once: nothing has had a turn to take the keyboard back.
        Keyboard reader{app};
        reader.code(*m_roots.shop.rice.barcode);
        reader.enter(0);
        const double added = quantityOf(app, m_roots.shop.rice);
        const QString search = sales(app)->searchText();
        const bool inField = searchInput(app)->hasActiveFocus();
        if (leftOn == QLatin1String("hidden"))
            target->setVisible(true);
        if (dialogOver) {
            QCOMPARE(added, 0.0);
            QCOMPARE(search, QString());
            QVERIFY(exitQuestionShowing(app));
            app.closeDialogs();
            return;
        }
        QCOMPARE(added, 1.0);
        QVERIFY(inField);
    }

    // The keyboard fell to the window's root while a page hid the main
    // screen (a popup closed with nothing left to give it to): once the
    // page is left, by its back arrow or by Escape, the main screen has it
    // again, and a scan at the point of sale adds its product.
    void theMainScreenTakesBackAKeyboardThatFellBehindAPage_data()
    {
        QTest::addColumn<QString>("leaveBy");
        QTest::newRow("the page left by its back arrow") << "back arrow";
        QTest::newRow("the page left by Escape") << "Escape";
    }
    void theMainScreenTakesBackAKeyboardThatFellBehindAPage()
    {
        QFETCH(QString, leaveBy);
        RootView& app = m_roots.shared();
        QVERIFY(app.showTab(0));
        testsupport::tap(app, QStringLiteral("module_inventory"));
        QTRY_COMPARE(app.pageDepth(), 2);
        QVERIFY(app.waitForPages());
        leaveKeyboardOnRoot(app);
        QCOMPARE(app.window()->activeFocusItem(), app.window()->contentItem());

        leavePages(app, leaveBy);
        if (QTest::currentTestFailed())
            return;
        WAIT_FOR(holdsKeyboard(app, app.firstScreen()), "the main screen has the keyboard again");
        pressTab(app, 1);
        QVERIFY(settleSales(app));
        Keyboard reader{app};
        scanAdds(app, reader, m_roots.shop.rice, 0);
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
        RootView& app = m_roots.fresh(withShop(shop));
        QQuickItem* view = openPointOfSale(app);
        QVERIFY(view);
        SalesController* c = sales(app);
        c->cart()->addCustomProductToCart(QStringLiteral("كيس"), QString(), 0, 1, 1);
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
        QCOMPARE(c->searchText(), QStringLiteral("أرز"));
        // Typing again goes into the field, as a new search.
        app.type(QStringLiteral("زيت"));
        QVERIFY(input->hasActiveFocus());
        QCOMPARE(c->searchText(), QStringLiteral("زيت"));
        QTRY_VERIFY(c->filteredProducts()->count() == 1 && c->filteredProducts()->at(0).name == shop.oil.name);
    }

    // A sheet with a field of its own keeps the keys typed into the field
    // the person chose: the quick-sale sheet's name field, a field of the
    // cart sheet. The point of sale adds nothing and its search stays as it
    // was: a person's typing goes into the field, and a reader's code, not
    // meant for it, leaves the field as it was, with the notice that says
    // so, the keyboard still there.
    void aSheetKeepsItsKeys_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("field");
        QTest::newRow("the quick-sale sheet's name field, chosen") << "quick sale"
                                                                   << "quickSaleName";
        QTest::newRow("the cart sheet's invoice number field, chosen") << "cart"
                                                                       << "invoiceNumberField";
    }
    void aSheetKeepsItsKeys()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, field);
        RootView& app = m_roots.shared();
        QVERIFY(openPointOfSale(app));
        SalesController* c = sales(app);
        c->cart()->addCustomProductToCart(QStringLiteral("كيس"), QString(), 0, 1, 1);
        QTRY_VERIFY(app.shown("quickSummary"));
        const int lines = c->cart()->totalItems();
        app.click(sheet == QLatin1String("quick sale") ? QStringLiteral("posQuickSaleButton")
                                                       : QStringLiteral("reviewButton"));
        QVERIFY(app.waitForDialog());
        QTRY_VERIFY(app.shown(field));
        app.click(field);
        snackbar().dismiss();

        QQuickItem* input = app.window()->activeFocusItem();
        QVERIFY(input);
        app.type(QStringLiteral("12"));
        QCOMPARE(testsupport::textOf(app, field), QStringLiteral("12"));

        Keyboard reader{app};
        reader.code(*m_roots.shop.rice.barcode);
        reader.enter(150);
        QVERIFY(app.waitForLayout());

        QCOMPARE(testsupport::textOf(app, field), QStringLiteral("12"));
        QCOMPARE(testsupport::notice(), QStringLiteral("تنبيه / ") + KeyboardKeeper::codeNotReadHereMessage());
        QCOMPARE(app.window()->activeFocusItem(), input);
        QCOMPARE(c->cart()->totalItems(), lines);
        QCOMPARE(c->searchText(), QString());
        QVERIFY(testsupport::stillOpen(app));
        app.closeDialogs();
    }

    // The main screen answers the first tap after a page is left, however
    // slow the page stack's slide would run: the point of sale's tab,
    // pressed at once where it stands, shows it, and a scan typed right
    // after adds its product.
    void aTapRightAfterAPageIsLeftIsTaken_data()
    {
        QTest::addColumn<QString>("leaveBy");
        QTest::newRow("left by its back arrow") << "back arrow";
        QTest::newRow("left by Escape") << "Escape";
    }
    void aTapRightAfterAPageIsLeftIsTaken()
    {
        QFETCH(QString, leaveBy);
        Shop shop;
        RootView::Options options = withShop(shop);
        options.pageTransitions = true;
        RootView& app = m_roots.fresh(options);
        QVERIFY(openPointOfSale(app));
        QVERIFY(app.showTab(0));
        QQuickItem* tab = app.item(QStringLiteral("tab1"));
        QVERIFY(tab);
        const QPoint tabAt = tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint();
        testsupport::tap(app, QStringLiteral("module_sales"));
        QTRY_COMPARE(app.pageDepth(), 2);
        QVERIFY(app.waitForPages());
        if (leaveBy == QLatin1String("back arrow"))
            app.click(app.currentPage()->findChild<QQuickItem*>(QStringLiteral("backButton")));
        else
            app.key(Qt::Key_Escape);
        app.clickAt(tabAt);
        Keyboard reader{app};
        reader.code(*shop.rice.barcode);
        reader.enter(0);
        QCOMPARE(quantityOf(app, shop.rice), 1.0);
        QTRY_COMPARE(app.pageDepth(), 1);
        QVERIFY(app.waitForPages());
    }
};

QTEST_MAIN(TestPosKeyboard)
#include "tst_pos_keyboard.moc"
