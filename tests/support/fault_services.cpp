/*
 * Builds the raw HTTP replies the scripted services send, and routes each recorded request by its
 * path. Each service's constructor gives a RawRecorder a callback to Answer, which parses the
 * request line with TargetOf, counts the request under the mutex and picks a reply. The OCR
 * service also wakes waiters and numbers the uploads that carry the current token. The search
 * service passes the decoded question and offset to the test's function.
 */
#include "fault_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>

namespace qa::test {

namespace {

// The path and the decoded query of a request line "GET /path?query HTTP/1.1".
struct Target {
  QString path;
  QUrlQuery query;
};

Target TargetOf(const RecordedRequest& request) {
  const std::string line = request.RequestLine();
  const std::size_t start = line.find(' ');
  const std::size_t end = line.rfind(' ');
  // A line without two spaces yields an empty path, which falls to the 404 page in the OCR service
  // and to the small page in the search service.
  if (start == std::string::npos || end <= start) return {};
  // Prefixing a scheme and host lets QUrl split the target into path and query; only those two are
  // kept.
  const QUrl url(QStringLiteral("http://stand-in") +
                 QString::fromUtf8(line.substr(start + 1, end - start - 1)));
  return {url.path(), QUrlQuery(url)};
}

QString Param(const Target& target, const char* name) {
  return target.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

}  // namespace

RawReply ResetMidBody(std::string_view body, std::size_t sent) {
  RawReply reply =
      RawReply::Response("HTTP/1.1 200 OK", {"Content-Type: text/html; charset=utf-8"}, body);
  // Keeps the headers and the first `sent` bytes of the body, while the Content-Length still
  // announces the whole body. For example, a 1000-byte body with sent 300 drops the last 700
  // bytes. A `sent` past the body's end keeps all of it.
  reply.bytes.resize(reply.bytes.size() - body.size() + std::min(sent, body.size()));
  reply.pauseBeforeEnd = std::chrono::milliseconds(200);
  reply.end = RawReply::End::kReset;
  return reply;
}

RawReply Stalled() {
  RawReply reply;
  reply.delay = std::chrono::hours(1);  // ends early when the service stops
  reply.end = RawReply::End::kClose;
  return reply;
}

RawReply RedirectTo(std::string_view location) {
  return RawReply::Response("HTTP/1.1 302 Found", {"Location: " + std::string(location)}, "moved");
}

RawReply HtmlReply(std::string_view body, std::string_view statusLine) {
  return RawReply::Response(statusLine, {"Content-Type: text/html"}, body);
}

RawReply JsonReply(std::string_view json) {
  return RawReply::Response("HTTP/1.1 200 OK", {"Content-Type: application/json;charset=UTF-8"},
                            json);
}

std::string OcrLinesJson(const QStringList& lines) {
  QJsonArray words;
  for (const QString& line : lines) words.append(QJsonObject{{"words", line}});
  const QJsonObject reply{{"log_id", 4242},
                          {"words_result_num", static_cast<int>(lines.size())},
                          {"words_result", words}};
  return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

ScriptedOcrService::ScriptedOcrService(std::function<RawReply(int n)> ocrReply)
    : ocrReply_(std::move(ocrReply)),
      recorder_(std::make_unique<RawRecorder>(
          [this](const RecordedRequest& request) { return Answer(request); })) {}

std::string ScriptedOcrService::Token() const {
  std::lock_guard lock(mutex_);
  return "24.scripted-token-" + std::to_string(generation_);
}

void ScriptedOcrService::ReissueToken() {
  std::lock_guard lock(mutex_);
  ++generation_;
}

int ScriptedOcrService::TokenRequests() const {
  std::lock_guard lock(mutex_);
  return tokenRequests_;
}

int ScriptedOcrService::OcrRequests() const {
  std::lock_guard lock(mutex_);
  return ocrRequests_;
}

bool ScriptedOcrService::WaitForOcrRequests(int n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return uploaded_.wait_for(lock, limit, [&] { return ocrRequests_ >= n; });
}

RawReply ScriptedOcrService::Answer(const RecordedRequest& request) {
  const Target target = TargetOf(request);
  if (target.path == QStringLiteral("/loop")) return RedirectTo("/loop");
  // Read before the counters are locked, because Token takes the same non-recursive mutex; a
  // ReissueToken after this point makes this request compare against the older token.
  const std::string token = Token();
  if (target.path == QStringLiteral("/oauth/2.0/token")) {
    {
      std::lock_guard lock(mutex_);
      ++tokenRequests_;
    }
    if (Param(target, "client_id").toStdString() != kApiKey ||
        Param(target, "client_secret").toStdString() != kSecretKey) {
      return JsonReply(R"({"error":"invalid_client","error_description":"unknown client id"})");
    }
    return JsonReply(R"({"access_token":")" + token + R"(","expires_in":2592000})");
  }
  if (target.path == QStringLiteral("/rest/2.0/ocr/v1/general_basic")) {
    int n = 0;
    {
      std::lock_guard lock(mutex_);
      ++ocrRequests_;
      // Only uploads with the current token are numbered, so n is 1 for the first accepted upload
      // and stays 0 for a stale or missing token.
      if (Param(target, "access_token").toStdString() == token) n = ++acceptedUploads_;
    }
    // Notified after the lock is released and before the reply is built, so WaitForOcrRequests can
    // return while this upload is still unanswered.
    uploaded_.notify_all();
    if (n == 0) {
      return JsonReply(
          R"({"error_code":110,"error_msg":"Access token invalid or no longer valid"})");
    }
    // The script runs outside the lock, so a slow or stalling reply does not block the counters
    // from being read.
    return ocrReply_(n);
  }
  return HtmlReply("not found", "HTTP/1.1 404 Not Found");
}

ScriptedSearchService::ScriptedSearchService(
    std::function<RawReply(const QString& question, int offset)> page)
    : page_(std::move(page)),
      recorder_(std::make_unique<RawRecorder>(
          [this](const RecordedRequest& request) { return Answer(request); })) {}

int ScriptedSearchService::PageRequests() const {
  std::lock_guard lock(mutex_);
  return pageRequests_;
}

RawReply ScriptedSearchService::Answer(const RecordedRequest& request) {
  const Target target = TargetOf(request);
  if (target.path == QStringLiteral("/loop")) return RedirectTo("/loop");
  // Requests without a "pn" parameter get the plain search page and are not counted.
  if (!target.query.hasQueryItem(QStringLiteral("pn"))) {
    return HtmlReply("<html><head><meta charset=\"utf-8\"></head><body>search</body></html>");
  }
  {
    std::lock_guard lock(mutex_);
    ++pageRequests_;
  }
  // wd arrives fully decoded; a non-numeric pn becomes offset 0 through toInt.
  return page_(Param(target, "wd"), Param(target, "pn").toInt());
}

}  // namespace qa::test
