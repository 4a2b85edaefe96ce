#include "platform/qt/widgets_qt.h"

#include "platform/files.h"
#include "platform/qt/list_view_qt.h"
#include "platform/qt/ui_qt_common.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImageReader>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace ui::qt {
namespace {

struct UprightPicture {
  QImage image;
  QSize size;  // the picture's own size upright, whatever size `image` was decoded at
};

// The size to decode a picture at so that it still fills `shown`: halved as
// often as that allows, since a JPEG decodes a half, a quarter or an eighth
// of itself directly, at a fraction of the work and with no resampling.
QSize halved_to_fill(QSize picture, QSize shown) {
  int parts = 1;
  while (parts < 8 && picture.width() / (parts * 2) >= shown.width() &&
         picture.height() / (parts * 2) >= shown.height())
    parts *= 2;
  // Rounded up, as the JPEG decoder rounds.
  return QSize((picture.width() + parts - 1) / parts, (picture.height() + parts - 1) / parts);
}

// Decodes the picture as it is meant to be seen (EXIF orientation applied),
// no larger than it needs to be to fill `shown` (device pixels).
UprightPicture decode_upright(const std::string& bytes, QSize shown) {
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  QSize upright = turned ? stored.transposed() : stored;
  if (upright.isValid() && !shown.isEmpty()) {
    const QSize reduced = halved_to_fill(upright, upright.scaled(shown, Qt::KeepAspectRatio));
    if (reduced != upright) reader.setScaledSize(turned ? reduced.transposed() : reduced);
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (!upright.isValid()) upright = image.size();
  return {std::move(image), upright};
}

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
}

void PictureBox::set_bytes(const std::string& bytes) {
  bytes_ = bytes;
  marks_.clear();
  shown_ = QPixmap();
  UprightPicture picture = decode_upright(bytes_, contentsRect().size() * devicePixelRatioF());
  image_ = std::move(picture.image);
  upright_size_ = picture.size;
  update();
}

void PictureBox::set_marks(std::vector<PictureMark> marks) {
  marks_ = std::move(marks);
  update();
}

QRect PictureBox::picture_area() const {
  const QRect inside = contentsRect();
  if (upright_size_.isEmpty()) return {};
  const QSize size = upright_size_.scaled(inside.size(), Qt::KeepAspectRatio);
  return QRect(inside.x() + (inside.width() - size.width()) / 2,
               inside.y() + (inside.height() - size.height()) / 2, size.width(), size.height());
}

void PictureBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  const QRect area = picture_area();
  if (image_.isNull() || area.isEmpty()) return;
  const qreal ratio = devicePixelRatioF();
  const QSize device = area.size() * ratio;
  if (shown_.size() != device) {
    shown_ =
        QPixmap::fromImage(image_.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    shown_.setDevicePixelRatio(ratio);
  }
  QPainter painter(this);
  painter.drawPixmap(area.topLeft(), shown_);
  // Boxes are drawn only where they lie on the picture: a service's box may
  // reach past the card's edge.
  const QRectF whole(QPointF(0, 0), QSizeF(upright_size_));
  const double scale = static_cast<double>(area.width()) / upright_size_.width();
  painter.setBrush(Qt::NoBrush);
  for (const PictureMark& mark : marks_) {
    const QRectF box = QRectF(mark.left, mark.top, mark.width, mark.height).intersected(whole);
    if (box.isEmpty()) continue;
    QPen pen(mark.highlighted ? QColor(0xE0, 0x20, 0x20) : QColor(0x20, 0x70, 0xE0));
    pen.setWidthF(mark.highlighted ? 2.0 : 1.0);
    painter.setPen(pen);
    painter.drawRect(QRectF(area.x() + box.x() * scale, area.y() + box.y() * scale,
                            box.width() * scale, box.height() * scale));
  }
}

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
      auto* table = new ListView(parent, layout.editing);
      table->setSelectionBehavior(QAbstractItemView::SelectRows);
      table->setSelectionMode(layout.several_rows ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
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
