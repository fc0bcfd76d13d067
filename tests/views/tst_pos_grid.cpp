// The point of sale's products on a shop of many, in the program's root view,
// scrolled as a cashier leaves them (to the middle, to the end) before the
// shown products change: a search typed into the field and taken back, a
// category chip, an order, a layout, a sale. The grid shows the new products
// once the change is laid out, and makes cards only for what it shows, never
// for the products above where it stood; another search shows its products
// from the first. The quotation page's grid of the same products likewise.
#include "pos_shop.h"
#include "presentation/inventory/product_catalogue.h"
#include "presentation/sales/quotations_controller.h"
#include "services/settings/settings_service.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace mervato;
using namespace postest;

namespace {

constexpr int kProducts = 1000;
// The first letters of the names, one per product in turn: each letter's
// products lie together in the name order, the products holding a digit
// all over it.
const QString kLetters = QStringLiteral("أبتثجحخدذرزس");

// Products "<letter> <number>" (number 1 to kProducts, four digits), two in
// stock, no barcode, in three categories taken in turn.
void fillCatalogue(RootView& app)
{
    app.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                            "INSERT INTO products (name, price, cost_price, stock, category, sync_id, updated_at) "
                            "SELECT printf('%s %04d', substr(?, 1 + i % 12, 1), i), 10, 5, 2, "
                            "'فئة ' || (i % 3), 'grid-' || i, ? FROM n"),
             {kProducts, kLetters, QDateTime(QDate(2024, 1, 1), QTime(10, 0))});
}

int matching(const QString& text)
{
    int n = 0;
    for (int i = 1; i <= kProducts; ++i) {
        const QString name = kLetters.at(i % 12) + QStringLiteral(" %1").arg(i, 4, 10, QLatin1Char('0'));
        n += name.contains(text);
    }
    return n;
}

// Counts the cards (or rows) a view makes: each one made is a new child of
// its content item; one taken from its pool of used ones is not.
class CardsMade {
public:
    explicit CardsMade(QQuickItem* view)
        : m_content(view->property("contentItem").value<QQuickItem*>())
        , m_alive(int(m_content->childItems().size()))
    {
        QObject::connect(m_content, &QQuickItem::childrenChanged, &m_context, [this] {
            const int now = int(m_content->childItems().size());
            m_made += std::max(0, now - m_alive);
            m_alive = now;
        });
    }
    // Made since the last call.
    int take() { return std::exchange(m_made, 0); }

private:
    QQuickItem* m_content;
    QObject m_context;
    int m_alive;
    int m_made = 0;
};

qreal scrolled(QQuickItem* view)
{
    return view->property("contentY").toReal() - view->property("originY").toReal();
}

// Scrolls to `at` (0 the top, 1 the end) of what the view holds, and waits
// until it rests there laid out: the height a grid holds follows its width
// and columns, still settling, and a list's is an estimate until the rows
// around where it stands are made.
bool scrollTo(RootView& app, QQuickItem* view, double at)
{
    return testsupport::scrollUntilSettled(app, view,
                                           [at](QQuickItem* v) {
                                               const qreal most = v->property("contentHeight").toReal() - v->height();
                                               return v->property("originY").toReal() + most * at;
                                           })
        && scrolled(view) > view->height();
}

// The rows of the products the view shows, first to last.
QList<int> rowsOnScreen(QQuickItem* view)
{
    QList<int> rows;
    const qreal top = view->property("contentY").toReal();
    const int count = view->property("count").toInt();
    for (int row = 0; row < count; ++row) {
        QQuickItem* card = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, row));
        if (card && card->isVisible() && card->y() + card->height() > top && card->y() < top + view->height())
            rows << row;
    }
    return rows;
}

// The names of the products the view shows, first to last.
QStringList namesOnScreen(QQuickItem* view)
{
    QStringList names;
    for (const int row : rowsOnScreen(view)) {
        QQuickItem* card = nullptr;
        QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, row));
        names << card->property("name").toString();
    }
    return names;
}

// The cards a screenful holds, with a row above and below.
int screenful(QQuickItem* view)
{
    const qreal cellHeight = view->property("cellHeight").isValid() ? view->property("cellHeight").toReal() : 90;
    // A grid's columns as it lays its cells out; a list's one.
    const qreal cellWidth = view->property("cellWidth").toReal();
    const int columns = cellWidth > 0 ? std::max(1, int(std::floor(view->width() / cellWidth))) : 1;
    return columns * (int(std::ceil(view->height() / cellHeight)) + 2);
}

} // namespace

