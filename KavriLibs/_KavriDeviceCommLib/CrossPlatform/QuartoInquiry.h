#pragma once
#include <QString>

// The parts of an inquiry answer, laid out as a SCSI inquiry answer.
struct QuartoInquiry
{
    static constexpr int kAnswerSize = 36;
    QString vendor;
    QString product;
    QString revision;

    // False unless the whole answer came and its revision starts with a letter the interface uses.
    static bool Parse(const unsigned char* answer, int length, QuartoInquiry& inquiry);
};
