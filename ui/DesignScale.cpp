// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DesignScale.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QScreen>

#include <cmath>

namespace DesignScale {

namespace {
constexpr double DesignDpi = 120.0;
double Forced = 0.0;
} // namespace

double Factor()
{
    if (Forced > 0.0)
        return Forced;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi / DesignDpi;
}

void ForceFactor(double factor)
{
    Forced = factor;
}

int Scaled(int designPixels)
{
    return static_cast<int>(std::lround(designPixels * Factor()));
}

QSize Scaled(int designWidth, int designHeight)
{
    return {Scaled(designWidth), Scaled(designHeight)};
}

QRect Scaled(int left, int top, int width, int height)
{
    return {Scaled(left), Scaled(top), Scaled(width), Scaled(height)};
}

QFont DesignFont(int designCharHeight)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, Scaled(designCharHeight)));
    // The captions were fitted to a narrow face: this one, sizing itself, is
    // CaptionDesignWidth wide at the 14 pixel height. A wider family is
    // condensed until it fits, so no caption runs into its neighbour.
    const QString caption = QStringLiteral("Number of beats (1 to 10,000)");
    constexpr int CaptionDesignWidth = 172;
    const double target = CaptionDesignWidth * Factor() * designCharHeight / 14.0;
    for (int stretch = 100; stretch >= 60; stretch -= 2) {
        font.setStretch(stretch);
        if (QFontMetricsF(font).horizontalAdvance(caption) <= target)
            break;
    }
    return font;
}

} // namespace DesignScale
