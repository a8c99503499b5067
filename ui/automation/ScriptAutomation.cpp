/*
 * Builds, from Qt's meta-object data, what a JavaScript engine needs to offer the automation
 * object and the script's items: native functions and a setup script that wraps them. Items cross
 * as numeric ids; the setup makes a script object of an id, and each item call makes a short-lived
 * ItemAutomation for it. The same filter on types picks the members the setup lists and those the
 * helper functions accept. Arguments are converted before a call and the answer after it. The
 * setup replaces functions already present on "ostrel", so the methods must be registered before
 * it runs.
 */
#include "ui/automation/ScriptAutomation.h"

#include "ui/automation/ItemAutomation.h"
#include "ui/automation/OstrelAutomation.h"
#include "app/shell/OstrelDoc.h"
#include "base/GenericException.h"
#include "core/model/ScriptDocument.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace ostrel {

namespace {

using scripthost::HostValue;

// The script's setup: items as objects and the properties of "ostrel". An item crosses to the
// program as its id (a number) and back. Each @NAME@ is put in: the helper's name, and the
// members of items and of "ostrel" as arrays of [name, answers an item, writable].
constexpr std::wstring_view SETUP = LR"((function (global, ostrel, helper) {
  'use strict';
  var ITEM = {};
  function itemOf(id) {
    if (typeof id !== 'number') return null;
    var item = Object.create(ITEM);
    Object.defineProperty(item, '__itemId', { value: id });
    return item;
  }
  function plain(value) {
    return value !== null && typeof value === 'object' && typeof value.__itemId === 'number' ? value.__itemId : value;
  }
  function plainArguments(args) { return Array.prototype.map.call(args, plain); }
  @ITEM_METHODS@.forEach(function (m) {
    ITEM[m[0]] = function () {
      var answer = helper.itemCall.apply(null, [this.__itemId, m[0]].concat(plainArguments(arguments)));
      return m[1] ? itemOf(answer) : answer;
    };
  });
  @ITEM_PROPERTIES@.forEach(function (p) {
    Object.defineProperty(ITEM, p[0], { enumerable: true,
      get: function () { var value = helper.itemGet(this.__itemId, p[0]); return p[1] ? itemOf(value) : value; },
      set: p[2] ? function (value) { helper.itemSet(this.__itemId, p[0], plain(value)); } : undefined });
  });
  @OSTREL_PROPERTIES@.forEach(function (p) {
    Object.defineProperty(ostrel, p[0], { enumerable: true,
      get: function () { var value = helper.ostrelGet(p[0]); return p[1] ? itemOf(value) : value; },
      set: p[2] ? function (value) { helper.ostrelSet(p[0], plain(value)); } : undefined });
  });
  @OSTREL_ITEM_METHODS@.forEach(function (m) {
    var call = ostrel[m[0]];
    var method = function () {
      var answer = call.apply(null, plainArguments(arguments));
      return m[1] ? itemOf(answer) : answer;
    };
    ostrel[m[0]] = method;
    if (global[m[0]] === call) global[m[0]] = method;
  });
})(this, ostrel, @HELPER@);
)";

// Not offered to scripts: the root's references are no item.
const std::set<QByteArray> LEFT_OUT_ITEM_MEMBERS { "References" };

// The automation object's property that a hosted script reads as null: the plug-in helper's calls
// are a plug-in's own (its folder, its views). Setting it marks the script changed.
constexpr const char* PLUGIN_PROPERTY = "plugin";

// These are the types that argumentOf and answerOf convert, so the three change together. Void
// passes only with `answer` set: a method may return nothing, but a parameter or property needs a
// value.
bool isScriptType(int type, bool answer)
{
    switch (type) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QObjectStar:
        return true;
    case QMetaType::Void:
        return answer;
    default:
        return false;
    }
}

