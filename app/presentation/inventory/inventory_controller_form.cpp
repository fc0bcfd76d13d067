/*
 * Turns what is typed in the two product sheets into a product and writes it, and deletes
 * products. Both saves take the same path: required fields, then the shared field checks, then a
 * search for another owner of the barcode, then a product built from the stored one or from
 * nothing, then the write. They differ in how they treat an empty field: the add sheet keeps the
 * stored value when it increases a product, the edit sheet clears it or puts a default. The saves
 * read the loaded list and the picked image path, and the busy count keeps a second save out while
 * one is running.
 */
#include "core/utils/plain_decimal.h"
#include "inventory_controller.h"

#include "core/design_system/app_snackbar.h"
#include "core/design_system/notices.h"
#include "core/utils/formatters.h"
#include "core/utils/log_categories.h"
#include "core/utils/name_limit.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "services/database/database_service.h"

#include <cmath>

namespace mervato {

namespace {

// Blank text becomes no value, so an optional field never stores an empty string or stray blanks
// around its text.
std::optional<QString> textOrNone(const QString& text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The conversion factor as read: empty gives 1; a whole number of 1 or more
// is taken, another number of 1 or more counts as 1, a number below 1 is
// refused (none).
std::optional<qint64> factorOf(const std::optional<double>& typed)
{
    if (!typed)
        return 1;
    // For example 0.5 gives none, 2.5 gives 1 and 12 gives 12.
    if (*typed < 1)
        return std::nullopt;
    return std::floor(*typed) == *typed ? qint64(*typed) : 1;
}

const QString kFactorRefused = QStringLiteral("معامل التحويل يجب أن يكون 1 أو أكثر");

// A product sheet's fields past its required ones, as the save reads them.
struct ReadForm {
    // Each number may be missing, which lets a caller tell an empty field from a typed 0.
    ProductForm::Numbers numbers;
    // Kept apart from the numbers because there the factor is still as typed, possibly missing or
    // fractional.
    qint64 factor = 1;
};

// What both product sheets check once their required fields are filled, in
// this order: the name's and the barcode's length, every number field (the rule of every
// number field, the quantity named `quantityLabel`), the factor (1 or more)
// and, when `pricesRequired`, both prices. None once the refusal is shown.
std::optional<ReadForm> readForm(const ProductForm& form, const QString& quantityLabel, bool pricesRequired)
{
    // Each check returns at its first refusal, so one press of the button shows one notice, not a
    // pile of them.
    if (const std::optional<QString> tooLong = names::refusal(form.name, names::kProductLabel)) {
        notices::failure(*tooLong);
        return std::nullopt;
    }
    // The barcode is bounded as the name is.
    if (const std::optional<QString> tooLong = names::refusal(form.barcode, names::kBarcodeLabel)) {
        notices::failure(*tooLong);
        return std::nullopt;
    }
    QString refusal;
    // A refused field leaves its reason in `refusal`, which is the text shown below.
    const std::optional<ProductForm::Numbers> numbers = form.numbers(quantityLabel, &refusal);
    if (!numbers) {
        notices::failure(refusal);
        return std::nullopt;
    }
    const std::optional<qint64> factor = factorOf(numbers->conversionFactor);
    if (!factor) {
        notices::failure(kFactorRefused);
        return std::nullopt;
    }
    // The test is for a missing price, not for zero: a typed 0 passes even when prices are
    // required. The cost is looked at first, so it is the one named when both are empty.
    for (const auto& [read, label] : {std::pair{&numbers->costPrice, QStringLiteral("سعر التكلفة")},
                                      std::pair{&numbers->price, QStringLiteral("سعر بيع التجزئة")}}) {
        if (pricesRequired && !*read) {
            notices::failure(QStringLiteral("يرجى إدخال ") + label);
            return std::nullopt;
        }
    }
    return ReadForm{*numbers, *factor};
}

} // namespace

// ---- product form ---------------------------------------------------------------------------

ProductForm InventoryController::suggestionFill(const QString& name) const
{
    // This lookup ignores letter case, unlike the exact match saveAddFormTask makes.
    const std::optional<ProductModel> found = findProductByName(name);
    return found ? ProductForm::suggestedBy(*found, formatPlainDecimal) : ProductForm{};
}

QStringList InventoryController::matchingNames(const QString& text, int limit) const
{
    // The names are built on demand, so this must run before they are read; otherwise the matches
    // could come from the list before the last load.
    updateSuggestions();
    return m_suggestions.matchingNames(text, limit);
}

ProductModel InventoryController::currentProduct(const ProductModel& shown) const
{
    // The catalogue's positions count rows of its own list. They may index m_products only while
    // both are the same list; after a change of list the same position could be another product.
    if (!shown.id || !m_catalogue || !m_products || m_catalogue->products() != m_products)
        return shown;
    const auto it = m_catalogue->idPositions().constFind(*shown.id);
    return it == m_catalogue->idPositions().cend() ? shown : m_products->at(*it);
}

ProductForm InventoryController::editFormFields(const ProductModel& shown) const
{
    // The card's copy may predate a sale: the form starts from the stored
    // figures, so that saving it does not write an old stock back.
    const ProductModel p = currentProduct(shown);
    // A missing optional value becomes empty text, which the save turns back into no value, so a
    // field left alone stays as it was. The unit is the exception: saved empty, it takes the
    // default.
    return {
        .name = p.name,
        .category = p.category,
        .unit = p.unit.value_or(QString()),
        .costPrice = SmartFormatter::formatEdit(p.costPrice),
        .price = SmartFormatter::formatEdit(p.price),
        .priceHalfWholesale = SmartFormatter::formatEdit(p.priceHalfWholesale),
        .priceWholesale = SmartFormatter::formatEdit(p.priceWholesale),
        .subUnitName = p.subUnitName.value_or(QString()),
        .conversionFactor = QString::number(p.unitFactor()),
        .customAlertThreshold =
            p.customAlertThreshold ? SmartFormatter::formatEdit(*p.customAlertThreshold) : QString(),
        .quantity = SmartFormatter::formatEdit(p.stock),
        .barcode = p.barcode.value_or(QString()),
        .subUnitPrice = SmartFormatter::formatEdit(p.subUnitPrice),
        .expiryDate = p.qmlExpiryDate(),
        .supplierId = p.qmlSupplierId(),
    };
}

QDateTime InventoryController::expiryPickerStart(const QVariant& chosen) const
{
    const QDate today = QDate::currentDate();
    QDate day;
    // The value may carry a date with a time or only a date; the first form is tried before the
    // second.
    if (chosen.isValid() && !chosen.isNull())
        day = chosen.toDateTime().isValid() ? chosen.toDateTime().date() : chosen.toDate();
    // Covers nothing chosen, an unreadable value and a past day alike: with today the 10th, a
    // stored 5th opens on the 10th and a stored 20th on the 20th.
    if (!day.isValid() || day < today)
        day = today;
    return day.startOfDay();
}

void InventoryController::saveAddForm(const ProductForm& form)
{
    // The task takes the form by value, so it keeps its own copy after this call has returned and
    // the caller's reference is gone.
    runAction(saveAddFormTask(form), lcInventory, QStringLiteral("saveAddForm"));
}

void InventoryController::saveEditForm(const ProductForm& form, const ProductModel& product)
{
    runAction(saveEditFormTask(form, product), lcInventory, QStringLiteral("saveEditForm"));
}

QCoro::Task<bool> InventoryController::saveAddFormTask(ProductForm form)
{
    // A press during a running save is dropped without a notice. Nothing is awaited between this
    // check and the busy count going up in saveFormProduct, so two presses cannot both get
    // through.
    if (formBusy())
        co_return false;
    const QString name = form.name.trimmed();
    const QString category = form.category.trimmed();
    const QString quantityText = form.quantity.trimmed();
    // Blanks alone do not fill a required field.
    if (name.isEmpty() || category.isEmpty() || quantityText.isEmpty()) {
        notices::failure(QStringLiteral("يرجى إكمال البيانات الأساسية (الاسم، التصنيف، الكمية)"));
        co_return false;
    }
    // The exact stored name (letter case and inner blanks count).
    std::optional<ProductModel> match;
    if (m_products) {
        for (qsizetype i = 0; i < m_products->size(); ++i) {
            // The first product with this very name turns the save into a stock increase. "Tea"
            // and "tea" differ here, so typing the second while only the first exists adds a new
            // product.
            if (m_products->name(i) == name) {
                match = m_products->at(i);
                break;
            }
        }
    }
    // A new product needs both prices; an increase may leave a price empty
    // to keep the stored one.
    const std::optional<ReadForm> read = readForm(form, QStringLiteral("الكمية المضافة"), !match);
    if (!read)
        co_return false;
    const ProductForm::Numbers& numbers = read->numbers;
    const qint64 factor = read->factor;
    // From here an empty number is 0, and the increase branch reads 0 as "not typed".
    const double wholesale = numbers.priceWholesale.value_or(0.0);
    const double halfWholesale = numbers.priceHalfWholesale.value_or(0.0);
    const std::optional<QString> barcode = textOrNone(form.barcode);
    const std::optional<QString> unit = textOrNone(form.unit);
    const std::optional<QString> subUnit = textOrNone(form.subUnitName);
    const std::optional<double> threshold = numbers.customAlertThreshold;
    const std::optional<QDateTime> expiry = form.expiry();
    const std::optional<qint64> supplier = form.supplier();
    // The image is not part of the form: it comes from the controller's picked path, which has to
    // be set before the save.
    const std::optional<QString> image = textOrNone(m_pickedImagePath);
    const double quantity = numbers.quantity.value_or(0.0);
    const double cost = numbers.costPrice.value_or(0.0);
    const double price = numbers.price.value_or(0.0);

    if (barcode) {
        // The product being increased is left out of the search, else its own barcode would refuse
        // the save. A new product has no id to leave out.
        const std::optional<ProductModel> owner =
            findProductByBarcode(*barcode, match ? match->id : std::optional<qint64>());
        if (owner) {
            notices::warning(QStringLiteral("خطأ في الباركود"),
                             QStringLiteral("هذا الباركود مسجل مسبقاً لصنف: ") + owner->name);
            co_return false;
        }
    }

    ProductModel product;
    QString message;
    if (!match) {
        product = ProductModel{
            .name = name,
            .price = price,
            .costPrice = cost,
            .stock = quantity,
            .category = category,
            .unit = unit.value_or(QStringLiteral("قطعة")),
            .barcode = barcode,
            .supplierId = supplier,
            .imageUrl = image,
            .expiryDate = expiry,
            .priceWholesale = wholesale,
            .priceHalfWholesale = halfWholesale,
            .subUnitName = subUnit,
            .conversionFactor = factor,
            .subUnitPrice = 0.0,
            .customAlertThreshold = threshold,
        };
        message = QStringLiteral("تم إضافة المنتج الجديد بنجاح");
    } else {
        // Starting from the stored product keeps its id and every field the lines below do not
        // touch.
        product = *match;
        // The typed quantity is added, not put in place: 8 in stock and 5 typed give 13.
        product.stock = match->stock + quantity;
        // An empty or zero cost keeps the stored one: with 40 stored and nothing typed, `cost` is
        // 0 and 40 stays. An increase therefore cannot set a price to zero.
        if (cost > 0)
            product.costPrice = cost;
        if (price > 0)
            product.price = price;
        // Replaced without a test because the category is a required field and cannot be empty
        // here.
        product.category = category;
        if (barcode)
            product.barcode = barcode;
        if (unit)
            product.unit = unit;
        if (subUnit)
            product.subUnitName = subUnit;
        if (expiry)
            product.expiryDate = expiry;
        if (threshold)
            product.customAlertThreshold = threshold;
        if (image)
            product.imageUrl = image;
        if (supplier)
            product.supplierId = supplier;
        // Prices of the tiers and the factor follow the same rule as the
        // other fields: what was typed, else what is stored.
        if (wholesale > 0)
            product.priceWholesale = wholesale;
        if (halfWholesale > 0)
            product.priceHalfWholesale = halfWholesale;
        // The text is tested, not the number, because an empty field has already been read as
        // factor 1. Testing `factor` would reset a stored 12 to 1 on each plain increase.
        if (!form.conversionFactor.trimmed().isEmpty())
            product.conversionFactor = factor;
        message = QStringLiteral("تم تحديث المنتج وزيادة المخزون بنجاح");
    }
    const bool saved = co_await saveFormProduct(product, message);
    co_return saved;
}

// Here the form is the whole truth: emptied optional fields are cleared, not kept as in an
// increase.
QCoro::Task<bool> InventoryController::saveEditFormTask(ProductForm form, ProductModel stored)
{
    if (formBusy())
        co_return false;
    const QString name = form.name.trimmed();
    const QString category = form.category.trimmed();
    const QString quantityText = form.quantity.trimmed();
    if (name.isEmpty() || category.isEmpty() || quantityText.isEmpty()) {
        notices::failure(QStringLiteral("يرجى إكمال البيانات الأساسية"));
        co_return false;
    }
    const std::optional<ReadForm> read = readForm(form, QStringLiteral("الكمية الحالية"), true);
    if (!read)
        co_return false;
    const ProductForm::Numbers& numbers = read->numbers;
    // The copy carries over what the form does not hold, above all the id that makes the write hit
    // the same row.
    ProductModel product = stored;
    product.name = name;
    // Both prices are sure to have a value, as readForm was told to require them; passing false
    // there would make these two lines invalid.
    product.costPrice = *numbers.costPrice;
    product.price = *numbers.price;
    // The quantity replaces the stock: 8 in stock and 5 typed give 5.
    product.stock = numbers.quantity.value_or(0.0);
    product.category = category;
    product.unit = textOrNone(form.unit).value_or(QStringLiteral("قطعة"));
    product.barcode = textOrNone(form.barcode);
    product.subUnitName = textOrNone(form.subUnitName);
    product.customAlertThreshold = numbers.customAlertThreshold;
    product.expiryDate = form.expiry();
    product.priceWholesale = numbers.priceWholesale.value_or(0.0);
    product.priceHalfWholesale = numbers.priceHalfWholesale.value_or(0.0);
    product.conversionFactor = read->factor;
    product.subUnitPrice = numbers.subUnitPrice.value_or(0.0);
    product.supplierId = form.supplier();
    // An empty picked path removes the image, and upsertProduct then deletes its file. The path
    // must hold the product's current image before this runs if the image is to stay.
    product.imageUrl = textOrNone(m_pickedImagePath);

    if (product.barcode) {
        // The product's own id is excluded, so saving with an unchanged barcode is not refused.
        const std::optional<ProductModel> owner = findProductByBarcode(*product.barcode, product.id);
        if (owner) {
            notices::warning(QStringLiteral("خطأ في الباركود"),
                             QStringLiteral("هذا الباركود مسجل مسبقاً لصنف: ") + owner->name);
            co_return false;
        }
    }
    const bool saved = co_await saveFormProduct(product, QStringLiteral("تم تحديث بيانات المنتج بنجاح"));
    co_return saved;
}

QCoro::Task<bool> InventoryController::saveFormProduct(ProductModel product, QString successMessage)
{
    // The controller may be destroyed while the write is awaited; the guarded pointer tells
    // afterwards whether members may still be touched.
    QPointer<InventoryController> self(this);
    adjustFormBusy(+1);
    const std::optional<QString> error = co_await upsertProduct(product);
    if (!self)
        co_return false;
    // Lowered before the result is looked at, so a failed save frees the form for another try just
    // as a successful one does.
    self->adjustFormBusy(-1);
    if (error) {
        // The sheet stays open with everything typed.
        notices::failure(QStringLiteral("فشل حفظ المنتج: ") + *error);
        co_return false;
    }
    AppSnackbar::instance().show(QStringLiteral("تم"), successMessage);
    // Emitted only on success, since this signal closes the sheet.
    emit self->formSaved();
    co_return true;
}

// ---- writes -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> InventoryController::upsertProduct(ProductModel product)
{
    QPointer<InventoryController> self(this);
    // A factor below 1 (0 would divide by zero) is never stored.
    if (product.conversionFactor < 1)
        product.conversionFactor = 1;
    // Taken before the write, because the list may change while it is awaited and the old image
    // path would then be lost.
    const std::optional<ProductModel> stored = product.id ? productById(*product.id) : std::nullopt;
    DatabaseService* db = database();
    if (!db)
        co_return QStringLiteral("the data service is not available");
    const WriteResult<void> written = co_await db->upsertProduct(product);
    if (!written.isDone()) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error upserting product: %1").arg(written.text());
        co_return written.text();
    }
    // The replaced image goes only once the row no longer names it.
    if (stored && stored->imageUrl && !stored->imageUrl->isEmpty() && product.imageUrl != stored->imageUrl)
        deleteImageFile(*stored->imageUrl);
    // Skipped when the controller is gone, while the image cleanup above still runs because it
    // needs no member.
    if (self)
        refresh::refreshAfter(refresh::Write::ProductSaved);
    // No value means success here, the reverse of a true or false result.
    co_return std::nullopt;
}

void InventoryController::deleteProduct(qint64 productId)
{
    runAction(deleteProductTask(productId), lcInventory, QStringLiteral("deleteProduct"));
}

QCoro::Task<std::optional<QString>> InventoryController::deleteProductTask(qint64 productId)
{
    QPointer<InventoryController> self(this);
    // Read while the product is still in the list; it is the only source of the image path needed
    // after the delete.
    const std::optional<ProductModel> stored = productById(productId);
    DatabaseService* db = database();
    std::optional<QString> failure;
    if (!db) {
        failure = QStringLiteral("the data service is not available");
    } else {
        QCoro::Task<WriteResult<void>> deleting = db->deleteProduct(productId);
        const WriteResult<void> deleted = co_await deleting;
        if (!deleted.isDone())
            failure = deleted.text();
    }
    // A missing service and a failed write meet here, so both are logged, shown and returned in
    // the same way, and the image file is left in place.
    if (failure) {
        qCDebug(lcInventory).noquote() << QStringLiteral("Error deleting product: %1").arg(*failure);
        notices::failure(QStringLiteral("فشل حذف المنتج: ") + *failure);
        co_return failure;
    }
    // The file goes after the row is marked deleted, never before.
    if (stored && stored->imageUrl && !stored->imageUrl->isEmpty())
        deleteImageFile(*stored->imageUrl);
    // The notice of a failure needs no controller, but the success dialog is this object's own
    // signal and can be emitted only while it lives.
    if (self) {
        refresh::refreshAfter(refresh::Write::ProductDeleted);
        emit self->successDialogRequested(kDeletedMessage, QStringLiteral("نجاح"));
    }
    co_return std::nullopt;
}

} // namespace mervato
