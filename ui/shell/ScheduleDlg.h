#pragma once
// "Schedule Execution": shows the run the schedule will start (its name and command) and lets the
// user choose when, in hours and minutes from now. The command itself is not editable: it is an
// argument list, never text a shell would read. GUI thread only.

#include <QDialog>

#include <string>
#include <vector>

class QSpinBox;

namespace ostrel {

class ScheduleDlg : public QDialog {
    Q_OBJECT
public:
    // Proposes a run `minutes` from now.
    ScheduleDlg(const std::wstring& name, const std::vector<std::string>& arguments, long long minutes,
        QWidget* parent = nullptr);

    // The delay chosen, after OK.
    [[nodiscard]] long long getDelayMinutes() const;

private:
    QSpinBox* m_hours;
    QSpinBox* m_minutes;
};

} // namespace ostrel
