#pragma once
// Loading placeholders made from C++ or QML code. Declaratively, screens
// use the ListShimmer and CardShimmer types directly.
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <QQuickItem>

namespace mervato {

class ShimmerHelper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ShimmerHelper(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    // A ListShimmer inside `parent`, filling its width; options: height
    // (each row, default 100) and itemCount (default 6).
    Q_INVOKABLE QQuickItem* buildListShimmer(QQuickItem* parent, const QVariantMap& options = {});
    // A CardShimmer inside `parent`, full width and 140 high.
    Q_INVOKABLE QQuickItem* buildCardShimmer(QQuickItem* parent);
};

} // namespace mervato
