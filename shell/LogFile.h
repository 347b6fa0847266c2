#pragma once
// The debug log's file in the data folder: trelvo.log, moved to trelvo.log.1 (and .2) when it
// passes its size, so at most three files are kept.

#include <QFile>
#include <QString>
#include <string_view>

class LogFile {
  public:
    LogFile(QString path, qint64 maxBytes = 1 << 20, int keep = 3);
    void write(std::string_view line);

  private:
    void rotate();
    QString path_;
    qint64 maxBytes_;
    int keep_;
    QFile file_;
};
