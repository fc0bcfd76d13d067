#include "inventory_spreadsheet.h"

#include "core/utils/amount_limit.h"
#include "core/utils/barcode_code.h"
#include "core/utils/name_limit.h"
#include "core/utils/number_reader.h"
#include "data/database/amount_rules.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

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

// The trimmed text of the row's name cell; empty when it has none.
QString nameOf(const xlsx::Sheet& sheet, const xlsx::Row& row, int column)
{
    const std::optional<QString> cell = cellAt(sheet, row, column);
    return cell ? cell->trimmed() : QString();
}

// A number in a cell is written with no more characters than this; a
// longer text is read too (a number of seventy digits is beyond the bound,
// not 0), but a shared one only once (ImportPlan::m_longAmounts).
constexpr qsizetype kLongestNumberText = 64;
// Nor is a longer text a header once its blanks are collapsed: the longest
// name of a column is some twenty characters. A header row may hold 16,384
// cells showing one long shared text.
constexpr qsizetype kLongestHeaderText = 64;
// How much of a refused row's name the log shows.
constexpr qsizetype kNameShown = 40;

// The number a trimmed cell text stands for in a number field: none (a
// text that is no number, or an empty cell) is 0. It may be beyond the
// bound, or endless: the plan refuses such a row.
double decimalOf(QStringView trimmed)
{
    if (trimmed.isEmpty())
        return 0.0;
    return readDecimal(trimmed.toString()).value_or(0.0);
}

// A header text normalised (normalizeColName's steps in one walk), or none
// once it is longer than `longest` characters: the walk stops there, so a
// long text costs its blanks and `longest` characters more.
std::optional<QString> normalizedHeader(QStringView text, qsizetype longest)
{
    QString out;
    bool blank = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            // A run of white space is one blank, none around the text.
            blank = !out.isEmpty();
            continue;
        }
        if (blank) {
            out += QLatin1Char(' ');
            blank = false;
        }
        switch (c.unicode()) {
        case 0x0629: out += QChar(0x0647); break; // ة -> ه
        case 0x0623: // أ
        case 0x0625: // إ
        case 0x0622: out += QChar(0x0627); break; // آ -> ا
        default: out += c;
        }
        if (out.size() > longest)
            return std::nullopt;
    }
    return out;
}

int fieldOfHeaderText(QStringView text)
{
    const std::optional<QString> normalized = normalizedHeader(text, kLongestHeaderText);
    return normalized ? synonyms().value(*normalized, -1) : -1;
}

// What a cell's text is as a name or a category, once the blanks around it
// are dropped.
enum class Verdict : quint8 {
    Unjudged,
    Empty, // blanks only, or no cell
    NotWellFormed, // half of a surrogate pair alone (names::isValidText)
    DrawsNothing, // nothing a reader sees (names::isBlank)
    BlankTooLong, // nothing a reader sees, in more characters than a name may hold
    TooLong, // longer than a name may be (names::kMaxLength)
    Usable,
};

// Whether a text of that verdict draws nothing.
bool drawsNothing(Verdict v)
{
    return v == Verdict::DrawsNothing || v == Verdict::BlankTooLong;
}

struct Judgement {
    Verdict verdict = Verdict::Empty;
    QStringView trimmed; // within the cell's text, which the workbook holds
};

// Judges the texts of a plan's cells. A shared string is judged once, by
// its place in the workbook's table, however many rows show it and in
// whatever order: judging walks the whole text, and two million rows may
// show one text of 32,767 characters, or take turns between a few such
// texts. What is kept of each is its trimmed part's place and its verdict:
// twelve bytes for every entry of the table, allocated at the first shared
// cell and freed once the plan is made. A text of a cell's own is judged
// each time its cell is: the reader bounds the characters of all of those.
class TextJudge {
public:
    explicit TextJudge(int sharedCount)
        : m_sharedCount(sharedCount)
    {
    }

    Judgement judge(const xlsx::CellText* cell)
    {
        if (!cell)
            return {};
        if (cell->shared < 0 || cell->shared >= m_sharedCount)
            return judgeText(cell->text);
        Known& known = knownOf(cell->shared);
        if (known.verdict == Verdict::Unjudged) {
            const Judgement judged = judgeText(cell->text);
            const qsizetype start = judged.trimmed.isEmpty() ? 0 : judged.trimmed.data() - cell->text.constData();
            known.start = qint32(start);
            known.size = qint32(judged.trimmed.size());
            known.verdict = judged.verdict;
            return judged;
        }
        return {known.verdict, QStringView(cell->text).mid(known.start, known.size)};
    }

