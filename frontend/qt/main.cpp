// mivoda: the desktop program.
//   mivoda [--dir DIR] [--fdd0 IMAGE] [--fdd1 IMAGE] [--gdb [HOST:]PORT] [IMAGE]
//   mivoda --help | --version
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
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/machine.h"

#include "frontend/common/command_line.h"
#include "frontend/common/user_language.h"
#include "frontend/qt/main_window.h"
#include "frontend/qt/signal_close.h"
#include "frontend/qt/translations.h"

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

constexpr mivoda::Text kMsgHandedOver{"mivoda: already running for %s; handed over to that window\n",
                                      "mivoda: %s ではすでに動いています。そのウィンドウに渡しました\n"};

// The answer to --help or --version; nothing when the options ask for neither.
std::optional<int> answer(const mivoda::DesktopOptions& options, mivoda::Language language) {
    if (options.help) {
        std::fputs(mivoda::kDesktopUsage, stdout);
        std::fputs("\n", stdout);
        std::fputs(mivoda::kDesktopHelp.in(language), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", mivoda::kProductName, MIVODA_VERSION);
        return 0;
    }
    return std::nullopt;
}

int main(int argc, char** argv) {
    // --help and --version are answered before the toolkit starts, so that they work
    // without a display; a command line the toolkit takes options of is read again
    // once it has.
    const std::optional<mivoda::DesktopOptions> early =
        mivoda::parse_desktop_options(std::vector<std::string>(argv + 1, argv + argc));
    if (early)
        if (const std::optional<int> status = answer(*early, mivoda::language_from_environment())) return *status;
    // SDL must leave SIGINT and SIGTERM to us: they close the window like Quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    QApplication app(argc, argv);
    // Every text from here on in the user's language.
    const mivoda::Translations translations;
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
        std::fputs(mivoda::kDesktopUsageHint.in(translations.language()), stderr);
        return 2;
    }
    if (const std::optional<int> status = answer(*options, translations.language())) return *status;

    const QString dir =
        options->dir.empty() ? default_program_dir() : QDir(QString::fromStdString(options->dir)).absolutePath();
    // One copy per user and program directory: a second start on the same directory
    // hands its images to the running window and ends; one on another directory
    // (other settings, SRAM and states) runs on its own.
    const QString name = QString::fromStdString(mivoda::instance_name(uint32_t(::getuid()), dir.toStdString()));
    if (hand_over_to_running_copy(name, *options)) {
        std::fprintf(stderr, kMsgHandedOver.in(translations.language()), dir.toLocal8Bit().constData());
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

    if (options->gdb) window.set_startup_gdb(*options->gdb);
    if (!window.start_machine()) return 1;
    window.insert_startup_images(options->fdd);
    return app.exec();
}
