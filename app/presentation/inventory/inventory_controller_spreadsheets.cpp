#include "core/utils/private_temp_folder.h"
#include "inventory_controller.h"

#include "category_controller.h"
#include "core/design_system/notices.h"
#include "core/utils/log_categories.h"
#include "core/utils/taken_result.h"
#include "data/database/database_error.h"
#include "platform/free_memory.h"
#include "platform/platform.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "services/database/database_service.h"
#include "services/documents/save_copy.h"
#include "services/spreadsheets/inventory_spreadsheet.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace mervato {

// ---- spreadsheets ---------------------------------------------------------------------------------

void InventoryController::exportToExcel()
{
    runAction(exportToExcelTask(), lcInventory, QStringLiteral("exportToExcel"));
}

QString InventoryController::exportFileName(const QDateTime& when)
{
    return QStringLiteral("inventory_export_%1.xlsx").arg(when.toMSecsSinceEpoch());
}

QCoro::Task<QString> InventoryController::exportToExcelTask()
{
    QPointer<InventoryController> self(this);
    adjustLoading(+1);
    QString error;
    QString path;
    const QList<ProductModel> products = m_products ? m_products->toList() : QList<ProductModel>{};
    const QString folder = privateTempFolder(&error);
    if (!folder.isEmpty()) {
        // Named by the millisecond: a second export never takes the first one's name.
        path = QDir(folder).filePath(exportFileName(QDateTime::currentDateTime()));
        if (!xlsx::write(path, inventory_sheet::kSheetName, inventory_sheet::exportRows(products), true, &error))
            path.clear();
    }
    if (!path.isEmpty()) {
        // The folder dialog opens after the menu's handler has returned; the
        // notice names the copy and its folder.
        const SavedCopies saved = co_await saveCopies({path}, QStringLiteral("تصدير بيانات المخزون"));
        error = saved.error;
        path = saved.paths.value(0);
    }
    if (!error.isEmpty()) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error exporting excel: %1").arg(error);
        notices::errorTint(QStringLiteral("فشل تصدير الملف: ") + error);
        path.clear();
    }
    if (self)
        self->adjustLoading(-1);
    co_return path;
}

void InventoryController::importFromExcel()
{
    runAction(importFromExcelTask(), lcInventory, QStringLiteral("importFromExcel"));
}

QCoro::Task<ImportSummary> InventoryController::importFromExcelTask()
{
    QPointer<InventoryController> self(this);
    platform::FileSelector* selector = platform::Platform::fileSelector();
    if (!selector)
        co_return ImportSummary{};
    // Never from inside the instructions dialog's handler: the dialog has
    // closed (and is being destroyed) by the time the file dialog opens.
    QFuture<QString> choice =
        platform::openFileLater(*selector, QStringLiteral("استيراد إكسيل"), {QStringLiteral("Excel (*.xlsx *.xls)")});
    const QString path = co_await choice;
    if (!self || path.isEmpty())
        co_return ImportSummary{};
    ImportSummary summary = co_await self->importFile(path);
    co_return summary;
}

