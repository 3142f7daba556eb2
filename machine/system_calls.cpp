/*
 * Turns an opcode, and for TRAP #15 a call number supplied beside it, into the name or the comment
 * text of the system call it makes. Two 256-entry name tables are built at compile time from
 * sparse lists of pairs, so a lookup is one array index and a number without a name yields an
 * empty view. annotate_call picks the table by the opcode, appends the pieces with the two put
 * helpers and falls back to hex when the view is empty. No mutable state is kept: a caller walking
 * a listing carries the number from moveq_to_d0 to annotate_call itself.
 */
#include "machine/system_calls.h"

#include <array>

namespace mivoda {

namespace {

// The high byte alone marks a DOS call, so tests clear the low byte before comparing: $FF09 gives
// $FF00 and matches, $FE09 gives $FE00 and does not.
constexpr uint16_t kDosCallBase = 0xFF00;
// MOVEQ #n,D0: the register field (bits 11-9) 0 and bit 8 clear; bits 7-0 are n.
constexpr uint16_t kMoveqToD0Mask = 0xFF00, kMoveqToD0 = 0x7000;

// A table of 256 names indexed by call number, from (number, name) pairs.
struct CallName {
    // Eight bits keep the index inside the table's 256 entries, so call_table can store without a
    // range check.
    uint8_t number;
    // Views a string literal, which lives as long as the program, so the views the lookups hand
    // out stay valid.
    std::string_view name;
};
// N is deduced from the array, so adding a pair means changing no count. With the default
// mirror_count of 0 the -1 defaults are never used as indices; a caller that mirrors passes all
// three values, with both ranges inside 0-255.
template <size_t N>
constexpr std::array<std::string_view, 256> call_table(const CallName (&calls)[N], int mirror_from = -1,
                                                       int mirror_to = -1, int mirror_count = 0) {
    // Value-initialized: a number that no pair names keeps an empty view, which is how the lookups
    // report an unnamed call.
    std::array<std::string_view, 256> t{};
    // If a number appeared twice, the later pair would win. This loop must finish before the
    // mirroring, which copies what it stored: with (0x80, 0x50, 0x30), "_RENAME" at 0x86 also
    // lands at 0x56, and the unnamed 0x89 leaves 0x59 empty.
    for (const CallName& c : calls) t[c.number] = c.name;
    // Human68k 2 numbered a block of its calls lower; version 3 still answers the
    // old numbers with the same calls.
    for (int i = 0; i < mirror_count; ++i) t[size_t(mirror_to + i)] = t[size_t(mirror_from + i)];
    return t;
}

// Human68k's DOS calls, $FF00 + number.
constexpr CallName kDosCalls[] = {
    {0x00, "_EXIT"},      {0x01, "_GETCHAR"},    {0x02, "_PUTCHAR"},  {0x03, "_COMINP"},   {0x04, "_COMOUT"},
    {0x05, "_PRNOUT"},    {0x06, "_INPOUT"},     {0x07, "_INKEY"},    {0x08, "_GETC"},     {0x09, "_PRINT"},
    {0x0A, "_GETS"},      {0x0B, "_KEYSNS"},     {0x0C, "_KFLUSH"},   {0x0D, "_FFLUSH"},   {0x0E, "_CHGDRV"},
    {0x0F, "_DRVCTRL"},   {0x10, "_CONSNS"},     {0x11, "_PRNSNS"},   {0x12, "_CINSNS"},   {0x13, "_COUTSNS"},
    {0x17, "_FATCHK"},    {0x18, "_HENDSP"},     {0x19, "_CURDRV"},   {0x1A, "_GETSS"},    {0x1B, "_FGETC"},
    {0x1C, "_FGETS"},     {0x1D, "_FPUTC"},      {0x1E, "_FPUTS"},    {0x1F, "_ALLCLOSE"}, {0x20, "_SUPER"},
    {0x21, "_FNCKEY"},    {0x22, "_KNJCTRL"},    {0x23, "_CONCTRL"},  {0x24, "_KEYCTRL"},  {0x25, "_INTVCS"},
    {0x26, "_PSPSET"},    {0x27, "_GETTIM2"},    {0x28, "_SETTIM2"},  {0x29, "_NAMESTS"},  {0x2A, "_GETDATE"},
    {0x2B, "_SETDATE"},   {0x2C, "_GETTIME"},    {0x2D, "_SETTIME"},  {0x2E, "_VERIFY"},   {0x2F, "_DUP0"},
    {0x30, "_VERNUM"},    {0x31, "_KEEPPR"},     {0x32, "_GETDPB"},   {0x33, "_BREAKCK"},  {0x34, "_DRVXCHG"},
    {0x35, "_INTVCG"},    {0x36, "_DSKFRE"},     {0x37, "_NAMECK"},   {0x39, "_MKDIR"},    {0x3A, "_RMDIR"},
    {0x3B, "_CHDIR"},     {0x3C, "_CREATE"},     {0x3D, "_OPEN"},     {0x3E, "_CLOSE"},    {0x3F, "_READ"},
    {0x40, "_WRITE"},     {0x41, "_DELETE"},     {0x42, "_SEEK"},     {0x43, "_CHMOD"},    {0x44, "_IOCTRL"},
    {0x45, "_DUP"},       {0x46, "_DUP2"},       {0x47, "_CURDIR"},   {0x48, "_MALLOC"},   {0x49, "_MFREE"},
    {0x4A, "_SETBLOCK"},  {0x4B, "_EXEC"},       {0x4C, "_EXIT2"},    {0x4D, "_WAIT"},     {0x4E, "_FILES"},
    {0x4F, "_NFILES"},    {0x80, "_SETPDB"},     {0x81, "_GETPDB"},   {0x82, "_SETENV"},   {0x83, "_GETENV"},
    {0x84, "_VERIFYG"},   {0x85, "_COMMON"},     {0x86, "_RENAME"},   {0x87, "_FILEDATE"}, {0x88, "_MALLOC2"},
    {0x8A, "_MAKETMP"},   {0x8B, "_NEWFILE"},    {0x8C, "_LOCK"},     {0x8F, "_ASSIGN"},   {0xAA, "_FFLUSH_SET"},
    {0xAB, "_OS_PATCH"},  {0xAC, "_GETFCB"},     {0xAD, "_S_MALLOC"}, {0xAE, "_S_MFREE"},  {0xAF, "_S_PROCESS"},
    {0xF0, "_EXITVC"},    {0xF1, "_CTRLVC"},     {0xF2, "_ERRJVC"},   {0xF3, "_DISKRED"},  {0xF4, "_DISKWRT"},
    {0xF5, "_INDOSFLG"},  {0xF6, "_SUPER_JSR"},  {0xF7, "_BUS_ERR"},  {0xF8, "_OPEN_PR"},  {0xF9, "_KILL_PR"},
    {0xFA, "_GET_PR"},    {0xFB, "_SUSPEND_PR"}, {0xFC, "_SLEEP_PR"}, {0xFD, "_SEND_PR"},  {0xFE, "_TIME_PR"},
    {0xFF, "_CHANGE_PR"},
};
// $FF80-$FFAF answer at $FF50-$FF7F too.
constexpr auto kDosNames = call_table(kDosCalls, 0x80, 0x50, 0x30);

// The IOCS calls of the IPL ROM, TRAP #15 with the number in D0.
constexpr CallName kIocsCalls[] = {
    {0x00, "_B_KEYINP"}, {0x01, "_B_KEYSNS"},  {0x02, "_B_SFTSNS"}, {0x03, "_KEY_INIT"}, {0x04, "_BITSNS"},
    {0x05, "_SKEYSET"},  {0x06, "_LEDCTRL"},   {0x07, "_LEDSET"},   {0x08, "_KEYDLY"},   {0x09, "_KEYREP"},
    {0x0A, "_OPT2TVON"}, {0x0B, "_OPT2TVOFF"}, {0x0C, "_TVCTRL"},   {0x0D, "_LEDMOD"},   {0x0E, "_TGUSEMD"},
    {0x0F, "_DEFCHR"},   {0x10, "_CRTMOD"},    {0x11, "_CONTRAST"}, {0x12, "_HSVTORGB"}, {0x13, "_TPALET"},
    {0x14, "_TPALET2"},  {0x15, "_TCOLOR"},    {0x16, "_FNTADR"},   {0x17, "_VRAMGET"},  {0x18, "_VRAMPUT"},
    {0x19, "_FNTGET"},   {0x1A, "_TEXTGET"},   {0x1B, "_TEXTPUT"},  {0x1C, "_CLIPPUT"},  {0x1D, "_SCROLL"},
    {0x1E, "_B_CURON"},  {0x1F, "_B_CUROFF"},  {0x20, "_B_PUTC"},   {0x21, "_B_PRINT"},  {0x22, "_B_COLOR"},
    {0x23, "_B_LOCATE"}, {0x24, "_B_DOWN_S"},  {0x25, "_B_UP_S"},   {0x26, "_B_UP"},     {0x27, "_B_DOWN"},
    {0x28, "_B_RIGHT"},  {0x29, "_B_LEFT"},    {0x2A, "_B_CLR_ST"}, {0x2B, "_B_ERA_ST"}, {0x2C, "_B_INS"},
    {0x2D, "_B_DEL"},    {0x2E, "_B_CONSOL"},  {0x2F, "_B_PUTMES"}, {0x30, "_SET232C"},  {0x31, "_LOF232C"},
    {0x32, "_INP232C"},  {0x33, "_ISNS232C"},  {0x34, "_OSNS232C"}, {0x35, "_OUT232C"},  {0x37, "_EXESC"},
    {0x39, "_SETBEEP"},  {0x3A, "_SETPRN"},    {0x3B, "_JOYGET"},   {0x3C, "_INIT_PRN"}, {0x3D, "_SNSPRN"},
    {0x3E, "_OUTLPT"},   {0x3F, "_OUTPRN"},    {0x40, "_B_SEEK"},   {0x41, "_B_VERIFY"}, {0x42, "_B_READDI"},
    {0x43, "_B_DSKINI"}, {0x44, "_B_DRVSNS"},  {0x45, "_B_WRITE"},  {0x46, "_B_READ"},   {0x47, "_B_RECALI"},
    {0x48, "_B_ASSIGN"}, {0x49, "_B_WRITED"},  {0x4A, "_B_READID"}, {0x4B, "_B_BADFMT"}, {0x4C, "_B_READDL"},
    {0x4D, "_B_FORMAT"}, {0x4E, "_B_DRVCHK"},  {0x4F, "_B_EJECT"},  {0x50, "_DATEBCD"},  {0x51, "_DATESET"},
    {0x52, "_TIMEBCD"},  {0x53, "_TIMESET"},   {0x54, "_DATEGET"},  {0x55, "_DATEBIN"},  {0x56, "_TIMEGET"},
    {0x57, "_TIMEBIN"},  {0x58, "_DATECNV"},   {0x59, "_TIMECNV"},  {0x5A, "_DATEASC"},  {0x5B, "_TIMEASC"},
    {0x5C, "_DAYASC"},   {0x5D, "_ALARMMOD"},  {0x5E, "_ALARMSET"}, {0x5F, "_ALARMGET"}, {0x60, "_ADPCMOUT"},
    {0x61, "_ADPCMINP"}, {0x62, "_ADPCMAOT"},  {0x63, "_ADPCMAIN"}, {0x64, "_ADPCMLOT"}, {0x65, "_ADPCMLIN"},
    {0x66, "_ADPCMSNS"}, {0x67, "_ADPCMMOD"},  {0x68, "_OPMSET"},   {0x69, "_OPMSNS"},   {0x6A, "_OPMINTST"},
    {0x6B, "_TIMERDST"}, {0x6C, "_VDISPST"},   {0x6D, "_CRTCRAS"},  {0x6E, "_HSYNCST"},  {0x6F, "_PRNINTST"},
    {0x70, "_MS_INIT"},  {0x71, "_MS_CURON"},  {0x72, "_MS_CUROF"}, {0x73, "_MS_STAT"},  {0x74, "_MS_GETDT"},
    {0x75, "_MS_CURGT"}, {0x76, "_MS_CURST"},  {0x77, "_MS_LIMIT"}, {0x78, "_MS_OFFTM"}, {0x79, "_MS_ONTM"},
    {0x7A, "_MS_PATST"}, {0x7B, "_MS_SEL"},    {0x7C, "_MS_SEL2"},  {0x7D, "_SKEY_MOD"}, {0x7E, "_DENSNS"},
    {0x7F, "_ONTIME"},   {0x80, "_B_INTVCS"},  {0x81, "_B_SUPER"},  {0x82, "_B_BPEEK"},  {0x83, "_B_WPEEK"},
    {0x84, "_B_LPEEK"},  {0x85, "_B_MEMSTR"},  {0x86, "_B_BPOKE"},  {0x87, "_B_WPOKE"},  {0x88, "_B_LPOKE"},
    {0x89, "_B_MEMSET"}, {0x8A, "_DMAMOVE"},   {0x8B, "_DMAMOV_A"}, {0x8C, "_DMAMOV_L"}, {0x8D, "_DMAMODE"},
    {0x8E, "_BOOTINF"},  {0x8F, "_ROMVER"},    {0x90, "_G_CLR_ON"}, {0x94, "_GPALET"},   {0xA0, "_SFTJIS"},
    {0xA1, "_JISSFT"},   {0xA2, "_AKCONV"},    {0xA3, "_RMACNV"},   {0xA4, "_DAKJOB"},   {0xA5, "_HANJOB"},
    {0xAC, "_SYS_STAT"}, {0xAD, "_B_CONMOD"},  {0xAE, "_OS_CURON"}, {0xAF, "_OS_CUROF"}, {0xB0, "_DRAWMODE"},
    {0xB1, "_APAGE"},    {0xB2, "_VPAGE"},     {0xB3, "_HOME"},     {0xB4, "_WINDOW"},   {0xB5, "_WIPE"},
    {0xB6, "_PSET"},     {0xB7, "_POINT"},     {0xB8, "_LINE"},     {0xB9, "_BOX"},      {0xBA, "_FILL"},
    {0xBB, "_CIRCLE"},   {0xBC, "_PAINT"},     {0xBD, "_SYMBOL"},   {0xBE, "_GETGRM"},   {0xBF, "_PUTGRM"},
    {0xC0, "_SP_INIT"},  {0xC1, "_SP_ON"},     {0xC2, "_SP_OFF"},   {0xC3, "_SP_CGCLR"}, {0xC4, "_SP_DEFCG"},
    {0xC5, "_SP_GTPCG"}, {0xC6, "_SP_REGST"},  {0xC7, "_SP_REGGT"}, {0xC8, "_BGSCRLST"}, {0xC9, "_BGSCRLGT"},
    {0xCA, "_BGCTRLST"}, {0xCB, "_BGCTRLGT"},  {0xCC, "_BGTEXTCL"}, {0xCD, "_BGTEXTST"}, {0xCE, "_BGTEXTGT"},
    {0xCF, "_SPALET"},   {0xD3, "_TXXLINE"},   {0xD4, "_TXYLINE"},  {0xD5, "_TXLINE"},   {0xD6, "_TXBOX"},
    {0xD7, "_TXFILL"},   {0xD8, "_TXREV"},     {0xDF, "_TXRASCPY"}, {0xF0, "_OPMDRV"},   {0xF1, "_RSDRV"},
    {0xF2, "_A_JOYGET"}, {0xF3, "_MUSICDRV"},  {0xF5, "_SCSIDRV"},  {0xFD, "_ABORTRST"}, {0xFE, "_IPLERR"},
    {0xFF, "_ABORTJOB"},
};
// Nothing is mirrored here, so gaps such as 0x36 stay empty.
constexpr auto kIocsNames = call_table(kIocsCalls);

// Returns the index after the last character written, so calls chain by feeding each result into
// the next. It checks no bounds and writes no terminator: the caller provides the room and goes by
// the returned length.
size_t put(char* out, size_t at, std::string_view text) {
    for (char c : text) out[at++] = c;
    return at;
}
// Works as put does, but takes one character more than `digits`, for the '$'.
size_t put_hex(char* out, size_t at, uint32_t v, int digits) {
    out[at++] = '$';
    // The highest digit goes first, leading zeros are kept and bits above `digits` are dropped.
    // For v = 0x36 and 2 digits, i = 1 gives 3 and i = 0 gives 6.
    for (int i = digits - 1; i >= 0; --i) out[at++] = "0123456789abcdef"[(v >> (4 * i)) & 15];
    return at;
}

}  // namespace

std::string_view dos_call_name(uint16_t opcode) {
    // Must come before the lookup, which sees just the low byte: without it $4E09 would be named
    // "_PRINT".
    if ((opcode & 0xFF00) != kDosCallBase) return {};
    return kDosNames[opcode & 0xFF];
}

// A uint8_t spans exactly the table's 256 entries, so every argument is a valid index.
std::string_view iocs_call_name(uint8_t number) { return kIocsNames[number]; }

// The result is optional because no number is free to mean "not this instruction": 0 is itself a
// call, "_B_KEYINP".
std::optional<uint8_t> moveq_to_d0(uint16_t opcode) {
    // $7021 passes and yields $21; $7221 loads D1, leaves $7200 under the mask and is refused.
    if ((opcode & kMoveqToD0Mask) != kMoveqToD0) return std::nullopt;
    // MOVEQ sign-extends its byte, so $70F0 puts $FFFFFFF0 in D0, but the call number is the low
    // byte alone, $F0.
    return uint8_t(opcode & 0xFF);
}

// The longest result is 17 characters, as in "; DOS _SUSPEND_PR", within the 24 of
// kAnnotationSize. A name added to either table has to fit there together with its prefix.
size_t annotate_call(uint16_t opcode, std::optional<uint8_t> iocs_number, char* out) {
    size_t n = 0;
    if ((opcode & 0xFF00) == kDosCallBase) {
        n = put(out, n, "; DOS ");
        const std::string_view name = dos_call_name(opcode);
        // The fallback prints the whole opcode, so the unnamed $FF14 becomes "; DOS $ff14", while
        // the IOCS branch prints the two-digit number only.
        return name.empty() ? put_hex(out, n, opcode, 4) : put(out, n, name);
    }
    // A TRAP #15 whose number is unknown gets no comment, rather than a guessed name.
    if (opcode == kTrap15 && iocs_number) {
        n = put(out, n, "; IOCS ");
        const std::string_view name = iocs_call_name(*iocs_number);
        return name.empty() ? put_hex(out, n, *iocs_number, 2) : put(out, n, name);
    }
    // `out` has not been touched on this path.
    return 0;
}

}  // namespace mivoda
