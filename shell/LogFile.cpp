/*
 * Stamps each line, builds it in one reused buffer and passes it to the file's own buffer. A flush
 * follows from a single-shot timer, from rotation once the counted size reaches the limit, or from
 * the destructor. The timer needs a running event loop, so lines written outside one wait for the
 * other two.
 */
#include "LogFile.h"

#include <QDateTime>

LogFile::LogFile(QString path, qint64 maxBytes, int keep, int flushMs)
    : path_(std::move(path)), maxBytes_(maxBytes), keep_(keep), flushMs_(flushMs), file_(path_) {
    // The size starts at what earlier runs left, so they count towards the limit. If the file
    // cannot be opened, write() drops its lines.
    if (file_.open(QIODevice::Append | QIODevice::Text)) size_ = file_.size();
    flushTimer_.setSingleShot(true);
    QObject::connect(&flushTimer_, &QTimer::timeout, [this] { flush(); });
}

LogFile::~LogFile() {
    flush();
}

void LogFile::flush() {
    // An explicit flush also covers what the pending timer was started for.
    flushTimer_.stop();
    if (file_.isOpen()) file_.flush();
    if (onFlush) onFlush();
}

// The local time as ISO text with milliseconds. The text up to the minute is made once a minute;
// formatting a whole date per line was most of a line's cost.
void LogFile::appendStamp(QByteArray& out) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (now >= offsetUntilMs_) {
        offsetMs_ = qint64(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
        offsetUntilMs_ = now + 60'000;
    }
    const qint64 local = now + offsetMs_;
    // Division rounds towards zero, so a time before 1970 needs one less: -1 ms gives minute -1
    // and 59999 ms within it.
    const qint64 minute = local / 60'000 - (local % 60'000 < 0 ? 1 : 0);
    if (minute != stampMinute_) {
        stampMinute_ = minute;
        // The offset is already added, so the value is formatted as UTC to keep Qt from adding the
        // zone again.
        stampMinuteText_ = QDateTime::fromMSecsSinceEpoch(minute * 60'000, Qt::UTC)
                               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:"))
                               .toUtf8();
    }
    const int ms = int(local - minute * 60'000);  // 0 to 59999: seconds and milliseconds
    // 7042 becomes "07.042".
    const char tail[] = {char('0' + ms / 10'000),   char('0' + ms / 1000 % 10), '.',
                         char('0' + ms / 100 % 10), char('0' + ms / 10 % 10),   char('0' + ms % 10)};
    out += stampMinuteText_;
    out.append(tail, sizeof tail);
}

void LogFile::write(std::string_view line) {
    if (!file_.isOpen()) return;
    text_.truncate(0);  // keeps its room for the next line
    appendStamp(text_);
    text_ += ' ';
    text_.append(line.data(), qsizetype(line.size()));
    text_ += '\n';
    file_.write(text_);
    size_ += text_.size();
    if (size_ >= maxBytes_) {
        rotate();
    } else if (flushMs_ <= 0) {
        // A running timer is not restarted, or a steady stream of lines would keep putting the
        // flush off.
        flush();
    } else if (!flushTimer_.isActive()) {
        flushTimer_.start(flushMs_);
    }
}

void LogFile::rotate() {
    flush();
    file_.close();
    // Oldest first, because QFile::rename does not overwrite: with keep_ at 3, .2 is removed, .1
    // becomes .2 and the live file becomes .1.
    QFile::remove(path_ + '.' + QString::number(keep_ - 1));
    for (int i = keep_ - 2; i >= 1; --i)
        QFile::rename(path_ + '.' + QString::number(i), path_ + '.' + QString::number(i + 1));
    QFile::rename(path_, path_ + QStringLiteral(".1"));
    size_ = 0;
    if (file_.open(QIODevice::Append | QIODevice::Text)) size_ = file_.size();
}
