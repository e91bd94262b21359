#pragma once
#include "EquationParserNode.h"
#include <QString>
#include <vector>

// Shapes a catalogue equation ("name = expression" or an expression) into a tree of nodes. Operators of
// equal precedence group from the right ('10-4-3' is 9): shipped equations are written for that.
class EquationParser
{
public:
    EquationParser() = default;
    ~EquationParser();
    EquationParser(const EquationParser&) = delete;
    EquationParser& operator=(const EquationParser&) = delete;

    bool Parse(const QString& equation);
    bool AddToken(const QString& token);
    bool BuildTree();
    bool BuildTree(EquationParserNode** target);
    EquationParserNode* InfixToTree(const std::vector<EquationParserNode*>& sequence);

    const QString& GetResultName() const { return mResultName; }
    const std::vector<EquationParserNode*>& GetTokens() const { return mTokens; }
    // Valid while the parser lives.
    EquationParserNode* GetRoot() const { return mRoot; }

private:
    QString mResultName;
    std::vector<EquationParserNode*> mTokens;
    int mPosition = 0;
    int mDepth = 0;
    EquationParserNode* mRoot = nullptr;
};
