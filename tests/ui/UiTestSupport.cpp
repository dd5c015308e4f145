#include "UiTestSupport.h"

#include "ui/Application.h"

#include <QDesktopServices>

TUrlCatcher::TUrlCatcher()
{
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
}

TUrlCatcher::~TUrlCatcher()
{
    for (const char* scheme : {"http", "https", "mailto", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TUrlCatcher::Open(const QUrl& url)
{
    Opened.push_back(url);
}

TExceptionCatcher::TExceptionCatcher()
{
    TApplication::SetExceptionHook([this](const QString& message) { Messages << message; });
}

TExceptionCatcher::~TExceptionCatcher()
{
    TApplication::SetExceptionHook({});
}

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

#include <QElapsedTimer>
#include <QThread>

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