class TestPosGrid : public QObject {
    Q_OBJECT

    testsupport::OneRootView m_root;

    // The point of sale on the catalogue, in `layout`, all of it shown.
    QQuickItem* openProducts(RootView& app, const QString& layout)
    {
        app.service<SettingsService>()->setPosLayoutMode(layout);
        if (!openPointOfSale(app))
            return nullptr;
        QQuickItem* view =
            app.item(layout == QLatin1String("list") ? QStringLiteral("productList") : QStringLiteral("productGrid"));
        if (!view || !QTest::qWaitFor([&] { return view->property("count").toInt() == kProducts; }))
            return nullptr;
        return app.waitForLayout() ? view : nullptr;
    }

    // The view made no more than two screenfuls of cards for the change, and
    // the cards on screen are the model's products, each holding `text`.
    static void checkShown(QQuickItem* view, CardsMade& made, const QString& text)
    {
        const int cards = made.take();
        QVERIFY2(cards <= 2 * screenful(view),
                 qPrintable(QStringLiteral("%1 made, a screenful is %2").arg(cards).arg(screenful(view))));
        const QList<int> rows = rowsOnScreen(view);
        QVERIFY(!rows.isEmpty());
        auto* model = qobject_cast<ProductListModel*>(view->property("model").value<QObject*>());
        QVERIFY(model);
        for (const int row : rows) {
            QQuickItem* card = nullptr;
            QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, row));
            QCOMPARE(card->property("name").toString(), model->at(row).name);
            QVERIFY2(model->at(row).name.contains(text), qPrintable(model->at(row).name));
        }
    }
    // As checkShown(), the view at its top.
    static void checkShownFromTheTop(QQuickItem* view, CardsMade& made, const QString& text)
    {
        checkShown(view, made, text);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(scrolled(view), 0.0);
        QCOMPARE(rowsOnScreen(view).value(0, -1), 0);
    }

    // Sells the whole stock of the products of these rows in one sale.
    static bool sellOut(RootView& app, const QList<int>& rows)
    {
        SalesController* c = sales(app);
        QList<ProductModel> products;
        for (const int row : rows)
            products << c->filteredProducts()->at(row);
        for (const ProductModel& p : products) {
            if (!c->cart()->addToCart(p) || !c->cart()->setQuantity(c->cart()->lines().last(), p.stock))
                return false;
        }
        c->checkout()->setPaymentType(QStringLiteral("cash"));
        c->checkout()->completeSale();
        if (!QTest::qWaitFor([&] { return app.shown("postSaleDialog"); }))
            return false;
        app.closeDialogs();
        return QTest::qWaitFor([&] { return c->cart()->totalItems() == 0 && !app.topDialog(); });
    }

