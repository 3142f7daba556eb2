// The drive menu's "choose a disk" flow: the host's file dialog, creating a missing
// raw image, and inserting the chosen file. Front-end work over the machine's
// floppy controller; the image formats themselves live in devices/floppy_image.
#pragma once

#include <string>

namespace mivoda {

class Machine;

inline constexpr const char* kMsgCreateNotRaw = "XDF形式以外でのディスクの作成はできません。";
inline constexpr const char* kMsgCreateFailed = "ファイルの作成に失敗しました。";
inline constexpr const char* kChooseDiskTitle = "X68kディスクイメージの選択";
// An image named on the command line, dropped on the window or picked from the
// recent list that cannot be read; %s is the file's path.
inline constexpr const char* kMsgImageOpenFailed = "ディスクイメージ「%s」を開けませんでした。";

// The "FDD0" / "FDD1" menu command: ejects the drive, asks the host for an image
// file (creating a missing raw one), and inserts it. Drives 0 and 1 only.
void choose_disk(Machine& m, int drive);

// Inserts an existing image file into drive 0 or 1 (a command-line image, a dropped
// file, a recent-list entry) and puts it first in the drive's recent list. A file
// that cannot be opened for reading, or is no regular file, is not inserted: the
// error box names it, it leaves the recent list, and the drive keeps its disk.
bool insert_image_file(Machine& m, int drive, const std::string& path);

// The drive's eject command: empties drive 0 or 1 unless the guest has locked it.
void eject_disk(Machine& m, int drive);

}  // namespace mivoda
