/*
 * Turns a tree of blocks into pages and paints them as a PDF or as an image. The builder functions
 * make the tree; a parent asks a block for its natural width, then `layout` fixes its width and
 * height, and only after that may it be split or painted. The laid-out document treats the body as
 * one column, cuts it into page-high pieces and then builds the headers and footers, once the page
 * count is known. Pieces of a cut share text layouts, table data and child blocks, so they must
 * all stay at the width they were cut at.
 */
#include "pdf_layout.h"

#include "pdf_utils.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace mervato::pdf {

namespace {

// Slack, in points, for comparing heights. Sums of line and row heights carry rounding errors, and
// without it a line that fits exactly could be pushed to the next page.
constexpr qreal kEpsilon = 0.01;

// Text is laid out on a 720-dpi device: Qt rounds font sizes to whole device
// pixels, so at 72 dpi a 10.5-point text would print at 11 points. Text
// works in tenths of a point and converts at its edges; everything else is
// in points. The PDF writer runs at the same resolution.
constexpr int kTextScale = 10;
constexpr int kDeviceDpi = 72 * kTextScale;

// A one-pixel image that is never painted on; it only lends its resolution to the text layouts.
// 720 / 0.0254 rounds to 28346 dots per metre, which Qt reads back as 720 dpi.
QPaintDevice* measureDevice()
{
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = qRound(kDeviceDpi / 0.0254);
        img.setDotsPerMeterX(dotsPerMeter);
        img.setDotsPerMeterY(dotsPerMeter);
        return img;
    }();
    return &device;
}

// Sets the size on a copy, so the face held by the style stays as it was. On the 720-dpi device
// 10.5 points become exactly 105 pixels.
QFont sizedFont(const TextStyle& style)
{
    QFont f = style.font;
    f.setPointSizeF(style.size);
    return f;
}

// Left offset of a block `inner` wide in a space `outer` wide. With 200 and 50, Start gives 150,
// Center 75 and End 0. A stretched block fills its space and so begins at 0.
qreal alignedX(Align align, qreal outer, qreal inner)
{
    switch (align) {
    case Align::Start: return outer - inner; // the right-hand side
    case Align::Center: return (outer - inner) / 2;
    case Align::End:
    case Align::Stretch: return 0;
    }
    return 0;
}

// The text direction is right to left, in which Qt swaps plain left and right alignment;
// AlignAbsolute keeps them as the real sides of the page. Stretched text is set like Start.
Qt::Alignment textAlignment(Align align)
{
    switch (align) {
    case Align::Start:
    case Align::Stretch: return Qt::AlignRight | Qt::AlignAbsolute;
    case Align::Center: return Qt::AlignHCenter;
    case Align::End: return Qt::AlignLeft | Qt::AlignAbsolute;
    }
    return Qt::AlignRight | Qt::AlignAbsolute;
}

// ---- text ------------------------------------------------------------------

struct TextState {
    // The string as laid out, with numbers already isolated and line feeds replaced by `text`, so
    // the positions that lines report are positions in this string.
    QString text;
    QTextLayout layout;
    // The colour of a text of one run, which has no formats (a format per
    // run costs the text engine a lookup for every item it lays out and
    // draws); invalid when the runs carry their own.
    QColor color;
    // Zero means no limit. With a limit, the text after the last allowed line is simply left out.
    int maxLines = 0;
    // Width in points of the longest line when nothing wraps; -1 until it has been measured.
    qreal natural = -1;
    // The width the present lines were made for; -1 forces the next `lay` to make them anew.
    qreal laidWidth = -1;
    QList<qreal> lineTops; // one more than lines: the last is the total height
    // Below 1 when the widest word was wider than the room: the lines are
    // laid out 1/scale wider and drawn that much smaller.
    qreal scale = 1;
    // Whether, at full size, a line broke inside a word.
    bool brokeWord = false;
    qreal widest = -1; // widest word at full size, points

    TextState(const QString& t, const QFont& font)
        : text(t)
        , layout(t, font, measureDevice())
    {
    }

    // Lays the text out `width` points wide; line tops in points. A word
    // that does not fit shrinks the whole text instead of breaking.
    void lay(qreal width)
    {
        // Every piece cut from a text lays out this same state again, so a repeated call at the
        // same width must cost nothing and must leave the lines alone.
        if (std::abs(laidWidth - width) < 1e-6)
            return;
        laidWidth = width;
        scale = 1;
        layLines(width);
        brokeWord = breaksInsideAWord();
        // The first pass runs at full size to find out whether a word breaks. With 40 points of
        // room and a widest word of 50, the scale becomes 0.8 and the lines are laid 50 wide,
        // which draws as 40. The scale stops at 0.5, so a word more than twice as wide as the room
        // still breaks. `brokeWord` keeps the full-size answer, which the table asks for.
        if (brokeWord) {
            const qreal need = widestWord();
            if (need > width && need > 0) {
                scale = std::max<qreal>(0.5, width / need);
                layLines(width / scale);
            }
        }
    }

    // The widest run between break opportunities, at full size.
    qreal widestWord()
    {
        // Depends on the text and its fonts but not on the width, so one measurement serves for
        // good. The probe is a separate layout, which leaves the lines in place untouched, and it
        // goes through the whole text even when `maxLines` is set.
        if (widest >= 0)
            return widest;
        QTextLayout probe(text, layout.font(), measureDevice());
        QTextOption option = layout.textOption();
        option.setWrapMode(QTextOption::WordWrap); // words overflow, never break
        probe.setTextOption(option);
        probe.setFormats(layout.formats());
        probe.beginLayout();
        qreal w = 0;
        for (;;) {
            QTextLine line = probe.createLine();
            if (!line.isValid())
                break;
            // With no width at all and word wrapping, each line takes a single unbreakable run,
            // whose natural width then overflows the line and can be read off.
            line.setLineWidth(0);
            w = std::max(w, line.naturalTextWidth());
        }
        probe.endLayout();
        // Converts to points and rounds up to hundredths with 0.01 to spare: 1234.56 device units
        // give 123.47 points. Without the spare, text laid out at exactly this width could wrap
        // through rounding.
        widest = std::ceil(w / kTextScale * 100 + 1) / 100;
        return widest;
    }

private:
    void layLines(qreal width)
    {
        lineTops.clear();
        layout.beginLayout();
        qreal y = 0; // device units
        for (;;) {
            // At the limit no further line is created, and the total height appended below covers
            // only the lines that were made.
            if (maxLines > 0 && lineTops.size() >= maxLines)
                break;
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width * kTextScale);
            line.setPosition(QPointF(0, y));
            lineTops.append(y / kTextScale * scale);
            y += line.height();
        }
        layout.endLayout();
        lineTops.append(y / kTextScale * scale);
    }

    // Whether a line starts where the text offers no break (inside a word).
    bool breaksInsideAWord() const
    {
        // A single line cannot have broken anything. For the others, the start of each line is
        // compared with the places where Unicode line breaking allows a break; a start that is not
        // one of them lies inside a word.
        if (layout.lineCount() < 2)
            return false;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        for (int i = 1; i < layout.lineCount(); ++i) {
            const int start = layout.lineAt(i).textStart();
            if (start <= 0 || start >= text.size())
                continue;
            breaks.setPosition(start);
            if (!breaks.isAtBoundary())
                return true;
        }
        return false;
    }
};

