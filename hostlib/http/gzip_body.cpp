// GunzipBody: GunzipStream between a read-only view of the received bytes and a ResponseBody.
#include "hostlib/http/gzip_body.h"

#include <algorithm>
#include <cstring>

#include "util/gzip.h"
#include "util/stop_request.h"
#include "util/stream.h"

namespace kolvane {

namespace {

// Reads [bytes] without copying them.
class ViewStream final : public Stream {
  public:
    explicit ViewStream(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t take =
            std::clamp<std::int64_t>(Size() - position_, 0, std::max<std::int64_t>(count, 0));
        // An empty body has no data pointer at all, and memcpy takes none even for 0 bytes.
        if (take > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(take));
        position_ += take;
        return take;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, Origin origin) override {
        const std::int64_t base = origin == Origin::Beginning ? 0
                                  : origin == Origin::Current ? position_
                                                              : Size();
        position_ = std::clamp<std::int64_t>(base + offset, 0, Size());
        return position_;
    }
    void SetSize(std::int64_t) override {}

  private:
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
    std::string_view bytes_;
    std::int64_t position_ = 0;
};

// Appends what is written to a ResponseBody, up to [limit] bytes: a write past it writes
// nothing, which fails the unpacking with the stream's write error.
class BodyStream final : public Stream {
  public:
    BodyStream(ResponseBody& body, std::int64_t limit) : body_(body), limit_(limit) {}
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (count <= 0) return 0;
        if (static_cast<std::int64_t>(body_.Size()) + count > limit_) return 0;
        body_.Append(static_cast<const char*>(buffer), static_cast<std::size_t>(count));
        return count;
    }
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t, Origin) override {
        return static_cast<std::int64_t>(body_.Size());
    }
    void SetSize(std::int64_t) override {}

  private:
    ResponseBody& body_;
    std::int64_t limit_;
};

}  // namespace

bool GunzipBody(std::string_view packed, std::int64_t limit, ResponseBody& unpacked) {
    unpacked.Clear();
    ViewStream source(packed);
    BodyStream destination(unpacked, limit);
    try {
        GunzipStream(source, destination);
        return true;
    } catch (const RunStopped&) {
        unpacked.Clear();
        throw;
    } catch (const std::exception&) {
        // Not gzip after all, broken, or too large.
        unpacked.Clear();
        return false;
    }
}

}  // namespace kolvane
