#include "platform/screen/ScreenModule.h"

#include "base/Logging.h"
#include "platform/screen/module/DesktopPixels.h"

#include <QBuffer>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLibraryInfo>
#include <QPainter>

#include <string>
#include <vector>

namespace ostrel::screen {

namespace {

class QtImage final : public Image {
public:
    explicit QtImage(QImage image)
        : m_image(std::move(image))
    {
    }

    // Null images are not handed out: the picture holding none is the null picture.
    [[nodiscard]] static std::unique_ptr<Image> of(QImage image)
    {
        if (image.isNull())
            return nullptr;
        return std::make_unique<QtImage>(std::move(image));
    }

    [[nodiscard]] std::unique_ptr<Image> copy() const override { return std::make_unique<QtImage>(m_image); }
    [[nodiscard]] int width() const override { return m_image.width(); }
    [[nodiscard]] int height() const override { return m_image.height(); }

    [[nodiscard]] std::optional<Rgb> pixel(int x, int y) const override
    {
        // QImage answers 0 with a warning off the picture: that would match an expected black.
        if (!m_image.valid(x, y))
            return std::nullopt;
        const QRgb value = m_image.pixel(x, y);
        return Rgb { qRed(value), qGreen(value), qBlue(value) };
    }

    [[nodiscard]] std::unique_ptr<Image> cropped(int x, int y, int width, int height) const override
    {
        return of(m_image.copy(QRect(x, y, width, height).intersected(m_image.rect())));
    }

    [[nodiscard]] std::unique_ptr<Image> scaled(int width, int height) const override
    {
        return of(m_image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    bool drawText(const std::wstring& text, int x, int y, int pixelHeight) override
    {
        // Fonts come from the GUI application's font database; QFont without one aborts.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        if (m_image.format() != QImage::Format_RGB32 && m_image.format() != QImage::Format_ARGB32)
            m_image = m_image.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&m_image);
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPixelSize(pixelHeight);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(x, y + pixelHeight), QString::fromStdWString(text));
        return true;
    }

    [[nodiscard]] std::vector<std::uint8_t> encode(ImageFormat format) const override
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!m_image.save(&buffer, format == ImageFormat::Jpeg ? "JPG" : "PNG"))
            return {};
        return { bytes.begin(), bytes.end() };
    }

    [[nodiscard]] bool save(const std::filesystem::path& file) const override
    {
        return m_image.save(QString::fromStdString(file.string()));
    }

private:
    QImage m_image;
};

std::unique_ptr<Image> fromArgb(int width, int height, const std::vector<std::uint32_t>& argb)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::copy_n(argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width,
            reinterpret_cast<QRgb*>(image.scanLine(y)));
    return QtImage::of(std::move(image));
}

std::unique_ptr<Image> decode(const std::vector<std::uint8_t>& bytes)
{
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    return QtImage::of(std::move(image));
}

std::unique_ptr<Image> blank(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return QtImage::of(std::move(image));
}

class OffscreenApplication final : public GuiApplication {
public:
    OffscreenApplication()
    {
        for (std::string& argument : m_arguments)
            m_argv.push_back(argument.data());
        m_argv.push_back(nullptr);
        m_argc = static_cast<int>(m_arguments.size());
        m_application = std::make_unique<QGuiApplication>(m_argc, m_argv.data());
    }
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;
    ~OffscreenApplication() override
    {
        m_application.reset();
        // The log may be gone before Qt's last remarks at the program's end.
        qInstallMessageHandler(nullptr);
    }

private:
    // Qt keeps the references: the arguments live as long as the application object. They are
    // the program's name and the platform only, so that no option of the program is taken for
    // one of Qt's.
    std::vector<std::string> m_arguments { "ostrun", "-platform", "offscreen" };
    std::vector<char*> m_argv;
    int m_argc = 0;
    std::unique_ptr<QGuiApplication> m_application;
};

bool offscreenStartable()
{
    if (QCoreApplication::instance())
        return false;
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    return !platforms.entryList({ QStringLiteral("*qoffscreen*") }, QDir::Files).isEmpty();
}

std::unique_ptr<GuiApplication> startOffscreen() { return std::make_unique<OffscreenApplication>(); }

constexpr ScreenFunctions FUNCTIONS { &fromArgb, &decode, &blank, &offscreenStartable, &startOffscreen,
    &grabDesktopPixels };

log4cpp::Category& windowlessFontsLog = logCategory("WindowlessFonts");

// The console's output is the program's own: Qt's remarks go to the log.
void toLog(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    const std::wstring text = message.toStdWString();
    switch (type) {
    case QtDebugMsg:
        logDebug(windowlessFontsLog, L"%s", text);
        break;
    case QtInfoMsg:
        logInfo(windowlessFontsLog, L"%s", text);
        break;
    default:
        logWarn(windowlessFontsLog, L"%s", text);
        break;
    }
}

} // namespace

} // namespace ostrel::screen

// The module's one entry (ScreenModule.h).
extern "C" [[gnu::visibility("default")]] const void* ostrelScreenFunctions() { return &ostrel::screen::FUNCTIONS; }

// Qt's messages to the program's log (base/LoadableModule.h).
extern "C" [[gnu::visibility("default")]] void ostrelQtMessagesToLog();
extern "C" [[gnu::visibility("default")]] void ostrelQtMessagesToLog()
{
    qInstallMessageHandler(ostrel::screen::toLog);
}
