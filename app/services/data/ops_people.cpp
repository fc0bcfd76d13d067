#include "services/data/ops_people.h"

#include "core/utils/name_limit.h"
#include "data/database/table_ops.h"
#include "services/data/ops_common.h"
#include "services/data/ops_products.h"
#include "services/data/ops_vault.h"
#include "services/data/write_refused.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_set>

namespace mervato::dataops {

namespace {
QVariant idValue(qint64 id)
{
    return QVariant::fromValue<qlonglong>(id);
}

// A live vault entry of the person being rebuilt.
struct Entry {
    qint64 id = 0;
    QString title;
    double amount = 0.0;
    QString type;
    std::optional<QString> notes;
    bool removed = false;
};

// A live invoice (sale or purchase) of the person being rebuilt.
struct Invoice {
    qint64 id = 0;
    double total = 0.0;
    double amountPaid = 0.0;
    bool isReturn = false;
    std::optional<QString> invoiceNumber;
    qint64 date = 0;
};

QList<Invoice> readInvoices(SQLite::Database& db, const char* sql, qint64 personId)
{
    QList<Invoice> invoices;
    FastQuery query(db, sql);
    query.bind(1, personId);
    while (query.step()) {
        invoices.append(Invoice{
            .id = query.integer(0),
            .total = query.real(1),
            .amountPaid = query.real(2),
            .isReturn = query.boolean(3),
            .invoiceNumber = query.optText(4),
            .date = query.integer(5),
        });
    }
    // In id order, the order they were written.
    std::sort(invoices.begin(), invoices.end(), [](const Invoice& a, const Invoice& b) { return a.id < b.id; });
    return invoices;
}

// Whether entry a should survive before entry b among the payment entries of
// one purchase whose amount paid is `paid`.
bool survivesBefore(const Entry& a, const Entry& b, double paid)
{
    const double da = std::abs(std::abs(a.amount) - paid);
    const double db = std::abs(std::abs(b.amount) - paid);
    if (std::abs(da - db) > 0.001)
        return da < db;
    const bool aNotes = a.notes && !a.notes->trimmed().isEmpty();
    const bool bNotes = b.notes && !b.notes->trimmed().isEmpty();
    if (aNotes != bNotes)
        return aNotes;
    return a.id < b.id;
}

// Keys of the invoices: id in decimal and trimmed invoice number -> indexes.
QHash<QString, QList<qsizetype>> invoicesByKey(const QList<Invoice>& invoices)
{
    QHash<QString, QList<qsizetype>> byKey;
    for (qsizetype i = 0; i < invoices.size(); ++i) {
        byKey[QString::number(invoices[i].id)].append(i);
        if (const std::optional<QString> number = trimmedOrNone(invoices[i].invoiceNumber))
            if (*number != QString::number(invoices[i].id))
                byKey[*number].append(i);
    }
    return byKey;
}

// Removes surplus payment entries of each purchase. Only an entry titled
// exactly as this system titles the purchase, and naming no other purchase of
// the supplier, may be removed: a title shared by two invoices (one's id is
// the other's invoice number) belongs to either, so it is never deleted.
void removeDuplicatePurchasePayments(SQLite::Database& db, const QList<Invoice>& purchases, QList<Entry>& entries)
{
    const QHash<QString, QList<qsizetype>> byKey = invoicesByKey(purchases);
    QHash<qsizetype, QList<qsizetype>> candidates; // purchase index -> entry indexes
    for (qsizetype e = 0; e < entries.size(); ++e) {
        if (entries[e].type != vault::kPurchase)
            continue;
        QSet<qsizetype> named;
        for (const QString& key : purchaseTitleKeys(entries[e].title))
            for (qsizetype p : byKey.value(key))
                named.insert(p);
        if (named.size() != 1)
            continue;
        const qsizetype p = *named.cbegin();
        if (entries[e].title.trimmed() == purchaseTransactionTitle(purchases[p].invoiceNumber, purchases[p].id))
            candidates[p].append(e);
    }
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it) {
        const QList<qsizetype>& matching = it.value();
        if (matching.size() < 2)
            continue;
        const double paid = purchases[it.key()].amountPaid;
        qsizetype keep = matching.first();
        for (qsizetype e : matching)
            if (survivesBefore(entries[e], entries[keep], paid))
                keep = e;
        for (qsizetype e : matching) {
            if (e == keep)
                continue;
            db::execute(db, QStringLiteral("DELETE FROM vault_transactions WHERE id = ?"), {idValue(entries[e].id)});
            entries[e].removed = true;
        }
    }
}
} // namespace