// Takes public invokable methods; signals and slots have another method type and are refused. A
// single parameter of an unsupported type keeps the whole method from scripts.
bool isScriptMethod(const QMetaMethod& method)
{
    if (method.methodType() != QMetaMethod::Method || method.access() != QMetaMethod::Public
        || !isScriptType(method.returnType(), true))
        return false;
    for (int parameter = 0; parameter < method.parameterCount(); ++parameter)
        if (!isScriptType(method.parameterType(parameter), false))
            return false;
    return true;
}

// Such methods need the setup's wrapper, since the script holds items as objects while the native
// function works with ids. getResponse qualifies by its return type, AutoCompleteSaveForm by its
// parameter.
bool takesOrAnswersItems(const QMetaMethod& method)
{
    if (method.returnType() == QMetaType::QObjectStar)
        return true;
    for (int parameter = 0; parameter < method.parameterCount(); ++parameter)
        if (method.parameterType(parameter) == QMetaType::QObjectStar)
            return true;
    return false;
}

// The script's value as the parameter's type: a missing one as that type's default, numbers
// and booleans as JavaScript converts them, an item (its id) as its object (kept in `made` for
// the call), anything else as no object.
QVariant argumentOf(
    const HostValue& value, int type, ScriptDocument& document, std::vector<std::unique_ptr<QObject>>& made)
{
    const double number = std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            // Text is read with outer blanks ignored, so " 12 " gives 12; text that is no number
            // gives 0.
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0.0;
            else if constexpr (std::is_same_v<T, std::wstring>)
                return QString::fromStdWString(v).trimmed().toDouble();
            else
                return static_cast<double>(v);
        },
        value);
    // NaN and the infinities become 0 here because casting them to an integer is undefined. The
    // fraction is cut toward zero: -2.7 gives -2.
    const double whole = std::isfinite(number) ? std::trunc(number) : 0.0;
    switch (type) {
    case QMetaType::QString:
        // A missing argument becomes a null QString, which the called method can tell from an
        // empty text.
        return std::holds_alternative<std::monostate>(value)
            ? QString()
            : QString::fromStdWString(scripthost::JsEngine::toText(value));
    case QMetaType::Int:
        // The remainder wraps at 2 to the power of 32: 4294967299 gives 3.
        return static_cast<int>(std::fmod(whole, 4294967296.0));
    case QMetaType::UInt:
        // The step through long long gives negative numbers a defined result: -1 becomes
        // 4294967295, while a negative double cast straight to uint is undefined.
        return static_cast<uint>(static_cast<long long>(std::fmod(whole, 4294967296.0)));
    case QMetaType::Bool:
        // As in JavaScript only emptiness counts for a text: "false" and "0" are both true.
        if (const auto* text = std::get_if<std::wstring>(&value))
            return !text->empty();
        return number != 0.0 && !std::isnan(number);
    case QMetaType::QObjectStar: {
        QObject* object = nullptr;
        // Only a number that is the id of an existing item gets an object. `made` owns it, so the
        // pointer is good for as long as the caller keeps that vector.
        if (std::holds_alternative<double>(value) && document.getScript()->find(static_cast<long>(whole))) {
            made.push_back(std::make_unique<ItemAutomation>(document, static_cast<long>(whole)));
            object = made.back().get();
        }
        return QVariant::fromValue(object);
    }
    default:
        return number;
    }
}

// An answer for the script: an item as its id (its object, which nothing else owns, goes), any
// other object as none.
HostValue answerOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toStdWString();
    case QMetaType::Bool:
        return value.toBool();
    // Numbers leave as double, the form in which argumentOf and the helper's itemOf look for an id
    // when the script hands it back.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QObjectStar: {
        QObject* object = value.value<QObject*>();
        HostValue answer;
        if (const auto* item = qobject_cast<ItemAutomation*>(object))
            answer = static_cast<double>(item->id());
        // Runs after the id has been read from the object. An object with a parent belongs to that
        // parent and stays.
        if (object && !object->parent())
            delete object;
        return answer;
    }
    default:
        return {};
    }
}

