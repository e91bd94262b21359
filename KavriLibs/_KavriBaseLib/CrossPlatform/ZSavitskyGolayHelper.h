#pragma once

// Savitzky-Golay coefficients by least squares over the window. Matrices are 1-based rows of 10 doubles
// (row and column 0 unused), so at most 9 unknowns: polynomial order 8.
class ZSavitskyGolayHelper
{
public:
    static void ludcmp(double (*a)[10], int n, int* indx, double* d);
    static void lubksb(double (*a)[10], int n, int* indx, double* b);
    // Coefficients for nl points before and nr after the centre into c[1..np], wrap-around order:
    // point k (-nl..nr) goes to c[((np - k) mod np) + 1].
    static void savgol(double* c, int np, int nl, int nr, int ld, int m);
};
