// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Graphics.h"

#include <QPainter>
#include <QSvgRenderer>

namespace Graphics {

namespace {

QPixmap Render(const QString& resource, QSize size, qreal devicePixelRatio)
{
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon IconFrom(const QString& resource, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes)
        icon.addPixmap(Render(resource, QSize(size, size), 1.0));
    return icon;
}

} // namespace

QIcon ProductIcon()
{
    return IconFrom(QStringLiteral(":/beatstamp/beatstamp.svg"), {16, 24, 32, 48, 64, 128, 256});
}

QPixmap ProductPixmap(QSize size, qreal devicePixelRatio)
{
    return Render(QStringLiteral(":/beatstamp/beatstamp.svg"), size, devicePixelRatio);
}

QIcon CreditsIcon()
{
    return IconFrom(QStringLiteral(":/beatstamp/credits.svg"), {16, 24, 32, 48});
}

QIcon WaveFileIcon()
{
    return IconFrom(QStringLiteral(":/beatstamp/wavefile.svg"), {16, 24, 32, 48});
}

} // namespace Graphics
