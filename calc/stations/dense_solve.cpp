/*
 * Factors small dense matrices and then solves with, or applies, the stored factors. A solve may
 * follow CholeskyFactor or LuFactor only when it returned true, since a failed factoring can leave
 * the matrix partly overwritten. ReduceToTridiagonal lets one symmetric A serve many shifts:
 * applying Q', ShiftedTridiagonal::Solve and then Q gives (A + shift I)^-1 b without factoring A
 * again, and TridiagonalEigenvalues starts from the same form. HouseholderQr leaves reflectors
 * that ApplyQTranspose and ApplyQ replay in opposite orders. No state is kept between calls; it
 * all lies in the arrays and forms passed in.
 */
#include "calc/stations/dense_solve.h"

#include <algorithm>
#include <cmath>

namespace zorvale {

// Works column by column, each taking off the products of the finished columns to its left, so a
// column's diagonal is still A's own when its turn comes. For rows (4, 2) and (2, 5): root 2, then
// 2 / 2 = 1 below it, then pivot 5 - 1 = 4 and root 2.
bool CholeskyFactor(double* a, std::size_t n, double tolerance) {
    for (std::size_t j = 0; j < n; ++j) {
        const double diagonal = a[j * n + j];
        double pivot = diagonal;
        for (std::size_t k = 0; k < j; ++k) pivot -= a[j * n + k] * a[j * n + k];
        // The comparisons are negated so that a NaN pivot or diagonal fails too, before the square
        // root is taken.
        if (!(pivot > tolerance * diagonal) || !(diagonal > 0.0)) return false;
        const double root = std::sqrt(pivot);
        a[j * n + j] = root;
        for (std::size_t i = j + 1; i < n; ++i) {
            double sum = a[i * n + j];
            for (std::size_t k = 0; k < j; ++k) sum -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = sum / root;
        }
    }
    return true;
}

// Solves L y = b downwards, then L' x = y upwards. The second pass reads column i of L below the
// diagonal as row i of L', so the upper triangle, which still holds A's elements, is not touched.
void CholeskySolve(const double* l, std::size_t n, double* b) {
    for (std::size_t i = 0; i < n; ++i) {
        double sum = b[i];
        for (std::size_t k = 0; k < i; ++k) sum -= l[i * n + k] * b[k];
        b[i] = sum / l[i * n + i];
    }
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t k = i + 1; k < n; ++k) sum -= l[k * n + i] * b[k];
        b[i] = sum / l[i * n + i];
    }
}

// Gaussian elimination that keeps the multipliers below the diagonal, in the places it clears, and
// U on and above it. For rows (1, 2) and (3, 4): the rows swap, the multiplier is 1/3 and the last
// pivot is 2 - 4/3 = 2/3. A zero matrix is refused at once, as is one with an infinite element.
bool LuFactor(double* a, std::size_t n, std::size_t* pivots, double tolerance) {
    double largest = 0.0;
    for (std::size_t i = 0; i < n * n; ++i) largest = std::max(largest, std::abs(a[i]));
    if (!(largest > 0.0) || !std::isfinite(largest)) return false;
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t best = k;
        for (std::size_t i = k + 1; i < n; ++i) {
            if (std::abs(a[i * n + k]) > std::abs(a[best * n + k])) best = i;
        }
        pivots[k] = best;
        if (!(std::abs(a[best * n + k]) > tolerance * largest)) return false;
        if (best != k) {
            // The whole row moves, the multipliers left of column k included. LuSolve relies on
            // this: it can make all the exchanges on b before it uses any multiplier.
            for (std::size_t j = 0; j < n; ++j) std::swap(a[k * n + j], a[best * n + j]);
        }
        const double pivot = a[k * n + k];
        for (std::size_t i = k + 1; i < n; ++i) {
            const double factor = a[i * n + k] / pivot;
            a[i * n + k] = factor;
            for (std::size_t j = k + 1; j < n; ++j) a[i * n + j] -= factor * a[k * n + j];
        }
    }
    return true;
}

void LuSolve(const double* lu, std::size_t n, const std::size_t* pivots, double* b) {
    for (std::size_t k = 0; k < n; ++k) {
        if (pivots[k] != k) std::swap(b[k], b[pivots[k]]);
    }
    // L's diagonal is 1 and is not stored, so the forward pass has no division; the diagonal in
    // the array belongs to U.
    for (std::size_t i = 0; i < n; ++i) {
        double sum = b[i];
        for (std::size_t k = 0; k < i; ++k) sum -= lu[i * n + k] * b[k];
        b[i] = sum;
    }
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t k = i + 1; k < n; ++k) sum -= lu[i * n + k] * b[k];
        b[i] = sum / lu[i * n + i];
    }
}

