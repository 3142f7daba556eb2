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
#include <unistd.h>

#include "frontend/common/command_line.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/signal_close.h"

namespace {

// The images go along, with their paths made absolute here.
bool hand_over_to_running_copy(const QString& name, const mivoda::DesktopOptions& options) {
    QLocalSocket socket;
    socket.connectToServer(name);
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

    const QString dir =
        options->dir.empty() ? default_program_dir() : QDir(QString::fromStdString(options->dir)).absolutePath();
    // One copy per user and program directory: a second start on the same directory
    // hands its images to the running window and ends; one on another directory
    // (other settings, SRAM and states) runs on its own.
    const QString name = QString::fromStdString(mivoda::instance_name(uint32_t(::getuid()), dir.toStdString()));
    if (hand_over_to_running_copy(name, *options)) {
        std::fprintf(stderr, "mivoda: already running for %s; handed over to that window\n",
                     dir.toLocal8Bit().constData());
        return 0;
    }
    mivoda::MainWindow window(dir);
    mivoda::SignalClose closer([&window] { window.request_close(); });
    QLocalServer server;
    // Only this user may hand images over.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);  // a copy that crashed may have left its socket
    server.listen(name);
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
