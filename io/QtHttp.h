#pragma once
// engine::Http over QNetworkAccessManager. Completions run on the Qt event loop of the thread that made
// the object. TLS certificates are verified (Qt's default). URLs are never written to any log, and the
// failure reasons handed back never carry one. A download streams into a temporary file that replaces
// the target only for a 2xx reply, so an error page never replaces a good file.
//
// Nothing outside may hold the app, and only a whole reply counts: every request has an overall time
// limit; a reply shorter than its Content-Length (closed or reset early), one whose gzip or deflate
// coding is broken, and one that grows past its cap, decoded or not, are transport failures. Qt's own
// decoding is left off (it lets a cut or a bomb through); this client asks for gzip and deflate and
// undoes them itself (ReplyBody). Redirects are followed here, hop by hop, at most maxRedirects: only
// between http(s) URLs, never from https down to http, and for Redirects::SameOrigin only to the
// scheme, host and port of the first request. A redirect that breaks a rule ends the request.

#include <QByteArray>
#include <QObject>
#include <QSaveFile>
#include <QUrl>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "ReplyBody.h"
#include "engine/Http.h"

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

class QtHttp final : public engine::Http {
  public:
    struct Limits {
        std::int64_t requestMs = 30'000;       // get and post; a download has its own limit
        std::int64_t maxReplyBytes = 4 << 20;  // the service's replies are short texts
        std::int64_t maxDownloadBytes = 64 << 20;
        int maxRedirects = 5;
    };

    QtHttp();
    explicit QtHttp(Limits limits);
    ~QtHttp() override;  // pending requests end without completing

    engine::HttpId get(const std::string& url, const engine::Headers& headers, engine::HttpDone done,
                       engine::Redirects redirects = engine::Redirects::AnyWebHost) override;
    engine::HttpId post(const std::string& url, const engine::Headers& headers, const std::string& body,
                        engine::HttpDone done,
                        engine::Redirects redirects = engine::Redirects::AnyWebHost) override;
    engine::HttpId download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                            engine::HttpDone done) override;
    void cancel(engine::HttpId id) override;

    std::size_t pending() const { return pending_.size(); }

  private:
    struct Pending {
        QNetworkReply* reply = nullptr;  // the current hop's
        QTimer* timer = nullptr;         // for all hops together
        std::string failure;             // why the request was cut off, when it was
        // What each hop sends again.
        QByteArray method;
        QUrl first;  // the first hop's URL, whose origin a SameOrigin request keeps
        engine::Headers headers;
        QByteArray body;
        engine::Redirects redirects = engine::Redirects::AnyWebHost;
        int hops = 0;
        // The current hop's reply.
        std::unique_ptr<ReplyBody> decoder;
        bool saving = false;  // a download's 2xx body, written to file
        bool isDownload = false;
        std::string path;
        std::unique_ptr<QSaveFile> file;
        std::string received;
        engine::HttpDone done;
    };

    QNetworkReply* send(const Pending& p, const QUrl& url);
    engine::HttpId track(Pending p, const std::string& url, std::int64_t timeoutMs);
    void watch(engine::HttpId id, QNetworkReply* reply);
    void cutOff(engine::HttpId id, std::string why);
    bool startBody(Pending& p);
    void readSome(engine::HttpId id);
    void finished(engine::HttpId id);
    // The next hop's URL when the reply is a redirect to follow; sets failure when it may not be.
    std::optional<QUrl> nextHop(Pending& p);
    void drop(Pending& p);

    Limits limits_;
    std::unique_ptr<QNetworkAccessManager> nam_;
    QObject context_;  // owns the connections, so none outlives this object
    engine::HttpId nextId_ = 1;
    std::unordered_map<engine::HttpId, Pending> pending_;
};
