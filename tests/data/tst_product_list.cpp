// The compact product list the screens share: every product put in comes
// back with every field as it was, the fields read in place agree with the
// whole product, values written in place leave the texts and the other
// products alone, the search text is each product's name and barcode
// lower-cased, and the lookups by name and barcode find the first product
// of a text.
#include "test_support.h"

#include "data/product_list.h"

#include <QtTest>
#include <cmath>

using namespace mervato;

namespace {

// The fields (as screens read them) in which two products differ.
QStringList differingFields(const ProductModel& a, const ProductModel& b)
{
    QStringList out;
    const QMetaObject& meta = ProductModel::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (property.readOnGadget(&a) != property.readOnGadget(&b))
            out << QString::fromLatin1(property.name());
    }
    // An optional text left out and an empty one are told apart.
    if (a.barcode.has_value() != b.barcode.has_value())
        out << QStringLiteral("barcode (none)");
    if (a.unit.has_value() != b.unit.has_value())
        out << QStringLiteral("unit (none)");
    if (std::signbit(a.subUnitPrice) != std::signbit(b.subUnitPrice))
        out << QStringLiteral("subUnitPrice (sign)");
    return out;
}

// Products that between them set and leave out every field, with texts
// that lower-case to other lengths, hold the list's own separators, or
// start with a byte order mark.
QList<ProductModel> varied()
{
    QList<ProductModel> out;
    out << ProductModel{.id = 1,
                        .name = QStringLiteral("سكر"),
                        .price = 5,
                        .costPrice = 4,
                        .stock = 10,
                        .category = QStringLiteral("مواد غذائية"),
                        .unit = QStringLiteral("كيلو"),
                        .barcode = QStringLiteral("6221000000017")};
    // Nothing optional set, and a stock below zero.
    out << ProductModel{.id = 2, .name = QStringLiteral("ملح"), .stock = -3};
    // No id (a product not saved), an empty barcode and an empty unit.
    out << ProductModel{
        .name = QStringLiteral("Tea BAGS"), .category = QString(), .unit = QString(), .barcode = QString()};
    // Every rarely set field.
    out << ProductModel{.id = 4,
                        .name = QStringLiteral("حليب"),
                        .price = 12.5,
                        .costPrice = 9.25,
                        .stock = 0,
                        .category = QStringLiteral("ألبان"),
                        .unit = QStringLiteral("علبة"),
                        .barcode = QStringLiteral("  62 21  "),
                        .supplierId = 7,
                        .imageUrl = QStringLiteral("/tmp/milk.png"),
                        .syncId = QStringLiteral("sync-4"),
                        .updatedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30)),
                        .expiryDate = QDateTime(QDate(2025, 1, 2), QTime(0, 0)),
                        .isDeleted = true,
                        .priceWholesale = 11,
                        .priceHalfWholesale = 11.75,
                        .subUnitName = QStringLiteral("كرتونة"),
                        .conversionFactor = 12,
                        .isSubUnit = true,
                        .subUnitPrice = 140,
                        .customAlertThreshold = 2};
    // A threshold of 0, a factor of 0, a price of -0.
    out << ProductModel{.id = 5,
                        .name = QStringLiteral("İstanbul çay"),
                        .category = QStringLiteral("DRINKS"),
                        .barcode = QStringLiteral("AB-12"),
                        .conversionFactor = 0,
                        .subUnitPrice = -0.0,
                        .customAlertThreshold = 0.0};
    out << ProductModel{.id = 6,
                        .name = QString(QChar(0xFEFF)) + QStringLiteral("قهوة\x1F") + QChar(0x1E),
                        .category = QStringLiteral("مواد غذائية"),
                        .unit = QStringLiteral("كيلو")};
    // An empty name, a repeated name and barcode.
    out << ProductModel{.id = 7, .name = QString(), .category = QStringLiteral("ألبان")};
    out << ProductModel{.id = 8, .name = QStringLiteral("سكر"), .barcode = QStringLiteral("6221000000017")};
    return out;
}

} // namespace

