// The logic-file player over a model TAP: the actions of our logic files, the language they use, and
// malformed files, which end the run with a message.
#include "FirmwareTestSupport.h"
#include "JamTestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace FirmwareTest;
using KavriTest::SimulatedJtagTap;

namespace
{
// Goes through the player's command-line entry, with the action glued to its switch, as in
// "-aPROGRAM". The byte arrays are named locals because argv only points into them and they must
// outlive the call to Run.
int RunFile(JamPlayer& player, const QString& path, const char* action)
{
    const QByteArray actionArgument = QByteArray("-a") + action;
    const QByteArray pathArgument = path.toLocal8Bit();
    const char* const argv[] = {"exe", actionArgument.constData(), pathArgument.constData()};
    return player.Run(3, argv);
}

QByteArray Procedure(const QByteArray& body)
{
    return "ACTION A = P;\nPROCEDURE P;\n" + body + "\nENDPROC;\n";
}
} // namespace

TEST(JamPlayerTest, ProgramWritesTheStoreThroughBlocksAndVerifyAcceptsIt)
{
    SimulatedJtagTap tap(kLogicIdcode, kLogicWords);
    TapPlayer player(tap);
    ASSERT_EQ(RunFile(player, JamFile("logic.jam"), "PROGRAM"), 0) << player.GetErrorText().toStdString();
    EXPECT_EQ(tap.Store(), LogicWords());
    // The same model TAP is used again, so VERIFY reads back what PROGRAM left in the store.
    EXPECT_EQ(RunFile(player, JamFile("logic.jam"), "VERIFY"), 0) << player.GetErrorText().toStdString();
    EXPECT_TRUE(player.GetErrorText().isEmpty());
    EXPECT_EQ(tap.GetState(), SimulatedJtagTap::Idle);
    // Single clocks only walk between states; the scans and waits go as blocks.
    EXPECT_LT(player.singles * 50, tap.Clocks());
}

TEST(JamPlayerTest, VerifyOfAChangedStoreExitsNonZero)
{
    SimulatedJtagTap tap(kLogicIdcode, kLogicWords);
    TapPlayer player(tap);
    ASSERT_EQ(RunFile(player, JamFile("logic.jam"), "PROGRAM"), 0);
    // Flips a single bit in word 200 of 256, so a verify that stopped early or compared only part
    // of a word would miss it.
    tap.SetWord(200, tap.Store()[200] ^ 0x00010000u);
    EXPECT_EQ(RunFile(player, JamFile("logic.jam"), "VERIFY"), 11);
    EXPECT_EQ(player.GetErrorText(), "exit code 11");
}

TEST(JamPlayerTest, AWrongIdcodeExitsNonZeroBeforeTheStoreIsTouched)
{
    // Adding 1 changes the lowest nibble. A change in the version nibble would not do, as the file
    // does not compare it.
    SimulatedJtagTap tap(kLogicIdcode + 1, kLogicWords);
    TapPlayer player(tap);
    EXPECT_EQ(RunFile(player, JamFile("logic.jam"), "PROGRAM"), 6);
    EXPECT_EQ(tap.Store(), std::vector<uint32_t>(kLogicWords, 0));
    EXPECT_EQ(RunFile(player, JamFile("logic.jam"), "VERIFY"), 6);
}

TEST(JamPlayerTest, AStoreProgrammedWithoutItsWaitsFailsVerify)
{
    QByteArray text = FileBytes(JamFile("logic.jam"));
    // The replacement below needs this exact text, indentation included. Without the check, a
    // reformatted file would leave the waits in place and the test would no longer exercise their
    // absence.
    ASSERT_TRUE(text.contains("        WAIT 10 CYCLES;\n"));
    text.replace("        WAIT 10 CYCLES;\n", "");
    SimulatedJtagTap tap(kLogicIdcode, kLogicWords);
    TapPlayer player(tap);
    // PROGRAM still exits with 0, since it does not notice that the words failed to take; only the
    // later VERIFY reports it.
    ASSERT_EQ(player.RunText(text, "PROGRAM"), 0);
    EXPECT_EQ(player.RunText(text, "VERIFY"), 11);
}

