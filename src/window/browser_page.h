// The page behind the browser view (超文本浏览框1). The view shows live search
// pages with their scripts and ads, in the middle of a ten-second question:
// nothing a page asks for may leave the view or interrupt the player. Only
// http and https addresses open; new windows, downloads, file choosers,
// script dialogs, full screen and every permission (camera, microphone,
// notifications, location, screen capture...) are refused without asking.
#pragma once

#include <QWebEnginePage>

namespace qa {

class BrowserPage : public QWebEnginePage {
  Q_OBJECT

 public:
  // A page of `profile` (downloads refused for the whole profile).
  BrowserPage(QWebEngineProfile* profile, QObject* parent);

  // Whether the view may open `url`: http and https in any frame; inside
  // frames also the addresses that never leave the page (about:, data:,
  // blob:). Everything else (file:, mailto:, an application's own scheme)
  // would read local files or start another program.
  static bool MayOpen(const QUrl& url, bool mainFrame);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override;
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
};

}  // namespace qa
