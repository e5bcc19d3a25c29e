// Fixed-size arrays indexed with the program's own ranges (1..31, 0..32, 1..124, ...).
//
// FArray<T, Lo, Hi> is a one-dimensional array whose operator()(i) accepts Lo <= i <= Hi, so that a
// loop reads exactly like the formula it implements:  for (int i = 1; i <= 31; ++i) GAMM(i) = ...
// FArrayN<T, Range<Lo1, Hi1>, Range<Lo2, Hi2>, ...> is the multi-dimensional form, stored column
// by column (the first index runs fastest), so that the slice C(., ., i, j, k) of a coefficient
// array is one contiguous block whose address can be handed to a routine working on C(4, N).
//
// With KVN_BOUNDS_CHECK defined (Debug and test builds) every index is checked and a bad one
// aborts with the array's range in the message; in Release builds the access is a plain load.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace kvn {

[[noreturn]] inline void farray_index_fault(int dim, int index, int lo, int hi) {
  std::fprintf(stderr, "array index %d of dimension %d outside %d..%d\n", index, dim, lo, hi);
  std::abort();
}

template <int Lo, int Hi>
struct Range {
  static_assert(Hi >= Lo, "empty range");
  static constexpr int lo = Lo;
  static constexpr int hi = Hi;
  static constexpr int extent = Hi - Lo + 1;
};

template <typename T, typename... R>
class FArrayN {
 public:
  static constexpr int rank = sizeof...(R);
  static constexpr std::size_t size = (static_cast<std::size_t>(R::extent) * ...);
  using value_type = T;

  template <typename... I>
  T& operator()(I... idx) {
    static_assert(sizeof...(I) == rank, "wrong number of indices");
    return data_[offset(static_cast<int>(idx)...)];
  }
  template <typename... I>
  const T& operator()(I... idx) const {
    static_assert(sizeof...(I) == rank, "wrong number of indices");
    return data_[offset(static_cast<int>(idx)...)];
  }

  // Address of an element, for handing a contiguous slice to a routine.
  template <typename... I>
  T* ptr(I... idx) {
    return &(*this)(idx...);
  }
  template <typename... I>
  const T* ptr(I... idx) const {
    return &(*this)(idx...);
  }

  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  void fill(const T& v) { data_.fill(v); }

 private:
  static constexpr std::array<int, rank> los{R::lo...};
  static constexpr std::array<int, rank> his{R::hi...};
  static constexpr std::array<int, rank> exts{R::extent...};

  template <typename... I>
  static std::size_t offset(I... idx) {
    const int ix[rank] = {idx...};
    std::size_t off = 0;
    std::size_t stride = 1;
    for (int d = 0; d < rank; ++d) {
#ifdef KVN_BOUNDS_CHECK
      if (ix[d] < los[d] || ix[d] > his[d]) farray_index_fault(d + 1, ix[d], los[d], his[d]);
#endif
      off += static_cast<std::size_t>(ix[d] - los[d]) * stride;
      stride *= static_cast<std::size_t>(exts[d]);
    }
    return off;
  }

  std::array<T, size> data_{};
};

template <typename T, int Lo, int Hi>
using FArray = FArrayN<T, Range<Lo, Hi>>;

// A view of Hi - Lo + 1 consecutive elements of a fixed array, indexed with its own range Lo..Hi
// (a quarter of the 124-vector read as stations 1..31, say), made from the address of its first
// element.  Checked like the arrays above.
template <typename T, int Lo, int Hi>
class FSlice {
 public:
  explicit FSlice(T* first) : first_(first) {}
  T& operator()(int i) const {
#ifdef KVN_BOUNDS_CHECK
    if (i < Lo || i > Hi) farray_index_fault(1, i, Lo, Hi);
#endif
    return first_[i - Lo];
  }

 private:
  T* first_;
};

// The ranges that recur throughout the program.
using Station = FArray<double, 1, 31>;     // stations 1 (head) .. 31 (foot)
using Edge = FArray<double, 1, 32>;        // strip edges 1 .. 32
using Circ = FArray<double, 0, 31>;        // circulations, element 0 = 0
using Sol = FArray<double, 1, 124>;        // the 124 induced velocities
using Vec3 = FArray<double, 1, 3>;
using Vec4 = FArray<double, 1, 4>;
using Aic = FArrayN<double, Range<1, 31>, Range<1, 32>>;  // one influence matrix
using StationSlice = FSlice<const double, 1, 31>;         // stations 1..31 inside a longer array

}  // namespace kvn
