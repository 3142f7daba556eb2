#include "frontend/common/disk_choice.h"

#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "machine/machine_control.h"
#include "devices/floppy_image.h"
#include "frontend/common/recent_images.h"

namespace mivoda {

namespace {

// Whether the other drive holds the file at `path`, in it or on its way in. Two
// drives on one file would each write their own view of the disk over the other's.
bool in_other_drive(const MachineControl& m, int drive, const std::string& path) {
    const FloppyDriveView other = m.drive(1 - drive);
    return same_file(path.c_str(), std::string(other.image_path).c_str()) ||
           same_file(path.c_str(), std::string(other.pending_path).c_str());
}

// A file that cannot serve as a disk: the box says which and why, and it leaves
// the recent lists so that it is not offered again.
void refuse(MachineControl& m, const std::string& path, const char* why) {
    for (int d = 0; d < kFloppyMenuDrives; ++d) forget_recent_image(m.settings(), d, path);
    HostDialogs& dialogs = m.host().dialogs;
    dialogs.message_box(fill_text(kMsgImageRefused.in(dialogs.language()), {path, why}));
}

// Whether `path` may go into `drive`: a path the drive can hold, naming a usable
// image of `type` that the other drive does not hold. A refusal has had its box.
bool acceptable(MachineControl& m, int drive, const std::string& path, ImageType type) {
    if (path.size() >= kImagePathMax || path.find('\0') != std::string::npos) {
        refuse(m, path, kMsgPathTooLong.in(m.host().dialogs.language()));
        return false;
    }
    const ImageProblem problem = check_image_file(path.c_str(), type);
    if (problem != ImageProblem::None) {
        refuse(m, path, image_problem_text(problem, m.host().dialogs.language()));
        return false;
    }
    if (in_other_drive(m, drive, path)) {
        HostDialogs& dialogs = m.host().dialogs;
        dialogs.message_box(fill_text(kMsgImageInOtherDrive.in(dialogs.language()), {path}));
        return false;
    }
    return true;
}

// The old disk comes out (the guest sees the change) and the new one goes in after
// the insertion delay, first in the drive's recent list.
void put_in(MachineControl& m, int drive, const std::string& path, ImageType type) {
    m.eject_disk(drive);
    if (m.insert_disk(drive, path, image_file_read_only(path.c_str()), type))
        remember_recent_image(m.settings(), drive, path);
}

// Opens the chosen file, or creates it when it is a missing raw image, and inserts
// it. Until then the drive keeps its disk.
void insert_chosen(MachineControl& m, int drive, std::string path) {
    // The dialog's default extension: a new name typed without one becomes an XDF.
    struct stat st;
    if (shown_file_name(path).find('.') == std::string_view::npos && ::lstat(path.c_str(), &st) != 0) path += ".xdf";

    const ImageType type = image_type_for_name(path);
    bool created = false;
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        if (type != ImageType::Raw) {
            m.host().dialogs.message_box(kMsgCreateNotRaw.in(m.host().dialogs.language()));
            return;
        }
        if (!create_blank_image(path.c_str())) {
            m.host().dialogs.message_box(kMsgCreateFailed.in(m.host().dialogs.language()));
            return;
        }
        created = true;  // blank and of the one raw size: nothing to check
    }
    const size_t cut = path.find_last_of('/');
    if (cut != std::string::npos) m.settings().StartDir = cut == 0 ? std::string("/") : path.substr(0, cut);
    if (!created && !acceptable(m, drive, path, type)) return;
    put_in(m, drive, path, type);
}

}  // namespace

void choose_disk(MachineControl& m, int drive) {
    if (drive < 0 || drive > 1) return;
    // A drive the guest has locked takes no other disk, as its menu command says.
    if (!m.drive(drive).menu_enabled) return;
    // Sound must not loop on a stale half while the modal dialog is up.
    m.pause_sound();
    const Language language = m.host().dialogs.language();
    const std::vector<FileFilter> filters{
        {std::string(kDiskImagesFilter.in(language)) + " (*.xdf/*.hdm/*.dup/*.2hd/*.dim/*.d88/*.88d)",
         {"*.xdf", "*.hdm", "*.dup", "*.2hd", "*.dim", "*.88d", "*.d88"}},
        {std::string(kAllFilesFilter.in(language)) + " (*.*)", {"*.*"}},
    };
    std::optional<std::string> chosen =
        m.host().files.choose_file(kChooseDiskTitle.in(language), m.settings().StartDir, filters, true);
    if (chosen && !chosen->empty()) insert_chosen(m, drive, *chosen);
    m.resume_sound();
}

bool insert_image_file(MachineControl& m, int drive, const std::string& path) {
    if (drive < 0 || drive > 1) return false;
    // A drive the guest has locked takes no other disk, as its menu command says.
    if (!m.drive(drive).menu_enabled) return false;
    const ImageType type = image_type_for_name(path);
    if (!acceptable(m, drive, path, type)) return false;
    put_in(m, drive, path, type);
    return true;
}

bool same_file(const char* a, const char* b) {
    struct stat sa, sb;
    if (!a || !b || !*a || !*b || ::stat(a, &sa) != 0 || ::stat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void eject_disk(MachineControl& m, int drive) {
    if (drive < 0 || drive > 1) return;
    // A guest that has locked the drive keeps its disk, as the drive's button would.
    if (!m.drive(drive).menu_enabled) return;
    m.eject_disk(drive);
}

}  // namespace mivoda
