/*
 * Holds the checkout form and takes a cart from payment checks to a stored sale.
 * completeSaleTask() runs the checks, asks about a loss, has storeSale() write the header and
 * lines, and lets finishStoredSale() empty the form and tell the screens. An edit uses the same
 * path: loadSaleForEditTask() fills cart and form from a stored sale, and the edit state makes
 * storeSale() rewrite it instead of recording a new one. The object can be destroyed during a
 * wait, so coroutines that need its members afterwards test a QPointer first. Bulk changes to the
 * shared cart end with its announce().
 */
#include "sale_checkout.h"

#include "core/design_system/notices.h"
#include "core/registry/service_registry.h"
#include "core/utils/log_categories.h"
#include "core/utils/name_limit.h"
#include "data/database/database_error.h"
#include "presentation/common/action_runner.h"
#include "presentation/common/refresh_after_writes.h"
#include "presentation/pos/cart_list_model.h"
#include "presentation/pos/sale_cart.h"
#include "presentation/shell/main_controller.h"
#include "services/data/ops_edits.h"
#include "services/database/database_service.h"

#include <QCoro/QCoroFuture>
#include <algorithm>
#include <cmath>

namespace mervato {

namespace {

// The main screen's point-of-sale tab, which also reloads the customers.
void showPointOfSale()
{
    auto& registry = ServiceRegistry::instance();
    // Without a main controller only the change of tab is left out; the cart has been filled by
    // then.
    if (registry.isRegistered<MainController>()) {
        if (auto* main = registry.find<MainController>())
            main->navigateTo(1);
    }
}

} // namespace

// The cart and the owner are held by reference and must outlive this object. The database service
// is held weakly, because it can go away earlier.
SaleCheckout::SaleCheckout(QPointer<DatabaseService> database, SaleCart& cart, CheckoutOwner& owner)
    : m_database(std::move(database))
    , m_cart(cart)
    , m_owner(owner)
{
    // The totals are worked out over the cart's.
    connect(&m_cart, &SaleCart::totalsChanged, this, &SaleCheckout::totalsChanged);
}

// Finishing the promise without writing m_lossResult leaves the answer empty, and confirmLoss()
// reads an empty answer as a no.
SaleCheckout::~SaleCheckout()
{
    // A loss warning still open is answered "no": its checkout ends.
    if (m_lossAnswer)
        m_lossAnswer->finish();
}

const QList<PersonModel>& SaleCheckout::customers() const
{
    return m_owner.customers();
}

std::optional<ProductModel> SaleCheckout::productNamed(const QString& name) const
{
    return m_owner.productNamed(name);
}

std::optional<PersonModel> SaleCheckout::customerWithId(std::optional<qint64> id) const
{
    // Needed because two empty optionals compare equal: without it, an empty id would match a
    // listed customer that has none.
    if (!id)
        return std::nullopt;
    for (const PersonModel& c : customers()) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

// ---- field texts ----------------------------------------------------------------------------

void SaleCheckout::setDiscountText(const QString& text)
{
    // Equal text ends here in each of these setters, so a field bound both ways does not send its
    // own change round again.
    if (text == m_discountText)
        return;
    m_discountText = text;
    emit discountTextChanged();
}

void SaleCheckout::setAmountPaidText(const QString& text)
{
    // Holds only what is shown in the field. The number goes through setAmountPaid(), so code that
    // loads or resets the form has to set both; the discount works the same way.
    if (text == m_amountPaidText)
        return;
    m_amountPaidText = text;
    emit amountPaidTextChanged();
}

void SaleCheckout::setInvoiceNumberText(const QString& text)
{
    if (text == m_invoiceNumberText)
        return;
    m_invoiceNumberText = text;
    emit invoiceNumberTextChanged();
}

void SaleCheckout::setNotesText(const QString& text)
{
    if (text == m_notesText)
        return;
    m_notesText = text;
    emit notesTextChanged();
}

void SaleCheckout::setPaymentDetailsText(const QString& text)
{
    if (text == m_paymentDetailsText)
        return;
    m_paymentDetailsText = text;
    emit paymentDetailsTextChanged();
}

// ---- the form ---------------------------------------------------------------------------------

void SaleCheckout::setPaymentMethod(const QString& method)
{
    if (method == m_paymentMethod)
        return;
    m_paymentMethod = method;
    emit paymentMethodChanged();
}

void SaleCheckout::setSelectedCustomer(const std::optional<PersonModel>& customer)
{
    // Two records of the same person differ in balance or phone after an edit:
    // compare every shown field, not only the id.
    const auto same = [](const std::optional<PersonModel>& a, const std::optional<PersonModel>& b) {
        if (a.has_value() != b.has_value())
            return false;
        if (!a)
            return true;
        return a->id == b->id && a->name == b->name && a->phone == b->phone && a->address == b->address
            && a->balance == b->balance && a->openingBalance == b->openingBalance;
    };
    // The balance matters beyond the display, since saleHeader() copies it into the sale. A record
    // that differs only in a field not compared here would not replace the one held.
    if (same(customer, m_selectedCustomer))
        return;
    m_selectedCustomer = customer;
    emit selectedCustomerChanged();
}

void SaleCheckout::setPaymentType(const std::optional<QString>& type)
{
    if (type == m_paymentType)
        return;
    m_paymentType = type;
    emit paymentTypeChanged();
}

void SaleCheckout::setAmountPaid(double amount)
{
    if (amount == m_amountPaid)
        return;
    m_amountPaid = amount;
    emit amountPaidChanged();
    emit totalsChanged(); // the remaining part
}

void SaleCheckout::setDiscountValue(double value)
{
    if (value == m_discountValue)
        return;
    m_discountValue = value;
    emit discountValueChanged();
    emit totalsChanged();
}

void SaleCheckout::setDiscountType(const QString& type)
{
    // The value is kept and read in the new way: on a cart of 200, a value of 10 takes off 10 as
    // an amount but 20 as a percentage.
    if (type == m_discountType)
        return;
    m_discountType = type;
    emit discountTypeChanged();
    emit totalsChanged();
}

void SaleCheckout::setInvoiceDate(const QDateTime& date)
{
    if (!date.isValid())
        return;
    // Set before the equality test, so that choosing the date already shown still counts as a
    // choice and saleHeader() stores it instead of the time of the sale.
    m_invoiceDatePicked = true;
    if (date == m_invoiceDate)
        return;
    m_invoiceDate = date;
    emit invoiceDateChanged();
}

void SaleCheckout::resetInvoiceDate()
{
    // From here the date shown is only a display value: with the flag down, saleHeader() takes the
    // time at which the sale is stored.
    m_invoiceDatePicked = false;
    m_invoiceDate = QDateTime::currentDateTime();
    emit invoiceDateChanged();
}

QVariant SaleCheckout::qmlEditingSale() const
{
    return optionalToVariant(m_editingSale);
}

QVariant SaleCheckout::qmlSelectedCustomer() const
{
    return optionalToVariant(m_selectedCustomer);
}

void SaleCheckout::setQmlSelectedCustomer(const QVariant& customer)
{
    // Null, undefined or a value of another type from QML all mean that no customer is selected.
    if (customer.isNull() || !customer.isValid() || !customer.canConvert<PersonModel>()) {
        setSelectedCustomer(std::nullopt);
        return;
    }
    setSelectedCustomer(customer.value<PersonModel>());
}

QVariant SaleCheckout::qmlPaymentType() const
{
    return optionalToVariant(m_paymentType);
}

void SaleCheckout::setQmlPaymentType(const QVariant& type)
{
    const QString code = type.isNull() ? QString() : type.toString();
    // A code outside these three clears the choice instead of being kept, and completeSaleTask()
    // then asks for a payment type.
    if (code == codes::kPaymentCash || code == codes::kPaymentCredit || code == codes::kPaymentPartial)
        setPaymentType(code);
    else
        setPaymentType(std::nullopt);
}

// ---- totals -----------------------------------------------------------------------------

CheckoutTotals SaleCheckout::totals() const
{
    CheckoutTotals t;
    t.cartTotal = m_cart.total();
    // On a cart of 200, 10 percent gives a discount of 20 and a final total of 180. An amount of
    // 250 would lead to -50, which the next line raises to 0. Nothing is cached: each call works
    // from the cart and the form as they are now.
    t.discount = m_discountType == QLatin1String("percent") ? t.cartTotal * m_discountValue / 100.0 : m_discountValue;
    t.finalTotal = std::max(0.0, t.cartTotal - t.discount);
    t.cartCost = m_cart.cost();
    return t;
}

double SaleCheckout::remainingAmount() const
{
    // Paying 200 on a total of 180 leaves 0, not -20.
    return std::max(0.0, totals().finalTotal - m_amountPaid);
}

QStringList SaleCheckout::paymentMethods()
{
    return {kCash, QStringLiteral("تحويل بنكي"), QStringLiteral("محفظة إلكترونية"), QStringLiteral("بطاقة / شبكة"),
            kOtherMethod};
}

QStringList SaleCheckout::quickNotes()
{
    return {QStringLiteral("شامل الضمان"), QStringLiteral("استبدال خلال 14 يوم"),
            QStringLiteral("البضاعة المباعة لا ترد"), QStringLiteral("شامل مصاريف الشحن")};
}

void SaleCheckout::clearCart()
{
    // The cart is emptied first, so the totals signals sent by the setters below are already
    // worked out over no lines. clear() itself is silent, which is why announce() comes last.
    // Notes and payment method are left alone here; resetForm() handles them.
    m_cart.clear();
    setEditState(false, std::nullopt);
    setSelectedCustomer(std::nullopt);
    setPaymentType(std::nullopt);
    setAmountPaid(0);
    setAmountPaidText(QString());
    setDiscountValue(0);
    setDiscountType(QStringLiteral("amount"));
    setDiscountText(QString());
    setInvoiceNumberText(QString());
    resetInvoiceDate();
    m_cart.announce();
}

void SaleCheckout::setEditState(bool editing, const std::optional<SaleModel>& sale)
{
    // Pieces given back by an edited sale must not outlive the edit, or the next sale could take
    // more than the stock holds. Entering an edit adds no credit here; appendStoredLines() does
    // that for each line.
    if (!editing)
        m_cart.clearEditCredit();
    if (editing != m_isEditMode) {
        m_isEditMode = editing;
        emit isEditModeChanged();
    }
    // A change is judged by presence and id only. The record is replaced in any case, so newer
    // contents under the same id are taken without a signal.
    const bool saleChanged = sale.has_value() != m_editingSale.has_value() || (sale && sale->id != m_editingSale->id);
    m_editingSale = sale;
    if (saleChanged)
        emit editingSaleChanged();
}

void SaleCheckout::resetForm()
{
    clearCart();
    setEditState(false, std::nullopt);
    setSelectedCustomer(std::nullopt);
    // The notes, the payment method and its details are what this resets beyond clearCart(), the
    // last two to cash.
    setNotesText(QString());
    setPaymentDetailsText(kCash);
    setPaymentMethod(kCash);
    resetInvoiceDate();
}

// ---- checkout form -----------------------------------------------------------------------------

void SaleCheckout::choosePaymentMethod(const QString& method)
{
    setPaymentMethod(method);
    // saleHeader() prefers the details text to the method, so a named method is copied into it.
    // The "other" method empties it, leaving room for the cashier's own words.
    setPaymentDetailsText(method == kOtherMethod ? QString() : method);
}

void SaleCheckout::addQuickNote(const QString& note)
{
    // A note A followed by B gives "A - B". The test looks for the note anywhere in the text, so
    // tapping it twice adds it once, and notes made only of blanks are replaced.
    const QString notes = m_notesText.trimmed();
    if (notes.isEmpty())
        setNotesText(note);
    else if (!notes.contains(note))
        setNotesText(notes + QStringLiteral(" - ") + note);
}

void SaleCheckout::addQuickCustomer(const QString& address, const QString& name, const QString& phone,
                                    double openingBalance)
{
    runAction(addQuickCustomerTask(address, name, phone, openingBalance), lcSales, QStringLiteral("addQuickCustomer"));
}

// The texts are taken by value because the coroutine goes on after its caller has returned, when
// references could be dangling.
QCoro::Task<bool> SaleCheckout::addQuickCustomerTask(QString address, QString name, QString phone,
                                                     double openingBalance)
{
    const QString customerName = name.trimmed();
    if (customerName.isEmpty()) {
        notices::failure(QStringLiteral("الاسم حقل مطلوب"));
        co_return false;
    }
    if (const std::optional<QString> tooLong = names::refusal(customerName, names::kCustomerLabel)) {
        notices::failure(*tooLong);
        co_return false;
    }
    QPointer<SaleCheckout> self(this);
    QPointer<DatabaseService> db = m_database;
    // A second request while one is being saved ends here without a notice, so a double tap does
    // not add the customer twice.
    if (!db || m_isAddingCustomer)
        co_return false;
    m_isAddingCustomer = true;
    emit isAddingCustomerChanged();
    // Every way out from here clears the flag, while the controller lives.
    const auto done = [self](bool added) {
        if (self) {
            self->m_isAddingCustomer = false;
            emit self->isAddingCustomerChanged();
        }
        return added;
    };
    // An opening balance that is not a number is taken as 0. The new person's balance starts equal
    // to it, as there are no sales yet.
    const double opening = std::isfinite(openingBalance) ? openingBalance : 0.0;
    const QString place = address.trimmed();
    PersonModel person{.name = customerName,
                       .phone = phone,
                       .type = codes::kCustomer,
                       .address = place.isEmpty() ? std::nullopt : std::optional<QString>(place),
                       .openingBalance = opening,
                       .balance = opening};
    QCoro::Task<WriteResult<qint64>> add = db->addPerson(person);
    const WriteResult<qint64> added = co_await add;
    if (!self)
        co_return false;
    if (!added.isDone()) {
        qCDebug(lcSales).noquote() << QStringLiteral("addQuickCustomer error: %1").arg(added.text());
        notices::failure(QStringLiteral("فشل في حفظ العميل: %1").arg(added.text()));
        co_return done(false);
    }
    const qint64 id = added.value();
    QCoro::Task<> reload = self->m_owner.loadCustomersTask();
    // The list is read again before the selection, so that customerWithId() can return the stored
    // record. If the reload does not bring it, the record built here, completed with its new id,
    // is selected instead.
    co_await reload;
    if (!self)
        co_return false;
    person.id = id;
    self->setSelectedCustomer(self->customerWithId(id).value_or(person));
    // The flag goes down before the signal, so a handler of quickCustomerAdded finds the form no
    // longer busy.
    done(true);
    emit self->quickCustomerAdded();
    co_return true;
}

// ---- recording -------------------------------------------------------------------------------------

QList<dataops::SaleLine> SaleCheckout::saleLines() const
{
    // The lines are copies taken when storing starts; a change in the cart during the write does
    // not reach them.
    QList<dataops::SaleLine> lines;
    lines.reserve(m_cart.lines().size());
    for (const CartItem* line : m_cart.lines()) {
        const std::optional<qint64>& productId = line->product().id;
        // A line without a product id (a quick item, or a line of a product
        // no longer listed) changes no stock.
        lines.append(dataops::SaleLine{SaleCart::storedLine(*line), productId, !productId.has_value()});
    }
    return lines;
}

void SaleCheckout::completeSale()
{
    runAction(completeSaleTask(), lcSales, QStringLiteral("completeSale"));
}

void SaleCheckout::answerLossWarning(const QVariant& answer)
{
    // With no question open, or one already answered, a further answer is ignored.
    if (!m_lossAnswer)
        return;
    // The result is written before the promise is finished, because finishing is what lets
    // confirmLoss() go on and read it. A null or invalid answer, as from a dialog that was just
    // closed, is stored as empty and counts as a no.
    if (m_lossResult)
        *m_lossResult = answer.isValid() && !answer.isNull() ? std::optional<bool>(answer.toBool()) : std::nullopt;
    // Moved out first, so the member is already empty when finish() runs and another answer
    // arriving meanwhile finds nothing to finish.
    std::unique_ptr<QPromise<void>> pending = std::move(m_lossAnswer);
    pending->finish();
}

QCoro::Task<std::optional<SaleModel>> SaleCheckout::completeSaleTask()
{
    // The processing test keeps a second tap from storing the same cart twice. This return and the
    // next come before the flag is raised, so they have no need of done().
    if (m_cart.lines().isEmpty() || m_owner.isProcessing())
        co_return std::nullopt;
    if (!m_paymentType) {
        notices::refusal(QStringLiteral("تنبيه"), QStringLiteral("يرجى اختيار نوع الدفع لإتمام العملية"));
        co_return std::nullopt;
    }
    QPointer<SaleCheckout> self(this);
    QPointer<DatabaseService> db = m_database;
    setProcessing(true);
    // Every way out from here clears the flag, while the controller lives.
    const auto done = [self](std::optional<SaleModel> result) {
        if (self)
            self->setProcessing(false);
        return result;
    };

    // Copied because the form can change during the waits below, while the checks and the header
    // must use the same type.
    const QString type = *m_paymentType;
    // Both types leave a part unpaid, and that debt needs a customer to be booked on.
    if ((type == codes::kPaymentCredit || type == codes::kPaymentPartial) && !m_selectedCustomer) {
        notices::refusal(QStringLiteral("تنبيه"), QStringLiteral("يجب اختيار عميل لعمليات البيع الآجل أو الجزئي"));
        co_return done(std::nullopt);
    }
    if (!db)
        co_return done(std::nullopt);
    // Read once, so that the check here and the one made during the write follow the same rule
    // even if the setting changes in between.
    const bool refuseShortStock = !m_cart.allowNegativeStock();
    if (refuseShortStock && stockFallsShort())
        co_return done(std::nullopt);

    // Worked out before the question about a loss, so the header stores the same figures the
    // cashier was asked about.
    const CheckoutTotals totals = this->totals();
    // A cart of 100 with a discount of 15 and a cost of 90 ends at 85 and asks; a total equal to
    // the cost does not.
    if (totals.finalTotal < totals.cartCost && totals.cartCost > 0) {
        QCoro::Task<bool> asked = confirmLoss(totals);
        const bool goOn = co_await asked;
        if (!self)
            co_return std::nullopt;
        if (!goOn)
            co_return done(std::nullopt);
    }

    // All three are needed for a rewrite: the mode, the sale and its id. Otherwise the cart is
    // recorded as a new sale.
    const bool editing = m_isEditMode && m_editingSale && m_editingSale->id;
    QCoro::Task<StoreAnswer> store = storeSale(db, saleHeader(type, totals), saleLines(), editing, refuseShortStock);
    const StoreAnswer answer = co_await store;
    // The sale may have been stored although the checkout is gone, so the caller still gets it.
    if (!self)
        co_return answer.stored;
    if (!answer.stored) {
        tellNotStored(answer);
        co_return done(std::nullopt);
    }
    co_return co_await self->finishStoredSale(*answer.stored, editing);
}

bool SaleCheckout::stockFallsShort() const
{
    // The stock as loaded, all lines of a product together; the data service
    // checks it again against the stored stock while it writes.
    QList<qint64> order;
    QHash<qint64, double> asked;
    const QList<CartItem*>& cartLines = m_cart.lines();
    for (const CartItem* line : cartLines) {
        const auto& id = line->product().id;
        if (!id)
            continue;
        // QHash has no useful order, so the ids are also kept in cart order; the notice then names
        // the first product in the cart that falls short.
        if (!asked.contains(*id))
            order << *id;
        asked[*id] += line->pieces();
    }
    for (qint64 id : order) {
        // The search cannot come back empty, since each id in the list was taken from one of these
        // lines.
        const CartItem* first = *std::find_if(cartLines.cbegin(), cartLines.cend(),
                                              [id](const CartItem* l) { return l->product().id == id; });
        const ProductModel product = m_cart.currentProduct(first->product());
        const double stock = product.stock + m_cart.editCredit(id);
        // Stock 5 with an edit credit of 3 covers 8 pieces; asking for 9 is refused.
        if (asked.value(id) - stock > SaleCart::kTolerance) {
            notices::failure(QStringLiteral("خطأ في المخزون"),
                             dataops::stockShortageText(product.name, stock, product.unit));
            return true;
        }
    }
    return false;
}

QCoro::Task<bool> SaleCheckout::confirmLoss(CheckoutTotals totals)
{
    QPointer<SaleCheckout> self(this);
    m_lossResult = std::make_shared<std::optional<bool>>();
    m_lossAnswer = std::make_unique<QPromise<void>>();
    m_lossAnswer->start();
    // A local share of the answer, so it can be read after the wait without depending on the
    // member.
    const std::shared_ptr<std::optional<bool>> answer = m_lossResult;
    // The future is taken before the signal goes out: a handler may answer at once, and
    // answerLossWarning() then moves the promise out of the member.
    QFuture<void> answered = m_lossAnswer->future();
    emit lossWarningRequested(totals.cartCost, totals.finalTotal);
    co_await answered;
    if (!self)
        co_return false;
    self->m_lossResult.reset();
    // An empty answer is a no, so selling at a loss needs an explicit yes.
    co_return answer->value_or(false) == true;
}

SaleModel SaleCheckout::saleHeader(const QString& type, const CheckoutTotals& totals) const
{
    // The header holds exactly what the form holds.
    const QString notes = m_notesText.trimmed();
    const QString invoiceNumber = m_invoiceNumberText.trimmed();
    std::optional<QString> method;
    // A credit sale has no payment yet, so its method stays empty. For the other types the typed
    // details win, and the chosen method is used only when they are blank.
    if (type != codes::kPaymentCredit) {
        const QString details = m_paymentDetailsText.trimmed();
        method = details.isEmpty() ? m_paymentMethod : details;
    }
    // With a final total of 180, cash stores 180, a partial payment of 50 stores 50 and credit
    // stores 0. The amount typed in the form counts only for a partial payment.
    double paid = 0;
    if (type == codes::kPaymentCash)
        paid = totals.finalTotal;
    else if (type == codes::kPaymentPartial)
        paid = m_amountPaid;

    // An edit starts from the stored sale, so its id, serial number and other fields the form does
    // not set are carried over.
    SaleModel header = m_isEditMode && m_editingSale ? *m_editingSale : SaleModel{};
    header.date = m_invoiceDatePicked ? m_invoiceDate : nowLocalSeconds();
    header.invoiceNumber = invoiceNumber.isEmpty() ? std::nullopt : std::optional(invoiceNumber);
    // The total is stored after the discount: a cart of 200 with 20 off gives 180 here and 20 in
    // the next field.
    header.total = totals.finalTotal;
    header.discount = totals.discount;
    // Counts lines, not pieces: one line of 12 pieces is 1.
    header.itemsCount = m_cart.lines().size();
    header.customerId = m_selectedCustomer ? m_selectedCustomer->id : std::nullopt;
    header.paymentType = type;
    header.amountPaid = paid;
    header.notes = notes.isEmpty() ? std::nullopt : std::optional(notes);
    header.paymentMethod = method;
    header.previousBalance = m_selectedCustomer ? std::optional(m_selectedCustomer->balance) : std::nullopt;
    header.updatedAt = nowLocalSeconds();
    return header;
}

// Takes everything by value and reads no member, so nothing here depends on the checkout still
// living during the write. A sale in the answer means success; without one, tellNotStored() looks
// at the refusal first and then at the failure.
QCoro::Task<SaleCheckout::StoreAnswer> SaleCheckout::storeSale(QPointer<DatabaseService> db, SaleModel header,
                                                               QList<dataops::SaleLine> lines, bool editing,
                                                               bool refuseShortStock)
{
    StoreAnswer answer;
    if (editing) {
        QCoro::Task<WriteResult<dataops::EditedSale>> edit = db->editSaleAtCheckout(header, lines, refuseShortStock);
        const WriteResult<dataops::EditedSale> edited = co_await edit;
        if (edited.isDone())
            answer.stored = edited.value().sale;
        answer.refusal = edited.refusedText();
        answer.failure = edited.failedText();
        co_return answer;
    }
    // The header may have started from a sale being edited, so its identity is removed before it
    // is recorded as new.
    header.id.reset();
    header.serialNumber.reset();
    header.syncId.reset();
    QCoro::Task<WriteResult<dataops::RecordedSale>> record =
        db->recordSale(header, lines, dataops::SaleRecordOptions{.refuseShortStock = refuseShortStock});
    const WriteResult<dataops::RecordedSale> recorded = co_await record;
    if (recorded.isDone())
        answer.stored = recorded.value().sale;
    answer.refusal = recorded.refusedText();
    answer.failure = recorded.failedText();
    co_return answer;
}

void SaleCheckout::tellNotStored(const StoreAnswer& answer)
{
    const QString& refusal = answer.refusal;
    // The order of the tests matters. The last refusal branch takes whatever is left as a stock
    // shortage, so a new kind of refusal needs its own branch above it.
    if (refusal == dataops::edits::kNotEditable) {
        notices::failure(refusal);
    } else if (dataops::sales::isNegativeMoneyRefusal(refusal)) {
        notices::refusal(QStringLiteral("تنبيه"), refusal);
    } else if (!refusal.isEmpty()) {
        // The only other refusal: too little stock as stored now.
        notices::failure(QStringLiteral("خطأ في المخزون"), refusal);
    } else {
        qCDebug(lcSales).noquote() << QStringLiteral("completeSale error: %1").arg(answer.failure);
        notices::failure(QStringLiteral("فشل في العملية: %1").arg(answer.failure));
    }
}

QCoro::Task<std::optional<SaleModel>> SaleCheckout::finishStoredSale(SaleModel stored, bool editing)
{
    QPointer<SaleCheckout> self(this);
    // Stored: the form starts again, the lists take what changed (the sale,
    // the sold products, the balances of its customers), not everything.
    const std::optional<PersonModel> customer = m_selectedCustomer;
    // Taken before resetForm(), which clears the selected customer.
    const std::optional<qint64> customerId = customer ? customer->id : std::nullopt;
    QList<qint64> customersMoved;
    if (customerId)
        customersMoved << *customerId;
    // An edit can move a sale from one customer to another, and then both balances change: from
    // customer 3 to customer 7 the list holds 7 and 3. This too must come before resetForm(),
    // which drops the edited sale.
    if (editing && m_editingSale && m_editingSale->customerId && m_editingSale->customerId != customerId)
        customersMoved << *m_editingSale->customerId;
    resetForm();
    emit saleStored(stored);
    // The post-sale options show at once and the next sale may start: the
    // lists take the sale in behind them (their reads may wait behind the
    // refreshes of other screens; a sale never does).
    if (self)
        self->setProcessing(false);
    emit self->saleCompleted(stored, optionalToVariant(customer));
    // Handlers of the signal run at once and may lead to this object being destroyed; the stored
    // sale is still returned.
    if (!self)
        co_return stored;
    QCoro::Task<> lists = self->m_owner.refreshAfterSaleTask(customersMoved);
    co_await lists;
    if (!self)
        co_return stored;
    self->refreshAfterSale(customerId);
    co_return stored;
}

void SaleCheckout::setProcessing(bool processing)
{
    if (m_processing == processing)
        return;
    m_processing = processing;
    emit processingChanged(processing);
}

void SaleCheckout::refreshAfterSale(std::optional<qint64> customerId)
{
    if (!customerId && m_selectedCustomer)
        customerId = m_selectedCustomer->id;
    refresh::refreshAfter(refresh::Write::SaleRecorded, customerId);
}

// ---- editing and quotations --------------------------------------------------------------------

void SaleCheckout::loadSaleForEdit(const SaleModel& sale)
{
    runAction(loadSaleForEditTask(sale), lcSales, QStringLiteral("loadSaleForEdit"));
}

QCoro::Task<bool> SaleCheckout::loadSaleForEditTask(SaleModel sale)
{
    QPointer<SaleCheckout> self(this);
    QPointer<DatabaseService> db = m_database;
    // The cart in progress stays until the edit is known to go ahead: a
    // refused or failed edit leaves the cashier's work as it was.
    if (!sale.id || !db) {
        notices::failure(QStringLiteral("تعذر تحميل الفاتورة للتعديل"));
        co_return false;
    }
    // Each path from here reaches the matching false below while the object lives, because errors
    // of the reads are caught and turned into text.
    emit loadingChanged(true);
    std::optional<SaleModel> stored;
    QList<SaleItemModel> lines;
    QString failure;
    try {
        QCoro::Task<std::optional<SaleModel>> readSale = db->getSale(*sale.id);
        stored = co_await readSale;
        // The data service can go while the sale is read (a restore
        // rebuilds the services): its lines are then not read at all.
        if (!db) {
            failure = QStringLiteral("أُغلقت قاعدة البيانات");
        } else {
            QCoro::Task<QList<SaleItemModel>> readLines = db->getSaleItems(*sale.id);
            lines = co_await readLines;
            // A missing sale becomes a failure, which ends the task before the stored sale is
            // dereferenced.
            if (!stored)
                failure = QStringLiteral("الفاتورة غير موجودة");
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self)
        co_return false;
    emit self->loadingChanged(false);
    if (!failure.isEmpty()) {
        qCDebug(lcSales).noquote() << QStringLiteral("loadSaleForEdit error: %1").arg(failure);
        notices::failure(QStringLiteral("تعذر تحميل الفاتورة للتعديل: %1").arg(failure));
        co_return false;
    }
    // Judged on the sale and lines just read, not on the copy the caller passed, and before the
    // cart is touched.
    if (!dataops::isEditableSale(*stored, lines)) {
        notices::refusal(QStringLiteral("تنبيه"), dataops::edits::kNotEditable);
        co_return false;
    }
    // The edit goes ahead: the cart becomes the stored sale's.
    self->takeStoredSale(*stored, lines);
    co_return true;
}

void SaleCheckout::takeStoredSale(const SaleModel& stored, const QList<SaleItemModel>& lines)
{
    // Has to come first: it ends any earlier edit and drops its stock credit, so running it later
    // would undo the edit state and the credit added below.
    clearCart();

    setEditState(true, stored);
    emit cartOpenRequested();
    // Written directly instead of through setInvoiceDate(), so the stored date is taken and told
    // even when it equals the one shown. The raised flag makes saleHeader() keep it rather than
    // use the current time.
    m_invoiceDate = stored.date;
    m_invoiceDatePicked = true;
    emit invoiceDateChanged();
    setInvoiceNumberText(stored.invoiceNumber.value_or(QString()));
    setNotesText(stored.notes.value_or(QString()));
    const QString method = stored.paymentMethod.value_or(QString());
    // A sale stored without a method, such as one on credit, shows cash in both fields. A stored
    // method fills both, including words typed by hand.
    setPaymentDetailsText(stored.paymentMethod ? method : kCash);
    setPaymentMethod(method.isEmpty() ? kCash : method);

    appendStoredLines(lines);

    // A customer who is no longer listed leaves the selection empty.
    setSelectedCustomer(customerWithId(stored.customerId));
    setPaymentType(stored.paymentType);
    setAmountPaid(stored.amountPaid);
    setAmountPaidText(SaleCart::decimalText(stored.amountPaid));
    setDiscountValue(stored.discount);
    // The stored discount is already money, whatever way it was entered: 10 percent of 200 was
    // stored as 20 and comes back as an amount of 20.
    setDiscountType(QStringLiteral("amount"));
    setDiscountText(SaleCart::decimalText(stored.discount));
    m_cart.announce();

    showPointOfSale();
    emit closeAllRequested();
}

void SaleCheckout::appendStoredLines(const QList<SaleItemModel>& lines)
{
    for (const SaleItemModel& item : lines) {
        // A stored line is matched to the product list by name. A match brings the product's id
        // and current data, while quantity, price, price tier and cost still come from the sale.
        const std::optional<ProductModel> listed = productNamed(item.productName);
        ProductModel product;
        if (listed) {
            product = *listed;
        } else {
            // Without a match the product is built from the line and has no id, so it is treated
            // like a quick item: no stock check and no stock change.
            product.name = item.productName;
            product.price = item.price;
            product.costPrice = item.costPrice;
            product.category = item.category.value_or(QStringLiteral("عام"));
            product.unit = item.unit;
        }
        CartItem* line = m_cart.appendLine(product, item.isSubUnit);
        // Set on the line itself, so the cart's stock check does not apply. It must come before
        // pieces() is read for the credit below: 3 larger units of 12 give back 36 pieces, so they
        // can be kept even with a stock of 0.
        line->setQuantity(item.quantity);
        line->setPrice(item.price);
        line->setPriceType(item.priceType);
        // Keeps the cost the line was sold with, even if the product's cost has changed since.
        line->setCustomCostPrice(item.costPrice);
        // What the rewrite gives back before it takes.
        if (product.id)
            m_cart.addEditCredit(*product.id, line->pieces());
    }
}

void SaleCheckout::importQuotation(const SaleModel& quotation, const QVariantList& lines)
{
    QList<SaleItemModel> items;
    for (const QVariant& v : lines) {
        // Entries from QML that are not sale items are skipped, and the rest are still imported.
        if (v.canConvert<SaleItemModel>())
            items << v.value<SaleItemModel>();
    }
    importQuotation(quotation, items);
}

void SaleCheckout::importQuotation(const SaleModel& quotation, const QList<SaleItemModel>& lines)
{
    // Also ends an edit in progress, so the imported lines become a new sale and do not rewrite
    // the one that was open.
    clearCart();
    for (const SaleItemModel& item : lines) {
        const std::optional<ProductModel> listed = productNamed(item.productName);
        if (!listed)
            continue; // the product is gone
        CartItem* line = m_cart.appendLine(*listed, item.isSubUnit);
        // Set without a stock check, as a quotation may ask for more than is there;
        // stockFallsShort() looks at it when the sale is completed.
        line->setQuantity(item.quantity);
        line->setPrice(item.price);
        line->setPriceType(item.priceType);
    }
    // A quotation without a customer leaves the selection empty, as clearCart() has set it.
    if (quotation.customerId)
        setSelectedCustomer(customerWithId(quotation.customerId));
    m_cart.announce();
    emit quotationImported();
    showPointOfSale();
}

} // namespace mervato
