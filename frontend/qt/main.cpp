// mivoda: the desktop program.
#include <QApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "frontend/qt/main_window.h"

namespace {

// One copy per user: a second start hands over to the first window and ends.
QString instance_name() { return QString("Mivoda-%1").arg(qEnvironmentVariable("USER", "user")); }

bool hand_over_to_running_copy() {
    QLocalSocket socket;
    socket.connectToServer(instance_name());
    if (!socket.waitForConnected(300)) return false;
    socket.write("show\n");
    socket.waitForBytesWritten(300);
    socket.disconnectFromServer();
    return true;
}

QString program_dir(const QStringList& args) {
    int i = int(args.indexOf("--dir"));
    if (i >= 0 && i + 1 < args.size()) return QDir(args[i + 1]).absolutePath();
    return QCoreApplication::applicationDirPath();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Mivoda");
    if (hand_over_to_running_copy()) return 0;

    mivoda::MainWindow window(program_dir(QApplication::arguments()));
    QLocalServer server;
    QLocalServer::removeServer(instance_name());  // a copy that crashed may have left its socket
    server.listen(instance_name());
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = server.nextPendingConnection()) {
            s->deleteLater();
            window.bring_to_front();
        }
    });

    if (!window.start_machine()) return 0;
    return app.exec();
}
