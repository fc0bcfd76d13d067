#include "inventory_spreadsheet.h"

#include "core/utils/barcode_code.h"
#include "core/utils/name_limit.h"
#include "core/utils/number_reader.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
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

std::optional<QString> cellAt(const xlsx::Sheet& sheet, const xlsx::Row& row, int column)
{
    if (column < 0)
        return std::nullopt;
    return sheet.at(row, column);
}

bool rowHasText(const xlsx::Sheet& sheet, const xlsx::Row& row)
{
    for (const xlsx::CellText& cell : sheet.cellsOf(row)) {
        if (!cell.second.trimmed().isEmpty())
            return true;
    }
    return false;
}

// The trimmed text of the row's name cell; empty when it has none.
QString nameOf(const xlsx::Sheet& sheet, const xlsx::Row& row, int column)
{
    const std::optional<QString> cell = cellAt(sheet, row, column);
    return cell ? cell->trimmed() : QString();
}

// No number is written with more characters than this: a longer text is
// not a number, and turning it down costs nothing.
constexpr qsizetype kLongestNumberText = 64;

QString numberCandidate(const QString& text)
{
    return text.size() > kLongestNumberText ? QString() : text;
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
    // As people type it (Arabic digits and "٫" too), through the one reader.
    if (const std::optional<double> typed = NumberReader::decimal(text))
        return typed;
    // A number cell as the file stores it ("1.5E-3").
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> readWhole(const QString& text)
{
    if (const std::optional<qint64> typed = NumberReader::whole(text))
        return typed;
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

ImportPlan planImport(std::shared_ptr<const xlsx::Workbook> book, std::shared_ptr<const ProductList> existing)
{
    ImportPlan plan;
    plan.m_book = book ? std::move(book) : std::make_shared<const xlsx::Workbook>();
    plan.m_existing = std::move(existing);
    const ProductList noProducts;
    const ProductList& stored = plan.m_existing ? *plan.m_existing : noProducts;

    // Lookups over the list loaded before the import: rows written by the
    // import itself are never matched.
    // Filled from the end so that the first product in list order wins.
    QHash<QString, int> byName;
    QHash<QString, int> byBarcode;
    byName.reserve(stored.size());
    for (qsizetype i = stored.size() - 1; i >= 0; --i) {
        const ProductModel p = stored.at(i);
        byName.insert(lower(p.name), int(i));
        if (p.barcode)
            byBarcode.insert(lower(barcodes::canonical(*p.barcode)), int(i));
    }

    // One text for every row refused for the same reason.
    QStringList reasons;
    // A workbook's shared strings give many rows one text: it is judged once
    // (judging walks the whole text, and a sheet may hold two million rows
    // showing one text of 32,767 characters).
    QString lastJudged;
    std::optional<QString> lastRefusal;
    const QList<xlsx::Sheet>& sheets = plan.m_book->sheets;
    plan.m_columns.resize(sheets.size());
    for (int s = 0; s < sheets.size(); ++s) {
        const xlsx::Sheet& sheet = sheets.at(s);
        Columns& columns = plan.m_columns[s];
        columns.fill(-1);
        if (sheet.rows.isEmpty())
            continue;
        // The header is searched for in the rows numbered 0 to 9; data start
        // in the row after the first one that names the name column.
        int dataStart = -1;
        for (const xlsx::Row& row : sheet.rows) {
            if (row.index > 9)
                break;
            bool nameFound = false;
            for (const auto& [column, cell] : sheet.cellsOf(row)) {
                if (cell.trimmed().isEmpty())
                    continue;
                const int field = fieldOfHeader(cell);
                if (field < 0)
                    continue;
                columns[field] = column;
                if (field == Name)
                    nameFound = true;
            }
            if (nameFound) {
                dataStart = row.index + 1;
                break;
            }
        }
        if (dataStart < 0) {
            for (int f = 0; f < FieldCount; ++f)
                columns[f] = f;
            dataStart = 0;
        }

        for (int at = 0; at < sheet.rows.size(); ++at) {
            const xlsx::Row& row = sheet.rows.at(at);
            if (row.index < dataStart || row.isEmpty())
                continue;
            const QString name = nameOf(sheet, row, columns[Name]);
            if (name.isEmpty() || name == QStringLiteral("الاسم")) {
                if (rowHasText(sheet, row))
                    ++plan.skipped;
                continue;
            }
            if (!name.isSharedWith(lastJudged)) {
                lastJudged = name;
                lastRefusal = names::refusal(name, names::kProductLabel);
            }
            if (const std::optional<QString>& tooLong = lastRefusal) {
                if (!reasons.contains(*tooLong))
                    reasons.append(*tooLong);
                if (plan.refused.size() < kRefusedRowsNamed) {
                    plan.refused.append(
                        {sheet.name, row.index, names::shortened(name, 40), reasons.at(reasons.indexOf(*tooLong))});
                }
                ++plan.refusedCount;
                ++plan.skipped;
                continue;
            }
            // Match by name, then by barcode.
            int match = byName.value(name.toLower(), -1);
            if (match < 0 && columns[Barcode] >= 0) {
                const QString barcodeText = cellAt(sheet, row, columns[Barcode]).value_or(QString()).trimmed();
                if (!barcodeText.isEmpty())
                    match = byBarcode.value(barcodes::canonical(barcodeText).toLower(), -1);
            }
            plan.rows.append(ImportRow{s, at, match});
        }
    }
    return plan;
}

int ImportPlan::rowIndex(qsizetype i) const
{
    const ImportRow& planned = rows.at(i);
    return m_book->sheets.at(planned.sheet).rows.at(planned.row).index;
}

QString ImportPlan::name(qsizetype i) const
{
    const ImportRow& planned = rows.at(i);
    const xlsx::Sheet& sheet = m_book->sheets.at(planned.sheet);
    return nameOf(sheet, sheet.rows.at(planned.row), m_columns.at(planned.sheet)[Name]);
}

qsizetype ImportPlan::matchedCount() const
{
    return std::count_if(rows.cbegin(), rows.cend(), [](const ImportRow& r) { return r.matched(); });
}

ProductModel ImportPlan::product(qsizetype i) const
{
    const ImportRow& planned = rows.at(i);
    const xlsx::Sheet& sheet = m_book->sheets.at(planned.sheet);
    const xlsx::Row& row = sheet.rows.at(planned.row);
    const Columns& columns = m_columns.at(planned.sheet);
    const bool matched = planned.matched();

    auto has = [&](Field f) { return columns[f] >= 0; };
    auto text = [&](Field f) { return cellAt(sheet, row, columns[f]).value_or(QString()).trimmed(); };
    auto decimal = [&](Field f) { return readDecimal(numberCandidate(text(f))).value_or(0.0); };

    const QString barcodeText = text(Barcode);
    std::optional<QString> barcode;
    if (has(Barcode) && !barcodeText.isEmpty())
        barcode = barcodes::canonical(barcodeText);

    ProductModel p;
    if (matched) {
        // Fields without a column keep what is stored.
        p = m_existing->at(planned.match);
    }
    p.name = nameOf(sheet, row, columns[Name]);
    p.isSubUnit = false;
    p.isDeleted = false;
    if (!matched || has(CostPrice))
        p.costPrice = decimal(CostPrice);
    if (!matched || has(Price))
        p.price = decimal(Price);
    if (!matched || has(Quantity))
        p.stock = decimal(Quantity);
    if (!matched || has(Category)) {
        const QString category = text(Category);
        p.category = category.isEmpty() ? kDefaultCategory : category;
    }
    if (!matched || has(Unit)) {
        const QString unit = text(Unit);
        p.unit = unit.isEmpty() ? kDefaultUnit : unit;
    }
    if (!matched || has(PriceWholesale))
        p.priceWholesale = decimal(PriceWholesale);
    if (!matched || has(PriceHalfWholesale))
        p.priceHalfWholesale = decimal(PriceHalfWholesale);
    if (!matched || has(SubUnitName)) {
        const QString sub = text(SubUnitName);
        p.subUnitName = sub.isEmpty() || sub == QLatin1String("0") ? std::nullopt : std::optional<QString>(sub);
    }
    if (!matched || has(ConversionFactor)) {
        const qint64 factor = readWhole(numberCandidate(text(ConversionFactor))).value_or(1);
        p.conversionFactor = factor < 1 ? 1 : factor;
    }
    if (!matched || has(Barcode))
        p.barcode = barcode;
    // A stored factor below 1 is never written back.
    if (p.conversionFactor < 1)
        p.conversionFactor = 1;
    return p;
}

} // namespace mervato::inventory_sheet
