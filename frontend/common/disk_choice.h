// The drive menu's "choose a disk" flow: the host's file dialog, creating a missing
// raw image, and inserting the chosen file. Front-end work over the machine's
// floppy drives; the image formats themselves live in devices/floppy_image.
#pragma once

#include <string>
#include <string_view>

#include "core/language.h"

namespace mivoda {

class MachineControl;

inline constexpr Text kMsgCreateNotRaw{"Only XDF images can be created as new disks.",
                                       "XDF形式以外でのディスクの作成はできません。"};
inline constexpr Text kMsgCreateFailed{"The file could not be created.", "ファイルの作成に失敗しました。"};
inline constexpr Text kChooseDiskTitle{"Choose an X68000 disk image", "X68kディスクイメージの選択"};
inline constexpr Text kDiskImagesFilter{"X68000 disk images", "X68kディスクイメージ"};
inline constexpr Text kAllFilesFilter{"All files", "すべてのファイル"};
// A file that cannot serve as a disk image, however it was offered: the first %s
// is the file's path, the second why (the image checker's text).
inline constexpr Text kMsgImageRefused{"The disk image \"%s\" cannot be used.\n%s",
                                       "ディスクイメージ「%s」を使えません。\n%s"};
// A path the drive cannot hold (longer than kImagePathMax allows).
inline constexpr Text kMsgPathTooLong{"The file name is too long.", "ファイル名が長すぎます。"};
// The file the other drive holds, under this or another name; %s is the path given.
inline constexpr Text kMsgImageInOtherDrive{"The disk image \"%s\" is in the other drive already.",
                                            "ディスクイメージ「%s」はもう一方のドライブに入っています。"};

// The "FDD0" / "FDD1" menu command: asks the host for an image file (creating a
// missing raw one) and inserts it in place of the drive's disk. A cancel, or a file
// refused as insert_image_file refuses it, leaves the drive as it was. Drives 0
// and 1 only.
void choose_disk(MachineControl& m, int drive);

// Inserts an existing image file into drive 0 or 1 (a command-line image, a dropped
// file, a recent-list entry) and puts it first in the drive's recent list. The
// drive keeps its disk, and the error box names the file, when the file is no
// usable image of the type its name gives (missing, no regular file, unreadable, a
// size or header the format does not allow; it then leaves the recent lists too)
// or when the other drive holds the same file under any name.
bool insert_image_file(MachineControl& m, int drive, const std::string& path);

// True when both paths name one existing file (the same device and inode), by
// whatever names: the same path, a symlink, a hard link, another spelling.
bool same_file(const char* a, const char* b);

// The drive's eject command: empties drive 0 or 1 unless the guest has locked it.
void eject_disk(MachineControl& m, int drive);

}  // namespace mivoda
