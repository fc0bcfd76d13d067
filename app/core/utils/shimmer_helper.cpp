/*
 * Creates a placeholder from a QML file in the program's resources and fits it into a given item.
 * Both public builders go through build(), which returns null after logging a warning when there
 * is no engine or no item comes out.
 */
#include "shimmer_helper.h"

#include "core/utils/log_categories.h"

#include <QQmlComponent>
#include <QQuickItem>

namespace mervato {

namespace {

QQuickItem* build(QQuickItem* parent, const QString& file, const QVariantMap& properties)
{
    // The engine is the one the parent was created in, so a parent made outside QML has none.
    QQmlEngine* engine = parent ? qmlEngine(parent) : nullptr;
    if (!engine) {
        qCWarning(lcUi).noquote() << "ShimmerHelper: no item to place" << file << "in";
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Mervato/core/utils/") + file));
    QObject* object = component.createWithInitialProperties(properties, engine->rootContext());
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        // Either null or a root object that is no QQuickItem, which nobody else would free.
        delete object;
        qCWarning(lcUi).noquote() << "ShimmerHelper:" << component.errorString();
        return nullptr;
    }
    // Two parents: the first deletes the item along with it, the second makes it show inside.
    item->setParent(parent);
    item->setParentItem(parent);
    item->setWidth(parent->width());
    // With the item as context, the connection ends when the placeholder is deleted first.
    QObject::connect(parent, &QQuickItem::widthChanged, item, [item, parent] { item->setWidth(parent->width()); });
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    return item;
}

} // namespace

QQuickItem* ShimmerHelper::buildListShimmer(QQuickItem* parent, const QVariantMap& options)
{
    return build(parent, QStringLiteral("ListShimmer.qml"),
                 {{QStringLiteral("itemHeight"), options.value(QStringLiteral("height"), 100)},
                  {QStringLiteral("itemCount"), options.value(QStringLiteral("itemCount"), 6)}});
}

QQuickItem* ShimmerHelper::buildCardShimmer(QQuickItem* parent)
{
    return build(parent, QStringLiteral("CardShimmer.qml"), {});
}

} // namespace mervato
