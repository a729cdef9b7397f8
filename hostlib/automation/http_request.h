// THttpRequest: the "MSXML2.XMLHTTP" and "WinHttp.WinHttpRequest.5.1" automation classes, one
// request at a time on a client of the HTTP layer (hostlib/http/) with its TLS and timeout
// defaults. Requests are made synchronously, whatever the asynchronous flag of open says, so the
// response is complete (readyState 4) when send returns.
#pragma once

#include <memory>
#include <string>

#include "hostlib/automation/automation_object.h"
#include "hostlib/http/http_get.h"
#include "hostlib/http/response_body.h"

namespace kolvane {

class THttpRequest final : public TAutomationObject {
  public:
    explicit THttpRequest(std::string source);
    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override;

    // The client; made at the first open.
    THttpGet& Client();

    std::unique_ptr<THttpGet> client_;
    std::u16string verb_, url_;
    std::int32_t readyState_ = 0;  // 0 unsent, 1 opened, 4 done
    ResponseBody body_;
    std::int32_t options_[16] = {};
};

DispatchObject* MakeXmlHttp();
DispatchObject* MakeWinHttpRequest();

}  // namespace kolvane
