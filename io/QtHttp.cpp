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

QNetworkRequest makeRequest(const std::string& url, const engine::Headers& headers) {
    // The caller's URL is already encoded; take it as it is.
    QNetworkRequest request(QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode));
    for (const auto& [name, value] : headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    return request;
}

// Qt's own error strings quote the URL; the code's name says enough without it.
std::string reasonOf(QNetworkReply::NetworkError code) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? key : "network error";
}

}  // namespace

QtHttp::QtHttp() : nam_(std::make_unique<QNetworkAccessManager>()) {}

QtHttp::~QtHttp() {
    for (auto& [id, p] : pending_) drop(p);
    pending_.clear();
}

engine::HttpId QtHttp::get(const std::string& url, const engine::Headers& headers, engine::HttpDone done) {
    return track(nam_->get(makeRequest(url, headers)), std::move(done), nullptr, 0);
}

engine::HttpId QtHttp::post(const std::string& url, const engine::Headers& headers, const std::string& body,
                            engine::HttpDone done) {
    return track(nam_->post(makeRequest(url, headers), QByteArray::fromStdString(body)), std::move(done),
                 nullptr, 0);
}

engine::HttpId QtHttp::download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                                engine::HttpDone done) {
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
        p.timer = new QTimer(&context_);
        // A coarse timer may fire up to 5 % early; the limit is a promise to the caller.
        p.timer->setTimerType(Qt::PreciseTimer);
        p.timer->setSingleShot(true);
        QObject::connect(p.timer, &QTimer::timeout, &context_, [this, id] {
            const auto it = pending_.find(id);
            if (it == pending_.end()) return;
            it->second.timedOut = true;
            it->second.reply->abort();  // emits finished
        });
        p.timer->start(static_cast<int>(std::clamp<std::int64_t>(timeoutMs, 0, INT32_MAX)));
    }
    QObject::connect(reply, &QNetworkReply::finished, &context_, [this, id] { finished(id); });
    return id;
}

void QtHttp::finished(engine::HttpId id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending p = std::move(it->second);
    pending_.erase(it);

    engine::HttpReply result;
    const QVariant status = p.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (p.timedOut) {
        result.error = "timed out";
    } else if (!status.isValid()) {
        result.error = reasonOf(p.reply->error());
    } else {
        // Any HTTP status is a reply; the caller decides what an error status means.
        result.ok = true;
        result.status = status.toInt();
        result.body = p.reply->readAll().toStdString();
        if (p.isDownload && result.status / 100 == 2) {
            QSaveFile file(QString::fromStdString(p.path));
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(result.body.data(), static_cast<qint64>(result.body.size())) !=
                    static_cast<qint64>(result.body.size()) ||
                !file.commit()) {
                result = engine::HttpReply{false, 0, {}, "cannot save the file"};
            }
        }
    }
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
        QObject::disconnect(p.reply, nullptr, &context_, nullptr);
        if (p.reply->isRunning()) p.reply->abort();
        p.reply->deleteLater();
        p.reply = nullptr;
    }
}

void QtHttp::cancel(engine::HttpId id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending p = std::move(it->second);
    pending_.erase(it);
    drop(p);
}