// A window onto some lines of a shared text state, beginning at `m_first`. Cutting a text makes
// two windows on the same state instead of two new layouts. Line numbers mean the same text only
// at one width, so windows of one text must not be laid out at different widths.
class TextBlock final : public Block {
public:
    TextBlock(std::shared_ptr<TextState> state, int first, int count)
        : m_state(std::move(state))
        , m_first(first)
        , m_count(count)
    {
    }

    qreal naturalWidth() override
    {
        // Lays the text out on a line so wide that only line separators end it, and takes the
        // longest line. This replaces the shared lines, hence the reset of `laidWidth`: the next
        // `layout` must build them again before anything is split or painted.
        if (m_state->natural < 0) {
            m_state->laidWidth = -1;
            m_state->lay(1e6);
            qreal widest = 0;
            for (int i = 0; i < m_state->layout.lineCount(); ++i)
                widest = std::max(widest, m_state->layout.lineAt(i).naturalTextWidth() / kTextScale);
            m_state->natural = std::ceil(widest * 100 + 1) / 100;
            m_state->laidWidth = -1;
        }
        return m_state->natural;
    }

    qreal layout(qreal width) override
    {
        m_state->lay(width);
        m_width = width;
        const int lines = lineCount();
        m_height = m_state->lineTops.at(m_first + lines) - m_state->lineTops.at(m_first);
        return m_height;
    }

    qreal wordWidthNeeded(qreal width) override
    {
        // Zero means that no word breaks at this width; otherwise the answer is the full-size
        // width of the widest word. The text stays laid out at the width asked about, so a
        // `layout` at the final width has to follow.
        m_state->lay(width);
        return m_state->brokeWord ? m_state->widestWord() : 0;
    }

    void paint(QPainter& painter, QPointF at) override
    {
        const qreal top = m_state->lineTops.at(m_first);
        const qreal scale = m_state->scale / kTextScale;
        // The transform alone is changed and put back: saving the whole
        // painter state for every cell of a long table cost more than
        // drawing its text.
        const QTransform outer = painter.worldTransform();
        // The new transform applies before the outer one: device units shrink to points, by the
        // fitting scale too, and then move to `at`. A text at scale 0.8 is drawn with a factor of
        // 0.08.
        painter.setWorldTransform(QTransform(scale, 0, 0, scale, at.x(), at.y()) * outer);
        // An invalid colour means the formats of the runs carry the colours. The pen is not put
        // back afterwards, so a block that draws lines has to set its own pen.
        if (m_state->color.isValid() && painter.pen().color() != m_state->color)
            painter.setPen(m_state->color);
        // Lines keep their positions in the whole text, so a later piece must be pulled up by the
        // top of its first line. That top is in points and is turned back into device units: 16
        // points at a factor of 0.08 are 200 units.
        const QPointF origin(0, -top / scale);
        const int lines = lineCount();
        for (int i = m_first; i < m_first + lines; ++i)
            m_state->layout.lineAt(i).draw(&painter, origin);
        painter.setWorldTransform(outer);
    }

    // Cuts between lines. With three lines of 16 points and a height of 40, two go into the head
    // and the third begins the rest. An empty result means either that no line fits or that all
    // do, so callers compare heights before they ask for a cut.
    Split split(qreal height) override
    {
        const int lines = lineCount();
        const qreal top = m_state->lineTops.at(m_first);
        int fit = 0;
        while (fit < lines && m_state->lineTops.at(m_first + fit + 1) - top <= height + kEpsilon)
            ++fit;
        if (fit == 0 || fit == lines)
            return {};
        auto head = std::make_shared<TextBlock>(m_state, m_first, fit);
        auto rest = std::make_shared<TextBlock>(m_state, m_first + fit, lines - fit);
        // The width is unchanged, so the shared lines are kept and these calls only work out the
        // height of each piece.
        head->layout(m_width);
        rest->layout(m_width);
        return {head, rest};
    }

private:
    int lineCount() const
    {
        // `lineTops` holds one entry more than there are lines. The count is capped by the lines
        // that exist after `m_first`, so that a window never reads past the end.
        const int all = int(m_state->lineTops.size()) - 1;
        return m_count < 0 ? all - m_first : std::min(m_count, all - m_first);
    }

    std::shared_ptr<TextState> m_state;
    int m_first;
    int m_count; // -1: all lines from m_first
};

// ---- simple blocks ---------------------------------------------------------

class GapBlock final : public Block {
public:
    GapBlock(qreal h, qreal w)
        : m_h(h)
        , m_w(w)
    {
    }
    qreal naturalWidth() override { return m_w; }
    qreal layout(qreal width) override
    {
        m_width = width;
        m_height = m_h;
        return m_height;
    }
    void paint(QPainter&, QPointF) override { }

private:
    qreal m_h, m_w;
};

// Empty space that takes a share of the page's free height: on a page whose
// body is shorter than the room left by header and footer, the renderer
// gives the difference to the springs of the body, by their shares.
class SpringBlock final : public Block {
public:
    explicit SpringBlock(qreal share)
        : m_share(share)
    {
    }
    qreal naturalWidth() override { return 0; }
    qreal layout(qreal width) override
    {
        m_width = width;
        // Zero until `setExtra` is called, so a spring takes no room on a roll or in a body that
        // fills its page. A new value shows only after the next `layout`.
        m_height = m_extra;
        return m_height;
    }
    void paint(QPainter&, QPointF) override { }
    qreal share() const { return m_share; }
    void setExtra(qreal extra) { m_extra = extra; }

private:
    qreal m_share;
    qreal m_extra = 0;
};