class TestProductList : public QObject {
    Q_OBJECT

private slots:
    void givesBackEveryFieldOfEveryProduct()
    {
        const QList<ProductModel> products = varied();
        ProductList list(products);
        QCOMPARE(list.size(), products.size());
        for (qsizetype i = 0; i < products.size(); ++i) {
            const ProductModel back = list.at(i);
            QVERIFY2(
                differingFields(back, products.at(i)).isEmpty(),
                qPrintable(
                    QStringLiteral("product %1: %2").arg(i).arg(differingFields(back, products.at(i)).join(u", "))));
            // The fields read in place agree with the whole product.
            QCOMPARE(list.id(i), products.at(i).id);
            QCOMPARE(list.name(i), products.at(i).name);
            QCOMPARE(list.hasBarcode(i), products.at(i).barcode.has_value());
            QCOMPARE(list.barcode(i), products.at(i).barcode.value_or(QString()));
            QCOMPARE(list.category(i), products.at(i).category);
            QCOMPARE(list.unit(i), products.at(i).unit);
            QCOMPARE(list.stock(i), products.at(i).stock);
            QCOMPARE(list.price(i), products.at(i).price);
            QCOMPARE(list.costPrice(i), products.at(i).costPrice);
            QCOMPARE(list.customAlertThreshold(i), products.at(i).customAlertThreshold);
            QCOMPARE(list.expiryDate(i), products.at(i).expiryDate);
            QCOMPARE(list.imageUrl(i), products.at(i).imageUrl);
        }
        // Walked as values, and copied back to a list.
        qsizetype walked = 0;
        for (const ProductModel& p : list)
            QVERIFY(differingFields(p, products.at(walked++)).isEmpty());
        QCOMPARE(walked, products.size());
        const QList<ProductModel> copied = list.toList();
        for (qsizetype i = 0; i < products.size(); ++i)
            QVERIFY(differingFields(copied.at(i), products.at(i)).isEmpty());
        // Equal categories (null and empty alike) share a number.
        QCOMPARE(list.categoryNumber(0), list.categoryNumber(5));
        QCOMPARE(list.categoryNumber(3), list.categoryNumber(6));
        QCOMPARE(list.categoryNumber(1), list.categoryNumber(2));
        QVERIFY(list.categoryNumber(0) != list.categoryNumber(3));
        QCOMPARE(list.poolText(list.categoryNumber(3)), QStringLiteral("ألبان"));
        QCOMPARE(list.poolNumber(QStringLiteral("غير موجود")), -1);
    }

