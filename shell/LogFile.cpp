#include "LogFile.h"

#include <QDateTime>

LogFile::LogFile(QString path, qint64 maxBytes, int keep)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep), file_(path_) {
    if (file_.open(QIODevice::Append | QIODevice::Text)) size_ = file_.size();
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
    file_.flush();  // each line reaches the file, so a crash keeps what led to it
    size_ += text.size();
    if (size_ >= maxBytes_) rotate();
}

void LogFile::rotate() {
    file_.close();
    QFile::remove(path_ + '.' + QString::number(keep_ - 1));
    for (int i = keep_ - 2; i >= 1; --i)
        QFile::rename(path_ + '.' + QString::number(i), path_ + '.' + QString::number(i + 1));
    QFile::rename(path_, path_ + QStringLiteral(".1"));
    size_ = 0;
    if (file_.open(QIODevice::Append | QIODevice::Text)) size_ = file_.size();
}
