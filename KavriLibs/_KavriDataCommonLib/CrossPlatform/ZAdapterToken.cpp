/*
 * Builds the value objects that describe one change to a column's adapter chain, and derives the
 * description that reverses such a change. Each factory fixes the action, adapter type and code
 * and packs its arguments into the variant parameters from left to right; no adapter is touched
 * here. Undo works from two tokens, the request and the state reported before it, because the old
 * parameters can only come from that state.
 */
#include "ZAdapterToken.h"
#include "ZDataValue.h"
#include "ZStringValue.h"

const ZAdapterToken ZAdapterToken::EMPTY_TOKEN;

ZAdapterToken::ZAdapterToken(int action, ZData::DataAdapterType::Enum type, int code, const QVariant& first,
                             const QVariant& second, const QVariant& third)
    : mAction(action), mType(type), mCode(code), mFirst(first), mSecond(second), mThird(third)
{
}

bool ZAdapterToken::operator==(const ZAdapterToken& other) const
{
    // The action takes part too, so a reported state with action 0 differs from a request that has
    // the same type, code and parameters.
    return mAction == other.mAction && mType == other.mType && mCode == other.mCode &&
           mFirst == other.mFirst && mSecond == other.mSecond && mThird == other.mThird;
}

ZAdapterToken ZAdapterToken::CreateAdapterRemovalToken(ZData::DataAdapterType::Enum type)
{
    return ZAdapterToken(Remove, type, 0);
}

ZAdapterToken ZAdapterToken::CreateEditSmoothSpanAdapterToken(int span)
{
    return ZAdapterToken(ChangeOrAdd, ZData::DataAdapterType::Smoothing, 49, QVariant(span));
}

ZAdapterToken ZAdapterToken::CreateEditOffsetAdapterToken(double offset)
{
    return ZAdapterToken(ChangeOrAdd, ZData::DataAdapterType::Offset, 300, QVariant(offset));
}

ZAdapterToken ZAdapterToken::CreatePreviewSlidingWindowAdapterToken(unsigned int a, unsigned int b)
{
    return ZAdapterToken(ChangeOrAdd, ZData::DataAdapterType::PreviewSlidingWindow, 3, QVariant(a),
                         QVariant(b));
}

ZAdapterToken ZAdapterToken::CreatePreviewFixedValueAdapterToken(unsigned int start, unsigned int count,
                                                                 const ZDataValue& value)
{
    return ZAdapterToken(ChangeOrAdd, ZData::DataAdapterType::PreviewFixedValue, 1, QVariant(start),
                         QVariant(count), QVariant(value.GetRealOrNaN()));
}

ZAdapterToken ZAdapterToken::CreatePreviewFixedStringValueAdapterToken(unsigned int start, unsigned int count,
                                                                       const ZStringValue& text)
{
    return ZAdapterToken(ChangeOrAdd, ZData::DataAdapterType::PreviewFixedText, 4, QVariant(start),
                         QVariant(count), QVariant(text.GetString()));
}

ZAdapterToken ZAdapterToken::CreatePreviewFixedLengthAdapterToken(unsigned int count, double spacing)
{
    return ZAdapterToken(ChangeOrAdd, ZData::DataAdapterType::PreviewFixedLength, 2, QVariant(count),
                         QVariant(spacing));
}

ZAdapterToken ZAdapterToken::CreateUndoAdapterToken(const ZAdapterToken& request,
                                                    const ZAdapterToken& current)
{
    // Type 0 is Undefined, the type of a default-built token, so passing such a token means there
    // was no adapter.
    const bool hadAdapter = current.mType != 0;
    ZAdapterToken undo;
    switch (request.mAction)
    {
    case Add:
    case ChangeOrAdd:
        // With nothing there before, the request amounts to an add and is undone by removal: an
        // Offset request of 2.5 gives Remove, type 1007, code 0.
        if (!hadAdapter)
            return CreateAdapterRemovalToken(request.mType);
        if (request.mAction == Add)
            return ZAdapterToken();
        // Copying the state restores its code and all three parameters; only the action is
        // replaced, since a reported state may carry action 0.
        undo = current;
        undo.mAction = Change;
        return undo;
    case Remove:
    case Change:
        if (!hadAdapter)
            return ZAdapterToken();
        undo = current;
        // A removed adapter has to be added again, while a changed one is still there and only
        // gets its old parameters back.
        undo.mAction = request.mAction == Remove ? Add : Change;
        return undo;
    default:
        return ZAdapterToken();
    }
}
