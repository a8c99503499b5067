/*
 * Provides a small working document for item sheets and dialogs, with a script, some variables and
 * a handler factory tied to a sheet host. A test adds items, sets a runner on the host and asks
 * the item's handler to open the sheet; the runner then works the controls found by id and ends
 * the sheet. runSheet bundles these steps for property sheets.
 */
#pragma once
// What the item sheet tests share: a document whose items' sheets open on real pages through
// the Qt sheet host, and helpers that work the controls as a user would.

#include "app/tree/HandlerFactory.h"
#include "app/tree/HandlerFactoryOwner.h"
#include "app/tree/ItemHandler.h"
#include "app/tree/MemoryTreeCtrl.h"
#include "core/engine/Script.h"
#include "core/model/Variable.h"
#include "core/model/WrittenFormat.h"
#include "tests/support/TestDocument.h"
#include "tests/ui/toolkit/ToolkitTestSupport.h"
#include "ui/items/QtPropertySheetHost.h"
#include "ui/toolkit/CDlgItemResizer.h"
#include "ui/toolkit/CResizablePropertySheet.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace ostrel::test {

class SheetDocument : public TestDocument, public HandlerFactoryOwner {
public:
    // The host's callback only counts changes, so a test can tell a stored edit from a cancelled
    // one.
    SheetDocument()
        : sheets(nullptr, [this] { ++modifiedCount; })
    {
        provide<HandlerFactoryOwner>(*this);
        application();
        setVersion(WrittenFormat::CURRENT_DOCUMENT_VERSION);
        script = static_cast<Script*>(&setRoot(std::make_unique<Script>(this)));
        // The handlers open their sheets through this host, which is why it is connected before
        // the factory is built.
        host.sheetHost = &sheets;
        factory = std::make_unique<HandlerFactory>(*this, &tree, host);
        for (const wchar_t* name : { L"user", L"password" })
            variables[name] = std::make_shared<Variable>(this, name, L"");
        auto builtIn = std::make_shared<Variable>(this, L"timestamp", L"");
        builtIn->setFromBuiltIn(true);
        variables[L"timestamp"] = builtIn;
    }
    // The factory was given this document, the tree and the host, so it goes first, while all of
    // them still exist.
    ~SheetDocument() override { factory.reset(); }
    HandlerFactory* getHandlerFactory() override { return factory.get(); }
    void setHandlerFactory(std::unique_ptr<HandlerFactory> replacement) override { factory = std::move(replacement); }

    template <typename T, typename... Args> T& add(Args&&... args)
    {
        // The script owns the new item; the caller gets a plain reference to it.
        return static_cast<T&>(*script->addItem(std::make_unique<T>(this, std::forward<Args>(args)...)));
    }

    QtPropertySheetHost sheets;
    MemoryTreeCtrl tree;
    DefaultHandlerHost host;
    std::unique_ptr<HandlerFactory> factory;
    Script* script = nullptr;
    int modifiedCount = 0;
};

// Matches both the type and the name made from the id, and throws when nothing fits, so a wrong id
// ends the test with its number.
template <typename T> T& control(QWidget& sheet, int id)
{
    T* found = sheet.findChild<T*>(idcName(id));
    if (!found)
        throw std::runtime_error("no control " + std::to_string(id));
    return *found;
}

inline void type(QWidget& sheet, int id, const QString& text)
{
    auto& edit = control<QLineEdit>(sheet, id);
    edit.setText(text);
    // setText does not emit textEdited, which Qt keeps for the user's own typing.
    emit edit.textEdited(text);
}
inline void click(QWidget& sheet, int id) { control<QAbstractButton>(sheet, id).click(); }
inline void choose(QWidget& sheet, int id, const QString& text)
{
    auto& combo = control<QComboBox>(sheet, id);
    combo.setCurrentIndex(combo.findText(text));
    // Setting the index in code does not emit activated, so it is sent by hand.
    emit combo.activated(combo.currentIndex());
}

using Edit = std::function<void(CResizablePropertySheet&)>;

inline void replaceText(QPlainTextEdit& editor, const QString& text)
{
    QTextCursor cursor = editor.textCursor();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}

enum class Ending { Ok, Cancel };

// Runs the item's sheet with `edit`, ending as told; answers showProperties' result.
inline bool runSheet(SheetDocument& document, ScriptItem& item, const Edit& edit, Ending ending)
{
    document.sheets.setRunner([&](CResizablePropertySheet& sheet) {
        sheet.show();
        edit(sheet);
        if (ending == Ending::Ok)
            sheet.accept();
        // Cancel ends here, and so does an accept that left the sheet open; the result is then a
        // rejection even for Ok.
        if (sheet.isVisible())
            sheet.reject();
        return sheet.result();
    });
    const auto handler = document.factory->createHandler(item);
    return handler->showProperties(nullptr, ItemHandler::WithUndo::Yes);
}

} // namespace ostrel::test
