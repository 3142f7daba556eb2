// What a device window shows: sections of rows, each a name (a register's or a
// field's), its value and what that value means. A device's model copies the
// device's state on the machine's thread (`capture`) and lays it out as text on
// the UI's (`sections`).
#pragma once

#include <QString>
#include <utility>
#include <vector>

#include "frontend/qt/debug/debug_session.h"

namespace mivoda {

struct DeviceRow {
    QString name;
    QString value;
    QString note;
};

struct DeviceSection {
    explicit DeviceSection(QString t) : title(std::move(t)) {}
    QString title;
    std::vector<DeviceRow> rows;
    void add(const QString& name, const QString& value, const QString& note = {}) {
        rows.push_back(DeviceRow{name, value, note});
    }
};

class DeviceModel : public DebugModel {
public:
    virtual std::vector<DeviceSection> sections() const = 0;
};

// "on" or "off", "yes" or "no", in the user's language.
QString on_off(bool on);
QString yes_no(bool yes);

}  // namespace mivoda
