// mivoda: the desktop program.
//   mivoda [--dir DIR] [--fdd0 IMAGE] [--fdd1 IMAGE] [IMAGE]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <SDL.h>
#include <cstdio>

#include "frontend/common/command_line.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/signal_close.h"

namespace {

// One copy per user: a second start hands over to the first window and ends.
QString instance_name() { return QString("Mivoda-%1").arg(qEnvironmentVariable("USER", "user")); }

// The images go along, with their paths made absolute here.
bool hand_over_to_running_copy(const mivoda::DesktopOptions& options) {
    QLocalSocket socket;
    socket.connectToServer(instance_name());
    if (!socket.waitForConnected(300)) return false;
    std::string images[2];
    for (int d = 0; d < 2; ++d)
        if (!options.fdd[d].empty())
            images[d] = QFileInfo(QString::fromStdString(options.fdd[d])).absoluteFilePath().toStdString();
    socket.write(QByteArray::fromStdString(mivoda::encode_handover(images)));
    socket.waitForBytesWritten(300);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(300);
    return true;
}

// Without --dir: the executable's directory when the machine's files are there (a
// copy unpacked or built in place), else the user's data folder for the program,
// as an installed program cannot write beside itself.
QString default_program_dir() {
    const QDir beside(QCoreApplication::applicationDirPath());
    for (const char* name : {"tobrane.ini", "iplrom.dat", "iplromxv.dat", "iplromco.dat", "iplrom30.dat"})
        if (QFileInfo::exists(beside.filePath(name))) return beside.absolutePath();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty() || !QDir().mkpath(data)) return beside.absolutePath();
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    // SDL must leave SIGINT and SIGTERM to us: they close the window like Quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName("mivoda");
    QApplication::setApplicationDisplayName("Mivoda");
    QApplication::setDesktopFileName("org.mivoda.Mivoda");
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addFile(QString(":/icons/mivoda-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    std::vector<std::string> args;
    for (const QString& a : QApplication::arguments().mid(1)) args.push_back(a.toStdString());
    const std::optional<mivoda::DesktopOptions> options = mivoda::parse_desktop_options(args);
    if (!options) {
        std::fputs(mivoda::kDesktopUsage, stderr);
        return 2;
    }
    if (hand_over_to_running_copy(*options)) return 0;

    const QString dir = options->dir.empty() ? default_program_dir()
                                             : QDir(QString::fromStdString(options->dir)).absolutePath();
    mivoda::MainWindow window(dir);
    mivoda::SignalClose closer([&window] { window.request_close(); });
    QLocalServer server;
    QLocalServer::removeServer(instance_name());  // a copy that crashed may have left its socket
    server.listen(instance_name());
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = server.nextPendingConnection()) {
            // The whole message is there once the other copy has hung up (which it
            // may have done already).
            auto finish = [s, &window] {
                std::string images[2];
                mivoda::decode_handover(s->readAll().toStdString(), images);
                s->deleteLater();
                window.bring_to_front();
                window.insert_startup_images(images);
            };
            if (s->state() == QLocalSocket::UnconnectedState)
                finish();
            else
                QObject::connect(s, &QLocalSocket::disconnected, s, finish);
        }
    });

    if (!window.start_machine()) return 1;
    window.insert_startup_images(options->fdd);
    return app.exec();
}
