/*
 * Interprets the text of a logic file and turns its scans, waits and state changes into JTAG
 * clocks. Each RunText builds a new Interpreter, which splits the text into statements, indexes
 * the actions, procedures and data blocks, fills in the data, resets the TAP and then runs the
 * procedures of the chosen action. Statements are evaluated straight from their tokens, and the
 * clocks leave through the player's virtual jam_jtag_io, jam_jtag_block_io and jam_delay. Nearly
 * every step answers false on an error; the first message is kept and the run ends with
 * kPlayerError. The player's limits bound memory, nesting, waiting and the number of statements.
 */
#include "JamPlayer.h"

#include <QFile>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The sixteen states of a TAP controller.
enum Tap : int
{
    Reset,
    Idle,
    DrSelect,
    DrCapture,
    DrShift,
    DrExit1,
    DrPause,
    DrExit2,
    DrUpdate,
    IrSelect,
    IrCapture,
    IrShift,
    IrExit1,
    IrPause,
    IrExit2,
    IrUpdate,
    TapStates
};

// The next state for TMS 0 and 1.
constexpr Tap kNext[TapStates][2] = {
    {Idle, Reset},       {Idle, DrSelect},    {DrCapture, IrSelect}, {DrShift, DrExit1},
    {DrShift, DrExit1},  {DrPause, DrUpdate}, {DrPause, DrExit2},    {DrShift, DrUpdate},
    {Idle, DrSelect},    {IrCapture, Reset},  {IrShift, IrExit1},    {IrShift, IrExit1},
    {IrPause, IrUpdate}, {IrPause, IrExit2},  {IrShift, IrUpdate},   {Idle, DrSelect}};

// In the order of the Tap values, because StateByName returns the index of the match as the state.
const char* const kStateNames[TapStates] = {
    "RESET",    "IDLE",     "DRSELECT",  "DRCAPTURE", "DRSHIFT", "DREXIT1", "DRPAUSE", "DREXIT2",
    "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT",   "IREXIT1", "IRPAUSE", "IREXIT2", "IRUPDATE"};

// Clocks that bring any TAP to RESET whatever state it was in.
constexpr int kResetClocks = 5;
// Parsing recurses on the native stack, so a long run of parentheses or unary operators has to be
// refused before the stack is used up.
constexpr int kExpressionDepth = 200;
// IF ... THEN IF ... THEN ...
constexpr int kIfDepth = 16;
// The largest decimal literal, 4294967295. Wrap later turns it into -1, so a file may write a full
// 32-bit pattern as an unsigned number.
constexpr int64_t kMaxLiteral = 0xFFFFFFFFLL;

// The states in which scans may stop and waits may be spent. The TAP stays in RESET while TMS is 1
// and in the other three while TMS is 0. The shift states also hold, but every clock there moves
// data, so they are not accepted.
bool IsStable(int state)
{
    return state == Reset || state == Idle || state == DrPause || state == IrPause;
}

// Names must be upper case, as Tokenize makes them. Answers -1 for an unknown name, which IsStable
// also refuses, so a caller can pass the result on unchecked.
int StateByName(const std::string& name)
{
    for (int s = 0; s < TapStates; ++s)
        if (name == kStateNames[s])
            return s;
    return -1;
}

// The shortest TMS sequence from one state to another.
std::vector<int> TapPath(int from, int to)
{
    // A breadth-first search. An entry of -1 marks a state not reached yet, and `bit` holds the
    // TMS value that led into a state. The start is its own predecessor so that it is not entered
    // again.
    std::vector<int> previous(TapStates, -1);
    std::vector<int> bit(TapStates, 0);
    std::deque<int> queue{from};
    previous[from] = from;
    while (!queue.empty() && previous[to] < 0)
    {
        const int at = queue.front();
        queue.pop_front();
        for (int tms = 0; tms < 2; ++tms)
        {
            const int next = kNext[at][tms];
            if (previous[next] >= 0)
                continue;
            previous[next] = at;
            bit[next] = tms;
            queue.push_back(next);
        }
    }
    std::vector<int> path;
    // Follows the predecessors back from the target, which gives the bits in reverse. IDLE to
    // DRSHIFT collects 0, 0, 1 and becomes 1, 0, 0. With `from` equal to `to` the path is empty.
    for (int at = to; at != from; at = previous[at])
        path.push_back(bit[at]);
    std::reverse(path.begin(), path.end());
    return path;
}

// Keeps the low 32 bits and reads them as a signed number, so 2147483648 becomes -2147483648. The
// language's integers are 32 bits wide, while the evaluator calculates in 64 bits and wraps after
// each operation.
int64_t Wrap(int64_t value)
{
    return int64_t(int32_t(uint32_t(uint64_t(value))));
}

// One lexical unit. Identifiers and hex digits are stored in upper case, a string without its
// quotes, and an array literal without its leading $ or #. `number` is set for decimal literals
// alone; `line` is there for error messages.
struct Token
{
    enum Kind
    {
        Ident,
        Number,
        Hex,
        Binary,
        String,
        Punct
    };
    Kind kind = Punct;
    std::string text;
    int64_t number = 0;
    int line = 0;
};

// The tokens between two semicolons, without the semicolon. Tokenize lets no empty statement
// through, so later code may read tokens[0] without a check.
struct Statement
{
    std::vector<Token> tokens;
    int line = 0;
};

using Bits = std::vector<uint8_t>;

// Element 0 is the lowest bit of byte 0, so element 10 is bit 2 of byte 1. The index is not
// checked here; callers have compared it with the size first.
bool GetBit(const Bits& bits, int64_t index)
{
    return (bits[size_t(index >> 3)] >> (index & 7)) & 1;
}

void SetBit(Bits& bits, int64_t index, bool value)
{
    const uint8_t mask = uint8_t(1u << (index & 7));
    if (value)
        bits[size_t(index >> 3)] |= mask;
    else
        bits[size_t(index >> 3)] &= uint8_t(~mask);
}

// Rounds up to whole bytes, all zero: 9 bits take 2 bytes.
Bits MakeBits(int64_t count)
{
    return Bits(size_t((count + 7) / 8), 0);
}

// A Boolean uses `bits` and an INTEGER uses `ints`; the other vector stays empty. `size` counts
// elements, and a plain variable is stored as a single element, so its value is at index 0.
struct Variable
{
    bool boolean = false;
    bool array = false;
    int64_t size = 1;
    std::vector<int32_t> ints;
    Bits bits;

    // Counts the stored values against the memory limit: 10 integers are 40 bytes, 10 Booleans are
    // 2.
    int64_t Bytes() const { return int64_t(ints.size() * sizeof(int32_t) + bits.size()); }
};

using Scope = std::map<std::string, Variable>;

// A run of bits read from or written to a Boolean array: element start + step × k for bit k.
struct BitSlice
{
    Variable* variable = nullptr;
    int64_t start = 0;
    int64_t step = 1;
    int64_t length = 0;
};

// A half-open span. It holds token positions within the current statement or, for a data block,
// statement positions within the file.
struct Range
{
    size_t begin = 0;
    size_t end = 0;
    bool Empty() const { return begin >= end; }
};
} // namespace

// The state of a single run: the parsed file, the variables, the call frames and the tracked TAP
// state. Methods that take a Range of tokens read it from mTokens, so mTokens must point at the
// statement that the range belongs to.
class JamPlayer::Interpreter
{
public:
    Interpreter(JamPlayer& player) : mPlayer(player), mLimits(player.mLimits) {}

    int Run(const QByteArray& text, const std::string& action);
    const QString& Error() const { return mError; }

private:
    // `run` is false for an OPTIONAL step. Such a step is skipped, yet its procedure must still
    // exist.
    struct ActionStep
    {
        std::string procedure;
        bool run = true;
    };
    // The body is the statements from `begin` up to, but not including, the end statement. `uses`
    // keeps the names as written; they are looked up at each call.
    struct Procedure
    {
        size_t begin = 0;
        size_t end = 0;
        std::vector<std::string> uses;
    };
    // An active FOR. The end value and the step are evaluated once on entry, so changing the
    // variables they came from does not alter a running loop. `body` and `next` are statement
    // positions.
    struct Loop
    {
        std::string variable;
        int64_t last = 0;
        int64_t step = 1;
        size_t body = 0;
        size_t next = 0;
    };
    // The scopes visible to one running procedure, searched from the front of `chain`;
    // declarations go into the front one. In a call the front entry points at this frame's own
    // `locals`, so such a frame must not be copied or moved once its chain is filled.
    struct Frame
    {
        Scope locals;
        std::vector<Scope*> chain;
        std::vector<Loop> loops;
    };