TEST(JamPlayerTest, ArgumentsNameAnActionAndAReadableFile)
{
    SimulatedJtagTap tap(kLogicIdcode, kLogicWords);
    TapPlayer player(tap);
    const QByteArray path = JamFile("logic.jam").toLocal8Bit();
    const char* const noAction[] = {"exe", path.constData()};
    EXPECT_EQ(player.Run(2, noAction), JamPlayer::kPlayerError);
    EXPECT_EQ(RunFile(player, JamFile("missing.jam"), "PROGRAM"), JamPlayer::kPlayerError);
    EXPECT_TRUE(player.GetErrorText().startsWith("cannot open"));
    EXPECT_EQ(RunFile(player, JamFile("logic.jam"), "ERASE"), JamPlayer::kPlayerError);
    EXPECT_EQ(player.GetErrorText(), "line 0: no action ERASE");
    // All three failures come before the TAP is clocked even once.
    EXPECT_EQ(tap.Clocks(), 0);
}

class JamLanguageTest : public ::testing::TestWithParam<const char*>
{
};

// Each action of the file exits with the number its name ends in.
TEST_P(JamLanguageTest, AnActionExitsWithTheCodeItsFeatureComputes)
{
    const std::string action = GetParam();
    SimulatedJtagTap tap(kLogicIdcode, 1);
    TapPlayer player(tap);
    // The expected code is whatever follows the last underscore, so PRECEDENCE_14 must exit with
    // 14. Searching from the end matters for names such as EMPTY_FOR_7, which hold more than one
    // underscore.
    EXPECT_EQ(RunFile(player, JamFile("language.jam"), action.c_str()),
              std::stoi(action.substr(action.rfind('_') + 1)))
        << player.GetErrorText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Actions, JamLanguageTest,
                         ::testing::Values("PRECEDENCE_14", "PARENTHESES_20", "OPERATORS_1", "FOR_55",
                                           "STEP_30", "EMPTY_FOR_7", "INTEGER_ARRAY_9", "SLICES_5", "CALL_4",
                                           "OPTIONAL_3", "DATA_12", "FUNCTIONS_25", "CLEAN_0", "LOCALS_2",
                                           "SCANS_1"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param); });

class JamStateTest : public ::testing::TestWithParam<int>
{
};

// From a pause state of each register the player walks the TAP to every one of its sixteen states.
TEST_P(JamStateTest, StateWalksTheTapToTheNamedState)
{
    // The order must match the state enumeration of the model TAP, because the parameter both
    // picks the name and is compared with the numeric state. For example, 6 is DRPAUSE in both.
    static const char* const kNames[] = {
        "RESET",    "IDLE",     "DRSELECT",  "DRCAPTURE", "DRSHIFT", "DREXIT1", "DRPAUSE", "DREXIT2",
        "DRUPDATE", "IRSELECT", "IRCAPTURE", "IRSHIFT",   "IREXIT1", "IRPAUSE", "IREXIT2", "IRUPDATE"};
    for (const char* from : {"DRPAUSE", "IRPAUSE"})
    {
        SimulatedJtagTap tap(kLogicIdcode, 1);
        TapPlayer player(tap);
        // The statement names two states, to be reached in turn: parameter 8 gives "STATE DRPAUSE
        // DRUPDATE;". When both names are equal, the walk must still end in that state.
        const QByteArray body = QByteArray("STATE ") + from + " " + kNames[GetParam()] + ";";
        ASSERT_EQ(player.RunText(Procedure(body), "A"), 0) << player.GetErrorText().toStdString();
        EXPECT_EQ(int(tap.GetState()), GetParam()) << from << " to " << kNames[GetParam()];
    }
}

INSTANTIATE_TEST_SUITE_P(States, JamStateTest, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::to_string(info.param); });

struct MalformedCase
{
    const char* name;
    QByteArray text;
    // A fragment that must occur somewhere in the message, with the line number included only
    // where a case pins it down.
    const char* error;
};

// GoogleTest finds this overload by the argument's type and prints the short name instead of
// dumping the raw bytes of the object.
void PrintTo(const MalformedCase& row, std::ostream* out)
{
    *out << row.name;
}

