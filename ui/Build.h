// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The few steps every window of the program takes to build itself from its
// design: product texts into Qt strings, controls named and placed at their
// design rectangles, panels stacked without gaps.

#include <QBoxLayout>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string_view>

// The program's own UTF-8 texts (product name, links, reasons) for display.
inline QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename T>
T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Names a control and puts it at its place in the design (already scaled).
template <typename T>
T* Place(T* widget, const char* name, QRect designRect)
{
    Named(widget, name)->setGeometry(designRect);
    return widget;
}

// Panels stacked along one side: no margins, no gaps, like aligned panels.
template <typename TLayout>
TLayout* Stack(QWidget* panel)
{
    auto* layout = new TLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}
