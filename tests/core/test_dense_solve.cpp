// The small dense linear algebra of the methods of several stations, held to what is known of
// each answer: eigenvalues of a matrix known in closed form, a tridiagonal form that gives its
// matrix back, and the rank tests that make the methods fall back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "calc/stations/dense_solve.h"

namespace {

using namespace zorvale;

TEST(DenseSolve, FindsTheEigenvaluesOfTheSecondDifferenceMatrix) {
    // tridiag(-1, 2, -1) of order n, its eigenvalues 2 - 2 cos(k pi / (n + 1)), with its rows
    // and columns shuffled so that the reduction has real work to do.
    const std::size_t n = 40;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = (i * 17) % n;
    std::vector<double> a(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        a[order[i] * n + order[i]] = 2.0;
        if (i + 1 < n) {
            a[order[i] * n + order[i + 1]] = -1.0;
            a[order[i + 1] * n + order[i]] = -1.0;
        }
    }
    const TridiagonalForm form = ReduceToTridiagonal(a, n);
    std::vector<double> x(n, 0.0), values;
    ASSERT_TRUE(TridiagonalEigenvalues(form, values, x.data()));
    std::sort(values.begin(), values.end());
    for (std::size_t k = 1; k <= n; ++k) {
        EXPECT_NEAR(values[k - 1], 2.0 - 2.0 * std::cos(k * std::numbers::pi / (n + 1)), 1e-12)
            << k;
    }
}

TEST(DenseSolve, ItsTridiagonalFormGivesTheMatrixBackAndTheRotationsKeepLengths) {
    const std::size_t n = 25;
    std::mt19937_64 random(5);
    std::normal_distribution<double> normal;
    std::vector<double> a(n * n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j <= i; ++j) a[i * n + j] = a[j * n + i] = normal(random);
    }
    const TridiagonalForm form = ReduceToTridiagonal(a, n);
    const std::vector<double> q = TridiagonalQ(form);
    // Q T Q' = A, and Q x by ApplyTridiagonalQ is Q times x.
    std::vector<double> t(n * n, 0.0), qt(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        t[i * n + i] = form.diagonal[i];
        if (i > 0) t[i * n + i - 1] = t[(i - 1) * n + i] = form.offDiagonal[i];
    }
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k) qt[i * n + j] += q[i * n + k] * t[k * n + j];
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < n; ++k) sum += qt[i * n + k] * q[j * n + k];
            EXPECT_NEAR(sum, a[i * n + j], 1e-12) << i << ", " << j;
        }
    }
    std::vector<double> x(n), applied(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = normal(random);
    applied = x;
    ApplyTridiagonalQ(form, applied.data());
    for (std::size_t i = 0; i < n; ++i) {
        double expected = 0;
        for (std::size_t k = 0; k < n; ++k) expected += q[i * n + k] * x[k];
        EXPECT_NEAR(applied[i], expected, 1e-12);
    }
    ApplyTridiagonalQTranspose(form, applied.data());
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(applied[i], x[i], 1e-12);
    // The eigenvalues' rotations turn x into its coordinates in the eigenvectors: its length
    // stays, and sum_j values_j z_j^2 is x' A x.
    std::vector<double> z = x, values;
    ApplyTridiagonalQTranspose(form, z.data());
    ASSERT_TRUE(TridiagonalEigenvalues(form, values, z.data()));
    double length = 0, quadratic = 0, expectedLength = 0, expectedQuadratic = 0;
    for (std::size_t j = 0; j < n; ++j) {
        length += z[j] * z[j];
        quadratic += values[j] * z[j] * z[j];
        expectedLength += x[j] * x[j];
        for (std::size_t k = 0; k < n; ++k) expectedQuadratic += x[j] * a[j * n + k] * x[k];
    }
    EXPECT_NEAR(length, expectedLength, 1e-10);
    EXPECT_NEAR(quadratic, expectedQuadratic, 1e-10);
    // The shifted solve: (T + s I) y = x, s beyond any eigenvalue's reach below zero.
    const ShiftedTridiagonal shifted(form, 3.0 + 2.0 * n);
    std::vector<double> y = x;
    shifted.Solve(y.data());
    for (std::size_t i = 0; i < n; ++i) {
        double row = (form.diagonal[i] + 3.0 + 2.0 * n) * y[i];
        if (i > 0) row += form.offDiagonal[i] * y[i - 1];
        if (i + 1 < n) row += form.offDiagonal[i + 1] * y[i + 1];
        EXPECT_NEAR(row, x[i], 1e-10);
    }
}

TEST(DenseSolve, TellsADependentColumnWhateverItsScale) {
    // Columns 1, z and 3 z - 2 (dependent), at the scales of metres and of millimetres: Cholesky
    // of X'X must fail for both, and succeed once the dependent column is a true third one.
    for (const double scale : {1.0, 1e-3, 1e6}) {
        std::vector<double> normal(9, 0.0), independent(9, 0.0);
        for (int i = 0; i < 10; ++i) {
            const double z = scale * (100.0 + 37.0 * i);
            const double dependent[] = {1.0, z, 3.0 * z - 2.0};
            const double free[] = {1.0, z, scale * scale * (i * i % 7)};
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c) {
                    normal[r * 3 + c] += dependent[r] * dependent[c];
                    independent[r * 3 + c] += free[r] * free[c];
                }
            }
        }
        EXPECT_FALSE(CholeskyFactor(normal.data(), 3)) << scale;
        EXPECT_TRUE(CholeskyFactor(independent.data(), 3)) << scale;
    }
    // LU: a singular matrix is told, a regular one solved.
    std::vector<double> singular = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    std::vector<std::size_t> pivots(3);
    EXPECT_FALSE(LuFactor(singular.data(), 3, pivots.data()));
    std::vector<double> regular = {0, 2, 1, 1, 1, 1, 2, 0, 3};
    ASSERT_TRUE(LuFactor(regular.data(), 3, pivots.data()));
    // A (1, 2, 3)': the solve must give (1, 2, 3) back.
    std::vector<double> b = {0 * 1 + 2 * 2 + 1 * 3, 1 * 1 + 1 * 2 + 1 * 3, 2 * 1 + 0 * 2 + 3 * 3};
    LuSolve(regular.data(), 3, pivots.data(), b.data());
    EXPECT_NEAR(b[0], 1.0, 1e-14);
    EXPECT_NEAR(b[1], 2.0, 1e-14);
    EXPECT_NEAR(b[2], 3.0, 1e-14);
}

}  // namespace
