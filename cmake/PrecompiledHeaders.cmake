# Headers that nearly every unit of a target parses, precompiled once per target: the standard
# library's containers and utilities, Boost.Signals2 (the model's and engine's notifications, with
# Boost's function, bind and mpl behind it) and log4cpp's category. In the sanitizer tree (clang)
# they made up most of the front end: an app unit compiled in about 30% less time with them, a
# dialog of ui/ in about half. Boost.Signals2 comes before any Qt header: Qt's "signals" macro must
# not see it. Builds with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON compile every unit from its own
# includes, which also shows an include a unit forgot.
set(OSTREL_PCH_COMMON
  <algorithm> <any> <atomic> <chrono> <condition_variable> <deque> <filesystem> <fstream> <functional>
  <future> <iterator> <list> <map> <memory> <mutex> <numeric> <optional> <ranges> <set> <span> <sstream>
  <stdexcept> <string> <string_view> <thread> <tuple> <utility> <variant> <vector>
  <boost/signals2.hpp> <log4cpp/Category.hh>)
# The Qt Widgets headers most of ui/'s dialogs and windows include.
set(OSTREL_PCH_WIDGETS
  <QWidget> <QDialog> <QString> <QTimer> <QPointer> <QVBoxLayout> <QHBoxLayout> <QFormLayout> <QLabel>
  <QLineEdit> <QPushButton> <QCheckBox> <QComboBox> <QGroupBox> <QRadioButton> <QDialogButtonBox> <QPainter>)
