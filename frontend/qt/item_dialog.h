// The host's question for one of a few items, such as the size of a new hard-disk
// image: a list to pick from, OK and Cancel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

class QListWidget;

namespace mivoda {

class ItemDialog final : public QDialog {
    Q_OBJECT
public:
    ItemDialog(std::string_view title, std::string_view question, const std::vector<std::string>& items,
               int preselected, QWidget* parent = nullptr);

    QListWidget* list() const { return list_; }
    // The item picked, once the dialog was accepted.
    int chosen() const;

    // Shows the dialog and waits: the index of the item taken, nothing on Cancel.
    static std::optional<int> ask(std::string_view title, std::string_view question,
                                  const std::vector<std::string>& items, int preselected, QWidget* parent);

private:
    QListWidget* list_ = nullptr;
};

}  // namespace mivoda
