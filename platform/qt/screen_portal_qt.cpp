#include "platform/screen_source.h"

#include "platform/qt/desktop_picture_qt.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QObject>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// The desktop portal's Screenshot call (org.freedesktop.portal.Screenshot).
// The call returns at once with the path of a Request object; the answer
// comes later as that object's Response(u code, a{sv} results) signal, with
// the picture as a file the portal has written for us.

namespace ui {
namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SCREENSHOT_INTERFACE = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");

// Response codes.
constexpr uint RESPONSE_SUCCESS = 0;
constexpr uint RESPONSE_CANCELLED = 1;
constexpr uint RESPONSE_ENDED_OTHERWISE = 2;  // the desktop refused

// A request that timed out keeps listening this long, so that a picture that
// still arrives is deleted rather than left on disk.
constexpr int LATE_ANSWER_WATCH_MS = 120000;

// The portal names the Request object after our unique bus name (":1.42"
// becomes "1_42") and the handle_token we pass, so its path is known before
// we call and we can listen first: an answer that arrives before the call's
// own reply is not lost.
QString request_path(const QString& unique_name, const QString& token) {
  QString sender = unique_name.startsWith(QLatin1Char(':')) ? unique_name.mid(1) : unique_name;
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return PORTAL_PATH + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// Letters, digits and '_' only: the token becomes an element of an object
// path.
QString new_handle_token() {
  static int count = 0;
  return QStringLiteral("yanming_%1_%2")
      .arg(++count)
      .arg(QRandomGenerator::global()->generate() & 0xFFFFFF);
}

QRect desktop_area() {
  QRect area;
  for (QScreen* screen : QGuiApplication::screens()) area = area.united(screen->geometry());
  return area;
}

// Reads the portal's picture file and deletes it at once: it may show an
// identity card, and nothing of a card may stay on disk.
QImage take_picture_file(const QVariant& uri) {
  if (uri.typeId() != QMetaType::QString) return {};
  const QUrl url(uri.toString());
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  QByteArray bytes;
  {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
  }
  QFile::remove(path);
  return QImage::fromData(bytes);
}

// One Screenshot request: listens for its Response and turns it into an
// outcome.
class PortalRequest : public QObject {
  Q_OBJECT

 public:
  explicit PortalRequest(const QDBusConnection& bus) : bus_(bus) {}

  bool listen_on(const QString& path) {
    if (path == path_) return true;
    if (!path_.isEmpty()) stop_listening();
    path_ = path;
    return bus_.connect(PORTAL_SERVICE, path_, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                        SLOT(response(uint, QVariantMap)));
  }

  // The call itself failed: no portal on the bus, or none with Screenshot.
  void fail() { finish(); }

  // No answer in time: ask the portal to drop the request, and delete the
  // file of an answer that still comes. The object deletes itself.
  void abandon() {
    abandoned_ = true;
    setParent(QCoreApplication::instance());
    bus_.send(QDBusMessage::createMethodCall(PORTAL_SERVICE, path_, REQUEST_INTERFACE,
                                             QStringLiteral("Close")));
    QTimer::singleShot(LATE_ANSWER_WATCH_MS, this, &QObject::deleteLater);
  }

  bool answered() const { return answered_; }
  GrabOutcome take_outcome() { return std::move(outcome_); }

 signals:
  void finished();

 public slots:
  void response(uint code, const QVariantMap& results) {
    if (answered_) return;
    if (abandoned_) {
      if (code == RESPONSE_SUCCESS) take_picture_file(results.value(QStringLiteral("uri")));
      answered_ = true;
      deleteLater();
      return;
    }
    if (code == RESPONSE_SUCCESS) {
      const QImage image = take_picture_file(results.value(QStringLiteral("uri")));
      if (!image.isNull() && image.width() > 0 && image.height() > 0) {
        outcome_.picture = desktop_picture(image, desktop_area(), QGuiApplication::screens());
        outcome_.status = GrabStatus::taken;
      }
    } else if (code == RESPONSE_CANCELLED) {
      outcome_.status = GrabStatus::cancelled;
    } else if (code == RESPONSE_ENDED_OTHERWISE) {
      outcome_.status = GrabStatus::denied;
    }
    finish();
  }

 private:
  void finish() {
    answered_ = true;
    stop_listening();
    emit finished();
  }

  void stop_listening() {
    bus_.disconnect(PORTAL_SERVICE, path_, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                    SLOT(response(uint, QVariantMap)));
  }

  QDBusConnection bus_;
  QString path_;
  bool answered_ = false;
  bool abandoned_ = false;
  GrabOutcome outcome_;  // unsupported until an answer says otherwise
};

class PortalScreenshot : public ScreenSource {
 public:
  explicit PortalScreenshot(std::chrono::milliseconds answer_time_out)
      : answer_time_out_(answer_time_out) {}

  GrabOutcome grab_desktop() override {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return {};
    const QString token = new_handle_token();
    // Deleted here, or by itself after a late answer (see abandon()).
    auto request = std::make_unique<PortalRequest>(bus);
    if (!request->listen_on(request_path(bus.baseService(), token))) return {};

    QDBusMessage call = QDBusMessage::createMethodCall(
        PORTAL_SERVICE, PORTAL_PATH, SCREENSHOT_INTERFACE, QStringLiteral("Screenshot"));
    // No parent window to name; not interactive: the whole desktop, no
    // dialog of the desktop's own for choosing an area.
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false}};
    const int time_out_ms = static_cast<int>(answer_time_out_.count());
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, time_out_ms));

    QEventLoop loop;
    PortalRequest* pending = request.get();
    QObject::connect(pending, &PortalRequest::finished, &loop, &QEventLoop::quit);
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, [pending, &watcher] {
      const QDBusPendingReply<QDBusObjectPath> reply = watcher;
      if (pending->answered()) return;
      if (reply.isError()) {
        pending->fail();
        return;
      }
      // Portals before 0.9 chose the path themselves: listen where the reply
      // says the answer will come.
      if (!pending->listen_on(reply.value().path())) pending->fail();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(time_out_ms);
    loop.exec();

    if (!request->answered()) {
      request.release()->abandon();
      return {};
    }
    return request->take_outcome();
  }

 private:
  std::chrono::milliseconds answer_time_out_;
};

}  // namespace

std::unique_ptr<ScreenSource> desktop_portal_source(std::chrono::milliseconds answer_time_out) {
  return std::make_unique<PortalScreenshot>(answer_time_out);
}

}  // namespace ui

#include "screen_portal_qt.moc"
