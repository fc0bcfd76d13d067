#pragma once
// What the sales history's two sheets over one stored sale show, worked out
// here so that the sheets only bind: the details sheet (its lines with their
// returns, which actions it offers, the customer's name) and the profit sheet
// (each remaining line's revenue, cost and profit, and the sale's totals and
// margin). Each sheet makes one of these, sets `sale`, and the lines load.
#include "data/models.h"
#include "presentation/common/row_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace mervato {

class DatabaseService;

// ---- the lines of a sale -------------------------------------------------------------------

// The lines of one sale as its details sheet lists them.
class SaleLineListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its sheet")
public:
    enum Role {
        LineRole = Qt::UserRole + 1,
        ProductNameRole,
        QuantityTextRole, // "2.0"
        UnitTextRole, // the line's unit, or "وحدة"
        PriceRole,
        AmountRole, // price x quantity sold
        ReturnedQuantityRole,
        ReturnedTextRole, // "مرتجع: 1.0" when some came back, else ""
        RemainingRole, // quantity - returned quantity
        CanPartialReturnRole,
        IsDeletedRole,
    };

    explicit SaleLineListModel(QObject* parent = nullptr);

    // `returnable`: the sale takes partial returns (neither returned nor archived).
    void setLines(QList<SaleItemModel> lines, bool returnable);
    int count() const override { return m_rows.size(); }
    const SaleItemModel& at(int row) const { return m_rows.at(row); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<SaleItemModel> m_rows;
    bool m_returnable = false;
};

// ---- the details sheet ------------------------------------------------------------------

class SaleDetailsSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mervato::SaleModel sale READ sale WRITE setSale NOTIFY saleChanged)
    // Every line, archived ones too, as the sheet lists them.
    Q_PROPERTY(mervato::SaleLineListModel* lines READ lines CONSTANT)
    Q_PROPERTY(bool linesLoading READ linesLoading NOTIFY linesLoadingChanged)
    // The reports of partial returns are offered: a live line has a returned
    // quantity (false while that read runs or when it failed).
    Q_PROPERTY(bool showReturnReports READ showReturnReports NOTIFY showReturnReportsChanged)
    Q_PROPERTY(QString documentNumber READ documentNumber NOTIFY saleChanged)
    // "نقدي", "آجل" or "جزئي".
    Q_PROPERTY(QString paymentTypeText READ paymentTypeText NOTIFY saleChanged)
    Q_PROPERTY(bool isCash READ isCash NOTIFY saleChanged)
    // The customer's name from the point of sale's customers, or "عميل غير
    // معروف (مُعرف: <id>)"; "" without a customer.
    Q_PROPERTY(QString customerText READ customerText NOTIFY saleChanged)
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY saleChanged)
    // The stored line count.
    Q_PROPERTY(int itemsCount READ itemsCount NOTIFY saleChanged)
    // Archived: struck lines, no actions at all.
    Q_PROPERTY(bool isArchived READ isArchived NOTIFY saleChanged)
    // Print, share, edit and profit (not archived).
    Q_PROPERTY(bool showActions READ showActions NOTIFY saleChanged)
    // The full return and the lines' partial returns (neither returned nor archived).
    Q_PROPERTY(bool canReturn READ canReturn NOTIFY saleChanged)
    // "تحليل الربح", or "تحليل الربح الأصلي" for a returned sale.
    Q_PROPERTY(QString profitButtonText READ profitButtonText NOTIFY saleChanged)
public:
    explicit SaleDetailsSheet(QObject* parent = nullptr);

    const SaleModel& sale() const { return m_sale; }
    // Shows the sale and loads its lines (all, and the live ones for the
    // reports row).
    void setSale(const SaleModel& sale);
    SaleLineListModel* lines() { return &m_lines; }
    bool linesLoading() const { return m_linesLoading; }
    bool showReturnReports() const { return m_showReports; }
    QString documentNumber() const;
    QString paymentTypeText() const;
    bool isCash() const { return m_sale.paymentType == codes::kPaymentCash; }
    QString customerText() const;
    int itemsCount() const { return int(m_sale.itemsCount); }
    bool hasCustomer() const { return m_sale.customerId.has_value(); }
    bool isArchived() const { return m_sale.isDeleted; }
    bool showActions() const { return !m_sale.isDeleted; }
    bool canReturn() const { return !m_sale.isDeleted && !m_sale.isReturn; }
    QString profitButtonText() const;

    // The product a line's partial-return dialog works with: the first of the
    // point of sale's products with exactly the line's name, or null.
    Q_INVOKABLE QVariant productFor(const mervato::SaleItemModel& line) const { return productOf(line); }
    static QVariant productOf(const SaleItemModel& line);

signals:
    void saleChanged();
    void linesLoadingChanged();
    void showReturnReportsChanged();