// Clears rows from the last upwards, each reflection acting on the leading i x i block that
// remains. Only the lower triangle is read. The copy of `a` becomes the store of reflectors, u_i
// taking the place of the elements it cleared.
TridiagonalForm ReduceToTridiagonal(std::vector<double> a, std::size_t n) {
    TridiagonalForm form{std::vector<double>(n, 0.0),
                         std::vector<double>(n, 0.0),
                         {},
                         std::vector<double>(n, 0.0),
                         n};
    std::vector<double>& e = form.offDiagonal;
    const auto at = [&](std::size_t i, std::size_t j) -> double& { return a[i * n + j]; };
    std::vector<double> below;
    for (std::size_t i = n; i-- > 1;) {
        const std::size_t l = i - 1;
        double h = 0.0;
        if (l > 0) {
            double scale = 0.0;
            for (std::size_t k = 0; k <= l; ++k) scale += std::abs(at(i, k));
            // A row that is already zero left of the diagonal needs no reflection, and h stays 0
            // to mark that.
            if (scale == 0.0) {
                e[i] = at(i, l);
            } else {
                for (std::size_t k = 0; k <= l; ++k) {
                    // Scaling keeps the squares from overflowing or vanishing. u stays scaled and
                    // h is formed from it, so u u' / h is unchanged; only e[i] has to be scaled
                    // back.
                    at(i, k) /= scale;
                    h += at(i, k) * at(i, k);
                }
                double f = at(i, l);
                // g takes the sign opposite to f so that f - g adds magnitudes and loses no
                // digits. For a row (3, 4): scale 7, f = 4/7, g = -5/7, e[i] = -5, u = (3/7, 9/7)
                // and h = 45/49, half of u'u.
                const double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                at(i, l) = f - g;
                // p = A u / h, u the row i, from the lower triangle in one pass along its
                // rows: row j gives its own sum up to the diagonal, and its part below the
                // diagonal to the sums of the columns before it.
                const double* u = &a[i * n];
                below.assign(l + 1, 0.0);
                for (std::size_t j = 0; j <= l; ++j) {
                    const double* row = &a[j * n];
                    const double uj = u[j];
                    double sum = 0.0;
                    for (std::size_t k = 0; k < j; ++k) {
                        sum += row[k] * u[k];
                        below[k] += row[k] * uj;
                    }
                    e[j] = sum + row[j] * uj;
                }
                f = 0.0;
                for (std::size_t j = 0; j <= l; ++j) {
                    e[j] = (e[j] + below[j]) / h;
                    f += e[j] * at(i, j);
                }
                // A -= u q' + q u', q = p - (u'p / 2h) u.
                const double hh = f / (h + h);
                for (std::size_t j = 0; j <= l; ++j) {
                    const double fj = at(i, j);
                    const double gj = e[j] - hh * fj;
                    // e[0..l] is scratch here, holding p and then q. Element j must become q
                    // before the inner loop, which reads e[k] up to k = j. Later steps overwrite
                    // these slots with their own values.
                    e[j] = gj;
                    for (std::size_t k = 0; k <= j; ++k) at(j, k) -= fj * e[k] + gj * at(i, k);
                }
            }
        } else {
            e[i] = at(i, l);
        }
        form.scales[i] = h;
    }
    // The steps above leave scratch in this slot, and T has no element before its first row.
    e[0] = 0.0;
    // Step i changes rows above i only, so each diagonal element was final when its row's turn
    // came.
    for (std::size_t i = 0; i < n; ++i) form.diagonal[i] = at(i, i);
    form.reflectors = std::move(a);
    return form;
}

namespace {

// x -= u (u'x) / h for the reflection of row i (u its first i elements).
void Reflect(const TridiagonalForm& form, std::size_t i, double* x) {
    const double h = form.scales[i];
    if (h == 0.0) return;
    const double* u = &form.reflectors[i * form.n];
    double dot = 0.0;
    for (std::size_t k = 0; k < i; ++k) dot += u[k] * x[k];
    dot /= h;
    for (std::size_t k = 0; k < i; ++k) x[k] -= dot * u[k];
}

}  // namespace

