#include "platform/qt/widgets_qt.h"

#include "platform/files.h"
#include "platform/qt/list_view_qt.h"
#include "platform/qt/ui_qt_common.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace ui::qt {

void grow_to_fit_text(QWidget* widget) {
  if (!qobject_cast<QLabel*>(widget) && !qobject_cast<QAbstractButton*>(widget)) return;
  if (const auto* label = qobject_cast<QLabel*>(widget); label && !label->pixmap().isNull()) return;
  const int needed = widget->sizeHint().height();
  if (needed > widget->height()) widget->resize(widget->width(), needed);
}

QWidget* create_control(const ControlLayout& layout, QWidget* parent) {
  QWidget* widget = nullptr;
  switch (layout.kind) {
    case ControlKind::picture_box:
      widget = new PictureBox(parent);
      break;
    case ControlKind::label: {
      auto* label = new QLabel(to_qt(layout.text), parent);
      // Captions may come from the network (the notice line): shown as they
      // are, never read as HTML that could load files or hide text.
      label->setTextFormat(Qt::PlainText);
      label->setAttribute(Qt::WA_TransparentForMouseEvents);
      widget = label;
      break;
    }
    case ControlKind::edit_box:
      if (layout.multiline) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setPlainText(to_qt_lines(layout.text));
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setReadOnly(layout.read_only);
        edit->setAcceptDrops(false);
        edit->viewport()->setAcceptDrops(false);
        edit->setTabChangesFocus(true);
        widget = edit;
      } else {
        auto* edit = new QLineEdit(to_qt(layout.text), parent);
        edit->setReadOnly(layout.read_only);
        if (layout.password) edit->setEchoMode(QLineEdit::Password);
        edit->setAcceptDrops(false);
        widget = edit;
      }
      break;
    case ControlKind::group_box:
      widget = new QGroupBox(to_qt(layout.text), parent);
      break;
    case ControlKind::radio_button: {
      auto* radio = new QRadioButton(to_qt(layout.text), parent);
      radio->setChecked(layout.checked);
      widget = radio;
      break;
    }
    case ControlKind::combo_box:
      widget = new QComboBox(parent);
      break;
    case ControlKind::check_box: {
      auto* box = new QCheckBox(to_qt(layout.text), parent);
      box->setChecked(layout.checked);
      widget = box;
      break;
    }
    case ControlKind::push_button: {
      auto* button = new QPushButton(to_qt(layout.text), parent);
      button->setAutoDefault(false);
      widget = button;
      break;
    }
    case ControlKind::list_view: {
      auto* table = new ListView(parent);
      table->setSelectionBehavior(QAbstractItemView::SelectRows);
      table->setSelectionMode(QAbstractItemView::SingleSelection);
      table->setEditTriggers(QAbstractItemView::NoEditTriggers);
      table->setShowGrid(true);
      table->setAutoScroll(false);
      table->setSortingEnabled(false);
      table->verticalHeader()->setVisible(false);
      table->horizontalHeader()->setSectionsClickable(true);
      table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      table->horizontalHeader()->setHighlightSections(false);
      table->setContextMenuPolicy(Qt::CustomContextMenu);
      table->setFrameShadow(QFrame::Sunken);
      table->setAcceptDrops(false);
      table->viewport()->setAcceptDrops(false);
      // The selection stays visible when the table has no focus.
      QPalette palette = table->palette();
      palette.setColor(QPalette::Inactive, QPalette::Highlight,
                       palette.color(QPalette::Active, QPalette::Highlight));
      palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       palette.color(QPalette::Active, QPalette::HighlightedText));
      table->setPalette(palette);
      widget = table;
      break;
    }
    case ControlKind::hyperlink: {
      auto* link = new Hyperlink(parent);
      link->set_caption(to_qt(layout.text));
      widget = link;
      break;
    }
    case ControlKind::canvas:
      widget = new Canvas(parent);
      break;
  }
  widget->setObjectName(to_qt(layout.name));
  widget->setGeometry(layout.x, layout.y, layout.width, layout.height);
  grow_to_fit_text(widget);
  widget->setEnabled(!layout.disabled);
  widget->setVisible(layout.visible);
  return widget;
}

}  // namespace ui::qt
