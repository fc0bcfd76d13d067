/*
 * Turns account entries into the texts and flags a list card shows, for a customer or a supplier.
 * Rows arrive through setEntries, and data() works out each answer on request from the row, m_side
 * and m_personName without storing it. labelOf splits and renames the title, while the sign, the
 * kind and the right to edit depend mainly on the entry's type. setSide sends no signal, so it
 * belongs before setEntries.
 */
#include "account_entry_list_model.h"

#include "core/utils/formatters.h"

#include <QRegularExpression>
#include <cmath>

namespace mervato {

AccountEntryListModel::AccountEntryListModel(QObject* parent)
    : RowListModel(parent)
{
}

void AccountEntryListModel::setPersonName(const QString& name)
{
    if (name == m_personName)
        return;
    m_personName = name;
    // The name affects the detail alone, so labels need no refresh. With no rows, index(count() -
    // 1) would be an invalid index, hence the guard.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {DetailRole});
}

// The title is first cut into base and detail, a colon taking precedence over "#"; then the base
// is renamed by the words it holds. A base with none of those words stays as written.
EntryLabel AccountEntryListModel::labelOf(const QString& title, const QString& personName, bool archived, Side side)
{
    const bool supplier = side == Side::Supplier;
    QString base;
    std::optional<QString> detail;
    const qsizetype colon = title.indexOf(QLatin1Char(':'));
    const qsizetype hash = title.indexOf(QLatin1Char('#'));
    if (colon >= 0) {
        base = title.left(colon).trimmed();
        const QString after = title.mid(colon + 1);
        const qsizetype second = after.indexOf(QLatin1Char(':'));
        QString part = (second >= 0 ? after.left(second) : after).trimmed();
        // With nothing after the colon the detail stays unset; with only spaces it is set but
        // empty. Text from a second colon on is dropped, so "a: b: c" gives "b".
        if (!after.isEmpty()) {
            // An empty name is ruled out because contains() is true for it, and a leading dash
            // would then be stripped. With the name "Ali", "Ali - 12" becomes "- 12" and then
            // "12"; only the first occurrence is removed.
            if (!personName.isEmpty() && part.contains(personName)) {
                part.remove(part.indexOf(personName), personName.size());
                part = part.trimmed();
                if (part.startsWith(QLatin1Char('-')))
                    part = part.mid(1).trimmed();
            }
            detail = part;
        }
    } else if (hash >= 0) {
        base = title.left(hash).trimmed();
        const QString after = title.mid(hash + 1);
        const qsizetype second = after.indexOf(QLatin1Char('#'));
        QString reference = (second >= 0 ? after.left(second) : after).trimmed();
        // A supplier's reference ends where a note after " -" begins.
        if (supplier) {
            const qsizetype note = reference.indexOf(QStringLiteral(" -"));
            if (note >= 0)
                reference = reference.left(note).trimmed();
        }
        // "فاتورة #12 - x" gives "#12" for a supplier but "#12 - x" for a customer.
        detail = QLatin1Char('#') + reference;
    } else if (supplier) {
        // Static, so the expression is built once. "فاتورة شراء 57 نقدا" gives the base "فاتورة
        // شراء" and the detail "#57"; words after the reference are dropped.
        static const QRegularExpression kPurchaseRef(QStringLiteral("^(فاتورة شراء|عملية شراء)\\s+(\\S+)"));
        const QRegularExpressionMatch m = kPurchaseRef.match(title.trimmed());
        if (m.hasMatch()) {
            base = m.captured(1);
            detail = QLatin1Char('#') + m.captured(2);
        } else {
            base = title;
        }
    } else {
        base = title;
    }

    if (supplier) {
        // The order matters: the label given for "قبض" itself contains "دفع", so testing "قبض"
        // first would let this test rename it again.
        if (base.contains(QStringLiteral("دفع")))
            base = QStringLiteral("سداد نقدى");
        if (base.contains(QStringLiteral("قبض")))
            base = QStringLiteral("دفعة مقبوضة");
        // Without the second condition "مرتجع شراء" would become a purchase invoice here and lose
        // the word the return test below looks for.
        if (base.contains(QStringLiteral("شراء")) && !base.contains(QStringLiteral("مرتجع")))
            base = QStringLiteral("فاتورة مشتريات");
        if (base.contains(QStringLiteral("مديونية")))
            base = QStringLiteral("تعديل رصيد");
        if (base.contains(QStringLiteral("مرتجع")))
            base = QStringLiteral("مرتجع مشتريات");
        // Added after the renaming, which replaces the whole base and would drop the suffix.
        if (archived)
            base += QStringLiteral(" (ملغاة)");
        return {base, detail};
    }
    // For a customer the roles are reversed: "قبض" gives the label that "دفع" gives on the
    // supplier side.
    if (base.contains(QStringLiteral("قبض")))
        base = QStringLiteral("سداد نقدى");
    if (base.contains(QStringLiteral("دفع")))
        base = QStringLiteral("دفعة صادرة");
    if (base.contains(QStringLiteral("بيع")) && !base.contains(QStringLiteral("مرتجع")))
        base = QStringLiteral("فاتورة مبيعات");
    if (base.contains(QStringLiteral("مديونية")))
        base = QStringLiteral("تعديل رصيد");
    if (base.contains(QStringLiteral("مرتجع")))
        base = QStringLiteral("مرتجع مبيعات");
    if (archived)
        base += QStringLiteral(" (ملغاة)");
    return {base, detail};
}

// Goes by type and side, not by the amount's sign; an unlisted type counts as a minus.
bool AccountEntryListModel::isCreditSign(const QString& type, Side side)
{
    if (side == Side::Supplier && type == QLatin1String("supplier_payment"))
        return true;
    return type == QLatin1String("payment") || type == QLatin1String("discount")
        || type == QLatin1String("debt_decrease");
}

// Deletion wins over the type. A type not listed for the side falls back on the amount's sign,
// with 0 giving "out"; "debt_decrease" takes this path on both sides.
QString AccountEntryListModel::kindOf(const VaultTransactionModel& entry, Side side)
{
    if (entry.isDeleted)
        return QStringLiteral("archived");
    const QString& t = entry.type;
    if (side == Side::Supplier) {
        if (t == QLatin1String("payment") || t == QLatin1String("supplier_payment"))
            return QStringLiteral("payment");
        if (t == QLatin1String("debt_increase") || t == QLatin1String("discount") || t == QLatin1String("purchase"))
            return t;
        if (t == QLatin1String("purchase_return") || t == QLatin1String("return"))
            return QStringLiteral("return");
        return entry.amount > 0 ? QStringLiteral("in") : QStringLiteral("out");
    }
    if (t == QLatin1String("payment") || t == QLatin1String("debt_increase") || t == QLatin1String("discount")
        || t == QLatin1String("sale"))
        return t;
    if (t == QLatin1String("sale_return") || t == QLatin1String("return"))
        return QStringLiteral("return");
    return entry.amount > 0 ? QStringLiteral("in") : QStringLiteral("out");
}

// Names the barred types, so an unknown type counts as editable; data() also requires that the
// entry is not deleted.
bool AccountEntryListModel::canEdit(const QString& type)
{
    return type != QLatin1String("sale") && type != QLatin1String("purchase") && type != QLatin1String("sale_return")
        && type != QLatin1String("purchase_return");
}

QVariant AccountEntryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !m_rows.has(index.row()))
        return {};
    const VaultTransactionModel& e = at(index.row());
    switch (role) {
    case EntryRole: return QVariant::fromValue(e);
    case EntryIdRole: return e.qmlId();
    case Qt::DisplayRole:
    case TitleRole: return e.title;
    case LabelRole: return labelOf(e.title, m_personName, e.isDeleted, m_side).label;
    case DetailRole: return labelOf(e.title, m_personName, e.isDeleted, m_side).detail.value_or(QString());
    // abs() keeps a stored minus from appearing beside the sign chosen by type: a "sale" of 150 or
    // of -150 reads the same.
    case AmountTextRole:
        return (isCreditSign(e.type, m_side) ? QStringLiteral("+ ") : QStringLiteral("- "))
            + SmartFormatter::format(std::abs(e.amount));
    case IsCreditRole: return isCreditSign(e.type, m_side);
    case DateRole: return e.date;
    case KindRole: return kindOf(e, m_side);
    case IsDeletedRole: return e.isDeleted;
    case CanEditRole: return !e.isDeleted && canEdit(e.type);
    default: return {};
    }
}

QHash<int, QByteArray> AccountEntryListModel::roleNames() const
{
    return {{EntryRole, "entry"},   {EntryIdRole, "entryId"},       {TitleRole, "title"},       {LabelRole, "label"},
            {DetailRole, "detail"}, {AmountTextRole, "amountText"}, {IsCreditRole, "isCredit"}, {DateRole, "date"},
            {KindRole, "kind"},     {IsDeletedRole, "isDeleted"},   {CanEditRole, "canEdit"}};
}

} // namespace mervato
