#include "platform/qt/list_view_qt.h"

#include "platform/qt/ui_qt_common.h"
#include "platform/qt/widgets_qt.h"
#include "platform/qt/window_impl_qt.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QHeaderView>
#include <QPalette>

namespace ui {

using namespace ui::qt;

namespace {

// A TableSource as Qt's model/view sees it: the source's notices become the
// model's signals, so the view repaints exactly the rows that changed. The
// warning marks are the data() roles a view paints: background and tooltip.
class SourceModel final : public QAbstractTableModel, public TableListener {
 public:
  SourceModel(TableSource& source, QObject* parent) : QAbstractTableModel(parent), source_(source) {
    source_.add_listener(this);
  }
  ~SourceModel() override { source_.remove_listener(this); }
  SourceModel(const SourceModel&) = delete;
  SourceModel& operator=(const SourceModel&) = delete;

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : source_.row_count();
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : source_.column_count();
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    switch (role) {
      case Qt::DisplayRole:
        return to_qt(source_.cell(index.row(), index.column()));
      case Qt::ToolTipRole: {
        const std::string warning = source_.cell_warning(index.row(), index.column());
        return warning.empty() ? QVariant() : QVariant(to_qt_lines(warning));
      }
      case Qt::BackgroundRole:
        return source_.cell_warning(index.row(), index.column()).empty()
                   ? QVariant()
                   : QVariant(QBrush(kWarningBackground));
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < titles_.size()) {
      return titles_[section];
    }
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                     int role) override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0) return false;
    while (titles_.size() <= section) titles_.append(QString());
    titles_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
  }

  void rows_about_to_be_inserted(int first, int last) override {
    beginInsertRows(QModelIndex(), first, last);
  }
  void rows_inserted() override { endInsertRows(); }
  void rows_about_to_be_removed(int first, int last) override {
    beginRemoveRows(QModelIndex(), first, last);
  }
  void rows_removed() override { endRemoveRows(); }
  void rows_changed(int first, int last) override {
    emit dataChanged(index(first, 0), index(last, std::max(0, columnCount(QModelIndex()) - 1)));
  }
  void about_to_reset() override { beginResetModel(); }
  void reset() override { endResetModel(); }

 private:
  TableSource& source_;
  QStringList titles_;
};

}  // namespace

namespace qt {

ListView::ListView(QWidget* parent) : QTableView(parent) {
  cells_ = new QStandardItemModel(this);
  follow_model(cells_);
  setModel(cells_);
}

void ListView::show_source(TableSource& source) {
  QStandardItemModel* cells = cells_;
  cells_ = nullptr;
  auto* model = new SourceModel(source, this);
  follow_model(model);
  setModel(model);
  delete cells;
}

// Qt moves the selection to a neighbour of a removed row; a report list
// selects nothing after its selected item is deleted, so that no later
// correction or back side lands on a record the clerk did not choose.
// Connected before the view's own handlers, which move the selection.
void ListView::follow_model(QAbstractItemModel* model) {
  connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
          [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last && !selected_row_removed_; ++row)
              selected_row_removed_ = selectionModel()->isRowSelected(row, QModelIndex());
          });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (selected_row_removed_) selectionModel()->clearSelection();
    selected_row_removed_ = false;
  });
}

}  // namespace qt

namespace {

// A view over a source is changed through the source, never cell by cell.
QStandardItemModel* own_cells(const QWidget* window, const std::string& control, ListView* view) {
  if (!view) return nullptr;
  if (!view->cells()) control_error(window, control, "shows a table source");
  return view->cells();
}

std::string text_of(const ListView* view, int row, int column, int role) {
  if (!view) return {};
  const QModelIndex index = view->model()->index(row, column);
  return index.isValid() ? from_qt_lines(view->model()->data(index, role).toString())
                         : std::string();
}

}  // namespace

void Window::show_table(const std::string& control, TableSource& source) {
  on_ui([&] {
    if (auto* view = impl_->control_as<ListView>(control)) view->show_source(source);
  });
}

