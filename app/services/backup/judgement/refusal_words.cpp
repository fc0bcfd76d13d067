/*
 * Turns a table, a column, a row and a stored value into the Arabic words a refusal is built from.
 * A caller joins these pieces into one detail text, and unsound closes it into a refusal of the
 * Unsound kind. Apart from the label table, which is built once, nothing is kept between calls.
 */
#include "services/backup/judgement/refusal_words.h"

#include "data/database/amount_rules.h"
#include "data/database/table_info.h"
#include "data/database/value_kinds.h"

#include <QHash>
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

namespace mervato::restore {

QString columnLabel(const QString& table, const QString& column)
{
    // An amount's label depends on table and column together, so it is asked for before the list
    // below, which goes by the column name alone and gives one label whatever the table.
    if (const std::optional<db::AmountRule> rule = db::amountRule(table, column))
        return rule->label;
    static const QHash<QString, QString> labels{
        {QStringLiteral("id"), QStringLiteral("رقم الصف")},
        {QStringLiteral("supplier_id"), QStringLiteral("رقم المورد")},
        {QStringLiteral("customer_id"), QStringLiteral("رقم العميل")},
        {QStringLiteral("person_id"), QStringLiteral("رقم العميل أو المورد")},
        {QStringLiteral("product_id"), QStringLiteral("رقم المنتج")},
        {QStringLiteral("sale_id"), QStringLiteral("رقم الفاتورة")},
        {QStringLiteral("purchase_id"), QStringLiteral("رقم فاتورة الشراء")},
        {QStringLiteral("reference_id"), QStringLiteral("رقم المستند")},
        {QStringLiteral("items_count"), QStringLiteral("عدد البنود")},
        {QStringLiteral("validity_days"), QStringLiteral("مدة الصلاحية")},
        {QStringLiteral("serial_number"), QStringLiteral("الرقم التسلسلي")},
        {QStringLiteral("conversion_factor"), QStringLiteral("معامل التحويل")},
        {QStringLiteral("date"), QStringLiteral("التاريخ")},
        {QStringLiteral("updated_at"), QStringLiteral("تاريخ التعديل")},
        {QStringLiteral("expiry_date"), QStringLiteral("تاريخ الانتهاء")},
        {QStringLiteral("name"), QStringLiteral("الاسم")},
        {QStringLiteral("type"), QStringLiteral("النوع")},
        {QStringLiteral("title"), QStringLiteral("البيان")},
        {QStringLiteral("category"), QStringLiteral("التصنيف")},
        {QStringLiteral("phone"), QStringLiteral("الهاتف")},
        {QStringLiteral("key"), QStringLiteral("المفتاح")},
        {QStringLiteral("value"), QStringLiteral("القيمة")},
        {QStringLiteral("sync_id"), QStringLiteral("معرّف المزامنة")},
    };
    // A column not listed falls back to its SQL name, so a new column still gets a label.
    return labels.value(column, column);
}

QString inTable(const QString& table)
{
    return tables::arabicTitle(table);
}

QString inRow(const QString& table, const QString& rowId)
{
    // Both places are filled in one arg call, so a percent sign inside the title or the row's id
    // is not taken for a place to fill.
    return QStringLiteral("%1، الصف رقم %2").arg(inTable(table), rowId);
}

QString valueText(const SQLite::Column& value)
{
    switch (value.getType()) {
    case SQLITE_NULL: return QStringLiteral("بلا قيمة");
    case SQLITE_INTEGER: return QString::number(value.getInt64());
    case SQLITE_FLOAT: return dbvalue::realText(value.getDouble());
    case SQLITE_BLOB: return QStringLiteral("بيانات ثنائية");
    // Text is cut to its first 40 UTF-16 units before it is quoted: a text of 100 shows 40, with
    // no mark of the cut.
    default: return QStringLiteral("«%1»").arg(QString::fromUtf8(value.getText()).left(40));
    }
}

// The full stop is added here, so detail must come without one.
Refusal unsound(const QString& detail)
{
    return Refusal{Refusal::Kind::Unsound, detail + QLatin1Char('.')};
}

} // namespace mervato::restore