    bool Fail(int line, const std::string& message);
    bool Fail(const Token& token, const std::string& message) { return Fail(token.line, message); }

    // Reading the file.
    bool Tokenize(const QByteArray& text);
    bool LoadStructure();
    bool LoadAction(const Statement& statement);
    bool LoadBlock(size_t& index, bool procedure);

    // Running it.
    bool InitializeData();
    bool CallProcedure(const std::string& name, int line);
    bool ExecuteRange(size_t begin, size_t end);
    bool Execute(size_t& pc, Range range, bool nested);
    bool Declare(const Statement& statement, Range range);
    bool Assign(Range range);
    bool Scan(bool instruction, Range range);
    bool Wait(Range range);
    bool State(Range range);
    bool For(size_t& pc, Range range);
    bool Next(size_t& pc, Range range);
    bool Count();

    // Expressions.
    std::vector<Range> Split(Range range) const;
    size_t FindWord(Range range, const char* word) const;
    bool IsPunct(size_t at, const char* text) const;
    bool IsWord(size_t at, const char* text) const;
    bool EvalInt(Range range, int64_t& value);
    bool Expression(size_t& pos, size_t end, int minPrecedence, int depth, int64_t& value);
    bool Unary(size_t& pos, size_t end, int depth, int64_t& value);
    bool Primary(size_t& pos, size_t end, int depth, int64_t& value);
    bool ElementIndex(size_t& pos, size_t end, const Variable& variable, int depth, int64_t& index);
    Variable* Find(const std::string& name);
    // A Boolean array, a slice or an element of one, or a literal.
    bool EvalBits(Range range, Bits& bits, int64_t& length, bool& literal);
    // Such bits for `length` bits: a literal must fit and is extended with zeros, an array must be exactly
    // that long (or, unless `exact`, longer).
    bool EvalBitsFor(Range range, int64_t length, bool exact, Bits& bits);
    bool ResolveSlice(Range range, BitSlice& slice);
    bool Allocate(Scope& scope, const std::string& name, Variable&& variable, int line);

    // The TAP.
    void Walk(int to);
    // One block transfer of the TMS bits, with TDI bits when given.
    bool Block(const std::vector<int>& tms, const Bits& tdi, Bits& tdo);

    JamPlayer& mPlayer;
    const Limits& mLimits;
    QString mError;

    // The statement being run.
    const std::vector<Token>* mTokens = nullptr;
    std::vector<Statement> mStatements;
    std::map<std::string, std::vector<ActionStep>> mActions;
    std::map<std::string, Procedure> mProcedures;
    std::map<std::string, Range> mDataBlocks;
    // The names of the data blocks in file order, which mDataBlocks, sorted by name, does not
    // keep.
    std::vector<std::string> mDataOrder;
    // Maps the position of each FOR to that of its NEXT, so a loop that runs zero times can be
    // skipped without a search.
    std::map<size_t, size_t> mForNext;

    // The live variables of the data blocks. They outlast a call, so this is how procedures hand
    // values to each other.
    std::map<std::string, Scope> mData;
    // A deque, because adding or removing a frame at the back leaves the others in place, and the
    // chains point into them.
    std::deque<Frame> mFrames;
    // The bytes of all live variables, those of the data blocks and the locals of running
    // procedures together.
    int64_t mDataBytes = 0;
    int64_t mExecuted = 0;
    int64_t mWaited = 0;
    // The TAP state as worked out from the clocks sent; it cannot be read back. Code that sends
    // clocks has to update it, or the next path starts from the wrong state.
    int mState = Reset;
    int mIrStop = Idle;
    int mDrStop = Idle;
    // Set by EXIT. It ends the statement loop of every procedure on the call stack and the
    // action's remaining steps, without counting as an error.
    bool mExited = false;
    int mIfDepth = 0;
    int mExitCode = 0;
};

bool JamPlayer::Interpreter::Fail(int line, const std::string& message)
{
    if (mError.isEmpty())
        mError = QStringLiteral("line %1: %2").arg(line).arg(QString::fromStdString(message));
    return false;
}

// Cuts the text into tokens and groups them into mStatements at each semicolon. Words are made
// upper case on the way, so keywords, states and variable names match in whatever case the file
// writes them.
bool JamPlayer::Interpreter::Tokenize(const QByteArray& text)
{
    const char* p = text.constData();
    const int n = text.size();
    int line = 1;
    int i = 0;
    Statement current;
    int64_t tokens = 0;
    const auto isIdentChar = [](char c) { return std::isalnum(uchar(c)) || c == '_'; };
    while (i < n)
    {
        const char c = p[i];
        if (c == '\n')
        {
            ++line;
            ++i;
            continue;
        }
        if (std::isspace(uchar(c)))
        {
            ++i;
            continue;
        }
        if (c == '\'')
        {
            // A comment runs to the end of its line. The newline itself is left for the next
            // round, which counts it.
            while (i < n && p[i] != '\n')
                ++i;
            continue;
        }
        Token token;
        token.line = line;
        if (std::isalpha(uchar(c)) || c == '_')
        {
            token.kind = Token::Ident;
            while (i < n && isIdentChar(p[i]))
                token.text += char(std::toupper(uchar(p[i++])));
        }
        else if (std::isdigit(uchar(c)))
        {
            token.kind = Token::Number;
            while (i < n && std::isdigit(uchar(p[i])))
            {
                // Checking after each digit keeps the sum far below the 64-bit limit, however many
                // digits follow.
                token.number = token.number * 10 + (p[i++] - '0');
                if (token.number > kMaxLiteral)
                    return Fail(line, "number too large");
            }
        }
        else if (c == '$' || c == '#')
        {
            token.kind = c == '$' ? Token::Hex : Token::Binary;
            ++i;
            while (i < n && (c == '$' ? std::isxdigit(uchar(p[i])) != 0 : (p[i] == '0' || p[i] == '1')))
                token.text += char(std::toupper(uchar(p[i++])));
            if (token.text.empty())
                return Fail(line, "empty array literal");
        }
        else if (c == '@')
            return Fail(line, "compressed array data is not supported");
        else if (c == '"')
        {
            // A string may span lines and has no escape character. The newlines inside are
            // counted, while an unterminated string is reported at the line of its opening quote.
            token.kind = Token::String;
            ++i;
            while (i < n && p[i] != '"')
            {
                if (p[i] == '\n')
                    ++line;
                token.text += p[i++];
            }
            if (i >= n)
                return Fail(token.line, "unterminated string");
            ++i;
        }
        else
        {
            // Pairs are tried before single characters, so "<=" is one token and "==" is not taken
            // for an assignment. A single dot is not in the list below and is refused; only ".."
            // exists.
            static const char* const kPairs[] = {"==", "!=", "<=", ">=", "<<", ">>", "&&", "||", ".."};
            token.kind = Token::Punct;
            for (const char* pair : kPairs)
                if (i + 1 < n && p[i] == pair[0] && p[i + 1] == pair[1])
                    token.text = pair;
            if (token.text.empty())
            {
                // strchr also finds the terminating zero of its string, so a zero byte in the file
                // needs its own test.
                if (std::strchr(";,=()[]+-*/%&|^~!<>:", c) == nullptr || c == '\0')
                    return Fail(line, std::string("unexpected character '") + c + "'");
                token.text = std::string(1, c);
            }
            i += int(token.text.size());
        }
        if (token.kind == Token::Punct && token.text == ";")
        {
            if (current.tokens.empty())
                return Fail(line, "empty statement");
            mStatements.push_back(std::move(current));
            current = Statement();
            continue;
        }
        if (current.tokens.empty())
            current.line = token.line;
        // Semicolons are not stored and do not count toward the limit.
        if (++tokens > mLimits.tokens)
            return Fail(line, "too many tokens");
        current.tokens.push_back(std::move(token));
    }
    if (!current.tokens.empty())
        return Fail(current.line, "missing ';'");
    // A label ends at its colon; no statement jumps to one.
    for (Statement& statement : mStatements)
    {
        // Removed before the structure is read, so that the keyword behind a label is tokens[0] as
        // the later code expects.
        if (statement.tokens.size() >= 2 && statement.tokens[0].kind == Token::Ident &&
            statement.tokens[1].kind == Token::Punct && statement.tokens[1].text == ":")
            statement.tokens.erase(statement.tokens.begin(), statement.tokens.begin() + 2);
        if (statement.tokens.empty())
            return Fail(statement.line, "label without a statement");
    }
    return true;
}

