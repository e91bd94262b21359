/*
 * Checks redo and undo of the basic renderer properties with one block per row of the
 * KAVRI_RENDER_BASIC_PROPERTIES table. A row's undo kind picks a macro, which makes a fresh
 * property set, asks OtherValue for a value unlike the default and runs a command forward and
 * back. Stored works out what the setter should leave after its limits, so a limit changed in the
 * setter has to be changed there too.
 */
#include "ZDataRenderBasicProperties.h"
#include "ZRedoUndoBasicPropertyChange.h"

#include <QByteArray>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{
using BasicProperty = ZDataRenderBasicProperties::AvailableProperties;

// A value unlike the current one, and what the command stores for it after its limits.
bool OtherValue(bool current)
{
    return !current;
}
int OtherValue(int current)
{
    return current + 3;
}
double OtherValue(double current)
{
    // Both results are exact in binary and lie between 0 and 1, so an opacity can take either: 1.0
    // gives 0.5, and 0.5 gives 0.75.
    return current == 0.5 ? 0.75 : 0.5;
}
double Stored(const char* undo, double value)
{
    // A property that reads 2.0 is asked for 0.5 and is expected to hold 1.0 after redo.
    if (qstrcmp(undo, "AtLeastOne") == 0)
        return std::max(value, 1.0);
    return value;
}
// A double goes to the plain overload above, which wins over a template on an equal match; other
// types come back from here unchanged.
template <typename T> T Stored(const char*, T value)
{
    return value;
}
} // namespace

// Redo stores through the property's own setter and undo brings back what was there, for every property
// an undo command may name; a wrong getter, setter or value slot in the generated switch shows here.
TEST(RendererPropertyUndoTest, EveryUndoablePropertyIsSetByRedoAndRestoredByUndo)
{
#define KAVRI_TEST_UNDO_Plain(Name, Type) KAVRI_TEST_UNDO_ROW(Name, Type, "Plain")
#define KAVRI_TEST_UNDO_AtLeastOne(Name, Type) KAVRI_TEST_UNDO_ROW(Name, Type, "AtLeastOne")
#define KAVRI_TEST_UNDO_ClampedOpacity(Name, Type) KAVRI_TEST_UNDO_ROW(Name, Type, "ClampedOpacity")
// Expands to nothing, so a table row without undo gets no block.
#define KAVRI_TEST_UNDO_None(Name, Type)
#define KAVRI_TEST_UNDO_ROW(Name, Type, Undo)                                                                \
    {                                                                                                        \
        SCOPED_TRACE(#Name);                                                                                 \
        ZDataRenderBasicProperties properties;                                                               \
        const Type before = properties.Get##Name();                                                          \
        const Type value = OtherValue(before);                                                               \
        ZRedoUndoBasicPropertyChange command(properties, BasicProperty::Name, value);                        \
        EXPECT_EQ(command.GetProperty(), BasicProperty::Name);                                               \
        command.redo();                                                                                      \
        EXPECT_EQ(properties.Get##Name(), Stored(Undo, value));                                              \
        EXPECT_NE(properties.Get##Name(), before);                                                           \
        command.undo();                                                                                      \
        EXPECT_EQ(properties.Get##Name(), before);                                                           \
    }
// Pasting the Undo column onto the macro name selects the block; a new undo kind in the table
// needs a macro of its own here, or the test does not compile.
#define KAVRI_TEST_UNDO(Name, Id, Type, Save, Key, Restore, Undo, UndoText) KAVRI_TEST_UNDO_##Undo(Name, Type)
    KAVRI_RENDER_BASIC_PROPERTIES(KAVRI_TEST_UNDO)
#undef KAVRI_TEST_UNDO
#undef KAVRI_TEST_UNDO_ROW
#undef KAVRI_TEST_UNDO_None
#undef KAVRI_TEST_UNDO_ClampedOpacity
#undef KAVRI_TEST_UNDO_AtLeastOne
#undef KAVRI_TEST_UNDO_Plain
}