// A line drawn through the middle of a band, whose height is what the layout counts. A thickness
// of 1 in a band of 9 leaves 4 points above and below; a negative band means just the thickness.
// Its natural width is 0, so a column must stretch it or it needs a fixed width to be seen.
class RuleBlock final : public Block {
public:
    RuleBlock(qreal thickness, QColor color, qreal band, qreal dash, qreal space)
        : m_thickness(thickness)
        , m_color(color)
        , m_band(band < 0 ? thickness : band)
        , m_dash(dash)
        , m_space(space)
    {
    }
    qreal naturalWidth() override { return 0; }
    qreal layout(qreal width) override
    {
        m_width = width;
        m_height = m_band;
        return m_height;
    }
    void paint(QPainter& painter, QPointF at) override
    {
        const qreal y = at.y() + m_band / 2;
        if (m_dash <= 0) {
            painter.fillRect(QRectF(at.x(), y - m_thickness / 2, m_width, m_thickness), m_color);
            return;
        }
        // Flat caps keep each dash at its exact length, and the last one is cut at the right edge.
        // A width of 12 with dashes of 3 and spaces of 2 gives 0 to 3, 5 to 8 and 10 to 12.
        QPen pen(m_color, m_thickness, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(pen);
        for (qreal x = at.x(); x < at.x() + m_width; x += m_dash + m_space)
            painter.drawLine(QPointF(x, y), QPointF(std::min(x + m_dash, at.x() + m_width), y));
    }

private:
    qreal m_thickness;
    QColor m_color;
    qreal m_band, m_dash, m_space;
};

class RectBlock final : public Block {
public:
    RectBlock(qreal w, qreal h, QColor color)
        : m_w(w)
        , m_h(h)
        , m_color(color)
    {
        // A fixed width goes before stretching and flex, so the rectangle keeps its own width in a
        // stretching column, which only narrows it when the column itself is narrower.
        fixedWidth = w;
    }
    qreal naturalWidth() override { return m_w; }
    qreal layout(qreal width) override
    {
        m_width = width;
        m_height = m_h;
        return m_height;
    }
    void paint(QPainter& painter, QPointF at) override
    {
        painter.fillRect(QRectF(at, QSizeF(m_width, m_height)), m_color);
    }

private:
    qreal m_w, m_h;
    QColor m_color;
};

class ImageBlock final : public Block {
public:
    ImageBlock(QImage img, qreal w, qreal h, qreal padding, QColor placeholder)
        : m_image(std::move(img))
        , m_w(w)
        , m_h(h)
        , m_padding(padding)
        , m_placeholder(placeholder)
    {
        fixedWidth = w;
    }
    qreal naturalWidth() override { return m_w; }
    qreal layout(qreal width) override
    {
        m_width = width;
        m_height = m_h;
        return m_height;
    }
    void paint(QPainter& painter, QPointF at) override
    {
        const QRectF outer(at, QSizeF(m_width, m_height));
        // Without an image the block still takes its full room. It shows the placeholder colour
        // when one is given and stays blank otherwise.
        if (m_image.isNull()) {
            if (m_placeholder.isValid())
                painter.fillRect(outer, m_placeholder);
            return;
        }
        const QRectF inner = outer.adjusted(m_padding, m_padding, -m_padding, -m_padding);
        // Fits the image into the padded area without distorting it, then centres it. An image of
        // 200 by 100 in an area of 80 by 80 is drawn 80 by 40, with 20 free above and below.
        QSizeF fitted = QSizeF(m_image.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
    qreal m_w, m_h, m_padding;
    QColor m_placeholder;
};

// ---- containers ------------------------------------------------------------

class BoxBlock final : public Block {
public:
    BoxBlock(BlockPtr child, BoxStyle style)
        : m_child(std::move(child))
        , m_style(style)
    {
    }

    qreal naturalWidth() override { return m_child->naturalWidth() + m_style.padding.left() + m_style.padding.right(); }
    qreal wordWidthNeeded(qreal width) override
    {
        const qreal pads = m_style.padding.left() + m_style.padding.right();
        const qreal need = m_child->wordWidthNeeded(std::max<qreal>(0, width - pads));
        // The child knows nothing of the padding, so it is added to what the child needs. Zero
        // must stay zero, because it says that no word breaks.
        return need > 0 ? need + pads : 0;
    }
    qreal layout(qreal width) override
    {
        m_width = width;
        const qreal inner = std::max<qreal>(0, width - m_style.padding.left() - m_style.padding.right());
        const qreal h = m_child->layout(inner);
        // A height set in the style wins over the child's. The child is still laid out first,
        // since it needs its inner positions for painting, and it is not clipped when it is
        // taller.
        m_height = m_style.height >= 0 ? m_style.height : h + m_style.padding.top() + m_style.padding.bottom();
        return m_height;
    }
    void paint(QPainter& painter, QPointF at) override
    {
        const QRectF rect(at, QSizeF(m_width, m_height));
        const qreal radius = m_style.radius;
        // Painting goes from back to front: background, child, border. The border comes last so
        // that the child's own fills cannot cover it.
        if (m_style.background.isValid()) {
            if (radius > 0) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(m_style.background);
                painter.drawRoundedRect(rect, radius, radius);
                painter.restore();
            } else {
                painter.fillRect(rect, m_style.background);
            }
        }
        m_child->paint(painter, at + QPointF(m_style.padding.left(), m_style.padding.top()));
        if (m_style.border.isValid() && m_style.borderWidth > 0) {
            // A pen draws centred on its path, so the path moves in by half the pen width. A
            // border of 2 points then lies wholly inside the box and not half over its neighbours.
            const qreal half = m_style.borderWidth / 2;
            painter.save();
            painter.setPen(QPen(m_style.border, m_style.borderWidth));
            painter.setBrush(Qt::NoBrush);
            if (radius > 0) {
                painter.setRenderHint(QPainter::Antialiasing);
                painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
            } else {
                painter.drawRect(rect.adjusted(half, half, -half, -half));
            }
            painter.restore();
        }
    }
    Split split(qreal height) override
    {
        // A box of set height, or one not marked breakable, moves to the next page whole.
        if (m_style.height >= 0 || !m_style.breakable)
            return {};
        // Each piece is a full box with its own padding, so the child may use only what the
        // padding leaves: a height of 100 with 20 of padding cuts the child at 80. When the child
        // cannot be cut there, neither can the box.
        const qreal pads = m_style.padding.top() + m_style.padding.bottom();
        Split inner = m_child->split(height - pads);
        if (!inner.head)
            return {};
        auto head = std::make_shared<BoxBlock>(inner.head, m_style);
        auto rest = std::make_shared<BoxBlock>(inner.rest, m_style);
        head->layout(m_width);
        rest->layout(m_width);
        return {head, rest};
    }

private:
    BlockPtr m_child;
    BoxStyle m_style;
};

// Stacks its children from top to bottom; the body of a document is such a column, and so is each
// page's share of it. `layout` fills in the offsets that painting and cutting read. A cut passes
// the same child blocks on to new columns rather than copying them.
class ColumnBlock final : public Block {
public:
    ColumnBlock(QList<BlockPtr> children, Align align)
        : m_children(std::move(children))
        , m_align(align)
    {
    }

    qreal naturalWidth() override
    {
        qreal w = 0;
        for (const auto& c : m_children)
            w = std::max(w, c->fixedWidth >= 0 ? c->fixedWidth : c->naturalWidth());
        return w;
    }

    qreal layout(qreal width) override
    {
        m_width = width;
        m_x.resize(m_children.size());
        m_y.resize(m_children.size());
        qreal y = 0;
        for (qsizetype i = 0; i < m_children.size(); ++i) {
            Block& c = *m_children.at(i);
            const Align a = c.alignSelf.value_or(m_align);
            // A fixed width comes first, then stretching to the full width, then the natural
            // width. None of them may exceed the column. The child's own alignment, when set,
            // replaces the column's here and in the offset below.
            qreal w = width;
            if (c.fixedWidth >= 0)
                w = std::min(c.fixedWidth, width);
            else if (a != Align::Stretch)
                w = std::min(c.naturalWidth(), width);
            const qreal h = c.layout(w);
            m_x[i] = alignedX(a, width, w);
            m_y[i] = y;
            y += h;
        }
        m_height = y;
        return m_height;
    }

