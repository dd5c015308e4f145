// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Graphics.h"

#include <QApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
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

// An icon drawn from an SVG file at a size when that size is first asked
// for, and kept: drawing every size of the program's icon up front took a
// good part of the window's start.
class TSvgIconEngine : public QIconEngine {
public:
    explicit TSvgIconEngine(QString resource) : Resource(std::move(resource)) {}

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        (void)state;
        if (size.isEmpty())
            return {};
        const quint64 key = (quint64(size.width()) << 32) | quint64(size.height());
        auto it = Drawn.find(key);
        if (it == Drawn.end())
            it = Drawn.insert(key, Render(Resource, size, 1.0));
        if (mode == QIcon::Normal || mode == QIcon::Active ||
            !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return *it;
        QStyleOption option;
        option.palette = QGuiApplication::palette();
        return QApplication::style()->generatedIconPixmap(mode, *it, &option);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
        drawn.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, drawn);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // None: any size can be drawn, and a window system that asks for every
    // size on offer then takes its own few.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {}; }
    QIconEngine* clone() const override { return new TSvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("beatstamp-svg"); }

private:
    QString Resource;
    QHash<quint64, QPixmap> Drawn;
};

QIcon IconFrom(const QString& resource)
{
    return QIcon(new TSvgIconEngine(resource));
}

} // namespace

QIcon ProductIcon()
{
    return IconFrom(QStringLiteral(":/beatstamp/beatstamp.svg"));
}

QPixmap ProductPixmap(QSize size, qreal devicePixelRatio)
{
    return Render(QStringLiteral(":/beatstamp/beatstamp.svg"), size, devicePixelRatio);
}

QIcon CreditsIcon()
{
    return IconFrom(QStringLiteral(":/beatstamp/credits.svg"));
}

QIcon WaveFileIcon()
{
    return IconFrom(QStringLiteral(":/beatstamp/wavefile.svg"));
}

} // namespace Graphics
