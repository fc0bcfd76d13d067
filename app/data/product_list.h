#pragma once
// The live products as every screen that shows them shares them, held
// compactly: a big shop has a hundred thousand of them, and a ProductModel
// with its own strings takes several hundred bytes each.
//
// Each product is one fixed row of its figures; its name and barcode sit in
// one text buffer shared by all (in list order, each product's texts after
// the one before); categories and units, which repeat, are kept once each
// and named by number; the fields few products set (image, larger unit,
// expiry date, own alert threshold, sync id, update time) are kept apart,
// only for the products that set one. at(i) hands out a whole ProductModel,
// with strings of its own, made on demand; the fields the lists read for
// every product (name, barcode, category, stock, price) are read in place.
//
// The buffer also serves searching: beside it the list keeps every
// product's name and barcode lower-cased in the same layout (the buffer
// itself when lowering changes nothing, as with Arabic names and digit
// barcodes).
//
// Texts never change once a product is in the list; setValues() writes the
// other fields in place.
#include "data/models.h"
#include "data/value_iterator.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace mervato {

class ProductList {
public:
    ProductList() = default;
    // Every field of `products` is kept, in their order (a list of models
    // stands for a ProductList wherever one is asked for).
    ProductList(const QList<ProductModel>& products);
    ProductList(std::initializer_list<ProductModel> products)
        : ProductList(QList<ProductModel>(products))
    {
    }

    qsizetype size() const { return qsizetype(m_rows.size()); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return m_rows.empty(); }

    // The product at `i`, a value of its own (0 <= i < size()).
    ProductModel at(qsizetype i) const;
    ProductModel operator[](qsizetype i) const { return at(i); }
    ProductModel first() const { return at(0); }
    ProductModel constFirst() const { return at(0); }
    ProductModel last() const { return at(size() - 1); }
    QList<ProductModel> toList() const;

    // Walks the products as values.
    using const_iterator = ValueIterator<ProductList, ProductModel>;
    using iterator = const_iterator;
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    // ---- fields in place
    std::optional<qint64> id(qsizetype i) const;
    QStringView name(qsizetype i) const;
    bool hasBarcode(qsizetype i) const { return m_rows[size_t(i)].flags & HasBarcode; }
    // Empty when the product has none. Its digits are ASCII whatever the
    // product was given (barcodes::canonical).
    QStringView barcode(qsizetype i) const;
    const QString& category(qsizetype i) const { return m_pool[m_rows[size_t(i)].category]; }
    // Equal categories have equal numbers, below poolSize().
    int categoryNumber(qsizetype i) const { return int(m_rows[size_t(i)].category); }
    std::optional<QString> unit(qsizetype i) const;
    double price(qsizetype i) const { return m_rows[size_t(i)].price; }
    double costPrice(qsizetype i) const { return m_rows[size_t(i)].costPrice; }
    double stock(qsizetype i) const { return m_rows[size_t(i)].stock; }
    std::optional<double> customAlertThreshold(qsizetype i) const;
    std::optional<QDateTime> expiryDate(qsizetype i) const;
    std::optional<QString> imageUrl(qsizetype i) const;

    // The categories and units met, each once, by number.
    int poolSize() const { return int(m_pool.size()); }
    const QString& poolText(int number) const { return m_pool[size_t(number)]; }
    // The number of a category or unit text, -1 when no product has it.
    int poolNumber(const QString& text) const { return m_poolIndex.value(text, -1); }

    // Every product's name and barcode lower-cased (as QString::toLower
    // gives each), product after product, each as "name U+001F barcode
    // U+001E"; product i's part is [searchStart(i), searchStart(i + 1)).
    QStringView searchText() const { return m_lowered; }
    qsizetype searchStart(qsizetype i) const
    {
        return qsizetype(m_loweredStarts.empty() ? m_starts[size_t(i)] : m_loweredStarts[size_t(i)]);
    }
    // The product whose part of the search text holds `offset`, searched
    // from product `from` on.
    qsizetype searchProductAt(qsizetype offset, qsizetype from = 0) const;
    // The name lower-cased, from the search text.
    QStringView loweredName(qsizetype i) const;
    // The barcode lower-cased, from the search text (empty when none).
    QStringView loweredBarcode(qsizetype i) const;

