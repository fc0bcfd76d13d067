#pragma once
// The pictures of a document's pages on screen: a source that draws its
// pages, and the item that shows one of them scaled into its bounds.
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickPaintedItem>

namespace mervato {

// What a preview draws its pages from. A QObject that offers it declares
// Q_INTERFACES(mervato::PageImageSource).
class PageImageSource {
public:
    virtual ~PageImageSource() = default;
    // Page `index` on white, about `widthPx` pixels wide (a source whose
    // pictures have a fixed size gives them as they are); null when there is
    // no such page.
    virtual QImage pageImage(int index, int widthPx) = 0;
};

} // namespace mervato

#define MervatoPageImageSource_iid "mervato.PageImageSource"
Q_DECLARE_INTERFACE(mervato::PageImageSource, MervatoPageImageSource_iid)

namespace mervato {

// Paints page `page` of `source` scaled into its bounds, drawn `pixelWidth`
// pixels wide; asks for the picture again when any of them changes.
class PageImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(int pixelWidth READ pixelWidth WRITE setPixelWidth NOTIFY pixelWidthChanged)
public:
    explicit PageImageItem(QQuickItem* parent = nullptr);

    QObject* source() const { return m_source; }
    void setSource(QObject* source);
    int page() const { return m_page; }
    void setPage(int page);
    int pixelWidth() const { return m_pixelWidth; }
    void setPixelWidth(int pixelWidth);
    // The picture shown now.
    QImage image() const { return m_image; }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void pageChanged();
    void pixelWidthChanged();

private:
    void reload();

    QPointer<QObject> m_source;
    int m_page = 0;
    int m_pixelWidth = 0;
    QImage m_image;
};

} // namespace mervato
