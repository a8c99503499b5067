#pragma once
// "Reference Details": the id, type (free text; "Defect" and "Requirement" offered) and title of
// a reference; OK writes them to it.

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace ostrel {

class ReferenceItem;

class ReferenceDetailsDlg : public QDialog {
    Q_OBJECT
public:
    ReferenceDetailsDlg(ReferenceItem& reference, QWidget* parent = nullptr);

    void accept() override;

private:
    ReferenceItem& m_reference;
    QLineEdit* m_id = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_title = nullptr;
};

} // namespace ostrel
