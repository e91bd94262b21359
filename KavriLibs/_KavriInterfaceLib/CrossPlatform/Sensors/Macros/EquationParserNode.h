#pragma once
#include <QString>
#include <vector>

// One token of a catalogue equation, and a node of the tree the parser links from the tokens.
struct EquationParserNode
{
    enum Kind
    {
        kPunctuation = 0,
        kNumber = 1,
        kOperator = 2,
        kFunction = 3,
        kVariable = 4
    };

    QString text;
    int kind = kPunctuation;
    int precedence = 0;
    // Operands (left, right) of an operator, arguments of a function; owned by the parser.
    std::vector<EquationParserNode*> children;
};
