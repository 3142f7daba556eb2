// A device's window: its model's sections as a tree (a branch per section, a row
// per register or field), brought up to date in place so that what the user
// opened or scrolled to stays. The palette and layer windows add their own
// widgets under it.
#pragma once

#include <QDockWidget>

#include "frontend/qt/debug/device_model.h"

class QTreeWidget;
class QVBoxLayout;

namespace mivoda {

class DebugSession;

class DeviceWindow : public QDockWidget {
    Q_OBJECT
public:
    enum Column { kNameColumn, kValueColumn, kNoteColumn, kColumns };

    // The model stays the caller's and must outlive the window.
    DeviceWindow(DebugSession& session, DeviceModel& model, const QString& title, const char* name,
                 QWidget* parent = nullptr);

    QTreeWidget* tree() const { return tree_; }
    // The value shown for row `name` of section `section`; empty when there is none.
    QString value(const QString& section, const QString& name) const;

protected:
    DebugSession& session() { return session_; }
    // Where a derived window adds its widgets, under the tree.
    QVBoxLayout* body_layout() const { return layout_; }
    // Called after each refresh of the tree.
    virtual void shown() {}

private:
    void show_model();

    DebugSession& session_;
    DeviceModel& model_;
    ModelWatch watch_;
    QTreeWidget* tree_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace mivoda
