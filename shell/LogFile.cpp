#include "LogFile.h"

#include <QDateTime>

LogFile::LogFile(QString path, qint64 maxBytes, int keep)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep), file_(path_) {
    (void)file_.open(QIODevice::Append | QIODevice::Text);
}

void LogFile::write(std::string_view line) {
    if (!file_.isOpen()) return;
    const QByteArray stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    file_.write(stamp + ' ' + QByteArray(line.data(), qsizetype(line.size())) + '\n');
    file_.flush();
    if (file_.size() >= maxBytes_) rotate();
}

void LogFile::rotate() {
    file_.close();
    QFile::remove(path_ + '.' + QString::number(keep_ - 1));
    for (int i = keep_ - 2; i >= 1; --i)
        QFile::rename(path_ + '.' + QString::number(i), path_ + '.' + QString::number(i + 1));
    QFile::rename(path_, path_ + QStringLiteral(".1"));
    (void)file_.open(QIODevice::Append | QIODevice::Text);
}
