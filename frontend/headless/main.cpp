// mivoda-headless: the desktop program's machine with no window, unthrottled,
// exiting after a fixed number of frames. Scripts and tests depend on its options.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/debugger.h"
#include "machine/machine.h"
#include "machine/machine_control.h"
#include "frontend/common/disk_choice.h"
#include "frontend/common/gdb_server.h"
#include "frontend/common/gdb_target.h"
#include "frontend/common/typed_text.h"
#include "frontend/common/screenshot.h"
#include "frontend/common/user_language.h"
#include "frontend/headless/headless_host.h"
#include "frontend/headless/wav_writer.h"

namespace {

using namespace mivoda;

struct RamDump {
    uint32_t start = 0;
    uint32_t length = 0;
    std::string file;
};

struct Options {
    std::filesystem::path dir;
    long frames = 60;
    bool frames_given = false;
    std::string fdd[2];
    std::optional<int> clock;
    std::string screenshot;
    std::string audio_out;
    std::string midi_log;
    std::vector<RamDump> dumps;
    std::vector<std::string> host_drives;  // replaces the configured WinDrvDir list when given
    bool answer_yes = false;
    bool stats = false;
    bool help = false;
    bool version = false;
    std::vector<KeyStroke> typed;  // --type, as key strokes
    long type_at = 600;
    std::optional<LocalTime> rtc;  // --rtc: the clock follows emulated time from here
    std::string load_state;
    std::string save_state;
    std::optional<long> save_state_at;
    std::vector<uint32_t> breaks;  // --break: execution breakpoints
    std::string trace;
    debug::TraceOptions trace_options;
    std::optional<GdbEndpoint> gdb;  // --gdb: a GDB remote server
};

// The synopsis, printed for a usage error and at the head of --help.
constexpr const char* kSynopsis =
    "usage: mivoda-headless [--dir DIR] [--frames N] [--fdd0 IMAGE] [--fdd1 IMAGE]\n"
    "                       [--clock 0|1|2] [--screenshot FILE.png] [--audio-out FILE.wav]\n"
    "                       [--dump-ram START:LENGTH:FILE] [--answer yes|no] [--stats]\n"
    "                       [--midi-log FILE] [--host-drive DIR]... [--type TEXT] [--type-at N]\n"
    "                       [--rtc \"YYYY-MM-DD HH:MM:SS\"] [--load-state FILE]\n"
    "                       [--save-state FILE] [--save-state-at N] [--break ADDR]...\n"
    "                       [--trace FILE] [--trace-start ADDR] [--trace-stop ADDR]\n"
    "                       [--trace-limit N] [--trace-bus all|io] [--gdb [HOST:]PORT]\n"
    "       mivoda-headless --help | --version\n";

constexpr Text kUsageHint{"Try 'mivoda-headless --help' for the options.\n",
                          "オプションの説明は 'mivoda-headless --help' で表示されます。\n"};

constexpr Text kHelp{
    "Runs the Mivoda X68000 emulator with no window, as fast as the host can, for a\n"
    "number of frames, then ends as the desktop program ends (SRAM and settings saved).\n"
    "Messages go to standard error.\n"
    "\n"
    "  --dir DIR         the program directory: ROM images (iplrom.dat, cgrom.dat),\n"
    "                    tobrane.ini, sram.dat, keyconf.dat (default: the program's\n"
    "                    own directory)\n"
    "  --frames N        run N frames (default 60; about 55.5 frames a second)\n"
    "  --fdd0 IMAGE      put a floppy disk image into drive 0 (--fdd1: drive 1)\n"
    "  --clock 0|1|2     the CPU clock for this run: 10, 16 or 24 MHz\n"
    "  --screenshot FILE.png\n"
    "                    write the last frame's picture at the end\n"
    "  --audio-out FILE.wav\n"
    "                    record the sound of the emulated time run\n"
    "  --dump-ram START:LENGTH:FILE\n"
    "                    write guest memory (hex with 0x or $, or decimal) at the end;\n"
    "                    repeatable\n"
    "  --answer yes|no   the answer to every question (default no)\n"
    "  --stats           print frames, cycles and the speed on standard output, last\n"
    "  --midi-log FILE   write every MIDI message, with its frame, to FILE\n"
    "  --host-drive DIR  serve DIR to the guest as a host drive (repeatable, in order;\n"
    "                    replaces the configured WinDrvDir list for this run)\n"
    "  --type TEXT       type TEXT on the machine's keyboard (JIS layout, Shift where\n"
    "                    needed), one key press or release per frame; a newline or \\n\n"
    "                    is Return, \\t Tab, \\e Escape, \\\\ a backslash; any other\n"
    "                    character must be printable ASCII\n"
    "  --type-at N       the frame typing starts at (default 600)\n"
    "  --rtc TIME        the clock starts at TIME (a date from 1980 to 2079) and advances\n"
    "                    with emulated time instead of showing the host's time, so runs\n"
    "                    repeat exactly and No-Wait does not slow a program that waits\n"
    "                    for the clock's seconds\n"
    "  --load-state FILE load a save state after start-up, before the first frame; its\n"
    "                    disks come with it, and its clock, which goes on from the saved\n"
    "                    time on emulated time; --fdd0/--fdd1 are inserted afterwards;\n"
    "                    a refused file ends the run with status 1\n"
    "  --save-state FILE save the machine's state after the last frame\n"
    "  --save-state-at N save it after frame N instead (1 .. --frames); the run goes on\n"
    "  --break ADDR      stop when the CPU is about to run the instruction at ADDR (hex\n"
    "                    with 0x or $, or decimal; repeatable: the first reached stops):\n"
    "                    the RAM dumps and the screenshot are written then, the picture\n"
    "                    as far as the frame has drawn it, and one line of registers on\n"
    "                    standard output: pc=XXXXXXXX sr=XXXX d0=XXXXXXXX ... d7=XXXXXXXX\n"
    "                    a0=XXXXXXXX ... a7=XXXXXXXX usp=XXXXXXXX ssp=XXXXXXXX (lowercase\n"
    "                    hex; a7 is the active stack pointer); not with --save-state\n"
    "  --trace FILE      write every instruction the CPU runs to FILE: its address, its\n"
    "                    words, its disassembly with the DOS or IOCS call it makes, and the\n"
    "                    registers it changed; and every interrupt taken\n"
    "  --trace-start ADDR  begin the trace at the instruction at ADDR\n"
    "  --trace-stop ADDR   end it when the CPU reaches ADDR\n"
    "  --trace-limit N   end it after N instructions\n"
    "  --trace-bus all|io  add a line for each bus access the CPU makes, or for those of\n"
    "                    the I/O registers (E80000-EFFFFF), under its instruction\n"
    "  --gdb [HOST:]PORT serve GDB's remote protocol on PORT (of localhost unless HOST\n"
    "                    is given; 0: any free port, printed): the machine waits before\n"
    "                    its first instruction until GDB lets it go, and the frames it\n"
    "                    stands still do not count; without --frames the run ends when\n"
    "                    GDB leaves. Whoever reaches the port controls the machine\n"
    "  --help            show this help and end\n"
    "  --version         show the version and end\n"
    "\n"
    "Exit status: 0 after a normal run, 1 when start-up or writing a file failed, 2 on\n"
    "a usage error, 3 when --break was given and no breakpoint was reached.\n",
    "ウィンドウを開かずに、ホストの出せる速さで Mivoda (X68000 エミュレータ) を指定の\n"
    "フレーム数だけ動かし、デスクトップ版と同じように終了します (SRAM と設定を保存)。\n"
    "メッセージは標準エラー出力に出ます。\n"
    "\n"
    "  --dir DIR         プログラムフォルダ: ROM イメージ (iplrom.dat, cgrom.dat)、\n"
    "                    tobrane.ini, sram.dat, keyconf.dat の場所 (既定: プログラム\n"
    "                    自身のフォルダ)\n"
    "  --frames N        N フレーム動かす (既定 60。1 秒はおよそ 55.5 フレーム)\n"
    "  --fdd0 IMAGE      ドライブ 0 にフロッピーディスクイメージを入れる (--fdd1: ドライブ 1)\n"
    "  --clock 0|1|2     この実行の CPU クロック: 10, 16, 24 MHz\n"
    "  --screenshot FILE.png\n"
    "                    終了時に最後のフレームの画面を書き出す\n"
    "  --audio-out FILE.wav\n"
    "                    動かしたエミュレーション時間の音を録音する\n"
    "  --dump-ram START:LENGTH:FILE\n"
    "                    終了時にゲストのメモリを書き出す (0x か $ 付きで16進、ほかは10進)。\n"
    "                    複数指定可\n"
    "  --answer yes|no   すべての質問への答え (既定 no)\n"
    "  --stats           最後にフレーム数、サイクル数、速度を標準出力に表示する\n"
    "  --midi-log FILE   MIDI メッセージをフレーム番号とともに FILE に書く\n"
    "  --host-drive DIR  DIR をホストドライブとしてゲストに見せる (複数指定可、指定順。\n"
    "                    この実行では設定の WinDrvDir の一覧の代わりになる)\n"
    "  --type TEXT       TEXT を本体のキーボードで打つ (JIS 配列、必要なら SHIFT 付き)。\n"
    "                    1 フレームに 1 回キーを押すか離す。改行か \\n は RETURN、\\t は TAB、\n"
    "                    \\e は ESC、\\\\ はバックスラッシュ。ほかは印字可能な ASCII 文字のみ\n"
    "  --type-at N       打ち始めるフレーム (既定 600)\n"
    "  --rtc TIME        時計を TIME (1980 年から 2079 年) から始め、ホストの時刻ではなく\n"
    "                    エミュレーション時間で進める。実行を正確に繰り返せ、時計の秒を待つ\n"
    "                    プログラムも No-Wait で遅くならない\n"
    "  --load-state FILE 起動後、最初のフレームの前にステートを読み込む。そのディスクと\n"
    "                    時計 (保存時刻からエミュレーション時間で進む) も戻る。--fdd0/--fdd1\n"
    "                    はその後に入る。読み込めないときは状態 1 で終了する\n"
    "  --save-state FILE 最後のフレームの後でマシンのステートを保存する\n"
    "  --save-state-at N 代わりに N フレーム目の後で保存する (1 .. --frames)。実行は続く\n"
    "  --break ADDR      CPU が ADDR の命令を実行する直前で止める (0x か $ 付きで16進、\n"
    "                    ほかは10進。複数指定可、最初に達したもので止まる)。そこで RAM の\n"
    "                    書き出しとスクリーンショット (フレームの描けたところまでの画面) を\n"
    "                    行い、標準出力にレジスタを 1 行出す: pc=XXXXXXXX sr=XXXX\n"
    "                    d0=XXXXXXXX ... d7=XXXXXXXX a0=XXXXXXXX ... a7=XXXXXXXX\n"
    "                    usp=XXXXXXXX ssp=XXXXXXXX (小文字の16進。a7 は使用中のスタック\n"
    "                    ポインタ)。--save-state とは併用できない\n"
    "  --trace FILE      CPU の実行する命令をすべて FILE に書く: アドレス、命令語、\n"
    "                    逆アセンブル (DOS コールと IOCS コールの名前付き)、変わった\n"
    "                    レジスタ。受け付けた割り込みも書く\n"
    "  --trace-start ADDR  ADDR の命令からトレースを始める\n"
    "  --trace-stop ADDR   CPU が ADDR に達したらトレースを終える\n"
    "  --trace-limit N   N 命令でトレースを終える\n"
    "  --trace-bus all|io  CPU のバスアクセスごと (io: I/O レジスタ E80000-EFFFFF のもの\n"
    "                    だけ) に 1 行を、その命令の下に加える\n"
    "  --gdb [HOST:]PORT GDB のリモートプロトコルを PORT で受け付ける (HOST を省けば\n"
    "                    localhost。0 なら空いているポートを選んで表示する)。マシンは最初の\n"
    "                    命令の前で GDB が動かすまで待ち、止まっている間のフレームは数えない。\n"
    "                    --frames が無ければ GDB が離れたときに終わる。このポートに届く人は\n"
    "                    だれでもマシンを自由に操作できる\n"
    "  --help            このヘルプを表示して終了する\n"
    "  --version         版を表示して終了する\n"
    "\n"
    "終了状態: 正常に終われば 0、起動やファイルの書き出しに失敗すれば 1、使い方の誤りは 2、\n"
    "--break を指定してどのブレークポイントにも達しなければ 3。\n"};

constexpr Text kMsgNotADirectory{"mivoda-headless: --host-drive %s: not a directory\n",
                                 "mivoda-headless: --host-drive %s: フォルダではありません\n"};
constexpr Text kMsgNotATime{"mivoda-headless: --rtc %s: not a time \"YYYY-MM-DD HH:MM:SS\" from 1980 to 2079\n",
                            "mivoda-headless: --rtc %s: 1980 年から 2079 年の時刻 \"YYYY-MM-DD HH:MM:SS\" "
                            "ではありません\n"};
constexpr Text kMsgBothDrives{"mivoda-headless: %s cannot go into both drives\n",
                              "mivoda-headless: %s を両方のドライブに入れることはできません\n"};
constexpr Text kMsgSameFileBothDrives{
    "mivoda-headless: %s is the same file as %s and cannot go into both drives\n",
    "mivoda-headless: %s は %s と同じファイルなので、両方のドライブに入れることはできません\n"};
constexpr Text kMsgCannotWrite{"mivoda-headless: cannot write %s\n", "mivoda-headless: %s に書き込めません\n"};
constexpr Text kMsgNoSoundToRecord{"mivoda-headless: cannot record %s: no sound output (SampleRate=%d)\n",
                                   "mivoda-headless: %s に録音できません: サウンド出力がありません (SampleRate=%d)\n"};
constexpr Text kMsgSoundDidNotStart{"mivoda-headless: cannot record %s: the sound output could not start\n",
                                    "mivoda-headless: %s に録音できません: サウンド出力を開始できませんでした\n"};
constexpr Text kMsgGdbCannotListen{"mivoda-headless: --gdb: cannot listen on %s\n",
                                   "mivoda-headless: --gdb: %s で待ち受けられません\n"};
constexpr Text kMsgGdbWaiting{
    "mivoda-headless: waiting for GDB on %s (whoever reaches this port controls the machine)\n",
    "mivoda-headless: %s で GDB を待っています (このポートに届く人はだれでもマシンを操作できます)\n"};

// How long the runner waits for the debugger at a time while the machine stands.
constexpr int kGdbWaitMs = 100;

// Hex with a 0x or $ prefix, else decimal; the whole text must be a number.
bool parse_number(const std::string& text, unsigned long long max, unsigned long long& out) {
    const char* s = text.c_str();
    int base = 10;
    if (text.size() > 2 && (text.compare(0, 2, "0x") == 0 || text.compare(0, 2, "0X") == 0)) {
        s += 2;
        base = 16;
    } else if (text.size() > 1 && text[0] == '$') {
        s += 1;
        base = 16;
    }
    if (*s == '\0' || *s == '-' || *s == '+') return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, base);
    if (errno != 0 || *end != '\0' || v > max) return false;
    out = v;
    return true;
}

