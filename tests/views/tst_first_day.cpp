// A shop owner's first day, through the program's real root view: started,
// onboarded and signed in as the program does it, then driven with the mouse
// and the keyboard. The spreadsheet import from its menu to the imported
// rows; Escape one step back from every sheet, dialog and page down to the
// exit question; Enter on dialogs and sheets; names holding markup shown as
// typed; a category rename reaching the inventory; icons that stay centred.
// One root view serves every case (any warning while it lives fails the
// running test).
#include "core/design_system/app_dialogs.h"
#include "core/design_system/app_snackbar.h"
#include "core/registry/service_registry.h"
#include "presentation/inventory/category_controller.h"
#include "presentation/inventory/inventory_controller.h"
#include "presentation/shell/app_shell.h"
#include "presentation/shell/main_controller.h"
#include "root_view_fixture.h"
#include "screen_steps.h"
#include "services/database/database_service.h"
#include "services/documents/pdf/pdf_layout.h"
#include "services/documents/thermal_receipt_service.h"
#include "services/spreadsheets/inventory_spreadsheet.h"
#include "services/spreadsheets/xlsx_workbook.h"
#include "test_support.h"
#include "write_result_checks.h"

#include <QDir>
#include <QPointer>

using namespace mervato;
using testsupport::RootView;

namespace {

const char* const kMarkupProduct = "<b>عريض</b> فاخر";
const char* const kMarkupCategory = "<u>تصنيف</u>";
const char* const kMarkupPerson = "<i>مورد</i> الخير";

// Every text item of the window, popups included.
void collectTexts(QQuickItem* item, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->inherits("QQuickText"))
        out << item;
    for (QQuickItem* child : item->childItems())
        collectTexts(child, out);
}

} // namespace

class TestFirstDay : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RootView> m_app;
    QList<int> m_openPopups; // dialogs and sheets open at each file question
    int m_exits = 0;

    RootView& app() const { return *m_app; }
    QQuickWindow* window() const { return m_app->window(); }
    QQuickItem* item(const QString& name) const { return m_app->item(name); }
    static bool shown(const QQuickItem* target) { return RootView::shown(target); }
    int depth() const { return m_app->pageDepth(); }
    QQuickItem* currentPage() const { return m_app->currentPage(); }
    QObject* top() const { return m_app->topDialog(); }
    void key(Qt::Key k) { m_app->key(k); }
    void press(QQuickItem* target) { m_app->click(target); }
    // Types `text` into the field with the focus, one character at a time
    // as a keyboard sends it (Arabic digits included).
    void type(const QString& text) { m_app->type(text); }
    DatabaseService* database() const { return m_app->service<DatabaseService>(); }
    InventoryController* inventory() const { return m_app->service<InventoryController>(); }

    // The writes and loads ended, the pages at rest and laid out.
    void waitIdle()
    {
        QVERIFY(testsupport::loaded<InventoryController>(*m_app));
        QVERIFY(m_app->waitForPages());
        QVERIFY(m_app->waitForLayout());
    }

    // Back to the main screen's home tab with nothing open.
    void home()
    {
        m_app->closeAll();
        QTRY_VERIFY(!top());
        QTRY_COMPARE(depth(), 1);
        m_app->service<MainController>()->navigateTo(0);
        waitIdle();
    }

    // The inventory page, showing every product stored so far.
    QQuickItem* openInventory()
    {
        m_app->openPage(QStringLiteral("InventoryView"));
        [&] { QTRY_COMPARE(depth(), 2); }();
        waitIdle();
        inventory()->setSearchQuery(QString());
        inventory()->setSelectedCategory(InventoryController::kAll);
        // What the test stored straight into the database.
        if (auto* categories = m_app->service<CategoryController>())
            QCoro::waitFor(categories->fetchCategoriesTask());
        QCoro::waitFor(inventory()->fetchProductsTask());
        waitIdle();
        return currentPage();
    }

    ProductModel storeProduct(ProductModel p)
    {
        const WriteResult<void> written = QCoro::waitFor(database()->upsertProduct(p));
        if (!written.isDone())
            qFatal("cannot store %s: %s", qPrintable(p.name), qPrintable(written.text()));
        for (const ProductModel& stored : QCoro::waitFor(database()->getProducts()))
            if (stored.name == p.name)
                return stored;
        return p;
    }

