// The checked dense solve: the solution of a well-posed system, and each condition under which
// GSL would raise an error or give no meaningful answer told apart before GSL meets it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/linear_solve.h"
#include "core/owners.h"

namespace {

struct System {
    zv::GslMatrix m;
    zv::GslVector rhs, x;
    System(size_t n, const std::vector<double> &a, const std::vector<double> &b)
        : m(gsl_matrix_alloc(n, n)), rhs(gsl_vector_alloc(n)), x(gsl_vector_alloc(n))
    {
        for (size_t i = 0; i < n; ++i) {
            gsl_vector_set(rhs.get(), i, b[i]);
            for (size_t j = 0; j < n; ++j)
                gsl_matrix_set(m.get(), i, j, a[i * n + j]);
        }
    }
    zv::LinearSolveStatus solve() { return zv::solve_linear_system(m.get(), rhs.get(), x.get()); }
};

TEST(LinearSolve, SolvesAWellPosedSystemWithPivoting)
{
    // The first pivot is zero without row exchanges.
    System s(3, {0, 2, 1, 1, 1, 1, 4, -1, 3}, {7, 6, 11});
    ASSERT_EQ(s.solve(), zv::LinearSolveStatus::solved);
    const double expect[] = {1, 2, 3};
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(gsl_vector_get(s.x.get(), i), expect[i], 1e-14) << i;
}

TEST(LinearSolve, TellsEachFailureApart)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        std::vector<double> a, b;
        zv::LinearSolveStatus status;
    } cases[] = {
        {"rank one", {1, 2, 2, 4}, {1, 2}, zv::LinearSolveStatus::singular},
        {"all zero", {0, 0, 0, 0}, {0, 0}, zv::LinearSolveStatus::singular},
        {"matrix not a number", {1, nan, 0, 1}, {1, 1}, zv::LinearSolveStatus::non_finite_system},
        {"infinite right-hand side",
         {1, 0, 0, 1},
         {1, -inf},
         zv::LinearSolveStatus::non_finite_system},
        {"overflowing solution",
         {1e-300, 0, 0, 1e-300},
         {1e300, 1},
         zv::LinearSolveStatus::non_finite_solution},
    };
    for (const Case &c : cases) {
        System s(2, c.a, c.b);
        EXPECT_EQ(s.solve(), c.status) << c.what;
    }
}

} // namespace
