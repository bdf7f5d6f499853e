// ONNX Runtime, loaded at run time from the file a caller names, so that a
// program without it, or with a copy that does not load, still starts and
// reads with Tesseract. One runtime per process: its API table and its
// environment (logging, threads) are process-wide.
#pragma once

#define ORT_API_MANUAL_INIT
#include <onnxruntime_cxx_api.h>
#undef ORT_API_MANUAL_INIT

#include <string>

namespace qa {

// The runtime's environment, or null, with `error` (UTF-8, for the player),
// when the library at `libraryPath` does not load or lacks the API this
// program was built with. The first library loaded stays, with its
// environment, for the life of the process; asking for another file gives that one when it is the
// same library (a link or a copy loads as another), else null.
Ort::Env* LoadOnnxRuntime(const std::string& libraryPath, std::string& error);

}  // namespace qa
