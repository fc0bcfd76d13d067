// The inventory controller on a real database: loading, the list the screen
// shows (category, search, sort and its memory), the stock figures, the
// product form's saves with their movements, barcode uniqueness, deletion,
// and product images.
#include "core/utils/number_reader.h"
#include "inventory_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <numeric>
#include <set>

using namespace mervato;
using inventorytest::Fixture;
using inventorytest::form;
using inventorytest::setField;

namespace {

// Creates the parent folders, overwrites the file and returns its absolute path, the form the
// tests store as an image path and pass to file checks. The default bytes are plain text and not a
// picture, so an image test that succeeds with them shows that the code under test goes by the
// path and not by the contents.
QString writeFile(const QString& path, const QByteArray& bytes = "image bytes")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A file that cannot be written ends the whole test program through qFatal. Continuing would
    // let checks such as "the image is gone" pass for a file that never existed.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    // The file is closed by the destructor of f when the function returns, so the bytes are
    // flushed before the caller uses the path.
    f.write(bytes);
    return QFileInfo(path).absoluteFilePath();
}

// The folder is asked from the controller through its static method, so tests and controller
// cannot drift apart on where images are kept, and no controller instance is needed.
QString imagesDir()
{
    return InventoryController::imagesFolder();
}

} // namespace

