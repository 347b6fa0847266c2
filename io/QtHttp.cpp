/*
 * Carries each request from start to completion. Get, post and download fill a Pending and hand it
 * to track, which sends the first hop, starts the single timer and stores the entry under its id.
 * Arriving bytes go through readSome into the decoder, and finished then either sends the next hop
 * or builds the result. Signal and timer handlers hold only the id and look it up in pending_, so
 * one that comes after the request has ended does nothing. A request cut off here has its reason
 * stored in failure before the reply is aborted, and finished reports that reason.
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
#include <optional>

namespace {

// Qt's own error strings quote the URL; the code's name says enough without it.
std::string reasonOf(QNetworkReply::NetworkError code) {
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? key : "network error";
}

bool isWeb(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A network or protocol failure, as opposed to the error Qt sets for a 4xx or 5xx status.
bool brokeOff(QNetworkReply::NetworkError code) {
    // Qt files a 4xx status under 201 to 299 and a 5xx under 401 to 499, so both fall outside
    // these ranges. A 404 gives code 203 and counts as a reply; a refused connection gives 1 and
    // counts as a failure.
    const int c = static_cast<int>(code);
    return (c >= 1 && c <= 199) || (c >= 301 && c <= 399);
}

int portOf(const QUrl& url) {
    // The scheme's default fills in for a port left out, so an https URL without a port and one
    // with 443 have the same origin.
    return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80);
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().toLower() == b.scheme().toLower() && a.host().toLower() == b.host().toLower() &&
           portOf(a) == portOf(b);
}

// The Content-Length a reply promised, when it gave one that reads as a number.
std::optional<std::int64_t> promisedLength(const QNetworkReply& reply) {
    if (!reply.hasRawHeader("Content-Length")) return std::nullopt;
    bool ok = false;
    const qint64 n = reply.rawHeader("Content-Length").trimmed().toLongLong(&ok);
    // An absent, unreadable or negative length gives no promise, and finished then skips its check
    // for a reply cut short.
    return ok && n >= 0 ? std::optional<std::int64_t>(n) : std::nullopt;
}

}  // namespace

QtHttp::QtHttp() : QtHttp(Limits{}) {}

QtHttp::QtHttp(Limits limits) : limits_(limits), nam_(std::make_unique<QNetworkAccessManager>()) {}

QtHttp::~QtHttp() {
    // Dropped without calling done. drop disconnects each reply before aborting it, so no finished
    // signal can erase from pending_ while this loop walks it.
    for (auto& [id, p] : pending_) drop(p);
    pending_.clear();
}

QNetworkReply* QtHttp::send(const Pending& p, const QUrl& url) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : p.headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Asked for here, so Qt leaves the body as it came and ReplyBody decodes it under its cap.
    request.setRawHeader("Accept-Encoding", "gzip, deflate");
    // Qt must not follow redirects itself: nextHop has to see each one to apply the rules and the
    // count.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (p.method == "POST") return nam_->post(request, p.body);
    return nam_->get(request);
}

engine::HttpId QtHttp::get(const std::string& url, const engine::Headers& headers, engine::HttpDone done,
                           engine::Redirects redirects) {
    Pending p;
    p.method = "GET";
    p.headers = headers;
    p.redirects = redirects;
    p.done = std::move(done);
    return track(std::move(p), url, limits_.requestMs);
}

engine::HttpId QtHttp::post(const std::string& url, const engine::Headers& headers, const std::string& body,
                            engine::HttpDone done, engine::Redirects redirects) {
    Pending p;
    p.method = "POST";
    p.headers = headers;
    p.body = QByteArray::fromStdString(body);
    p.redirects = redirects;
    p.done = std::move(done);
    return track(std::move(p), url, limits_.requestMs);
}

engine::HttpId QtHttp::download(const std::string& url, const std::string& path, std::int64_t timeoutMs,
                                engine::HttpDone done) {
    Pending p;
    p.method = "GET";
    p.isDownload = true;
    p.path = path;
    p.done = std::move(done);
    return track(std::move(p), url, timeoutMs);
}

engine::HttpId QtHttp::track(Pending p, const std::string& url, std::int64_t timeoutMs) {
    const engine::HttpId id = nextId_++;
    // The caller's URL is already encoded; take it as it is.
    p.first = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    p.reply = send(p, p.first);
    p.timer = new QTimer(&context_);
    // A coarse timer may fire up to 5 % early; the limit is a promise to the caller.
    p.timer->setTimerType(Qt::PreciseTimer);
    p.timer->setSingleShot(true);
    QObject::connect(p.timer, &QTimer::timeout, &context_, [this, id] { cutOff(id, "timed out"); });
    // QTimer takes an int: a negative limit becomes 0 and runs out on the next turn of the event
    // loop, and one beyond the int range is held at its top.
    p.timer->start(static_cast<int>(std::clamp<std::int64_t>(timeoutMs, 0, INT32_MAX)));
    QNetworkReply* reply = p.reply;
    pending_.emplace(id, std::move(p));
    watch(id, reply);
    return id;
}

void QtHttp::watch(engine::HttpId id, QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::readyRead, &context_, [this, id] { readSome(id); });
    QObject::connect(reply, &QNetworkReply::finished, &context_, [this, id] { finished(id); });
}

void QtHttp::cutOff(engine::HttpId id, std::string why) {
    const auto it = pending_.find(id);
    if (it == pending_.end() || !it->second.failure.empty()) return;
    // The first reason stands. It has to be set before the abort, because finished runs inside
    // that call and reads it. That run also erases the entry, so a caller must not touch its
    // Pending after cutOff returns.
    it->second.failure = std::move(why);
    it->second.reply->abort();  // emits finished
}

// Once the hop's status and headers are known: how its body is decoded and where it goes.
bool QtHttp::startBody(Pending& p) {
    const int status = p.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Decided anew for each hop. Integer division keeps the hundreds: 206 gives 2 and is saved,
    // 404 gives 4, so a download's error page is collected in received under the smaller reply
    // cap.
    p.saving = p.isDownload && status / 100 == 2;
    const auto coding = ReplyBody::codingOf(p.reply->rawHeader("Content-Encoding").toStdString());
    if (!coding) {
        p.failure = "the reply's coding is not one asked for";
        return false;
    }
    p.decoder =
        std::make_unique<ReplyBody>(*coding, p.saving ? limits_.maxDownloadBytes : limits_.maxReplyBytes);
    return true;
}

void QtHttp::readSome(engine::HttpId id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending& p = it->second;
    if (!p.reply->isOpen() || !p.failure.empty()) return;  // aborted
    if (!p.decoder && !startBody(p)) {
        // Not through cutOff, which would return at once because startBody has already set
        // failure. As there, p may be gone after the abort.
        p.reply->abort();
        return;
    }
    const QByteArray chunk = p.reply->readAll();
    std::string decoded;
    // A download decodes each chunk into a passing string on its way to the file; other bodies
    // gather in received until the end.
    std::string& out = p.saving ? decoded : p.received;
    if (!p.decoder->feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())), out)) {
        // The problem is copied into cutOff's by-value parameter, so it survives the decoder being
        // destroyed during the abort.
        cutOff(id, p.decoder->problem());
        return;
    }
    // A chunk can decode to nothing, such as one holding just part of a gzip header. The file is
    // opened with the first real bytes.
    if (!p.saving || decoded.empty()) return;
    if (!p.file) {
        p.file = std::make_unique<QSaveFile>(QString::fromStdString(p.path));
        if (!p.file->open(QIODevice::WriteOnly)) {
            cutOff(id, "cannot save the file");
            return;
        }
    }
    const auto size = static_cast<qint64>(decoded.size());
    if (p.file->write(decoded.data(), size) != size) cutOff(id, "cannot save the file");
}

std::optional<QUrl> QtHttp::nextHop(Pending& p) {
    const int status = p.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Other 3xx statuses, such as 304, are not followed, and finished turns them into an error.
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    const QByteArray location = p.reply->rawHeader("Location");
    if (location.isEmpty()) return std::nullopt;
    const QUrl from = p.reply->url();
    // Location may be relative: "c" seen from "/a/b" becomes "/a/c". The rules below are applied
    // to the resolved URL.
    const QUrl to = from.resolved(QUrl::fromEncoded(location.trimmed()));
    const bool downgrade =
        from.scheme().toLower() == QLatin1String("https") && to.scheme().toLower() != QLatin1String("https");
    if (!to.isValid() || !isWeb(to) || downgrade) {
        p.failure = "redirect refused";
    } else if (p.redirects == engine::Redirects::SameOrigin && !sameOrigin(to, p.first)) {
        // Compared with the first URL, not the previous hop's, so a chain cannot drift away step
        // by step. A move from http to https on default ports is refused too, since 80 and 443
        // differ.
        p.failure = "redirect to another host refused";
    } else if (++p.hops > limits_.maxRedirects) {
        // With a limit of 5 the fifth redirect makes hops 5 and is followed; the sixth makes it 6
        // and ends here.
        p.failure = "too many redirects (more than " + std::to_string(limits_.maxRedirects) + ")";
    }
    // No URL with failure set means a forbidden redirect; no URL without it means there was
    // nothing to follow.
    if (!p.failure.empty()) return std::nullopt;
    // As browsers do: 303, and 301 or 302 after a POST, go on as a GET without the body.
    if (status == 303 || (p.method == "POST" && (status == 301 || status == 302))) {
        p.method = "GET";
        p.body.clear();
        std::erase_if(p.headers, [](const auto& h) {
            return QByteArray::fromStdString(h.first).compare("Content-Type", Qt::CaseInsensitive) == 0;
        });
    }
    return to;
}

void QtHttp::finished(engine::HttpId id) {
    if (pending_.count(id)) readSome(id);  // what arrived with the end
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending& hop = it->second;
    // A redirect is followed only when its own body decoded to a proper end. Looked up afresh
    // above, because readSome may have ended the request.
    if (hop.failure.empty() && !brokeOff(hop.reply->error()) && hop.decoder && hop.decoder->finish()) {
        if (const std::optional<QUrl> next = nextHop(hop)) {
            // The next hop keeps the same id, so a late signal from the old reply would be taken
            // for the new one's.
            QObject::disconnect(hop.reply, nullptr, &context_, nullptr);
            hop.reply->deleteLater();
            // Without a decoder, readSome calls startBody again for the next hop's status and
            // coding. The timer is left running, so the limit spans all hops.
            hop.decoder.reset();
            hop.received.clear();
            hop.reply = send(hop, *next);
            watch(id, hop.reply);
            return;
        }
    }
    // Taken out of the map before done is called, so that a callback may start or cancel requests
    // without disturbing this one.
    Pending p = std::move(it->second);
    pending_.erase(it);

    engine::HttpReply result;
    const QVariant status = p.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<std::int64_t> promised = promisedLength(*p.reply);
    // Our own reason comes first: after an abort Qt reports just a cancelled operation, which
    // would hide the timeout or the cap.
    if (!p.failure.empty()) {
        result.error = p.failure;
    } else if (!status.isValid() || brokeOff(p.reply->error())) {
        result.error = reasonOf(p.reply->error());
    } else if (!p.decoder || !p.decoder->finish()) {
        result.error = p.decoder ? p.decoder->problem() : "no reply";
    } else if (promised && *promised != p.decoder->wireBytes()) {
        // Qt takes a connection closed or reset early as the end of the body.
        result.error = "reply cut short";
    } else if (status.toInt() / 100 != 2 && status.toInt() / 100 != 4 && status.toInt() / 100 != 5) {
        // A redirect not followed (to file:, ftp:, data:, without a Location), or no final status at all.
        result.error = "redirect refused";
    } else {
        // Any HTTP status is a reply; the caller decides what an error status means.
        result.ok = true;
        result.status = status.toInt();
        result.body = std::move(p.received);
        if (p.saving) {
            if (!p.file) {  // an empty body
                p.file = std::make_unique<QSaveFile>(QString::fromStdString(p.path));
                if (!p.file->open(QIODevice::WriteOnly)) p.file.reset();
            }
            // The commit puts the temporary file in the target's place. If it fails, the whole
            // result is replaced, so the caller sees no success status.
            if (!p.file || !p.file->commit())
                result = engine::HttpReply{false, 0, {}, "cannot save the file"};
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
        // Disconnected before the abort, which would otherwise emit finished and re-enter this
        // object.
        QObject::disconnect(p.reply, nullptr, &context_, nullptr);
        if (p.reply->isRunning()) p.reply->abort();
        p.reply->deleteLater();
        p.reply = nullptr;
    }
}

// An unknown or ended id is ignored. Otherwise done is not called, and an uncommitted download
// file is discarded with p.
void QtHttp::cancel(engine::HttpId id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    Pending p = std::move(it->second);
    pending_.erase(it);
    drop(p);
}