    void paint(QPainter& painter, QPointF at) override
    {
        for (qsizetype i = 0; i < m_children.size(); ++i)
            m_children.at(i)->paint(painter, at + QPointF(m_x.at(i), m_y.at(i)));
    }

    qreal wordWidthNeeded(qreal width) override
    {
        qreal need = 0;
        // Asks each child at its fixed width or else at the full width, and reports the largest
        // need, so that a column used as a table cell can have its table column widened.
        for (const auto& c : m_children)
            need = std::max(need, c->wordWidthNeeded(c->fixedWidth >= 0 ? std::min(c->fixedWidth, width) : width));
        return need;
    }

    Split split(qreal height) override { return cut(height, false); }

    // Like split(), but when not even the first child fits it goes alone
    // onto the page (a block taller than a whole page).
    Split cut(qreal height, bool force)
    {
        // Counts the children that fit whole. The one at `i` is the first that does not, and the
        // cut runs through it or just before it.
        qsizetype i = 0;
        while (i < m_children.size() && m_y.at(i) + m_children.at(i)->height() <= height + kEpsilon)
            ++i;
        // Everything fits, so there is nothing to cut, with or without `force`.
        if (i == m_children.size())
            return {};
        QList<BlockPtr> head = m_children.mid(0, i);
        QList<BlockPtr> rest;
        // A block kept with the next one is never cut itself.
        Split inner = m_children.at(i)->keepWithNext ? Split{} : m_children.at(i)->split(height - m_y.at(i));
        // The child itself could be cut: its upper part closes this page and its lower part opens
        // the next. Blocks kept with it may stay here, since its start is on this page too.
        if (inner.head) {
            head.append(inner.head);
            rest.append(inner.rest);
        } else if (i == 0) {
            // Not even the first child fits. Without `force` the caller learns that no good cut
            // exists. With it, the child goes into the head and runs past the page's end, which
            // makes the remaining column shorter, so a loop over pages comes to an end.
            if (!force)
                return {};
            head.append(m_children.at(0));
        } else {
            rest.append(m_children.at(i));
            // What must stay with the start of this block goes with it.
            while (!head.isEmpty() && head.last()->keepWithNext)
                rest.prepend(head.takeLast());
            // The whole head was a chain of kept blocks and has moved to the rest. A head with
            // nothing in it would bring the caller no further, so with `force` the first block
            // goes ahead and the rule about keeping together gives way.
            if (head.isEmpty()) {
                if (!force)
                    return {};
                head.append(rest.takeFirst());
            }
        }
        rest.append(m_children.mid(i + 1));
        // Both pieces are laid out again at the same width, because the offsets of the rest must
        // count from its own top.
        auto h = std::make_shared<ColumnBlock>(head, m_align);
        auto r = std::make_shared<ColumnBlock>(rest, m_align);
        h->layout(m_width);
        r->layout(m_width);
        return {h, r};
    }

    bool isEmpty() const { return m_children.isEmpty(); }

private:
    QList<BlockPtr> m_children;
    Align m_align;
    QList<qreal> m_x, m_y;
};

// Sets its children side by side from right to left, so the first child is the rightmost. Widths
// are settled first, then heights, then positions, since each step needs the one before. A row has
// no cut of its own and goes to a page whole.
class RowBlock final : public Block {
public:
    RowBlock(QList<BlockPtr> children, MainAlign main, VAlign cross, qreal spacing)
        : m_children(std::move(children))
        , m_main(main)
        , m_cross(cross)
        , m_spacing(spacing)
    {
    }

    qreal naturalWidth() override
    {
        qreal w = m_spacing * std::max<qsizetype>(0, m_children.size() - 1);
        for (const auto& c : m_children)
            w += c->fixedWidth >= 0 ? c->fixedWidth : c->naturalWidth();
        return w;
    }

    qreal layout(qreal width) override
    {
        m_width = width;
        const qsizetype n = m_children.size();
        QList<qreal> widths(n, 0);
        // The spacing counts as fixed width. In a row of 300 with a spacing of 10, a fixed child
        // of 50, a content child of 80 and one flexible child, `fixed` is 70, the room 230 and the
        // free width 150, all of which goes to the flexible child.
        qreal fixed = m_spacing * std::max<qsizetype>(0, n - 1);
        qreal content = 0, flexSum = 0;
        for (qsizetype i = 0; i < n; ++i) {
            Block& c = *m_children.at(i);
            // A fixed width goes before flex, so a child given both is not stretched.
            if (c.fixedWidth >= 0) {
                widths[i] = c.fixedWidth;
                fixed += c.fixedWidth;
            } else if (c.flex > 0) {
                flexSum += c.flex;
            } else {
                widths[i] = c.naturalWidth();
                content += widths[i];
            }
        }
        const qreal room = std::max<qreal>(0, width - fixed);
        if (content > room && content > 0) {
            // Too wide: content children share the room by their natural widths.
            for (qsizetype i = 0; i < n; ++i) {
                Block& c = *m_children.at(i);
                if (c.fixedWidth < 0 && c.flex <= 0)
                    widths[i] = widths[i] * room / content;
            }
            // The shrunk children now fill the room exactly: 120 and 60 in a room of 90 become 60
            // and 30. Flexible children beside them then get no width.
            content = room;
        }
        const qreal free = std::max<qreal>(0, room - content);
        qreal used = fixed;
        for (qsizetype i = 0; i < n; ++i) {
            Block& c = *m_children.at(i);
            if (c.fixedWidth < 0 && c.flex > 0)
                widths[i] = free * c.flex / flexSum;
            if (c.fixedWidth < 0)
                used += widths[i];
        }

        // Text wraps according to its width, so heights can be known only now. The tallest child
        // sets the height of the row.
        m_height = 0;
        for (qsizetype i = 0; i < n; ++i)
            m_height = std::max(m_height, m_children.at(i)->layout(widths.at(i)));

        // Place from the right edge leftwards.
        const qreal slack = std::max<qreal>(0, width - used);
        // Free width is left over only when no flexible child has taken it. SpaceBetween adds it
        // to the gaps: three children and 30 points to spare widen each of the two gaps by 15. A
        // single child has no gap and stays at the right edge.
        qreal between = m_spacing;
        qreal x = width; // right edge of the next child
        switch (m_main) {
        case MainAlign::Start: break;
        case MainAlign::End: x -= slack; break;
        case MainAlign::Center: x -= slack / 2; break;
        case MainAlign::SpaceBetween:
            if (n > 1)
                between += slack / (n - 1);
            break;
        }
        m_x.resize(n);
        m_y.resize(n);
        for (qsizetype i = 0; i < n; ++i) {
            const Block& c = *m_children.at(i);
            // `x` is the right edge of the child being placed. In a row of 300 a first child 50
            // wide starts at 250, and with a spacing of 10 the next one ends at 240.
            m_x[i] = x - c.width();
            x -= c.width() + between;
            switch (m_cross) {
            case VAlign::Top: m_y[i] = 0; break;
            case VAlign::Center: m_y[i] = (m_height - c.height()) / 2; break;
            case VAlign::Bottom: m_y[i] = m_height - c.height(); break;
            }
        }
        return m_height;
    }

