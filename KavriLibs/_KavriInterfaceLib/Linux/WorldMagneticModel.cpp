/*
 * Parses a geomagnetic coefficient file and sums the spherical-harmonic field it describes at a
 * given place and time. Read loads the bytes and hands them to Parse, which fills the members only
 * after the whole text has passed its checks, so a failed parse leaves an empty model. FieldAt
 * refuses to work on an empty model; otherwise it converts the position to geocentric coordinates,
 * builds the Legendre functions, sums the terms and rotates the result back to the ellipsoid's
 * axes.
 */
#include "WorldMagneticModel.h"

#include <QFile>
#include <QList>

#include <cmath>

namespace
{
// WGS-84 ellipsoid and the model's reference radius (km).
constexpr double kSemiMajorAxisKm = 6378.137;
constexpr double kFlattening = 1 / 298.257223563;
constexpr double kReferenceRadiusKm = 6371.2;
// Far beyond any coefficient of the Earth's field (nT); bounds the sum for a made-up file.
constexpr double kMaxCoefficient = 1e6;
constexpr double kMinEpoch = 1900;
constexpr double kMaxEpoch = 2200;
// Heights the sum stays meaningful for: well inside the Earth to far out in space (km).
constexpr double kMinHeightKm = -1000;
constexpr double kMaxHeightKm = 1e5;
constexpr double kPi = 3.14159265358979323846;

int TermIndex(int n, int m)
{
    // Packs the triangle 0 <= m <= n row by row: (1,0) is 1, (1,1) is 2, (2,0) is 3. Slot 0,
    // degree 0, has no line in the file.
    return n * (n + 1) / 2 + m;
}

bool IsEndMarker(const QByteArray& line)
{
    // A shorter run of 9s is not taken as the end and fails later as a malformed line.
    if (line.size() < 4)
        return false;
    for (char c : line)
        if (c != '9')
            return false;
    return true;
}

bool ParseNumber(const QByteArray& token, double& value)
{
    bool ok = false;
    value = token.toDouble(&ok);
    return ok && std::isfinite(value);
}

double Radians(double degrees)
{
    return degrees * kPi / 180;
}

double Degrees(double radians)
{
    return radians * 180 / kPi;
}
} // namespace

void WorldMagneticModel::Clear()
{
    mEpoch = 0;
    mName.clear();
    mReleaseDate.clear();
    mMaxDegree = 0;
    mG.clear();
    mH.clear();
    mDg.clear();
    mDh.clear();
}

WorldMagneticModel::ReadResult WorldMagneticModel::Read(const QString& path)
{
    Clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    // Asking for one byte over the limit lets Parse still refuse a file whose reported size was
    // too small.
    return Parse(file.read(kMaxFileBytes + 1));
}

