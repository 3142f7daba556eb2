// The desktop in the user's language, English or Japanese, with the machine's own
// messages in the same language as the widgets around them; and the start without
// an IPL ROM image, which offers to choose one there and then.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "desktop_fixture.h"
#include "machine/machine.h"
#include "machine/roms.h"
#include "frontend/qt/main_menu.h"
#include "frontend/qt/settings_dialog.h"
#include "frontend/qt/translations.h"

namespace mivoda {
namespace {

using test::StartedWindow;
using test::TempDir;

TEST(Translations, TheLocaleChoosesTheLanguage) {
    struct Case {
        const char* locale;
        Language language;
    } cases[] = {
        {"C", Language::English},      {"en_US", Language::English}, {"en_GB", Language::English},
        {"ja_JP", Language::Japanese}, {"ja", Language::Japanese},   {"de_DE", Language::English},
    };
    for (const Case& c : cases) EXPECT_EQ(language_for(QLocale(c.locale)), c.language) << c.locale;
}

// What the desktop shows in one language: the menus, the settings sheet, a box
// with a text of the machine's, and a question with Qt's own buttons.
struct Shown {
    const char* system_menu;
    const char* reset;
    const char* sheet_title;
    const char* keyboard_tab;
    const char* no_sound;
    const char* error_title;
    const char* refused;  // %s: the image's path
    const char* warning_title;
    const char* yes;
};

constexpr Shown kEnglish{"&System",
                         "&Reset",
                         "Mivoda Settings",
                         "Keyboard",
                         "No sound",
                         "Mivoda Error",
                         "The disk image \"%s\" cannot be used.\nThe file was not found.",
                         "Warning from Mivoda",
                         "&Yes"};
constexpr Shown kJapanese{"システム(&S)",
                          "リセット(&R)",
                          "Mivodaの行動設定",
                          "キーボード",
                          "サウンド無し",
                          "Mivoda エラー",
                          "ディスクイメージ「%s」を使えません。\nファイルが見つかりません。",
                          "Mivodaからの警告",
                          "はい(&Y)"};

// The button texts Qt's own translation gives, when it is installed (Debian's
// qt6-translations-l10n).
bool qt_translation_installed() {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm");
}

TEST(Translations, TheDesktopSpeaksTheLanguageOfTheLocale) {
    struct Case {
        const char* locale;
        Language language;
        const Shown& shown;
    } cases[] = {
        {"C", Language::English, kEnglish},
        {"en_US", Language::English, kEnglish},
        {"ja_JP", Language::Japanese, kJapanese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const Translations translations{QLocale(c.locale)};
        EXPECT_EQ(translations.language(), c.language);
        EXPECT_EQ(desktop_language(), c.language);
        StartedWindow w;
        ASSERT_TRUE(w.window);
        EXPECT_EQ(w->language(), c.language) << "the machine's texts follow the widgets'";

        const QList<QAction*> menus = w->menuBar()->actions();
        ASSERT_FALSE(menus.isEmpty());
        EXPECT_EQ(menus.first()->text().toStdString(), c.shown.system_menu);
        EXPECT_EQ(w->menu().action(MenuCommand::Reset)->text().toStdString(), c.shown.reset);

        {
            SettingsDialog sheet(w->control(), *w);
            EXPECT_EQ(sheet.windowTitle().toStdString(), c.shown.sheet_title);
            EXPECT_EQ(sheet.pages()->tabText(2).toStdString(), c.shown.keyboard_tab);
            EXPECT_EQ(sheet.sound_page()->rate_button(0)->text().toStdString(), c.shown.no_sound);
        }

        // A box the machine's side fills: the file given does not exist.
        const std::string missing = (w.dir / "missing.xdf").string();
        QString title, text;
        auto seen = test::when_modal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        EXPECT_FALSE(w->insert_image(0, missing));
        ASSERT_TRUE(*seen);
        EXPECT_EQ(title.toStdString(), c.shown.error_title);
        EXPECT_EQ(text.toStdString(), fill_text(c.shown.refused, {missing}));

        // A question, with the toolkit's own buttons.
        QString question_title, yes;
        auto asked = test::when_modal<QMessageBox>([&](QMessageBox* box) {
            question_title = box->windowTitle();
            if (QAbstractButton* b = box->button(QMessageBox::Yes)) yes = b->text();
            box->button(QMessageBox::No)->click();
        });
        EXPECT_FALSE(w->ask_yes_no("?"));
        ASSERT_TRUE(*asked);
        EXPECT_EQ(question_title.toStdString(), c.shown.warning_title);
        if (c.language == Language::English || qt_translation_installed()) {
            EXPECT_EQ(yes.toStdString(), c.shown.yes);
        }
    }
}

// ---- The real program ----

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// The desktop program with `args` under `lang`; with no display at all unless
// `offscreen`, and killed after `wait_ms` if it has not ended by then.
ProgramRun run_program(const QStringList& args, const QString& lang, bool offscreen, int wait_ms) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    env.insert("LANG", lang);
    env.insert("SDL_AUDIODRIVER", "dummy");
    if (offscreen) env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(MIVODA_DESKTOP_EXE, args);
    ProgramRun r;
    if (!p.waitForFinished(wait_ms)) {
        p.kill();
        p.waitForFinished(5000);
    } else {
        r.status = p.exitCode();
    }
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

TEST(DesktopProgram, HelpAndVersionNeedNoDisplay) {
    struct Case {
        const char* lang;
        const char* phrase;
    } cases[] = {
        {"C.UTF-8", "show this help and end"},
        {"ja_JP.UTF-8", "このヘルプを表示して終了する"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        const ProgramRun help = run_program({"--help"}, c.lang, false, 10000);
        EXPECT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.rfind("usage: mivoda ", 0), 0u) << help.out;
        for (const char* option : {"--dir", "--fdd0", "--fdd1", "--help", "--version"})
            EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option;
        EXPECT_NE(help.out.find(c.phrase), std::string::npos) << help.out;
        const ProgramRun version = run_program({"--version"}, c.lang, false, 10000);
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_EQ(version.out, std::string("Mivoda ") + MIVODA_VERSION + "\n");
    }
}

// Without an IPL ROM image the program says on the terminal which files it looked
// for and where, in the user's language, and waits in the box that offers to choose
// one; it has written nothing.
TEST(DesktopProgram, AMissingRomIsNamedOnTheTerminalInTheUsersLanguage) {
    struct Case {
        const char* lang;
        const char* first_line;
    } cases[] = {
        {"C.UTF-8", "No IPL ROM image was found in "},
        {"ja_JP.UTF-8", "BIOS ROM イメージが見つかりません."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        TempDir dir;
        const ProgramRun r = run_program({"--dir", QString::fromStdString(dir.path().string())}, c.lang, true, 3000);
        EXPECT_EQ(r.status, -1) << "the offer to choose waits for the user";
        EXPECT_NE(r.err.find(std::string("mivoda: ") + c.first_line), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(dir.path().string()), std::string::npos) << r.err;
        for (const char* name : kIplRomFiles) EXPECT_NE(r.err.find(name), std::string::npos) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / "tobrane.ini"));
    }
}

// ---- Choosing the ROM image at start-up ----

// Answers the modal widgets as they come, each with the next of `steps`; a step
// returns false when the widget is not the one it expected (the test then fails).
std::shared_ptr<size_t> answer_in_turn(std::vector<std::function<bool(QWidget*)>> steps) {
    auto done = std::make_shared<size_t>(0);
    auto* timer = new QTimer;
    auto last = std::make_shared<QPointer<QWidget>>();
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* w = QApplication::activeModalWidget();
        if (*done >= steps.size() || ++*ticks > 2000) {
            timer->stop();
            timer->deleteLater();
            return;
        }
        if (!w || w == last->data()) return;
        *last = w;
        if (!steps[*done](w)) ADD_FAILURE() << "unexpected dialog " << w->objectName().toStdString();
        ++*done;
    });
    timer->start(10);
    return done;
}

