// The ways back to the point of sale from the pages of the top row of the
// home tab's grid: the vault, the suppliers (with a supplier's payment and
// its success dialog) and the customers. A dialog or a sheet is opened and
// closed on the page, the page is left, and a reader scans at every pace of
// its Enter (postest::walkTheWayBack, pos_keyboard.h). The table's pages
// are shared out over three programs, so that each ends well within the
// time a test may take.
#include "pos_keyboard.h"

using namespace postest;

class TestPosWayBackTop : public QObject {
    Q_OBJECT
    ShopRoots m_roots;

private slots:
    void cleanup() { m_roots.caseEnded(); }
    void cleanupTestCase() { m_roots.end(); }

    void aScanAfterAPopupOnAPageAndTheWayBack_data()
    {
        addWayBackRows({QStringLiteral("vault"), QStringLiteral("suppliers"), QStringLiteral("customers")});
    }
    void aScanAfterAPopupOnAPageAndTheWayBack() { walkTheWayBack(m_roots); }
};

QTEST_MAIN(TestPosWayBackTop)
#include "tst_pos_way_back_top.moc"