namespace {

// A large spreadsheet is refused before it is read into memory.
constexpr qint64 kMaxSpreadsheetBytes = 100LL * 1024 * 1024;

// A file past the limits of the reader (or of memory).
const QString kSpreadsheetTooLarge =
    QStringLiteral("حدث خطأ أثناء قراءة الملف: الملف أكبر مما يمكن استيراده دفعة واحدة، قسّم المنتجات على أكثر من ملف.");

// What reading a spreadsheet off the screen thread gives: the rows to write,
// or why the file was refused.
struct ImportReading {
    std::optional<inventory_sheet::ImportPlan> plan;
    qsizetype sheetCount = 0;
    QString error;
    // The file passed a limit of the reader (its size, its rows or cells,
    // the text it holds), or could not be held in memory.
    bool tooLarge = false;
};

// Reads the whole file (within a size limit), its workbook and the plan of
// its rows against the products loaded before the import. Runs on a worker
// thread; every failure, running out of memory included, comes back as an
// error text.
ImportReading readImport(const QString& path, const ProductCatalogue::List& existing,
                         const InventoryController::WorkbookReader& reader) noexcept
{
    ImportReading out;
    try {
        QByteArray bytes;
        {
            QFile file(path);
            if (file.size() > kMaxSpreadsheetBytes) {
                out.error = QStringLiteral("the file is too large");
                out.tooLarge = true;
                return out;
            }
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        if (bytes.isEmpty()) {
            out.error = QStringLiteral("تعذر قراءة بيانات الملف المختار.");
            return out;
        }
        xlsx::ReadFailure failure = xlsx::ReadFailure::Malformed;
        std::optional<xlsx::Workbook> book =
            reader ? reader(bytes, &out.error) : xlsx::read(bytes, &out.error, {}, &failure);
        bytes = QByteArray();
        if (!book) {
            out.tooLarge = failure == xlsx::ReadFailure::TooLarge;
            return out;
        }
        out.sheetCount = book->sheets.size();
        auto kept = std::make_shared<const xlsx::Workbook>(std::move(*book));
        book.reset();
        out.plan = inventory_sheet::planImport(std::move(kept), existing);
    } catch (const std::bad_alloc&) {
        out.plan.reset();
        out.error = QStringLiteral("not enough memory to read the file");
        out.tooLarge = true;
    } catch (const std::exception& e) {
        out.plan.reset();
        out.error = QString::fromUtf8(e.what());
    } catch (...) {
        out.plan.reset();
        out.error = QStringLiteral("the file could not be read");
    }
    if (out.plan)
        out.error.clear();
    else if (out.error.isEmpty())
        out.error = QStringLiteral("the file could not be read");
    return out;
}

// The lines of the import's summary below what it added and updated: the
// rows it skipped, each kind counted in its own words (rows that lack a
// product's data, each kind of refusal, failed writes), then the first few
// rows refused by their number in the spreadsheet (and their worksheet,
// when the file has several), and how many more.
QString skippedRowsText(const inventory_sheet::ImportPlan& plan, qsizetype sheetCount, qsizetype failed)
{
    using inventory_sheet::Refusal;
    const auto skipped = [](qsizetype count, const QString& cause) {
        return QStringLiteral("\nتم تخطي %1 صف بسبب %2.").arg(count).arg(cause);
    };
    QString text;
    if (plan.incomplete > 0)
        text += skipped(plan.incomplete, QStringLiteral("عدم اكتمال البيانات"));
    int kinds = 0;
    for (int kind = 0; kind < inventory_sheet::kRefusalKinds; ++kind) {
        if (const qsizetype count = plan.refusedByKind.at(kind); count > 0) {
            text += skipped(count, inventory_sheet::refusalCause(Refusal(kind)));
            ++kinds;
        }
    }
    if (failed > 0)
        text += skipped(failed, QStringLiteral("خطأ أثناء الحفظ"));
    constexpr qsizetype kNamed = inventory_sheet::kRefusedRowsNamed;
    for (qsizetype i = 0; i < plan.refused.size() && i < kNamed; ++i) {
        const inventory_sheet::RefusedRow& row = plan.refused.at(i);
        const QString where = sheetCount > 1
            ? QStringLiteral("الصف %1 من ورقة «%2»").arg(row.rowIndex + 1).arg(row.sheet)
            : QStringLiteral("الصف %1").arg(row.rowIndex + 1);
        text += QStringLiteral("\nلم يُستورد %1: %2.").arg(where, inventory_sheet::refusalReason(row.kind));
    }
    if (plan.refusedCount > kNamed) {
        const qsizetype more = plan.refusedCount - kNamed;
        text += kinds == 1 ? QStringLiteral("\nوعدد الصفوف الأخرى التي لم تُستورد للسبب نفسه: %1.").arg(more)
                           : QStringLiteral("\nوعدد الصفوف الأخرى التي لم تُستورد: %1.").arg(more);
    }
    return text;
}

} // namespace

QCoro::Task<ImportSummary> InventoryController::importFile(QString path)
{
    QPointer<InventoryController> self(this);
    ImportSummary summary;
    adjustLoading(+1);
    const auto fileFailed = [](const QString& error, bool tooLarge) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error importing excel: %1").arg(error);
        notices::errorTint(QStringLiteral("خطأ في الاستيراد"),
                           tooLarge ? kSpreadsheetTooLarge
                                    : QStringLiteral("حدث خطأ أثناء قراءة الملف: يرجى التأكد من اختيار ملف Excel "
                                                     "سليم بصيغة xlsx."));
    };

