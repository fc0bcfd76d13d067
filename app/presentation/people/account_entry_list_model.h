#pragma once
// The entries of a person's account as its transactions list shows them:
// the label and detail line made from the title, the signed amount text,
// the kind that chooses the card's colours and icon, and whether the entry
// may be corrected by hand.
#include "data/models.h"
#include "presentation/common/row_list_model.h"

#include <optional>

namespace mervato {

// The label of an entry's card and the detail line under it.
struct EntryLabel {
    QString label;
    std::optional<QString> detail;
};

class AccountEntryListModel : public mervato::RowListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
public:
    enum Role {
        EntryRole = Qt::UserRole + 1,
        EntryIdRole,
        TitleRole,
        LabelRole,
        DetailRole, // "" when none
        AmountTextRole, // "+ 150" / "- 150"
        IsCreditRole, // the "+ " sign
        DateRole,
        KindRole,
        IsDeletedRole,
        CanEditRole,
    };

    // Whose account: the label and colour rules of a customer's entries
    // differ from a supplier's.
    enum class Side { Customer, Supplier };

    explicit AccountEntryListModel(QObject* parent = nullptr);

    void setSide(Side side) { m_side = side; }
    // The name the detail lines leave out.
    void setPersonName(const QString& name);
    void setEntries(QList<VaultTransactionModel> entries) { replaceAll(m_rows, std::move(entries)); }

    int count() const override { return m_rows.size(); }
    const VaultTransactionModel& at(int row) const { return m_rows.at(row); }

    // The label rules: the base text before the first ":" (or "#"; for a
    // supplier also the words "فاتورة شراء" or "عملية شراء" before a
    // reference), named by what it holds (a customer's: "قبض", "دفع", "بيع",
    // "مديونية", "مرتجع"; a supplier's: "دفع", "قبض", "شراء", "مديونية",
    // "مرتجع"), and the detail after it without the person's name (a
    // supplier's "#" reference without the note after " -");
    // " (ملغاة)" after an archived one.
    static EntryLabel labelOf(const QString& title, const QString& personName, bool archived,
                              Side side = Side::Customer);
    // "+ " for "payment", "discount" and "debt_decrease" (and a supplier's
    // "supplier_payment"), else "- ".
    static bool isCreditSign(const QString& type, Side side = Side::Customer);
    // "payment", "debt_increase", "return", "discount", "sale" (a
    // supplier's "purchase"), "in", "out" or "archived": the card's colours
    // and icon.
    static QString kindOf(const VaultTransactionModel& entry, Side side = Side::Customer);
    // Whether the entry may be corrected: not the payment or refund of an invoice.
    static bool canEdit(const QString& type);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant item(int row) const override { return QVariant::fromValue(at(row)); }

private:
    RowsOf<VaultTransactionModel> m_rows;
    QString m_personName;
    Side m_side = Side::Customer;
};

} // namespace mervato
