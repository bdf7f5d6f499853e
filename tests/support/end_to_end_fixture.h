// What the end-to-end tests share: the whole program (the real main window,
// run by the scenario driver quizassist-scenario) on a display of the test's
// own, against stand-ins of the OCR and search services, with its files in a
// work folder of the test's own.
//
//   class MyTest : public EndToEndFixture {
//    protected:
//     void SetUp() override {
//       ASSERT_TRUE(StartXServer());       // or StartWaylandSession(options)
//       ASSERT_TRUE(StartCardServices());  // or UseServices(ocr, search) per test
//     }
//   };
//   TEST_F(MyTest, Searches) {
//     const ScenarioRun run = Drive("token,search,wait,close");
//     EXPECT_EQ(RowsOf(run.state["rows"]), ...);
//   }
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fault_services.h"
#include "scenario_run.h"
#include "wayland_session.h"

namespace qa::test {

class OcrStandIn;
class PrivateXServer;
class SearchStandIn;
class StandInServer;

class EndToEndFixture : public ::testing::Test {
 protected:
  // How Drive runs the driver; a suite or a test changes what it needs.
  struct DriveSettings {
    // The services (UseServices or StartCardServices set them). The driver
    // gets the test CA for an https one.
    std::string ocrBase, searchBase;
    // The keys typed into the window.
    std::string apiKey{ScriptedOcrService::kApiKey};
    std::string secretKey{ScriptedOcrService::kSecretKey};
    // The driver's --timeout-ms (the longest a "wait" or "settle" step waits).
    int timeoutMs = 20000;
    // Patience with the driver: silent for longer, or still running that long
    // after its last line, and it is given up on.
    int silenceMs = 120000;
    int endMs = 60000;
  };

  EndToEndFixture();  // makes the offscreen QGuiApplication the cards need
  ~EndToEndFixture() override;

  // The display: an X server of `width` x `height` pixels and, when `dpi` is
  // not 0, that resolution and Xft.dpi (as a desktop scaled to dpi / 96); it
  // is DISPLAY until the test ends.
  ::testing::AssertionResult StartXServer(int width = 1280, int height = 1024, int dpi = 0);
  // Or a Wayland session: the driver then runs inside it on Qt's Wayland
  // platform, and its folder is the work folder.
  ::testing::AssertionResult StartWaylandSession(const WaylandSession::Options& options = {});
  WaylandSession& Session() { return *session_; }
  // Ends the session (and what runs in it), so that another may start.
  void EndWaylandSession() { session_.reset(); }

  // HTTPS stand-ins that know every sample card (keys "e2e-api" and
  // "e2e-secret"), for the driver from now on.
  ::testing::AssertionResult StartCardServices();
  OcrStandIn& CardOcr() { return *cardOcr_; }
  SearchStandIn& CardSearch() { return *cardSearch_; }
  // Services of the test's own, for the driver from now on.
  void UseServices(const std::string& ocrBase, const std::string& searchBase) {
    drive_.ocrBase = ocrBase;
    drive_.searchBase = searchBase;
  }

  // A file in the work folder.
  QString WorkFile(const QString& name) const;
  // The key file the driver's window reads at its start and saves at close.
  std::string KeyFile() const { return WorkFile(QStringLiteral("Key.ini")).toStdString(); }
  // Writes it whole (in a Wayland session its user may read and write it).
  void WriteKeyFile(const std::string& text) const;
  std::string KeyFileContent() const;

  // Runs the driver with `steps`, `more` arguments after the others; `onSync`
  // runs at each "sync" step with its number from 1. Expects a clean end
  // and the JSON it wrote.
  ScenarioRun Drive(const std::string& steps, const std::vector<std::string>& more = {},
                    const std::function<void(int)>& onSync = {});

  DriveSettings drive_;

 private:
  // The test CA's certificate where the driver can read it.
  std::string CaFileForDriver() const;

  QTemporaryDir work_;
  std::unique_ptr<PrivateXServer> x_;
  std::unique_ptr<WaylandSession> session_;
  std::unique_ptr<StandInServer> cardOcrServer_, cardSearchServer_;
  std::unique_ptr<OcrStandIn> cardOcr_;
  std::unique_ptr<SearchStandIn> cardSearch_;
};

}  // namespace qa::test