// Reads ACTION name, an optional quoted description, "=" and a comma-separated list of procedures,
// each of which may be marked OPTIONAL or RECOMMENDED. The shortest form has four tokens.
// RECOMMENDED steps run just like unmarked ones.
bool JamPlayer::Interpreter::LoadAction(const Statement& statement)
{
    const std::vector<Token>& t = statement.tokens;
    if (t.size() < 4 || t[1].kind != Token::Ident)
        return Fail(statement.line, "malformed ACTION");
    size_t at = 2;
    if (t[at].kind == Token::String)
        ++at;
    if (at >= t.size() || t[at].kind != Token::Punct || t[at].text != "=")
        return Fail(statement.line, "malformed ACTION");
    std::vector<ActionStep> steps;
    ++at;
    while (at < t.size())
    {
        if (t[at].kind != Token::Ident)
            return Fail(statement.line, "malformed ACTION");
        ActionStep step;
        step.procedure = t[at++].text;
        if (at < t.size() && t[at].kind == Token::Ident)
        {
            if (t[at].text == "OPTIONAL")
                step.run = false;
            else if (t[at].text != "RECOMMENDED")
                return Fail(statement.line, "malformed ACTION");
            ++at;
        }
        steps.push_back(step);
        if (at < t.size() && !(t[at].kind == Token::Punct && t[at].text == ","))
            return Fail(statement.line, "malformed ACTION");
        // Steps over the comma. If the list ends there, a procedure name is missing.
        if (at < t.size() && ++at == t.size())
            return Fail(statement.line, "malformed ACTION");
    }
    if (steps.empty() || !mActions.emplace(t[1].text, steps).second)
        return Fail(statement.line, "malformed or repeated ACTION");
    return true;
}

// Indexes one PROCEDURE or DATA block. `index` comes in at the header and goes out at the end
// statement, so the loop in LoadStructure carries on behind the block. Both kinds share one set of
// names because USES may name either.
bool JamPlayer::Interpreter::LoadBlock(size_t& index, bool procedure)
{
    const Statement& head = mStatements[index];
    const std::vector<Token>& t = head.tokens;
    if (t.size() < 2 || t[1].kind != Token::Ident)
        return Fail(head.line, "block without a name");
    const std::string name = t[1].text;
    if (mProcedures.count(name) > 0 || mDataBlocks.count(name) > 0)
        return Fail(head.line, "repeated name " + name);
    Procedure block;
    if (t.size() > 2)
    {
        if (!procedure || t[2].kind != Token::Ident || t[2].text != "USES" || t.size() < 4)
            return Fail(head.line, "malformed block header");
        // Names stand at every second token with commas between. In "USES A ," the name is token 3
        // of 5, and at + 2 equals the size, which shows the trailing comma.
        for (size_t at = 3; at < t.size(); at += 2)
        {
            if (t[at].kind != Token::Ident ||
                (at + 1 < t.size() && !(t[at + 1].kind == Token::Punct && t[at + 1].text == ",")) ||
                at + 2 == t.size())
                return Fail(head.line, "malformed USES");
            block.uses.push_back(t[at].text);
        }
    }
    const char* const end = procedure ? "ENDPROC" : "ENDDATA";
    block.begin = index + 1;
    std::vector<size_t> fors;
    for (size_t at = index + 1; at < mStatements.size(); ++at)
    {
        const Statement& statement = mStatements[at];
        const std::string& word = statement.tokens[0].kind == Token::Ident ? statement.tokens[0].text : "";
        if (word == end)
        {
            if (statement.tokens.size() != 1)
                return Fail(statement.line, std::string("malformed ") + end);
            // The innermost FOR still open is the one reported.
            if (!fors.empty())
                return Fail(mStatements[fors.back()].line, "FOR without NEXT");
            block.end = at;
            index = at;
            if (procedure)
                mProcedures.emplace(name, block);
            else
            {
                mDataBlocks.emplace(name, Range{block.begin, block.end});
                mDataOrder.push_back(name);
            }
            return true;
        }
        if (word == "PROCEDURE" || word == "DATA" || word == "ACTION" || word == "ENDPROC" ||
            word == "ENDDATA")
            return Fail(statement.line, word + " inside a block");
        if (!procedure && word != "BOOLEAN" && word != "INTEGER")
            return Fail(statement.line, "only declarations belong in DATA");
        // Pairs FOR and NEXT like brackets: a NEXT closes the latest open FOR. Only the first word
        // of a statement is looked at, so a FOR behind IF ... THEN gets no partner here, and
        // Execute refuses it.
        if (word == "FOR")
            fors.push_back(at);
        else if (word == "NEXT")
        {
            if (fors.empty())
                return Fail(statement.line, "NEXT without FOR");
            mForNext[fors.back()] = at;
            fors.pop_back();
        }
    }
    return Fail(head.line, std::string("missing ") + end);
}

// Sorts the top-level statements into actions and blocks. NOTE and CRC are skipped, and the CRC
// value is not compared with the text.
bool JamPlayer::Interpreter::LoadStructure()
{
    for (size_t index = 0; index < mStatements.size(); ++index)
    {
        const Statement& statement = mStatements[index];
        const Token& first = statement.tokens[0];
        const std::string word = first.kind == Token::Ident ? first.text : "";
        if (word == "ACTION")
        {
            if (!LoadAction(statement))
                return false;
        }
        else if (word == "PROCEDURE" || word == "DATA")
        {
            if (!LoadBlock(index, word == "PROCEDURE"))
                return false;
        }
        else if (word != "NOTE" && word != "CRC")
            return Fail(statement.line, "statement outside a procedure");
    }
    return true;
}

// Called before each statement, and again for the body of an IF that is taken. The limit is what
// ends a loop or recursion that would otherwise run on and on.
bool JamPlayer::Interpreter::Count()
{
    if (++mExecuted > mLimits.statements)
        return Fail(0, "too many statements executed");
    return true;
}

// Declaring a name again in the same scope replaces the old variable. Its bytes are given back
// first, so a declaration inside a loop does not use up the limit.
bool JamPlayer::Interpreter::Allocate(Scope& scope, const std::string& name, Variable&& variable, int line)
{
    auto old = scope.find(name);
    if (old != scope.end())
        mDataBytes -= old->second.Bytes();
    if (mDataBytes + variable.Bytes() > mLimits.dataBytes)
        return Fail(line, "variables exceed the memory limit");
    mDataBytes += variable.Bytes();
    scope[name] = std::move(variable);
    return true;
}

// Everything that can be checked without the hardware comes before the first clock: a malformed
// file, an unknown action, a missing procedure or a bad initial value leaves the device untouched.
int JamPlayer::Interpreter::Run(const QByteArray& text, const std::string& action)
{
    if (!Tokenize(text) || !LoadStructure())
        return kPlayerError;
    auto found = mActions.find(action);
    if (found == mActions.end())
    {
        Fail(0, "no action " + action);
        return kPlayerError;
    }
    // Checks all steps up front, the skipped ones included, so that an action does not stop
    // halfway at a name that does not exist.
    for (const ActionStep& step : found->second)
        if (mProcedures.count(step.procedure) == 0)
        {
            Fail(0, "action " + action + " names no procedure " + step.procedure);
            return kPlayerError;
        }
    if (!InitializeData())
        return kPlayerError;
    // The TAP's state is unknown until it has been reset.
    for (int k = 0; k < kResetClocks; ++k)
        mPlayer.jam_jtag_io(1, 0, 0);
    mState = Reset;
    Walk(Idle);
    for (const ActionStep& step : found->second)
    {
        if (!step.run)
            continue;
        if (!CallProcedure(step.procedure, 0))
            return kPlayerError;
        if (mExited)
            break;
    }
    // Reached after EXIT or at the normal end of the steps. A code other than 0 is the file's own
    // verdict, so it is returned as it is, with a text to go with it.
    if (mExitCode != 0)
        mError = QStringLiteral("exit code %1").arg(mExitCode);
    return mExitCode;
}

