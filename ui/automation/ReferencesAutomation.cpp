/*
 * Adds references to a script's root and passes on the providers that supply them, keeping a null
 * text, which stands for one not given, apart from an empty one.
 */
#include "ui/automation/ReferencesAutomation.h"

#include "app/toolbox/ReferenceProviders.h"
#include "core/model/ReferenceItem.h"
#include "core/model/ScriptDocument.h"
#include "core/model/ScriptItem.h"

namespace ostrel {

namespace {

constexpr long REFERENCE_ADDED_HINT = 31;

} // namespace

ReferencesAutomation::ReferencesAutomation(ScriptDocument& document)
    : m_document(document)
{
}

int ReferencesAutomation::add(const QString& referenceId, const QString& type, const QString& title)
{
    ScriptItem& root = *m_document.getScript();
    ReferenceItem* reference = nullptr;
    // Without a reference id nothing is searched, so each such call adds an item; with one, the
    // first direct child of the root that carries it is reused.
    if (!referenceId.isNull()) {
        for (const auto& child : root.getSubItems()) {
            auto* candidate = dynamic_cast<ReferenceItem*>(child.get());
            if (candidate && candidate->getProperty(L"referenceId") == referenceId.toStdWString()) {
                reference = candidate;
                break;
            }
        }
    }
    ReferenceItem* made = nullptr;
    if (!reference) {
        made = static_cast<ReferenceItem*>(root.addItem(std::make_unique<ReferenceItem>(&m_document)));
        reference = made;
    }
    if (!referenceId.isNull())
        reference->setReferenceId(referenceId.toStdWString());
    // A null text leaves the type or title of a reused reference as it was; an empty one
    // overwrites it.
    if (!type.isNull())
        reference->setType(type.toStdWString());
    if (!title.isNull())
        reference->setTitle(title.toStdWString());
    // The item passed is null when an existing reference was updated.
    m_document.updateViews(REFERENCE_ADDED_HINT, made);
    return static_cast<int>(reference->getId());
}

int ReferencesAutomation::addProvider(const QString& name, const QString& provider)
{
    // Locals, so that the pointers stay valid through the call.
    const std::wstring nameText = name.toStdWString();
    const std::wstring providerText = provider.toStdWString();
    return static_cast<int>(
        ReferenceProviders::add(name.isNull() ? nullptr : &nameText, provider.isNull() ? nullptr : &providerText));
}

} // namespace ostrel
