#pragma once
// The cash vault's log as the vault screen lists it: the entries of the
// chosen period, newest first, read from the data service a page at a time
// (the first page comes with the figures, the next ones when the list is
// scrolled to its end), each with the texts the screen shows: its label and
// detail line, its date group, its sign and amount.
//
// A reload after a write reads the log again as far as it was shown and
// keeps what stayed: new entries are inserted where they belong and gone
// ones removed, so a scrolled list stays where it was.
#include "data/models.h"
#include "services/data/ops_finance.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QQmlEngine>
#include <functional>

namespace mervato {

class VaultLogModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its controller")
    // Entries read so far.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Entries the log holds.
    Q_PROPERTY(int totalCount READ totalCount NOTIFY totalCountChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
public:
    enum Role {
        EntryRole = Qt::UserRole + 1, // the VaultTransactionModel
        TitleRole,
        AmountRole,
        DateRole,
        TypeRole,
        NotesRole, // empty when none
        IsDeletedRole,
        LabelRole, // displayLabel()
        DetailRole, // detailLine(), empty when none
        GroupRole, // dateGroup() of the entry
        InflowRole, // the amount is above 0
        SignRole, // "+ " or "- "
        AmountTextRole, // the amount without its sign, formatted
    };

    // Entries a page reads.
    static constexpr int kPageSize = 100;
    // Reads one page of the log.
    using PageReader = std::function<QCoro::Task<dataops::VaultLogPage>(dataops::VaultLogRequest)>;

    explicit VaultLogModel(QObject* parent = nullptr);

    void setPageReader(PageReader reader) { m_reader = std::move(reader); }

    // Shows a log: how it is read, its first page and its size. `now` names
    // the date groups. A log read the same way as the one shown is merged
    // into it (see the header); any other replaces it.
    void show(QList<dataops::VaultWindow> segments, bool includeDeleted, const dataops::VaultLogPage& firstPage,
              int totalCount, const QDateTime& now);
    // Nothing shown (and nothing more to read).
    void clear();

    int count() const { return int(m_rows.size()); }
    int totalCount() const { return m_total; }
    bool loadingMore() const { return m_loadingMore; }
    const QList<VaultTransactionModel>& entries() const { return m_rows; }
    // Whether the whole log has been read.
    bool complete() const { return m_complete; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Reads the next page (tests wait for it); nothing while one is read.
    QCoro::Task<> fetchMoreTask();

    // ---- the texts of an entry ---------------------------------------------------------
    // The label of an entry's title: its text before the first ":" (the
    // whole title without one), "استرداد قيمة مصروف" for a cancelled
    // expense, "صرف مصروفات" for any other expense, "سحب نقدي" and
    // "إيداع نقدي" for withdrawals and deposits; " (ملغاة)" after it when
    // the entry is archived.
    static QString displayLabel(const QString& title, bool archived);
    // The text between the first and the second ":" of the title, trimmed;
    // empty without one.
    static QString detailLine(const QString& title);
    // "اليوم", "أمس", "هذا الأسبوع" (2 to 6 days back, and any day after
    // today), "هذا الشهر" (earlier this month), else "<year>/<month>".
    static QString dateGroup(const QDateTime& date, const QDateTime& now);

signals:
    void countChanged();
    void totalCountChanged();
    void loadingMoreChanged();

private:
    void setLoadingMore(bool loading);
    void setTotal(int total);

    QList<VaultTransactionModel> m_rows;
    QList<dataops::VaultWindow> m_segments;
    bool m_includeDeleted = false;
    dataops::VaultLogCursor m_cursor;
    bool m_complete = true;
    int m_total = 0;
    bool m_loadingMore = false;
    QDateTime m_now;
    // Bumped by every show() and clear(): a page read for an older log is dropped.
    quint64 m_generation = 0;
    // A page asked for by fetchMore() and not started yet.
    bool m_fetchQueued = false;
    PageReader m_reader;
};

} // namespace mervato