private slots:
    void initTestCase()
    {
        // The main screen's controller as the program registers it (made on
        // first use), whose end of the program is counted.
        RootView::Options options;
        options.registerFirst = [this](RootView&) {
            ServiceRegistry::instance().lazyPut<MainController>(
                [this] {
                    auto controller = std::make_unique<MainController>();
                    controller->exitHandler = [this] { ++m_exits; };
                    return controller;
                },
                {}, true);
        };
        m_app = std::make_unique<RootView>(options);
        QVERIFY(m_app->root());
        // Keys reach the program as they do on a desktop: its window is active.
        window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void init()
    {
        m_app->resetBetweenTests();
        m_app->files->asked = [this] { m_openPopups << AppDialogs::instance().openCount(); };
        m_openPopups.clear();
        home();
    }

    void cleanupTestCase()
    {
        home();
        m_app.reset();
    }

    // ⋮ → "استيراد إكسيل" → "استيراد": the file is asked for once the
    // instructions dialog has gone, the rows are imported and the result
    // dialog shows; Enter closes it.
    void importFromTheMenuToTheRows()
    {
        const QString file =
            QDir(testsupport::freshDir(QStringLiteral("import"))).filePath(QStringLiteral("منتجات.xlsx"));
        QList<QList<xlsx::Cell>> rows;
        QList<xlsx::Cell> head;
        for (const QString& h : inventory_sheet::headers())
            head << h;
        rows << head;
        rows << QList<xlsx::Cell>{QStringLiteral("شاي العروسة"),
                                  30.0,
                                  45.0,
                                  QStringLiteral("مشروبات"),
                                  QStringLiteral("علبة"),
                                  0.0,
                                  0.0,
                                  QString(),
                                  qint64(1),
                                  24.0,
                                  QStringLiteral("6221031490029")};
        rows << QList<xlsx::Cell>{QStringLiteral("سكر ناعم"),
                                  20.0,
                                  28.0,
                                  QStringLiteral("مواد غذائية"),
                                  QStringLiteral("كيلو"),
                                  0.0,
                                  0.0,
                                  QStringLiteral("كرتونة"),
                                  qint64(10),
                                  50.0,
                                  QString()};
        rows << QList<xlsx::Cell>{QString(), 5.0, 7.0};
        QString error;
        QVERIFY2(xlsx::write(file, inventory_sheet::kSheetName, rows, true, &error), qPrintable(error));
        m_app->files->nextOpen = file;

        openInventory();
        press(item(QStringLiteral("moreButton")));
        QTRY_VERIFY(shown(item(QStringLiteral("menu_import"))));
        press(item(QStringLiteral("menu_import")));
        QTRY_VERIFY(m_app->find(QStringLiteral("importDialog")));
        QPointer<QObject> instructions = m_app->find(QStringLiteral("importDialog"));
        QTRY_VERIFY(instructions->property("opened").toBool());
        press(item(QStringLiteral("importButton")));

        // Asked once, with no dialog left open, and the dialog is gone.
        QTRY_COMPARE(m_app->files->titles, QStringList{QStringLiteral("استيراد إكسيل")});
        QCOMPARE(m_openPopups, QList<int>{0});
        QTRY_VERIFY(instructions.isNull());
        QTRY_VERIFY(top());
        QTRY_COMPARE(top()->property("title").toString(), QStringLiteral("تم الاستيراد بنجاح"));
        QCOMPARE(top()->property("message").toString(),
                 QStringLiteral("تم إضافة 2 منتج جديد، وتحديث 0 منتج موجود.\nتم تخطي 1 صف بسبب عدم اكتمال البيانات."));
        key(Qt::Key_Return); // "حسناً"
        QTRY_VERIFY(!top());
        QTRY_COMPARE(inventory()->filteredProducts()->count() >= 2, true);
        const QList<ProductModel> stored = QCoro::waitFor(database()->getProducts());
        const auto tea = std::find_if(stored.begin(), stored.end(),
                                      [](const ProductModel& p) { return p.name == QStringLiteral("شاي العروسة"); });
        QVERIFY(tea != stored.end());
        QCOMPARE(tea->stock, 24.0);
        QCOMPARE(tea->price, 45.0);
    }

    // Escape goes back one step, whatever was opened before and wherever
    // the focus is: a notice, then a sheet, then each page, then the exit
    // question on the home tab; Enter there keeps the program open.
    void escapeStepsBackToTheExitQuestion()
    {
        auto* mainController = m_app->service<MainController>();
        QQuickItem* inventoryPage = openInventory();
        m_app->openPage(QStringLiteral("CategoryManagementView"));
        QTRY_COMPARE(depth(), 3);
        m_app->openPage(QStringLiteral("InventoryView"));
        QTRY_COMPARE(depth(), 4);
        waitIdle();
        // A sheet over the page, a notice over both.
        QMetaObject::invokeMethod(currentPage(), "_showSortBottomSheet");
        QTRY_VERIFY(top());
        AppSnackbar::instance().show(QStringLiteral("تنبيه"), QStringLiteral("إشعار"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!AppSnackbar::instance().isShowing());
        QVERIFY(top()); // the sheet stays for the next step
        key(Qt::Key_Escape);
        QTRY_VERIFY(!top());
        QCOMPARE(depth(), 4);
        for (int expected : {3, 2, 1}) {
            key(Qt::Key_Escape);
            QTRY_COMPARE(depth(), expected);
            waitIdle();
        }
        QVERIFY(inventoryPage);
        // The home tab of the main screen: the exit question.
        mainController->navigateTo(2);
        key(Qt::Key_Escape);
        QTRY_COMPARE(mainController->currentIndex(), 0);
        QVERIFY(!top());
        key(Qt::Key_Escape);
        QTRY_VERIFY(m_app->find(QStringLiteral("exitDialog")));
        QTRY_VERIFY(top() && top()->property("opened").toBool());
        key(Qt::Key_Return); // "بقاء" is the default
        QTRY_VERIFY(!top());
        QCOMPARE(m_exits, 0);
        key(Qt::Key_Escape);
        QTRY_VERIFY(top() && top()->property("opened").toBool());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!top());
        QCOMPARE(m_exits, 0);
    }

    // The stock-count report: Enter prints from the column sheet, the A4
    // preview opens as a page, and Escape closes it.
    void escapeClosesTheDocumentPreview()
    {
        storeProduct({.name = QStringLiteral("زيت"),
                      .price = 80,
                      .costPrice = 70,
                      .stock = 3,
                      .category = QStringLiteral("مواد غذائية"),
                      .unit = QStringLiteral("زجاجة")});
        openInventory();
        inventory()->printReport();
        QTRY_VERIFY(shown(item(QStringLiteral("printReportButton"))));
        key(Qt::Key_Return);
        QTRY_COMPARE(depth(), 3);
        waitIdle();
        // The column sheet has finished closing (the page comes at once here:
        // the root view leaves out the page stack's slide).
        QTRY_VERIFY(!top());
        QVERIFY(currentPage()->findChild<QObject*>(QStringLiteral("printButton")));
        key(Qt::Key_Escape);
        QTRY_COMPARE(depth(), 2);
    }

    // Enter saves the product sheet through its checks: prices typed with an
    // Arabic keyboard's digits are read; a price in letters is refused with
    // the sheet left open.
    void enterSavesTheProductSheet()
    {
        QQuickItem* page = openInventory();
        QMetaObject::invokeMethod(page, "_showAddProductDialog");
        QTRY_VERIFY(shown(item(QStringLiteral("saveProductButton"))));
        auto fill = [&](const char* field, const QString& text) {
            QQuickItem* f = item(QLatin1String(field));
            QVERIFY(f);
            f->setProperty("text", QString());
            f->forceActiveFocus();
            type(text);
        };
        fill("nameAutocomplete", QStringLiteral("عسل نحل"));
        fill("categoryField", QStringLiteral("مواد غذائية"));
        fill("quantityField", QStringLiteral("١٠"));
        fill("costField", QStringLiteral("١٢٫٥"));
        fill("priceField", QStringLiteral("abc"));
        key(Qt::Key_Return);
        QTRY_COMPARE(AppSnackbar::instance().message(),
                     QStringLiteral("القيمة في خانة «سعر بيع التجزئة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5"));
        QVERIFY(top());
        fill("priceField", QStringLiteral("١٥"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!top());
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم إضافة المنتج الجديد بنجاح"));
        const QList<ProductModel> stored = QCoro::waitFor(database()->getProducts());
        const auto honey = std::find_if(stored.begin(), stored.end(),
                                        [](const ProductModel& p) { return p.name == QStringLiteral("عسل نحل"); });
        QVERIFY(honey != stored.end());
        QCOMPARE(honey->price, 15.0);
        QCOMPARE(honey->costPrice, 12.5);
        QCOMPARE(honey->stock, 10.0);
    }

    // Names holding markup are shown as typed, never as formatting: on the
    // product card, in the delete question, in the edit sheet's supplier
    // choice and on the categories screen. No text item anywhere shows
    // markup as formatting.
    void markupIsShownAsTyped()
    {
        const QString product = QString::fromUtf8(kMarkupProduct);
        const QString category = QString::fromUtf8(kMarkupCategory);
        const QString person = QString::fromUtf8(kMarkupPerson);
        PersonModel supplier;
        supplier.name = person;
        supplier.type = QStringLiteral("supplier");
        VERIFY_DONE(QCoro::waitFor(database()->upsertPerson(supplier)));
        std::optional<qint64> supplierId;
        for (const PersonModel& p : QCoro::waitFor(database()->getPersons(QStringLiteral("supplier"))))
            if (p.name == person)
                supplierId = p.id;
        QVERIFY(supplierId);
        storeProduct({.name = product,
                      .price = 15,
                      .costPrice = 12,
                      .stock = 10,
                      .category = category,
                      .unit = QStringLiteral("قطعة"),
                      .supplierId = supplierId});
        QQuickItem* page = openInventory();
        // The form's supplier choice lists the suppliers as last loaded.
        QCoro::waitFor(inventory()->fetchSuppliersTask());
        inventory()->setSearchQuery(QStringLiteral("عريض"));
        QTRY_COMPARE(inventory()->filteredProducts()->count(), 1);
        const ProductModel card = inventory()->filteredProducts()->at(0);
        QVERIFY(m_app->waitForLayout());

        auto check = [&](const QString& needle, const char* where) {
            QList<QQuickItem*> texts;
            collectTexts(window()->contentItem(), texts);
            int literal = 0;
            for (QQuickItem* t : texts) {
                const QString shownText = t->property("text").toString();
                // Anything holding a tag is drawn as plain text.
                if (shownText.contains(QLatin1Char('<')) && t->isVisible())
                    QVERIFY2(t->property("textFormat").toInt() == Qt::PlainText,
                             qPrintable(
                                 QStringLiteral("%1: \"%2\" is not plain text").arg(QLatin1String(where), shownText)));
                if (shownText.contains(needle) && t->isVisible())
                    ++literal;
            }
            QVERIFY2(literal > 0, qPrintable(QStringLiteral("%1: \"%2\" not shown").arg(QLatin1String(where), needle)));
        };
        check(product, "product card");
        check(category, "category chip and card");

        QMetaObject::invokeMethod(page, "_confirmDeleteProduct", Q_ARG(mervato::ProductModel, card));
        QTRY_VERIFY(top() && top()->property("opened").toBool());
        check(product, "delete question");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!top());

        QMetaObject::invokeMethod(page, "_showEditProductDialog", Q_ARG(mervato::ProductModel, card));
        QTRY_VERIFY(shown(item(QStringLiteral("supplierBox"))));
        check(person, "supplier choice");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!top());

        inventory()->setSearchQuery(QString());
        m_app->openPage(QStringLiteral("CategoryManagementView"));
        QTRY_COMPARE(depth(), 3);
        waitIdle();
        check(category, "categories screen");
    }

    // Renaming a category on its screen (Enter saves the sheet) reaches the
    // inventory at once: the chosen chip follows the new name and still
    // shows its products.
    void renameReachesTheInventory()
    {
        storeProduct({.name = QStringLiteral("قلم رصاص"),
                      .price = 3,
                      .costPrice = 2,
                      .stock = 40,
                      .category = QStringLiteral("أدوات مكتبية"),
                      .unit = QStringLiteral("قطعة")});
        openInventory();
        inventory()->setSelectedCategory(QStringLiteral("أدوات مكتبية"));
        QTRY_COMPARE(inventory()->filteredProducts()->count(), 1);

        m_app->openPage(QStringLiteral("CategoryManagementView"));
        QTRY_COMPARE(depth(), 3);
        waitIdle();
        auto* categories = m_app->service<CategoryController>();
        QTRY_VERIFY(!categories->isLoading());
        CategoryModel office;
        for (const CategoryModel& c : categories->productCategories())
            if (c.name == QStringLiteral("أدوات مكتبية"))
                office = c;
        QVERIFY(office.id);
        QMetaObject::invokeMethod(currentPage(), "_showEditDialog", Q_ARG(mervato::CategoryModel, office));
        QTRY_VERIFY(shown(item(QStringLiteral("categoryRenameField"))));
        item(QStringLiteral("categoryRenameField"))->setProperty("text", QString());
        item(QStringLiteral("categoryRenameField"))->forceActiveFocus();
        type(QStringLiteral("قرطاسية"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!top());
        key(Qt::Key_Escape);
        QTRY_COMPARE(depth(), 2);
        QTRY_COMPARE(inventory()->selectedCategory(), QStringLiteral("قرطاسية"));
        QTRY_COMPARE(inventory()->filteredProducts()->count(), 1);
        QCOMPARE(inventory()->filteredProducts()->at(0).category, QStringLiteral("قرطاسية"));
        QVERIFY(inventory()->categories().contains(QStringLiteral("قرطاسية")));
        QVERIFY(!inventory()->categories().contains(QStringLiteral("أدوات مكتبية")));
    }

    // The receipt preview the root view opens for one use: Enter prints
    // (its default), Escape closes it, and it is gone afterwards.
    void receiptPreviewOpensAndGoes()
    {
        pdf::Document doc;
        doc.format = pdf::PageFormat::roll80();
        doc.body = {pdf::text(QStringLiteral("إيصال"), pdf::TextStyle{QFont(QStringLiteral("Cairo")), 10})};
        const auto receipt = std::make_shared<pdf::LaidOutDocument>(doc);
        auto* receipts = m_app->service<ThermalReceiptService>();
        QVERIFY(receipts->generateAndShareReceipt(receipt));
        QTRY_VERIFY(top() && top()->property("opened").toBool());
        QPointer<QObject> preview = top();
        key(Qt::Key_Escape);
        QTRY_VERIFY(!top());
        QTRY_VERIFY(preview.isNull());
        QVERIFY(receipts->generateAndShareReceipt(receipt));
        QTRY_VERIFY(top() && top()->property("opened").toBool());
        preview = top();
        key(Qt::Key_Return); // "طباعة الفاتورة"
        QTRY_VERIFY(preview.isNull());
        QTRY_COMPARE(m_app->printing->jobName, ThermalReceiptService::kPrintJobName);
    }

    // The barcode sheet: its close button closes the sheet itself, even
    // while a notice shows; a reader's code and Enter become the search.
    void barcodeSheetClosesItselfAndTakesEnter()
    {
        openInventory();
        inventory()->openBarcodeScanner();
        QTRY_VERIFY(shown(item(QStringLiteral("barcodeField"))));
        AppSnackbar::instance().show(QStringLiteral("تنبيه"), QStringLiteral("إشعار"));
        press(item(QStringLiteral("barcodeCloseButton")));
        QTRY_VERIFY(!top());
        QCOMPARE(inventory()->searchQuery(), QString());

        inventory()->openBarcodeScanner();
        QTRY_VERIFY(shown(item(QStringLiteral("barcodeField"))));
        QTRY_VERIFY(item(QStringLiteral("barcodeField"))->hasActiveFocus());
        type(QStringLiteral("  6221031490012"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!top());
        // The code is handed over by a queued call once the sheet has closed.
        QTRY_COMPARE(inventory()->searchQuery(), QStringLiteral("6221031490012"));
    }

    // Round buttons keep their icon in their middle, also after a page and a
    // sheet have come and gone.
    void iconsStayCentred()
    {
        QQuickItem* page = openInventory();
        auto centred = [&](const char* name) {
            QQuickItem* button = item(QLatin1String(name));
            QVERIFY(button);
            QQuickItem* icon = nullptr;
            QList<QQuickItem*> texts;
            collectTexts(button, texts);
            for (QQuickItem* t : texts)
                if (t->property("name").isValid())
                    icon = t;
            QVERIFY(icon);
            const QPointF iconCentre = icon->mapToScene(QPointF(icon->width() / 2, icon->height() / 2));
            const QPointF buttonCentre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
            QVERIFY2(qAbs(iconCentre.x() - buttonCentre.x()) < 1 && qAbs(iconCentre.y() - buttonCentre.y()) < 1,
                     qPrintable(QStringLiteral("%1: icon at %2,%3, button centre %4,%5")
                                    .arg(QLatin1String(name))
                                    .arg(iconCentre.x())
                                    .arg(iconCentre.y())
                                    .arg(buttonCentre.x())
                                    .arg(buttonCentre.y())));
        };
        storeProduct({.name = QStringLiteral("ملح"),
                      .price = 5,
                      .costPrice = 3,
                      .stock = 8,
                      .category = QStringLiteral("توابل"),
                      .unit = QStringLiteral("كيس")});
        QCoro::waitFor(inventory()->fetchProductsTask());
        waitIdle();
        centred("moreButton");
        centred("addButton");
        // A product's movements page, left by its back button; then the add
        // sheet, closed by Escape.
        QTRY_VERIFY(item(QStringLiteral("movementsButton")));
        press(item(QStringLiteral("movementsButton")));
        QTRY_COMPARE(depth(), 3);
        waitIdle();
        press(currentPage()->findChild<QQuickItem*>(QStringLiteral("backButton")));
        QTRY_COMPARE(depth(), 2);
        waitIdle();
        press(item(QStringLiteral("addButton")));
        QTRY_VERIFY(top());
        QVERIFY(m_app->waitForDialog());
        key(Qt::Key_Escape);
        QTRY_VERIFY(!top());
        QVERIFY(m_app->waitForLayout());
        // Hidden and shown again, as the page stack does with a covered page.
        page->setVisible(false);
        QVERIFY(m_app->waitForLayout());
        page->setVisible(true);
        QVERIFY(m_app->waitForLayout());
        centred("moreButton");
        centred("addButton");
        centred("backButton");
    }
};

MERVATO_TEST_MAIN(TestFirstDay)
#include "tst_first_day.moc"
