#include "frontend/qt/keyboard_page.h"

#include "core/machine.h"

namespace mivoda {

KeyboardPage::KeyboardPage(Machine& machine, QWidget* parent) : QWidget(parent), m_(machine) {
    setObjectName("page_keyboard");
}

}  // namespace mivoda