// Gives each data block a temporary frame whose only scope is that block. Declare then stores into
// the block, and an initial value can use variables declared earlier in the same block but none
// from another block.
bool JamPlayer::Interpreter::InitializeData()
{
    for (const std::string& name : mDataOrder)
    {
        const Range range = mDataBlocks[name];
        Scope& scope = mData[name];
        Frame frame;
        frame.chain = {&scope};
        mFrames.push_back(std::move(frame));
        for (size_t at = range.begin; at < range.end; ++at)
            if (!Count() || !Declare(mStatements[at], Range{0, mStatements[at].tokens.size()}))
                return false;
        mFrames.pop_back();
    }
    return true;
}

// Runs a procedure in a new frame. It sees its own locals first, then the data blocks in the order
// of USES, and nothing of its caller. A procedure named in USES is accepted but adds no scope, and
// CALL does not require it to be listed.
bool JamPlayer::Interpreter::CallProcedure(const std::string& name, int line)
{
    auto found = mProcedures.find(name);
    if (found == mProcedures.end())
        return Fail(line, "no procedure " + name);
    // Each call holds one frame, so this also bounds a procedure that calls itself.
    if (int(mFrames.size()) >= mLimits.callDepth)
        return Fail(line, "calls nested too deeply");
    const Procedure& procedure = found->second;
    mFrames.emplace_back();
    // The frame has to be in mFrames before its chain is filled, because the chain takes the
    // address of its locals there.
    Frame& frame = mFrames.back();
    frame.chain.push_back(&frame.locals);
    for (const std::string& use : procedure.uses)
    {
        auto data = mData.find(use);
        if (data != mData.end())
            frame.chain.push_back(&data->second);
        else if (mProcedures.count(use) == 0)
            return Fail(line, "USES names nothing called " + use);
    }
    // The body points mTokens at its own statements, so the caller's are put back afterwards.
    const std::vector<Token>* caller = mTokens;
    const bool ok = ExecuteRange(procedure.begin, procedure.end);
    mTokens = caller;
    // Gives back the bytes of the locals, or repeated calls would add up to the memory limit.
    for (const auto& local : mFrames.back().locals)
        mDataBytes -= local.second.Bytes();
    mFrames.pop_back();
    return ok;
}

// `pc` has no increment here: Execute moves it to the next statement or, for FOR and NEXT, to
// wherever the loop goes on. An EXIT ends the loop with true, since it is not a failure.
bool JamPlayer::Interpreter::ExecuteRange(size_t begin, size_t end)
{
    for (size_t pc = begin; pc < end && !mExited;)
    {
        const Statement& statement = mStatements[pc];
        if (!Execute(pc, Range{0, statement.tokens.size()}, false))
            return false;
    }
    return true;
}

// Runs the statement whose first word is at range.begin. `nested` is true for the body of an IF,
// which shares its statement with the IF and therefore leaves advancing `pc` to the outer call.
// PRINT, NOTE and FREQUENCY are accepted without effect, and an assignment may omit LET.
bool JamPlayer::Interpreter::Execute(size_t& pc, Range range, bool nested)
{
    if (!Count())
        return false;
    const Statement& statement = mStatements[pc];
    mTokens = &statement.tokens;
    const Token& first = (*mTokens)[range.begin];
    const std::string word = first.kind == Token::Ident ? first.text : "";
    const Range rest{range.begin + 1, range.end};
    bool ok = true;
    bool advance = true;
    if (word == "BOOLEAN" || word == "INTEGER")
        ok = !nested ? Declare(statement, range) : Fail(first, "declaration inside IF");
    else if (word == "LET")
        ok = Assign(rest);
    else if (word == "IRSCAN" || word == "DRSCAN")
        ok = Scan(word == "IRSCAN", rest);
    else if (word == "IRSTOP" || word == "DRSTOP")
    {
        // A missing, surplus or unknown word gives -1, which is not stable, so one check covers
        // all the bad forms. The chosen state holds for later scans in other procedures too.
        const int state = rest.end == rest.begin + 1 && (*mTokens)[rest.begin].kind == Token::Ident
                              ? StateByName((*mTokens)[rest.begin].text)
                              : -1;
        if (!IsStable(state))
            ok = Fail(first, word + " needs a stable state");
        else
            (word == "IRSTOP" ? mIrStop : mDrStop) = state;
    }
    else if (word == "WAIT")
        ok = Wait(rest);
    else if (word == "STATE")
        ok = State(rest);
    else if (word == "EXIT")
    {
        // mExited is set only when the code could be evaluated; otherwise the run ends as an
        // error.
        int64_t code = 0;
        ok = EvalInt(rest, code);
        mExitCode = int(code);
        mExited = ok;
    }
    else if (word == "CALL")
        ok = rest.end == rest.begin + 1 && (*mTokens)[rest.begin].kind == Token::Ident
                 ? CallProcedure(statement.tokens[rest.begin].text, first.line)
                 : Fail(first, "malformed CALL");
    else if (word == "IF")
    {
        // In IF a THEN IF b THEN c the first THEN ends the outer condition, and the rest is run as
        // a statement of its own.
        const size_t then = FindWord(rest, "THEN");
        int64_t condition = 0;
        if (then >= rest.end || then + 1 >= rest.end)
            ok = Fail(first, "malformed IF");
        else if (mIfDepth >= kIfDepth)
            ok = Fail(first, "IF nested too deeply");
        else if ((ok = EvalInt(Range{rest.begin, then}, condition)) && condition != 0)
        {
            // Execute needs a position to find the statement; a copy keeps this one unchanged
            // until the outer call advances it.
            size_t here = pc;
            ++mIfDepth;
            ok = Execute(here, Range{then + 1, range.end}, true);
            --mIfDepth;
        }
    }
    else if (word == "FOR" || word == "NEXT")
    {
        // A jump out of the middle of a statement has no entry in mForNext, so loops have to be
        // statements of their own.
        if (nested)
            ok = Fail(first, word + " inside IF");
        else
        {
            // Both set `pc` themselves, so the common increment below must be left out.
            ok = word == "FOR" ? For(pc, rest) : Next(pc, rest);
            advance = false;
        }
    }
    else if (word == "PRINT" || word == "NOTE" || word == "FREQUENCY")
    {
    }
    else if (first.kind == Token::Ident && range.end > range.begin + 1 &&
             (*mTokens)[range.begin + 1].kind == Token::Punct &&
             ((*mTokens)[range.begin + 1].text == "=" || (*mTokens)[range.begin + 1].text == "["))
        ok = Assign(range);
    else
        ok = Fail(first, "unsupported statement " + (word.empty() ? first.text : word));
    if (ok && advance && !nested)
        ++pc;
    return ok;
}

// Creates a variable, zero unless given a value. An integer list may be shorter than the array and
// leaves the rest at 0. A Boolean array takes bits instead: a shorter literal is filled up with
// zeros, while another array must have exactly the same size.
bool JamPlayer::Interpreter::Declare(const Statement& statement, Range range)
{
    // InitializeData comes here without going through Execute, so the tokens have to be set here
    // as well.
    mTokens = &statement.tokens;
    const std::vector<Token>& t = *mTokens;
    const int line = statement.line;
    if (range.end < range.begin + 2 || t[range.begin + 1].kind != Token::Ident)
        return Fail(line, "malformed declaration");
    Variable variable;
    variable.boolean = t[range.begin].text == "BOOLEAN";
    const std::string name = t[range.begin + 1].text;
    size_t at = range.begin + 2;
    if (at < range.end && IsPunct(at, "["))
    {
        // Finds the bracket that matches, because the size may itself index an array, as in
        // A[N[2]].
        size_t close = at + 1;
        int depth = 1;
        for (; close < range.end; ++close)
        {
            if (IsPunct(close, "["))
                ++depth;
            else if (IsPunct(close, "]") && --depth == 0)
                break;
        }
        if (close >= range.end)
            return Fail(line, "missing ']'");
        int64_t size = 0;
        if (!EvalInt(Range{at + 1, close}, size))
            return false;
        // The two kinds have separate limits, since a Boolean element takes one bit and an integer
        // element four bytes.
        const int64_t limit = variable.boolean ? mLimits.arrayBits : mLimits.integerElements;
        if (size < 1 || size > limit)
            return Fail(line, "array size out of range");
        variable.array = true;
        variable.size = size;
        at = close + 1;
    }
    if (variable.boolean)
        variable.bits = MakeBits(variable.size);
    else
        variable.ints.assign(size_t(variable.size), 0);
    if (at < range.end)
    {
        if (!IsPunct(at, "=") || at + 1 >= range.end)
            return Fail(line, "malformed declaration");
        const Range value{at + 1, range.end};
        if (variable.boolean && variable.array)
        {
            if (!EvalBitsFor(value, variable.size, true, variable.bits))
                return false;
        }
        else
        {
            const std::vector<Range> items = Split(value);
            if (int64_t(items.size()) > variable.size || (!variable.array && items.size() != 1))
                return Fail(line, "too many initial values");
            for (size_t k = 0; k < items.size(); ++k)
            {
                int64_t v = 0;
                if (!EvalInt(items[k], v))
                    return false;
                // A plain Boolean takes a number, and any value but 0 sets it.
                if (variable.boolean)
                    SetBit(variable.bits, 0, v != 0);
                else
                    variable.ints[k] = int32_t(Wrap(v));
            }
        }
    }
    // Stored only once its initial value is known, so the expression cannot refer to the variable
    // being created. The front scope is the procedure's locals or the data block being filled.
    return Allocate(*mFrames.back().chain.front(), name, std::move(variable), line);
}

