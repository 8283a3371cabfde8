#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace tarvilon::testing {

// Takes the addresses the program asks the desktop to open, for as long as it lives, so that
// nothing opens during a test.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    explicit UrlRecorder(QStringList schemes = {"http", "https", "mailto", "file"})
        : _schemes(std::move(schemes)) {
        for (const QString& scheme : _schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlRecorder() override {
        for (const QString& scheme : _schemes) QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> urls;

  public slots:
    void open(const QUrl& url) { urls << url; }

  private:
    QStringList _schemes;
};

}  // namespace tarvilon::testing