// Each P_i is its own transpose, so Q' = P_1 ... P_{n-1} and the rightmost factor, the highest i,
// acts first. ApplyTridiagonalQ needs the reverse order.
void ApplyTridiagonalQTranspose(const TridiagonalForm& form, double* x) {
    for (std::size_t i = form.n; i-- > 1;) Reflect(form, i, x);
}

void ApplyTridiagonalQ(const TridiagonalForm& form, double* x) {
    for (std::size_t i = 1; i < form.n; ++i) Reflect(form, i, x);
}

std::vector<double> TridiagonalQ(const TridiagonalForm& form) {
    // Q = P_{n-1} ... P_1, built as Z <- P_i Z for i = 1, 2, ...: P_i touches rows and columns
    // below i only, where Z is still the identity beyond column i - 1, so the update runs over
    // the leading i x i block, row by row.
    const std::size_t n = form.n;
    std::vector<double> z(n * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) z[i * n + i] = 1.0;
    std::vector<double> g;
    for (std::size_t i = 1; i < n; ++i) {
        const double h = form.scales[i];
        if (h == 0.0) continue;
        const double* u = &form.reflectors[i * n];
        // g = u'Z has to be complete before any row of Z changes, as the update Z -= u g / h needs
        // the old rows.
        g.assign(i, 0.0);
        for (std::size_t k = 0; k < i; ++k) {
            const double* row = &z[k * n];
            for (std::size_t j = 0; j < i; ++j) g[j] += u[k] * row[j];
        }
        for (std::size_t k = 0; k < i; ++k) {
            const double factor = u[k] / h;
            double* row = &z[k * n];
            for (std::size_t j = 0; j < i; ++j) row[j] -= factor * g[j];
        }
    }
    return z;
}

// On entry x is normally Q'b, which makes the result b's components along A's eigenvectors,
// matching `values` by index. On false both are left part way through.
bool TridiagonalEigenvalues(const TridiagonalForm& form, std::vector<double>& values, double* x) {
    const std::size_t n = form.n;
    std::vector<double>& d = values;
    d = form.diagonal;
    if (n == 0) return true;
    std::vector<double> e(n, 0.0);
    // Moved down one place, so that e[i] couples rows i and i + 1; e[n - 1] stays 0.
    for (std::size_t i = 1; i < n; ++i) e[i - 1] = form.offDiagonal[i];
    // The implicit QL iteration, each plane rotation applied to x as well.
    for (std::size_t l = 0; l < n; ++l) {
        int iterations = 0;
        std::size_t m;
        do {
            // Finds the end m of the unreduced block that starts at l. When m equals l, d[l] is an
            // eigenvalue; otherwise e[l] is not negligible, so the division by it below is sound.
            for (m = l; m + 1 < n; ++m) {
                const double dd = std::abs(d[m]) + std::abs(d[m + 1]);
                if (std::abs(e[m]) <= 1e-15 * dd) break;
            }
            if (m != l) {
                if (++iterations > 60) return false;
                // The shift is the eigenvalue of the 2 x 2 block at l nearer to d[l]. With both
                // diagonals 2 and e[l] = 1, g = 0 and r = 1, so the shift is 1; the single
                // rotation then gives 3 and 1, the exact eigenvalues.
                double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
                double r = std::hypot(g, 1.0);
                g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? std::abs(r) : -std::abs(r)));
                double s = 1.0, c = 1.0, p = 0.0;
                std::size_t i = m;
                bool early = false;
                while (i-- > l) {
                    const double f = s * e[i];
                    const double b = c * e[i];
                    r = std::hypot(f, g);
                    e[i + 1] = r;
                    if (r == 0.0) {
                        d[i + 1] -= p;
                        e[m] = 0.0;
                        early = true;
                        break;
                    }
                    s = f / r;
                    c = g / r;
                    g = d[i + 1] - p;
                    r = (d[i] - g) * s + 2.0 * c * b;
                    p = s * r;
                    d[i + 1] = g + p;
                    g = c * r - b;
                    const double next = x[i + 1];
                    x[i + 1] = s * x[i] + c * next;
                    x[i] = c * x[i] - s * next;
                }
                // After a zero r the block has split, so the closing updates are skipped;
                // `continue` goes to the loop's test, where m still differs from l, and the search
                // for a block starts again.
                if (early) continue;
                d[l] -= p;
                e[l] = g;
                e[m] = 0.0;
            }
        } while (m != l);
    }
    return true;
}