private slots:
    void cleanup() { m_root.stop(); }
    void cleanupTestCase() { m_root.end(); }

    // Scrolled down, a search whose products lie all over the list (a digit)
    // or together (a letter), then its BackSpace: each shows its products
    // from the first once the search has settled, making a screenful of
    // cards, not one per product above where the grid stood.
    void aSearchShowsItsProductsFromTheTop_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("typed");
        for (const double at : {0.5, 1.0}) {
            const char* where = at < 1 ? "middle" : "end";
            QTest::addRow("grid, %s, a digit", where) << QStringLiteral("grid3") << at << QStringLiteral("7");
            QTest::addRow("grid, %s, a letter", where) << QStringLiteral("grid3") << at << kLetters.mid(3, 1);
        }
        QTest::newRow("grid4, middle, a digit") << QStringLiteral("grid4") << 0.5 << QStringLiteral("7");
        QTest::newRow("list, end, a digit") << QStringLiteral("list") << 1.0 << QStringLiteral("7");
    }
    void aSearchShowsItsProductsFromTheTop()
    {
        QFETCH(QString, layout);
        QFETCH(double, at);
        QFETCH(QString, typed);
        RootView& app = m_root.fresh({.beforeFirstScreen = [](RootView& a) { fillCatalogue(a); }});
        QQuickItem* view = openProducts(app, layout);
        QVERIFY(view);
        QVERIFY(scrollTo(app, view, at));
        CardsMade made(view);

        app.click(QStringLiteral("posSearchField"));
        app.type(typed);
        QTRY_COMPARE(view->property("count").toInt(), matching(typed));
        QVERIFY(app.waitForLayout());
        checkShownFromTheTop(view, made, typed);
        if (QTest::currentTestFailed())
            return;

        // Scrolled down the search's own products, then taken back.
        QVERIFY(scrollTo(app, view, at));
        made.take();
        app.key(Qt::Key_Backspace);
        QTRY_COMPARE(view->property("count").toInt(), kProducts);
        QVERIFY(app.waitForLayout());
        checkShownFromTheTop(view, made, QString());
    }

    // Scrolled down, the other changes of the shown products: a category
    // chip and an order show theirs from the first; a layout and a sale keep
    // the grid where it stood, unless the sale took away every card it
    // showed, whether with cards above and below or exactly those from the
    // first shown to the last (then it shows the rest from the first). A
    // sale that takes away some of the cards shown, all but the last or all
    // but the first, or only cards above them, leaves the grid where it
    // stood, the products still there still on screen. None makes more than
    // a screenful or two of cards.
    void otherChangesMakeOnlyWhatShows_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("fromTheTop");
        for (const double at : {0.5, 1.0}) {
            const char* where = at < 1 ? "middle" : "end";
            QTest::addRow("a category chip, %s", where) << QStringLiteral("chip") << at << true;
            QTest::addRow("an order, %s", where) << QStringLiteral("order") << at << true;
            QTest::addRow("a denser layout, %s", where) << QStringLiteral("layout") << at << false;
            QTest::addRow("a sale sells out a product shown, %s", where) << QStringLiteral("sale") << at << false;
            QTest::addRow("a sale sells out every card, %s", where) << QStringLiteral("sellout") << at << true;
            QTest::addRow("a sale sells out exactly the cards shown, %s", where)
                << QStringLiteral("exactly those shown") << at << true;
            QTest::addRow("a sale sells out every card shown but the last, %s", where)
                << QStringLiteral("all but the last") << at << false;
            QTest::addRow("a sale sells out every card shown but the first, %s", where)
                << QStringLiteral("all but the first") << at << false;
            QTest::addRow("a sale sells out cards above those shown, %s", where)
                << QStringLiteral("above") << at << false;
        }
    }
    void otherChangesMakeOnlyWhatShows()
    {
        QFETCH(QString, change);
        QFETCH(double, at);
        QFETCH(bool, fromTheTop);
        RootView& app = m_root.fresh({.beforeFirstScreen = [](RootView& a) { fillCatalogue(a); }});
        QQuickItem* grid = openProducts(app, QStringLiteral("grid3"));
        QVERIFY(grid);
        QVERIFY(scrollTo(app, grid, at));
        SalesController* c = sales(app);
        const QList<int> shown = rowsOnScreen(grid);
        const int columns = grid->property("columns").toInt();
        const qreal stood = scrolled(grid);
        const QStringList namesBefore = namesOnScreen(grid);
        CardsMade made(grid);
        // The rows `from` to `to` of the list, as far as it goes.
        const auto rowsFromTo = [](int from, int to) {
            QList<int> rows;
            for (int row = std::max(0, from); row <= std::min(kProducts - 1, to); ++row)
                rows << row;
            return rows;
        };
        QStringList sold;

        int expected = kProducts;
        if (change == QLatin1String("chip")) {
            c->setSelectedCategory(QStringLiteral("فئة 1"));
            expected = (kProducts + 2) / 3; // 1, 4, 7, ...
        } else if (change == QLatin1String("order")) {
            c->setSortOption(QStringLiteral("name_desc"));
        } else if (change == QLatin1String("layout")) {
            app.service<SettingsService>()->setPosLayoutMode(QStringLiteral("grid4"));
            QTRY_VERIFY(grid->property("columns").toInt() > columns);
        } else if (change == QLatin1String("sale")) {
            sold << c->filteredProducts()->at(shown.at(shown.size() / 2)).name;
            QVERIFY(sellOut(app, {shown.at(shown.size() / 2)}));
            expected = kProducts - 1;
        } else {
            QList<int> rows;
            if (change == QLatin1String("sellout")) // the cards held above and below the screen too
                rows = rowsFromTo(shown.first() - 3 * columns, shown.last() + 3 * columns);
            else if (change == QLatin1String("exactly those shown"))
                rows = rowsFromTo(shown.first(), shown.last());
            else if (change == QLatin1String("all but the last"))
                rows = rowsFromTo(shown.first() - 3 * columns, shown.last() - 1);
            else if (change == QLatin1String("all but the first"))
                rows = rowsFromTo(shown.first() + 1, shown.last() + 3 * columns);
            else
                rows = rowsFromTo(shown.first() - 3 * columns, shown.first() - 1);
            for (const int row : rows)
                sold << c->filteredProducts()->at(row).name;
            QVERIFY(sellOut(app, rows));
            expected = kProducts - int(rows.size());
        }
        QTRY_COMPARE(grid->property("count").toInt(), expected);
        QVERIFY(app.waitForLayout());
        if (fromTheTop) {
            checkShownFromTheTop(grid, made, QString());
        } else {
            QVERIFY2(scrolled(grid) > grid->height(), qPrintable(QString::number(scrolled(grid))));
            if (change == QLatin1String("sale"))
                QVERIFY(std::abs(scrolled(grid) - stood) < 1);
            if (change != QLatin1String("layout")) {
                // What was shown and is left stays on screen.
                const QStringList namesAfter = namesOnScreen(grid);
                for (const QString& name : namesBefore)
                    QVERIFY2(sold.contains(name) || namesAfter.contains(name), qPrintable(name));
            }
            checkShown(grid, made, QString());
        }
    }

    // The quotation page's grid of the same products, scrolled down: a
    // search typed into its field and taken back, or a category chip, shows
    // its products from the first with a screenful of cards.
    void theQuotationGridMakesOnlyWhatShows_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("typed");
        for (const double at : {0.5, 1.0}) {
            const char* where = at < 1 ? "middle" : "end";
            QTest::addRow("%s, a digit", where) << at << QStringLiteral("7");
            QTest::addRow("%s, a letter", where) << at << kLetters.mid(3, 1);
            QTest::addRow("%s, a category chip", where) << at << QString();
        }
    }
    void theQuotationGridMakesOnlyWhatShows()
    {
        QFETCH(double, at);
        QFETCH(QString, typed);
        RootView& app = m_root.fresh({.beforeFirstScreen = [](RootView& a) { fillCatalogue(a); }});
        QVERIFY(app.openPage(QStringLiteral("QuotationsView")));
        QVERIFY(app.waitForLayout());
        app.click(QStringLiteral("createQuotationButton"));
        QTRY_VERIFY(app.shown("quotationProducts"));
        QQuickItem* grid = app.item(QStringLiteral("quotationProducts"));
        QVERIFY(grid);
        QTRY_COMPARE(grid->property("count").toInt(), kProducts);
        QVERIFY(app.waitForPages() && app.waitForLayout());
        // The shop's products read and given to the page: a list read again
        // after this is a new list, shown from the top.
        auto* catalogue = ProductCatalogue::of(app.service<DatabaseService>());
        QTRY_VERIFY(catalogue && !catalogue->isBusy());
        QTRY_VERIFY(&app.service<QuotationsController>()->products() == catalogue->products().get());
        QVERIFY(scrollTo(app, grid, at));
        CardsMade made(grid);

        if (typed.isEmpty()) {
            app.service<QuotationsController>()->setSelectedCategory(QStringLiteral("فئة 1"));
            QTRY_COMPARE(grid->property("count").toInt(), (kProducts + 2) / 3);
            QVERIFY(app.waitForLayout());
            checkShownFromTheTop(grid, made, QString());
            return;
        }
        app.click(QStringLiteral("quotationSearchField"));
        app.type(typed);
        QTRY_COMPARE(grid->property("count").toInt(), matching(typed));
        QVERIFY(app.waitForLayout());
        checkShownFromTheTop(grid, made, typed);
        if (QTest::currentTestFailed())
            return;

        QVERIFY(scrollTo(app, grid, at));
        made.take();
        app.key(Qt::Key_Backspace);
        QTRY_COMPARE(grid->property("count").toInt(), kProducts);
        QVERIFY(app.waitForLayout());
        checkShownFromTheTop(grid, made, QString());
    }
};

QTEST_MAIN(TestPosGrid)
#include "tst_pos_grid.moc"