// Past the end it gives the empty value, so a script may pass fewer arguments than the method has
// parameters.
HostValue argumentAt(const std::vector<HostValue>& arguments, std::size_t index)
{
    return index < arguments.size() ? arguments[index] : HostValue();
}

std::wstring textAt(const std::vector<HostValue>& arguments, std::size_t index)
{
    return scripthost::JsEngine::toText(argumentAt(arguments, index));
}

// `first` is the index of the method's own first argument: 0 for a call on "ostrel", 2 for an
// item's call, where the id and the method's name come before it.
HostValue invoke(QObject& target, const QMetaMethod& method, const std::vector<HostValue>& arguments, std::size_t first,
    ScriptDocument& document)
{
    // Holds the item objects made for arguments until the call is over; the variants carry bare
    // pointers to them.
    std::vector<std::unique_ptr<QObject>> made;
    std::vector<QVariant> values;
    values.reserve(static_cast<std::size_t>(method.parameterCount()));
    for (int parameter = 0; parameter < method.parameterCount(); ++parameter)
        values.push_back(argumentOf(argumentAt(arguments, first + static_cast<std::size_t>(parameter)),
            method.parameterType(parameter), document, made));
    QVariant answer;
    // The metacall writes its answer into storage that must already have the right type, so a
    // default value of the return type is made. For void the variant stays invalid, and answerOf
    // makes the empty value of it.
    if (method.returnType() != QMetaType::Void)
        answer = QVariant(QMetaType(method.returnType()));
    // Slot 0 takes the answer and the parameters follow in order. The pointers are taken only once
    // `values` is complete, as growing the vector could move the variants.
    std::vector<void*> argv { answer.isValid() ? answer.data() : nullptr };
    for (QVariant& value : values)
        argv.push_back(value.data());
    QMetaObject::metacall(&target, QMetaObject::InvokeMetaMethod, method.methodIndex(), argv.data());
    return answerOf(answer);
}

// The class's own property of that name that scripts may use; none for any other name.
std::optional<QMetaProperty> scriptProperty(const QMetaObject& type, const std::wstring& name)
{
    const QByteArray wanted = QString::fromStdWString(name).toLatin1();
    const int index = type.indexOfProperty(wanted.constData());
    // An unknown name gives -1 and an inherited property such as objectName lies below the offset,
    // so one comparison refuses both.
    if (index < type.propertyOffset() || LEFT_OUT_ITEM_MEMBERS.contains(wanted))
        return std::nullopt;
    const QMetaProperty property = type.property(index);
    if (!isScriptType(property.metaType().id(), false))
        return std::nullopt;
    return property;
}

HostValue readProperty(QObject& target, const std::wstring& name)
{
    const std::optional<QMetaProperty> property = scriptProperty(*target.metaObject(), name);
    if (!property)
        throw GenericException(L"The object has no property %s", name);
    return answerOf(property->read(&target));
}

void writeProperty(QObject& target, const std::wstring& name, const HostValue& value, ScriptDocument& document)
{
    const std::optional<QMetaProperty> property = scriptProperty(*target.metaObject(), name);
    if (!property || !property->isWritable())
        throw GenericException(L"The property %s cannot be set", name);
    // Keeps an item object made for the value alive until the write has returned.
    std::vector<std::unique_ptr<QObject>> made;
    static_cast<void>(property->write(&target, argumentOf(value, property->metaType().id(), document, made)));
}

