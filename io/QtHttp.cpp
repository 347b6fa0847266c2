/*
 * Runs HTTP requests on one network access manager and hands each outcome to the caller's done
 * callback. get(), post() and download() all pass through track(), which files a Pending entry
 * under a new id and ties the reply's signals and a time limit to that id. Handlers look the id up
 * afresh, so one that arrives after the entry is gone does nothing. A request ended early by a
 * limit goes through cutOff(), whose reason finished() reports; cancel() and the destructor drop a
 * request without calling done.
 */
#include "QtHttp.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdint>

namespace {

// Qt's own error strings quote the URL; the code's name says enough without it.
std::string reasonOf(QNetworkReply::NetworkError code) {
    // valueToKey() gives null for a code the enum does not list.
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? key : "network error";
}

bool isWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

QtHttp::QtHttp() : QtHttp(Limits{}) {}

QtHttp::QtHttp(Limits limits) : limits_(limits), nam_(std::make_unique<QNetworkAccessManager>()) {}

QtHttp::~QtHttp() {
    for (auto& [id, p] : pending_) drop(p);
    pending_.clear();
}

QNetworkRequest QtHttp::makeRequest(const std::string& url, const engine::Headers& headers) const {
    // The caller's URL is already encoded; take it as it is.
    QNetworkRequest request(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
    for (const auto& [name, value] : headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Every redirect is looked at before it is followed (redirected() below).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // One more than our limit, so that with maxRedirects at 5 the sixth redirect still reaches
    // redirected() and ends with our own reason instead of Qt's.
    request.setMaximumRedirectsAllowed(limits_.maxRedirects + 1);  // the limit is counted in redirected()
    return request;
}

engine::HttpId QtHttp::get(const std::string& url, const engine::Headers& headers, engine::HttpDone done) {
    return track(nam_->get(makeRequest(url, headers)), std::move(done), nullptr, limits_.requestMs);
}

engine::HttpId QtHttp::post(const std::string& url, const engine::Headers& headers, const std::string& body,
                            engine::HttpDone done) {
    return track(nam_->post(makeRequest(url, headers), QByteArray::fromStdString(body)), std::move(done),
                 nullptr, limits_.requestMs);
}

engine::HttpId QtHttp::download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                                engine::HttpDone done) {
    // The path is passed by address so that null can mean "not a download"; track() copies it
    // before returning.
    return track(nam_->get(makeRequest(url, {})), std::move(done), &path, timeoutMs);
}

engine::HttpId QtHttp::track(QNetworkReply* reply, engine::HttpDone done, const std::string* path,
                             std::int64_t timeoutMs) {
    const engine::HttpId id = nextId_++;
    Pending& p = pending_[id];
    p.reply = reply;
    p.done = std::move(done);
    if (path) {
        p.isDownload = true;
        p.path = *path;
    }
    p.timer = new QTimer(&context_);
    // A coarse timer may fire up to 5 % early; the limit is a promise to the caller.
    p.timer->setTimerType(Qt::PreciseTimer);
    p.timer->setSingleShot(true);
    QObject::connect(p.timer, &QTimer::timeout, &context_, [this, id] { cutOff(id, "timed out"); });
    // A negative limit becomes 0 and expires on the next pass of the event loop; a huge one is
    // held to INT32_MAX ms, about 24.8 days, because QTimer takes an int.
    p.timer->start(static_cast<int>(std::clamp<std::int64_t>(timeoutMs, 0, INT32_MAX)));
    QObject::connect(reply, &QNetworkReply::redirected, &context_, [this, id](const QUrl& to) { redirected(id, to); });
    QObject::connect(reply, &QNetworkReply::readyRead, &context_, [this, id] { readSome(id); });
    QObject::connect(reply, &QNetworkReply::finished, &context_, [this, id] { finished(id); });
    return id;
}

void QtHttp::cutOff(engine::HttpId id, std::string why) {
    const auto it = pending_.find(id);
    if (it == pending_.end() || !it->second.failure.empty()) return;
    // The first reason stands, and it must be set before abort(): finished() can run inside that
    // call, read the reason and erase the entry. Callers therefore return straight after cutOff()
    // and touch no reference to the entry.
    it->second.failure = std::move(why);
    it->second.reply->abort();  // emits finished
}

void QtHttp::redirected(engine::HttpId id, const QUrl& to) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    QNetworkReply* reply = it->second.reply;
    const bool downgrade = reply->url().scheme().toLower() == QLatin1String("https") &&
                           to.scheme().toLower() != QLatin1String("https");
    if (!isWeb(to) || downgrade) {
        cutOff(id, "redirect refused");
        return;
    }
    if (++it->second.redirects > limits_.maxRedirects) {
        cutOff(id, "too many redirects");
        return;
    }
    // The redirect's own body is not part of the answer, nor does it count towards the size cap.
    it->second.body.clear();
    it->second.received = 0;
    emit reply->redirectAllowed();
}

void QtHttp::readSome(engine::HttpId id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending& p = it->second;
    if (!p.reply->isOpen()) return;  // aborted
    const QByteArray chunk = p.reply->readAll();
    p.received += chunk.size();
    const QVariant status = p.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Only a 2xx download goes to disk under the larger cap. A download answered with 404 gives
    // 404 / 100 = 4, so its text is kept in memory like any reply and held to maxReplyBytes.
    const bool saving = p.isDownload && status.toInt() / 100 == 2;
    if (p.received > (saving ? limits_.maxDownloadBytes : limits_.maxReplyBytes)) {
        cutOff(id, "reply too large");
        return;
    }
    if (!saving) {
        p.body.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
        return;
    }
    if (!p.file) {
        p.file = std::make_unique<QSaveFile>(QString::fromStdString(p.path));
        if (!p.file->open(QIODevice::WriteOnly)) {
            cutOff(id, "cannot save the file");
            return;
        }
    }
    if (p.file->write(chunk) != chunk.size()) cutOff(id, "cannot save the file");
}

void QtHttp::finished(engine::HttpId id) {
    if (pending_.count(id)) readSome(id);  // what arrived with the end
    // Looked up again because readSome() may have cut the request off.
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // Taken out of the map before done runs, so that a callback may start or cancel requests
    // without disturbing this one.
    Pending p = std::move(it->second);
    pending_.erase(it);

    engine::HttpReply result;
    const QVariant status = p.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Our own reason comes first: after an abort, Qt's error would only say the operation was
    // cancelled.
    if (!p.failure.empty()) {
        result.error = p.failure;
    } else if (!status.isValid()) {
        result.error = reasonOf(p.reply->error());
    } else if (status.toInt() / 100 != 2 && status.toInt() / 100 != 4 && status.toInt() / 100 != 5) {
        // A redirect Qt would not follow (to file:, ftp:, data:), or no final status at all.
        result.error = "redirect refused";
    } else {
        // Any HTTP status is a reply; the caller decides what an error status means.
        result.ok = true;
        result.status = status.toInt();
        result.body = std::move(p.body);
        if (p.isDownload && result.status / 100 == 2) {
            if (!p.file) {  // an empty body
                p.file = std::make_unique<QSaveFile>(QString::fromStdString(p.path));
                if (!p.file->open(QIODevice::WriteOnly)) p.file.reset();
            }
            if (!p.file || !p.file->commit()) result = engine::HttpReply{false, 0, {}, "cannot save the file"};
        }
    }
    p.file.reset();  // one not committed is thrown away: the target stays as it was
    drop(p);
    if (p.done) p.done(result);
}

void QtHttp::drop(Pending& p) {
    if (p.timer) {
        p.timer->stop();
        p.timer->deleteLater();
        p.timer = nullptr;
    }
    if (p.reply) {
        // Disconnected before the abort, whose finished signal would otherwise come back into
        // finished().
        QObject::disconnect(p.reply, nullptr, &context_, nullptr);
        if (p.reply->isRunning()) p.reply->abort();
        p.reply->deleteLater();
        p.reply = nullptr;
    }
}

void QtHttp::cancel(engine::HttpId id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // done is destroyed uncalled, and an unfinished download file goes with it, leaving the target
    // unchanged.
    Pending p = std::move(it->second);
    pending_.erase(it);
    drop(p);
}
