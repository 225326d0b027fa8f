#pragma once

#include <cstddef>
#include <vector>

namespace zorvale {

// The small dense linear algebra of the methods of several stations: square matrices of doubles
// stored row by row (element (i, j) of an n x n matrix at [i * n + j]), every sum in a fixed
// order so that one input gives one answer.

// The Cholesky factor L (A = L L') of a symmetric matrix, in place in its lower triangle (the
// upper one is left as it was). False when A is not positive definite to working precision: a
// pivot at or below `tolerance` times the column's own diagonal, so that a column that is (near)
// a combination of those before it is found whatever the columns' scales.
bool CholeskyFactor(double* a, std::size_t n, double tolerance = 1e-10);

// x = A^-1 b in place in b, from CholeskyFactor's L.
void CholeskySolve(const double* l, std::size_t n, double* b);

// The LU factors (with rows exchanged for the largest pivot) of a square matrix, in place, the
// row exchanges in `pivots` (n entries). False when a pivot is at or below `tolerance` times the
// largest element of A: the matrix is singular to working precision.
bool LuFactor(double* a, std::size_t n, std::size_t* pivots, double tolerance = 1e-13);

// x = A^-1 b in place in b, from LuFactor's factors.
void LuSolve(const double* lu, std::size_t n, const std::size_t* pivots, double* b);

// A symmetric matrix reduced by Householder reflections to a tridiagonal one, A = Q T Q'.
struct TridiagonalForm {
    // T: its diagonal, and offDiagonal[i] between rows i - 1 and i (offDiagonal[0] = 0).
    std::vector<double> diagonal;
    std::vector<double> offDiagonal;
    // Q as the reflections P_i = I - u_i u_i' / scales[i], i = n - 1 down to 1, u_i the first i
    // elements of row i of `reflectors` (n x n); Q = P_{n-1} ... P_1, scale 0 for none.
    std::vector<double> reflectors;
    std::vector<double> scales;
    std::size_t n;
};
TridiagonalForm ReduceToTridiagonal(std::vector<double> a, std::size_t n);

// x = Q' x, or x = Q x, for a vector of n elements.
void ApplyTridiagonalQTranspose(const TridiagonalForm& form, double* x);
void ApplyTridiagonalQ(const TridiagonalForm& form, double* x);

// Q itself, n x n row by row.
std::vector<double> TridiagonalQ(const TridiagonalForm& form);

// The eigenvalues of T (in no order) by the implicit QL iteration, each of its rotations applied
// to the vector x too, so that x becomes V' x for T = V diag(values) V'. False if the iteration
// does not converge (it does for any finite matrix in practice).
bool TridiagonalEigenvalues(const TridiagonalForm& form, std::vector<double>& values, double* x);

// T + shift I factored as L D L' (L unit lower bidiagonal), for T + shift I positive definite.
class ShiftedTridiagonal {
  public:
    ShiftedTridiagonal(const TridiagonalForm& form, double shift);
    // x = (T + shift I)^-1 x in place.
    void Solve(double* x) const;

  private:
    std::vector<double> pivots_, multipliers_;
};

// The Householder QR factors of an m x p matrix (m >= p, stored row by row, p columns): on
// return the reflectors' vectors below the diagonal of `a`, R on and above it, and their scales
// in `beta` (p entries). Q = H_0 H_1 ... H_{p-1}, each H_k = I - beta_k v_k v_k' with v_k's
// first element 1 at row k. False when a column of the matrix lies (to working precision) in the
// span of those before it.
bool HouseholderQr(double* a, std::size_t m, std::size_t p, std::vector<double>& beta);

// x = Q' x, or x = Q x, for a vector of m elements, from HouseholderQr's factors.
void ApplyQTranspose(const double* qr, std::size_t m, std::size_t p,
                     const std::vector<double>& beta, double* x);
void ApplyQ(const double* qr, std::size_t m, std::size_t p, const std::vector<double>& beta,
            double* x);

}  // namespace zorvale