private:
    QCoro::Task<> load(quint64 generation, qint64 saleId);

    QPointer<DatabaseService> m_database;
    SaleModel m_sale;
    SaleLineListModel m_lines;
    bool m_linesLoading = false;
    bool m_showReports = false;
    quint64 m_generation = 0;
};

// ---- the profit sheet -------------------------------------------------------------------

// One remaining line of a sale as the profit sheet shows it.
struct SaleProfitRow {
    QString name;
    QString unit; // the line's unit, or "وحدة"
    double quantity = 0; // net: sold less returned
    double price = 0;
    double costPrice = 0;
    double revenue = 0;
    double cost = 0;
    double profit = 0;
    bool hasCost = false;
    double margin = 0; // profit / revenue x 100, 0 without revenue
};

struct SaleProfit {
    QList<SaleProfitRow> rows;
    double totalSales = 0;
    double totalCost = 0;
    double profit = 0;
    double margin = 0; // profit / total sales x 100, 0 without sales
    bool isLoss = false;
    bool missingCost = false; // some shown line has no cost price
};

// The profit of the lines as stored: lines with nothing left are left out;
// no share of the invoice discount is taken off.
SaleProfit saleProfit(const QList<SaleItemModel>& lines);

class SaleProfitListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its sheet")
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        UnitRole,
        QuantityRole,
        QuantityTextRole, // "2.0"
        PriceRole,
        CostPriceRole,
        RevenueRole,
        CostRole,
        ProfitRole,
        HasCostRole,
        MarginRole,
        MarginTextRole, // "40.0%"
        BarFillRole, // |margin| / 100 held within 0..1
    };
    explicit SaleProfitListModel(QObject* parent = nullptr);
    void setRows(QList<SaleProfitRow> rows) { replaceAll(m_rows, std::move(rows)); }
    int count() const override { return m_rows.size(); }
    const SaleProfitRow& at(int row) const { return m_rows.at(row); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override;

private:
    RowsOf<SaleProfitRow> m_rows;
};

class SaleProfitSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mervato::SaleModel sale READ sale WRITE setSale NOTIFY saleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY figuresChanged)
    Q_PROPERTY(mervato::SaleProfitListModel* rows READ rows CONSTANT)
    Q_PROPERTY(double totalSales READ totalSales NOTIFY figuresChanged)
    Q_PROPERTY(double totalCost READ totalCost NOTIFY figuresChanged)
    Q_PROPERTY(double profit READ profit NOTIFY figuresChanged)
    // |profit|: the large amount (the title and colour tell a loss).
    Q_PROPERTY(double profitAmount READ profitAmount NOTIFY figuresChanged)
    Q_PROPERTY(double margin READ margin NOTIFY figuresChanged)
    // "40.0%", "-12.5%".
    Q_PROPERTY(QString marginText READ marginText NOTIFY figuresChanged)
    Q_PROPERTY(bool isLoss READ isLoss NOTIFY figuresChanged)
    Q_PROPERTY(bool missingCost READ missingCost NOTIFY figuresChanged)
    Q_PROPERTY(bool isReturned READ isReturned NOTIFY saleChanged)
    // "فاتورة مرتجعة - الربح الأصلي", "خسارة الفاتورة" or "ربح الفاتورة".
    Q_PROPERTY(QString title READ title NOTIFY figuresChanged)
    Q_PROPERTY(QString documentNumber READ documentNumber NOTIFY saleChanged)
public:
    explicit SaleProfitSheet(QObject* parent = nullptr);

    const SaleModel& sale() const { return m_sale; }
    // Shows the sale and loads its lines, archived ones too.
    void setSale(const SaleModel& sale);
    bool loading() const { return m_loading; }
    SaleProfitListModel* rows() { return &m_rows; }
    double totalSales() const { return m_profit.totalSales; }
    double totalCost() const { return m_profit.totalCost; }
    double profit() const { return m_profit.profit; }
    double profitAmount() const { return std::abs(m_profit.profit); }
    double margin() const { return m_profit.margin; }
    QString marginText() const;
    bool isLoss() const { return m_profit.isLoss; }
    bool missingCost() const { return m_profit.missingCost; }
    bool isReturned() const { return m_sale.isReturn; }
    QString title() const;
    QString documentNumber() const;

    // "40.0%" (one decimal).
    static QString percentText(double value);

signals:
    void saleChanged();
    void figuresChanged();

private:
    QCoro::Task<> load(quint64 generation, qint64 saleId);

    QPointer<DatabaseService> m_database;
    SaleModel m_sale;
    SaleProfit m_profit;
    SaleProfitListModel m_rows;
    bool m_loading = false;
    quint64 m_generation = 0;
};

} // namespace mervato
