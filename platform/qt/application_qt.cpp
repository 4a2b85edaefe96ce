// The application object, the UI thread and its event loop.

#include "platform/ui.h"

#include "platform/qt/ui_qt_common.h"
#include "platform/thread.h"

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QThread>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace ui {

using namespace ui::qt;

bool on_ui_thread() { return !qApp || QThread::currentThread() == qApp->thread(); }

void post_to_ui_thread(std::function<void()> task) {
  // After the application object has gone (the program is ending) there is
  // no UI thread left to run it.
  if (QCoreApplication* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
}

void wait_processing_events(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

namespace {
std::unique_ptr<QApplication>& application() {
  static std::unique_ptr<QApplication> app;
  return app;
}
}  // namespace

Application::Application(int& argc, char** argv) {
  application() = std::make_unique<QApplication>(argc, argv);
  // Windows that hide for a capture must not end the program; the program
  // ends when its main window says so.
  QApplication::setQuitOnLastWindowClosed(false);
  // Qt's own dialogs (the batch's file chooser) and standard buttons speak
  // the clerk's language, whatever the desktop's locale: every text of the
  // program is Chinese. Without the translations installed they stay English.
  auto* translator = new QTranslator(application().get());
  if (translator->load(QStringLiteral("qtbase_zh_CN"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator);
  }
}

// Work still running would post its results to an application object that
// is gone: it is stopped and joined first.
Application::~Application() {
  platform::finish_background_work();
  application().reset();
}

int Application::exec() { return QApplication::exec(); }

void quit(int exit_code) {
  on_ui([&] { QCoreApplication::exit(exit_code); });
}

}  // namespace ui
