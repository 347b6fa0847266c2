#include "AppLinks.h"

#include <QDesktopServices>
#include <utility>

AppLinks::AppLinks(QString scheme, std::function<void(const std::string&)> arrived, QObject* parent)
    : QObject(parent), scheme_(std::move(scheme)), arrived_(std::move(arrived)) {
    QDesktopServices::setUrlHandler(scheme_, this, "open");
}

AppLinks::~AppLinks() {
    QDesktopServices::unsetUrlHandler(scheme_);
}

void AppLinks::openOutside(const std::string& url) {
    const QUrl target = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    const bool ours = target.scheme().compare(scheme_, Qt::CaseInsensitive) == 0;
    if (ours) QDesktopServices::unsetUrlHandler(scheme_);
    QDesktopServices::openUrl(target);
    if (ours) QDesktopServices::setUrlHandler(scheme_, this, "open");
}

void AppLinks::open(const QUrl& url) {
    // As it came: the core reads the link, and a link that is not whole reads as no link.
    if (arrived_) arrived_(url.toString(QUrl::FullyEncoded).toStdString());
}
