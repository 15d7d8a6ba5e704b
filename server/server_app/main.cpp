// Process entry. The application object that builds and serves does not
// exist yet: the binary only reports its version and stops, so nobody can
// mistake it for a running server.
#include <QCoreApplication>
#include <QTextStream>

#include "ServerVersion.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    out << "Halvet Server " << halvetServerVersion() << Qt::endl;
    out << "The server does not serve clients yet: nothing was started." << Qt::endl;
    return 0;
}
