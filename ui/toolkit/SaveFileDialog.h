#pragma once
// The dialog asking where to save a file. Qt's own save dialog keeps a name typed without an
// extension as it is; this one gives it the extension its filter names, before the question
// whether to replace an existing file of that name. GUI thread only.

#include <QFileDialog>
#include <QString>

class QWidget;

namespace ostrel::MiscUtils {

// The extension of the first pattern of the first filter, without its dot: "xml" for
// "XML Files (*.xml);;OLX Files (*.olx)", "ol" for "Ostrel Scripts (*.ol *.ox)"; empty when that
// pattern names no extension ("All Files (*)", "*.*") or there is no filter.
[[nodiscard]] QString filterSuffix(const QString& filter);

// Asks for the file to save to, starting at `proposed` (a file or a folder), with the filters
// separated by ";;". A name typed without an extension gets filterSuffix(filter). Empty when the
// user cancels.
[[nodiscard]] QString askSaveFileName(QWidget* parent, const QString& title, const QString& proposed,
    const QString& filter, QFileDialog::Options options = {});

} // namespace ostrel::MiscUtils