class JamMalformedTest : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(JamMalformedTest, AMalformedFileEndsTheRunWithItsMessage)
{
    SimulatedJtagTap tap(kLogicIdcode, 1);
    TapPlayer player(tap);
    JamPlayer::Limits limits;
    limits.statements = 100000;
    player.SetLimits(limits);
    EXPECT_EQ(player.RunText(GetParam().text, "A"), JamPlayer::kPlayerError);
    EXPECT_TRUE(player.GetErrorText().startsWith("line "));
    EXPECT_TRUE(player.GetErrorText().contains(QLatin1String(GetParam().error)))
        << player.GetErrorText().toStdString();
}

// Many cases sit just past a bound: A[2] has only elements 0 and 1, $1F needs five bits where B
// holds four, and DRSCAN 8 is given four bits. Others go far past one, such as 5000 nested
// parentheses or IFs, an array of the largest 32-bit signed size and a wait of 20 seconds. These
// must also end in a message, not in a crash, a huge allocation or a real delay.
INSTANTIATE_TEST_SUITE_P(
    Files, JamMalformedTest,
    ::testing::Values(
        MalformedCase{"MissingSemicolon", "ACTION A = P", "missing ';'"},
        MalformedCase{"MissingEndproc", "ACTION A = P;\nPROCEDURE P;\nEXIT 0;\n", "line 2: missing ENDPROC"},
        MalformedCase{"StatementOutsideAProcedure", "ACTION A = P;\nEXIT 0;\n", "line 2: statement outside"},
        MalformedCase{"ActionWithoutItsProcedure", "ACTION A = Q;\n", "names no procedure Q"},
        MalformedCase{"NextWithoutFor", Procedure("NEXT I;"), "line 3: NEXT without FOR"},
        MalformedCase{"UnknownStatement", Procedure("FROB 1;"), "line 3: unsupported statement FROB"},
        MalformedCase{"UnknownVariable", Procedure("EXIT X;"), "unknown variable X"},
        MalformedCase{"IndexOutOfRange", Procedure("INTEGER A[2];\nEXIT A[2];"),
                      "line 4: index out of range"},
        MalformedCase{"DivisionByZero", Procedure("INTEGER Z = 0;\nEXIT 1 / Z;"), "division by zero"},
        MalformedCase{"ShiftOutOfRange", Procedure("EXIT 1 << 40;"), "shift out of range"},
        MalformedCase{"HugeArray", Procedure("BOOLEAN B[2147483647];"), "array size out of range"},
        MalformedCase{"EndlessLoop", Procedure("INTEGER I;\nFOR I = 0 TO 1;\nI = 0;\nNEXT I;"),
                      "too many statements"},
        MalformedCase{"EndlessRecursion", Procedure("CALL P;"), "calls nested too deeply"},
        MalformedCase{"DeepExpression",
                      Procedure("EXIT " + QByteArray(5000, '(') + "1" + QByteArray(5000, ')') + ";"),
                      "nested too deeply"},
        MalformedCase{"DeepIf", Procedure(QByteArray("IF 1 THEN ").repeated(5000) + "EXIT 1;"),
                      "IF nested too deeply"},
        MalformedCase{"LongWait", Procedure("WAIT 20000000 USEC;"), "WAIT too long"},
        MalformedCase{"UnterminatedString", "NOTE \"x;\n", "unterminated string"},
        MalformedCase{"CompressedData", Procedure("BOOLEAN B[8] = @abc;"), "compressed"},
        MalformedCase{"EmptyScan", Procedure("IRSCAN 0, $0;"), "scan length out of range"},
        MalformedCase{"LiteralLongerThanItsArray", Procedure("BOOLEAN B[4] = $1F;"), "literal longer"},
        MalformedCase{"ScanDataShorterThanTheScan", Procedure("BOOLEAN B[4];\nDRSCAN 8, B;"), "wrong length"},
        MalformedCase{"CompareWithoutItsResult", Procedure("DRSCAN 8, $00, COMPARE $00, $FF;"),
                      "malformed scan"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });
