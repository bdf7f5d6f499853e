/*
 * Builds the environment an end-to-end test runs in and runs the scenario driver there.
 * StartXServer or StartWaylandSession provides the display, and a session also moves the work
 * files into its folder. StartCardServices or UseServices fill drive_ with the service bases and
 * keys. Drive then reads drive_ and the session to build the driver's command line, runs it, and
 * checks that it ended cleanly and wrote its state. So the services must be chosen before Drive,
 * and whether a session exists decides where every work file lives.
 */
#include "end_to_end_fixture.h"

#include <QFile>
#include <filesystem>
#include <fstream>

#include "ocr_stand_in.h"
#include "private_x_server.h"
#include "quiz_card.h"
#include "sample_cards.h"
#include "search_stand_in.h"
#include "stand_in_server.h"
#include "test_ca.h"

namespace qa::test {

namespace {

// Lets the session's user (another user when the test runs as root) read a
// file the test wrote into the session's folder, and write it if `writable`.
void ShareWithSession(const std::string& path, bool writable) {
  // perm_options::add only adds the bits for others and leaves the owner's and group's bits as
  // they were.
  std::filesystem::permissions(
      path,
      writable ? std::filesystem::perms::others_read | std::filesystem::perms::others_write
               : std::filesystem::perms::others_read,
      std::filesystem::perm_options::add);
}

}  // namespace

EndToEndFixture::EndToEndFixture() {
  // The application exists before any Start method or test body runs.
  EnsureOffscreenGuiApplication();
}

EndToEndFixture::~EndToEndFixture() = default;

::testing::AssertionResult EndToEndFixture::StartXServer(int width, int height, int dpi) {
  x_ = std::make_unique<PrivateXServer>(width, height, 24, dpi);
  if (!x_->Running()) return ::testing::AssertionFailure() << "Xvfb did not start";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndToEndFixture::StartWaylandSession(
    const WaylandSession::Options& options) {
  session_ = std::make_unique<WaylandSession>(options);
  // The session's own failure text becomes the assertion message.
  if (!session_->Running()) return ::testing::AssertionFailure() << session_->Failure();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndToEndFixture::StartCardServices() {
  // Both servers use the one shared CA, so the driver needs a single CA file for either service.
  if (!TestCa::Shared().Ok()) return ::testing::AssertionFailure() << "no test CA";
  cardOcrServer_ = std::make_unique<StandInServer>(TestCa::Shared());
  cardSearchServer_ = std::make_unique<StandInServer>(TestCa::Shared());
  cardOcr_ = std::make_unique<OcrStandIn>(*cardOcrServer_);
  cardSearch_ = std::make_unique<SearchStandIn>(*cardSearchServer_);
  // These keys match the ones set into drive_ below, so the keys the driver types into the window
  // are accepted.
  cardOcr_->AddClient("e2e-api", "e2e-secret", "24.e2e-token");
  AddSampleCards(*cardOcr_, *cardSearch_);
  // The sample cards are registered before either server starts.
  if (!cardOcrServer_->Start() || !cardSearchServer_->Start()) {
    return ::testing::AssertionFailure() << "the card stand-ins did not start";
  }
  // Replaces any bases an earlier UseServices set.
  UseServices(cardOcrServer_->BaseUrl(), cardSearchServer_->BaseUrl());
  drive_.apiKey = "e2e-api";
  drive_.secretKey = "e2e-secret";
  return ::testing::AssertionSuccess();
}

QString EndToEndFixture::WorkFile(const QString& name) const {
  // With a session, work files go in its folder, where its user can reach them. Otherwise they go
  // in the fixture's temporary folder.
  if (session_) return QString::fromStdString(session_->Folder()) + QStringLiteral("/") + name;
  return work_.filePath(name);
}

void EndToEndFixture::WriteKeyFile(const std::string& text) const {
  {
    // The stream is scoped so that it is flushed and closed before the permissions change. A
    // failed write returns early and leaves the file unshared.
    std::ofstream file(KeyFile(), std::ios::binary | std::ios::trunc);
    file << text;
    ASSERT_TRUE(file.good()) << KeyFile();
  }
  if (session_) ShareWithSession(KeyFile(), true);
}

std::string EndToEndFixture::KeyFileContent() const {
  QFile file(QString::fromStdString(KeyFile()));
  // A missing or unreadable file reads as an empty string, the same as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

std::string EndToEndFixture::CaFileForDriver() const {
  const std::string& ca = TestCa::Shared().CaCertPath();
  if (!session_) return ca;
  const std::string copy = WorkFile(QStringLiteral("ca.pem")).toStdString();
  // The copy is made once per work folder, and later calls reuse it.
  if (!std::filesystem::exists(copy)) {
    std::filesystem::copy_file(ca, copy);
    ShareWithSession(copy, false);
  }
  return copy;
}

ScenarioRun EndToEndFixture::Drive(const std::string& steps, const std::vector<std::string>& more,
                                   const std::function<void(int)>& onSync) {
  const std::string out = WorkFile(QStringLiteral("state.json")).toStdString();
  std::vector<std::string> command = {QA_SCENARIO_PATH,
                                      "--ocr-base",
                                      drive_.ocrBase,
                                      "--search-base",
                                      drive_.searchBase,
                                      "--product-page",
                                      "https://products.test/ocr",
                                      "--key-file",
                                      KeyFile(),
                                      "--api-key",
                                      drive_.apiKey,
                                      "--secret-key",
                                      drive_.secretKey,
                                      "--steps",
                                      steps,
                                      "--timeout-ms",
                                      std::to_string(drive_.timeoutMs),
                                      "--out",
                                      out};
  // The CA file is passed only when at least one base uses https.
  if (drive_.ocrBase.starts_with("https:") || drive_.searchBase.starts_with("https:")) {
    command.push_back("--ca-file");
    command.push_back(CaFileForDriver());
  }
  // Extra arguments come after all the standard ones.
  command.insert(command.end(), more.begin(), more.end());
  // In a session the command is wrapped to run inside it with QT_QPA_PLATFORM=wayland.
  if (session_) command = session_->Command(command, {{"QT_QPA_PLATFORM", "wayland"}});
  ScenarioRun run = RunScenarioCommand(command, out, onSync, drive_.silenceMs, drive_.endMs);
  EXPECT_TRUE(run.ExitedCleanly())
      << "status " << run.status << (session_ ? "\n" + session_->Logs() : std::string());
  EXPECT_FALSE(run.state.isEmpty()) << "the driver wrote nothing";
  return run;
}

}  // namespace qa::test
