/*
 * Turns a product list into spreadsheet rows, and workbook rows back into a plan of product
 * writes; nothing is stored here. Export goes through exportRows, which puts headers() on top.
 * Import goes through planImport: for each sheet it finds the columns with fieldOfHeader, reads
 * cells as text, parses numbers with readDecimal and readWhole, and matches rows to stored
 * products by name or barcode. Both directions share the column order of the Field enum, so
 * headers(), the value list in exportRows and the positional fallback in planImport have to change
 * together.
 */
#include "inventory_spreadsheet.h"

#include "core/utils/barcode_code.h"
#include "core/utils/name_limit.h"
#include "core/utils/number_reader.h"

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
    // Built on the first call and shared afterwards. Keys must be spelled as normalizeColName
    // returns them, with "ه" and a bare "ا": a key holding "ة" would never be found, because the
    // text looked up has had that letter replaced.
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
    // -1 marks a field the sheet has no column for.
    if (column < 0)
        return std::nullopt;
    return row.at(column);
}

bool rowHasText(const xlsx::Row& row)
{
    for (const auto& cell : row.cells) {
        if (!cell.second.trimmed().isEmpty())
            return true;
    }
    return false;
}

// No number is written with more characters than this: a longer text is
// not a number, and turning it down costs nothing.
constexpr qsizetype kLongestNumberText = 64;

QString numberCandidate(const QString& text)
{
    // A text of exactly 64 characters still passes. One of 65 becomes empty, which the readers
    // turn down, so the caller's fallback applies: 0.0 for an amount, 1 for the conversion factor.
    return text.size() > kLongestNumberText ? QString() : text;
}

// Key form of the lookups in planImport: a stored "Tea " and a typed "TEA" both become "tea". Both
// sides of a lookup need the same folding.
QString lower(const QString& s)
{
    return s.trimmed().toLower();
}

} // namespace

QStringList headers()
{
    // Each of these texts, once normalised, is a key of synonyms(), so an exported sheet is
    // recognised on import even after its columns were reordered. A header renamed here needs its
    // synonym there.
    return {QStringLiteral("الاسم"),          QStringLiteral("سعر الشراء"),    QStringLiteral("سعر البيع"),
            QStringLiteral("التصنيف"),        QStringLiteral("الوحدة"),        QStringLiteral("سعر الجملة"),
            QStringLiteral("سعر نصف الجملة"), QStringLiteral("الوحدة الكبرى"), QStringLiteral("معامل التحويل"),
            QStringLiteral("الكمية"),         QStringLiteral("الباركود")};
}

QString normalizeColName(const QString& text)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // For example "  سعر   الجملة " is trimmed, its blanks collapse to one, and "ة" turns into
    // "ه", giving "سعر الجمله", the key of PriceWholesale.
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
    // The whole normalised text has to equal a synonym; a header with an extra word gives -1.
    return synonyms().value(normalizeColName(text), -1);
}

