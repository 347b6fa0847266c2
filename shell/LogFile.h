#pragma once
// The debug log's file in the data folder: trelvo.log, moved to trelvo.log.1 (and .2) when it
// passes its size, so at most three files are kept. A running workout logs about a hundred lines a
// second, so lines reach the file at most flushMs after they were written (and at exit).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>
#include <functional>
#include <string_view>

class LogFile {
  public:
    LogFile(QString path, qint64 maxBytes = 1 << 20, int keep = 3, int flushMs = 200);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    void write(std::string_view line);
    void flush();
    // Called after each flush, for another copy of the lines buffered alike.
    std::function<void()> onFlush;

  private:
    void rotate();
    void appendStamp(QByteArray& out);
    QString path_;
    qint64 maxBytes_;
    int keep_;
    int flushMs_;
    QFile file_;
    QTimer flushTimer_;
    qint64 size_ = 0;           // counted, not asked of the file system on every line
    qint64 offsetMs_ = 0;       // local time's offset from UTC, looked up once a minute
    qint64 offsetUntilMs_ = 0;  // (a lookup may read the zone files)
    qint64 stampMinute_ = -1;   // the local minute stampMinuteText_ shows
    QByteArray stampMinuteText_;
    QByteArray text_;  // the line being written
};