void Window::set_columns(const std::string& control, const std::vector<ListColumn>& columns) {
  on_ui([&] {
    auto* view = impl_->control_as<ListView>(control);
    if (!view) return;
    const int count = static_cast<int>(columns.size());
    if (view->cells()) view->cells()->setColumnCount(count);
    for (int i = 0; i < count; ++i) {
      const ListColumn& column = columns[static_cast<std::size_t>(i)];
      view->model()->setHeaderData(i, Qt::Horizontal, to_qt(column.title), Qt::DisplayRole);
      view->setColumnWidth(i, column.width);
    }
  });
}

std::vector<int> Window::column_widths(const std::string& control) const {
  return on_ui([&] {
    std::vector<int> widths;
    if (auto* view = impl_->control_as<ListView>(control)) {
      for (int i = 0; i < view->model()->columnCount(); ++i) widths.push_back(view->columnWidth(i));
    }
    return widths;
  });
}

void Window::set_column_widths(const std::string& control, const std::vector<int>& widths) {
  on_ui([&] {
    auto* view = impl_->control_as<ListView>(control);
    if (!view) return;
    const int count = std::min(view->model()->columnCount(), static_cast<int>(widths.size()));
    for (int i = 0; i < count; ++i) {
      const int width = widths[static_cast<std::size_t>(i)];
      if (width >= 1) view->setColumnWidth(i, width);
    }
  });
}

int Window::add_row(const std::string& control) {
  return on_ui([&] {
    QStandardItemModel* cells =
        own_cells(impl_->window, control, impl_->control_as<ListView>(control));
    if (!cells) return -1;
    const int row = cells->rowCount();
    cells->insertRow(row);
    return row;
  });
}

int Window::row_count(const std::string& control) const {
  return on_ui([&] {
    auto* view = impl_->control_as<ListView>(control);
    return view ? view->model()->rowCount() : 0;
  });
}

std::string Window::cell(const std::string& control, int row, int column) const {
  return on_ui([&]() -> std::string {
    return text_of(impl_->control_as<ListView>(control), row, column, Qt::DisplayRole);
  });
}

void Window::set_cell(const std::string& control, int row, int column, const std::string& text) {
  on_ui([&] {
    QStandardItemModel* cells =
        own_cells(impl_->window, control, impl_->control_as<ListView>(control));
    if (!cells) return;
    const QModelIndex index = cells->index(row, column);
    if (index.isValid()) cells->setData(index, to_qt(text));
  });
}

void Window::select_row(const std::string& control, int row) {
  on_ui([&] {
    auto* view = impl_->control_as<ListView>(control);
    if (!view) return;
    QItemSelectionModel* selection = view->selectionModel();
    if (row < 0 || row >= view->model()->rowCount()) {
      selection->clearSelection();
      return;
    }
    selection->setCurrentIndex(view->model()->index(row, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
}

int Window::selected_row(const std::string& control) const {
  return on_ui([&] {
    auto* view = impl_->control_as<ListView>(control);
    if (!view) return -1;
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
  });
}

void Window::delete_row(const std::string& control, int row) {
  on_ui([&] {
    QStandardItemModel* cells =
        own_cells(impl_->window, control, impl_->control_as<ListView>(control));
    if (cells && row >= 0 && row < cells->rowCount()) cells->removeRow(row);
  });
}

void Window::set_cell_warning(const std::string& control, int row, int column,
                              const std::string& tooltip) {
  on_ui([&] {
    QStandardItemModel* cells =
        own_cells(impl_->window, control, impl_->control_as<ListView>(control));
    if (!cells) return;
    const QModelIndex index = cells->index(row, column);
    if (!index.isValid()) return;
    cells->setData(index, tooltip.empty() ? QVariant() : QVariant(to_qt_lines(tooltip)),
                   Qt::ToolTipRole);
    cells->setData(index, tooltip.empty() ? QVariant() : QVariant(QBrush(kWarningBackground)),
                   Qt::BackgroundRole);
  });
}

std::string Window::cell_warning(const std::string& control, int row, int column) const {
  return on_ui([&]() -> std::string {
    return text_of(impl_->control_as<ListView>(control), row, column, Qt::ToolTipRole);
  });
}

}  // namespace ui
