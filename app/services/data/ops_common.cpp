#include "services/data/ops_common.h"

#include "core/utils/log_categories.h"
#include "data/database/database_error.h"

#include "data/database/value_kinds.h"

#include <QUuid>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

namespace mervato::dataops {

FastQuery::FastQuery(SQLite::Database& db, const char* sql)
    : m_db(db.getHandle())
{
    // Held for the life of the query: the connection's mutex is recursive,
    // so each value read below re-enters it at almost no cost instead of
    // locking and unlocking it once per value.
    sqlite3_mutex_enter(sqlite3_db_mutex(m_db));
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr);
    if (rc != SQLITE_OK) {
        const SQLite::Exception error(m_db, rc);
        sqlite3_finalize(m_statement);
        sqlite3_mutex_leave(sqlite3_db_mutex(m_db));
        throw error;
    }
}

FastQuery::~FastQuery()
{
    sqlite3_finalize(m_statement);
    sqlite3_mutex_leave(sqlite3_db_mutex(m_db));
}

void FastQuery::bind(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_statement, index, value);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(m_db, rc);
}

void FastQuery::bind(int index, const QByteArray& utf8)
{
    const int rc = sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(m_db, rc);
}

void FastQuery::bindPointer(int index, void* pointer, const char* type)
{
    const int rc = sqlite3_bind_pointer(m_statement, index, pointer, type, nullptr);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(m_db, rc);
}

void FastQuery::bindValueOf(int index, const FastQuery& from, int column)
{
    const int rc = sqlite3_bind_value(m_statement, index, sqlite3_column_value(from.m_statement, column));
    if (rc != SQLITE_OK)
        throw SQLite::Exception(m_db, rc);
}

void FastQuery::reset()
{
    sqlite3_reset(m_statement);
}

bool FastQuery::step()
{
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw SQLite::Exception(m_db, rc);
}

bool FastQuery::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 FastQuery::integer(int column) const
{
    if (sqlite3_column_type(m_statement, column) == SQLITE_FLOAT)
        return static_cast<qint64>(sqlite3_column_double(m_statement, column));
    return sqlite3_column_int64(m_statement, column);
}

double FastQuery::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString FastQuery::text(int column) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(data, sqlite3_column_bytes(m_statement, column));
}

QByteArrayView FastQuery::bytes(int column) const
{
    if (isNull(column))
        return {};
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(data ? data : "", sqlite3_column_bytes(m_statement, column));
}

sqlite3_value* FastQuery::value(int column) const
{
    return sqlite3_column_value(m_statement, column);
}

std::optional<qint64> FastQuery::optInteger(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return integer(column);
}

std::optional<double> FastQuery::optReal(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return real(column);
}

std::optional<QString> FastQuery::optText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

QString FastQuery::sharedText(int column, TextPool& pool) const
{
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return pool.get(data, sqlite3_column_bytes(m_statement, column));
}

std::optional<QString> FastQuery::optSharedText(int column, TextPool& pool) const
{
    if (isNull(column))
        return std::nullopt;
    return sharedText(column, pool);
}

QString TextPool::get(const char* data, qsizetype size)
{
    const std::string_view key(data ? data : "", size_t(size));
    if (!m_lastKey.data() || key != m_lastKey) {
        auto it = m_texts.find(key);
        if (it == m_texts.end())
            it = m_texts.emplace(std::string(key), QString::fromUtf8(key.data(), qsizetype(key.size()))).first;
        // The map's nodes stay put, so the view of its key stays valid.
        m_lastKey = it->first;
        m_lastText = it->second;
    }
    return m_lastText;
}

std::optional<QDateTime> FastQuery::optDateTime(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return dbvalue::fromEpochSeconds(integer(column));
}

void ensureQueryIndexes(SQLite::Database& db)
{
    // Covering indexes: each read below finds all it needs in the index,
    // next to each other, instead of one table page per row.
    //  - statistics: every line's figures in sale order;
    db.exec("CREATE INDEX IF NOT EXISTS idx_sale_items_sale_figures "
            "ON sale_items (sale_id, price, cost_price, quantity, returned_quantity)");
    //  - statistics: the sales that count, in id order, with their figures;
    db.exec("CREATE INDEX IF NOT EXISTS idx_sales_counted_figures "
            "ON sales (is_deleted, is_return, is_quotation, id, total, discount)");
    //  - balance rebuilds and a customer's statistics: a person's invoices and
    //    vault entries;
    db.exec("CREATE INDEX IF NOT EXISTS idx_sales_customer_figures ON sales "
            "(customer_id, is_deleted, is_quotation, is_return, total, amount_paid, discount, invoice_number, date)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_purchases_supplier_balance "
            "ON purchases (supplier_id, is_deleted, is_return, total, amount_paid, invoice_number, date)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_vault_transactions_person_balance "
            "ON vault_transactions (person_id, is_deleted, type, amount, title, notes)");
    //  - the reports: the money movements of a period with the columns they
    //    sum;
    db.exec("CREATE INDEX IF NOT EXISTS idx_vault_transactions_period "
            "ON vault_transactions (is_deleted, date, type, amount)");
    //  - the cash vault's ledger: its log newest first a page at a time, and
    //    its figures summed per kind over a span of dates;
    db.exec("CREATE INDEX IF NOT EXISTS idx_vault_transactions_ledger "
            "ON vault_transactions (date, id, type, amount, is_deleted)");
    //  - a product's movements.
    db.exec("CREATE INDEX IF NOT EXISTS idx_item_movements_product ON item_movements (product_id)");
    //  - the next serial number of a series (every new sale or quotation).
    db.exec("CREATE INDEX IF NOT EXISTS idx_sales_serial ON sales (is_quotation, serial_number)");
    //  - a sale line's product, found by its name (returns, cancellations,
    //    invoice edits): one lookup instead of a pass over every product.
    db.exec("CREATE INDEX IF NOT EXISTS idx_products_name ON products (name, is_deleted)");
}

QString newSyncId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString syncIdOrNew(const std::optional<QString>& syncId)
{
    return (syncId && !syncId->isEmpty()) ? *syncId : newSyncId();
}

void logOperationError(const char* operation, std::exception_ptr error)
{
    qCDebug(lcData).noquote() << QStringLiteral("%1 error: %2").arg(QLatin1String(operation), failureText(error));
}

QString failureText(std::exception_ptr error)
{
    return errorText(error);
}

std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace mervato::dataops
