#pragma once
// The links the system hands the app: a phone's way back from a sign-in. Qt delivers a link of a
// scheme through the URL handler registered for it (QDesktopServices), on phones from the system and
// everywhere from QDesktopServices::openUrl, which is how a test sends one here.

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

class AppLinks final : public QObject {
    Q_OBJECT
  public:
    // scheme: the app link's ("trelvo", or "https" for a verified web link).
    AppLinks(QString scheme, std::function<void(const std::string& link)> arrived, QObject* parent = nullptr);
    ~AppLinks() override;

    // Opens url in the system's browser. A link of the handled scheme (an https page while https
    // links are the app's) must not come back here, so the handler steps aside for it.
    void openOutside(const std::string& url);

  public slots:
    void open(const QUrl& url);

  private:
    QString scheme_;
    std::function<void(const std::string&)> arrived_;
};