PersonModel personFromRow(const Person& row)
{
    return PersonModel{
        .id = row.id(),
        .name = row.name(),
        .phone = row.phone(),
        .type = row.type(),
        .address = row.address(),
        .openingBalance = row.openingBalance(),
        .balance = row.balance(),
        .syncId = row.syncId(),
    };
}

QList<PersonModel> getPersons(SQLite::Database& db, const std::optional<QString>& type)
{
    const QList<Person> rows = type
        ? db::select<Person>(db, QStringLiteral("is_deleted = 0 AND type = ?"), {*type}, QStringLiteral("name ASC"))
        : db::select<Person>(db, QStringLiteral("is_deleted = 0"), {}, QStringLiteral("name ASC"));
    QList<PersonModel> list;
    list.reserve(rows.size());
    for (const Person& row : rows)
        list.append(personFromRow(row));
    return list;
}

std::optional<PersonModel> getPerson(SQLite::Database& db, qint64 id)
{
    const std::optional<Person> row = db::selectOne<Person>(db, QStringLiteral("id = ?"), {idValue(id)});
    if (!row)
        return std::nullopt;
    return personFromRow(*row);
}

namespace {
// The person's stored name, none for a new person.
std::optional<QString> storedPersonName(SQLite::Database& db, const std::optional<qint64>& id)
{
    if (!id)
        return std::nullopt;
    FastQuery stored(db, "SELECT name FROM persons WHERE id = ?");
    stored.bind(1, *id);
    if (!stored.step())
        return std::nullopt;
    return stored.text(0);
}

} // namespace

QString personNameLabel(const QString& type)
{
    return type == codes::kSupplier ? names::kSupplierLabel : names::kCustomerLabel;
}

QString personNameToStore(const QString& name, const std::optional<QString>& storedName, const QString& label)
{
    if (storedName && *storedName == name)
        return name;
    if (name.isEmpty())
        throw WriteRefused(names::blankRefusal(label));
    // Text that is not well-formed would be stored with "?" in its place.
    if (!names::isValidText(name))
        throw WriteRefused(names::invalidRefusal(label));
    if (names::length(name) > names::kMaxLength)
        throw WriteRefused(names::tooLongRefusal(label));
    return name;
}

qint64 upsertPerson(SQLite::Database& db, const PersonModel& person)
{
    const QString name = personNameToStore(person.name, storedPersonName(db, person.id), personNameLabel(person.type));
    PersonsCompanion row{
        .name = name,
        .phone = person.phone,
        .type = person.type,
        .address = person.address,
        .openingBalance = person.openingBalance,
        .balance = person.balance,
        .syncId = syncIdOrNew(person.syncId),
        .updatedAt = nowLocalSeconds(),
    };
    if (person.id)
        row.id = *person.id;
    const qint64 written = db::insertOrUpdate(db, row);
    return person.id ? *person.id : written;
}

void updatePerson(SQLite::Database& db, const PersonModel& person)
{
    if (!person.id)
        return;
    const QString name = personNameToStore(person.name, storedPersonName(db, person.id), personNameLabel(person.type));
    db::execute(db,
                QStringLiteral("UPDATE persons SET name = ?, phone = ?, address = ?, balance = ?, updated_at = ? "
                               "WHERE id = ?"),
                {name, person.phone, dbvalue::toVariant(person.address), person.balance, nowLocalSeconds(),
                 idValue(*person.id)});
}

bool deletePerson(SQLite::Database& db, qint64 id)
{
    return db::execute(db, QStringLiteral("UPDATE persons SET is_deleted = 1, updated_at = ? WHERE id = ?"),
                       {nowLocalSeconds(), idValue(id)})
        > 0;
}

BalanceUnits balanceUnits(double amount)
{
    const double units = std::round(amount * kBalanceUnitsPerCurrency);
    // 2^126: far beyond any sum of bounded amounts, still a whole number of
    // 128 bits.
    constexpr double kHighest = 8.5070591730234616e37;
    if (!std::isfinite(units) || std::fabs(units) > kHighest)
        return 0;
    return BalanceUnits(units);
}

