// Every item a tester can name (the documentation sheet's "itemName" and "documentation") keeps
// its name and documentation through Save and reopening, in both file forms. The classes come
// from the class registry (those with a tree handler), not from a list kept by hand, so a new
// item class that drops its texts fails here at once.
#include "app/shell/DocumentFile.h"
#include "app/shell/OstrelDoc.h"

#include "app/tree/HandlerRegistry.h"
#include "core/archive/Persistent.h"
#include "core/engine/Playable.h"
#include "core/engine/SuiteItem.h"
#include "core/model/ScriptItem.h"
#include "base/Text.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

using namespace ostrel;

namespace {

// The texts each item is given: its class name in both, so that no two items share them.
std::wstring nameFor(const std::string& className) { return L"Named " + fromUtf8(className); }
std::wstring documentationFor(const std::string& className)
{
    return L"What the " + fromUtf8(className) + L" is for:\r\nsecond line & <markup>";
}

// Whether the program shows items of the class in its tree and lets the tester name them.
bool isNameable(const RuntimeClass& runtimeClass, const ScriptItem& item)
{
    return dynamic_cast<const Playable*>(&item) && HandlerRegistry::find(runtimeClass) && runtimeClass.name != "Script"
        && runtimeClass.name != "TemplateBinding";
}

} // namespace

TEST(ItemNamesSave, EveryNameableItemKeepsItsNameAndDocumentationInBothFileForms)
{
    const test::TempDir folder;
    for (const char* extension : { ".ol", ".ox" }) {
        SCOPED_TRACE(extension);
        const std::filesystem::path file = folder.file(std::string("named") + extension);
        std::map<long, std::string> written; // id -> class
        {
            COstrelDoc document;
            document.file().onNewDocument();
            document.file().resetDocument();
            for (const RuntimeClass* runtimeClass : ClassRegistry::getAll()) {
                std::unique_ptr<Persistent> object = ClassRegistry::create(runtimeClass->name);
                auto* item = dynamic_cast<ScriptItem*>(object.get());
                if (!item || !isNameable(*runtimeClass, *item))
                    continue;
                static_cast<void>(object.release());
                std::unique_ptr<ScriptItem> owned(item);
                owned->setDocument(&document);
                auto& playable = dynamic_cast<Playable&>(*owned);
                // As the documentation sheet stores them: by property.
                ASSERT_TRUE(playable.setProperty(L"itemName", nameFor(runtimeClass->name))) << runtimeClass->name;
                ASSERT_TRUE(playable.setProperty(L"documentation", documentationFor(runtimeClass->name)))
                    << runtimeClass->name;
                ScriptItem* added = document.getRoot().addItem(std::move(owned));
                written[added->getId()] = runtimeClass->name;
            }
            // The script itself, as Script Properties names it.
            document.getRoot().setProperty(L"itemName", nameFor("Script"));
            document.getRoot().setProperty(L"documentation", documentationFor("Script"));
            ASSERT_TRUE(document.file().onSaveDocument(file.wstring()));
        }
        // The library's item classes and the programs' are all there.
        EXPECT_GE(written.size(), 20u);
        EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](const auto& entry) {
            return entry.second == "SuiteItem";
        })) << "suites are nameable";

        COstrelDoc reopened;
        ASSERT_TRUE(reopened.file().onOpenDocument(file.wstring()));
        EXPECT_EQ(toUtf8(reopened.getRoot().getProperty(L"itemName")), toUtf8(nameFor("Script")));
        EXPECT_EQ(toUtf8(reopened.getRoot().getProperty(L"documentation")), toUtf8(documentationFor("Script")));
        for (const auto& [id, className] : written) {
            SCOPED_TRACE(className);
            ScriptItem* item = reopened.getRoot().find(id);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->getRuntimeClass().name, className);
            EXPECT_EQ(toUtf8(item->getProperty(L"itemName")), toUtf8(nameFor(className)));
            EXPECT_EQ(toUtf8(item->getProperty(L"documentation")), toUtf8(documentationFor(className)));
        }
    }
}
