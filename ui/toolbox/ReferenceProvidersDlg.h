#pragma once
// "Reference Providers": picks one of the registered providers of references.

#include "app/toolbox/ReferenceProviders.h"

#include <QDialog>

#include <optional>

class QComboBox;

namespace ostrel {

class ReferenceProvidersDlg : public QDialog {
    Q_OBJECT
public:
    explicit ReferenceProvidersDlg(QWidget* parent = nullptr);

    void accept() override;
    // The provider chosen with OK; none when the list was empty.
    [[nodiscard]] const std::optional<ReferenceProvider>& chosenProvider() const { return m_chosen; }

private:
    QComboBox* m_providers = nullptr;
    std::optional<ReferenceProvider> m_chosen;
};

} // namespace ostrel
