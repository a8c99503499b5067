/*
 * Appends what the provider hands over at each timer tick to a read-only text pane, following the
 * end only if the reader was there.
 */
#include "ui/shell/LogView.h"

#include "ui/shell/LogProviders.h"

#include <QScrollBar>

namespace ostrel {

LogView::LogView(std::unique_ptr<LogProvider> provider, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_provider(std::move(provider))
{
    setReadOnly(true);
    setMaximumBlockCount(MAX_LINES);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setObjectName(QStringLiteral("LogView"));
    connect(&m_timer, &QTimer::timeout, this, &LogView::poll);
    m_timer.start(POLL_MS);
}

LogView::~LogView() = default;

void LogView::poll()
{
    std::string text = m_provider->read();
    if (text.empty())
        return;
    // appendPlainText starts a new paragraph itself, so a final line feed would show as an empty
    // line.
    if (text.back() == '\n')
        text.pop_back();
    QScrollBar* bar = verticalScrollBar();
    // Taken before the append, which can raise the maximum.
    const bool atEnd = bar->value() == bar->maximum();
    appendPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    if (atEnd)
        bar->setValue(bar->maximum());
}

} // namespace ostrel
