#pragma once
// The floor of a document with a long table: the same cell texts painted
// straight onto QPdfWriter, each cell once, centred in a fixed cell (the
// column widths given, one line a row), the head row on every page, grid
// lines around the cells. Nothing is measured or wrapped: what is left is
// shaping each text once and writing the PDF.
#include <QByteArray>
#include <QFont>
#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace benchdata {

struct FloorTable {
    QList<qreal> widths; // points, left to right
    QStringList header;
    QList<QStringList> rows;
    QFont headFont; // sized
    QFont cellFont; // sized
    qreal rowHeight = 20; // points
    QSizeF page{595.28, 841.89}; // A4, points
    QMarginsF margins{16, 16, 16, 16};
};

// The table's PDF; its pages in `pages`.
QByteArray paintTableToPdf(const FloorTable& table, int* pages = nullptr);

// Times paintTableToPdf(table) as the benchmark's iterations, and counts
// the pages.
void timeTableToPdf(benchmark::State& state, const FloorTable& table);

// A line of `font` in points, as laid out on the layout engine's 720-dpi
// device.
qreal lineHeight(const QFont& font);

// Widths of columns sharing `width` by `flex`, after the fixed ones
// (`fixed` < 0 for a flexible column).
QList<qreal> shareWidths(qreal width, const QList<qreal>& flex, const QList<qreal>& fixed = {});

} // namespace benchdata