WorldMagneticModel::ReadResult WorldMagneticModel::Parse(const QByteArray& text)
{
    Clear();
    if (text.size() > kMaxFileBytes)
        return {};
    const int terms = TermIndex(kMaxDegree, kMaxDegree) + 1;
    // Terms collect in locals sized for the highest degree, so an early return never leaves half a
    // model in the members.
    std::vector<double> g(terms, 0.0), h(terms, 0.0), dg(terms, 0.0), dh(terms, 0.0);
    std::vector<bool> seen(terms, false);
    double epoch = 0;
    QString name, released;
    bool haveHeader = false;
    int maxDegree = 0;
    int count = 0;
    int lineNumber = 0;
    bool ended = false;
    for (const QByteArray& raw : text.split('\n'))
    {
        // Blank lines count too, so a reported fault matches the line an editor shows.
        ++lineNumber;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> tokens = line.simplified().split(' ');
        if (!haveHeader)
        {
            if (tokens.size() != 3 || !ParseNumber(tokens[0], epoch) || epoch < kMinEpoch ||
                epoch > kMaxEpoch)
                return {ReadStatus::BadHeader, lineNumber};
            name = QString::fromLatin1(tokens[1]);
            released = QString::fromLatin1(tokens[2]);
            haveHeader = true;
            continue;
        }
        // Must precede the token count check, since the marker is a single token and would be
        // refused as a bad line. Text after the marker is ignored.
        if (IsEndMarker(line))
        {
            ended = true;
            break;
        }
        if (tokens.size() != 6)
            return {ReadStatus::BadLine, lineNumber};
        bool nOk = false, mOk = false;
        const int n = tokens[0].toInt(&nOk);
        const int m = tokens[1].toInt(&mOk);
        double values[4];
        for (int i = 0; i < 4; ++i)
            if (!ParseNumber(tokens[i + 2], values[i]) || std::fabs(values[i]) > kMaxCoefficient)
                return {ReadStatus::BadLine, lineNumber};
        if (!nOk || !mOk)
            return {ReadStatus::BadLine, lineNumber};
        if (n < 1 || n > kMaxDegree || m < 0 || m > n)
            return {ReadStatus::BadDegree, lineNumber};
        const int index = TermIndex(n, m);
        if (seen[index])
            return {ReadStatus::DuplicateDegree, lineNumber};
        seen[index] = true;
        g[index] = values[0];
        h[index] = values[1];
        dg[index] = values[2];
        dh[index] = values[3];
        maxDegree = std::max(maxDegree, n);
        // Since duplicates and out-of-range pairs are refused, the total alone later proves the
        // triangle has no gaps: degree 12 needs 12 * 15 / 2 = 90 lines.
        ++count;
    }
    if (!haveHeader)
        return {ReadStatus::BadHeader, 0};
    if (!ended)
        return {ReadStatus::NoEndMarker, 0};
    // Degree n has n + 1 pairs; degrees 1..N have N (N + 3) / 2.
    if (count != maxDegree * (maxDegree + 3) / 2)
        return {ReadStatus::MissingTerms, 0};

    mEpoch = epoch;
    mName = name;
    mReleaseDate = released;
    mMaxDegree = maxDegree;
    // One more than the terms read, because the unused degree 0 slot is kept: 91 for degree 12.
    const int used = TermIndex(maxDegree, maxDegree) + 1;
    mG.assign(g.begin(), g.begin() + used);
    mH.assign(h.begin(), h.begin() + used);
    mDg.assign(dg.begin(), dg.begin() + used);
    mDh.assign(dh.begin(), dh.begin() + used);
    return {ReadStatus::Ok, 0};
}

