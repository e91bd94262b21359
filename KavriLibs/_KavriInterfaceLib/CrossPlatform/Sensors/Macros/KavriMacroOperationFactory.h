#pragma once
#include <QString>
#include <memory>

class KavriMacroOperation;

// The operation of an equation's operator ("+", "-", "*", "/", "^", "%") or function name (any case).
class KavriMacroOperationFactory
{
public:
    // Null for a text that names no operation.
    static std::unique_ptr<KavriMacroOperation> Create(const QString& text);
};
