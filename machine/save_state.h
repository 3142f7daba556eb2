// Save states: the whole machine written to a file between two frames and read
// back later, in this run or another.
//
// The file: a magic number, the format version, the program version, the CRC32 of
// the IPL ROM it was saved with, the paths of the disk images in use with the size
// and CRC32 of each one's contents, the machine's state compressed with zlib, and a
// CRC32 of everything before it. It is written to
// a temporary file beside the target and renamed into place, so a failed save never
// leaves a half-written state under the name.
//
// Loading checks the whole file (magic, version, sizes, CRC) and then the whole
// state against this machine before it changes anything; a file that fails any
// check is refused with a message and the machine runs on exactly as it was.
//
// States are shared, so the images a state names are untrusted too: each goes back
// into its drive only when it is a valid image of its format and of the size saved,
// not already in another drive, and, when its contents are not the ones saved (or
// the state is too old to say), after the user agrees. Write protection is the
// file's as it is now, or stricter. Anything else leaves the drive empty and says
// why.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/language.h"
#include "devices/sasi.h"

namespace mivoda {

class Machine;

inline constexpr char kStateMagic[8] = {'M', 'I', 'V', 'O', 'D', 'A', 'S', 'T'};
// Raised whenever what any component stores changes; the fields added or removed
// name the version they came or went in (core/serializer.h), so states of every
// version from kOldestStateFormatVersion on still load. A newer one is refused.
inline constexpr uint32_t kStateFormatVersion = 7;
// The oldest format still read, and the first that records the images' contents;
// an older state's images count as changed.
inline constexpr uint32_t kOldestStateFormatVersion = 1;
inline constexpr uint32_t kFirstStateFormatWithImageIdentity = 2;
// The desktop program's slots: "state1.mvs" ... "state4.mvs" in the program directory.
inline constexpr int kStateSlots = 4;
inline constexpr const char* kStateFileExtension = ".mvs";

// Messages; the path of the file follows each one on a line of its own.
inline constexpr Text kMsgStateSaveFailed{"The state could not be saved.", "ステートを保存できませんでした。"};
inline constexpr Text kMsgStateCannotRead{"The state file could not be read.",
                                          "ステートファイルを読み込めませんでした。"};
inline constexpr Text kMsgStateNotAState{"This is not a state file.", "ステートファイルではありません。"};
inline constexpr Text kMsgStateOtherVersion{"This state file was saved in another version of the format.",
                                            "このステートファイルは別の形式の版で保存されています。"};
inline constexpr Text kMsgStateDamaged{"The state file is damaged.", "ステートファイルが壊れています。"};
inline constexpr Text kMsgStateDoesNotFit{"This state file does not fit this machine.",
                                          "このステートファイルはこのマシンに合いません。"};
inline constexpr Text kMsgStateNotRunning{"The machine is not running, so there is no state to save or load.",
                                          "マシンが動いていないため、ステートを扱えません。"};
// The debugger stopped the machine inside a frame; states are taken between frames.
inline constexpr Text kMsgStateInsideFrame{
    "The machine stands stopped inside a frame; a state can be saved once the frame has run to its end.",
    "マシンがフレームの途中で止まっています。フレームの終わりまで進めてから保存してください。"};
inline constexpr Text kMsgStateImageMissing{"The disk image was not found. The drive has been left empty.",
                                            "ディスクイメージが見つかりません。ドライブは空にしました。"};
// An image the state names that does not go back: the path, then the reason (an
// image_problem_text or one of the three below), each on a line of its own.
inline constexpr Text kMsgStateImageRefused{"The disk image could not be put back. The drive has been left empty.",
                                            "ディスクイメージを戻せませんでした。ドライブは空にしました。"};
inline constexpr Text kMsgStateImageOtherSize{"Its size is not what it was when the state was saved.",
                                              "ステートを保存したときと大きさが違います。"};
inline constexpr Text kMsgStateImageInOtherDrive{"The same image is in another drive.",
                                                 "同じイメージがほかのドライブに入っています。"};
inline constexpr Text kMsgStateImageDeclined{"Its contents had changed, so it was left out.",
                                             "内容が変わっていたため、入れませんでした。"};
// A Yes/No question; the path of the image follows on a line of its own.
inline constexpr Text kMsgStateImageChanged{
    "The disk image's contents are not what they were when the state was saved.\nPut it in anyway?",
    "ディスクイメージの内容が、ステートを保存したときと違います。\n入れますか？"};
// A Yes/No question.
inline constexpr Text kMsgStateOtherIplRom{"This state was saved with another IPL ROM.\nLoad it anyway?",
                                           "このステートは別のIPL ROMで保存されています。\n読み込みますか？"};

// What the file says besides the state itself.
struct StateFileHeader {
    uint32_t format_version = kStateFormatVersion;
    std::string program_version;
    uint32_t ipl_rom_crc = 0;
    // Floppy drives 0 and 1: the image in the drive and the one being inserted.
    std::array<std::string, 2> floppy_images;
    std::array<std::string, 2> floppy_pending;
    // The SASI images by image number.
    std::array<std::string, Sasi::kImages> hard_disk_images;
    // The contents of each image above (none for an empty path, a file that could
    // not be read, or a state older than kFirstStateFormatWithImageIdentity).
    std::array<std::optional<ImageIdentity>, 2> floppy_image_ids;
    std::array<std::optional<ImageIdentity>, 2> floppy_pending_ids;
    std::array<std::optional<ImageIdentity>, Sasi::kImages> hard_disk_ids;
};

// Why a load was refused.
enum class StateRefusal : uint8_t {
    None,
    CannotRead,    // no such file, a directory, a read error
    NotAState,     // empty, or another kind of file
    OtherVersion,  // a format this program does not read
    Damaged,       // sizes or CRC wrong, the compressed data broken
    DoesNotFit,    // a state, but not one this machine can take
};

// The machine's state, uncompressed, as the components store it. The machine must
// be between frames with its stores allocated.
std::vector<uint8_t> capture_state(Machine& m);
// The same in the layout of an older format version: what the program of that
// version would have saved from this machine (the fields added since left out).
std::vector<uint8_t> capture_state(Machine& m, uint32_t format_version);
// Checks `state`, saved in `format_version`, against this machine, then applies it;
// false, and the machine as it was, when it does not fit or the version is not
// one this program reads. Fields the version lacks take their defaults. The
// images are not touched.
bool apply_state(Machine& m, const uint8_t* state, size_t size, uint32_t format_version = kStateFormatVersion);

// Where each component's part of a captured state lies: its four-character mark
// ("CPU ", "MFP " ...) and the bytes after the mark up to the next one.
struct StateSection {
    std::string mark;
    size_t offset = 0;
    size_t size = 0;
};
std::vector<StateSection> state_sections(Machine& m);

// The header of the machine as it is now: versions, IPL ROM CRC, image paths and
// contents.
StateFileHeader state_header(Machine& m);
// The whole file for the machine as it is now, or for a given header and state.
std::vector<uint8_t> encode_state_file(Machine& m);
std::vector<uint8_t> encode_state_file(const StateFileHeader& header, const std::vector<uint8_t>& state);
// Checks a whole file and decodes it into `header` and `state`; None when it is a
// well-formed state file (whether it fits this machine is apply_state's test).
StateRefusal decode_state_file(const std::vector<uint8_t>& file, StateFileHeader& header, std::vector<uint8_t>& state);

// Saves the machine to `path`. False, after a message, when it could not.
bool save_state_file(Machine& m, const std::filesystem::path& path);
// Loads `path` into the machine: a file that fails a check is refused with a message
// (or, saved with another IPL ROM, after the user says no), the machine left as it
// was. Images that do not go back (see above) are reported and their drives left
// empty.
bool load_state_file(Machine& m, const std::filesystem::path& path);

// The slot file `slot` (1 .. kStateSlots) of the machine's program directory.
std::filesystem::path state_slot_file(const Machine& m, int slot);

uint32_t crc32_of(const uint8_t* data, size_t size);

}  // namespace mivoda
