#include "ocr/cloud_ocr.h"

#include <chrono>

#include "capture/reencode_image.h"
#include "encoding/base64.h"
#include "encoding/url_encode.h"
#include "net/header_text.h"
#include "net/inet_request.h"
#include "script/json_document.h"

namespace qa {

namespace {

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

bool OcrReplyLines(const Bytes& reply, TextArray& lines) {
  JsonDocument document;
  document.Parse(Utf8BodyToText(reply));
  const int n = document.GetMemberCount("words_result");
  Text joined;
  for (int i = 0; i < n; ++i) {
    joined += document.GetText("words_result[" + IntToText(i) + "].words");
    joined += kLineBreak;
  }
  lines = SplitText(joined, kLineBreak);
  // An array, even of no entries, is an answer; a missing member, or one
  // that is no array, is not.
  return document.GetText("words_result", true).starts_with("[");
}

OcrReading CloudOcr::Read(const Bytes& image) {
  const auto start = std::chrono::steady_clock::now();
  Bytes jpeg = image;
  ReencodeImage(jpeg, kImageJpeg, {}, &jpeg);
  // postText only views the body: it must outlive the request.
  const Text body = "image=" + UrlEncode(Base64Encode(jpeg), true, true);
  InetRequestArgs post;
  post.method = 1;  // POST
  post.postText = body;
  OcrReading reading;
  reading.source = OcrSource::kCloud;
  reading.failed =
      !OcrReplyLines(InetRequest(endpoints_.OcrUrl(accessToken_), post), reading.lines);
  reading.milliseconds = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
  return reading;
}

}  // namespace qa