// Qt Test runs each private slot as a test, except init() and the _data slots, which set up rows
// for the test of the same name. Tests that need a database build their own Fixture on the stack,
// so products of one test or row do not reach the next. The images folder lies outside the fixture
// and is shared, which is why init() exists.
class TestInventoryController : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row. The tests
    // count the files in the images folder, so a copy left by an earlier one would change their
    // result. Removing a folder that does not exist is harmless.
    void init() { QDir(imagesDir()).removeRecursively(); }

    // ---- loading and figures ------------------------------------------------------
    void loadsProductsChipsAndFigures()
    {
        // The stock is chosen so that each product acts differently on the totals: 10 adds, -3
        // subtracts and 0 adds nothing but is still counted as a product.
        Fixture f;
        f.addProduct(QStringLiteral("سكر"), 10, QStringLiteral("مواد غذائية"), 20, 15);
        f.addProduct(QStringLiteral("صابون"), -3, QStringLiteral("منظفات"), 10, 6);
        // A category text without a category row has no chip of its own.
        f.addProduct(QStringLiteral("قلم"), 0, QString(), 5, 2);
        f.start();

        QCOMPARE(f.inventory->totalProducts(), 3);
        // Negative stock adds negative amounts.
        QCOMPARE(f.inventory->totalSaleValue(), 10 * 20.0 + -3 * 10.0);
        // Cost is summed like the sale value: 10 * 15 + -3 * 6 = 150 - 18 = 132, against 200 - 30
        // = 170 for sales. A sum that clamped negative stock to zero would give 150 and 200.
        QCOMPARE(f.inventory->totalCostValue(), 10 * 15.0 + -3 * 6.0);
        // Plain character-code order: "من" before "مو".
        QCOMPARE(f.inventory->categories(),
                 (QStringList{QStringLiteral("الكل"), QStringLiteral("منظفات"), QStringLiteral("مواد غذائية")}));
        // The suggestions are the chips without the leading "الكل" entry, which stands for no
        // filter and is not a category a product can be saved under.
        QCOMPARE(f.inventory->categorySuggestions(),
                 (QStringList{QStringLiteral("منظفات"), QStringLiteral("مواد غذائية")}));
        QCOMPARE(f.inventory->filteredProducts()->count(), 3);
        QCOMPARE(f.inventory->unitSuggestions(), QStringList{QStringLiteral("قطعة")});
    }

    // ---- the list the screen shows ----------------------------------------------------
    void filtersByChipAndSearch_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // sorted by name, ascending

        const QString all = QStringLiteral("الكل");
        // The expected lists are in character-code order, so Latin names come before Arabic ones.
        // The products are stored in another order, which means the rows check the sort as well as
        // the filter.
        QTest::newRow("all") << all << QString()
                             << QStringList{"Coffee Beans", "Tea", "زيت ذرة", "سكر", "صابون سائل", "ملح"};
        QTest::newRow("chip") << QStringLiteral("منظفات") << QString() << QStringList{"صابون سائل"};
        QTest::newRow("name, letter case ignored") << all << QStringLiteral("coffee") << QStringList{"Coffee Beans"};
        // The word occurs in no product name. The four products are found through their category
        // "مواد غذائية", while the soap and the salt, filed elsewhere, drop out.
        QTest::newRow("category text") << all << QStringLiteral("غذائية")
                                       << QStringList{"Coffee Beans", "Tea", "زيت ذرة", "سكر"};
        // Part of a barcode is enough: "62900" is the beginning of "6290001".
        QTest::newRow("barcode") << all << QStringLiteral("62900") << QStringList{"سكر"};
        QTest::newRow("barcode, letter case ignored") << all << QStringLiteral("ab-7") << QStringList{"Tea"};
        // Not trimmed: one blank keeps what holds a blank in its name or
        // category ("مواد غذائية").
        QTest::newRow("one blank") << all << QStringLiteral(" ")
                                   << QStringList{"Coffee Beans", "Tea", "زيت ذرة", "سكر", "صابون سائل"};
        // The chip and the search must both hold. The chip leaves four products, and only "زيت
        // ذرة" among them has the letter ز; the category text itself has ذ but no ز, so it does
        // not bring in the other three.
        QTest::newRow("chip and search") << QStringLiteral("مواد غذائية") << QStringLiteral("ز")
                                         << QStringList{"زيت ذرة"};
        // A search without a match gives an empty list; it does not fall back to all products.
        QTest::newRow("nothing") << all << QStringLiteral("لا يوجد") << QStringList{};
        // A chosen category that no chip offers any more keeps filtering.
        QTest::newRow("deleted category") << QStringLiteral("قديم") << QString() << QStringList{};
    }
    void filtersByChipAndSearch()
    {
        QFETCH(QString, category);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        Fixture f;
        // These two go through store_ because their rows need a barcode, while the other four are
        // added without one.
        f.store_({.name = QStringLiteral("سكر"),
                  .stock = 5,
                  .category = QStringLiteral("مواد غذائية"),
                  .barcode = QStringLiteral("6290001")});
        f.store_({.name = QStringLiteral("Tea"),
                  .stock = 1,
                  .category = QStringLiteral("مواد غذائية"),
                  .barcode = QStringLiteral("AB-77")});
        f.addProduct(QStringLiteral("Coffee Beans"), 2, QStringLiteral("مواد غذائية"));
        f.addProduct(QStringLiteral("زيت ذرة"), 3, QStringLiteral("مواد غذائية"));
        f.addProduct(QStringLiteral("صابون سائل"), 4, QStringLiteral("منظفات"));
        f.addProduct(QStringLiteral("ملح"), 4, QStringLiteral("توابل"));
        f.start();
        // Both setters are called after the products are loaded, so the list has to be worked out
        // again from rows already in memory.
        f.inventory->setSelectedCategory(category);
        f.inventory->setSearchQuery(query);
        QCOMPARE(f.shownNames(), expected);
    }

    // Each keystroke narrows or widens the list from the same loaded products.
    void searchFollowsEveryKeystroke()
    {
        Fixture f;
        f.addProduct(QStringLiteral("أرز مصري"));
        f.addProduct(QStringLiteral("أرز بسمتي"));
        f.addProduct(QStringLiteral("سكر"));
        f.start();
        // The text grows to "أرز م", shrinks again and is cleared. The shrinking steps matter: a
        // search that only narrowed its last result would stay at one product instead of returning
        // to 2 and then 3.
        const QStringList typed{QStringLiteral("أ"),     QStringLiteral("أر"),  QStringLiteral("أرز"),
                                QStringLiteral("أرز م"), QStringLiteral("أرز"), QString()};
        // One count for each typed text: both kinds of rice match until "أرز م" leaves only "أرز
        // مصري", going back to "أرز" brings the second one in again, and the empty text shows all
        // 3.
        const QList<int> counts{2, 2, 2, 1, 2, 3};
        for (int i = 0; i < typed.size(); ++i) {
            f.inventory->setSearchQuery(typed.at(i));
            QCOMPARE(f.inventory->filteredProducts()->count(), counts.at(i));
        }
        // The figures never follow the search.
        QCOMPARE(f.inventory->totalProducts(), 3);
    }

    // The loading ends in the turn the list is shown, read at the first
    // opening or again after a write: a turn between them lets the screen
    // draw a frame with the list still hidden behind its loading shimmer.
    void loadingEndsInTheTurnTheListIsShown()
    {
        Fixture f;
        f.addProduct(QStringLiteral("شاي"), 5);
        f.addProduct(QStringLiteral("سكر"), 2);
        // The fixture's start() is not used here. The test registers its own controller so that it
        // can connect to the signals after the controller exists but before its first load has
        // ended. The factory captures f by reference, so the controller must be created while f is
        // alive.
        auto& r = ServiceRegistry::instance();
        r.lazyPut<InventoryController>(
            [&f] {
                auto c = std::make_unique<InventoryController>();
                c->setStore(&f.store);
                return c;
            },
            {}, true);
        InventoryController* inventory = r.find<InventoryController>();
        // The first pass covers the load that starts with the controller and expects 2 products.
        // The second adds one behind the controller's back, asks for a new fetch and expects 3.
        for (const bool afterWrite : {false, true}) {
            if (afterWrite) {
                f.addProduct(QStringLiteral("أرز"), 7);
                inventory->fetchProducts();
            }
            const int expected = afterWrite ? 3 : 2;
            // The load must still be running at this point. Had it ended already, the connections
            // made below would miss its signals and the test would judge nothing.
            QVERIFY(inventory->isLoading());
            // Posted when the rows come: it runs on the next turn.
            bool turnPassed = false;
            bool rowsShown = false;
            // The connection is kept so that it can be cut at the end of the pass. Its lambda
            // holds references to variables of this loop pass, which are gone in the next one.
            QMetaObject::Connection rowsCame =
                connect(inventory->filteredProducts(), &QAbstractItemModel::modelReset, this, [&] {
                    rowsShown = true;
                    // The queued call cannot run inside the signal; it waits for the event loop.
                    // If the loading ends while turnPassed is still false, both happened in the
                    // same turn. If control went back to the event loop in between, this call
                    // would run first and set the flag.
                    QMetaObject::invokeMethod(
                        this, [&turnPassed] { turnPassed = true; }, Qt::QueuedConnection);
                });
            bool endedInTurn = false;
            // The verdict is taken inside the signal, because afterwards the state at that moment
            // can no longer be seen. It needs three things at once: the rows were reset into the
            // model, no turn has passed since, and the total already has the new value.
            QMetaObject::Connection loadingEnded =
                connect(inventory, &InventoryController::isLoadingChanged, this, [&] {
                    if (!inventory->isLoading())
                        endedInTurn = rowsShown && !turnPassed && inventory->totalProducts() == expected;
                });
            // QTRY_VERIFY runs the event loop while it waits, which lets the load finish. A plain
            // QVERIFY would check once and fail.
            QTRY_VERIFY(!inventory->isLoading());
            disconnect(rowsCame);
            disconnect(loadingEnded);
            QVERIFY(rowsShown);
            QVERIFY(endedInTurn);
            QCOMPARE(inventory->filteredProducts()->count(), expected);
            // Runs the queued call that may still be waiting while turnPassed is alive. Left for
            // later, it would write through a reference to a variable of a finished loop pass.
            QCoreApplication::processEvents();
        }
    }

    // The index (one text buffer, cached orders, narrowing of the last
    // result) finds exactly what a plain scan of every product finds. Names
    // are matched as typed; barcodes (some stored with Arabic-Indic digits)
    // by their digits in any script.
    void indexAgreesWithAPlainScan()
    {
        // The words are chosen to collide: "سكر" stands beside "بسكويت", "ab" beside "AB " with
        // its trailing blank, and the same number appears in two scripts. A name is two of them
        // joined by a blank, so a query can also span the join.
        const QStringList words{QStringLiteral("سكر"),    QStringLiteral("Tea"), QStringLiteral("زيت ذرة"),
                                QStringLiteral("قهوة"),   QStringLiteral("ab"),  QStringLiteral("AB "),
                                QStringLiteral("بسكويت"), QStringLiteral("٦٢"),  QStringLiteral("62")};
        // Only ASCII digits are replaced and letters stay, so "62417AB" becomes "٦٢٤١٧AB". The
        // digit 6, for example, becomes 0x0660 + 6 = U+0666.
        const auto arabicDigits = [](QString text) {
            for (QChar& c : text) {
                if (c.isDigit() && c.unicode() < 0x80)
                    c = QChar(0x0660 + (c.unicode() - u'0'));
            }
            return text;
        };
        // Every digit in ASCII, by Qt's own digit values.
        const auto asciiDigits = [](QString text) {
            for (QChar& c : text) {
                if (c.isDigit())
                    c = QChar(u'0' + c.digitValue());
            }
            return text;
        };
        auto products = std::make_shared<QList<ProductModel>>();
        // The fixed seed makes every run build the same products, so a failure can be repeated.
        // The arithmetic is on quint32, where overflow wraps in a defined way.
        quint32 seed = 7;
        // Gives 0 to n - 1 for a positive n. The upper half of the seed is used because the low
        // bits of such a generator repeat after short periods. The first draw turns 7 into
        // 3429651764, whose upper half is 52332, and 52332 % 9 = 6 is a position in the nine
        // words.
        auto rnd = [&seed](int n) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 16) % quint32(n));
        };
        // With 1500 products made of nine words and stock from -10 to 29, names, categories and
        // stock figures repeat many times, so ties in the sort and long result lists are certain
        // to occur.
        for (int i = 0; i < 1500; ++i) {
            ProductModel p{.name = words.at(rnd(words.size())) + QLatin1Char(' ') + words.at(rnd(words.size())),
                           .stock = double(rnd(40) - 10),
                           .category = words.at(rnd(words.size()))};
            // About a third of the products keep no barcode at all, which makes the search handle
            // an absent value. The capital letters at the end let the lower-case query "ab" test
            // letter case on barcodes too.
            if (rnd(3) > 0)
                p.barcode = QStringLiteral("62%1AB").arg(rnd(100000));
            // About a third of the barcodes are stored in Arabic-Indic digits. A query typed in
            // either script must then find barcodes stored in both.
            if (p.barcode && rnd(3) == 0)
                p.barcode = arabicDigits(*p.barcode);
            products->append(p);
        }
        ProductIndex index;
        // The index gets its own list, made from the finished products. Both lists have the same
        // order, so a position returned by the index can be looked up directly in products.
        index.rebuild(std::make_shared<const ProductList>(*products));
        // The order of the queries is part of the test, since one index answers them all in turn.
        // "س", "سك", "سكر" and "سكر " narrow step by step, then "سك" and the empty text widen
        // again, so a result kept from a longer query would show as missing products. U+001F is in
        // none of the products and must find nothing.
        const QStringList queries{QStringLiteral("س"),      QStringLiteral("سك"),  QStringLiteral("سكر"),
                                  QStringLiteral("سكر "),   QStringLiteral("سك"),  QString(),
                                  QStringLiteral(" "),      QStringLiteral("a"),   QStringLiteral("ab"),
                                  QStringLiteral("AB 6"),   QStringLiteral("62"),  QStringLiteral("621"),
                                  QStringLiteral("ت"),      QStringLiteral("ة س"), QString(QChar(0x1F)),
                                  QStringLiteral("لا شيء"), QStringLiteral("٦"),   QStringLiteral("٦٢١"),
                                  QStringLiteral("۶۲۱"),    QStringLiteral("6٢1"), QStringLiteral("٦٢")};
        // No value means no category filter, which differs from a category that no product has:
        // the last one must give an empty result for every query, the empty one included.
        const QList<std::optional<QString>> categories{std::nullopt, QStringLiteral("سكر"),
                                                       QStringLiteral("غير موجود")};
        for (const auto& category : categories) {
            // One index instance goes through all 3 categories, 3 sorts, 2 directions and 21
            // queries, 378 calls in total. An order or result cached for one combination and
            // wrongly reused for the next would differ from the scan.
            for (ProductIndex::Sort sort :
                 {ProductIndex::Sort::Loaded, ProductIndex::Sort::Name, ProductIndex::Sort::Stock}) {
                for (bool ascending : {true, false}) {
                    for (const QString& q : queries) {
                        const std::vector<int> got = index.filter(category, q, sort, ascending);
                        // The expected positions come from the simplest reading of the rules, with
                        // no use of the index: exact category first, then the text in the name,
                        // the category or the barcode.
                        std::vector<int> want;
                        for (int i = 0; i < products->size(); ++i) {
                            const ProductModel& p = products->at(i);
                            if (category && p.category != *category)
                                continue;
                            // Digits are folded only for the barcode. The query "٦٢١" therefore
                            // finds the barcode "621…AB" in any script, while a name holding "62"
                            // is not found by its name for "٦٢". An empty query skips the text
                            // check and keeps every product of the category.
                            const QString n = q.toLower();
                            if (!n.isEmpty() && !p.name.toLower().contains(n) && !p.category.toLower().contains(n)
                                && !(p.barcode && asciiDigits(p.barcode->toLower()).contains(asciiDigits(n))))
                                continue;
                            want.push_back(i);
                        }
                        // Same products; and in the asked order.
                        QCOMPARE(std::set<int>(got.begin(), got.end()), std::set<int>(want.begin(), want.end()));
                        // The sets above drop repeats, so a product returned twice would pass
                        // them. The scan adds each position once, and equal sizes rule such a
                        // repeat out.
                        QCOMPARE(got.size(), want.size());
                        // Starting at 1 compares each result with the one before it, and lists of
                        // no or one product need no check. Equal names or stocks may stand in
                        // either order here; the next test settles ties for names.
                        for (size_t k = 1; k < got.size(); ++k) {
                            const ProductModel& a = products->at(got[k - 1]);
                            const ProductModel& b = products->at(got[k]);
                            // For the loaded order the positions must rise in both directions, so
                            // the ascending flag has no effect on that sort.
                            if (sort == ProductIndex::Sort::Name)
                                QVERIFY(ascending ? a.name <= b.name : a.name >= b.name);
                            else if (sort == ProductIndex::Sort::Stock)
                                QVERIFY(ascending ? a.stock <= b.stock : a.stock >= b.stock);
                            else
                                QVERIFY(got[k - 1] < got[k]);
                        }
                    }
                }
            }
        }
    }

    // The name order is the order of a stable sort by the whole name, by
    // character code, in both directions, with the index's two ways of
    // descending: names equal in their first sixteen characters, names that
    // are prefixes of others (a trailing zero character too), repeats,
    // empty names and characters outside the basic plane.
    void nameOrderIsAStableSortByTheWholeName()
    {
        const QString longStem = QStringLiteral("أرز بسمتي هندي فاخر"); // 19 characters
        // Each group aims at one way a shortened comparison goes wrong. The stem, its " 2" and its
        // " 10" agree in the first 16 characters, and " 10" sorts before " 2" because characters
        // and not numbers are compared. The emoji is stored as a surrogate pair starting with
        // 0xD83D, so it sorts before U+FFFF although its code point is higher.
        const QStringList names{longStem + QStringLiteral(" 2"),
                                longStem,
                                longStem + QStringLiteral(" 10"),
                                longStem.left(16),
                                longStem.left(15),
                                longStem.left(16) + QChar(0),
                                QString(),
                                QStringLiteral("Zeta"),
                                QStringLiteral("zeta"),
                                QStringLiteral("ab\U0001F600"),
                                QStringLiteral("ab\uFFFF"),
                                QStringLiteral("ab"),
                                QStringLiteral("سكر"),
                                QStringLiteral("ab") + QChar(0),
                                longStem + QStringLiteral(" 2")};
        QList<ProductModel> products;
        quint32 seed = 11;
        // There are 300 products and only 14 distinct names, so equal names are certain and the
        // order among them is really tested.
        for (int i = 0; i < 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            products.append(
                ProductModel{.name = names.at(int((seed >> 16) % quint32(names.size()))), .stock = double(i)});
        }
        const auto list = std::make_shared<const ProductList>(products);
        std::vector<int> ascending(size_t(products.size()));
        std::iota(ascending.begin(), ascending.end(), 0);
        // This is the reference order. The positions start in loaded order and the sort is stable,
        // so equal names stay in the order they were loaded.
        std::stable_sort(ascending.begin(), ascending.end(), [&](int a, int b) {
            return QStringView(products.at(a).name).compare(products.at(b).name, Qt::CaseSensitive) < 0;
        });
        // Sorting with > is not the same as reversing the ascending order when names are equal. If
        // products 4 and 9 share a name, ascending gives 4, 9; the reversed list gives 9, 4; this
        // one keeps 4, 9.
        std::vector<int> stableDescending(size_t(products.size()));
        std::iota(stableDescending.begin(), stableDescending.end(), 0);
        std::stable_sort(stableDescending.begin(), stableDescending.end(), [&](int a, int b) {
            return QStringView(products.at(a).name).compare(products.at(b).name, Qt::CaseSensitive) > 0;
        });
        // The option changes only how ties come out when descending. Ascending must give the same
        // result with it and without it.
        for (const bool stable : {false, true}) {
            ProductIndex index(ProductIndex::Options{.stableDescending = stable});
            index.rebuild(list);
            // The whole vectors are compared, so the order among equal names counts too, unlike in
            // the test against the plain scan.
            QCOMPARE(index.filter(std::nullopt, QString(), ProductIndex::Sort::Name, true), ascending);
            const std::vector<int> reversed(ascending.rbegin(), ascending.rend());
            QCOMPARE(index.filter(std::nullopt, QString(), ProductIndex::Sort::Name, false),
                     stable ? stableDescending : reversed);
        }
    }

    void sortsByBothKeysAndDirections_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("expected");
        // Capital "Zeta" comes before "alpha" because Z (0x5A) has a lower character code than a
        // (0x61); letter case is not folded for sorting.
        QTest::newRow("name ascending") << QStringLiteral("الاسم") << true
                                        << QStringList{"Zeta", "alpha", "بسكويت", "جبن"};
        QTest::newRow("name descending") << QStringLiteral("الاسم") << false
                                         << QStringList{"جبن", "بسكويت", "alpha", "Zeta"};
        QTest::newRow("quantity ascending")
            << QStringLiteral("العدد") << true << QStringList{"جبن", "بسكويت", "alpha", "Zeta"};
        // -3 comes after 0 when descending.
        QTest::newRow("quantity descending")
            << QStringLiteral("العدد") << false << QStringList{"Zeta", "alpha", "بسكويت", "جبن"};
    }
    void sortsByBothKeysAndDirections()
    {
        QFETCH(QString, option);
        QFETCH(bool, ascending);
        QFETCH(QStringList, expected);
        Fixture f;
        // The stock runs opposite to neither name order by accident: 0, 4, -3 and 12 give "جبن",
        // "بسكويت", "alpha", "Zeta", a list that no name sort yields.
        f.addProduct(QStringLiteral("بسكويت"), 0);
        f.addProduct(QStringLiteral("alpha"), 4);
        f.addProduct(QStringLiteral("جبن"), -3);
        f.addProduct(QStringLiteral("Zeta"), 12);
        f.start();
        // Away and back, so that the choice is written even when it is the default.
        f.inventory->setSortOption(option == QStringLiteral("الاسم") ? QStringLiteral("العدد")
                                                                     : QStringLiteral("الاسم"));
        f.inventory->setSortOption(option);
        // The direction takes the same detour as the key, so it really changes at least once
        // before the wanted value is set.
        f.inventory->setIsAscending(!ascending);
        f.inventory->setIsAscending(ascending);
        QCOMPARE(f.shownNames(), expected);

        // A new controller after disposal shows the same choice.
        f.restart();
        // The restarted controller can know the choice only from the store that outlives it. Key,
        // direction and the resulting list are checked separately, since a restored setting that
        // is not applied to the list would pass the first two.
        QCOMPARE(f.inventory->sortOption(), option);
        QCOMPARE(f.inventory->isAscending(), ascending);
        QCOMPARE(f.shownNames(), expected);
        // The stored value is the option's visible text itself. Rewording that text would leave
        // earlier stored choices equal to no option.
        QCOMPARE(f.store.readString(InventoryController::kSortKey), option);
    }

    void startsWithoutWritingTheStoredSort()
    {
        Fixture f;
        f.start();
        QCOMPARE(f.inventory->sortOption(), QStringLiteral("الاسم"));
        QVERIFY(f.inventory->isAscending());
        // Opening the screen must not store the defaults. An absent key keeps "never chosen" apart
        // from "chose the default".
        QVERIFY(!f.store.contains(InventoryController::kSortKey));
        QVERIFY(!f.store.contains(InventoryController::kAscendingKey));
    }

    void stockStateFollowsOwnLimitThenShopLimit_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<QVariant>("ownLimit");
        QTest::addColumn<QString>("state");
        // An invalid QVariant stands for a product without its own limit, for which the shop limit
        // of 10 counts. The limit is inclusive: 10 is low and 11 is normal.
        QTest::newRow("zero") << 0.0 << QVariant() << "out";
        QTest::newRow("negative") << -2.0 << QVariant() << "out";
        // Stock 0 with limit 0 would also satisfy the check for low, so the check for an empty
        // stock has to come first.
        QTest::newRow("zero with limit 0") << 0.0 << QVariant(0.0) << "out";
        QTest::newRow("at shop limit") << 10.0 << QVariant() << "low";
        QTest::newRow("above shop limit") << 11.0 << QVariant() << "normal";
        // The own limit replaces the shop limit in both directions: 5 is normal under an own limit
        // of 3 although it is below 10, and 15 is low under an own limit of 20 although it is
        // above 10.
        QTest::newRow("own limit lower") << 5.0 << QVariant(3.0) << "normal";
        QTest::newRow("own limit higher") << 15.0 << QVariant(20.0) << "low";
        // Half a unit above the limit counts. Cutting 3.5 down to 3 would make it low.
        QTest::newRow("half above own limit") << 3.5 << QVariant(3.0) << "normal";
    }
    void stockStateFollowsOwnLimitThenShopLimit()
    {
        QFETCH(double, stock);
        QFETCH(QVariant, ownLimit);
        QFETCH(QString, state);
        // The state is a function of the product and the shop limit alone, so no fixture or
        // database is needed.
        ProductModel p{.name = QStringLiteral("x"), .stock = stock};
        if (ownLimit.isValid())
            p.customAlertThreshold = ownLimit.toDouble();
        QCOMPARE(stockStateName(stockStateOf(p, 10)), state);
    }

    void expiryState_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("state");
        QTest::newRow("yesterday") << -1 << "expired";
        // The change from expiring to later lies between 29 and 31 days. The rows keep one day
        // away from day 30 and so do not settle that day itself.
        QTest::newRow("in 29 days") << 29 << "expiring";
        QTest::newRow("in 31 days") << 31 << "later";
    }
    void expiryState()
    {
        QFETCH(int, days);
        QFETCH(QString, state);
        // The same moment is used to build the expiry date and to judge it, so the time that
        // passes between the two lines cannot move a product into another state.
        const QDateTime now = QDateTime::currentDateTime();
        const ProductModel p{.name = QStringLiteral("x"), .expiryDate = now.addDays(days)};
        QCOMPARE(expiryStateName(expiryStateOf(p, now)), state);
    }

    // ---- lookups -------------------------------------------------------------------------
    void findsByBarcode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("excludeOwn");
        QTest::addColumn<QString>("found");
        // The typed text is trimmed and letter case is ignored: "  ab-12 " finds "AB-12".
        QTest::newRow("blanks and letter case") << QStringLiteral("  ab-12 ") << false << "Tea";
        // A product being edited has to be left out of the lookup, or its own barcode would count
        // as taken.
        QTest::newRow("excluded") << QStringLiteral("AB-12") << true << "";
        QTest::newRow("empty text") << QString() << false << "";
        QTest::newRow("other") << QStringLiteral("999") << false << "";
    }
    void findsByBarcode()
    {
        QFETCH(QString, typed);
        QFETCH(bool, excludeOwn);
        QFETCH(QString, found);
        Fixture f;
        const ProductModel tea = f.store_({.name = QStringLiteral("Tea"), .barcode = QStringLiteral("AB-12")});
        // This product has a barcode value with no text in it. A lookup with an empty text must
        // give nothing instead of finding this row.
        f.store_({.name = QStringLiteral("empty barcode"), .barcode = QString()});
        f.start();
        const auto result = f.inventory->findProductByBarcode(typed, excludeOwn ? tea.id : std::nullopt);
        // An empty name stands for no product found, so any wrongly found product shows up in the
        // failure message by its name.
        QCOMPARE(result ? result->name : QString(), found);
    }

    // ---- the add-or-increase sheet ------------------------------------------------------------
    void addsNewProductWithOpeningMovement()
    {
        Fixture f;
        f.start();
        QSignalSpy saved(f.inventory, &InventoryController::formSaved);
        // waitFor runs the event loop until the task is finished and hands back its result. The
        // blanks around the name and the cost, and the three empty fields, are what the checks
        // below are about.
        const bool ok = QCoro::waitFor(f.inventory->saveAddFormTask(form({{"name", "  حليب  "},
                                                                          {"category", "ألبان"},
                                                                          {"quantity", "12.5"},
                                                                          {"costPrice", " 8 "},
                                                                          {"price", "11.25"},
                                                                          {"unit", ""},
                                                                          {"barcode", ""},
                                                                          {"conversionFactor", ""}})));
        QVERIFY(ok);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("تم"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم إضافة المنتج الجديد بنجاح"));
        // The product is read from the controller's list and not from the task, so the loads have
        // to settle first.
        f.settleLoads();
        const ProductModel p = f.inventory->products().constFirst();
        QCOMPARE(p.name, QStringLiteral("حليب"));
        // Fields left empty end up in three ways: the unit becomes "قطعة", the conversion factor
        // becomes 1, and the barcode has no value at all, so it cannot clash with another product
        // without a barcode.
        QCOMPARE(p.unit, std::optional<QString>(QStringLiteral("قطعة")));
        QCOMPARE(p.stock, 12.5);
        QCOMPARE(p.conversionFactor, 1);
        QVERIFY(!p.barcode);
        // The opening stock is recorded as a movement of the full amount, so the history of a
        // product adds up to its stock from the first day.
        QCOMPARE(f.scalar("SELECT type || '|' || quantity || '|' || notes FROM item_movements").toString(),
                 QStringLiteral("opening|12.5|رصيد افتتاحي"));
        // The category was made and shows as a chip.
        QVERIFY(f.inventory->categories().contains(QStringLiteral("ألبان")));
    }

    void increasesStockOfExactName_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("storedCost");
        // A cost of 0 or an empty cost leaves the stored 6 alone, and only a real new figure such
        // as 7.5 replaces it. The quantity is added with its sign, so -2 lowers 10 to 8.
        QTest::newRow("adds") << "5"
                              << "0" << 15.0 << 6.0;
        QTest::newRow("negative lowers") << "-2"
                                         << "" << 8.0 << 6.0;
        QTest::newRow("new cost") << "1"
                                  << "7.5" << 11.0 << 7.5;
    }
    void increasesStockOfExactName()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, cost);
        QFETCH(double, stock);
        QFETCH(double, storedCost);
        Fixture f;
        const ProductModel sugar = f.store_({.name = QStringLiteral("سكر"),
                                             .price = 10,
                                             .costPrice = 6,
                                             .stock = 10,
                                             .category = QStringLiteral("عام"),
                                             .unit = QStringLiteral("كيلو"),
                                             .barcode = QStringLiteral("111")});
        f.start();
        // The suggestion fills the barcode: saving with it is no clash.
        const ProductForm fill = f.inventory->suggestionFill(QStringLiteral(" سكر "));
        // The fill finds the product although the typed name has blanks around it. The longer "سكر
        // أبيض", which merely begins with a known name, gives an empty form.
        QCOMPARE(fill.barcode, QStringLiteral("111"));
        QCOMPARE(fill.costPrice, QStringLiteral("6.0"));
        QVERIFY(f.inventory->suggestionFill(QStringLiteral("سكر أبيض")) == ProductForm{});
        // The form leaves the unit out and gives the price as 0. Neither may overwrite the stored
        // unit or the stored price of 10, which is checked below.
        const bool ok = QCoro::waitFor(f.inventory->saveAddFormTask(form({{"name", "سكر"},
                                                                          {"category", "عام"},
                                                                          {"quantity", quantity},
                                                                          {"costPrice", cost},
                                                                          {"price", "0"},
                                                                          {"barcode", fill.barcode}})));
        QVERIFY(ok);
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم تحديث المنتج وزيادة المخزون بنجاح"));
        QCOMPARE(f.productColumn(*sugar.id, "stock").toDouble(), stock);
        QCOMPARE(f.productColumn(*sugar.id, "cost_price").toDouble(), storedCost);
        QCOMPARE(f.productColumn(*sugar.id, "price").toDouble(), 10.0);
        QCOMPARE(f.productColumn(*sugar.id, "unit").toString(), QStringLiteral("كيلو"));
        // Still one row: an exact name raises the stock of the known product and does not create a
        // second one.
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 1);
        // The movement holds the difference and not the new stock: 15 - 10 = 5, 8 - 10 = -2 and 11
        // - 10 = 1 for the three rows.
        QCOMPARE(f.scalar("SELECT quantity FROM item_movements WHERE type = 'adjustment'").toDouble(), stock - 10);
    }

    void nameSuggestionsFollowTheTypedText()
    {
        Fixture f;
        for (int i = 0; i < 60; ++i)
            f.addProduct(QStringLiteral("منتج %1").arg(i));
        f.addProduct(QStringLiteral("Tea Box"));
        f.addProduct(QStringLiteral("green TEA"));
        f.start();
        QCOMPARE(f.inventory->nameSuggestions().size(), 62);
        // The empty text matches all 62 names, and the second argument cuts the list to 50.
        QCOMPARE(f.inventory->matchingNames(QString(), 50).size(), 50);
        // The match ignores letter case and may start anywhere in the name, as in "green TEA". The
        // result is sorted before the comparison because its order is not part of the check.
        QStringList tea = f.inventory->matchingNames(QStringLiteral("tea"), 50);
        tea.sort();
        QCOMPARE(tea, (QStringList{QStringLiteral("Tea Box"), QStringLiteral("green TEA")}));
        // "منتج 5" is found in number 5 itself and in 50 to 59, which makes 11.
        QCOMPARE(f.inventory->matchingNames(QStringLiteral("منتج 5"), 50).size(), 11);
    }

    void nameInOtherLetterCaseIsANewProduct()
    {
        Fixture f;
        f.addProduct(QStringLiteral("Tea"), 3);
        f.start();
        // The suggestions ignore letter case, but the save does not: "tea" beside the stored "Tea"
        // becomes a second product instead of raising its stock.
        QVERIFY(QCoro::waitFor(f.inventory->saveAddFormTask(
            form({{"name", "tea"}, {"category", "عام"}, {"quantity", "1"}, {"costPrice", "2"}, {"price", "3"}}))));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 2);
    }

    // Blanks alone do not fill a field; a factor below 1 is refused.
    void refusesIncompleteForms_data()
    {
        QTest::addColumn<ProductForm>("fields");
        QTest::addColumn<QString>("message");
        const QString incomplete = QStringLiteral("يرجى إكمال البيانات الأساسية (الاسم، التصنيف، الكمية)");
        // These rows give no prices either, and the expected message still speaks of the basic
        // fields. The save has to check those before it asks for prices.
        QTest::newRow("empty name") << form({{"name", ""}, {"category", "عام"}, {"quantity", "1"}}) << incomplete;
        QTest::newRow("blank category") << form({{"name", "x"}, {"category", "   "}, {"quantity", "1"}}) << incomplete;
        QTest::newRow("blank quantity") << form({{"name", "x"}, {"category", "عام"}, {"quantity", " "}}) << incomplete;
        // The prices are missing here too, so the complaint about the factor must come before the
        // one about an empty price.
        QTest::newRow("factor 0") << form(
            {{"name", "x"}, {"category", "عام"}, {"quantity", "1"}, {"conversionFactor", "0"}})
                                  << QStringLiteral("معامل التحويل يجب أن يكون 1 أو أكثر");
        QTest::newRow("factor negative") << form(
            {{"name", "x"}, {"category", "عام"}, {"quantity", "1"}, {"conversionFactor", "-4"}})
                                         << QStringLiteral("معامل التحويل يجب أن يكون 1 أو أكثر");
        // 201 characters is one more than the bound of 200 named in the message. The barcode row
        // below does the same with 201 digits.
        QTest::newRow("name past the bound")
            << form({{"name", QString(201, QChar(0x0646))}, {"category", "عام"}, {"quantity", "1"}})
            << QStringLiteral("اسم المنتج أطول من 200 حرف، اختصره");
        QTest::newRow("barcode past the bound")
            << form({{"name", "x"}, {"category", "عام"}, {"quantity", "1"}, {"barcode", QString(201, QChar(0x0037))}})
            << QStringLiteral("الباركود أطول من 200 حرف، اختصره");
        // The factor keeps the bound of amounts, in the number reader's words.
        QTest::newRow("factor of 13 digits")
            << form({{"name", "x"}, {"category", "عام"}, {"quantity", "1"}, {"conversionFactor", "1000000000001"}})
            << QStringLiteral("الرقم المدخل يتجاوز الحد المسموح به (1,000,000,000,000)");
    }
    void refusesIncompleteForms()
    {
        QFETCH(ProductForm, fields);
        QFETCH(QString, message);
        Fixture f;
        f.start();
        QSignalSpy saved(f.inventory, &InventoryController::formSaved);
        QVERIFY(!QCoro::waitFor(f.inventory->saveAddFormTask(fields)));
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(AppSnackbar::instance().message(), message);
        // A refused form must not send the saved signal, and no row may be written before the
        // refusal.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 0);
    }

    // Prices and quantities typed as an Arabic keyboard types them are read;
    // a required number that is empty or no number is refused, nothing saved.
    void readsTypedNumbers_data()
    {
        QTest::addColumn<ProductForm>("fields");
        QTest::addColumn<QString>("refusal"); // empty: saved
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("cost");
        QTest::addColumn<double>("stock");
        const ProductForm base = form({{"name", "x"}, {"category", "عام"}});
        // Copies the base form and sets the given fields on the copy, so one row cannot change the
        // fields of the next. Name and category are always filled, which lets the save get past
        // the check of the basic fields.
        auto with = [&base](std::initializer_list<std::pair<const char*, QString>> more) {
            ProductForm m = base;
            for (const auto& [k, v] : more)
                setField(m, k, v);
            return m;
        };
        // The decimal sign in "١٢٫٥" is the Arabic one, U+066B, and not a comma. It is read as
        // 12.5.
        QTest::newRow("arabic-indic digits") << with({{"price", QStringLiteral("١٥")},
                                                      {"costPrice", QStringLiteral("١٢٫٥")},
                                                      {"quantity", QStringLiteral("١٠")}})
                                             << QString() << 15.0 << 12.5 << 10.0;
        QTest::newRow("eastern arabic-indic digits") << with(
            {{"price", QStringLiteral("۲۰")}, {"costPrice", QStringLiteral("۸")}, {"quantity", QStringLiteral(" ۳ ")}})
                                                     << QString() << 20.0 << 8.0 << 3.0;
        // A comma could mean 1.5 or 15, so the text is refused instead of guessed at. The message
        // names the field by its label and gives a form that is accepted.
        QTest::newRow("price with a comma")
            << with({{"price", "1,5"}, {"costPrice", "1"}, {"quantity", "1"}})
            << QStringLiteral("القيمة في خانة «سعر بيع التجزئة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5") << 0.0 << 0.0
            << 0.0;
        QTest::newRow("price in letters")
            << with({{"price", "abc"}, {"costPrice", "1"}, {"quantity", "1"}})
            << QStringLiteral("القيمة في خانة «سعر بيع التجزئة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5") << 0.0 << 0.0
            << 0.0;
        // "NaN" here and "inf" below are texts that common number parsers, QString's among them,
        // accept. As a stock or a price they would spoil every sum they enter.
        QTest::newRow("quantity not a number")
            << with({{"price", "5"}, {"costPrice", "1"}, {"quantity", "NaN"}})
            << QStringLiteral("القيمة في خانة «الكمية المضافة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5") << 0.0 << 0.0
            << 0.0;
        // An empty required field has its own message, different from the one for text that is no
        // number. The single blank shows that the field is trimmed before this is decided.
        QTest::newRow("empty cost of a new product") << with({{"price", "5"}, {"costPrice", " "}, {"quantity", "1"}})
                                                     << QStringLiteral("يرجى إدخال سعر التكلفة") << 0.0 << 0.0 << 0.0;
        QTest::newRow("empty price of a new product")
            << with({{"costPrice", "5"}, {"quantity", "1"}}) << QStringLiteral("يرجى إدخال سعر بيع التجزئة") << 0.0
            << 0.0 << 0.0;
        QTest::newRow("cost infinite") << with({{"price", "5"}, {"costPrice", "inf"}, {"quantity", "1"}})
                                       << QStringLiteral(
                                              "القيمة في خانة «سعر التكلفة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5")
                                       << 0.0 << 0.0 << 0.0;
        // Optional fields keep the same rule: empty is none, no number is
        // refused (never read as 0, or as a factor of 1).
        QTest::newRow("empty wholesale price")
            << with({{"price", "5"}, {"costPrice", "4"}, {"quantity", "2"}}) << QString() << 5.0 << 4.0 << 2.0;
        QTest::newRow("wholesale price in letters")
            << with({{"price", "5"}, {"costPrice", "4"}, {"quantity", "2"}, {"priceWholesale", "abc"}})
            << QStringLiteral("القيمة في خانة «سعر بيع الجملة» ليست رقماً، اكتب رقماً مثل 15 أو 2.5") << 0.0 << 0.0
            << 0.0;
        QTest::newRow("factor in letters")
            << with({{"price", "5"}, {"costPrice", "4"}, {"quantity", "2"}, {"conversionFactor", "كرتونة"}})
            << QStringLiteral("القيمة في خانة «معامل التحويل» ليست رقماً، اكتب رقماً مثل 15 أو 2.5") << 0.0 << 0.0 << 0.0;
        QTest::newRow("alert threshold with a comma")
            << with({{"price", "5"}, {"costPrice", "4"}, {"quantity", "2"}, {"customAlertThreshold", "1,5"}})
            << QStringLiteral("القيمة في خانة «تنبيه المخزون المخصص» ليست رقماً، اكتب رقماً مثل 15 أو 2.5") << 0.0 << 0.0
            << 0.0;
        // The bound of money and quantities, said as such.
        QTest::newRow("quantity at the bound")
            << with({{"price", "5"}, {"costPrice", "4"}, {"quantity", QStringLiteral("١٠٠٠٠٠٠٠٠٠٠٠٠")}}) << QString()
            << 5.0 << 4.0 << 1e12;
        // This is one above the bound of 1,000,000,000,000. The row before it types exactly the
        // bound and is saved, so the bound itself is allowed.
        QTest::newRow("price beyond the bound")
            << with({{"price", "1000000000001"}, {"costPrice", "4"}, {"quantity", "2"}}) << NumberReader::kBeyondLimit
            << 0.0 << 0.0 << 0.0;
        // An optional field beyond the bound stops the whole save. Storing 0 in its place would
        // lose the typed price without a word.
        QTest::newRow("wholesale price beyond the bound is refused, not 0")
            << with({{"price", "5"}, {"costPrice", "4"}, {"quantity", "2"}, {"priceWholesale", "9300000000000"}})
            << NumberReader::kBeyondLimit << 0.0 << 0.0 << 0.0;
    }
    void readsTypedNumbers()
    {
        QFETCH(ProductForm, fields);
        QFETCH(QString, refusal);
        QFETCH(double, price);
        QFETCH(double, cost);
        QFETCH(double, stock);
        Fixture f;
        f.start();
        QSignalSpy saved(f.inventory, &InventoryController::formSaved);
        const bool ok = QCoro::waitFor(f.inventory->saveAddFormTask(fields));
        // The refusal column decides the expected path: an empty text means the save must succeed,
        // and anything else is the exact message to show.
        QCOMPARE(ok, refusal.isEmpty());
        if (!refusal.isEmpty()) {
            QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
            QCOMPARE(AppSnackbar::instance().message(), refusal);
            QCOMPARE(saved.count(), 0);
            QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 0);
            // The price, cost and stock of a refused row are only fillers, so the test ends before
            // it compares them.
            return;
        }
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم إضافة المنتج الجديد بنجاح"));
        QCOMPARE(f.scalar("SELECT price FROM products").toDouble(), price);
        QCOMPARE(f.scalar("SELECT cost_price FROM products").toDouble(), cost);
        QCOMPARE(f.scalar("SELECT stock FROM products").toDouble(), stock);
        QCOMPARE(f.scalar("SELECT price_wholesale FROM products").toDouble(), 0.0);
    }

    // The edit sheet refuses each required number that is empty or no
    // number, and leaves the stored product as it was.
    void editRefusesUnreadableNumbers_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        const QString notNumber = QStringLiteral("القيمة في خانة «%1» ليست رقماً، اكتب رقماً مثل 15 أو 2.5");
        QTest::newRow("cost empty") << "costPrice"
                                    << "" << QStringLiteral("يرجى إدخال سعر التكلفة");
        QTest::newRow("cost letters") << "costPrice"
                                      << "abc" << notNumber.arg(QStringLiteral("سعر التكلفة"));
        QTest::newRow("price empty") << "price"
                                     << "  " << QStringLiteral("يرجى إدخال سعر بيع التجزئة");
        QTest::newRow("price comma") << "price"
                                     << "1,5" << notNumber.arg(QStringLiteral("سعر بيع التجزئة"));
        // The edit sheet calls this field "الكمية الحالية", the present quantity, where the add
        // sheet says "الكمية المضافة", the added quantity. The message has to use the label of the
        // sheet in which the number was typed.
        QTest::newRow("quantity Infinity") << "quantity"
                                           << "Infinity" << notNumber.arg(QStringLiteral("الكمية الحالية"));
        QTest::newRow("quantity beyond the bound") << "quantity"
                                                   << "-1000000000001" << NumberReader::kBeyondLimit;
    }
    void editRefusesUnreadableNumbers()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Fixture f;
        const ProductModel p = f.store_({.name = QStringLiteral("جبن"),
                                         .price = 30,
                                         .costPrice = 20,
                                         .stock = 10,
                                         .category = QStringLiteral("ألبان")});
        f.start();
        // The form starts from the product's own valid values and exactly one field is changed, so
        // a refusal can only come from that field.
        ProductForm edit = f.inventory->editFormFields(p);
        setField(edit, field.toLatin1(), typed);
        QVERIFY(!QCoro::waitFor(f.inventory->saveEditFormTask(edit, p)));
        QCOMPARE(AppSnackbar::instance().message(), refusal);
        // All three figures are checked and not just the edited one, because a save that stopped
        // halfway could have written the others already.
        QCOMPARE(f.productColumn(*p.id, "price").toDouble(), 30.0);
        QCOMPARE(f.productColumn(*p.id, "cost_price").toDouble(), 20.0);
        QCOMPARE(f.productColumn(*p.id, "stock").toDouble(), 10.0);
        // Typed in Arabic digits, the same field saves.
        setField(edit, field.toLatin1(), QStringLiteral("٤٢"));
        // Saving the same form with only that field corrected shows that nothing else stood in the
        // way, and that the refused attempt does not block the next one.
        QVERIFY(QCoro::waitFor(f.inventory->saveEditFormTask(edit, p)));
        // The form's field names differ from the column names. Quantity is the last case: here it
        // sets the stock, so 10 becomes 42, while the add sheet would have made it 52.
        const char* column = field == QLatin1String("costPrice") ? "cost_price"
            : field == QLatin1String("price")                    ? "price"
                                                                 : "stock";
        QCOMPARE(f.productColumn(*p.id, column).toDouble(), 42.0);
    }

    void refusesBarcodeOfAnotherProduct()
    {
        Fixture f;
        f.store_({.name = QStringLiteral("شاي"), .barcode = QStringLiteral("555")});
        const ProductModel coffee = f.store_(
            {.name = QStringLiteral("قهوة"), .category = QStringLiteral("عام"), .barcode = QStringLiteral("777")});
        f.start();
        // The blanks around " 555 " must be removed before the comparison, or the same code could
        // be stored a second time.
        QVERIFY(!QCoro::waitFor(f.inventory->saveAddFormTask(form({{"name", "جديد"},
                                                                   {"category", "عام"},
                                                                   {"quantity", "1"},
                                                                   {"costPrice", "2"},
                                                                   {"price", "3"},
                                                                   {"barcode", " 555 "}}))));
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ في الباركود"));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("هذا الباركود مسجل مسبقاً لصنف: شاي"));
        QCOMPARE(f.scalar("SELECT COUNT(*) FROM products").toInt(), 2);

        // Editing: another product's barcode is refused, the own one kept.
        ProductForm edit = f.inventory->editFormFields(coffee);
        edit.barcode = QStringLiteral("555");
        QVERIFY(!QCoro::waitFor(f.inventory->saveEditFormTask(edit, coffee)));
        QCOMPARE(f.productColumn(*coffee.id, "barcode").toString(), QStringLiteral("777"));
        // The product's own barcode is in the database too. The save succeeds only because the
        // product being edited is left out of the check.
        edit.barcode = QStringLiteral("777");
        QVERIFY(QCoro::waitFor(f.inventory->saveEditFormTask(edit, coffee)));
        QCOMPARE(AppSnackbar::instance().message(), QStringLiteral("تم تحديث بيانات المنتج بنجاح"));
    }

    // ---- the edit sheet ------------------------------------------------------------------------
    // The edit sheet's fields of a product, saved untouched, store the
    // product as it was, and the stored product gives the same fields back:
    // no field is lost or lands in another one on the way out or back.
    void editFormRoundTrip_data()
    {
        QTest::addColumn<ProductModel>("product");
        QTest::addColumn<bool>("withSupplier");
        QTest::newRow("required fields only") << ProductModel{.name = QStringLiteral("ملح"),
                                                              .price = 5,
                                                              .costPrice = 3,
                                                              .stock = 40,
                                                              .category = QStringLiteral("عام"),
                                                              .unit = QStringLiteral("كيس")}
                                              << false;
        // Each number in this row is different, so two prices swapped between form and storage
        // would fail the comparison.
        QTest::newRow("every field") << ProductModel{.name = QStringLiteral("زيت ذرة"),
                                                     .price = 87.5,
                                                     .costPrice = 71.25,
                                                     .stock = 36,
                                                     .category = QStringLiteral("زيوت"),
                                                     .unit = QStringLiteral("زجاجة"),
                                                     .barcode = QStringLiteral("6223000111"),
                                                     .expiryDate = QDate(2031, 5, 1).startOfDay(),
                                                     .priceWholesale = 80,
                                                     .priceHalfWholesale = 84.75,
                                                     .subUnitName = QStringLiteral("كرتونة"),
                                                     .conversionFactor = 12,
                                                     .subUnitPrice = 1010,
                                                     .customAlertThreshold = 2.5}
                                     << true;
        // The zero threshold has to come back as 0 and not as "no own limit", since the latter
        // would fall back to the shop limit. The stock of -2.5 checks that the sign and the
        // fraction survive the way through text.
        QTest::newRow("fractions, a stock below zero, a zero threshold")
            << ProductModel{.name = QStringLiteral("جبن رومي"),
                            .price = 0.75,
                            .costPrice = 0.1,
                            .stock = -2.5,
                            .category = QStringLiteral("ألبان"),
                            .unit = QStringLiteral("كيلو"),
                            .priceWholesale = 0.3,
                            .customAlertThreshold = 0}
            << false;
    }
    void editFormRoundTrip()
    {
        QFETCH(ProductModel, product);
        QFETCH(bool, withSupplier);
        Fixture f;
        // The rows of the table are built before this test has a database, so a supplier id cannot
        // be given there. The supplier is inserted here and its id put into the fetched copy of
        // the product.
        if (withSupplier) {
            f.exec("INSERT INTO persons(name, phone, type, opening_balance, balance, is_deleted) "
                   "VALUES('مورد', '', 'supplier', 0, 0, 0)");
            product.supplierId = f.scalar("SELECT id FROM persons").toLongLong();
        }
        const ProductModel p = f.store_(product);
        f.start();
        const ProductForm edit = f.inventory->editFormFields(p);
        QVERIFY(QCoro::waitFor(f.inventory->saveEditFormTask(edit, p)));

        // The product is read from the database and not from the controller's list, so the
        // comparison is with what was really written.
        const QList<ProductModel> rows = QCoro::waitFor(f.database->getProductsByIds({*p.id}));
        QCOMPARE(rows.size(), 1);
        const ProductModel& stored = rows.first();
        QCOMPARE(stored.name, p.name);
        QCOMPARE(stored.price, p.price);
        QCOMPARE(stored.costPrice, p.costPrice);
        QCOMPARE(stored.stock, p.stock);
        QCOMPARE(stored.category, p.category);
        QCOMPARE(stored.unit, p.unit);
        QCOMPARE(stored.barcode, p.barcode);
        QCOMPARE(stored.supplierId, p.supplierId);
        QCOMPARE(stored.expiryDate, p.expiryDate);
        QCOMPARE(stored.priceWholesale, p.priceWholesale);
        QCOMPARE(stored.priceHalfWholesale, p.priceHalfWholesale);
        QCOMPARE(stored.subUnitName, p.subUnitName);
        QCOMPARE(stored.conversionFactor, p.conversionFactor);
        QCOMPARE(stored.subUnitPrice, p.subUnitPrice);
        QCOMPARE(stored.customAlertThreshold, p.customAlertThreshold);
        QCOMPARE(f.movementCount(*p.id), 1); // the opening movement only: the stock did not move
        f.settleLoads();
        // The second half of the round trip: the stored row gives the same form again. This would
        // catch a field that reaches the database correctly but is turned into text differently
        // afterwards.
        QVERIFY(f.inventory->editFormFields(stored) == edit);
    }

    void editRemovesClearedValuesAndSetsStock()
    {
        Fixture f;
        const qint64 supplier = f.exec("INSERT INTO persons(name, phone, type, opening_balance, balance, is_deleted) "
                                       "VALUES('مورد', '', 'supplier', 0, 0, 0)");
        Q_UNUSED(supplier);
        const qint64 supplierId = f.scalar("SELECT id FROM persons").toLongLong();
        const ProductModel p = f.store_({.name = QStringLiteral("جبن"),
                                         .price = 30,
                                         .costPrice = 20,
                                         .stock = 10,
                                         .category = QStringLiteral("ألبان"),
                                         .unit = QStringLiteral("كيلو"),
                                         .barcode = QStringLiteral("42"),
                                         .supplierId = supplierId,
                                         .expiryDate = QDateTime::currentDateTime().addDays(10),
                                         .subUnitPrice = 99,
                                         .customAlertThreshold = 4});
        f.start();
        QCOMPARE(f.inventory->suppliers().size(), 1);
        ProductForm edit = f.inventory->editFormFields(p);
        // A whole stock is shown without decimals, as "10", unlike the cost "6.0" of the
        // suggestion fill above.
        QCOMPARE(edit.quantity, QStringLiteral("10"));
        QCOMPARE(edit.customAlertThreshold, QStringLiteral("4"));
        edit.barcode = QString();
        // Date and supplier are QVariant fields, and a variant holding nullptr says that the value
        // was cleared. The text fields say the same with an empty text. All of them must end as
        // NULL in the database, not as 0 or an empty text.
        edit.expiryDate = QVariant::fromValue(nullptr);
        edit.supplierId = QVariant::fromValue(nullptr);
        edit.customAlertThreshold = QString();
        edit.quantity = QStringLiteral("7");
        f.inventory->setPickedImagePath(QString());
        QVERIFY(QCoro::waitFor(f.inventory->saveEditFormTask(edit, p)));
        QVERIFY(f.productColumn(*p.id, "barcode").isNull());
        QVERIFY(f.productColumn(*p.id, "expiry_date").isNull());
        QVERIFY(f.productColumn(*p.id, "supplier_id").isNull());
        QVERIFY(f.productColumn(*p.id, "custom_alert_threshold").isNull());
        // The field that was not touched keeps its value, so clearing some optional fields does
        // not reset the others.
        QCOMPARE(f.productColumn(*p.id, "sub_unit_price").toDouble(), 99.0);
        QCOMPARE(f.productColumn(*p.id, "stock").toDouble(), 7.0);
        // The typed 7 is the new stock and not an amount to add. The movement records the change,
        // 7 - 10 = -3.
        QCOMPARE(f.scalar("SELECT quantity FROM item_movements WHERE type = 'adjustment'").toDouble(), -3.0);
    }

    // "تم" only after the write succeeded.
    void failedSaveShowsTheErrorAndKeepsTheSheet()
    {
        Fixture f;
        const ProductModel p = f.addProduct(QStringLiteral("أرز"), 5);
        f.start();
        // From here on updates of the products table fail, so the error arises in the database,
        // after the form itself has passed its checks.
        f.failWrites("products", "UPDATE");
        QSignalSpy saved(f.inventory, &InventoryController::formSaved);
        ProductForm edit = f.inventory->editFormFields(p);
        // The quantity is changed so that a movement is due as well. The movement count below then
        // shows that no movement stays behind for a stock that never changed.
        edit.quantity = QStringLiteral("9");
        QVERIFY(!QCoro::waitFor(f.inventory->saveEditFormTask(edit, p)));
        QCOMPARE(saved.count(), 0);
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        // Only the beginning is compared, because the rest of the message describes the error.
        QVERIFY(AppSnackbar::instance().message().startsWith(QStringLiteral("فشل حفظ المنتج: ")));
        QCOMPARE(f.productColumn(*p.id, "stock").toDouble(), 5.0);
        QCOMPARE(f.movementCount(*p.id), 1); // the opening movement only
        // The busy state must end after a failure too, or the sheet that stays open could not be
        // used for another try.
        QVERIFY(!f.inventory->formBusy());
    }

    void expiryPickerNeverStartsBeforeToday_data()
    {
        QTest::addColumn<QVariant>("chosen");
        QTest::addColumn<int>("daysFromToday");
        QTest::newRow("none") << QVariant() << 0;
        // A product that expired 40 days ago opens the picker at today; a future date is kept as
        // it is.
        QTest::newRow("past") << QVariant(QDate::currentDate().addDays(-40).startOfDay()) << 0;
        QTest::newRow("future") << QVariant(QDate::currentDate().addDays(12).startOfDay()) << 12;
    }
    void expiryPickerNeverStartsBeforeToday()
    {
        QFETCH(QVariant, chosen);
        QFETCH(int, daysFromToday);
        // A bare controller is enough, because the start date depends only on the argument and
        // today's date.
        InventoryController c;
        QCOMPARE(c.expiryPickerStart(chosen).date(), QDate::currentDate().addDays(daysFromToday));
    }

    // ---- delete -----------------------------------------------------------------------------------
    void deleteMarksTheRowThenConfirms()
    {
        Fixture f;
        const QString image = writeFile(imagesDir() + QStringLiteral("/product_1.png"));
        const ProductModel p = f.store_({.name = QStringLiteral("قديم"), .stock = 2, .imageUrl = image});
        f.start();
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        // The task returns an error or nothing, so an empty result means success here, the reverse
        // of the save tasks, which return true when they succeed.
        QVERIFY(!QCoro::waitFor(f.inventory->deleteProductTask(*p.id)));
        // The row is only marked as deleted and its movement stays, so the history remains
        // readable. The image file, in contrast, is really removed.
        QCOMPARE(f.productColumn(*p.id, "is_deleted").toInt(), 1);
        QCOMPARE(f.movementCount(*p.id), 1);
        QVERIFY(!QFileInfo::exists(image));
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(), QStringLiteral("تم حذف المنتج بنجاح"));
        f.settleLoads();
        // The marked row is still in the table, so loading has to leave it out for the count to
        // reach 0.
        QCOMPARE(f.inventory->totalProducts(), 0);
    }

    void failedDeleteKeepsImageAndShowsNoSuccess()
    {
        Fixture f;
        const QString image = writeFile(imagesDir() + QStringLiteral("/product_2.png"));
        const ProductModel p = f.store_({.name = QStringLiteral("قديم"), .imageUrl = image});
        f.start();
        // Deleting is an update of the is_deleted column, which is why blocking updates makes it
        // fail.
        f.failWrites("products", "UPDATE");
        QSignalSpy dialog(f.inventory, &InventoryController::successDialogRequested);
        QVERIFY(QCoro::waitFor(f.inventory->deleteProductTask(*p.id)).has_value());
        QCOMPARE(dialog.count(), 0);
        // The image must outlive a failed delete, because the row still exists and names it. The
        // file may therefore go only after the write has succeeded.
        QVERIFY(QFileInfo::exists(image));
        QCOMPARE(AppSnackbar::instance().title(), QStringLiteral("خطأ"));
        QCOMPARE(f.productColumn(*p.id, "is_deleted").toInt(), 0);
    }

    // ---- images ------------------------------------------------------------------------------------
    void pickedImageIsCopiedUnderItsOwnName()
    {
        Fixture f;
        f.start();
        const QString source = writeFile(testsupport::freshDir("pics") + QStringLiteral("/photo.JPEG"));
        // The same source is picked twice on purpose. Each pick makes a new copy under its own
        // name, so a later pick cannot overwrite a picture that a product already uses.
        const auto first = f.inventory->pickImageFile(source);
        const auto second = f.inventory->pickImageFile(source);
        QVERIFY(first && second);
        QVERIFY(*first != *second);
        // The last pick counts. The earlier copy is not removed by it, which is why two files are
        // found at the end.
        QCOMPARE(f.inventory->pickedImagePath(), *second);
        QCOMPARE(QFileInfo(*first).absolutePath(), QFileInfo(imagesDir()).absoluteFilePath());
        QVERIFY(QFileInfo(*first).fileName().startsWith(QStringLiteral("product_")));
        // The extension is kept as it was written, capitals included, and capitals do not stop the
        // file from being accepted as an image.
        QVERIFY(QFileInfo(*first).fileName().endsWith(QStringLiteral(".JPEG")));
        QVERIFY(QFileInfo::exists(source));
        QCOMPARE(QDir(imagesDir()).entryList(QDir::Files).size(), 2);
    }

    void refusesFilesThatAreNoImages_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("script") << "run.sh";
        // Only the file's own name counts, not the ".png" of the folder it lies in. Likewise only
        // the last extension counts, so "photo.png.exe" is refused.
        QTest::newRow("image name in the folder only") << "album.png/notes";
        QTest::newRow("double extension") << "photo.png.exe";
        QTest::newRow("no extension") << "photo";
        // QFileInfo gives "png" as the suffix of a file named ".png", so a check of the suffix
        // alone would accept it.
        QTest::newRow("dot file") << ".png";
    }
    void refusesFilesThatAreNoImages()
    {
        QFETCH(QString, relative);
        Fixture f;
        f.start();
        const QString source = writeFile(testsupport::freshDir("bad") + QLatin1Char('/') + relative);
        QVERIFY(!f.inventory->pickImageFile(source));
        QVERIFY(f.inventory->pickedImagePath().isEmpty());
        // The images folder was removed by init(), and a refused pick need not create it again.
        // Both a missing and an empty folder show that nothing was copied.
        QVERIFY(!QDir(imagesDir()).exists() || QDir(imagesDir()).entryList(QDir::Files).isEmpty());
    }

    void cameraTakesTheFailurePath()
    {
        Fixture f;
        f.start();
        // A path is set beforehand, because an empty one could not show whether the camera request
        // cleared it.
        f.inventory->setPickedImagePath(QStringLiteral("/keep/me.png"));
        f.inventory->pickImage(QStringLiteral("camera"));
        QCOMPARE(f.inventory->pickedImagePath(), QStringLiteral("/keep/me.png"));
    }

    void galleryUsesTheFileSelector()
    {
        Fixture f;
        f.start();
        // The platform takes over ownership of the selector. The raw pointer is kept to steer the
        // fake and read what it recorded, and is valid only as long as the platform holds it.
        auto selector = std::make_unique<testsupport::FakeFileSelector>();
        auto* fake = selector.get();
        platform::Platform::setFileSelector(std::move(selector));
        fake->nextOpen = writeFile(testsupport::freshDir("gallery") + QStringLiteral("/a.png"));
        // The dialog opens after the button's handler has returned.
        f.inventory->pickImage(QStringLiteral("gallery"));
        // Nothing has been opened yet directly after the call, as no event loop has run since. The
        // next line waits for the pick to arrive.
        QVERIFY(fake->titles.isEmpty());
        QTRY_VERIFY(f.inventory->pickedImagePath().startsWith(QFileInfo(imagesDir()).absoluteFilePath()));
        // A cancelled pick changes nothing.
        const QString before = f.inventory->pickedImagePath();
        // An empty answer from the selector is what a cancelled dialog looks like to the
        // controller.
        fake->nextOpen.clear();
        QCoro::waitFor(f.inventory->pickImageTask());
        // Two titles prove that the dialog was opened the second time as well, so the unchanged
        // path comes from the cancelled pick and not from a dialog that was never shown.
        QCOMPARE(fake->titles.size(), 2);
        QCOMPARE(f.inventory->pickedImagePath(), before);
        // The selector is held by the platform and not by the fixture, so it has to be taken out
        // here for the tests that follow. The fake pointer must not be used after this.
        platform::Platform::setFileSelector(nullptr);
    }

    void savingWithoutTheOldImageDeletesItAfterTheWrite()
    {
        Fixture f;
        const QString oldImage = writeFile(imagesDir() + QStringLiteral("/product_10.png"));
        const ProductModel p =
            f.store_({.name = QStringLiteral("صورة"), .category = QStringLiteral("عام"), .imageUrl = oldImage});
        f.start();
        // Same path: nothing deleted.
        ProductForm edit = f.inventory->editFormFields(p);
        // The picked path is set to the stored one, as when the form is saved with its image
        // unchanged. The old file may be deleted only when the new path differs.
        f.inventory->setPickedImagePath(oldImage);
        QVERIFY(QCoro::waitFor(f.inventory->saveEditFormTask(edit, p)));
        QVERIFY(QFileInfo::exists(oldImage));
        f.settleLoads();
        // A failed write keeps the file the row still names.
        f.inventory->setPickedImagePath(QString());
        // The order of steps is what counts here: had the file been deleted before the write, the
        // failed update would leave a row pointing to a missing image.
        f.failWrites("products", "UPDATE");
        QVERIFY(!QCoro::waitFor(f.inventory->saveEditFormTask(edit, p)));
        QVERIFY(QFileInfo::exists(oldImage));
        // Removed in the form: deleted once written.
        f.allowWrites("products", "UPDATE");
        // The same form is saved again, this time with working updates. The image path is still
        // empty from the failed try, so the file goes and the column becomes NULL.
        QVERIFY(QCoro::waitFor(f.inventory->saveEditFormTask(edit, p)));
        QVERIFY(!QFileInfo::exists(oldImage));
        QVERIFY(f.productColumn(*p.id, "image_url").isNull());
    }

    // Rows can come from a restored backup: only files inside the images
    // folder are ever deleted.
    void deletesOnlyFilesInsideTheImagesFolder()
    {
        // A real file is needed outside the folder: the checks below are on the file that must
        // remain, not only on the returned value.
        const QString outside = writeFile(testsupport::documentsDir() + QStringLiteral("/mervato_notes.png"));
        QVERIFY(!InventoryController::deleteImageFile(outside));
        QVERIFY(QFileInfo::exists(outside));
        // The text of this path begins with the images folder, but ".." leads out of it. Comparing
        // the beginning of the raw path is therefore not enough; it has to be resolved first.
        const QString climbing = imagesDir() + QStringLiteral("/../mervato_notes.png");
        // init() has removed the folder, and it must exist for ".." to be resolved through it and
        // for the link below to be created in it.
        QDir().mkpath(imagesDir());
        QVERIFY(!InventoryController::deleteImageFile(climbing));
        QVERIFY(QFileInfo::exists(outside));
        const QString link = imagesDir() + QStringLiteral("/product_link.png");
        // The link lies inside the folder but its target does not. The decision has to follow the
        // link, which tidying up the path text alone would not do.
        QVERIFY(QFile::link(outside, link));
        QVERIFY(!InventoryController::deleteImageFile(link));
        QVERIFY(QFileInfo::exists(outside));
        // The counterpart to the refusals: an ordinary file inside the folder is deleted and
        // reported as such, so a method that refused everything would fail here.
        const QString inside = writeFile(imagesDir() + QStringLiteral("/product_3.png"));
        QVERIFY(InventoryController::deleteImageFile(inside));
        QVERIFY(!QFileInfo::exists(inside));
    }

    // ---- barcode entry and pages -----------------------------------------------------------------------
    void scannedCodeBecomesTheSearch()
    {
        Fixture f;
        f.store_({.name = QStringLiteral("شاي"), .barcode = QStringLiteral("6291041500213")});
        f.addProduct(QStringLiteral("سكر"));
        f.start();
        QSignalSpy asked(f.inventory, &InventoryController::barcodeScannerRequested);
        // The controller opens nothing itself. It sends a signal and gets the code back later
        // through applyScannedBarcode.
        f.inventory->openBarcodeScanner();
        QCOMPARE(asked.count(), 1);
        f.inventory->applyScannedBarcode(QStringLiteral("  6291041500213 "));
        QCOMPARE(f.inventory->searchQuery(), QStringLiteral("6291041500213"));
        QCOMPARE(f.shownNames(), QStringList{QStringLiteral("شاي")});
        // A scan of blanks is ignored and the earlier search stays. Trimmed and applied like other
        // codes, it would clear the search and show every product.
        f.inventory->applyScannedBarcode(QStringLiteral("   "));
        QCOMPARE(f.inventory->searchQuery(), QStringLiteral("6291041500213"));
    }

    void movementsPageHasOneControllerPerProduct()
    {
        Fixture f;
        const ProductModel p = f.addProduct(QStringLiteral("سكر"), 4);
        f.start();
        // The tag is the product's id as text. It keeps the controllers of different products
        // apart in the registry, so the product must have been stored and have an id.
        const QString tag = f.inventory->registerMovementsPage(p);
        QCOMPARE(tag, QString::number(*p.id));
        auto* first = ServiceRegistry::instance().find<ItemMovementsController>(tag);
        // Registering the same product again gives the same tag and keeps the existing controller.
        // A replacement would leave an open page with a pointer to the old one.
        QCOMPARE(f.inventory->registerMovementsPage(p), tag);
        QCOMPARE(ServiceRegistry::instance().find<ItemMovementsController>(tag), first);
        QCOMPARE(first->product().name, QStringLiteral("سكر"));
    }
};

// The class uses Q_OBJECT in a .cpp file, so the .moc include has to stand in this file, after the
// complete class.
MERVATO_TEST_MAIN(TestInventoryController)
#include "tst_inventory_controller.moc"
