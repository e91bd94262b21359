#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>

#include <vector>

// The Earth's main magnetic field from a spherical-harmonic model in the public "WMM.COF" coefficient
// format: a header line (epoch, model name, release date), one line "n m g h dg dh" per coefficient
// pair (nT, nT/year) and a closing line of 9s. The field is summed at a geodetic position on the
// WGS-84 ellipsoid and a decimal year, the coefficients moved from the epoch by their secular variation.
class WorldMagneticModel
{
public:
    // The highest degree read: the published model's.
    static constexpr int kMaxDegree = 12;
    // A coefficient file is a few kilobytes; anything far larger is not one.
    static constexpr int kMaxFileBytes = 64 * 1024;

    enum class ReadStatus
    {
        Ok,
        Unreadable,      // no file, or it cannot be opened or is too large
        BadHeader,       // the first line is not "epoch name date" with a usable epoch
        BadLine,         // a coefficient line is not six finite numbers
        BadDegree,       // n outside 1..kMaxDegree or m outside 0..n
        DuplicateDegree, // the same n, m twice
        MissingTerms,    // some n, m up to the highest degree has no line
        NoEndMarker      // the text ends without the line of 9s
    };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::Unreadable;
        int line = 0; // 1-based line of the fault, 0 when it is not one line's
    };

    // Elements at one place and time: north, east and down components, horizontal and total intensity
    // (nT), inclination and declination (degrees, positive down and east).
    struct FieldElements
    {
        double north = 0;
        double east = 0;
        double down = 0;
        double horizontal = 0;
        double total = 0;
        double inclination = 0;
        double declination = 0;
    };

    ReadResult Read(const QString& path);
    ReadResult Parse(const QByteArray& text);

    // The highest degree read; 0 when nothing was read.
    int MaxDegree() const { return mMaxDegree; }
    double Epoch() const { return mEpoch; }
    const QString& ModelName() const { return mName; }
    const QString& ReleaseDate() const { return mReleaseDate; }

    // Latitude and longitude in degrees, height in km above the ellipsoid. False when no model is read or
    // the position or year is not a usable number (latitude outside -90..90).
    bool FieldAt(double latitude, double longitude, double heightKm, double decimalYear,
                 FieldElements& elements) const;

    // The year plus the elapsed part of it: day of the year less one over the days in the year.
    static double DecimalYear(const QDate& date);

private:
    void Clear();

    double mEpoch = 0;
    QString mName;
    QString mReleaseDate;
    int mMaxDegree = 0;
    // Indexed n (n + 1) / 2 + m.
    std::vector<double> mG, mH, mDg, mDh;
};
