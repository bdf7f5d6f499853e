// A D-Bus session bus of the test's own (dbus-daemon), so that services the
// test stands in for (the desktop portal) answer on it alone. It starts no
// service by itself: a name nobody owns stays unowned, as on a desktop
// without that service, instead of the machine's own portal being started.
#pragma once

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "child_process.h"

namespace qa::test {

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    char pattern[] = "/tmp/qa-bus-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    const std::string config = folder_ + "/session.conf";
    std::ofstream(config) << "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:dir="
                          << folder_
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    daemon_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
    if (!daemon_->Running() || !daemon_->ReadLine(address_, 10000)) address_.clear();
  }
  ~PrivateSessionBus() {
    if (daemon_ && daemon_->Running()) ::kill(daemon_->Pid(), SIGTERM);
    daemon_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool Running() const { return !address_.empty(); }
  // Its address, for QDBusConnection::connectToBus or DBUS_SESSION_BUS_ADDRESS.
  const std::string& Address() const { return address_; }

 private:
  std::string folder_;
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
};

}  // namespace qa::test
