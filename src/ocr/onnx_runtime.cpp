#include "ocr/onnx_runtime.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <optional>

namespace qa {

namespace {

// The runtime stays loaded, its environment alive, for the whole life of the
// process, as a linked library would: sessions belong to engines that may be
// destroyed during static destruction, after anything this file could close
// in its own destructor, and must find the runtime there.
struct LoadedRuntime {
  std::string path;            // as first asked for
  std::filesystem::path file;  // the file it resolved to
  std::optional<Ort::Env> env;
};

std::mutex& RuntimeMutex() {
  static std::mutex mutex;
  return mutex;
}

LoadedRuntime& Runtime() {
  static LoadedRuntime& runtime = *new LoadedRuntime;  // never destroyed, see above
  return runtime;
}

}  // namespace

Ort::Env* LoadOnnxRuntime(const std::string& libraryPath, std::string& error) {
  std::lock_guard lock(RuntimeMutex());
  LoadedRuntime& runtime = Runtime();
  std::error_code ignored;
  const std::filesystem::path file = std::filesystem::weakly_canonical(libraryPath, ignored);
  if (runtime.env) {
    if (file == runtime.file) return &*runtime.env;
    error = libraryPath + " 不是已加载的 " + runtime.path;
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(libraryPath, ignored)) {
    error = "找不到 " + libraryPath;
    return nullptr;
  }
  // Never closed (see LoadedRuntime); one that fails to start is closed at once.
  void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    error = libraryPath + " 无法加载（" + (why ? why : "") + "）";
    return nullptr;
  }
  using GetApiBase = const OrtApiBase* (*)();
  const auto getApiBase = reinterpret_cast<GetApiBase>(dlsym(library, "OrtGetApiBase"));
  const OrtApiBase* base = getApiBase ? getApiBase() : nullptr;
  const OrtApi* api = base ? base->GetApi(ORT_API_VERSION) : nullptr;
  if (!api) {
    error = libraryPath + " 不是所需版本的 ONNX Runtime（需要 API " +
            std::to_string(ORT_API_VERSION) + "）";
    dlclose(library);
    return nullptr;
  }
  Ort::InitApi(api);
  try {
    runtime.env.emplace(ORT_LOGGING_LEVEL_ERROR, "quizassist");
  } catch (const Ort::Exception& e) {
    error = libraryPath + " 无法启动（" + e.what() + "）";
    return nullptr;
  }
  runtime.path = libraryPath;
  runtime.file = file;
  return &*runtime.env;
}

}  // namespace qa
