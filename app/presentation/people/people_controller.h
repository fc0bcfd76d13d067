#pragma once
// The one directory of customers and suppliers: every live person loaded
// once and split by type, the date of each person's latest movement, and
// each list filtered by its search text and ordered by a sort key that is
// remembered between runs (key-value store). Adding a person and picking
// one from the phone book also go through here.
//
// Other controllers reload it after their writes (fetchPeople); the
// purchases history follows its supplier list.
#include "core/utils/busy_count.h"
#include "data/models.h"
#include "presentation/sales/sales_list_model.h"
#include "services/settings/stored_choice.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace mervato {

class DatabaseService;
class KeyValueStore;

// What a phone-book picker hands back: the contact's full name, its phone
// numbers in the book's order and the number the user tapped.
struct PickedContact {
    QString fullName;
    QStringList phones;
    QString selectedPhone;
};

class PeopleController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Taken from the registry")
    Q_PROPERTY(mervato::PersonListModel* filteredCustomers READ filteredCustomersModel CONSTANT)
    Q_PROPERTY(mervato::PersonListModel* filteredSuppliers READ filteredSuppliersModel CONSTANT)
    Q_PROPERTY(int customerCount READ customerCount NOTIFY customersChanged)
    Q_PROPERTY(int supplierCount READ supplierCount NOTIFY suppliersChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double customersBalanceTotal READ customersBalanceTotal NOTIFY customersChanged)
    Q_PROPERTY(double suppliersBalanceTotal READ suppliersBalanceTotal NOTIFY suppliersChanged)
    Q_PROPERTY(bool isPrintingReport READ isPrintingReport NOTIFY isPrintingReportChanged)
    Q_PROPERTY(QString customerSearchQuery READ customerSearchQuery WRITE setCustomerSearchQuery NOTIFY
                   customerSearchQueryChanged)
    Q_PROPERTY(QString supplierSearchQuery READ supplierSearchQuery WRITE setSupplierSearchQuery NOTIFY
                   supplierSearchQueryChanged)
    Q_PROPERTY(
        QString customerSortOption READ customerSortOption WRITE setCustomerSortOption NOTIFY customerSortOptionChanged)
    Q_PROPERTY(
        QString supplierSortOption READ supplierSortOption WRITE setSupplierSortOption NOTIFY supplierSortOptionChanged)
