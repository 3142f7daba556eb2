// The drive menu's "choose a disk" flow: the host's file dialog, creating a missing
// raw image, and inserting the chosen file. Front-end work over the machine's
// floppy controller; the image formats themselves live in devices/floppy_image.
#pragma once

namespace mivoda {

class Machine;

inline constexpr const char* kMsgCreateNotRaw = "XDF形式以外でのディスクの作成はできません。";
inline constexpr const char* kMsgCreateFailed = "ファイルの作成に失敗しました。";
inline constexpr const char* kChooseDiskTitle = "X68kディスクイメージの選択";

// The "FDD0" / "FDD1" menu command: ejects the drive, asks the host for an image
// file (creating a missing raw one), and inserts it. Drives 0 and 1 only.
void choose_disk(Machine& m, int drive);

}  // namespace mivoda