// Handles plain variables, single elements, and whole or partial Boolean arrays. The first "="
// outside brackets separates target and value; "==" is a different token and cannot be mistaken
// for it.
bool JamPlayer::Interpreter::Assign(Range range)
{
    const int line = range.Empty() ? 0 : (*mTokens)[range.begin].line;
    size_t equals = range.begin;
    int depth = 0;
    for (; equals < range.end; ++equals)
    {
        if (IsPunct(equals, "[") || IsPunct(equals, "("))
            ++depth;
        else if (IsPunct(equals, "]") || IsPunct(equals, ")"))
            --depth;
        else if (depth == 0 && IsPunct(equals, "="))
            break;
    }
    if (equals >= range.end || equals == range.begin || equals + 1 >= range.end ||
        (*mTokens)[range.begin].kind != Token::Ident)
        return Fail(line, "malformed assignment");
    Variable* variable = Find((*mTokens)[range.begin].text);
    if (variable == nullptr)
        return Fail(line, "unknown variable " + (*mTokens)[range.begin].text);
    const Range target{range.begin, equals};
    const Range value{equals + 1, range.end};
    // The search for ".." looks inside the brackets, where a slice has it.
    const bool slice = target.end > target.begin + 1 && FindWord(target, "..") < target.end;
    // A whole Boolean array or a slice takes bits. One element, such as A[3], takes a number and
    // is handled further down.
    if (variable->boolean && variable->array && (target.end == target.begin + 1 || slice))
    {
        BitSlice to;
        Bits bits;
        // The value is copied into `bits` before the target is written, so the two may overlap:
        // A[3..0] = A[0..3] reverses four elements correctly. An array on the right must have the
        // length of the target.
        if (!ResolveSlice(target, to) || !EvalBitsFor(value, to.length, true, bits))
            return false;
        for (int64_t k = 0; k < to.length; ++k)
            SetBit(to.variable->bits, to.start + to.step * k, GetBit(bits, k));
        return true;
    }
    // Stays 0 for a plain variable, whose value is element 0, so the store below serves both.
    int64_t index = 0;
    size_t pos = range.begin + 1;
    if (pos < equals)
    {
        if (!variable->array)
            return Fail(line, "not an array");
        if (!ElementIndex(pos, equals, *variable, 0, index))
            return false;
        if (pos != equals)
            return Fail(line, "malformed assignment");
    }
    else if (variable->array)
        return Fail(line, "an array needs an index");
    int64_t v = 0;
    if (!EvalInt(value, v))
        return false;
    if (variable->boolean)
        SetBit(variable->bits, index, v != 0);
    else
        variable->ints[size_t(index)] = int32_t(Wrap(v));
    return true;
}

// Starts a loop, or jumps behind its NEXT when the range is empty. STEP is 1 when left out, and a
// negative step counts down.
bool JamPlayer::Interpreter::For(size_t& pc, Range range)
{
    const int line = mStatements[pc].line;
    const size_t to = FindWord(range, "TO");
    const size_t step = FindWord(range, "STEP");
    if (range.end < range.begin + 4 || (*mTokens)[range.begin].kind != Token::Ident ||
        !IsPunct(range.begin + 1, "=") || to >= range.end || (step < range.end && step < to))
        return Fail(line, "malformed FOR");
    Variable* variable = Find((*mTokens)[range.begin].text);
    if (variable == nullptr || variable->boolean || variable->array)
        return Fail(line, "FOR needs an INTEGER variable");
    Loop loop;
    loop.variable = (*mTokens)[range.begin].text;
    int64_t first = 0;
    if (!EvalInt(Range{range.begin + 2, to}, first) ||
        !EvalInt(Range{to + 1, std::min(step, range.end)}, loop.last))
        return false;
    if (step < range.end && !EvalInt(Range{step + 1, range.end}, loop.step))
        return false;
    if (loop.step == 0)
        return Fail(line, "FOR with STEP 0");
    variable->ints[0] = int32_t(Wrap(first));
    loop.body = pc + 1;
    loop.next = mForNext[pc];
    if (loop.step > 0 ? first > loop.last : first < loop.last)
    {
        pc = loop.next + 1;
        return true;
    }
    mFrames.back().loops.push_back(loop);
    pc = loop.body;
    return true;
}

// Adds the step and returns to the body, or leaves the loop. The variable is read again each time,
// so a body that changes it changes the number of rounds.
bool JamPlayer::Interpreter::Next(size_t& pc, Range range)
{
    const int line = mStatements[pc].line;
    std::vector<Loop>& loops = mFrames.back().loops;
    // Only the innermost active loop of this frame may be closed, and only by the NEXT that
    // LoadBlock paired with it.
    if (loops.empty() || loops.back().next != pc)
        return Fail(line, "NEXT without its FOR");
    // A copy, because pop_back below destroys the entry.
    const Loop loop = loops.back();
    if (range.end != range.begin + 1 || (*mTokens)[range.begin].kind != Token::Ident ||
        (*mTokens)[range.begin].text != loop.variable)
        return Fail(line, "NEXT names another variable");
    Variable* variable = Find(loop.variable);
    if (variable == nullptr || variable->boolean || variable->array)
        return Fail(line, "FOR needs an INTEGER variable");
    // Added in 64 bits, so a loop up to 2147483647 ends when the sum passes it instead of wrapping
    // to a negative number and going on.
    const int64_t value = int64_t(variable->ints[0]) + loop.step;
    // The value beyond the end is not stored: after FOR I = 0 TO 3 the variable holds 3.
    if (loop.step > 0 ? value > loop.last : value < loop.last)
    {
        loops.pop_back();
        pc = pc + 1;
        return true;
    }
    variable->ints[0] = int32_t(Wrap(value));
    pc = loop.body;
    return true;
}

