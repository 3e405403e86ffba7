/*
 * Renders SVG resources, either once into icon pixmaps or afresh at each paint of a widget.
 */
#include "shell/pictures.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace pictures {

QIcon svgIcon(const QString &resource, int size) {
    QSvgRenderer renderer(resource);
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pm(size * scale, size * scale);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        renderer.render(&p);
        p.end();
        // For size 16 the second pixmap has 32 pixels at ratio 2, so it still counts as 16 wide.
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace pictures

// The renderer is a child of the widget, which deletes it.
SvgPicture::SvgPicture(const QString &resource, QSize size, QWidget *parent)
    : QWidget(parent), renderer_(new QSvgRenderer(resource, this)) {
    setFixedSize(size);
    setAttribute(Qt::WA_TranslucentBackground);
}

SvgPicture::~SvgPicture() = default;

void SvgPicture::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&p, QRectF(rect()));
}
