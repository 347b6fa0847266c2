#pragma once
// The debug log's file in the data folder: trelvo.log, moved to trelvo.log.1 (and .2) when it
// passes its size, so at most three files are kept.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string_view>

class LogFile {
  public:
    LogFile(QString path, qint64 maxBytes = 1 << 20, int keep = 3);
    void write(std::string_view line);

  private:
    void rotate();
    QByteArray stamp();
    QString path_;
    qint64 maxBytes_;
    int keep_;
    QFile file_;
    qint64 size_ = 0;           // counted, not asked of the file system on every line
    qint64 offsetMs_ = 0;       // local time's offset from UTC, looked up once a minute
    qint64 offsetUntilMs_ = 0;  // (a lookup may read the zone files)
};
