#include "LogFile.h"

#include <QDateTime>

LogFile::LogFile(QString path, qint64 maxBytes, int keep, int flushMs)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep), flushMs_(flushMs), file_(path_) {
    if (file_.open(QIODevice::Append | QIODevice::Text)) size_ = file_.size();
    flushTimer_.setSingleShot(true);
    QObject::connect(&flushTimer_, &QTimer::timeout, [this] { flush(); });
}

LogFile::~LogFile() {
    flush();
}

void LogFile::flush() {
    flushTimer_.stop();
    if (file_.isOpen()) file_.flush();
}

// The local time as ISO text with milliseconds.
QByteArray LogFile::stamp() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now >= offsetUntilMs_) {
        offsetMs_ = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
        offsetUntilMs_ = now + 60'000;
    }
    return QDateTime::fromMSecsSinceEpoch(now + offsetMs_, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
        .toUtf8();
}

void LogFile::write(std::string_view line) {
    if (!file_.isOpen()) return;
    const QByteArray text = stamp() + ' ' + QByteArray(line.data(), qsizetype(line.size())) + '\n';
    file_.write(text);
    size_ += text.size();
    if (size_ >= maxBytes_) {
        rotate();
    } else if (flushMs_ <= 0) {
        flush();
    } else if (!flushTimer_.isActive()) {
        flushTimer_.start(flushMs_);
    }
}

void LogFile::rotate() {
    flush();
    file_.close();
    QFile::remove(path_ + '.' + QString::number(keep_ - 1));
    for (int i = keep_ - 2; i >= 1; --i)
        QFile::rename(path_ + '.' + QString::number(i), path_ + '.' + QString::number(i + 1));
    QFile::rename(path_, path_ + QStringLiteral(".1"));
    size_ = 0;
    if (file_.open(QIODevice::Append | QIODevice::Text)) size_ = file_.size();
}
