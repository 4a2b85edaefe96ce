#pragma once

// The widgets behind ui.h's control kinds that Qt has no ready class for, and
// the top-level window that carries a layout's close, drop and drag rules.

#include "platform/files.h"
#include "platform/ui.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ui::qt {

// A light amber that keeps black text readable and is not the selection's
// colour.
inline const QColor kWarningBackground(0xFF, 0xE0, 0xA0);

// Outer size to client size: the window manager adds the frame, and the
// layouts give positions inside the client area of a classic Windows frame.
constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 34;

// A picture box keeps the bytes it was given, whatever they hold, and shows
// them upright, as large as its area allows with their proportions kept,
// when they decode; marks are drawn over them.
class PictureBox : public QFrame {
 public:
  explicit PictureBox(QWidget* parent);
  void set_bytes(const std::string& bytes);
  const std::string& bytes() const { return bytes_; }
  void set_marks(std::vector<PictureMark> marks);
  const std::vector<PictureMark>& marks() const { return marks_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect picture_area() const;
  std::string bytes_;
  // Decoded little larger than the box shows it, however large the picture
  // is (a 600-dpi scan), so that showing and drawing stay quick.
  QImage image_;
  QSize upright_size_;  // the picture's own size, in which marks are given
  std::vector<PictureMark> marks_;
  QPixmap shown_;  // image_ at the size last drawn
};

// The layout's heights were measured in one font; a desktop's own CJK font
// (Noto Sans CJK's line is a pixel taller) may need more. A label, link or
// button grows down to hold its line rather than clip it; its place, the top
// left, and its width stay as the layout puts them.
void grow_to_fit_text(QWidget* widget);

class Hyperlink : public QLabel {
 public:
  explicit Hyperlink(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [this](const QString&) {
      if (!address_.isEmpty()) platform::open_with_default_handler(address_.toStdString());
    });
  }
  void set_caption(const QString& caption) {
    caption_ = caption;
    refresh();
  }
  void set_address(const QString& address) {
    address_ = address;
    refresh();
  }
  QString caption() const { return caption_; }
  QString address() const { return address_; }

 private:
  void refresh() {
    setText(QStringLiteral("<a href=\"#\">%1</a>").arg(caption_.toHtmlEscaped()));
    grow_to_fit_text(this);
  }
  QString caption_;
  QString address_;
};

class Canvas : public QWidget {
 public:
  explicit Canvas(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
  void set_background(QImage image) {
    background_ = std::move(image);
    update();
  }
  void set_pen(QColor colour) { pen_ = colour; }
  void clear() {
    rectangle_.reset();
    update();
  }
  void draw_rectangle(QPoint a, QPoint b) {
    rectangle_ = QRect(a, b).normalized();
    update();
  }
  std::function<void(const MouseEvent&)> on_mouse;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (!background_.isNull()) painter.drawImage(QPoint(0, 0), background_);
    if (rectangle_) {
      // A one-pixel outline whose corners are the two points themselves.
      QPen pen(pen_);
      pen.setWidth(0);
      pen.setCosmetic(true);
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      const QRect r = *rectangle_;
      painter.drawRect(QRect(r.topLeft(), QSize(r.width() - 1, r.height() - 1)));
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) emit_mouse(MouseAction::left_pressed, event);
    if (event->button() == Qt::RightButton) emit_mouse(MouseAction::right_pressed, event);
  }
  void mouseMoveEvent(QMouseEvent* event) override { emit_mouse(MouseAction::moved, event); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) emit_mouse(MouseAction::left_released, event);
  }

 private:
  void emit_mouse(MouseAction action, QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (on_mouse) on_mouse(MouseEvent{action, at.x(), at.y()});
  }
  QImage background_;
  QColor pen_ = Qt::black;
  std::optional<QRect> rectangle_;
};

class TopWindow : public QWidget {
 public:
  using QWidget::QWidget;
  // A resizable window's controls follow it as their anchoring says, from
  // where the layout put them at the layout's size.
  void anchor(QWidget* control, Anchoring anchoring) {
    if (anchoring != Anchoring::top_left)
      anchored_.push_back({control, control->geometry(), anchoring});
  }
  std::function<bool()> close_request;
  std::function<void()> closed;
  std::function<void()> close_accepted;  // at once, before `closed`
  std::function<void(const std::vector<std::string>&)> files_dropped;
  bool close_on_escape = true;
  bool drag_moves = false;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (close_on_escape && event->key() == Qt::Key_Escape) {
      close();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    if (close_request && !close_request()) {
      event->ignore();
      return;
    }
    event->accept();
    if (close_accepted) close_accepted();
    if (closed)
      QTimer::singleShot(0, this, [this] {
        if (closed) closed();
      });
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (drag_moves && event->button() == Qt::LeftButton) {
      drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
      dragging_ = true;
    }
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
      move(event->globalPosition().toPoint() - drag_offset_);
    }
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragging_ = false; }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    const QSize extra = (size() - minimumSize()).expandedTo(QSize(0, 0));
    for (const Anchored& a : anchored_) {
      if (!a.control) continue;
      if (a.anchoring == Anchoring::fill) {
        a.control->resize(a.layout.size() + extra);
      } else {
        a.control->move(a.layout.x(), a.layout.y() + extra.height());
      }
    }
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (files_dropped && event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (files_dropped && event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    event->acceptProposedAction();
    if (files_dropped && !paths.empty()) files_dropped(paths);
  }

 private:
  struct Anchored {
    QPointer<QWidget> control;
    QRect layout;
    Anchoring anchoring;
  };
  QPoint drag_offset_;
  bool dragging_ = false;
  std::vector<Anchored> anchored_;
};

// The widget for one control of a layout, placed in `parent`.
QWidget* create_control(const ControlLayout& layout, QWidget* parent);

}  // namespace ui::qt
