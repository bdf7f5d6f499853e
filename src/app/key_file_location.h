// Where the key file lives.
//
// A copy of the program that is not installed (a build folder, a portable
// copy in a folder of its own) keeps "Key.ini" beside its executable, and so
// does any copy that finds a "Key.ini" there already. An installed copy
// without one keeps it in the user's configuration folder,
// $XDG_CONFIG_HOME/quizassist/Key.ini (~/.config/quizassist/Key.ini when
// XDG_CONFIG_HOME is unset), so that every user has keys of their own and no
// one writes into the folder of the programs.
//
// "Installed" means: the executable lies in <root><prefix>/bin, where
// <prefix> is the install prefix the program was built for (/usr for the
// package) and <root> is any folder or none, and the package's menu entry
// lies beside it in <root><prefix>/share/applications. The root lets a
// package unpacked with `dpkg -x` into some folder count as installed too;
// the menu entry keeps a build that merely happens to sit in a folder named
// like the prefix from counting. Whether the folder is writable plays no part:
// root can write anywhere.
#pragma once

#include <functional>
#include <string>

namespace qa {

inline constexpr std::string_view kMenuEntryName = "quizassist.desktop";
inline constexpr std::string_view kConfigFolderName = "quizassist";

struct KeyFilePlace {
  std::string executable;     // absolute path of the running executable
  std::string installPrefix;  // the prefix it was built for, such as /usr
  std::string xdgConfigHome;  // $XDG_CONFIG_HOME, empty when unset
  std::string home;           // the user's home folder, empty when unknown
};

// The path of the key file for `place`; `exists` tells whether a file exists.
// An installed copy without a usable configuration folder (no absolute
// XDG_CONFIG_HOME and no home) keeps the file beside the executable.
std::string KeyFileLocation(const KeyFilePlace& place,
                            const std::function<bool(const std::string&)>& exists);

// The place of this process: its executable, the prefix it was built for,
// XDG_CONFIG_HOME and HOME (the password entry's home when HOME is unset).
KeyFilePlace ThisProcessKeyFilePlace();

// Makes the missing folders above the key file, each readable by its owner
// only (mode 0700, as configuration folders are made). False when one could
// not be made.
bool MakeKeyFileFolder(const std::string& keyFilePath);

}  // namespace qa
