#include "standard_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace tarvilon {

namespace {
const QLocale RUSSIAN(QLocale::Russian, QLocale::Russia);
}

void use_russian_standard_texts() {
    static QPointer<QTranslator> installed;  // the application owns it
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || installed) return;
    // Dates and sizes in the dialog's file list follow the same language.
    QLocale::setDefault(RUSSIAN);
    auto* translator = new QTranslator(application);
    if (translator->load(RUSSIAN, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

}  // namespace tarvilon
