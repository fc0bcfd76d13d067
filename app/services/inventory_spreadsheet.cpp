#include "inventory_spreadsheet.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <array>
#include <cmath>

namespace mervato::inventory_sheet {

namespace {

// Synonyms of each field, already normalised.
const QHash<QString, int>& synonyms()
{
    static const QHash<QString, int> table = [] {
        QHash<QString, int> t;
        auto add = [&t](int field, std::initializer_list<const char16_t*> names) {
            for (const char16_t* n : names)
                t.insert(QString::fromUtf16(n), field);
        };
        add(Name, {u"الاسم", u"اسم المنتج", u"الصنف"});
        add(Barcode, {u"الباركود", u"باركود", u"كود"});
        add(Category, {u"التصنيف", u"القسم", u"المجموعه"});
        add(Unit, {u"الوحده", u"وحده القياس"});
        add(CostPrice, {u"سعر الشراء", u"التكلفه", u"سعر التكلفه"});
        add(Price, {u"سعر البيع", u"سعر القطاعي", u"البيع"});
        add(PriceHalfWholesale, {u"سعر نصف الجمله", u"نصف الجمله"});
        add(PriceWholesale, {u"سعر الجمله", u"الجمله"});
        add(Quantity, {u"الكميه", u"الرصيد", u"المخزون"});
        add(SubUnitName, {u"الوحده الكبرى", u"اسم الكرتونه", u"الكرتونه"});
        add(ConversionFactor, {u"معامل التحويل", u"عدد القطع", u"القطع داخل الكرتونه"});
        return t;
    }();
    return table;
}

using Columns = std::array<int, FieldCount>;

std::optional<QString> cellAt(const xlsx::Row& row, int column)
{
    if (column < 0 || column >= row.size())
        return std::nullopt;
    return row.at(column);
}

bool rowHasText(const xlsx::Row& row)
{
    for (const std::optional<QString>& cell : row) {
        if (cell && !cell->trimmed().isEmpty())
            return true;
    }
    return false;
}

QString lower(const QString& s)
{
    return s.trimmed().toLower();
}

} // namespace

QStringList headers()
{
    return {QStringLiteral("الاسم"),          QStringLiteral("سعر الشراء"),    QStringLiteral("سعر البيع"),
            QStringLiteral("التصنيف"),        QStringLiteral("الوحدة"),        QStringLiteral("سعر الجملة"),
            QStringLiteral("سعر نصف الجملة"), QStringLiteral("الوحدة الكبرى"), QStringLiteral("معامل التحويل"),
            QStringLiteral("الكمية"),         QStringLiteral("الباركود")};
}

QString normalizeColName(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = text.trimmed();
    s.replace(spaces, QStringLiteral(" "));
    s.replace(QChar(0x0629), QChar(0x0647)); // ة -> ه
    s.replace(QChar(0x0623), QChar(0x0627)); // أ -> ا
    s.replace(QChar(0x0625), QChar(0x0627)); // إ -> ا
    s.replace(QChar(0x0622), QChar(0x0627)); // آ -> ا
    return s;
}

int fieldOfHeader(const QString& text)
{
    return synonyms().value(normalizeColName(text), -1);
}

std::optional<double> readDecimal(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> readWhole(const QString& text)
{
    bool ok = false;
    const qint64 v = QLocale::c().toLongLong(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QList<QList<xlsx::Cell>> exportRows(const QList<ProductModel>& products)
{
    QList<QList<xlsx::Cell>> rows;
    rows.reserve(products.size() + 1);
    QList<xlsx::Cell> head;
    for (const QString& h : headers())
        head.append(h);
    rows.append(head);
    for (const ProductModel& p : products) {
        rows.append({p.name, p.costPrice, p.price, p.category, p.unit.value_or(QString()), p.priceWholesale,
                     p.priceHalfWholesale, p.subUnitName.value_or(QString()), p.conversionFactor, p.stock,
                     p.barcode.value_or(QString())});
    }
    return rows;
}

ImportPlan planImport(const xlsx::Workbook& book, const QList<ProductModel>& existing)
{
    // Lookups over the list loaded before the import: rows written by the
    // import itself are never matched.
    // Filled from the end so that the first product in list order wins.
    QHash<QString, int> byName;
    QHash<QString, int> byBarcode;
    for (int i = int(existing.size()) - 1; i >= 0; --i) {
        const ProductModel& p = existing.at(i);
        byName.insert(lower(p.name), i);
        if (p.barcode)
            byBarcode.insert(lower(*p.barcode), i);
    }

    ImportPlan plan;
    for (int s = 0; s < book.sheets.size(); ++s) {
        const xlsx::Sheet& sheet = book.sheets.at(s);
        if (sheet.rows.isEmpty())
            continue;
        Columns columns;
        columns.fill(-1);
        int dataStart = -1;
        const int lastScan = std::min<int>(9, int(sheet.rows.size()) - 1);
        for (int r = 0; r <= lastScan && dataStart < 0; ++r) {
            const xlsx::Row& row = sheet.rows.at(r);
            bool nameFound = false;
            for (int c = 0; c < row.size(); ++c) {
                const std::optional<QString>& cell = row.at(c);
                if (!cell || cell->trimmed().isEmpty())
                    continue;
                const int field = fieldOfHeader(*cell);
                if (field < 0)
                    continue;
                columns[field] = c;
                if (field == Name)
                    nameFound = true;
            }
            if (nameFound)
                dataStart = r + 1;
        }
        if (dataStart < 0) {
            for (int f = 0; f < FieldCount; ++f)
                columns[f] = f;
            dataStart = 0;
        }

        for (int r = dataStart; r < sheet.rows.size(); ++r) {
            const xlsx::Row& row = sheet.rows.at(r);
            if (row.isEmpty())
                continue;
            const std::optional<QString> nameCell = cellAt(row, columns[Name]);
            const QString name = nameCell ? nameCell->trimmed() : QString();
            if (name.isEmpty() || name == QStringLiteral("الاسم")) {
                if (rowHasText(row))
                    ++plan.skipped;
                continue;
            }
            auto has = [&](Field f) { return columns[f] >= 0; };
            auto text = [&](Field f) { return cellAt(row, columns[f]).value_or(QString()).trimmed(); };
            auto decimal = [&](Field f) { return readDecimal(text(f)).value_or(0.0); };

            // Match by name, then by barcode.
            const QString barcodeText = text(Barcode);
            std::optional<QString> barcode;
            if (has(Barcode) && !barcodeText.isEmpty())
                barcode = barcodeText;
            int match = byName.value(name.toLower(), -1);
            if (match < 0 && barcode)
                match = byBarcode.value(barcode->toLower(), -1);

            ImportRow out;
            out.sheet = s;
            out.rowIndex = r;
            out.name = name;
            out.matched = match >= 0;
            ProductModel p;
            if (out.matched) {
                // Fields without a column keep what is stored.
                p = existing.at(match);
            }
            p.name = name;
            p.isSubUnit = false;
            p.isDeleted = false;
            if (!out.matched || has(CostPrice))
                p.costPrice = decimal(CostPrice);
            if (!out.matched || has(Price))
                p.price = decimal(Price);
            if (!out.matched || has(Quantity))
                p.stock = decimal(Quantity);
            if (!out.matched || has(Category)) {
                const QString category = text(Category);
                p.category = category.isEmpty() ? kDefaultCategory : category;
            }
            if (!out.matched || has(Unit)) {
                const QString unit = text(Unit);
                p.unit = unit.isEmpty() ? kDefaultUnit : unit;
            }
            if (!out.matched || has(PriceWholesale))
                p.priceWholesale = decimal(PriceWholesale);
            if (!out.matched || has(PriceHalfWholesale))
                p.priceHalfWholesale = decimal(PriceHalfWholesale);
            if (!out.matched || has(SubUnitName)) {
                const QString sub = text(SubUnitName);
                p.subUnitName = sub.isEmpty() || sub == QLatin1String("0") ? std::nullopt : std::optional<QString>(sub);
            }
            if (!out.matched || has(ConversionFactor)) {
                const qint64 factor = readWhole(text(ConversionFactor)).value_or(1);
                p.conversionFactor = factor < 1 ? 1 : factor;
            }
            if (!out.matched || has(Barcode))
                p.barcode = barcode;
            // A stored factor below 1 is never written back.
            if (p.conversionFactor < 1)
                p.conversionFactor = 1;
            out.product = p;
            plan.rows.append(out);
        }
    }
    return plan;
}

} // namespace mervato::inventory_sheet