    // The cell's text without the blanks around it; a shared string's as
    // judged once.
    QStringView trimmed(const xlsx::CellText* cell)
    {
        if (!cell)
            return {};
        if (cell->shared < 0)
            return QStringView(cell->text).trimmed();
        return judge(cell).trimmed;
    }

    // The field the cell's text names as a header, or -1; a shared
    // string's judged once.
    int headerField(const xlsx::CellText& cell)
    {
        if (cell.shared < 0 || cell.shared >= m_sharedCount)
            return fieldOfHeaderText(cell.text);
        Known& known = knownOf(cell.shared);
        if (known.header == kHeaderUnjudged) {
            ++m_judged;
            known.header = qint8(fieldOfHeaderText(cell.text));
        }
        return known.header;
    }

    // The amount the cell's text stands for (decimalOf); a long shared
    // string's read once.
    double amount(const xlsx::CellText* cell)
    {
        const QStringView text = trimmed(cell);
        if (text.size() <= kLongestNumberText || cell->shared < 0 || cell->shared >= m_sharedCount)
            return decimalOf(text);
        auto it = m_longAmounts.constFind(cell->shared);
        if (it == m_longAmounts.cend())
            it = m_longAmounts.insert(cell->shared, decimalOf(text));
        return *it;
    }
    QHash<int, double> takeLongAmounts() { return std::exchange(m_longAmounts, {}); }

    bool rowHasText(const xlsx::Sheet& sheet, const xlsx::Row& row)
    {
        for (const xlsx::CellText& cell : sheet.cellsOf(row)) {
            if (!trimmed(&cell).isEmpty())
                return true;
        }
        return false;
    }

    qsizetype judged() const { return m_judged; }

private:
    Judgement judgeText(const QString& text)
    {
        ++m_judged;
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.isEmpty())
            return {Verdict::Empty, trimmed};
        // The trimmed part where it lies, not copied.
        const QString part = QString::fromRawData(trimmed.data(), trimmed.size());
        // In the order the data service refuses a name in.
        if (!names::isValidText(part))
            return {Verdict::NotWellFormed, trimmed};
        if (names::isBlank(part))
            return {names::length(part) > names::kMaxLength ? Verdict::BlankTooLong : Verdict::DrawsNothing, trimmed};
        if (names::length(part) > names::kMaxLength)
            return {Verdict::TooLong, trimmed};
        return {Verdict::Usable, trimmed};
    }

    static constexpr qint8 kHeaderUnjudged = -2;
    struct Known {
        qint32 start = 0;
        qint32 size = 0;
        Verdict verdict = Verdict::Unjudged;
        qint8 header = kHeaderUnjudged; // the field it names as a header, -1 none
    };
    Known& knownOf(int shared)
    {
        if (m_shared.isEmpty())
            m_shared.resize(m_sharedCount);
        return m_shared[shared];
    }
    const int m_sharedCount;
    QList<Known> m_shared; // by the shared string's place in the table
    QHash<int, double> m_longAmounts; // by the shared string's place, texts longer than kLongestNumberText
    qsizetype m_judged = 0;
};

// The amount fields of the sheet, the products' column that stores each,
// and the refusals of a value below zero (where the column's rule has one)
// and beyond the bound.
struct AmountField {
    Field field;
    const char* column;
    std::optional<Refusal> negative;
    Refusal beyondBound;
};

constexpr std::array<AmountField, 5> kAmountFields{{
    {CostPrice, "cost_price", Refusal::NegativeCostPrice, Refusal::CostPriceBeyondBound},
    {Price, "price", Refusal::NegativePrice, Refusal::PriceBeyondBound},
    {PriceWholesale, "price_wholesale", Refusal::NegativeWholesale, Refusal::WholesaleBeyondBound},
    {PriceHalfWholesale, "price_half_wholesale", Refusal::NegativeHalfWholesale, Refusal::HalfWholesaleBeyondBound},
    {Quantity, "stock", std::nullopt, Refusal::QuantityBeyondBound},
}};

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
    return normalizedHeader(text, text.size()).value_or(QString());
}

