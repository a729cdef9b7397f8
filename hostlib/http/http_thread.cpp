// THttpThread: owning, replacing and disconnecting the run's client; the progress hooks.
#include "hostlib/http/http_thread.h"

namespace kolvane {

THttpThread::THttpThread() {
    ReCreateHttpGet();
}

THttpThread::~THttpThread() {
    // Harmless after an earlier FreeHttpGet: the pointer is then null and there is nothing left to
    // free.
    FreeHttpGet();
}

THttpGet& THttpThread::ReCreateHttpGet() {
    auto fresh = std::make_unique<THttpGet>();
    // The hooks capture this, so a client must not outlive its thread object. They are attached
    // before the client is published, so no transfer can start without them.
    fresh->onWorkBegin_ = [this](THttpGet& sender, THttpGet::WorkMode mode, std::int64_t count) {
        DoWorkBegin(sender, mode, count);
    };
    fresh->onWork_ = [this](THttpGet& sender, THttpGet::WorkMode mode, std::int64_t count) {
        DoWork(sender, mode, count);
    };
    fresh->onWorkEnd_ = [this](THttpGet& sender, THttpGet::WorkMode mode) {
        DoWorkEnd(sender, mode);
    };
    fresh->onRedirect_ = [this](THttpGet& sender, std::u16string& destination) {
        DoRedirectURL(sender, destination);
    };
    std::unique_ptr<THttpGet> old;
    {
        // Only the pointer swap is locked; the old client is disconnected and destroyed after the
        // lock is released. References from HttpGet() to it dangle once this returns.
        std::lock_guard lock(clientMutex_);
        old = std::move(httpGet_);
        httpGet_ = std::move(fresh);
    }
    if (old != nullptr) old->Disconnect();
    return *httpGet_;
}

void THttpThread::FreeHttpGet() {
    std::unique_ptr<THttpGet> old;
    {
        std::lock_guard lock(clientMutex_);
        old = std::move(httpGet_);
    }
}

void THttpThread::DisconnectHttpGet() {
    // Held through the call, so the client cannot be replaced or freed while it is being
    // disconnected.
    std::lock_guard lock(clientMutex_);
    if (httpGet_ != nullptr) httpGet_->Disconnect();
}

void THttpThread::DoWorkBegin(THttpGet& sender, THttpGet::WorkMode mode, std::int64_t countMax) {
    // Forwarding still happens after a disconnect, so handlers must expect a stopped run.
    if (Terminated()) sender.Disconnect();
    if (onBeginWork_) onBeginWork_(sender, mode, countMax);
}

void THttpThread::DoWork(THttpGet& sender, THttpGet::WorkMode mode, std::int64_t count) {
    if (Terminated()) sender.Disconnect();
    if (onWork_) onWork_(sender, mode, count);
}

void THttpThread::DoWorkEnd(THttpGet& sender, THttpGet::WorkMode mode) {
    if (onEndWork_) onEndWork_(sender, mode);
}

void THttpThread::DoRedirectURL(THttpGet& sender, std::u16string& destination) {
    // Set before forwarding, so a handler's change to destination does not reach this call.
    sender.SetUrl(destination);
    if (onRedirectURL_) onRedirectURL_(sender, destination);
}

}  // namespace kolvane
