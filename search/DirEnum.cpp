// The listing order, the same on every platform.

#include "search/DirEnum.h"

#include <algorithm>
#include <string_view>

namespace {

unsigned char FoldCase(unsigned char C)
{
    return C >= 'a' && C <= 'z' ? static_cast<unsigned char>(C - 'a' + 'A') : C;
}

} // namespace

bool DirNameLess(const std::string& A, const std::string& B)
{
    const std::size_t N = std::min(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        const unsigned char CA = FoldCase(static_cast<unsigned char>(A[I]));
        const unsigned char CB = FoldCase(static_cast<unsigned char>(B[I]));
        if (CA != CB)
            return CA < CB;
    }
    if (A.size() != B.size())
        return A.size() < B.size();
    // char_traits<char> compares as unsigned char, so this is byte order.
    return A < B;
}