int fieldOfHeader(const QString& text)
{
    return fieldOfHeaderText(text);
}

namespace {

// The words of each kind of refusal, by Refusal: the cause the summary
// counts its rows under, and why a row of it was not written. A name's, a
// category's, a unit's and a barcode's reasons are those every form
// refuses such a name in; the amounts are named by the sheet's own names
// of their columns.
const QString kUnitLabel = QStringLiteral("اسم الوحدة");
const QString kSubUnitLabel = QStringLiteral("اسم الوحدة الكبرى");

struct RefusalWords {
    QString cause;
    QString reason;
};

const std::array<RefusalWords, kRefusalKinds>& refusalWords()
{
    static const std::array<RefusalWords, kRefusalKinds> words = [] {
        const QString tooLong = QStringLiteral("أطول من %1 حرف").arg(names::kMaxLength);
        const QString beyond = QStringLiteral("يتجاوز الحد المسموح به (%1)").arg(amounts::kLimitText);
        const QString negative = QStringLiteral("لا يمكن أن يكون سالباً");
        std::array<RefusalWords, kRefusalKinds> w;
        const auto set = [&w](Refusal kind, const QString& cause, const QString& reason) {
            w[size_t(kind)] = {cause, reason};
        };
        set(Refusal::NameTooLong, QStringLiteral("اسم منتج ") + tooLong, names::tooLongRefusal(names::kProductLabel));
        set(Refusal::NameNotWellFormed, QStringLiteral("اسم منتج فيه رموز غير صالحة"),
            names::invalidRefusal(names::kProductLabel));
        set(Refusal::CategoryTooLong, QStringLiteral("تصنيف ") + tooLong, names::tooLongRefusal(names::kCategoryLabel));
        set(Refusal::CategoryNotWellFormed, QStringLiteral("تصنيف فيه رموز غير صالحة"),
            names::invalidRefusal(names::kCategoryLabel));
        set(Refusal::UnitTooLong, QStringLiteral("اسم وحدة ") + tooLong, names::tooLongRefusal(kUnitLabel));
        set(Refusal::UnitNotWellFormed, QStringLiteral("اسم وحدة فيه رموز غير صالحة"),
            names::invalidRefusal(kUnitLabel));
        set(Refusal::SubUnitNameTooLong, QStringLiteral("اسم وحدة كبرى ") + tooLong,
            names::tooLongRefusal(kSubUnitLabel));
        set(Refusal::SubUnitNameNotWellFormed, QStringLiteral("اسم وحدة كبرى فيه رموز غير صالحة"),
            names::invalidRefusal(kSubUnitLabel));
        set(Refusal::BarcodeTooLong, QStringLiteral("باركود ") + tooLong, names::tooLongRefusal(names::kBarcodeLabel));
        set(Refusal::BarcodeNotWellFormed, QStringLiteral("باركود فيه رموز غير صالحة"),
            names::invalidRefusal(names::kBarcodeLabel));
        set(Refusal::NegativeCostPrice, QStringLiteral("سعر شراء سالب"), QStringLiteral("سعر الشراء ") + negative);
        set(Refusal::NegativePrice, QStringLiteral("سعر بيع سالب"), QStringLiteral("سعر البيع ") + negative);
        set(Refusal::NegativeWholesale, QStringLiteral("سعر جملة سالب"), QStringLiteral("سعر الجملة ") + negative);
        set(Refusal::NegativeHalfWholesale, QStringLiteral("سعر نصف جملة سالب"),
            QStringLiteral("سعر نصف الجملة ") + negative);
        set(Refusal::CostPriceBeyondBound, QStringLiteral("سعر شراء ") + beyond,
            QStringLiteral("سعر الشراء ") + beyond);
        set(Refusal::PriceBeyondBound, QStringLiteral("سعر بيع ") + beyond, QStringLiteral("سعر البيع ") + beyond);
        set(Refusal::WholesaleBeyondBound, QStringLiteral("سعر جملة ") + beyond,
            QStringLiteral("سعر الجملة ") + beyond);
        set(Refusal::HalfWholesaleBeyondBound, QStringLiteral("سعر نصف جملة ") + beyond,
            QStringLiteral("سعر نصف الجملة ") + beyond);
        // The quantity is a feminine noun.
        const QString beyondFeminine = QStringLiteral("تتجاوز الحد المسموح به (%1)").arg(amounts::kLimitText);
        set(Refusal::QuantityBeyondBound, QStringLiteral("كمية ") + beyondFeminine,
            QStringLiteral("الكمية ") + beyondFeminine);
        set(Refusal::ConversionFactorBeyondBound, QStringLiteral("معامل تحويل ") + beyond,
            QStringLiteral("معامل التحويل ") + beyond);
        return w;
    }();
    return words;
}

} // namespace