    void paint(QPainter& painter, QPointF at) override
    {
        for (qsizetype i = 0; i < m_children.size(); ++i)
            m_children.at(i)->paint(painter, at + QPointF(m_x.at(i), m_y.at(i)));
    }

private:
    QList<BlockPtr> m_children;
    MainAlign m_main;
    VAlign m_cross;
    qreal m_spacing;
    QList<qreal> m_x, m_y;
};

// ---- tables ----------------------------------------------------------------

struct TableData {
    // Listed from left to right, unlike the children of a row: painting starts with column 0 at
    // the left edge. Header cells and row cells follow the same order.
    QList<TableColumn> columns;
    QList<BlockPtr> header;
    TableStyle style;
    // Column widths as worked out for the whole table at `widthsFor`: the
    // pieces a page break makes keep them (same columns on every page, and
    // no piece measures its rows again).
    qreal widthsFor = -1;
    QList<qreal> widths;
};

// A run of rows under an optional header. The pieces of one table share its columns, style, header
// cells and widths through `TableData`, while each holds its own rows and row heights. It must be
// laid out before it is painted or cut.
class TableBlock final : public Block {
public:
    TableBlock(std::shared_ptr<TableData> data, QList<QList<BlockPtr>> rows, bool withHeader)
        : m_data(std::move(data))
        , m_rows(std::move(rows))
        , m_withHeader(withHeader)
    {
    }

    qreal naturalWidth() override
    {
        qreal w = 0;
        const auto& cols = m_data->columns;
        // Flexible columns count with their content here, padding included; their flex matters
        // only once there is a width to share out.
        for (qsizetype c = 0; c < cols.size(); ++c)
            w += cols.at(c).fixed >= 0 ? cols.at(c).fixed : contentWidth(c);
        return w;
    }

    qreal layout(qreal width) override
    {
        // Laid out at this width already (a page cut lays out what is left
        // again): the rows keep their heights, only the header, whose cells
        // every page's part shares, is laid out again.
        if (width == m_laidWidth && m_rowHeights.size() == m_rows.size()) {
            layHeader();
            return m_height;
        }
        m_width = width;
        m_laidWidth = width;
        if (std::abs(m_data->widthsFor - width) < 1e-6) {
            m_widths = m_data->widths;
        } else {
            // `keepWordsWhole` tests the widths that `columnWidths` has just set, so the order
            // matters. The result goes into the shared data before any cut, where the pieces find
            // it.
            columnWidths(width);
            keepWordsWhole(width);
            m_data->widthsFor = width;
            m_data->widths = m_widths;
        }
        const QMarginsF& pad = m_data->style.cellPadding;
        // A cell is laid out in its column less the padding: a column of 100 with 4 on each side
        // leaves 92. The tallest cell gives the row its height, and cells beyond the last column
        // are skipped.
        auto layRow = [&](const QList<BlockPtr>& cells) {
            qreal h = 0;
            for (qsizetype c = 0; c < cells.size() && c < m_widths.size(); ++c)
                h = std::max(h, cells.at(c)->layout(std::max<qreal>(0, m_widths.at(c) - pad.left() - pad.right())));
            return h + pad.top() + pad.bottom();
        };
        m_headerHeight = m_withHeader ? layRow(m_data->header) : 0;
        m_rowHeights.clear();
        m_height = m_headerHeight;
        for (const auto& r : m_rows) {
            m_rowHeights.append(layRow(r));
            m_height += m_rowHeights.last();
        }
        return m_height;
    }

    void paint(QPainter& painter, QPointF at) override
    {
        const TableStyle& st = m_data->style;
        const QMarginsF& pad = st.cellPadding;
        auto paintRow = [&](const QList<BlockPtr>& cells, qreal y, qreal h, bool body) {
            qreal x = at.x();
            for (qsizetype c = 0; c < cells.size() && c < m_widths.size(); ++c) {
                Block& cell = *cells.at(c);
                const QColor& fill = m_data->columns.value(c).background;
                // Only body rows show the colour of a column; the header has its own background,
                // painted before its cells.
                if (body && fill.isValid())
                    painter.fillRect(QRectF(x, y, m_widths.at(c), h), fill);
                // Cells are centred vertically between the paddings. In a row 40 high with 5 above
                // and below, a cell of 10 starts 15 below the top of the row.
                const qreal inner = h - pad.top() - pad.bottom();
                cell.paint(painter, QPointF(x + pad.left(), y + pad.top() + (inner - cell.height()) / 2));
                x += m_widths.at(c);
            }
        };
        qreal y = at.y();
        // The edges are gathered while the rows are painted and drawn at the end, so that the
        // fills of later rows cannot cover the grid.
        QList<qreal> lines; // horizontal grid lines
        lines.append(y);
        if (m_withHeader) {
            if (st.headerBackground.isValid())
                painter.fillRect(QRectF(at.x(), y, m_width, m_headerHeight), st.headerBackground);
            paintRow(m_data->header, y, m_headerHeight, false);
            y += m_headerHeight;
            // Lies inside the header's height at its lower edge and adds nothing to the layout.
            // Row rules below are drawn the same way, after the cells.
            if (st.headerRule.isValid())
                painter.fillRect(QRectF(at.x(), y - st.headerRuleWidth, m_width, st.headerRuleWidth), st.headerRule);
            lines.append(y);
        }
        for (qsizetype r = 0; r < m_rows.size(); ++r) {
            paintRow(m_rows.at(r), y, m_rowHeights.at(r), true);
            y += m_rowHeights.at(r);
            if (st.rowRule.isValid())
                painter.fillRect(QRectF(at.x(), y - st.rowRuleWidth, m_width, st.rowRuleWidth), st.rowRule);
            lines.append(y);
        }
        if (st.gridWidth <= 0 || lines.size() < 2)
            return;
        // Square caps carry each line half its width past its end, which closes the outer corners
        // of the grid.
        painter.setPen(QPen(st.gridColor, st.gridWidth, Qt::SolidLine, Qt::SquareCap));
        for (qreal ly : lines)
            painter.drawLine(QPointF(at.x(), ly), QPointF(at.x() + m_width, ly));
        qreal x = at.x();
        painter.drawLine(QPointF(x, lines.first()), QPointF(x, lines.last()));
        for (qreal w : m_widths) {
            x += w;
            painter.drawLine(QPointF(x, lines.first()), QPointF(x, lines.last()));
        }
    }