namespace {

using WideUnsigned = unsigned __int128;

int bitLength(WideUnsigned value)
{
    int bits = 0;
    for (; value != 0; value >>= 1)
        ++bits;
    return bits;
}

// floor(magnitude * 2^shift / 10^6), and whether anything was cut off.
WideUnsigned scaledQuotient(WideUnsigned magnitude, int shift, bool& inexact)
{
    constexpr WideUnsigned kMillion = 1000000;
    WideUnsigned scaled = magnitude;
    inexact = false;
    if (shift >= 0) {
        scaled <<= shift;
    } else {
        inexact = (magnitude & ((WideUnsigned(1) << -shift) - 1)) != 0;
        scaled >>= -shift;
    }
    inexact = inexact || scaled % kMillion != 0;
    return scaled / kMillion;
}

// The figures a stored balance may stand for: no sum in units lies further
// from it than this many of its steps either side.
constexpr double kStepsAround = 2.0;

} // namespace

double balanceFromUnits(BalanceUnits units)
{
    // Below 2^53 the units are a double exactly: the division rounds once.
    constexpr BalanceUnits kExact = BalanceUnits(1) << 53;
    if (units > -kExact && units < kExact)
        return double(units) / kBalanceUnitsPerCurrency;
    // Beyond, a double of the units would round once before the division
    // rounds again: the nearest double (ties to even) is taken from the
    // whole numbers. A quotient of 55 bits keeps the 53 of the result, the
    // bit that says half and one below it; what is cut off below only
    // breaks a tie.
    const bool negative = units < 0;
    const WideUnsigned magnitude = negative ? WideUnsigned(-units) : WideUnsigned(units);
    int shift = 75 - bitLength(magnitude);
    bool inexact = false;
    WideUnsigned quotient = scaledQuotient(magnitude, shift, inexact);
    constexpr WideUnsigned kLow = WideUnsigned(1) << 54;
    while (quotient >= kLow << 1)
        quotient = scaledQuotient(magnitude, --shift, inexact);
    while (quotient < kLow)
        quotient = scaledQuotient(magnitude, ++shift, inexact);
    WideUnsigned mantissa = quotient >> 2;
    const unsigned rest = unsigned(quotient & 3);
    if (rest == 3 || (rest == 2 && (inexact || (mantissa & 1) != 0)))
        ++mantissa;
    const double value = std::ldexp(double(quint64(mantissa)), 2 - shift);
    return negative ? -value : value;
}

std::optional<double> shiftedBalance(double stored, BalanceUnits change)
{
    if (!std::isfinite(stored))
        return std::nullopt;
    const double magnitude = std::fabs(stored);
    const double step = std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
    const double reach = std::ceil(step * kBalanceUnitsPerCurrency * kStepsAround) + 2;
    // balanceUnits gives 0 for what it cannot hold.
    const BalanceUnits guess = balanceUnits(stored);
    if (!std::isfinite(reach) || (guess == 0 && magnitude * kBalanceUnitsPerCurrency >= 1) || reach > 0x1p100)
        return std::nullopt;
    const BalanceUnits width = BalanceUnits(reach);
    const BalanceUnits below = guess - width;
    const BalanceUnits above = guess + width;
    if (!(balanceFromUnits(below) < stored) || !(balanceFromUnits(above) > stored))
        return std::nullopt;
    // The first and the last sum stored as `stored` (balanceFromUnits never
    // decreases as the units grow).
    BalanceUnits low = below;
    BalanceUnits high = above;
    while (high - low > 1) {
        const BalanceUnits middle = low + (high - low) / 2;
        (balanceFromUnits(middle) < stored ? low : high) = middle;
    }
    const BalanceUnits first = high;
    if (balanceFromUnits(first) != stored)
        return std::nullopt; // not a figure a rebuild stores
    low = first;
    high = above;
    while (high - low > 1) {
        const BalanceUnits middle = low + (high - low) / 2;
        (balanceFromUnits(middle) <= stored ? low : high) = middle;
    }
    const BalanceUnits last = low;
    const double fromFirst = balanceFromUnits(first + change);
    if (balanceFromUnits(last + change) != fromFirst)
        return std::nullopt;
    return fromFirst;
}

bool shiftStoredBalance(SQLite::Database& db, qint64 personId, const QString& type, BalanceUnits change)
{
    FastQuery query(db, "SELECT balance, type FROM persons WHERE id = ?");
    query.bind(1, personId);
    if (!query.step() || query.text(1) != type)
        return false;
    const double stored = query.real(0);
    const std::optional<double> balance = shiftedBalance(stored, change);
    if (!balance)
        return false;
    if (*balance != stored)
        db::execute(db, QStringLiteral("UPDATE persons SET balance = ? WHERE id = ?"), {*balance, idValue(personId)});
    return true;
}

