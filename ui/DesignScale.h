// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The windows are laid out in pixels of a 120 dpi screen. Every size goes
// through Scaled(), so one factor (logical dpi / 120) decides the look.

#include <QFont>
#include <QRect>
#include <QSize>

namespace DesignScale {

// The factor in use: the primary screen's logical dpi / 120, unless forced.
double Factor();
// Forces a factor (tests lay windows out at exactly 1.0); 0 returns to the screen's.
void ForceFactor(double factor);

int Scaled(int designPixels);
QSize Scaled(int designWidth, int designHeight);
QRect Scaled(int left, int top, int width, int height);

// The platform's UI font family at the given design character height.
QFont DesignFont(int designCharHeight);

} // namespace DesignScale