// Shifts bits through the instruction or data register. After the length and the data may come
// CAPTURE with an array for the bits that come out, and COMPARE with the expected bits, a mask and
// a Boolean for the result. The operands are checked before a bit is sent.
bool JamPlayer::Interpreter::Scan(bool instruction, Range range)
{
    const int line = range.Empty() ? 0 : (*mTokens)[range.begin].line;
    const std::vector<Range> parts = Split(range);
    if (parts.size() < 2)
        return Fail(line, "malformed scan");
    int64_t length = 0;
    if (!EvalInt(parts[0], length))
        return false;
    if (length < 1 || length > mLimits.scanBits)
        return Fail(line, "scan length out of range");
    Bits data;
    // An array may be longer than the scan; its first `length` elements are sent.
    if (!EvalBitsFor(parts[1], length, false, data))
        return false;
    BitSlice capture;
    bool hasCapture = false;
    Bits expected, mask;
    BitSlice result;
    bool hasCompare = false;
    for (size_t k = 2; k < parts.size(); ++k)
    {
        const Range part = parts[k];
        if (IsWord(part.begin, "CAPTURE") && !hasCapture)
        {
            hasCapture = true;
            if (!ResolveSlice(Range{part.begin + 1, part.end}, capture))
                return false;
            if (capture.length < length)
                return Fail(line, "CAPTURE array shorter than the scan");
        }
        else if (IsWord(part.begin, "COMPARE") && !hasCompare && k + 2 < parts.size())
        {
            hasCompare = true;
            if (!EvalBitsFor(Range{part.begin + 1, part.end}, length, false, expected) ||
                !EvalBitsFor(parts[k + 1], length, false, mask) || !ResolveSlice(parts[k + 2], result))
                return false;
            if (result.length != 1)
                return Fail(line, "COMPARE needs one Boolean for its result");
            // The mask and the result were parts of their own and have been used; the loop's
            // increment skips the third.
            k += 2;
        }
        else
            return Fail(line, "malformed scan");
    }

    // The walk to the shift state through capture, the data with the last bit leaving the shift state,
    // and the walk to the stop state: one block.
    std::vector<int> tms = TapPath(mState, instruction ? IrCapture : DrCapture);
    // The path ends in capture and this clock enters shift. A path straight to the shift state
    // would lead from DRPAUSE through DREXIT2 and miss the capture.
    tms.push_back(0);
    // The clocks before the first data bit, and so the offset of the data in both TDI and TDO.
    // From IDLE it is 3; an 8-bit scan that stops in IDLE then takes 3 + 8 + 2 = 13 clocks.
    const int64_t prefix = int64_t(tms.size());
    for (int64_t k = 0; k < length; ++k)
        tms.push_back(k + 1 == length ? 1 : 0);
    const int stop = instruction ? mIrStop : mDrStop;
    for (int bit : TapPath(instruction ? IrExit1 : DrExit1, stop))
        tms.push_back(bit);
    Bits tdi = MakeBits(int64_t(tms.size()));
    // TDI stays 0 on the clocks of the two walks.
    for (int64_t k = 0; k < length; ++k)
        SetBit(tdi, prefix + k, GetBit(data, k));
    Bits tdo;
    if (!Block(tms, tdi, tdo))
        return false;
    mState = stop;

    if (hasCapture)
        for (int64_t k = 0; k < length; ++k)
            SetBit(capture.variable->bits, capture.start + capture.step * k, GetBit(tdo, prefix + k));
    if (hasCompare)
    {
        bool same = true;
        // Bits whose mask is 0 are ignored: with 1010 expected and mask 1100, a captured 1001
        // matches. A mismatch is not an error; it clears the result, and the file decides what to
        // do.
        for (int64_t k = 0; k < length && same; ++k)
            same = !GetBit(mask, k) || GetBit(expected, k) == GetBit(tdo, prefix + k);
        SetBit(result.variable->bits, result.start, same);
    }
    return true;
}

// Takes a list of states and of amounts in CYCLES or USEC, waits for the sum of each unit, then
// moves to the end state.
bool JamPlayer::Interpreter::Wait(Range range)
{
    const int line = range.Empty() ? 0 : (*mTokens)[range.begin].line;
    int waitState = -1;
    int endState = -1;
    int64_t cycles = 0;
    int64_t microseconds = 0;
    bool timed = false;
    for (const Range& part : Split(range))
    {
        if (part.end == part.begin + 1 && (*mTokens)[part.begin].kind == Token::Ident &&
            StateByName((*mTokens)[part.begin].text) >= 0)
        {
            const int state = StateByName((*mTokens)[part.begin].text);
            if (!IsStable(state))
                return Fail(line, "WAIT needs stable states");
            // The first state given ahead of the amounts is the one to wait in. A state after an
            // amount, or a second one before it, is where to go afterwards: WAIT 100 USEC, IRPAUSE
            // waits in IDLE and ends in IRPAUSE.
            if (!timed && waitState < 0)
                waitState = state;
            else if (endState < 0)
                endState = state;
            else
                return Fail(line, "malformed WAIT");
            continue;
        }
        if (part.end < part.begin + 2)
            return Fail(line, "malformed WAIT");
        // The unit is the last token of its part, and everything before it is the expression for
        // the amount.
        const size_t unit = part.end - 1;
        int64_t amount = 0;
        if (!EvalInt(Range{part.begin, unit}, amount))
            return false;
        if (amount < 0)
            return Fail(line, "negative WAIT");
        if (IsWord(unit, "CYCLES"))
            cycles += amount;
        else if (IsWord(unit, "USEC"))
            microseconds += amount;
        else
            return Fail(line, "malformed WAIT");
        timed = true;
    }
    if (!timed)
        return Fail(line, "WAIT without cycles or time");
    if (cycles > mLimits.waitCycles || microseconds > mLimits.waitMicroseconds)
        return Fail(line, "WAIT too long");
    if (waitState < 0)
        waitState = Idle;
    if (endState < 0)
        endState = waitState;
    if (cycles > 0)
    {
        // The walk and the cycles go out as one block: from RESET, 10 cycles in IDLE are 1 + 10
        // clocks, all with TMS low.
        std::vector<int> tms = TapPath(mState, waitState);
        // RESET holds with TMS high, the other stable states with TMS low.
        tms.insert(tms.end(), size_t(cycles), waitState == Reset ? 1 : 0);
        Bits tdo;
        if (!Block(tms, Bits(), tdo))
            return false;
        mState = waitState;
    }
    else
        Walk(waitState);
    if (microseconds > 0)
    {
        // Added up over the whole run, so many short waits in a loop meet the same limit as one
        // long one.
        mWaited += microseconds;
        if (mWaited > mLimits.totalWaitMicroseconds)
            return Fail(line, "waits exceed the time limit");
        // Called once the TAP is in its wait state; the time passes after the cycles, not
        // alongside them.
        mPlayer.jam_delay(microseconds);
    }
    Walk(endState);
    return true;
}

// Visits the listed states in order, separated by spaces alone, with the shortest path between
// each two. States that are not stable are allowed here, so a file can force a particular route.
bool JamPlayer::Interpreter::State(Range range)
{
    const int line = range.Empty() ? 0 : (*mTokens)[range.begin].line;
    if (range.Empty())
        return Fail(line, "STATE without a state");
    for (size_t at = range.begin; at < range.end; ++at)
    {
        const int state = (*mTokens)[at].kind == Token::Ident ? StateByName((*mTokens)[at].text) : -1;
        if (state < 0)
            return Fail(line, "unknown state");
        Walk(state);
    }
    return true;
}

// Sends the path one clock at a time with TDI low and ignores TDO; nothing is sent when the TAP is
// already there. RESET to IRPAUSE takes six clocks with TMS 0, 1, 1, 0, 1, 0.
void JamPlayer::Interpreter::Walk(int to)
{
    for (int tms : TapPath(mState, to))
        mPlayer.jam_jtag_io(tms, 0, 0);
    mState = to;
}

// Packs the TMS bits and hands the buffers to the player, which may write to them, so it is given
// copies. It does not touch mState; the caller sets that afterwards.
bool JamPlayer::Interpreter::Block(const std::vector<int>& tms, const Bits& tdi, Bits& tdo)
{
    const int64_t count = int64_t(tms.size());
    if (count == 0)
        return true;
    // The extra 64 clocks are room for the walks around the data. A shortest path enters no state
    // twice, so it has at most 15 clocks.
    if (count > mLimits.scanBits + mLimits.waitCycles + 64)
        return Fail(0, "block too long");
    Bits tmsBits = MakeBits(count);
    for (int64_t k = 0; k < count; ++k)
        SetBit(tmsBits, k, tms[size_t(k)] != 0);
    // Without data TDI stays low for the whole block.
    Bits tdiBits = tdi.empty() ? MakeBits(count) : tdi;
    // A failed transfer leaves zeros.
    tdo = MakeBits(count);
    mPlayer.jam_jtag_block_io(int(count), tmsBits.data(), tdiBits.data(), tdo.data());
    return true;
}

// Cuts at commas outside brackets, so a comma within parentheses does not separate. There is
// always at least one part, and an empty one comes back as an empty range, which EvalInt reports
// as a missing expression.
std::vector<Range> JamPlayer::Interpreter::Split(Range range) const
{
    std::vector<Range> parts;
    int depth = 0;
    size_t start = range.begin;
    for (size_t at = range.begin; at < range.end; ++at)
    {
        if (IsPunct(at, "[") || IsPunct(at, "("))
            ++depth;
        else if (IsPunct(at, "]") || IsPunct(at, ")"))
            --depth;
        else if (depth == 0 && IsPunct(at, ","))
        {
            parts.push_back(Range{start, at});
            start = at + 1;
        }
    }
    parts.push_back(Range{start, range.end});
    return parts;
}

