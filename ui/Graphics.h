// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own pictures, drawn from the SVG files in its resources.

#include <QIcon>
#include <QPixmap>

namespace Graphics {

QIcon ProductIcon();
QPixmap ProductPixmap(QSize size, qreal devicePixelRatio);
QIcon CreditsIcon();
QIcon WaveFileIcon();

} // namespace Graphics
