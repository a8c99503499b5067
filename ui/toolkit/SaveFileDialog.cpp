/*
 * Works out one default extension from a filter string and runs a modal save dialog with it.
 * filterSuffix reads just the first filter; askSaveFileName hands its result to the dialog and
 * applies it again to the path that comes back. An empty string means no extension from the first
 * function and no chosen file from the second.
 */
#include "ui/toolkit/SaveFileDialog.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace ostrel::MiscUtils {

QString filterSuffix(const QString& filter)
{
    const QString first = filter.section(QStringLiteral(";;"), 0, 0);
    // The patterns are inside the filter's parentheses, or the filter is the patterns alone.
    static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)"));
    const QRegularExpressionMatch inParentheses = patterns.match(first);
    const QString list = inParentheses.hasMatch() ? inParentheses.captured(1) : first;
    // For "Pages (*.htm *.html)" the capture is "*.htm *.html", the first part of the split
    // "*.htm" and the result "htm". value(0) gives an empty string when the split leaves nothing,
    // and that fails the "*." test below.
    const QString pattern = list.split(QRegularExpression(QStringLiteral("[\\s;]+")), Qt::SkipEmptyParts).value(0);
    if (!pattern.startsWith(QStringLiteral("*.")))
        return {};
    const QString suffix = pattern.mid(2);
    return suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')) ? QString() : suffix;
}

QString askSaveFileName(
    QWidget* parent, const QString& title, const QString& proposed, const QString& filter, QFileDialog::Options options)
{
    QFileDialog dialog(parent, title, proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOptions(options);
    const QString suffix = filterSuffix(filter);
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString chosen = dialog.selectedFiles().constFirst();
    // A dialog of the desktop's own may leave the suffix to its caller.
    if (!suffix.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
        chosen += QLatin1Char('.') + suffix;
    return chosen;
}

} // namespace ostrel::MiscUtils
