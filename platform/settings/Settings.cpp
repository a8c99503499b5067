#include "platform/settings/Settings.h"

#include "base/GenericException.h"
#include "base/Logging.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace ostrel::settings {

log4cpp::Category& Settings::log = logCategory("Settings");

namespace {

QString toQt(std::wstring_view text) { return QString::fromStdWString(std::wstring(text)); }

// "Section/name": QSettings keeps groups as key prefixes.
QString key(std::wstring_view section, std::wstring_view name) { return toQt(section) + QLatin1Char('/') + toQt(name); }

std::vector<std::wstring> sorted(const QStringList& list)
{
    std::vector<std::wstring> result;
    result.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& item : list)
        result.push_back(item.toStdWString());
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

struct Settings::Impl {
    QSettings settings;

    Impl()
        : settings(QSettings::IniFormat, QSettings::UserScope, toQt(ORGANISATION), toQt(APPLICATION))
    {
    }
    explicit Impl(const std::filesystem::path& file)
        : settings(QString::fromStdString(file.string()), QSettings::IniFormat)
    {
    }
};

Settings::Settings()
    : m_impl(std::make_unique<Impl>())
{
}

Settings::Settings(const std::filesystem::path& iniFile)
    : m_impl(std::make_unique<Impl>(iniFile))
{
}

Settings::~Settings()
{
    m_impl->settings.sync();
    if (m_impl->settings.status() != QSettings::NoError)
        logWarn(log, L"The settings cannot be written to %s", getFilePath().string());
}

std::wstring Settings::getString(
    std::wstring_view section, std::wstring_view name, std::wstring_view defaultValue) const
{
    const QVariant value = m_impl->settings.value(key(section, name));
    return value.isValid() ? value.toString().toStdWString() : std::wstring(defaultValue);
}

void Settings::setString(std::wstring_view section, std::wstring_view name, std::wstring_view value)
{
    m_impl->settings.setValue(key(section, name), toQt(value));
}

int Settings::getInt(std::wstring_view section, std::wstring_view name, int defaultValue) const
{
    const QVariant value = m_impl->settings.value(key(section, name));
    bool ok = false;
    const int number = value.isValid() ? value.toString().trimmed().toInt(&ok) : 0;
    return ok ? number : defaultValue;
}

void Settings::setInt(std::wstring_view section, std::wstring_view name, int value)
{
    m_impl->settings.setValue(key(section, name), value);
}

bool Settings::contains(std::wstring_view section, std::wstring_view name) const
{
    return m_impl->settings.contains(key(section, name));
}

void Settings::remove(std::wstring_view section, std::wstring_view name)
{
    m_impl->settings.remove(key(section, name));
}

void Settings::removeSection(std::wstring_view section) { m_impl->settings.remove(toQt(section)); }

std::vector<std::wstring> Settings::getNames(std::wstring_view section) const
{
    QSettings& settings = m_impl->settings;
    settings.beginGroup(toQt(section));
    const QStringList names = settings.childKeys();
    settings.endGroup();
    return sorted(names);
}

std::vector<std::wstring> Settings::getSections() const { return sorted(m_impl->settings.childGroups()); }

void Settings::sync()
{
    m_impl->settings.sync();
    switch (m_impl->settings.status()) {
    case QSettings::NoError:
        return;
    case QSettings::AccessError:
        throw GenericException(L"The settings file %s cannot be written", getFilePath().string());
    case QSettings::FormatError:
        break;
    }
    throw GenericException(L"The settings file %s is not a readable settings file", getFilePath().string());
}

std::filesystem::path Settings::getFilePath() const { return m_impl->settings.fileName().toStdString(); }

std::filesystem::path Settings::defaultFilePath() { return Settings().getFilePath(); }

} // namespace ostrel::settings
