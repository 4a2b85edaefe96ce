#pragma once

// The report-mode list view: a QTableView over cells of its own (a
// QStandardItemModel) or over a ui::TableSource through an adapter model.

#include "platform/ui.h"

#include <QStandardItemModel>
#include <QTableView>

namespace ui::qt {

class ListView : public QTableView {
 public:
  explicit ListView(QWidget* parent);
  // From now on the view shows `source`; its own cells are dropped.
  void show_source(TableSource& source);
  // The view's own cells; null once it shows a source.
  QStandardItemModel* cells() const { return cells_; }

 private:
  void follow_model(QAbstractItemModel* model);
  QStandardItemModel* cells_ = nullptr;
  bool selected_row_removed_ = false;
};

}  // namespace ui::qt
