// Process entry. This build has no application object that serves: it only
// reports its version and stops, so nobody can mistake it for a running
// server.
#include <QCoreApplication>
#include <QTextStream>

#include "ServerVersion.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "Halvet Server " << halvetServerVersion() << Qt::endl;
    out << "This build does not serve clients: nothing was started." << Qt::endl;
    return 0;
}
