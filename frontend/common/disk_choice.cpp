#include "frontend/common/disk_choice.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/machine.h"
#include "devices/floppy_image.h"
#include "frontend/common/recent_images.h"

namespace mivoda {

namespace {

// Opens the chosen file, or creates it when it is a missing raw image, and inserts it.
void insert_chosen(Machine& m, int drive, std::string path) {
    // The dialog's default extension: a new name typed without one becomes an XDF.
    struct stat st;
    if (shown_file_name(path).find('.') == std::string_view::npos && ::stat(path.c_str(), &st) != 0)
        path += ".xdf";

    const ImageType type = image_type_for_name(path);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != ENOENT) {
        return;  // there but not openable: nothing to say
    } else if (type != ImageType::Raw) {
        m.host.dialogs.message_box(kMsgCreateNotRaw);
        return;
    } else if (!create_blank_image(path.c_str())) {
        m.host.dialogs.message_box(kMsgCreateFailed);
        return;
    }
    const size_t cut = path.find_last_of('/');
    if (cut != std::string::npos) m.settings.StartDir = cut == 0 ? std::string("/") : path.substr(0, cut);
    if (m.fdc.insert(drive, path, image_file_read_only(path.c_str()), type))
        remember_recent_image(m.settings, drive, path);
}

// True when `path` is a regular file this process can read.
bool readable_image(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

std::string format_message(const char* format, const std::string& path) {
    const std::string_view text(format);
    const size_t at = text.find("%s");
    if (at == std::string_view::npos) return std::string(text);
    std::string out(text.substr(0, at));
    out += path;
    out += text.substr(at + 2);
    return out;
}

}  // namespace

void choose_disk(Machine& m, int drive) {
    if (drive < 0 || drive > 1) return;
    // Sound must not loop on a stale half while the modal dialog is up.
    m.mixer.pause();
    m.fdc.eject(drive);

    const std::vector<FileFilter> filters{
        {"X68k Disk Images (*.xdf/*.hdm/*.dup/*.2hd/*.dim/*.d88/*.88d)",
         {"*.xdf", "*.hdm", "*.dup", "*.2hd", "*.dim", "*.88d", "*.d88"}},
        {"All Files (*.*)", {"*.*"}},
    };
    std::optional<std::string> chosen =
        m.host.files.choose_file(kChooseDiskTitle, m.settings.StartDir, filters, true);
    if (chosen && !chosen->empty()) insert_chosen(m, drive, *chosen);
    m.mixer.resume();
}

bool insert_image_file(Machine& m, int drive, const std::string& path) {
    if (drive < 0 || drive > 1) return false;
    // A drive the guest has locked takes no other disk, as its menu command says.
    if (!m.fdc.drive_status(drive).menu_enabled) return false;
    if (path.empty() || path.size() >= kImagePathMax || !readable_image(path)) {
        forget_recent_image(m.settings, drive, path);
        m.host.dialogs.message_box(format_message(kMsgImageOpenFailed, path));
        return false;
    }
    // As with the file dialog: the old disk comes out (the guest sees the change),
    // then the new one goes in after the insertion delay.
    m.fdc.eject(drive);
    m.fdc.insert(drive, path, image_file_read_only(path.c_str()), image_type_for_name(path));
    remember_recent_image(m.settings, drive, path);
    return true;
}

void eject_disk(Machine& m, int drive) {
    if (drive < 0 || drive > 1) return;
    // A guest that has locked the drive keeps its disk, as the drive's button would.
    if (!m.fdc.drive_status(drive).menu_enabled) return;
    m.fdc.eject(drive);
}

}  // namespace mivoda
