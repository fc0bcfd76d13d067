/*
 * Paints a table directly into a PDF and times it as a benchmark, the plainest work to compare a
 * real layout with. Measures are in points while the device runs at 720 dpi, so kScale converts
 * between them. lineHeight and shareWidths work out row heights and column widths beforehand; the
 * painting takes both as given.
 */
#include "document_floor.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace benchdata {

namespace {
// As the layout engine writes: 720 dpi, painted in points scaled by 10.
constexpr int kScale = 10;
} // namespace

void timeTableToPdf(benchmark::State& state, const FloorTable& table)
{
    int pages = 0;
    for (auto _ : state) {
        const QByteArray bytes = paintTableToPdf(table, &pages);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["pages"] = pages;
}

qreal lineHeight(const QFont& font)
{
    // Only this one-pixel image's resolution matters: 720 / 0.0254 rounds to 28346 dots a metre.
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    device.setDotsPerMeterX(qRound(72 * kScale / 0.0254));
    device.setDotsPerMeterY(qRound(72 * kScale / 0.0254));
    return QFontMetricsF(font, &device).height() / kScale;
}

QList<qreal> shareWidths(qreal width, const QList<qreal>& flex, const QList<qreal>& fixed)
{
    QList<qreal> out(flex.size(), 0);
    qreal room = width, sum = 0;
    // Fixed widths come off first, since flexible columns share what is left. Width 100, flex 1,
    // 3, 0 and fixed -1, -1, 20 leave 80 over a sum of 4: 20, 60 and 20.
    for (qsizetype i = 0; i < flex.size(); ++i) {
        if (fixed.value(i, -1) >= 0) {
            out[i] = fixed.at(i);
            room -= fixed.at(i);
        } else {
            sum += flex.at(i);
        }
    }
    for (qsizetype i = 0; i < flex.size(); ++i)
        if (fixed.value(i, -1) < 0)
            out[i] = room * flex.at(i) / sum;
    return out;
}

QByteArray paintTableToPdf(const FloorTable& t, int* pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72 * kScale);
    // Zero page margins put the painter's origin at the paper's corner; the table's own margins
    // are added by hand below.
    writer.setPageLayout(QPageLayout(QPageSize(t.page, QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    QPainter painter(&writer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(Qt::RightToLeft);
    painter.scale(kScale, kScale);
    painter.setPen(QPen(Qt::black, 0.5));

    const qreal left = t.margins.left();
    const qreal top = t.margins.top();
    const qreal bottom = t.page.height() - t.margins.bottom();
    qreal tableWidth = 0;
    for (qreal w : t.widths)
        tableWidth += w;
    // Text is drawn at device size (unscaled) so that fonts keep their size
    // the way the engine's 720-dpi layout does.
    auto paintRow = [&](const QStringList& cells, const QFont& font, qreal y) {
        painter.save();
        painter.scale(1.0 / kScale, 1.0 / kScale);
        painter.setFont(font);
        qreal x = left;
        for (qsizetype c = 0; c < cells.size() && c < t.widths.size(); ++c) {
            const QRectF cell(x * kScale, y * kScale, t.widths.at(c) * kScale, t.rowHeight * kScale);
            painter.drawText(cell, Qt::AlignCenter, cells.at(c));
            x += t.widths.at(c);
        }
        painter.restore();
        painter.drawLine(QPointF(left, y + t.rowHeight), QPointF(left + tableWidth, y + t.rowHeight));
    };
    // Needs y just under the last row, and must run before newPage: the lines below the rows are
    // already drawn by paintRow.
    auto closePage = [&](qreal pageTop, qreal y) {
        qreal x = left;
        painter.drawLine(QPointF(x, pageTop), QPointF(left + tableWidth, pageTop));
        painter.drawLine(QPointF(x, pageTop), QPointF(x, y));
        for (qreal w : t.widths) {
            x += w;
            painter.drawLine(QPointF(x, pageTop), QPointF(x, y));
        }
    };

    int count = 1;
    qreal y = top;
    paintRow(t.header, t.headFont, y);
    y += t.rowHeight;
    for (const QStringList& row : t.rows) {
        // With the default sizes the head ends at 36 and the limit is 825.89, so 39 rows fit and
        // the 40th opens page two.
        if (y + t.rowHeight > bottom) {
            closePage(top, y);
            writer.newPage();
            ++count;
            y = top;
            paintRow(t.header, t.headFont, y);
            y += t.rowHeight;
        }
        paintRow(row, t.cellFont, y);
        y += t.rowHeight;
    }
    closePage(top, y);
    // Ending the painter writes the rest of the PDF into bytes, so it must come before the return.
    painter.end();
    if (pages)
        *pages = count;
    return bytes;
}

} // namespace benchdata
