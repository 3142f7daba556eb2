// The desktop program's command line:
//   mivoda [--dir DIR] [--fdd0 IMAGE] [--fdd1 IMAGE] [--gdb [HOST:]PORT] [IMAGE]
//   mivoda --help | --version
// A lone IMAGE goes to drive 0. Toolkit-free so that it can be tested without a window
// (and --help answered without one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/language.h"
#include "frontend/common/gdb_server.h"

namespace mivoda {

inline constexpr const char* kDesktopUsage =
    "usage: mivoda [--dir DIR] [--fdd0 IMAGE] [--fdd1 IMAGE] [--gdb [HOST:]PORT] [IMAGE]\n"
    "       mivoda --help | --version\n";
// After the usage, for a usage error.
inline constexpr Text kDesktopUsageHint{"Try 'mivoda --help' for the options.\n",
                                        "オプションの説明は 'mivoda --help' で表示されます。\n"};
// After the usage, for --help.
inline constexpr Text kDesktopHelp{
    "Mivoda, an emulator of the Sharp X68000.\n"
    "\n"
    "  --dir DIR     the program directory: the ROM images (iplrom.dat, cgrom.dat),\n"
    "                tobrane.ini, sram.dat, keyconf.dat and the save states. Default:\n"
    "                the program's own directory when those files are there, else\n"
    "                ~/.local/share/mivoda\n"
    "  --fdd0 IMAGE  put a floppy disk image into drive 0 (a lone IMAGE does the same)\n"
    "  --fdd1 IMAGE  put a floppy disk image into drive 1\n"
    "  --gdb [HOST:]PORT\n"
    "                let GDB connect at PORT (of localhost unless HOST is given); the\n"
    "                machine waits before its first instruction until GDB lets it go.\n"
    "                Whoever reaches the port controls the machine\n"
    "  --help        show this help and end\n"
    "  --version     show the version and end\n"
    "\n"
    "When Mivoda runs for that directory already, the images go to its window.\n",
    "Mivoda: シャープ X68000 のエミュレータ。\n"
    "\n"
    "  --dir DIR     プログラムフォルダ: ROM イメージ (iplrom.dat, cgrom.dat)、tobrane.ini、\n"
    "                sram.dat、keyconf.dat、ステートの場所。既定: それらのファイルがあれば\n"
    "                プログラム自身のフォルダ、無ければ ~/.local/share/mivoda\n"
    "  --fdd0 IMAGE  ドライブ 0 にフロッピーディスクイメージを入れる (IMAGE だけでも同じ)\n"
    "  --fdd1 IMAGE  ドライブ 1 にフロッピーディスクイメージを入れる\n"
    "  --gdb [HOST:]PORT\n"
    "                GDB の接続を PORT で受け付ける (HOST を省けば localhost)。マシンは\n"
    "                最初の命令の前で GDB が動かすまで待つ。このポートに届く人はだれでも\n"
    "                マシンを操作できる\n"
    "  --help        このヘルプを表示して終了する\n"
    "  --version     版を表示して終了する\n"
    "\n"
    "そのフォルダで Mivoda がすでに動いているときは、イメージはそのウィンドウに渡されます。\n"};

struct DesktopOptions {
    std::string dir;                 // empty: the directory of the executable
    std::string fdd[2];              // images for drives 0 and 1; empty: none
    std::optional<GdbEndpoint> gdb;  // --gdb: where GDB may connect
    bool help = false;               // --help: the usage on standard output, nothing else
    bool version = false;            // --version: "Mivoda VERSION", nothing else
};

// `args` are the arguments after the program name (the toolkit has taken its own).
// Nothing: a usage error (an unknown option, a missing value, an option given
// twice, a --gdb that is not [HOST:]PORT, or a lone image besides --fdd0 or a
// second lone image).
std::optional<DesktopOptions> parse_desktop_options(const std::vector<std::string>& args);

// A second copy hands its images over to the one already running, as lines:
// "show", then "fdd0 PATH" / "fdd1 PATH" for each image given. Paths should be
// absolute (the running copy has another working directory); one holding a line
// break cannot be sent and is left out.
std::string encode_handover(const std::string (&images)[2]);
// The images of a hand-over message; unknown lines are ignored.
void decode_handover(std::string_view message, std::string (&images)[2]);

// The name of the local socket a running copy listens on. One copy runs per user
// and program directory (the files there are written by one program at a time),
// so the name is made of the user id and a hash of the directory's canonical path
// (symlinks, "." and ".." resolved, as far as the directory exists), which keeps it
// short enough for a socket path whatever the directory.
std::string instance_name(uint32_t user_id, std::string_view program_dir);

}  // namespace mivoda
