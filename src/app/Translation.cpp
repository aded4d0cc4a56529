/*
 * Installs Qt's Spanish texts (qtbase_es) from the first folder that has them: the program's own
 * subfolder or folder, its translations folder, and then Qt's installed translations.
 */
#include "app/Translation.h"
#include "app/OwnFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

bool installSpanishQtTexts(QCoreApplication& app) {
    const QString beside = QCoreApplication::applicationDirPath();
    const QStringList folders = {
        ownfolder::filesFolder(beside),
        beside,
        QDir(beside).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
    };
    for (const QString& folder : folders) {
        // The translator is parented to app, so the one that gets installed stays alive with the
        // application. The ones that fail are deleted at once.
        auto* translator = new QTranslator(&app);
        if (translator->load(QStringLiteral("qtbase_es"), folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}
