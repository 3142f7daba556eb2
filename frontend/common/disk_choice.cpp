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
    m.fdc.insert(drive, path, image_file_read_only(path.c_str()), type);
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
        m.host.files.choose_file(kChooseDiskTitle, m.settings.StartDir, filters, false);
    if (chosen && !chosen->empty()) insert_chosen(m, drive, *chosen);
    m.mixer.resume();
}

}  // namespace mivoda
