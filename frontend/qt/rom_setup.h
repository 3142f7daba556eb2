// Before the machine starts: a program directory without an IPL ROM image is named
// in a box (and on the terminal), which offers to choose the image there and then.
// The file chosen is checked and copied into the directory, with the CG ROM image
// that lies beside it, so that the machine can start.
#pragma once

#include <QString>

#include "core/language.h"

class QWidget;

namespace mivoda {

// True when `program_dir` holds an IPL ROM image, now or after the user chose one;
// false when there is none and the user gave up (the program then ends).
bool ensure_rom_images(QWidget* parent, const QString& program_dir, Language language);

}  // namespace mivoda
