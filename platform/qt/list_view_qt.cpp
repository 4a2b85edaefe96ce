#include "platform/qt/list_view_qt.h"

#include "platform/qt/ui_qt_common.h"
#include "platform/qt/widgets_qt.h"
#include "platform/qt/window_impl_qt.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QHeaderView>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <memory>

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
      case Qt::EditRole:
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
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && source_.editable(index.row(), index.column()))
      flags |= Qt::ItemIsEditable;
    return flags;
  }
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (!index.isValid() || role != Qt::EditRole ||
        !source_.editable(index.row(), index.column())) {
      return false;
    }
    // The source tells of the change itself, which repaints the row.
    source_.edit_cell(index.row(), index.column(), from_qt(value.toString()));
    return true;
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

ListView::ListView(QWidget* parent, CellEditing editing) : QTableView(parent), editing_(editing) {
  cells_ = new QStandardItemModel(this);
  follow_model(cells_);
  setModel(cells_);
  switch (editing) {
    case CellEditing::none:
      setEditTriggers(QAbstractItemView::NoEditTriggers);
      break;
    case CellEditing::on_f2:
      setEditTriggers(QAbstractItemView::EditKeyPressed);
      break;
    case CellEditing::as_form:
      setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
      break;
  }
}

void ListView::set_least_width(int column, int width) {
  if (column < 0) return;
  if (static_cast<int>(least_widths_.size()) <= column)
    least_widths_.resize(static_cast<std::size_t>(column) + 1, 0);
  least_widths_[static_cast<std::size_t>(column)] = width;
}

void ListView::set_width(int column, int width) {
  const int least = column >= 0 && column < static_cast<int>(least_widths_.size())
                        ? least_widths_[static_cast<std::size_t>(column)]
                        : 0;
  setColumnWidth(column, std::max(width, least));
}

void ListView::finish_editing() {
  if (state() != QAbstractItemView::EditingState) return;
  if (QWidget* editor = indexWidget(currentIndex())) {
    commitData(editor);
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

// A form's fields are its rows: the next and previous fields lie below and
// above, in the same column.
QModelIndex ListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (editing_ == CellEditing::as_form && (action == MoveNext || action == MovePrevious)) {
    const QModelIndex current = currentIndex();
    const int row = current.row() + (action == MoveNext ? 1 : -1);
    if (!current.isValid() || row < 0 || row >= model()->rowCount()) return {};
    return model()->index(row, current.column());
  }
  return QTableView::moveCursor(action, modifiers);
}

// Enter in a form saves the field and goes on to the next one, ready for
// the clerk to type there or to move on.
void ListView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  QTableView::closeEditor(editor, hint);
  if (editing_ != CellEditing::as_form || hint != QAbstractItemDelegate::SubmitModelCache) return;
  const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
  if (next.isValid())
    selectionModel()->setCurrentIndex(
        next, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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

// What a cell holding `text` needs: the text in the list's font, the item
// delegate's margins on both sides and the grid line.
int width_for_text(const ListView& view, const std::string& text) {
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  return view.fontMetrics().horizontalAdvance(to_qt(text)) + 2 * margin + 1;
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
      view->set_least_width(i, column.fits.empty() ? 0 : width_for_text(*view, column.fits));
      view->set_width(i, column.width);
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
      if (width >= 1) view->set_width(i, width);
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
  const std::vector<int> rows = selected_rows(control);
  return rows.size() == 1 ? rows.front() : -1;
}

std::vector<int> Window::selected_rows(const std::string& control) const {
  return on_ui([&] {
    std::vector<int> rows;
    auto* view = impl_->control_as<ListView>(control);
    if (!view) return rows;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
      rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
  });
}

std::pair<int, int> Window::current_cell(const std::string& control) const {
  return on_ui([&] {
    auto* view = impl_->control_as<ListView>(control);
    if (!view) return std::pair(-1, -1);
    const QModelIndex current = view->selectionModel()->currentIndex();
    if (!current.isValid() || !view->selectionModel()->isRowSelected(current.row(), {}))
      return std::pair(-1, -1);
    return std::pair(current.row(), current.column());
  });
}

void Window::select_cell(const std::string& control, int row, int column) {
  on_ui([&] {
    auto* view = impl_->control_as<ListView>(control);
    if (!view) return;
    const QModelIndex index = view->model()->index(row, column);
    if (!index.isValid()) {
      view->selectionModel()->clearSelection();
      return;
    }
    view->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
}

void Window::finish_editing(const std::string& control) {
  on_ui([&] {
    if (auto* view = impl_->control_as<ListView>(control)) view->finish_editing();
  });
}

void Window::on_selection_changed(const std::string& control, std::function<void()> handler) {
  on_ui([&] {
    auto* view = impl_->control_as<ListView>(control);
    if (!view) return;
    // A click on another cell of the selected row moves only the current cell.
    auto shared = std::make_shared<std::function<void()>>(std::move(handler));
    QItemSelectionModel* selection = view->selectionModel();
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, view,
                     [shared] { (*shared)(); });
    QObject::connect(selection, &QItemSelectionModel::currentChanged, view,
                     [shared] { (*shared)(); });
  });
}

void Window::on_double_click(const std::string& control, std::function<void(int row)> handler) {
  on_ui([&] {
    if (auto* view = impl_->control_as<ListView>(control)) {
      QObject::connect(view, &QAbstractItemView::doubleClicked, view,
                       [handler = std::move(handler)](const QModelIndex& index) {
                         if (index.isValid()) handler(index.row());
                       });
    }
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
