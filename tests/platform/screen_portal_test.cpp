// The portal's Screenshot call against a fake portal on a private session
// bus: a real dbus-daemon that this program starts, the fake on a connection
// of its own, answering as a desktop would or as a broken one might.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/screen_source.h"
#include "tests/support/announcing_server.h"

namespace {

using namespace std::chrono_literals;

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");

// How the fake answers a Screenshot call.
enum class Answer {
  picture,               // code 0 with the file of a picture, after the call's reply
  picture_before_reply,  // the same, before the call's reply
  cancel,                // code 1
  deny,                  // code 2
  unknown_code,          // code 3
  never,                 // the call's reply, then nothing
  no_uri,                // code 0 without "uri"
  not_a_picture,         // code 0, the file holds no picture
  wrong_signature,       // Response(s, a{sv})
  picture_too_late,      // code 0 with a picture, after the caller gave up
  call_refused,          // an error reply to the call: no Screenshot here
};

// The picture the fake hands out: a pattern over the offscreen screen.
QImage desktop_image() {
  QImage image(QGuiApplication::primaryScreen()->geometry().size() * 2, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, 0x80 | ((x >> 8) & 7) | ((y >> 8) & 7) << 3));
  return image;
}

class FakePortal : public QDBusVirtualObject {
 public:
  Answer answer = Answer::picture;
  std::chrono::milliseconds late{0};
  QString file;  // the file the last answer named
  QString parent_window_seen;
  QVariantMap options_seen;
  QString request_path_seen;
  int closes = 0;

  QString introspect(const QString&) const override { return {}; }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == QStringLiteral("Close")) {
      if (message.path() == request_path_seen) ++closes;
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() != QStringLiteral("org.freedesktop.portal.Screenshot") ||
        message.member() != QStringLiteral("Screenshot")) {
      return false;
    }
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 2) return false;
    parent_window_seen = arguments.at(0).toString();
    options_seen = qdbus_cast<QVariantMap>(arguments.at(1));
    // The Request object's path, made as the real portal makes it.
    QString sender = message.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString path = PORTAL_PATH + QStringLiteral("/request/") + sender + QLatin1Char('/') +
                         options_seen.value(QStringLiteral("handle_token")).toString();
    request_path_seen = path;
    const QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusObjectPath(path)));

    switch (answer) {
      case Answer::call_refused:
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                     QStringLiteral("no Screenshot here")));
        return true;
      case Answer::picture_before_reply:
        respond(connection, path, 0, picture_results());
        connection.send(reply);
        return true;
      case Answer::never:
        connection.send(reply);
        return true;
      default:
        break;
    }
    connection.send(reply);
    QTimer::singleShot(answer == Answer::picture_too_late ? late : 20ms,
                       [this, connection, path] { respond_later(connection, path); });
    return true;
  }

 private:
  QVariantMap picture_results() {
    file = directory_.filePath(QStringLiteral("Screenshot %1.png").arg(++files_));
    desktop_image().save(file, "PNG");
    return {{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}};
  }

  void respond_later(const QDBusConnection& connection, const QString& path) {
    switch (answer) {
      case Answer::picture:
      case Answer::picture_too_late:
        respond(connection, path, 0, picture_results());
        break;
      case Answer::cancel:
        respond(connection, path, 1, {});
        break;
      case Answer::deny:
        respond(connection, path, 2, {});
        break;
      case Answer::unknown_code:
        respond(connection, path, 3, {});
        break;
      case Answer::no_uri:
        respond(connection, path, 0, {{QStringLiteral("color"), 1}});
        break;
      case Answer::not_a_picture: {
        file = directory_.filePath(QStringLiteral("junk.png"));
        QFile junk(file);
        junk.open(QIODevice::WriteOnly);
        junk.write("not a picture");
        junk.close();
        respond(connection, path, 0,
                {{QStringLiteral("uri"), QUrl::fromLocalFile(file).toString()}});
        break;
      }
      case Answer::wrong_signature: {
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << QStringLiteral("0") << picture_results();
        connection.send(signal);
        break;
      }
      default:
        break;
    }
  }

  static void respond(const QDBusConnection& connection, const QString& path, uint code,
                      const QVariantMap& results) {
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
    signal << code << results;
    connection.send(signal);
  }

  QTemporaryDir directory_;
  int files_ = 0;
};