bool parse_dump(const std::string& text, RamDump& dump) {
    size_t a = text.find(':');
    size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos || b + 1 >= text.size()) return false;
    unsigned long long start = 0, length = 0;
    if (!parse_number(text.substr(0, a), 0xFFFFFF, start)) return false;
    if (!parse_number(text.substr(a + 1, b - a - 1), 0x1000000, length)) return false;
    dump = RamDump{uint32_t(start), uint32_t(length), text.substr(b + 1)};
    return true;
}

std::optional<Options> parse_options(int argc, char** argv, Language language) {
    Options o;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    o.dir = ec ? std::filesystem::current_path(ec) : exe.parent_path();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        unsigned long long n = 0;
        if (arg == "--stats") {
            o.stats = true;
        } else if (arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (!value(v)) {
            return std::nullopt;  // unknown option or a missing value
        } else if (arg == "--dir") {
            o.dir = v;
        } else if (arg == "--frames") {
            if (!parse_number(v, 0x7FFFFFFF, n)) return std::nullopt;
            o.frames = long(n);
            o.frames_given = true;
        } else if (arg == "--fdd0") {
            o.fdd[0] = v;
        } else if (arg == "--fdd1") {
            o.fdd[1] = v;
        } else if (arg == "--clock") {
            if (v != "0" && v != "1" && v != "2") return std::nullopt;
            o.clock = v[0] - '0';
        } else if (arg == "--screenshot") {
            o.screenshot = v;
        } else if (arg == "--audio-out") {
            o.audio_out = v;
        } else if (arg == "--midi-log") {
            o.midi_log = v;
        } else if (arg == "--dump-ram") {
            RamDump d;
            if (!parse_dump(v, d)) return std::nullopt;
            o.dumps.push_back(d);
        } else if (arg == "--host-drive") {
            if (o.host_drives.size() >= size_t(kWinDrvDirs)) return std::nullopt;
            if (!std::filesystem::is_directory(v, ec)) {
                std::fprintf(stderr, kMsgNotADirectory.in(language), v.c_str());
                return std::nullopt;
            }
            o.host_drives.push_back(std::filesystem::absolute(v, ec).string());
        } else if (arg == "--type") {
            std::string error;
            if (!parse_typed_text(v, o.typed, error)) {
                std::fprintf(stderr, "mivoda-headless: --type: %s\n", error.c_str());
                return std::nullopt;
            }
        } else if (arg == "--type-at") {
            if (!parse_number(v, 0x7FFFFFFF, n)) return std::nullopt;
            o.type_at = long(n);
        } else if (arg == "--rtc") {
            o.rtc = MachineControl::parse_clock_time(v);
            if (!o.rtc) {
                std::fprintf(stderr, kMsgNotATime.in(language), v.c_str());
                return std::nullopt;
            }
        } else if (arg == "--load-state") {
            o.load_state = v;
        } else if (arg == "--save-state") {
            o.save_state = v;
        } else if (arg == "--save-state-at") {
            if (!parse_number(v, 0x7FFFFFFF, n) || n == 0) return std::nullopt;
            o.save_state_at = long(n);
        } else if (arg == "--break") {
            if (!parse_number(v, debug::kAddressMask, n)) return std::nullopt;
            o.breaks.push_back(uint32_t(n));
        } else if (arg == "--trace") {
            o.trace = v;
        } else if (arg == "--trace-start" || arg == "--trace-stop") {
            if (!parse_number(v, debug::kAddressMask, n)) return std::nullopt;
            (arg == "--trace-start" ? o.trace_options.start_at : o.trace_options.stop_at) = uint32_t(n);
        } else if (arg == "--trace-limit") {
            if (!parse_number(v, UINT64_MAX, n) || n == 0) return std::nullopt;
            o.trace_options.limit = n;
        } else if (arg == "--trace-bus") {
            if (v != "all" && v != "io") return std::nullopt;
            o.trace_options.bus = v == "all" ? debug::TraceOptions::Bus::kAll : debug::TraceOptions::Bus::kIo;
        } else if (arg == "--gdb") {
            o.gdb = parse_gdb_endpoint(v);
            if (!o.gdb) return std::nullopt;
        } else if (arg == "--answer") {
            if (v != "yes" && v != "no") return std::nullopt;
            o.answer_yes = v == "yes";
        } else {
            return std::nullopt;
        }
    }
    if (o.save_state_at && (o.save_state.empty() || *o.save_state_at > o.frames)) return std::nullopt;
    // A break stops the machine inside a frame, where no state can be saved.
    if (!o.breaks.empty() && !o.save_state.empty()) return std::nullopt;
    // A break ends the run at the first stop, and GDB stops the machine as it likes.
    if (!o.breaks.empty() && o.gdb) return std::nullopt;
    // The trace's conditions need the trace.
    const debug::TraceOptions& t = o.trace_options;
    if (o.trace.empty() && (t.start_at || t.stop_at || t.limit || t.bus != debug::TraceOptions::Bus::kNone))
        return std::nullopt;
    o.trace_options.file = o.trace;
    return o;
}