// [name, answers an item, writable] for each, as a script's array.
std::wstring shapes(const std::vector<std::tuple<QByteArray, bool, bool>>& members)
{
    std::wstring text = L"[";
    for (const auto& [name, answersItem, writable] : members) {
        // More than the opening bracket means that an entry is already there.
        if (text.size() > 1)
            text += L", ";
        // Member names are C++ identifiers, so they need no escaping between the quotes. The
        // property "script" of the automation object comes out as ['script', true, true].
        text += L"['" + QString::fromLatin1(name).toStdWString() + L"', " + (answersItem ? L"true" : L"false") + L", "
            + (writable ? L"true" : L"false") + L"]";
    }
    return text + L"]";
}

std::vector<std::tuple<QByteArray, bool, bool>> propertiesOf(const QMetaObject& type)
{
    std::vector<std::tuple<QByteArray, bool, bool>> members;
    for (int index = type.propertyOffset(); index < type.propertyCount(); ++index) {
        const QMetaProperty property = type.property(index);
        // Asks the check that reading and writing also use, so the setup defines no accessor for a
        // property the helper would refuse.
        if (scriptProperty(type, QString::fromLatin1(property.name()).toStdWString()))
            members.emplace_back(
                property.name(), property.metaType().id() == QMetaType::QObjectStar, property.isWritable());
    }
    return members;
}

// Replaces the first occurrence. The name must be in the text, else replace throws
// std::out_of_range. The leading @ keeps @ITEM_METHODS@ from matching inside
// @OSTREL_ITEM_METHODS@.
void putIn(std::wstring& text, std::wstring_view name, const std::wstring& value)
{
    const std::size_t at = text.find(name);
    text.replace(at, name.size(), value);
}

} // namespace

