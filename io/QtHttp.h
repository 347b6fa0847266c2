#pragma once
// engine::Http over QNetworkAccessManager. Completions run on the Qt event loop of the thread that made
// the object. TLS certificates are verified (Qt's default). URLs are never written to any log, and the
// failure reasons handed back never carry one. A download is saved only for a 2xx reply, through a
// temporary file, so an error page never replaces a good file.

#include <QObject>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Http.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

class QtHttp final : public engine::Http {
  public:
    QtHttp();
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
        QTimer* timer = nullptr;  // downloads only
        bool timedOut = false;
        bool isDownload = false;
        std::string path;
        engine::HttpDone done;
    };

    engine::HttpId track(QNetworkReply* reply, engine::HttpDone done, const std::string* path,
                         std::int64_t timeoutMs);
    void finished(engine::HttpId id);
    void drop(Pending& p);

    std::unique_ptr<QNetworkAccessManager> nam_;
    QObject context_;  // owns the connections, so none outlives this object
    engine::HttpId nextId_ = 1;
    std::unordered_map<engine::HttpId, Pending> pending_;
};