public:
    // Stored keys and sort keys.
    static inline const QString kCustomerSortKey = QStringLiteral("customer_sort_option");
    static inline const QString kSupplierSortKey = QStringLiteral("supplier_sort_option");
    static inline const QString kSortName = QStringLiteral("name");
    static inline const QString kSortBalanceDesc = QStringLiteral("balance_desc");
    static inline const QString kSortBalanceAsc = QStringLiteral("balance_asc");
    static inline const QString kSortLastTransaction = QStringLiteral("last_transaction");
    static inline const QString kSortOldestTransaction = QStringLiteral("oldest_transaction");

    // Texts of the contact-permission dialog and the notices of the picker.
    static inline const QString kPermissionTitle = QStringLiteral("صلاحية جهات الاتصال");
    static inline const QString kPermissionText =
        QStringLiteral("يحتاج تطبيق Mervato إلى الوصول لجهات اتصالك لكي تتمكن من اختيار وإضافة العملاء والموردين "
                       "مباشرة وبسرعة من قائمة هاتفك.\n\nبيانات جهات الاتصال لا يتم جمعها أو مشاركتها وتبقى مخزنة "
                       "محلياً على جهازك.");
    static inline const QString kPermissionCancel = QStringLiteral("إلغاء");
    static inline const QString kPermissionConfirm = QStringLiteral("موافق");
    static inline const QString kPermissionRefused =
        QStringLiteral("يجب منح صلاحية الوصول لجهات الاتصال لاستخدام هذه الميزة");
    static inline const QString kPickerFailed = QStringLiteral("حدث خطأ أثناء جلب جهات الاتصال");

    // Opens the phone book and waits for the user's choice; none when the
    // user cancelled. Throws when the picker fails.
    using ContactPicker = std::function<QCoro::Task<std::optional<PickedContact>>()>;

    explicit PeopleController(QObject* parent = nullptr);
    ~PeopleController() override;

    // Reads the two sort choices, starts the first load, and from then on
    // stores each sort choice when it changes.
    void onInit();

    // ---- state ---------------------------------------------------------------------------
    const QList<PersonModel>& customers() const { return m_customers; }
    const QList<PersonModel>& suppliers() const { return m_suppliers; }
    int customerCount() const { return int(m_customers.size()); }
    // The balances of every loaded person of the type added up, signed (a
    // person in credit lowers it), whatever the search shows.
    double customersBalanceTotal() const;
    double suppliersBalanceTotal() const;
    int supplierCount() const { return int(m_suppliers.size()); }
    bool isLoading() const { return m_loading.busy(); }
    bool isPrintingReport() const { return m_printingReport; }
    // Person id -> latest live sale, purchase or vault entry.
    const QHash<qint64, QDateTime>& lastTransactionDates() const { return m_lastTransactionDates; }
    // The latest movement of a person, or null (QML).
    Q_INVOKABLE QVariant lastTransactionDate(const QVariant& personId) const;

    QString customerSearchQuery() const { return m_customerSearchQuery; }
    void setCustomerSearchQuery(const QString& query);
    QString supplierSearchQuery() const { return m_supplierSearchQuery; }
    void setSupplierSearchQuery(const QString& query);
    QString customerSortOption() const { return m_customerSortOption.value(); }
    void setCustomerSortOption(const QString& option);
    QString supplierSortOption() const { return m_supplierSortOption.value(); }
    void setSupplierSortOption(const QString& option);

    // The persons matching the search, in the order of the sort key, made
    // anew at each read; the models show the same, rebuilt at each change.
    QList<PersonModel> filteredCustomers() const;
    QList<PersonModel> filteredSuppliers() const;
    PersonListModel* filteredCustomersModel() { return &m_customerModel; }
    PersonListModel* filteredSuppliersModel() { return &m_supplierModel; }

    // The search and order rules. `query` is lower-cased and matched against
    // the lower-cased name or the phone as stored; an unknown sort key orders
    // by name; persons without a movement count as 2000-01-01 00:00.
    static QList<PersonModel> filterAndSort(const QList<PersonModel>& people, const QString& query,
                                            const QString& sortOption, const QHash<qint64, QDateTime>& lastDates);

    Q_INVOKABLE void clearCustomerSearch() { setCustomerSearchQuery(QString()); }
    Q_INVOKABLE void clearSupplierSearch() { setSupplierSearchQuery(QString()); }

    // ---- loading and writes --------------------------------------------------------------
    // Reloads both lists and the latest movement dates; isLoading is on
    // while a reload started here runs.
    Q_INVOKABLE void fetchPeople();
    QCoro::Task<> fetchPeopleTask();
    // A new person whose opening balance and balance are both
    // `openingBalance`; the lists reload afterwards (not waited for).
    Q_INVOKABLE void addPerson(const QString& name, const QString& phone, const QString& type, const QString& address,
                               double openingBalance);
    QCoro::Task<> addPersonTask(QString name, QString phone, QString type, QString address, double openingBalance);

    // The add sheets' save: the name as typed (an empty one is refused with
    // the notice "الاسم حقل مطلوب"), the phone as the dial code followed by
    // the typed number, the opening balance read from its field (0 when
    // empty; a text that is no number, or a number beyond the bound, is
    // refused with the number fields' words). Starts addPerson and answers
    // true when the sheet may close.
    Q_INVOKABLE bool addPersonFromForm(const QString& name, const QString& dialCode, const QString& phoneText,
                                       const QString& type, const QString& address, const QString& openingBalanceText);

    // ---- balances report ---------------------------------------------------------------------
    // The A4 report of the balances of the customers ("customer") or the
    // suppliers (any other type), exactly as the list shows them (search and
    // order), titled "تقرير أرصدة العملاء" / "تقرير أرصدة الموردين".
    Q_INVOKABLE void printBalancesReport(const QString& type);
    QCoro::Task<bool> printBalancesReportTask(QString type);

    // ---- calling and chatting ----------------------------------------------------------------
    // A "tel:" link of the phone's "+" and digits (Arabic digits made
    // ASCII); nothing else of the stored text reaches the link. Empty when
    // the phone has no digit.
    static QUrl telLink(const QString& phone);
    // The messaging service's click-to-chat address for the phone's digits.
    static QUrl chatLinkFor(const QString& phone);
    // Open the links through the platform; a failure shows its notice
    // ("لا يمكن فتح الاتصال" / "لا يمكن العثور على واتساب").
    Q_INVOKABLE bool callPhone(const QString& phone);
    Q_INVOKABLE bool chatWithPhone(const QString& phone);

    // ---- phone book ------------------------------------------------------------------------
    // Asks for the contacts permission (explaining why first), then opens the
    // picker. The chosen contact arrives through contactPicked(); a refusal,
    // a cancel or a failure end in a notice or in nothing.
    Q_INVOKABLE void pickContact();
    // {"name", "phone"} of the chosen contact, or none.
    QCoro::Task<std::optional<QVariantMap>> pickContactTask();
    // The screen's answer to contactPermissionRequested (a dismissed dialog
    // answers false).
    Q_INVOKABLE void answerContactPermission(bool granted)
    {
        m_permissionAnswer = granted;
        emit contactPermissionAnswered(granted);
    }
    // The map for a picked contact: the full name (empty when none) and the
    // first number with spaces, "-", "(" and ")" taken out (empty when none).
    static QVariantMap contactMap(const PickedContact& contact);
    // This system has no phone book: without a picker, picking ends in the
    // failure notice. Tests set one.
    void setContactPicker(ContactPicker picker) { m_contactPicker = std::move(picker); }

    // Where the sort choices are kept (tests).
    void setStore(KeyValueStore* store) { m_store = store; }