double recalculatePersonBalance(SQLite::Database& db, qint64 personId)
{
    // 1. The person, deleted or not.
    std::optional<double> opening;
    std::optional<double> stored;
    QString type;
    {
        FastQuery query(db, "SELECT opening_balance, type, balance FROM persons WHERE id = ?");
        query.bind(1, personId);
        if (query.step()) {
            opening = query.real(0);
            type = query.text(1);
            stored = query.real(2);
        }
    }
    if (!opening)
        return 0.0;
    const bool isCustomer = type == codes::kCustomer;

    // 2. The person's live vault entries.
    QList<Entry> entries;
    {
        TextPool types;
        FastQuery query(db,
                        "SELECT id, title, amount, type, notes FROM vault_transactions "
                        "WHERE person_id = ? AND is_deleted = 0");
        query.bind(1, personId);
        while (query.step()) {
            entries.append(Entry{
                .id = query.integer(0),
                .title = query.text(1),
                .amount = query.real(2),
                .type = query.sharedText(3, types),
                .notes = query.optText(4),
            });
        }
    }

    // 3-4. Invoices and the opening balance plus their totals.
    const QList<Invoice> invoices = isCustomer
        ? readInvoices(db,
                       "SELECT id, total, amount_paid, is_return, invoice_number, date FROM sales "
                       "WHERE customer_id = ? AND is_deleted = 0 AND is_quotation = 0",
                       personId)
        : readInvoices(db,
                       "SELECT id, total, amount_paid, is_return, invoice_number, date FROM purchases "
                       "WHERE supplier_id = ? AND is_deleted = 0",
                       personId);
    if (!isCustomer)
        removeDuplicatePurchasePayments(db, invoices, entries);

    // Summed in whole units (see balanceUnits): the same whatever the order,
    // so a balance moved sale by sale stays equal to this rebuild.
    BalanceUnits units = balanceUnits(*opening);
    for (const Invoice& invoice : invoices)
        if (!invoice.isReturn)
            units += balanceUnits(invoice.total);

    // 5. The entries, by person type and entry type.
    for (const Entry& entry : std::as_const(entries)) {
        if (entry.removed)
            continue;
        const BalanceUnits amount = balanceUnits(entry.amount);
        if (isCustomer)
            units += entry.type == vault::kDebtIncrease ? amount : -amount;
        else
            units += entry.type == vault::kDebtDecrease ? -amount : amount;
    }

    // 6. The payment entry each paid invoice lacks.
    const QString paymentType = isCustomer ? vault::kSale : vault::kPurchase;
    // Every key that a payment entry's title names, as views into the
    // trimmed titles kept alive here.
    QList<QString> titles;
    titles.reserve(entries.size());
    // Hashed by the standard library: Qt's seeded string hash costs several
    // times more per key.
    std::unordered_set<std::u16string_view> paidKeys;
    paidKeys.reserve(size_t(entries.size()) * 2);
    const auto view = [](QStringView key) { return std::u16string_view(key.utf16(), size_t(key.size())); };
    const auto addKey = [&paidKeys, &view](QStringView key) { paidKeys.insert(view(key)); };
    for (const Entry& entry : std::as_const(entries)) {
        if (entry.removed || entry.type != paymentType)
            continue;
        titles.append(entry.title.trimmed());
        if (isCustomer)
            forEachSaleTitleKey(titles.last(), addKey);
        else
            forEachPurchaseTitleKey(titles.last(), addKey);
    }
    for (const Invoice& invoice : invoices) {
        if (invoice.isReturn || !(invoice.amountPaid > 0.0))
            continue;
        const QString idKey = QString::number(invoice.id);
        const std::optional<QString> number = trimmedOrNone(invoice.invoiceNumber);
        if (paidKeys.contains(view(idKey)) || (number && paidKeys.contains(view(*number))))
            continue;
        VaultTransactionModel payment;
        payment.title = isCustomer ? saleTransactionTitle(invoice.invoiceNumber, invoice.id)
                                   : purchaseTransactionTitle(invoice.invoiceNumber, invoice.id);
        payment.amount = isCustomer ? invoice.amountPaid : -invoice.amountPaid;
        payment.date = dbvalue::fromEpochSeconds(invoice.date);
        payment.type = paymentType;
        payment.personId = personId;
        addTransaction(db, payment);
        units -= balanceUnits(invoice.amountPaid);
    }
    const double balance = balanceFromUnits(units);

    // 7. Only the balance; updated_at stays. A balance that is already stored
    // as it is needs no write.
    if (!stored || *stored != balance)
        db::execute(db, QStringLiteral("UPDATE persons SET balance = ? WHERE id = ?"), {balance, idValue(personId)});
    return balance;
}

} // namespace mervato::dataops
