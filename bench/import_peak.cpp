// The spreadsheet import through the inventory's controller, from the file
// to the list loaded again: its time and the memory it takes at its peak,
// every file imported into an empty shop in a process of its own.
//   build/bench/import_peak          # every file, one line each
//   build/bench/import_peak 1        # the file of that line only
// The peak is what the process's resident memory rose to (VmHWM) above what
// it held just before the import, once what making the file took is gone:
// "written" until the rows are written (taken when the import itself gives
// its freed memory back, on the thread it runs on: the import's own),
// "peak" up to the list loaded again (the list of the shop it made comes on
// top). The process's own peak during the import is printed beside them.
#include "../tests/support/hostile_workbooks.h"
#include "core/registry/service_registry.h"
#include "data/database/app_database.h"
#include "platform/free_memory.h"
#include "platform/key_value_store.h"
#include "presentation/inventory/inventory_controller.h"
#include "process_figures.h"
#include "services/database/database_service.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mervato;
using benchdata::resetPeak;
using benchdata::statusMiB;

namespace {

struct Case {
    const char* name;
    std::function<QByteArray()> make;
};

const std::vector<Case>& cases()
{
    using namespace hostile_workbooks;
    static const std::vector<Case> all{
        {"1998000 rows showing one 32767-character text", [] { return oneSharedTextInEveryRow(2, 999000, 32767); }},
        {"1998000 rows, two 32767-character texts in turn",
         [] {
             return sharedTextsInTurn(2, 999000, {QByteArray(32767, 'x'), QByteArray(32767, 'y')});
         }},
        {"1000000 short names", [] { return shortNames(1000000); }},
        {"1998000 short names, inline, in four sheets", [] { return inlineNames(4, 499500); }},
        {"100000 short names", [] { return shortNames(100000); }},
        {"180000 rows of 11 number cells", [] { return manySmallCells(180000, 11); }},
        {"4 sheets of 262 inline texts of 32000 characters", [] { return longInlineTexts(4, 262, 32000); }},
    };
    return all;
}

int importOne(int argc, char** argv, int index)
{
    const Case& c = cases().at(size_t(index));
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("import.xlsx"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(c.make()) < 0)
            return 1;
    }
    const qint64 fileSize = QFileInfo(file).size();
    QApplication app(argc, argv);
    // A line per refused or failed row would time the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("mervato.inventory.debug=false"));
    KeyValueStore store;
    store.open(dir.path());
    auto& registry = ServiceRegistry::instance();
    auto* db = registry.put(std::make_unique<DatabaseService>(QDir(dir.path()).filePath(QStringLiteral("shop.db"))));
    db->ready().waitForFinished();
    ImportSummary summary;
    double before = 0;
    double written = -1;
    double seconds = 0;
    {
        InventoryController inventory;
        inventory.setStore(&store);
        QCoro::waitFor(inventory.fetchProductsTask());
        // The file was made and written before: what making it took goes
        // back to the system and out of the peak, so that only the import
        // is counted.
        platform::releaseFreeMemory();
        resetPeak();
        before = statusMiB("VmRSS:");
        // The import gives its freed memory back once the rows are written,
        // before the list is read again: the peak until then is the
        // import's own, what follows is the list of the shop it made. The
        // data worker gives memory back too, on its own thread, whenever it
        // has been idle a while (while a big workbook is still being read,
        // say): that release is the allocator's own and records nothing.
        QThread* importThread = QThread::currentThread();
        platform::setFreeMemoryRelease([&written, importThread] {
            if (QThread::currentThread() != importThread) {
                malloc_trim(0);
                return;
            }
            written = statusMiB("VmHWM:");
            platform::setFreeMemoryRelease({});
            platform::releaseFreeMemory();
        });
        const auto started = std::chrono::steady_clock::now();
        summary = QCoro::waitFor(inventory.importFile(file));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    const double peak = statusMiB("VmHWM:");
    // Without the import's own release there is no "written" figure.
    platform::setFreeMemoryRelease({});
    if (written < 0)
        std::fprintf(stderr, "%s: the import gave no memory back on its own thread\n", c.name);
    std::printf("%-50s %8.1fK %9.2f %10.1f %10.1f %10.1f  added %d, refused %d, skipped %d%s%s\n", c.name,
                fileSize / 1024.0, seconds, written - before, peak - before, peak, summary.added, summary.refused,
                summary.skipped, summary.error.isEmpty() ? "" : ", error: ", summary.error.toUtf8().constData());
    std::fflush(stdout);
    registry.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1)
        return importOne(argc, argv, std::atoi(argv[1]));
    std::printf("%-50s %9s %9s %10s %10s %10s  %s\n", "file", "size", "time (s)", "written", "peak (MiB)", "process",
                "outcome");
    std::fflush(stdout);
    for (size_t i = 0; i < cases().size(); ++i) {
        const pid_t child = fork();
        if (child == 0) {
            const std::string index = std::to_string(i);
            execl("/proc/self/exe", argv[0], index.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::printf("%-50s ended abnormally (%d)\n", cases().at(i).name, status);
    }
    return 0;
}
