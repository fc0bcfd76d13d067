#pragma once
// One product's item movements for its page: the live movements newest
// first, narrowed to a range of days, the check that they add up to the
// product's stock, the repair of the opening movement when they do not, and
// the A4 report of what the range shows. Registered per product (tag: the
// product's id as text) and disposed with its page.
#include "data/models.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QQmlEngine>
#include <optional>

namespace mervato {

class DatabaseService;

// The movements a page shows.
class MovementListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        MovementRole = Qt::UserRole + 1,
        TypeRole,
        LabelRole,
        ToneRole, // "blue", "red", "green", "orange", "purple", "grey"
        IconRole, // icon-font name
        NotesRole, // empty when none
        QuantityTextRole, // "+5.0", "-2.0", "0.0"
        PositiveRole,
        DateTextRole, // "yyyy-MM-dd hh:mm AM"
    };
    explicit MovementListModel(QObject* parent = nullptr)
        : QAbstractListModel(parent)
    {
    }
    void setMovements(QList<ItemMovementModel> movements);
    const QList<ItemMovementModel>& movements() const { return m_movements; }
    int count() const { return int(m_movements.size()); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString toneOf(const QString& type);
    static QString iconOf(const QString& type);
    // "+" before a number above 0; the plain decimal form ("5.0").
    static QString quantityText(double quantity);

signals:
    void countChanged();

private:
    QList<ItemMovementModel> m_movements;
};

class ItemMovementsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Registered per product")
    Q_PROPERTY(mervato::ProductModel product READ product CONSTANT)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString stockText READ stockText CONSTANT)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QVariant startDate READ startDateVariant NOTIFY dateRangeChanged)
    Q_PROPERTY(QVariant endDate READ endDateVariant NOTIFY dateRangeChanged)
    Q_PROPERTY(bool hasDateRange READ hasDateRange NOTIFY dateRangeChanged)
    Q_PROPERTY(QString periodText READ periodText NOTIFY dateRangeChanged)
    Q_PROPERTY(bool isHistoryCorrupted READ isHistoryCorrupted NOTIFY movementsChanged)
    Q_PROPERTY(bool isRepairing READ isRepairing NOTIFY isRepairingChanged)
    Q_PROPERTY(mervato::MovementListModel* filteredMovements READ filteredModel CONSTANT)
public:
    static inline const QString kRepairTitle = QStringLiteral("تصحيح الرصيد الافتتاحي");

    explicit ItemMovementsController(ProductModel product, QObject* parent = nullptr);

    void onInit();

    const ProductModel& product() const { return m_product; }
    QString productName() const { return m_product.name; }
    QString stockText() const;
    bool isLoading() const { return m_loading > 0; }
    bool isRepairing() const { return m_repairing; }
    std::optional<QDate> startDate() const { return m_start; }
    std::optional<QDate> endDate() const { return m_end; }
    QVariant startDateVariant() const;
    QVariant endDateVariant() const;
    bool hasDateRange() const { return m_start && m_end; }
    // "yyyy/MM/dd - yyyy/MM/dd" while both days are set.
    QString periodText() const;
    MovementListModel* filteredModel() { return &m_filtered; }

    const QList<ItemMovementModel>& movements() const { return m_movements; }
    // The movements inside the range, both days whole, in list order.
    QList<ItemMovementModel> filteredMovements() const;
    // Whether the movements, summed in list order from 0.0, differ from the
    // stock the product had when the page opened (exactly, no tolerance).
    bool isHistoryCorrupted() const;
    // The repair confirmation's message.
    Q_INVOKABLE QString repairMessage() const;

    Q_INVOKABLE void loadMovements();
    QCoro::Task<> loadMovementsTask();
    // Both days from QML dates; either may be null.
    Q_INVOKABLE void setDateRange(const QVariant& start, const QVariant& end);
    void setDateRange(std::optional<QDate> start, std::optional<QDate> end);
    Q_INVOKABLE void clearDateRange();
    // After the confirmation: one transaction replaces the opening movements
    // by one corrected opening movement. Success is shown only after it was
    // written; an error shows the error.
    Q_INVOKABLE void fixOpeningBalance();
    QCoro::Task<bool> fixOpeningBalanceTask();
    Q_INVOKABLE void printReport();
    QCoro::Task<bool> printReportTask();

signals:
    void isLoadingChanged();
    void isRepairingChanged();
    void dateRangeChanged();
    void movementsChanged();

private:
    DatabaseService* database() const;
    void updateFiltered();

    ProductModel m_product;
    QList<ItemMovementModel> m_movements;
    MovementListModel m_filtered;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;
    int m_loading = 0;
    bool m_repairing = false;
};

// How a page reaches the controller of its product: registers one
// ItemMovementsController per product (tag: the id as text, else the name;
// a tag already taken keeps its controller) and gives the tag, for a
// PageScope to take the controller and dispose it with the page.
class ItemMovementsPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ItemMovementsPages(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    Q_INVOKABLE static QString registerFor(const mervato::ProductModel& product);
};

} // namespace mervato
