// Include in exactly one file of a test program that loads pages in the web
// engine. The web engine of Qt 6.4 (Chromium) frees one of its own objects
// through a pointer of another size when a page that has loaded is
// destroyed; under AddressSanitizer that would end every such program at
// its close.
#pragma once

extern "C" const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