signals:
    void customersChanged();
    void suppliersChanged();
    void isLoadingChanged();
    void isPrintingReportChanged();
    void lastTransactionDatesChanged();
    void customerSearchQueryChanged();
    void supplierSearchQueryChanged();
    void customerSortOptionChanged();
    void supplierSortOptionChanged();
    void filteredCustomersChanged();
    void filteredSuppliersChanged();
    // The screen shows the permission dialog (title, text, buttons) and
    // answers with answerContactPermission().
    void contactPermissionRequested(const QString& title, const QString& message, const QString& cancelText,
                                    const QString& confirmText);
    void contactPermissionAnswered(bool granted);
    // The add dialog fills its name and phone fields.
    void contactPicked(const QVariantMap& contact);

private:
    DatabaseService* database() const;
    KeyValueStore& store() const;
    void adjustLoading(int delta);
    QCoro::Task<bool> askContactPermission();
    // Rebuild a list model from its list, search and sort, then tell the screens.
    void showCustomers();
    void showSuppliers();

    QPointer<DatabaseService> m_database;
    KeyValueStore* m_store = nullptr;
    QList<PersonModel> m_customers;
    QList<PersonModel> m_suppliers;
    PersonListModel m_customerModel;
    PersonListModel m_supplierModel;
    BusyCount m_loading;
    QHash<qint64, QDateTime> m_lastTransactionDates;
    QString m_customerSearchQuery;
    QString m_supplierSearchQuery;
    StoredChoice<QString> m_customerSortOption;
    StoredChoice<QString> m_supplierSortOption;
    ContactPicker m_contactPicker;
    std::optional<bool> m_permissionAnswer;
    bool m_printingReport = false;
};

} // namespace mervato
