#include "core/model/Version.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Ostrel Software"));
    QApplication::setApplicationName(QStringLiteral("Ostrel"));
    QApplication::setApplicationVersion(QString::fromLatin1(ostrel::VERSION_TEXT));
    if (app.arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << "Ostrel " << ostrel::VERSION_TEXT << Qt::endl;
        return 0;
    }
    QTextStream(stdout) << "Ostrel " << ostrel::VERSION_TEXT << Qt::endl;
    return 0;
}
