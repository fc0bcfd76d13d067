// The ways back to the point of sale from the pages of the middle row of
// the home tab's grid: the expenses, the sales history and the purchases.
// A dialog or a sheet is opened and closed on the page, the page is left,
// and a reader scans at every pace of its Enter (postest::walkTheWayBack,
// pos_keyboard.h). The table's pages are shared out over three programs,
// so that each ends well within the time a test may take.
#include "pos_keyboard.h"

using namespace postest;

class TestPosWayBackMiddle : public QObject {
    Q_OBJECT
    ShopRoots m_roots;

private slots:
    void cleanup() { m_roots.caseEnded(); }
    void cleanupTestCase() { m_roots.end(); }

    void aScanAfterAPopupOnAPageAndTheWayBack_data()
    {
        addWayBackRows({QStringLiteral("expenses"), QStringLiteral("sales"), QStringLiteral("purchases")});
    }
    void aScanAfterAPopupOnAPageAndTheWayBack() { walkTheWayBack(m_roots); }
};

QTEST_MAIN(TestPosWayBackMiddle)
#include "tst_pos_way_back_middle.moc"