// Answers range.end when the word is absent, which lets callers use the result directly as the end
// of a range. Words inside brackets are passed over, apart from "..", and strings do not match.
size_t JamPlayer::Interpreter::FindWord(Range range, const char* word) const
{
    int depth = 0;
    for (size_t at = range.begin; at < range.end; ++at)
    {
        if (IsPunct(at, "[") || IsPunct(at, "("))
            ++depth;
        else if (IsPunct(at, "]") || IsPunct(at, ")"))
            --depth;
        else if ((depth == 0 || std::strcmp(word, "..") == 0) && (*mTokens)[at].text == word &&
                 (*mTokens)[at].kind != Token::String)
            return at;
    }
    return range.end;
}

// Checks the position against the whole statement and not against a range, so a caller working in
// a smaller range has to test its end as well.
bool JamPlayer::Interpreter::IsPunct(size_t at, const char* text) const
{
    return at < mTokens->size() && (*mTokens)[at].kind == Token::Punct && (*mTokens)[at].text == text;
}

bool JamPlayer::Interpreter::IsWord(size_t at, const char* text) const
{
    return at < mTokens->size() && (*mTokens)[at].kind == Token::Ident && (*mTokens)[at].text == text;
}

// The first scope that has the name wins, so a local hides a data variable of the same name. Null
// when nothing visible has it.
Variable* JamPlayer::Interpreter::Find(const std::string& name)
{
    if (mFrames.empty())
        return nullptr;
    for (Scope* scope : mFrames.back().chain)
    {
        auto found = scope->find(name);
        if (found != scope->end())
            return &found->second;
    }
    return nullptr;
}

// Evaluates a whole range as one number. Tokens left over are an error, so "A B" is refused rather
// than read as A.
bool JamPlayer::Interpreter::EvalInt(Range range, int64_t& value)
{
    if (range.Empty())
        return Fail(range.begin < mTokens->size() ? (*mTokens)[range.begin].line : 0, "missing expression");
    size_t pos = range.begin;
    if (!Expression(pos, range.end, 1, 0, value))
        return false;
    if (pos != range.end)
        return Fail((*mTokens)[pos], "unexpected '" + (*mTokens)[pos].text + "'");
    return true;
}

namespace
{
// A higher number binds tighter, and 0 means that the token is no binary operator, which ends an
// expression at a bracket. Comparisons bind tighter than "&", as in C, so A & B == C means A & (B
// == C).
int Precedence(const Token& token)
{
    if (token.kind != Token::Punct)
        return 0;
    static const std::pair<const char*, int> kTable[] = {
        {"||", 1}, {"&&", 2}, {"|", 3},  {"^", 4},  {"&", 5}, {"==", 6}, {"!=", 6}, {"<", 7},  {"<=", 7},
        {">", 7},  {">=", 7}, {"<<", 8}, {">>", 8}, {"+", 9}, {"-", 9},  {"*", 10}, {"/", 10}, {"%", 10}};
    for (const auto& entry : kTable)
        if (token.text == entry.first)
            return entry.second;
    return 0;
}
} // namespace

// Precedence climbing: reads one operand, then takes operators for as long as they bind at least
// as tightly as minPrecedence. In 2 + 3 * 4 the right side is read with minimum 10 and takes 3 *
// 4, giving 14.
bool JamPlayer::Interpreter::Expression(size_t& pos, size_t end, int minPrecedence, int depth, int64_t& value)
{
    if (depth > kExpressionDepth)
        return Fail((*mTokens)[pos < end ? pos : end - 1], "expression nested too deeply");
    if (!Unary(pos, end, depth + 1, value))
        return false;
    while (pos < end)
    {
        const Token& op = (*mTokens)[pos];
        const int precedence = Precedence(op);
        if (precedence == 0 || precedence < minPrecedence)
            break;
        ++pos;
        int64_t rhs = 0;
        // The + 1 leaves an equal operator to this loop, so 10 - 3 - 2 groups from the left and
        // gives 5.
        if (!Expression(pos, end, precedence + 1, depth + 1, rhs))
            return false;
        const int64_t a = value;
        const int64_t b = rhs;
        const std::string& o = op.text;
        // Both sides have been evaluated by now; nothing is short-circuited. I < 4 && A[I] still
        // fails for I = 4 when A has four elements.
        if (o == "||")
            value = (a != 0 || b != 0) ? 1 : 0;
        else if (o == "&&")
            value = (a != 0 && b != 0) ? 1 : 0;
        else if (o == "|")
            value = a | b;
        else if (o == "^")
            value = a ^ b;
        else if (o == "&")
            value = a & b;
        else if (o == "==")
            value = a == b;
        else if (o == "!=")
            value = a != b;
        else if (o == "<")
            value = a < b;
        else if (o == "<=")
            value = a <= b;
        else if (o == ">")
            value = a > b;
        else if (o == ">=")
            value = a >= b;
        else if (o == "<<" || o == ">>")
        {
            // A shift count is limited to the width of an integer. "<<" drops what leaves the 32
            // bits, so 1 << 31 becomes -2147483648 after Wrap.
            if (b < 0 || b > 31)
                return Fail(op, "shift out of range");
            value = o == "<<" ? int64_t(uint32_t(a) << b) : (a >> b);
        }
        else if (o == "+")
            value = a + b;
        else if (o == "-")
            value = a - b;
        else if (o == "*")
            value = a * b;
        else
        {
            if (b == 0)
                return Fail(op, "division by zero");
            value = o == "/" ? a / b : a % b;
        }
        // The operands fit in 32 bits, so the 64-bit results above cannot overflow. Even
        // -2147483648 / -1 is computed correctly as 2147483648 and then wraps back to -2147483648.
        value = Wrap(value);
    }
    return true;
}

// Applies the prefix operators from the innermost outwards and binds tighter than the binary ones,
// so -2 + 3 is 1. "!" gives 1 for 0 and 0 for other values; negating -2147483648 wraps to itself.
bool JamPlayer::Interpreter::Unary(size_t& pos, size_t end, int depth, int64_t& value)
{
    if (pos >= end)
        return Fail((*mTokens)[end - 1], "missing operand");
    if (depth > kExpressionDepth)
        return Fail((*mTokens)[pos], "expression nested too deeply");
    const Token& token = (*mTokens)[pos];
    if (token.kind == Token::Punct && (token.text == "-" || token.text == "!" || token.text == "~"))
    {
        ++pos;
        if (!Unary(pos, end, depth + 1, value))
            return false;
        value = token.text == "-" ? Wrap(-value) : token.text == "!" ? int64_t(value == 0) : Wrap(~value);
        return true;
    }
    return Primary(pos, end, depth, value);
}

// Reads a literal, a parenthesized expression, a function call, a variable or an array element,
// and leaves `pos` behind it. A whole array is refused, since it has no value as a number.
bool JamPlayer::Interpreter::Primary(size_t& pos, size_t end, int depth, int64_t& value)
{
    const Token& token = (*mTokens)[pos];
    if (token.kind == Token::Number)
    {
        value = Wrap(token.number);
        ++pos;
        return true;
    }
    if (token.kind == Token::Punct && token.text == "(")
    {
        ++pos;
        if (!Expression(pos, end, 1, depth + 1, value))
            return false;
        if (pos >= end || !IsPunct(pos, ")"))
            return Fail(token, "missing ')'");
        ++pos;
        return true;
    }
    if (token.kind != Token::Ident)
        return Fail(token, "unexpected '" + token.text + "'");
    ++pos;
    // A function only when "(" follows, so variables may have these names. The operand is read as
    // a parenthesized primary, and INT returns it unchanged because every value is already whole.
    if ((token.text == "INT" || token.text == "LOG2" || token.text == "SQRT") && pos < end &&
        IsPunct(pos, "("))
    {
        if (!Primary(pos, end, depth + 1, value))
            return false;
        if (token.text == "LOG2")
        {
            if (value <= 0)
                return Fail(token, "LOG2 of a number below 1");
            // Rounds up: LOG2(8) is 3, LOG2(9) is 4 and LOG2(1) is 0.
            int64_t bits = 0;
            while ((int64_t(1) << bits) < value)
                ++bits;
            value = bits;
        }
        else if (token.text == "SQRT")
        {
            if (value < 0)
                return Fail(token, "SQRT of a negative number");
            // Rounds down, so SQRT(10) is 3. Counting up takes at most 46340 rounds for a 32-bit
            // value.
            int64_t root = 0;
            while ((root + 1) * (root + 1) <= value)
                ++root;
            value = root;
        }
        return true;
    }
    Variable* variable = Find(token.text);
    if (variable == nullptr)
        return Fail(token, "unknown variable " + token.text);
    int64_t index = 0;
    if (pos < end && IsPunct(pos, "["))
    {
        if (!variable->array)
            return Fail(token, token.text + " is not an array");
        if (!ElementIndex(pos, end, *variable, depth + 1, index))
            return false;
    }
    else if (variable->array)
        return Fail(token, "array " + token.text + " used as a number");
    value =
        variable->boolean ? int64_t(GetBit(variable->bits, index)) : int64_t(variable->ints[size_t(index)]);
    return true;
}

