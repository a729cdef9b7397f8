// ResponseBody: the bytes of a response body as they arrive, in one growing block of memory.
//
// A download of hundreds of megabytes spends most of its time on page faults when received
// into ordinary heap memory; this buffer maps its block itself and, once it is large, asks for
// huge pages, so receiving stays close to the speed of the network.
#pragma once

#include <cstddef>
#include <string_view>

namespace kolvane {

class ResponseBody {
  public:
    ResponseBody() = default;
    ~ResponseBody();
    ResponseBody(const ResponseBody&) = delete;
    ResponseBody& operator=(const ResponseBody&) = delete;

    // Room for [bytes] in all without moving again. Raises std::bad_alloc when the memory
    // cannot be had.
    void Reserve(std::size_t bytes);
    void Append(const char* data, std::size_t count);
    // Forgets the bytes, keeping the memory for the next ones.
    void Clear() { size_ = 0; }

    std::string_view View() const { return {data_, size_}; }
    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace kolvane
