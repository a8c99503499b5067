// The view's answers to its page's message boxes while a script records or plays them.
#include "ui/browser/CBrowserView.h"

#include "ui/browser/CMessageBoxDlg.h"
#include "core/browser/MessageBoxItem.h"
#include "core/engine/PlayDocument.h"
#include "core/engine/ScriptEngine.h"
#include "core/model/ScriptDocument.h"
#include "base/Logging.h"

namespace ostrel {

namespace {

// How long an unexpected box of a silent run shows before it is answered OK.
constexpr long UNEXPECTED_SECONDS = 2;

// The page's origin names the box, as the browser's own box would.
std::wstring captionOf(const PageDialog& dialog) { return dialog.origin; }

// Holds play while the box shows, so that nothing plays on behind it.
class SuspendedPlay {
public:
    explicit SuspendedPlay(ScriptEngine* engine)
        : m_engine(engine)
    {
        if (m_engine)
            m_engine->pushMode(ScriptEngine::PLAY_SUSPENDED);
    }
    SuspendedPlay(const SuspendedPlay&) = delete;
    SuspendedPlay& operator=(const SuspendedPlay&) = delete;
    ~SuspendedPlay()
    {
        if (m_engine)
            m_engine->popMode();
    }

private:
    ScriptEngine* m_engine;
};

} // namespace

std::optional<PageDialogAnswer> CBrowserView::answerFromScript(const PageDialog& dialog)
{
    const PageMessageBox box { dialog.text,
        dialog.kind == PageDialogKind::Alert ? PageMessageBox::ALERT_TYPE : PageMessageBox::CONFIRM_TYPE };
    messageBoxSignal(box);
    if (!MessageBoxAnswers::isPlaying(m_document))
        return std::nullopt;
    ScriptEngine* engine = m_document->getScriptEngine();
    const std::optional<MessageBoxAnswers::Answer> answer = m_answers.find(m_document, box);
    if (!answer && !engine->getSilent())
        return std::nullopt; // the tester answers it
    if (!answer)
        MessageBoxAnswers::warnUnexpected(m_document, box);
    const int result = answer ? static_cast<int>(answer->response) : CMessageBoxDlg::RESULT_OK;
    int given = result;
    {
        const SuspendedPlay suspended(engine);
        CMessageBoxDlg shown(
            dialog.text, captionOf(dialog), box.type, result, answer ? answer->waitSeconds : UNEXPECTED_SECONDS, this);
        given = shown.exec();
    }
    if (answer)
        m_answers.settle(m_document, *answer);
    const bool accepted = given == CMessageBoxDlg::RESULT_OK;
    MessageBoxAnswers::keep(m_document, m_tracker.context().get(), box,
        accepted ? MessageBoxItem::RESPONSE_OK : MessageBoxItem::RESPONSE_CANCEL);
    return PageDialogAnswer { accepted, accepted ? dialog.defaultValue : std::wstring {} };
}

} // namespace ostrel