QString bus_address();

class PortalScreenshot : public testing::Test {
 protected:
  void SetUp() override {
    bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(bus_address(), QStringLiteral("fake-portal")));
    ASSERT_TRUE(bus_->isConnected());
    ASSERT_TRUE(bus_->registerVirtualObject(PORTAL_PATH, &portal_, QDBusConnection::SubPath));
  }
  void TearDown() override {
    bus_->unregisterService(PORTAL_SERVICE);
    bus_->unregisterObject(PORTAL_PATH, QDBusConnection::UnregisterTree);
    bus_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
  }

  void own_portal_name() { ASSERT_TRUE(bus_->registerService(PORTAL_SERVICE)); }

  ui::GrabOutcome grab(std::chrono::milliseconds time_out) {
    clock_.start();
    ui::GrabOutcome outcome = ui::desktop_portal_source(time_out)->grab_desktop();
    elapsed_ = std::chrono::milliseconds(clock_.elapsed());
    return outcome;
  }

  std::unique_ptr<QDBusConnection> bus_;
  FakePortal portal_;
  QElapsedTimer clock_;
  std::chrono::milliseconds elapsed_{0};
};

TEST_F(PortalScreenshot, PictureIsTakenAndItsFileDeletedAtOnce) {
  own_portal_name();
  for (const Answer answer : {Answer::picture, Answer::picture_before_reply}) {
    SCOPED_TRACE(answer == Answer::picture ? "after the reply" : "before the reply");
    portal_.answer = answer;
    const ui::GrabOutcome outcome = grab(5s);
    ASSERT_EQ(outcome.status, ui::GrabStatus::taken);
    EXPECT_FALSE(QFile::exists(portal_.file)) << "the picture of a card stayed on disk";

    // Asked for the whole desktop, without a dialog, on the path we listen on.
    EXPECT_EQ(portal_.parent_window_seen, QString());
    EXPECT_EQ(portal_.options_seen.value(QStringLiteral("interactive")), QVariant(false));
    const QString token = portal_.options_seen.value(QStringLiteral("handle_token")).toString();
    EXPECT_FALSE(token.isEmpty());
    EXPECT_FALSE(token.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]"))));

    // The pixels as the portal gave them, over the desktop the screens make.
    const QImage expected = desktop_image();
    const ui::ScreenSnapshot& image = outcome.picture.image;
    ASSERT_EQ(image.width, expected.width());
    ASSERT_EQ(image.height, expected.height());
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) * image.height);
    for (const QPoint at :
         {QPoint(0, 0), QPoint(301, 257), QPoint(image.width - 1, image.height - 1)}) {
      EXPECT_EQ(image.pixels[static_cast<std::size_t>(at.y()) * image.width + at.x()] & 0xFFFFFF,
                expected.pixel(at) & 0xFFFFFF);
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(image.logical_width, screen.width());
    EXPECT_EQ(image.logical_height, screen.height());
    ASSERT_EQ(outcome.picture.screens.size(), 1u);
    EXPECT_TRUE(outcome.picture.screens.front().primary);
  }
}