    Split split(qreal height) override
    {
        // The header uses up height before the first row does. With a header of 20, rows of 30 and
        // a height of 100, two rows fit (80) and the third would reach 110.
        qreal y = m_headerHeight;
        qsizetype fit = 0;
        while (fit < m_rows.size() && y + m_rowHeights.at(fit) <= height + kEpsilon)
            y += m_rowHeights.at(fit++);
        // Rows are not cut themselves. When not one row fits, the table reports no cut, so a
        // header is never left alone at the foot of a page.
        if (fit == 0 || fit == m_rows.size())
            return {};
        auto head = std::make_shared<TableBlock>(m_data, m_rows.mid(0, fit), m_withHeader);
        // The head keeps the header setting of this piece; for the rest, the style decides whether
        // the header comes again.
        auto rest = std::make_shared<TableBlock>(m_data, m_rows.mid(fit), m_data->style.repeatHeader);
        head->layout(m_width);
        // The rest keeps the column widths and row heights measured here,
        // unless a column's width follows its rows: laying out all the rows
        // left again on every page made a long table cost pages x rows.
        if (sizedByContent())
            rest->layout(m_width);
        else
            rest->keepLayout(m_width, m_widths, m_rowHeights.mid(fit));
        return {head, rest};
    }

private:
    bool sizedByContent() const
    {
        return std::any_of(m_data->columns.cbegin(), m_data->columns.cend(),
                           [](const TableColumn& c) { return c.byContent; });
    }

    // Takes the widths and the row heights of the table this one was cut
    // from (its cells are laid out at those widths already); only the header
    // is laid out again.
    void keepLayout(qreal width, const QList<qreal>& widths, const QList<qreal>& rowHeights)
    {
        m_width = width;
        // Marks the rows as laid out at this width. The column that takes in this piece lays it
        // out once more, and `layout` then takes its short way.
        m_laidWidth = width;
        m_widths = widths;
        m_rowHeights = rowHeights;
        layHeader();
    }

    // Lays out the header at the column widths in force and sums the height.
    void layHeader()
    {
        const QMarginsF& pad = m_data->style.cellPadding;
        m_headerHeight = 0;
        if (m_withHeader) {
            const QList<BlockPtr>& cells = m_data->header;
            for (qsizetype c = 0; c < cells.size() && c < m_widths.size(); ++c)
                m_headerHeight = std::max(
                    m_headerHeight, cells.at(c)->layout(std::max<qreal>(0, m_widths.at(c) - pad.left() - pad.right())));
            m_headerHeight += pad.top() + pad.bottom();
        }
        m_height = m_headerHeight;
        for (qreal h : m_rowHeights)
            m_height += h;
    }

    qreal contentWidth(qsizetype c)
    {
        // The widest natural width among the header cell and this piece's cells, plus the side
        // padding. Rows may have fewer cells than there are columns. It visits every row, which is
        // why the result is worth keeping for the pieces.
        const QMarginsF& pad = m_data->style.cellPadding;
        qreal w = 0;
        if (c < m_data->header.size())
            w = m_data->header.at(c)->naturalWidth();
        for (const auto& r : m_rows)
            if (c < r.size())
                w = std::max(w, r.at(c)->naturalWidth());
        return w + pad.left() + pad.right();
    }

    // Widens each flexible column in which a word would break to the width
    // of that word; the other flexible columns share what is left. A few
    // rounds settle it (a narrowed column may need widening in its turn).
    void keepWordsWhole(qreal width)
    {
        const auto& cols = m_data->columns;
        const QMarginsF& pad = m_data->style.cellPadding;
        const qreal pads = pad.left() + pad.right();
        // -1 marks a column that is not pinned. A pinned column keeps its width through the later
        // rounds.
        QList<qreal> pinned(cols.size(), -1);
        for (int round = 0; round < 4; ++round) {
            bool changed = false;
            for (qsizetype c = 0; c < cols.size(); ++c) {
                // Fixed and content-sized columns keep their widths even when a word breaks in
                // them; the text there shrinks instead.
                if (cols.at(c).fixed >= 0 || cols.at(c).byContent || pinned.at(c) >= 0)
                    continue;
                const qreal inner = std::max<qreal>(0, m_widths.at(c) - pads);
                qreal need = 0;
                if (m_withHeader && c < m_data->header.size())
                    need = m_data->header.at(c)->wordWidthNeeded(inner);
                for (const auto& r : m_rows)
                    if (c < r.size())
                        need = std::max(need, r.at(c)->wordWidthNeeded(inner));
                if (need > 0) {
                    // The half point absorbs rounding, so the word really fits when it is laid
                    // out. In a table of 300 with three equal columns and 8 of padding, a word of
                    // 112 pins its column at 120.5, and the other two fall from 100 to 89.75 each,
                    // which may now be too narrow for their own words.
                    pinned[c] = need + pads + 0.5;
                    changed = true;
                }
            }
            if (!changed)
                return;
            // Shares the width out afresh with all pins found so far; the next round checks the
            // columns that became narrower.
            columnWidths(width, pinned);
        }
    }

    // `pinned` (when given) holds widths that flexible columns must have.
    void columnWidths(qreal width, const QList<qreal>& pinned = {})
    {
        const auto& cols = m_data->columns;
        m_widths = QList<qreal>(cols.size(), 0);
        // The width is claimed in this order: fixed columns, pinned ones, content-sized ones, and
        // flexible ones with what remains. `room` is what the later claims may still use.
        qreal room = width, flexSum = 0, contentSum = 0, pinnedSum = 0;
        QList<qreal> content(cols.size(), 0);
        for (qsizetype c = 0; c < cols.size(); ++c) {
            if (c < pinned.size() && pinned.at(c) >= 0) {
                m_widths[c] = pinned.at(c);
                pinnedSum += pinned.at(c);
            } else if (cols.at(c).fixed >= 0) {
                m_widths[c] = cols.at(c).fixed;
                room -= cols.at(c).fixed;
            } else if (cols.at(c).byContent) {
                content[c] = contentWidth(c);
                contentSum += content[c];
            } else {
                flexSum += cols.at(c).flex;
            }
        }
        if (pinnedSum > 0) {
            // Pinned columns come first; when they alone are too wide they
            // share the room and their text shrinks.
            const qreal keep = std::max<qreal>(0, room);
            // Pins of 150 and 100 in a room of 200 become 120 and 80, and nothing is left for the
            // other columns that are not fixed.
            if (pinnedSum > keep) {
                for (qsizetype c = 0; c < pinned.size(); ++c)
                    if (pinned.at(c) >= 0)
                        m_widths[c] = pinned.at(c) * keep / pinnedSum;
                room = 0;
            } else {
                room -= pinnedSum;
            }
        }
        room = std::max<qreal>(0, room);
        // Contents of 60 and 40 in a room of 200 grow to 120 and 80 when they are alone. Beside a
        // flexible column they stay at 60 and 40 and leave it 100. If the room is too small they
        // shrink in proportion in both cases.
        if (contentSum > 0) {
            // With flexible columns beside them, content columns take what
            // they need (at most the room); alone, they share the room.
            const qreal scale = flexSum > 0 ? std::min<qreal>(1, room / contentSum) : room / contentSum;
            for (qsizetype c = 0; c < cols.size(); ++c)
                if (content[c] > 0)
                    m_widths[c] = content[c] * scale;
            room -= contentSum * scale;
        }
        // Pinned columns are left out here just as they were left out of `flexSum`, so the shares
        // add up to the room: 100 points with flex 1 and 3 give 25 and 75.
        for (qsizetype c = 0; c < cols.size(); ++c)
            if (cols.at(c).fixed < 0 && !cols.at(c).byContent && flexSum > 0
                && !(c < pinned.size() && pinned.at(c) >= 0))
                m_widths[c] = std::max<qreal>(0, room) * cols.at(c).flex / flexSum;
    }