std::optional<double> readDecimal(const QString& text)
{
    // As people type it (Arabic digits and "٫" too), through the one reader.
    if (const std::optional<double> typed = NumberReader::decimal(text))
        return typed;
    // A number cell as the file stores it ("1.5E-3").
    bool ok = false;
    // The C locale keeps the result independent of the machine's regional settings.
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
    // Also reached when the digits do not fit in 64 bits: the number is dropped, not clamped.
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
        // An absent optional is written as an empty text. On import a blank sub-unit or barcode
        // reads as none again, but a blank unit becomes kDefaultUnit.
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
    // QHash::insert replaces an earlier entry: with the same name at positions 2 and 5, 5 goes in
    // first and 2 then overwrites it.
    for (int i = int(existing.size()) - 1; i >= 0; --i) {
        const ProductModel& p = existing.at(i);
        byName.insert(lower(p.name), i);
        if (p.barcode)
            byBarcode.insert(lower(barcodes::canonical(*p.barcode)), i);
    }

    ImportPlan plan;
    for (int s = 0; s < book.sheets.size(); ++s) {
        const xlsx::Sheet& sheet = book.sheets.at(s);
        if (sheet.rows.isEmpty())
            continue;
        Columns columns;
        // Column matches add up over the rows scanned below, so a header spread over two rows
        // works as long as the name column is in the last of them.
        columns.fill(-1);
        // The header is searched for in the rows numbered 0 to 9; data start
        // in the row after the first one that names the name column.
        int dataStart = -1;
        // Stopping at the first index above 9 relies on the rows coming in rising index order.
        for (const xlsx::Row& row : sheet.rows) {
            if (row.index > 9)
                break;
            bool nameFound = false;
            for (const auto& [column, cell] : row.cells) {
                if (cell.trimmed().isEmpty())
                    continue;
                const int field = fieldOfHeader(cell);
                if (field < 0)
                    continue;
                // When two columns name the same field, the one visited last is used.
                columns[field] = column;
                if (field == Name)
                    nameFound = true;
            }
            if (nameFound) {
                // Counted by the row's own index, not its position in the list: a header at index
                // 2 makes data start at index 3.
                dataStart = row.index + 1;
                break;
            }
        }
        if (dataStart < 0) {
            // No name header was found, so columns are taken by position in the export's order (0
            // is the name, 1 the cost price, 10 the barcode) and the first row already counts as
            // data.
            for (int f = 0; f < FieldCount; ++f)
                columns[f] = f;
            dataStart = 0;
        }

        for (const xlsx::Row& row : sheet.rows) {
            if (row.index < dataStart || row.isEmpty())
                continue;
            const int r = row.index;
            const std::optional<QString> nameCell = cellAt(row, columns[Name]);
            const QString name = nameCell ? nameCell->trimmed() : QString();
            // The second test catches a header row repeated among the data, which would otherwise
            // become a product called "الاسم". It counts as skipped, while rows of blanks are not
            // counted.
            if (name.isEmpty() || name == QStringLiteral("الاسم")) {
                if (rowHasText(row))
                    ++plan.skipped;
                continue;
            }
            // Tested before matching, so an overlong name is refused even if its barcode belongs
            // to a stored product.
            if (const std::optional<QString> tooLong = names::refusal(name, names::kProductLabel)) {
                plan.refused.append({sheet.name, row.index, names::shortened(name, 40), *tooLong});
                continue;
            }
            auto has = [&](Field f) { return columns[f] >= 0; };
            auto text = [&](Field f) { return cellAt(row, columns[f]).value_or(QString()).trimmed(); };
            // A missing column, a blank cell and an unreadable number all give 0.0 here; the has()
            // tests below are what tell a missing column apart.
            auto decimal = [&](Field f) { return readDecimal(numberCandidate(text(f))).value_or(0.0); };

            // Match by name, then by barcode.
            const QString barcodeText = text(Barcode);
            std::optional<QString> barcode;
            if (has(Barcode) && !barcodeText.isEmpty())
                barcode = barcodes::canonical(barcodeText);
            // The name decides first: the barcode is looked up only when no stored name fits, even
            // if it belongs to a different product.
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
            // A product matched by barcode is renamed to the sheet's name, and a matched one that
            // was marked deleted or a sub-unit becomes a live main product.
            p.name = name;
            p.isSubUnit = false;
            p.isDeleted = false;
            // The same rule holds for the fields below: a new product takes each value or its
            // default, a matched one only where the sheet has the column. A blank cell under an
            // existing column therefore overwrites, so a stored price of 50 becomes 0.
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
                // Both a blank cell and "0" mean that there is no larger unit.
                p.subUnitName = sub.isEmpty() || sub == QLatin1String("0") ? std::nullopt : std::optional<QString>(sub);
            }
            if (!out.matched || has(ConversionFactor)) {
                const qint64 factor = readWhole(numberCandidate(text(ConversionFactor))).value_or(1);
                // "12" stays 12, while "0", "-3" and unreadable text all end up as 1.
                p.conversionFactor = factor < 1 ? 1 : factor;
            }
            // With a barcode column present, a blank cell clears the stored barcode.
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
