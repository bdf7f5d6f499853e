/*
 * Decides where the key file lives and makes its folder. KeyFileLocation keeps the file beside the
 * executable unless the executable sits in an installed layout with no key file there; then it
 * goes under the user's configuration folder. ThisProcessKeyFilePlace gathers the inputs from
 * /proc/self/exe, the build prefix and the environment. Every file check inside KeyFileLocation
 * goes through the passed `exists` callback, so the choice itself reads no files.
 */
#include "app/key_file_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "settings/key_file.h"

#ifndef QA_INSTALL_PREFIX
// Used only when the build defines no prefix of its own.
#define QA_INSTALL_PREFIX "/usr/local"
#endif

namespace qa {

namespace {

namespace fs = std::filesystem;

// The names of a path's folders, without the root and without empty names
// (a trailing slash).
std::vector<std::string> NamesOf(const fs::path& path) {
  std::vector<std::string> names;
  // relative_path drops the root, a trailing slash iterates as an empty name, and "." parts are
  // skipped; "/usr/./bin/" gives {"usr", "bin"}.
  for (const fs::path& part : path.relative_path()) {
    if (!part.empty() && part != ".") names.push_back(part.string());
  }
  return names;
}

// True when `folder` is <root><prefix>/bin for some root.
bool IsPrefixBin(const fs::path& folder, const fs::path& prefix) {
  // Example: prefix "/usr" gives the tail {"usr", "bin"}, and folder "/tmp/x/usr/bin" gives
  // {"tmp", "x", "usr", "bin"}; its last two names match, so it counts.
  std::vector<std::string> tail = NamesOf(prefix.lexically_normal());
  tail.push_back("bin");
  const std::vector<std::string> names = NamesOf(folder);
  // A folder with fewer names cannot end with the tail, and this keeps the iterator arithmetic
  // below in range.
  if (names.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(),
                    names.end() - static_cast<std::ptrdiff_t>(tail.size()));
}

bool IsInstalled(const fs::path& folder, const std::string& prefix,
                 const std::function<bool(const std::string&)>& exists) {
  // Without this an empty prefix would reduce the tail to {"bin"}, and any folder named bin would
  // count.
  if (prefix.empty() || !fs::path(prefix).is_absolute()) return false;
  if (!IsPrefixBin(folder, prefix)) return false;
  // folder.parent_path() is <root><prefix>, so the menu entry is looked for in its
  // share/applications.
  const fs::path entry = folder.parent_path() / "share" / "applications" / kMenuEntryName;
  return exists(entry.string());
}

// The user's configuration folder: an absolute XDG_CONFIG_HOME, else
// ~/.config; empty when neither is known (a relative XDG_CONFIG_HOME does not
// count, as the XDG rules say).
fs::path ConfigFolder(const KeyFilePlace& place) {
  if (!place.xdgConfigHome.empty() && fs::path(place.xdgConfigHome).is_absolute()) {
    return fs::path(place.xdgConfigHome);
  }
  if (!place.home.empty() && fs::path(place.home).is_absolute()) {
    return fs::path(place.home) / ".config";
  }
  return {};
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::string HomeOfUser() {
  std::string home = EnvironmentValue("HOME");
  if (!home.empty()) return home;
  // If the password entry does not fit this fixed buffer, the call fails and the home stays empty.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    home = found->pw_dir;
  }
  return home;
}

}  // namespace

std::string KeyFileLocation(const KeyFilePlace& place,
                            const std::function<bool(const std::string&)>& exists) {
  // If the executable path is empty (read_symlink failed), the folder is empty and the result is
  // the bare file name, relative to the working folder.
  const fs::path folder = fs::path(place.executable).lexically_normal().parent_path();
  const fs::path beside = folder / kKeyFileName;
  // A key file already beside the executable wins even in an installed copy.
  if (exists(beside.string()) || !IsInstalled(folder, place.installPrefix, exists)) {
    return beside.string();
  }
  const fs::path config = ConfigFolder(place);
  if (config.empty()) return beside.string();
  // Example: XDG_CONFIG_HOME "/home/a/.config/" gives "/home/a/.config/quizassist/" followed by
  // the key file's name, with no doubled slash.
  return (config / kConfigFolderName / kKeyFileName).lexically_normal().string();
}

KeyFilePlace ThisProcessKeyFilePlace() {
  KeyFilePlace place;
  std::error_code error;
  // The error_code overload returns an empty path on failure instead of throwing.
  place.executable = fs::read_symlink("/proc/self/exe", error).string();
  place.installPrefix = QA_INSTALL_PREFIX;
  place.xdgConfigHome = EnvironmentValue("XDG_CONFIG_HOME");
  place.home = HomeOfUser();
  return place;
}

bool MakeKeyFileFolder(const std::string& keyFilePath) {
  const fs::path folder = fs::path(keyFilePath).parent_path();
  // A bare file name needs no folder made.
  if (folder.empty()) return true;
  // From the top down, so that each folder made gets mode 0700 itself.
  fs::path made;
  struct stat st {};
  for (const fs::path& part : folder) {
    made /= part;
    // Folders that already exist, the root "/" among them, are left as they are.
    if (::stat(made.c_str(), &st) == 0) continue;
    // EEXIST is tolerated: another process may make the folder between stat and mkdir.
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  // A plain file sitting where a folder should be passes stat in the loop but fails here.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qa
