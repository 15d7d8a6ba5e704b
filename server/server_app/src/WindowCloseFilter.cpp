#include "WindowCloseFilter.h"

#include "impl/WindowCloseFilterPosix.h"

#include <QCoreApplication>
#include <QDebug>

WindowCloseFilter* WindowCloseFilter::install(QCoreApplication* application)
{
    return new server_app_impl::WindowCloseFilterPosix(application);
}

void WindowCloseFilter::onCloseRequested()
{
    qDebug() << "Quitting...";
    QCoreApplication::quit();
}
