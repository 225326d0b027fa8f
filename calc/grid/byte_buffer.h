#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace zorvale {

// A growable byte buffer that, unlike std::vector<char>, does not zero what it is about to
// overwrite: blocks of the grids pass through it by the hundred thousand.
class ByteBuffer {
  public:
    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }

    std::size_t capacity() const { return capacity_; }

    // Readable (and writable) bytes past the capacity, zero until written: readers that look
    // ahead and writers that copy whole lines may run over the end by up to this much.
    static constexpr std::size_t kSlack = 16;

    // Makes room for at least `capacity` bytes, keeping the content. Grows by half again at
    // least, so that buffers reused block after block settle at one size.
    void reserve(std::size_t capacity) {
        if (capacity <= capacity_) return;
        capacity = std::max(capacity, capacity_ + capacity_ / 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity + kSlack);
        std::memset(bigger.get() + capacity, 0, kSlack);
        if (size_ != 0) std::memcpy(bigger.get(), bytes_.get(), size_);
        bytes_ = std::move(bigger);
        capacity_ = capacity;
    }
    void resize(std::size_t size) {
        reserve(size);
        size_ = size;
    }
    void append(const char* from, std::size_t count) {
        reserve(size_ + count);
        if (count != 0) std::memcpy(bytes_.get() + size_, from, count);
        size_ += count;
    }

  private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace zorvale