// Fills the native methods, the helper functions and the setup text. The functions keep no plain
// reference to `object`, so they may outlive it: a call made after that throws.
HostedAutomation scriptAutomationOf(OstrelAutomation& object)
{
    HostedAutomation automation;
    // Turns null by itself when the object is destroyed; the functions below reach the object
    // through `alive`, which tests it.
    const QPointer<OstrelAutomation> target(&object);
    const auto alive = [target]() -> OstrelAutomation& {
        if (!target)
            throw GenericException(L"The program's automation object has gone");
        return *target;
    };
    std::vector<std::tuple<QByteArray, bool, bool>> ostrelItemMethods;
    const QMetaObject& type = *object.metaObject();
    // Starting at the offset leaves out what QObject brings along, such as deleteLater.
    for (int index = type.methodOffset(); index < type.methodCount(); ++index) {
        const QMetaMethod method = type.method(index);
        if (!isScriptMethod(method))
            continue;
        // getResponse is listed as answering an item, AutoCompleteSaveForm as only taking one. The
        // last flag has no meaning for a method, and the setup does not read it.
        if (takesOrAnswersItems(method))
            ostrelItemMethods.emplace_back(method.name(), method.returnType() == QMetaType::QObjectStar, false);
        automation.methods[QString::fromLatin1(method.name()).toStdWString()]
            = [alive, method](const std::vector<HostValue>& arguments) -> HostValue {
            // The object and its document are asked for at each call, because the window's
            // document can change between calls.
            OstrelAutomation& called = alive();
            return invoke(called, method, arguments, 0, called.scriptDocument());
        };
    }

    automation.helper[L"ostrelGet"] = [alive](const std::vector<HostValue>& arguments) -> HostValue {
        OstrelAutomation& called = alive();
        // Tested before the lookup, which would throw for a name that is not among the class's own
        // properties.
        if (textAt(arguments, 0) == QString::fromLatin1(PLUGIN_PROPERTY).toStdWString())
            return {};
        return readProperty(called, textAt(arguments, 0));
    };
    automation.helper[L"ostrelSet"] = [alive](const std::vector<HostValue>& arguments) -> HostValue {
        OstrelAutomation& called = alive();
        if (textAt(arguments, 0) == QString::fromLatin1(PLUGIN_PROPERTY).toStdWString()) {
            // The value itself is dropped; a document that is no COstrelDoc is left unmarked.
            if (auto* document = dynamic_cast<COstrelDoc*>(&called.scriptDocument()))
                document->setModifiedFlag(true);
        } else
            writeProperty(called, textAt(arguments, 0), argumentAt(arguments, 1), called.scriptDocument());
        return {};
    };
    // An item's calls: its id first, then the member's name and the member's arguments.
    const auto itemOf = [alive](const std::vector<HostValue>& arguments) {
        // Only a number is accepted as the id. Whether the document has such an item is not
        // checked here.
        const auto* id = arguments.empty() ? nullptr : std::get_if<double>(&arguments[0]);
        if (!id)
            throw GenericException(L"No item was named");
        ScriptDocument& document = alive().scriptDocument();
        return std::make_unique<ItemAutomation>(document, static_cast<long>(*id));
    };
    automation.helper[L"itemGet"] = [itemOf](const std::vector<HostValue>& arguments) -> HostValue {
        // The temporary item lives to the end of the full expression, and by then answerOf has
        // taken the value out.
        return readProperty(*itemOf(arguments), textAt(arguments, 1));
    };
    automation.helper[L"itemSet"] = [alive, itemOf](const std::vector<HostValue>& arguments) -> HostValue {
        writeProperty(*itemOf(arguments), textAt(arguments, 1), argumentAt(arguments, 2), alive().scriptDocument());
        return {};
    };
    std::vector<std::tuple<QByteArray, bool, bool>> itemMethods;
    // The static meta-object serves here, as no item exists yet while the lists are built.
    const QMetaObject& itemType = ItemAutomation::staticMetaObject;
    for (int index = itemType.methodOffset(); index < itemType.methodCount(); ++index) {
        const QMetaMethod method = itemType.method(index);
        if (isScriptMethod(method) && !LEFT_OUT_ITEM_MEMBERS.contains(method.name()))
            itemMethods.emplace_back(method.name(), method.returnType() == QMetaType::QObjectStar, false);
    }
    automation.helper[L"itemCall"] = [alive, itemOf](const std::vector<HostValue>& arguments) -> HostValue {
        const std::unique_ptr<ItemAutomation> item = itemOf(arguments);
        const QByteArray name = QString::fromStdWString(textAt(arguments, 1)).toLatin1();
        const QMetaObject& meta = *item->metaObject();
        // Looks up by name alone, so the first match is called whatever the number of arguments.
        // For an item with id 12, the arguments are 12, the name, then the script's own from index
        // 2.
        for (int index = meta.methodOffset(); index < meta.methodCount(); ++index)
            if (const QMetaMethod method = meta.method(index); isScriptMethod(method) && method.name() == name)
                return invoke(*item, method, arguments, 2, alive().scriptDocument());
        throw GenericException(L"An item has no method %s", textAt(arguments, 1));
    };

    std::vector<std::tuple<QByteArray, bool, bool>> ostrelProperties = propertiesOf(type);
    // Marked as answering an item so that the setup's itemOf makes null of the helper's empty
    // answer, and as writable so that an assignment reaches ostrelSet.
    ostrelProperties.emplace_back(PLUGIN_PROPERTY, true, true);
    std::wstring setup(SETUP);
    putIn(setup, L"@ITEM_METHODS@", shapes(itemMethods));
    putIn(setup, L"@ITEM_PROPERTIES@", shapes(propertiesOf(itemType)));
    putIn(setup, L"@OSTREL_PROPERTIES@", shapes(ostrelProperties));
    // The setup wraps these on "ostrel" and also replaces a global of the same name, if that is
    // the same function.
    putIn(setup, L"@OSTREL_ITEM_METHODS@", shapes(ostrelItemMethods));
    // Goes in without quotes: the setup uses it as an expression that yields the object holding
    // the helper functions.
    putIn(setup, L"@HELPER@", std::wstring(HostedAutomation::AUTOMATION_HELPER));
    automation.setup = std::move(setup);
    return automation;
}

} // namespace ostrel