// `pos` comes in at the "[" and goes out behind the "]". The check against the size is what allows
// callers to use the index on the stored data without another test.
bool JamPlayer::Interpreter::ElementIndex(size_t& pos, size_t end, const Variable& variable, int depth,
                                          int64_t& index)
{
    const Token& open = (*mTokens)[pos];
    ++pos;
    if (!Expression(pos, end, 1, depth + 1, index))
        return false;
    if (pos >= end || !IsPunct(pos, "]"))
        return Fail(open, "missing ']'");
    ++pos;
    if (index < 0 || index >= variable.size)
        return Fail(open, "index out of range");
    return true;
}

// Turns a Boolean variable, one element or a [a..b] range into a slice of the live variable, for
// reading or for writing. A plain Boolean becomes a slice of length 1.
bool JamPlayer::Interpreter::ResolveSlice(Range range, BitSlice& slice)
{
    const int line = range.Empty() ? 0 : (*mTokens)[range.begin].line;
    if (range.Empty() || (*mTokens)[range.begin].kind != Token::Ident)
        return Fail(line, "a Boolean array is needed");
    Variable* variable = Find((*mTokens)[range.begin].text);
    if (variable == nullptr || !variable->boolean)
        return Fail(line, "a Boolean variable is needed");
    slice.variable = variable;
    if (range.end == range.begin + 1)
    {
        slice.start = 0;
        slice.step = 1;
        slice.length = variable->size;
        return true;
    }
    if (!variable->array || !IsPunct(range.begin + 1, "[") || !IsPunct(range.end - 1, "]"))
        return Fail(line, "malformed array range");
    const Range inside{range.begin + 2, range.end - 1};
    // For a single element there is no "..", so `dots` is the end of the range, b stays equal to
    // a, and the length is 1.
    const size_t dots = FindWord(inside, "..");
    int64_t a = 0;
    if (!EvalInt(Range{inside.begin, dots}, a))
        return false;
    int64_t b = a;
    if (dots < inside.end && !EvalInt(Range{dots + 1, inside.end}, b))
        return false;
    if (a < 0 || b < 0 || a >= variable->size || b >= variable->size)
        return Fail(line, "array range out of bounds");
    // [high..low] keeps the array's order; [low..high] reverses it.
    slice.start = b;
    // [7..4] starts at element 4 and counts up, so bit 0 is element 4. [4..7] starts at element 7
    // and counts down. Both are 4 bits long.
    slice.step = a >= b ? 1 : -1;
    slice.length = (a >= b ? a - b : b - a) + 1;
    return true;
}

bool JamPlayer::Interpreter::EvalBits(Range range, Bits& bits, int64_t& length, bool& literal)
{
    const int line = range.Empty() ? 0 : (*mTokens)[range.begin].line;
    literal = false;
    if (range.end == range.begin + 1 &&
        ((*mTokens)[range.begin].kind == Token::Hex || (*mTokens)[range.begin].kind == Token::Binary))
    {
        const Token& token = (*mTokens)[range.begin];
        literal = true;
        const bool hex = token.kind == Token::Hex;
        const int64_t digits = int64_t(token.text.size());
        length = hex ? digits * 4 : digits;
        bits = MakeBits(length);
        // The last digit holds element 0.
        for (int64_t d = 0; d < digits; ++d)
        {
            const char c = token.text[size_t(digits - 1 - d)];
            if (!hex)
            {
                SetBit(bits, d, c == '1');
                continue;
            }
            // Tokenize has made the digits upper case, so 'A' is the only letter base needed. $1A
            // sets elements 1 and 3 from its last digit and element 4 from its first.
            const int nibble = std::isdigit(uchar(c)) ? c - '0' : c - 'A' + 10;
            for (int k = 0; k < 4; ++k)
                SetBit(bits, d * 4 + k, (nibble >> k) & 1);
        }
        return true;
    }
    BitSlice slice;
    // ResolveSlice has already recorded a more precise message, and Fail keeps that one.
    if (!ResolveSlice(range, slice))
        return Fail(line, "a Boolean array or literal is needed");
    length = slice.length;
    bits = MakeBits(length);
    for (int64_t k = 0; k < length; ++k)
        SetBit(bits, k, GetBit(slice.variable->bits, slice.start + slice.step * k));
    return true;
}

bool JamPlayer::Interpreter::EvalBitsFor(Range range, int64_t length, bool exact, Bits& bits)
{
    Bits got;
    int64_t gotLength = 0;
    bool literal = false;
    if (!EvalBits(range, got, gotLength, literal))
        return false;
    const Token& first = (*mTokens)[range.begin];
    if (literal)
    {
        // Digits beyond the wanted length are accepted when they are 0: for 4 bits $0F fits and
        // $1F does not. A hex literal could not otherwise fill a length that is no multiple of 4.
        for (int64_t k = length; k < gotLength; ++k)
            if (GetBit(got, k))
                return Fail(first, "literal longer than its array");
    }
    else if (exact ? gotLength != length : gotLength < length)
        return Fail(first, "array of the wrong length");
    bits = MakeBits(length);
    for (int64_t k = 0; k < std::min(length, gotLength); ++k)
        SetBit(bits, k, GetBit(got, k));
    return true;
}

JamPlayer::JamPlayer() = default;
JamPlayer::~JamPlayer() = default;

// Does nothing, so a derived class has to override it for the file's waits to take any time.
void JamPlayer::jam_delay(int64_t) {}

// Runs one action of text already in memory. The interpreter is new each time, so no variables or
// TAP state carry over from an earlier run. The action is made upper case to match the names that
// Tokenize stored.
int JamPlayer::RunText(const QByteArray& text, const QByteArray& action)
{
    mErrorText.clear();
    if (text.size() > mLimits.fileBytes)
    {
        mErrorText = QStringLiteral("file too large");
        return kPlayerError;
    }
    Interpreter interpreter(*this);
    const int code = interpreter.Run(text, action.toUpper().toStdString());
    mErrorText = interpreter.Error();
    return code;
}

// Takes arguments like a command line and skips the first, the program name. "-aPROGRAM" chooses
// the action and one other argument is the file. Another option or a second file is refused, and
// so is a file name that starts with "-".
int JamPlayer::Run(int argc, const char* const argv[])
{
    mErrorText.clear();
    QByteArray action;
    QString path;
    for (int k = 1; k < argc; ++k)
    {
        const QByteArray argument(argv[k] != nullptr ? argv[k] : "");
        if (argument.startsWith("-a"))
            action = argument.mid(2);
        else if (argument.startsWith('-') || !path.isEmpty())
        {
            mErrorText = QStringLiteral("unknown argument %1").arg(QString::fromLocal8Bit(argument));
            return kPlayerError;
        }
        else
            path = QString::fromLocal8Bit(argument);
    }
    if (action.isEmpty() || path.isEmpty())
    {
        mErrorText = QStringLiteral("an action and a file are needed");
        return kPlayerError;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
    {
        mErrorText = QStringLiteral("cannot open %1").arg(path);
        return kPlayerError;
    }
    // Checked before reading, so an oversized file is not loaded into memory; RunText repeats the
    // check for the text it is given.
    if (file.size() > mLimits.fileBytes)
    {
        mErrorText = QStringLiteral("file too large");
        return kPlayerError;
    }
    return RunText(file.readAll(), action);
}
