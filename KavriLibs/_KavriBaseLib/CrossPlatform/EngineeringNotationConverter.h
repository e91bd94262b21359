#pragma once
#include <QString>
#include <vector>

// The decimal prefixes, from yotta down to yocto, closed by an end mark with power 999.
class EngineeringNotationConverter
{
public:
    struct Prefix
    {
        int number;
        int power;
        QString name;
        QString symbol;
    };

    static constexpr int EndMarkPower = 999;

    EngineeringNotationConverter();

    const std::vector<Prefix>& GetPrefixes() const { return mPrefixes; }
    // The row for a power of ten, or null when there is none.
    const Prefix* FindByPower(int power) const;
    const Prefix* FindBySymbol(const QString& symbol) const;

private:
    std::vector<Prefix> mPrefixes;
};

extern const EngineeringNotationConverter engineeringNotationConverter;
