/*
 * Keeps one page picture, fetched again when a setter changes a value and painted from that copy,
 * so a repaint does not ask the source.
 */
#include "page_image_item.h"

#include <QPainter>

namespace mervato {

PageImageItem::PageImageItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
}

void PageImageItem::setSource(QObject* source)
{
    if (m_source == source)
        return;
    m_source = source;
    // Handlers of this signal still get the old picture from image(), since reload() comes after
    // it.
    emit sourceChanged();
    reload();
}

void PageImageItem::setPage(int page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
    reload();
}

void PageImageItem::setPixelWidth(int pixelWidth)
{
    if (m_pixelWidth == pixelWidth)
        return;
    m_pixelWidth = pixelWidth;
    emit pixelWidthChanged();
    reload();
}

void PageImageItem::reload()
{
    auto* pages = qobject_cast<PageImageSource*>(m_source.data());
    // A null source, or one without the interface, clears the picture.
    m_image = pages ? pages->pageImage(m_page, m_pixelWidth) : QImage();
    update();
}

void PageImageItem::paint(QPainter* painter)
{
    if (m_image.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image);
}

} // namespace mervato