QString refusalCause(Refusal kind)
{
    return refusalWords().at(size_t(kind)).cause;
}

QString refusalReason(Refusal kind)
{
    return refusalWords().at(size_t(kind)).reason;
}

std::optional<double> readDecimal(const QString& text)
{
    // As people type it (Arabic digits and "٫" too), through the one reader.
    if (const std::optional<double> typed = NumberReader::unboundedDecimal(text))
        return typed;
    const QString trimmed = text.trimmed();
    // The endless value in either of its spellings, which Qt reads only
    // the short one of: one rule for both.
    {
        QStringView word(trimmed);
        const bool negative = word.startsWith(QLatin1Char('-'));
        if (negative || word.startsWith(QLatin1Char('+')))
            word = word.mid(1);
        if (word.compare(QLatin1String("inf"), Qt::CaseInsensitive) == 0
            || word.compare(QLatin1String("infinity"), Qt::CaseInsensitive) == 0)
            return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // A number cell as the file stores it ("1.5E-3"). Qt reports a number
    // too large for a double as not converted, with the endless value.
    bool ok = false;
    const double v = QLocale::c().toDouble(trimmed, &ok);
    if ((!ok && !std::isinf(v)) || std::isnan(v))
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

namespace {

// The first reason the data service would refuse the product of `row`,
// whose name is judged as `name`, for, in the order of Refusal.
std::optional<Refusal> refusalOfRow(TextJudge& judge,
                                    const std::array<db::AmountRule, kAmountFields.size()>& amountRules,
                                    const xlsx::Sheet& sheet, const Columns& columns, const xlsx::Row& row,
                                    const Judgement& name)
{
    const auto cellOf = [&sheet](const xlsx::Row& at, int column) {
        return column < 0 ? nullptr : sheet.cell(at, column);
    };
    if (name.verdict == Verdict::NotWellFormed)
        return Refusal::NameNotWellFormed;
    if (name.verdict == Verdict::TooLong)
        return Refusal::NameTooLong;
    // A category that draws nothing is stored as none: not refused.
    const Verdict category = judge.judge(cellOf(row, columns[Category])).verdict;
    if (category == Verdict::NotWellFormed)
        return Refusal::CategoryNotWellFormed;
    if (category == Verdict::TooLong)
        return Refusal::CategoryTooLong;
    // Units are stored as they are written, whatever they draw.
    for (const auto& [unit, tooLong, notWellFormed] :
         {std::tuple{Unit, Refusal::UnitTooLong, Refusal::UnitNotWellFormed},
          std::tuple{SubUnitName, Refusal::SubUnitNameTooLong, Refusal::SubUnitNameNotWellFormed}}) {
        const Verdict verdict = judge.judge(cellOf(row, columns[unit])).verdict;
        if (verdict == Verdict::NotWellFormed)
            return notWellFormed;
        if (verdict == Verdict::TooLong || verdict == Verdict::BlankTooLong)
            return tooLong;
    }
    // A barcode is bounded as a name is, whatever it draws.
    const Verdict barcode = judge.judge(cellOf(row, columns[Barcode])).verdict;
    if (barcode == Verdict::NotWellFormed)
        return Refusal::BarcodeNotWellFormed;
    if (barcode == Verdict::TooLong || barcode == Verdict::BlankTooLong)
        return Refusal::BarcodeTooLong;
    for (size_t i = 0; i < kAmountFields.size(); ++i) {
        const AmountField& amount = kAmountFields[i];
        if (columns[amount.field] < 0)
            continue;
        const double value = judge.amount(cellOf(row, columns[amount.field]));
        if (amount.negative && amounts::belowZero(value, amountRules[i].sign))
            return *amount.negative;
        if (!amounts::withinLimit(value, amountRules[i].bound))
            return amount.beyondBound;
    }
    // A factor above the bound of amounts is refused, however many
    // digits it has or however it is written ("Infinity" too): one
    // that is no number, no whole number or below 1 is 1.
    if (columns[ConversionFactor] >= 0 && judge.amount(cellOf(row, columns[ConversionFactor])) > amounts::kLimit)
        return Refusal::ConversionFactorBeyondBound;
    return std::nullopt;
}

} // namespace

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

    TextJudge judge(plan.m_book->sharedCount);
    // The data service's rule for each amount field, looked up once.
    std::array<db::AmountRule, kAmountFields.size()> amountRules;
    for (size_t i = 0; i < kAmountFields.size(); ++i)
        amountRules[i] = db::amountRule(QStringLiteral("products"), QLatin1String(kAmountFields[i].column)).value();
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
            for (const xlsx::CellText& cell : sheet.cellsOf(row)) {
                const int field = judge.headerField(cell);
                if (field < 0)
                    continue;
                columns[field] = cell.column;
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

        const auto cellOf = [&sheet](const xlsx::Row& row, int column) {
            return column < 0 ? nullptr : sheet.cell(row, column);
        };
        const auto refusalOf = [&](const xlsx::Row& row, const Judgement& name) {
            return refusalOfRow(judge, amountRules, sheet, columns, row, name);
        };

        for (int at = 0; at < sheet.rows.size(); ++at) {
            const xlsx::Row& row = sheet.rows.at(at);
            if (row.index < dataStart || row.isEmpty())
                continue;
            const Judgement name = judge.judge(cellOf(row, columns[Name]));
            if (name.verdict == Verdict::Empty || drawsNothing(name.verdict)
                || name.trimmed == QStringLiteral("الاسم")) {
                if (judge.rowHasText(sheet, row))
                    ++plan.incomplete;
                continue;
            }
            if (const std::optional<Refusal> refusal = refusalOf(row, name)) {
                ++plan.refusedByKind[size_t(*refusal)];
                ++plan.refusedCount;
                if (plan.refused.size() < kRefusedRowsNamed) {
                    plan.refused.append({sheet.name, row.index,
                                         names::shortened(name.trimmed.left(kNameShown + 1).toString(), kNameShown),
                                         *refusal});
                }
                continue;
            }
            // Match by name, then by barcode (into an empty shop, nothing).
            int match = byName.isEmpty() ? -1 : byName.value(name.trimmed.toString().toLower(), -1);
            if (match < 0 && !byBarcode.isEmpty() && columns[Barcode] >= 0) {
                const QStringView barcodeText = judge.trimmed(cellOf(row, columns[Barcode]));
                if (!barcodeText.isEmpty())
                    match = byBarcode.value(barcodes::canonical(barcodeText.toString()).toLower(), -1);
            }
            plan.rows.append(ImportRow{s, at, match});
        }
    }
    plan.textsJudged = judge.judged();
    plan.m_longAmounts = judge.takeLongAmounts();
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
    auto decimal = [&](Field f) {
        // A long shared text was read when the rows were planned.
        const xlsx::CellText* cell = has(f) ? sheet.cell(row, columns[f]) : nullptr;
        if (const auto known = cell ? m_longAmounts.constFind(cell->shared) : m_longAmounts.cend();
            known != m_longAmounts.cend())
            return *known;
        return decimalOf(text(f));
    };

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
        // Within the bound (a factor beyond it was refused when the rows
        // were planned): a whole number of 1 or more is taken, any other
        // value is 1.
        const double factor = has(ConversionFactor) ? decimal(ConversionFactor) : 1.0;
        p.conversionFactor =
            factor >= 1 && factor <= amounts::kLimit && std::floor(factor) == factor ? qint64(factor) : 1;
    }
    if (!matched || has(Barcode))
        p.barcode = barcode;
    // A stored factor below 1 is never written back.
    if (p.conversionFactor < 1)
        p.conversionFactor = 1;
    return p;
}

} // namespace mervato::inventory_sheet