    // Categories and units handed as one shared string for many products
    // (as the reader hands them), and as strings of their own that go once
    // appended, an equal text and then another text of the same length (a
    // new string often takes the characters' place of the one just freed):
    // each product keeps its own text, equal texts one number.
    void pooledTextsFollowTheTextNotTheBuffer()
    {
        const QString shared = QString::fromUtf8("مشروبات");
        ProductList list;
        QStringList expected;
        for (int i = 0; i < 12; ++i) {
            ProductModel p{.name = QStringLiteral("منتج %1").arg(i)};
            switch (i % 3) {
            case 0: p.category = shared; break;
            case 1: p.category = QString(shared.constData(), shared.size()); break;
            case 2: {
                QString other(shared.constData(), shared.size());
                other[0] = QChar(u'٠' + i);
                p.category = other;
                break;
            }
            }
            p.unit = QString(p.category);
            expected << QString(p.category.constData(), p.category.size()); // a copy of the characters
            list.append(p);
        }
        list.finish();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QCOMPARE(list.category(i), expected.at(i));
            QCOMPARE(list.unit(i), std::optional<QString>(expected.at(i)));
            QCOMPARE(list.categoryNumber(i) == list.categoryNumber(0), expected.at(i) == shared);
        }
    }

    // Bytes as the database hands them over read as QString::fromUtf8 reads
    // them (a leading byte order mark, a broken sequence).
    void readsTextBytesAsFromUtf8Does_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("barcode");
        QTest::addColumn<bool>("hasBarcode");
        QTest::newRow("arabic") << QStringLiteral("شاي أخضر").toUtf8() << QByteArray("6221") << true;
        QTest::newRow("no barcode") << QByteArray("Tea") << QByteArray() << false;
        QTest::newRow("empty texts") << QByteArray("") << QByteArray("") << true;
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBFtea") << QByteArray("\xEF\xBB\xBF") << true;
        QTest::newRow("broken sequences") << QByteArray("a\xFF\xC3") << QByteArray("\xE2\x82") << true;
        QTest::newRow("four-byte letters") << QByteArray("\xF0\x9F\x8D\xB5 cup") << QByteArray("x") << true;
    }
    void readsTextBytesAsFromUtf8Does()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, barcode);
        QFETCH(bool, hasBarcode);
        ProductList list;
        const ProductModel values{.id = 3, .category = QStringLiteral("عام")};
        list.appendUtf8(values, name.constData(), name.size(), hasBarcode ? barcode.constData() : nullptr,
                        barcode.size());
        // A neighbour after it keeps its own texts.
        list.append(ProductModel{.id = 4, .name = QStringLiteral("بعده"), .barcode = QStringLiteral("99")});
        list.finish();
        QCOMPARE(list.name(0), QString::fromUtf8(name));
        QCOMPARE(list.hasBarcode(0), hasBarcode);
        QCOMPARE(list.barcode(0), hasBarcode ? QString::fromUtf8(barcode) : QString());
        QCOMPARE(list.at(1).name, QStringLiteral("بعده"));
        QCOMPARE(list.at(1).barcode, std::optional<QString>(QStringLiteral("99")));
    }

    // The search text is each product's "name U+001F barcode U+001E"
    // lower-cased as QString::toLower does, whether lowering changes
    // nothing (the buffer itself serves) or changes lengths.
    void searchTextIsEachProductLowerCased_data()
    {
        QTest::addColumn<QList<ProductModel>>("products");
        QTest::addColumn<bool>("shared");
        QTest::newRow("arabic and digits")
            << QList<ProductModel>{ProductModel{.name = QStringLiteral("شاي"), .barcode = QStringLiteral("62")},
                                   ProductModel{.name = QStringLiteral("سكر")}}
            << true;
        QTest::newRow("capitals and longer lowering") << varied() << false;
        QTest::newRow("none") << QList<ProductModel>{} << true;
    }
    void searchTextIsEachProductLowerCased()
    {
        QFETCH(QList<ProductModel>, products);
        QFETCH(bool, shared);
        const ProductList list(products);
        QString expected;
        for (qsizetype i = 0; i < products.size(); ++i) {
            QCOMPARE(list.searchStart(i), expected.size());
            const ProductModel& p = products.at(i);
            QCOMPARE(list.loweredName(i), p.name.toLower());
            expected += p.name.toLower() + QChar(0x1F) + p.barcode.value_or(QString()).toLower() + QChar(0x1E);
            // Every offset of the product's part leads back to it.
            for (qsizetype at = list.searchStart(i); at < expected.size(); ++at)
                QCOMPARE(list.searchProductAt(at), i);
        }
        QCOMPARE(list.searchStart(products.size()), expected.size());
        QCOMPARE(list.searchText(), expected);
        QCOMPARE(products.isEmpty() || list.searchText().data() == list.name(0).data(), shared);
    }

    // Values written in place after a sale: every field but the texts, the
    // rarely set ones given and taken away; the other products untouched.
    void valuesWrittenInPlace()
    {
        const QList<ProductModel> products = varied();
        ProductList list(products);
        ProductModel milk = products.at(3);
        milk.stock = 7;
        milk.price = 13;
        milk.isDeleted = false;
        milk.imageUrl.reset();
        milk.expiryDate.reset();
        milk.customAlertThreshold.reset();
        milk.subUnitName.reset();
        milk.syncId.reset();
        milk.updatedAt.reset();
        milk.conversionFactor = 1;
        milk.isSubUnit = false;
        milk.subUnitPrice = 0;
        milk.supplierId.reset();
        QVERIFY(list.sameTexts(3, milk));
        list.setValues(3, milk);
        ProductModel salt = products.at(1);
        salt.stock = 4;
        salt.expiryDate = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
        salt.customAlertThreshold = 5;
        salt.supplierId = 9;
        list.setValues(1, salt);
        for (qsizetype i = 0; i < products.size(); ++i) {
            const ProductModel& want = i == 3 ? milk : i == 1 ? salt : products.at(i);
            QVERIFY2(
                differingFields(list.at(i), want).isEmpty(),
                qPrintable(QStringLiteral("product %1: %2").arg(i).arg(differingFields(list.at(i), want).join(u", "))));
        }
        QCOMPARE(list.stock(1), 4.0);
        QCOMPARE(list.customAlertThreshold(1), std::optional(5.0));
        // Another text is not the same texts.
        for (auto change : {+[](ProductModel& p) { p.name += u'x'; }, +[](ProductModel& p) { p.barcode.reset(); },
                            +[](ProductModel& p) { p.category = QStringLiteral("أخرى"); },
                            +[](ProductModel& p) { p.unit = QStringLiteral("كيس"); }}) {
            ProductModel changed = products.at(0);
            change(changed);
            QVERIFY(!list.sameTexts(0, changed));
        }
    }

    // Another order, or products taken one by one from another list, keep
    // every field.
    void reorderedAndCopiedKeepEveryField()
    {
        const QList<ProductModel> products = varied();
        const ProductList list(products);
        std::vector<qsizetype> order;
        for (qsizetype i = products.size() - 1; i >= 0; --i)
            order.push_back(i);
        order.push_back(3); // a product twice
        const ProductList reversed = list.reordered(order);
        QCOMPARE(reversed.size(), qsizetype(order.size()));
        ProductList copied;
        for (size_t k = 0; k < order.size(); ++k) {
            QVERIFY(differingFields(reversed.at(qsizetype(k)), products.at(order[k])).isEmpty());
            copied.appendFrom(reversed, qsizetype(k));
        }
        copied.finish();
        for (size_t k = 0; k < order.size(); ++k)
            QVERIFY(differingFields(copied.at(qsizetype(k)), products.at(order[k])).isEmpty());
        QCOMPARE(copied.searchText(), reversed.searchText());
    }

    // Put in another order in place, a list is what a reordered copy of it
    // is: every field, the texts and the search text, whatever the cycles
    // of the order (none moved, one swap, one long cycle, several).
    void putInOrderInPlace_data()
    {
        QTest::addColumn<QList<int>>("order");
        const qsizetype n = varied().size();
        QList<int> same, swap, rotated, reversed;
        for (int i = 0; i < int(n); ++i) {
            same << i;
            rotated << int((i + 1) % n);
            reversed << int(n) - 1 - i;
        }
        swap = same;
        std::swap(swap[0], swap[int(n) - 1]);
        QTest::newRow("unchanged") << same;
        QTest::newRow("first and last swapped") << swap;
        QTest::newRow("one cycle through every product") << rotated;
        QTest::newRow("reversed: cycles of two") << reversed;
    }
    void putInOrderInPlace()
    {
        QFETCH(QList<int>, order);
        const QList<ProductModel> products = varied();
        const std::vector<qsizetype> places(order.cbegin(), order.cend());
        ProductList list(products);
        const ProductList copy = list.reordered(places);
        list.putInOrder(places);
        QCOMPARE(list.size(), products.size());
        for (qsizetype k = 0; k < list.size(); ++k) {
            const QStringList differing = differingFields(list.at(k), products.at(places[size_t(k)]));
            QVERIFY2(differing.isEmpty(), qPrintable(differing.join(u", ")));
            QCOMPARE(list.loweredName(k), copy.loweredName(k));
        }
        QCOMPARE(list.searchText(), copy.searchText());
    }

    void findsTheFirstProductOfAText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        const int name = int(ProductTextIndex::Key::Name);
        const int barcode = int(ProductTextIndex::Key::TrimmedBarcode);
        QTest::newRow("name") << name << QStringLiteral("حليب") << 3;
        QTest::newRow("a repeated name: the first") << name << QStringLiteral("سكر") << 0;
        QTest::newRow("the empty name") << name << QString() << 6;
        QTest::newRow("names match exactly") << name << QStringLiteral("tea bags") << -1;
        QTest::newRow("barcode") << barcode << QStringLiteral("AB-12") << 4;
        QTest::newRow("a repeated barcode: the first") << barcode << QStringLiteral("6221000000017") << 0;
        QTest::newRow("a barcode without its blanks") << barcode << QStringLiteral("62 21") << 3;
        QTest::newRow("the blanks are not its") << barcode << QStringLiteral("  62 21  ") << -1;
        QTest::newRow("an empty barcode is none") << barcode << QString() << -1;
        QTest::newRow("no such barcode") << barcode << QStringLiteral("000") << -1;
    }
    void findsTheFirstProductOfAText()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, position);
        const ProductList list(varied());
        const ProductTextIndex index(list, ProductTextIndex::Key(key));
        QCOMPARE(index.find(text), position);
        QCOMPARE(ProductTextIndex().find(text), -1);
    }
};

QTEST_GUILESS_MAIN(TestProductList)
#include "tst_product_list.moc"
