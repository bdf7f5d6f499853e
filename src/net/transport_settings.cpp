// Process-wide transport settings: extra trusted CA certificates, the default
// phase time-out and the shared cookie store.
#include "net/transport_settings.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "net/curl_handle.h"

namespace qa {

namespace {

// Used at start-up and again whenever SetDefaultPhaseTimeout gets zero or less.
constexpr std::chrono::milliseconds kStandardPhaseTimeout{30000};
std::mutex caMutex;
// Null means the system store alone; readers take a shared_ptr copy under the lock, so a later
// swap leaves a transfer's copy intact.
std::shared_ptr<const std::string> extraCas;  // guarded by caMutex
// Atomic, so the limit is read and set without taking a lock.
std::atomic<long long> phaseTimeoutMs{kStandardPhaseTimeout.count()};

// False when the file cannot be opened or a read fails; `out` is then left untouched.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return false;
  out = buffer.str();
  return true;
}

// The CA locations libcurl was built to use.
const curl_version_info_data* CurlBuild() {
  if (!curl::GlobalInit()) return nullptr;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  // Older version data counts as none, so callers see no CA locations at all.
  return info && info->age >= CURLVERSION_SEVENTH ? info : nullptr;
}

}  // namespace

namespace curl {

const std::string& SystemCaDirectory() {
  // Worked out once per process; empty when libcurl names no directory or the path is not one.
  static const std::string directory = [] {
    const curl_version_info_data* info = CurlBuild();
    std::error_code error;
    if (info && info->capath && std::filesystem::is_directory(info->capath, error)) {
      return std::string(info->capath);
    }
    return std::string();
  }();
  return directory;
}

std::shared_ptr<const std::string> ExtraTrustedCas() {
  std::lock_guard lock(caMutex);
  return extraCas;
}

}  // namespace curl

bool SetExtraTrustedCaFile(std::string_view pemPath) {
  if (pemPath.empty()) {
    std::lock_guard lock(caMutex);
    extraCas.reset();
    return true;
  }
  std::string extra;
  if (!ReadWholeFile(std::string(pemPath), extra)) return false;
  std::string trusted;
  // Without a CA directory the bundle file's text goes first, ending in a newline, so the system
  // certificates stay trusted; an unreadable bundle leaves just `extra`.
  if (curl::SystemCaDirectory().empty()) {
    const curl_version_info_data* info = CurlBuild();
    if (info && info->cainfo) ReadWholeFile(info->cainfo, trusted);
    if (!trusted.empty() && trusted.back() != '\n') trusted += '\n';
  }
  trusted += extra;
  // Built before locking, so the lock covers only the swap.
  auto shared = std::make_shared<const std::string>(std::move(trusted));
  std::lock_guard lock(caMutex);
  extraCas = std::move(shared);
  return true;
}

void SetDefaultPhaseTimeout(std::chrono::milliseconds timeout) {
  // For example 0 or -5 ms become 30000 ms.
  phaseTimeoutMs = timeout.count() > 0 ? timeout.count() : kStandardPhaseTimeout.count();
}

std::chrono::milliseconds DefaultPhaseTimeout() {
  return std::chrono::milliseconds(phaseTimeoutMs.load());
}

void ClearStoredCookies() {
  CURLSH* store = curl::SharedCookieStore();
  if (!store) return;
  curl::EasyHandle easy(curl_easy_init());
  if (!easy) return;
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, store);
  // The empty cookie file switches on the cookie engine; only then does "ALL" erase every cookie
  // held in the shared store.
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, "ALL");
}

}  // namespace qa
