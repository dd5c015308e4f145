// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Application.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "windowlogic/ProductInfo.h"

#include <QMessageBox>

#include <exception>

namespace {
TApplication::TExceptionHook ExceptionHook;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
#if defined(__GLIBC__)
    // Blocks of 1 MiB and more (a long list's arrays, a sort's keys) go back
    // to the system when freed. The C library would otherwise raise that
    // bar as large blocks are freed and keep later ones in its heap, where
    // a list put away or a sort done would still count against the window.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    // The one place that names where QSettings keeps the window's place.
    setOrganizationName(QString::fromUtf8(ProductInfo::ProductName));
    setApplicationName(QString::fromUtf8(ProductInfo::ProductName));
    setApplicationVersion(QStringLiteral("1.0"));
    setDesktopFileName(QStringLiteral("beatstamp"));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        // Every text the program makes is UTF-8, on Windows too.
        ShowException(QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QStringLiteral("An unknown error occurred."));
    }
    return false;
}

void TApplication::SetExceptionHook(TExceptionHook hook)
{
    ExceptionHook = std::move(hook);
}

void TApplication::ShowException(const QString& message)
{
    if (ExceptionHook) {
        ExceptionHook(message);
        return;
    }
    QMessageBox::critical(activeWindow(), QString::fromUtf8(ProductInfo::ProductName), message);
}
