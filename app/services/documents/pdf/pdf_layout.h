#pragma once
// The document layout engine. A document is described as blocks (text runs,
// rows, columns, boxes, rules, images, tables, page header and footer); the
// engine measures them, cuts the body into pages, then paints every page
// with QPainter onto QPdfWriter. Pages run right to left: the first child of
// a row stands at the right edge, "start" means right. Tables are the
// exception: their columns are given and drawn from left to right.
//
// All lengths are PDF points (1/72 inch).
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace mervato::pdf {

class Block;
using BlockPtr = std::shared_ptr<Block>;

// Placement across the parent: Start is the right-hand side.
enum class Align { Start, Center, End, Stretch };
// Placement along a row.
enum class MainAlign { Start, Center, End, SpaceBetween };
enum class VAlign { Top, Center, Bottom };

struct TextStyle {
    QFont font;
    qreal size = 10;
    QColor color = Qt::black;
};

struct TextRun {
    QString text;
    TextStyle style;
};

struct Split {
    BlockPtr head; // fits the height asked for
    BlockPtr rest; // goes on the next page
};

class Block {
public:
    virtual ~Block() = default;
    // Width the content takes when nothing limits it.
    virtual qreal naturalWidth() = 0;
    // Lays the block out `width` wide and returns its height.
    virtual qreal layout(qreal width) = 0;
    // Paints the block as last laid out, its top-left corner at `at`.
    virtual void paint(QPainter& painter, QPointF at) = 0;
    // Cuts the laid-out block so that the head is at most `height` tall.
    // An empty result when it cannot be cut there.
    virtual Split split(qreal height);
    // Laid out `width` wide, whether a word (a date, an amount, a barcode, a
    // name without blanks) would be broken inside itself: then the width it
    // needs to keep its widest word whole, else 0.
    virtual qreal wordWidthNeeded(qreal width);

    qreal width() const { return m_width; }
    qreal height() const { return m_height; }

    // How a parent sizes and places this block.
    qreal fixedWidth = -1; // forced width in a row or column
    qreal flex = 0; // share of a row's free width
    std::optional<Align> alignSelf; // overrides the column's alignment
    // Goes onto the next page together with the start of the block after it
    // (a group's band with its table).
    bool keepWithNext = false;

protected:
    qreal m_width = 0;
    qreal m_height = 0;
};

// ---- building blocks -------------------------------------------------------

// Text made of runs, set right to left, wrapped at word boundaries. Digit runs
// are isolated so that dates, amounts and phones keep their order. A word is
// never broken inside itself: a text whose widest word is wider than the
// room is drawn smaller (down to half its size) to fit.
BlockPtr text(QList<TextRun> runs, Align align = Align::Start, int maxLines = 0);
BlockPtr text(const QString& s, const TextStyle& style, Align align = Align::Start, int maxLines = 0);
// Empty space.
BlockPtr gap(qreal height, qreal width = 0);
// Empty space taking `share` of the free height of a page (A4, A5) whose
// body fits on it: two springs of equal share around a block centre it in
// the free height. Only springs among the document's body blocks count;
// elsewhere, and on longer bodies, a spring is no space at all.
BlockPtr spring(qreal share = 1);
// A horizontal line across the width, centred in a band `band` tall.
BlockPtr rule(qreal thickness, const QColor& color, qreal band = -1);
BlockPtr dashedRule(qreal thickness, qreal dash, qreal space, qreal band, const QColor& color = Qt::black);
// A filled rectangle of a fixed size (short vertical rules, placeholders).
BlockPtr filledRect(qreal width, qreal height, const QColor& color);

struct BoxStyle {
    QMarginsF padding; // left, top, right, bottom
    QColor background; // invalid = none
    QColor border; // invalid = none
    qreal borderWidth = 0.5;
    qreal height = -1; // fixed height, or -1
    bool breakable = false; // may be cut across pages (its content goes on)
    qreal radius = 0; // rounded corners of the background and border
};
BlockPtr box(BlockPtr child, const BoxStyle& style);
BlockPtr padded(BlockPtr child, const QMarginsF& padding);

// Children one under another.
BlockPtr column(QList<BlockPtr> children, Align align = Align::Stretch);
// Children side by side, the first at the right edge.
BlockPtr row(QList<BlockPtr> children, MainAlign main = MainAlign::Start, VAlign cross = VAlign::Center,
             qreal spacing = 0);
// Sizing helpers: they set the block's own sizing fields and return it.
BlockPtr expanded(BlockPtr block, qreal flex = 1);
BlockPtr sized(BlockPtr block, qreal width);
BlockPtr aligned(BlockPtr block, Align align);

// An image fitted (aspect kept) inside a `width` x `height` box less
// `padding`; a null image draws `placeholder` over the box instead.
BlockPtr image(const QImage& img, qreal width, qreal height, qreal padding = 0, const QColor& placeholder = QColor());

// A flexible column is widened beyond its share when one of its cells (its
// head included) would otherwise break a word; the other flexible columns
// give up the room. Only when the words of all columns cannot fit does text
// shrink.
struct TableColumn {
    qreal flex = 1; // relative width
    qreal fixed = -1; // width in points, or -1
    bool byContent = false; // width in proportion to the widest cell
    QColor background = QColor(); // fill of the column's body cells; invalid = none
};
struct TableStyle {
    qreal gridWidth = 0.5; // lines around and between cells; 0 = none
    QColor gridColor = Qt::black;
    QColor headerBackground; // invalid = none
    QColor headerRule; // rule under the head row; invalid = none
    qreal headerRuleWidth = 1;
    QColor rowRule; // light rule under every row; invalid = none
    qreal rowRuleWidth = 0.5;
    QMarginsF cellPadding{2, 2, 2, 2};
    bool repeatHeader = true; // the head row starts every page
};
// `header` and each row hold one block per column, left to right.
BlockPtr table(QList<TableColumn> columns, QList<BlockPtr> header, QList<QList<BlockPtr>> rows,
               const TableStyle& style);

// ---- documents -------------------------------------------------------------

struct PageFormat {
    qreal width = 0;
    qreal height = 0; // 0: a roll page as tall as its content
    QMarginsF margins;
    bool isRoll() const { return height <= 0; }

    static PageFormat a4(qreal margin = 16) { return {595.28, 841.89, {margin, margin, margin, margin}}; }
    static PageFormat a5(qreal margin = 16) { return {419.53, 595.28, {margin, margin, margin, margin}}; }
    static PageFormat roll80(qreal margin = 8) { return {226.77, 0, {margin, margin, margin, margin}}; }
    static PageFormat roll57(qreal margin = 8) { return {161.57, 0, {margin, margin, margin, margin}}; }
    static PageFormat roll58(qreal margin = 5) { return {164.41, 0, {margin, margin, margin, margin}}; }
};

// Builds a page's header or footer; pages count from 1.
using PageBuilder = std::function<BlockPtr(int page, int pageCount)>;

struct Document {
    QString title;
    PageFormat format;
    PageBuilder header; // optional, on every page
    PageBuilder footer; // optional, at the bottom of every page
    QList<BlockPtr> body;
};

struct RenderedPdf {
    QByteArray bytes;
    QList<QSizeF> pageSizes; // points
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// A document measured and cut into pages once, then painted as often as
// asked: as a PDF, or straight onto page images at a device's resolution
// (a thermal printer's dots), both from the same layout. Painting does not
// change the layout; it is done on one thread at a time.
class LaidOutDocument {
public:
    explicit LaidOutDocument(const Document& document);

    // Why the document could not be laid out; empty when it was.
    const QString& error() const { return m_error; }
    bool ok() const { return m_error.isEmpty(); }
    int pageCount() const { return int(m_pages.size()); }
    // Each page's size in points, as the PDF gives it.
    QList<QSizeF> pageSizes() const;

    RenderedPdf pdf() const;
    // Page `index` at `dpi` on white, as large as the PDF's page at that
    // resolution (the PDF's page size rounded to whole points); a null
    // image when there is no such page or it cannot be allocated.
    QImage pageImage(int index, int dpi) const;

private:
    struct Page {
        BlockPtr header;
        BlockPtr body;
        BlockPtr footer;
    };
    // The page's rectangle in points, as the PDF writer makes it.
    QPageLayout pageLayout() const;
    // Paints page `index` with the painter in points, the page at (0, 0).
    void paintPage(QPainter& painter, int index, const QRectF& page) const;

    QString m_title;
    PageFormat m_format;
    qreal m_pageHeight = 0;
    QList<Page> m_pages;
    QString m_error;
};

// LaidOutDocument(document).pdf()
RenderedPdf renderPdf(const Document& document);

} // namespace mervato::pdf