TEST_F(PortalScreenshot, AnswersWithoutAPictureAreNotTaken) {
  own_portal_name();
  const struct {
    const char* what;
    Answer answer;
    ui::GrabStatus status;
  } cases[] = {
      {"cancelled", Answer::cancel, ui::GrabStatus::cancelled},
      {"denied", Answer::deny, ui::GrabStatus::denied},
      {"a code we do not know", Answer::unknown_code, ui::GrabStatus::unsupported},
      {"success without a uri", Answer::no_uri, ui::GrabStatus::unsupported},
      {"a file that is no picture", Answer::not_a_picture, ui::GrabStatus::unsupported},
      {"a call the portal refuses", Answer::call_refused, ui::GrabStatus::unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    portal_.answer = c.answer;
    portal_.file.clear();
    const ui::GrabOutcome outcome = grab(5s);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_TRUE(outcome.picture.image.pixels.empty());
    // Answered, not waited out.
    EXPECT_LT(elapsed_, 2s);
    if (!portal_.file.isEmpty()) {
      EXPECT_FALSE(QFile::exists(portal_.file));
    }
  }
}

TEST_F(PortalScreenshot, NoAnswerInTimeIsUnsupportedAndTheRequestClosed) {
  own_portal_name();
  for (const Answer answer : {Answer::never, Answer::wrong_signature}) {
    SCOPED_TRACE(answer == Answer::never ? "never" : "a Response of the wrong signature");
    portal_.answer = answer;
    portal_.closes = 0;
    const ui::GrabOutcome outcome = grab(300ms);
    EXPECT_EQ(outcome.status, ui::GrabStatus::unsupported);
    EXPECT_GE(elapsed_, 300ms);
    EXPECT_LT(elapsed_, 3s);
    QTRY_COMPARE_WITH_TIMEOUT(portal_.closes, 1, 2000);
  }
}

TEST_F(PortalScreenshot, PictureArrivingAfterTheTimeOutIsStillDeleted) {
  own_portal_name();
  portal_.answer = Answer::picture_too_late;
  portal_.late = 600ms;
  EXPECT_EQ(grab(200ms).status, ui::GrabStatus::unsupported);
  QTRY_VERIFY_WITH_TIMEOUT(!portal_.file.isEmpty(), 3000);
  QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(portal_.file), 3000);
}

TEST_F(PortalScreenshot, NoPortalOnTheBusIsUnsupportedAtOnce) {
  const ui::GrabOutcome outcome = grab(10s);
  EXPECT_EQ(outcome.status, ui::GrabStatus::unsupported);
  EXPECT_LT(elapsed_, 2s) << "waited for a portal that is not there";
}

TEST(ScreenSourceKind, FollowsTheSession) {
  const struct {
    const char* platform;
    const char* session;
    ui::ScreenSourceKind kind;
  } cases[] = {
      {"xcb", "x11", ui::ScreenSourceKind::toolkit_grab},
      {"xcb", "", ui::ScreenSourceKind::toolkit_grab},
      {"offscreen", "", ui::ScreenSourceKind::toolkit_grab},
      {"xcb", "tty", ui::ScreenSourceKind::toolkit_grab},
      {"wayland", "wayland", ui::ScreenSourceKind::desktop_portal},
      {"wayland-egl", "", ui::ScreenSourceKind::desktop_portal},
      // XWayland: the X root window shows none of the Wayland windows.
      {"xcb", "wayland", ui::ScreenSourceKind::desktop_portal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::screen_source_kind(c.platform, c.session), c.kind)
        << c.platform << " / " << c.session;
  }
}

// A private session bus for this run: our own dbus-daemon, with no service
// directories, so that no real portal is ever started in place of the fake.
std::string write_bus_config(const QTemporaryDir& folder) {
  const std::string config = folder.filePath(QStringLiteral("bus.conf")).toStdString();
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type>"
                           "<listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                           "<policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                           "</policy></busconfig>\n";
  return config;
}

std::string& address_of_bus() {
  static std::string address;
  return address;
}

QString bus_address() { return QString::fromStdString(address_of_bus()); }

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const QTemporaryDir config_folder;
  const std::string config = write_bus_config(config_folder);
  const testsupport::AnnouncingServer bus([&config](int fd) {
    return std::vector<std::string>{"dbus-daemon", "--config-file=" + config, "--nofork",
                                    "--nopidfile", "--print-address=" + std::to_string(fd)};
  });
  if (bus.announcement().empty()) {
    std::fprintf(stderr, "dbus-daemon could not be started\n");
    return 1;
  }
  address_of_bus() = bus.announcement();
  // The program under test finds its session bus here, as on a desktop.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.announcement().c_str(), 1);
  int result = 0;
  {
    QGuiApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
