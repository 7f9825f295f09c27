/*
 * Looks up the program's pictures by name in the compiled-in resources. With KSG_SVG_PICTURES
 * defined it renders SVG sources; otherwise it loads a PNG pair, plain and @2x. Both functions go
 * through resourcePath, which registers the resource library before it builds a ":/resources/"
 * path.
 */
#include "pictures.h"

#ifdef KSG_SVG_PICTURES
#include <QPainter>
#include <QSvgRenderer>
#else
#include <QImage>
#endif

// Resources compiled into a static library are linked in only when referenced.
static void initPictures()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

QString resourcePath(const QString& name, const char* suffix)
{
    initPictures();
    return QStringLiteral(":/resources/") + name + QLatin1String(suffix);
}

} // namespace

QIcon pictureIcon(const QString& name)
{
#ifdef KSG_SVG_PICTURES
    return QIcon(resourcePath(name, ".svg"));
#else
    QIcon icon;
    icon.addFile(resourcePath(name, ".png"));
    icon.addFile(resourcePath(name, "@2x.png"));
    return icon;
#endif
}

QPixmap picturePixmap(const QString& name, QSize size, qreal dpr)
{
    // The pixmap is made in device pixels: 16x16 at dpr 1.5 gives 24x24. setDevicePixelRatio at
    // the end lays it out at 16x16 again.
    const QSize pixels = size * dpr;
#ifdef KSG_SVG_PICTURES
    QPixmap pixmap(pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resourcePath(name, ".svg"));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
#else
    // Any ratio above 1 takes the @2x source, which is then scaled to the exact pixel size
    // whatever its own size.
    const QImage image(resourcePath(name, dpr > 1 ? "@2x.png" : ".png"));
    QPixmap pixmap =
        QPixmap::fromImage(image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
#endif
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}
