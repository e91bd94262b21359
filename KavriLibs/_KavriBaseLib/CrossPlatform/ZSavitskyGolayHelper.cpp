#include "ZSavitskyGolayHelper.h"

#include <QDebug>

#include <cmath>

namespace
{
// Rows and columns 1 to 9 of the fixed 10-column matrices.
constexpr int kMaxUnknowns = 9;
constexpr double kTiny = 1.0e-20;
} // namespace

void ZSavitskyGolayHelper::ludcmp(double (*a)[10], int n, int* indx, double* d)
{
    if (n < 1 || n > kMaxUnknowns)
    {
        return;
    }

    // Implicit pivoting: each row is compared by its elements relative to its largest one.
    double rowScale[kMaxUnknowns + 1] = {};
    for (int i = 1; i <= n; ++i)
    {
        double largest = 0.0;
        for (int j = 1; j <= n; ++j)
        {
            largest = std::max(largest, std::fabs(a[i][j]));
        }
        if (largest == 0.0)
        {
            qDebug().noquote() << QStringLiteral("Singular matrix in routine LUDCMP");
            rowScale[i] = 1.0;
        }
        else
        {
            rowScale[i] = 1.0 / largest;
        }
    }

    *d = 1.0;
    for (int j = 1; j <= n; ++j)
    {
        // Upper part of column j.
        for (int i = 1; i < j; ++i)
        {
            double sum = a[i][j];
            for (int k = 1; k < i; ++k)
            {
                sum -= a[i][k] * a[k][j];
            }
            a[i][j] = sum;
        }

        // Lower part of column j, remembering the best pivot.
        double best = 0.0;
        int pivotRow = j;
        for (int i = j; i <= n; ++i)
        {
            double sum = a[i][j];
            for (int k = 1; k < j; ++k)
            {
                sum -= a[i][k] * a[k][j];
            }
            a[i][j] = sum;
            const double merit = rowScale[i] * std::fabs(sum);
            if (merit >= best)
            {
                best = merit;
                pivotRow = i;
            }
        }

        if (pivotRow != j)
        {
            for (int k = 1; k <= n; ++k)
            {
                std::swap(a[pivotRow][k], a[j][k]);
            }
            *d = -*d;
            rowScale[pivotRow] = rowScale[j];
        }
        indx[j] = pivotRow;

        if (a[j][j] == 0.0)
        {
            a[j][j] = kTiny;
        }
        if (j != n)
        {
            const double inversePivot = 1.0 / a[j][j];
            for (int i = j + 1; i <= n; ++i)
            {
                a[i][j] *= inversePivot;
            }
        }
    }
}

void ZSavitskyGolayHelper::lubksb(double (*a)[10], int n, int* indx, double* b)
{
    if (n < 1 || n > kMaxUnknowns)
    {
        return;
    }

    // Forward substitution with the row exchanges of the decomposition (L has a unit diagonal).
    for (int i = 1; i <= n; ++i)
    {
        const int row = indx[i];
        double sum = b[row];
        b[row] = b[i];
        for (int j = 1; j < i; ++j)
        {
            sum -= a[i][j] * b[j];
        }
        b[i] = sum;
    }
    for (int i = n; i >= 1; --i)
    {
        double sum = b[i];
        for (int j = i + 1; j <= n; ++j)
        {
            sum -= a[i][j] * b[j];
        }
        b[i] = sum / a[i][i];
    }
}

void ZSavitskyGolayHelper::savgol(double* c, int np, int nl, int nr, int ld, int m)
{
    if (np <= nl + nr)
    {
        return;
    }
    // The fixed matrices hold at most order 8; a derivative above the order has no row to solve for.
    if (nl < 0 || nr < 0 || m < 0 || m + 1 > kMaxUnknowns || ld < 0 || ld > m)
    {
        return;
    }

    // Power sums over the window offsets k = -nl..nr; the normal matrix of the fit is a[i][j] = sum k^(i+j).
    double powerSums[2 * (kMaxUnknowns - 1) + 1] = {};
    for (int k = -nl; k <= nr; ++k)
    {
        double power = 1.0;
        for (int p = 0; p <= 2 * m; ++p)
        {
            powerSums[p] += power;
            power *= k;
        }
    }

    const int n = m + 1;
    double a[kMaxUnknowns + 1][10] = {};
    for (int i = 0; i <= m; ++i)
    {
        for (int j = 0; j <= m; ++j)
        {
            a[i + 1][j + 1] = powerSums[i + j];
        }
    }

    int indx[kMaxUnknowns + 1] = {};
    double parity = 1.0;
    ludcmp(a, n, indx, &parity);

    // Row ld of the inverse normal matrix: the weights of the fitted polynomial's coefficient of k^ld.
    double b[kMaxUnknowns + 1] = {};
    b[ld + 1] = 1.0;
    lubksb(a, n, indx, b);

    for (int i = 1; i <= np; ++i)
    {
        c[i] = 0.0;
    }
    for (int k = -nl; k <= nr; ++k)
    {
        double sum = 0.0;
        double power = 1.0;
        for (int j = 0; j <= m; ++j)
        {
            sum += b[j + 1] * power;
            power *= k;
        }
        c[((np - k) % np) + 1] = sum;
    }
}
