// The ways back to the point of sale from the pages of the home tab's grid.
// A dialog or a sheet is opened and closed on a page, the page is left, and
// a reader scans at every pace of its Enter (postest::walkTheWayBack,
// pos_keyboard.h). ctest runs this program once per row of the grid
// (MERVATO_HOME_ROW: "top", "middle" or "bottom"), so that each run ends
// well within the time a test may take; without it every row is walked.
#include "pos_keyboard.h"

using namespace postest;

namespace {

// The pages of each row of the home grid, by their module keys: the
// suppliers with a supplier's payment and its success dialog, the
// inventory with its own import instructions.
QStringList pagesOfRow(const QByteArray& row)
{
    const QList<std::pair<QByteArray, QStringList>> rows = {
        {"top", {QStringLiteral("vault"), QStringLiteral("suppliers"), QStringLiteral("customers")}},
        {"middle", {QStringLiteral("expenses"), QStringLiteral("sales"), QStringLiteral("purchases")}},
        {"bottom", {QStringLiteral("quotations"), QStringLiteral("inventory"), QStringLiteral("reports")}},
    };
    QStringList pages;
    for (const auto& [name, modules] : rows) {
        if (row.isEmpty() || row == name)
            pages += modules;
    }
    return pages;
}

} // namespace

class TestPosWayBack : public QObject {
    Q_OBJECT
    ShopRoots m_roots;

private slots:
    void initTestCase()
    {
        const QByteArray row = qgetenv("MERVATO_HOME_ROW");
        QVERIFY2(!pagesOfRow(row).isEmpty(), qPrintable("no row of the home grid is named " + row));
    }
    void cleanup() { m_roots.caseEnded(); }
    void cleanupTestCase() { m_roots.end(); }

    void aScanAfterAPopupOnAPageAndTheWayBack_data() { addWayBackRows(pagesOfRow(qgetenv("MERVATO_HOME_ROW"))); }
    void aScanAfterAPopupOnAPageAndTheWayBack() { walkTheWayBack(m_roots); }
};

QTEST_MAIN(TestPosWayBack)
#include "tst_pos_way_back.moc"
