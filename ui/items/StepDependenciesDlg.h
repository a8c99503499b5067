#pragma once
// The "Dependencies" dialog: the files a step depends on (its source location, entries separated
// by ";"), which its source monitor watches. Rows show the entries in stored order and OK stores
// them in the order shown, so opening and closing the dialog changes nothing. GUI thread only.

#include <QDialog>
#include <QStringList>

#include <functional>

class QListWidget;

namespace ostrel {

class Playable;

class StepDependenciesDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int TEMPLATE_ID = 253;
    // Asks for files to add (empty: nothing chosen); tests replace the file dialog with it.
    using FileChooser = std::function<QStringList(QWidget* parent)>;

    // `step` must outlive the dialog.
    explicit StepDependenciesDlg(Playable& step, QWidget* parent = nullptr);
    ~StepDependenciesDlg() override;

    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    [[nodiscard]] QListWidget& getList() const { return *m_list; }

    // Adds the chosen files as the top rows.
    void addFiles();
    // Removes the selected rows.
    void removeSelected();

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void insertTop(const QString& path);

    Playable& m_step;
    QListWidget* m_list;
    FileChooser m_chooser;
};

} // namespace ostrel
