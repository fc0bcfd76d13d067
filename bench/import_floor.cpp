// The spreadsheet import of N new products beside its floor: the sqlite3
// program inserting the same rows (the products, their opening movements and
// the category the import made, read back from the shop the import wrote) in
// one transaction into the same empty shop. Goal: the import within 3 times
// the floor, its memory at most 250 MiB at a million rows.
//   build/bench/import_floor            # 200,000 rows
//   build/bench/import_floor 1000000    # a million
// The import is timed from the file to the rows written and the list read
// again (InventoryController::importFile), as a person waits for it, and to
// the moment its rows were written (reading the file, planning, writing); the
// floor from the start of the sqlite3 program to its end. The memory is what
// the process's peak (VmHWM) rose to above what it held just before the
// import, once what making the file took had gone back to the system, and
// the process's own peak beside it. The load of the machine is printed
// before and after.
#include "../tests/support/hostile_workbooks.h"
#include "core/registry/service_registry.h"
#include "platform/free_memory.h"
#include "platform/key_value_store.h"
#include "presentation/inventory/inventory_controller.h"
#include "process_figures.h"
#include "services/database/database_service.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <SQLiteCpp/Database.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

using namespace mervato;
using benchdata::loadAverage;
using benchdata::resetPeak;
using benchdata::statusMiB;

namespace {

qint64 highestId(const QString& file, const char* table)
{
    SQLite::Database db(file.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet(std::string("SELECT ifnull(max(id), 0) FROM ") + table).getInt64();
}

// The rows the import wrote, as the sqlite3 program's INSERT statements in
// one transaction: those past what the empty shop held.
bool writeFloorScript(const QString& shop, const QString& empty, const QString& script)
{
    QString commands = QStringLiteral(".output %1\n.print BEGIN;\n").arg(script);
    for (const char* table : {"products", "item_movements", "categories"}) {
        commands += QStringLiteral(".mode insert %1\nSELECT * FROM %1 WHERE id > %2 ORDER BY id;\n")
                        .arg(QLatin1String(table))
                        .arg(highestId(empty, table));
    }
    commands += QStringLiteral(".print COMMIT;\n");
    QProcess dump;
    dump.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), shop});
    if (!dump.waitForStarted())
        return false;
    dump.write(commands.toUtf8());
    dump.closeWriteChannel();
    return dump.waitForFinished(-1) && dump.exitStatus() == QProcess::NormalExit && dump.exitCode() == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    if (rows <= 0) {
        std::fprintf(stderr, "usage: import_floor [rows]\n");
        return 2;
    }
    const QString loadBefore = loadAverage();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("import.xlsx"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(hostile_workbooks::shortNames(rows)) < 0)
            return 1;
    }
    QApplication app(argc, argv);
    // A line per row would time the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("mervato.inventory.debug=false\nmervato.data.debug=false"));
    KeyValueStore store;
    store.open(dir.path());
    const QString shop = QDir(dir.path()).filePath(QStringLiteral("shop.db"));
    const QString empty = QDir(dir.path()).filePath(QStringLiteral("empty.db"));
    auto& registry = ServiceRegistry::instance();
    auto* db = registry.put(std::make_unique<DatabaseService>(shop));
    db->ready().waitForFinished();
    ImportSummary summary;
    double before = 0;
    double importSeconds = 0;
    double writtenSeconds = -1;
    {
        InventoryController inventory;
        inventory.setStore(&store);
        QCoro::waitFor(inventory.fetchProductsTask());
        // Nothing writes to the shop now: its file is the empty shop the
        // floor inserts into.
        if (!QFile::copy(shop, empty))
            return 1;
        platform::releaseFreeMemory();
        resetPeak();
        before = statusMiB("VmRSS:");
        const auto started = std::chrono::steady_clock::now();
        // The import gives its freed memory back on its own thread once the
        // rows are written, before the list is read again: the moment the
        // rows are in the file.
        QThread* importThread = QThread::currentThread();
        platform::setFreeMemoryRelease([&writtenSeconds, started, importThread] {
            if (QThread::currentThread() == importThread && writtenSeconds < 0)
                writtenSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            malloc_trim(0);
        });
        summary = QCoro::waitFor(inventory.importFile(file));
        importSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    const double peak = statusMiB("VmHWM:");
    platform::setFreeMemoryRelease({});
    registry.reset();
    if (summary.added != rows || !summary.error.isEmpty()) {
        std::fprintf(stderr, "the import added %d of %d rows%s%s\n", summary.added, rows,
                     summary.error.isEmpty() ? "" : ": ", qPrintable(summary.error));
        return 1;
    }

    const QString script = QDir(dir.path()).filePath(QStringLiteral("floor.sql"));
    if (!writeFloorScript(shop, empty, script)) {
        std::fprintf(stderr, "the rows could not be read back with the sqlite3 program\n");
        return 1;
    }
    QProcess floor;
    floor.setStandardInputFile(script);
    QElapsedTimer timer;
    timer.start();
    floor.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), empty});
    if (!floor.waitForFinished(-1) || floor.exitCode() != 0) {
        std::fprintf(stderr, "the floor failed: %s\n", floor.readAllStandardError().constData());
        return 1;
    }
    const double floorSeconds = double(timer.nsecsElapsed()) / 1e9;
    const qint64 floorRows = highestId(empty, "products");

    const double ratio = importSeconds / floorSeconds;
    const double memory = peak - before;
    std::printf("rows                       %d new products (the floor wrote %lld)\n", rows, floorRows);
    std::printf("import                     %8.2f s (the rows written at %.2f s, then the list read again)\n",
                importSeconds, writtenSeconds);
    std::printf("floor (sqlite3, one tx)    %8.2f s\n", floorSeconds);
    std::printf("ratio                      %8.2fx   goal <= 3x: %s\n", ratio, ratio <= 3 ? "met" : "not met");
    std::printf("memory above the start     %8.1f MiB (process peak %.1f MiB)   goal <= 250 MiB at 1,000,000 rows%s\n",
                memory, peak, rows >= 1000000 ? (memory <= 250 ? ": met" : ": not met") : "");
    std::printf("load (1, 5, 15 min)        before %s, after %s\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    return 0;
}
