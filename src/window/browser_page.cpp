/*
 * Limits what a web page can do. The constructor refuses permission, full-screen, file-system,
 * protocol-handler and download requests as they are signalled. The overrides refuse navigation to
 * other schemes, new windows, file choosers and script dialogs. MayOpen is static and holds the
 * one scheme rule that acceptNavigationRequest uses for every navigation.
 */
#include "window/browser_page.h"

#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

namespace qa {

BrowserPage::BrowserPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  // Pop-ups are refused by createWindow as well; with this setting a script's
  // window.open returns null at once instead of asking for a window.
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // Each request is answered at once with a denial, so no prompt appears.
  connect(this, &QWebEnginePage::featurePermissionRequested, this,
          [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
          });
  connect(this, &QWebEnginePage::fullScreenRequested, this,
          [](QWebEngineFullScreenRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
  // This connects to the profile, not the page, so downloads started by any page of the profile
  // are cancelled while this page lives.
  connect(profile, &QWebEngineProfile::downloadRequested, this,
          [](QWebEngineDownloadRequest* download) { download->cancel(); });
}

bool BrowserPage::MayOpen(const QUrl& url, bool mainFrame) {
  // Lowering the scheme makes a mixed-case scheme such as "HTTPS" compare equal.
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return true;
  // A "data:" address is allowed inside an iframe, but the same address is refused in the main
  // frame.
  return !mainFrame && (scheme == QLatin1String("about") || scheme == QLatin1String("data") ||
                        scheme == QLatin1String("blob"));
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
  return MayOpen(url, isMainFrame);
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
  // Returning null tells the engine that no window was made, so the pop-up is dropped.
  return nullptr;
}

QStringList BrowserPage::chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) {
  // An empty list means no file was chosen.
  return {};
}

void BrowserPage::javaScriptAlert(const QUrl&, const QString&) {}

bool BrowserPage::javaScriptConfirm(const QUrl&, const QString&) {
  // Answers the confirm as cancelled without showing anything. The prompt below does the same and
  // leaves result untouched.
  return false;
}

bool BrowserPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
  return false;
}

}  // namespace qa