bool WorldMagneticModel::FieldAt(double latitude, double longitude, double heightKm, double decimalYear,
                                 FieldElements& elements) const
{
    // The range tests are negated so that a NaN height, which fails every comparison, is refused
    // as well.
    if (mMaxDegree < 1 || !std::isfinite(latitude) || !std::isfinite(longitude) ||
        !std::isfinite(decimalYear) || !(latitude >= -90 && latitude <= 90) ||
        !(heightKm >= kMinHeightKm && heightKm <= kMaxHeightKm))
        return false;

    // Geodetic to spherical (geocentric) coordinates.
    const double phi = Radians(latitude);
    // Folds the longitude into -180..180, so 350 and -10 give the same angle.
    const double lambda = Radians(std::remainder(longitude, 360.0));
    const double e2 = kFlattening * (2 - kFlattening);
    const double sinPhi = std::sin(phi);
    // Radius of curvature in the east-west plane. p is then the distance from the Earth's axis and
    // z the height above the equatorial plane; on the equator at height 0, r is 6378.137 km.
    const double primeVertical = kSemiMajorAxisKm / std::sqrt(1 - e2 * sinPhi * sinPhi);
    const double p = (primeVertical + heightKm) * std::cos(phi);
    const double z = (primeVertical * (1 - e2) + heightKm) * sinPhi;
    const double r = std::hypot(p, z);
    const double phiSpherical = std::asin(z / r);
    const double x = std::sin(phiSpherical);
    const double t = std::cos(phiSpherical);

    // Schmidt semi-normalised associated Legendre functions of sin(phi') and their derivatives by phi'.
    const int count = TermIndex(mMaxDegree, mMaxDegree) + 1;
    std::vector<double> P(count, 0.0), dP(count, 0.0);
    P[0] = 1;
    for (int n = 1; n <= mMaxDegree; ++n)
    {
        for (int m = 0; m < n; ++m)
        {
            // Each term comes from degrees n - 1 and n - 2 at the same order, so degrees must be
            // built in ascending order. For n = 2, m = 0, k1 is 3/2 and k2 is 1/2, giving (3x² -
            // 1) / 2. The derivatives follow by the product rule, as x changes by t and t by -x.
            const double nm = double(n) * n - double(m) * m;
            const double k1 = (2 * n - 1) / std::sqrt(nm);
            const int i1 = TermIndex(n - 1, m);
            P[TermIndex(n, m)] = k1 * x * P[i1];
            dP[TermIndex(n, m)] = k1 * (x * dP[i1] + t * P[i1]);
            if (n - 2 >= m)
            {
                const double k2 = std::sqrt((double(n - 1) * (n - 1) - double(m) * m) / nm);
                const int i2 = TermIndex(n - 2, m);
                P[TermIndex(n, m)] -= k2 * P[i2];
                dP[TermIndex(n, m)] -= k2 * dP[i2];
            }
        }
        // The diagonal term has no lower degree at its own order, so it grows from the previous
        // diagonal. Degree 1 is an exception in the Schmidt normalisation: its factor is 1, where
        // the formula would give sqrt(1/2).
        const double k = n > 1 ? std::sqrt(1 - 1.0 / (2 * n)) : 1.0;
        const int d = TermIndex(n - 1, n - 1);
        P[TermIndex(n, n)] = k * t * P[d];
        dP[TermIndex(n, n)] = k * (t * dP[d] - x * P[d]);
    }

    // The gradient of the potential in spherical north, east and down components.
    const double dt = decimalYear - mEpoch;
    double north = 0, east = 0, down = 0;
    double ratio = kReferenceRadiusKm / r;
    // Each degree multiplies in one more ratio before use, so degree n is scaled by ratio^(n + 2),
    // starting with the cube for the dipole.
    double power = ratio * ratio;
    for (int n = 1; n <= mMaxDegree; ++n)
    {
        power *= ratio;
        for (int m = 0; m <= n; ++m)
        {
            const int i = TermIndex(n, m);
            const double g = mG[i] + dt * mDg[i];
            const double h = mH[i] + dt * mDh[i];
            const double c = std::cos(m * lambda);
            const double s = std::sin(m * lambda);
            north -= power * (g * c + h * s) * dP[i];
            // Order 0 adds nothing here because of the factor m; the division by the cosine of the
            // latitude waits until after the loop.
            east += power * m * (g * s - h * c) * P[i];
            down -= power * (n + 1) * (g * c + h * s) * P[i];
        }
    }
    // At the poles cos(phi') is a rounding residue, never 0; the ratio P / cos stays finite there.
    east /= t;

    // Back to the ellipsoid's north and down.
    const double psi = phiSpherical - phi;
    // Rotates by the small angle between the geocentric and geodetic verticals, which vanishes at
    // the equator. East is perpendicular to that plane and stays as it is.
    elements.north = north * std::cos(psi) - down * std::sin(psi);
    elements.east = east;
    elements.down = north * std::sin(psi) + down * std::cos(psi);
    elements.horizontal = std::hypot(elements.north, elements.east);
    elements.total = std::hypot(elements.horizontal, elements.down);
    // Horizontal is never negative, so inclination stays within -90..90, while declination covers
    // the full circle as -180..180.
    elements.inclination = Degrees(std::atan2(elements.down, elements.horizontal));
    elements.declination = Degrees(std::atan2(elements.east, elements.north));
    return true;
}

double WorldMagneticModel::DecimalYear(const QDate& date)
{
    // 1 January gives the whole year, and 31 December 2020 gives 2020 + 365/366, so the result
    // stays below the next year.
    return date.year() + (date.dayOfYear() - 1) / double(date.daysInYear());
}