    std::shared_ptr<TableData> m_data;
    QList<QList<BlockPtr>> m_rows;
    bool m_withHeader;
    qreal m_laidWidth = -1;
    QList<qreal> m_widths;
    qreal m_headerHeight = 0;
    QList<qreal> m_rowHeights;
};

} // namespace

Split Block::split(qreal)
{
    // By default a block cannot be cut, and a column moves it whole to the next page.
    return {};
}

qreal Block::wordWidthNeeded(qreal)
{
    // By default a block reports no breaking word, so it never causes a table column to be
    // widened.
    return 0;
}

// ---- builders --------------------------------------------------------------

BlockPtr text(QList<TextRun> runs, Align align, int maxLines)
{
    QString all;
    QList<QTextLayout::FormatRange> formats;
    for (const TextRun& run : runs) {
        // Isolating numbers may change the length of a piece, so the format ranges below are
        // counted on the changed text and not on the run as given.
        QString piece = isolateNumbers(run.text);
        // QTextLayout does not start a new line at a line feed, but it does at the line separator
        // character.
        piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
        if (runs.size() > 1) {
            QTextLayout::FormatRange range;
            range.start = int(all.size());
            range.length = int(piece.size());
            range.format.setFont(sizedFont(run.style));
            range.format.setForeground(run.style.color);
            formats.append(range);
        }
        all += piece;
    }
    // The first run's font is the base of the whole layout; the other runs lay their own over it
    // as formats. With no runs the result is an empty text in the default font.
    const QFont base = runs.isEmpty() ? QFont() : sizedFont(runs.first().style);
    auto state = std::make_shared<TextState>(all, base);
    state->maxLines = maxLines;
    QTextOption option(textAlignment(align));
    // Set outright, because a text that begins with a Latin word or a number would otherwise be
    // taken as running left to right.
    option.setTextDirection(Qt::RightToLeft);
    // Allows a break inside a word when nothing else fits. `lay` relies on this: such a break is
    // its sign that the text has to shrink.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Measures with the font's design metrics instead of those fitted to the pixels of a screen,
    // so that lines break alike in the PDF and in the preview image.
    option.setUseDesignMetrics(true);
    state->layout.setTextOption(option);
    if (runs.size() == 1)
        state->color = runs.first().style.color;
    else
        state->layout.setFormats(formats);
    // Keeps the shaped text after layout, where Qt would otherwise drop most of it and work it out
    // again for drawing. It costs memory for speed.
    state->layout.setCacheEnabled(true);
    return std::make_shared<TextBlock>(state, 0, -1);
}

BlockPtr text(const QString& s, const TextStyle& style, Align align, int maxLines)
{
    return text(QList<TextRun>{{s, style}}, align, maxLines);
}

BlockPtr gap(qreal height, qreal width)
{
    auto g = std::make_shared<GapBlock>(height, width);
    // A given width becomes a fixed one, so the gap can serve as a space between the children of a
    // row. Without it, a column stretches or aligns the gap like other blocks.
    if (width > 0)
        g->fixedWidth = width;
    return g;
}

BlockPtr spring(qreal share)
{
    // A negative share would give a negative height, so it counts as none. Only springs placed
    // directly in the body of a document are given free height, not those nested inside other
    // blocks.
    return std::make_shared<SpringBlock>(std::max<qreal>(share, 0));
}

BlockPtr rule(qreal thickness, const QColor& color, qreal band)
{
    return std::make_shared<RuleBlock>(thickness, color, band, 0, 0);
}

BlockPtr dashedRule(qreal thickness, qreal dash, qreal space, qreal band, const QColor& color)
{
    return std::make_shared<RuleBlock>(thickness, color, band, dash, space);
}

BlockPtr filledRect(qreal width, qreal height, const QColor& color)
{
    return std::make_shared<RectBlock>(width, height, color);
}

BlockPtr box(BlockPtr child, const BoxStyle& style)
{
    return std::make_shared<BoxBlock>(std::move(child), style);
}

BlockPtr padded(BlockPtr child, const QMarginsF& padding)
{
    BoxStyle st;
    st.padding = padding;
    return box(std::move(child), st);
}

BlockPtr column(QList<BlockPtr> children, Align align)
{
    return std::make_shared<ColumnBlock>(std::move(children), align);
}

BlockPtr row(QList<BlockPtr> children, MainAlign main, VAlign cross, qreal spacing)
{
    return std::make_shared<RowBlock>(std::move(children), main, cross, spacing);
}

BlockPtr expanded(BlockPtr block, qreal flex)
{
    // Changes the block itself and returns the same one, as `sized` and `aligned` do, so a block
    // used in two places is changed in both. Rows read this value when they divide their free
    // width.
    block->flex = flex;
    return block;
}

BlockPtr sized(BlockPtr block, qreal width)
{
    block->fixedWidth = width;
    return block;
}

BlockPtr aligned(BlockPtr block, Align align)
{
    // A column reads this in place of its own alignment. Unless the child also has a fixed width,
    // anything but Stretch narrows it to its natural width.
    block->alignSelf = align;
    return block;
}

BlockPtr image(const QImage& img, qreal width, qreal height, qreal padding, const QColor& placeholder)
{
    return std::make_shared<ImageBlock>(img, width, height, padding, placeholder);
}

BlockPtr table(QList<TableColumn> columns, QList<BlockPtr> header, QList<QList<BlockPtr>> rows, const TableStyle& style)
{
    auto data = std::make_shared<TableData>();
    data->columns = std::move(columns);
    data->header = std::move(header);
    data->style = style;
    // Read before `data` is moved into the block below.
    const bool withHeader = !data->header.isEmpty();
    return std::make_shared<TableBlock>(std::move(data), std::move(rows), withHeader);
}

// ---- rendering ---------------------------------------------------------------

LaidOutDocument::LaidOutDocument(const Document& doc)
    : m_title(doc.title)
    , m_format(doc.format)
{
    const PageFormat& f = doc.format;
    const qreal contentWidth = f.width - f.margins.left() - f.margins.right();
    // On an error the constructor returns early and no pages are made; the stored message is what
    // `pdf` hands to its caller.
    if (contentWidth <= 0) {
        m_error = QStringLiteral("page too narrow for its margins");
        return;
    }

    // Builds a header or footer for one page and lays it out, so that its height can be read.
    // Gives null when the document has no builder or the builder returns nothing, which later
    // counts as zero height.
    auto measure = [&](const PageBuilder& build, int page, int count) -> BlockPtr {
        if (!build)
            return nullptr;
        BlockPtr b = build(page, count);
        if (b)
            b->layout(contentWidth);
        return b;
    };

    // The column holds the same blocks as `doc.body`, not copies. That is why the springs can be
    // found through `doc.body` further down and still change this column.
    auto body = std::make_shared<ColumnBlock>(doc.body, Align::Stretch);
    body->layout(contentWidth);

    QList<std::shared_ptr<ColumnBlock>> bodies;
    m_pageHeight = f.height;
    if (f.isRoll()) {
        BlockPtr h = measure(doc.header, 1, 1);
        BlockPtr ft = measure(doc.footer, 1, 1);
        // A roll has no page height of its own: its single page is as long as the margins, header,
        // body and footer together, so nothing is cut and springs stay at zero.
        m_pageHeight =
            f.margins.top() + (h ? h->height() : 0) + body->height() + (ft ? ft->height() : 0) + f.margins.bottom();
        bodies.append(body);
    } else {
        // Header and footer keep their height from page to page.
        BlockPtr h = measure(doc.header, 1, 1);
        BlockPtr ft = measure(doc.footer, 1, 1);
        // What the body may fill on each page. A height of 842 with margins of 20, a header of 80
        // and a footer of 22 leaves 700.
        const qreal room =
            f.height - f.margins.top() - f.margins.bottom() - (h ? h->height() : 0) - (ft ? ft->height() : 0);
        // Stops here so that the cutting below is never asked to work with a room that is zero,
        // negative or next to nothing.
        if (room < 20) {
            m_error = QStringLiteral("header and footer leave no room for the body");
            return;
        }
        // A body that fits one page shares the free height out to its springs.
        qreal shares = 0;
        for (const BlockPtr& block : doc.body) {
            if (auto s = std::dynamic_pointer_cast<SpringBlock>(block))
                shares += s->share();
        }
        if (shares > 0 && body->height() < room - kEpsilon) {
            // Free height of 90 with shares of 1 and 2 gives the springs 30 and 60.
            const qreal free = room - body->height();
            for (const BlockPtr& block : doc.body) {
                if (auto s = std::dynamic_pointer_cast<SpringBlock>(block))
                    s->setExtra(free * s->share() / shares);
            }
            // The springs take their new height only in a fresh layout. The body then fills the
            // room exactly, and the tolerance in the loop below keeps it on one page.
            body->layout(contentWidth);
        }
        std::shared_ptr<ColumnBlock> remaining = body;
        // Takes one page off the front each time. The first try respects blocks kept together;
        // only when that yields nothing is a cut forced. Without a head even then, the loop stops
        // instead of running on, and what remains becomes the last page.
        while (remaining->height() > room + kEpsilon) {
            Split s = remaining->cut(room, false);
            if (!s.head)
                s = remaining->cut(room, true);
            if (!s.head)
                break;
            // The casts hold because `cut` makes both pieces as columns.
            bodies.append(std::static_pointer_cast<ColumnBlock>(s.head));
            remaining = std::static_pointer_cast<ColumnBlock>(s.rest);
        }
        // After a forced cut nothing may remain, and then no blank page is added. An empty
        // document still gets one page, so that its header and footer appear.
        if (!remaining->isEmpty() || bodies.isEmpty())
            bodies.append(remaining);
    }

    // Each page's header and footer know the page's number and the count.
    const int count = int(bodies.size());
    m_pages.reserve(count);
    // Headers and footers are built anew for every page because the first measurement used page 1
    // of 1. They must come out at the height measured then, since the room for the body was worked
    // out from it.
    for (int i = 0; i < count; ++i)
        m_pages.append({measure(doc.header, i + 1, count), bodies.at(i), measure(doc.footer, i + 1, count)});
}

QPageLayout LaidOutDocument::pageLayout() const
{
    // ExactMatch stops Qt from replacing the size with a standard one close to it. The margins are
    // zero because `paintPage` applies the document's own.
    const QPageSize size(QSizeF(m_format.width, m_pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
}

QList<QSizeF> LaidOutDocument::pageSizes() const
{
    return QList<QSizeF>(m_pages.size(), QSizeF(m_format.width, m_pageHeight));
}

// Paints in points and relies on the layout done by the constructor. `index` must be a page that
// exists; both callers make sure of that.
void LaidOutDocument::paintPage(QPainter& painter, int index, const QRectF& page) const
{
    const PageFormat& f = m_format;
    const Page& p = m_pages.at(index);
    const QPointF origin(page.left() + f.margins.left(), page.top() + f.margins.top());
    qreal y = origin.y();
    if (p.header) {
        p.header->paint(painter, QPointF(origin.x(), y));
        y += p.header->height();
    }
    p.body->paint(painter, QPointF(origin.x(), y));
    if (p.footer) {
        // On a roll the footer follows the body directly. On a sheet it stands on the bottom
        // margin however short the body is.
        const qreal bottom =
            f.isRoll() ? y + p.body->height() : page.bottom() - f.margins.bottom() - p.footer->height();
        p.footer->paint(painter, QPointF(origin.x(), bottom));
    }
}

RenderedPdf LaidOutDocument::pdf() const
{
    RenderedPdf out;
    if (!ok()) {
        out.error = m_error;
        return out;
    }
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The painter and the writer live in this inner block, so both are gone before the bytes
        // are returned. The painter is declared after the writer it draws on and so is destroyed
        // first.
        QPdfWriter writer(&buffer);
        writer.setResolution(kDeviceDpi);
        writer.setTitle(m_title);
        writer.setCreator(QStringLiteral("Mervato"));
        writer.setPageLayout(pageLayout());
        QPainter painter;
        if (!painter.begin(&writer)) {
            // The writer may already have put something into the buffer, so the bytes are cleared
            // and the caller gets the error alone.
            out.error = QStringLiteral("the PDF writer could not start");
            out.bytes.clear();
            return out;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < pageCount(); ++i) {
            if (i > 0)
                writer.newPage();
            // The painter keeps its transform from page to page. Without the reset the second page
            // would be scaled by 10 twice, to 100 times.
            painter.resetTransform();
            painter.scale(kTextScale, kTextScale); // points from here on
            paintPage(painter, i, writer.pageLayout().paintRectPoints());
        }
        if (!painter.end())
            out.error = QStringLiteral("the PDF could not be finished");
    }
    out.pageSizes = pageSizes();
    return out;
}

QImage LaidOutDocument::pageImage(int index, int dpi) const
{
    // A document that failed, a page that does not exist or a resolution of zero or less gives a
    // null image.
    if (!ok() || index < 0 || index >= pageCount() || dpi <= 0)
        return QImage();
    const QRectF page = pageLayout().paintRectPoints();
    // A point is 1/72 inch, so 144 dpi gives 2 pixels per point and a page of 595 by 842 becomes
    // 1190 by 1684. Line breaks and page cuts stay those of the PDF, since only the painter's
    // scale differs.
    const qreal toPixels = dpi / 72.0;
    const QSize pixels(qRound(page.width() * toPixels), qRound(page.height() * toPixels));
    // A tiny page at a low resolution can round to no pixels at all.
    if (pixels.isEmpty())
        return QImage();
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    // A new QImage holds undefined pixels, and the pages paint no background of their own.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(toPixels, toPixels); // points from here on
    paintPage(painter, index, page);
    painter.end();
    return image;
}

RenderedPdf renderPdf(const Document& doc)
{
    return LaidOutDocument(doc).pdf();
}

} // namespace mervato::pdf
