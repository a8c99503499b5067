#pragma once
// Calls an object's public invokable methods by name with plain values, as scripts outside the
// program call the automation object (a plug-in's page, a page of an allowed origin): each
// argument is converted to the parameter's type, and an object a method answers is handed on as
// the values of its plain properties. GUI thread only (the object's).

#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMetaObject;
class QObject;

namespace ostrel {

// The object a caller passes where a method takes one (it may keep what it makes in `made` for
// the call); null for none.
using ObjectArgument = std::function<QObject*(const QVariant& value, std::vector<std::unique_ptr<QObject>>& made)>;

// The answer of the target's public method of that name taking that many arguments (invalid for
// a method without one); none when the target has no such method or the call failed. Without
// `objectArgument` a method's object parameters get null.
[[nodiscard]] std::optional<QVariant> invokeByName(
    QObject& target, const QString& method, const QVariantList& arguments, const ObjectArgument& objectArgument = {});

// An answer for a caller outside the program: an object becomes the values of its plain
// properties (one that nothing owns, made for the answer, goes).
[[nodiscard]] QVariant plainAnswer(const QVariant& answer);

// The names of the public invokable methods the class itself declares, each once.
[[nodiscard]] QStringList invokableNames(const QMetaObject& meta);

} // namespace ostrel