    // ---- building (before the list is shared)
    void reserve(qsizetype products, qsizetype textChars = 0);
    void append(const ProductModel& product);
    // `product`'s fields but its name and barcode, which are given apart
    // (no barcode when `barcode` is null).
    void append(const ProductModel& product, QStringView name, const QString* barcode);
    // The same, with the name and barcode as UTF-8 bytes (as QString::fromUtf8
    // reads them; no barcode when `barcodeData` is null).
    void appendUtf8(const ProductModel& product, const char* nameData, qsizetype nameSize, const char* barcodeData,
                    qsizetype barcodeSize);
    // The product at `i` of `other`, as it is there.
    void appendFrom(const ProductList& other, qsizetype i);
    // After the last append: makes the search text and gives back spare room.
    void finish();
    // The list in another order: product i of the result is product
    // order[i] of this one (its texts in the new order too).
    ProductList reordered(const std::vector<qsizetype>& order) const;
    // The same in place, when `order` names every product once: the rows
    // move where they are, and only the texts are written out again (a
    // million products take some 90 MB of rows, 26 MB of texts).
    void putInOrder(const std::vector<qsizetype>& order);

    // ---- in place
    // Whether `product` has the same name, barcode, category and unit as
    // the product at `i`.
    bool sameTexts(qsizetype i, const ProductModel& product) const;
    // Writes every field of `product` but its texts (name, barcode,
    // category, unit: the same as those in place, see sameTexts) at `i`.
    void setValues(qsizetype i, const ProductModel& product);

    // What the list holds, in bytes (benchmarks).
    size_t heldBytes() const;

private:
    static constexpr quint32 kNone = ~quint32(0);
    enum Flag : quint8 {
        HasId = 1,
        HasBarcode = 2,
        HasSupplier = 4,
        Deleted = 8,
    };
    struct Row {
        qint64 id = 0;
        double price = 0.0;
        double costPrice = 0.0;
        double stock = 0.0;
        double priceWholesale = 0.0;
        double priceHalfWholesale = 0.0;
        qint64 supplierId = 0;
        quint32 nameLength = 0;
        quint32 category = 0;
        quint32 unit = kNone;
        quint32 extra = kNone; // place in m_extras
        quint8 flags = 0;
    };
    // What few products set.
    struct Extra {
        std::optional<QString> imageUrl;
        std::optional<QString> syncId;
        std::optional<QDateTime> updatedAt;
        std::optional<QDateTime> expiryDate;
        std::optional<QString> subUnitName;
        qint64 conversionFactor = 1;
        bool isSubUnit = false;
        double subUnitPrice = 0.0;
        std::optional<double> customAlertThreshold;
    };
    static bool needsExtra(const ProductModel& product);
    static Extra extraOf(const ProductModel& product);
    static void copyFigures(Row& row, const ProductModel& product);
    Row rowOf(const ProductModel& product);
    quint32 pooled(const QString& text);
    void appendTexts(Row& row, QStringView name, const QString* barcode);
    void setExtra(Row& row, const ProductModel& product);
    qsizetype textStart(qsizetype i) const { return qsizetype(m_starts[size_t(i)]); }
    // The texts of the products `order` names, in that order, and where
    // each starts.
    std::pair<QString, std::vector<quint32>> textsInOrder(const std::vector<qsizetype>& order) const;

    std::vector<Row> m_rows;
    // Start of each product's texts in m_text; one more at the end.
    std::vector<quint32> m_starts{0};
    QString m_text;
    std::vector<QString> m_pool;
    QHash<QString, int> m_poolIndex;
    // The number of a pooled text by the address of its characters: a
    // reader hands the same shared string for every row of one category,
    // found here without hashing its text. Only an address the pool itself
    // holds (so one no other text can take) is trusted.
    QHash<const QChar*, quint32> m_poolByData;
    std::vector<Extra> m_extras;
    // The search text (m_text itself when lowering changes nothing); when
    // it is not, its own starts and name lengths.
    QString m_lowered;
    std::vector<quint32> m_loweredStarts;
    std::vector<quint32> m_loweredNameLengths;
};

// Positions of products by one of their texts, in little room: an open
// table of positions, the texts read from the list itself. Of products
// sharing a text the first is found.
class ProductTextIndex {
public:
    enum class Key {
        Name,
        // The barcode without surrounding white space; products without one,
        // or with only blanks, are left out.
        TrimmedBarcode,
    };
    ProductTextIndex() = default;
    ProductTextIndex(const ProductList& list, Key key);
    // The position of `text`, -1 when no product has it.
    int find(QStringView text) const;

private:
    QStringView keyOf(qsizetype position) const;

    const ProductList* m_list = nullptr;
    Key m_key = Key::Name;
    std::vector<qint32> m_slots; // positions, -1 empty
};

} // namespace mervato
