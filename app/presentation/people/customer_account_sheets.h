#pragma once
// What two sheets of the customer account page show, each read once when
// the sheet opens: the lines of one invoice (the invoice details sheet) and
// the profit made on each of the customer's invoices (the profit sheet).
// The sheets make one of these, hand it the account's controller and call
// load(); the figures and texts come from here, the sheet only shows them.
#include "data/models.h"
#include "presentation/common/row_list_model.h"
#include "presentation/people/customer_details_controller.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace mervato {

// The lines of one sale, archived lines too.
class SaleInvoiceLines : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        mervato::CustomerDetailsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(mervato::SaleModel sale READ sale WRITE setSale NOTIFY saleChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadingChanged)
public:
    enum Role {
        LineRole = Qt::UserRole + 1,
        ProductNameRole,
        QuantityTextRole, // plain decimal: "2.0"
        PriceRole,
        LineTotalRole, // price x quantity sold (returns not deducted)
        ReturnedTextRole, // plain decimal, "" when nothing came back
        CanReturnRole, // a part of the line may still come back
    };

    explicit SaleInvoiceLines(QObject* parent = nullptr);

    CustomerDetailsController* controller() const { return m_controller; }
    void setController(CustomerDetailsController* controller);
    const SaleModel& sale() const { return m_sale; }
    void setSale(const SaleModel& sale);
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }

    // Reads the lines once.
    // The product a line's partial-return dialog works with (as the sales
    // history's details sheet finds it), or null.
    Q_INVOKABLE QVariant productFor(const mervato::SaleItemModel& line) const;
    Q_INVOKABLE void load();
    QCoro::Task<> loadTask();

    int count() const override { return m_rows.size(); }
    const SaleItemModel& at(int row) const { return m_rows.at(row); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();
    void saleChanged();
    void loadingChanged();

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    QPointer<CustomerDetailsController> m_controller;
    SaleModel m_sale;
    RowsOf<SaleItemModel> m_rows;
    bool m_loading = false;
    bool m_loaded = false;
};

// One line of an invoice in the profit breakdown: the quantity kept after
// returns, what came back, and the line's profit ("+150" / "-20" as text).
struct ProfitLine {
    Q_GADGET
    QML_VALUE_TYPE(profitLine)
    Q_PROPERTY(QString productName MEMBER productName CONSTANT)
    Q_PROPERTY(QString unit MEMBER unit CONSTANT)
    Q_PROPERTY(double netQuantity MEMBER netQuantity CONSTANT)
    Q_PROPERTY(double returnedQuantity MEMBER returnedQuantity CONSTANT)
    Q_PROPERTY(double price MEMBER price CONSTANT)
    Q_PROPERTY(double costPrice MEMBER costPrice CONSTANT)
    Q_PROPERTY(double profit MEMBER profit CONSTANT)
    Q_PROPERTY(QString profitText MEMBER profitText CONSTANT)
public:
    QString productName;
    QString unit;
    double netQuantity = 0;
    double returnedQuantity = 0;
    double price = 0;
    double costPrice = 0;
    double profit = 0;
    QString profitText;
};

// The profit of the customer's invoices, newest first, and their totals.
class CustomerProfitBreakdown : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        mervato::CustomerDetailsController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(double totalSales READ totalSales NOTIFY changed)
    Q_PROPERTY(double totalProfit READ totalProfit NOTIFY changed)
    // "15.0%"
    Q_PROPERTY(QString marginText READ marginText NOTIFY changed)
public:
    enum Role {
        TitleRole = Qt::UserRole + 1, // "فاتورة #<number or id>"
        DateRole,
        TotalRole,
        ProfitRole,
        ProfitTextRole, // "+150" / "-20"
        MarginTextRole, // "12.5%"
        EffectiveDiscountRole,
        HasPartialReturnRole,
        // One `profitLine` per line.
        ItemsRole,
    };

    explicit CustomerProfitBreakdown(QObject* parent = nullptr);

    CustomerDetailsController* controller() const { return m_controller; }
    void setController(CustomerDetailsController* controller);
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    int count() const { return int(m_rows.size()); }
    double totalSales() const { return m_totalSales; }
    double totalProfit() const { return m_totalProfit; }
    QString marginText() const;

    Q_INVOKABLE void load();
    QCoro::Task<> loadTask();
    // The rows as the data service gives them (tests).
    void setRows(const QVariantList& rows);

    // "+" before a profit of 0 or more; a negative one keeps its own sign.
    // Kept left to right, the sign in front, inside an Arabic line.
    static QString signedAmount(double value);
    // Exactly one decimal and "%", kept left to right ("-12.5%").
    static QString percentText(double value);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();
    void changed();

private:
    QPointer<CustomerDetailsController> m_controller;
    QList<QVariantMap> m_rows;
    double m_totalSales = 0;
    double m_totalProfit = 0;
    bool m_loading = false;
    bool m_loaded = false;
};

} // namespace mervato
