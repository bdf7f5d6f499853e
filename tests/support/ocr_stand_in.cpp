/*
 * Serves a token endpoint and an OCR endpoint on the caller's server, both checked against clients
 * registered with AddClient. An upload is unpacked from its form body, decoded into an image and
 * compared with every card from AddCard. The closest card within kTolerance gives the answer, and
 * the last difference and upload size stay readable by the test. The mutex guards clients, cards
 * and those last values, while the request counters are atomics that are bumped before any check.
 */
#include "ocr_stand_in.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>

#include "stand_in_server.h"

namespace qa::test {

namespace {

std::string Json(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Mean absolute difference per colour channel of `upload` and `card`; -1 for
// pictures of other proportions. An upload of another size with the card's
// proportions (the question area cut from a picture drawn larger, as on a
// screen scaled to 150 %) is compared at the card's size, as a reader of
// text reads any resolution.
double MeanDifference(const QImage& upload, const QImage& card) {
  if (upload.isNull() || card.isNull()) return -1;
  // The ratio of the two aspect ratios, 1.0 when they are equal. For example, a 600x300 upload
  // against a 400x200 card gives 600*200/(300*400) = 1.0, while 600x310 gives about 0.968 and is
  // refused.
  const double proportions = static_cast<double>(upload.width()) * card.height() /
                             (static_cast<double>(upload.height()) * card.width());
  if (std::abs(proportions - 1.0) > 0.02) return -1;
  // An upload of the same size is compared as it is; any other upload is smooth-scaled to the
  // card's exact size, so both images have the dimensions the loops below walk.
  const QImage a = upload.size() == card.size() ? upload
                                                : upload.scaled(card.size(), Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation);
  const QImage& b = card;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  long long sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
             std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
  }
  // Divides by three channels per pixel, so the result runs from 0 to 255.
  return static_cast<double>(sum) / (3.0 * x.width() * x.height());
}

}  // namespace

OcrStandIn::OcrStandIn(StandInServer& server) : server_(server) {
  httplib::Server& routes = server.Routes();
  routes.Get("/oauth/2.0/token", [this](const httplib::Request& req, httplib::Response& res) {
    // Counted before the keys are checked, so rejected requests count too.
    ++tokenRequests_;
    // Any grant type other than client_credentials is treated like unknown keys.
    const std::string token =
        req.get_param_value("grant_type") == "client_credentials"
            ? Token(req.get_param_value("client_id"), req.get_param_value("client_secret"))
            : std::string();
    // An empty token means no client matched; a client registered with an empty token therefore
    // gets the same 401.
    if (token.empty()) {
      res.status = 401;
      res.set_content(
          Json({{"error", "invalid_client"}, {"error_description", "unknown client id"}}),
          "application/json");
      return;
    }
    res.set_content(
        Json({{"access_token", QString::fromStdString(token)}, {"expires_in", 2592000}}),
        "application/json");
  });
  // Uploads exceed what the form-body parser accepts: read the body raw.
  routes.Post(
      "/rest/2.0/ocr/v1/general_basic", [this](const httplib::Request& req, httplib::Response& res,
                                               const httplib::ContentReader& reader) {
        ++ocrRequests_;
        std::string body;
        // The whole body is drained before the token check, so even a rejected upload is read to
        // its end.
        reader([&](const char* data, size_t length) {
          body.append(data, length);
          return true;
        });
        // No status is set on this path, unlike the 401 of the token endpoint; the error lives
        // only in the JSON.
        if (!KnowsToken(req.get_param_value("access_token"))) {
          res.set_content(
              Json({{"error_code", 110}, {"error_msg", "Access token invalid or no longer valid"}}),
              "application/json");
          return;
        }
        res.set_content(Recognise(body), "application/json");
      });
}

OcrStandIn::~OcrStandIn() {
  // Stopping first keeps handlers from running against members while they are being destroyed.
  server_.Stop();
}

void OcrStandIn::AddClient(const std::string& apiKey, const std::string& secretKey,
                           const std::string& token) {
  std::lock_guard lock(mutex_);
  clients_.push_back({apiKey, secretKey, token});
}

void OcrStandIn::AddCard(const QImage& questionArea, const QStringList& lines) {
  std::lock_guard lock(mutex_);
  cards_.push_back({questionArea.convertToFormat(QImage::Format_RGB32), lines});
}

double OcrStandIn::LastDifference() const {
  std::lock_guard lock(mutex_);
  return lastDifference_;
}

QSize OcrStandIn::LastUploadSize() const {
  std::lock_guard lock(mutex_);
  return lastUploadSize_;
}

std::string OcrStandIn::Token(const std::string& apiKey, const std::string& secretKey) const {
  std::lock_guard lock(mutex_);
  for (const Client& c : clients_) {
    // When the same keys are registered twice, the first client added wins.
    if (c.apiKey == apiKey && c.secretKey == secretKey) return c.token;
  }
  return {};
}

bool OcrStandIn::KnowsToken(const std::string& token) const {
  std::lock_guard lock(mutex_);
  for (const Client& c : clients_) {
    // An empty token never matches, even against a client registered with an empty token.
    if (!token.empty() && c.token == token) return true;
  }
  return false;
}

std::string OcrStandIn::Recognise(const std::string& body) {
  const QByteArray form = QByteArray::fromStdString(body);
  QByteArray encoded;
  for (const QByteArray& field : form.split('&')) {
    // The last image= field wins; a body without one leaves encoded empty, which decodes to a null
    // image.
    if (field.startsWith("image=")) encoded = field.mid(6);
  }
  // Percent-decoding comes first because the form encoding wraps the Base64 text, whose +, / and =
  // characters are escaped.
  const QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromPercentEncoding(encoded));
  const QImage upload = QImage::fromData(jpeg);

  std::lock_guard lock(mutex_);
  // Both last values are reset for every upload while locked, so a test reads only the most recent
  // upload's result.
  lastUploadSize_ = upload.isNull() ? QSize(0, 0) : upload.size();
  lastDifference_ = -1;
  if (upload.isNull()) {
    return Json({{"error_code", 216201}, {"error_msg", "image format error"}});
  }
  const Card* best = nullptr;
  // Cards of other proportions are skipped; among the rest the smallest difference wins, and the
  // first card wins a tie because the comparison is strict.
  for (const Card& card : cards_) {
    const double difference = MeanDifference(upload, card.area);
    if (difference < 0) continue;
    if (lastDifference_ < 0 || difference < lastDifference_) {
      lastDifference_ = difference;
      best = &card;
    }
  }
  // Log ids start at 1000 and grow by one for each decoded upload, matched or not; an undecodable
  // upload takes none.
  const long long logId = nextLogId_++;
  // A difference of exactly kTolerance (12.0) still counts as a match.
  if (best == nullptr || lastDifference_ > kTolerance) {
    return Json(
        {{"log_id", logId}, {"error_code", 282810}, {"error_msg", "image recognize error"}});
  }
  QJsonArray words;
  for (const QString& line : best->lines) words.append(QJsonObject{{"words", line}});
  return Json({{"log_id", logId},
               {"words_result_num", static_cast<int>(best->lines.size())},
               {"words_result", words}});
}

}  // namespace qa::test
