// "キーボード": the X68000's keys as buttons; hovering shows the host keys assigned
// to one, clicking assigns the next host key pressed.
#pragma once

#include <QWidget>

namespace mivoda {

class Machine;

class KeyboardPage final : public QWidget {
    Q_OBJECT
public:
    KeyboardPage(Machine& machine, QWidget* parent = nullptr);

private:
    Machine& m_;
};

}  // namespace mivoda