bool write_dump(MachineControl& m, const RamDump& d) {
    std::vector<uint8_t> bytes(d.length);
    for (uint32_t i = 0; i < d.length; ++i) bytes[i] = m.read_memory(d.start + i);
    FILE* f = std::fopen(d.file.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The picture last presented (the last frame is always drawn): screen_width x
// screen_height cut as the presentation cuts it, unscaled.
bool write_screenshot(HeadlessHost& host, const MachineControl& m, const std::string& path) {
    if (host.picture().empty()) {
        // Nothing was presented: black, at the size a present would show now (never
        // negative; an empty screen has no picture to write).
        const Rect r = m.picture_rect();
        std::vector<uint16_t> black(size_t(r.w) * size_t(r.h), 0);
        return write_png(path, black.data(), r.w, r.w, r.h, host.pixel_format());
    }
    const Rect r = host.picture_rect();
    return write_png(path, host.picture().data(), r.w, r.w, r.h, host.pixel_format());
}

// The register line of a break: every register, lowercase hex, on one line.
void print_registers(const debug::Registers& r) {
    std::printf("pc=%08x sr=%04x", r.pc, unsigned(r.sr));
    for (int i = 0; i < 8; ++i) std::printf(" d%d=%08x", i, r.d[i]);
    for (int i = 0; i < 8; ++i) std::printf(" a%d=%08x", i, r.a[i]);
    std::printf(" usp=%08x ssp=%08x\n", r.usp, r.ssp);
}

}  // namespace

int main(int argc, char** argv) {
    const Language language = language_from_environment();
    std::optional<Options> parsed = parse_options(argc, argv, language);
    if (!parsed) {
        std::fputs(kSynopsis, stderr);
        std::fputs(kUsageHint.in(language), stderr);
        return 2;
    }
    Options& o = *parsed;
    if (o.help) {
        std::fputs(kSynopsis, stdout);
        std::fputs("\n", stdout);
        std::fputs(kHelp.in(language), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("%s %s\n", kProductName, MIVODA_VERSION);
        return 0;
    }
    // One file in both drives, under any names, would have each drive write its own
    // view of the disk over the other's.
    if (!o.fdd[0].empty() && !o.fdd[1].empty() &&
        (o.fdd[0] == o.fdd[1] || same_file(o.fdd[0].c_str(), o.fdd[1].c_str()))) {
        if (o.fdd[0] == o.fdd[1])
            std::fprintf(stderr, kMsgBothDrives.in(language), o.fdd[1].c_str());
        else
            std::fprintf(stderr, kMsgSameFileBothDrives.in(language), o.fdd[1].c_str(), o.fdd[0].c_str());
        return 2;
    }

    HeadlessHost headless(o.answer_yes, language, ::isatty(STDERR_FILENO) == 1);
    if (!o.midi_log.empty() && !headless.open_midi_log(o.midi_log)) {
        std::fprintf(stderr, kMsgCannotWrite.in(language), o.midi_log.c_str());
        return 1;
    }
    Host host = headless.host();
    auto machine = std::make_unique<Machine>(host, o.dir);
    MachineControl m(*machine);
    Settings& settings = m.settings();

    m.load_configuration();
    const uint8_t saved_clock = settings.XVIMode;
    if (o.clock) settings.XVIMode = uint8_t(*o.clock);
    std::string saved_drives[kWinDrvDirs];
    if (!o.host_drives.empty()) {
        for (int d = 0; d < kWinDrvDirs; ++d) {
            saved_drives[d] = settings.WinDrvDir[d];
            settings.WinDrvDir[d] = size_t(d) < o.host_drives.size() ? o.host_drives[size_t(d)] : std::string();
        }
    }
    // The recording is created before anything runs, so a file that cannot be
    // written stops the run at once instead of leaving an empty file at the end.
    WavWriter wav;
    if (!o.audio_out.empty()) {
        if (m.output_sample_rate() == 0) {
            std::fprintf(stderr, kMsgNoSoundToRecord.in(language), o.audio_out.c_str(), int(settings.SampleRate));
            return 1;
        }
        if (!wav.open(o.audio_out, m.output_sample_rate())) {
            std::fprintf(stderr, kMsgCannotWrite.in(language), o.audio_out.c_str());
            return 1;
        }
    }
    // With nothing to record no one hears the stream: no samples are synthesised.
    m.set_sound_heard(wav.is_open());
    if (!m.start()) return 1;
    // A command-line clock and host drives are for this run only; the user's settings
    // are saved as they were.
    auto restore_settings = [&] {
        if (o.clock) settings.XVIMode = saved_clock;
        if (!o.host_drives.empty())
            for (int d = 0; d < kWinDrvDirs; ++d) settings.WinDrvDir[d] = saved_drives[d];
    };
    if (wav.is_open() && !m.sound_ok()) {
        std::fprintf(stderr, kMsgSoundDidNotStart.in(language), o.audio_out.c_str());
        restore_settings();
        m.shutdown();
        headless.close_midi_log();
        return 1;
    }
    if (o.rtc) m.start_clock_at(*o.rtc);
    if (!o.load_state.empty()) {
        // A refused state ends the run before its first frame, as a failed start-up does.
        if (!m.load_state(o.load_state)) {
            restore_settings();
            m.shutdown();
            headless.close_midi_log();
            return 1;
        }
        // The state's clock goes on from the time it was saved, on emulated time.
        m.clock_follows_emulated_time();
    }
    for (int d = 0; d < 2; ++d) {
        const std::string& image = o.fdd[d];
        if (!image.empty()) m.insert_disk(d, image, image_file_read_only(image.c_str()), image_type_for_name(image));
    }
    m.show_reports();

    // No one sees the frames between those the run asks for (the last one, and each
    // one with a break and a screenshot): only those are drawn.
    m.set_draw_on_request_only(true);
    // Nor does anyone tell a waiting loop run from one counted through.
    m.set_loop_skip(true);

    Debugger& debugger = m.debugger();
    for (uint32_t address : o.breaks) debugger.add_breakpoint(debug::Breakpoint::execution(address));
    if (!o.trace.empty()) {
        std::string error;
        if (!debugger.start_trace(o.trace_options, &error)) {
            std::fprintf(stderr, kMsgCannotWrite.in(language), o.trace.c_str());
            restore_settings();
            m.shutdown();
            headless.close_midi_log();
            return 1;
        }
    }
    bool hit = false;

    // --gdb: the machine stands before its first instruction until the debugger
    // lets it go; the debugger's requests are answered between frames.
    GdbMachineTarget gdb_target(debugger);
    GdbServer gdb_server(gdb_target);
    if (o.gdb) {
        std::string error;
        if (!gdb_server.listen(*o.gdb, error)) {
            std::fprintf(stderr, kMsgGdbCannotListen.in(language), error.c_str());
            if (!o.trace.empty()) debugger.stop_trace();
            restore_settings();
            m.shutdown();
            headless.close_midi_log();
            return 1;
        }
        debugger.pause();
        std::fprintf(stderr, kMsgGdbWaiting.in(language), gdb_server.address().c_str());
    }
    bool gdb_came = false;
    // Whether the run goes on for the debugger: not after a kill, nor, without
    // --frames, once it has left.
    auto gdb_wants_more = [&] {
        if (!o.gdb) return true;
        gdb_server.poll(0);
        while (debugger.paused() && !gdb_target.kill_requested()) gdb_server.poll(kGdbWaitMs);
        gdb_came = gdb_came || gdb_server.connected();
        if (gdb_target.kill_requested()) return false;
        return o.frames_given || !gdb_came || gdb_server.connected();
    };

    auto t0 = std::chrono::steady_clock::now();
    const uint64_t cycles0 = m.cycles_run();
    // The machine makes the frames of the time it runs whether or not anything is
    // recorded, so it runs the same either way; when recording, every frame made
    // goes to the file.
    std::vector<int16_t> played;
    played.reserve(size_t(m.output_sample_rate() / 25) * 2 + 1024);
    int status = 0;
    KeyTyper typer(std::move(o.typed), o.type_at);
    const long save_after = o.save_state_at ? *o.save_state_at : o.frames;
    long frames_run = 0;  // the frame a break stops in counts
    // With --gdb and no --frames, frames until the debugger leaves.
    const long frames = o.gdb && !o.frames_given ? LONG_MAX : o.frames;
    bool frame_open = false;  // the debugger stopped the frame midway: it goes on
    for (long f = 0; f < frames;) {
        if (!gdb_wants_more()) break;
        if (!frame_open) {
            ++frames_run;
            headless.set_frame(f);
            typer.before_frame(f, m);
            // The screenshot is the last frame's picture, whatever the frame skip; with a
            // break it may be any frame's.
            if (f + 1 == frames || (!o.breaks.empty() && !o.screenshot.empty())) m.draw_next_frame();
        }
        m.run_frame();
        // What the devices reported during the frame, on stderr as any message.
        m.show_reports();
        played.clear();
        headless.take_played(played);
        if (wav.is_open() && !played.empty()) wav.append(played.data(), played.size());
        // A stop for the debugger leaves the frame unfinished (the machine stands
        // between frames only before it runs one).
        frame_open = o.gdb && debugger.paused();
        if (frame_open) continue;
        if (f + 1 == save_after && !o.save_state.empty() && !m.save_state(o.save_state)) status = 1;
        ++f;
        if (debugger.paused()) {
            hit = true;
            break;
        }
    }
    // A debugger waiting for the machine to stop hears that the run is over.
    if (o.gdb) gdb_server.target_exited(0);
    // The picture at the break: the lines the frame has drawn so far, the last
    // frame's below them, as the monitor shows it at that instant.
    if (hit) m.present_again();
    // With no frames at all the state is saved as start-up (and a load) left it.
    if (o.frames == 0 && !o.save_state.empty() && !m.save_state(o.save_state)) status = 1;
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    uint64_t cycles = m.cycles_run() - cycles0;

    for (const RamDump& d : o.dumps) {
        if (!write_dump(m, d)) {
            std::fprintf(stderr, kMsgCannotWrite.in(language), d.file.c_str());
            status = 1;
        }
    }
    if (!o.trace.empty() && !debugger.stop_trace()) {
        std::fprintf(stderr, kMsgCannotWrite.in(language), o.trace.c_str());
        status = 1;
    }
    if (wav.is_open() && !wav.close()) {
        std::fprintf(stderr, kMsgCannotWrite.in(language), o.audio_out.c_str());
        status = 1;
    }
    if (!o.screenshot.empty() && !write_screenshot(headless, m, o.screenshot)) {
        std::fprintf(stderr, kMsgCannotWrite.in(language), o.screenshot.c_str());
        status = 1;
    }

    // The stream's counts, before the shutdown closes it.
    const AudioRing* ring = headless.audio_ring();
    const uint64_t underruns = ring ? ring->underruns() : 0, overruns = ring ? ring->overruns() : 0;

    restore_settings();
    headless.set_frame(frames_run);  // what the shutdown sends comes after the last frame
    // The shutdown reports the files it could not save (SRAM, settings) itself.
    if (!m.shutdown()) status = 1;
    if (!headless.close_midi_log()) {
        std::fprintf(stderr, kMsgCannotWrite.in(language), o.midi_log.c_str());
        status = 1;
    }

    if (hit) print_registers(debugger.registers());
    if (!o.breaks.empty() && !hit && status == 0) status = 3;
    if (o.stats) {
        double mhz = seconds > 0 ? double(cycles) / seconds / 1e6 : 0.0;
        std::printf(
            "frames=%ld cycles=%llu host_seconds=%.6f emulated_mhz=%.3f audio_underruns=%llu "
            "audio_overruns=%llu\n",
            frames_run, static_cast<unsigned long long>(cycles), seconds, mhz,
            static_cast<unsigned long long>(underruns), static_cast<unsigned long long>(overruns));
    }
    return status;
}