bool click_in_box(QWidget* w, const char* box_name, const char* button) {
    if (w->objectName() != box_name) return false;
    auto* b = w->findChild<QPushButton*>(button);
    if (!b) return false;
    b->click();
    return true;
}

std::function<bool(QWidget*)> choose_rom_image() {
    return [](QWidget* w) { return click_in_box(w, "mivoda_rom_box", "rom_choose"); };
}

std::function<bool(QWidget*)> pick_file(const std::string& path) {
    return [path](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        if (!d || w->objectName() != "mivoda_rom_dialog") return false;
        test::choose_in_file_dialog(d, path);
        return true;
    };
}

TEST(RomSetup, AChosenImageIsCheckedCopiedInAndTheMachineStarts) {
    TempDir program, elsewhere;
    const std::vector<uint8_t> rom = test::make_ipl_image(0x2000, 0xFF0010, {0x60FE});
    test::write_file(elsewhere / "IPLROM.DAT", rom);
    test::write_file(elsewhere / "cgrom.dat", std::vector<uint8_t>(kCgRomImageSize, 0));
    test::write_file(elsewhere / "notes.txt", std::vector<uint8_t>(100, 'x'));
    QString refusal;
    auto done = answer_in_turn({
        choose_rom_image(),
        pick_file((elsewhere / "notes.txt").string()),  // not a ROM image: refused, asked again
        [&](QWidget* w) {
            if (w->objectName() != "mivoda_rom_refused") return false;
            refusal = static_cast<QMessageBox*>(w)->text();
            static_cast<QMessageBox*>(w)->accept();
            return true;
        },
        choose_rom_image(),
        pick_file((elsewhere / "IPLROM.DAT").string()),
    });
    MainWindow window(QString::fromStdString(program.path().string()));
    ASSERT_TRUE(window.start_machine());
    EXPECT_EQ(*done, 5u);
    EXPECT_TRUE(refusal.contains("notes.txt")) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(rom_image_problem_text(RomImageProblem::WrongSize, Language::English)));
    EXPECT_EQ(test::read_file(program / "iplrom.dat"), rom);
    EXPECT_EQ(test::read_file(program / "cgrom.dat").size(), kCgRomImageSize) << "the CG ROM beside it came too";
    // The machine runs the chosen ROM: its reset vector.
    window.machine_thread().pause();
    EXPECT_EQ(window.machine().cpu.ctx.pc, 0xFF0010u);
    window.close();
    EXPECT_TRUE(std::filesystem::exists(program / "tobrane.ini"));
}

TEST(RomSetup, GivingUpEndsTheStartWithNothingWritten) {
    TempDir program;
    auto done = answer_in_turn({
        choose_rom_image(),
        [](QWidget* w) {  // the file dialog cancelled: the box comes again
            auto* d = qobject_cast<QFileDialog*>(w);
            if (!d) return false;
            d->reject();
            return true;
        },
        [](QWidget* w) { return click_in_box(w, "mivoda_rom_box", "rom_quit"); },
    });
    MainWindow window(QString::fromStdString(program.path().string()));
    EXPECT_FALSE(window.start_machine());
    EXPECT_EQ(*done, 3u);
    window.close();
    EXPECT_TRUE(std::filesystem::is_empty(program.path()));
}

}  // namespace
}  // namespace mivoda
