#include "ZCalcStringGenerator.h"

QString ZCalcStringGenerator::ConvertNumberStringToSuperscript(const char* text, bool& allDigits)
{
    static const char16_t kDigits[10] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                         0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    allDigits = true;
    QString result;
    if (!text)
        return result;
    for (const char* p = text; *p; ++p)
    {
        if (*p == '-' && p == text)
            result.append(QChar(0x207B));
        else if (*p >= '0' && *p <= '9')
            result.append(QChar(kDigits[*p - '0']));
        else
            allDigits = false;
    }
    return result;
}
