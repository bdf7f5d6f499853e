// Setting up a screen cast through the desktop's ScreenCast portal:
// CreateSession, SelectSources (a window where the portal offers windows,
// else a monitor; the cursor hidden; kept for later starts), Start (where
// the desktop may show its chooser) and OpenPipeWireRemote. The steps run on
// the event loop of the thread that made the object; the result comes once.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "portal/portal_request.h"

namespace qa {

// What a successful setup gives.
struct ScreenCast {
  portal::PortalSession session;     // ends the cast when dropped
  QDBusUnixFileDescriptor pipewire;  // the PipeWire remote the cast's node is on
  std::uint32_t node = 0;            // the cast's PipeWire node
  bool window = false;               // a window (true) or a whole monitor
  // Where the monitor lies on the desktop and its size, in the desktop's
  // coordinates, where the portal says so.
  std::optional<QPoint> position;
  std::optional<QSize> size;
  // Given to a later setup, it casts the same source again without asking
  // (empty when the portal keeps none).
  QString restoreToken;
};

class ScreenCastSetup : public QObject {
  Q_OBJECT

 public:
  enum class Failure { kNone, kNoPortal, kCancelled, kRefused };
  using Done = std::function<void(Failure failure, ScreenCast cast, const QString& detail)>;

  // Starts the steps on the session bus; `restoreToken` (may be empty) asks
  // for the source of an earlier cast. Dropping the object ends the steps
  // (a dialog open goes away); `done` then never runs.
  ScreenCastSetup(const QString& restoreToken, Done done);
  ~ScreenCastSetup() override;

 private:
  void Fail(Failure failure, const QString& detail);
  void SelectSources(std::uint32_t available, std::uint32_t cursorModes, std::uint32_t version);
  void StartCast();
  void OpenRemote(const QVariantMap& results);
  // Makes a request; its answer goes to `next` when it succeeded.
  void Ask(const char* method, QVariantList arguments, QVariantMap options,
           std::function<void(const QVariantMap&)> next);

  QDBusConnection bus_;
  QString restoreToken_;
  Done done_;
  ScreenCast cast_;
  bool askedWindow_ = false;
  std::unique_ptr<portal::PortalRequest> request_;
};

}  // namespace qa