    try {
        // Reading and planning can take a while on a large file: the screen
        // stays responsive meanwhile.
        // Taken out of the future, not copied: a copy left in it would hold
        // the workbook as long as the future lives.
        ImportReading read = co_await takenResult(QtConcurrent::run(&readImport, path, m_products, m_workbookReader));
        if (!read.plan) {
            summary.error = read.error;
            fileFailed(summary.error, read.tooLarge);
            if (self)
                self->adjustLoading(-1);
            co_return summary;
        }
        if (!self)
            co_return summary;

        // The plan holds the workbook until the rows are written; it goes
        // before the list is read again.
        auto plan = std::make_shared<const inventory_sheet::ImportPlan>(std::move(*read.plan));
        read.plan.reset();
        summary.incomplete = int(plan->incomplete);
        summary.refused = int(plan->refusedCount);
        for (const inventory_sheet::RefusedRow& row : plan->refused)
            qCDebug(lcInventory).noquote() << QStringLiteral("Error importing row %1 (%2): %3")
                                                  .arg(row.rowIndex)
                                                  .arg(row.name, inventory_sheet::refusalReason(row.kind));
        if (plan->refusedCount > plan->refused.size())
            qCDebug(lcInventory) << "Error importing" << plan->refusedCount - plan->refused.size() << "more rows";
        const qsizetype count = plan->rows.size();
        QList<dataops::ImportFailure> failures;
        if (count > 0) {
            DatabaseService* db = self->database();
            failures = co_await db->importProducts(count, [plan](qsizetype i) { return plan->product(i); });
        }
        qsizetype matchedFailed = 0;
        for (const dataops::ImportFailure& failure : failures) {
            qCDebug(lcInventory).noquote() << QStringLiteral("Error importing row %1 (%2): %3")
                                                  .arg(plan->rowIndex(failure.index))
                                                  .arg(plan->name(failure.index), failure.text);
            if (plan->rows.at(failure.index).matched())
                ++matchedFailed;
        }
        const qsizetype matched = plan->matchedCount();
        summary.failed = int(failures.size());
        summary.skipped = summary.incomplete + summary.refused + summary.failed;
        summary.updated = int(matched - matchedFailed);
        summary.added = int(count - matched - (failures.size() - matchedFailed));
        const QString skippedText = skippedRowsText(*plan, read.sheetCount, failures.size());
        plan.reset();
        // The workbook was read and dropped on other threads, whose heaps
        // keep its pages: they go back to the system before the list is
        // read again, or the list would come on top of them.
        platform::releaseFreeMemory();
        if (!self)
            co_return summary;

        co_await self->fetchProductsTask();
        if (!self)
            co_return summary;
        // New categories were made with the products.
        if (CategoryController* categories = self->categoryController())
            co_await categories->fetchCategoriesTask();
        refresh::refreshAfter(refresh::Write::ProductsImported);

        if (!self)
            co_return summary;
        if (summary.added > 0 || summary.updated > 0 || summary.skipped > 0) {
            QString message =
                QStringLiteral("تم إضافة %1 منتج جديد، وتحديث %2 منتج موجود.").arg(summary.added).arg(summary.updated);
            message += skippedText;
            emit self->successDialogRequested(message, QStringLiteral("تم الاستيراد بنجاح"));
        } else {
            notices::warningTint(QStringLiteral("لم يتم العثور على أي منتجات صالحة للاستيراد في الملف المختار."));
        }
    } catch (...) {
        // Whatever went wrong, the screen is told and stops waiting.
        summary.error = errorText(std::current_exception());
        fileFailed(summary.error, false);
    }
    if (self)
        self->adjustLoading(-1);
    co_return summary;
}

} // namespace mervato
