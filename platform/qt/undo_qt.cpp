// The clerk's edits on Qt's undo stack.

#include "platform/ui.h"

#include "platform/qt/ui_qt_common.h"

#include <QUndoCommand>
#include <QUndoStack>

namespace ui {
namespace {

// An edit the program has already made when it is pushed: the stack's first
// redo, which QUndoStack runs as it takes the command, has nothing to do.
class MadeEdit final : public QUndoCommand {
 public:
  MadeEdit(std::function<void()> undo, std::function<void()> redo)
      : undo_(std::move(undo)), redo_(std::move(redo)) {}
  void undo() override {
    if (undo_) undo_();
  }
  void redo() override {
    if (pushed_) {
      pushed_ = false;
      return;
    }
    if (redo_) redo_();
  }

 private:
  std::function<void()> undo_;
  std::function<void()> redo_;
  bool pushed_ = true;
};

}  // namespace

struct UndoStack::Impl {
  QUndoStack stack;
};

UndoStack::UndoStack() : impl_(qt::on_ui([] { return std::make_unique<Impl>(); })) {}

UndoStack::~UndoStack() = default;

void UndoStack::push(std::function<void()> undo, std::function<void()> redo) {
  qt::on_ui([&] { impl_->stack.push(new MadeEdit(std::move(undo), std::move(redo))); });
}

bool UndoStack::undo() {
  return qt::on_ui([&] {
    if (!impl_->stack.canUndo()) return false;
    impl_->stack.undo();
    return true;
  });
}

bool UndoStack::redo() {
  return qt::on_ui([&] {
    if (!impl_->stack.canRedo()) return false;
    impl_->stack.redo();
    return true;
  });
}

void UndoStack::clear() {
  qt::on_ui([&] { impl_->stack.clear(); });
}

int UndoStack::count() const {
  return qt::on_ui([&] { return impl_->stack.index(); });
}

}  // namespace ui
