#pragma once
// engine::Http over QNetworkAccessManager. Completions run on the Qt event loop of the thread that made
// the object. TLS certificates are verified (Qt's default). URLs are never written to any log, and the
// failure reasons handed back never carry one. A download streams into a temporary file that replaces
// the target only for a 2xx reply, so an error page never replaces a good file.
//
// Nothing outside may hold the app: every request has an overall time limit, a reply or download that
// grows past its cap is cut off, and redirects are followed only between http(s) URLs, never from
// https down to http, and only a few times. Each of these ends the request as a transport failure.

#include <QObject>
#include <QSaveFile>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Http.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;
class QUrl;

class QtHttp final : public engine::Http {
  public:
    struct Limits {
        std::int64_t requestMs = 30'000;         // get and post; a download has its own limit
        std::int64_t maxReplyBytes = 4 << 20;     // the service's replies are short texts
        std::int64_t maxDownloadBytes = 64 << 20;
        int maxRedirects = 5;
    };

    QtHttp();
    explicit QtHttp(Limits limits);
    ~QtHttp() override;  // pending requests end without completing

    engine::HttpId get(const std::string& url, const engine::Headers& headers,
                       engine::HttpDone done) override;
    engine::HttpId post(const std::string& url, const engine::Headers& headers, const std::string& body,
                        engine::HttpDone done) override;
    engine::HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            engine::HttpDone done) override;
    void cancel(engine::HttpId id) override;

    std::size_t pending() const { return pending_.size(); }

  private:
    struct Pending {
        QNetworkReply* reply = nullptr;
        QTimer* timer = nullptr;
        std::string failure;  // why the request was cut off, when it was
        bool isDownload = false;
        std::string path;
        std::unique_ptr<QSaveFile> file;  // a download's body while it arrives with a 2xx status
        std::string body;
        std::int64_t received = 0;
        int redirects = 0;
        engine::HttpDone done;
    };

    QNetworkRequest makeRequest(const std::string& url, const engine::Headers& headers) const;
    engine::HttpId track(QNetworkReply* reply, engine::HttpDone done, const std::string* path,
                         std::int64_t timeoutMs);
    void cutOff(engine::HttpId id, std::string why);
    void redirected(engine::HttpId id, const QUrl& to);
    void readSome(engine::HttpId id);
    void finished(engine::HttpId id);
    void drop(Pending& p);

    Limits limits_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    QObject context_;  // owns the connections, so none outlives this object
    engine::HttpId nextId_ = 1;
    std::unordered_map<engine::HttpId, Pending> pending_;
};
