#pragma once

// The report-mode list view: a QTableView over cells of its own (a
// QStandardItemModel) or over a ui::TableSource through an adapter model.

#include "platform/ui.h"

#include <QStandardItemModel>
#include <QTableView>

#include <vector>

namespace ui::qt {

class ListView : public QTableView {
 public:
  ListView(QWidget* parent, CellEditing editing);
  // From now on the view shows `source`; its own cells are dropped.
  void show_source(TableSource& source);
  // The view's own cells; null once it shows a source.
  QStandardItemModel* cells() const { return cells_; }
  // A column's width, never under the least the column's text needs.
  void set_least_width(int column, int width);
  void set_width(int column, int width);
  // Saves the edit the clerk has open, as Enter would, and closes it.
  void finish_editing();

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

 private:
  void follow_model(QAbstractItemModel* model);
  QStandardItemModel* cells_ = nullptr;
  CellEditing editing_;
  std::vector<int> least_widths_;
  bool selected_row_removed_ = false;
};

}  // namespace ui::qt