// With diagonal (1, 1), off-diagonal 1 and shift 1: pivots 2 and 2 - 0.5 * 1 = 1.5, multiplier
// 0.5. Positive definiteness keeps the pivots above zero, so no rows are exchanged.
ShiftedTridiagonal::ShiftedTridiagonal(const TridiagonalForm& form, double shift)
    : pivots_(form.n), multipliers_(form.n, 0.0) {
    for (std::size_t i = 0; i < form.n; ++i) {
        const double a = form.diagonal[i] + shift;
        if (i == 0) {
            pivots_[i] = a;
        } else {
            multipliers_[i] = form.offDiagonal[i] / pivots_[i - 1];
            pivots_[i] = a - multipliers_[i] * form.offDiagonal[i];
        }
    }
}

// Applies L^-1, D^-1 and L'^-1 in that order, in time linear in n. With the factors above, (3, 3)
// becomes (3, 1.5), then (1.5, 1), then (1, 1).
void ShiftedTridiagonal::Solve(double* x) const {
    const std::size_t n = pivots_.size();
    for (std::size_t i = 1; i < n; ++i) x[i] -= multipliers_[i] * x[i - 1];
    for (std::size_t i = 0; i < n; ++i) x[i] /= pivots_[i];
    for (std::size_t i = n; i-- > 1;) x[i - 1] -= multipliers_[i] * x[i];
}

bool HouseholderQr(double* a, std::size_t m, std::size_t p, std::vector<double>& beta) {
    beta.assign(p, 0.0);
    // Lengths of the original columns, taken before any reflection, so that the test for
    // dependence compares what is left of a column with its own size.
    std::vector<double> norms(p, 0.0);
    for (std::size_t j = 0; j < p; ++j) {
        for (std::size_t i = 0; i < m; ++i) norms[j] += a[i * p + j] * a[i * p + j];
        norms[j] = std::sqrt(norms[j]);
    }
    for (std::size_t k = 0; k < p; ++k) {
        double norm = 0.0;
        for (std::size_t i = k; i < m; ++i) norm += a[i * p + k] * a[i * p + k];
        norm = std::sqrt(norm);
        if (!(norm > 1e-10 * norms[k])) return false;
        // alpha takes the sign opposite to the diagonal element so that v0 does not cancel. For a
        // column (3, 4): alpha = -5, v0 = 8, v = (1, 0.5) and beta = 1.6, which turns the column
        // into (-5, 0).
        const double alpha = a[k * p + k] >= 0.0 ? -norm : norm;
        const double v0 = a[k * p + k] - alpha;
        // v = (1, a[k+1..] / v0); beta = -v0 / alpha.
        for (std::size_t i = k + 1; i < m; ++i) a[i * p + k] /= v0;
        beta[k] = -v0 / alpha;
        a[k * p + k] = alpha;
        for (std::size_t j = k + 1; j < p; ++j) {
            // The leading 1 of v is not stored, as its place holds R's diagonal, so row k enters
            // the product on its own.
            double dot = a[k * p + j];
            for (std::size_t i = k + 1; i < m; ++i) dot += a[i * p + k] * a[i * p + j];
            dot *= beta[k];
            a[k * p + j] -= dot;
            for (std::size_t i = k + 1; i < m; ++i) a[i * p + j] -= dot * a[i * p + k];
        }
    }
    return true;
}

namespace {

// Applies H_k to x; the elements before k are left alone.
void Reflect(const double* qr, std::size_t m, std::size_t p, double beta, std::size_t k,
             double* x) {
    double dot = x[k];
    for (std::size_t i = k + 1; i < m; ++i) dot += qr[i * p + k] * x[i];
    dot *= beta;
    x[k] -= dot;
    for (std::size_t i = k + 1; i < m; ++i) x[i] -= dot * qr[i * p + k];
}

}  // namespace

// Q' = H_{p-1} ... H_0, so H_0 acts first; ApplyQ runs from the last reflector back to undo this.
void ApplyQTranspose(const double* qr, std::size_t m, std::size_t p,
                     const std::vector<double>& beta, double* x) {
    for (std::size_t k = 0; k < p; ++k) Reflect(qr, m, p, beta[k], k, x);
}

void ApplyQ(const double* qr, std::size_t m, std::size_t p, const std::vector<double>& beta,
            double* x) {
    for (std::size_t k = p; k-- > 0;) Reflect(qr, m, p, beta[k], k, x);
}

}  // namespace zorvale
