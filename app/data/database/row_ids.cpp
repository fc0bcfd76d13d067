/*
 * Sets one temporary trigger on each table with an id counter, so that SQLite itself rejects an
 * insert above the limit, whichever code runs it on that connection.
 */
#include "data/database/row_ids.h"

#include "data/database/table_info.h"

#include <SQLiteCpp/Database.h>

namespace mervato::db {

QString idsExhaustedText(const QString& table)
{
    return QStringLiteral("لا يتسع %1 لصف جديد: بلغت أرقام صفوفه الحد الأعلى %2، ولم يُحفظ شيء.")
        .arg(tables::arabicTitle(table), QString::number(kHighestId));
}

// The trigger runs AFTER INSERT, because a BEFORE trigger cannot yet see an id that SQLite
// assigns. Exactly 2^52 still passes.
void guardRowIds(SQLite::Database& db)
{
    for (const TableInfo* table : tables::all()) {
        if (!table->hasAutoIncrementKey())
            continue;
        const QString name = table->actualTableName();
        // The text is the program's own (no quote in it), the bound a number.
        db.exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS \"guard_ids_%1\" AFTER INSERT ON \"%1\" "
                               "WHEN NEW.id > %2 BEGIN SELECT RAISE(ABORT, '%3'); END")
                    .arg(name, QString::number(kHighestId), idsExhaustedText(name))
                    .toStdString());
    }
}

} // namespace mervato::db
